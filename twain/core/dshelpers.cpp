// The data source's small helpers.
#include "dshelpers.h"

#include <shlobj.h>
#include <strsafe.h>
#include <winnls.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "debugline.h"
#include "modelini.h"

int g_nIndex = 0;

namespace {

HINSTANCE g_hResource = nullptr;

// The leading decimal digits of s as a number (0 when there are none), saturating well below the
// int range so that one more stays an int.
int64_t LeadingNumber(const WCHAR* s, bool* any = nullptr) {
  int64_t v = 0;
  bool digits = false;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    digits = true;
    v = v * 10 + (*s - u'0');
    if (v > 999999999) v = 999999999;
  }
  if (any) *any = digits;
  return v;
}

// Calls visit with the name of every entry matching pattern.
template <class Visit>
void ForEachEntry(LPCWSTR pattern, Visit&& visit) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    visit(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// folder with a backslash when it lacks one.
std::u16string WithBackslash(LPCWSTR folder) {
  std::u16string f = folder ? folder : u"";
  if (f.empty() || f.back() != u'\\') f.push_back(u'\\');
  return f;
}

}  // namespace

void TraceW(LPCWSTR format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  DebugLineV(format, args);
  va_end(args);
}

void TraceLastError(LPCWSTR operation) {
  const DWORD error = GetLastError();
  LPWSTR text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  TraceW(u"%s failed with error %d: %s", operation ? operation : u"", static_cast<int>(error), n && text ? text : u"");
  if (text) LocalFree(text);
}

void SetResourceLibrary(HINSTANCE library) { g_hResource = library; }

HINSTANCE GetResourceLibrary() { return g_hResource ? g_hResource : g_hInstance; }

std::u16string LoadStringById(UINT id) {
  const WCHAR* text = nullptr;
  const int n = LoadStringW(GetResourceLibrary(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) return u"Load String Error!";
  return std::u16string(text, static_cast<size_t>(n));
}

std::u16string WidenAscii(const char* text) {
  std::u16string out;
  while (*text) out += static_cast<char16_t>(static_cast<unsigned char>(*text++));
  return out;
}

void SetDlgItemTexts(const DlgItemText* items, int count) {
  if (!items) return;
  for (int i = 0; i < count; ++i) SetWindowTextW(items[i].control, LoadStringById(items[i].stringId).c_str());
}

void SetDlgItemTextsById(HWND dialog, std::initializer_list<DlgItemTextId> items) {
  for (const DlgItemTextId& item : items) {
    const DlgItemText text{::GetDlgItem(dialog, item.controlId), item.stringId};
    if (text.control) SetDlgItemTexts(&text, 1);
  }
}

void FillComboFromStringIds(HWND combo, const UINT* ids, int count) {
  if (!combo || !ids) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const std::u16string text = LoadStringById(ids[i]);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

int checkMem(int width, int height, int colorMode) {
  if (width < 0 || height < 0) return 0;
  // In 64 bits: a page large enough to wrap a 32-bit size must not pass as a small one.
  const uint64_t w = static_cast<uint64_t>(width);
  uint64_t stride, header;
  if (colorMode == 0) {
    stride = (w + 7) / 8;
    header = 48;
  } else if (colorMode == 1) {
    stride = w;
    header = 1064;
  } else {
    stride = 3 * w;
    header = 40;
  }
  stride = (stride + 3) & ~uint64_t{3};
  const uint64_t size = stride * static_cast<uint64_t>(height) + header;
  TraceW(u"dwDIBSize 1: %I64u", size);
  void* block = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size));
  if (!block) {
    TraceW(u"checkMem fasle");
    return 0;
  }
  TraceW(u"hDIB value:%p", block);
  TraceW(u"checkMem ok");
  HeapFree(GetProcessHeap(), 0, block);
  return 1;
}

int GetDateFileName(LPCWSTR folder, LPWSTR name) {
  if (!name) return 0;
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR prefix[16];
  StringCchPrintfW(prefix, ARRAYSIZE(prefix), u"%04d-%02d-%02d_", now.wYear, now.wMonth, now.wDay);
  const size_t prefixLen = wcslen(prefix);
  int64_t number = 1;
  ForEachEntry((WithBackslash(folder) + prefix + u"*.*").c_str(), [&](const WCHAR* entry) {
    if (wcslen(entry) < prefixLen) return;
    const int64_t value = LeadingNumber(entry + prefixLen);
    if (value >= number) number = value + 1;
  });
  return SUCCEEDED(StringCchPrintfW(name, MAX_PATH, u"%s%03d", prefix, static_cast<int>(number))) ? 1 : 0;
}

int GetIndexedFileName(LPWSTR folder, LPCWSTR base, LPWSTR name) {
  if (!folder || !base || !name) return 0;
  // The caller's folder gets its backslash when the buffer has room for it.
  const size_t folderLen = wcslen(folder);
  if ((folderLen == 0 || folder[folderLen - 1] != u'\\') && folderLen + 1 < MAX_PATH) {
    folder[folderLen] = u'\\';
    folder[folderLen + 1] = 0;
  }
  const std::u16string dir = WithBackslash(folder);

  // The stem is base without its trailing digits, which are base's own number.
  const size_t baseLen = wcslen(base);
  size_t stemLen = baseLen;
  while (stemLen > 0 && base[stemLen - 1] >= u'0' && base[stemLen - 1] <= u'9') --stemLen;
  const std::u16string stem(base, stemLen);
  const int64_t baseNumber = LeadingNumber(base + stemLen);

  // Whether a file starts with base, and the highest number a file of the stem carries.
  bool taken = false;
  int64_t highest = 0;
  ForEachEntry((dir + stem + u"*.*").c_str(), [&](const WCHAR* entry) {
    if (_wcsnicmp(entry, base, baseLen) == 0) taken = true;
    bool digits = false;
    const int64_t value = LeadingNumber(entry + stemLen, &digits);
    if (digits && value > highest) highest = value;
  });
  TraceW(u"iMaxIndex=%d, g_nIndex=%d\n", static_cast<int>(highest), g_nIndex);
  if (!taken) {
    g_nIndex = 0;
    return SUCCEEDED(StringCchCopyW(name, MAX_PATH, base)) ? 1 : 0;
  }
  TraceW(u"strTmp=%s", stem.c_str());
  ++g_nIndex;
  int64_t number = baseNumber + g_nIndex;
  // Never a number a file of the folder has already.
  if (number <= highest) number = highest + 1;
  TraceW(u"g_nIndex=%d, ivalue=%d\n", g_nIndex, static_cast<int>(number));
  return SUCCEEDED(StringCchPrintfW(name, MAX_PATH, u"%s%03d", stem.c_str(), static_cast<int>(number))) ? 1 : 0;
}

BOOL IsMetricCountry() {
  const int size = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (size <= 0) {
    TraceW(u"GetLocaleInfoW error");
    return FALSE;
  }
  WCHAR* text = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size) * sizeof(WCHAR)));
  if (!text) {
    TraceW(u"MEMALLOC error");
    return FALSE;
  }
  BOOL metric = FALSE;
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, size) > 0) {
    const int country = _wtoi(text);
    metric = !(country == 1 || country == 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599));
  } else {
    TraceW(u"GetLocaleInfoW error");
  }
  HeapFree(GetProcessHeap(), 0, text);
  return metric;
}

int UseMetricUnits() { return IsMetricCountry() ? 1 : 0; }

std::u16string GetTmpDataPath(LPCWSTR name) {
  WCHAR base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base))) {
    const DWORD n = GetTempPathW(MAX_PATH, base);
    if (n == 0 || n >= MAX_PATH) return {};
  }
  std::u16string folder = WithBackslash(base) + u"Tmpdata\\";
  if (folder.size() >= MAX_PATH) return {};
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
  return folder + (name ? name : u"");
}

void CopyToAnsiField(char* field, size_t size, const char16_t* text) {
  std::memset(field, 0, size);
  size_t used = 0;
  for (size_t i = 0; text && text[i];) {
    // One character: a surrogate pair stays whole.
    const size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ? 2 : 1;
    char bytes[8];
    const int len = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text + i), static_cast<int>(n), bytes,
                                        sizeof bytes, nullptr, nullptr);
    if (len <= 0 || used + static_cast<size_t>(len) + 1 > size) break;
    std::memcpy(field + used, bytes, static_cast<size_t>(len));
    used += static_cast<size_t>(len);
    i += n;
  }
}
