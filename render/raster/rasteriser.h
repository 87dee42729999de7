// The band rasteriser as the job side of the render library calls it.
//
// SEAM: the display-list interpreter, the raster operations, the colour conversion and the
// screening are not built yet. Until they are, rasteriser.cpp implements these functions with a
// page that carries no ink: every band of every page (and every poster tile) is written as an
// empty band through the job side's band output, and the colour and screening set-up does
// nothing. The declarations below are the calls the job side makes; the real rasteriser replaces
// rasteriser.cpp behind them.
#pragma once

#include <windows.h>

struct SorterDC;

// Renders every band of the current page (or the current tile of a poster page), hands each band
// to the band output and closes the page with SendPageEnd. 1 when the page is complete; 0 while
// poster tiles remain or on failure (a failure also sets dwPageFailed in the context).
int Sorter_Raster(SorterDC* dc, int mode);

// Work buffers of a job, among them the band table of META_MAX_BANDS rows into which the page
// driver copies each page's band table. Allocated once per job at the job packet.
BOOL WorkBuffersAlloc(SorterDC* dc);
void WorkBuffersFree(SorterDC* dc);

// Screening tables of the job.
void FreeScreenCells(SorterDC* dc);
void FreeScreenTables(SorterDC* dc);

// The page's colour set-up, called when a page's colour settings differ from the previous page's.
void ColorAdjustInit(SorterDC* dc);
void ColorAdjustSetup(SorterDC* dc, WORD red, WORD green, WORD blue, WORD brightness, WORD contrast);
void ColorCacheCtrl(SorterDC* dc, int mode, WORD saturation);
int HalftoneInit(SorterDC* dc, int selector);

// The band buffers of the page kind in use.
void BandBufferFree(SorterDC* dc);
