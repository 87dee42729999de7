// The interface language of the data source: 31 languages, chosen by the machine's installed
// language (the "Language" value under the model's registry key) or else by the user's Windows
// interface language, with the decimal separator and the Alt-key letters each one uses.
#pragma once

#include <windows.h>

#include <string>

inline constexpr int kLanguageCount = 31;
inline constexpr int kLanguageEnglish = 1;

// The language state, set by GetLanguageIndex: the index 0..30 (held twice: the basic settings
// page writes the second copy), the decimal separator and the letters Alt takes for preview and
// scan (virtual-key codes).
extern int g_nLanguageIndex;
extern int g_nLanguage;
extern WCHAR g_chDecimalSeparator;
extern BYTE g_byPreviewKey;
extern BYTE g_byScanKey;
// A right-to-left interface (Hebrew or Arabic): set when the scan window loads its language
// library; the message dialogs then take their right-to-left backgrounds.
extern BOOL g_bHebrew;

// A text that reads left to right (a measure, a size, a product name with its address) kept whole
// and in its order inside the text of a right-to-left interface: a left-to-right mark before and
// after it, as a right-to-left Windows program writes such texts. Other interfaces take it as it is.
std::u16string LeftToRightRun(const std::u16string& text);

// Whether text is the text id of any language library installed beside the data source: a name the
// source stores for itself, which a window of another language may have written.
bool IsTextOfAnyLanguage(UINT id, const std::u16string& text);

// Decides the interface language, sets the language state, HasEnglish, HasOCR and OCR available,
// writes the language code ("enus", "fr", ...) into code (260 characters) and returns the index.
int GetLanguageIndex(LPWSTR code);
// The index of the user's Windows interface language; English for a language not in the table.
int GetUILanguageIndex();
// The language's name ("English", "Simplified_Chinese", ...); "" outside 0..30.
LPCWSTR GetLanguageName(int index);
// Whether the interface language (g_nLanguageIndex) is the one of that name.
bool IsInterfaceLanguage(LPCWSTR name);
// The language's code; "enus" outside 0..30.
LPCWSTR GetLanguageCode(int index);

// The language library of the scan window: this module's folder, the model's file prefix, then
// "twrc" and the code, ".dll". The help file: in APP mode the host program's folder with
// "App<code>.chm", else this module's folder with "tw<code>.chm", the prefix in front of either.
// Each writes into out (260 characters) and is false, with out empty, when the path cannot be had.
bool GetLanguageLibraryPath(LPCWSTR code, LPWSTR out);
bool GetHelpFilePath(LPCWSTR code, LPWSTR out);

// Back to the state before the first GetLanguageIndex.
void ResetLanguageState();
