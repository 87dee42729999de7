// What the tests of the application's thread schedules share (schedule_test.cpp without the
// person, window_schedule_test.cpp with the person at the scan window): the application a
// schedule runs, with the calls its threads make and what it finds wrong; the end of the session
// and what must hold after it; and the seeds: chosen by a variable of the environment, each run in
// a process of its own and spread over the chunks of a parameterised test.
#pragma once

#include <windows.h>
#include <twain.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "source_threads.h"
#include "twain_session.h"

namespace schedules {

using sourcethreads::kSide;
using sourcethreads::NewWindows;
using twaintest::App;

// A call that takes longer than this has waited for something that did not come.
inline constexpr auto kCallBound = std::chrono::seconds(20);

// What the schedule found wrong, from any of its threads.
class Faults {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    found_.push_back(what);
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> hold(lock_);
    return found_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> found_;
};

// The application of one schedule's run, in the process of its own: the staged machine with the
// source, the application's window and source manager, the source's identity, and what its threads
// found wrong. Each of its threads calls with a copy of the identity of its own.
class Application {
 public:
  explicit Application(twaintest::Source source) : staged_(source) {}

 protected:
  // The first session in the process: what a freshly loaded source reads, into `fresh`.
  void FirstSession(std::vector<std::string>* fresh) {
    ASSERT_EQ(app_.OpenSource(), TWRC_SUCCESS);
    source_ = app_.source();
    *fresh = sourcethreads::Readings(app_);
    ASSERT_EQ(app_.CloseSource(), TWRC_SUCCESS);
  }

  // A call to the source with this thread's copy of its identity.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    TW_IDENTITY source = source_;
    return app_.Call(&source, dg, dat, msg, data);
  }

  // The call, a fault when it did not return within the bound.
  template <typename F>
  TW_UINT16 Timed(const std::string& what, F call) {
    const auto start = std::chrono::steady_clock::now();
    const TW_UINT16 rc = call();
    if (std::chrono::steady_clock::now() - start > kCallBound) faults_.Add(what + " took too long");
    return rc;
  }

  bool SetRaw(TW_UINT16 cap, const std::vector<BYTE>& bytes) {
    HGLOBAL h = GlobalAlloc(GHND, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    TW_CAPABILITY c = {cap, TWON_ONEVALUE, nullptr};
    TwStore(reinterpret_cast<BYTE*>(&c) + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(h));
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    GlobalFree(h);
    return rc == TWRC_SUCCESS;
  }
  bool SetOne(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
    return SetRaw(cap, twaintest::OneValue<TW_UINT32>(type, value));
  }
  bool SetFix(TW_UINT16 cap, float value) { return SetRaw(cap, twaintest::OneValue(TWTY_FIX32, twaintest::Fix(value))); }
  bool SetFrame() {
    const TW_FRAME f = {twaintest::Fix(0), twaintest::Fix(0), twaintest::Fix(1), twaintest::Fix(1)};
    return SetRaw(ICAP_FRAMES, twaintest::OneValue(TWTY_FRAME, f));
  }

  // The open and the settings every open makes: grey, 150 dpi, a square inch.
  bool OpenAndSetThePage() {
    TW_IDENTITY id = {};
    std::strcpy(id.ProductName, twaintest::kProductName);
    if (app_.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) != TWRC_SUCCESS) return false;
    return SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY) && SetFix(ICAP_XRESOLUTION, kSide) &&
           SetFix(ICAP_YRESOLUTION, kSide) && SetFrame();
  }
  TW_UINT16 Close() { return app_.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_); }

  // An enable over the application's window, with the scan window or without.
  TW_UINT16 Enable(bool shown) {
    TW_USERINTERFACE ui = {};
    ui.ShowUI = shown;
    TwStore(reinterpret_cast<BYTE*>(&ui) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(app_.window()));
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  TW_UINT16 Disable() {
    TW_USERINTERFACE ui = {};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  }
  // MSG_ENDXFER or MSG_RESET.
  TW_UINT16 Pending(TW_UINT16 msg) {
    TW_PENDINGXFERS pending = {};
    return Call(DG_CONTROL, DAT_PENDINGXFERS, msg, &pending);
  }

  // Some thread of the application ends the session: this one (carried out on the owner's
  // thread, or taking the source over from an ended one). The close fails only when no source is
  // open for the manager.
  void EndTheSession() {
    Timed("final disable", [&] { return Disable(); });
    const TW_UINT16 closed = Timed("final close", [&] { return Close(); });
    if (closed != TWRC_SUCCESS) {
      TW_STATUS status = {};
      if (Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_FAILURE || app_.ManagerStatus() != TWCC_BADDEST)
        faults_.Add("the session could not be ended");
    }
  }

  // Once the session has ended and the application's threads are gone: no window of the source
  // is left and the scanner is free; another open succeeds and reads what the first one read.
  void ExpectFreeAndFresh(const NewWindows& windows, const std::vector<std::string>& fresh) {
    if (const std::vector<HWND> left = windows.Now(); !left.empty())
      faults_.Add(std::to_string(left.size()) + " window(s) of the source left after the close");
    if (twaintest::MutexExists()) faults_.Add("the scanner is still held after the close");
    if (app_.OpenSource() != TWRC_SUCCESS) {
      faults_.Add("the source cannot be opened again");
      return;
    }
    const std::vector<std::string> again = sourcethreads::Readings(app_);
    for (size_t i = 0; i < fresh.size() || i < again.size(); ++i)
      if (i >= fresh.size() || i >= again.size() || fresh[i] != again[i]) {
        faults_.Add("the next session does not read as a fresh one: " + (i < again.size() ? again[i] : "(none)") +
                    " / fresh: " + (i < fresh.size() ? fresh[i] : "(none)"));
        break;
      }
    EXPECT_EQ(app_.CloseSource(), TWRC_SUCCESS);
  }

  twaintest::StagedSource staged_;
  App app_;
  TW_IDENTITY source_ = {};
  Faults faults_;
};

// The seeds of this run: the variable's "first:count", else from 1 the given count.
inline std::pair<unsigned, unsigned> Seeds(const char* variable, unsigned count) {
  unsigned first = 1;
  if (const char* v = std::getenv(variable); v && *v) {
    first = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    if (const char* colon = std::strchr(v, ':')) count = static_cast<unsigned>(std::strtoul(colon + 1, nullptr, 10));
  }
  return {first, count};
}

// Runs a seed's schedule in a process of its own, which `go` runs there, ended after `seconds`;
// the test fails naming the seed and its schedule as `described`.
inline void RunSeed(unsigned seed, unsigned seconds, const std::string& described, const std::function<void()>& go) {
  const int code = childprocess::Run(
      [&] {
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        go();
        return result->Failed() ? 1 : 0;
      },
      seconds);
  EXPECT_EQ(code, 0) << "seed " << seed << " failed (" << childprocess::Describe(code) << "):" << described;
}

// The seeds of one chunk of `chunks` (CTest runs them side by side): every chunks-th of the run's.
inline void RunChunk(int chunk, int chunks, std::pair<unsigned, unsigned> seeds,
                     const std::function<void(unsigned)>& runSeed) {
  const auto [first, count] = seeds;
  for (unsigned i = static_cast<unsigned>(chunk); i < count; i += static_cast<unsigned>(chunks)) runSeed(first + i);
}

}  // namespace schedules
