// The display-list interpreter: which bands count as drawn, the ObjectType handed on, the band
// marks, the stream read within its bounds, the blank rest of a page after a failed command, and
// blank bands written white from their own buffer.
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/sysinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "rastest.h"

namespace {

using namespace rastest;

constexpr DWORD kRed = 0x00FF0000;   // 0xRRGGBB
constexpr DWORD kBlue = 0x000000FF;
constexpr WORD kWidth = 256;         // a multiple of 128: the band is as wide as the page
constexpr WORD kBandLines = 16;

// Bands that went through the band end, from its trace.
std::multiset<int> BandEndBands() {
  std::multiset<int> bands;
  for (const std::string& line : winplat::take_debug_output()) {
    const size_t at = line.find("curBandNo is ");
    if (at == std::string::npos || line.find("curFillBand") != std::string::npos) continue;
    bands.insert(std::stoi(line.substr(at + 13)));
  }
  return bands;
}

void Trace(SorterDC& dc) { dc.cfg.dwDbgView = 1; }

class RasterInterp : public ::testing::Test {
 protected:
  void SetUp() override {
    winplat::clear_debug_output();
    ClearDrawLog();
  }
  winplat::FreshRoot root_{true};
};

TEST_F(RasterInterp, DrawnBandsAndTheirObjectType) {
  RasterJob job({}, [](SorterDC& dc) {
    Trace(dc);
    dc.cfg.dwOpenMultiThread = 0;
  });
  ASSERT_TRUE(job.opened());
  pagerecord::PageBuilder b = MakeBuilder(6, kWidth, 6 * kBandLines);
  b.AddCommand(0, Color(kRed));                      // colour only: blank
  b.AddCommand(1, Op(MCMD_OP_VERTLINE));             // draws nothing, yet drawn
  b.Add(2, MakeTextCommand(17, 32, 0));              // text sees 2
  b.AddCommand(2, Rect(0, 1, 0, 4));
  b.Add(2, MakeTextCommand(17, 32, 0));              // after a rectangle: 1
  b.AddCommand(3, Op(MCMD_OP_BITBLT));
  b.Add(3, MakeTextCommand(17, 48, 0));              // after an image: 0
  b.AddCommand(4, Op(0x12));                         // unknown: skipped, blank
  b.Add(5, MakeTextCommand(17, 80, 0));
  b.Add(5, MakeTextCommand(17, 80, 0));              // text only: 2
  ASSERT_TRUE(job.Page(b.Build()));

  EXPECT_EQ(BandEndBands(), (std::multiset<int>{1, 2, 3, 5}));
  std::vector<std::pair<int, int>> texts;  // band, ObjectType seen
  for (const DrawCall& c : TakeDrawLog())
    if (c.op >= MCMD_OP_TEXT) texts.emplace_back(c.band, c.objectType);
  EXPECT_EQ(texts, (std::vector<std::pair<int, int>>{{2, 2}, {2, 1}, {3, 0}, {5, 2}, {5, 2}}));
  job.End();
  std::vector<jobstream::PageImage> pages;
  std::string error;
  ASSERT_TRUE(DecodeJob(job.stream(), &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 1u);
}

TEST_F(RasterInterp, BandMarksComeFromTheTableWithinItsRows) {
  RasterJob job;
  ASSERT_TRUE(job.opened());
  job.With([](SorterDC& dc) {
    // The job's band table has 200 rows; marks of the last one and of rows past it.
    ASSERT_NE(dc.lpBandTable, nullptr);
    dc.dwBandTableRows = META_MAX_BANDS;
    dc.lpBandTable[0].BandMark = 0;
    dc.lpBandTable[1].BandMark = 1;
    dc.lpBandTable[199].BandMark = 1;
    struct Case {
      const char* name;
      WORD depth;
      WORD poster;
      DWORD openMultiObj;
      DWORD band;
      DWORD mark;
    };
    const Case cases[] = {
        {"unmarked row", 1, 0, 1, 0, 0},
        {"marked row", 1, 0, 1, 1, 1},
        {"last row", 1, 0, 1, 199, 1},
        {"row 200", 1, 0, 1, 200, 0},
        {"row 250", 1, 0, 1, 250, 0},
        {"every band marked by the depth code", 0x8001, 0, 1, 0, 1},
        {"poster page", 1, 22, 1, 0, 1},
        {"OpenMultiObj 0", 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      dc.PageInfo.wDepthCode = c.depth;
      dc.JobInfo.PosterCode = c.poster;
      dc.cfg.dwOpenMultiObj = c.openMultiObj;
      EXPECT_EQ(RasBandMark(&dc, c.band), c.mark);
    }
    dc.JobInfo.PosterCode = 0;
  });
}

// The record without the band end of its last band: its command list ends before the last band
// of its band table.
std::vector<BYTE> WithoutLastBandEnd(std::vector<BYTE> r) {
  auto* head = reinterpret_cast<GDIMETAPAGEHEAD*>(r.data());
  const size_t end = META_PAGE_HEADER_SIZE + head->dwStreamOffset[META_STREAM_COMMAND] +
                     head->dwStreamSize[META_STREAM_COMMAND] - META_PAGE_TRAILER_SIZE;
  EXPECT_EQ(r[end - RAS_COMMAND_BYTES], MCMD_OP_BANDEND);
  r.erase(r.begin() + static_cast<long>(end - RAS_COMMAND_BYTES), r.begin() + static_cast<long>(end));
  head = reinterpret_cast<GDIMETAPAGEHEAD*>(r.data());
  head->dwStreamBytes -= RAS_COMMAND_BYTES;
  head->dwStreamSize[META_STREAM_COMMAND] -= RAS_COMMAND_BYTES;
  for (int i = 0; i < META_STREAM_COUNT; ++i)
    if (i != META_STREAM_COMMAND) head->dwStreamOffset[i] -= RAS_COMMAND_BYTES;
  StreamDescriptor& d = PageInfoStream(head->pageInfo, META_STREAM_COMMAND);
  d.dwSize -= RAS_COMMAND_BYTES;
  d.dwLength -= RAS_COMMAND_BYTES;
  return r;
}

TEST_F(RasterInterp, StreamThatEndsBeforeTheLastBand) {
  // The page has three bands; the driver's list ends after two. The interpreter stops at the
  // trailer (fewer than eight bytes left) and writes the third band empty.
  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads ? "band workers" : "calling thread");
    RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
    ASSERT_TRUE(job.opened());
    pagerecord::PageBuilder b = MakeBuilder(3, kWidth, 3 * kBandLines);
    b.AddCommand(0, Color(kRed));
    b.AddCommand(1, Rect(0, 4, 0, 8));
    ASSERT_TRUE(job.Page(WithoutLastBandEnd(b.Build())));
    if (!threads) {
      job.With([](SorterDC& dc) {
        const RasterStream& meta = dc.streams[META_STREAM_COMMAND];
        EXPECT_EQ(meta.dwPos + META_PAGE_TRAILER_SIZE, meta.dwSize);
      });
    }
    job.End();
    std::vector<jobstream::PageImage> pages;
    std::string error;
    ASSERT_TRUE(DecodeJob(job.stream(), &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].height, 3u * kBandLines);
    EXPECT_NE(pages[0].Dot(jobstream::kMagenta, 0, kBandLines), 0u);
  }
}

TEST_F(RasterInterp, FailedCommandOrSkippedDrawingLeavesTheRestBlank) {
  struct Case {
    const char* name;
    DWORD performanceFlag;
    DWORD threads;
    std::vector<int> inkedBands;  // bands whose rectangle prints
  };
  const Case cases[] = {
      {"failed command", 0, 0, {0}},
      // One worker: with several, the bands of the workers after the failing one are theirs.
      {"failed command on a band worker", 0, 1, {0}},
      {"PerformanceFlag bit 0", 1, 0, {}},
  };
  winplat::set_processor_count(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterJob job({}, [&](SorterDC& dc) {
      dc.cfg.dwPerformanceFlag = c.performanceFlag;
      dc.cfg.dwOpenMultiThread = c.threads;
    });
    ASSERT_TRUE(job.opened());
    pagerecord::PageBuilder b = MakeBuilder(3, kWidth, 3 * kBandLines);
    b.AddCommand(0, Color(kRed));
    b.AddCommand(0, Rect(0, 2, 0, 8));
    b.AddCommand(1, Rect(0, 2, 0, 8));
    b.AddCommand(1, Rect(0, 2, 0, kFailingWidth));
    b.AddCommand(2, Rect(0, 2, 0, 8));
    ASSERT_TRUE(job.Page(b.Build()));
    job.End();
    std::vector<jobstream::PageImage> pages;
    std::string error;
    ASSERT_TRUE(DecodeJob(job.stream(), &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 1u);
    std::vector<int> inked;
    for (int band = 0; band < 3; ++band)
      if (pages[0].Dot(jobstream::kMagenta, 0, band * kBandLines)) inked.push_back(band);
    EXPECT_EQ(inked, c.inkedBands);
  }
  winplat::set_processor_count(0);
}

TEST_F(RasterInterp, BlankBandsWrittenWhiteLeaveTheDrawnBandIntact) {
  // The job replaces white by blue, so blank bands go out white through the band end. With JBIG
  // and KEEPCOMPATIBLE 0 the blank band 0 waits until the drawn band 1 ends; writing it must not
  // touch the band buffer that holds band 1.
  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads ? "band workers" : "calling thread");
    winplat::clear_debug_output();
    RasterJob job(
        [](JobInfoPacket& p) {
          p.block.wPickedColorOn = 1;
          p.block.adwPickedColor[0] = 0xFFFFFF;
          p.block.adwPickedColor[2] = kBlue;
        },
        [&](SorterDC& dc) {
          Trace(dc);
          dc.cfg.dwCompressMode = 2;
          dc.cfg.dwKeepCompatible = 0;
          dc.cfg.dwOpenMultiThread = threads;
        });
    ASSERT_TRUE(job.opened());
    pagerecord::PageBuilder b = MakeBuilder(4, kWidth, 4 * kBandLines);
    b.AddCommand(0, Color(kRed));
    b.AddCommand(1, Rect(0, kBandLines, 0, 64));
    ASSERT_TRUE(job.Page(b.Build()));
    // One band end per band.
    EXPECT_EQ(BandEndBands(), (std::multiset<int>{0, 1, 2, 3}));
    job.End();
    std::vector<jobstream::PageImage> pages;
    std::string error;
    ASSERT_TRUE(DecodeJob(job.stream(), &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 1u);
    const jobstream::PageImage& page = pages[0];
    // The rectangle is red (magenta and yellow), the paper around it blue (cyan and magenta).
    EXPECT_NE(page.Dot(jobstream::kYellow, 10, kBandLines + 3), 0u);
    EXPECT_EQ(page.Dot(jobstream::kCyan, 10, kBandLines + 3), 0u);
    for (DWORD y : {0u, kBandLines + 3u, 2u * kBandLines, 4u * kBandLines - 1}) {
      EXPECT_NE(page.Dot(jobstream::kCyan, 100, y), 0u) << y;
      EXPECT_EQ(page.Dot(jobstream::kYellow, 100, y), 0u) << y;
    }
  }
}

}  // namespace
