// Dialogs from templates of the current resource handle, modal and modeless, and data exchange.
#include "afximpl.h"

#include <commctrl.h>

using afx::thread_state;

namespace {

// Dialog procedure of the library's dialogs: the window procedure above it (AfxWndProc) handles
// everything, so what reaches it is left to the dialog manager.
INT_PTR CALLBACK dialog_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// PreTranslateMessage for the messages of the thread's modal loops.
LRESULT CALLBACK filter_hook(int code, WPARAM wParam, LPARAM lParam) {
  // IsDialogMessage, which a dialog's PreTranslateMessage calls, runs the filter again: that
  // inner call is left to the other hooks.
  auto& ts = thread_state();
  if (code == MSGF_DIALOGBOX && !ts.in_filter) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    CWinThread* t = AfxGetThread();
    ts.in_filter = true;
    const BOOL handled = msg && (t ? t->PreTranslateMessage(msg) : afx::walk_pretranslate(nullptr, msg));
    ts.in_filter = false;
    if (handled) return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A template may hold common controls (sliders, progress bars, up-down buttons, lists): their
// classes are registered before any dialog is made, as the library does for every dialog, so
// that a program that never calls into the common controls itself still gets them.
void register_common_controls() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  // Every window of the template exists now: the creation hook has done its work.
  afx::unhook_create();
  return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd); }

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp) m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
  register_common_controls();
  afx::hook_create(this);
  HWND h = CreateDialogParamW(AfxGetResourceHandle(), lpszTemplateName, AfxSafeHwnd(m_pParentWnd), dialog_proc, 0);
  afx::unhook_create();
  if (!h && m_hWnd) UnsubclassWindow();
  return h != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd) {
  m_lpDialogTemplate = lpDialogTemplate;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  register_common_controls();
  afx::hook_create(this);
  HWND h = CreateDialogIndirectParamW(AfxGetResourceHandle(), lpDialogTemplate, AfxSafeHwnd(m_pParentWnd), dialog_proc, 0);
  afx::unhook_create();
  if (!h && m_hWnd) UnsubclassWindow();
  return h != nullptr;
}

INT_PTR CDialog::DoModal() {
  HWND owner = AfxSafeHwnd(m_pParentWnd);
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this && ::IsWindow(main->m_hWnd)) owner = main->m_hWnd;
  }
  auto& ts = thread_state();
  if (!ts.filter_hook) ts.filter_hook = SetWindowsHookExW(WH_MSGFILTER, filter_hook, nullptr, GetCurrentThreadId());
  ++ts.modal_depth;
  register_common_controls();
  afx::hook_create(this);
  INT_PTR result =
      m_lpDialogTemplate
          ? DialogBoxIndirectParamW(AfxGetResourceHandle(), m_lpDialogTemplate, owner, dialog_proc, 0)
          : DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, owner, dialog_proc, 0);
  afx::unhook_create();
  if (--ts.modal_depth == 0 && ts.filter_hook) {
    UnhookWindowsHookEx(ts.filter_hook);
    ts.filter_hook = nullptr;
  }
  return result;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // The dialog keyboard for input to this dialog's controls.
  const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                     (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
  if (!input || !m_hWnd) return FALSE;
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}
void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

// ---- data exchange ------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(AfxSafeHwnd(m_pDlgWnd), nIDC);
  if (!h) {
    AfxTrace(u"Error: no control with ID %d in the dialog for data exchange.", nIDC);
    Fail();
  }
  return h;
}

void CDataExchange::Fail() { m_bFailed = TRUE; }

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;  // bound once, at the first exchange
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h && !rControl.SubclassWindow(h)) {
    AfxTrace(u"Error: control %d is bound to another wrapper already.", nIDC);
    pDX->Fail();
  }
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  } else if (value >= BST_UNCHECKED && value <= BST_INDETERMINATE) {
    ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  } else {
    AfxTrace(u"Warning: check state %d of control %d is none of 0, 1 and 2.", value, nIDC);
    pDX->Fail();
  }
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) {
    CWnd* w = CWnd::FromHandle(h);
    w->GetWindowText(value);
  } else {
    ::SetWindowTextW(h, value);
  }
}
