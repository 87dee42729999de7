// What a template or a caller can make a window cost: window sizes bounded by WM_GETMINMAXINFO,
// window surfaces bounded by the maximum tracking size, and dialog fonts no screen has.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include "../support/dlgtemplate.h"
#include "../support/window_class.h"

namespace {

SIZE window_size(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE image_size(HWND top) {
  HBITMAP shot = winplat::window_image(top);
  BITMAP bm{};
  if (!shot || !GetObjectW(shot, sizeof bm, &bm)) return SIZE{-1, -1};
  DeleteObject(shot);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

const SIZE kMaxTrack{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};

// A window class whose procedure answers WM_GETMINMAXINFO with a maximum tracking size of its own
// (none: the system's defaults stand).
POINT g_max_track{0, 0};
MINMAXINFO g_defaults{};
LRESULT CALLBACK bounded_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETMINMAXINFO) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    g_defaults = *mmi;
    if (g_max_track.x) mmi->ptMaxTrackSize = g_max_track;
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

}  // namespace

// Overlapped windows and windows with a sizing frame are no larger than their answer to
// WM_GETMINMAXINFO allows, whose default is the system's maximum tracking size, when created and
// when sized; a popup without a sizing frame is not asked and keeps its size, but its surface
// (what its painting costs) still stops at the maximum tracking size.
TEST(WindowBounds, TheMaximumTrackingSizeBoundsWindowsAndSurfaces) {
  TestClass cls(u"Bounded", bounded_proc, 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_GT(kMaxTrack.cx, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GT(kMaxTrack.cy, GetSystemMetrics(SM_CYSCREEN));
  struct Case {
    DWORD style;
    POINT answer;  // the procedure's maximum tracking size; {0, 0}: the default
    SIZE window;   // expected for a request of 30,000 by 28,000
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, {0, 0}, kMaxTrack},
      {WS_POPUP | WS_THICKFRAME | WS_CAPTION, {0, 0}, kMaxTrack},
      {WS_OVERLAPPEDWINDOW, {400, 300}, {400, 300}},
      {WS_POPUP | WS_CAPTION, {400, 300}, {30000, 28000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    g_max_track = c.answer;
    g_defaults = {};
    HWND h = CreateWindowExW(0, u"Bounded", u"Big", c.style | WS_VISIBLE, 0, 0, 30000, 28000, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(window_size(h).cx, c.window.cx);
    EXPECT_EQ(window_size(h).cy, c.window.cy);
    if (c.window.cx != 30000) {
      EXPECT_EQ(g_defaults.ptMaxTrackSize.x, kMaxTrack.cx);
      EXPECT_EQ(g_defaults.ptMaxTrackSize.y, kMaxTrack.cy);
    }
    // Sizing later is bounded the same way.
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(window_size(h).cx, 100);
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 40000, 40000, SWP_NOMOVE | SWP_NOZORDER));
    const SIZE sized = window_size(h);
    EXPECT_EQ(sized.cx, c.window.cx == 30000 ? 40000 : c.window.cx);
    EXPECT_EQ(sized.cy, c.window.cy == 28000 ? 40000 : c.window.cy);
    UpdateWindow(h);
    const SIZE image = image_size(h);
    EXPECT_EQ(image.cx, std::min(sized.cx, kMaxTrack.cx));
    EXPECT_EQ(image.cy, std::min(sized.cy, kMaxTrack.cy));
    EXPECT_TRUE(DestroyWindow(h));
  }
  g_max_track = {0, 0};
}

namespace {
INT_PTR CALLBACK plain_dialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }
}  // namespace

// A template of 15,000 by 14,000 dialog units: a sizable dialog is bounded as any sizable window,
// and a fixed popup dialog keeps its size with a surface no larger than the maximum tracking
// size; both paint with their controls.
TEST(WindowBounds, AHugeDialogTemplateGetsABoundedSurface) {
  for (DWORD frame : {DWORD(DS_MODALFRAME), DWORD(WS_THICKFRAME)}) {
    SCOPED_TRACE(frame);
    TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | frame, 15000, 14000, u"Huge");
    t.item(u"Button", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 14000, 13000, 900, 900)
        .item(u"Static", u"Text", WS_VISIBLE, 1, 0, 0, 15000, 14000);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, plain_dialog, 0);
    ASSERT_NE(dlg, nullptr);
    winplat::testuser::pump();
    const SIZE window = window_size(dlg);
    if (frame == WS_THICKFRAME) {
      EXPECT_EQ(window.cx, kMaxTrack.cx);
      EXPECT_EQ(window.cy, kMaxTrack.cy);
    } else {
      EXPECT_GT(window.cx, kMaxTrack.cx);
      EXPECT_GT(window.cy, kMaxTrack.cy);
    }
    const SIZE image = image_size(dlg);
    EXPECT_EQ(image.cx, kMaxTrack.cx);
    EXPECT_EQ(image.cy, kMaxTrack.cy);
    EXPECT_TRUE(DestroyWindow(dlg));
  }
}

// A template asking for a 19,713-point font (an em of 26,284 pixels) gets the largest font the
// mapper has; its dialog units are measured as for any font.
TEST(WindowBounds, ADialogFontNoScreenHasIsCapped) {
  TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION, 20, 10, u"Large type", 19713);
  t.item(u"Static", u"Ag", WS_VISIBLE, 1, 2, 2, 10, 4);
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, plain_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  RECT units{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  DeleteDC(dc);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16384);  // not 26,284
  EXPECT_EQ(units.bottom, tm.tmHeight);
  EXPECT_GT(units.right, 1000);
  EXPECT_TRUE(DestroyWindow(dlg));
}
