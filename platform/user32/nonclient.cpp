// A window's frame as the classic look draws it: DrawEdge and DrawFrameControl, the one layout
// of the frame, the caption and its buttons (what paints, hit-tests and clicks the frame asks
// here), the buttons' clicks and the system commands they give, and context-help mode.
#include "ctlbase.h"
#include "wndstate.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The colours of the outer and inner line of an edge, top-left and bottom-right.
struct EdgeColours {
  int outer_tl, outer_br, inner_tl, inner_br;
};

EdgeColours edge_colours(UINT edge, UINT flags) {
  EdgeColours c{-1, -1, -1, -1};
  if (flags & (BF_MONO | BF_FLAT)) {
    // One colour all round: the frame colour (mono) or the shadow (flat), then the inside's.
    const int outer = (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW;
    const int inner = (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE;
    if (edge & BDR_OUTER) c.outer_tl = c.outer_br = outer;
    if (edge & BDR_INNER) c.inner_tl = c.inner_br = inner;
    return c;
  }
  if (edge & BDR_RAISEDOUTER) c = {COLOR_3DLIGHT, COLOR_3DDKSHADOW, -1, -1};
  else if (edge & BDR_SUNKENOUTER) c = {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, -1, -1};
  if (edge & BDR_RAISEDINNER) c.inner_tl = COLOR_BTNHIGHLIGHT, c.inner_br = COLOR_BTNSHADOW;
  else if (edge & BDR_SUNKENINNER) c.inner_tl = COLOR_3DDKSHADOW, c.inner_br = COLOR_3DLIGHT;
  // A soft raised edge has its brightest line outside.
  if ((flags & BF_SOFT) && (edge & BDR_RAISEDOUTER) && (edge & BDR_RAISEDINNER)) std::swap(c.outer_tl, c.inner_tl);
  return c;
}

void fill_colour(HDC dc, int x0, int y0, int x1, int y1, int colour) {
  if (colour < 0 || x1 <= x0 || y1 <= y0) return;
  const RECT r{x0, y0, x1, y1};
  FillRect(dc, &r, GetSysColorBrush(colour));
}

// One line of the edge round r on the sides asked; r moves in by a pixel on those sides. The
// top and left lines leave the corners they share with the bottom and right lines to those.
void edge_line(HDC dc, RECT* r, UINT sides, int tl, int br) {
  if (tl < 0 && br < 0) return;
  if (sides & BF_TOP) fill_colour(dc, r->left, r->top, r->right - 1, r->top + 1, tl);
  if (sides & BF_LEFT) fill_colour(dc, r->left, r->top, r->left + 1, r->bottom - 1, tl);
  if (sides & BF_BOTTOM) fill_colour(dc, r->left, r->bottom - 1, r->right, r->bottom, br);
  if (sides & BF_RIGHT) fill_colour(dc, r->right - 1, r->top, r->right, r->bottom, br);
  if (sides & BF_TOP) ++r->top;
  if (sides & BF_LEFT) ++r->left;
  if (sides & BF_BOTTOM) --r->bottom;
  if (sides & BF_RIGHT) --r->right;
}

// A small picture of one colour, one row a string ('X' drawn), centred in r.
void draw_pattern(HDC dc, const RECT& r, const char* const* rows, int n, int colour, int dx, int dy) {
  const int w = static_cast<int>(std::char_traits<char>::length(rows[0]));
  const int x0 = r.left + (r.right - r.left - w) / 2 + dx, y0 = r.top + (r.bottom - r.top - n) / 2 + dy;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < w; ++x)
      if (rows[y][x] == 'X') fill_colour(dc, x0 + x, y0 + y, x0 + x + 1, y0 + y + 1, colour);
}

// A scroll arrow: a solid triangle, each row two pixels longer than the one before, centred on the
// same pixel; as many rows as a quarter of the button's shorter side, at least three while they
// fit inside its edges (the classic 7 x 4 arrow of a 16-pixel button, 5 x 3 of an up-down
// control's 9-pixel half). dir is a DFCS_SCROLL* glyph.
void draw_arrow(HDC dc, const RECT& r, UINT dir, int colour, int dx, int dy) {
  const int w = r.right - r.left, h = r.bottom - r.top, side = std::min(w, h);
  const int rows = std::max(2, std::min(std::max(3, (side + 2) / 4), (side - 4 + 1) / 2));  // the tip's row included
  const bool vertical = dir == DFCS_SCROLLUP || dir == DFCS_SCROLLDOWN || dir == DFCS_SCROLLCOMBOBOX;
  const int cx = r.left + (w - 1) / 2 + dx, cy = r.top + (h - 1) / 2 + dy;
  const int first = (vertical ? cy : cx) - (rows - 1) / 2;  // the rows centred across the middle
  for (int i = 0; i < rows; ++i) {
    const int half = (dir == DFCS_SCROLLUP || dir == DFCS_SCROLLLEFT) ? i : rows - 1 - i;
    const int along = first + i;
    if (vertical) fill_colour(dc, cx - half, along, cx + half + 1, along + 1, colour);
    else fill_colour(dc, along, cy - half, along + 1, cy + half + 1, colour);
  }
}

constexpr const char* kCloseGlyph[] = {"XX    XX", " XX  XX ", "  XXXX  ", "   XX   ",
                                       "  XXXX  ", " XX  XX ", "XX    XX"};
constexpr const char* kHelpGlyph[] = {" XXXX ", "XX  XX", "XX  XX", "    XX", "   XX ",
                                      "  XX  ", "  XX  ", "      ", "  XX  ", "  XX  "};

}  // namespace

EXTERN_C BOOL WINAPI DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags) {
  if (!hdc || !qrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT r = *qrc;
  const UINT sides = grfFlags & BF_RECT;
  const EdgeColours c = edge_colours(edge, grfFlags);
  edge_line(hdc, &r, sides, c.outer_tl, c.outer_br);
  edge_line(hdc, &r, sides, c.inner_tl, c.inner_br);
  if (grfFlags & BF_MIDDLE)
    fill_colour(hdc, r.left, r.top, r.right, r.bottom, (grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
  if (grfFlags & BF_ADJUST) *qrc = r;
  return TRUE;
}

EXTERN_C BOOL WINAPI DrawFrameControl(HDC hdc, RECT* lprc, UINT uType, UINT uState) {
  if (!hdc || !lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const UINT glyph = uState & 0xFF;
  if (uType == DFC_SCROLL) {
    if (glyph > DFCS_SCROLLRIGHT && glyph != DFCS_SCROLLCOMBOBOX) return FALSE;
    // Pushed, the button shows a flat shadow line round its face and its arrow moves down right.
    RECT r = *lprc;
    const bool pushed = (uState & DFCS_PUSHED) != 0;
    DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED,
             BF_RECT | BF_MIDDLE | (pushed || (uState & DFCS_FLAT) ? BF_FLAT : 0) | (uState & DFCS_MONO ? BF_MONO : 0));
    const int shift = pushed ? 1 : 0;
    if (uState & DFCS_INACTIVE) {  // greyed, with its highlight beneath and to the right
      draw_arrow(hdc, *lprc, glyph, COLOR_BTNHIGHLIGHT, shift + 1, shift + 1);
      draw_arrow(hdc, *lprc, glyph, COLOR_BTNSHADOW, shift, shift);
    } else {
      draw_arrow(hdc, *lprc, glyph, COLOR_BTNTEXT, shift, shift);
    }
    return TRUE;
  }
  if (uType != DFC_CAPTION) return FALSE;
  if (glyph != DFCS_CAPTIONCLOSE && glyph != DFCS_CAPTIONHELP) return FALSE;
  RECT r = *lprc;
  const bool pushed = (uState & DFCS_PUSHED) != 0;
  DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED,
           BF_RECT | BF_MIDDLE | BF_SOFT | (uState & DFCS_FLAT ? BF_FLAT : 0) | (uState & DFCS_MONO ? BF_MONO : 0));
  const char* const* rows = glyph == DFCS_CAPTIONCLOSE ? kCloseGlyph : kHelpGlyph;
  const int n = glyph == DFCS_CAPTIONCLOSE ? 7 : 10;
  const int shift = pushed ? 1 : 0;
  if (uState & DFCS_INACTIVE) {  // greyed, with its highlight beneath and to the right
    draw_pattern(hdc, r, rows, n, COLOR_BTNHIGHLIGHT, shift + 1, shift + 1);
    draw_pattern(hdc, r, rows, n, COLOR_GRAYTEXT, shift, shift);
  } else {
    draw_pattern(hdc, r, rows, n, COLOR_BTNTEXT, shift, shift);
  }
  return TRUE;
}

namespace user32 {

void frame_of(DWORD style, DWORD exstyle, int* border, int* caption) {
  int b = 0;
  if (style & WS_THICKFRAME) b = 8;
  else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) b = 3;
  else if (style & WS_BORDER) b = 1;
  if (exstyle & WS_EX_CLIENTEDGE) b += 2;
  else if (exstyle & WS_EX_STATICEDGE) b += 1;
  *border = b;
  *caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
}

bool has_frame(DWORD style, DWORD exstyle) {
  return (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
         (exstyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME));
}

NcLayout nc_layout(HWND h) {
  NcLayout l;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const DWORD exstyle = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
  RECT wr;
  GetWindowRect(h, &wr);
  l.window = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  int border, caption;
  frame_of(style, exstyle, &border, &caption);
  const int client_edge = (exstyle & WS_EX_CLIENTEDGE) ? 2 : (exstyle & WS_EX_STATICEDGE) ? 1 : 0;
  l.outer = border - client_edge;
  l.client_edge = RECT{l.outer, l.outer + caption, l.window.right - l.outer, l.window.bottom - l.outer};
  if (!caption) return l;
  // The bar fills the caption but for a line of the face colour beneath it.
  l.caption = RECT{l.outer, l.outer, l.window.right - l.outer, l.outer + caption - 1};
  if (!(style & WS_SYSMENU)) return l;
  const int bh = std::max(0, static_cast<int>(l.caption.bottom - l.caption.top) - 4), bw = bh + 2;
  l.close = RECT{l.caption.right - 2 - bw, l.caption.top + 2, l.caption.right - 2, l.caption.top + 2 + bh};
  if (exstyle & WS_EX_CONTEXTHELP) l.help = RECT{l.close.left - 2 - bw, l.close.top, l.close.left - 2, l.close.bottom};
  return l;
}

void paint_nonclient(HWND h, HDC dc, UINT pushed) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const DWORD exstyle = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
  const NcLayout l = nc_layout(h);
  RECT r = l.window;
  if (style & (WS_THICKFRAME | WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) {
    // A raised frame, the face colour between it and the client area.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    HRGN face = CreateRectRgnIndirect(&r);
    HRGN inner = CreateRectRgnIndirect(&l.client_edge);
    CombineRgn(face, face, inner, RGN_DIFF);
    FillRgn(dc, face, GetSysColorBrush(COLOR_3DFACE));
    DeleteObject(face);
    DeleteObject(inner);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  RECT edge = l.client_edge;
  if (exstyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  else if (exstyle & WS_EX_STATICEDGE) DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  if (IsRectEmpty(&l.caption)) return;
  RECT bar = l.caption;
  // The classic title bar: the caption colour running into its gradient colour towards the
  // buttons (in a mirrored window the other way, as its DC turns it).
  const COLORREF from = GetSysColor(COLOR_ACTIVECAPTION), to = GetSysColor(COLOR_GRADIENTACTIVECAPTION);
  TRIVERTEX ends[2] = {{bar.left, bar.top, static_cast<COLOR16>(GetRValue(from) << 8),
                        static_cast<COLOR16>(GetGValue(from) << 8), static_cast<COLOR16>(GetBValue(from) << 8), 0},
                       {bar.right, bar.bottom, static_cast<COLOR16>(GetRValue(to) << 8),
                        static_cast<COLOR16>(GetGValue(to) << 8), static_cast<COLOR16>(GetBValue(to) << 8), 0}};
  GRADIENT_RECT span{0, 1};
  if (!GradientFill(dc, ends, 2, &span, 1, GRADIENT_FILL_RECT_H)) FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
  WCHAR title[256];
  const int n = GetWindowTextW(h, title, 256);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  bar.left += 4;
  const int buttons_left = !IsRectEmpty(&l.help) ? l.help.left : !IsRectEmpty(&l.close) ? l.close.left : bar.right;
  bar.right = std::max(bar.left, buttons_left - 2);
  DrawTextW(dc, title, n, &bar, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
  if (!IsRectEmpty(&l.close)) {
    RECT b = l.close;
    DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE | (pushed == HTCLOSE ? DFCS_PUSHED : 0));
  }
  if (!IsRectEmpty(&l.help)) {
    RECT b = l.help;
    DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONHELP | (pushed == HTHELP ? DFCS_PUSHED : 0));
  }
}

LRESULT nc_caption_hit(HWND h, POINT screen) {
  // In the window's own window coordinates, which a mirrored window counts from its right edge:
  // its buttons are hit where they are painted, on the left.
  POINT at = screen;
  if (!user32::window_point(h, &at, false)) return HTNOWHERE;
  const NcLayout l = nc_layout(h);
  if (PtInRect(&l.close, at)) return HTCLOSE;
  if (PtInRect(&l.help, at)) return HTHELP;
  if (PtInRect(&l.caption, at)) return HTCAPTION;
  return HTNOWHERE;
}

namespace {

void paint_pushed(HWND h, UINT pushed) {
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  paint_nonclient(h, dc, pushed);
  ReleaseDC(h, dc);
}

}  // namespace

// A press on a caption button shows it pushed while the mouse messages queued behind it are
// taken up to the button's release: released on the button (or no release queued), the button's
// command goes to the window; released elsewhere, nothing.
void nc_button_down(HWND h, WPARAM hit, POINT screen) {
  if (hit == HTCAPTION) {
    SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(screen.x, screen.y));
    return;
  }
  if (hit != HTCLOSE && hit != HTHELP) return;
  paint_pushed(h, static_cast<UINT>(hit));
  bool on_button = true;
  MSG m;
  while (PeekMessageW(&m, h, 0, 0, PM_NOREMOVE)) {
    const bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
    if (!up && m.message != WM_MOUSEMOVE && m.message != WM_NCMOUSEMOVE) break;
    PeekMessageW(&m, h, m.message, m.message, PM_REMOVE);
    POINT at{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
    if (m.message == WM_LBUTTONUP || m.message == WM_MOUSEMOVE) ClientToScreen(h, &at);
    on_button = nc_caption_hit(h, at) == static_cast<LRESULT>(hit);
    if (up) break;
  }
  paint_pushed(h, 0);
  if (on_button) SendMessageW(h, WM_SYSCOMMAND, hit == HTCLOSE ? SC_CLOSE : SC_CONTEXTHELP, MAKELPARAM(screen.x, screen.y));
}

namespace {

// The window each thread moves with the mouse: where the pointer and the window were at the press.
struct CaptionDrag {
  HWND window = nullptr;
  POINT pointer{};
  RECT place{};
};
std::mutex& drag_lock() {
  static std::mutex m;
  return m;
}
std::map<DWORD, CaptionDrag>& drags() {
  static std::map<DWORD, CaptionDrag> m;
  return m;
}

std::mutex& help_lock() {
  static std::mutex m;
  return m;
}
std::map<DWORD, HWND>& help_modes() {  // thread -> the window whose help button was clicked
  static std::map<DWORD, HWND> m;
  return m;
}

}  // namespace

bool system_command(HWND h, WPARAM wp) {
  switch (wp & 0xFFF0) {
    case SC_CLOSE:
      // A greyed Close item in the system menu refuses the caption's button and Alt+F4 alike.
      if (GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return true;
      SendMessageW(h, WM_CLOSE, 0, 0);
      return true;
    case SC_MOVE: {
      CaptionDrag d;
      d.window = h;
      GetCursorPos(&d.pointer);
      GetWindowRect(h, &d.place);
      if (HWND parent = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&d.place), 2);
      {
        std::lock_guard<std::mutex> g(drag_lock());
        drags()[GetCurrentThreadId()] = d;
      }
      SetCapture(h);
      return true;
    }
    case SC_CONTEXTHELP: {
      std::lock_guard<std::mutex> g(help_lock());
      help_modes()[GetCurrentThreadId()] = h;
      return true;
    }
    default: return false;
  }
}

bool caption_drag_takes(HWND h, UINT msg) {
  CaptionDrag d;
  {
    std::lock_guard<std::mutex> g(drag_lock());
    auto it = drags().find(GetCurrentThreadId());
    if (it == drags().end() || it->second.window != h) return false;
    d = it->second;
    if (msg != WM_MOUSEMOVE) drags().erase(it);
  }
  if (msg == WM_CAPTURECHANGED) return true;
  POINT now;
  GetCursorPos(&now);
  SetWindowPos(h, nullptr, d.place.left + now.x - d.pointer.x, d.place.top + now.y - d.pointer.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (msg == WM_LBUTTONUP) ReleaseCapture();
  return true;
}

// In context-help mode the next press of a mouse button goes to nobody: the window pressed is
// sent WM_HELP instead (its window procedure hands it to its parent unless it answers it), and
// the release behind it is dropped. A key ends the mode without help.
bool help_mode_takes(const MSG& m) {
  HWND mode;
  {
    std::lock_guard<std::mutex> g(help_lock());
    auto it = help_modes().find(GetCurrentThreadId());
    if (it == help_modes().end()) return false;
    mode = it->second;
    const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN;
    if (!press && m.message != WM_KEYDOWN) return false;
    help_modes().erase(it);
  }
  if (m.message == WM_KEYDOWN || !IsWindow(mode)) return false;
  POINT at{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
  if (m.message != WM_NCLBUTTONDOWN) ClientToScreen(m.hwnd, &at);
  HELPINFO hi{};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = (GetWindowLongW(m.hwnd, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(m.hwnd) : 0;
  hi.hItemHandle = m.hwnd;
  hi.dwContextId = 0;
  hi.MousePos = at;
  SendMessageW(m.hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  MSG up;
  PeekMessageW(&up, m.hwnd, m.message == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP,
               m.message == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP, PM_REMOVE);
  return true;
}

}  // namespace user32
