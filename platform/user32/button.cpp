// The button class: push and default push buttons, check boxes (two and three states, plain and
// automatic), radio buttons (plain and automatic, which uncheck the rest of their group), group
// boxes and owner-drawn buttons. Programmatic changes (BM_SETCHECK, CheckDlgButton) raise no
// notification; a click (mouse, space bar, BM_CLICK) raises BN_CLICKED. A radio button is a tab
// stop while it is checked.
#include "ctlbase.h"

namespace user32::ctl {
namespace {

struct Button {
  LONG state = 0;  // BST_CHECKED / BST_INDETERMINATE, BST_PUSHED, BST_FOCUS
  bool mouse_down = false;
  HANDLE image = nullptr;
  WPARAM image_type = IMAGE_BITMAP;
};

DWORD type_of(HWND h) { return style_of(h) & BS_TYPEMASK; }

bool is_radio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool has_check(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         is_radio(type);
}
bool is_push(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

// Unchecks the other automatic radio buttons of h's group (from a WS_GROUP sibling to the next).
void uncheck_group(HWND h) {
  HWND first = h;
  for (HWND p = h; p; p = GetWindow(p, GW_HWNDPREV)) {
    first = p;
    if (style_of(p) & WS_GROUP) break;
  }
  for (HWND s = first; s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s != first && (style_of(s) & WS_GROUP)) break;
    if (s == h) continue;
    WCHAR cls[16];
    const int n = GetClassNameW(s, cls, 16);
    if (std::u16string(cls, n > 0 ? size_t(n) : 0) != u"Button") continue;
    if (type_of(s) == BS_AUTORADIOBUTTON) SendMessageW(s, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void click(HWND h, Button* b) {
  if (!IsWindowEnabled(h)) return;
  if (GetFocus() != h && type_of(h) != BS_GROUPBOX) SetFocus(h);
  const DWORD type = type_of(h);
  const LONG check = b->state & 3;
  if (type == BS_AUTOCHECKBOX) SendMessageW(h, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  else if (type == BS_AUTO3STATE) SendMessageW(h, BM_SETCHECK, (check + 1) % 3, 0);
  else if (type == BS_AUTORADIOBUTTON) {
    SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    uncheck_group(h);
  }
  notify(h, BN_CLICKED);
}

void set_state(HWND h, Button* b, LONG s) {
  if (b->state == s) return;
  b->state = s;
  InvalidateRect(h, nullptr, TRUE);
}

void paint(HWND h, Button* b) {
  const DWORD style = style_of(h), type = style & BS_TYPEMASK;
  Paint p(h, WM_CTLCOLORBTN);
  HDC dc = p.dc();
  if (!dc) return;
  RECT c = p.client();
  const std::u16string text = window_text(h);
  const bool focused = (b->state & BST_FOCUS) != 0;
  if (type == BS_OWNERDRAW) {
    UINT st = 0;
    if (b->state & BST_PUSHED) st |= ODS_SELECTED;
    if (focused) st |= ODS_FOCUS;
    if (!p.enabled()) st |= ODS_DISABLED;
    owner_draw(h, dc, ODT_BUTTON, 0, ODA_DRAWENTIRE, st, c, 0);
    return;
  }
  if (type == BS_GROUPBOX) {
    // A group box leaves its inside alone: the controls it groups show through.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT box{c.left, c.top + tm.tmHeight / 2, c.right, c.bottom};
    DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      RECT label{c.left + 6, c.top, c.left + 10 + size.cx, c.top + tm.tmHeight};
      FillRect(dc, &label, p.brush());
      label.left += 2;
      draw_label(dc, text, label, DT_LEFT | DT_SINGLELINE, p.enabled());
    }
    return;
  }
  const bool pushlike = is_push(type) || (style & BS_PUSHLIKE);
  UINT halign = DT_CENTER;
  if ((style & BS_CENTER) == BS_LEFT) halign = DT_LEFT;
  else if ((style & BS_CENTER) == BS_RIGHT) halign = DT_RIGHT;
  UINT valign = DT_VCENTER | DT_SINGLELINE;
  if (style & BS_MULTILINE) valign = DT_WORDBREAK;
  if (pushlike) {
    const bool down = (b->state & BST_PUSHED) || (has_check(type) && (b->state & 3));
    RECT face = c;
    if (type == BS_DEFPUSHBUTTON) {
      frame(dc, face, COLOR_WINDOWFRAME);
      InflateRect(&face, -1, -1);
    }
    draw_raised(dc, face, down);
    RECT label = face;
    InflateRect(&label, -3, -2);
    if (down) OffsetRect(&label, 1, 1);
    if (b->image && (style & BS_BITMAP) && b->image_type == IMAGE_BITMAP) {
      BITMAP bm{};
      if (GetObjectW(b->image, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b->image);
        BitBlt(dc, (label.left + label.right - bm.bmWidth) / 2, (label.top + label.bottom - bm.bmHeight) / 2,
               bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
    } else {
      draw_label(dc, text, label, (style & BS_MULTILINE ? DT_CENTER : halign) | valign, p.enabled());
    }
    if (focused) {
      RECT f = face;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
    return;
  }
  // Check boxes and radio buttons: the mark beside the label.
  FillRect(dc, &c, p.brush());
  const int side = 13;
  const int top = c.top + (c.bottom - c.top - side) / 2;
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  RECT box{left_text ? c.right - side : c.left, top, left_text ? c.right : c.left + side, top + side};
  const LONG check = b->state & 3;
  const bool pushed = (b->state & BST_PUSHED) != 0;
  HBRUSH mark_brush = GetSysColorBrush(p.enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (is_radio(type)) {
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
    Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
    SelectObject(dc, GetSysColorBrush(pushed || !p.enabled() ? COLOR_BTNFACE : COLOR_WINDOW));
    Ellipse(dc, box.left + 1, box.top + 1, box.right, box.bottom);
    if (check) {
      SelectObject(dc, mark_brush);
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
  } else {
    fill(dc, box, pushed || !p.enabled() ? COLOR_BTNFACE : COLOR_WINDOW);
    RECT edge = box;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    if (check == BST_CHECKED) {
      // A tick: two strokes, three pixels thick.
      for (int i = 0; i < 7; ++i) {
        const int x = box.left + 3 + i;
        const int y = i < 3 ? box.top + 5 + i : box.top + 7 - (i - 2);
        RECT stroke{x, y, x + 1, y + 3};
        FillRect(dc, &stroke, mark_brush);
      }
    } else if (check == BST_INDETERMINATE) {
      RECT mark = box;
      InflateRect(&mark, -3, -3);
      fill(dc, mark, COLOR_BTNSHADOW);
    }
  }
  RECT label{left_text ? c.left : c.left + side + 4, c.top, left_text ? c.right - side - 4 : c.right, c.bottom};
  if (halign == DT_CENTER && !(style & BS_CENTER)) halign = DT_LEFT;  // the default for check boxes
  draw_label(dc, text, label, halign | valign, p.enabled());
  if (focused && !text.empty()) {
    RECT used = label;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &used, halign | valign | DT_CALCRECT);
    const int h_text = used.bottom - used.top;
    RECT f{label.left - 1, (c.top + c.bottom - h_text) / 2 - 1, label.left + (used.right - used.left) + 1,
           (c.top + c.bottom + h_text) / 2 + 1};
    if (f.right > c.right) f.right = c.right;
    DrawFocusRect(dc, &f);
  }
}

LRESULT CALLBACK button_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) make_record<Button>(h);
  Button* b = record<Button>(h);
  if (m == WM_NCDESTROY) {
    drop_record<Button>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  if (!b) return default_proc(h, m, wp, lp);
  const DWORD type = type_of(h);
  switch (m) {
    // A group box only frames its controls: the mouse passes through it.
    case WM_NCHITTEST: return type == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcW(h, m, wp, lp);
    case WM_GETDLGCODE:
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (is_radio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return has_check(type) ? (b->state & 3) : 0;
    case BM_SETCHECK: {
      if (!has_check(type)) return 0;
      LONG v = static_cast<LONG>(wp) & 3;
      if (v == 3) v = BST_CHECKED;
      if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
      set_state(h, b, (b->state & ~3) | v);
      if (is_radio(type)) {
        // The checked button of a radio group is the group's tab stop: Tab enters the group
        // once, at the chosen button.
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        const LONG want = v ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (want != style) SetWindowLongW(h, GWL_STYLE, want);
      }
      return 0;
    }
    case BM_GETSTATE: return b->state;
    case BM_SETSTATE: set_state(h, b, wp ? (b->state | BST_PUSHED) : (b->state & ~BST_PUSHED)); return 0;
    case BM_SETSTYLE: {
      const LONG style = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFL) | (wp & 0xFFFF)));
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_SETIMAGE: {
      if (wp != IMAGE_BITMAP && wp != IMAGE_ICON) return 0;
      HANDLE old = b->image_type == wp ? b->image : nullptr;
      b->image = reinterpret_cast<HANDLE>(lp);
      b->image_type = wp;
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return b->image_type == wp ? reinterpret_cast<LRESULT>(b->image) : 0;
    case BM_CLICK: click(h, b); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      if (GetFocus() != h) SetFocus(h);
      b->mouse_down = true;
      set_state(h, b, b->state | BST_PUSHED);
      // The button holds the mouse until it comes up, so that a release beside it reaches it.
      SetCapture(h);
      return 0;
    case WM_MOUSEMOVE:
      if (b->mouse_down && GetCapture() == h) {
        // Dragged off, the button shows itself up; back on it, pushed again.
        RECT c;
        GetClientRect(h, &c);
        const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        const UINT pushed = PtInRect(&c, pt) ? BST_PUSHED : 0;
        if ((b->state & BST_PUSHED) != pushed) set_state(h, b, (b->state & ~BST_PUSHED) | pushed);
      }
      return 0;
    case WM_LBUTTONUP: {
      const bool was = b->mouse_down;
      b->mouse_down = false;
      set_state(h, b, b->state & ~BST_PUSHED);
      if (GetCapture() == h) ReleaseCapture();
      RECT c;
      GetClientRect(h, &c);
      const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (was && PtInRect(&c, pt)) click(h, b);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (b->mouse_down && reinterpret_cast<HWND>(lp) != h) {
        b->mouse_down = false;
        set_state(h, b, b->state & ~BST_PUSHED);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type != BS_GROUPBOX) set_state(h, b, b->state | BST_PUSHED);
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && (b->state & BST_PUSHED)) {
        set_state(h, b, b->state & ~BST_PUSHED);
        click(h, b);
      }
      return 0;
    case WM_SETFOCUS:
      set_state(h, b, b->state | BST_FOCUS);
      if (style_of(h) & BS_NOTIFY) notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      set_state(h, b, b->state & ~(BST_FOCUS | BST_PUSHED));
      b->mouse_down = false;
      if (style_of(h) & BS_NOTIFY) notify(h, BN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(h, m, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_PAINT: paint(h, b); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

struct Registration {
  Registration() { register_class(u"Button", button_proc); }
} g_registration;

}  // namespace
}  // namespace user32::ctl
