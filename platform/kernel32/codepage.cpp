#include <stringapiset.h>

#include <errhandlingapi.h>
#include <winerror.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class Page {
  invalid,
  utf8,       // CP_UTF8 named explicitly: the documented strict rules apply
  utf8_ansi,  // CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP: UTF-8, with the single-byte pages' flags
  cp1252,
  latin1,
};

Page resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
      return Page::utf8_ansi;
    case CP_UTF8:
      return Page::utf8;
    case 1252:
      return Page::cp1252;
    case 28591:
      return Page::latin1;
    default:
      return Page::invalid;
  }
}

bool is_utf8(Page p) { return p == Page::utf8 || p == Page::utf8_ansi; }

// Windows-1252 bytes 0x80-0x9F; the five bytes the page leaves undefined map to the C1 controls
// of the same value, as Windows maps them.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}


// The byte of a single-byte page for a UTF-16 unit, or -1 when the page has none.
int sbcs_byte(Page page, char16_t c) {
  if (c < 0x80) return c;
  if (page == Page::latin1) return c < 0x100 ? c : -1;
  if (c >= 0xA0 && c < 0x100) return c;
  for (int k = 0; k < 32; ++k)
    if (k1252High[k] == c) return 0x80 + k;
  return -1;
}

// Stores a conversion's result by the documented buffer rules: a size of 0 asks for the size
// needed; a buffer that is too small receives what fits and the call fails.
template <class T>
int deliver(const std::basic_string<T>& result, T* out, int capacity) {
  if (result.size() > static_cast<size_t>(INT_MAX)) return fail(ERROR_ARITHMETIC_OVERFLOW);
  int needed = static_cast<int>(result.size());
  if (capacity == 0) return needed;
  if (needed > capacity) {
    std::copy_n(result.data(), capacity, out);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy_n(result.data(), result.size(), out);
  return needed;
}

}  // namespace

EXTERN_C int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
    return fail(ERROR_INVALID_PARAMETER);
  Page page = resolve(CodePage);
  if (page == Page::invalid) return fail(ERROR_INVALID_PARAMETER);
  const DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (page == Page::utf8 ? (dwFlags & ~DWORD(MB_ERR_INVALID_CHARS)) != 0
                         : (dwFlags & ~known) != 0 || (dwFlags & MB_PRECOMPOSED && dwFlags & MB_COMPOSITE))
    return fail(ERROR_INVALID_FLAGS);

  size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  std::u16string out;
  out.reserve(n);
  if (is_utf8(page)) {
    size_t i = 0;
    while (i < n) {
      long c = winplat::decode_utf8(s, n, i);
      if (c < 0) {
        if (dwFlags & MB_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
        c = 0xFFFD;
      }
      winplat::append_utf16(out, c);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      unsigned b = s[i];
      out += (page == Page::cp1252 && b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
    }
  }
  return deliver(out, lpWideCharStr, cchWideChar);
}

EXTERN_C int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                        LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
    return fail(ERROR_INVALID_PARAMETER);
  Page page = resolve(CodePage);
  if (page == Page::invalid) return fail(ERROR_INVALID_PARAMETER);
  const DWORD known = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                      WC_NO_BEST_FIT_CHARS;
  if (page == Page::utf8) {
    if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
  } else if ((dwFlags & ~known) || (!is_utf8(page) && (dwFlags & WC_ERR_INVALID_CHARS))) {
    return fail(ERROR_INVALID_FLAGS);
  }

  size_t n = cchWideChar == -1 ? winplat::wlen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  const char16_t* s = lpWideCharStr;
  bool used_default = false;
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (is_utf8(page)) {
      char32_t cp = c;
      bool lone = false;
      if (c >= 0xD800 && c < 0xDC00) {
        if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
          cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[++i] - 0xDC00);
        else
          lone = true;
      } else if (c >= 0xDC00 && c < 0xE000) {
        lone = true;
      }
      if (lone) {
        if (dwFlags & WC_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
        used_default = true;
        if (lpDefaultChar && *lpDefaultChar) {
          out += lpDefaultChar;
          continue;
        }
        cp = 0xFFFD;
      }
      winplat::append_utf8(out, cp);
    } else {
      int b = sbcs_byte(page, c);
      if (b < 0) {
        // No best-fit tables here: every character the page lacks takes the default character.
        used_default = true;
        b = lpDefaultChar ? static_cast<unsigned char>(*lpDefaultChar) : '?';
      }
      out += static_cast<char>(b);
    }
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
  return deliver(out, lpMultiByteStr, cbMultiByte);
}

EXTERN_C UINT WINAPI GetACP(void) { return CP_UTF8; }

EXTERN_C UINT WINAPI GetOEMCP(void) { return CP_UTF8; }

EXTERN_C BOOL WINAPI IsValidCodePage(UINT CodePage) {
  return CodePage == CP_UTF8 || CodePage == 1252 || CodePage == 28591;
}

EXTERN_C int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                                         BOOL bIgnoreCase) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return fail(ERROR_INVALID_PARAMETER);
  std::u16string_view a(lpString1, cchCount1 == -1 ? winplat::wlen(lpString1) : static_cast<size_t>(cchCount1));
  std::u16string_view b(lpString2, cchCount2 == -1 ? winplat::wlen(lpString2) : static_cast<size_t>(cchCount2));
  int r = bIgnoreCase ? winplat::compare_nocase(a, b) : a.compare(b);
  return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}
