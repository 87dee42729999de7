// Text output: DrvTextOut and DrvGetGlyphMode, and the per-page text state the page logic resets.
// Text is not recorded yet: DrvTextOut declines every string.
#include <windows.h>
#include <winddi.h>

#include "drawing.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  (void)pstro;
  (void)pfo;
  (void)pco;
  (void)prclExtra;
  (void)prclOpaque;
  (void)pboFore;
  (void)pboOpaque;
  (void)pptlOrg;
  (void)mix;
  HookTrace(u"====Core==== Entering DrvTextOut\r\n");
  if (!IsValidPdev(PdevFromSurface(pso))) SetLastError(ERROR_INVALID_PARAMETER);
  HookTrace(u"====Core==== Leaving DrvTextOut\r\n");
  return FALSE;
}

ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  (void)dhpdev;
  (void)pfo;
  HookTrace(u"====Core==== Entering DrvGetGlyphMode\r\n");
  HookTrace(u"====Core==== Leaving DrvGetGlyphMode\r\n");
  // The engine renders every string into glyph bitmaps for the driver.
  return FO_GLYPHBITS;
}

void ClearTextPageState(PDEV* pdev) {
  (void)pdev;
}

void FreeTextCacheList(PDEV* pdev) {
  (void)pdev;
}

void ShowTextStats(PDEV* pdev) {
  (void)pdev;
}
