#include "bitmappng.h"

#include <png.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bitmappng {
namespace {

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The header of a top-down 32-bit DIB: blue, green, red and an unused byte a pixel.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

}  // namespace

bool SaveBitmap(HBITMAP bitmap, const std::string& path, std::string* error) {
  BITMAP bm{};
  if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm))
    return Fail(error, "not a bitmap");
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return Fail(error, "empty bitmap");
  const uint64_t pixels = static_cast<uint64_t>(bm.bmWidth) * static_cast<uint64_t>(bm.bmHeight);
  if (pixels > (uint64_t{1} << 28)) return Fail(error, "bitmap too large for a PNG here");

  const Pixels img = ReadBitmap(bitmap);
  if (img.px.empty()) return Fail(error, "the bitmap's pixels could not be read");
  std::vector<uint8_t> bgr(static_cast<size_t>(pixels) * 3);
  for (size_t i = 0; i < static_cast<size_t>(pixels); ++i) {
    bgr[3 * i] = static_cast<uint8_t>(img.px[i]);
    bgr[3 * i + 1] = static_cast<uint8_t>(img.px[i] >> 8);
    bgr[3 * i + 2] = static_cast<uint8_t>(img.px[i] >> 16);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bm.bmWidth);
  image.height = static_cast<png_uint_32>(bm.bmHeight);
  image.format = PNG_FORMAT_BGR;
  if (!png_image_write_to_file(&image, path.c_str(), 0, bgr.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return Fail(error, "cannot write " + path + ": " + why);
  }
  return true;
}

bool SaveDc(HDC dc, const std::string& path, std::string* error) {
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  if (!bitmap) return Fail(error, "not a memory DC with a bitmap");
  return SaveBitmap(static_cast<HBITMAP>(bitmap), path, error);
}

Pixels ReadBitmap(HBITMAP bitmap) {
  Pixels img;
  BITMAP bm{};
  if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm)) return img;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return img;
  if (static_cast<uint64_t>(bm.bmWidth) * static_cast<uint64_t>(bm.bmHeight) > (uint64_t{1} << 28)) return img;
  img.width = bm.bmWidth;
  img.height = bm.bmHeight;
  img.px.assign(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 0);
  BITMAPINFO bi = TopDown32(img.width, img.height);
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(img.height), img.px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (rows != img.height) return Pixels{};
  return img;
}

namespace {

// Finishes a read begun on a file or on memory.
Pixels FinishRead(png_image* p) {
  Pixels img;
  if (static_cast<uint64_t>(p->width) * p->height > (uint64_t{1} << 28)) {
    png_image_free(p);
    return img;
  }
  p->format = PNG_FORMAT_BGRA;
  img.width = static_cast<int>(p->width);
  img.height = static_cast<int>(p->height);
  img.px.assign(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 0);
  if (!png_image_finish_read(p, nullptr, img.px.data(), 0, nullptr)) return Pixels{};
  return img;
}

}  // namespace

Pixels ReadPng(const std::string& path) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return Pixels{};
  return FinishRead(&p);
}

Pixels DecodePng(const void* data, size_t size) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!data || size == 0 || !png_image_begin_read_from_memory(&p, data, size)) return Pixels{};
  return FinishRead(&p);
}

std::vector<uint8_t> EncodeBmp(const Pixels& pixels, int32_t pixelsPerMetre, bool topDown) {
  const size_t width = static_cast<size_t>(std::max(pixels.width, 0));
  const size_t height = static_cast<size_t>(std::max(pixels.height, 0));
  if (pixels.px.size() < width * height) return {};
  const size_t stride = (width * 3 + 3) / 4 * 4;
  const size_t headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = static_cast<DWORD>(headers + stride * height);
  file.bfOffBits = static_cast<DWORD>(headers);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = pixels.width;
  info.biHeight = topDown ? -pixels.height : pixels.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(stride * height);
  info.biXPelsPerMeter = info.biYPelsPerMeter = pixelsPerMetre;
  std::vector<uint8_t> bmp(file.bfSize, 0);
  std::memcpy(bmp.data(), &file, sizeof file);
  std::memcpy(bmp.data() + sizeof file, &info, sizeof info);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = bmp.data() + headers + (topDown ? y : height - 1 - y) * stride;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t rgb = pixels.px[y * width + x];
      row[3 * x] = static_cast<uint8_t>(rgb), row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return bmp;
}

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  BITMAPINFO bi = TopDown32(width, height);
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  old_ = SelectObject(dc_, bitmap_);
}

Canvas::~Canvas() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Canvas::Fill(uint32_t rgb) {
  if (bits_) std::fill(bits_, bits_ + static_cast<size_t>(width_) * static_cast<size_t>(height_), rgb);
}

}  // namespace bitmappng
