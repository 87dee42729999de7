#include <windows.h>
#include <winplat/clock.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tu = winplat::testuser;

namespace {

struct PlainClass {
  explicit PlainClass(const char16_t* name, WNDPROC proc = DefWindowProcW) : name(name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
  }
  ~PlainClass() { UnregisterClassW(name, nullptr); }
  const char16_t* name;
};

HWND popup(const char16_t* cls, const char16_t* title = u"", DWORD style = WS_POPUP) {
  return CreateWindowExW(0, cls, title, style, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

// Waits (in real time) for a window another thread creates.
HWND await_window(const char16_t* title) {
  for (int i = 0; i < 5000; ++i) {
    if (HWND h = tu::find({u"", title})) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

std::vector<std::string>* g_log = nullptr;
void log(std::string s) {
  if (g_log) g_log->push_back(std::move(s));
}

LRESULT CALLBACK logging_window(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) log("WM_NCCREATE");
  if (m == WM_DESTROY) log("WM_DESTROY");
  if (m == WM_ACTIVATE && wp) log("WM_ACTIVATE");
  if (m == WM_SETFOCUS) log("WM_SETFOCUS");
  return DefWindowProcW(h, m, wp, lp);
}

int g_refuse = -1;  // the HCBT_* code the hook refuses
LRESULT CALLBACK cbt_hook(int code, WPARAM wp, LPARAM lp) {
  switch (code) {
    case HCBT_CREATEWND: {
      const auto* c = reinterpret_cast<const CBT_CREATEWNDW*>(lp);
      log("HCBT_CREATEWND " + std::to_string(c->lpcs->cx));
      break;
    }
    case HCBT_ACTIVATE: log("HCBT_ACTIVATE"); break;
    case HCBT_DESTROYWND: log("HCBT_DESTROYWND"); break;
    case HCBT_SETFOCUS: log("HCBT_SETFOCUS"); break;
    default: break;
  }
  if (code == g_refuse) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

// WH_CBT: the hook hears of creation before WM_NCCREATE (with the creation record), of
// activation and focus before they change and of destruction before WM_DESTROY; a nonzero
// answer prevents each.
TEST(Hooks, CbtSeesAndCanPreventCreationActivationAndDestruction) {
  PlainClass cls(u"CbtWindow", logging_window);
  std::vector<std::string> log;
  g_log = &log;
  HHOOK hook = SetWindowsHookExW(WH_CBT, cbt_hook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  HWND h = popup(u"CbtWindow", u"", WS_POPUP | WS_VISIBLE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"HCBT_CREATEWND 50", "WM_NCCREATE", "HCBT_ACTIVATE", "WM_ACTIVATE",
                                           "HCBT_SETFOCUS", "WM_SETFOCUS"}));
  log.clear();
  ASSERT_TRUE(DestroyWindow(h));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "HCBT_DESTROYWND");
  EXPECT_NE(std::find(log.begin(), log.end(), "WM_DESTROY"), log.end());

  struct Refusal {
    int code;
  } refusals[] = {{HCBT_CREATEWND}, {HCBT_DESTROYWND}, {HCBT_ACTIVATE}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.code);
    g_refuse = r.code;
    log.clear();
    HWND w = popup(u"CbtWindow", u"", WS_POPUP | WS_VISIBLE);
    if (r.code == HCBT_CREATEWND) {
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(std::find(log.begin(), log.end(), "WM_NCCREATE"), log.end());
      continue;
    }
    ASSERT_NE(w, nullptr);
    if (r.code == HCBT_ACTIVATE) {
      EXPECT_NE(GetActiveWindow(), w);
      EXPECT_EQ(std::find(log.begin(), log.end(), "WM_ACTIVATE"), log.end());
    } else {
      EXPECT_FALSE(DestroyWindow(w));
      EXPECT_TRUE(IsWindow(w));
    }
    g_refuse = -1;
    EXPECT_TRUE(DestroyWindow(w));
  }
  g_refuse = -1;
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
  // A hook of a thread that ended is gone with it.
  HHOOK orphan = nullptr;
  std::thread([&] { orphan = SetWindowsHookExW(WH_CBT, cbt_hook, nullptr, GetCurrentThreadId()); }).join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(UnhookWindowsHookEx(orphan));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
  EXPECT_EQ(SetWindowsHookExW(2 /*WH_KEYBOARD*/, cbt_hook, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_FILTER));
  g_log = nullptr;
}

namespace {
std::vector<std::string> g_seen;
std::atomic<DWORD> g_sent_flag_other{99};
LRESULT CALLBACK callwnd_hook(int code, WPARAM wp, LPARAM lp) {
  const auto* c = reinterpret_cast<const CWPSTRUCT*>(lp);
  if (c->message >= WM_USER && c->message < WM_USER + 100) {
    if (c->message == WM_USER + 9) g_sent_flag_other = static_cast<DWORD>(wp);
    else g_seen.push_back("call " + std::to_string(c->message - WM_USER) + " " + std::to_string(wp) + " " +
                          std::to_string(c->wParam));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
LRESULT CALLBACK getmsg_hook(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (m->message >= WM_USER && m->message < WM_USER + 100) {
    g_seen.push_back("get " + std::to_string(m->message - WM_USER) + (wp == PM_REMOVE ? " remove" : " keep"));
    m->wParam += 1000;  // the hook may change the message
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
// The older of two hooks of one kind: reached through CallNextHookEx.
LRESULT CALLBACK older_getmsg_hook(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const MSG*>(lp);
  if (m->message >= WM_USER && m->message < WM_USER + 100) g_seen.push_back("older");
  return CallNextHookEx(nullptr, code, wp, lp);
}
}  // namespace

// WH_CALLWNDPROC sees sent messages, not posted ones; WH_GETMESSAGE sees what GetMessage and
// PeekMessage hand out, newest hook first, and may change it.
TEST(Hooks, CallWndProcAndGetMessageSeeTheirMessages) {
  PlainClass cls(u"HookWindow");
  HWND h = popup(u"HookWindow");
  ASSERT_NE(h, nullptr);
  g_seen.clear();
  HHOOK older = SetWindowsHookExW(WH_GETMESSAGE, older_getmsg_hook, nullptr, GetCurrentThreadId());
  HHOOK get = SetWindowsHookExW(WH_GETMESSAGE, getmsg_hook, nullptr, GetCurrentThreadId());
  HHOOK call = SetWindowsHookExW(WH_CALLWNDPROC, callwnd_hook, nullptr, 0);
  ASSERT_TRUE(older && get && call);

  SendMessageW(h, WM_USER + 1, 5, 0);
  PostMessageW(h, WM_USER + 2, 6, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, h, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(GetMessageW(&msg, h, 0, 0));
  EXPECT_EQ(msg.wParam, 1006u);
  DispatchMessageW(&msg);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"call 1 1 5", "get 2 keep", "older", "get 2 remove", "older"}));

  // A send from another thread: the hook runs on the receiving thread, told it was not its own.
  std::thread sender([&] { SendMessageW(h, WM_USER + 9, 0, 0); });
  while (g_sent_flag_other.load() == 99) {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::yield();
  }
  sender.join();
  EXPECT_EQ(g_sent_flag_other.load(), 0u);
  for (HHOOK k : {older, get, call}) EXPECT_TRUE(UnhookWindowsHookEx(k));
  EXPECT_TRUE(DestroyWindow(h));
}

namespace {
std::vector<UINT> g_filtered, g_dialog_saw;
LRESULT CALLBACK msgfilter_hook(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const MSG*>(lp);
  if (code == MSGF_DIALOGBOX && m->message >= WM_APP) {
    g_filtered.push_back(m->message - WM_APP);
    if (m->message == WM_APP + 5) return 1;  // handled here: the dialog never sees it
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
INT_PTR CALLBACK posting_dialog(HWND h, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    PostMessageW(h, WM_APP + 5, 0, 0);
    PostMessageW(h, WM_APP + 6, 0, 0);
    return TRUE;
  }
  if (m >= WM_APP) {
    g_dialog_saw.push_back(m - WM_APP);
    if (m == WM_APP + 6) EndDialog(h, 77);
    return TRUE;
  }
  return FALSE;
}
std::vector<WORD> small_template(const char16_t* title) {
  std::vector<WORD> t = {0, WORD((WS_POPUP | WS_CAPTION) >> 16), 0, 0, 0, 0, 0, 100, 50, 0, 0};
  for (const char16_t* p = title; *p; ++p) t.push_back(*p);
  t.push_back(0);
  return t;
}
}  // namespace

// WH_MSGFILTER sees a modal dialog loop's messages with MSGF_DIALOGBOX; what it handles never
// reaches the dialog.
TEST(Hooks, MsgFilterSeesTheModalLoop) {
  g_filtered.clear();
  g_dialog_saw.clear();
  HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, msgfilter_hook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  const auto t = small_template(u"Filtered");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr, posting_dialog, 0),
            77);
  EXPECT_EQ(g_filtered, (std::vector<UINT>{5, 6}));
  EXPECT_EQ(g_dialog_saw, std::vector<UINT>{6});
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

// ---- sends and waits across threads ----------------------------------------------------------

namespace {
std::atomic<DWORD> g_answered_on{0};
std::atomic<int> g_inner_result{-2};
std::vector<WORD> g_inner_template;
INT_PTR CALLBACK answering_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_APP + 1) {
    g_answered_on = GetCurrentThreadId();
    SetWindowLongPtrW(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(wp + 1));
    return TRUE;
  }
  if (m == WM_APP + 2) {
    g_inner_result = static_cast<int>(DialogBoxIndirectParamW(
        nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(g_inner_template.data()), h, answering_dialog, 0));
    return TRUE;
  }
  return FALSE;
}
}  // namespace

// A thread sitting in a modal dialog, and in a dialog nested in it, runs what other threads
// send to its windows (the answer is the dialog procedure's DWLP_MSGRESULT); WM_QUIT ends the
// nested loop, the outer one and then the thread's own message loop, with its exit code.
TEST(ModalLoops, SendsRunInsideModalDialogsAndQuitEndsEveryLoop) {
  const auto outer_t = small_template(u"Outer");
  g_inner_template = small_template(u"Inner");
  std::atomic<DWORD> tid{0};
  std::atomic<INT_PTR> outer_result{-2};
  std::atomic<int> quit_code{-1};
  std::thread receiver([&] {
    tid = GetCurrentThreadId();
    outer_result =
        DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(outer_t.data()), nullptr, answering_dialog, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    quit_code = static_cast<int>(msg.wParam);
  });
  HWND outer = await_window(u"Outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(SendMessageW(outer, WM_APP + 1, 20, 0), 21);
  EXPECT_EQ(g_answered_on.load(), tid.load());

  PostMessageW(outer, WM_APP + 2, 0, 0);
  HWND inner = await_window(u"Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(SendMessageW(inner, WM_APP + 1, 5, 0), 6);
  EXPECT_EQ(SendMessageW(outer, WM_APP + 1, 7, 0), 8);  // the outer dialog answers from the nested loop
  EXPECT_FALSE(IsWindowEnabled(outer));                 // the nested dialog's owner

  EXPECT_TRUE(PostThreadMessageW(tid, WM_QUIT, 9, 0));
  receiver.join();
  EXPECT_EQ(g_inner_result.load(), 0);
  EXPECT_EQ(outer_result.load(), 0);
  EXPECT_EQ(quit_code.load(), 9);
  EXPECT_FALSE(IsWindow(outer));
  EXPECT_FALSE(IsWindow(inner));
}

namespace {
std::atomic<int> g_reached{0};
LRESULT CALLBACK counting_window(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) ++g_reached;
  if (m == WM_USER + 1) return 42;
  return DefWindowProcW(h, m, wp, lp);
}
}  // namespace

// SendMessageTimeoutW returns on the platform clock when the receiver does not answer, withdraws
// the message it gave up on, fails at once for a hung receiver with SMTO_ABORTIFHUNG, and
// returns when the receiving thread ends.
TEST(Waits, SendMessageTimeoutOnThePlatformClock) {
  winplat::VirtualClock clock;
  PlainClass cls(u"SlowWindow", counting_window);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE pumped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> pump_then_end{false};
  g_reached = 0;
  std::thread receiver([&] {
    window = popup(u"SlowWindow");
    WaitForSingleObject(go, INFINITE);  // busy: never looks at its queue meanwhile
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    SetEvent(pumped);
    if (pump_then_end) return;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  while (!window) std::this_thread::yield();
  HWND h = window;

  DWORD_PTR result = 7;
  DWORD start = GetTickCount();
  EXPECT_EQ(SendMessageTimeoutW(h, WM_USER, 0, 0, SMTO_NORMAL, 30000, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  EXPECT_GE(GetTickCount() - start, 30000u);

  // A message waiting five seconds unread makes the thread hung.
  PostMessageW(h, WM_USER + 2, 0, 0);
  winplat::advance_clock(6000);
  start = GetTickCount();
  EXPECT_EQ(SendMessageTimeoutW(h, WM_USER + 1, 0, 0, SMTO_ABORTIFHUNG, 30000, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_LT(GetTickCount() - start, 1000u);

  SetEvent(go);
  WaitForSingleObject(pumped, INFINITE);
  EXPECT_EQ(g_reached.load(), 0);  // the message given up on was withdrawn
  EXPECT_EQ(SendMessageTimeoutW(h, WM_USER + 1, 0, 0, SMTO_BLOCK, 30000, &result), 1);
  EXPECT_EQ(result, 42u);
  PostMessageW(h, WM_QUIT, 0, 0);
  receiver.join();
  // The thread has ended and its window with it: sends fail at once instead of waiting.
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessageTimeoutW(h, WM_USER + 1, 0, 0, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  CloseHandle(go);
  CloseHandle(pumped);
}

// A send still waiting when its receiving thread ends is answered as failed, so the sender does
// not wait for ever even without a time-out.
TEST(Waits, ASendToAThreadThatEndsReturns) {
  PlainClass cls(u"EndingWindow", counting_window);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> window{nullptr};
  std::thread receiver([&] {
    window = popup(u"EndingWindow");
    WaitForSingleObject(go, INFINITE);
  });
  while (!window) std::this_thread::yield();
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(go);
  });
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(window, WM_USER + 1, 0, 0, SMTO_NORMAL, INFINITE, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  ender.join();
  receiver.join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  CloseHandle(go);
}

// MsgWaitForMultipleObjects: objects first, then input of the kinds asked for; input a
// PeekMessage has seen is no longer new unless MWMO_INPUTAVAILABLE; due timers wake the wait;
// waits time out on the platform clock.
TEST(Waits, MsgWaitForMultipleObjects) {
  winplat::VirtualClock clock;
  PlainClass cls(u"WaitWindow");
  HWND h = popup(u"WaitWindow");
  HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 1000, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  SetEvent(events[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 1000, QS_ALLINPUT), DWORD(WAIT_OBJECT_0 + 1));
  ResetEvent(events[1]);

  PostMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 1000, QS_KEY), DWORD(WAIT_TIMEOUT));  // not asked for
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 1000, QS_POSTMESSAGE), DWORD(WAIT_OBJECT_0 + 2));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));  // now seen
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE), DWORD(WAIT_OBJECT_0));
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }

  SetTimer(h, 1, 500, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER), DWORD(WAIT_OBJECT_0));
  EXPECT_GE(GetTickCount() - start, 500u);
  EXPECT_LT(GetTickCount() - start, 1000u);
  KillTimer(h, 1);

  // All objects and input together with MWMO_WAITALL.
  SetEvent(events[0]);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, events, 100, QS_ALLINPUT, MWMO_WAITALL), DWORD(WAIT_TIMEOUT));
  SetEvent(events[1]);
  PostMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, events, 100, QS_ALLINPUT, MWMO_WAITALL), DWORD(WAIT_OBJECT_0));

  HANDLE bad = reinterpret_cast<HANDLE>(0x7777);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS, events[0]);
  EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  for (HANDLE e : events) CloseHandle(e);
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }

  // WaitMessage waits for input newer than the last look at the queue.
  PostMessageW(h, WM_USER + 1, 0, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    posted = true;
    PostMessageW(h, WM_USER + 2, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  EXPECT_TRUE(posted.load());
  poster.join();
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_TRUE(DestroyWindow(h));
}

// ---- the screen's metrics ----------------------------------------------------------------

// The metrics agree with the frames windows get (AdjustWindowRectEx) and with each other.
TEST(SystemMetrics, AgreeWithWindowFramesAndTheWorkArea) {
  struct Frame {
    DWORD style, exstyle;
    int side, top;
  } frames[] = {
      {WS_OVERLAPPEDWINDOW, 0, GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER),
       GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER) + GetSystemMetrics(SM_CYCAPTION)},
      {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, GetSystemMetrics(SM_CXDLGFRAME),
       GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION)},
      {WS_POPUP | WS_BORDER, 0, GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)},
      {WS_CHILD, WS_EX_CLIENTEDGE, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.style);
    RECT r{0, 0, 100, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&r, f.style, FALSE, f.exstyle));
    EXPECT_EQ(-r.left, f.side);
    EXPECT_EQ(-r.top, f.top);
  }
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.left, 0);
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LT(work.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), work.right - work.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), work.bottom - work.top - GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(GetSystemMetrics(12345), 0);
  EXPECT_EQ(GetDpiForSystem(), 96u);

  // The record with and without iPaddedBorderWidth; any other size is refused.
  NONCLIENTMETRICSW ncm{};
  for (UINT size : {UINT(sizeof ncm), UINT(offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth))}) {
    ncm = NONCLIENTMETRICSW{};
    ncm.cbSize = size;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, size, &ncm, 0)) << size;
    EXPECT_EQ(ncm.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_LT(ncm.lfMessageFont.lfHeight, 0);
    EXPECT_EQ(ncm.iPaddedBorderWidth, size == sizeof ncm ? GetSystemMetrics(SM_CXPADDEDBORDER) : 0);
  }
  ncm.cbSize = sizeof ncm - 8;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  LOGFONTW lf{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
  EXPECT_NE(lf.lfFaceName[0], 0);

  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_NE(face, nullptr);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);  // one brush per colour
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
}
