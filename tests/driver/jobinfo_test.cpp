// The job and page records the recorder builds from the block's settings, checked byte for byte
// at the records' offsets: the job record for a few documents (every byte not named is 0), the
// packet that carries it, the calibration address that stays the driver's, and the page
// description's rules for N-up sheets, booklets, paper sources, depth codes and drawn areas.
#include <cstring>
#include <functional>
#include <string>

#include "recorder_test_util.h"

namespace {

const char kDriverName[] = "Tavrel RC8800 Series";
const char kPortName[] = "USB001";
const char kDocName[] = "Quarterly report";
const char kDocText[] = "Confidential - internal use";

void PutBytes(Bytes& b, size_t at, const void* p, size_t n) {
  std::memcpy(b.data() + at, p, n);
}

// A wide text without its terminator.
void PutWide(Bytes& b, size_t at, const char16_t* text) {
  PutBytes(b, at, text, std::char_traits<char16_t>::length(text) * sizeof(char16_t));
}

Bytes BlockBytes(const JobInfoBlock& block) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&block);
  return Bytes(p, p + sizeof block);
}

// What every job record of these documents holds, for a portrait A4 job from MakeRecord() with
// the texts above, copies and collation, a colour balance and picked colours.
Bytes CommonJobRecord(const PDEV* pdev) {
  Bytes b(3474, 0);
  Put16(b, 0, 3472);
  PutBytes(b, 2, kDriverName, sizeof kDriverName);
  PutBytes(b, 514, kDocName, sizeof kDocName);
  PutBytes(b, 770, kPortName, sizeof kPortName);
  Put16(b, 1028, 50);
  // 1046..1321: the head of the private settings: a reserved value, the word 12, the document
  // text's length and text (with copies and compression on its bytes 6..9), size and tag.
  Put16(b, 1050, 12);
  Put16(b, 1052, sizeof kDocText);
  PutBytes(b, 1054, kDocText, sizeof kDocText);
  Put32(b, 1314, sizeof(PsDevData));
  PutBytes(b, 1318, "CIDG", 4);
  Put16(b, 1060, 2);   // copies
  Put16(b, 1062, 2);   // compression: the settings file's default
  Put16(b, 1322, sizeof kDocText);
  PutBytes(b, 1324, kDocText, sizeof kDocText);
  Put32(b, 1596, 1);   // A4
  Put16(b, 1594, 1);
  Put16(b, 1608, 1);   // collated
  Put16(b, 1616, 1);
  PutWide(b, 1880, u"\\spool\\drivers\\x64\\3\\Cover.prn");
  PutWide(b, 2136, u"\\spool\\drivers\\x64\\3\\Trail.prn");
  Put32(b, 3196, 0x4A2B0C63);  // the document's date as the escape stored it
  const BYTE balance[4] = {1, 2, 3, 4};
  PutBytes(b, 3303, balance, 4);
  const BYTE density[3] = {100, 100, 100};
  PutBytes(b, 3323, density, 3);
  b[3327] = 1;   // toner saving
  b[3328] = 7;   // density without its own mode
  Put32(b, 3376, 30);
  Put16(b, 3380, 1);
  b[3384] = 1;   // CMSBitMode default
  b[3388] = 1;   // margins
  b[3390] = 2;
  PutBytes(b, 3391, balance, 4);
  b[3395] = b[3396] = b[3397] = 3;
  Put64(b, 3402, reinterpret_cast<UINT_PTR>(pdev->job.TrcBlock));
  Put16(b, 3454, 1);
  Put32(b, 3456, 0x0000FF);
  Put32(b, 3460, 0x00FF00);
  Put32(b, 3464, 0xFF0000);
  return b;
}

struct JobFixture {
  const char* name;
  std::function<void(XPSDEVMODE&)> record;      // changes to MakeRecord()
  std::function<void(PDEV*)> block;              // changes to the block before the job opens
  std::function<void(Bytes&)> expect;            // changes to CommonJobRecord()
};

class JobRecordTest : public RecorderTest {
 protected:
  PDEV* OpenFixture(const JobFixture& f) {
    auto record = MakeRecord();
    XPSDEVMODE& r = *record;
    r.dm.dmCopies = 2;
    r.dm.dmCollate = DMCOLLATE_TRUE;
    r.oem.sBlCyan = 1;
    r.oem.sBlMagenta = 2;
    r.oem.sBlYellow = 3;
    r.oem.sBlBlack = 4;
    r.oem.TonerSavingMode = 1;
    r.oem.ColourMatchOn = 1;
    r.oem.ColourMatchScreenColour = 0x0000FF;
    r.oem.ColourMatchSpareColour = 0x00FF00;
    r.oem.ColourMatchPatchColour = 0xFF0000;
    if (f.record) f.record(r);
    PDEV* pdev = Enable(record.get());
    if (!pdev) return nullptr;
    memcpy(pdev->job.szDriverName, kDriverName, sizeof kDriverName);
    memcpy(pdev->job.szPortName, kPortName, sizeof kPortName);
    memcpy(pdev->job.szDocName, kDocName, sizeof kDocName);
    pdev->enviro.ps.wDocTextLength = sizeof kDocText;
    memcpy(pdev->enviro.ps.szDocText, kDocText, sizeof kDocText);
    pdev->enviro.ps.dwDocDate = 0x4A2B0C63;
    if (f.block) f.block(pdev);
    EXPECT_EQ(DLCMF_OpenJob(pdev), 1);
    Redirect(pdev);
    return pdev;
  }
};

TEST_F(JobRecordTest, JobRecordOfEachDocumentMatchesByteForByte) {
  const JobFixture fixtures[] = {
      {"mono simplex, settings file values",
       [](XPSDEVMODE& r) { r.dm.dmColor = DMCOLOR_MONOCHROME; },
       [](PDEV*) {
         SetCfg(u"RENDER_DEBUG", u"CompressMode", u"1");
         SetCfg(u"DRV_DEBUG", u"CMSBitMode", u"2");
       },
       [](Bytes& b) {
         b[3383] = 1;
         Put16(b, 1062, 1);
         b[3384] = 2;
       }},
      {"duplex on Letter",
       [](XPSDEVMODE& r) {
         r.dm.dmDuplex = DMDUP_VERTICAL;
         r.dm.dmPaperSize = DMPAPER_LETTER;
       },
       nullptr,
       [](Bytes& b) {
         Put16(b, 1026, 1);
         Put16(b, 1590, 1);
         Put32(b, 1596, 2);
         Put16(b, 3380, 2);
       }},
      {"booklet with cover",
       [](XPSDEVMODE& r) {
         r.dm.dmDuplex = DMDUP_HORIZONTAL;
         r.oem.BookletPrint = 1;
         r.oem.BookletBinding = 1;
         r.oem.BookletPrintCover = 1;
         r.oem.BookletCoverSource = 259;
         r.oem.BookletCoverType = 257;
         r.oem.Rotate180 = 1;
       },
       nullptr,
       [](Bytes& b) {
         Put16(b, 1026, 2);
         Put16(b, 1590, 3);
         Put16(b, 1592, 1);
         Put16(b, 1594, 2);   // two pages turned onto each side
         b[3176] = 1;
         Put16(b, 3218, 2);   // the cover from the second tray
         Put16(b, 3220, 1);   // on media type 257
         b[3222] = 1;
         Put16(b, 3472, 1);
       }},
      {"landscape booklet: its sides are still the paper turned across",
       [](XPSDEVMODE& r) {
         r.dm.dmDuplex = DMDUP_HORIZONTAL;
         r.dm.dmOrientation = DMORIENT_LANDSCAPE;
         r.oem.BookletPrint = 1;
       },
       nullptr,
       [](Bytes& b) {
         Put16(b, 1026, 2);
         Put16(b, 1590, 3);
         Put16(b, 1594, 2);
       }},
      {"booklet sheets: style 4 goes as the booklet style",
       nullptr,
       [](PDEV* pdev) {
         pdev->enviro.ps.wDocStyle = 4;
         pdev->enviro.ps.wMediaType = 264;
       },
       [](Bytes& b) {
         Put16(b, 1590, 3);
         Put16(b, 1594, 2);
         Put16(b, 3218, 5);   // no cover: the job's media code
       }},
      {"style 5 goes as 4, without cover fields",
       nullptr,
       [](PDEV* pdev) {
         pdev->enviro.ps.wDocStyle = 5;
         pdev->enviro.ps.cover.wCoverOn = 1;
         pdev->enviro.ps.wRotate180 = 1;
       },
       [](Bytes& b) {
         Put16(b, 1590, 4);
         b[3176] = 1;
       }},
      {"poster of 9 tiles",
       [](XPSDEVMODE& r) {
         r.oem.PosterPrint = 1;
         r.oem.PosterType = 1;
       },
       nullptr,
       [](Bytes& b) { Put16(b, 2404, 33); }},
      {"2-up landscape with border and order",
       [](XPSDEVMODE& r) {
         r.dm.dmOrientation = DMORIENT_LANDSCAPE;
         r.oem.MultipleUp = 2;
         r.oem.PageBorder = 1;
         r.oem.PageOrder = 4;
       },
       nullptr,
       [](Bytes& b) {
         Put16(b, 1594, 1);
         Put16(b, 1616, 2);
         Put16(b, 1618, 1);
         Put16(b, 1620, 2);
       }},
      {"reordering printer: insert paths exchanged",
       nullptr,
       [](PDEV* pdev) { pdev->wPrinterType = 1; },
       [](Bytes& b) {
         Put16(b, 1588, 1);
         PutWide(b, 1880, u"\\spool\\drivers\\x64\\3\\Trail.prn");
         PutWide(b, 2136, u"\\spool\\drivers\\x64\\3\\Cover.prn");
       }},
  };
  for (const JobFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    PDEV* pdev = OpenFixture(f);
    ASSERT_NE(pdev, nullptr);
    Bytes expected = CommonJobRecord(pdev);
    f.expect(expected);
    const Bytes got = BlockBytes(Job(pdev)->jobInfo);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "byte " << i;
    // Building the job record sets the width of zero-width geometric lines for the job.
    EXPECT_EQ(pdev->job.wSavedHairlineWidth, 3);
    Disable(pdev);
    WritePrivateProfileStringW(u"RENDER_DEBUG", nullptr, nullptr, kCfgPath);
    WritePrivateProfileStringW(u"DRV_DEBUG", nullptr, nullptr, kCfgPath);
  }
}

// The packet that carries the job record: its tag, its size, the block behind them.
TEST_F(JobRecordTest, PacketCarriesTagSizeAndBlock) {
  PDEV* pdev = OpenFixture(JobFixture{"plain", nullptr, nullptr, nullptr});
  ASSERT_NE(pdev, nullptr);
  const JobInfoPacket packet{META_JOB_MAGIC_NUMBER, JOB_INFO_PACKET_SIZE, Job(pdev)->jobInfo};
  const BYTE* p = reinterpret_cast<const BYTE*>(&packet);
  const Bytes bytes(p, p + sizeof packet);
  ASSERT_EQ(bytes.size(), 3482u);
  EXPECT_EQ(std::memcmp(bytes.data(), "GDIC", 4), 0);
  EXPECT_EQ(Get32(bytes, 4), 3482u);
  EXPECT_EQ(Get16(bytes, 8), 3472u);
  EXPECT_EQ(std::memcmp(bytes.data() + 8 + 514, kDocName, sizeof kDocName), 0);
}

// The calibration block stays in the driver: the record holds the address of the block that
// records the pages, as a number, whether or not a calibration arrived, and after a reset carried
// the job into another block the pages name the new block.
TEST_F(JobRecordTest, CalibrationAddressIsTheRecordingBlocks) {
  PDEV* pdevOld = OpenFixture(JobFixture{"plain", nullptr, nullptr, nullptr});
  ASSERT_NE(pdevOld, nullptr);
  EXPECT_EQ(JobInfoCalibrationAddress(Job(pdevOld)->jobInfo), reinterpret_cast<UINT_PTR>(pdevOld->job.TrcBlock));

  // A reset that keeps the layout moves the job as it is; its next page names the new block.
  PDEV* pdevNew = Enable(MakeRecord().get());
  ASSERT_NE(pdevNew, nullptr);
  pdevOld->job.dwDrvFlags |= DRVF_DOC_STARTED;
  ASSERT_TRUE(CarryJobState(pdevNew, pdevOld));
  DisplayListJob* moved = Job(pdevNew);
  ASSERT_NE(moved, nullptr);
  StartPage(pdevNew);
  EXPECT_EQ(JobInfoCalibrationAddress(moved->jobInfo), reinterpret_cast<UINT_PTR>(pdevNew->job.TrcBlock));
  EXPECT_EQ(EndPage(pdevNew, 0), 1);

  // A reset that changes the layout gives the new block a job of its own: its band count and
  // record from the new settings, the document's texts and the page hand-over from the old job.
  auto letter = MakeRecord();
  letter->dm.dmPaperSize = DMPAPER_LETTER;
  PDEV* pdevLetter = Enable(letter.get());
  ASSERT_NE(pdevLetter, nullptr);
  ASSERT_EQ(DLCMF_CarryJob(pdevLetter, pdevNew), 1);
  EXPECT_EQ(pdevNew->job.pDLJob, nullptr);
  DisplayListJob* carried = Job(pdevLetter);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->wBandCount, (6600 - 188 + 255) / 256);
  EXPECT_EQ(carried->jobInfo.dwPaperCode, 2u);
  EXPECT_STREQ(carried->jobInfo.szDocName, kDocName);
  EXPECT_STREQ(carried->jobInfo.szDocText, kDocText);
  EXPECT_EQ(carried->pfnAddPage, CapturePage);
  EXPECT_EQ(JobInfoCalibrationAddress(carried->jobInfo), reinterpret_cast<UINT_PTR>(pdevLetter->job.TrcBlock));
  EXPECT_TRUE(DLCMF_IsJobOf(pdevLetter, carried));
  EXPECT_FALSE(DLCMF_IsJobOf(pdevNew, carried));
  EXPECT_FALSE(DLCMF_IsJobOf(pdevLetter, moved));
}

// With a printer, the job takes the render library's debug options from the settings file and
// renders its pages; the printer handle travels in the job record.
TEST_F(JobRecordTest, PrinterJobReadsDebugOptionAndRenders) {
  SetCfg(u"RENDER_DEBUG", u"DebugOpt", u"16");
  PDEV* pdev = Enable(MakeRecord().get());
  ASSERT_NE(pdev, nullptr);
  pdev->hPrinter = reinterpret_cast<HANDLE>(0x1234);
  pdev->enviro.ps.wPrnFileFormat = 1;
  ASSERT_EQ(DLCMF_OpenJob(pdev), 1);
  Redirect(pdev);
  EXPECT_EQ(pdev->enviro.ps.wPrnFileFormat, 2);
  EXPECT_EQ(RecordGetU64(Job(pdev)->jobInfo.abPrinter), 0x1234u);
  StartPage(pdev);
  ASSERT_EQ(EndPage(pdev), 1);
  EXPECT_EQ(Get16(Capture().pages.at(0).bytes, 48 + 166), 16u);
  ASSERT_EQ(DLCMF_CloseJob(pdev, 1), 1);
  pdev->hPrinter = nullptr;
}

// The page description's rules, each from the block's state at page end.
TEST_F(RecorderTest, PageInfoFollowsTheSheet) {
  struct Case {
    const char* name;
    std::function<void(PDEV*)> setup;
    std::vector<std::pair<size_t, unsigned>> words;   // PageInfo offset, 16-bit value
    std::vector<std::pair<size_t, unsigned>> dwords;  // PageInfo offset, 32-bit value
  };
  const Case cases[] = {
      {"defaults", nullptr,
       {{108, 0}, {110, 2}, {132, 0}, {134, 4}, {138, 1}, {148, 0}, {150, 1}, {154, 60}, {156, 60}, {188, 4772},
        {190, 6828}},
       {{180, 0}, {184, 0}, {200, 0}, {204, 0}, {212, 0}, {216, 0}}},
      {"2-up portrait sheet",
       [](PDEV* p) { p->enviro.ps.lPagesPerSheet = 2; }, {{150, 2}}, {{204, 1}}},
      {"2-up landscape sheet of a landscape job",
       [](PDEV* p) {
         p->enviro.ps.lPagesPerSheet = 2;
         p->job.dwDrvFlags |= DRVF_LANDSCAPE_SHEET | DRVF_LANDSCAPE_JOB;
       },
       {{150, 1}}, {{204, 0}}},
      {"4-up landscape sheet",
       [](PDEV* p) {
         p->enviro.ps.lPagesPerSheet = 4;
         p->job.dwDrvFlags |= DRVF_LANDSCAPE_SHEET;
       },
       {{150, 2}}, {{204, 0}}},
      {"booklet: the paper turned across, two pages side by side",
       [](PDEV* p) {
         p->enviro.ps.wDocStyle = 3;
         SetupPageGeometry(p);
       },
       {{140, 7016}, {142, 4960}, {188, 6828 / 2}, {190, 4772}}, {}},
      {"booklet on A5 fed by its long edge: two pages across, the long-edge paper code",
       [](PDEV* p) {
         p->enviro.ps.wDocStyle = 4;
         p->enviro.ps.wA5LongEdge = 1;
         p->enviro.ps.lPaperSize = DMPAPER_A5;
         p->enviro.dmPublic.dmPaperSize = DMPAPER_A5;
       },
       {{138, 18}, {188, 4772 / 2}, {190, 6828}}, {}},
      {"manual feed", [](PDEV* p) { p->enviro.ps.lPaperSource = 4; }, {{148, 1}}, {}},
      {"second tray, media bits kept clear", [](PDEV* p) { p->enviro.ps.lPaperSource = 259; }, {{148, 2}}, {}},
      {"a paper only the manual feed takes",
       [](PDEV* p) {
         p->enviro.ps.lPaperSource = 259;
         p->enviro.ps.lPaperSize = 37;
       },
       {{138, 6}, {148, 1}}, {}},
      {"a heavy medium", [](PDEV* p) { p->enviro.ps.wMediaType = 2; }, {{148, 1}, {160, 3}}, {}},
      {"a medium the trays take", [](PDEV* p) { p->enviro.ps.wMediaType = 256; }, {{148, 0}, {160, 8}}, {}},
      {"depth 4 marking every band", [](PDEV* p) { p->enviro.ps.wBitDepthCode = 0x8004; }, {{108, 0x8004}}, {}},
      {"depth 3 is no depth", [](PDEV* p) { p->enviro.ps.wBitDepthCode = 0x8003; }, {{108, 0x8000}}, {}},
      {"quarter turn exchanges the resolutions",
       [](PDEV* p) {
         p->bTransformMode = 1;
         p->lYResolution = 300;
       },
       {{154, 30}, {156, 60}}, {}},
      {"quality levels", [](PDEV* p) { p->enviro.ps.awAdjustValues2[0] = 1; }, {{134, 5}, {136, 5}}, {}},
      {"inserted blank page", [](PDEV* p) { p->job.dwDrvFlags |= DRVF_BLANK_PAGE; }, {}, {{200, 1}}},
      {"drawn area within the sheet's printable width",
       [](PDEV* p) {
         DLCMF_ExtendDrawnBounds(p, -20, -5, p->lSheetWidth + 50, 100);
         DLCMF_ExtendDrawnBounds(p, 30, 40, 60, 70);
       },
       {}, {{180, (4772u << 16) | 100u}, {184, 0}}},
      {"custom paper size in micrometres",
       [](PDEV* p) {
         p->enviro.ps.lCustomWidthUm = 210000;
         p->enviro.ps.lCustomHeightUm = 297000;
       },
       {}, {{212, 210000}, {216, 297000}}},
      {"page pattern mark", [](PDEV* p) { p->job.PagePatternMark = 1; }, {}, {{220, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDEV* pdev = OpenJob(MakeRecord().get());
    ASSERT_NE(pdev, nullptr);
    StartPage(pdev);
    if (c.setup) c.setup(pdev);
    PageInfo info;
    DLCMF_FillPageInfo(&info, Job(pdev), pdev);
    const BYTE* p = reinterpret_cast<const BYTE*>(&info);
    const Bytes bytes(p, p + sizeof info);
    EXPECT_EQ(Get16(bytes, 0), 224u);
    EXPECT_EQ(Get32(bytes, 104), 1u);
    for (const auto& [at, v] : c.words) EXPECT_EQ(Get16(bytes, at), v) << "offset " << at;
    for (const auto& [at, v] : c.dwords) EXPECT_EQ(Get32(bytes, at), v) << "offset " << at;
    EXPECT_EQ(EndPage(pdev, 0), 1);
    Disable(pdev);
  }
}

}  // namespace
