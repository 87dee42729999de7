// The Paper page of the printing preferences and the custom paper dialog it opens.
#pragma once

#include <windows.h>

#include <vector>

#include "kit.h"
#include "pagecontrollers.h"
#include "xpsdevmode.h"

// The Paper page's state on the sheet's thread.
class PaperPageController : public PageController {
 public:
  HWND page = nullptr;
  DlgItem paperList, mediaList, sourceList, hiddenList;
  RadioGroup feedGroup;
  OptionGroup feedShort, feedLong;
  // True while printing is one-sided: the media list then holds every media type. The Basic and
  // Layout pages keep it.
  LONG simplex = TRUE;
  LONG sourceSelectable = FALSE;
  HWND tipMedia = nullptr, tipSource = nullptr, tipFeed = nullptr;
  WCHAR tipText[1024] = {};
};

// The calling thread's Paper page controller (made on first use; NULL when memory runs out).
PaperPageController* GetPaperPageController();

INT_PTR CALLBACK PaperPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CustomPaperDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The user's custom papers in store order (at most 16 are read).
std::vector<CustomPaperRecord> ReadCustomPapers();
// A record's name: at most 25 characters, whether or not the record terminates it.
void CustomPaperName(const CustomPaperRecord& record, LPWSTR name, size_t cch);
// The paper size list's text behind a custom paper's name: "(105.0 × 148.5 mm)".
void FormatCustomPaperSize(const CustomPaperRecord& record, LPCWSTR unitText, bool decimalComma, LPWSTR out, size_t cch);
// The paper's size in tenths of a millimetre, as the public record keeps it.
short DotsToTenthMm(double dots, int decimals);
