// The static class: text (left, centred, right, without word wrap, simple; "&" marks a mnemonic
// unless SS_NOPREFIX), bitmaps and icons set with STM_SETIMAGE / STM_SETICON, rectangles, frames
// and etched lines, and owner-drawn statics. With SS_NOTIFY a click raises STN_CLICKED, a double
// click STN_DBLCLK, and enabling or disabling STN_ENABLE / STN_DISABLE. WS_EX_RTLREADING reads
// the text right to left.
#include "ctlbase.h"
#include "icons.h"

namespace user32::ctl {
namespace {

struct Static {
  HANDLE image = nullptr;
  UINT image_type = IMAGE_BITMAP;
  bool mouse_down = false;
};

DWORD type_of(HWND h) { return style_of(h) & SS_TYPEMASK; }

bool image_style(DWORD type) { return type == SS_BITMAP || type == SS_ICON; }

// The size of an image: an icon's, or a bitmap's.
bool image_size(HANDLE image, SIZE* size) {
  if (user32::icon_size(image, size)) return true;
  BITMAP bm{};
  if (!image || GetObjectType(image) != OBJ_BITMAP || !GetObjectW(image, sizeof bm, &bm)) return false;
  *size = SIZE{bm.bmWidth, bm.bmHeight};
  return true;
}

// An image static takes the size of its image unless told to keep its own.
void fit_to_image(HWND h, HANDLE image) {
  const DWORD style = style_of(h);
  if (!image_style(style & SS_TYPEMASK) || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
  SIZE size{};
  if (!image_size(image, &size)) return;
  SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void draw_image(HDC dc, HANDLE image, const RECT& c, bool centre) {
  SIZE size{};
  if (!image_size(image, &size)) return;
  const int x = centre ? (c.left + c.right - size.cx) / 2 : c.left;
  const int y = centre ? (c.top + c.bottom - size.cy) / 2 : c.top;
  if (user32::icon_size(image, &size)) {
    DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  GetObjectW(image, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, image);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void paint(HWND h, Static* s) {
  const DWORD style = style_of(h), type = style & SS_TYPEMASK;
  Paint p(h, WM_CTLCOLORSTATIC);
  HDC dc = p.dc();
  if (!dc) return;
  const RECT& c = p.client();
  switch (type) {
    case SS_OWNERDRAW:
      owner_draw(h, dc, ODT_STATIC, 0, ODA_DRAWENTIRE, p.enabled() ? 0 : ODS_DISABLED, c, 0);
      return;
    case SS_BLACKRECT: fill(dc, c, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: fill(dc, c, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: fill(dc, c, COLOR_WINDOW); return;
    case SS_BLACKFRAME: frame(dc, c, COLOR_WINDOWFRAME); return;
    case SS_GRAYFRAME: frame(dc, c, COLOR_BTNSHADOW); return;
    case SS_WHITEFRAME: frame(dc, c, COLOR_WINDOW); return;
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
      RECT e = c;
      DrawEdge(dc, &e, EDGE_ETCHED, type == SS_ETCHEDHORZ ? BF_TOP : type == SS_ETCHEDVERT ? BF_LEFT : BF_RECT);
      return;
    }
    default: break;
  }
  FillRect(dc, &c, p.brush());
  if (image_style(type)) {
    draw_image(dc, s->image, c, (style & SS_CENTERIMAGE) || type == SS_ICON);
    return;
  }
  UINT f = DT_LEFT;
  if (type == SS_CENTER) f = DT_CENTER;
  else if (type == SS_RIGHT) f = DT_RIGHT;
  if (type <= SS_RIGHT) f |= DT_WORDBREAK;
  else f |= DT_SINGLELINE;
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) f |= DT_SINGLELINE;
  if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
  // WS_EX_RTLREADING: the text is read right to left (a number's sign or unit after it in
  // reading order stands at its left).
  if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_RTLREADING) f |= DT_RTLREADING;
  RECT r = c;
  if (style & SS_SUNKEN) {
    draw_sunken(dc, c);
    InflateRect(&r, -2, -1);
  }
  draw_label(dc, window_text(h), r, f, p.enabled());
}

LRESULT CALLBACK static_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) make_record<Static>(h);
  Static* s = record<Static>(h);
  if (m == WM_NCDESTROY) {
    drop_record<Static>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  if (!s) return default_proc(h, m, wp, lp);
  const bool notifies = (style_of(h) & SS_NOTIFY) != 0;
  switch (m) {
    case WM_NCCREATE: {
      // An image static's text names a resource, not something to show. An icon static loads
      // that icon from the module that created it (the program's own for none), or else from
      // the system's icons.
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      if (image_style(type_of(h))) {
        DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        const bool named = cs && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || cs->lpszName[0]);
        if (type_of(h) == SS_ICON && named) {
          HINSTANCE module = cs->hInstance ? cs->hInstance : GetModuleHandleW(nullptr);
          const UINT flags = LR_SHARED | ((style_of(h) & SS_REALSIZEIMAGE) ? 0 : LR_DEFAULTSIZE);
          HANDLE icon = LoadImageW(module, cs->lpszName, IMAGE_ICON, 0, 0, flags);
          if (!icon && IS_INTRESOURCE(cs->lpszName)) icon = LoadImageW(nullptr, cs->lpszName, IMAGE_ICON, 0, 0, flags);
          s->image = icon;
          s->image_type = IMAGE_ICON;
        }
      }
      return r;
    }
    case WM_CREATE:
      fit_to_image(h, s->image);
      return default_proc(h, m, wp, lp);
    case WM_GETDLGCODE: return DLGC_STATIC;
    // A static control lets the mouse through to the window beneath unless it notifies (its own
    // scroll bars keep theirs).
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcW(h, m, wp, lp);
      return !notifies && hit == HTCLIENT ? HTTRANSPARENT : hit;
    }
    case STM_SETIMAGE: {
      if (wp != IMAGE_BITMAP && wp != IMAGE_ICON && wp != IMAGE_CURSOR) return 0;
      HANDLE old = s->image_type == wp ? s->image : nullptr;
      s->image = reinterpret_cast<HANDLE>(lp);
      s->image_type = static_cast<UINT>(wp);
      fit_to_image(h, s->image);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return s->image_type == wp ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_SETICON: return static_proc(h, STM_SETIMAGE, IMAGE_ICON, static_cast<LPARAM>(wp));
    case STM_GETICON: return static_proc(h, STM_GETIMAGE, IMAGE_ICON, 0);
    case WM_LBUTTONDOWN: s->mouse_down = true; return 0;
    case WM_LBUTTONUP:
      if (s->mouse_down && notifies) notify(h, STN_CLICKED);
      s->mouse_down = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      if (notifies) notify(h, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (notifies) notify(h, wp ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_PAINT: paint(h, s); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

struct Registration {
  Registration() { register_class(u"Static", static_proc); }
} g_registration;

}  // namespace
}  // namespace user32::ctl
