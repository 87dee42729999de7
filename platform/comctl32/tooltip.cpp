// Tooltips: a pop-up window that shows a tool's text when the pointer rests on the tool. Tools
// are windows (TTF_IDISHWND) or rectangles of a window; with TTF_SUBCLASS the tooltip sees the
// tool window's mouse messages itself, otherwise the owner relays them (TTM_RELAYEVENT). The
// text is fixed, a string resource, or asked of the tool's window each time with
// TTN_GETDISPINFOW. While shown, the tooltip's window text is the text it shows.
#include "comctl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace comctl {

namespace {

// One registered tool, copied out of the caller's TOOLINFO. The pair hwnd and id is its identity
// in find_tool; the other fields may change later. take_text sets at most one of callback,
// resource and text, and when none is set the tool has no tip to show.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  bool callback = false;
  UINT resource = 0;  // a string resource of hinst when not 0
  std::u16string text;
  LPARAM lparam = 0;
};

// State of one tooltip window. shown and pending are indexes into tools, with -1 for none, so
// changes to the order or size of tools have to take them into account.
struct Tooltip {
  std::vector<Tool> tools;
  bool active = true;
  // Negative means one unwrapped line; 0 or more turns on word wrapping in text_format and is the
  // wrapping width in show.
  int max_width = -1;
  // CLR_DEFAULT is kept as it is and turned into a system colour at each use, so a change of the
  // system colours is picked up.
  COLORREF bk = CLR_DEFAULT, fg = CLR_DEFAULT;
  UINT initial = 500, autopop = 5000, reshow = 100;
  HFONT font = nullptr;
  int shown = -1;    // the tool whose tip is showing
  int pending = -1;  // the tool waiting for the initial delay
  // The point (0, 0) doubles as "not known yet": show then places the tip by the tool.
  POINT last{};      // the last relayed pointer position, screen coordinates
  // What paint draws: set by show, emptied by hide.
  std::u16string text;
};

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;
// Window properties on the tool's window, not on the tooltip. There are two because the saved
// procedure may have to stay after the tooltip has let go of the window.
constexpr const char16_t* kTipProp = u"comctl32.tooltip";
constexpr const char16_t* kOldProcProp = u"comctl32.tooltip.proc";

// With TTF_IDISHWND the id is itself the tool's window handle, and hwnd is the window that gets
// the notifications.
HWND tool_window(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// A caller's TOOLINFO, or null when it is too short to be one.
const TTTOOLINFOW* info(LPARAM lp) {
  auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
  // This admits the oldest record, which ends before lParam; code that reads lParam must check for
  // TTTOOLINFOW_V2_SIZE itself.
  if (!ti || ti->cbSize < TTTOOLINFOW_V1_SIZE) return nullptr;
  return ti;
}

// Accepts the null that info() gives for a bad record and answers -1, so a handler may read ti
// once it has an index of 0 or more. Of two tools with the same identity the first added is found.
int find_tool(const Tooltip& tt, const TTTOOLINFOW* ti) {
  if (!ti) return -1;
  for (size_t i = 0; i < tt.tools.size(); ++i) {
    const Tool& t = tt.tools[i];
    if (t.hwnd == ti->hwnd && t.id == ti->uId) return static_cast<int>(i);
  }
  return -1;
}

// Replaces the text source as a whole: the old one is cleared first, so a null lpszText leaves the
// tool without text.
void take_text(Tool& t, const TTTOOLINFOW* ti) {
  t.callback = false;
  t.resource = 0;
  t.text.clear();
  // The callback marker is a special pointer value, not a string, so it must be ruled out before
  // lpszText is read as text. A value that fits in 16 bits is a resource number.
  if (ti->lpszText == LPSTR_TEXTCALLBACKW) t.callback = true;
  else if (ti->lpszText && IS_INTRESOURCE(ti->lpszText)) t.resource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText));
  else if (ti->lpszText) t.text = ti->lpszText;
}

std::u16string load_string(HINSTANCE inst, UINT id) {
  WCHAR buf[1024];
  // LoadStringW cuts the text to the buffer and returns 0 on failure; the result is then empty and
  // the unset buffer is not read.
  const int n = LoadStringW(inst, id, buf, 1024);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

// Hook on a tool's window. The tooltip sees a mouse message first, then the message goes on to the
// former procedure unchanged.
LRESULT CALLBACK subclass_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  auto tip = static_cast<HWND>(GetPropW(w, kTipProp));
  auto old = reinterpret_cast<WNDPROC>(GetPropW(w, kOldProcProp));
  // The property holds only a handle, so the tooltip is checked to be still there.
  if (tip && IsWindow(tip) && ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))) {
    // The record may live on the stack because SendMessageW returns only after the relay is done.
    // Time and point stay zero; relay works from lParam.
    MSG msg{w, m, wp, lp, 0, {0, 0}, 0};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  // The window's last message: the properties must go now. old was read at the top, so it can
  // still be called below after its property is removed.
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(w, kTipProp);
    RemovePropW(w, kOldProcProp);
  }
  return old ? CallWindowProcW(old, w, m, wp, lp) : DefWindowProcW(w, m, wp, lp);
}

void subclass(HWND tip, HWND w) {
  // A window carries one tooltip's hook at a time. A second tool on the same window, or another
  // tooltip, changes nothing here.
  if (!w || !IsWindow(w) || GetPropW(w, kTipProp)) return;
  SetPropW(w, kTipProp, tip);
  // Were the procedure saved again while our hook sits below another one, that other one would be
  // stored as old, and the two would call each other without end.
  if (!GetPropW(w, kOldProcProp)) {  // a hook left in the chain is used again
    SetPropW(w, kOldProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrW(w, GWLP_WNDPROC)));
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclass_proc));
  }
}

// Unhooked only when no one subclassed the window after us; otherwise the hook stays in the
// chain and, without a tooltip, passes everything on.
void unsubclass(HWND tip, HWND w) {
  // Only the tooltip named in the property may let go, so a repeated call for the same window does
  // nothing.
  if (!w || !IsWindow(w) || GetPropW(w, kTipProp) != tip) return;
  RemovePropW(w, kTipProp);
  if (GetWindowLongPtrW(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&subclass_proc)) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(w, kOldProcProp)));
    RemovePropW(w, kOldProcProp);
  }
}

// Goes to the tool's own hwnd rather than the tooltip's parent; the answer is ignored.
void send_simple(HWND tip, const Tool& t, UINT code) {
  NMHDR hdr{tip, t.id, code};
  if (t.hwnd && IsWindow(t.hwnd)) SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// The text of a tool now: fixed, a resource, or asked of its window.
std::u16string tool_text(HWND tip, Tool& t) {
  if (!t.callback) return t.resource ? load_string(t.hinst, t.resource) : t.text;
  NMTTDISPINFOW di{};
  di.hdr.hwndFrom = tip;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOW;
  // Points at the record's own buffer beforehand, so the owner can either fill szText or put
  // another pointer or a resource number in lpszText.
  di.lpszText = di.szText;
  di.hinst = t.hinst;
  di.uFlags = t.flags;
  di.lParam = t.lparam;
  if (t.hwnd && IsWindow(t.hwnd)) SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  std::u16string s;
  if (di.lpszText == di.szText) {
    // The answer in the record's own buffer: read no further than the buffer.
    size_t n = 0;
    while (n < 80 && di.szText[n]) ++n;
    s.assign(di.szText, n);
  } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && IS_INTRESOURCE(di.lpszText)) {
    // Loaded from di.hinst, which starts as the tool's module but may have been replaced by the
    // owner in its answer.
    s = load_string(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)));
  } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW) {
    s = di.lpszText;
  }
  // The owner asks for its answer to be kept: the tool becomes a fixed-text one, and later calls
  // return at the top without a notification.
  if (di.uFlags & TTF_DI_SETITEM) {
    t.callback = false;
    t.resource = 0;
    t.text = s;
  }
  return s;
}

HGDIOBJ tip_font(HDC dc, const Tooltip& tt) { return select_font(dc, tt.font); }

// Used both for measuring in show and for drawing in paint; if the two differed, the text would
// not fit the window made for it.
UINT text_format(HWND tip, const Tooltip& tt) {
  UINT f = DT_LEFT | DT_TOP;
  f |= tt.max_width >= 0 ? DT_WORDBREAK : DT_SINGLELINE;
  // Without TTS_NOPREFIX an ampersand in the text is taken as a prefix that underlines the next
  // character.
  if (style_of(tip) & TTS_NOPREFIX) f |= DT_NOPREFIX;
  return f;
}

// Also cancels a tip that is still waiting, which is why the timers and pending are dealt with
// before the test for a shown one.
void hide(HWND tip, Tooltip& tt) {
  KillTimer(tip, kShowTimer);
  KillTimer(tip, kPopTimer);
  tt.pending = -1;
  if (tt.shown < 0) return;
  const int was = tt.shown;
  // Cleared before the window calls and TTN_POP, so a handler that sends TTM_POP back finds
  // nothing shown and does not cause a second notification.
  tt.shown = -1;
  tt.text.clear();
  ShowWindow(tip, SW_HIDE);
  SetWindowTextW(tip, u"");
  if (was < static_cast<int>(tt.tools.size())) send_simple(tip, tt.tools[static_cast<size_t>(was)], TTN_POP);
}

// Shows a tool's tip at once, or refreshes the one showing. Reached from the delay timer,
// TTM_POPUP, TTM_UPDATE and a change of text.
void show(HWND tip, Tooltip& tt, int index) {
  // A window timer repeats until killed; this makes the delay fire once.
  KillTimer(tip, kShowTimer);
  tt.pending = -1;
  if (!tt.active || index < 0 || index >= static_cast<int>(tt.tools.size())) return;
  Tool& t = tt.tools[static_cast<size_t>(index)];
  const std::u16string s = tool_text(tip, t);
  // Without text there is nothing to show, and a tip already visible must go too.
  if (s.empty()) {
    hide(tip, tt);
    return;
  }
  // The size of the text, wrapped at the maximum width when one is set.
  HDC dc = GetDC(tip);
  HGDIOBJ old = tip_font(dc, tt);
  // A maximum width of 0 is measured as 1. Unwrapped text starts from a wide rectangle, which
  // DT_CALCRECT shrinks to the text.
  RECT r{0, 0, tt.max_width >= 0 ? std::max(tt.max_width, 1) : 4000, 0};
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, text_format(tip, tt) | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  // Twice the margins of 4 and 3 that paint takes off again: text of 100 by 13 gives a window of
  // 108 by 19.
  const int w = (r.right - r.left) + 8, h = (r.bottom - r.top) + 6;
  // Below the pointer, or below the tool when the pointer is not known.
  POINT at = tt.last;
  if (at.x == 0 && at.y == 0) {
    HWND tw = tool_window(t);
    RECT tr{};
    if (tw && IsWindow(tw)) {
      // Both rectangles are in client coordinates of tw, so one mapping to the screen serves
      // either.
      if (t.flags & TTF_IDISHWND) GetClientRect(tw, &tr);
      else tr = t.rect;
      MapWindowPoints(tw, nullptr, reinterpret_cast<POINT*>(&tr), 2);
    }
    // Takes back the 20 added below for the pointer: a tool whose bottom is at 300 gives 280 here
    // and a tip at 300.
    at = {tr.left, tr.bottom - 20};
  }
  tt.text = s;
  tt.shown = index;
  SetWindowTextW(tip, s.c_str());
  SetWindowPos(tip, nullptr, at.x, at.y + 20, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // Sent when the window has its text, place and size but has not yet been made visible by this
  // call.
  send_simple(tip, t, TTN_SHOW);
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  // A delay of 0 leaves the tip up with no time limit. Setting a timer that is already running
  // starts it afresh, so a refreshed tip gets its full time again.
  if (tt.autopop) SetTimer(tip, kPopTimer, tt.autopop, nullptr);
}

// The tool under a mouse message of a window, or -1.
int hit(const Tooltip& tt, HWND w, POINT p) {
  for (size_t i = 0; i < tt.tools.size(); ++i) {
    const Tool& t = tt.tools[i];
    // A window tool covers its whole window, so the point does not matter; a rectangle tool needs
    // both the window and the point to match. The first match in order of adding wins.
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == w) return static_cast<int>(i);
    } else if (t.hwnd == w && PtInRect(&t.rect, p)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Turns relayed mouse messages into the waiting state: a move over a new tool starts the delay,
// and the timer later calls show with pending.
void relay(HWND tip, Tooltip& tt, const MSG* m) {
  if (!m || !m->hwnd) return;
  if (m->message != WM_MOUSEMOVE) {
    hide(tip, tt);  // a click puts the tip away
    return;
  }
  // The halves are signed: 0xFFFB is -5, a point left of or above the client area.
  const POINT p{static_cast<short>(LOWORD(m->lParam)), static_cast<short>(HIWORD(m->lParam))};
  POINT screen = p;
  ClientToScreen(m->hwnd, &screen);
  // Updated on each move, also during the delay, so the tip appears where the pointer is when the
  // timer fires.
  tt.last = screen;
  const int t = hit(tt, m->hwnd, p);
  // Moving within the tool whose tip is up neither redraws it nor extends its time.
  if (t == tt.shown && t >= 0) return;
  // Moves within the tool already waited for leave its delay running instead of starting it over.
  if (t != tt.pending) {
    if (tt.shown >= 0) hide(tip, tt);
    KillTimer(tip, kShowTimer);
    tt.pending = tt.active ? t : -1;  // an inactive tooltip waits for nothing
    if (tt.pending >= 0) SetTimer(tip, kShowTimer, std::max<UINT>(tt.initial, 1), nullptr);
  }
}

void paint(HWND tip, const Tooltip& tt) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tip, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(tip, &c);
  fill(dc, c, tt.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : tt.bk);
  frame(dc, c, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ old = tip_font(dc, tt);
  RECT r = c;
  InflateRect(&r, -4, -3);
  text(dc, tt.text, r, text_format(tip, tt), tt.fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : tt.fg);
  SelectObject(dc, old);
  EndPaint(tip, &ps);
}

// hide comes first because TTN_POP needs the tool's entry, and the window is read before erase
// destroys that entry.
void remove_tool(HWND tip, Tooltip& tt, int i) {
  if (i == tt.shown || i == tt.pending) hide(tip, tt);
  const HWND w = tool_window(tt.tools[static_cast<size_t>(i)]);
  tt.tools.erase(tt.tools.begin() + i);
  // Entries after the erased one move down: with 3 shown and 1 removed, the same tool is now 2.
  if (tt.shown > i) --tt.shown;
  bool still = false;
  // Other tools may rely on the same window's hook, so it is released only with the last
  // TTF_SUBCLASS tool there.
  for (const Tool& t : tt.tools) still = still || ((t.flags & TTF_SUBCLASS) && tool_window(t) == w);
  if (!still) unsubclass(tip, w);
}

void copy_text(const std::u16string& s, WCHAR* buf, size_t cap) {
  if (!buf || cap == 0) return;
  // One place is kept for the terminator: "Toolbar" into a buffer of 5 becomes "Tool".
  const size_t n = std::min(s.size(), cap - 1);
  std::copy_n(s.data(), n, buf);
  buf[n] = 0;
}

}  // namespace

LRESULT CALLBACK tooltip_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Tooltip* tt = state_of<Tooltip>(h);
  // Messages can arrive before WM_NCCREATE has attached the state; they get the default treatment.
  if (!tt) {
    if (m == WM_NCCREATE) attach_state<Tooltip>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
    case WM_DESTROY:
      KillTimer(h, kShowTimer);
      KillTimer(h, kPopTimer);
      // Several tools may name one window; unsubclass ignores the repeats.
      for (const Tool& t : tt->tools) unsubclass(h, tool_window(t));
      return 0;
    case WM_NCDESTROY: drop_state<Tooltip>(h); return DefWindowProcW(h, m, wp, lp);
    case WM_SETFONT: tt->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(tt->font);
    case WM_PAINT: paint(h, *tt); return 0;
    // paint fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wp == kShowTimer) show(h, *tt, tt->pending);
      else if (wp == kPopTimer) hide(h, *tt);
      return 0;
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: hide(h, *tt); return 0;
    case TTM_ACTIVATE:
      tt->active = wp != 0;
      if (!tt->active) hide(h, *tt);
      return 0;
    case TTM_ADDTOOLW: {
      const TTTOOLINFOW* ti = info(lp);
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) t.lparam = ti->lParam;
      take_text(t, ti);
      if (t.flags & TTF_SUBCLASS) subclass(h, tool_window(t));
      tt->tools.push_back(std::move(t));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const int i = find_tool(*tt, info(lp));
      if (i >= 0) remove_tool(h, *tt, i);
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      const TTTOOLINFOW* ti = info(lp);
      const int i = find_tool(*tt, ti);
      if (i >= 0) tt->tools[static_cast<size_t>(i)].rect = ti->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      const TTTOOLINFOW* ti = info(lp);
      const int i = find_tool(*tt, ti);
      if (i < 0) return 0;
      Tool& t = tt->tools[static_cast<size_t>(i)];
      if (ti->hinst) t.hinst = ti->hinst;
      take_text(t, ti);
      // Measured and placed again for the new text; if that is empty, show hides the tip.
      if (tt->shown == i) show(h, *tt, i);
      return 0;
    }
    case TTM_GETTEXTW: {
      // wParam: the characters the caller's buffer holds.
      const TTTOOLINFOW* ti = info(lp);
      const int i = find_tool(*tt, ti);
      if (i < 0 || !ti->lpszText || wp == 0) return 0;
      Tool& t = tt->tools[static_cast<size_t>(i)];
      copy_text(t.callback ? tool_text(h, t) : (t.resource ? load_string(t.hinst, t.resource) : t.text), ti->lpszText, wp);
      return 0;
    }
    // Three queries that differ only in how they choose the index; filling the record is shared.
    case TTM_GETTOOLINFOW: case TTM_ENUMTOOLSW: case TTM_GETCURRENTTOOLW: {
      auto* ti = reinterpret_cast<TTTOOLINFOW*>(lp);
      int i;
      if (m == TTM_GETTOOLINFOW) i = find_tool(*tt, info(lp));
      else if (m == TTM_ENUMTOOLSW) i = wp < tt->tools.size() ? static_cast<int>(wp) : -1;
      else i = tt->shown;
      if (i < 0) return FALSE;
      // Without a record TTM_GETCURRENTTOOLW just answers whether a tip is showing; the other two
      // fail.
      if (!ti) return m == TTM_GETCURRENTTOOLW;
      if (ti->cbSize < TTTOOLINFOW_V1_SIZE) return FALSE;
      const Tool& t = tt->tools[static_cast<size_t>(i)];
      ti->uFlags = t.flags;
      ti->hwnd = t.hwnd;
      ti->uId = t.id;
      ti->rect = t.rect;
      ti->hinst = t.hinst;
      // The text is not copied: the record does not say how large its buffer is.
      if (t.callback) ti->lpszText = LPSTR_TEXTCALLBACKW;
      if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) ti->lParam = t.lparam;
      return TRUE;
    }
    case TTM_SETTOOLINFOW: {
      const TTTOOLINFOW* ti = info(lp);
      const int i = find_tool(*tt, ti);
      if (i < 0) return 0;
      Tool& t = tt->tools[static_cast<size_t>(i)];
      // hwnd and id are not written, since they are what the tool was found by.
      t.flags = ti->uFlags;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) t.lparam = ti->lParam;
      take_text(t, ti);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tt->tools.size());
    case TTM_RELAYEVENT: relay(h, *tt, reinterpret_cast<const MSG*>(lp)); return 0;
    case TTM_POP: hide(h, *tt); return 0;
    // Does not wait for the delay: takes the waiting tool, else the first one; with no tools the
    // -1 makes show return.
    case TTM_POPUP: show(h, *tt, tt->pending >= 0 ? tt->pending : (tt->tools.empty() ? -1 : 0)); return 0;
    case TTM_UPDATE:
      if (tt->shown >= 0) show(h, *tt, tt->shown);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = tt->max_width;
      tt->max_width = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return tt->max_width;
    case TTM_SETTIPBKCOLOR: tt->bk = static_cast<COLORREF>(wp); InvalidateRect(h, nullptr, TRUE); return 0;
    case TTM_SETTIPTEXTCOLOR: tt->fg = static_cast<COLORREF>(wp); InvalidateRect(h, nullptr, TRUE); return 0;
    case TTM_GETTIPBKCOLOR: return tt->bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : tt->bk;
    case TTM_GETTIPTEXTCOLOR: return tt->fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : tt->fg;
    case TTM_SETDELAYTIME: {
      // Signed 16 bits, so the longest delay is 32767; a negative value restores the default.
      const int v = static_cast<short>(LOWORD(lp));
      switch (wp) {
        // Derives all three from one value: 400 gives 400, 4000 and 80, and a negative value the
        // defaults 500, 5000 and 100.
        case TTDT_AUTOMATIC: {
          const UINT base = v < 0 ? 500 : static_cast<UINT>(v);
          tt->initial = base;
          tt->autopop = base * 10;
          tt->reshow = base / 5;
          break;
        }
        case TTDT_INITIAL: tt->initial = v < 0 ? 500 : static_cast<UINT>(v); break;
        case TTDT_AUTOPOP: tt->autopop = v < 0 ? 5000 : static_cast<UINT>(v); break;
        case TTDT_RESHOW: tt->reshow = v < 0 ? 100 : static_cast<UINT>(v); break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wp) {
        case TTDT_INITIAL: return tt->initial;
        case TTDT_AUTOPOP: return tt->autopop;
        case TTDT_RESHOW: return tt->reshow;
        default: return -1;
      }
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace comctl
