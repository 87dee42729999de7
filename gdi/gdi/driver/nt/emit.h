// The pixel, rectangle and span emitters: what the drawing code hands to the display list.
//
// Single pixels are batched into delta-coded point runs (MCMD_OP_PIXEL), rows of spans into span
// arrays (MCMD_OP_SCANLINE1) or per-column delta runs (MCMD_OP_SCANLINE0), rectangles into one
// MCMD_OP_RECTANGLE per band. Each record is preceded in its band by the colour command of the
// drawing state it was batched under. Everything runs on the device context's GDI thread and keeps
// its state in the PDEV (EmitterState).
//
// Coordinates are sheet pixels. A span {left, right} covers left .. right - 1.
#pragma once

#include <windows.h>

#include <dlruns.h>
#include <metapage.h>

#include "brushes.h"

struct PDEV;

// Points a pixel batch holds, and spans the span accumulator holds.
#define PIXEL_BATCH_MAX 4096
#define SPAN_ACCUMULATOR_MAX 4096
// Rows of at most this many spans are clipped in the PDEV; longer rows take a temporary buffer.
#define SPAN_ROW_INLINE 256
// A span array record (MCMD_OP_SCANLINE1) holds at most this many spans per row and rows.
#define SPAN_RECORD_MAX 256
// The polygon filler's edge table and span buffer kept in the PDEV: the head record and 16 edges,
// the head pair and 8 spans. Larger polygons grow both by POLY_EDGE_GROWTH edges at a time.
#define POLY_INLINE_EDGES 17
#define POLY_INLINE_SPAN_PAIRS 9
#define POLY_EDGE_GROWTH 8

// A pair of 16-bit values of a span row: pair 0 is the head (its second value is the row's y),
// the others are spans (left, right exclusive), read as signed values.
typedef WORD SPANPAIR[2];

// The span-row request of the span callbacks (the layout AddSpanRow reads).
struct SpanRowRequest {
  PDEV* pdev;
  WORD wRotated;                // 1: the spans run along a turned page (see FlushVerticalLine)
  ULONG cPairs;                 // pairs, the head included
  const SPANPAIR* pPairs;
  const RECTL* prclClip;        // spans are cut to the columns left .. right - 1 and the rows
                                // top .. bottom - 1; may be NULL
};
typedef void (*PFN_SPAN_ROW)(const SpanRowRequest* row);

// Pixels waiting to be coded as one point run: one colour and mix, all in one band. The points
// (page coordinates) lie in EmitterState's shared storage.
struct PixelBatchState {
  DWORD dwColor;
  BYTE bMix;
  BYTE bPatternMode;
  ULONG cPoints;
  LONG lBandTop;                // the first row of the band of the batch's points
  LONG lBandHeight;             // the band height the batch was started with
};

// Rows of spans waiting to be recorded: consecutive rows of one band with the same number of spans,
// drawn in one colour and mix. The spans lie in EmitterState's shared storage, row after row.
struct SpanAccumulatorState {
  DWORD dwColor;
  BYTE bMix;
  BYTE bPatternMode;
  WORD wRotated;                // accumulated along a turned page
  LONG lBand;                   // 0 while accumulated along a turned page
  ULONG cSpansPerRow;
  ULONG cRows;
  LONG lFirstY;
};

// An edge of the polygon filler. Its column on each row is a whole number of pixels plus a
// fraction lRem / lDen (0 <= lRem < lDen), stepped exactly from row to row: lStep whole pixels and
// lRemStep / lDen more per row, a carry moving it one pixel further.
struct PolygonEdge {
  LONG ix;                      // integer x of the current row
  LONG lRem;                    // the fraction's numerator on the current row
  LONG lStep;                   // whole pixels per row (rounded towards minus infinity)
  LONG lRemStep;                // the rest of the step, 0 <= lRemStep < lDen
  LONG lDen;                    // the fraction's denominator
  SHORT dir;                    // -1 or +1: the path's direction along y (0: taken out of the list)
  LONG yEnd;                    // the y of the edge's lower end, in the fill's units
  ULONG next;                   // next record of the active or free list (0: none)
  ULONG prev;                   // previous record of the active list (0: the head)
};

// The emitters' per-device-context state (held in the PDEV as `emit`).
struct EmitterState {
  PixelBatchState PixelBatch;
  SpanAccumulatorState SpanAccumulator;
  // The pixel batch and the span accumulator take turns in one area: a pixel flushes pending
  // spans, a span row flushes pending pixels.
  union {
    DlPoint aPoints[PIXEL_BATCH_MAX];
    SPANPAIR aSpans[SPAN_ACCUMULATOR_MAX];
  } shared;
  BYTE abRunBuffer[PIXEL_BATCH_MAX * 4];  // the coded point run
  SPANPAIR aRowSpans[SPAN_ROW_INLINE];  // the spans of a clipped row
  PolygonEdge aEdges[POLY_INLINE_EDGES];
  SPANPAIR aFillSpans[POLY_INLINE_SPAN_PAIRS];
  BOOL bFillBusy;               // the inline edge table belongs to a fill in progress
};

// ROP3 of a GDI mix (R2_ code 1..16): applies the mix where the source mask is set, keeps the
// destination elsewhere. Indexed by (mix - 1) & 15.
extern const BYTE MixToRop3[16];

// The colour command of the emitters for a colour and mix under the brush's pattern mode: in the
// watermark layer ROP3 0x80 with the watermark flag; a hatch reference under pattern mode 1 keeps
// only the low six bits of the ROP3 and sets bit 7.
BandCommand EmitterColorCommand(const PDEV* pdev, DWORD dwColor, BYTE bMix, BYTE bPatternMode);

// Adds a pixel to the batch (flushing pending spans first, and the batch when the pixel cannot join
// it). 1; 0xFFFFFF without effect when pState is NULL. Pixels above or left of the sheet are
// dropped.
DWORD PutPixel(PDEV* pdev, LONG x, LONG y, DWORD dwColor, const BrushDrawState* pState);
// Fills width x height sheet pixels at (x, y): one rectangle command per band. dwBrushState holds
// the mix in its first byte and the pattern mode in its third (DrawStateWord). Rows above the
// sheet and columns left of it are cut off.
void FillRectBands(PDEV* pdev, DWORD dwColor, DWORD dwBrushState, LONG x, LONG y, LONG width, LONG height);
// Emit and empty what the pixel batch and the span accumulator hold.
void FlushPixels(PDEV* pdev);
void FlushScanline(PDEV* pdev);
// The span callback: clips the row to the request's rectangle and adds it to the accumulator
// (flushing pending pixels first, and the accumulator when the row cannot join it). Rows above the
// sheet are dropped.
void AddSpanRow(const SpanRowRequest* row);
// Turns an accumulator filled along a turned page into page-oriented polygons and fills them.
void FlushVerticalLine(PDEV* pdev);
// A new physical page: the accumulators start empty.
void ResetEmitterPageState(PDEV* pdev);

// The x of an edge at every row between its end rows, rounded up, into consecutive entries of out
// (capacity entries at most), from the end with the larger y towards the other; a horizontal edge
// gives one entry, its larger x when wantRight, else its smaller. The entries written.
ULONG EdgeIntercepts(double x1, double y1, double x2, double y2, SHORT* out, ULONG capacity, BOOL wantRight);
