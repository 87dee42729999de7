// What a printed watermark is compared with: RenderWatermark on a 1-bit memory DC of the page's
// printable size, at the printer's resolution (the font scaled from the memory DC's 96 dpi to 600).
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "printed_pages.h"
#include "watermark.h"
#include "xpsdevmode.h"

inline std::vector<bool> WatermarkReference(const WatermarkData& wm, int w, int h) {
  struct {
    BITMAPINFOHEADER head;
    RGBQUAD colours[2];
  } bi{};
  bi.head = {sizeof(BITMAPINFOHEADER), w, -h, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  bi.colours[1] = {255, 255, 255, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  const size_t stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  std::memset(bits, 0xFF, stride * static_cast<size_t>(h));
  const RECT area{0, 0, w, h};
  RenderWatermark(dc, &area, &wm, 1, 600.0 / 96, u"");
  std::vector<bool> ink(static_cast<size_t>(w) * h);
  const BYTE* p = static_cast<const BYTE*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ink[static_cast<size_t>(y) * w + x] = !(p[y * stride + x / 8] & (0x80 >> (x % 8)));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return ink;
}

// The dots of a page near the reference (within one dot) and away from it.
struct Split {
  long inside = 0, outside = 0;
};
inline Split CompareWithReference(const jobstream::PageImage& page, const std::vector<bool>& ref, int w, int h) {
  auto nearRef = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < w && v < h && ref[static_cast<size_t>(v) * w + u]) return true;
      }
    return false;
  };
  Split split;
  for (int y = 0; y < static_cast<int>(page.height); ++y)
    for (int x = 0; x < static_cast<int>(page.width); ++x)
      if (Inks(page, x, y)) (nearRef(x, y) ? split.inside : split.outside) += 1;
  return split;
}

