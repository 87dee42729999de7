// Reading a settings file's bytes into its tree, whatever damage they hold: the reader, which goes
// through the bytes once and reports what it found where, and the two ways of building the tree
// from that report, by the nesting of the closing lines or by the writer's layout.
#include "cfgsalvage.h"

#include <strsafe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char kClosingLine[] = "<endobj>\n";
constexpr size_t kClosingSize = sizeof kClosingLine - 1;
constexpr size_t kNone = static_cast<size_t>(-1);
// How far apart the marks of one header may lie: a name or a type of 128 bytes and a number.
constexpr size_t kHeaderSpan = 140;
// A closing line and the shortest header after it ("<object:x,type:y,len:1,childobjs:0>").
constexpr size_t kZeroedHeader = kClosingSize + 36;

// ---- What the reader reports ----------------------------------------------------------------------

enum class Kind {
  kOpen,    // the header of a node without payload (a container)
  kRecord,  // a node with its payload, and its closing line when there is one
  kClose,   // a closing line that no record took
  kLost,    // a record that cannot be read: as much of its header as can be, and what followed
  kJunk,    // bytes of no shape
};

struct Token {
  Kind kind = Kind::kJunk;
  size_t begin = 0, end = 0;  // its bytes in the file
  std::string name, type;
  bool nameRead = true;     // the name is the one written (else a damaged header hid it)
  int32_t childcount = -1;  // a container's count as its header says; -1 when it cannot be read
  size_t body = 0;          // a record's payload
  int32_t len = 0;
  bool damaged = false;     // its header is not the writer's, though it was read
};

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTypeLetter(char c) { return c >= 'a' && c <= 'z'; }

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The type word a damaged header shows, or the one of the writer's it is a damaged copy of.
std::string KnownType(const std::string& type) {
  for (const char* word : {"null", "string", "binary", "escbinary"})
    if (type == word || (!type.empty() && EditDistance(type, word) <= 2)) return word;
  return type;
}

class Reader {
 public:
  Reader(const CfgDialect& dialect, const std::string& bytes, const std::vector<std::string>& containers)
      : dialect_(dialect), bytes_(bytes), containers_(containers) {}

  void Run() {
    while (pos_ < n()) {
      const size_t at = pos_;
      const char c = bytes_[at];
      if (IsLineEnd(c)) {
        // The writer puts no line end between nodes.
        partial = true;
        ++pos_;
        continue;
      }
      if (const size_t closing = ClosingAt(at)) {
        if (bytes_[at + closing - 1] != '\n') partial = true;
        if (closing > kClosingSize) partial = true;
        Emit(Kind::kClose, at, at + closing);
        pos_ = at + closing;
        continue;
      }
      if (c == '<') {
        Probe probe;
        Shape shape = ProbeHeader(at, &probe, true);
        const bool strict = shape == Shape::kRecord;
        if (!strict) shape = ProbeHeader(at, &probe, false);
        if (shape == Shape::kRecord) {
          TakeHeader(probe, !strict);
          continue;
        }
        if (shape == Shape::kPayloadMismatch && Mismatched(probe)) continue;
      }
      Region(at);
      pos_ = std::max(pos_, at + 1);
    }
  }

  std::vector<Token> tokens;
  bool partial = false;

 private:
  enum class Shape { kOther, kRecord, kPayloadMismatch };
  struct Probe {
    size_t start = 0;  // the "<"
    size_t body = 0;   // the first byte after the header (and its line end)
    std::string text;  // between "<" and ">", with the trailing comma
    CfgHeaderFields fields{};
    bool otherLineEnd = false;  // the header's line end is not the writer's line feed
  };

  // What a damaged region shows of a header.
  struct Evidence {
    size_t start = 0, end = 0;
    std::string name, type;
    bool nameRead = false;
    bool hasLen = false;
    int64_t len = 0;
    int32_t childcount = -1;
    std::vector<size_t> bodies;  // where its payload may begin
    bool container = false;
  };

  size_t n() const { return bytes_.size(); }

  bool NameHeld(const std::string& name) const {
    WCHAR wide[129] = {};
    return MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide, ARRAYSIZE(wide)) > 0 &&
           CfgFileHlper::CfgFile_NameFits(wide, dialect_);
  }

  bool IsContainerName(const std::string& name) const {
    return std::find(containers_.begin(), containers_.end(), name) != containers_.end();
  }

  void Emit(Kind kind, size_t begin, size_t end) {
    Token t;
    t.kind = kind;
    t.begin = begin;
    t.end = end;
    tokens.push_back(std::move(t));
  }

  // The length of a line end at p: the writer's line feed, or the carriage return and line feed
  // or the lone carriage return an editor that rewrites line ends leaves in its place; 0 when
  // there is none.
  size_t LineEndAt(size_t p) const {
    if (p >= n()) return 0;
    if (bytes_[p] == '\n') return 1;
    if (bytes_[p] == '\r') return p + 1 < n() && bytes_[p + 1] == '\n' ? 2 : 1;
    return 0;
  }

  // The length of a sound closing line at p ("<endobj>" alone ends a file), or 0.
  size_t ClosingAt(size_t p) const {
    constexpr size_t word = kClosingSize - 1;  // "<endobj>"
    if (p >= n() || bytes_.compare(p, word, kClosingLine, word) != 0) return 0;
    if (const size_t end = LineEndAt(p + word)) return word + end;
    return p + word == n() ? word : 0;
  }

  // The bytes from p to the end of the file when they are the beginning of a closing line (the
  // file was cut in it), or 0. A "<" alone may as well begin a header.
  size_t ClosingCutAt(size_t p) const {
    if (p + 1 >= n() || n() - p > kClosingSize) return 0;
    return bytes_.compare(p, n() - p, kClosingLine, n() - p) == 0 ? n() - p : 0;
  }

  // The bytes at p differing from word; bytes past the end of the file all differ.
  size_t Mismatches(size_t p, std::string_view word) const {
    size_t m = 0;
    for (size_t i = 0; i < word.size(); ++i)
      if (p + i >= n() || bytes_[p + i] != word[i]) ++m;
    return m;
  }

  // The length of a closing line at p with at most two of its bytes damaged, or 0.
  size_t DamagedClosingAt(size_t p) const {
    if (p >= n()) return 0;
    if (Mismatches(p, "<endobj>") > 2) return 0;
    const size_t lineEnd = LineEndAt(p + kClosingSize - 1);
    if (lineEnd) return kClosingSize - 1 + lineEnd;
    if (p + kClosingSize - 1 >= n()) return n() - p;
    // Its line feed damaged: the byte after it is where the next node begins.
    return Mismatches(p, kClosingLine) <= 2 ? kClosingSize : 0;
  }

  // The header at the "<" at p by the format's rule: it ends at the first ">" after which its
  // text holds "childobjs" or "endobj". The position of that ">", or npos when the header does
  // not end within the header buffer.
  size_t HeaderEnd(size_t p) const {
    bool complete = false;
    // The buffer keeps the text and the comma put in place of ">".
    for (size_t i = p + 1; i < n() && i - (p + 1) < kCfgHeaderSize - 1; ++i) {
      if (bytes_[i] == '>' && complete) return i;
      const size_t had = i - p;  // bytes of text so far, this one included
      if ((had >= 9 && bytes_.compare(i - 8, 9, "childobjs") == 0) || (had >= 6 && bytes_.compare(i - 5, 6, "endobj") == 0))
        complete = true;
    }
    return std::string::npos;
  }

  // Whether the header at p reads, and, when it does, whether its payload fits. Strictly, the
  // header must have the writer's own shape; else it need only read as the format reads it
  // (keys not compared, numbers read up to their first other character), without running into
  // the next line's header, and be followed by what follows a header.
  Shape ProbeHeader(size_t p, Probe* probe, bool strict) const {
    const size_t prefix = strict ? 8 : 7;  // "<object:", or "<object" as the format reads it
    if (bytes_.compare(p, prefix, "<object:", prefix) != 0) return Shape::kOther;
    const size_t gt = HeaderEnd(p);
    if (gt == std::string::npos) return Shape::kOther;
    probe->start = p;
    probe->text.assign(bytes_, p + 1, gt - p - 1);
    probe->text += ',';
    CfgHeaderFields& f = probe->fields;
    if (!CfgFile_ReadFields(probe->text.c_str(), dialect_, &f) || f.nameLen > 127) return Shape::kOther;
    const std::string& t = probe->text;
    if (strict) {
      // Written back from its fields, the header must give its own bytes. A name that holds a
      // comma reads back in the scan source's dialect only up to it; the rest of it is the name
      // as written.
      char tail[kCfgHeaderSize];
      const int tailLen = snprintf(tail, sizeof tail, ",type:%.*s,len:%d,childobjs:%d,", static_cast<int>(f.typeLen),
                                   t.c_str() + f.typeStart, f.len, f.childcount);
      if (tailLen <= 0 || static_cast<size_t>(tailLen) >= sizeof tail) return Shape::kOther;
      const size_t nameEnd = f.nameStart + f.nameLen;
      if (f.nameStart != 7 || t.size() < nameEnd + static_cast<size_t>(tailLen) ||
          t.compare(t.size() - static_cast<size_t>(tailLen), static_cast<size_t>(tailLen), tail) != 0)
        return Shape::kOther;
      const size_t middle = t.size() - static_cast<size_t>(tailLen) - nameEnd;
      if (middle > 0 && !(dialect_.nameEndsAtFirstComma && t[nameEnd] == ',')) return Shape::kOther;
    } else if (t.find("\n<") != std::string::npos || t.find("\r<") != std::string::npos ||
               t.find("<endobj", f.nameStart + f.nameLen) != std::string::npos ||
               t.find("<object:", f.nameStart + f.nameLen) != std::string::npos) {
      // It took in the next header, or its payload up to a closing line (a name may hold such
      // text, the fields after it do not): its own end was damaged.
      return Shape::kOther;
    }
    probe->body = gt + 1;
    if (f.len <= 0) {
      // The writer puts a line feed after a header without payload; the format's reader takes the
      // next header at once too.
      const size_t lineEnd = LineEndAt(probe->body);
      if (!lineEnd && (strict || probe->body >= n() || bytes_[probe->body] != '<')) return Shape::kOther;
      probe->otherLineEnd = lineEnd > 0 && bytes_[probe->body] == '\r';
      probe->body += lineEnd;
      return Shape::kRecord;
    }
    const uint64_t end = static_cast<uint64_t>(probe->body) + static_cast<uint64_t>(f.len);
    if (f.len > kCfgMaxPayload || end > n() || !ClosingAt(static_cast<size_t>(end))) return Shape::kPayloadMismatch;
    return Shape::kRecord;
  }

  // The first position at or after from where a header or a closing line of the writer's shape
  // begins; the end of the file when there is none.
  size_t NextSound(size_t from) const {
    for (size_t p = from; p < n(); ++p) {
      if (bytes_[p] != '<') continue;
      Probe probe;
      if (ClosingAt(p) || ProbeHeader(p, &probe, true) != Shape::kOther) return p;
    }
    return n();
  }

  // Whether a payload may end at e: its closing line follows (damaged in at most two bytes, or
  // cut by the end of the file), or the file ends, or the next header of the writer's shape
  // begins (the closing line was lost). *closing: the bytes of the closing line there.
  bool PayloadEndsAt(size_t e, size_t* closing) const {
    *closing = 0;
    if (e > n()) return false;
    if (e == n()) return true;
    if ((*closing = ClosingAt(e)) != 0) return true;
    if ((*closing = ClosingCutAt(e)) != 0) return true;
    // The file cut in what came next.
    if (e + 1 == n() && bytes_[e] == '<') return (*closing = 1) != 0;
    Probe probe;
    if (bytes_[e] == '<' && ProbeHeader(e, &probe, true) != Shape::kOther) return true;
    return (*closing = DamagedClosingAt(e)) != 0;
  }

  // Whether the count bytes at p read as zeros.
  bool ZeroedAt(size_t p, size_t count) const {
    if (p + count > n()) return false;
    for (size_t i = 0; i < count; ++i)
      if (bytes_[p + i] != 0) return false;
    return true;
  }

  // Whether bytes hold more than line ends.
  bool HasContent(size_t from, size_t to) const {
    for (size_t p = from; p < to && p < n(); ++p)
      if (!IsLineEnd(bytes_[p])) return true;
    return false;
  }

  // A record read: its payload is the len bytes at body. A node without children that the writer
  // makes a container (type "null", or a container of the layout's name) whose payload is no more
  // than a line end is that container with a damaged length.
  void EmitRecord(const std::string& name, const std::string& type, size_t begin, size_t body, int32_t len,
                  size_t closing, bool damaged, bool nameRead = true) {
    const size_t end = body + static_cast<size_t>(len);
    const bool onlyLineEnds = len <= 2 && !HasContent(body, end);
    if (onlyLineEnds && (type == "null" || IsContainerName(name))) {
      partial = true;
      Token open;
      open.kind = Kind::kOpen;
      open.begin = begin;
      open.end = end;
      open.name = name;
      open.type = "null";
      open.damaged = true;
      tokens.push_back(std::move(open));
      if (closing) Emit(Kind::kClose, end, end + closing);
      pos_ = end + closing;
      return;
    }
    Token t;
    t.kind = Kind::kRecord;
    t.begin = begin;
    t.end = end + closing;
    t.name = name;
    t.type = type;
    t.nameRead = nameRead;
    t.body = body;
    t.len = len;
    t.damaged = damaged;
    if (damaged || !closing) partial = true;
    tokens.push_back(std::move(t));
    pos_ = end + closing;
  }

  void EmitOpen(const std::string& name, const std::string& type, int32_t childcount, size_t begin, size_t end,
                bool damaged, bool nameRead = true) {
    Token t;
    t.kind = Kind::kOpen;
    t.begin = begin;
    t.end = end;
    t.name = name;
    t.type = type.empty() ? "null" : type;
    t.childcount = childcount;
    t.damaged = damaged;
    t.nameRead = nameRead;
    if (damaged) partial = true;
    tokens.push_back(std::move(t));
  }

  void EmitLost(const std::string& name, const std::string& type, bool nameRead, size_t begin, size_t end) {
    partial = true;
    Token t;
    t.kind = Kind::kLost;
    t.begin = begin;
    t.end = end;
    t.name = nameRead ? name : "";
    t.type = type;
    t.nameRead = nameRead;
    tokens.push_back(std::move(t));
  }

  std::string NameOf(const Probe& probe) const {
    return probe.text.substr(probe.fields.nameStart, std::min<size_t>(probe.fields.nameLen, 127));
  }
  std::string TypeOf(const Probe& probe) const {
    return probe.text.substr(probe.fields.typeStart, std::min<size_t>(probe.fields.typeLen, 127));
  }

  // A header that reads, followed by what follows a header.
  void TakeHeader(const Probe& probe, bool damaged) {
    if (damaged || probe.otherLineEnd) partial = true;
    const CfgHeaderFields& f = probe.fields;
    if (f.len <= 0) {
      EmitOpen(NameOf(probe), TypeOf(probe), f.childcount, probe.start, probe.body, damaged);
      pos_ = probe.body;
      return;
    }
    const size_t end = probe.body + static_cast<size_t>(f.len);
    EmitRecord(NameOf(probe), TypeOf(probe), probe.start, probe.body, f.len, ClosingAt(end), damaged);
  }

  // A header that reads whose payload is not followed by its closing line. True when it was
  // taken all the same.
  bool Mismatched(const Probe& probe) {
    const size_t body = probe.body;
    const CfgHeaderFields& f = probe.fields;
    const size_t lineEnd = LineEndAt(body);
    if (lineEnd && body + lineEnd < n() && NextSound(body + lineEnd) == body + lineEnd) {
      // Followed by the line end of a header without payload and by the next header: the length
      // is what was damaged, and the node is a container.
      EmitOpen(NameOf(probe), TypeOf(probe), f.childcount, probe.start, body + lineEnd, true);
      pos_ = body + lineEnd;
      return true;
    }
    Probe again;
    if (NextSound(body) == body && ProbeHeader(body, &again, true) != Shape::kOther && again.text == probe.text) {
      // The header written twice: the record follows the second one.
      partial = true;
      pos_ = body;
      return true;
    }
    // The closing line lost or damaged: the payload still ends where its length says.
    size_t closing = 0;
    const uint64_t end = static_cast<uint64_t>(body) + static_cast<uint64_t>(f.len);
    if (f.len <= kCfgMaxPayload && end <= n() && PayloadEndsAt(static_cast<size_t>(end), &closing)) {
      EmitRecord(NameOf(probe), TypeOf(probe), probe.start, body, f.len, closing, true);
      return true;
    }
    return false;
  }

  // Whether the 8 bytes at q are "<object:" with at most two of them damaged, or its end after
  // bytes the damage zeroed (or the file's beginning cut). Positions before the file count as cut.
  bool HeaderBeginsAt(int64_t q) const {
    static constexpr char kPrefix[] = "<object:";
    size_t wrong = 0, gone = 0;
    bool seen = false;  // a byte of the prefix was there
    for (int64_t i = 0; i < 8; ++i) {
      const int64_t p = q + i;
      if (p < 0) {
        if (seen) return false;
        ++gone;
        continue;
      }
      const char c = bytes_[static_cast<size_t>(p)];
      if (c == 0 && !seen) {
        ++gone;
        continue;
      }
      seen = true;
      if (c != kPrefix[i]) ++wrong;
    }
    if (!seen) return false;
    return gone > 0 ? wrong == 0 : wrong <= 2;
  }

  // The header that a group of marks (",type:", ",len:", "childobjs:", each at its position or
  // kNone) shows, the marks a damaged byte hid found beside the others.
  Evidence ReadEvidence(size_t s, size_t r, size_t t, size_t l, size_t c) const {
    Evidence e;
    if (t == kNone && l != kNone) {
      size_t v = l;
      while (v > s && IsTypeLetter(bytes_[v - 1])) --v;
      if (v < l && v >= s + 6 && Mismatches(v - 6, ",type:") <= 2) t = v - 6;
    }
    if (l == kNone && t != kNone) {
      size_t v = t + 6;
      while (v < r && IsTypeLetter(bytes_[v])) ++v;
      if (v > t + 6 && Mismatches(v, ",len:") <= 2) l = v;
    }
    if (l == kNone && c != kNone && c > s) {
      size_t v = c - 1;  // the comma before "childobjs:"
      while (v > s && (IsDigit(bytes_[v - 1]) || bytes_[v - 1] == '-')) --v;
      if (v < c - 1 && v >= s + 5 && Mismatches(v - 5, ",len:") <= 2) l = v - 5;
    }
    if (c == kNone && l != kNone) {
      size_t v = l + 5;
      while (v < r && (IsDigit(bytes_[v]) || bytes_[v] == '-')) ++v;
      if (v > l + 5 && Mismatches(v, ",childobjs:") <= 2) c = v + 1;
    }
    const size_t first = std::min({t, l, c});
    e.start = first;
    // The name: after "<object:" (damaged in at most two bytes, or its beginning zeroed or cut),
    // else after the zeros or the line end before it (not known to be whole).
    std::string candidate;
    if (t != kNone) {
      const int64_t lowest = std::max<int64_t>(static_cast<int64_t>(s) - (s == 0 ? 7 : 0),
                                               static_cast<int64_t>(t) - 8 - 128);
      for (int64_t q = lowest; q + 8 <= static_cast<int64_t>(t); ++q) {
        if (HeaderBeginsAt(q)) {
          e.start = static_cast<size_t>(std::max<int64_t>(q, 0));
          e.name = bytes_.substr(static_cast<size_t>(q + 8), std::min<size_t>(t - static_cast<size_t>(q + 8), 127));
          e.nameRead = e.name.find('\0') == std::string::npos;
          break;
        }
      }
      if (!e.nameRead) {
        size_t v = t;
        while (v > s && v + 128 > t && bytes_[v - 1] != 0 && !IsLineEnd(bytes_[v - 1])) --v;
        candidate = bytes_.substr(v, std::min<size_t>(t - v, 127));
        if (e.start > v) e.start = v;
      }
      const size_t typeEnd = l != kNone && l > t + 6 ? l : t + 6;
      size_t v = t + 6;
      while (v < typeEnd && v < r && v - t - 6 < 127) ++v;
      if (l == kNone)
        while (v < r && IsTypeLetter(bytes_[v]) && v - t - 6 < 127) ++v;
      e.type = bytes_.substr(t + 6, v - t - 6);
    }
    if (l != kNone) {
      const size_t from = l + 5;
      size_t v = from;
      if (v < r && bytes_[v] == '-') ++v;
      while (v < r && IsDigit(bytes_[v]) && v - from < 11) ++v;
      const bool digits = v > from && IsDigit(bytes_[v - 1]);
      if (digits && (c == kNone || v + 1 == c)) {
        e.hasLen = true;
        e.len = 0;
        for (size_t i = from; i < v; ++i)
          if (IsDigit(bytes_[i])) e.len = e.len * 10 + (bytes_[i] - '0');
        if (bytes_[from] == '-') e.len = -e.len;
      }
    }
    if (c != kNone) {
      size_t v = c + 10;
      int64_t count = 0;
      while (v < n() && IsDigit(bytes_[v]) && v - c < 20) count = std::min<int64_t>(count * 10 + (bytes_[v++] - '0'), INT32_MAX);
      if (v > c + 10) e.childcount = static_cast<int32_t>(count);
      if (v < n() && bytes_[v] == '>') {
        e.bodies.push_back(v + 1);
      } else {
        // The ">" or the count damaged: the payload begins one or two bytes on.
        e.bodies.push_back(v + 1);
        e.bodies.push_back(v + 2);
      }
      e.end = e.bodies.front();
    } else {
      e.end = std::max({t == kNone ? 0 : t + 6, l == kNone ? 0 : l + 5}) + 1;
    }
    const std::string& shownName = e.nameRead ? e.name : candidate;
    e.container = e.hasLen ? e.len <= 0 : (e.type.compare(0, 4, "null") == 0 || IsContainerName(shownName));
    if (e.container) {
      // A container's name counts when it is whole, or when it is one of the layout's.
      if (!e.nameRead && IsContainerName(candidate)) {
        e.name = candidate;
        e.nameRead = true;
      }
      // Its line end.
      size_t v = e.end;
      while (v < r && v < e.end + 4 && !IsLineEnd(bytes_[v]) && bytes_[v] != '<') ++v;
      e.end = std::min(r, v + LineEndAt(v));
    }
    return e;
  }

  // The headers a damaged region shows, in order: groups of their marks.
  std::vector<Evidence> FindHeaders(size_t s, size_t r) const {
    struct Mark {
      size_t at;
      int kind;  // 0 ",type:", 1 ",len:", 2 "childobjs:"
    };
    std::vector<Mark> marks;
    const std::string_view region(bytes_.data() + s, r - s);
    static constexpr const char* kWords[] = {",type:", ",len:", "childobjs:"};
    for (int kind = 0; kind < 3; ++kind)
      for (size_t p = region.find(kWords[kind]); p != std::string_view::npos; p = region.find(kWords[kind], p + 1))
        marks.push_back({s + p, kind});
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.at < b.at; });
    std::vector<std::vector<Mark>> groups;
    for (const Mark& m : marks) {
      if (!groups.empty() && m.kind > groups.back().back().kind && m.at - groups.back().back().at <= kHeaderSpan)
        groups.back().push_back(m);
      else
        groups.push_back({m});
    }
    std::vector<Evidence> found;
    for (size_t i = 0; i < groups.size(); ++i) {
      const std::vector<Mark>& g = groups[i];
      // A lone mark just before a header's ",type:" lies in that header's name.
      if (g.size() == 1 && i + 1 < groups.size() && groups[i + 1][0].kind == 0 &&
          groups[i + 1][0].at - g[0].at <= kHeaderSpan)
        continue;
      size_t at[3] = {kNone, kNone, kNone};
      for (const Mark& m : g) at[m.kind] = m.at;
      // A header's name lies after the header before it.
      const size_t from = found.empty() ? s : found.back().end;
      Evidence e = ReadEvidence(from, r, at[0], at[1], at[2]);
      // A lone ",type:" is a header's only when its beginning shows.
      if (g.size() == 1 && g[0].kind == 0 && !e.nameRead) continue;
      // Marks without a name that follow a header on its own line are the rest of that header.
      if (!found.empty() && !e.nameRead && e.start >= found.back().end && e.start - found.back().end <= kHeaderSpan &&
          !std::any_of(bytes_.begin() + static_cast<std::ptrdiff_t>(found.back().end),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(e.start),
                       [](char c) { return c == 0 || c == '<' || IsLineEnd(c); }))
        continue;
      e.start = std::max(e.start, from);
      found.push_back(std::move(e));
    }
    return found;
  }

  // Bytes from a to r with no header in them: a record lost there when a closing line ends them
  // (its header was lost or damaged beyond reading: its name cannot be read), else stray bytes.
  void JunkThenClose(size_t a, size_t r) {
    pos_ = r;
    if (!HasContent(a, r)) return;
    partial = true;
    if (r < n())
      if (const size_t closing = ClosingAt(r)) {
        EmitLost("", "", false, a, r + closing);
        pos_ = r + closing;
        return;
      }
    Emit(Kind::kJunk, a, r);
  }

  // Bytes from s that are not of the writer's shape, up to the next header or closing line that
  // is: a damaged closing line, damaged headers (read when their length leads to their closing
  // line, else the record named lost), and stray bytes.
  void Region(size_t s) {
    partial = true;
    if (const size_t closing = DamagedClosingAt(s)) {
      Emit(Kind::kClose, s, s + closing);
      pos_ = s + closing;
      return;
    }
    if (const size_t cut = ClosingCutAt(s)) {
      Emit(Kind::kClose, s, s + cut);
      pos_ = s + cut;
      return;
    }
    const size_t r = NextSound(s + 1);
    const std::vector<Evidence> headers = FindHeaders(s, r);
    size_t cursor = s;
    for (size_t i = 0; i < headers.size(); ++i) {
      const Evidence& e = headers[i];
      if (e.start > cursor && HasContent(cursor, e.start)) Emit(Kind::kJunk, cursor, e.start);
      if (e.container) {
        EmitOpen(e.nameRead ? e.name : "", "null", e.childcount, e.start, e.end, true, e.nameRead);
        cursor = std::max(cursor, e.end);
        continue;
      }
      // A name the dialect cannot hold (as earlier releases wrote some) would not read back.
      if (e.hasLen && e.len > 0 && e.len <= kCfgMaxPayload && e.nameRead && NameHeld(e.name)) {
        for (size_t body : e.bodies) {
          size_t closing = 0;
          if (body + static_cast<size_t>(e.len) <= n() && PayloadEndsAt(body + static_cast<size_t>(e.len), &closing)) {
            EmitRecord(e.name, KnownType(e.type), e.start, body, static_cast<int32_t>(e.len), closing, true);
            return;
          }
        }
      }
      const size_t next = i + 1 < headers.size() ? headers[i + 1].start : r;
      if (i + 1 == headers.size() && r < n() && ClosingAt(r)) {
        // The closing line there is this record's own, unless its own closing line and whatever
        // header followed it read as zeros where its payload ends: the closing line there is then
        // another record's, whose remains lie between and whose name cannot be read.
        const size_t own = e.hasLen && e.len > 0 && !e.bodies.empty() ? e.bodies.front() + static_cast<size_t>(e.len) : kNone;
        if (own != kNone && own >= e.end && own + kZeroedHeader < r && ZeroedAt(own, kZeroedHeader)) {
          EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, own + kClosingSize);
          JunkThenClose(own + kClosingSize, r);
          return;
        }
        const size_t closing = ClosingAt(r);
        EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, r + closing);
        pos_ = r + closing;
        return;
      }
      EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, next);
      cursor = next;
    }
    JunkThenClose(cursor, r);
  }

  const CfgDialect& dialect_;
  const std::string& bytes_;
  const std::vector<std::string>& containers_;
  size_t pos_ = 0;
};

// ---- Building the tree ------------------------------------------------------------------------------

CfgObject* NodeOf(const Token& t, const std::string& bytes) {
  if (t.kind == Kind::kRecord)
    return CfgFileHlper::NewNode(t.name.c_str(), t.type.c_str(), t.len, 0, bytes.data() + t.body);
  return CfgFileHlper::NewNode(t.name.c_str(), t.type.c_str(), 0, std::max(t.childcount, 0));
}

void Attach(CfgObject* parent, CfgObject* node) {
  node->parent = parent;
  parent->children.push_back(node);
}

CfgObject* NewRoot() { return CfgFileHlper::NewNode("cfgobj", "null", 0, 0); }

// Makes every node's child count the number of its children read, and tells whether any header
// said otherwise: a count is damage of its header alone, and the children are what counts.
bool CountsDiffer(CfgObject* node) {
  bool differ = node->childcount != static_cast<int32_t>(node->children.size());
  node->childcount = static_cast<int32_t>(node->children.size());
  for (CfgObject* child : node->children) differ = CountsDiffer(child) || differ;
  return differ;
}

struct Result {
  CfgObject* root = nullptr;
  bool partial = false;
  bool stopped = false;
};

// The tree as the format reads it: the first node is the root (made when the first node read is a
// record), and the closing lines' nesting gives the rest.
// Drops a container whose damaged header showed no name, once it turns out to hold nothing: nothing
// of the user's is lost with it, and a node without a name is no node of the writer's.
void DropIfNothing(CfgObject* node, bool unnamed) {
  if (!unnamed || !node->children.empty() || !node->parent) return;
  std::vector<CfgObject*>& kids = node->parent->children;
  if (!kids.empty() && kids.back() == node)
    kids.pop_back();
  else
    kids.erase(std::find(kids.begin(), kids.end(), node));
  CfgFileHlper::FreeObject(node);
}

Result BuildNested(const std::vector<Token>& tokens, const std::string& bytes, CfgDamage* damage) {
  Result out;
  std::vector<CfgObject*> stack;
  std::vector<bool> unnamed;  // beside stack
  bool rootOpen = false;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Kind::kOpen:
      case Kind::kRecord: {
        if (t.kind == Kind::kOpen && stack.size() >= static_cast<size_t>(kCfgMaxDepth)) {
          out.stopped = true;
          break;
        }
        CfgObject* node = NodeOf(t, bytes);
        if (!node) {
          out.stopped = true;
          break;
        }
        if (!out.root) {
          if (t.kind == Kind::kOpen) {
            out.root = node;
            stack.push_back(node);
            rootOpen = true;
            continue;
          }
          out.root = NewRoot();
          if (!out.root) {
            CfgFileHlper::FreeObject(node);
            out.stopped = true;
            break;
          }
          out.partial = true;
          stack.push_back(out.root);
        }
        Attach(stack.back(), node);
        if (t.kind == Kind::kOpen) {
          stack.push_back(node);
          unnamed.resize(stack.size());
          unnamed.back() = !t.nameRead;
        }
        break;
      }
      case Kind::kClose:
        // The root stays current: an object after its closing line is a further child of it.
        if (stack.size() > 1) {
          unnamed.resize(stack.size());
          DropIfNothing(stack.back(), unnamed.back());
          stack.pop_back();
        } else if (rootOpen)
          rootOpen = false;
        else
          out.partial = true;  // a closing line with nothing open
        break;
      case Kind::kLost:
        damage->lost.push_back({t.name, t.type, stack.empty() ? "" : stack.back()->name, stack.size() <= 1});
        break;
      case Kind::kJunk: break;
    }
    if (out.stopped) break;
  }
  if (stack.size() > 1 || rootOpen) out.partial = true;  // closing lines missing
  unnamed.resize(stack.size());
  for (size_t i = stack.size(); i-- > 1;) DropIfNothing(stack[i], unnamed[i]);
  return out;
}

// The tree by the writer's layout (see CfgFile_ReadTree).
class LayoutBuilder {
 public:
  LayoutBuilder(const std::vector<Token>& tokens, const std::string& bytes, const std::string& params,
                const std::vector<std::string>& boxes, CfgDamage* damage)
      : t_(tokens), bytes_(bytes), params_(params), boxes_(boxes), damage_(damage), count_(tokens.size()) {}

  Result Build() {
    Result out;
    FindRoot();
    Classify();
    NameUnknown();
    NestForeign();
    CountCloses();
    PlaceItems();
    out.root = Assemble(&out.partial);
    out.stopped = stopped_;
    return out;
  }

 private:
  enum class Role { kNone, kRoot, kDuplicate, kParams, kBox, kForeign, kUnknown, kItem };
  // A record lost, where it lay in the file.
  struct Lost {
    size_t at;
    CfgLostRecord record;
  };

  int BoxOf(const std::string& name) const {
    const auto it = std::find(boxes_.begin(), boxes_.end(), name);
    return it == boxes_.end() ? -1 : static_cast<int>(it - boxes_.begin());
  }
  int N() const { return static_cast<int>(boxes_.size()); }
  bool IsNode(size_t i) const { return t_[i].kind == Kind::kOpen || t_[i].kind == Kind::kRecord; }
  bool IsZone(size_t i) const { return t_[i].kind == Kind::kLost || t_[i].kind == Kind::kJunk; }

  // The root: the first node, when it is a container named as the root, or one not of the layout's
  // whose first record, if it holds one, is a text (its "version").
  void FindRoot() {
    for (size_t i = 0; i < count_; ++i) {
      if (!IsNode(i)) continue;
      const Token& t = t_[i];
      if (t.kind == Kind::kOpen && (t.name == "cfgobj" || (BoxOf(t.name) < 0 && t.name != params_))) {
        size_t next = i + 1;
        while (next < count_ && !IsNode(next)) ++next;
        if (t.name == "cfgobj" || next == count_ || t_[next].kind != Kind::kRecord || t_[next].type == "string") rootTok_ = i;
      }
      break;
    }
    // The format's nesting, to tell what the layout moved.
    plainParent_.assign(count_, kNone);
    std::vector<size_t> stack;
    bool first = true, rootOpen = false;
    for (size_t i = 0; i < count_; ++i) {
      if (t_[i].kind == Kind::kClose) {
        if (stack.size() > 1)
          stack.pop_back();
        else if (rootOpen)
          rootOpen = false;
        else
          unbalanced_ = true;  // a closing line with nothing open
        continue;
      }
      if (!IsNode(i)) continue;
      if (first) {
        first = false;
        stack.push_back(t_[i].kind == Kind::kOpen ? i : kNone);
        rootOpen = t_[i].kind == Kind::kOpen;
        if (rootOpen) continue;
      }
      plainParent_[i] = stack.back();
      if (t_[i].kind == Kind::kOpen) stack.push_back(i);
    }
    if (stack.size() > 1 || rootOpen) unbalanced_ = true;  // closing lines missing
  }

  void Classify() {
    role_.assign(count_, Role::kNone);
    box_.assign(count_, -1);
    present_.assign(boxes_.size(), false);
    for (size_t i = 0; i < count_; ++i) {
      const Token& t = t_[i];
      if (i == rootTok_) {
        role_[i] = Role::kRoot;
      } else if (t.kind == Kind::kOpen && rootTok_ != kNone && t.nameRead && t.name == t_[rootTok_].name) {
        role_[i] = Role::kDuplicate;  // the root's header written twice
        duplicates_ = true;
      } else if (t.kind == Kind::kOpen) {
        const int k = t.nameRead ? BoxOf(t.name) : -1;
        if (t.nameRead && t.name == params_) {
          role_[i] = Role::kParams;
        } else if (k >= 0) {
          role_[i] = Role::kBox;
          box_[i] = k;
          present_[static_cast<size_t>(k)] = true;
        } else {
          role_[i] = Role::kUnknown;
        }
      } else if (t.kind != Kind::kClose) {
        role_[i] = Role::kItem;
      }
    }
    for (size_t i = 0; i < count_; ++i)
      if (role_[i] == Role::kParams) paramsTok_ = std::min(paramsTok_, i);
  }

  // The closes between two tokens (exclusive), counted by closesBefore_.
  size_t ClosesBetween(size_t a, size_t b) const { return closesBefore_[b] - closesBefore_[a + 1]; }
  size_t ZonesBetween(size_t a, size_t b) const { return zonesBefore_[b] - zonesBefore_[a + 1]; }

  void CountCloses() {
    closesBefore_.assign(count_ + 1, 0);
    zonesBefore_.assign(count_ + 1, 0);
    for (size_t i = 0; i < count_; ++i) {
      const bool counted = t_[i].kind == Kind::kClose && !consumed_[i] && owner_[i] == kNone;
      closesBefore_[i + 1] = closesBefore_[i] + (counted ? 1 : 0);
      zonesBefore_[i + 1] = zonesBefore_[i] + (IsZone(i) && owner_[i] == kNone ? 1 : 0);
    }
  }

  // A place in the layout as the closing lines count it: a container (0 .. N-1), before them all
  // (the root, -1) or after them all (the root, N).
  struct Estimate {
    bool has = false;
    int box = 0;
    size_t anchor = kNone;
    bool throughDamage = false;  // damage lies between the anchor and the place
  };

  // From the nearest container whose header was read on the left: a record container a's own
  // records come before its closing line, and each closing line after it ends one container more;
  // after the parameters' (or the root's) header the first container is the first of the layout.
  Estimate FromLeft(size_t i, size_t anchor) const {
    Estimate e;
    if (anchor == kNone) return e;
    e.has = true;
    e.anchor = anchor;
    const int closes = static_cast<int>(ClosesBetween(anchor, i));
    e.box = role_[anchor] == Role::kBox ? box_[anchor] + closes : closes;
    e.throughDamage = ZonesBetween(anchor, i) > 0;
    return e;
  }

  // From the nearest container whose header was read on the right: the closing line before it
  // ends the container before it, and each one before that one container more. From the end of
  // the file, the last two closing lines are the parameters' and the root's.
  Estimate FromRight(size_t i, size_t anchor) const {
    Estimate e;
    e.has = true;
    e.anchor = anchor;
    if (anchor != kNone) {
      const int closes = static_cast<int>(ClosesBetween(i, anchor));
      e.box = box_[anchor] - std::max(closes, 1);
      e.throughDamage = ZonesBetween(i, anchor) > 0;
      return e;
    }
    const int closes = static_cast<int>(closesBefore_[count_] - closesBefore_[i + 1]);
    e.box = closes >= 3 ? N() - (closes - 2) : closes == 2 ? N() - 1 : N();
    e.throughDamage = zonesBefore_[count_] - zonesBefore_[i + 1] > 0;
    return e;
  }

  // Of two estimates, the one that agrees with the other, or the one whose count crossed no
  // damage, or the left one.
  static int Choose(const Estimate& left, bool leftValid, const Estimate& right, bool rightValid) {
    if (leftValid && rightValid) {
      if (left.box == right.box) return left.box;
      if (left.throughDamage != right.throughDamage) return left.throughDamage ? right.box : left.box;
      return left.box;
    }
    if (leftValid) return left.box;
    if (rightValid) return right.box;
    return -2;
  }

  // Containers whose names were damaged take, by their place, the names missing.
  void NameUnknown() {
    // The known record containers, in file order, delimit the gaps that unknown ones lie in.
    std::vector<size_t> known;
    for (size_t i = 0; i < count_; ++i)
      if (role_[i] == Role::kBox) known.push_back(i);
    // Whether the container at i holds records: one follows before the next closing line or header.
    const auto holds = [this](size_t i) {
      for (size_t j = i + 1; j < count_ && t_[j].kind != Kind::kClose && t_[j].kind != Kind::kOpen; ++j)
        if (t_[j].kind == Kind::kRecord || t_[j].kind == Kind::kLost) return true;
      return false;
    };
    // An unknown container before every record container, with the parameters' header lost, is it,
    // unless it holds records itself.
    if (paramsTok_ == kNone) {
      for (size_t i = 0; i < count_ && (known.empty() || i < known.front()); ++i)
        if (role_[i] == Role::kUnknown && !holds(i)) {
          role_[i] = Role::kParams;
          paramsTok_ = i;
          renamed_.push_back(i);
          break;
        }
    }
    closesBefore_.assign(count_ + 1, 0);
    zonesBefore_.assign(count_ + 1, 0);
    for (size_t i = 0; i < count_; ++i) {
      closesBefore_[i + 1] = closesBefore_[i] + (t_[i].kind == Kind::kClose ? 1 : 0);
      zonesBefore_[i + 1] = zonesBefore_[i] + (IsZone(i) ? 1 : 0);
    }
    // The nearest container whose header was read on the left of each token.
    std::vector<size_t> prevAnchor(count_, kNone);
    for (size_t i = 0, anchor = kNone; i < count_; ++i) {
      prevAnchor[i] = anchor;
      if (role_[i] == Role::kBox || role_[i] == Role::kParams || role_[i] == Role::kRoot) anchor = i;
    }
    size_t lastNamed = kNone;
    for (size_t g = 0; g <= known.size(); ++g) {
      const size_t from = g == 0 ? 0 : known[g - 1] + 1, to = g == known.size() ? count_ : known[g];
      const int lo = g == 0 ? -1 : box_[known[g - 1]], hi = g == known.size() ? N() : box_[known[g]];
      std::vector<size_t> unknown, holding;
      for (size_t i = from; i < to; ++i)
        if (role_[i] == Role::kUnknown) {
          unknown.push_back(i);
          if (holds(i)) holding.push_back(i);
        }
      if (unknown.empty()) continue;
      std::vector<int> missing;
      for (int k = lo + 1; k < hi; ++k)
        if (!present_[static_cast<size_t>(k)]) missing.push_back(k);
      // More of them than names missing there: only those holding records can be, and when even
      // they are more, which is which cannot be told.
      const std::vector<size_t>& named = unknown.size() <= missing.size() ? unknown : holding;
      if (named.size() > missing.size()) {
        unplaced_ = true;
        for (size_t i : unknown) role_[i] = Role::kForeign;
        continue;
      }
      std::vector<bool> toName(to - from, false);
      for (size_t i : named) toName[i - from] = true;
      for (size_t i : unknown) {
        if (!toName[i - from]) {
          role_[i] = Role::kForeign;
          continue;
        }
        const auto free = [&](int k) {
          return k > lo && k < hi && std::find(missing.begin(), missing.end(), k) != missing.end() &&
                 !present_[static_cast<size_t>(k)];
        };
        // The nearest container whose header was read, or that was named before, on the left.
        const size_t leftAnchor = lastNamed != kNone && (prevAnchor[i] == kNone || lastNamed > prevAnchor[i]) ? lastNamed : prevAnchor[i];
        Estimate left = FromLeft(i, leftAnchor);
        if (left.has && role_[leftAnchor] == Role::kBox) left.box = box_[leftAnchor] + std::max<int>(left.box - box_[leftAnchor], 1);
        const Estimate right = FromRight(i, g == known.size() ? kNone : known[g]);
        int k = Choose(left, left.has && free(left.box), right, free(right.box));
        if (k == -2)
          for (int m : missing)
            if (free(m)) {
              k = m;
              break;
            }
        if (k < 0) {
          role_[i] = Role::kForeign;
          continue;
        }
        role_[i] = Role::kBox;
        box_[i] = k;
        present_[static_cast<size_t>(k)] = true;
        renamed_.push_back(i);
        lastNamed = i;
      }
    }
  }

  // Containers not of the layout nest as the format reads them.
  void NestForeign() {
    owner_.assign(count_, kNone);
    consumed_.assign(count_, false);
    std::vector<size_t> stack;
    for (size_t i = 0; i < count_; ++i) {
      if (role_[i] == Role::kRoot || role_[i] == Role::kParams || role_[i] == Role::kBox) stack.clear();
      owner_[i] = stack.empty() ? kNone : stack.back();
      if (role_[i] == Role::kForeign) {
        if (stack.size() + 4 >= static_cast<size_t>(kCfgMaxDepth)) {
          stopped_ = true;
          count_ = i;
          break;
        }
        stack.push_back(i);
      } else if (t_[i].kind == Kind::kClose && !stack.empty()) {
        consumed_[i] = true;
        stack.pop_back();
      }
    }
  }

  // Each record, record lost and damaged region goes where the layout places it.
  void PlaceItems() {
    place_.assign(count_, kRootPlace);
    // The nearest record container (or the parameters' or root's header) on the left, and the
    // nearest record container on the right.
    std::vector<size_t> left(count_, kNone), right(count_, kNone), leftBox(count_, kNone);
    size_t anchor = kNone, lastBox = kNone;
    for (size_t i = 0; i < count_; ++i) {
      left[i] = anchor;
      leftBox[i] = lastBox;
      if (role_[i] == Role::kBox || role_[i] == Role::kParams || role_[i] == Role::kRoot) anchor = i;
      if (role_[i] == Role::kBox) lastBox = i;
    }
    anchor = kNone;
    for (size_t i = count_; i-- > 0;) {
      right[i] = anchor;
      if (role_[i] == Role::kBox) anchor = i;
    }
    bool itemSinceRoot = false;
    for (size_t i = 0; i < count_; ++i) {
      if (role_[i] == Role::kRoot || role_[i] == Role::kParams) itemSinceRoot = false;
      if (role_[i] != Role::kItem && role_[i] != Role::kForeign) continue;
      if (owner_[i] != kNone) continue;  // inside a container not of the layout
      const Token& t = t_[i];
      const bool firstAfterRoot = !itemSinceRoot && left[i] != kNone && role_[left[i]] == Role::kRoot;
      itemSinceRoot = true;
      if (role_[i] == Role::kForeign) {
        // A container not of the layout stays where the nesting put it.
        const size_t parent = plainParent_[i];
        place_[i] = parent != kNone && role_[parent] == Role::kBox ? static_cast<int>(box_[parent]) : parent != kNone && role_[parent] == Role::kParams ? kParamsPlace : kRootPlace;
        continue;
      }
      if (t.kind == Kind::kRecord && t.type == "string" && (t.name == "version" || t.name == kCfgNoticeName)) continue;
      if (paramsTok_ != kNone && i < paramsTok_) continue;  // before the parameters: the root's
      if (firstAfterRoot && (t.kind != Kind::kRecord || t.type == "string")) continue;  // the version
      const size_t current = leftBox[i];
      const auto valid = [&](const Estimate& e) {
        return e.has && e.box >= 0 && e.box < N() &&
               (!present_[static_cast<size_t>(e.box)] || (current != kNone && box_[current] == e.box));
      };
      const Estimate l = FromLeft(i, left[i]);
      const Estimate r = FromRight(i, right[i]);
      int k = Choose(l, valid(l), r, valid(r));
      if (k == -2) {
        if ((l.has && (l.box < 0 || l.box >= N())) || (r.has && (r.box < 0 || r.box >= N())))
          k = kRootPlace;
        else if (current != kNone)
          k = box_[current];
        else
          k = right[i] != kNone ? box_[right[i]] : 0;
      }
      place_[i] = k;
    }
  }

  // The node of record container k, made when its header was lost.
  CfgObject* Box(int k) {
    if (!boxNode_[static_cast<size_t>(k)]) {
      boxNode_[static_cast<size_t>(k)] = CfgFileHlper::NewNode(boxes_[static_cast<size_t>(k)].c_str(), "null", 0, 0);
      boxMade_[static_cast<size_t>(k)] = true;
    }
    return boxNode_[static_cast<size_t>(k)];
  }

  CfgObject* Assemble(bool* partial) {
    const size_t boxCount = boxes_.size();
    boxNode_.assign(boxCount, nullptr);
    boxMade_.assign(boxCount, false);
    std::vector<size_t> boxTok(boxCount, kNone);
    std::vector<int32_t> declared(boxCount, -1);  // each container's count, as its header says
    std::vector<size_t> zonesIn(boxCount, 0), heldIn(boxCount, 0);
    CfgObject* root = rootTok_ != kNone ? NodeOf(t_[rootTok_], bytes_) : NewRoot();
    if (!root) return nullptr;
    if (rootTok_ == kNone || strcmp(root->name, "cfgobj") != 0) {
      *partial = true;
      StringCchCopyA(root->name, sizeof root->name, "cfgobj");
    }
    if (!renamed_.empty() || duplicates_ || unbalanced_) *partial = true;
    CfgObject* params = nullptr;
    // Children of the root and of the parameters, by their place in the file.
    std::vector<std::pair<size_t, CfgObject*>> rootKids, paramKids;
    std::vector<CfgObject*> nodeOf(count_, nullptr);
    std::vector<Lost> lost;
    const auto parentTok = [&](size_t i) -> size_t {
      // The token whose node a placed node lies in, to compare with the format's nesting.
      if (owner_[i] != kNone) return owner_[i];
      const int p = place_[i];
      if (p >= 0) return boxTok[static_cast<size_t>(p)] == kNone ? kNone - 1 : boxTok[static_cast<size_t>(p)];
      if (p == kParamsPlace) return paramsTok_ == kNone ? kNone - 1 : paramsTok_;
      return rootTok_ == kNone ? kNone - 1 : rootTok_;
    };
    for (size_t i = 0; i < count_; ++i) {
      if (role_[i] == Role::kParams) {
        if (!params) {
          params = NodeOf(t_[i], bytes_);
          if (!params) break;
          if (strcmp(params->name, params_.c_str()) != 0) StringCchCopyA(params->name, sizeof params->name, params_.c_str());
          paramsTok_ = i;
          rootKids.emplace_back(t_[i].begin, params);
          if (plainParent_[i] != rootTok_ || rootTok_ == kNone) *partial = true;
        } else {
          *partial = true;  // its header written twice
        }
      } else if (role_[i] == Role::kBox) {
        const size_t k = static_cast<size_t>(box_[i]);
        declared[k] = std::max(declared[k], t_[i].childcount);
        if (!boxNode_[k]) {
          boxNode_[k] = NodeOf(t_[i], bytes_);
          if (!boxNode_[k]) break;
          StringCchCopyA(boxNode_[k]->name, sizeof boxNode_[k]->name, boxes_[k].c_str());
          boxTok[k] = i;
          if (paramsTok_ == kNone || plainParent_[i] != paramsTok_) *partial = true;
        } else {
          *partial = true;  // its header written twice
        }
      }
    }
    for (size_t i = 0; i < count_; ++i) {
      const Token& t = t_[i];
      if (role_[i] != Role::kItem && role_[i] != Role::kForeign) continue;
      const int p = owner_[i] != kNone ? kInForeign : place_[i];
      if (p >= 0) {
        if (IsZone(i)) ++zonesIn[static_cast<size_t>(p)];
        if (t.kind == Kind::kRecord || t.kind == Kind::kLost) ++heldIn[static_cast<size_t>(p)];
      }
      if (t.kind == Kind::kJunk) continue;
      const std::string container = p >= 0 ? boxes_[static_cast<size_t>(p)]
                                   : p == kParamsPlace ? params_
                                   : p == kInForeign   ? std::string(nodeOf[owner_[i]] ? nodeOf[owner_[i]]->name : "")
                                                       : std::string("cfgobj");
      if (t.kind == Kind::kLost) {
        lost.push_back({t.begin, {t.name, t.type, container, p == kRootPlace}});
        continue;
      }
      CfgObject* node = NodeOf(t, bytes_);
      if (!node) {
        stopped_ = true;
        break;
      }
      nodeOf[i] = node;
      if (parentTok(i) != plainParent_[i]) *partial = true;
      if (p == kInForeign) {
        if (nodeOf[owner_[i]])
          Attach(nodeOf[owner_[i]], node);
        else
          CfgFileHlper::FreeObject(node);
      } else if (p >= 0) {
        CfgObject* box = Box(p);
        if (!box) {
          CfgFileHlper::FreeObject(node);
          stopped_ = true;
          break;
        }
        Attach(box, node);
      } else if (p == kParamsPlace) {
        paramKids.emplace_back(t.begin, node);
      } else {
        rootKids.emplace_back(t.begin, node);
      }
    }
    // The version, when its name was damaged: the root's first record, a text, before the
    // parameters.
    bool hasVersion = false;
    for (const auto& [at, node] : rootKids) hasVersion = hasVersion || strcmp(node->name, "version") == 0;
    std::sort(rootKids.begin(), rootKids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!hasVersion)
      for (const auto& [at, node] : rootKids) {
        if (node == params) break;
        if (node->len > 0 && node->children.empty() && strcmp(node->type, "string") == 0 &&
            strcmp(node->name, kCfgNoticeName) != 0) {
          StringCchCopyA(node->name, sizeof node->name, "version");
          *partial = true;
          break;
        }
      }
    // The record containers, in the layout's order, in the parameters.
    bool anyBox = false;
    for (size_t k = 0; k < boxCount; ++k) anyBox = anyBox || boxNode_[k];
    if ((anyBox || !paramKids.empty()) && !params) {
      params = CfgFileHlper::NewNode(params_.c_str(), "null", 0, 0);
      *partial = true;
      if (params) {
        // In the place of the first thing it holds.
        size_t at = bytes_.size();
        for (size_t k = 0; k < boxCount; ++k)
          if (boxNode_[k] && boxTok[k] != kNone) at = std::min(at, t_[boxTok[k]].begin);
        for (size_t i = 0; i < count_; ++i)
          if (place_.size() > i && place_[i] >= 0 && IsNode(i) && owner_[i] == kNone) at = std::min(at, t_[i].begin);
        rootKids.emplace_back(at, params);
        std::sort(rootKids.begin(), rootKids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      }
    }
    for (size_t k = 0; k < boxCount; ++k) {
      if (!boxNode_[k]) continue;
      if (!params) {
        CfgFileHlper::FreeObject(boxNode_[k]);
        continue;
      }
      if (boxMade_[k]) *partial = true;
      Attach(params, boxNode_[k]);
    }
    std::sort(paramKids.begin(), paramKids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, node] : paramKids) {
      if (params)
        Attach(params, node);
      else
        CfgFileHlper::FreeObject(node);
    }
    for (const auto& [at, node] : rootKids) Attach(root, node);
    // Containers not of the layout whose damaged headers showed no name and that hold nothing go,
    // innermost first, each parent's in one pass.
    std::unordered_set<const CfgObject*> drop;
    std::vector<CfgObject*> parents;
    for (size_t i = count_; i-- > 0;) {
      CfgObject* node = nodeOf[i];
      if (role_[i] != Role::kForeign || !node || t_[i].nameRead || !node->parent) continue;
      const bool empty = std::all_of(node->children.begin(), node->children.end(),
                                     [&drop](const CfgObject* kid) { return drop.count(kid) > 0; });
      if (!empty) continue;
      drop.insert(node);
      parents.push_back(node->parent);
    }
    std::unordered_set<CfgObject*> done;
    for (CfgObject* parent : parents) {
      // One that goes itself goes with what it holds.
      if (drop.count(parent) || !done.insert(parent).second) continue;
      std::vector<CfgObject*>& kids = parent->children;
      const auto end = std::stable_partition(kids.begin(), kids.end(), [&drop](const CfgObject* kid) { return !drop.count(kid); });
      for (auto it = end; it != kids.end(); ++it) CfgFileHlper::FreeObject(*it);
      kids.erase(end, kids.end());
    }
    // Foreign containers whose children were read into them by the nesting: nothing more to do.
    // The container the file ends in, its closing line never come: the file was cut there.
    int cutIn = -1;
    for (size_t i = count_; i-- > 0;)
      if (role_[i] == Role::kBox) {
        if (closesBefore_[count_] == closesBefore_[i + 1]) cutIn = box_[i];
        break;
      }
    for (size_t k = 0; k < boxCount; ++k) {
      CfgObject* box = boxNode_[k];
      if (!box || !params) continue;
      // Records lost whose names could not be read, as many as the header's count says more than
      // were found, where damage shows or where the file was cut.
      if ((zonesIn[k] > 0 || cutIn == static_cast<int>(k)) && declared[k] > static_cast<int32_t>(heldIn[k]))
        for (int32_t extra = declared[k] - static_cast<int32_t>(heldIn[k]); extra > 0; --extra)
          lost.push_back({boxTok[k] == kNone ? 0 : t_[boxTok[k]].end, {"", "", boxes_[k], false}});
      Twins(box, boxTok[k] == kNone ? 0 : t_[boxTok[k]].end, &lost, partial);
    }
    std::stable_sort(lost.begin(), lost.end(), [](const Lost& a, const Lost& b) { return a.at < b.at; });
    for (Lost& l : lost) damage_->lost.push_back(std::move(l.record));
    if (unplaced_) damage_->unplaced = true;
    return root;
  }

  // Two records of one name in one container: the later one is kept, and the earlier one is told
  // lost when it held something else.
  void Twins(CfgObject* box, size_t at, std::vector<Lost>* lost, bool* partial) {
    std::vector<CfgObject*>& kids = box->children;
    std::unordered_map<std::string, const CfgObject*> later;  // the last record of each name
    std::vector<CfgObject*> kept;
    std::vector<Lost> gone;
    for (size_t i = kids.size(); i-- > 0;) {
      CfgObject* kid = kids[i];
      const auto [it, first] = kid->children.empty() ? later.emplace(kid->name, kid) : std::make_pair(later.end(), true);
      if (first) {
        kept.push_back(kid);
        continue;
      }
      const CfgObject* last = it->second;
      const bool same = kid->len == last->len &&
                        (kid->len <= 0 || memcmp(kid->data, last->data, static_cast<size_t>(kid->len)) == 0);
      if (!same) gone.push_back({at, {kid->name, kid->type, box->name, false}});
      CfgFileHlper::FreeObject(kid);
      *partial = true;
    }
    kids.assign(kept.rbegin(), kept.rend());
    lost->insert(lost->end(), gone.rbegin(), gone.rend());
  }

  static constexpr int kRootPlace = -1;
  static constexpr int kParamsPlace = -3;
  static constexpr int kInForeign = -4;

  const std::vector<Token>& t_;
  const std::string& bytes_;
  const std::string params_;
  const std::vector<std::string> boxes_;
  CfgDamage* damage_;
  size_t count_;
  size_t rootTok_ = kNone;
  size_t paramsTok_ = kNone;
  std::vector<size_t> plainParent_;
  std::vector<Role> role_;
  std::vector<int> box_;
  std::vector<bool> present_;
  std::vector<size_t> renamed_;
  std::vector<size_t> owner_;
  std::vector<bool> consumed_;
  std::vector<size_t> closesBefore_, zonesBefore_;
  std::vector<int> place_;
  std::vector<CfgObject*> boxNode_;
  std::vector<bool> boxMade_;
  bool unplaced_ = false;
  bool duplicates_ = false;
  bool unbalanced_ = false;
  bool stopped_ = false;
};

std::string Utf8Of(LPCWSTR name) {
  char key[128];
  CfgFile_NameToUtf8(name, key);
  return key;
}

}  // namespace

CfgObject* CfgFile_ReadTree(const std::string& bytes, const CfgDialect& dialect, const CfgLayout* layout, bool whole,
                            CfgDamage* damage, bool* partial) {
  CfgDamage unused;
  if (!damage) damage = &unused;
  std::string params;
  std::vector<std::string> boxes, containers;
  if (layout) {
    params = Utf8Of(layout->params);
    for (size_t i = 0; i < layout->boxCount; ++i) boxes.push_back(Utf8Of(layout->boxes[i]));
    containers = boxes;
    containers.push_back(params);
  }
  Reader reader(dialect, bytes, containers);
  reader.Run();
  Result built = layout ? LayoutBuilder(reader.tokens, bytes, params, boxes, damage).Build()
                        : BuildNested(reader.tokens, bytes, damage);
  bool isPartial = reader.partial || built.partial || built.stopped || !whole;
  if (built.stopped || !whole) damage->stoppedEarly = true;
  // The writer always writes the root: a file without it (an empty one) is damaged.
  if (!built.root || CountsDiffer(built.root)) isPartial = true;
  if (partial) *partial = isPartial;
  return built.root;
}

std::vector<std::u16string> CfgDamage::NamesLost(const char* except,
                                                  std::u16string (*saved)(const char* name, const char* type)) const {
  std::vector<std::u16string> names;
  for (const CfgLostRecord& record : lost) {
    if (record.underRoot || (except && record.container == except)) continue;
    if (saved) {
      names.push_back(record.name.empty() ? std::u16string() : saved(record.name.c_str(), record.type.c_str()));
      continue;
    }
    WCHAR wide[129] = {};
    if (MultiByteToWideChar(CP_UTF8, 0, record.name.c_str(), -1, wide, ARRAYSIZE(wide)) <= 0) wide[0] = 0;
    names.push_back(wide);
  }
  return names;
}
