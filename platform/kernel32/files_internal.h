// Pieces shared by the file, folder and search functions of kernel32: the sharing rules between
// open handles, the Windows attributes of host files, and time conversion.
#pragma once

#include <errhandlingapi.h>
#include <fileapi.h>
#include <processenv.h>
#include <windef.h>
#include <winerror.h>
#include <winnt.h>
#include <winplat/files.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>

namespace winplat::fileimpl {

// Sets the thread's last error and returns the given failure value.
template <class T>
T fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}
inline BOOL fail(DWORD error) { return fail<BOOL>(error, FALSE); }

inline bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }
inline bool ends_with_sep(std::u16string_view s) { return !s.empty() && is_sep(s.back()); }

// ---- Access and sharing -------------------------------------------------------------------
//
// Windows checks the share modes of every open of a file against a new open. Here the check
// covers the handles of this process only (the table below); opens by other processes of the
// same machine root are not seen.

constexpr DWORD kReadAccess = FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteAccess = FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDataAccess = kReadAccess | kWriteAccess | DELETE;

// Maps GENERIC_* and MAXIMUM_ALLOWED to the file rights they stand for.
DWORD map_generic_access(DWORD access);

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
inline FileId file_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// ---- Mapped files ---------------------------------------------------------------------------
//
// Files that live modules and file mappings map. Windows refuses to cut such a file short
// (ERROR_USER_MAPPED_FILE): the pages of its readers would go from under them.

// Counted per file: each hold is released once.
void mapped_file_hold(FileId id);
void mapped_file_release(FileId id);
// Whether a module or file mapping of this process maps the file, or a named file mapping of
// the root (in any process) is backed by it.
bool file_is_mapped(FileId id);

// One open of a file (a handle and its duplicates): its mapped access and share mode.
struct OpenRecord {
  DWORD access = 0;
  DWORD share = 0;
  bool delete_on_close = false;
};

// All functions below taking a lock expect share_lock() to be held by the caller, so that a
// check and the change it guards (an open, a delete, a rename) happen as one step.
std::unique_lock<std::mutex> share_lock();
// 0 when an open with this access and share mode may coexist with the open handles of the file;
// ERROR_SHARING_VIOLATION when it conflicts; ERROR_ACCESS_DENIED when the file is to be deleted.
DWORD share_check(const std::unique_lock<std::mutex>& lock, FileId id, DWORD access, DWORD share);
void share_add(const std::unique_lock<std::mutex>& lock, FileId id, const std::string& host, OpenRecord* rec);
// Removes an open. When it was the last one and the file is marked for deletion, the file (or
// empty folder) at its recorded host path is removed, if that path still names it.
void share_remove(const std::unique_lock<std::mutex>& lock, FileId id, OpenRecord* rec);
// True when the file has open handles; then DeleteFile only marks it for deletion.
bool share_is_open(const std::unique_lock<std::mutex>& lock, FileId id);
void share_mark_delete(const std::unique_lock<std::mutex>& lock, FileId id, const std::string& host);
// Records the new host path of a renamed file that has open handles.
void share_renamed(const std::unique_lock<std::mutex>& lock, FileId id, const std::string& host);

// Checks a delete or rename of the file at st: open handles must all share delete access.
inline DWORD share_check_delete(const std::unique_lock<std::mutex>& lock, const struct stat& st) {
  return share_check(lock, file_id(st), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// ---- Attributes -----------------------------------------------------------------------------
//
// FILE_ATTRIBUTE_READONLY of a file is the owner's write bit. The other attributes (and
// READONLY of a folder, which Windows does not enforce) live in the extended attribute
// "user.winattr" where the host file system supports user extended attributes; elsewhere they
// are dropped and files report FILE_ATTRIBUTE_ARCHIVE. A file without the extended attribute
// (for example one written by a host tool) reports ARCHIVE, as a newly written Windows file does.

constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kSettableAttributes = kStoredAttributes | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;

bool is_read_only(const struct stat& st);
DWORD attributes_of(const std::string& host, const struct stat& st);
// Sets the attributes of the file or folder at host (SetFileAttributes rules). Returns 0 or an error.
DWORD store_attributes(const std::string& host, const struct stat& st, DWORD attributes);
// Adds FILE_ATTRIBUTE_ARCHIVE after a change of content, when the stored attributes lack it.
void mark_archive(int fd);

// ---- Times ------------------------------------------------------------------------------------

FILETIME to_filetime(const struct timespec& ts);
struct timespec from_filetime(const FILETIME& ft);
// Creation (birth time where the file system keeps it, else the last write), last access and
// last write time of the file at host, or of fd when host is empty.
bool file_times(int fd, const std::string& host, FILETIME* creation, FILETIME* access, FILETIME* write);

// ---- Disk space ----------------------------------------------------------------------------------

// The free space a machine setting stands in for on a drive, so that a full disk can be tested:
// "DiskFreeBytes.<letter>" ("DiskFreeBytes.D") for that drive, else "DiskFreeBytes" for every
// drive. False when neither holds a number.
bool free_space_setting(char16_t drive, unsigned long long* bytes);

// ---- Environment ------------------------------------------------------------------------------

// The value of a variable of the process's Windows environment (name without regard to case).
bool env_lookup(std::u16string_view name, std::u16string* value);

// ---- Text -------------------------------------------------------------------------------------

// Copies s with its terminator into buf of cap characters and returns its length, or returns the
// size needed including the terminator when it does not fit (the rule of the path queries).
DWORD copy_out(std::u16string_view s, LPWSTR buf, DWORD cap);

}  // namespace winplat::fileimpl
