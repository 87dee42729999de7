// The bitmap of an in-memory page image: its header, colour table and bottom-up rows in every
// mode, the same bitmap when memory is short and the pixels wait in a work file, and the page
// kept whole when even then no bitmap can be had.
#include <windows.h>
#include <winplat/memory.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "dshelpers.h"
#include "image.h"
#include "dib.h"
#include "twain_test_util.h"

namespace {

using Bytes = std::vector<BYTE>;

class ImageDib : public twaintest::CoreTest {
 protected:
  void TearDown() override {
    winplat::set_file_step_hook(nullptr);
    winplat::clear_allocation_failure();
    twaintest::CoreTest::TearDown();
  }
};

constexpr int kW = 13, kH = 7, kDpi = 300;

// An in-memory image of kW x kH pixels with detail in every byte; its pixels.
Bytes Make(CImage& image, int mode) {
  EXPECT_EQ(image.Create(mode == 2 ? 3 : 1, mode == 0 ? 1 : 8, kW, kH, kDpi, kDpi), 1);
  const size_t row = mode == 0 ? (kW + 7) / 8 : mode == 1 ? kW : 3 * kW;
  Bytes px(row * kH);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>(i * 37 + 11);
  std::memcpy(image.GetBits(), px.data(), px.size());
  return px;
}

Bytes Take(HGLOBAL block) {
  if (!block) return {};
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(block));
  Bytes b(p, p + GlobalSize(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return b;
}

// The bitmap of those pixels, built from the layout of a DIB: padded bottom-up rows in B, G, R.
Bytes ExpectedDib(const Bytes& px, int mode) {
  const int bits = mode == 0 ? 1 : mode == 1 ? 8 : 24;
  const size_t row = (static_cast<size_t>(kW) * bits + 7) / 8, stride = (row + 3) / 4 * 4;
  const size_t colours = mode == 0 ? 2 : mode == 1 ? 256 : 0;
  Bytes dib(40 + 4 * colours + stride * kH, 0);
  BITMAPINFOHEADER h = {};
  h.biSize = 40;
  h.biWidth = kW;
  h.biHeight = kH;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biSizeImage = static_cast<DWORD>(stride * kH);
  h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;  // 300 dpi
  std::memcpy(dib.data(), &h, sizeof h);
  for (size_t i = 0; i < colours; ++i) {
    const BYTE v = static_cast<BYTE>(colours == 2 ? i * 255 : i);
    const BYTE entry[4] = {v, v, v, 0};
    std::memcpy(&dib[40 + 4 * i], entry, 4);
  }
  for (int y = 0; y < kH; ++y) {
    BYTE* out = &dib[40 + 4 * colours + (kH - 1 - y) * stride];
    std::memcpy(out, &px[y * row], row);
    if (bits == 24)
      for (size_t x = 0; x < row; x += 3) std::swap(out[x], out[x + 2]);
  }
  return dib;
}

bool SpillFileExists() {
  return GetFileAttributesW(GetTmpDataPath(u"temp.bin").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every mode, with memory at hand and with memory short at first: the same bitmap, and no work
// file left. After the spill the image has given up its pixels.
TEST_F(ImageDib, EachModeGivesItsBitmapWithOrWithoutTheWorkFile) {
  for (int mode : {0, 1, 2}) {
    for (bool shortOfMemory : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (shortOfMemory ? ", spilled" : ""));
      CImage image;
      const Bytes px = Make(image, mode);
      if (shortOfMemory) winplat::fail_nth_allocation(1);
      EXPECT_EQ(Take(MakeImageDIB(image, kW, kH, mode, kDpi, nullptr)), ExpectedDib(px, mode));
      EXPECT_EQ(image.GetBits() == nullptr, shortOfMemory);
      EXPECT_FALSE(SpillFileExists());
    }
  }
}

// The bitmap cannot be had even after the pixels went to the work file: they come back, and
// the work file goes.
TEST_F(ImageDib, NoRoomEvenAfterTheSpillLeavesThePageWhole) {
  CImage image;
  const Bytes px = Make(image, 2);
  winplat::fail_nth_allocation(1);
  // The next allocation after the spill's write fails too.
  winplat::set_file_step_hook([](winplat::FileStep, HANDLE, const void*, DWORD) -> DWORD {
    winplat::fail_nth_allocation(1);
    return 0;
  });
  EXPECT_EQ(MakeImageDIB(image, kW, kH, 2, kDpi, nullptr), nullptr);
  winplat::set_file_step_hook(nullptr);
  ASSERT_NE(image.GetBits(), nullptr);
  EXPECT_EQ(Bytes(image.GetBits(), image.GetBits() + px.size()), px);
  EXPECT_FALSE(SpillFileExists());
}

// With a file name the bitmap goes to a BMP file and no block comes back.
TEST_F(ImageDib, WithAFileNameTheBitmapIsWrittenAsABmpFile) {
  CImage image;
  const Bytes px = Make(image, 1);
  EXPECT_EQ(MakeImageDIB(image, kW, kH, 1, kDpi, u"C:\\page.bmp"), nullptr);
  std::ifstream f(root_.host("page.bmp"), std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const Bytes dib = ExpectedDib(px, 1);
  ASSERT_EQ(file.size(), 14 + dib.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  DWORD size = 0, offBits = 0;
  std::memcpy(&size, &file[2], 4);
  std::memcpy(&offBits, &file[10], 4);
  EXPECT_EQ(size, file.size());
  EXPECT_EQ(offBits, 14u + 1064u);
  EXPECT_EQ(Bytes(file.begin() + 14, file.end()), dib);
}

// A size beyond the image, or a mode the image is not in, gives no bitmap.
TEST_F(ImageDib, ASizeOrModeTheImageDoesNotHaveGivesNone) {
  CImage image;
  Make(image, 1);
  EXPECT_EQ(MakeImageDIB(image, kW + 1, kH, 1, kDpi, nullptr), nullptr);
  EXPECT_EQ(MakeImageDIB(image, kW, kH + 1, 1, kDpi, nullptr), nullptr);
  EXPECT_EQ(MakeImageDIB(image, kW, kH, 2, kDpi, nullptr), nullptr);
  EXPECT_EQ(MakeImageDIB(image, 0, kH, 1, kDpi, nullptr), nullptr);
}

}  // namespace
