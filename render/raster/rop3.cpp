// The ternary raster-operation kernel (see rop3.h).
//
// A ROP3 code is split on the brush bit: its high nibble is the binary operation on source and
// destination where the brush bit is 1, its low nibble the one where it is 0, so
//   result = low(S, D) XOR (P AND (high(S, D) XOR low(S, D))).
// Each code is instantiated as its own line loop (for a solid brush and for a pattern), in which
// the two binary operations are constants that the compiler folds into a few bitwise operations;
// the code picks the loop once per line from a table, so no pixel is dispatched on its own.
#include "rop3.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr DWORD kColourBits = 0x00FFFFFFu;

template <unsigned Code>
inline DWORD Ternary(DWORD p, DWORD s, DWORD d) {
  constexpr unsigned high = Code >> 4, low = Code & 0x0F;
  if constexpr (high == low) {
    (void)p;
    return RopBinary<low>(s, d);
  } else {
    const DWORD l = RopBinary<low>(s, d);
    return l ^ (p & (RopBinary<high>(s, d) ^ l));
  }
}

// n pixels against n source pixels and one brush value. A code that does not read the source
// never touches it (its line may be left over from an earlier image).
template <unsigned Code>
void SolidLine(DWORD* d, const DWORD* s, DWORD brush, DWORD n) {
  constexpr bool usesSource = Rop3UsesSource(static_cast<BYTE>(Code));
  for (DWORD i = 0; i < n; ++i) {
    DWORD src = 0;
    if constexpr (usesSource) src = s[i];
    d[i] = Ternary<Code>(brush, src, d[i]) & kColourBits;
  }
}

// n pixels against n source pixels and n consecutive pattern pixels.
template <unsigned Code>
void PatternRun(DWORD* d, const DWORD* s, const DWORD* p, DWORD n) {
  constexpr bool usesSource = Rop3UsesSource(static_cast<BYTE>(Code));
  for (DWORD i = 0; i < n; ++i) {
    DWORD src = 0;
    if constexpr (usesSource) src = s[i];
    d[i] = Ternary<Code>(p[i], src, d[i]) & kColourBits;
  }
}

// The line from pattern column `column` on, one pass over the pattern row at a time.
template <unsigned Code>
void PatternLine(DWORD* d, const DWORD* s, const DWORD* row, DWORD width, DWORD column, DWORD n) {
  while (n) {
    const DWORD run = width - column < n ? width - column : n;
    PatternRun<Code>(d, s, row + column, run);
    d += run;
    if (s) s += run;
    n -= run;
    column = 0;
  }
}

using SolidLineFn = void (*)(DWORD*, const DWORD*, DWORD, DWORD);
using PatternLineFn = void (*)(DWORD*, const DWORD*, const DWORD*, DWORD, DWORD, DWORD);

template <std::size_t... Code>
constexpr std::array<SolidLineFn, 256> SolidLines(std::index_sequence<Code...>) {
  return {{&SolidLine<Code>...}};
}
template <std::size_t... Code>
constexpr std::array<PatternLineFn, 256> PatternLines(std::index_sequence<Code...>) {
  return {{&PatternLine<Code>...}};
}

constexpr std::array<SolidLineFn, 256> kSolidLines = SolidLines(std::make_index_sequence<256>());
constexpr std::array<PatternLineFn, 256> kPatternLines = PatternLines(std::make_index_sequence<256>());

}  // namespace

int Rop3Blt(const Rop3Span* span) {
  if (!span || !span->pContext || !span->pDest || span->dwCount == 0) return 1;
  DWORD* d = span->pDest;
  const DWORD n = span->dwCount;
  const BYTE code = span->bRop3;
  switch (code) {
    case 0xAA:  // D
      return 1;
    case 0x00:  // BLACKNESS
      std::memset(d, 0x00, n * sizeof(DWORD));
      return 1;
    case 0xFF:  // WHITENESS: untouched paper
      std::memset(d, 0xFF, n * sizeof(DWORD));
      return 1;
  }
  const RopContext* context = span->pContext;
  if (Rop3UsesSource(code) && !span->pSource) return 1;

  DWORD brush = context->dwCurColor;
  if (RopIsPatternBrush(brush)) {
    if (Rop3UsesPattern(code)) {
      // A pattern reference whose pixels could not be had draws nothing, as the primitives do.
      const DWORD width = context->dwPatternWidth;
      if (!span->pPatternRow || width == 0) return 1;
      kPatternLines[code](d, span->pSource, span->pPatternRow, width, span->dwX % width, n);
      return 1;
    }
    brush = 0;  // the code does not read the brush
  }
  if (code == 0xF0) {  // PATCOPY with a solid brush
    const DWORD value = brush & kColourBits;
    for (DWORD i = 0; i < n; ++i) d[i] = value;
    return 1;
  }
  kSolidLines[code](d, span->pSource, brush, n);
  return 1;
}
