// DIB sections selected into memory DCs for the bitmap tests, with the pixels read and written
// from the layout Windows documents for DIBs (rows DWORD-aligned, bottom-up unless the height is
// negative, 1 and 4-bit pixels from the high bits, 16 and 32-bit pixels by their masks).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bmtest {

inline uint32_t Mask(int bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

inline uint32_t ReadRaw(const BYTE* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

inline void WriteRaw(BYTE* row, int x, int bpp, uint32_t v) {
  switch (bpp) {
    case 1: row[x / 8] = static_cast<BYTE>((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
    case 4: row[x / 2] = static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | (v & 15) : (row[x / 2] & 0x0F) | ((v & 15) << 4)); break;
    case 8: row[x] = static_cast<BYTE>(v); break;
    case 16: row[2 * x] = static_cast<BYTE>(v), row[2 * x + 1] = static_cast<BYTE>(v >> 8); break;
    case 24: row[3 * x] = static_cast<BYTE>(v), row[3 * x + 1] = static_cast<BYTE>(v >> 8), row[3 * x + 2] = static_cast<BYTE>(v >> 16); break;
    default: std::memcpy(row + 4 * x, &v, 4); break;
  }
}

// A DIB section in a memory DC of its own.
class Dib {
 public:
  // height < 0: top-down. masks: BI_BITFIELDS masks. shuffled_table: the colour table of an
  // indexed DIB holds the primaries and secondaries at places of its own (else a grey ramp).
  Dib(int width, int height, int bpp, DWORD compression = BI_RGB, const DWORD* masks = nullptr,
      bool shuffled_table = false)
      : w(width), h(height < 0 ? -height : height), bpp_(bpp), top_down(height < 0) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = width;
    bi->bmiHeader.biHeight = height;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
    bi->bmiHeader.biCompression = compression;
    if (compression == BI_BITFIELDS) {
      std::memcpy(bi->bmiColors, masks, 12);
      std::memcpy(masks_, masks, 12);
    } else if (bpp == 16) {
      masks_[0] = 0x7C00, masks_[1] = 0x03E0, masks_[2] = 0x001F;
    } else if (bpp == 32) {
      masks_[0] = 0xFF0000, masks_[1] = 0x00FF00, masks_[2] = 0x0000FF;
    }
    if (bpp <= 8) {
      const int n = 1 << bpp;
      for (int i = 0; i < n; ++i) {
        COLORREF c = RGB(i * 255 / (n - 1), i * 255 / (n - 1), i * 255 / (n - 1));
        if (bpp > 1 && shuffled_table) {
          // Distinct fillers far from the eight primaries and secondaries, which sit at 3, 5, ...
          c = RGB(20 + (i * 7) % 200, 30 + (i * 13) % 190, 40 + (i * 29) % 180);
          static const COLORREF kEight[8] = {RGB(255, 255, 0), RGB(0, 0, 0),     RGB(0, 255, 255), RGB(255, 0, 0),
                                             RGB(255, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 0)};
          if (i % 2 == 1 && i / 2 < 8) c = kEight[i / 2];
        }
        table.push_back(c);
        bi->bmiColors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
      }
    }
    void* b = nullptr;
    bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &b, nullptr, 0);
    bits = static_cast<BYTE*>(b);
    stride = ((width * bpp + 31) / 32) * 4;
    dc = CreateCompatibleDC(nullptr);
    if (bm) old = SelectObject(dc, bm);
  }
  ~Dib() {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    if (bm) DeleteObject(bm);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  BYTE* row(int y) const { return bits + static_cast<ptrdiff_t>(top_down ? y : h - 1 - y) * stride; }
  uint32_t raw(int x, int y) const { return ReadRaw(row(y), x, bpp_); }
  void set_raw(int x, int y, uint32_t v) const { WriteRaw(row(y), x, bpp_, v); }

  // The pixel value of an exact colour of the DIB: its place in the table, or the colour in the
  // masks' fields.
  uint32_t encode(COLORREF c) const {
    if (bpp_ <= 8) {
      for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == c) return static_cast<uint32_t>(i);
      return 0xDEADBEEF;
    }
    if (bpp_ == 24) return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    auto field = [](uint32_t v, DWORD mask) {
      int shift = 0, bits = 0;
      while (!((mask >> shift) & 1)) ++shift;
      while ((mask >> (shift + bits)) & 1) ++bits;
      return ((v >> (8 - bits)) << shift) & mask;
    };
    return field(GetRValue(c), masks_[0]) | field(GetGValue(c), masks_[1]) | field(GetBValue(c), masks_[2]);
  }

  HBITMAP bm = nullptr;
  HDC dc = nullptr;
  BYTE* bits = nullptr;
  int w, h;
  int stride = 0;
  std::vector<COLORREF> table;

 private:
  int bpp_;
  bool top_down;
  DWORD masks_[3] = {0, 0, 0};
  HGDIOBJ old = nullptr;
};

}  // namespace bmtest
