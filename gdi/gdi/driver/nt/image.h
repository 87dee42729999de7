// Unscaled images into the display list: the source window is converted into 1-bit rows (format
// IMAGE_FORMAT_MONO) or 3-byte blue-green-red rows (IMAGE_FORMAT_BGR24), turned a quarter turn on
// turned pages, and recorded as one piece per band: a colour/ROP command, an ImageDescriptor with
// the piece's rows in "BitBlt Data", and an image command.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstddef>

#include "brushes.h"

struct PDEV;

// The source bitmap as the emitters read it.
struct ImageSource {
  LONG width;
  LONG height;
  LONG stride;                  // bytes from one scan line to the next; negative: bottom-up
  WORD bytesPerPixel;           // 1 for 1-, 4- and 8-bit sources, 3 for direct colour
  WORD bitsPerPixel;            // 1, 4, 8, or 24 for every direct-colour source
  const BYTE* scan0;            // scan line 0 (the top row); NULL: no pixel memory (zeros)
};

// Colours of a 1-bit source (colour of 1-bits in the low 32 bits of the first field) or the
// translation table of a 4- or 8-bit source (its address there, entries 0x00RRGGBB).
struct ImageColors {
  ULONGLONG qwColor1OrTable;
  DWORD dwColor0;
};

// Records the window (srcX, srcY, width, height) of the source at the drawing position (x, y).
// rop: ROP3 in bits 16..23; brush: the current brush (its colour goes into the colour command) or
// NULL. FALSE for a source format that cannot be converted or without memory for the conversion;
// TRUE otherwise (an empty window records nothing).
BOOL EmitBlitImage(PDEV* pdev, LONG x, LONG y, const ImageSource& src, LONG srcX, LONG srcY, LONG width,
                   LONG height, DWORD rop, const RealizedBrush* brush, const ImageColors& colors, ULONG srcFormat,
                   XLATEOBJ* pxlo);

// A scaled image's source as the emitters read it: scan line s (0 the top row) lies at
// scan0 + s * stride.
struct StretchSource {
  const BYTE* scan0;
  LONG stride;                  // negative for a bottom-up bitmap
  WORD bpp;                     // 1, 4, 8, or 24 (blue, green, red)
  BOOL swapRedBlue;             // 24-bit pixels are written with red and blue exchanged
  BOOL upsideDown;              // the destination was given upside down: rows in reverse order
};

// The colours of a 1-, 4- or 8-bit scaled source: entries 0x00RRGGBB (a 1-bit source's two
// entries as 0x00BBGGRR); indices past count print black.
struct StretchPalette {
  const ULONG* entries;
  ULONG count;
};

// Records the source rectangle (sx, sy, sw, sh) stretched onto the destination (dx, dy, dw, dh),
// drawing coordinates, within the clip rectangle: one piece per band, each the source window the
// piece needs with its scale factors and phases. rop: ROP3 in bits 16..23. FALSE for an empty
// destination, an unsupported source, or a piece buffer that cannot be had (the page then fails
// rather than silently missing the image); TRUE otherwise, also when nothing lies on the page.
BOOL EmitStretchImage(PDEV* pdev, LONG dx, LONG dy, LONG dw, LONG dh, LONG sx, LONG sy, LONG sw, LONG sh,
                      const StretchSource& src, DWORD rop, const RECTL& clip, const StretchPalette& palette);

// The 1-bit window into rows of ((width + 15) / 16) * 2 bytes (pad32 false) or ((width + 31) / 32)
// * 4 bytes (pad32 true), the window's first pixel the top bit of byte 0 of each row. out holds
// height rows; the source rows must hold srcX + width bits.
void CopyMonoRows(const ImageSource& src, LONG srcX, LONG srcY, BYTE* out, LONG width, LONG height, BOOL pad32);

// The bytes of a row of the address of row `row` of a bitmap (stride may be negative), computed
// without wrapping in 32 bits.
inline const BYTE* ImageRow(const ImageSource& src, LONG row) {
  return src.scan0 + static_cast<std::ptrdiff_t>(row) * static_cast<std::ptrdiff_t>(src.stride);
}

// The routing pieces of the blit hooks.

// TRUE when the translation exchanges red and blue (0x0000FF <-> 0xFF0000, green kept).
BOOL IsRedBlueSwapXlate(XLATEOBJ* pxlo);
// An unscaled image of the source at prclDest (drawing coordinates), its top-left taken from
// pptlSrc, one piece per clip rectangle. keyed: a 32-bit source whose pixels equal keyColor print
// white (the source bitmap is not changed).
BOOL RecordBlitImage(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc,
                     const RealizedBrush* brush, DWORD rop, DWORD keyColor = 0, bool keyed = false);
BOOL StretchBltBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                    COLORADJUSTMENT* pca);
BOOL StretchBltRopBody(PDEV* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                       ROP4 rop4);
