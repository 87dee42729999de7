// The Colour page of the printing preferences (grayscale, black text, toner saving, density,
// brightness, contrast and saturation, the colour-match option) and the two dialogs it opens:
// the colour balance of the four toners and the colour sample with its screen picker and the
// printed sample page.
#pragma once

#include <windows.h>

#include "kit.h"
#include "pagecontrollers.h"

struct UiContext;

// The page's state on the sheet's thread.
class ColourPageController : public PageController {
 public:
  DlgItem densityModeList, tonerList;
  SliderControl density;
  IntegerEdit unusedBox;
  OptionGroup colourBox, greyBox, blackTextBox, matchBox;
  DlgItem printModeList, imageModeList;
  SliderControl bright, contrast, saturation;
  IntegerEdit brightBox, contrastBox, saturationBox;
  HWND page = nullptr;
  HWND tipGrey = nullptr, tipMatch = nullptr, tipColour = nullptr;
  WCHAR tipText[1024] = {};
};

class ColourBalanceController : public PageController {
 public:
  DlgItem modeList;
  SliderControl cyan, magenta, yellow, black;
  HWND dialog = nullptr;
};

class ColourSampleController : public PageController {
 public:
  IntegerEdit red;
  IntegerSpin redSpin;
  IntegerEdit green;
  IntegerSpin greenSpin;
  IntegerEdit blue;
  IntegerSpin blueSpin;
  IntegerEdit patch;
  HCURSOR picker = nullptr;
  HCURSOR previous = nullptr;
  HWND dialog = nullptr;
  BYTE picking = 0;
};

// What the Colour page hands its two dialogs: a changed flag (set on OK) and the context.
struct ColourDialogParams {
  BYTE changed;
  UiContext* ctx;
};

// The calling thread's controllers (made on first use; NULL when memory runs out).
ColourPageController* GetColourPageController();
ColourBalanceController* GetColourBalanceController();
ColourSampleController* GetColourSampleController();

INT_PTR CALLBACK ColourPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColourBalanceProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColourSampleProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The sample page's 121 patches, 11 rows of 11: patch row x 11 + column is red 255, green
// 8 x column, blue 8 x row (COLORREF).
constexpr int kPatchCount = 121;
COLORREF PatchColour(int patch);

// Prints the colour sample page on the context's printer from a copy of the working settings
// (one plain colour page, one copy). False when it could not be printed.
bool PrintColourSamplePage(UiContext* ctx);
