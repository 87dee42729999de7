// Reading a settings file's bytes into its tree, whatever damage they hold.
//
// One rule: every record whose own header and payload are intact reads back with its content, in
// its own container, whatever happened around it. The reader goes through the bytes once and
// reports what it finds where: the nodes of the writer's own shape, the headers it can still read
// though they are damaged (a record is read when its length leads to its closing line), and the
// damaged regions between, from which it names or at least counts the records lost. The tree is
// then built by the nesting of the closing lines, as the format reads a file; given the writer's
// layout (CfgLayout), every record goes to the container its place in the layout gives it,
// however the lines around it were damaged.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cfgfile.h"

// The record a repair leaves in the root for the user (cfgrepair.h).
inline constexpr char kCfgNoticeName[] = "repairnotice";

// The tree of a settings file: the root holds "version" and one parameters container (params),
// which holds the record containers (boxes, in their order of creation), which hold the records.
struct CfgLayout {
  LPCWSTR params;
  const LPCWSTR* boxes;
  size_t boxCount;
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
  // Each record lost, once.
  std::vector<CfgLostRecord> lost;
  // The reading stopped before the end of the file (nesting over kCfgMaxDepth, a file that
  // could not be read whole): what lies beyond is unknown.
  bool stoppedEarly = false;
  // Containers holding records could not be told apart by the layout.
  bool unplaced = false;
  // Whether the tree read is all the file holds but the lost records, each where it belongs: the
  // damaged file may then be kept aside and the tree written in its place.
  bool repairable() const { return !stoppedEarly && !unplaced; }
  // The names of the records lost that lay in a container (not in the root, nor in except), as
  // the user named them: saved turns a name and type as written into that name (NULL: as
  // written, from UTF-8). A record whose name could not be read is an empty name.
  std::vector<std::u16string> NamesLost(const char* except,
                                        std::u16string (*saved)(const char* name, const char* type) = nullptr) const;
};

// The tree read from a file's bytes (NULL when they hold no node); *partial tells that the bytes
// are not what the writer writes for that tree (the file is damaged, or was read only in part:
// whole false when the file could not be read to its end). With a layout:
// - the root is the writer's "cfgobj" container, made when the bytes lost its header;
// - "version" and the notice of a repair ("string" records of those names) lie in the root, and a
//   first "string" record there whose name was damaged is the "version";
// - each container of the layout is known by its name, or, when its name was damaged, by its
//   place; each record lies in the container the closing lines and the layout place it in,
//   counted from the nearest containers whose headers were read on either side (the nearer side
//   undamaged when they disagree), and a container whose header was lost is made when it holds
//   one;
// - of two records of one name in one container the later one is kept;
// - a container whose header count was read and that lost records whose names could not be read
//   counts them.
CfgObject* CfgFile_ReadTree(const std::string& bytes, const CfgDialect& dialect, const CfgLayout* layout, bool whole,
                            CfgDamage* damage, bool* partial);
