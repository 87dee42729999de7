// The blits between DCs and from DIBs: BitBlt, StretchBlt, StretchDIBits, SetDIBitsToDevice,
// MaskBlt, PlgBlt, TransparentBlt, AlphaBlend and GradientFill. On a memory DC the engine does
// them on the bitmap; on a printer's page the source goes to the driver's DrvBitBlt (stretched by
// the engine first when the sizes differ).
#include "bitmap.h"
#include "dib.h"
#include "draw.h"
#include "engobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace gdi {
namespace {

// What a blit reads: a bitmap's surface, what its values mean, and for a monochrome
// device-dependent bitmap the colours its two values take.
struct Source {
  SURFOBJ* so = nullptr;
  winplat::PaletteFormat palette;
  bool mono_ddb = false;    // 1 bpp without a colour table of its own
  COLORREF bk = 0xFFFFFF;  // the source DC's background colour
};

bool mono_ddb(const Surface& s) { return s.so.iBitmapFormat == BMF_1BPP && !s.dib_section && !s.palette; }

Source source_of(Dc& dc) {
  Source s;
  s.so = &dc.surface->so;
  s.palette = surface_palette(*dc.surface);
  s.mono_ddb = mono_ddb(*dc.surface);
  s.bk = dc.attr.bk_color;
  return s;
}

// The palette a source's values are seen through on a target: a monochrome bitmap takes the
// target DC's text (0) and background (1) colours.
winplat::PaletteFormat seen_palette(const Dc& dst, const Source& s) {
  if (s.mono_ddb) return winplat::PaletteFormat::indexed({dst.attr.text_color & 0xFFFFFF, dst.attr.bk_color & 0xFFFFFF});
  return s.palette;
}

// The palette a driver's translation is built from: a palette source's table always has an entry
// for every value a pixel can hold (2 for 1 bit, 16 for 4, 256 for 8); values past the bitmap's
// colour table are black.
winplat::PaletteFormat driver_palette(const Dc& dst, const Source& s) {
  winplat::PaletteFormat p = seen_palette(dst, s);
  const ULONG bpp = s.so ? bitmap_bits_per_pixel(s.so->iBitmapFormat) : 0;
  if (p.mode == PAL_INDEXED && bpp >= 1 && bpp <= 8 && p.colors.size() < (size_t{1} << bpp))
    p.colors.resize(size_t{1} << bpp, 0);
  return p;
}

Translator translator(const Dc& dst, const Source& s) {
  const winplat::PaletteFormat dpal = surface_palette(*dst.surface);
  // Colour into a monochrome bitmap: the source's background colour is white, the rest black.
  if (mono_ddb(*dst.surface) && !s.mono_ddb) return Translator::match(s.palette.from_rgb(s.bk & 0xFFFFFF));
  if (mono_ddb(*dst.surface) && s.mono_ddb) return Translator();
  return Translator::between(seen_palette(dst, s), dpal);
}

// A rectangle of a blit in device pixels. A negative extent mirrors: the rectangle then runs
// from the pixel at its origin back over |extent| pixels (x + w + 1 .. x), its left and right
// kept in that order so that the mirroring shows.
RECTL device_rect(const Dc& dc, int x, int y, int64_t w, int64_t h) {
  const Mapping m = mapping_of(dc.attr);
  const Pt a = m.map(x, y), b = m.map(static_cast<double>(x + w), static_cast<double>(y + h));
  RECTL r{round_coord(a.x), round_coord(a.y), round_coord(b.x), round_coord(b.y)};
  if (r.right < r.left && r.left < INT32_MAX) ++r.left, ++r.right;
  if (r.bottom < r.top && r.top < INT32_MAX) ++r.top, ++r.bottom;
  // A mirrored DC mirrors the image too, unless it preserves bitmaps' orientation: then only
  // the place is mirrored.
  if ((dc.attr.layout & (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED)) ==
      (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED))
    std::swap(r.left, r.right);
  return r;
}

bool invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// A source stretched to w x h (either mirrored when its rectangle is not well-ordered), in its
// own format.
std::shared_ptr<Surface> stretched_copy(const Source& s, const RECTL& src, const RECTL& dest, ULONG mode) {
  const LONG w = std::abs(dest.right - dest.left), h = std::abs(dest.bottom - dest.top);
  auto t = temp_bitmap(w, h, s.so->iBitmapFormat);
  if (!t) return nullptr;
  RECTL to{0, 0, w, h};
  if (dest.right < dest.left) std::swap(to.left, to.right);
  if (dest.bottom < dest.top) std::swap(to.top, to.bottom);
  const std::vector<RECTL> all{RECTL{0, 0, w, h}};
  if (!engine_stretch(&t->so, s.so, nullptr, all, Translator(), to, src, POINTL{0, 0}, mode, nullptr, POINTL{0, 0},
                      0xCCCC))
    return nullptr;
  return t;
}

// The blit of a source rectangle onto a target rectangle (device pixels; either may be
// mirrored), with rop4 and an optional mask read from mask_at.
bool blit(Dc& dc, const RECTL& dest, const Source* src, const RECTL& src_rect, SURFOBJ* mask, POINTL mask_at,
          DWORD rop4) {
  if (!drawable(dc)) return false;
  const Region visible = visible_area(dc);
  const bool same_size = !src || (dest.right - dest.left == src_rect.right - src_rect.left &&
                                  dest.bottom - dest.top == src_rect.bottom - src_rect.top &&
                                  dest.right >= dest.left && dest.bottom >= dest.top);
  std::optional<winplat::EngineBrush> brush;
  if (((rop4 >> 4) ^ rop4) & 0x0F0F) brush.emplace(dc_engine_brush(dc));
  POINTL org = brush_origin(dc);

  if (dc.memory) {
    const std::vector<RECTL>& clip = visible.rects();
    if (src && same_size && !mask) {
      const Translator t = translator(dc, *src);
      BlitCall c;
      c.target = &dc.surface->so;
      c.source = src->so;
      c.clip = &clip;
      c.xlate = &t;
      c.rect = dest;
      c.src_at = POINTL{src_rect.left, src_rect.top};
      c.brush = brush ? brush->get() : nullptr;
      c.brush_org = org;
      c.rop4 = rop4;
      return engine_blit(c);
    }
    const Translator t = src ? translator(dc, *src) : Translator();
    std::optional<winplat::PaletteFormat> colors;
    if (src) colors = seen_palette(dc, *src);
    return engine_stretch(&dc.surface->so, src ? src->so : nullptr, mask, clip, t, dest, src_rect, mask_at,
                          static_cast<ULONG>(dc.attr.stretch_mode), brush ? brush->get() : nullptr, org, rop4,
                          colors ? &*colors : nullptr);
  }

  // A printer's page. A stretched source goes to the driver's stretching hook when it has one,
  // with the source rectangle well-ordered and the destination mirrored instead; otherwise the
  // engine stretches it and the driver blits the result.
  std::optional<winplat::EngineXlate> xo;
  if (src) xo.emplace(make_xlate(dc, driver_palette(dc, *src)));
  if (src && !same_size && !mask) {
    RECTL s = src_rect, d = dest;
    if (s.right < s.left) std::swap(s.left, s.right), std::swap(d.left, d.right);
    if (s.bottom < s.top) std::swap(s.top, s.bottom), std::swap(d.top, d.bottom);
    const RECTL bounds{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                       std::max(d.top, d.bottom)};
    EngineClip sclip = make_clip(dc, visible, bounds);
    if (sclip.empty()) return true;
    POINTL ht{0, 0};
    const ULONG mode = static_cast<ULONG>(dc.attr.stretch_mode);
    if ((rop4 & 0xFFFF) == 0xCCCC) {
      if (auto hook = dc.drawing_hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, HOOK_STRETCHBLT)) {
        if (hook(&dc.surface->so, src->so, nullptr, sclip.get(), xo->get(), nullptr, &ht, &d, &s, nullptr, mode))
          return true;
        if (!dc.aborted->load()) SetLastError(ERROR_NOT_SUPPORTED);
        return false;
      }
    } else if (!brush) {
      if (auto hook = dc.drawing_hook<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP)) {
        if (hook(&dc.surface->so, src->so, nullptr, sclip.get(), xo->get(), nullptr, &ht, &d, &s, nullptr, mode,
                 nullptr, rop4))
          return true;
        if (!dc.aborted->load()) SetLastError(ERROR_NOT_SUPPORTED);
        return false;
      }
    }
  }
  std::shared_ptr<Surface> stretched;
  SURFOBJ* src_so = src ? src->so : nullptr;
  POINTL src_at{src_rect.left, src_rect.top};
  RECTL target = dest;
  if (src && !same_size) {
    stretched = stretched_copy(*src, src_rect, dest, static_cast<ULONG>(dc.attr.stretch_mode));
    if (!stretched) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    src_so = &stretched->so;
    src_at = POINTL{0, 0};
    target = RECTL{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom), std::max(dest.left, dest.right),
                   std::max(dest.top, dest.bottom)};
  }
  EngineClip clip = make_clip(dc, visible, target);
  if (clip.empty()) return true;
  if (auto hook = dc.drawing_hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
    if (hook(&dc.surface->so, src_so, mask, clip.get(), xo ? xo->get() : nullptr, &target, src ? &src_at : nullptr,
             mask ? &mask_at : nullptr, brush ? brush->get() : nullptr, &org, rop4))
      return true;
  }
  if (!dc.aborted->load()) SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// Runs f(dst, src) with both DCs locked; the source must be a memory DC.
template <class F>
BOOL with_two(HDC hdc, HDC hsrc, F&& f) {
  auto dst = draw_dc(hdc);
  if (!dst) return FALSE;
  auto src = draw_dc(hsrc);
  if (!src) return FALSE;
  if (dst == src) {
    std::lock_guard<std::recursive_mutex> g(dst->lock);
    if (!dst->memory) return invalid() ? TRUE : FALSE;
    return f(*dst, *src) ? TRUE : FALSE;
  }
  std::scoped_lock g(dst->lock, src->lock);
  // A printer's page cannot be read back.
  if (!src->memory || !src->surface) return invalid() ? TRUE : FALSE;
  return f(*dst, *src) ? TRUE : FALSE;
}

// What GDI does for a call a printer's driver does not draw itself (AlphaBlend, GradientFill,
// PlgBlt): the call is drawn by the engine on a bitmap of the destination area (device pixels
// `bounds`), and the pixels it touched go to the driver as an ordinary blit. The page cannot be
// read back, so the area starts as paper (white); a second drawing over black tells the pixels the
// call left alone, which the blit's mask keeps off the page. draw makes the call on a memory DC
// whose logical coordinates map as the page's do.
bool print_through_bitmap(Dc& dc, RECTL bounds, const std::function<bool(HDC)>& draw) {
  const Region visible = visible_area(dc);
  const RECTL v = visible.bounds();
  bounds = RECTL{std::max(bounds.left, v.left), std::max(bounds.top, v.top), std::min(bounds.right, v.right),
                 std::min(bounds.bottom, v.bottom)};
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return true;
  const LONG w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  struct Pass {
    HDC hdc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    const uint32_t* bits = nullptr;
    ~Pass() {
      if (old) SelectObject(hdc, old);
      if (hdc) DeleteDC(hdc);
      if (bm) DeleteObject(bm);
    }
  } paper, black;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  for (Pass* pass : {&paper, &black}) {
    void* bits = nullptr;
    pass->bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    pass->hdc = CreateCompatibleDC(nullptr);
    if (!pass->bm || !pass->hdc) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    pass->old = SelectObject(pass->hdc, pass->bm);
    pass->bits = static_cast<const uint32_t*>(bits);
    PatBlt(pass->hdc, 0, 0, w, h, pass == &paper ? WHITENESS : BLACKNESS);
    auto proxy = draw_dc(pass->hdc);
    if (!proxy) return false;
    {
      std::lock_guard<std::recursive_mutex> g(proxy->lock);
      DcState& to = proxy->attr;
      const DcState& from = dc.attr;
      to.map_mode = from.map_mode;
      to.window_org = from.window_org;
      to.window_ext = from.window_ext;
      to.viewport_ext = from.viewport_ext;
      to.viewport_org = POINT{from.viewport_org.x - bounds.left, from.viewport_org.y - bounds.top};
      to.stretch_mode = from.stretch_mode;
    }
    if (!draw(pass->hdc)) return false;
  }
  // The touched pixels, as runs of each row on the page.
  std::vector<RECTL> runs;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w;) {
      auto touched = [&](LONG at) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(at);
        return (paper.bits[i] & 0xFFFFFF) != 0xFFFFFF || (black.bits[i] & 0xFFFFFF) != 0;
      };
      if (!touched(x)) {
        ++x;
        continue;
      }
      LONG end = x + 1;
      while (end < w && touched(end)) ++end;
      runs.push_back(RECTL{bounds.left + x, bounds.top + y, bounds.left + end, bounds.top + y + 1});
      x = end;
    }
  if (runs.empty()) return true;
  auto drawn = draw_dc(paper.hdc);
  if (!drawn) return false;
  std::lock_guard<std::recursive_mutex> g(drawn->lock);
  const Source source = source_of(*drawn);
  // A plain copy of the drawing, clipped to the pixels it touched within the page's clip.
  const std::shared_ptr<const Region> saved = dc.attr.clip;
  dc.attr.clip = std::make_shared<const Region>(
      Region::combine(Region::from_rects(runs.data(), runs.size()), visible, RGN_AND));
  const bool ok = blit(dc, bounds, &source, RECTL{0, 0, w, h}, nullptr, POINTL{0, 0}, 0xCCCC);
  dc.attr.clip = saved;
  return ok;
}

// with_two for the blits that take no negative extents; memory_only: the target must be a
// memory DC (the engine blends and keys colours only on bitmaps).
template <class F>
BOOL with_extents(HDC hdc, HDC hsrc, std::initializer_list<int> extents, bool memory_only, F&& f) {
  for (int e : extents)
    if (e < 0) return invalid() ? TRUE : FALSE;
  return with_two(hdc, hsrc, [&](Dc& dst, Dc& src) {
    if (!drawable(dst)) return false;
    if (memory_only && !dst.memory) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    return f(dst, src);
  });
}

DWORD rop4_of(DWORD rop) {
  const DWORD r3 = (rop >> 16) & 0xFF;
  return r3 | (r3 << 8);
}

// The rows of a DIB as a source: the whole DIB, top row first.
bool dib_source(const Dc& dc, const BITMAPINFO* bmi, UINT usage, const void* bits, LONG rows, DibFormat* f,
                SURFOBJ* so, Source* s) {
  DWORD error;
  if (!bits || !parse_dib(bmi, UINT64_MAX, usage, &dc, f, &error)) {
    SetLastError(bits ? error : ERROR_INVALID_PARAMETER);
    return false;
  }
  *so = wrap_dib(*f, bits, 0, rows < 0 ? f->height : rows);
  s->so = so;
  s->palette = f->palette;
  s->mono_ddb = false;
  s->bk = dc.attr.bk_color;
  return true;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

EXTERN_C int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  auto dc = draw_dc(hdc);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  const int old = dc->attr.stretch_mode;
  dc->attr.stretch_mode = mode;
  return old;
}

EXTERN_C int WINAPI GetStretchBltMode(HDC hdc) {
  auto dc = draw_dc(hdc);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  return dc->attr.stretch_mode;
}

EXTERN_C BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  if (!blit_needs_source(rop)) return PatBlt(hdc, x, y, cx, cy, rop);
  return with_two(hdc, hdcSrc, [&](Dc& dst, Dc& src) {
    const RECTL d = device_rect(dst, x, y, cx, cy);
    const RECTL s = device_rect(src, x1, y1, cx, cy);
    // BitBlt does not stretch: the source keeps the target's size in device pixels, running
    // the way its own rectangle runs (a mirrored target mirrors the image).
    auto along = [](LONG from, LONG to, LONG size) { return to < from ? from - std::abs(size) : from + std::abs(size); };
    const RECTL sr{s.left, s.top, along(s.left, s.right, d.right - d.left), along(s.top, s.bottom, d.bottom - d.top)};
    const Source source = source_of(src);
    return blit(dst, d, &source, sr, nullptr, POINTL{0, 0}, rop4_of(rop));
  });
}

EXTERN_C BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                int ySrc, int wSrc, int hSrc, DWORD rop) {
  if (!blit_needs_source(rop)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
  return with_two(hdcDest, hdcSrc, [&](Dc& dst, Dc& src) {
    const RECTL d = device_rect(dst, xDest, yDest, wDest, hDest);
    const RECTL s = device_rect(src, xSrc, ySrc, wSrc, hSrc);
    const Source source = source_of(src);
    return blit(dst, d, &source, s, nullptr, POINTL{0, 0}, rop4_of(rop));
  });
}

EXTERN_C BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                             HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  const DWORD fore = (rop >> 16) & 0xFF, back = (rop >> 24) & 0xFF;
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, (fore << 16) | (rop & 0xFFFF));
  auto mask = app_bitmap(hbmMask);
  if (!mask) return FALSE;
  if (mask->so.iBitmapFormat != BMF_1BPP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD rop4 = fore | (back << 8);
  auto run = [&](Dc& dst, const Source* source, const RECTL& s) {
    const RECTL d = device_rect(dst, xDest, yDest, width, height);
    const RECTL sr{s.left, s.top, s.left + (d.right - d.left), s.top + (d.bottom - d.top)};
    return blit(dst, d, source, sr, &mask->so, POINTL{xMask, yMask}, rop4);
  };
  const bool uses_src = (((fore >> 2) ^ fore) & 0x33) || (((back >> 2) ^ back) & 0x33);
  if (!uses_src) {
    auto dst = draw_dc(hdcDest);
    if (!dst) return FALSE;
    std::lock_guard<std::recursive_mutex> g(dst->lock);
    return run(*dst, nullptr, RECTL{0, 0, 0, 0}) ? TRUE : FALSE;
  }
  return with_two(hdcDest, hdcSrc, [&](Dc& dst, Dc& src) {
    const Source source = source_of(src);
    return run(dst, &source, device_rect(src, xSrc, ySrc, width, height));
  });
}

EXTERN_C int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                  int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi,
                                  UINT iUsage, DWORD rop) {
  auto dc = draw_dc(hdc);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  DibFormat f;
  SURFOBJ so;
  Source s;
  if (!dib_source(*dc, lpbmi, iUsage, lpBits, -1, &f, &so, &s)) return 0;
  // A bottom-up DIB counts ySrc from its bottom row.
  const int64_t top = f.top_down ? ySrc : int64_t{f.height} - ySrc - SrcHeight;
  const RECTL src{xSrc, static_cast<LONG>(top), static_cast<LONG>(int64_t{xSrc} + SrcWidth),
                  static_cast<LONG>(top + SrcHeight)};
  const RECTL d = device_rect(*dc, xDest, yDest, DestWidth, DestHeight);
  if (!blit(*dc, d, blit_needs_source(rop) ? &s : nullptr, src, nullptr, POINTL{0, 0}, rop4_of(rop))) return 0;
  return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}

EXTERN_C int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                      UINT StartScan, UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi,
                                      UINT ColorUse) {
  auto dc = draw_dc(hdc);
  if (!dc) return 0;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DibFormat f;
  DWORD error;
  if (!lpvBits || !parse_dib(lpbmi, UINT64_MAX, ColorUse, dc.get(), &f, &error)) {
    SetLastError(lpvBits ? error : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (StartScan >= static_cast<UINT>(f.height) || !cLines) return 0;
  const LONG rows = static_cast<LONG>(std::min<uint64_t>(cLines, static_cast<uint64_t>(f.height) - StartScan));
  // The band holds DIB scan lines StartScan .. StartScan + rows; in rows from the DIB's top:
  const int64_t band_top = f.top_down ? int64_t{StartScan} : int64_t{f.height} - StartScan - rows;
  const int64_t src_top = f.top_down ? int64_t{ySrc} : int64_t{f.height} - ySrc - int64_t{h};
  SURFOBJ so = wrap_dib(f, lpvBits, 0, rows);
  Source s;
  s.so = &so;
  s.palette = f.palette;
  const RECTL d = device_rect(*dc, xDest, yDest, w, h);
  const RECTL src{xSrc, static_cast<LONG>(src_top - band_top), static_cast<LONG>(int64_t{xSrc} + w),
                  static_cast<LONG>(src_top - band_top + h)};
  const RECTL sr{src.left, src.top, src.left + (d.right - d.left), src.top + (d.bottom - d.top)};
  if (!blit(*dc, d, &s, sr, nullptr, POINTL{0, 0}, 0xCCCC)) return 0;
  return rows;
}

EXTERN_C BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                    int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent) {
  return with_extents(hdcDest, hdcSrc, {wDest, hDest, wSrc, hSrc}, false, [&](Dc& dst, Dc& src) {
    const RECTL d = device_rect(dst, xoriginDest, yoriginDest, wDest, hDest);
    const RECTL s = device_rect(src, xoriginSrc, yoriginSrc, wSrc, hSrc);
    const Source source = source_of(src);
    // The mask: 1 where the source is not the transparent colour.
    const SIZEL size = source.so->sizlBitmap;
    auto mask = temp_bitmap(std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1), BMF_1BPP);
    if (!mask) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    const ULONG key = source.palette.from_rgb(crTransparent & 0xFFFFFF);
    const ULONG bpp = bitmap_bits_per_pixel(source.so->iBitmapFormat);
    for (LONG y = std::max<LONG>(s.top, 0); y < std::min<LONG>(s.bottom, size.cy); ++y)
      for (LONG x = std::max<LONG>(s.left, 0); x < std::min<LONG>(s.right, size.cx); ++x)
        if (read_pixel(*source.so, bpp, x, y) != key) write_pixel(mask->so, 1, x, y, 1);
    return blit(dst, d, &source, s, &mask->so, POINTL{s.left, s.top}, 0xAACC);
  });
}

EXTERN_C BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  return with_extents(hdcDest, hdcSrc, {wDest, hDest, wSrc, hSrc}, false, [&](Dc& dst, Dc& src) {
    RECTL d = device_rect(dst, xoriginDest, yoriginDest, wDest, hDest);
    if (!dst.memory) {
      const RECTL area{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                       std::max(d.top, d.bottom)};
      return print_through_bitmap(dst, area, [&](HDC proxy) {
        return AlphaBlend(proxy, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc,
                          ftn) != FALSE;
      });
    }
    RECTL s = device_rect(src, xoriginSrc, yoriginSrc, wSrc, hSrc);
    // A mirrored target (a right-to-left DC) takes the mirror image of the source: the blend reads
    // a mirrored copy of it onto the well-ordered place.
    SURFOBJ* from = &src.surface->so;
    std::shared_ptr<Surface> mirrored;
    if (d.right < d.left || d.bottom < d.top) {
      mirrored = stretched_copy(source_of(src), s, d, COLORONCOLOR);
      if (!mirrored) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
      }
      from = &mirrored->so;
      d = RECTL{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                std::max(d.top, d.bottom)};
      s = RECTL{0, 0, d.right - d.left, d.bottom - d.top};
    }
    const Region visible = visible_area(dst);
    EngineClip clip = make_clip(dst, visible, d);
    if (clip.empty()) return true;
    BLENDOBJ bo{ftn};
    return EngAlphaBlend(&dst.surface->so, from, clip.get(), nullptr, &d, &s, &bo) != FALSE;
  });
}

EXTERN_C BOOL WINAPI PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height,
                            HBITMAP hbmMask, int xMask, int yMask) {
  if (!lpPoint || width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<Surface> mask;
  if (hbmMask) {
    mask = app_bitmap(hbmMask);
    if (!mask || mask->so.iBitmapFormat != BMF_1BPP) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  return with_two(hdcDest, hdcSrc, [&](Dc& dst, Dc& src) {
    if (!drawable(dst)) return false;
    const Mapping m = mapping_of(dst.attr);
    const Pt a = m.map(lpPoint[0]), b = m.map(lpPoint[1]), c = m.map(lpPoint[2]);
    if (!dst.memory) {
      const Pt opp{b.x + c.x - a.x, b.y + c.y - a.y};
      auto whole = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
      const RECTL area{whole(std::floor(std::min({a.x, b.x, c.x, opp.x}))), whole(std::floor(std::min({a.y, b.y, c.y, opp.y}))),
                       whole(std::ceil(std::max({a.x, b.x, c.x, opp.x}))), whole(std::ceil(std::max({a.y, b.y, c.y, opp.y})))};
      return print_through_bitmap(dst, area, [&](HDC proxy) {
        return PlgBlt(proxy, lpPoint, hdcSrc, xSrc, ySrc, width, height, hbmMask, xMask, yMask) != FALSE;
      });
    }
    const RECTL s = device_rect(src, xSrc, ySrc, width, height);
    const double sw = s.right - s.left, sh = s.bottom - s.top;
    // The parallelogram: a + u (b - a) + v (c - a) for u, v in [0, 1); inverted per pixel centre.
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
    const double det = ux * vy - uy * vx;
    if (std::fabs(det) < 1e-12) return true;
    const Pt d4{b.x + c.x - a.x, b.y + c.y - a.y};
    const double l = std::min({a.x, b.x, c.x, d4.x}), r = std::max({a.x, b.x, c.x, d4.x});
    const double t = std::min({a.y, b.y, c.y, d4.y}), bt = std::max({a.y, b.y, c.y, d4.y});
    const Region area = visible_area(dst).intersect(RECTL{static_cast<LONG>(std::floor(l)), static_cast<LONG>(std::floor(t)),
                                                          static_cast<LONG>(std::ceil(r)), static_cast<LONG>(std::ceil(bt))});
    const Source source = source_of(src);
    const Translator xl = translator(dst, source);
    SURFOBJ& to = dst.surface->so;
    const ULONG tbpp = bitmap_bits_per_pixel(to.iBitmapFormat), sbpp = bitmap_bits_per_pixel(source.so->iBitmapFormat);
    for (const RECTL& k : area.rects())
      for (LONG y = k.top; y < k.bottom; ++y)
        for (LONG x = k.left; x < k.right; ++x) {
          const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
          const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
          if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
          const LONG sx = s.left + static_cast<LONG>(std::floor(u * sw)), sy = s.top + static_cast<LONG>(std::floor(v * sh));
          if (sx < 0 || sy < 0 || sx >= source.so->sizlBitmap.cx || sy >= source.so->sizlBitmap.cy) continue;
          if (mask) {
            const LONG mx = xMask + (sx - s.left), my = yMask + (sy - s.top);
            if (mx < 0 || my < 0 || mx >= mask->so.sizlBitmap.cx || my >= mask->so.sizlBitmap.cy ||
                !read_pixel(mask->so, 1, mx, my))
              continue;
          }
          write_pixel(to, tbpp, x, y, xl(read_pixel(*source.so, sbpp, sx, sy)) & value_mask(tbpp));
        }
    return true;
  });
}

EXTERN_C BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
  return with_dc(hdc, [&](Dc& dc) {
    if (!pVertex || !pMesh || ulMode > GRADIENT_FILL_TRIANGLE) return invalid();
    if (!drawable(dc)) return false;
    const Mapping m = mapping_of(dc.attr);
    if (!dc.memory) {
      double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
      for (ULONG i = 0; i < nVertex; ++i) {
        const Pt p = m.map(pVertex[i].x, pVertex[i].y);
        l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
      }
      if (l > r) return true;
      auto whole = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
      const RECTL area{whole(std::floor(l)), whole(std::floor(t)), whole(std::ceil(r) + 1), whole(std::ceil(b) + 1)};
      return print_through_bitmap(dc, area, [&](HDC proxy) {
        return GradientFill(proxy, pVertex, nVertex, pMesh, nMesh, ulMode) != FALSE;
      });
    }
    const Region visible = visible_area(dc);
    SURFOBJ& so = dc.surface->so;
    const ULONG bpp = bitmap_bits_per_pixel(so.iBitmapFormat);
    const auto pal = surface_palette(*dc.surface);
    auto put = [&](LONG x, LONG y, double r, double g, double b) {
      auto ch = [](double v) { return static_cast<ULONG>(std::clamp(v / 256.0, 0.0, 255.0)); };
      write_pixel(so, bpp, x, y, pal.from_rgb(RGB(ch(r), ch(g), ch(b))));
    };
    for (ULONG i = 0; i < nMesh; ++i) {
      if (ulMode == GRADIENT_FILL_TRIANGLE) {
        const GRADIENT_TRIANGLE& tri = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[i];
        if (tri.Vertex1 >= nVertex || tri.Vertex2 >= nVertex || tri.Vertex3 >= nVertex) return invalid();
        const TRIVERTEX* v[3] = {&pVertex[tri.Vertex1], &pVertex[tri.Vertex2], &pVertex[tri.Vertex3]};
        Pt p[3];
        for (int k = 0; k < 3; ++k) p[k] = m.map(v[k]->x, v[k]->y);
        const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (std::fabs(det) < 1e-12) continue;
        POINT pts[3];
        for (int k = 0; k < 3; ++k) pts[k] = POINT{round_coord(p[k].x), round_coord(p[k].y)};
        const INT three = 3;
        const Region area = Region::combine(Region::polygons(pts, &three, 1, ALTERNATE), visible, RGN_AND);
        for (const RECTL& k : area.rects())
          for (LONG y = k.top; y < k.bottom; ++y)
            for (LONG x = k.left; x < k.right; ++x) {
              const double px = x + 0.5, py = y + 0.5;
              const double w1 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / det;
              const double w2 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / det;
              const double w3 = 1 - w1 - w2;
              put(x, y, w1 * v[0]->Red + w2 * v[1]->Red + w3 * v[2]->Red,
                  w1 * v[0]->Green + w2 * v[1]->Green + w3 * v[2]->Green,
                  w1 * v[0]->Blue + w2 * v[1]->Blue + w3 * v[2]->Blue);
            }
        continue;
      }
      const GRADIENT_RECT& gr = static_cast<const GRADIENT_RECT*>(pMesh)[i];
      if (gr.UpperLeft >= nVertex || gr.LowerRight >= nVertex) return invalid();
      const TRIVERTEX& a = pVertex[gr.UpperLeft];
      const TRIVERTEX& b = pVertex[gr.LowerRight];
      const Pt pa = m.map(a.x, a.y), pb = m.map(b.x, b.y);
      RECTL r{round_coord(pa.x), round_coord(pa.y), round_coord(pb.x), round_coord(pb.y)};
      // The colours run from the first vertex's side to the second's.
      const bool horizontal = ulMode == GRADIENT_FILL_RECT_H;
      const double from = horizontal ? r.left : r.top, to = horizontal ? r.right : r.bottom;
      const RECTL box{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                      std::max(r.top, r.bottom)};
      const Region area = visible.intersect(box);
      for (const RECTL& k : area.rects())
        for (LONG y = k.top; y < k.bottom; ++y)
          for (LONG x = k.left; x < k.right; ++x) {
            const double pos = horizontal ? x : y;
            const double f = to == from ? 0 : std::clamp((pos - from) / (to - from), 0.0, 1.0);
            put(x, y, a.Red + f * (b.Red - a.Red), a.Green + f * (b.Green - a.Green), a.Blue + f * (b.Blue - a.Blue));
          }
    }
    return true;
  });
}
