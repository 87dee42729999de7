// The bitmap of a page as the native and file transfers hand it over: one movable block of a
// 40-byte header, the colour table (2 or 256 grey entries) and the rows bottom-up, each padded
// to 4 bytes, colour in B, G, R order; and the BMP file of such a block.
#pragma once

#include <windows.h>

#include "image.h"

// Bits of a pixel in colour mode 0 (black and white), 1 (grey) or 2 (colour).
inline int BitsOf(int colorMode) { return colorMode == 0 ? 1 : colorMode == 1 ? 8 : 24; }

// Bytes of one stored row of a page width pixels wide in colour mode 0, 1 or 2.
ULONGLONG StoredRowBytes(int width, int colorMode);

struct DibLayout {
  ULONGLONG rowBytes, stride, header, total;  // stored row, padded row, header and table, block
  int bits;
};
// The layout of a width x length bitmap in a colour mode; false when it would pass what a DIB
// (and a BMP file's 32-bit sizes) can hold.
bool DibLayoutOf(int width, int length, int colorMode, DibLayout* layout);

// Where the rows of a bitmap come from: rows [top, top + count) of the page, top-down, each
// Stride() bytes apart; null when they cannot be read. The rows stay valid until the next call.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const BYTE* Rows(ULONGLONG top, ULONGLONG count) = 0;
  virtual ULONGLONG Stride() const = 0;
};

// The page store's rows, through one view at a time.
class StoreRows : public RowSource {
 public:
  StoreRows(CImage& image, ULONGLONG rowBytes) : image_(image), rowBytes_(rowBytes) {}
  ~StoreRows() override;
  StoreRows(const StoreRows&) = delete;
  StoreRows& operator=(const StoreRows&) = delete;
  const BYTE* Rows(ULONGLONG top, ULONGLONG count) override;
  ULONGLONG Stride() const override { return rowBytes_; }

 private:
  void Release();
  CImage& image_;
  ULONGLONG rowBytes_;
  LPVOID view_ = nullptr;
};

// Header, colour table (its count in the header when countColours) and bottom-up rows of the
// page into block, every byte of which it writes (the rows' padding 0). false when the source
// fails.
bool FillDib(BYTE* block, int width, int length, const DibLayout& l, int xdpi, int ydpi, bool countColours,
             RowSource& source);
// The block of a bitmap as a BMP file; false when it cannot be written (nothing is left behind).
bool WriteDibFile(HGLOBAL block, const DibLayout& l, LPCWSTR file);

// The bitmap of an in-memory page image (width x height pixels of its top-left, colour mode 0, 1
// or 2), the header's colour count left 0. When memory is short the pixels wait in a work file
// while their memory makes room; the image then keeps no pixels once the bitmap is made, and all
// of them when it cannot be. With a file name the bitmap is written there as a BMP file and null
// returned; null also when it cannot be made.
HGLOBAL MakeImageDIB(CImage& image, int width, int height, int colorMode, int dpi, LPCWSTR file);
