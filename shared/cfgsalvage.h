// Reading a settings file's bytes into its tree, whatever damage they hold.
//
// One rule: every record whose own header and payload are intact reads back with its content, in
// its own container, whatever happened around it. The reader goes through the bytes once and
// reports what it finds where: the nodes of the writer's own shape, the headers it can still read
// though they are damaged (a record is read when its length leads to its closing line), and the
// damaged regions between, from which it names or at least counts the records lost. The tree is
// then built by the nesting of the closing lines, as the format reads a file; given the writer's
// layout (CfgLayout), every record goes to the container its place in the layout gives it, or,
// where the damage hides that place, its kind and size, and is never moved into another store's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cfgfile.h"

// The record a repair leaves in the root for the user (cfgrepair.h), and the most text it holds.
inline constexpr char kCfgNoticeName[] = "repairnotice";
inline constexpr size_t kCfgNoticeSize = 8192;

// What a store takes into one of its record containers: the evidence that tells a record's
// container when the lines around it cannot, and what a record must be to be kept (one its store
// would list and never load is lost, and told).
struct CfgBoxRule {
  // Whether the store loads a record of that type and payload from the container (NULL: none).
  bool (*loads)(const char* type, const BYTE* data, int32_t len);
  // The container holds one record at most (the current settings).
  bool single;
  // The largest payload the store keeps there: how many records a damaged stretch of the file at
  // least held is counted by it.
  int32_t largest;
};

// Whether a store lists and loads a record under its name as written (UTF-8) with its type: a
// record whose name its store cannot take is none its writer wrote.
using CfgNameRule = bool (*)(const char* name, const char* type);

// The tree of a settings file: the root holds "version" and one parameters container (params),
// which holds the record containers (boxes, in their order of creation), which hold the records.
struct CfgLayout {
  LPCWSTR params;
  const LPCWSTR* boxes;
  size_t boxCount;
  // Per container, what its store takes; NULL when that is not known (every record is then taken,
  // and placed by the lines around it alone).
  const CfgBoxRule* rules = nullptr;
  // The names the stores take (NULL: every name).
  CfgNameRule names = nullptr;
};

// A record a damaged file lost, or one it kept that the user is to check: its name and type as
// far as they can be read from its header (the name empty when nothing of it can), the name of the
// node it lay in, whether that node is the root, and whether the file showed that node (else its
// place was the likeliest of several).
struct CfgLostRecord {
  std::string name;
  std::string type;
  std::string container;
  bool underRoot;
  bool placed = true;
};

// What the reading of a damaged file found.
struct CfgDamage {
  // Each record lost, once; a stretch of the file that could not be read as records or the
  // format's own lines counts as one at least, its name unread.
  std::vector<CfgLostRecord> lost;
  // Each record kept that the user is to check: read from a damaged header (its name as read,
  // which the damage may have changed), or kept in the likeliest of its store's containers when
  // the file did not show which.
  std::vector<CfgLostRecord> recovered;
  // The file holds another store's parameters: it is no file of this layout.
  bool foreign = false;
  // The reading stopped before the end of the file (nesting over kCfgMaxDepth, a file that
  // could not be read whole): what lies beyond is unknown.
  bool stoppedEarly = false;
  // Containers holding records could not be told apart by the layout.
  bool unplaced = false;
  // Whether the tree read is all the file holds but the lost records, each where it belongs: the
  // damaged file may then be kept aside and the tree written in its place.
  bool repairable() const { return !stoppedEarly && !unplaced; }
  // The names of the records lost, as the user named them, but for those the file showed to lie
  // in the root or in except: saved turns a name and type as written into that name (NULL: as
  // written, from UTF-8). A record whose name could not be read is an empty name.
  std::vector<std::u16string> NamesLost(const char* except,
                                        std::u16string (*saved)(const char* name, const char* type) = nullptr) const;
  // The names of the records recovered, as NamesLost gives them.
  std::vector<std::u16string> NamesRecovered(std::u16string (*saved)(const char* name, const char* type) = nullptr) const;
};

// The tree read from a file's bytes (NULL when they hold no node); *partial tells that the bytes
// are not what the writer writes for that tree (the file is damaged, or was read only in part:
// whole false when the file could not be read to its end). A header is read from its own line
// alone; a node is a container or a record by its type and length, never by its name. A file
// found damaged is read a second time knowing it is: a payload that would hold a header of the
// writer's shape is then damage of its length. With a layout:
// - the root is the writer's "cfgobj" container, made when the bytes lost its header, and holds
//   only a sound "version" record and the notice of a repair (any other record there is lost);
// - each container of the layout is known by its name, or, when its name was damaged, by its
//   place; a sound container of another name where the parameters should be, with no record this
//   layout's stores load, makes the file another store's (CfgDamage::foreign);
// - each record lies in the container the closing lines place it in, counted from the nearest
//   containers whose headers were read on either side, where both sides agree or the side that
//   crossed no damage tells; else in the one container whose store loads it (of several, those
//   not holding their one record already nor one of its name), told as recovered; a record no
//   container's store loads is lost;
// - of two records of one name in one container the later one is kept; where they differ, the
//   earlier is told lost and the later recovered;
// - a record read from a damaged header is kept under the name as read and told as recovered;
// - what is lost is counted by the container header's count where it was read, and every
//   stretch read as neither records nor the format's lines counts at least one record (as many
//   as its store's largest record could fill).
CfgObject* CfgFile_ReadTree(const std::string& bytes, const CfgDialect& dialect, const CfgLayout* layout, bool whole,
                            CfgDamage* damage, bool* partial);
