// Page geometry: where each logical page lies on the physical sheet, the quarter-turn mapping of
// its coordinates, when logical pages open and close physical pages, the N-up frame, and the
// job state that a reset of the device context carries into the new block.
#pragma once

#include <windows.h>

#include "pdev.h"

// 16-bit coordinate of a real value: saturated at the limits, truncated otherwise.
SHORT ClampToShort(double v);

// Maps a point of the logical page to the sheet, in place (saturated to 16 bits):
// mode 0 (x, y) -> (ox + x, oy + y); mode 1 -> (ox + y, oy - x); mode 2 -> (ox - y, oy + x).
void MapPoint(const PDEV* pdev, POINTS* ppt);
// Maps a rectangle (left, top, right, bottom) of the logical page to the sheet, in place.
void MapRect(const PDEV* pdev, RECTL* prcl);

// Sets ptPageOrigin (and the current N-up cell) for the current logical page.
void SetPageOrigin(PDEV* pdev);

// The pages per sheet the block lays out (at least 1).
LONG PagesPerSheet(const PDEV* pdev);

// Begins a logical page (DrvStartPage); the first page of a sheet starts a physical page of the
// display list. 1, or the recorder's failure (then no page is open).
int BeginLogicalPage(PDEV* pdev);
// Ends the logical page (DrvSendPage); the page that fills a sheet ends the physical page with
// keep passed on. 1, or the recorder's result for the physical page.
int EndLogicalPage(PDEV* pdev, int keep);

// The frame around the current N-up cell: four 4-pixel bars (top, bottom, left, right) in sheet
// pixels. FALSE when the block draws no frame (no border or one page per sheet).
BOOL GetNupFrameRects(const PDEV* pdev, RECTL (&bars)[4]);

// The body of DrvResetPDEV: moves the running document from the old block into the new one.
// What the new block takes over (display-list job, brush records, render binding) is cleared in
// the old block, so that nothing is freed twice. FALSE unless both blocks exist and the old one
// has an orientation.
BOOL CarryJobState(PDEV* pdevNew, PDEV* pdevOld);
