// Brushes: the built-in hatches, the reduction of every pattern format to two colours, the turns
// of patterns on rotated pages, SelectBrush's raster state and pattern entries, and realizations
// that the engine keeps across pages and documents.
#include <winplat/gdiengine.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "drawing.h"
#include "recorder_test_util.h"

namespace {

using winplat::BrushCache;
using winplat::EngineBrush;
using winplat::PaletteFormat;

// The hatch bitmaps as the printer knows them (0 bits are the lines).
constexpr BYTE kHatchRows[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},
    {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E}, {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},
    {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}, {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Red as the device palette (PAL_BGR) gives it; the display list holds device colours as they are.
constexpr DWORD kDeviceRed = 0xFF0000;
constexpr DWORD kListRed = kDeviceRed;
constexpr DWORD kListWhite = 0xFFFFFF;

// The bytes of a pattern entry's rows in "ColorRop Data".
Bytes PatternBits(const pagerecord::Page& page, DWORD reference) {
  const DWORD number = reference & 0xFFFFFF;
  EXPECT_GE(number, 1u);
  EXPECT_LE(number, page.patterns.size());
  if (number < 1 || number > page.patterns.size()) return {};
  const pagerecord::Pattern& p = page.patterns[number - 1];
  const BYTE* bits = page.stream(META_STREAM_COLORROP) + p.bitsOffset;
  return Bytes(bits, bits + static_cast<size_t>(p.head.wRows) * p.head.wRowBytes);
}

// A brush's realization (the engine realizes it on first use) in plain fields; pBits is null when
// there is none. The record itself is packed: its fields are copied out, never bound by reference.
struct RealizedView {
  DWORD dwColorA = 0, dwColorB = 0;
  WORD wKind = 0, wWidth = 0, wHeight = 0, wRowBytes = 0;
  BYTE bBitsPerPixel = 0;
  const BYTE* pBits = nullptr;
};

RealizedView Realized(const EngineBrush& brush) {
  RealizedView v;
  const void* p = BRUSHOBJ_pvGetRbrush(brush.get());
  if (!p) return v;
  RealizedBrush r;
  std::memcpy(&r, p, sizeof r);
  v.dwColorA = r.dwColorA;
  v.dwColorB = r.dwColorB;
  v.wKind = r.wKind;
  v.wWidth = r.wWidth;
  v.wHeight = r.wHeight;
  v.wRowBytes = r.wRowBytes;
  v.bBitsPerPixel = r.bBitsPerPixel;
  v.pBits = r.pBits;
  return v;
}

const PatternEntry& PatternHeadOf(const pagerecord::Page& page, DWORD reference) {
  return page.patterns.at((reference & 0xFFFFFF) - 1).head;
}

bool Bit(const BYTE* bits, ULONG width, ULONG row, ULONG col) {
  return (bits[row * ((width + 7) / 8) + col / 8] >> (7 - col % 8)) & 1;
}

// A pattern surface over caller-owned rows, as the engine hands one to DrvRealizeBrush.
SURFOBJ PatternSurface(ULONG format, LONG cx, LONG cy, std::vector<BYTE>& rows, LONG stride) {
  SURFOBJ so{};
  so.sizlBitmap = {cx, cy};
  so.iBitmapFormat = format;
  so.pvBits = rows.data();
  so.pvScan0 = rows.data();
  so.lDelta = stride;
  so.cjBits = static_cast<ULONG>(rows.size());
  so.iType = STYPE_BITMAP;
  return so;
}

class BrushTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    pdev_ = OpenJob(nullptr);
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(BeginLogicalPage(pdev_), 1);
    target_ = Surface(pdev_);
    cache_ = std::make_shared<BrushCache>();
  }

  void TearDown() override {
    if (pdev_ && pdev_->job.pDLJob) DLCMF_CloseJob(pdev_, 0);
    RecorderTest::TearDown();
  }

  EngineBrush Hatch(ULONG style, COLORREF fore = kRed, COLORREF back = kWhite) {
    return EngineBrush::hatched(style, fore, back, &target_, PaletteFormat::bgr(), cache_, DrvRealizeBrush);
  }

  EngineBrush Pattern(SURFOBJ* pattern, const PaletteFormat& colors) {
    return EngineBrush::pattern(pattern, colors, &target_, PaletteFormat::bgr(), cache_, DrvRealizeBrush);
  }

  // Ends the open page and reads back what the transport received.
  pagerecord::Page FinishPage() {
    EXPECT_EQ(EndLogicalPage(pdev_, 1), 1);
    EXPECT_FALSE(Capture().pages.empty());
    if (Capture().pages.empty()) return {};
    return ParseCaptured(Capture().pages.back());
  }

  PDEV* pdev_ = nullptr;
  SURFOBJ target_{};
  std::shared_ptr<BrushCache> cache_;
};

TEST_F(BrushTest, EveryHatchIsStoredAsItsBitmapWithTheLinesInTheForegroundColour) {
  std::vector<DWORD> references;
  std::vector<EngineBrush> brushes;
  for (ULONG style = 0; style < HS_DDI_MAX; ++style) {
    brushes.push_back(Hatch(style));
    ASSERT_TRUE(SelectBrush(pdev_, brushes.back().get(), 0x0D0D, 0, 0)) << style;
    EXPECT_EQ(pdev_->brush.dwDrawColor >> 24, static_cast<DWORD>(BRUSH_KIND_HATCH));
    references.push_back(pdev_->brush.dwDrawColor);
  }
  const pagerecord::Page page = FinishPage();
  for (ULONG style = 0; style < HS_DDI_MAX; ++style) {
    SCOPED_TRACE(style);
    EXPECT_EQ(PatternBits(page, references[style]), Bytes(kHatchRows[style], kHatchRows[style] + 8));
    const PatternEntry& head = PatternHeadOf(page, references[style]);
    EXPECT_EQ(head.dwColorA, kListWhite);  // the 1 bits, between the lines
    EXPECT_EQ(head.dwColorB, kListRed);    // the 0 bits: the lines
    EXPECT_EQ(head.wWidth, 8);
    EXPECT_EQ(head.wRows, 8);
    EXPECT_EQ(head.wRowBytes, 1);
    EXPECT_EQ(head.bFormat, 1);
  }
}

TEST_F(BrushTest, HatchOriginShiftsTheStoredRows) {
  EngineBrush brush = Hatch(HS_FDIAGONAL);
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 3, 5));
  const DWORD shifted = pdev_->brush.dwDrawColor;
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 0, 0));
  const DWORD plain = pdev_->brush.dwDrawColor;
  // An origin of -1 counts as 65535: 65535 mod 8 is 7.
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, -1, 0));
  const DWORD negative = pdev_->brush.dwDrawColor;
  const pagerecord::Page page = FinishPage();
  const BYTE* in = kHatchRows[HS_FDIAGONAL];
  const Bytes s = PatternBits(page, shifted);
  const Bytes n = PatternBits(page, negative);
  ASSERT_EQ(s.size(), 8u);
  ASSERT_EQ(n.size(), 8u);
  for (ULONG r = 0; r < 8; ++r)
    for (ULONG c = 0; c < 8; ++c) {
      EXPECT_EQ(Bit(s.data(), 8, r, c), Bit(in, 8, (r + 5) % 8, (c + 3) % 8)) << r << "," << c;
      EXPECT_EQ(Bit(n.data(), 8, r, c), Bit(in, 8, r, (c + 7) % 8)) << r << "," << c;
    }
  EXPECT_EQ(PatternBits(page, plain), Bytes(in, in + 8));
}

// One pattern surface per format, each reduced to the pixels equal to the top-left one (1 bits,
// colour A) and the rest (0 bits, colour B: the last other colour met).
struct ReductionCase {
  const char* name;
  ULONG format;
  LONG cx, cy;
  std::vector<BYTE> rows;
  LONG stride;
  PaletteFormat colors;
  std::vector<BYTE> bits;
  DWORD colorA, colorB;  // display-list form
};

TEST_F(BrushTest, EveryPatternFormatIsReducedToTwoColours) {
  // 0x00BBGGRR palette entries: red, green, blue.
  const PaletteFormat rgb3 = PaletteFormat::indexed({0x0000FF, 0x00FF00, 0xFF0000});
  std::vector<ReductionCase> cases = {
      // Rows copied; 1 bits take palette entry 1, 0 bits entry 0.
      {"1 bpp", BMF_1BPP, 10, 2, {0xA5, 0xC0, 0, 0, 0x0F, 0xFF, 0, 0}, 4,
       PaletteFormat::indexed({0x0000FF, 0x00FF00}), {0xA5, 0xC0, 0x0F, 0xC0}, 0x00FF00, 0xFF0000},
      // Pixel colours P, P, Q / Q, P, P as raw 24-bit values (blue, green, red in memory).
      {"24 bpp", BMF_24BPP, 3, 2, {1, 2, 3, 1, 2, 3, 9, 8, 7, 0, 0, 0, 9, 8, 7, 1, 2, 3, 1, 2, 3, 0, 0, 0}, 12,
       PaletteFormat::rgb(), {0xC0, 0x60}, 0x030201, 0x070809},
      {"32 bpp", BMF_32BPP, 3, 2, {1, 2, 3, 0x55, 1, 2, 3, 0, 9, 8, 7, 0, 9, 8, 7, 0, 1, 2, 3, 0, 1, 2, 3, 0}, 12,
       PaletteFormat::rgb(), {0xC0, 0x60}, 0x030201, 0x070809},
      // Index 0 (red) is colour A; indexes 1 (green) and 2 (blue) both become 0 bits, the last
      // met (blue) giving colour B.
      {"8 bpp", BMF_8BPP, 3, 2, {0, 0, 1, 0, 2, 0, 0, 0}, 4, rgb3, {0xC0, 0x60}, 0xFF0000, 0x0000FF},
      {"4 bpp", BMF_4BPP, 3, 2, {0x00, 0x10, 0x20, 0x00}, 2, rgb3, {0xC0, 0x60}, 0xFF0000, 0x0000FF},
      // 5-6-5 pixels through the translation: white, white, black / black, white, white.
      {"16 bpp", BMF_16BPP, 3, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 8,
       PaletteFormat::bitfields(0xF800, 0x07E0, 0x001F), {0xC0, 0x60}, 0xFFFFFF, 0x000000},
  };
  for (ReductionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SURFOBJ so = PatternSurface(c.format, c.cx, c.cy, c.rows, c.stride);
    EngineBrush brush = Pattern(&so, c.colors);
    const RealizedView r = Realized(brush);
    ASSERT_NE(r.pBits, nullptr);
    EXPECT_EQ(r.wKind, BRUSH_KIND_PATTERN);
    EXPECT_EQ(r.wWidth, c.cx);
    EXPECT_EQ(r.wHeight, c.cy);
    EXPECT_EQ(r.wRowBytes, (c.cx + 7) / 8);
    EXPECT_EQ(r.bBitsPerPixel, 1);
    EXPECT_EQ(Bytes(r.pBits, r.pBits + c.bits.size()), c.bits);
    EXPECT_EQ(r.dwColorA, c.colorA);
    EXPECT_EQ(r.dwColorB, c.colorB);
  }
}

TEST_F(BrushTest, PatternsThatCannotBeReadAreNotRealized) {
  std::vector<BYTE> rows(16, 0x11);
  // A 4-bit pattern whose colours come without a table.
  SURFOBJ untranslated = PatternSurface(BMF_4BPP, 4, 2, rows, 8);
  EngineBrush a = Pattern(&untranslated, PaletteFormat::bgr());
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(a.get()), nullptr);
  // A compressed format, and scan lines shorter than the width needs.
  SURFOBJ rle = PatternSurface(BMF_8RLE, 4, 2, rows, 8);
  EngineBrush b = Pattern(&rle, PaletteFormat::rgb());
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(b.get()), nullptr);
  SURFOBJ narrow = PatternSurface(BMF_24BPP, 4, 2, rows, 8);
  EngineBrush c = Pattern(&narrow, PaletteFormat::rgb());
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(c.get()), nullptr);
  // A pattern brush that cannot be realized cannot be selected.
  EXPECT_FALSE(SelectBrush(pdev_, a.get(), 0x0D0D, 0, 0));
}

TEST_F(BrushTest, FourQuarterTurnsGiveThePatternBack) {
  std::mt19937 rng(7);
  for (auto [w, h] : {std::pair<ULONG, ULONG>{8, 8}, {16, 8}, {13, 5}, {1, 9}, {33, 17}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::vector<BYTE> in(((w + 7) / 8) * h);
    for (ULONG r = 0; r < h; ++r)
      for (ULONG c = 0; c < w; ++c)
        if (rng() & 1) in[r * ((w + 7) / 8) + c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
    std::vector<BYTE> cur = in;
    ULONG cw = w, ch = h;
    for (int turn = 0; turn < 4; ++turn) {
      std::vector<BYTE> out(((ch + 7) / 8) * cw, 0);
      RotatePattern(cur.data(), cw, ch, out.data());
      if (turn == 0) {
        // Clockwise: output row c, column n is input row h - 1 - n, column c.
        for (ULONG c = 0; c < w; ++c)
          for (ULONG n = 0; n < h; ++n) ASSERT_EQ(Bit(out.data(), h, c, n), Bit(in.data(), w, h - 1 - n, c));
      }
      cur = out;
      std::swap(cw, ch);
    }
    EXPECT_EQ(cur, in);
  }
  BYTE hatch[8];
  std::memcpy(hatch, kHatchRows[HS_DIAGCROSS], 8);
  for (int turn = 0; turn < 4; ++turn) RotateHatch(hatch, hatch);
  EXPECT_EQ(Bytes(hatch, hatch + 8), Bytes(kHatchRows[HS_DIAGCROSS], kHatchRows[HS_DIAGCROSS] + 8));
}

TEST_F(BrushTest, RotatedPagesStoreTurnedPatternsAndHatches) {
  pdev_->bTransformMode = 1;
  // A 16 x 8 24-bit pattern: one colour with a single other pixel at row 2, column 11.
  std::vector<BYTE> rows(16 * 3 * 8, 0x40);
  rows[2 * 48 + 11 * 3] = 0x41;
  SURFOBJ so = PatternSurface(BMF_24BPP, 16, 8, rows, 48);
  EngineBrush pattern = Pattern(&so, PaletteFormat::rgb());
  const RealizedView r = Realized(pattern);
  ASSERT_NE(r.pBits, nullptr);
  EXPECT_EQ(r.wWidth, 8);
  EXPECT_EQ(r.wHeight, 16);
  EXPECT_EQ(r.wRowBytes, 1);
  // Turned clockwise: input row 2, column 11 lands on output row 11, column 8 - 1 - 2.
  for (ULONG row = 0; row < 16; ++row)
    for (ULONG col = 0; col < 8; ++col) EXPECT_EQ(Bit(r.pBits, 8, row, col), !(row == 11 && col == 5));

  EngineBrush hatch = Hatch(HS_HORIZONTAL);
  const RealizedView h = Realized(hatch);
  ASSERT_NE(h.pBits, nullptr);
  // The horizontal lines (rows 0 and 1) become vertical lines in columns 0 and 1.
  for (ULONG row = 0; row < 8; ++row) EXPECT_EQ(h.pBits[row], 0x3F) << row;
}

TEST_F(BrushTest, SolidSelectionGivesTheListColourAndTheMixCode) {
  EngineBrush brush = EngineBrush::solid(RGB(0x11, 0x22, 0x33), PaletteFormat::bgr());
  ASSERT_EQ(brush.get()->iSolidColor, 0x112233u);
  struct {
    MIX mix;
    WORD rop2;
  } mixes[] = {{0x0D0D, 13}, {0x0B0D, 9}, {0x0D0B, 11}};
  for (auto m : mixes) {
    ASSERT_TRUE(SelectBrush(pdev_, brush.get(), m.mix, 0, 0));
    EXPECT_EQ(pdev_->brush.dwDrawColor, 0x112233u);
    EXPECT_EQ(pdev_->brush.DrawState.qwColorA, 0x112233u);
    EXPECT_EQ(pdev_->brush.DrawState.dwColorB, 0x112233u);
    EXPECT_EQ(pdev_->brush.DrawState.wPatternMode, BRUSH_PATTERN_MODE);
    EXPECT_EQ(pdev_->brush.DrawState.wRop2, m.rop2) << std::hex << m.mix;
    EXPECT_EQ(pdev_->brush.dwCurrentMix, m.mix);
  }
  // No brush: solid black.
  ASSERT_TRUE(SelectBrush(pdev_, nullptr, 0x0D0D, 0, 0));
  EXPECT_EQ(pdev_->brush.dwDrawColor, 0u);
}

TEST_F(BrushTest, SelectingTheSameSolidBrushAgainKeepsPendingPixels) {
  EngineBrush brush = EngineBrush::solid(kRed, PaletteFormat::bgr());
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 0, 0));
  PutPixel(pdev_, 10, 10, pdev_->brush.dwDrawColor, &pdev_->brush.DrawState);
  ASSERT_EQ(pdev_->emit.PixelBatch.cPoints, 1u);
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 0, 0));
  EXPECT_EQ(pdev_->emit.PixelBatch.cPoints, 1u);
  // Another mix changes the state: the pixel goes out under the old one.
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0707, 0, 0));
  EXPECT_EQ(pdev_->emit.PixelBatch.cPoints, 0u);
}

// The engine keeps one realization per brush and colours and hands it back whatever the mix of
// the drawing: a hatch first used under the transparent mix still paints its background when it
// is used opaque, and the other way round.
TEST_F(BrushTest, OneRealizationServesTransparentAndOpaqueUses) {
  constexpr DWORD kListYellow = 0xFFFF00;
  for (bool transparentFirst : {true, false}) {
    SCOPED_TRACE(transparentFirst ? "transparent first" : "opaque first");
    cache_ = std::make_shared<BrushCache>();
    EngineBrush brush = Hatch(HS_CROSS, kRed, RGB(255, 255, 0));
    const MIX first = transparentFirst ? MIX_PATTERN_TRANSPARENT : 0x0D0D;
    const MIX second = transparentFirst ? 0x0D0D : MIX_PATTERN_TRANSPARENT;
    winplat::clear_debug_output();
    std::map<MIX, DWORD> references;
    LONG y = transparentFirst ? 100 : 400;
    for (MIX mix : {first, second}) {
      ASSERT_TRUE(SelectBrush(pdev_, brush.get(), mix, 0, 0));
      references[mix] = pdev_->brush.dwDrawColor;
      EXPECT_EQ(pdev_->brush.DrawState.qwColorA, mix == MIX_PATTERN_TRANSPARENT ? BRUSH_COLOR_TRANSPARENT : kListYellow);
      EXPECT_EQ(pdev_->brush.DrawState.dwColorB, kListRed);
      ASSERT_TRUE(FillDeviceRect(pdev_, RECTL{100, y, 200, y + 50}));
      y += 100;
    }
    // One realization served both.
    EXPECT_EQ(CountLines(HookLines(TakeLines()), "====Core==== Entering DrvRealizeBrush"), 1);
    EXPECT_EQ(Realized(brush).dwColorA, kListYellow);

    const pagerecord::Page page = FinishPage();
    EXPECT_EQ(PatternHeadOf(page, references[MIX_PATTERN_TRANSPARENT]).dwColorA, BRUSH_COLOR_TRANSPARENT);
    EXPECT_EQ(PatternHeadOf(page, references[0x0D0D]).dwColorA, kListYellow);
    EXPECT_EQ(PatternHeadOf(page, references[0x0D0D]).dwColorB, kListRed);
    // Each fill was recorded under the colour command of its own entry.
    for (MIX mix : {first, second}) {
      bool found = false;
      for (const pagerecord::Band& band : page.bands)
        for (const pagerecord::Command& c : band.commands)
          if (c.cmd.bOp == MCMD_OP_COLOR_ROP && BandCommandAs<McmdColorRop>(c.cmd).dwColor == references[mix])
            found = true;
      EXPECT_TRUE(found) << std::hex << mix;
    }
    ASSERT_EQ(BeginLogicalPage(pdev_), 1);
  }
}

TEST_F(BrushTest, RealizeOnABlockThatIsNotTheDriversFails) {
  EngineBrush brush = Hatch(HS_CROSS);
  SURFOBJ other{};
  SetLastError(0);
  EXPECT_FALSE(DrvRealizeBrush(brush.get(), &other, nullptr, nullptr, nullptr, HS_CROSS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The engine keeps a realization with the brush and hands it back on later pages and in later
// documents without realizing again: its pattern rows must still be there.
TEST_F(BrushTest, RealizationsOutliveThePageAndTheDocument) {
  EngineBrush brush = Hatch(HS_BDIAGONAL);
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 0, 0));
  const pagerecord::Page first = FinishPage();
  EXPECT_EQ(PatternBits(first, pdev_->brush.dwDrawColor), Bytes(kHatchRows[3], kHatchRows[3] + 8));

  // The document ends as DrvEndDoc ends it, and a new one starts.
  ASSERT_EQ(DLCMF_CloseJob(pdev_, 1), 1);
  ASSERT_EQ(DLCMF_OpenJob(pdev_), 1);
  Redirect(pdev_);
  pdev_->job.wLogicalPage = 0;
  ASSERT_EQ(BeginLogicalPage(pdev_), 1);
  winplat::clear_debug_output();
  ASSERT_TRUE(SelectBrush(pdev_, brush.get(), 0x0D0D, 0, 0));
  EXPECT_EQ(CountLines(HookLines(TakeLines()), "====Core==== Entering DrvRealizeBrush"), 0);
  // The new page numbers its patterns from 1 again.
  EXPECT_EQ(pdev_->brush.dwDrawColor, MakePatternReference(BRUSH_KIND_HATCH, 1));
  const pagerecord::Page second = FinishPage();
  EXPECT_EQ(PatternBits(second, pdev_->brush.dwDrawColor), Bytes(kHatchRows[3], kHatchRows[3] + 8));
}

// Red reaches the display list as one colour word whatever draws it: a filled path, a cosmetic
// line and the lines of a hatch.
TEST_F(BrushTest, RedIsOneColourWordForFillsLinesAndHatches) {
  SURFOBJ so = Surface(pdev_);
  EngineBrush red = EngineBrush::solid(kRed, PaletteFormat::bgr());
  ASSERT_EQ(red.get()->iSolidColor, kDeviceRed);

  winplat::EnginePath square;
  square.add_subpath({{100, 100}, {140, 100}, {140, 140}, {100, 140}}, true);
  ASSERT_TRUE(DrvFillPath(&so, square.get(), nullptr, red.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  const DWORD fillColor = pdev_->brush.dwDrawColor;

  winplat::EnginePath line;
  line.add_subpath({{100, 300}, {200, 300}}, false);
  LINEATTRS la{};
  ASSERT_TRUE(DrvStrokePath(&so, line.get(), nullptr, nullptr, red.get(), nullptr, &la, 0x0D0D));
  const DWORD lineColor = pdev_->brush.dwDrawColor;

  EngineBrush hatch = Hatch(HS_CROSS);
  ASSERT_TRUE(SelectBrush(pdev_, hatch.get(), 0x0D0D, 0, 0));
  const DWORD hatchRef = pdev_->brush.dwDrawColor;
  const pagerecord::Page page = FinishPage();

  EXPECT_EQ(fillColor, kListRed);
  EXPECT_EQ(lineColor, kListRed);
  EXPECT_EQ(PatternHeadOf(page, hatchRef).dwColorB, kListRed);
  // Both drawings recorded their colour command with that word.
  int redCommands = 0;
  for (const pagerecord::Band& band : page.bands)
    for (const pagerecord::Command& c : band.commands)
      if (c.cmd.bOp == MCMD_OP_COLOR_ROP && BandCommandAs<McmdColorRop>(c.cmd).dwColor == kListRed) ++redCommands;
  EXPECT_GE(redCommands, 2);
}

}  // namespace
