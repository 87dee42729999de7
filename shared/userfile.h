// A user's file that programs read whole, change and write back whole: its lock between programs,
// its replacement (a new file renamed over the old one, never half written), and the backups that
// keep a damaged or foreign file for the user before anything is written in its place.
#pragma once

#include <windows.h>

#include <string>

// Replaces the file at path with bytes, as every file holding a user's data is written: a new file
// beside it (path + ".tmp", one name per file, so that the caller must hold the file's lock),
// written, flushed and closed, then renamed over the old one, so that a crash at any point leaves
// the old file or the new one whole, and a failed write (a full drive) leaves no file where there
// was none. False (last error set, no temporary file left) when any step fails. A program killed
// half way leaves its temporary file, which the next UserFileLock taken for the file removes.
bool ReplaceFileContents(LPCWSTR path, const std::string& bytes);

// Keeps the user's file at path for the user: under path + ".bak", or, when a backup is there
// already, the first free of ".bak2" to ".bak99"; an earlier backup may be the user's only copy of
// what it holds and is never written over. With copy the file also stays where it is (a repair is
// about to write over it); else it is moved away. The backup's path goes to *backup. False, with
// nothing changed, when no name is free (last error ERROR_FILE_EXISTS) or the move or copy fails.
// The caller holds the file's lock.
bool KeepUserFileAside(LPCWSTR path, bool copy = false, std::u16string* backup = nullptr);

// Whether every backup name of the file at path (".bak" to ".bak99", KeepUserFileAside) is taken.
bool UserFileBackupsFull(LPCWSTR path);

// The turn of one program at a file that programs read, change and write back whole: two of them
// interleaved would lose one's change. A named mutex of the session, held from construction to
// destruction (also when the program that held it last ended without letting go); the same
// thread may take it again inside. held() is false when the mutex could not be had. Given the
// file's path, taking the lock also removes the temporary file a write of it killed half way left
// (ReplaceFileContents).
class UserFileLock {
 public:
  explicit UserFileLock(LPCWSTR mutexName, LPCWSTR file = nullptr);
  ~UserFileLock();
  UserFileLock(const UserFileLock&) = delete;
  UserFileLock& operator=(const UserFileLock&) = delete;
  bool held() const { return held_; }
  // The mutex name of the file at path, the same in every program: "Local\" and the end of the
  // path, its backslashes and colons turned into slashes.
  static std::u16string NameFor(LPCWSTR path);

 private:
  HANDLE mutex_;
  bool held_ = false;
};
