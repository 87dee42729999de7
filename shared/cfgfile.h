// The settings container: a tree of named, typed nodes, each holding a byte payload or child
// nodes, stored as text headers with the raw payload bytes between them. The printer UI DLL
// (rc8800UI) keeps its per-user settings file in it, and the scan source its settings files, each
// in its own dialect (they differ in two points, see CfgDialect).
//
// A node is written as its header "<object:NAME,type:TYPE,len:N,childobjs:C>" (a line feed
// follows when N <= 0), then its children or its N payload bytes, then "<endobj>\n".
//
// This is the format and the tree. Reading a file's bytes, damaged or not, is cfgsalvage.h; what a
// store does with a damaged file (its repair and what the user is told) is cfgrepair.h; the lock,
// the backups and the replacement of the file are userfile.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "userfile.h"

struct CfgDamage;
struct CfgLayout;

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
  // deeper than kCfgMaxDepth, no object at all, a node out of the place its layout gives it) or it
  // ends inside a header, a payload or an open node. The tree holds every record whose own header
  // and payload are intact (see cfgsalvage.h); CfgFile_Save refuses to write it over the file,
  // whose damaged records it would lose, until the caller has kept the file aside.
  bool partial;
};

// The largest payload a file may announce for one node. Settings records are a few kilobytes.
inline constexpr int32_t kCfgMaxPayload = 16 * 1024 * 1024;

// Size of the header buffer of the reader and the writer.
inline constexpr size_t kCfgHeaderSize = 256;

// The deepest nesting the reader accepts (the settings files use four levels); a deeper file is
// damaged, and the walks over a tree may recurse once per level.
inline constexpr int kCfgMaxDepth = 64;

// The fields of a header text as the format reads them: where the name and the type lie in the
// text (the name's length as found, before the node's 127-byte cut), and the two numbers.
struct CfgHeaderFields {
  size_t nameStart, nameLen;
  size_t typeStart, typeLen;
  int32_t len, childcount;
};

// Reads the fields of the header text between "<" and ">" (with the trailing comma the reader
// puts in place of ">"): false when the format rejects the header.
bool CfgFile_ReadFields(const char* text, const CfgDialect& dialect, CfgHeaderFields* fields);

class CfgFileHlper {
 public:
  // Opens the file at path for reading and writing, creating the default file first when none
  // exists. NULL when it cannot be created or opened. Of a damaged file every record whose own
  // header and payload are intact is read (cfgsalvage.h), and what could not be read is reported
  // in *damage; with a layout, every record is read into the container the layout gives it.
  CfgFile* CfgFile_Open(LPCWSTR path, const CfgDialect& dialect = kCfgUiDialect, CfgDamage* damage = nullptr,
                        const CfgLayout* layout = nullptr);
  // Writes the default file (root "cfgobj" with its "version") through ReplaceFileContents, so
  // that a write that fails (a full drive) leaves no file at all.
  bool CfgFile_CreateDefault(LPCWSTR path, const CfgDialect& dialect = kCfgUiDialect);
  // Writes the whole tree to the file: into a new file beside it, flushed, then renamed over the
  // old one, so that the path holds the old or the new file whole at every moment. False, with
  // the file left as it is, for a file that was read only in part.
  bool CfgFile_Save(CfgFile* file);
  // Writes the tree over the file even when it was read only in part: for a repair, whose damaged
  // file has been kept aside first. The file then counts as whole.
  bool CfgFile_SaveOver(CfgFile* file);
  void CfgFile_Close(CfgFile* file);

  // The first child named name (UTF-16, compared as UTF-8 byte for byte), or NULL.
  CfgObject* CfgFile_FindChild(CfgObject* parent, LPCWSTR name);
  // Whether a header written with this name reads back as that name (see CfgFile_AddChild).
  static bool CfgFile_NameFits(LPCWSTR name, const CfgDialect& dialect = kCfgUiDialect);
  // Appends a child holding a copy of len bytes of data (no payload when data is NULL). NULL when
  // the name is one the format cannot hold: its UTF-8 form over 127 bytes; ",type" in it (the
  // reader ends the name there; in the scan source's dialect any comma); a ">" after "endobj" or
  // "childobjs" in it (the reader would end the header there); or a control character (a header
  // lies on one line, the reader of a damaged file reads its name from that line alone, and a name
  // is text).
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

  // A detached node of that name and type (each cut to 127 bytes) with a copy of len bytes of
  // payload when len > 0 (zeros when payload is NULL); NULL when memory is short.
  static CfgObject* NewNode(const char* name, const char* type, int32_t len, int32_t childcount,
                            const void* payload = nullptr);
  // Frees a node and its subtree (it must already be detached from its parent).
  static void FreeObject(CfgObject* node);
};

// The bytes the writer writes for a tree (CfgFile_SaveOver writes them); false when a header does
// not fit the writer's buffer. The child counts of the nodes become the numbers of their children.
bool CfgFile_Bytes(CfgObject* root, std::string* out);

// Appends the record of the file's dialect's version to its root; NULL when memory is short.
CfgObject* CfgFile_AddVersion(CfgFile* file);
// A UTF-16 name in its UTF-8 form in 128 bytes with the NUL; false (and "") when it does not fit.
bool CfgFile_NameToUtf8(LPCWSTR name, char (&out)[128]);
