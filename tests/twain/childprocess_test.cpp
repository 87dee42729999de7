// The cases a test runs in processes of their own (the re-entry rows of the source): each runs
// its own work, and starts as a new process, holding nothing of the other threads of the test
// program.
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

#if defined(__SANITIZE_ADDRESS__)
#define RC_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RC_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef RC_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The codes are compared once every case has run: in a case's process the cases before its own
// answer 0.
TEST(ChildProcess, EachCaseRunsItsOwnWork) {
  const std::vector<int> codes = {childprocess::Run([] { return 7; }), childprocess::Run([] { return 9; }),
                                  childprocess::Run([] { return 0; })};
  EXPECT_EQ(codes, (std::vector<int>{7, 9, 0}));
}

// A thread stopped in a frame with a local array, whose bounds the address sanitizer guards,
// until it is let go.
class ParkedThread {
 public:
  ParkedThread() : thread_([this] { Park(); }) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return frame_ != nullptr; });
  }
  ~ParkedThread() { LetGo(); }
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;

  // Where its array lies.
  const char* frame() const { return frame_; }

  // Lets the thread leave its frame and end, and waits for it, when it runs in this process.
  void LetGo() {
    if (!thread_.joinable()) return;
    if (::access(("/proc/self/task/" + std::to_string(tid_)).c_str(), F_OK) != 0) {
      thread_.detach();  // a thread of another process
      return;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      letGo_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  __attribute__((noinline)) void Park() {
    char local[256];
    std::unique_lock<std::mutex> hold(lock_);
    local[0] = 1;
    frame_ = local;
    tid_ = ::gettid();
    changed_.notify_all();
    changed_.wait(hold, [this] { return letGo_; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  const char* frame_ = nullptr;
  pid_t tid_ = 0;
  bool letGo_ = false;
  std::thread thread_;
};

// The test program has threads of its own while a test runs (the platform's message listener
// once a window was made, threads that earlier tests left), each stopped in some frame. A case's
// process holds none of their memory: once their thread has ended, no frame of theirs is marked
// unreadable there. A forked child would keep such frames, marked, with no thread behind them;
// where the C library then unmaps their stack, a page store's view mapped there reads as a stack
// overflow, and the sanitizer fails describing a frame that is not there.
TEST(ChildProcess, ACaseHoldsNothingOfTheOtherThreadsOfTheTestProgram) {
#ifndef RC_ADDRESS_SANITIZER
  GTEST_SKIP() << "the frames' marks are the address sanitizer's";
#else
  ParkedThread parked;
  const int code = childprocess::Run([&] {
    parked.LetGo();
    const char* frame = parked.frame();
    return __asan_region_is_poisoned(const_cast<char*>(frame) - 64, 256 + 128) == nullptr ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << childprocess::Describe(code);
#endif
}

}  // namespace
