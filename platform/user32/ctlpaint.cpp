// The painting pieces the standard controls share, DrawFocusRect, and the frames that stand in
// for control classes no module has registered: each asks its parent for its colours, fills
// itself and shows its text.
#include "ctlbase.h"
#include "wndstate.h"

#include <algorithm>
#include <string>

namespace user32::ctl {

// The parent is asked first and may also set the DC's text colour while answering. With no parent,
// or a null answer, the control's own default processing supplies the brush. Paint does not delete
// the brush it gets from here.
HBRUSH control_brush(HWND h, HDC dc, UINT msg) {
  HWND parent = GetParent(h);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)) : 0);
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(DefWindowProcW(h, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  return brush;
}

Paint::Paint(HWND h, UINT colour_message) : h_(h) {
  dc_ = BeginPaint(h, &ps_);
  // Without a DC the brush stays null and the client rectangle empty, so users of a Paint test
  // dc() before drawing.
  if (!dc_) return;
  GetClientRect(h, &client_);
  enabled_ = IsWindowEnabled(h) != FALSE;
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  // With no font set the DC keeps its own, and old_font_ stays null so that the destructor
  // restores nothing.
  if (font) old_font_ = SelectObject(dc_, font);
  brush_ = control_brush(h, dc_, colour_message);
  // This follows the colour message because the parent may have set a text colour there, which the
  // grey must override.
  if (!enabled_) SetTextColor(dc_, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc_, TRANSPARENT);
}

Paint::~Paint() {
  if (!dc_) return;
  // The font goes back before EndPaint, which gives up the DC.
  if (old_font_) SelectObject(dc_, old_font_);
  EndPaint(h_, &ps_);
}

int font_line_height(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  // Zeroed, so that a failed measurement gives height 0, which the return raises to 1.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return std::max(1, static_cast<int>(tm.tmHeight));
}

void draw_text(HDC dc, const std::u16string& t, RECT r, UINT format) {
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, format);
}

void draw_label(HDC dc, const std::u16string& t, RECT r, UINT format, bool enabled) {
  if (enabled) {
    draw_text(dc, t, r, format);
    return;
  }
  // The highlight is drawn first so that the grey text lies over it: a label at (10, 10) gets its
  // highlight at (11, 11). This relies on the transparent background mode Paint sets; an opaque
  // second pass would wipe out the highlight. The DC's own colour is put back at the end.
  const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
  RECT under = r;
  OffsetRect(&under, 1, 1);
  draw_text(dc, t, under, format);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  draw_text(dc, t, r, format);
  SetTextColor(dc, old);
}

void fill(HDC dc, const RECT& r, int sys_colour) { FillRect(dc, &r, GetSysColorBrush(sys_colour)); }
void frame(HDC dc, const RECT& r, int sys_colour) { FrameRect(dc, &r, GetSysColorBrush(sys_colour)); }

void draw_sunken(HDC dc, const RECT& r) {
  RECT e = r;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
}

void draw_raised(HDC dc, const RECT& r, bool pressed) {
  RECT e = r;
  // Pressed, a button of the classic look shows a flat shadow line round its face.
  DrawEdge(dc, &e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | (pressed ? BF_FLAT : 0));
}

void owner_draw(HWND h, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& r, ULONG_PTR data) {
  // The structure lives on this stack frame, which suffices because SendMessageW returns only
  // after the parent has drawn. The parent must not keep the pointer.
  DRAWITEMSTRUCT dis{};
  dis.CtlType = type;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemID = item;
  dis.itemAction = action;
  dis.itemState = state;
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = data;
  if (HWND parent = GetParent(h)) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace user32::ctl

EXTERN_C BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
  if (!hDC || !lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every other pixel of the outline, inverted.
  const RECT r = *lprc;
  for (int x = r.left; x < r.right; x += 2) {
    PatBlt(hDC, x, r.top, 1, 1, DSTINVERT);
    // In a rectangle one pixel high the bottom row is the top row, and inverting it twice would
    // erase it. The right column below has the same test for width.
    if (r.bottom - 1 > r.top) PatBlt(hDC, x, r.bottom - 1, 1, 1, DSTINVERT);
  }
  // The sides start two below the top and stop before the bottom row, so no corner is inverted
  // twice. For {0, 0, 5, 4} the rows 0 and 3 get x = 0, 2, 4, and the sides only y = 2.
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    PatBlt(hDC, r.left, y, 1, 1, DSTINVERT);
    if (r.right - 1 > r.left) PatBlt(hDC, r.right - 1, y, 1, 1, DSTINVERT);
  }
  return TRUE;
}

namespace user32 {

void paint_frame(HWND h) {
  ctl::Paint p(h, WM_CTLCOLORSTATIC);
  if (!p.dc()) return;
  FillRect(p.dc(), &p.client(), p.brush());
  ctl::frame(p.dc(), p.client(), COLOR_BTNSHADOW);
  RECT in = p.client();
  // The inset keeps the text clear of the one-pixel border: a client area of 100 by 20 leaves (2,
  // 2) to (98, 18).
  InflateRect(&in, -2, -2);
  ctl::draw_text(p.dc(), ctl::window_text(h), in, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

}  // namespace user32
