// Pens, brushes and bitmaps: creation rules, what GetObject and GetObjectType report, selection
// into a DC, deletion.
#include "drawing_page.h"

#include <windows.h>
#include <winplat/gdi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace {

// A plain pen answers GetObjectW with a fixed-size LOGPEN. A pen from ExtCreatePen answers with an
// EXTLOGPEN whose length depends on its style entries, so the second half asks for the size first
// and then reads into a buffer of that size.
TEST(DrawObjects, PensDescribeThemselves) {
  HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  EXPECT_TRUE(DeleteObject(pen));
  // The first delete ended the handle, so a second one has nothing to delete and must report
  // failure.
  EXPECT_FALSE(DeleteObject(pen));

  LOGBRUSH lb{BS_SOLID, RGB(9, 8, 7), 0};
  const DWORD style[] = {5, 3, 1};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 7, &lb, 3, style);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(GetObjectType(ext), static_cast<DWORD>(OBJ_EXTPEN));
  // A null buffer asks only for the byte count. The expected value is built with offsetof because
  // EXTLOGPEN already declares one style entry, so sizeof plus three entries would count too much.
  const int size = GetObjectW(ext, 0, nullptr);
  EXPECT_EQ(size, static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + 3 * sizeof(DWORD)));
  std::vector<BYTE> buf(static_cast<size_t>(size));
  ASSERT_EQ(GetObjectW(ext, size, buf.data()), size);
  EXTLOGPEN elp;
  // Only the fixed part is copied into the struct, which has room for a single style entry. The
  // three entries are copied separately below, from the same offset in the buffer.
  memcpy(&elp, buf.data(), offsetof(EXTLOGPEN, elpStyleEntry));
  EXPECT_EQ(elp.elpPenStyle, static_cast<DWORD>(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL));
  EXPECT_EQ(elp.elpWidth, 7u);
  EXPECT_EQ(elp.elpColor, RGB(9, 8, 7));
  EXPECT_EQ(elp.elpNumEntries, 3u);
  DWORD entries[3];
  memcpy(entries, buf.data() + offsetof(EXTLOGPEN, elpStyleEntry), sizeof entries);
  EXPECT_EQ(entries[2], 1u);
  DeleteObject(ext);
}

// Each case breaks one rule of ExtCreatePen; the name in its first field is printed on failure to
// tell which.
TEST(DrawObjects, ExtCreatePenRefusesWhatTheDocumentationForbids) {
  LOGBRUSH solid{BS_SOLID, 0, 0};
  LOGBRUSH hatch{BS_HATCHED, 0, HS_CROSS};
  const DWORD style[] = {1, 2};
  const DWORD zeros[] = {0, 0};
  struct Case {
    const char* what;
    DWORD style, width;
    const LOGBRUSH* brush;
    DWORD count;
    const DWORD* entries;
  } cases[] = {
      {"wide cosmetic", PS_COSMETIC, 2, &solid, 0, nullptr},
      {"hatched cosmetic", PS_COSMETIC, 1, &hatch, 0, nullptr},
      {"cosmetic inside frame", PS_COSMETIC | PS_INSIDEFRAME, 1, &solid, 0, nullptr},
      {"geometric alternate", PS_GEOMETRIC | PS_ALTERNATE, 3, &solid, 0, nullptr},
      {"user style without entries", PS_GEOMETRIC | PS_USERSTYLE, 3, &solid, 0, nullptr},
      {"entries without user style", PS_GEOMETRIC, 3, &solid, 2, style},
      {"all-zero entries", PS_COSMETIC | PS_USERSTYLE, 1, &solid, 2, zeros},
      {"no brush", PS_GEOMETRIC, 3, nullptr, 0, nullptr},
      {"unknown cap", PS_GEOMETRIC | 0x300, 3, &solid, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Clearing the error first makes the check below prove that this call set it, not the case
    // before.
    SetLastError(0);
    EXPECT_EQ(ExtCreatePen(c.style, c.width, c.brush, c.count, c.entries), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  // The same hatched brush is accepted for a geometric pen, so the refusal in the table comes from
  // pairing it with a cosmetic one.
  HPEN hatched = ExtCreatePen(PS_GEOMETRIC, 5, &hatch, 0, nullptr);
  EXPECT_NE(hatched, nullptr);
  DeleteObject(hatched);
}

TEST(DrawObjects, BrushesAndBitmaps) {
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(1, 1, 1));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(hatch, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_DIAGCROSS));
  DeleteObject(hatch);
  // HS_DIAGCROSS is the highest hatch index, so one more is the first value out of range.
  EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, 0), nullptr);
  LOGBRUSH bad{BS_DIBPATTERN, 0, 0};
  EXPECT_EQ(CreateBrushIndirect(&bad), nullptr);

  // 2x2 at 24 bits: two rows of six bytes (already word-aligned).
  const BYTE bits[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
  HBITMAP bm = CreateBitmap(2, 2, 1, 24, bits);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(GetObjectType(bm), static_cast<DWORD>(OBJ_BITMAP));
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // Rows of a CreateBitmap bitmap are padded to 16 bits: 2 pixels of 3 bytes make 6, which is
  // already even.
  EXPECT_EQ(info.bmWidthBytes, 6);
  HBRUSH pattern = CreatePatternBrush(bm);
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_TRUE(DeleteObject(pattern));
  // The bitmap was deleted above, so its handle can no longer supply a pattern.
  EXPECT_EQ(CreatePatternBrush(bm), nullptr);
  EXPECT_EQ(CreateBitmap(2, 2, 1, 7, nullptr), nullptr);

  // A packed DIB of 2x2 at 1 bit: header, two colours, two DWORD-aligned rows.
  struct {
    // The members must stay in this order and adjacent, since a packed DIB is read as one block:
    // the header, then the colour table, then the rows.
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
    DWORD rows[2];
  } dib{};
  dib.h.biSize = sizeof dib.h;
  dib.h.biWidth = 2;
  dib.h.biHeight = 2;
  dib.h.biPlanes = 1;
  dib.h.biBitCount = 1;
  // Entry 0 stays black from the zero initialisation, and the rows stay all zero, so every pixel
  // has colour 0.
  dib.colors[1] = RGBQUAD{255, 255, 255, 0};
  HBRUSH dibbrush = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
  EXPECT_NE(dibbrush, nullptr);
  DeleteObject(dibbrush);
  // The same DIB as a bitmap: colour for a DC, monochrome without one.
  fixture::Page page;
  // The cast gives both list elements the type HDC; a bare nullptr would keep the list's type from
  // being deduced.
  for (HDC dc : {page.hdc(), static_cast<HDC>(nullptr)}) {
    HBITMAP from_dib = CreateDIBitmap(dc, &dib.h, CBM_INIT, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib),
                                      DIB_RGB_COLORS);
    ASSERT_NE(from_dib, nullptr);
    BITMAP bi{};
    GetObjectW(from_dib, sizeof bi, &bi);
    EXPECT_EQ(bi.bmBitsPixel, dc ? 24 : 1);
    EXPECT_EQ(bi.bmHeight, 2);
    HBRUSH b = CreatePatternBrush(from_dib);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
    DeleteObject(from_dib);
  }
  // RLE8 compression belongs to 8-bit DIBs and this header says 1 bit, so both creation calls must
  // refuse it. The change stays in dib, so checks that need a valid DIB have to come before this
  // line.
  dib.h.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(page.hdc(), &dib.h, CBM_INIT, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib),
                           DIB_RGB_COLORS),
            nullptr);
}

TEST(DrawObjects, SelectObjectReturnsWhatWasSelected) {
  fixture::Page page;
  HDC dc = page.hdc();
  HPEN pen = CreatePen(PS_SOLID, 3, 0);
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  // The selected pen cannot be deleted: the DC goes on drawing with it.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_TRUE(LineTo(dc, 10, 10));
  // The leading 1 marks a geometric line, which the 3-wide pen gives. A fallback to the default
  // black pen would be cosmetic and start with 0.
  EXPECT_EQ(page.records().at(0)["la"].substr(0, 2), "1:");
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, brush), nullptr);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  // Stock objects stay.
  EXPECT_TRUE(DeleteObject(GetStockObject(NULL_PEN)));
  // Deleting a stock object reports success but does nothing, so the handle must still have its
  // type.
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), static_cast<DWORD>(OBJ_PEN));
}

// DeleteObject fails for an object selected into a DC, current or kept by SaveDC, and leaves it
// whole; once out of every DC (deselected, restored away, or its DC deleted) it deletes and is
// freed.
TEST(DrawObjects, AnObjectSelectedIntoADcIsNotDeleted) {
  struct Case {
    const char* what;
    DWORD type;
    // A factory, not a handle, because the loop needs a second fresh object after deleting the
    // first.
    std::function<HGDIOBJ()> make;
  };
  const Case cases[] = {
      {"pen", OBJ_PEN, [] { return HGDIOBJ(CreatePen(PS_SOLID, 2, RGB(1, 2, 3))); }},
      {"brush", OBJ_BRUSH, [] { return HGDIOBJ(CreateSolidBrush(RGB(4, 5, 6))); }},
      {"font", OBJ_FONT, [] { return HGDIOBJ(CreateFontW(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial")); }},
      {"palette", OBJ_PAL, [] {
         LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
         return HGDIOBJ(CreatePalette(&lp));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Palettes go in with SelectPalette, the others with SelectObject.
    auto select = [&](HDC dc, HGDIOBJ h) {
      return c.type == OBJ_PAL ? HGDIOBJ(SelectPalette(dc, static_cast<HPALETTE>(h), FALSE)) : SelectObject(dc, h);
    };
    // Taken before the DCs and objects exist and compared once all are deleted, so a refused
    // delete that leaks the object shows up as a difference.
    const size_t before = winplat::gdi_object_count();
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HGDIOBJ obj = c.make();
    ASSERT_NE(obj, nullptr);
    const HGDIOBJ oldA = select(a, obj), oldB = select(b, obj);
    EXPECT_FALSE(DeleteObject(obj));
    EXPECT_EQ(GetObjectType(obj), c.type);
    EXPECT_EQ(GetCurrentObject(a, c.type), obj);
    select(a, oldA);
    EXPECT_FALSE(DeleteObject(obj)) << "still in the second DC";
    select(b, oldB);
    // A state SaveDC keeps holds it too, until RestoreDC brings it back or a later restore drops it.
    if (c.type != OBJ_PAL) {
      // Once the old object is selected back, only the state saved by SaveDC still refers to obj.
      ASSERT_EQ(select(a, obj), oldA);
      ASSERT_EQ(SaveDC(a), 1);
      select(a, oldA);
      EXPECT_FALSE(DeleteObject(obj)) << "in a saved state";
      // Restoring makes obj current again, so it has to be deselected once more before the delete
      // can succeed.
      ASSERT_TRUE(RestoreDC(a, -1));
      EXPECT_EQ(GetCurrentObject(a, c.type), obj);
      select(a, oldA);
    }
    EXPECT_TRUE(DeleteObject(obj));
    EXPECT_EQ(GetObjectType(obj), 0u);
    // Deleting the DC lets go of what it had selected.
    HGDIOBJ again = c.make();
    select(a, again);
    EXPECT_FALSE(DeleteObject(again));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteObject(again));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_EQ(winplat::gdi_object_count(), before);
  }
}

TEST(DrawObjects, AttributesCheckTheirValues) {
  fixture::Page page;
  HDC dc = page.hdc();
  // The ROP2 codes run from 1 to 16, so 0 and 17 are the nearest values outside. A refused setter
  // returns 0, which is no valid previous value.
  EXPECT_EQ(SetROP2(dc, 0), 0);
  EXPECT_EQ(SetROP2(dc, 17), 0);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, 3), 0);
  EXPECT_EQ(SetPolyFillMode(dc, 0), 0);
  EXPECT_EQ(SetArcDirection(dc, 3), 0);
  EXPECT_EQ(SetMapMode(dc, 9), 0);
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  POINT old{};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &old));
  EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &old));
  EXPECT_EQ(old.x, 3);
  // Extents change only in the scalable modes, and never to zero.
  EXPECT_TRUE(SetWindowExtEx(dc, 5, 5, nullptr));
  SIZE ext{};
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  SetMapMode(dc, MM_ANISOTROPIC);
  EXPECT_FALSE(SetViewportExtEx(dc, 0, 5, nullptr));
  EXPECT_EQ(SetROP2(nullptr, R2_BLACK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
