// The ternary raster-operation kernel: one line of source pixels combined with the band pixels
// under it and with the current brush under any of GDI's 256 ROP3 codes.
//
// For every bit of the colour (bits 0-23) the result bit is bit 4p + 2s + d of the code, p, s
// and d being that bit of the brush, the source and the destination (so the code is the result
// for P = 0xF0, S = 0xCC, D = 0xAA). The result's tag is 0x00, except that code 0xFF writes
// untouched paper (0xFFFFFFFF) and code 0xAA leaves the line as it is, tags included. The top
// bytes of the operands never reach the colour bits; a transparent pattern pixel (0xFF000000)
// acts as black.
#pragma once

#include <windef.h>

#include "rop2.h"

// One destination line of a bit-block transfer.
struct Rop3Span {
  const RopContext* pContext;  // brush (dwCurColor), pattern width, watermark state
  const DWORD* pSource;        // dwCount source pixels
  DWORD* pDest;                // dwCount band pixels
  BYTE bRop3;                  // the ROP3 code
  const DWORD* pPatternRow;    // the pattern row of this line; null when no pattern is held
  DWORD dwCount;               // pixels in the line
  DWORD dwX;                   // band column of the first pixel
  DWORD dwPageRow;             // page line of the destination (watermark screen only)
};

// Rewrites the span's dwCount destination pixels; returns 1. The code is examined once per call
// and each code has its own loop for a solid brush and one for a pattern.
//
// Operands that are not there: a brush that refers to a pattern while the line has no pattern
// row (or the pattern is 0 pixels wide) draws nothing when the code reads the brush, and is not
// needed when the code does not; a null source draws nothing when the code reads the source. A
// null record, context or destination, or a count of 0, changes nothing.
int Rop3Blt(const Rop3Span* span);

// Whether a ROP3 code's result depends on the brush, the source or the destination.
constexpr bool Rop3UsesPattern(BYTE code) { return (code >> 4) != (code & 0x0F); }
constexpr bool Rop3UsesSource(BYTE code) { return ((code >> 2) ^ code) & 0x33; }
constexpr bool Rop3UsesDest(BYTE code) { return ((code >> 1) ^ code) & 0x55; }
