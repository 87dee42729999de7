// What a DLL that links the library does in a host's message loop, and at its unloading.
#include "afximpl.h"

using afx::module;
using afx::thread_state;

namespace {

// Each message a host's loop takes from the queue frees the thread's temporary wrappers while
// no handler of this module runs: a DLL's windows may live in a loop that never idles in the
// library. (Pre-translation in such a loop is the DLL's own business, through its own hook.)
LRESULT CALLBACK message_hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto& ts = thread_state();
    if (ts.dispatch_depth == 0 && ts.modal_depth == 0) CWnd::DeleteTempMap();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void afx::ensure_message_hook() {
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  const DWORD id = GetCurrentThreadId();
  if (m.message_hooks.count(id)) return;
  if (HHOOK h = SetWindowsHookExW(WH_GETMESSAGE, message_hook, nullptr, id)) m.message_hooks[id] = h;
}

void afx::module_shutdown() {
  auto& m = module();
  const DWORD self = GetCurrentThreadId();
  // This thread's windows first (their handlers still have their code), while the others are
  // given back their own procedures.
  std::vector<HWND> mine;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    for (auto& [h, w] : m.permanent) {
      if (GetWindowThreadProcessId(h, nullptr) == self && !(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) mine.push_back(h);
    }
  }
  for (HWND h : mine) {
    if (::IsWindow(h)) ::DestroyWindow(h);
  }
  std::map<DWORD, HHOOK> hooks;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    for (auto& [h, proc] : m.supers) {
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)) == AfxWndProc)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    m.supers.clear();
    for (auto& [h, w] : m.permanent) w->m_hWnd = nullptr;  // their windows are no longer ours
    m.permanent.clear();
    hooks.swap(m.message_hooks);
  }
  for (auto& [id, h] : hooks) UnhookWindowsHookEx(h);
  auto& ts = thread_state();
  if (ts.filter_hook) UnhookWindowsHookEx(ts.filter_hook);
  ts.filter_hook = nullptr;
  afx::unhook_create();
  // Every thread's temporary wrappers.
  std::map<DWORD, afx::TempMaps> temps;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    temps.swap(m.temps);
  }
  for (auto& [id, t] : temps) afx::free_temps(t);
}

void afx::dll_attach(HINSTANCE instance) {
  auto& m = module();
  m.dll = true;
  m.instance = instance;
  if (!m.resource) m.resource = instance;
  if (CWinApp* app = m.app) {
    app->m_hInstance = instance;
    app->m_nThreadID = GetCurrentThreadId();
  }
}
