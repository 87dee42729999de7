// Window regions (SetWindowRgn, GetWindowRgn) as Windows documents them: a shaped window is hit,
// painted and clipped only inside its region, which is counted from the window's top-left corner
// (its top-right corner when mirrored) and belongs to the system once set.
#include <windows.h>
#include <winplat/gdi.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <vector>

#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

constexpr COLORREF kParent = RGB(0, 0, 200), kChild = RGB(200, 0, 0);
std::vector<HWND> g_pressed;  // the windows WM_LBUTTONDOWN reached

// Erases with the brush in GWLP_USERDATA and notes the presses.
LRESULT CALLBACK painted_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) g_pressed.push_back(h);
  if (msg == WM_ERASEBKGND) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(reinterpret_cast<HDC>(wp), &c, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(h, GWLP_USERDATA)));
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

// A 200 x 200 pop-up at (100, 100) in blue with a 100 x 100 red child at (50, 50) whose shape is
// the upper-left triangle of its square plus one pixel at (99, 99), its last row and column.
struct Shaped : ::testing::Test {
  TestClass cls{u"WindowRegionTest", painted_proc};
  HBRUSH blue = CreateSolidBrush(kParent), red = CreateSolidBrush(kChild);
  HWND top = nullptr, child = nullptr;
  HRGN shape = nullptr;

  void Make(DWORD exstyle) {
    g_pressed.clear();
    top = CreateWindowExW(exstyle, cls.name, u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 200, 200, nullptr,
                          nullptr, nullptr, nullptr);
    child = CreateWindowExW(0, cls.name, u"", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(blue));
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(red));
    const POINT triangle[] = {{0, 0}, {100, 0}, {0, 100}};
    shape = CreatePolygonRgn(triangle, 3, ALTERNATE);
    HRGN corner = CreateRectRgn(99, 99, 100, 100);
    CombineRgn(shape, shape, corner, RGN_OR);
    DeleteObject(corner);
  }
  void TearDown() override {
    DestroyWindow(top);
    DeleteObject(blue);
    DeleteObject(red);
  }
  COLORREF PixelOf(HBITMAP image, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }
};

// Points of the child's square, in its window coordinates: inside the triangle, beyond its
// slanted edge, and the lone pixel of the last row and column.
const struct {
  int x, y;
  bool inside;
} kProbe[] = {{5, 5, true}, {90, 5, true}, {5, 90, true}, {80, 80, false}, {98, 98, false}, {99, 99, true}};

TEST_F(Shaped, IsHitPaintedAndClippedOnlyInsideItsRegion) {
  for (DWORD exstyle : {0ul, static_cast<unsigned long>(WS_EX_LAYOUTRTL)}) {
    SCOPED_TRACE(exstyle ? "mirrored" : "left to right");
    Make(exstyle);
    ASSERT_NE(SetWindowRgn(child, shape, TRUE), 0);
    tu::pump();
    RECT wr;
    GetWindowRect(child, &wr);
    HBITMAP image = winplat::window_image(top);
    ASSERT_NE(image, nullptr);
    for (const auto& p : kProbe) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      // A mirrored window counts x of its region from its right edge.
      const POINT screen{exstyle ? wr.right - 1 - p.x : wr.left + p.x, wr.top + p.y};
      EXPECT_EQ(WindowFromPoint(screen), p.inside ? child : top);
      EXPECT_EQ(PixelOf(image, screen.x - 100, screen.y - 100), p.inside ? kChild : kParent);
      g_pressed.clear();
      tu::mouse_press(screen);
      tu::mouse_release(screen);
      ASSERT_EQ(g_pressed.size(), 1u);
      EXPECT_EQ(g_pressed[0], p.inside ? child : top);
    }
    DeleteObject(image);

    // Its own DC draws nothing outside the shape either.
    HDC dc = GetDC(child);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(child, dc);
    EXPECT_EQ(ScreenPixel(exstyle ? wr.right - 1 - 5 : wr.left + 5, wr.top + 5), RGB(255, 255, 255));
    EXPECT_EQ(ScreenPixel(wr.left + 50, wr.top + 80), kParent);
    DestroyWindow(top);
  }
}

// The region is the system's after a successful call: kept as it is (no copy), deleted when it is
// replaced or taken away and with the window. A failed call leaves it to the caller.
TEST_F(Shaped, BelongsToTheSystemOnceSet) {
  Make(0);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(child, copy), ERROR) << "no shape yet";
  EXPECT_EQ(SetWindowRgn(reinterpret_cast<HWND>(0x1234), shape, FALSE), 0);
  EXPECT_EQ(GetObjectType(shape), static_cast<DWORD>(OBJ_REGION)) << "refused: still the caller's";

  ASSERT_NE(SetWindowRgn(child, shape, FALSE), 0);
  EXPECT_EQ(GetWindowRgn(child, copy), COMPLEXREGION);
  EXPECT_TRUE(EqualRgn(copy, shape));
  EXPECT_TRUE(PtInRegion(copy, 99, 99));

  HRGN square = CreateRectRgn(0, 0, 10, 10);
  ASSERT_NE(SetWindowRgn(child, square, FALSE), 0);
  EXPECT_EQ(GetObjectType(shape), 0u) << "replaced: deleted";
  EXPECT_EQ(GetWindowRgn(child, copy), SIMPLEREGION);

  ASSERT_NE(SetWindowRgn(child, nullptr, FALSE), 0);
  EXPECT_EQ(GetObjectType(square), 0u) << "taken away: deleted";
  EXPECT_EQ(GetWindowRgn(child, copy), ERROR);

  HRGN last = CreateRectRgn(0, 0, 10, 10);
  ASSERT_NE(SetWindowRgn(child, last, FALSE), 0);
  DestroyWindow(child);
  EXPECT_EQ(GetObjectType(last), 0u) << "deleted with the window";
  DeleteObject(copy);
}

// bRedraw TRUE repaints the window and the parent's part it may uncover; FALSE leaves both valid.
TEST_F(Shaped, RedrawsOnlyWhenAsked) {
  Make(0);
  tu::pump();
  RECT r;
  ASSERT_NE(SetWindowRgn(child, shape, FALSE), 0);
  EXPECT_FALSE(GetUpdateRect(child, &r, FALSE));
  EXPECT_FALSE(GetUpdateRect(top, &r, FALSE));
  ASSERT_NE(SetWindowRgn(child, CreateRectRgn(0, 0, 20, 20), TRUE), 0);
  EXPECT_TRUE(GetUpdateRect(child, &r, FALSE));
  ASSERT_TRUE(GetUpdateRect(top, &r, FALSE));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.bottom, 150);
  tu::pump();
  // What the old triangle covered beyond the new square is the parent's colour again.
  EXPECT_EQ(ScreenPixel(100 + 50 + 30, 100 + 50 + 5), kParent);
  EXPECT_EQ(ScreenPixel(100 + 50 + 5, 100 + 50 + 5), kChild);
}

// A shaped top-level window shows what lies beneath it outside its shape.
TEST_F(Shaped, TopLevelShapeShowsTheScreenBeneath) {
  Make(0);
  ASSERT_NE(SetWindowRgn(top, CreateEllipticRgn(0, 0, 200, 200), TRUE), 0);
  tu::pump();
  EXPECT_EQ(ScreenPixel(101, 101), GetSysColor(COLOR_DESKTOP));
  EXPECT_EQ(ScreenPixel(120, 200), kParent);
  EXPECT_EQ(WindowFromPoint(POINT{101, 101}), nullptr);
  HBITMAP shot = winplat::screen_image(RECT{100, 100, 300, 300});
  EXPECT_EQ(PixelOf(shot, 1, 1), GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(PixelOf(shot, 20, 100), kParent);
  DeleteObject(shot);
}

}  // namespace
