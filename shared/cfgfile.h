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
#include <string>
#include <vector>

// Replaces the file at path with bytes, as every file holding a user's data is written: a new file
// in the same folder, written, flushed and closed, then renamed over the old one, so that a crash
// at any point leaves the old file or the new one whole. False (last error set, no temporary file
// left) when any step fails.
bool ReplaceFileContents(LPCWSTR path, const std::string& bytes);

// The turn of one program at a file that programs read, change and write back whole: two of them
// interleaved would lose one's change. A named mutex of the session, held from construction to
// destruction (also when the program that held it last ended without letting go); the same
// thread may take it again inside. held() is false when the mutex could not be had.
class UserFileLock {
 public:
  explicit UserFileLock(LPCWSTR mutexName);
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
  // The file was read only in part: the reading stopped at damage (a header this format's writer
  // never produces, a closing line with nothing open, nesting deeper than kCfgMaxDepth) or the
  // file ended inside a header, a payload or an open node. The tree holds what came before;
  // CfgFile_Save refuses to write it over the file, whose later records it would lose.
  bool partial;
};

// The largest payload a file may announce for one node. Settings records are a few kilobytes.
inline constexpr int32_t kCfgMaxPayload = 16 * 1024 * 1024;

// Size of the header buffer of the reader and the writer.
inline constexpr size_t kCfgHeaderSize = 256;

// The deepest nesting the reader accepts (the settings files use four levels); a deeper file is
// damaged, and the walks over a tree may recurse once per level.
inline constexpr int kCfgMaxDepth = 64;

class CfgFileHlper {
 public:
  // Opens the file at path for reading and writing, creating the default file first when none
  // exists. NULL when it cannot be created or opened. A damaged file is read up to its damage;
  // with `dropped`, every sound record of it is read and the names of the records left out are
  // added to *dropped (the file still counts as read in part).
  CfgFile* CfgFile_Open(LPCWSTR path, const CfgDialect& dialect = kCfgUiDialect,
                        std::vector<std::string>* dropped = nullptr);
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
};
