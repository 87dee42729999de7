// Path drawing: the strokes, fills and region paints of a page, the brush-only blit, and the
// row-span accumulator that merges one-row rectangles of a region.
#pragma once

#include <windows.h>
#include <winddi.h>

struct PDEV;

// Points of the inline point array of a fill; also the step by which a growing block grows.
#define POINT_BUFFER_INLINE 2000
// Spans RowSpanAccumulator holds in one row (pair 0 is the head).
#define ROW_SPAN_MAX 255
// Page-pattern input: the window in which a stroke or fill start counts as a line.
#define PATTERN_WINDOW_LEFT 2550
#define PATTERN_WINDOW_RIGHT 2600
#define PATTERN_WINDOW_TOP 780
#define PATTERN_WINDOW_BOTTOM 930

// Byte mask of a complex clip region for the current stroke: one byte per pixel of rclLineClip,
// whose right and bottom are exclusive, so a row is (right - left) bytes and there are
// (bottom - top) rows; byte 1 = inside. The byte of (x, y) is pMask[(y - top) * cbRow + (x - left)].
struct ClipMaskState {
  BYTE* pMask;
  LONG cbRow;                   // right - left of rclLineClip
  LONG cRows;                   // bottom - top
  BOOL bPresent;
};

// Style entries of a styled cosmetic line, in device pixels: an even number of entries, dashes at
// even indexes and gaps at odd ones, starting again at every segment's start point (the origin).
struct StyleTableState {
  SHORT* pEntries;
  WORD cEntries;
  WORD wPeriod;                 // sum of the entries
  SHORT xOrigin;
  SHORT yOrigin;
  BOOL bActive;
};

// The point list of the current fill (28.4 sheet coordinates): the inline array while the fill
// needs at most POINT_BUFFER_INLINE slots and has no Bezier records, else a growing block.
struct PointBufferState {
  POINTFIX aInline[POINT_BUFFER_INLINE];
  POINTFIX* pPoints;            // aInline or the block
  ULONG cPoints;
  ULONG cCapacity;
  BOOL bAllocated;              // pPoints is a separately allocated, growing block
};

// The first points of the closed subpaths of a fill with several closed subpaths.
// The counts are 32-bit: a path may close more than 65,535 subpaths, and every start must be kept
// for the connecting edges to cancel.
struct SubpathStartState {
  POINTFIX* pStarts;
  ULONG cStored;
  ULONG cRoom;
  BOOL bAllocated;
};

// One row of spans collected from the one-row rectangles of DoPaintRegion. Pair 0 is the head
// (its second value is the row's y); pairs 1 .. cPairs - 1 are spans (start x, end x exclusive).
// cPairs is 0 when empty, 1 with the head alone.
struct RowSpanAccumulatorState {
  WORD aPairs[ROW_SPAN_MAX + 1][2];
  ULONG cPairs;
  WORD wRotated;                // the rotated-input flag of the row
  RECTL rclClip;                // the clip rectangle the row was collected against
};

// The path drawing state of a device context (held in the PDEV as `path`). The hairline width of
// zero-width geometric lines is job state (job.wHairlineWidth).
struct PathDrawState {
  RECTL rclLineClip;            // clip of strokes, sheet pixels, right and bottom exclusive
  ClipMaskState ClipMask;
  LINEATTRS LineAttrs;          // copy of the stroke's line attributes
  StyleTableState StyleTable;
  PointBufferState PointBuffer;
  SubpathStartState SubpathStarts;
  RECTL rclFillClip;            // the fill's clip rectangle, handed to AddSpanRow
  RowSpanAccumulatorState RowSpanAccumulator;
};

// Adds one one-row rectangle (left .. right exclusive on row y) to RowSpanAccumulator, flushing
// the held row first when it cannot join it.
struct RowSpanRequest {
  PDEV* pdev;
  WORD wRotated;                // rotated-input flag
  SHORT y0;                     // the row, as (y, y, left, right)
  SHORT y1;
  SHORT xLeft;
  SHORT xRight;
  RECTL rclClip;
};
void AddRowSpan(const RowSpanRequest& request);
// Empties RowSpanAccumulator through AddSpanRow, then FlushScanline in every case. Called before
// any change of brush, mix or kind of output.
void FlushPendingSpans(PDEV* pdev);
// Clamps a sheet rectangle (right and bottom exclusive) to the page and records it with the
// current brush. TRUE.
BOOL FillDeviceRect(PDEV* pdev, RECTL rcl);
// DrvBitBlt's case without source and mask: fills the target (logical page coordinates) with the
// brush under the ROP4's mix.
BOOL SolidFillBlt(PDEV* pdev, CLIPOBJ* pco, RECTL* prclTarget, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
// The per-pixel plot of a stroke under a complex clip (BresenhamWalk's plot operation): tests
// rclLineClip (right and bottom exclusive), the mask and the style; mode 2 applies the style.
void PlotClippedPixel(PDEV* pdev, LONG x, LONG y, DWORD dwColor, LONG mode);
// TRUE when the style says draw at (x, y); always TRUE without an active style or unless mode
// is 2.
BOOL IsStyleOn(const PDEV* pdev, LONG x, LONG y, LONG mode);

// Path drawing: the pending drawing of the page goes out before the page ends; a new page starts
// with a clean drawing state.
void FlushPendingPathDrawing(PDEV* pdev);
void ClearPathPageState(PDEV* pdev);
