// The language table and the language choice.
#include "language.h"

#include <strsafe.h>
#include <winnls.h>
#include <winreg.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "dshelpers.h"
#include "modelini.h"

int g_nLanguageIndex = kLanguageEnglish;
int g_nLanguage = kLanguageEnglish;
WCHAR g_chDecimalSeparator = u'.';
BOOL g_bHebrew = FALSE;
BYTE g_byPreviewKey = 'P';
BYTE g_byScanKey = 'S';

namespace {

struct LanguageRow {
  LPCWSTR name;
  LPCWSTR code;
  WCHAR separator;
  BYTE previewKey;
  BYTE scanKey;
  // Whether the machine's "Language" value may name it (two rows are reached only through the
  // Windows interface language).
  bool byName;
  // An installed language without OCR: the OCR software is not offered.
  bool noOcr;
  // The Windows interface languages of the row: first + k * step for k = 0..count-1, or the
  // listed ones.
  LANGID first;
  WORD step;
  int count;
  std::initializer_list<LANGID> more;
};

// Sub-languages of one primary language are 0x0400 apart.
constexpr WORD kSub = 0x0400;

const LanguageRow kLanguages[kLanguageCount] = {
    {u"Simplified_Chinese", u"zhcn", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0804, 0x1004}},
    {u"English", u"enus", u'.', 'P', 'S', true, false, 0x0409, kSub, 13, {}},
    {u"Japanese", u"ja", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0411}},
    {u"Russian", u"ru", u',', 0xB1, 0xB3, true, false, 0, 0, 0, {0x0419}},
    {u"Portuguese", u"pt", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0416, 0x0816}},
    {u"Spanish", u"esmx", u'.', 'V', 'E', true, false, 0x040A, kSub, 21, {}},
    {u"French", u"fr", u',', 'P', 'S', true, false, 0x040C, kSub, 6, {}},
    {u"Polish", u"pl", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0415}},
    {u"German", u"de", u',', 'P', 'S', true, false, 0x0407, kSub, 5, {}},
    {u"Italian", u"it", u',', 'A', 'S', true, false, 0, 0, 0, {0x0410, 0x0810}},
    {u"Arabic", u"ar", u'.', 0x3F, 0x3F, true, false, 0x0401, kSub, 16, {}},
    {u"Turkish", u"tr", u',', 'P', 'S', true, false, 0, 0, 0, {0x041F}},
    {u"Danish", u"da", u'.', 'P', 'S', true, true, 0, 0, 0, {0x0406}},
    {u"Finnish", u"enus", u'.', 'P', 'S', false, false, 0, 0, 0, {0x040B}},
    {u"Dutch", u"enus", u'.', 'P', 'S', false, false, 0, 0, 0, {0x0413, 0x0813}},
    {u"Czech", u"cs", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0405}},
    {u"Norwegian", u"no", u',', 'F', 'S', true, false, 0, 0, 0, {0x0414, 0x0814}},
    {u"Swedish", u"sv", u',', 'F', 'S', true, false, 0, 0, 0, {0x041D, 0x081D}},
    {u"Slovak", u"sk", u'.', 'P', 'S', true, true, 0, 0, 0, {0x041B}},
    {u"Hungarian", u"hu", u'.', 'P', 'S', true, false, 0, 0, 0, {0x040E}},
    {u"Traditional_Chinese", u"zhtw", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0404, 0x0C04, 0x1404}},
    {u"Hebrew", u"he", u'.', 'P', 'S', true, false, 0, 0, 0, {0x040D}},
    {u"Korean", u"ko", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0412}},
    {u"Romanian", u"ro", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0418}},
    {u"Bulgarian", u"bg", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0402}},
    {u"Thai", u"th", u'.', 'P', 'S', true, false, 0, 0, 0, {0x041E}},
    {u"Greek", u"el", u'.', 'P', 'S', true, false, 0, 0, 0, {0x0408}},
    {u"Vietnamese", u"vi", u'.', 'P', 'S', true, false, 0, 0, 0, {0x042A, 0x002A}},
    {u"Ukrainian", u"uk", u'.', 'P', 'S', true, true, 0, 0, 0, {0x0422, 0x0022}},
    {u"Kazakh", u"kz", u'.', 'P', 'S', true, true, 0, 0, 0, {0x043F, 0x003F}},
    {u"Azerbaijan", u"az", u'.', 'P', 'S', true, true, 0, 0, 0, {0x042C, 0x082C}},
};

bool RowHas(const LanguageRow& row, LANGID id) {
  for (int k = 0; k < row.count; ++k)
    if (id == row.first + k * row.step) return true;
  for (LANGID l : row.more)
    if (id == l) return true;
  return false;
}

// A string value of an open key into 256 bytes, terminated; false when it cannot be read.
bool ReadKeyText(HKEY key, LPCWSTR name, WCHAR (&out)[128]) {
  DWORD type = 0, size = sizeof out - sizeof(WCHAR);
  out[0] = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  out[size / sizeof(WCHAR)] = 0;
  return true;
}

bool BuildCompanionPath(HMODULE folderOf, LPCWSTR kind, LPCWSTR code, LPCWSTR extension, LPWSTR out) {
  if (!out) return false;
  out[0] = 0;
  WCHAR name[MAX_PATH];
  if (!code || FAILED(StringCchPrintfW(name, MAX_PATH, u"%s%s%s", kind, code, extension))) return false;
  return GetCompanionFilePath(folderOf, name, out);
}

}  // namespace

int GetUILanguageIndex() {
  const LANGID id = GetUserDefaultUILanguage();
  for (int i = 0; i < kLanguageCount; ++i)
    if (RowHas(kLanguages[i], id)) return i;
  return kLanguageEnglish;
}

LPCWSTR GetLanguageName(int index) { return index >= 0 && index < kLanguageCount ? kLanguages[index].name : u""; }

bool IsInterfaceLanguage(LPCWSTR name) {
  return name && std::u16string(GetLanguageName(g_nLanguageIndex)) == name;
}

LPCWSTR GetLanguageCode(int index) { return index >= 0 && index < kLanguageCount ? kLanguages[index].code : u"enus"; }

int GetLanguageIndex(LPWSTR code) {
  g_chDecimalSeparator = u'.';
  g_byPreviewKey = 'P';
  g_byScanKey = 'S';
  WCHAR registry[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Registry", registry);
  if (ModelKeyIsTrue(u"HasEnglish(%s)")) {
    g_bHasEnglish = 1;
    OutputDebugStringA("HasEnglish == TRUE");
  }
  g_bHasOCR = 0;
  if (ModelKeyIsTrue(u"HasOCR(%s)")) {
    g_bHasOCR = 1;
    OutputDebugStringA("HasOCR == TRUE");
  }
  g_bOCRAvailable = 0;
  if (g_bHasOCR) {
    HKEY ocr = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavrel OCR SoftWare Support", 0, KEY_READ, &ocr) ==
        ERROR_SUCCESS) {
      WCHAR value[128];
      if (ReadKeyText(ocr, u"SupportOCR", value) && wcscmp(value, u"TRUE") == 0) g_bOCRAvailable = 1;
      RegCloseKey(ocr);
    }
  }

  TraceW(u"%s", registry);
  int index = -1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, registry, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    if (g_bHasEnglish) index = kLanguageEnglish;
  } else {
    WCHAR name[128];
    if (ReadKeyText(key, u"Language", name)) {
      for (int i = 0; i < kLanguageCount; ++i) {
        if (!kLanguages[i].byName || wcscmp(name, kLanguages[i].name) != 0) continue;
        index = i;
        if (kLanguages[i].noOcr) g_bOCRAvailable = 0;
        break;
      }
    }
    RegCloseKey(key);
  }
  if (index == -1) index = GetUILanguageIndex();

  g_nLanguageIndex = index;
  g_nLanguage = index;
  if (index >= 0 && index < kLanguageCount) {
    g_chDecimalSeparator = kLanguages[index].separator;
    g_byPreviewKey = kLanguages[index].previewKey;
    g_byScanKey = kLanguages[index].scanKey;
  }
  if (code) StringCchCopyW(code, MAX_PATH, GetLanguageCode(index));
  return index;
}

bool GetLanguageLibraryPath(LPCWSTR code, LPWSTR out) {
  return BuildCompanionPath(g_hInstance, u"twrc", code, u".dll", out);
}

bool IsTextOfAnyLanguage(UINT id, const std::u16string& text) {
  std::vector<std::u16string> tried;
  for (int i = 0; i < kLanguageCount; ++i) {
    const std::u16string code = kLanguages[i].code;
    if (std::find(tried.begin(), tried.end(), code) != tried.end()) continue;
    tried.push_back(code);
    WCHAR path[MAX_PATH];
    if (!GetLanguageLibraryPath(code.c_str(), path) || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) continue;
    HMODULE library = LoadLibraryW(path);
    if (!library) continue;
    const WCHAR* own = nullptr;
    const int n = LoadStringW(library, id, reinterpret_cast<LPWSTR>(&own), 0);
    const bool same = n > 0 && own && text == std::u16string_view(own, static_cast<size_t>(n));
    FreeLibrary(library);
    if (same) return true;
  }
  return false;
}

bool GetHelpFilePath(LPCWSTR code, LPWSTR out) {
  return g_bAppMode ? BuildCompanionPath(nullptr, u"App", code, u".chm", out)
                    : BuildCompanionPath(g_hInstance, u"tw", code, u".chm", out);
}

void ResetLanguageState() {
  g_bHebrew = FALSE;
  g_nLanguageIndex = kLanguageEnglish;
  g_nLanguage = kLanguageEnglish;
  g_chDecimalSeparator = u'.';
  g_byPreviewKey = 'P';
  g_byScanKey = 'S';
}

std::u16string LeftToRightRun(const std::u16string& text) {
  if (!g_bHebrew || text.empty()) return text;
  return u"\u200E" + text + u"\u200E";
}
