// What a window procedure keeps behind its window (a control's record in its extra bytes): the
// window manager frees it with the window however the window goes. A window destroyed has its
// procedure free the record on WM_NCDESTROY, letting it go first; a thread that ends takes its
// windows with it without a message to any (nothing can run on it any more), and what they kept
// is freed then.
#pragma once

#include <windows.h>

namespace winplat {

// The record is freed by release(record) when the window goes, unless it is let go before.
// Nothing is kept for a handle that is no window of this process.
void keep_with_window(HWND window, void* record, void (*release)(void*));
// The window's procedure frees the record itself (or has freed it): the window manager no longer
// does.
void let_go_with_window(HWND window, void* record);

}  // namespace winplat
