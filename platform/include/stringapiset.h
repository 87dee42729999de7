// Code-page conversions and ordinal comparison.
//
// The "ANSI", OEM, Macintosh and thread code pages of this platform are all UTF-8 (GetACP and
// GetOEMCP return CP_UTF8), so converting wide text to 8-bit text never loses a character.
// Besides UTF-8 the platform knows Windows-1252 (1252), ISO 8859-1 (28591) and US-ASCII (20127);
// UTF-7 and every other code page are refused with ERROR_INVALID_PARAMETER.
//
// Flags: an explicit CP_UTF8 accepts only MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS and needs
// lpDefaultChar and lpUsedDefaultChar to be NULL, as documented. CP_ACP and its kin accept the
// flags and default-character arguments that code written for a single-byte "ANSI" page passes
// (MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, lpUsedDefaultChar, ...): an unpaired surrogate then
// takes the default character and sets *lpUsedDefaultChar.
#pragma once

#include <windef.h>

#ifndef CP_ACP
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001
#endif

#ifndef MB_PRECOMPOSED
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#endif

#ifndef WC_COMPOSITECHECK
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
#endif

#ifndef CSTR_LESS_THAN
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3
#endif

EXTERN_C int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                        LPWSTR lpWideCharStr, int cchWideChar);
EXTERN_C int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                        LPBOOL lpUsedDefaultChar);

EXTERN_C UINT WINAPI GetACP(void);
EXTERN_C UINT WINAPI GetOEMCP(void);
EXTERN_C BOOL WINAPI IsValidCodePage(UINT CodePage);

// Compares code unit by code unit; with bIgnoreCase, after mapping both texts to upper case.
// A count of -1 means the text is zero-terminated. Returns CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN, or 0 (ERROR_INVALID_PARAMETER) for a NULL text or a count below -1.
EXTERN_C int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                                         BOOL bIgnoreCase);
