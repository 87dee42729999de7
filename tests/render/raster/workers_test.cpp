// Band workers: the same pages rendered on the calling thread and on 1, 2, 4, 8 and 36 workers
// (which also code each other's planes) give the same ring bytes and hand the drawing commands the same state; how the bands are shared
// out; the processor clamp; and pages that fail for want of memory leave nothing behind.
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/sysinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "rastest.h"

namespace {

using namespace rastest;

constexpr WORD kWidth = 256;
constexpr WORD kBandLines = 16;

struct ProcessorCountGuard {
  explicit ProcessorCountGuard(DWORD n) { winplat::set_processor_count(n); }
  ~ProcessorCountGuard() { winplat::set_processor_count(0); }
};

// A page of `bands` bands: the brush is set once in band 0 (a pattern on even pages, a colour on
// odd ones) and the bands after it draw without a colour command of their own; a second colour
// command part-way; some bands marked, some blank.
// A one-bit pattern of size x size dots, one byte a row, in colours a and c.
DWORD AddPattern(pagerecord::PageBuilder& b, DWORD a, DWORD c, WORD size, std::vector<BYTE> rows) {
  PatternEntry head{};
  head.dwColorA = a;
  head.dwColorB = c;
  head.wWidth = size;
  head.wRows = size;
  head.wRowBytes = 1;
  head.bFormat = 1;
  return b.AddPattern(head, std::move(rows));
}

std::vector<BYTE> BusyPage(unsigned bands, unsigned variant) {
  pagerecord::PageBuilder b = MakeBuilder(bands, kWidth, static_cast<WORD>(bands * kBandLines));
  const DWORD pattern = AddPattern(b, 0x00FF0000, 0x000000FF, 3, {0xA0, 0x40, 0xE0});
  b.AddCommand(0, Color(variant % 2 ? 0x0000FF00 : MakePatternReference(2, pattern), 0xF0));
  for (unsigned band = 0; band < bands; ++band) {
    if (band % 3 == 1) b.SetBandMark(band, 1);
    if (band % 4 == 3) continue;  // blank
    if (band == bands / 2) b.AddCommand(band, Color(0x00FF00FF - variant, 0xCC));
    b.AddCommand(band, Rect(static_cast<BYTE>(band % 5), 7, static_cast<WORD>(band * 9 % 200), 40));
    b.Add(band, MakeTextCommand(17, static_cast<WORD>(band * kBandLines), 3));
  }
  return b.Build();
}

// A page whose first bands draw with the brush the last page left (no colour command before
// them), then a pattern brush from band 3 on.
std::vector<BYTE> LateBrushPage(unsigned bands) {
  pagerecord::PageBuilder b = MakeBuilder(bands, kWidth, static_cast<WORD>(bands * kBandLines));
  const DWORD pattern = AddPattern(b, 0x0000FF00, 0x00FF0000, 2, {0x80, 0x40});
  for (unsigned band = 0; band < bands; ++band) {
    if (band == 3) b.AddCommand(band, Color(MakePatternReference(2, pattern), 0xF0));
    b.AddCommand(band, Rect(static_cast<BYTE>(band % 5), 5, static_cast<WORD>(band * 7 % 200), 30));
  }
  return b.Build();
}

// A page drawn in its last band, in ink or in paper white, and with or without ink in its first
// band: the last band's header carries whether the whole page is blank.
std::vector<BYTE> LastBandPage(unsigned bands, DWORD lastColour, bool inkBefore) {
  pagerecord::PageBuilder b = MakeBuilder(bands, kWidth, static_cast<WORD>(bands * kBandLines - 5));
  if (inkBefore) {
    b.AddCommand(0, Color(0x000000FF));
    b.AddCommand(0, Rect(2, 7, 20, 40));
  }
  b.AddCommand(bands - 1, Color(lastColour));
  b.AddCommand(bands - 1, Rect(1, 7, 30, 40));
  return b.Build();
}

// A page whose last two bands carry ink in every plane, in small rectangles of four colours, and
// whose other bands are blank: the workers left without a band code some of those bands' planes.
std::vector<BYTE> InkyLastBandsPage(unsigned bands) {
  pagerecord::PageBuilder b = MakeBuilder(bands, kWidth, static_cast<WORD>(bands * kBandLines));
  static const DWORD kColours[] = {0x0000FFFF, 0x00FF00FF, 0x00FFFF00, 0x00402010};
  for (unsigned band = bands - 2; band < bands; ++band) {
    for (unsigned i = 0; i < 48; ++i) {
      b.AddCommand(band, Color(kColours[(i + band) % 4]));
      b.AddCommand(band, Rect(static_cast<BYTE>(i % 13), static_cast<BYTE>(1 + i % 3),
                              static_cast<WORD>(i * 37 % 240), static_cast<WORD>(3 + i % 11)));
    }
  }
  return b.Build();
}

struct Rendering {
  std::vector<BYTE> stream;
  std::vector<std::vector<BYTE>> slots;  // after the job header, which carries the time
  std::vector<DrawCall> calls;  // without threads, in band order
  std::map<DWORD, std::vector<WORD>> bandsByThread;
};

// Renders the pages on the calling thread (threads 0) or on band workers.
Rendering Render(const std::vector<std::vector<BYTE>>& pages, DWORD threads, DWORD compressMode = 2) {
  Rendering r;
  ClearDrawLog();
  RasterJob job({}, [&](SorterDC& dc) {
    dc.cfg.dwOpenMultiThread = threads;
    dc.cfg.dwCompressMode = compressMode;
  });
  EXPECT_TRUE(job.opened());
  for (const std::vector<BYTE>& page : pages) EXPECT_TRUE(job.Page(page));
  job.End();
  r.stream = job.stream();
  r.slots.assign(job.slots().begin() + (job.slots().empty() ? 0 : 1), job.slots().end());
  r.calls = TakeDrawLog();
  for (DrawCall& c : r.calls) {
    r.bandsByThread[c.thread].push_back(c.band);
    c.thread = 0;
  }
  std::stable_sort(r.calls.begin(), r.calls.end(), [](const DrawCall& a, const DrawCall& b) { return a.band < b.band; });
  return r;
}

class RasterWorkers : public ::testing::Test {
 protected:
  winplat::FreshRoot root_{true};
};

TEST_F(RasterWorkers, WorkersWriteWhatTheCallingThreadWrites) {
  // Workers keep their contexts from page to page, and bands without a colour command before them
  // must still draw with the brush the page started with.
  const std::vector<std::vector<BYTE>> pages = {BusyPage(10, 0),
                                                BusyPage(10, 1),
                                                BusyPage(7, 2),
                                                LateBrushPage(9),
                                                LateBrushPage(9),
                                                BusyPage(10, 1),
                                                LastBandPage(6, 0x00FF0000, false),
                                                LastBandPage(6, 0x00FFFFFF, false),
                                                LastBandPage(6, 0x00FFFFFF, true),
                                                InkyLastBandsPage(12),
                                                InkyLastBandsPage(12)};
  for (DWORD compressMode : {2u, 1u, 0u}) {
    SCOPED_TRACE(compressMode);
    const Rendering single = Render(pages, 0, compressMode);
    std::vector<jobstream::PageImage> images;
    std::string error;
    ASSERT_TRUE(DecodeJob(single.stream, &images, &error)) << error;
    ASSERT_EQ(images.size(), pages.size());
    EXPECT_NE(images[0].Dot(jobstream::kMagenta, 0, 0), 0u);  // the pages carry ink
    for (DWORD processors : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE(processors);
      ProcessorCountGuard guard(processors);
      const Rendering threaded = Render(pages, 1, compressMode);
      EXPECT_TRUE(threaded.slots == single.slots);
      EXPECT_TRUE(threaded.calls == single.calls);
    }
  }
}

// Workers take the bands from a shared counter: each band is drawn once, by one worker, and each
// worker's bands come in page order.
TEST_F(RasterWorkers, EveryBandIsDrawnOnceByOneWorker) {
  struct Case {
    unsigned bands;
    DWORD processors;
  };
  const Case cases[] = {{10, 4}, {3, 8}, {5, 1}, {40, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bands);
    pagerecord::PageBuilder b = MakeBuilder(c.bands, kWidth, static_cast<WORD>(c.bands * kBandLines));
    b.AddCommand(0, Color(0x00FF0000));
    for (unsigned band = 0; band < c.bands; ++band) b.AddCommand(band, Rect(0, 1, 0, 4));
    ProcessorCountGuard guard(c.processors);
    const Rendering r = Render({b.Build()}, 1);
    EXPECT_LE(r.bandsByThread.size(), std::min<size_t>(c.bands, c.processors));
    std::vector<WORD> all;
    for (const auto& [thread, bands] : r.bandsByThread) {
      EXPECT_TRUE(std::is_sorted(bands.begin(), bands.end()));
      all.insert(all.end(), bands.begin(), bands.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<WORD> expected(c.bands);
    for (unsigned band = 0; band < c.bands; ++band) expected[band] = static_cast<WORD>(band);
    EXPECT_EQ(all, expected);
  }
}

TEST_F(RasterWorkers, AtMost36Workers) {
  ProcessorCountGuard guard(64);
  EXPECT_EQ(ProcessorCount(), 36u);
  winplat::set_processor_count(5);
  EXPECT_EQ(ProcessorCount(), 5u);
  winplat::set_processor_count(64);
  pagerecord::PageBuilder b = MakeBuilder(40, kWidth, 40 * kBandLines);
  b.AddCommand(0, Color(0x00FF0000));
  for (unsigned band = 0; band < 40; ++band) b.AddCommand(band, Rect(0, 1, static_cast<WORD>(band), 4));
  const std::vector<std::vector<BYTE>> pages = {b.Build()};
  const Rendering threaded = Render(pages, 1);
  EXPECT_LE(threaded.bandsByThread.size(), 36u);
  const Rendering single = Render(pages, 0);
  EXPECT_TRUE(threaded.slots == single.slots);
}

TEST_F(RasterWorkers, OutOfMemoryFailsThePageCleanlyAndItCanBeSentAgain) {
  // Solid colours only: a pattern whose pixels cannot be had draws nothing, by design.
  const std::vector<BYTE> page = BusyPage(6, 1);
  ProcessorCountGuard guard(3);
  const Rendering expected = Render({page}, 1);
  // Every allocation that the page's raster step makes, failing in turn: the page either
  // completes or leaves nothing in the ring, and sent again it completes. The job then holds
  // exactly the page that is expected; leaks would show at exit.
  for (uint64_t n = 1; n <= 200; ++n) {
    SCOPED_TRACE(n);
    RasterJob job({}, [](SorterDC& dc) { dc.cfg.dwOpenMultiThread = 1; });
    ASSERT_TRUE(job.opened());
    winplat::fail_nth_allocation(n);
    job.Page(page);
    winplat::clear_allocation_failure();
    job.End();
    const std::vector<std::vector<BYTE>> slots(job.slots().begin() + 1, job.slots().end());
    EXPECT_TRUE(slots == expected.slots);
  }
}

}  // namespace
