// BMP files and packed bitmaps (bitmap resources), uncompressed and run-length coded (BI_RLE8,
// BI_RLE4): the input's tail is a file that LoadImageW(LR_LOADFROMFILE) reads, or the packed
// bitmap that gdi32 makes a bitmap resource's DIB section from. A bitmap that loads is read back
// through GetDIBits as 32-bit rows and drawn onto a small memory DC.
//
// Input: [0] flags: bit 0 a packed bitmap rather than a file, bits 1-2 the size asked of
// LoadImageW (its own, 16 x 16, 7 x 300, 1 x 1); then the bytes.
#include <windows.h>
#include <winplat/gdi.h>

#include <cstdlib>
#include <vector>

#include "../support/fuzz_support.h"
#include "bitmaps.h"

namespace {

// The pixels a header announces, read as gdi32 reads them; 0 when there is no header to read.
uint64_t AnnouncedPixels(const uint8_t* bytes, size_t size, bool fileHeader) {
  const size_t at = fileHeader ? sizeof(BITMAPFILEHEADER) : 0;
  if (size < at + sizeof(BITMAPCOREHEADER)) return 0;
  DWORD headerSize;
  std::memcpy(&headerSize, bytes + at, 4);
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER h;
    std::memcpy(&h, bytes + at, sizeof h);
    return uint64_t{h.bcWidth} * h.bcHeight;
  }
  if (size < at + sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes + at, sizeof h);
  return static_cast<uint64_t>(std::llabs(h.biWidth)) * static_cast<uint64_t>(std::llabs(h.biHeight));
}

void ReadBack(HBITMAP bitmap) {
  int width = 0, height = 0;
  std::vector<DWORD> pixels;
  if (!user32::read_bitmap_pixels(bitmap, &width, &height, &pixels, 1 << 16, 1 << 16)) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, 24, 24);
  HGDIOBJ oldTarget = SelectObject(target, surface);
  HGDIOBJ oldSource = SelectObject(dc, bitmap);
  StretchBlt(target, 0, 0, 24, 24, dc, 0, 0, width, height, SRCCOPY);
  SelectObject(dc, oldSource);
  SelectObject(target, oldTarget);
  DeleteObject(surface);
  DeleteDC(target);
  DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  const bool packed = flags & 1;
  // A header may ask for any size its coded bits then fill with a few bytes; gdi32 makes the
  // whole bitmap as Windows does. Such sizes only measure the allocator.
  if (AnnouncedPixels(in.rest(), in.left(), !packed) > (16u << 20)) return 0;
  HBITMAP bitmap = nullptr;
  if (packed) {
    bitmap = winplat::bitmap_from_bmp(in.rest(), in.left(), false);
  } else {
    static const SIZE kSizes[] = {{0, 0}, {16, 16}, {7, 300}, {1, 1}};
    const SIZE want = kSizes[(flags >> 1) & 3];
    fuzzsupport::WriteHostFile(fuzzsupport::Root().host("fuzz/image.bmp"), in.rest(), in.left());
    bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\fuzz\\image.bmp", IMAGE_BITMAP, want.cx, want.cy,
                                             LR_LOADFROMFILE));
  }
  if (!bitmap) return 0;
  ReadBack(bitmap);
  DeleteObject(bitmap);
  return 0;
}
