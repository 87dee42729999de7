// Pattern brushes of a page: each is expanded once for the page, however often it is used and on
// however many band workers the page is drawn, and a page whose brushes would need more than the
// limit fails clearly instead of taking the memory.
#include <winplat/debug.h>
#include <winplat/memory.h>
#include <winplat/root.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "rastest.h"

namespace {

using namespace rastest;

constexpr WORD kWidth = 512;
constexpr WORD kBandLines = 16;

struct ProcessorCountGuard {
  explicit ProcessorCountGuard(DWORD n) { winplat::set_processor_count(n); }
  ~ProcessorCountGuard() { winplat::set_processor_count(0); }
};

PatternEntry PatternHead(WORD width, WORD rows, DWORD fore, DWORD back) {
  PatternEntry head{};
  head.dwColorA = fore;
  head.dwColorB = back;
  head.wWidth = width;
  head.wRows = rows;
  head.wRowBytes = static_cast<WORD>((width + 7) / 8);
  head.bFormat = 1;
  return head;
}

// Bytes that pattern n of `rows` rows expands to: 4 x 4 pixels of 4 bytes a source bit.
ULONG64 Expanded(WORD width, WORD rows) { return ULONG64{width} * 4 * rows * 4 * 4; }

// A page of 12 bands that uses 24 patterns of 16 x 16 bits, each several times and in several
// bands, some also with a transparent background (a brush of its own); the page ends on a solid
// colour, so that no pattern stays in force after it.
std::vector<BYTE> ManyPatternsPage(ULONG64* distinctBytes) {
  pagerecord::PageBuilder b = MakeBuilder(12, kWidth, 12 * kBandLines);
  std::vector<DWORD> numbers;
  for (unsigned n = 0; n < 24; ++n) {
    std::vector<BYTE> bits(2 * 16);
    for (size_t k = 0; k < bits.size(); ++k) bits[k] = static_cast<BYTE>((k * 37 + n * 11) ^ (n << 3));
    numbers.push_back(b.AddPattern(PatternHead(16, 16, 0x00100000u * (n + 1), 0x000000FFu - n), bits));
  }
  std::set<std::pair<DWORD, bool>> brushes;
  for (unsigned band = 0; band < 12; ++band) {
    for (unsigned use = 0; use < 6; ++use) {
      const DWORD number = numbers[(band * 5 + use * 7) % numbers.size()];
      const bool transparent = use == 3 && number % 4 == 0;
      brushes.insert({number, transparent});
      b.AddCommand(band, Color(MakePatternReference(2, number), 0xF0, 0, transparent ? 1 : 0));
      b.AddCommand(band, Rect(static_cast<BYTE>(use * 2), 3, static_cast<WORD>(use * 60 + band), 200));
    }
  }
  EXPECT_GT(brushes.size(), numbers.size());  // some with both backgrounds
  b.AddCommand(11, Color(0x00808080));
  b.AddCommand(11, Rect(14, 1, 0, 10));
  *distinctBytes = brushes.size() * Expanded(16, 16);
  return b.Build();
}

struct Rendering {
  BOOL result = FALSE;
  std::vector<std::vector<BYTE>> slots;  // after the job header, which carries the time
  std::vector<DrawCall> calls;
  ULONG64 patternBytes = 0;
};

Rendering Render(const std::vector<BYTE>& page, DWORD threads) {
  Rendering r;
  ClearDrawLog();
  RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
  EXPECT_TRUE(job.opened());
  const ULONG64 before = RasPatternBytesMade();
  r.result = job.Page(page);
  r.patternBytes = RasPatternBytesMade() - before;
  job.End();
  r.slots.assign(job.slots().begin() + (job.slots().empty() ? 0 : 1), job.slots().end());
  r.calls = TakeDrawLog();
  for (DrawCall& c : r.calls) c.thread = 0;
  std::stable_sort(r.calls.begin(), r.calls.end(), [](const DrawCall& a, const DrawCall& b) { return a.band < b.band; });
  return r;
}

class RasterPatterns : public ::testing::Test {
 protected:
  void SetUp() override { winplat::clear_debug_output(); }
  winplat::FreshRoot root_{true};
};

TEST_F(RasterPatterns, EachBrushIsExpandedOnceAPageOnOneThreadOrMany) {
  ULONG64 distinct = 0;
  const std::vector<BYTE> page = ManyPatternsPage(&distinct);
  const Rendering single = Render(page, 0);
  ASSERT_TRUE(single.result);
  EXPECT_EQ(single.patternBytes, distinct);
  // The brushes reached the drawing commands.
  EXPECT_TRUE(std::any_of(single.calls.begin(), single.calls.end(), [](const DrawCall& c) { return c.patternRow; }));
  for (DWORD processors : {1u, 3u, 8u}) {
    SCOPED_TRACE(processors);
    ProcessorCountGuard guard(processors);
    const Rendering threaded = Render(page, 1);
    ASSERT_TRUE(threaded.result);
    EXPECT_EQ(threaded.patternBytes, distinct);
    EXPECT_TRUE(threaded.slots == single.slots);
    EXPECT_TRUE(threaded.calls == single.calls);
  }
}

// The brush in force at the end of a page is still in force on the next page until a colour
// command there changes it, on the calling thread and on the workers alike.
TEST_F(RasterPatterns, LastBrushOfAPageCarriesOverToTheNext) {
  pagerecord::PageBuilder first = MakeBuilder(4, kWidth, 4 * kBandLines);
  const DWORD number = first.AddPattern(PatternHead(5, 3, 0x00FF0000, 0x0000FF00), {0xA8, 0x50, 0xF8});
  first.AddCommand(0, Color(MakePatternReference(2, number)));
  first.AddCommand(0, Rect(0, 4, 0, 100));
  pagerecord::PageBuilder second = MakeBuilder(4, kWidth, 4 * kBandLines);
  for (unsigned band = 0; band < 4; ++band) second.AddCommand(band, Rect(2, 5, static_cast<WORD>(band * 30), 90));
  const std::vector<std::vector<BYTE>> pages = {first.Build(), second.Build()};

  auto render = [&](DWORD threads) {
    ClearDrawLog();
    RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
    for (const auto& p : pages) EXPECT_TRUE(job.Page(p));
    job.End();
    std::vector<DrawCall> calls = TakeDrawLog();
    for (DrawCall& c : calls) c.thread = 0;
    std::stable_sort(calls.begin(), calls.end(), [](const DrawCall& a, const DrawCall& b) { return a.band < b.band; });
    return std::make_pair(std::vector<std::vector<BYTE>>(job.slots().begin() + 1, job.slots().end()), calls);
  };
  const auto single = render(0);
  ASSERT_GE(single.second.size(), 5u);
  // The second page's rectangles draw with the first page's pattern.
  EXPECT_NE(single.second.back().patternRow, 0u);
  ProcessorCountGuard guard(4);
  const auto threaded = render(1);
  EXPECT_TRUE(threaded.first == single.first);
}

TEST_F(RasterPatterns, PageDemandingMorePatternPixelsThanTheLimitFails) {
  // One brush beyond the limit, and two brushes each below it whose sum is beyond it.
  struct Case {
    WORD width, rows;
    unsigned brushes;
  };
  for (const Case& c : {Case{2048, 2049, 1}, Case{1449, 1449, 2}}) {
    SCOPED_TRACE(c.width);
    ASSERT_GT(c.brushes * Expanded(c.width, c.rows), RAS_PATTERN_PAGE_MAX);
    ASSERT_LE(Expanded(c.width, c.rows), c.brushes == 1 ? ~0ull : RAS_PATTERN_PAGE_MAX);
    pagerecord::PageBuilder b = MakeBuilder(2, kWidth, 2 * kBandLines);
    for (unsigned n = 0; n < c.brushes; ++n) {
      const std::vector<BYTE> bits(static_cast<size_t>((c.width + 7) / 8) * c.rows, static_cast<BYTE>(0x5A + n));
      const DWORD number = b.AddPattern(PatternHead(c.width, c.rows, 0x00FF0000, 0x000000FF), bits);
      b.AddCommand(n % 2, Color(MakePatternReference(2, number)));
      b.AddCommand(n % 2, Rect(0, 4, 0, 64));
    }
    const std::vector<BYTE> page = b.Build();
    for (DWORD threads : {0u, 1u}) {
      SCOPED_TRACE(threads);
      ProcessorCountGuard guard(2);
      const Rendering r = Render(page, threads);
      EXPECT_FALSE(r.result);
      EXPECT_EQ(r.patternBytes, 0u);
      EXPECT_TRUE(r.slots.empty());
      const std::vector<std::string> out = winplat::take_debug_output();
      EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) {
        return l.find("refused: its pattern brushes need too much memory") != std::string::npos;
      }));
    }
  }
}

// Memory for the page's brushes running out fails the page (nothing of it in the ring) rather
// than printing it without its patterns; sent again, the page comes out whole.
TEST_F(RasterPatterns, NoMemoryForTheBrushesFailsThePageCleanly) {
  pagerecord::PageBuilder b = MakeBuilder(6, kWidth, 6 * kBandLines);
  for (unsigned n = 0; n < 3; ++n) {
    const DWORD number = b.AddPattern(PatternHead(8, 2, 0x00FF0000u >> (8 * n), 0x00FFFFFF), {0xF0, 0x3C});
    for (unsigned band = n; band < 6; band += 2) {
      b.AddCommand(band, Color(MakePatternReference(2, number)));
      b.AddCommand(band, Rect(1, 9, static_cast<WORD>(40 * n), 120));
    }
  }
  const std::vector<BYTE> page = b.Build();
  ProcessorCountGuard guard(3);
  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads);
    const Rendering expected = Render(page, threads);
    ASSERT_TRUE(expected.result);
    for (uint64_t n = 1; n <= 60; ++n) {
      SCOPED_TRACE(n);
      RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
      ASSERT_TRUE(job.opened());
      // A failed try leaves nothing behind, so the page sent again adds exactly its own slots.
      winplat::fail_nth_allocation(n);
      EXPECT_TRUE(job.Page(page));
      winplat::clear_allocation_failure();
      job.End();
      const std::vector<std::vector<BYTE>> slots(job.slots().begin() + 1, job.slots().end());
      EXPECT_TRUE(slots == expected.slots);
    }
  }
}

}  // namespace
