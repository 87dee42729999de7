// MCMD_OP_BITBLT: one piece of an image, which the driver has cut so that it lies within one band.
//
// The command points at an ImageDescriptor in "BitBlt Data"; the piece's source rows follow it.
// Each destination line is turned into a line of 32-bit source pixels in the band's colour layout
// (0x..RRGGBB) and combined with the band and the current brush by the ternary kernel, one call
// per line. Text bitmaps (format 2) drawn with a copying code go straight into the band as a mask,
// or to the watermark painter while the watermark layer is on.
//
// Colours land in the band as a fill of the same colour does, whatever the source format: the
// two colours of an unscaled 1-bit piece are device colours 0x00RRGGBB and are taken as they are;
// a 24-bit pixel holds blue, green and red in that order in memory; the two colours of a scaled
// 1-bit piece come with red and blue exchanged (0x00BBGGRR) and are turned round.
//
// Nothing is read outside the stream and nothing written outside the band: a descriptor or rows
// that do not lie within "BitBlt Data" draw nothing; lines past the band's last row and pixels
// past its right edge are cut off; sampled source columns and rows are held inside the source (a
// row past the last one repeats the last row read, a column past the last one repeats the last
// column); lines wider than the work buffer are passed on in pieces of the buffer's size.
#include <cstring>

#include "rasgraf.h"

#include "job/sorterdc.h"
#include "raster/rasstate.h"
#include "raster/rop2.h"
#include "raster/rop3.h"

namespace {

constexpr DWORD kColourBits = 0x00FFFFFF;
constexpr DWORD kDescriptorBytes = sizeof(ImageDescriptor);
// Source pixels of a line held in a work buffer at once.
constexpr DWORD kLineChunk = RAS_WORKBUF_PIXELS;

// Byte reading of the descriptor fields (the descriptor may lie at any offset).
WORD Load16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Load32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
double LoadReal(const BYTE* p) {
  FLOAT f;
  memcpy(&f, p, sizeof f);
  return static_cast<double>(f);
}

// 0x00BBGGRR -> 0x00RRGGBB.
DWORD SwapRedBlue(DWORD c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

bool RowBit(const BYTE* row, DWORD column) { return (row[column >> 3] & (0x80u >> (column & 7))) != 0; }

// A sampled coordinate held inside 0 .. count - 1 (count at least 1). Below 0 (and not a number)
// is the first, at or past count the last; the double is converted only once it is in range.
DWORD SourceIndex(double value, DWORD count) {
  if (!(value >= 0.0)) return 0;
  if (value >= static_cast<double>(count)) return count - 1;
  return static_cast<DWORD>(value);
}

// What every line of a piece shares.
struct Piece {
  SorterDC* dc;
  RopContext context;
  DWORD* firstLine;   // band pixel (x, y)
  DWORD bandWidth;
  BYTE rop3;
  bool patternBrush;  // the brush refers to a pattern: each line gets its pattern row
  DWORD x;
  DWORD pageRow;      // page row of the piece's first line
  DWORD width;        // pixels a line, after cutting at the band's right edge
  DWORD lines;        // lines, after cutting at the band's last row
  const BYTE* rows;   // the first source row
  DWORD rowBytes;
  DWORD* work;        // kLineChunk source pixels (lpWorkBuf1)
};

DWORD* LinePixels(const Piece& p, DWORD line) {
  return p.firstLine + static_cast<SIZE_T>(line) * p.bandWidth;
}

// Passes `count` source pixels to the ternary kernel for the line's pixels first .. first + count.
void BlitSpan(const Piece& p, DWORD line, const DWORD* source, DWORD first, DWORD count) {
  const DWORD pageRow = p.pageRow + line;
  Rop3Span span;
  span.pContext = &p.context;
  span.pSource = source;
  span.pDest = LinePixels(p, line) + first;
  span.bRop3 = p.rop3;
  // Null when the brush is a pattern whose pixels could not be had: the kernel then draws nothing
  // with any code that reads the brush.
  span.pPatternRow = p.patternBrush ? RasPatternRow(p.dc->ras, pageRow) : nullptr;
  span.dwCount = count;
  span.dwX = p.x + first;
  span.dwPageRow = pageRow;
  Rop3Blt(&span);
}

// Source pixels first .. first + count of a 1-bit row: `set` for a set bit, `clear` for a clear
// one, most significant bit first.
void ExpandMonoRow(const BYTE* row, DWORD first, DWORD count, DWORD set, DWORD clear, DWORD* out) {
  for (DWORD i = 0; i < count; ++i) out[i] = RowBit(row, first + i) ? set : clear;
}

// Unscaled 1-bit pieces (formats 1 and 2 through the kernel): one source row per line.
void BlitMono(const Piece& p, DWORD set, DWORD clear, bool needSource) {
  for (DWORD line = 0; line < p.lines; ++line) {
    const BYTE* row = p.rows + static_cast<SIZE_T>(line) * p.rowBytes;
    for (DWORD first = 0; first < p.width; first += kLineChunk) {
      const DWORD count = p.width - first < kLineChunk ? p.width - first : kLineChunk;
      if (needSource) ExpandMonoRow(row, first, count, set, clear, p.work);
      BlitSpan(p, line, p.work, first, count);
    }
  }
}

// Format 2 drawn with a copying code: the drawing pixels (whose bit has the drawing value) take
// the foreground and keep their tag, or, on the watermark layer, go to the watermark painter run
// by run; the other pixels stay as they are. The kernel is not called.
void PaintTextMask(const Piece& p, bool drawValue, DWORD foreground, bool watermark) {
  for (DWORD line = 0; line < p.lines; ++line) {
    const BYTE* row = p.rows + static_cast<SIZE_T>(line) * p.rowBytes;
    DWORD* d = LinePixels(p, line);
    if (!watermark) {
      for (DWORD i = 0; i < p.width; ++i)
        if (RowBit(row, i) == drawValue) d[i] = (d[i] & ~kColourBits) | foreground;
      continue;
    }
    DWORD i = 0;
    while (i < p.width) {
      if (RowBit(row, i) != drawValue) {
        ++i;
        continue;
      }
      const DWORD start = i;
      while (i < p.width && RowBit(row, i) == drawValue) ++i;
      Rop3Span span;
      span.pContext = &p.context;
      span.pSource = nullptr;
      span.pDest = d + start;
      span.bRop3 = p.rop3;
      span.pPatternRow = nullptr;
      span.dwCount = i - start;
      span.dwX = p.x + start;
      span.dwPageRow = p.pageRow + line;
      WatermarkSpanPaint(&span, WATERMARK_SPAN_ROP3);
    }
  }
}

// Source pixels of the destination pixels first .. first + count of a scaled line, sampled
// nearest-neighbour from one source row; the column follows `column`, which grows by `step` per
// pixel. Returns the column after the last pixel. A 1-bit row is sampled bit by bit, not first
// spread into a work buffer at 3 bytes a pixel, so that no source row is too wide for the buffer.
template <int Format>
double SampleRow(const BYTE* row, DWORD srcWidth, double column, double step, DWORD set, DWORD clear,
                 DWORD count, DWORD* out) {
  for (DWORD i = 0; i < count; ++i, column += step) {
    const DWORD c = SourceIndex(column, srcWidth);
    if constexpr (Format == IMAGE_FORMAT_GREY8) {
      out[i] = row[c] * 0x010101u;
    } else if constexpr (Format == IMAGE_FORMAT_BGR24) {
      const BYTE* s = row + static_cast<SIZE_T>(c) * 3;
      out[i] = static_cast<DWORD>(s[0]) | (static_cast<DWORD>(s[1]) << 8) | (static_cast<DWORD>(s[2]) << 16);
    } else {
      out[i] = RowBit(row, c) ? set : clear;
    }
  }
  return column;
}

// The scaled formats 3, 4 and 5. A source row is read when the sampled row moves on; the line of
// source pixels is rebuilt only then (a line wider than the work buffer is rebuilt piece by piece
// for every line).
template <int Format>
void BlitScaled(const Piece& p, const BYTE* descriptor, DWORD srcWidth, DWORD srcLines, DWORD set, DWORD clear,
                bool needSource) {
  RasterStream& stream = p.dc->streams[META_STREAM_BITBLT];
  const double xStep = LoadReal(descriptor + 20), yStep = LoadReal(descriptor + 24);
  double xStart = LoadReal(descriptor + 28);
  const double yStart = LoadReal(descriptor + 32);
  // The 24-bit emitters' x start lies below 1.0; exactly 1.0 is taken as 0.0.
  if (Format == IMAGE_FORMAT_BGR24 && xStart == 1.0) xStart = 0.0;
  const bool oneChunk = p.width <= kLineChunk;

  DWORD current = ~0u;  // the source row last read
  double sourceRow = yStart;
  for (DWORD line = 0; line < p.lines; ++line, sourceRow += yStep) {
    bool rebuild = false;
    if (needSource) {
      // Past the last source row the last row read is repeated.
      DWORD target;
      if (sourceRow >= static_cast<double>(srcLines))
        target = current != ~0u ? current : srcLines - 1;
      else
        target = SourceIndex(sourceRow, srcLines);
      rebuild = target != current || !oneChunk;
      current = target;
    }
    const BYTE* row = needSource ? p.rows + static_cast<SIZE_T>(current) * p.rowBytes : nullptr;
    if (row) {
      const DWORD position = static_cast<DWORD>(row + p.rowBytes - stream.pData);
      if (position > stream.dwPos) stream.dwPos = position;
    }
    double column = xStart;
    for (DWORD first = 0; first < p.width; first += kLineChunk) {
      const DWORD count = p.width - first < kLineChunk ? p.width - first : kLineChunk;
      if (rebuild) column = SampleRow<Format>(row, srcWidth, column, xStep, set, clear, count, p.work);
      BlitSpan(p, line, p.work, first, count);
    }
  }
}

}  // namespace

int McmdBitBlt(SorterDC* dc, const BYTE* cmd8) {
  RasterState& ras = dc->ras;
  const BYTE format = cmd8[1];
  if (format < IMAGE_FORMAT_MONO || format > IMAGE_FORMAT_SCALED_MONO) {
    DbgLogView(dc, 0, "Rdr: McmdBitBlt unknown source format %d\n", format);
    return 0;
  }

  // 1. The descriptor, which must lie in the stream.
  RasterStream& stream = dc->streams[META_STREAM_BITBLT];
  const DWORD offset = Load32(cmd8 + 4);
  if (!stream.pData || offset < META_STREAM_TITLE_SIZE || offset > stream.dwSize ||
      stream.dwSize - offset < kDescriptorBytes) {
    DbgLogView(dc, 0, "Rdr: McmdBitBlt descriptor at %u outside the image data (%u bytes)\n", offset, stream.dwSize);
    return 1;
  }
  const BYTE* descriptor = stream.pData + offset;
  stream.dwPos = offset + kDescriptorBytes;
  const DWORD x = Load16(descriptor), y = Load16(descriptor + 2);
  const DWORD width = Load16(descriptor + 4), lines = Load16(descriptor + 6);
  const DWORD srcWidth = Load16(descriptor + 8), srcLines = Load16(descriptor + 10);
  const DWORD colour1 = Load32(descriptor + 12), colour0 = Load32(descriptor + 16);
  const DWORD bandWidth = dc->wBandWidth, bandHeight = dc->wBandHeight;

  // 2. and 3. A piece taller than a band is refused; one that starts below or right of the band
  // draws nothing.
  if (lines > bandHeight) {
    DbgLogView(dc, 0, "Rdr: McmdBitBlt piece of %u lines in a band of %u\n", lines, bandHeight);
    return 0;
  }
  if (y >= bandHeight || x >= bandWidth) return 1;
  // 4. Cut at the band's right edge and last row.
  const DWORD drawWidth = x + width > bandWidth ? bandWidth - x : width;
  const DWORD drawLines = y + lines > bandHeight ? bandHeight - y : lines;
  if (drawWidth == 0 || drawLines == 0) return 1;
  if (!ras.lpBandBuf || !ras.lpWorkBuf1) return 0;

  // The piece's source rows: one per line for the unscaled formats (rows of the uncut width),
  // the descriptor's source lines for the scaled ones; all of them must lie in the stream.
  const bool scaled = format >= IMAGE_FORMAT_GREY8;
  const ULONG64 rowBytes = ImageRowBytes(format, static_cast<WORD>(scaled ? srcWidth : width));
  const ULONG64 rowsNeeded = scaled ? srcLines : drawLines;
  if (rowBytes * rowsNeeded > stream.dwSize - stream.dwPos) {
    DbgLogView(dc, 0, "Rdr: McmdBitBlt rows of the piece at %u run past the image data\n", offset);
    return 1;
  }

  Piece p;
  p.dc = dc;
  p.context = RopContextFrom(ras);
  p.firstLine = ras.lpBandBuf + static_cast<SIZE_T>(y) * bandWidth + x;
  p.bandWidth = bandWidth;
  p.rop3 = ras.bCurRop3;
  p.patternBrush = RasBrushIsPattern(ras.dwCurColor);
  p.x = x;
  p.pageRow = static_cast<DWORD>(dc->wCurBandNo) * bandHeight + y;
  p.width = drawWidth;
  p.lines = drawLines;
  p.rows = stream.pData + stream.dwPos;
  p.rowBytes = static_cast<DWORD>(rowBytes);
  p.work = reinterpret_cast<DWORD*>(ras.lpWorkBuf1);

  // Codes that do not read the source need no source line (the kernel does not look at it).
  const bool needSource = Rop3UsesSource(p.rop3);
  if (scaled && needSource && (srcWidth == 0 || srcLines == 0)) return 1;

  switch (format) {
    case IMAGE_FORMAT_MONO:
      BlitMono(p, colour1 & kColourBits, colour0 & kColourBits, needSource);
      stream.dwPos += static_cast<DWORD>(rowBytes * drawLines);
      break;
    case IMAGE_FORMAT_TEXT_MONO: {
      // The ink is the clear bits, unless a colour word carries a top byte.
      const bool drawValue = ((colour1 | colour0) >> 24) != 0;
      const DWORD foreground = colour1 & kColourBits, background = colour0 & kColourBits;
      const BYTE rop = p.rop3;
      const bool watermark = ras.bWatermarkLayer != 0;
      if (rop == 0xCC || rop == 0x88 || rop == 0x80 || (rop == 0xB8 && watermark))
        PaintTextMask(p, drawValue, foreground, watermark);
      else
        BlitMono(p, drawValue ? foreground : background, drawValue ? background : foreground, needSource);
      stream.dwPos += static_cast<DWORD>(rowBytes * drawLines);
      break;
    }
    case IMAGE_FORMAT_GREY8:
      BlitScaled<IMAGE_FORMAT_GREY8>(p, descriptor, srcWidth, srcLines, 0, 0, needSource);
      break;
    case IMAGE_FORMAT_BGR24:
      BlitScaled<IMAGE_FORMAT_BGR24>(p, descriptor, srcWidth, srcLines, 0, 0, needSource);
      break;
    default:
      BlitScaled<IMAGE_FORMAT_SCALED_MONO>(p, descriptor, srcWidth, srcLines, SwapRedBlue(colour1 & kColourBits),
                                           SwapRedBlue(colour0 & kColourBits), needSource);
      break;
  }
  return 1;
}
