#include "sourceloop.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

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
