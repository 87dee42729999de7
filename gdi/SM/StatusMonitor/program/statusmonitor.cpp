// rc8800gdism: the status monitor. One hidden process per session: its window (found by class)
// takes the job notices of the printer UI, its worker polls the watched printers every two
// seconds, and each judged record may start, refresh or close the printer's pop-up.
#include <afxcmn.h>
#include <afxwin.h>
#include <commctrl.h>
#include <machineinfo.h>
#include <privateprofile.h>
#include <shellapi.h>
#include <strsafe.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor.h"
#include "multilancom.h"
#include "querystatus.h"
#include "statuskeys.h"

namespace keys = statuskeys;

namespace {

enum : UINT {
  IDD_STATUSMONITOR = 102,
  IDD_ABOUT = 104,
  IDD_DEVICEINFO = 159,
  IDI_MONITOR = 128,
  IDC_ABOUT_BUTTON = 1001,
  IDC_HIDE_BUTTON = 1000,
  IDC_PRINTER_LIST = 1002,
  IDC_EXTRA_BUTTON = 1127,
  IDC_CAPTION_TEXT = 1126,
  IDS_LINK_TARGET = 1011,
  IDS_POPUP_TITLE_TAIL = 1014,
  IDS_NO_STATUS = 1041,
  IDS_CAPTION = 1114,
  IDS_COLUMN_PRINTER = 1115,
  IDS_COLUMN_STATUS = 1116,
  IDS_COLUMN_PORT = 1118,
  IDS_DEVICE_INFO = 1126,
  ID_FOCUS = 32771,
  ID_OPEN_LINK = 32772,
  ID_ABOUT = 32773,
  ID_EXIT = 32774,
  ID_DEVICE_INFO = 32775,
  ID_OPEN_POPUP = 32776,
};

// How long the exit waits for the pop-ups to close.
constexpr DWORD kPopupCloseWaitMs = 5000;

CString LoadText(UINT id) {
  WCHAR text[256] = {};
  LoadStringW(AfxGetResourceHandle(), id, text, ARRAYSIZE(text));
  return text;
}

void Trace(LPCWSTR text) { OutputDebugStringW(text); }

// The row record of the list: owned by the window.
struct RowData {
  WCHAR szPrinterName[260];
  WCHAR szStatusText[64];
  WCHAR szPort[128];
  DWORD bLink;
  DWORD nPortType;
};

class CStatusMonitorApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  WCHAR m_szComputerName[32] = {};
  bool m_bQuiet = false;
  HANDLE m_hMutex = nullptr;
  HMODULE m_hLangLib = nullptr;
};

CStatusMonitorApp theApp;

class CStatusMonitorDlg : public CDialog {
 public:
  CStatusMonitorDlg() : CDialog(IDD_STATUSMONITOR) {}

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnCancel() override {}
  void OnOK() override {}

  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnClose() {}
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* cds);
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  afx_msg LRESULT OnJudgePrintStatus(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnListRefresh(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLinkClick(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAccepted(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnJobNotice(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnExitMessage(WPARAM, LPARAM) {
    ExitMonitor();
    return 0;
  }
  afx_msg void OnFocusCommand();
  afx_msg void OnOpenLink();
  afx_msg void OnAbout();
  afx_msg void OnExitCommand() { ExitMonitor(); }
  afx_msg void OnDeviceInfo() { ShowDeviceInfo(); }
  afx_msg void OnOpenPopupCommand() { OpenStatusPopup(m_nSelectedRow); }
  afx_msg void OnNothing() {}
  DECLARE_MESSAGE_MAP()

 private:
  void ExitMonitor();
  void ShowDeviceInfo();
  void OpenStatusPopup(int row);
  void StartPopup(LPCWSTR printer);
  void RefreshPrinterList(const _ITEMDATA* items, int count);
  void FreeRows();
  void Remember(const _ITEMDATA& item);

  CListCtrl m_list;
  CThreadQueryStatus* m_pWorker = nullptr;
  UINT_PTR m_nTimer = 0;
  CDialog* m_pAbout = nullptr;
  CDialog* m_pDeviceInfo = nullptr;
  int m_nSelectedRow = 0;
  WCHAR m_szDeviceInfoBox[256] = {};
  // The latest judged record of each printer, in the order they first came.
  std::vector<_ITEMDATA> m_records;
};

BEGIN_MESSAGE_MAP(CStatusMonitorDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_COPYDATA()
  ON_WM_HELPINFO()
  ON_WM_WINDOWPOSCHANGED()
  ON_MESSAGE(WM_SM_JUDGE_STATUS, OnJudgePrintStatus)
  ON_MESSAGE(WM_SM_LIST_REFRESH, OnListRefresh)
  ON_MESSAGE(WM_SM_LINK_CLICK, OnLinkClick)
  ON_MESSAGE(WM_SM_DEACTIVATE, OnAccepted)
  ON_MESSAGE(WM_SM_JOB_NOTICE, OnJobNotice)
  ON_MESSAGE(WM_SM_EXIT, OnExitMessage)
  ON_COMMAND(ID_FOCUS, OnFocusCommand)
  ON_COMMAND(ID_OPEN_LINK, OnOpenLink)
  ON_COMMAND(ID_ABOUT, OnAbout)
  ON_COMMAND(IDC_ABOUT_BUTTON, OnAbout)
  ON_COMMAND(ID_EXIT, OnExitCommand)
  ON_COMMAND(ID_DEVICE_INFO, OnDeviceInfo)
  ON_COMMAND(ID_OPEN_POPUP, OnOpenPopupCommand)
  ON_COMMAND(IDC_HIDE_BUTTON, OnNothing)
  ON_COMMAND(IDC_EXTRA_BUTTON, OnNothing)
END_MESSAGE_MAP()

int CStatusMonitorDlg::OnCreate(LPCREATESTRUCTW cs) {
  if (CDialog::OnCreate(cs) == -1) {
    WCHAR line[64];
    StringCchPrintfW(line, ARRAYSIZE(line), u"errorNum:  %d\n", static_cast<int>(GetLastError()));
    Trace(line);
    return -1;
  }
  BuildStatusPaths();
  ::SetWindowTextW(m_hWnd, LoadText(IDS_CAPTION));
  if (theApp.m_bQuiet) ::PostMessageW(m_hWnd, WM_SM_DEACTIVATE, 0, 0);
  m_pWorker = static_cast<CThreadQueryStatus*>(AfxBeginThread(RUNTIME_CLASS(CThreadQueryStatus),
                                                              THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  if (m_pWorker) {
    m_pWorker->m_hNotifyWnd = m_hWnd;
    m_pWorker->m_hResLib = AfxGetResourceHandle();
    m_pWorker->ResumeThread();
  }
  m_nTimer = ::SetTimer(m_hWnd, kPollTimerId, kPollIntervalMs, nullptr);
  if (!theApp.m_bQuiet && m_pWorker) m_pWorker->PostThreadMessage(WM_SM_QUERY, 0, 0);
  return 0;
}

BOOL CStatusMonitorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HICON icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_MONITOR))) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  if (HWND list = ::GetDlgItem(m_hWnd, IDC_PRINTER_LIST)) {
    m_list.Attach(list);
    m_list.InsertColumn(0, LoadText(IDS_COLUMN_PRINTER), LVCFMT_LEFT, 155);
    m_list.InsertColumn(1, LoadText(IDS_COLUMN_STATUS), LVCFMT_LEFT, 170);
    m_list.InsertColumn(2, LoadText(IDS_COLUMN_PORT), LVCFMT_LEFT, 95);
    m_list.SetBkColor(RGB(255, 255, 255));
  }
  ::SetDlgItemTextW(m_hWnd, IDC_CAPTION_TEXT, LoadText(IDS_CAPTION));
  // Never shown: no size, no place on the taskbar.
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(m_hWnd, SW_HIDE);
  const LONG_PTR ex = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
  if (GetOsVersionClass() > 8) ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD);
  return TRUE;
}

// The dialog manager shows a modal dialog when its queue first runs empty; this one stays hidden.
void CStatusMonitorDlg::OnWindowPosChanged(WINDOWPOS* pos) {
  if (pos && (pos->flags & SWP_SHOWWINDOW)) ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CStatusMonitorDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_SM_ACTIVATE) {
    ::SetFocus(m_hWnd);
    return TRUE;
  }
  if (pMsg->message == WM_SM_EXIT) {
    ExitMonitor();
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CStatusMonitorDlg::OnTimer(UINT_PTR id) {
  if (id == kPollTimerId && m_pWorker) PostThreadMessageW(m_pWorker->m_nThreadID, WM_SM_QUERY, 0, 0);
}

BOOL CStatusMonitorDlg::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  WCHAR printer[MAX_PATH];
  if (!PrinterNameFromCopyData(cds, printer)) return FALSE;
  WriteStatusKey(printer, keys::kCheckTimes, u"0");
  WriteStatusKey(printer, keys::kWakeup, u"0");
  return TRUE;
}

void CStatusMonitorDlg::Remember(const _ITEMDATA& item) {
  for (_ITEMDATA& r : m_records)
    if (wcscmp(r.szPrinterName, item.szPrinterName) == 0) {
      r = item;
      return;
    }
  m_records.push_back(item);
}

LRESULT CStatusMonitorDlg::OnJudgePrintStatus(WPARAM wParam, LPARAM lParam) {
  _ITEMDATA item;
  // Only records this process's worker handed over are judged.
  if (!TheJudgeHandoff().Take(wParam, &item)) return 0;
  WCHAR title[MAX_PATH];
  PopupTitle(item.szPrinterName, LoadText(IDS_POPUP_TITLE_TAIL), title);
  const JudgeInputs in = RecordJudgement(item, theApp.m_szComputerName);
  HWND popup = FindWindowW(kPopupClass, title);
  switch (DecidePopup(in, popup != nullptr, lParam)) {
    case PopupAction::kRefreshStatus:
      Trace(u"---------SD is be WM_SD_STATUS_CHANGE line:1007\n");
      ::PostMessageW(popup, WM_SD_STATUS_CHANGE, 0, 0);
      break;
    case PopupAction::kRefreshToner:
      Trace(u"---------SD is be PRINTINFO_REFRESH line 1015\n");
      ::PostMessageW(popup, WM_SD_STATUS_CHANGE, PRINTINFO_REFRESH, 0);
      break;
    case PopupAction::kClose:
      ::PostMessageW(popup, WM_SD_CLOSE, 0, 0);
      Trace(u"---------SD is be close\n");
      break;
    case PopupAction::kStart:
      WriteStatusKey(item.szPrinterName, keys::kRunMode, u"0");
      StartPopup(item.szPrinterName);
      break;
    case PopupAction::kNothing: break;
  }
  Trace(popup ? u"---------SD is live\n" : u"---------SD no live\n");
  // Nothing else fills the list: it shows the records the window holds.
  Remember(item);
  RefreshPrinterList(m_records.data(), static_cast<int>(m_records.size()));
  return 0;
}

// Nothing in the system sends this: an array arriving here was made by no one the window knows,
// so it is neither read nor freed.
LRESULT CStatusMonitorDlg::OnListRefresh(WPARAM, LPARAM) { return 0; }

LRESULT CStatusMonitorDlg::OnLinkClick(WPARAM wParam, LPARAM) {
  OpenStatusPopup(static_cast<int>(wParam));
  return 0;
}

void CStatusMonitorDlg::FreeRows() {
  if (!m_list.m_hWnd) return;
  for (int i = 0; i < m_list.GetItemCount(); ++i) delete reinterpret_cast<RowData*>(m_list.GetItemData(i));
  m_list.DeleteAllItems();
}

void CStatusMonitorDlg::RefreshPrinterList(const _ITEMDATA* items, int count) {
  if (!m_list.m_hWnd) return;
  const CString noStatus = LoadText(IDS_NO_STATUS);
  auto statusOf = [&](const _ITEMDATA& it) -> LPCWSTR { return it.szStatusText[0] ? it.szStatusText : static_cast<LPCWSTR>(noStatus); };
  bool same = m_list.GetItemCount() == count;
  for (int i = 0; same && i < count; ++i)
    same = m_list.GetItemText(i, 0) == items[i].szPrinterName && m_list.GetItemText(i, 1) == statusOf(items[i]) &&
           m_list.GetItemText(i, 2) == items[i].szPort;
  if (same) return;
  FreeRows();
  for (int i = 0; i < count; ++i) {
    const _ITEMDATA& it = items[i];
    auto* row = new RowData{};
    lstrcpynW(row->szPrinterName, it.szPrinterName, ARRAYSIZE(row->szPrinterName));
    lstrcpynW(row->szStatusText, statusOf(it), ARRAYSIZE(row->szStatusText));
    lstrcpynW(row->szPort, it.szPort, ARRAYSIZE(row->szPort));
    row->bLink = it.wStatus != SC_OFFLINE;
    row->nPortType = GetPrivateProfileIntW(it.szPrinterName, keys::kPortType, 0, g_szStatusIniFile);
    const int at = m_list.InsertItem(i, it.szPrinterName);
    m_list.SetItemText(at, 1, statusOf(it));
    m_list.SetItemText(at, 2, it.szPort);
    m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(row));
  }
}

void CStatusMonitorDlg::StartPopup(LPCWSTR printer) {
  WCHAR program[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, program, ARRAYSIZE(program));
  if (n == 0 || n >= ARRAYSIZE(program)) return;
  if (WCHAR* slash = wcsrchr(program, u'\\')) slash[1] = 0;
  if (FAILED(StringCchCatW(program, ARRAYSIZE(program), kPopupProgram))) return;
  Trace(u"----------open the SD ---------\n");
  Trace(program);
  Trace(printer);
  ShellExecuteW(nullptr, nullptr, program, printer, nullptr, SW_SHOWNORMAL);
}

void CStatusMonitorDlg::OpenStatusPopup(int row) {
  if (!m_list.m_hWnd || row < 0 || row >= m_list.GetItemCount()) return;
  WCHAR printer[260];
  lstrcpynW(printer, m_list.GetItemText(row, 0), ARRAYSIZE(printer));
  WriteStatusKey(printer, keys::kRunMode, u"1");
  WCHAR title[MAX_PATH];
  PopupTitle(printer, LoadText(IDS_POPUP_TITLE_TAIL), title);
  if (HWND popup = FindWindowW(kPopupClass, title)) {
    ::SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    ::SetWindowPos(popup, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    return;
  }
  StartPopup(printer);
}

void CStatusMonitorDlg::OnFocusCommand() {
  if (m_pAbout && m_pAbout->m_hWnd) m_pAbout->EndDialog(IDCANCEL);
  ::SetFocus(m_hWnd);
}

void CStatusMonitorDlg::OnOpenLink() {
  ShellExecuteW(nullptr, u"open", LoadText(IDS_LINK_TARGET), nullptr, nullptr, SW_SHOWNORMAL);
}

void CStatusMonitorDlg::OnAbout() {
  if (m_pAbout) return;
  m_pAbout = new CDialog(IDD_ABOUT, this);
  m_pAbout->DoModal();
  delete m_pAbout;
  m_pAbout = nullptr;
}

void CStatusMonitorDlg::ShowDeviceInfo() {
  HMODULE lib = LoadComLib();
  if (m_list.m_hWnd && m_nSelectedRow < m_list.GetItemCount()) {
    WCHAR printer[260], port[128];
    lstrcpynW(printer, m_list.GetItemText(m_nSelectedRow, 0), ARRAYSIZE(printer));
    GetPrivateProfileStringW(printer, keys::kPortName, u"", port, ARRAYSIZE(port), g_szStatusIniFile);
    if (GetPrivateProfileIntW(printer, keys::kPortType, 0, g_szStatusIniFile) == 1) {
      StaticInfoBlock block{};
      MultiLanCom::GetUSBStaticStatus(lib, &block, port);
      StringCchPrintfW(m_szDeviceInfoBox, ARRAYSIZE(m_szDeviceInfoBox), u"%s%d.%d.%d.%d",
                       static_cast<LPCWSTR>(LoadText(IDS_DEVICE_INFO)), block.byVersion[0], block.byVersion[1],
                       block.byVersion[2], block.byVersion[3]);
      Trace(m_szDeviceInfoBox);
    }
  }
  if (lib) FreeLibrary(lib);
  if (m_pDeviceInfo) return;
  m_pDeviceInfo = new CDialog(IDD_DEVICEINFO, this);
  m_pDeviceInfo->DoModal();
  delete m_pDeviceInfo;
  m_pDeviceInfo = nullptr;
  m_szDeviceInfoBox[0] = 0;
}

void CStatusMonitorDlg::ExitMonitor() {
  if (m_nTimer) {
    ::KillTimer(m_hWnd, kPollTimerId);
    m_nTimer = 0;
  }
  if (m_pAbout && m_pAbout->m_hWnd) m_pAbout->EndDialog(IDCANCEL);
  if (m_pDeviceInfo && m_pDeviceInfo->m_hWnd) m_pDeviceInfo->EndDialog(IDCANCEL);
  // Each pop-up is asked once to close; pop-ups that do not close are waited for at most a while.
  std::vector<HWND> asked;
  const ULONGLONG deadline = GetTickCount64() + kPopupCloseWaitMs;
  for (;;) {
    bool left = false;
    for (HWND popup = FindWindowExW(nullptr, nullptr, kPopupClass, nullptr); popup;
         popup = FindWindowExW(nullptr, popup, kPopupClass, nullptr)) {
      left = true;
      if (std::find(asked.begin(), asked.end(), popup) != asked.end()) continue;
      ::PostMessageW(popup, WM_SD_CLOSE, 1, 0);
      asked.push_back(popup);
    }
    if (!left || GetTickCount64() >= deadline) break;
    Sleep(50);
  }
  DeleteFileW(g_szStatusIniFile);
  EndDialog(IDCANCEL);
}

void CStatusMonitorDlg::OnDestroy() {
  FreeRows();
  if (m_list.m_hWnd) m_list.Detach();
  CDialog::OnDestroy();
}

BOOL CStatusMonitorApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  if (!m_lpCmdLine || !m_lpCmdLine[0]) return FALSE;
  m_bQuiet = wcscmp(m_lpCmdLine, kQuietStart) == 0;
  WCHAR line[320];
  StringCchPrintfW(line, ARRAYSIZE(line), u"-------SM-----SM get the Argument is %s\n", m_lpCmdLine);
  Trace(line);

  WCHAR langPath[MAX_PATH];
  SelectLanguageLibrary(langPath);
  m_hLangLib = LoadLibraryW(langPath);
  if (!m_hLangLib) {
    MessageBoxW(nullptr, u"Initialization failed, please re-start the printer status monitor.", u"Status Monitor",
                MB_OK);
    return FALSE;
  }
  AfxSetResourceHandle(m_hLangLib);

  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion > 5) {
    using Filter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto filter = reinterpret_cast<Filter>(
            GetProcAddress(GetModuleHandleW(u"user32.dll"), "ChangeWindowMessageFilter")))
      filter(WM_SM_ACTIVATE, MSGFLT_ADD);
  }

  m_hMutex = CreateMutexW(nullptr, FALSE, kMonitorMutexName);
  if (!m_hMutex) return FALSE;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    return FALSE;
  }

  RegisterDialogClassAs(kMonitorClass);
  DWORD size = ARRAYSIZE(m_szComputerName);
  GetComputerNameW(m_szComputerName, &size);
  LoadModelList();

  CStatusMonitorDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

}  // namespace
