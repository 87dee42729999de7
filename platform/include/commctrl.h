// The common controls of comctl32: class names, styles, messages and notifications as the public
// Windows documentation gives them.
#pragma once

#include <windows.h>

extern "C" {

// ---- initialisation and common notifications -------------------------------------------------
// WM_NOTIFY's header: which control sends the notification and which notification it is.
#ifndef RC_NMHDR_DEFINED
#define RC_NMHDR_DEFINED
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;
static_assert(sizeof(NMHDR) == 24 && offsetof(NMHDR, code) == 16);
#endif


// ---- image lists ------------------------------------------------------------------------------


// ---- trackbar ---------------------------------------------------------------------------------


// ---- up-down ----------------------------------------------------------------------------------


// ---- tooltips ---------------------------------------------------------------------------------


// ---- list view --------------------------------------------------------------------------------


// ---- progress bar -----------------------------------------------------------------------------


// ---- tab control ------------------------------------------------------------------------------
#define WC_TABCONTROLW u"SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLW

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
typedef TCITEMW TCITEM;
typedef LPTCITEMW LPTCITEM;
static_assert(sizeof(TCITEMW) == 40 && offsetof(TCITEMW, pszText) == 16 && offsetof(TCITEMW, lParam) == 32);

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

// Notifications (WM_NOTIFY to the parent). TCN_SELCHANGING: a nonzero answer keeps the current
// tab; TCN_SELCHANGE follows once the selection has changed. Neither is sent for TCM_SETCURSEL.
#define TCN_FIRST (0U - 550U)
#define TCN_LAST (0U - 580U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)
#define TCN_FOCUSCHANGE (TCN_FIRST - 4)

#define TabCtrl_GetItemCount(hwnd) ((int)SendMessageW((hwnd), TCM_GETITEMCOUNT, 0, 0))
#define TabCtrl_InsertItem(hwnd, i, pitem) ((int)SendMessageW((hwnd), TCM_INSERTITEMW, (WPARAM)(int)(i), (LPARAM)(pitem)))
#define TabCtrl_DeleteItem(hwnd, i) ((BOOL)SendMessageW((hwnd), TCM_DELETEITEM, (WPARAM)(int)(i), 0))
#define TabCtrl_DeleteAllItems(hwnd) ((BOOL)SendMessageW((hwnd), TCM_DELETEALLITEMS, 0, 0))
#define TabCtrl_GetItem(hwnd, i, pitem) ((BOOL)SendMessageW((hwnd), TCM_GETITEMW, (WPARAM)(int)(i), (LPARAM)(pitem)))
#define TabCtrl_SetItem(hwnd, i, pitem) ((BOOL)SendMessageW((hwnd), TCM_SETITEMW, (WPARAM)(int)(i), (LPARAM)(pitem)))
#define TabCtrl_GetCurSel(hwnd) ((int)SendMessageW((hwnd), TCM_GETCURSEL, 0, 0))
#define TabCtrl_SetCurSel(hwnd, i) ((int)SendMessageW((hwnd), TCM_SETCURSEL, (WPARAM)(i), 0))
#define TabCtrl_GetItemRect(hwnd, i, prc) ((BOOL)SendMessageW((hwnd), TCM_GETITEMRECT, (WPARAM)(int)(i), (LPARAM)(prc)))
#define TabCtrl_HitTest(hwnd, pinfo) ((int)SendMessageW((hwnd), TCM_HITTEST, 0, (LPARAM)(pinfo)))
#define TabCtrl_AdjustRect(hwnd, bLarger, prc) ((void)SendMessageW((hwnd), TCM_ADJUSTRECT, (WPARAM)(BOOL)(bLarger), (LPARAM)(prc)))
#define TabCtrl_GetRowCount(hwnd) ((int)SendMessageW((hwnd), TCM_GETROWCOUNT, 0, 0))


}  // extern "C"
