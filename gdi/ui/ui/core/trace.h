// The user-interface DLL's debugger trace and its small message formatter.
#pragma once

#include <windows.h>

#include <cstdarg>

// Writes the formatted line (at most 1,023 characters, printf format) to the debugger output when
// level is 2 or more.
void TraceLine(int level, LPCSTR pszFormat, ...);

// Copies the format to the buffer, expanding "%!" (a text of the library, the next argument as
// its id, at most 256 characters; nothing when the library lacks it), "%s" (a wide string; one
// blank for NULL), "%c" (a character), "%d", "%u", "%x", "%X" (a 32-bit argument, signed,
// unsigned, lower- and upper-case hexadecimal). Any other character after "%" is copied without
// the "%"; a "%" that ends the format is copied as it stands. Output stops at the end of the
// buffer, which is always terminated when it has room; *pcchNeeded (when given) receives the
// length of the whole expansion plus 1. Returns the characters written.
int FormatMessageText(HMODULE hLibrary, LPWSTR pszBuffer, size_t cch, DWORD* pcchNeeded, LPCWSTR pszFormat, ...);
int FormatMessageTextV(HMODULE hLibrary, LPWSTR pszBuffer, size_t cch, DWORD* pcchNeeded, LPCWSTR pszFormat,
                       va_list args);
