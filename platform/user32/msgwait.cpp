// Waiting with time-outs: SendMessageTimeoutW, MsgWaitForMultipleObjects(Ex), and what happens
// to a thread's windows and the messages waiting for it when the thread ends.
#include "wndstate.h"

#include <winplat/clock.h>

#include <algorithm>

namespace {

using namespace user32;

constexpr uint64_t kHungAfterMs = 5000;

// A thread is hung when input has waited five seconds for it and it has not looked at its
// queue in that time (lock held). A thread blocked in a message wait takes its sends at once,
// so it never counts as hung.
bool hung(const Queue& q) {
  const uint64_t now = winplat::clock_ticks_ms();
  if (now - q.last_look < kHungAfterMs) return false;
  for (const auto& m : q.sent)
    if (m->sent_at && now - m->sent_at >= kHungAfterMs) return true;
  for (const MSG& m : q.posted)
    if (m.lPrivate == 0 && now - m.time >= kHungAfterMs) return true;
  return false;
}

DWORD input_kind(UINT msg) {
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return QS_KEY;
  if (msg == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// Input of the kinds in mask waiting in q (lock held); only input not yet seen by GetMessage or
// PeekMessage unless any_input.
bool has_input(const Queue& q, DWORD mask, bool any_input) {
  if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  for (const MSG& m : q.posted)
    if ((any_input || m.lPrivate == 0) && (input_kind(m.message) & mask)) return true;
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && q.quit) return true;
  if ((mask & QS_PAINT) && paint_due(q.thread, nullptr, [](HWND, HWND) { return true; })) return true;
  if (mask & QS_TIMER) {
    const uint64_t now = winplat::clock_ticks_ms();
    for (const Timer& t : q.timers)
      if (t.due <= now) return true;
  }
  return false;
}

uint64_t next_timer_due(const Queue& q) {
  uint64_t due = winplat::kNoDeadline;
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  return due;
}

// The thread's windows go with it: they are forgotten without messages (nothing can run on a
// thread that has ended), and every send still waiting for the thread or its windows, or
// running on it, is answered as failed, so that no sender waits for ever. What the windows
// leave (their surfaces, the records their procedures kept, their scroll bars, their places in
// the other processes' list) is released as a destroyed window's is.
void thread_ended(DWORD tid) {
  std::vector<RemovedWindow> removed;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    forget_thread_hooks(tid);
    State& s = state();
    auto qit = s.queues.find(tid);
    if (qit == s.queues.end()) return;
    std::vector<HWND> gone;
    for (auto& [key, w] : s.windows) {
      (void)key;
      if (w->thread == tid) {
        gone.push_back(w->handle);
        removed.push_back(take_removed(*w));
      }
    }
    auto is_gone = [&](HWND h) { return std::find(gone.begin(), gone.end(), h) != gone.end(); };
    for (auto& [key, w] : s.windows) {
      (void)key;
      auto& c = w->children;
      c.erase(std::remove_if(c.begin(), c.end(), is_gone), c.end());
      if (is_gone(w->owner)) w->owner = nullptr;
    }
    auto& top = s.top_level;
    top.erase(std::remove_if(top.begin(), top.end(), is_gone), top.end());
    for (auto& [id, q] : s.queues) {
      (void)id;
      for (auto it = q->sent.begin(); it != q->sent.end();) {
        if (id == tid || is_gone((*it)->hwnd)) {
          (*it)->done = true;
          (*it)->failed = true;
          it = q->sent.erase(it);
        } else {
          ++it;
        }
      }
    }
    // A send the thread was running when it ended (ExitThread in the window procedure) never
    // returns: its sender is answered with 0.
    for (auto& m : qit->second->running) {
      m->result = 0;
      m->done = true;
      m->failed = true;
    }
    for (HWND h : gone) s.windows.erase(reinterpret_cast<uintptr_t>(h));
    s.queues.erase(qit);
  }
  for (RemovedWindow& r : removed) release_removed(r);
  wake();
}

struct ExitHook {
  ExitHook() { winplat::add_thread_exit_hook(thread_ended); }
} g_exit_hook;

}  // namespace

EXTERN_C LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                            UINT uTimeout, PDWORD_PTR lpdwResult) {
  // A window of another process of the root is reached through its process's channel.
  if (xprocess_is_foreign(hWnd)) return xprocess_send(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, lpdwResult);
  if (lpdwResult) *lpdwResult = 0;
  const DWORD me = GetCurrentThreadId();
  std::shared_ptr<SentMessage> m;  // only a send to another thread's window is queued
  std::shared_ptr<Queue> receiver;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    auto w = find_checked(hWnd);
    if (!w) return 0;
    if (w->thread != me) {
      queue_of(w->thread);
      receiver = state().queues[w->thread];
      if ((fuFlags & SMTO_ABORTIFHUNG) && hung(*receiver)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
      }
      m = std::make_shared<SentMessage>(SentMessage{hWnd, Msg, wParam, lParam});
      m->sent_at = winplat::clock_ticks_ms();
      receiver->sent.push_back(m);
      queue_of(me);
    }
  }
  if (!receiver) {
    // The window is this thread's own: the call is a plain send.
    const LRESULT r = SendMessageW(hWnd, Msg, wParam, lParam);
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
    return TRUE;
  }
  wake();
  const bool block = fuFlags & SMTO_BLOCK;
  uint64_t deadline = winplat::wait_deadline(uTimeout);  // INFINITE waits for the answer
  for (;;) {
    if (!block) run_incoming_sends();
    std::unique_lock<std::mutex> lk(winplat::wait_mutex());
    Queue& mine = queue_of(me);
    if (m->done) break;
    const bool in_time =
        winplat::wait_until(lk, deadline, [&] { return m->done || (!block && !mine.sent.empty()); });
    if (m->done) break;
    if (in_time) continue;
    if ((fuFlags & SMTO_NOTIMEOUTIFNOTHUNG) && !hung(*receiver)) {
      deadline = winplat::clock_ticks_ms() + 1000;  // look again whether it hangs
      continue;
    }
    // Withdrawn if it has not started; a receiver already running it answers into nothing.
    auto& q = receiver->sent;
    q.erase(std::remove(q.begin(), q.end(), m), q.end());
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (m->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(m->result);
  return TRUE;
}

EXTERN_C DWORD WINAPI GetQueueStatus(UINT flags) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  Queue& q = queue_of(GetCurrentThreadId());
  DWORD now = 0, fresh = 0;
  for (DWORD kind : {DWORD(QS_KEY), DWORD(QS_MOUSEMOVE), DWORD(QS_MOUSEBUTTON), DWORD(QS_POSTMESSAGE), DWORD(QS_TIMER),
                     DWORD(QS_PAINT), DWORD(QS_SENDMESSAGE)}) {
    if (!(flags & kind)) continue;
    if (has_input(q, kind, true)) now |= kind;
    if (has_input(q, kind, false)) fresh |= kind;
  }
  // What the thread has now been told of is no longer new.
  for (MSG& m : q.posted) m.lPrivate = 1;
  return MAKELONG(fresh, now);
}

EXTERN_C DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                  DWORD dwWakeMask, DWORD dwFlags) {
  if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount && !pHandles) ||
      (dwFlags & ~DWORD(MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<winplat::KernelObject>> objects(nCount);
  for (DWORD i = 0; i < nCount; ++i) {
    objects[i] = winplat::handle_resolve(pHandles[i]);
    if (!objects[i] || !objects[i]->waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  const bool wait_all = dwFlags & MWMO_WAITALL;
  const bool any_input = dwFlags & MWMO_INPUTAVAILABLE;
  const DWORD me = GetCurrentThreadId();
  const uint64_t deadline = winplat::wait_deadline(dwMilliseconds);
  DWORD result = WAIT_TIMEOUT;
  std::unique_lock<std::mutex> lk(winplat::wait_mutex());
  Queue& q = queue_of(me);
  auto ready = [&] {
    const bool input = has_input(q, dwWakeMask, any_input);
    if (wait_all) {
      for (auto& o : objects)
        if (!o->signaled(me)) return false;
      if (!input && nCount) return false;
      bool abandoned = false;
      for (auto& o : objects) {
        abandoned = abandoned || o->abandoned();
        o->acquire(me);
      }
      result = nCount ? (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) : WAIT_OBJECT_0;
      return nCount || input;
    }
    for (DWORD i = 0; i < nCount; ++i) {
      if (objects[i]->signaled(me)) {
        result = (objects[i]->abandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        objects[i]->acquire(me);
        return true;
      }
    }
    if (input) result = WAIT_OBJECT_0 + nCount;
    return input;
  };
  for (;;) {
    // A due timer is input too: the wait ends at the earlier of the deadline and the next timer.
    const uint64_t until = (dwWakeMask & QS_TIMER) ? std::min(deadline, next_timer_due(q)) : deadline;
    if (winplat::wait_until(lk, until, ready)) return result;
    if (winplat::clock_ticks_ms() >= deadline) return WAIT_TIMEOUT;
  }
}

EXTERN_C DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                DWORD dwMilliseconds, DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}
