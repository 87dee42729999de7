// Blits: DrvCopyBits, DrvBitBlt, DrvStretchBlt and DrvStretchBltROP. Each call is recorded as an
// unscaled image, as a brush fill, answered without drawing, or handed to the engine, which works
// the operation out on its own and may call these hooks again with simpler requests. The device
// surface has no pixels: reads from it are answered with white.
#include <windows.h>
#include <winddi.h>

#include <algorithm>
#include <cstring>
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
  auto intersect = [&](const RECTL& a, RECTL* out) {
    out->left = std::max(a.left, prclDest->left);
    out->top = std::max(a.top, prclDest->top);
    out->right = std::min(a.right, prclDest->right);
    out->bottom = std::min(a.bottom, prclDest->bottom);
    return out->left < out->right && out->top < out->bottom;
  };
  if (pco && pco->iDComplexity == DC_COMPLEX) {
    BOOL result = TRUE;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
      ULONG c;
      RECTL arcl[1];
    } rects;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof rects, reinterpret_cast<ULONG*>(&rects));
      for (ULONG i = 0; i < rects.c && i < 1; ++i) {
        RECTL r;
        if (intersect(rects.arcl[i], &r)) result = piece(r);
      }
    } while (more);
    return result;
  }
  if (pco && pco->iDComplexity == DC_RECT) {
    RECTL r;
    if (!intersect(pco->rclBounds, &r)) return TRUE;
    return piece(r);
  }
  return piece(*prclDest);
}

// The scaled bodies record, for now, only the case of equal source and destination sizes, as an
// unscaled image; scaled and mirrored requests are declined.
static BOOL StretchAsUnscaled(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                              RECTL* prclSrc, DWORD rop) {
  if (!psoSrc || !prclDest || !prclSrc) return FALSE;
  if (prclDest->right - prclDest->left != prclSrc->right - prclSrc->left ||
      prclDest->bottom - prclDest->top != prclSrc->bottom - prclSrc->top || prclDest->right <= prclDest->left ||
      prclDest->bottom <= prclDest->top)
    return FALSE;
  RECTL s = *prclSrc, d = *prclDest;
  if (!ClipSourceToBitmap(psoSrc, &s, &d)) return TRUE;
  POINTL at{s.left, s.top};
  return RecordBlitImage(pdev, psoSrc, pco, pxlo, &d, &at, nullptr, rop);
}

BOOL StretchBltBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                    COLORADJUSTMENT* pca) {
  const DWORD rop = pca && pca->caFlags == CA_NEGATIVE ? 0x660000 : kSrcCopyRop;
  return StretchAsUnscaled(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, rop);
}

BOOL StretchBltRopBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                       ROP4 rop4) {
  return StretchAsUnscaled(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, (static_cast<DWORD>(rop4) << 8) & 0xFF0000);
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

namespace {

bool EngineStretchFormat(SURFOBJ* psoSrc, CLIPOBJ* pco) {
  if (!psoSrc) return false;
  const ULONG f = psoSrc->iBitmapFormat;
  return f == BMF_16BPP || f == BMF_32BPP || (f == BMF_4BPP && pco && pco->iDComplexity == DC_COMPLEX);
}

ULONG EngineStretchMode(const PDEV* pdev, ULONG iMode) {
  return pdev->enviro.dmPublic.dmColor == DMCOLOR_COLOR ? COLORONCOLOR : iMode;
}

}  // namespace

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
    if (EngineStretchFormat(psoSrc, pco))
      result = EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             EngineStretchMode(pdev, iMode));
    else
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
  if (EngineStretchFormat(psoSrc, pco))
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                            EngineStretchMode(pdev, iMode), pbo, rop4);
  const BOOL result = StretchBltRopBody(pdev, psoSrc, pco, pxlo, prclDest, prclSrc, rop4);
  HookTrace(kLeaveStretch);
  return result;
}
