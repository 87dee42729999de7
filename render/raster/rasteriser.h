// The band rasteriser as the job side of the render library calls it, and the band-end calls
// through which the rasteriser hands its bands back to the job side.
#pragma once

#include <windows.h>

struct SorterDC;

// Renders every band of the current page (or the current tile of a poster page), on the calling
// thread or on band worker threads, hands each band to the band end and closes the page with
// SendPageEnd. 1 when the page is complete; 0 while poster tiles remain or on failure (a failure
// also sets dwPageFailed in the context).
int Sorter_Raster(SorterDC* dc, int mode);

// Work buffers of a job: the two work buffers of the bit-block transfer, the band table of
// META_MAX_BANDS rows into which the page driver copies each page's band table, and the word
// coder's buffer (CompressMode 2). Allocated once per job at the job packet; FALSE when one of
// them cannot be had. WorkBuffersFree also frees the band buffers and the pattern.
BOOL WorkBuffersAlloc(SorterDC* dc);
void WorkBuffersFree(SorterDC* dc);
// The band workers' contexts kept from page to page with their buffers (WorkBuffersFree frees them).
void BandWorkersFree(SorterDC* dc);

// This rasteriser has no halftone tables: the colour-management library screens, and the built-in
// path takes the top bit of each ink value. These read no file and do nothing.
void FreeScreenCells(SorterDC* dc);
void FreeScreenTables(SorterDC* dc);
int HalftoneInit(SorterDC* dc, int selector);

// The page's colour set-up, called when a page's colour settings differ from the previous page's:
// the built-in colour transfer's adjustments and its cache (the adjusted transfer is selected by
// ColorCacheCtrl with code 1). Code 3 of ColorCacheCtrl frees the cache at job end.
void ColorAdjustInit(SorterDC* dc);
// gain0..gain2 are the gains of pixel bytes 0, 1 and 2 (blue, green, red).
void ColorAdjustSetup(SorterDC* dc, WORD gain0, WORD gain1, WORD gain2, WORD brightness, WORD contrast);
void ColorCacheCtrl(SorterDC* dc, int mode, WORD saturation);

// The band buffers of the page kind in use.
void BandBufferFree(SorterDC* dc);

// ---- Band end (the job side's band-end pipeline, job/bandend.cpp) ---------------------------------

// Ends the drawn band dc->wCurBandNo whose pixels are in dc->ras.lpBandBuf: colour, planes,
// coding and the band's ring slot. lineBytes: bytes of a plane row; rows: the band height;
// planeBytes = lineBytes x rows; pixels = band width x rows; objectType: 2 text only, 1 other
// drawing, 0 an image. Failure sets dwPageFailed.
void RAS_BANDEND(SorterDC* dc, DWORD lineBytes, DWORD rows, DWORD planeBytes, DWORD pixels, WORD objectType);
// A band's planes to be coded: plane i from source[i] into out[i], at most capacity[i] bytes, in
// the band's compression mode; size[i] is its coded size, 0 when it did not fit or could not be
// coded.
struct BandPlaneJob {
  DWORD mode, lineBytes, lines, pixels, planes;
  const BYTE* source[4];
  BYTE* out[4];
  DWORD capacity[4];
  DWORD size[4];
};
// On a band worker of a page that has other workers, codes the job's planes while the page's
// workers that have no band left code some of them; FALSE (nothing done) on any other thread.
BOOL RasCodePlanesTogether(SorterDC* dc, BandPlaneJob* job);
// Codes `rows` rows of one plane into out (at most capacity bytes) in the given mode. Returns the
// coded size, 0 when it does not fit or cannot be coded. Safe on any thread.
DWORD RasCodePlane(const SorterDC* dc, DWORD mode, const BYTE* plane, DWORD lineBytes, DWORD rows, DWORD pixels,
                   BYTE* out, DWORD capacity);
// Writes the slot of a band that a band worker coded with ras.bHoldSlot set (the page's last
// band, whose header waits for the join).
BOOL RasWriteHeldSlot(SorterDC* dc);
// Writes dc->ras.wBlankBandsPending empty bands, the last of them band dc->wCurBandNo. Failure
// sets dwPageFailed.
void RAS_PrevQZVEMPTYBANDS(SorterDC* dc);

// ---- Rasteriser internals shared by its files ------------------------------------------------------

// The job replaces white with another colour: blank bands are then written white through the
// band end instead of as empty bands.
BOOL RasWhiteReplacement(const SorterDC* dc);
// Writes the page's last band that a band worker rendered but kept for the join.
BOOL RasWriteHeldBand(SorterDC* dc);
