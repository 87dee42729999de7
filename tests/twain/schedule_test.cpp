// The source under schedules of the application's threads that a seed makes: two or three
// threads of the application (the one that opens the source and one or two more) make random
// calls, valid and invalid, in every state from 4 to 7, without a window and with the scan
// window, while the opening thread also closes, disables, stops looking at its messages for a
// while or ends, between its calls or inside one, through the source manager that frees the
// library as soon as a close succeeds. The seed orders the steps: a step begins once the one
// before it has begun, each thread's steps in their order, and a thread that stops looking at
// its messages does so until the next step has begun and reached it (or finished), never for a
// time. A close and another thread's call that might reach the manager as it frees the library
// do not overlap: no application can rely on the manager not calling into a library it has just
// freed (Sequence::Begin). What must hold, whatever the schedule:
//  - every call returns within a bound, and the schedule ends;
//  - no crash and no sanitizer report (each schedule runs in a process of its own);
//  - a session can always be ended by some thread of the application, and once it is, no window
//    of the source is left and the scanner is free: another open succeeds;
//  - that open reads what a freshly loaded source reads;
//  - every image handed over is the whole page.
// RC_SCHEDULE_SEEDS=first:count chooses the seeds (scripts/schedules.sh runs thousands and
// prints the failing ones); a seed that once failed is kept in kFixedSeeds.
#include <windows.h>
#include <twain.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "schedules.h"
#include "simscanner.h"
#include "source_threads.h"
#include "twain_session.h"

namespace {

using namespace sourcethreads;
using twaintest::Source;

// Seeds that once failed, run every time.
constexpr unsigned kFixedSeeds[] = {2, 3, 550, 607, 749, 10342, 10631, 10756, 10900, 11211, 21382};

// A schedule that has not ended after this has a call that never returns.
constexpr int kScheduleBoundSeconds = 90;

enum class Op {
  kGetCapability,
  kSetSameValue,  // a value the source has already: valid in state 4, refused later; the page stays
  kInvalid,       // an unknown DAT, an unknown MSG, a missing record, an unknown capability
  kStatus,
  kImageInfo,
  kImageLayout,
  kProcessEvent,
  kEnableWithoutWindow,
  kEnableWithWindow,
  kDisable,
  kNative,
  kMemory,
  kEndXfer,
  kReset,
  kClose,
  kOpen,
  // the opening thread's only
  kStall,      // looks at none of its messages until the next step has begun and reached it
  kEnd,        // the thread ends between its calls
  kEndInLoop,  // the thread ends in a loop of the source: a timer's handler during a transfer
};

const char* Name(Op op) {
  static const char* const kNames[] = {"get",   "set",     "invalid", "status", "imageinfo", "layout", "event",
                                       "enable", "enable-window", "disable", "native", "memory", "endxfer", "reset",
                                       "close", "open",    "stall",   "end",    "end-in-loop"};
  return kNames[static_cast<int>(op)];
}

struct Step {
  int actor;  // 0 the opening thread, 1 and 2 the others
  Op op;
  unsigned detail;  // which capability, which invalid call
};

// The schedule a seed makes.
std::vector<Step> MakeSchedule(unsigned seed, int* actors) {
  std::mt19937 random(seed);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  *actors = 2 + static_cast<int>(below(2));
  const unsigned count = 10 + below(16);
  // Weighted so that the states 5 to 7 come often.
  const Op common[] = {Op::kGetCapability, Op::kGetCapability, Op::kSetSameValue, Op::kInvalid, Op::kInvalid,
                       Op::kStatus,        Op::kImageInfo,     Op::kImageLayout,  Op::kProcessEvent,
                       Op::kEnableWithoutWindow, Op::kEnableWithoutWindow, Op::kEnableWithoutWindow,
                       Op::kEnableWithWindow, Op::kDisable, Op::kNative, Op::kNative, Op::kNative, Op::kMemory,
                       Op::kEndXfer,       Op::kEndXfer,       Op::kReset,        Op::kClose, Op::kOpen};
  const Op ownerOnly[] = {Op::kStall, Op::kStall, Op::kStall, Op::kEnd, Op::kEndInLoop};
  std::vector<Step> steps;
  bool ownerEnded = false;
  for (unsigned i = 0; i < count; ++i) {
    Step s{static_cast<int>(below(static_cast<unsigned>(*actors))), Op::kStatus, static_cast<unsigned>(random())};
    if (s.actor == 0 && ownerEnded) s.actor = 1 + static_cast<int>(below(static_cast<unsigned>(*actors - 1)));
    if (s.actor == 0 && below(4) == 0)
      s.op = ownerOnly[below(std::size(ownerOnly))];
    else
      s.op = common[below(std::size(common))];
    if (s.op == Op::kEnd || s.op == Op::kEndInLoop) ownerEnded = true;
    steps.push_back(s);
  }
  return steps;
}

std::string Describe(const std::vector<Step>& steps) {
  std::ostringstream out;
  for (const Step& s : steps) out << " " << s.actor << ":" << Name(s.op);
  return out.str();
}

// The order of the steps and what each thread is doing, shared by the threads of a schedule.
class Sequence {
 public:
  Sequence(const std::vector<Step>& steps, int actors) : steps_(steps) {
    for (int a = 0; a < actors; ++a) {
      turn_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      inCall_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    for (size_t i = 0; i < steps.size(); ++i) {
      begun_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      done_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    ended_.assign(turn_.size(), false);
    current_.assign(turn_.size(), kNone);
    calledIn_.assign(turn_.size(), -1);
    begunIn_.assign(turn_.size(), -1);
    allDone_ = CreateEventW(nullptr, TRUE, steps.empty(), nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    Advance();
  }
  ~Sequence() {
    for (auto* list : {&turn_, &inCall_, &begun_, &done_})
      for (HANDLE h : *list) CloseHandle(h);
    CloseHandle(allDone_);
  }
  const std::vector<Step>& steps() const { return steps_; }
  HANDLE Turn(int actor) const { return turn_[actor]; }
  HANDLE AllDone() const { return allDone_; }
  // Whether the step may begin now (every step before it has); it is then begun, and *waits
  // holds the steps of other threads its call waits for first, as they stand at that moment: the
  // manager frees the library as a close succeeds, and a call it then makes into it fails
  // whatever the source does, as with the published manager (once a thread other than the
  // opening one has called, the source keeps itself loaded).
  //  - A close waits for the calls of other threads under way (a call may be in the manager
  //    still, on its way to the source).
  //  - A call waits for a close of another thread under way, unless its thread has called the
  //    module that close closes: the call may reach the manager while the close frees it.
  // Each waits only for steps that began before its own, so that no two wait for each other.
  bool Begin(size_t step, std::vector<HANDLE>* waits) {
    std::lock_guard<std::mutex> hold(lock_);
    if (next_ != step) return false;
    SetEvent(begun_[step]);
    const int actor = steps_[step].actor;
    const Op op = steps_[step].op;
    current_[actor] = step;
    begunIn_[actor] = generation_;
    if (op == Op::kOpen || op == Op::kClose) ++generation_;
    waits->clear();
    for (size_t a = 0; a < current_.size(); ++a) {
      if (static_cast<int>(a) == actor || current_[a] == kNone || op == Op::kStall || op == Op::kEnd) continue;
      const Op other = steps_[current_[a]].op;
      if (other == Op::kStall || other == Op::kEnd) continue;
      if ((op == Op::kClose && calledIn_[a] != generation_) ||
          (other == Op::kClose && calledIn_[actor] != begunIn_[a]))
        waits->push_back(done_[current_[a]]);
    }
    ++next_;
    Advance();
    return true;
  }
  void Done(size_t step) {
    std::lock_guard<std::mutex> hold(lock_);
    const int actor = steps_[step].actor;
    if (current_[actor] == step) current_[actor] = kNone;
    SetEvent(done_[step]);
    if (++finished_ == steps_.size()) SetEvent(allDone_);
  }
  // The actor's thread has ended: its steps still to come are skipped.
  void Ended(int actor) {
    std::lock_guard<std::mutex> hold(lock_);
    ended_[actor] = true;
    current_[actor] = kNone;
    for (size_t s = next_; s < steps_.size(); ++s)
      if (steps_[s].actor == actor && WaitForSingleObject(done_[s], 0) != WAIT_OBJECT_0) {
        SetEvent(done_[s]);
        if (++finished_ == steps_.size()) SetEvent(allDone_);
      }
    Advance();
  }
  // The steps not yet done, for a schedule that did not end.
  std::string Undone() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out = "next " + std::to_string(next_) + ", not done:";
    for (size_t s = 0; s < steps_.size(); ++s)
      if (WaitForSingleObject(done_[s], 0) != WAIT_OBJECT_0) out += " " + std::to_string(s);
    return out;
  }
  void InCall(int actor, bool in) { (in ? SetEvent : ResetEvent)(inCall_[actor]); }
  // The thread's call has returned.
  void Returned(int actor) {
    std::lock_guard<std::mutex> hold(lock_);
    if (begunIn_[actor] == generation_) calledIn_[actor] = generation_;
  }
  // The stall of the opening thread at `step` ends: the next step is its own or has finished, or a
  // call sent to this thread waits, or the next step's thread is in a call of an earlier step.
  bool StallOver(size_t step) const {
    const size_t next = step + 1;
    if (next >= steps_.size() || steps_[next].actor == steps_[step].actor) return true;
    if (WaitForSingleObject(done_[next], 0) == WAIT_OBJECT_0) return true;
    if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
    return WaitForSingleObject(begun_[next], 0) != WAIT_OBJECT_0 &&
           WaitForSingleObject(inCall_[steps_[next].actor], 0) == WAIT_OBJECT_0;
  }

 private:
  // The steps of ended threads are passed over; the thread of the next step is told (lock held).
  void Advance() {
    while (next_ < steps_.size() && ended_[steps_[next_].actor]) {
      SetEvent(begun_[next_]);
      ++next_;
    }
    for (size_t a = 0; a < turn_.size(); ++a)
      (next_ < steps_.size() && steps_[next_].actor == static_cast<int>(a) ? SetEvent : ResetEvent)(turn_[a]);
  }

  static constexpr size_t kNone = ~size_t{0};
  const std::vector<Step> steps_;
  std::mutex lock_;
  size_t next_ = 0;
  // The opens and closes begun so far: a call that began and returned between two of them has
  // reached the module then loaded (the manager answers for a source that is not open itself).
  int generation_ = 0;
  std::vector<size_t> current_;  // each thread's step under way
  std::vector<int> begunIn_;     // the generation in which each thread's last step began
  std::vector<int> calledIn_;    // the generation in which a call of each thread last returned
  size_t finished_ = 0;
  std::vector<bool> ended_;
  std::vector<HANDLE> turn_, inCall_, begun_, done_;
  HANDLE allDone_ = nullptr;
};

// The timer's handler that ends the opening thread inside a loop of the source, and the step it
// ends in.
struct Ending {
  Sequence* sequence = nullptr;
  int actor = 0;
  size_t step = 0;
};
Ending g_ending;
void CALLBACK EndInTheLoop(HWND, UINT, UINT_PTR, DWORD) {
  const Ending e = g_ending;
  if (!e.sequence) return;
  g_ending = Ending{};
  e.sequence->InCall(e.actor, false);
  e.sequence->Done(e.step);
  e.sequence->Ended(e.actor);
  ExitThread(3);
}

const TW_UINT16 kCapabilities[] = {ICAP_PIXELTYPE, ICAP_XRESOLUTION, ICAP_FRAMES,     CAP_XFERCOUNT,
                                   ICAP_UNITS,     CAP_FEEDERENABLED, ICAP_SUPPORTEDSIZES, ICAP_BRIGHTNESS};
const TW_UINT16 kGets[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_QUERYSUPPORT};

// One schedule's run, in the process of its own.
class Run : schedules::Application {
 public:
  Run(unsigned seed, const std::vector<Step>& steps, int actors)
      : Application(Source::kHeadless), seed_(seed), actors_(actors), sequence_(steps, actors) {
    StageGlass();
  }

  void Go() {
    ASSERT_EQ(app_.OpenManager(), TWRC_SUCCESS);
    const NewWindows windows;  // the application's own window is there already
    std::vector<std::string> fresh;
    ASSERT_NO_FATAL_FAILURE(FirstSession(&fresh));
    // The opening thread opens it again and makes its settings; the others start once it has.
    opened_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    finish_ = finish;
    std::function<void()> owner = [this] { Actor(0); };
    const HANDLE ownerThread = StartThread(&owner);
    ASSERT_NE(ownerThread, nullptr);
    const HANDLE started[2] = {opened_, ownerThread};
    ASSERT_EQ(PumpingWait(2, started, 60000), WAIT_OBJECT_0) << "the first open failed";
    std::vector<std::thread> others;
    for (int a = 1; a < actors_; ++a) others.emplace_back([this, a] { Actor(a); });
    // This thread made the application's window, the parent of the source's windows: it runs
    // its messages meanwhile, as an application's window thread does.
    const HANDLE allDone = sequence_.AllDone();
    if (PumpingWait(1, &allDone, kScheduleBoundSeconds * 1000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the schedule did not end: a call never returned (" << sequence_.Undone() << ")";
      std::fflush(nullptr);
      std::_Exit(3);  // the threads stuck in it end with the process
    }
    // Some thread of the application ends the session: this one, taking it over from an ended
    // owner, or having it carried out on the thread that owns it, which looks at its messages.
    // A thread that ended is gone once its end is through: then the session is ended.
    if (ownerEnded_) PumpingWait(1, &ownerThread, INFINITE);
    EndTheSession();
    SetEvent(finish);
    for (std::thread& t : others) t.join();
    PumpingWait(1, &ownerThread, INFINITE);
    CloseHandle(ownerThread);
    // Free, and as fresh as at the first open.
    ExpectFreeAndFresh(windows, fresh);
    CloseHandle(opened_);
    CloseHandle(finish);
    for (const std::string& f : faults_.Taken()) ADD_FAILURE() << "seed " << seed_ << ": " << f;
  }

 private:
  // The opening thread (0) or another (1, 2): its steps in their turn, then it waits, taking what
  // is sent to it (the opening thread runs its message loop), until the schedule is over.
  void Actor(int actor) {
    if (actor == 0) {
      if (!OpenAndSetThePage()) return;
      SetEvent(opened_);
    }
    const std::vector<Step>& steps = sequence_.steps();
    for (size_t s = 0; s < steps.size(); ++s) {
      if (steps[s].actor != actor) continue;
      // The turn comes once every step before has begun.
      std::vector<HANDLE> waits;
      while (!sequence_.Begin(s, &waits)) {
        const HANDLE turn = sequence_.Turn(actor);
        if (actor == 0)
          PumpUntil(app_, turn);
        else
          TakeSendsUntil(turn);
      }
      const Op op = steps[s].op;
      if (op == Op::kEnd) {
        ownerEnded_ = true;
        sequence_.Done(s);
        sequence_.Ended(actor);
        return;  // the thread ends, and its windows with it
      }
      if (op == Op::kStall) {
        while (!sequence_.StallOver(s)) SwitchToThread();
        sequence_.Done(s);
        continue;
      }
      for (HANDLE first : waits) {
        if (actor == 0)
          PumpUntil(app_, first);
        else
          TakeSendsUntil(first);
      }
      if (op == Op::kEndInLoop) {
        ownerEnded_ = true;
        g_ending = Ending{&sequence_, actor, s};
        SetTimer(nullptr, 0, 1, EndInTheLoop);
      }
      sequence_.InCall(actor, true);
      Timed(Name(op), [&] { return Do(op, steps[s].detail); });
      sequence_.InCall(actor, false);
      if (op != Op::kOpen && op != Op::kClose) sequence_.Returned(actor);
      if (op == Op::kEndInLoop) {
        // The transfer ran no loop that took the timer: the thread ends here.
        g_ending = Ending{};
        sequence_.Done(s);
        sequence_.Ended(actor);
        return;
      }
      sequence_.Done(s);
    }
    if (actor == 0)
      PumpUntil(app_, finish_);
    else
      TakeSendsUntil(finish_);
  }

  TW_UINT16 Do(Op op, unsigned detail) {
    switch (op) {
      case Op::kGetCapability: {
        TW_CAPABILITY cap = {kCapabilities[detail % std::size(kCapabilities)], 0xFFFF, nullptr};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, kGets[(detail / 8) % 4], &cap);
        FreeContainer(cap);
        return rc;
      }
      case Op::kSetSameValue:
        switch (detail % 4) {
          case 0: return SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY) ? TWRC_SUCCESS : TWRC_FAILURE;
          case 1: return SetFix(ICAP_XRESOLUTION, kSide) ? TWRC_SUCCESS : TWRC_FAILURE;
          case 2: return SetOne(CAP_XFERCOUNT, TWTY_INT16, 0xFFFF) ? TWRC_SUCCESS : TWRC_FAILURE;
          default: return SetFrame() ? TWRC_SUCCESS : TWRC_FAILURE;
        }
      case Op::kInvalid: {
        TW_CAPABILITY cap = {0x7F00, 0xFFFF, nullptr};
        switch (detail % 4) {
          case 0: return Call(DG_CONTROL, 0x7777, MSG_GET, &cap);
          case 1: return Call(DG_CONTROL, DAT_CAPABILITY, 0x7777, &cap);
          case 2: return Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr);
          default: {
            const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
            FreeContainer(cap);
            return rc;
          }
        }
      }
      case Op::kStatus: {
        TW_STATUS status = {};
        return Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
      }
      case Op::kImageInfo: {
        TW_IMAGEINFO info = {};
        return Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
      }
      case Op::kImageLayout: {
        TW_IMAGELAYOUT layout = {};
        return Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
      }
      case Op::kProcessEvent: {
        MSG msg = {};
        TW_EVENT ev = {&msg, MSG_NULL};
        return Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev);
      }
      case Op::kEnableWithoutWindow:
      case Op::kEnableWithWindow: return Enable(op == Op::kEnableWithWindow);
      case Op::kDisable: return Disable();
      case Op::kNative:
      case Op::kEndInLoop: {
        TW_HANDLE h = nullptr;
        const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
        if (h) {
          if (rc == TWRC_XFERDONE && DibRows(static_cast<HGLOBAL>(h)) != GlassPixels())
            faults_.Add("a native transfer handed over a page that is not whole");
          GlobalFree(h);
        }
        return rc;
      }
      case Op::kMemory: return MemoryTransfer();
      case Op::kEndXfer:
      case Op::kReset: return Pending(op == Op::kEndXfer ? MSG_ENDXFER : MSG_RESET);
      case Op::kClose: return Close();
      case Op::kOpen: return OpenAndSetThePage() ? TWRC_SUCCESS : TWRC_FAILURE;
      case Op::kStall:
      case Op::kEnd: break;
    }
    return TWRC_FAILURE;
  }

  // Memory blocks until the page is done or a block fails. A page done whose blocks this loop took
  // from its first row on, one after the other (another thread's transfer may have taken some),
  // is the whole page.
  TW_UINT16 MemoryTransfer() {
    std::vector<BYTE> buffer(0x4000), page;
    bool ownBlocks = true;
    for (;;) {
      TW_IMAGEMEMXFER x = BlockInto(buffer);
      const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return rc;
      ownBlocks = ownBlocks && x.YOffset * static_cast<size_t>(kSide) == page.size();
      for (TW_UINT32 r = 0; r < x.Rows && x.BytesPerRow >= static_cast<TW_UINT32>(kSide); ++r) {
        const BYTE* row = buffer.data() + r * x.BytesPerRow;
        page.insert(page.end(), row, row + kSide);
      }
      if (rc == TWRC_XFERDONE) {
        if (ownBlocks && page != GlassPixels()) faults_.Add("a memory transfer handed over a page that is not whole");
        return rc;
      }
    }
  }

  const unsigned seed_;
  const int actors_;
  Sequence sequence_;
  HANDLE opened_ = nullptr;
  HANDLE finish_ = nullptr;
  std::atomic<bool> ownerEnded_{false};
};

// Runs the seed's schedule in a process of its own; the test fails naming the seed and its steps.
void RunSeed(unsigned seed) {
  int actors = 0;
  const std::vector<Step> steps = MakeSchedule(seed, &actors);
  schedules::RunSeed(seed, kScheduleBoundSeconds + 60, Describe(steps), [&] {
    Run run(seed, steps, actors);
    run.Go();
  });
}

constexpr int kChunks = 16;  // CTest runs them side by side

class TwainSchedules : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Chunks, TwainSchedules, testing::Range(0, kChunks));

// The seeds of this run: RC_SCHEDULE_SEEDS=first:count, else 1:16 (one a chunk, a sample that keeps the
// test command within its time; scripts/schedules.sh runs the thousands).
TEST_P(TwainSchedules, EverySeedHoldsTheRule) {
  schedules::RunChunk(GetParam(), kChunks, schedules::Seeds("RC_SCHEDULE_SEEDS", 16), RunSeed);
}

TEST(TwainSchedulesFixed, SeedsThatOnceFailed) {
  for (unsigned seed : kFixedSeeds) RunSeed(seed);
}

}  // namespace
