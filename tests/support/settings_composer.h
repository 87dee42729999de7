// Settings files of random content under random damage, and the rule every reading of one keeps.
//
// A seed makes a file as a store writes it (0 to 16 records in each container, at most one current
// setting, names of every kind: plain, non-ASCII, like the format's own lines, like its containers),
// then damages it 1 to 3 times, each time at a random place (near a line of the format half the
// time) with one of: a burst of 1 to 64 random bytes, 1 to 64 random bytes inserted, 1 to 64 bytes
// deleted, a zeroed block of 512 or 4,096 bytes, a flipped bit, the file cut, a line deleted or
// written twice. Every byte of the sound file is followed through the damage, so that the rule is
// judged from the sound file alone: a record whose own header and payload bytes are all there,
// untouched and with nothing put between them, is intact.
//
// The rule (Judge): every intact record is kept with its content in its own container (or, when
// its place could not be told, in a container of its own store and named as recovered); every
// record lost is named in the notice when its header was left whole, and at least counted when
// its container's header or anything of its own is left (of those with only payload bytes left,
// which damage may run together past telling apart, one at least); a record kept that is no record of the file
// as written (its name or content changed by the damage) is named as recovered; every record kept
// is one its store can load; nothing is listed twice; a repair writes a file that the next start
// reads as sound, with the same records.
#pragma once

#include <gtest/gtest.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cfgrepair.h"
#include "cfgsalvage.h"

namespace settingscomposer {

// splitmix64: the same numbers for a seed on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  size_t Between(size_t lo, size_t hi) { return lo + Below(hi - lo + 1); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  char Byte() { return static_cast<char>(Next() & 0xFF); }
  std::string Bytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
      const uint64_t v = Next();
      memcpy(out.data() + i, &v, std::min<size_t>(8, n - i));
    }
    return out;
  }

 private:
  uint64_t s_;
};

// What the composer needs of a store: its file's layout and dialect, and how it names, writes and
// takes its records (from the record layouts, not from the store's code).
struct StoreModel {
  std::string name;  // in messages
  CfgDialect dialect;
  CfgLayout layout;                  // the store's own
  std::vector<std::string> boxes;    // the layout's containers, UTF-8
  std::vector<int> storeOf;          // per container: the store that lists it
  std::vector<size_t> most;          // per container: the most records a file holds there
  size_t untoldBox;                  // the container whose losses the user is not told of
  // A record's payload for container k.
  std::function<std::string(size_t box, Rng&)> payload;
  // Whether the store takes a name; how it writes it (the name in the header and the type).
  std::function<bool(const std::u16string&)> nameTaken;
  std::function<void(const std::u16string&, std::string* written, std::string* type)> write;
  // The name the store lists a record under.
  std::function<std::u16string(const std::string& written, const std::string& type)> listed;
  // Whether the store loads a record of that type and payload from container k.
  std::function<bool(size_t box, const std::string& type, const std::string& payload)> loads;
  // The store's own: the name it lists a record under (as CfgDamage::NamesLost takes it), and its
  // version rule (CfgFile_Start).
  std::u16string (*savedName)(const char* name, const char* type) = nullptr;
  bool versionMustMatch = false;
};

struct Record {
  size_t box = 0;
  std::u16string name;  // as listed
  std::string written, type, payload;
  size_t begin = 0, body = 0, end = 0;  // its header, its payload, the end of its payload
};

// A file as the store writes it, with where each record lies.
struct Sound {
  std::string bytes;
  std::vector<Record> records;
  std::vector<size_t> boxHeaders;  // per container: where its header begins
  std::vector<size_t> boxHeaderEnds;
  size_t versionBegin = 0, versionEnd = 0;
};

// Random bytes with pieces of the format's own lines among them, as records' payloads may hold.
inline std::string PayloadBytes(Rng& rng, size_t size) {
  std::string bytes = rng.Bytes(size);
  static const char* const kPieces[] = {"<endobj>\n", "<object:", ",type:binary,len:", "childobjs:0>", "\n", "<", ">"};
  for (size_t n = rng.Below(4); n > 0; --n) {
    const std::string piece = kPieces[rng.Below(sizeof kPieces / sizeof kPieces[0])];
    const size_t at = rng.Below(size - piece.size());
    bytes.replace(at, piece.size(), piece);
  }
  return bytes;
}

// Names a user may give: plain ones, non-ASCII ones, and ones that read like the format's lines or
// name its containers.
inline std::u16string RandomName(Rng& rng) {
  static const std::u16string kTricky[] = {
      u"cursetting", u"savesetting", u"cuspapersetting", u"watermarksetting", u"UIParam", u"ScanParam",
      u"version", u"cfgobj", u"repairnotice", u"<endobj>", u"endobj", u"<object:x", u"x,type:null",
      u"len:0,childobjs:0>", u"childobjs:3>", u",type:", u"<object:A,type:null,len:0>", u"Caf\u00e9",
      u"Gr\u00f6\u00dfe \u00dc", u"\u0645\u0633\u0648\u062f\u0629", u"\u65e5\u672c\u8a9e", u"\U0001F600 x", u"a>b",
      u"100%", u"%2C", u" spaced ", u"<", u">", u"<endobj", u"object:", u"null", u"binary"};
  static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.";
  const auto plain = [&rng](size_t lo, size_t hi) {
    std::u16string s;
    for (size_t n = rng.Between(lo, hi); n > 0; --n) s += kLetters[rng.Below(sizeof kLetters / sizeof kLetters[0] - 1)];
    return s;
  };
  const size_t kind = rng.Below(10);
  const std::u16string& tricky = kTricky[rng.Below(sizeof kTricky / sizeof kTricky[0])];
  if (kind < 3) return tricky;
  if (kind < 5) return plain(0, 4) + tricky + plain(0, 4);
  return plain(1, 14);
}

// Writes a header as the store's writer does.
inline std::string Header(const std::string& name, const std::string& type, size_t len, size_t count) {
  return "<object:" + name + ",type:" + type + ",len:" + std::to_string(len) + ",childobjs:" + std::to_string(count) +
         ">" + (len == 0 ? "\n" : "");
}

inline Sound Compose(const StoreModel& m, Rng& rng) {
  Sound s;
  struct Planned {
    std::u16string name;
    std::string written, type, payload;
  };
  std::vector<std::vector<Planned>> boxes(m.boxes.size());
  for (size_t k = 0; k < m.boxes.size(); ++k) {
    const size_t count = rng.Between(0, m.most[k]);
    std::set<std::string> written;
    for (size_t tries = 0; boxes[k].size() < count && tries < 4 * count + 8; ++tries) {
      Planned p;
      p.name = RandomName(rng);
      if (!m.nameTaken(p.name)) continue;
      m.write(p.name, &p.written, &p.type);
      // The store replaces a record of the same name.
      if (!written.insert(p.written).second) continue;
      p.payload = m.payload(k, rng);
      boxes[k].push_back(std::move(p));
    }
  }
  const std::string version(m.dialect.version);
  s.bytes = Header("cfgobj", "null", 0, 2);
  s.versionBegin = s.bytes.size();
  s.bytes += Header("version", "string", version.size() + 1, 0) + version + '\0' + "<endobj>\n";
  s.versionEnd = s.bytes.size();
  s.bytes += Header(winplat::to_utf8(m.layout.params), "null", 0, m.boxes.size());
  for (size_t k = 0; k < m.boxes.size(); ++k) {
    s.boxHeaders.push_back(s.bytes.size());
    s.bytes += Header(m.boxes[k], "null", 0, boxes[k].size());
    s.boxHeaderEnds.push_back(s.bytes.size());
    for (Planned& p : boxes[k]) {
      Record r;
      r.box = k;
      r.name = m.listed(p.written, p.type);
      r.written = p.written;
      r.type = p.type;
      r.payload = std::move(p.payload);
      r.begin = s.bytes.size();
      s.bytes += Header(r.written, r.type, r.payload.size(), 0);
      r.body = s.bytes.size();
      s.bytes += r.payload;
      r.end = s.bytes.size();
      s.bytes += "<endobj>\n";
      s.records.push_back(std::move(r));
    }
    s.bytes += "<endobj>\n";
  }
  s.bytes += "<endobj>\n<endobj>\n";
  return s;
}

inline constexpr const char* kKindNames[] = {"burst",       "inserted",   "deleted",     "zeroed 512",  "zeroed 4096",
                                            "bit flipped", "cut",        "line deleted", "line twice"};
inline constexpr size_t kKinds = sizeof kKindNames / sizeof kKindNames[0];

// A damaged file, each of its bytes followed back to the sound file.
struct Damaged {
  std::string bytes;
  std::vector<int32_t> origin;  // per byte: its place in the sound file, -1 for one the damage put there
  std::vector<char> gone;       // per sound byte: overwritten or removed
  std::vector<char> split;      // per sound byte: bytes came between it and the next one
  std::vector<std::string> what;
  std::vector<size_t> kinds;  // of each damage, as kKindNames names them
  std::vector<uint32_t> goneBefore, splitBefore;  // counts of each up to a sound byte (Done)

  void Done() {
    goneBefore.assign(gone.size() + 1, 0);
    splitBefore.assign(gone.size() + 1, 0);
    for (size_t b = 0; b < gone.size(); ++b) {
      goneBefore[b + 1] = goneBefore[b] + (gone[b] ? 1 : 0);
      splitBefore[b + 1] = splitBefore[b] + (split[b] ? 1 : 0);
    }
  }
  bool Intact(size_t begin, size_t end) const {
    return goneBefore[end] == goneBefore[begin] && (end - begin < 2 || splitBefore[end - 1] == splitBefore[begin]);
  }
  bool AnyLeft(size_t begin, size_t end) const { return goneBefore[end] - goneBefore[begin] < end - begin; }
};

inline Damaged Damage(const Sound& s, Rng& rng) {
  Damaged d;
  d.bytes = s.bytes;
  d.origin.resize(s.bytes.size());
  for (size_t i = 0; i < s.bytes.size(); ++i) d.origin[i] = static_cast<int32_t>(i);
  d.gone.assign(s.bytes.size(), 0);
  d.split.assign(s.bytes.size(), 0);
  const auto overwrite = [&d](size_t at, const std::string& with) {
    for (size_t i = 0; i < with.size() && at + i < d.bytes.size(); ++i) {
      d.bytes[at + i] = with[i];
      if (d.origin[at + i] >= 0) d.gone[static_cast<size_t>(d.origin[at + i])] = true;
      d.origin[at + i] = -1;
    }
  };
  const auto erase = [&d](size_t at, size_t count) {
    count = std::min(count, d.bytes.size() - at);
    for (size_t i = at; i < at + count; ++i)
      if (d.origin[i] >= 0) d.gone[static_cast<size_t>(d.origin[i])] = true;
    d.bytes.erase(at, count);
    d.origin.erase(d.origin.begin() + static_cast<std::ptrdiff_t>(at), d.origin.begin() + static_cast<std::ptrdiff_t>(at + count));
  };
  const auto insert = [&d](size_t at, const std::string& with) {
    if (at > 0 && at < d.bytes.size() && d.origin[at - 1] >= 0) d.split[static_cast<size_t>(d.origin[at - 1])] = true;
    d.bytes.insert(at, with);
    d.origin.insert(d.origin.begin() + static_cast<std::ptrdiff_t>(at), with.size(), -1);
  };
  const auto randomBytes = [&rng](size_t n) { return rng.Bytes(n); };
  const size_t times = rng.Between(1, 3);
  for (size_t t = 0; t < times && !d.bytes.empty(); ++t) {
    const size_t n = d.bytes.size();
    // Half the time near a line of the format: the reader's hard places.
    size_t at = rng.Below(n);
    if (rng.Chance(50)) {
      std::vector<size_t> marks;
      for (size_t p = d.bytes.find('<'); p != std::string::npos; p = d.bytes.find('<', p + 1))
        if (d.bytes.compare(p, 8, "<object:") == 0 || d.bytes.compare(p, 8, "<endobj>") == 0) marks.push_back(p);
      if (!marks.empty()) {
        const int64_t close = static_cast<int64_t>(marks[rng.Below(marks.size())]) + static_cast<int64_t>(rng.Below(129)) - 64;
        at = static_cast<size_t>(std::clamp<int64_t>(close, 0, static_cast<int64_t>(n) - 1));
      }
    }
    const size_t kind = rng.Below(kKinds);
    d.kinds.push_back(kind);
    char what[96];
    switch (kind) {
      case 0: {
        const size_t k = rng.Between(1, 64);
        snprintf(what, sizeof what, "%zu random bytes at %zu", k, at);
        overwrite(at, randomBytes(k));
        break;
      }
      case 1: {
        const size_t k = rng.Between(1, 64);
        snprintf(what, sizeof what, "%zu random bytes inserted at %zu", k, at);
        insert(at, randomBytes(k));
        break;
      }
      case 2: {
        const size_t k = rng.Between(1, 64);
        snprintf(what, sizeof what, "%zu bytes deleted at %zu", k, at);
        erase(at, k);
        break;
      }
      case 3:
      case 4: {
        const size_t k = kind == 3 ? 512 : 4096;
        snprintf(what, sizeof what, "%zu bytes zeroed at %zu", k, at);
        overwrite(at, std::string(k, '\0'));
        break;
      }
      case 5: {
        const int bit = static_cast<int>(rng.Below(8));
        snprintf(what, sizeof what, "bit %d of byte %zu flipped", bit, at);
        const char flipped = static_cast<char>(d.bytes[at] ^ (1 << bit));
        overwrite(at, std::string(1, flipped));
        break;
      }
      case 6:
        snprintf(what, sizeof what, "cut at %zu", at);
        erase(at, n - at);
        break;
      default: {
        const size_t lineBegin = at == 0 ? 0 : d.bytes.rfind('\n', at - 1) == std::string::npos ? 0 : d.bytes.rfind('\n', at - 1) + 1;
        const size_t nl = d.bytes.find('\n', at);
        const size_t lineEnd = nl == std::string::npos ? n : nl + 1;
        if (kind == 7) {
          snprintf(what, sizeof what, "line %zu..%zu deleted", lineBegin, lineEnd);
          erase(lineBegin, lineEnd - lineBegin);
        } else {
          snprintf(what, sizeof what, "line %zu..%zu written twice", lineBegin, lineEnd);
          insert(lineEnd, d.bytes.substr(lineBegin, lineEnd - lineBegin));
        }
        break;
      }
    }
    d.what.push_back(what);
  }
  d.Done();
  return d;
}

// What a reading gave: the records each container holds, and what the user is told.
struct Reading {
  struct Kept {
    size_t box;
    std::u16string name;
    std::string type, content;
    std::string written;  // its name in the file
  };
  std::vector<Kept> kept;
  bool told = false;                     // the user is told of damage
  bool setAside = false;                 // the file was set aside whole and a new one begun
  std::vector<std::u16string> lost;      // named lost ("" for a record counted)
  std::vector<std::u16string> recovered;  // kept, their names or places perhaps changed
};

inline std::string Printable(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The rule, judged for one damaged file from the sound one. Failures name the case in where.
// Returns how many intact records were not kept.
inline size_t Judge(const StoreModel& m, const Sound& s, const Damaged& d, const Reading& r, const std::string& where) {
  SCOPED_TRACE(where);
  size_t intactLost = 0;
  if (d.bytes == s.bytes) {
    EXPECT_FALSE(r.told) << "a sound file is told as damaged";
    return 0;
  }
  // A record kept is matched to the record of the file it is: its name in its own store; or, where
  // the damage changed a name within a header still of the writer's shape (which nothing can
  // tell without a checksum), the record of that container whose header it touched, of that
  // content or of a payload it touched too.
  std::vector<int> matchOf(r.kept.size(), -1);
  std::vector<bool> matched(s.records.size(), false);
  std::vector<bool> renamed(r.kept.size(), false);
  for (size_t i = 0; i < r.kept.size(); ++i) {
    const Reading::Kept& k = r.kept[i];
    int best = -1;
    for (size_t j = 0; j < s.records.size(); ++j) {
      const Record& rec = s.records[j];
      if (matched[j] || rec.name != k.name || m.storeOf[rec.box] != m.storeOf[k.box]) continue;
      // Its own container first, then its content.
      const auto score = [&k](const Record& c) { return (c.box == k.box ? 2 : 0) + (c.payload == k.content ? 1 : 0); };
      if (best < 0 || score(rec) > score(s.records[static_cast<size_t>(best)])) best = static_cast<int>(j);
    }
    if (best >= 0) {
      matchOf[i] = best;
      matched[static_cast<size_t>(best)] = true;
    }
  }
  // A name may hold "<object:": a header cut by damage before another one reads as a header of
  // a name ending in that one's, which is told as recovered.
  const auto runsInto = [&r, &d](const Reading::Kept& k, const Record& rec) {
    return k.name.size() > rec.name.size() && k.name.compare(k.name.size() - rec.name.size(), rec.name.size(), rec.name) == 0 &&
           k.name.find(u"<object:") != std::u16string::npos &&
           std::find(r.recovered.begin(), r.recovered.end(), k.name) != r.recovered.end() &&
           (k.content == rec.payload || !d.Intact(rec.body, rec.end));
  };
  // A header written twice whose copy the damage then changed in its name alone reads as a header
  // of the writer's shape under another name the store takes, followed by the record's own
  // payload: as with a name changed in the record's own header, nothing can tell that without a
  // checksum. The copy lies in bytes the damage put there, so the record's own header is whole.
  const auto renamedCopy = [&s, &d, &m](const Reading::Kept& k, const Record& rec) {
    std::string written, type;
    m.write(k.name, &written, &type);
    const std::string own = s.bytes.substr(rec.begin, rec.body - rec.begin);
    const std::string copy = "<object:" + written + own.substr(std::min(own.size(), 8 + rec.written.size()));
    if (copy.size() != own.size() || copy == own) return false;
    for (size_t p = d.bytes.find(copy); p != std::string::npos; p = d.bytes.find(copy, p + 1))
      if (std::all_of(d.origin.begin() + static_cast<std::ptrdiff_t>(p), d.origin.begin() + static_cast<std::ptrdiff_t>(p + copy.size()),
                      [](int32_t o) { return o < 0; }))
        return true;
    return false;
  };
  // A record of that very content first, then one whose payload the damage touched.
  for (const bool sameContent : {true, false}) {
    for (size_t i = 0; i < r.kept.size(); ++i) {
      if (matchOf[i] >= 0) continue;
      const Reading::Kept& k = r.kept[i];
      for (size_t j = 0; j < s.records.size(); ++j) {
        const Record& rec = s.records[j];
        if (matched[j] || rec.box != k.box || (sameContent && rec.payload != k.content)) continue;
        if (!runsInto(k, rec) && !renamedCopy(k, rec) && (d.Intact(rec.begin, rec.body) || rec.payload.size() != k.content.size() ||
                                  (rec.payload != k.content && d.Intact(rec.body, rec.end))))
          continue;
        matchOf[i] = static_cast<int>(j);
        matched[j] = true;
        renamed[i] = true;
        break;
      }
    }
  }
  const auto recoveredAs = [&r](const std::u16string& name) {
    return std::find(r.recovered.begin(), r.recovered.end(), name) != r.recovered.end();
  };
  // Nothing listed twice; every record kept one its store loads; a record that is none of the file
  // as written is told as recovered.
  std::set<std::pair<size_t, std::u16string>> listed;
  for (size_t i = 0; i < r.kept.size(); ++i) {
    const Reading::Kept& k = r.kept[i];
    EXPECT_TRUE(listed.insert({k.box, k.name}).second) << m.boxes[k.box] << "/" << Printable(k.name) << " is listed twice";
    // Damage inside a payload that leaves every line of the format as written is seen by nothing
    // but the store's own check when the record is used (there is no checksum): the file reads as
    // sound and is kept as it is. Once the file is known damaged, a record its store would not load
    // is lost and told.
    EXPECT_TRUE(m.loads(k.box, k.type, k.content) || !r.told)
        << m.boxes[k.box] << "/" << Printable(k.name) << " is kept from a damaged file but its store cannot load it";
    // Listed under a name the store finds it by.
    std::string written, type;
    EXPECT_TRUE((k.name.empty() || m.nameTaken(k.name)) && (m.write(k.name, &written, &type), m.listed(written, type) == k.name))
        << m.boxes[k.box] << "/" << Printable(k.name) << " is listed under a name its store does not take";
    const bool asWritten = matchOf[i] >= 0 && s.records[static_cast<size_t>(matchOf[i])].box == k.box &&
                           (renamed[i] || s.records[static_cast<size_t>(matchOf[i])].name == k.name);
    if (!asWritten) {
      EXPECT_TRUE(recoveredAs(k.name)) << m.boxes[k.box] << "/" << Printable(k.name)
                                       << " is kept where no record of that name was, and not told as recovered";
    }
  }
  // Every intact record kept with its content, in its own container, or told as recovered.
  size_t mustCount = 0;
  // Where each byte of the sound file lies in the damaged one (-1: gone).
  std::vector<int64_t> placeOf(s.bytes.size(), -1);
  for (size_t i = 0; i < d.bytes.size(); ++i)
    if (d.origin[i] >= 0) placeOf[static_cast<size_t>(d.origin[i])] = static_cast<int64_t>(i);
  // The remains of a record lost that nothing else counts: the first and last of its bytes left
  // (its closing line's too), and whether its header's opening or its closing line, which tell
  // where one record ends and another begins, is left whole.
  struct Remains {
    int64_t first, last;
    bool opens, closes;
  };
  std::vector<Remains> remains;
  for (size_t j = 0; j < s.records.size(); ++j) {
    const Record& rec = s.records[j];
    const bool intact = d.Intact(rec.begin, rec.end);
    int at = -1;
    for (size_t i = 0; i < r.kept.size(); ++i)
      if (matchOf[i] == static_cast<int>(j)) at = static_cast<int>(i);
    // Of two records of one name (one written twice, then one copy damaged), which is the file's
    // cannot be told: the one kept is told as recovered, the other as lost.
    const bool twin = std::find(r.lost.begin(), r.lost.end(), rec.name) != r.lost.end() && recoveredAs(rec.name);
    if (intact && !r.setAside) {
      intactLost += at < 0 ? 1 : 0;
      EXPECT_GE(at, 0) << m.boxes[rec.box] << "/" << Printable(rec.name) << " is intact but not kept";
      if (at >= 0) {
        const Reading::Kept& k = r.kept[static_cast<size_t>(at)];
        EXPECT_TRUE(k.content == rec.payload || twin) << m.boxes[rec.box] << "/" << Printable(rec.name) << " is kept with other content";
        if (k.box != rec.box) {
          EXPECT_TRUE(recoveredAs(rec.name)) << m.boxes[rec.box] << "/" << Printable(rec.name) << " is kept in "
                                             << m.boxes[k.box] << " and not told";
        }
      }
    }
    if (at >= 0 || rec.box == m.untoldBox) continue;
    // Lost: named when its header was left whole, at least counted when anything of it is left.
    if (d.Intact(rec.begin, rec.body) && !r.setAside) {
      EXPECT_TRUE(std::find(r.lost.begin(), r.lost.end(), rec.name) != r.lost.end() || recoveredAs(rec.name))
          << m.boxes[rec.box] << "/" << Printable(rec.name) << " is lost and not named";
    }
    // Counted: each one whose container's header is left (its count tells it); of the others with
    // anything left, each one but those whose remains run into the one before, with nothing
    // between but damage and no opening or closing line to tell them apart.
    if (d.Intact(s.boxHeaders[rec.box], s.boxHeaderEnds[rec.box])) {
      ++mustCount;
    } else if (d.AnyLeft(rec.begin, rec.end)) {
      Remains left{-1, -1, d.Intact(rec.begin, rec.begin + 8), d.Intact(rec.end, rec.end + 9)};
      for (size_t b = rec.begin; b < rec.end + 9; ++b) {
        if (placeOf[b] < 0) continue;
        if (left.first < 0) left.first = placeOf[b];
        left.last = std::max(left.last, placeOf[b]);
      }
      remains.push_back(left);
    }
  }
  std::sort(remains.begin(), remains.end(), [](const Remains& a, const Remains& b) { return a.first < b.first; });
  for (size_t i = 0; i < remains.size(); ++i) {
    bool runsOn = i > 0 && !remains[i - 1].closes && !remains[i].opens && remains[i - 1].last < remains[i].first;
    for (int64_t b = i > 0 ? remains[i - 1].last + 1 : 0; runsOn && b < remains[i].first; ++b)
      runsOn = d.origin[static_cast<size_t>(b)] < 0;
    mustCount += runsOn ? 0 : 1;
  }
  if (r.setAside) {
    EXPECT_TRUE(r.told) << "the file was set aside and nothing told";
    return intactLost;
  }
  // Records kept that are none of the file as written stand for records lost.
  size_t standIns = 0;
  for (int match : matchOf) standIns += match < 0 ? 1 : 0;
  if (mustCount > 0) {
    EXPECT_TRUE(r.told) << mustCount << " records lost and nothing told";
    EXPECT_GE(r.lost.size() + standIns, mustCount) << "records lost and not counted";
  }
  return intactLost;
}

// A store's start-up on the bytes, in memory: the file read as a session reads it, what start-up
// makes of it (CfgFile_Start), the notice, and, for a repair, the file the repair writes read again
// as the next start reads it (*rewritten: its bytes; *reread: how that reading went).
inline Reading ReadInMemory(const StoreModel& m, const std::string& bytes, CfgStart* start, std::string* rewritten,
                            Reading* reread) {
  Reading r;
  CfgDamage damage;
  CfgFile file{};
  file.dialect = m.dialect;
  file.root = CfgFile_ReadTree(bytes, m.dialect, &m.layout, true, &damage, &file.partial);
  *start = CfgFile_Start(&file, damage, m.layout, m.versionMustMatch);
  r.told = *start != CfgStart::kUse;
  r.setAside = *start == CfgStart::kSetAside || *start == CfgStart::kStartAfresh;
  if (*start != CfgStart::kSetAside) r.lost = damage.NamesLost("cursetting", m.savedName);
  if (!r.setAside) r.recovered = damage.NamesRecovered(m.savedName);
  CfgFileHlper h;
  CfgObject* params = r.setAside ? nullptr : h.CfgFile_FindChild(file.root, m.layout.params);
  for (size_t k = 0; k < m.boxes.size() && params; ++k)
    if (CfgObject* box = h.CfgFile_FindChild(params, m.layout.boxes[k]))
      for (const CfgObject* rec : box->children) {
        Reading::Kept kept{k, m.listed(rec->name, rec->type), rec->type,
                           rec->len > 0 && rec->data ? std::string(reinterpret_cast<const char*>(rec->data), static_cast<size_t>(rec->len)) : "",
                           rec->name};
        r.kept.push_back(std::move(kept));
      }
  rewritten->clear();
  if (*start == CfgStart::kRepair && reread) {
    // As start-up completes the tree: the version record when it alone was lost, the containers
    // missing, and the notice.
    if (!h.CfgFile_FindChild(file.root, u"version")) CfgFile_RestoreVersion(&file);
    if (!params) params = h.CfgFile_AddChild(file.root, m.layout.params, "null", nullptr, 0, m.dialect);
    for (size_t k = 0; k < m.boxes.size() && params; ++k)
      if (!h.CfgFile_FindChild(params, m.layout.boxes[k])) h.CfgFile_AddChild(params, m.layout.boxes[k], "null", nullptr, 0, m.dialect);
    CfgRepairNotice notice;
    notice.file = u"settings.bak";
    notice.lost = r.lost;
    notice.recovered = r.recovered;
    CfgFile_AddNotice(&file, notice);
    CfgFile_Bytes(file.root, rewritten);
    CfgStart again = CfgStart::kUse;
    std::string unused;
    *reread = ReadInMemory(m, *rewritten, &again, &unused, nullptr);
    reread->told = again != CfgStart::kUse;
  }
  CfgFileHlper::FreeObject(file.root);
  return r;
}

// The same case described for a person: the seed, the damage, and the bytes around each change.
inline std::string Describe(const StoreModel& m, uint64_t seed, const Damaged& d) {
  std::string out = m.name + " seed " + std::to_string(seed) + ":";
  for (const std::string& w : d.what) out += " " + w + ";";
  return out;
}

// Bytes as a C++ literal, to be put into a test.
inline std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  bool hexBefore = false;
  for (unsigned char c : bytes) {
    const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hexBefore && hexDigit) out += "\"\"";
    hexBefore = false;
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\"\n\"";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
      hexBefore = true;
    }
  }
  return out + "\"";
}

// What a reading kept and told, for a person.
inline std::string Show(const StoreModel& m, const Reading& r, CfgStart start) {
  std::string out = "  start " + std::to_string(static_cast<int>(start)) + (r.told ? ", told" : "") + "\n  kept:";
  for (const Reading::Kept& k : r.kept) out += " " + m.boxes[k.box] + "/" + winplat::to_utf8(k.name) + "(" + std::to_string(k.content.size()) + ")";
  out += "\n  lost:";
  for (const std::u16string& n : r.lost) out += " [" + winplat::to_utf8(n) + "]";
  out += "\n  recovered:";
  for (const std::u16string& n : r.recovered) out += " [" + winplat::to_utf8(n) + "]";
  return out + "\n";
}

// What the cases came to, by the kind of damage they held (a case of several damages counts under
// each of its kinds).
struct Tally {
  size_t cases = 0, storeRuns = 0;
  size_t noBytes = 0;  // damage that left a file of no bytes, which the stores read as no file
  size_t byKind[kKinds] = {}, lostByKind[kKinds] = {}, namedByKind[kKinds] = {}, countedByKind[kKinds] = {}, recoveredByKind[kKinds] = {},
         setAsideByKind[kKinds] = {}, leftByKind[kKinds] = {};
  size_t intactLost = 0;  // the rule's own count of intact records not kept: 0 when it holds

  std::string Report(const std::string& store) const {
    std::string out = store + ": " + std::to_string(cases) + " cases, " + std::to_string(storeRuns) +
                      " through the store, intact records lost " + std::to_string(intactLost) + ", files of no bytes " +
                      std::to_string(noBytes) + "\n";
    for (size_t k = 0; k < kKinds; ++k) {
      char line[200];
      snprintf(line, sizeof line,
               "  %-12s cases %6zu  records lost %6zu  told: named %6zu, counted %6zu, recovered %5zu  set aside %4zu  left as is %4zu\n",
               kKindNames[k], byKind[k], lostByKind[k], namedByKind[k], countedByKind[k], recoveredByKind[k], setAsideByKind[k],
               leftByKind[k]);
      out += line;
    }
    return out;
  }
};

// The seeds a run takes: RC_SALVAGE_SEEDS="first:count" or the given ones; RC_SALVAGE_STORE_EVERY
// sets how often a case also goes through the store's own paths (every n-th seed, 0 never).
inline void SeedRange(uint64_t* first, uint64_t* count, uint64_t* storeEvery) {
  if (const char* seeds = getenv("RC_SALVAGE_SEEDS")) {
    unsigned long long a = 0, b = 0;
    if (sscanf(seeds, "%llu:%llu", &a, &b) == 2) {
      *first = a;
      *count = b;
    }
  }
  if (const char* every = getenv("RC_SALVAGE_STORE_EVERY")) *storeEvery = strtoull(every, nullptr, 10);
}

// Runs the seeds: each file composed, damaged, read in memory and judged; every storeEvery-th one
// also handed to throughStore (the store's own start-up, notice and listing), which judges that
// the store does what the reading says. A failing seed is printed with its damage and its bytes
// (and written to the folder RC_SALVAGE_DUMP names, when it is set); the run stops after a few.
template <class ThroughStore>
void RunSeeds(const StoreModel& m, uint64_t first, uint64_t count, uint64_t storeEvery, ThroughStore&& throughStore,
              Tally* tally) {
  size_t failing = 0;
  for (uint64_t seed = first; seed < first + count && failing < 3; ++seed) {
    Rng rng(seed);
    const Sound sound = Compose(m, rng);
    const Damaged damaged = Damage(sound, rng);
    if (damaged.bytes.empty()) {
      // A file of no bytes is read as no file (an earlier release's failed first start left such
      // files, which nothing tells from a file cut at its first byte): the stores' own tests
      // hold that rule.
      ++tally->noBytes;
      continue;
    }
    const std::string where = Describe(m, seed, damaged);
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = result->total_part_count();
    CfgStart start = CfgStart::kUse;
    std::string rewritten;
    Reading reread;
    const Reading reading = ReadInMemory(m, damaged.bytes, &start, &rewritten, &reread);
    tally->intactLost += Judge(m, sound, damaged, reading, where);
    if (start == CfgStart::kRepair) {
      // The next start finds the repaired file sound, holding what the repair kept.
      EXPECT_FALSE(reread.told) << where << ": the repaired file is read as damaged";
      std::vector<std::pair<size_t, std::u16string>> before, after;
      for (const Reading::Kept& k : reading.kept) before.emplace_back(k.box, k.name);
      for (const Reading::Kept& k : reread.kept) after.emplace_back(k.box, k.name);
      EXPECT_EQ(before, after) << where << ": the repaired file holds other records";
    }
    if (storeEvery && seed % storeEvery == 0) {
      ++tally->storeRuns;
      throughStore(sound, damaged, reading, start, where);
    }
    ++tally->cases;
    for (size_t kind : std::set<size_t>(damaged.kinds.begin(), damaged.kinds.end())) {
      ++tally->byKind[kind];
      size_t lost = 0;
      for (const Record& rec : sound.records) {
        bool kept = false;
        for (const Reading::Kept& k : reading.kept) kept = kept || (k.name == rec.name && m.storeOf[k.box] == m.storeOf[rec.box]);
        lost += kept ? 0 : 1;
      }
      tally->lostByKind[kind] += reading.setAside ? 0 : lost;
      for (const std::u16string& name : reading.lost) (name.empty() ? tally->countedByKind : tally->namedByKind)[kind] += 1;
      tally->recoveredByKind[kind] += reading.recovered.size();
      tally->setAsideByKind[kind] += reading.setAside ? 1 : 0;
      tally->leftByKind[kind] += start == CfgStart::kLeave ? 1 : 0;
    }
    if (result->total_part_count() > partsBefore) {
      ++failing;
      std::string text = where + "\n" + Show(m, reading, start);
      for (size_t i = 0; i < damaged.bytes.size();) {
        // The bytes around each change (those not of the sound file), as a literal.
        if (damaged.origin[i] >= 0 && (i == 0 || damaged.origin[i] == damaged.origin[i - 1] + 1)) {
          ++i;
          continue;
        }
        size_t to = i;
        while (to < damaged.bytes.size() && (damaged.origin[to] < 0 || to == i)) ++to;
        const size_t from = i >= 64 ? i - 64 : 0;
        const size_t shown = std::min<size_t>(to - i, 80);
        text += "  at " + std::to_string(i) + ": " + Literal(damaged.bytes.substr(from, i + shown - from)) +
                (shown < to - i ? " ... " : "") + Literal(damaged.bytes.substr(to, 64)) + "\n";
        i = to;
      }
      if (const char* dump = getenv("RC_SALVAGE_DUMP")) {
        const std::string base = std::string(dump) + "/" + m.name + "-" + std::to_string(seed);
        std::ofstream(base + ".dat", std::ios::binary) << damaged.bytes;
        std::ofstream(base + ".sound.dat", std::ios::binary) << sound.bytes;
        if (!rewritten.empty()) std::ofstream(base + ".repaired.dat", std::ios::binary) << rewritten;
        text += "  written to " + base + ".dat (and .sound.dat)\n";
      }
      ADD_FAILURE() << text;
    }
  }
}

// The seeds of one store's test (its defaults, or RC_SALVAGE_SEEDS and RC_SALVAGE_STORE_EVERY):
// each through RunSeeds, a sample through throughStore, which finds the store's file at hostFile,
// every other file beside it removed first. The seeds that once failed (fixed) are run first,
// each through the store too. The counts are printed.
template <class ThroughStore>
void RunStoreSeeds(const StoreModel& m, uint64_t count, const std::string& hostFile, ThroughStore&& throughStore,
                   std::initializer_list<uint64_t> fixed = {}) {
  uint64_t first = 1, storeEvery = 100;
  SeedRange(&first, &count, &storeEvery);
  const std::filesystem::path file(hostFile);
  Tally tally;
  const auto through = [&](const Sound& sound, const Damaged& damaged, const Reading& reading, CfgStart start,
                           const std::string& where) {
    SCOPED_TRACE(where);
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
      if (e.path().filename() != file.filename()) std::filesystem::remove(e.path());
    throughStore(sound, damaged, reading, start);
  };
  for (const uint64_t seed : fixed) RunSeeds(m, seed, 1, 1, through, &tally);
  RunSeeds(m, first, count, storeEvery, through, &tally);
  std::printf("%s", tally.Report(m.name).c_str());
  EXPECT_EQ(tally.intactLost, 0u);
}

}  // namespace settingscomposer
