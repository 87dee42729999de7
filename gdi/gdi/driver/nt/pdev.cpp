// The device context lifecycle: DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface,
// DrvDisableSurface, DrvResetPDEV and DrvDisablePDEV, and the integrity check of the block.
#include <windows.h>
#include <winspool.h>

#include "devsettings.h"
#include "dlcmf.h"
#include "document.h"
#include "drawing.h"
#include "gdiinfo.h"
#include "geometry.h"
#include "hooks.h"
#include "models.h"
#include "trace.h"

namespace {

// The module handle of the driver, stored by DllMain at process attach. Apart from it, nothing
// of the driver is shared between device contexts (the debug log keeps the name of a log file
// that failed, so that it is reported once).
HMODULE g_hModule;

// The drawing hooks the device surface takes from the engine.
const FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                            HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
static_assert(kSurfaceHooks == 0x24FB);

PDEV* AsPdev(DHPDEV dhpdev) {
  return reinterpret_cast<PDEV*>(dhpdev);
}

// The printer's name and its port and driver names. A printer whose record cannot be read leaves both empty.
void ReadPrinterNames(PDEV* pdev) {
  DWORD cbNeeded = 0;
  GetPrinterW(pdev->hPrinter, 2, nullptr, 0, &cbNeeded);
  if (cbNeeded < sizeof(PRINTER_INFO_2W)) return;
  BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded));
  if (!buffer) return;
  if (GetPrinterW(pdev->hPrinter, 2, buffer, cbNeeded, &cbNeeded)) {
    const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
    WideToAnsiZ(info->pPortName, pdev->job.szPortName, sizeof pdev->job.szPortName);
    WideToAnsiZ(info->pDriverName, pdev->job.szDriverName, sizeof pdev->job.szDriverName);
    CopyWideBounded(pdev->job.szPrinterName, info->pPrinterName, ARRAYSIZE(pdev->job.szPrinterName));
  }
  GlobalFree(buffer);
}

}  // namespace

HMODULE DrvModuleHandle() {
  return g_hModule;
}

void DrvSetModuleHandle(HMODULE hModule) {
  g_hModule = hModule;
}

BOOL IsValidPdev(const PDEV* pdev) {
  return pdev && pdev->PdevSignature == PDEV_SIGNATURE && pdev->PdevSignature2 == PDEV_SIGNATURE;
}

PDEV* PdevFromSurface(SURFOBJ* pso) {
  return pso ? AsPdev(pso->dhpdev) : nullptr;
}

void FreePdev(PDEV* pdev) {
  if (!pdev) return;
  if (SurfaceColorInfo* sci = pdev->pSurfaceColorInfo) {
    if (sci->pTable) GlobalFree(sci->pTable);
    GlobalFree(sci);
  }
  // A block disabled without its document end still holds render and the ring: release them
  // here, or the render job stays open for the life of the process.
  PM_ResetTransport(pdev);
  GlobalFree(pdev);
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                              HANDLE hPrinter) {
  (void)pwszLogAddress;
  (void)hdev;
  HookTrace(u"====Core==== Entering DrvEnablePDEV\r\n");
  PDEV* pdev = static_cast<PDEV*>(GlobalAlloc(GPTR, sizeof(PDEV)));
  if (!pdev) {
    HookTrace(u"====Core==== Leaving DrvEnablePDEV because of overflow heap size\r\n");
    return nullptr;
  }
  pdev->hModule = DrvModuleHandle();
  pdev->hPrinter = hPrinter;
  BuildCfgIniPath(pdev->hModule, pdev->job.szCfgIniPath, MAX_PATH);
  DrvDbgPrintW(u"Drv: %s\n", pdev->job.szCfgIniPath);
  if (!pdev->hModule) {
    FreePdev(pdev);
    HookTrace(u"====Core==== Leaving DrvEnablePDEV because of pdev->hModule == NULL\r\n");
    return nullptr;
  }
  ReadPrinterNames(pdev);

  pdev->pSurfaceColorInfo = static_cast<SurfaceColorInfo*>(GlobalAlloc(GPTR, sizeof(SurfaceColorInfo)));
  if (!pdev->pSurfaceColorInfo) {
    FreePdev(pdev);
    HookTrace(u"====Core==== Leaving DrvEnablePDEV because of overflow heap size\r\n");
    return nullptr;
  }
  pdev->PdevSignature = PDEV_SIGNATURE;
  pdev->PdevSignature2 = PDEV_SIGNATURE;
  pdev->job.dwDrvFlags = 0;

  FillDefaultEnviro(&pdev->enviro, pwszDeviceName);
  // A printer without a duplex unit prints one side of the sheet, whatever the record asks.
  if (!FillPsDevData(&pdev->enviro, pdm, ModelWithoutDuplexUnit(pdev->job.szDriverName))) {
    FreePdev(pdev);
    HookTrace(u"====Core==== Leaving DrvEnablePDEV because of FillPsDevData failed\r\n");
    return nullptr;
  }
  // Printing in reverse order sends the document's pages last page first.
  pdev->wPrinterType = pdev->enviro.ps.wOpposite ? 1 : 0;
  pdev->lXResolution = DRV_RESOLUTION;
  pdev->lYResolution = DRV_RESOLUTION;
  // dmScale follows the private scale percentage, which is 0 unless scaling is on.
  if (pdev->enviro.dmPublic.dmScale != static_cast<short>(pdev->enviro.ps.wScale))
    pdev->enviro.dmPublic.dmScale = static_cast<short>(pdev->enviro.ps.wScale);

  SetupPageGeometry(pdev);
  FillGdiInfo(pdev, cjCaps, pdevcaps);
  if (!FillDevInfo(pdev, cjDevInfo, pdi)) {
    if (pdev->hpalDefault) EngDeletePalette(pdev->hpalDefault);
    FreePdev(pdev);
    HookTrace(u"====Core==== Leaving DrvEnablePDEV because of FillDevInfo failed\r\n");
    return nullptr;
  }
  // The driver offers no standard patterns.
  if (phsurfPatterns) ZeroMemory(phsurfPatterns, static_cast<size_t>(cPat) * sizeof(HSURF));
  return reinterpret_cast<DHPDEV>(pdev);
}

void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  HookTrace(u"====Core==== Entering DrvCompletePDEV\r\n");
  PDEV* pdev = AsPdev(dhpdev);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvCompletePDEV because of invalid PDEV\r\n");
    return;
  }
  pdev->hdev = hdev;
  HookTrace(u"====Core==== Leaving DrvCompletePDEV\r\n");
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  HookTrace(u"====Core==== Entering DrvEnableSurface\r\n");
  PDEV* pdev = AsPdev(dhpdev);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvEnableSurface because of invalid PDEV\r\n");
    return nullptr;
  }
  SurfaceColorInfo* sci = pdev->pSurfaceColorInfo;
  if (sci->iFormat == BMF_24BPP) {
    if (!sci->pTable) {
      sci->pTable = static_cast<BYTE*>(GlobalAlloc(GPTR, 1024));
      if (!sci->pTable) {
        HookTrace(u"====Core==== Leaving DrvEnableSurface because of overflow heap size\r\n");
        return nullptr;
      }
    }
  } else if (sci->pTable) {
    GlobalFree(sci->pTable);
    sci->pTable = nullptr;
  }
  sci->bGuard = 0;
  sci->dwReserved = 0;
  sci->bValue255 = 255;

  const SIZEL size = pdev->szLogicalPage;
  const ULONG format = pdev->enviro.dmPublic.dmColor == DMCOLOR_COLOR ? BMF_24BPP : BMF_8BPP;
  HSURF hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, format);
  if (!hsurf) return nullptr;
  if (!EngAssociateSurface(hsurf, pdev->hdev, kSurfaceHooks)) {
    EngDeleteSurface(hsurf);
    HookTrace(u"====Core==== Leaving DrvEnableSurface because of EngAssociateSurface failed\r\n");
    return nullptr;
  }
  pdev->hsurf = hsurf;
  HookTrace(u"====Core==== Leaving DrvEnableSurface\r\n");
  return hsurf;
}

void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  HookTrace(u"====Core==== Entering DrvDisableSurface\r\n");
  PDEV* pdev = AsPdev(dhpdev);
  if (!IsValidPdev(pdev)) {
    HookTrace(u"====Core==== Leaving DrvDisableSurface because of invalid PDEV\r\n");
    return;
  }
  SurfaceColorInfo* sci = pdev->pSurfaceColorInfo;
  if (sci && sci->pTable) {
    GlobalFree(sci->pTable);
    sci->pTable = nullptr;
  }
  if (pdev->hsurf) {
    EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = nullptr;
  }
  HookTrace(u"====Core==== Leaving DrvDisableSurface\r\n");
}

BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  HookTrace(u"====Core==== Entering DrvResetPDEV\r\n");
  PDEV* pdevOld = AsPdev(dhpdevOld);
  PDEV* pdevNew = AsPdev(dhpdevNew);
  if (!IsValidPdev(pdevOld) || !IsValidPdev(pdevNew)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvResetPDEV because of invalid PDEV\r\n");
    return FALSE;
  }
  if (!CarryJobState(pdevNew, pdevOld)) {
    HookTrace(u"====Core==== Leaving DrvResetPDEV because of CarryJobState failed\r\n");
    return FALSE;
  }
  HookTrace(u"====Core==== Leaving DrvResetPDEV\r\n");
  return TRUE;
}

void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  HookTrace(u"====Core==== Entering DrvDisablePDEV\r\n");
  PDEV* pdev = AsPdev(dhpdev);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvDisablePDEV because of invalid PDEV\r\n");
    return;
  }
  if (pdev->hpalDefault) EngDeletePalette(pdev->hpalDefault);
  // A device context deleted in the middle of a document drops what the document still holds.
  if (pdev->job.pDLJob) DLCMF_CloseJob(pdev, 0);
  RemoveTempFolder(pdev);
  // Both copies go, so that a stale pointer to the block never passes the check again.
  pdev->PdevSignature = 0;
  pdev->PdevSignature2 = 0;
  FreePdev(pdev);
  HookTrace(u"====Core==== Leaving DrvDisablePDEV\r\n");
}
