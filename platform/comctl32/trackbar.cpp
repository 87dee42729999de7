// The trackbar (slider): a range, a position, tick marks and a thumb. Positions set by program
// raise no notification; keys and the mouse move the thumb and tell the parent with
// WM_HSCROLL (WM_VSCROLL for TBS_VERT) and the TB_* codes, after the position has changed.
#include "comctl.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace comctl {

namespace {

// State of one trackbar. set_range stores the limits as given, so max may lie below min; the
// helpers treat such a range as empty and keep the position at min.
struct Trackbar {
  LONG min = 0, max = 100, pos = 0;
  LONG line = 1, page = -1;  // page -1: a fifth of the range
  LONG freq = 1;
  // Kept as sent, even outside the range; paint clamps them when it draws the selection.
  LONG sel_start = 0, sel_end = 0;
  // The end positions may be in here too, and later range changes do not remove entries;
  // interior_ticks filters them out.
  std::vector<LONG> ticks;  // set with TBM_SETTIC, in order
  HFONT font = nullptr;
  bool dragging = false;
  bool pressed = false;  // the left button went down on the bar and has not come up
  // Subtracted while dragging, so the thumb does not jump to put its centre under the pointer.
  int drag_offset = 0;  // from the thumb's centre to where it was taken
};

constexpr int kThumbWidth = 11;
constexpr int kMargin = 8;  // from the client edge to the channel's ends

bool vertical(HWND h) { return style_of(h) & TBS_VERT; }

// The range 0 to 100 gives 20; 0 to 3 would give 0, so at least 1 is returned and paging still
// moves. The difference is taken in 64 bits because it can exceed a LONG.
LONG page_size(const Trackbar& t) {
  if (t.page >= 0) return t.page;
  return std::max<LONG>(1, static_cast<LONG>((int64_t(t.max) - t.min) / 5));
}

// The geometry, along the axis (a) and across it (c), in client coordinates.
struct Layout {
  int a0, a1;         // the channel's ends along the axis (thumb centres at min and max)
  int thumb_c0, thumb_c1;  // the thumb across the axis
  int chan_c0, chan_c1;    // the channel across the axis
  int tick_near, tick_far;  // rows of ticks: before (top/left) and after (bottom/right)
};

// Worked out from the client size and style at each call; nothing is cached, so there is nothing
// to update on a resize. Painting, hit testing and the TBM_ queries all use it and so agree.
Layout layout(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  const bool vert = vertical(h);
  const int along = vert ? c.bottom : c.right, across = vert ? c.right : c.bottom;
  const DWORD style = style_of(h);
  Layout l{};
  // Comes to 8 + 5 - 3 = 10.
  l.a0 = kMargin + kThumbWidth / 2 - 3;
  // The same margin at the other end: a length of 200 gives 189. At least one pixel is kept
  // between the ends, however small the window.
  l.a1 = std::max(l.a0 + 1, along - l.a0 - 1);
  const bool both = style & TBS_BOTH, top = style & TBS_TOP;
  const int ticks_room = (style & TBS_NOTICKS) ? 0 : 5;
  // Between 8 and 21, less the room for one or two rows of ticks: with 30 across, one row leaves
  // 21 and two rows leave 16.
  int thumb_len = std::min(21, std::max(8, across - 4 - ticks_room * ((both || top) ? 2 : 1)));
  // Centres thumb and ticks together, then moves the thumb past a row that comes before it. With
  // 30 across, ticks below put the thumb at 2 to 23; ticks on both sides put it at 7 to 23.
  int start = (across - thumb_len - ticks_room * (both ? 2 : 1)) / 2;
  if (both || top) start += ticks_room;
  // A window too thin for the smallest thumb would give a negative start.
  if (start < 0) start = 0;
  l.thumb_c0 = start;
  l.thumb_c1 = start + thumb_len;
  const int mid = (l.thumb_c0 + l.thumb_c1) / 2;
  l.chan_c0 = mid - 2;
  l.chan_c1 = mid + 2;
  l.tick_near = l.thumb_c0 - 2;
  l.tick_far = l.thumb_c1 + 1;
  return l;
}

// Position to pixel, rounded down; 64 bits keep the product from overflowing. With ends 10 and 189
// and the range 0 to 100, position 50 is 10 + 50 * 179 / 100 = 99.
int to_axis(const Trackbar& t, const Layout& l, LONG pos) {
  if (t.max <= t.min) return l.a0;
  return l.a0 + static_cast<int>((int64_t(pos) - t.min) * (l.a1 - l.a0) / (int64_t(t.max) - t.min));
}

// The inverse of to_axis, for any pixel: points beyond the channel count as its ends.
LONG from_axis(const Trackbar& t, const Layout& l, int a) {
  if (t.max <= t.min || l.a1 <= l.a0) return t.min;
  const int64_t span = int64_t(t.max) - t.min, len = l.a1 - l.a0;
  int64_t off = int64_t(a) - l.a0;
  off = std::clamp<int64_t>(off, 0, len);
  // Half of len rounds to the nearest position. Pixel 99 from the example in to_axis gives (8900 +
  // 89) / 179 = 50; without it the result would be 49, and the thumb would not map back to its own
  // position.
  return static_cast<LONG>(t.min + (off * span + len / 2) / len);
}

// The centre pixel with 5 on each side; the extra 1 is there because a RECT's right and bottom are
// exclusive.
RECT thumb_rect(HWND h, const Trackbar& t) {
  const Layout l = layout(h);
  const int a = to_axis(t, l, t.pos);
  if (vertical(h)) return RECT{l.thumb_c0, a - kThumbWidth / 2, l.thumb_c1, a + kThumbWidth / 2 + 1};
  return RECT{a - kThumbWidth / 2, l.thumb_c0, a + kThumbWidth / 2 + 1, l.thumb_c1};
}

RECT channel_rect(HWND h) {
  const Layout l = layout(h);
  if (vertical(h)) return RECT{l.chan_c0, l.a0 - 2, l.chan_c1, l.a1 + 3};
  return RECT{l.a0 - 2, l.chan_c0, l.a1 + 3, l.chan_c1};
}

// std::clamp requires the upper bound not to be below the lower, so a reversed range is made to
// end at min.
LONG clamp(const Trackbar& t, LONG v) { return std::clamp(v, t.min, std::max(t.min, t.max)); }

// Sends no notification; handlers for keys and mouse call scroll afterwards. An unchanged position
// is not repainted.
void set_pos(HWND h, Trackbar& t, LONG v, bool redraw) {
  v = clamp(t, v);
  if (v == t.pos) return;
  t.pos = v;
  if (redraw) InvalidateRect(h, nullptr, TRUE);
}

void set_range(HWND h, Trackbar& t, LONG lo, LONG hi, bool redraw) {
  t.min = lo;
  t.max = hi;
  // Done after both limits are in place, so the position is pulled into the new range.
  t.pos = clamp(t, t.pos);
  if (redraw) InvalidateRect(h, nullptr, TRUE);
}

void scroll(HWND h, const Trackbar& t, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  // The message has only 16 bits for the position and carries it only for the two thumb codes; a
  // parent with a larger range has to ask with TBM_GETPOS.
  const WORD pos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(t.pos) : 0;
  SendMessageW(parent, vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

// The interior tick positions: the automatic ones and those set by program.
std::vector<LONG> interior_ticks(HWND h, const Trackbar& t, size_t cap) {
  // For 0 to 10 with a frequency of 3 and a tick set at 5 the result is 3, 5, 6, 9. Ends are left
  // out and duplicates merged. cap limits only the automatic ticks, which are the ones that can
  // run into millions.
  std::vector<LONG> v;
  if (style_of(h) & TBS_NOTICKS) return v;
  if ((style_of(h) & TBS_AUTOTICKS) && t.freq > 0)
    for (int64_t p = int64_t(t.min) + t.freq; p < t.max && v.size() < cap; p += t.freq) v.push_back(static_cast<LONG>(p));
  for (LONG p : t.ticks)
    if (p > t.min && p < t.max && std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
  std::sort(v.begin(), v.end());
  return v;
}

// The automatic ticks between the ends (every freq from the minimum).
int64_t auto_tick_count(HWND h, const Trackbar& t) {
  // A range shorter than 2 has no whole number strictly inside it.
  if (!(style_of(h) & TBS_AUTOTICKS) || t.freq <= 0 || t.max - int64_t(t.min) < 2) return 0;
  // The 1 taken off keeps a tick that would fall on the maximum out of the count: 0 to 10 with a
  // frequency of 5 gives 9 / 5 = 1, the tick at 5.
  return (int64_t(t.max) - t.min - 1) / t.freq;
}

bool on_auto_tick(HWND h, const Trackbar& t, LONG p) {
  // The count is tested first because it is 0 for a frequency of 0 or less, which must not reach
  // the remainder. The caller has already checked that p lies inside the range.
  return auto_tick_count(h, t) > 0 && (int64_t(p) - t.min) % t.freq == 0;
}

// Asks the parent about one drawing stage; the CDRF_ bits of its answer tell paint what to leave
// out or announce.
LRESULT custom_draw(HWND h, HDC dc, DWORD stage, DWORD_PTR item, const RECT& r, UINT state) {
  NMCUSTOMDRAW cd{};
  cd.dwDrawStage = stage;
  cd.hdc = dc;
  cd.rc = r;
  cd.dwItemSpec = item;
  cd.uItemState = state;
  return notify_parent(h, NM_CUSTOMDRAW, &cd.hdr);
}

void paint(HWND h, Trackbar& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  const DWORD style = style_of(h);
  const bool vert = vertical(h), enabled = IsWindowEnabled(h), focused = GetFocus() == h;
  const UINT state = (enabled ? 0 : CDIS_DISABLED) | (focused ? CDIS_FOCUS : 0);
  const LRESULT pre = custom_draw(h, dc, CDDS_PREPAINT, 0, c, state);
  if (pre & CDRF_SKIPDEFAULT) {
    // BeginPaint needs its EndPaint even when the parent has drawn everything.
    EndPaint(h, &ps);
    return;
  }
  const bool items = pre & CDRF_NOTIFYITEMDRAW;
  FillRect(dc, &c, parent_brush(h, dc));
  const Layout l = layout(h);
  const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);

  // Draws one part between the parent's two item stages. Unless the parent asked for item
  // notifications at the start, the part is drawn with no messages sent.
  auto part = [&](DWORD_PTR which, const RECT& r, auto draw) {
    LRESULT res = items ? custom_draw(h, dc, CDDS_ITEMPREPAINT, which, r, state) : 0;
    if (!(res & CDRF_SKIPDEFAULT)) draw();
    if (res & CDRF_NOTIFYPOSTPAINT) custom_draw(h, dc, CDDS_ITEMPOSTPAINT, which, r, state);
  };

  // Ticks: the first and last always, the others where they fall, at most one a pixel.
  if (!(style & TBS_NOTICKS)) {
    part(TBCD_TICS, c, [&] {
      std::vector<LONG> all = interior_ticks(h, t, 100000);
      // The ends are put first and last, which is how the loop below knows to give them longer
      // marks.
      all.insert(all.begin(), t.min);
      all.push_back(t.max);
      int last = -1;
      for (size_t i = 0; i < all.size(); ++i) {
        const int a = to_axis(t, l, all[i]);
        // The positions are in order, so ticks that share a pixel are neighbours and comparing
        // with the last one is enough.
        if (a == last) continue;
        last = a;
        const bool end = i == 0 || i + 1 == all.size();
        const int len = end ? 4 : 3;
        // dir -1 draws away from the thumb to the top or left, 1 to the bottom or right; min and
        // max keep the rectangle the right way round. From 24 with length 4 and dir 1 it covers 24
        // to 29, the far edge excluded.
        auto mark = [&](int from, int dir) {
          RECT r = vert ? RECT{std::min(from, from + dir * len), a, std::max(from, from + dir * len) + 1, a + 1}
                        : RECT{a, std::min(from, from + dir * len), a + 1, std::max(from, from + dir * len) + 1};
          fill(dc, r, ink);
        };
        if ((style & TBS_BOTH) || (style & TBS_TOP)) mark(l.tick_near, -1);
        // Without TBS_TOP or TBS_BOTH the ticks are at the bottom or right.
        if ((style & TBS_BOTH) || !(style & TBS_TOP)) mark(l.tick_far, 1);
      }
    });
  }

  const RECT chan = channel_rect(h);
  part(TBCD_CHANNEL, chan, [&] {
    fill(dc, chan, GetSysColor(COLOR_WINDOW));
    edge(dc, chan, false);
    if ((style & TBS_ENABLESELRANGE) && t.sel_end > t.sel_start) {
      const int s = to_axis(t, l, clamp(t, t.sel_start)), e = to_axis(t, l, clamp(t, t.sel_end));
      RECT sel = vert ? RECT{chan.left + 1, s, chan.right - 1, e + 1} : RECT{s, chan.top + 1, e + 1, chan.bottom - 1};
      fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
    }
  });

  if (!(style & TBS_NOTHUMB)) {
    const RECT th = thumb_rect(h, t);
    part(TBCD_THUMB, th, [&] {
      const COLORREF face = GetSysColor(t.dragging ? COLOR_3DLIGHT : COLOR_3DFACE);
      fill(dc, th, face);
      if (!enabled) {
        // Disabled, the classic thumb's face is dithered: every other pixel in the highlight.
        const COLORREF light = GetSysColor(COLOR_3DHILIGHT);
        // The starting column shifts by one on every other row, which turns the stripes into a
        // checkerboard; the 2 pixels at the border are left to the edge.
        for (int y = th.top + 2; y < th.bottom - 2; ++y)
          for (int x = th.left + 2 + (y - th.top) % 2; x < th.right - 2; x += 2) SetPixelV(dc, x, y, light);
      }
      edge(dc, th, true);
      // A pointed end towards the ticks when they are on one side only.
      if (!(style & TBS_BOTH)) {
        RECT tip = th;
        const bool top_side = style & TBS_TOP;
        if (vert) { top_side ? tip.right = tip.left + 3 : tip.left = tip.right - 3; }
        else { top_side ? tip.bottom = tip.top + 3 : tip.top = tip.bottom - 3; }
        fill(dc, tip, GetSysColor(COLOR_3DSHADOW));
      }
    });
  }
  if (focused) {
    RECT f = c;
    DrawFocusRect(dc, &f);
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) custom_draw(h, dc, CDDS_POSTPAINT, 0, c, state);
  EndPaint(h, &ps);
}

// Up and left go towards the minimum in both orientations. The sums are made in 64 bits and cut at
// the limit: 95 plus a page of 20 stops at 100. The parent is told even if the position was
// already at the end.
void key(HWND h, Trackbar& t, WPARAM vk) {
  WORD code;
  LONG v = t.pos;
  switch (vk) {
    case VK_LEFT: case VK_UP: code = TB_LINEUP; v = static_cast<LONG>(std::max<int64_t>(int64_t(v) - t.line, t.min)); break;
    case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; v = static_cast<LONG>(std::min<int64_t>(int64_t(v) + t.line, t.max)); break;
    case VK_PRIOR: code = TB_PAGEUP; v = static_cast<LONG>(std::max<int64_t>(int64_t(v) - page_size(t), t.min)); break;
    case VK_NEXT: code = TB_PAGEDOWN; v = static_cast<LONG>(std::min<int64_t>(int64_t(v) + page_size(t), t.max)); break;
    case VK_HOME: code = TB_TOP; v = t.min; break;
    case VK_END: code = TB_BOTTOM; v = t.max; break;
    default: return;
  }
  set_pos(h, t, v, true);
  scroll(h, t, code);
}

// Has to list the same keys as key(), so that each kind of key press that moves the thumb is
// closed by TB_ENDTRACK on release.
bool is_move_key(WPARAM vk) {
  return vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
         vk == VK_HOME || vk == VK_END;
}

int axis_of(HWND h, LPARAM lp) {
  // Signed, since a point outside the client area can be negative.
  const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  return vertical(h) ? y : x;
}

}  // namespace

LRESULT CALLBACK trackbar_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Trackbar* t = state_of<Trackbar>(h);
  if (!t) {
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    attach_state<Trackbar>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
    case WM_NCDESTROY: drop_state<Trackbar>(h); return DefWindowProcW(h, m, wp, lp);
    // In a dialog the arrow keys would otherwise move the focus to another control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFONT: t->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_PAINT: paint(h, *t); return 0;
    case WM_ERASEBKGND: return 1;
    // The focus rectangle, the disabled look and the whole layout depend on these, so everything
    // is redrawn.
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ENABLE: case WM_SIZE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KEYDOWN: key(h, *t, wp); return 0;
    case WM_KEYUP:
      if (is_move_key(wp)) scroll(h, *t, TB_ENDTRACK);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      t->pressed = true;
      const int a = axis_of(h, lp);
      const RECT th = thumb_rect(h, *t);
      const POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const Layout l = layout(h);
      // With TBS_NOTHUMB there is nothing to take hold of, and a press there counts as a click on
      // the channel.
      if (!(style_of(h) & TBS_NOTHUMB) && PtInRect(&th, p)) {
        t->dragging = true;
        // With the thumb's centre at 99 and the press at 102 this is 3; a later move to 112 then
        // reads the position at 109.
        t->drag_offset = a - to_axis(*t, l, t->pos);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      // A click beside the thumb moves it a page towards the click.
      const LONG target = from_axis(*t, l, a);
      if (target < t->pos) {
        // Stops at the click instead of passing it: from 50 with a page of 20, a click at 40 goes
        // to 40 and one at 10 goes to 30.
        set_pos(h, *t, static_cast<LONG>(std::max<int64_t>(std::max<int64_t>(int64_t(t->pos) - page_size(*t), target), t->min)), true);
        scroll(h, *t, TB_PAGEUP);
      } else if (target > t->pos) {
        set_pos(h, *t, static_cast<LONG>(std::min<int64_t>(std::min<int64_t>(int64_t(t->pos) + page_size(*t), target), t->max)), true);
        scroll(h, *t, TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (t->dragging && (wp & MK_LBUTTON)) {
        const LONG v = from_axis(*t, layout(h), axis_of(h, lp) - t->drag_offset);
        // Several pixels can mean the same position, so the parent hears only of real changes.
        if (v != t->pos) {
          set_pos(h, *t, v, true);
          scroll(h, *t, TB_THUMBTRACK);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      // The button was pressed somewhere else, so no tracking began here and none is ended.
      if (!t->pressed) return 0;
      t->pressed = false;
      if (t->dragging) {
        // Cleared before the parent is called, so anything it does in reply finds the drag over.
        // TB_THUMBPOSITION comes before TB_ENDTRACK, which also closes a click beside the thumb.
        t->dragging = false;
        InvalidateRect(h, nullptr, TRUE);
        scroll(h, *t, TB_THUMBPOSITION);
      }
      scroll(h, *t, TB_ENDTRACK);
      return 0;
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS: set_pos(h, *t, static_cast<LONG>(lp), wp != 0); return 0;
    case TBM_SETRANGE:
      // Both limits are signed 16-bit halves here; TBM_SETRANGEMIN and TBM_SETRANGEMAX take full
      // LONG values.
      set_range(h, *t, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), wp != 0);
      return 0;
    case TBM_SETRANGEMIN: set_range(h, *t, static_cast<LONG>(lp), t->max, wp != 0); return 0;
    case TBM_SETRANGEMAX: set_range(h, *t, t->min, static_cast<LONG>(lp), wp != 0); return 0;
    case TBM_SETTICFREQ:
      t->freq = static_cast<LONG>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETTIC: {
      const LONG p = static_cast<LONG>(lp);
      if (p < t->min || p > t->max) return FALSE;
      // Inserting at the upper bound keeps the list in order without sorting.
      t->ticks.insert(std::upper_bound(t->ticks.begin(), t->ticks.end(), p), p);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TBM_CLEARTICS:
      t->ticks.clear();
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETNUMTICS: {
      if (style_of(h) & TBS_NOTICKS) return 0;
      // Starts with the two ends. The automatic ticks are calculated, not listed, so a huge range
      // costs nothing; 64 bits hold the count until it is limited for the result.
      int64_t n = 2 + auto_tick_count(h, *t);
      for (LONG p : t->ticks)
        if (p > t->min && p < t->max && !on_auto_tick(h, *t, p)) ++n;
      return static_cast<LRESULT>(std::min<int64_t>(n, INT_MAX));
    }
    case TBM_GETTIC: case TBM_GETTICPOS: {
      // Index into the interior ticks; the first and last have none.
      if (static_cast<INT_PTR>(wp) < 0 || (style_of(h) & TBS_NOTICKS)) return -1;
      LONG v;
      // With automatic ticks only, the answer is direct: for 0 to 100 and a frequency of 10, index
      // 2 is 0 + 3 * 10 = 30.
      if (t->ticks.empty()) {
        if (int64_t(wp) >= auto_tick_count(h, *t)) return -1;
        v = static_cast<LONG>(t->min + (int64_t(wp) + 1) * t->freq);
      } else {
        // Bounds the list that is built below for an index sent by the caller.
        if (wp >= (1u << 20)) return -1;
        // The first wp + 1 automatic ticks are enough: any left out is larger than all of those,
        // so it cannot be the one at index wp.
        const std::vector<LONG> all = interior_ticks(h, *t, size_t(wp) + 1);
        if (wp >= all.size()) return -1;
        v = all[wp];
      }
      return m == TBM_GETTIC ? v : to_axis(*t, layout(h), v);
    }
    case TBM_SETPAGESIZE: {
      // The size in effect, so a fifth of the range is returned when none was set. Setting a
      // negative size goes back to that rule.
      const LONG old = page_size(*t);
      t->page = static_cast<LONG>(lp);
      return old;
    }
    case TBM_GETPAGESIZE: return page_size(*t);
    case TBM_SETLINESIZE: {
      const LONG old = t->line;
      t->line = static_cast<LONG>(lp);
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_SETSEL:
      t->sel_start = static_cast<short>(LOWORD(lp));
      t->sel_end = static_cast<short>(HIWORD(lp));
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETSELSTART: t->sel_start = static_cast<LONG>(lp); if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
    case TBM_SETSELEND: t->sel_end = static_cast<LONG>(lp); if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
    case TBM_GETSELSTART: return t->sel_start;
    case TBM_GETSELEND: return t->sel_end;
    case TBM_CLEARSEL: t->sel_start = t->sel_end = 0; if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
    case TBM_GETTHUMBRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = thumb_rect(h, *t);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = channel_rect(h);
      return 0;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace comctl
