// The up-down control: two arrows that step a position inside a range, usually beside a buddy
// edit whose text follows the position (UDS_SETBUDDYINT). A step asks the parent first with
// UDN_DELTAPOS, which may change the delta or refuse the step; positions set by program raise
// nothing but the buddy's own EN_CHANGE.
#include "comctl.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace comctl {

namespace {

struct UpDown {
  int lower = 100, upper = 0;  // the documented default range: 100 at the bottom, 0 at the top
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  std::vector<UDACCEL> accel{{0, 1}};
  int pressed = 0;  // 1 the up (or right) arrow, 2 the down (or left) arrow
};

constexpr const char16_t* kBuddyOwner = u"comctl32.updown";
constexpr const char16_t* kBuddyProc = u"comctl32.updown.proc";

bool horizontal(HWND h) { return style_of(h) & UDS_HORZ; }
int lo(const UpDown& u) { return std::min(u.lower, u.upper); }
int hi(const UpDown& u) { return std::max(u.lower, u.upper); }
int clamp(const UpDown& u, int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, lo(u), hi(u))); }

bool is_edit(HWND h) {
  WCHAR name[32];
  const int n = GetClassNameW(h, name, 32);
  std::u16string c(name, n > 0 ? size_t(n) : 0);
  for (char16_t& ch : c)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
  return c == u"EDIT";
}

// The locale's digit grouping character.
std::u16string thousands() {
  switch (PRIMARYLANGID(GetUserDefaultLangID())) {
    case 0x0C: return u"\u00A0";  // French
    case 0x07: case 0x10: case 0x13: case 0x0A: return u".";  // German, Italian, Dutch, Spanish
    default: return u",";
  }
}

std::u16string format(HWND h, const UpDown& u) {
  if (u.base == 16) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(u.pos) & 0xFFFFFFFFu);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
  }
  const bool neg = u.pos < 0;
  std::string digits = std::to_string(neg ? -int64_t(u.pos) : int64_t(u.pos));
  std::u16string out;
  const std::u16string sep = (style_of(h) & UDS_NOTHOUSANDS) ? u"" : thousands();
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += sep;
    out += static_cast<char16_t>(digits[i]);
  }
  return neg ? u"-" + out : out;
}

// The buddy's text as a position; false when it is no number of the range.
bool parse(const UpDown& u, const std::u16string& t, int* out) {
  const std::u16string sep = thousands();
  size_t i = 0, n = t.size();
  while (i < n && (t[i] == u' ' || t[i] == u'\t')) ++i;
  while (n > i && (t[n - 1] == u' ' || t[n - 1] == u'\t')) --n;
  bool neg = false;
  if (i < n && t[i] == u'-') neg = true, ++i;
  int base = u.base;
  if (base == 16 && i + 1 < n && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) i += 2;
  if (i >= n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    const char16_t c = t[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else if (base == 10 && (c == u',' || c == u'.' || c == u'\u00A0' || c == u'\u202F' || t.compare(i, sep.size(), sep) == 0)) continue;
    else return false;
    v = v * base + d;
    if (v > (int64_t(1) << 32)) return false;
  }
  if (neg) v = -v;
  if (v < lo(u) || v > hi(u)) return false;
  *out = static_cast<int>(v);
  return true;
}

bool buddy_int(HWND h, const UpDown& u) { return (style_of(h) & UDS_SETBUDDYINT) && u.buddy && IsWindow(u.buddy); }

void show_in_buddy(HWND h, const UpDown& u) {
  if (buddy_int(h, u)) SetWindowTextW(u.buddy, format(h, u).c_str());
}

// Takes the position from the buddy's text; false when it holds no valid number.
bool sync_from_buddy(HWND h, UpDown& u) {
  if (!buddy_int(h, u)) return true;
  int v;
  if (!parse(u, window_text(u.buddy), &v)) return false;
  u.pos = v;
  return true;
}

void align(HWND h, const UpDown& u) {
  const DWORD style = style_of(h);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !u.buddy) return;
  HWND parent = GetParent(h);
  RECT b;
  GetWindowRect(u.buddy, &b);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
  RECT me;
  GetWindowRect(h, &me);
  int w = me.right - me.left;
  if (w <= 0) w = GetSystemMetrics(SM_CXVSCROLL);
  if (w <= 0) w = 16;
  const int bh = b.bottom - b.top;
  const int bw = std::max(0, static_cast<int>(b.right - b.left) - w);
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(u.buddy, nullptr, b.left, b.top, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, b.left + bw, b.top, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(u.buddy, nullptr, b.left + w, b.top, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, b.left, b.top, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void step(HWND h, UpDown& u, bool up);

LRESULT CALLBACK buddy_proc(HWND b, UINT m, WPARAM wp, LPARAM lp) {
  auto owner = static_cast<HWND>(GetPropW(b, kBuddyOwner));
  auto old = reinterpret_cast<WNDPROC>(GetPropW(b, kBuddyProc));
  if (m == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN) && owner && IsWindow(owner)) {
    if (UpDown* u = state_of<UpDown>(owner)) {
      step(owner, *u, wp == VK_UP);
      return 0;
    }
  }
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrW(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(b, kBuddyOwner);
    RemovePropW(b, kBuddyProc);
    if (owner && IsWindow(owner))
      if (UpDown* u = state_of<UpDown>(owner))
        if (u->buddy == b) u->buddy = nullptr;
  }
  return old ? CallWindowProcW(old, b, m, wp, lp) : DefWindowProcW(b, m, wp, lp);
}

void release_buddy(HWND h, UpDown& u) {
  HWND b = u.buddy;
  if (b && IsWindow(b) && GetPropW(b, kBuddyOwner) == h) {
    RemovePropW(b, kBuddyOwner);
    // Unhooked only when no one subclassed the buddy after us; otherwise the hook stays in the
    // chain and, without an owner, passes everything on.
    if (GetWindowLongPtrW(b, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&buddy_proc)) {
      SetWindowLongPtrW(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(b, kBuddyProc)));
      RemovePropW(b, kBuddyProc);
    }
  }
  u.buddy = nullptr;
}

HWND set_buddy(HWND h, UpDown& u, HWND b) {
  HWND old = u.buddy;
  release_buddy(h, u);
  if (!b || !IsWindow(b)) return old;
  u.buddy = b;
  if ((style_of(h) & UDS_ARROWKEYS) && !GetPropW(b, kBuddyOwner)) {
    SetPropW(b, kBuddyOwner, h);
    if (!GetPropW(b, kBuddyProc)) {  // a hook left in the chain is used again
      SetPropW(b, kBuddyProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(b, GWLP_WNDPROC)));
      SetWindowLongPtrW(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buddy_proc));
    }
  }
  align(h, u);
  return old;
}

void step(HWND h, UpDown& u, bool up) {
  if (!IsWindowEnabled(h)) return;
  sync_from_buddy(h, u);
  const int inc = u.accel.empty() ? 1 : static_cast<int>(std::max<UINT>(1, u.accel[0].nInc) & 0x7FFFFFFF);
  // The up (right) arrow moves towards the upper end of the range, whichever number is larger.
  const int toward_upper = u.upper >= u.lower ? inc : -inc;
  NMUPDOWN nm{};
  nm.iPos = u.pos;
  nm.iDelta = up ? toward_upper : -toward_upper;
  if (notify_parent(h, UDN_DELTAPOS, &nm.hdr)) return;  // refused: nothing changes
  int64_t v = int64_t(u.pos) + nm.iDelta;
  if (v < lo(u) || v > hi(u)) {
    if (style_of(h) & UDS_WRAP) v = v < lo(u) ? hi(u) : lo(u);
    else v = clamp(u, v);
  }
  if (v == u.pos) return;
  u.pos = static_cast<int>(v);
  show_in_buddy(h, u);
  if (HWND parent = GetParent(h))
    SendMessageW(parent, horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(u.pos)),
                 reinterpret_cast<LPARAM>(h));
}

void paint(HWND h, const UpDown& u) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(h, &c);
  const bool horz = horizontal(h), enabled = IsWindowEnabled(h);
  RECT first = c, second = c;  // up/down or left/right
  if (horz) first.right = second.left = (c.left + c.right) / 2;
  else first.bottom = second.top = (c.top + c.bottom) / 2;
  // Each half is a scroll button of the classic look, its arrow as large as the half allows.
  auto button = [&](RECT r, UINT glyph, bool down) {
    DrawFrameControl(dc, &r, DFC_SCROLL, glyph | (down ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  };
  // The first half is the "down" arrow for a horizontal control (left), the "up" one otherwise.
  if (horz) {
    button(first, DFCS_SCROLLLEFT, u.pressed == 2);
    button(second, DFCS_SCROLLRIGHT, u.pressed == 1);
  } else {
    button(first, DFCS_SCROLLUP, u.pressed == 1);
    button(second, DFCS_SCROLLDOWN, u.pressed == 2);
  }
  EndPaint(h, &ps);
}

int part_at(HWND h, LPARAM lp) {
  RECT c;
  GetClientRect(h, &c);
  const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return 0;
  if (horizontal(h)) return x >= (c.left + c.right) / 2 ? 1 : 2;
  return y < (c.top + c.bottom) / 2 ? 1 : 2;
}

}  // namespace

LRESULT CALLBACK updown_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  UpDown* u = state_of<UpDown>(h);
  if (!u) {
    if (m == WM_NCCREATE) attach_state<UpDown>(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
    case WM_CREATE:
      if (style_of(h) & UDS_AUTOBUDDY) set_buddy(h, *u, GetWindow(h, GW_HWNDPREV));
      return 0;
    case WM_NCDESTROY:
      release_buddy(h, *u);
      drop_state<UpDown>(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_PAINT: paint(h, *u); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: case WM_SIZE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      const int part = part_at(h, lp);
      if (!part) return 0;
      if (u->buddy && IsWindow(u->buddy) && is_edit(u->buddy)) SetFocus(u->buddy);
      u->pressed = part;
      InvalidateRect(h, nullptr, TRUE);
      step(h, *u, part == 1);
      return 0;
    }
    case WM_LBUTTONUP:
      if (u->pressed) {
        u->pressed = 0;
        InvalidateRect(h, nullptr, TRUE);
        if (HWND parent = GetParent(h))
          SendMessageW(parent, horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(u->pos)),
                       reinterpret_cast<LPARAM>(h));
      }
      return 0;
    case WM_KEYDOWN:
      if ((style_of(h) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN)) step(h, *u, wp == VK_UP);
      return 0;
    case UDM_SETRANGE:
      u->upper = static_cast<short>(LOWORD(lp));
      u->lower = static_cast<short>(HIWORD(lp));
      u->pos = clamp(*u, u->pos);
      return 0;
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(wp);
      u->upper = static_cast<int>(lp);
      u->pos = clamp(*u, u->pos);
      return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int*>(wp) = u->lower;
      if (lp) *reinterpret_cast<int*>(lp) = u->upper;
      return 0;
    case UDM_SETPOS: case UDM_SETPOS32: {
      const int old = u->pos;
      u->pos = clamp(*u, m == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp));
      show_in_buddy(h, *u);
      return m == UDM_SETPOS ? static_cast<LRESULT>(static_cast<short>(old)) : old;
    }
    case UDM_GETPOS: {
      const bool ok = !buddy_int(h, *u) || sync_from_buddy(h, *u);
      return MAKELONG(static_cast<WORD>(u->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool ok = !buddy_int(h, *u) || sync_from_buddy(h, *u);
      if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
      return u->pos;
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(set_buddy(h, *u, reinterpret_cast<HWND>(wp)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETACCEL: {
      if (!lp || wp == 0 || wp > 1024) return FALSE;
      const auto* a = reinterpret_cast<const UDACCEL*>(lp);
      u->accel.assign(a, a + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      const size_t n = u->accel.size();
      if (wp && lp) {
        const size_t want = std::min<size_t>(wp, n);
        std::copy_n(u->accel.begin(), want, reinterpret_cast<UDACCEL*>(lp));
      }
      return static_cast<LRESULT>(n);
    }
    case UDM_SETBASE: {
      if (wp != 10 && wp != 16) return 0;
      const int old = u->base;
      u->base = static_cast<int>(wp);
      show_in_buddy(h, *u);
      return old;
    }
    case UDM_GETBASE: return u->base;
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace comctl
