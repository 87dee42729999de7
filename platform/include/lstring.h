// The lstr* string functions, wsprintf and the Char* case functions.
//
// lstrcmp / lstrcmpi compare as the Windows word sort does: symbols before digits before letters,
// letters alphabetically with accents and case as later tie-breaks (lower case first), hyphens
// and apostrophes only as the last tie-break ("coop" < "co-op" < "cop"). They return -1, 0 or 1.
// wsprintf writes at most 1024 characters including the terminator and knows no floating point.
// 8-bit ("A") text is UTF-8.
#pragma once

#include <windef.h>

#include <cstdarg>

EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString);
EXTERN_C int WINAPI lstrlenA(LPCSTR lpString);
EXTERN_C LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// iMaxLength counts the terminator: at most iMaxLength - 1 characters are copied, and the result
// is always terminated when iMaxLength > 0.
EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
EXTERN_C LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
EXTERN_C LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

EXTERN_C int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
EXTERN_C int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
EXTERN_C int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
EXTERN_C int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

// lpsz is either a text, converted in place and returned, or a single character in the low word
// (high word zero), returned converted in the low word.
EXTERN_C LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
EXTERN_C LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
EXTERN_C DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
EXTERN_C DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
EXTERN_C BOOL WINAPI IsCharAlphaW(WCHAR ch);
EXTERN_C BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
EXTERN_C BOOL WINAPI IsCharUpperW(WCHAR ch);
EXTERN_C BOOL WINAPI IsCharLowerW(WCHAR ch);

#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define CharUpper CharUpperW
#define CharLower CharLowerW
#define CharUpperBuff CharUpperBuffW
#define CharLowerBuff CharLowerBuffW
#define IsCharAlpha IsCharAlphaW
#define IsCharAlphaNumeric IsCharAlphaNumericW
#define IsCharUpper IsCharUpperW
#define IsCharLower IsCharLowerW
