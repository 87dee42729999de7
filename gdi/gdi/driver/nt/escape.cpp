// Escapes: DrvEscape and DrvDrawEscape. DrvEscape answers no code yet; the private escapes of the
// print settings DLL and the standard queries come with the escape handler.
#include <windows.h>
#include <winddi.h>

#include <cstring>

#include "hooks.h"
#include "pdev.h"
#include "trace.h"

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  (void)cjIn;
  (void)pvIn;
  (void)cjOut;
  (void)pvOut;
  HookTrace(u"====Core==== Entering DrvEscape\r\n");
  if (!IsValidPdev(PdevFromSurface(pso))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvEscape because of invalid PDEV\r\n");
    return 0;
  }
  WCHAR line[96];
  swprintf_s(line, u"====Core==== Leaving DrvEscape due to Unsupported escape 0x%X\r\n", iEsc);
  HookTrace(line);
  return 0;
}

ULONG APIENTRY DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
  (void)pso;
  (void)pco;
  (void)prcl;
  HookTrace(u"====Core==== Entering DrvDrawEscape\r\n");
  // Only the support query is answered, and only for itself.
  ULONG result = 0;
  if (iEsc == QUERYESCSUPPORT && pvIn && cjIn >= sizeof(WORD)) {
    WORD code;
    memcpy(&code, pvIn, sizeof code);
    if (code == QUERYESCSUPPORT) result = 1;
  }
  HookTrace(u"====Core==== Leaving DrvDrawEscape\r\n");
  return result;
}
