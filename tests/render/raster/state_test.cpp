// The band and work buffers, the colour and raster-operation state of MCMD_OP_COLOR_ROP with its
// pattern brushes, and the plane packing of the built-in colour path.
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rastest.h"

namespace {

using namespace rastest;

class RasterBuffersAndState : public ::testing::Test {
 protected:
  winplat::FreshRoot root_{true};
};

// ---- Band and work buffers ------------------------------------------------------------------------

TEST_F(RasterBuffersAndState, BandBuffersAreTakenOncePerPage) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    dc.wBandWidth = 100;
    dc.wBandHeight = 16;
    EXPECT_EQ(BandBufferClear(&dc), -1);
    EXPECT_EQ(BandBufferRelease(&dc), -1);
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    EXPECT_EQ(BandBufferAlloc(&dc), 0);  // still in use
    EXPECT_EQ(dc.ras.dwBandBufSize, 7568u);  // 6,400 bytes rounded up to whole kilobytes, and one row more
    EXPECT_EQ(BandBufferClear(&dc), 1);
    EXPECT_EQ(dc.ras.lpBandBuf[1599], 0xFFFFFFFFu);
    EXPECT_EQ(BandBufferRelease(&dc), 1);
    EXPECT_EQ(BandBufferRelease(&dc), -1);
    // The next page of the same size keeps the memory and finds its planes cleared.
    BYTE* plane = dc.ras.lpPlane[2];
    plane[5] = 0x55;
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    EXPECT_EQ(dc.ras.lpPlane[2], plane);
    EXPECT_EQ(plane[5], 0);
    BandBufferRelease(&dc);
  });
}

TEST_F(RasterBuffersAndState, FailedAllocationRecordsOnlyWhatIsThere) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    dc.wBandWidth = 128;
    dc.wBandHeight = 16;
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    BandBufferRelease(&dc);
    // A wider page: the band buffer, the CMYK buffer, then the four planes, each failing in turn.
    dc.wBandWidth = 2048;
    const DWORD planeSize = (2048 * 2 + 31) / 32 * 4 * 16;  // CMSBitMode 1
    for (uint64_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE(n);
      winplat::fail_nth_allocation(n);
      EXPECT_EQ(BandBufferAlloc(&dc), 0);
      winplat::clear_allocation_failure();
      EXPECT_EQ(BandBufferClear(&dc), 1);  // clears only what is there
      BandBufferRelease(&dc);
      if (n >= 3) {
        EXPECT_EQ(dc.ras.dwPlaneSize, 0u);
        for (BYTE* plane : dc.ras.lpPlane) EXPECT_EQ(plane, nullptr);
      }
      ASSERT_EQ(BandBufferAlloc(&dc), 1);
      BandBufferRelease(&dc);
      EXPECT_EQ(dc.ras.dwPlaneSize, planeSize);
      // The whole recorded sizes are there.
      for (BYTE* plane : dc.ras.lpPlane) memset(plane, 0, planeSize);
      memset(dc.ras.lpBandBuf, 0, dc.ras.dwBandBufSize);
      memset(dc.ras.lpCmykBuf, 0, dc.ras.dwCmykBufSize);
      // Shrink again so that the next round must grow.
      BandBufferFree(&dc);
    }
  });
}

TEST_F(RasterBuffersAndState, PosterTilePlanesFollowTheTileNotThePlanes) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    dc.wBandWidth = 256;
    dc.wBandHeight = 16;
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    BandBufferRelease(&dc);
    EXPECT_EQ(dc.ras.lpTilePlane[0], nullptr);
    // A poster page of the same band size still gets its tile planes.
    dc.JobInfo.PosterCode = 22;
    dc.poster.wWidth128 = 128;
    dc.poster.wHeight = 40;
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    BandBufferRelease(&dc);
    const DWORD tile = 128 * 2 / 8 * 40;  // CMSBitMode 1
    ASSERT_NE(dc.ras.lpTilePlane[3], nullptr);
    EXPECT_EQ(dc.ras.dwTilePlaneSize, tile);
    memset(dc.ras.lpTilePlane[3], 0, tile);
    dc.JobInfo.PosterCode = 0;
  });
}

TEST_F(RasterBuffersAndState, WorkBuffersFailWhenTheCoderBufferFails) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    dc.cfg.dwCompressMode = 2;
    WorkBuffersFree(&dc);
    WorkBuffersFree(&dc);  // twice is harmless
    // Work buffer 1, work buffer 2, the band table, then the coder's buffer.
    winplat::fail_nth_allocation(4);
    EXPECT_FALSE(WorkBuffersAlloc(&dc));
    winplat::clear_allocation_failure();
    EXPECT_EQ(dc.ras.lpCoderBuf, nullptr);
    ASSERT_TRUE(WorkBuffersAlloc(&dc));
    ASSERT_NE(dc.ras.lpCoderBuf, nullptr);
    memset(dc.ras.lpCoderBuf, 0, RAS_CODERBUF_BYTES);
  });
}

TEST_F(RasterBuffersAndState, BandSizesComeFromCMSBitMode) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    struct Case {
      BYTE bitMode;
      WORD depthCode;
      WORD width;
      DWORD lineBytes;
    };
    const Case cases[] = {
        {1, 1, 4800, 1200}, {0, 4, 100, 16}, {2, 1, 100, 52}, {1, 0, 130, 36}, {0, 1, 32, 4},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.width);
      dc.JobInfo.CMSSettings.CMSBitMode = c.bitMode;
      dc.PageInfo.wDepthCode = c.depthCode;
      dc.wBandWidth = c.width;
      dc.wBandHeight = 10;
      RasComputeBandSizes(&dc);
      EXPECT_EQ(dc.ras.dwPlaneLineBytes, c.lineBytes);
      EXPECT_EQ(dc.ras.dwPlaneBytes, c.lineBytes * 10);
      EXPECT_EQ(dc.ras.dwBandBytes, c.width * 40u);
    }
  });
}

// ---- Colour and raster-operation state --------------------------------------------------------------

// A "ColorRop Data" stream of its own (title, then the records), exactly as long as its bytes.
class ColorRopStream {
 public:
  ColorRopStream() : bytes_(kMetaStreamTitle[META_STREAM_COLORROP], kMetaStreamTitle[META_STREAM_COLORROP] + 17) {}
  // Appends a one-bit pattern record.
  void Add(DWORD fore, DWORD back, WORD width, WORD height, WORD rowBytes, const std::vector<BYTE>& bits) {
    PatternEntry e{fore, back, width, height, rowBytes, 1};
    const BYTE* p = reinterpret_cast<const BYTE*>(&e);
    bytes_.insert(bytes_.end(), p, p + sizeof e);
    bytes_.insert(bytes_.end(), bits.begin(), bits.end());
  }
  void Bind(SorterDC& dc) {
    data_.assign(bytes_.begin(), bytes_.end());
    dc.streams[META_STREAM_COLORROP] = RasterStream{data_.data(), static_cast<DWORD>(data_.size()), 17};
    dc.ras.bPatternIndexBuilt = 0;
  }

 private:
  std::vector<BYTE> bytes_;
  std::vector<BYTE> data_;
};

int ColorRop(SorterDC& dc, const BandCommand& cmd) { return McmdColorRop(&dc, reinterpret_cast<const BYTE*>(&cmd)); }

TEST_F(RasterBuffersAndState, ColourCommandSetsTheBrushAndTheRasterOperation) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  ColorRopStream s;
  s.Add(0x00112233, 0x00445566, 1, 1, 1, {0x80});         // record 1: 1 x 1, set
  s.Add(0x00AA0000, 0x000000BB, 2, 1, 1, {0x40});         // record 2: 2 x 1, second pixel set
  job.With([&](SorterDC& dc) {
    s.Bind(dc);
    struct Case {
      const char* name;
      DWORD value;
      BYTE mode;
      bool pattern;         // pixels held
      DWORD width;
      DWORD pixel0, pixel4;  // row 0, columns 0 and 4 (when held)
    };
    const Case cases[] = {
        {"solid colour", 0x00123456, 0, false, 0, 0, 0},
        {"top byte 1 is a colour", 0x01000001, 0, false, 0, 0, 0},
        {"top byte 10 is a colour", 0x0A000001, 0, false, 0, 0, 0},
        {"record 1 blown up 4 x 4", MakePatternReference(2, 1), 0, true, 4, 0x00112233, 0},
        {"record 2", MakePatternReference(3, 2), 0, true, 8, 0x000000BB, 0x00AA0000},
        {"transparent background", MakePatternReference(2, 2), 1, true, 8, 0xFF000000, 0x00AA0000},
        {"pattern mode 1 of another type", MakePatternReference(3, 2), 1, true, 8, 0x000000BB, 0x00AA0000},
        {"record 0", MakePatternReference(2, 0), 0, false, 0, 0, 0},
        {"record past the last one", MakePatternReference(2, 3), 0, false, 0, 0, 0},
        {"record far past the last one", MakePatternReference(2, 5000), 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(ColorRop(dc, Color(c.value, 0xF0, 0, c.mode)), 1);
      EXPECT_EQ(dc.ras.dwCurColor, c.value);
      if (!RasBrushIsPattern(c.value)) continue;
      EXPECT_EQ(dc.ras.lpPattern != nullptr, c.pattern);
      const DWORD* row = RasPatternRow(dc.ras, 0);
      EXPECT_EQ(row != nullptr, c.pattern);
      if (!row) continue;
      EXPECT_EQ(dc.ras.dwPatternWidth, c.width);
      EXPECT_EQ(dc.ras.dwPatternHeight, 4u);
      EXPECT_EQ(row[0], c.pixel0);
      EXPECT_EQ(row[3], c.pixel0);
      if (c.width > 4) {
        EXPECT_EQ(row[4], c.pixel4);
      }
      // Rows repeat by page row.
      EXPECT_EQ(RasPatternRow(dc.ras, 7), dc.ras.lpPattern + 3 * c.width);
      EXPECT_EQ(RasPatternRow(dc.ras, 8), dc.ras.lpPattern);
    }
    // The raster operations.
    struct RopCase {
      BYTE rop3, rop2;
      bool sourceFree;
    };
    for (const RopCase& r : {RopCase{0xF0, 12, true}, RopCase{0xAA, 10, false}, RopCase{0x5A, 6, false},
                             RopCase{0xCC, 15, false}, RopCase{0x00, 0, false}, RopCase{0x05, 1, true}}) {
      SCOPED_TRACE(r.rop3);
      ColorRop(dc, Color(0x00FF0000, r.rop3));
      EXPECT_EQ(dc.ras.bCurRop3, r.rop3);
      EXPECT_EQ(dc.ras.bCurRop2, r.rop2);
      EXPECT_EQ(dc.ras.bSourceFreeRop != 0, r.sourceFree);
    }
  });
}

TEST_F(RasterBuffersAndState, PatternsPastTheIndexAreFoundByWalking) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  ColorRopStream s;
  for (DWORD k = 1; k <= 1600; ++k) s.Add(k, 0, 1, 1, 1, {0x80});
  job.With([&](SorterDC& dc) {
    s.Bind(dc);
    for (DWORD k : {1u, 1024u, 1025u, 1500u, 1600u}) {
      SCOPED_TRACE(k);
      ColorRop(dc, Color(MakePatternReference(2, k)));
      ASSERT_NE(RasPatternRow(dc.ras, 0), nullptr);
      EXPECT_EQ(RasPatternRow(dc.ras, 0)[0], k);
    }
    ColorRop(dc, Color(MakePatternReference(2, 1601)));
    EXPECT_EQ(RasPatternRow(dc.ras, 0), nullptr);
  });
}

TEST_F(RasterBuffersAndState, PatternWithoutMemoryDrawsNothing) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  ColorRopStream s;
  s.Add(0x00FF0000, 0, 1, 1, 1, {0x80});
  s.Add(0x00FF0000, 0, 9, 1, 1, {0x80});  // 9 pixels wide in rows of one byte
  // 65,535 x 1,025 source pixels: more than 4 GB of pattern pixels.
  s.Add(0x00FF0000, 0, 0xFFFF, 0x401, 0x2000, std::vector<BYTE>(0x401 * 0x2000, 0xFF));
  job.With([&](SorterDC& dc) {
    s.Bind(dc);
    ColorRop(dc, Color(MakePatternReference(2, 1)));
    ASSERT_NE(RasPatternRow(dc.ras, 0), nullptr);
    winplat::fail_nth_allocation(1);
    ColorRop(dc, Color(MakePatternReference(2, 1)));
    winplat::clear_allocation_failure();
    EXPECT_EQ(dc.ras.dwCurColor, MakePatternReference(2, 1));
    EXPECT_EQ(RasPatternRow(dc.ras, 0), nullptr);
    EXPECT_EQ(dc.ras.lpPattern, nullptr);
    // A record whose rows are narrower than its width is no pattern.
    ColorRop(dc, Color(MakePatternReference(2, 2)));
    EXPECT_EQ(RasPatternRow(dc.ras, 0), nullptr);
    // Nor is one whose pixels do not fit in memory.
    ColorRop(dc, Color(MakePatternReference(2, 3)));
    EXPECT_EQ(RasPatternRow(dc.ras, 0), nullptr);
  });
}

TEST_F(RasterBuffersAndState, WatermarkLayerGreyFromTheColour) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    dc.abDensity[1] = 100;
    dc.ras.color.bTablesValid = 0;
    ColorRop(dc, Color(0x00FFFFFF, 0xF0, COLOR_ROP_FLAG_WATERMARK));
    EXPECT_EQ(dc.ras.bWatermarkLayer, 1u);
    EXPECT_EQ(dc.ras.dwWatermarkColor, 0x00FFFFFFu);
    EXPECT_EQ(dc.ras.bWatermarkGrey, 255);
    dc.abDensity[1] = 50;
    ColorRop(dc, Color(0x00000100, 0xF0, COLOR_ROP_FLAG_WATERMARK));  // green alone: 155 / 256 of it
    EXPECT_EQ(dc.ras.bWatermarkGrey, 0);
    ColorRop(dc, Color(0x0000FF00, 0xF0, COLOR_ROP_FLAG_WATERMARK));
    EXPECT_EQ(dc.ras.bWatermarkGrey, 154 * 50 / 100);
    ColorRop(dc, Color(0x0000FF00));
    EXPECT_EQ(dc.ras.bWatermarkLayer, 0u);
    EXPECT_EQ(dc.ras.dwWatermarkColor, 0u);
  });
}

// ---- Plane packing -----------------------------------------------------------------------------------

TEST_F(RasterBuffersAndState, PackingKeepsEveryDotOfARow) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    struct Case {
      const char* name;
      BYTE bitMode;
      BYTE mono;
      WORD width;
      WORD band;  // of a page of 3 rows in bands of 2
      // Ink of pixel x, channel c; expected first bytes of each plane row 0.
      std::vector<BYTE> yellow, black;
    };
    // Pixels 0..12: yellow 0x80 on even pixels, black 0x7F everywhere but pixel 12 (0xFF).
    const Case cases[] = {
        {"1 bit, 13 dots", 0, 0, 13, 0, {0xAA, 0xA8, 0, 0}, {0x00, 0x08, 0, 0}},
        {"2 bits, level 0 or 3", 1, 0, 13, 0, {0xCC, 0xCC, 0xCC, 0xC0}, {0x00, 0x00, 0x00, 0xC0}},
        {"grey job: black from byte 0", 0, 1, 13, 0, {0x5A, 0x5A, 0x5A, 0x5A}, {0xAA, 0xA8, 0, 0}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      dc.JobInfo.CMSSettings.CMSBitMode = c.bitMode;
      dc.JobInfo.CMSSettings.MonoMode = c.mono;
      dc.wBandWidth = c.width;
      dc.wBandHeight = 2;
      dc.wCurBandNo = c.band;
      dc.PageInfo.wPageHeight = 3;
      std::vector<BYTE> ink(static_cast<size_t>(c.width) * 2 * 4, 0);
      for (DWORD row = 0; row < 2; ++row)
        for (DWORD x = 0; x < c.width; ++x) {
          BYTE* p = &ink[(row * c.width + x) * 4];
          p[0] = x % 2 == 0 ? 0x80 : 0x10;
          p[3] = x == 12 ? 0xFF : 0x7F;
        }
      const DWORD rowBytes = ((c.width << c.bitMode) + 31) / 32 * 4;
      std::vector<BYTE> planes[4];
      for (auto& p : planes) p.assign(rowBytes * 2, 0x5A);
      PackDotsToPlanes(&dc, ink.data(), planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data());
      EXPECT_EQ(std::vector<BYTE>(planes[0].begin(), planes[0].begin() + 4), c.yellow);
      EXPECT_EQ(std::vector<BYTE>(planes[3].begin(), planes[3].begin() + 4), c.black);
      if (!c.mono) {
        EXPECT_EQ(planes[1], std::vector<BYTE>(rowBytes * 2, 0));  // magenta: none
      }
      // Row 1 as row 0 on the first band.
      EXPECT_TRUE(std::equal(planes[3].begin(), planes[3].begin() + rowBytes, planes[3].begin() + rowBytes));
    }
    // The last band of a page of 3 rows carries one row; its second row stays empty.
    dc.JobInfo.CMSSettings.CMSBitMode = 0;
    dc.JobInfo.CMSSettings.MonoMode = 0;
    dc.wBandWidth = 8;
    dc.wCurBandNo = 1;
    std::vector<BYTE> ink(8 * 2 * 4, 0xFF);
    std::vector<BYTE> planes[4];
    for (auto& p : planes) p.assign(8, 0x33);
    PackDotsToPlanes(&dc, ink.data(), planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data());
    for (auto& p : planes) EXPECT_EQ(p, (std::vector<BYTE>{0xFF, 0, 0, 0, 0, 0, 0, 0}));
    dc.PageInfo.wPageHeight = 0;
    dc.wCurBandNo = 0;
  });
}

// Every width around the blocks of sixteen dots, every dot depth, colour and grey, bands inside
// the page and across its end: each dot is its ink's top bit at full level, and every byte past a
// row's last dot and every row past the page is empty, whatever the planes held before; packing
// the band in strips of rows gives the same planes.
TEST_F(RasterBuffersAndState, PackingMatchesTheDotRuleAtEveryWidth) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    std::mt19937 rng(31);
    for (WORD width : {1, 7, 15, 16, 17, 31, 33, 48, 101, 1000})
      for (BYTE mode = 0; mode < 4; ++mode)
        for (BYTE mono : {0, 1})
          for (WORD band : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " mode " << int(mode) << " mono " << int(mono)
                                            << " band " << band);
            dc.JobInfo.CMSSettings.CMSBitMode = mode;
            dc.JobInfo.CMSSettings.MonoMode = mono;
            dc.wBandWidth = width;
            dc.wBandHeight = 3;
            dc.wCurBandNo = band;
            dc.PageInfo.wPageHeight = 4;  // the second band has one row on the page
            std::vector<BYTE> ink(size_t(width) * 3 * 4);
            for (BYTE& b : ink) b = BYTE(rng() % 3 ? rng() : (rng() & 1) * 0xFF);
            const DWORD rowBytes = ((DWORD(width) << mode) + 31) / 32 * 4;
            std::vector<BYTE> planes[4];
            for (auto& p : planes) p.assign(rowBytes * 3, 0x5A);
            PackDotsToPlanes(&dc, ink.data(), planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data());
            const DWORD bits = 1u << mode, rows = band == 0 ? 3 : 1;
            for (int p = 0; p < 4; ++p) {
              if (mono && p != 3) {
                ASSERT_EQ(planes[p], std::vector<BYTE>(rowBytes * 3, 0x5A)) << "plane " << p;
                continue;
              }
              const int channel = mono ? 0 : p;
              for (DWORD r = 0; r < 3; ++r)
                for (DWORD bit = 0; bit < rowBytes * 8; ++bit) {
                  const DWORD x = bit / bits;
                  const bool inked = r < rows && x < width && (ink[(size_t(r) * width + x) * 4 + channel] & 0x80);
                  const bool got = planes[p][r * rowBytes + bit / 8] >> (7 - bit % 8) & 1;
                  ASSERT_EQ(got, inked) << "plane " << p << " row " << r << " dot " << x << " bit " << bit;
                }
            }
            // Packed in strips of two rows (the last strip cut short by the band), the planes
            // come out the same.
            std::vector<BYTE> strips[4];
            for (auto& p : strips) p.assign(rowBytes * 3, 0x5A);
            for (DWORD r = 0; r < 3; r += 2)
              PackDotsToPlaneRows(&dc, ink.data() + size_t(r) * width * 4, strips[0].data(), strips[1].data(),
                                  strips[2].data(), strips[3].data(), r, 2);
            for (int p = 0; p < 4; ++p) ASSERT_EQ(strips[p], planes[p]) << "plane " << p << " in strips";
          }
    dc.PageInfo.wPageHeight = 0;
    dc.wCurBandNo = 0;
  });
}

TEST(RasterPack, ReverseByteBits) {
  BYTE bytes[] = {0x01, 0x03, 0x0F, 0x80, 0xA5, 0x00};
  EXPECT_EQ(ReverseByteBits(bytes, 6), 6);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 6), (std::vector<BYTE>{0x80, 0xC0, 0xF0, 0x01, 0xA5, 0x00}));
  for (int v = 0; v < 256; ++v) {
    BYTE b = static_cast<BYTE>(v);
    ReverseByteBits(&b, 1);
    int expected = 0;
    for (int i = 0; i < 8; ++i) expected |= ((v >> i) & 1) << (7 - i);
    EXPECT_EQ(b, expected);
  }
  EXPECT_EQ(ReverseByteBits(bytes, 0), 0);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(ReverseByteBits(nullptr, 4), 0);
}

}  // namespace
