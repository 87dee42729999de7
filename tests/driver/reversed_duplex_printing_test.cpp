// A two-sided document printed last sheet first, its pages on papers of different sizes, end to
// end: an application changes the paper between pages with ResetDC, the driver keeps the pages and
// sends the sheets in reverse, the render library puts them on sheets, and the job the simulated
// printer received is read back by the job-stream reader. The sheets must be those of the same
// document printed in drawing order - a page shares its sheet only with a page of its own paper,
// a paper that cannot be turned over takes a sheet alone - only the last sheet first.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

// The page's number as a row of squares of 64 pixels, 120 pixels apart.
void DrawNumber(HDC dc, int number) {
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int i = 0; i < number; ++i) {
    const RECT square{100 + i * 120, 300, 164 + i * 120, 364};
    EXPECT_TRUE(FillRect(dc, &square, black));
  }
}

// Papers the printer turns over for the back side, and one it prints on one side only.
bool TwoSidedPaper(short paper) { return paper == DMPAPER_A4 || paper == DMPAPER_LETTER || paper == DMPAPER_LEGAL; }

// The sheets of the document in drawing order, each its pages front then back (0 a blank back):
// a page takes the back of the sheet before it when that sheet's front is alone, of the same
// paper, and that paper can be turned over.
std::vector<std::vector<int>> SheetsInDrawingOrder(const std::vector<short>& papers) {
  std::vector<std::vector<int>> sheets;
  for (size_t i = 0; i < papers.size();) {
    const int page = static_cast<int>(i) + 1;
    if (!TwoSidedPaper(papers[i])) {
      sheets.push_back({page});
      ++i;
    } else if (i + 1 < papers.size() && papers[i + 1] == papers[i]) {
      sheets.push_back({page, page + 1});
      i += 2;
    } else {
      sheets.push_back({page, 0});
      ++i;
    }
  }
  return sheets;
}

struct MixedCase {
  const char* name;
  std::vector<short> papers;  // of the pages, in drawing order
};

class ReversedTwoSided : public ::testing::TestWithParam<MixedCase> {
 protected:
  winplat::FreshRoot root_{true};
};

TEST_P(ReversedTwoSided, SheetsAreThoseOfTheDocumentLastFirst) {
  const MixedCase& c = GetParam();
  WriteRenderSettings(root_, kBuiltInColour);
  std::vector<BYTE> record = DefaultRecord();
  ASSERT_FALSE(record.empty());
  auto* xps = reinterpret_cast<XPSDEVMODE*>(record.data());
  xps->dm.dmDuplex = DMDUP_VERTICAL;
  xps->dm.dmColor = DMCOLOR_MONOCHROME;
  xps->oem.ReversePrint = 1;
  xps->dm.dmPaperSize = c.papers.front();

  HDC dc = CreateDCW(u"WINSPOOL", kPrintedPrinter, nullptr, &xps->dm);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"mixed papers";
  ASSERT_GT(StartDocW(dc, &di), 0);
  for (size_t i = 0; i < c.papers.size(); ++i) {
    if (i > 0 && c.papers[i] != c.papers[i - 1]) {
      xps->dm.dmPaperSize = c.papers[i];
      ASSERT_EQ(ResetDCW(dc, &xps->dm), dc);
    }
    ASSERT_GT(StartPage(dc), 0);
    DrawNumber(dc, static_cast<int>(i) + 1);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));

  // The printer's sheets: the stream pages whose page counters fall on one sheet (counters 2k - 1
  // and 2k), in the order the sheets arrive; each side its number of squares.
  const PrintedJob printed = ReadLastJob();
  ASSERT_EQ(printed.job.pages.size(), printed.images.size());
  std::vector<std::vector<int>> sheets;
  std::vector<int> sheetPaper;
  int lastSheet = -1;
  std::string listing;
  for (size_t i = 0; i < printed.job.pages.size(); ++i) {
    const jobstream::Page& page = printed.job.pages[i];
    const int sheet = (page.number + 1) / 2;
    const int marks = CountMarks(printed.images[i]);
    listing += std::to_string(page.number) + ":" + std::to_string(marks) + "/" + std::to_string(page.paper_code) + " ";
    if (sheet != lastSheet) {
      sheets.emplace_back();
      sheetPaper.push_back(page.paper_code);
      lastSheet = sheet;
    }
    sheets.back().push_back(marks);
    // Both sides of a sheet are of one paper, a blank back side too.
    EXPECT_EQ(page.paper_code, sheetPaper.back()) << "stream page " << i + 1;
  }
  SCOPED_TRACE("counter:squares/paper of each stream page: " + listing);

  std::vector<std::vector<int>> expected = SheetsInDrawingOrder(c.papers);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(sheets, expected);
}

const MixedCase kMixedCases[] = {
    {"a letter page between a4 pages", {DMPAPER_A4, DMPAPER_A4, DMPAPER_LETTER, DMPAPER_A4, DMPAPER_A4}},
    {"a letter page after the first a4 page", {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
    {"papers changing on every page", {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_A4}},
    {"an a5 page, printed on one side", {DMPAPER_A4, DMPAPER_A5, DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
    {"one paper throughout", {DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
};

INSTANTIATE_TEST_SUITE_P(Papers, ReversedTwoSided, ::testing::ValuesIn(kMixedCases),
                         [](const ::testing::TestParamInfo<MixedCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
