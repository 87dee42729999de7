#include <windows.h>
#include <winplat/format.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

using winplat::format;

namespace {

double bits_to_double(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The value an invalid operation produces on x86 (sign set, quiet bit only).
const double kIndefinite = bits_to_double(0xFFF8000000000000ull);
const double kQuietNaN = bits_to_double(0x7FF8000000000000ull);
const double kSignalingNaN = bits_to_double(0x7FF0000000000001ull);
const double kNegativeNaN = bits_to_double(0xFFF8000000000001ull);
const double kInf = std::numeric_limits<double>::infinity();

struct WideCase {
  std::u16string got;
  const char16_t* want;
};

struct NarrowCase {
  std::string got;
  const char* want;
};

}  // namespace

TEST(Formatter, WideConversionsFollowWindowsRules) {
  const WCHAR* null_text = nullptr;
  WideCase cases[] = {
      // %s is wide in a wide function, %S the 8-bit kind; h and l/w force a width.
      {format(u"%s|%S|%hs|%ls|%ws", u"wide", "narrow", "h", u"l", u"w"), u"wide|narrow|h|l|w"},
      {format(u"%c%C%hc%lc%wc", u'a', 'b', 'c', u'd', u'e'), u"abcde"},
      {format(u"%S", "\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9"},
      {format(u"%s", null_text), u"(null)"},
      {format(u"%.3s|%5.2s", null_text, null_text), u"(nu|   (n"},
      // l is 32-bit, as LONG is; 64-bit needs ll, I64, L or j; I, z and t are pointer-sized.
      {format(u"%lx|%ld|%lu", static_cast<LONG>(-1), static_cast<LONG>(-2), static_cast<ULONG>(4294967295u)),
       u"ffffffff|-2|4294967295"},
      {format(u"%I64d|%lld|%I64x|%jd", INT64_MIN, -1LL, 0x123456789ABCull, static_cast<intmax_t>(7)),
       u"-9223372036854775808|-1|123456789abc|7"},
      {format(u"%Iu|%zu|%Id|%tx", SIZE_MAX, static_cast<size_t>(5), static_cast<intptr_t>(-3),
              static_cast<ptrdiff_t>(255)),
       u"18446744073709551615|5|-3|ff"},
      {format(u"%I32d|%I32u", -1, 4000000000u), u"-1|4000000000"},
      {format(u"%hd|%hu|%hhd|%hhu", 70000, 65536, 300, 511), u"4464|0|44|255"},
      {format(u"%p|%p", reinterpret_cast<void*>(0x1234abcd), nullptr), u"000000001234ABCD|0000000000000000"},
      // Flags, width and precision.
      {format(u"[%-5d][%05d][%+d][% d][%+ d]", 42, -42, 7, 7, 7), u"[42   ][-0042][+7][ 7][+7]"},
      {format(u"[%#x][%#X][%#o][%#x][%#o]", 255, 255, 8, 0, 0), u"[0xff][0XFF][010][0][0]"},
      {format(u"[%.0d][%5.3d][%05.3d][%.0x]", 0, 7, 7, 0), u"[][  007][  007][]"},
      {format(u"[%*d][%-*d][%*d][%.*s][%.*d]", 4, 1, 3, 2, -3, 5, 2, u"abc", -1, 9), u"[   1][2  ][5  ][ab][9]"},
      {format(u"[%05s][%-4s][%3c][%03c]", u"ab", u"x", u'y', u'z'), u"[000ab][x   ][  y][00z]"},
      {format(u"100%% %d%%", 5), u"100% 5%"},
      // Floating point: digits from the C library, infinities and NaNs as the Microsoft runtime.
      {format(u"%f|%.2f|%e|%g|%G|%.3g", 1.5, 2.345, 12345.678, 0.0001, 1e-10, 1234.5),
       u"1.500000|2.35|1.234568e+04|0.0001|1E-10|1.23e+03"},
      {format(u"%a|%A|%.2a|%a", 1.0, -2.0, 1.0, 0.0),
       u"0x1.0000000000000p+0|-0X1.0000000000000P+1|0x1.00p+0|0x0.0000000000000p+0"},
      {format(u"%f|%F|%+f|%08f|%-6f|", kInf, -kInf, kInf, kInf, kInf), u"inf|-INF|+inf|     inf|inf   |"},
      {format(u"%f|%f|%E|%g", kQuietNaN, kIndefinite, kSignalingNaN, kNegativeNaN), u"nan|-nan(ind)|NAN(SNAN)|-nan"},
      {format(u"%lf|%Lf|%08.2f|%+.1e", 2.5, static_cast<long double>(2.5), -3.14159, 0.0),
       u"2.500000|2.500000|-0003.14|+0.0e+00"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(winplat::to_utf8(cases[i].got), winplat::to_utf8(cases[i].want)) << "case " << i;
}

TEST(Formatter, NarrowFunctionsSwapTheTextWidths) {
  const char* null_text = nullptr;
  NarrowCase cases[] = {
      {format("%s|%S|%hs|%ls|%ws", "narrow", u"wide", "h", u"l", u"w"), "narrow|wide|h|l|w"},
      {format("%c%C%hc%lc", 'a', u'b', 'c', u'd'), "abcd"},
      {format("%S|%lc", u"\u00E9\U0001F600", u'\u20AC'), "\xC3\xA9\xF0\x9F\x98\x80|\xE2\x82\xAC"},
      {format("%s|%-7S|", null_text, static_cast<const WCHAR*>(nullptr)), "(null)|(null) |"},
      {format("%ld|%I64u|%p", static_cast<LONG>(INT32_MIN), UINT64_MAX, reinterpret_cast<void*>(0xff)),
       "-2147483648|18446744073709551615|00000000000000FF"},
      {format("%05.1f|%g", 9.96, 100000.0), "010.0|100000"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(Formatter, PrecisionKeepsWholeCharactersOfConvertedText) {
  // Precision counts units of the argument: a cut inside a UTF-8 sequence or a surrogate pair drops
  // the partial character instead of producing a broken one.
  EXPECT_EQ(format(u"[%.1S][%.2S][%.3S]", "\xC3\xA9x", "\xC3\xA9x", "\xC3\xA9x"), u"[][\u00E9][\u00E9x]");
  EXPECT_EQ(format("[%.1S][%.2S]", u"\U0001F600", u"\U0001F600"), "[][\xF0\x9F\x98\x80]");
  // Precision limits reading: the argument need not be terminated.
  const char16_t unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(format(u"%.3s", unterminated), u"abc");
  // Width counts output units.
  EXPECT_EQ(format("[%4S]", u"\u00E9"), "[  \xC3\xA9]");
}

TEST(Formatter, RefusesCountAndUnknownConversions) {
  int n = 7;
  EXPECT_EQ(format(u"a%nb%d", &n, 5), u"ab5");  // %n writes nothing, its argument is skipped
  EXPECT_EQ(n, 7);

  auto check = [](const WCHAR* fmt, bool ok, const char16_t* text) {
    WCHAR buf[16] = {};
    va_list none{};
    winplat::FormatResult r = winplat::vformat_to(buf, 15, fmt, none);
    EXPECT_EQ(r.ok, ok) << winplat::to_utf8(fmt);
    EXPECT_EQ(std::u16string(buf, r.written), text) << winplat::to_utf8(fmt);
  };
  check(u"ab%kcd", false, u"ab");
  check(u"abc%", false, u"abc");
  check(u"%Z", false, u"");
  check(u"plain", true, u"plain");
}

TEST(Formatter, BoundedOutputReportsTheFullLength) {
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  auto run = [&](size_t cap, const WCHAR* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    winplat::FormatResult r = winplat::vformat_to(cap ? buf : nullptr, cap, fmt, ap);
    va_end(ap);
    return r;
  };
  winplat::FormatResult r = run(4, u"%s-%d", u"abc", 12345);
  EXPECT_EQ(r.length, 9u);
  EXPECT_EQ(r.written, 4u);
  EXPECT_EQ(std::u16string(buf, 5), u"abc-#");  // nothing stored past the capacity, no terminator
  r = run(0, u"%0*d", 300, 1);
  EXPECT_EQ(r.length, 300u);
  EXPECT_EQ(r.written, 0u);
  r = run(3, u"%-10s", u"ab");
  EXPECT_EQ(r.length, 10u);
  EXPECT_EQ(std::u16string(buf, 3), u"ab ");
}

TEST(CrtPrintf, SecureFormsEmptyTheBufferOnErrors) {
  WCHAR buf[6];
  errno = 0;
  EXPECT_EQ(swprintf_s(buf, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buf), u"12345");
  EXPECT_EQ(swprintf_s(buf, 6, u"%d", 123456), -1);  // no room for the terminator
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(buf[0], 0);
  buf[0] = u'x';
  EXPECT_EQ(swprintf_s(buf, 6, u"%k"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(buf[0], 0);
  errno = 0;
  EXPECT_EQ(swprintf_s(nullptr, 6, u"x"), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(swprintf_s(buf, 0, u"x"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(swprintf_s(buf, u"%s", u"arr"), 3);  // the array form takes the size from the array
  EXPECT_EQ(std::u16string(buf), u"arr");

  char nbuf[4];
  EXPECT_EQ(sprintf_s(nbuf, "%S", u"ab"), 2);
  EXPECT_STREQ(nbuf, "ab");
  errno = 0;
  EXPECT_EQ(sprintf_s(nbuf, "%d", 1234), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_STREQ(nbuf, "");
}

TEST(CrtPrintf, CountedFormsTruncateWithoutTerminating) {
  WCHAR buf[8];
  auto reset = [&] { std::fill(std::begin(buf), std::end(buf), u'#'); };
  reset();
  EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"abc"), 3);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"abc\0#", 5));
  reset();
  EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"abcde"), 5);  // exactly count: stored without terminator
  EXPECT_EQ(std::u16string(buf, 6), u"abcde#");
  reset();
  EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"abcdefg"), -1);
  EXPECT_EQ(std::u16string(buf, 6), u"abcde#");
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 12345), 5);  // measuring
  errno = 0;
  EXPECT_EQ(_snwprintf(nullptr, 3, u"%d", 1), -1);
  EXPECT_EQ(errno, EINVAL);

  char nbuf[4];
  std::memset(nbuf, '#', sizeof nbuf);
  EXPECT_EQ(_snprintf(nbuf, 3, "%s", "xyz!"), -1);
  EXPECT_EQ(std::string(nbuf, 4), "xyz#");
  EXPECT_EQ(_scwprintf(u"%s=%d", u"key", 100), 7);
  EXPECT_EQ(_scprintf("%S", u"\u00E9"), 2);
  errno = 0;
  EXPECT_EQ(_scprintf(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(CrtPrintf, CountAndSizeRulesOfSnprintfS) {
  // The cases of the documented example: a 10-character buffer and "<<<%d>>>".
  struct Case {
    int value;
    size_t count;
    int ret;
    const char* text;
    int err;
  } cases[] = {
      {121, 8, -1, "<<<121>>", 0},           // count cuts: truncated, terminated, -1
      {121, 9, 9, "<<<121>>>", 0},
      {121, 10, 9, "<<<121>>>", 0},
      {1221, 10, -1, "", ERANGE},           // ten characters and a terminator do not fit
      {1221, _TRUNCATE, -1, "<<<1221>>", 0},  // as much as fits
      {121, _TRUNCATE, 9, "<<<121>>>", 0},
  };
  for (const Case& c : cases) {
    char buf[10];
    WCHAR wbuf[10];
    errno = 0;
    EXPECT_EQ(_snprintf_s(buf, 10, c.count, "<<<%d>>>", c.value), c.ret) << c.text;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(errno, c.err) << c.text;
    EXPECT_EQ(_snwprintf_s(wbuf, c.count, u"<<<%d>>>", c.value), c.ret) << c.text;
    EXPECT_EQ(winplat::to_utf8(wbuf), c.text);
  }
  char buf[4] = "abc";
  errno = 0;
  EXPECT_EQ(_snprintf_s(buf, 4, 0, "x"), -1);
  EXPECT_EQ(errno, EINVAL);
}
