// The UI host: the proxy through which the engine creates, shows and destroys the scan window,
// the factory and implementation that host the window, and the scanner proxy.
#include <new>

#include "dshelpers.h"
#include "modelini.h"
#include "twainds.h"

IMPLEMENT_DYNCREATE(CFakeUI, CObject)
IMPLEMENT_DYNCREATE(CFakeScanner, CObject)

CTwainUIImp::~CTwainUIImp() { Destroy(); }

int CTwainUIImp::Create(CDsProxy* engine, HWND parent) {
  IScanWindow* window = CreateScanWindow();
  if (!window) return 1;
  if (!window->Create(engine, parent, g_bAppMode != FALSE)) {
    delete window;
    return 1;
  }
  Destroy();
  m_pWindow = window;
  return 0;
}

int CTwainUIImp::Show(int command) {
  if (!m_pWindow) return 1;
  m_pWindow->Show(command);
  return 0;
}

int CTwainUIImp::Destroy() {
  if (m_pWindow) {
    m_pWindow->Destroy();  // the window, then its keyboard hook
    delete m_pWindow;
    m_pWindow = nullptr;
  }
  return 1;
}

int CTwainUIImp::PreTranslate(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == 'C') return 0;
  if (!m_pWindow) return 1;
  return m_pWindow->PreTranslate(msg) ? 0 : 1;
}

int CTwainUIFactory::CreateUIImp(CUIImp** imp) {
  *imp = new (std::nothrow) CTwainUIImp;
  return *imp ? 0 : 1;
}

CFakeUI::~CFakeUI() { DestroyUI(); }

int CFakeUI::CreateUI(CDsProxy* engine, HWND parent) {
  // A window kept from an earlier enable that this thread cannot destroy stays held.
  if (!OnWindowThread()) return 1;
  CTwainUIFactory factory;
  CUIImp* imp = nullptr;
  if (factory.CreateUIImp(&imp) != 0) return 1;
  // A window kept from an earlier enable (APP mode) goes, with its hook, before the new one
  // comes: the proxy holds one window at a time.
  DestroyUI();
  if (imp->Create(engine, parent) != 0) {
    delete imp;
    return 1;
  }
  m_pImp = imp;
  m_dwThread = GetCurrentThreadId();
  return 0;
}

int CFakeUI::ShowUI(int command) { return m_pImp ? m_pImp->Show(command) : 1; }

int CFakeUI::DestroyUI() {
  if (!m_pImp) return 1;
  if (!OnWindowThread()) {
    TraceW(u"the scan window is kept: only the thread that made it can destroy it");
    return 1;
  }
  m_pImp->Destroy();
  delete m_pImp;
  m_pImp = nullptr;
  return 0;
}

void CFakeUI::ForgetWindowsOfEndedThread() {
  if (m_pImp) m_pImp->Forget();
  m_dwThread = GetCurrentThreadId();
}

CFakeScanner::~CFakeScanner() { delete m_pImp; }
