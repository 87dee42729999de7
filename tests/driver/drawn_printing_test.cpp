// Vector drawing printed end to end: an application draws known shapes through GDI on the
// installed printer, the driver records them, the render library rasterises them, and the job
// the simulated printer received is decoded by the job-stream reader. The decoded page must show
// exactly what was drawn.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "transport_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };

// Prints one page drawn by `draw` (device pixels, MM_TEXT) and decodes the job's first page.
jobstream::PageImage PrintAndDecode(const std::function<void(HDC)>& draw, const DEVMODEW* settings = nullptr) {
  jobstream::PageImage image;
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, settings);
  EXPECT_NE(dc, nullptr);
  if (!dc) return image;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Shapes";
  EXPECT_GT(StartDocW(dc, &di), 0);
  EXPECT_GT(StartPage(dc), 0);
  draw(dc);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::string job = LastReceivedJob();
  const std::vector<jobstream::u8> bytes(job.begin(), job.end());
  jobstream::Job parsed;
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(bytes, &parsed, &error)) << error;
  if (parsed.pages.empty()) return image;
  EXPECT_TRUE(jobstream::DecodePage(bytes, parsed.pages[0], &image, &error)) << error;
  return image;
}

// The inks at a dot, as a bit set (1 << ink), a dot counting when it carries any coverage.
unsigned Inks(const jobstream::PageImage& page, LONG x, LONG y) {
  unsigned set = 0;
  for (unsigned ink = 0; ink < 4; ++ink)
    if (page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) set |= 1u << ink;
  return set;
}

constexpr unsigned kRedInks = (1u << kMagenta) | (1u << kYellow);
constexpr unsigned kGreenInks = (1u << kCyan) | (1u << kYellow);
constexpr unsigned kBlueInks = (1u << kCyan) | (1u << kMagenta);
constexpr unsigned kBlackInks = 1u << kBlack;

// Every dot of the rectangle carries exactly `inks`.
::testing::AssertionResult AreaIs(const jobstream::PageImage& page, const RECT& r, unsigned inks) {
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      if (Inks(page, x, y) != inks)
        return ::testing::AssertionFailure() << "dot (" << x << ", " << y << ") has inks " << Inks(page, x, y)
                                             << ", expected " << inks;
  return ::testing::AssertionSuccess();
}

// The bounding box of the dots carrying `inks` exactly within the search rectangle.
RECT BoxOf(const jobstream::PageImage& page, const RECT& search, unsigned inks) {
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (LONG y = search.top; y < search.bottom; ++y)
    for (LONG x = search.left; x < search.right; ++x)
      if (Inks(page, x, y) == inks) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class DrawnPrinting : public ::testing::Test {
 protected:
  winplat::FreshRoot root_{true};
};

// Axis-aligned shapes land on exactly the dots GDI gives them, in the inks of their colours,
// with paper around them; the band boundaries (every 256 rows) leave no seam.
TEST_F(DrawnPrinting, AxisAlignedShapesPrintOnTheirDots) {
  const RECT red{100, 100, 400, 300}, green{500, 200, 800, 600}, blue{900, 240, 1200, 280};
  const RECT clip{100, 700, 300, 900};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HBRUSH r = CreateSolidBrush(RGB(255, 0, 0)), g = CreateSolidBrush(RGB(0, 255, 0)),
           b = CreateSolidBrush(RGB(0, 0, 255)), k = CreateSolidBrush(RGB(0, 0, 0));
    EXPECT_TRUE(FillRect(dc, &red, r));
    EXPECT_TRUE(FillRect(dc, &green, g));  // crosses the band boundary at row 256
    // A rectangle without an outline fills its inside, right and bottom edges excluded.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, b);
    EXPECT_TRUE(Rectangle(dc, blue.left, blue.top, blue.right + 1, blue.bottom + 1));
    // A fill larger than the clip prints only inside it.
    EXPECT_NE(IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom), ERROR);
    const RECT big{0, 600, 1000, 1000};
    EXPECT_TRUE(FillRect(dc, &big, k));
    for (HBRUSH h : {r, g, b, k}) DeleteObject(h);
  });
  ASSERT_GT(page.width, 1300u);
  ASSERT_GT(page.height, 1100u);
  EXPECT_TRUE(AreaIs(page, red, kRedInks));
  EXPECT_TRUE(AreaIs(page, green, kGreenInks));
  EXPECT_TRUE(AreaIs(page, blue, kBlueInks));
  EXPECT_TRUE(AreaIs(page, clip, kBlackInks));
  const RECT search{0, 0, 1300, 1100};
  EXPECT_TRUE(SameRect(BoxOf(page, search, kRedInks), red));
  EXPECT_TRUE(SameRect(BoxOf(page, search, kGreenInks), green));
  EXPECT_TRUE(SameRect(BoxOf(page, search, kBlueInks), blue));
  EXPECT_TRUE(SameRect(BoxOf(page, search, kBlackInks), clip));
  // Nothing else is inked.
  size_t inked = 0;
  for (LONG y = 0; y < 1100; ++y)
    for (LONG x = 0; x < 1300; ++x)
      if (Inks(page, x, y)) ++inked;
  auto area = [](const RECT& q) { return static_cast<size_t>((q.right - q.left) * (q.bottom - q.top)); };
  EXPECT_EQ(inked, area(red) + area(green) + area(blue) + area(clip));
}

// Red as a fill, as a wide geometric line and as a hatch prints as magenta and yellow dots, and
// nothing but those.
TEST_F(DrawnPrinting, RedIsMagentaAndYellowAsFillWideLineAndHatch) {
  const RECT fill{100, 100, 300, 200}, hatch{100, 600, 400, 900};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HBRUSH solid = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &fill, solid);
    LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 40, &lb, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, wide);
    MoveToEx(dc, 100, 400, nullptr);
    LineTo(dc, 900, 400);
    SelectObject(dc, GetStockObject(NULL_PEN));
    DeleteObject(wide);
    HBRUSH hatched = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, hatched);
    Rectangle(dc, hatch.left, hatch.top, hatch.right, hatch.bottom);
    SelectObject(dc, old);
    DeleteObject(solid);
    DeleteObject(hatched);
  });
  ASSERT_GT(page.width, 1000u);
  EXPECT_TRUE(AreaIs(page, fill, kRedInks));
  // The wide line: 40 rows around y = 400 carry red along the middle of its length.
  EXPECT_TRUE(AreaIs(page, RECT{200, 385, 800, 415}, kRedInks));
  size_t hatchRed = 0, hatchOther = 0;
  for (LONG y = hatch.top + 2; y < hatch.bottom - 2; ++y)
    for (LONG x = hatch.left + 2; x < hatch.right - 2; ++x) {
      const unsigned inks = Inks(page, x, y);
      if (inks == kRedInks) ++hatchRed;
      else if (inks) ++hatchOther;
    }
  EXPECT_GT(hatchRed, 1000u);
  EXPECT_EQ(hatchOther, 0u);
  for (LONG y = 0; y < 1000; ++y)
    for (LONG x = 0; x < 1000; ++x) {
      const unsigned inks = Inks(page, x, y);
      ASSERT_TRUE(inks == 0 || inks == kRedInks) << "(" << x << ", " << y << ") has inks " << inks;
    }
}

// Polygons under both fill rules: the star's centre is empty under the even-odd rule and inked
// under the winding rule; a filled polygon includes its top row and excludes its bottom row.
TEST_F(DrawnPrinting, PolygonsFollowTheirFillRule) {
  auto Star = [](LONG cx, LONG cy) {
    std::vector<POINT> p;
    const double r = 200;
    for (int i = 0; i < 5; ++i) {
      const double a = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
      p.push_back(POINT{cx + static_cast<LONG>(r * std::cos(a)), cy + static_cast<LONG>(r * std::sin(a))});
    }
    return p;
  };
  const std::vector<POINT> left = Star(300, 400), right = Star(800, 400);
  const POINT square[4] = {{1000, 100}, {1100, 100}, {1100, 200}, {1000, 200}};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HBRUSH k = CreateSolidBrush(RGB(0, 0, 0));
    SelectObject(dc, k);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, ALTERNATE);
    Polygon(dc, left.data(), 5);
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, right.data(), 5);
    Polygon(dc, square, 4);
    DeleteObject(k);
  });
  ASSERT_GT(page.width, 1200u);
  EXPECT_EQ(Inks(page, 300, 410), 0u);          // the even-odd star's centre
  EXPECT_EQ(Inks(page, 800, 410), kBlackInks);  // the winding star's centre
  EXPECT_EQ(Inks(page, 300, 260), kBlackInks);  // a point of each star
  EXPECT_EQ(Inks(page, 800, 260), kBlackInks);
  EXPECT_TRUE(SameRect(BoxOf(page, RECT{950, 50, 1150, 250}, kBlackInks), RECT{1000, 100, 1100, 200}));
}

// The spooler hands out the driver's whole default record, so an application can change the
// driver's own settings: monochrome output carries the K plane only.
TEST_F(DrawnPrinting, MonochromeSettingsPrintBlackOnly) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(XPSDEVMODE)));
  std::vector<BYTE> record(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
  ASSERT_GT(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrinter), dm, nullptr, DM_OUT_BUFFER), 0);
  ClosePrinter(h);
  EXPECT_EQ(dm->dmDriverExtra, sizeof(XPSDEVMODE) - sizeof(DEVMODEW));
  dm->dmColor = DMCOLOR_MONOCHROME;
  const RECT red{100, 100, 300, 200};
  const jobstream::PageImage page = PrintAndDecode(
      [&](HDC dc) {
        HBRUSH r = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &red, r);
        DeleteObject(r);
      },
      dm);
  EXPECT_TRUE(page.has(kBlack));
  EXPECT_FALSE(page.has(kCyan) || page.has(kMagenta) || page.has(kYellow));
  EXPECT_TRUE(AreaIs(page, red, kBlackInks));
}

// The driver and the render library read BandHeight from one settings file, each in its own way:
// the driver takes no band height that needs more than 200 bands for the sheet (16 lines on A4),
// and the render library's reader matches a key by its first letters ("BandHeightX"). Whatever
// the library makes of the setting, the page prints as the driver cut it, every dot in place.
TEST_F(DrawnPrinting, BandHeightSettingsThatDisagreePrintEveryDotInPlace) {
  for (const char* settings : {"[RENDER_DEBUG]\nBandHeight=16\n", "[RENDER_DEBUG]\nBandHeightX=8\nBandHeight=64\n"}) {
    SCOPED_TRACE(settings);
    {
      std::ofstream file(root_.host("Windows/System32/spool/drivers/x64/3/RC8800CFG.ini"),
                         std::ios::binary | std::ios::trunc);
      file << settings;
    }
    const RECT red{100, 100, 400, 300}, green{500, 200, 800, 3000}, black{1000, 6000, 1200, 6400};
    const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
      HBRUSH r = CreateSolidBrush(RGB(255, 0, 0)), g = CreateSolidBrush(RGB(0, 255, 0)),
             k = CreateSolidBrush(RGB(0, 0, 0));
      EXPECT_TRUE(FillRect(dc, &red, r));
      EXPECT_TRUE(FillRect(dc, &green, g));  // across many bands of either height
      EXPECT_TRUE(FillRect(dc, &black, k));  // near the page's end
      for (HBRUSH h : {r, g, k}) DeleteObject(h);
    });
    ASSERT_GE(page.height, 6400u);
    const RECT search{0, 0, 1300, static_cast<LONG>(page.height)};
    EXPECT_TRUE(SameRect(BoxOf(page, search, kRedInks), red));
    EXPECT_TRUE(SameRect(BoxOf(page, search, kGreenInks), green));
    EXPECT_TRUE(SameRect(BoxOf(page, search, kBlackInks), black));
    EXPECT_TRUE(AreaIs(page, red, kRedInks));
    EXPECT_TRUE(AreaIs(page, green, kGreenInks));
    EXPECT_TRUE(AreaIs(page, black, kBlackInks));
  }
}

}  // namespace
