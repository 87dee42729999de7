/*
 * Exercises window and message calls against real windows: the order of messages, refused handles,
 * stored fields and text, placement, cross-thread sends, timers, queues and class records. The
 * window procedures are plain functions that cannot see a test's locals, so they report back
 * through file-level globals (g_log, g_previous, g_seen_on, g_proc_ticks), which the tests set up
 * or read around the calls that send messages. Where a return value of 0 could also be a valid
 * answer, the last error decides, so it is cleared before the call being checked. Order matters
 * inside the tests: many checks build on the state the previous call left.
 */
#include <windows.h>
#include <winplat/clock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../support/window_class.h"

namespace {

// Records each message a window procedure sees as "<window name>:<message>".
struct Log {
  // In order of arrival; logging_proc appends and take() empties.
  std::vector<std::string> lines;
};
// Null turns logging off. While set it points at a Log on the running test's stack, so the test
// sets it back to null before that Log goes out of scope.
Log* g_log = nullptr;

// Also the filter of the log: a message without a name here returns null and logging_proc leaves
// it out. Adding a case therefore adds entries to the expected lists of the order test wherever
// that message arrives.
const char* name_of(UINT m) {
  switch (m) {
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_CREATE: return "WM_CREATE";
    case WM_SIZE: return "WM_SIZE";
    case WM_MOVE: return "WM_MOVE";
    case WM_PARENTNOTIFY: return "WM_PARENTNOTIFY";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    default: return nullptr;
  }
}

// Logs before it hands the message on, so whatever DefWindowProcW sends while handling a message
// is listed after the message that caused it.
LRESULT CALLBACK logging_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_log && name_of(m)) {
    WCHAR t[32] = {};
    // During WM_NCCREATE the window's text is not set yet, so the name comes from the
    // CREATESTRUCTW, whose lpszName must not be null here. At other times the text is read from
    // the window; should that read arrive here as WM_GETTEXT, name_of has no name for it, so it is
    // neither logged nor does it recurse further.
    if (m != WM_NCCREATE) GetWindowTextW(h, t, 32);
    else t[0] = reinterpret_cast<const CREATESTRUCTW*>(lp)->lpszName[0];
    if (!t[0]) t[0] = u'?';  // before WM_NCCREATE gives the window its name
    // One letter stands for the window, so the names T, C, G and O must differ in their first
    // character and be plain ASCII to survive the narrowing to char.
    g_log->lines.push_back(std::string(1, char(t[0])) + ":" + name_of(m));
  }
  return DefWindowProcW(h, m, wp, lp);
}

// Swapping leaves the log empty, so the next comparison sees just the messages that came after
// this call.
std::vector<std::string> take(Log& log) {
  std::vector<std::string> out;
  out.swap(log.lines);
  return out;
}

}  // namespace

// The orders Microsoft documents: creation (WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, then size and place, then the parent told), and destruction (owned windows first,
// WM_DESTROY parents before children, WM_NCDESTROY children before parents).
TEST(Windows, CreationAndDestructionFollowTheDocumentedOrder) {
  TestClass cls(u"OrderWindow", logging_proc);
  ASSERT_NE(cls.atom, 0);
  Log log;
  g_log = &log;
  // Made without WS_VISIBLE, so the first list holds no showing or activation messages; those come
  // with the ShowWindow call further down.
  HWND top = CreateWindowExW(0, u"OrderWindow", u"T", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(take(log), (std::vector<std::string>{"?:WM_GETMINMAXINFO", "T:WM_NCCREATE", "T:WM_NCCALCSIZE",
                                                 "T:WM_CREATE", "T:WM_SIZE", "T:WM_MOVE"}));
  // WS_VISIBLE adds the last three entries of the list, from WM_SHOWWINDOW on. WM_PARENTNOTIFY is
  // logged under T because it goes to the parent. For a child window the menu argument carries its
  // control ID, here 7.
  HWND child = CreateWindowExW(0, u"OrderWindow", u"C", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, top,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(take(log), (std::vector<std::string>{"C:WM_NCCREATE", "C:WM_NCCALCSIZE", "C:WM_CREATE", "C:WM_SIZE",
                                                 "C:WM_MOVE", "T:WM_PARENTNOTIFY", "C:WM_SHOWWINDOW",
                                                 "C:WM_WINDOWPOSCHANGING", "C:WM_WINDOWPOSCHANGED"}));
  // WS_EX_NOPARENTNOTIFY keeps this window from telling C of its creation and destruction, so no
  // WM_PARENTNOTIFY from it turns up in the destruction list.
  HWND grandchild = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"OrderWindow", u"G", WS_CHILD, 0, 0, 10, 10, child,
                                    nullptr, nullptr, nullptr);
  // WS_POPUP without WS_CHILD makes the parent argument an owner, not a parent. Since ownership
  // moves up from C to T, destroying T takes this window along.
  HWND owned = CreateWindowExW(0, u"OrderWindow", u"O", WS_POPUP, 0, 0, 10, 10, child, nullptr, nullptr, nullptr);
  ASSERT_NE(grandchild, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);  // the owner is the top-level window
  EXPECT_EQ(GetParent(grandchild), child);
  // Drops the creation messages of G and O, so the next list starts with the showing of T.
  take(log);

  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(take(log), (std::vector<std::string>{"T:WM_SHOWWINDOW", "T:WM_WINDOWPOSCHANGING", "T:WM_NCACTIVATE",
                                                 "T:WM_ACTIVATE", "T:WM_SETFOCUS", "T:WM_WINDOWPOSCHANGED"}));
  EXPECT_EQ(GetFocus(), top);
  EXPECT_EQ(GetActiveWindow(), top);
  take(log);

  // Destroys just T; the other three windows have to go as a consequence, which the IsWindow loop
  // below confirms.
  ASSERT_TRUE(DestroyWindow(top));
  const std::vector<std::string> order = take(log);
  const std::vector<std::string> expected = {
      "O:WM_DESTROY", "O:WM_NCDESTROY",                        // owned windows go first
      "T:WM_WINDOWPOSCHANGING", "T:WM_WINDOWPOSCHANGED",       // hidden
      "T:WM_NCACTIVATE", "T:WM_ACTIVATE",                      // deactivated
      "T:WM_DESTROY", "C:WM_DESTROY", "G:WM_DESTROY",          // parents before children
      "G:WM_NCDESTROY", "C:WM_NCDESTROY", "T:WM_NCDESTROY"};   // children before parents
  EXPECT_EQ(order, expected);
  for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  // The procedure must stop logging before the local Log goes.
  g_log = nullptr;
}

// Every call checks its window: a destroyed window or a value that never was one fails with
// ERROR_INVALID_WINDOW_HANDLE and touches nothing.
TEST(Windows, DestroyedAndForeignHandlesAreRefused) {
  TestClass cls(u"PlainWindow", DefWindowProcW);
  HWND h = CreateWindowExW(0, u"PlainWindow", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(DestroyWindow(h));
  int stack_value = 0;
  // Three kinds of bad handle: one that was a window, the address of readable memory that is not a
  // window, and a plain number. The second would get past a check that merely tests whether the
  // memory can be read.
  for (HWND bad : {h, reinterpret_cast<HWND>(&stack_value), reinterpret_cast<HWND>(0x12345)}) {
    RECT r;
    WCHAR buf[8];
    MSG msg;
    // The argument is evaluated before the body runs, so GetLastError reports the call just made.
    // Clearing the error afterwards keeps a later call that fails without setting one from passing
    // on the leftover value.
    auto expect_invalid = [&](bool failed, const char* what) {
      EXPECT_TRUE(failed) << what;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE)) << what;
      SetLastError(0);
    };
    // IsWindow must say no before DestroyWindow is tried at all; the error checked is the one
    // DestroyWindow sets.
    expect_invalid(!IsWindow(bad) && !DestroyWindow(bad), "DestroyWindow");
    expect_invalid(SendMessageW(bad, WM_USER, 0, 0) == 0, "SendMessageW");
    expect_invalid(!PostMessageW(bad, WM_USER, 0, 0), "PostMessageW");
    expect_invalid(!GetWindowRect(bad, &r), "GetWindowRect");
    expect_invalid(!SetWindowTextW(bad, u"y"), "SetWindowTextW");
    expect_invalid(GetWindowTextW(bad, buf, 8) == 0, "GetWindowTextW");
    expect_invalid(GetWindowLongPtrW(bad, GWLP_USERDATA) == 0, "GetWindowLongPtrW");
    expect_invalid(SetWindowLongPtrW(bad, GWLP_WNDPROC, 0) == 0, "SetWindowLongPtrW");
    expect_invalid(!SetPropW(bad, u"p", nullptr), "SetPropW");
    expect_invalid(!ShowWindow(bad, SW_SHOW), "ShowWindow");
    expect_invalid(!SetTimer(bad, 1, 10, nullptr), "SetTimer");
    // The failure value is -1, not 0, because 0 means WM_QUIT was retrieved.
    expect_invalid(GetMessageW(&msg, bad, 0, 0) == -1, "GetMessageW");
    expect_invalid(GetDlgItem(bad, 1) == nullptr, "GetDlgItem");
    // Built by hand, since a queue would not deliver a message for a window that does not exist.
    msg = MSG{bad, WM_USER, 0, 0, 0, {0, 0}, 0};
    expect_invalid(DispatchMessageW(&msg) == 0, "DispatchMessageW");
  }
}

TEST(Windows, MessageOnlyWindowsAreFoundOnlyAmongThemselves) {
  TestClass cls(u"HiddenPostbox", DefWindowProcW);
  // Both windows share class and title, so the searches below can tell them apart only by where
  // they live: under HWND_MESSAGE or among the top-level windows.
  HWND message_only =
      CreateWindowExW(0, u"HiddenPostbox", u"box", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  HWND top = CreateWindowExW(0, u"HiddenPostbox", u"box", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(message_only, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"HiddenPostbox", nullptr), message_only);
  // Searching on from the first hit finds nothing: the top-level window of the same class is not
  // part of this list. The search after top below shows the same from the other side.
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, message_only, u"HiddenPostbox", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"HiddenPostbox", u"box"), top) << "a search of the top-level windows passes it by";
  EXPECT_EQ(FindWindowExW(nullptr, top, u"HiddenPostbox", nullptr), nullptr);
  EXPECT_EQ(SendMessageW(message_only, WM_GETTEXTLENGTH, 0, 0), 3) << "it takes messages all the same";
  EXPECT_TRUE(DestroyWindow(message_only));
  EXPECT_TRUE(DestroyWindow(top));
}

namespace {
// The procedure that subclass_proc replaced. It has to be set before the subclassed window gets
// its next message, as subclass_proc passes everything on to it.
WNDPROC g_previous = nullptr;
LRESULT CALLBACK subclass_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Adds to the previous result instead of replacing it: 42 + 100 = 142 can come out only if both
  // procedures ran.
  if (m == WM_USER + 1) return 42 + CallWindowProcW(g_previous, h, m, wp, lp);
  return CallWindowProcW(g_previous, h, m, wp, lp);
}
LRESULT CALLBACK base_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) return 100;
  return DefWindowProcW(h, m, wp, lp);
}
}  // namespace

TEST(Windows, FieldsPropertiesAndText) {
  // The extra window bytes make room for the DWLP_ fields used below, which a window of a class
  // without them would not have.
  TestClass cls(u"FieldWindow", base_proc, DLGWINDOWEXTRA);
  HWND h = CreateWindowExW(0, u"FieldWindow", u"Title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 100);
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
  EXPECT_EQ(g_previous, base_proc);
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 142);

  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetLastError(), 0u);  // a previous value of 0 is no failure
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0x1234);
  SetWindowLongPtrW(h, DWLP_MSGRESULT, 7);
  // Wider than 32 bits on purpose of the check: a store cut to its low half would read back as
  // 0x1111. Both fields are written before either is read, so an overlap would show too.
  SetWindowLongPtrW(h, DWLP_USER, 0x5555'0000'1111);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_MSGRESULT), 7);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_USER), 0x5555'0000'1111);
  // The offset starts inside the extra bytes, but just 7 of them remain from there, one short of
  // an 8-byte LONG_PTR, so the index is refused.
  EXPECT_EQ(GetWindowLongPtrW(h, DLGWINDOWEXTRA - 7), 0);  // past the extra bytes
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  // WS_POPUP is the top bit, so as a LONG it is negative; the cast makes both sides agree.
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE), LONG(WS_POPUP));

  int data = 0;
  // Property names ignore case: the value set as "Owner" is found as "OWNER" and removed as
  // "owner". The pointer is just a value to compare.
  EXPECT_TRUE(SetPropW(h, u"Owner", &data));
  EXPECT_EQ(GetPropW(h, u"OWNER"), &data);
  EXPECT_EQ(RemovePropW(h, u"owner"), &data);
  EXPECT_EQ(GetPropW(h, u"Owner"), nullptr);

  // Room for three characters and the terminator: "Title" (length 5) is cut to "Tit" and 3 is
  // returned, the terminator not counted. "New" then fits exactly.
  WCHAR buf[4];
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
  EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"Tit");
  EXPECT_TRUE(SetWindowTextW(h, u"New"));
  EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"New");
  EXPECT_TRUE(DestroyWindow(h));
}

// IsIconic: a window made with WS_MINIMIZE is minimised; the minimising commands of ShowWindow
// minimise it, SW_SHOWNORMAL, SW_RESTORE and SW_SHOWMAXIMIZED restore it, the others (showing or
// hiding it as it is) keep its state; a handle that names no window is not minimised.
TEST(Windows, IsIconicFollowsTheMinimisedState) {
  HWND h = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_MINIMIZE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsIconic(h));
  // The order of the steps matters, as each starts from the state the one before left: SW_SHOW
  // after SW_RESTORE stays false, while SW_SHOWNA after SW_MINIMIZE stays true. Moving a step can
  // change what its neighbours must expect.
  const struct {
    int command;
    bool iconic;
  } steps[] = {{SW_RESTORE, false},        {SW_SHOW, false},           {SW_MINIMIZE, true},     {SW_SHOWNA, true},
               {SW_HIDE, true},            {SW_SHOWNORMAL, false},     {SW_SHOWMINIMIZED, true}, {SW_SHOWMAXIMIZED, false},
               {SW_SHOWMINNOACTIVE, true}, {SW_SHOWNOACTIVATE, true}, {SW_RESTORE, false},     {SW_FORCEMINIMIZE, true}};
  for (const auto& s : steps) {
    ShowWindow(h, s.command);
    EXPECT_EQ(IsIconic(h) != FALSE, s.iconic) << s.command;
    // The style bit has to agree with IsIconic after each command.
    EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & WS_MINIMIZE) != 0, s.iconic) << s.command;
  }
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_FALSE(IsIconic(nullptr));
}

TEST(Windows, PlacesChildrenAndPoints) {
  TestClass cls(u"PlaceWindow", DefWindowProcW);
  HWND top = CreateWindowExW(0, u"PlaceWindow", u"", WS_OVERLAPPED | WS_CAPTION | WS_BORDER, 100, 50, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  // Starts from the client size at the origin and grows it by the frame. Only sizes are compared,
  // because the grown rectangle begins at negative coordinates, not at the window's place.
  RECT adjusted = {0, 0, cr.right, cr.bottom};
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPED | WS_CAPTION | WS_BORDER, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, wr.right - wr.left);  // the frame is what AdjustWindowRectEx adds
  EXPECT_EQ(adjusted.bottom - adjusted.top, wr.bottom - wr.top);

  HWND a = CreateWindowExW(0, u"PlaceWindow", u"", WS_CHILD, 10, 20, 50, 30, top, reinterpret_cast<HMENU>(101), nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"PlaceWindow", u"", WS_CHILD, 70, 20, 50, 30, top, reinterpret_cast<HMENU>(102), nullptr, nullptr);
  // A child of a, not of top: this is what makes GetDlgItem(top, 103) fail while IsChild(top, c)
  // holds.
  HWND c = CreateWindowExW(0, u"PlaceWindow", u"", WS_CHILD, 1, 1, 5, 5, a, reinterpret_cast<HMENU>(103), nullptr, nullptr);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // creation order is the order of the children
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetDlgItem(top, 102), b);
  EXPECT_EQ(GetDlgItem(top, 103), nullptr);  // only direct children
  EXPECT_EQ(GetDlgCtrlID(c), 103);
  EXPECT_TRUE(IsChild(top, c));
  std::vector<HWND> all;
  // The lambda captures nothing, so it can serve as a callback, and the vector travels in the
  // LPARAM. Returning TRUE keeps the enumeration going. It goes down before it goes on: a, then
  // its child c, then b.
  EnumChildWindows(top, [](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(all, (std::vector<HWND>{a, c, b}));

  POINT p{0, 0};
  ClientToScreen(c, &p);
  // The frame is equally wide left and right, so half the difference between window and client
  // width is the left border; then come a's offset of 10 and c's of 1. The caption rules out the
  // same halving for y.
  EXPECT_EQ(p.x, wr.left + (wr.right - wr.left - cr.right) / 2 + 10 + 1);
  // From c to b by way of top's client area: (3, 4) plus (1, 1) plus (10, 20) is (14, 25) there,
  // and less b's origin (70, 20) it is (-56, 5).
  POINT q{3, 4};
  MapWindowPoints(c, b, &q, 1);
  EXPECT_EQ(q.x, 3 + 1 + 10 - 70);
  EXPECT_EQ(q.y, 4 + 1 + 20 - 20);
  MoveWindow(a, 0, 0, 20, 20, TRUE);
  GetClientRect(a, &cr);
  // The child has no border, so its client width equals the 20 it was given.
  EXPECT_EQ(cr.right, 20);
  EXPECT_TRUE(DestroyWindow(top));
}

namespace {
// Written on the receiving thread and read on the test's, hence atomic.
std::atomic<DWORD> g_seen_on{0};
LRESULT CALLBACK thread_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 5) {
    g_seen_on = GetCurrentThreadId();
    return static_cast<LRESULT>(wp * 2);
  }
  // The 3 becomes the wParam of WM_QUIT and so the exit code the receiver stores.
  if (m == WM_DESTROY) PostQuitMessage(3);
  return DefWindowProcW(h, m, wp, lp);
}
}  // namespace

// A send to another thread's window runs on that thread while it waits in GetMessage; the
// sender gets the result. WM_QUIT then ends the receiver's loop with its exit code.
TEST(Messages, CrossThreadSendRunsOnTheReceiverInGetMessage) {
  TestClass cls(u"ThreadWindow", thread_proc);
  // Doubles as the signal that the receiver's window exists: the test spins until it is no longer
  // null.
  std::atomic<HWND> window{nullptr};
  std::atomic<int> quit_code{-1};
  std::atomic<int> dispatched{0};
  std::thread receiver([&] {
    // Created on the receiver thread itself, since a window's messages go to the thread that made
    // it.
    HWND h = CreateWindowExW(0, u"ThreadWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    window = h;
    MSG msg;
    BOOL r;
    // Ends on 0 for WM_QUIT and also on -1 for an error, which a plain test for non-zero would
    // take for a message.
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      ++dispatched;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    quit_code = static_cast<int>(msg.wParam);
  });
  while (!window) std::this_thread::yield();
  const DWORD receiver_id = GetWindowThreadProcessId(window, nullptr);
  // Blocks until the receiver has answered: 21 * 2 = 42.
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 21, 0), 42);
  EXPECT_EQ(g_seen_on.load(), receiver_id);
  EXPECT_NE(receiver_id, GetCurrentThreadId());
  // Only the owning thread destroys a window; a posted WM_CLOSE makes it destroy itself.
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The receiver dispatches WM_CLOSE, DefWindowProcW destroys the window on its own thread,
  // WM_DESTROY posts the quit message, and the next GetMessageW returns 0.
  EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  // The exit code and the count are final only once the thread has ended.
  receiver.join();
  EXPECT_EQ(quit_code.load(), 3);
  // Just the posted WM_CLOSE: the sent message ran inside GetMessageW without being returned to
  // the loop, and WM_QUIT ends the loop before the count.
  EXPECT_EQ(dispatched.load(), 1);
  EXPECT_FALSE(IsWindow(window));
}

namespace {
int g_proc_ticks = 0;
void CALLBACK count_ticks(HWND, UINT, UINT_PTR, DWORD) { ++g_proc_ticks; }
}  // namespace

// Timers on the virtual clock: a 30-second timer fires without waiting 30 seconds, and the
// clock has moved by the intervals.
TEST(Messages, TimersFireOnTheVirtualClock) {
  // Made before the first tick reading and the timers, so all of them run on this clock.
  winplat::VirtualClock clock;
  TestClass cls(u"TimerWindow", DefWindowProcW);
  HWND h = CreateWindowExW(0, u"TimerWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_EQ(SetTimer(h, 9, 30000, nullptr), 9u);
  // Without a window the ID passed in is ignored and a new one returned, which is needed later to
  // recognise the timer and to kill it.
  UINT_PTR plain = SetTimer(nullptr, 0, 45000, count_ticks);
  EXPECT_NE(plain, 0u);
  MSG msg;
  std::vector<UINT_PTR> ids;
  while (ids.size() < 3 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ASSERT_EQ(msg.message, UINT(WM_TIMER));
    ids.push_back(msg.wParam);
    // Calls count_ticks for the timer that has a procedure; the window's timer goes to
    // DefWindowProcW instead. Hence one tick counted out of three messages.
    DispatchMessageW(&msg);
  }
  // Due at 30 s, 45 s and 60 s.
  EXPECT_EQ(ids, (std::vector<UINT_PTR>{9, plain, 9}));
  EXPECT_EQ(g_proc_ticks, 1);
  // The third message is due at 60 s, and the upper bound shows the clock did not run on past it.
  // The unsigned difference also holds if the tick count wraps.
  EXPECT_GE(GetTickCount() - start, 60000u);
  EXPECT_LT(GetTickCount() - start, 61000u);
  EXPECT_TRUE(KillTimer(h, 9));
  EXPECT_FALSE(KillTimer(h, 9));
  EXPECT_TRUE(KillTimer(nullptr, plain));
  PostQuitMessage(0);
  // Looking with PM_NOREMOVE leaves WM_QUIT in place for GetMessageW, which returns FALSE for it
  // and uses it up, so the last look finds nothing.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(Messages, PostedMessagesComeInOrderAndRegisteredNumbersAreShared) {
  TestClass cls(u"PostWindow", DefWindowProcW);
  HWND h = CreateWindowExW(0, u"PostWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(h, WM_USER + 1, 1, 0);
  // Posted to the thread, so it has no window. It sits between the two window messages to show
  // that a filter on h passes over it (1, then 3) and leaves it for the unfiltered call.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 2, 0);
  PostMessageW(h, WM_USER + 3, 3, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));  // only the window's messages
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  const UINT a = RegisterWindowMessageW(u"RC8800_STATUS_CHANGED");
  // Registered messages are numbered from 0xC000 up, above the WM_USER and WM_APP ranges. The name
  // ignores case, so both spellings share one number.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"rc8800_status_changed"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
  EXPECT_TRUE(DestroyWindow(h));
}

namespace {

// The class values are the class's: a change shows in every window of the class, and the old
// value comes back (documented for SetClassLongPtrW).
TEST(WindowClass, SetClassLongPtrChangesTheClassCursorOfEveryWindow) {
  TestClass cls(u"SetClassCursorTest", DefWindowProcW);
  HWND a = CreateWindowExW(0, cls.name, u"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, cls.name, u"b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  HCURSOR arrow = reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(0x1234));  // stored, never drawn here
  // Returns 0 because the class had no cursor before; that is a previous value, not a failure.
  EXPECT_EQ(SetClassLongPtrW(a, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(arrow)), 0u);
  EXPECT_EQ(GetClassLongPtrW(b, GCLP_HCURSOR), reinterpret_cast<ULONG_PTR>(arrow));
  // Set through b, yet it returns what was stored through a: there is one value for the class, not
  // one per window.
  EXPECT_EQ(SetClassLongPtrW(b, GCLP_HCURSOR, 0), reinterpret_cast<ULONG_PTR>(arrow));
  EXPECT_EQ(GetClassLongPtrW(a, GCLP_HCURSOR), 0u);
  SetLastError(0);
  EXPECT_EQ(SetClassLongPtrW(a, 12345, 1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  DestroyWindow(a);
  DestroyWindow(b);
  SetLastError(0);
  // The index is a valid one here, so the error can only concern the destroyed window.
  EXPECT_EQ(SetClassLongPtrW(a, GCLP_HCURSOR, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// GetClassInfoW gives the class's record without size and small icon; an unknown class is
// ERROR_CLASS_DOES_NOT_EXIST, and the system's dialog class is there without registering it.
TEST(WindowClass, GetClassInfoWFillsTheClassRecord) {
  TestClass cls(u"ClassInfoTest", DefWindowProcW, 24, FaceBrush());
  WNDCLASSW wc{};
  // Looked up in lower case although registered as "ClassInfoTest": class names ignore case, and
  // the record carries the name as the caller spelled it.
  ASSERT_TRUE(GetClassInfoW(nullptr, u"classinfotest", &wc));
  EXPECT_EQ(wc.lpfnWndProc, &DefWindowProcW);
  EXPECT_EQ(wc.cbWndExtra, 24);
  EXPECT_EQ(wc.hbrBackground, FaceBrush());
  EXPECT_EQ(std::u16string(wc.lpszClassName), u"classinfotest");
  WNDCLASSW byAtom{};
  // The atom takes the place of the name pointer, its value in the low word and the rest zero.
  ASSERT_TRUE(GetClassInfoW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(cls.atom)), &byAtom));
  EXPECT_EQ(byAtom.cbWndExtra, 24);
  WNDCLASSW dialog{};
  EXPECT_TRUE(GetClassInfoW(nullptr, u"#32770", &dialog));
  SetLastError(0);
  EXPECT_FALSE(GetClassInfoW(nullptr, u"NoSuchClass", &wc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  // The class exists, so it is the null record that makes this call fail.
  EXPECT_FALSE(GetClassInfoW(nullptr, u"ClassInfoTest", nullptr));
}

}  // namespace
