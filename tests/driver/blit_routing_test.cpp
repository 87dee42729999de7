// The blit hooks' routing: which ROP4 values are recorded as images (and with which ROP3), which
// as brush fills, which draw nothing or are refused, and which go through the fallback; and the
// fallbacks' source rectangles, which never reach outside the source bitmap.
#include <windows.h>
#include <winddi.h>
#include <winplat/gdiengine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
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
      {0xBABA, false, kRefused, 0},       {0x6969, false, kImage, 0x69},      {0xA5A5, false, kImage, 0xA5},
      // Through a mask of all ones: the low byte applies everywhere (0xAA leaves the page alone).
      {0xAACC, true, kImage, 0xCC},       {0xCCAA, true, kNothing, 0},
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
  RECTL target{200, 200, 216, 216};
  POINTL at{10, 12};
  ASSERT_TRUE(DrvCopyBits(&target_, &src, nullptr, nullptr, &target, &at));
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


// ---- Scaled images ------------------------------------------------------------------------------

class ScaledPieces : public BlitRouting {
 protected:
  // The sheet position of drawing position (0, 0).
  POINTS Origin() {
    POINTS o{0, 0};
    MapPoint(pdev_, &o);
    return o;
  }
  struct Piece {
    ImageDescriptor d;  // first: the packed record stays aligned for its fields
    LONG band;
    BYTE format;
    const BYTE* data;
  };
  // The pieces of the page so far (kept for as long as the test runs), and a fresh page.
  std::vector<Piece> NextPieces() {
    pages_.push_back(std::make_unique<pagerecord::Page>(Next()));
    return Pieces(*pages_.back());
  }
  std::vector<std::unique_ptr<pagerecord::Page>> pages_;
  static std::vector<Piece> Pieces(const pagerecord::Page& page) {
    std::vector<Piece> out;
    for (const auto& c : CommandsWithOp(page, MCMD_OP_BITBLT)) {
      const McmdBitBlt b = BandCommandAs<McmdBitBlt>(c.cmd);
      out.push_back(Piece{Descriptor(page, c.cmd), c.band, b.bFormat,
                          page.stream(META_STREAM_BITBLT) + b.dwDescriptorOffset + sizeof(ImageDescriptor)});
    }
    return out;
  }
};

// A 100 x 100 source stretched to 400 x 400 at the top of the sheet: two pieces, the first of
// the 64 source rows its 256 lines need, the second going on from row 64, each phase 0; a
// reduction to a third starts the piece that begins 10 dots right of the image at column 30.
TEST_F(ScaledPieces, WindowsScalesAndPhasesOfThePieces) {
  ASSERT_EQ(BandHeight(), 256);
  ASSERT_EQ(pdev_->bTransformMode, 0);
  const POINTS o = Origin();
  std::vector<BYTE> bits(static_cast<size_t>(300) * 3 * 300, 0x55);
  const StretchSource src{bits.data(), 300 * 3, 24, FALSE, FALSE};
  const RECTL all{-o.x, -o.y, 4000, 4000};
  ASSERT_TRUE(EmitStretchImage(pdev_, -o.x, -o.y, 400, 400, 0, 0, 100, 100, src, 0xCC0000, all, {}));
  std::vector<Piece> pieces = NextPieces();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FLOAT_EQ(pieces[0].d.fScaleY, 0.25f);
  EXPECT_EQ(pieces[0].d.wSrcRows, 64);
  EXPECT_EQ(pieces[0].d.wLines, 256);
  EXPECT_EQ(pieces[0].d.fPhaseY, 0.0f);
  EXPECT_EQ(pieces[1].band, 1);
  EXPECT_EQ(pieces[1].d.wSrcRows, 36);
  EXPECT_EQ(pieces[1].d.fPhaseY, 0.0f);
  EXPECT_EQ(pieces[0].d.wSrcWidth, 100);
  EXPECT_EQ(pieces[0].d.dwLength, 100u * 3 * 64);

  // A third of 300 x 300, clipped to start 10 dots into the image.
  const RECTL clip{100 + 10, 50, 400, 300};
  ASSERT_TRUE(EmitStretchImage(pdev_, 100, 50, 100, 100, 0, 0, 300, 300, src, 0xCC0000, clip, {}));
  pieces = NextPieces();
  ASSERT_FALSE(pieces.empty());
  EXPECT_FLOAT_EQ(pieces[0].d.fScaleX, 3.0f);
  EXPECT_EQ(pieces[0].d.wX, o.x + 110);
  EXPECT_EQ(pieces[0].d.wWidth, 90);
  EXPECT_EQ(pieces[0].d.fPhaseX, 0.0f);
  EXPECT_EQ(pieces[0].d.wSrcWidth, 268);  // columns 30 .. 297: the last dot samples 297
}

// A 1-bit source rectangle starting at column 13 is copied from bit 8 of each row on, with the
// phase counting the 5 bits before it; its two colours are kept with red and blue exchanged.
TEST_F(ScaledPieces, OneBitRowsAreCopiedFromWholeBytes) {
  std::vector<BYTE> bits(4 * 20);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 37 + 11);
  const StretchSource src{bits.data(), 4, 1, FALSE, FALSE};
  const ULONG colours[2] = {0x0000FF, 0xFF0000};
  const RECTL all{0, 0, 1000, 1000};
  ASSERT_TRUE(EmitStretchImage(pdev_, 100, 100, 30, 20, 13, 0, 15, 10, src, 0xCC0000, all, {colours, 2}));
  const std::vector<Piece> pieces = NextPieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].format, IMAGE_FORMAT_SCALED_MONO);
  EXPECT_FLOAT_EQ(pieces[0].d.fPhaseX, 5.0f);
  EXPECT_EQ(pieces[0].d.wSrcWidth, 24);  // bits 8 .. 31: the bytes that hold columns 13 .. 27
  EXPECT_EQ(pieces[0].d.dwColor0, 0x0000FFu);
  EXPECT_EQ(pieces[0].d.dwColor1, 0xFF0000u);
  for (size_t r = 0; r < 10; ++r)
    for (size_t b = 0; b < 3; ++b) EXPECT_EQ(pieces[0].data[r * 3 + b], bits[r * 4 + 1 + b]) << r << "," << b;
}

// An upside-down destination of a bottom-up 24-bit source starts with the source rectangle's
// bottom row; a destination given the right way up starts with its top row.
TEST_F(ScaledPieces, UpsideDownDestinationsReverseTheRows) {
  constexpr LONG kW = 4, kH = 6;
  std::vector<BYTE> bits(static_cast<size_t>(kW) * 3 * kH);
  for (LONG r = 0; r < kH; ++r) std::fill_n(bits.begin() + r * kW * 3, kW * 3, static_cast<BYTE>(r * 10));
  // Bottom-up: scan line 0 (the top row) is the last row in memory.
  const BYTE* top = bits.data() + (kH - 1) * kW * 3;
  for (const BOOL upsideDown : {FALSE, TRUE}) {
    const StretchSource src{top, -kW * 3, 24, FALSE, upsideDown};
    ASSERT_TRUE(EmitStretchImage(pdev_, 100, 100, 8, 8, 0, 1, kW, 4, src, 0xCC0000, RECTL{0, 0, 1000, 1000}, {}));
    const std::vector<Piece> pieces = NextPieces();
    ASSERT_EQ(pieces.size(), 1u);
    // Source rows 1 .. 4 from the top: the top one is memory row 4, the bottom one memory row 1.
    EXPECT_EQ(pieces[0].data[0], upsideDown ? 10 : 40);
    EXPECT_EQ(pieces[0].data[(4 - 1) * kW * 3], upsideDown ? 40 : 10);
  }
}

// The document-name rule of unscaled 1-bit stretches: a name with ".ai" or ".AI" takes the rows
// from the bitmap's top; mixed case keeps the source rectangle's rows.
TEST_F(ScaledPieces, DocumentNameRuleOfOneBitImages) {
  std::vector<BYTE> bits(4 * 60);
  for (size_t r = 0; r < 60; ++r) bits[r * 4] = static_cast<BYTE>(r);
  const StretchSource src{bits.data(), 4, 1, FALSE, FALSE};
  const ULONG colours[2] = {0xFFFFFF, 0};
  for (const char* name : {"drawing.ai", "DRAWING.AI", "drawing.Ai"}) {
    SCOPED_TRACE(name);
    std::strncpy(pdev_->job.szDocName, name, sizeof pdev_->job.szDocName - 1);
    ASSERT_TRUE(EmitStretchImage(pdev_, 100, 100, 8, 10, 0, 40, 8, 10, src, 0xCC0000, RECTL{0, 0, 1000, 1000},
                                 {colours, 2}));
    const std::vector<Piece> pieces = NextPieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].data[0], std::strcmp(name, "drawing.Ai") == 0 ? 40 : 0);
  }
}

// A piece whose data could not be described by the record's 32-bit length, or held, fails the
// call instead of leaving the image out without a word.
TEST_F(ScaledPieces, PieceTooLargeToHoldFailsTheCall) {
  std::vector<BYTE> bits(16);
  const StretchSource src{bits.data(), 0, 24, FALSE, FALSE};  // every row the same memory
  EXPECT_FALSE(EmitStretchImage(pdev_, 100, 100, 200, 200, 0, 0, 65535, 65535, src, 0xCC0000,
                                RECTL{0, 0, 1000, 1000}, {}));
  EXPECT_TRUE(CommandsWithOp(Next(), MCMD_OP_BITBLT).empty());
}

// Every image piece, unscaled or scaled, 1-bit or 24-bit, is flagged grey exactly when the job is
// monochrome.
TEST_F(ScaledPieces, ColourFlagFollowsTheJobsColourSetting) {
  std::vector<BYTE> bits(64 * 8, 0xA5);
  const ImageSource mono{16, 8, 4, 1, 1, bits.data()}, rgb{16, 8, 48, 3, 24, bits.data()};
  const StretchSource stretched{bits.data(), 48, 24, FALSE, FALSE};
  for (const short colour : {DMCOLOR_COLOR, DMCOLOR_MONOCHROME}) {
    pdev_->enviro.dmPublic.dmColor = colour;
    ASSERT_TRUE(EmitBlitImage(pdev_, 100, 100, mono, 0, 0, 16, 8, 0xCC0000, nullptr, ImageColors{0, 0xFFFFFF},
                              BMF_1BPP, nullptr));
    ASSERT_TRUE(EmitBlitImage(pdev_, 200, 100, rgb, 0, 0, 16, 8, 0xCC0000, nullptr, ImageColors{0, 0xFFFFFF},
                              BMF_24BPP, nullptr));
    ASSERT_TRUE(EmitStretchImage(pdev_, 300, 100, 32, 16, 0, 0, 16, 8, stretched, 0xCC0000, RECTL{0, 0, 1000, 1000},
                                 {}));
    const std::vector<Piece> pieces = NextPieces();
    ASSERT_EQ(pieces.size(), 3u);
    for (const Piece& p : pieces) EXPECT_EQ(p.d.wColorFlag, colour == DMCOLOR_COLOR ? 1 : 0) << int(p.format);
  }
}

// On an unturned page and on both quarter turns, a stretch at 1:1 lands on the same dots with the
// same pixels as the unscaled image of the same source.
TEST_F(ScaledPieces, OneToOneStretchLandsLikeTheUnscaledImage) {
  constexpr LONG kW = 5, kH = 3;
  std::vector<BYTE> bits(kW * 3 * kH);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i + 1);
  const ImageSource unscaled{kW, kH, kW * 3, 3, 24, bits.data()};
  const StretchSource stretched{bits.data(), kW * 3, 24, FALSE, FALSE};
  pdev_->ptPageOrigin = POINTL{1000, 2000};
  for (const BYTE mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    pdev_->bTransformMode = mode;
    ASSERT_TRUE(EmitBlitImage(pdev_, 100, 50, unscaled, 0, 0, kW, kH, 0xCC0000, nullptr, ImageColors{0, 0xFFFFFF},
                              BMF_24BPP, nullptr));
    const std::vector<Piece> a = NextPieces();
    ASSERT_TRUE(EmitStretchImage(pdev_, 100, 50, kW, kH, 0, 0, kW, kH, stretched, 0xCC0000,
                                 RECTL{0, 0, 4000, 4000}, {}));
    const std::vector<Piece> b = NextPieces();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].band, b[0].band);
    EXPECT_EQ(a[0].d.wX, b[0].d.wX);
    EXPECT_EQ(a[0].d.wYInBand, b[0].d.wYInBand);
    EXPECT_EQ(a[0].d.wWidth, b[0].d.wWidth);
    EXPECT_EQ(a[0].d.wLines, b[0].d.wLines);
    ASSERT_EQ(b[0].d.wSrcWidth, a[0].d.wWidth);
    ASSERT_EQ(b[0].d.wSrcRows, a[0].d.wLines);
    EXPECT_EQ(std::memcmp(a[0].data, b[0].data, size_t{a[0].d.wWidth} * 3 * a[0].d.wLines), 0);
  }
}

// A stretch whose source rectangle runs past the bitmap is cut to the bitmap, and the destination
// by the same share: a 40-pixel rectangle from column -10 of a 20-pixel bitmap, doubled onto 80
// dots, records the bitmap's 20 columns on the 40 dots that show them.
TEST_F(ScaledPieces, StretchSourceIsCutToTheBitmap) {
  SURFOBJ src = Source(20, 20, 0x33);
  RECTL dest{100, 100, 180, 140}, source{-10, 0, 30, 20};
  ASSERT_TRUE(StretchBltBody(pdev_, &src, nullptr, nullptr, &dest, &source, nullptr));
  const std::vector<Piece> pieces = NextPieces();
  ASSERT_EQ(pieces.size(), 1u);
  RECTL mapped{120, 100, 160, 140};
  MapRect(pdev_, &mapped);
  EXPECT_EQ(pieces[0].d.wX, mapped.left);
  EXPECT_EQ(pieces[0].d.wWidth, 40);
  EXPECT_EQ(pieces[0].d.wSrcWidth, 20);
  EXPECT_EQ(pieces[0].d.wSrcRows, 20);
}
}  // namespace
