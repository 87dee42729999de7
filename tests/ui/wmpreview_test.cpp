// The watermark preview drawn into a control: its paper, the outline colours of a monochrome job
// and of the darkness levels, and bitmap watermarks turned grey pixel by pixel.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "langres.h"
#include "watermark.h"

namespace {

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { DestroyWindow(hwnd_); }
  // The colours of the control's pixels after painting a record.
  std::set<COLORREF> Paint(const WatermarkData& wm, BOOL colour) {
    PaintWatermarkPreview(hwnd_, 1, colour, &wm, u"Printer");
    std::set<COLORREF> seen;
    HDC dc = GetDC(hwnd_);
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 240; ++x) seen.insert(GetPixel(dc, x, y));
    ReleaseDC(hwnd_, dc);
    return seen;
  }
  // The user's interface language, which sets the right-to-left flag as the language library is chosen.
  static void ChooseLanguage(const char* uiLanguage) {
    WCHAR file[64];
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", uiLanguage));
    ASSERT_TRUE(LanguageSuffix(nullptr, file, ARRAYSIZE(file)));
  }
  COLORREF At(int x, int y) {
    HDC dc = GetDC(hwnd_);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd_, dc);
    return c;
  }
  winplat::FreshRoot root_;
  HWND hwnd_ = nullptr;
};

WatermarkData Text(WORD border, DWORD colour, SHORT darkness) {
  WatermarkData wm{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 1;
  std::memcpy(wm.PageWMText, u"DRAFT", 10);
  std::memcpy(wm.PageWMTypeface, u"Arial", 10);
  wm.PageWMSize = 72;
  wm.PageWMBorder = border;
  wm.PageWMPosition = 5;
  wm.PageWMColor = colour;
  wm.PageWMDarkness = darkness;
  return wm;
}

TEST_F(Preview, PaperFrameAndOutlineColours) {
  // A red frame on a monochrome job previews in the grey of (255 + 0 + 0) / 3; the text in the
  // grey of its darkness.
  const auto mono = Paint(Text(2, 0x0000FF, 2), FALSE);
  EXPECT_TRUE(mono.count(0x555555));
  EXPECT_TRUE(mono.count(0x606060));
  EXPECT_FALSE(mono.count(0x0000FF));
  EXPECT_EQ(At(2, 2), 0x646464u);  // the paper's frame
  EXPECT_EQ(At(6, 6), 0xFFFFFFu);  // the paper
  const auto colour = Paint(Text(1, 0x0000FF, 0), TRUE);
  EXPECT_TRUE(colour.count(0x0000FF));
  EXPECT_TRUE(colour.count(0xC0C0C0));
  // Any other darkness draws black, frame included.
  const auto other = Paint(Text(2, 0x0000FF, 7), TRUE);
  EXPECT_TRUE(other.count(0x000000));
  EXPECT_FALSE(other.count(0x0000FF));
}

TEST_F(Preview, AMonochromeBitmapIsGreyEverywhere) {
  // 33 pixels a row: rows with filler bytes, which a conversion stepping by a screen bitmap's rows
  // leaves partly red.
  const std::vector<uint8_t> b = bitmappng::EncodeBmp(bitmappng::Pixels{33, 21, std::vector<uint32_t>(33 * 21, 0xFF0000)}, 0);
  std::ofstream(root_.host("Windows/Temp/red.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  WatermarkData wm{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 2;
  std::u16string path = u"C:\\Windows\\Temp\\red.bmp";
  path.copy(wm.PageWMFileName, path.size());
  wm.PageWMScale = 300;
  wm.PageWMPosition = 5;
  const auto seen = Paint(wm, FALSE);
  const COLORREF grey = (27 * 255 / 256) * 0x010101u;
  EXPECT_TRUE(seen.count(grey));
  // (The control's own black shows around the paper's frame.)
  for (COLORREF c : seen) EXPECT_TRUE(c == grey || c == 0xFFFFFF || c == 0x646464 || c == 0) << std::hex << c;
}

TEST_F(Preview, ARightToLeftInterfaceMirrorsThePreview) {
  // A framed text watermark in the top-left ninth: in a right-to-left interface the preview stands
  // for a mirrored page, so its red frame lies in the top-right ninth instead.
  WatermarkData wm = Text(1, 0x0000FF, 0);
  wm.PageWMSize = 24;
  wm.PageWMPosition = 1;
  auto inkCentre = [&] {
    PaintWatermarkPreview(hwnd_, 1, TRUE, &wm, u"Printer");
    HDC dc = GetDC(hwnd_);
    long sum = 0, n = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 240; ++x)
        if (GetPixel(dc, x, y) == 0x0000FF) sum += x, ++n;
    ReleaseDC(hwnd_, dc);
    return n ? sum / n : -1;
  };
  ChooseLanguage("0x0409");
  ASSERT_FALSE(LanguageIsRightToLeft());
  const long ltr = inkCentre();
  ChooseLanguage("0x0401");
  ASSERT_TRUE(LanguageIsRightToLeft());
  const long rtl = inkCentre();
  ChooseLanguage("0x0409");
  ASSERT_GT(ltr, 0);
  EXPECT_LT(ltr, 240 / 3);
  EXPECT_GT(rtl, 240 * 2 / 3);
}

TEST_F(Preview, ARightToLeftPreviewKeepsItsTextReadable) {
  // The mirrored preview moves the text to the mirrored place but draws its letters as they read:
  // the ink there matches the left-to-right preview's ink as it is, not its mirror image.
  WatermarkData wm = Text(0, 0, 3);
  wm.PageWMSize = 36;
  wm.PageWMPosition = 1;
  struct Ink {
    std::vector<bool> at = std::vector<bool>(240 * 320);
    RECT box{240, 320, -1, -1};
    bool operator()(long x, long y) const { return x >= 0 && x < 240 && y >= 0 && y < 320 && at[y * 240 + x]; }
  };
  auto paint = [&] {
    PaintWatermarkPreview(hwnd_, 1, TRUE, &wm, u"Printer");
    Ink ink;
    HDC dc = GetDC(hwnd_);
    for (int y = 5; y < 315; ++y)  // inside the paper's frame
      for (int x = 5; x < 235; ++x)
        if (GetPixel(dc, x, y) != 0xFFFFFF) {
          ink.at[y * 240 + x] = true;
          ink.box = RECT{std::min<LONG>(ink.box.left, x), std::min<LONG>(ink.box.top, y),
                         std::max<LONG>(ink.box.right, x), std::max<LONG>(ink.box.bottom, y)};
        }
    ReleaseDC(hwnd_, dc);
    return ink;
  };
  ChooseLanguage("0x0409");
  const Ink ltr = paint();
  ChooseLanguage("0x0401");
  const Ink rtl = paint();
  ChooseLanguage("0x0409");
  ASSERT_GE(ltr.box.right, ltr.box.left);
  ASSERT_LT(ltr.box.right, 120);  // the top-left ninth...
  // ...mirrored through the control's width.
  EXPECT_NEAR(rtl.box.left, 239 - ltr.box.right, 2);
  EXPECT_NEAR(rtl.box.right, 239 - ltr.box.left, 2);
  EXPECT_NEAR(rtl.box.top, ltr.box.top, 1);
  long asDrawn = 0, asMirrored = 0, inked = 0;
  for (long y = ltr.box.top; y <= ltr.box.bottom; ++y)
    for (long d = 0; d <= ltr.box.right - ltr.box.left; ++d) {
      const bool seen = rtl(rtl.box.left + d, y);
      inked += seen;
      asDrawn += seen != ltr(ltr.box.left + d, y);
      asMirrored += seen != ltr(ltr.box.right - d, y);
    }
  ASSERT_GT(inked, 20);
  EXPECT_LT(asDrawn * 10, inked) << "differs from the text as drawn in " << asDrawn << " of " << inked;
  EXPECT_LT(asDrawn * 3, asMirrored);
}

TEST(LightenTable, KeepsTheEndsAndLightens) {
  BYTE t[256];
  BuildLightenTable(t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  for (int i = 1; i < 255; ++i) EXPECT_GE(t[i], i);
  EXPECT_EQ(t[128], static_cast<BYTE>(std::pow(128, 0.3125) / (std::pow(255, 0.3125) / 255)));
}

}  // namespace
