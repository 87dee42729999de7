// The pages of the printer's device property sheet: the printer's own settings over USB and the
// About page. The sheet export puts them in its page table; the context arrives as the page's
// lParam at WM_INITDIALOG (a PROPSHEETPAGEW whose lParam is the UiContext).
#pragma once

#include <windows.h>

INT_PTR CALLBACK DeviceSettingsPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
