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
using settingsdamage::Span;

// How many seeds a CI run composes is each store's own (ciSeeds: its seeds cost differently);
// SETTINGS_ATTACK_SEEDS and SETTINGS_ATTACK_FIRST override the count and the first seed (the
// script runs chunks of seeds through them).
inline long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}
inline long FirstSeed() { return EnvNumber("SETTINGS_ATTACK_FIRST", 1); }
inline long SeedCount(long ciSeeds) { return EnvNumber("SETTINGS_ATTACK_SEEDS", ciSeeds); }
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
      u"One ", u"On", u"Onee", u"S2", u"S3", u"\u00e9",
      // The format's words and the containers' names, which a record may bear.
      u"repairnotice", u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting", u"object",
      u"type", u"len", u"childobjs", u"null", u"binary", u"escbinary", u"string", u"1.001", u"2.0.1",
      u"<object:version,type:string,len:6,childobjs:0>", u"<endobj", u"endobj>", u"len:6120"};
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
  // How many times the sound bytes [b, e) are in the damaged file, each unchanged and in one piece.
  size_t Copies(size_t b, size_t e) const {
    size_t n = 0;
    for (size_t p = 0; p + (e - b) <= from.size(); ++p) {
      size_t i = 0;
      while (b + i < e && from[p + i] == static_cast<int64_t>(b + i)) ++i;
      n += b + i == e;
    }
    return n;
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
// *last is where the previous damage of the file was (npos: none yet).
inline void DamageOnce(Rng& rng, Traced* t, bool printStore, size_t* last) {
  std::string& b = t->bytes;
  auto place = [&]() -> size_t {
    if (b.empty()) return 0;
    switch (Below(rng, 8)) {
      case 0: return Below(rng, std::min<size_t>(b.size(), 200) + 1);  // the root's header, the version
      case 1: return b.size() - Below(rng, std::min<size_t>(b.size(), 40) + 1);  // the last lines
      case 2:  // beside the previous damage: several in one record
        if (*last != std::string::npos) return std::min(b.size(), *last + Below(rng, 81) - std::min<size_t>(*last, 40));
        break;
      default: break;
    }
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
  *last = at;
  char note[160];
  switch (Below(rng, 12)) {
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
    case 10: {
      // A header's length digits: one changed, one added or one dropped.
      std::vector<size_t> lens;
      for (size_t p = b.find(",len:"); p != std::string::npos; p = b.find(",len:", p + 1)) lens.push_back(p + 5);
      if (lens.empty()) return;
      const size_t d = lens[Below(rng, lens.size())];
      size_t digits = 0;
      while (d + digits < b.size() && b[d + digits] >= '0' && b[d + digits] <= '9') ++digits;
      const size_t p = d + Below(rng, std::max<size_t>(digits, 1));
      const char digit = static_cast<char>('0' + Below(rng, 10));
      switch (Below(rng, 3)) {
        case 0: t->Overwrite(p, std::string(1, digit)); break;
        case 1: t->Insert(p, std::string(1, digit)); break;
        default: t->Erase(p, digits ? 1 : 0);
      }
      *last = p;
      snprintf(note, sizeof note, "length digits at %zu changed", p);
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

// Whether name bytes are a name the writer writes (the format's rule for names, cfgfile.h):
// UTF-8 text of at most 127 bytes without control characters, no ",type" in it, no ">" after
// "endobj" or "childobjs". (The scan source's dialect ends a name at its first comma: a header
// with one in its name is one an earlier writer wrote, whose record is listed under the name up
// to the comma.)
inline bool WritableName(const std::string& name, bool printStore) {
  if (name.empty() || name.size() > 127 || name.find(",type") != std::string::npos) return false;
  if (!printStore && name.front() == ',') return false;
  for (const char* word : {"endobj", "childobjs"}) {
    const size_t at = name.find(word);
    if (at != std::string::npos && name.find('>', at) != std::string::npos) return false;
  }
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > name.size() || (n == 2 && c < 0xC2)) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// ---- Where the store wrote each record -------------------------------------------------------

// The records of the sound file the store wrote, where each lies, known from what was written:
// every line of the file is a header or a closing line, and a record is its header
// "<object:NAME,type:TYPE,len:N,childobjs:0>", its N payload bytes and "<endobj>\n". A name may
// hold any of the format's marks (">", ",len:", "<endobj>"...), so a header does not end at its
// first ">": it ends at the first ">" after which it reads as a header the store wrote, its
// fields taken from its end, its length leading to a closing line and, for a record, its name and
// type listed under a name the store lists in that container (written is what the store lists of
// the sound file). Every record listed is found exactly once, or the file is not the one written:
// false, with why in *why. *rootTexts: the payloads of the records outside the stores' containers
// (the version, a notice).
inline bool WrittenRecords(const std::string& bytes, const ReadBack& written, settingsdamage::ListedName listed,
                           std::vector<Record>* out, std::vector<Span>* rootTexts, std::string* why) {
  auto number = [](const std::string& s, long* v) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    *v = std::strtol(s.c_str(), nullptr, 10);
    return true;
  };
  std::vector<std::string> path;  // the containers open
  std::vector<Span> opened;       // their headers
  std::set<std::pair<std::string, std::u16string>> found;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 9, "<endobj>\n") == 0) {
      if (path.empty()) return *why = "a closing line at " + std::to_string(at) + " closes nothing", false;
      path.pop_back();
      opened.pop_back();
      at += 9;
      continue;
    }
    if (bytes.compare(at, 8, "<object:") != 0) return *why = "no header at " + std::to_string(at), false;
    bool read = false;
    for (size_t gt = bytes.find('>', at); gt != std::string::npos && gt - at < 1024 && !read; gt = bytes.find('>', gt + 1)) {
      const std::string text = bytes.substr(at + 8, gt - at - 8);  // NAME,type:TYPE,len:N,childobjs:C
      const size_t countAt = text.rfind(",childobjs:");
      const size_t lenAt = countAt == std::string::npos ? countAt : text.rfind(",len:", countAt);
      const size_t typeAt = lenAt == std::string::npos ? lenAt : text.rfind(",type:", lenAt);
      long len = 0, count = 0;
      if (typeAt == std::string::npos || !number(text.substr(lenAt + 5, countAt - lenAt - 5), &len) ||
          !number(text.substr(countAt + 11), &count))
        continue;
      const std::string name = text.substr(0, typeAt), type = text.substr(typeAt + 6, lenAt - typeAt - 6);
      if (len == 0) {
        if (gt + 1 >= bytes.size() || bytes[gt + 1] != '\n') continue;
        path.push_back(name);
        opened.push_back({at, gt + 2});
        at = gt + 2;
        read = true;
        continue;
      }
      const size_t end = gt + 1 + static_cast<size_t>(len);
      if (end > bytes.size() || bytes.compare(end, 9, "<endobj>\n") != 0) continue;
      if (path.size() != 3) rootTexts->push_back({gt + 1, end});
      if (path.size() == 3) {  // root, parameters, container: a record of a store
        const std::pair<std::string, std::u16string> key{path.back(), listed(name, type)};
        if (!written.count(key)) continue;
        if (!found.insert(key).second) return *why = "a record listed once is written twice", false;
        Record r;
        r.box = path.back();
        r.name = name;
        r.type = type;
        r.header = {at, gt + 1};
        r.payload = {gt + 1, end};
        r.closing = {end, end + 9};
        r.boxHeader = opened.back();
        out->push_back(r);
      }
      at = end + 9;
      read = true;
    }
    if (!read) return *why = "no header the store wrote at " + std::to_string(at), false;
  }
  if (!path.empty()) return *why = "the file ends inside a container", false;
  if (found.size() != written.size()) return *why = std::to_string(written.size() - found.size()) + " records listed are not found", false;
  return true;
}

// Whether the damage cannot be seen without a checksum: the damaged file is the sound one with
// payload bytes changed in place (every length as written) and records' names turned into other
// names the writer writes, none the same as another's in its container. The file is then one a
// store could have written: not known to be damaged, a record whose payload changed may be listed
// though its store cannot load it, and one renamed is listed under its new name untold. *root: a
// root text (the version) changed so, which makes the file another version's, set aside whole by
// rule: its records are not lost to damage.
inline bool Unseen(const std::string& damaged, const std::string& sound, const std::vector<Record>& records,
                   const std::vector<Span>& rootTexts, bool printStore, bool* root) {
  struct Piece {
    Span span;
    const Record* named;  // a record's name, else a payload
    bool rootText;
  };
  std::vector<Piece> pieces;
  for (const Span& p : rootTexts) pieces.push_back({p, nullptr, true});
  for (const Record& r : records) {
    pieces.push_back({{r.header.begin + 8, r.header.begin + 8 + r.name.size()}, &r, false});
    pieces.push_back({r.payload, nullptr, false});
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.span.begin < b.span.begin; });
  std::map<std::string, std::set<std::string>> names;  // per container, as they now are
  size_t q = 0, p = 0;
  *root = false;
  for (const Piece& piece : pieces) {
    if (damaged.compare(q, piece.span.begin - p, sound, p, piece.span.begin - p) != 0) return false;
    q += piece.span.begin - p;
    const size_t n = piece.span.end - piece.span.begin;
    if (!piece.named) {
      if (q + n > damaged.size()) return false;
      *root = *root || (piece.rootText && damaged.compare(q, n, sound, piece.span.begin, n) != 0);
      q += n;
    } else {
      // The name ends where the rest of its header does (a name the writer writes holds no ",type").
      const std::string rest = sound.substr(piece.span.end, piece.named->header.end - piece.span.end);
      const size_t e = damaged.find(rest, q);
      if (e == std::string::npos || !WritableName(damaged.substr(q, e - q), printStore) ||
          !names[piece.named->box].insert(damaged.substr(q, e - q)).second)
        return false;
      q = e;
    }
    p = piece.span.end;
  }
  return damaged.compare(q, std::string::npos, sound, p, std::string::npos) == 0;
}

// The name a record lies under in the damaged file when damage changed its name alone, into
// another the writer writes, every other byte of its header, its payload and its closing line
// whole and in one piece after "<object:": a name that cannot be told from one written so, as the
// reader of a sound file cannot. Empty when there is none.
inline std::string RenamedAs(const std::string& damaged, const std::string& sound, const Record& r, bool printStore) {
  const size_t nameEnd = r.header.begin + 8 + r.name.size();
  const std::string rest = sound.substr(nameEnd, r.closing.begin + 8 - nameEnd);  // up to the closing line's end
  for (size_t e = damaged.find(rest); e != std::string::npos; e = damaged.find(rest, e + 1)) {
    const size_t a = e < 8 ? std::string::npos : damaged.rfind("<object:", e - 8);
    if (a == std::string::npos) continue;
    const std::string name = damaged.substr(a + 8, e - a - 8);
    if (name != r.name && WritableName(name, printStore) && name.find("<object:") == std::string::npos) return name;
  }
  return "";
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
inline std::vector<std::string> Attack(const Store& store, long seed, std::string* damagedOut = nullptr,
                                       std::string* soundOut = nullptr, std::string* toldOut = nullptr) {
  std::vector<std::string> faults;
  Rng rng(static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1);
  store.reset();
  store.startUp();
  // Now and then no record at all: the file as a first start leaves it.
  if (Below(rng, 12) != 0) store.compose(rng);
  std::string sound = settingsdamage::ReadHostFile(store.file);
  ReadBack expected = store.records();
  std::vector<Record> records;
  std::vector<Span> rootTexts;
  std::string unread;
  if (!WrittenRecords(sound, expected, store.listed, &records, &rootTexts, &unread)) {
    faults.push_back("sound file not as written: " + unread);
    return faults;
  }
  // Now and then a file that holds the notice of an earlier repair the user has not yet read: its
  // lines' ends rewritten CR LF (the payloads left as they are), which loses nothing, and the
  // store started on it.
  if (Below(rng, 8) == 0) {
    std::string crlf;
    size_t from = 0;
    auto lineEnds = [&](size_t to) {
      for (size_t i = from; i < to; ++i) crlf += sound[i] == '\n' ? "\r\n" : std::string(1, sound[i]);
    };
    std::vector<Span> payloads = rootTexts;
    for (const Record& r : records) payloads.push_back(r.payload);
    std::sort(payloads.begin(), payloads.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (const Span& p : payloads) {
      lineEnds(p.begin);
      crlf.append(sound, p.begin, p.end - p.begin);
      from = p.end;
    }
    lineEnds(sound.size());
    { std::ofstream(store.file, std::ios::binary | std::ios::trunc) << crlf; }
    store.startUp();
    sound = settingsdamage::ReadHostFile(store.file);
    expected = store.records();
    records.clear();
    rootTexts.clear();
    if (!WrittenRecords(sound, expected, store.listed, &records, &rootTexts, &unread)) {
      faults.push_back("repaired file not as written: " + unread);
      return faults;
    }
  }

  Traced t(sound);
  const size_t damages = 1 + Below(rng, 3);
  size_t last = std::string::npos;
  for (size_t i = 0; i < damages; ++i) DamageOnce(rng, &t, store.printStore, &last);
  if (damagedOut) *damagedOut = t.bytes;
  if (soundOut) *soundOut = sound;
  std::string how;
  for (const std::string& w : t.what) how += (how.empty() ? "" : "; ") + w;
  auto fault = [&](const std::string& kind, const std::string& detail) { faults.push_back(kind + ": " + detail + " [" + how + "]"); };

  store.reset();
  { std::ofstream(store.file, std::ios::binary | std::ios::trunc) << t.bytes; }
  store.startUp();
  const std::string after = settingsdamage::ReadHostFile(store.file);
  const std::optional<CfgRepairNotice> notice = store.notice();
  const ReadBack read = store.records();
  if (toldOut) {
    std::string& o = *toldOut;
    o = notice ? "notice of kind " + std::to_string(notice->kind) + "\nlost:" : "no notice\n";
    for (const std::u16string& n : notice ? notice->lost : std::vector<std::u16string>()) o += " [" + Narrow(n) + "]";
    o += notice ? "\nrecovered:" : "";
    for (const std::u16string& n : notice ? notice->recovered : std::vector<std::u16string>()) o += " [" + Narrow(n) + "]";
    o += "\nlisted:";
    for (const auto& [key, content] : read) o += " [" + key.first + "/" + Narrow(key.second) + (content.empty() ? " (cannot be loaded)]" : "]");
    o += "\n";
  }

  // The damaged file is kept aside whenever it was written over.
  if (!t.bytes.empty() && after != t.bytes) {
    const std::vector<std::string> backups = Backups(store.file);
    if (std::find(backups.begin(), backups.end(), t.bytes) == backups.end()) fault("not kept aside", "the damaged file was written over with no backup of it");
  }

  bool unseenRoot = false;
  const bool unseen = Unseen(t.bytes, sound, records, rootTexts, store.printStore, &unseenRoot);
  // The names records were turned into, unseen: listed under them untold.
  std::set<std::pair<std::string, std::u16string>> renamed;
  // The records kept that the user is told to check.
  const std::set<std::u16string> recovered = notice ? std::set<std::u16string>(notice->recovered.begin(), notice->recovered.end())
                                                    : std::set<std::u16string>();

  // Contents each container's records give.
  std::map<std::string, std::set<std::string>> holders;
  for (const auto& [key, content] : read)
    if (!content.empty()) holders[content].insert(key.first);

  std::set<std::pair<std::string, std::u16string>> soundKeys;
  for (const auto& [key, content] : expected) soundKeys.insert(key);
  size_t lostTraceable = 0, lostAny = 0;
  std::vector<std::u16string> mustName;
  // A root text (the version) changed inside its payload alone, its header and closing line whole:
  // the file is another version's by its text, whatever other damage it holds, and one set aside
  // whole for it, and told, loses none of its records to the damage.
  bool otherVersion = false;
  for (const Span& text : rootTexts) {
    const size_t header = sound.rfind("<object:", text.begin);
    const std::string before = sound.substr(header, text.begin - header);
    for (size_t at = t.bytes.find(before); at != std::string::npos; at = t.bytes.find(before, at + 1)) {
      const size_t body = at + before.size(), n = text.end - text.begin;
      otherVersion = otherVersion || (t.bytes.compare(body + n, 8, "<endobj>") == 0 && t.bytes.compare(body, n, sound, text.begin, n) != 0);
    }
  }
  otherVersion = otherVersion && notice && notice->kind == CfgRepairNotice::kSetAside;
  for (const Record& r : unseenRoot || otherVersion ? std::vector<Record>() : records) {
    const std::u16string name = store.listed(r.name, r.type);
    const std::string& content = expected.at({r.box, name});
    // Header, payload and closing mark; the closing line's end is the format's line end.
    const bool intact = t.Survives(r.header.begin, r.closing.begin + 8);
    const auto got = read.find({r.box, name});
    const bool kept = got != read.end() && got->second == content;
    const bool keptChanged = got != read.end() && !intact;  // a payload changed undetectably is still the record
    const std::string newName = RenamedAs(t.bytes, sound, r, store.printStore);
    const bool keptRenamed = !newName.empty() && read.count({r.box, store.listed(newName, r.type)});
    if (keptRenamed) renamed.insert({r.box, store.listed(newName, r.type)});
    // Kept under another name, which the user is told to check: a damaged header read as it stands.
    const bool keptRecovered = !intact && std::any_of(read.begin(), read.end(), [&](const auto& kv) {
      return kv.first.first == r.box && kv.second == content && recovered.count(kv.first.second) && !soundKeys.count(kv.first);
    });
    // A record written twice whose copies now differ (damage inside one payload) is two records
    // of one name, which the reader cannot tell apart: of those one is kept and the other told.
    const bool twiceTold = intact && t.Copies(r.header.begin, r.header.end) > 1 && notice &&
                           (std::count(notice->lost.begin(), notice->lost.end(), name) + recovered.count(name)) > 0;
    if (intact && !kept && !twiceTold) {
      fault(holders.count(content) && !holders[content].count(r.box) ? "intact record misplaced" : "intact record lost",
            r.box + "/" + Narrow(name));
    }
    if (!content.empty() && holders.count(content))
      for (const std::string& box : holders[content])
        if (box != r.box) fault("record in another container", r.box + "/" + Narrow(name) + " read in " + box);
    if (kept || keptChanged || keptRecovered || keptRenamed || (unseen && !intact) || r.box == store.untoldBox) continue;
    // A record of which nothing is left, nor its container's header (whose count tells how many
    // it held), is not known to the file: a notice that every setting that could be read was kept
    // is true of it.
    if (t.AnyByteOf(r.header.begin, r.closing.end) || t.Survives(r.boxHeader.begin, r.boxHeader.end)) ++lostAny;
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
  // container had is told as recovered (its name may be damaged).
  for (const auto& [key, content] : read) {
    if (key.first == store.untoldBox) continue;
    if (content.empty() && !unseen) fault("listed but cannot be loaded", key.first + "/" + Narrow(key.second));
    if (!soundKeys.count(key) && !recovered.count(key.second) && !renamed.count(key) && !unseen)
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
    std::string damaged, sound, told;
    const std::vector<std::string> faults = Attack(store, seed, &damaged, &sound, &told);
    if (faults.empty()) continue;
    // With SETTINGS_ATTACK_SAVE naming a folder, a failing seed's sound and damaged files are
    // written there, seed-N.sound and seed-N.damaged, with what the start told and listed,
    // seed-N.told.
    if (const char* folder = std::getenv("SETTINGS_ATTACK_SAVE")) {
      const std::string base = std::string(folder) + "/seed-" + std::to_string(seed);
      std::ofstream(base + ".sound", std::ios::binary) << sound;
      std::ofstream(base + ".damaged", std::ios::binary) << damaged;
      std::ofstream(base + ".told", std::ios::binary) << told;
    }
    for (const std::string& f : faults) {
      ADD_FAILURE() << "seed " << seed << ": " << f;
      firstOfKind.emplace(f.substr(0, f.find(':')), seed);
    }
    if (DumpFailures()) std::printf("SEED %ld FILE %zu BYTES\n%s\nEND %ld\n", seed, damaged.size(), Hex(damaged).c_str(), seed);
  }
  for (const auto& [kind, seed] : firstOfKind) std::printf("KIND\t%s\t%ld\n", kind.c_str(), seed);
}

}  // namespace settingsattack
