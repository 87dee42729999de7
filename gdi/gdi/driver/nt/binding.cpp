// Binding the render library. The driver does not link against it: the library is installed beside
// the driver's own file, named by the driver prefix (the driver's file name less its tail
// "drv.dll") followed by "RDR.DLL", and is loaded by that path at the first page of a rendered job.
#include <windows.h>
#include <winspool.h>
#include <strsafe.h>

#include "pdev.h"
#include "trace.h"
#include "transport.h"

namespace {

const WCHAR kDriverTail[] = u"drv.dll";
const int kDriverTailLength = 7;
const WCHAR kRenderTail[] = u"" RENDER_DLL_SUFFIX;

// The driver's own path from the printer's driver record (level 3). FALSE, with the last error
// set, when it cannot be read or does not fit the buffer.
BOOL ReadDriverPath(HANDLE hPrinter, LPWSTR pszPath, DWORD cchPath) {
  pszPath[0] = 0;
  // First without a buffer, to learn the size.
  DWORD cbNeeded = 0;
  SetLastError(ERROR_SUCCESS);
  GetPrinterDriverW(hPrinter, nullptr, 3, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded));
  if (!buffer) return FALSE;
  BOOL ok = GetPrinterDriverW(hPrinter, nullptr, 3, buffer, cbNeeded, &cbNeeded);
  if (ok) {
    const DRIVER_INFO_3W* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer);
    if (!info->pDriverPath || FAILED(StringCchCopyW(pszPath, cchPath, info->pDriverPath))) {
      pszPath[0] = 0;
      SetLastError(ERROR_BAD_PATHNAME);
      ok = FALSE;
    }
  }
  const DWORD error = GetLastError();
  GlobalFree(buffer);
  SetLastError(error);
  return ok;
}

void ClearBinding(RenderBinding& rb) {
  rb.hRender = nullptr;
  rb.pfnOpenJob = nullptr;
  rb.pfnCloseJob = nullptr;
  rb.pfnReceiveMetaData = nullptr;
  rb.pfnFreeMemBlock = nullptr;
}

}  // namespace

BOOL RenderPathFromDriverPath(LPCWSTR pszDriverPath, LPWSTR pszRenderPath, DWORD cchRenderPath, LPWSTR pszPrefix,
                              DWORD cchPrefix) {
  if (cchRenderPath) pszRenderPath[0] = 0;
  if (cchPrefix) pszPrefix[0] = 0;
  if (!pszDriverPath || cchRenderPath == 0 || cchPrefix == 0) return FALSE;
  const int length = lstrlenW(pszDriverPath);
  // The tail is compared at the end only: a path that merely contains "drv.dll" somewhere else
  // names no render library.
  if (length < kDriverTailLength || length >= MAX_PATH) return FALSE;
  const int cut = length - kDriverTailLength;
  if (CompareStringOrdinal(pszDriverPath + cut, kDriverTailLength, kDriverTail, kDriverTailLength, TRUE) !=
      CSTR_EQUAL)
    return FALSE;
  int slash = cut - 1;
  while (slash >= 0 && pszDriverPath[slash] != u'\\') --slash;
  if (slash < 0) return FALSE;
  const int prefixLength = cut - slash - 1;
  // The render library's name keeps the driver's length: the tail is swapped for one as long.
  if (static_cast<DWORD>(length) >= cchRenderPath || static_cast<DWORD>(prefixLength) >= cchPrefix) return FALSE;
  StringCchCopyNW(pszRenderPath, cchRenderPath, pszDriverPath, cut);
  StringCchCatW(pszRenderPath, cchRenderPath, kRenderTail);
  StringCchCopyNW(pszPrefix, cchPrefix, pszDriverPath + slash + 1, prefixLength);
  return TRUE;
}

int LoadKTSORTERLibrary(PDEV* pdev) {
  RenderBinding& rb = pdev->job.render;
  ClearBinding(rb);
  WCHAR driverPath[MAX_PATH];
  WCHAR renderPath[MAX_PATH];
  WCHAR prefix[MAX_PATH];
  if (!ReadDriverPath(pdev->hPrinter, driverPath, MAX_PATH)) {
    DrvDbgPrint("LoadKTSORTERLibrary : the driver's path cannot be read (error %lu)\n", GetLastError());
  } else if (!RenderPathFromDriverPath(driverPath, renderPath, MAX_PATH, prefix, MAX_PATH)) {
    DrvDbgPrintW(u"LoadKTSORTERLibrary : no render library belongs to %s\n", driverPath);
    SetLastError(ERROR_BAD_PATHNAME);
  } else {
    StringCchCopyW(rb.szDriverPrefix, MAX_PATH, prefix);
    DrvDbgPrintW(u"LoadKTSORTERLibrary : %s\n", renderPath);
    rb.hRender = LoadLibraryW(renderPath);
    if (rb.hRender) {
      rb.pfnOpenJob = reinterpret_cast<PFN_SORTER_OPENJOB>(GetProcAddress(rb.hRender, "Sorter_OpenJob"));
      rb.pfnCloseJob = reinterpret_cast<PFN_SORTER_CLOSEJOB>(GetProcAddress(rb.hRender, "Sorter_CloseJob"));
      rb.pfnReceiveMetaData =
          reinterpret_cast<PFN_SORTER_RECEIVEMETADATA>(GetProcAddress(rb.hRender, "Sorter_ReceiveMetaData"));
      rb.pfnFreeMemBlock = reinterpret_cast<PFN_SORTER_FREEMEMBLOCK>(GetProcAddress(rb.hRender, "Sorter_FreeMemBlock"));
    }
  }
  if (rb.hRender && rb.pfnOpenJob && rb.pfnCloseJob && rb.pfnReceiveMetaData && rb.pfnFreeMemBlock) {
    DrvDbgPrint("LoadKTSORTERLibrary : leave\n");
    return 1;
  }
  // All four or none: a library that lacks one of them is not used at all.
  const DWORD error = GetLastError();
  if (rb.hRender) FreeLibrary(rb.hRender);
  ClearBinding(rb);
  DrvDbgPrint("LoadKTSORTERLibrary : leave with false\n");
  SetLastError(error ? error : ERROR_PROC_NOT_FOUND);
  return 0;
}
