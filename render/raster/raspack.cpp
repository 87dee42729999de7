// Plane packing of the built-in colour path: the band's ink values (four bytes a pixel: yellow,
// magenta, cyan, black) become four dot planes. A dot is inked where its colourant's value has its
// top bit set; with several bits per dot (CMSBitMode 1..3) an inked dot takes the full level
// (every bit of the dot set), an empty one level 0. In a plane byte the first dot is the most
// significant one; a row's last partial byte keeps its dots and pads with zeros.
#include <cstring>

#include "rasteriser.h"
#include "../job/sorterdc.h"

namespace {

constexpr BYTE kReverse[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

// One row at one bit per dot: eight pixels a step, four planes in one pass.
void PackRow1(const BYTE* ink, DWORD width, BYTE* y, BYTE* m, BYTE* c, BYTE* k, bool grey) {
  DWORD x = 0;
  for (DWORD byte = 0; x < width; ++byte) {
    const DWORD n = width - x < 8 ? width - x : 8;
    DWORD by = 0, bm = 0, bc = 0, bk = 0;
    for (DWORD j = 0; j < n; ++j, ++x) {
      const BYTE* p = ink + static_cast<SIZE_T>(x) * 4;
      const DWORD bit = 0x80u >> j;
      if (grey) {
        bk |= (p[0] & 0x80) ? bit : 0;
      } else {
        by |= (p[0] & 0x80) ? bit : 0;
        bm |= (p[1] & 0x80) ? bit : 0;
        bc |= (p[2] & 0x80) ? bit : 0;
        bk |= (p[3] & 0x80) ? bit : 0;
      }
    }
    k[byte] = static_cast<BYTE>(bk);
    if (!grey) {
      y[byte] = static_cast<BYTE>(by);
      m[byte] = static_cast<BYTE>(bm);
      c[byte] = static_cast<BYTE>(bc);
    }
  }
}

// One row at 2, 4 or 8 bits per dot: an inked dot is written at full level. A whole plane byte
// is gathered at a time (four, two or one dots), so each byte is stored once.
void PackRowN(const BYTE* ink, DWORD width, DWORD mode, BYTE* y, BYTE* m, BYTE* c, BYTE* k, bool grey) {
  const DWORD bits = 1u << mode;
  const DWORD perByte = 8u >> mode;
  const DWORD level = (1u << bits) - 1;
  DWORD x = 0;
  for (DWORD byte = 0; x < width; ++byte) {
    const DWORD n = width - x < perByte ? width - x : perByte;
    DWORD by = 0, bm = 0, bc = 0, bk = 0;
    DWORD shift = 8;
    for (DWORD j = 0; j < n; ++j, ++x) {
      const BYTE* p = ink + static_cast<SIZE_T>(x) * 4;
      shift -= bits;
      if (grey) {
        bk |= ((p[0] >> 7) * level) << shift;
      } else {
        by |= ((p[0] >> 7) * level) << shift;
        bm |= ((p[1] >> 7) * level) << shift;
        bc |= ((p[2] >> 7) * level) << shift;
        bk |= ((p[3] >> 7) * level) << shift;
      }
    }
    k[byte] |= static_cast<BYTE>(bk);
    if (!grey) {
      y[byte] |= static_cast<BYTE>(by);
      m[byte] |= static_cast<BYTE>(bm);
      c[byte] |= static_cast<BYTE>(bc);
    }
  }
}

}  // namespace

int ReverseByteBits(BYTE* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  for (int i = 0; i < count; ++i) buffer[i] = kReverse[buffer[i]];
  return count;
}

void PackDotsToPlanes(SorterDC* dc, const BYTE* cmyk, BYTE* yellow, BYTE* magenta, BYTE* cyan, BYTE* black) {
  const DWORD mode = dc->JobInfo.CMSSettings.CMSBitMode & 3;
  const bool grey = dc->JobInfo.CMSSettings.MonoMode != 0;
  const DWORD width = dc->wBandWidth, height = dc->wBandHeight;
  const DWORD rowBytes = static_cast<DWORD>(((static_cast<ULONG64>(width) << mode) + 31) / 32 * 4);
  const SIZE_T planeBytes = static_cast<SIZE_T>(rowBytes) * height;
  if (!cmyk || !black || (!grey && (!yellow || !magenta || !cyan))) return;
  memset(black, 0, planeBytes);
  if (!grey) {
    memset(yellow, 0, planeBytes);
    memset(magenta, 0, planeBytes);
    memset(cyan, 0, planeBytes);
  }
  // Only the rows of the band that lie on the page.
  const DWORD first = static_cast<DWORD>(dc->wCurBandNo) * height;
  const DWORD pageRows = dc->PageInfo.wPageHeight;
  const DWORD end = first + height < pageRows ? first + height : pageRows;
  for (DWORD row = 0; first + row < end; ++row) {
    const BYTE* ink = cmyk + static_cast<SIZE_T>(row) * width * 4;
    const SIZE_T at = static_cast<SIZE_T>(row) * rowBytes;
    BYTE* y = grey ? nullptr : yellow + at;
    BYTE* m = grey ? nullptr : magenta + at;
    BYTE* c = grey ? nullptr : cyan + at;
    if (mode == 0)
      PackRow1(ink, width, y, m, c, black + at, grey);
    else
      PackRowN(ink, width, mode, y, m, c, black + at, grey);
  }
}
