// Plane packing of the built-in colour path: the band's ink values (four bytes a pixel: yellow,
// magenta, cyan, black) become four dot planes. A dot is inked where its colourant's value has its
// top bit set; with several bits per dot (CMSBitMode 1..3) an inked dot takes the full level
// (every bit of the dot set), an empty one level 0. In a plane byte the first dot is the most
// significant one; a row's last partial byte keeps its dots and pads with zeros.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Dots from `from` (a multiple of 8) on.
void PackRow1(const BYTE* ink, DWORD from, DWORD width, BYTE* y, BYTE* m, BYTE* c, BYTE* k, bool grey) {
  DWORD x = from;
  for (DWORD byte = from / 8; x < width; ++byte) {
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
// is gathered at a time (four, two or one dots), so each byte is stored once. Dots from `from`
// (a multiple of 8) on.
void PackRowN(const BYTE* ink, DWORD from, DWORD width, DWORD mode, BYTE* y, BYTE* m, BYTE* c, BYTE* k, bool grey) {
  const DWORD bits = 1u << mode;
  const DWORD perByte = 8u >> mode;
  const DWORD level = (1u << bits) - 1;
  DWORD x = from;
  for (DWORD byte = from / perByte; x < width; ++byte) {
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
    k[byte] = static_cast<BYTE>(bk);
    if (!grey) {
      y[byte] = static_cast<BYTE>(by);
      m[byte] = static_cast<BYTE>(bm);
      c[byte] = static_cast<BYTE>(bc);
    }
  }
}


// Sixteen dots at a time: the top bits of one ink byte of sixteen pixels, first dot in bit 0.
// Each bit then becomes a dot of 1, 2, 4 or 8 bits in plane order (first dot on top), through a
// table of the eight dots of a byte of bits.
struct DotTables {
  BYTE one[256];        // 8 dots of 1 bit: 1 byte
  BYTE wide[3][256][8]; // 8 dots of 2, 4 and 8 bits: 2, 4 and 8 bytes
  constexpr DotTables() : one(), wide() {
    for (int b = 0; b < 256; ++b) {
      for (int j = 0; j < 8; ++j)
        if (b >> j & 1) one[b] = static_cast<BYTE>(one[b] | 0x80 >> j);
      for (int mode = 1; mode <= 3; ++mode) {
        const int bits = 1 << mode, perByte = 8 >> mode;
        for (int j = 0; j < 8; ++j)
          if (b >> j & 1)
            wide[mode - 1][b][j / perByte] =
                static_cast<BYTE>(wide[mode - 1][b][j / perByte] | ((1 << bits) - 1) << (8 - bits * (j % perByte + 1)));
      }
    }
  }
};
constexpr DotTables kDots;

#if defined(__SSE2__)
// Bit i: the top bit of ink byte `channel` of pixel i, for sixteen pixels.
inline unsigned TopBits16(const BYTE* ink, int channel) {
  const __m128i* p = reinterpret_cast<const __m128i*>(ink);
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i a = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p), 8 * channel), mask);
  const __m128i b = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 1), 8 * channel), mask);
  const __m128i c = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 2), 8 * channel), mask);
  const __m128i d = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 3), 8 * channel), mask);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
}

// Sixteen dots of one plane from their top bits, at `at` in the plane row.
inline void StoreDots16(unsigned top, DWORD mode, BYTE* row, DWORD at) {
  if (mode == 0) {
    row[at] = kDots.one[top & 0xFF];
    row[at + 1] = kDots.one[top >> 8];
    return;
  }
  const DWORD half = 1u << mode;  // bytes of eight dots
  memcpy(row + at, kDots.wide[mode - 1][top & 0xFF], half);
  memcpy(row + at + half, kDots.wide[mode - 1][top >> 8], half);
}

// Dots [0, returned) of a row, sixteen at a time; the rest is for the byte-wise packers.
DWORD PackRow16(const BYTE* ink, DWORD width, DWORD mode, BYTE* y, BYTE* m, BYTE* c, BYTE* k, bool grey) {
  DWORD x = 0;
  const DWORD step = 2u << mode;  // plane bytes of sixteen dots
  for (DWORD at = 0; x + 16 <= width; x += 16, at += step) {
    const BYTE* p = ink + static_cast<SIZE_T>(x) * 4;
    if (grey) {
      StoreDots16(TopBits16(p, 0), mode, k, at);
    } else {
      StoreDots16(TopBits16(p, 0), mode, y, at);
      StoreDots16(TopBits16(p, 1), mode, m, at);
      StoreDots16(TopBits16(p, 2), mode, c, at);
      StoreDots16(TopBits16(p, 3), mode, k, at);
    }
  }
  return x;
}
#else
DWORD PackRow16(const BYTE*, DWORD, DWORD, BYTE*, BYTE*, BYTE*, BYTE*, bool) { return 0; }
#endif

}  // namespace

int ReverseByteBits(BYTE* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  for (int i = 0; i < count; ++i) buffer[i] = kReverse[buffer[i]];
  return count;
}

void PackDotsToPlaneRows(SorterDC* dc, const BYTE* cmyk, BYTE* yellow, BYTE* magenta, BYTE* cyan, BYTE* black,
                         DWORD firstRow, DWORD rowCount) {
  const DWORD mode = dc->JobInfo.CMSSettings.CMSBitMode & 3;
  const bool grey = dc->JobInfo.CMSSettings.MonoMode != 0;
  const DWORD width = dc->wBandWidth, height = dc->wBandHeight;
  const DWORD rowBytes = static_cast<DWORD>(((static_cast<ULONG64>(width) << mode) + 31) / 32 * 4);
  if (!cmyk || !black || (!grey && (!yellow || !magenta || !cyan))) return;
  if (firstRow >= height) return;
  const DWORD lastRow = rowCount < height - firstRow ? firstRow + rowCount : height;
  // Only the rows of the band that lie on the page get dots; every other byte of the planes is
  // cleared: the rows past the page and, in each row, the bytes past its last dot.
  const DWORD first = static_cast<DWORD>(dc->wCurBandNo) * height;
  const DWORD pageRows = dc->PageInfo.wPageHeight;
  const DWORD end = first > pageRows ? first : first + height < pageRows ? first + height : pageRows;
  const DWORD rows = end - first;
  const DWORD used = static_cast<DWORD>(((static_cast<ULONG64>(width) << mode) + 7) / 8);
  BYTE* const planes[4] = {yellow, magenta, cyan, black};
  for (DWORD row = firstRow; row < lastRow; ++row) {
    const SIZE_T at = static_cast<SIZE_T>(row) * rowBytes;
    if (row >= rows) {
      for (int i = grey ? 3 : 0; i < 4; ++i) memset(planes[i] + at, 0, rowBytes);
      continue;
    }
    const BYTE* ink = cmyk + static_cast<SIZE_T>(row - firstRow) * width * 4;
    BYTE* y = grey ? nullptr : yellow + at;
    BYTE* m = grey ? nullptr : magenta + at;
    BYTE* c = grey ? nullptr : cyan + at;
    const DWORD from = PackRow16(ink, width, mode, y, m, c, black + at, grey);
    if (mode == 0)
      PackRow1(ink, from, width, y, m, c, black + at, grey);
    else
      PackRowN(ink, from, width, mode, y, m, c, black + at, grey);
    for (int i = grey ? 3 : 0; i < 4; ++i) memset(planes[i] + at + used, 0, rowBytes - used);
  }
}

void PackDotsToPlanes(SorterDC* dc, const BYTE* cmyk, BYTE* yellow, BYTE* magenta, BYTE* cyan, BYTE* black) {
  PackDotsToPlaneRows(dc, cmyk, yellow, magenta, cyan, black, 0, dc->wBandHeight);
}
