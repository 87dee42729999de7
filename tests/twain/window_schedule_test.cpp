// The source under schedules of the application's threads with the person at its scan window: a
// seed makes the schedule. Three kinds of thread of the application make the calls: the one that
// opens the source first and keeps looking at its messages (the person works the scan window
// there: a preview, a scan, a modal dialog of the window, the window's close button); a second
// that takes only what is sent to it; and threads made for one call each, which end after it (a
// session opened on one thread, closed on another, reopened on a third). The calls are valid and
// invalid: a memory transfer taken a few blocks at a time while other threads reset, end, disable
// or close in the middle of the page, calls with another application's identity or with no data.
// The scanner holds a scan in the middle of its page until a step lets it go, and the opening
// thread may end inside whatever loop of the source runs on it next (a progress box, a modal
// dialog, an error box).
//
// The steps follow each other by events: a step begins once the one before it has returned, or
// once a loop of the source runs on the opening thread (seen by a timer of that thread, which
// only those loops dispatch), since only later steps may end that loop. What must hold, whatever
// the schedule:
//  - every call of the application returns within a bound, and the schedule ends;
//  - no crash and no sanitizer report (each schedule runs in a process of its own);
//  - some thread of the application can end the session, and once it has no window of the source
//    is left and the scanner is free: another open succeeds, and reads what a freshly loaded
//    source reads;
//  - every image handed over is whole.
// RC_WINDOW_SCHEDULE_SEEDS=first:count chooses the seeds (scripts/schedules.sh --window runs many and
// prints the failing ones).
#include <windows.h>
#include <twain.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capability.h"
#include "schedules.h"
#include "simscanner.h"
#include "source_threads.h"
#include "stisvc.h"
#include "twain_session.h"

namespace {

using namespace sourcethreads;
using twaintest::Source;

// A schedule that has not ended after this has a call that never returns.
constexpr int kScheduleBoundSeconds = 120;

enum class Op {
  kGet,
  kStatus,
  kWrongOrigin,  // a call with another application's identity
  kNoData,       // a call that needs a record, without one
  kEnableWithoutWindow,
  kEnableWithWindow,
  kDisable,
  kNative,
  kMemoryBlocks,  // a few blocks of a memory transfer, the page left in the middle
  kMemoryRest,    // the blocks until the page is done
  kEndXfer,
  kReset,
  kClose,
  kOpen,
  // the person, at the scan window of the opening thread
  kPreview,
  kScan,
  kAbout,        // a modal dialog of the window
  kCloseWindow,  // the window's own close button
  // the person's
  kDismiss,  // the person ends the dialogs shown over the source's windows
  kRelease,  // the scanner lets its held scan go on
  // the opening thread's
  kEnd,           // the thread ends between its steps
  kEndInNextLoop, // the thread ends in the next loop of the source that runs on it
};

const char* Name(Op op) {
  static const char* const kNames[] = {"get",     "status",  "wrong-origin", "no-data", "enable", "enable-window",
                                       "disable", "native",  "memory-blocks", "memory-rest", "endxfer", "reset",
                                       "close",   "open",    "preview", "scan", "about", "close-window",
                                       "dismiss", "release", "end", "end-in-loop"};
  return kNames[static_cast<int>(op)];
}

// The opening thread, a second one, threads made for one step each, and the person (who makes no
// calls of TWAIN: the scanner's hold let go, the dialogs shown ended).
enum Actor { kOpener = 0, kSecond = 1, kFresh = 2, kPerson = 3 };

struct Step {
  int actor;
  Op op;
  unsigned detail;
};

struct Schedule {
  bool window = true;   // the installed source, with its scan window
  bool appMode = false; // the window in APP mode
  int holdAtLine = 0;   // the line each scan waits at for a release (0: none)
  std::vector<Step> steps;
};

Schedule MakeSchedule(unsigned seed) {
  std::mt19937 random(seed);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  Schedule s;
  s.window = below(4) != 0;
  s.appMode = s.window && below(3) == 0;
  s.holdAtLine = below(2) ? 0 : 1 + static_cast<int>(below(kSide - 1));
  const unsigned count = 8 + below(14);
  const Op calls[] = {Op::kGet, Op::kStatus, Op::kWrongOrigin, Op::kNoData, Op::kNoData,
                      Op::kEnableWithoutWindow, Op::kEnableWithWindow, Op::kEnableWithWindow, Op::kDisable,
                      Op::kNative, Op::kMemoryBlocks, Op::kMemoryBlocks, Op::kMemoryRest, Op::kEndXfer,
                      Op::kReset, Op::kClose, Op::kOpen};
  const Op person[] = {Op::kPreview, Op::kScan, Op::kScan, Op::kAbout, Op::kCloseWindow};
  const Op person2[] = {Op::kDismiss, Op::kRelease, Op::kRelease};
  const Op ending[] = {Op::kEnd, Op::kEndInNextLoop, Op::kEndInNextLoop};
  bool openerEnded = false;
  for (unsigned i = 0; i < count; ++i) {
    Step step{static_cast<int>(below(3)), Op::kStatus, static_cast<unsigned>(random())};
    if (step.actor == kOpener && openerEnded) step.actor = kSecond;
    const unsigned kind = below(10);
    if (step.actor == kOpener && s.window && kind < 3)
      step.op = person[below(std::size(person))];
    else if (step.actor == kOpener && kind == 3)
      step.op = ending[below(std::size(ending))];
    else if (kind < 2)
      step = Step{kPerson, person2[below(std::size(person2))], step.detail};
    else
      step.op = calls[below(std::size(calls))];
    if (step.op == Op::kEnd || step.op == Op::kEndInNextLoop) openerEnded = true;
    s.steps.push_back(step);
  }
  return s;
}

std::string Describe(const Schedule& s) {
  std::ostringstream out;
  out << (s.window ? (s.appMode ? " [window, APP mode" : " [window") : " [windowless") << ", hold "
      << s.holdAtLine << "]";
  for (const Step& step : s.steps) out << " " << step.actor << ":" << Name(step.op);
  return out.str();
}

// The order of the steps. A step begins once the one before it has returned, or once a loop of
// the source has run since it began (only a later step may end that loop). A step whose thread is
// still in an earlier step of its own when its turn comes is passed over, unless that thread runs
// a loop of the source: the opening or the second thread then takes the step inside the loop, as an
// application's window procedure is called in a loop that dispatches its messages.
class Order {
 public:
  explicit Order(const std::vector<Step>& steps) : steps_(steps), done_(steps.size(), false) {
    for (int a = 0; a < kActors; ++a) turn_[a] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    allDone_ = CreateEventW(nullptr, TRUE, steps.empty(), nullptr);
    moved_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~Order() {
    for (HANDLE h : turn_) CloseHandle(h);
    CloseHandle(allDone_);
    CloseHandle(moved_);
  }
  // Waits, running this thread's messages, until every step has begun and each that has not
  // returned waits in a loop of the source for the person (a held scan, a dialog): only the end
  // of the schedule ends those. False when that did not come within `ms`.
  bool WaitSettled(DWORD ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        ResetEvent(moved_);
        if (next_ == done_.size() && (finished_ == done_.size() || loopsSeen_ != loopsAtBegin_)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || PumpingWait(1, &moved_, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return false;
    }
  }
  // Signalled when the order moved: the actor looks whether its step may begin.
  HANDLE Turn(int actor) const { return turn_[actor]; }
  HANDLE AllDone() const { return allDone_; }
  // Whether step `s` may begin now; it is then begun.
  bool Begin(size_t s) {
    std::lock_guard<std::mutex> hold(lock_);
    Advance();
    if (next_ != s || !Ready()) return false;
    ++next_;
    loopsAtBegin_ = loopsSeen_;
    ++busy_[steps_[s].actor];
    Signal();
    return true;
  }
  void Done(size_t s) {
    std::lock_guard<std::mutex> hold(lock_);
    if (done_[s]) return;
    done_[s] = true;
    --busy_[steps_[s].actor];
    if (++finished_ == done_.size()) SetEvent(allDone_);
    Advance();
    Signal();
  }
  // A loop of the source runs on the thread of `actor`.
  void LoopSeen(int actor) {
    std::lock_guard<std::mutex> hold(lock_);
    ++loopsSeen_;
    looping_[actor] = busy_[actor] > 0;
    Advance();
    Signal();
  }
  // The actor's thread has ended, in its step `running` or between its steps: none of its steps
  // will be taken.
  void Ended(int actor) {
    std::lock_guard<std::mutex> hold(lock_);
    ended_[actor] = true;
    for (size_t s = 0; s < steps_.size(); ++s)
      if (steps_[s].actor == actor && !done_[s] && (s >= next_ || busy_[actor] > 0)) {
        done_[s] = true;
        if (++finished_ == done_.size()) SetEvent(allDone_);
      }
    busy_[actor] = 0;
    Advance();
    Signal();
  }
  // Whether step `s` has begun or was passed over.
  bool Passed(size_t s) {
    std::lock_guard<std::mutex> hold(lock_);
    Advance();
    return s < next_;
  }
  std::string Undone() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out = "next " + std::to_string(next_) + ", not done:";
    for (size_t s = 0; s < done_.size(); ++s)
      if (!done_[s]) out += " " + std::to_string(s);
    return out;
  }
  // The steps passed over, for the failure's description.
  std::string Skipped() {
    std::lock_guard<std::mutex> hold(lock_);
    return skipped_;
  }

 private:
  bool Ready() const { return next_ == 0 || done_[next_ - 1] || loopsSeen_ != loopsAtBegin_; }
  // Passes over the steps of ended threads, and those of threads busy in an earlier step that
  // run no loop to take them in (lock held).
  void Advance() {
    while (next_ < steps_.size() && Ready()) {
      const int actor = steps_[next_].actor;
      if (done_[next_] && ended_[actor]) {
        ++next_;
        continue;
      }
      if (busy_[actor] == 0 || (actor != kFresh && looping_[actor])) return;
      skipped_ += " " + std::to_string(next_);
      done_[next_] = true;
      if (++finished_ == done_.size()) SetEvent(allDone_);
      ++next_;
      loopsAtBegin_ = loopsSeen_;
    }
  }
  void Signal() {
    for (HANDLE h : turn_) SetEvent(h);
    SetEvent(moved_);
  }

  static constexpr int kActors = 4;
  const std::vector<Step> steps_;
  std::mutex lock_;
  std::vector<bool> done_;
  size_t next_ = 0, finished_ = 0;
  unsigned loopsSeen_ = 0, loopsAtBegin_ = 0;
  int busy_[kActors] = {};
  bool looping_[kActors] = {};
  bool ended_[kActors] = {};
  std::string skipped_;
  HANDLE turn_[kActors] = {};
  HANDLE allDone_ = nullptr;
  HANDLE moved_ = nullptr;
};

// The dialogs of this process shown over a window of the source (its progress, error and modal
// dialogs), and the windowless progress box over the application's window.
void EndDialogs(bool ownThreadOnly) {
  std::vector<HWND> dialogs;
  for (HWND w = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w; w = FindWindowExW(nullptr, w, u"#32770", nullptr)) {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !GetWindow(w, GW_OWNER)) continue;
    if (GetDlgItem(w, 20006)) continue;  // the scan window itself
    if (ownThreadOnly && thread != GetCurrentThreadId()) continue;
    dialogs.push_back(w);
  }
  for (HWND d : dialogs) {
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
}

// The actor whose thread this is.
thread_local int t_actor = -1;

// The timer of every thread of the application that only the loops of the source dispatch (the
// threads' own waits pass it by).
void CALLBACK InTheSourcesLoop(HWND, UINT, UINT_PTR, DWORD);
bool OurTimer(const MSG& msg) {
  return msg.message == WM_TIMER && !msg.hwnd && msg.lParam == reinterpret_cast<LPARAM>(&InTheSourcesLoop);
}

// A memory transfer's page, gathered across the steps and threads that take its blocks.
class MemoryPage {
 public:
  // A block handed over: false when the page it ends is not whole.
  bool Take(const TW_IMAGEMEMXFER& x, const BYTE* buffer, bool last) {
    std::lock_guard<std::mutex> hold(lock_);
    if (x.YOffset == 0) {
      rows_.clear();
      broken_ = false;
    }
    if (x.Columns != static_cast<TW_UINT32>(kSide) || x.YOffset * static_cast<size_t>(kSide) != rows_.size())
      broken_ = true;
    for (TW_UINT32 r = 0; !broken_ && r < x.Rows && x.BytesPerRow >= static_cast<TW_UINT32>(kSide); ++r)
      rows_.insert(rows_.end(), buffer + r * x.BytesPerRow, buffer + r * x.BytesPerRow + kSide);
    if (!last) return true;
    const bool whole = broken_ || rows_ == GlassPixels();
    rows_.clear();
    broken_ = true;
    return whole;
  }
  // A transfer ended otherwise: the next page starts at its first row.
  void Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    rows_.clear();
    broken_ = true;
  }

 private:
  std::mutex lock_;
  std::vector<BYTE> rows_;
  bool broken_ = true;
};

class Run;
Run* g_run = nullptr;

class Run : schedules::Application {
 public:
  Run(unsigned seed, const Schedule& schedule)
      : Application(schedule.window ? Source::kInstalled : Source::kHeadless), seed_(seed), schedule_(schedule),
        order_(schedule.steps) {
    if (schedule.window) {
      std::filesystem::copy_file(FIXTURE_MODULE_DS, staged_.root().host("Windows/twain_32/VL7700/VL7700TW.ds"),
                                 std::filesystem::copy_options::overwrite_existing);
      EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));  // the scanner the window opens
    }
    StageGlass();
  }

  void Go() {
    ASSERT_EQ(app_.OpenManager(), TWRC_SUCCESS);
    const NewWindows windows;
    std::vector<std::string> fresh;
    ASSERT_NO_FATAL_FAILURE(FirstSession(&fresh));
    if (schedule_.holdAtLine) simscanner::SetFault(u"HoldAtLine", schedule_.holdAtLine);
    finish_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    opened_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    idle_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_run = this;
    std::function<void()> opener = [this] { Opener(); };
    const HANDLE openerThread = StartThread(&opener);
    ASSERT_NE(openerThread, nullptr);
    const HANDLE started[2] = {opened_, openerThread};
    ASSERT_EQ(PumpingWait(2, started, 60000), WAIT_OBJECT_0) << "the first open failed";
    std::vector<std::thread> others;
    for (int a : {kSecond, kFresh, kPerson}) others.emplace_back([this, a] { Other(a); });
    if (!order_.WaitSettled(kScheduleBoundSeconds * 1000)) {
      ADD_FAILURE() << "seed " << seed_ << ": the schedule did not end: a call never returned (" << order_.Undone()
                    << ")";
      std::fflush(nullptr);
      std::_Exit(3);
    }
    // The person lets the scanner go and ends what the source shows, so that the loops of the
    // source the schedule left running end, every step returns and the opening thread comes back
    // to its own loop.
    finishing_ = true;
    simscanner::SetFault(u"HoldAtLine", 0);
    simscanner::Release();
    const HANDLE allDone = order_.AllDone();
    if (PumpingWait(1, &allDone, kScheduleBoundSeconds * 1000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "seed " << seed_ << ": a step in a loop of the source never returned (" << order_.Undone() << ")";
      std::fflush(nullptr);
      std::_Exit(3);
    }
    const HANDLE back[2] = {idle_, openerThread};
    if (PumpingWait(2, back, kScheduleBoundSeconds * 1000) == WAIT_TIMEOUT) {
      ADD_FAILURE() << "seed " << seed_ << ": a loop of the source on the opening thread never ended";
      std::fflush(nullptr);
      std::_Exit(3);
    }
    EndTheSession();
    SetEvent(finish_);
    for (std::thread& t : others) t.join();
    PumpingWait(1, &openerThread, INFINITE);
    CloseHandle(openerThread);
    g_run = nullptr;
    ExpectFreeAndFresh(windows, fresh);
    CloseHandle(opened_);
    CloseHandle(finish_);
    CloseHandle(idle_);
    for (const std::string& f : faults_.Taken())
      ADD_FAILURE() << "seed " << seed_ << ": " << f << " (steps passed over:" << order_.Skipped() << ")";
  }

  // On a thread of the application, in a loop of the source.
  void InLoop() {
    if (finishing_) {
      simscanner::Release();
      EndDialogs(true);
    }
    if (t_actor == kOpener && endArmed_.exchange(false)) {
      order_.Ended(kOpener);
      ExitThread(3);
    }
    order_.LoopSeen(t_actor);
    if ((t_actor == kOpener || t_actor == kSecond) && !finishing_) ActorsSteps(t_actor);
  }

 private:
  // The opening thread: it opens the source, takes its steps, and then runs its message loop.
  void Opener() {
    t_actor = kOpener;
    SetTimer(nullptr, 0, 5, InTheSourcesLoop);
    if (!OpenAndSet()) return;
    SetEvent(opened_);
    while (ActorsSteps(kOpener)) {
      const HANDLE turn = order_.Turn(kOpener);
      OpenersLoop(turn);
    }
    SetEvent(idle_);
    OpenersLoop(finish_);
  }

  // Takes the steps of the opening or the second thread that may begin now, also inside a loop of
  // the source on that thread; false once it has none left. A step taken in a loop of the source
  // that ends the thread ends it there.
  bool ActorsSteps(int actor) {
    const std::vector<Step>& steps = schedule_.steps;
    size_t& next = actorNext_[actor];
    for (;;) {
      while (next < steps.size() && (steps[next].actor != actor || order_.Passed(next))) ++next;
      if (next >= steps.size()) return false;
      const size_t s = next;
      if (!order_.Begin(s)) return true;
      ++next;
      if (steps[s].op == Op::kEnd) {
        order_.Ended(kOpener);
        ExitThread(3);
      }
      if (steps[s].op == Op::kEndInNextLoop)
        endArmed_ = true;
      else
        Do(steps[s]);
      order_.Done(s);
    }
  }

  // The opening thread's message loop until the event: every message offered to the source
  // first, its timer passed by.
  void OpenersLoop(HANDLE event) {
    for (bool waiting = true; waiting;) {
      waiting = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (OurTimer(msg)) continue;
        TW_EVENT ev = {&msg, MSG_NULL};
        if (app_.Ds(DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (event != finish_) return;
    }
  }

  // Another actor: its steps in their turn, taking what is sent to its thread meanwhile (a step
  // of the threads made for one step runs on a thread of its own, which then ends).
  void Other(int actor) {
    t_actor = actor;
    if (actor == kSecond) {
      SetTimer(nullptr, 0, 5, InTheSourcesLoop);
      while (ActorsSteps(kSecond)) TakeSendsUntil(order_.Turn(kSecond));
      TakeSendsUntil(finish_);
      return;
    }
    const std::vector<Step>& steps = schedule_.steps;
    for (size_t s = 0; s < steps.size(); ++s) {
      if (steps[s].actor != actor) continue;
      bool mine = false;
      while (!(mine = order_.Begin(s)) && !order_.Passed(s)) TakeSendsUntil(order_.Turn(actor));
      if (!mine) continue;
      if (actor == kFresh) {
        std::thread([&] {
          t_actor = kFresh;
          SetTimer(nullptr, 0, 5, InTheSourcesLoop);
          Do(steps[s]);
        }).join();
      } else {
        Do(steps[s]);
      }
      order_.Done(s);
    }
    TakeSendsUntil(finish_);
  }

  // The open and the settings every open makes: grey, 150 dpi, a square inch; APP mode when the
  // schedule has it.
  bool OpenAndSet() { return OpenAndSetThePage() && (!schedule_.appMode || SetOne(CAP_APP_MODE, TWTY_BOOL, TRUE)); }

  // The scan window of this thread, if it shows one.
  static HWND ScanWindow() {
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, 20006) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) return h;
    return nullptr;
  }

  void Do(const Step& step) {
    const std::string what = std::string(Name(step.op)) + " (thread " + std::to_string(step.actor) + ")";
    switch (step.op) {
      case Op::kPreview:
      case Op::kScan:
      case Op::kAbout:
      case Op::kCloseWindow: {
        // The person clicks in the window; the click runs what it starts, loops of the source
        // among them.
        const HWND window = ScanWindow();
        const int id = step.op == Op::kPreview ? 20005 : step.op == Op::kScan ? 20006 : step.op == Op::kAbout ? 20001 : 20007;
        if (window && GetDlgItem(window, id)) SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
        return;
      }
      case Op::kDismiss: EndDialogs(false); return;
      case Op::kRelease: simscanner::Release(); return;
      default: Timed(what, [&] { return Make(step.op, step.detail); });
    }
  }

  TW_UINT16 Make(Op op, unsigned detail) {
    switch (op) {
      case Op::kGet: {
        static const TW_UINT16 caps[] = {ICAP_PIXELTYPE, ICAP_FRAMES, CAP_XFERCOUNT, CAP_FEEDERENABLED, ICAP_BRIGHTNESS};
        TW_CAPABILITY cap = {caps[detail % std::size(caps)], 0xFFFF, nullptr};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap);
        FreeContainer(cap);
        return rc;
      }
      case Op::kStatus: {
        TW_STATUS status = {};
        return Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
      }
      case Op::kWrongOrigin: {
        // Another application's identity, the source's own as destination.
        TW_IDENTITY other = app_.identity();
        other.Id += 1 + detail % 7;
        TW_IDENTITY source = source_;
        TW_USERINTERFACE ui = {};
        TW_PENDINGXFERS pending = {};
        switch (detail % 3) {
          case 0: return DsmEntry(&other, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
          case 1: return DsmEntry(&other, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
          default: return DsmEntry(&other, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
        }
      }
      case Op::kNoData:
        switch (detail % 6) {
          case 0: return Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr);
          case 1: return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, nullptr);
          case 2: return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr);
          case 3: return Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, nullptr);
          case 4: return Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, nullptr);
          default: return Call(DG_CONTROL, DAT_STATUS, MSG_GET, nullptr);
        }
      case Op::kEnableWithoutWindow:
      case Op::kEnableWithWindow: return Enable(op == Op::kEnableWithWindow);
      case Op::kDisable: return Disable();
      case Op::kNative: {
        TW_HANDLE h = nullptr;
        const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
        if (h) {
          if (rc == TWRC_XFERDONE) CheckDib(static_cast<HGLOBAL>(h));
          GlobalFree(h);
        }
        memory_.Forget();
        return rc;
      }
      case Op::kMemoryBlocks:
      case Op::kMemoryRest: {
        std::vector<BYTE> buffer(kSide * 10);
        TW_UINT16 rc = TWRC_SUCCESS;
        for (unsigned taken = 0; op == Op::kMemoryRest || taken < 1 + detail % 4; ++taken) {
          TW_IMAGEMEMXFER x = BlockInto(buffer);
          rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
          if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
          if (!memory_.Take(x, buffer.data(), rc == TWRC_XFERDONE))
            faults_.Add("a memory transfer handed over a page that is not whole");
          if (rc == TWRC_XFERDONE) break;
        }
        return rc;
      }
      case Op::kEndXfer:
      case Op::kReset: return Pending(op == Op::kEndXfer ? MSG_ENDXFER : MSG_RESET);
      case Op::kClose: return Close();
      case Op::kOpen: return OpenAndSet() ? TWRC_SUCCESS : TWRC_FAILURE;
      default: break;
    }
    return TWRC_FAILURE;
  }

  TW_UINT16 DsmEntry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    HMODULE dsm = GetModuleHandleW(u"C:\\Windows\\TWAIN_32.DLL");
    auto entry = dsm ? reinterpret_cast<DSMENTRYPROC>(GetProcAddress(dsm, "DSM_Entry")) : nullptr;
    return entry ? entry(origin, dest, dg, dat, msg, data) : TWRC_FAILURE;
  }

  // A native page: the glass's square inch as it lies, or (a scan the window made at its own
  // settings) a DIB whose rows are all there.
  void CheckDib(HGLOBAL dib) {
    const std::vector<BYTE> rows = DibRows(dib);
    if (!rows.empty()) {
      if (rows != GlassPixels()) faults_.Add("a native transfer handed over a page that is not whole");
      return;
    }
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER h = {};
    std::memcpy(&h, bytes, sizeof h);
    GlobalUnlock(dib);
    const size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : size_t{1} << h.biBitCount) : 0;
    const size_t stride = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const size_t need = h.biSize + colours * 4 + stride * static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    if (h.biWidth <= 0 || h.biHeight == 0 || GlobalSize(dib) < need)
      faults_.Add("a native transfer handed over a DIB shorter than its header says");
  }

  const unsigned seed_;
  const Schedule schedule_;
  Order order_;
  HANDLE opened_ = nullptr;
  HANDLE finish_ = nullptr;
  HANDLE idle_ = nullptr;  // the opening thread has taken its steps and runs its own loop
  std::atomic<bool> finishing_{false};
  std::atomic<bool> endArmed_{false};
  size_t actorNext_[2] = {};  // the next step of the opening and of the second thread
  MemoryPage memory_;
};

void CALLBACK InTheSourcesLoop(HWND, UINT, UINT_PTR, DWORD) {
  if (g_run && t_actor >= 0) g_run->InLoop();
}

void RunSeed(unsigned seed) {
  const Schedule schedule = MakeSchedule(seed);
  schedules::RunSeed(seed, kScheduleBoundSeconds * 2 + 60, Describe(schedule), [&] {
    Run run(seed, schedule);
    run.Go();
  });
}

constexpr int kChunks = 4;  // CTest runs them side by side

class TwainWindowSchedules : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Chunks, TwainWindowSchedules, testing::Range(0, kChunks));

// The seeds of this run: RC_WINDOW_SCHEDULE_SEEDS=first:count, else a small sample.
TEST_P(TwainWindowSchedules, EverySeedHoldsTheRule) {
  schedules::RunChunk(GetParam(), kChunks, schedules::Seeds("RC_WINDOW_SCHEDULE_SEEDS", 8), RunSeed);
}

}  // namespace
