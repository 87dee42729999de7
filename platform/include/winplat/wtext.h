// UTF-16 text helpers of the platform: conversions between Windows text (UTF-16, WCHAR) and the
// host's UTF-8, and the case folding Windows uses for names (files, registry keys, INI keys).
#pragma once

#include <windef.h>

#include <string>
#include <string_view>

namespace winplat {

// Length of a zero-terminated UTF-16 text.
size_t wlen(const WCHAR* s);

// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::string to_utf8(std::u16string_view s);
inline std::string to_utf8(const WCHAR* s) { return s ? to_utf8(std::u16string_view(s, wlen(s))) : std::string(); }

// UTF-8 -> UTF-16. Malformed sequences become U+FFFD.
std::u16string to_utf16(std::string_view s);

// One UTF-8 character at s[i] (n bytes in all): the code point, or -1 for a malformed sequence,
// which is skipped as one maximal ill-formed subpart so that each becomes exactly one U+FFFD.
// i moves past what was read.
long decode_utf8(const unsigned char* s, size_t n, size_t& i);
// Appends one code point as UTF-8 or UTF-16.
void append_utf8(std::string& out, char32_t c);
void append_utf16(std::u16string& out, long c);

// Strict checks used by the code-page functions (MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS).
bool valid_utf8(std::string_view s);
bool valid_utf16(std::u16string_view s);

// Upper-case mapping of one UTF-16 code unit as Windows applies it to names: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic. Other code units map to themselves.
WCHAR upcase(WCHAR c);
WCHAR lowcase(WCHAR c);

// Ordinal comparison without regard to case (CompareStringOrdinal with bIgnoreCase).
int compare_nocase(std::u16string_view a, std::u16string_view b);
inline bool equal_nocase(std::u16string_view a, std::u16string_view b) { return compare_nocase(a, b) == 0; }
bool equal_nocase_utf8(std::string_view a, std::string_view b);

// Copies at most cap-1 units and a terminator; returns the units copied (not the terminator).
size_t wcopy(WCHAR* dst, size_t cap, std::u16string_view src);

}  // namespace winplat
