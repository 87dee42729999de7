// The settings container engine: reader, writer and tree operations.
#include "cfgfile.h"

#include <strsafe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// A decimal number: optional sign, then the leading digits; reading stops at the first other
// character. Saturates at the 32-bit limits.
int32_t ReadDecimal(const char* s, size_t n) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT32_MAX) {
      v = static_cast<int64_t>(INT32_MAX) + 1;
      break;
    }
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// UTF-16 name to its UTF-8 form in 128 bytes with the NUL; false when it does not fit.
bool NameToUtf8(LPCWSTR name, char (&out)[128]) {
  if (!name) return false;
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, sizeof out, nullptr, nullptr);
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
}

// Whether a name in its UTF-8 form reads back as itself from the header it is written into.
bool Utf8NameFits(const char* key, const CfgDialect& dialect) {
  if (dialect.nameEndsAtFirstComma ? strchr(key, ',') != nullptr : strstr(key, ",type") != nullptr) return false;
  // The reader takes the first ">" after either word as the header's end.
  for (const char* word : {"endobj", "childobjs"}) {
    const char* at = strstr(key, word);
    if (at && strchr(at + strlen(word), '>')) return false;
  }
  return true;
}

CfgObject* NewObject() {
  CfgObject* node = new (std::nothrow) CfgObject();
  if (!node) return nullptr;
  node->name[0] = 0;
  node->type[0] = 0;
  node->childcount = 0;
  node->len = 0;
  node->data = nullptr;
  node->parent = nullptr;
  return node;
}

// Allocates the payload buffer of a node whose len is positive: len + 32 zero bytes, counted in
// 64 bits so that no length can wrap.
bool AllocPayload(CfgObject* node) {
  if (node->len <= 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(node->len) + 32;
  node->data = new (std::nothrow) BYTE[bytes]();
  return node->data != nullptr;
}

void Serialise(CfgFileHlper& h, CfgObject* node, std::string* out, bool* ok) {
  // The header's child count is what the tree holds now, whatever was read; a node with children
  // has no place for a payload in the format, so it loses it.
  node->childcount = static_cast<int32_t>(node->children.size());
  if (node->childcount > 0 && node->len > 0) {
    delete[] node->data;
    node->data = nullptr;
    node->len = 0;
  }
  char header[kCfgHeaderSize];
  if (!h.CfgFile_WriteHeader(node, false, header, sizeof header)) *ok = false;
  out->append(header);
  if (node->childcount > 0) {
    for (CfgObject* child : node->children) Serialise(h, child, out, ok);
  } else if (node->len > 0) {
    // A node added without data still announces len bytes: they are zero.
    if (node->data)
      out->append(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->len));
    else
      out->append(static_cast<size_t>(node->len), '\0');
  }
  h.CfgFile_WriteHeader(node, true, header, sizeof header);
  out->append(header);
}

// The one temporary file a write of the file at path uses.
std::u16string TemporaryOf(LPCWSTR path) { return std::u16string(path) + u".tmp"; }

// The n-th backup name of the file at path: ".bak", then ".bak2" to ".bak99".
bool BackupName(LPCWSTR path, int n, WCHAR (&name)[MAX_PATH + 8]) {
  return SUCCEEDED(n == 1 ? StringCchPrintfW(name, ARRAYSIZE(name), u"%s.bak", path)
                          : StringCchPrintfW(name, ARRAYSIZE(name), u"%s.bak%d", path, n));
}

bool WriteAll(HANDLE f, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 64 * 1024));
    DWORD written = 0;
    if (!WriteFile(f, bytes.data() + done, piece, &written, nullptr) || written != piece) return false;
    done += piece;
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(LPCWSTR path, const std::string& bytes) {
  const std::u16string temp = TemporaryOf(path);
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(f, bytes) && FlushFileBuffers(f);
  ok = CloseHandle(f) && ok;
  ok = ok && MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    const DWORD err = GetLastError();
    DeleteFileW(temp.c_str());
    SetLastError(err);
  }
  return ok;
}

bool KeepUserFileAside(LPCWSTR path, bool copy, std::u16string* backup) {
  if (!path) return false;
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[MAX_PATH + 8];
    if (!BackupName(path, n, name)) return false;
    // Neither call replaces a file that is there: the name is taken only when it is free.
    if (copy ? CopyFileW(path, name, TRUE) : MoveFileExW(path, name, MOVEFILE_WRITE_THROUGH)) {
      if (backup) *backup = name;
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

UserFileLock::UserFileLock(LPCWSTR mutexName, LPCWSTR file) : mutex_(CreateMutexW(nullptr, FALSE, mutexName)) {
  if (mutex_) {
    const DWORD r = WaitForSingleObject(mutex_, INFINITE);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  // Every write of the file runs under this lock: a temporary file there now is one a write
  // killed half way left behind.
  if (held_ && file) DeleteFileW(TemporaryOf(file).c_str());
}

UserFileLock::~UserFileLock() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
}

std::u16string UserFileLock::NameFor(LPCWSTR path) {
  // A kernel object's name holds at most MAX_PATH characters and no backslash past its prefix.
  std::u16string tail(path ? path : u"");
  if (tail.size() > MAX_PATH - 6) tail.erase(0, tail.size() - (MAX_PATH - 6));
  for (char16_t& c : tail)
    if (c == u'\\' || c == u':') c = u'/';
  return u"Local\\" + tail;
}

namespace {

// The fields of a header text as the format reads them.
struct HeaderFields {
  size_t nameStart, nameLen;  // nameLen as found, before the node's 127-byte cut
  size_t typeStart, typeLen;
  int32_t len, childcount;
};

// Reads a value that starts at text[pos] (just after its ':'): up to the next comma, or, when
// it begins with a comma, the run of commas (looking at most 130 characters ahead) but its last.
// Returns false when the value has no comma after it or is longer than 128 bytes.
bool ReadValue(const char* text, size_t textLen, size_t pos, size_t* end) {
  size_t e;
  if (pos < textLen && text[pos] == ',') {
    size_t run = 0;
    while (pos + run < textLen && run < 130 && text[pos + run] == ',') ++run;
    e = pos + run - 1;
  } else {
    const char* comma = static_cast<const char*>(memchr(text + pos, ',', textLen - std::min(pos, textLen)));
    if (!comma) return false;
    e = static_cast<size_t>(comma - text);
  }
  if (e - pos > 128) return false;
  *end = e;
  return true;
}

// The header text between "<" and ">", with the comma the reader puts in place of ">", parsed:
// false when the format's reader rejects it.
bool ParseFields(const char* text, const CfgDialect& dialect, HeaderFields* f) {
  if (!text || strncmp(text, "object", 6) != 0) return false;
  const size_t textLen = strnlen(text, kCfgHeaderSize);
  const char* colon = strchr(text, ':');
  if (!colon) return false;
  const size_t nameStart = static_cast<size_t>(colon - text) + 1;
  const char* nameEnd;
  if (dialect.nameEndsAtFirstComma) {
    nameEnd = strchr(text + nameStart, ',');
  } else {
    char marker[16];
    snprintf(marker, sizeof marker, ",%s", "type");
    nameEnd = strstr(text + nameStart, marker);
  }
  if (!nameEnd) return false;
  const size_t nameLen = static_cast<size_t>(nameEnd - text) - nameStart;
  if (nameLen > 128) return false;

  // type, len and childobjs, each after the next ':'.
  size_t starts[3], ends[3];
  size_t pos = static_cast<size_t>(nameEnd - text);
  for (int i = 0; i < 3; ++i) {
    const char* c = static_cast<const char*>(memchr(text + pos, ':', textLen - pos));
    if (!c) return false;
    starts[i] = static_cast<size_t>(c - text) + 1;
    if (!ReadValue(text, textLen, starts[i], &ends[i])) return false;
    pos = ends[i];
  }
  f->nameStart = nameStart;
  f->nameLen = nameLen;
  f->typeStart = starts[0];
  f->typeLen = ends[0] - starts[0];
  f->len = ReadDecimal(text + starts[1], ends[1] - starts[1]);
  f->childcount = ReadDecimal(text + starts[2], ends[2] - starts[2]);
  return true;
}

// A node from parsed fields, its payload buffer allocated; NULL when memory is short.
CfgObject* NodeOf(const char* text, const HeaderFields& f) {
  CfgObject* node = NewObject();
  if (!node) return nullptr;
  const size_t keepName = std::min<size_t>(f.nameLen, 127);
  memcpy(node->name, text + f.nameStart, keepName);
  node->name[keepName] = 0;
  const size_t typeLen = std::min<size_t>(f.typeLen, 127);
  memcpy(node->type, text + f.typeStart, typeLen);
  node->type[typeLen] = 0;
  node->len = f.len;
  node->childcount = f.childcount;
  if (!AllocPayload(node)) {
    CfgFileHlper::FreeObject(node);
    return nullptr;
  }
  return node;
}

size_t EditDistance(const std::string& a, const std::string& b) {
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

// The bytes differing between text at pos and word (the bytes past the end of text all differ).
size_t Mismatches(const std::string& text, size_t pos, const char* word) {
  size_t n = 0;
  for (size_t i = 0; word[i]; ++i)
    if (pos + i >= text.size() || text[pos + i] != word[i]) ++n;
  return n;
}

constexpr char kClosingLine[] = "<endobj>\n";
constexpr size_t kClosingSize = sizeof kClosingLine - 1;

// The reader, over the whole file's bytes.
//
// A sound file is read as the format reads it. Damage shows where a header does not read, runs
// into the next line's header, or is not followed by what follows a header (a line feed or the
// next header when it has no payload; else its payload and the closing line "<endobj>\n").
// There the reading goes on at the next header or closing line of the writer's own shape (a
// header that reads back exactly as written); what lies between is a damaged header (a record
// left out, or a node without payload that still opens under the name the header shows), a
// damaged closing line (which still closes), or stray bytes.
class Reader {
 public:
  Reader(const CfgDialect& dialect, const std::string& bytes, CfgDamage* damage)
      : dialect_(dialect), bytes_(bytes), damage_(damage) {}
  ~Reader() {
    if (!rootTaken_) CfgFileHlper::FreeObject(root_);
  }

  // Parses the bytes; readFailed says the file could not be read to its end.
  void Run(bool readFailed) {
    const size_t n = bytes_.size();
    while (pos_ < n && !stopped_) {
      if (bytes_[pos_] != '<') {
        if (LostItsBracket(pos_))
          Damaged(pos_);
        else
          ++pos_;  // stray bytes between headers are ignored
        continue;
      }
      if (const size_t closing = ClosingAt(pos_)) {
        if (closing >= kClosingSize && bytes_[pos_ + kClosingSize - 1] == '\r') partial_ = true;
        Close();
        pos_ += closing;
        continue;
      }
      Probe probe;
      switch (ProbeHeader(pos_, &probe, false)) {
        case Shape::kRecord: Read(probe); break;
        case Shape::kPayloadMismatch: PayloadMismatch(probe); break;
        case Shape::kOther: Damaged(pos_); break;
      }
    }
    if (readFailed) {
      partial_ = true;
      if (damage_) damage_->stoppedEarly = true;
    }
    if (open_ > 0) partial_ = true;  // closing lines missing
    // The writer always writes the root: a file without it (an empty one) is damaged.
    if (!root_ || CountsDiffer(root_)) partial_ = true;
  }
  bool partial() const { return partial_; }
  CfgObject* TakeRoot() {
    rootTaken_ = true;
    return root_;
  }

 private:
  enum class Shape { kOther, kRecord, kPayloadMismatch };
  struct Probe {
    size_t start = 0;  // the "<"
    size_t body = 0;   // the first byte after the header (and its line end)
    std::string text;  // between "<" and ">", with the trailing comma
    HeaderFields fields{};
    bool otherLineEnd = false;  // the header's line end is not the writer's line feed
  };

  // The length of a line end at p: the writer's line feed, or the carriage return and line feed
  // or the lone carriage return an editor that rewrites line ends leaves in its place; 0 when
  // there is none.
  size_t LineEndAt(size_t p) const {
    if (p >= bytes_.size()) return 0;
    if (bytes_[p] == '\n') return 1;
    if (bytes_[p] == '\r') return p + 1 < bytes_.size() && bytes_[p + 1] == '\n' ? 2 : 1;
    return 0;
  }

  // The length of a sound closing line at p ("<endobj>" alone ends a file), or 0.
  size_t ClosingAt(size_t p) const {
    constexpr size_t word = kClosingSize - 1;  // "<endobj>"
    if (bytes_.compare(p, word, kClosingLine, word) != 0) return 0;
    if (const size_t end = LineEndAt(p + word)) return word + end;
    return p + word == bytes_.size() ? word : 0;
  }

  // Makes every node's child count the number of its children read, and tells whether any header
  // said otherwise: a count is damage of its header alone, and the children are what counts.
  static bool CountsDiffer(CfgObject* node) {
    bool differ = node->childcount != static_cast<int32_t>(node->children.size());
    node->childcount = static_cast<int32_t>(node->children.size());
    for (CfgObject* child : node->children) differ = CountsDiffer(child) || differ;
    return differ;
  }

  // The header at the "<" at p by the format's rule: it ends at the first ">" after which its
  // text holds "childobjs" or "endobj". The position of that ">", or npos when the header does
  // not end within the header buffer.
  size_t HeaderEnd(size_t p) const {
    bool complete = false;
    // The buffer keeps the text and the comma put in place of ">".
    for (size_t i = p + 1; i < bytes_.size() && i - (p + 1) < kCfgHeaderSize - 1; ++i) {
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
    HeaderFields& f = probe->fields;
    if (!ParseFields(probe->text.c_str(), dialect_, &f) || f.nameLen > 127) return Shape::kOther;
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
      if (!lineEnd && (strict || probe->body >= bytes_.size() || bytes_[probe->body] != '<')) return Shape::kOther;
      probe->otherLineEnd = lineEnd > 0 && bytes_[probe->body] == '\r';
      probe->body += lineEnd;
      return Shape::kRecord;
    }
    const uint64_t end = static_cast<uint64_t>(probe->body) + static_cast<uint64_t>(f.len);
    if (f.len > kCfgMaxPayload || end > bytes_.size() || !ClosingAt(static_cast<size_t>(end)))
      return Shape::kPayloadMismatch;
    return Shape::kRecord;
  }

  // The first position at or after from where a header or a closing line of the writer's shape
  // begins; the end of the file when there is none.
  size_t NextSound(size_t from) const {
    for (size_t p = from; p < bytes_.size(); ++p) {
      if (bytes_[p] != '<') continue;
      Probe probe;
      if (ClosingAt(p) || ProbeHeader(p, &probe, true) != Shape::kOther) return p;
    }
    return bytes_.size();
  }

  // A header or closing line whose "<" was lost or changed: its text begins here or one on.
  bool LostItsBracket(size_t p) const {
    for (const char* word : {"object:", "endobj>"})
      if (bytes_.compare(p, 7, word) == 0 || bytes_.compare(p + 1, 7, word) == 0) return true;
    return false;
  }

  void Open(CfgObject* node) {
    if (open_ >= kCfgMaxDepth) {
      // Deeper than any settings file: the rest is not read.
      CfgFileHlper::FreeObject(node);
      stopped_ = true;
      partial_ = true;
      if (damage_) damage_->stoppedEarly = true;
      return;
    }
    if (!root_) {
      root_ = node;
    } else {
      node->parent = current_;
      current_->children.push_back(node);
    }
    current_ = node;
    ++open_;
  }

  void Close() {
    // A closing line with nothing open is not one this format's writer produces.
    if (open_ == 0) {
      partial_ = true;
      return;
    }
    --open_;
    // The root stays current: an object after its closing line is a further child of it.
    if (current_->parent) current_ = current_->parent;
  }

  void Lost(const std::string& name, const std::string& type) {
    partial_ = true;
    if (damage_)
      damage_->lost.push_back({name, type, current_ ? current_->name : "", root_ != nullptr && current_ == root_});
  }

  // A header of the writer's shape whose payload fits and is followed by its closing line.
  void Read(const Probe& probe) {
    CfgObject* node = NodeOf(probe.text.c_str(), probe.fields);
    if (!node) {
      // Out of memory: what is left is not read.
      stopped_ = true;
      partial_ = true;
      if (damage_) damage_->stoppedEarly = true;
      return;
    }
    if (node->len > 0) memcpy(node->data, bytes_.data() + probe.body, static_cast<size_t>(node->len));
    if (probe.otherLineEnd) partial_ = true;
    pos_ = probe.body + static_cast<size_t>(std::max<int32_t>(node->len, 0));
    Open(node);
  }

  // A header of the writer's shape whose payload does not end at its closing line.
  void PayloadMismatch(const Probe& probe) {
    partial_ = true;
    const size_t body = probe.body;
    const size_t lineEnd = LineEndAt(body);
    if (lineEnd && body + lineEnd < bytes_.size() && NextSound(body + lineEnd) == body + lineEnd) {
      // Followed by the line end of a header without payload and by the next header: the
      // length is what was damaged, and the node is a container.
      HeaderFields f = probe.fields;
      f.len = 0;
      if (CfgObject* node = NodeOf(probe.text.c_str(), f)) Open(node);
      pos_ = body + lineEnd;
      return;
    }
    const HeaderFields& f = probe.fields;
    const std::string name = probe.text.substr(f.nameStart, std::min<size_t>(f.nameLen, 127));
    const size_t next = NextSound(body);
    Probe again;
    if (next == body && ProbeHeader(next, &again, true) != Shape::kOther && again.text == probe.text) {
      // The header written twice: the record follows the second one.
      pos_ = next;
      return;
    }
    Lost(name, probe.text.substr(f.typeStart, std::min<size_t>(f.typeLen, 127)));
    // The record's own closing line, where the payload really ends, or the next record when that
    // line is lost.
    SkipTo(next, true);
  }

  // Goes on at r; a closing line there is the damaged record's own and is passed over.
  void SkipTo(size_t r, bool ownClosing) {
    pos_ = r;
    if (ownClosing && r < bytes_.size()) pos_ += ClosingAt(r);
  }

  // What a damaged header shows: name and type, and its payload length when it can be read.
  struct Shown {
    std::string name, type;
    bool hasLen = false;
    int64_t len = 0;
  };
  Shown ShownBy(size_t s, size_t r) const {
    Shown out;
    size_t t = s + 1;  // after the "<", or the byte that stands in its place
    if (bytes_[s] != '<' && bytes_.compare(s, 7, "object:") == 0) t = s;  // the "<" was lost
    const std::string text = bytes_.substr(t, std::min<size_t>(r - t, kCfgHeaderSize + 16));
    // The name ends at ",type:", or, when a byte of that was changed, where it nearly stands.
    size_t nameEnd = text.find(",type:", 7);
    for (size_t i = 7; nameEnd == std::string::npos && i + 6 <= text.size(); ++i)
      if (Mismatches(text, i, ",type:") <= 1) nameEnd = i;
    if (nameEnd == std::string::npos || text.size() < 7) return out;
    out.name = text.substr(7, std::min<size_t>(nameEnd - 7, 127));
    const size_t typeStart = nameEnd + 6;
    size_t typeEnd = text.find(',', typeStart);
    if (typeEnd == std::string::npos) typeEnd = text.size();
    out.type = text.substr(typeStart, std::min<size_t>(typeEnd - typeStart, 127));
    // ",len:" takes the next five bytes, whatever became of them.
    size_t d = typeEnd + 5;
    const bool negative = d < text.size() && text[d] == '-';
    if (negative) ++d;
    for (; d < text.size() && text[d] >= '0' && text[d] <= '9' && out.len <= kCfgMaxPayload; ++d) {
      out.len = out.len * 10 + (text[d] - '0');
      out.hasLen = true;
    }
    if (negative) out.len = -out.len;
    return out;
  }

  // Bytes of another shape from s on (a header that does not read back as written, or one that
  // lost its "<").
  void Damaged(size_t s) {
    partial_ = true;
    const size_t r = NextSound(s + 1);
    const std::string region = bytes_.substr(s, std::min<size_t>(r - s, kCfgHeaderSize + 16));
    // A damaged closing line still closes.
    if (region.compare(0, 7, "<endobj") == 0 || (r - s <= kClosingSize + 1 && EditDistance(region, kClosingLine) <= 2)) {
      Close();
      pos_ = r;
      return;
    }
    const bool headerLike = Mismatches(region, region[0] == '<' ? 1 : 0, "object:") <= 1 ||
                            Mismatches(region, 1, "object:") == 0;
    if (!headerLike) {
      pos_ = r;  // stray bytes
      return;
    }
    const Shown shown = ShownBy(s, r);
    // Unless its length or its type says, a header without payload is a line of its own.
    bool payload;
    if (shown.hasLen)
      payload = shown.len > 0;
    else if (shown.type.compare(0, 4, "null") == 0)
      payload = false;
    else if (shown.type.compare(0, 6, "binary") == 0 || shown.type.compare(0, 9, "escbinary") == 0 ||
             shown.type.compare(0, 6, "string") == 0)
      payload = true;
    else {
      // A line of its own: its first line end ends it.
      const size_t lineEnd = region.find_first_of("\r\n");
      payload = !(r - s <= kCfgHeaderSize && lineEnd != std::string::npos && lineEnd + LineEndAt(s + lineEnd) == r - s);
    }
    if (payload) {
      Lost(shown.name, shown.type);
      SkipTo(r, true);
      return;
    }
    if (r < bytes_.size() && ClosingAt(r)) {
      // A node with nothing in it: nothing of the user's is lost with it.
      SkipTo(r, true);
      return;
    }
    if (r < bytes_.size()) {
      // A container: its children follow.
      CfgObject* node = NewObject();
      if (node) {
        StringCchCopyA(node->name, sizeof node->name, shown.name.c_str());
        strcpy(node->type, "null");
        node->childcount = 1;  // it has children: one follows
        Open(node);
      }
    }
    pos_ = r;
  }

  const CfgDialect& dialect_;
  const std::string& bytes_;
  CfgDamage* damage_;
  size_t pos_ = 0;
  bool stopped_ = false;
  bool partial_ = false;
  int open_ = 0;  // nodes whose closing line has not come yet
  CfgObject* root_ = nullptr;
  CfgObject* current_ = nullptr;
  bool rootTaken_ = false;
};

}  // namespace

void CfgFileHlper::FreeObject(CfgObject* node) {
  if (!node) return;
  for (CfgObject* child : node->children) FreeObject(child);
  delete[] node->data;
  delete node;
}

bool CfgFileHlper::CfgFile_WriteHeader(const CfgObject* node, bool closing, char* out, size_t cbOut) {
  if (!node || !out || cbOut == 0) return false;
  int n;
  if (closing)
    n = snprintf(out, cbOut, "<%s>\n", "endobj");
  else
    n = snprintf(out, cbOut, node->len > 0 ? "<%s:%s,%s:%s,%s:%d,%s:%d>" : "<%s:%s,%s:%s,%s:%d,%s:%d>\n", "object",
                 node->name, "type", node->type, "len", node->len, "childobjs", node->childcount);
  return n > 0 && static_cast<size_t>(n) < cbOut;
}

CfgObject* CfgFileHlper::CfgFile_ParseObject(const char* text, const CfgDialect& dialect, int64_t maxPayload) {
  HeaderFields f;
  if (!ParseFields(text, dialect, &f)) return nullptr;
  // A length from the file is only believed when the file can hold it.
  if (f.len > 0 && static_cast<int64_t>(f.len) > maxPayload) return nullptr;
  return NodeOf(text, f);
}

bool CfgFileHlper::CfgFile_CreateDefault(LPCWSTR path, const CfgDialect& dialect) {
  if (!path) return false;
  CfgFile file{};
  if (FAILED(StringCchCopyW(file.path, ARRAYSIZE(file.path), path))) return false;
  file.dialect = dialect;
  file.root = NewObject();
  if (!file.root) return false;
  strcpy(file.root->name, "cfgobj");
  strcpy(file.root->type, "null");
  const size_t versionLen = strnlen(dialect.version, sizeof dialect.version - 1);
  char version[sizeof dialect.version] = {};
  memcpy(version, dialect.version, versionLen);
  bool ok = CfgFile_AddChild(file.root, u"version", "string", version, static_cast<int32_t>(versionLen + 1)) != nullptr;
  if (ok) {
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = f != INVALID_HANDLE_VALUE && CloseHandle(f);
  }
  ok = ok && CfgFile_Save(&file);
  FreeObject(file.root);
  return ok;
}

CfgFile* CfgFileHlper::CfgFile_Open(LPCWSTR path, const CfgDialect& dialect, CfgDamage* damage, const CfgLayout* layout) {
  if (!path) return nullptr;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && !CfgFile_CreateDefault(path, dialect)) return nullptr;
  HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f, &size) || size.QuadPart < 0) {
    CloseHandle(f);
    return nullptr;
  }
  CfgFile* file = new (std::nothrow) CfgFile();
  if (!file) {
    CloseHandle(f);
    return nullptr;
  }
  StringCchCopyW(file->path, ARRAYSIZE(file->path), path);
  file->dialect = dialect;
  // Read in chunks of 1,024 bytes; no more than the size the file had when it was opened (the
  // payload lengths were checked against it) and no more than a file of records can need.
  std::string bytes;
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), 4ull * kCfgMaxPayload);
  BYTE chunk[1024];
  DWORD got = 0;
  bool readFailed = static_cast<uint64_t>(size.QuadPart) > limit;
  while (bytes.size() < limit) {
    if (!ReadFile(f, chunk, sizeof chunk, &got, nullptr)) {
      readFailed = true;
      break;
    }
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), std::min<size_t>(got, static_cast<size_t>(limit - bytes.size())));
  }
  CloseHandle(f);
  Reader reader(dialect, bytes, damage);
  reader.Run(readFailed);
  file->partial = reader.partial();
  file->root = reader.TakeRoot();
  if (layout) {
    // A container out of its place, or one whose name is not the one its place shows, is damage
    // even where every header reads back as written.
    bool changed = false;
    const bool placed = CfgFile_PlaceContainers(file, *layout, &changed, damage);
    if (changed || !placed) file->partial = true;
    if (!placed && damage) damage->unplaced = true;
  }
  return file;
}

bool CfgFileHlper::CfgFile_Save(CfgFile* file) {
  if (!file) return false;
  if (file->partial) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::string bytes;
  bool ok = true;
  if (file->root) Serialise(*this, file->root, &bytes, &ok);
  if (!ok) return false;
  return ReplaceFileContents(file->path, bytes);
}

void CfgFileHlper::CfgFile_Close(CfgFile* file) {
  if (!file) return;
  FreeObject(file->root);
  delete file;
}

CfgObject* CfgFileHlper::CfgFile_FindChild(CfgObject* parent, LPCWSTR name) {
  char key[128];
  // The children read are what counts, whatever a header said of their number.
  if (!parent || parent->children.empty() || !NameToUtf8(name, key)) return nullptr;
  for (CfgObject* child : parent->children)
    if (strcmp(child->name, key) == 0) return child;
  return nullptr;
}

bool CfgFileHlper::CfgFile_NameFits(LPCWSTR name, const CfgDialect& dialect) {
  char key[128];
  return NameToUtf8(name, key) && Utf8NameFits(key, dialect);
}

CfgObject* CfgFileHlper::CfgFile_AddChild(CfgObject* parent, LPCWSTR name, LPCSTR type, const void* data,
                                          int32_t len, const CfgDialect& dialect) {
  char key[128];
  if (!parent || !NameToUtf8(name, key) || !Utf8NameFits(key, dialect)) return nullptr;
  CfgObject* node = NewObject();
  if (!node) return nullptr;
  strcpy(node->name, key);
  if (type) StringCchCopyA(node->type, sizeof node->type, type);
  node->len = len;
  if (data && len > 0) {
    if (!AllocPayload(node)) {
      FreeObject(node);
      return nullptr;
    }
    memcpy(node->data, data, static_cast<size_t>(len));
  }
  node->parent = parent;
  parent->children.push_back(node);
  parent->childcount = static_cast<int32_t>(parent->children.size());
  return node;
}

bool CfgFileHlper::CfgFile_RemoveChild(CfgObject* parent, LPCSTR name) {
  if (!parent || !name) return false;
  char key[128] = {};
  StringCchCopyNA(key, sizeof key, name, sizeof key - 1);
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (strcmp((*it)->name, key) == 0) {
      CfgObject* child = *it;
      parent->children.erase(it);
      parent->childcount = static_cast<int32_t>(parent->children.size());
      FreeObject(child);
      return true;
    }
  }
  return false;
}

bool CfgFileHlper::CfgFile_RemoveChild(CfgObject* parent, LPCWSTR name) {
  char key[128];
  if (!NameToUtf8(name, key)) return false;
  return CfgFile_RemoveChild(parent, static_cast<LPCSTR>(key));
}

int CfgFileHlper::CfgFile_ListChildren(CfgObject* parent, WCHAR* names, int count, int cchName) {
  if (!parent || !names || count <= 0 || cchName <= 0) return 0;
  int written = 0;
  for (CfgObject* child : parent->children) {
    if (written >= count) break;
    WCHAR wide[129];
    int n = MultiByteToWideChar(CP_UTF8, 0, child->name, -1, wide, ARRAYSIZE(wide));
    if (n <= 0) wide[0] = 0;
    // Cut to the caller's slot.
    WCHAR* slot = names + static_cast<size_t>(written) * static_cast<size_t>(cchName);
    StringCchCopyNW(slot, static_cast<size_t>(cchName), wide, static_cast<size_t>(cchName - 1));
    ++written;
  }
  return written;
}

// ---- Damaged settings files ----------------------------------------------------------------------

namespace {

// Detaches a node from its parent's children.
void Detach(CfgObject* node) {
  CfgObject* parent = node->parent;
  parent->children.erase(std::find(parent->children.begin(), parent->children.end(), node));
  parent->childcount = static_cast<int32_t>(parent->children.size());
  node->parent = nullptr;
}

void InsertChild(CfgObject* parent, size_t at, CfgObject* node) {
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), node);
  parent->childcount = static_cast<int32_t>(parent->children.size());
  node->parent = parent;
}

bool NamedAs(const CfgObject* node, const std::string& name) { return name == node->name; }

std::string Utf8Of(LPCWSTR name) {
  char key[128];
  return NameToUtf8(name, key) ? std::string(key) : std::string();
}

bool IsContainer(const CfgObject* node) { return node->len <= 0; }

bool Among(const std::vector<std::string>& names, const CfgObject* node) {
  return std::find(names.begin(), names.end(), node->name) != names.end();
}

// The descendant containers of node (node itself not) that one of the names names, in file order
// (a record may bear a container's name: a favourite named "cursetting" stays where it is).
void CollectNamed(CfgObject* node, const std::vector<std::string>& names, std::vector<CfgObject*>* out) {
  for (CfgObject* child : node->children) {
    if (IsContainer(child) && Among(names, child)) out->push_back(child);
    CollectNamed(child, names, out);
  }
}

// Every node below node, numbered in file order.
void NumberInFileOrder(const CfgObject* node, std::unordered_map<const CfgObject*, size_t>* order) {
  for (const CfgObject* child : node->children) {
    order->emplace(child, order->size());
    NumberInFileOrder(child, order);
  }
}

// Containers of parent that bear one name are one: the records of each later one follow the
// first one's, and the later one goes.
void MergeNamed(CfgObject* parent, const std::vector<std::string>& names, bool* changed) {
  for (size_t i = 0; i < parent->children.size(); ++i) {
    CfgObject* first = parent->children[i];
    if (!IsContainer(first) || !Among(names, first)) continue;
    for (size_t j = i + 1; j < parent->children.size();) {
      CfgObject* later = parent->children[j];
      if (!IsContainer(later) || strcmp(later->name, first->name) != 0) {
        ++j;
        continue;
      }
      for (CfgObject* child : later->children) {
        child->parent = first;
        first->children.push_back(child);
      }
      first->childcount = static_cast<int32_t>(first->children.size());
      later->children.clear();
      Detach(later);
      CfgFileHlper::FreeObject(later);
      *changed = true;
    }
  }
}

// Lifts the descendants of parent's children that one of the names names to parent, each right
// after the child it was found in, in file order.
void LiftNamed(CfgObject* parent, const std::vector<std::string>& names, bool* changed) {
  for (size_t i = 0; i < parent->children.size(); ++i) {
    std::vector<CfgObject*> found;
    CollectNamed(parent->children[i], names, &found);
    for (CfgObject* node : found) {
      Detach(node);
      InsertChild(parent, ++i, node);
      *changed = true;
    }
  }
}

// Gives the unknown containers of parent (a damaged header showed another name) the names
// missing there, by place: the containers were made in the order of names, so the unknown ones
// between two known ones take, in order, the missing names that lie between those two. False
// when a container holding records cannot be given a name.
bool NameUnknown(CfgObject* parent, const std::vector<std::string>& names, const std::vector<std::string>& others,
                 bool* changed) {
  const auto indexOf = [&names](const CfgObject* node) {
    return static_cast<int>(std::find(names.begin(), names.end(), node->name) - names.begin());
  };
  std::vector<bool> present(names.size(), false);
  for (const CfgObject* child : parent->children)
    if (indexOf(child) < static_cast<int>(names.size())) present[static_cast<size_t>(indexOf(child))] = true;
  int before = -1;  // the place of the last known container
  std::vector<CfgObject*> unknown;
  const auto nameGap = [&](int after) {
    std::vector<std::string> missing;
    for (int i = before + 1; i < after; ++i)
      if (!present[static_cast<size_t>(i)]) missing.push_back(names[static_cast<size_t>(i)]);
    std::vector<CfgObject*> holding;
    for (CfgObject* node : unknown)
      if (!node->children.empty()) holding.push_back(node);
    // With nothing missing there, unknown containers are not this layout's (a later release's).
    const std::vector<CfgObject*>& named = missing.empty() ? std::vector<CfgObject*>()
                                           : unknown.size() <= missing.size() ? unknown
                                                                              : holding;
    unknown.clear();
    if (named.size() > missing.size()) return false;
    for (size_t i = 0; i < named.size(); ++i) {
      StringCchCopyA(named[i]->name, sizeof named[i]->name, missing[i].c_str());
      present[static_cast<size_t>(indexOf(named[i]))] = true;
      *changed = true;
    }
    return true;
  };
  for (CfgObject* child : parent->children) {
    const int index = indexOf(child);
    if (index < static_cast<int>(names.size())) {
      if (!nameGap(index)) return false;
      before = std::max(before, index);
    } else if (IsContainer(child) && std::find(others.begin(), others.end(), child->name) == others.end()) {
      unknown.push_back(child);
    }
  }
  return nameGap(static_cast<int>(names.size()));
}

constexpr const WCHAR* kNoticeNode = u"repairnotice";

}  // namespace

bool CfgFileHlper::CfgFile_PlaceContainers(CfgFile* file, const CfgLayout& layout, bool* changed, CfgDamage* damage) {
  bool moved = false;
  if (!changed) changed = &moved;
  if (!file || !file->root) return true;
  CfgObject* root = file->root;
  const std::string params = Utf8Of(layout.params);
  std::vector<std::string> boxes;
  for (size_t i = 0; i < layout.boxCount; ++i) boxes.push_back(Utf8Of(layout.boxes[i]));
  const std::vector<std::string> rootNames = {"version", Utf8Of(kNoticeNode)};
  std::unordered_map<const CfgObject*, size_t> order;
  NumberInFileOrder(root, &order);

  // The version: the root's first record, a text, when its name was damaged.
  bool hasVersion = false;
  for (const CfgObject* child : root->children) hasVersion = hasVersion || NamedAs(child, "version");
  if (!hasVersion && !root->children.empty()) {
    CfgObject* first = root->children.front();
    if (first->len > 0 && first->children.empty() && strcmp(first->type, "string") == 0 &&
        std::find(rootNames.begin(), rootNames.end(), first->name) == rootNames.end()) {
      strcpy(first->name, "version");
      *changed = true;
    }
  }

  // The parameters container: lifted to the root when a closing line before it was lost, one
  // when its header was written twice, or known by its place when its name was damaged. The
  // record containers that a closing line too many left in the root are not it.
  LiftNamed(root, {params}, changed);
  MergeNamed(root, {params}, changed);
  std::vector<std::string> notParams = rootNames;
  notParams.insert(notParams.end(), boxes.begin(), boxes.end());
  if (!NameUnknown(root, {params}, notParams, changed)) return false;
  CfgObject* box = nullptr;
  for (CfgObject* child : root->children)
    if (!box && NamedAs(child, params)) box = child;
  // Record containers in the root go back under the parameters container (made anew, in the
  // place of the first of them, when its header was lost).
  for (size_t i = 0; i < root->children.size();) {
    CfgObject* child = root->children[i];
    if (!IsContainer(child) || !Among(boxes, child)) {
      ++i;
      continue;
    }
    if (!box) {
      box = NewObject();
      if (!box) return false;
      StringCchCopyA(box->name, sizeof box->name, params.c_str());
      strcpy(box->type, "null");
      order.emplace(box, order.at(child));
      InsertChild(root, i, box);
      continue;
    }
    Detach(child);
    InsertChild(box, box->children.size(), child);
    *changed = true;
  }
  if (!box) return true;
  // The record containers likewise.
  LiftNamed(box, boxes, changed);
  if (!NameUnknown(box, boxes, {}, changed)) return false;

  // Records outside the containers (a closing line too many ended their container early) go back
  // into the container before them in the file, in their place by file order.
  std::vector<CfgObject*> containers;  // of the layout, in file order
  for (CfgObject* child : box->children)
    if (IsContainer(child) && Among(boxes, child)) containers.push_back(child);
  std::sort(containers.begin(), containers.end(),
            [&order](const CfgObject* a, const CfgObject* b) { return order.at(a) < order.at(b); });
  std::vector<CfgObject*> strays;
  for (CfgObject* holder : {root, box})
    for (CfgObject* child : holder->children)
      if (!IsContainer(child) && child->children.empty() && !(holder == root && Among(rootNames, child)))
        strays.push_back(child);
  for (CfgObject* record : strays) {
    CfgObject* home = nullptr;
    for (CfgObject* container : containers)
      if (order.at(container) < order.at(record)) home = container;
    if (!home && record->parent == root) continue;  // before every container: not a stray record
    Detach(record);
    *changed = true;
    if (!home) {
      // Nowhere to go: the user is told it is lost (the damaged file kept aside still holds it).
      if (damage) damage->lost.push_back({record->name, record->type, params, false});
      FreeObject(record);
      continue;
    }
    size_t at = home->children.size();
    while (at > 0 && order.count(home->children[at - 1]) && order.at(home->children[at - 1]) > order.at(record)) --at;
    InsertChild(home, at, record);
  }
  MergeNamed(box, boxes, changed);
  return true;
}

std::vector<std::u16string> CfgRepairNotice::Files() const {
  std::vector<std::u16string> files = earlier;
  files.push_back(file);
  return files;
}

void CfgRepairNotice::Merge(const CfgRepairNotice& later) {
  earlier = Files();
  earlier.insert(earlier.end(), later.earlier.begin(), later.earlier.end());
  file = later.file;
  lost.insert(lost.end(), later.lost.begin(), later.lost.end());
  if (kind != kStartedAfresh) kind = later.kind;
}

bool CfgFileHlper::CfgFile_AddNotice(CfgFile* file, const CfgRepairNotice& notice) {
  if (!file || !file->root) return false;
  // One not yet taken is told with this one.
  CfgRepairNotice told;
  if (CfgFile_TakeNotice(file, &told))
    told.Merge(notice);
  else
    told = notice;
  const std::vector<std::u16string> files = told.Files();
  // The kind, then the number of files kept aside, their names a line each, then the records lost.
  std::string text = told.kind == CfgRepairNotice::kStartedAfresh ? "A" : "R";
  text += std::to_string(files.size()) + "\n";
  const auto line = [&text](const std::u16string& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    text += utf8 + "\n";
  };
  for (const std::u16string& name : files) line(name);
  // The names lost: a few lines; what goes beyond is not told.
  for (const std::u16string& name : told.lost) {
    const size_t before = text.size();
    line(name);
    if (text.size() > 4096) {
      text.resize(before);
      break;
    }
  }
  return CfgFile_AddChild(file->root, kNoticeNode, "string", text.c_str(), static_cast<int32_t>(text.size() + 1)) != nullptr;
}

CfgObject* CfgFileHlper::CfgFile_RestoreVersion(CfgFile* file) {
  if (!file || !file->root) return nullptr;
  const size_t n = strnlen(file->dialect.version, sizeof file->dialect.version - 1);
  char text[sizeof file->dialect.version] = {};
  memcpy(text, file->dialect.version, n);
  CfgObject* version = CfgFile_AddChild(file->root, u"version", "string", text, static_cast<int32_t>(n + 1), file->dialect);
  if (version) std::rotate(file->root->children.begin(), file->root->children.end() - 1, file->root->children.end());
  return version;
}

bool CfgFileHlper::CfgFile_TakeNotice(CfgFile* file, CfgRepairNotice* notice) {
  CfgObject* node = file ? CfgFile_FindChild(file->root, kNoticeNode) : nullptr;
  if (!node || !notice) return false;
  std::string text;
  if (node->data && node->len > 0)
    text.assign(reinterpret_cast<const char*>(node->data),
                strnlen(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->len)));
  CfgFile_RemoveChild(file->root, kNoticeNode);
  std::vector<std::u16string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string utf8 = text.substr(at, end - at);
    std::u16string wide(utf8.size(), u'\0');
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                                     static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    lines.push_back(wide);
    at = end + 1;
  }
  // The first line: "R" or "A", and the number of files kept aside (one when it is not there).
  if (lines.size() < 2 || lines[0].empty() || (lines[0][0] != u'R' && lines[0][0] != u'A')) return false;
  size_t files = lines[0].size() == 1 ? 1 : 0;
  for (size_t i = 1; i < lines[0].size(); ++i) {
    if (lines[0][i] < u'0' || lines[0][i] > u'9' || files > lines.size()) return false;
    files = files * 10 + static_cast<size_t>(lines[0][i] - u'0');
  }
  if (files < 1 || files > lines.size() - 1) return false;
  notice->kind = lines[0][0] == u'A' ? CfgRepairNotice::kStartedAfresh : CfgRepairNotice::kRepaired;
  notice->earlier.assign(lines.begin() + 1, lines.begin() + static_cast<std::ptrdiff_t>(files));
  notice->file = lines[files];
  notice->lost.assign(lines.begin() + static_cast<std::ptrdiff_t>(files) + 1, lines.end());
  return true;
}

bool CfgFileHlper::CfgFile_SaveRepaired(CfgFile* file, CfgRepairNotice notice) {
  if (!file) return false;
  if (!KeepUserFileAside(file->path, true, &notice.file)) return false;
  notice.kind = CfgRepairNotice::kRepaired;
  const bool wasPartial = file->partial;
  file->partial = false;
  if (CfgFile_AddNotice(file, notice) && CfgFile_Save(file)) return true;
  // Not written: the file stays as it was, and so no copy of it is needed.
  const DWORD error = GetLastError();
  file->partial = wasPartial;
  DeleteFileW(notice.file.c_str());
  SetLastError(error);
  return false;
}

CfgFileSession::CfgFileSession(LPCWSTR path, LPCWSTR mutexName, const CfgDialect& dialect, const CfgLayout& layout,
                               CfgDamage* damage)
    : path_(path ? path : u""), lock_(mutexName, path), dialect_(dialect), layout_(layout) {
  if (path) Reopen(damage);
}

bool CfgFileSession::Reopen(CfgDamage* damage) {
  Close();
  if (!path_.empty() && lock_.held()) file = h.CfgFile_Open(path_.c_str(), dialect_, damage, &layout_);
  return file != nullptr;
}

bool CfgFileSession::TakeNotice(const std::vector<std::u16string>& lost, CfgRepairNotice* notice) {
  if (!file || !notice) return false;
  if (file->partial) {
    // Not repaired: told each time, for as long as the file stays as it is.
    notice->kind = UserFileBackupsFull(path_.c_str()) ? CfgRepairNotice::kBackupsFull : CfgRepairNotice::kLeftAsItIs;
    notice->file = path_;
    notice->earlier.clear();
    notice->lost = lost;
    return true;
  }
  // Told once: the notice goes when it has been taken.
  return h.CfgFile_TakeNotice(file, notice) && h.CfgFile_Save(file);
}

std::vector<std::u16string> CfgDamage::NamesLost(const char* except,
                                                  std::u16string (*saved)(const char* name, const char* type)) const {
  std::vector<std::u16string> names;
  for (const CfgLostRecord& record : lost) {
    if (record.underRoot || (except && record.container == except)) continue;
    if (saved) {
      names.push_back(saved(record.name.c_str(), record.type.c_str()));
      continue;
    }
    WCHAR wide[129] = {};
    if (MultiByteToWideChar(CP_UTF8, 0, record.name.c_str(), -1, wide, ARRAYSIZE(wide)) <= 0) wide[0] = 0;
    names.push_back(wide);
  }
  return names;
}

void CfgFileSession::Close() {
  h.CfgFile_Close(file);
  file = nullptr;
}

std::u16string CfgNoticeText(const CfgRepairNotice& notice, const CfgNoticeTexts& ids,
                             const std::function<std::u16string(UINT)>& load, LPCWSTR fileShown) {
  const UINT head = notice.kind == CfgRepairNotice::kRepaired        ? ids.repaired
                    : notice.kind == CfgRepairNotice::kStartedAfresh ? ids.startedAfresh
                    : notice.kind == CfgRepairNotice::kBackupsFull   ? ids.backupsFull
                                                                     : ids.leftAsItIs;
  std::u16string text = load(head);
  // The files come a line each; in the sentence they stand in a row, as the language lists them.
  std::u16string files = fileShown ? fileShown : u"";
  if (files.find(u'\n') != std::u16string::npos) {
    const std::u16string separator = load(ids.listSeparator);
    for (size_t at = files.find(u'\n'); at != std::u16string::npos; at = files.find(u'\n', at + separator.size()))
      files.replace(at, 1, separator);
  }
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, files);
  // A file begun afresh loses nothing of its own (it is kept whole); the records listed are those
  // a repair told with it lost.
  if (notice.lost.empty()) return text;
  text += u"\r\n" + load(ids.lostHeading);
  for (const std::u16string& name : notice.lost)
    text += u"\r\n" + (name.empty() ? load(ids.unreadableName) : u"\u2068" + name + u"\u2069");
  return text;
}

std::u16string CfgNoticeFiles(const CfgRepairNotice& notice, bool nameOnly) {
  std::u16string text;
  for (const std::u16string& file : notice.Files()) {
    const size_t slash = nameOnly ? file.find_last_of(u"\\/") : std::u16string::npos;
    if (!text.empty()) text += u'\n';
    text += u'\u2066' + (slash == std::u16string::npos ? file : file.substr(slash + 1)) + u'\u2069';
  }
  return text;
}

bool UserFileBackupsFull(LPCWSTR path) {
  if (!path) return false;
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[MAX_PATH + 8];
    if (!BackupName(path, n, name) || GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return false;
  }
  return true;
}
