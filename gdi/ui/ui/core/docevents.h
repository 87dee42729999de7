// Document events: what the driver's user interface does around the GDI calls of a print job, on
// the printing thread of the application.
#pragma once

#include <windows.h>

// The status monitor's main window and what it is told at the start of each document.
#define STATUS_MONITOR_CLASS u"RC8800StatusMonitor"
#define WM_SM_JOB_NOTICE (WM_USER + 20)
#define STATUS_MONITOR_PROGRAM u"rc8800gdism.exe"
#define STATUS_MONITOR_FOLDER u"\\Tavrel\\rc8800"  // under the Windows system folder
// The monitor's per-user file, under the application-data folder.
#define STATUS_FILE_FOLDER u"\\Tavrel\\RC8800\\"
#define STATUS_FILE_NAME u"RC8800gdism.dat"
#define CALIBRATION_BYTES 1036
// How long the printing thread waits for the monitor to take the printer's name.
#define STATUS_MONITOR_SEND_TIMEOUT_MS 2000

// The trace notice dialog and its texts.
#define IDD_TRACE_NOTICE 6876
#define IDC_TRACE_NOTICE_OK 1573
#define IDC_TRACE_NOTICE_TEXT 1574
#define IDS_TRACE_NOTICE_TITLE 6819
#define IDS_TRACE_NOTICE_TEXT 6811
#define IDS_TRACE_NOTICE_OK 1115

// DrvDocumentEvent: DOCUMENTEVENT_SUCCESS for the events it knows, DOCUMENTEVENT_UNSUPPORTED for
// every other code.
int HandleDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc);

// Starts the status monitor hidden in its own folder, with the printer name as its command line,
// and waits 500 ms.
void LaunchStatusMonitor(LPCWSTR pszPrinterName);

// Tells a running monitor which printer prints, or starts it.
void NotifyStatusMonitor(LPCWSTR pszPrinterName);

// A calibration file name as the status file gives it: a plain name in the monitor's folder. FALSE
// for an empty name and for one with a separator, a drive or stream colon, or "..".
bool IsPlainCalibrationFileName(LPCWSTR pszName);

// The calibration block of a printer: the first 1,036 bytes of its calibration file, zeros where
// the file is missing, short or not named.
void ReadCalibrationBlock(LPCWSTR pszPrinterName, BYTE (&block)[CALIBRATION_BYTES]);

INT_PTR CALLBACK TraceNoticeDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void InitTraceNoticeDialog(HWND hDlg);
