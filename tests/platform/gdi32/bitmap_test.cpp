// Bitmaps, DIB sections and memory DCs: the engine's raster operations against a bit-serial
// evaluation of each code, format conversions against values computed from the documented pixel
// layouts, stretches, clipping at the bitmap edges and the size limits.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bitmap_util.h"

namespace {

using bmtest::Dib;

// The documented meaning of a ROP3 code: bit (P * 4 + S * 2 + D) of the code is the result.
uint32_t RopBitSerial(uint32_t code, uint32_t p, uint32_t s, uint32_t d, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) {
    const uint32_t idx = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
    r |= ((code >> idx) & 1) << b;
  }
  return r;
}

SURFOBJ* Lock(HBITMAP h) { return EngLockSurface(reinterpret_cast<HSURF>(h)); }

struct EngBitmap {
  HBITMAP h = nullptr;
  SURFOBJ* so = nullptr;
  EngBitmap(LONG cx, LONG cy, ULONG format) {
    h = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    so = Lock(h);
  }
  ~EngBitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(h));
  }
  int bpp() const { return so->iBitmapFormat == BMF_1BPP ? 1 : so->iBitmapFormat == BMF_8BPP ? 8
                           : so->iBitmapFormat == BMF_24BPP ? 24 : 32; }
  uint32_t get(LONG x, LONG y) const { return bmtest::ReadRaw(static_cast<BYTE*>(so->pvScan0) + y * so->lDelta, x, bpp()); }
  void set(LONG x, LONG y, uint32_t v) { bmtest::WriteRaw(static_cast<BYTE*>(so->pvScan0) + y * so->lDelta, x, bpp(), v); }
  void randomise(std::mt19937& rng) {
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) set(x, y, rng() & bmtest::Mask(bpp()));
  }
};

}  // namespace

TEST(EngineRaster, EveryRop3MatchesItsBitSerialDefinition) {
  std::mt19937 rng(1234);
  for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP}) {
    const LONG w = 37, h = 5;  // odd widths cross byte boundaries of the 1-bit rows
    EngBitmap src(w, h, format), dst(w, h, format), before(w, h, format);
    const int bits = dst.bpp();
    for (uint32_t code = 0; code < 256; ++code) {
      src.randomise(rng);
      dst.randomise(rng);
      for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) before.set(x, y, dst.get(x, y));
      BRUSHOBJ brush{};
      brush.iSolidColor = rng() & bmtest::Mask(bits);
      RECTL rect{0, 0, w, h};
      POINTL at{0, 0};
      ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &rect, &at, nullptr, &brush, &at,
                            code | (code << 8)))
          << code;
      for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
          ASSERT_EQ(dst.get(x, y), RopBitSerial(code, brush.iSolidColor, src.get(x, y), before.get(x, y), bits))
              << "format " << format << " code " << code << " at " << x << "," << y;
    }
  }
}

TEST(EngineRaster, Rop4TakesTheForegroundWhereTheMaskIsSet) {
  std::mt19937 rng(99);
  const LONG w = 29, h = 7;
  EngBitmap src(w, h, BMF_32BPP), dst(w, h, BMF_32BPP), before(w, h, BMF_32BPP), mask(w + 3, h + 2, BMF_1BPP);
  for (int round = 0; round < 64; ++round) {
    const uint32_t fore = rng() & 0xFF, back = rng() & 0xFF;
    src.randomise(rng);
    dst.randomise(rng);
    mask.randomise(rng);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) before.set(x, y, dst.get(x, y));
    BRUSHOBJ brush{};
    brush.iSolidColor = rng();
    RECTL rect{0, 0, w, h};
    POINTL at{0, 0}, mask_at{3, 2};
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &rect, &at, &mask_at, &brush, &at,
                          fore | (back << 8)));
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        const uint32_t code = mask.get(x + 3, y + 2) ? fore : back;
        ASSERT_EQ(dst.get(x, y), RopBitSerial(code, brush.iSolidColor, src.get(x, y), before.get(x, y), 32))
            << fore << "/" << back << " at " << x << "," << y;
      }
  }
  // A ROP4 that needs a mask is refused without one.
  RECTL rect{0, 0, w, h};
  POINTL at{0, 0};
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr, nullptr, 0xAACC));
}

TEST(EngineRaster, BlitsClipSourceAndTargetAgainstTheirBitmaps) {
  // Rectangles reaching past every edge: only the overlap is written, and nothing outside either
  // bitmap is read (the sanitizer would see it).
  struct Case {
    RECTL rect;
    POINTL src;
  } cases[] = {
      {{-5, -5, 20, 20}, {-3, 2}},
      {{4, 3, 9, 8}, {8, 8}},
      {{-100, 0, 100, 3}, {0, 0}},
      {{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {-0x7FFFFFFF, 0}},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    EngBitmap src(10, 10, BMF_24BPP), dst(10, 10, BMF_24BPP), before(10, 10, BMF_24BPP);
    src.randomise(rng);
    dst.randomise(rng);
    for (LONG y = 0; y < 10; ++y)
      for (LONG x = 0; x < 10; ++x) before.set(x, y, dst.get(x, y));
    RECTL rect = c.rect;
    POINTL at = c.src;
    ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, nullptr, &rect, &at));
    for (LONG y = 0; y < 10; ++y)
      for (LONG x = 0; x < 10; ++x) {
        const int64_t sx = int64_t{x} - c.rect.left + c.src.x, sy = int64_t{y} - c.rect.top + c.src.y;
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom &&
                            sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
        EXPECT_EQ(dst.get(x, y), inside ? src.get(static_cast<LONG>(sx), static_cast<LONG>(sy)) : before.get(x, y))
            << x << "," << y;
      }
  }
}

TEST(EngineRaster, OverlappingCopiesWithinOneBitmapReadTheOriginal) {
  EngBitmap b(16, 16, BMF_8BPP);
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x) b.set(x, y, static_cast<uint32_t>(y * 16 + x));
  RECTL rect{3, 2, 15, 14};
  POINTL at{1, 1};
  ASSERT_TRUE(EngCopyBits(b.so, b.so, nullptr, nullptr, &rect, &at));
  for (LONG y = 2; y < 14; ++y)
    for (LONG x = 3; x < 15; ++x) EXPECT_EQ(b.get(x, y), static_cast<uint32_t>((y - 1) * 16 + (x - 2)));
}

// ---- DIB sections and memory DCs ----------------------------------------------------------------

TEST(DibSections, DescribeThemselvesAndLayTheirBitsOutAsDocumented) {
  struct Case {
    int bpp;
    int height;  // negative: top-down
    DWORD compression;
    DWORD masks[3];
  } cases[] = {
      {1, 5, BI_RGB, {}},  {4, -5, BI_RGB, {}},  {8, 5, BI_RGB, {}},
      {16, 5, BI_RGB, {}}, {16, -5, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {24, 5, BI_RGB, {}}, {32, -5, BI_RGB, {}}, {32, 5, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
  };
  for (const auto& c : cases) {
    Dib d(13, c.height, c.bpp, c.compression, c.masks);
    ASSERT_NE(d.bm, nullptr) << c.bpp;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(d.bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 13);
    EXPECT_EQ(ds.dsBm.bmHeight, 5);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, d.stride);
    EXPECT_EQ(ds.dsBm.bmBits, d.bits);
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(d.stride * 5));
    if (c.compression == BI_BITFIELDS) {
      EXPECT_EQ(ds.dsBitfields[1], c.masks[1]);
    }
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(d.bm, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBits, d.bits);

    // A pixel set through the DC lands where the layout says, and reads back.
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_EQ(SetPixel(d.dc, 2, 1, white), white);
    EXPECT_EQ(d.raw(2, 1), d.encode(white)) << c.bpp;
    EXPECT_EQ(GetPixel(d.dc, 2, 1), white);
    EXPECT_EQ(GetPixel(d.dc, 13, 0), CLR_INVALID);  // outside the bitmap
    EXPECT_EQ(GetPixel(d.dc, -1, 0), CLR_INVALID);
  }
}

TEST(DibSections, SizesAreCheckedIn64BitsAndRefused) {
  struct Case {
    LONG w, h;
    WORD bpp;
    DWORD error;
  } cases[] = {
      {0x7FFFFFFF, 0x7FFFFFFF, 32, ERROR_NOT_ENOUGH_MEMORY},  // wraps in 32 bits
      {65536, 65536, 32, ERROR_NOT_ENOUGH_MEMORY},              // 2^34 bytes: exactly 0 in 32 bits
      {0, 4, 24, ERROR_INVALID_PARAMETER},
      {-4, 4, 24, ERROR_INVALID_PARAMETER},
      {4, 4, 7, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = c.w;
    bi.bmiHeader.biHeight = c.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = c.bpp;
    void* bits = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.w;
    EXPECT_EQ(GetLastError(), c.error) << c.w;
    EXPECT_EQ(bits, nullptr);
  }
  // A colour table longer than the bit count allows is malformed.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[4];
  } bi{};
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = bi.h.biHeight = 4;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 1;
  bi.h.biClrUsed = 3;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, nullptr), nullptr);
}

TEST(DibSections, BitBltConvertsEveryFormatIntoEveryOther) {
  // Colours every format holds exactly; the indexed tables hold them at shuffled places.
  const COLORREF colours[] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                              RGB(0, 0, 255),   RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255)};
  struct Format {
    int bpp;
    DWORD compression;
    DWORD masks[3];
  } formats[] = {
      {1, BI_RGB, {}},  {4, BI_RGB, {}},  {8, BI_RGB, {}},  {16, BI_RGB, {}}, {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {24, BI_RGB, {}}, {32, BI_RGB, {}},
  };
  for (const auto& sf : formats) {
    for (const auto& df : formats) {
      // Into or out of one bit, only black and white exist.
      const int n = sf.bpp == 1 || df.bpp == 1 ? 2 : 8;
      Dib src(11, 4, sf.bpp, sf.compression, sf.masks, true);
      Dib dst(11, -4, df.bpp, df.compression, df.masks, true);
      ASSERT_NE(src.bm, nullptr);
      ASSERT_NE(dst.bm, nullptr);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 11; ++x) src.set_raw(x, y, src.encode(colours[(x + y) % n]));
      ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 11, 4, src.dc, 0, 0, SRCCOPY));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 11; ++x)
          ASSERT_EQ(dst.raw(x, y), dst.encode(colours[(x + y) % n]))
              << sf.bpp << "/" << sf.compression << " -> " << df.bpp << "/" << df.compression << " at " << x << "," << y;
    }
  }
}

TEST(DibSections, GetAndSetDIBitsConvertThroughColourTables) {
  // An 8-bit DIB section with a table of its own, filled from a 24-bit DIB and read back as a
  // 4-bit DIB with the default 16 colours.
  Dib pal8(6, 2, 8, BI_RGB, nullptr, true);
  std::vector<BYTE> rgb(8 * 2 * 3 + 8, 0);  // 24-bit rows of 6 pixels: 18 bytes, padded to 20
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 255, 0),
                              RGB(255, 255, 0)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const COLORREF c = colours[(x + 3 * y) % 6];
      BYTE* p = rgb.data() + y * 20 + x * 3;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 6;
  bi.bmiHeader.biHeight = -2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  EXPECT_EQ(SetDIBits(nullptr, pal8.bm, 0, 2, rgb.data(), &bi, DIB_RGB_COLORS), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pal8.raw(x, y), pal8.encode(colours[(x + 3 * y) % 6])) << x << "," << y;

  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } out{};
  out.h.biSize = sizeof out.h;
  out.h.biWidth = 6;
  out.h.biHeight = 2;  // bottom-up: scan line 0 is the bottom row
  out.h.biPlanes = 1;
  out.h.biBitCount = 4;
  BYTE four[8] = {};
  HDC screen = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, pal8.bm, 0, 2, four, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const BYTE* row = four + 4 * (1 - y);
      const int index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      const COLORREF c = colours[(x + 3 * y) % 6];
      EXPECT_EQ(RGB(out.c[index].rgbRed, out.c[index].rgbGreen, out.c[index].rgbBlue), c) << x << "," << y;
    }
  // With no bits and no bit count, GetDIBits describes the bitmap.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  EXPECT_NE(GetDIBits(screen, pal8.bm, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biWidth, 6);
  EXPECT_EQ(info.bmiHeader.biBitCount, 8);
  DeleteDC(screen);
}

TEST(MemoryDcs, MonochromeBitmapsFollowTheTextAndBackgroundColours) {
  HDC mono_dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
  ASSERT_NE(SelectObject(mono_dc, mono), nullptr);
  // A colour source into monochrome: the source DC's background colour becomes 1, the rest 0.
  Dib colour(8, 1, 24, BI_RGB, nullptr, true);
  for (int x = 0; x < 8; ++x) colour.set_raw(x, 0, colour.encode(x % 2 ? RGB(10, 20, 30) : RGB(200, 0, 0)));
  SetBkColor(colour.dc, RGB(10, 20, 30));
  ASSERT_TRUE(BitBlt(mono_dc, 0, 0, 8, 1, colour.dc, 0, 0, SRCCOPY));
  BYTE bits[2] = {};
  ASSERT_EQ(GetBitmapBits(mono, 2, bits), 2);
  EXPECT_EQ(bits[0], 0x55);
  // Monochrome into colour: 0 takes the target's text colour, 1 its background colour.
  SetTextColor(colour.dc, RGB(1, 2, 3));
  SetBkColor(colour.dc, RGB(250, 251, 252));
  ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 8, 1, mono_dc, 0, 0, SRCCOPY));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colour.raw(x, 0), colour.encode(x % 2 ? RGB(250, 251, 252) : RGB(1, 2, 3)));
  // A selected bitmap is not deleted, and goes into one DC at a time.
  EXPECT_FALSE(DeleteObject(mono));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, mono), nullptr);
  DeleteDC(other);
  DeleteDC(mono_dc);
  EXPECT_TRUE(DeleteObject(mono));
}

TEST(MemoryDcs, StretchBltModes) {
  // 3 x 2 distinct colours, enlarged by integer factors in COLORONCOLOR: every source pixel
  // becomes a k x k block; a negative width mirrors.
  Dib src(3, -2, 32, BI_RGB, nullptr, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.set_raw(x, y, static_cast<uint32_t>(0x010203 * (1 + x + 3 * y)));
  for (int k : {1, 2, 3, 5}) {
    for (bool mirror : {false, true}) {
      Dib dst(3 * k, -2 * k, 32, BI_RGB, nullptr, true);
      SetStretchBltMode(dst.dc, COLORONCOLOR);
      if (mirror)
        ASSERT_TRUE(StretchBlt(dst.dc, 3 * k - 1, 0, -3 * k, 2 * k, src.dc, 0, 0, 3, 2, SRCCOPY));
      else
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 3 * k, 2 * k, src.dc, 0, 0, 3, 2, SRCCOPY));
      for (int y = 0; y < 2 * k; ++y)
        for (int x = 0; x < 3 * k; ++x) {
          // A mirrored target rectangle runs from x = 3k - 1 leftwards; its pixels are those of
          // the well-ordered rectangle [0, 3k) in reverse.
          const int sx = mirror ? 2 - x / k : x / k;
          ASSERT_EQ(dst.raw(x, y), src.raw(sx, y / k)) << k << " " << mirror << " at " << x << "," << y;
        }
    }
  }
  // Halving a monochrome checkerboard: BLACKONWHITE keeps black (AND), WHITEONBLACK keeps white
  // (OR), HALFTONE averages a grey from black and white.
  Dib checker(4, -2, 1, BI_RGB, nullptr, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) checker.set_raw(x, y, (x + y) % 2);
  struct Case {
    int mode;
    COLORREF expect;
  } cases[] = {{BLACKONWHITE, RGB(0, 0, 0)}, {WHITEONBLACK, RGB(255, 255, 255)}, {HALFTONE, RGB(128, 128, 128)}};
  for (const auto& c : cases) {
    Dib out(2, -1, c.mode == HALFTONE ? 32 : 1, BI_RGB, nullptr, true);
    SetStretchBltMode(out.dc, c.mode);
    ASSERT_TRUE(StretchBlt(out.dc, 0, 0, 2, 1, checker.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(out.dc, 0, 0), c.expect) << c.mode;
    EXPECT_EQ(GetPixel(out.dc, 1, 0), c.expect) << c.mode;
  }
}

TEST(MemoryDcs, PatternRopsWithABrushFollowTheBitSerialDefinition) {
  // A DIB pattern brush of 8 x 8 random colours, every ROP3 through BitBlt on 32-bit DIBs.
  std::mt19937 rng(77);
  struct {
    BITMAPINFOHEADER h;
    uint32_t px[64];
  } pat{};
  pat.h.biSize = sizeof pat.h;
  pat.h.biWidth = 8;
  pat.h.biHeight = -8;
  pat.h.biPlanes = 1;
  pat.h.biBitCount = 32;
  for (auto& p : pat.px) p = rng() & 0xFFFFFF;
  HBRUSH brush = CreateDIBPatternBrushPt(&pat, DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  Dib src(19, -5, 32, BI_RGB, nullptr, true), dst(19, -5, 32, BI_RGB, nullptr, true);
  SelectObject(dst.dc, brush);
  SetBrushOrgEx(dst.dc, 3, 1, nullptr);
  for (uint32_t code = 0; code < 256; ++code) {
    std::vector<uint32_t> before(19 * 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 19; ++x) {
        src.set_raw(x, y, rng() & 0xFFFFFF);
        dst.set_raw(x, y, before[y * 19 + x] = rng() & 0xFFFFFF);
      }
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 19, 5, src.dc, 0, 0, code << 16)) << code;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 19; ++x) {
        const uint32_t p = pat.px[((y - 1 + 8) % 8) * 8 + (x - 3 + 8) % 8];
        ASSERT_EQ(dst.raw(x, y) & 0xFFFFFF, RopBitSerial(code, p, src.raw(x, y), before[y * 19 + x], 24))
            << code << " at " << x << "," << y;
      }
  }
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(MemoryDcs, MaskBltTransparentBltAndAlphaBlend) {
  Dib src(4, -1, 32, BI_RGB, nullptr, true), dst(4, -1, 32, BI_RGB, nullptr, true);
  const uint32_t s[4] = {0x112233, 0x00FF00, 0x445566, 0x00FF00};
  for (int x = 0; x < 4; ++x) src.set_raw(x, 0, s[x]), dst.set_raw(x, 0, 0x808080);
  // TransparentBlt leaves the target where the source has the transparent colour.
  ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1, RGB(0, 255, 0)));
  const uint32_t t[4] = {0x112233, 0x808080, 0x445566, 0x808080};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.raw(x, 0) & 0xFFFFFF, t[x]) << x;

  // MaskBlt: SRCCOPY where the mask has 1, the target kept (D) where it has 0.
  const BYTE mask_bits[2] = {0xA0, 0};  // 1 0 1 0
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, mask_bits);
  for (int x = 0; x < 4; ++x) dst.set_raw(x, 0, 0x010101);
  ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  const uint32_t m[4] = {0x112233, 0x010101, 0x445566, 0x010101};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.raw(x, 0) & 0xFFFFFF, m[x]) << x;
  DeleteObject(mask);

  // AlphaBlend with a constant alpha of one half: (s + d) / 2 per channel.
  for (int x = 0; x < 4; ++x) dst.set_raw(x, 0, 0x000000), src.set_raw(x, 0, 0xC8C8C8);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1, half));
  EXPECT_EQ(dst.raw(0, 0) & 0xFFFFFF, 0x646464u);
  // Per-pixel alpha of premultiplied colour: s + d (1 - a).
  src.set_raw(0, 0, 0x80404040);  // 50 % of a grey of 0x80, premultiplied
  dst.set_raw(0, 0, 0xFFFFFF);
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, per_pixel));
  EXPECT_EQ(dst.raw(0, 0) & 0xFFFFFF, 0xBFBFBFu);
}

TEST(MemoryDcs, DrawingCallsPaintTheBitmap) {
  Dib d(40, -30, 32, BI_RGB, nullptr, true);
  PatBlt(d.dc, 0, 0, 40, 30, WHITENESS);
  // A filled rectangle with a null pen covers [left, right - 1) x [top, bottom - 1) as GDI does
  // for Rectangle without a border; a black cosmetic line skips its last pixel.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(d.dc, red);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Rectangle(d.dc, 2, 3, 12, 9));
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  MoveToEx(d.dc, 20, 5, nullptr);
  ASSERT_TRUE(LineTo(d.dc, 30, 5));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t expect = 0xFFFFFF;
      if (x >= 2 && x < 11 && y >= 3 && y < 8) expect = 0xFF0000;
      if (y == 5 && x >= 20 && x < 30) expect = 0x000000;
      ASSERT_EQ(d.raw(x, y) & 0xFFFFFF, expect) << x << "," << y;
    }
  // A clip region keeps a PatBlt inside it.
  HRGN clip = CreateRectRgn(5, 20, 10, 25);
  SelectClipRgn(d.dc, clip);
  PatBlt(d.dc, 0, 15, 40, 15, BLACKNESS);
  SelectClipRgn(d.dc, nullptr);
  DeleteObject(clip);
  for (int y = 15; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(d.raw(x, y) & 0xFFFFFF, (x >= 5 && x < 10 && y >= 20 && y < 25) ? 0u : 0xFFFFFFu) << x << "," << y;
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(MemoryDcs, GradientsAndTextReachTheBitmap) {
  // A horizontal gradient from black to full red over 256 pixels: pixel x gets red x.
  Dib d(256, -2, 32, BI_RGB, nullptr, true);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {256, 2, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(d.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  for (int x = 0; x < 256; x += 17) EXPECT_NEAR(static_cast<int>((d.raw(x, 1) >> 16) & 0xFF), x, 1) << x;
  EXPECT_EQ(d.raw(0, 0) & 0xFFFF, 0u);  // no green or blue

  // Text in black on white: ink only within the string's extent.
  Dib t(120, -40, 32, BI_RGB, nullptr, true);
  PatBlt(t.dc, 0, 0, 120, 40, WHITENESS);
  SetBkMode(t.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(t.dc, 5, 5, u"Hi", 2));
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32W(t.dc, u"Hi", 2, &ext));
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if ((t.raw(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        ++ink;
        EXPECT_TRUE(x >= 5 && x < 5 + ext.cx && y >= 5 && y < 5 + ext.cy) << x << "," << y;
      }
  EXPECT_GT(ink, 10);
}

// SetBkMode: in TRANSPARENT mode a hatched brush leaves the gaps between its lines untouched; in
// OPAQUE mode they take the background colour. Fills, regions and wide pens alike, on 32-bit and
// 8-bit DIBs.
TEST(MemoryDcs, TransparentHatchesLeaveTheirGapsAlone) {
  for (int bpp : {32, 8}) {
    SCOPED_TRACE(bpp);
    Dib d(32, -48, bpp, BI_RGB, nullptr, true);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
    SetBkColor(d.dc, RGB(0, 255, 0));
    const RECT all{0, 0, 32, 48};
    auto draw = [&](int mode) {
      FillRect(d.dc, &all, blue);
      SetBkMode(d.dc, mode);
      SelectObject(d.dc, hatch);
      SelectObject(d.dc, GetStockObject(NULL_PEN));
      Rectangle(d.dc, 0, 0, 33, 17);  // rows 0 .. 15
      HRGN rgn = CreateRectRgn(0, 16, 32, 32);
      FillRgn(d.dc, rgn, hatch);
      DeleteObject(rgn);
      LOGBRUSH lb{BS_HATCHED, RGB(255, 0, 0), HS_DIAGCROSS};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 16, &lb, 0, nullptr);
      SelectObject(d.dc, pen);
      MoveToEx(d.dc, 0, 40, nullptr);
      LineTo(d.dc, 32, 40);  // rows 32 .. 47
      SelectObject(d.dc, GetStockObject(BLACK_PEN));
      SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
      DeleteObject(pen);
    };
    draw(OPAQUE);
    std::vector<uint32_t> opaque;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x) opaque.push_back(d.raw(x, y));
    draw(TRANSPARENT);
    const uint32_t red = d.encode(RGB(255, 0, 0)), green = d.encode(RGB(0, 255, 0)), b = d.encode(RGB(0, 0, 255));
    for (int band = 0; band < 3; ++band) {
      int lines = 0, gaps = 0;
      for (int y = 16 * band; y < 16 * band + 16; ++y)
        for (int x = 0; x < 32; ++x) {
          const uint32_t was = opaque[static_cast<size_t>(y) * 32 + x] & bmtest::Mask(bpp), now = d.raw(x, y) & bmtest::Mask(bpp);
          ASSERT_TRUE(was == red || was == green) << x << "," << y;
          ASSERT_EQ(now, was == red ? red : b) << x << "," << y;
          (was == red ? lines : gaps) += 1;
        }
      EXPECT_GT(lines, 0) << band;
      EXPECT_GT(gaps, 0) << band;
    }
    DeleteObject(hatch);
    DeleteObject(blue);
  }
}

// HALFTONE into 1, 4 and 8 bits: the average colour of the pixels a shrink combines, as the target
// palette's nearest entry (grey ramps here); COLORONCOLOR keeps one of the pixels instead.
TEST(MemoryDcs, HalftoneIntoIndexedBitmapsTakesTheNearestColourOfTheAverage) {
  Dib src(8, -8, 32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.set_raw(x, y, (x + y) % 2 ? 0xFFFFFF : 0x000000);
  const struct {
    int bpp;
    uint32_t grey;  // the ramp entry nearest to 128: 128 of 256, 8 (136) of 16, white of 2
  } cases[] = {{8, 128}, {4, 8}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bpp);
    Dib d(4, -4, c.bpp);
    SetStretchBltMode(d.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 4, src.dc, 0, 0, 8, 8, SRCCOPY));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(d.raw(x, y), c.grey) << x << "," << y;
    if (c.bpp == 1) continue;
    SetStretchBltMode(d.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 4, src.dc, 0, 0, 8, 8, SRCCOPY));
    const uint32_t white = (1u << c.bpp) - 1;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_TRUE(d.raw(x, y) == 0 || d.raw(x, y) == white) << x << "," << y;
  }
}
