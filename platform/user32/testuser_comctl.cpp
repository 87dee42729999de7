// The test user's hands on the common controls (winplat/testuser.h): mouse and key messages
// posted to the control at the places a person aims at, run through the thread's queue.
#include <winplat/testuser.h>

#include <commctrl.h>
#include <winplat/clock.h>
#include <winplat/handles.h>
#include <winplat/wtext.h>

#include <algorithm>

namespace winplat::testuser {

namespace {

// Works the common controls by posting one mouse or key message at a time, running the queue after
// it and reading the control's state back where the next move depends on it. Two drivers,
// registered while static objects are constructed, bring the general pick and slider calls here:
// list picks end in click_row() and slider positions in drag_slider(). For tooltips, hover() posts
// a mouse move and then asks shown_tooltip() again and again until a text shows or the time is up.
bool is(HWND h, std::u16string_view cls) {
  WCHAR buf[64];
  const int n = GetClassNameW(h, buf, 64);
  return n > 0 && winplat::equal_nocase(std::u16string_view(buf, size_t(n)), cls);
}

bool usable(HWND h) {
  if (!IsWindow(h) || !IsWindowVisible(h)) return false;
  // A disabled parent blocks input to its children although they count as enabled themselves, so
  // the chain is checked up to the first window without WS_CHILD.
  for (HWND w = h; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
    if (!IsWindowEnabled(w)) return false;
  return true;
}

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

void mouse(HWND h, UINT msg, int x, int y, WPARAM keys) {
  POINT screen{x, y};
  if (ClientToScreen(h, &screen)) SetCursorPos(screen.x, screen.y);
  PostMessageW(h, msg, keys, at(x, y));
  // Runs the queue after every single message, so drag_slider() can read the position that each
  // move produced.
  pump();
}

void key(HWND h, UINT vk) {
  PostMessageW(h, WM_KEYDOWN, vk, 1);
  PostMessageW(h, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  pump();
}

POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

int slider_pos(HWND h) { return static_cast<int>(SendMessageW(h, TBM_GETPOS, 0, 0)); }

struct SliderDriver : ControlDriver {
  bool set_position(HWND control, int position) override { return drag_slider(control, position); }
};

struct ListDriver : ControlDriver {
  bool pick_index(HWND control, int index) override { return click_row(control, index); }
  // Compares the first column exactly, case included, and clicks the first row that is equal.
  bool pick_text(HWND control, std::u16string_view item) override {
    const int n = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // Texts longer than 511 characters arrive cut and so do not match.
      WCHAR buf[512];
      LVITEMW li{};
      li.pszText = buf;
      li.cchTextMax = 512;
      const int len = static_cast<int>(SendMessageW(control, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&li)));
      if (std::u16string_view(buf, size_t(std::max(len, 0))) == item) return click_row(control, i);
    }
    return false;
  }
};

struct Drivers {
  SliderDriver slider;
  ListDriver list;
  // The driver table is built on first use, so this works whatever the order in which the files
  // are initialized.
  Drivers() {
    register_control_driver(u"msctls_trackbar32", &slider);
    register_control_driver(u"SysListView32", &list);
  }
} g_drivers;

}  // namespace

bool drag_slider(HWND h, int position) {
  if (!usable(h) || !is(h, u"msctls_trackbar32")) return false;
  const bool vert = GetWindowLongW(h, GWL_STYLE) & TBS_VERT;
  RECT thumb{}, chan{};
  SendMessageW(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(h, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&chan));
  // The drag has to begin on the thumb: a press elsewhere in the channel would page instead.
  const POINT grab = centre(thumb);
  mouse(h, WM_LBUTTONDOWN, grab.x, grab.y, MK_LBUTTON);
  // Move along the channel, watching the thumb, until it sits at the position or as near as
  // the pixels allow.
  int lo = vert ? chan.top : chan.left, hi = vert ? chan.bottom : chan.right;
  int x = grab.x, y = grab.y;
  for (int i = 0; i < 32 && lo <= hi; ++i) {
    // Halves the range of pixels, taking positions to grow with the coordinate. In a channel from
    // 10 to 110 the first try is 60; if that is too low, the range becomes 61 to 110 and the next
    // try is 85.
    const int mid = lo + (hi - lo) / 2;
    (vert ? y : x) = mid;
    mouse(h, WM_MOUSEMOVE, x, y, MK_LBUTTON);
    const int p = slider_pos(h);
    if (p == position) break;
    if (p < position) lo = mid + 1;
    else hi = mid - 1;
  }
  // Released at the last point tried, so the thumb does not jump on release.
  mouse(h, WM_LBUTTONUP, x, y, 0);
  // The last steps with the keys.
  for (int i = 0; i < 1000 && slider_pos(h) != position; ++i) {
    const int before = slider_pos(h);
    key(h, before < position ? VK_RIGHT : VK_LEFT);
    // A key that changes nothing means the end of the range, so going on would be useless.
    if (slider_pos(h) == before) break;
  }
  return slider_pos(h) == position;
}

bool step_slider(HWND h, UINT vk, int times) {
  if (!usable(h) || !is(h, u"msctls_trackbar32")) return false;
  // The keys are posted to the control itself; the focus is set so that it behaves as it does for
  // a user.
  if (GetFocus() != h) SetFocus(h);
  for (int i = 0; i < times; ++i) key(h, vk);
  return true;
}

bool click_updown(HWND h, bool up) {
  if (!usable(h) || !is(h, u"msctls_updown32")) return false;
  RECT c;
  GetClientRect(h, &c);
  POINT p;
  // On a horizontal control the right half counts up, on a vertical one the upper half. At 16 by
  // 20 upright, up is clicked at (8, 5) and down at (8, 15).
  if (GetWindowLongW(h, GWL_STYLE) & UDS_HORZ) p = POINT{up ? c.right * 3 / 4 : c.right / 4, c.bottom / 2};
  else p = POINT{c.right / 2, up ? c.bottom / 4 : c.bottom * 3 / 4};
  mouse(h, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  mouse(h, WM_LBUTTONUP, p.x, p.y, 0);
  return true;
}

bool click_row(HWND h, int row, int column, bool double_click) {
  if (!usable(h) || !is(h, u"SysListView32")) return false;
  // FALSE asks for the whole row to be in view. An invalid row makes the message fail, and nothing
  // is clicked.
  if (!SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE)) return false;
  pump();
  RECT r{};
  // The message reads its input from the rectangle before overwriting it: top holds the column,
  // left the part wanted. For column 0 the bounds would span the whole row, hence the label.
  r.top = column;
  r.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (!SendMessageW(h, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) return false;
  // Aim a little inside the cell's text, where a person points.
  const int x = std::min<int>(r.left + 8, (r.left + r.right) / 2), y = (r.top + r.bottom) / 2;
  // A cell from 100 to 180 is clicked at x 108; one from 100 to 110 at its middle, 105.
  mouse(h, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  mouse(h, WM_LBUTTONUP, x, y, 0);
  if (double_click) {
    // The second press of a double click comes as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, and
    // has its own release.
    mouse(h, WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    mouse(h, WM_LBUTTONUP, x, y, 0);
  }
  return true;
}

std::u16string shown_tooltip(HWND tip) {
  // Without a handle, the first visible tooltip window is taken.
  if (!tip) tip = find(Query(u"tooltips_class32"));
  if (!tip || !IsWindow(tip) || !IsWindowVisible(tip) || !is(tip, u"tooltips_class32")) return u"";
  return text(tip);
}

std::u16string hover(HWND h, POINT p, DWORD timeout_ms) {
  if (!usable(h)) return u"";
  // The pointer leaves whatever it rested on before: a tip that shows for it goes away.
  for (HWND w = FindWindowExW(nullptr, nullptr, u"tooltips_class32", nullptr); w;
       w = FindWindowExW(nullptr, w, u"tooltips_class32", nullptr))
    if (IsWindowVisible(w)) SendMessageW(w, TTM_POP, 0, 0);
  PostMessageW(h, WM_MOUSEMOVE, 0, at(p.x, p.y));
  const uint64_t deadline = winplat::wait_deadline(timeout_ms);
  for (;;) {
    pump();
    std::u16string s = shown_tooltip();
    if (!s.empty()) return s;
    const uint64_t now = winplat::clock_ticks_ms();
    if (now >= deadline) return u"";
    // Waits at most 100 ms at a time, so the tooltip is looked for again even when no message
    // arrives.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<uint64_t>(deadline - now, 100)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

std::u16string hover(HWND h, DWORD timeout_ms) {
  RECT c;
  GetClientRect(h, &c);
  return hover(h, centre(c), timeout_ms);
}

}  // namespace winplat::testuser
