// The animated picture control: pictures made here, loaded from memory blocks, and what the
// control's off-screen bitmap holds afterwards.
#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pictureex.h"

namespace {

using Bytes = std::vector<BYTE>;

template <typename T>
void put(Bytes& out, T v) {
  for (size_t i = 0; i < sizeof v; ++i) out.push_back(static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i)));
}

// A 24-bit bottom-up BMP file of width x height pixels, pixel(x, y) giving each colour.
template <typename F>
Bytes MakeBmp(int width, int height, F pixel) {
  const int stride = (width * 3 + 3) & ~3;
  Bytes b;
  put<uint16_t>(b, 0x4D42);
  put<uint32_t>(b, static_cast<uint32_t>(54 + stride * height));
  put<uint32_t>(b, 0);
  put<uint32_t>(b, 54);
  put<uint32_t>(b, 40);
  put<int32_t>(b, width);
  put<int32_t>(b, height);
  put<uint16_t>(b, 1);
  put<uint16_t>(b, 24);
  for (int i = 0; i < 6; ++i) put<uint32_t>(b, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF c = pixel(x, y);
      b.push_back(GetBValue(c));
      b.push_back(GetGValue(c));
      b.push_back(GetRValue(c));
    }
    for (int pad = width * 3; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// A movable global block holding bytes, freed with the holder.
class Block {
 public:
  explicit Block(const Bytes& bytes) : h_(GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size())) {
    void* p = GlobalLock(h_);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h_);
  }
  ~Block() { GlobalFree(h_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  HGLOBAL get() const { return h_; }

 private:
  HGLOBAL h_;
};

class PictureEx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.CreateEx(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(control_.Create(u"", WS_CHILD | WS_VISIBLE, CRect(5, 5, 6, 6), &host_, 1134));
  }
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
    CWnd::DeleteTempMap();
  }
  BOOL LoadBytes(const Bytes& bytes) {
    Block block(bytes);
    return control_.Load(block.get(), static_cast<DWORD>(bytes.size()));
  }
  COLORREF Shown(int x, int y) const { return GetPixel(control_.GetOffscreenDC(), x, y); }

  winplat::FreshRoot root_{true};
  winplat::VirtualClock clock_;
  CWnd host_;
  CPictureEx control_;
};

COLORREF Checker(int x, int y) { return (x + y) % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255); }

TEST_F(PictureEx, BmpLoadsAtItsOwnSizeAndDrawsOnceWithoutThread) {
  ASSERT_TRUE(LoadBytes(MakeBmp(7, 5, Checker)));
  EXPECT_FALSE(control_.IsGIF());
  EXPECT_EQ(control_.GetSize().cx, 7);
  EXPECT_EQ(control_.GetSize().cy, 5);
  CRect r;
  control_.GetClientRect(&r);
  EXPECT_EQ(r.Size(), CSize(7, 5));
  EXPECT_TRUE(control_.Draw());
  EXPECT_FALSE(control_.IsPlaying());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(Shown(x, y), Checker(x, y)) << x << "," << y;
}

}  // namespace
