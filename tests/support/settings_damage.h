// Damaged settings files, as a disk and an editor leave them: a file the stores wrote, read here on
// its own (it is in the writer's shape, so a few lines do), and every damage of a family applied to
// it, each with the byte ranges of the sound file it touched. A record is intact in a damaged file
// when no damage touched its header or its payload, whatever happened around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cfgsalvage.h"
#include "settings_lines.h"

namespace settingsdamage {

struct Span {
  size_t begin = 0, end = 0;
  bool Overlaps(size_t b, size_t e) const { return begin < e && b < end; }
};

// A record of a sound file: the container it lies in, its name and type as written, its header,
// payload and closing line.
struct Record {
  std::string box, name, type;
  Span header, payload, closing;
  Span boxHeader;  // the header of the container it lies in
  std::string Payload(const std::string& bytes) const {
    return bytes.substr(payload.begin, payload.end - payload.begin);
  }
};

// A sound file read in the writer's shape: its records (the nodes with a payload under a record
// container, not the root's own), and every header and closing line (with its line end).
struct SoundFile {
  std::string bytes;
  std::vector<Record> records;
  std::vector<Span> headers;   // every header and closing line
  std::vector<Span> lines;     // those that are lines of their own: headers without payload, closing lines
  std::vector<std::string> boxes;  // the record containers, in file order

  explicit SoundFile(std::string sound) : bytes(std::move(sound)) {
    std::vector<std::string> path;
    std::vector<Span> opened;  // the headers of the containers open, beside path
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t gt = bytes.find('>', at);
      if (bytes[at] != '<' || gt == std::string::npos) std::abort();  // not a file of the writer's
      if (bytes.compare(at, 9, "<endobj>\n") == 0) {
        headers.push_back({at, at + 9});
        lines.push_back(headers.back());
        if (!path.empty()) path.pop_back();
        if (!opened.empty()) opened.pop_back();
        at += 9;
        continue;
      }
      const std::string header = bytes.substr(at + 1, gt - at - 1);  // object:NAME,type:T,len:N,childobjs:C
      const size_t typeAt = header.rfind(",type:"), lenAt = header.rfind(",len:"), countAt = header.rfind(",childobjs:");
      const std::string name = header.substr(7, typeAt - 7);
      const std::string type = header.substr(typeAt + 6, lenAt - typeAt - 6);
      const long len = std::strtol(header.c_str() + lenAt + 5, nullptr, 10);
      (void)countAt;
      if (len <= 0) {
        headers.push_back({at, gt + 2});
        lines.push_back(headers.back());
        if (path.size() == 2) boxes.push_back(name);
        path.push_back(name);
        opened.push_back(headers.back());
        at = gt + 2;
        continue;
      }
      Record r;
      r.name = name;
      r.type = type;
      r.header = {at, gt + 1};
      r.payload = {gt + 1, gt + 1 + static_cast<size_t>(len)};
      r.closing = {r.payload.end, r.payload.end + 9};
      headers.push_back(r.header);
      headers.push_back(r.closing);
      lines.push_back(r.closing);
      if (path.size() == 3) {
        r.box = path.back();
        r.boxHeader = opened.back();
        records.push_back(r);
      }
      at = r.closing.end;
    }
  }
};

// One damaged file: what was done, its bytes, and the ranges of the sound file it touched.
struct Damage {
  std::string what;
  std::string bytes;
  std::vector<Span> touched;
  // Damage that loses nothing but is to be told all the same (a record written twice).
  bool mustTell = false;

  bool Touches(size_t b, size_t e) const {
    for (const Span& s : touched)
      if (s.Overlaps(b, e)) return true;
    return false;
  }
  // No damage touched the record's own header and payload.
  bool Intact(const Record& r) const { return !Touches(r.header.begin, r.payload.end); }
  // Its header is whole, whatever became of its payload.
  bool HeaderIntact(const Record& r) const { return !Touches(r.header.begin, r.header.end); }
  // Enough is still in the file to tell that a record was there: a byte of its payload, or one of
  // the marks of its header (",type:", ",len:", "childobjs:") whole, or the header of its container,
  // whose count says how many records it held. Its closing line alone is no different from a
  // container's or from one written twice, and the beginning of its header alone from a
  // container's header.
  bool Countable(const Record& r, const std::string& sound) const {
    if (!Touches(r.boxHeader.begin, r.boxHeader.end)) return true;
    if (r.payload.end > r.payload.begin)
      for (size_t p = r.payload.begin; p < r.payload.end; ++p)
        if (!Touches(p, p + 1)) return true;
    const std::string header = sound.substr(r.header.begin, r.header.end - r.header.begin);
    for (const char* mark : {",type:", ",len:", "childobjs:"}) {
      const size_t at = header.rfind(mark);
      if (at != std::string::npos && !Touches(r.header.begin + at, r.header.begin + at + strlen(mark))) return true;
    }
    return false;
  }
};

enum class Family {
  kZeroedBlocks,    // aligned blocks of 512 and 4,096 bytes read as NUL
  kHeadCut,         // the file's first k bytes gone
  kLineDeleted,     // a header or closing line gone
  kTwoBytes,        // two adjacent bytes of a header overwritten
  kBitFlips,        // one bit of a header flipped
  kRecordTwice,     // a record written twice whole
  kTruncated,       // the file cut after k bytes
  kLineEnds,        // line ends rewritten by an editor
};

inline constexpr Family kFamilies[] = {Family::kZeroedBlocks, Family::kHeadCut,    Family::kLineDeleted,
                                       Family::kTwoBytes,     Family::kBitFlips,   Family::kRecordTwice,
                                       Family::kTruncated,    Family::kLineEnds};

// The places a cut is made at: every byte outside the payloads, and in each payload its first and
// last 24 bytes, every byte that is a bracket or a line feed (what the reader looks at), and every
// 97th byte in between (the reader treats the others alike).
inline std::vector<size_t> CutPlaces(const SoundFile& f) {
  std::vector<bool> inPayload(f.bytes.size() + 1, false);
  for (const Record& r : f.records)
    for (size_t p = r.payload.begin; p < r.payload.end; ++p) inPayload[p] = true;
  // The root's own records (the version) are short: every byte.
  std::vector<size_t> places;
  for (size_t p = 0; p <= f.bytes.size(); ++p) {
    if (!inPayload[p]) {
      places.push_back(p);
      continue;
    }
    bool sampled = false;
    for (const Record& r : f.records)
      if (p >= r.payload.begin && p < r.payload.end)
        sampled = p < r.payload.begin + 24 || p + 24 >= r.payload.end || (p - r.payload.begin) % 97 == 0;
    const char c = f.bytes[p];
    if (sampled || c == '<' || c == '>' || c == '\n' || c == '\r') places.push_back(p);
  }
  return places;
}

inline void ForEachDamage(const SoundFile& f, Family family, const std::function<void(const Damage&)>& each) {
  const std::string& s = f.bytes;
  const size_t n = s.size();
  switch (family) {
    case Family::kZeroedBlocks:
      for (size_t block : {size_t{512}, size_t{4096}})
        for (size_t at = 0; at < n; at += block) {
          Damage d{"bytes " + std::to_string(at) + ".." + std::to_string(at + block) + " zeroed", s, {{at, at + block}}};
          d.bytes.replace(at, std::min(block, n - at), std::min(block, n - at), '\0');
          each(d);
        }
      break;
    case Family::kHeadCut:
      for (size_t k : CutPlaces(f))
        if (k > 0 && k < n) each({"first " + std::to_string(k) + " bytes gone", s.substr(k), {{0, k}}});
      break;
    case Family::kTruncated:
      for (size_t k : CutPlaces(f))
        if (k < n) each({"cut after " + std::to_string(k) + " bytes", s.substr(0, k), {{k, n}}});
      break;
    case Family::kLineDeleted:
      for (const Span& h : f.headers)
        each({"line at " + std::to_string(h.begin) + " gone", std::string(s).erase(h.begin, h.end - h.begin), {h}});
      break;
    case Family::kTwoBytes:
      for (const Span& h : f.headers)
        for (size_t at = h.begin; at + 1 < h.end; ++at)
          for (const char* with : {"XX", "99"}) {
            Damage d{"bytes " + std::to_string(at) + ", " + std::to_string(at + 1) + " as " + with, s, {{at, at + 2}}};
            d.bytes.replace(at, 2, with);
            each(d);
          }
      break;
    case Family::kBitFlips:
      for (const Span& h : f.headers)
        for (size_t at = h.begin; at < h.end; ++at)
          for (int bit = 0; bit < 8; ++bit) {
            Damage d{"byte " + std::to_string(at) + " bit " + std::to_string(bit), s, {{at, at + 1}}};
            d.bytes[at] = static_cast<char>(d.bytes[at] ^ (1 << bit));
            each(d);
          }
      break;
    case Family::kRecordTwice:
      for (const Record& r : f.records) {
        const std::string whole = s.substr(r.header.begin, r.closing.end - r.header.begin);
        each({r.name + " written twice", std::string(s).insert(r.closing.end, whole), {}, true});
      }
      break;
    case Family::kLineEnds:
      each({"line ends CR LF", WithLineEnds(s, "\r\n"), {}});
      each({"line ends CR", WithLineEnds(s, "\r"), {}});
      each({"line ends mixed", WithLineEnds(s, "\r\n", 3), {}});
      break;
  }
}

inline const char* FamilyName(Family family);
inline void PrintTo(Family family, std::ostream* out) { *out << FamilyName(family); }

inline const char* FamilyName(Family family) {
  switch (family) {
    case Family::kZeroedBlocks: return "ZeroedBlocks";
    case Family::kHeadCut: return "HeadCut";
    case Family::kLineDeleted: return "LineDeleted";
    case Family::kTwoBytes: return "TwoBytesOverwritten";
    case Family::kBitFlips: return "BitFlips";
    case Family::kRecordTwice: return "RecordTwice";
    case Family::kTruncated: return "Truncated";
    case Family::kLineEnds: return "LineEnds";
  }
  return "";
}

// What a reading of a file gives: each container's records by the names they are listed under,
// with what each holds (empty when a store cannot read it).
using ReadBack = std::map<std::pair<std::string, std::u16string>, std::string>;

// Adds what a reading gives for a record, a second one of the same name under a key of its own
// (which no record of the file has).
inline void Add(ReadBack* read, const std::string& box, std::u16string name, std::string content) {
  while (read->count({box, name})) name += u" (twice)";
  (*read)[{box, name}] = std::move(content);
}

// What the user is told of a damaged file: the records lost, an empty name for one whose name
// could not be read.
struct Told {
  bool told = false;
  std::vector<std::u16string> lost;
};

// The name a store lists a record under, from its name and type as written.
using ListedName = std::u16string (*)(const std::string& name, const std::string& type);

// The rule, for one damaged file of the sound one: expected is what each record gives from the
// sound file, read what was read from the damaged one, listed the name each record is listed
// under; the records of untoldBox (the last settings) are not the user's to be told of.
inline void ExpectRule(const SoundFile& sound, const Damage& d, const ReadBack& expected, const ReadBack& read,
                       const Told& told, ListedName listedName, const std::string& untoldBox) {
  const auto listed = [listedName](const Record& r) { return listedName(r.name, r.type); };
  // Which containers hold each content.
  std::map<std::string, std::set<std::string>> holders;
  for (const auto& [key, content] : read)
    if (!content.empty()) holders[content].insert(key.first);
  size_t mustCount = 0;
  for (const Record& r : sound.records) {
    const auto at = expected.find({r.box, listed(r)});
    ASSERT_NE(at, expected.end()) << r.name;
    const std::string& content = at->second;
    const auto got = read.find({r.box, listed(r)});
    // A record whose payload the damage changed, though not its length, is still the record (the
    // format has nothing to tell such a change by), whatever a store makes of what it holds.
    const bool kept = got != read.end() && (!got->second.empty() || !d.Intact(r));
    if (d.Intact(r)) {
      EXPECT_TRUE(kept && got->second == content) << r.box << "/" << r.name << " is intact but not read back";
    }
    for (const std::string& box : holders[content])
      EXPECT_EQ(box, r.box) << r.name << " is read in another container";
    if (kept || holders[content].count(r.box) || r.box == untoldBox) continue;
    // Lost: named when its header is whole, at least counted when anything of it is left.
    if (d.HeaderIntact(r)) {
      EXPECT_TRUE(told.told && std::find(told.lost.begin(), told.lost.end(), listed(r)) != told.lost.end())
          << r.box << "/" << r.name << " is lost and not named";
    }
    if (d.Countable(r, sound.bytes)) ++mustCount;
  }
  if (d.mustTell) {
    EXPECT_TRUE(told.told) << "nothing told";
  }
  if (mustCount > 0) {
    EXPECT_TRUE(told.told) << mustCount << " records lost and nothing told";
    EXPECT_GE(told.lost.size(), mustCount) << "records lost and not counted";
  }
  // Nothing read that is no record of the file.
  std::set<std::string> contents;
  for (const auto& [key, content] : expected) contents.insert(content);
  for (const auto& [key, content] : read) {
    EXPECT_EQ(key.second.find(u" (twice)"), std::u16string::npos)
        << key.first << "/" << std::string(key.second.begin(), key.second.end()) << " is listed twice";
    const bool known = expected.count(key) || contents.count(content);
    EXPECT_TRUE(known) << key.first << "/" << std::string(key.second.begin(), key.second.end())
                       << " is read but is no record of the file";
  }
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A store of a settings file, as the rule is checked through it.
struct Store {
  std::string file;  // the settings file, on the host
  CfgDialect dialect;
  CfgLayout layout;
  ListedName listed;
  std::string untoldBox;              // the container whose records the user is not told of
  std::function<void()> startUp;      // what a session does first with the file
  std::function<Told()> notice;       // what it tells of the file
  std::function<ReadBack()> records;  // every record it lists, as it reads each
};

// Each container's records as a reading of bytes gives them, read as a store's session reads the
// file (by the writer's layout), with the records lost as it records them, and the outcome of the
// reading: all a store's behaviour goes by (whether the file is damaged, the root's records, each
// container's records by content and as escaped or not, where records were lost), not the names.
inline ReadBack ReadTree(const Store& store, const std::string& bytes, Told* told, std::string* outcome) {
  CfgDamage damage;
  bool partial = false;
  CfgObject* root = CfgFile_ReadTree(bytes, store.dialect, &store.layout, true, &damage, &partial);
  ReadBack out;
  std::string& o = *outcome;
  o = partial ? "partial" : "sound";
  o += damage.repairable() ? "" : " unrepairable";
  const std::u16string params(store.layout.params);
  const CfgObject* paramsNode = nullptr;
  for (const CfgObject* node : root ? root->children : std::vector<CfgObject*>()) {
    o += std::string(" ") + node->name + "[" + node->type + "]";
    if (node->data) o += std::string(reinterpret_cast<const char*>(node->data), strnlen(reinterpret_cast<const char*>(node->data), static_cast<size_t>(std::max(node->len, 0))));
    if (std::u16string(node->name, node->name + strlen(node->name)) == params && !paramsNode) paramsNode = node;
  }
  for (const CfgObject* box : paramsNode ? paramsNode->children : std::vector<CfgObject*>()) {
    o += std::string(" ") + box->name + ":";
    for (const CfgObject* rec : box->children) {
      const std::string content =
          rec->len > 0 && rec->data ? std::string(reinterpret_cast<const char*>(rec->data), static_cast<size_t>(rec->len)) : "";
      const std::u16string name = store.listed(rec->name, rec->type);
      Add(&out, box->name, name, content);
      o += " " + std::to_string(std::hash<std::string>()(content) % 1000003) +
           (name == std::u16string(rec->name, rec->name + strlen(rec->name)) ? "" : "/listed");
    }
  }
  told->told = partial;
  for (const CfgLostRecord& lost : damage.lost) {
    told->lost.push_back(lost.name.empty() ? u"" : store.listed(lost.name, lost.type));
    o += " lost:" + lost.container;
  }
  CfgFileHlper::FreeObject(root);
  return out;
}

// The rule checked over every damage of a family: each damaged file read as the store reads it;
// each reading not seen before also through the store itself (which does nothing but by what the
// reading gives): its start-up, its notice and its records, and the file never written over unless
// a backup holds it as it was.
class DamageRun {
 public:
  // full: the file the store wrote with its records; empty: the file it wrote without any.
  DamageRun(const Store& store, std::string full, std::string empty) : store_(store), full_(std::move(full)), empty_(std::move(empty)) {
    expected_ = store_.records();
    Told told;
    std::string outcome;
    payloads_ = ReadTree(store_, full_, &told, &outcome);
  }

  // Every damage of the family, on the full file and (for damage to single bytes of headers, which
  // an empty container's header reads differently from a full one's) on the empty file too.
  void Run(Family family) {
    const SoundFile full(full_);
    ASSERT_EQ(full.records.size(), expected_.size());
    ASSERT_EQ(payloads_.size(), expected_.size());
    ForEachDamage(full, family, [&](const Damage& d) { Check(full, d); });
    if (family == Family::kBitFlips || family == Family::kTwoBytes) {
      const SoundFile empty(empty_);
      ForEachDamage(empty, family, [&](const Damage& d) { Check(empty, d); });
    }
  }

  int cases = 0, storeRuns = 0;

 private:
  std::string Folder() const { return std::filesystem::path(store_.file).parent_path().string(); }

  void Check(const SoundFile& sound, const Damage& d) {
    SCOPED_TRACE(d.what);
    ++cases;
    Told read;
    std::string outcome;
    const ReadBack tree = ReadTree(store_, d.bytes, &read, &outcome);
    const int failedBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    ExpectRule(sound, d, payloads_, tree, read, store_.listed, store_.untoldBox);
    // A failing case's bytes, to be made a fixture, where RC_SALVAGE_DUMP names a folder.
    if (const char* dump = getenv("RC_SALVAGE_DUMP"))
      if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failedBefore)
        std::ofstream(std::string(dump) + "/family-" + std::to_string(cases) + ".dat", std::ios::binary) << d.bytes;
    if (!outcomes_.insert(outcome).second) return;
    ++storeRuns;
    const std::string name = std::filesystem::path(store_.file).filename().string();
    for (const auto& e : std::filesystem::directory_iterator(Folder()))
      if (e.path().filename() != name) std::filesystem::remove(e.path());
    std::ofstream(store_.file, std::ios::binary | std::ios::trunc) << d.bytes;
    store_.startUp();
    // An empty file holds nothing to keep: it is no file.
    if (!d.bytes.empty() && ReadHostFile(store_.file) != d.bytes) {
      std::vector<std::string> backups;
      for (const auto& e : std::filesystem::directory_iterator(Folder()))
        if (e.path().filename().string().find(name + ".bak") == 0) backups.push_back(ReadHostFile(e.path().string()));
      EXPECT_NE(std::find(backups.begin(), backups.end(), d.bytes), backups.end()) << "written over without a backup";
    }
    const Told told = store_.notice();
    ExpectRule(sound, d, expected_, store_.records(), told, store_.listed, store_.untoldBox);
  }

  const Store& store_;
  const std::string full_, empty_;
  ReadBack expected_, payloads_;  // what each record gives from the sound file: through the store, as its payload
  std::set<std::string> outcomes_;
};

}  // namespace settingsdamage
