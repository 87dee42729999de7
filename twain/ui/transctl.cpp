#include "transctl.h"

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
