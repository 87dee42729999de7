// Blits: DrvBitBlt, DrvCopyBits, DrvStretchBlt and DrvStretchBltROP. Brush fills of DrvBitBlt
// are recorded (SolidFillBlt); images are not recorded yet: every other blit declines.
#include <windows.h>
#include <winddi.h>

#include "drawing.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

namespace {

BOOL DeclineBlit(SURFOBJ* psoDest, LPCWSTR pszEntering, LPCWSTR pszLeaving) {
  HookTrace(pszEntering);
  if (!IsValidPdev(PdevFromSurface(psoDest))) SetLastError(ERROR_INVALID_PARAMETER);
  HookTrace(pszLeaving);
  return FALSE;
}

// ROP4 values that paint the brush alone (the source is not read): PATINVERT, the pattern AND
// destination, the pattern where the mask is set (either way round) and PATCOPY.
bool IsBrushOnlyRop4(ROP4 rop4) {
  switch (rop4) {
    case 0x5A5A: case 0xA0A0: case 0xAAF0: case 0xF0AA: case 0xF0F0: return true;
    default: return false;
  }
}

}  // namespace

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  (void)psoSrc;
  (void)pxlo;
  (void)pptlSrc;
  (void)pptlMask;
  // Brush fills are recorded; every other blit is declined for now. A mask matters only to a ROP4
  // whose two halves differ: such a fill with a mask is declined as well.
  const bool brushOnly = IsBrushOnlyRop4(rop4) && (!psoMask || (rop4 & 0xFF) == ((rop4 >> 8) & 0xFF));
  if (!brushOnly)
    return DeclineBlit(psoTrg, u"====Core==== Entering DrvBitBlt\r\n", u"====Core==== Leaving DrvBitBlt\r\n");
  HookTrace(u"====Core==== Entering DrvBitBlt\r\n");
  PDEV* pdev = PdevFromSurface(psoTrg);
  BOOL result;
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    result = FALSE;
  } else if ((pdev->job.dwDrvFlags & DRVF_JOB_ABORTED) || EngCheckAbort(psoTrg)) {
    pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
    result = TRUE;
  } else if (!pdev->pSurfaceColorInfo) {
    result = FALSE;
  } else {
    result = SolidFillBlt(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
  }
  HookTrace(u"====Core==== Leaving DrvBitBlt\r\n");
  return result;
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  (void)psoSrc;
  (void)pco;
  (void)pxlo;
  (void)prclDest;
  (void)pptlSrc;
  return DeclineBlit(psoDest, u"====Core==== Entering DrvCopyBits\r\n", u"====Core==== Leaving DrvCopyBits\r\n");
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  (void)psoSrc;
  (void)psoMask;
  (void)pco;
  (void)pxlo;
  (void)pca;
  (void)pptlHTOrg;
  (void)prclDest;
  (void)prclSrc;
  (void)pptlMask;
  (void)iMode;
  return DeclineBlit(psoDest, u"====Core==== Entering DrvStretchBlt\r\n", u"====Core==== Leaving DrvStretchBlt\r\n");
}

// Traces as DrvStretchBlt does: the engine sees one stretching hook.
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4) {
  (void)psoSrc;
  (void)psoMask;
  (void)pco;
  (void)pxlo;
  (void)pca;
  (void)pptlHTOrg;
  (void)prclDest;
  (void)prclSrc;
  (void)pptlMask;
  (void)iMode;
  (void)pbo;
  (void)rop4;
  return DeclineBlit(psoDest, u"====Core==== Entering DrvStretchBlt\r\n", u"====Core==== Leaving DrvStretchBlt\r\n");
}
