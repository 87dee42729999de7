// Device settings: what a print settings record makes of a device context (the GDIINFO answers,
// the poster code, the document style, the band height, the first page's origin and mapping),
// and the conversion of the caller's record.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "driver_test_util.h"
#include "trace.h"

namespace {

// One row of the layout table: setup edits a fresh record, the remaining members are what the
// device must then report. Sizes are in device pixels, and rounded results are compared with a
// tolerance of 1.
struct SettingsCase {
  const char* name;
  std::function<void(XPSDEVMODE&)> setup;
  const char16_t* bandHeight;  // [RENDER_DEBUG] BandHeight, or none
  // 0 is single-sided, 1 and 2 are the two duplex edges and 3 is a booklet. The same dmDuplex
  // value can give 1 or 2: DMDUP_VERTICAL gives 1 in portrait but 2 in landscape or with two pages
  // per sheet, because the page is then turned on the paper.
  WORD docStyle;
  // Tiles per side written as two equal digits, so 22 is 2 x 2 and 44 is 4 x 4; 0 means no poster.
  WORD posterCode;
  // How the logical page is turned on the sheet. For an origin (ox, oy) a point (x, y) lands at
  // (ox + x, oy + y) in mode 0, at (ox + y, oy - x) in mode 1 and at (ox - y, oy + x) in mode 2.
  BYTE mode;
  LONG horzRes, vertRes;       // the logical page in device pixels
  LONG logPixels;              // as the application sees the resolution
  LONG horzMM, vertMM;         // the page in millimetres: the paper's printable area however it is laid out
  // The unprintable margin in logical pixels, so it scales with the page: 94 at 600 dpi, 188 on a
  // 2 x 2 poster and 47 at 50 %. It is 0 for the layouts with several pages per sheet and for the
  // Legal booklet.
  POINTL physOffset;
  WORD band;
  POINTL origin;               // of the first logical page
  // Together with origin this fixes the direction of both axes, which the origin alone would not.
  // A4 landscape starts at (0, 6828), so (10, 20) goes to (0 + 20, 6828 - 10) = (20, 6818).
  POINTS mapped;               // the point (10, 20) of the first logical page on the sheet
};

// Sets the paper id only. Ids that stand for a custom size also need dmPaperWidth and
// dmPaperLength, in tenths of a millimetre; without them the rows below expect A4.
void Paper(XPSDEVMODE& r, short id) { r.dm.dmPaperSize = id; }
void Landscape(XPSDEVMODE& r) { r.dm.dmOrientation = DMORIENT_LANDSCAPE; }

// The numbers follow from the printable area. A4 at 600 dpi is 4960 x 7016, less 94 on each side:
// 4772 x 6828. Two per sheet puts a page on a half of 3414 x 4772; fitting 6828 into 4772 scales
// by 0.699, giving 3335 x 4772 at 419 dpi, centred by (3414 - 3335) / 2 = 39. The Legal booklet
// has halves of 4200 x 5100; 5100 / 8400 = 0.607 gives 3096 x 5100 at 364 dpi, with 552 left on
// each side.
const SettingsCase kCases[] = {
    {"A4 portrait", [](XPSDEVMODE&) {}, nullptr, 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"A4 landscape", Landscape, nullptr, 0, 0, 1, 6828, 4772, 600, 289, 202, {94, 94}, 256, {0, 6828}, {20, 6818}},
    {"Letter, duplex on the long edge", [](XPSDEVMODE& r) { Paper(r, DMPAPER_LETTER); r.dm.dmDuplex = DMDUP_VERTICAL; },
     nullptr, 1, 0, 0, 4912, 6412, 600, 208, 271, {94, 94}, 256, {0, 0}, {10, 20}},
    {"A4 landscape, vertical duplex turns on the other edge",
     [](XPSDEVMODE& r) { Landscape(r); r.dm.dmDuplex = DMDUP_VERTICAL; }, nullptr, 2, 0, 1, 6828, 4772, 600, 289,
     202, {94, 94}, 256, {0, 6828}, {20, 6818}},
    {"A4 two per sheet, vertical duplex", [](XPSDEVMODE& r) { r.oem.MultipleUp = 2; r.dm.dmDuplex = DMDUP_VERTICAL; },
     nullptr, 2, 0, 2, 3335, 4772, 419, 202, 289, {0, 0}, 256, {4772, 39}, {4752, 49}},
    {"A4 four per sheet", [](XPSDEVMODE& r) { r.oem.MultipleUp = 4; }, nullptr, 0, 0, 0, 2386, 3414, 300, 202, 289,
     {0, 0}, 256, {0, 0}, {10, 20}},
    {"A4 landscape four per sheet", [](XPSDEVMODE& r) { Landscape(r); r.oem.MultipleUp = 4; }, nullptr, 0, 0, 1, 3414,
     2386, 300, 289, 202, {0, 0}, 256, {0, 6828}, {20, 6818}},
    {"A4 poster of 2 x 2", [](XPSDEVMODE& r) { r.oem.PosterPrint = 1; r.oem.PosterType = 0; }, nullptr, 0, 22, 0,
     9544, 13656, 1200, 202, 289, {188, 188}, 256, {0, 0}, {10, 20}},
    {"A3 poster of 4 x 4 stays within the largest sheet: 3.36 times",
     [](XPSDEVMODE& r) { Paper(r, DMPAPER_A3); r.oem.PosterPrint = 1; r.oem.PosterType = 2; }, nullptr, 0, 44, 0,
     22938, 32702, 2015, 289, 412, {315, 315}, 256, {0, 0}, {10, 20}},
    {"Letter poster of 3 x 3, scale ignored",
     [](XPSDEVMODE& r) {
       // Three tiles per side give 3 x 4912 = 14736 pixels and 3 x 600 = 1800 dpi. If the 80 %
       // were applied as well, both would come out smaller.
       Paper(r, DMPAPER_LETTER);
       r.oem.PosterPrint = 1;
       r.oem.PosterType = 1;
       r.oem.ScaleRadio = 80;
     },
     nullptr, 0, 33, 0, 14736, 19236, 1800, 208, 271, {282, 282}, 256, {0, 0}, {10, 20}},
    {"a poster with duplex is no poster",
     [](XPSDEVMODE& r) { r.oem.PosterPrint = 1; r.oem.PosterType = 1; r.dm.dmDuplex = DMDUP_VERTICAL; }, nullptr, 1,
     0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"A4 booklet", [](XPSDEVMODE& r) { r.oem.BookletPrint = 1; r.dm.dmDuplex = DMDUP_HORIZONTAL; }, nullptr, 3, 0, 0,
     3335, 4772, 419, 202, 289, {65, 65}, 256, {39, 0}, {49, 20}},
    {"A4 booklet of landscape pages turned onto the halves",
     [](XPSDEVMODE& r) {
       // The page is 4772 x 3335 and is turned by mode 2, so its origin is the right end of the
       // centred area on the left half: 39 + 3335 = 3374. The point (10, 20) then lands at (3374 -
       // 20, 0 + 10).
       r.oem.BookletPrint = 1;
       r.dm.dmDuplex = DMDUP_HORIZONTAL;
       r.dm.dmOrientation = DMORIENT_LANDSCAPE;
     },
     nullptr, 3, 0, 2, 4772, 3335, 419, 289, 202, {65, 65}, 256, {3374, 0}, {3354, 10}},
    {"Legal booklet prints without margins",
     [](XPSDEVMODE& r) { Paper(r, DMPAPER_LEGAL); r.oem.BookletPrint = 1; r.dm.dmDuplex = DMDUP_HORIZONTAL; },
     nullptr, 3, 0, 0, 3096, 5100, 364, 216, 356, {0, 0}, 256, {552, 0}, {562, 20}},
    {"A5 fed by its long edge", [](XPSDEVMODE& r) { Paper(r, DMPAPER_A5); r.oem.FeedOrient = 2; }, nullptr, 0, 0, 2,
     3308, 4772, 600, 140, 202, {94, 94}, 256, {4772, 0}, {4752, 10}},
    {"custom paper of 210 x 297 mm",
     [](XPSDEVMODE& r) { Paper(r, 290); r.dm.dmPaperWidth = 2100; r.dm.dmPaperLength = 2970; }, nullptr, 0, 0, 0,
     4772, 6827, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"custom paper of 210 x 1,400 mm is beyond the largest sheet and takes A4",
     [](XPSDEVMODE& r) { Paper(r, 290); r.dm.dmPaperWidth = 2100; r.dm.dmPaperLength = 14000; }, nullptr, 0, 0, 0,
     4772, 6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"custom paper of size 0 takes A4", [](XPSDEVMODE& r) { Paper(r, 290); }, nullptr, 0, 0, 0, 4772, 6828, 600, 202,
     289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"user size without a size takes A4", [](XPSDEVMODE& r) { Paper(r, DMPAPER_USER); }, nullptr, 0, 0, 0, 4772,
     6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"a paper the printer lacks takes A4", [](XPSDEVMODE& r) { Paper(r, DMPAPER_B4); }, nullptr, 0, 0, 0, 4772, 6828,
     600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"scaled to 50 %", [](XPSDEVMODE& r) { r.oem.ScaleRadio = 50; }, nullptr, 0, 0, 0, 2386, 3414, 300, 202, 289,
     {47, 47}, 256, {0, 0}, {10, 20}},
    {"band height 128", [](XPSDEVMODE&) {}, u"128", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 128, {0, 0},
     {10, 20}},
    {"band height 35 gives 196 bands", [](XPSDEVMODE&) {}, u"35", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 35,
     {0, 0}, {10, 20}},
    {"band height 300 is too tall", [](XPSDEVMODE&) {}, u"300", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256,
     {0, 0}, {10, 20}},
    {"band height 0", [](XPSDEVMODE&) {}, u"0", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"band height -5", [](XPSDEVMODE&) {}, u"-5", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256, {0, 0}, {10, 20}},
    {"band height 20 gives 342 bands", [](XPSDEVMODE&) {}, u"20", 0, 0, 0, 4772, 6828, 600, 202, 289, {94, 94}, 256,
     {0, 0}, {10, 20}},
    {"band height 60 on the A3 poster gives 547 bands",
     [](XPSDEVMODE& r) { Paper(r, DMPAPER_A3); r.oem.PosterPrint = 1; r.oem.PosterType = 2; }, u"60", 0, 44, 0, 22938,
     32702, 2015, 289, 412, {315, 315}, 256, {0, 0}, {10, 20}},
};

// Adds nothing to DriverTest; it only gives these tests a suite name of their own.
class DeviceSettings : public DriverTest {};

// Runs each row through a whole one-page document. The device answers are checked straight after
// Enable, the origin and mapping only once a page has been started.
TEST_F(DeviceSettings, RecordsGiveTheirPageLayout) {
  for (const SettingsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A null value makes WritePrivateProfileStringW delete the key, so a row without a band height
    // does not inherit the one written by the row before it. The file must be written before
    // Enable, whose result is checked against it.
    WritePrivateProfileStringW(CFG_SECTION_RENDER, CFG_KEY_BANDHEIGHT, c.bandHeight, kCfgPath);
    auto record = MakeRecord();
    c.setup(*record);
    GDIINFO gi{};
    PDEV* pdev = Enable(record.get(), &gi);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->enviro.ps.wDocStyle, c.docStyle);
    EXPECT_EQ(pdev->enviro.ps.PosterCode, c.posterCode);
    EXPECT_EQ(pdev->bTransformMode, c.mode);
    EXPECT_EQ(pdev->wBandHeight, c.band);
    // Sheet and band limits always hold.
    EXPECT_LE((pdev->lSheetHeight + pdev->wBandHeight - 1) / pdev->wBandHeight, MAX_BANDS_PER_PAGE);

    EXPECT_EQ(gi.ulVersion, 0x500u);
    EXPECT_EQ(gi.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    // The tolerance covers rounding: custom paper of 210 x 297 mm comes to 6827 lines where the A4
    // form has 6828.
    EXPECT_NEAR(gi.ulHorzRes, c.horzRes, 1);
    EXPECT_NEAR(gi.ulVertRes, c.vertRes, 1);
    EXPECT_EQ(gi.ulHorzRes, static_cast<ULONG>(pdev->szLogicalPage.cx));
    // The resolution changes with the layout so that the page keeps its size in millimetres: 2386
    // pixels at 300 dpi and 9544 at 1200 dpi are both 202 mm.
    EXPECT_NEAR(gi.ulLogPixelsX, c.logPixels, 1);
    EXPECT_EQ(gi.ulLogPixelsY, gi.ulLogPixelsX);
    EXPECT_EQ(gi.ulAspectX, gi.ulLogPixelsX);
    EXPECT_NEAR(gi.ulHorzSize, c.horzMM, 1);
    EXPECT_NEAR(gi.ulVertSize, c.vertMM, 1);
    EXPECT_EQ(gi.ptlPhysOffset.x, c.physOffset.x);
    EXPECT_EQ(gi.ptlPhysOffset.y, c.physOffset.y);

    SURFOBJ so = Surface(pdev);
    // A writable array, since DrvStartDoc takes a non-const string.
    WCHAR doc[] = u"settings";
    ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
    // The document and the page must both be started before ptPageOrigin is read, as the expected
    // origin is that of the first logical page.
    ASSERT_TRUE(DrvStartPage(&so));
    EXPECT_NEAR(pdev->ptPageOrigin.x, c.origin.x, 1);
    EXPECT_NEAR(pdev->ptPageOrigin.y, c.origin.y, 1);
    // MapPoint overwrites the point with its position on the sheet, so a fresh one is needed for
    // each row.
    POINTS pt{10, 20};
    MapPoint(pdev, &pt);
    EXPECT_NEAR(pt.x, c.mapped.x, 1);
    EXPECT_NEAR(pt.y, c.mapped.y, 1);
    // The page lies on the sheet.
    const RECTL page = MappedPage(pdev);
    // Right and bottom may equal the sheet size, so they are taken as the edges just past the last
    // pixel.
    EXPECT_GE(page.left, 0);
    EXPECT_GE(page.top, 0);
    EXPECT_LE(page.right, pdev->lSheetWidth);
    EXPECT_LE(page.bottom, pdev->lSheetHeight);
    // A booklet page lies on its half of the side: the paper turned across, the halves side by side.
    if (c.docStyle == DOCSTYLE_BOOKLET) {
      EXPECT_GT(pdev->lSheetWidth, pdev->lSheetHeight);
      // For A4 the sheet is 6828 wide and the page ends at 39 + 3335 = 3374, within the half of
      // 3414.
      EXPECT_LE(page.right, pdev->lSheetWidth / 2);
    }
    EXPECT_TRUE(DrvSendPage(&so));
    EXPECT_TRUE(DrvEndDoc(&so, 0));
    Disable(pdev);
  }
}

// Sheet coordinates are signed 16-bit values: whatever the paper, the poster size and the
// orientation, the sheet stays within 32,767 pixels either way with the logical page on it, and a
// poster kept smaller than its tiles would make it says so.
TEST_F(DeviceSettings, PostersStayWithinTheLargestSheet) {
  // With three poster types and two orientations these 32 papers make 192 devices, each enabled
  // and disabled in turn.
  const short papers[] = {9,   1,   5,   13,  37,  27,  28, 20, 11,  43,  245, 250, 246, 252, 70, 34,
                          7,   14,  243, 6,   31,  242, 241, 277, 280, 279, 278, 276, 8,   17,  282, 79};
  // Counts the posters that were kept smaller, so that the test fails if the limit is never
  // reached and the comparison below is only ever false against false.
  int limited = 0;
  for (short paper : papers)
    for (WORD type : {0, 1, 2})
      for (short orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        SCOPED_TRACE(testing::Message() << "paper " << paper << " poster type " << type << " orientation "
                                        << orientation);
        auto record = MakeRecord();
        Paper(*record, paper);
        record->dm.dmOrientation = orientation;
        record->oem.PosterPrint = 1;
        record->oem.PosterType = type;
        // The result is dropped on purpose: lines traced earlier must not be taken for those of
        // the Enable that follows.
        TakeLines();
        PDEV* pdev = Enable(record.get());
        ASSERT_NE(pdev, nullptr);
        const std::vector<std::string> lines = TakeLines();
        bool traced = false;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        for (const std::string& l : lines) traced |= l.rfind("Drv: poster enlargement ", 0) == 0;
        limited += traced;
        // Both digits of the code are equal, so dividing by 11 gives the tiles per side: 33 / 11 =
        // 3. A poster that had been turned off would have code 0 and stop the test at the next
        // line.
        const LONG tiles = pdev->enviro.ps.PosterCode / 11;
        ASSERT_GE(tiles, 2);
        EXPECT_LE(pdev->lSheetWidth, 32767);
        EXPECT_LE(pdev->lSheetHeight, 32767);
        // A poster that reaches the largest sheet is one whose tiles would have made it larger.
        EXPECT_EQ(traced, std::max(pdev->lSheetWidth, pdev->lSheetHeight) >= 32760);
        // No document is started here, so the origin is computed directly before the mapped page
        // is read.
        SetPageOrigin(pdev);
        const RECTL page = MappedPage(pdev);
        EXPECT_GE(page.left, 0);
        EXPECT_GE(page.top, 0);
        EXPECT_LE(page.right, pdev->lSheetWidth);
        EXPECT_LE(page.bottom, pdev->lSheetHeight);
        Disable(pdev);
      }
  // A3, Legal, 11 x 17 in and two more papers are too large for 4 x 4 tiles in full.
  EXPECT_GT(limited, 0);
}

// The GDIINFO and DEVINFO values that do not depend on the paper.
TEST_F(DeviceSettings, DeviceAnswersForAColourPrinter) {
  auto record = MakeRecord();
  record->dm.dmColor = DMCOLOR_MONOCHROME;  // the driver renders in colour whatever is asked
  GDIINFO gi{};
  DEVINFO di{};
  PDEV* pdev = Enable(record.get(), &gi, &di);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->enviro.dmPublic.dmColor, DMCOLOR_COLOR);
  // dmScale follows the private scale percentage, 0 while scaling is off.
  EXPECT_EQ(pdev->enviro.dmPublic.dmScale, 0);
  EXPECT_EQ(pdev->lXResolution, 600);
  EXPECT_EQ(gi.cBitsPixel, 24u);
  EXPECT_EQ(gi.cPlanes, 1u);
  EXPECT_EQ(gi.ulNumColors, 8u);
  EXPECT_EQ(gi.flTextCaps, static_cast<ULONG>(TC_OP_CHARACTER | TC_UA_ABLE));
  EXPECT_EQ(gi.xStyleStep, 4);
  EXPECT_EQ(gi.yStyleStep, 4);
  EXPECT_EQ(gi.denStyleStep, 25);
  EXPECT_EQ(gi.ulHTPatternSize, static_cast<ULONG>(HT_PATSIZE_8x8_M));
  EXPECT_EQ(gi.ulHTOutputFormat, static_cast<ULONG>(HT_FORMAT_24BPP));
  EXPECT_EQ(gi.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
  EXPECT_EQ(gi.ulDevicePelsDPI, 0u);
  // Chromaticities in a GDIINFO carry four decimal places, so 6380 is 0.6380 and 10000 further
  // down is 1.
  EXPECT_EQ(gi.ciDevice.Red.x, 6380);
  EXPECT_EQ(gi.ciDevice.AlignmentWhite.y, 3290);
  EXPECT_EQ(gi.ciDevice.MagentaInYellowDye, 10000);
  // The root is 848.53 and is cut, not rounded.
  EXPECT_EQ(gi.ulAspectXY, 848u);  // sqrt(600^2 + 600^2)
  // The whole sheet including the margins: 4772 + 2 x 94 = 4960 and 6828 + 2 x 94 = 7016.
  EXPECT_EQ(gi.szlPhysSize.cx, 4960);
  EXPECT_EQ(gi.szlPhysSize.cy, 7016);

  // Includes 0x2000, GCAPS_DONTJOURNAL, which the watermark below must remove while leaving the
  // other bits as they are.
  EXPECT_EQ(di.flGraphicsCaps, 0x203Cu);
  EXPECT_EQ(di.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(di.cFonts, 0u);
  EXPECT_NE(di.hpalDefault, nullptr);
  EXPECT_EQ(di.lfDefaultFont.lfWeight, FW_NORMAL);
  EXPECT_EQ(di.lfDefaultFont.lfHeight, 0);
  // FF_SWISS with VARIABLE_PITCH; the fixed font's 0x31 is FF_MODERN with FIXED_PITCH.
  EXPECT_EQ(di.lfDefaultFont.lfPitchAndFamily, 0x22);
  EXPECT_EQ(std::u16string(di.lfAnsiVarFont.lfFaceName), u"Times New Roman");
  EXPECT_EQ(std::u16string(di.lfAnsiFixFont.lfFaceName), u"Courier New");
  EXPECT_EQ(di.lfAnsiFixFont.lfPitchAndFamily, 0x31);

  const SurfaceColorInfo& sci = *pdev->pSurfaceColorInfo;
  EXPECT_EQ(sci.cColors, 8);
  EXPECT_EQ(sci.iFormat, BMF_24BPP);
  EXPECT_EQ(sci.bColorValue, 1);
  EXPECT_EQ(sci.bValue255, 255);

  // A watermark keeps the document journalled.
  record->oem.Watermark.PageWMIndex = 3;
  // Enabled from the same record with only the watermark changed. The call fills di anew, so the
  // values checked above are gone after it.
  PDEV* watermarked = Enable(record.get(), nullptr, &di);
  ASSERT_NE(watermarked, nullptr);
  EXPECT_EQ(di.flGraphicsCaps, 0x3Cu);
}

// GDIINFO is copied only as far as the caller's buffer goes.
TEST_F(DeviceSettings, AnswersStayInsideTheCallersBuffers) {
  struct {
    GDIINFO gi;
    BYTE guard[16];
  } caps;
  // A pattern no real answer would have, so a field that still shows it was not written.
  memset(&caps, 0xAB, sizeof caps);
  WCHAR device[] = u"Tavrel RC8800 Series";
  DEVINFO di{};
  // Called directly in order to state a capability size of 8 bytes, room for just the first two
  // ULONGs. The third, ulHorzSize, must therefore keep its pattern. No record is passed, so the
  // defaults apply.
  DHPDEV d = DrvEnablePDEV(nullptr, nullptr, 0, nullptr, 8, reinterpret_cast<ULONG*>(&caps.gi), sizeof di, &di,
                           nullptr, device, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(caps.gi.ulVersion, 0x500u);
  EXPECT_EQ(caps.gi.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
  EXPECT_EQ(caps.gi.ulHorzSize, 0xABABABABu);
  DrvDisablePDEV(d);
}

// ---- the conversion of the caller's record ------------------------------------------------------

struct MergeCase {
  const char* name;
  std::function<void(XPSDEVMODE&)> setup;
  std::function<void(const DrvEnviro&)> check;
};

// Most rows pair a value with the rule that accepts or replaces it. A value out of range does not
// make the conversion fail; the setting gets a usable value instead, such as 1 for 1000 copies or
// one page per sheet for 3.
const MergeCase kMergeCases[] = {
    {"copies 0 become 1", [](XPSDEVMODE& r) { r.dm.dmCopies = 0; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.dmPublic.dmCopies, 1); EXPECT_EQ(e.ps.wCopies, 1); }},
    {"copies 1000 become 1", [](XPSDEVMODE& r) { r.dm.dmCopies = 1000; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.dmPublic.dmCopies, 1); }},
    {"collated copies", [](XPSDEVMODE& r) { r.dm.dmCopies = 3; r.dm.dmCollate = 1; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.wCollateOn, 1); EXPECT_EQ(e.ps.wCopies, 3); }},
    {"scale 20 % is not taken", [](XPSDEVMODE& r) { r.dm.dmScale = 20; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.dmPublic.dmScale, 100); EXPECT_EQ(e.ps.lScaleOn, 0); }},
    {"a monochrome record still prints in colour", [](XPSDEVMODE& r) { r.dm.dmColor = DMCOLOR_MONOCHROME; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.dmPublic.dmColor, DMCOLOR_COLOR); EXPECT_EQ(e.ps.lColor, 1); }},
    {"A5 fed by its long edge", [](XPSDEVMODE& r) { r.dm.dmPaperSize = DMPAPER_A5; r.oem.FeedOrient = 2; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.wA5LongEdge, 1); }},
    {"only A5 is fed by its long edge", [](XPSDEVMODE& r) { r.oem.FeedOrient = 2; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.wA5LongEdge, 0); }},
    {"two per sheet turns the duplex edge",
     [](XPSDEVMODE& r) { r.oem.MultipleUp = 2; r.dm.dmDuplex = DMDUP_VERTICAL; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.wDocStyle, 2); EXPECT_EQ(e.ps.lDuplex, 2); }},
    {"horizontal duplex, portrait", [](XPSDEVMODE& r) { r.dm.dmDuplex = DMDUP_HORIZONTAL; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.wDocStyle, 2); }},
    {"a booklet needs 100 %", [](XPSDEVMODE& r) { r.oem.BookletPrint = 1; r.oem.ScaleRadio = 80; r.dm.dmDuplex = 3; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.lBooklet, 0); EXPECT_EQ(e.ps.wDocStyle, 2); EXPECT_EQ(e.ps.wScale, 80); }},
    {"a booklet needs one page per sheet",
     [](XPSDEVMODE& r) { r.oem.BookletPrint = 1; r.oem.MultipleUp = 2; r.dm.dmDuplex = 3; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.lBooklet, 0); EXPECT_EQ(e.ps.lPagesPerSheet, 2); }},
    {"booklet paper and cover",
     [](XPSDEVMODE& r) {
       r.oem.BookletPrint = 1;
       r.dm.dmDuplex = 3;
       r.oem.BookletPrintCover = 1;
       r.oem.BookletPrintOnCoverOutside = 1;
       r.oem.BoookletPrintOnBackCoverInside = 7;  // out of range: not taken
       // Larger than a byte can hold, so the cover type has to be carried over at full width.
       r.oem.BookletCoverType = 258;
     },
     [](const DrvEnviro& e) {
       EXPECT_EQ(e.ps.wDocStyle, 3);
       // No booklet paper is set in the record, and the result is the A4 that the record prints
       // on.
       EXPECT_EQ(e.ps.lBookletPaper, DMPAPER_A4);
       EXPECT_EQ(e.ps.cover.wCoverOn, 1);
       EXPECT_EQ(e.ps.cover.wCoverOutside, 1);
       EXPECT_EQ(e.ps.cover.wBackCoverInside, 0);
       EXPECT_EQ(e.ps.cover.wCoverType, 258);
     }},
    {"pages per sheet outside the layouts", [](XPSDEVMODE& r) { r.oem.MultipleUp = 3; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.lPagesPerSheet, 1); }},
    {"page order codes", [](XPSDEVMODE& r) { r.oem.MultipleUp = 4; r.oem.PageOrder = 5; r.oem.PageBorder = 1; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.lOrder, 3); EXPECT_EQ(e.ps.lBorder, 1); }},
    {"a border value outside 0 and 1", [](XPSDEVMODE& r) { r.oem.PageBorder = 9; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.lBorder, 0); }},
    {"custom paper in micrometres and whole inches",
     [](XPSDEVMODE& r) { r.dm.dmPaperSize = 290; r.dm.dmPaperWidth = 2100; r.dm.dmPaperLength = 2970; },
     [](const DrvEnviro& e) {
       // dmPaperWidth is in tenths of a millimetre, so 2100 x 100 = 210000 micrometres.
       EXPECT_EQ(e.ps.lCustomWidthUm, 210000);
       EXPECT_EQ(e.ps.lCustomHeightUm, 297000);
       // Whole inches are cut, not rounded: 210 mm is 8.27 in and gives 8, 297 mm is 11.69 in and
       // gives 11.
       EXPECT_EQ(e.ps.lCustomWidthIn, 8);
       EXPECT_EQ(e.ps.lCustomHeightIn, 11);
       EXPECT_EQ(e.dmPublic.dmPaperSize, 290);
       EXPECT_EQ(e.dmPublic.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
     }},
    {"watermark colour follows its darkness",
     [](XPSDEVMODE& r) { r.oem.Watermark.PageWMDarkness = 3; r.oem.Watermark.PageWMColor = 0x0000FF; },
     [](const DrvEnviro& e) { EXPECT_EQ(e.ps.watermark.PageWMColor, 0x191919u); }},
    {"adjustments and options",
     [](XPSDEVMODE& r) {
       // The record holds an unsigned WORD, 0xFFFE here, which must be read back as the signed
       // value -2.
       r.oem.sRGBBright = static_cast<WORD>(-2);
       // Only the low byte is kept, so 0x105 becomes 5.
       r.oem.sBlMagenta = 0x105;
       r.oem.BlackText = 1;
       r.oem.sDensityMode = 1;
       // With sDensityMode at 1 this becomes wDensity.
       r.oem.Thickness = 4;
       r.oem.ZeroMargin = 1;
       r.oem.Rotate180 = 1;
     },
     [](const DrvEnviro& e) {
       EXPECT_EQ(e.ps.lBrightness, -2);
       EXPECT_EQ(e.ps.abColorBalance[1], 5);
       EXPECT_EQ(e.ps.wBlackText, 1);
       EXPECT_EQ(e.ps.wDensity, 4);
       // The sense is reversed: ZeroMargin 1 turns the margins off, so lMargins is 0.
       EXPECT_EQ(e.ps.lMargins, 0);
       EXPECT_EQ(e.ps.wRotate180, 1);
       EXPECT_EQ(e.ps.wBitDepthCode, 0);
     }},
    {"a record of an unknown version is ignored",
     [](XPSDEVMODE& r) { r.dm.dmSpecVersion = 0x300; r.dm.dmCopies = 5; r.dm.dmOrientation = 2; },
     [](const DrvEnviro& e) {
       // The whole record is passed over, public fields included: 5 copies and landscape leave the
       // defaults of 1 copy and portrait.
       EXPECT_EQ(e.dmPublic.dmCopies, 1);
       EXPECT_EQ(e.dmPublic.dmOrientation, 1);
       // The value seen wherever no private part was taken; a record whose private part was
       // accepted gives 0, as in the row on adjustments.
       EXPECT_EQ(e.ps.wBitDepthCode, 0x8000);
     }},
    {"the private part of another driver is not taken",
     [](XPSDEVMODE& r) { r.oem.Tag = 0x12345678; r.oem.MultipleUp = 4; r.dm.dmCopies = 2; },
     [](const DrvEnviro& e) {
       // Only the private part is refused when its tag differs. Four pages per sheet are dropped
       // while the 2 copies from the public part are kept.
       EXPECT_EQ(e.ps.lPagesPerSheet, 1);
       EXPECT_EQ(e.ps.wBitDepthCode, 0x8000);
       EXPECT_EQ(e.dmPublic.dmCopies, 2);
     }},
};

TEST_F(DeviceSettings, CallersRecordIsConverted) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(c.name);
    auto record = MakeRecord();
    c.setup(*record);
    // Taken after setup has run, so the comparison at the end shows only what the conversion
    // itself did to the record.
    auto before = std::make_unique<XPSDEVMODE>(*record);
    DrvEnviro e;
    // The defaults must be in place first: FillPsDevData works on top of them and refuses settings
    // that do not carry the driver's own version.
    FillDefaultEnviro(&e, u"Tavrel RC8800 Series");
    ASSERT_TRUE(FillPsDevData(&e, &record->dm));
    c.check(e);
    // The caller's record is read, never written.
    EXPECT_EQ(memcmp(before.get(), record.get(), sizeof(XPSDEVMODE)), 0);
  }
}

// A public record of an older, smaller version: only its public fields and the duplex style are
// taken, and nothing beyond its 188 bytes is read.
TEST_F(DeviceSettings, SmallOldRecordGivesItsPublicFields) {
  auto record = MakeRecord();
  record->dm.dmSpecVersion = 0x320;
  record->dm.dmSize = 188;
  // No private part follows the public one, so the private settings have to stay at their
  // defaults.
  record->dm.dmDriverExtra = 0;
  record->dm.dmOrientation = DMORIENT_LANDSCAPE;
  record->dm.dmDuplex = DMDUP_VERTICAL;
  record->dm.dmCopies = 2;
  // Only the first 188 bytes are handed over, not the full record.
  PDEV* pdev = EnableBytes(&record->dm, 188);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->enviro.dmPublic.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(pdev->enviro.dmPublic.dmCopies, 2);
  // Landscape with vertical duplex gives style 2, the same rule as for a full record.
  EXPECT_EQ(pdev->enviro.ps.wDocStyle, 2);
  EXPECT_EQ(pdev->enviro.ps.wBitDepthCode, 0x8000);
  EXPECT_EQ(pdev->enviro.ps.lPagesPerSheet, 1);
}

TEST_F(DeviceSettings, DefaultsWithoutARecord) {
  GDIINFO gi{};
  PDEV* pdev = Enable(nullptr, &gi);
  ASSERT_NE(pdev, nullptr);
  const DEVMODEW& dm = pdev->enviro.dmPublic;
  EXPECT_EQ(std::u16string(dm.dmDeviceName), u"Tavrel RC8800 Series");
  EXPECT_EQ(dm.dmSpecVersion, 0x401);
  EXPECT_EQ(dm.dmDriverVersion, 0x600);
  EXPECT_EQ(dm.dmFields, 0x0200FF13u);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(std::u16string(dm.dmFormName), u"A4");
  // The public part announces the private data that goes with it, so this must change along with
  // the size of PsDevData.
  EXPECT_EQ(dm.dmDriverExtra, sizeof(PsDevData));
  EXPECT_EQ(pdev->enviro.ps.dwTag, PSDEVDATA_TAG);
  EXPECT_EQ(pdev->enviro.ps.wNupCode, 0);
  EXPECT_EQ(pdev->wPrinterType, 0);
  EXPECT_EQ(gi.ulHorzRes, 4772u);
  // FillPsDevData refuses settings that are not the driver's own.
  DrvEnviro e;
  FillDefaultEnviro(&e, u"x");
  // The driver's own version is 0x600, as checked above. Changing it in the settings, not in the
  // record, makes the call fail although the record itself is valid.
  e.dmPublic.dmDriverVersion = 0x500;
  auto record = MakeRecord();
  EXPECT_FALSE(FillPsDevData(&e, &record->dm));
  // Without a record the call succeeds, even though nothing here has put the version back from
  // 0x500.
  EXPECT_TRUE(FillPsDevData(&e, nullptr));
}

TEST(TextConversions, StayInsideTheirFields) {
  // 100 characters of driver name keep their first 79 in an 80-byte field.
  std::u16string longName(100, u'd');
  char field[80];
  memset(field, 'x', sizeof field);
  // False reports that text was lost; the field still ends with a terminator, which takes the 80th
  // byte.
  EXPECT_FALSE(WideToAnsiZ(longName.c_str(), field, sizeof field));
  EXPECT_EQ(std::string(field), std::string(79, 'd'));
  // A character of several bytes is never cut in half.
  char small[4];
  // The last character takes more than the one byte left beside the terminator, so it is dropped
  // whole and the result is "ab".
  EXPECT_FALSE(WideToAnsiZ(u"ab\u00e9", small, sizeof small));
  EXPECT_EQ(std::string(small), "ab");
  EXPECT_TRUE(WideToAnsiZ(u"ab", small, sizeof small));

  WCHAR wide[128];
  std::string longAnsi(200, 'a');
  // No length is passed, yet the 200 characters must be cut to 127 plus the terminator that fill
  // the array.
  AnsiToWide(longAnsi.c_str(), wide);
  EXPECT_EQ(std::u16string(wide), std::u16string(127, u'a'));

  WCHAR dst[6];
  // Filled with a visible character so that the zeros checked next can only come from the copy.
  for (WCHAR& c : dst) c = u'#';
  CopyWideBounded(dst, u"ab", 6);
  // The length is given because a plain string constructor would stop at the first zero. The copy
  // must clear the whole rest of the field, not just write one terminator.
  EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"ab\0\0\0\0", 6));
  // A text that is too long keeps five characters, as the sixth place is reserved for the
  // terminator.
  CopyWideBounded(dst, u"abcdefgh", 6);
  EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"abcde\0", 6));
}

}  // namespace
