// CreateFile and the functions that work on file handles.
#include "files_internal.h"

#include <winplat/devices.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace winplat {

using namespace fileimpl;

// ---- FileObject defaults ----------------------------------------------------------------------

DWORD FileObject::seek(LONGLONG, DWORD, ULONGLONG*) { return ERROR_INVALID_FUNCTION; }
DWORD FileObject::size(ULONGLONG*) { return ERROR_INVALID_FUNCTION; }
DWORD FileObject::set_end() { return ERROR_INVALID_FUNCTION; }
DWORD FileObject::flush() { return 0; }
DWORD FileObject::file_type() const { return FILE_TYPE_CHAR; }

// ---- Device namespace ---------------------------------------------------------------------------

namespace {

struct Opener {
  std::u16string prefix;  // upper-cased
  DeviceOpener open;
  PipeInstanceFree instance_free;
  bool busy = false;  // its last open was answered ERROR_PIPE_BUSY (for servers that cannot be asked)
};

struct Openers {
  std::mutex lock;
  std::vector<Opener> list;
};

Openers& openers() {
  static Openers* o = new Openers;
  return *o;
}

std::u16string upper(std::u16string_view s) {
  std::u16string u(s);
  for (char16_t& c : u) c = upcase(c);
  return u;
}

// "\\.\rest" with either separator; returns the rest with backslashes.
bool device_name(std::u16string_view path, std::u16string* rest) {
  if (path.size() < 4 || !is_sep(path[0]) || !is_sep(path[1]) || path[2] != u'.' || !is_sep(path[3])) return false;
  rest->assign(path.substr(4));
  for (char16_t& c : *rest)
    if (c == u'/') c = u'\\';
  return true;
}

// The opener of the longest registered prefix of name (upper-cased), or null (lock held).
Opener* find_device_opener(Openers& o, const std::u16string& name) {
  Opener* best = nullptr;
  for (Opener& e : o.list)
    if (name.compare(0, e.prefix.size(), e.prefix) == 0 && (!best || e.prefix.size() > best->prefix.size())) best = &e;
  return best;
}

DeviceOpener device_opener(const std::u16string& name, std::u16string* prefix) {
  Openers& o = openers();
  std::lock_guard<std::mutex> g(o.lock);
  Opener* e = find_device_opener(o, name);
  if (!e) return {};
  *prefix = e->prefix;
  return e->open;
}

HANDLE open_device(DeviceOpenRequest req) {
  const std::u16string name = upper(req.name);
  std::u16string prefix;
  DeviceOpener opener = device_opener(name, &prefix);
  if (!opener) {
    // A name nothing registered yet may be served by one of the machine's device providers.
    register_provided_devices();
    opener = device_opener(name, &prefix);
  }
  if (!opener) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  HANDLE h = opener(req);  // called unlocked: an opener may register or open other devices
  const bool busy = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY;
  Openers& o = openers();
  std::lock_guard<std::mutex> g(o.lock);
  for (Opener& e : o.list)
    if (e.prefix == prefix) e.busy = busy;
  return h;
}

std::u16string device_prefix(std::u16string prefix) {
  std::u16string rest;
  if (device_name(prefix, &rest)) prefix = rest;
  for (char16_t& c : prefix)
    if (c == u'/') c = u'\\';
  return upper(prefix);
}

}  // namespace

void register_device_opener(std::u16string prefix, DeviceOpener opener, PipeInstanceFree instance_free) {
  prefix = device_prefix(std::move(prefix));
  Openers& o = openers();
  std::lock_guard<std::mutex> g(o.lock);
  for (Opener& e : o.list)
    if (e.prefix == prefix) {
      e = Opener{std::move(prefix), std::move(opener), std::move(instance_free)};
      return;
    }
  o.list.push_back(Opener{std::move(prefix), std::move(opener), std::move(instance_free)});
}

void unregister_device_opener(const std::u16string& prefix) {
  const std::u16string p = device_prefix(prefix);
  Openers& o = openers();
  std::lock_guard<std::mutex> g(o.lock);
  for (auto it = o.list.begin(); it != o.list.end(); ++it)
    if (it->prefix == p) {
      o.list.erase(it);
      return;
    }
}

// ---- Disk files -----------------------------------------------------------------------------

namespace {

class DiskFile final : public FileObject {
 public:
  DiskFile(int fd, FileId id, DWORD access, DWORD share, bool delete_on_close, bool is_dir)
      : fd_(fd), id_(id), is_dir_(is_dir) {
    rec_.access = access;
    rec_.share = share;
    rec_.delete_on_close = delete_on_close;
  }
  ~DiskFile() override {
    if (registered_) {
      auto lock = share_lock();
      share_remove(lock, id_, &rec_);
    }
    ::close(fd_);
  }

  // Enters the open into the sharing table unless it conflicts with the handles already open.
  DWORD register_open(const std::string& host) {
    auto lock = share_lock();
    DWORD err = share_check(lock, id_, rec_.access, rec_.share);
    if (err) return err;
    share_add(lock, id_, host, &rec_);
    registered_ = true;
    return 0;
  }

  const char* type_name() const override { return "File"; }
  int fd() const { return fd_; }
  DWORD access() const { return rec_.access; }
  int host_fd() const override { return is_dir_ ? -1 : fd_; }
  DWORD host_access() const override { return rec_.access; }

  DWORD read(void* buf, DWORD len, DWORD* done) override {
    *done = 0;
    if (is_dir_) return ERROR_INVALID_FUNCTION;
    if (!(rec_.access & FILE_READ_DATA)) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> g(lock_);
    auto* p = static_cast<unsigned char*>(buf);
    while (*done < len) {
      ssize_t n = ::pread(fd_, p + *done, len - *done, static_cast<off_t>(pos_ + *done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        pos_ += *done;
        return error_from_errno(errno);
      }
      if (n == 0) break;  // end of file: a short read succeeds
      *done += static_cast<DWORD>(n);
    }
    pos_ += *done;
    return 0;
  }

  DWORD write(const void* buf, DWORD len, DWORD* done) override {
    *done = 0;
    if (is_dir_) return ERROR_INVALID_FUNCTION;
    if (!(rec_.access & kWriteAccess)) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> g(lock_);
    if (!(rec_.access & FILE_WRITE_DATA)) {
      // Append access alone: every write goes to the end of the file.
      struct stat st;
      if (::fstat(fd_, &st) != 0) return error_from_errno(errno);
      pos_ = static_cast<ULONGLONG>(st.st_size);
    }
    if (len == 0) return 0;  // a null write changes nothing, not even the file time
    if (pos_ + len > static_cast<ULONGLONG>(LLONG_MAX)) return ERROR_DISK_FULL;
    const auto* p = static_cast<const unsigned char*>(buf);
    DWORD err = 0;
    while (*done < len) {
      ssize_t n = ::pwrite(fd_, p + *done, len - *done, static_cast<off_t>(pos_ + *done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? error_from_errno(errno) : ERROR_DISK_FULL;
        break;
      }
      *done += static_cast<DWORD>(n);
    }
    pos_ += *done;
    modified();
    return err;
  }

  DWORD seek(LONGLONG distance, DWORD method, ULONGLONG* new_position) override {
    std::lock_guard<std::mutex> g(lock_);
    LONGLONG base;
    switch (method) {
      case FILE_BEGIN: base = 0; break;
      case FILE_CURRENT: base = static_cast<LONGLONG>(pos_); break;
      case FILE_END: {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return error_from_errno(errno);
        base = is_dir_ ? 0 : static_cast<LONGLONG>(st.st_size);
        break;
      }
      default: return ERROR_INVALID_PARAMETER;
    }
    LONGLONG target;
    if (__builtin_add_overflow(base, distance, &target)) return ERROR_INVALID_PARAMETER;
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    pos_ = static_cast<ULONGLONG>(target);
    if (new_position) *new_position = pos_;
    return 0;
  }

  DWORD size(ULONGLONG* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return error_from_errno(errno);
    *out = is_dir_ ? 0 : static_cast<ULONGLONG>(st.st_size);
    return 0;
  }

  DWORD set_end() override {
    if (is_dir_) return ERROR_INVALID_FUNCTION;
    if (!(rec_.access & FILE_WRITE_DATA)) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> g(lock_);
    struct stat st;
    if (::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) > pos_ && file_is_mapped(id_))
      return ERROR_USER_MAPPED_FILE;  // cutting it short would take pages from under its mappings
    if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) return error_from_errno(errno);
    modified();
    return 0;
  }

  DWORD flush() override {
    if (!(rec_.access & kWriteAccess)) return ERROR_ACCESS_DENIED;
    if (::fsync(fd_) != 0) return error_from_errno(errno);
    return 0;
  }

  DWORD file_type() const override { return FILE_TYPE_DISK; }

  // The file system marks a changed file for backup; do the same once per handle.
  void modified() {
    if (archived_) return;
    archived_ = true;
    mark_archive(fd_);
  }

 private:
  int fd_;
  FileId id_;
  bool is_dir_;
  OpenRecord rec_;
  bool registered_ = false;
  std::mutex lock_;
  ULONGLONG pos_ = 0;
  bool archived_ = false;
};

HANDLE publish(std::shared_ptr<DiskFile> f) {
  HANDLE h = handle_insert(std::move(f));
  if (!h) return fail(ERROR_NO_SYSTEM_RESOURCES, INVALID_HANDLE_VALUE);
  return h;
}

int open_flags(DWORD access, DWORD flags, bool truncate) {
  int o = O_CLOEXEC;
  o |= ((access & kWriteAccess) || truncate) ? O_RDWR : O_RDONLY;
  if (flags & FILE_FLAG_WRITE_THROUGH) o |= O_DSYNC;
  return o;
}

HANDLE create_file(std::u16string_view name, DWORD desired, DWORD share, DWORD disposition, DWORD flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const bool delete_on_close = flags & FILE_FLAG_DELETE_ON_CLOSE;
  DWORD access = map_generic_access(desired);
  if (delete_on_close) access |= DELETE;
  if (disposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA))
    return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const DWORD requested_attributes = flags & kSettableAttributes;
  const bool trailing_sep = ends_with_sep(name);

  // Two rounds: a file that appears between the look-up and an exclusive create is then opened
  // as an existing one.
  for (int round = 0; round < 2; ++round) {
    MappedPath m = map_path(name);
    if (m.error) return fail(m.error, INVALID_HANDLE_VALUE);

    if (m.exists) {
      if (disposition == CREATE_NEW) return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      struct stat st;
      if (::stat(m.host.c_str(), &st) != 0) return fail(error_from_errno(errno), INVALID_HANDLE_VALUE);
      const bool dir = S_ISDIR(st.st_mode);
      const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
      int fd;
      if (dir) {
        // Folders open only for backup semantics, and are never overwritten.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || truncate)
          return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        fd = ::open(m.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        if (trailing_sep) return fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
        if (is_read_only(st)) {
          // MAXIMUM_ALLOWED takes what a read-only file grants instead of failing.
          if (desired & MAXIMUM_ALLOWED) access &= ~(kWriteAccess | (delete_on_close ? 0 : DELETE));
          if ((access & (kWriteAccess | DELETE)) || truncate) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        if (truncate && file_is_mapped(file_id(st))) return fail(ERROR_USER_MAPPED_FILE, INVALID_HANDLE_VALUE);
        if (disposition == CREATE_ALWAYS) {
          // Overwriting a hidden or system file must repeat those attributes.
          const DWORD existing = attributes_of(m.host, st);
          const DWORD guarded = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
          if ((guarded & requested_attributes) != guarded) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        fd = ::open(m.host.c_str(), open_flags(access, flags, truncate));
        // An open for attributes only needs no read permission on the host file.
        if (fd < 0 && errno == EACCES && !(access & kDataAccess) && !truncate)
          fd = ::open(m.host.c_str(), O_PATH | O_CLOEXEC);
      }
      if (fd < 0) return fail(error_from_errno(errno), INVALID_HANDLE_VALUE);
      if (::fstat(fd, &st) != 0) {
        const DWORD err = error_from_errno(errno);
        ::close(fd);
        return fail(err, INVALID_HANDLE_VALUE);
      }
      auto f = std::make_shared<DiskFile>(fd, file_id(st), access, share, delete_on_close, dir);
      if (DWORD err = f->register_open(m.host)) return fail(err, INVALID_HANDLE_VALUE);
      if (truncate) {
        if (::ftruncate(fd, 0) != 0) return fail(error_from_errno(errno), INVALID_HANDLE_VALUE);
        if (disposition == CREATE_ALWAYS) {
          // Overwriting replaces the attributes with the requested ones plus ARCHIVE.
          if (DWORD err = store_attributes(m.host, st, requested_attributes | FILE_ATTRIBUTE_ARCHIVE))
            return fail(err, INVALID_HANDLE_VALUE);
        } else {
          f->modified();
        }
      }
      HANDLE h = publish(std::move(f));
      if (h != INVALID_HANDLE_VALUE)
        SetLastError((disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
      return h;
    }

    if (!m.parent_exists) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
      return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (trailing_sep) return fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    if (folder_denies_create(m.host.substr(0, m.host.find_last_of('/'))))
      return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    int fd = ::open(m.host.c_str(), open_flags(access, flags, true) | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW) continue;
    if (fd < 0) {
      const DWORD err = errno == EEXIST ? ERROR_FILE_EXISTS : error_from_errno(errno);
      return fail(err, INVALID_HANDLE_VALUE);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const DWORD err = error_from_errno(errno);
      ::close(fd);
      return fail(err, INVALID_HANDLE_VALUE);
    }
    auto f = std::make_shared<DiskFile>(fd, file_id(st), access, share, delete_on_close, false);
    if (DWORD err = f->register_open(m.host)) return fail(err, INVALID_HANDLE_VALUE);
    // A new file gets the requested attributes plus ARCHIVE; READONLY takes effect for later
    // opens, this handle keeps the access it asked for.
    if (DWORD err = store_attributes(m.host, st, requested_attributes | FILE_ATTRIBUTE_ARCHIVE))
      return fail(err, INVALID_HANDLE_VALUE);
    HANDLE h = publish(std::move(f));
    if (h != INVALID_HANDLE_VALUE) SetLastError(0);
    return h;
  }
  return fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
}

std::shared_ptr<FileObject> file_of(HANDLE h) {
  auto f = handle_get_as<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

}  // namespace
}  // namespace winplat

using namespace winplat;
using namespace winplat::fileimpl;

EXTERN_C HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                   HANDLE) {
  if (!lpFileName) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const std::u16string_view name(lpFileName, wlen(lpFileName));
  DeviceOpenRequest req;
  if (device_name(name, &req.name)) {
    req.access = dwDesiredAccess;
    req.share = dwShareMode;
    req.disposition = dwCreationDisposition;
    req.flags_and_attributes = dwFlagsAndAttributes;
    return open_device(std::move(req));
  }
  // A device interface path names a device, not a file.
  if (DeviceOpener device = device_path_opener(name)) {
    req.name.assign(name);
    req.access = dwDesiredAccess;
    req.share = dwShareMode;
    req.disposition = dwCreationDisposition;
    req.flags_and_attributes = dwFlagsAndAttributes;
    return device(req);
  }
  return create_file(name, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

EXTERN_C HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const std::u16string name = to_utf16(lpFileName);
  return CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

EXTERN_C BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  // Handles here are synchronous; without an OVERLAPPED the count is required.
  if (lpOverlapped || !lpNumberOfBytesRead) return fail(ERROR_INVALID_PARAMETER);
  auto f = file_of(hFile);
  if (!f) return FALSE;
  if (nNumberOfBytesToRead && !lpBuffer) return fail(ERROR_NOACCESS);
  DWORD done = 0;
  const DWORD err = f->read(lpBuffer, nNumberOfBytesToRead, &done);
  *lpNumberOfBytesRead = done;
  return err ? fail(err) : TRUE;
}

EXTERN_C BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped || !lpNumberOfBytesWritten) return fail(ERROR_INVALID_PARAMETER);
  auto f = file_of(hFile);
  if (!f) return FALSE;
  if (nNumberOfBytesToWrite && !lpBuffer) return fail(ERROR_NOACCESS);
  if (FileStepHook hook = file_step_hook())
    if (DWORD injected = hook(FileStep::kWrite, hFile, lpBuffer, nNumberOfBytesToWrite)) return fail(injected);
  DWORD done = 0;
  const DWORD err = f->write(lpBuffer, nNumberOfBytesToWrite, &done);
  *lpNumberOfBytesWritten = done;
  return err ? fail(err) : TRUE;
}

EXTERN_C DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                     DWORD dwMoveMethod) {
  auto f = file_of(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  LONGLONG distance = lDistanceToMove;
  if (lpDistanceToMoveHigh)
    distance = static_cast<LONGLONG>((ULONGLONG(DWORD(*lpDistanceToMoveHigh)) << 32) | DWORD(lDistanceToMove));
  ULONGLONG before = 0;
  if (!lpDistanceToMoveHigh) {
    if (DWORD err = f->seek(0, FILE_CURRENT, &before)) return fail(err, INVALID_SET_FILE_POINTER);
  }
  ULONGLONG pos = 0;
  if (DWORD err = f->seek(distance, dwMoveMethod, &pos)) return fail(err, INVALID_SET_FILE_POINTER);
  if (!lpDistanceToMoveHigh && pos > 0xFFFFFFFFull) {
    // Without a high part the result must fit in 32 bits; the pointer stays where it was.
    f->seek(static_cast<LONGLONG>(before), FILE_BEGIN, &pos);
    return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(pos >> 32);
  // A low part that equals INVALID_SET_FILE_POINTER is told apart from a failure by NO_ERROR.
  if (DWORD(pos) == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return DWORD(pos);
}

EXTERN_C BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                      DWORD dwMoveMethod) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  ULONGLONG pos = 0;
  if (DWORD err = f->seek(liDistanceToMove.QuadPart, dwMoveMethod, &pos)) return fail(err);
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = static_cast<LONGLONG>(pos);
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = file_of(hFile);
  if (!f) return INVALID_FILE_SIZE;
  ULONGLONG size = 0;
  if (DWORD err = f->size(&size)) return fail(err, INVALID_FILE_SIZE);
  if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(size >> 32);
  if (DWORD(size) == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return DWORD(size);
}

EXTERN_C BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) return fail(ERROR_INVALID_PARAMETER);
  ULONGLONG size = 0;
  if (DWORD err = f->size(&size)) return fail(err);
  lpFileSize->QuadPart = static_cast<LONGLONG>(size);
  return TRUE;
}

EXTERN_C BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  if (DWORD err = f->set_end()) return fail(err);
  return TRUE;
}

EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  if (FileStepHook hook = file_step_hook())
    if (DWORD injected = hook(FileStep::kFlush, hFile, nullptr, 0)) return fail(injected);
  if (DWORD err = f->flush()) return fail(err);
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFileType(HANDLE hFile) {
  auto obj = handle_get(hFile);
  if (!obj) return fail<DWORD>(ERROR_INVALID_HANDLE, FILE_TYPE_UNKNOWN);
  auto f = std::dynamic_pointer_cast<FileObject>(obj);
  SetLastError(NO_ERROR);  // tells a known object of no file type apart from a bad handle
  return f ? f->file_type() : FILE_TYPE_UNKNOWN;
}

EXTERN_C BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                 LPFILETIME lpLastWriteTime) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  auto disk = std::dynamic_pointer_cast<DiskFile>(f);
  if (!disk) return fail(ERROR_INVALID_FUNCTION);
  if (!(disk->access() & FILE_READ_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
  if (!file_times(disk->fd(), {}, lpCreationTime, lpLastAccessTime, lpLastWriteTime))
    return fail(error_from_errno(errno));
  return TRUE;
}

// The creation time cannot be set on the host; a request to change it is accepted and ignored.
EXTERN_C BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                                 const FILETIME* lpLastWriteTime) {
  auto f = file_of(hFile);
  if (!f) return FALSE;
  auto disk = std::dynamic_pointer_cast<DiskFile>(f);
  if (!disk) return fail(ERROR_INVALID_FUNCTION);
  if (!(disk->access() & FILE_WRITE_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
  // NULL, zero and all-ones times leave that time as it is.
  auto pick = [](const FILETIME* ft) {
    struct timespec ts{};
    const bool keep = !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
                      (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
    if (keep)
      ts.tv_nsec = UTIME_OMIT;
    else
      ts = from_filetime(*ft);
    return ts;
  };
  const struct timespec times[2] = {pick(lpLastAccessTime), pick(lpLastWriteTime)};
  if (::futimens(disk->fd(), times) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

// ---- Named pipes (the client's side) --------------------------------------------------------

#include <namedpipeapi.h>
#include <synchapi.h>
#include <sysinfoapi.h>

namespace {

constexpr DWORD kPipeDefaultWaitMs = 50;  // a server that names no time-out of its own
constexpr DWORD kPipePollMs = 10;

// Whether the server of a pipe name has a free instance; false with *error when no server
// offers the name.
bool pipe_instance_free(const std::u16string& name, DWORD* error) {
  PipeInstanceFree ask;
  {
    Openers& o = openers();
    std::lock_guard<std::mutex> g(o.lock);
    Opener* e = find_device_opener(o, name);
    if (!e) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    if (!e->instance_free) return !e->busy;
    ask = e->instance_free;
  }
  return ask();  // asked unlocked, as openers are called
}

}  // namespace

// Waits until the server has an instance free for an open, up to the time-out, then fails with
// ERROR_SEM_TIMEOUT; the open itself may still find the instance taken by another client.
EXTERN_C BOOL WINAPI WaitNamedPipeW(LPCWSTR lpNamedPipeName, DWORD nTimeOut) {
  if (!lpNamedPipeName) return fail(ERROR_INVALID_PARAMETER, FALSE);
  std::u16string rest;
  const std::u16string_view name(lpNamedPipeName, wlen(lpNamedPipeName));
  if (!device_name(name, &rest) || upper(rest).compare(0, 5, u"PIPE\\") != 0 || rest.size() <= 5)
    return fail(ERROR_BAD_PATHNAME, FALSE);
  const std::u16string u = upper(rest);
  const DWORD wait_ms = nTimeOut == NMPWAIT_USE_DEFAULT_WAIT ? kPipeDefaultWaitMs : nTimeOut;
  const uint64_t start = GetTickCount64();
  for (;;) {
    DWORD error = 0;
    if (pipe_instance_free(u, &error)) return TRUE;
    if (error) return fail(error, FALSE);
    const uint64_t waited = GetTickCount64() - start;
    if (wait_ms != NMPWAIT_WAIT_FOREVER && waited >= wait_ms) return fail(ERROR_SEM_TIMEOUT, FALSE);
    Sleep(wait_ms == NMPWAIT_WAIT_FOREVER ? kPipePollMs : static_cast<DWORD>(std::min<uint64_t>(kPipePollMs, wait_ms - waited)));
  }
}

EXTERN_C BOOL WINAPI SetNamedPipeHandleState(HANDLE hNamedPipe, LPDWORD lpMode, LPDWORD lpMaxCollectionCount,
                                             LPDWORD lpCollectDataTimeout) {
  auto f = winplat::handle_get_as<FileObject>(hNamedPipe);
  if (!f) return fail(ERROR_INVALID_HANDLE, FALSE);
  if (f->file_type() != FILE_TYPE_PIPE) return fail(ERROR_INVALID_FUNCTION, FALSE);
  if (lpMaxCollectionCount || lpCollectDataTimeout) return fail(ERROR_INVALID_PARAMETER, FALSE);
  if (lpMode && (*lpMode & ~static_cast<DWORD>(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)))
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  return TRUE;
}
