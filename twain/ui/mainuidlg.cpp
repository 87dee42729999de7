// The scan window's life: construction, start-up, keys, timers, title, errors, close and destroy.
#include "mainuidlg.h"

#include "dshelpers.h"
#include "twainds.h"

IMPLEMENT_DYNAMIC(CMainUIDialog, CDialog)

CMainUIDialog* CMainUIDialog::s_pHooked = nullptr;

BEGIN_MESSAGE_MAP(CMainUIDialog, CDialog)
ON_BN_CLICKED(20007, OnBnClickedClose)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(20001, OnBnClickedAbout)
ON_BN_CLICKED(20005, OnBnClickedPreview)
ON_BN_CLICKED(20006, OnBnClickedScan)
ON_BN_CLICKED(20002, OnBnClickedHelp)
ON_BN_CLICKED(10149, OnBnClickedTool0)
ON_BN_CLICKED(10152, OnBnClickedTool1)
ON_BN_CLICKED(10153, OnBnClickedTool2)
ON_BN_CLICKED(10310, OnBnClickedTool3)
ON_BN_CLICKED(1000, OnBnClickedPanels)
ON_CBN_SELCHANGE(20004, OnCbnSelchangeUnit)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_BN_CLICKED(20003, OnBnClickedPort)
ON_WM_TIMER()
ON_WM_ACTIVATE()
ON_BN_CLICKED(10243, OnBnClickedShowBasic)
ON_BN_CLICKED(10291, OnBnClickedShowAdvanced)
ON_BN_CLICKED(10303, OnBnClickedDeleteSetting)
ON_BN_CLICKED(10302, OnBnClickedSaveSetting)
ON_CBN_SELCHANGE(10301, OnCbnSelchangeSettings)
ON_CBN_EDITCHANGE(10301, OnCbnEditchangeSettings)
ON_CBN_SELENDCANCEL(10301, OnCbnSelendcancelSettings)
ON_BN_CLICKED(10311, OnBnClickedDiscard)
ON_BN_CLICKED(10314, OnBnClickedDetails)
ON_WM_ERASEBKGND()
ON_WM_HELPINFO()
ON_STN_CLICKED(10353, OnClickedTabAdvanced)
ON_STN_CLICKED(10352, OnClickedTabBasic)
ON_MESSAGE(WM_DS_PREVIEWLINES, OnPreviewLines)
ON_MESSAGE(WM_DS_ERRORNOTICE, OnErrorNotice)
END_MESSAGE_MAP()

CMainUIDialog::CMainUIDialog() {}

CMainUIDialog::~CMainUIDialog() { Destroy(); }

BOOL CMainUIDialog::CreateMainWindow(CWnd* parent) {
  return CDialog::Create(m_bAppMode ? IDD_MAIN_APP : IDD_MAIN_TWAIN, parent);
}

bool CMainUIDialog::Create(CDsProxy* engine, HWND parent, bool appMode) {
  m_pEngine = engine;
  m_bAppMode = appMode;
  return CreateMainWindow(CWnd::FromHandle(parent)) != FALSE;
}

void CMainUIDialog::Show(int command) { ShowWindow(command); }

void CMainUIDialog::Destroy() {
  if (m_hWnd) DestroyWindow();
  if (m_hHook) {
    UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
  }
  if (s_pHooked == this) s_pHooked = nullptr;
}

BOOL CMainUIDialog::PreTranslate(MSG* msg) { return PreTranslateMessage(msg); }
void CMainUIDialog::ClearScanRunning() { m_bBusy = FALSE; }
void CMainUIDialog::EnableUI(BOOL enable) {
  if (m_hWnd && !m_bWithoutUI) EnableWindow(enable);
}
void CMainUIDialog::ShowError(UINT stringId) {
  CErrorDlg dlg(this);
  dlg.m_strMessage = LoadStringById(stringId).c_str();
  dlg.DoModal();
}
void CMainUIDialog::MarkEndScanOnActivate() { m_bCloseOnActivate = TRUE; }
ISaveSettings* CMainUIDialog::SaveSettings() { return m_pImgSaveSets.get(); }
int CMainUIDialog::GetResolution() { return 150; }
HFONT CMainUIDialog::GetInfoFont() { return nullptr; }
void CMainUIDialog::RunCommand(UINT command) {
  if (command == kCommandScan) OnBnClickedScan();
  if (command == kCommandPreview) OnBnClickedPreview();
}
void CMainUIDialog::SetTopMost(BOOL) {}
void CMainUIDialog::ShowDevMonError(int, int) {}
void CMainUIDialog::SetWindowTitle() {}
int CMainUIDialog::initializeSetting() { return 1; }
void CMainUIDialog::CheckConnection() {}
void CMainUIDialog::ClosePath() { RequestClose(); }
void CMainUIDialog::RequestClose() {
  if (m_pEngine) m_pEngine->NotifyClose(0);
}

LRESULT CALLBACK CMainUIDialog::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CMainUIDialog::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
BOOL CMainUIDialog::PreTranslateMessage(MSG* pMsg) { return CDialog::PreTranslateMessage(pMsg); }
BOOL CMainUIDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void CMainUIDialog::OnBnClickedClose() { ClosePath(); }
void CMainUIDialog::OnClose() { ClosePath(); }
void CMainUIDialog::OnDestroy() { CDialog::OnDestroy(); }
void CMainUIDialog::OnTimer(UINT_PTR nIDEvent) { CDialog::OnTimer(nIDEvent); }
void CMainUIDialog::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CDialog::OnActivate(nState, pWndOther, bMinimized);
}
BOOL CMainUIDialog::OnEraseBkgnd(CDC* pDC) { return CDialog::OnEraseBkgnd(pDC); }
LRESULT CMainUIDialog::OnErrorNotice(WPARAM, LPARAM) { return 0; }
