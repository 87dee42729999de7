// Message queues: sends, posts, retrieval, quit and timers, one queue per thread.
#include "wndstate.h"

#include <winplat/clock.h>
#include <winplat/wtext.h>

#include <algorithm>

namespace user32 {

void run_incoming_sends() {
  const DWORD me = GetCurrentThreadId();
  for (;;) {
    // The message is held by the thread's list of running sends, not by this frame: a thread
    // that ends inside the window procedure (ExitThread) leaves this frame without unwinding it,
    // and the list goes with the thread's queue.
    const SentMessage* m = nullptr;
    SentMessage call;
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(winplat::wait_mutex());
      Queue& q = queue_of(me);
      q.last_look = winplat::clock_ticks_ms();
      if (q.sent.empty()) return;
      q.running.push_back(q.sent.front());
      q.sent.pop_front();
      m = q.running.back().get();
      call = SentMessage{m->hwnd, m->msg, m->wp, m->lp};
      if (auto w = find(m->hwnd)) proc = w->proc;
    }
    LRESULT r = 0;
    if (!answer_window_image_request(call.hwnd, call.msg, call.wp, &r)) {
      if (proc) call_wndproc_hooks(call.hwnd, call.msg, call.wp, call.lp, false);
      r = proc ? proc(call.hwnd, call.msg, call.wp, call.lp) : 0;
    }
    {
      std::lock_guard<std::mutex> g(winplat::wait_mutex());
      auto& running = queue_of(me).running;
      auto it = std::find_if(running.begin(), running.end(), [&](const auto& p) { return p.get() == m; });
      if (it != running.end()) {
        (*it)->result = r;
        (*it)->done = true;
        running.erase(it);
      }
    }
    wake();
  }
}

}  // namespace user32

using namespace user32;

namespace {

std::mutex& lock() { return winplat::wait_mutex(); }

bool in_range(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// Whether a message for hwnd passes the filter of GetMessage (lock held).
bool wanted(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msg_hwnd == nullptr;
  if (msg_hwnd == filter) return true;
  for (auto w = find(msg_hwnd); w && w->parent; w = find(w->parent))
    if (w->parent == filter) return true;
  return false;
}

// Takes (or looks at) the next message for the filter; false when there is none (lock held).
bool next_message(Queue& q, MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
  for (MSG& m : q.posted) m.lPrivate = 1;  // seen: no longer new input for MsgWaitForMultipleObjects
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (wanted(it->hwnd, hwnd) && in_range(it->message, lo, hi)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  if (q.quit && in_range(WM_QUIT, lo, hi)) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, DWORD(winplat::clock_ticks_ms()), {0, 0}, 0};
    if (remove) q.quit = false;
    return true;
  }
  // A window waiting to be painted comes after everything posted and before the timers.
  if (in_range(WM_PAINT, lo, hi)) {
    if (HWND p = paint_due(q.thread, hwnd, wanted)) {
      *out = MSG{p, WM_PAINT, 0, 0, DWORD(winplat::clock_ticks_ms()), {0, 0}, 0};
      return true;
    }
  }
  if (in_range(WM_MOUSEHOVER, lo, hi) && hover_due(q, hwnd, wanted, remove, out)) return true;
  if (in_range(WM_TIMER, lo, hi)) {
    // The timer due the longest comes first, so that one due again at every turn (a short period
    // with slow work) never keeps the others from their turn.
    const uint64_t now = winplat::clock_ticks_ms();
    Timer* first = nullptr;
    for (Timer& t : q.timers)
      if (t.due <= now && wanted(t.hwnd, hwnd) && (!first || t.due < first->due)) first = &t;
    if (first) {
      *out = MSG{first->hwnd, WM_TIMER, first->id, reinterpret_cast<LPARAM>(first->proc), DWORD(now), {0, 0}, 0};
      if (remove) first->due = now + first->interval;
      return true;
    }
  }
  return false;
}

uint64_t next_timer(const Queue& q) {
  uint64_t due = winplat::kNoDeadline;
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  if (q.track.flags & TME_HOVER) due = std::min(due, q.track.hover_due);
  return due;
}

LRESULT call_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(h, msg, wp, lp) : 0;
}

}  // namespace

EXTERN_C LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (xprocess_is_foreign(hWnd)) return xprocess_send_message(hWnd, Msg, wParam, lParam);
  const DWORD me = GetCurrentThreadId();
  std::shared_ptr<SentMessage> m;  // only a send to another thread's window is queued
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != me) {
      m = std::make_shared<SentMessage>(SentMessage{hWnd, Msg, wParam, lParam});
      queue_of(w->thread).sent.push_back(m);
      queue_of(me);
    }
  }
  if (!m) {
    call_wndproc_hooks(hWnd, Msg, wParam, lParam, true);
    return call_proc(hWnd, Msg, wParam, lParam);
  }
  wake();
  // The sender waits, running what other threads send to it meanwhile (so two threads that send
  // to each other do not deadlock).
  for (;;) {
    run_incoming_sends();
    std::unique_lock<std::mutex> lk(lock());
    if (m->done) return m->result;
    Queue& q = queue_of(me);
    winplat::wait_until(lk, winplat::kNoDeadline, [&] { return m->done || !q.sent.empty(); });
    if (m->done) return m->result;
  }
}

EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  if (xprocess_is_foreign(hWnd)) return xprocess_post(hWnd, Msg, wParam, lParam);
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue_of(w->thread).posted.push_back(
        MSG{hWnd, Msg, wParam, lParam, DWORD(winplat::clock_ticks_ms()), {0, 0}, 0});
  }
  wake();
  return TRUE;
}

EXTERN_C BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> g(lock());
    auto it = state().queues.find(idThread);
    if (it == state().queues.end()) {
      SetLastError(ERROR_INVALID_THREAD_ID);  // a thread has a queue once it used a message function
      return FALSE;
    }
    it->second->posted.push_back(MSG{nullptr, Msg, wParam, lParam, DWORD(winplat::clock_ticks_ms()), {0, 0}, 0});
  }
  wake();
  return TRUE;
}

EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !checked(hWnd)) return FALSE;
  run_incoming_sends();
  bool found;
  {
    std::lock_guard<std::mutex> g(lock());
    found = next_message(queue_of(GetCurrentThreadId()), lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax,
                         wRemoveMsg & PM_REMOVE);
  }
  if (found) message_retrieved(lpMsg, wRemoveMsg & PM_REMOVE);
  return found;
}

EXTERN_C BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !checked(hWnd)) return -1;
  const DWORD me = GetCurrentThreadId();
  for (;;) {
    run_incoming_sends();
    std::unique_lock<std::mutex> lk(lock());
    Queue& q = queue_of(me);
    if (next_message(q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
      lk.unlock();
      message_retrieved(lpMsg, true);
      return lpMsg->message != WM_QUIT;
    }
    // Sleep until something arrives or the next timer is due; on the virtual clock the wait
    // moves the clock to that timer.
    // A window of the thread invalidated by another thread is input as well.
    const size_t posted = q.posted.size();
    const bool paints = in_range(WM_PAINT, wMsgFilterMin, wMsgFilterMax);
    winplat::wait_until(lk, next_timer(q), [&] {
      return !q.sent.empty() || q.posted.size() != posted || q.quit || (paints && paint_due(me, hWnd, wanted));
    });
  }
}

// Waits for input that arrived since the thread last looked at its queue, running the messages
// other threads send meanwhile.
EXTERN_C BOOL WINAPI WaitMessage(void) {
  run_incoming_sends();
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
  run_incoming_sends();
  return TRUE;
}

EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only a timer procedure this thread set is called: lParam is checked against the timers.
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(lock());
      for (const Timer& t : queue_of(GetCurrentThreadId()).timers)
        if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam && reinterpret_cast<LPARAM>(t.proc) == lpMsg->lParam)
          proc = t.proc;
    }
    if (proc) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, DWORD(winplat::clock_ticks_ms()));
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  {
    std::lock_guard<std::mutex> g(lock());
    auto w = find(lpMsg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
  }
  if (help_mode_takes(*lpMsg)) return 0;
  const LRESULT result = call_proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
  // The keys that ask for help: F1 sends WM_HELP to the window with the focus, Shift+F10 (and
  // the context-menu key) WM_CONTEXTMENU; each goes on up to the parents by DefWindowProcW.
  if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_F1 && GetKeyState(VK_CONTROL) >= 0 && IsWindow(lpMsg->hwnd)) {
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(lpMsg->hwnd);
    hi.hItemHandle = lpMsg->hwnd;
    GetCursorPos(&hi.MousePos);
    SendMessageW(lpMsg->hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  } else if (lpMsg->message == WM_SYSKEYDOWN && lpMsg->wParam == VK_F4 && IsWindow(lpMsg->hwnd)) {
    // Alt+F4 closes the top-level window through its system menu's Close item.
    HWND top = lpMsg->hwnd;
    while ((static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)) & WS_CHILD) && GetParent(top)) top = GetParent(top);
    SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (((lpMsg->message == WM_SYSKEYDOWN || lpMsg->message == WM_KEYDOWN) && lpMsg->wParam == VK_F10 &&
              GetKeyState(VK_SHIFT) < 0) ||
             (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_APPS)) {
    if (IsWindow(lpMsg->hwnd))
      SendMessageW(lpMsg->hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(lpMsg->hwnd), static_cast<LPARAM>(-1));
  }
  return result;
}

EXTERN_C void WINAPI PostQuitMessage(int nExitCode) {
  {
    std::lock_guard<std::mutex> g(lock());
    Queue& q = queue_of(GetCurrentThreadId());
    q.quit = true;
    q.quit_code = nExitCode;
  }
  wake();
}

EXTERN_C BOOL WINAPI InSendMessage(void) {
  std::lock_guard<std::mutex> g(lock());
  return !queue_of(GetCurrentThreadId()).running.empty();
}

EXTERN_C UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key(lpString, winplat::wlen(lpString));
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  std::lock_guard<std::mutex> g(lock());
  State& s = state();
  auto it = s.registered.find(key);
  if (it != s.registered.end()) return it->second;
  if (s.next_message > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return s.registered[key] = s.next_message++;
}

EXTERN_C UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (uElapse < USER_TIMER_MINIMUM) uElapse = USER_TIMER_MINIMUM;
  if (uElapse > USER_TIMER_MAXIMUM) uElapse = USER_TIMER_MAXIMUM;
  std::lock_guard<std::mutex> g(lock());
  const DWORD me = GetCurrentThreadId();
  if (hWnd) {
    auto w = find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != me) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  Queue& q = queue_of(me);
  const uint64_t due = winplat::clock_ticks_ms() + uElapse;
  for (Timer& t : q.timers) {
    if (t.hwnd == hWnd && t.id == nIDEvent && (hWnd || nIDEvent)) {
      t.interval = uElapse;
      t.due = due;
      t.proc = lpTimerFunc;
      return hWnd ? 1 : nIDEvent;
    }
  }
  UINT_PTR id = nIDEvent;
  if (!hWnd) {
    // Timers without a window get identifiers of their own.
    static UINT_PTR next = 0x7FF0;
    id = ++next;
  }
  q.timers.push_back(Timer{hWnd, id, uElapse, due, lpTimerFunc, false});
  winplat::wait_notify_all();
  return hWnd ? (id ? id : 1) : id;
}

EXTERN_C BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::lock_guard<std::mutex> g(lock());
  if (hWnd && !find(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Queue& q = queue_of(GetCurrentThreadId());
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->hwnd == hWnd && it->id == uIDEvent) {
      q.timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
