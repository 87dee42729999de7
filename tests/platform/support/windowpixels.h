// The pixels of a top-level window as the window manager composes them, for the platform tests.
#pragma once

#include <windows.h>
#include <winplat/paint.h>

#include <bitmappng.h>

// Every pixel of the window painted afresh, as 0x00RRGGBB; empty for a handle that is no
// top-level window.
inline bitmappng::Pixels window_pixels(HWND top) {
  HBITMAP b = winplat::window_image(top);
  bitmappng::Pixels img = b ? bitmappng::ReadBitmap(b) : bitmappng::Pixels{};
  if (b) DeleteObject(b);
  return img;
}
