// The same drawing on the printer and on a 32-bit DIB section: the printed page (decoded by the
// job-stream reader) carries, dot for dot, the inks of the colours the bitmap got. Hatches are
// left out (a printer's hatches are its driver's own pattern surfaces, drawn for its resolution),
// and so are slanted edges (the printer's rasteriser covers their edge dots by a rule of its own).
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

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

unsigned Inks(const jobstream::PageImage& page, LONG x, LONG y) {
  unsigned set = 0;
  for (unsigned ink = 0; ink < 4; ++ink)
    if (page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) set |= 1u << ink;
  return set;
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
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    draw(dc);
    const jobstream::PageImage page = PrintAndDecode(draw);
    ASSERT_GT(page.width, static_cast<jobstream::u32>(kW));
    EXPECT_TRUE(SameDots(page, static_cast<const uint32_t*>(p)));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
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
