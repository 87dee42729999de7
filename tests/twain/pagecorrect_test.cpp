// The corrections of a page in the page store: exact turns in strips at every depth, the disk
// test before them, the deskew of a page laid askew and the crop of a card on white glass, each
// checked on the pixels the store holds afterwards.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>

#include "image.h"
#include "modelini.h"
#include "pagecorrect.h"
#include "testpages.h"
#include "twain_test_util.h"

namespace {

using namespace testpages;

// The store's bytes.
Bytes StoreBytes(CImage& image) {
  Data_MapFile* store = image.GetMapFile();
  if (!store) return {};
  BYTE* data = nullptr;
  LPVOID view = image.MapRows(0, static_cast<SIZE_T>(store->GetSize()), &data);
  if (!view) return {};
  Bytes out(data, data + store->GetSize());
  image.UnmapRows(view);
  return out;
}

void Fill(CImage& image, const Bytes& px) {
  BYTE* data = nullptr;
  LPVOID view = image.MapRows(0, px.size(), &data);
  ASSERT_NE(view, nullptr);
  std::memcpy(data, px.data(), px.size());
  image.UnmapRows(view);
}

// A page of 8 or 24 bits in a store, or one of 1 bit (from grey, dark below 128 is 0).
void Store(CImage& image, const Page& p, int dpi, bool oneBit = false) {
  ASSERT_EQ(image.CreateMapped(oneBit ? 1 : p.channels, oneBit ? 1 : 8, p.w, p.h, dpi, dpi), 1);
  if (!oneBit) return Fill(image, p.px);
  const size_t row = (p.w + 7) / 8;
  Bytes bits(row * p.h, 0);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.px[static_cast<size_t>(y) * p.w * p.channels + x * p.channels] >= 128) bits[y * row + x / 8] |= 0x80 >> (x % 8);
  Fill(image, bits);
}

// The scan's description of a page.
ScanPage PageOf(const Page& p, int colorMode) {
  ScanPage page;
  page.width = p.w;
  page.height = p.h;
  page.colorMode = colorMode;
  return page;
}

class PageCorrection : public twaintest::StagedModelTest {};

// Pixel (x, y) of packed rows as a number.
uint32_t At(const Bytes& px, int width, int bits, int x, int y) {
  const size_t row = (static_cast<size_t>(width) * bits + 7) / 8;
  const BYTE* r = &px[y * row];
  if (bits == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
  uint32_t v = 0;
  for (int k = 0; k < bits / 8; ++k) v = v << 8 | r[x * bits / 8 + k];
  return v;
}

// Wider and longer than a strip of 500 lines, of odd width: every strip boundary is crossed.
TEST_F(PageCorrection, TurnsInStripsAreExactAtEveryDepth) {
  constexpr int W = 1203, H = 611;
  for (int bits : {1, 8, 24})
    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << angle << " degrees");
      const size_t row = (static_cast<size_t>(W) * bits + 7) / 8;
      Bytes px(row * H);
      for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>((i * 2654435761u) >> 11);
      if (bits == 1 && W % 8)
        for (int y = 0; y < H; ++y) px[y * row + row - 1] &= static_cast<BYTE>(0xFF00 >> (W % 8));
      CImage image;
      ASSERT_EQ(image.CreateMapped(bits == 24 ? 3 : 1, bits == 1 ? 1 : 8, W, H, 150, 150), 1);
      Fill(image, px);
      ASSERT_EQ(RotateMappedPage(image, bits, W, H, angle), 1);
      const bool quarter = angle != 180;
      const int nw = quarter ? H : W, nh = quarter ? W : H;
      const Bytes got = StoreBytes(image);
      ASSERT_EQ(got.size(), (static_cast<size_t>(nw) * bits + 7) / 8 * nh);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Clockwise: the first column, read bottom to top, becomes the first row.
          const int tx = angle == 90 ? H - 1 - y : angle == 270 ? y : W - 1 - x;
          const int ty = angle == 90 ? x : angle == 270 ? W - 1 - x : H - 1 - y;
          ASSERT_EQ(At(got, nw, bits, tx, ty), At(px, W, bits, x, y)) << x << "," << y;
        }
    }
}

// The disk test counts a one-bit row as (width + 7) / 8 bytes padded to 4; a turn it refuses
// leaves the page.
TEST_F(PageCorrection, TooLittleDiskRefusesTheTurnAndKeepsThePage) {
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", "100000"));
  EXPECT_EQ(CheckDiskForImage(1, 992, 806), 1);  // 124 x 806 bytes
  EXPECT_EQ(CheckDiskForImage(1, 992, 807), 0);
  EXPECT_EQ(CheckDiskForImage(1, 993, 784), 0);  // 128 x 784 bytes
  EXPECT_EQ(CheckDiskForImage(8, 50000, 2), 1);
  EXPECT_EQ(CheckDiskForImage(24, 100000, 100000), 0);  // past 32 bits
  // The page is stored while the disk has room (its store takes its room when it is made).
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", ""));
  CImage image;
  Store(image, TextPage(75, 1), 75);
  const Bytes before = StoreBytes(image);
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", "1000"));
  EXPECT_EQ(RotateMappedPage(image, 8, image.GetWidth(), image.GetHeight(), 90), 0);
  EXPECT_EQ(StoreBytes(image), before);
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", ""));
}

// A page laid 4 degrees askew comes out straight, by the OpenCV deskew (models with the automatic
// deskew option) and by the built-in one; at 1,200 dpi nothing is done.
TEST_F(PageCorrection, DeskewStraightensAPageLaidAskew) {
  for (bool openCv : {false, true})
    for (int channels : {1, 3}) {
      SCOPED_TRACE(testing::Message() << (openCv ? "OpenCV" : "built-in") << ", " << channels << " channels");
      twaintest::WriteKey(u"TWAIN", u"HasAutoRotate", openCv ? u"TRUE" : u"FALSE");
      const Page skewed = Turned(TextPage(150, channels), 4);
      ASSERT_NEAR(MeasuredSkew(skewed), 4, 0.3);
      CImage image;
      Store(image, skewed, 150);
      const ScanPage page = PageOf(skewed, channels == 3 ? 2 : 1);
      AutoRotate(image, page, page.colorMode, 150);
      const Page out{skewed.w, skewed.h, channels, StoreBytes(image)};
      ASSERT_EQ(out.px.size(), skewed.px.size());
      EXPECT_LT(std::abs(MeasuredSkew(out)), 1.0);
      EXPECT_EQ(image.GetWidth(), skewed.w);
      EXPECT_EQ(image.GetHeight(), skewed.h);
    }
  const Page skewed = Turned(TextPage(150, 1), 4);
  CImage image;
  Store(image, skewed, 150);
  AutoRotate(image, PageOf(skewed, 1), 1, 1200);
  EXPECT_EQ(StoreBytes(image), skewed.px);
}

// A card on white glass: the store then holds the card alone at the size the image reports, all
// of its ink kept; the OpenCV crop's rows are whole bytes of eight pixels, white past the card.
TEST_F(PageCorrection, CropLeavesTheCardAloneAtTheImagesSize) {
  for (bool openCv : {true, false})
    for (int channels : {1, 3}) {
      SCOPED_TRACE(testing::Message() << (openCv ? "OpenCV" : "built-in") << ", " << channels << " channels");
      g_bHasAutoCrop = openCv;
      Page glass = White(1240, 1753, channels);
      PutCard(glass, 150, 301, 203);
      CImage image;
      Store(image, glass, 150);
      ScanPage page = PageOf(glass, channels == 3 ? 2 : 1);
      AutoCrop(image, page, 8 * channels, page.colorMode, 150);
      const int w = image.GetWidth(), h = image.GetHeight();
      EXPECT_LT(w, glass.w / 2);
      EXPECT_LT(h, glass.h / 3);
      EXPECT_GE(w, 856 * 150 / 254);
      EXPECT_GE(h, 540 * 150 / 254);
      const Bytes got = StoreBytes(image);
      ASSERT_EQ(got.size(), static_cast<size_t>(w) * channels * h);
      EXPECT_EQ(DarkCount(got, channels), DarkCount(glass.px, channels));
      if (openCv)
        EXPECT_EQ(w % 8, 0);
      else
        EXPECT_EQ(std::pair(page.width, page.height), std::pair(w, h));
    }
  // One-bit pages are refused by the OpenCV detector and stay whole.
  g_bHasAutoCrop = 1;
  Page glass = White(1240, 1753, 1);
  PutCard(glass, 150, 301, 203);
  CImage image;
  Store(image, glass, 150, true);
  const Bytes before = StoreBytes(image);
  ScanPage page = PageOf(glass, 0);
  AutoCrop(image, page, 1, 0, 150);
  EXPECT_EQ(StoreBytes(image), before);
  EXPECT_EQ(image.GetWidth(), glass.w);
  g_bHasAutoCrop = 0;
}

// APP mode's save settings learn what the OpenCV crop did: the size it cut the card to, or no
// crop for a page the detector refuses (a one-bit page), which commits nothing.
class RecordedSave : public ISaveSettings {
 public:
  void CommitSaveSettings(BOOL bNoRefresh) override {
    ++commits;
    noRefresh = bNoRefresh;
  }
  int commits = 0;
  BOOL noRefresh = FALSE;
};

TEST_F(PageCorrection, TheOpenCvCropTellsTheSaveSettingsWhatItCut) {
  g_bHasAutoCrop = 1;
  for (bool oneBit : {false, true}) {
    SCOPED_TRACE(oneBit);
    Page glass = White(1240, 1753, 1);
    PutCard(glass, 150, 301, 203);
    CImage image;
    Store(image, glass, 150, oneBit);
    ScanPage page = PageOf(glass, oneBit ? 0 : 1);
    RecordedSave save;
    AutoCrop(image, page, oneBit ? 1 : 8, page.colorMode, 150, &save);
    EXPECT_EQ(save.m_ImgSaveSettings.bAutoCrop, !oneBit);
    EXPECT_EQ(save.commits, oneBit ? 0 : 1);
    if (!oneBit) {
      EXPECT_TRUE(save.noRefresh);  // the scan thread leaves the panel alone
      EXPECT_EQ(save.m_ImgSaveSettings.clipwidth, image.GetWidth());
      EXPECT_EQ(save.m_ImgSaveSettings.clipheight, image.GetHeight());
      EXPECT_LT(save.m_ImgSaveSettings.clipwidth, glass.w / 2);
    }
  }
  g_bHasAutoCrop = 0;
}

}  // namespace
