// Functions on file names: delete, move, copy and the attributes.
#include "files_internal.h"

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

using namespace winplat;
using namespace winplat::fileimpl;

namespace {

// Cuts at the last slash and drops it: "/a/b.txt" gives "/a", "/b.txt" gives an empty string. Code
// that builds a sibling path from the result adds the "/" back.
std::string parent_of(const std::string& host) { return host.substr(0, host.rfind('/')); }

// The host path for the last component of a Windows path spelled as given: a rename that only
// changes case keeps the caller's spelling.
std::string host_with_given_name(const MappedPath& m) {
  // Without a backslash sep is npos, and sep + 1 wraps to 0, so the whole of m.win is taken as the
  // name.
  const size_t sep = m.win.rfind(u'\\');
  return parent_of(m.host) + "/" + to_utf8(std::u16string_view(m.win).substr(sep + 1));
}

// Flushes the folder itself, since a rename changes the folder's entries and not the file's
// content. Failures are ignored: the rename has already taken place.
void sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Renames without replacing an existing target where the host can; other hosts fall back to a
// plain rename after the caller's existence check.
int rename_noreplace(const std::string& from, const std::string& to) {
  // The flag makes the existence check and the rename one step in the kernel, which answers EEXIST
  // for a taken name.
  int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // EINVAL can mean an unsupported flag, but also a folder moved into its own subtree. In the
  // second case the plain rename fails with EINVAL again, which MoveFileExW relies on.
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as an existing target.
    if (::lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    r = ::rename(from.c_str(), to.c_str());
  }
  return r;
}

// A write may take fewer bytes than asked: of 65536 bytes, a first write of 40960 leaves 24576 for
// the next round. On false, errno holds the reason.
bool write_all(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of zero bytes sets no errno, and the caller turns errno into its error code.
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies the content, mode, Windows attributes and last write time of src into a new temporary
// file beside target, then renames it to target (replacing it unless no_replace). A failed copy
// leaves target as it was.
DWORD copy_contents(const std::string& src, const struct stat& sst, const std::string& target, bool no_replace) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return error_from_errno(errno);
  // The temporary file shares the target's folder so that the final rename stays within one file
  // system.
  std::string tmpl = parent_of(target) + "/.~copy-XXXXXX";
  // mkostemp overwrites the X characters in place, so it needs a writable buffer ending in a null;
  // afterwards tmp holds the real name.
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back(0);
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    // Saved first, because close may change errno.
    const DWORD err = error_from_errno(errno);
    ::close(in);
    return err;
  }
  DWORD err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // A failed read and a failed write both leave their reason in errno, so one branch serves
    // both.
    if (n < 0 || (n > 0 && !write_all(out, buf.data(), static_cast<size_t>(n)))) {
      err = error_from_errno(errno);
      break;
    }
    if (n == 0) break;
  }
  // Metadata follows the last write, since a later write would move the last write time again.
  if (!err) {
    char attr[16];
    ssize_t an = ::fgetxattr(in, "user.winattr", attr, sizeof attr);
    // Must precede fchmod: setting a user attribute needs write permission on the file, which a
    // read-only mode would take away.
    if (an > 0) ::fsetxattr(out, "user.winattr", attr, static_cast<size_t>(an), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, sst.st_mtim};
    ::futimens(out, times);
    if (::fchmod(out, sst.st_mode & 07777) != 0) err = error_from_errno(errno);
  }
  ::close(in);
  // close can be the first call to report a failed write, so its result is checked before the
  // rename makes the copy visible.
  if (::close(out) != 0 && !err) err = error_from_errno(errno);
  if (!err) {
    const int r = no_replace ? rename_noreplace(tmp.data(), target) : ::rename(tmp.data(), target.c_str());
    if (r != 0) err = errno == EEXIST ? ERROR_FILE_EXISTS : error_from_errno(errno);
  }
  // After a successful rename the temporary name is gone, so only a failure leaves something to
  // remove.
  if (err) ::unlink(tmp.data());
  return err;
}

// Maps a path that must name an existing file or folder.
bool map_existing(LPCWSTR name, MappedPath* m) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  *m = map_path(name);
  if (m->error) return fail(m->error);
  if (!m->exists) return fail(missing_error(*m));
  return true;
}

}  // namespace

// The lock is held from the sharing check until the file is unlinked or marked, so both act on the
// state that was checked.
EXTERN_C BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  MappedPath m;
  if (!map_existing(lpFileName, &m)) return FALSE;
  auto lock = share_lock();
  struct stat st;
  if (::stat(m.host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  if (S_ISDIR(st.st_mode) || is_read_only(st)) return fail(ERROR_ACCESS_DENIED);
  if (DWORD err = share_check_delete(lock, st)) return fail(err);
  if (share_is_open(lock, file_id(st))) {
    // Handles that share delete access are still open: the file goes when the last one closes,
    // and new opens are refused until then.
    share_mark_delete(lock, file_id(st), m.host);
    return TRUE;
  }
  if (::unlink(m.host.c_str()) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

EXTERN_C BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName) return fail(ERROR_INVALID_PARAMETER);
  return DeleteFileW(to_utf16(lpFileName).c_str());
}

// Tries a rename first and copies only when the host reports two different file systems. The share
// lock is held throughout, the copy included.
EXTERN_C BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  // Moves at the next restart belong to a service this machine does not run.
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) return fail(ERROR_NOT_SUPPORTED);
  if (!lpNewFileName) return fail(ERROR_INVALID_PARAMETER);
  MappedPath src;
  if (!map_existing(lpExistingFileName, &src)) return FALSE;
  MappedPath dst = map_path(lpNewFileName);
  if (dst.error) return fail(dst.error);

  auto lock = share_lock();
  struct stat sst;
  if (::stat(src.host.c_str(), &sst) != 0) return fail(error_from_errno(errno));
  std::string target = dst.host;
  bool replace = false;
  if (dst.exists) {
    struct stat dstst;
    if (::stat(dst.host.c_str(), &dstst) != 0) return fail(error_from_errno(errno));
    // Moving "a.txt" to "A.TXT" lands here when both names map to one file. The target then takes
    // the new spelling, and replace stays false because no other file is to be overwritten.
    if (file_id(dstst) == file_id(sst)) {
      // The same file under another spelling: a change of case only.
      target = host_with_given_name(dst);
      if (target == src.host) return TRUE;
    } else {
      if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(dstst.st_mode) || S_ISDIR(sst.st_mode) || is_read_only(dstst)) return fail(ERROR_ACCESS_DENIED);
      // The replaced file loses its name as in a deletion, so its open handles must allow that
      // too.
      if (DWORD err = share_check_delete(lock, dstst)) return fail(err);
      replace = true;
    }
  } else if (!dst.parent_exists) {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  if (DWORD err = share_check_delete(lock, sst)) return fail(err);

  int r = replace ? ::rename(src.host.c_str(), target.c_str()) : rename_noreplace(src.host, target);
  if (r != 0 && errno == EXDEV) {
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sst.st_mode)) return fail(ERROR_NOT_SAME_DEVICE);
    if (DWORD err = copy_contents(src.host, sst, target, !replace))
      return fail(err == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : err);
    ::unlink(src.host.c_str());
    // errno still holds EXDEV here; clearing r keeps the finished copy out of the error branch
    // below.
    r = 0;
  }
  if (r != 0) {
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (errno == EINVAL) return fail(ERROR_ACCESS_DENIED);  // a folder into its own subtree
    return fail(error_from_errno(errno));
  }
  share_renamed(lock, file_id(sst), target);
  if (dwFlags & MOVEFILE_WRITE_THROUGH) sync_dir(parent_of(target));
  return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING, a different file at the new name makes the move fail with
// ERROR_ALREADY_EXISTS.
EXTERN_C BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

EXTERN_C BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  MappedPath src;
  if (!map_existing(lpExistingFileName, &src)) return FALSE;
  if (!lpNewFileName) return fail(ERROR_INVALID_PARAMETER);
  MappedPath dst = map_path(lpNewFileName);
  if (dst.error) return fail(dst.error);
  struct stat sst;
  if (::stat(src.host.c_str(), &sst) != 0) return fail(error_from_errno(errno));
  if (S_ISDIR(sst.st_mode)) return fail(ERROR_ACCESS_DENIED);
  {
    // The lock ends with this block, so the copy itself does not hold up other users of the share
    // table.
    auto lock = share_lock();
    if (DWORD err = share_check(lock, file_id(sst), FILE_READ_DATA, FILE_SHARE_READ)) return fail(err);
    if (dst.exists) {
      struct stat dstst;
      if (::stat(dst.host.c_str(), &dstst) != 0) return fail(error_from_errno(errno));
      // Tested before bFailIfExists, so copying a file onto itself gives a sharing violation
      // whatever that flag says.
      if (file_id(dstst) == file_id(sst)) return fail(ERROR_SHARING_VIOLATION);
      if (bFailIfExists) return fail(ERROR_FILE_EXISTS);
      if (S_ISDIR(dstst.st_mode)) return fail(ERROR_ACCESS_DENIED);
      if (attributes_of(dst.host, dstst) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))
        return fail(ERROR_ACCESS_DENIED);
      if (DWORD err = share_check(lock, file_id(dstst), FILE_WRITE_DATA | DELETE, 0)) return fail(err);
    } else if (!dst.parent_exists) {
      return fail(ERROR_PATH_NOT_FOUND);
    }
  }
  // Passing bFailIfExists on makes the final rename refuse a target that appeared after the check
  // above.
  if (DWORD err = copy_contents(src.host, sst, dst.host, bFailIfExists)) return fail(err);
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  MappedPath m;
  if (!map_existing(lpFileName, &m)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // The failure value is given explicitly because 0 would read as a set of attributes.
  if (::stat(m.host.c_str(), &st) != 0) return fail<DWORD>(error_from_errno(errno), INVALID_FILE_ATTRIBUTES);
  return attributes_of(m.host, st);
}

EXTERN_C DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (!lpFileName) return fail<DWORD>(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
  return GetFileAttributesW(to_utf16(lpFileName).c_str());
}

EXTERN_C BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                          LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return fail(ERROR_INVALID_PARAMETER);
  MappedPath m;
  if (!map_existing(lpFileName, &m)) return FALSE;
  struct stat st;
  if (::stat(m.host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  // Filled locally and copied out at the end, so a failed call leaves the caller's buffer
  // untouched.
  WIN32_FILE_ATTRIBUTE_DATA d{};
  d.dwFileAttributes = attributes_of(m.host, st);
  file_times(-1, m.host, &d.ftCreationTime, &d.ftLastAccessTime, &d.ftLastWriteTime);
  const ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  // A size of 5368709120 bytes splits into high 1 and low 1073741824.
  d.nFileSizeHigh = DWORD(size >> 32);
  d.nFileSizeLow = DWORD(size);
  *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation) = d;
  return TRUE;
}

EXTERN_C BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  MappedPath m;
  if (!map_existing(lpFileName, &m)) return FALSE;
  struct stat st;
  if (::stat(m.host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  // A nonzero result is the error code to report; zero means the attributes were stored.
  if (DWORD err = store_attributes(m.host, st, dwFileAttributes)) return fail(err);
  return TRUE;
}
