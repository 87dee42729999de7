#include "hyperlinkstatic.h"

#include <shellapi.h>

#include "linkstatic.h"

BEGIN_MESSAGE_MAP(CHyperlinkStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CHyperlinkStatic::CHyperlinkStatic()
    : m_hHand(LoadCursorW(nullptr, IDC_HAND)), m_hArrow(LoadCursorW(nullptr, IDC_ARROW)) {}

CHyperlinkStatic::~CHyperlinkStatic() {
  if (m_hLinkFont) DeleteObject(m_hLinkFont);
}

void CHyperlinkStatic::SetLinkText(LPCWSTR text) {
  m_strText = text;
  m_bSizeKnown = false;
}

void CHyperlinkStatic::SetLinkTarget(LPCWSTR target) {
  m_strTarget = target;
  m_bSizeKnown = false;
}

void CHyperlinkStatic::PreSubclassWindow() {
  // SS_NOTIFY: without it a static lets the mouse through to what lies beneath.
  ModifyStyle(0, SS_NOTIFY);
  GetWindowText(m_strText);
  m_bSizeKnown = false;
  CStatic::PreSubclassWindow();
}

void CHyperlinkStatic::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (!m_bFontCreated) {
    // The parent's font, underlined, at 12 pixels; without a parent font the link has none.
    m_hLinkFont = CreateLinkFont(::GetParent(m_hWnd), -12);
    m_bFontCreated = m_hLinkFont != nullptr;
  }
  HGDIOBJ old = m_hLinkFont ? SelectObject(dc, m_hLinkFont) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutW(dc, 0, 0, m_strText, m_strText.GetLength());
  if (old) SelectObject(dc, old);
  EndPaint(m_hWnd, &ps);
}

bool CHyperlinkStatic::MeasureText() {
  if (m_bSizeKnown) return true;
  SIZE size{};
  m_bSizeKnown = MeasureLinkText(m_hWnd, m_hLinkFont, m_strText, m_strText.GetLength(), &size);
  m_textSize = size;
  return m_bSizeKnown;
}

bool CHyperlinkStatic::OverText(CPoint point) const {
  return point.x >= 0 && point.x < m_textSize.cx && point.y >= 0 && point.y < m_textSize.cy;
}

void CHyperlinkStatic::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracked) {
    // The first move only asks to hear when the pointer leaves; the cursor follows from the next.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
    TrackMouseEvent(&tme);
    m_bTracked = true;
    return;
  }
  if (MeasureText() && OverText(point))
    SetCursor(m_hHand);
  else
    SetCursor(m_hArrow);
}

void CHyperlinkStatic::OnMouseLeave() {
  m_bTracked = false;
  SetCursor(m_hArrow);
}

void CHyperlinkStatic::OnLButtonDown(UINT, CPoint point) {
  if (MeasureText() && OverText(point))
    ShellExecuteW(nullptr, u"open", m_strTarget, nullptr, nullptr, SW_SHOWNORMAL);
  Default();
}

void CHyperlinkStatic::OnDestroy() {
  Default();
  if (m_hLinkFont) DeleteObject(m_hLinkFont);
  m_hLinkFont = nullptr;
  m_bFontCreated = false;
  m_bSizeKnown = false;
}
