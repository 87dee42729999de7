#include "msgdlg.h"

#include "dshelpers.h"
#include "twrc.h"

INT_PTR CScanDialog::DoModal() {
  const HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceLibrary());
  const INT_PTR result = CDialog::DoModal();
  AfxSetResourceHandle(previous);
  return result;
}

CMessageDlgBase::CMessageDlgBase(UINT templateId, UINT captionId, UINT messageId, CWnd* pParent)
    : CScanDialog(templateId, pParent), m_captionId(captionId), m_messageId(messageId) {}

BOOL CMessageDlgBase::OnInitDialog() {
  CScanDialog::OnInitDialog();
  SetWindowText(LoadStringById(m_captionId).c_str());
  const DlgItemText texts[] = {{::GetDlgItem(m_hWnd, IDOK), IDS_OK}, {::GetDlgItem(m_hWnd, IDCANCEL), IDS_CANCEL}};
  for (const DlgItemText& t : texts)
    if (t.control) SetDlgItemTexts(&t, 1);
  SetDlgItemText(static_cast<int>(m_messageId), m_strMessage);
  return TRUE;
}

BOOL CMessageDlgBase::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_RBUTTONUP) return TRUE;
  if (pMsg->message == WM_KEYDOWN &&
      (GetKeyState(VK_RETURN) < 0 || GetKeyState(VK_ESCAPE) < 0 || GetKeyState(VK_SPACE) < 0))
    return TRUE;
  return CScanDialog::PreTranslateMessage(pMsg);
}

CErrorDlg::CErrorDlg(CWnd* pParent) : CMessageDlgBase(IDD_ERROR, IDS_ERROR, IDC_ERROR_TEXT, pParent) {}

BOOL CErrorDlg::OnInitDialog() {
  if (m_bAppWindow) ModifyStyleEx(0, WS_EX_APPWINDOW);
  // In the middle of the screen, whatever window it belongs to.
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ::SetWindowPos(m_hWnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return CMessageDlgBase::OnInitDialog();
}

CWarningDlg::CWarningDlg(CWnd* pParent) : CMessageDlgBase(IDD_WARNING, IDS_WARNING, IDC_WARNING_TEXT, pParent) {}

CWarningOK::CWarningOK(CWnd* pParent) : CMessageDlgBase(IDD_WARNING_OK, IDS_WARNING, IDC_WARNING_OK_TEXT, pParent) {}
