// The blit hooks' routing: which ROP4 values are recorded as images (and with which ROP3), which
// as brush fills, which draw nothing or are refused, and which go through the fallback; and the
// fallbacks' source rectangles, which never reach outside the source bitmap.
#include <windows.h>
#include <winddi.h>
#include <winplat/gdiengine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emit_test_util.h"
#include "geometry.h"
#include "hooks.h"
#include "image.h"

namespace {

using winplat::EngineBrush;
using winplat::PaletteFormat;

class BlitRouting : public EmitTest {
 protected:
  void SetUp() override {
    EmitTest::SetUp();
    target_ = Surface(pdev_);
    target_.iType = STYPE_DEVICE;
    target_.iBitmapFormat = BMF_24BPP;
    target_.sizlBitmap = pdev_->szLogicalPage;
    brush_ = std::make_unique<EngineBrush>(EngineBrush::solid(RGB(0, 0, 255), PaletteFormat::bgr()));
  }

  // A top-down 24-bit source bitmap of w x h pixels, all of one colour.
  SURFOBJ Source(LONG w, LONG h, BYTE value) {
    bits_.assign(static_cast<size_t>(w) * 3 * static_cast<size_t>(h), value);
    SURFOBJ s{};
    s.iType = STYPE_BITMAP;
    s.iBitmapFormat = BMF_24BPP;
    s.sizlBitmap = SIZEL{w, h};
    s.lDelta = w * 3;
    s.pvBits = bits_.data();
    s.pvScan0 = bits_.data();
    s.cjBits = static_cast<ULONG>(bits_.size());
    return s;
  }

  // The page so far, and a fresh page for the next case.
  pagerecord::Page Next() {
    pagerecord::Page page = Finish();
    Capture().pages.clear();
    StartPage(pdev_);
    return page;
  }

  // The descriptor an image command points at.
  static ImageDescriptor Descriptor(const pagerecord::Page& page, const BandCommand& cmd) {
    const McmdBitBlt b = BandCommandAs<McmdBitBlt>(cmd);
    ImageDescriptor d{};
    std::memcpy(&d, page.stream(META_STREAM_BITBLT) + b.dwDescriptorOffset, sizeof d);
    return d;
  }

  SURFOBJ target_{};
  std::unique_ptr<EngineBrush> brush_;
  std::vector<BYTE> bits_;
};

// Every group of the ROP4 table takes its own way.
TEST_F(BlitRouting, EachRop4GroupTakesItsWay) {
  enum Way { kImage, kFill, kNothing, kRefused, kViaStretch };
  const struct {
    ROP4 rop4;
    bool mask;
    Way way;
    BYTE rop3;  // of the recorded image
  } cases[] = {
      {0xCCCC, false, kImage, 0xCC},      {0x6666, false, kImage, 0x66},      {0x3333, false, kImage, 0x33},
      {0x88AA, false, kImage, 0xAA},      {0xB8B8, false, kImage, 0xB8},      {0x00B8, false, kImage, 0xB8},
      {0xF0F0, false, kFill, 0},          {0x5A5A, false, kFill, 0},          {0xAAAA, false, kNothing, 0},
      {0xBABA, false, kRefused, 0},       {0x6969, false, kImage, 0x69},      {0xCCAA, true, kViaStretch, 0xCC},
      {0xA5A5, false, kImage, 0xA5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rop4));
    SURFOBJ src = Source(40, 30, 0);
    SURFOBJ mask = Source(40, 30, 0xFF);
    mask.iBitmapFormat = BMF_1BPP;
    RECTL target{100, 300, 140, 330};
    POINTL at{0, 0};
    TakeLines();
    const BOOL ok = DrvBitBlt(&target_, &src, c.mask ? &mask : nullptr, nullptr, nullptr, &target, &at,
                              c.mask ? &at : nullptr, brush_->get(), &at, c.rop4);
    const std::vector<std::string> lines = HookLines(TakeLines());
    const pagerecord::Page page = Next();
    const auto images = CommandsWithOp(page, MCMD_OP_BITBLT);
    const auto colours = CommandsWithOp(page, MCMD_OP_COLOR_ROP);
    EXPECT_EQ(ok, c.way != kRefused);
    if (c.way == kRefused) {
      EXPECT_TRUE(lines.empty()) << "a refused blit writes no trace line";
    }
    const bool viaStretch =
        std::find(lines.begin(), lines.end(), "====Core==== Entering DrvStretchBlt") != lines.end();
    EXPECT_EQ(viaStretch, c.way == kViaStretch);
    if (c.way == kImage || c.way == kViaStretch) {
      ASSERT_FALSE(images.empty());
      ASSERT_FALSE(colours.empty());
      EXPECT_EQ(BandCommandAs<McmdColorRop>(colours.front().cmd).bRop3, c.rop3);
      const ImageDescriptor d = Descriptor(page, images.front().cmd);
      RECTL mapped = target;
      MapRect(pdev_, &mapped);
      EXPECT_EQ(d.wX, mapped.left);
      EXPECT_EQ(d.wWidth, 40);
    } else {
      EXPECT_TRUE(images.empty());
    }
    if (c.way == kFill) {
      EXPECT_FALSE(PageCommands(page).empty());
    }
    if (c.way == kNothing || c.way == kRefused) {
      EXPECT_TRUE(PageCommands(page).empty());
    }
  }
}

// A fallback's source rectangle that runs past the source bitmap is cut to it, and the target
// with it: only the part the bitmap holds is recorded, at the place it was drawn.
TEST_F(BlitRouting, FallbackSourceIsCutToTheBitmap) {
  SURFOBJ src = Source(16, 16, 0);
  SURFOBJ mask = Source(16, 16, 0xFF);
  mask.iBitmapFormat = BMF_1BPP;
  RECTL target{200, 200, 216, 216};
  POINTL at{10, 12};
  ASSERT_TRUE(DrvBitBlt(&target_, &src, &mask, nullptr, nullptr, &target, &at, &at, brush_->get(), &at, 0xCCAA));
  const pagerecord::Page page = Next();
  const auto images = CommandsWithOp(page, MCMD_OP_BITBLT);
  ASSERT_EQ(images.size(), 1u);
  const ImageDescriptor d = Descriptor(page, images.front().cmd);
  RECTL mapped = target;
  MapRect(pdev_, &mapped);
  EXPECT_EQ(d.wX, mapped.left);
  EXPECT_EQ(d.wWidth, 6);
  EXPECT_EQ(d.wLines, 4);
}

// A 4-bit source whose translation has fewer entries than a pixel can index is declined, as an
// 8-bit one with fewer than 256 is: no table entry outside the translation is read.
TEST_F(BlitRouting, PalettedSourceWithAShortTranslationIsDeclined) {
  for (ULONG format : {BMF_4BPP, BMF_8BPP}) {
    SURFOBJ src = Source(8, 8, 0xFF);
    src.iBitmapFormat = format;
    src.lDelta = format == BMF_4BPP ? 4 : 8;
    ULONG table[4] = {0, 0xFF0000, 0x00FF00, 0x0000FF};
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TABLE;
    xlo.cEntries = 4;
    xlo.pulXlate = table;
    RECTL target{10, 10, 18, 18};
    POINTL at{0, 0};
    EXPECT_FALSE(RecordBlitImage(pdev_, &src, nullptr, &xlo, &target, &at, nullptr, 0xCC0000)) << format;
  }
  EXPECT_TRUE(CommandsWithOp(Next(), MCMD_OP_BITBLT).empty());
}

// An image is cut into one piece per band it crosses: 600 lines from sheet line 250 with bands of
// 256 lines are pieces of 6, 256, 256 and 82 lines in bands 0 to 3, each piece's descriptor giving
// its first line within its band and its rows' bytes following it.
TEST_F(BlitRouting, ImageIsCutIntoBandPieces) {
  ASSERT_EQ(BandHeight(), 256);
  POINTS origin{0, 0};
  MapPoint(pdev_, &origin);
  ASSERT_EQ(pdev_->bTransformMode, 0);
  std::vector<BYTE> rows(static_cast<size_t>(5) * 3 * 600, 0x40);
  ImageSource src{5, 600, 15, 3, 24, rows.data()};
  ImageColors colours{0, 0xFFFFFF};
  ASSERT_TRUE(EmitBlitImage(pdev_, 10, 250 - origin.y, src, 0, 0, 5, 600, 0xCC0000, nullptr, colours, BMF_24BPP,
                            nullptr));
  const pagerecord::Page page = Next();
  const auto images = CommandsWithOp(page, MCMD_OP_BITBLT);
  ASSERT_EQ(images.size(), 4u);
  struct Piece {
    LONG band;
    WORD yInBand;
    WORD lines;
  };
  const Piece want[] = {{0, 250, 6}, {1, 0, 256}, {2, 0, 256}, {3, 0, 82}};
  for (size_t i = 0; i < 4; ++i) {
    const ImageDescriptor d = Descriptor(page, images[i].cmd);
    EXPECT_EQ(images[i].band, want[i].band);
    EXPECT_EQ(BandCommandAs<McmdBitBlt>(images[i].cmd).bFormat, IMAGE_FORMAT_BGR24);
    EXPECT_EQ(d.wYInBand, want[i].yInBand);
    EXPECT_EQ(d.wLines, want[i].lines);
    EXPECT_EQ(d.wSrcRows, want[i].lines);
    EXPECT_EQ(d.wWidth, 5);
    EXPECT_EQ(d.dwLength, sizeof(ImageDescriptor) + 15u * want[i].lines);
    const BYTE* pixels = page.stream(META_STREAM_BITBLT) + BandCommandAs<McmdBitBlt>(images[i].cmd).dwDescriptorOffset +
                         sizeof(ImageDescriptor);
    EXPECT_EQ(pixels[0], 0x40);
    EXPECT_EQ(pixels[15u * want[i].lines - 1], 0x40);
  }
}

// GDI reading the device surface into a bitmap gets white: the display list cannot be read back,
// so the rectangle of the bitmap is erased to white and the rest is left alone.
TEST_F(BlitRouting, CopyFromTheDeviceSurfaceWhitensTheRectangle) {
  SURFOBJ bitmap = Source(8, 4, 0);
  RECTL rect{2, 1, 5, 3};
  POINTL at{100, 100};
  ASSERT_TRUE(DrvCopyBits(&bitmap, &target_, nullptr, nullptr, &rect, &at));
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      for (LONG b = 0; b < 3; ++b)
        EXPECT_EQ(bits_[static_cast<size_t>(y * 24 + x * 3 + b)], inside ? 0xFF : 0) << x << "," << y;
    }
  EXPECT_TRUE(PageCommands(Next()).empty());
}

}  // namespace
