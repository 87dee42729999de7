#include "sourceloop.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The loops on this thread's stack, nested.
thread_local int t_nSourceLoops = 0;

}  // namespace

SourceLoopScope::SourceLoopScope() { ++t_nSourceLoops; }

SourceLoopScope::~SourceLoopScope() { --t_nSourceLoops; }

bool SourceLoopScope::Running() { return t_nSourceLoops > 0; }

bool RunWaitingMessages() {
  std::vector<std::pair<HWND, WPARAM>> timers;  // the timers this round has run
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_TIMER) {
      const std::pair<HWND, WPARAM> timer{msg.hwnd, msg.wParam};
      if (std::find(timers.begin(), timers.end(), timer) != timers.end()) return true;
      timers.push_back(timer);
    }
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}
