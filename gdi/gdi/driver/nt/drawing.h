// What the page and document logic needs of the drawing code: the per-page state it resets and
// flushes, the rectangle emitter that draws the N-up frame, and the document's brush records.
#pragma once

#include <windows.h>

struct PDEV;

// A realized brush record of the document. The records form a list that the document end frees.
struct RealizedBrush {
  RealizedBrush* pNext;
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

// Path drawing: the pending drawing of the page goes out before the page ends; a new page starts
// with a clean drawing state.
void FlushPendingPathDrawing(PDEV* pdev);
void ClearPathPageState(PDEV* pdev);

// Text: per-page state and statistics.
void ClearTextPageState(PDEV* pdev);
void FreeTextCacheList(PDEV* pdev);
void ShowTextStats(PDEV* pdev);

// Brushes: frees the document's realized brush records and empties the list.
void FreeRealizedBrushList(PDEV* pdev);
