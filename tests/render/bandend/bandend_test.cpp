// The band-end pipeline: known planes put through RAS_BANDEND come back out of the band's ring
// slot, decoded by the band decoders, for every coder the job can name; empty and pending empty
// bands each get their own slot; turned back sides; poster tiles built from the bands; the
// calibration curves of the status monitor's files; the raw-plane debug files.
//
// Known planes come from a stand-in for the colour library bound through the job context, so the
// planes the band end codes are exactly the ones the test wrote.
#include <bandcodecs/bandcodecs.h>
#include <privateprofile.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../raster/rastest.h"
#include "job/bandend.h"
#include "cmsblocks.h"

// The colour library's entry (cms_core).
int CmsMain(void* source, void* settings, void* calibrations, void* destination);

namespace {

using rastest::RasterJob;

constexpr WORD kWidth = 256;       // a multiple of 128: the band is as wide as the page
constexpr WORD kBandLines = 16;

// ---- A stand-in for the colour library ----------------------------------------------------------

struct CmsCall {
  CMSSrcInfoBlock src{};
  LONG dstSize = 0;  // the room the last call was given for its planes
  std::vector<BYTE> curves;
  int calls = 0;
};
CmsCall g_cms;

// The byte the stand-in writes at row r, byte i of its output plane p for band b: some rows
// blank, some repeating the row above, some differing, so that every coder's paths are taken.
BYTE PlaneByte(DWORD b, DWORD p, DWORD r, DWORD i) {
  if (r % 5 == 4) return 0;
  if (i % 7 == 3) return 0;
  const DWORD row = r % 3 == 2 ? r - 1 : r;
  return static_cast<BYTE>((b * 31 + p * 57 + row * 13 + i * 7) & 0xFF);
}

int WINAPI FakeCmsMain(void* source, void* settings, void* calibrations, void* destination) {
  CMSSrcInfoBlock src;
  memcpy(&src, source, sizeof src);
  CMSDstInfoBlock dst;
  memcpy(&dst, destination, sizeof dst);
  g_cms.src = src;
  g_cms.dstSize = dst.DstDataSize;
  ++g_cms.calls;
  const BYTE* curves = reinterpret_cast<const BYTE*>(RecordGetU64(static_cast<JobCmsCalibrations*>(calibrations)->abTrcBlock));
  g_cms.curves.assign(curves, curves + TRC_CURVE_BYTES);
  // As the library does: rows of ((width + 7) / 8) << CMSBitMode bytes, one plane after another.
  const DWORD mode = static_cast<const JobCmsSettings*>(settings)->CMSBitMode;
  const DWORD line = ((src.inWidth + 7u) / 8u) << mode;
  const DWORD planes = src.CMSType == CMS_TYPE_COLOUR_MONO ? 1 : 4;
  BYTE* out = reinterpret_cast<BYTE*>(RecordGetU64(dst.ColorDstData));
  const DWORD band = src.InputDataY / kBandLines;
  for (DWORD p = 0; p < planes; ++p)
    for (DWORD r = 0; r < src.inHeight; ++r)
      for (DWORD i = 0; i < line; ++i) out[(p * src.inHeight + r) * line + i] = PlaneByte(band, p, r, i);
  dst.OutputLineByte = static_cast<WORD>(line);
  dst.outHeight = src.inHeight;
  memcpy(destination, &dst, sizeof dst);
  return 0;
}
DWORD WINAPI FakeCmsVersion() { return CMS_INTERFACE_VERSION; }

// Binds the stand-in as the job's colour library (the module handle only has to be there; it is
// taken back before the job closes).
void BindFakeCms(SorterDC& dc) {
  dc.cfg.dwUseTavrelCMS = 1;
  dc.hCmsModule = reinterpret_cast<HMODULE>(&g_cms);
  dc.pfnGDIPrintCMSmain = reinterpret_cast<FARPROC>(FakeCmsMain);
  dc.pfnGetCMSDllVersion = reinterpret_cast<FARPROC>(FakeCmsVersion);
}
void UnbindCms(SorterDC& dc) {
  dc.hCmsModule = nullptr;
  dc.pfnGDIPrintCMSmain = nullptr;
  dc.pfnGetCMSDllVersion = nullptr;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// ---- A page set up by hand, as the page driver would set it up ----------------------------------

void SetUpPage(SorterDC& dc, WORD width, WORD height) {
  dc.PageInfo.wPageWidth = width;
  dc.PageInfo.wPageHeight = height;
  dc.PageInfo.bitPerColor = 2;
  dc.PageInfo.wDepthCode = 2;  // one band descriptor a band
  dc.PageInfo.awLeftMargin[0] = 101;
  dc.wBandWidth = kWidth;
  dc.wBandHeight = kBandLines;
  dc.wBandsInPage = static_cast<WORD>((height + kBandLines - 1) / kBandLines);
  dc.wCurPageNo = 1;
  dc.wCurBandNo = 0;
  dc.bPageBlank = 1;
  dc.dwPageFailed = 0;
  ASSERT_TRUE(PlanPageSlots(&dc));
  // Neutral colour adjustments, as the page set-up leaves them for a plain page.
  ColorAdjustInit(&dc);
  ColorAdjustSetup(&dc, 50, 50, 50, 50, 50);
  ColorCacheCtrl(&dc, 1, 50);
  ASSERT_EQ(BandBufferAlloc(&dc), 1);
  BandBufferClear(&dc);
  RasComputeBandSizes(&dc);
}

void EndBand(SorterDC& dc, WORD band) {
  dc.wCurBandNo = band;
  RAS_BANDEND(&dc, dc.ras.dwPlaneLineBytes, dc.wBandHeight, dc.ras.dwPlaneBytes, dc.ras.dwBandPixels, 1);
}

struct SlotPlane {
  DWORD plane;
  std::vector<BYTE> data;
};

// The KZ_BAND records of a slot and the bytes after each; the page end, when the slot has one,
// is left out.
std::vector<SlotPlane> ParseSlot(const BandSlot& slot) {
  std::vector<SlotPlane> planes;
  const BYTE* p = slot.pData;
  DWORD at = 0;
  while (p && at + KZ_BAND_LEN <= slot.dwSize && p[at] == KZ_START_BYTE && p[at + 2] == KZ_BAND) {
    const DWORD bytes = RecordLoadU32(p + at + KZB_BYTES);
    const DWORD plane = RecordLoadU32(p + at + KZB_PLANE);
    at += KZ_BAND_LEN;
    if (bytes > slot.dwSize - at) break;
    planes.push_back({plane, std::vector<BYTE>(p + at, p + at + bytes)});
    at += bytes;
  }
  return planes;
}

const BandSlot& BandSlotOf(SorterDC& dc, WORD band) {
  const DWORD position = (dc.dwStartPosition + dc.lpbSequence[band + 1]) % RING_SLOT_COUNT;
  return dc.pShareMemBlk->BANDBlockData[position];
}

std::vector<BYTE> Decode(DWORD mode, const std::vector<BYTE>& data, DWORD lineBytes, DWORD rows) {
  std::vector<BYTE> plane;
  std::string error;
  bool ok = true;
  if (mode == 2)
    ok = bandcodecs::DecodeJbigPlane(data.data(), data.size(), lineBytes * 8, rows, &plane, &error);
  else if (mode == 1)
    ok = bandcodecs::DecodeRowDelta(data.data(), data.size(), lineBytes, rows, &plane, &error);
  else
    plane = data;
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(plane.size(), static_cast<size_t>(lineBytes) * rows);
  return plane;
}

// Output plane of the stand-in that a band record's plane number carries: the library's planes
// are cyan, magenta, yellow and black, the band records' planes 0, 1, 2 and 3; for mono output
// its only plane is K.
DWORD SourcePlane(DWORD printerPlane, bool mono) { return mono ? 0 : printerPlane; }

std::vector<BYTE> ExpectedPlane(DWORD band, DWORD source, DWORD lineBytes, DWORD rows) {
  std::vector<BYTE> plane(static_cast<size_t>(lineBytes) * rows);
  for (DWORD r = 0; r < rows; ++r)
    for (DWORD i = 0; i < lineBytes; ++i) plane[r * lineBytes + i] = PlaneByte(band, source, r, i);
  return plane;
}

class BandEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    winplat::clear_debug_output();
    g_cms = CmsCall{};
  }
  winplat::FreshRoot root_{true};
};

TEST_F(BandEnd, CodedPlanesComeBackFromTheSlotForEveryCoder) {
  struct Case {
    DWORD mode;
    bool mono;
  };
  for (const Case c : {Case{2, false}, Case{1, false}, Case{0, false}, Case{2, true}, Case{1, true}, Case{0, true}}) {
    SCOPED_TRACE(testing::Message() << "CompressMode " << c.mode << (c.mono ? " mono" : " colour"));
    RasterJob job([&](JobInfoPacket& p) { p.block.CMSSettings.MonoMode = c.mono ? 1 : 0; },
                  [&](SorterDC& dc) { dc.cfg.dwCompressMode = c.mode; });
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      // Three bands, the last one of 8 lines.
      SetUpPage(dc, kWidth, 2 * kBandLines + 8);
      BindFakeCms(dc);
      const DWORD lineBytes = dc.ras.dwPlaneLineBytes;
      for (WORD band : {WORD{1}, WORD{2}}) {
        EndBand(dc, band);
        ASSERT_EQ(dc.dwPageFailed, 0u);
        const DWORD rows = band == 2 ? 8 : kBandLines;
        const CMSSrcInfoBlock src = g_cms.src;
        EXPECT_EQ(DWORD{src.InputDataY}, band * kBandLines);
        EXPECT_EQ(DWORD{src.inHeight}, rows);
        EXPECT_EQ(DWORD{src.inWidth}, kWidth);
        EXPECT_EQ(DWORD{src.InputDataX}, 104u);
        EXPECT_EQ(LONG{src.InputDataLineByte}, kWidth * 4);
        EXPECT_EQ(DWORD{src.CMSVersion}, CMS_INTERFACE_VERSION);
        EXPECT_EQ(DWORD{src.CMSType}, c.mono ? DWORD{CMS_TYPE_COLOUR_MONO} : DWORD{CMS_TYPE_COLOUR});
        // Room for exactly the planes of the band (the library clears all the room it is given):
        // rows of 256 dots at two bits, one plane or four.
        EXPECT_EQ(g_cms.dstSize, LONG{64} * (c.mono ? 1 : 4) * LONG(rows));
        const BandSlot& slot = BandSlotOf(dc, band);
        EXPECT_EQ(slot.dwFlag & RING_KIND_MASK, band == 2 ? RING_KIND_LAST_BAND : RING_KIND_BAND);
        const std::vector<SlotPlane> planes = ParseSlot(slot);
        std::vector<DWORD> order;
        for (const SlotPlane& p : planes) order.push_back(p.plane);
        EXPECT_EQ(order, c.mono ? std::vector<DWORD>{3} : (std::vector<DWORD>{3, 0, 1, 2}));
        for (const SlotPlane& p : planes) {
          SCOPED_TRACE(testing::Message() << "band " << band << " plane " << p.plane);
          EXPECT_EQ(Decode(c.mode, p.data, lineBytes, rows),
                    ExpectedPlane(band, SourcePlane(p.plane, c.mono), lineBytes, rows));
        }
      }
      // Planes with ink: the page's last band descriptor does not mark it blank (the mark starts
      // again at 1 for the next page). The planes start the next band empty.
      EXPECT_EQ(dc.lpBandHead[0]->bPageBlank, 0);
      EXPECT_EQ(dc.bPageBlank, 1);
      for (int i = 0; i < RAS_PLANES; ++i)
        EXPECT_TRUE(std::all_of(dc.ras.lpPlane[i], dc.ras.lpPlane[i] + dc.ras.dwPlaneBytes, [](BYTE b) { return b == 0; }));
      UnbindCms(dc);
      BandBufferRelease(&dc);
    });
  }
}

// The built-in path: each pure colour prints with the inks that make it, at full coverage. Band
// records' planes 0, 1, 2 and 3 are cyan, magenta, yellow and black.
TEST_F(BandEnd, BuiltInPathPrintsEachPureColourWithItsInks) {
  struct Case {
    const char* name;
    DWORD pixel;  // 0xTTRRGGBB
    bool c, m, y, k;
  };
  const Case cases[] = {
      {"red", 0x01FF0000, false, true, true, false},    {"green", 0x0100FF00, true, false, true, false},
      {"blue", 0x010000FF, true, true, false, false},   {"black", 0x01000000, false, false, false, true},
      {"cyan", 0x0100FFFF, true, false, false, false},  {"magenta", 0x01FF00FF, false, true, false, false},
      {"yellow", 0x01FFFF00, false, false, true, false}, {"white", 0x01FFFFFF, false, false, false, false},
  };
  RasterJob job([](JobInfoPacket& p) { p.block.CMSSettings.CMSBitMode = 0; },
                [](SorterDC& dc) { dc.cfg.dwUseTavrelCMS = 0; });
  ASSERT_TRUE(job.opened());
  job.With([&](SorterDC& dc) {
    SetUpPage(dc, kWidth, kBandLines);
    // One colour a byte of eight dots; the last byte of a row stays paper.
    for (DWORD y = 0; y < kBandLines; ++y)
      for (DWORD n = 0; n < std::size(cases); ++n)
        for (DWORD x = 0; x < 8; ++x) dc.ras.lpBandBuf[y * kWidth + n * 8 + x] = cases[n].pixel;
    EndBand(dc, 0);
    ASSERT_EQ(dc.dwPageFailed, 0u);
    const DWORD lineBytes = dc.ras.dwPlaneLineBytes;
    const std::vector<SlotPlane> planes = ParseSlot(BandSlotOf(dc, 0));
    ASSERT_EQ(planes.size(), 4u);
    for (const SlotPlane& p : planes) {
      const std::vector<BYTE> rows = Decode(2, p.data, lineBytes, kBandLines);
      for (DWORD n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const bool inked = p.plane == 0 ? c.c : p.plane == 1 ? c.m : p.plane == 2 ? c.y : c.k;
        for (DWORD y = 0; y < kBandLines; ++y)
          ASSERT_EQ(rows[y * lineBytes + n], inked ? 0xFF : 0x00) << c.name << ", plane " << p.plane << ", row " << y;
      }
      for (DWORD y = 0; y < kBandLines; ++y)
        for (DWORD i = std::size(cases); i < lineBytes; ++i) ASSERT_EQ(rows[y * lineBytes + i], 0) << "paper";
    }
    BandBufferRelease(&dc);
  });
}

// The dots of a 1-bit row turned: bytes in reverse order, bits reversed in each.
BYTE Reverse(BYTE v) {
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1 << i)) r |= static_cast<BYTE>(0x80 >> i);
  return r;
}

TEST_F(BandEnd, TurnedPageIsTurnedBandByBandAndRealignedToTheLeftEdge) {
  RasterJob job([](JobInfoPacket& p) { p.block.CMSSettings.CMSBitMode = 0; });
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    // 200 dots of a 256-dot band: 25 bytes of every row carry the page.
    SetUpPage(dc, 200, kBandLines + 8);
    dc.wRotate = 1;
    ASSERT_TRUE(PlanPageSlots(&dc));
    BindFakeCms(dc);
    const DWORD lineBytes = dc.ras.dwPlaneLineBytes;
    ASSERT_EQ(lineBytes, 32u);
    // The page's last band: its 8 lines come out turned, the last one first.
    EndBand(dc, 1);
    ASSERT_EQ(dc.dwPageFailed, 0u);
    const std::vector<SlotPlane> planes = ParseSlot(BandSlotOf(dc, 1));
    ASSERT_EQ(planes.size(), 4u);
    for (const SlotPlane& p : planes) {
      SCOPED_TRACE(testing::Message() << "plane " << p.plane);
      const std::vector<BYTE> rows = Decode(2, p.data, lineBytes, 8);
      std::vector<BYTE> expect(rows.size(), 0);
      const DWORD source = SourcePlane(p.plane, false);
      for (DWORD r = 0; r < 8; ++r)
        for (DWORD j = 0; j < 25; ++j) expect[r * lineBytes + j] = Reverse(PlaneByte(1, source, 7 - r, 24 - j));
      EXPECT_EQ(rows, expect);
    }
    UnbindCms(dc);
    BandBufferRelease(&dc);
  });
}

TEST_F(BandEnd, EmptyAndPendingEmptyBandsEachGetTheirSlot) {
  struct Case {
    DWORD mode;
    bool mono;
    bool staysBlank;
  };
  for (const Case c : {Case{2, false, true}, Case{1, false, false}, Case{0, false, false}, Case{2, true, true},
                       Case{0, true, false}}) {
    SCOPED_TRACE(testing::Message() << "CompressMode " << c.mode << (c.mono ? " mono" : " colour"));
    RasterJob job([&](JobInfoPacket& p) { p.block.CMSSettings.MonoMode = c.mono ? 1 : 0; },
                  [&](SorterDC& dc) { dc.cfg.dwCompressMode = c.mode; });
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      SetUpPage(dc, kWidth, 3 * kBandLines + 5);
      const DWORD lineBytes = dc.ras.dwPlaneLineBytes;
      // Band 0 alone, then bands 1 to 3 booked and written together up to the page's last band.
      dc.wCurBandNo = 0;
      ASSERT_TRUE(SendEmptyBand(&dc));
      dc.ras.wBlankBandsPending = 3;
      dc.wCurBandNo = 3;
      RAS_PrevQZVEMPTYBANDS(&dc);
      EXPECT_EQ(dc.wCurBandNo, 3);
      ASSERT_EQ(dc.dwPageFailed, 0u);
      for (WORD band = 0; band < 4; ++band) {
        SCOPED_TRACE(testing::Message() << "band " << band);
        const BandSlot& slot = BandSlotOf(dc, band);
        EXPECT_EQ(slot.dwFlag & RING_KIND_MASK, band == 3 ? RING_KIND_LAST_BAND : RING_KIND_BAND);
        const DWORD rows = band == 3 ? 5 : kBandLines;
        const std::vector<SlotPlane> planes = ParseSlot(slot);
        ASSERT_EQ(planes.size(), c.mono ? 1u : 4u);
        EXPECT_EQ(planes[0].plane, 3u);
        for (const SlotPlane& p : planes)
          EXPECT_EQ(Decode(c.mode, p.data, lineBytes, rows), std::vector<BYTE>(static_cast<size_t>(lineBytes) * rows, 0));
      }
      // The page-blank mark of the last band's descriptor: only JBIG's two-byte form keeps it.
      EXPECT_EQ(dc.lpBandHead[0]->bPageBlank, c.staysBlank ? 1 : 0);
      BandBufferRelease(&dc);
    });
  }
}

TEST_F(BandEnd, PosterTileIsCutFromItsBandsAndSentInTileBands) {
  for (BYTE turn : {BYTE{0}, BYTE{1}}) {
    SCOPED_TRACE(turn ? "turned" : "upright");
    RasterJob job([](JobInfoPacket& p) {
      p.block.CMSSettings.CMSBitMode = 0;
      p.block.PosterCode = POSTER_4;
    });
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      // The bottom right tile of four of a 256 x 64 page: 128 x 32 dots from (128, 32), in two
      // tile bands of 16 lines.
      PosterTile& t = dc.poster;
      t.wWidth = t.wWidth128 = 128;
      t.wHeight = 32;
      t.wBandHeight = 16;
      t.wBands = 2;
      t.wX = 128;
      t.wY = 32;
      t.wEndY = 64;
      t.wIndex = 3;
      t.wCount = 4;
      dc.wRotate = turn;
      dc.ras.bLastBandOfTile = 0;
      SetUpPage(dc, kWidth, 64);
      BindFakeCms(dc);
      const DWORD first = dc.pShareMemBlk->dwWriteIndex;
      EndBand(dc, 1);  // above the tile: nothing goes out
      EXPECT_EQ(dc.pShareMemBlk->dwWriteIndex, first);
      EndBand(dc, 2);
      EXPECT_EQ(dc.pShareMemBlk->dwWriteIndex, first);
      dc.wCurBandNo = 3;
      dc.ras.wBlankBandsPending = 1;
      RAS_PrevQZVEMPTYBANDS(&dc);
      ASSERT_EQ(dc.dwPageFailed, 0u);
      EXPECT_EQ(dc.ras.bLastBandOfTile, 1u);
      EXPECT_EQ(dc.wCurBandNo, 3);
      EXPECT_EQ(dc.pShareMemBlk->dwWriteIndex, first + 2);
      // Tile rows 0..15 are band 2's right half, rows 16..31 (band 3) are blank.
      std::vector<BYTE> tile[4];
      for (DWORD k = 0; k < 2; ++k) {
        const BandSlot& slot = dc.pShareMemBlk->BANDBlockData[turn ? (dc.dwStartPosition + k + 1) % RING_SLOT_COUNT : first + k];
        EXPECT_EQ(slot.dwFlag & RING_KIND_MASK, k == 1 ? RING_KIND_LAST_BAND : RING_KIND_BAND);
        const std::vector<SlotPlane> planes = ParseSlot(slot);
        ASSERT_EQ(planes.size(), 4u);
        for (const SlotPlane& p : planes) {
          const std::vector<BYTE> rows = Decode(2, p.data, 16, kBandLines);
          tile[p.plane].insert(tile[p.plane].end(), rows.begin(), rows.end());
        }
      }
      for (DWORD plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(testing::Message() << "plane " << plane);
        std::vector<BYTE> expect(16 * 32, 0);
        for (DWORD r = 0; r < 16; ++r)
          for (DWORD i = 0; i < 16; ++i) {
            const BYTE v = PlaneByte(2, SourcePlane(plane, false), r, 16 + i);
            if (turn)
              expect[(31 - r) * 16 + 15 - i] = Reverse(v);
            else
              expect[r * 16 + i] = v;
          }
        EXPECT_EQ(tile[plane], expect);
      }
      UnbindCms(dc);
      BandBufferRelease(&dc);
    });
  }
}

// Answers of the library that cannot be printed: each fails the band (and so the page) without
// writing it, whatever the buffer holds.
int g_answerResult;
WORD g_answerLine, g_answerRows;
int WINAPI AnsweringCmsMain(void*, void*, void*, void* destination) {
  CMSDstInfoBlock dst;
  memcpy(&dst, destination, sizeof dst);
  memset(reinterpret_cast<BYTE*>(RecordGetU64(dst.ColorDstData)), 0xFF, static_cast<size_t>(dst.DstDataSize));
  dst.OutputLineByte = g_answerLine;
  dst.outHeight = g_answerRows;
  memcpy(destination, &dst, sizeof dst);
  return g_answerResult;
}

TEST_F(BandEnd, ColourLibraryFailureOrOutputThatDoesNotFitFailsTheBand) {
  // The band: 256 dots at one bit (32 bytes a row), 16 rows; the page has 4 bands.
  struct Case {
    const char* name;
    int result;
    WORD line, rows;
  };
  const Case cases[] = {
      {"a negative result with good sizes", -2, 32, kBandLines},
      {"more than the buffer holds", -10, 0xFFFF, 0xFFFF},
      {"more than the buffer holds, result 0", 0, 0xFFFF, 0xFFFF},
      {"rows shorter than the band's dots", 0, 31, kBandLines},
      {"fewer rows than the band", 0, 32, kBandLines - 1},
      {"more rows than the band", 0, 32, kBandLines + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterJob job([](JobInfoPacket& p) { p.block.CMSSettings.CMSBitMode = 0; });
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      SetUpPage(dc, kWidth, 4 * kBandLines);
      BindFakeCms(dc);
      g_answerResult = c.result;
      g_answerLine = c.line;
      g_answerRows = c.rows;
      dc.pfnGDIPrintCMSmain = reinterpret_cast<FARPROC>(AnsweringCmsMain);
      const DWORD first = dc.pShareMemBlk->dwWriteIndex;
      winplat::clear_debug_output();
      EndBand(dc, 0);
      EXPECT_EQ(dc.dwPageFailed, 1u);
      EXPECT_EQ(dc.pShareMemBlk->dwWriteIndex, first) << "nothing of the band went out";
      const std::vector<std::string> lines = winplat::take_debug_output();
      if (c.result < 0)
        EXPECT_EQ(CountLines(lines, "Rdr: the colour library failed band 0 with " + std::to_string(c.result)), 1u);
      else
        EXPECT_EQ(CountLines(lines, "does not fit band 0"), 1u);
      // A good answer afterwards prints again: the planes are not left over from the failure.
      dc.dwPageFailed = 0;
      dc.pfnGDIPrintCMSmain = reinterpret_cast<FARPROC>(FakeCmsMain);
      EndBand(dc, 1);
      EXPECT_EQ(dc.dwPageFailed, 0u);
      UnbindCms(dc);
      BandBufferRelease(&dc);
    });
  }
}

// The real colour library, bound as the job's library.
int WINAPI RealCmsMain(void* source, void* settings, void* calibrations, void* destination) {
  return CmsMain(source, settings, calibrations, destination);
}

// A band that is drawn in part goes through the colour library as only its drawn part once paper
// is known to make no dot; the band's slot must carry the same bytes as when the whole band goes
// through. Drawn parts start and end at odd columns and rows, touch the band's edges, sit in a
// short last band, and carry each object tag, in screened greys and colours.
TEST_F(BandEnd, DrawnPartOfABandCodesAsTheWholeBand) {
  struct Rect {
    DWORD x0, x1, y0, y1, pixel;
  };
  // Per band (16 rows, the last 9), what is drawn.
  const std::vector<std::vector<Rect>> bands = {
      {},
      {{13, 14, 5, 6, 0x01808080}},
      {{3, 250, 2, 9, 0x01C0C0C0}, {100, 101, 0, 16, 0x00204080}},
      {{0, 256, 0, 16, 0x00A0B0C0}},
      {{200, 256, 11, 16, 0x02404040}, {0, 7, 0, 1, 0x03303030}},
      {{37, 181, 1, 8, 0x01FFFFFF}, {60, 70, 3, 4, 0x00F0E0D0}},
      {{129, 131, 0, 9, 0x01101010}},
  };
  const WORD height = 6 * kBandLines + 9;
  struct Case {
    DWORD mode;
    bool mono;
    BYTE bits;
  };
  for (const Case c : {Case{2, false, 1}, Case{2, false, 0}, Case{1, false, 1}, Case{0, false, 1}, Case{2, true, 1}}) {
    SCOPED_TRACE(testing::Message() << "CompressMode " << c.mode << (c.mono ? " mono" : " colour") << " bit mode "
                                    << int(c.bits));
    std::vector<std::vector<BYTE>> slots[2];
    for (int part = 0; part < 2; ++part) {
      RasterJob job([&](JobInfoPacket& p) {
        p.block.CMSSettings.MonoMode = c.mono ? 1 : 0;
        p.block.CMSSettings.CMSBitMode = c.bits;
      }, [&](SorterDC& dc) { dc.cfg.dwCompressMode = c.mode; });
      ASSERT_TRUE(job.opened());
      job.With([&](SorterDC& dc) {
        SetUpPage(dc, kWidth, height);
        dc.cfg.dwUseTavrelCMS = 1;
        dc.hCmsModule = reinterpret_cast<HMODULE>(&g_cms);
        dc.pfnGDIPrintCMSmain = reinterpret_cast<FARPROC>(RealCmsMain);
        dc.pfnGetCMSDllVersion = reinterpret_cast<FARPROC>(FakeCmsVersion);
        if (part) {
          CmsPaperCheck(&dc);
          ASSERT_EQ(dc.ras.dwPaperPrints, DWORD{RAS_PAPER_BLANK});
        }
        for (WORD b = 0; b < bands.size(); ++b) {
          SCOPED_TRACE(testing::Message() << "band " << b);
          DWORD* pixels = dc.ras.lpBandBuf;
          for (const Rect& r : bands[b])
            for (DWORD y = r.y0; y < r.y1; ++y)
              for (DWORD x = r.x0; x < r.x1; ++x) pixels[y * kWidth + x] = r.pixel;
          EndBand(dc, b);
          ASSERT_EQ(dc.dwPageFailed, 0u);
          const BandSlot& slot = BandSlotOf(dc, b);
          slots[part].emplace_back(slot.pData, slot.pData + slot.dwSize);
          if (part && bands[b].size() == 1 && bands[b][0].x1 - bands[b][0].x0 < 8) {
            // Only the eight dots around the drawn one went through the library.
            CMSSrcInfoBlock src;
            memcpy(&src, dc.JobInfo.CMSSrcInfo, sizeof src);
            EXPECT_EQ(DWORD{src.inWidth}, 8u);
            EXPECT_EQ(DWORD{src.inHeight}, bands[b][0].y1 - bands[b][0].y0);
          }
          // The band buffer is all paper again for the next band, and the planes are empty.
          RasWhitenDrawnBand(&dc);
          EXPECT_TRUE(std::all_of(pixels, pixels + dc.ras.dwBandPixels, [](DWORD p) { return p == RAS_PAPER; }));
          for (int i = 0; i < RAS_PLANES; ++i)
            EXPECT_TRUE(std::all_of(dc.ras.lpPlane[i], dc.ras.lpPlane[i] + dc.ras.dwPlaneBytes,
                                    [](BYTE v) { return v == 0; }));
        }
        UnbindCms(dc);
        BandBufferRelease(&dc);
      });
    }
    ASSERT_EQ(slots[0].size(), bands.size());
    ASSERT_EQ(slots[1].size(), bands.size());
    for (size_t b = 0; b < bands.size(); ++b) EXPECT_EQ(slots[1][b], slots[0][b]) << "band " << b;
  }
}

// ---- Calibration curves -----------------------------------------------------------------------

std::vector<BYTE> Pattern(size_t size, BYTE seed) {
  std::vector<BYTE> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<BYTE>(seed + i * 3);
  return v;
}

void WriteWindowsFile(const std::u16string& path, const std::vector<BYTE>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(f);
}

TEST_F(BandEnd, CalibrationFileNameMustBeABareName) {
  EXPECT_TRUE(TrcFileNameAcceptable(u"cal.trc"));
  for (const char16_t* name : {u"..\\x", u"a\\b", u"c:x", u"/etc/x", u"", u"..", u"x/..", u"cal.trc:stream"})
    EXPECT_FALSE(TrcFileNameAcceptable(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));

  const std::vector<BYTE> good = Pattern(1036, 7);
  struct Case {
    const char16_t* name;
    bool found;
  } cases[] = {{u"cal.trc", true}, {u"..\\x", false}, {u"a\\b", false}, {u"c:x", false},
               {u"/etc/x", false}, {u"", false},      {u"short.trc", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    winplat::clear_debug_output();
    g_cms = CmsCall{};
    RasterJob job;
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      // The status monitor's files: every name of the table points at a file with curves, so a
      // name that were joined to the folder unchecked would find one.
      // The user's application-data folder, as the job packet finds it through the shell.
      const std::u16string appData = u"C:\\Users\\Public";
      memcpy(dc.wszAppData, appData.c_str(), (appData.size() + 1) * sizeof(WCHAR));
      const std::u16string tavrel = appData + u"\\tavrel", folder = tavrel + u"\\RC8800\\";
      CreateDirectoryW(tavrel.c_str(), nullptr);
      CreateDirectoryW(folder.c_str(), nullptr);
      CreateDirectoryW((folder + u"a").c_str(), nullptr);
      WriteWindowsFile(folder + u"cal.trc", good);
      WriteWindowsFile(folder + u"a\\b", good);
      WriteWindowsFile(tavrel + u"\\x", good);
      WriteWindowsFile(u"C:\\x", good);
      WriteWindowsFile(folder + u"short.trc", Pattern(1000, 7));
      ASSERT_TRUE(WritePrivateProfileStringW(u"Tavrel RC8800 Series", u"Filename", c.name,
                                             (folder + u"RC8800gdism.dat").c_str()));
      SetUpPage(dc, kWidth, 2 * kBandLines);
      BindFakeCms(dc);
      EndBand(dc, 0);
      ASSERT_EQ(g_cms.calls, 1);
      const std::vector<BYTE> expect = c.found ? std::vector<BYTE>(good.begin(), good.begin() + TRC_CURVE_BYTES)
                                               : std::vector<BYTE>(TRC_CURVE_BYTES, 0);
      EXPECT_EQ(g_cms.curves, expect);
      EXPECT_EQ(dc.bTrcState, c.found ? TRC_READ : TRC_MISSING);
      // Read once per job: a file changed since is not read again for the next band.
      WriteWindowsFile(folder + u"cal.trc", Pattern(1036, 99));
      EndBand(dc, 1);
      EXPECT_EQ(g_cms.curves, expect);
      // The record keeps no address of the call's copy of the curves.
      EXPECT_EQ(JobInfoCalibrationAddress(dc.JobInfo), 0u);
      UnbindCms(dc);
      BandBufferRelease(&dc);
    });
    const auto lines = winplat::take_debug_output();
    EXPECT_EQ(CountLines(lines, c.found ? "open TRC file OK in render" : "open TRC file failed in render"), 1u);
    EXPECT_EQ(CountLines(lines, "open TRC file"), 1u);
  }
}

// The status monitor keeps the calibration under the printer's name: a printer renamed from its
// driver's name still finds its own curves, ahead of any under the driver's name, which serve a
// printer without a section of its own (or one whose file is gone), and a record that names no
// printer.
TEST_F(BandEnd, CalibrationIsFoundUnderThePrinterNameFirst) {
  const std::vector<BYTE> office = Pattern(1036, 11), driver = Pattern(1036, 23);
  const std::vector<BYTE> none(TRC_CURVE_BYTES, 0);
  const auto curves = [](const std::vector<BYTE>& v) { return std::vector<BYTE>(v.begin(), v.begin() + TRC_CURVE_BYTES); };
  struct Case {
    const char* name;
    const char16_t* printer;        // the job record's printer name
    const char16_t* printerFile;    // "Filename" of the printer's section (nullptr: no section)
    const char16_t* driverFile;     // "Filename" of the driver's section
    std::vector<BYTE> want;
  } cases[] = {
      {"renamed printer, its own section only", u"Office colour laser", u"office.trc", nullptr, curves(office)},
      {"both sections", u"Office colour laser", u"office.trc", u"driver.trc", curves(office)},
      {"no section for the printer", u"Office colour laser", nullptr, u"driver.trc", curves(driver)},
      {"the printer's file is gone", u"Office colour laser", u"gone.trc", u"driver.trc", curves(driver)},
      {"no printer name in the record", u"", u"office.trc", u"driver.trc", curves(driver)},
      {"a name of non-ASCII characters", u"Drucker Büro 2", u"office.trc", u"driver.trc", curves(office)},
      {"neither", u"Office colour laser", nullptr, nullptr, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cms = CmsCall{};
    RasterJob job([&](JobInfoPacket& p) {
      const std::u16string name = c.printer;
      memcpy(reinterpret_cast<BYTE*>(&p.block) + offsetof(JobInfoBlock, szPrinterName), name.c_str(),
             (name.size() + 1) * sizeof(WCHAR));
    });
    ASSERT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      const std::u16string appData = u"C:\\Users\\Public";
      memcpy(dc.wszAppData, appData.c_str(), (appData.size() + 1) * sizeof(WCHAR));
      const std::u16string tavrel = appData + u"\\tavrel", folder = tavrel + u"\\RC8800\\";
      const std::u16string status = folder + u"RC8800gdism.dat";
      CreateDirectoryW(tavrel.c_str(), nullptr);
      CreateDirectoryW(folder.c_str(), nullptr);
      DeleteFileW(status.c_str());
      WriteWindowsFile(folder + u"office.trc", office);
      WriteWindowsFile(folder + u"driver.trc", driver);
      if (c.printerFile && c.printer[0]) {
        ASSERT_TRUE(WritePrivateProfileStringW(c.printer, u"Filename", c.printerFile, status.c_str()));
      }
      if (c.driverFile) {
        ASSERT_TRUE(WritePrivateProfileStringW(u"Tavrel RC8800 Series", u"Filename", c.driverFile, status.c_str()));
      }
      SetUpPage(dc, kWidth, 2 * kBandLines);
      BindFakeCms(dc);
      EndBand(dc, 0);
      ASSERT_EQ(g_cms.calls, 1);
      EXPECT_EQ(g_cms.curves, c.want);
      UnbindCms(dc);
      BandBufferRelease(&dc);
    });
  }
}

// ---- Raw-plane debug files --------------------------------------------------------------------

std::vector<std::string> FindFiles(const std::string& root, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename() == name) found.push_back(e.path().string());
  return found;
}

std::vector<BYTE> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(BandEnd, RawPlaneFilesOnlyWhenAskedAndOnlyInTheTemporaryFolder) {
  for (DWORD debugOpt : {0u, 0x08u, 0x10u}) {
    SCOPED_TRACE(testing::Message() << "DebugOpt " << debugOpt);
    RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwDebugOpt = debugOpt; });
    ASSERT_TRUE(job.opened());
    // A whole page without drawing, three bands, the last of 8 lines.
    ASSERT_TRUE(job.Page(rastest::MakeBuilder(3, kWidth, 2 * kBandLines + 8).Build()));
    job.End();
    // The job stream is sound; with the raw output its planes go uncoded.
    std::vector<jobstream::PageImage> pages;
    std::string error;
    ASSERT_TRUE(rastest::DecodeJob(job.stream(), &pages, &error)) << error;
    jobstream::Job parsed;
    ASSERT_TRUE(jobstream::ParseJob(job.stream(), &parsed, &error));
    EXPECT_EQ(parsed.pages[0].compressed, debugOpt != 0x10);

    const std::vector<std::string> raw = FindFiles(root_.path(), "UnCompress.raw");
    const std::vector<std::string> coded = FindFiles(root_.path(), "QZVCompress.raw");
    if (debugOpt != 0x10) {
      EXPECT_TRUE(raw.empty());
      EXPECT_TRUE(coded.empty());
      continue;
    }
    ASSERT_EQ(raw.size(), 1u);
    ASSERT_EQ(coded.size(), 1u);
    for (const std::string& path : {raw[0], coded[0]}) {
      const std::string folder = std::filesystem::path(path).parent_path().string();
      EXPECT_NE(folder.find("TAVREL_DRVP"), std::string::npos) << path;
      EXPECT_EQ(std::filesystem::path(folder).filename(), "temp") << path;
    }
    // Four planes of 40 rows of 64 bytes (2 bits a dot), blank; the word-coded bands in whole
    // 16-byte units.
    const std::vector<BYTE> bytes = ReadHostFile(raw[0]);
    EXPECT_EQ(bytes.size(), 4u * 40 * 64);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; }));
    const size_t codedSize = ReadHostFile(coded[0]).size();
    EXPECT_GT(codedSize, 0u);
    EXPECT_EQ(codedSize % 16, 0u);
  }
}

TEST_F(BandEnd, RawPlaneFilesHoldTheBandPlanesUncodedAndWordCoded) {
  RasterJob job([](JobInfoPacket& p) { p.block.CMSSettings.CMSBitMode = 0; },
                [](SorterDC& dc) { dc.cfg.dwDebugOpt = DEBUGOPT_RAW_OUTPUT; });
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    SetUpPage(dc, kWidth, kBandLines);
    BindFakeCms(dc);
    RawDumpPageStart(&dc);
    EndBand(dc, 0);
    ASSERT_EQ(dc.dwPageFailed, 0u);
    UnbindCms(dc);
    BandBufferRelease(&dc);
  });
  const std::vector<std::string> raw = FindFiles(root_.path(), "UnCompress.raw");
  const std::vector<std::string> coded = FindFiles(root_.path(), "QZVCompress.raw");
  ASSERT_EQ(raw.size(), 1u);
  ASSERT_EQ(coded.size(), 1u);
  // K, then the planes numbered 0, 1 and 2.
  std::vector<BYTE> expect;
  for (DWORD plane : {3u, 0u, 1u, 2u}) {
    const std::vector<BYTE> p = ExpectedPlane(0, SourcePlane(plane, false), 32, kBandLines);
    expect.insert(expect.end(), p.begin(), p.end());
  }
  EXPECT_EQ(ReadHostFile(raw[0]), expect);
  // The word-coded file: the same four planes one after another, each a whole coded band.
  const std::vector<BYTE> words = ReadHostFile(coded[0]);
  std::vector<BYTE> decoded;
  size_t at = 0;
  for (int plane = 0; plane < 4; ++plane) {
    bool found = false;
    for (size_t size = 16; at + size <= words.size() && !found; size += 16) {
      std::vector<BYTE> rows;
      bool last = true;
      std::string error;
      if (bandcodecs::DecodeWordBand(words.data() + at, size, 32, kBandLines, &rows, &last, &error)) {
        EXPECT_FALSE(last);
        decoded.insert(decoded.end(), rows.begin(), rows.end());
        at += size;
        found = true;
      }
    }
    ASSERT_TRUE(found) << "plane " << plane;
  }
  EXPECT_EQ(at, words.size());
  EXPECT_EQ(decoded, expect);
}

}  // namespace
