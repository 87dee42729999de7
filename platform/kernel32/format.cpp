/*
 * Expands printf-style formats into 8-bit (UTF-8) or 16-bit (UTF-16) text, under the C runtime's
 * rules or, with kFormatUser32, under the narrower ones of wsprintf. A Formatter walks the format
 * once: a '%' field is parsed into a Field, then convert takes the matching argument and writes
 * the result to a sink. The sink is either a caller's buffer that truncates but keeps counting, or
 * a string that grows. Arguments come from one shared va_list, so width, precision and value have
 * to be read in exactly the order in which the format names them.
 */
#include <winplat/format.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace winplat {

namespace {

// Output that stops storing at a capacity but keeps counting, so that callers learn the length
// the whole output needs.
template <class C>
struct Bounded {
  // May be null if capacity is 0, since a unit is stored only while count is below capacity.
  C* out;
  size_t capacity;
  size_t count = 0;

  void put(C c) {
    if (count < capacity) out[count] = c;
    ++count;
  }
  void fill(C c, size_t n) {
    // With capacity 10 and count 8, a fill of 5 stores 2 units and moves count to 13. Once count
    // has passed capacity, room is 0 instead of a wrapped subtraction.
    size_t room = count < capacity ? capacity - count : 0;
    size_t stored = n < room ? n : room;
    for (size_t i = 0; i < stored; ++i) out[count + i] = c;
    count += n;
  }
};

// Offers the same put and fill as Bounded, so that Formatter compiles against either.
template <class C>
struct Growing {
  std::basic_string<C>& s;
  void put(C c) { s.push_back(c); }
  void fill(C c, size_t n) { s.append(n, c); }
};

// The argument's type as the length prefix gives it. For integers none, l, w and i32 all read a
// 32-bit int, as long has 32 bits on Windows; ptr stands for z, t and a bare I.
enum class Size { none, hh, h, l, ll, ptr, i32, w, L };

struct Field {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  size_t width = 0;
  // Kept apart from prec because no precision and precision 0 differ: under the C runtime's rules
  // a zero prints as "0" with %d and as nothing with %.0d.
  bool has_prec = false;
  size_t prec = 0;
  Size size = Size::none;
};

// Upper bound for widths and precisions: larger ones are refused rather than trusted.
constexpr size_t kMaxField = INT_MAX;

// Text of either width, taken from an argument; converted to the output width when written.
template <class C>
std::basic_string<C> convert_text(const char* s, size_t n) {
  // The branches return different string types, so the choice has to be made at compile time.
  if constexpr (sizeof(C) == 1) {
    return std::string(s, n);
  } else {
    return to_utf16(std::string_view(s, n));
  }
}

template <class C>
std::basic_string<C> convert_text(const WCHAR* s, size_t n) {
  if constexpr (sizeof(C) == 1) {
    return to_utf8(std::u16string_view(s, n));
  } else {
    return std::u16string(s, n);
  }
}

// Length of at most max units of a terminated text, without reading past max.
template <class T>
size_t bounded_len(const T* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// A precision that cuts a text keeps whole characters: a cut inside a UTF-8 sequence or between
// the halves of a surrogate pair drops the partial character. Decided from the units before the
// cut alone, since nothing past the precision may be read.
size_t whole_chars(const char* s, size_t n) {
  // Steps back over continuation bytes to the lead byte, then compares the length it announces
  // with the bytes present. For 61 C3 A9 cut at 2, the lead C3 needs 2 bytes but has 1, so 1 is
  // returned; cut at 3 it is complete and 3 stays.
  size_t start = n;
  while (start > 0 && n - start < 4 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return n;
  unsigned char lead = static_cast<unsigned char>(s[start - 1]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return (n - (start - 1) < need) ? start - 1 : n;
}

// Only a high surrogate in last place shows a split pair; its other half would lie past the cut.
size_t whole_chars(const WCHAR* s, size_t n) {
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] < 0xDC00) return n - 1;
  return n;
}

template <class C, class Sink>
class Formatter {
 public:
  Formatter(Sink& sink, unsigned flags) : out_(sink), user32_(flags & kFormatUser32) {}

  bool run(const C* fmt, va_list ap) {
    // The helpers all read from this member copy, so each one continues where the last stopped,
    // and the caller's own list is not advanced.
    va_copy(args_, ap);
    bool ok = loop(fmt);
    va_end(args_);
    return ok;
  }

 private:
  Sink& out_;
  bool user32_;
  va_list args_;

  static bool is_digit(C c) { return c >= C('0') && c <= C('9'); }

  // Reads a decimal field; false when it exceeds kMaxField.
  static bool read_number(const C*& p, size_t& value) {
    // No digits leave 0, which is how "%.f" gets precision 0. The limit is tested after each
    // digit, so a long run of digits is refused early.
    value = 0;
    while (is_digit(*p)) {
      value = value * 10 + static_cast<size_t>(*p - C('0'));
      if (value > kMaxField) return false;
      ++p;
    }
    return true;
  }

  bool loop(const C* p) {
    while (*p) {
      if (*p != C('%')) {
        out_.put(*p++);
        continue;
      }
      ++p;
      Field s;
      if (!parse(p, s)) return false;
      // parse stops on the conversion letter without consuming it, so a terminator found here is
      // not stepped over.
      C conv = *p;
      if (!conv) {
        // A '%' ending the format: wsprintf prints nothing more, the C runtime refuses it.
        return user32_;
      }
      ++p;
      if (!convert(conv, s)) return false;
    }
    return true;
  }

  bool parse(const C*& p, Field& s) {
    // Flags may come in any order and repeat. A '0' is a flag only ahead of the width: "%08d" sets
    // zero, then reads width 8. With user32_, '+' and ' ' end the field instead, so "%+d" reaches
    // convert with '+' and comes out as "+d".
    for (;; ++p) {
      C c = *p;
      if (c == C('-')) {
        s.left = true;
      } else if (c == C('#')) {
        s.alt = true;
      } else if (c == C('0')) {
        s.zero = true;
      } else if (c == C('+') && !user32_) {
        s.plus = true;
      } else if (c == C(' ') && !user32_) {
        s.space = true;
      } else {
        break;
      }
    }
    if (*p == C('*') && !user32_) {
      ++p;
      int w = va_arg(args_, int);
      if (w < 0) {
        s.left = true;
        // A width of -5 means left-aligned in 5. It is widened before the negation because
        // -INT_MIN does not fit an int; the result, 2147483648, is then above kMaxField and
        // refused.
        s.width = static_cast<size_t>(-static_cast<long long>(w));
        if (s.width > kMaxField) return false;
      } else {
        s.width = static_cast<size_t>(w);
      }
    } else if (!read_number(p, s.width)) {
      return false;
    }
    if (*p == C('.')) {
      ++p;
      s.has_prec = true;
      if (*p == C('*') && !user32_) {
        ++p;
        int pr = va_arg(args_, int);
        if (pr < 0)
          s.has_prec = false;  // a negative precision counts as none
        else
          s.prec = static_cast<size_t>(pr);
      } else if (!read_number(p, s.prec)) {
        return false;
      }
    }
    switch (*p) {
      case C('h'):
        ++p;
        s.size = Size::h;
        if (*p == C('h')) {
          ++p;
          s.size = Size::hh;
        }
        break;
      case C('l'):
        ++p;
        s.size = Size::l;
        if (*p == C('l')) {
          ++p;
          s.size = Size::ll;
        }
        break;
      case C('w'):
        ++p;
        s.size = Size::w;
        break;
      case C('L'):
        ++p;
        s.size = Size::L;
        break;
      case C('j'):
      case C('q'):
        ++p;
        s.size = Size::ll;
        break;
      case C('z'):
      case C('t'):
        ++p;
        s.size = Size::ptr;
        break;
      case C('I'):
        // The short-circuit keeps the look-ahead inside the format: p[2] is read only when p[1]
        // was a digit and so not the terminator.
        if (p[1] == C('6') && p[2] == C('4')) {
          p += 3;
          s.size = Size::ll;
        } else if (p[1] == C('3') && p[2] == C('2')) {
          p += 3;
          s.size = Size::i32;
        } else {
          ++p;
          s.size = Size::ptr;
        }
        break;
      default:
        break;
    }
    return true;
  }

  bool convert(C conv, const Field& s) {
    switch (conv) {
      case C('d'):
      case C('i'):
        integer(s, true, 10, false, false);
        return true;
      case C('u'):
        integer(s, false, 10, false, false);
        return true;
      case C('o'):
        if (user32_) break;
        integer(s, false, 8, false, false);
        return true;
      case C('x'):
        integer(s, false, 16, false, false);
        return true;
      case C('X'):
        integer(s, false, 16, true, false);
        return true;
      case C('p'):
        integer(s, false, 16, true, true);
        return true;
      case C('c'):
      case C('C'):
        character(s, wide_arg(conv, s));
        return true;
      case C('s'):
      case C('S'):
        string(s, wide_arg(conv, s));
        return true;
      case C('e'):
      case C('E'):
      case C('f'):
      case C('F'):
      case C('g'):
      case C('G'):
      case C('a'):
      case C('A'):
        if (user32_) break;
        floating(s, static_cast<char>(conv));
        return true;
      case C('n'):
        if (user32_) break;
        // Writing through a pointer taken from the arguments is refused, as the C runtime does
        // by default; the argument is consumed so that the rest of the format stays aligned.
        (void)va_arg(args_, void*);
        return true;
      case C('%'):
        if (user32_) break;
        out_.put(C('%'));
        return true;
      default:
        break;
    }
    // Reached by letters that the rules in force do not know. With user32_ the letter itself is
    // printed and no argument is taken, so "%o" gives "o"; otherwise the whole format fails.
    if (user32_) {
      out_.put(conv);
      return true;
    }
    return false;
  }

  // Whether a c/C/s/S argument is wide text, from the size prefix and the output width.
  bool wide_arg(C conv, const Field& s) const {
    // These prefixes win over the letter. Without them %s follows the output width and %S takes
    // the opposite one: in a WCHAR format %S reads char text, in a char format it reads WCHAR
    // text.
    if (s.size == Size::h || s.size == Size::hh) return false;
    if (s.size == Size::l || s.size == Size::w) return true;
    bool upper = conv == C('C') || conv == C('S');
    bool wide_fn = sizeof(C) == 2;
    return upper ? !wide_fn : wide_fn;
  }

  void pad(size_t len, size_t width, C fillc) {
    // The test also keeps the unsigned subtraction from wrapping when the text is wider than the
    // field.
    if (width > len) out_.fill(fillc, width - len);
  }

  void emit(const std::basic_string<C>& text, const Field& s) {
    // Zeros are used only on the left: "%05s" with "ab" gives "000ab", while "%-05s" pads with
    // spaces. Width counts output units, so in 8-bit output a two-byte character takes up two.
    C fillc = (s.zero && !s.left) ? C('0') : C(' ');
    if (!s.left) pad(text.size(), s.width, fillc);
    for (C c : text) out_.put(c);
    if (s.left) pad(text.size(), s.width, C(' '));
  }

  void character(const Field& s, bool wide) {
    // Variadic arguments narrower than int arrive promoted, so either width is fetched as int and
    // cut down afterwards.
    int v = va_arg(args_, int);
    std::basic_string<C> text;
    if (wide) {
      WCHAR w = static_cast<WCHAR>(v);
      // For wsprintf a null character drops the whole field, padding included; the C runtime's
      // rules write it as a unit.
      if (user32_ && w == 0) return;
      if constexpr (sizeof(C) == 2) {
        text.assign(1, w);
      } else {
        text = to_utf8(std::u16string_view(&w, 1));
      }
    } else {
      char ch = static_cast<char>(v);
      if (user32_ && ch == 0) return;
      if constexpr (sizeof(C) == 1) {
        text.assign(1, ch);
      } else {
        // A lone byte is a whole character only in the ASCII range of UTF-8.
        text.assign(1, static_cast<unsigned char>(ch) < 0x80 ? static_cast<WCHAR>(ch) : WCHAR(0xFFFD));
      }
    }
    emit(text, s);
  }

  void string(const Field& s, bool wide) {
    std::basic_string<C> text;
    // Precision counts units of the argument, not of the output, and limits how far it is read, so
    // a text without a terminator works with "%.*s". Only a text that reaches max can have been
    // cut; a shorter one skips whole_chars.
    size_t max = s.has_prec ? s.prec : SIZE_MAX;
    if (wide) {
      const WCHAR* str = va_arg(args_, const WCHAR*);
      if (!str) {
        text = null_text(max);
      } else {
        size_t n = bounded_len(str, max);
        if (n == max) n = whole_chars(str, n);
        text = convert_text<C>(str, n);
      }
    } else {
      const char* str = va_arg(args_, const char*);
      if (!str) {
        text = null_text(max);
      } else {
        size_t n = bounded_len(str, max);
        if (n == max) n = whole_chars(str, n);
        text = convert_text<C>(str, n);
      }
    }
    emit(text, s);
  }

  static std::basic_string<C> null_text(size_t max) {
    static const char kNull[] = "(null)";
    // A precision cuts the placeholder too: "%.3s" with a null pointer prints "(nu".
    size_t n = std::min(max, sizeof(kNull) - 1);
    return std::basic_string<C>(kNull, kNull + n);
  }

  void integer(const Field& asked, bool is_signed, unsigned radix, bool upper, bool pointer) {
    // The copy receives forced precisions, while asked keeps what the format said; the
    // zero-padding test below needs the latter.
    Field s = asked;
    uint64_t mag = 0;
    bool neg = false;
    if (pointer) {
      mag = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
      s.has_prec = true;
      // Pointers show all their digits, 16 of them with 8-byte pointers.
      s.prec = 2 * sizeof(void*);
    } else if (is_signed) {
      int64_t v;
      switch (s.size) {
        // The casts drop the bits that promotion carried along: %hhd with 300 prints 44.
        case Size::hh: v = static_cast<signed char>(va_arg(args_, int)); break;
        case Size::h: v = static_cast<short>(va_arg(args_, int)); break;
        case Size::ll:
        case Size::L: v = va_arg(args_, long long); break;
        case Size::ptr: v = static_cast<int64_t>(va_arg(args_, intptr_t)); break;
        default: v = va_arg(args_, int); break;
      }
      neg = v < 0;
      // Negating as unsigned keeps the most negative value defined, whose magnitude does not fit
      // int64_t.
      mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
      switch (s.size) {
        case Size::hh: mag = static_cast<unsigned char>(va_arg(args_, unsigned)); break;
        case Size::h: mag = static_cast<unsigned short>(va_arg(args_, unsigned)); break;
        case Size::ll:
        case Size::L: mag = va_arg(args_, unsigned long long); break;
        case Size::ptr: mag = va_arg(args_, uintptr_t); break;
        default: mag = va_arg(args_, unsigned); break;
      }
    }
    // wsprintf prints at least one digit, so a zero with "%.0d" still shows "0".
    if (user32_ && (!s.has_prec || s.prec == 0)) {
      s.has_prec = true;
      s.prec = 1;
    }

    char digits[72];
    size_t nd = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits are collected lowest first and written out in reverse. Zero yields none here; its "0"
    // comes from min_digits. The longest case, 64 bits in octal, takes 22 digits.
    for (uint64_t v = mag; v != 0; v /= radix) digits[nd++] = set[v % radix];
    // With %#o the value 8 has the digits "10", so min_digits rises from 1 to 3 and the output is
    // "010".
    size_t min_digits = s.has_prec ? s.prec : 1;
    // Octal with '#' starts with a zero digit, even for zero with precision 0.
    if (radix == 8 && s.alt && min_digits <= nd) min_digits = nd + 1;

    std::basic_string<C> prefix;
    if (is_signed) {
      if (neg)
        prefix.push_back(C('-'));
      else if (s.plus)
        prefix.push_back(C('+'));
      else if (s.space)
        prefix.push_back(C(' '));
    }
    if (radix == 16 && s.alt && mag != 0) {
      prefix.push_back(C('0'));
      prefix.push_back(upper ? C('X') : C('x'));
    }
    size_t zeros = min_digits > nd ? min_digits - nd : 0;
    size_t len = prefix.size() + zeros + nd;
    // A given precision turns the '0' flag off: "%05.3d" with 42 gives "  042". Spaces go before
    // the prefix but zeros after it, so "%#08x" with 255 gives "0x0000ff" and a sign stays in
    // front.
    bool zero_pad = s.zero && !s.left && !(asked.has_prec && !pointer);
    if (!s.left && !zero_pad) pad(len, s.width, C(' '));
    for (C c : prefix) out_.put(c);
    if (zero_pad && s.width > len) out_.fill(C('0'), s.width - len);
    out_.fill(C('0'), zeros);
    while (nd > 0) out_.put(static_cast<C>(digits[--nd]));
    if (s.left) pad(len, s.width, C(' '));
  }

  void floating(const Field& s, char conv) {
    // The argument has to be fetched with the type it was passed as; after that a long double is
    // handled at double precision.
    double v = (s.size == Size::L) ? static_cast<double>(va_arg(args_, long double)) : va_arg(args_, double);
    bool upper = conv >= 'A' && conv <= 'Z';
    std::string text;
    if (!std::isfinite(v)) {
      uint64_t bits;
      // The bit pattern is needed because comparisons cannot tell a NaN's sign or whether it is
      // quiet, which is the top mantissa bit.
      std::memcpy(&bits, &v, sizeof bits);
      bool negative = bits >> 63;
      uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
      const uint64_t quiet = uint64_t(1) << 51;
      if (negative)
        text = "-";
      else if (s.plus)
        text = "+";
      else if (s.space)
        text = " ";
      if (std::isinf(v))
        text += "inf";
      else if (!(mantissa & quiet))
        text += "nan(snan)";
      else if (negative && mantissa == quiet)
        text += "nan(ind)";  // the value an invalid operation produces
      else
        text += "nan";
      if (upper)
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // Infinities and NaNs are padded with spaces even under the '0' flag, as zeros would read
      // like digits.
      Field blank = s;
      blank.zero = false;
      emit(std::basic_string<C>(text.begin(), text.end()), blank);
      return;
    }
    // Finite values go to the host's snprintf through a rebuilt field, which then does the padding
    // as well. No length prefix is added, because v is a double by now.
    std::string f = "%";
    if (s.left) f += '-';
    if (s.plus) f += '+';
    if (s.space) f += ' ';
    if (s.alt) f += '#';
    if (s.zero) f += '0';
    if (s.width) f += std::to_string(s.width);
    if (s.has_prec)
      f += "." + std::to_string(s.prec);
    else if (conv == 'a' || conv == 'A')
      f += ".13";  // every hex digit of a double's fraction
    f += conv;
    // The first call only measures. The extra unit holds the terminator that the second call
    // writes, and the last resize removes it again.
    int n = std::snprintf(nullptr, 0, f.c_str(), v);
    if (n <= 0) return;
    text.resize(static_cast<size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), f.c_str(), v);
    text.resize(static_cast<size_t>(n));
    for (char ch : text) out_.put(static_cast<C>(static_cast<unsigned char>(ch)));
  }
};

template <class C>
FormatResult bounded(C* out, size_t capacity, const C* fmt, va_list args, unsigned flags) {
  FormatResult r;
  // A null buffer turns the call into a pure measurement: nothing is stored, yet length is still
  // counted.
  if (!out) capacity = 0;
  if (!fmt) {
    r.ok = false;
    return r;
  }
  Bounded<C> sink{out, capacity};
  Formatter<C, Bounded<C>> f(sink, flags);
  r.ok = f.run(fmt, args);
  // For 12 units of output and a capacity of 8, length is 12 and written is 8. No terminator is
  // stored or counted. After a refused field both cover the output that came before it.
  r.length = sink.count;
  r.written = std::min(sink.count, capacity);
  return r;
}

template <class C>
std::basic_string<C> growing(const C* fmt, va_list args, unsigned flags) {
  std::basic_string<C> s;
  if (!fmt) return s;
  Growing<C> sink{s};
  Formatter<C, Growing<C>> f(sink, flags);
  // A refused format yields the text built up to the refused field.
  f.run(fmt, args);
  return s;
}

}  // namespace

FormatResult vformat_to(WCHAR* out, size_t capacity, const WCHAR* fmt, va_list args, unsigned flags) {
  return bounded(out, capacity, fmt, args, flags);
}

FormatResult vformat_to(char* out, size_t capacity, const char* fmt, va_list args, unsigned flags) {
  return bounded(out, capacity, fmt, args, flags);
}

std::u16string vformat(const WCHAR* fmt, va_list args, unsigned flags) { return growing(fmt, args, flags); }

std::string vformat(const char* fmt, va_list args, unsigned flags) { return growing(fmt, args, flags); }

std::u16string format(const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Flags of 0 select the C runtime's rules.
  std::u16string s = growing(fmt, ap, 0);
  va_end(ap);
  return s;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = growing(fmt, ap, 0);
  va_end(ap);
  return s;
}

}  // namespace winplat
