// The application's drawing objects: pens (CreatePen, ExtCreatePen), brushes (solid, hatched,
// pattern), bitmaps for pattern brushes (CreateBitmap, CreateDIBitmap), and their selection into
// a DC (SelectObject, GetCurrentObject, the DC pen and brush colours).
#include "draw.h"
#include "bitmap.h"
#include "dib.h"

#include <cstring>
#include <new>

namespace gdi {

// An unknown format gives 0, and copy_bitmap would then work out rows of zero bytes, so a format
// that is to be copied needs its case here.
ULONG bitmap_bits_per_pixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// The pattern is the brush's own surface with a handle of its own in the table, so that handle has
// to go when the brush does.
BrushObject::~BrushObject() {
  if (pattern) remove(pattern->so.hsurf, Kind::Surface);
}

namespace {

// A top-down engine bitmap with DWORD-aligned, zeroed scan lines; null when it cannot be made.
std::shared_ptr<Surface> new_bitmap(LONG width, LONG height, ULONG format) {
  SIZEL size{width, height};
  // A stride of 0 and a null buffer leave both to the engine, so rows are reached through scan()
  // and not by a stride worked out here.
  HBITMAP hbm = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
  return hbm ? lookup_as<Surface>(hbm, Kind::Surface) : nullptr;
}

// The offset is computed as a signed 64-bit product: row 40000 at 60000 bytes a row is past what
// 32 bits hold, and a negative lDelta steps backwards correctly. The row itself is not checked;
// callers stay within the bitmap's height.
BYTE* scan(const Surface& s, LONG y) {
  return static_cast<BYTE*>(s.so.pvScan0) + static_cast<int64_t>(y) * s.so.lDelta;
}

// Puts an object in the handle table. A handle of 0 means the insertion failed; the error is set
// here, so brush_handle and pen_handle can pass the null straight on to the application.
template <class T>
HGDIOBJ enter(std::shared_ptr<T> obj) {
  const uintptr_t h = insert(std::move(obj));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return to_handle<HGDIOBJ>(h);
}

HBRUSH brush_handle(std::shared_ptr<BrushObject> b) { return static_cast<HBRUSH>(enter(std::move(b))); }

// ---- device-independent bitmaps --------------------------------------------------------------

// A packed or separate DIB, checked: only uncompressed 1, 4, 8, 24 and 32-bit DIBs with their
// colours as RGB values.
struct Dib {
  // After read_dib succeeds, both sizes are positive; a negative biHeight shows only as bottom_up
  // being false.
  LONG width = 0, height = 0;
  bool bottom_up = true;
  UINT bpp = 0;
  // The colours and bits point into the caller's memory and are not owned, so a Dib must not
  // outlive the call it was filled in.
  const RGBQUAD* colors = nullptr;
  size_t num_colors = 0;
  const BYTE* bits = nullptr;
  uint64_t stride = 0;

  // Takes y counted from the top whatever the storage order: in a bottom-up DIB of height 10, y =
  // 0 reads stored row 9. Neither x nor y is checked against the size.
  COLORREF pixel(LONG x, LONG y) const {
    const LONG row = bottom_up ? height - 1 - y : y;
    const BYTE* line = bits + stride * static_cast<uint64_t>(row);
    auto from_table = [&](size_t i) {
      // A short colour table leaves some indices without an entry; they read as black. With 16
      // colours in an 8-bit DIB, index 200 must not reach past the table.
      if (i >= num_colors) return COLORREF{0};
      return RGB(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
    };
    switch (bpp) {
      // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
      case 1: return from_table((line[x / 8] >> (7 - x % 8)) & 1);
      // Two pixels share a byte, the even x in the high half.
      case 4: return from_table((line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
      case 8: return from_table(line[x]);
      // Pixels are stored blue, green, red, hence the reversed offsets; the 32-bit case below also
      // skips its fourth byte.
      case 24: return RGB(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
      default: return RGB(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]);
    }
  }
};

// Largest DIB taken for a pattern or a bitmap, and largest header (the versions documented are
// 40, 108 and 124 bytes; the colour table follows the header, so its size must be believable).
constexpr uint64_t kMaxDibBytes = uint64_t{1} << 28;
constexpr DWORD kMaxDibHeader = 1024;

// Fills out from a header and its separate colour table and bits. It sets no last error, which is
// left to the callers, and on false out may be partly filled and must not be used.
bool read_dib(const BITMAPINFOHEADER* h, const void* colors, const void* bits, UINT usage, Dib* out) {
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > kMaxDibHeader || h->biPlanes != 1 ||
      h->biCompression != BI_RGB || usage != DIB_RGB_COLORS || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biHeight == INT32_MIN)
    return false;
  out->bpp = h->biBitCount;
  if (out->bpp != 1 && out->bpp != 4 && out->bpp != 8 && out->bpp != 24 && out->bpp != 32) return false;
  out->width = h->biWidth;
  out->bottom_up = h->biHeight > 0;
  // Negating is possible because INT32_MIN, which has no positive counterpart, was refused above.
  out->height = h->biHeight > 0 ? h->biHeight : -h->biHeight;
  if (out->bpp <= 8) {
    const size_t max = size_t{1} << out->bpp;
    // A biClrUsed of 0 stands for the full table and a larger count is cut to it: at 8 bits 0 and
    // 300 both give 256, while 16 stays 16. For 24 and 32 bits the count remains 0.
    out->num_colors = h->biClrUsed && h->biClrUsed < max ? h->biClrUsed : max;
  }
  out->colors = static_cast<const RGBQUAD*>(colors);
  // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs,
  // 16 bytes.
  out->stride = ((static_cast<uint64_t>(out->width) * out->bpp + 31) / 32) * 4;
  // The product cannot wrap: the stride is below 2^33 and the height below 2^31, which fits in 64
  // unsigned bits.
  if (out->stride * static_cast<uint64_t>(out->height) > kMaxDibBytes) return false;
  out->bits = static_cast<const BYTE*>(bits);
  return out->bits != nullptr;
}

// A DIB as a 24-bit engine bitmap (BGR bytes, as the device's palette has them).
std::shared_ptr<Surface> bitmap_of_dib(const Dib& dib) {
  auto s = new_bitmap(dib.width, dib.height, BMF_24BPP);
  if (!s) return nullptr;
  for (LONG y = 0; y < dib.height; ++y) {
    BYTE* line = scan(*s, y);
    for (LONG x = 0; x < dib.width; ++x) {
      // pixel() undoes a bottom-up order and looks up palette colours, so the result is a top-down
      // bitmap with no colour table whatever the DIB's depth.
      const COLORREF c = dib.pixel(x, y);
      line[x * 3] = GetBValue(c);
      line[x * 3 + 1] = GetGValue(c);
      line[x * 3 + 2] = GetRValue(c);
    }
  }
  return s;
}

// A copy of a bitmap for a pattern brush, which keeps its pattern when the bitmap goes.
std::shared_ptr<Surface> copy_bitmap(const Surface& from) {
  auto s = new_bitmap(from.so.sizlBitmap.cx, from.so.sizlBitmap.cy, from.so.iBitmapFormat);
  if (!s) return nullptr;
  // Only the bytes that carry pixels are copied, rounded up (10 pixels of 1 bit take 2), and row
  // by row, since the source may have another stride or direction than the new bitmap.
  const uint64_t bytes =
      (static_cast<uint64_t>(from.so.sizlBitmap.cx) * bitmap_bits_per_pixel(from.so.iBitmapFormat) + 7) / 8;
  for (LONG y = 0; y < from.so.sizlBitmap.cy; ++y) std::memcpy(scan(*s, y), scan(from, y), bytes);
  return s;
}

std::shared_ptr<BrushObject> pattern_brush(std::shared_ptr<Surface> pattern, UINT style, COLORREF color,
                                           ULONG_PTR hatch) {
  // A null pattern passes through as null, so callers can nest the call that makes the bitmap and
  // test for failure once.
  if (!pattern) return nullptr;
  auto b = std::make_shared<BrushObject>();
  b->lb.lbStyle = style;
  b->lb.lbColor = color;
  b->lb.lbHatch = hatch;
  b->pattern = std::move(pattern);
  return b;
}

HBRUSH dib_pattern_brush(const void* packed, UINT usage) {
  const auto* bmi = static_cast<const BITMAPINFO*>(packed);
  Dib dib;
  // The header size is checked here, before read_dib repeats the test, because it is used first to
  // find the colour table.
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || bmi->bmiHeader.biSize > kMaxDibHeader) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The colour table follows the header, the bits the colour table.
  const BYTE* colors = static_cast<const BYTE*>(packed) + bmi->bmiHeader.biSize;
  // This count must agree with the num_colors read_dib derives, or the bits would be looked for in
  // the wrong place. At 4 bits with biClrUsed 0 there are 16 entries, so the bits start 64 bytes
  // after the header; at 24 bits they follow it directly.
  size_t entries = 0;
  if (bmi->bmiHeader.biBitCount <= 8 && bmi->bmiHeader.biBitCount > 0) {
    const size_t max = size_t{1} << bmi->bmiHeader.biBitCount;
    entries = bmi->bmiHeader.biClrUsed && bmi->bmiHeader.biClrUsed < max ? bmi->bmiHeader.biClrUsed : max;
  }
  if (!read_dib(&bmi->bmiHeader, colors, colors + entries * sizeof(RGBQUAD), usage, &dib)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The pixels are converted now; the usage and the caller's pointer are merely recorded in the
  // LOGBRUSH, in the fields where CreateBrushIndirect expects them.
  auto b = pattern_brush(bitmap_of_dib(dib), BS_DIBPATTERNPT, usage, reinterpret_cast<ULONG_PTR>(packed));
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return brush_handle(std::move(b));
}

HBRUSH bitmap_pattern_brush(HBITMAP hbm) {
  auto bitmap = lookup_as<Surface>(hbm, Kind::Surface);
  // Surfaces share one kind of handle, so the flag that CreateBitmap and CreateDIBitmap set tells
  // an application's bitmap from other surfaces.
  if (!bitmap || !bitmap->app_bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = pattern_brush(copy_bitmap(*bitmap), BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm));
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return brush_handle(std::move(b));
}

HPEN pen_handle(std::shared_ptr<PenObject> p) { return static_cast<HPEN>(enter(std::move(p))); }

}  // namespace
}  // namespace gdi

using namespace gdi;

// ---- pens -------------------------------------------------------------------------------------

EXTERN_C HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  auto p = std::make_shared<PenObject>();
  // Styles beyond PS_INSIDEFRAME do not exist for CreatePen; GDI takes them as a solid pen.
  p->style = iStyle >= PS_SOLID && iStyle <= PS_INSIDEFRAME ? static_cast<DWORD>(iStyle) : PS_SOLID;
  // Zero and negative widths are both stored as 0.
  p->width = cWidth > 0 ? static_cast<DWORD>(cWidth) : 0;
  p->color = color;
  p->brush.lbStyle = BS_SOLID;
  p->brush.lbColor = color;
  return pen_handle(std::move(p));
}

EXTERN_C HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x of lopnWidth counts; its y is ignored.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

EXTERN_C HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                  const DWORD* pstyle) {
  // The style word packs four fields, which are compared in place without shifting: 0x12201 is a
  // geometric pen (0x10000) with dashes (1), a flat cap (0x200) and a mitered join (0x2000). Bits
  // outside the four masks make the call fail.
  const DWORD style = iPenStyle & PS_STYLE_MASK;
  const DWORD type = iPenStyle & PS_TYPE_MASK;
  const DWORD cap = iPenStyle & PS_ENDCAP_MASK;
  const DWORD join = iPenStyle & PS_JOIN_MASK;
  auto invalid = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<HPEN>(nullptr);
  };
  if (!plbrush || style > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC) || cap > PS_ENDCAP_FLAT ||
      join > PS_JOIN_MITER || (iPenStyle & ~(PS_STYLE_MASK | PS_TYPE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)))
    return invalid();
  if (type == PS_COSMETIC) {
    // A cosmetic pen is one pixel wide, solid-coloured and never drawn inside a frame.
    if (cWidth != 1 || plbrush->lbStyle != BS_SOLID || style == PS_INSIDEFRAME) return invalid();
  } else if (style == PS_ALTERNATE) {
    // PS_ALTERNATE exists only for cosmetic pens.
    return invalid();
  }
  // The style array is given exactly when the style is PS_USERSTYLE: at most 16 entries, not
  // all zero.
  if (style == PS_USERSTYLE) {
    if (!cStyle || cStyle > 16 || !pstyle) return invalid();
    bool any = false;
    // One nonzero entry is enough: {0, 3} passes and {0, 0} does not, as a pattern without length
    // could not advance along a line.
    for (DWORD i = 0; i < cStyle; ++i) any = any || pstyle[i] != 0;
    if (!any) return invalid();
  } else if (cStyle || pstyle) {
    // A non-null array is refused even when its count is 0.
    return invalid();
  }

  auto p = std::make_shared<PenObject>();
  p->ext = true;
  // The whole word is kept, with type, cap and join, where CreatePen stores the bare line style.
  p->style = iPenStyle;
  p->width = cWidth;
  p->brush = *plbrush;
  p->color = plbrush->lbColor;
  if (style == PS_USERSTYLE) p->user_style.assign(pstyle, pstyle + cStyle);
  // Solid and null brushes are fully described by the LOGBRUSH and get no brush object; cosmetic
  // pens were already held to BS_SOLID.
  if (type == PS_GEOMETRIC && plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL) {
    // The brush of a geometric pen is a brush of its own, made as CreateBrushIndirect would.
    HBRUSH hb = CreateBrushIndirect(plbrush);
    // CreateBrushIndirect has set the last error.
    if (!hb) return nullptr;
    // The lookup must come before the removal: the pen's reference then keeps the brush alive once
    // its temporary handle is gone.
    p->fill = lookup_as<BrushObject>(hb, Kind::Brush);
    remove(hb, Kind::Brush);
    if (p->brush.lbStyle == BS_PATTERN && p->fill) p->brush.lbHatch = plbrush->lbHatch;
  }
  return pen_handle(std::move(p));
}

// ---- brushes ----------------------------------------------------------------------------------

EXTERN_C HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->lb.lbStyle = BS_SOLID;
  b->lb.lbColor = color;
  return brush_handle(std::move(b));
}

EXTERN_C HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<BrushObject>();
  b->lb.lbStyle = BS_HATCHED;
  b->lb.lbColor = color;
  b->lb.lbHatch = static_cast<ULONG_PTR>(iHatch);
  return brush_handle(std::move(b));
}

EXTERN_C HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) { return bitmap_pattern_brush(hbm); }

EXTERN_C HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage) {
  return dib_pattern_brush(lpPackedDIB, iUsage);
}

EXTERN_C HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: {
      auto b = std::make_shared<BrushObject>();
      // The colour and hatch given with a null brush are dropped.
      b->lb.lbStyle = BS_NULL;
      return brush_handle(std::move(b));
    }
    case BS_HATCHED:
      // The test is made on the full-width value, before the cast to int: on 64 bits 0x100000002
      // would otherwise be cut to 2 and pass for a valid hatch.
      if (plbrush->lbHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
      // lbColor says how the colour table is to be read.
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), plbrush->lbColor);
    default:
      // BS_DIBPATTERN takes a global memory handle, which this platform does not hand out.
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// ---- bitmaps ----------------------------------------------------------------------------------

EXTERN_C HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits) {
  // format_of_bits gives 0 for a depth it has no format for. The test precedes the empty case, so
  // a bad depth fails even with a zero size.
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || !format_of_bits(nBitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty bitmap is the one-pixel monochrome bitmap.
  if (!nWidth || !nHeight) {
    nWidth = nHeight = 1;
    nBitCount = 1;
    // The caller's bits described an empty bitmap, so not even one pixel may be read from them.
    lpBits = nullptr;
  }
  auto s = new_bitmap(nWidth, nHeight, format_of_bits(nBitCount));
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->app_bitmap = true;
  if (lpBits) {
    // The caller's scan lines are word-aligned; the engine's are DWORD-aligned.
    const uint64_t bytes = (static_cast<uint64_t>(nWidth) * nBitCount + 7) / 8;
    // For 10 pixels of 1 bit, 2 bytes are copied per row and the source advances by 2, while the
    // engine's rows lie 4 apart; a single copy of the whole block would misplace every row after
    // the first.
    const uint64_t stride = ((static_cast<uint64_t>(nWidth) * nBitCount + 15) / 16) * 2;
    const BYTE* src = static_cast<const BYTE*>(lpBits);
    for (LONG y = 0; y < nHeight; ++y) std::memcpy(scan(*s, y), src + stride * static_cast<uint64_t>(y), bytes);
  }
  // EngCreateBitmap has already given the surface its handle, so it does not go through enter().
  return reinterpret_cast<HBITMAP>(s->so.hsurf);
}

EXTERN_C HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const VOID* pjBits,
                                       const BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih || pbmih->biSize < sizeof(BITMAPINFOHEADER) || pbmih->biWidth <= 0 || pbmih->biHeight == 0 ||
      pbmih->biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The new bitmap's size comes from pbmih, while pbmi describes the initial bits; the two may
  // differ.
  const LONG width = pbmih->biWidth;
  const LONG height = pbmih->biHeight > 0 ? pbmih->biHeight : -pbmih->biHeight;
  Dib dib;
  // CBM_INIT without bits counts as no initialisation, and the bitmap stays zeroed.
  const bool init = (flInit & CBM_INIT) != 0 && pjBits;
  // The upper limit on biSize is tested before the size serves as the offset of the colour table.
  const bool readable = init && pbmi && pbmi->bmiHeader.biSize <= kMaxDibHeader;
  if (init && (!readable || !read_dib(&pbmi->bmiHeader, reinterpret_cast<const BYTE*>(pbmi) + pbmi->bmiHeader.biSize,
                                      pjBits, iUsage, &dib))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A bitmap compatible with the device: colour for a DC, monochrome without one.
  const bool mono = hdc == nullptr;
  // The DC only has to exist; nothing else is read from it.
  if (hdc && !lookup(hdc, Kind::Dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The limit assumes 3 bytes a pixel even for a monochrome bitmap: 10000 by 10000 counts as
  // 300,000,000 bytes, above 2^28, and is refused.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3 > kMaxDibBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto s = new_bitmap(width, height, mono ? BMF_1BPP : BMF_24BPP);
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->app_bitmap = true;
  if (init) {
    // Only the area common to both sizes is filled; pixels beyond the DIB keep the zeros they were
    // made with.
    for (LONG y = 0; y < height && y < dib.height; ++y) {
      BYTE* line = scan(*s, y);
      for (LONG x = 0; x < width && x < dib.width; ++x) {
        const COLORREF c = dib.pixel(x, y);
        if (mono) {
          // Light pixels become the background (1), dark ones the foreground (0).
          const unsigned luma = (GetRValue(c) * 30u + GetGValue(c) * 59u + GetBValue(c) * 11u) / 100u;
          // Bits are only ever set, which relies on the zeroed rows. Pure green has a luma of 150
          // and sets its bit; pure red, at 76, leaves it 0.
          if (luma >= 128) line[x / 8] = static_cast<BYTE>(line[x / 8] | (0x80 >> (x % 8)));
        } else {
          line[x * 3] = GetBValue(c);
          line[x * 3 + 1] = GetGValue(c);
          line[x * 3 + 2] = GetRValue(c);
        }
      }
    }
  }
  return reinterpret_cast<HBITMAP>(s->so.hsurf);
}

// ---- selection --------------------------------------------------------------------------------

EXTERN_C HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  auto dc = draw_dc(hdc);
  if (!dc) return nullptr;
  auto obj = lookup_any(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The mutex is recursive, so a function called from here with the same DC can take it again on
  // this thread.
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  switch (obj->kind) {
    case Kind::Pen: {
      // The old handle has to be read before the assignment drops the DC's reference to the old
      // pen. The pen is used without a null test, so a DC must have one selected from the start;
      // the same goes for the brush and font below.
      HGDIOBJ old = to_handle<HGDIOBJ>(dc->attr.pen->handle);
      dc->attr.pen = std::static_pointer_cast<PenObject>(obj);
      return old;
    }
    case Kind::Brush: {
      HGDIOBJ old = to_handle<HGDIOBJ>(dc->attr.brush->handle);
      dc->attr.brush = std::static_pointer_cast<BrushObject>(obj);
      return old;
    }
    case Kind::Font: {
      HGDIOBJ old = to_handle<HGDIOBJ>(dc->attr.font->handle);
      dc->attr.font = std::static_pointer_cast<FontObject>(obj);
      return old;
    }
    case Kind::Region: {
      // A region is copied in as the clip region; the result is the region's type.
      const int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
      // A region type comes back dressed as a handle, SIMPLEREGION as 2 for instance, and is not
      // an object to select again later. ERROR is 0, so it is turned into HGDI_ERROR.
      return r == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    case Kind::Surface:
      // Bitmaps go only into memory DCs.
      return select_bitmap(*dc, std::static_pointer_cast<Surface>(obj));
    default:
      // Palettes go in with SelectPalette.
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

EXTERN_C HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  auto dc = draw_dc(hdc);
  if (!dc) return nullptr;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  switch (type) {
    // Both types answer with the one selected pen, whichever function created it.
    case OBJ_PEN:
    case OBJ_EXTPEN: return to_handle<HGDIOBJ>(dc->attr.pen->handle);
    case OBJ_BRUSH: return to_handle<HGDIOBJ>(dc->attr.brush->handle);
    case OBJ_FONT: return to_handle<HGDIOBJ>(dc->attr.font->handle);
    case OBJ_BITMAP:
      if (dc->memory && dc->surface) return to_handle<HGDIOBJ>(dc->surface->handle);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    // A DC without a palette of its own reports the stock one instead of failing.
    case OBJ_PAL: return dc->palette ? to_handle<HGDIOBJ>(dc->palette->handle) : GetStockObject(DEFAULT_PALETTE);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

EXTERN_C COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  // The address of the parameter is enough, as the colour is needed only during the call; the
  // previous colour is returned.
  return exchange_dc_color(hdc, &DcState::dc_pen_color, &color);
}

// A null value makes the exchange a plain read.
EXTERN_C COLORREF WINAPI GetDCPenColor(HDC hdc) { return exchange_dc_color(hdc, &DcState::dc_pen_color, nullptr); }

EXTERN_C COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  return exchange_dc_color(hdc, &DcState::dc_brush_color, &color);
}

EXTERN_C COLORREF WINAPI GetDCBrushColor(HDC hdc) {
  return exchange_dc_color(hdc, &DcState::dc_brush_color, nullptr);
}




