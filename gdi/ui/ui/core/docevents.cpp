// Document events.
#include "docevents.h"

#include <shellapi.h>
#include <shlobj.h>
#include <strsafe.h>
#include <winddiui.h>
#include <winspool.h>

#include <cstring>

#include "drvesc.h"
#include "eventsettings.h"
#include "pagemarks.h"
#include "statuskeys.h"
#include "portinfo.h"
#include "xpsdevmode.h"

namespace {

constexpr DWORD kNoticeToCopyDataMs = 100;
constexpr DWORD kMonitorStartWaitMs = 500;

// The status monitor's folder in the user's application-data folder, created when missing.
bool StatusFolder(LPWSTR pszPath, size_t cch) {
  WCHAR appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData))) return false;
  return SUCCEEDED(StringCchPrintfW(pszPath, cch, u"%s%s", appData, STATUS_FILE_FOLDER));
}

// The trace notice, once per document when the driver's trace data ask for it.
void ShowTraceNoticeIfAsked(HDC hdc, PrinterEventSettings* ctx) {
  TraceMarkData trace{};
  if (ExtEscape(hdc, DRVESC_GETTRACEDATA, 0, nullptr, sizeof trace, reinterpret_cast<LPSTR>(&trace)) <= 0) return;
  if (!trace.TraceNotice || !trace.QROpen || !ctx || !ctx->resourceLibrary) return;
  DialogBoxParamW(ctx->resourceLibrary, MAKEINTRESOURCEW(IDD_TRACE_NOTICE), nullptr, TraceNoticeDialog,
                  reinterpret_cast<LPARAM>(ctx));
}

// The calibration block for a printer attached by USB whose device answers.
void SendCalibration(HANDLE hPrinter, HDC hdc, LPCWSTR pszPrinterName) {
  auto info2 = ReadPrinterInfo2(hPrinter);
  if (!info2) return;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info2.get());
  if ((pi->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) || (pi->Status & PRINTER_STATUS_OFFLINE)) return;

  JobPortInfo port{};
  port.printer = hPrinter;
  if (!GetJobPortInfo(&port) || port.portType != JOB_PORT_USB) return;
  const size_t len = wcsnlen(port.address, ARRAYSIZE(port.address));
  if (len < 1 || len > 259) return;
  // The open only proves that the device is there.
  HANDLE device = CreateFileW(port.address, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return;
  BYTE block[CALIBRATION_BYTES];
  ReadCalibrationBlock(pszPrinterName, block);
  CloseHandle(device);
  ExtEscape(hdc, DRVESC_SETCALIBRATION, sizeof block, reinterpret_cast<LPCSTR>(block), 0, nullptr);
}

void StartDocument(HANDLE hPrinter, HDC hdc) {
  auto ctx = CreatePrinterEventSettings(hPrinter);
  ShowTraceNoticeIfAsked(hdc, ctx.get());

  WCHAR name[260] = {};
  GetPrinterNameOf(hPrinter, name, ARRAYSIZE(name));
  if (name[0]) {
    NotifyStatusMonitor(name);
    SendCalibration(hPrinter, hdc, name);
  }
}

void EndPage(HANDLE hPrinter, HDC hdc) {
  WCHAR name[260] = {};
  GetPrinterNameOf(hPrinter, name, ARRAYSIZE(name));
  DrawPageWatermark(hdc, name);
  if (hdc) {
    PrintoutPlainSource(hdc, name);
    PrintoutQRSource(hdc, name);
  }
}

}  // namespace

int HandleDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc) {
  switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE:
    case DOCUMENTEVENT_ENDDOCPRE:
    case DOCUMENTEVENT_ABORTDOC:
    case DOCUMENTEVENT_DELETEDC:
    case DOCUMENTEVENT_STARTDOCPOST: return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTDOCPRE: StartDocument(hPrinter, hdc); return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTPAGE:
      // The driver lists the notice but answers 0; it is sent all the same.
      ExtEscape(hdc, DRVESC_STARTPAGENOTIFY, 0, nullptr, 0, nullptr);
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE: EndPage(hPrinter, hdc); return DOCUMENTEVENT_SUCCESS;
    default: return DOCUMENTEVENT_UNSUPPORTED;
  }
}

void LaunchStatusMonitor(LPCWSTR pszPrinterName) {
  WCHAR system[MAX_PATH], folder[MAX_PATH], program[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, ARRAYSIZE(system));
  if (n == 0 || n >= ARRAYSIZE(system)) return;
  if (FAILED(StringCchPrintfW(folder, ARRAYSIZE(folder), u"%s%s", system, STATUS_MONITOR_FOLDER)) ||
      FAILED(StringCchPrintfW(program, ARRAYSIZE(program), u"%s\\%s", folder, STATUS_MONITOR_PROGRAM)))
    return;
  // The monitor starts in its own folder; the printing application keeps its current directory.
  ShellExecuteW(nullptr, nullptr, program, pszPrinterName, folder, SW_HIDE);
  Sleep(kMonitorStartWaitMs);
}

void NotifyStatusMonitor(LPCWSTR pszPrinterName) {
  HWND monitor = FindWindowW(STATUS_MONITOR_CLASS, nullptr);
  if (!monitor) {
    LaunchStatusMonitor(pszPrinterName);
    return;
  }
  PostMessageW(monitor, WM_SM_JOB_NOTICE, 0, 0);
  Sleep(kNoticeToCopyDataMs);
  WCHAR name[260] = {};
  StringCchCopyNW(name, ARRAYSIZE(name), pszPrinterName, 259);
  COPYDATASTRUCT cds{0, sizeof name, name};
  // A monitor that does not answer must not hold up the print job.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                      STATUS_MONITOR_SEND_TIMEOUT_MS, &result);
}

bool IsPlainCalibrationFileName(LPCWSTR pszName) { return statuskeys::IsUsableTrcName(pszName); }

void ReadCalibrationBlock(LPCWSTR pszPrinterName, BYTE (&block)[CALIBRATION_BYTES]) {
  std::memset(block, 0, sizeof block);
  WCHAR folder[MAX_PATH], statusFile[MAX_PATH];
  if (!StatusFolder(folder, ARRAYSIZE(folder))) return;
  if (FAILED(StringCchPrintfW(statusFile, ARRAYSIZE(statusFile), u"%s%s", folder, STATUS_FILE_NAME))) return;
  WCHAR section[MAX_PATH] = {};
  if (FAILED(StringCchCopyW(section, ARRAYSIZE(section), pszPrinterName))) return;
  WCHAR fileName[128] = {};
  GetPrivateProfileStringW(section, statuskeys::kFilename, u"", fileName, ARRAYSIZE(fileName), statusFile);
  // The name is the monitor's: a file of its own folder, never a path that leads elsewhere.
  if (!IsPlainCalibrationFileName(fileName)) return;
  WCHAR path[MAX_PATH];
  if (FAILED(StringCchPrintfW(path, ARRAYSIZE(path), u"%s%s", folder, fileName))) return;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD total = 0, got = 0;
  while (total < sizeof block && ReadFile(f, block + total, sizeof block - total, &got, nullptr) && got > 0)
    total += got;
  CloseHandle(f);
}

INT_PTR CALLBACK TraceNoticeDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
      InitTraceNoticeDialog(hDlg);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_TRACE_NOTICE_OK) EndDialog(hDlg, 0);
      return 0;
    case WM_CLOSE: EndDialog(hDlg, 0); return 0;
    default: return 0;
  }
}

void InitTraceNoticeDialog(HWND hDlg) {
  RECT r{};
  GetWindowRect(hDlg, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(hDlg, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  auto* ctx = reinterpret_cast<PrinterEventSettings*>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
  HMODULE library = ctx ? ctx->resourceLibrary : nullptr;
  WCHAR text[512];
  if (!library) return;
  if (LoadStringW(library, IDS_TRACE_NOTICE_TITLE, text, ARRAYSIZE(text)) > 0) SetWindowTextW(hDlg, text);
  if (GetDlgItem(hDlg, IDC_TRACE_NOTICE_TEXT) && LoadStringW(library, IDS_TRACE_NOTICE_TEXT, text, ARRAYSIZE(text)) > 0)
    SetDlgItemTextW(hDlg, IDC_TRACE_NOTICE_TEXT, text);
  if (GetDlgItem(hDlg, IDC_TRACE_NOTICE_OK) && LoadStringW(library, IDS_TRACE_NOTICE_OK, text, ARRAYSIZE(text)) > 0)
    SetDlgItemTextW(hDlg, IDC_TRACE_NOTICE_OK, text);
}
