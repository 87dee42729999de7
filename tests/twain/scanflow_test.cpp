// The arithmetic of a scan's start: the page's pixel size, the room check, the scanner's source
// code and what a scan without a window asks the scanner for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <winplat/files.h>
#include <winplat/root.h>

#include "capability.h"
#include "papersize.h"
#include "scanflow.h"
#include "twain_test_util.h"
#include "twainds.h"

namespace {

using twaintest::CoreTest;

class ScanFlow : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetPaperSizeLists();
    ResetHostQuirks();
    ResetCapStores();
  }
  void TearDown() override {
    ResetHostQuirks();
    ResetCapStores();
    ResetPaperSizeLists();
    winplat::set_root_setting("DiskFreeBytes", "");
    winplat::set_root_setting("AvailVirtualBytes", "");
    CoreTest::TearDown();
  }
  static void UseModel(const char* name) {
    twaintest::WriteModel(twaintest::Model(name));
    twaintest::ReadAllModelKeys();
  }
  static std::pair<int, int> Size(PaperRectInch area, int dpi, bool idCard = false, bool horizontal = false,
                                  bool windowless = false, int rotate = 0) {
    int w = -1, h = -1;
    ComputeScanImageSize(area, dpi, idCard, horizontal, windowless, rotate, &w, &h);
    return {w, h};
  }
};

// The page has the pixels the window's size panels show for its area: the nearest whole pixels, a
// half up.
TEST_F(ScanFlow, ThePageSizeIsTheAreaInWholePixelsThenTurnedAndAlignedForItsHost) {
  const PaperRectInch letter = {0, 0, 8.5f, 11};
  EXPECT_EQ(Size(letter, 300), std::make_pair(2550, 3300));
  EXPECT_EQ(Size({1, 2, 3.004f, 4.006f}, 100), std::make_pair(200, 201));
  EXPECT_EQ(Size({0, 0, 11.69f, 11.69f}, 150), std::make_pair(1754, 1754));
  EXPECT_EQ(Size({0, 0, 11.69f, 0.5f}, 75), std::make_pair(877, 38));
  EXPECT_EQ(Size(letter, 300, false, true), std::make_pair(3300, 2550));
  // An ID card's side comes turned, 0.4 inch longer; a horizontal scan turns it back.
  const PaperRectInch card = {0, 0, 3.4f, 2.2f};
  g_bIDCardNoImageProcess = 0;
  EXPECT_EQ(Size(card, 300, true), std::make_pair(660, 1140));
  EXPECT_EQ(Size(card, 300, true, true), std::make_pair(1140, 660));
  // Models that turn no card, and the A3 model, scan it as it lies.
  g_bIDCardNoImageProcess = 1;
  EXPECT_EQ(Size(card, 300, true), std::make_pair(1020, 660));
  g_bIDCardNoImageProcess = 0;
  g_bIsVeskA3 = 1;
  EXPECT_EQ(Size(card, 300, true), std::make_pair(1020, 660));
  g_bIsVeskA3 = 0;
  // Office hosts take even sizes, two lines fewer without a window; some hosts a width (or, for
  // a quarter turn, a height) of a multiple of 4.
  g_bOfficeHost = TRUE;
  EXPECT_EQ(Size(letter, 75), std::make_pair(638, 824));
  EXPECT_EQ(Size(letter, 75, false, false, true), std::make_pair(638, 822));
  g_bOfficeHost = FALSE;
  g_bAlign4Host = TRUE;
  EXPECT_EQ(Size(letter, 75), std::make_pair(636, 825));
  EXPECT_EQ(Size(letter, 75, false, false, false, 1), std::make_pair(638, 824));
  EXPECT_EQ(Size(letter, 75, false, false, false, 3), std::make_pair(636, 825));
}

TEST_F(ScanFlow, PlatformLReadsLinesOfAtMost11Point7Inches) {
  g_bIsPlatformL = 1;
  for (int dpi : {100, 300, 600}) {
    SCOPED_TRACE(dpi);
    const int widest = Size({0, 0, 12, 1}, dpi).first;
    EXPECT_EQ(Size({0, 0, 14, 1}, dpi).first, widest);
    EXPECT_LE(widest, dpi * 117 / 10);
    EXPECT_GE(widest, dpi * 117 / 10 - 1);
    EXPECT_EQ(Size({0, 0, 10, 1}, dpi).first, dpi * 10);
  }
  g_bIsPlatformL = 0;
  EXPECT_EQ(Size({0, 0, 12, 1}, 300).first, 3600);
}

// The room a page takes is counted in 64 bits: a page (or a merge series) past 4 GiB no longer
// wraps to a small number that a nearly full disk would pass.
TEST_F(ScanFlow, TheRoomCheckCountsLargePagesAndSeriesIn64Bits) {
  const ULONGLONG huge = ScanImageBytes(40000, 40000, 2);
  EXPECT_EQ(huge, 9600000000ull);
  EXPECT_EQ(ScanImageBytes(2550, 3300, 1), 2550ull * 3300 * 2);
  EXPECT_EQ(ScanImageBytes(2550, 3300, 0), 2550ull * 3300 * 2);
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", "2000000000"));
  struct Case {
    ULONGLONG page, total;
    bool withSaveFolder;
    bool short_;
  } cases[] = {
      {6000000, 6000000, false, false},
      {huge, huge, false, true},
      {2000000000ull - kScanHeadroomBytes, 0, false, true},  // the head room must stay free
      {2000000000ull - kScanHeadroomBytes - 1, 0, false, false},
      // A series whose pages together no longer fit where they are saved.
      {6000000, 6000000, true, false},
      {6000000, 4ull * 1024 * 1024 * 1024 + 6000000, true, true},
      {6000000, 2000000000ull - kScanHeadroomBytes, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << c.total << " " << c.withSaveFolder);
    EXPECT_EQ(ScanResourcesShort(c.page, c.total, c.withSaveFolder ? u"C:\\Windows" : nullptr), c.short_);
  }
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", ""));
  ASSERT_TRUE(winplat::set_root_setting("AvailVirtualBytes", "299999999"));
  EXPECT_TRUE(ScanResourcesShort(1000, 1000, nullptr));
}

// The page store is made in the temporary folder: a drive of its own without room for the page
// stops the scan before it starts, as the Windows folder's drive does.
TEST_F(ScanFlow, TheRoomCheckCountsTheTemporaryFoldersDrive) {
  std::filesystem::create_directories(root_.path() + "/drive_d/Temp");
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"D:\\Temp"));
  for (const auto& [free, short_] : {std::pair{"2000000", true}, std::pair{"2000000000", false}}) {
    SCOPED_TRACE(free);
    ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes.D", free));
    EXPECT_EQ(ScanResourcesShort(6000000, 6000000, nullptr), short_);
  }
  winplat::set_root_setting("DiskFreeBytes.D", "");
  winplat::reset_windows_environment();
}

TEST_F(ScanFlow, TheSourceCodeFollowsThePlatformAndManualDuplex) {
  struct Case {
    int platformN, manual;
    int codes[5];  // for iSource 0..4
  } cases[] = {
      {0, 0, {0, 1, 3, 3, 4}},
      {0, 1, {0, 2, 3, 3, 4}},
      {1, 0, {1, 2, 3, 4, 0}},
      {1, 1, {1, 3, 3, 4, 0}},
  };
  for (const Case& c : cases) {
    g_bIsPlatformN = c.platformN;
    SetManualDuplex(c.manual);
    for (int source = 0; source < 5; ++source)
      EXPECT_EQ(DevMonSourceCode(source), c.codes[source]) << c.platformN << c.manual << source;
  }
  SetManualDuplex(0);
}

TEST_F(ScanFlow, TheApplicationsValuesBecomeTheRecordOfAScanWithoutAWindow) {
  NewUIParameter p = {};
  p.basicsetting.iHorizontal = 1;
  p.advancedsetting.iBright[2] = 40;
  p.advancedsetting.iRotate = 2;
  p.advancedsetting.iDeskew = 1;
  p.advancedsetting.iGamma = 5;
  FillNoUIParameter(&p, 8, 300, 11, 1);
  EXPECT_EQ(p.basicsetting.iColorMode, 1);
  EXPECT_EQ(p.basicsetting.iSource, 1);
  EXPECT_EQ(p.basicsetting.iResolution, 2);
  EXPECT_EQ(p.basicsetting.iScanSize, GetMaxSanSizeNum(1));  // no A3 in this feeder: its custom area
  EXPECT_EQ(p.advancedsetting.iBright[2], 0);
  EXPECT_EQ(p.advancedsetting.iRotate, 0);
  EXPECT_EQ(p.advancedsetting.iGamma, GetDefaultGamma());
  EXPECT_EQ(p.advancedsetting.iThreshold, GetDefaultThreshold());
  // What the application does not name stays.
  EXPECT_EQ(p.basicsetting.iHorizontal, 1);
  EXPECT_EQ(p.advancedsetting.iDeskew, 1);

  struct Case {
    const char* model;
    int color, dpi, size, source;
    int iColorMode, iResolution, kind, iSource;  // kind: the paper the size index names, 0 the custom area
  } cases[] = {
      {"plain", 1, 1200, 11, 0, 0, 4, 0, 0},         // no A3 on this glass: the custom area
      {"a3", 1, 1200, 11, 0, 0, 4, 15, 0},
      {"plain", 24, 75, 5, 0, 2, 0, 2, 0},
      {"plain", 16, 333, 99, 0, 2, 1, 1, 0},         // unknown values: colour, 150 dpi, the first size
      {"plain", 24, 300, 0, 0, 2, 2, 0, 0},          // no size: the custom area
      {"plain", 24, 300, 3, 0, 2, 2, 7, 0},          // US letter wherever the model's list holds it
      {"plain", 24, 300, 4, 1, 2, 2, 10, 1},
      {"plain", 24, 300, 2, 2, 2, 2, 4, 1},          // no automatic duplex: the feeder
      {"duplex", 24, 300, 2, 2, 2, 2, 4, 2},
      {"plain", 24, 300, 1, 4, 2, 2, 1, 0},          // the automatic source is platform N's
      {"platform_n", 24, 300, 1, 4, 2, 2, 1, 4},
      {"zul", 24, 100, 3, 3, 2, 1, 7, 3},
      {"zul", 24, 400, 4, 0, 2, 5, 10, 0},
      {"zul_platform_l", 24, 400, 2, 0, 2, 4, 4, 0},
      {"zul_platform_l", 24, 100, 2, 0, 2, 1, 4, 0},  // not in platform L's list: 150 dpi
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.color << " " << c.dpi << " " << c.size << " " << c.source);
    ResetModelState();
    ResetPaperSizeLists();
    UseModel(c.model);
    NewUIParameter q = {};
    FillNoUIParameter(&q, c.color, c.dpi, c.size, c.source);
    EXPECT_EQ(q.basicsetting.iColorMode, c.iColorMode);
    EXPECT_EQ(q.basicsetting.iResolution, c.iResolution);
    EXPECT_EQ(q.basicsetting.iSource, c.iSource);
    const int list = c.iSource == 3 ? 0 : c.iSource;
    if (c.kind == 0) {
      EXPECT_EQ(q.basicsetting.iScanSize, GetMaxSanSizeNum(list));
    } else {
      _PaperInfo info{};
      getPeperInfo(&info, list, q.basicsetting.iScanSize);
      EXPECT_EQ(info.kind, static_cast<UINT>(c.kind));
    }
  }
}

// The area of a scan without a window is the frame (a size code's paper is the frame), kept on
// its source, its edges on the pixel grid of the scan's resolution as the frame is read in pixels
// (rounded to the nearest, a half up): the scanner, counting the whole pixels of the units it is
// sent, makes the pixels answered.
TEST_F(ScanFlow, AWindowlessAreaIsTheFrameKeptOnItsSourceOnThePixelGrid) {
  struct Case {
    const char* model;
    int source;      // iSource: 0 the glass, 1 the feeder
    int dpi;
    float frame[4];  // left, top, right, bottom
    DevMonArea want;
  } cases[] = {
      // The frame's right edge kept at the letter-size glass's 8.5 inches.
      {"plain", 0, 300, {1, 0.5f, 9, 11}, {1200, 600, 10200, 13200}},
      // Its bottom at the glass's 11.69 inches, the feeder's legal 14.
      {"plain", 0, 300, {0.5f, 0, 4, 16}, {600, 0, 4800, 14028}},
      {"plain", 1, 300, {0.5f, 0, 4, 16}, {600, 0, 4800, 16800}},
      // The whole glass, and 3,507 pixels of 300 dpi down from 10 inches, are whole pixels
      // although their floats fall a hair short.
      {"plain", 0, 300, {0, 0, 8.5f, 11.69f}, {0, 0, 10200, 14028}},
      {"plain", 0, 300, {0, 10, 8.5f, 3507.0f / 300}, {0, 12000, 10200, 14028}},
      // The glass at 150 dpi is 1,754 pixels long (11.69 inches are 1,753.5 of them), at 75 dpi
      // 638 wide and 877 long; an A3 glass (below) 877 wide.
      {"plain", 0, 150, {0, 0, 8.5f, 11.69f}, {0, 0, 10200, 14032}},
      {"plain", 0, 75, {0, 0, 8.5f, 11.69f}, {0, 0, 10208, 14032}},
      // Edges between pixels go to the nearer, a half up; a frame in centimetres is not cut short
      // (3.18 x 3.386 cm at 75 dpi: 93.9 x 99.98 pixels, 94 x 100).
      {"plain", 0, 75, {0.5f, 0.5f, 2.5f, 2.5f}, {608, 608, 3008, 3008}},
      {"plain", 0, 75, {0, 0, 3.18f / 2.54f, 3.386f / 2.54f}, {0, 0, 1504, 1600}},
      // Within a hundredth of an inch of the glass's edges: as asked.
      {"plain", 0, 300, {0, 0, 8.505f, 11.695f}, {0, 0, 10208, 14036}},
      // Less than 0.2 inch left inside: the glass's whole width.
      {"plain", 0, 300, {8.4f, 0, 9, 2}, {0, 0, 10200, 2400}},
      // Thinner than a pixel: one pixel.
      {"plain", 0, 75, {1, 1, 1.0004f, 3}, {1200, 1200, 1216, 3600}},
      {"plain", 0, 300, {1, 1, 3, 1.0001f}, {1200, 1200, 3600, 1204}},
      {"a3", 0, 300, {1, 0, 13, 18}, {1200, 0, 14028, 19848}},
      {"a3", 0, 75, {0, 0, 11.69f, 1}, {0, 0, 14032, 1200}},
      {"a3", 1, 300, {1, 0, 13, 18}, {1200, 0, 14028, 19848}},
      {"vesk_a3_plus", 0, 300, {0, 0, 12, 5}, {0, 0, 14028, 6000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " source " << c.source << " at " << c.dpi << " frame "
                                    << c.frame[0] << ", " << c.frame[1] << ", " << c.frame[2] << ", " << c.frame[3]);
    ResetModelState();
    UseModel(c.model);
    gnNoUILeft = c.frame[0], gnNoUITop = c.frame[1], gnNoUIRight = c.frame[2], gnNoUIBottom = c.frame[3];
    const DevMonArea got = NoUIScanArea(c.source, c.dpi);
    EXPECT_EQ(got.left, c.want.left);
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.right, c.want.right);
    EXPECT_EQ(got.bottom, c.want.bottom);
  }
}

}  // namespace
