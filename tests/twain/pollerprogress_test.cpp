// The percents the progress poller shows while a page's first row is read, by model: the line
// count of the general models, the VeskA3 models' count that never repeats itself, and the
// platform N models' creep while the scanner warms up, each followed by the transfer's share.
#include <gtest/gtest.h>

#include <vector>

#include "modelini.h"
#include "scanxfer.h"

namespace {

struct Round {
  int line, state, size = 0, done = 0;
};

enum class Model { kGeneral, kVeskA3, kPlatformN };

std::vector<int> Posted(Model model, int total, const std::vector<Round>& rounds) {
  const int veska3 = g_bIsVeskA3, platformN = g_bIsPlatformN;
  g_bIsVeskA3 = model == Model::kVeskA3;
  g_bIsPlatformN = model == Model::kPlatformN;
  PollerProgress progress(total);
  g_bIsVeskA3 = veska3, g_bIsPlatformN = platformN;
  std::vector<int> posted;
  for (const Round& r : rounds) progress.Round(r.line, r.state, r.size, r.done, [&](int p) { posted.push_back(p); });
  return posted;
}

constexpr int kActive = 15, kIdle = 3;

TEST(PollerProgress, EachModelCountsTheFirstRowsReadItsOwnWay) {
  // Warming up (line 0), scanning lines 10, 10 again, 50, past the page, then idle; a transfer
  // half done while the line count is 0.
  const std::vector<Round> rounds = {{0, 1}, {10, kActive}, {10, kActive}, {50, kActive}, {150, kActive},
                                     {20, kIdle}, {0, kActive, 200, 100}};
  // (line x 80 + 80) / total for the lines within the page; (done x 10 + 10) / size + 80.
  EXPECT_EQ(Posted(Model::kGeneral, 100, rounds), (std::vector<int>{8, 8, 40, 85}));
  // Line 0 shows 0; a line at or past the total 80; the same percent is not shown twice.
  EXPECT_EQ(Posted(Model::kVeskA3, 100, rounds), (std::vector<int>{0, 8, 40, 80, 0, 85}));
  // Percent lines: 0 creeps by a fifth up to 10, a line above the remembered one is shown as it
  // is, one above 99 as 80 (and the counter with it).
  std::vector<Round> warming(12, Round{0, 1});
  warming.insert(warming.end(), {{30, kActive}, {30, kActive}, {120, kActive}, {0, kActive, 200, 100}});
  EXPECT_EQ(Posted(Model::kPlatformN, 100, warming),
            (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 30, 80, 16, 85}));
}

}  // namespace
