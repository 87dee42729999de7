// The settings container engine: reader, writer and tree operations.
#include "cfgfile.h"

#include <strsafe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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

// The folder part of a path ("." when it has none) and the path's length.
std::u16string FolderOf(LPCWSTR path) {
  std::u16string p(path);
  const size_t cut = p.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return u".";
  return p.substr(0, cut == 0 ? 1 : cut);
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
  WCHAR temp[MAX_PATH + 16];
  if (!GetTempFileNameW(FolderOf(path).c_str(), u"cfg", 0, temp)) return false;
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DeleteFileW(temp);
    return false;
  }
  bool ok = WriteAll(f, bytes) && FlushFileBuffers(f);
  ok = CloseHandle(f) && ok;
  ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    const DWORD err = GetLastError();
    DeleteFileW(temp);
    SetLastError(err);
  }
  return ok;
}

UserFileLock::UserFileLock(LPCWSTR mutexName) : mutex_(CreateMutexW(nullptr, FALSE, mutexName)) {
  if (mutex_) {
    const DWORD r = WaitForSingleObject(mutex_, INFINITE);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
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

// The byte-by-byte reader, over the whole file's bytes.
//
// Damage is what this format's writer never produces: a header it cannot have written, or a
// payload not followed at once by its closing line; when salvaging, also stray text between
// headers (a header that lost its "<"). Without salvage the parse ends at the first damage,
// keeping the tree read so far. With salvage it leaves out the damaged record and goes on with
// the next one that the closing lines show. Either way the file counts as read in part.
class Reader {
 public:
  Reader(CfgFileHlper& h, const CfgDialect& dialect, const std::string& bytes, std::vector<std::string>* dropped)
      : h_(h), dialect_(dialect), bytes_(bytes), dropped_(dropped) {}
  ~Reader() {
    if (!rootTaken_) CfgFileHlper::FreeObject(root_);
  }

  // Parses the bytes; readFailed says the file could not be read to its end.
  void Run(bool readFailed) {
    while (pos_ < bytes_.size() && !stopped_) {
      Step(static_cast<BYTE>(bytes_[pos_]));
      ++pos_;
    }
    if (inPayload_ && dropped_) {
      // The file ends inside this record's payload: it is not whole.
      DropCurrentRecord();
      inPayload_ = false;
    }
    if (readFailed || inHeader_ || inPayload_ || open_ > 0) partial_ = true;
  }
  bool partial() const { return partial_; }
  CfgObject* TakeRoot() {
    rootTaken_ = true;
    return root_;
  }

 private:
  void Step(BYTE b) {
    if (inPayload_) {
      current_->data[payloadPos_++] = b;
      if (payloadPos_ == static_cast<uint64_t>(current_->len)) {
        inPayload_ = false;
        // The writer puts a record's closing line right after its payload.
        if (bytes_.compare(pos_ + 1, 8, "<endobj>") != 0) Damage(payloadStart_);
      }
      return;
    }
    if (!inHeader_) {
      if (b == '<') {
        inHeader_ = true;
        headerLen_ = 0;
        headerStart_ = pos_;
      } else if (dropped_ && b != '\n' && b != '\r' && b != ' ' && b != '\t') {
        Damage(pos_);
      }
      return;
    }
    if (b == '>' && (Contains("childobjs") || Contains("endobj"))) {
      if (!Append(',')) return;
      header_[headerLen_] = 0;
      inHeader_ = false;
      Complete();
      return;
    }
    Append(static_cast<char>(b));
  }

  bool Append(char c) {
    // A header that does not fit the buffer is not one this format's writer produces.
    if (headerLen_ + 1 >= sizeof header_) {
      inHeader_ = false;
      Damage(headerStart_);
      return false;
    }
    header_[headerLen_++] = c;
    return true;
  }

  bool Contains(const char* word) const {
    const size_t w = strlen(word);
    for (size_t i = 0; i + w <= headerLen_; ++i)
      if (memcmp(header_ + i, word, w) == 0) return true;
    return false;
  }

  // Ends the parse at damage: the tree read so far is kept, marked as only part of the file.
  void Stop() {
    stopped_ = true;
    partial_ = true;
  }

  // The name a damaged record's header gives, looking no further than a header's length from at;
  // "?" when none can be made out.
  std::string NameNear(size_t at) const {
    const std::string window = bytes_.substr(at, kCfgHeaderSize);
    const size_t object = window.find("object:");
    if (object == std::string::npos) return "?";
    const size_t begin = object + 7;
    size_t end = window.find(dialect_.nameEndsAtFirstComma ? "," : ",type", begin);
    if (end == std::string::npos) end = window.find('>', begin);
    if (end == std::string::npos || end == begin) return "?";
    return window.substr(begin, std::min<size_t>(end - begin, 127));
  }

  // Leaves out the record being read (a node opened last, with no children, that is not a
  // container) and reports it.
  bool DropCurrentRecord() {
    CfgObject* node = current_;
    if (!node || !node->parent || !node->children.empty() || strcmp(node->type, "null") == 0) return false;
    dropped_->push_back(node->name);
    CfgObject* parent = node->parent;
    parent->children.pop_back();
    CfgFileHlper::FreeObject(node);
    current_ = parent;
    --open_;
    return true;
  }

  // Damage at byte `at`. Without salvage the parse ends. With it the damaged record is left out
  // and the parse goes on at the next header that follows closing lines: the first of them is
  // the damaged record's own, each further one closes a node that was open.
  void Damage(size_t at) {
    if (!dropped_) {
      Stop();
      return;
    }
    partial_ = true;
    if (!DropCurrentRecord()) dropped_->push_back(NameNear(at));
    const std::string closing = "<endobj>\n", next = "<object:";
    const size_t found = bytes_.find(closing + next, at + 1);
    if (found == std::string::npos) {
      stopped_ = true;
      return;
    }
    size_t closings = 1;
    for (size_t p = found; p >= closing.size() && bytes_.compare(p - closing.size(), closing.size(), closing) == 0;
         p -= closing.size())
      ++closings;
    for (size_t i = 1; i < closings && open_ > 0; ++i) {
      if (current_->parent) current_ = current_->parent;
      --open_;
    }
    inHeader_ = false;
    inPayload_ = false;
    // The loop moves on by one: the next byte read is the "<" of that header.
    pos_ = found + closing.size() - 1;
  }

  void Complete() {
    if (strncmp(header_, "endobj", 6) == 0) {
      // A closing line with no node open is not one this format's writer produces.
      if (open_ == 0) {
        Damage(headerStart_);
        return;
      }
      --open_;
      if (current_->parent) current_ = current_->parent;
      return;
    }
    if (open_ >= kCfgMaxDepth) {
      Stop();
      return;
    }
    // The payload must lie within what is left of the file.
    const uint64_t consumed = pos_ + 1;
    const uint64_t rest = bytes_.size() > consumed ? bytes_.size() - consumed : 0;
    CfgObject* node = h_.CfgFile_ParseObject(header_, dialect_, static_cast<int64_t>(std::min<uint64_t>(rest, kCfgMaxPayload)));
    if (!node) {
      // A header this format's writer never produces.
      Damage(headerStart_);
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
    if (node->len > 0) {
      inPayload_ = true;
      payloadPos_ = 0;
      payloadStart_ = pos_ + 1;
    }
  }

  CfgFileHlper& h_;
  const CfgDialect& dialect_;
  const std::string& bytes_;
  std::vector<std::string>* dropped_;  // salvage: the names of the records left out
  size_t pos_ = 0;
  char header_[kCfgHeaderSize] = {};
  size_t headerLen_ = 0;
  size_t headerStart_ = 0;
  bool inHeader_ = false;
  bool inPayload_ = false;
  uint64_t payloadPos_ = 0;
  size_t payloadStart_ = 0;
  bool stopped_ = false;
  bool partial_ = false;
  int open_ = 0;  // nodes whose closing line has not come yet
  CfgObject* root_ = nullptr;
  CfgObject* current_ = nullptr;
  bool rootTaken_ = false;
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
  if (!text || strncmp(text, "object", 6) != 0) return nullptr;
  const size_t textLen = strnlen(text, kCfgHeaderSize);
  const char* colon = strchr(text, ':');
  if (!colon) return nullptr;
  const size_t nameStart = static_cast<size_t>(colon - text) + 1;
  const char* nameEnd;
  if (dialect.nameEndsAtFirstComma) {
    nameEnd = strchr(text + nameStart, ',');
  } else {
    char marker[16];
    snprintf(marker, sizeof marker, ",%s", "type");
    nameEnd = strstr(text + nameStart, marker);
  }
  if (!nameEnd) return nullptr;
  const size_t nameLen = static_cast<size_t>(nameEnd - text) - nameStart;
  if (nameLen > 128) return nullptr;

  // type, len and childobjs, each after the next ':'.
  size_t starts[3], ends[3];
  size_t pos = static_cast<size_t>(nameEnd - text);
  for (int i = 0; i < 3; ++i) {
    const char* c = static_cast<const char*>(memchr(text + pos, ':', textLen - pos));
    if (!c) return nullptr;
    starts[i] = static_cast<size_t>(c - text) + 1;
    if (!ReadValue(text, textLen, starts[i], &ends[i])) return nullptr;
    pos = ends[i];
  }
  CfgObject* node = NewObject();
  if (!node) return nullptr;
  const size_t keepName = std::min<size_t>(nameLen, 127);
  memcpy(node->name, text + nameStart, keepName);
  node->name[keepName] = 0;
  const size_t typeLen = std::min<size_t>(ends[0] - starts[0], 127);
  memcpy(node->type, text + starts[0], typeLen);
  node->type[typeLen] = 0;
  node->len = ReadDecimal(text + starts[1], ends[1] - starts[1]);
  node->childcount = ReadDecimal(text + starts[2], ends[2] - starts[2]);
  // A length from the file is only believed when the file can hold it.
  if (node->len > 0 && static_cast<int64_t>(node->len) > maxPayload) {
    FreeObject(node);
    return nullptr;
  }
  if (!AllocPayload(node)) {
    FreeObject(node);
    return nullptr;
  }
  return node;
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

CfgFile* CfgFileHlper::CfgFile_Open(LPCWSTR path, const CfgDialect& dialect, std::vector<std::string>* dropped) {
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
  Reader reader(*this, dialect, bytes, dropped);
  reader.Run(readFailed);
  file->partial = reader.partial();
  file->root = reader.TakeRoot();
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
  if (!parent || parent->childcount <= 0 || !NameToUtf8(name, key)) return nullptr;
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
