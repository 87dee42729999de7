// File mappings (kernel32): CreateFileMappingW/OpenFileMappingW and views.
//
// A mapping is a host file mapped shared: the open file itself, or for one backed by the paging
// file an anonymous memory file (unnamed) or a file in the root's shared objects folder
// (named, so that other processes of the root can open it).
#include <winplat/files.h>
#include <winplat/handles.h>
#include <winplat/root.h>

#include <windows.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "files_internal.h"
#include "sharedobj.h"

using namespace winplat;
using winplat::detail::SharedInit;
using winplat::detail::SharedKind;
using winplat::detail::SharedObject;

namespace {

constexpr uint64_t kGranularity = 65536;

struct MappingObject : KernelObject {
  int fd = -1;
  uint64_t size = 0;
  bool writable = false;
  std::shared_ptr<SharedObject> named;  // keeps the name alive for other processes
  bool holds_file = false;  // the file counts as mapped (files_internal.h) while the mapping lives
  fileimpl::FileId file;
  // Counts the file behind fd as mapped until the mapping goes.
  void hold_file() {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    file = fileimpl::file_id(st);
    holds_file = true;
    fileimpl::mapped_file_hold(file);
  }
  ~MappingObject() override {
    if (holds_file) fileimpl::mapped_file_release(file);
    if (fd >= 0) ::close(fd);
  }
  const char* type_name() const override { return "Section"; }
};

struct View {
  size_t length;
  std::shared_ptr<MappingObject> mapping;
};

struct Views {
  std::mutex lock;
  std::map<uintptr_t, View> by_base;
};

Views& views() {
  static auto* v = new Views;
  return *v;
}

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

bool protect_writable(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
  }
}

bool protect_valid(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
  }
}

HANDLE insert(std::shared_ptr<MappingObject> m, bool existed) {
  HANDLE h = handle_insert(std::move(m));
  if (!h) return fail_handle(ERROR_NO_SYSTEM_RESOURCES);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Opens the mapping of a shared object in this process.
std::shared_ptr<MappingObject> open_shared(const std::shared_ptr<SharedObject>& obj, DWORD* error) {
  auto m = std::make_shared<MappingObject>();
  DWORD protect = 0;
  std::string path;
  obj->mapping_info(&m->size, &protect, &path);
  m->writable = protect_writable(protect);
  m->fd = ::open(path.c_str(), (m->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (m->fd < 0) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  m->named = obj;
  m->hold_file();
  return m;
}

// Grows a mapped file from its size to size with its blocks reserved, as Windows allocates a
// section's file when it creates it: a disk without room for them fails now, leaving the file as it
// was, instead of failing a write into a view later (a fault that ends the process). The free
// space a machine setting stands in for (GetDiskFreeSpaceExW) counts as the disk's.
bool grow_file(int fd, uint64_t on_disk, uint64_t size) {
  if (size > uint64_t(INT64_MAX)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n > 0) {
    const std::u16string win = host_to_windows(std::string(target, static_cast<size_t>(n)));
    unsigned long long free_bytes = 0;
    if (!win.empty() && fileimpl::free_space_setting(win[0], &free_bytes) && size - on_disk > free_bytes) return false;
  }
  if (::posix_fallocate(fd, static_cast<off_t>(on_disk), static_cast<off_t>(size - on_disk)) == 0) return true;
  // What the reservation may have added goes again.
  const int undone = ::ftruncate(fd, static_cast<off_t>(on_disk));
  (void)undone;
  return false;
}

}  // namespace

EXTERN_C HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                          DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (!protect_valid(flProtect) || (flProtect & SEC_IMAGE)) return fail_handle(ERROR_INVALID_PARAMETER);
  const uint64_t asked = (uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  const bool paging = hFile == INVALID_HANDLE_VALUE;
  const bool writable = protect_writable(flProtect);

  std::shared_ptr<FileObject> file;
  uint64_t size = asked;
  if (paging) {
    if (asked == 0) return fail_handle(ERROR_INVALID_PARAMETER);
  } else {
    file = handle_get_as<FileObject>(hFile);
    if (!file || file->host_fd() < 0) return fail_handle(ERROR_INVALID_HANDLE);
    const DWORD access = file->host_access();
    if (!(access & FILE_READ_DATA) || (writable && (flProtect & 0xFF) != PAGE_WRITECOPY &&
                                       (flProtect & 0xFF) != PAGE_EXECUTE_WRITECOPY && !(access & FILE_WRITE_DATA)))
      return fail_handle(ERROR_ACCESS_DENIED);
    struct stat st;
    if (::fstat(file->host_fd(), &st) != 0) return fail_handle(ERROR_INVALID_HANDLE);
    const uint64_t on_disk = static_cast<uint64_t>(st.st_size);
    if (asked == 0) {
      if (on_disk == 0) return fail_handle(ERROR_FILE_INVALID);  // an empty file cannot be mapped
      size = on_disk;
    } else if (asked > on_disk) {
      // A larger mapping grows the file, which only a writable mapping may do.
      if (!writable || (flProtect & 0xFF) == PAGE_WRITECOPY) return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
      if (!grow_file(file->host_fd(), on_disk, asked)) return fail_handle(ERROR_DISK_FULL);
    }
  }

  if (lpName && *lpName) {
    DWORD error = 0;
    std::u16string key = named_object_key(lpName, &error);
    if (error) return fail_handle(error);
    SharedInit init;
    init.map_size = size;
    init.map_protect = flProtect & 0xFF;
    if (!paging) {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", file->host_fd());
      char target[4096];
      ssize_t n = ::readlink(link, target, sizeof target - 1);
      if (n <= 0) return fail_handle(ERROR_INVALID_HANDLE);
      init.map_path.assign(target, static_cast<size_t>(n));
    }
    bool existed = false;
    auto obj = detail::shared_object(SharedKind::mapping, key, true, init, &existed, &error);
    if (!obj) return fail_handle(error);
    auto m = open_shared(obj, &error);
    if (!m) return fail_handle(error);
    return insert(std::move(m), existed);
  }

  auto m = std::make_shared<MappingObject>();
  m->size = size;
  m->writable = writable;
  if (paging) {
    m->fd = ::memfd_create("mapping", MFD_CLOEXEC);
    if (m->fd < 0 || asked > uint64_t(INT64_MAX) || ::ftruncate(m->fd, static_cast<off_t>(size)) != 0)
      return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    m->fd = ::fcntl(file->host_fd(), F_DUPFD_CLOEXEC, 0);
    if (m->fd < 0) return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
    m->hold_file();
  }
  return insert(std::move(m), false);
}

EXTERN_C HANDLE WINAPI OpenFileMappingW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName) return fail_handle(ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  std::u16string key = named_object_key(lpName, &error);
  if (error) return fail_handle(error);
  bool existed = false;
  auto obj = detail::shared_object(SharedKind::mapping, key, false, SharedInit{}, &existed, &error);
  if (!obj) return fail_handle(error);
  auto m = open_shared(obj, &error);
  if (!m) return fail_handle(error);
  HANDLE h = handle_insert(std::move(m));
  if (!h) return fail_handle(ERROR_NO_SYSTEM_RESOURCES);
  return h;
}

EXTERN_C LPVOID WINAPI MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress) {
  auto m = handle_get_as<MappingObject>(hFileMappingObject);
  if (!m) return fail_handle(ERROR_INVALID_HANDLE);
  const uint64_t offset = (uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % kGranularity) return fail_handle(ERROR_MAPPED_ALIGNMENT);
  if (offset >= m->size) return fail_handle(ERROR_ACCESS_DENIED);
  uint64_t length = dwNumberOfBytesToMap ? uint64_t(dwNumberOfBytesToMap) : m->size - offset;
  if (length > m->size - offset) return fail_handle(ERROR_ACCESS_DENIED);
  const bool copy = dwDesiredAccess & FILE_MAP_COPY && !(dwDesiredAccess & FILE_MAP_WRITE);
  const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !m->writable) return fail_handle(ERROR_ACCESS_DENIED);
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  int flags = copy ? MAP_PRIVATE : MAP_SHARED;
  if (lpBaseAddress) {
    if (reinterpret_cast<uintptr_t>(lpBaseAddress) % kGranularity) return fail_handle(ERROR_MAPPED_ALIGNMENT);
    flags |= MAP_FIXED_NOREPLACE;
  }
  void* p = ::mmap(lpBaseAddress, static_cast<size_t>(length), prot, flags, m->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return fail_handle(lpBaseAddress ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
  if (lpBaseAddress && p != lpBaseAddress) {
    ::munmap(p, static_cast<size_t>(length));
    return fail_handle(ERROR_INVALID_ADDRESS);
  }
  Views& v = views();
  std::lock_guard<std::mutex> g(v.lock);
  v.by_base[reinterpret_cast<uintptr_t>(p)] = View{static_cast<size_t>(length), m};
  return p;
}

EXTERN_C LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  return MapViewOfFileEx(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow, dwNumberOfBytesToMap,
                         nullptr);
}

EXTERN_C BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  View view;
  {
    Views& v = views();
    std::lock_guard<std::mutex> g(v.lock);
    auto it = v.by_base.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == v.by_base.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    v.by_base.erase(it);
  }
  ::munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}

EXTERN_C BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(lpBaseAddress);
  uintptr_t base = 0;
  size_t length = 0;
  {
    Views& v = views();
    std::lock_guard<std::mutex> g(v.lock);
    auto it = v.by_base.upper_bound(a);
    if (it == v.by_base.begin()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    --it;
    if (a >= it->first + it->second.length) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    base = it->first;
    length = it->second.length;
  }
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t start = a / page * page;
  const uintptr_t end_of_view = base + length;
  uintptr_t end = dwNumberOfBytesToFlush == 0 || dwNumberOfBytesToFlush > end_of_view - a ? end_of_view
                                                                                          : a + dwNumberOfBytesToFlush;
  if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  return TRUE;
}
