// The binary raster-operation kernels against GDI's published mix modes, the tag rule and the
// special members of the two tables, and the watermark span painter's dot screen.
#include "rop_test_util.h"

#include <vector>

namespace {

using namespace rop_test;

// GDI's mix modes as published: the mix code and the function in reverse Polish notation.
struct MixMode {
  // Counts from 1 as GDI does, so the kernel for a mode sits at code - 1 in both tables.
  int code;
  const char* name;
  // Read from left to right: D and P push an operand, n inverts the top, and a, o and x combine
  // the top two. DPna is therefore D AND NOT P.
  const char* rpn;
};
constexpr MixMode kMixModes[16] = {
    {1, "R2_BLACK", "0"},         {2, "R2_NOTMERGEPEN", "DPon"}, {3, "R2_MASKNOTPEN", "DPna"},
    {4, "R2_NOTCOPYPEN", "Pn"},   {5, "R2_MASKPENNOT", "PDna"},  {6, "R2_NOT", "Dn"},
    {7, "R2_XORPEN", "DPx"},      {8, "R2_NOTMASKPEN", "DPan"},  {9, "R2_MASKPEN", "DPa"},
    {10, "R2_NOTXORPEN", "DPxn"}, {11, "R2_NOP", "D"},           {12, "R2_MERGENOTPEN", "DPno"},
    {13, "R2_COPYPEN", "P"},      {14, "R2_MERGEPENNOT", "PDno"}, {15, "R2_MERGEPEN", "DPo"},
    {16, "R2_WHITE", "1"},
};

// Pixels around each span that no kernel may touch.
constexpr size_t kGuard = 3;
constexpr DWORD kGuardValue = 0x5A5A5A5Au;

// Surrounds a copy of the band with guard pixels. Callers pass the kernel data() + kGuard, so a
// write just before or just after the span lands in a guard.
std::vector<DWORD> Guarded(const std::vector<DWORD>& band) {
  std::vector<DWORD> out(kGuard, kGuardValue);
  out.insert(out.end(), band.begin(), band.end());
  out.insert(out.end(), kGuard, kGuardValue);
  return out;
}

// Checks both ends in one pass: i counts up from the front while size() - 1 - i counts down from
// the back.
void ExpectGuardsIntact(const std::vector<DWORD>& buffer, const char* what) {
  for (size_t i = 0; i < kGuard; ++i) {
    EXPECT_EQ(buffer[i], kGuardValue) << what;
    EXPECT_EQ(buffer[buffer.size() - 1 - i], kGuardValue) << what;
  }
}

// What the solid table writes, from the published function and the table's rules.
DWORD ExpectedSolid(const MixMode& m, DWORD bRop, DWORD colour, DWORD d, DWORD firstD) {
  // The middle argument is the operand these two-operand functions never name, so 0 will do.
  const DWORD full = EvalRpn(m.rpn, colour, 0, d);
  switch (m.code) {
    case 1: return TagRule(bRop, firstD) << 24;  // black, tagged from the span's first pixel
    case 6:                                      // NOT D over all 32 bits, no tag rule
    case 11:                                     // unchanged
    case 16: return full;                        // 0xFFFFFFFF, untouched paper
    // The function decides only the low 24 bits here. The top byte comes from the tag rule applied
    // to the pixel's own old value, not to the span's first pixel as for black.
    default: return (full & 0x00FFFFFFu) | TagRule(bRop, d) << 24;
  }
}

// What the pattern table writes: the function on all 32 bits of the tagged pattern pixel and D.
DWORD ExpectedPattern(const MixMode& m, DWORD bRop, DWORD raw, DWORD d) {
  // Tested on the raw value, before the tag replaces its top byte; afterwards a transparent pixel
  // could not be told from black.
  if (raw == TransparentPatternPixel) return d;
  if (m.code == 16) return 0x00FFFFFFu;  // white with tag 0x00
  const DWORD p = (raw & 0x00FFFFFFu) | TagRule(bRop, d) << 24;
  // The tag takes part in the function like the colour bits. With XOR, a tag of 1 over a pixel
  // tagged 1 leaves 0, which the solid table would not do.
  return EvalRpn(m.rpn, p, 0, d);
}

TEST(BinaryRasterOps, SolidTableFollowsThePublishedMixModes) {
  // A fixed seed makes every run draw the same spans, so a failure can be repeated.
  Rng rng(8107);
  for (const MixMode& m : kMixModes) {
    for (DWORD bRop : {0u, 1u}) {
      for (int round = 0; round < 20; ++round) {
        const size_t n = 1 + rng() % 70;
        const std::vector<DWORD> before = RandomBand(rng, n);
        std::vector<DWORD> buffer = Guarded(before);
        const RopContext context{bRop, 0, 0, 0, 0};
        const DWORD colour = rng();  // the top byte must not matter
        const SolidSpan span{&context, buffer.data() + kGuard, colour, static_cast<DWORD>(n), 0, 0};
        SolidRop2Table[m.code - 1](&span);
        // The expected value needs the band as it was before the call, both the pixel itself and
        // the first pixel, because the kernel has already overwritten the buffer.
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(Hex(buffer[kGuard + i]), Hex(ExpectedSolid(m, bRop, colour, before[i], before[0])))
              << m.name << " bRop " << bRop << " colour " << Hex(colour) << " over " << Hex(before[i]);
        }
        ExpectGuardsIntact(buffer, m.name);
      }
    }
  }
}

TEST(BinaryRasterOps, PatternTableFollowsThePublishedMixModes) {
  Rng rng(4107);
  for (const MixMode& m : kMixModes) {
    for (DWORD bRop : {0u, 1u}) {
      for (int round = 0; round < 20; ++round) {
        const DWORD width = 1 + rng() % 40;
        const std::vector<DWORD> row = RandomPatternRow(rng, width);
        const size_t n = 1 + rng() % 90;
        // About one phase in three is drawn from the whole 16-bit range and the others stay below
        // 100, so starts inside the row and starts many widths beyond it both occur.
        const DWORD phase = rng() % 3 == 0 ? rng() % 65536 : rng() % 100;
        const std::vector<DWORD> before = RandomBand(rng, n);
        std::vector<DWORD> buffer = Guarded(before);
        const RopContext context{bRop, 0x02000001u, width, 0, 0};
        const PatternSpan span{&context, buffer.data() + kGuard, row.data(), static_cast<DWORD>(n),
                               phase, 0, 0};
        PatternRop2Table[m.code - 1](&span);
        for (size_t i = 0; i < n; ++i) {
          // Pattern pixels repeat with the row's width: at width 5 and phase 7 the span starts
          // with row[2] and wraps to row[0] at its fourth pixel.
          const DWORD raw = row[(phase + i) % width];
          ASSERT_EQ(Hex(buffer[kGuard + i]), Hex(ExpectedPattern(m, bRop, raw, before[i])))
              << m.name << " bRop " << bRop << " pattern " << Hex(raw) << " over " << Hex(before[i])
              << " width " << width << " phase " << phase << " pixel " << i;
        }
        ExpectGuardsIntact(buffer, m.name);
      }
    }
  }
}

// The tag values, one pixel each.
TEST(BinaryRasterOps, TagValues) {
  struct Case {
    const char* what;
    bool pattern;
    // Counts from 0, unlike the mix code: 12 is R2_COPYPEN, whose code is 13.
    int index;
    DWORD bRop;
    DWORD value;  // solid colour, or the raw pattern pixel
    DWORD before;
    DWORD after;
  };
  // For the XOR row, 0x123456 ^ 0xABCDEF = 0xB9F9B9 and the tags 1 ^ 1 give 0. For NOT over a
  // drawn pixel, all 32 bits of 0x01123456 turn over to 0xFEEDCBA9, tag included.
  const Case cases[] = {
      {"copy, unmarked band, over paper", false, 12, 0, 0x123456, kPaper, 0x01123456},
      {"copy, unmarked band, over a drawn pixel", false, 12, 0, 0x123456, 0x01ABCDEF, 0x01123456},
      {"copy, marked band, over paper", false, 12, 1, 0x123456, kPaper, 0x00123456},
      {"copy, marked band, over tag 0", false, 12, 1, 0x123456, 0x00ABCDEF, 0x00123456},
      {"copy, marked band, over a drawn pixel", false, 12, 1, 0x123456, 0x01ABCDEF, 0x01123456},
      {"copy, the caller's tag is not used", false, 12, 0, 0x02123456, kPaper, 0x01123456},
      {"pattern copy of a transparent pixel", true, 12, 0, 0xFF000000, 0x01ABCDEF, 0x01ABCDEF},
      {"pattern copy of 0xFF123456", true, 12, 0, 0xFF123456, kPaper, 0x01123456},
      {"pattern xor: the tags cancel", true, 6, 0, 0x123456, 0x01ABCDEF, 0x00B9F9B9},
      {"not over paper, solid", false, 5, 1, 0x123456, kPaper, 0x00000000},
      {"not over a drawn pixel, solid", false, 5, 0, 0x123456, 0x01123456, 0xFEEDCBA9},
      {"not over paper, pattern", true, 5, 1, 0x123456, kPaper, 0x00000000},
      {"not over a drawn pixel, pattern", true, 5, 0, 0x654321, 0x01123456, 0xFEEDCBA9},
      {"white, solid", false, 15, 0, 0x123456, 0x01ABCDEF, 0xFFFFFFFF},
      {"white, pattern", true, 15, 0, 0x123456, 0x01ABCDEF, 0x00FFFFFF},
      {"black, pattern", true, 0, 0, 0x123456, 0x01ABCDEF, 0x00000000},
      {"black, solid, unmarked band", false, 0, 0, 0x123456, kPaper, 0x01000000},
      {"nop, solid", false, 10, 1, 0x123456, 0x01ABCDEF, 0x01ABCDEF},
      {"nop, pattern", true, 10, 1, 0x123456, kPaper, kPaper},
  };
  for (const Case& c : cases) {
    DWORD pixel = c.before;
    // A pattern of one pixel: with width 1 and phase 0 the kernel can only read this value.
    const DWORD row[1] = {c.value};
    const RopContext context{c.bRop, c.pattern ? 0x02000001u : c.value, 1, 0, 0};
    if (c.pattern) {
      const PatternSpan span{&context, &pixel, row, 1, 0, 0, 0};
      PatternRop2Table[c.index](&span);
    } else {
      const SolidSpan span{&context, &pixel, c.value, 1, 0, 0};
      SolidRop2Table[c.index](&span);
    }
    EXPECT_EQ(Hex(pixel), Hex(c.after)) << c.what;
  }
}

TEST(BinaryRasterOps, SolidBlackTakesItsTagFromTheFirstPixel) {
  const RopContext marked{1, 0, 0, 0, 0};
  // The first pixel is paper in a marked band, which gives tag 0, and the whole span takes it
  // although the later pixels carry tags 1 and 2.
  std::vector<DWORD> band = {kPaper, 0x01ABCDEF, 0x02123456};
  SolidSpan span{&marked, band.data(), 0x123456, 3, 0, 0};
  SolidRop2Table[0](&span);
  EXPECT_EQ(band, (std::vector<DWORD>{0, 0, 0}));

  // Now the first pixel carries tag 1, so the paper and the pixel with tag 0 behind it become
  // 0x01000000 as well.
  band = {0x01ABCDEF, kPaper, 0x00123456};
  // Assigning to the vector may move its storage, so the pointer is taken again.
  span.pDest = band.data();
  SolidRop2Table[0](&span);
  EXPECT_EQ(band, (std::vector<DWORD>(3, 0x01000000u)));
}

TEST(BinaryRasterOps, PatternPhaseIsReducedModuloTheWidth) {
  std::vector<DWORD> row(32);
  for (DWORD i = 0; i < 32; ++i) row[i] = 0x100 + i;
  const RopContext context{0, 0x02000001u, 32, 0, 0};
  std::vector<DWORD> band(31, kPaper);
  // Phase 35 in a row of 32 starts at row[3]. Pixel 28 reads row[31] and pixel 29 wraps to row[0],
  // so the span crosses the end of the row once.
  const PatternSpan span{&context, band.data(), row.data(), 31, 35, 35, 0};
  PatternRop2Table[12](&span);
  for (DWORD i = 0; i < 31; ++i) EXPECT_EQ(band[i], 0x01000000u | (0x100 + (3 + i) % 32)) << i;
}

// A span of no pixels reads and writes nothing: its destination may lie just past the band.
TEST(BinaryRasterOps, EmptySpansTouchNothing) {
  std::vector<DWORD> band(4, kPaper);
  // Points one past the last pixel, where nothing may be read. Solid black is the case to watch,
  // since it takes its tag from the first pixel and must look at the count before that.
  DWORD* end = band.data() + band.size();
  const DWORD row[1] = {0x123456};
  const RopContext context{1, 0x02000001u, 1, 0x00FF00FF, 1};
  for (int index = 0; index < 16; ++index) {
    const SolidSpan solid{&context, end, 0x123456, 0, 0, 0};
    SolidRop2Table[index](&solid);
    const PatternSpan pattern{&context, end, row, 0, 0, 0, 0};
    PatternRop2Table[index](&pattern);
  }
  const SolidSpan solid{&context, end, 0x123456, 0, 0, 0};
  WatermarkSpanPaint(&solid, WATERMARK_SPAN_SOLID);
  EXPECT_EQ(band, (std::vector<DWORD>(4, kPaper)));
}

// A pattern span without a pattern row or with a pattern of no width leaves the band as it is.
TEST(BinaryRasterOps, PatternSpanWithoutAPatternDrawsNothing) {
  const DWORD row[4] = {1, 2, 3, 4};
  for (int index = 0; index < 16; ++index) {
    std::vector<DWORD> band(4, kPaper);
    // A width of 0 cannot be used to reduce the phase, so it has to be caught first. This holds
    // for all sixteen functions, even black and white, whose result does not depend on the
    // pattern.
    const RopContext noWidth{0, 0x02000001u, 0, 0, 0};
    const PatternSpan zeroWidth{&noWidth, band.data(), row, 4, 0, 0, 0};
    PatternRop2Table[index](&zeroWidth);
    const RopContext context{0, 0x02000001u, 4, 0, 0};
    const PatternSpan noRow{&context, band.data(), nullptr, 4, 0, 0, 0};
    PatternRop2Table[index](&noRow);
    EXPECT_EQ(band, (std::vector<DWORD>(4, kPaper))) << index;
  }
}

// ---- WatermarkSpanPaint ---------------------------------------------------------------------------

// Paints one span of the given kind and returns the band row.
std::vector<DWORD> PaintWatermark(int kind, const RopContext& context, DWORD x, DWORD pageRow, DWORD count,
                                  const std::vector<DWORD>& before) {
  std::vector<DWORD> buffer = Guarded(before);
  DWORD* d = buffer.data() + kGuard;
  // The pattern and solid colours differ from the watermark colours the tests put in the context,
  // so painting with the span's own colour would show.
  const DWORD row[1] = {0x00777777};
  const DWORD source[1] = {0};
  const PatternSpan pattern{&context, d, row, count, x, x, pageRow};
  const SolidSpan solid{&context, d, 0x00888888, count, x, pageRow};
  const Rop3Span rop3{&context, source, d, 0xCC, row, count, x, pageRow};
  // WatermarkSpanPaint takes the span without its type, and the kind alone says which structure it
  // points to. The two must therefore always be chosen together, as here.
  switch (kind) {
    case WATERMARK_SPAN_PATTERN: WatermarkSpanPaint(&pattern, kind); break;
    case WATERMARK_SPAN_SOLID: WatermarkSpanPaint(&solid, kind); break;
    default: WatermarkSpanPaint(&rop3, kind); break;
  }
  ExpectGuardsIntact(buffer, "watermark");
  return std::vector<DWORD>(buffer.begin() + kGuard, buffer.end() - kGuard);
}

TEST(WatermarkSpanPaint, SolidPaintsEveryPixelWithTagZero) {
  Rng rng(12);
  // The last value, 1, asks for every pixel. The colour's top byte 0xAB must be dropped, leaving
  // tag 0 even in a marked band.
  const RopContext context{1, 0x02000001u, 1, 0xAB123456u, 1};
  for (int kind : {WATERMARK_SPAN_PATTERN, WATERMARK_SPAN_SOLID, WATERMARK_SPAN_ROP3}) {
    const std::vector<DWORD> before = RandomBand(rng, 29);
    // Page row 7 lies between the dot rows, so the dot screen would have left this span untouched.
    EXPECT_EQ(PaintWatermark(kind, context, 5, 7, 29, before), std::vector<DWORD>(29, 0x00123456u)) << kind;
  }
}

TEST(WatermarkSpanPaint, ScreenLaysFourByFourDotsOnATwelvePixelPageGrid) {
  const RopContext context{0, 0, 0, 0x00123456u, 0};
  const std::vector<DWORD> paper(30, kPaper);
  // Page row 5 lies between the dot rows; on page row 12 only columns 0..3 modulo 12 are painted.
  EXPECT_EQ(PaintWatermark(WATERMARK_SPAN_SOLID, context, 0, 5, 30, paper), paper);
  // Row 12 is again the first line of a dot. In 30 pixels from column 0, columns 0 to 3, 12 to 15
  // and 24 to 27 are painted.
  const std::vector<DWORD> row12 = PaintWatermark(WATERMARK_SPAN_SOLID, context, 0, 12, 30, paper);
  for (DWORD i = 0; i < 30; ++i) EXPECT_EQ(row12[i], i % 12 < 4 ? 0x00123456u : kPaper) << i;

  Rng rng(9);
  for (int round = 0; round < 300; ++round) {
    // Relies on the three kinds having consecutive values that start with the pattern kind.
    const int kind = WATERMARK_SPAN_PATTERN + static_cast<int>(rng() % 3);
    const DWORD x = rng() % 5000, pageRow = rng() % 7000, count = 1 + rng() % 40;
    const std::vector<DWORD> before = RandomBand(rng, count);
    const std::vector<DWORD> after = PaintWatermark(kind, context, x, pageRow, count, before);
    for (DWORD i = 0; i < count; ++i) {
      // The grid is fixed to the page and does not restart with the span: at x = 10 the first
      // painted pixels are i = 2 to 5, page columns 12 to 15. Pixels off the dots keep their old
      // value, tag included.
      const bool dot = pageRow % 12 < 4 && (x + i) % 12 < 4;
      ASSERT_EQ(after[i], dot ? 0x00123456u : before[i])
          << "kind " << kind << " x " << x << " row " << pageRow << " pixel " << i;
    }
  }
}

TEST(WatermarkSpanPaint, OtherKindsPaintNothing) {
  // Painting of every pixel is switched on, so a kind accepted by mistake would change the band
  // wherever it lies on the grid.
  const RopContext context{0, 0, 0, 0x00123456u, 1};
  std::vector<DWORD> band(4, kPaper);
  const SolidSpan span{&context, band.data(), 0, 4, 0, 0};
  for (int kind : {0, 16, 20, -1}) WatermarkSpanPaint(&span, kind);
  // A null span is ignored even when the kind is a valid one.
  WatermarkSpanPaint(nullptr, WATERMARK_SPAN_SOLID);
  EXPECT_EQ(band, std::vector<DWORD>(4, kPaper));
}

}  // namespace
