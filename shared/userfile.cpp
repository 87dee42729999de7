// A user's file: its replacement, its backups and its lock between programs.
#include "userfile.h"

#include <strsafe.h>

#include <algorithm>

namespace {

// The one temporary file a write of the file at path uses.
std::u16string TemporaryOf(LPCWSTR path) { return std::u16string(path) + u".tmp"; }

// The n-th backup name of the file at path: ".bak", then ".bak2" to ".bak99".
bool BackupName(LPCWSTR path, int n, WCHAR (&name)[MAX_PATH + 8]) {
  return SUCCEEDED(n == 1 ? StringCchPrintfW(name, ARRAYSIZE(name), u"%s.bak", path)
                          : StringCchPrintfW(name, ARRAYSIZE(name), u"%s.bak%d", path, n));
}

bool WriteAll(HANDLE f, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 64 * 1024));
    DWORD written = 0;
    if (!WriteFile(f, bytes.data() + done, piece, &written, nullptr) || written != piece) return false;
    done += piece;
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(LPCWSTR path, const std::string& bytes) {
  const std::u16string temp = TemporaryOf(path);
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(f, bytes) && FlushFileBuffers(f);
  ok = CloseHandle(f) && ok;
  ok = ok && MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    const DWORD err = GetLastError();
    DeleteFileW(temp.c_str());
    SetLastError(err);
  }
  return ok;
}

bool KeepUserFileAside(LPCWSTR path, bool copy, std::u16string* backup) {
  if (!path) return false;
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[MAX_PATH + 8];
    if (!BackupName(path, n, name)) return false;
    // Neither call replaces a file that is there: the name is taken only when it is free.
    if (copy ? CopyFileW(path, name, TRUE) : MoveFileExW(path, name, MOVEFILE_WRITE_THROUGH)) {
      if (backup) *backup = name;
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

bool UserFileBackupsFull(LPCWSTR path) {
  if (!path) return false;
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[MAX_PATH + 8];
    if (!BackupName(path, n, name) || GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return false;
  }
  return true;
}

UserFileLock::UserFileLock(LPCWSTR mutexName, LPCWSTR file) : mutex_(CreateMutexW(nullptr, FALSE, mutexName)) {
  if (mutex_) {
    const DWORD r = WaitForSingleObject(mutex_, INFINITE);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  // Every write of the file runs under this lock: a temporary file there now is one a write
  // killed half way left behind.
  if (held_ && file) DeleteFileW(TemporaryOf(file).c_str());
}

UserFileLock::~UserFileLock() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
}

std::u16string UserFileLock::NameFor(LPCWSTR path) {
  // A kernel object's name holds at most MAX_PATH characters and no backslash past its prefix.
  std::u16string tail(path ? path : u"");
  if (tail.size() > MAX_PATH - 6) tail.erase(0, tail.size() - (MAX_PATH - 6));
  for (char16_t& c : tail)
    if (c == u'\\' || c == u':') c = u'/';
  return u"Local\\" + tail;
}
