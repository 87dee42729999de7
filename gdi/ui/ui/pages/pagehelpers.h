// What every printing preferences page and its dialogs share: the tables a page is described by,
// the settings accessors on the working record, help, texts, tool tips and information icons,
// message boxes, name checks and the bitmap drawing of the page pictures. The device sheet's pages
// use the same help, list and message helpers.
#pragma once

#include <windows.h>

#include "bitmaporientation.h"
#include "uicontext.h"

// A page's constant tables.
struct TextEntry {
  int control;
  int stringId;
};
struct HelpEntry {
  int control;
  int topic;
};
struct ListEntry {
  int stringId;
  short value;
};

// The language library of a context: its own, else the process's (also without a context).
HMODULE ContextLanguageLibrary(const UiContext* ctx);
// Sets the window title from a string of the library (when titleId is not 0) and each table
// control's text when the string is not empty and the control exists.
void SetDialogTexts(HWND hDlg, HMODULE library, int titleId, const TextEntry* table, size_t count);
// The context a page keeps in DWLP_USER.
UiContext* PageContext(HWND hDlg);
// Tells the sheet that a page changed a setting (PSM_CHANGED), which enables Apply.
void NotifySheetChanged(HWND page);
// The printer of the context is of a model that has no duplex unit.
bool WithoutDuplexUnit(const UiContext* ctx);
// The working record's two-sided setting (1 one-sided when it cannot be read).
short DuplexSetting(UiContext* ctx);
// The help topic of a control in a table, or 0.
int FindHelpTopic(const HelpEntry* table, size_t count, int control);
// A page's WM_HELP: the topic of the control asked about, opened in the driver's help file; a
// control outside the table gets no help.
void ShowControlHelp(HWND hDlg, const HELPINFO* info, const HelpEntry* table, size_t count, const UiContext* ctx);

// Empties a list, inserts each entry's text at its position with its value as item data, and
// selects the given index. The texts come from the given language library; without one, from the
// process-wide library (the device pages pass their context's).
void ComboFillFromIdTable(HWND hDlg, int control, int count, const ListEntry* table, int select,
                          HMODULE library = nullptr);

// Settings of the context's working record by feature key (S_OK, STRSAFE_E_INSUFFICIENT_BUFFER for
// a size that is not the entry's, E_INVALIDARG for an unknown key, E_PENDING without a context,
// E_FAIL for a write without a private part). Nothing is copied on failure.
HRESULT GetFeatureValue(const UiContext* ctx, LPCSTR key, void* out, DWORD size);
HRESULT SetFeatureValue(UiContext* ctx, LPCSTR key, const void* in, DWORD size);

// One public field of the working record by its DM_ flag. Out-of-range orientation, copies,
// duplex, collate and media type read as their defaults, which are written back. 0, or E_FAIL
// for a flag the write does not know.
HRESULT GetPublicField(UiContext* ctx, DWORD field, SHORT* out);
HRESULT SetPublicField(UiContext* ctx, DWORD field, SHORT value);
// dmDefaultSource for a position of the source list: 7, 4, 1, 257, 258, 259.
void SetDefaultSourceByIndex(int position, UiContext* ctx);

// Puts a setting to its default value; true when it changed (a page's Default button refreshes
// only then).
template <class T, class V>
bool ResetSetting(T& field, V value) {
  if (field == static_cast<T>(value)) return false;
  field = static_cast<T>(value);
  return true;
}

// Opens the driver's help file at a topic (the contents page for topic 0); returns 1.
int ShowContextHelp(HWND owner, DWORD topic, LPCWSTR driverName);

// The custom-settings name (string 268) of the library, LoadResString's result; and the context's
// working record renamed to it (at most 23 characters; "Untitled" without the string).
int LoadCustomSettingsName(HMODULE library, LPWSTR buffer);
void MarkSettingsCustom(UiContext* ctx);
bool IsReservedWatermarkName(LPCWSTR name, const UiContext* ctx);

// The information icon (18 x 18) of the language library in a static control, which is hidden.
void SetInfoIcon(HWND hDlg, int control, HMODULE library);
// A tool tip for a control that asks its dialog for the text each time it shows.
HWND CreateControlTooltip(HWND hDlg, int control);
void RefreshControlTooltip(HWND hDlg, HWND tooltip, int control);
void MeasureItemHeight(HWND hDlg, MEASUREITEMSTRUCT* item);

int DrawBitmapStretched(HDC dc, HBITMAP bitmap, const RECT* rect);
// Draws the bitmap onto rect with the pixels of the key colour (magenta unless given) transparent.
int DrawBitmapTransparent(HDC dc, HBITMAP bitmap, const RECT* rect, COLORREF key = RGB(255, 0, 255));
// Draws a picture of a library in its own size centred in an owner-drawn item: copied, or with the
// key colour transparent when one is given. A mirrored item shows the picture unmirrored.
void DrawBitmapCentred(HMODULE library, int bitmapId, const DRAWITEMSTRUCT* di, COLORREF key = CLR_INVALID);
// The same at the item's top-left corner.
void DrawBitmapAtCorner(HMODULE library, int bitmapId, const DRAWITEMSTRUCT* di, COLORREF key = CLR_INVALID);
// The printer picture of the picture library (901) stands on this key colour, which the pages
// draw transparent so that the page's own colour shows around it.
constexpr COLORREF kPrinterPictureKey = 0xEEF3F4;
// The layout preview: the bitmap brightened or darkened by the density level, turned, scaled.
void ComposeLayoutPreview(HDC dc, HBITMAP bitmap, const RECT* rect, SHORT level, SHORT turn, SHORT scale);

// The open-file dialog; 1 with the chosen path in folder (256 characters), 0 with it unchanged.
int ChooseOpenFile(HWND owner, LPWSTR folder, LPCWSTR filter);

struct MessageRequest {
  HWND owner;
  int textId;
};
// A message box with OK and both texts from the process-wide language library.
void ShowMessageBoxIds(HWND owner, UINT captionId, UINT textId);
// The same with the texts of a given language library (the process-wide one without) and the
// given buttons and icon; MessageBoxW's answer. Right-to-left reading where the language reads so.
int ShowMessageBoxIds(HWND owner, HMODULE library, UINT captionId, UINT textId, UINT flags);
// The same with a text already made.
int ShowMessageBoxText(HWND owner, HMODULE library, UINT captionId, LPCWSTR text, UINT flags);
void ShowWarningBox(const MessageRequest* request);
void ShowErrorBox(const MessageRequest* request);
int AskYesNoWarning(const MessageRequest* request);

// Names typed by the user may not hold < > ( ) , ; ? : | \ / ' . " *.
bool IsValidNameText(LPCWSTR text);
LPWSTR RemoveSpecialChars(LPWSTR text);

HRESULT CopyStringA(LPSTR buffer, size_t capacity, LPCSTR source);

// The largest bitmap file a watermark takes: 30 MB.
#define WATERMARK_BITMAP_MAX_BYTES 31457280

// 0 when the file opens for reading, is not empty, is at most WATERMARK_BITMAP_MAX_BYTES long
// and begins with "BM"; 2 when it is longer; 1 in every other case.
int CheckBitmapFile(LPCWSTR pszPath);
