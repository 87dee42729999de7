// The same drawing on the printer and on a 32-bit DIB section: the printed page (decoded by the
// job-stream reader) carries, dot for dot, the inks of the colours the bitmap got: both fill the
// pixels whose centres lie inside an outline and draw cosmetic lines through the same pixels.
// Hatches are left out (a printer's hatches are its driver's own pattern surfaces, drawn for its
// resolution), and so are styled cosmetic lines (a device sets the length of its style steps).
#include <windows.h>
#include <winplat/testing.h>

#include <bitmappng.h>
#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <cmath>
#include <functional>
#include <string>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

constexpr int kW = 640, kH = 400;

// The inks a colour of the bitmap prints as (1 << ink: cyan, magenta, yellow, black).
unsigned InksOf(uint32_t bgr) {
  switch (bgr & 0xFFFFFF) {
    case 0xFFFFFF: return 0;
    case 0xFF0000: return 2 | 4;  // red
    case 0x00FF00: return 1 | 4;  // green
    case 0x0000FF: return 1 | 2;  // blue
    case 0x000000: return 8;
    default: return 0xFF;  // a colour the sequence does not draw
  }
}

// Compares the top-left kW x kH dots of the page with the bitmap; the first few differences.
::testing::AssertionResult SameDots(const jobstream::PageImage& page, const uint32_t* bits) {
  std::string where;
  size_t bad = 0;
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) {
      const unsigned want = InksOf(bits[y * kW + x]), got = Inks(page, x, y);
      if (want != got && ++bad <= 8)
        where += " (" + std::to_string(x) + "," + std::to_string(y) + "): bitmap " + std::to_string(want) +
                 " page " + std::to_string(got);
    }
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " dots differ:" << where;
}

class BitmapPrinterAgreement : public ::testing::Test {
 protected:
  void SetUp() override { WriteRenderSettings(root_, kBuiltInColour); }

  void Check(const std::function<void(HDC)>& draw) {
    bitmappng::Canvas canvas(kW, kH);
    ASSERT_NE(canvas.bits(), nullptr);
    PatBlt(canvas.dc(), 0, 0, kW, kH, WHITENESS);
    draw(canvas.dc());
    const jobstream::PageImage page = PrintAndDecode(draw);
    ASSERT_GT(page.width, static_cast<jobstream::u32>(kW));
    EXPECT_TRUE(SameDots(page, canvas.bits()));
  }

  winplat::FreshRoot root_{true};
};

}  // namespace

TEST_F(BitmapPrinterAgreement, FillsAndClips) {
  Check([](HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT a{10, 10, 200, 120};
    FillRect(dc, &a, red);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, blue);
    Rectangle(dc, 220, 10, 400, 150);
    // PatBlt with the brush, and a region.
    SelectObject(dc, green);
    PatBlt(dc, 420, 10, 200, 60, PATCOPY);
    HRGN rgn = CreateRectRgn(420, 80, 520, 150);
    FillRgn(dc, rgn, red);
    DeleteObject(rgn);
    // A clip keeps a black fill to its rectangle.
    IntersectClipRect(dc, 50, 200, 300, 380);
    const RECT big{0, 160, 640, 400};
    FillRect(dc, &big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (HBRUSH b : {red, blue, green}) DeleteObject(b);
  });
}

TEST_F(BitmapPrinterAgreement, PathsAndWideLines) {
  Check([](HDC dc) {
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, green);
    // A path of two rectangles filled in ALTERNATE mode: the inner one stays paper.
    BeginPath(dc);
    Rectangle(dc, 40, 180, 330, 380);
    Rectangle(dc, 100, 230, 250, 330);
    EndPath(dc);
    FillPath(dc);
    LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 12, &lb, 0, nullptr);
    SelectObject(dc, wide);
    MoveToEx(dc, 20, 40, nullptr);
    LineTo(dc, 300, 40);
    LineTo(dc, 300, 150);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(wide);
    DeleteObject(green);
  });
}

// Slanted edges: the pixels whose centres lie inside, on either side, in both fill modes, clipped.
TEST_F(BitmapPrinterAgreement, SlantedPolygonsInBothFillModes) {
  for (int mode : {ALTERNATE, WINDING}) {
    SCOPED_TRACE(mode == WINDING ? "winding" : "alternate");
    Check([mode](HDC dc) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
      SelectObject(dc, GetStockObject(NULL_PEN));
      SetPolyFillMode(dc, mode);
      SelectObject(dc, red);
      const POINT star[] = {{110, 5}, {170, 190}, {12, 75}, {208, 75}, {50, 190}};
      Polygon(dc, star, 5);
      // Triangles with each edge direction: clockwise and anticlockwise, steep and shallow.
      const POINT tri[][3] = {{{230, 10}, {330, 37}, {251, 120}},
                              {{340, 120}, {437, 101}, {360, 11}},
                              {{450, 10}, {451, 130}, {629, 71}},
                              {{250, 140}, {243, 141}, {390, 199}}};
      for (const auto& t : tri) Polygon(dc, t, 3);
      // A rotated rectangle, and one of two turns (winding: its middle is covered twice).
      SelectObject(dc, blue);
      const POINT rot[] = {{60, 210}, {190, 280}, {150, 355}, {20, 285}};
      Polygon(dc, rot, 4);
      const POINT twice[] = {{300, 220}, {380, 240}, {300, 390}, {250, 240}, {380, 220}, {360, 390}, {230, 300}};
      Polygon(dc, twice, 7);
      // Clipped: a star cut by a rectangle and by a region of two rectangles.
      IntersectClipRect(dc, 420, 210, 560, 330);
      const POINT star2[] = {{500, 200}, {560, 395}, {400, 275}, {600, 275}, {440, 395}};
      Polygon(dc, star2, 5);
      SelectClipRgn(dc, nullptr);
      HRGN two = CreateRectRgn(570, 200, 600, 300);
      HRGN more = CreateRectRgn(605, 310, 640, 400);
      CombineRgn(two, two, more, RGN_OR);
      SelectClipRgn(dc, two);
      const POINT wedge[] = {{560, 210}, {639, 390}, {580, 399}};
      Polygon(dc, wedge, 3);
      SelectClipRgn(dc, nullptr);
      DeleteObject(two);
      DeleteObject(more);
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      DeleteObject(red);
      DeleteObject(blue);
    });
  }
}

// Curved outlines: ellipses, rounded rectangles, chords and pies, filled and framed.
TEST_F(BitmapPrinterAgreement, EllipsesAndRoundedRectangles) {
  Check([](HDC dc) {
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, green);
    Ellipse(dc, 10, 10, 201, 131);
    RoundRect(dc, 220, 10, 400, 150, 60, 40);
    Pie(dc, 420, 10, 630, 190, 630, 100, 420, 20);
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(dc, black);
    Ellipse(dc, 20, 180, 170, 390);
    RoundRect(dc, 200, 200, 380, 380, 30, 70);
    Chord(dc, 400, 210, 620, 390, 620, 220, 400, 380);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(black);
    DeleteObject(green);
  });
}

// Slanted lines: cosmetic pens solid and styled, and wide geometric pens with each cap and join.
TEST_F(BitmapPrinterAgreement, SlantedCosmeticAndWideLines) {
  Check([](HDC dc) {
    HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, thin);
    for (int i = 0; i < 12; ++i) {
      MoveToEx(dc, 100, 100, nullptr);
      const double a = i * 3.14159265358979 / 6 + 0.2;
      LineTo(dc, 100 + static_cast<int>(90 * std::cos(a)), 100 + static_cast<int>(90 * std::sin(a)));
    }
    MoveToEx(dc, 210, 10, nullptr);
    LineTo(dc, 390, 170);
    LineTo(dc, 230, 190);
    LineTo(dc, 210, 10);
    const struct {
      DWORD style;
      int width;
      COLORREF colour;
    } wide[] = {{PS_ENDCAP_FLAT | PS_JOIN_MITER, 9, RGB(255, 0, 0)},
                {PS_ENDCAP_ROUND | PS_JOIN_ROUND, 14, RGB(0, 255, 0)},
                {PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 7, RGB(0, 0, 0)}};
    int y = 210;
    for (const auto& w : wide) {
      LOGBRUSH lb{BS_SOLID, w.colour, 0};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | w.style, w.width, &lb, 0, nullptr);
      SelectObject(dc, pen);
      const POINT pts[] = {{20, y}, {170, y + 50}, {260, y - 5}, {330, y + 60}};
      Polyline(dc, pts, 4);
      SelectObject(dc, GetStockObject(BLACK_PEN));
      DeleteObject(pen);
      y += 60;
    }
    // Clipped wide and thin lines.
    IntersectClipRect(dc, 420, 20, 600, 300);
    LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 11, &lb, 0, nullptr);
    SelectObject(dc, pen);
    MoveToEx(dc, 400, 10, nullptr);
    LineTo(dc, 630, 390);
    SelectObject(dc, thin);
    MoveToEx(dc, 630, 5, nullptr);
    LineTo(dc, 405, 350);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(thin);
  });
}

// Calls the driver does not draw itself (AlphaBlend, GradientFill, PlgBlt) reach the page as the
// engine draws them on a bitmap, and leave alone the dots they do not touch: a blend's fully
// transparent pixels and what lies outside a gradient's triangles or a parallelogram.
TEST_F(BitmapPrinterAgreement, BlendsGradientsAndParallelogramsPrint) {
  Check([](HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT under{10, 10, 630, 390};
    FillRect(dc, &under, red);
    DeleteObject(red);

    // A 32-bit source: blue (alpha 255) in a checker of 8-pixel squares, the rest fully
    // transparent (premultiplied zero).
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -64;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    auto* px = static_cast<uint32_t*>(p);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) px[y * 64 + x] = ((x / 8 + y / 8) % 2) ? 0xFF0000FFu : 0u;
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, bm);
    const BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(AlphaBlend(dc, 30, 30, 128, 128, src, 0, 0, 64, 64, per_pixel));
    const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
    EXPECT_TRUE(AlphaBlend(dc, 200, 30, 64, 64, src, 0, 0, 64, 64, opaque));

    // PlgBlt of the source onto a slanted parallelogram.
    const POINT plg[3] = {{350, 40}, {450, 80}, {320, 150}};
    EXPECT_TRUE(PlgBlt(dc, plg, src, 0, 0, 64, 64, nullptr, 0, 0));
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(bm);

    // Gradients of one colour: a rectangle and two triangles.
    TRIVERTEX v[] = {{40, 200, 0, 0xFF00, 0, 0},     {240, 260, 0, 0xFF00, 0, 0},
                     {300, 190, 0, 0, 0, 0},          {480, 230, 0, 0, 0, 0},
                     {330, 370, 0, 0, 0, 0},          {600, 380, 0, 0, 0, 0}};
    GRADIENT_RECT rect{0, 1};
    EXPECT_TRUE(GradientFill(dc, v, 6, &rect, 1, GRADIENT_FILL_RECT_H));
    GRADIENT_TRIANGLE tris[] = {{2, 3, 4}, {3, 4, 5}};
    EXPECT_TRUE(GradientFill(dc, v, 6, tris, 2, GRADIENT_FILL_TRIANGLE));
  });
}
