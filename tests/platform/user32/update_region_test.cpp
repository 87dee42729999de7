// Update regions: invalidation and validation as regions, RedrawWindow over children, DCs clipped
// by WS_CLIPCHILDREN and WS_CLIPSIBLINGS, what moving and hiding uncover, and a thread waiting for
// messages woken by another thread's invalidation.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Logged {
  HWND h;
  UINT msg;
  bool operator==(const Logged& o) const { return h == o.h && msg == o.msg; }
};
std::vector<Logged>* g_log = nullptr;

LRESULT CALLBACK logging_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_log && (m == WM_PAINT || m == WM_ERASEBKGND || m == WM_NCPAINT)) g_log->push_back({h, m});
  if (m == WM_USER + 9) PostQuitMessage(0);
  return DefWindowProcW(h, m, wp, lp);
}

const COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 220), kGreen = RGB(0, 180, 0);

class UpdateRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = logging_proc;
    wc.hbrBackground = red_;
    wc.lpszClassName = u"RegionTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    g_log = nullptr;
    UnregisterClassW(u"RegionTest", nullptr);
    DeleteObject(red_);
    DeleteObject(blue_);
    DeleteObject(green_);
  }
  static HWND make(DWORD style, HWND parent, int x, int y, int w, int h) {
    return CreateWindowExW(0, u"RegionTest", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  // Paints everything waiting, so that every window starts valid.
  static void settle() {
    MSG m;
    for (int i = 0; i < 50 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
  }
  static bool invalid(HWND h) { return GetUpdateRect(h, nullptr, FALSE) != FALSE; }
  static bool region_is(HWND h, HRGN expected) {
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(h, got, FALSE);
    const bool same = EqualRgn(got, expected) != FALSE;
    DeleteObject(got);
    return same;
  }
  winplat::FreshRoot root_;
  HBRUSH red_ = CreateSolidBrush(kRed), blue_ = CreateSolidBrush(kBlue), green_ = CreateSolidBrush(kGreen);
};

HRGN rects(std::initializer_list<RECT> list) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& x : list) {
    HRGN p = CreateRectRgnIndirect(&x);
    CombineRgn(r, r, p, RGN_OR);
    DeleteObject(p);
  }
  return r;
}

}  // namespace

// Two invalid rectangles stay two: the update region is their union, the update rectangle its
// bounds, a validated hole stays a hole, and BeginPaint's DC draws only on the region.
TEST_F(UpdateRegions, TheUpdateAreaIsARegionAndBeginPaintClipsToIt) {
  HWND h = make(WS_POPUP | WS_VISIBLE, nullptr, 10, 10, 100, 60);
  ASSERT_NE(h, nullptr);
  settle();
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(h, probe, FALSE), NULLREGION);
  const RECT a{0, 0, 10, 10}, b{50, 30, 60, 40};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  EXPECT_EQ(GetUpdateRgn(h, probe, FALSE), COMPLEXREGION);
  HRGN both = rects({a, b});
  EXPECT_TRUE(EqualRgn(probe, both));
  RECT box;
  ASSERT_TRUE(GetUpdateRect(h, &box, FALSE));
  EXPECT_TRUE(EqualRect(&box, &(const RECT&)RECT{0, 0, 60, 40}));
  ValidateRect(h, &a);
  HRGN only_b = rects({b});
  EXPECT_TRUE(region_is(h, only_b));
  EXPECT_EQ(GetUpdateRgn(h, probe, FALSE), SIMPLEREGION);

  // A hole in the middle of the whole client area.
  InvalidateRgn(h, nullptr, FALSE);
  HRGN hole = rects({{40, 20, 60, 40}});
  ValidateRgn(h, hole);
  HRGN ring = rects({{0, 0, 100, 60}});
  CombineRgn(ring, ring, hole, RGN_DIFF);
  EXPECT_TRUE(region_is(h, ring));
  ValidateRgn(h, nullptr);
  EXPECT_FALSE(invalid(h));

  InvalidateRgn(h, both, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &(const RECT&)RECT{0, 0, 60, 40}));
  const RECT all{0, 0, 100, 60};
  FillRect(dc, &all, blue_);
  EndPaint(h, &ps);
  EXPECT_FALSE(invalid(h));
  HDC look = GetDC(h);
  EXPECT_EQ(GetPixel(look, 5, 5), kBlue);
  EXPECT_EQ(GetPixel(look, 55, 35), kBlue);
  EXPECT_EQ(GetPixel(look, 30, 20), kRed) << "between the two rectangles: outside the region";
  ReleaseDC(h, look);

  EXPECT_EQ(GetUpdateRgn(h, nullptr, FALSE), ERROR);
  for (HRGN r : {probe, both, only_b, hole, ring}) DeleteObject(r);
  DestroyWindow(h);
  SetLastError(0);
  EXPECT_FALSE(InvalidateRgn(h, nullptr, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

// Which windows RedrawWindow reaches: children where the area covers them unless the parent has
// WS_CLIPCHILDREN; RDW_ALLCHILDREN and RDW_NOCHILDREN decide when given.
TEST_F(UpdateRegions, RedrawWindowReachesChildrenAsDocumented) {
  const RECT over_child{25, 15, 30, 20}, away{80, 40, 90, 50};
  struct Case {
    const char* what;
    DWORD parent_style;
    UINT flags;
    const RECT* area;
    bool start_invalid;
    bool parent_invalid, child_invalid;
  } cases[] = {
      {"plain parent", 0, RDW_INVALIDATE, nullptr, false, true, true},
      {"clipping parent", WS_CLIPCHILDREN, RDW_INVALIDATE, nullptr, false, true, false},
      {"clipping, all children", WS_CLIPCHILDREN, RDW_INVALIDATE | RDW_ALLCHILDREN, nullptr, false, true, true},
      {"plain, no children", 0, RDW_INVALIDATE | RDW_NOCHILDREN, nullptr, false, true, false},
      {"area over the child", 0, RDW_INVALIDATE, &over_child, false, true, true},
      {"area away from the child", 0, RDW_INVALIDATE, &away, false, true, false},
      {"validate all", 0, RDW_VALIDATE, nullptr, true, false, false},
      {"validate, no children", 0, RDW_VALIDATE | RDW_NOCHILDREN, nullptr, true, false, true},
      {"validate, clipping parent", WS_CLIPCHILDREN, RDW_VALIDATE, nullptr, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND parent = make(WS_POPUP | WS_VISIBLE | c.parent_style, nullptr, 0, 0, 100, 60);
    HWND child = make(WS_CHILD | WS_VISIBLE, parent, 20, 10, 30, 20);
    ASSERT_NE(child, nullptr);
    settle();
    if (c.start_invalid) {
      InvalidateRect(parent, nullptr, FALSE);
      InvalidateRect(child, nullptr, FALSE);
    }
    EXPECT_TRUE(RedrawWindow(parent, c.area, nullptr, c.flags));
    EXPECT_EQ(invalid(parent), c.parent_invalid);
    EXPECT_EQ(invalid(child), c.child_invalid);
    if (c.area && c.child_invalid) {
      HRGN part = rects({{5, 5, 10, 10}});  // the area in the child's client coordinates
      EXPECT_TRUE(region_is(child, part));
      DeleteObject(part);
    }
    DestroyWindow(parent);
  }
}

// RDW_UPDATENOW paints the windows it reached before it returns, parents first, with the frame
// first when RDW_FRAME marked it; RDW_ERASENOW erases without painting; RDW_INTERNALPAINT asks
// for WM_PAINT with nothing invalid.
TEST_F(UpdateRegions, RedrawWindowPaintsNowWhenAsked) {
  HWND parent = make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 60);
  HWND child = make(WS_CHILD | WS_VISIBLE, parent, 20, 10, 30, 20);
  settle();
  std::vector<Logged> log;
  g_log = &log;
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_EQ(log, (std::vector<Logged>{{parent, WM_PAINT},
                                      {parent, WM_NCPAINT},
                                      {parent, WM_ERASEBKGND},
                                      {child, WM_PAINT},
                                      {child, WM_NCPAINT},
                                      {child, WM_ERASEBKGND}}));
  EXPECT_FALSE(invalid(parent));
  EXPECT_FALSE(invalid(child));

  log.clear();
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_NOCHILDREN);
  EXPECT_EQ(log, (std::vector<Logged>{{parent, WM_ERASEBKGND}}));
  EXPECT_TRUE(invalid(parent)) << "erased, still to be painted";
  settle();

  log.clear();
  RedrawWindow(child, nullptr, nullptr, RDW_INTERNALPAINT);
  EXPECT_FALSE(invalid(child));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  EXPECT_EQ(m.hwnd, child);
  DispatchMessageW(&m);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  g_log = nullptr;
  DestroyWindow(parent);
}

// A window that clips its children does not draw under them; a child that clips its siblings
// does not draw under the siblings above it.
TEST_F(UpdateRegions, DcsLeaveOutClippedChildrenAndSiblings) {
  struct Case {
    DWORD parent_style, lower_style;
    COLORREF under_child;      // the parent's blue fill under the upper child
    COLORREF overlap;          // the lower child's green fill where the upper child lies over it
  } cases[] = {
      {0, 0, kBlue, kGreen},
      {WS_CLIPCHILDREN, 0, kRed, kGreen},
      {0, WS_CLIPSIBLINGS, kBlue, kRed},
      {WS_CLIPCHILDREN, WS_CLIPSIBLINGS, kRed, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parent_style << " " << c.lower_style);
    HWND parent = make(WS_POPUP | WS_VISIBLE | c.parent_style, nullptr, 0, 0, 100, 60);
    HWND one = make(WS_CHILD | WS_VISIBLE | c.lower_style, parent, 10, 10, 40, 30);
    HWND two = make(WS_CHILD | WS_VISIBLE | c.lower_style, parent, 30, 20, 40, 30);
    settle();
    HWND upper = GetWindow(parent, GW_CHILD);
    HWND lower = upper == one ? two : one;
    POINT overlap{40, 30};  // inside both children, in the parent's client coordinates
    MapWindowPoints(parent, upper, &overlap, 1);
    // The upper child is never clipped: its DC reads what lies at its place on the surface.
    auto at_upper = [&] {
      HDC dc = GetDC(upper);
      const COLORREF c = GetPixel(dc, overlap.x, overlap.y);
      ReleaseDC(upper, dc);
      return c;
    };
    const RECT huge{-500, -500, 500, 500};
    HDC dc = GetDC(lower);
    FillRect(dc, &huge, green_);
    ReleaseDC(lower, dc);
    EXPECT_EQ(at_upper(), c.overlap);
    RedrawWindow(upper, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    dc = GetDC(parent);
    FillRect(dc, &huge, blue_);
    ReleaseDC(parent, dc);
    EXPECT_EQ(at_upper(), c.under_child);
    DestroyWindow(parent);
  }
}

// Moving or hiding a child invalidates what it uncovers in its parent and the moved child
// wholly; SWP_NOREDRAW leaves everything valid; a top-level window moved keeps its surface.
TEST_F(UpdateRegions, MovingAndHidingInvalidateWhatTheyUncover) {
  HWND parent = make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 60);
  HWND child = make(WS_CHILD | WS_VISIBLE, parent, 10, 10, 20, 20);
  settle();
  MoveWindow(child, 20, 10, 20, 20, TRUE);
  HRGN left_strip = rects({{10, 10, 20, 30}});
  EXPECT_TRUE(region_is(parent, left_strip));
  HRGN whole_child = rects({{0, 0, 20, 20}});
  EXPECT_TRUE(region_is(child, whole_child));
  settle();

  SetWindowPos(child, nullptr, 50, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  EXPECT_FALSE(invalid(parent));
  EXPECT_FALSE(invalid(child));

  ShowWindow(child, SW_HIDE);
  HRGN under = rects({{50, 30, 70, 50}});
  EXPECT_TRUE(region_is(parent, under));
  settle();

  SetWindowPos(parent, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(invalid(parent));
  SetWindowPos(parent, nullptr, 0, 0, 120, 70, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(invalid(parent));
  for (HRGN r : {left_strip, whole_child, under}) DeleteObject(r);
  DestroyWindow(parent);
}

// A thread waiting in GetMessageW or WaitMessage wakes when another thread invalidates one of
// its windows, and paints it.
TEST_F(UpdateRegions, InvalidationFromAnotherThreadWakesTheWindowsThread) {
  for (bool wait_message : {false, true}) {
    SCOPED_TRACE(wait_message ? "WaitMessage" : "GetMessageW");
    HANDLE painted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWND window = nullptr;
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread t([&] {
      window = make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 50, 50);
      settle();
      SetEvent(made);
      MSG m;
      for (;;) {
        if (wait_message) {
          if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
          }
          if (m.message == WM_QUIT) break;
        } else if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
          break;
        }
        if (m.message == WM_PAINT) SetEvent(painted);
        DispatchMessageW(&m);
      }
      DestroyWindow(window);
    });
    ASSERT_EQ(WaitForSingleObject(made, 10000), DWORD(WAIT_OBJECT_0));
    Sleep(50);  // the thread is waiting by now
    EXPECT_TRUE(InvalidateRect(window, nullptr, TRUE));
    EXPECT_EQ(WaitForSingleObject(painted, 10000), DWORD(WAIT_OBJECT_0));
    PostMessageW(window, WM_USER + 9, 0, 0);
    t.join();
    CloseHandle(painted);
    CloseHandle(made);
  }
}
