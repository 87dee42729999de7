// The clipboard: one for the whole system, opened by one window at a time. What it holds are
// global memory objects handed over by SetClipboardData, one per format, freed when the
// clipboard is emptied.
#include "wndstate.h"

#include <algorithm>
#include <map>
#include <mutex>

HGLOBAL user32::global_text(const std::u16string& text) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  auto* p = mem ? static_cast<char16_t*>(GlobalLock(mem)) : nullptr;
  if (!p) {
    if (mem) GlobalFree(mem);
    return nullptr;
  }
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = 0;
  GlobalUnlock(mem);
  return mem;
}

std::u16string user32::text_of_global(HANDLE mem) {
  std::u16string text;
  const size_t n = mem ? GlobalSize(mem) / sizeof(char16_t) : 0;
  if (const auto* p = n ? static_cast<const char16_t*>(GlobalLock(mem)) : nullptr) {
    text.assign(p, std::find(p, p + n, u'\0'));
    GlobalUnlock(mem);
  }
  return text;
}

namespace {

struct Clipboard {
  std::mutex m;
  bool open = false;
  DWORD opener_thread = 0;
  HWND opener = nullptr;
  bool owned = false;  // emptied since it was opened, so SetClipboardData may fill it
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;
};

Clipboard& board() {
  static Clipboard* c = new Clipboard;  // outlives every window that might still use it
  return *c;
}

// The clipboard is open for the calling thread (lock held).
bool opened_here(const Clipboard& c) { return c.open && c.opener_thread == GetCurrentThreadId(); }

}  // namespace

EXTERN_C BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  if (hWndNewOwner && !IsWindow(hWndNewOwner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  if (c.open) {
    // Opening it again from the window (or task) that has it open succeeds.
    if (opened_here(c) && c.opener == hWndNewOwner) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.opener_thread = GetCurrentThreadId();
  c.opener = hWndNewOwner;
  c.owned = false;
  return TRUE;
}

EXTERN_C BOOL WINAPI CloseClipboard(void) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  if (!opened_here(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  c.open = false;
  c.opener = nullptr;
  c.opener_thread = 0;
  c.owned = false;
  return TRUE;
}

EXTERN_C BOOL WINAPI EmptyClipboard(void) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  if (!opened_here(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  for (auto& [format, h] : c.data) GlobalFree(h);
  c.data.clear();
  c.owner = c.opener;
  // Opened without a window, the clipboard has no owner and takes no data.
  c.owned = c.opener != nullptr;
  return TRUE;
}

EXTERN_C HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  if (!opened_here(c) || !c.owned) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!hMem || uFormat == 0) {
    // Delayed rendering (a null handle) is not offered.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = c.data.find(uFormat);
  if (it != c.data.end() && it->second != hMem) GlobalFree(it->second);
  c.data[uFormat] = hMem;
  return hMem;
}

EXTERN_C HANDLE WINAPI GetClipboardData(UINT uFormat) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  if (!opened_here(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = c.data.find(uFormat);
  return it == c.data.end() ? nullptr : it->second;
}

EXTERN_C BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  return c.data.count(format) ? TRUE : FALSE;
}

EXTERN_C HWND WINAPI GetOpenClipboardWindow(void) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  return c.open ? c.opener : nullptr;
}

EXTERN_C HWND WINAPI GetClipboardOwner(void) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> g(c.m);
  return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}
