// Hooks of the process (WH_GETMESSAGE, WH_CALLWNDPROC, WH_CBT, WH_MSGFILTER) and the keyboard
// state that the key messages taken from a thread's queue leave behind.
#include "wndstate.h"

#include <winplat/testuser.h>

#include <array>
#include <atomic>
#include <vector>

namespace {

struct Hook {
  HHOOK handle;
  int kind;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
  bool removed = false;
};

// Newest first; guarded by the wait lock. Removed hooks stay out of every later call.
std::vector<std::shared_ptr<Hook>>& chain() {
  static auto* c = new std::vector<std::shared_ptr<Hook>>;
  return *c;
}
std::atomic<int> g_installed{0};
uintptr_t g_next_handle = 0x30000;

// The hook this thread is running, so that CallNextHookEx knows where the chain goes on.
thread_local Hook* t_current = nullptr;

bool applies(const Hook& h, int kind, DWORD tid) {
  return !h.removed && h.kind == kind && (h.thread == 0 || h.thread == tid);
}

// Calls the first hook of the kind for this thread after `after` (the chain's start for null).
// Sets *called when one ran.
LRESULT call_from(int kind, const Hook* after, int code, WPARAM wp, LPARAM lp, bool* called) {
  *called = false;
  if (g_installed.load() == 0) return 0;
  const DWORD tid = GetCurrentThreadId();
  std::shared_ptr<Hook> next;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    auto& c = chain();
    size_t i = 0;
    if (after) {
      while (i < c.size() && c[i].get() != after) ++i;
      ++i;
    }
    for (; i < c.size(); ++i)
      if (applies(*c[i], kind, tid)) {
        next = c[i];
        break;
      }
  }
  if (!next) return 0;
  *called = true;
  Hook* saved = t_current;
  t_current = next.get();
  const LRESULT r = next->proc(code, wp, lp);
  t_current = saved;
  return r;
}

LRESULT call_chain(int kind, int code, WPARAM wp, LPARAM lp, bool* called = nullptr) {
  bool dummy;
  return call_from(kind, nullptr, code, wp, lp, called ? called : &dummy);
}

thread_local std::array<BYTE, 256> t_keys{};

}  // namespace

namespace user32 {

LRESULT cbt_hook(int code, WPARAM wp, LPARAM lp) { return call_chain(WH_CBT, code, wp, lp); }

void call_wndproc_hooks(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool from_this_thread) {
  if (g_installed.load() == 0) return;
  CWPSTRUCT cwp{lp, wp, msg, h};
  call_chain(WH_CALLWNDPROC, HC_ACTION, from_this_thread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
}

void message_retrieved(MSG* msg, bool removed) {
  if (removed && msg->wParam < 256) {
    BYTE& k = t_keys[msg->wParam];
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
      if (!(k & 0x80)) k ^= 0x01;  // a press toggles; auto-repeat does not
      k |= 0x80;
    } else if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) {
      k &= static_cast<BYTE>(~0x80);
    }
  }
  call_chain(WH_GETMESSAGE, HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
}

void forget_thread_hooks(DWORD tid) {
  auto& c = chain();
  for (auto it = c.begin(); it != c.end();) {
    if ((*it)->thread == tid) {
      (*it)->removed = true;
      it = c.erase(it);
      --g_installed;
    } else {
      ++it;
    }
  }
}

}  // namespace user32

using namespace user32;

int winplat::testuser::installed_hooks(int kind) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  const DWORD tid = GetCurrentThreadId();
  int n = 0;
  for (const auto& h : chain()) n += applies(*h, kind, tid) ? 1 : 0;
  return n;
}

EXTERN_C HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
  if (idHook != WH_GETMESSAGE && idHook != WH_CALLWNDPROC && idHook != WH_CBT && idHook != WH_MSGFILTER) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!lpfn) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  if (dwThreadId && !state().queues.count(dwThreadId) && dwThreadId != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_shared<Hook>(Hook{reinterpret_cast<HHOOK>(g_next_handle), idHook, lpfn, dwThreadId});
  g_next_handle += 4;
  chain().insert(chain().begin(), h);
  ++g_installed;
  return h->handle;
}

EXTERN_C BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  std::lock_guard<std::mutex> g(winplat::wait_mutex());
  auto& c = chain();
  for (auto it = c.begin(); it != c.end(); ++it) {
    if ((*it)->handle == hhk) {
      (*it)->removed = true;  // a thread inside it keeps its own reference
      c.erase(it);
      --g_installed;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

EXTERN_C LRESULT WINAPI CallNextHookEx(HHOOK, int nCode, WPARAM wParam, LPARAM lParam) {
  // The chain goes on from the hook this thread is in; the handle is not needed for that.
  Hook* current = t_current;
  if (!current) return 0;
  bool called;
  return call_from(current->kind, current, nCode, wParam, lParam, &called);
}

EXTERN_C BOOL WINAPI CallMsgFilterW(LPMSG lpMsg, int nCode) {
  if (!lpMsg) return FALSE;
  return call_chain(WH_MSGFILTER, nCode, 0, reinterpret_cast<LPARAM>(lpMsg)) != 0;
}

EXTERN_C SHORT WINAPI GetKeyState(int nVirtKey) {
  if (nVirtKey < 0 || nVirtKey > 255) return 0;
  const BYTE k = t_keys[size_t(nVirtKey)];
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

EXTERN_C SHORT WINAPI GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey > 255) return 0;
  return static_cast<SHORT>((t_keys[size_t(vKey)] & 0x80) ? 0x8000 : 0);
}

namespace {

// The pointer's place on the screen, kept inside the screen as Windows keeps it.
std::atomic<long long> g_pointer{0};

}  // namespace

EXTERN_C BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const long long packed = g_pointer.load();
  lpPoint->x = static_cast<LONG>(packed >> 32);
  lpPoint->y = static_cast<LONG>(packed & 0xFFFFFFFF);
  return TRUE;
}

EXTERN_C BOOL WINAPI SetCursorPos(int X, int Y) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const long long x = X < 0 ? 0 : X >= w ? w - 1 : X, y = Y < 0 ? 0 : Y >= h ? h - 1 : Y;
  g_pointer = (x << 32) | y;
  user32::pointer_moved(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
  return TRUE;
}
