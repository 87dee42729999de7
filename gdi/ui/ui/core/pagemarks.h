// What is drawn at the end of each printed page: the watermark and the source-trace marks (their
// renderers are pages/watermark.cpp and pages/sourcetrace.cpp).
#pragma once

#include <windows.h>

// The page's watermark. Nothing at all without a device context.
void DrawPageWatermark(HDC hdc, LPCWSTR pszPrinterName);

// The plain-text source stamp: 1 without a device context or printer name; 0 when the driver does
// not answer the physical page or the text trace data; else 1, drawn or not.
int PrintoutPlainSource(HDC hdc, LPCWSTR pszPrinterName);

// The QR source-trace mark: 1 without a device context or printer name; 0 when the driver does
// not answer the trace data; else 1, drawn or not (the mark is off).
int PrintoutQRSource(HDC hdc, LPCWSTR pszPrinterName);
