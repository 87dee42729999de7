/*
 * Paints the shared skin of two dialogs and fills, starts and closes them. Each OnInitDialog first
 * runs the base class, then sets the control brush that OnCtlColor hands out, writes the texts and
 * attaches the two picture buttons to their controls. The message maps lead both buttons of a box
 * to the one close command, so either way of closing ends the dialog with IDOK.
 */
#include "statusdialogs.h"

namespace {

constexpr WCHAR kVersionText[] = u"7.1.3.1";

CString LoadText(UINT id) {
  // A string longer than 511 characters is cut to fit, and an id without a string gives an empty
  // text.
  WCHAR text[512];
  const int n = LoadStringW(AfxGetResourceHandle(), id, text, ARRAYSIZE(text));
  return CString(n > 0 ? text : u"");
}

}  // namespace

BEGIN_MESSAGE_MAP(CStatusSkinDlg, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_NCHITTEST()
END_MESSAGE_MAP()

LRESULT CStatusSkinDlg::HitTestBody(CWnd* wnd, CPoint screen, LRESULT defaultHit) {
  CRect client;
  wnd->GetClientRect(&client);
  // The hit-test point comes in screen coordinates, so the client rectangle is converted before
  // the two are compared.
  wnd->ClientToScreen(&client);
  return client.PtInRect(screen) ? HTCAPTION : defaultHit;
}

void CStatusSkinDlg::EraseWithSkin(CWnd* wnd, CDC* dc, UINT bitmapId) {
  HBITMAP skin = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId));
  if (!skin) return;
  BITMAP bm{};
  GetObjectW(skin, sizeof bm, &bm);
  CRect client;
  wnd->GetClientRect(&client);
  HDC mem = CreateCompatibleDC(dc->m_hDC);
  HGDIOBJ old = SelectObject(mem, skin);
  StretchBlt(dc->m_hDC, 0, 0, client.Width(), client.Height(), mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The skin has to leave the memory context before it is deleted, because GDI does not delete a
  // bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(skin);
}

HBRUSH CStatusSkinDlg::OnCtlColor(CDC* pDC, CWnd*, UINT) {
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  return m_hCtlBrush;
}

BOOL CStatusSkinDlg::OnEraseBkgnd(CDC* pDC) {
  EraseWithSkin(this, pDC);
  // TRUE tells Windows that the background is done, which keeps the default erase from painting
  // over the skin.
  return TRUE;
}

LRESULT CStatusSkinDlg::OnNcHitTest(CPoint point) { return HitTestBody(this, point, CDialog::OnNcHitTest(point)); }

void CStatusSkinDlg::OnCloseCommand() {
  // The brush is a stock object: deleting it does nothing, but a brush of its own would go here.
  if (m_hCtlBrush) DeleteObject(m_hCtlBrush);
  m_hCtlBrush = nullptr;
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CStatusSkinDlg)
  ON_BN_CLICKED(1004, OnCloseCommand)
  ON_BN_CLICKED(1128, OnCloseCommand)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hCtlBrush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  SetDlgItemText(1006, LoadText(1006));
  // The version is the program's own; the language library's string 1007 is not shown.
  SetDlgItemText(1007, kVersionText);
  SetDlgItemText(1008, LoadText(1008));
  SetWindowText(LoadText(1003));
  m_btnOk.SubclassDlgItem(1004, this);
  m_btnOk.SetBitmaps(140, 142, 141);
  m_btnClose.SubclassDlgItem(1128, this);
  m_btnClose.SetBitmaps(158, 157, 157);
  return TRUE;
}

BEGIN_MESSAGE_MAP(CMsgDlg, CStatusSkinDlg)
  ON_BN_CLICKED(1130, OnCloseCommand)
  ON_BN_CLICKED(1131, OnCloseCommand)
END_MESSAGE_MAP()

BOOL CMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hCtlBrush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  SetDlgItemText(1133, LoadText(1114));
  SetDlgItemText(1129, m_pDeviceInfoBox ? m_pDeviceInfoBox : u"");
  m_btnOk.SubclassDlgItem(1130, this);
  m_btnOk.SetBitmaps(140, 142, 141);
  m_btnClose.SubclassDlgItem(1131, this);
  m_btnClose.SetBitmaps(145, 144, 144);
  return TRUE;
}
