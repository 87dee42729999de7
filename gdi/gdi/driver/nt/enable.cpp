// The driver's exported entry points: what kind of driver it is, and its hook table.
#include <windows.h>
#include <winddi.h>

#include <cstring>

#include "hooks.h"
#include "trace.h"
#include "xpsdevmode.h"

#ifndef ERROR_BAD_DRIVER_LEVEL
// Used only where the included headers do not define it; DrvEnableDriver sets it as the last error
// when it refuses a call.
#define ERROR_BAD_DRIVER_LEVEL 119
#endif

namespace {

// A hook as the table holds it.
template <typename F>
PFN AsPfn(F fn) {
  // The cast drops the signature, so the compiler cannot notice an index paired with the wrong
  // function: each table row has to be checked by hand.
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(fn));
}

// The hook table, in the order the engine is given it.
DRVFN g_drvfn[] = {
    {INDEX_DrvEnablePDEV, AsPfn(DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, AsPfn(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, AsPfn(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, AsPfn(DrvDisableSurface)},
    {INDEX_DrvBitBlt, AsPfn(DrvBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(DrvStretchBlt)},
    {INDEX_DrvCopyBits, AsPfn(DrvCopyBits)},
    {INDEX_DrvTextOut, AsPfn(DrvTextOut)},
    {INDEX_DrvPaint, AsPfn(DrvPaint)},
    {INDEX_DrvStrokePath, AsPfn(DrvStrokePath)},
    {INDEX_DrvFillPath, AsPfn(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, AsPfn(DrvRealizeBrush)},
    {INDEX_DrvEscape, AsPfn(DrvEscape)},
    {INDEX_DrvDrawEscape, AsPfn(DrvDrawEscape)},
    {INDEX_DrvGetGlyphMode, AsPfn(DrvGetGlyphMode)},
    {INDEX_DrvResetPDEV, AsPfn(DrvResetPDEV)},
    {INDEX_DrvStartDoc, AsPfn(DrvStartDoc)},
    {INDEX_DrvStartPage, AsPfn(DrvStartPage)},
    {INDEX_DrvSendPage, AsPfn(DrvSendPage)},
    {INDEX_DrvEndDoc, AsPfn(DrvEndDoc)},
    {INDEX_DrvStretchBltROP, AsPfn(DrvStretchBltROP)},
};
// DrvEnableDriver reports DRV_HOOK_COUNT, not the array's own size, so a hook added or removed
// without changing the constant must not build: too high a count would send the engine past the
// table's end.
static_assert(sizeof(g_drvfn) / sizeof(g_drvfn[0]) == DRV_HOOK_COUNT);

}  // namespace

EXTERN_C __declspec(dllexport) BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf,
                                                                PDWORD pcbNeeded) {
  // Any other mode fails with pcbNeeded and the last error left untouched.
  if (dwMode != DRVQUERY_USERMODE) {
    HookTrace(u"   ====Core==== DrvQueryDriverInfo default\r\n");
    return FALSE;
  }
  HookTrace(u"   ====Core==== DrvQueryDriverInfo DRVQUERY_USERMODE\r\n");
  // Set before the buffer is checked, so a caller can pass a null buffer, learn the size from the
  // failed call and try again.
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // This is a user-mode driver.
  const DWORD userMode = TRUE;
  memcpy(pBuffer, &userMode, sizeof userMode);
  return TRUE;
}

EXTERN_C __declspec(dllexport) BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  HookTrace(u"====Core==== Entering DrvEnableDriver\r\n");
  DrvDbgPrint("DrvEnableDriver test struct alignment\nsizeof(XPSDEVMODE) is %d\nsizeof(DEVMODE) is %d\n"
              "sizeof(OEMDEV) is %d\n",
              static_cast<int>(sizeof(XPSDEVMODE)), static_cast<int>(sizeof(DEVMODEW)),
              static_cast<int>(sizeof(OEMDEV)));
  // A larger cj is accepted, a smaller one refused, since all three fields below are written; on
  // refusal pded stays unchanged.
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || !pded) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    HookTrace(u"====Core==== Leaving DrvEnableDriver because of invalid parameters\r\n");
    return FALSE;
  }
  // The hook table is of the version-2 kind (0x20000).
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = DRV_HOOK_COUNT;
  // The engine gets a pointer to the static table, not a copy, so the table must stay in place
  // while the driver is loaded.
  pded->pdrvfn = g_drvfn;
  HookTrace(u"====Core==== Leaving DrvEnableDriver\r\n");
  return TRUE;
}

// DrvEnableDriver allocates nothing, so there is nothing to release here.
EXTERN_C __declspec(dllexport) void APIENTRY DrvDisableDriver(void) {
  HookTrace(u"====Core==== Entering DrvDisableDriver\r\n");
  HookTrace(u"====Core==== Leaving DrvDisableDriver\r\n");
}
