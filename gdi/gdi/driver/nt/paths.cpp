// Path drawing: DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath and DrvPaint, and the per-page
// path state the page logic flushes and resets. Paths are not recorded yet: every path hook
// declines.
#include <windows.h>
#include <winddi.h>

#include "drawing.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

namespace {

// The path hooks fail a block that is not the driver's without setting a last error; a valid
// block's path is declined as well until paths are recorded.
BOOL DeclinePath(SURFOBJ* pso, LPCWSTR pszEntering, LPCWSTR pszLeaving) {
  HookTrace(pszEntering);
  if (!IsValidPdev(PdevFromSurface(pso))) {
    HookTrace(pszLeaving);
    return FALSE;
  }
  HookTrace(pszLeaving);
  return FALSE;
}

}  // namespace

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  (void)ppo;
  (void)pco;
  (void)pxo;
  (void)pbo;
  (void)pptlBrushOrg;
  (void)plineattrs;
  (void)mix;
  return DeclinePath(pso, u"====Core==== Entering DrvStrokePath\r\n", u"====Core==== Leaving DrvStrokePath\r\n");
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  (void)ppo;
  (void)pco;
  (void)pbo;
  (void)pptlBrushOrg;
  (void)mix;
  (void)flOptions;
  return DeclinePath(pso, u"====Core==== Entering DrvFillPath\r\n", u"====Core==== Leaving DrvFillPath\r\n");
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  (void)ppo;
  (void)pco;
  (void)pxo;
  (void)pboStroke;
  (void)plineattrs;
  (void)pboFill;
  (void)pptlBrushOrg;
  (void)mixFill;
  (void)flOptions;
  return DeclinePath(pso, u"====Core==== Entering DrvStrokeAndFillPath\r\n",
                     u"====Core==== Leaving DrvStrokeAndFillPath\r\n");
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  (void)pco;
  (void)pbo;
  (void)pptlBrushOrg;
  (void)mix;
  return DeclinePath(pso, u"====Core==== Entering DrvPaint\r\n", u"====Core==== Leaving DrvPaint\r\n");
}

void FlushPendingPathDrawing(PDEV* pdev) {
  (void)pdev;
}

void ClearPathPageState(PDEV* pdev) {
  (void)pdev;
}
