// The Layout page of the printing preferences (pages per sheet with order and border, scaling,
// posters, booklets, orientation, turning and zero margin, with a preview of the sheet) and the
// booklet options dialog it opens.
#pragma once

#include <windows.h>

#include "kit.h"
#include "pagecontrollers.h"

struct UiContext;

// The page's state on the sheet's thread.
class LayoutPageController : public PageController {
 public:
  IntegerEdit scale;
  DlgItem pagesList, orderList, borderList, posterList;
  RadioGroup orientationGroup;
  OptionGroup portrait, landscape;
  RadioGroup modeGroup;
  OptionGroup normalMode, posterMode, bookletMode;
  DlgItem rotateBox, cropBox, zeroMarginBox;
  // A density slider and its value field; the page's template has none, so they stay unbound.
  SliderControl densitySlider;
  IntegerEdit densityBox;
  BYTE posterAvailable = 1;
  BYTE bookletAvailable = 1;
  HWND page = nullptr;
  HWND tipTrace = nullptr, tipScale = nullptr, tipPoster = nullptr, tipBooklet = nullptr;
  WCHAR tipText[1024] = {};
};

// A snapshot of the layout settings: the preview's input and the booklet options dialog's working
// copy.
struct LayoutParams {
  SHORT BookletPrint;
  SHORT BookletBinding;
  SHORT BookletPrintCover;
  SHORT CoverOutside;
  SHORT BackCoverOutside;
  SHORT CoverInside;
  SHORT BackCoverInside;
  SHORT BookletCoverType;
  SHORT CoverSourcePosition;  // the cover source list's position of BookletCoverSource
  SHORT PosterPrint;
  SHORT PosterType;
  SHORT CropMarks;
  SHORT Rotate;
  LONG OutputSize;
  SHORT DuplexIndex;
  SHORT MultipleUp;
  SHORT PageBorder;
  SHORT PageOrder;
  SHORT MediaType;
  SHORT PaperSize;
};

// Fills the snapshot from the context's working record; FALSE (nothing filled) without a context,
// its private part or the output.
BOOL GatherLayoutParams(UiContext* ctx, LayoutParams* out);

// The cover source list's positions and the bin codes they stand for: 1 -> 2, 4 -> 1, 257 -> 3,
// 258 -> 4, 259 -> 5, others 0; and back 1 -> 4, 2 -> 1, 3 -> 257, 4 -> 258, 5 -> 259, others 7.
SHORT CoverSourcePosition(int binCode);
WORD CoverSourceBin(int position);

// The bitmap of the preview for a snapshot, orientation (2 landscape) and colour mode (2 colour).
int LayoutPreviewBitmap(const LayoutParams& p, int orientation, int colour);

// The calling thread's Layout page controller (made on first use; NULL when memory runs out).
LayoutPageController* GetLayoutPageController();

INT_PTR CALLBACK LayoutPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Booklet options dialog ---------------------------------------------------------------------

// What the page hands the dialog: a changed flag (set on OK) and the context.
struct BookletDialogParams {
  BYTE changed;
  UiContext* ctx;
};

class BookletOptionsController : public PageController {
 public:
  HWND dialog = nullptr;
  DlgItem bindingList, coverTypeList, coverSourceList;
  DlgItem coverBox, coverOutsideBox, coverInsideBox, backOutsideBox, backInsideBox;
  LayoutParams work{};
  HWND tipType = nullptr, tipSource = nullptr;
  WCHAR tipText[1024] = {};
};

// The calling thread's booklet options controller (made on first use, kept for the thread's life).
BookletOptionsController* GetBookletOptionsController();

// Template 1071; IDOK after OK, 0 after Cancel.
INT_PTR CALLBACK BookletOptionsProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
