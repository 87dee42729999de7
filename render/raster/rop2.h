// The binary raster-operation kernels: GDI's sixteen mix modes over one horizontal span of band
// pixels, with the band's tag rule, and the watermark span painter.
//
// A band pixel is 0xTTRRGGBB (byte 0 blue, byte 1 green, byte 2 red, byte 3 the tag); 0xFFFFFFFF
// is untouched paper, and a pixel counts as drawn when its tag is not 0 and it is not paper.
//
// The primitives pick one kernel per span from PatternRop2Table or SolidRop2Table by the ROP2
// index (the GDI mix code minus one: R2_BLACK 0 .. R2_WHITE 15, which is also the operation's
// truth table, bit 2P + D) and call it once. Every kernel runs one fixed operation over the whole
// span; the band mark is looked at once per span, never per pixel.
//
// The kernels know nothing of the job context: they read the little they need from a RopContext,
// which the caller fills from its drawing state once per command (RopContextFrom).
#pragma once

#include <windef.h>

// What the kernels and the watermark painter read of the job's drawing state.
struct RopContext {
  DWORD bRop;                // mark of the current band: 0 = every tagged result gets tag 0x01;
                             // otherwise 0x01 only over a drawn pixel, 0x00 over anything else
  DWORD dwCurColor;          // the brush: a colour, or a pattern reference (RopIsPatternBrush)
  DWORD dwPatternWidth;      // W of the current pattern, pixels a pattern row
  DWORD dwWatermarkColor;    // 0x..RRGGBB, the colour of the watermark layer
  DWORD WatermarkSolidFlag;  // non-zero: the watermark layer is painted solid, else through dots
};

// Takes the fields of the same names from the rasteriser's drawing state.
template <class State>
inline RopContext RopContextFrom(const State& state) {
  return RopContext{state.bRop, state.dwCurColor, state.dwPatternWidth, state.dwWatermarkColor,
                    state.WatermarkSolidFlag};
}

// A pattern pixel that leaves the band pixel under it as it is (the clear bits of a two-colour
// pattern drawn with a transparent background).
constexpr DWORD TransparentPatternPixel = 0xFF000000u;

// A brush value whose top byte is 2..9 refers to a pattern; any other value is a solid colour.
inline bool RopIsPatternBrush(DWORD value) { return value - 0x2000000u <= 0x7FFFFFFu; }

// One span painted with the current pattern.
struct PatternSpan {
  const RopContext* pContext;
  DWORD* pDest;              // first band pixel of the span
  const DWORD* pPatternRow;  // the pattern row of this band row, dwPatternWidth pixels
  DWORD dwCount;             // pixels
  DWORD dwPhase;             // pattern column of the first pixel before reduction modulo W
  DWORD dwX;                 // band column of the first pixel (watermark screen only)
  DWORD dwPageRow;           // page line of the span (watermark screen only)
};

// One span painted with a solid colour.
struct SolidSpan {
  const RopContext* pContext;
  DWORD* pDest;
  DWORD dwColor;             // 0x..RRGGBB; a tag the caller put into the top byte is not used
  DWORD dwCount;
  DWORD dwX;                 // watermark screen only
  DWORD dwPageRow;           // watermark screen only
};

typedef void (*PatternRop2Kernel)(const PatternSpan* span);
typedef void (*SolidRop2Kernel)(const SolidSpan* span);

// Indexed by the ROP2 index 0..15. A kernel rewrites the span's pixels and nothing else. A span of
// no pixels, or without a context or destination, leaves the band as it is, and so does a pattern
// span without a pattern row or with a pattern of width 0 (a pattern that could not be had draws
// nothing). Index 10 (R2_NOP) changes nothing, so a caller may skip the call.
extern const PatternRop2Kernel PatternRop2Table[16];
extern const SolidRop2Kernel SolidRop2Table[16];

// Kinds of record that WatermarkSpanPaint takes.
#define WATERMARK_SPAN_PATTERN 17  // a PatternSpan
#define WATERMARK_SPAN_SOLID 18    // a SolidSpan
#define WATERMARK_SPAN_ROP3 19     // a Rop3Span (rop3.h)

// Paints the record's span in the watermark colour with tag 0x00: every pixel when the context's
// WatermarkSolidFlag is set, else 4 x 4 dots on a 12-pixel grid fixed to the page (pixels whose
// page row and column are both 0..3 modulo 12). No raster operation, pattern, source or tag rule
// takes part. Unknown kinds paint nothing.
void WatermarkSpanPaint(const void* record, int kind);

// The binary operation of ROP2 index I (its truth table, bit 2a + b) on all 32 bits of a and b.
// The kernels apply it to the pen or pattern (a) and the destination (b); the ternary kernel uses
// it for each half of a ROP3 code.
template <unsigned I>
constexpr DWORD RopBinary(DWORD a, DWORD b) {
  static_assert(I < 16, "a binary raster operation index is 0..15");
  if constexpr (I == 0) return 0;
  else if constexpr (I == 1) return ~(a | b);
  else if constexpr (I == 2) return b & ~a;
  else if constexpr (I == 3) return ~a;
  else if constexpr (I == 4) return a & ~b;
  else if constexpr (I == 5) return ~b;
  else if constexpr (I == 6) return a ^ b;
  else if constexpr (I == 7) return ~(a & b);
  else if constexpr (I == 8) return a & b;
  else if constexpr (I == 9) return ~(a ^ b);
  else if constexpr (I == 10) return b;
  else if constexpr (I == 11) return b | ~a;
  else if constexpr (I == 12) return a;
  else if constexpr (I == 13) return a | ~b;
  else if constexpr (I == 14) return a | b;
  else return 0xFFFFFFFFu;
}
