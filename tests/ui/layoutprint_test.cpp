// The Layout page's choices printed: the record the preferences return is given to an application
// that prints a numbered document, and the job the simulated printer received is read back. Each
// page carries its number as a row of squares, so a sheet's cells say which pages they hold.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "preferences_sheet.h"
#include "printed_pages.h"
#include "stored_pictures.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

constexpr int kTab = 0x3020;
constexpr int kCopies = 1019, kCollate = 1008, kLongEdge = 1125;
constexpr int kPages = 1044, kBorder = 1393, kPoster = 1478, kBooklet = 1479, kOptions = 1389, kCover = 1394;
constexpr LONG kSquare = 64, kPitch = 120;

XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

// Page n: n squares in a row near its top left corner.
void DrawNumber(HDC dc, int n) {
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int i = 0; i < n; ++i) {
    const RECT square{200 + i * kPitch, 200, 200 + i * kPitch + kSquare, 200 + kSquare};
    FillRect(dc, &square, black);
  }
}

// Prints a document of `count` numbered pages with the record; the job read back.
PrintedJob PrintNumbered(std::vector<BYTE>& record, int count) {
  int page = 0;
  return PrintJob(&Record(record)->dm, count, [&page](HDC dc) { DrawNumber(dc, ++page); });
}

// What a cell of a sheet shows: the number of its page (its small squares) and whether a frame
// (an area as large as most of the cell) surrounds it.
struct Cell {
  int number = 0;
  bool framed = false;
};
Cell ReadCell(const jobstream::PageImage& image, const RECT& part) {
  Cell c;
  for (const RECT& a : InkedAreas(image, part)) {
    const LONG w = a.right - a.left, h = a.bottom - a.top;
    if (w < kSquare * 2 && h < kSquare * 2) ++c.number;
    else if (w > (part.right - part.left) / 2 && h > (part.bottom - part.top) / 2) c.framed = true;
  }
  return c;
}

struct LayoutPrinting : PreferencesSheetTest {
  // The preferences opened with a record, the steps taken, OK pressed; the record returned.
  std::vector<BYTE> Choose(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
    steps(s);
    s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
    s.click(IDOK);
    return RunSheet(s, in, IDOK);
  }
  void SetUp() override {
    PreferencesSheetTest::SetUp();
    WriteRenderSettings(root, kBuiltInColour);
  }
};

}  // namespace

// Two collated copies, long edge and 4 pages per sheet with borders: an 8-page document comes out
// as two copies of one two-sided sheet, pages 1 to 4 on the front and 5 to 8 on the back, each in
// its cell from the top left, right then down, framed.
TEST_F(LayoutPrinting, FourPagesPerSheetTwoSidedInTwoCollatedCopies) {
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmCollate = 0, Record(in)->dm.dmDuplex = 1, Record(in)->dm.dmPaperSize = DMPAPER_A4;
  std::vector<BYTE> out = Choose(in, [](tu::Script& s) {
    s.type(kCopies, u"2", true);
    s.click(kCollate);
    s.click(kLongEdge);
    s.pick(kTab, 2);
    s.wait_for(tu::Query(u"ComboBox", {}, kPages));
    s.pick(kPages, 2);
    s.pick(kBorder, 1);
  });
  ASSERT_EQ(Record(out)->oem.MultipleUp, 4);
  const PrintedJob printed = PrintNumbered(out, 8);
  SCOPED_TRACE(jobstream::FormatSheets(printed.job));
  ASSERT_EQ(printed.images.size(), 4u);
  for (size_t side = 0; side < printed.images.size(); ++side) {
    SCOPED_TRACE(testing::Message() << "side " << side);
    const jobstream::PageImage& image = printed.images[side];
    const LONG w = static_cast<LONG>(image.width), h = static_cast<LONG>(image.height);
    const RECT cells[4] = {{0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {0, h / 2, w / 2, h}, {w / 2, h / 2, w, h}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "cell " << i);
      const Cell cell = ReadCell(image, cells[i]);
      // A back side goes to the printer turned, its bottom band first: its first cell is the last
      // one of the decoded image.
      const int at = side % 2 ? 3 - i : i;
      EXPECT_EQ(cell.number, static_cast<int>(side % 2) * 4 + at + 1);
      EXPECT_TRUE(cell.framed);
    }
  }
}

// A booklet with a cover printed on its two outer sides, chosen in the booklet options: eight pages
// come out on sides of the paper turned across, two pages a side, in the order that folds into the
// booklet.
TEST_F(LayoutPrinting, BookletWithACoverPrintsInBookletOrder) {
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmDuplex = 1, Record(in)->dm.dmPaperSize = DMPAPER_A4;
  std::vector<BYTE> out = Choose(in, [](tu::Script& s) {
    s.pick(kTab, 2);
    s.wait_for(tu::Query(u"ComboBox", {}, kPages));
    s.click(kBooklet);
    s.click(kOptions);
    s.wait_for(tu::Query(u"#32770", u"Booklet Options"));
    s.click(kCover);
    s.click(1395);
    s.click(1397);
    s.click(IDOK);
  });
  ASSERT_EQ(Record(out)->oem.BookletPrint, 1);
  ASSERT_EQ(Record(out)->oem.BookletPrintCover, 1);
  ASSERT_EQ(Record(out)->dm.dmDuplex, 3);
  const PrintedJob printed = PrintNumbered(out, 8);
  SCOPED_TRACE(jobstream::FormatSheets(printed.job));
  EXPECT_EQ(printed.job.job_flags & 0x08, 0x08);
  // The cover sheet first: its outside holds the last page on the back cover and the first on
  // the front, its inside is blank. Then the six pages between, padded with two blank pages to
  // two sheets, from the outside in: read in folded order they run 2 to 7, then the blanks.
  const int order[6][2] = {{8, 1}, {0, 0}, {0, 2}, {3, 0}, {7, 4}, {5, 6}};
  ASSERT_EQ(printed.images.size(), 6u);
  for (size_t side = 0; side < 6; ++side) {
    SCOPED_TRACE(testing::Message() << "side " << side);
    const jobstream::PageImage& image = printed.images[side];
    const LONG w = static_cast<LONG>(image.width), h = static_cast<LONG>(image.height);
    EXPECT_GT(w, h);
    EXPECT_EQ(ReadCell(image, RECT{0, 0, w / 2, h}).number, order[side][0]);
    EXPECT_EQ(ReadCell(image, RECT{w / 2, 0, w, h}).number, order[side][1]);
  }
}

// A poster of 4 tiles: one page drawn on the enlarged page comes out as four pages, each holding
// its quarter of the drawing (the quarters numbered 1 to 4, left to right and top down).
TEST_F(LayoutPrinting, FourTilePosterPrintsTheEnlargedPage) {
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmDuplex = 1, Record(in)->dm.dmPaperSize = DMPAPER_A4;
  std::vector<BYTE> out = Choose(in, [](tu::Script& s) {
    s.pick(kTab, 2);
    s.wait_for(tu::Query(u"ComboBox", {}, kPages));
    s.click(kPoster);
  });
  ASSERT_EQ(Record(out)->oem.PosterPrint, 1);
  ASSERT_EQ(Record(out)->oem.PosterType, 0);
  int width = 0, height = 0;
  const PrintedJob printed = PrintJob(&Record(out)->dm, 1, [&](HDC dc) {
    width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int q = 0; q < 4; ++q) {
      const LONG x0 = (q % 2) * width / 2, y0 = (q / 2) * height / 2;
      for (int i = 0; i <= q; ++i) {
        const RECT square{x0 + 300 + i * kPitch, y0 + 300, x0 + 300 + i * kPitch + kSquare, y0 + 300 + kSquare};
        FillRect(dc, &square, black);
      }
    }
  });
  SCOPED_TRACE(jobstream::FormatSheets(printed.job));
  // The application drew on a page twice the paper's printable size each way.
  EXPECT_GT(width, 2 * 4500);
  EXPECT_GT(height, 2 * 6500);
  ASSERT_EQ(printed.images.size(), 4u);
  for (int tile = 0; tile < 4; ++tile) {
    SCOPED_TRACE(testing::Message() << "tile " << tile);
    const jobstream::PageImage& image = printed.images[static_cast<size_t>(tile)];
    const LONG w = static_cast<LONG>(image.width), h = static_cast<LONG>(image.height);
    EXPECT_LT(w, h);
    EXPECT_EQ(ReadCell(image, RECT{0, 0, w, h}).number, tile + 1);
  }
}
