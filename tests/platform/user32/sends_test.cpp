// Sends to a window of another thread of the process that never come back the ordinary way.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr UINT kEnd = WM_USER + 9;  // the receiving thread ends inside the window procedure

LRESULT CALLBACK ending_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kEnd) ExitThread(4);
  return DefWindowProcW(h, m, wp, lp);
}

std::atomic<HWND> g_window{nullptr};

DWORD WINAPI window_thread(LPVOID) {
  HWND h = CreateWindowExW(0, u"EndingWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  g_window = h;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

// A thread that ends inside a sent message (ExitThread in the window procedure) never returns
// from it: the sender is released with 0, by SendMessageW and SendMessageTimeoutW alike, long
// before any time-out, and the thread's window is gone.
TEST(Messages, ASendWhoseReceiverEndsInsideItReturnsZero) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ending_proc;
  wc.lpszClassName = u"EndingWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  for (bool with_timeout : {false, true}) {
    g_window = nullptr;
    HANDLE thread = CreateThread(nullptr, 0, window_thread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!g_window) std::this_thread::yield();
    const HWND h = g_window;
    // The send runs on a thread of its own, so that a sender left waiting fails the test
    // instead of hanging it.
    auto answer = std::make_shared<std::promise<std::pair<LRESULT, DWORD>>>();
    auto future = answer->get_future();
    std::thread([answer, h, with_timeout] {
      SetLastError(0);
      DWORD_PTR result = 77;
      LRESULT r = with_timeout ? SendMessageTimeoutW(h, kEnd, 0, 0, SMTO_NORMAL, 600000, &result)
                               : SendMessageW(h, kEnd, 0, 0);
      if (with_timeout && result != 0) r = -1;
      answer->set_value({r, GetLastError()});
    }).detach();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << (with_timeout ? "SendMessageTimeoutW" : "SendMessageW") << " still waits";
    const auto [r, error] = future.get();
    EXPECT_EQ(r, 0) << with_timeout;
    if (with_timeout) {
      EXPECT_NE(error, static_cast<DWORD>(ERROR_TIMEOUT));
    }
    ASSERT_EQ(WaitForSingleObject(thread, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 4u);
    CloseHandle(thread);
    EXPECT_FALSE(IsWindow(h));
  }
  UnregisterClassW(u"EndingWindow", nullptr);
}

// A message another thread sends shows in the receiver's queue status while it waits, and asking
// for the status does not run it: the receiver's next look at its queue does.
TEST(Messages, AWaitingSendShowsInTheQueueStatusAndIsNotRunByIt) {
  std::atomic<int> ran{0};
  static std::atomic<int>* counter = nullptr;
  counter = &ran;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 1) return ++*counter;
    return DefWindowProcW(h, m, wp, lp);
  };
  wc.lpszClassName = u"QueueStatusWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND h = CreateWindowExW(0, u"QueueStatusWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_SENDMESSAGE)), 0u);
  std::thread sender([h] { SendMessageW(h, WM_USER + 1, 0, 0); });
  while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) std::this_thread::yield();
  EXPECT_EQ(ran.load(), 0);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  sender.join();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_SENDMESSAGE)), 0u);
  // Posted input counts as new until the thread has looked at it.
  PostMessageW(h, WM_USER + 2, 0, 0);
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), static_cast<DWORD>(MAKELONG(QS_POSTMESSAGE, QS_POSTMESSAGE)));
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), static_cast<DWORD>(MAKELONG(0, QS_POSTMESSAGE)));
  DestroyWindow(h);
  UnregisterClassW(u"QueueStatusWindow", nullptr);
}
