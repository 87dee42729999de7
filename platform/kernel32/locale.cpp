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

}  // namespace

EXTERN_C int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  if ((Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT) || cchData < 0 ||
      (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LCTYPE flags = LCType & (LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  const LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  if (type != LOCALE_ICOUNTRY) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::u16string text = country_code();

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
