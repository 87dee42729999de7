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
// The most a version record takes: its header, its text (19 bytes) and its closing line; a notice's
// text is at most kCfgNoticeSize bytes more.
constexpr size_t kRootRecordSpan = kHeaderSpan + 20 + 9 + 32;
// How far from where its length leads a record's closing line is looked for: as many bytes as
// one damage puts in or takes out.
constexpr size_t kNearClosing = 64;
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
  bool excess = false;      // bytes of no shape lie between its payload and its closing line
};

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Whether a name is text as the writer writes it: UTF-8 without control characters.
bool TextName(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
    const size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : 4;
    if (more == 4) return false;
    for (size_t k = 1; k <= more; ++k)
      if (i + k >= name.size() || (static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTypeLetter(char c) { return c >= 'a' && c <= 'z'; }

// Whether a type is a word, as the writer's are.
bool TypeWord(std::string_view type) {
  return !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
    return IsTypeLetter(c) || IsDigit(c) || (c >= 'A' && c <= 'Z');
  });
}

// Whether a name read is one the writer writes in the dialect and reads back as itself: a record
// kept under another would make the file its repair writes damaged again.
bool NameWritable(const std::string& name, const CfgDialect& dialect) {
  WCHAR wide[129] = {};
  return TextName(name) && MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide, ARRAYSIZE(wide)) > 0 &&
         CfgFileHlper::CfgFile_NameFits(wide, dialect);
}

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
  // distrust: the file is known to be damaged (a first reading found it so), and a payload that
  // runs over node boundaries is not believed.
  Reader(const CfgDialect& dialect, const std::string& bytes, const std::vector<std::string>& containers,
         CfgNameRule names = nullptr, bool distrust = false)
      : dialect_(dialect), bytes_(bytes), containers_(containers), names_(names), distrust_(distrust) {}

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
        afterDamage_ = false;
        continue;
      }
      if (c == '<') {
        Probe probe;
        Shape shape = ProbeHeader(at, &probe, true);
        const bool strict = shape == Shape::kRecord;
        const bool writers = shape != Shape::kOther;  // the header is of the writer's shape
        if (strict && InnerHeader(probe)) continue;
        if (!strict) shape = ProbeHeader(at, &probe, false);
        if (shape == Shape::kRecord) {
          TakeHeader(probe, !strict);
          afterDamage_ = !strict;
          continue;
        }
        if (shape == Shape::kPayloadMismatch && Mismatched(probe, writers)) {
          afterDamage_ = true;
          continue;
        }
      }
      Region(at);
      afterDamage_ = true;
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

  bool NameHeld(const std::string& name) const { return NameWritable(name, dialect_); }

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

  // Whether a header or a closing line of the writer's shape begins at p.
  bool SoundAt(size_t p) const {
    Probe probe;
    return p < n() && bytes_[p] == '<' && (ClosingAt(p) || ProbeHeader(p, &probe, true) != Shape::kOther);
  }

  // Whether the bytes at p are word with at most two of them damaged, on one line: a mark of a
  // header that a damaged byte hid.
  bool Like(size_t p, std::string_view word) const {
    if (Mismatches(p, word) > 2) return false;
    for (size_t i = p; i < p + word.size() && i < n(); ++i)
      if (IsLineEnd(bytes_[i])) return false;
    return true;
  }

  // The length of a closing line at p with at most two of its bytes damaged (changed, lost or put
  // in), or 0. Where the next node begins right after one, the closing line ends before it.
  size_t DamagedClosingAt(size_t p) const {
    if (p >= n() || n() - p < 5) return 0;
    // Its first byte whole (a closing line that lost it may be the end of a payload one byte
    // short).
    for (size_t len = kClosingSize - 2; len <= kClosingSize + 2 && bytes_[p] == '<'; ++len)
      if (p + len <= n() && (p + len == n() || SoundAt(p + len)) &&
          EditDistance(std::string_view(bytes_).substr(p, len), kClosingLine) <= 2)
        return len;
    if (Mismatches(p, "<endobj>") > 2) return 0;
    const size_t lineEnd = LineEndAt(p + kClosingSize - 1);
    if (lineEnd) return kClosingSize - 1 + lineEnd;
    if (p + kClosingSize - 1 >= n()) return n() - p;
    // Its line feed lost where what follows begins with "<": the next node begins there.
    if (bytes_[p + kClosingSize - 1] == '<') return kClosingSize - 1;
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
  // withPayload false: the header alone is probed, not what follows it.
  Shape ProbeHeader(size_t p, Probe* probe, bool strict, bool withPayload = true) const {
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
      // No writer's name holds ",type": past it lies another header's beginning, run into this one.
      if (middle > 0 && (!(dialect_.nameEndsAtFirstComma && t[nameEnd] == ',') ||
                         std::string_view(t).substr(nameEnd, middle).find(",type") != std::string_view::npos))
        return Shape::kOther;
      // The writer's header lies on one line, its name is text (all of it as written, past a
      // comma too: damage that ran from a name into the next line's header leaves no text) and
      // its type a word.
      if (t.find_first_of("\r\n") != std::string::npos || !TextName(std::string_view(t).substr(f.nameStart, f.nameLen + middle)) ||
          !TypeWord(std::string_view(t).substr(f.typeStart, f.typeLen)))
        return Shape::kOther;
    } else if (t.find_first_of("\r\n") != std::string::npos ||
               t.find("<endobj", f.nameStart + f.nameLen) != std::string::npos ||
               t.find("<object:", f.nameStart + f.nameLen) != std::string::npos) {
      // It took in the next header, or its payload up to a closing line (a name may hold such
      // text, the fields after it do not): its own end was damaged.
      return Shape::kOther;
    } else if (TookInAHeader(p, *probe)) {
      return Shape::kOther;
    }
    probe->body = gt + 1;
    if (!withPayload) return Shape::kRecord;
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
    // In a damaged file, a payload that holds a header of the writer's shape ran over the nodes
    // after it: its length was damaged, and the closing line where it leads is another node's. (A
    // payload may hold any bytes: the format's reading of a sound file counts them.)
    if (distrust_ && NodesWithin(probe->body, static_cast<size_t>(end))) return Shape::kPayloadMismatch;
    return Shape::kRecord;
  }

  // Whether a damaged header's name took in the next line's header: its own line end was damaged
  // and the name runs on into a header of the writer's shape that a name the store takes begins
  // (a name may hold "<object:", but a damaged header's name that is no name the store takes is
  // the damage; the header is the next one, read on its own).
  bool TookInAHeader(size_t p, const Probe& probe) const {
    const std::string_view name = std::string_view(probe.text).substr(probe.fields.nameStart, probe.fields.nameLen);
    const size_t inner = name.rfind("<object:");
    if (inner == std::string_view::npos) return false;
    Probe again;
    if (ProbeHeader(p + 1 + probe.fields.nameStart + inner, &again, true, false) == Shape::kOther) return false;
    const auto takes = [this](const std::string& n, const std::string& type) {
      return NameHeld(n) && (!names_ || names_(n.c_str(), type.c_str()));
    };
    return !takes(std::string(name), KnownType(TypeOf(probe))) && takes(NameOf(again), TypeOf(again));
  }

  // Whether a header of the writer's shape lies between from and to: in a damaged file, where a
  // payload would hold one, its length was damaged and it runs over the nodes after it.
  bool NodesWithin(size_t from, size_t to) const {
    for (size_t p = bytes_.find("<object:", from); p != std::string::npos && p < to; p = bytes_.find("<object:", p + 1)) {
      Probe probe;
      if (ProbeHeader(p, &probe, true, false) != Shape::kOther) return true;
    }
    return false;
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

  // A record read: its payload is the len bytes at body. A node of the writer's container type
  // ("null") whose payload is no more than a line end is a container with a damaged length; a name
  // alone makes no container (a record may bear a container's name).
  void EmitRecord(const std::string& name, const std::string& type, size_t begin, size_t body, int32_t len,
                  size_t closing, bool damaged, bool nameRead = true) {
    const size_t end = body + static_cast<size_t>(len);
    const bool onlyLineEnds = len <= 2 && !HasContent(body, end);
    if (onlyLineEnds && type == "null") {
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

  // A record lost, of the length its header shows (0: none read).
  void EmitLost(const std::string& name, const std::string& type, bool nameRead, size_t begin, size_t end, int64_t len = 0) {
    partial = true;
    Token t;
    t.kind = Kind::kLost;
    t.begin = begin;
    t.end = end;
    t.name = nameRead ? name : "";
    t.type = type;
    t.nameRead = nameRead;
    t.len = len > 0 && len <= kCfgMaxPayload ? static_cast<int32_t>(len) : 0;
    tokens.push_back(std::move(t));
  }

  std::string NameOf(const Probe& probe) const {
    return probe.text.substr(probe.fields.nameStart, std::min<size_t>(probe.fields.nameLen, 127));
  }
  std::string TypeOf(const Probe& probe) const {
    return probe.text.substr(probe.fields.typeStart, std::min<size_t>(probe.fields.typeLen, 127));
  }

  // A header of the writer's shape whose name holds "<object:": a name may hold it, or damage may
  // have cut a header so that it runs into the next one. Where the name from the last "<object:"
  // on is a name the store takes and the whole one is not, the header begins there, and what
  // comes before is damage; where both are, in a file found damaged, which cannot be told, and
  // the record read is told as recovered. True when the header was taken so.
  bool InnerHeader(const Probe& probe) {
    const std::string name = NameOf(probe);
    const size_t inner = name.rfind("<object:");
    if (inner == std::string::npos) return false;
    const size_t q = probe.start + 8 + inner;
    Probe again;
    if (ProbeHeader(q, &again, true) != Shape::kRecord || again.body != probe.body) return false;
    const auto takes = [this](const Probe& p) {
      return NameHeld(NameOf(p)) && (!names_ || names_(NameOf(p).c_str(), TypeOf(p).c_str()));
    };
    if (!takes(probe) && takes(again)) {
      partial = true;
      Emit(Kind::kJunk, probe.start, q);
      TakeHeader(again, false);
    } else if (afterDamage_ || distrust_) {
      TakeHeader(probe, true);
    } else {
      return false;
    }
    afterDamage_ = false;
    return true;
  }

  // A header that reads, followed by what follows a header.
  void TakeHeader(const Probe& probe, bool damaged) {
    const CfgHeaderFields& f = probe.fields;
    // The writer gives a node with a payload no children: a record's header counting any is
    // damaged in its count alone (the tree written back counts none, so the file must be kept
    // aside first).
    if (damaged || probe.otherLineEnd || (f.len > 0 && f.childcount != 0)) partial = true;
    // The type of a damaged header is the writer's word it is a damaged copy of.
    const std::string type = damaged ? KnownType(TypeOf(probe)) : TypeOf(probe);
    if (f.len <= 0) {
      EmitOpen(NameOf(probe), type, f.childcount, probe.start, probe.body, damaged);
      pos_ = probe.body;
      return;
    }
    const size_t end = probe.body + static_cast<size_t>(f.len);
    EmitRecord(NameOf(probe), type, probe.start, probe.body, f.len, ClosingAt(end), damaged);
  }

  // A header that reads whose payload is not followed by its closing line. True when it was
  // taken all the same. writers: the header is of the writer's shape.
  bool Mismatched(const Probe& probe, bool writers) {
    const size_t body = probe.body;
    const CfgHeaderFields& f = probe.fields;
    const size_t lineEnd = LineEndAt(body);
    if (lineEnd && body + lineEnd < n() && NextSound(body + lineEnd) == body + lineEnd && KnownType(TypeOf(probe)) == "null") {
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
    if (f.len > kCfgMaxPayload) return false;
    const std::string type = writers ? TypeOf(probe) : KnownType(TypeOf(probe));
    // The closing line lost or damaged: the payload still ends where its length says.
    size_t closing = 0;
    const uint64_t end = static_cast<uint64_t>(body) + static_cast<uint64_t>(f.len);
    if (end <= n() && PayloadEndsAt(static_cast<size_t>(end), &closing) && !NodesWithin(body, static_cast<size_t>(end))) {
      partial = true;
      EmitRecord(NameOf(probe), type, probe.start, body, f.len, closing, !writers);
      return true;
    }
    // A closing line a little after: bytes were put in, after the payload or in it, which cannot
    // be told; the record is read as its length says and told as recovered (a length the damage
    // changed gives a record of a size its store does not load, and so lost, named). A little
    // before: bytes of the payload were lost, or its length changed: the record is lost.
    size_t at = 0, length = 0;
    if (end <= n() + kNearClosing && NearClosing(static_cast<size_t>(end), body, &at, &length) && !NodesWithin(body, at)) {
      if (at > end) {
        // The bytes between are accounted for by nothing: put in, or what is left of records
        // lost; they are counted as one at least.
        EmitRecord(NameOf(probe), type, probe.start, body, f.len, at + length - static_cast<size_t>(end), true);
        tokens.back().excess = tokens.back().kind == Kind::kRecord;
        return true;
      }
      if (at < end) {
        EmitLost(NameOf(probe), type, NameHeld(NameOf(probe)), probe.start, at + length, f.len);
        pos_ = at + length;
        return true;
      }
    }
    // A header of the writer's shape whose payload holds no node boundary: the damage lies after
    // the payload (or in it), which is read as its length says and told as recovered.
    if (writers && end <= n() && !NodesWithin(body, static_cast<size_t>(end))) {
      EmitRecord(NameOf(probe), type, probe.start, body, f.len, 0, true);
      return true;
    }
    return false;
  }

  // The nearest closing line (sound, or damaged but beginning with its "<") within kNearClosing
  // bytes of e but not before from, followed by the next node or the file's end: *at and *length.
  bool NearClosing(size_t e, size_t from, size_t* at, size_t* length) const {
    // A closing line, then the closing lines of containers, then a header or the file's end.
    const auto closingAt = [this](size_t c) -> size_t {
      if (c >= n() || bytes_[c] != '<') return 0;
      size_t len = ClosingAt(c);
      if (!len) len = DamagedClosingAt(c);
      if (!len) return 0;
      size_t next = c + len;
      for (int more = 0; more < 4 && next < n(); ++more)
        if (const size_t closing = ClosingAt(next))
          next += closing;
        else
          break;
      Probe probe;
      return next == n() || ProbeHeader(next, &probe, true, false) != Shape::kOther ? len : 0;
    };
    for (size_t d = 1; d <= kNearClosing; ++d) {
      if (e >= from + d)
        if (const size_t len = closingAt(e - d)) {
          *at = e - d;
          *length = len;
          return true;
        }
      if (const size_t len = closingAt(e + d)) {
        *at = e + d;
        *length = len;
        return true;
      }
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
      if (v < l && v >= s + 6 && Like(v - 6, ",type:")) t = v - 6;
    }
    if (l == kNone && t != kNone) {
      size_t v = t + 6;
      while (v < r && IsTypeLetter(bytes_[v])) ++v;
      if (v > t + 6 && Like(v, ",len:")) l = v;
    }
    if (l == kNone && c != kNone && c > s) {
      size_t v = c - 1;  // the comma before "childobjs:"
      while (v > s && (IsDigit(bytes_[v - 1]) || bytes_[v - 1] == '-')) --v;
      if (v < c - 1 && v >= s + 5 && Like(v - 5, ",len:")) l = v - 5;
    }
    if (c == kNone && l != kNone) {
      size_t v = l + 5;
      while (v < r && (IsDigit(bytes_[v]) || bytes_[v] == '-')) ++v;
      if (v > l + 5 && Like(v, ",childobjs:")) c = v + 1;
    }
    const size_t first = std::min({t, l, c});
    e.start = first;
    // The name: after "<object:" (damaged in at most two bytes, or its beginning zeroed or cut),
    // else after the zeros or the line end before it (not known to be whole).
    std::string candidate;
    if (t != kNone) {
      // A header's name lies on its own line: never before the line end that precedes its mark.
      size_t line = t;
      while (line > s && !IsLineEnd(bytes_[line - 1])) --line;
      const int64_t lowest = std::max<int64_t>(line > s ? static_cast<int64_t>(line) : static_cast<int64_t>(s) - (s == 0 ? 7 : 0),
                                               static_cast<int64_t>(t) - 8 - 128);
      // Of the beginnings found, the first that gives a name the writer writes (a name may hold
      // "<object:", and a header may have lost its end into the next one).
      for (int64_t q = lowest; q + 8 <= static_cast<int64_t>(t); ++q) {
        if (!HeaderBeginsAt(q)) continue;
        const std::string name = bytes_.substr(static_cast<size_t>(q + 8), std::min<size_t>(t - static_cast<size_t>(q + 8), 127));
        const bool first = e.name.empty() && !e.nameRead;
        if (!first && !NameHeld(name)) continue;
        e.start = static_cast<size_t>(std::max<int64_t>(q, 0));
        e.name = name;
        e.nameRead = name.find('\0') == std::string::npos;
        if (NameHeld(name)) break;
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
    // The header's end lost from within its count's word or from its colon on: the next node
    // begins there (the word itself holds no "<").
    size_t cut = kNone;
    for (size_t p = c == kNone ? n() : c + 1; p <= c + 9 && p < n() && cut == kNone; ++p)
      if (bytes_[p] == '<' && SoundAt(p)) cut = p;
    if (cut != kNone) {
      e.bodies.push_back(cut);
      e.end = cut;
    } else if (c != kNone) {
      size_t v = c + 10;
      int64_t count = 0;
      while (v < n() && IsDigit(bytes_[v]) && v - c < 20) count = std::min<int64_t>(count * 10 + (bytes_[v++] - '0'), INT32_MAX);
      if (v < n() && bytes_[v] == '>') {
        // A count is believed only where its end shows.
        if (v > c + 10) e.childcount = static_cast<int32_t>(count);
        e.bodies.push_back(v + 1);
      } else if (SoundAt(v)) {
        // The ">" and what followed lost: the next node begins right after the count.
        e.bodies.push_back(v);
      } else {
        // The ">" or the count damaged: the payload begins one or two bytes on.
        e.bodies.push_back(v + 1);
        e.bodies.push_back(v + 2);
      }
      e.end = e.bodies.front();
    } else {
      e.end = std::max({t == kNone ? 0 : t + 6, l == kNone ? 0 : l + 5}) + 1;
    }
    // A container by its kind: no length, its type, or, with neither read, a line end and the next
    // header right after its end (a record's payload follows its header); never by its name alone.
    const std::string known = KnownType(e.type);
    const size_t after = e.bodies.empty() ? e.end : e.bodies.front();
    const bool lineThenHeader = after < n() && LineEndAt(after) && after + LineEndAt(after) < n() &&
                                bytes_[after + LineEndAt(after)] == '<';
    e.container = e.hasLen ? e.len <= 0
                           : known == "null" || (known != "binary" && known != "escbinary" && known != "string" && lineThenHeader);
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
    // The marks of one header lie on its one line, with no other header's beginning between them.
    const auto oneLine = [this](size_t from, size_t to) {
      const auto b = bytes_.begin() + static_cast<std::ptrdiff_t>(from), e = bytes_.begin() + static_cast<std::ptrdiff_t>(to);
      return std::none_of(b, e, IsLineEnd) && std::string_view(&*b, static_cast<size_t>(e - b)).find("object:") == std::string_view::npos;
    };
    for (const Mark& m : marks) {
      if (!groups.empty() && m.kind > groups.back().back().kind && m.at - groups.back().back().at <= kHeaderSpan &&
          oneLine(groups.back().back().at, m.at))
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
    // A name may hold "<object:": what reads as a header from there on the same line, ending
    // where the header at s ends, is the rest of that header.
    size_t r = NextSound(s + 1);
    for (const size_t end = bytes_[s] == '<' ? HeaderEnd(s) : std::string::npos;
         end != std::string::npos && r < n() && r < end && HeaderEnd(r) == end &&
         std::none_of(bytes_.begin() + static_cast<std::ptrdiff_t>(s), bytes_.begin() + static_cast<std::ptrdiff_t>(r), IsLineEnd);)
      r = NextSound(r + 1);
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
          if (body + static_cast<size_t>(e.len) <= n() && PayloadEndsAt(body + static_cast<size_t>(e.len), &closing) &&
              !NodesWithin(body, body + static_cast<size_t>(e.len))) {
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
          EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, own + kClosingSize, e.hasLen ? e.len : 0);
          JunkThenClose(own + kClosingSize, r);
          return;
        }
        const size_t closing = ClosingAt(r);
        EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, r + closing, e.hasLen ? e.len : 0);
        pos_ = r + closing;
        return;
      }
      EmitLost(e.name, KnownType(e.type), e.nameRead, e.start, next, e.hasLen ? e.len : 0);
      cursor = next;
    }
    JunkThenClose(cursor, r);
  }

  const CfgDialect& dialect_;
  const std::string& bytes_;
  const std::vector<std::string>& containers_;
  const CfgNameRule names_;
  const bool distrust_;
  size_t pos_ = 0;
  bool afterDamage_ = false;  // the bytes before pos_ were damage
};

// ---- Building the tree ------------------------------------------------------------------------------

// The node of a token; a type a damaged header showed that is no word is the writer's for the node.
CfgObject* NodeOf(const Token& t, const std::string& bytes) {
  if (t.kind == Kind::kRecord)
    return CfgFileHlper::NewNode(t.name.c_str(), TypeWord(t.type) ? t.type.c_str() : "binary", t.len, 0, bytes.data() + t.body);
  return CfgFileHlper::NewNode(t.name.c_str(), TypeWord(t.type) ? t.type.c_str() : "null", 0, std::max(t.childcount, 0));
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
                const std::vector<std::string>& boxes, const CfgBoxRule* rules, CfgNameRule names, const CfgDialect& dialect,
                bool damaged, CfgDamage* damage)
      : t_(tokens),
        dialect_(dialect),
        bytes_(bytes),
        params_(params),
        boxes_(boxes),
        rules_(rules),
        names_(names),
        damage_(damage),
        damaged_(damaged),
        count_(tokens.size()) {}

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
  // A container whose header was damaged, or that was named by its place: what lies around it is
  // not counted from it for certain.
  bool Guessed(size_t i) const {
    return t_[i].damaged || !t_[i].nameRead || std::find(renamed_.begin(), renamed_.end(), i) != renamed_.end();
  }
  bool IsJunk(size_t i) const { return t_[i].kind == Kind::kJunk || asJunk_[i]; }
  bool IsZone(size_t i) const { return t_[i].kind == Kind::kLost || IsJunk(i); }
  // A container's damaged header that is none: its bytes are taken as damage; but one right
  // before a closing line held nothing, and with that closing line it is only lines of the
  // format, nothing of the user's lost.
  void Demote(size_t i) {
    if (t_[i].kind == Kind::kOpen && i + 1 < count_ && t_[i + 1].kind == Kind::kClose) {
      role_[i] = Role::kNone;
      shell_.push_back(i + 1);
      return;
    }
    role_[i] = Role::kItem;
    asJunk_[i] = true;
  }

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
    asJunk_.assign(count_, false);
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
    // A damaged header may have taken in lines after it.
    e.throughDamage = ZonesBetween(anchor, i) > 0 || Guessed(anchor);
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
      e.throughDamage = ZonesBetween(i, anchor) > 0 || Guessed(anchor);
      return e;
    }
    const int closes = static_cast<int>(closesBefore_[count_] - closesBefore_[i + 1]);
    e.box = closes >= 3 ? N() - (closes - 2) : closes == 2 ? N() - 1 : N();
    e.throughDamage = zonesBefore_[count_] - zonesBefore_[i + 1] > 0;
    return e;
  }

  // Of two estimates, the one that agrees with the other, or the one whose count crossed no
  // damage, or the left one.
  // *certain: the two agree, one of them having crossed no damage, or the one there crossed none.
  static int Choose(const Estimate& left, bool leftValid, const Estimate& right, bool rightValid, bool* certain = nullptr) {
    bool sure = false;
    int box = -2;
    if (leftValid && rightValid) {
      // Two counts that both crossed damage may agree by chance.
      sure = left.box == right.box && !(left.throughDamage && right.throughDamage);
      box = left.box == right.box || left.throughDamage == right.throughDamage ? left.box : left.throughDamage ? right.box : left.box;
    } else if (leftValid || rightValid) {
      const Estimate& e = leftValid ? left : right;
      sure = !e.throughDamage;
      box = e.box;
    }
    if (certain) *certain = sure;
    return box;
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
    // unless it holds records itself; unless its header is sound, of a name more than a damaged
    // copy of the parameters', in the root, and the file holds no record this store loads: the
    // file is then another store's.
    if (paramsTok_ == kNone) {
      for (size_t i = 0; i < count_ && (known.empty() || i < known.front()); ++i)
        if (role_[i] == Role::kUnknown && !t_[i].damaged && t_[i].nameRead && plainParent_[i] == rootTok_ &&
            rootTok_ != kNone && EditDistance(t_[i].name, params_) > 2) {
          bool ours = false;
          for (size_t j = 0; j < count_ && !ours; ++j) ours = !Candidates(j).empty();
          if (!ours) {
            foreign_ = true;
            return;
          }
          break;
        }
      // The parameters' header comes before every record of the store's: one after such a record
      // is another container's, damaged.
      size_t firstOurs = 0;
      while (firstOurs < count_ && Candidates(firstOurs).empty()) ++firstOurs;
      for (size_t i = 0; i < count_ && i < firstOurs && (known.empty() || i < known.front()); ++i)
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
      // With no container missing there, a damaged header read as a container's is none: its bytes
      // are damage, and the records after it stay where they are.
      if (missing.empty()) {
        const auto damaged = [this](size_t i) { return t_[i].damaged || !t_[i].nameRead; };
        for (size_t i : unknown)
          if (damaged(i)) Demote(i);
        unknown.erase(std::remove_if(unknown.begin(), unknown.end(), damaged), unknown.end());
        holding.erase(std::remove_if(holding.begin(), holding.end(), damaged), holding.end());
        if (unknown.empty()) continue;
      }
      // More of them than names missing there: only those holding records can be, and when even
      // they are more, which is which cannot be told.
      const std::vector<size_t>& named = unknown.size() <= missing.size() ? unknown : holding;
      if (named.size() > missing.size()) {
        // Damaged headers among them are none: their records are placed by their own evidence.
        // Those of sound headers of other names holding records cannot be told apart.
        for (size_t i : unknown) {
          if (t_[i].damaged || !t_[i].nameRead) {
            Demote(i);
          } else {
            role_[i] = Role::kForeign;
            if (holds(i)) unplaced_ = true;
          }
        }
        continue;
      }
      std::vector<bool> toName(to - from, false);
      for (size_t i : named) toName[i - from] = true;
      for (size_t i : unknown) {
        if (!toName[i - from]) {
          if (t_[i].damaged || !t_[i].nameRead)
            Demote(i);
          else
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
    for (size_t close : shell_) consumed_[close] = true;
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

  // The largest payload the store keeps in container p (any, for a place of no container); 0
  // without the store's rules.
  size_t Largest(int p) const {
    size_t largest = 0;
    for (int k = 0; rules_ && k < N(); ++k)
      if (p < 0 || k == p) largest = std::max<size_t>(largest, static_cast<size_t>(std::max(rules_[k].largest, 0)));
    return largest;
  }

  // How many records the bytes from begin to end held at least, of the container p (or any): no
  // record takes more than its store's largest payload and the most its header and closing line
  // take.
  size_t Remains(size_t begin, size_t end, int p) const {
    const size_t largest = Largest(p);
    const size_t span = largest + kHeaderSpan + 64;
    return std::max<size_t>(largest ? (end - begin + span - 1) / span : 0, 1);
  }

  // The record containers whose store loads the record token i (none without the store's rules).
  std::vector<int> Candidates(size_t i) const {
    std::vector<int> out;
    const Token& t = t_[i];
    // Texts are the root's (its version, a repair's notice), whatever their size.
    if (!rules_ || t.kind != Kind::kRecord || t.type == "string" || t.type == "null") return out;
    for (int k = 0; k < N(); ++k)
      if (rules_[k].loads && rules_[k].loads(t.type.c_str(), reinterpret_cast<const BYTE*>(bytes_.data() + t.body), t.len))
        out.push_back(k);
    return out;
  }

  // Each record, record lost and damaged region goes where the layout places it: a record where
  // the closing lines place it when they agree and its store loads it there, else where its own
  // kind and size place it (the one container of its store that takes it, and of several those
  // not holding all they may or a record of its name already); where that cannot decide either,
  // in the likeliest of them, not shown by the file (certain_ false).
  void PlaceItems() {
    place_.assign(count_, kRootPlace);
    certain_.assign(count_, true);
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
    std::vector<std::vector<int>> open(count_);  // records whose place the closing lines left open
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
      const std::vector<int> candidates = Candidates(i);
      if (candidates.empty()) {
        // The root's own: a record lost there is its version or notice only when its name says so;
        // else what it covered may have held the user's records, and it is told.
        const bool rootsOwn = !IsZone(i) || (t.kind == Kind::kLost && t.name == "version" && t.end - t.begin <= kRootRecordSpan) ||
                              (t.kind == Kind::kLost && t.name == kCfgNoticeName && t.end - t.begin <= kRootRecordSpan + kCfgNoticeSize);
        certain_[i] = rootsOwn;
        if (t.kind == Kind::kRecord && t.type == "string" && (t.name == "version" || t.name == kCfgNoticeName)) continue;
        if (paramsTok_ != kNone && i < paramsTok_) continue;  // before the parameters: the root's
        if (firstAfterRoot && (t.kind != Kind::kRecord || t.type == "string")) continue;  // the version
        certain_[i] = true;
      }
      const size_t current = leftBox[i];
      const auto valid = [&](const Estimate& e) {
        return e.has && e.box >= 0 && e.box < N() &&
               (!present_[static_cast<size_t>(e.box)] || (current != kNone && box_[current] == e.box));
      };
      const Estimate l = FromLeft(i, left[i]);
      const Estimate r = FromRight(i, right[i]);
      bool certain = false;
      int k = Choose(l, valid(l), r, valid(r), &certain);
      // Damage may hide the closing lines and headers that would have moved the count: the place
      // of what was lost is known only where both sides agree on it.
      if (IsZone(i) && !(valid(l) && valid(r) && l.box == r.box)) certain = false;
      if (k == -2) {
        certain = false;
        if ((l.has && (l.box < 0 || l.box >= N())) || (r.has && (r.box < 0 || r.box >= N())))
          k = kRootPlace;
        else if (current != kNone)
          k = box_[current];
        else
          k = right[i] != kNone ? box_[right[i]] : 0;
      }
      if (!candidates.empty() && !(certain && std::find(candidates.begin(), candidates.end(), k) != candidates.end())) {
        if (candidates.size() == 1) {
          k = candidates.front();
          certain = true;
        } else {
          open[i] = candidates;
          certain = false;
          if (std::find(candidates.begin(), candidates.end(), k) == candidates.end()) k = candidates.front();
        }
      }
      place_[i] = k;
      certain_[i] = certain;
    }
    // What the containers hold for certain rules out some of those left open.
    std::vector<size_t> held(boxes_.size(), 0);
    std::vector<std::unordered_set<std::string>> names(boxes_.size());
    for (size_t i = 0; i < count_; ++i)
      if (t_[i].kind == Kind::kRecord && certain_[i] && place_[i] >= 0 && owner_[i] == kNone && role_[i] == Role::kItem) {
        ++held[static_cast<size_t>(place_[i])];
        names[static_cast<size_t>(place_[i])].insert(t_[i].name);
      }
    for (size_t i = 0; i < count_; ++i) {
      if (open[i].empty()) continue;
      std::vector<int> free;
      for (int k : open[i])
        if (!(rules_[k].single && held[static_cast<size_t>(k)] > 0) && !names[static_cast<size_t>(k)].count(t_[i].name)) free.push_back(k);
      if (free.size() == 1) {
        place_[i] = free.front();
        certain_[i] = true;
      } else if (!free.empty() && std::find(free.begin(), free.end(), place_[i]) == free.end()) {
        place_[i] = free.front();
      }
    }
    // A container that holds one record at most, given more by counts the damage made uncertain:
    // of those the file did not show there, all go to another container of their store when one
    // the file showed is there, else all but the last (the current settings are the last written).
    for (int k = 0; rules_ && k < N(); ++k) {
      if (!rules_[k].single) continue;
      std::vector<size_t> guessed;
      bool shown = false;
      for (size_t i = 0; i < count_; ++i)
        if (t_[i].kind == Kind::kRecord && role_[i] == Role::kItem && owner_[i] == kNone && place_[i] == k) {
          if (certain_[i])
            shown = true;
          else
            guessed.push_back(i);
        }
      if (!shown && !guessed.empty()) guessed.pop_back();
      for (size_t i : guessed)
        for (int other : Candidates(i))
          if (!rules_[other].single) {
            place_[i] = other;
            break;
          }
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
    std::vector<size_t> heldIn(boxCount, 0), junkIn(boxCount, 0);
    std::unordered_map<const CfgObject*, size_t> tokenOf;  // each record's token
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
      // What a container's count is held against: its records and losses the file showed there.
      if (p >= 0 && certain_[i] && (t.kind == Kind::kRecord || t.kind == Kind::kLost)) ++heldIn[static_cast<size_t>(p)];
      if (IsJunk(i)) {
        // Bytes read as no record nor line of the format: records may have been there, and are
        // counted, a run of them together.
        if (i > 0 && IsJunk(i - 1)) continue;
        size_t end = t.end;
        for (size_t j = i + 1; j < count_ && IsJunk(j); ++j) end = t_[j].end;
        const size_t held = Remains(t.begin, end, p);
        if (p >= 0 && certain_[i])
          junkIn[static_cast<size_t>(p)] += held;
        else
          for (size_t n = 0; n < held; ++n)
            lost.push_back({t.begin, {"", "", p >= 0 ? boxes_[static_cast<size_t>(p)] : p == kParamsPlace ? params_ : std::string("cfgobj"), false, false}});
        continue;
      }
      const std::string container = p >= 0 ? boxes_[static_cast<size_t>(p)]
                                   : p == kParamsPlace ? params_
                                   : p == kInForeign   ? std::string(nodeOf[owner_[i]] ? nodeOf[owner_[i]]->name : "")
                                                       : std::string("cfgobj");
      if (t.kind == Kind::kLost) {
        // A record lost, and as many more as the rest of what it covered may have held beyond it
        // (its own length, or the largest its store keeps).
        const size_t own = t.name.empty() ? 0 : kHeaderSpan + 64 + (t.len > 0 ? static_cast<size_t>(t.len) : Largest(p));
        const size_t more = t.name.empty() ? Remains(t.begin, t.end, p) - 1 : t.end - t.begin > own ? Remains(t.begin + own, t.end, p) : 0;
        lost.push_back({t.begin, {t.name, t.type, container, p == kRootPlace, certain_[i]}});
        for (size_t n = 0; n < more; ++n) lost.push_back({t.begin, {"", "", container, false, false}});
        continue;
      }
      CfgObject* node = NodeOf(t, bytes_);
      if (!node) {
        stopped_ = true;
        break;
      }
      nodeOf[i] = node;
      tokenOf[node] = i;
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
    // The root holds the version and a repair's notice, each a sound text record; any other record
    // there (one of them damaged) is damage, left out: the store restores a version lost.
    std::sort(rootKids.begin(), rootKids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool hasVersion = false, hasNotice = false;
    for (auto& [at, node] : rootKids) {
      const auto found = tokenOf.find(node);
      if (!node || found == tokenOf.end() || t_[found->second].kind != Kind::kRecord) continue;
      const Token& t = t_[found->second];
      const bool text = !t.damaged && t.type == "string" && node->len > 0 &&
                        strnlen(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->len)) ==
                            static_cast<size_t>(node->len) - 1;
      bool kept = false;
      if (text && t.name == "version" && !hasVersion) {
        // The version's text is the writer's: printable, or another program's file it is not.
        kept = hasVersion = std::all_of(node->data, node->data + node->len - 1, [](BYTE c) { return c >= 0x20 && c != 0x7F; });
      } else if (text && t.name == kCfgNoticeName && !hasNotice) {
        kept = hasNotice = true;
      }
      if (kept) continue;
      *partial = true;
      // A record of the user's that the file did not show in any of its store's containers is lost
      // and told; the root's own texts, damaged, go without a word (the store restores a version).
      if (t.type != "string") lost.push_back({t.begin, {node->name, node->type, "cfgobj", false, false}});
      CfgFileHlper::FreeObject(node);
      node = nullptr;
    }
    rootKids.erase(std::remove_if(rootKids.begin(), rootKids.end(), [](const auto& kid) { return kid.second == nullptr; }),
                   rootKids.end());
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
    // A count a header says, other than the children read, is damage: what a damaged file holds
    // is taken only when its store loads it.
    if (CountsDiffer(root)) *partial = true;
    std::vector<Lost> recovered;
    for (size_t k = 0; k < boxCount; ++k) {
      CfgObject* box = boxNode_[k];
      const size_t at = boxTok[k] == kNone ? 0 : t_[boxTok[k]].end;
      if (!box || !params) {
        // Not in the tree: what was counted there is told all the same.
        for (size_t n = 0; n < junkIn[k]; ++n) lost.push_back({at, {"", "", boxes_[k], false, false}});
        continue;
      }
      // In a damaged file, a record of a name its store does not take is none its writer wrote, and
      // one its store does not load (a payload damaged where the format cannot see it, or no
      // writer's) would be listed and never loaded: each is lost, and told. A sound file's are kept
      // as they are (another release's records, listed and never loaded), and the file not
      // written for them.
      size_t held = heldIn[k];  // the records and losses the file showed there, records written twice once
      {
        std::vector<CfgObject*>& kids = box->children;
        for (size_t c = 0; c < kids.size();) {
          CfgObject* kid = kids[c];
          const bool named = NameWritable(kid->name, dialect_) && (!names_ || names_(kid->name, kid->type));
          const bool loaded = !rules_ || (rules_[k].loads && rules_[k].loads(kid->type, kid->data, kid->len));
          if (!kid->children.empty()) {
            // A container within a record container is none of the writer's: what it holds is
            // lost there, and told.
            for (const CfgObject* inner : kid->children)
              lost.push_back({at, {inner->name, inner->type, boxes_[k], false, false}});
            kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(c));
            CfgFileHlper::FreeObject(kid);
            *partial = true;
            continue;
          }
          if ((named && loaded) || !damaged_) {
            ++c;
            continue;
          }
          const auto found = tokenOf.find(kid);
          const size_t from = found == tokenOf.end() ? at : t_[found->second].begin;
          lost.push_back({from, {kid->name, kid->type, boxes_[k], false, found == tokenOf.end() || certain_[found->second]}});
          kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(c));
          CfgFileHlper::FreeObject(kid);
          *partial = true;
        }
      }
      std::unordered_set<const CfgObject*> doubted;
      held -= std::min(held, Twins(box, at, &lost, partial, &doubted, tokenOf));
      // Records lost whose names could not be read, as many as the header's count says more than
      // were found (a record may go whole with a line deleted, leaving nothing else to show), and
      // at least one for each run of bytes read as nothing.
      size_t extras = 0;
      if (declared[k] > static_cast<int32_t>(held)) extras = static_cast<size_t>(declared[k] - static_cast<int32_t>(held));
      for (size_t n = 0; n < std::max(extras, junkIn[k]); ++n) lost.push_back({at, {"", "", boxes_[k], false, n < extras}});
      // What is kept from a damaged header, or where the file did not show its container, or of
      // two records of its name, the user is to check.
      for (const CfgObject* kid : box->children) {
        const auto found = tokenOf.find(kid);
        if (found == tokenOf.end() || t_[found->second].kind != Kind::kRecord) continue;
        const size_t i = found->second;
        if (t_[i].damaged || !certain_[i] || doubted.count(kid))
          recovered.push_back({t_[i].begin, {kid->name, kid->type, boxes_[k], false, certain_[i]}});
        // A record kept whose closing line lay past its payload: what lay between is counted.
        if (t_[i].excess) lost.push_back({t_[i].body + static_cast<size_t>(t_[i].len), {"", "", boxes_[k], false, certain_[i]}});
      }
    }
    std::stable_sort(lost.begin(), lost.end(), [](const Lost& a, const Lost& b) { return a.at < b.at; });
    for (Lost& l : lost) damage_->lost.push_back(std::move(l.record));
    std::stable_sort(recovered.begin(), recovered.end(), [](const Lost& a, const Lost& b) { return a.at < b.at; });
    for (Lost& l : recovered) damage_->recovered.push_back(std::move(l.record));
    if (unplaced_) damage_->unplaced = true;
    if (foreign_) damage_->foreign = true;
    return root;
  }

  // Two records of one name in one container: the later one is kept, unless it was read from
  // damage (a damaged header, or a payload its closing line did not follow) and the earlier one
  // was not; the one let go is told lost when it held something else, the one kept then told as
  // recovered (which of the two the damage changed cannot be told). The one let go is told even
  // in a container whose losses are not told: the file showed both there, and one of them may be
  // the user's own.
  // Returns how many copies alike were let go.
  size_t Twins(CfgObject* box, size_t at, std::vector<Lost>* lost, bool* partial, std::unordered_set<const CfgObject*>* doubted,
               const std::unordered_map<const CfgObject*, size_t>& tokenOf) {
    const auto fromDamage = [&](const CfgObject* node) {
      const auto found = tokenOf.find(node);
      return found != tokenOf.end() && (t_[found->second].damaged || t_[found->second].excess);
    };
    size_t alike = 0;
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
      if (!same) {
        if (fromDamage(last) && !fromDamage(kid)) {
          // The earlier one takes the later one's place among those kept, and the later one goes.
          const auto slot = std::find(kept.begin(), kept.end(), last);
          std::swap(*slot, kid);
          it->second = last = *slot;
        }
        gone.push_back({at, {kid->name, kid->type, box->name, false, false}});
        doubted->insert(last);
      } else {
        ++alike;
      }
      CfgFileHlper::FreeObject(kid);
      *partial = true;
    }
    kids.assign(kept.rbegin(), kept.rend());
    lost->insert(lost->end(), gone.rbegin(), gone.rend());
    return alike;
  }

  static constexpr int kRootPlace = -1;
  static constexpr int kParamsPlace = -3;
  static constexpr int kInForeign = -4;

  const std::vector<Token>& t_;
  const CfgDialect& dialect_;
  const std::string& bytes_;
  const std::string params_;
  const std::vector<std::string> boxes_;
  const CfgBoxRule* rules_;
  const CfgNameRule names_;
  CfgDamage* damage_;
  const bool damaged_;  // the file is known to be damaged (its second reading)
  size_t count_;
  size_t rootTok_ = kNone;
  size_t paramsTok_ = kNone;
  std::vector<size_t> plainParent_;
  std::vector<Role> role_;
  std::vector<bool> asJunk_;  // beside role_: a container's header taken as damage
  std::vector<size_t> shell_;  // the closing lines of containers' damaged headers that held nothing
  std::vector<int> box_;
  std::vector<bool> present_;
  std::vector<size_t> renamed_;
  std::vector<size_t> owner_;
  std::vector<bool> consumed_;
  std::vector<size_t> closesBefore_, zonesBefore_;
  std::vector<int> place_;
  std::vector<bool> certain_;  // beside place_: the file showed the place
  std::vector<CfgObject*> boxNode_;
  std::vector<bool> boxMade_;
  bool unplaced_ = false;
  bool foreign_ = false;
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
  // A file found damaged is read again knowing it is: payloads that run over node boundaries, and
  // names that may have taken in a damaged header before them, are then damage, where a sound
  // file's payloads are whatever their lengths say.
  Result built;
  bool readPartial = false, countsDiffer = false;
  for (const bool distrust : {false, true}) {
    if (distrust) {
      CfgFileHlper::FreeObject(built.root);
      *damage = CfgDamage();
    }
    Reader reader(dialect, bytes, containers, layout ? layout->names : nullptr, distrust);
    reader.Run();
    built = layout ? LayoutBuilder(reader.tokens, bytes, params, boxes, layout->rules, layout->names, dialect, distrust, damage).Build()
                   : BuildNested(reader.tokens, bytes, damage);
    readPartial = reader.partial;
    // The writer always writes the root, and the counts of what follows.
    countsDiffer = !built.root || CountsDiffer(built.root);
    if (!readPartial && !built.partial && !built.stopped && !countsDiffer) break;
  }
  bool isPartial = readPartial || built.partial || built.stopped || countsDiffer || !whole;
  if (built.stopped || !whole) damage->stoppedEarly = true;

  if (partial) *partial = isPartial;
  return built.root;
}

namespace {

std::u16string SavedAs(const CfgLostRecord& record, std::u16string (*saved)(const char* name, const char* type)) {
  if (record.name.empty()) return std::u16string();
  if (saved) return saved(record.name.c_str(), record.type.c_str());
  WCHAR wide[129] = {};
  if (MultiByteToWideChar(CP_UTF8, 0, record.name.c_str(), -1, wide, ARRAYSIZE(wide)) <= 0) wide[0] = 0;
  return wide;
}

}  // namespace

std::vector<std::u16string> CfgDamage::NamesLost(const char* except,
                                                  std::u16string (*saved)(const char* name, const char* type)) const {
  std::vector<std::u16string> names;
  for (const CfgLostRecord& record : lost) {
    // A loss is the store's own, not the user's, only where the file showed it to lie.
    if (record.placed && (record.underRoot || (except && record.container == except))) continue;
    names.push_back(SavedAs(record, saved));
  }
  return names;
}

std::vector<std::u16string> CfgDamage::NamesRecovered(std::u16string (*saved)(const char* name, const char* type)) const {
  std::vector<std::u16string> names;
  for (const CfgLostRecord& record : recovered) names.push_back(SavedAs(record, saved));
  return names;
}
