#include "skinbutton.h"

#include "bitmaporientation.h"
#include "drawstatics.h"
#include "twrc.h"

#include <algorithm>
#include <vector>

BEGIN_MESSAGE_MAP(CxSkinButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
ON_MESSAGE(WM_DS_GROUPUNCHECK, OnGroupUncheck)
END_MESSAGE_MAP()

void SkinTextButton(CxSkinButton& button, CWnd* dialog, int id) {
  if (!button.SubclassDlgItem(static_cast<UINT>(id), dialog)) return;
  button.SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, 0, CxSkinButton::kStretch, 0, 0);
}

HRGN RegionFromMask(HBITMAP mask) {
  BITMAP bm{};
  if (!mask || !GetObjectW(mask, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  const int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down: row y is line y
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = dc ? GetDIBits(dc, mask, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS) : 0;
  if (dc) DeleteDC(dc);
  if (lines != h) return nullptr;
  std::vector<RECT> runs;
  for (int y = h - 1; y >= 0; --y) {
    const DWORD* row = px.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w;) {
      if ((row[x] & 0xFFFFFF) == 0xFFFFFF) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && (row[x] & 0xFFFFFF) != 0xFFFFFF) ++x;
      // A run reaching the last column takes it too: x is one past the run's last pixel.
      runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  rd->rdh.dwSize = sizeof(RGNDATAHEADER);
  rd->rdh.iType = RDH_RECTANGLES;
  rd->rdh.nCount = static_cast<DWORD>(runs.size());
  rd->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  rd->rdh.rcBound = RECT{0, 0, w, h};
  std::copy(runs.begin(), runs.end(), reinterpret_cast<RECT*>(rd->Buffer));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd);
}

void CombineThroughMask(HDC dc, const RECT& area, HDC image, HDC mask) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
  const COLORREF text = ::SetTextColor(dc, RGB(0, 0, 0));
  BitBlt(dc, area.left, area.top, w, h, image, 0, 0, SRCINVERT);
  BitBlt(dc, area.left, area.top, w, h, mask, 0, 0, SRCAND);
  BitBlt(dc, area.left, area.top, w, h, image, 0, 0, SRCINVERT);
  SetBkColor(dc, bk);
  ::SetTextColor(dc, text);
}

CxSkinButton::CxSkinButton() : m_crText(GetSysColor(COLOR_BTNTEXT)) {}

CxSkinButton::~CxSkinButton() {
  ReleaseBitmaps();
  DestroyTip(m_pToolTip);
}

void CxSkinButton::ReleaseBitmaps() {
  for (HBITMAP& b : m_bitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

void CxSkinButton::PreSubclassWindow() {
  const UINT type = GetStyle() & BS_TYPEMASK;
  m_kind = type == BS_AUTOCHECKBOX ? kCheckBox : type == BS_AUTORADIOBUTTON ? kRadio : kPush;
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CxSkinButton::SetSkin(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask, short drawMode,
                           short border, short margin) {
  ReleaseBitmaps();
  const HINSTANCE module = AfxGetResourceHandle();
  auto load = [module](UINT id) { return id ? LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr; };
  m_bitmaps[kNormal] = load(normal);
  m_bitmaps[kDown] = load(down);
  m_bitmaps[kOver] = load(over);
  m_bitmaps[kFocus] = load(focus);
  m_bitmaps[kDisabled] = load(disabled ? disabled : normal);
  m_bitmaps[kMask] = load(mask);
  m_nDrawMode = std::clamp<short>(drawMode, kOwnSize, kTile);
  m_nBorder = border;
  m_nFocusMargin = std::max<short>(margin, 0);
  if (!m_hWnd) return;
  if (HRGN shape = RegionFromMask(m_bitmaps[kMask])) {
    if (!::SetWindowRgn(m_hWnd, shape, TRUE)) DeleteObject(shape);
    BITMAP bm{};
    if (m_nDrawMode == kOwnSize && GetObjectW(m_bitmaps[kMask], sizeof bm, &bm))
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate();
}

void CxSkinButton::SetToolTipText(const CString& text) { SetControlTip(m_pToolTip, this, text); }

void CxSkinButton::SetDownLook(BOOL down) {
  m_bDownLook = down != FALSE;
  Invalidate();
}

// Over the button, its shape included: the window under the pointer is this one.
bool CxSkinButton::CursorOver() const {
  POINT p;
  ::GetCursorPos(&p);
  return ::WindowFromPoint(p) == m_hWnd;
}

void CxSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
  RelayToTip(m_pToolTip, m_hWnd, WM_MOUSEMOVE, nFlags, point);
  if (m_bButtonDown && ::GetCapture() == m_hWnd) {
    const bool over = CursorOver();
    if (over != ((GetState() & BST_PUSHED) != 0)) SetState(over);
  } else if (!m_bOver) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&tme)) {
      m_bOver = true;
      Invalidate();
    }
  }
  CButton::OnMouseMove(nFlags, point);
}

void CxSkinButton::OnMouseLeave() {
  m_bOver = false;
  Invalidate();
}

void CxSkinButton::OnLButtonDown(UINT nFlags, CPoint point) {
  RelayToTip(m_pToolTip, m_hWnd, WM_LBUTTONDOWN, nFlags, point);
  if (m_bOver) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_CANCEL, m_hWnd, 0};
    ::TrackMouseEvent(&tme);
    m_bOver = false;
  }
  Default();
  m_bButtonDown = true;
}

void CxSkinButton::OnLButtonUp(UINT nFlags, CPoint point) {
  RelayToTip(m_pToolTip, m_hWnd, WM_LBUTTONUP, nFlags, point);
  // Released away from the button, a check box or radio keeps its state, as no click is reported.
  if (CursorOver()) {
    if (m_kind == kCheckBox) {
      m_bChecked = !m_bChecked;
    } else if (m_kind == kRadio && !m_bChecked) {
      SendMessage(BM_SETCHECK, BST_CHECKED);
    }
  }
  Default();
  m_bButtonDown = false;
}

void CxSkinButton::OnKillFocus(CWnd* pNewWnd) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bButtonDown = false;
  CButton::OnKillFocus(pNewWnd);
}

BOOL CxSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CxSkinButton::OnSetCheck(WPARAM wParam, LPARAM) {
  m_bChecked = m_kind != kPush && wParam != 0;
  if (m_kind == kRadio && m_bChecked) {
    CWnd* parent = GetParent();
    if (parent) {
      for (HWND h = ::GetNextDlgGroupItem(parent->m_hWnd, m_hWnd, FALSE); h && h != m_hWnd;
           h = ::GetNextDlgGroupItem(parent->m_hWnd, h, FALSE))
        ::PostMessageW(h, WM_DS_GROUPUNCHECK, 0, 0);
    }
  }
  Invalidate();
  return 0;
}

LRESULT CxSkinButton::OnGetCheck(WPARAM, LPARAM) { return m_bChecked ? BST_CHECKED : BST_UNCHECKED; }

LRESULT CxSkinButton::OnGroupUncheck(WPARAM, LPARAM) {
  if (m_bChecked) {
    m_bChecked = false;
    Invalidate();
  }
  return 0;
}

LRESULT CxSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Worked with the mouse only: keys and double clicks are not passed on.
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDBLCLK) return 0;
  return CButton::WindowProc(message, wParam, lParam);
}

BOOL CxSkinButton::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->hwnd == m_hWnd &&
      ((pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) || pMsg->message == WM_KEYUP))
    return TRUE;
  return CButton::PreTranslateMessage(pMsg);
}

void CxSkinButton::DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& r) const {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The pictures carry letters and arrows: in a mirrored window they stand in the mirrored place
  // but read as drawn.
  const BitmapOrientationKept kept(dc);
  HDC image = CreateCompatibleDC(dc);
  HGDIOBJ oldImage = SelectObject(image, bitmap);
  if (m_nDrawMode == kTile) {
    for (int y = r.top; y < r.bottom; y += bm.bmHeight)
      for (int x = r.left; x < r.right; x += bm.bmWidth)
        BitBlt(dc, x, y, std::min<int>(bm.bmWidth, r.right - x), std::min<int>(bm.bmHeight, r.bottom - y), image, 0, 0,
               SRCCOPY);
  } else if (m_bitmaps[kMask]) {
    // What lies under the button, with the picture put in where the mask is not white.
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bufferBitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBuffer = SelectObject(buffer, bufferBitmap);
    BitBlt(buffer, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    HDC picture = image;
    HDC stretched = nullptr;
    HBITMAP stretchedBitmap = nullptr;
    HGDIOBJ oldStretched = nullptr;
    if (m_nDrawMode == kStretch) {
      stretched = CreateCompatibleDC(dc);
      stretchedBitmap = CreateCompatibleBitmap(dc, w, h);
      oldStretched = SelectObject(stretched, stretchedBitmap);
      StretchBlt(stretched, 0, 0, w, h, image, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
      picture = stretched;
    }
    HDC mask = CreateCompatibleDC(dc);
    HGDIOBJ oldMask = SelectObject(mask, m_bitmaps[kMask]);
    CombineThroughMask(buffer, RECT{0, 0, w, h}, picture, mask);
    SelectObject(mask, oldMask);
    DeleteDC(mask);
    if (stretched) {
      SelectObject(stretched, oldStretched);
      DeleteObject(stretchedBitmap);
      DeleteDC(stretched);
    }
    BitBlt(dc, r.left, r.top, w, h, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, oldBuffer);
    DeleteObject(bufferBitmap);
    DeleteDC(buffer);
  } else if (m_nDrawMode == kStretch) {
    StretchBlt(dc, r.left, r.top, w, h, image, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  } else {
    BitBlt(dc, r.left, r.top, bm.bmWidth, bm.bmHeight, image, 0, 0, SRCCOPY);
  }
  SelectObject(image, oldImage);
  DeleteDC(image);
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  const bool pushed = (dis->itemState & ODS_SELECTED) != 0;
  // While the button is held with the capture, the pressed look follows the pointer; the state
  // change paints again.
  if (m_bButtonDown && ::GetCapture() == m_hWnd) {
    const bool over = CursorOver();
    if (over && !pushed) {
      SetState(TRUE);
      return;
    }
    if (!over && pushed) {
      SetState(FALSE);
      return;
    }
  }
  HDC dc = dis->hDC;
  const RECT r = dis->rcItem;
  RECT text = r;
  text.left += m_nFocusMargin + 2;
  text.right -= m_nFocusMargin + 2;
  CString caption;
  GetWindowText(caption);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  auto fill_face = [dc, &r] { FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE)); };
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  RECT edge = r;
  if (dis->itemState & ODS_DISABLED) {
    if (m_bitmaps[kDisabled]) DrawBitmap(dc, m_bitmaps[kDisabled], r);
    else fill_face();
    if (m_nBorder) DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    // Embossed: the caption in the highlight colour, and in grey one pixel up and to the left.
    RECT lit = text;
    OffsetRect(&lit, 1, 1);
    ::SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    DrawTextW(dc, caption, -1, &lit, format);
    ::SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption, -1, &text, format);
  } else {
    if (pushed || m_bDownLook) {
      if (m_bitmaps[kDown]) DrawBitmap(dc, m_bitmaps[kDown], r);
      else fill_face();
      OffsetRect(&text, 1, 1);
      if (m_nBorder) DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    } else {
      const bool focused = (dis->itemState & ODS_FOCUS) != 0;
      HBITMAP picture = m_bitmaps[kNormal];
      if (picture && m_bOver && m_bitmaps[kOver]) picture = m_bitmaps[kOver];
      else if (picture && focused && m_bitmaps[kFocus]) picture = m_bitmaps[kFocus];
      if (picture) DrawBitmap(dc, picture, r);
      else fill_face();
      if (m_nBorder) DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
      if (focused && m_nFocusMargin > 0) {
        RECT f = r;
        InflateRect(&f, -m_nFocusMargin, -m_nFocusMargin);
        DrawFocusRect(dc, &f);
      }
    }
    ::SetTextColor(dc, m_crText);
    DrawTextW(dc, caption, -1, &text, format);
  }
  if (oldFont) SelectObject(dc, oldFont);
}
