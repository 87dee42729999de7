// A two-sided document printed last sheet first, its pages on papers of different sizes, end to
// end: an application changes the paper between pages with ResetDC, the driver keeps the pages and
// sends the sheets in reverse, the render library puts them on sheets, and the job the simulated
// printer received is read back by the job-stream reader. The sheets must be those of the same
// document printed in drawing order - a page shares its sheet only with a page of its own paper,
// a paper that cannot be turned over takes a sheet alone - only the last sheet first. On the model
// whose sheets the user turns by hand every paper is turned over, and the printer receives every
// sheet's back side before the fronts.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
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

// Papers the duplex unit turns over for the back side (A5 it prints on one side only); the user
// turns every paper.
bool TwoSidedPaper(short paper, bool byHand) {
  return byHand || paper == DMPAPER_A4 || paper == DMPAPER_LETTER || paper == DMPAPER_LEGAL;
}

// The sheets of the document in drawing order, each its pages front then back (0 a blank back):
// a page takes the back of the sheet before it when that sheet's front is alone, of the same
// paper, and that paper can be turned over.
std::vector<std::vector<int>> SheetsInDrawingOrder(const std::vector<short>& papers, bool byHand) {
  std::vector<std::vector<int>> sheets;
  for (size_t i = 0; i < papers.size();) {
    const int page = static_cast<int>(i) + 1;
    if (!TwoSidedPaper(papers[i], byHand)) {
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
  bool byHand = false;        // printed on the model whose sheets the user turns
};

constexpr const char16_t* kHandTurnedPrinter = u"Hand-turned Printer";

class ReversedTwoSided : public ::testing::TestWithParam<MixedCase> {
 protected:
  winplat::FreshRoot root_{true};
};

TEST_P(ReversedTwoSided, SheetsAreThoseOfTheDocumentLastFirst) {
  const MixedCase& c = GetParam();
  WriteRenderSettings(root_, kBuiltInColour);
  const char16_t* printer = kPrintedPrinter;
  if (c.byHand) {
    ASSERT_TRUE(AddManualDuplexPrinter(kHandTurnedPrinter));
    std::ofstream(root_.host(std::string(kDriverFolderOnC) + "V915NCFG.ini"), std::ios::binary) << kBuiltInColour;
    printer = kHandTurnedPrinter;
  }
  std::vector<BYTE> record = DefaultRecord();
  ASSERT_FALSE(record.empty());
  auto* xps = reinterpret_cast<XPSDEVMODE*>(record.data());
  xps->dm.dmDuplex = DMDUP_VERTICAL;
  xps->dm.dmColor = DMCOLOR_MONOCHROME;
  xps->oem.ReversePrint = 1;
  xps->dm.dmPaperSize = c.papers.front();

  HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, &xps->dm);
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
  // and 2k), in the order of the counters; each side its number of squares.
  const PrintedJob printed = ReadLastJob();
  ASSERT_EQ(printed.job.pages.size(), printed.images.size());
  std::map<unsigned, std::pair<int, int>> sides;  // counter -> squares, paper
  std::vector<unsigned> arrival;
  std::string listing;
  for (size_t i = 0; i < printed.job.pages.size(); ++i) {
    const jobstream::Page& page = printed.job.pages[i];
    const int marks = CountMarks(printed.images[i]);
    listing += std::to_string(page.number) + ":" + std::to_string(marks) + "/" + std::to_string(page.paper_code) + " ";
    EXPECT_TRUE(sides.emplace(page.number, std::make_pair(marks, int{page.paper_code})).second)
        << "counter " << page.number << " twice";
    arrival.push_back(page.number);
  }
  SCOPED_TRACE("counter:squares/paper of each stream page: " + listing);
  std::vector<std::vector<int>> sheets;
  int lastSheet = -1, sheetPaper = -1;
  for (const auto& [counter, side] : sides) {
    const int sheet = static_cast<int>(counter + 1) / 2;
    if (sheet != lastSheet) {
      sheets.emplace_back();
      sheetPaper = side.second;
      lastSheet = sheet;
    }
    sheets.back().push_back(side.first);
    // Both sides of a sheet are of one paper, a blank back side too.
    EXPECT_EQ(side.second, sheetPaper) << "counter " << counter;
  }
  std::vector<std::vector<int>> expected = SheetsInDrawingOrder(c.papers, c.byHand);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(sheets, expected);

  // The sides arrive in the order of their counters; by hand the backs (even counters) first.
  std::vector<unsigned> order;
  for (const auto& [counter, side] : sides)
    if (!c.byHand || counter % 2 == 0) order.push_back(counter);
  if (c.byHand)
    for (const auto& [counter, side] : sides)
      if (counter % 2) order.push_back(counter);
  EXPECT_EQ(arrival, order);
}

const MixedCase kMixedCases[] = {
    {"a letter page between a4 pages", {DMPAPER_A4, DMPAPER_A4, DMPAPER_LETTER, DMPAPER_A4, DMPAPER_A4}},
    {"a letter page after the first a4 page", {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
    {"papers changing on every page", {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_A4}},
    {"an a5 page, printed on one side", {DMPAPER_A4, DMPAPER_A5, DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
    {"one paper throughout", {DMPAPER_A4, DMPAPER_A4, DMPAPER_A4}},
    {"turned by hand: a5 pages among a4 pages", {DMPAPER_A4, DMPAPER_A5, DMPAPER_A5, DMPAPER_A4, DMPAPER_A4}, true},
    {"turned by hand: a lone a5 page last", {DMPAPER_A5, DMPAPER_A4, DMPAPER_A5, DMPAPER_A5, DMPAPER_A5}, true},
};

INSTANTIATE_TEST_SUITE_P(Papers, ReversedTwoSided, ::testing::ValuesIn(kMixedCases),
                         [](const ::testing::TestParamInfo<MixedCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
