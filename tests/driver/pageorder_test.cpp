// Page orders kept in temporary page files: booklets with and without a cover sheet, booklet
// groups of four and reverse order, alone and with two-sided printing, collated copies and manual
// duplex. Each page carries its number as a row of black squares; the order in which the printer
// receives the sides is read back from the job stream that the render library produced (the
// reader decodes every page, the squares are counted) and compared with a model of the sheets.
//
// Failures: a page file that cannot be written or read back fails the job, releases the render
// library and leaves no temporary file behind.
#include <windows.h>
#include <winspool.h>
#include <winplat/memory.h>
#include <winplat/root.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "drvesc.h"
#include "pageorder.h"
#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

// The page number as squares of 64 pixels, 160 pixels apart, near the page's top left corner.
void DrawPageNumber(PDEV* pdev, int number) {
  for (int i = 0; i < number; ++i) {
    RECTL r{200 + i * 160, 200, 264 + i * 160, 264};
    MapRect(pdev, &r);
    const LONG left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const LONG top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    FillRectBands(pdev, 0, R2_COPYPEN, left, top, right - left, bottom - top);
  }
}

enum class Order { kOneSided, kTwoSided, kBooklet, kBookletCover, kBookletSheets };

struct OrderCase {
  const char* name;
  Order order;
  WORD binding = 0;
  WORD cover[4] = {0, 0, 0, 0};  // front outside, back outside, front inside, back inside
  std::vector<int> pageCounts = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  bool turned = false;           // the booklet turned by 180 degrees (the Rotate180 setting)
  bool reverse = false;          // the reverse-order setting
  short duplex = DMDUP_VERTICAL; // two-sided: which edge the sheet turns on
  short copies = 1;              // collated copies
  bool manual = false;           // manual duplex (a printer without a duplexer)
};

bool Booklet(const OrderCase& c) { return c.order != Order::kOneSided && c.order != Order::kTwoSided; }

// What a booklet looks like when folded: its sides in the order they are sent, each side the
// pages on its two halves. Positions 1..q count the booklet's pages from the front cover; the
// drawn pages fill them in order (with a cover sheet only the cover sides that take a page), the
// rest are blank (0).
std::vector<int> FoldedBooklet(int drawn, const OrderCase& c) {
  const bool cover = c.order == Order::kBookletCover;
  const int s = cover ? c.cover[0] + c.cover[1] + c.cover[2] + c.cover[3] : 0;
  const int inner = cover ? ((std::max(drawn, s) - s) % 4 + 4) % 4 : drawn % 4;
  // Fewer pages than printed cover sides leave the last of those sides blank.
  const int covered = cover && drawn < s ? s : drawn;
  const int q = covered + (inner && covered == drawn ? 4 - inner : 0) + (cover ? 4 - s : 0);
  std::vector<int> at(q + 1, 0);
  std::vector<int> positions;
  if (!cover) {
    for (int p = 1; p <= q; ++p) positions.push_back(p);
  } else {
    if (c.cover[0]) positions.push_back(1);
    if (c.cover[2]) positions.push_back(2);
    for (int p = 3; p <= q - 2; ++p) positions.push_back(p);
    if (c.cover[3]) positions.push_back(q - 1);
    if (c.cover[1]) positions.push_back(q);
  }
  // Drawn pages fill the positions in order, except that a short interior leaves its end blank
  // before the back cover's pages.
  const int interior = q - 4;
  const int drawnInside = std::max(0, drawn - s);
  int next = 1;
  for (int p : positions) {
    if (next > drawn) break;
    if (cover && p >= 3 && p <= q - 2 && p - 3 >= std::min(drawnInside, interior)) continue;
    at[p] = next++;
  }
  std::vector<int> sides;
  for (int i = 1; i <= q / 2; ++i) {
    int first = i % 2 ? q - i + 1 : i, second = i % 2 ? i : q - i + 1;
    if (c.binding == 1) std::swap(first, second);
    sides.push_back(at[first]);
    sides.push_back(at[second]);
  }
  return sides;
}

// The sheets as they come out of the printer in drawing order, each its sides in the order they
// are printed (front, back), each side the marks of its halves (a booklet side holds two pages,
// other sides one).
std::vector<std::vector<int>> Sheets(int drawn, const OrderCase& c) {
  std::vector<int> sides;  // flattened: halves of sides in order
  size_t perSheet = 1;
  switch (c.order) {
    case Order::kOneSided:
      for (int p = 1; p <= drawn; ++p) sides.push_back(p);
      break;
    case Order::kTwoSided:
      // A sheet takes two pages; an odd count leaves the last sheet's back blank.
      for (int p = 1; p <= drawn + drawn % 2; ++p) sides.push_back(p <= drawn ? p : 0);
      perSheet = 2;
      break;
    case Order::kBookletSheets:
      // Groups of four, each a booklet of its own; the last group padded with blank pages.
      for (int g = 0; g * 4 < drawn; ++g) {
        const auto page = [&](int k) { return g * 4 + k <= drawn ? g * 4 + k : 0; };
        const int halves[4] = {page(4), page(1), page(2), page(3)};
        if (c.binding == 1) sides.insert(sides.end(), {halves[1], halves[0], halves[3], halves[2]});
        else sides.insert(sides.end(), std::begin(halves), std::end(halves));
      }
      perSheet = 4;
      break;
    default:
      sides = FoldedBooklet(drawn, c);
      // A turned side holds its second page on the left.
      if (c.turned)
        for (size_t i = 0; i + 1 < sides.size(); i += 2) std::swap(sides[i], sides[i + 1]);
      perSheet = 4;
      break;
  }
  std::vector<std::vector<int>> sheets;
  for (size_t i = 0; i < sides.size(); i += perSheet)
    sheets.emplace_back(sides.begin() + static_cast<std::ptrdiff_t>(i),
                        sides.begin() + static_cast<std::ptrdiff_t>(i + perSheet));
  return sheets;
}

// What the printer receives: the sheets (last first in reverse order), every copy of them; with
// manual duplex every sheet's back first, then every front, the sheets in the same order.
std::vector<int> Expected(int drawn, const OrderCase& c) {
  std::vector<std::vector<int>> sheets = Sheets(drawn, c);
  if (c.reverse) std::reverse(sheets.begin(), sheets.end());
  std::vector<int> order;
  if (c.manual) {
    for (bool back : {true, false})
      for (const std::vector<int>& sheet : sheets) {
        const size_t half = sheet.size() / 2;
        order.insert(order.end(), sheet.begin() + static_cast<std::ptrdiff_t>(back ? half : 0),
                     sheet.begin() + static_cast<std::ptrdiff_t>(back ? sheet.size() : half));
      }
    return order;
  }
  for (short copy = 0; copy < c.copies; ++copy)
    for (const std::vector<int>& sheet : sheets) order.insert(order.end(), sheet.begin(), sheet.end());
  return order;
}

class PageOrder : public DriverTest {
 protected:
  PageOrder() : DriverTest(true) {}

  void SetUp() override {
    DriverTest::SetUp();
    WriteRenderSettings(root_, kBuiltInColour);
  }

  std::unique_ptr<XPSDEVMODE> Record(const OrderCase& c) {
    auto r = MakeRecord();
    // A booklet's pages are half sheets; the sides of a two-sided document need a paper the
    // printer turns over (A5 sheets print on one side).
    r->dm.dmPaperSize = c.order == Order::kTwoSided ? DMPAPER_A4 : DMPAPER_A5;
    r->dm.dmColor = DMCOLOR_MONOCHROME;
    r->oem.ReversePrint = c.reverse;
    r->dm.dmCopies = c.copies;
    r->dm.dmCollate = c.copies > 1 ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    if (c.order == Order::kTwoSided) {
      r->dm.dmDuplex = c.duplex;
    } else if (Booklet(c)) {
      r->oem.BookletPrint = 1;
      r->oem.BookletBinding = c.binding;
      r->dm.dmDuplex = DMDUP_HORIZONTAL;
    }
    r->oem.Rotate180 = c.turned;
    if (c.order == Order::kBookletCover) {
      r->oem.BookletPrintCover = 1;
      r->oem.BookletPrintOnCoverOutside = c.cover[0];
      r->oem.BoookletPrintOnBackCoverOutside = c.cover[1];
      r->oem.BookletPrintOnCoverInside = c.cover[2];
      r->oem.BoookletPrintOnBackCoverInside = c.cover[3];
    }
    return r;
  }

  // Opens a spooler job and a block printing into it.
  PDEV* Open(const OrderCase& c) {
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrintedPrinter), &printer_, nullptr));
    DOC_INFO_1W di{};
    di.pDocName = const_cast<LPWSTR>(u"page order");
    EXPECT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
    PDEV* pdev = Enable(Record(c).get(), nullptr, nullptr, printer_);
    if (pdev && c.order == Order::kBookletSheets) pdev->enviro.ps.wDocStyle = DOCSTYLE_BOOKLET_SHEETS;
    // The render library holds the sides back for manual duplex on the model without a duplexer.
    if (pdev && c.manual) strcpy(pdev->job.szDriverName, "Tavrel V915N Series");
    return pdev;
  }

  // Ends the spooler job; the marks of every page the printer received, in stream order. A
  // booklet job's sheet sides hold two pages side by side: the marks of the left half, then of the
  // right half.
  std::vector<int> Close(bool halves = false) {
    EndDocPrinter(printer_);
    ClosePrinter(printer_);
    printer_ = nullptr;
    std::vector<int> marks;
    for (const jobstream::PageImage& image : DecodeLastJob()) {
      if (!halves) {
        marks.push_back(CountMarks(image));
        continue;
      }
      marks.push_back(CountMarks(image, 0, image.row_bytes / 2));
      marks.push_back(CountMarks(image, image.row_bytes / 2));
      // Where the side's marks lie: nearer its top upright, nearer its bottom turned.
      if (image.has(jobstream::kBlack)) {
        const std::vector<jobstream::u8>& k = image.planes[jobstream::kBlack];
        const auto inked = [](jobstream::u8 b) { return b != 0; };
        const auto first = std::find_if(k.begin(), k.end(), inked);
        const auto last = std::find_if(k.rbegin(), k.rend(), inked);
        if (first != k.end()) {
          const jobstream::u64 top = static_cast<jobstream::u64>(first - k.begin()) / image.row_bytes;
          const jobstream::u64 bottom = image.height - 1 - (k.size() - 1 - (last - k.rbegin())) / image.row_bytes;
          inkNearBottom_.push_back(bottom < top);
        }
      }
    }
    return marks;
  }

  // Prints pages numbered 1..pages; the page ends' and the document end's results.
  bool PrintNumbered(PDEV* pdev, int pages, const std::function<void(int)>& afterPage = nullptr) {
    SURFOBJ so = Surface(pdev);
    bool ok = DrvStartDoc(&so, const_cast<LPWSTR>(u"page order"), 1);
    for (int p = 1; p <= pages; ++p) {
      ok = DrvStartPage(&so) && ok;
      DrawPageNumber(pdev, p);
      ok = DrvSendPage(&so) && ok;
      if (afterPage) afterPage(p);
    }
    return ok;
  }

  // Host paths of the files in the user's temporary-files folder, folders included.
  std::vector<std::string> TempEntries() {
    WCHAR temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::string> out;
    const std::string host = winplat::map_path(temp).host;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host, ec)) out.push_back(e.path().string());
    return out;
  }

  // Ends a job the driver failed: nothing claims it complete, render is released and the
  // temporary folder is back to what it held before.
  void ExpectFailedJobLeftNothing(PDEV* pdev, const std::vector<std::string>& tempBefore) {
    EXPECT_EQ(pdev->job.render.hRender, nullptr);
    EXPECT_EQ(pdev->job.render.pRing, nullptr);
    Disable(pdev);
    EndDocPrinter(printer_);
    ClosePrinter(printer_);
    printer_ = nullptr;
    EXPECT_FALSE(EndsWith(LastReceivedJob(), kJobTrailer));
    EXPECT_EQ(TempEntries(), tempBefore);
  }

  HANDLE printer_ = nullptr;
  std::vector<bool> inkNearBottom_;  // per inked booklet side that Close read
};

// The cases of the page-order test: every mix of booklets, two-sided printing, reverse order,
// collated copies and manual duplex that the printer can be set to, each with page counts that
// cover every remainder of a sheet and several sheets.
const OrderCase kOrderCases[] = {
    {"booklet", Order::kBooklet},
    {"booklet bound on the other side", Order::kBooklet, 1, {}, {3, 8}},
    {"booklet with both inside covers printed", Order::kBookletCover, 0, {0, 0, 1, 1}},
    {"booklet with a cover printed on every side", Order::kBookletCover, 0, {1, 1, 1, 1}, {1, 3, 6, 9}},
    {"booklet with a blank cover", Order::kBookletCover, 0, {0, 0, 0, 0}, {2, 4}},
    {"booklet with the front cover outside printed", Order::kBookletCover, 1, {1, 0, 0, 0}, {5}},
    {"booklet in groups of four", Order::kBookletSheets},
    {"booklet in groups of four bound on the other side", Order::kBookletSheets, 1, {}, {6}},
    {"booklet turned", Order::kBooklet, 0, {}, {1, 2, 5, 8}, true},
    {"booklet with a cover, turned", Order::kBookletCover, 0, {1, 1, 1, 1}, {3, 6}, true},
    {.name = "reverse order", .order = Order::kOneSided, .reverse = true},
    {.name = "two-sided", .order = Order::kTwoSided},
    {.name = "two-sided, reverse order", .order = Order::kTwoSided, .reverse = true},
    {.name = "two-sided on the short edge, reverse order", .order = Order::kTwoSided, .pageCounts = {2, 3, 4, 5, 9},
     .reverse = true, .duplex = DMDUP_HORIZONTAL},
    {.name = "reverse order, two collated copies", .order = Order::kOneSided, .pageCounts = {1, 2, 3, 5},
     .reverse = true, .copies = 2},
    {.name = "two-sided, reverse order, two collated copies", .order = Order::kTwoSided, .pageCounts = {1, 2, 3, 4, 5},
     .reverse = true, .copies = 2},
    {.name = "manual duplex", .order = Order::kTwoSided, .pageCounts = {1, 2, 3, 4, 5}, .manual = true},
    {.name = "manual duplex, reverse order", .order = Order::kTwoSided, .pageCounts = {1, 2, 3, 4, 5, 9}, .reverse = true,
     .manual = true},
    {.name = "booklet, reverse order", .order = Order::kBooklet, .reverse = true},
    {.name = "booklet bound on the other side, reverse order", .order = Order::kBooklet, .binding = 1,
     .pageCounts = {2, 3, 4, 5, 9}, .reverse = true},
    {.name = "booklet with a cover, reverse order", .order = Order::kBookletCover, .cover = {1, 0, 1, 1},
     .pageCounts = {1, 2, 3, 4, 5, 9}, .reverse = true},
    {.name = "booklet in groups of four, reverse order", .order = Order::kBookletSheets, .reverse = true},
    {.name = "booklet in groups of four bound on the other side, reverse order", .order = Order::kBookletSheets,
     .binding = 1, .pageCounts = {5, 8}, .reverse = true},
    {.name = "booklet turned, reverse order", .order = Order::kBooklet, .pageCounts = {3, 8}, .turned = true,
     .reverse = true},
    {.name = "booklet, reverse order, two collated copies", .order = Order::kBooklet, .pageCounts = {3, 5, 9},
     .reverse = true, .copies = 2},
    {.name = "booklet, manual duplex, reverse order", .order = Order::kBooklet, .pageCounts = {3, 5, 9},
     .reverse = true, .manual = true},
};

class PageOrderCase : public PageOrder, public testing::WithParamInterface<OrderCase> {};

TEST_P(PageOrderCase, PagesReachThePrinterInTheirOrder) {
  const OrderCase& c = GetParam();
  const std::vector<std::string> tempBefore = TempEntries();
  for (int pages : c.pageCounts) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << pages << " pages");
    PDEV* pdev = Open(c);
    ASSERT_NE(pdev, nullptr);
    EXPECT_TRUE(PrintNumbered(pdev, pages));
    SURFOBJ so = Surface(pdev);
    EXPECT_TRUE(DrvEndDoc(&so, 0));
    EXPECT_EQ(pdev->job.render.hRender, nullptr);
    Disable(pdev);
    inkNearBottom_.clear();
    EXPECT_EQ(Close(Booklet(c)), Expected(pages, c));
    if (Booklet(c)) {
      EXPECT_EQ(inkNearBottom_, std::vector<bool>(inkNearBottom_.size(), c.turned));
    }
    EXPECT_EQ(TempEntries(), tempBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PageOrderCase, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
                             else if (!name.empty() && name.back() != '_') name.push_back('_');
                           return name;
                         });

// The demo's reversed two-sided document of five pages: the sheets 5|blank, 3|4, 1|2, so that
// each page keeps its own sheet's other side and the blank back is on the first sheet out.
TEST_F(PageOrder, ReversedTwoSidedSheetsKeepTheirPages) {
  const OrderCase c{.name = "two-sided, reverse order", .order = Order::kTwoSided, .reverse = true};
  EXPECT_EQ(Expected(5, c), (std::vector<int>{5, 0, 3, 4, 1, 2}));
  PDEV* pdev = Open(c);
  ASSERT_NE(pdev, nullptr);
  EXPECT_TRUE(PrintNumbered(pdev, 5));
  SURFOBJ so = Surface(pdev);
  EXPECT_TRUE(DrvEndDoc(&so, 0));
  Disable(pdev);
  EXPECT_EQ(Close(), (std::vector<int>{5, 0, 3, 4, 1, 2}));
}

// Groups of four go out as soon as they are complete: their files are gone before the document
// ends, while the pages of the next group wait in theirs.
TEST_F(PageOrder, GroupsOfFourLeaveTheirFilesWhenComplete) {
  PDEV* pdev = Open({"groups of four", Order::kBookletSheets});
  ASSERT_NE(pdev, nullptr);
  const auto kept = [&](DWORD n) {
    WCHAR name[MAX_PATH];
    return PO_PageFileName(pdev, n, name, MAX_PATH) && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
  };
  EXPECT_TRUE(PrintNumbered(pdev, 5, [&](int p) {
    if (p == 3) {
      EXPECT_TRUE(kept(1) && kept(2) && kept(3));
    } else if (p == 5) {
      EXPECT_TRUE(!kept(1) && !kept(2) && !kept(3) && !kept(4) && kept(5));
    }
  }));
  SURFOBJ so = Surface(pdev);
  EXPECT_TRUE(DrvEndDoc(&so, 0));
  Disable(pdev);
  EXPECT_EQ(Close(true), (std::vector<int>{4, 1, 2, 3, 0, 5, 0, 0}));
}

// In output format 1 the kept pages go to the spooler as they are: the job packet, the page
// records last page first, then the end packet; no page file stays behind.
TEST_F(PageOrder, ReverseOrderOfRecordsInOutputFormat1) {
  const std::vector<std::string> tempBefore = TempEntries();
  PDEV* pdev = Open({.name = "reverse", .order = Order::kOneSided, .reverse = true});
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"records"), 1));
  DWORD zero = 0;
  ASSERT_EQ(DrvEscape(&so, DRVESC_SETOUTPUTFORMAT, sizeof zero, &zero, 0, nullptr), 1u);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_TRUE(DrvStartPage(&so));
    DrawPageNumber(pdev, p);
    ASSERT_TRUE(DrvSendPage(&so));
  }
  EXPECT_TRUE(DrvEndDoc(&so, 0));
  Disable(pdev);
  EndDocPrinter(printer_);
  ClosePrinter(printer_);
  printer_ = nullptr;

  const std::string job = LastReceivedJob();
  ASSERT_GT(job.size(), static_cast<size_t>(JOB_INFO_PACKET_SIZE));
  EXPECT_EQ(job.compare(0, 4, "GDIC"), 0);
  size_t at = JOB_INFO_PACKET_SIZE;
  std::vector<DWORD> commandBytes;
  while (job.size() - at >= META_PAGE_HEADER_SIZE) {
    GDIMETAPAGEHEAD head;
    memcpy(&head, job.data() + at, sizeof head);
    ASSERT_EQ(head.dwHeaderSize, static_cast<DWORD>(META_PAGE_HEADER_SIZE));
    ASSERT_LE(static_cast<size_t>(head.dwStreamBytes), job.size() - at - META_PAGE_HEADER_SIZE);
    commandBytes.push_back(head.dwStreamSize[META_STREAM_COMMAND]);
    at += META_PAGE_HEADER_SIZE + head.dwStreamBytes;
  }
  EXPECT_EQ(job.substr(at), "GDIJ");
  // Page n draws n squares: the later the page, the more commands it records.
  ASSERT_EQ(commandBytes.size(), 3u);
  EXPECT_GT(commandBytes[0], commandBytes[1]);
  EXPECT_GT(commandBytes[1], commandBytes[2]);
  EXPECT_EQ(TempEntries(), tempBefore);
}

// The two booklet examples as they are folded: 5 pages make the sides 8|1, 2|7, 6|3, 4|5 with
// 6, 7 and 8 blank; a blank cover around 4 pages makes 7|8, 6|5 (all blank), 4|1 and 2|3.
TEST_F(PageOrder, FoldedBookletExamples) {
  EXPECT_EQ(Expected(5, {"", Order::kBooklet}), (std::vector<int>{0, 1, 2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(Expected(5, {.name = "", .order = Order::kBooklet, .reverse = true}),
            (std::vector<int>{0, 3, 4, 5, 0, 1, 2, 0}));
  EXPECT_EQ(Expected(4, {"", Order::kBookletCover}), (std::vector<int>{0, 0, 0, 0, 4, 1, 2, 3}));
  EXPECT_EQ(Expected(8, {"", Order::kBookletCover, 0, {1, 1, 1, 1}}), (std::vector<int>{8, 1, 2, 7, 6, 3, 4, 5}));
}

// A page file that cannot be created (another process holds the name) fails the page, the job
// and its end; the render library is released at once and nothing stays in the temporary folder.
TEST_F(PageOrder, PageFileThatCannotBeWrittenFailsTheJobCleanly) {
  const std::vector<std::string> tempBefore = TempEntries();
  const OrderCase c{.name = "reverse", .order = Order::kOneSided, .reverse = true};
  PDEV* pdev = Open(c);
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"held"), 1));
  WCHAR name[MAX_PATH];
  ASSERT_TRUE(PO_PageFileName(pdev, 2, name, MAX_PATH));
  HANDLE held = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_TRUE(DrvStartPage(&so) || p > 2);
    DrawPageNumber(pdev, p);
    const BOOL sent = DrvSendPage(&so);
    EXPECT_EQ(sent != FALSE, p == 1) << "page " << p;
    if (p == 2) {
      EXPECT_EQ(pdev->job.render.hRender, nullptr);
    }
  }
  CloseHandle(held);
  EXPECT_FALSE(DrvEndDoc(&so, 0));
  ExpectFailedJobLeftNothing(pdev, tempBefore);
}

// A page file whose length no longer matches its header (cut short, or grown) is not sent: the job
// fails at its end, render is released and the files and the folder are removed.
TEST_F(PageOrder, PageFileThatDoesNotMatchItsHeaderFailsTheJobCleanly) {
  const std::vector<std::string> tempBefore = TempEntries();
  for (const OrderCase& c : {OrderCase{.name = "reverse", .order = Order::kOneSided, .reverse = true}, OrderCase{"booklet", Order::kBooklet}}) {
    for (int delta : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << delta);
      PDEV* pdev = Open(c);
      ASSERT_NE(pdev, nullptr);
      EXPECT_TRUE(PrintNumbered(pdev, 3, [&](int p) {
        if (p != 3) return;
        WCHAR name[MAX_PATH];
        ASSERT_TRUE(PO_PageFileName(pdev, 2, name, MAX_PATH));
        const std::string host = winplat::map_path(name).host;
        const auto size = std::filesystem::file_size(host);
        std::filesystem::resize_file(host, size + delta);
      }));
      SURFOBJ so = Surface(pdev);
      EXPECT_FALSE(DrvEndDoc(&so, 0));
      ExpectFailedJobLeftNothing(pdev, tempBefore);
    }
  }
}

// Memory that runs out while the kept pages are read back and sent: whichever allocation fails,
// the job either completes or fails as a whole, render is released and no file stays behind.
TEST_F(PageOrder, MemoryRunningOutAtTheEndOfAReorderedJob) {
  const std::vector<std::string> tempBefore = TempEntries();
  int failedJobs = 0;
  for (uint64_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    PDEV* pdev = Open({.name = "reverse", .order = Order::kOneSided, .reverse = true});
    ASSERT_NE(pdev, nullptr);
    EXPECT_TRUE(PrintNumbered(pdev, 2));
    SURFOBJ so = Surface(pdev);
    winplat::fail_nth_allocation(n);
    const BOOL ended = DrvEndDoc(&so, 0);
    winplat::clear_allocation_failure();
    if (!ended) ++failedJobs;
    EXPECT_EQ(pdev->job.render.hRender, nullptr);
    Disable(pdev);
    EndDocPrinter(printer_);
    ClosePrinter(printer_);
    EXPECT_EQ(EndsWith(LastReceivedJob(), kJobTrailer), ended != FALSE);
    EXPECT_EQ(TempEntries(), tempBefore);
  }
  EXPECT_GT(failedJobs, 0);
}

}  // namespace
