// Seeded damage composed at random on settings files of random content, judged by one rule: after
// any damage, the next start keeps every record whose own bytes are intact, in its own container,
// under its own name; names every record lost (counts one whose name cannot be read); never says
// that every readable setting was kept when one was lost; keeps the damaged file aside; lists
// nothing its store cannot load; and the start after a repair is clean.
//
// "Intact" is decided by the bytes alone: every byte of the damaged file carries the offset of the
// sound file's byte it came from (none for a byte written by the damage), and a record is intact
// when its header, payload and closing mark all survive, unchanged and contiguous, somewhere in the
// damaged file. Nothing here knows how the reader works.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cfgrepair.h"
#include "settings_damage.h"

namespace settingsattack {

using settingsdamage::ReadBack;
using settingsdamage::Record;
using settingsdamage::SoundFile;
using settingsdamage::Span;

// How many seeds a CI run composes; SETTINGS_ATTACK_SEEDS and SETTINGS_ATTACK_FIRST override the
// count and the first seed (the script runs chunks of seeds through them).
inline constexpr int kCiSeeds = 300;

inline long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}
inline long FirstSeed() { return EnvNumber("SETTINGS_ATTACK_FIRST", 1); }
inline long SeedCount() { return EnvNumber("SETTINGS_ATTACK_SEEDS", kCiSeeds); }
// With SETTINGS_ATTACK_DUMP set, a failing seed's damaged file is printed in hex.
inline bool DumpFailures() { return std::getenv("SETTINGS_ATTACK_DUMP") != nullptr; }

using Rng = std::mt19937_64;
inline size_t Below(Rng& rng, size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); }

// A record name as a user or another program could give it: the format's own lines, container
// names, non-ASCII, long, near-duplicates of each other, and plain ones.
inline std::u16string RandomName(Rng& rng, const std::vector<std::u16string>& containers) {
  static const std::u16string tricky[] = {
      u"<endobj>", u"<object:x,type:null,len:0,childobjs:0>", u"endobj", u">", u"<", u"%2C", u"a,b",
      u"Memo,type:A4", u"x,len:5,childobjs:0>", u"cfgobj", u"version", u"UIParam", u"ScanParam",
      u"Gr\u00f6\u00dfe", u"\u8a2d\u5b9a", u"\u0645\u0633\u0648\u062f\u0629", u"caf\u00e9 ", u" ", u"One", u"one",
      u"One ", u"On", u"Onee", u"S2", u"S3", u"\u00e9"};
  switch (Below(rng, 6)) {
    case 0: return tricky[Below(rng, std::size(tricky))];
    case 1: return containers[Below(rng, containers.size())];
    case 2: {  // long
      std::u16string s;
      const size_t n = 20 + Below(rng, 110);
      for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(u'a' + Below(rng, 26));
      return s;
    }
    case 3: {  // near-duplicate of a fixed word: one character changed, added or dropped
      std::u16string s = u"Setting";
      const size_t at = Below(rng, s.size());
      switch (Below(rng, 3)) {
        case 0: s[at] = static_cast<char16_t>(u'A' + Below(rng, 26)); break;
        case 1: s.insert(s.begin() + static_cast<long>(at), u'x'); break;
        default: s.erase(at, 1);
      }
      return s;
    }
    default: {
      std::u16string s;
      const size_t n = 1 + Below(rng, 12);
      static const char16_t alphabet[] = u"abcXYZ019 _-.<>:,%\u00e4\u4e2d";
      for (size_t i = 0; i < n; ++i) s += alphabet[Below(rng, std::size(alphabet) - 1)];
      return s;
    }
  }
}

// ---- The damaged file, byte by byte with where each byte came from ------------------------------

struct Traced {
  std::string bytes;
  std::vector<int64_t> from;  // offset in the sound file, -1 for a byte the damage wrote
  std::vector<std::string> what;

  explicit Traced(const std::string& sound) : bytes(sound), from(sound.size()) {
    for (size_t i = 0; i < sound.size(); ++i) from[i] = static_cast<int64_t>(i);
  }
  void Overwrite(size_t at, const std::string& with) {
    for (size_t i = 0; i < with.size() && at + i < bytes.size(); ++i)
      if (bytes[at + i] != with[i]) {
        bytes[at + i] = with[i];
        from[at + i] = -1;
      }
  }
  void Insert(size_t at, const std::string& with) {
    bytes.insert(at, with);
    from.insert(from.begin() + static_cast<long>(at), with.size(), -1);
  }
  void Erase(size_t at, size_t n) {
    n = std::min(n, bytes.size() - at);
    bytes.erase(at, n);
    from.erase(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
  }
  void Duplicate(size_t at, size_t n) {
    bytes.insert(at + n, bytes.substr(at, n));
    std::vector<int64_t> copy(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
    from.insert(from.begin() + static_cast<long>(at + n), copy.begin(), copy.end());
  }
  // The sound bytes [b, e) are somewhere in the damaged file, unchanged and in one piece.
  bool Survives(size_t b, size_t e) const {
    for (size_t p = 0; p + (e - b) <= from.size(); ++p) {
      if (from[p] != static_cast<int64_t>(b)) continue;
      size_t i = 1;
      while (b + i < e && from[p + i] == static_cast<int64_t>(b + i)) ++i;
      if (b + i == e) return true;
    }
    return false;
  }
  bool AnyByteOf(size_t b, size_t e) const {
    for (int64_t f : from)
      if (f >= static_cast<int64_t>(b) && f < static_cast<int64_t>(e)) return true;
    return false;
  }
};

// A file in the other store's shape: the same format, the other dialect's root and containers,
// records of the other store's size.
inline std::string ForeignFile(Rng& rng, bool printShape) {
  auto header = [](const std::string& name, const std::string& type, size_t len, size_t children) {
    return "<object:" + name + ",type:" + type + ",len:" + std::to_string(len) + ",childobjs:" + std::to_string(children) + ">";
  };
  const std::vector<std::string> boxes = printShape ? std::vector<std::string>{"savesetting", "cursetting", "cuspapersetting", "watermarksetting"}
                                                    : std::vector<std::string>{"savesetting", "cursetting", "cuspapersetting"};
  const size_t size = printShape ? 6120 : 652;
  std::string out = header("cfgobj", "null", 0, 2) + "\n";
  const std::string version = printShape ? std::string("1.001", 6) : std::string("2.0.1", 6);
  out += header("version", "string", version.size(), 0) + version + "<endobj>\n";
  out += header(printShape ? "UIParam" : "ScanParam", "null", 0, boxes.size()) + "\n";
  for (const std::string& box : boxes) {
    const size_t n = box == "savesetting" ? Below(rng, 4) : box == "cursetting" ? 1 : 0;
    out += header(box, "null", 0, n) + "\n";
    for (size_t i = 0; i < n; ++i) {
      std::string payload(size, '\0');
      for (char& c : payload) c = static_cast<char>(Below(rng, 4) == 0 ? rng() : 0);
      out += header("F" + std::to_string(i), "binary", size, 0) + payload + "<endobj>\n";
    }
    out += "<endobj>\n";
  }
  return out + "<endobj>\n<endobj>\n";
}

// One damage of a random kind at a random place: half the places anywhere in the file, half near
// the beginning of one of its lines (where the format's own bytes are).
inline void DamageOnce(Rng& rng, Traced* t, bool printStore) {
  std::string& b = t->bytes;
  auto place = [&]() -> size_t {
    if (b.empty()) return 0;
    if (Below(rng, 2) == 0) return Below(rng, b.size() + 1);
    std::vector<size_t> starts;
    for (size_t i = 0; i < b.size(); ++i)
      if (b[i] == '<') starts.push_back(i);
    if (starts.empty()) return Below(rng, b.size() + 1);
    const size_t s = starts[Below(rng, starts.size())];
    const long shifted = static_cast<long>(s) + static_cast<long>(Below(rng, 129)) - 64;
    return static_cast<size_t>(std::clamp<long>(shifted, 0, static_cast<long>(b.size())));
  };
  auto random = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  auto lineAt = [&](size_t at, size_t* begin, size_t* end) {
    const size_t nl = at == 0 ? std::string::npos : b.rfind('\n', at - 1);
    *begin = nl == std::string::npos ? 0 : nl + 1;
    const size_t e = b.find('\n', at);
    *end = e == std::string::npos ? b.size() : e + 1;
  };
  const size_t at = place();
  char note[160];
  switch (Below(rng, 11)) {
    case 0: {
      const size_t n = 1 + Below(rng, 64);
      t->Overwrite(at, random(n));
      snprintf(note, sizeof note, "burst of %zu at %zu", n, at);
      break;
    }
    case 1: {
      const size_t n = 1 + Below(rng, Below(rng, 2) ? 4 : 64);
      t->Insert(at, random(n));
      snprintf(note, sizeof note, "%zu bytes inserted at %zu", n, at);
      break;
    }
    case 2: {
      const size_t n = 1 + Below(rng, Below(rng, 2) ? 4 : 64);
      t->Erase(std::min(at, b.size()), n);
      snprintf(note, sizeof note, "%zu bytes deleted at %zu", n, at);
      break;
    }
    case 3: {
      const size_t block = Below(rng, 2) ? 512 : 4096;
      // Any offset: aligned as a disk loses sectors, or not.
      const size_t start = Below(rng, 2) ? at / block * block : at;
      t->Overwrite(start, std::string(block, '\0'));
      snprintf(note, sizeof note, "%zu zero bytes at %zu", block, start);
      break;
    }
    case 4: {
      if (b.empty()) return;
      const size_t p = std::min(at, b.size() - 1);
      const int bit = static_cast<int>(Below(rng, 8));
      t->Overwrite(p, std::string(1, static_cast<char>(b[p] ^ (1 << bit))));
      snprintf(note, sizeof note, "bit %d of byte %zu flipped", bit, p);
      break;
    }
    case 5: {
      const size_t cut = Below(rng, b.size() + 1);
      t->Erase(cut, b.size() - cut);
      snprintf(note, sizeof note, "cut after %zu bytes", cut);
      break;
    }
    case 6:
    case 7: {
      if (b.empty()) return;
      size_t lb, le;
      lineAt(std::min(at, b.size() - 1), &lb, &le);
      const bool twice = Below(rng, 2) == 0;
      if (twice) t->Duplicate(lb, le - lb);
      else t->Erase(lb, le - lb);
      snprintf(note, sizeof note, "line %zu..%zu %s", lb, le, twice ? "doubled" : "deleted");
      break;
    }
    case 8: {
      // An editor's CR LF: before every line feed that ends one of the format's lines, or every one.
      const bool all = Below(rng, 2) == 0;
      for (size_t i = b.size(); i-- > 0;)
        if (b[i] == '\n' && (all || (i > 0 && b[i - 1] == '>')) && (i == 0 || b[i - 1] != '\r')) t->Insert(i, "\r");
      snprintf(note, sizeof note, "line ends CR LF (%s)", all ? "every line feed" : "the format's lines");
      break;
    }
    case 9: {
      // A record's whole line written twice, or another's put in its place: bytes of the file itself.
      if (b.empty()) return;
      const size_t n = 1 + Below(rng, 64);
      const size_t src = Below(rng, b.size());
      const std::string piece = b.substr(src, n);
      t->Insert(at, piece);
      snprintf(note, sizeof note, "%zu bytes of %zu copied to %zu", piece.size(), src, at);
      break;
    }
    default: {
      const std::string foreign = ForeignFile(rng, !printStore);
      t->bytes = foreign;
      t->from.assign(foreign.size(), -1);
      snprintf(note, sizeof note, "the other store's file in its place");
      break;
    }
  }
  t->what.push_back(note);
}

// ---- The store under attack ----------------------------------------------------------------------

// A store as a start-up reads it; each function goes through the store's own public calls.
struct Store {
  std::string file;          // the settings file, on the host
  bool printStore = true;    // which dialect the file is in
  std::string untoldBox;     // the container whose loss the user is not told of (the last settings)
  std::vector<std::u16string> containers;
  settingsdamage::ListedName listed = nullptr;
  std::function<void()> reset;                      // no file, no backup
  std::function<void(Rng&)> compose;                // random records written through the store
  std::function<void()> startUp;                    // what a start does first with the file
  std::function<std::optional<CfgRepairNotice>()> notice;  // what the user is told, taken
  std::function<ReadBack()> records;                // every record listed, as its store reads it (empty: cannot)
};

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    out += digits[static_cast<unsigned char>(bytes[i]) & 15];
    if (i % 32 == 31) out += '\n';
  }
  return out;
}

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// The backups beside the file, by content.
inline std::vector<std::string> Backups(const std::string& file) {
  std::vector<std::string> out;
  const std::string name = std::filesystem::path(file).filename().string();
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    if (e.path().filename().string().rfind(name + ".bak", 0) == 0) out.push_back(settingsdamage::ReadHostFile(e.path().string()));
  return out;
}

// The rule for one seed: composes a file, damages it, starts the store on it twice. Returns the
// breaches found, each a line; empty when the rule held.
inline std::vector<std::string> Attack(const Store& store, long seed, std::string* damagedOut = nullptr) {
  std::vector<std::string> faults;
  Rng rng(static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1);
  store.reset();
  store.startUp();
  store.compose(rng);
  const std::string sound = settingsdamage::ReadHostFile(store.file);
  const SoundFile parsed(sound);
  const ReadBack expected = store.records();

  Traced t(sound);
  const size_t damages = 1 + Below(rng, 3);
  for (size_t i = 0; i < damages; ++i) DamageOnce(rng, &t, store.printStore);
  if (damagedOut) *damagedOut = t.bytes;
  std::string how;
  for (const std::string& w : t.what) how += (how.empty() ? "" : "; ") + w;
  auto fault = [&](const std::string& kind, const std::string& detail) { faults.push_back(kind + ": " + detail + " [" + how + "]"); };

  store.reset();
  { std::ofstream(store.file, std::ios::binary | std::ios::trunc) << t.bytes; }
  store.startUp();
  const std::string after = settingsdamage::ReadHostFile(store.file);
  const std::optional<CfgRepairNotice> notice = store.notice();
  const ReadBack read = store.records();

  // The damaged file is kept aside whenever it was written over.
  if (!t.bytes.empty() && after != t.bytes) {
    const std::vector<std::string> backups = Backups(store.file);
    if (std::find(backups.begin(), backups.end(), t.bytes) == backups.end()) fault("not kept aside", "the damaged file was written over with no backup of it");
  }

  // Contents each container's records give.
  std::map<std::string, std::set<std::string>> holders;
  for (const auto& [key, content] : read)
    if (!content.empty()) holders[content].insert(key.first);

  size_t lostTraceable = 0, lostAny = 0;
  std::vector<std::u16string> mustName;
  for (const Record& r : parsed.records) {
    const std::u16string name = store.listed(r.name, r.type);
    const auto want = expected.find({r.box, name});
    if (want == expected.end()) continue;  // the store itself does not list it (never the case for a sound file)
    const std::string& content = want->second;
    // Header, payload and closing mark; the closing line's end is the format's line end.
    const bool intact = t.Survives(r.header.begin, r.closing.begin + 8);
    const auto got = read.find({r.box, name});
    const bool kept = got != read.end() && got->second == content;
    const bool keptChanged = got != read.end() && !intact;  // a payload changed undetectably is still the record
    if (intact && !kept) {
      fault(holders.count(content) && !holders[content].count(r.box) ? "intact record misplaced" : "intact record lost",
            r.box + "/" + Narrow(name));
    }
    if (!content.empty() && holders.count(content))
      for (const std::string& box : holders[content])
        if (box != r.box) fault("record in another container", r.box + "/" + Narrow(name) + " read in " + box);
    if (kept || keptChanged || r.box == store.untoldBox) continue;
    ++lostAny;
    if (t.Survives(r.header.begin, r.header.end)) mustName.push_back(name);
    if (t.Survives(r.header.begin, r.header.end) || t.Survives(r.boxHeader.begin, r.boxHeader.end)) ++lostTraceable;
  }

  // A file of no bytes is no file: nothing in it to keep or to tell of.
  if (t.bytes.empty()) lostAny = lostTraceable = 0, mustName.clear();
  const bool told = notice.has_value();
  const bool claimsAllKept = told && notice->kind == CfgRepairNotice::kRepaired && notice->lost.empty();
  for (const std::u16string& name : mustName)
    if (!told || std::find(notice->lost.begin(), notice->lost.end(), name) == notice->lost.end())
      fault("loss not named", Narrow(name));
  if (lostAny > 0 && (!told || claimsAllKept))
    fault(told ? "notice claims every setting kept" : "loss not told", std::to_string(lostAny) + " records lost");
  if (told && notice->lost.size() < lostTraceable)
    fault("losses not counted", std::to_string(lostTraceable) + " lost, " + std::to_string(notice->lost.size()) + " told");

  // Nothing listed that its store cannot load; a record listed under a name no record of its
  // container had is told (its name may be damaged).
  std::set<std::pair<std::string, std::u16string>> soundKeys;
  for (const auto& [key, content] : expected) soundKeys.insert(key);
  for (const auto& [key, content] : read) {
    if (key.first == store.untoldBox) continue;
    if (content.empty()) fault("listed but cannot be loaded", key.first + "/" + Narrow(key.second));
    if (!soundKeys.count(key) && (!told || claimsAllKept))
      fault("renamed record not told", key.first + "/" + Narrow(key.second));
  }

  // The next start after it is clean: nothing more told, the same records.
  store.startUp();
  const std::optional<CfgRepairNotice> second = store.notice();
  if (second && after != t.bytes) fault("second notice", "the start after the repair told again (" + std::to_string(second->lost.size()) + " lost)");
  if (store.records() != read && after != t.bytes) fault("second start differs", "the records listed changed at the next start");
  return faults;
}

// Runs seeds [first, first + count) and reports each failing seed once, with its damaged bytes in
// hex when asked to.
inline void RunSeeds(const Store& store, long first, long count) {
  std::map<std::string, long> firstOfKind;
  for (long seed = first; seed < first + count; ++seed) {
    std::string damaged;
    const std::vector<std::string> faults = Attack(store, seed, &damaged);
    if (faults.empty()) continue;
    for (const std::string& f : faults) {
      ADD_FAILURE() << "seed " << seed << ": " << f;
      firstOfKind.emplace(f.substr(0, f.find(':')), seed);
    }
    if (DumpFailures()) std::printf("SEED %ld FILE %zu BYTES\n%s\nEND %ld\n", seed, damaged.size(), Hex(damaged).c_str(), seed);
  }
  for (const auto& [kind, seed] : firstOfKind) std::printf("KIND\t%s\t%ld\n", kind.c_str(), seed);
}

}  // namespace settingsattack
