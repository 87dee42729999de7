// The progress bar: a range (0 to 100 by default), a position kept inside it and a step (10 by
// default). Every change answers with the previous value; none notifies the parent.
#include "comctl.h"

#include <algorithm>
#include <cstdint>

namespace comctl {

namespace {

// Keeps and draws a progress bar from state held per window. The window procedure attaches a
// Progress at WM_NCCREATE, passes messages to DefWindowProcW while there is no state, and drops it
// at WM_NCDESTROY. Position changes go through clamp and then invalidate the window, so drawing
// waits for WM_PAINT, where paint reads the state without changing it. A colour left at
// CLR_DEFAULT is looked up from the system at each paint.
struct Progress {
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
  HFONT font = nullptr;
};

// Takes 64 bits so that a sum of two ints arrives unwrapped. An empty or reversed range gives low,
// which also keeps std::clamp from getting bounds in the wrong order, which is undefined.
int clamp(const Progress& p, int64_t v) {
  if (p.high <= p.low) return p.low;
  return static_cast<int>(std::clamp<int64_t>(v, p.low, p.high));
}

void changed(HWND h) { InvalidateRect(h, nullptr, TRUE); }

LRESULT set_range(HWND h, Progress& p, int low, int high) {
  const LRESULT old = MAKELONG(p.low, p.high);
  p.low = low;
  p.high = high;
  // The position follows the new limits: 80 becomes 50 when the range shrinks to 0..50.
  p.pos = clamp(p, p.pos);
  changed(h);
  return old;
}

LRESULT set_pos(HWND h, Progress& p, int64_t v) {
  const int old = p.pos;
  p.pos = clamp(p, v);
  if (p.pos != old) changed(h);
  return old;
}

void paint(HWND h, const Progress& p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  const bool enabled = IsWindowEnabled(h);
  const COLORREF back = p.back == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : p.back;
  COLORREF bar = p.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.bar;
  if (!enabled) bar = GetSysColor(COLOR_3DSHADOW);
  fill(dc, c, back);
  edge(dc, c, false);
  RECT inner = c;
  InflateRect(&inner, -2, -2);
  if (p.high > p.low && inner.right > inner.left && inner.bottom > inner.top) {
    const bool vert = GetWindowLongW(h, GWL_STYLE) & PBS_VERTICAL;
    // 64 bits because the limits may lie further apart than an int holds. With 200 pixels, range
    // 0..100 and position 25, the filled part is 50 pixels.
    const int64_t span = int64_t(p.high) - p.low, done = int64_t(p.pos) - p.low;
    RECT f = inner;
    if (vert) f.top = inner.bottom - static_cast<int>((inner.bottom - inner.top) * done / span);
    else f.right = inner.left + static_cast<int>((inner.right - inner.left) * done / span);
    if (GetWindowLongW(h, GWL_STYLE) & PBS_SMOOTH) {
      fill(dc, f, bar);
    } else {
      // Blocks with a gap, as the classic bar draws them.
      const int along = vert ? inner.bottom - inner.top : inner.right - inner.left;
      // Two thirds of the bar's thickness: 18 pixels give blocks of 12, one every 14.
      const int block = std::max(4, (vert ? inner.right - inner.left : inner.bottom - inner.top) * 2 / 3);
      for (int a = 0; a < along; a += block + 2) {
        RECT b = vert ? RECT{inner.left, inner.bottom - a - block, inner.right, inner.bottom - a}
                      : RECT{inner.left + a, inner.top, inner.left + a + block, inner.bottom};
        RECT part;
        // Cutting each block to the filled part can leave the last one partial: with 12-pixel
        // blocks and 30 filled, the third is 2 wide.
        if (IntersectRect(&part, &b, &f)) fill(dc, part, bar);
      }
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK progress_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Progress* p = state_of<Progress>(h);
  if (!p) {
    if (m == WM_NCCREATE) attach_state<Progress>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
    case WM_NCDESTROY: drop_state<Progress>(h); return DefWindowProcW(h, m, wp, lp);
    case WM_SETFONT: p->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(p->font);
    case WM_PAINT: paint(h, *p); return 0;
    // Reports the background as erased, since paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: case WM_SIZE: changed(h); return 0;
    case PBM_SETRANGE: return set_range(h, *p, LOWORD(lp), HIWORD(lp));
    case PBM_SETRANGE32: return set_range(h, *p, static_cast<int>(wp), static_cast<int>(lp));
    case PBM_GETRANGE:
      if (lp) {
        auto* r = reinterpret_cast<PBRANGE*>(lp);
        r->iLow = p->low;
        r->iHigh = p->high;
      }
      return wp ? p->low : p->high;
    case PBM_SETPOS: return set_pos(h, *p, static_cast<int>(wp));
    // The amount is signed, and adding in 64 bits makes an overshoot stop at the limit.
    case PBM_DELTAPOS: return set_pos(h, *p, int64_t(p->pos) + static_cast<int>(wp));
    case PBM_GETPOS: return p->pos;
    case PBM_SETSTEP: {
      const int old = p->step;
      p->step = static_cast<int>(wp);
      return old;
    }
    case PBM_GETSTEP: return p->step;
    case PBM_STEPIT: {
      // Past the end the bar starts again from the beginning.
      const int old = p->pos;
      int64_t v = int64_t(p->pos) + p->step;
      if (p->high > p->low && (v > p->high || v < p->low)) {
        const int64_t span = int64_t(p->high) - p->low;
        // The second remainder keeps a negative step in range. In 0..100, 95 plus 10 gives 5, and
        // 5 minus 10 gives 95; landing exactly on 100 does not wrap.
        v = p->low + ((v - p->low) % span + span) % span;
      }
      p->pos = clamp(*p, v);
      changed(h);
      return old;
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = p->bar;
      p->bar = static_cast<COLORREF>(lp);
      changed(h);
      return old;
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = p->back;
      p->back = static_cast<COLORREF>(lp);
      changed(h);
      return old;
    }
    case PBM_GETBARCOLOR: return p->bar;
    case PBM_GETBKCOLOR: return p->back;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace comctl
