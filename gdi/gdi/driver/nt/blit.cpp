// Blits: DrvCopyBits, DrvBitBlt, DrvStretchBlt and DrvStretchBltROP. Each call is recorded as an
// unscaled image, as a brush fill, answered without drawing, or handed to the engine, which works
// the operation out on its own and may call these hooks again with simpler requests. The device
// surface has no pixels: reads from it are answered with white.
#include <windows.h>
#include <winddi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "drawing.h"
#include "emit.h"
#include "geometry.h"
#include "hooks.h"
#include "image.h"
#include "pathdraw.h"
#include "pdev.h"
#include "trace.h"

namespace {

// Calls draw for each part of bounds the clip leaves visible (each clip rectangle cut to bounds;
// empty parts skipped), stopping at the first part that fails. TRUE when every part drew.
template <class Draw>
BOOL ForEachClipRect(CLIPOBJ* pco, const RECTL& bounds, Draw draw) {
  auto drawCut = [&](const RECTL& a) -> BOOL {
    const RECTL r{std::max(a.left, bounds.left), std::max(a.top, bounds.top), std::min(a.right, bounds.right),
                  std::min(a.bottom, bounds.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    return draw(r);
  };
  if (pco && pco->iDComplexity == DC_COMPLEX) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
      ULONG c;
      RECTL arcl[1];
    } rects;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof rects, reinterpret_cast<ULONG*>(&rects));
      for (ULONG i = 0; i < rects.c && i < 1; ++i)
        if (!drawCut(rects.arcl[i])) return FALSE;
    } while (more);
    return TRUE;
  }
  if (pco && pco->iDComplexity == DC_RECT) return drawCut(pco->rclBounds);
  return drawCut(bounds);
}

constexpr LPCWSTR kEnterBitBlt = u"====Core==== Entering DrvBitBlt\r\n";
constexpr LPCWSTR kLeaveBitBlt = u"====Core==== Leaving DrvBitBlt\r\n";
constexpr LPCWSTR kEnterCopyBits = u"====Core==== Entering DrvCopyBits\r\n";
constexpr LPCWSTR kLeaveCopyBits = u"====Core==== Leaving DrvCopyBits\r\n";
constexpr LPCWSTR kEnterStretch = u"====Core==== Entering DrvStretchBlt\r\n";
constexpr LPCWSTR kLeaveStretch = u"====Core==== Leaving DrvStretchBlt\r\n";

constexpr DWORD kSrcCopyRop = 0xCC0000;

// Source copies (the source, possibly inverted, combined with the destination; the brush unused).
bool IsSourceCopyRop4(ROP4 r) {
  switch (r) {
    case 0x4444: case 0x44AA: case 0x6666: case 0x66AA: case 0x8888: case 0x88AA: case 0xCCAA: case 0xCCCC:
    case 0xDDAA: case 0xDDDD: case 0xEEAA: case 0xEEEE:
    case 0x1111: case 0x11AA: case 0x2222: case 0x22AA: case 0x3333: case 0x33AA: case 0x7777: case 0x77AA:
    case 0x9999: case 0x99AA: case 0xBBAA: case 0xBBBB:
      return true;
    default:
      return false;
  }
}

bool IsKeyedCopyRop4(ROP4 r) { return r == 0xCCAA || r == 0xDDAA || r == 0xEEAA || r == 0xEEEE; }

bool IsSourceBrushRop4(ROP4 r) { return r == 0x00B8 || r == 0xB8B8 || r == 0xE2E2; }

bool IsBrushOnlyRop4(ROP4 r) {
  switch (r) {
    case 0x5A5A: case 0xA0A0: case 0xAAF0: case 0xF0AA: case 0xF0F0: return true;
    default: return false;
  }
}

// Abort: the job was aborted, or the engine reports it now (remembered).
bool JobAborted(PDEV* pdev, SURFOBJ* pso) {
  if (pdev->job.dwDrvFlags & DRVF_JOB_ABORTED) return true;
  if (EngCheckAbort(pso)) {
    pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
    return true;
  }
  return false;
}

void FlushBeforeImage(PDEV* pdev) {
  FlushPendingSpans(pdev);
  FlushPixels(pdev);
}

COLORADJUSTMENT* ZeroColorAdjustment(PDEV* pdev) {
  static_assert(sizeof(COLORADJUSTMENT) <= 24);
  return reinterpret_cast<COLORADJUSTMENT*>(reinterpret_cast<BYTE*>(pdev->pSurfaceColorInfo) + 24);
}

// Cuts the source rectangle to the source bitmap, moving the destination's edges by the same
// amounts (the two are the same size in an unscaled blit). false when nothing is left.
bool ClipSourceToBitmap(const SURFOBJ* src, RECTL* s, RECTL* d) {
  const LONG w = src->sizlBitmap.cx, h = src->sizlBitmap.cy;
  if (s->left < 0) { d->left -= s->left; s->left = 0; }
  if (s->top < 0) { d->top -= s->top; s->top = 0; }
  if (s->right > w) { d->right -= s->right - w; s->right = w; }
  if (s->bottom > h) { d->bottom -= s->bottom - h; s->bottom = h; }
  return s->left < s->right && s->top < s->bottom && d->left < d->right && d->top < d->bottom;
}

BOOL BlitViaStretch(PDEV* pdev, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, COLORADJUSTMENT* pca, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask) {
  if (pdev->bFallbackBusy) return FALSE;
  pdev->bFallbackBusy = TRUE;
  if (!pca) pca = ZeroColorAdjustment(pdev);
  POINTL origin{0, 0};
  const BOOL result =
      DrvStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, &origin, prclDest, prclSrc, pptlMask, HALFTONE);
  pdev->bFallbackBusy = FALSE;
  return result;
}

}  // namespace

// A blit through a 1-bit mask: where the mask is 1 the low ROP3 of the ROP4 applies, where it is
// 0 the high one; 0xAA leaves the page as it is. Each run of equal mask bits on a row is recorded
// as an unscaled image of that part of the source's row, so that what lies under the masked-out
// pixels stays as it was drawn. Pixels outside the mask bitmap are not drawn.
static BOOL MaskedBlit(PDEV* pdev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                       POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, ROP4 rop4) {
  if (psoMask->iBitmapFormat != BMF_1BPP || !psoMask->pvScan0) return FALSE;
  const BYTE fg = static_cast<BYTE>(rop4), bg = static_cast<BYTE>(rop4 >> 8);
  const POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
  const LONGLONG w = LONGLONG{prclTrg->right} - prclTrg->left, h = LONGLONG{prclTrg->bottom} - prclTrg->top;
  const LONGLONG mw = psoMask->sizlBitmap.cx, mh = psoMask->sizlBitmap.cy;
  SelectBrush(pdev, pbo, 0, 0, 0);
  BOOL result = TRUE;
  for (LONGLONG r = 0; r < h; ++r) {
    const LONGLONG my = LONGLONG{m.y} + r;
    if (my < 0 || my >= mh) continue;
    const BYTE* row = static_cast<const BYTE*>(psoMask->pvScan0) + static_cast<std::ptrdiff_t>(my) * psoMask->lDelta;
    // -1 outside the mask bitmap.
    auto bit = [&](LONGLONG i) -> int {
      const LONGLONG mx = LONGLONG{m.x} + i;
      if (mx < 0 || mx >= mw) return -1;
      return (row[mx >> 3] >> (7 - (mx & 7))) & 1;
    };
    for (LONGLONG i = 0; i < w;) {
      const int v = bit(i);
      LONGLONG j = i + 1;
      while (j < w && bit(j) == v) ++j;
      const BYTE rop3 = v == 1 ? fg : bg;
      if (v >= 0 && rop3 != 0xAA) {
        RECTL d{static_cast<LONG>(prclTrg->left + i), static_cast<LONG>(prclTrg->top + r),
                static_cast<LONG>(prclTrg->left + j), static_cast<LONG>(prclTrg->top + r + 1)};
        POINTL at{static_cast<LONG>(pptlSrc->x + i), static_cast<LONG>(pptlSrc->y + r)};
        if (!RecordBlitImage(pdev, psoSrc, pco, pxlo, &d, &at, &pdev->brush.CurrentBrush,
                             static_cast<DWORD>(rop3) << 16))
          result = FALSE;
      }
      i = j;
    }
  }
  return result;
}

BOOL IsRedBlueSwapXlate(XLATEOBJ* pxlo) {
  if (!pxlo) return FALSE;
  if (XLATEOBJ_iXlate(pxlo, 0x0000FF) == 0xFF0000 && XLATEOBJ_iXlate(pxlo, 0x00FF00) == 0x00FF00 &&
      XLATEOBJ_iXlate(pxlo, 0xFF0000) == 0x0000FF && XLATEOBJ_iXlate(pxlo, 0xFF000000) == 0) {
    HookTrace(u"****BGR occured!\r\n");
    return TRUE;
  }
  return FALSE;
}

BOOL RecordBlitImage(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc,
                     const RealizedBrush* brush, DWORD rop, DWORD keyColor, bool keyed) {
  RECTL mapped = *prclDest;
  MapRect(pdev, &mapped);
  if (mapped.left >= pdev->lSheetWidth || mapped.top >= pdev->lSheetHeight || mapped.right <= 0 || mapped.bottom <= 0)
    return TRUE;

  ImageSource src{};
  src.width = psoSrc->sizlBitmap.cx;
  src.height = psoSrc->sizlBitmap.cy;
  src.stride = psoSrc->lDelta;
  src.scan0 = static_cast<const BYTE*>(psoSrc->pvScan0);
  ImageColors colors{0, 0xFFFFFF};
  const ULONG format = psoSrc->iBitmapFormat;
  const bool table = pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate;
  switch (format) {
    case BMF_1BPP:
      src.bytesPerPixel = 1;
      src.bitsPerPixel = 1;
      if (table && pxlo->cEntries >= 2) {
        colors.dwColor0 = pxlo->pulXlate[0];
        colors.qwColor1OrTable = pxlo->pulXlate[1];
      }
      break;
    case BMF_4BPP:
    case BMF_8BPP:
      src.bytesPerPixel = 1;
      src.bitsPerPixel = format == BMF_4BPP ? 4 : 8;
      // Every index a pixel can hold must have its entry.
      if (!table || pxlo->cEntries < (format == BMF_4BPP ? 16u : 256u)) return FALSE;
      colors.qwColor1OrTable = reinterpret_cast<uintptr_t>(pxlo->pulXlate);
      break;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP:
      src.bytesPerPixel = 3;
      src.bitsPerPixel = 24;
      pdev->bSwapRedBlue = IsRedBlueSwapXlate(pxlo);
      break;
    default:
      return FALSE;
  }

  // A keyed 32-bit copy: pixels of the key colour print white. The caller's bitmap stays as it is.
  std::vector<BYTE> keyedCopy;
  if (keyed && src.scan0 && src.height > 0) {
    const size_t rowBytes = static_cast<size_t>(src.width) * 4;
    try {
      keyedCopy.resize(rowBytes * static_cast<size_t>(src.height));
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
    for (LONG r = 0; r < src.height; ++r) {
      BYTE* o = keyedCopy.data() + rowBytes * static_cast<size_t>(r);
      std::memcpy(o, ImageRow(src, r), rowBytes);
      for (size_t i = 0; i < rowBytes; i += 4) {
        DWORD v;
        std::memcpy(&v, o + i, 4);
        if (v == keyColor) {
          v |= 0xFFFFFF;
          std::memcpy(o + i, &v, 4);
        }
      }
    }
    src.scan0 = keyedCopy.data();
    src.stride = static_cast<LONG>(rowBytes);
  }

  auto piece = [&](const RECTL& r) {
    return EmitBlitImage(pdev, r.left, r.top, src, pptlSrc->x + (r.left - prclDest->left),
                         pptlSrc->y + (r.top - prclDest->top), r.right - r.left, r.bottom - r.top, rop, brush, colors,
                         format, pxlo);
  };
  return ForEachClipRect(pco, *prclDest, piece);
}

namespace {

LONG StrideOf(LONG width, int bpp) { return static_cast<LONG>((static_cast<LONGLONG>(width) * bpp + 7) / 8); }

// The source rectangle's pixels as a top-down bitmap of its own (rows StrideOf(sw, bpp) bytes):
// mirrored left to right when `mirror`, and 16- and 32-bit pixels converted to 24 bits (blue,
// green, red) through the translation. Empty when the memory cannot be had.
std::vector<BYTE> SourceWindowCopy(const SURFOBJ* so, XLATEOBJ* pxlo, bool swap, LONG sx, LONG sy, LONG sw, LONG sh,
                                   bool mirror, int outBpp) {
  std::vector<BYTE> out;
  const LONG rowBytes = StrideOf(sw, outBpp);
  try {
    out.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(sh), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const BYTE* scan0 = static_cast<const BYTE*>(so->pvScan0);
  const ULONG format = so->iBitmapFormat;
  for (LONG r = 0; r < sh; ++r) {
    const BYTE* row = scan0 + static_cast<std::ptrdiff_t>(sy + r) * so->lDelta;
    BYTE* o = out.data() + static_cast<size_t>(rowBytes) * static_cast<size_t>(r);
    for (LONG i = 0; i < sw; ++i) {
      const size_t c = static_cast<size_t>(sx) + static_cast<size_t>(mirror ? sw - 1 - i : i);
      BYTE* q = outBpp == 24 ? o + static_cast<size_t>(i) * 3 : nullptr;
      switch (format) {
        case BMF_1BPP:
          if (row[c >> 3] & (0x80u >> (c & 7))) o[i >> 3] |= static_cast<BYTE>(0x80u >> (i & 7));
          break;
        case BMF_4BPP: {
          const BYTE v = (c & 1) ? row[c >> 1] & 0x0F : row[c >> 1] >> 4;
          o[i >> 1] |= static_cast<BYTE>((i & 1) ? v : v << 4);
          break;
        }
        case BMF_8BPP:
          o[i] = row[c];
          break;
        case BMF_16BPP: {
          WORD px;
          std::memcpy(&px, row + c * 2, sizeof px);
          const DWORD v = pxlo ? XLATEOBJ_iXlate(pxlo, px) : px;
          q[0] = static_cast<BYTE>(swap ? v >> 16 : v);
          q[1] = static_cast<BYTE>(v >> 8);
          q[2] = static_cast<BYTE>(swap ? v : v >> 16);
          break;
        }
        case BMF_24BPP:
        case BMF_32BPP: {
          const BYTE* p = row + c * (format == BMF_24BPP ? 3 : 4);
          q[0] = swap ? p[2] : p[0];
          q[1] = p[1];
          q[2] = swap ? p[0] : p[2];
          break;
        }
        default:
          break;
      }
    }
  }
  return out;
}

// The part of a scaled blit whose source lies on the source bitmap: the source rectangle s is cut
// to the bitmap and the destination d (given in the order that maps onto s: its first column
// takes s's first column, also when d runs right to left) by the same share. false when nothing
// is left.
bool CutScaledSourceToBitmap(const SURFOBJ* so, RECTL* s, RECTL* d) {
  auto cut = [](LONG size, LONG* s0, LONG* s1, LONG* d0, LONG* d1) {
    const LONGLONG sw = LONGLONG{*s1} - *s0, dw = LONGLONG{*d1} - *d0;  // dw may be negative
    if (sw <= 0) return false;
    const LONGLONG lo = std::max<LONGLONG>(0, -LONGLONG{*s0}), hi = std::max<LONGLONG>(0, LONGLONG{*s1} - size);
    if (lo + hi >= sw) return false;
    if (lo || hi) {
      const LONGLONG nd0 = *d0 + lo * dw / sw, nd1 = *d1 - hi * dw / sw;
      *s0 += static_cast<LONG>(lo);
      *s1 -= static_cast<LONG>(hi);
      *d0 = static_cast<LONG>(nd0);
      *d1 = static_cast<LONG>(nd1);
    }
    return *d0 != *d1;
  };
  return cut(so->sizlBitmap.cx, &s->left, &s->right, &d->left, &d->right) &&
         cut(so->sizlBitmap.cy, &s->top, &s->bottom, &d->top, &d->bottom);
}

ULONG SwapRedBlueOf(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The stretch bodies: the source described for the scaled emitters, a mirrored or converted copy
// of the source rectangle where one is needed, and one emission per clip rectangle.
BOOL StretchBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclDest,
                 const RECTL* prclSrc, DWORD rop) {
  if (!psoSrc || !prclDest || !prclSrc || psoSrc->iType != STYPE_BITMAP || !psoSrc->pvScan0) return FALSE;
  const ULONG format = psoSrc->iBitmapFormat;
  const bool table = pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate;
  ULONG mono[2];
  StretchPalette palette{nullptr, 0};
  int bpp;
  BOOL swap = FALSE;
  switch (format) {
    case BMF_1BPP:
      if (!table || pxlo->cEntries < 2) return FALSE;
      // Stored with red and blue exchanged, as the scaled 1-bit records carry them.
      mono[0] = SwapRedBlueOf(pxlo->pulXlate[0]);
      mono[1] = SwapRedBlueOf(pxlo->pulXlate[1]);
      palette = {mono, 2};
      bpp = 1;
      break;
    case BMF_4BPP:
    case BMF_8BPP:
      if (!table) return FALSE;
      palette = {pxlo->pulXlate, pxlo->cEntries};
      bpp = format == BMF_4BPP ? 4 : 8;
      break;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP:
      swap = IsRedBlueSwapXlate(pxlo);
      pdev->bSwapRedBlue = swap;
      bpp = 24;
      break;
    default:
      return FALSE;
  }
  if (pdev->wOrientation && !pdev->job.bPageOpen) return FALSE;

  // The destination in the order that maps onto the source; the source well-ordered.
  RECTL d = *prclDest, s = *prclSrc;
  if (s.right < s.left) std::swap(s.left, s.right), std::swap(d.left, d.right);
  if (s.bottom < s.top) std::swap(s.top, s.bottom), std::swap(d.top, d.bottom);
  if (d.left == d.right || d.top == d.bottom) return FALSE;
  if (!CutScaledSourceToBitmap(psoSrc, &s, &d)) return TRUE;
  const bool mirror = d.right < d.left, upsideDown = d.bottom < d.top;
  if (mirror) std::swap(d.left, d.right);
  if (upsideDown) std::swap(d.top, d.bottom);
  const LONG sw = s.right - s.left, sh = s.bottom - s.top;
  if (sw > 0xFFFF || sh > 0xFFFF) return FALSE;

  StretchSource src{static_cast<const BYTE*>(psoSrc->pvScan0), psoSrc->lDelta, static_cast<WORD>(bpp), swap,
                    upsideDown};
  LONG sx = s.left, sy = s.top;
  // A mirrored destination, and 16- and 32-bit pixels, are read from a copy of the source
  // rectangle; a copy that cannot be had fails the call.
  std::vector<BYTE> copy;
  if (mirror || format == BMF_16BPP || format == BMF_32BPP) {
    copy = SourceWindowCopy(psoSrc, pxlo, swap != FALSE, sx, sy, sw, sh, mirror, bpp);
    if (copy.empty()) return FALSE;
    src.scan0 = copy.data();
    src.stride = StrideOf(sw, bpp);
    src.swapRedBlue = FALSE;
    sx = sy = 0;
  }

  auto emit = [&](const RECTL& clip) {
    return EmitStretchImage(pdev, d.left, d.top, d.right - d.left, d.bottom - d.top, sx, sy, sw, sh, src, rop, clip,
                            palette);
  };
  // The emitter cuts its pieces to the clip itself, so the destination is not intersected here.
  constexpr LONG kMin = std::numeric_limits<LONG>::min(), kMax = std::numeric_limits<LONG>::max();
  const RECTL everywhere{kMin, kMin, kMax, kMax};
  return ForEachClipRect(pco, pco && pco->iDComplexity != DC_TRIVIAL ? everywhere : d, emit);
}

}  // namespace

BOOL StretchBltBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                    COLORADJUSTMENT* pca) {
  const DWORD rop = pca && pca->caFlags == CA_NEGATIVE ? 0x660000 : kSrcCopyRop;
  return StretchBody(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, rop);
}

BOOL StretchBltRopBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                       ROP4 rop4) {
  return StretchBody(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, (static_cast<DWORD>(rop4) << 8) & 0xFF0000);
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  if (rop4 == 0xBABA) return FALSE;
  HookTrace(kEnterBitBlt);
  PDEV* pdev = PdevFromSurface(psoTrg);
  BOOL result = FALSE;
  const BYTE fg = static_cast<BYTE>(rop4);
  const bool usable = psoSrc && pptlSrc && pptlSrc->x >= 0 && pptlSrc->y >= 0 && prclTrg && prclTrg->left >= 0 &&
                      prclTrg->top >= 0;
  bool fallback = false;
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    result = FALSE;
  } else if (JobAborted(pdev, psoTrg)) {
    result = TRUE;
  } else if (!pdev->pSurfaceColorInfo) {
    result = FALSE;
  } else if (rop4 == 0xA5A5 && psoTrg->iBitmapFormat == BMF_24BPP) {
    SelectBrush(pdev, pbo, 0, 0, 0);
    POINTL at{prclTrg->left, prclTrg->top};
    result = RecordBlitImage(pdev, psoTrg, pco, pxlo, prclTrg, &at, &pdev->brush.CurrentBrush, 0xA50000);
  } else if (psoMask && usable && (rop4 & 0xFF) != ((rop4 >> 8) & 0xFF)) {
    result = MaskedBlit(pdev, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, rop4);
  } else if (IsSourceCopyRop4(rop4)) {
    if (IsKeyedCopyRop4(rop4) && !psoMask && pbo && pbo->iSolidColor != 0xFFFFFFFF) {
      if (!psoSrc) {
        fallback = true;
      } else if (psoSrc->iBitmapFormat == BMF_32BPP && usable) {
        result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, nullptr, kSrcCopyRop, pbo->iSolidColor,
                                 true);
      } else if (usable) {
        SelectBrush(pdev, pbo, 0, 0, 0);
        result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, &pdev->brush.CurrentBrush,
                                 static_cast<DWORD>(fg) << 16);
      } else {
        fallback = true;
      }
    } else if (psoMask || !usable) {
      fallback = true;
    } else {
      SelectBrush(pdev, pbo, 0, 0, 0);
      result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, &pdev->brush.CurrentBrush,
                               static_cast<DWORD>(fg) << 16);
    }
  } else if (IsSourceBrushRop4(rop4) && !psoMask && usable) {
    SelectBrush(pdev, pbo, 0, 0, 0);
    result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, &pdev->brush.CurrentBrush,
                             static_cast<DWORD>(fg) << 16);
  } else if (IsBrushOnlyRop4(rop4)) {
    result = SolidFillBlt(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
  } else if (rop4 == 0xAAAA) {
    result = TRUE;
  } else if ((rop4 & 0xFF) == ((rop4 >> 8) & 0xFF) && !psoMask && usable &&
             prclTrg->right <= psoTrg->sizlBitmap.cx && prclTrg->bottom <= psoTrg->sizlBitmap.cy &&
             prclTrg->right - prclTrg->left <= psoSrc->sizlBitmap.cx &&
             prclTrg->bottom - prclTrg->top <= psoSrc->sizlBitmap.cy) {
    SelectBrush(pdev, pbo, 0, 0, 0);
    result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, &pdev->brush.CurrentBrush,
                             static_cast<DWORD>(fg) << 16);
  } else {
    result = EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  if (fallback) {
    SURFOBJ* mask = fg == 0xAA ? psoMask : nullptr;
    POINTL* maskAt = fg == 0xAA ? pptlMask : nullptr;
    RECTL s{pptlSrc ? pptlSrc->x : 0, pptlSrc ? pptlSrc->y : 0, 0, 0};
    s.right = s.left + (prclTrg->right - prclTrg->left);
    s.bottom = s.top + (prclTrg->bottom - prclTrg->top);
    RECTL d = *prclTrg;
    // The engine reads the source through this rectangle: it never reaches outside the bitmap.
    if (!psoSrc || !prclTrg)
      result = FALSE;
    else if (!ClipSourceToBitmap(psoSrc, &s, &d))
      result = TRUE;
    else
      result = BlitViaStretch(pdev, psoTrg, psoSrc, mask, pco, pxlo, ZeroColorAdjustment(pdev), &d, &s, maskAt);
  }
  HookTrace(kLeaveBitBlt);
  return result;
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  HookTrace(kEnterCopyBits);
  BOOL result = FALSE;
  PDEV* pdev = PdevFromSurface(psoDest);
  if (psoSrc && psoSrc->iType != STYPE_BITMAP) {
    // GDI reads the device surface: it has no pixels to give, so the reader gets white.
    result = EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  } else if (!psoSrc || !psoDest || psoDest->iType != STYPE_DEVICE || !IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    result = FALSE;
  } else {
    FlushBeforeImage(pdev);
    if (JobAborted(pdev, psoDest)) {
      result = TRUE;
    } else {
      const LONG x = pptlSrc->x, y = pptlSrc->y;
      const LONG w = prclDest->right - prclDest->left, h = prclDest->bottom - prclDest->top;
      if (psoSrc->iBitmapFormat != BMF_4BPP && w <= psoSrc->sizlBitmap.cx - x && h <= psoSrc->sizlBitmap.cy - y) {
        result = RecordBlitImage(pdev, psoSrc, pco, pxlo, prclDest, pptlSrc, nullptr, kSrcCopyRop);
      } else {
        RECTL s{x, y, x + w, y + h};
        RECTL d = *prclDest;
        if (!pdev->pSurfaceColorInfo)
          result = FALSE;
        else if (!ClipSourceToBitmap(psoSrc, &s, &d))
          result = TRUE;
        else
          result = BlitViaStretch(pdev, psoDest, psoSrc, nullptr, pco, pxlo, nullptr, &d, &s, nullptr);
      }
    }
  }
  HookTrace(kLeaveCopyBits);
  return result;
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  HookTrace(kEnterStretch);
  PDEV* pdev = PdevFromSurface(psoDest);
  BOOL result;
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    result = FALSE;
  } else if (JobAborted(pdev, psoDest)) {
    result = TRUE;
  } else {
    FlushBeforeImage(pdev);
    // Every source format is recorded here: the engine cannot draw on the device surface, which
    // has no pixels.
    (void)psoMask, (void)pptlHTOrg, (void)pptlMask, (void)iMode;
    result = StretchBltBody(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, pca);
  }
  HookTrace(kLeaveStretch);
  return result;
}

// Traces as DrvStretchBlt does: the engine sees one stretching hook.
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4) {
  HookTrace(kEnterStretch);
  if (pbo || psoMask)
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
  PDEV* pdev = PdevFromSurface(psoDest);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(kLeaveStretch);
    return FALSE;
  }
  if (JobAborted(pdev, psoDest)) {
    HookTrace(kLeaveStretch);
    return TRUE;
  }
  FlushBeforeImage(pdev);
  const BOOL result = StretchBltRopBody(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, rop4);
  HookTrace(kLeaveStretch);
  return result;
}
