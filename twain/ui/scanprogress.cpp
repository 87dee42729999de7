#include "scanprogress.h"

#include "dshelpers.h"
#include "lld.h"
#include "scanxfer.h"
#include "sourceloop.h"
#include "twrc.h"

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::u16string Number(int value, const char16_t* suffix = u"") {
  std::u16string out;
  for (char c : std::to_string(value)) out += static_cast<char16_t>(c);
  return out + suffix;
}

// The manual two-sided dialog while it is on the screen.
std::atomic<HWND> g_duplexShown{nullptr};

}  // namespace

BEGIN_MESSAGE_MAP(CScanProgressDlg, CScanDialog)
ON_MESSAGE(WM_DS_PROGRESS, OnProgress)
ON_MESSAGE(WM_DS_CLOSEPROGRESS, OnCloseProgress)
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
END_MESSAGE_MAP()

CScanProgressDlg::CScanProgressDlg() : CScanDialog(IDD_SCAN_PROGRESS) {
  m_hStartEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_hStartEvent) {
    const char* test = std::getenv("tvlTWAINtest");
    if (test && test[0] && !test[1]) TraceW(u"CScanProgressDl CreateEvent error ");
  }
}

CScanProgressDlg::~CScanProgressDlg() {
  if (m_hWnd) DestroyWindow();
  if (m_hStartEvent) ::CloseHandle(m_hStartEvent);
}

void CScanProgressDlg::SetShowPage(int show, int reset) {
  m_bShowPage = show;
  if (reset) m_nPageShown = 0;
}

HWND CScanProgressDlg::Open(CWnd* owner) {
  if (m_hWnd) return m_hWnd;
  m_bOpened = true;
  m_bEnded = false;
  const HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceLibrary());
  const BOOL made = Create(IDD_SCAN_PROGRESS, owner);
  AfxSetResourceHandle(previous);
  if (!made) m_bOpened = false;
  return made ? m_hWnd : nullptr;
}

INT_PTR CScanProgressDlg::Run(HANDLE started, bool shown) {
  if (!m_hWnd || !m_bOpened) {
    if (started) ::SetEvent(started);
    return -1;
  }
  const SourceLoopScope loop;
  const HWND self = m_hWnd;
  // Modal over its owner and the windows that own it in turn, the application's among them: the
  // person reaches none of them while the scanner works.
  m_disabledOwners.clear();
  if (shown)
    for (HWND w = ::GetWindow(self, GW_OWNER); w; w = ::GetWindow(w, GW_OWNER))
      if (::IsWindowEnabled(w)) {
        ::EnableWindow(w, FALSE);
        m_disabledOwners.push_back(w);
      }
  if (shown) ShowWindow(SW_SHOW);
  if (started) ::SetEvent(started);
  MSG msg;
  bool quit = false;
  while (!m_bEnded && ::IsWindow(self)) {
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    if (IsEnterOrEscape(&msg) && (msg.hwnd == self || ::IsChild(self, msg.hwnd))) continue;
    if (::IsDialogMessageW(self, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  EnableOwnersLeftDisabled();
  if (::IsWindow(self)) DestroyWindow();
  m_bOpened = false;
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return m_bEnded ? m_nResult : -1;
}

void CScanProgressDlg::EnableOwnersLeftDisabled() {
  for (auto w = m_disabledOwners.rbegin(); w != m_disabledOwners.rend(); ++w)
    if (::IsWindow(*w)) ::EnableWindow(*w, TRUE);
  m_disabledOwners.clear();
}

void CScanProgressDlg::Finish(int result) {
  if (m_bOpened) {
    m_bEnded = true;
    m_nResult = result;
  } else {
    EndDialog(result);
  }
}

BOOL CScanProgressDlg::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 100);
  SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETSTEP, 1);
  SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETPOS, 0);
  m_nLastPercent = 0;
  SkinTextButton(m_btnCancel, this, IDCANCEL);
  LoadBackground(IDB_PROGRESS_BACK);
  // The texts stand on the background; the percentage is repainted through the dialog.
  MakeLabelsTransparent({IDC_PROGRESS_LABEL, IDC_PROGRESS_PERCENT, IDC_PAGE_LABEL, IDC_PAGE_NUMBER});
  SetWindowText(LoadStringById(IDS_PROGRESS_CAPTION).c_str());
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDC_PROGRESS_LABEL), IDS_PROGRESS},
                               {::GetDlgItem(m_hWnd, IDC_PAGE_LABEL), IDS_PAGES},
                               {::GetDlgItem(m_hWnd, IDCANCEL), IDS_CANCEL}};
  SetDlgItemTexts(texts, 3);
  if (m_hStartEvent) ::SetEvent(m_hStartEvent);
  const int show = m_bShowPage ? SW_SHOW : SW_HIDE;
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PAGE_LABEL), show);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PAGE_NUMBER), show);
  if (m_bShowPage) SetDlgItemText(IDC_PAGE_NUMBER, Number(++m_nPageShown).c_str());
  CenterWindow();
  // Made by Open, the dialog waits hidden until Run shows it.
  if (!m_bOpened) ShowWindow(SW_SHOW);
  TraceW(u"CScanProgressDlg::OnInitDialog()");
  return FALSE;
}

BOOL CScanProgressDlg::PreTranslateMessage(MSG* pMsg) {
  if (IsEnterOrEscape(pMsg)) return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}

LRESULT CScanProgressDlg::OnProgress(WPARAM percent, LPARAM) {
  // After Cancel the bar stays where it was until the worker has stopped.
  if (gbCancel.load()) return 0;
  const int value = static_cast<int>(percent);
  if (value == m_nLastPercent) return 0;
  SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(value));
  SetDlgItemText(IDC_PROGRESS_PERCENT, Number(value, u" %").c_str());
  // The percentage is transparent: the dialog repaints what lies beneath it.
  if (HWND text = ::GetDlgItem(m_hWnd, IDC_PROGRESS_PERCENT)) {
    RECT r;
    ::GetWindowRect(text, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(&r, TRUE);
  }
  m_nLastPercent = value;
  return 0;
}

LRESULT CScanProgressDlg::OnCloseProgress(WPARAM, LPARAM) {
  Finish(IDOK);
  return 0;
}

// The close box comes here too. The dialog stays until the worker, which reads the flag between
// its steps, has stopped and posted WM_DS_CLOSEPROGRESS.
void CScanProgressDlg::OnBnClickedCancel() {
  TraceW(u" CScanProgressDlg::OnBnClickedCancel()");
  gbCancel = 1;
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
}

BEGIN_MESSAGE_MAP(CManualDuplexDlg, CScanDialog)
ON_MESSAGE(WM_DS_CLOSEPROGRESS, OnCloseProgress)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CManualDuplexDlg::CManualDuplexDlg() : CScanDialog(IDD_MANUAL_DUPLEX) {}

HWND CManualDuplexDlg::Shown() { return g_duplexShown.load(); }

BOOL CManualDuplexDlg::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SkinTextButton(m_btnCancel, this, IDCANCEL);
  SetWindowText(LoadStringById(IDS_DUPLEX_CAPTION).c_str());
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDC_DUPLEX_TEXT), IDS_DUPLEX_TEXT},
                               {::GetDlgItem(m_hWnd, IDCANCEL), IDS_CANCEL}};
  SetDlgItemTexts(texts, 2);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
  g_duplexShown = m_hWnd;
  // The scanner may have ended the wait (or the scan) before the dialog came up, when there was
  // no window to tell: then it ends at once. Shown first, so that a later end finds the window.
  const int state = GetManualDuplexState();
  if (state == 6 || state == 7 || state == 8) ::PostMessageW(m_hWnd, WM_DS_CLOSEPROGRESS, 0, 0);
  return FALSE;
}

BOOL CManualDuplexDlg::PreTranslateMessage(MSG* pMsg) {
  if (IsEnterOrEscape(pMsg)) return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}

LRESULT CManualDuplexDlg::OnCloseProgress(WPARAM, LPARAM) {
  EndDialog(IDOK);
  return 0;
}

void CManualDuplexDlg::OnDestroy() {
  HWND self = m_hWnd;
  g_duplexShown.compare_exchange_strong(self, nullptr);
  CScanDialog::OnDestroy();
}

CManualDuplexDlg& GetManualDuplexDlg() {
  static CManualDuplexDlg dialog;
  return dialog;
}

void CloseManualDuplexDlg() {
  if (HWND shown = g_duplexShown.load()) ::PostMessageW(shown, WM_DS_CLOSEPROGRESS, 0, 0);
}
