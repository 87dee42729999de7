// AnimateWindow's documented outcomes without a screen, and the screen size and work area as
// machine settings that GetSystemMetrics and SystemParametersInfoW report, in this process and
// in a child process.
#include <windows.h>
#include <winplat/screen.h>

#include <gtest/gtest.h>

#include <thread>

#include "../support/window_class.h"

namespace {

LRESULT CALLBACK CountPaints(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    SetWindowLongPtrW(h, GWLP_USERDATA, GetWindowLongPtrW(h, GWLP_USERDATA) + 1);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

struct HiddenWindow {
  explicit HiddenWindow(DWORD style = WS_POPUP) : cls(u"AnimateTest", CountPaints) {
    hwnd = CreateWindowExW(0, u"AnimateTest", u"", style, 300, 200, 120, 80, nullptr, nullptr, nullptr, nullptr);
  }
  ~HiddenWindow() { DestroyWindow(hwnd); }
  TestClass cls;
  HWND hwnd;
};

TEST(AnimateWindow, SlidesInShownAndPaintedWhereItStandsAndHidesWithAwHide) {
  HiddenWindow w;
  ASSERT_FALSE(IsWindowVisible(w.hwnd));
  EXPECT_TRUE(AnimateWindow(w.hwnd, 200, AW_SLIDE | AW_VER_NEGATIVE));
  EXPECT_TRUE(IsWindowVisible(w.hwnd));
  RECT r{};
  GetWindowRect(w.hwnd, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 80);
  EXPECT_GE(GetWindowLongPtrW(w.hwnd, GWLP_USERDATA), 1);  // painted by the time it returns
  // Without AW_ACTIVATE the window is not activated.
  EXPECT_NE(GetActiveWindow(), w.hwnd);

  // Already shown: showing again fails; AW_HIDE hides, and hiding again fails.
  EXPECT_FALSE(AnimateWindow(w.hwnd, 200, AW_SLIDE | AW_VER_NEGATIVE));
  EXPECT_TRUE(AnimateWindow(w.hwnd, 200, AW_HIDE | AW_SLIDE | AW_VER_POSITIVE));
  EXPECT_FALSE(IsWindowVisible(w.hwnd));
  EXPECT_FALSE(AnimateWindow(w.hwnd, 200, AW_HIDE | AW_BLEND));

  // AW_ACTIVATE activates it.
  EXPECT_TRUE(AnimateWindow(w.hwnd, 200, AW_ACTIVATE | AW_BLEND));
  EXPECT_EQ(GetActiveWindow(), w.hwnd);
}

TEST(AnimateWindow, RefusesWhatWindowsRefuses) {
  HiddenWindow top;
  const struct {
    const char* what;
    DWORD flags;
    bool ok;
  } cases[] = {
      {"a slide without a direction", AW_SLIDE, false},
      {"a roll without a direction", 0, false},
      {"a collapse needs no direction", AW_CENTER, true},
      {"AW_CENTER overrides AW_SLIDE", AW_CENTER | AW_SLIDE, true},
      {"a fade needs no direction", AW_BLEND, true},
      {"a roll with two directions", AW_HOR_POSITIVE | AW_VER_POSITIVE, true},
  };
  for (const auto& c : cases) {
    ShowWindow(top.hwnd, SW_HIDE);
    EXPECT_EQ(bool(AnimateWindow(top.hwnd, 100, c.flags)), c.ok) << c.what;
    EXPECT_EQ(bool(IsWindowVisible(top.hwnd)), c.ok) << c.what;
  }

  // A child may roll or slide but not fade.
  ShowWindow(top.hwnd, SW_SHOW);
  HWND child = CreateWindowExW(0, u"AnimateTest", u"", WS_CHILD, 0, 0, 20, 20, top.hwnd, nullptr, nullptr, nullptr);
  EXPECT_FALSE(AnimateWindow(child, 100, AW_BLEND));
  EXPECT_TRUE(AnimateWindow(child, 100, AW_SLIDE | AW_HOR_POSITIVE));
  EXPECT_TRUE(IsWindowVisible(child));

  // Another thread's window: fails, and the last error says nothing.
  ShowWindow(top.hwnd, SW_HIDE);
  BOOL ok = TRUE;
  DWORD error = 1;
  std::thread([&] {
    SetLastError(5);
    ok = AnimateWindow(top.hwnd, 100, AW_BLEND);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(IsWindowVisible(top.hwnd));
}

struct ScreenSettings {
  ~ScreenSettings() {
    winplat::set_screen_size(0, 0);
    winplat::set_work_area(RECT{});
  }
};

RECT WorkArea() {
  RECT r{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  return r;
}

TEST(ScreenSettings, ScreenSizeAndWorkAreaAreMachineSettings) {
  ScreenSettings restore;
  // The default: 1920 by 1080 with the task bar at the bottom.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(WorkArea().bottom, 1040);

  // A smaller screen: its work area follows it until one is set.
  winplat::set_screen_size(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  const RECT follows = WorkArea();
  EXPECT_EQ(follows.left, 0);
  EXPECT_EQ(follows.top, 0);
  EXPECT_EQ(follows.right, 1024);
  EXPECT_EQ(follows.bottom, 728);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1024 + 16);

  // The task bar at the top, then at the left.
  winplat::set_work_area({0, 30, 1024, 768});
  RECT r = WorkArea();
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), 738 + 16);
  winplat::set_work_area({62, 0, 1024, 768});
  r = WorkArea();
  EXPECT_EQ(r.left, 62);
  EXPECT_EQ(r.right, 1024);
  // A work area beyond the screen is held to it.
  winplat::set_work_area({0, 0, 4000, 4000});
  r = WorkArea();
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);

  // Restored: the defaults again.
  winplat::set_screen_size(0, 0);
  winplat::set_work_area(RECT{});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(WorkArea().bottom, 1040);
}

}  // namespace
