// What the page and document logic needs of the drawing code: the per-page state it resets and
// flushes, the rectangle emitter that draws the N-up frame, and the current brush.
#pragma once

#include <windows.h>

#include "brushes.h"
#include "emit.h"
#include "pathdraw.h"

struct PDEV;

// Text: per-page state and statistics.
void ClearTextPageState(PDEV* pdev);
void FreeTextCacheList(PDEV* pdev);
void ShowTextStats(PDEV* pdev);
