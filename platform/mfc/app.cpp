// The application object and threads with message loops.
#include "afximpl.h"

using afx::module;
using afx::thread_state;

// ---- the module's application ------------------------------------------------------------------

CWinApp* AFXAPI AfxGetApp() { return module().app; }

CWinThread* AFXAPI AfxGetThread() {
  CWinThread* t = thread_state().thread;
  return t ? t : module().app;
}

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  return t ? t->GetMainWnd() : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  HINSTANCE h = module().instance;
  return h ? h : GetModuleHandleW(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() {
  HINSTANCE h = module().resource;
  return h ? h : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { module().resource = hInstResource; }

LPWSTR AFXAPI AfxCommandTail(LPWSTR p) {
  if (!p) return p;
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') ++p;
    if (*p == u'"') ++p;
  } else {
    while (*p && *p != u' ' && *p != u'\t') ++p;
  }
  while (*p == u' ' || *p == u'\t') ++p;
  return p;
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow) {
  auto& m = module();
  m.instance = hInstance;
  if (!m.resource) m.resource = hInstance;
  if (CWinApp* app = m.app) {
    app->m_hInstance = hInstance;
    app->cmd_line_ = lpCmdLine ? lpCmdLine : u"";
    app->m_lpCmdLine = app->cmd_line_.data();
    app->m_nCmdShow = nCmdShow;
    app->m_hThread = nullptr;
    app->m_nThreadID = GetCurrentThreadId();
    thread_state().thread = app;
  }
  return TRUE;
}

void AFXAPI AfxWinTerm() { CWnd::DeleteTempMap(); }

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
  CWinApp* app = AfxGetApp();
  int code = -1;
  if (app && AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) && app->InitApplication()) {
    if (!app->InitInstance()) {
      if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
      code = app->ExitInstance();
    } else {
      code = app->Run();
    }
  }
  AfxWinTerm();
  return code;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName) {
  m_bAutoDelete = FALSE;
  auto& m = module();
  if (!m.app) m.app = this;
}

CWinApp::~CWinApp() {
  auto& m = module();
  if (m.app == this) m.app = nullptr;
  if (thread_state().thread == this) thread_state().thread = nullptr;
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}
HICON CWinApp::LoadIcon(LPCWSTR lpszResourceName) const { return ::LoadIconW(AfxGetResourceHandle(), lpszResourceName); }
HCURSOR CWinApp::LoadStandardCursor(LPCWSTR lpszCursorName) const {
  return static_cast<HCURSOR>(::LoadImageW(nullptr, lpszCursorName, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

// ---- threads ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
  if (m_hStart) CloseHandle(m_hStart);
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

namespace {
struct StartBlock {
  CWinThread* thread;
  HANDLE ready;  // set once the thread's queue exists
};
}  // namespace

namespace {
// The thread's temporary wrappers freed and its object deleted when it deletes itself.
void end_thread(BOOL bDelete) {
  auto& ts = thread_state();
  CWinThread* t = ts.thread;
  CWnd::DeleteTempMap();
  ts.thread = nullptr;
  if (t && bDelete && t != module().app) t->Delete();
}
}  // namespace

DWORD WINAPI AfxThreadEntry(LPVOID param) {
  StartBlock* start = static_cast<StartBlock*>(param);
  CWinThread* t = start->thread;
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the creator goes on
  thread_state().thread = t;
  HANDLE go = t->m_hStart;
  SetEvent(start->ready);  // the block belongs to the creator from here on
  if (go) WaitForSingleObject(go, INFINITE);
  UINT code;
  if (t->m_pfnThreadProc) {
    code = t->m_pfnThreadProc(t->m_pThreadParams);
  } else if (!t->InitInstance()) {
    code = static_cast<UINT>(t->ExitInstance());
  } else {
    code = static_cast<UINT>(t->Run());
  }
  end_thread(TRUE);
  return code;
}

void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete) {
  end_thread(bDelete);
  ExitThread(nExitCode);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  StartBlock start{this, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!start.ready) return FALSE;
  if (dwCreateFlags & CREATE_SUSPENDED) m_hStart = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, AfxThreadEntry, &start, dwCreateFlags & ~CREATE_SUSPENDED, &id);
  if (!m_hThread) {
    CloseHandle(start.ready);
    return FALSE;
  }
  m_nThreadID = id;
  WaitForSingleObject(start.ready, INFINITE);
  CloseHandle(start.ready);
  return TRUE;
}

DWORD CWinThread::ResumeThread() {
  if (m_hStart) {
    SetEvent(m_hStart);
    return 1;
  }
  return ::ResumeThread(m_hThread);
}

namespace {
CWinThread* begin(CWinThread* t, int nPriority, UINT nStackSize, DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES sa) {
  // The thread may end (and delete itself) as soon as it runs: what is needed of it is read
  // before it is let go.
  if (!t->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, sa)) {
    delete t;
    return nullptr;
  }
  t->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) t->ResumeThread();
  return t;
}
}  // namespace

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pfnThreadProc) return nullptr;
  return begin(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  CObject* o = pThreadClass->CreateObject();
  if (!o) return nullptr;
  return begin(static_cast<CWinThread*>(o), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg->hwnd) {
    AFX_MSG_CALL call{pMsg->message, pMsg->wParam, pMsg->lParam, 0};
    if (CallEntry(pMsg->message, 0, 0, call)) return TRUE;
  }
  CWnd* main = GetMainWnd();
  return afx::walk_pretranslate(AfxSafeHwnd(main), pMsg);
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount >= 0) CWnd::DeleteTempMap();
  return lCount < 1;
}

BOOL CWinThread::PumpMessage() {
  if (!GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::Run() {
  LONG idle = 0;
  bool idling = true;
  for (;;) {
    MSG peek;
    while (idling && !PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++)) idling = false;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (m_msgCur.message != WM_PAINT && m_msgCur.message != WM_TIMER) {
        idling = true;
        idle = 0;
      }
    } while (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int CWinThread::ExitInstance() {
  CWnd::DeleteTempMap();
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}
