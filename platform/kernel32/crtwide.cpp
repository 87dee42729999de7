// The C runtime's wide-text functions for WCHAR and the 8-bit functions the host library lacks.

#include <crtwide.h>

#include <winplat/format.h>
#include <winplat/wtext.h>

#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Carries the Windows runtime's string, number and print functions for 16-bit text, with 8-bit
// counterparts for some of them. Templates in the unnamed namespace hold the logic that both
// widths share, and many public functions just pass their arguments on. Errors leave through fail,
// which sets errno and returns the code, or fail_print, which sets errno and returns -1. Sizes
// count characters with the terminator, not bytes. Integer parsing takes two steps: parse_int
// scans a sign and a 64-bit magnitude, then the caller fits them to its own range.
errno_t fail(errno_t e) {
  errno = e;
  return e;
}

// Print functions return -1 for failure, so the caller finds the reason in errno alone.
int fail_print(errno_t e) {
  errno = e;
  return -1;
}

// Counts units, so a surrogate pair counts as two. s must be non-null and terminated.
template <class C>
size_t slen(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Length of a text, reading at most max units.
template <class C>
size_t bounded_len(const C* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// Copies src whole or not at all. A size of 4 takes "abc" but not "abcd", because n >= size leaves
// no place for the terminator; dest then becomes empty and ERANGE is returned.
template <class C>
errno_t copy_s(C* dest, size_t size, const C* src) {
  if (!dest || size == 0) return fail(EINVAL);
  if (!src) {
    dest[0] = 0;
    return fail(EINVAL);
  }
  size_t n = slen(src);
  if (n >= size) {
    dest[0] = 0;
    return fail(ERANGE);
  }
  // n + 1 takes the terminator along, and memmove lets src overlap dest.
  std::memmove(dest, src, (n + 1) * sizeof(C));
  return 0;
}

// Copies at most count characters and adds a terminator. With size 4 and src "abcdef", count 3
// gives "abc", count 5 empties dest with ERANGE, and _TRUNCATE keeps "abc" and returns STRUNCATE.
template <class C>
errno_t ncopy_s(C* dest, size_t size, const C* src, size_t count) {
  if (!dest || size == 0) return fail(EINVAL);
  // Tested before src, so a null src is accepted when nothing is to be copied.
  if (count == 0) {
    dest[0] = 0;
    return 0;
  }
  if (!src) {
    dest[0] = 0;
    return fail(EINVAL);
  }
  size_t n = bounded_len(src, count);
  errno_t result = 0;
  if (n >= size) {
    if (count != _TRUNCATE) {
      dest[0] = 0;
      return fail(ERANGE);
    }
    n = size - 1;
    // STRUNCATE does not go through fail, so errno keeps its earlier value.
    result = STRUNCATE;
  }
  std::memmove(dest, src, n * sizeof(C));
  dest[n] = 0;
  return result;
}

// Appends at most count characters of src; with truncate, as many as fit.
template <class C>
errno_t cat_s(C* dest, size_t size, const C* src, size_t count, bool truncate) {
  if (!dest || size == 0) return fail(EINVAL);
  size_t d = bounded_len(dest, size);
  if (d == size) return fail(EINVAL);  // no terminator within size
  // d < size holds from here on, which keeps size - 1 - d below from wrapping.
  if (count == 0) return 0;
  if (!src) return fail(EINVAL);
  size_t n = bounded_len(src, count);
  errno_t result = 0;
  // With size 6, dest "abc" and src "def", d + n is 6 and the terminator has no place. Truncation
  // then keeps 2 characters, giving "abcde"; otherwise dest is emptied.
  if (d + n >= size) {
    if (!truncate) {
      dest[0] = 0;
      return fail(ERANGE);
    }
    n = size - 1 - d;
    result = STRUNCATE;
  }
  std::memmove(dest + d, src, n * sizeof(C));
  dest[d + n] = 0;
  return result;
}

// vsprintf_s / vswprintf_s.
template <class C>
int print_s(C* buffer, size_t size, const C* format, va_list args) {
  if (!buffer || size == 0) return fail_print(EINVAL);
  if (!format) {
    buffer[0] = 0;
    return fail_print(EINVAL);
  }
  winplat::FormatResult r = winplat::vformat_to(buffer, size, format, args);
  if (!r.ok) {
    buffer[0] = 0;
    return fail_print(EINVAL);
  }
  // r.length is the length of the whole text, which can be more than was stored. A length equal to
  // size is already too long: size 5 holds 4 characters and the terminator.
  if (r.length >= size || r.length > INT_MAX) {
    buffer[0] = 0;
    return fail_print(ERANGE);
  }
  buffer[r.length] = 0;
  return static_cast<int>(r.length);
}

// _vsnprintf / _vsnwprintf.
template <class C>
int nprint(C* buffer, size_t count, const C* format, va_list args) {
  // A null buffer is accepted only with count 0, the form that asks for the length.
  if (!format || (!buffer && count != 0)) return fail_print(EINVAL);
  winplat::FormatResult r = winplat::vformat_to(buffer, count, format, args);
  if (!r.ok) return fail_print(EINVAL);
  if (r.length > INT_MAX) return -1;
  if (!buffer) return static_cast<int>(r.length);
  // Text of exactly count characters gets no terminator. With count 5, "hell" returns 4 and is
  // terminated, "hello" returns 5 and is not, and "hello!" returns -1.
  if (r.length < count) buffer[r.length] = 0;
  return r.length <= count ? static_cast<int>(r.length) : -1;
}

// _vsnprintf_s / _vsnwprintf_s.
template <class C>
int nprint_s(C* buffer, size_t size, size_t count, const C* format, va_list args) {
  if (!buffer || size == 0) return fail_print(EINVAL);
  if (!format || count == 0) {
    buffer[0] = 0;
    return fail_print(EINVAL);
  }
  bool truncate = count == _TRUNCATE;
  // _TRUNCATE sets one place aside for the terminator. Otherwise count limits the text, and
  // whether the terminator fits is tested after formatting, when the length is known.
  size_t capacity = truncate ? size - 1 : std::min(count, size);
  winplat::FormatResult r = winplat::vformat_to(buffer, capacity, format, args);
  if (!r.ok) {
    buffer[0] = 0;
    return fail_print(EINVAL);
  }
  // With size 5 and count 3, "hello" keeps 3, leaving "hel" and a result of -1. With size 5 and
  // count 10 it keeps 5, and 5 + 1 > 5 empties the buffer with ERANGE.
  size_t kept = truncate ? r.written : std::min(r.length, count);
  if (kept + 1 > size) {
    buffer[0] = 0;
    return fail_print(ERANGE);
  }
  buffer[kept] = 0;
  if (r.length > kept || r.length > INT_MAX) return -1;
  return static_cast<int>(r.length);
}

// Formats into no buffer with capacity 0, so only the length comes back. It leaves out the
// terminator, so a caller that allocates from it must add 1.
template <class C>
int count_print(const C* format, va_list args) {
  if (!format) return fail_print(EINVAL);
  winplat::FormatResult r = winplat::vformat_to(static_cast<C*>(nullptr), 0, format, args);
  if (!r.ok) return fail_print(EINVAL);
  return r.length > INT_MAX ? -1 : static_cast<int>(r.length);
}

// Number to text; neg adds a minus sign to the magnitude.
template <class C>
errno_t to_text(unsigned long long magnitude, bool neg, C* buffer, size_t size, int radix) {
  if (!buffer || size == 0) return fail(EINVAL);
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return fail(EINVAL);
  }
  // The longest case is 64 digits, a 64-bit value in radix 2. The sign goes straight to buffer and
  // needs no place here.
  char digits[72];
  size_t nd = 0;
  // The body runs once even for 0, which gives "0". Digits come out lowest first and are copied
  // backwards below: 26 in radix 16 is stored as "a1" and written as "1a".
  do {
    digits[nd++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  size_t len = nd + (neg ? 1 : 0);
  if (len + 1 > size) {
    buffer[0] = 0;
    return fail(ERANGE);
  }
  size_t i = 0;
  if (neg) buffer[i++] = C('-');
  while (nd > 0) buffer[i++] = static_cast<C>(digits[--nd]);
  buffer[i] = 0;
  return 0;
}

// Negates in unsigned arithmetic because the lowest value has no positive counterpart in its own
// type: LLONG_MIN gives 9223372036854775808 without signed overflow.
template <class T>
unsigned long long magnitude(T v) {
  return v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

// Besides the ASCII blanks, the ideographic space 0x3000 is skipped before a number.
bool is_space(WCHAR c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000; }

// The 99 for a character that is no digit lies above the largest base, 36, so the comparison with
// base in parse_int ends the scan there, at the terminator too.
int digit_value(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10;  // full-width digits
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Keeps the sign apart from the magnitude so that each caller can apply its own range. Once
// overflow is set, value is not the number in the text.
struct ParsedInt {
  bool neg = false;
  bool overflow = false;  // beyond 64 bits
  unsigned long long value = 0;
};

// The strtol scan: blanks, a sign, a base prefix, digits. *end is left at the first character not
// used, or at s itself when there are no digits.
ParsedInt parse_int(const WCHAR* s, WCHAR** end, int base) {
  ParsedInt r;
  if (end) *end = const_cast<WCHAR*>(s);
  if (!s || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return r;
  }
  const WCHAR* p = s;
  while (is_space(*p)) ++p;
  if (*p == u'-' || *p == u'+') r.neg = *p++ == u'-';
  // The prefix is skipped only when a hex digit follows it. "0x1F" gives 31, while "0xg" is read
  // as the digit 0 and leaves *end at the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digit_value(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The 0 that selects octal is not skipped, so "0" alone still counts as having a digit.
    base = p[0] == u'0' ? 8 : 10;
  }
  const WCHAR* digits = p;
  for (int d; (d = digit_value(*p)) < base; ++p) {
    unsigned long long b = static_cast<unsigned long long>(base);
    // Tested before multiplying, so value cannot wrap. After an overflow the loop still walks the
    // remaining digits, which puts *end behind the whole number.
    if (r.value > (ULLONG_MAX - static_cast<unsigned long long>(d)) / b)
      r.overflow = true;
    else
      r.value = r.value * b + static_cast<unsigned long long>(d);
  }
  if (p == digits) {
    r.neg = false;
    return r;
  }
  if (end) *end = const_cast<WCHAR*>(p);
  return r;
}

// Clamps a parsed value to a signed range [-limit-1, limit].
long long to_signed(const ParsedInt& r, unsigned long long limit) {
  if (r.neg) {
    // limit + 1 is the magnitude of the lowest value. With limit 2147483647, "-2147483648" passes
    // and "-2147483649" is clamped with ERANGE.
    if (r.overflow || r.value > limit + 1) {
      errno = ERANGE;
      return -static_cast<long long>(limit) - 1;
    }
    // Negating while still unsigned lets the lowest 64-bit value through without signed overflow.
    return static_cast<long long>(0 - r.value);
  }
  if (r.overflow || r.value > limit) {
    errno = ERANGE;
    return static_cast<long long>(limit);
  }
  return static_cast<long long>(r.value);
}

// The locale object is created on the first call, shared by later ones and not freed.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// size must take in the terminator: if none is found within size characters, the text is emptied
// and EINVAL returned. Mapping goes unit by unit, so the length never changes.
template <class C>
errno_t change_case(C* str, size_t size, WCHAR (*map)(WCHAR)) {
  if (!str) return fail(EINVAL);
  size_t n = bounded_len(str, size);
  if (n == size) {
    if (size > 0) str[0] = 0;
    return fail(EINVAL);
  }
  for (size_t i = 0; i < n; ++i) str[i] = map(str[i]);
  return 0;
}

// Stops at the first difference or at a terminator both texts share, so a count of SIZE_MAX acts
// as no limit.
template <class C>
int compare(const C* a, const C* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]) ? -1 : 1;
    if (!a[i]) break;
  }
  return 0;
}

unsigned ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32u : c; }

}  // namespace

size_t wcslen(const WCHAR* s) { return slen(s); }

size_t wcsnlen(const WCHAR* s, size_t maxsize) { return s ? bounded_len(s, maxsize) : 0; }

// dest must have room for slen(src) + 1 characters.
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) {
  std::memmove(dest, src, (slen(src) + 1) * sizeof(WCHAR));
  return dest;
}

// As the C function: copies at most count characters and pads with zeros up to count.
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t n = bounded_len(src, count);
  std::memmove(dest, src, n * sizeof(WCHAR));
  std::fill(dest + n, dest + count, WCHAR(0));
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + slen(dest), src);
  return dest;
}

// count limits what is taken from src and the terminator comes on top, so dest may need its own
// length plus count + 1 characters.
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* end = dest + slen(dest);
  size_t n = bounded_len(src, count);
  std::memmove(end, src, n * sizeof(WCHAR));
  end[n] = 0;
  return dest;
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return compare(a, b, SIZE_MAX); }

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) { return compare(a, b, count); }

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

// Folding to lower case also fixes the order: '_' (0x5F) sorts before 'A', which is compared as
// 'a' (0x61). The result for a null argument is an error value, not an order.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return _NLSCMPERROR;
  }
  for (size_t i = 0; i < count; ++i) {
    WCHAR x = winplat::lowcase(a[i]), y = winplat::lowcase(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) break;
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Tested before the terminator, so a search for 0 finds the end of the text instead of
    // returning null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  std::u16string_view hay(s, slen(s));
  size_t at = hay.find(std::u16string_view(find, slen(find)));
  // An empty find matches at position 0, so s itself is returned.
  return at == std::u16string_view::npos ? nullptr : s + at;
}

WCHAR* wcsstr(WCHAR* s, const WCHAR* find) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find));
}

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set) {
  s += wcscspn(s, set);
  return *s ? s : nullptr;
}

WCHAR* wcspbrk(WCHAR* s, const WCHAR* set) { return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), set)); }

// The test of s[n] has to come first: wcschr finds a 0 at the end of set, so without the test the
// loop would run past the end of s.
size_t wcsspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && wcschr(set, s[n])) ++n;
  return n;
}

size_t wcscspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && !wcschr(set, s[n])) ++n;
  return n;
}

// Continues from *context when str is null, and writes terminators into the text, which must be
// writable. For "a,,b" split at ",", the first call returns "a" and leaves *context at ",b", the
// second skips the comma and returns "b", and the third returns null.
WCHAR* wcstok_s(WCHAR* str, const WCHAR* delimiters, WCHAR** context) {
  if (!delimiters || !context || (!str && !*context)) {
    errno = EINVAL;
    return nullptr;
  }
  WCHAR* p = str ? str : *context;
  p += wcsspn(p, delimiters);
  if (!*p) {
    *context = p;
    return nullptr;
  }
  WCHAR* token = p;
  p += wcscspn(p, delimiters);
  if (*p) *p++ = 0;
  *context = p;
  return token;
}

// The copy comes from malloc and belongs to the caller, who releases it with free.
WCHAR* _wcsdup(const WCHAR* s) {
  if (!s) return nullptr;
  size_t bytes = (slen(s) + 1) * sizeof(WCHAR);
  WCHAR* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (!copy) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(copy, s, bytes);
  return copy;
}

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  return static_cast<LONG>(to_signed(parse_int(s, end, base), INT32_MAX));
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  ParsedInt r = parse_int(s, end, base);
  // The range test sees the magnitude before the sign is applied, so "-1" passes and wraps to
  // 4294967295, while "-4294967296" gives ERANGE.
  if (r.overflow || r.value > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  ULONG v = static_cast<ULONG>(r.value);
  return r.neg ? 0 - v : v;
}

// The digits are ASCII, so the text is handed to the C library's parser in the "C" locale (the
// decimal point is '.' whatever the process locale says).
double wcstod(const WCHAR* s, WCHAR** end) {
  if (end) *end = const_cast<WCHAR*>(s);
  if (!s) {
    errno = EINVAL;
    return 0;
  }
  const WCHAR* p = s;
  while (is_space(*p)) ++p;
  std::string ascii;
  // Stopping at the first non-ASCII unit keeps one char per WCHAR, so the count of used chars can
  // be added to p as it is.
  for (const WCHAR* q = p; *q && *q < 0x80; ++q) ascii += static_cast<char>(*q);
  char* stop = nullptr;
  double v = strtod_l(ascii.c_str(), &stop, c_locale());
  size_t used = static_cast<size_t>(stop - ascii.c_str());
  // When nothing was parsed, *end stays at s, before any blanks that were skipped.
  if (end && used > 0) *end = const_cast<WCHAR*>(p + used);
  return v;
}

int _wtoi(const WCHAR* s) { return static_cast<int>(to_signed(parse_int(s, nullptr, 10), INT32_MAX)); }

LONG _wtol(const WCHAR* s) { return static_cast<LONG>(to_signed(parse_int(s, nullptr, 10), INT32_MAX)); }

long long _wtoi64(const WCHAR* s) { return to_signed(parse_int(s, nullptr, 10), INT64_MAX); }

double _wtof(const WCHAR* s) { return wcstod(s, nullptr); }

// Only radix 10 shows a minus sign. Other radixes show the 32-bit pattern, so -1 in radix 16 gives
// "ffffffff"; casting to unsigned before widening keeps it at 8 digits instead of 16.
errno_t _itow_s(int value, WCHAR* buffer, size_t size, int radix) {
  bool neg = radix == 10 && value < 0;
  return to_text(neg ? magnitude(value) : static_cast<unsigned>(value), neg, buffer, size, radix);
}

errno_t _ltow_s(LONG value, WCHAR* buffer, size_t size, int radix) { return _itow_s(value, buffer, size, radix); }

errno_t _ultow_s(ULONG value, WCHAR* buffer, size_t size, int radix) {
  return to_text(value, false, buffer, size, radix);
}

// As _itow_s, but the pattern has 64 bits: -1 in radix 16 gives sixteen f digits.
errno_t _i64tow_s(long long value, WCHAR* buffer, size_t size, int radix) {
  bool neg = radix == 10 && value < 0;
  return to_text(neg ? magnitude(value) : static_cast<unsigned long long>(value), neg, buffer, size, radix);
}

errno_t _ui64tow_s(unsigned long long value, WCHAR* buffer, size_t size, int radix) {
  return to_text(value, false, buffer, size, radix);
}

errno_t _itoa_s(int value, char* buffer, size_t size, int radix) {
  bool neg = radix == 10 && value < 0;
  return to_text(neg ? magnitude(value) : static_cast<unsigned>(value), neg, buffer, size, radix);
}

errno_t _wcsupr_s(WCHAR* str, size_t size) { return change_case(str, size, winplat::upcase); }

errno_t _wcslwr_s(WCHAR* str, size_t size) { return change_case(str, size, winplat::lowcase); }

errno_t wcscpy_s(WCHAR* dest, size_t size, const WCHAR* src) { return copy_s(dest, size, src); }

errno_t wcsncpy_s(WCHAR* dest, size_t size, const WCHAR* src, size_t count) {
  return ncopy_s(dest, size, src, count);
}

errno_t wcscat_s(WCHAR* dest, size_t size, const WCHAR* src) {
  // A null src empties a terminated dest here, whereas cat_s returns EINVAL and leaves dest as it
  // was.
  if (dest && size > 0 && bounded_len(dest, size) < size && !src) {
    dest[0] = 0;
    return fail(EINVAL);
  }
  return cat_s(dest, size, src, SIZE_MAX, false);
}

// _TRUNCATE does two jobs here: as count it sets no practical limit, and it tells cat_s to cut the
// text instead of failing.
errno_t wcsncat_s(WCHAR* dest, size_t size, const WCHAR* src, size_t count) {
  return cat_s(dest, size, src, count, count == _TRUNCATE);
}

int vswprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
  return print_s(buffer, size, format, args);
}

int swprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The result is kept in n because va_end has to run in the function that called va_start, before
  // it returns.
  int n = print_s(buffer, size, format, ap);
  va_end(ap);
  return n;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return nprint(buffer, count, format, args);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = nprint(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int _vsnwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, va_list args) {
  return nprint_s(buffer, size, count, format, args);
}

int _snwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = nprint_s(buffer, size, count, format, ap);
  va_end(ap);
  return n;
}

int _vscwprintf(const WCHAR* format, va_list args) { return count_print(format, args); }

int _scwprintf(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = count_print(format, ap);
  va_end(ap);
  return n;
}

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  return print_s(buffer, size, format, args);
}

int sprintf_s(char* buffer, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = print_s(buffer, size, format, ap);
  va_end(ap);
  return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return nprint(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = nprint(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args) {
  return nprint_s(buffer, size, count, format, args);
}

int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = nprint_s(buffer, size, count, format, ap);
  va_end(ap);
  return n;
}

int _vscprintf(const char* format, va_list args) { return count_print(format, args); }

int _scprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = count_print(format, ap);
  va_end(ap);
  return n;
}

errno_t strcpy_s(char* dest, size_t size, const char* src) { return copy_s(dest, size, src); }

errno_t strncpy_s(char* dest, size_t size, const char* src, size_t count) {
  return ncopy_s(dest, size, src, count);
}

errno_t strcat_s(char* dest, size_t size, const char* src) {
  if (dest && size > 0 && bounded_len(dest, size) < size && !src) {
    dest[0] = 0;
    return fail(EINVAL);
  }
  return cat_s(dest, size, src, SIZE_MAX, false);
}

errno_t strncat_s(char* dest, size_t size, const char* src, size_t count) {
  return cat_s(dest, size, src, count, count == _TRUNCATE);
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

// Folds A to Z only, whatever the locale. Other bytes compare by their unsigned value, so letters
// outside ASCII in UTF-8 text stay case-sensitive.
int _strnicmp(const char* a, const char* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return _NLSCMPERROR;
  }
  for (size_t i = 0; i < count; ++i) {
    unsigned x = ascii_lower(static_cast<unsigned char>(a[i]));
    unsigned y = ascii_lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (!x) break;
  }
  return 0;
}

// A null s returns null without touching errno; a failed allocation sets ENOMEM. The caller
// releases the copy with free.
char* _strdup(const char* s) {
  if (!s) return nullptr;
  size_t bytes = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(bytes));
  if (!copy) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(copy, s, bytes);
  return copy;
}
