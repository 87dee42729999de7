// National language support: locale information.
//
// The machine has one locale. Its country/region code (LOCALE_ICOUNTRY, the international
// dialling code: 1 United States, 44 United Kingdom, 49 Germany, ...) is the machine setting
// "Country" of the root's machine.cfg (winplat::set_root_setting("Country", "49")); without the
// setting (or with one that is not a number of one to six digits) it is 1. Its decimal separator
// (LOCALE_SDECIMAL) is Windows' default for the language of the user's locale ("UserLocale", below):
// "," for French, German, Italian, Spanish, Russian and the others that write a decimal comma, "."
// for English, Arabic, Hebrew, Chinese, Japanese, Korean and Thai. The locale identifiers accepted
// are LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT; both name that one locale.
#pragma once

#include <windef.h>
#include <winnt.h>

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IDIALINGCODE 0x00000005
#define LOCALE_SDECIMAL 0x0000000E

// Returns the characters written including the terminator; with cchData 0 the size needed. With
// LOCALE_RETURN_NUMBER the value is written as a DWORD and the result counts WCHARs (2).
// Errors: ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_FLAGS (an LCType it does not know),
// ERROR_INVALID_PARAMETER (a locale it does not know, or a NULL buffer with cchData non-zero).
// The machine's languages, from machine.cfg (numbers, decimal or 0x hexadecimal): "UILanguage"
// the user's UI language (also the threads' UI language, which picks resources), "UserLocale" the
// user's locale (default: the UI language), "SystemLanguage" the system's language. Each is
// 0x0409 (English, United States) when unset or not a language identifier.
EXTERN_C LANGID WINAPI GetUserDefaultUILanguage(void);
EXTERN_C LANGID WINAPI GetSystemDefaultUILanguage(void);
EXTERN_C LANGID WINAPI GetThreadUILanguage(void);
EXTERN_C LCID WINAPI GetUserDefaultLCID(void);
EXTERN_C LANGID WINAPI GetUserDefaultLangID(void);
EXTERN_C LANGID WINAPI GetSystemDefaultLangID(void);
EXTERN_C LCID WINAPI GetSystemDefaultLCID(void);

EXTERN_C int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

#define LOCALE_NAME_MAX_LENGTH 85

// The locale name of a language identifier ("en-US"; a sort other than the default follows after
// "_", as "es-ES_tradnl" for 0x040A). LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT name the
// machine's locales. Returns the characters written including the terminator; with cchName 0 the
// size needed. Errors: ERROR_INVALID_PARAMETER (an identifier it does not know), ERROR_INSUFFICIENT_BUFFER.
EXTERN_C int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags);

// Dates and times as text. A null lpDate/lpTime is the local time now; a null lpFormat takes the
// locale's short date (long date with DATE_LONGDATE) or its time format. The pictures take
// d dd ddd dddd M MM MMM MMMM y yy yyyy (dates), h hh H HH m mm s ss t tt (times) and text in
// single quotes ('' is a quote); other characters are copied. Returns the characters written
// including the terminator; with a size of 0 the size needed. Errors: ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_FLAGS (flags together with a picture, or flags it does not know),
// ERROR_INVALID_PARAMETER (a locale it does not know, a date or time out of range, a null buffer
// with a non-zero size). The short date by the user's locale: "M/d/yyyy" (English, United
// States), "dd/MM/yyyy" (United Kingdom, French, Arabic, Italian, Spanish), "dd.MM.yyyy"
// (German), "yyyy/M/d" (Chinese, Japanese), else "M/d/yyyy".
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008
EXTERN_C int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                                   LPWSTR lpDateStr, int cchDate);
EXTERN_C int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                                   LPWSTR lpTimeStr, int cchTime);
