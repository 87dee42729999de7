// Brushes: the realized brush records and the current drawing colour.
#pragma once

#include <windows.h>

struct PDEV;

// A realized brush record of the document. The records form a list that the document end frees.
struct RealizedBrush {
  RealizedBrush* pNext;
};

// The brush state of a device context (held in the PDEV).
struct BrushState {
  BYTE bUnused;
};

// Brushes: frees the document's realized brush records and empties the list.
void FreeRealizedBrushList(PDEV* pdev);
