// Blits: DrvBitBlt, DrvCopyBits, DrvStretchBlt and DrvStretchBltROP. Images are not recorded yet:
// every blit hook declines.
#include <windows.h>
#include <winddi.h>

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

}  // namespace

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  (void)psoSrc;
  (void)psoMask;
  (void)pco;
  (void)pxlo;
  (void)prclTrg;
  (void)pptlSrc;
  (void)pptlMask;
  (void)pbo;
  (void)pptlBrush;
  (void)rop4;
  return DeclineBlit(psoTrg, u"====Core==== Entering DrvBitBlt\r\n", u"====Core==== Leaving DrvBitBlt\r\n");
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
