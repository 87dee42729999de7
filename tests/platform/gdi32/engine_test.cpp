#include <windows.h>
#include <winddi.h>
#include <winplat/gdi.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(EngineSurfaces, BitmapsHaveTheDocumentedGeometry) {
  struct Case {
    ULONG format;
    LONG cx, cy, width;
    FLONG fl;
    LONG delta;  // expected lDelta: negative for a bottom-up bitmap
  } cases[] = {
      {BMF_1BPP, 9, 3, 0, 0, -4},             // 2 bytes of pixels, DWORD-aligned lines
      {BMF_4BPP, 5, 2, 0, BMF_TOPDOWN, 4},
      {BMF_8BPP, 10, 4, 16, BMF_TOPDOWN, 16},  // the caller's stride is kept
      {BMF_16BPP, 3, 2, 0, 0, -8},
      {BMF_24BPP, 5, 3, 0, BMF_TOPDOWN, 16},
      {BMF_32BPP, 2, 2, 0, 0, -8},
  };
  for (const auto& c : cases) {
    SIZEL size{c.cx, c.cy};
    HBITMAP bm = EngCreateBitmap(size, c.width, c.format, c.fl, nullptr);
    ASSERT_NE(bm, nullptr) << c.format;
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->lDelta, c.delta) << c.format;
    EXPECT_EQ(so->cjBits, static_cast<ULONG>((c.delta < 0 ? -c.delta : c.delta) * c.cy)) << c.format;
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    EXPECT_EQ(so->hsurf, reinterpret_cast<HSURF>(bm));
    // The first scan line is the top of the picture: at the start of the bits for a top-down
    // bitmap, at the end for a bottom-up one; the engine's bits start zeroed.
    BYTE* first = static_cast<BYTE*>(so->pvBits) + (c.delta < 0 ? so->cjBits + c.delta : 0);
    EXPECT_EQ(so->pvScan0, first) << c.format;
    for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(static_cast<BYTE*>(so->pvBits)[i], 0);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bm)));
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(bm)));
  }

  // Formats the engine does not allocate, empty sizes, strides shorter than a line of the
  // caller's bits, and sizes past what the engine allocates are refused.
  SIZEL ok{8, 8}, empty{0, 8}, huge{0x7FFFFFFF, 0x7FFFFFFF};
  BYTE bits[64];
  EXPECT_EQ(EngCreateBitmap(ok, 0, BMF_8RLE, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(ok, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(empty, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(ok, 4, BMF_8BPP, 0, bits), nullptr);
  EXPECT_EQ(EngCreateBitmap(huge, 0, BMF_32BPP, 0, nullptr), nullptr);

  // Bits the caller owns are used in place.
  HBITMAP mine = EngCreateBitmap(ok, -8, BMF_8BPP, BMF_TOPDOWN, bits);
  ASSERT_NE(mine, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(mine));
  EXPECT_EQ(so->pvScan0, bits);
  EXPECT_EQ(so->lDelta, 8);
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(mine)));
  EXPECT_EQ(winplat::engine_object_count(), 0u);
}

TEST(EngineSurfaces, EraseFillsTheClippedRectangleInTheSurfaceFormat) {
  struct Case {
    ULONG format;
    ULONG color;
    LONG x;                // a pixel inside the rectangle
    BYTE byte_inside;      // the byte holding it after the erase
    size_t byte_offset;    // of that byte in its scan line
  } cases[] = {
      {BMF_1BPP, 1, 2, 0x3C, 0},  // pixels 2..5 of the first byte
      {BMF_4BPP, 0xA, 2, 0xAA, 1},
      {BMF_8BPP, 0x5A, 3, 0x5A, 3},
      {BMF_24BPP, 0x123456, 2, 0x56, 6},
  };
  for (const auto& c : cases) {
    SIZEL size{8, 4};
    HSURF s = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, c.format, BMF_TOPDOWN, nullptr));
    SURFOBJ* so = EngLockSurface(s);
    ASSERT_NE(so, nullptr);
    RECTL r{2, 1, 6, 100};  // reaches below the bitmap: clipped
    EXPECT_TRUE(EngEraseSurface(so, &r, c.color));
    const BYTE* row0 = static_cast<const BYTE*>(so->pvScan0);
    const BYTE* row1 = row0 + so->lDelta;
    const BYTE* row3 = row0 + 3 * so->lDelta;
    EXPECT_EQ(row1[c.byte_offset], c.byte_inside) << c.format;
    EXPECT_EQ(row3[c.byte_offset], c.byte_inside) << c.format;
    EXPECT_EQ(row0[c.byte_offset], 0) << c.format;  // above the rectangle
    EXPECT_EQ(row1[0] & (c.format == BMF_1BPP ? 0xC0 : 0xFF), 0) << c.format;  // left of it
    EngUnlockSurface(so);
    EngDeleteSurface(s);
  }
  // A device surface has no bits to erase.
  SIZEL size{8, 8};
  HSURF dev = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x1234), size, BMF_24BPP);
  SURFOBJ* so = EngLockSurface(dev);
  RECTL r{0, 0, 8, 8};
  EXPECT_FALSE(EngEraseSurface(so, &r, 0));
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x1234));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(dev));
}

TEST(EngineSurfaces, ALockedSurfaceOutlivesItsDeletion) {
  SIZEL size{16, 16};
  HSURF s = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_32BPP, 0, nullptr));
  SURFOBJ* a = EngLockSurface(s);
  SURFOBJ* b = EngLockSurface(s);
  ASSERT_EQ(a, b);
  EXPECT_TRUE(EngDeleteSurface(s));
  EXPECT_EQ(EngLockSurface(s), nullptr);  // the handle is gone
  // The bits stay usable until the last unlock (the sanitizer sees any use after it).
  RECTL r{0, 0, 16, 16};
  EXPECT_TRUE(EngEraseSurface(a, &r, 0xFFFFFFFF));
  EngUnlockSurface(a);
  EXPECT_TRUE(EngEraseSurface(b, &r, 0));
  EngUnlockSurface(b);
  EngUnlockSurface(b);  // one unlock too many is ignored
  EXPECT_EQ(winplat::engine_object_count(), 0u);

  // Surfaces are associated only with a PDEV of the engine's.
  HSURF dev = EngCreateDeviceSurface(nullptr, size, BMF_24BPP);
  EXPECT_FALSE(EngAssociateSurface(dev, reinterpret_cast<HDEV>(dev), HOOK_BITBLT));
  EXPECT_FALSE(EngAssociateSurface(nullptr, nullptr, 0));
  EXPECT_FALSE(EngCheckAbort(nullptr));
  SURFOBJ* so = EngLockSurface(dev);
  EXPECT_FALSE(EngCheckAbort(so));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(dev));
}

TEST(EngineServices, PalettesMemoryAndObjects) {
  ULONG colors[2] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  EXPECT_NE(indexed, nullptr);
  EXPECT_NE(fields, nullptr);
  EXPECT_NE(bgr, nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 70000, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(winplat::engine_object_count(), 3u);
  for (HPALETTE p : {indexed, fields, bgr}) EXPECT_TRUE(EngDeletePalette(p));
  EXPECT_FALSE(EngDeletePalette(bgr));
  // A surface handle is not a palette, nor the other way round.
  SIZEL size{1, 1};
  HSURF s = EngCreateDeviceSurface(nullptr, size, BMF_24BPP);
  EXPECT_FALSE(EngDeletePalette(reinterpret_cast<HPALETTE>(s)));
  EXPECT_TRUE(EngDeleteSurface(s));

  auto* zeroed = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 256, 'tset'));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(zeroed[i], 0);
  EngFreeMem(zeroed);
  EngFreeMem(nullptr);

  // The objects' functions answer from what the objects carry.
  ULONG table[3] = {7, 8, 9};
  XLATEOBJ xlo{};
  xlo.flXlate = XO_TABLE;
  xlo.cEntries = 3;
  xlo.pulXlate = table;
  EXPECT_EQ(XLATEOBJ_iXlate(&xlo, 1), 8u);
  EXPECT_EQ(XLATEOBJ_iXlate(&xlo, 5), 5u);  // past the table
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 5), 5u);
  EXPECT_EQ(XLATEOBJ_piVector(&xlo), table);
  BRUSHOBJ bo{};
  bo.iSolidColor = 0x00FF00;
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&bo), 0x00FF00u);
  GLYPHPOS glyphs[2] = {};
  STROBJ so{};
  so.cGlyphs = 2;
  so.pgp = glyphs;
  ULONG n = 0;
  PGLYPHPOS got = nullptr;
  STROBJ_vEnumStart(&so);
  EXPECT_FALSE(STROBJ_bEnum(&so, &n, &got));  // one batch, the last
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(got, glyphs);
  EXPECT_EQ(winplat::engine_object_count(), 0u);
}
