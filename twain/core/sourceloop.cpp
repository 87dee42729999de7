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
HWND g_ownerWindow = nullptr;
WNDPROC g_baseProc = nullptr;  // the owner window's own class procedure
std::map<LPARAM, std::shared_ptr<SentCall>> g_sentCalls;
LPARAM g_lastSentCall = 0;

LRESULT CALLBACK OwnerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC base = nullptr;
  std::shared_ptr<SentCall> call;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    base = g_baseProc;
    if (msg == kRunSentCall) {
      auto it = g_sentCalls.find(lParam);
      if (it == g_sentCalls.end() || it->second->running) return 0;
      call = it->second;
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

// Waits for the event, running what other threads send to this one meanwhile (the owner's work
// may send to a window of this thread).
void WaitTakingSends(HANDLE event) {
  while (MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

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
  // A message-only window of a system class, its procedure replaced by the module's: nothing of
  // it stays registered once it is gone.
  HWND window = CreateWindowExW(0, u"Static", nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  WNDPROC base = nullptr;
  if (window) {
    base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerWindowProc));
  } else {
    TraceLastError(u"the source's window for calls of other threads cannot be made");
  }
  std::lock_guard<std::mutex> hold(g_ownerLock);
  g_ownerThread = GetCurrentThreadId();
  g_ownerWindow = window;
  g_baseProc = base;
}

void SourceOwner::Drop() {
  HWND window = nullptr;
  WNDPROC base = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    window = g_ownerWindow;
    base = g_baseProc;
    g_ownerWindow = nullptr;
    g_ownerThread = 0;
  }
  if (!window) return;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    DestroyWindow(window);
  else if (IsWindow(window) && base)
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
}

bool SourceOwner::IsCallingThread() {
  std::lock_guard<std::mutex> hold(g_ownerLock);
  return g_ownerThread == 0 || g_ownerThread == GetCurrentThreadId();
}

bool SourceOwner::Gone() {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    if (g_ownerThread == 0) return false;
    window = g_ownerWindow;
  }
  return !window || !IsWindow(window);
}

bool SourceOwner::Run(const std::function<TW_UINT16()>& work, TW_UINT16* rc) {
  auto call = std::make_shared<SentCall>(work);
  if (!call->done) return false;
  HWND window = nullptr;
  LPARAM number = 0;
  {
    std::lock_guard<std::mutex> hold(g_ownerLock);
    window = g_ownerWindow;
    if (!window) return false;
    number = ++g_lastSentCall;
    g_sentCalls[number] = call;
  }
  // The send is not given up while the owner's thread looks at its messages, however long the
  // call takes (a scan behind its progress box); only a thread that is hung or gone fails it.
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
  if (!ran) return false;
  if (!returned) {
    // Given up while the call ran (its thread counted hung meanwhile): the answer still holds and
    // is waited for. That thread then returns through the module's code after it has answered,
    // when the source manager may already have freed the module (after a close): it stays loaded.
    KeepModuleLoaded();
    WaitTakingSends(call->done);
  }
  std::lock_guard<std::mutex> hold(g_ownerLock);
  *rc = call->rc;
  return true;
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

bool RunWaitingMessages() {
  std::vector<std::pair<HWND, WPARAM>> timers;  // the timers this round has run
  MSG msg;
  while (NextMessage(&msg, PM_NOREMOVE)) {
    if (msg.message == WM_TIMER) {
      const std::pair<HWND, WPARAM> timer{msg.hwnd, msg.wParam};
      if (std::find(timers.begin(), timers.end(), timer) != timers.end()) break;
      timers.push_back(timer);
    }
    if (!NextMessage(&msg, PM_REMOVE)) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !QuitWaiting();
}
