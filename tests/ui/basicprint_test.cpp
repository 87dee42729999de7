// End to end: the choices of the Basic page made in the printing preferences, then a 4-page
// document printed with the record the sheet returns, read back from the job stream the printer
// received. Each page carries its number as a row of squares; the reader decodes every page, the
// squares are counted, and where they lie tells whether the render library turned the side.
#include <windows.h>
#include <winplat/testuser.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "preferences_sheet.h"
#include "printer_staging.h"
#include "printed_pages.h"
#include "watermarklist.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

constexpr int kFavorites = 1009, kSave = 1181, kCopies = 1019, kOneSided = 1240, kLongEdge = 1125, kShortEdge = 1241,
              kCollate = 1008, kReverse = 1394, kFine = 1243;

XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

// A printed side: the page number its squares give (0 for a side without squares) and whether
// they lie in the lower half, which is where a side turned by 180 degrees has them.
struct Side {
  int page = 0;
  bool turned = false;
  bool operator==(const Side& o) const { return page == o.page && turned == o.turned; }
};
std::ostream& operator<<(std::ostream& os, const Side& s) { return os << s.page << (s.turned ? "t" : ""); }

// The page number as squares of 64 dots, 160 dots apart, near the page's top left corner.
void DrawPageNumber(HDC dc, int number) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int i = 0; i < number; ++i) {
    const RECT r{200 + i * 160, 200, 264 + i * 160, 264};
    FillRect(dc, &r, black);
  }
}

// Reads a decoded side: its squares counted, and whether the first inked row of black lies in the
// lower half.
Side ReadSide(const jobstream::PageImage& image) {
  Side side;
  side.page = CountMarks(image);
  if (!image.has(jobstream::kBlack)) return side;
  const std::vector<jobstream::u8>& k = image.planes[jobstream::kBlack];
  const auto first = std::find_if(k.begin(), k.end(), [](jobstream::u8 b) { return b != 0; });
  side.turned = first != k.end() && static_cast<jobstream::u64>(first - k.begin()) / image.row_bytes > image.height / 2;
  return side;
}

struct PrintedSides {
  jobstream::Job job;
  std::vector<Side> sides;
};

// The copies typed into their field, which is then left.
void TypeCopies(tu::Script& s, const char16_t* copies) {
  s.type(kCopies, copies, true);
  s.press_key(VK_TAB);
}

// Prints four numbered pages with the record and reads back every side the printer received.
PrintedSides PrintFourPages(std::vector<BYTE>& record) {
  int page = 0;
  PrintedJob printed = PrintJob(&Record(record)->dm, 4, [&page](HDC dc) { DrawPageNumber(dc, ++page); });
  PrintedSides out{printed.job, {}};
  for (const jobstream::PageImage& image : printed.images) out.sides.push_back(ReadSide(image));
  return out;
}

struct BasicPrint : PreferencesSheetTest {
  void SetUp() override {
    PreferencesSheetTest::SetUp();
    // Squares drawn in black land as full ink, whatever the colour library would screen.
    WriteRenderSettings(root, kBuiltInColour);
  }

  // Opens the preferences on the Basic page with a record, takes the steps and presses OK; the
  // record the sheet returns.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770"));
    s.wait_for(tu::Query(u"Edit", {}, kCopies));
    steps(s);
    s.click(IDOK);
    return RunSheet(s, in, IDOK);
  }
};

// Copies, collation, reverse order, the two-sided mode and the quality chosen on the page, one
// case a row: the order of the sides in the stream, the copy count and resolution each page asks
// the printer for, and whether the job is two-sided. A collated document is sent once per copy, each page asking for
// one copy; uncollated pages ask the printer for every copy. A two-sided job puts each pair of
// stream pages on a sheet; on portrait pages bound on the long edge the render library turns the
// back sides, on the short edge it leaves them upright.
TEST_F(BasicPrint, TheChoicesOfThePagePrintAsChosen) {
  const struct Row {
    const char* name;
    std::function<void(tu::Script&)> steps;
    std::vector<Side> sides;
    unsigned copies;
    bool twoSided;
    unsigned resolution = 60;  // the page header's horizontal resolution byte: 120 for fine quality
  } rows[] = {
      {"2 collated copies on the long edge: two copies of two two-sided sheets, in order",
       [](tu::Script& s) {
         TypeCopies(s, u"2");
         s.click(kCollate);
         s.click(kLongEdge);
       },
       {{1}, {2, true}, {3}, {4, true}, {1}, {2, true}, {3}, {4, true}},
       1,
       true},
      {"3 uncollated copies on the short edge: each page asks for three",
       [](tu::Script& s) {
         TypeCopies(s, u"3");
         s.click(kShortEdge);
       },
       {{1}, {2}, {3}, {4}},
       3,
       true},
      {"reverse order one-sided: the last page first",
       [](tu::Script& s) { s.click(kReverse); },
       {{4}, {3}, {2}, {1}},
       1,
       false},
      {"2 collated copies in reverse order",
       [](tu::Script& s) {
         TypeCopies(s, u"2");
         s.click(kCollate);
         s.click(kReverse);
       },
       {{4}, {3}, {2}, {1}, {4}, {3}, {2}, {1}},
       1,
       false},
      {"fine quality travels to the printer in the page header",
       [](tu::Script& s) { s.click(kFine); },
       {{1}, {2}, {3}, {4}},
       1,
       false,
       120},
      {"two-sided chosen, then one-sided again",
       [](tu::Script& s) {
         s.click(kLongEdge);
         s.click(kOneSided);
       },
       {{1}, {2}, {3}, {4}},
       1,
       false},
  };
  std::vector<BYTE> start = Defaults();
  // One copy, uncollated, one-sided, on A4 plain paper: what every row changes is the page's.
  Record(start)->dm.dmCopies = 1;
  Record(start)->dm.dmCollate = DMCOLLATE_FALSE;
  Record(start)->dm.dmDuplex = DMDUP_SIMPLEX;
  Record(start)->dm.dmPaperSize = DMPAPER_A4;
  Record(start)->dm.dmMediaType = 1;
  Record(start)->dm.dmOrientation = DMORIENT_PORTRAIT;
  Record(start)->oem.ReversePrint = 0;
  Record(start)->oem.PrintMode = 0;
  Record(start)->oem.Watermark.PageWMIndex = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> chosen = Run(start, row.steps);
    const PrintedSides printed = PrintFourPages(chosen);
    EXPECT_EQ(printed.sides, row.sides);
    for (const jobstream::Page& page : printed.job.pages) {
      EXPECT_EQ(page.copies, row.copies);
      EXPECT_EQ(page.resolution_x, row.resolution);
    }
    EXPECT_EQ((printed.job.job_flags & 0x60) == 0x20, row.twoSided) << int{printed.job.job_flags};
  }
}

// A printer of a model without a duplex unit, under a name of its own: the preferences make a
// two-sided record one-sided (whether it arrives from the caller or from a favourite saved on
// another model), DC_DUPLEX answers 0, and a two-sided record handed straight to the printer
// still gives a one-sided job, booklet printing with it.
TEST_F(BasicPrint, AModelWithoutDuplexUnitPrintsOneSidedWhateverTheRecordAsks) {
  const std::u16string model = u"Tavrel RK3300 Series", name = u"Front desk";
  ASSERT_TRUE(staging::StageDriver(model, u"RC8800drv.dll", u"rc8800UI.dll", {}, u"RAW")) << GetLastError();
  ASSERT_TRUE(staging::StagePrinter(name, u"USB001", model)) << GetLastError();
  EXPECT_EQ(DeviceCapabilitiesW(name.c_str(), u"USB001", DC_DUPLEX, nullptr, nullptr), 0);
  EXPECT_EQ(DeviceCapabilitiesW(kPrintedPrinter, u"USB001", DC_DUPLEX, nullptr, nullptr), 1);

  // A favourite saved two-sided on the duplex model.
  std::vector<BYTE> start = Defaults();
  Record(start)->dm.dmPaperSize = DMPAPER_A4;
  Run(start, [](tu::Script& s) {
    s.click(kLongEdge);
    s.type(kFavorites, u"Both sides", true);
    s.click(kSave);
  });

  ClosePrinter(printer);
  std::u16string opened = name;
  ASSERT_TRUE(OpenPrinterW(opened.data(), &printer, nullptr));
  std::vector<BYTE> twoSided = Defaults();
  Record(twoSided)->dm.dmPaperSize = DMPAPER_A4;
  Record(twoSided)->dm.dmDuplex = DMDUP_HORIZONTAL;
  Record(twoSided)->oem.BookletPrint = 1;
  {
    SCOPED_TRACE("the caller's record");
    std::vector<BYTE> out = Run(twoSided, [](tu::Script&) {});
    EXPECT_EQ(Record(out)->dm.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(Record(out)->oem.BookletPrint, 0);
  }
  {
    SCOPED_TRACE("the favourite saved on the other model");
    std::vector<BYTE> chosen = Run(Defaults(), [](tu::Script& s) { s.pick(kFavorites, u"Both sides"); });
    EXPECT_EQ(Record(chosen)->dm.dmDuplex, DMDUP_SIMPLEX);
  }
  for (bool booklet : {false, true}) {
    SCOPED_TRACE(booklet ? "a booklet record handed to the printer" : "a two-sided record handed to the printer");
    std::vector<BYTE> record = twoSided;
    Record(record)->oem.BookletPrint = booklet ? 1 : 0;
    int page = 0;
    const PrintedJob printed = PrintJob(&Record(record)->dm, 4, [&page](HDC dc) { DrawPageNumber(dc, ++page); },
                                        name.c_str());
    EXPECT_EQ(printed.job.job_flags & 0x68, 0) << int{printed.job.job_flags};
    std::vector<Side> sides;
    for (const jobstream::PageImage& image : printed.images) sides.push_back(ReadSide(image));
    EXPECT_EQ(sides, (std::vector<Side>{{1}, {2}, {3}, {4}}));
  }
}

// A favourite saved with these settings and a watermark, chosen in a new sheet, returns the same
// record.
TEST_F(BasicPrint, AFavoriteChosenAgainReturnsTheSameRecord) {
  const std::vector<WatermarkData> stored = ListStoredWatermarks();
  ASSERT_GE(stored.size(), 2u);
  std::vector<BYTE> start = Defaults();
  Record(start)->dm.dmPaperSize = DMPAPER_A4;
  Record(start)->dm.dmCollate = DMCOLLATE_FALSE;
  Record(start)->oem.Watermark = stored[1];  // not the first, which a lost watermark falls back to
  const std::vector<BYTE> saved = Run(start, [](tu::Script& s) {
    TypeCopies(s, u"2");
    s.click(kCollate);
    s.click(kLongEdge);
    s.type(kFavorites, u"Handout", true);
    s.click(kSave);
  });
  std::vector<BYTE> chosen = Run(Defaults(), [](tu::Script& s) { s.pick(kFavorites, u"Handout"); });
  EXPECT_EQ(std::u16string(Record(chosen)->oem.FavoriteName), u"Handout");
  EXPECT_EQ(Record(chosen)->oem.Watermark.PageWMIndex, stored[1].PageWMIndex);
  EXPECT_TRUE(chosen == saved) << "the record chosen differs from the one saved";
  for (size_t i = 0; i < chosen.size() && i < saved.size(); ++i)
    if (chosen[i] != saved[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
}

}  // namespace
