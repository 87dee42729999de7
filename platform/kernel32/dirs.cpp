// Folders, full paths, the machine's standard folders, temporary names, the current folder and
// free disk space.
#include "files_internal.h"

#include <algorithm>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

using namespace winplat;
using namespace winplat::fileimpl;

namespace {

constexpr char16_t kWindowsDir[] = u"C:\\Windows";
constexpr char16_t kSystemDir[] = u"C:\\Windows\\System32";

bool dir_is_empty(const std::string& host) {
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

UINT copy_out_uint(std::u16string_view s, LPWSTR buf, UINT cap) { return copy_out(s, buf, cap); }

}  // namespace

EXTERN_C BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  MappedPath m = map_path(lpPathName);
  if (m.error) return fail(m.error);
  if (m.exists) return fail(ERROR_ALREADY_EXISTS);
  if (!m.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(m.host.c_str(), 0777) != 0)
    return fail(errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : error_from_errno(errno));
  return TRUE;
}

EXTERN_C BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  return CreateDirectoryW(to_utf16(lpPathName).c_str(), lpSecurityAttributes);
}

EXTERN_C BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  MappedPath m = map_path(lpPathName);
  if (m.error) return fail(m.error);
  if (!m.exists) return fail(missing_error(m));
  if (!m.is_dir) return fail(ERROR_DIRECTORY);
  if (m.win.size() <= 3) return fail(ERROR_ACCESS_DENIED);  // a drive root
  // The process keeps its current folder open, so that folder cannot go.
  if (equal_nocase(current_directory(), m.win)) return fail(ERROR_SHARING_VIOLATION);
  auto lock = share_lock();
  struct stat st;
  if (::stat(m.host.c_str(), &st) != 0) return fail(error_from_errno(errno));
  if (attributes_of(m.host, st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
  if (DWORD err = share_check_delete(lock, st)) return fail(err);
  if (!dir_is_empty(m.host)) return fail(ERROR_DIR_NOT_EMPTY);
  if (share_is_open(lock, file_id(st))) {
    share_mark_delete(lock, file_id(st), m.host);
    return TRUE;
  }
  if (::rmdir(m.host.c_str()) != 0)
    return fail(errno == EEXIST ? DWORD(ERROR_DIR_NOT_EMPTY) : error_from_errno(errno));
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (!lpFileName) return fail<DWORD>(ERROR_INVALID_PARAMETER, 0);
  const std::u16string_view in(lpFileName, wlen(lpFileName));
  if (in.empty()) return fail<DWORD>(ERROR_INVALID_NAME, 0);
  std::u16string full;
  if (in.size() >= 2 && is_sep(in[0]) && is_sep(in[1])) {
    // Network and device names are already full; only the separators change.
    full.assign(in);
    for (char16_t& c : full)
      if (c == u'/') c = u'\\';
  } else {
    MappedPath m = map_path(in, kMapAllowWildcards);
    if (m.win.empty()) return fail<DWORD>(m.error ? m.error : DWORD(ERROR_INVALID_NAME), 0);
    full = m.win;
    if (ends_with_sep(in) && full.back() != u'\\') full += u'\\';  // a folder keeps its separator
  }
  const DWORD n = copy_out(full, lpBuffer, nBufferLength);
  if (n == full.size() && lpFilePart) {
    const size_t sep = full.rfind(u'\\');
    *lpFilePart = (full.back() == u'\\' || sep == std::u16string::npos) ? nullptr : lpBuffer + sep + 1;
  }
  return n;
}

EXTERN_C DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  // The documented order: TMP, TEMP, USERPROFILE, then the Windows folder; the path is not
  // checked for existence.
  std::u16string p;
  if (!env_lookup(u"TMP", &p) && !env_lookup(u"TEMP", &p) && !env_lookup(u"USERPROFILE", &p)) p = kWindowsDir;
  MappedPath m = map_path(p);
  if (!m.win.empty()) p = m.win;
  if (p.empty() || p.back() != u'\\') p += u'\\';
  return copy_out(p, lpBuffer, nBufferLength);
}

EXTERN_C UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                      LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) return fail<UINT>(ERROR_INVALID_PARAMETER, 0);
  const std::u16string_view path(lpPathName, wlen(lpPathName));
  if (path.size() > MAX_PATH - 14) return fail<UINT>(ERROR_BUFFER_OVERFLOW, 0);
  std::u16string base(path);
  if (!base.empty() && !ends_with_sep(base)) base += u'\\';
  base += std::u16string_view(lpPrefixString ? lpPrefixString : u"").substr(0, 3);
  auto name_for = [&](UINT unique) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string hex;
    do {
      hex.insert(hex.begin(), kHex[unique & 0xF]);
      unique >>= 4;
    } while (unique);
    return base + hex + u".TMP";
  };

  if (uUnique != 0) {
    // The caller chose the number: the name is only formed, not checked or created.
    wcopy(lpTempFileName, MAX_PATH, name_for(uUnique & 0xFFFF));
    return uUnique;
  }

  MappedPath folder = map_path(path.empty() ? std::u16string_view(u".") : path);
  if (folder.error || !folder.exists || !folder.is_dir) return fail<UINT>(ERROR_DIRECTORY, 0);
  // Start from the clock as Windows does, and count up past the names already taken.
  static std::atomic<UINT> calls{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
  UINT unique = (static_cast<UINT>(ticks) + calls++ * 7919u) & 0xFFFF;
  for (UINT tries = 0; tries < 0xFFFF; ++tries, unique = (unique + 1) & 0xFFFF) {
    if (unique == 0) unique = 1;
    const std::u16string name = name_for(unique);
    MappedPath m = map_path(name);
    if (m.error) return fail<UINT>(m.error, 0);
    if (m.exists) continue;
    const int fd = ::open(m.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail<UINT>(error_from_errno(errno), 0);
    }
    ::close(fd);
    wcopy(lpTempFileName, MAX_PATH, name);
    return unique;
  }
  return fail<UINT>(ERROR_FILE_EXISTS, 0);
}

EXTERN_C UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return copy_out_uint(kWindowsDir, lpBuffer, uSize);
}

EXTERN_C UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return copy_out_uint(kWindowsDir, lpBuffer, uSize);
}

EXTERN_C UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return copy_out_uint(kSystemDir, lpBuffer, uSize);
}

EXTERN_C DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return copy_out(current_directory(), lpBuffer, nBufferLength);
}

EXTERN_C BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
  MappedPath m = map_path(lpPathName);
  if (m.error) return fail(m.error);
  if (!m.exists) return fail(missing_error(m));
  if (!m.is_dir) return fail(ERROR_DIRECTORY);
  set_current_directory_path(m.win);
  return TRUE;
}

namespace winplat::fileimpl {

bool free_space_setting(char16_t drive, unsigned long long* bytes) {
  const char letter = static_cast<char>(drive >= u'a' && drive <= u'z' ? drive - 32 : drive);
  for (const std::string& key : {std::string("DiskFreeBytes.") + letter, std::string("DiskFreeBytes")}) {
    const std::string value = root_setting(key);
    if (value.empty()) continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    if (errno == 0 && end && *end == 0 && value[0] != '-') {
      *bytes = n;
      return true;
    }
  }
  return false;
}

}  // namespace winplat::fileimpl

EXTERN_C BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                         PULARGE_INTEGER lpTotalNumberOfBytes,
                                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  // NULL means the root of the current folder's drive.
  const std::u16string root = current_directory().substr(0, 3);
  MappedPath m = map_path(lpDirectoryName ? lpDirectoryName : root.c_str());
  if (m.error) return fail(m.error);
  if (!m.exists) return fail(missing_error(m));
  if (!m.is_dir) return fail(ERROR_DIRECTORY);
  struct statvfs vfs;
  if (::statvfs(m.host.c_str(), &vfs) != 0) return fail(error_from_errno(errno));
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  ULONGLONG total = ULONGLONG(vfs.f_blocks) * unit;
  ULONGLONG free_all = ULONGLONG(vfs.f_bfree) * unit;
  ULONGLONG free_caller = ULONGLONG(vfs.f_bavail) * unit;
  // A machine setting stands in for the disk's free space, so a full disk can be tested.
  unsigned long long n = 0;
  if (!m.win.empty() && free_space_setting(m.win[0], &n)) {
    free_all = free_caller = n;
    if (total < n) total = n;
  }
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = free_caller;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free_all;
  return TRUE;
}

EXTERN_C BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                         PULARGE_INTEGER lpTotalNumberOfBytes,
                                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  const std::u16string name = lpDirectoryName ? to_utf16(lpDirectoryName) : std::u16string();
  return GetDiskFreeSpaceExW(lpDirectoryName ? name.c_str() : nullptr, lpFreeBytesAvailableToCaller,
                             lpTotalNumberOfBytes, lpTotalNumberOfFreeBytes);
}

// The disk in clusters of 8 sectors of 512 bytes: the space available to the caller and the whole
// disk, each count limited to what a DWORD holds.
EXTERN_C BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  constexpr DWORD kSectorsPerCluster = 8, kBytesPerSector = 512;
  constexpr ULONGLONG kCluster = ULONGLONG(kSectorsPerCluster) * kBytesPerSector;
  ULARGE_INTEGER available{}, total{};
  if (!GetDiskFreeSpaceExW(lpRootPathName, &available, &total, nullptr)) return FALSE;
  const auto clusters = [](ULONGLONG bytes) { return static_cast<DWORD>(std::min<ULONGLONG>(bytes / kCluster, 0xFFFFFFFFull)); };
  if (lpSectorsPerCluster) *lpSectorsPerCluster = kSectorsPerCluster;
  if (lpBytesPerSector) *lpBytesPerSector = kBytesPerSector;
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = clusters(available.QuadPart);
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = clusters(total.QuadPart);
  return TRUE;
}

EXTERN_C BOOL WINAPI GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  const std::u16string name = lpRootPathName ? to_utf16(lpRootPathName) : std::u16string();
  return GetDiskFreeSpaceW(lpRootPathName ? name.c_str() : nullptr, lpSectorsPerCluster, lpBytesPerSector,
                           lpNumberOfFreeClusters, lpTotalNumberOfClusters);
}
