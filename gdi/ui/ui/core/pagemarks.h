// What is drawn at the end of each printed page: the watermark and the source-trace marks. The
// drawing itself belongs to the watermark renderers; until they exist these ask the driver what
// the page needs and draw nothing.
#pragma once

#include <windows.h>

// The page's watermark. Nothing at all without a device context.
void DrawPageWatermark(HDC hdc, LPCWSTR pszPrinterName);

// The plain-text source stamp: 1 without a device context; 0 when the driver does not answer the
// physical page or the text trace data.
int PrintoutPlainSource(HDC hdc, LPCWSTR pszPrinterName);

// The QR source-trace mark: 1 without a device context; 0 when the driver does not answer the
// trace data or the mark is off.
int PrintoutQRSource(HDC hdc, LPCWSTR pszPrinterName);
