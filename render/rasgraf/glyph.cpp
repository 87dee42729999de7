// MCMD_OP_TEXT: one glyph bitmap of the page's "Font Data" painted into the current band.
//
// The driver stores each glyph once per page behind its GlyphHead and sends a text command in
// every band that the glyph touches; each band paints only the glyph rows that fall into it,
// found from the page row by arithmetic. Ink pixels are written directly in the current colour
// (the ROP3 code does not apply to text); clear bits leave the band as it is. While the watermark
// layer is on, runs of ink go to the watermark span painter instead.
//
// Everything that comes from the page is checked before it is used: a glyph whose head or bitmap
// does not lie inside "Font Data", whose byte count does not cover its rows, or which lies wholly
// outside the band is logged and drawn as nothing; the command still succeeds, so the page goes on.
#include "rasgraf.h"

#include "job/sorterdc.h"
#include "raster/rasstate.h"
#include "raster/rop2.h"
#include "raster/rop3.h"

namespace {

constexpr DWORD kColourBits = 0x00FFFFFF;
// Tags of glyph pixels: text in an unmarked band, and in a marked band over paper or over drawing.
constexpr DWORD kTagUnmarked = 0x02000000;
constexpr DWORD kTagOverDrawn = 0x01000000;
constexpr DWORD kTagOverPaper = 0x00000000;

// Offsets in a GlyphHead that the rasteriser reads.
constexpr DWORD kHeadWidth = 10;
constexpr DWORD kHeadHeight = 12;
constexpr DWORD kHeadByteCount = 14;

// How the ink of a glyph reaches the band; chosen once per glyph, outside the pixel loops.
enum class Paint { Solid, Pattern, Watermark };

// The part of the glyph that lies in the band: glyph rows from glyphRow on, written to band rows
// from bandRow on, `rows` of them; glyph columns glyphCol0 .. glyphCol1 - 1, the first of them at
// band column bandCol0.
struct Window {
  DWORD glyphRow;
  DWORD bandRow;
  DWORD rows;
  DWORD glyphCol0;
  DWORD glyphCol1;
  DWORD bandCol0;
  DWORD pageRow0;  // page row of band row bandRow
};

// Rows: the band covers page rows n x H .. n x H + H - 1, the glyph y .. y + h - 1; only what both
// cover is drawn. A command in a band that the glyph does not reach (above its first row, or below
// its last) draws nothing rather than reading rows the bitmap does not have. Columns: the left edge
// may lie left of the page (a negative x); columns below 0 and from the band width on are not
// drawn. False when nothing of the glyph is in the band.
bool GlyphWindow(DWORD band, DWORD bandWidth, DWORD bandHeight, LONG x, DWORD pageRow, DWORD width,
                 DWORD height, Window* w) {
  const ULONG64 bandTop = static_cast<ULONG64>(band) * bandHeight;
  const ULONG64 bandEnd = bandTop + bandHeight;
  const ULONG64 glyphTop = pageRow;
  const ULONG64 glyphEnd = glyphTop + height;
  const ULONG64 from = glyphTop > bandTop ? glyphTop : bandTop;
  const ULONG64 to = glyphEnd < bandEnd ? glyphEnd : bandEnd;
  if (from >= to) return false;

  const LONG64 left = x;
  const LONG64 right = left + width;  // one past the glyph's last column
  const LONG64 col0 = left > 0 ? left : 0;
  const LONG64 col1 = right < static_cast<LONG64>(bandWidth) ? right : static_cast<LONG64>(bandWidth);
  if (col0 >= col1) return false;

  w->glyphRow = static_cast<DWORD>(from - glyphTop);
  w->bandRow = static_cast<DWORD>(from - bandTop);
  w->rows = static_cast<DWORD>(to - from);
  w->glyphCol0 = static_cast<DWORD>(col0 - left);
  w->glyphCol1 = static_cast<DWORD>(col1 - left);
  w->bandCol0 = static_cast<DWORD>(col0);
  w->pageRow0 = static_cast<DWORD>(from);
  return true;
}

// Paints the glyph rows of the window. Solid: every ink pixel becomes `value`. Pattern: every ink
// pixel takes the brush pixel of its page row and column with the glyph's tag (a transparent brush
// pixel leaves the band pixel). Watermark: each run of adjacent ink pixels of a row, also one that
// reaches the last drawn column, goes to WatermarkSpanPaint.
template <Paint mode>
void PaintRows(const RasterState& ras, DWORD* bandPixels, DWORD bandWidth, const BYTE* bitmap, DWORD rowBytes,
               const Window& w, DWORD value) {
  const RopContext context = RopContextFrom(ras);
  for (DWORD r = 0; r < w.rows; ++r) {
    const BYTE* src = bitmap + static_cast<SIZE_T>(w.glyphRow + r) * rowBytes;
    // Pixel of glyph column gc is dst[gc]: the row's first drawn pixel less the clipped columns,
    // kept as an offset so that no pointer left of the row is ever formed.
    DWORD* const rowStart = bandPixels + static_cast<SIZE_T>(w.bandRow + r) * bandWidth;
    const DWORD shift = w.bandCol0 - w.glyphCol0;  // band column = glyph column + shift (mod 2^32)
    const DWORD pageRow = w.pageRow0 + r;

    const DWORD* brushRow = nullptr;
    if constexpr (mode == Paint::Pattern) {
      brushRow = RasPatternRow(ras, pageRow);
      if (!brushRow) return;  // the brush has no pixels: nothing to paint with
    }

    DWORD runStart = 0;
    bool inRun = false;
    for (DWORD gc = w.glyphCol0; gc < w.glyphCol1;) {
      const DWORD stop = (gc | 7) + 1 < w.glyphCol1 ? (gc | 7) + 1 : w.glyphCol1;
      BYTE bits = static_cast<BYTE>(src[gc >> 3] << (gc & 7));
      if (bits == 0 && !inRun) {  // a byte without ink: nothing to do in it
        gc = stop;
        continue;
      }
      for (; gc < stop; ++gc, bits = static_cast<BYTE>(bits << 1)) {
        const bool ink = (bits & 0x80) != 0;
        const DWORD col = gc + shift;
        if constexpr (mode == Paint::Solid) {
          if (ink) rowStart[col] = value;
        } else if constexpr (mode == Paint::Pattern) {
          if (ink) {
            const DWORD raw = brushRow[col % ras.dwPatternWidth];
            if (raw != TransparentPatternPixel) rowStart[col] = (raw & kColourBits) | value;
          }
        } else {
          if (ink && !inRun) {
            runStart = col;
            inRun = true;
          } else if (!ink && inRun) {
            Rop3Span span{&context, nullptr, rowStart + runStart, ras.bCurRop3, nullptr, col - runStart, runStart,
                          pageRow};
            WatermarkSpanPaint(&span, WATERMARK_SPAN_ROP3);
            inRun = false;
          }
        }
      }
    }
    if constexpr (mode == Paint::Watermark) {
      if (inRun) {
        const DWORD end = w.glyphCol1 + shift;
        Rop3Span span{&context, nullptr, rowStart + runStart, ras.bCurRop3, nullptr, end - runStart, runStart,
                      pageRow};
        WatermarkSpanPaint(&span, WATERMARK_SPAN_ROP3);
      }
    }
  }
}

// Paints the rows of the glyph (width x height pixels, rows of (width + 7) / 8 bytes) that fall into
// band `band` of bandWidth x bandHeight pixels; the glyph's left edge is at x, its first row at page
// row pageRow.
void DrawGlyph(SorterDC* dc, DWORD* bandPixels, const BYTE* bitmap, DWORD band, DWORD colour, DWORD bandWidth,
               DWORD bandHeight, LONG x, DWORD pageRow, DWORD width, DWORD height) {
  Window w;
  if (!GlyphWindow(band, bandWidth, bandHeight, x, pageRow, width, height, &w)) return;
  const RasterState& ras = dc->ras;
  const DWORD rowBytes = (width + 7) / 8;

  if (ras.bWatermarkLayer) {
    PaintRows<Paint::Watermark>(ras, bandPixels, bandWidth, bitmap, rowBytes, w, 0);
    return;
  }

  // In a marked band the pixel under the glyph's first drawn pixel decides the tag of the whole
  // glyph: over drawing 0x01, over paper 0x00. In an unmarked band text is tagged 0x02.
  DWORD tag = kTagUnmarked;
  if (ras.bRop) {
    const DWORD under = bandPixels[static_cast<SIZE_T>(w.bandRow) * bandWidth + w.bandCol0];
    tag = (under >> 24) != 0 && under != RAS_PAPER ? kTagOverDrawn : kTagOverPaper;
  }

  // A pattern reference is painted with its pattern pixels, not taken for a colour (its low bits
  // are a record number).
  if (RasBrushIsPattern(colour)) {
    if (ras.dwPatternWidth == 0) return;
    PaintRows<Paint::Pattern>(ras, bandPixels, bandWidth, bitmap, rowBytes, w, tag);
  } else {
    PaintRows<Paint::Solid>(ras, bandPixels, bandWidth, bitmap, rowBytes, w, (colour & kColourBits) | tag);
  }
}

WORD Load16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

int McmdText(SorterDC* dc, const BYTE* cmd8) {
  if (!dc || !cmd8) return 1;
  const DWORD offset = (static_cast<DWORD>(cmd8[0] & 0x7F) << 24) | (static_cast<DWORD>(cmd8[3]) << 16) |
                       (static_cast<DWORD>(cmd8[2]) << 8) | cmd8[1];
  if (offset == 0) return 1;  // no glyph
  // The driver's coordinates are signed: a glyph that starts left of the page has a negative left
  // edge. Pages are far narrower than 32,768 dots, so no real left edge reads as negative.
  const LONG x = static_cast<SHORT>(Load16(cmd8 + 6));
  const DWORD pageRow = Load16(cmd8 + 4);
  const DWORD bandWidth = dc->wBandWidth;
  const DWORD bandHeight = dc->wBandHeight;
  if (x >= static_cast<LONG>(bandWidth)) {
    DbgLogView(dc, 3, "Rdr: McmdText glyph at x %d lies right of the band (width %u)\n", static_cast<int>(x),
               bandWidth);
    return 1;
  }

  RasterState& ras = dc->ras;
  if (!ras.lpBandBuf || bandWidth == 0 || bandHeight == 0 ||
      static_cast<ULONG64>(bandWidth) * bandHeight * 4 > ras.dwBandBufSize)
    return 1;

  // The head and the bitmap it announces must lie inside "Font Data", after the stream's title.
  const RasterStream& font = dc->streams[META_STREAM_FONT];
  if (!font.pData || offset < META_STREAM_TITLE_SIZE ||
      static_cast<ULONG64>(offset) + sizeof(GlyphHead) > font.dwSize) {
    DbgLogView(dc, 3, "Rdr: McmdText glyph offset %u outside Font Data (%u bytes)\n", offset, font.dwSize);
    return 1;
  }
  const BYTE* head = font.pData + offset;
  const LONG width = static_cast<SHORT>(Load16(head + kHeadWidth));
  const LONG height = static_cast<SHORT>(Load16(head + kHeadHeight));
  if (width <= 0 || height <= 0) return 1;  // an empty (or damaged) glyph shows nothing
  const DWORD byteCount = static_cast<DWORD>(head[kHeadByteCount]) |
                          (static_cast<DWORD>(head[kHeadByteCount + 1]) << 8) |
                          (static_cast<DWORD>(head[kHeadByteCount + 2]) << 16);
  const ULONG64 rowBytes = (static_cast<ULONG64>(width) + 7) / 8;
  if (byteCount < rowBytes * static_cast<ULONG64>(height) ||
      static_cast<ULONG64>(offset) + sizeof(GlyphHead) + byteCount > font.dwSize) {
    DbgLogView(dc, 3, "Rdr: McmdText glyph at %u: %d x %d pixels in %u bytes do not fit Font Data\n", offset,
               static_cast<int>(width), static_cast<int>(height), byteCount);
    return 1;
  }

  DrawGlyph(dc, ras.lpBandBuf, head + sizeof(GlyphHead), dc->wCurBandNo, ras.dwCurColor, bandWidth, bandHeight, x,
            pageRow, static_cast<DWORD>(width), static_cast<DWORD>(height));
  return 1;
}
