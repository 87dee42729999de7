// The display-list interpreter: reads the 8-byte commands of the page's "Meta Command" stream band
// after band, runs each drawing command into the band buffer and, at every band end, writes the
// band (drawn bands through the band end, bands without drawing as blank bands) to its ring slot.
//
// Every band of the page reaches its own slot exactly once: blank bands may be booked and written
// later (just before the next drawn band, or at the end), but never dropped. On a band worker the
// same loop runs over the worker's share of the bands (see rasteriser.cpp).
#include <cstring>

#include "rasteriser.h"
#include "../job/sorterdc.h"
#include "../rasgraf/rasgraf.h"

namespace {

bool IsPosterCode(WORD code) { return code == 12 || code == 22 || code == 33 || code == 44; }

bool Failed(SorterDC* dc) {
  if (dc->dwPageFailed) dc->ras.bOutputOk = 0;
  return !dc->ras.bOutputOk;
}

// Writes band `band` without drawing: white through the band end when the job replaces white
// (from the white buffer, so that a drawn band waiting in the band buffer stays intact), else as
// an empty band.
bool WriteBlankBand(SorterDC* dc, WORD band) {
  RasterState& ras = dc->ras;
  const WORD current = dc->wCurBandNo;
  dc->wCurBandNo = band;
  if (RasWhiteReplacement(dc) && ras.lpWhiteBuf) {
    // The band end may change the buffer it is given: it is made white for every band.
    memset(ras.lpWhiteBuf, 0xFF, ras.dwBandBytes);
    DWORD* drawn = ras.lpBandBuf;
    ras.lpBandBuf = ras.lpWhiteBuf;
    RAS_BANDEND(dc, ras.dwPlaneLineBytes, dc->wBandHeight, ras.dwPlaneBytes, ras.dwBandPixels, 1);
    ras.lpBandBuf = drawn;
  } else {
    const WORD pending = ras.wBlankBandsPending;
    ras.wBlankBandsPending = 1;
    RAS_PrevQZVEMPTYBANDS(dc);
    ras.wBlankBandsPending = pending;
  }
  dc->wCurBandNo = current;
  return !Failed(dc);
}

// A band worker does not write the page's last band: it keeps it for the join (rasteriser.cpp).
bool HoldsLastBand(SorterDC* dc, bool drawn, WORD objectType) {
  RasterState& ras = dc->ras;
  if (!ras.bWorker || dc->wCurBandNo + 1u != dc->wBandsInPage) return false;
  ras.bLastBandHeld = 1;
  ras.bHeldDrawn = drawn ? 1 : 0;
  ras.wHeldObjectType = objectType;
  return true;
}

// Writes the booked blank bands, which lie just before the current band.
bool FlushPendingBands(SorterDC* dc) {
  RasterState& ras = dc->ras;
  while (ras.wBlankBandsPending) {
    const WORD band = static_cast<WORD>(dc->wCurBandNo - ras.wBlankBandsPending);
    --ras.wBlankBandsPending;
    if (!WriteBlankBand(dc, band)) return false;
  }
  return true;
}

// The current band, drawn or blank, written now (or held by a worker when it is the page's last).
bool WriteCurrentBand(SorterDC* dc, bool drawn, WORD objectType) {
  RasterState& ras = dc->ras;
  if (HoldsLastBand(dc, drawn, objectType)) {
    // The worker does the band's work; only its slot waits for the join.
    if (!drawn) return true;
    ras.bHoldSlot = 1;
    RAS_BANDEND(dc, ras.dwPlaneLineBytes, dc->wBandHeight, ras.dwPlaneBytes, ras.dwBandPixels, objectType);
    ras.bHoldSlot = 0;
    return !Failed(dc);
  }
  if (!drawn) return WriteBlankBand(dc, dc->wCurBandNo);
  RAS_BANDEND(dc, ras.dwPlaneLineBytes, dc->wBandHeight, ras.dwPlaneBytes, ras.dwBandPixels, objectType);
  return !Failed(dc);
}

// Ends a poster tile whose last band has just been written: closes the tile in the ring. 1 when
// it was the page's last tile.
int EndPosterTile(SorterDC* dc) {
  RasterState& ras = dc->ras;
  ras.bLastBandOfTile = 0;
  const WORD band = dc->wCurBandNo;
  DWORD position = 0;
  const BOOL ok = SendPageEnd(dc, &position);
  dc->wCurBandNo = band;
  if (!ok) {
    ras.bOutputOk = 0;
    return 0;
  }
  ++dc->poster.wCounter;
  return dc->poster.wCounter >= dc->poster.wCount ? 1 : 0;
}

}  // namespace

BOOL RasWriteHeldBand(SorterDC* dc) {
  RasterState& ras = dc->ras;
  if (!ras.bLastBandHeld) return TRUE;
  ras.bLastBandHeld = 0;
  ras.bWorker = 0;
  dc->wCurBandNo = static_cast<WORD>(dc->wBandsInPage - 1);
  bool ok;
  if (ras.bHeldCoded) {
    ok = RasWriteHeldSlot(dc) && !Failed(dc);
  } else {
    ok = WriteCurrentBand(dc, ras.bHeldDrawn != 0, ras.wHeldObjectType);
  }
  dc->wCurBandNo = dc->wBandsInPage;
  return ok;
}

DWORD RasBandMark(const SorterDC* dc, DWORD band) {
  DWORD mark = 0;
  if (dc->PageInfo.wDepthCode & PAGE_DEPTH_MARK_ALL_BANDS)
    mark = 1;
  else if (dc->lpBandTable && band < dc->dwBandTableRows && band < META_MAX_BANDS)
    mark = dc->lpBandTable[band].BandMark;
  if (IsPosterCode(dc->JobInfo.PosterCode)) mark = 1;
  if (dc->cfg.dwOpenMultiObj == 0) mark = 1;
  return mark;
}

int GetBandsData(SorterDC* dc, WORD budget) {
  RasterState& ras = dc->ras;
  RasterStream& meta = dc->streams[META_STREAM_COMMAND];
  const WORD bandCount = dc->wBandsInPage;
  const WORD h = dc->wBandHeight;
  const bool poster = IsPosterCode(dc->JobInfo.PosterCode);
  const bool booklet = DocStyle(dc) == 3;
  const DWORD compressMode = dc->cfg.dwCompressMode;
  const bool keepCompatible = dc->cfg.dwKeepCompatible == 1;
  // The last band (exclusive) of this call: a worker's share, or the whole page.
  const DWORD shareEnd = ras.bWorker ? ras.dwFirstBand + ras.dwWorkerBands : bandCount;
  const DWORD lastBand = shareEnd < bandCount ? shareEnd : bandCount;

  int result = 0;
  bool skip = (dc->cfg.dwPerformanceFlag & 1) != 0;
  bool hasCmd = false;
  // The band's ObjectType so far, kept in the context where the drawing commands can see it.
  WORD& objectType = ras.wObjectType;
  objectType = 2;
  DWORD processed = 0;

  RasComputeBandSizes(dc);
  ras.bRop = RasBandMark(dc, dc->wCurBandNo);
  ras.bPatternIndexBuilt = 0;
  ras.bLastBandOfTile = 0;

  // Writes blank every band from the current one to the end of this call's share (after a
  // failed command, or when the stream ended early). Returns -1 to go on, else the call's result.
  auto writeRestBlank = [&](bool counted) -> int {
    if (!FlushPendingBands(dc)) return 0;
    while (dc->wCurBandNo < lastBand) {
      if (!WriteCurrentBand(dc, false, 1)) return 0;
      ras.wLinePos = static_cast<WORD>(ras.wLinePos + h);
      ++dc->wCurBandNo;
      if (counted) ++processed;
      if (poster && ras.bLastBandOfTile) return EndPosterTile(dc);
    }
    return -1;
  };

  while (!ras.bEndOfList && processed < budget && dc->wCurBandNo < lastBand) {
    // A command is fetched only when all its eight bytes lie in the stream (it ends in a
    // four-byte trailer).
    if (!meta.pData || meta.dwPos > meta.dwSize || meta.dwSize - meta.dwPos < RAS_COMMAND_BYTES) {
      ras.bEndOfList = 1;
      break;
    }
    const BYTE* cmd = meta.pData + meta.dwPos;
    meta.dwPos += RAS_COMMAND_BYTES;
    if (meta.dwSize - meta.dwPos < RAS_COMMAND_BYTES) ras.bEndOfList = 1;
    const BYTE op = cmd[0];

    // Bands above the current poster tile are passed over.
    if (poster && static_cast<DWORD>(dc->wCurBandNo) * h + h < dc->poster.wY) {
      if (op == MCMD_OP_BANDEND) {
        ++dc->wCurBandNo;
        ras.bRop = RasBandMark(dc, dc->wCurBandNo);
      }
      continue;
    }

    switch (op) {
      case MCMD_OP_COLOR_ROP:
        DbgLogView(dc, 0, "Rdr: GetBandsData MCMD_OP_COLOR_ROP\n");
        if (!skip) result = McmdColorRop(dc, cmd);
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_COLOR_ROP -- end\n");
        break;
      case MCMD_OP_BITBLT:
        DbgLogView(dc, 0, "Rdr: GetBandsData MCMD_OP_BITBLT\n");
        if (!skip) {
          result = McmdBitBlt(dc, cmd);
          hasCmd = true;
          objectType = 0;
        }
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_BITBLT -- end\n");
        break;
      case MCMD_OP_PIXEL:
      case MCMD_OP_SCANLINE0:
      case MCMD_OP_SCANLINE1:
      case MCMD_OP_RECTANGLE: {
        static constexpr const char* kNames[] = {"PIXEL", "SCANLINE0", "SCANLINE1", "", "RECTANGLE"};
        const char* name = kNames[(op >> 4) - 3];
        DbgLogView(dc, op == MCMD_OP_RECTANGLE ? 5 : 0, "Rdr: GetBandsData MCMD_OP_%s\n", name);
        if (!skip) {
          result = op == MCMD_OP_PIXEL       ? McmdPixel(dc, cmd)
                   : op == MCMD_OP_SCANLINE0 ? McmdScanline0(dc, cmd)
                   : op == MCMD_OP_SCANLINE1 ? McmdScanline1(dc, cmd)
                                             : McmdRectangle(dc, cmd);
          hasCmd = true;
          if (objectType == 2) objectType = 1;
        }
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_%s -- end\n", name);
        break;
      }
      case MCMD_OP_VERTLINE:
        // Nothing is drawn, but the band counts as drawn.
        DbgLogView(dc, 0, "Rdr: GetBandsData MCMD_OP_VERTLINE\n");
        hasCmd = true;
        result = 1;
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_VERTLINE -- end\n");
        break;
      case MCMD_OP_BANDEND: {
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_BANDEND\n");
        result = 1;
        if (hasCmd) {
          if (compressMode == 2) DbgLogView(dc, 3, "Rdr: GetBandsData MCMD_OP_BANDEND QZV_COMPRESSED HasCmd %d\n", 1);
          const WORD pending = ras.wBlankBandsPending;
          if (!FlushPendingBands(dc)) return 0;
          if (!WriteCurrentBand(dc, true, objectType)) return 0;
          ras.bBandSent = 1;
          ras.wLinePos = static_cast<WORD>(ras.wLinePos + (pending + 1u) * h);
          objectType = 2;
        } else {
          // Runs of blank bands are booked and written together where the coder allows it; the
          // page's last band and the bands of a poster tile are written at once.
          const bool book = !poster && !booklet && dc->wCurBandNo + 1u < lastBand &&
                            (compressMode == 1 || (compressMode == 2 && !keepCompatible));
          if (book) {
            if (!ras.bBandSent) ras.wTopBlankLines = static_cast<WORD>(ras.wTopBlankLines + h);
            ++ras.wBlankBandsPending;
          } else {
            if (!FlushPendingBands(dc)) return 0;
            if (!WriteCurrentBand(dc, false, objectType)) return 0;
            ras.wLinePos = static_cast<WORD>(ras.wLinePos + h);
          }
        }
        const bool wasDrawn = hasCmd;
        ++dc->wCurBandNo;
        ++processed;
        ras.bRop = RasBandMark(dc, dc->wCurBandNo);
        // A band held for the join keeps its pixels; nothing follows it on this worker.
        if (wasDrawn && !ras.bLastBandHeld) {
          RasWhitenDrawnBand(dc);
          if (ras.bRop == 0 && !ras.bPlanesEmpty) {
            for (int i = 0; i < RAS_PLANES; ++i)
              if (ras.lpPlane[i]) memset(ras.lpPlane[i], 0, ras.dwPlaneBytes);
            ras.bPlanesEmpty = ras.lpPlane[0] && ras.lpPlane[1] && ras.lpPlane[2] && ras.lpPlane[3];
          }
        }
        hasCmd = false;
        DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_BANDEND -- end\n");
        if (poster && ras.bLastBandOfTile) return EndPosterTile(dc);
        break;
      }
      default:
        if (op >= MCMD_OP_TEXT) {
          DbgLogView(dc, 0, "Rdr: GetBandsData MCMD_OP_TEXT\n");
          if (!skip) {
            result = McmdText(dc, cmd);
            hasCmd = true;
          }
          DbgLogView(dc, 5, "Rdr: GetBandsData MCMD_OP_TEXT -- end\n");
        } else {
          // An op code outside the table is passed over.
          DbgLogView(dc, 0, "Rdr: GetBandsData MCMD_OP_TEXT\n");
          result = 1;
        }
        break;
    }

    if (result) {
      result = 1;
      continue;
    }
    // A command failed (or the first command of the call was not run): the rest of the page, or
    // of the worker's share, is written blank.
    skip = true;
    hasCmd = false;
    const int end = writeRestBlank(true);
    if (end >= 0) return end;
    ras.bEndOfList = 1;
    result = 1;
  }

  // Bands the loop did not get to (the stream ended early, or the budget ran out).
  const int end = writeRestBlank(false);
  if (end >= 0) return end;

  if (!ras.bWorker) {
    if (booklet ? (dc->wCurPageNo % 2) == 0 : !poster) {
      DWORD position = 0;
      if (!SendPageEnd(dc, &position)) ras.bOutputOk = 0;
    }
  }
  if (Failed(dc)) return 0;
  DbgLogView(dc, 0, "Rdr: GetBandsData leave\n");
  return result;
}
