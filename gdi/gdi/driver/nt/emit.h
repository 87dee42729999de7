// The pixel, rectangle and span emitters: what the drawing code hands to the display list.
#pragma once

#include <windows.h>

struct PDEV;

// The emitters' per-device-context state (held in the PDEV).
struct EmitterState {
  BYTE bUnused;
};

// Emitters (pixels, spans, rectangles).
// Fills width x height device pixels at (x, y) in sheet coordinates with a solid colour; the
// brush state holds the mix in its first byte and the pattern mode in its third.
void FillRectBands(PDEV* pdev, DWORD dwColor, DWORD dwBrushState, LONG x, LONG y, LONG width, LONG height);
// Emit what the pixel batch and the span accumulator still hold.
void FlushPixels(PDEV* pdev);
void FlushScanline(PDEV* pdev);
// A new physical page: the accumulators start empty.
void ResetEmitterPageState(PDEV* pdev);

