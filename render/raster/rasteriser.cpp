// SEAM: the rasteriser's functions for pages without ink, until the display-list interpreter,
// the colour conversion and the screening are built (see rasteriser.h). Nothing here reads the
// display list; every band goes out empty, which is exactly what a page without drawing gives.
#include "rasteriser.h"

#include "../job/sorterdc.h"

int Sorter_Raster(SorterDC* dc, int mode) {
  (void)mode;
  if (IsPosterPage(dc)) {
    // One tile per call; the tile's bands and its page end.
    if (!SendEmptyPosterTile(dc)) return 0;
    DWORD position = 0;
    if (!SendPageEnd(dc, &position)) return 0;
    ++dc->poster.wCounter;
    return dc->poster.wIndex + 1u >= dc->poster.wCount ? 1 : 0;
  }
  for (dc->wCurBandNo = 0; dc->wCurBandNo < dc->wBandsInPage; ++dc->wCurBandNo)
    if (!SendEmptyBand(dc)) return 0;
  DWORD position = 0;
  return SendPageEnd(dc, &position) ? 1 : 0;
}

BOOL WorkBuffersAlloc(SorterDC* dc) {
  if (dc->hBandTable) return TRUE;
  dc->hBandTable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BandTableEntry) * META_MAX_BANDS);
  dc->lpBandTable = dc->hBandTable ? static_cast<BandTableEntry*>(GlobalLock(dc->hBandTable)) : nullptr;
  if (!dc->lpBandTable && dc->hBandTable) {
    GlobalFree(dc->hBandTable);
    dc->hBandTable = nullptr;
  }
  return dc->lpBandTable != nullptr;
}

void WorkBuffersFree(SorterDC* dc) {
  if (dc->hBandTable) {
    GlobalUnlock(dc->hBandTable);
    GlobalFree(dc->hBandTable);
  }
  dc->hBandTable = nullptr;
  dc->lpBandTable = nullptr;
  dc->dwBandTableRows = 0;
}

void FreeScreenCells(SorterDC*) {}
void FreeScreenTables(SorterDC*) {}
void ColorAdjustInit(SorterDC*) {}
void ColorAdjustSetup(SorterDC*, WORD, WORD, WORD, WORD, WORD) {}
void ColorCacheCtrl(SorterDC*, int, WORD) {}
int HalftoneInit(SorterDC*, int) { return 1; }
void BandBufferFree(SorterDC*) {}
