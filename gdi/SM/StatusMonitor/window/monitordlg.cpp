#include "monitordlg.h"

#include <afxcmn.h>
#include <commctrl.h>
#include <machineinfo.h>
#include <privateprofile.h>
#include <shellapi.h>
#include <strsafe.h>

#include <algorithm>

#include "multilancom.h"
#include "statuskeys.h"

namespace keys = statuskeys;

namespace {

enum : UINT {
  IDD_STATUSMONITOR = 102,
  IDI_MONITOR = 128,
  IDB_BACKGROUND = 131,
  IDB_ABOUT = 132,
  IDB_ABOUT_HOVER = 133,
  IDB_ABOUT_PRESSED = 134,
  IDB_HIDE = 152,
  IDB_HIDE_HOVER = 153,
  IDB_HIDE_PRESSED = 154,
  IDB_CLOSE_HOVER = 157,
  IDB_CLOSE = 158,
  IDC_ABOUT_BUTTON = 1001,
  IDC_HIDE_BUTTON = 1000,
  IDC_PRINTER_LIST = 1002,
  IDC_EXTRA_BUTTON = 1127,
  IDC_CAPTION_TEXT = 1126,
  IDC_ABOUT_CLOSE = 1004,
  IDC_DEVICE_INFO_CLOSE = 1130,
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

// The query thread's answer: device information is in (private to the window).
constexpr UINT WM_SM_DEVICE_INFO = WM_USER + 30;

// How long the exit waits for the pop-ups to close.
constexpr DWORD kPopupCloseWaitMs = 5000;
// How long the window's end waits for the worker's current pass: one device time-out and a margin.
constexpr DWORD kWorkerEndWaitMs = 35000;

CString LoadText(UINT id) {
  WCHAR text[256] = {};
  LoadStringW(AfxGetResourceHandle(), id, text, ARRAYSIZE(text));
  return text;
}

void Trace(LPCWSTR text) { OutputDebugStringW(text); }

// Closes an open box as its own close button does.
void CloseBox(CDialog* box, int closeButton) {
  if (!box || !box->m_hWnd) return;
  box->SendMessage(WM_COMMAND, MAKEWPARAM(closeButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box->m_hWnd, closeButton)));
}

}  // namespace

// What a device-information query's thread needs; the thread owns it.
struct CStatusMonitorDlg::DeviceInfoJob {
  std::shared_ptr<DeviceInfoQuery> query;
  std::u16string prefix, port;
  int portType;
  HWND window;
};

DWORD WINAPI CStatusMonitorDlg::AskDeviceInfo(LPVOID param) {
  std::unique_ptr<DeviceInfoJob> job(static_cast<DeviceInfoJob*>(param));
  job->query->text = DeviceInfoText(job->prefix.c_str(), job->portType, job->port.c_str());
  job->query->done = true;
  ::PostMessageW(job->window, WM_SM_DEVICE_INFO, 0, 0);
  return 0;
}

CStatusMonitorDlg::CStatusMonitorDlg(bool quiet, LPCWSTR computerName)
    : CDialog(IDD_STATUSMONITOR), m_bQuiet(quiet), m_pComputerName(computerName ? computerName : u"") {}

void CStatusMonitorDlg::RegisterWindowClass() { RegisterDialogClassAs(kMonitorClass); }

BEGIN_MESSAGE_MAP(CStatusMonitorDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_WM_NCHITTEST()
  ON_WM_COPYDATA()
  ON_WM_HELPINFO()
  ON_WM_WINDOWPOSCHANGED()
  ON_MESSAGE(WM_SM_JUDGE_STATUS, OnJudgePrintStatus)
  ON_MESSAGE(WM_SM_LIST_REFRESH, OnListRefresh)
  ON_MESSAGE(WM_SM_LINK_CLICK, OnLinkClick)
  ON_MESSAGE(WM_SM_DEVICE_INFO, OnDeviceInfoReady)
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
  if (m_bQuiet) ::PostMessageW(m_hWnd, WM_SM_DEACTIVATE, 0, 0);
  m_pWorker = static_cast<CThreadQueryStatus*>(AfxBeginThread(RUNTIME_CLASS(CThreadQueryStatus),
                                                              THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  if (m_pWorker) {
    m_pWorker->m_bAutoDelete = FALSE;  // the window ends it (OnDestroy)
    m_pWorker->m_hNotifyWnd = m_hWnd;
    m_pWorker->m_hResLib = AfxGetResourceHandle();
    m_pWorker->ResumeThread();
  }
  m_nTimer = ::SetTimer(m_hWnd, kPollTimerId, kPollIntervalMs, nullptr);
  if (!m_bQuiet && m_pWorker) m_pWorker->PostThreadMessage(WM_SM_QUERY, 0, 0);
  return 0;
}

BOOL CStatusMonitorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_MONITOR));
  if (m_hIcon) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  }
  if (m_btnAbout.SubclassDlgItem(IDC_ABOUT_BUTTON, this)) m_btnAbout.SetBitmaps(IDB_ABOUT, IDB_ABOUT_PRESSED, IDB_ABOUT_HOVER);
  if (m_btnHide.SubclassDlgItem(IDC_HIDE_BUTTON, this)) m_btnHide.SetBitmaps(IDB_HIDE, IDB_HIDE_PRESSED, IDB_HIDE_HOVER);
  if (m_btnClose.SubclassDlgItem(IDC_EXTRA_BUTTON, this)) m_btnClose.SetBitmaps(IDB_CLOSE, IDB_CLOSE_HOVER, IDB_CLOSE_HOVER);
  if (m_list.SubclassDlgItem(IDC_PRINTER_LIST, this)) {
    // The rows were measured before the list was ours: measure them again by its font.
    m_list.SendMessage(WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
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

void CStatusMonitorDlg::OnPaint() {
  if (!(GetStyle() & WS_MINIMIZE)) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (m_hIcon) DrawIcon(dc.m_hDC, x, y, m_hIcon);
}

HCURSOR CStatusMonitorDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

BOOL CStatusMonitorDlg::OnEraseBkgnd(CDC* pDC) {
  CStatusSkinDlg::EraseWithSkin(this, pDC, IDB_BACKGROUND);
  return TRUE;
}

HBRUSH CStatusMonitorDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The kind OnCtlColor gets is the message's distance from WM_CTLCOLORMSGBOX.
  if (nCtlColor != WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX) return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

LRESULT CStatusMonitorDlg::OnNcHitTest(CPoint point) {
  return CStatusSkinDlg::HitTestBody(this, point, CDialog::OnNcHitTest(point));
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
  const JudgeInputs in = RecordJudgement(item, m_pComputerName);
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
  for (int i = 0; i < m_list.GetItemCount(); ++i) delete reinterpret_cast<LinkRowData*>(m_list.GetItemData(i));
  m_list.DeleteAllItems();
}

void CStatusMonitorDlg::RefreshPrinterList(const _ITEMDATA* items, int count) {
  if (!m_list.m_hWnd) return;
  const CString noStatus = LoadText(IDS_NO_STATUS);
  auto statusOf = [&](const _ITEMDATA& it) -> LPCWSTR {
    return it.szStatusText[0] ? it.szStatusText : static_cast<LPCWSTR>(noStatus);
  };
  bool same = m_list.GetItemCount() == count;
  for (int i = 0; same && i < count; ++i)
    same = m_list.GetItemText(i, 0) == items[i].szPrinterName && m_list.GetItemText(i, 1) == statusOf(items[i]) &&
           m_list.GetItemText(i, 2) == items[i].szPort;
  if (same) return;
  FreeRows();
  for (int i = 0; i < count; ++i) {
    const _ITEMDATA& it = items[i];
    auto* row = new LinkRowData{};
    lstrcpynW(row->printerName, it.szPrinterName, ARRAYSIZE(row->printerName));
    lstrcpynW(row->statusText, statusOf(it), ARRAYSIZE(row->statusText));
    lstrcpynW(row->port, it.szPort, ARRAYSIZE(row->port));
    row->linkFlag = it.wStatus != SC_OFFLINE;
    row->portType = static_cast<INT32>(GetPrivateProfileIntW(it.szPrinterName, keys::kPortType, 0, g_szStatusIniFile));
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
  CloseBox(m_pAbout, IDC_ABOUT_CLOSE);
  ::SetFocus(m_hWnd);
}

void CStatusMonitorDlg::OnOpenLink() {
  ShellExecuteW(nullptr, u"open", LoadText(IDS_LINK_TARGET), nullptr, nullptr, SW_SHOWNORMAL);
}

void CStatusMonitorDlg::OnAbout() {
  if (m_pAbout) return;
  m_pAbout = new CAboutDlg;
  m_pAbout->DoModal();
  delete m_pAbout;
  m_pAbout = nullptr;
}

void CStatusMonitorDlg::ShowDeviceInfo() {
  if (m_pDeviceInfo || m_pInfoQuery) return;
  std::u16string port;
  int portType = 0;
  if (m_list.m_hWnd && m_nSelectedRow < m_list.GetItemCount()) {
    WCHAR printer[260], text[128];
    lstrcpynW(printer, m_list.GetItemText(m_nSelectedRow, 0), ARRAYSIZE(printer));
    GetPrivateProfileStringW(printer, keys::kPortName, u"", text, ARRAYSIZE(text), g_szStatusIniFile);
    portType = static_cast<int>(GetPrivateProfileIntW(printer, keys::kPortType, 0, g_szStatusIniFile));
    port = text;
  }
  EndDeviceInfoQuery();
  auto query = std::make_shared<DeviceInfoQuery>();
  auto* job = new DeviceInfoJob{query, std::u16string(static_cast<LPCWSTR>(LoadText(IDS_DEVICE_INFO))), port,
                                portType, m_hWnd};
  m_hInfoThread = CreateThread(nullptr, 0, AskDeviceInfo, job, 0, nullptr);
  if (!m_hInfoThread) {
    delete job;
    return;
  }
  m_pInfoQuery = query;
}

bool CStatusMonitorDlg::EndDeviceInfoQuery(DWORD waitMs) {
  if (!m_hInfoThread) return true;
  const bool ended = WaitForSingleObject(m_hInfoThread, waitMs) == WAIT_OBJECT_0;
  CloseHandle(m_hInfoThread);
  m_hInfoThread = nullptr;
  return ended;
}

LRESULT CStatusMonitorDlg::OnDeviceInfoReady(WPARAM, LPARAM) {
  // Only the answer of the query this window started counts.
  if (!m_pInfoQuery || !m_pInfoQuery->done) return 0;
  lstrcpynW(m_szDeviceInfoBox, m_pInfoQuery->text.c_str(), ARRAYSIZE(m_szDeviceInfoBox));
  m_pInfoQuery.reset();
  EndDeviceInfoQuery();
  if (m_szDeviceInfoBox[0]) Trace(m_szDeviceInfoBox);
  if (m_pDeviceInfo) return 0;
  m_pDeviceInfo = new CMsgDlg(m_szDeviceInfoBox);
  m_pDeviceInfo->DoModal();
  delete m_pDeviceInfo;
  m_pDeviceInfo = nullptr;
  m_szDeviceInfoBox[0] = 0;
  return 0;
}

void CStatusMonitorDlg::ExitMonitor() {
  if (m_nTimer) {
    ::KillTimer(m_hWnd, kPollTimerId);
    m_nTimer = 0;
  }
  CloseBox(m_pAbout, IDC_ABOUT_CLOSE);
  CloseBox(m_pDeviceInfo, IDC_DEVICE_INFO_CLOSE);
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
  DeleteStatusFileAtExit();
  EndDialog(IDCANCEL);
}

void CStatusMonitorDlg::OnDestroy() {
  ::KillTimer(m_hWnd, kPollTimerId);
  // The worker ends with the window, after the pass it may be running, and so does a
  // device-information query, so that neither runs while the process lets go of what they use.
  // They run side by side and are waited for together, at most one device time-out and a margin
  // in all; what is still running then is left to end with the process.
  const ULONGLONG deadline = GetTickCount64() + kWorkerEndWaitMs;
  const auto left = [deadline] {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? DWORD{0} : static_cast<DWORD>(deadline - now);
  };
  if (m_pWorker) {
    ::PostThreadMessageW(m_pWorker->m_nThreadID, WM_QUIT, 0, 0);
    if (WaitForSingleObject(m_pWorker->m_hThread, left()) == WAIT_OBJECT_0) delete m_pWorker;
    else m_bWorkerLeftRunning = true;
    m_pWorker = nullptr;
  }
  m_pInfoQuery.reset();
  if (!EndDeviceInfoQuery(left())) m_bWorkerLeftRunning = true;
  FreeRows();
  CDialog::OnDestroy();
}
