// The binary raster-operation kernels and the watermark span painter (see rop2.h).
//
// Each table entry is one instantiation of a kernel template for its operation; inside, the band
// mark picks one of two loops once per span. The loops are straight runs over the span without
// calls or branches that the compiler cannot turn into selects, so they vectorise. A pattern
// span is walked in pieces that each lie within one pass over the pattern row, so the pattern
// column needs no division per pixel.
#include "rop2.h"

#include "rop3.h"

#include <windows.h>

namespace {

constexpr DWORD kColourBits = 0x00FFFFFFu;
constexpr DWORD kTagDrawn = 0x01000000u;
constexpr DWORD kPaper = 0xFFFFFFFFu;

// The tag of the tag rule in a marked band: 0x01 over a drawn pixel, 0x00 over untouched paper
// or a pixel with tag 0. Returned in bits 24-31.
inline DWORD MarkedTag(DWORD d) {
  return static_cast<DWORD>((d >> 24) != 0 && d != kPaper) << 24;
}

inline void Fill(DWORD* d, DWORD n, DWORD value) {
  for (DWORD i = 0; i < n; ++i) d[i] = value;
}

// ---- Solid colour -------------------------------------------------------------------------------

template <unsigned I, bool Marked>
void SolidRun(DWORD* d, DWORD n, DWORD c) {
  for (DWORD i = 0; i < n; ++i) {
    const DWORD dst = d[i];
    const DWORD tag = Marked ? MarkedTag(dst) : kTagDrawn;
    d[i] = (RopBinary<I>(c, dst) & kColourBits) | tag;
  }
}

template <unsigned I>
void SolidKernel(const SolidSpan* span) {
  if constexpr (I == 10) {
    (void)span;
  } else {
    DWORD* d = span->pDest;
    const DWORD n = span->dwCount;
    if (n == 0 || !d || !span->pContext) return;
    if constexpr (I == 0) {
      // Black, tagged once from the span's first pixel.
      const DWORD tag = span->pContext->bRop ? MarkedTag(d[0]) : kTagDrawn;
      Fill(d, n, tag);
    } else if constexpr (I == 5) {
      for (DWORD i = 0; i < n; ++i) d[i] = ~d[i];
    } else if constexpr (I == 15) {
      Fill(d, n, kPaper);
    } else if (span->pContext->bRop) {
      SolidRun<I, true>(d, n, span->dwColor);
    } else {
      SolidRun<I, false>(d, n, span->dwColor);
    }
  }
}

// ---- Pattern ------------------------------------------------------------------------------------

// n pixels against n consecutive pattern pixels.
template <unsigned I, bool Marked>
void PatternRun(DWORD* d, const DWORD* p, DWORD n) {
  for (DWORD i = 0; i < n; ++i) {
    const DWORD raw = p[i];
    const DWORD dst = d[i];
    DWORD result;
    if constexpr (I == 15) {
      result = kColourBits;  // white with tag 0x00, unlike the solid table
    } else {
      const DWORD tag = Marked ? MarkedTag(dst) : kTagDrawn;
      result = RopBinary<I>((raw & kColourBits) | tag, dst);
    }
    d[i] = raw == TransparentPatternPixel ? dst : result;
  }
}

template <unsigned I, bool Marked>
void PatternWalk(DWORD* d, const DWORD* row, DWORD width, DWORD column, DWORD n) {
  while (n) {
    const DWORD run = width - column < n ? width - column : n;
    PatternRun<I, Marked>(d, row + column, run);
    d += run;
    n -= run;
    column = 0;
  }
}

template <unsigned I>
void PatternKernel(const PatternSpan* span) {
  if constexpr (I == 10) {
    (void)span;
  } else {
    DWORD* d = span->pDest;
    const DWORD* row = span->pPatternRow;
    const DWORD n = span->dwCount;
    if (n == 0 || !d || !row || !span->pContext) return;
    const DWORD width = span->pContext->dwPatternWidth;
    if (width == 0) return;
    const DWORD column = span->dwPhase % width;
    if (span->pContext->bRop)
      PatternWalk<I, true>(d, row, width, column, n);
    else
      PatternWalk<I, false>(d, row, width, column, n);
  }
}

}  // namespace

const PatternRop2Kernel PatternRop2Table[16] = {
    PatternKernel<0>,  PatternKernel<1>,  PatternKernel<2>,  PatternKernel<3>,
    PatternKernel<4>,  PatternKernel<5>,  PatternKernel<6>,  PatternKernel<7>,
    PatternKernel<8>,  PatternKernel<9>,  PatternKernel<10>, PatternKernel<11>,
    PatternKernel<12>, PatternKernel<13>, PatternKernel<14>, PatternKernel<15>,
};

const SolidRop2Kernel SolidRop2Table[16] = {
    SolidKernel<0>,  SolidKernel<1>,  SolidKernel<2>,  SolidKernel<3>,
    SolidKernel<4>,  SolidKernel<5>,  SolidKernel<6>,  SolidKernel<7>,
    SolidKernel<8>,  SolidKernel<9>,  SolidKernel<10>, SolidKernel<11>,
    SolidKernel<12>, SolidKernel<13>, SolidKernel<14>, SolidKernel<15>,
};

// ---- Watermark ------------------------------------------------------------------------------------

// The dot screen: 4 x 4 dots on a 12-pixel grid, fixed to the page so that the dots of
// neighbouring spans, bands and commands line up.
#define WATERMARK_GRID 12u
#define WATERMARK_DOT 4u

void WatermarkSpanPaint(const void* record, int kind) {
  if (!record) return;
  const RopContext* context;
  DWORD* d;
  DWORD n, x, pageRow;
  switch (kind) {
    case WATERMARK_SPAN_PATTERN: {
      const auto* span = static_cast<const PatternSpan*>(record);
      context = span->pContext, d = span->pDest, n = span->dwCount, x = span->dwX, pageRow = span->dwPageRow;
      break;
    }
    case WATERMARK_SPAN_SOLID: {
      const auto* span = static_cast<const SolidSpan*>(record);
      context = span->pContext, d = span->pDest, n = span->dwCount, x = span->dwX, pageRow = span->dwPageRow;
      break;
    }
    case WATERMARK_SPAN_ROP3: {
      const auto* span = static_cast<const Rop3Span*>(record);
      context = span->pContext, d = span->pDest, n = span->dwCount, x = span->dwX, pageRow = span->dwPageRow;
      break;
    }
    default:
      return;
  }
  if (!context || !d || n == 0) return;
  const DWORD value = context->dwWatermarkColor & kColourBits;
  if (context->WatermarkSolidFlag) {
    Fill(d, n, value);
    return;
  }
  if (pageRow % WATERMARK_GRID >= WATERMARK_DOT) return;
  // Column phase of the first pixel; each step paints the rest of a dot or skips to the next.
  DWORD phase = x % WATERMARK_GRID;
  for (DWORD i = 0; i < n;) {
    if (phase < WATERMARK_DOT) {
      const DWORD run = WATERMARK_DOT - phase < n - i ? WATERMARK_DOT - phase : n - i;
      Fill(d + i, run, value);
      i += run;
      phase = WATERMARK_DOT;
    } else {
      i += WATERMARK_GRID - phase < n - i ? WATERMARK_GRID - phase : n - i;
      phase = 0;
    }
  }
}
