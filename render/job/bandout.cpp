// Band output for planes without ink: the band slot of one band (or one poster tile band) with a
// KZ_BAND record and the coded data of each plane, K first.
//
// An empty plane codes to fixed bytes in every compression mode: the two bytes 0xFF 0x02 with
// JBIG, one blank-row byte (0x80) per row with the row-delta coder, and the plane's zero bytes
// when bands go uncoded. The coded path of drawn bands joins here when the band coders exist.
#include <cstring>

#include "sorterdc.h"

namespace {

constexpr BYTE kBlankDeltaRow = 0x80;
constexpr DWORD kMaxPlanes = 4;

// Bytes of one plane row: band width dots of 1 << CMSBitMode bits, in whole 32-bit words.
DWORD PlaneLineBytes(const SorterDC* dc, DWORD width) {
  const DWORD bits = 1u << (dc->JobInfo.CMSSettings.CMSBitMode & 3);
  return static_cast<DWORD>(((static_cast<ULONG64>(width) * bits + 31) >> 5) * 4);
}

bool MonoOutput(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode != 0; }

// The slot of the current band: the band descriptors, then plane K (3) and, for colour output,
// planes 0, 1 and 2, each as a KZ_BAND record followed by the same empty-plane bytes.
BOOL WriteBandSlot(SorterDC* dc, const BYTE* plane, DWORD bytes) {
  const DWORD planes = MonoOutput(dc) ? 1 : kMaxPlanes;
  dc->dwHeaderChk = RING_KIND_BAND;
  dc->dwAllocSize = static_cast<DWORD>(static_cast<ULONG64>(bytes) * kMaxPlanes + KZ_BAND_LEN * planes);
  if (!AllocateShareMEM(dc)) {
    DbgLogView(dc, 0, "Rdr: RAS_BANDEND return due to ERROR\n");
    dc->dwAllocSize = 0;
    dc->dwAllocResult = FALSE;
    dc->dwPageFailed = 1;
    return FALSE;
  }
  SendBandHeader(dc, bytes, bytes, bytes, bytes);
  static constexpr DWORD kOrder[kMaxPlanes] = {KZ_PLANE_K, 0, 1, 2};
  BOOL ok = TRUE;
  for (DWORD i = 0; i < planes && ok; ++i)
    ok = sendKZBandHeader(dc, kOrder[i], bytes) && FillOutData(dc, 5, plane, bytes);
  ok = ok && FillShareMemBlock(dc);
  dc->dwAllocSize = 0;
  if (!ok) dc->dwPageFailed = 1;
  return ok;
}

}  // namespace

BOOL SendEmptyBand(SorterDC* dc) {
  const DWORD rows = CurrentBandLines(dc);
  DWORD bytes = 0;
  HGLOBAL hPlane = nullptr;
  const BYTE* plane = nullptr;
  BYTE deltaRows[RENDER_BAND_HEIGHT_MAX];
  switch (dc->cfg.dwCompressMode) {
    case 2:
      plane = kEmptyJbigPlane;
      bytes = sizeof kEmptyJbigPlane;
      break;
    case 1:
      memset(deltaRows, kBlankDeltaRow, sizeof deltaRows);
      plane = deltaRows;
      bytes = rows < sizeof deltaRows ? rows : sizeof deltaRows;
      break;
    default: {
      const ULONG64 size = static_cast<ULONG64>(PlaneLineBytes(dc, dc->wBandWidth)) * rows;
      if (size > 0x7FFFFFFF) {
        dc->dwPageFailed = 1;
        return FALSE;
      }
      hPlane = GlobalAlloc(GPTR, static_cast<SIZE_T>(size ? size : 1));
      if (!hPlane) {
        DbgOut("Rdr: no memory for a plane of band %d\n", dc->wCurBandNo);
        dc->dwPageFailed = 1;
        return FALSE;
      }
      plane = static_cast<const BYTE*>(hPlane);
      bytes = static_cast<DWORD>(size);
      break;
    }
  }
  // A page keeps its blank mark only while every coded plane is the two-byte empty form.
  if (bytes != sizeof kEmptyJbigPlane) dc->bPageBlank = 0;
  const BOOL ok = WriteBandSlot(dc, plane, bytes);
  if (hPlane) GlobalFree(hPlane);
  return ok;
}

BOOL SendEmptyPosterTile(SorterDC* dc) {
  PosterTile& tile = dc->poster;
  DWORD sent = 0;
  for (WORD band = 0; band < tile.wBands; ++band) {
    const bool last = band + 1u == tile.wBands;
    dc->wCurBandNo = band;
    tile.wBandLines = static_cast<WORD>(last ? tile.wHeight - sent : dc->wBandHeight);
    tile.wBandMark = last ? 2 : (band == 0 ? 1 : 0);
    dc->bPosterLastBand = last ? 1 : 0;
    // Tile bands are always JBIG-coded.
    if (!WriteBandSlot(dc, kEmptyJbigPlane, sizeof kEmptyJbigPlane)) return FALSE;
    sent += dc->wBandHeight;
  }
  tile.wBandMark = 0;
  dc->wCurBandNo = tile.wBands;
  return TRUE;
}
