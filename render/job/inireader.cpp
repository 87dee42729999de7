// The render library's own INI reader. It loads the whole settings file into memory once and
// scans it; it does not use the system's profile functions, so that the band rasteriser's
// screening set-up can read further sections of the same file without reopening it.
//
// Text rules: a section header is a line whose first character is '['; its name runs to ']' or
// to the end of the line. Within a section, the first token of a line is its key; it runs up to
// '=', a blank, a tab or the line end. Lines that are empty or whose first token begins with ';'
// or '=' carry no key. A line beginning with '[' ends the section. The value follows the key
// after blanks, tabs and '=' signs on the same line: a double-quoted text (to the closing quote or
// the line end) or a token up to '=', a blank, a tab or the line end.
//
// Section and key names are matched whole and without regard to case: "DBGLog" never finds
// "DBGLogPath". A key whose value is empty (or only a comment) gives the caller's default, never
// the next line's text.
#include <strsafe.h>

#include <cstring>

#include "sorterdc.h"

namespace {

constexpr DWORD kIniMagic = 0xABCD;
constexpr DWORD kMaxSections = 100;
constexpr DWORD kMaxSectionName = 200;
// A settings file is a few kilobytes; anything near this is not one.
constexpr ULONG64 kMaxIniFile = 16u * 1024 * 1024;

bool IsLineEnd(BYTE c) { return c == '\r' || c == '\n'; }
bool IsBlank(BYTE c) { return c == ' ' || c == '\t'; }
bool EndsToken(BYTE c) { return c == '=' || IsBlank(c) || IsLineEnd(c); }

BYTE AsciiUpper(BYTE c) { return (c >= 'a' && c <= 'z') ? static_cast<BYTE>(c - 32) : c; }

// The bytes [begin, end) equal name (a zero-terminated text) without regard to ASCII case.
bool NameEquals(const BYTE* begin, const BYTE* end, LPCSTR name) {
  const size_t length = strlen(name);
  if (static_cast<size_t>(end - begin) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (AsciiUpper(begin[i]) != AsciiUpper(static_cast<BYTE>(name[i]))) return false;
  return true;
}

}  // namespace

struct IniHandle {
  DWORD magic;
  CHAR path[RENDER_PATH_MAX];
  HGLOBAL hData;
  BYTE* data;
  DWORD size;
  DWORD position;                  // scan position
  DWORD sections[kMaxSections];    // positions of the section headers' '['
  DWORD sectionCount;
  DWORD current;                   // section of the last lookup
};

namespace {

// Position of the first byte of the line after the one that contains pos.
DWORD NextLine(const IniHandle* ini, DWORD pos) {
  while (pos < ini->size && !IsLineEnd(ini->data[pos])) ++pos;
  if (pos < ini->size && ini->data[pos] == '\r') ++pos;
  if (pos < ini->size && ini->data[pos] == '\n') ++pos;
  return pos;
}

// The name of the section whose '[' is at pos: [*begin, *end).
void SectionName(const IniHandle* ini, DWORD pos, const BYTE** begin, const BYTE** end) {
  DWORD p = pos + 1;
  const DWORD start = p;
  while (p < ini->size && ini->data[p] != ']' && !IsLineEnd(ini->data[p]) && p - start < kMaxSectionName) ++p;
  *begin = ini->data + start;
  *end = ini->data + p;
}

void FreeHandle(IniHandle* ini) {
  if (ini->hData) GlobalFree(ini->hData);
  GlobalFree(ini);
}

}  // namespace

IniHandle* IniOpen(LPCSTR path) {
  if (!path || !path[0]) return nullptr;
  IniHandle* ini = static_cast<IniHandle*>(GlobalAlloc(GPTR, sizeof(IniHandle)));
  if (!ini) return nullptr;
  StringCchCopyA(ini->path, RENDER_PATH_MAX, path);

  WCHAR wide[RENDER_PATH_MAX];
  if (!EightBitToWide(path, wide, RENDER_PATH_MAX)) {
    FreeHandle(ini);
    return nullptr;
  }
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FreeHandle(ini);
    return nullptr;
  }
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<ULONG64>(size.QuadPart) <= kMaxIniFile;
  if (ok) {
    // One spare byte so that an empty file still gets a block.
    ini->hData = GlobalAlloc(GPTR, static_cast<SIZE_T>(size.QuadPart) + 1);
    ini->data = static_cast<BYTE*>(ini->hData);
    ini->size = static_cast<DWORD>(size.QuadPart);
    DWORD read = 0;
    ok = ini->data && ReadFile(file, ini->data, ini->size, &read, nullptr) && read == ini->size;
  }
  CloseHandle(file);
  if (!ok) {
    FreeHandle(ini);
    return nullptr;
  }

  for (DWORD pos = 0; pos < ini->size && ini->sectionCount < kMaxSections; pos = NextLine(ini, pos))
    if (ini->data[pos] == '[') ini->sections[ini->sectionCount++] = pos;
  ini->current = 0;
  ini->position = ini->sectionCount ? NextLine(ini, ini->sections[0]) : 0;
  ini->magic = kIniMagic;
  return ini;
}

BOOL IniClose(IniHandle* ini) {
  if (!ini || ini->magic != kIniMagic) return FALSE;
  ini->magic = 0;
  FreeHandle(ini);
  return TRUE;
}

int IniGetString(IniHandle* ini, LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size) {
  auto use_default = [&]() {
    if (out && size) StringCchCopyA(out, size, def ? def : "");
    return -1;
  };
  if (!ini || ini->magic != kIniMagic || !section || !key) return use_default();

  for (DWORD s = 0; s < ini->sectionCount; ++s) {
    const BYTE* nameBegin;
    const BYTE* nameEnd;
    SectionName(ini, ini->sections[s], &nameBegin, &nameEnd);
    if (!NameEquals(nameBegin, nameEnd, section)) continue;
    ini->current = s;
    // The first section of that name is the one that counts; its keys run to the next header.
    for (DWORD pos = NextLine(ini, ini->sections[s]); pos < ini->size; pos = NextLine(ini, pos)) {
      DWORD p = pos;
      while (p < ini->size && IsBlank(ini->data[p])) ++p;
      if (p >= ini->size || IsLineEnd(ini->data[p])) continue;
      if (p == pos && ini->data[p] == '[') break;
      if (ini->data[p] == ';' || ini->data[p] == '=') continue;
      const DWORD keyBegin = p;
      while (p < ini->size && !EndsToken(ini->data[p])) ++p;
      if (!NameEquals(ini->data + keyBegin, ini->data + p, key)) continue;

      while (p < ini->size && (IsBlank(ini->data[p]) || ini->data[p] == '=')) ++p;
      ini->position = NextLine(ini, p);
      if (p >= ini->size || IsLineEnd(ini->data[p]) || ini->data[p] == ';') return use_default();
      DWORD valueBegin, valueEnd;
      if (ini->data[p] == '"') {
        valueBegin = ++p;
        while (p < ini->size && ini->data[p] != '"' && !IsLineEnd(ini->data[p])) ++p;
      } else {
        valueBegin = p;
        while (p < ini->size && !EndsToken(ini->data[p])) ++p;
      }
      valueEnd = p;
      if (valueEnd == valueBegin) return use_default();
      if (out && size) {
        const DWORD n = valueEnd - valueBegin < size - 1 ? valueEnd - valueBegin : size - 1;
        memcpy(out, ini->data + valueBegin, n);
        out[n] = '\0';
      }
      return 1;
    }
    break;
  }
  return use_default();
}

int IniGetInt(IniHandle* ini, LPCSTR section, LPCSTR key, int def) {
  CHAR defText[20];
  CHAR value[20];
  StringCchPrintfA(defText, sizeof defText, "%d", def);
  IniGetString(ini, section, key, defText, value, sizeof value);
  // The leading decimal digits; no sign, 0 when the text begins with anything else.
  ULONG64 n = 0;
  for (const CHAR* p = value; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<ULONG64>(*p - '0');
    if (n > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(n);
}

DWORD StrictDecimal(LPCSTR text) {
  if (!text || !text[0]) return 0;
  ULONG64 n = 0;
  for (const CHAR* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + static_cast<ULONG64>(*p - '0');
    if (n > 0xFFFFFFFF) return 0;
  }
  return static_cast<DWORD>(n);
}
