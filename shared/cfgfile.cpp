// The settings container format: header text (read and written), the tree and its operations,
// opening and saving a file.
#include "cfgfile.h"

#include <strsafe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cfgsalvage.h"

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

// Whether a name in its UTF-8 form reads back as itself from the header it is written into.
bool Utf8NameFits(const char* key, const CfgDialect& dialect) {
  if (dialect.nameEndsAtFirstComma ? strchr(key, ',') != nullptr : strstr(key, ",type") != nullptr) return false;
  // A header lies on one line, and a name is text: a damaged file's headers are read by their
  // lines, and a name holding control characters is damage.
  for (const char* c = key; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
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

// Allocates the payload buffer of a node whose len is positive: len + 32 bytes, counted in 64 bits
// so that no length can wrap, holding a copy of payload (zeros without one) and 32 zeros after it.
bool AllocPayload(CfgObject* node, const void* payload = nullptr) {
  if (node->len <= 0) return true;
  const size_t len = static_cast<size_t>(node->len);
  node->data = new (std::nothrow) BYTE[static_cast<uint64_t>(len) + 32];
  if (!node->data) return false;
  if (payload)
    memcpy(node->data, payload, len);
  else
    memset(node->data, 0, len);
  memset(node->data + len, 0, 32);
  return true;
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

// A node from a header text and its fields, its payload buffer allocated; NULL when memory is short.
CfgObject* NodeOf(const char* text, const CfgHeaderFields& f) {
  const std::string name(text + f.nameStart, std::min<size_t>(f.nameLen, 127));
  const std::string type(text + f.typeStart, std::min<size_t>(f.typeLen, 127));
  return CfgFileHlper::NewNode(name.c_str(), type.c_str(), f.len, f.childcount);
}

}  // namespace

bool CfgFile_ReadFields(const char* text, const CfgDialect& dialect, CfgHeaderFields* f) {
  if (!text || !f || strncmp(text, "object", 6) != 0) return false;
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

CfgObject* CfgFileHlper::NewNode(const char* name, const char* type, int32_t len, int32_t childcount,
                                 const void* payload) {
  CfgObject* node = NewObject();
  if (!node) return nullptr;
  StringCchCopyA(node->name, sizeof node->name, name ? name : "");
  StringCchCopyA(node->type, sizeof node->type, type ? type : "");
  node->len = len;
  node->childcount = childcount;
  if (!AllocPayload(node, payload)) {
    FreeObject(node);
    return nullptr;
  }
  return node;
}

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
  CfgHeaderFields f;
  if (!CfgFile_ReadFields(text, dialect, &f)) return nullptr;
  // A length from the file is only believed when the file can hold it.
  if (f.len > 0 && static_cast<int64_t>(f.len) > maxPayload) return nullptr;
  return NodeOf(text, f);
}

bool CfgFile_NameToUtf8(LPCWSTR name, char (&out)[128]) {
  out[0] = 0;
  if (!name) return false;
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, sizeof out, nullptr, nullptr);
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
}

CfgObject* CfgFile_AddVersion(CfgFile* file) {
  if (!file || !file->root) return nullptr;
  const size_t n = strnlen(file->dialect.version, sizeof file->dialect.version - 1);
  char text[sizeof file->dialect.version] = {};
  memcpy(text, file->dialect.version, n);
  CfgFileHlper h;
  return h.CfgFile_AddChild(file->root, u"version", "string", text, static_cast<int32_t>(n + 1), file->dialect);
}

bool CfgFileHlper::CfgFile_CreateDefault(LPCWSTR path, const CfgDialect& dialect) {
  if (!path) return false;
  CfgFile file{};
  if (FAILED(StringCchCopyW(file.path, ARRAYSIZE(file.path), path))) return false;
  file.dialect = dialect;
  file.root = NewNode("cfgobj", "null", 0, 0);
  if (!file.root) return false;
  const bool ok = CfgFile_AddVersion(&file) && CfgFile_Save(&file);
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
  bool whole = static_cast<uint64_t>(size.QuadPart) <= limit;
  while (bytes.size() < limit) {
    if (!ReadFile(f, chunk, sizeof chunk, &got, nullptr)) {
      whole = false;
      break;
    }
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), std::min<size_t>(got, static_cast<size_t>(limit - bytes.size())));
  }
  CloseHandle(f);
  file->root = CfgFile_ReadTree(bytes, dialect, layout, whole, damage, &file->partial);
  return file;
}

bool CfgFileHlper::CfgFile_Save(CfgFile* file) {
  if (!file) return false;
  if (file->partial) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return CfgFile_SaveOver(file);
}

bool CfgFile_Bytes(CfgObject* root, std::string* out) {
  out->clear();
  bool ok = true;
  CfgFileHlper h;
  if (root) Serialise(h, root, out, &ok);
  return ok;
}

bool CfgFileHlper::CfgFile_SaveOver(CfgFile* file) {
  if (!file) return false;
  std::string bytes;
  if (!CfgFile_Bytes(file->root, &bytes) || !ReplaceFileContents(file->path, bytes)) return false;
  file->partial = false;
  return true;
}

void CfgFileHlper::CfgFile_Close(CfgFile* file) {
  if (!file) return;
  FreeObject(file->root);
  delete file;
}

CfgObject* CfgFileHlper::CfgFile_FindChild(CfgObject* parent, LPCWSTR name) {
  char key[128];
  // The children read are what counts, whatever a header said of their number.
  if (!parent || parent->children.empty() || !CfgFile_NameToUtf8(name, key)) return nullptr;
  for (CfgObject* child : parent->children)
    if (strcmp(child->name, key) == 0) return child;
  return nullptr;
}

bool CfgFileHlper::CfgFile_NameFits(LPCWSTR name, const CfgDialect& dialect) {
  char key[128];
  return CfgFile_NameToUtf8(name, key) && Utf8NameFits(key, dialect);
}

CfgObject* CfgFileHlper::CfgFile_AddChild(CfgObject* parent, LPCWSTR name, LPCSTR type, const void* data,
                                          int32_t len, const CfgDialect& dialect) {
  char key[128];
  if (!parent || !CfgFile_NameToUtf8(name, key) || !Utf8NameFits(key, dialect)) return nullptr;
  CfgObject* node = NewObject();
  if (!node) return nullptr;
  strcpy(node->name, key);
  if (type) StringCchCopyA(node->type, sizeof node->type, type);
  node->len = len;
  if (data && len > 0 && !AllocPayload(node, data)) {
    FreeObject(node);
    return nullptr;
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
  if (!CfgFile_NameToUtf8(name, key)) return false;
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
