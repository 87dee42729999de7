// The device settings page and the About page of the printer's device property sheet.
//
// The device settings page reads the printer's own settings when it opens, on a worker thread
// behind a modal progress dialog, and writes the changed ones back over USB when the user
// applies. The worker works on a copy of the values and on its own printer handle; the page takes
// the copy over only when the worker finished before the progress dialog ended, so a worker that
// outlives its dialog (a printer that answers too slowly) writes nothing the page can see and
// ends on its own. It holds its own reference to this module while it runs, so the DLL stays
// loaded under it even when the sheet's owner frees it, and gives that reference back as it ends.
#include "devicepages.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <strsafe.h>
#include <winspool.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "acl.h"
#include "devicedialogs.h"
#include "langres.h"
#include "linkstatic.h"
#include "pagehelpers.h"
#include "usbpath.h"

namespace {

// ---- Controls ----------------------------------------------------------------------------------

constexpr int IDC_DRIVER_NAME = 1248;
constexpr int IDC_DRIVER_VERSION = 1448;
constexpr int IDC_WEB_LINK = 1255;
constexpr int IDC_SLEEP_TIME = 1393;
constexpr int IDC_AUTO_OFF_TIME = 1394;
constexpr int IDC_AUTO_OFF_CONDITION = 1395;
constexpr int IDC_DEVICE_OPTION = 1503;
constexpr int IDC_SILENT_PRINT = 1462;
constexpr int IDC_TONER_SAVE = 1415;
constexpr int IDC_PAPER_BUTTON = 1387;
constexpr int IDC_ADJUST_BUTTON = 1417;
constexpr int IDC_LEVEL_BUTTON = 6866;
constexpr int IDC_PROGRESS_TEXT = 1573;

constexpr UINT kTimerChanged = 1;
constexpr UINT kTimerProgress = 10;
constexpr DWORD kProgressTimeoutMs = 15000;
constexpr UINT WM_DEVICE_QUERY_DONE = WM_USER + 257;

const ListEntry kSleepTimes[] = {{288, 1}, {287, 5}, {286, 15}, {285, 30}, {266, 60}, {267, 480}};
const ListEntry kAutoOffTimes[] = {{114, 2}, {115, 4}, {128, 8}, {131, 255}};
const ListEntry kAutoOffConditions[] = {{140, 0}, {173, 1}};
const ListEntry kDeviceOptions[] = {{413, 0}, {414, 1}, {415, 2}, {416, 3}, {417, 4}};

const struct {
  int control;
  UINT stringId;
} kDevicePageTexts[] = {
    {1249, 1172}, {1252, 1174}, {1255, 1087}, {1447, 1084}, {1462, 1090}, {1455, 1099},
    {1444, 1088}, {1449, 1091}, {1250, 1095}, {1251, 1100}, {1459, 6838}, {1415, 6504},
    {1511, 6500}, {1387, 6501}, {1504, 6503}, {1417, 6502}, {6866, 6852}, {1536, 6717},
};

const char kPlaceholderEnabled[] = "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_ENABLED -->";
const char kPlaceholderTime[] = "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_TIME -->";
const char kPlaceholderCondition[] = "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_CONDITION -->";

const WCHAR kPageStateProp[] = u"RC8800DevicePage";

void Show(HWND hDlg, int control, bool show) {
  if (HWND h = GetDlgItem(hDlg, control)) ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
void Enable(HWND hDlg, int control, bool enable) {
  if (HWND h = GetDlgItem(hDlg, control)) EnableWindow(h, enable);
}

// ---- The device query worker -------------------------------------------------------------------

// What the page and its worker share. The worker reads into its own copy of the device values,
// on its own printer handle; whichever side lets go last frees the job.
struct QueryJob {
  std::mutex lock;
  int refs = 2;
  bool abandoned = false;  // the progress dialog is gone: tell it nothing
  bool finished = false;
  BOOL result = FALSE;  // of the last request
  HWND progress = nullptr;
  HMODULE module = nullptr;  // the worker's reference to this module
  WCHAR printerName[260] = {};
  std::unique_ptr<UiContext> values{new UiContext{}};
};

// Workers still running. Neither the module's unload nor the sheet's end waits for them: each
// worker holds a reference to the module from before it starts until it ends (it gives it back
// through FreeLibraryAndExitThread), so the module cannot go while one runs, and a page that
// closes abandons its job instead of holding the user up until the device answers. The count
// is for callers that must know no worker is left, such as a machine about to be torn down.
std::mutex g_workersLock;
std::condition_variable g_workersDone;
int g_workersRunning = 0;

void ReleaseJob(QueryJob* job) {
  bool last;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    last = --job->refs == 0;
  }
  if (last) delete job;
}

DWORD WINAPI DeviceQueryThread(LPVOID param) {
  QueryJob* job = static_cast<QueryJob*>(param);
  BOOL result = FALSE;
  HANDLE printer = nullptr;
  if (OpenPrinterW(job->printerName, &printer, nullptr)) {
    UiContext* c = job->values.get();
    int values[AUTO_OFF_VALUE_COUNT] = {g_AclOids[0].defaultValue, g_AclOids[1].defaultValue,
                                        g_AclOids[2].defaultValue};
    AclQueryOids(printer, values, c);
    Sleep(100);
    AclGetSleepTime(printer, c);
    Sleep(100);
    AclGetSilentPrint(printer, c);
    Sleep(100);
    AclGetTonerSave(printer, c);
    Sleep(100);
    AclGetBlockAD(printer, c);
    Sleep(100);
    AclGetBlock9C(printer, c);
    Sleep(100);
    result = AclGetValueFE12(printer, c);
    ClosePrinter(printer);
  }
  {
    std::lock_guard<std::mutex> hold(job->lock);
    job->result = result;
    job->finished = true;
    if (!job->abandoned) PostMessageW(job->progress, WM_DEVICE_QUERY_DONE, 0, 0);
  }
  HMODULE module = job->module;
  ReleaseJob(job);
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    --g_workersRunning;
  }
  g_workersDone.notify_all();
  // The last reference may be this one: the module must not be returned into once it is given
  // back, so giving it back ends the thread.
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

// A reference to the module holding this code, for a worker that may outlive its caller.
HMODULE ReferenceThisModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeviceQueryThread),
                          &module))
    return nullptr;
  return module;
}

// One run of the progress dialog, owned by the page that runs it.
struct ProgressRun {
  UiContext* ctx = nullptr;
  QueryJob* job = nullptr;
  HANDLE thread = nullptr;
  bool adopted = false;  // the worker finished in time and its values are the page's
  BOOL result = FALSE;
};

INT_PTR CALLBACK DeviceProgressProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  ProgressRun* run = reinterpret_cast<ProgressRun*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      run = reinterpret_cast<ProgressRun*>(lParam);
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      // The dialog ends itself when the worker is done or the time is up; it cannot be closed.
      EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      WCHAR text[260];
      if (LoadLanguageString(run->ctx->resourceLibrary, 6414, text, ARRAYSIZE(text)) > 0) SetWindowTextW(hDlg, text);
      SetControlText(hDlg, IDC_PROGRESS_TEXT, run->ctx->resourceLibrary, 6885);
      SetTimer(hDlg, kTimerProgress, kProgressTimeoutMs, nullptr);
      QueryJob* job = new QueryJob;
      job->progress = hDlg;
      job->values->device = run->ctx->device;
      GetPrinterNameOf(run->ctx->printer, job->printerName, ARRAYSIZE(job->printerName));
      run->job = job;
      {
        std::lock_guard<std::mutex> hold(g_workersLock);
        ++g_workersRunning;
      }
      job->module = ReferenceThisModule();  // taken before the worker starts, so no unload slips in
      run->thread = CreateThread(nullptr, 0, DeviceQueryThread, job, 0, nullptr);
      if (!run->thread) {
        if (job->module) FreeLibrary(job->module);
        job->module = nullptr;
        {
          std::lock_guard<std::mutex> hold(g_workersLock);
          --g_workersRunning;
        }
        job->refs = 1;  // the worker never started
        PostMessageW(hDlg, WM_DEVICE_QUERY_DONE, 0, 0);
      }
      return TRUE;
    }
    case WM_DEVICE_QUERY_DONE:
      EndDialog(hDlg, IDOK);
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimerProgress) EndDialog(hDlg, IDOK);
      return TRUE;
    case WM_NOTIFY:
      if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_HELP))
        ShowContextHelp(hDlg, 0, run && run->ctx ? run->ctx->driverName : nullptr);
      return TRUE;
    case WM_DESTROY:
      KillTimer(hDlg, kTimerProgress);
      if (run && run->job) {
        QueryJob* job = run->job;
        {
          std::lock_guard<std::mutex> hold(job->lock);
          job->abandoned = true;
          if (job->finished) {
            run->ctx->device = job->values->device;
            run->adopted = true;
            run->result = job->result;
          }
        }
        ReleaseJob(job);
        run->job = nullptr;
      }
      if (run && run->thread) {
        CloseHandle(run->thread);
        run->thread = nullptr;
      }
      return TRUE;
  }
  return FALSE;
}

// ---- The device settings page ------------------------------------------------------------------

// The printer values the page sends on Apply, each when the printer sent it or the user changed
// it; a value neither read nor changed is never sent, so a page that could not read the printer
// does not put its first entries over the printer's own settings.
enum PageValue { kSleepTimeValue, kSilentPrintValue, kTonerSaveValue, kDeviceOptionValue, kPageValueCount };

// What one device settings page keeps beside its context.
struct DevicePageState {
  UiContext* ctx = nullptr;
  bool autoOffDiffers[2] = {};  // 1394, 1395: the list differs from the printer
  LONG silentPrintFirst = 0;    // the box's state when the page read the printer
  bool deviceShown = false;     // the printer's own settings are on the page
  bool changed[kPageValueCount] = {};  // the user changed the value's control
};

DevicePageState* PageState(HWND hDlg) { return static_cast<DevicePageState*>(GetPropW(hDlg, kPageStateProp)); }

void Changed(HWND hDlg, bool changed) {
  if (changed)
    PropSheet_Changed(GetParent(hDlg), hDlg);
  else
    PropSheet_UnChanged(GetParent(hDlg), hDlg);
}

bool PrinterIsConnection(const UiContext* ctx) {
  WCHAR name[260];
  GetPrinterNameOf(ctx->printer, name, ARRAYSIZE(name));
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'\\') return true;
  return false;
}

// PORT_INFO_2 of every port of the spooler.
std::vector<BYTE> AllPorts(DWORD* count) {
  *count = 0;
  DWORD needed = 0, returned = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
  if (!needed) return {};
  std::vector<BYTE> buf(needed);
  if (!EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &returned)) return {};
  *count = returned;
  return buf;
}

// The monitor name of the printer's port, empty when the port is not found.
std::u16string PortMonitor(const UiContext* ctx) {
  WCHAR port[PORT_NAME_CCH], driver[PORT_NAME_CCH];
  if (!GetPrinterPortAndDriver(ctx->printer, port, driver)) return {};
  DWORD count = 0;
  std::vector<BYTE> buf = AllPorts(&count);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (ports[i].pPortName && lstrcmpiW(ports[i].pPortName, port) == 0 && ports[i].pMonitorName)
      return ports[i].pMonitorName;
  return {};
}

bool IsNetworkPort(const UiContext* ctx) {
  const std::u16string monitor = PortMonitor(ctx);
  return monitor == u"TCPMON.DLL" || monitor.find(u"WSD") != std::u16string::npos || monitor == u"Tavrel TCP MON";
}

void WriteDeviceValue(const UiContext* ctx, const WCHAR* name, int value) {
  WCHAR text[16];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%d", value);
  SetPrinterDataW(ctx->printer, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<LPBYTE>(text),
                  static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)));
}

void ShowOfflineMessage(HWND hDlg, const UiContext* ctx) {
  ShowMessageBoxIds(hDlg, ctx->resourceLibrary, IDS_OFFLINE_CAPTION, IDS_OFFLINE_TEXT, MB_OK | MB_ICONINFORMATION);
}

void DevicePage_Refresh(HWND hDlg, DevicePageState* page) {
  UiContext* ctx = page->ctx;
  const DeviceValues& d = ctx->device;
  ComboSelectByData(hDlg, IDC_SLEEP_TIME, (d.sleepTime[0] << 8) | d.sleepTime[1]);
  CheckDlgButton(hDlg, IDC_SILENT_PRINT, d.silentPrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, IDC_TONER_SAVE, d.tonerSave ? BST_CHECKED : BST_UNCHECKED);
  ctx->silentPrintChecked = page->silentPrintFirst = d.silentPrint ? 1 : 0;
  ctx->tonerSaveChecked = d.tonerSave ? 1 : 0;
  ComboSelectByData(hDlg, IDC_DEVICE_OPTION, d.deviceBlockAD[18]);
  // The option goes back as the printer sent it, also when the list has no entry for it.
  if (d.blockADRead > 18) ctx->device.acByte18 = d.deviceBlockAD[18];
  ComboSelectByData(hDlg, IDC_AUTO_OFF_TIME, d.autoOffTime);
  ComboSelectByData(hDlg, IDC_AUTO_OFF_CONDITION, d.autoOffCondition);
  if (d.autoOffEnabled == 0) {
    for (int id : {1449, 1250, 1251, IDC_AUTO_OFF_TIME, IDC_AUTO_OFF_CONDITION}) Show(hDlg, id, false);
    Enable(hDlg, IDC_AUTO_OFF_TIME, false);
    Enable(hDlg, IDC_AUTO_OFF_CONDITION, false);
  }
}

void DevicePage_Init(HWND hDlg, DevicePageState* page) {
  UiContext* ctx = page->ctx;
  HMODULE lib = ctx->resourceLibrary;
  WCHAR text[260];
  if (LoadLanguageString(lib, 1122, text, ARRAYSIZE(text)) > 0) SetWindowTextW(hDlg, text);
  for (const auto& t : kDevicePageTexts) SetControlText(hDlg, t.control, lib, t.stringId);
  MakeStaticALink(GetDlgItem(hDlg, IDC_WEB_LINK));

  SetIppOverUsbFlag(IsSupportIPPOverUSB());

  SetDlgItemTextW(hDlg, IDC_DRIVER_NAME, ctx->driverName);
  WCHAR version[128];
  GetInstalledDriverVersion(ctx->driverName, version, ARRAYSIZE(version));
  SetDlgItemTextW(hDlg, IDC_DRIVER_VERSION, version);

  Show(hDlg, 1455, false);
  Show(hDlg, 1536, false);
  Enable(hDlg, 1459, false);
  Show(hDlg, 1459, false);

  ComboFillFromIdTable(hDlg, IDC_SLEEP_TIME, ARRAYSIZE(kSleepTimes), kSleepTimes, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_AUTO_OFF_TIME, ARRAYSIZE(kAutoOffTimes), kAutoOffTimes, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_AUTO_OFF_CONDITION, ARRAYSIZE(kAutoOffConditions), kAutoOffConditions, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_DEVICE_OPTION, ARRAYSIZE(kDeviceOptions), kDeviceOptions, -1, lib);
  SendDlgItemMessageW(hDlg, IDC_SLEEP_TIME, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(hDlg, IDC_AUTO_OFF_TIME, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(hDlg, IDC_AUTO_OFF_CONDITION, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(hDlg, IDC_DEVICE_OPTION, CB_SETCURSEL, 2, 0);

  // Only a printer on the USB port monitor's port is asked for its own settings.
  if (PortMonitor(ctx) != u"Dynamic Print Monitor" || ctx->isNetworkConnection) {
    Show(hDlg, 1447, false);
    for (int id : {IDC_SLEEP_TIME, IDC_SILENT_PRINT, IDC_DEVICE_OPTION}) {
      Enable(hDlg, id, false);
      Show(hDlg, id, false);
    }
    for (int id : {1449, 1250, 1251, IDC_AUTO_OFF_TIME, IDC_AUTO_OFF_CONDITION}) Show(hDlg, id, false);
    Enable(hDlg, IDC_AUTO_OFF_TIME, false);
    Enable(hDlg, IDC_AUTO_OFF_CONDITION, false);
    for (int id : {IDC_TONER_SAVE, IDC_PAPER_BUTTON, 1504, 1511, IDC_ADJUST_BUTTON, IDC_LEVEL_BUTTON})
      Show(hDlg, id, false);
    return;
  }
  page->deviceShown = true;
  if (IsPrinterIdle(ctx->printer) != 1) return;

  ProgressRun run;
  run.ctx = ctx;
  DialogBoxParamW(lib, MAKEINTRESOURCEW(IDD_DEVICE_PROGRESS), hDlg, DeviceProgressProc,
                  reinterpret_cast<LPARAM>(&run));
  if (!run.adopted || !run.result)
    ShowMessageBoxIds(hDlg, lib, IDS_READ_FAILED_CAPTION, IDS_READ_FAILED_TEXT, MB_OK | MB_ICONWARNING);
  DevicePage_Refresh(hDlg, page);
}

// Reads (write false) or writes one automatic power-off setting when the printer is idle (a busy
// printer is told about, not asked), then marks the page changed when the list and the printer
// differ. A list whose value the printer did not answer or take differs from it: Apply sends it.
bool SyncAutoOffSetting(HWND hDlg, DevicePageState* page, bool write, int idle, int control, const char* text) {
  UiContext* ctx = page->ctx;
  if (PrinterIsConnection(ctx) || !IsUserAdmin())
    Enable(hDlg, control, false);
  else
    Show(hDlg, control, true);
  int value = 0;
  if (write) value = static_cast<int>(ComboGetSelData(hDlg, control));
  bool result = false;
  if (idle == 1) {
    result = AclSetOids(ctx->printer, &value, write, write ? text : nullptr, write ? nullptr : text) != FALSE;
  } else if (idle == 0) {
    ShowOfflineMessage(hDlg, ctx);
    if (write) SetTimer(hDlg, kTimerChanged, 25, nullptr);
  }
  const bool differs = !result || value != ComboGetSelData(hDlg, control);
  Changed(hDlg, differs);
  page->autoOffDiffers[control == IDC_AUTO_OFF_TIME ? 0 : 1] = differs;
  return result;
}

void RefreshSleepTime(HWND hDlg, DevicePageState* page) {
  UiContext* ctx = page->ctx;
  WORD value = 0;
  const int idle = IsPrinterIdle(ctx->printer);
  if (idle == 1) {
    WORD read = 0;
    if (AclGetSetValue(ctx->printer, &read, FALSE, 0x83)) {
      value = read;
      WriteDeviceValue(ctx, u"SleepTime", read);
    }
  } else if (idle == 0) {
    ShowOfflineMessage(hDlg, ctx);
  }
  Changed(hDlg, value != ComboGetSelData(hDlg, IDC_SLEEP_TIME));
}

// Whether the page has a value of the printer's to send: read from it or changed by the user.
bool Known(const DevicePageState* page, PageValue which, bool read) { return read || page->changed[which]; }

// Sends one of the three printer values and records it as printer data when the printer took it.
// False only when the printer is busy.
bool ApplyDeviceValue(HWND hDlg, DevicePageState* page, bool known, int value, bool skipZero, BYTE command,
                      const WCHAR* name) {
  UiContext* ctx = page->ctx;
  if (!known || IsNetworkPort(ctx) || (skipZero && value == 0) || (PrinterIsConnection(ctx) && !IsUserAdmin()))
    return true;
  const int idle = IsPrinterIdle(ctx->printer);
  if (idle == 1) {
    WORD v = static_cast<WORD>(value);
    if (AclGetSetValue(ctx->printer, &v, TRUE, command)) WriteDeviceValue(ctx, name, value);
  } else if (idle == 0) {
    ShowOfflineMessage(hDlg, ctx);
    SetTimer(hDlg, kTimerChanged, 25, nullptr);
    return false;
  }
  return true;
}

bool ApplySleepTime(HWND hDlg, DevicePageState* page) {
  const DeviceValues& d = page->ctx->device;
  const bool read = d.readValues & DEVICE_READ_SLEEP_TIME;
  // Unchanged, the time goes back as the printer sent it: the list may have no entry for it.
  const int value = page->changed[kSleepTimeValue] ? static_cast<int>(ComboGetSelData(hDlg, IDC_SLEEP_TIME))
                                                   : (d.sleepTime[0] << 8 | d.sleepTime[1]);
  return ApplyDeviceValue(hDlg, page, Known(page, kSleepTimeValue, read), value, true, 0x82, u"SleepTime");
}
bool ApplySilentPrint(HWND hDlg, DevicePageState* page) {
  const bool read = page->ctx->device.readValues & DEVICE_READ_SILENT_PRINT;
  return ApplyDeviceValue(hDlg, page, Known(page, kSilentPrintValue, read),
                          IsDlgButtonChecked(hDlg, IDC_SILENT_PRINT) == BST_CHECKED ? 1 : 0, false, 0x86,
                          u"SilentPrint");
}
bool ApplyTonerSave(HWND hDlg, DevicePageState* page) {
  const bool read = page->ctx->device.readValues & DEVICE_READ_TONER_SAVE;
  return ApplyDeviceValue(hDlg, page, Known(page, kTonerSaveValue, read), page->ctx->tonerSaveChecked ? 1 : 0, false,
                          0x98, u"SaveToner");
}

void DevicePage_Apply(HWND hDlg, DevicePageState* page) {
  // A page that does not show the printer's settings has nothing of the printer's to send: the
  // hidden lists hold only their first entries, and a connection's port names a device of
  // another computer.
  if (!page->deviceShown) return;
  UiContext* ctx = page->ctx;
  const int idle = IsPrinterIdle(ctx->printer);
  // The first busy answer stops Apply: the user is told once and nothing more is sent.
  if (!ApplySleepTime(hDlg, page) || !ApplySilentPrint(hDlg, page) || !ApplyTonerSave(hDlg, page)) return;
  if (Known(page, kDeviceOptionValue, ctx->device.blockADRead > 18)) {
    if (idle == 0) {
      ShowOfflineMessage(hDlg, ctx);
      SetTimer(hDlg, kTimerChanged, 25, nullptr);
      return;
    }
    AclSetBlockAC(ctx);
  }
  if (idle == 0) return;
  int enabled = 0;
  if (!AclSetOids(ctx->printer, &enabled, FALSE, nullptr, kPlaceholderEnabled) || enabled == 0) return;
  if (page->autoOffDiffers[0] &&
      !SyncAutoOffSetting(hDlg, page, true, idle, IDC_AUTO_OFF_TIME, "OID_PLATFORM_AUTO_SHUTDOWN_TIME"))
    return;
  if (page->autoOffDiffers[1])
    SyncAutoOffSetting(hDlg, page, true, idle, IDC_AUTO_OFF_CONDITION, "OID_PLATFORM_AUTO_SHUTDOWN_CONDITION");
}

void OpenWebSite(HWND hDlg) { ShellExecuteW(hDlg, u"open", DEVICE_PAGE_WEB_SITE, nullptr, nullptr, SW_SHOWNORMAL); }

void RunDeviceDialog(HWND hDlg, DevicePageState* page, UINT id, DLGPROC proc) {
  DeviceDialogParam param{0, page->ctx};
  DialogBoxParamW(page->ctx->resourceLibrary, MAKEINTRESOURCEW(id), hDlg, proc, reinterpret_cast<LPARAM>(&param));
  Changed(hDlg, true);
}

void DevicePage_Command(HWND hDlg, DevicePageState* page, int control, int code) {
  UiContext* ctx = page->ctx;
  switch (control) {
    case IDC_WEB_LINK:
      if (code == STN_CLICKED) OpenWebSite(hDlg);
      break;
    case IDC_PAPER_BUTTON:
      if (code == BN_CLICKED) RunDeviceDialog(hDlg, page, IDD_DEVICE_PAPER, DevicePaperDialogProc);
      break;
    case IDC_ADJUST_BUTTON:
      if (code == BN_CLICKED) RunDeviceDialog(hDlg, page, IDD_DEVICE_ADJUST, DeviceAdjustDialogProc);
      break;
    case IDC_LEVEL_BUTTON:
      if (code == BN_CLICKED) RunDeviceDialog(hDlg, page, IDD_DEVICE_LEVEL, DeviceLevelDialogProc);
      break;
    case IDC_SLEEP_TIME:
      if (code == CBN_SELCHANGE) {
        page->changed[kSleepTimeValue] = true;
        RefreshSleepTime(hDlg, page);
      }
      break;
    case IDC_AUTO_OFF_TIME:
      if (code == CBN_SELCHANGE)
        SyncAutoOffSetting(hDlg, page, false, IsPrinterIdle(ctx->printer), control, kPlaceholderTime);
      break;
    case IDC_AUTO_OFF_CONDITION:
      if (code == CBN_SELCHANGE)
        SyncAutoOffSetting(hDlg, page, false, IsPrinterIdle(ctx->printer), control, kPlaceholderCondition);
      break;
    case IDC_TONER_SAVE:
      page->changed[kTonerSaveValue] = true;
      ctx->tonerSaveChecked = IsDlgButtonChecked(hDlg, IDC_TONER_SAVE) == BST_CHECKED;
      SetTimer(hDlg, kTimerChanged, 25, nullptr);
      break;
    case IDC_SILENT_PRINT:
      page->changed[kSilentPrintValue] = true;
      ctx->silentPrintChecked = IsDlgButtonChecked(hDlg, IDC_SILENT_PRINT) == BST_CHECKED;
      Changed(hDlg, ctx->silentPrintChecked != page->silentPrintFirst);
      SetTimer(hDlg, kTimerChanged, 25, nullptr);
      break;
    case IDC_DEVICE_OPTION:
      if (code == CBN_SELCHANGE) {
        page->changed[kDeviceOptionValue] = true;
        ctx->device.acByte18 = static_cast<BYTE>(ComboGetSelData(hDlg, IDC_DEVICE_OPTION));
      }
      SetTimer(hDlg, kTimerChanged, 25, nullptr);
      break;
  }
}

DWORD DevicePageHelpTopic(int control) {
  switch (control) {
    case 1393:
    case 1447:
      return 1171;
    case 1444:
    case 1255:
    case 1387:
      return 1170;
    case 1455:
      return 1200;
    case 1462:
      return 1179;
  }
  return 0;
}

// ---- The About page ----------------------------------------------------------------------------

const struct {
  int control;
  UINT stringId;
} kAboutPageTexts[] = {{IDOK, 1115}, {1249, 1172}, {1255, 1087}, {1252, 1174}, {1444, 1122}};

DWORD AboutHelpTopic(int control) { return control == 1 ? 105 : control == IDC_WEB_LINK ? 5201 : 0; }

}  // namespace

BOOL WaitForDeviceQueryWorkers(DWORD timeout_ms) {
  std::unique_lock<std::mutex> hold(g_workersLock);
  return g_workersDone.wait_for(hold, std::chrono::milliseconds(timeout_ms), [] { return g_workersRunning == 0; });
}

INT_PTR CALLBACK DeviceSettingsPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  DevicePageState* page = msg == WM_INITDIALOG ? nullptr : PageState(hDlg);
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      UiContext* ctx = psp ? reinterpret_cast<UiContext*>(psp->lParam) : nullptr;
      if (!ctx) return TRUE;
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
      page = new DevicePageState;
      page->ctx = ctx;
      SetPropW(hDlg, kPageStateProp, page);
      DevicePage_Init(hDlg, page);
      return TRUE;
    }
    case WM_COMMAND:
      if (page) DevicePage_Command(hDlg, page, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimerChanged) {
        KillTimer(hDlg, kTimerChanged);
        Changed(hDlg, true);
      }
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (!page || !nm) return FALSE;
      switch (nm->code) {
        case PSN_APPLY:
          DevicePage_Apply(hDlg, page);
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
          return TRUE;
        case PSN_RESET:
          page->ctx->applyOnRelease = FALSE;
          return TRUE;
        case PSN_HELP:
          ShowContextHelp(hDlg, 511, page->ctx ? page->ctx->driverName : nullptr);
          return TRUE;
      }
      return FALSE;
    }
    case WM_HELP: {
      const HELPINFO* hi = reinterpret_cast<const HELPINFO*>(lParam);
      if (page && hi && hi->iContextType == HELPINFO_WINDOW) {
        if (const DWORD topic = DevicePageHelpTopic(hi->iCtrlId))
          ShowContextHelp(static_cast<HWND>(hi->hItemHandle), topic, page->ctx ? page->ctx->driverName : nullptr);
      }
      return TRUE;
    }
    case WM_DESTROY:
      if (page) {
        RemovePropW(hDlg, kPageStateProp);
        delete page;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK AboutPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  const UiContext* ctx = reinterpret_cast<const UiContext*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      ctx = psp ? reinterpret_cast<const UiContext*>(psp->lParam) : nullptr;
      if (!ctx) return TRUE;
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
      WCHAR text[260];
      if (LoadLanguageString(ctx->resourceLibrary, 1444, text, ARRAYSIZE(text)) > 0) SetWindowTextW(hDlg, text);
      for (const auto& t : kAboutPageTexts) SetControlText(hDlg, t.control, ctx->resourceLibrary, t.stringId);
      MakeStaticALink(GetDlgItem(hDlg, IDC_WEB_LINK));
      for (int id : {1312, 1417, 1066, 1112}) Show(hDlg, id, false);
      SetDlgItemTextW(hDlg, IDC_DRIVER_NAME, ctx->driverName);
      WCHAR version[128];
      GetInstalledDriverVersion(ctx->driverName, version, ARRAYSIZE(version));
      SetDlgItemTextW(hDlg, IDC_DRIVER_VERSION, version);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(hDlg, LOWORD(wParam));
          return TRUE;
        case IDC_WEB_LINK:
          if (HIWORD(wParam) == STN_CLICKED) OpenWebSite(hDlg);
          return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (nm && nm->code == static_cast<UINT>(PSN_HELP)) {
        ShowContextHelp(hDlg, 9106, ctx ? ctx->driverName : nullptr);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP: {
      const HELPINFO* hi = reinterpret_cast<const HELPINFO*>(lParam);
      if (hi && hi->iContextType == HELPINFO_WINDOW) {
        if (const DWORD topic = AboutHelpTopic(hi->iCtrlId)) ShowContextHelp(hDlg, topic, ctx ? ctx->driverName : nullptr);
      }
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      const POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      for (int id : {1, IDC_WEB_LINK}) {
        HWND item = GetDlgItem(hDlg, id);
        RECT r;
        if (item && IsWindowVisible(item) && GetWindowRect(item, &r) && PtInRect(&r, pt)) {
          ShowContextHelp(nullptr, AboutHelpTopic(id), ctx ? ctx->driverName : nullptr);
          return TRUE;
        }
      }
      return FALSE;
    }
  }
  return FALSE;
}
