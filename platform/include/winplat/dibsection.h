// A 32-bit top-down DIB section, the canvas the platform's picture code draws and decodes into:
// blue, green, red and an unused byte a pixel, row y at bits + y * width.
#pragma once

#include <windows.h>

namespace winplat {

inline HBITMAP CreateTopDownDib32(int width, int height, DWORD** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<DWORD*>(p);
  return bm;
}

}  // namespace winplat
