// SEAM: the band end, until the job side's band-end pipeline is built. This one takes the built-in
// colour path for every band (the colour-management library is not called yet): the band
// enhancements, the built-in colour transfer, the plane packing, the coding of each plane in the
// job's compression mode and the band's slot. Poster pages go out as empty tiles (the tile
// planes are not filled yet), once the band that holds the tile's last line has ended. Turned
// back sides, booklet sheets and the debug dumps belong to the pipeline too and are not done here.
#include <cstring>

#include "../job/jbig.h"
#include "../job/rowdelta.h"

#include "enhance.h"
#include "rasteriser.h"
#include "../job/sorterdc.h"

namespace {

// A poster page's bands build the current tile; the tile is written when the band that holds its
// last line ends.
void PosterBand(SorterDC* dc) {
  const DWORD end = (dc->wCurBandNo + 1u) * dc->wBandHeight;
  if (dc->ras.bLastBandOfTile || end < dc->poster.wEndY) return;
  const WORD band = dc->wCurBandNo;
  SendEmptyPosterTile(dc);
  dc->wCurBandNo = band;
  dc->ras.bLastBandOfTile = 1;
}

// Codes `rows` rows of one plane into out (at most capacity bytes). Returns the coded size, or
// ~0 when it does not fit.
DWORD CodePlane(SorterDC* dc, const BYTE* plane, DWORD lineBytes, DWORD rows, DWORD pixels, BYTE* out,
                DWORD capacity) {
  const ULONG64 raw = static_cast<ULONG64>(lineBytes) * rows;
  switch (dc->cfg.dwCompressMode) {
    case 2: {
      const DWORD n = JbigEncodePlane(dc, plane, out, capacity, static_cast<LONG>(lineBytes * 8), static_cast<LONG>(rows));
      return n == JBIG_NO_ROOM || n == 0 ? ~0u : n;
    }
    case 1: {
      const DWORD n = RowDeltaEncode(plane, out, capacity, lineBytes, rows, pixels);
      return n == ROWDELTA_NO_ROOM ? ~0u : n;
    }
    default:
      if (raw > capacity) return ~0u;
      memcpy(out, plane, static_cast<size_t>(raw));
      return static_cast<DWORD>(raw);
  }
}

void Fail(SorterDC* dc) {
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND return due to ERROR\n");
  dc->dwAllocSize = 0;
  dc->dwPageFailed = 1;
}

}  // namespace

void RAS_BANDEND(SorterDC* dc, DWORD lineBytes, DWORD rows, DWORD planeBytes, DWORD pixels, WORD) {
  RasterState& ras = dc->ras;
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND enter, wBits %d, bRop %d, wNup %d\n",
             1 << (dc->JobInfo.CMSSettings.CMSBitMode & 3), ras.bRop, dc->JobInfo.PosterCode);
  DbgLogView(dc, 0, "Rdr: current thread is  %d, and curBandNo is %d\n", GetCurrentThreadId(), dc->wCurBandNo);
  if (IsPosterPage(dc)) {
    PosterBand(dc);
    return;
  }
  if (!ras.lpBandBuf || !ras.lpCmykBuf || !ras.lpPlane[0] || planeBytes > ras.dwPlaneSize) {
    Fail(dc);
    return;
  }
  if (!ras.bColorSelected) {
    SelectColorTransfer(&ras.color, dc->PageInfo.wColorTransferMode, dc->JobInfo.CMSSettings.MonoMode);
    ras.bColorSelected = 1;
  }
  BandEnhance(dc, ras.lpBandBuf);
  ColorTransferBand(&ras.color, ras.lpBandBuf, ras.lpCmykBuf, dc->wBandWidth, dc->wBandHeight);
  PackDotsToPlanes(dc, ras.lpCmykBuf, ras.lpPlane[RAS_PLANE_YELLOW], ras.lpPlane[RAS_PLANE_MAGENTA],
                   ras.lpPlane[RAS_PLANE_CYAN], ras.lpPlane[RAS_PLANE_BLACK]);

  // The last band of the page carries only the page's remaining rows. The coded planes go one
  // after another into the band buffer, whose pixels are no longer needed.
  const DWORD lines = CurrentBandLines(dc) < rows ? CurrentBandLines(dc) : rows;
  const bool mono = dc->JobInfo.CMSSettings.MonoMode != 0;
  // Sent K first, then cyan, magenta and yellow as printer planes 0, 1 and 2.
  static constexpr int kOrder[RAS_PLANES] = {RAS_PLANE_BLACK, RAS_PLANE_CYAN, RAS_PLANE_MAGENTA, RAS_PLANE_YELLOW};
  static constexpr DWORD kPrinterPlane[RAS_PLANES] = {KZ_PLANE_K, 0, 1, 2};
  const DWORD planes = mono ? 1 : RAS_PLANES;
  BYTE* out = reinterpret_cast<BYTE*>(ras.lpBandBuf);
  DWORD used = 0, size[RAS_PLANES] = {};
  const BYTE* coded[RAS_PLANES] = {};
  for (DWORD i = 0; i < planes; ++i) {
    const DWORD n = CodePlane(dc, ras.lpPlane[kOrder[i]], lineBytes, lines, pixels, out + used, ras.dwBandBufSize - used);
    if (n == ~0u) {
      Fail(dc);
      return;
    }
    coded[i] = out + used;
    size[i] = n;
    used += n;
    if (n != sizeof kEmptyJbigPlane) dc->bPageBlank = 0;
  }

  dc->dwHeaderChk = RING_KIND_BAND;
  dc->dwAllocSize = used + KZ_BAND_LEN * planes;
  if (!AllocateShareMEM(dc)) {
    dc->dwAllocResult = FALSE;
    Fail(dc);
    return;
  }
  // Sizes of cyan, magenta, yellow and black.
  SendBandHeader(dc, mono ? 0 : size[1], mono ? 0 : size[2], mono ? 0 : size[3], size[0]);
  BOOL ok = TRUE;
  for (DWORD i = 0; i < planes && ok; ++i)
    ok = sendKZBandHeader(dc, kPrinterPlane[i], size[i]) && FillOutData(dc, 5, coded[i], size[i]);
  ok = ok && FillShareMemBlock(dc);
  dc->dwAllocSize = 0;
  if (!ok) dc->dwPageFailed = 1;
  // The next band starts from empty planes.
  for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, static_cast<size_t>(lineBytes) * rows);
}

void RAS_PrevQZVEMPTYBANDS(SorterDC* dc) {
  const WORD current = dc->wCurBandNo;
  const WORD count = dc->ras.wBlankBandsPending;
  for (WORD i = 0; i < count && !dc->dwPageFailed; ++i) {
    dc->wCurBandNo = static_cast<WORD>(current + 1 - count + i);
    if (IsPosterPage(dc))
      PosterBand(dc);
    else
      SendEmptyBand(dc);
  }
  dc->wCurBandNo = current;
}
