// Texts of the language resource library and the built-in default watermark.
#include "langres.h"

#include "actctx.h"

#include <winnls.h>
#include <strsafe.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The user's UI language as a locale name → the language library's suffix. Names are the
// four-letter form of the Windows locale names (language and region, no separator). Norwegian is
// listed under the names Windows gives it (Bokmål "nb-NO", Nynorsk "nn-NO") beside the old
// "noNO"; "koJO" (Johab) is no locale and is left out.
struct SuffixEntry {
  const char16_t* locale;
  const char16_t* suffix;
};
constexpr SuffixEntry kSuffixes[] = {
    {u"zhCN", u"zhcn"}, {u"zhTW", u"zhtw"}, {u"enUS", u"enus"}, {u"ruRU", u"ru"},
    {u"arSA", u"ar"},   {u"arIQ", u"ar"},   {u"arEG", u"ar"},   {u"arLY", u"ar"},   {u"arDZ", u"ar"},
    {u"arMA", u"ar"},   {u"arTN", u"ar"},   {u"arOM", u"ar"},   {u"arYE", u"ar"},   {u"arSY", u"ar"},
    {u"arJO", u"ar"},   {u"arLB", u"ar"},   {u"arKW", u"ar"},   {u"arAE", u"ar"},   {u"arBH", u"ar"},
    {u"arQA", u"ar"},   {u"frFR", u"fr"},   {u"frBE", u"fr"},   {u"frCA", u"fr"},   {u"frCH", u"fr"},
    {u"frLU", u"fr"},   {u"frMC", u"fr"},   {u"itIT", u"it"},   {u"itCH", u"it"},   {u"esES", u"esmx"},
    {u"esMX", u"esmx"}, {u"esGT", u"esmx"}, {u"esCR", u"esmx"}, {u"esPA", u"esmx"}, {u"esDO", u"esmx"},
    {u"esVE", u"esmx"}, {u"esCO", u"esmx"}, {u"esPE", u"esmx"}, {u"esAR", u"esmx"}, {u"esEC", u"esmx"},
    {u"esCL", u"esmx"}, {u"esUY", u"esmx"}, {u"esPY", u"esmx"}, {u"esBO", u"esmx"}, {u"esSV", u"esmx"},
    {u"esHN", u"esmx"}, {u"esNI", u"esmx"}, {u"esPR", u"esmx"}, {u"esUS", u"esmx"}, {u"svSE", u"sv"},
    {u"svFI", u"sv"},   {u"noNO", u"no"},   {u"nbNO", u"no"},   {u"nnNO", u"no"},   {u"deDE", u"de"},
    {u"deCH", u"de"},   {u"deAT", u"de"},   {u"deLU", u"de"},   {u"deLI", u"de"},   {u"trTR", u"tr"},
    {u"plPL", u"pl"},   {u"heIL", u"he"},   {u"ptBR", u"pt"},   {u"ptPT", u"pt"},   {u"koKR", u"ko"},
    {u"roRO", u"ro"},   {u"bgBG", u"bg"},   {u"elGR", u"el"},   {u"huHU", u"hu"},   {u"csCZ", u"cs"},
    {u"skSK", u"sk"},   {u"daDK", u"da"},   {u"kkKZ", u"kz"},   {u"thTH", u"th"},   {u"ukUA", u"uk"},
    {u"viVN", u"vi"},
};

const char16_t kLibraryPrefix[] = u"rc8800gdiui";

std::atomic<bool> g_decimalComma{false};
std::atomic<bool> g_rightToLeft{false};

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool CopyOut(const std::u16string& text, LPWSTR out, size_t cch) {
  if (!out || cch == 0) return false;
  if (text.size() >= cch) {
    out[0] = 0;
    return false;
  }
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

// Text with its last n characters removed (empty when it has n or fewer).
std::u16string DropLast(const std::u16string& s, size_t n) { return s.size() > n ? s.substr(0, s.size() - n) : u""; }

// The path of the module holding this code.
std::u16string ModulePath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ModulePath), &self))
    return u"";
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return u"";
  return std::u16string(path, n);
}

// The folder of the module holding this code, with its final separator.
std::u16string ModuleFolder() {
  const std::u16string p = ModulePath();
  const size_t cut = p.find_last_of(u"\\/");
  return cut == std::u16string::npos ? u"" : p.substr(0, cut + 1);
}

}  // namespace

std::u16string UiModuleFolder() { return ModuleFolder(); }

bool ReadLanguageOverride(LPCWSTR pszName, LPWSTR pszSuffix, size_t cch) {
  if (pszSuffix && cch) pszSuffix[0] = 0;
  if (!pszName) return false;
  const std::u16string key = u"Software\\" + std::u16string(pszName);
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  WCHAR value[128] = {};
  DWORD type = 0;
  DWORD bytes = sizeof value - sizeof(WCHAR);  // room for a terminator the stored value may lack
  if (RegQueryValueExW(hKey, u"Suffix", nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    value[0] = 0;
  else
    value[std::min<size_t>(bytes / sizeof(WCHAR), ARRAYSIZE(value) - 1)] = 0;
  RegCloseKey(hKey);
  CopyOut(std::u16string(value), pszSuffix, cch);
  return true;
}

bool UserLocaleName(LPWSTR pszLocale, size_t cch) {
  if (pszLocale && cch) pszLocale[0] = 0;
  WCHAR name[LOCALE_NAME_MAX_LENGTH];
  const LANGID lang = GetUserDefaultUILanguage();
  if (LCIDToLocaleName(MAKELCID(lang, SORT_DEFAULT), name, ARRAYSIZE(name), 0) <= 0) return false;
  // Only "ll-RR", optionally followed by a sort ("_tradnl"), has a four-letter form.
  if (!IsAsciiLetter(name[0]) || !IsAsciiLetter(name[1]) || name[2] != u'-' || !IsAsciiLetter(name[3]) ||
      !IsAsciiLetter(name[4]) || (name[5] != 0 && name[5] != u'_'))
    return false;
  const char16_t four[] = {name[0], name[1], name[3], name[4], 0};
  return CopyOut(four, pszLocale, cch);
}

bool LanguageSuffix(LPCWSTR pszName, LPWSTR pszFile, size_t cch) {
  WCHAR chosen[128];
  std::u16string suffix;
  if (ReadLanguageOverride(pszName, chosen, ARRAYSIZE(chosen))) {
    suffix = chosen;
  } else {
    WCHAR locale[8];
    UserLocaleName(locale, ARRAYSIZE(locale));
    suffix = u"enus";
    for (const SuffixEntry& e : kSuffixes)
      if (std::u16string(locale) == e.locale) suffix = e.suffix;
  }
  // Numbers are written as the user's locale writes them (an Arabic locale uses a decimal point).
  WCHAR decimal[8] = {};
  g_decimalComma = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, ARRAYSIZE(decimal)) > 0 &&
                   decimal[0] == u',';
  g_rightToLeft = suffix == u"ar" || suffix == u"he";
  return CopyOut(suffix + u".dll", pszFile, cch);
}

bool LanguageUsesDecimalComma() { return g_decimalComma; }
bool LanguageIsRightToLeft() { return g_rightToLeft; }

std::vector<std::u16string> LanguageLibraryCandidates(const std::u16string& suffix) {
  const std::u16string prefix = kLibraryPrefix;
  return {prefix + suffix + u".dll", prefix + u"ui" + DropLast(suffix, 2) + u".dll",
          prefix + DropLast(suffix, 4) + u"enus.dll", prefix + DropLast(suffix, 4) + u"zhcn.dll"};
}

HRESULT LoadLanguageResourceDllFrom(const std::u16string& folder, LPCWSTR pszName, HMODULE* phLibrary) {
  if (!phLibrary) return S_OK;
  *phLibrary = nullptr;
  WCHAR file[140];
  LanguageSuffix(pszName, file, ARRAYSIZE(file));
  std::u16string suffix(file);
  suffix = DropLast(suffix, 4);  // ".dll"
  for (const std::u16string& name : LanguageLibraryCandidates(suffix)) {
    const std::u16string path = folder + name;
    if (path.size() >= MAX_PATH) continue;
    if (HMODULE h = LoadLibraryInModuleActCtx(path.c_str())) {
      *phLibrary = h;
      break;
    }
  }
  return S_OK;
}

HRESULT LoadLanguageResourceDll(LPCWSTR pszName, HMODULE* phLibrary) {
  return LoadLanguageResourceDllFrom(ModuleFolder(), pszName, phLibrary);
}

bool GetHelpFilePathFor(const std::u16string& base, LPCWSTR pszName, LPWSTR pszFile, size_t cch) {
  if (pszFile && cch) pszFile[0] = 0;
  // The help file follows the locale name itself, not the library suffix it maps to.
  WCHAR chosen[128];
  if (!ReadLanguageOverride(pszName, chosen, ARRAYSIZE(chosen))) UserLocaleName(chosen, ARRAYSIZE(chosen));
  const std::u16string suffix(chosen);
  const std::u16string candidates[] = {u"\\" + base + suffix + u".chm", u"\\" + base + DropLast(suffix, 2) + u".chm"};
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) {
    for (const std::u16string& c : candidates) {
      const std::u16string path = std::u16string(dir) + u"\\3" + c;
      if (path.size() >= MAX_PATH) continue;
      WIN32_FIND_DATAW found;
      HANDLE h = FindFirstFileW(path.c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return CopyOut(c, pszFile, std::min<size_t>(cch, 130));
      }
    }
  }
  return CopyOut(u"\\" + base + DropLast(suffix, 4) + u"enus.chm", pszFile, std::min<size_t>(cch, 130));
}

bool GetHelpFilePath(LPCWSTR pszName, LPWSTR pszFile, size_t cch) {
  const std::u16string path = ModulePath();
  OutputDebugStringW((u"help file for module " + path + u"\n").c_str());
  std::u16string base = path.substr(path.find_last_of(u"\\/") == std::u16string::npos ? 0 : path.find_last_of(u"\\/") + 1);
  const size_t dot = base.find_last_of(u'.');
  if (dot != std::u16string::npos) base.resize(dot);
  return GetHelpFilePathFor(base, pszName, pszFile, cch);
}

void FreeLanguageResourceDll(HMODULE hLibrary) {
  if (hLibrary) FreeLibrary(hLibrary);
}

int LoadLanguageString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch) {
  if (!pszBuffer || cch <= 0) return 0;
  pszBuffer[0] = 0;
  if (!hLibrary || id > 0xFFFF) return 0;
  // Strings are kept in blocks of 16: block id / 16 + 1, each entry a length and its characters.
  HRSRC info = FindResourceW(hLibrary, MAKEINTRESOURCEW(id / 16 + 1), MAKEINTRESOURCEW(6));
  if (!info) return 0;
  HGLOBAL data = LoadResource(hLibrary, info);
  const BYTE* p = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  const uint64_t size = SizeofResource(hLibrary, info);
  if (!p) return 0;
  uint64_t at = 0;
  for (UINT i = 0; i <= id % 16; ++i) {
    if (at + 2 > size) return 0;
    WORD len;
    memcpy(&len, p + at, 2);
    at += 2;
    if (at + uint64_t{len} * 2 > size) return 0;
    if (i == id % 16) {
      if (len == 0) return 0;
      const int n = std::min<int>(len, cch - 1);
      memcpy(pszBuffer, p + at, static_cast<size_t>(n) * sizeof(WCHAR));
      pszBuffer[n] = 0;
      return n;
    }
    at += uint64_t{len} * 2;
  }
  return 0;
}

int LoadResString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch) {
  if (!pszBuffer || cch <= 0) return 0;
  const int n = LoadLanguageString(hLibrary, id, pszBuffer, cch);
  if (n > 0) return n;
  WCHAR missing[100];
  const int len = swprintf_s(missing, ARRAYSIZE(missing), u"id:%d missing!", static_cast<int>(id));
  if (len <= 0 || len >= cch) {
    pszBuffer[0] = 0;
    return 0;
  }
  memcpy(pszBuffer, missing, (static_cast<size_t>(len) + 1) * sizeof(WCHAR));
  return len;
}

namespace {

std::mutex g_watermarkLock;
WatermarkData g_builtIn[BUILTIN_WATERMARK_COUNT];
bool g_builtInMade = false;

const WCHAR kNoWatermark[] = u"[No Watermark]";
const WCHAR kNew[] = u"<New>";

template <size_t N>
void CopyField(WCHAR (&field)[N], LPCWSTR text) {
  memset(field, 0, sizeof field);
  StringCchCopyW(field, N, text);
}

// The six records: none, two text watermarks, date and time, and the templates of a new text and
// a new bitmap watermark.
void MakeBuiltInWatermarks() {
  struct Row {
    LPCWSTR name, text, face;
    WORD flag, size;
  };
  static const Row kRows[BUILTIN_WATERMARK_COUNT] = {
      {kNoWatermark, u"", u"Arial", 0, 54},          {u"Confidential", u"Confidential", u"Arial", 1, 114},
      {u"Watermark", u"Watermark", u"Arial", 1, 114}, {u"DateAndTime", u"", u"Arial", 1, 54},
      {kNew, kNew, u"Arial", 1, 72},                  {kNew, u"", u"", 2, 72}};
  for (int i = 0; i < BUILTIN_WATERMARK_COUNT; ++i) {
    WatermarkData& wm = g_builtIn[i];
    memset(&wm, 0, sizeof wm);
    wm.PageWMIndex = static_cast<WORD>(i);
    wm.PageWMFlag = kRows[i].flag;
    CopyField(wm.PageWMName, kRows[i].name);
    CopyField(wm.PageWMText, kRows[i].text);
    CopyField(wm.PageWMTypeface, kRows[i].face);
    wm.PageWMSize = kRows[i].size;
    wm.PageWMPosition = 5;
    wm.PageWMDarkness = 1;
    if (i != 5) wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
    if (i != 0) wm.PageWMTransparent = 1, wm.Reserved802 = 1;
  }
  g_builtIn[0].PageWMScale = 100;
  g_builtIn[5].PageWMScale = 100;
  g_builtIn[1].PageWMAngle = g_builtIn[2].PageWMAngle = 45;
  g_builtIn[3].PageWMStamp = g_builtIn[3].PageWMStampDate = g_builtIn[3].PageWMStampTime = 1;
}

// A copy of a record in the language of the library given: "[No Watermark]" becomes text 146 and
// "<New>" text 265 (at most 31 characters). Nothing is kept between calls, so every window shows
// its own language; a library without the text (or none) leaves the English name rather than a
// placeholder.
WatermarkData Localised(const WatermarkData& base, HMODULE hLibrary) {
  WatermarkData wm = base;
  WCHAR none[32] = {}, fresh[32] = {};
  LoadLanguageString(hLibrary, 146, none, ARRAYSIZE(none));
  LoadLanguageString(hLibrary, 265, fresh, ARRAYSIZE(fresh));
  if (none[0] && lstrcmpW(wm.PageWMName, kNoWatermark) == 0) CopyField(wm.PageWMName, none);
  if (fresh[0] && lstrcmpW(wm.PageWMName, kNew) == 0) CopyField(wm.PageWMName, fresh);
  if (fresh[0] && lstrcmpW(wm.PageWMText, kNew) == 0) CopyField(wm.PageWMText, fresh);
  return wm;
}

}  // namespace

BOOL GetBuiltInWatermark(HMODULE hLibrary, int index, WatermarkData* pOut) {
  if (index < 0 || index >= BUILTIN_WATERMARK_COUNT || !pOut) return FALSE;
  WatermarkData base;
  {
    std::lock_guard<std::mutex> lock(g_watermarkLock);
    if (!g_builtInMade) {
      MakeBuiltInWatermarks();
      g_builtInMade = true;
    }
    base = g_builtIn[index];
  }
  *pOut = Localised(base, hLibrary);
  return TRUE;
}

void GetDefaultWatermark(HMODULE hLibrary, WatermarkData* pOut) {
  WatermarkData wm;
  GetBuiltInWatermark(hLibrary, 0, &wm);
  if (pOut) *pOut = wm;
}
