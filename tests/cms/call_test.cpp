// Whole calls: work memory that runs out, and calls on several threads at once.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "cmstest.h"
#include "winplat/debug.h"
#include "winplat/memory.h"

namespace {

TEST(CmsCall, WorkMemoryThatRunsOutIsReportedPerPlane) {
  const char* const lines[] = {"cms: failed to malloc memory1!\n", "cms: failed to malloc memory2!\n",
                               "cms: failed to malloc memory3!\n", "cms: failed to malloc memory4!\n"};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    BandCall c(64, 8);
    winplat::clear_debug_output();
    winplat::fail_nth_allocation(uint64_t(n));
    EXPECT_EQ(c.Run(), -10);
    winplat::clear_allocation_failure();
    const auto out = winplat::take_debug_output();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), lines[n - 1]);
  }
  // A one-plane call makes one work plane.
  BandCall mono(64, 8);
  mono.src.CMSType = 3;
  winplat::fail_nth_allocation(2);
  EXPECT_EQ(mono.Run(), 0);
  winplat::clear_allocation_failure();
}

TEST(CmsCall, CallsOnSeveralThreadsGiveWhatOneThreadGives) {
  std::mt19937 rng(4);
  BandCall model(256, 32);
  for (DWORD& p : model.pixels) p = (rng() & 0xFFFFFF) | DWORD(rng() % 3) << 24;
  model.settings.bSaturation = 5;
  model.settings.abPlaneSelector[1] = 4;
  BandCall first = model;
  first.Bind();
  ASSERT_EQ(first.Run(), 0);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        BandCall c = model;
        c.Bind();
        if (c.Run() != 0 || c.output != first.output) ++mismatches[t];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
