// Crashes at every file step: runs a piece of work again and again in a forked child that ends
// the process at its first, second, third ... write or flush (a write cut in half first, as a
// crash in the middle of it would leave it), and lets the test look at what is left on disk.
#pragma once

#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace crashpoints {

inline int g_stepToStop = 0;
inline int g_stepsSeen = 0;
inline bool g_inHook = false;

inline DWORD CrashAtStep(winplat::FileStep step, HANDLE file, const void* data, DWORD length) {
  if (g_inHook) return 0;
  if (++g_stepsSeen != g_stepToStop) return 0;
  if (step == winplat::FileStep::kWrite && length > 1) {
    g_inHook = true;
    DWORD done = 0;
    WriteFile(file, data, length / 2, &done, nullptr);
  }
  _exit(0);
}

// A file step hook under which every write and flush fails as on a full drive.
inline DWORD DiskFull(winplat::FileStep, HANDLE, const void*, DWORD) { return ERROR_DISK_FULL; }

// For n = 1, 2, ...: work runs in a child that crashes at its n-th file step; then check runs in
// the parent, told whether the work reached its end (and returned true) before that step. Ends
// after the first child whose work finished; a work that fails, or never finishes within limit
// steps, fails the test.
inline void ForEachCrashPoint(const std::function<bool()>& work, const std::function<void(bool finished)>& check,
                              int limit = 50) {
  for (int stop = 1;; ++stop) {
    SCOPED_TRACE(testing::Message() << "crash at file step " << stop);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_stepToStop = stop;
      winplat::set_file_step_hook(CrashAtStep);
      _exit(work() ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the work failed";
    const bool finished = WEXITSTATUS(status) == 1;
    check(finished);
    if (finished) return;
    ASSERT_LT(stop, limit) << "the work never finished";
  }
}

}  // namespace crashpoints
