#include "transctl.h"

#include "parentbackground.h"
#include "skinbutton.h"

#include <string>

namespace {

constexpr COLORREF kFrameColour = RGB(0xAC, 0xAC, 0xAC);

}  // namespace

BEGIN_MESSAGE_MAP(Trans_GroupBox, CStatic)
ON_WM_PAINT()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void Trans_GroupBox::SetStyle(int style) {
  m_nStyle = style;
  // The parent repaints what lies under the control (and its frame's pixel around it), without
  // erasing: its painted background stays and the caption is drawn anew over it.
  CWnd* parent = GetParent();
  if (!parent) return;
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  ::InflateRect(&r, 1, 1);
  ::InvalidateRect(parent->m_hWnd, &r, FALSE);
}

HBRUSH Trans_GroupBox::CtlColor(CDC* pDC, UINT) {
  ::SetBkMode(pDC->GetSafeHdc(), TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

void Trans_GroupBox::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  CWnd* parent = GetParent();
  HFONT font = parent ? reinterpret_cast<HFONT>(::SendMessageW(parent->m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  CString text;
  GetWindowText(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
  if (m_nStyle == kCaptionOnly) {
    ::TextOutW(dc, 0, 0, text, text.GetLength());
  } else {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int top = size.cy / 2 + 1;
    const int left = client.left + 1, right = client.right - 2, bottom = client.bottom - 2;
    HPEN pen = ::CreatePen(PS_SOLID, 1, kFrameColour);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    // The top edge is broken where the caption stands, from x = 8 to 8 + 6 + its width.
    ::MoveToEx(dc, 8, top, nullptr);
    ::LineTo(dc, left, top);
    ::LineTo(dc, left, bottom);
    ::LineTo(dc, right, bottom);
    ::LineTo(dc, right, top);
    ::LineTo(dc, 14 + size.cx, top);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::TextOutW(dc, 12, 1, text, text.GetLength());
  }
  if (oldFont) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}

BEGIN_MESSAGE_MAP(CTransCheckBox, CButton)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CTransCheckBox::~CTransCheckBox() {
  if (m_hBrush) ::DeleteObject(m_hBrush);
}

void CTransCheckBox::SetBkColor(COLORREF colour) {
  m_crBack = colour;
  if (m_hWnd) Invalidate();
}

HBRUSH CTransCheckBox::CtlColor(CDC* pDC, UINT) {
  if (!m_hBrush || m_crBrush != m_crBack) {
    if (m_hBrush) ::DeleteObject(m_hBrush);
    m_hBrush = ::CreateSolidBrush(m_crBack);
    m_crBrush = m_crBack;
  }
  ::SetBkColor(pDC->GetSafeHdc(), m_crBack);
  return m_hBrush;
}

BEGIN_MESSAGE_MAP(CTransparentSlider, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CTransparentSlider::~CTransparentSlider() {
  if (m_hSnapshotDC) {
    SelectObject(m_hSnapshotDC, m_hOldSnapshot);
    DeleteDC(m_hSnapshotDC);
  }
  if (m_hSnapshot) DeleteObject(m_hSnapshot);
}

BOOL CTransparentSlider::OnEraseBkgnd(CDC*) { return TRUE; }

// The parent paints its background into a picture the slider's size, placed where the slider
// stands on it and laid out as the slider's own DC is, so that it is copied back unturned.
void CTransparentSlider::TakeSnapshot(HDC like) {
  CWnd* parent = GetParent();
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  m_hSnapshotDC = CreateCompatibleDC(like);
  m_hSnapshot = CreateCompatibleBitmap(like, r.right, r.bottom);
  if (!m_hSnapshotDC || !m_hSnapshot) return;
  m_hOldSnapshot = SelectObject(m_hSnapshotDC, m_hSnapshot);
  if (!parent) return;
  HDC parentDC = ::GetDC(parent->m_hWnd);
  SetLayout(m_hSnapshotDC, parentDC ? GetLayout(parentDC) : 0);
  if (parentDC) ::ReleaseDC(parent->m_hWnd, parentDC);
  PaintParentBackground(m_hWnd, m_hSnapshotDC);
  SetLayout(m_hSnapshotDC, GetLayout(like));
}

// The channel as the slider draws it, over the parent's background: everything black in the
// channel's own drawing (all around it, and its dark edge) lets the background show.
void CTransparentSlider::DrawChannel(HDC dc, const RECT& channel) {
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  const int w = r.right, h = r.bottom;
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bufferBitmap = CreateCompatibleBitmap(dc, w, h);  // black
  HDC mask = CreateCompatibleDC(dc);
  HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, nullptr);
  if (buffer && bufferBitmap && mask && maskBitmap) {
    HGDIOBJ oldBuffer = SelectObject(buffer, bufferBitmap);
    HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
    SetLayout(buffer, GetLayout(dc));
    SetLayout(mask, GetLayout(dc));
    RECT c = channel;
    FillRect(buffer, &c, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(buffer, &c, EDGE_SUNKEN, BF_RECT);
    // Colour to monochrome: the black pixels (the background colour) become white, the rest black.
    SetBkColor(buffer, RGB(0, 0, 0));
    BitBlt(mask, 0, 0, w, h, buffer, 0, 0, SRCCOPY);
    if (m_hSnapshotDC) BitBlt(dc, 0, 0, w, h, m_hSnapshotDC, 0, 0, SRCCOPY);
    CombineThroughMask(dc, r, buffer, mask);
    SelectObject(buffer, oldBuffer);
    SelectObject(mask, oldMask);
  }
  if (maskBitmap) DeleteObject(maskBitmap);
  if (bufferBitmap) DeleteObject(bufferBitmap);
  if (mask) DeleteDC(mask);
  if (buffer) DeleteDC(buffer);
}

void CTransparentSlider::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(pNMHDR);
  *pResult = CDRF_DODEFAULT;
  if (cd->dwDrawStage == CDDS_PREPAINT) {
    *pResult = CDRF_NOTIFYITEMDRAW;
  } else if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_CHANNEL) {
    if (!m_hSnapshotDC) TakeSnapshot(cd->hdc);
    DrawChannel(cd->hdc, cd->rc);
    *pResult = CDRF_SKIPDEFAULT;
  }
}
