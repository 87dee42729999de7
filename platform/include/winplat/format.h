// The platform's one formatter with Windows printf semantics. Every formatting function of the
// platform (the C runtime's printf family, wsprintf, the strsafe printf functions, diagnostics)
// goes through it, so that a format string means the same everywhere, for wide (WCHAR) and 8-bit
// (UTF-8) output alike.
//
// What differs from the host's C library:
//  - In a wide function %s / %c take WCHAR text and %S / %C 8-bit text; in an 8-bit function the
//    reverse. %hs / %hc are always 8-bit, %ls / %lc / %ws / %wc always wide. Text of the other
//    width is converted (UTF-8 <-> UTF-16); precision counts units of the argument's text, width
//    counts units of the output.
//  - l is 32-bit (LONG); ll, I64, L (on integers) and j are 64-bit; I, z and t are pointer-sized;
//    I32 is 32-bit; h is short, hh is char.
//  - %p prints 16 upper-case hex digits; a NULL string prints "(null)"; the 0 flag pads strings
//    and characters with zeros as well as numbers.
//  - %n is refused: it consumes its argument and writes nothing.
//  - Infinity and NaN print as "inf", "nan", "nan(snan)" and "nan(ind)" (upper case for the upper
//    case conversions), padded with blanks; %a has 13 hex digits unless a precision is given.
//  - A conversion letter the C runtime does not know (or a '%' at the end of the format) makes the
//    result not ok; output stops there.
#pragma once

#include <windef.h>

#include <cstdarg>
#include <string>

namespace winplat {

enum FormatFlags : unsigned {
  // wsprintf rules: flags '-', '#' and '0' only, no '*', no floating point; a precision of 0 or
  // none means 1 for numbers; a zero character argument prints nothing; a '%' followed by anything
  // that is not a conversion prints that character (so "%%" is "%").
  kFormatUser32 = 1,
};

struct FormatResult {
  size_t length = 0;   // units the whole output takes, without a terminator
  size_t written = 0;  // units stored in the buffer (min(length, capacity)); no terminator added
  bool ok = true;      // false when the format holds a conversion the C runtime refuses
};

// Formats into out, storing at most capacity units and never a terminator (callers apply their own
// truncation and termination rules). out may be null when capacity is 0, which measures the output.
FormatResult vformat_to(WCHAR* out, size_t capacity, const WCHAR* fmt, va_list args, unsigned flags = 0);
FormatResult vformat_to(char* out, size_t capacity, const char* fmt, va_list args, unsigned flags = 0);

// The whole output as a string (output stops at a refused conversion).
std::u16string vformat(const WCHAR* fmt, va_list args, unsigned flags = 0);
std::string vformat(const char* fmt, va_list args, unsigned flags = 0);
std::u16string format(const WCHAR* fmt, ...);
std::string format(const char* fmt, ...);

}  // namespace winplat
