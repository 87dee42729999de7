// Path drawing: the strokes, fills and region paints of a page.
#pragma once

#include <windows.h>

struct PDEV;

// The path drawing state of a device context (held in the PDEV).
struct PathDrawState {
  BYTE bUnused;
};

// Path drawing: the pending drawing of the page goes out before the page ends; a new page starts
// with a clean drawing state.
void FlushPendingPathDrawing(PDEV* pdev);
void ClearPathPageState(PDEV* pdev);

