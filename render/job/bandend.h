// The job side of the band end: what RAS_BANDEND and RAS_PrevQZVEMPTYBANDS (declared with the
// rasteriser, which calls them) use besides the ring writer and the coders: the compression mode
// the bands are written in, the colour library binding, the calibration curves, turning back
// sides and the raw-plane debug files.
#pragma once

#include <windows.h>

struct SorterDC;

// ---- Band output (job/bandend.cpp) -----------------------------------------------------------------

// The coding of the page's band planes: CompressMode, except that the raw-output debug mode
// (DebugOpt bit 4) sends every plane uncoded, and the page header says so.
DWORD BandCompressMode(const SorterDC* dc);
// Writes dc->ras.wBlankBandsPending blank bands in row-delta form, the last of them band
// dc->wCurBandNo, each in its own slot. Failure sets dwPageFailed.
void SendBlankBands(SorterDC* dc);
// The colour library is used for the job's bands: UseTavrelCMS is set and the library is loaded
// with both its entry points.
BOOL CmsLibraryBound(const SorterDC* dc);
// Finds out, once for each set of colour settings, curves and band width, whether paper comes out
// of the colour library without a dot; when it does, the band end converts only the drawn part of
// each band. Called on the job's calling thread before a page's bands are rendered.
void CmsPaperCheck(SorterDC* dc);

// ---- Calibration curves (job/calibration.cpp) ------------------------------------------------------

// The "Filename" value of the status monitor's file names a file in that file's own folder: only
// a bare file name is taken (not empty, no folder separator, no "..", no drive or stream colon).
BOOL TrcFileNameAcceptable(LPCWSTR name);
// Reads the printer's calibration curves once per job into dc->abTrcCurves (bTrcState tells the
// outcome); later calls do nothing. A missing, refused, short or unreadable file means no
// calibration.
void LoadTrcCurves(SorterDC* dc);

// ---- Turned back sides (job/rotate.cpp) ------------------------------------------------------------

// Turn the band's planes (P0..P2 unless the output is mono, then P3), or the poster tile's four
// planes, by 180 degrees in place: every plane read backwards, the dots of each byte reversed.
void Rotate180Band(SorterDC* dc);
void Rotate180Tile(SorterDC* dc);
// The current band of the booklet sheet (both pages) turned by 180 degrees and its rows moved back
// to the left edge: the right page then lies on the left half, the left page after it.
void Rotate180SheetBand(SorterDC* dc);
// After a turn a row's dots sit at the row's end: moves the used bytes of every row of the band's
// planes back to the left edge and clears the rest (band mode).
void AlignRotatedLines(SorterDC* dc);
// The same for one buffer of rows x rowBytes whose rows hold usedBytes bytes of dots.
void AlignBufferLines(BYTE* buffer, DWORD rows, DWORD rowBytes, DWORD usedBytes);

// ---- Raw-plane debug files (job/rawdump.cpp) -------------------------------------------------------

// With DebugOpt bit 4 the band planes of each page also go, uncoded, to "UnCompress.raw" and, word
// coded, to "QZVCompress.raw" in the job's temporary folder (never elsewhere). The files are
// started afresh at each page; each band appends K, then the planes numbered 0, 1 and 2 (P3, P2, P1,
// P0), `rows` rows of lineBytes bytes each. Only the job's calling thread writes them.
void RawDumpPageStart(const SorterDC* dc);
void RawDumpBand(const SorterDC* dc, const BYTE* const planes[4], DWORD lineBytes, DWORD rows);
