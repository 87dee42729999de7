// A booklet printed end to end: an application draws its pages through GDI, the driver keeps them
// and sends them in booklet order, the render library puts each pair on one sheet side, and the
// job the simulated printer received is decoded by the job-stream reader. Every side must be the
// paper turned across, its two halves each carrying its page upright, in the order that folds into
// the booklet.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

// Each page carries a bar of 300 x 100 pixels at (100, 100), its top left corner, and under it
// its number as a row of squares of 64 pixels, 120 pixels apart.
constexpr LONG kBarLeft = 100, kBarTop = 100, kBarWidth = 300, kBarHeight = 100;

void DrawPage(HDC dc, int number) {
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT bar{kBarLeft, kBarTop, kBarLeft + kBarWidth, kBarTop + kBarHeight};
  EXPECT_TRUE(FillRect(dc, &bar, black));
  for (int i = 0; i < number; ++i) {
    const RECT square{100 + i * 120, 300, 164 + i * 120, 364};
    EXPECT_TRUE(FillRect(dc, &square, black));
  }
}

// What one half of a decoded side shows: the bounding boxes of the inked areas in its upper half
// (black dots joined along rows and columns), where every mark of an upright or quarter-turned
// page lies.
struct Box {
  LONG left, top, right, bottom;
  LONG width() const { return right - left; }
  LONG height() const { return bottom - top; }
};

std::vector<Box> BoxesIn(const jobstream::PageImage& image, LONG from, LONG to) {
  std::vector<Box> boxes;
  const RECT upper{from, 0, to, static_cast<LONG>(image.height / 2)};
  for (const RECT& r : InkedAreas(image, upper, 1u << jobstream::kBlack)) boxes.push_back(Box{r.left, r.top, r.right, r.bottom});
  return boxes;
}

struct Half {
  int number = 0;   // squares: the page's number
  Box bar{};        // the largest box: the page's bar
};

Half ReadHalf(const jobstream::PageImage& image, LONG from, LONG to) {
  Half half;
  const std::vector<Box> boxes = BoxesIn(image, from, to);
  for (const Box& b : boxes) {
    if (b.width() * b.height() > half.bar.width() * half.bar.height()) half.bar = b;
  }
  for (const Box& b : boxes)
    if (b.width() < kBarHeight && b.height() < kBarHeight) ++half.number;
  return half;
}

struct PaperCase {
  const char* name;
  short paper;
  short orientation;
  jobstream::u16 longSide, shortSide;  // the paper in 600-dpi dots
};

class BookletPrinting : public ::testing::TestWithParam<PaperCase> {
 protected:
  winplat::FreshRoot root_{true};
};

// Eight pages on A4 and on Letter: four sides of the paper turned across, sent 8|1, 2|7, 6|3,
// 4|5, each half holding its page upright, the second page half the printable width to the right
// of the first. A landscape document's pages are turned onto their halves, their tops to the right.
TEST_P(BookletPrinting, EightPagesMakeFourSidesOfThePaperTurnedAcross) {
  const PaperCase& c = GetParam();
  std::vector<BYTE> record = DefaultRecord();
  ASSERT_FALSE(record.empty());
  auto* xps = reinterpret_cast<XPSDEVMODE*>(record.data());
  xps->oem.BookletPrint = 1;
  xps->dm.dmDuplex = DMDUP_HORIZONTAL;
  xps->dm.dmPaperSize = c.paper;
  xps->dm.dmOrientation = c.orientation;
  const bool landscape = c.orientation == DMORIENT_LANDSCAPE;

  HDC dc = CreateDCW(u"WINSPOOL", kPrintedPrinter, nullptr, &xps->dm);
  ASSERT_NE(dc, nullptr);
  // The application sees one page as it is drawn: upright, or lying for a landscape document.
  const int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  EXPECT_EQ(horz < vert, !landscape) << horz << " x " << vert;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"booklet";
  ASSERT_GT(StartDocW(dc, &di), 0);
  for (int p = 1; p <= 8; ++p) {
    ASSERT_GT(StartPage(dc), 0);
    DrawPage(dc, p);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));

  const std::string job = LastReceivedJob();
  const std::vector<jobstream::u8> bytes(job.begin(), job.end());
  jobstream::Job parsed;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(bytes, &parsed, &error)) << error;
  EXPECT_EQ(parsed.job_flags & 0x08, 0x08);
  ASSERT_EQ(parsed.pages.size(), 4u);

  const LONG margin = 94;
  const LONG printableWidth = c.longSide - 2 * margin, printableHeight = c.shortSide - 2 * margin;
  const int order[4][2] = {{8, 1}, {2, 7}, {6, 3}, {4, 5}};
  std::vector<LONG> offsets;
  for (size_t s = 0; s < parsed.pages.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "side " << s + 1);
    const jobstream::Page& side = parsed.pages[s];
    // The header names the paper turned across and the two pages' printable area.
    EXPECT_EQ(side.paper_width, c.longSide);
    EXPECT_EQ(side.paper_height, c.shortSide);
    EXPECT_EQ(side.page_width, printableWidth);
    EXPECT_EQ(side.page_height, printableHeight);
    jobstream::PageImage image;
    ASSERT_TRUE(jobstream::DecodePage(bytes, side, &image, &error)) << error;
    EXPECT_EQ(image.height, static_cast<jobstream::u32>(printableHeight));
    // The raster holds both halves, each rounded up to whole 32-dot words, and fits the paper.
    EXPECT_GE(image.width, static_cast<jobstream::u32>(printableWidth));
    EXPECT_LT(image.width, static_cast<jobstream::u32>(printableWidth + 64));
    EXPECT_LE(image.width + margin, c.longSide);

    const LONG middle = static_cast<LONG>(image.width / 2);
    const Half halves[2] = {ReadHalf(image, 0, middle), ReadHalf(image, middle, static_cast<LONG>(image.width))};
    for (int h = 0; h < 2; ++h) {
      SCOPED_TRACE(h == 0 ? "left half" : "right half");
      const Half& half = halves[h];
      EXPECT_EQ(half.number, order[s][h]);
      const LONG halfLeft = h == 0 ? 0 : middle, halfRight = h == 0 ? middle : static_cast<LONG>(image.width);
      if (!landscape) {
        // Upright: the bar lies across, at the top left of its half.
        EXPECT_EQ(half.bar.width(), kBarWidth);
        EXPECT_EQ(half.bar.height(), kBarHeight);
        EXPECT_LT(half.bar.left - halfLeft, (halfRight - halfLeft) / 4);
        EXPECT_LT(half.bar.top, printableHeight / 4);
      } else {
        // Turned a quarter, the page's top to the right: the bar stands, at the top right.
        EXPECT_EQ(half.bar.width(), kBarHeight);
        EXPECT_EQ(half.bar.height(), kBarWidth);
        EXPECT_GT(half.bar.right - halfLeft, 3 * (halfRight - halfLeft) / 4);
        EXPECT_LT(half.bar.top, printableHeight / 4);
      }
    }
    // The second page starts right after the first page's half of the printable width.
    offsets.push_back(halves[1].bar.left - halves[0].bar.left);
    EXPECT_NEAR(static_cast<double>(offsets.back()), printableWidth / 2.0, 8.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Papers, BookletPrinting,
                         ::testing::Values(PaperCase{"A4", DMPAPER_A4, DMORIENT_PORTRAIT, 7016, 4960},
                                           PaperCase{"Letter", DMPAPER_LETTER, DMORIENT_PORTRAIT, 6600, 5100},
                                           PaperCase{"A4landscape", DMPAPER_A4, DMORIENT_LANDSCAPE, 7016, 4960}),
                         [](const ::testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

}  // namespace
