// Brushes: DrvRealizeBrush and the document's list of realized brush records. Brushes are not
// realized yet: DrvRealizeBrush declines every brush.
#include <windows.h>
#include <winddi.h>

#include "drawing.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  (void)pbo;
  (void)psoPattern;
  (void)psoMask;
  (void)pxlo;
  (void)iHatch;
  HookTrace(u"====Core==== Entering DrvRealizeBrush\r\n");
  if (!IsValidPdev(PdevFromSurface(psoTarget))) SetLastError(ERROR_INVALID_PARAMETER);
  HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
  return FALSE;
}

void FreeRealizedBrushList(PDEV* pdev) {
  RealizedBrush* p = pdev->job.pBrushList;
  pdev->job.pBrushList = nullptr;
  while (p) {
    RealizedBrush* next = p->pNext;
    GlobalFree(p);
    p = next;
  }
}
