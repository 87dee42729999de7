// Right-to-left DC layouts (SetLayout): a mirrored DC draws the mirror image of what a
// left-to-right one draws, pixel for pixel; text stays readable at its mirrored place; blitted
// bitmaps are mirrored unless LAYOUT_BITMAPORIENTATIONPRESERVED.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "bitmap_util.h"

namespace {

using bmtest::Dib;

constexpr int kW = 64, kH = 24;

void Clear(const Dib& d) {
  RECT all{0, 0, d.w, d.h};
  FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Whether b holds a's pixels moved right by dx (columns outside a read as white).
bool Shifted(const Dib& a, const Dib& b, int dx) {
  const uint32_t white = a.encode(RGB(255, 255, 255));
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const int from = x - dx;
      const uint32_t want = from >= 0 && from < a.w ? a.raw(from, y) : white;
      if (b.raw(x, y) != want) return false;
    }
  return true;
}

bool Mirrored(const Dib& a, const Dib& b) {
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (b.raw(a.w - 1 - x, y) != a.raw(x, y)) return false;
  return true;
}

TEST(DcLayout, SetLayoutAnswersTheOldLayoutAndMirrorsTheMapping) {
  Dib d(kW, -kH, 32);
  EXPECT_EQ(GetLayout(d.dc), 0u);
  EXPECT_EQ(SetLayout(d.dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(GetLayout(d.dc), static_cast<DWORD>(LAYOUT_RTL));
  // As documented, the right-to-left layout turns MM_TEXT into MM_ISOTROPIC.
  EXPECT_EQ(GetMapMode(d.dc), MM_ISOTROPIC);
  POINT p[2] = {{0, 5}, {10, 6}};
  ASSERT_TRUE(LPtoDP(d.dc, p, 2));
  EXPECT_EQ(p[0].x, kW - 1);
  EXPECT_EQ(p[1].x, kW - 11);
  EXPECT_EQ(p[1].y, 6);
  ASSERT_TRUE(DPtoLP(d.dc, p, 2));
  EXPECT_EQ(p[1].x, 10);
  // The clip box comes back in the logical units it was given in.
  IntersectClipRect(d.dc, 3, 2, 20, 9);
  RECT box{};
  GetClipBox(d.dc, &box);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(SetLayout(d.dc, LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED), static_cast<DWORD>(LAYOUT_RTL));
  EXPECT_EQ(SetLayout(nullptr, 0), static_cast<DWORD>(GDI_ERROR));
}

// Every kind of drawing a control uses lands on the mirror image of its left-to-right place.
TEST(DcLayout, MirroredDrawingIsTheMirrorImage) {
  const std::function<void(HDC)> cases[] = {
      [](HDC dc) {
        RECT r{3, 2, 17, 9};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      },
      [](HDC dc) { PatBlt(dc, 5, 4, 21, 7, BLACKNESS); },
      [](HDC dc) {
        SelectObject(dc, GetStockObject(GRAY_BRUSH));
        Rectangle(dc, 2, 1, 30, 20);
        RoundRect(dc, 33, 2, 60, 21, 0, 0);
      },
      [](HDC dc) {
        MoveToEx(dc, 1, 1, nullptr);
        LineTo(dc, 40, 1);
        LineTo(dc, 40, 15);
        LineTo(dc, 7, 22);
        SetPixel(dc, 0, 10, RGB(255, 0, 0));
        SetPixel(dc, 63, 12, RGB(0, 0, 255));
      },
      [](HDC dc) {
        HRGN r = CreateRectRgn(10, 3, 25, 12);
        FillRgn(dc, r, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
        DeleteObject(r);
        IntersectClipRect(dc, 0, 0, 12, 24);
        RECT all{0, 0, kW, kH};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      },
      [](HDC dc) {
        // The dotted grey of a focus rectangle: its dots fall on the mirror images of theirs.
        static const WORD kChecker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP bm = CreateBitmap(8, 8, 1, 1, kChecker);
        HBRUSH br = CreatePatternBrush(bm);
        HGDIOBJ old = SelectObject(dc, br);
        PatBlt(dc, 3, 3, 31, 9, PATINVERT);
        SelectObject(dc, old);
        DeleteObject(br);
        DeleteObject(bm);
      },
  };
  int i = 0;
  for (const auto& draw : cases) {
    Dib ltr(kW, -kH, 32), rtl(kW, -kH, 32);
    Clear(ltr);
    Clear(rtl);
    SetLayout(rtl.dc, LAYOUT_RTL);
    draw(ltr.dc);
    draw(rtl.dc);
    EXPECT_TRUE(Mirrored(ltr, rtl)) << "case " << i;
    ++i;
  }
}

// Text is not mirrored: it stands, reading as it does, in the mirror image of its box, for each
// horizontal alignment (TA_LEFT in a mirrored DC puts the string's right end at x).
TEST(DcLayout, TextReadsNormallyAtItsMirroredPlace) {
  const UINT aligns[] = {TA_LEFT, TA_RIGHT, TA_CENTER};
  for (UINT align : aligns) {
    Dib ltr(kW, -kH, 32), rtl(kW, -kH, 32);
    Clear(ltr);
    Clear(rtl);
    SetLayout(rtl.dc, LAYOUT_RTL);
    SIZE ext{};
    for (HDC dc : {ltr.dc, rtl.dc}) {
      SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
      SetTextAlign(dc, align);
      TextOutW(dc, 30, 4, u"Ab1", 3);
      GetTextExtentPoint32W(dc, u"Ab1", 3, &ext);
    }
    const int left = align == TA_LEFT ? 30 : align == TA_RIGHT ? 30 - ext.cx : 30 - ext.cx / 2;
    const int mirrored_left = kW - (left + ext.cx);
    EXPECT_TRUE(Shifted(ltr, rtl, mirrored_left - left)) << "align " << align;
  }
}

// The current position moves on along the text in logical units, as in a left-to-right DC.
TEST(DcLayout, UpdateCpMovesTheLogicalPosition) {
  Dib d(kW, -kH, 32);
  SetLayout(d.dc, LAYOUT_RTL);
  SelectObject(d.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetTextAlign(d.dc, TA_UPDATECP);
  MoveToEx(d.dc, 5, 2, nullptr);
  TextOutW(d.dc, 0, 0, u"xy", 2);
  SIZE ext{};
  GetTextExtentPoint32W(d.dc, u"xy", 2, &ext);
  POINT cp{};
  GetCurrentPositionEx(d.dc, &cp);
  EXPECT_EQ(cp.x, 5 + ext.cx);
}

// A blit onto a mirrored DC lands at the mirrored place; the image is mirrored with it unless
// the DC preserves bitmaps' orientation. Blending does the same (an opaque blend copies).
TEST(DcLayout, BlitsMirrorUnlessOrientationIsPreserved) {
  Dib src(8, -4, 32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) src.set_raw(x, y, static_cast<uint32_t>(0x101010 * (x + 1) + y));
  enum How { kBitBlt, kStretchBlt, kAlphaBlend };
  struct Case {
    DWORD layout;
    How how;
    bool image_mirrored;
  } cases[] = {
      {LAYOUT_RTL, kBitBlt, true},
      {LAYOUT_RTL, kStretchBlt, true},
      {LAYOUT_RTL, kAlphaBlend, true},
      {LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, kBitBlt, false},
      {LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, kStretchBlt, false},
      {LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, kAlphaBlend, false},
  };
  for (const Case& c : cases) {
    Dib dst(kW, -kH, 32);
    Clear(dst);
    SetLayout(dst.dc, c.layout);
    if (c.how == kStretchBlt) {
      StretchBlt(dst.dc, 10, 5, 8, 4, src.dc, 0, 0, 8, 4, SRCCOPY);
    } else if (c.how == kAlphaBlend) {
      const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
      EXPECT_TRUE(AlphaBlend(dst.dc, 10, 5, 8, 4, src.dc, 0, 0, 8, 4, opaque));
    } else {
      BitBlt(dst.dc, 10, 5, 8, 4, src.dc, 0, 0, SRCCOPY);
    }
    // Logical x 10..17 is device x kW-18 .. kW-11.
    const int left = kW - 18;
    bool ok = dst.raw(left - 1, 5) == dst.encode(RGB(255, 255, 255)) && dst.raw(left + 8, 5) == dst.encode(RGB(255, 255, 255));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const int from = c.image_mirrored ? 7 - x : x;
        ok = ok && (dst.raw(left + x, 5 + y) & 0xFFFFFF) == (src.raw(from, y) & 0xFFFFFF);
      }
    EXPECT_TRUE(ok) << "layout " << c.layout << " how " << c.how;
  }
}

// A memory DC mirrors through the width of the bitmap selected into it.
TEST(DcLayout, MirrorFollowsTheSelectedBitmap) {
  Dib d(kW, -kH, 32);
  SetLayout(d.dc, LAYOUT_RTL);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP small = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(d.dc, small);
  POINT p{0, 0};
  LPtoDP(d.dc, &p, 1);
  EXPECT_EQ(p.x, 19);
  SelectObject(d.dc, old);
  DeleteObject(small);
}

}  // namespace
