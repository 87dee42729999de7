#include "files_internal.h"
#include "sharedobj.h"

#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace winplat {

DWORD error_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP: return ERROR_INVALID_NAME;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EAGAIN: return ERROR_NO_DATA;
    case ENODEV:
    case ENXIO: return ERROR_DEV_NOT_EXIST;
    default: return ERROR_GEN_FAILURE;
  }
}

namespace fileimpl {

DWORD map_generic_access(DWORD access) {
  DWORD a = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) a |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) a |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) a |= FILE_GENERIC_EXECUTE;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= FILE_ALL_ACCESS;
  return a;
}

namespace {

struct Group {
  std::string host;
  bool delete_pending = false;
  std::vector<OpenRecord*> opens;
};

struct ShareTable {
  std::mutex lock;
  std::map<FileId, Group> files;
};

ShareTable& table() {
  static ShareTable* t = new ShareTable;  // never destroyed: handles may close during exit
  return *t;
}

// Does an open with access a and share s conflict with the open record e?
bool conflicts(DWORD a, DWORD s, const OpenRecord& e) {
  const DWORD ea = e.access & kDataAccess;
  if (!ea) return false;  // an open for attributes only takes part in no sharing
  if ((a & kReadAccess) && !(e.share & FILE_SHARE_READ)) return true;
  if ((a & kWriteAccess) && !(e.share & FILE_SHARE_WRITE)) return true;
  if ((a & DELETE) && !(e.share & FILE_SHARE_DELETE)) return true;
  if ((ea & kReadAccess) && !(s & FILE_SHARE_READ)) return true;
  if ((ea & kWriteAccess) && !(s & FILE_SHARE_WRITE)) return true;
  if ((ea & DELETE) && !(s & FILE_SHARE_DELETE)) return true;
  return false;
}

}  // namespace

namespace {

struct MappedFiles {
  std::mutex lock;
  std::map<FileId, int> holds;
};

MappedFiles& mapped_files() {
  static MappedFiles* m = new MappedFiles;  // never destroyed: modules may be freed during exit
  return *m;
}

}  // namespace

void mapped_file_hold(FileId id) {
  MappedFiles& m = mapped_files();
  std::lock_guard<std::mutex> g(m.lock);
  ++m.holds[id];
}

void mapped_file_release(FileId id) {
  MappedFiles& m = mapped_files();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.holds.find(id);
  if (it != m.holds.end() && --it->second <= 0) m.holds.erase(it);
}

bool file_is_mapped(FileId id) {
  {
    MappedFiles& m = mapped_files();
    std::lock_guard<std::mutex> g(m.lock);
    if (m.holds.count(id)) return true;
  }
  return detail::shared_mapping_backed_by(id.dev, id.ino);
}

std::unique_lock<std::mutex> share_lock() { return std::unique_lock<std::mutex>(table().lock); }

DWORD share_check(const std::unique_lock<std::mutex>&, FileId id, DWORD access, DWORD share) {
  auto it = table().files.find(id);
  if (it == table().files.end()) return 0;
  if (it->second.delete_pending) return ERROR_ACCESS_DENIED;
  if (!(access & kDataAccess)) return 0;
  for (const OpenRecord* e : it->second.opens)
    if (conflicts(access & kDataAccess, share, *e)) return ERROR_SHARING_VIOLATION;
  return 0;
}

void share_add(const std::unique_lock<std::mutex>&, FileId id, const std::string& host, OpenRecord* rec) {
  Group& g = table().files[id];
  if (g.opens.empty()) g.host = host;
  g.opens.push_back(rec);
}

void share_remove(const std::unique_lock<std::mutex>&, FileId id, OpenRecord* rec) {
  auto it = table().files.find(id);
  if (it == table().files.end()) return;
  Group& g = it->second;
  g.opens.erase(std::remove(g.opens.begin(), g.opens.end(), rec), g.opens.end());
  if (rec->delete_on_close) g.delete_pending = true;
  if (!g.opens.empty()) return;
  if (g.delete_pending) {
    // The path may have been reused by another file since; remove only the file we had open.
    struct stat st;
    if (::lstat(g.host.c_str(), &st) == 0 && file_id(st) == id) {
      if (S_ISDIR(st.st_mode))
        ::rmdir(g.host.c_str());
      else
        ::unlink(g.host.c_str());
    }
  }
  table().files.erase(it);
}

bool share_is_open(const std::unique_lock<std::mutex>&, FileId id) {
  auto it = table().files.find(id);
  return it != table().files.end() && !it->second.opens.empty();
}

void share_mark_delete(const std::unique_lock<std::mutex>&, FileId id, const std::string& host) {
  auto it = table().files.find(id);
  if (it == table().files.end()) return;
  it->second.host = host;
  it->second.delete_pending = true;
}

void share_renamed(const std::unique_lock<std::mutex>&, FileId id, const std::string& host) {
  auto it = table().files.find(id);
  if (it != table().files.end()) it->second.host = host;
}

// ---- Attributes ------------------------------------------------------------------------------

namespace {

constexpr const char* kAttrName = "user.winattr";

// The stored attribute word is 4 bytes, little-endian.
bool decode(const unsigned char* b, ssize_t n, DWORD* out) {
  if (n != 4) return false;
  *out = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  return true;
}

void encode(DWORD v, unsigned char* b) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool unsupported(int e) { return e == ENOTSUP || e == EOPNOTSUPP; }

}  // namespace

bool is_read_only(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

DWORD attributes_of(const std::string& host, const struct stat& st) {
  unsigned char b[4];
  DWORD stored = 0;
  const bool have = decode(b, ::getxattr(host.c_str(), kAttrName, b, sizeof b), &stored);
  if (S_ISDIR(st.st_mode))
    return FILE_ATTRIBUTE_DIRECTORY | (have ? stored & (kStoredAttributes | FILE_ATTRIBUTE_READONLY) : 0);
  DWORD a = have ? stored & kStoredAttributes : FILE_ATTRIBUTE_ARCHIVE;
  if (is_read_only(st)) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

DWORD store_attributes(const std::string& host, const struct stat& st, DWORD attributes) {
  DWORD a = attributes & kSettableAttributes;
  if (a != FILE_ATTRIBUTE_NORMAL) a &= ~FILE_ATTRIBUTE_NORMAL;  // NORMAL counts only alone
  if (a == FILE_ATTRIBUTE_NORMAL) a = 0;
  DWORD stored = a & kStoredAttributes;
  if (S_ISDIR(st.st_mode)) {
    stored |= a & FILE_ATTRIBUTE_READONLY;
  } else {
    mode_t mode = st.st_mode & 07777;
    mode_t want = (a & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (want != mode && ::chmod(host.c_str(), want) != 0) return error_from_errno(errno);
  }
  // A file whose only stored attribute is ARCHIVE needs no record: that is the default.
  const bool is_default = S_ISDIR(st.st_mode) ? stored == 0 : stored == FILE_ATTRIBUTE_ARCHIVE;
  if (is_default) {
    if (::removexattr(host.c_str(), kAttrName) != 0 && errno != ENODATA && !unsupported(errno))
      return error_from_errno(errno);
    return 0;
  }
  unsigned char b[4];
  encode(stored, b);
  if (::setxattr(host.c_str(), kAttrName, b, sizeof b, 0) != 0 && !unsupported(errno))
    return error_from_errno(errno);
  return 0;
}

void mark_archive(int fd) {
  unsigned char b[4];
  DWORD stored = 0;
  if (!decode(b, ::fgetxattr(fd, kAttrName, b, sizeof b), &stored) || (stored & FILE_ATTRIBUTE_ARCHIVE)) return;
  encode(stored | FILE_ATTRIBUTE_ARCHIVE, b);
  ::fsetxattr(fd, kAttrName, b, sizeof b, 0);
}

// ---- Times ----------------------------------------------------------------------------------

namespace {
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;
}  // namespace

FILETIME to_filetime(const struct timespec& ts) {
  const int64_t t = int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDelta;
  const uint64_t u = t < 0 ? 0 : uint64_t(t);
  return FILETIME{DWORD(u & 0xFFFFFFFFu), DWORD(u >> 32)};
}

struct timespec from_filetime(const FILETIME& ft) {
  const int64_t t = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - kEpochDelta;
  int64_t sec = t / 10000000;
  int64_t rem = t % 10000000;
  if (rem < 0) rem += 10000000, --sec;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

bool file_times(int fd, const std::string& host, FILETIME* creation, FILETIME* access, FILETIME* write) {
  struct statx sx;
  const int r = host.empty() ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                             : ::statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
  if (r != 0) return false;
  auto ts = [](const struct statx_timestamp& t) {
    struct timespec s;
    s.tv_sec = static_cast<time_t>(t.tv_sec);
    s.tv_nsec = static_cast<long>(t.tv_nsec);
    return s;
  };
  if (creation) *creation = to_filetime(ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime));
  if (access) *access = to_filetime(ts(sx.stx_atime));
  if (write) *write = to_filetime(ts(sx.stx_mtime));
  return true;
}

DWORD copy_out(std::u16string_view s, LPWSTR buf, DWORD cap) {
  if (!buf || cap <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

}  // namespace fileimpl
}  // namespace winplat
