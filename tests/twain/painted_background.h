// Test dialogs of the scan window's controls paint their background in one colour.
#pragma once

#include <windows.h>

inline void FillClient(HWND window, HDC dc, COLORREF colour) {
  RECT r;
  ::GetClientRect(window, &r);
  HBRUSH b = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}
