// Texts of the language resource library, and the built-in watermarks in the user's language.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "xpsdevmode.h"

// The override of the language library's suffix: HKEY_LOCAL_MACHINE "Software\<name>" value
// "Suffix". True when the key exists; the suffix (at most 127 characters) is empty when the value
// is missing.
bool ReadLanguageOverride(LPCWSTR pszName, LPWSTR pszSuffix, size_t cch);

// The user's default UI language as a four-letter locale name ("zhCN"); false with an empty name
// when the language has no such name.
bool UserLocaleName(LPWSTR pszLocale, size_t cch);

// The language library's file name suffix followed by ".dll" ("fr.dll"): the override, else the
// user's UI language; "enus" for a language the table does not list. Sets the process's
// right-to-left flag from the suffix and its decimal-comma flag from the decimal separator of the
// user's locale.
bool LanguageSuffix(LPCWSTR pszName, LPWSTR pszFile, size_t cch);
bool LanguageUsesDecimalComma();
bool LanguageIsRightToLeft();

// The library file names tried, in order, for a suffix (without ".dll").
std::vector<std::u16string> LanguageLibraryCandidates(const std::u16string& suffix);

// The help file name relative to the driver files folder ("\rc8800UIdeDE.chm"), at most 129
// characters: the base name of this module with the override or the four-letter locale name, then
// with the locale's region dropped, each when present in the driver folder's "3" folder; else the
// English one, unchecked.
bool GetHelpFilePath(LPCWSTR pszName, LPWSTR pszFile, size_t cch);
bool GetHelpFilePathFor(const std::u16string& base, LPCWSTR pszName, LPWSTR pszFile, size_t cch);

// The folder of the module holding this code (rc8800UI.dll), with its final separator.
std::u16string UiModuleFolder();

// LoadLanguageResourceDll with the candidates looked for in a given folder (ending in a separator).
HRESULT LoadLanguageResourceDllFrom(const std::u16string& folder, LPCWSTR pszName, HMODULE* phLibrary);

// The language resource library for a driver name, looked for in this module's folder. S_OK
// always; *phLibrary is NULL when no library could be loaded (every text then reads as missing).
HRESULT LoadLanguageResourceDll(LPCWSTR pszName, HMODULE* phLibrary);
void FreeLanguageResourceDll(HMODULE hLibrary);

// A text of the library: its length, or 0 when the library is NULL or lacks the id (the buffer is
// then empty).
int LoadLanguageString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch);

// A text of the library, or "id:%d missing!" with the id when the library is NULL or lacks it.
// Returns the characters written; 0 with an empty buffer when even the missing text does not fit.
int LoadResString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch);

// The six built-in watermark records: 0 no watermark ("[No Watermark]", also the settings'
// default), 1 "Confidential", 2 "Watermark", 3 "DateAndTime", 4 and 5 the templates of a new text
// and a new bitmap watermark ("<New>"). Each copy is made in the language of the library given:
// "[No Watermark]" becomes text 146 and "<New>" text 265 (at most 31 characters); without the
// library or the text the English name stays. NULL gives the records as stored in files, whatever
// the user's language.
#define BUILTIN_WATERMARK_COUNT 6
// FALSE for an index outside 0..5.
BOOL GetBuiltInWatermark(HMODULE hLibrary, int index, WatermarkData* pOut);
// Record 0.
void GetDefaultWatermark(HMODULE hLibrary, WatermarkData* pOut);
