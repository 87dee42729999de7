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
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };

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
  void SetUp() override { WriteRenderSettings(root_, kBuiltInColour); }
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
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (HBRUSH h : {r, g, b, k}) EXPECT_TRUE(DeleteObject(h));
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
    HGDIOBJ oldBrush = SelectObject(dc, hatched);
    Rectangle(dc, hatch.left, hatch.top, hatch.right, hatch.bottom);
    SelectObject(dc, old);
    SelectObject(dc, oldBrush);
    EXPECT_TRUE(DeleteObject(solid));
    EXPECT_TRUE(DeleteObject(hatched));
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
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(k));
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
  std::vector<BYTE> record = DefaultRecord();
  ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
  auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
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

// Cosmetic lines stop at the right and bottom edges of their clip, which GDI leaves outside it:
// under a clip rectangle on an upright and on a turned page, and under a region of two rectangles.
TEST_F(DrawnPrinting, CosmeticLinesStopAtTheClipsRightAndBottomEdges) {
  const RECT upper{100, 100, 300, 200}, lower{100, 200, 400, 300};
  const struct {
    const char* name;
    bool landscape;
    bool region;  // the two rectangles, else IntersectClipRect(100, 100, 300, 300)
  } cases[] = {{"clip rectangle", false, false}, {"clip rectangle, landscape", true, false},
               {"clip region", false, true}};
  // Lines across both clips, along and just beyond their edges, and a diagonal through a corner.
  const struct {
    POINT from, to;
  } lines[] = {{{0, 150}, {1000, 150}}, {{0, 250}, {1000, 250}}, {{0, 299}, {1000, 299}}, {{0, 300}, {1000, 300}},
               {{200, 0}, {200, 1000}}, {{299, 0}, {299, 1000}}, {{300, 0}, {300, 1000}},
               {{350, 0}, {350, 1000}}, {{0, 0}, {1000, 1000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> record = DefaultRecord();
    ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const jobstream::PageImage page = PrintAndDecode(
        [&](HDC dc) {
          if (c.region) {
            HRGN a = CreateRectRgnIndirect(&upper), b = CreateRectRgnIndirect(&lower);
            EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
            EXPECT_NE(SelectClipRgn(dc, a), ERROR);
            DeleteObject(a);
            DeleteObject(b);
          } else {
            EXPECT_NE(IntersectClipRect(dc, 100, 100, 300, 300), ERROR);
          }
          SelectObject(dc, GetStockObject(BLACK_PEN));
          for (const auto& l : lines) {
            MoveToEx(dc, l.from.x, l.from.y, nullptr);
            LineTo(dc, l.to.x, l.to.y);
          }
        },
        dm);
    ASSERT_GT(page.width, 1100u);
    ASSERT_GT(page.height, 1100u);
    // The dots GDI's clip lets through, in page coordinates; the line's end point is never drawn.
    auto inside = [&](LONG x, LONG y) {
      auto in = [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
      return c.region ? in(upper) || in(lower) : x >= 100 && x < 300 && y >= 100 && y < 300;
    };
    std::set<std::pair<LONG, LONG>> want;
    for (const auto& l : lines)
      for (LONG k = 0; k < 1000; ++k) {
        const LONG x = l.from.x == l.to.x ? l.from.x : k, y = l.from.y == l.to.y ? l.from.y : k;
        if (inside(x, y)) want.insert({x, y});
      }
    // A turned page puts the page's (x, y) at the sheet's (y, height - x).
    const LONG h = static_cast<LONG>(page.height);
    auto toSheet = [&](LONG x, LONG y) { return c.landscape ? std::pair<LONG, LONG>{y, h - x} : std::pair<LONG, LONG>{x, y}; };
    std::set<std::pair<LONG, LONG>> wantOnSheet, got;
    for (const auto& [x, y] : want) wantOnSheet.insert(toSheet(x, y));
    size_t otherInks = 0;
    for (LONG y = c.landscape ? h - 1100 : 0; y < (c.landscape ? h : 1100); ++y)
      for (LONG x = 0; x < 1100; ++x) {
        const unsigned inks = Inks(page, x, y);
        if (inks == kBlackInks) got.insert({x, y});
        else if (inks) ++otherInks;
      }
    EXPECT_EQ(otherInks, 0u);
    EXPECT_EQ(got.size(), wantOnSheet.size());
    EXPECT_EQ(got, wantOnSheet);
  }
}


// The largest poster (4 x 4 tiles) of the papers whose poster would outgrow 16-bit sheet
// coordinates prints its far corner: a square against the page's right and bottom edges, a line
// above it and a line left of it come out whole in the last tile. Such a poster is enlarged only
// as far as its coordinates can carry it, so nothing of its far part is lost. (Every paper's
// poster sheet is checked against the limit by the device settings tests; rendering sixteen tiles
// takes long, so only these papers go all the way to the printer here.)
TEST_F(DrawnPrinting, LargestPosterPrintsItsFarCorner) {
  // Legal, A3 and 11 x 17 in (DMPAPER_LEGAL, DMPAPER_A3, DMPAPER_11X17).
  const short papers[] = {5, 8, 17};
  // The corner drawn in page coordinates relative to (right - 250, bottom - 250): the square
  // [50, 250) x [50, 250), the row 0 and the column 0 over the same stretch.
  constexpr LONG kSquare = 200, kCorner = 250;
  for (short paper : papers) {
    SCOPED_TRACE(testing::Message() << "paper " << paper);
    std::vector<BYTE> record = DefaultRecord();
    ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
    auto* full = reinterpret_cast<XPSDEVMODE*>(record.data());
    full->dm.dmPaperSize = paper;
    full->oem.PosterPrint = 1;
    full->oem.PosterType = 2;
    LONG width = 0, height = 0;
    const std::vector<jobstream::PageImage> tiles = PrintAndDecodePages(
        [&](HDC dc) {
          width = GetDeviceCaps(dc, HORZRES);
          height = GetDeviceCaps(dc, VERTRES);
          HBRUSH k = CreateSolidBrush(RGB(0, 0, 0));
          const RECT square{width - kSquare, height - kSquare, width, height};
          FillRect(dc, &square, k);
          DeleteObject(k);
          SelectObject(dc, GetStockObject(BLACK_PEN));
          MoveToEx(dc, width - kSquare, height - kCorner, nullptr);
          LineTo(dc, width, height - kCorner);
          MoveToEx(dc, width - kCorner, height - kSquare, nullptr);
          LineTo(dc, width - kCorner, height);
        },
        1, reinterpret_cast<DEVMODEW*>(record.data()));
    ASSERT_EQ(tiles.size(), 16u);
    // The page is four times the paper's printable area, or as near as the coordinates allow.
    EXPECT_GT(width, 4 * 2000);
    EXPECT_LE(width, 32767);
    EXPECT_LE(height, 32767);
    const jobstream::PageImage& last = tiles.back();
    const RECT box = BoxOf(last, RECT{0, 0, static_cast<LONG>(last.width), static_cast<LONG>(last.height)}, kBlackInks);
    ASSERT_EQ(box.right - box.left, kCorner);
    ASSERT_EQ(box.bottom - box.top, kCorner);
    const LONG edge = kCorner - kSquare;
    EXPECT_TRUE(AreaIs(last, RECT{box.left + edge, box.top + edge, box.right, box.bottom}, kBlackInks));
    EXPECT_TRUE(AreaIs(last, RECT{box.left + edge, box.top, box.right, box.top + 1}, kBlackInks));
    EXPECT_TRUE(AreaIs(last, RECT{box.left, box.top + edge, box.left + 1, box.bottom}, kBlackInks));
    size_t inked = 0;
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x)
        if (Inks(last, x, y)) ++inked;
    EXPECT_EQ(inked, static_cast<size_t>(kSquare * kSquare + 2 * kSquare));
  }
}

// A reset of the device context between two pages of one N-up sheet, with the same settings:
// the page after it draws with its own pattern. The sheet's pattern entries are found by their
// number, so the pages on both sides of the reset number them in one sequence. Four pages per
// sheet, order 0: page 1 lands in the top-left cell, page 2 in the top-right one.
TEST_F(DrawnPrinting, PatternAfterAResetInTheMiddleOfASheetIsItsOwn) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(XPSDEVMODE)));
  std::vector<BYTE> record(static_cast<size_t>(size));
  auto* xps = reinterpret_cast<XPSDEVMODE*>(record.data());
  ASSERT_GT(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrinter), &xps->dm, nullptr, DM_OUT_BUFFER), 0);
  ClosePrinter(h);
  xps->oem.MultipleUp = 4;

  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &xps->dm);
  ASSERT_NE(dc, nullptr);
  const RECT area{100, 100, 500, 500};
  auto drawHatch = [&](int style) {
    HBRUSH hatch = CreateHatchBrush(style, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(FillRect(dc, &area, hatch));
    DeleteObject(hatch);
  };
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Reset";
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  drawHatch(HS_HORIZONTAL);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_EQ(ResetDCW(dc, &xps->dm), dc);
  ASSERT_GT(StartPage(dc), 0);
  drawHatch(HS_VERTICAL);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::vector<jobstream::PageImage> pages = DecodeLastJob();
  ASSERT_EQ(pages.size(), 1u);
  const jobstream::PageImage& sheet = pages[0];
  const LONG w = static_cast<LONG>(sheet.width), hgt = static_cast<LONG>(sheet.height);
  ASSERT_GT(w, 2000);

  // The hatch of the cell: lines along rows (every row inked whole or not at all) or along
  // columns, within the box of the cell's black dots.
  struct Lines {
    bool alongRows = true, alongColumns = true;
  };
  auto linesIn = [&](const RECT& cell) {
    Lines l;
    const RECT box = BoxOf(sheet, cell, kBlackInks);
    EXPECT_LT(box.left, box.right);
    if (box.left >= box.right) return Lines{false, false};
    // Lines 2 dots thick every 8 dots: about a quarter of the box is inked.
    size_t inked = 0;
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x) {
        const bool dot = Inks(sheet, x, y) == kBlackInks;
        inked += dot;
        if (dot != (Inks(sheet, box.left, y) == kBlackInks)) l.alongRows = false;
        if (dot != (Inks(sheet, x, box.top) == kBlackInks)) l.alongColumns = false;
      }
    const size_t all = static_cast<size_t>(box.right - box.left) * static_cast<size_t>(box.bottom - box.top);
    EXPECT_GT(inked * 5, all);
    EXPECT_LT(inked * 3, all);
    return l;
  };
  const Lines first = linesIn(RECT{0, 0, w / 2, hgt / 2});
  EXPECT_TRUE(first.alongRows);
  EXPECT_FALSE(first.alongColumns);
  const Lines second = linesIn(RECT{w / 2, 0, w, hgt / 2});
  EXPECT_TRUE(second.alongColumns);
  EXPECT_FALSE(second.alongRows);
}

// The driver and the render library read BandHeight from one settings file, each in its own way:
// the driver takes no band height that needs more than 200 bands for the sheet (16 lines on A4),
// and the render library's reader matches a key by its first letters ("BandHeightX"). Whatever
// the library makes of the setting, the page prints as the driver cut it, every dot in place.
TEST_F(DrawnPrinting, BandHeightSettingsThatDisagreePrintEveryDotInPlace) {
  for (const char* settings : {"[RENDER_DEBUG]\nBandHeight=16\nUseTavrelCMS=0\n",
                               "[RENDER_DEBUG]\nBandHeightX=8\nBandHeight=64\nUseTavrelCMS=0\n"}) {
    SCOPED_TRACE(settings);
    WriteRenderSettings(root_, settings);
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
