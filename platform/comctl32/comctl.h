// What the common controls of this module share: the state each control keeps behind its
// window, notifications to the parent, and the drawing helpers they paint with.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <winplat/windowrecords.h>

#include <string>

namespace comctl {

// Each control keeps a pointer to its C++ state in the first extra bytes of its window, made on
// WM_NCCREATE and deleted on WM_NCDESTROY, or by the window manager when the control's thread
// ends and takes the window with it (no message comes then).
constexpr int kStateSlot = 0;
constexpr int kExtraBytes = 16;

template <class T>
T* state_of(HWND h) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(h, kStateSlot));
}
template <class T>
T* attach_state(HWND h) {
  T* s = new T;
  SetWindowLongPtrW(h, kStateSlot, reinterpret_cast<LONG_PTR>(s));
  winplat::keep_with_window(h, s, [](void* p) { delete static_cast<T*>(p); });
  return s;
}
template <class T>
void drop_state(HWND h) {
  T* s = state_of<T>(h);
  if (s) winplat::let_go_with_window(h, s);
  delete s;
  SetWindowLongPtrW(h, kStateSlot, 0);
}

DWORD style_of(HWND h);
// Sends WM_NOTIFY with hdr filled in (hwndFrom, idFrom, code) to the control's parent.
LRESULT notify_parent(HWND h, UINT code, NMHDR* hdr);
LRESULT notify_to(HWND to, HWND from, UINT code, NMHDR* hdr);

std::u16string window_text(HWND h);
// The control's font (or the system's GUI font) selected; undo with SelectObject(dc, old).
HGDIOBJ select_font(HDC dc, HFONT font);
// The brush a child gets from its parent for WM_CTLCOLORSTATIC (or the face colour).
HBRUSH parent_brush(HWND h, HDC dc);

// Drawing on a DC with system colours.
void fill(HDC dc, const RECT& r, COLORREF c);
void frame(HDC dc, const RECT& r, COLORREF c);
// A raised (up) or sunken edge of two pixels.
void edge(HDC dc, const RECT& r, bool raised);
void text(HDC dc, const std::u16string& t, RECT r, UINT format, COLORREF c);

// Class registration (common.cpp) and the window procedures of the classes.
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltip_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listview_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progress_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace comctl
