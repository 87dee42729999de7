// The vector commands of the display list: point runs (MCMD_OP_PIXEL), delta-coded span lists
// (MCMD_OP_SCANLINE0), rows of a fixed number of spans (MCMD_OP_SCANLINE1) and rectangles
// (MCMD_OP_RECTANGLE). Each handler decodes its geometry, clips it against the band and paints
// horizontal spans of the band buffer through the binary raster-operation kernels, with the
// current colour or pattern brush; on the watermark layer the spans go to the watermark painter.
//
// Patterns are phased by page row (band number x band height + row in band) and by column, so a
// pattern runs on across band seams and across the commands that the driver splits per band.
//
// "Graph Data" comes from the page record: every operand is checked against the command's byte
// count and against the end of the stream before it is read, and a run that ends inside a code's
// operands ends there. Nothing here fails the page: a handler always returns 1.
#include <strsafe.h>

#include <dlruns.h>

#include "rasgraf.h"
#include "../job/sorterdc.h"
#include "../raster/rop2.h"

namespace {

// ---- Coordinate messages -----------------------------------------------------------------------

enum CoordFault { kStartLeft, kStartRight, kRowOutside, kEndLeft, kEndRight };

const char* const kCoordMessage[] = {
    "%s %s Error message:Strar X coordinate < 0",
    "%s %s Error message:Strar X coordinate > page width",
    "%s %s Error message:Strar Y coordinate > page height",
    "%s %s Error message:End X coordinate < 0",
    "%s %s Error message:End X coordinate > page width",
};

// A coordinate that the band cannot take, logged with the line of the check that found it.
void LogCoord(const SorterDC* dc, int line, CoordFault fault) {
  if (!dc->cfg.dwDbgLog) return;  // spares the formatting when nobody reads the log
  CHAR where[16];
  if (FAILED(StringCchPrintfA(where, sizeof where, "%d", line))) return;
  DbgLogFile(dc, 0, kCoordMessage[fault], "rasgraf", where);
}

// ---- Reading the command and its data ------------------------------------------------------------

DWORD Load16(const BYTE* p) { return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8); }
LONG LoadSigned16(const BYTE* p) { return static_cast<SHORT>(Load16(p)); }
DWORD Load32(const BYTE* p) { return Load16(p) | (Load16(p + 2) << 16); }

// The bytes of a command's data: never more than the command's byte count, nor past the stream.
class DataReader {
 public:
  // False when the offset does not lie in the stream's data (behind its title).
  bool Open(const RasterStream& s, DWORD offset, ULONG64 count) {
    if (!s.pData || offset < META_STREAM_TITLE_SIZE || offset >= s.dwSize) return false;
    const ULONG64 there = s.dwSize - offset;
    p_ = s.pData + offset;
    left_ = count < there ? count : there;
    return true;
  }
  ULONG64 Left() const { return left_; }
  // The next n bytes, or null (nothing consumed) when fewer are left.
  const BYTE* Take(DWORD n) {
    if (left_ < n) return nullptr;
    const BYTE* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }

 private:
  const BYTE* p_ = nullptr;
  ULONG64 left_ = 0;
};

// ---- The band and the brush ----------------------------------------------------------------------

// What a command draws into and with. Built once per command.
class SpanPainter {
 public:
  explicit SpanPainter(SorterDC* dc) : dc_(dc), ras_(dc->ras), context_(RopContextFrom(dc->ras)) {
    width_ = dc->wBandWidth;
    height_ = dc->wBandHeight;
    firstPageRow_ = static_cast<DWORD>(dc->wCurBandNo) * height_;
    rop2_ = RasRop2Index(ras_.bCurRop3);
    watermark_ = ras_.bWatermarkLayer != 0;
    // A band buffer that is not there, or smaller than the band, takes no drawing.
    const ULONG64 bytes = static_cast<ULONG64>(width_) * height_ * sizeof(DWORD);
    pixels_ = width_ && height_ && ras_.lpBandBuf && ras_.dwBandBufSize >= bytes ? ras_.lpBandBuf : nullptr;
    solid_ = SolidRop2Table[rop2_];
    pattern_ = PatternRop2Table[rop2_];
  }

  SorterDC* dc() const { return dc_; }
  LONG width() const { return static_cast<LONG>(width_); }
  LONG height() const { return static_cast<LONG>(height_); }
  bool HasBand() const { return pixels_ != nullptr; }
  // ROP2 index 10 leaves the band as it is: the solid variants stop before any work.
  bool SolidLeavesBand() const { return rop2_ == 10; }
  // A pattern brush without pixels (none could be had, or no such record) draws nothing.
  bool PatternMissing() const { return RasPatternRow(ras_, 0) == nullptr; }

  // The colour of a solid span that starts at (x, y): the brush's low 24 bits, tagged 0x01, or
  // in a marked band 0x01 only over a pixel that is already drawn. (The kernels apply their own
  // tag rule to every pixel; the span record carries the value all the same.)
  DWORD SolidColor(DWORD y, DWORD x) const {
    DWORD tag = 0x01000000u;
    if (ras_.bRop) {
      const DWORD d = pixels_[static_cast<SIZE_T>(y) * width_ + x];
      tag = (d >> 24) != 0 && d != RAS_PAPER ? 0x01000000u : 0;
    }
    return (ras_.dwCurColor & 0x00FFFFFFu) | tag;
  }

  // Pixels x .. x + count - 1 of band row y (all inside the band) in a solid colour.
  void Solid(DWORD y, DWORD x, DWORD count, DWORD color) const {
    SolidSpan span{&context_, Pixel(y, x), color, count, x, firstPageRow_ + y};
    if (watermark_)
      WatermarkSpanPaint(&span, WATERMARK_SPAN_SOLID);
    else
      solid_(&span);
  }

  // The same span with the pattern brush, phased by page row and column.
  void Pattern(DWORD y, DWORD x, DWORD count) const {
    const DWORD pageRow = firstPageRow_ + y;
    const DWORD* row = RasPatternRow(ras_, pageRow);
    if (!row) return;
    PatternSpan span{&context_, Pixel(y, x), row, count, x, x, pageRow};
    if (watermark_)
      WatermarkSpanPaint(&span, WATERMARK_SPAN_PATTERN);
    else
      pattern_(&span);
  }

 private:
  DWORD* Pixel(DWORD y, DWORD x) const { return pixels_ + static_cast<SIZE_T>(y) * width_ + x; }

  SorterDC* dc_;
  const RasterState& ras_;
  const RopContext context_;
  DWORD width_;
  DWORD height_;
  DWORD firstPageRow_;
  BYTE rop2_;
  bool watermark_;
  DWORD* pixels_;
  SolidRop2Kernel solid_;
  PatternRop2Kernel pattern_;
};

// What becomes of one span after the checks against the band.
enum class SpanFate { kPaint, kEmpty, kStop };

// Clips the span start .. end - 1 of one row to the band: a start left of the band begins at 0, an
// end right of it stops at the band's width; a start right of the band or an end left of it ends
// the command. *x and *count receive the part to paint.
SpanFate ClipSpan(const SpanPainter& band, LONG start, LONG end, DWORD* x, DWORD* count) {
  SorterDC* dc = band.dc();
  const LONG width = band.width();
  if (start < 0) {
    LogCoord(dc, __LINE__, kStartLeft);
    start = 0;
  } else if (start > width) {
    LogCoord(dc, __LINE__, kStartRight);
    return SpanFate::kStop;
  }
  if (end < 0) {
    LogCoord(dc, __LINE__, kEndLeft);
    return SpanFate::kStop;
  }
  if (end > width) {
    LogCoord(dc, __LINE__, kEndRight);
    end = width;
  }
  if (end <= start) return SpanFate::kEmpty;
  *x = static_cast<DWORD>(start);
  *count = static_cast<DWORD>(end - start);
  return SpanFate::kPaint;
}

// Paints one span of row y with the command's brush variant; false when the command stops.
bool PaintSpan(const SpanPainter& band, bool pattern, DWORD y, LONG start, LONG end) {
  DWORD x = 0, count = 0;
  switch (ClipSpan(band, start, end, &x, &count)) {
    case SpanFate::kStop:
      return false;
    case SpanFate::kEmpty:
      return true;
    case SpanFate::kPaint:
      break;
  }
  if (pattern)
    band.Pattern(y, x, count);
  else
    band.Solid(y, x, count, band.SolidColor(y, x));
  return true;
}

// ---- Point runs ----------------------------------------------------------------------------------

// (dx, dy) of the direction in the top three bits of a step code.
constexpr LONG kStepX[8] = {1, -1, 0, 1, -1, 0, 1, -1};
constexpr LONG kStepY[8] = {0, 0, -1, -1, -1, 1, 1, 1};

// Walks a point run and paints each point as a one-pixel span in the current value, taken as a
// solid colour whatever it is. The run stops at a point right of, above or below the band; a
// point left of the band is not painted (the driver clips there, and painting it at column 0
// would draw a line that is not on the page).
class PointWalk {
 public:
  PointWalk(const SpanPainter& band, LONG64 x, LONG y) : band_(band), x_(x), y_(y) {}

  // The current point; false when the run stops.
  bool Plot() {
    const bool left = x_ < 0;
    if (left) {
      LogCoord(band_.dc(), __LINE__, kStartLeft);
    } else if (x_ >= band_.width()) {
      LogCoord(band_.dc(), __LINE__, kStartRight);
      return false;
    }
    if (y_ < 0 || y_ >= band_.height()) {
      LogCoord(band_.dc(), __LINE__, kRowOutside);
      return false;
    }
    if (left) return true;
    const DWORD x = static_cast<DWORD>(x_), y = static_cast<DWORD>(y_);
    band_.Solid(y, x, 1, band_.SolidColor(y, x));
    return true;
  }

  // One step of (dx, dy) to a new point, which is painted.
  bool Step(LONG64 dx, LONG dy) {
    x_ += dx;
    y_ += dy;
    return Plot();
  }

  // n unit steps. A run along its row left of the band passes its invisible points in one go,
  // so that a damaged run cannot keep the band busy with points that are never painted.
  bool Steps(DWORD n, LONG dx, LONG dy) {
    while (n) {
      if (dy == 0 && x_ + dx < 0) {
        const ULONG64 hidden = dx < 0 ? n : static_cast<ULONG64>(-(x_ + dx));
        const DWORD skip = hidden < n ? static_cast<DWORD>(hidden) : n;
        LogCoord(band_.dc(), __LINE__, kStartLeft);
        x_ += static_cast<LONG64>(dx) * skip;
        n -= skip;
        continue;
      }
      if (!Step(dx, dy)) return false;
      --n;
    }
    return true;
  }

 private:
  const SpanPainter& band_;
  LONG64 x_;
  LONG y_;
};

void DrawPointRun(const SpanPainter& band, LONG firstY, DataReader& run) {
  const BYTE* first = run.Take(2);
  if (!first) return;
  PointWalk walk(band, LoadSigned16(first), firstY);
  if (!walk.Plot()) return;
  while (run.Left()) {
    const BYTE code = *run.Take(1);
    const LONG dx = kStepX[code >> 5], dy = kStepY[code >> 5];
    const BYTE kind = code & 0x1F;
    bool going = true;
    if (kind == POINT_RUN_NIBBLE_STEP) {
      const BYTE* m = run.Take(1);
      if (!m) return;
      going = walk.Step(dx * (m[0] >> 4), dy * (m[0] & 0x0F));
    } else if (kind <= POINT_RUN_MAX_SHORT) {
      going = walk.Steps(kind, dx, dy);
    } else if (kind == POINT_RUN_COUNT_BYTE) {
      const BYTE* n = run.Take(1);
      if (!n) return;
      going = walk.Steps(n[0], dx, dy);
    } else if (kind == POINT_RUN_COUNT_WORD) {
      const BYTE* n = run.Take(2);
      if (!n) return;
      going = walk.Steps(Load16(n), dx, dy);
    } else if (kind == POINT_RUN_BYTE_STEP) {
      const BYTE* ab = run.Take(2);
      if (!ab) return;
      going = walk.Step(static_cast<LONG64>(dx) * ab[0], dy * ab[1]);
    } else {  // POINT_RUN_WORD_STEP
      const BYTE* ab = run.Take(3);
      if (!ab) return;
      going = walk.Step(static_cast<LONG64>(dx) * LoadSigned16(ab), dy * ab[2]);
    }
    if (!going) return;
  }
}

// ---- Span lists ----------------------------------------------------------------------------------

LONG SignedNibble(BYTE v) { return v >= 8 ? static_cast<LONG>(v) - 16 : v; }

// A delta-coded span list: the first row's span, then one code per change of start and end.
void DrawSpanList(const SpanPainter& band, bool pattern, DWORD y, DataReader& list) {
  const BYTE* first = list.Take(4);
  if (!first) return;
  LONG start = LoadSigned16(first), end = LoadSigned16(first + 2);
  LONG dStart = 0, dEnd = 0;  // the last changes, which the repeat codes apply again
  const DWORD height = static_cast<DWORD>(band.height());
  if (!PaintSpan(band, pattern, y, start, end)) return;
  // One row further down with the last changes; false when the command ends.
  auto nextRow = [&]() {
    if (++y >= height) return false;
    start += dStart;
    end += dEnd;
    return PaintSpan(band, pattern, y, start, end);
  };
  while (list.Left()) {
    const BYTE code = *list.Take(1);
    DWORD rows = 1;
    if ((code >> 4) != 8) {
      dStart = SignedNibble(code >> 4);
      dEnd = SignedNibble(code & 0x0F);
    } else if (code == SPAN_RUN_BYTE_CHANGE) {
      const BYTE* d = list.Take(2);
      if (!d) return;
      dStart = static_cast<signed char>(d[0]);
      dEnd = static_cast<signed char>(d[1]);
    } else if (code == SPAN_RUN_WORD_CHANGE) {
      const BYTE* d = list.Take(4);
      if (!d) return;
      dStart = LoadSigned16(d);
      dEnd = LoadSigned16(d + 2);
    } else if (code == SPAN_RUN_COUNT_REPEAT) {
      const BYTE* n = list.Take(1);
      if (!n) return;
      rows = n[0];
    } else {
      rows = code & 0x0F;  // 0x81..0x8D: the last changes again on 1..13 rows
    }
    for (; rows; --rows)
      if (!nextRow()) return;
  }
}

// Rows of a fixed number of spans, each span a signed 16-bit start and end.
void DrawSpanRows(const SpanPainter& band, bool pattern, DWORD y, DWORD rows, DWORD spans, DataReader& data) {
  const DWORD height = static_cast<DWORD>(band.height());
  for (DWORD r = 0; r < rows && y < height; ++r, ++y) {
    for (DWORD s = 0; s < spans; ++s) {
      const BYTE* span = data.Take(4);
      if (!span) return;
      if (!PaintSpan(band, pattern, y, LoadSigned16(span), LoadSigned16(span + 2))) return;
    }
  }
}

// The brush variant of a span command: solid or pattern, or nothing to do at all.
enum class Variant { kSolid, kPattern, kNothing };

Variant SpanVariant(const SpanPainter& band) {
  if (!band.HasBand()) return Variant::kNothing;
  if (!RasBrushIsPattern(band.dc()->ras.dwCurColor))
    return band.SolidLeavesBand() ? Variant::kNothing : Variant::kSolid;
  return band.PatternMissing() ? Variant::kNothing : Variant::kPattern;
}

}  // namespace

int McmdPixel(SorterDC* dc, const BYTE* cmd8) {
  if (!dc || !cmd8) return 1;
  const SpanPainter band(dc);
  if (!band.HasBand() || band.SolidLeavesBand()) return 1;
  DataReader run;
  if (!run.Open(dc->streams[META_STREAM_GRAPH], Load32(cmd8 + 4), Load16(cmd8 + 2))) return 1;
  DrawPointRun(band, cmd8[1], run);
  return 1;
}

int McmdScanline0(SorterDC* dc, const BYTE* cmd8) {
  if (!dc || !cmd8) return 1;
  const SpanPainter band(dc);
  const Variant variant = SpanVariant(band);
  if (variant == Variant::kNothing) return 1;
  // Both variants look at the first row before they paint anything.
  const DWORD y = cmd8[1];
  if (y >= static_cast<DWORD>(band.height())) {
    LogCoord(dc, __LINE__, kRowOutside);
    return 1;
  }
  DataReader list;
  if (!list.Open(dc->streams[META_STREAM_GRAPH], Load32(cmd8 + 4), Load16(cmd8 + 2))) return 1;
  DrawSpanList(band, variant == Variant::kPattern, y, list);
  return 1;
}

int McmdScanline1(SorterDC* dc, const BYTE* cmd8) {
  if (!dc || !cmd8) return 1;
  const SpanPainter band(dc);
  const Variant variant = SpanVariant(band);
  if (variant == Variant::kNothing) return 1;
  const DWORD spans = cmd8[2] + 1u, rows = cmd8[3] + 1u;
  DataReader data;
  if (!data.Open(dc->streams[META_STREAM_GRAPH], Load32(cmd8 + 4), static_cast<ULONG64>(rows) * spans * 4)) return 1;
  DrawSpanRows(band, variant == Variant::kPattern, cmd8[1], rows, spans, data);
  return 1;
}

int McmdRectangle(SorterDC* dc, const BYTE* cmd8) {
  if (!dc || !cmd8) return 1;
  const SpanPainter band(dc);
  const Variant variant = SpanVariant(band);
  if (variant == Variant::kNothing) return 1;
  const DWORD y = cmd8[2], rows = cmd8[3] + 1u, x = Load16(cmd8 + 4);
  DWORD width = Load16(cmd8 + 6);
  const DWORD bandWidth = static_cast<DWORD>(band.width()), height = static_cast<DWORD>(band.height());
  if (x > bandWidth) {
    LogCoord(dc, __LINE__, kStartRight);
    return 1;
  }
  if (width > bandWidth - x) width = bandWidth - x;
  if (y >= height) {
    LogCoord(dc, __LINE__, kRowOutside);
    return 1;
  }
  // A rectangle that starts at the band's right edge has nothing to paint (and no first pixel).
  if (width == 0) return 1;
  const DWORD end = y + rows < height ? y + rows : height;
  if (variant == Variant::kPattern) {
    for (DWORD row = y; row < end; ++row) band.Pattern(row, x, width);
  } else {
    // One colour for every row, from the rectangle's first pixel.
    const DWORD color = band.SolidColor(y, x);
    for (DWORD row = y; row < end; ++row) band.Solid(row, x, width, color);
  }
  return 1;
}
