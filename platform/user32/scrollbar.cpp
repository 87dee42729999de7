// The scroll bar class and the scroll values of windows. A scroll bar keeps a range, a page and
// a position; it does not move by itself: arrows, the page areas and the thumb tell the parent
// (WM_HSCROLL or WM_VSCROLL with the bar in lParam, each action followed by SB_ENDSCROLL), and
// the parent sets the new position. The bars of a window (SB_HORZ, SB_VERT) lie in its frame,
// beside and beneath the client area, and tell the window itself (lParam NULL); their values go
// with the window.
#include "ctlbase.h"
#include "wndstate.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace user32::ctl {
namespace {

struct Bar {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool tracking = false;
  int drag_from = 0;  // the thumb dragged with the mouse: where it was grabbed
};

// Keeps the page within the range's size and the position within what the page leaves.
void clamp(Bar* b) {
  if (b->max < b->min) b->max = b->min;
  const long long size = static_cast<long long>(b->max) - b->min + 1;
  if (b->page > size) b->page = static_cast<UINT>(size);
  const long long top = static_cast<long long>(b->max) - std::max<long long>(static_cast<long long>(b->page) - 1, 0);
  b->pos = static_cast<int>(std::clamp<long long>(b->pos, b->min, std::max<long long>(top, b->min)));
}

bool vertical(HWND h) { return (style_of(h) & SBS_VERT) != 0; }

// The arrows are square; the thumb is proportional to the page (at least 8 pixels).
struct Geometry {
  int length = 0, arrow = 0;  // along the bar
  int thumb_start = 0, thumb_len = 0;
};

Geometry geometry(const RECT& c, bool v, const Bar* b) {
  Geometry g;
  g.length = v ? c.bottom - c.top : c.right - c.left;
  const int across = v ? c.right - c.left : c.bottom - c.top;
  g.arrow = std::min(across, g.length / 2);
  const int track = std::max(0, g.length - 2 * g.arrow);
  const long long size = static_cast<long long>(b->max) - b->min + 1;
  g.thumb_len = b->page ? static_cast<int>(track * static_cast<long long>(b->page) / std::max(size, 1LL)) : across;
  g.thumb_len = std::clamp(g.thumb_len, std::min(8, track), track);
  const long long span = size - std::max<long long>(static_cast<long long>(b->page) - 1, 0) - 1;
  const int shown = b->tracking ? b->track : b->pos;
  g.thumb_start = g.arrow + (span > 0 ? static_cast<int>((track - g.thumb_len) * (shown - b->min) / span) : 0);
  return g;
}

Geometry geometry(HWND h, const Bar* b) {
  RECT c;
  GetClientRect(h, &c);
  return geometry(c, vertical(h), b);
}

int pos_from_offset(const Bar* b, const Geometry& g, int offset) {
  const int track = g.length - 2 * g.arrow - g.thumb_len;
  const long long span = static_cast<long long>(b->max) - b->min - std::max<long long>(static_cast<long long>(b->page) - 1, 0);
  if (track <= 0 || span <= 0) return b->min;
  const long long p = b->min + (static_cast<long long>(std::clamp(offset - g.arrow, 0, track)) * span + track / 2) / track;
  return static_cast<int>(p);
}

void tell(HWND h, int code, int pos = 0) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessageW(parent, vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(h));
}

void draw_bar(HDC dc, const RECT& c, bool v, const Bar* b, bool enabled) {
  fill(dc, c, COLOR_SCROLLBAR);
  const Geometry g = geometry(c, v, b);
  auto part = [&](int from, int len) {
    return v ? RECT{c.left, c.top + from, c.right, c.top + from + len} : RECT{c.left + from, c.top, c.left + from + len, c.bottom};
  };
  const RECT first = part(0, g.arrow), last = part(g.length - g.arrow, g.arrow);
  const bool usable = enabled && b->max > b->min;
  const UINT state = usable ? 0 : DFCS_INACTIVE;
  RECT button = first;
  DrawFrameControl(dc, &button, DFC_SCROLL, (v ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | state);
  button = last;
  DrawFrameControl(dc, &button, DFC_SCROLL, (v ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | state);
  if (usable) draw_raised(dc, part(g.thumb_start, g.thumb_len), false);
}

void paint(HWND h, Bar* b) {
  Paint p(h, WM_CTLCOLORSCROLLBAR);
  HDC dc = p.dc();
  if (!dc) return;
  draw_bar(dc, p.client(), vertical(h), b, p.enabled());
}

std::mutex& window_bars_lock() {
  static std::mutex m;
  return m;
}
// The bars of windows, by window and bar (SB_HORZ, SB_VERT).
std::map<std::pair<HWND, int>, Bar>& window_bars() {
  static auto* m = new std::map<std::pair<HWND, int>, Bar>;
  return *m;
}

bool set_info(Bar* b, const SCROLLINFO* si) {
  if (!si || si->cbSize != sizeof(SCROLLINFO)) return false;
  if (si->fMask & SIF_RANGE) {
    b->min = si->nMin;
    b->max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b->page = si->nPage;
  if (si->fMask & SIF_POS) b->pos = si->nPos;
  clamp(b);
  return true;
}

bool get_info(const Bar* b, SCROLLINFO* si) {
  if (!si || si->cbSize != sizeof(SCROLLINFO)) return false;
  if (!(si->fMask & SIF_ALL)) return false;
  if (si->fMask & SIF_RANGE) {
    si->nMin = b->min;
    si->nMax = b->max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b->page;
  if (si->fMask & SIF_POS) si->nPos = b->pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->tracking ? b->track : b->pos;
  return true;
}

LRESULT CALLBACK scrollbar_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) make_record<Bar>(h);
  Bar* b = record<Bar>(h);
  if (m == WM_NCDESTROY) {
    drop_record<Bar>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  if (!b) return default_proc(h, m, wp, lp);
  switch (m) {
    case WM_GETDLGCODE: return 0;
    case SBM_SETPOS: {
      const int old = b->pos;
      b->pos = static_cast<int>(wp);
      clamp(b);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return b->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = b->pos;
      b->min = static_cast<int>(wp);
      b->max = static_cast<int>(lp);
      clamp(b);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = b->min;
      if (lp) *reinterpret_cast<int*>(lp) = b->max;
      return 0;
    case SBM_SETSCROLLINFO:
      if (!set_info(b, reinterpret_cast<const SCROLLINFO*>(lp))) return b->pos;
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return b->pos;
    case SBM_GETSCROLLINFO: return get_info(b, reinterpret_cast<SCROLLINFO*>(lp)) ? TRUE : FALSE;
    case SBM_ENABLE_ARROWS: return TRUE;
    case WM_LBUTTONDOWN: {
      if (b->max <= b->min) return 0;
      const Geometry g = geometry(h, b);
      const int at = vertical(h) ? static_cast<short>(HIWORD(lp)) : static_cast<short>(LOWORD(lp));
      if (at < g.arrow) tell(h, SB_LINEUP);
      else if (at >= g.length - g.arrow) tell(h, SB_LINEDOWN);
      else if (at < g.thumb_start) tell(h, SB_PAGEUP);
      else if (at >= g.thumb_start + g.thumb_len) tell(h, SB_PAGEDOWN);
      else {
        b->tracking = true;
        b->track = b->pos;
        b->drag_from = at - g.thumb_start;
        return 0;
      }
      tell(h, SB_ENDSCROLL);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!b->tracking) return 0;
      Geometry g = geometry(h, b);
      const int at = vertical(h) ? static_cast<short>(HIWORD(lp)) : static_cast<short>(LOWORD(lp));
      b->track = pos_from_offset(b, g, at - b->drag_from);
      InvalidateRect(h, nullptr, TRUE);
      if (m == WM_MOUSEMOVE) {
        tell(h, SB_THUMBTRACK, b->track);
        return 0;
      }
      const int final_pos = b->track;
      tell(h, SB_THUMBPOSITION, final_pos);
      b->tracking = false;
      tell(h, SB_ENDSCROLL);
      return 0;
    }
    case WM_KEYDOWN: {
      int code = -1;
      switch (wp) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      tell(h, code);
      tell(h, SB_ENDSCROLL);
      return 0;
    }
    case WM_PAINT: paint(h, b); return 0;
    default: return default_proc(h, m, wp, lp);
  }
}

struct Registration {
  Registration() { register_class(u"ScrollBar", scrollbar_proc); }
} g_registration;

bool is_scroll_bar(HWND h) {
  WCHAR cls[16];
  const int n = GetClassNameW(h, cls, 16);
  return std::u16string(cls, n > 0 ? size_t(n) : 0) == u"ScrollBar";
}

}  // namespace

// Where the thumb of a scroll bar control is for a position (the test user drags it there).
bool scroll_thumb_point(HWND h, int pos, POINT* at) {
  Bar* b = is_scroll_bar(h) ? record<Bar>(h) : nullptr;
  if (!b || !at) return false;
  Bar probe = *b;
  probe.pos = pos;
  probe.tracking = false;
  clamp(&probe);
  const Geometry g = geometry(h, &probe);
  RECT c;
  GetClientRect(h, &c);
  const int along = g.thumb_start + g.thumb_len / 2;
  *at = vertical(h) ? POINT{(c.left + c.right) / 2, along} : POINT{along, (c.top + c.bottom) / 2};
  return true;
}


// ---- the bars of a window, in its frame ------------------------------------------------------

namespace {

// The rectangle of a window's bar in window coordinates; false when the window has no such bar.
bool bar_rect(HWND h, int bar, RECT* r) {
  const DWORD style = style_of(h);
  if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return false;
  const RECT c = client_in_window(h);
  if (bar == SB_VERT) *r = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  else *r = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return true;
}

// A copy of a window's bar values (the defaults for a bar never set).
Bar window_bar(HWND h, int bar) {
  std::lock_guard<std::mutex> g(window_bars_lock());
  auto it = window_bars().find({h, bar});
  return it == window_bars().end() ? Bar{} : it->second;
}

void set_tracking(HWND h, int bar, bool tracking, int track) {
  std::lock_guard<std::mutex> g(window_bars_lock());
  Bar& b = window_bars()[{h, bar}];
  b.tracking = tracking;
  b.track = track;
}

void tell_window(HWND h, int bar, int code, int pos = 0) {
  SendMessageW(h, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

void redraw_bars(HWND h) { RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN); }

}  // namespace

}  // namespace user32::ctl

namespace user32 {

using ctl::Bar;

void paint_window_bars(HWND h, HDC window_dc) {
  const bool enabled = IsWindowEnabled(h) != FALSE;
  RECT v{}, hz{};
  const bool has_v = ctl::bar_rect(h, SB_VERT, &v), has_h = ctl::bar_rect(h, SB_HORZ, &hz);
  if (has_v) {
    const Bar b = ctl::window_bar(h, SB_VERT);
    ctl::draw_bar(window_dc, v, true, &b, enabled);
  }
  if (has_h) {
    const Bar b = ctl::window_bar(h, SB_HORZ);
    ctl::draw_bar(window_dc, hz, false, &b, enabled);
  }
  if (has_v && has_h) {  // the corner between them
    RECT corner{v.left, hz.top, v.right, hz.bottom};
    ctl::fill(window_dc, corner, COLOR_3DFACE);
  }
}

LRESULT window_bar_hit(HWND h, POINT screen) {
  POINT at = screen;
  if (!window_point(h, &at, false)) return HTNOWHERE;
  RECT r;
  if (ctl::bar_rect(h, SB_VERT, &r) && PtInRect(&r, at)) return HTVSCROLL;
  if (ctl::bar_rect(h, SB_HORZ, &r) && PtInRect(&r, at)) return HTHSCROLL;
  return HTNOWHERE;
}

// A press on a bar: an arrow or a page area tells the window once; the thumb is dragged by the
// mouse messages waiting in the queue behind the press, up to the button's release (or, when
// no more come, where the pointer last was).
void window_bar_click(HWND h, int bar, POINT screen) {
  RECT r;
  POINT in = screen;
  if (!ctl::bar_rect(h, bar, &r) || !window_point(h, &in, false)) return;
  const bool v = bar == SB_VERT;
  const Bar b = ctl::window_bar(h, bar);
  if (b.max <= b.min || !IsWindowEnabled(h)) return;
  const ctl::Geometry g = ctl::geometry(r, v, &b);
  const int at = v ? in.y - r.top : in.x - r.left;
  int code = -1;
  if (at < g.arrow) code = SB_LINEUP;
  else if (at >= g.length - g.arrow) code = SB_LINEDOWN;
  else if (at < g.thumb_start) code = SB_PAGEUP;
  else if (at >= g.thumb_start + g.thumb_len) code = SB_PAGEDOWN;
  if (code >= 0) {
    ctl::tell_window(h, bar, code);
    ctl::tell_window(h, bar, SB_ENDSCROLL);
    return;
  }
  const int grab = at - g.thumb_start;
  const RECT client = client_in_window(h);
  int track = b.pos;
  ctl::set_tracking(h, bar, true, track);
  MSG m;
  while (PeekMessageW(&m, h, WM_MOUSEMOVE, WM_LBUTTONUP, PM_REMOVE)) {
    if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
    // Client coordinates, as a window holding the mouse gets them.
    const int x = static_cast<short>(LOWORD(m.lParam)) + client.left - r.left;
    const int y = static_cast<short>(HIWORD(m.lParam)) + client.top - r.top;
    track = ctl::pos_from_offset(&b, g, (v ? y : x) - grab);
    ctl::set_tracking(h, bar, true, track);
    ctl::redraw_bars(h);
    if (m.message == WM_LBUTTONUP) break;
    ctl::tell_window(h, bar, SB_THUMBTRACK, track);
  }
  ctl::tell_window(h, bar, SB_THUMBPOSITION, track);
  ctl::set_tracking(h, bar, false, track);
  ctl::tell_window(h, bar, SB_ENDSCROLL);
  ctl::redraw_bars(h);
}

// Where a person presses on a window's bar for a code (SB_LINE*, SB_PAGE*) or, for
// SB_THUMBPOSITION, where the thumb's middle is for the position; screen coordinates.
bool window_bar_point(HWND h, int bar, int code, int pos, POINT* screen) {
  RECT r;
  if (!ctl::bar_rect(h, bar, &r) || !screen) return false;
  const bool v = bar == SB_VERT;
  Bar b = ctl::window_bar(h, bar);
  if (b.max <= b.min) return false;
  if (code == SB_THUMBPOSITION) {
    b.pos = pos;
    b.tracking = false;
    ctl::clamp(&b);
  }
  const ctl::Geometry g = ctl::geometry(r, v, &b);
  int along;
  switch (code) {
    case SB_LINEUP: along = g.arrow / 2; break;
    case SB_LINEDOWN: along = g.length - g.arrow / 2 - 1; break;
    case SB_PAGEUP: along = (g.arrow + g.thumb_start) / 2; if (along >= g.thumb_start) return false; break;
    case SB_PAGEDOWN:
      along = (g.thumb_start + g.thumb_len + g.length - g.arrow) / 2;
      if (along < g.thumb_start + g.thumb_len || along >= g.length - g.arrow) return false;
      break;
    case SB_THUMBPOSITION: along = g.thumb_start + g.thumb_len / 2; break;
    default: return false;
  }
  const int across = v ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
  *screen = v ? POINT{across, r.top + along} : POINT{r.left + along, across};
  return window_point(h, screen, true);
}

void forget_window_bars(HWND h) {
  std::lock_guard<std::mutex> g(ctl::window_bars_lock());
  ctl::window_bars().erase({h, SB_HORZ});
  ctl::window_bars().erase({h, SB_VERT});
}

}  // namespace user32

using user32::ctl::Bar;

namespace {

// The values of a bar: the control's own (SB_CTL) or the window's; null with the last error set.
template <class F>
auto with_bar(HWND h, int bar, F f) -> decltype(f(static_cast<Bar*>(nullptr))) {
  using R = decltype(f(static_cast<Bar*>(nullptr)));
  if (!IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return R{};
  }
  if (bar == SB_CTL) {
    if (!user32::ctl::is_scroll_bar(h)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return R{};
    }
    return f(user32::ctl::record<Bar>(h));
  }
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return R{};
  }
  std::lock_guard<std::mutex> g(user32::ctl::window_bars_lock());
  return f(&user32::ctl::window_bars()[{h, bar}]);
}

// After a window bar's range or page changed: a bar the range makes unnecessary (nothing to
// scroll) goes from the frame, or stays disabled with SIF_DISABLENOSCROLL; a needed one comes.
// Otherwise the bar is drawn anew when asked.
void window_bar_set(HWND h, int bar, bool range_changed, bool keep_when_unneeded, BOOL redraw) {
  if (bar != SB_HORZ && bar != SB_VERT) return;
  if (range_changed) {
    Bar b;
    if (!with_bar(h, bar, [&](Bar* p) { return p ? (b = *p, true) : false; })) return;
    const long long span = static_cast<long long>(b.max) - b.min;
    const bool needed = span > 0 && static_cast<long long>(b.page) <= span;
    const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    const bool shown = (style & bit) != 0;
    if (needed != shown && (needed || !keep_when_unneeded)) {
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(needed ? style | bit : style & ~bit));
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
      return;
    }
  }
  if (redraw) RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

}  // namespace

EXTERN_C int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
  if (nBar == SB_CTL && user32::ctl::is_scroll_bar(hwnd))
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  const int pos = with_bar(hwnd, nBar, [&](Bar* b) { return b && user32::ctl::set_info(b, lpsi) ? b->pos : 0; });
  if (lpsi && lpsi->cbSize == sizeof(SCROLLINFO))
    window_bar_set(hwnd, nBar, (lpsi->fMask & (SIF_RANGE | SIF_PAGE)) != 0, (lpsi->fMask & SIF_DISABLENOSCROLL) != 0, redraw);
  return pos;
}

EXTERN_C BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  if (nBar == SB_CTL && user32::ctl::is_scroll_bar(hwnd))
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
  return with_bar(hwnd, nBar, [&](Bar* b) { return b && user32::ctl::get_info(b, lpsi) ? TRUE : FALSE; });
}

EXTERN_C int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  if (nBar == SB_CTL && user32::ctl::is_scroll_bar(hWnd))
    return static_cast<int>(SendMessageW(hWnd, SBM_SETPOS, static_cast<WPARAM>(nPos), bRedraw));
  const int old = with_bar(hWnd, nBar, [&](Bar* b) {
    if (!b) return 0;
    const int was = b->pos;
    b->pos = nPos;
    user32::ctl::clamp(b);
    return was;
  });
  window_bar_set(hWnd, nBar, false, false, bRedraw);
  return old;
}

EXTERN_C int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  return with_bar(hWnd, nBar, [&](Bar* b) { return b ? b->pos : 0; });
}

EXTERN_C BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  if (nBar == SB_CTL && user32::ctl::is_scroll_bar(hWnd)) {
    SendMessageW(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(nMinPos), nMaxPos);
    return TRUE;
  }
  const BOOL ok = with_bar(hWnd, nBar, [&](Bar* b) {
    if (!b) return FALSE;
    b->min = nMinPos;
    b->max = nMaxPos;
    user32::ctl::clamp(b);
    return TRUE;
  });
  if (ok) window_bar_set(hWnd, nBar, true, false, bRedraw);
  return ok;
}

EXTERN_C BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  if (!lpMinPos || !lpMaxPos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_bar(hWnd, nBar, [&](Bar* b) {
    if (!b) return FALSE;
    *lpMinPos = b->min;
    *lpMaxPos = b->max;
    return TRUE;
  });
}
