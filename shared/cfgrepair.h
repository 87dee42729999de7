// What a settings store does with a damaged file: one operation's session (the file's lock, then
// the file read by the store's layout), the repair (the damaged file kept aside whole, what was
// read written in its place with a notice for the user), and the notice told to the user, made
// from the one record of what was lost (CfgDamage).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cfgfile.h"
#include "cfgsalvage.h"
#include "userfile.h"

// What the user is to be told of a damaged settings file.
struct CfgRepairNotice {
  enum Kind {
    kRepaired,       // every sound record was written back; the damaged file is kept aside
    kStartedAfresh,  // the damaged file could not be used and is kept aside whole
    kLeftAsItIs,     // the file could not be repaired: it is read, never written
    kBackupsFull,    // the file was left as it is since every backup name beside it is taken
    kSetAside,       // the file is not one this store wrote (another version, another store's): it
                     // is kept aside whole and the settings start afresh
  };
  Kind kind = kRepaired;
  // Where the damaged file is kept (kLeftAsItIs, kBackupsFull: the file itself).
  std::u16string file;
  // The records lost, as the user named them; empty for one whose name could not be read.
  std::vector<std::u16string> lost;
  // The files kept aside by earlier repairs that the user has not been told of yet, oldest first.
  std::vector<std::u16string> earlier;
  // The records kept that the user is to check (CfgDamage::recovered).
  std::vector<std::u16string> recovered;
  // Every file kept aside, oldest first.
  std::vector<std::u16string> Files() const;
  // Takes in a later notice: every file kept aside and every record lost or recovered are told
  // together. A file begun afresh is the gravest news and gives its kind, then a file set aside.
  void Merge(const CfgRepairNotice& later);
};

// Puts a notice under the root, to be written with the tree (a new file begun in place of a
// damaged one kept aside). A notice already there, not yet taken, is merged with it
// (CfgRepairNotice::Merge): two repairs before the user reads of the first both are told.
bool CfgFile_AddNotice(CfgFile* file, const CfgRepairNotice& notice);
// Takes the notice a repair left under the root (the caller saves the file): false when there
// is none.
bool CfgFile_TakeNotice(CfgFile* file, CfgRepairNotice* notice);
// Puts a "version" record, the dialect's text, first under the root of a file whose own version
// record was damaged. NULL when it cannot be added.
CfgObject* CfgFile_RestoreVersion(CfgFile* file);
// Keeps the damaged file aside (a copy under a free backup name, KeepUserFileAside) and writes
// the tree read from it in its place, with the notice (its file: the backup) under the root for
// the user. False, with the file as it was and no backup left, when either fails.
bool CfgFile_SaveRepaired(CfgFile* file, CfgRepairNotice notice);

// What start-up does with the file a store's session read (CfgFileSession), by what the reading
// found: versionMustMatch says that a version text other than the dialect's is another version's
// file (the scan source's rule); else any version record will do.
enum class CfgStart {
  kUse,          // a sound file of this store: used as it is
  kRepair,       // damaged: kept aside whole and what was read written in its place (with the
                 // version record restored when that alone was lost), CfgFile_SaveRepaired
  kLeave,        // damaged so that its records cannot all be placed or read: left as it is
  kSetAside,     // not this store's file: kept aside whole, a new one begun, told
  kStartAfresh,  // damaged so that nothing of it can be told: kept aside whole, a new one begun, told
};
CfgStart CfgFile_Start(const CfgFile* file, const CfgDamage& damage, const CfgLayout& layout, bool versionMustMatch);

// Why a damaged file read with damage is left as it is, as the kind of notice that tells it: its
// records cannot all be placed or read to the end (kLeftAsItIs), or it could be repaired but no
// backup name is free (kBackupsFull), or its repair failed otherwise (kLeftAsItIs).
CfgRepairNotice::Kind CfgNotRepairedKind(const CfgDamage& damage, LPCWSTR path);

// One operation of a settings store on its file: the file's lock (UserFileLock) is taken, then
// the file opened (CfgFile_Open with the store's layout, so that of a damaged file every sound
// record is read where it belongs); both are let go at the end. file is NULL when the path, the
// lock or the file cannot be had. A file of no bytes is one a write that failed left, or one never
// begun: it is read as no file (the default file is made in its place), not as a damaged one.
class CfgFileSession {
 public:
  CfgFileSession(LPCWSTR path, LPCWSTR mutexName, const CfgDialect& dialect, const CfgLayout& layout,
                 CfgDamage* damage = nullptr);
  ~CfgFileSession() { Close(); }
  CfgFileSession(const CfgFileSession&) = delete;
  CfgFileSession& operator=(const CfgFileSession&) = delete;
  // Opens the file again, the lock still held (after Close, when the file was moved aside).
  bool Reopen(CfgDamage* damage = nullptr);
  // What the user is to be told of the file: for a damaged file left as it is, so (the kind by
  // why, CfgNotRepairedKind), with the records lost, and with a notice an earlier repair left
  // untold in it; else the notice a repair left, taken from the file. False when there is none.
  bool TakeNotice(const CfgDamage& damage, const std::vector<std::u16string>& lost, CfgRepairNotice* notice);
  // For a file that is not this store's (kind kSetAside), or so damaged that nothing of it can be
  // told (kStartedAfresh, with the records lost): keeps it aside whole and opens a new one in its
  // place, which holds the notice of this start, joined with the one an earlier repair left untold
  // in the old file. False when the file could not be kept aside or the new one not opened.
  bool StartAfresh(CfgRepairNotice::Kind kind, const std::vector<std::u16string>& lost);
  void Close();
  LPCWSTR path() const { return path_.c_str(); }

  CfgFileHlper h;
  CfgFile* file = nullptr;

 private:
  std::u16string path_;
  UserFileLock lock_;
  CfgDialect dialect_;
  CfgLayout layout_;
};

// The string ids of the texts that tell the user of a damaged settings file.
struct CfgNoticeTexts {
  UINT repaired, startedAfresh, leftAsItIs;  // each with a %s for the file
  UINT lostHeading;                          // above the names of the records lost
  UINT unreadableName;                       // in place of a name that could not be read
  UINT backupsFull;                          // with a %s for the file
  UINT listSeparator;                        // between two files named in a row (", ")
  UINT setAside;                             // with a %s for the file
  UINT recoveredHeading;                     // above the names of the records recovered
};

// The text of a notice: its kind's text with fileShown in place of %s, the files joined by the
// language's list separator, then the heading and the names of the records lost, a line each, as
// the user named them, then the same of the records recovered, each read in its own direction (isolated by U+2068 ... U+2069, so that a
// Latin name keeps its order in a text read right to left). load gives the text of a string id.
// fileShown names every file the notice tells of (CfgNoticeFiles).
std::u16string CfgNoticeText(const CfgRepairNotice& notice, const CfgNoticeTexts& ids,
                             const std::function<std::u16string(UINT)>& load, LPCWSTR fileShown);

// The files of a notice, oldest first, one a line (a file's name holds no line break), each read
// left to right whatever text it stands in (isolated by U+2066 ... U+2069: a leading dot or a
// path's backslashes keep their places in a text read right to left); nameOnly leaves out their
// folder. CfgNoticeText joins them with the language's separator.
std::u16string CfgNoticeFiles(const CfgRepairNotice& notice, bool nameOnly = false);
