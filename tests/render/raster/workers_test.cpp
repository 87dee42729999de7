// Band workers: the same pages rendered on the calling thread and on 1, 2, 4, 8 and 36 workers
// give the same ring bytes and hand the drawing commands the same state; how the bands are shared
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
std::vector<BYTE> BusyPage(unsigned bands, unsigned variant) {
  pagerecord::PageBuilder b = MakeBuilder(bands, kWidth, static_cast<WORD>(bands * kBandLines));
  PatternEntry head{};
  head.dwColorA = 0x00FF0000;
  head.dwColorB = 0x000000FF;
  head.wWidth = 3;
  head.wRows = 3;
  head.wRowBytes = 1;
  head.bFormat = 1;
  const DWORD pattern = b.AddPattern(head, {0xA0, 0x40, 0xE0});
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
  const std::vector<std::vector<BYTE>> pages = {BusyPage(10, 0), BusyPage(10, 1), BusyPage(7, 2)};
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

TEST_F(RasterWorkers, BandsAreSharedOutInContiguousRanges) {
  struct Case {
    unsigned bands;
    DWORD processors;
    std::vector<std::vector<WORD>> shares;
  };
  const Case cases[] = {
      {10, 4, {{0, 1, 2}, {3, 4, 5}, {6, 7}, {8, 9}}},
      {3, 8, {{0}, {1}, {2}}},
      {5, 1, {{0, 1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bands);
    pagerecord::PageBuilder b = MakeBuilder(c.bands, kWidth, static_cast<WORD>(c.bands * kBandLines));
    b.AddCommand(0, Color(0x00FF0000));
    for (unsigned band = 0; band < c.bands; ++band) b.AddCommand(band, Rect(0, 1, 0, 4));
    ProcessorCountGuard guard(c.processors);
    const Rendering r = Render({b.Build()}, 1);
    std::vector<std::vector<WORD>> shares;
    for (const auto& [thread, bands] : r.bandsByThread) shares.push_back(bands);
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, c.shares);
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
  EXPECT_EQ(threaded.bandsByThread.size(), 36u);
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
