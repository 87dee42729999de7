// What the device settings page, the About page and the three device dialogs share: list helpers,
// the printer's state, help, message boxes, and the dialogs themselves.
#pragma once

#include <windows.h>

#include "portinfo.h"
#include "uicontext.h"

// The parameter of the three device dialogs.
struct DeviceDialogParam {
  DWORD reserved;  // 0
  UiContext* ctx;
};

// The item data of the selected entry; -2 when there is no window.
LONG_PTR ComboGetSelData(HWND hDlg, int control);
// Selects the first entry whose item data equals the value and returns its index; entry 0 and -1
// when none does; -2 when there is no window.
int ComboSelectByData(HWND hDlg, int control, LONG_PTR value);

// Sets a control's text to a string of the language library, only when both exist.
void SetControlText(HWND hDlg, int control, HMODULE hLibrary, UINT stringId);

// 1 when the printer has no jobs and is not set to work offline, 0 when it is busy or offline,
// -1 when its state cannot be read. Waits 500 ms before it answers.
int IsPrinterIdle(HANDLE hPrinter);
// Whether the calling process runs with administrator rights.
BOOL IsUserAdmin();

// The version part of the installed driver package's DriverVer for a driver name (at most 127
// characters); empty when no package lists the driver. The packages "oem*.inf" are taken in the
// order of their numbers.
void GetInstalledDriverVersion(LPCWSTR pszDriverName, LPWSTR pszVersion, size_t cch);

// The per-thread state behind the adjustments dialog (null when it cannot be made).
struct DeviceDialogState;
DeviceDialogState* DeviceDialogState_Get();

INT_PTR CALLBACK DeviceAdjustDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);   // 1078
INT_PTR CALLBACK DevicePaperDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);    // 1075
INT_PTR CALLBACK DeviceLevelDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);    // 6867
// The cleaning action of the adjustments dialog: sends the chosen mode and tells the status
// monitor about the printer.
void ApplyDeviceDialog1078(DeviceDialogState* state, HWND hDlg);

// Waits up to timeout_ms for device query workers that outlived their progress dialogs; TRUE
// when none is left running. The module itself needs no such wait: a worker keeps the module
// loaded until it ends.
BOOL WaitForDeviceQueryWorkers(DWORD timeout_ms);

// Dialog and string numbers of the language library.
enum : UINT {
  IDD_DEVICE_PAGE = 651,
  IDD_ABOUT_PAGE = 1077,
  IDD_DEVICE_PROGRESS = 1139,
  IDD_DEVICE_ADJUST = 1078,
  IDD_DEVICE_PAPER = 1075,
  IDD_DEVICE_LEVEL = 6867,
  IDS_BUSY_CAPTION = 2000,
  IDS_BUSY_TEXT = 6426,
  IDS_DONE_CAPTION = 6539,
  IDS_DONE_TEXT = 6540,
  IDS_OFFLINE_CAPTION = 2060,
  IDS_OFFLINE_TEXT = 5079,
  IDS_READ_FAILED_CAPTION = 6414,
  IDS_READ_FAILED_TEXT = 6886,
};

// The maker's web site, opened by the link of both pages.
#define DEVICE_PAGE_WEB_SITE u"https://www.tavrel.example/support"
