// Locale information of the machine's one locale (see winnls.h).
#include <windows.h>
#include <winnls.h>
#include <winplat/root.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The country code as text: the machine setting when it is a plain number, else the United States.
std::u16string country_code() {
  std::string v = winplat::root_setting("Country", "1");
  bool ok = !v.empty() && v.size() <= 6;
  for (char c : v) ok = ok && c >= '0' && c <= '9';
  if (!ok) v = "1";
  // Leading zeros carry no meaning in a dialling code; "049" reads as 49.
  size_t nz = v.find_first_not_of('0');
  if (nz == std::string::npos) return u"0";
  std::u16string out;
  for (size_t i = nz; i < v.size(); ++i) out.push_back(static_cast<char16_t>(v[i]));
  return out;
}

// Windows' default decimal separator of a locale's language: a comma for the languages listed, a
// point for the others.
std::u16string decimal_separator(LANGID language) {
  static const WORD kComma[] = {LANG_FRENCH,  LANG_GERMAN,    LANG_ITALIAN,   LANG_SPANISH,   LANG_PORTUGUESE,
                                LANG_RUSSIAN, LANG_POLISH,    LANG_TURKISH,   LANG_DUTCH,     LANG_SWEDISH,
                                LANG_NORWEGIAN, LANG_DANISH,  LANG_FINNISH,   LANG_CZECH,     LANG_SLOVAK,
                                LANG_HUNGARIAN, LANG_ROMANIAN, LANG_BULGARIAN, LANG_GREEK,    LANG_UKRAINIAN,
                                LANG_KAZAK,   LANG_VIETNAMESE, LANG_AZERI};
  for (WORD l : kComma)
    if (PRIMARYLANGID(language) == l) return u",";
  return u".";
}

}  // namespace

EXTERN_C int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  if ((Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT) || cchData < 0 ||
      (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LCTYPE flags = LCType & (LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  const LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  if (type != LOCALE_ICOUNTRY && type != LOCALE_SDECIMAL) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (type == LOCALE_SDECIMAL && (flags & LOCALE_RETURN_NUMBER)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::u16string text = type == LOCALE_SDECIMAL ? decimal_separator(GetUserDefaultLangID()) : country_code();

  if (flags & LOCALE_RETURN_NUMBER) {
    // The number takes the room of two WCHARs.
    constexpr int kNeeded = sizeof(DWORD) / sizeof(WCHAR);
    if (cchData == 0) return kNeeded;
    if (cchData < kNeeded) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD n = 0;
    for (char16_t c : text) n = n * 10 + static_cast<DWORD>(c - u'0');
    memcpy(lpLCData, &n, sizeof n);
    return kNeeded;
  }

  const int needed = static_cast<int>(text.size()) + 1;
  if (cchData == 0) return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < text.size(); ++i) lpLCData[i] = text[i];
  lpLCData[text.size()] = 0;
  return needed;
}

namespace {

// A language identifier from a machine setting: a number (decimal or 0x hexadecimal) that fits
// a LANGID and names a language, else the fallback.
LANGID language_setting(const char* key, LANGID fallback) {
  const std::string v = winplat::root_setting(key, "");
  if (v.empty() || v.size() > 10) return fallback;
  char* end = nullptr;
  unsigned long n = std::strtoul(v.c_str(), &end, 0);
  if (!end || *end != '\0' || n == 0 || n > 0xFFFF || PRIMARYLANGID(n) == LANG_NEUTRAL) return fallback;
  return static_cast<LANGID>(n);
}

constexpr LANGID kEnglishUS = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

}  // namespace

EXTERN_C LANGID WINAPI GetUserDefaultUILanguage(void) { return language_setting("UILanguage", kEnglishUS); }
EXTERN_C LANGID WINAPI GetSystemDefaultUILanguage(void) { return language_setting("SystemLanguage", kEnglishUS); }
EXTERN_C LANGID WINAPI GetThreadUILanguage(void) { return GetUserDefaultUILanguage(); }
EXTERN_C LANGID WINAPI GetUserDefaultLangID(void) {
  return language_setting("UserLocale", GetUserDefaultUILanguage());
}
EXTERN_C LCID WINAPI GetUserDefaultLCID(void) { return MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT); }
EXTERN_C LANGID WINAPI GetSystemDefaultLangID(void) { return language_setting("SystemLanguage", kEnglishUS); }
EXTERN_C LCID WINAPI GetSystemDefaultLCID(void) { return MAKELCID(GetSystemDefaultLangID(), SORT_DEFAULT); }

namespace {

// Language identifiers and their locale names, from the published table of Windows language
// identifiers (language-REGION; a sort other than the default follows after "_").
struct LocaleNameEntry {
  LCID lcid;
  const char16_t* name;
};
constexpr LocaleNameEntry kLocaleNames[] = {
    {0x0401, u"ar-SA"}, {0x0801, u"ar-IQ"}, {0x0C01, u"ar-EG"}, {0x1001, u"ar-LY"}, {0x1401, u"ar-DZ"},
    {0x1801, u"ar-MA"}, {0x1C01, u"ar-TN"}, {0x2001, u"ar-OM"}, {0x2401, u"ar-YE"}, {0x2801, u"ar-SY"},
    {0x2C01, u"ar-JO"}, {0x3001, u"ar-LB"}, {0x3401, u"ar-KW"}, {0x3801, u"ar-AE"}, {0x3C01, u"ar-BH"},
    {0x4001, u"ar-QA"}, {0x0402, u"bg-BG"}, {0x0403, u"ca-ES"}, {0x0404, u"zh-TW"}, {0x0804, u"zh-CN"},
    {0x0C04, u"zh-HK"}, {0x1004, u"zh-SG"}, {0x1404, u"zh-MO"}, {0x0405, u"cs-CZ"}, {0x0406, u"da-DK"},
    {0x0407, u"de-DE"}, {0x0807, u"de-CH"}, {0x0C07, u"de-AT"}, {0x1007, u"de-LU"}, {0x1407, u"de-LI"},
    {0x0408, u"el-GR"}, {0x0409, u"en-US"}, {0x0809, u"en-GB"}, {0x0C09, u"en-AU"}, {0x1009, u"en-CA"},
    {0x1409, u"en-NZ"}, {0x1809, u"en-IE"}, {0x040A, u"es-ES_tradnl"}, {0x080A, u"es-MX"},
    {0x0C0A, u"es-ES"}, {0x100A, u"es-GT"}, {0x140A, u"es-CR"}, {0x180A, u"es-PA"}, {0x1C0A, u"es-DO"},
    {0x200A, u"es-VE"}, {0x240A, u"es-CO"}, {0x280A, u"es-PE"}, {0x2C0A, u"es-AR"}, {0x300A, u"es-EC"},
    {0x340A, u"es-CL"}, {0x380A, u"es-UY"}, {0x3C0A, u"es-PY"}, {0x400A, u"es-BO"}, {0x440A, u"es-SV"},
    {0x480A, u"es-HN"}, {0x4C0A, u"es-NI"}, {0x500A, u"es-PR"}, {0x540A, u"es-US"}, {0x040B, u"fi-FI"},
    {0x040C, u"fr-FR"}, {0x080C, u"fr-BE"}, {0x0C0C, u"fr-CA"}, {0x100C, u"fr-CH"}, {0x140C, u"fr-LU"},
    {0x180C, u"fr-MC"}, {0x040D, u"he-IL"}, {0x040E, u"hu-HU"}, {0x040F, u"is-IS"}, {0x0410, u"it-IT"},
    {0x0810, u"it-CH"}, {0x0411, u"ja-JP"}, {0x0412, u"ko-KR"}, {0x0413, u"nl-NL"}, {0x0813, u"nl-BE"},
    {0x0414, u"nb-NO"}, {0x0814, u"nn-NO"}, {0x0415, u"pl-PL"}, {0x0416, u"pt-BR"}, {0x0816, u"pt-PT"},
    {0x0418, u"ro-RO"}, {0x0419, u"ru-RU"}, {0x041A, u"hr-HR"}, {0x041B, u"sk-SK"}, {0x041D, u"sv-SE"},
    {0x081D, u"sv-FI"}, {0x041E, u"th-TH"}, {0x041F, u"tr-TR"}, {0x0422, u"uk-UA"}, {0x0424, u"sl-SI"},
    {0x0425, u"et-EE"}, {0x0426, u"lv-LV"}, {0x0427, u"lt-LT"}, {0x042A, u"vi-VN"}, {0x043F, u"kk-KZ"},
};

}  // namespace

EXTERN_C int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags) {
  (void)dwFlags;
  if (cchName < 0 || (cchName > 0 && !lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Locale == LOCALE_USER_DEFAULT) Locale = GetUserDefaultLCID();
  else if (Locale == LOCALE_SYSTEM_DEFAULT) Locale = GetSystemDefaultLCID();
  const char16_t* name = nullptr;
  for (const LocaleNameEntry& e : kLocaleNames)
    if (e.lcid == (Locale & 0xFFFF)) name = e.name;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(std::char_traits<char16_t>::length(name)) + 1;
  if (cchName == 0) return needed;
  if (cchName < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(lpName, name, static_cast<size_t>(needed) * sizeof(WCHAR));
  return needed;
}
