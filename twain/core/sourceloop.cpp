#include "sourceloop.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dshelpers.h"

namespace {

// The loops on this thread's stack, nested.
thread_local int t_nSourceLoops = 0;

// The thread whose calls and loops hold the source's work, and how many of them.
std::mutex g_turnLock;
DWORD g_turnThread = 0;
int g_turnDepth = 0;

bool TakeTurn() {
  const DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> hold(g_turnLock);
  if (g_turnDepth > 0 && g_turnThread != me) return false;
  g_turnThread = me;
  ++g_turnDepth;
  return true;
}

void GiveTurnBack() {
  std::lock_guard<std::mutex> hold(g_turnLock);
  // A thread that took the source over from an ended one took the turn that one held.
  if (g_turnThread != GetCurrentThreadId()) return;
  if (--g_turnDepth == 0) g_turnThread = 0;
}

// ---- the owner's thread ---------------------------------------------------------------------

// Sent to the owner's window: lParam numbers the call to carry out.
constexpr UINT kRunSentCall = WM_APP + 0x384;
// How long a send waits before it looks whether the owner's thread is hung.
constexpr UINT kHungCheckMs = 1000;

// A call sent to the owner's thread. It is found by its number: a call whose sender gave up
// before it ran is no longer listed when its message comes, and is not run.
struct SentCall {
  explicit SentCall(const std::function<TW_UINT16()>& w) : work(w), done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~SentCall() {
    if (done) CloseHandle(done);
  }
  SentCall(const SentCall&) = delete;
  SentCall& operator=(const SentCall&) = delete;
  const std::function<TW_UINT16()>& work;  // the sender's, which waits while it runs
  HANDLE done;                              // set once it has run
  bool running = false;
  TW_UINT16 rc = TWRC_FAILURE;
};

std::mutex g_ownerLock;
DWORD g_ownerThread = 0;
HANDLE g_ownerHandle = nullptr;  // the owner's thread, signalled when it ends
HWND g_ownerWindow = nullptr;
WNDPROC g_baseProc = nullptr;  // the owner window's own class procedure
DWORD g_opener = 0;            // the thread that last became the owner, kept past the close
std::map<LPARAM, std::shared_ptr<SentCall>> g_sentCalls;
LPARAM g_lastSentCall = 0;

LRESULT CALLBACK OwnerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC base = nullptr;
  // Not a share of its own: the sender holds the call until it has run or this thread has ended
  // in it, and a thread that ends in the call leaves nothing behind.
  SentCall* call = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    base = g_baseProc;
    if (msg == kRunSentCall) {
      auto it = g_sentCalls.find(lParam);
      if (it == g_sentCalls.end() || it->second->running) return 0;
      call = it->second.get();
      call->running = true;
    }
  }
  if (msg != kRunSentCall)
    return base ? CallWindowProcW(base, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
  const TW_UINT16 rc = call->work();
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    call->rc = rc;
  }
  SetEvent(call->done);
  return 1;
}

// The window calls are sent to, on the calling thread: a message-only window of a system class,
// its procedure replaced by the module's, so that nothing of it stays registered once it is gone.
HWND MakeCallWindow(WNDPROC* base) {
  HWND window = CreateWindowExW(0, u"Static", nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  *base = nullptr;
  if (window) {
    *base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerWindowProc));
  } else {
    TraceLastError(u"the source's window for calls of other threads cannot be made");
  }
  return window;
}

// A handle of the calling thread's own, signalled when it ends.
HANDLE ThisThread() {
  HANDLE thread = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0))
    TraceLastError(u"the source cannot hold the handle of its owner's thread");
  return thread;
}

bool HasEnded(HANDLE thread) { return thread && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// The source's own threads waited for now, with their handles and what they share with the wait.
struct ListedWorker {
  HANDLE thread;
  std::shared_ptr<void> shared;
};
std::mutex g_workerLock;
std::vector<ListedWorker> g_workers;

// Takes the next message the queue hands out; a WM_QUIT is left where it stands, and what the
// queue would hand out after it (paints, timers) is taken from behind it. PM_NOREMOVE looks only.
bool NextMessage(MSG* msg, UINT remove) {
  if (!PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (msg->message != WM_QUIT) return remove == PM_NOREMOVE || PeekMessageW(msg, nullptr, 0, 0, remove);
  // Nothing posted stands before a WM_QUIT: the filters below find only what comes after it, in
  // the queue's own order.
  return PeekMessageW(msg, nullptr, 0, WM_QUIT - 1, remove) || PeekMessageW(msg, nullptr, WM_QUIT + 1, ~0u, remove);
}

bool QuitWaiting() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

SourceLoopScope::SourceLoopScope() : turn_(TakeTurn()) { ++t_nSourceLoops; }

SourceLoopScope::~SourceLoopScope() {
  --t_nSourceLoops;
  if (turn_) GiveTurnBack();
}

bool SourceLoopScope::Running() { return t_nSourceLoops > 0; }

SourceWorkTurn::SourceWorkTurn() : taken_(TakeTurn()) {}

SourceWorkTurn::~SourceWorkTurn() {
  if (taken_) GiveTurnBack();
}

bool SourceWorkTurn::HeldElsewhere() {
  std::lock_guard<std::mutex> hold(g_turnLock);
  return g_turnDepth > 0 && g_turnThread != GetCurrentThreadId();
}

void SourceOwner::Take() {
  Drop();
  WNDPROC base = nullptr;
  HWND window = MakeCallWindow(&base);
  HANDLE thread = ThisThread();
  std::lock_guard<std::mutex> hold(g_ownerLock);
  g_ownerThread = GetCurrentThreadId();
  g_ownerHandle = thread;
  g_ownerWindow = window;
  g_baseProc = base;
  g_opener = g_ownerThread;
}

void SourceOwner::Drop() {
  HWND window = nullptr;
  WNDPROC base = nullptr;
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    window = g_ownerWindow;
    base = g_baseProc;
    thread = g_ownerHandle;
    g_ownerWindow = nullptr;
    g_ownerThread = 0;
    g_ownerHandle = nullptr;
  }
  const bool ended = HasEnded(thread);
  if (thread) CloseHandle(thread);
  // The window of an owner whose thread has ended went with it: nothing is asked of it.
  if (!window || ended) return;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    DestroyWindow(window);
  else if (IsWindow(window) && base)
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
}

bool SourceOwner::IsCallingThread() {
  std::lock_guard<std::mutex> hold(g_ownerLock);
  return g_ownerThread == 0 || g_ownerThread == GetCurrentThreadId();
}

bool SourceOwner::Ended() {
  std::lock_guard<std::mutex> hold(g_ownerLock);
  return g_ownerThread != 0 && HasEnded(g_ownerHandle);
}

bool SourceOwner::TakeOver() {
  DWORD ended = 0;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    if (g_ownerThread == 0 || !HasEnded(g_ownerHandle)) return false;
    ended = g_ownerThread;
  }
  WNDPROC base = nullptr;
  HWND window = MakeCallWindow(&base);
  HANDLE thread = ThisThread();
  HANDLE previous = nullptr;
  bool taken = false;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    if (g_ownerThread == ended) {
      previous = g_ownerHandle;
      g_ownerThread = GetCurrentThreadId();
      g_ownerHandle = thread;
      g_ownerWindow = window;
      g_baseProc = base;
      g_opener = g_ownerThread;
      taken = true;
      // The calls and loops of the ended thread will never give their turn back.
      std::lock_guard<std::mutex> turn(g_turnLock);
      if (g_turnThread == ended) {
        g_turnThread = 0;
        g_turnDepth = 0;
      }
    }
  }
  if (!taken) {
    // Another thread took the source over first.
    if (window) DestroyWindow(window);
    if (thread) CloseHandle(thread);
    return false;
  }
  if (previous) CloseHandle(previous);
  TraceW(u"the source's owner thread has ended: this thread takes the source over");
  return true;
}

void SourceOwner::KeepLoadedForOtherThreads() {
  DWORD opener = 0;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    opener = g_opener;
  }
  if (opener != 0 && opener != GetCurrentThreadId()) KeepModuleLoaded();
}

SourceOwner::Sent SourceOwner::Run(const std::function<TW_UINT16()>& work, TW_UINT16* rc) {
  auto call = std::make_shared<SentCall>(work);
  if (!call->done) return Sent::kRefused;
  HWND window = nullptr;
  HANDLE owner = nullptr;
  LPARAM number = 0;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    window = g_ownerWindow;
    if (!window || !g_ownerHandle ||
        !DuplicateHandle(GetCurrentProcess(), g_ownerHandle, GetCurrentProcess(), &owner, SYNCHRONIZE, FALSE, 0))
      return Sent::kRefused;
    number = ++g_lastSentCall;
    g_sentCalls[number] = call;
  }
  // Only a thread that is hung or gone fails the send.
  DWORD_PTR answered = 0;
  const bool returned = SendMessageTimeoutW(window, kRunSentCall, 0, number,
                                            SMTO_NORMAL | SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, kHungCheckMs,
                                            &answered) != 0;
  bool ran = false;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    ran = call->running;
    g_sentCalls.erase(number);
  }
  Sent outcome = Sent::kAnswered;
  if (!ran) {
    // Not run. The window went with the owner's thread, or with a close (which forgets it
    // first); a thread whose window is gone while the source still lists it is marked ended a
    // moment after.
    HWND listed = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_ownerLock);
      listed = g_ownerWindow;
    }
    const bool gone = !returned && !IsWindow(window);
    const DWORD markedWithin = listed == window ? kHungCheckMs : 0;
    outcome = gone && WaitForSingleObject(owner, markedWithin) == WAIT_OBJECT_0 ? Sent::kOwnerEnded : Sent::kRefused;
  } else if (!returned) {
    // Given up while the call ran: the owner's thread ended in it, or was counted hung meanwhile
    // and still carries it out; its answer is waited for as long as the thread lives.
    const HANDLE waits[2] = {call->done, owner};
    if (WaitTakingSends(2, waits) != WAIT_OBJECT_0 && WaitForSingleObject(call->done, 0) != WAIT_OBJECT_0)
      outcome = Sent::kEndedDuringCall;
  }
  CloseHandle(owner);
  if (outcome == Sent::kAnswered) {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    *rc = call->rc;
  }
  return outcome;
}

SourceWorker::SourceWorker(HANDLE thread, std::shared_ptr<void> shared) : thread_(thread) {
  if (!thread_) return;
  std::lock_guard<std::mutex> hold(g_workerLock);
  g_workers.push_back({thread_, std::move(shared)});
}

SourceWorker::~SourceWorker() {
  if (!thread_) return;
  ListedWorker mine = {nullptr, nullptr};
  {
    std::lock_guard<std::mutex> hold(g_workerLock);
    auto it = std::find_if(g_workers.begin(), g_workers.end(), [&](const ListedWorker& w) { return w.thread == thread_; });
    if (it == g_workers.end()) return;  // taken, with its handle, by a thread that took the source over
    mine = std::move(*it);
    g_workers.erase(it);
  }
  CloseHandle(mine.thread);
}

bool SourceWorker::AnyLeft() {
  std::lock_guard<std::mutex> hold(g_workerLock);
  return !g_workers.empty();
}

void SourceWorker::WaitForLeft() {
  std::vector<ListedWorker> left;
  {
    std::lock_guard<std::mutex> hold(g_workerLock);
    left.swap(g_workers);
  }
  for (ListedWorker& worker : left) {
    WaitTakingSends(1, &worker.thread);
    CloseHandle(worker.thread);
    worker.shared.reset();
  }
}

bool KeepModuleLoaded() {
  static std::atomic<bool> pinned{false};
  if (pinned) return true;
  HMODULE self = nullptr;
  const bool kept = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                       reinterpret_cast<LPCWSTR>(&KeepModuleLoaded), &self) != FALSE;
  if (!kept) TraceLastError(u"the source cannot keep itself loaded");
  if (kept) pinned = true;
  return kept;
}

DWORD WaitTakingSends(DWORD count, const HANDLE* handles) {
  for (;;) {
    const DWORD waited = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_SENDMESSAGE, 0);
    if (waited != WAIT_OBJECT_0 + count) return waited;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

bool RunWaitingMessages() {
  // The timers this round has run, kept in the frame itself: a thread may end in a timer's
  // handler, and the frame it leaves then owns nothing. A round with more timers than that ends
  // at the first one past them.
  constexpr size_t kTimers = 32;
  std::pair<HWND, WPARAM> timers[kTimers] = {};
  size_t count = 0;
  MSG msg;
  while (NextMessage(&msg, PM_NOREMOVE)) {
    if (msg.message == WM_TIMER) {
      const std::pair<HWND, WPARAM> timer{msg.hwnd, msg.wParam};
      if (count == kTimers || std::find(timers, timers + count, timer) != timers + count) break;
      timers[count++] = timer;
    }
    if (!NextMessage(&msg, PM_REMOVE)) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !QuitWaiting();
}
