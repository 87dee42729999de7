#include <windows.h>
#include <winplat/debug.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Sets WINPLAT_DEBUG for one test.
struct DebugCopy {
  explicit DebugCopy(const std::string& target) { ::setenv(winplat::kDebugEnvVar, target.c_str(), 1); }
  ~DebugCopy() { ::unsetenv(winplat::kDebugEnvVar); }
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(DebugOutput, CapturesEachStringAsGiven) {
  winplat::clear_debug_output();
  OutputDebugStringA("one");
  OutputDebugStringA("two\n");
  OutputDebugStringW(u"drei \u00fc \u20ac");
  OutputDebugStringA("");
  OutputDebugStringA(nullptr);
  OutputDebugStringW(nullptr);
  EXPECT_EQ(winplat::take_debug_output(), (Lines{"one", "two\n", "drei \xc3\xbc \xe2\x82\xac", ""}));
  EXPECT_TRUE(winplat::take_debug_output().empty());

  OutputDebugStringA("dropped");
  winplat::clear_debug_output();
  EXPECT_TRUE(winplat::take_debug_output().empty());

  EXPECT_FALSE(IsDebuggerPresent());
  DebugBreak();  // nothing is attached to stop at
}

TEST(DebugOutput, KeepsOnlyTheNewestStrings) {
  winplat::clear_debug_output();
  const size_t total = winplat::kDebugKeep + 5;
  for (size_t i = 0; i < total; ++i) OutputDebugStringA(std::to_string(i).c_str());
  Lines lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), winplat::kDebugKeep);
  EXPECT_EQ(lines.front(), "5");
  EXPECT_EQ(lines.back(), std::to_string(total - 1));
}

TEST(DebugOutput, ThreadsLoseNothing) {
  winplat::clear_debug_output();
  constexpr int kThreads = 8, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) OutputDebugStringA(("thread " + std::to_string(t) + " line").c_str());
    });
  for (auto& t : threads) t.join();
  Lines lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> per(kThreads);
  for (const std::string& l : lines) {
    int t = -1;
    ASSERT_EQ(std::sscanf(l.c_str(), "thread %d line", &t), 1) << l;
    ++per.at(static_cast<size_t>(t));
  }
  for (int n : per) EXPECT_EQ(n, kEach);
}

TEST(DebugOutput, EnvironmentCopiesToAFileOrStderr) {
  winplat::FreshRoot root;
  winplat::clear_debug_output();
  const std::string file = root.path() + "/debug.log";
  std::ofstream(file) << "earlier\n";
  {
    DebugCopy copy(file);
    OutputDebugStringA("first ");
    OutputDebugStringW(u"second\n");
  }
  OutputDebugStringA("not copied");
  EXPECT_EQ(read_all(file), "earlier\nfirst second\n");  // appended, exactly as given

  {
    DebugCopy copy("stderr");
    testing::internal::CaptureStderr();
    OutputDebugStringA("to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  }
  // The copies are kept for tests all the same.
  EXPECT_EQ(winplat::take_debug_output(), (Lines{"first ", "second\n", "not copied", "to stderr\n"}));
}
