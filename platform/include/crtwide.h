// The Microsoft C runtime's wide-text functions for WCHAR (char16_t), under their MSVC names, and
// the 8-bit ones the host's C library lacks or defines differently. They are C++ overloads: the
// host's wchar_t functions of the same names stay as they are.
//
// Formatting uses the platform's formatter (winplat/format.h): Windows printf semantics, %s in a
// wide function takes WCHAR text, l is 32-bit, and so on.
//
// Where the Microsoft runtime calls its invalid-parameter handler, these functions do what it does
// when the handler returns: they empty the destination when they can, set errno and return the
// documented error (EINVAL, ERANGE, or -1 for the printf kind). long is LONG here (32-bit), as on
// Windows.
#pragma once

#include <windef.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
// The host's wide-text declarations come first: namespace std takes them in with using-declarations,
// and the C++ library takes the address of some (std::stol uses &std::wcstol). Overloads declared
// before that point would make those names ambiguous inside the C++ library.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

typedef int errno_t;

#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
#ifndef _NLSCMPERROR
#define _NLSCMPERROR 2147483647  // what the case-insensitive comparisons return for a NULL text
#endif

// Lengths, copies, comparisons and searches (wide).
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t maxsize);
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
// Compare after mapping both texts to lower case.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set);
size_t wcsspn(const WCHAR* s, const WCHAR* set);
size_t wcscspn(const WCHAR* s, const WCHAR* set);
WCHAR* wcstok_s(WCHAR* str, const WCHAR* delimiters, WCHAR** context);
// malloc'ed copy (free() releases it); NULL for NULL.
WCHAR* _wcsdup(const WCHAR* s);

// Numbers from text. wcstol / wcstoul / _wtol are 32-bit; out of range gives the limit and ERANGE.
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
double wcstod(const WCHAR* s, WCHAR** end);
int _wtoi(const WCHAR* s);
LONG _wtol(const WCHAR* s);
long long _wtoi64(const WCHAR* s);
double _wtof(const WCHAR* s);

// Numbers to text (radix 2..36; negative values get a sign only in radix 10).
errno_t _itow_s(int value, WCHAR* buffer, size_t size, int radix);
errno_t _ltow_s(LONG value, WCHAR* buffer, size_t size, int radix);
errno_t _ultow_s(ULONG value, WCHAR* buffer, size_t size, int radix);
errno_t _i64tow_s(long long value, WCHAR* buffer, size_t size, int radix);
errno_t _ui64tow_s(unsigned long long value, WCHAR* buffer, size_t size, int radix);
errno_t _itoa_s(int value, char* buffer, size_t size, int radix);

// Case mapping in place; size counts the terminator.
errno_t _wcsupr_s(WCHAR* str, size_t size);
errno_t _wcslwr_s(WCHAR* str, size_t size);

// Secure copies: size counts the terminator; count may be _TRUNCATE.
errno_t wcscpy_s(WCHAR* dest, size_t size, const WCHAR* src);
errno_t wcsncpy_s(WCHAR* dest, size_t size, const WCHAR* src, size_t count);
errno_t wcscat_s(WCHAR* dest, size_t size, const WCHAR* src);
errno_t wcsncat_s(WCHAR* dest, size_t size, const WCHAR* src, size_t count);

// Formatting (wide). _snwprintf / _vsnwprintf: a result of exactly count characters is stored
// without a terminator; a longer one stores count characters, no terminator, and returns -1.
// With a NULL buffer and count 0 they return the length needed.
int swprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, ...);
int vswprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, va_list args);
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int _snwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...);
int _vsnwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, va_list args);
int _scwprintf(const WCHAR* format, ...);
int _vscwprintf(const WCHAR* format, va_list args);

// Formatting (8-bit, UTF-8), with the same rules.
int sprintf_s(char* buffer, size_t size, const char* format, ...);
int vsprintf_s(char* buffer, size_t size, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...);
int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args);
int _scprintf(const char* format, ...);
int _vscprintf(const char* format, va_list args);

// 8-bit strings.
errno_t strcpy_s(char* dest, size_t size, const char* src);
errno_t strncpy_s(char* dest, size_t size, const char* src, size_t count);
errno_t strcat_s(char* dest, size_t size, const char* src);
errno_t strncat_s(char* dest, size_t size, const char* src, size_t count);
// ASCII letters compared after mapping to lower case.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
char* _strdup(const char* s);

// The C++ overloads the Microsoft runtime offers for arrays, which take the size from the array.
template <size_t N>
inline errno_t wcscpy_s(WCHAR (&dest)[N], const WCHAR* src) {
  return wcscpy_s(dest, N, src);
}
template <size_t N>
inline errno_t wcsncpy_s(WCHAR (&dest)[N], const WCHAR* src, size_t count) {
  return wcsncpy_s(dest, N, src, count);
}
template <size_t N>
inline errno_t wcscat_s(WCHAR (&dest)[N], const WCHAR* src) {
  return wcscat_s(dest, N, src);
}
template <size_t N>
inline errno_t wcsncat_s(WCHAR (&dest)[N], const WCHAR* src, size_t count) {
  return wcsncat_s(dest, N, src, count);
}
template <size_t N>
inline errno_t _wcsupr_s(WCHAR (&str)[N]) {
  return _wcsupr_s(str, N);
}
template <size_t N>
inline errno_t _wcslwr_s(WCHAR (&str)[N]) {
  return _wcslwr_s(str, N);
}
template <size_t N>
inline errno_t _itow_s(int value, WCHAR (&buffer)[N], int radix) {
  return _itow_s(value, buffer, N, radix);
}
template <size_t N>
inline errno_t _ltow_s(LONG value, WCHAR (&buffer)[N], int radix) {
  return _ltow_s(value, buffer, N, radix);
}
template <size_t N>
inline errno_t _ultow_s(ULONG value, WCHAR (&buffer)[N], int radix) {
  return _ultow_s(value, buffer, N, radix);
}
template <size_t N>
inline errno_t _i64tow_s(long long value, WCHAR (&buffer)[N], int radix) {
  return _i64tow_s(value, buffer, N, radix);
}
template <size_t N>
inline errno_t _itoa_s(int value, char (&buffer)[N], int radix) {
  return _itoa_s(value, buffer, N, radix);
}
template <size_t N>
inline int vswprintf_s(WCHAR (&buffer)[N], const WCHAR* format, va_list args) {
  return vswprintf_s(buffer, N, format, args);
}
template <size_t N>
inline int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vswprintf_s(buffer, N, format, ap);
  va_end(ap);
  return n;
}
template <size_t N>
inline int _vsnwprintf_s(WCHAR (&buffer)[N], size_t count, const WCHAR* format, va_list args) {
  return _vsnwprintf_s(buffer, N, count, format, args);
}
template <size_t N>
inline int _snwprintf_s(WCHAR (&buffer)[N], size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf_s(buffer, N, count, format, ap);
  va_end(ap);
  return n;
}
template <size_t N>
inline errno_t strcpy_s(char (&dest)[N], const char* src) {
  return strcpy_s(dest, N, src);
}
template <size_t N>
inline errno_t strncpy_s(char (&dest)[N], const char* src, size_t count) {
  return strncpy_s(dest, N, src, count);
}
template <size_t N>
inline errno_t strcat_s(char (&dest)[N], const char* src) {
  return strcat_s(dest, N, src);
}
template <size_t N>
inline errno_t strncat_s(char (&dest)[N], const char* src, size_t count) {
  return strncat_s(dest, N, src, count);
}
template <size_t N>
inline int vsprintf_s(char (&buffer)[N], const char* format, va_list args) {
  return vsprintf_s(buffer, N, format, args);
}
template <size_t N>
inline int sprintf_s(char (&buffer)[N], const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsprintf_s(buffer, N, format, ap);
  va_end(ap);
  return n;
}
template <size_t N>
inline int _vsnprintf_s(char (&buffer)[N], size_t count, const char* format, va_list args) {
  return _vsnprintf_s(buffer, N, count, format, args);
}
template <size_t N>
inline int _snprintf_s(char (&buffer)[N], size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnprintf_s(buffer, N, count, format, ap);
  va_end(ap);
  return n;
}
