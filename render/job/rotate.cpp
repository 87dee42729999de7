// Turning bit planes by 180 degrees for back sides that the printer takes upside down: a plane read
// backwards byte by byte, with the dots inside each byte reversed (1, 2 or 4 bits a dot), is the
// plane turned. The turned rows then end where they began, at the row's end: realigning moves the
// bytes that carry dots back to the left edge.
#include <cstring>

#include "bandend.h"
#include "sorterdc.h"

namespace {

// Reversal of the dots inside a byte, for 1, 2, 4 and 8 bits a dot.
struct DotReversal {
  BYTE table[4][256];
  DotReversal() {
    for (unsigned mode = 0; mode < 4; ++mode) {
      const unsigned bits = 1u << mode, dots = 8u >> mode, mask = (1u << bits) - 1;
      for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned d = 0; d < dots; ++d) r |= ((v >> (d * bits)) & mask) << ((dots - 1 - d) * bits);
        table[mode][v] = static_cast<BYTE>(r);
      }
    }
  }
};
const DotReversal kReversal;

// One plane of `bytes` bytes turned in place.
void TurnPlane(BYTE* plane, SIZE_T bytes, const BYTE* reverse) {
  if (!plane || bytes == 0) return;
  for (SIZE_T a = 0, b = bytes - 1; a < b; ++a, --b) {
    const BYTE t = reverse[plane[a]];
    plane[a] = reverse[plane[b]];
    plane[b] = t;
  }
  if (bytes % 2) plane[bytes / 2] = reverse[plane[bytes / 2]];
}

DWORD BitMode(const SorterDC* dc) { return dc->JobInfo.CMSSettings.CMSBitMode & 3; }

bool MonoOutput(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode != 0; }

}  // namespace

void Rotate180Band(SorterDC* dc) {
  RasterState& ras = dc->ras;
  const ULONG64 bytes = static_cast<ULONG64>(ras.dwPlaneLineBytes) * dc->wBandHeight;
  if (bytes > ras.dwPlaneSize) return;
  const BYTE* reverse = kReversal.table[BitMode(dc)];
  for (int i = 0; i < RAS_PLANES; ++i)
    if (i == RAS_PLANE_BLACK || !MonoOutput(dc)) TurnPlane(ras.lpPlane[i], static_cast<SIZE_T>(bytes), reverse);
}

void Rotate180Tile(SorterDC* dc) {
  RasterState& ras = dc->ras;
  const ULONG64 rowBytes = ((static_cast<ULONG64>(dc->poster.wWidth128) << BitMode(dc)) + 7) / 8;
  const ULONG64 bytes = rowBytes * dc->poster.wHeight;
  if (bytes > ras.dwTilePlaneSize) return;
  const BYTE* reverse = kReversal.table[BitMode(dc)];
  for (int i = 0; i < RAS_PLANES; ++i)
    if (i == RAS_PLANE_BLACK || !MonoOutput(dc)) TurnPlane(ras.lpTilePlane[i], static_cast<SIZE_T>(bytes), reverse);
}

void Rotate180SheetBand(SorterDC* dc) {
  const BookletSheet& b = dc->booklet;
  if (dc->wCurBandNo >= b.dwBands || b.dwLineBytes == 0) return;
  const ULONG64 bytes = static_cast<ULONG64>(b.dwLineBytes) * b.dwBandHeight;
  const SIZE_T at = static_cast<SIZE_T>(dc->wCurBandNo) * static_cast<SIZE_T>(bytes);
  const BYTE* reverse = kReversal.table[BitMode(dc)];
  // The sheet's rows are filled up to the right page's end: its start (the half less the pad)
  // and its width at the job's dot depth.
  const ULONG64 pageBytes = ((static_cast<ULONG64>(dc->PageInfo.wPageWidth) << BitMode(dc)) + 7) / 8;
  ULONG64 used = static_cast<ULONG64>(b.dwHalfBytes) - b.dwPadBytes + pageBytes;
  if (used > b.dwLineBytes) used = b.dwLineBytes;
  for (int i = 0; i < RAS_PLANES; ++i) {
    if (!b.lpPlane[i] || (i != RAS_PLANE_BLACK && MonoOutput(dc))) continue;
    TurnPlane(b.lpPlane[i] + at, static_cast<SIZE_T>(bytes), reverse);
    AlignBufferLines(b.lpPlane[i] + at, b.dwBandHeight, b.dwLineBytes, static_cast<DWORD>(used));
  }
}

void AlignBufferLines(BYTE* buffer, DWORD rows, DWORD rowBytes, DWORD usedBytes) {
  if (!buffer || usedBytes >= rowBytes) return;
  const DWORD shift = rowBytes - usedBytes;
  for (DWORD r = 0; r < rows; ++r) {
    BYTE* row = buffer + static_cast<SIZE_T>(r) * rowBytes;
    memmove(row, row + shift, usedBytes);
    memset(row + usedBytes, 0, shift);
  }
}

void AlignRotatedLines(SorterDC* dc) {
  RasterState& ras = dc->ras;
  const DWORD rowBytes = ras.dwPlaneLineBytes;
  if (static_cast<ULONG64>(rowBytes) * dc->wBandHeight > ras.dwPlaneSize) return;
  // The bytes of a row that the page's dots reach.
  const DWORD used = static_cast<DWORD>(((static_cast<ULONG64>(dc->PageInfo.wPageWidth) << BitMode(dc)) + 7) / 8);
  for (int i = 0; i < RAS_PLANES; ++i)
    if (i == RAS_PLANE_BLACK || !MonoOutput(dc)) AlignBufferLines(ras.lpPlane[i], dc->wBandHeight, rowBytes, used);
}
