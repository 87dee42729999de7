// lstr* functions, wsprintf and the Char* case functions.

#include <lstring.h>

#include <errhandlingapi.h>
#include <winerror.h>
#include <winplat/format.h>
#include <winplat/wtext.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Base letters of U+00C0..U+00FF and U+0100..U+017F, for the word sort's first level: accented
// letters sort with their base letter and differ from it only at the accent level. '*' marks the
// two symbols of the Latin-1 block.
const char kLatin1Base[] = "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
const char kLatinExtABase[] =
    "aaaaaa" "cccccccc" "dddd" "eeeeeeeeee" "gggggggg" "hhhh" "iiiiiiiiii" "ii" "jj" "kkk"
    "llllllllll" "nnnnnnnnn" "oooooooo" "rrrrrr" "ssssssss" "tttttt" "uuuuuuuuuuuu" "ww" "yyy"
    "zzzzzz" "s";
static_assert(sizeof(kLatin1Base) == 64 + 1 && sizeof(kLatinExtABase) == 128 + 1);

bool in(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

bool is_digit(char16_t c) { return in(c, u'0', u'9') || in(c, 0xFF10, 0xFF19); }

bool is_letter(char16_t c) {
  if (c < 0x80) return in(c, u'a', u'z') || in(c, u'A', u'Z');
  if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  return in(c, 0x100, 0x2AF) ||                                // Latin extended, IPA
         (in(c, 0x386, 0x3FF) && c != 0x387) ||                // Greek
         in(c, 0x400, 0x52F) || in(c, 0x531, 0x587) ||         // Cyrillic, Armenian
         in(c, 0x5D0, 0x5EA) || in(c, 0x620, 0x64A) ||         // Hebrew, Arabic
         in(c, 0x671, 0x6D3) || in(c, 0x904, 0x939) ||         // Arabic, Devanagari
         in(c, 0xE01, 0xE30) || in(c, 0x10A0, 0x10FF) ||       // Thai, Georgian
         in(c, 0x1E00, 0x1FFF) ||                              // Latin and Greek additional
         in(c, 0x3041, 0x3096) || in(c, 0x30A1, 0x30FA) ||     // Hiragana, Katakana
         in(c, 0x3105, 0x312F) || in(c, 0x3131, 0x318E) ||     // Bopomofo, Hangul letters
         in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||     // CJK ideographs
         in(c, 0xAC00, 0xD7A3) || in(c, 0xF900, 0xFAFF) ||     // Hangul, CJK compatibility
         in(c, 0xFF21, 0xFF3A) || in(c, 0xFF41, 0xFF5A) ||     // full-width Latin
         in(c, 0xFF66, 0xFF9F);                                // half-width Katakana
}

// The characters the word sort sets aside so that "coop" and "co-op" sort together.
bool word_ignorable(char16_t c) { return c == u'-' || c == u'\'' || c == 0xAD; }

struct Weights {
  std::vector<uint32_t> primary;    // class (symbol < digit < letter) and value
  std::vector<char16_t> accent;     // 0, or the accented letter (lower case)
  std::vector<uint8_t> upper;       // 1 for an upper-case letter
  std::vector<uint32_t> ignorable;  // position and character of each hyphen and apostrophe
};

Weights weigh(std::u16string_view s) {
  Weights w;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (word_ignorable(c)) {
      w.ignorable.push_back(static_cast<uint32_t>(i) << 16 | c);
      continue;
    }
    char16_t low = winplat::lowcase(c);
    uint32_t primary;
    char16_t accent = 0;
    if (is_digit(c)) {
      primary = 2u << 16 | (c >= 0xFF10 ? c - 0xFF10 : c - u'0');
      if (c >= 0xFF10) accent = c;
    } else if (is_letter(c)) {
      char16_t base = low;
      if (in(low, 0xC0, 0xFF))
        base = static_cast<char16_t>(kLatin1Base[low - 0xC0]);
      else if (in(low, 0x100, 0x17F))
        base = static_cast<char16_t>(kLatinExtABase[low - 0x100]);
      else if (in(low, 0xFF41, 0xFF5A))
        base = static_cast<char16_t>(low - 0xFF41 + u'a');
      if (base != low) accent = low;
      primary = 3u << 16 | base;
    } else {
      primary = 1u << 16 | c;
    }
    w.primary.push_back(primary);
    w.accent.push_back(accent);
    w.upper.push_back(low != c ? 1 : 0);
  }
  return w;
}

template <class T>
int compare_seq(const std::vector<T>& a, const std::vector<T>& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The word sort of lstrcmp: letters and digits first, then accents, then case (lower before
// upper), then the hyphens and apostrophes that the first levels passed over. Symbols are ordered
// by code among themselves, which is close to, though not exactly, the order of the Windows
// sorting tables.
int compare_words(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  Weights x = weigh(a), y = weigh(b);
  if (int r = compare_seq(x.primary, y.primary)) return r;
  if (int r = compare_seq(x.accent, y.accent)) return r;
  if (!ignore_case)
    if (int r = compare_seq(x.upper, y.upper)) return r;
  if (x.ignorable.size() != y.ignorable.size()) return x.ignorable.size() < y.ignorable.size() ? -1 : 1;
  return compare_seq(x.ignorable, y.ignorable);
}

std::u16string_view view(LPCWSTR s) { return s ? std::u16string_view(s, winplat::wlen(s)) : std::u16string_view(); }

std::u16string wide(LPCSTR s) { return s ? winplat::to_utf16(s) : std::u16string(); }

// wsprintf's buffer holds at most 1024 characters, the terminator included.
constexpr size_t kWsprintfMax = 1024;

template <class C>
int wsprintf_core(C* out, const C* fmt, va_list args) {
  if (!out || !fmt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  winplat::FormatResult r = winplat::vformat_to(out, kWsprintfMax - 1, fmt, args, winplat::kFormatUser32);
  out[r.written] = 0;
  return static_cast<int>(r.written);
}

bool is_single_char(LPCWSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

}  // namespace

EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString) { return static_cast<int>(winplat::wlen(lpString)); }

EXTERN_C int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

EXTERN_C LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  size_t n = winplat::wlen(lpString2);
  std::memmove(lpString1, lpString2, (n + 1) * sizeof(WCHAR));
  return lpString1;
}

EXTERN_C LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

EXTERN_C LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

EXTERN_C LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyW(lpString1 + winplat::wlen(lpString1), lpString2);
  return lpString1;
}

EXTERN_C LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyA(lpString1 + std::strlen(lpString1), lpString2);
  return lpString1;
}

// A NULL text compares as an empty one.
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return compare_words(view(lpString1), view(lpString2), false);
}

EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return compare_words(view(lpString1), view(lpString2), true);
}

EXTERN_C int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  return compare_words(wide(lpString1), wide(lpString2), false);
}

EXTERN_C int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return compare_words(wide(lpString1), wide(lpString2), true);
}

EXTERN_C int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
  return wsprintf_core(lpOut, lpFmt, arglist);
}

EXTERN_C int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  return wsprintf_core(lpOut, lpFmt, arglist);
}

EXTERN_C int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = wsprintf_core(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

EXTERN_C int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = wsprintf_core(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

EXTERN_C LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
  if (is_single_char(lpsz))
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(winplat::upcase(static_cast<WCHAR>(
        reinterpret_cast<ULONG_PTR>(lpsz)))));
  for (WCHAR* p = lpsz; *p; ++p) *p = winplat::upcase(*p);
  return lpsz;
}

EXTERN_C LPWSTR WINAPI CharLowerW(LPWSTR lpsz) {
  if (is_single_char(lpsz))
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(winplat::lowcase(static_cast<WCHAR>(
        reinterpret_cast<ULONG_PTR>(lpsz)))));
  for (WCHAR* p = lpsz; *p; ++p) *p = winplat::lowcase(*p);
  return lpsz;
}

EXTERN_C DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = winplat::upcase(lpsz[i]);
  return cchLength;
}

EXTERN_C DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = winplat::lowcase(lpsz[i]);
  return cchLength;
}

EXTERN_C BOOL WINAPI IsCharAlphaW(WCHAR ch) { return is_letter(ch) ? TRUE : FALSE; }

EXTERN_C BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) { return (is_letter(ch) || is_digit(ch)) ? TRUE : FALSE; }

EXTERN_C BOOL WINAPI IsCharUpperW(WCHAR ch) { return winplat::lowcase(ch) != ch ? TRUE : FALSE; }

// U+00DF (sharp s) has no upper-case form in the mapping but is a lower-case letter.
EXTERN_C BOOL WINAPI IsCharLowerW(WCHAR ch) { return (winplat::upcase(ch) != ch || ch == 0xDF) ? TRUE : FALSE; }
