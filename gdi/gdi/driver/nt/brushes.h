// Brushes: the realized brush records, the current raster state that every emitter copies into
// its colour command, and the selection of a brush and mix before drawing.
#pragma once

#include <windows.h>
#include <winddi.h>

struct PDEV;

// Kinds of a realized brush (also the top byte of a pattern reference).
#define BRUSH_KIND_SOLID 0
#define BRUSH_KIND_HATCH 2
#define BRUSH_KIND_PATTERN 3

// The pattern mode every selection stores in DrawState.
#define BRUSH_PATTERN_MODE 2

// The mix "copy where the pattern is set, leave the destination elsewhere"; its background half
// leaves the destination unchanged, so the 0 bits of a pattern drawn with it are transparent.
#define MIX_PATTERN_TRANSPARENT 0x0B0DUL
// Colour A of a hatch or pattern selected under MIX_PATTERN_TRANSPARENT.
#define BRUSH_COLOR_TRANSPARENT 0xFF000000UL

// The size of the record head, without the pattern rows that follow it in the same realization.
#define REALIZED_BRUSH_SIZE 35
// The largest pattern side: widths and heights are 16-bit values of the pattern record.
#define BRUSH_PATTERN_MAX_SIDE 0xFFFF

#pragma pack(push, 1)
// A realized brush. DrvRealizeBrush allocates it through BRUSHOBJ_pvAllocRbrush together with its
// pattern rows (which follow the 33-byte head in the same block, pBits pointing at them), so the
// engine owns both: they live exactly as long as the engine keeps the realization.
struct RealizedBrush {
  WORD wStamp;                  // 0 when realized; CurrentBrush: wPhysPageCount of its last page
  DWORD dwColorWord;            // solid: display-list colour; else kind << 24 | pattern number
  DWORD dwColorA;               // colour of the 1 bits (display-list form for patterns); a
                                // realization keeps the colour it was given whatever the mix,
                                // CurrentBrush holds BRUSH_COLOR_TRANSPARENT under
                                // MIX_PATTERN_TRANSPARENT
  DWORD dwColorB;               // colour of the 0 bits
  WORD wKind;                   // BRUSH_KIND_*
  WORD wWidth;                  // pattern width in pixels (8 for solid and hatch brushes)
  WORD wHeight;                 // pattern rows (8 for solid and hatch brushes)
  WORD wRowBytes;               // bytes per pattern row, rows byte-aligned
  BYTE bBitsPerPixel;           // 1 for every pattern
  BYTE* pBits;                  // rows from row 0, most significant bit = leftmost pixel
  // The phases are 16-bit: a pattern may be wider or taller than 256 pixels, and a phase cut to
  // a byte would shift such a pattern by the wrong amount.
  WORD wXPhase;                 // brush origin x modulo the width (SelectBrush)
  WORD wYPhase;                 // brush origin y modulo the height
};
#pragma pack(pop)
static_assert(sizeof(RealizedBrush) == REALIZED_BRUSH_SIZE);

// The raster state of the current selection. Two states are equal when all fields are.
struct BrushDrawState {
  WORD wRop2;                   // GDI's R2_ code 1..16 (0 when selected with the mix 0)
  WORD wPatternMode;            // BRUSH_PATTERN_MODE
  ULONGLONG qwColorA;           // colour A, zero-extended
  DWORD dwColorB;
};

// The brush state of a device context (held in the PDEV as `brush`).
struct BrushState {
  DWORD dwDrawColor;            // CurrentBrush's colour word: a colour or a pattern reference
  BrushDrawState DrawState;
  RealizedBrush CurrentBrush;   // the record of the last selection
  DWORD dwCurrentMix;           // the mix of the last selection
  DWORD dwPatternCount;         // pattern entries written on the open physical page
};

// The brush state as the emitters take it: the ROP2 code in the first byte, the pattern mode in
// the third.
inline DWORD DrawStateWord(const BrushState& b) {
  return (static_cast<DWORD>(b.DrawState.wRop2) & 0xFFFF) | (static_cast<DWORD>(b.DrawState.wPatternMode) << 16);
}

// A device colour as the display list carries it. The surface palette is PAL_BGR, so the engine
// already hands over 0x00RRGGBB, the order of the display list's colour commands and of the band
// pixels: exchanging red and blue here would print a red fill blue.
inline DWORD DisplayListColor(DWORD c) { return c & 0x00FFFFFFUL; }

// Makes brush (NULL: solid colour 0) and mix current for the drawing that follows, flushing what
// is pending under the previous state when anything changes; origin is the brush origin on the
// sheet. FALSE only when the engine cannot supply the brush's realization.
BOOL SelectBrush(PDEV* pdev, BRUSHOBJ* pbo, MIX mix, LONG xOrigin, LONG yOrigin);

// Writes the record's pattern, shifted by its phase, as the page's next pattern entry and stores
// the new reference in its colour word. Nothing changes when the entry cannot be written.
void WritePatternEntry(PDEV* pdev, RealizedBrush* record);

// Quarter turns of 1-bit patterns (rows of (width + 7) / 8 bytes, most significant bit leftmost)
// for rotated pages. RotateHatch turns an 8 x 8 hatch counter-clockwise (in may be out);
// RotatePattern turns a w x h pattern clockwise into the zero-filled h x w block out.
void RotateHatch(const BYTE* in, BYTE* out);
void RotatePattern(const BYTE* in, ULONG w, ULONG h, BYTE* out);

// A new physical page: pattern numbers start again at 1.
void ResetBrushPageState(PDEV* pdev);

