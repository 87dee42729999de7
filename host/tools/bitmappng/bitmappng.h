// Saving what was drawn on a bitmap (or on the bitmap of a memory DC) as a PNG file, so that
// tests and people can look at it. The pixels are read through GetDIBits, so any format of
// bitmap can be saved; the PNG is 8-bit RGB. Also a canvas to draw on and read back, and pixels
// written as a BMP file for programs that take one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bitmappng {

// Writes the bitmap to a PNG file at a host path. False with a message when the bitmap cannot be
// read or the file cannot be written.
bool SaveBitmap(HBITMAP bitmap, const std::string& path, std::string* error = nullptr);
// The bitmap selected into a memory DC.
bool SaveDc(HDC dc, const std::string& path, std::string* error = nullptr);

// Pixels as 0x00RRGGBB, top row first; empty (0 x 0) when they could not be read.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFF; }
};

// The pixels of any bitmap, read through GetDIBits.
Pixels ReadBitmap(HBITMAP bitmap);
// The pixels of a PNG file at a host path.
Pixels ReadPng(const std::string& path);
// The pixels of a PNG file held in memory (alpha, if any, left as stored in the top byte).
Pixels DecodePng(const void* data, size_t size);
// The pixels as a 24-bit BMP file: bottom-up rows unless topDown, a resolution of pixelsPerMetre
// both ways (3780 is 96 dpi, 0 none given).
std::vector<uint8_t> EncodeBmp(const Pixels& pixels, int32_t pixelsPerMetre = 3780, bool topDown = false);

// A top-down 32-bit DIB section selected into a memory DC: draw on dc() with GDI, read the
// pixels (0x00RRGGBB, top row first) straight from bits().
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t* bits() const { return bits_; }
  uint32_t at(int x, int y) const { return bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + x] & 0xFFFFFF; }
  void Fill(uint32_t rgb);

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace bitmappng
