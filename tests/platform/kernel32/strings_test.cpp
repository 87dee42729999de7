/*
 * Pins exact results, return codes and leftover buffer contents for wide and narrow string
 * functions, grouped by family: lstr and wsprintf, character case, the CRT's wide functions, and
 * StrSafe. The families treat overflow differently, which is what many checks tell apart: lstrcpyn
 * and wsprintf cut the text quietly, the secure CRT copies empty the destination unless asked to
 * truncate, and StrSafe keeps the cut text but returns an error. Tests share no state, but steps
 * within a test often reuse one buffer, so a step may depend on the text the step before it left
 * there.
 */
#include <strsafe.h>
#include <windows.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Serves as a compared value and as failure text; in the second role gtest evaluates it only when
// the check fails.
std::string u8(const WCHAR* s) { return winplat::to_utf8(s); }

}  // namespace

TEST(Lstr, LengthCopyAndConcatenate) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenA("\xC3\xA9"), 2);  // bytes of the UTF-8 text

  WCHAR buf[8];
  EXPECT_EQ(lstrcpyW(buf, u"ab"), buf);
  EXPECT_EQ(lstrcatW(buf, u"cd"), buf);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  // A null on either side makes the call return null instead of the destination.
  EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
  EXPECT_EQ(lstrcatW(buf, nullptr), nullptr);

  // lstrcpyn's count includes the terminator.
  struct Case {
    int max;
    const char16_t* want;
  } cases[] = {{8, u"abcdef"}, {4, u"abc"}, {2, u"a"}, {1, u""}};
  // The '#' refill keeps one row's text from passing as the next row's result. With max 4, three
  // characters and the terminator fit, giving "abc"; with max 1 only the terminator does.
  for (const Case& c : cases) {
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(lstrcpynW(buf, u"abcdef", c.max), buf);
    EXPECT_EQ(std::u16string(buf), c.want) << c.max;
  }
  std::fill(std::begin(buf), std::end(buf), u'#');
  lstrcpynW(buf, u"abc", 0);
  EXPECT_EQ(buf[0], u'#');  // nothing written, not even a terminator

  char nbuf[4];
  EXPECT_EQ(lstrcpynA(nbuf, "xyz!", 4), nbuf);
  EXPECT_STREQ(nbuf, "xyz");
}

TEST(Lstr, CompareUsesTheWordSort) {
  // cmp is the case-sensitive result and cmpi the case-insensitive one. Without its hyphen "co-op"
  // reads "coop": against "cop" the third letter decides, 'o' before 'p', while against "coop" the
  // letters tie and the hyphen puts it second.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int cmp, cmpi;
  } cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"a", u"B", -1, -1},      // alphabetical, not by code
      {u"a", u"A", -1, 0},       // lower case first when only case differs
      {u"Abd", u"abc", 1, 1},    // ...but letters decide before case
      {u"coop", u"co-op", -1, -1},
      {u"co-op", u"cop", -1, -1},  // hyphens only break ties
      {u"it's", u"its", 1, 1},
      {u"_x", u"Ax", -1, -1},    // symbols before letters
      {u"9", u"a", -1, -1},      // digits before letters
      {u"e", u"\u00E9", -1, -1}, // accents after the base letter...
      {u"\u00E9", u"f", -1, -1}, // ...which decides first
      {u"\u00C9", u"\u00E9", 1, 0},
      {u"ab", u"abc", -1, -1},
      {nullptr, u"", 0, 0},
  };
  // The swapped call must give the exact negation, so each row also checks that the order is
  // symmetric. The results are exactly -1, 0 or 1, not just a sign.
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp) << u8(c.a) << " / " << u8(c.b);
    EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp) << u8(c.b) << " / " << u8(c.a);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi) << u8(c.a) << " / " << u8(c.b);
  }
  // The two bytes are one accented e, which sorts before f. A comparison by bytes would give the
  // opposite, since 0xC3 is greater than 'f' (0x66).
  EXPECT_EQ(lstrcmpA("\xC3\xA9", "f"), -1);  // UTF-8 text compares as its characters
  EXPECT_EQ(lstrcmpiA("ABC", "abc"), 0);
}

TEST(Wsprintf, User32FormatRules) {
  WCHAR buf[64];
  // In the wide function %S takes narrow text, as %hs does, while %s and %ls take wide text. The
  // return value counts the characters written without the terminator.
  EXPECT_EQ(wsprintfW(buf, u"%s|%S|%hs|%ls|%d|%lu|%#x|%04X|%c", u"w", "n", "h", u"l", -5, 4294967295u, 255, 10,
                      u'z'),
            33);
  EXPECT_EQ(std::u16string(buf), u"w|n|h|l|-5|4294967295|0xff|000A|z");
  // No floating point and no '+' flag: the letter after '%' is printed as it is, and no argument
  // is used for it.
  EXPECT_EQ(wsprintfW(buf, u"[%f][%+d][%%][%o]", 7), 13);
  EXPECT_EQ(std::u16string(buf), u"[f][+d][%][o]");
  // A precision of 0 means 1 for numbers; zero characters are skipped.
  wsprintfW(buf, u"[%.0d][%hc][%lc]", 0, '\0', u'\0');
  EXPECT_EQ(std::u16string(buf), u"[0][][]");
  // %I64d reads a 64-bit value and %Ix one of pointer size. %p pads to 16 digits and adds no 0x.
  wsprintfW(buf, u"%I64d|%Ix|%p", -1LL, static_cast<size_t>(0xABC), reinterpret_cast<void*>(0x10));
  EXPECT_EQ(std::u16string(buf), u"-1|abc|0000000000000010");

  char nbuf[32];
  // In the narrow function %S takes wide text instead. The result is counted in bytes: the
  // accented letter becomes two in UTF-8, so five characters give 6.
  EXPECT_EQ(wsprintfA(nbuf, "%s-%S-%d", "a", u"\u00E9", 3), 6);
  EXPECT_STREQ(nbuf, "a-\xC3\xA9-3");
}

TEST(Wsprintf, OutputStopsAt1024Characters) {
  std::u16string long_text(2000, u'x');
  // The buffer is larger than the limit, so the stop has to come from the function. The limit of
  // 1024 includes the terminator: text fills 0 to 1022, the zero is at 1023, and the '#' at 1024
  // must survive.
  std::u16string buf(1100, u'#');
  EXPECT_EQ(wsprintfW(buf.data(), u"%s", long_text.c_str()), 1023);
  EXPECT_EQ(buf[1022], u'x');
  EXPECT_EQ(buf[1023], 0);
  EXPECT_EQ(buf[1024], u'#');
}

TEST(CharCase, UpperLowerAndClasses) {
  WCHAR text[] = u"Stra\u00DFe \u00E9t\u00E9 \u0434\u043E\u043C";
  // The conversion is done in place and returns its argument. The sharp s stays as it is, since
  // its upper-case form "SS" would need a second character.
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u00C9T\u00C9 \u0414\u041E\u041C");
  // Only the first four characters change; the count returned is the number processed.
  EXPECT_EQ(CharLowerBuffW(text, 4), 4u);
  EXPECT_EQ(std::u16string(text), u"stra\u00DFE \u00C9T\u00C9 \u0414\u041E\u041C");
  // A pointer whose high word is zero carries one character.
  LPWSTR one = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'\u00E9')));
  // The converted character comes back in the pointer value itself, so the result must not be
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(one), 0xC9u);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(ULONG_PTR(u'Q')))), ULONG_PTR(u'q'));

  EXPECT_TRUE(IsCharAlphaW(u'\u00E9'));
  // A letter without case still counts as alphabetic.
  EXPECT_TRUE(IsCharAlphaW(u'\u4E2D'));
  EXPECT_FALSE(IsCharAlphaW(u'5'));
  // The multiplication sign lies among the accented letters in code order but is not a letter, so
  // a plain range check would fail here.
  EXPECT_FALSE(IsCharAlphaW(u'\u00D7'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'5'));
  EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
  EXPECT_TRUE(IsCharUpperW(u'\u0414'));
  EXPECT_FALSE(IsCharUpperW(u'a'));
  EXPECT_TRUE(IsCharLowerW(u'\u00DF'));
  EXPECT_FALSE(IsCharLowerW(u'1'));
}

TEST(CrtWide, SearchAndCompare) {
  const WCHAR* s = u"C:\\dir\\file.txt";
  EXPECT_EQ(wcslen(s), 15u);
  EXPECT_EQ(wcsnlen(s, 4), 4u);
  EXPECT_EQ(wcschr(s, u'\\'), s + 2);
  EXPECT_EQ(wcsrchr(s, u'\\'), s + 6);
  // Searching for zero finds the terminator, not null.
  EXPECT_EQ(wcschr(s, 0), s + 15);
  EXPECT_EQ(wcsstr(s, u"file"), s + 7);
  EXPECT_EQ(wcsstr(s, u"nope"), nullptr);
  EXPECT_EQ(wcspbrk(s, u".\\"), s + 2);
  EXPECT_EQ(wcsspn(s, u"C:"), 2u);
  EXPECT_EQ(wcscspn(s, u"."), 11u);
  WCHAR mut[] = u"a.b";
  WCHAR* dot = wcschr(mut, u'.');  // the non-const overload
  *dot = u'-';
  EXPECT_EQ(std::u16string(mut), u"a-b");

  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  // Read as a signed 16-bit number, 0xFFFF would be -1 and sort first.
  EXPECT_EQ(wcscmp(u"\uFFFF", u"a"), 1);  // units compare unsigned
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  // The case-insensitive forms map to lower case, so '_' sorts before letters.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
  EXPECT_EQ(_wcsicmp(u"\u00C9COLE", u"\u00E9cole"), 0);
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  // '_' is 0x5F, below 'a' (0x61) but above 'A' (0x41), so folding to upper case would turn the
  // sign round.
  EXPECT_LT(_stricmp("_", "A"), 0);
  EXPECT_EQ(_strnicmp("HELLO", "help", 3), 0);
  // Successful calls need not reset errno, so it is cleared before each check that reads it.
  errno = 0;
  EXPECT_EQ(_wcsicmp(nullptr, u"a"), _NLSCMPERROR);
  EXPECT_EQ(errno, EINVAL);

  // The tokenizer writes terminators into the text, so this must be a writable array. Either
  // delimiter separates, and a run of them counts as one, so ",," gives no empty token.
  WCHAR list[] = u" a, b ,,c ";
  WCHAR* ctx = nullptr;
  std::u16string tokens;
  for (WCHAR* t = wcstok_s(list, u", ", &ctx); t; t = wcstok_s(nullptr, u", ", &ctx)) tokens += std::u16string(t) + u"|";
  EXPECT_EQ(tokens, u"a|b|c|");
  errno = 0;
  // With neither a string nor a saved position there is nothing to resume, which is an error
  // rather than the end of the tokens.
  ctx = nullptr;
  EXPECT_EQ(wcstok_s(nullptr, u",", &ctx), nullptr);
  EXPECT_EQ(errno, EINVAL);

  WCHAR* dup = _wcsdup(u"copy");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::u16string(dup), u"copy");
  std::free(dup);
  char* ndup = _strdup("copy");
  EXPECT_STREQ(ndup, "copy");
  std::free(ndup);

  // One unit longer than the count given below, so that the last '#' shows where the padding
  // stops.
  WCHAR padded[6];
  std::fill(std::begin(padded), std::end(padded), u'#');
  wcsncpy(padded, u"ab", 5);  // pads with zeros up to the count, as the C function does
  EXPECT_EQ(std::u16string(padded, 6), std::u16string(u"ab\0\0\0#", 6));
  // Appends at the first zero, index 2, takes two characters and then adds a terminator, so five
  // units are in use.
  wcsncat(padded, u"cdef", 2);
  EXPECT_EQ(std::u16string(padded), u"abcd");
}

TEST(CrtWide, NumbersFromText) {
  // used is how many characters the number took, counted from the start of the text: in the first
  // row two spaces, the sign and three digits make 6. With no digits, or a bad base, the end
  // pointer stays at the start and used is 0.
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    size_t used;
    int err;
  } cases[] = {
      {u"  -123abc", 10, -123, 6, 0},
      {u"0x1A", 0, 26, 4, 0},
      {u"0x1A", 16, 26, 4, 0},
      {u"0xg", 16, 0, 1, 0},  // "0" then a stray 'x'
      {u"017", 0, 15, 3, 0},
      {u"+z", 36, 35, 2, 0},
      {u"2147483647", 10, INT32_MAX, 10, 0},
      {u"2147483648", 10, INT32_MAX, 10, ERANGE},  // LONG is 32-bit
      {u"-2147483649", 10, INT32_MIN, 11, ERANGE},
      {u"xyz", 10, 0, 0, 0},
      {u"12", 1, 0, 0, EINVAL},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    errno = 0;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << u8(c.text);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << u8(c.text);
    EXPECT_EQ(errno, c.err) << u8(c.text);
  }
  errno = 0;
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  // A minus sign is accepted and the value wraps modulo 2^32 without an error.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, 0);
  // The clamped value equals the largest valid one, so only errno tells overflow from a real
  // 4294967295.
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(_wtoi(u" 42x"), 42);
  EXPECT_EQ(_wtol(u"-7"), -7);
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_wtoi(u"99999999999"), INT32_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wtoi(u"\uFF11\uFF12"), 12);  // full-width digits

  WCHAR* end = nullptr;
  const WCHAR* num = u" 1.5e3x";
  EXPECT_DOUBLE_EQ(wcstod(num, &end), 1500.0);
  // The space and the five characters of "1.5e3" are consumed; the end pointer stops at 'x'.
  EXPECT_EQ(end, num + 6);
  EXPECT_DOUBLE_EQ(_wtof(u"-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(wcstod(u"abc", &end), 0.0);
}

TEST(CrtWide, NumbersToText) {
  // size is what the function is told, which may be less than the real arrays of 16. "12345" needs
  // six units, so a size of 5 fails and leaves an empty string. Radix 16 shows the 32-bit pattern
  // of -1.
  struct Case {
    long long value;
    int radix;
    size_t size;
    const char* want;
    errno_t err;
  } cases[] = {
      {-42, 10, 8, "-42", 0},
      {-1, 16, 16, "ffffffff", 0},  // a sign only in radix 10
      {255, 2, 16, "11111111", 0},
      {35, 36, 4, "z", 0},
      {12345, 10, 5, "", ERANGE},  // no room for the terminator
      {1, 1, 8, "", EINVAL},
      {1, 37, 8, "", EINVAL},
  };
  // Each row runs through the wide and the narrow function, which must agree; errno is checked
  // after the wide call only.
  for (const Case& c : cases) {
    WCHAR buf[16];
    char nbuf[16];
    std::fill(std::begin(buf), std::end(buf), u'#');
    errno = 0;
    EXPECT_EQ(_itow_s(static_cast<int>(c.value), buf, c.size, c.radix), c.err) << c.want;
    EXPECT_EQ(u8(buf), c.want);
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(_itoa_s(static_cast<int>(c.value), nbuf, c.size, c.radix), c.err) << c.want;
    EXPECT_STREQ(nbuf, c.want);
  }
  WCHAR buf[24];
  EXPECT_EQ(_i64tow_s(INT64_MIN, buf, 24, 10), 0);
  EXPECT_EQ(std::u16string(buf), u"-9223372036854775808");
  // The 64-bit form gives 16 digits where the int form gave 8.
  EXPECT_EQ(_i64tow_s(-1, buf, 24, 16), 0);
  EXPECT_EQ(std::u16string(buf), u"ffffffffffffffff");
  EXPECT_EQ(_ultow_s(4000000000u, buf, 24, 10), 0);
  EXPECT_EQ(std::u16string(buf), u"4000000000");
  // The size comes from the array type, so the third argument is the radix: 7 in base 2 is 111.
  EXPECT_EQ(_itow_s(7, buf, 2), 0);  // the array form
  EXPECT_EQ(std::u16string(buf), u"111");
  EXPECT_EQ(_itow_s(1, nullptr, 4, 10), EINVAL);
}

TEST(CrtWide, SecureCopiesReportErrorsAndEmptyTheDestination) {
  WCHAR buf[5];
  // Leaves no terminator in the buffer, so text() may be called only after a function that has
  // written one.
  auto reset = [&] { std::fill(std::begin(buf), std::end(buf), u'#'); };
  auto text = [&] { return u8(buf); };

  reset();
  EXPECT_EQ(wcscpy_s(buf, 5, u"abcd"), 0);
  EXPECT_EQ(text(), "abcd");
  errno = 0;
  // Five characters need six units. Nothing is kept of a copy that does not fit: the first unit
  // becomes zero.
  EXPECT_EQ(wcscpy_s(buf, 5, u"abcde"), ERANGE);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(text(), "");
  reset();
  EXPECT_EQ(wcscpy_s(buf, 5, nullptr), EINVAL);
  EXPECT_EQ(text(), "");
  reset();
  EXPECT_EQ(wcscpy_s(buf, 0, u"a"), EINVAL);
  EXPECT_EQ(buf[0], u'#');  // size 0: not touched
  EXPECT_EQ(wcscpy_s(nullptr, 5, u"a"), EINVAL);
  EXPECT_EQ(wcscpy_s(buf, u"xy"), 0);  // the array form
  EXPECT_EQ(text(), "xy");

  // wcsncpy_s: count characters at most; _TRUNCATE copies what fits and reports STRUNCATE.
  EXPECT_EQ(wcsncpy_s(buf, 5, u"abcdef", 3), 0);
  EXPECT_EQ(text(), "abc");
  // A plain count that does not fit is an error and empties the buffer; only _TRUNCATE asks for a
  // cut copy.
  EXPECT_EQ(wcsncpy_s(buf, 5, u"abcdef", 5), ERANGE);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(wcsncpy_s(buf, 5, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(text(), "abcd");
  EXPECT_EQ(wcsncpy_s(buf, 5, u"ab", _TRUNCATE), 0);
  EXPECT_EQ(text(), "ab");
  // A null source is accepted when the count is 0, and the result is an empty string.
  EXPECT_EQ(wcsncpy_s(buf, 5, nullptr, 0), 0);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(wcsncpy_s(buf, u"xyz", 2), 0);
  EXPECT_EQ(text(), "xy");

  // wcscat_s / wcsncat_s.
  EXPECT_EQ(wcscat_s(buf, 5, u"zw"), 0);
  EXPECT_EQ(text(), "xyzw");
  EXPECT_EQ(wcscat_s(buf, 5, u"!"), ERANGE);
  EXPECT_EQ(text(), "");
  wcscpy_s(buf, u"ab");
  // "ab" leaves three units, so two more characters and the terminator fit.
  EXPECT_EQ(wcsncat_s(buf, 5, u"cdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(text(), "abcd");
  wcscpy_s(buf, u"ab");
  EXPECT_EQ(wcsncat_s(buf, u"cdef", 1), 0);
  EXPECT_EQ(text(), "abc");
  // The buffer holds "abc"; two more characters and a terminator would need six units.
  EXPECT_EQ(wcsncat_s(buf, 5, u"def", 2), ERANGE);
  EXPECT_EQ(text(), "");
  std::fill(std::begin(buf), std::end(buf), u'x');  // no terminator within the size
  EXPECT_EQ(wcscat_s(buf, 5, u"a"), EINVAL);
  // Unlike an overflow, this error leaves the destination as it was.
  EXPECT_EQ(buf[0], u'x');

  char nbuf[4];
  EXPECT_EQ(strcpy_s(nbuf, "abc"), 0);
  EXPECT_EQ(strcat_s(nbuf, "d"), ERANGE);
  EXPECT_STREQ(nbuf, "");
  EXPECT_EQ(strncpy_s(nbuf, "abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(nbuf, "abc");
  EXPECT_EQ(strcpy_s(nbuf, "a"), 0);
  EXPECT_EQ(strncat_s(nbuf, "bcdef", 2), 0);
  EXPECT_STREQ(nbuf, "abc");
}

TEST(CrtWide, CaseMappingInPlace) {
  WCHAR text[] = u"Gr\u00FC\u00DFe";
  EXPECT_EQ(_wcsupr_s(text), 0);
  EXPECT_EQ(std::u16string(text), u"GR\u00DC\u00DFE");
  // std::size counts the terminator, which has to lie within the size given.
  EXPECT_EQ(_wcslwr_s(text, std::size(text)), 0);
  EXPECT_EQ(std::u16string(text), u"gr\u00FC\u00DFe");
  WCHAR unterminated[3] = {u'a', u'b', u'c'};
  errno = 0;
  EXPECT_EQ(_wcsupr_s(unterminated, 3), EINVAL);
  EXPECT_EQ(errno, EINVAL);
  // Here, in contrast to wcscat_s above, a missing terminator does empty the buffer.
  EXPECT_EQ(unterminated[0], 0);
  EXPECT_EQ(_wcsupr_s(nullptr, 3), EINVAL);
}

TEST(StrSafe, CopyAndCatTruncateAndTerminate) {
  WCHAR buf[5];
  EXPECT_EQ(StringCchCopyW(buf, 5, u"abcd"), S_OK);
  EXPECT_EQ(u8(buf), "abcd");
  EXPECT_EQ(StringCchCopyW(buf, 5, u"abcdefg"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "abcd");
  // Stopping at the caller's own limit of 2 is not truncation, so it succeeds.
  EXPECT_EQ(StringCchCopyNW(buf, 5, u"abcdefg", 2), S_OK);
  EXPECT_EQ(u8(buf), "ab");
  EXPECT_EQ(StringCchCatW(buf, 5, u"cdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "abcd");
  EXPECT_EQ(StringCchCopyW(buf, 5, u"a"), S_OK);
  EXPECT_EQ(StringCchCatNW(buf, 5, u"bcdef", 2), S_OK);
  EXPECT_EQ(u8(buf), "abc");
  // The Cb forms take their size in bytes: sizeof buf is 10, room for four characters and the
  // terminator.
  EXPECT_EQ(StringCbCopyW(buf, sizeof buf, u"wxyz"), S_OK);
  EXPECT_EQ(StringCbCatW(buf, sizeof buf, u"!"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "wxyz");
  EXPECT_EQ(StringCbCopyW(buf, 5, u"abcdefg"), STRSAFE_E_INSUFFICIENT_BUFFER);  // 5 bytes hold 2 characters
  EXPECT_EQ(u8(buf), "a");

  // The buffer has no terminator from here on. The StringCchCatW call below needs that, and the
  // surviving '#' shows that rejected arguments write nothing.
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(StringCchCopyW(buf, 0, u"a"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchCopyW(buf, size_t(STRSAFE_MAX_CCH) + 1, u"a"), STRSAFE_E_INVALID_PARAMETER);
  // One byte is not enough for a single wide unit, so this counts as size 0.
  EXPECT_EQ(StringCbCopyW(buf, 1, u"a"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchCatW(buf, 5, u"a"), STRSAFE_E_INVALID_PARAMETER);  // destination not terminated
  EXPECT_EQ(buf[0], u'#');

  char nbuf[4];
  EXPECT_EQ(StringCchCopyA(nbuf, 4, "abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(nbuf, "abc");
  EXPECT_EQ(StringCbCopyA(nbuf, sizeof nbuf, nullptr), S_OK);  // NULL counts as empty
  EXPECT_STREQ(nbuf, "");
}

TEST(StrSafe, PrintfAndLength) {
  WCHAR buf[8];
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%s=%d", u"k", 42), S_OK);
  EXPECT_EQ(u8(buf), "k=42");
  // "key=123456" needs 11 units; the first seven characters are kept and terminated.
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%s=%d", u"key", 123456), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "key=123");
  EXPECT_EQ(StringCbPrintfW(buf, sizeof buf, u"%S", "12345678"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "1234567");
  // An unknown conversion is an error that empties the buffer, whereas wsprintfW prints the
  // letter.
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%k"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(buf[0], 0);
  char nbuf[6];
  EXPECT_EQ(StringCchPrintfA(nbuf, 6, "%ls%d", u"ab", 1234), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(nbuf, "ab123");

  // Starts at a value no call returns, so that the 0 seen after a failure is known to have been
  // written.
  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 4, &len), S_OK);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(StringCchLengthW(u"abc", 3, &len), STRSAFE_E_INVALID_PARAMETER);  // no terminator within 3
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchLengthW(u"a", size_t(STRSAFE_MAX_CCH) + 1, &len), STRSAFE_E_INVALID_PARAMETER);
  // Eight bytes are four units, just enough for "abc" and its terminator; the length returned is
  // in bytes too, without the terminator.
  EXPECT_EQ(StringCbLengthW(u"abc", 8, &len), S_OK);
  EXPECT_EQ(len, 6u);
  // The largest size itself is accepted, and the length pointer may be null when only the check is
  // wanted.
  EXPECT_EQ(StringCchLengthA("abc", STRSAFE_MAX_CCH, nullptr), S_OK);
}

TEST(StrSafe, CopyExReportsTheEndAndHonoursFlags) {
  WCHAR buf[6];
  LPWSTR end = nullptr;
  size_t remaining = 0;
  EXPECT_EQ(StringCchCopyExW(buf, 6, u"ab", &end, &remaining, 0), S_OK);
  EXPECT_EQ(end, buf + 2);
  // The remaining count includes the terminator's unit: 6 - 2 = 4. A full buffer therefore reports
  // 1, not 0.
  EXPECT_EQ(remaining, 4u);
  EXPECT_EQ(StringCchCopyExW(buf, 6, u"abcdefgh", &end, &remaining, 0), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "abcde");
  EXPECT_EQ(end, buf + 5);
  EXPECT_EQ(remaining, 1u);
  // With this flag a copy that does not fit leaves an empty string, so all six units are reported
  // as remaining.
  EXPECT_EQ(StringCchCopyExW(buf, 6, u"abcdefgh", &end, &remaining, STRSAFE_NO_TRUNCATION),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u8(buf), "");
  EXPECT_EQ(remaining, 6u);
  // The fill byte covers the units behind the terminator, so the check compares all six by
  // explicit length.
  EXPECT_EQ(StringCchCopyExW(buf, 6, u"a", nullptr, nullptr, STRSAFE_FILL_BYTE(0)), S_OK);
  EXPECT_EQ(std::u16string(buf, 6), std::u16string(u"a\0\0\0\0\0", 6));
  // The flag makes a null source count as empty text, so the end is the start of the buffer.
  EXPECT_EQ(StringCchCopyExW(buf, 6, nullptr, &end, nullptr, STRSAFE_IGNORE_NULLS), S_OK);
  EXPECT_EQ(end, buf);
  // A flag bit outside the known set is refused.
  EXPECT_EQ(StringCchCopyExW(buf, 6, u"a", nullptr, nullptr, 0x10000000), STRSAFE_E_INVALID_PARAMETER);
}
