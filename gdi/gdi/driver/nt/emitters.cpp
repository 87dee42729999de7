// Pixel, rectangle and span emitters. Nothing is emitted yet: the page logic calls them at page
// ends and for the N-up frame, and they record nothing.
#include <windows.h>

#include "drawing.h"

void FillRectBands(PDEV* pdev, DWORD dwColor, DWORD dwBrushState, LONG x, LONG y, LONG width, LONG height) {
  (void)pdev;
  (void)dwColor;
  (void)dwBrushState;
  (void)x;
  (void)y;
  (void)width;
  (void)height;
}

void FlushPixels(PDEV* pdev) {
  (void)pdev;
}

void FlushScanline(PDEV* pdev) {
  (void)pdev;
}

void ResetEmitterPageState(PDEV* pdev) {
  (void)pdev;
}
