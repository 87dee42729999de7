#include <windows.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Converts with a query for the size first, as callers do.
std::u16string to_wide(UINT cp, DWORD flags, const std::string& s) {
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(std::max(n, 0)), u'#');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n), n);
  }
  return out;
}

std::string to_narrow(UINT cp, const std::u16string& s, LPCCH def = nullptr, BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, def, used);
  std::string out(static_cast<size_t>(std::max(n, 0)), '#');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n, def, used), n);
  }
  return out;
}

}  // namespace

TEST(CodePages, AnsiAndOemAreUtf8) {
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(GetOEMCP(), 65001u);
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_FALSE(IsValidCodePage(CP_UTF7));
  EXPECT_FALSE(IsValidCodePage(932));
  const std::string text = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x96\xA8";  // "Grüß € 🖨"
  const std::u16string wide = u"Gr\u00FC\u00DF \u20AC \U0001F5A8";
  for (UINT cp : {CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP, CP_UTF8}) {
    EXPECT_EQ(to_wide(cp, 0, text), wide) << cp;
    EXPECT_EQ(to_narrow(cp, wide), text) << cp;
  }
}

TEST(CodePages, BufferRules) {
  WCHAR w[8];
  // -1: the terminator is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  std::fill(std::begin(w), std::end(w), u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 8), 4);
  EXPECT_EQ(std::u16string(w, 5), std::u16string(u"abc\0#", 5));
  // An explicit length converts just that, without a terminator.
  std::fill(std::begin(w), std::end(w), u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 2, w, 8), 2);
  EXPECT_EQ(std::u16string(w, 3), u"ab#");

  struct Case {
    int result;
    DWORD error;
    int (*call)(WCHAR* out);
  } cases[] = {
      {0, ERROR_INSUFFICIENT_BUFFER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 3); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 8); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, out, 8); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, out, 8); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR*) { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, -1); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(CP_UTF7, 0, "abc", 3, out, 8); }},
      {0, ERROR_INVALID_PARAMETER, [](WCHAR* out) { return MultiByteToWideChar(932, 0, "abc", 3, out, 8); }},
      {0, ERROR_INVALID_FLAGS,
       [](WCHAR* out) { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, out, 8); }},
      {0, ERROR_INVALID_FLAGS, [](WCHAR* out) { return MultiByteToWideChar(CP_ACP, 0x1000, "abc", 3, out, 8); }},
      // CP_ACP takes the flags written for single-byte "ANSI" pages.
      {3, 0, [](WCHAR* out) { return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "abc", 3, out, 8); }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SetLastError(0);
    EXPECT_EQ(cases[i].call(w), cases[i].result) << "case " << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << "case " << i;
  }

  char n[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, n, 2, nullptr, nullptr), 0);  // 3 bytes needed
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 0, n, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, InvalidUtf8) {
  // Each maximal ill-formed subpart becomes one U+FFFD.
  struct Case {
    const char* in;
    const char16_t* out;
  } cases[] = {
      {"a\xE2\x82" "b", u"a\uFFFDb"},            // truncated sequence
      {"\xC0\x80", u"\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"x\xF0\x9F\x98", u"x\uFFFD"},             // cut at the end
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_wide(CP_UTF8, 0, c.in), c.out) << c.in;
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in, -1, nullptr, 0), 0) << c.in;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << c.in;
  }
}

TEST(CodePages, UnpairedSurrogatesAndDefaultCharacters) {
  const std::u16string lone = u"a\xD800" u"b";
  EXPECT_EQ(to_narrow(CP_UTF8, lone), "a\xEF\xBF\xBD" "b");
  char out[8];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));

  // CP_UTF8 refuses default-character arguments; CP_ACP accepts them and reports their use.
  BOOL used = -1;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_EQ(to_narrow(CP_ACP, u"\u00E9", nullptr, &used), "\xC3\xA9");
  EXPECT_EQ(used, FALSE);
  EXPECT_EQ(to_narrow(CP_ACP, lone, "?", &used), "a?b");
  EXPECT_EQ(used, TRUE);
}

// The platform's own UTF-16 to UTF-8 conversion: ASCII runs before, between and after the
// other characters, pairs joined, lone halves replaced.
TEST(CodePages, PlatformTextToUtf8) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"C:\\Windows\\Temp\\drv.log", "C:\\Windows\\Temp\\drv.log"},
      {u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {u"Gr\u00FC\u00DF \u20AC \U0001F5A8!", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x96\xA8!"},
      {std::u16string(u"ab\xD800") + u"c", "ab\xEF\xBF\xBD" "c"},
      {std::u16string(u"x\xDC00"), "x\xEF\xBF\xBD"},
      {std::u16string(1, u'\x7F') + u"\x80", "\x7F\xC2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(winplat::to_utf8(c.in), c.out) << c.out;
}

TEST(CodePages, Windows1252AndLatin1) {
  EXPECT_EQ(to_wide(1252, 0, "\x80\x93q\x94\xE9\x81"), u"\u20AC\u201Cq\u201D\u00E9\u0081");
  EXPECT_EQ(to_wide(28591, 0, "\x80\xE9"), u"\u0080\u00E9");
  BOOL used = -1;
  EXPECT_EQ(to_narrow(1252, u"\u20AC\u00E9\u0178", nullptr, &used), "\x80\xE9\x9F");
  EXPECT_EQ(used, FALSE);
  EXPECT_EQ(to_narrow(1252, u"\u0100x", nullptr, &used), "?x");  // a character the page lacks
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(to_narrow(28591, u"\u20AC", "*", &used), "*");
  char out[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

TEST(CodePages, CompareStringOrdinal) {
  struct Case {
    const char16_t* a;
    int na;
    const char16_t* b;
    int nb;
    BOOL ignore_case;
    int want;
  } cases[] = {
      {u"a", -1, u"B", -1, FALSE, CSTR_GREATER_THAN},  // by code unit
      {u"a", -1, u"B", -1, TRUE, CSTR_LESS_THAN},
      {u"\u00E9cole", -1, u"\u00C9COLE", -1, TRUE, CSTR_EQUAL},
      {u"abc", 2, u"ab", -1, FALSE, CSTR_EQUAL},
      {u"ab", -1, u"abc", -1, FALSE, CSTR_LESS_THAN},
      {u"", 0, u"", -1, FALSE, CSTR_EQUAL},
      {u"\uFF41", -1, u"z", -1, FALSE, CSTR_GREATER_THAN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareStringOrdinal(c.a, c.na, c.b, c.nb, c.ignore_case), c.want)
        << winplat::to_utf8(c.a) << " / " << winplat::to_utf8(c.b);
  SetLastError(0);
  EXPECT_EQ(CompareStringOrdinal(nullptr, -1, u"a", -1, FALSE), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringOrdinal(u"a", -2, u"a", -1, FALSE), 0);
}
