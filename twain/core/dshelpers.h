// Small helpers of the whole data source: texts from the language library, trace lines, the
// memory probe before a scan, numbered file names, the metric test and the work folder.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// Trace lines go to the debugger output: formatted into at most 256 characters (longer ones cut).
void TraceW(LPCWSTR format, ...);
// A trace line of the calling thread's last error: "<operation> failed with error <code>: <the
// system's text of it in the user's language>"; the text is empty for an error without one.
void TraceLastError(LPCWSTR operation);

// The module the texts come from: the scan window's language library once it is loaded, else
// this module.
void SetResourceLibrary(HINSTANCE library);
HINSTANCE GetResourceLibrary();
// The text of a string id; "Load String Error!" for an id the library lacks.
std::u16string LoadStringById(UINT id);
// An ASCII text (a number or a measure formatted by printf) as a wide text.
std::u16string WidenAscii(const char* text);

struct DlgItemText {
  HWND control;
  UINT stringId;
};
// Sets each control's text to its string, in order. A null array does nothing.
void SetDlgItemTexts(const DlgItemText* items, int count);
// A dialog's control, by id, and the string it shows.
struct DlgItemTextId {
  int controlId;
  UINT stringId;
};
// Sets the text of each of the dialog's controls to its string, in order; a control the dialog
// lacks is passed over.
void SetDlgItemTextsById(HWND dialog, std::initializer_list<DlgItemTextId> items);
// Empties the combo box's list and appends the text of each id in order. A null combo box or
// array does nothing.
void FillComboFromStringIds(HWND combo, const UINT* ids, int count);

// 1 when a block the size of the transfer bitmap of a width x height page in colour mode 0
// (black and white), 1 (grey) or 2 (colour) can be allocated now, else 0.
int checkMem(int width, int height, int colorMode);

// The next free date-stamped name in folder ("2025-03-07_005": the local date, then one past the
// highest number of that date's files), without folder or extension, into name (260 characters).
int GetDateFileName(LPCWSTR folder, LPWSTR name);

// The number the next indexed file name counts on from; 0 at start.
extern int g_nIndex;
// The next numbered variant of base for a file in folder (260 characters, given a trailing
// backslash when it has room for one), into name (260 characters), without folder or extension:
// base itself when no file of folder starts with it; else base's stem (base without its trailing
// digits) with a three-digit number that no file of the folder has yet. 0 when name cannot hold
// the result.
int GetIndexedFileName(LPWSTR folder, LPCWSTR base, LPWSTR name);

// Whether the user's country measures in millimetres (not the United States, Canada and the
// Caribbean (dialling codes 1 and 2), Latin America (50 to 59 and 500 to 599)).
BOOL IsMetricCountry();
int UseMetricUnits();

// The path of a file in the data source's work folder ("Tmpdata" in the user's application-data
// folder, else in the temporary folder), creating the folder; empty when no folder can be had.
std::u16string GetTmpDataPath(LPCWSTR name);

// Copies text into an ANSI field of size bytes (a TW_STR32, a record's address field), zero-filled
// first and cut so that the terminator fits and no character is split.
void CopyToAnsiField(char* field, size_t size, const char16_t* text);
