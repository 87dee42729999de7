// The ternary raster-operation kernel: all 256 codes against a bit-serial reading of the code
// (bit 4p + 2s + d), with a solid brush and with a pattern, on random data; GDI's published
// named operations; the values of the special codes; lines without a pattern or a source.
#include "rop_test_util.h"

#include <vector>

namespace {

using namespace rop_test;

// The code's definition, one colour bit at a time; tag 0x00, except 0xFF (paper) and 0xAA (the
// destination as it was).
DWORD Reference(BYTE code, DWORD p, DWORD s, DWORD d) {
  if (code == 0xAA) return d;
  if (code == 0xFF) return kPaper;
  DWORD result = 0;
  for (int b = 0; b < 24; ++b) {
    const unsigned index = ((p >> b) & 1) * 4 + ((s >> b) & 1) * 2 + ((d >> b) & 1);
    result |= ((code >> index) & 1u) << b;
  }
  return result;
}

// Whether the code's result changes with the source, found from its bits alone.
bool ReadsSource(BYTE code) {
  for (unsigned p = 0; p < 2; ++p)
    for (unsigned d = 0; d < 2; ++d)
      if (((code >> (4 * p + d)) & 1) != ((code >> (4 * p + 2 + d)) & 1)) return true;
  return false;
}

DWORD RandomSolidBrush(Rng& rng) {
  static const DWORD kTops[] = {0x00, 0x01, 0x0A, 0xFF};  // never a pattern reference
  return kTops[rng() % 4] << 24 | (rng() & 0x00FFFFFFu);
}

TEST(TernaryRasterOps, EveryCodeWithASolidBrush) {
  Rng rng(8109);
  for (unsigned code = 0; code < 256; ++code) {
    for (int round = 0; round < 6; ++round) {
      const DWORD n = 1 + rng() % 50;
      const std::vector<DWORD> source = RandomBand(rng, n);
      const std::vector<DWORD> before = RandomBand(rng, n);
      std::vector<DWORD> band = before;
      const RopContext context{0, RandomSolidBrush(rng), 0, 0, 0};
      // A code that does not read the source must not need one.
      const DWORD* src = ReadsSource(static_cast<BYTE>(code)) || round % 2 ? source.data() : nullptr;
      const Rop3Span span{&context, src, band.data(), static_cast<BYTE>(code), nullptr, n, rng() % 4000, 0};
      EXPECT_EQ(Rop3Blt(&span), 1);
      for (DWORD i = 0; i < n; ++i) {
        const DWORD expected = Reference(static_cast<BYTE>(code), context.dwCurColor, source[i], before[i]);
        ASSERT_EQ(Hex(band[i]), Hex(expected))
            << "code " << Hex(code) << " brush " << Hex(context.dwCurColor) << " source " << Hex(source[i])
            << " over " << Hex(before[i]);
      }
    }
  }
}

TEST(TernaryRasterOps, EveryCodeWithAPattern) {
  Rng rng(4109);
  for (unsigned code = 0; code < 256; ++code) {
    for (int round = 0; round < 6; ++round) {
      const DWORD width = 1 + rng() % 40;
      const std::vector<DWORD> row = RandomPatternRow(rng, width);
      const DWORD n = 1 + rng() % 90, x = rng() % 5000;
      const std::vector<DWORD> source = RandomBand(rng, n);
      const std::vector<DWORD> before = RandomBand(rng, n);
      std::vector<DWORD> band = before;
      const RopContext context{1, (2u + rng() % 8) << 24 | (1 + rng() % 100), width, 0, 0};
      const Rop3Span span{&context, source.data(), band.data(), static_cast<BYTE>(code), row.data(), n, x, 0};
      EXPECT_EQ(Rop3Blt(&span), 1);
      for (DWORD i = 0; i < n; ++i) {
        const DWORD p = row[(x + i) % width];
        ASSERT_EQ(Hex(band[i]), Hex(Reference(static_cast<BYTE>(code), p, source[i], before[i])))
            << "code " << Hex(code) << " pattern " << Hex(p) << " source " << Hex(source[i]) << " over "
            << Hex(before[i]) << " width " << width << " x " << x << " pixel " << i;
      }
    }
  }
}

// GDI's named and listed operations as published (code and reverse Polish function): each
// function's truth table is its code, and the kernel computes the function.
TEST(TernaryRasterOps, PublishedOperations) {
  struct Published {
    BYTE code;
    const char* name;
    const char* rpn;
  };
  const Published ops[] = {
      {0x00, "BLACKNESS", "0"},    {0x01, "", "DPSoon"},       {0x02, "", "DPSona"},
      {0x03, "", "PSon"},          {0x04, "", "SDPona"},       {0x05, "", "DPon"},
      {0x06, "", "PDSxnon"},       {0x07, "", "PDSaon"},       {0x08, "", "SDPnaa"},
      {0x09, "", "PDSxon"},        {0x0A, "", "DPna"},         {0x0B, "", "PSDnaon"},
      {0x0C, "", "SPna"},          {0x0D, "", "PDSnaon"},      {0x0E, "", "PDSonon"},
      {0x0F, "", "Pn"},            {0x10, "", "PDSona"},       {0x11, "NOTSRCERASE", "DSon"},
      {0x33, "NOTSRCCOPY", "Sn"},  {0x44, "SRCERASE", "SDna"}, {0x55, "DSTINVERT", "Dn"},
      {0x5A, "PATINVERT", "DPx"},  {0x66, "SRCINVERT", "DSx"}, {0x88, "SRCAND", "DSa"},
      {0xB8, "", "PSDPxax"},       {0xBB, "MERGEPAINT", "DSno"}, {0xC0, "MERGECOPY", "PSa"},
      {0xCC, "SRCCOPY", "S"},      {0xEE, "SRCPAINT", "DSo"},  {0xF0, "PATCOPY", "P"},
      {0xFB, "PATPAINT", "DPSnoo"},
  };
  Rng rng(3);
  for (const Published& op : ops) {
    BYTE table = 0;
    for (unsigned index = 0; index < 8; ++index)
      if (EvalRpnBit(op.rpn, index & 4, index & 2, index & 1)) table |= static_cast<BYTE>(1u << index);
    EXPECT_EQ(Hex(table), Hex(op.code)) << op.name << " " << op.rpn;

    const DWORD n = 40;
    const std::vector<DWORD> source = RandomBand(rng, n);
    const std::vector<DWORD> before = RandomBand(rng, n);
    std::vector<DWORD> band = before;
    const RopContext context{0, rng() & 0x00FFFFFFu, 0, 0, 0};
    const Rop3Span span{&context, source.data(), band.data(), op.code, nullptr, n, 0, 0};
    Rop3Blt(&span);
    for (DWORD i = 0; i < n; ++i) {
      const DWORD colour = EvalRpn(op.rpn, context.dwCurColor, source[i], before[i]) & 0x00FFFFFFu;
      ASSERT_EQ(Hex(band[i]), Hex(op.code == 0xFF ? kPaper : colour)) << op.name << " " << op.rpn;
    }
  }
}

// The values of the special codes and of the common operations, one pixel each.
TEST(TernaryRasterOps, Values) {
  struct Case {
    const char* what;
    BYTE code;
    DWORD brush;
    DWORD source;
    DWORD before;
    DWORD after;
  };
  const Case cases[] = {
      {"SRCCOPY drops the source's tag", 0xCC, 0, 0x01123456, 0x01ABCDEF, 0x00123456},
      {"SRCCOPY over paper", 0xCC, 0, 0x01123456, kPaper, 0x00123456},
      {"SRCPAINT", 0xEE, 0, 0x00F00F00, 0x010F00F0, 0x00FF0FF0},
      {"SRCAND", 0x88, 0, 0x00FF00F0, 0x010F0FFF, 0x000F00F0},
      {"SRCINVERT", 0x66, 0, 0x00FF00FF, 0x01F0F0F0, 0x000FF00F},
      {"MERGECOPY", 0xC0, 0x00FFF000, 0x00F0F0F0, kPaper, 0x00F0F000},
      {"PATCOPY with a solid brush", 0xF0, 0x0AF0F0F0, 0x00123456, kPaper, 0x00F0F0F0},
      {"PATINVERT", 0x5A, 0x00FF0000, 0, 0x01123456, 0x00ED3456},
      {"DSTINVERT over paper", 0x55, 0, 0, kPaper, 0x00000000},
      {"DSTINVERT over a drawn pixel", 0x55, 0, 0, 0x01123456, 0x00EDCBA9},
      {"NOT P with brush 0x00F0F0F0", 0x0F, 0x00F0F0F0, 0, kPaper, 0x000F0F0F},
      {"WHITENESS", 0xFF, 0, 0x00123456, 0x01ABCDEF, 0xFFFFFFFF},
      {"BLACKNESS", 0x00, 0, 0x00123456, kPaper, 0x00000000},
      {"D keeps the pixel and its tag", 0xAA, 0, 0x00123456, 0x01ABCDEF, 0x01ABCDEF},
  };
  for (const Case& c : cases) {
    DWORD pixel = c.before;
    const RopContext context{0, c.brush, 0, 0, 0};
    const Rop3Span span{&context, &c.source, &pixel, c.code, nullptr, 1, 0, 0};
    EXPECT_EQ(Rop3Blt(&span), 1);
    EXPECT_EQ(Hex(pixel), Hex(c.after)) << c.what;
  }
}

TEST(TernaryRasterOps, PatternColumnFollowsTheBandColumn) {
  const DWORD row[5] = {0x10, 0x11, 0x12, 0x13, 0x14};
  const RopContext context{0, 0x02000001u, 5, 0, 0};
  std::vector<DWORD> band(7, kPaper);
  const DWORD source[7] = {};
  const Rop3Span span{&context, source, band.data(), 0xF0, row, 7, 3, 0};
  Rop3Blt(&span);
  EXPECT_EQ(band, (std::vector<DWORD>{0x13, 0x14, 0x10, 0x11, 0x12, 0x13, 0x14}));
}

// A brush of top byte 0x0A is a colour; 0x02000001 refers to the pattern.
TEST(TernaryRasterOps, BrushKinds) {
  const DWORD row[1] = {0x00445566};
  const DWORD source[1] = {0};
  for (const auto& [brush, expected] : {std::pair<DWORD, DWORD>{0x0AF0F0F0u, 0x00F0F0F0u},
                                        {0x02000001u, 0x00445566u}, {0x09FFFFFFu, 0x00445566u},
                                        {0x01F0F0F0u, 0x00F0F0F0u}}) {
    DWORD pixel = kPaper;
    const RopContext context{0, brush, 1, 0, 0};
    const Rop3Span span{&context, source, &pixel, 0xF0, row, 1, 0, 0};
    Rop3Blt(&span);
    EXPECT_EQ(Hex(pixel), Hex(expected)) << Hex(brush);
  }
}

// A pattern brush whose pixels are missing (no pattern row, or a pattern of no width): codes that
// read the brush draw nothing; codes that do not read it are drawn as usual.
TEST(TernaryRasterOps, PatternBrushWithoutAPatternRow) {
  Rng rng(77);
  const DWORD dummyRow[2] = {0x123456, 0x654321};
  for (unsigned code = 0; code < 256; ++code) {
    for (const bool zeroWidth : {false, true}) {
      const DWORD n = 9;
      const std::vector<DWORD> source = RandomBand(rng, n);
      const std::vector<DWORD> before = RandomBand(rng, n);
      std::vector<DWORD> band = before;
      const RopContext context{0, 0x02000007u, zeroWidth ? 0u : 2u, 0, 0};
      const Rop3Span span{&context, source.data(), band.data(), static_cast<BYTE>(code),
                          zeroWidth ? dummyRow : nullptr, n, 1, 0};
      EXPECT_EQ(Rop3Blt(&span), 1);
      const bool readsBrush = (code >> 4) != (code & 15);
      for (DWORD i = 0; i < n; ++i) {
        const DWORD expected =
            readsBrush ? before[i] : Reference(static_cast<BYTE>(code), 0, source[i], before[i]);
        ASSERT_EQ(Hex(band[i]), Hex(expected))
            << "code " << Hex(code) << (zeroWidth ? " zero width" : " no row");
      }
    }
  }
}

// A code that reads the source draws nothing without one; a null record, context or destination
// and an empty line change nothing and read nothing.
TEST(TernaryRasterOps, MissingOperands) {
  std::vector<DWORD> band(3, 0x01ABCDEF);
  const RopContext context{0, 0x00123456, 0, 0, 0};
  Rop3Span span{&context, nullptr, band.data(), 0xCC, nullptr, 3, 0, 0};
  EXPECT_EQ(Rop3Blt(&span), 1);
  span.bRop3 = 0x66;
  Rop3Blt(&span);
  EXPECT_EQ(band, std::vector<DWORD>(3, 0x01ABCDEF));

  span.pContext = nullptr;
  for (BYTE code : {0x00, 0xF0, 0xFF}) {
    span.bRop3 = code;
    Rop3Blt(&span);
  }
  EXPECT_EQ(band, std::vector<DWORD>(3, 0x01ABCDEF));
  EXPECT_EQ(Rop3Blt(nullptr), 1);

  const DWORD source[1] = {0x00123456};
  for (unsigned code = 0; code < 256; ++code) {
    DWORD* end = band.data() + band.size();
    const Rop3Span empty{&context, source, end, static_cast<BYTE>(code), nullptr, 0, 0, 0};
    EXPECT_EQ(Rop3Blt(&empty), 1);
    const Rop3Span noDest{&context, source, nullptr, static_cast<BYTE>(code), nullptr, 3, 0, 0};
    EXPECT_EQ(Rop3Blt(&noDest), 1);
  }
  EXPECT_EQ(band, std::vector<DWORD>(3, 0x01ABCDEF));
}

TEST(TernaryRasterOps, UsesReflectTheCodesOperands) {
  for (unsigned code = 0; code < 256; ++code) {
    const BYTE c = static_cast<BYTE>(code);
    bool p = false, s = false, d = false;
    for (unsigned index = 0; index < 8; ++index) {
      const unsigned bit = (c >> index) & 1;
      p |= bit != ((c >> (index ^ 4)) & 1);
      s |= bit != ((c >> (index ^ 2)) & 1);
      d |= bit != ((c >> (index ^ 1)) & 1);
    }
    EXPECT_EQ(Rop3UsesPattern(c), p) << code;
    EXPECT_EQ(Rop3UsesSource(c), s) << code;
    EXPECT_EQ(Rop3UsesDest(c), d) << code;
  }
}

}  // namespace
