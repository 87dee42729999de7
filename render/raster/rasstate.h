// The rasteriser's state inside the job context: the band and work buffers, the band mark, the
// interpreter's bookkeeping and the drawing state (colour or pattern brush, raster operation,
// watermark layer) that MCMD_OP_COLOR_ROP sets and every drawing command reads.
//
// RasterState is embedded in SorterDC (member `ras`), so the band worker's byte copy of the
// context carries it; every pointer and handle in it is owned by one context, and a worker's copy
// resets them all and allocates its own (RasterStateDetach), except the page's pattern store and
// the pattern pixels, which a worker only reads. Band geometry, the band number and
// the page's streams stay where the job side keeps them: dc->wBandWidth, dc->wBandHeight,
// dc->wCurBandNo, dc->wBandsInPage and dc->streams[META_STREAM_*].
//
// Band pixel: a DWORD 0xTTRRGGBB (byte 0 blue, byte 1 green, byte 2 red, byte 3 the tag);
// 0xFFFFFFFF is untouched paper. Rows of wBandWidth pixels follow each other without padding.
#pragma once

#include <windows.h>

#include <cstring>

#include <metapage.h>  // MCMD_OP_* op codes

#include "colortransfer.h"

struct SorterDC;

// ---- Buffers --------------------------------------------------------------------------------------

#define RAS_PLANES 4                 // yellow, magenta, cyan, black
#define RAS_PLANE_YELLOW 0
#define RAS_PLANE_MAGENTA 1
#define RAS_PLANE_CYAN 2
#define RAS_PLANE_BLACK 3
#define RAS_WORKBUF_BYTES 65536      // each of the two work buffers of the bit-block transfer
#define RAS_WORKBUF_PIXELS (RAS_WORKBUF_BYTES / 4)
#define RAS_CODERBUF_BYTES 0x7000    // the word coder's work buffer (CompressMode 2)
#define RAS_PAPER 0xFFFFFFFFu        // untouched paper
#define RAS_PAPER_UNKNOWN 0          // RasterState::dwPaperPrints
#define RAS_PAPER_BLANK 1
#define RAS_PAPER_INKED 2
#define RAS_PAPER_KEY_BYTES 1088     // the colour settings block, the curves and the band width
#define RAS_TRANSPARENT_PIXEL 0xFF000000u  // a pattern pixel that leaves the band unchanged

// Bits of RasterState::dwBufFlags.
#define RAS_BUF_IN_USE 0x01          // the band buffers belong to a page being rasterised
#define RAS_BUF_RELEASED 0x02
#define RAS_BUF_PLANES 0x20          // the four-plane set is allocated

// Pattern index of a page: the positions of the first 1,024 records of "ColorRop Data".
#define RAS_PATTERN_SLOTS 1024

// A pattern record of "ColorRop Data": the header before the bitmap.
#define RAS_PATTERN_HEAD_BYTES 15

// The most bytes of expanded pattern pixels that one page may demand (each pattern brush of the
// page counted once). A source bit becomes 4 x 4 pixels of 4 bytes, so the records of a page may
// ask 512 times their size; a page beyond this fails instead of taking the memory.
#define RAS_PATTERN_PAGE_MAX (256ull << 20)

// The page's pattern brushes, each expanded once (rascolor.cpp).
struct RasPatternStore;

struct RasterState {
  // Band buffers (per page, kept from page to page, grown when a page needs more).
  HGLOBAL hBandBuf;
  DWORD* lpBandBuf;            // wBandHeight rows of wBandWidth band pixels
  DWORD dwBandBufSize;         // recorded bytes (0: none)
  HGLOBAL hWhiteBuf;
  DWORD* lpWhiteBuf;           // a blank band for the white-band path (never drawn into)
  DWORD dwWhiteBufSize;
  HGLOBAL hCmykBuf;
  BYTE* lpCmykBuf;             // the band after colour transfer, 4 bytes a pixel (Y, M, C, K)
  DWORD dwCmykBufSize;
  HGLOBAL hPlane[RAS_PLANES];
  BYTE* lpPlane[RAS_PLANES];   // dot planes Y, M, C, K; rows of dwPlaneLineBytes
  DWORD dwPlaneSize;           // recorded bytes of each plane (0: none)
  HGLOBAL hTilePlane[RAS_PLANES];
  BYTE* lpTilePlane[RAS_PLANES];  // a poster tile's planes
  DWORD dwTilePlaneSize;       // recorded apart from dwPlaneSize: the two grow independently
  DWORD dwBufFlags;            // RAS_BUF_*
  BYTE bBandBufWhite;          // a band worker's band buffer is known to be all paper, its planes empty
  BYTE bPlanesEmpty;           // the first dwPlaneBytes of every plane are known to be zero
  // The rows [dwDrawnTop, dwDrawnEnd) and columns [dwDrawnLeft, dwDrawnRight) of the band buffer
  // lpDrawnRowsOf outside which the band end found nothing but paper: making that band white
  // again needs only this rectangle. Null when the band end did not look (the whole buffer is then
  // made white).
  const DWORD* lpDrawnRowsOf;
  DWORD dwDrawnTop;
  DWORD dwDrawnEnd;
  DWORD dwDrawnLeft;
  DWORD dwDrawnRight;
  // Whether paper comes out of the colour library without a single dot for the settings, curves
  // and band width in abPaperKey (RAS_PAPER_*): when it does, the band end hands the library only
  // the part of each band that is drawn.
  DWORD dwPaperPrints;
  BYTE abPaperKey[RAS_PAPER_KEY_BYTES];

  // Work buffers (per job, and per band worker).
  HGLOBAL hWorkBuf1;
  BYTE* lpWorkBuf1;            // RAS_WORKBUF_BYTES
  HGLOBAL hWorkBuf2;
  BYTE* lpWorkBuf2;            // RAS_WORKBUF_BYTES
  HGLOBAL hCoderBuf;
  BYTE* lpCoderBuf;            // RAS_CODERBUF_BYTES, only when CompressMode is 2

  // Band sizes of the current page, derived from the band size and CMSBitMode.
  DWORD dwPlaneLineBytes;      // ((wBandWidth << CMSBitMode) + 31) / 32 * 4
  DWORD dwPlaneBytes;          // dwPlaneLineBytes * wBandHeight
  DWORD dwBandPixels;          // wBandWidth * wBandHeight
  DWORD dwBandBytes;           // dwBandPixels * 4

  // Interpreter (per page).
  DWORD bRop;                  // mark of the current band: 0 = every tagged result gets tag 0x01
  WORD bEndOfList;             // the last command of "Meta Command" has been fetched
  WORD wBlankBandsPending;     // blank bands booked, not yet written
  WORD bBandSent;              // a drawn band of this page has been written
  WORD wTopBlankLines;         // lines of blank bands before the first drawn band
  WORD wLinePos;               // lines written or skipped so far
  WORD wObjectType;            // 2 text only, 1 vector drawing, 0 image (handed to the band end)
  DWORD bOutputOk;             // cleared when a band could not be written
  DWORD bLastBandOfTile;       // the band just written ended the current poster tile
  DWORD bColorSelected;        // the page's colour transfer has been chosen (at its first band end)
  // Band workers: a worker renders dwWorkerBands bands from its first one; the page's last band
  // is rendered, converted and coded by its worker but its slot is written after the join (see
  // rasteriser.cpp).
  DWORD bWorker;
  struct BandQueue* pBandQueue;  // the page's shared band queue, on a worker of several; else null
  DWORD dwWorkerIndex;
  DWORD dwFirstBand;
  DWORD dwWorkerBands;
  DWORD bLastBandHeld;         // the worker stopped with the page's last band rendered, not written
  WORD wHeldObjectType;
  WORD bHeldDrawn;
  DWORD bHoldSlot;             // the band end codes the band but keeps its slot for the join
  DWORD bHeldCoded;            // the held band is coded: its planes are below, in the CMYK buffer
  const BYTE* apHeldCoded[4];
  DWORD adwHeldSize[4];

  // Drawing state, set by MCMD_OP_COLOR_ROP and valid until the next one.
  DWORD dwCurColor;            // solid colour 0x..RRGGBB, or pattern reference 0x02..0x09 << 24 | n
  BYTE bCurRop3;               // the ROP3 code
  BYTE bCurRop2;               // its ROP2 index (GDI mix code - 1), RasRop2Index(bCurRop3)
  BYTE bSourceFreeRop;         // the ROP3 code depends on pattern and destination only
  BYTE bWatermarkGrey;         // grey level of the watermark colour
  DWORD bWatermarkLayer;       // primitives, glyphs and text bitmaps go to WatermarkSpanPaint
  DWORD dwWatermarkColor;
  DWORD WatermarkSolidFlag;    // job record byte 3177: the watermark layer is painted solid

  // The current pattern brush: dwPatternWidth x dwPatternHeight pixels, rows of dwPatternWidth.
  // lpPattern is null when the current brush is solid or when its pixels could not be had; a
  // pattern reference without pixels draws nothing (RasBrushPatternRow returns null for it).
  // hPattern is null when the pixels are not this context's own: they then belong to the page's
  // pattern store or, on a band worker, to the calling thread's context, and are only read.
  HGLOBAL hPattern;
  DWORD* lpPattern;
  DWORD dwPatternWidth;
  DWORD dwPatternHeight;

  // Pattern index of the page's "ColorRop Data" stream.
  DWORD adwPatternPos[RAS_PATTERN_SLOTS];  // stream offsets of records 1..1024
  DWORD dwPatternCount;        // positions stored in adwPatternPos
  DWORD dwPatternOverflowPos;  // the record found by the last walk past the indexed part
  DWORD dwPatternRequest;      // the record number asked for
  DWORD bPatternIndexBuilt;    // cleared at page start; the first colour command builds the index
  DWORD bPatternOverflowMode;
  DWORD dwPatternWalkEnd;      // stream offset just after the last indexed record
  // The page's pattern brushes, expanded once by the calling thread before the page's commands
  // run and read by it and by every band worker; freed by the calling thread after the page.
  // Shared, never owned, by a worker's copy.
  RasPatternStore* pPatternStore;

  // The built-in colour transfer with the page's adjustments and its cache.
  ColorTransferState color;
};

// ---- The drawing state as the drawing commands read it -------------------------------------------

#define RAS_COMMAND_BYTES 8

// A drawing command handler: the job context and one 8-byte command; 0 = failure, after which the
// interpreter writes the rest of the page blank.
typedef int (*RasHandler)(SorterDC* dc, const BYTE* cmd8);

// The ROP2 index (GDI mix code minus one) that a primitive forms from a ROP3 code.
// Sets the bytes [at, at + bytes) of rows [top, end) of a buffer whose rows are stride bytes
// apart; whole rows in one go.
inline void RasFillRows(BYTE* base, SIZE_T stride, SIZE_T top, SIZE_T end, SIZE_T at, SIZE_T bytes, int value) {
  if (at == 0 && bytes == stride) {
    memset(base + top * stride, value, (end - top) * stride);
    return;
  }
  for (SIZE_T y = top; y < end; ++y) memset(base + y * stride + at, value, bytes);
}

inline BYTE RasRop2Index(BYTE rop3) { return static_cast<BYTE>(((rop3 >> 4) & 0xC) | ((rop3 >> 2) & 3)); }

// A brush value refers to a pattern record when its top byte is 2..9; anything else is a colour.
inline bool RasBrushIsPattern(DWORD value) { return value >= 0x2000000u && value <= 0x9FFFFFFu; }

// The pattern row that belongs to a page row. Patterns are phased by page row (band number x band
// height + row in band) everywhere, so that a pattern runs on across band seams. Null when the
// current brush has no pattern pixels: the caller then draws nothing.
inline const DWORD* RasPatternRow(const RasterState& ras, DWORD pageRow) {
  if (!ras.lpPattern || ras.dwPatternWidth == 0 || ras.dwPatternHeight == 0) return nullptr;
  return ras.lpPattern + static_cast<SIZE_T>(pageRow % ras.dwPatternHeight) * ras.dwPatternWidth;
}

// ---- Colour and raster-operation state (rascolor.cpp) --------------------------------------------

// MCMD_OP_COLOR_ROP; always 1.
int McmdColorRop(SorterDC* dc, const BYTE* cmd8);
// Builds the page's pattern index (first pass) or, in overflow mode, walks to dwPatternRequest.
void PatternIndexBuild(SorterDC* dc);
// Replaces the current pattern brush with the record's bitmap blown up 4 x 4.
void PatternExpand(SorterDC* dc, const BYTE* recordHead, const BYTE* bitmap, DWORD fore, DWORD back);
// 1 when the source pixel (column, row) of a one-bit bitmap is set.
int PatternBit(const BYTE* bitmap, DWORD bitsPerRow, DWORD unused, DWORD column, DWORD row);
// Scales count bytes (count below 256) in place by a density percentage chosen by kind.
int DensityScale(SorterDC* dc, BYTE* bytes, DWORD count, const BYTE* kinds);
// Gives `to` (a band worker's context) the current pattern brush of `from` to read: the pixels
// are shared, not copied, and stay `from`'s. Always TRUE.
BOOL RasCopyPattern(SorterDC* to, const SorterDC* from);
// Expands, once each, the pattern brushes that the current page's colour commands name, for the
// page's commands on every thread. FALSE when the page demands more than RAS_PATTERN_PAGE_MAX
// bytes of pattern pixels or memory ran out (the page fails; nothing is kept).
BOOL RasPatternStoreBuild(SorterDC* dc);
// Frees the page's pattern store; a current brush that lies in it becomes the context's own.
void RasPatternStoreFree(SorterDC* dc);
// Bytes of pattern pixels made since the process started, on every thread.
ULONG64 RasPatternBytesMade();

// ---- Band and work buffers (rasbuffers.cpp) -----------------------------------------------------

int BandBufferAlloc(SorterDC* dc);
int BandBufferClear(SorterDC* dc);
// Makes the band buffer all paper again after a drawn band: only the rectangle the band end found
// drawn in it, when it looked, else the whole band.
void RasWhitenDrawnBand(SorterDC* dc);
int BandBufferRelease(SorterDC* dc);
// Forgets every pointer and handle of a byte copy of a context (they belong to the original).
void RasterStateDetach(RasterState* ras);
// Gives a detached state the band and work buffers (with their sizes) that `from` held; the
// pattern and everything else stay as they are.
void RasterBuffersAdopt(RasterState* ras, const RasterState& from);

// ---- Interpreter and page raster (rasinterp.cpp, rasbands.cpp) ------------------------------------

// Derives the band sizes (plane line bytes from CMSBitMode) into dc->ras.
void RasComputeBandSizes(SorterDC* dc);
// The band mark of band `band`.
DWORD RasBandMark(const SorterDC* dc, DWORD band);
int GetBandsData(SorterDC* dc, WORD budget);
// -1 when the page is to be rendered on the calling thread instead (it draws nothing, or a
// command failed on a worker).
int BandThreadsRun(SorterDC* dc);
// The processors the band workers may use: GetSystemInfo's count, at least 1, at most 36.
DWORD ProcessorCount();
#define RAS_MAX_WORKERS 36

// ---- Plane packing (raspack.cpp) ---------------------------------------------------------------

void PackDotsToPlanes(SorterDC* dc, const BYTE* cmyk, BYTE* yellow, BYTE* magenta, BYTE* cyan, BYTE* black);
// The band rows [firstRow, firstRow + rowCount) alone, from cmyk holding those rows.
void PackDotsToPlaneRows(SorterDC* dc, const BYTE* cmyk, BYTE* yellow, BYTE* magenta, BYTE* cyan, BYTE* black,
                         DWORD firstRow, DWORD rowCount);
int ReverseByteBits(BYTE* buffer, int count);
