// Pixel, rectangle and span emitters: pixels are batched into point runs, rows of spans into span
// arrays or per-column delta runs, rectangles into one rectangle command per band, each preceded in
// its band by the colour command of the state it was drawn in.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "dlcmf.h"
#include "pdev.h"
#include "scanconv.h"

const BYTE MixToRop3[16] = {0x22, 0x26, 0x2A, 0x2E, 0x62, 0x66, 0x6A, 0x6E,
                            0xA2, 0xA6, 0xAA, 0xAE, 0xE2, 0xE6, 0xEA, 0xEE};

static_assert(sizeof(EmitterState::abRunBuffer) >= PIXEL_BATCH_MAX * 4 - 2,
              "a batch's point run fits the run buffer whatever its steps");
static_assert(sizeof(EmitterState::abRunBuffer) >= SPAN_ACCUMULATOR_MAX * 4,
              "the accumulator's spans fit the run buffer as span arrays");

namespace {

// The band height as the recorder counts bands; a band never holds more lines than a command can
// address.
LONG BandHeight(const PDEV* pdev) {
  const LONG h = pdev->wBandHeight;
  return h <= 0 || h > META_MAX_BAND_LINES ? META_MAX_BAND_LINES : h;
}

bool InWatermarkLayer(const PDEV* pdev) {
  return (pdev->job.dwDrvFlags & DRVF_WATERMARK) != 0;
}

// The code a band is marked with: the mix counted from 0, or 0x80 for the watermark layer.
DWORD BandMarkCode(const PDEV* pdev, BYTE mix) {
  return InWatermarkLayer(pdev) ? 0x80 : static_cast<DWORD>((mix - 1) & 15);
}

SHORT Sat16(LONG64 v) {
  return static_cast<SHORT>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Truncation towards zero of a real value, saturated to the 32-bit range.
LONG TruncSat(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
  if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(v);
}

// Cost of a span's pixels: the 32-pixel words it touches.
LONG SpanWords(LONG left, LONG right) {
  return ((right - 1) >> 5) - (left >> 5) + 1;
}

void PutLE16(BYTE* at, LONG v) {
  at[0] = static_cast<BYTE>(v);
  at[1] = static_cast<BYTE>(v >> 8);
}

LONG SpanLeft(const SPANPAIR& s) {
  return static_cast<SHORT>(s[0]);
}
LONG SpanRight(const SPANPAIR& s) {
  return static_cast<SHORT>(s[1]);
}

void RecordCommand(PDEV* pdev, LONG band, const BandCommand& cmd, LONG64 weight) {
  const LONG w = static_cast<LONG>(std::clamp<LONG64>(weight, 0, 0x7FFFFFFF));
  DLCMF_PutCmd(band, &cmd, w, pdev->job.pDLJob);
}

// The pixel batch and the span accumulator share their storage: before one is filled the other
// goes out. A flush that records nothing (no page geometry yet) still gives the storage up.
void ReleaseSpans(PDEV* pdev) {
  if (pdev->emit.SpanAccumulator.cRows == 0) return;
  FlushScanline(pdev);
  pdev->emit.SpanAccumulator.cRows = 0;
}

void ReleasePixels(PDEV* pdev) {
  if (pdev->emit.PixelBatch.cPoints == 0) return;
  FlushPixels(pdev);
  pdev->emit.PixelBatch.cPoints = 0;
}

// Adds one row of n clipped spans (page or turned coordinates) to the accumulator.
void AccumulateRow(PDEV* pdev, WORD rotated, LONG y, const SPANPAIR* spans, ULONG n) {
  EmitterState& e = pdev->emit;
  SpanAccumulatorState& acc = e.SpanAccumulator;
  const BrushState& brush = pdev->brush;
  const DWORD color = brush.dwDrawColor;
  const BYTE mix = LOBYTE(brush.DrawState.wRop2);
  const BYTE patternMode = LOBYTE(brush.DrawState.wPatternMode);
  const LONG band = rotated ? 0 : y / BandHeight(pdev);
  // A row longer than the accumulator goes in pieces, each a row of its own.
  for (ULONG start = 0; start < n;) {
    const ULONG piece = std::min<ULONG>(n - start, SPAN_ACCUMULATOR_MAX);
    const bool joins = acc.cRows > 0 && acc.cSpansPerRow == piece && acc.wRotated == rotated && acc.lBand == band &&
                       static_cast<LONG64>(y) == static_cast<LONG64>(acc.lFirstY) + acc.cRows &&
                       acc.cRows < SPAN_RECORD_MAX &&
                       static_cast<ULONG64>(acc.cRows + 1) * piece <= SPAN_ACCUMULATOR_MAX && acc.dwColor == color &&
                       acc.bMix == mix && acc.bPatternMode == patternMode;
    if (!joins) {
      ReleaseSpans(pdev);
      acc.dwColor = color;
      acc.bMix = mix;
      acc.bPatternMode = patternMode;
      acc.wRotated = rotated;
      acc.lBand = band;
      acc.cSpansPerRow = piece;
      acc.cRows = 0;
      acc.lFirstY = y;
    }
    memcpy(e.shared.aSpans[acc.cRows * piece], spans + start, piece * sizeof(SPANPAIR));
    ++acc.cRows;
    start += piece;
  }
}

// Span columns of a shape taller than wide: per column a delta run when it is the shorter form,
// else the column's spans as a span array of one span per row.
void EmitSpanColumns(PDEV* pdev, LONG band, LONG yInBand) {
  EmitterState& e = pdev->emit;
  const SpanAccumulatorState& acc = e.SpanAccumulator;
  const ULONG n = acc.cSpansPerRow, rows = acc.cRows;
  DlSpan column[SPAN_RECORD_MAX];
  BYTE run[SPAN_RECORD_MAX * 5];
  for (ULONG j = 0; j < n; ++j) {
    LONG64 weight = 4 * static_cast<LONG64>(rows);
    for (ULONG r = 0; r < rows; ++r) {
      const SPANPAIR& s = e.shared.aSpans[r * n + j];
      column[r] = {SpanLeft(s), SpanRight(s)};
      weight += SpanWords(column[r].left, column[r].right);
    }
    const DWORD bytes = DLRUN_EncodeSpanDeltaRun(column, rows, run, sizeof run);
    if (bytes != 0 && bytes < 4 * rows) {
      const DWORD offset = DLCMF_PutGraphData(pdev, band, run, bytes);
      const McmdRun cmd{MCMD_OP_SCANLINE0, static_cast<BYTE>(yInBand), static_cast<WORD>(bytes), offset};
      if (offset) RecordCommand(pdev, band, ToBandCommand(cmd), weight);
      continue;
    }
    for (ULONG r = 0; r < rows; ++r) {
      PutLE16(run + 4 * r, column[r].left);
      PutLE16(run + 4 * r + 2, column[r].right);
    }
    const DWORD offset = DLCMF_PutGraphData(pdev, band, run, 4 * rows);
    if (offset)
      RecordCommand(pdev, band,
                    ToBandCommand(McmdScanline1{MCMD_OP_SCANLINE1, static_cast<BYTE>(yInBand), 0,
                                                static_cast<BYTE>(rows - 1), offset}),
                    weight);
  }
}

// Span arrays of the accumulator's rows: columns first .. first + count - 1 of every row. The
// weight is the bytes plus, per span, its 32-pixel words and extraPerSpan.
void EmitSpanArray(PDEV* pdev, LONG band, LONG yInBand, ULONG first, ULONG count, LONG extraPerSpan) {
  EmitterState& e = pdev->emit;
  const SpanAccumulatorState& acc = e.SpanAccumulator;
  const ULONG n = acc.cSpansPerRow, rows = acc.cRows;
  BYTE* out = e.abRunBuffer;
  ULONG64 bytes = 0;
  LONG64 weight = 0;
  for (ULONG r = 0; r < rows; ++r) {
    for (ULONG j = first; j < first + count; ++j) {
      const SPANPAIR& s = e.shared.aSpans[r * n + j];
      if (bytes + 4 > sizeof e.abRunBuffer) return;
      PutLE16(out + bytes, SpanLeft(s));
      PutLE16(out + bytes + 2, SpanRight(s));
      bytes += 4;
      weight += SpanWords(SpanLeft(s), SpanRight(s)) + extraPerSpan;
    }
  }
  const DWORD offset = DLCMF_PutGraphData(pdev, band, out, static_cast<DWORD>(bytes));
  if (!offset) return;
  weight += static_cast<LONG64>(bytes);
  RecordCommand(pdev, band,
                ToBandCommand(McmdScanline1{MCMD_OP_SCANLINE1, static_cast<BYTE>(yInBand), static_cast<BYTE>(count - 1),
                                            static_cast<BYTE>(rows - 1), offset}),
                weight);
}

}  // namespace

BandCommand EmitterColorCommand(const PDEV* pdev, DWORD dwColor, BYTE bMix, BYTE bPatternMode) {
  McmdColorRop c{MCMD_OP_COLOR_ROP, 0, 0, bPatternMode, dwColor};
  if (InWatermarkLayer(pdev)) {
    c.bRop3 = 0x80;
    c.bFlags = COLOR_ROP_FLAG_WATERMARK;
  } else {
    c.bRop3 = MixToRop3[(bMix - 1) & 15];
  }
  // A hatch drawn with pattern mode 1 keeps only the raster operation's low bits.
  if ((dwColor & 0x0F000000) == 0x02000000 && bPatternMode == 1) c.bRop3 = static_cast<BYTE>((c.bRop3 & 0x3F) | 0x80);
  return ToBandCommand(c);
}

DWORD PutPixel(PDEV* pdev, LONG x, LONG y, DWORD dwColor, const BrushDrawState* pState) {
  if (!pdev || !pState) return 0xFFFFFF;
  EmitterState& e = pdev->emit;
  ReleaseSpans(pdev);
  // Nothing above or left of the sheet is drawn, and a point run's x is a signed 16-bit value.
  if (x < 0 || y < 0 || x > 0x7FFF) return 1;
  const BYTE mix = LOBYTE(pState->wRop2);
  const BYTE patternMode = LOBYTE(pState->wPatternMode);
  PixelBatchState& b = e.PixelBatch;
  // A batch keeps to the band of its first point: rows lBandTop .. lBandTop + band height - 1
  // while the band height is the one the batch started with.
  const LONG bandHeight = BandHeight(pdev);
  const bool sameBand = bandHeight == b.lBandHeight
                            ? y >= b.lBandTop && y - b.lBandTop < bandHeight
                            : y / bandHeight == e.shared.aPoints[0].y / bandHeight;
  const bool joins = b.cPoints > 0 && b.cPoints < PIXEL_BATCH_MAX && b.dwColor == dwColor && b.bMix == mix &&
                     b.bPatternMode == patternMode && sameBand;
  if (!joins) {
    ReleasePixels(pdev);
    b.dwColor = dwColor;
    b.bMix = mix;
    b.bPatternMode = patternMode;
    b.lBandHeight = bandHeight;
    b.lBandTop = y / bandHeight * bandHeight;
  }
  e.shared.aPoints[b.cPoints++] = {x, y};
  DLCMF_ExtendDrawnBounds(pdev, x, y, x + 1, y + 1);
  return 1;
}

void FlushPixels(PDEV* pdev) {
  if (!pdev) return;
  EmitterState& e = pdev->emit;
  PixelBatchState& b = e.PixelBatch;
  if (b.cPoints == 0 || pdev->wOrientation == 0) return;
  const ULONG count = b.cPoints;
  b.cPoints = 0;
  const LONG bandHeight = BandHeight(pdev);
  DlPoint* points = e.shared.aPoints;
  const LONG band = points[0].y / bandHeight;
  DLCMF_MarkBandMix(pdev, band, BandMarkCode(pdev, b.bMix));
  BandCommand color = EmitterColorCommand(pdev, b.dwColor, b.bMix, b.bPatternMode);
  DLCMF_PutColorRop(pdev, band, &color, 8);

  // Every point of the batch lies in the band of the first: the run holds y within the band.
  const LONG top = band * bandHeight;
  for (ULONG i = 0; i < count; ++i) points[i].y -= top;
  const DWORD bytes = DLRUN_EncodePointRun(points, count, e.abRunBuffer, sizeof e.abRunBuffer);
  if (bytes == 0) return;
  const DWORD offset = DLCMF_PutGraphData(pdev, band, e.abRunBuffer, bytes);
  if (offset == 0) return;
  RecordCommand(pdev, band,
                ToBandCommand(McmdRun{MCMD_OP_PIXEL, static_cast<BYTE>(points[0].y), static_cast<WORD>(bytes), offset}),
                4 * static_cast<LONG64>(count));
}

void FillRectBands(PDEV* pdev, DWORD dwColor, DWORD dwBrushState, LONG x, LONG y, LONG width, LONG height) {
  if (!pdev) return;
  if (pdev->wOrientation != 0) {
    ReleaseSpans(pdev);
    ReleasePixels(pdev);
  }
  const BYTE mix = static_cast<BYTE>(dwBrushState);
  const BYTE patternMode = static_cast<BYTE>(dwBrushState >> 16);
  const LONG bandHeight = BandHeight(pdev);
  // Rows above and columns left of the sheet are not drawn; x and width are 16-bit fields, and no
  // band lies below the band table's last entry.
  LONG64 left = std::max<LONG64>(x, 0);
  LONG64 top = std::max<LONG64>(y, 0);
  LONG64 right = std::min<LONG64>(static_cast<LONG64>(x) + width, 0xFFFF);
  LONG64 bottom = std::min<LONG64>(static_cast<LONG64>(y) + height, static_cast<LONG64>(META_MAX_BANDS) * bandHeight);
  if (left >= right || top >= bottom) return;

  BandCommand color = EmitterColorCommand(pdev, dwColor, mix, patternMode);
  const LONG64 words = ((right - 1) >> 5) - (left >> 5) + 1;
  for (LONG64 row = top; row < bottom;) {
    const LONG band = static_cast<LONG>(row / bandHeight);
    const LONG yInBand = static_cast<LONG>(row - static_cast<LONG64>(band) * bandHeight);
    const LONG lines = static_cast<LONG>(std::min<LONG64>(bottom - row, bandHeight - yInBand));
    DLCMF_MarkBandMix(pdev, band, BandMarkCode(pdev, mix));
    DLCMF_PutColorRop(pdev, band, &color, 0);
    RecordCommand(pdev, band,
                  ToBandCommand(McmdRectangle{MCMD_OP_RECTANGLE, 0, static_cast<BYTE>(yInBand),
                                              static_cast<BYTE>(lines - 1), static_cast<WORD>(left),
                                              static_cast<WORD>(right - left)}),
                  (words + 4) * lines);
    row += lines;
  }
  DLCMF_ExtendDrawnBounds(pdev, static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                          static_cast<LONG>(bottom));
}

ULONG EdgeIntercepts(double x1, double y1, double x2, double y2, SHORT* out, ULONG capacity, BOOL wantRight) {
  if (!out || capacity == 0) return 0;
  auto rowOf = [](double v) { return v > 0 ? TruncSat(v) : TruncSat(v - 0.9999); };
  auto roundUp = [](double v) { return v > 0 ? TruncSat(v + 0.99999) : TruncSat(v); };
  // (xa, ya) is the end with the larger y.
  double xa = x1, ya = y1, xb = x2, yb = y2;
  if (yb > ya) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  if (ya == yb) {
    out[0] = Sat16(roundUp(wantRight ? std::max(xa, xb) : std::min(xa, xb)));
    return 1;
  }
  const double s = (xb - xa) / (yb - ya);
  ULONG n = 0;
  for (LONG64 r = rowOf(ya); r >= rowOf(yb) && n < capacity; --r) out[n++] = Sat16(roundUp(xa + (r - ya) * s));
  return n;
}

void AddSpanRow(const SpanRowRequest* row) {
  if (!row || !row->pdev) return;
  PDEV* pdev = row->pdev;
  EmitterState& e = pdev->emit;
  // The accumulator takes over the pixel batch's storage.
  ReleasePixels(pdev);
  if (row->cPairs < 2 || !row->pPairs) return;
  const LONG y = static_cast<SHORT>(row->pPairs[0][1]);
  const RECTL* clip = row->prclClip;
  if (clip && (y < clip->top || y >= clip->bottom)) return;
  // Rows above the sheet are not drawn (a turned row's y is not a sheet row yet).
  if (!row->wRotated && y < 0) return;

  const ULONG spans = row->cPairs - 1;
  SPANPAIR* out = e.aRowSpans;
  HGLOBAL block = nullptr;
  if (spans > SPAN_ROW_INLINE) {
    block = GlobalAlloc(GPTR, static_cast<SIZE_T>(spans) * sizeof(SPANPAIR));
    if (!block) return;
    out = static_cast<SPANPAIR*>(block);
  }
  ULONG kept = 0;
  for (ULONG i = 1; i <= spans; ++i) {
    LONG left = SpanLeft(row->pPairs[i]);
    LONG right = SpanRight(row->pPairs[i]);
    if (clip) {
      left = std::max<LONG>(left, clip->left);
      right = std::min<LONG>(right, clip->right);
    }
    // An empty span draws nothing.
    if (left >= right) continue;
    out[kept][0] = static_cast<WORD>(left);
    out[kept][1] = static_cast<WORD>(right);
    ++kept;
  }
  if (kept) AccumulateRow(pdev, row->wRotated, y, out, kept);
  if (block) GlobalFree(block);
}

void FlushScanline(PDEV* pdev) {
  if (!pdev) return;
  EmitterState& e = pdev->emit;
  SpanAccumulatorState& acc = e.SpanAccumulator;
  if (acc.cRows == 0 || pdev->wOrientation == 0) return;
  if (acc.wRotated) {
    FlushVerticalLine(pdev);
    return;
  }
  const ULONG n = acc.cSpansPerRow, rows = acc.cRows;
  const LONG band = acc.lBand;
  const LONG yInBand = acc.lFirstY - band * BandHeight(pdev);

  // The watermark is drawn in colour whatever the page's colour mode.
  if (InWatermarkLayer(pdev)) pdev->enviro.dmPublic.dmColor = DMCOLOR_COLOR;
  BandCommand color = EmitterColorCommand(pdev, acc.dwColor, acc.bMix, acc.bPatternMode);
  DLCMF_MarkBandMix(pdev, band, BandMarkCode(pdev, acc.bMix));
  DLCMF_PutColorRop(pdev, band, &color, 0);

  LONG left = std::numeric_limits<LONG>::max(), right = std::numeric_limits<LONG>::min();
  for (ULONG i = 0; i < n * rows; ++i) {
    left = std::min(left, SpanLeft(e.shared.aSpans[i]));
    right = std::max(right, SpanRight(e.shared.aSpans[i]));
  }
  right = std::min(right, pdev->lSheetWidth);
  const LONG bottom = static_cast<LONG>(std::min<LONG64>(static_cast<LONG64>(acc.lFirstY) + rows, pdev->lSheetHeight));
  if (left < right && acc.lFirstY < bottom) DLCMF_ExtendDrawnBounds(pdev, left, acc.lFirstY, right, bottom);

  if (n < rows) {
    EmitSpanColumns(pdev, band, yInBand);
  } else if (n > SPAN_RECORD_MAX) {
    for (ULONG first = 0; first < n; first += SPAN_RECORD_MAX)
      EmitSpanArray(pdev, band, yInBand, first, std::min<ULONG>(SPAN_RECORD_MAX, n - first), 0);
  } else {
    EmitSpanArray(pdev, band, yInBand, 0, n, 2);
  }
  acc.cRows = 0;
}

void FlushVerticalLine(PDEV* pdev) {
  if (!pdev) return;
  EmitterState& e = pdev->emit;
  SpanAccumulatorState& acc = e.SpanAccumulator;
  const ULONG n = acc.cSpansPerRow, rows = acc.cRows;
  if (rows == 0 || n == 0) {
    acc.cRows = 0;
    return;
  }
  // Accumulated row r is the sheet column X0 - r: the quarter turn (x, y) -> (ox - y, oy + x).
  const LONG64 ox = pdev->ptPageOrigin.x, oy = pdev->ptPageOrigin.y;
  const LONG64 x0 = ox - acc.lFirstY;
  const ULONG64 count = 2ull * n * (rows + 1);
  POINTS* points = static_cast<POINTS*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count * sizeof(POINTS))));
  if (!points) {
    acc.cRows = 0;
    return;
  }
  // One outline per span column: down the left ends, across the last row, back up the right ends.
  ULONG64 k = 0;
  auto put = [&](LONG64 x, LONG64 y) {
    if (k < count) points[k++] = {Sat16(x), Sat16(y)};
  };
  for (ULONG j = 0; j < n; ++j) {
    auto leftOf = [&](ULONG r) { return static_cast<LONG64>(SpanLeft(e.shared.aSpans[r * n + j])); };
    auto rightOf = [&](ULONG r) { return static_cast<LONG64>(SpanRight(e.shared.aSpans[r * n + j])); };
    for (ULONG r = 0; r < rows; ++r) put(x0 - r, oy + leftOf(r));
    put(x0 - rows, oy + leftOf(rows - 1));
    put(x0 - rows, oy + rightOf(rows - 1));
    for (ULONG i = 1; i <= rows; ++i) put(x0 - rows + i, oy + rightOf(rows - i));
  }
  acc.cRows = 0;
  // Even-odd, so that the joins between the column outlines cancel out.
  const PolygonFillRequest request{pdev, static_cast<ULONG>(k), points, nullptr, POLYFILL_ROUNDING | 4, AddSpanRow};
  IPolygonFill(&request);
  GlobalFree(points);
}

void ResetEmitterPageState(PDEV* pdev) {
  if (!pdev) return;
  pdev->emit.PixelBatch.cPoints = 0;
  pdev->emit.SpanAccumulator.cRows = 0;
}
