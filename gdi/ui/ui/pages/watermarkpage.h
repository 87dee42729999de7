// The Watermark page of the printing preferences and the dialogs it opens: the text watermark
// editor, the bitmap watermark editor and the stamp elements dialog of text watermarks.
#pragma once

#include <windows.h>

#include <vector>

#include "kit.h"
#include "pagecontrollers.h"
#include "xpsdevmode.h"

struct UiContext;

// The page's state on the sheet's thread.
class WatermarkPageController : public PageController {
 public:
  HWND page = nullptr;
  DlgItem list;           // 1145, item data the watermark's number
  HWND tip = nullptr;     // the poster notice's tool tip
  int preview = 1193;     // the preview in use: 1193 portrait, 1350 landscape
  bool localPrinter = true;
  WCHAR tipText[2048] = {};
};

// What the page hands both editors (kept as their DWLP_USER): the mode byte first, 1 to edit the
// current watermark, 0 to make a new one.
struct WatermarkEditorParams {
  BYTE edit;
  UiContext* ctx;
};

// The text editor's state on the sheet's thread; rebound at every opening.
class TextWatermarkEditor : public PageController {
 public:
  WatermarkData* record = nullptr;
  BYTE isNew = 0;
  HWND dialog = nullptr;
  IntegerEdit offsetX, offsetY, angle;
  IntegerSpin offsetXSpin, offsetYSpin, angleSpin;
  TrimmedTextEdit name, text;
  DlgItem sizeList, darknessList;
  RadioGroup position;
  OptionGroup centre, custom;
};

// The bitmap editor's state on the sheet's thread; the last accepted name lasts from one opening
// to the next.
class BitmapWatermarkEditor : public PageController {
 public:
  WatermarkData* record = nullptr;
  WCHAR lastName[520] = {};
  HWND dialog = nullptr;
  TextEdit path, name;
};

// What the text editor hands the stamp elements dialog: the changed flag (set by OK when an
// element changed), the booklet switch (the page number is not offered with it), the editor's
// record and the driver name for help.
struct StampElementsParams {
  BYTE changed;
  SHORT booklet;
  WatermarkData* record;
  LPCWSTR driverName;
};

// The calling thread's controllers (made on first use; NULL when memory runs out).
WatermarkPageController* GetWatermarkPageController();
TextWatermarkEditor* TextWatermarkEditor_Get();
BitmapWatermarkEditor* BitmapWatermarkEditor_Get();

INT_PTR CALLBACK WatermarkPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TextWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BitmapWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StampElementsProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The stored watermarks sorted by number for the list (an entry moves only before a strictly
// smaller number); the store is rewritten in that order, in one write, when it differs.
std::vector<WatermarkData> SortStoredWatermarks(std::vector<WatermarkData> stored);

// A name for a watermark text that no other stored watermark carries: the text itself, or
// "text~n" with the smallest free n (1..31). An edited watermark (editing, with the working copy's
// number) keeps its stored name while its text is unchanged. At most 31 characters.
std::u16string MakeUniqueWatermarkName(const WatermarkData& working, bool editing, const std::u16string& text);
