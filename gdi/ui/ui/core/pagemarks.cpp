// Page-end marks: the questions each mark asks the driver before it draws.
#include "pagemarks.h"

#include <strsafe.h>
#include <winspool.h>

#include "drvesc.h"
#include "portinfo.h"
#include "xpsdevmode.h"

void DrawPageWatermark(HDC hdc, LPCWSTR pszPrinterName) {
  (void)pszPrinterName;
  // Every step below draws on or asks the device context: without one there is no page.
  if (!hdc) return;
  const int width = GetDeviceCaps(hdc, HORZRES), height = GetDeviceCaps(hdc, VERTRES);
  (void)width;
  (void)height;
  WatermarkData wm{};
  // A question the driver does not answer leaves its zeros: no watermark, no skip.
  ExtEscape(hdc, DRVESC_GETWATERMARKDATA, 0, nullptr, sizeof wm, reinterpret_cast<LPSTR>(&wm));
  DWORD orientation = 0, skip = 0;
  ExtEscape(hdc, DRVESC_GETORIENTATION, 0, nullptr, sizeof orientation, reinterpret_cast<LPSTR>(&orientation));
  ExtEscape(hdc, DRVESC_QUERYSKIPWATERMARK, 0, nullptr, sizeof skip, reinterpret_cast<LPSTR>(&skip));
  if (wm.PageWMIndex == 0 || skip != 0) return;
  // The watermark renderers draw here, between DRVESC_WATERMARKON and DRVESC_WATERMARKOFF.
}

int PrintoutPlainSource(HDC hdc, LPCWSTR pszPrinterName) {
  (void)pszPrinterName;
  if (!hdc) return 1;
  DWORD page = 0;
  if (ExtEscape(hdc, DRVESC_QUERYPHYSICALPAGE, 0, nullptr, sizeof page, reinterpret_cast<LPSTR>(&page)) <= 0) return 0;
  TraceMarkData text{};
  if (ExtEscape(hdc, DRVESC_GETTEXTTRACEDATA, 0, nullptr, sizeof text, reinterpret_cast<LPSTR>(&text)) <= 0) return 0;
  // The source-trace renderer draws the stamp here.
  return 1;
}

int PrintoutQRSource(HDC hdc, LPCWSTR pszPrinterName) {
  (void)pszPrinterName;
  if (!hdc) return 1;
  TraceMarkData trace{};
  if (ExtEscape(hdc, DRVESC_GETTRACEDATA, 0, nullptr, sizeof trace, reinterpret_cast<LPSTR>(&trace)) <= 0) return 0;
  if (static_cast<SHORT>(trace.QROpen) <= 0) return 0;
  // The source-trace renderer draws the QR mark here.
  return 1;
}
