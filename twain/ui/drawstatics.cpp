#include "drawstatics.h"

#include "bitmaporientation.h"
#include "modelini.h"
#include "parentbackground.h"

void StretchBitmapOver(HDC dc, HBITMAP bitmap, const RECT& r) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return;
  // A mirrored window stretches the picture over the same place but shows it as it was drawn.
  const BitmapOrientationKept kept(dc);
  HDC image = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(image, bitmap);
  StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, image, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(image, old);
  DeleteDC(image);
}

BEGIN_MESSAGE_MAP(CStaticTrans, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

bool SetControlTip(CToolTipCtrl*& tip, CWnd* control, const CString& text) {
  if (tip) {
    tip->UpdateTipText(text, control);
    return false;
  }
  tip = new CToolTipCtrl;
  tip->Create(control);
  tip->AddTool(control, text);
  tip->Activate(TRUE);
  return true;
}

void RelayToTip(CToolTipCtrl* tip, HWND control, UINT message, UINT flags, CPoint point) {
  if (!tip || !tip->m_hWnd) return;
  MSG msg{};
  msg.hwnd = control;
  msg.message = message;
  msg.wParam = flags;
  msg.lParam = MAKELPARAM(point.x, point.y);
  tip->RelayEvent(&msg);
}

void DestroyTip(CToolTipCtrl*& tip) {
  if (!tip) return;
  if (tip->m_hWnd) tip->DestroyWindow();
  delete tip;
  tip = nullptr;
}

CStaticTrans::~CStaticTrans() { DestroyTip(m_pToolTip); }

HBRUSH CStaticTrans::CtlColor(CDC* pDC, UINT) {
  // The label paints over what its parent paints beneath it, afresh at every paint: a label
  // painted again on its own (its text changed, it was enabled or disabled, or its window shown
  // again) would otherwise draw its text over the text it drew before.
  PaintParentBackground(m_hWnd, pDC->GetSafeHdc());
  ::SetBkMode(pDC->GetSafeHdc(), TRANSPARENT);
  ::SetTextColor(pDC->GetSafeHdc(), m_crText);
  return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

void CStaticTrans::SetToolTipText(const CString& text) {
  if (SetControlTip(m_pToolTip, this, text)) m_pToolTip->SetMaxTipWidth(300);
}

void CStaticTrans::OnMouseMove(UINT nFlags, CPoint point) {
  RelayToTip(m_pToolTip, m_hWnd, WM_MOUSEMOVE, nFlags, point);
  CStatic::OnMouseMove(nFlags, point);
}

BEGIN_MESSAGE_MAP(CStaticWithBkgBMP, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CStaticWithBkgBMP::~CStaticWithBkgBMP() {
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

void CStaticWithBkgBMP::SetBackgroundBitmap(UINT id) {
  if (m_hBitmap) DeleteObject(m_hBitmap);
  m_hBitmap = LoadBitmapW(g_hInstance, MAKEINTRESOURCEW(id));
  CWnd* parent = GetParent();
  if (!m_hWnd || !parent) return;
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  ::InvalidateRect(parent->m_hWnd, &r, TRUE);
}

void CStaticWithBkgBMP::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  StretchBitmapOver(dc, m_hBitmap, client);
  CWnd* parent = GetParent();
  HFONT font = parent ? reinterpret_cast<HFONT>(::SendMessageW(parent->m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetBkMode(dc, TRANSPARENT);
  CString text;
  GetWindowText(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
  // Centred; a text wider or taller than the label starts at its edge.
  const int x = size.cx < client.right ? (client.right - size.cx) / 2 : 0;
  const int y = size.cy < client.bottom ? (client.bottom - size.cy) / 2 : 0;
  ::TextOutW(dc, x, y, text, text.GetLength());
  if (oldFont) SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}
