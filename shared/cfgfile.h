// The settings container: a tree of named, typed nodes, each holding a byte payload or child
// nodes, stored as text headers with the raw payload bytes between them. The printer UI DLL
// (rc8800UI) keeps its per-user settings file in it, and the scan source its settings files, each
// in its own dialect (they differ in two points, see CfgDialect).
//
// A node is written as its header "<object:NAME,type:TYPE,len:N,childobjs:C>" (a line feed
// follows when N <= 0), then its children or its N payload bytes, then "<endobj>\n".
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Replaces the file at path with bytes, as every file holding a user's data is written: a new file
// beside it (path + ".tmp", one name per file, so that the caller must hold the file's lock),
// written, flushed and closed, then renamed over the old one, so that a crash at any point leaves
// the old file or the new one whole. False (last error set, no temporary file left) when any step
// fails. A program killed half way leaves its temporary file, which the next UserFileLock taken
// for the file removes.
bool ReplaceFileContents(LPCWSTR path, const std::string& bytes);

// Keeps the user's file at path for the user: under path + ".bak", or, when a backup is there
// already, the first free of ".bak2" to ".bak99"; an earlier backup may be the user's only copy of
// what it holds and is never written over. With copy the file also stays where it is (a repair is
// about to write over it); else it is moved away. The backup's path goes to *backup. False, with
// nothing changed, when no name is free or the move or copy fails. The caller holds the file's
// lock.
bool KeepUserFileAside(LPCWSTR path, bool copy = false, std::u16string* backup = nullptr);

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

// One node. The payload buffer holds len + 32 zero-filled bytes when len > 0.
struct CfgObject {
  char name[128];
  char type[128];
  int32_t childcount;
  int32_t len;
  BYTE* data;
  CfgObject* parent;
  std::vector<CfgObject*> children;  // owned, in file order
};

// The two points in which the scan source's files differ from rc8800UI's.
struct CfgDialect {
  // The scan source ends a name at the first comma after "object:"; rc8800UI at ",type".
  bool nameEndsAtFirstComma;
  // The "version" text of a default file (at most 19 characters).
  char version[20];
};
inline constexpr CfgDialect kCfgUiDialect = {false, "1.001"};

// An open file: its path and the tree read from it (root null when it held no object).
struct CfgFile {
  WCHAR path[260];
  CfgObject* root;
  CfgDialect dialect;
  // The file is damaged: it holds what this format's writer never produces (a header of another
  // shape, a child count other than the children that follow, a payload not followed by its
  // closing line, a closing line with nothing open, line ends other than a line feed, nesting
  // deeper than kCfgMaxDepth, no object at all) or it ends inside a header, a payload or an open
  // node. The tree
  // holds every sound record (see CfgFile_Open); CfgFile_Save refuses to write it over the file,
  // whose damaged records it would lose, until the caller has kept the file aside.
  bool partial;
};

// A record a damaged file lost: its name and type as far as they can be read from its header
// (the name empty when nothing of it can), the name of the node it lay in, and whether that node
// is the root.
struct CfgLostRecord {
  std::string name;
  std::string type;
  std::string container;
  bool underRoot;
};

// What the reading of a damaged file found.
struct CfgDamage {
  std::vector<CfgLostRecord> lost;
  // The reading stopped before the end of the file (nesting over kCfgMaxDepth, a file that
  // could not be read whole): what lies beyond is unknown.
  bool stoppedEarly = false;
  // Containers holding records could not be placed by the layout.
  bool unplaced = false;
  // Whether the tree read is all the file holds but the lost records, each where it belongs: the
  // damaged file may then be kept aside and the tree written in its place.
  bool repairable() const { return !stoppedEarly && !unplaced; }
  // The names of the records lost that lay in a container (not in the root, nor in except), as
  // the user named them: saved turns a name and type as written into that name (NULL: as
  // written, from UTF-8).
  std::vector<std::u16string> NamesLost(const char* except,
                                        std::u16string (*saved)(const char* name, const char* type) = nullptr) const;
};

// The tree of a settings file: the root holds "version" and one parameters container (params),
// which holds the record containers (boxes, in their order of creation), which hold the records.
struct CfgLayout {
  LPCWSTR params;
  const LPCWSTR* boxes;
  size_t boxCount;
};

// The largest payload a file may announce for one node. Settings records are a few kilobytes.
inline constexpr int32_t kCfgMaxPayload = 16 * 1024 * 1024;

// Size of the header buffer of the reader and the writer.
inline constexpr size_t kCfgHeaderSize = 256;

// The deepest nesting the reader accepts (the settings files use four levels); a deeper file is
// damaged, and the walks over a tree may recurse once per level.
inline constexpr int kCfgMaxDepth = 64;

// What the user is to be told of a damaged settings file.
struct CfgRepairNotice {
  enum Kind {
    kRepaired,       // every sound record was written back; the damaged file is kept aside
    kStartedAfresh,  // the damaged file could not be used and is kept aside whole
    kLeftAsItIs,     // the file could not be repaired: it is read, never written
    kBackupsFull,    // the file was left as it is since every backup name beside it is taken
  };
  Kind kind = kRepaired;
  // Where the damaged file is kept (kLeftAsItIs, kBackupsFull: the file itself).
  std::u16string file;
  // The records lost, as the user named them; empty for one whose name could not be read.
  std::vector<std::u16string> lost;
  // The files kept aside by earlier repairs that the user has not been told of yet, oldest first.
  std::vector<std::u16string> earlier;
  // Every file kept aside, oldest first.
  std::vector<std::u16string> Files() const;
  // Takes in a later notice: every file kept aside and every record lost are told together. A
  // file begun afresh is the graver news and gives its kind.
  void Merge(const CfgRepairNotice& later);
};

class CfgFileHlper {
 public:
  // Opens the file at path for reading and writing, creating the default file first when none
  // exists. NULL when it cannot be created or opened. Of a damaged file every sound record is
  // read: the reading goes on at the next header or closing line of the writer's own shape, a
  // damaged header of a node without payload still opens that node under the name it shows, and
  // only a record whose header, payload length or closing line is damaged is left out, reported
  // in *damage. With a layout, the containers are placed by it (CfgFile_PlaceContainers); a file
  // whose containers had to be moved or named counts as damaged.
  CfgFile* CfgFile_Open(LPCWSTR path, const CfgDialect& dialect = kCfgUiDialect, CfgDamage* damage = nullptr,
                        const CfgLayout* layout = nullptr);
  // Writes the default file (root "cfgobj" with its "version").
  bool CfgFile_CreateDefault(LPCWSTR path, const CfgDialect& dialect = kCfgUiDialect);
  // Writes the whole tree to the file: into a new file beside it, flushed, then renamed over the
  // old one, so that the path holds the old or the new file whole at every moment. False, with
  // the file left as it is, for a file that was read only in part.
  bool CfgFile_Save(CfgFile* file);
  void CfgFile_Close(CfgFile* file);

  // The first child named name (UTF-16, compared as UTF-8 byte for byte), or NULL.
  CfgObject* CfgFile_FindChild(CfgObject* parent, LPCWSTR name);
  // Whether a header written with this name reads back as that name (see CfgFile_AddChild).
  static bool CfgFile_NameFits(LPCWSTR name, const CfgDialect& dialect = kCfgUiDialect);
  // Appends a child holding a copy of len bytes of data (no payload when data is NULL). NULL when
  // the name is one the format cannot hold: its UTF-8 form over 127 bytes; ",type" in it (the
  // reader ends the name there; in the scan source's dialect any comma); or a ">" after "endobj"
  // or "childobjs" in it (the reader would end the header there).
  CfgObject* CfgFile_AddChild(CfgObject* parent, LPCWSTR name, LPCSTR type, const void* data, int32_t len,
                              const CfgDialect& dialect = kCfgUiDialect);
  // Removes and frees the first child of that name with its subtree.
  bool CfgFile_RemoveChild(CfgObject* parent, LPCWSTR name);
  bool CfgFile_RemoveChild(CfgObject* parent, LPCSTR name);
  // Writes the names of the first count children into names, count buffers of cchName
  // characters each; a name longer than a buffer is cut. Returns the number written.
  int CfgFile_ListChildren(CfgObject* parent, WCHAR* names, int count, int cchName = 128);
  // The header text of a node, or its closing line; false when it does not fit out.
  bool CfgFile_WriteHeader(const CfgObject* node, bool closing, char* out, size_t cbOut);
  // A node from the header text between "<" and ">" (with the trailing comma the reader puts in
  // place of ">"), or NULL when the header is malformed or announces more than maxPayload bytes.
  CfgObject* CfgFile_ParseObject(const char* text, const CfgDialect& dialect = kCfgUiDialect,
                                 int64_t maxPayload = kCfgMaxPayload);

  // Frees a node and its subtree (it must already be detached from its parent).
  static void FreeObject(CfgObject* node);

  // Keeps the damaged file aside (a copy under a free backup name, KeepUserFileAside) and writes
  // the tree read from it in its place, with the notice (its file: the backup) under the root for
  // the user. False, with the file as it was and no backup left, when either fails.
  bool CfgFile_SaveRepaired(CfgFile* file, CfgRepairNotice notice);
  // Puts a notice under the root, to be written with the tree (a new file begun in place of a
  // damaged one kept aside). A notice already there, not yet taken, is merged with it
  // (CfgRepairNotice::Merge): two repairs before the user reads of the first both are told.
  bool CfgFile_AddNotice(CfgFile* file, const CfgRepairNotice& notice);
  // Puts a "version" record, the dialect's text, first under the root of a file whose own version
  // record was damaged. NULL when it cannot be added.
  CfgObject* CfgFile_RestoreVersion(CfgFile* file);
  // Takes the notice a repair left under the root (the caller saves the file): false when there
  // is none.
  bool CfgFile_TakeNotice(CfgFile* file, CfgRepairNotice* notice);

  // Puts the containers of a file's tree where the layout and their order in the file show: a
  // container nested into the one before it (its closing line was lost) goes back to its own
  // parent, and a container whose name was damaged takes the name of the one missing in its
  // place (the root's first record, a text, is its "version"). The records stay in the container
  // that precedes them in the file. *changed tells whether anything moved. False when a
  // container holding records cannot be told apart (the file must then be left as it is).
  // Two containers of one name (a header written twice) are one: the later one's records follow
  // the earlier one's. A container of the layout found elsewhere (a closing line too many ended
  // its parent early) goes back under the parameters container, and a record found outside the
  // containers goes back into the container before it in the file; one with no container before
  // it is left out and reported in *damage.
  static bool CfgFile_PlaceContainers(CfgFile* file, const CfgLayout& layout, bool* changed = nullptr,
                                      CfgDamage* damage = nullptr);
};

// One operation of a settings store on its file: the file's lock (UserFileLock) is taken, then
// the file opened (CfgFile_Open with the store's layout, so that of a damaged file every sound
// record is read where it belongs); both are let go at the end. file is NULL when the path, the
// lock or the file cannot be had.
class CfgFileSession {
 public:
  CfgFileSession(LPCWSTR path, LPCWSTR mutexName, const CfgDialect& dialect, const CfgLayout& layout,
                 CfgDamage* damage = nullptr);
  ~CfgFileSession() { Close(); }
  CfgFileSession(const CfgFileSession&) = delete;
  CfgFileSession& operator=(const CfgFileSession&) = delete;
  // Opens the file again, the lock still held (after Close, when the file was moved aside).
  bool Reopen(CfgDamage* damage = nullptr);
  // What the user is to be told of the file: for a damaged file left as it is, so, with the
  // records lost; else the notice a repair left, taken from the file. False when there is none.
  bool TakeNotice(const std::vector<std::u16string>& lost, CfgRepairNotice* notice);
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
};

// The text of a notice: its kind's text with fileShown in place of %s, the files joined by the
// language's list separator, then the heading and the names of the records lost, a line each, as
// the user named them, each read in its own direction (isolated by U+2068 ... U+2069, so that a
// Latin name keeps its order in a text read right to left). load gives the text of a string id.
// fileShown names every file the notice tells of (CfgNoticeFiles).
std::u16string CfgNoticeText(const CfgRepairNotice& notice, const CfgNoticeTexts& ids,
                             const std::function<std::u16string(UINT)>& load, LPCWSTR fileShown);

// The files of a notice, oldest first, one a line (a file's name holds no line break), each read
// left to right whatever text it stands in (isolated by U+2066 ... U+2069: a leading dot or a
// path's backslashes keep their places in a text read right to left); nameOnly leaves out their
// folder. CfgNoticeText joins them with the language's separator.
std::u16string CfgNoticeFiles(const CfgRepairNotice& notice, bool nameOnly = false);

// Whether every backup name of the file at path (".bak" to ".bak99", KeepUserFileAside) is taken.
bool UserFileBackupsFull(LPCWSTR path);
