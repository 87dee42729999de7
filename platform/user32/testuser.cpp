// The test user (winplat/testuser.h): input as a person gives it, and scripts that run inside
// the modal loops of their thread.
#include <winplat/testuser.h>

#include "ctlbase.h"
#include "dialog.h"
#include "wndstate.h"

#include <winplat/clock.h>
#include <winplat/handles.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace winplat::testuser {

namespace {

// Plays a user's part on the calling thread: it looks up windows, posts mouse and key messages to
// them and runs the thread's queue through pump(). Moves that depend on the kind of control go
// through a table of drivers keyed by upper-case class name. The Script methods only queue steps;
// ScriptRun plays them in order, either from run() or from a hook that modal loops call, which
// reaches the active run through the thread-local t_run. A second hook answers message boxes from
// the same list of steps and logs them under box_lock().
std::u16string class_of(HWND h) {
  WCHAR buf[256];
  const int n = GetClassNameW(h, buf, 256);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

bool is_class(HWND h, std::u16string_view cls) { return winplat::equal_nocase(class_of(h), cls); }

// Climbs only while WS_CHILD is set, because GetParent on a popup would give its owner. Null in
// gives null out.
HWND top_of(HWND h) {
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h;
}

// A person can reach a window that is shown and enabled, in a window that is enabled.
bool reachable(HWND h) {
  if (!IsWindow(h) || !IsWindowVisible(h)) return false;
  // A child can be enabled itself while a parent is disabled, so the whole chain is checked. The
  // climb ends at the first window without WS_CHILD, so owners are not asked.
  for (HWND w = h; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
    if (!IsWindowEnabled(w)) return false;
  return true;
}

// An empty class or title and an id of 0 match anything. Class names compare without case, titles
// must be equal.
bool matches(HWND h, const Query& q) {
  if (!q.cls.empty() && !is_class(h, q.cls)) return false;
  if (!q.title.empty() && text(h) != q.title) return false;
  if (q.id && GetDlgCtrlID(h) != q.id) return false;
  return true;
}

// Carries the query into EnumChildWindows and the hit back out through the LPARAM. The query is
// borrowed and must outlive the enumeration.
struct Found {
  const Query* q;
  HWND hit = nullptr;
};

BOOL CALLBACK match_one(HWND h, LPARAM p) {
  auto* f = reinterpret_cast<Found*>(p);
  const bool child = GetWindowLongW(h, GWL_STYLE) & WS_CHILD;
  // A query with an id wants a control, one without wants a window that is not a child. A query by
  // class alone therefore passes over child windows of that class.
  if ((f->q->id != 0) != child) return TRUE;
  if (!IsWindowVisible(h) || !matches(h, *f->q)) return TRUE;
  f->hit = h;
  // FALSE ends the enumeration, so the first match in its order wins.
  return FALSE;
}

uint64_t now() { return winplat::clock_ticks_ms(); }

// Turns an absolute deadline into a wait: deadline 1500 at time 1200 gives 300, and a deadline
// already past gives 0. The cap of INFINITE - 1 keeps a long finite wait from being read as an
// endless one.
DWORD remaining(uint64_t deadline) {
  if (deadline == winplat::kNoDeadline) return INFINITE;
  const uint64_t t = now();
  return deadline <= t ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - t, INFINITE - 1));
}

// Guards both box_records() and box_look(). It is not recursive, so no callback may run while it
// is held.
std::mutex& box_lock() {
  static std::mutex m;
  return m;
}
std::vector<MessageBoxRecord>& box_records() {
  // Allocated once and not deleted, so the list stays usable while static objects are being
  // destroyed.
  static auto* v = new std::vector<MessageBoxRecord>;
  return *v;
}
std::function<void(HWND)>& box_look() {
  static auto* f = new std::function<void(HWND)>;
  return *f;
}

// Built on first use, so static constructors in other files can register drivers whatever the
// order of initialization. The table holds plain pointers: whoever registers a driver keeps it
// alive.
std::map<std::u16string, ControlDriver*>& drivers() {
  static auto* m = new std::map<std::u16string, ControlDriver*>;
  return *m;
}

// Changes a to z only, so "ListBox" becomes "LISTBOX". Registration and lookup both go through it,
// which makes the keys agree.
std::u16string upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

ControlDriver* driver_of(HWND h) {
  auto it = drivers().find(upper(class_of(h)));
  return it == drivers().end() ? nullptr : it->second;
}

void post_key(UINT msg, UINT vk) {
  // The target is looked up anew for every message: if a key press moves the focus, its release
  // goes to the newly focused window.
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  // A repeat count of 1; for a release, bits 30 and 31 are set as well, which say that the key was
  // down and is now going up.
  const LPARAM lp = msg == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1;
  PostMessageW(target, msg, vk, lp);
  pump();
}

// A mouse click at a point of a window's client area, as the queue brings it.
void mouse_click(HWND h, POINT at) {
  const LPARAM lp = MAKELPARAM(at.x, at.y);
  POINT screen = at;
  // Moves the real cursor too, so that a handler asking GetCursorPos sees the place of the click.
  if (ClientToScreen(h, &screen)) SetCursorPos(screen.x, screen.y);
  // Press and release are both queued before pump() runs, so a control that starts its own loop on
  // the press finds the release waiting.
  PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, lp);
  PostMessageW(h, WM_LBUTTONUP, 0, lp);
  pump();
}

// A static control reports clicks to its parent only with SS_NOTIFY; click() refuses the others.
bool is_static_with_notify(HWND h) {
  return is_class(h, u"Static") && (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY);
}

// The standard controls' drivers: a person scrolls a list until the item shows, then clicks it;
// opens a combo box's list with its button first; drags a scroll bar's thumb.
class ListBoxDriver : public ControlDriver {
 public:
  bool pick_text(HWND h, std::u16string_view item) override {
    const std::u16string t(item);
    // The start index -1 searches from the first item. The match is on the whole text but ignores
    // case, and a miss gives a negative result. The copy above supplies the terminator that a
    // string_view need not have.
    const LRESULT i = SendMessageW(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
    return i >= 0 && pick_index(h, static_cast<int>(i));
  }
  bool pick_index(HWND h, int index) override {
    if (index < 0 || index >= SendMessageW(h, LB_GETCOUNT, 0, 0)) return false;
    RECT r{}, c{};
    GetClientRect(h, &c);
    SendMessageW(h, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    // An item that is not wholly in view is scrolled to, and its rectangle is read again because
    // scrolling has moved it. The old one would aim the click at another item or outside the list.
    if (r.top < c.top || r.bottom > c.bottom) {
      SendMessageW(h, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
      SendMessageW(h, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    }
    // The middle of the item: a rectangle from (0, 32) to (100, 48) is clicked at (50, 40).
    mouse_click(h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return true;
  }
};

class ComboDriver : public ControlDriver {
 public:
  bool pick_text(HWND h, std::u16string_view item) override {
    const std::u16string t(item);
    const LRESULT i = SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
    return i >= 0 && pick_index(h, static_cast<int>(i));
  }
  bool pick_index(HWND h, int index) override {
    if (index < 0 || index >= SendMessageW(h, CB_GETCOUNT, 0, 0)) return false;
    POINT button;
    // The button is pressed only while the list is closed, since a press on it with the list open
    // would close the list.
    if (!SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0) && user32::ctl::combo_button_point(h, &button)) mouse_click(h, button);
    POINT at;
    HWND list = nullptr;
    // Asked after the list is open. The point belongs to the list window handed back with it, so
    // the click goes there and not to the combo box.
    if (!user32::ctl::combo_item_point(h, index, &list, &at)) return false;
    mouse_click(list, at);
    return true;
  }
};

class ScrollBarDriver : public ControlDriver {
 public:
  bool set_position(HWND h, int position) override {
    POINT from, to;
    // The drag starts at the thumb's present place, so the position is read before any message is
    // posted.
    const int now = static_cast<int>(SendMessageW(h, SBM_GETPOS, 0, 0));
    if (!user32::ctl::scroll_thumb_point(h, now, &from) || !user32::ctl::scroll_thumb_point(h, position, &to))
      return false;
    // The whole drag is queued before pump() runs: a bar that tracks the thumb in its own loop
    // after the press finds the move and the release there.
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    pump();
    return true;
  }
};

// Registers pointers to its own members, so the object has to live as long as the drivers are
// used.
struct StandardDrivers {
  ListBoxDriver list;
  ComboDriver combo;
  ScrollBarDriver bar;
  StandardDrivers() {
    register_control_driver(u"ListBox", &list);
    register_control_driver(u"ComboBox", &combo);
    register_control_driver(u"ScrollBar", &bar);
  }
};

}  // namespace

HWND find(const Query& q) {
  Found f{&q};
  // A null parent makes EnumChildWindows walk the top-level windows. q.within therefore counts
  // only together with an id, and a query by id needs it to find a control.
  EnumChildWindows(q.id ? q.within : nullptr, match_one, reinterpret_cast<LPARAM>(&f));
  return f.hit;
}

// Gives out the next message, but each timer only once a turn. False means either an empty queue
// or a timer that must wait for the next turn, and again_ is true in the second case.
bool MessageTurns::next(MSG* msg) {
  again_ = false;
  // Looks without removing, so that a repeated timer can stay in the queue for later.
  if (!PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (msg->message == WM_TIMER) {
    const std::pair<HWND, WPARAM> timer{msg->hwnd, msg->wParam};
    // With timers A, B and A again, the first two are given out and the third ends the turn. A
    // full table ends it too, since a further timer could not be remembered.
    if (count_ == kTimers || std::find(timers_, timers_ + count_, timer) != timers_ + count_) {
      again_ = true;
      return false;
    }
    timers_[count_++] = timer;
  }
  return PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
}

// Starts a new turn: the timers given out so far may come once more.
void MessageTurns::turn_taken() {
  count_ = 0;
  again_ = false;
}

void pump() {
  MSG msg;
  MessageTurns turns;  // each timer once a call: a timer is the last message the queue gives
  while (turns.next(&msg)) {
    if (msg.message == WM_QUIT) {
      // The peek has taken WM_QUIT out of the queue, so it is posted again with the same exit
      // code.
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns the thread
      return;
    }
    HWND top = top_of(msg.hwnd);
    // Dialog keys such as Tab, Enter and Escape work as in the dialog's own loop. A message
    // handled here must not be dispatched a second time. Messages without a window have no top and
    // go straight on.
    if (top && user32::dialog_info(top) && IsDialogMessageW(top, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

HWND wait_for(const Query& q, DWORD timeout_ms) {
  const uint64_t deadline = winplat::wait_deadline(timeout_ms);
  for (;;) {
    // The queue runs before each search, so a window that a pending message creates is found. Even
    // a timeout of 0 gets one search.
    pump();
    if (HWND h = find(q)) return h;
    if (now() >= deadline) return nullptr;
    // MWMO_INPUTAVAILABLE also wakes for messages already seen but left in the queue, such as a
    // timer that pump() held back.
    MsgWaitForMultipleObjectsEx(0, nullptr, remaining(deadline), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool click(HWND button) {
  if (!reachable(button)) return false;
  // A static control has no BM_CLICK, so it gets real mouse messages at its middle.
  if (is_static_with_notify(button)) {
    RECT c;
    GetClientRect(button, &c);
    mouse_click(button, POINT{(c.left + c.right) / 2, (c.top + c.bottom) / 2});
    return true;
  }
  if (!is_class(button, u"Button")) return false;
  // Sent, not posted: the parent's handler runs inside this call. If it opens a modal dialog,
  // click() returns only after that dialog has ended.
  SendMessageW(button, BM_CLICK, 0, 0);
  pump();
  return true;
}

namespace {

// Set by mouse_press() and cleared by mouse_release(), so that the moves between them carry
// MK_LBUTTON.
bool g_left_held = false;

// One mouse message at a screen point, to the window Windows would give it.
bool mouse_at(POINT screen, UINT client_msg, UINT frame_msg) {
  SetCursorPos(screen.x, screen.y);
  GetCursorPos(&screen);  // kept on the screen
  HWND capture = GetCapture();
  // A window that holds the capture gets the mouse wherever the pointer is; otherwise the window
  // under the point does.
  HWND target = capture ? capture : WindowFromPoint(screen);
  if (!target) return false;
  // Stays HTCLIENT under capture, so a captured drag arrives as client messages even outside the
  // window.
  LRESULT hit = HTCLIENT;
  if (!capture) {
    // Without capture the window says which of its parts lies under the point, and it gets
    // WM_SETCURSOR before the mouse message itself.
    hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), client_msg));
  }
  const WPARAM keys = g_left_held ? MK_LBUTTON : 0;
  // Client messages carry the held buttons and client coordinates; frame messages carry the hit
  // code and screen coordinates.
  if (hit == HTCLIENT) {
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, client_msg, keys, MAKELPARAM(client.x, client.y));
  } else {
    PostMessageW(target, frame_msg, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
  pump();
  return true;
}

}  // namespace

bool mouse_press(POINT screen) {
  // Set before the message is built, because the wParam of a press already counts the button as
  // down.
  g_left_held = true;
  return mouse_at(screen, WM_LBUTTONDOWN, WM_NCLBUTTONDOWN);
}

bool mouse_move(POINT screen) { return mouse_at(screen, WM_MOUSEMOVE, WM_NCMOUSEMOVE); }

bool mouse_release(POINT screen) {
  // Cleared first, because the wParam of a release no longer counts the button.
  g_left_held = false;
  return mouse_at(screen, WM_LBUTTONUP, WM_NCLBUTTONUP);
}

bool right_click(HWND window) {
  if (!reachable(window)) return false;
  RECT c;
  GetClientRect(window, &c);
  const POINT at{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
  POINT screen = at;
  if (ClientToScreen(window, &screen)) SetCursorPos(screen.x, screen.y);
  // The messages go to this window itself, even if another one covers its middle. DefWindowProc
  // turns the release into WM_CONTEXTMENU.
  PostMessageW(window, WM_RBUTTONDOWN, 0x0002 /* MK_RBUTTON */, MAKELPARAM(at.x, at.y));
  PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  pump();
  return true;
}

bool type(HWND edit, std::u16string_view s, bool replace) {
  if (!reachable(edit)) return false;
  // A combo box is typed into through its edit.
  if (is_class(edit, u"ComboBox")) {
    // A combo box that only offers a list has no edit child, so typing into it is refused.
    edit = GetWindow(edit, GW_CHILD);
    if (!edit || !is_class(edit, u"Edit")) return false;
  }
  // If the field already has the focus, its caret and selection stay as they are, and the text
  // goes in there.
  if (GetFocus() != edit) {
    // Clicking into the field puts the caret at the end of its text.
    SetFocus(edit);
    const WPARAM end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
    SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
  }
  // A focus handler may have moved the focus elsewhere; then nothing is typed.
  if (GetFocus() != edit) return false;
  // Selects the whole text, so the first character typed replaces it.
  if (replace) SendMessageW(edit, EM_SETSEL, 0, -1);
  // Only WM_CHAR is posted, so the field's WM_KEYDOWN handling does not run. A character outside
  // the basic plane arrives as two messages.
  for (char16_t c : s) PostMessageW(edit, WM_CHAR, c, 1);
  pump();
  return true;
}

bool press_key(UINT vk, bool shift) {
  // post_key() does nothing without a target, so the check is made here, where it can be reported.
  if (!GetFocus() && !GetActiveWindow()) return false;
  if (shift) post_key(WM_KEYDOWN, VK_SHIFT);
  // Each post_key() runs the queue, so the press is handled, with the character it translates to,
  // before the release is posted.
  post_key(WM_KEYDOWN, vk);
  post_key(WM_KEYUP, vk);
  if (shift) post_key(WM_KEYUP, VK_SHIFT);
  return true;
}

bool press_ctrl_key(UINT vk) {
  if (!GetFocus() && !GetActiveWindow()) return false;
  post_key(WM_KEYDOWN, VK_CONTROL);
  post_key(WM_KEYDOWN, vk);
  post_key(WM_KEYUP, vk);
  post_key(WM_KEYUP, VK_CONTROL);
  return true;
}

bool paste(HWND edit, std::u16string_view s) {
  if (!reachable(edit)) return false;
  // Copied in another program: a hidden window of its own owns the clipboard's data.
  HWND other = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!other || !OpenClipboard(other)) {
    if (other) DestroyWindow(other);
    return false;
  }
  EmptyClipboard();
  HGLOBAL mem = user32::global_text(std::u16string(s));
  const bool put = mem && SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  // Once SetClipboardData succeeds the memory belongs to the system; only after a failure is it
  // still ours to free.
  if (!put && mem) GlobalFree(mem);
  CloseClipboard();
  DestroyWindow(other);
  if (!put) return false;
  if (GetFocus() != edit) SetFocus(edit);
  // True says that Ctrl+V was sent, not that the field took the text.
  return GetFocus() == edit && press_ctrl_key('V');
}

std::u16string clipboard_text() {
  if (!OpenClipboard(nullptr)) return u"";
  // Copied before the clipboard is closed, because the handle belongs to the clipboard.
  std::u16string t = user32::text_of_global(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  return t;
}

bool close(HWND window) {
  if (!IsWindow(window) || !IsWindowVisible(window) || (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return false;
  // A greyed Close item greys the close button too: there is nothing to press.
  if (const HMENU menu = GetSystemMenu(window, FALSE))
    if (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return false;
  // A menu without a Close item never gets here: GetMenuState answers -1, which has both tested
  // bits set. The window may still decline WM_CLOSE, so true means only that the request was made.
  PostMessageW(window, WM_CLOSE, 0, 0);
  pump();
  return true;
}

std::u16string text(HWND window) {
  if (!IsWindow(window)) return u"";
  // One more than the length, for the terminator: "OK" takes a buffer of 3 and is cut back to 2.
  // The cut uses the count really copied, because the length reported beforehand may be too large.
  std::u16string t(size_t(GetWindowTextLengthW(window)) + 1, u'\0');
  t.resize(size_t(GetWindowTextW(window, t.data(), static_cast<int>(t.size()))));
  return t;
}

int check_state(HWND button) {
  // -1 cannot be mistaken for a check state, as those are 0, 1 and 2.
  if (!IsWindow(button) || !is_class(button, u"Button")) return -1;
  return static_cast<int>(SendMessageW(button, BM_GETCHECK, 0, 0));
}

void register_control_driver(std::u16string class_name, ControlDriver* driver) {
  // A later registration for the same class replaces the earlier one, and a null driver removes
  // it.
  if (driver) drivers()[upper(class_name)] = driver;
  else drivers().erase(upper(class_name));
}

bool pick(HWND control, std::u16string_view item_text) {
  ControlDriver* d = reachable(control) ? driver_of(control) : nullptr;
  const bool ok = d && d->pick_text(control, item_text);
  // Runs the queue once more for what the driver may have left in it.
  if (ok) pump();
  return ok;
}

bool pick(HWND control, int index) {
  ControlDriver* d = reachable(control) ? driver_of(control) : nullptr;
  const bool ok = d && d->pick_index(control, index);
  if (ok) pump();
  return ok;
}

bool scroll(HWND bar, int code) {
  if (!reachable(bar) || !is_class(bar, u"ScrollBar")) return false;
  RECT c;
  GetClientRect(bar, &c);
  const bool vertical = (GetWindowLongW(bar, GWL_STYLE) & SBS_VERT) != 0;
  const int length = vertical ? c.bottom : c.right, across = vertical ? c.right : c.bottom;
  // The arrow buttons are taken as square, but on a short bar as no more than half its length.
  const int arrow = std::min(across, length / 2);
  POINT thumb;
  if (!user32::ctl::scroll_thumb_point(bar, static_cast<int>(SendMessageW(bar, SBM_GETPOS, 0, 0)), &thumb)) return false;
  const int at_thumb = vertical ? thumb.y : thumb.x;
  int along;
  switch (code) {
    // Worked for a vertical bar 16 wide and 200 long with the thumb at 60: arrow is 16, so line up
    // aims at 8, line down at 191, page up at (16 + 60) / 2 - 4 = 34 and page down at (60 + 184) /
    // 2 + 4 = 126. The 4 pixels push the point away from the thumb.
    case SB_LINEUP: along = arrow / 2; break;
    case SB_LINEDOWN: along = length - arrow / 2 - 1; break;
    case SB_PAGEUP: along = (arrow + at_thumb) / 2 - 4; break;
    case SB_PAGEDOWN: along = (at_thumb + length - arrow) / 2 + 4; break;
    default: return false;
  }
  mouse_click(bar, vertical ? POINT{across / 2, along} : POINT{along, across / 2});
  return true;
}

// A press on a window's own scroll bar: the system asks the window where the point lies
// (WM_NCHITTEST) and hands it the press in its frame with that answer.
static bool press_window_bar(HWND window, int bar, POINT screen, const POINT* drag_to) {
  const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  // If the window does not place the point on the wanted bar, nothing is pressed.
  if (hit != (bar == SB_VERT ? HTVSCROLL : HTHSCROLL)) return false;
  PostMessageW(window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  if (drag_to) {
    POINT to = *drag_to;  // the pointer held by the bar: client coordinates
    ScreenToClient(window, &to);
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  } else {
    // A plain press ends in the frame, at the same point and with the same hit code.
    PostMessageW(window, WM_NCLBUTTONUP, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
  pump();
  return true;
}

bool scroll_window(HWND window, int bar, int code) {
  POINT at;
  // SB_THUMBPOSITION needs a target position, which this call does not have; drag_window_thumb()
  // takes one.
  if (!reachable(window) || code == SB_THUMBPOSITION || !user32::window_bar_point(window, bar, code, 0, &at))
    return false;
  return press_window_bar(window, bar, at, nullptr);
}

bool drag_window_thumb(HWND window, int bar, int position) {
  POINT from, to;
  if (!reachable(window)) return false;
  const int now = GetScrollPos(window, bar);
  // Both ends of the drag are worked out before the press, while the thumb still stands at its
  // present position.
  if (!user32::window_bar_point(window, bar, SB_THUMBPOSITION, now, &from) ||
      !user32::window_bar_point(window, bar, SB_THUMBPOSITION, position, &to))
    return false;
  return press_window_bar(window, bar, from, &to);
}

bool move_slider(HWND control, int position) {
  ControlDriver* d = reachable(control) ? driver_of(control) : nullptr;
  const bool ok = d && d->set_position(control, position);
  if (ok) pump();
  return ok;
}

std::vector<MessageBoxRecord> message_boxes() {
  std::lock_guard<std::mutex> g(box_lock());
  // Returns a copy made under the lock, so the caller can read it while further boxes are logged.
  return box_records();
}

void clear_message_boxes() {
  std::lock_guard<std::mutex> g(box_lock());
  box_records().clear();
}

void look_at_message_boxes(std::function<void(HWND box)> look) {
  std::lock_guard<std::mutex> g(box_lock());
  // Replaces the previous callback; an empty function turns it off.
  box_look() = std::move(look);
}

// ---- scripts -------------------------------------------------------------------------------

struct Script::Step {
  // Wait uses query and timeout, Answer uses button and timeout, Act uses only act.
  enum class Kind { Wait, Answer, Act } kind = Kind::Act;
  std::string what;
  Query query;
  DWORD timeout = 0;
  int button = 0;
  std::function<bool(HWND)> act;  // Act: the current window in, false on failure
};

namespace {

std::string quoted(const std::u16string& s) { return "\"" + winplat::to_utf8(s) + "\""; }

std::string describe(const Query& q) {
  // Each part begins with a space, so the result can follow "wait for" directly.
  std::string d;
  if (!q.cls.empty()) d += " class " + quoted(q.cls);
  if (!q.title.empty()) d += " title " + quoted(q.title);
  if (q.id) d += " id " + std::to_string(q.id);
  return d.empty() ? " any window" : d;
}

// Leaves kind at its default, Act, and the timeout at 0, which an Act step does not read.
std::shared_ptr<Script::Step> act(std::string what, std::function<bool(HWND)> f) {
  auto s = std::make_shared<Script::Step>();
  s->what = std::move(what);
  s->act = std::move(f);
  return s;
}

// A control of the window the current window belongs to (its top-level window, searched with
// its child dialogs).
HWND control(HWND current, int id) {
  if (!current) return nullptr;
  Query q;
  q.id = id;
  q.within = top_of(current);
  Found f{&q};
  EnumChildWindows(q.within, [](HWND h, LPARAM p) -> BOOL {
    auto* f = reinterpret_cast<Found*>(p);
    // Unlike find(), this also returns hidden controls, so text and check state can be read from
    // them. The actions test reachability themselves.
    if (GetDlgCtrlID(h) != f->q->id) return TRUE;
    f->hit = h;
    return FALSE;
  }, reinterpret_cast<LPARAM>(&f));
  return f.hit;
}

}  // namespace

Script& Script::wait_for(Query q, DWORD timeout_ms) {
  auto s = std::make_shared<Step>();
  s->kind = Step::Kind::Wait;
  // Described before the query is moved away on the next line.
  s->what = "wait for" + describe(q);
  s->query = std::move(q);
  s->timeout = timeout_ms;
  steps_.push_back(s);
  return *this;
}

Script& Script::click(int id) {
  // The control is looked up when the step runs, not when the script is built, since its window
  // may not exist yet. The testuser:: is needed because the member of the same name hides the free
  // function.
  steps_.push_back(act("click " + std::to_string(id), [id](HWND cur) { return testuser::click(control(cur, id)); }));
  return *this;
}

Script& Script::type(int id, std::u16string t, bool replace) {
  steps_.push_back(act("type " + quoted(t) + " into " + std::to_string(id),
                       [id, t, replace](HWND cur) { return testuser::type(control(cur, id), t, replace); }));
  return *this;
}

Script& Script::press_key(UINT vk, bool shift) {
  steps_.push_back(act("press key " + std::to_string(vk), [vk, shift](HWND) { return testuser::press_key(vk, shift); }));
  return *this;
}

Script& Script::close() {
  steps_.push_back(act("close", [](HWND cur) { return testuser::close(top_of(cur)); }));
  return *this;
}

Script& Script::answer_message_box(int button, DWORD timeout_ms) {
  auto s = std::make_shared<Step>();
  s->kind = Step::Kind::Answer;
  s->what = "answer a message box with " + std::to_string(button);
  s->button = button;
  s->timeout = timeout_ms;
  steps_.push_back(s);
  return *this;
}

Script& Script::expect_text(int id, std::u16string t) {
  // Compares once, at the moment the step runs, without waiting for the text to change.
  steps_.push_back(act("expect text " + quoted(t) + " in " + std::to_string(id),
                       [id, t](HWND cur) { return testuser::text(control(cur, id)) == t; }));
  return *this;
}

Script& Script::expect_check(int id, int state) {
  steps_.push_back(act("expect check state " + std::to_string(state) + " of " + std::to_string(id),
                       [id, state](HWND cur) { return testuser::check_state(control(cur, id)) == state; }));
  return *this;
}

Script& Script::pick(int id, std::u16string item) {
  steps_.push_back(act("pick " + quoted(item) + " in " + std::to_string(id),
                       [id, item](HWND cur) { return testuser::pick(control(cur, id), item); }));
  return *this;
}

Script& Script::pick(int id, int index) {
  steps_.push_back(act("pick item " + std::to_string(index) + " in " + std::to_string(id),
                       [id, index](HWND cur) { return testuser::pick(control(cur, id), index); }));
  return *this;
}

Script& Script::scroll(int id, int code) {
  steps_.push_back(act("scroll " + std::to_string(id) + " by " + std::to_string(code),
                       [id, code](HWND cur) { return testuser::scroll(control(cur, id), code); }));
  return *this;
}

Script& Script::move_slider(int id, int position) {
  steps_.push_back(act("move slider " + std::to_string(id) + " to " + std::to_string(position),
                       [id, position](HWND cur) { return testuser::move_slider(control(cur, id), position); }));
  return *this;
}

Script& Script::then(std::string what, std::function<bool(HWND)> step) {
  // The function gets the current window, which is null until a wait step has found one; returning
  // false fails the run.
  steps_.push_back(act(std::move(what), std::move(step)));
  return *this;
}

struct ScriptRun::State {
  std::vector<std::shared_ptr<Script::Step>> steps;
  size_t next = 0;
  uint64_t step_started = 0;  // when the waiting step began to wait (0: not yet)
  uint64_t idle_since = 0;    // when a modal loop began to wait with no step left (0: not)
  DWORD idle_timeout = 0;
  HWND current = nullptr;
  std::vector<std::string> errors;
  bool failed = false;
  State* outer = nullptr;  // a run that was active on the thread before this one

  bool done() const { return next >= steps.size(); }

  // Stops the run: run() leaves its loop, and modal_turn() ends the dialogs that still wait.
  void fail(const std::string& e) {
    errors.push_back(e);
    failed = true;
  }

  // Takes the next step if it can; false when it waits (then *deadline says until when).
  bool take(uint64_t* deadline) {
    if (done()) return false;
    Script::Step& s = *steps[next];
    switch (s.kind) {
      case Script::Step::Kind::Wait: {
        // A copy, so that the window filled in below holds for this try only.
        Query q = s.query;
        if (q.id && !q.within) q.within = top_of(current);
        if (HWND h = find(q)) {
          // The window found becomes the one that the following steps act on.
          current = h;
          ++next;
          step_started = 0;
          return true;
        }
        break;
      }
      case Script::Step::Kind::Answer: break;  // taken by the message box when it comes
      case Script::Step::Kind::Act: {
        ++next;  // taken before it runs: a modal loop it opens takes the steps after it
        step_started = 0;
        // The step may open a modal loop that takes further steps before act returns. s stays
        // valid meanwhile, because the list itself does not change during a run.
        if (!s.act(current)) fail("step failed: " + s.what);
        return true;
      }
    }
    if (!step_started) step_started = now();
    // Started at 1000 with a timeout of 5000, the step fails from 6000 on. With a timeout of 0 it
    // fails on its first try without success.
    if (now() - step_started >= s.timeout) {
      fail("timed out: " + s.what);
      // True although the step failed: the caller must not wait now but look at failed. next stays
      // on this step.
      return true;
    }
    *deadline = step_started + s.timeout;
    return false;
  }
};

namespace {

thread_local ScriptRun::State* t_run = nullptr;

// True says that something was done; false says that the loop may wait, until *deadline if one was
// set.
bool modal_turn(HWND dialog, uint64_t* deadline) {
  ScriptRun::State* r = t_run;
  if (!r) return false;
  if (r->failed) {
    // After a failure a dialog is ended as soon as its loop asks, so nested dialogs close one
    // after another and the code that opened them gets control back.
    EndDialog(dialog, kScriptFailed);
    return true;
  }
  if (!r->done()) {
    r->idle_since = 0;
    if (r->take(deadline)) return true;
    return false;
  }
  // Nothing left to do, yet the dialog waits for someone: that someone will not come.
  if (!r->idle_since) r->idle_since = now();
  // With an idle timeout of 2000 and idling since 1000, the dialog is ended from 3000 on.
  if (now() - r->idle_since >= r->idle_timeout) {
    r->fail("a modal dialog waited with no step left");
    r->idle_since = 0;
    EndDialog(dialog, kScriptFailed);
    return true;
  }
  *deadline = r->idle_since + r->idle_timeout;
  return false;
}

int answer_box(const user32::MessageBoxCall& call) {
  std::function<void(HWND)> look;
  {
    std::lock_guard<std::mutex> g(box_lock());
    // Copied under the lock and called outside it, so the callback may itself call message_boxes()
    // and the like, which take the same lock.
    look = box_look();
  }
  if (look && call.box) look(call.box);
  int answer = call.default_button;
  ScriptRun::State* r = t_run;
  // Only an Answer step that is next in line is used. Otherwise the box gets its default button
  // and the script stays where it is.
  if (r && !r->failed && !r->done() && r->steps[r->next]->kind == Script::Step::Kind::Answer) {
    const int wanted = r->steps[r->next]->button;
    ++r->next;
    r->step_started = 0;
    // An answer that the box does not offer fails the run, and the default button is given so that
    // the caller still gets a valid result.
    if (std::find(call.buttons.begin(), call.buttons.end(), wanted) != call.buttons.end())
      answer = wanted;
    else
      r->fail("the message box " + quoted(call.text) + " has no button " + std::to_string(wanted));
  }
  std::lock_guard<std::mutex> g(box_lock());
  // Logs the answer really given, also when no script was active.
  box_records().push_back(MessageBoxRecord{call.owner, call.text, call.caption, call.flags, answer, call.layout, call.text_format});
  return answer;
}

StandardDrivers g_standard_drivers;

// Installs both hooks while static objects are constructed, so no call is needed to turn them on.
struct Hooks {
  Hooks() {
    user32::set_modal_idle_hook(modal_turn);
    user32::set_message_box_hook(answer_box);
  }
} g_hooks;

}  // namespace

ScriptRun::ScriptRun(Script script, DWORD idle_timeout_ms) : state_(std::make_unique<State>()) {
  state_->steps = std::move(script.steps_);
  state_->idle_timeout = idle_timeout_ms;
  // Runs nest like a stack on their thread: the newest is active, and its destructor brings back
  // the one before. Destroy them on the thread that made them, in reverse order.
  state_->outer = t_run;
  t_run = state_.get();
}

ScriptRun::~ScriptRun() {
  if (t_run == state_.get()) t_run = state_->outer;
}

bool ScriptRun::run() {
  State& r = *state_;
  while (!r.done() && !r.failed) {
    // Runs before each try, so that a step sees the windows as pending messages leave them.
    pump();
    uint64_t deadline = winplat::kNoDeadline;
    if (r.take(&deadline)) continue;
    // Sleeps until input arrives or the waiting step's time is up, then tries the step again.
    MsgWaitForMultipleObjectsEx(0, nullptr, remaining(deadline), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  // Handles what the last step left in the queue.
  pump();
  return !r.failed;
}

// One try, without running the queue or waiting. False can mean finished, failed or still waiting;
// true can also mean that the step has just failed.
bool ScriptRun::step() {
  State& r = *state_;
  if (r.done() || r.failed) return false;
  uint64_t deadline = winplat::kNoDeadline;
  return r.take(&deadline);
}

// Also true when the last action failed, as it was counted before it ran; a step that timed out
// leaves this false.
bool ScriptRun::finished() const { return state_->done(); }

const std::vector<std::string>& ScriptRun::errors() const { return state_->errors; }

}  // namespace winplat::testuser
