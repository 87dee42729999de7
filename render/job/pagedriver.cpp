// The page driver: Sorter_PaintAPage turns one page record into the page's slots of the output
// ring (job header on the first page, page header, every band, page end) and, at the end of the
// job, finishes what the job still owes (a blank back side of a two-sided job).
//
// Every size and position of the page record is checked against the bytes that arrived before
// anything is read from it. A page that cannot be produced completely takes back every slot it
// published in this call and its page number, and the call answers 0, so the ring never holds
// part of a page and the driver can send the same page again.
#include <cstring>

#include "../raster/rasteriser.h"
#include "sorterdc.h"

namespace {

WORD RoundUp(DWORD v, DWORD multiple) { return static_cast<WORD>((v + multiple - 1) / multiple * multiple); }

DWORD MicrometresFromDots(DWORD dots) { return (dots * 25400u + 599u) / 600u; }

// Poster layout: tiles across and the number of tiles.
void PosterGrid(WORD code, DWORD* across, DWORD* tiles) {
  switch (code) {
    case POSTER_2: *across = 2; *tiles = 2; break;
    case POSTER_4: *across = 2; *tiles = 4; break;
    case POSTER_9: *across = 3; *tiles = 9; break;
    case POSTER_16: *across = 4; *tiles = 16; break;
    default: *across = 1; *tiles = 1; break;
  }
}

bool Refuse(SorterDC* dc, LPCSTR what) {
  DbgOut("Rdr: page %d refused: %s\n", dc->wCurPageNo + 1, what);
  DbgLogFile(dc, 0, "page refused: %s", what);
  return false;
}

// Checks a page record against the bytes that arrived, before anything of the page is used or
// written: the five streams one after another behind the header, each as long as its
// descriptor's used count and opened by its title, and the band table at the start of
// "Meta Command" within its stream and within the band table's 200 rows.
bool CheckPageRecord(SorterDC* dc, const PageInfo* pageInfo, ULONG64 recordSize) {
  const BYTE* record = reinterpret_cast<const BYTE*>(pageInfo) - offsetof(GDIMETAPAGEHEAD, pageInfo);
  if (recordSize < META_PAGE_HEADER_SIZE) return Refuse(dc, "the record is shorter than its header");
  if ((pageInfo->wSize & ~3u) != PAGE_INFO_SIZE) return Refuse(dc, "its page description has the wrong size");
  ULONG64 offset = META_PAGE_HEADER_SIZE;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const ULONG64 length = PageInfoStream(*pageInfo, MetaStreamId(i)).dwLength;
    if (length < META_STREAM_TITLE_SIZE || length > recordSize - offset)
      return Refuse(dc, "a stream's size does not fit the record that arrived");
    if (memcmp(record + offset, kMetaStreamTitle[i], META_STREAM_TITLE_SIZE) != 0)
      return Refuse(dc, "a stream does not begin with its title");
    if (i == META_STREAM_COMMAND) {
      if (length < META_STREAM_TITLE_SIZE + sizeof(BandTableHead)) return Refuse(dc, "no band table");
      const BYTE count = record[offset + META_STREAM_TITLE_SIZE + 1];
      if (count > META_MAX_BANDS) return Refuse(dc, "its band table holds more than 200 bands");
      if (static_cast<ULONG64>(count) * sizeof(BandTableEntry) > length - META_STREAM_TITLE_SIZE - sizeof(BandTableHead))
        return Refuse(dc, "its band table runs past its stream");
    }
    offset += length;
  }
  return true;
}

// Binds the five streams that follow the page header and checks their titles. The streams lie
// one after another in the record's order, each as long as its descriptor's used count.
bool BindStreams(SorterDC* dc, const BYTE* record, ULONG64 recordSize) {
  const PageInfo& info = dc->PageInfo;
  ULONG64 offset = META_PAGE_HEADER_SIZE;
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const StreamDescriptor& d = PageInfoStream(info, MetaStreamId(i));
    const ULONG64 length = d.dwLength;
    if (length < META_STREAM_TITLE_SIZE || length > recordSize - offset)
      return Refuse(dc, "a stream's size does not fit the record that arrived");
    if (memcmp(record + offset, kMetaStreamTitle[i], META_STREAM_TITLE_SIZE) != 0)
      return Refuse(dc, "a stream does not begin with its title");
    RasterStream& s = dc->streams[i];
    s.pData = const_cast<BYTE*>(record + offset);
    s.dwSize = d.dwLength;
    s.dwPos = META_STREAM_TITLE_SIZE;
    StreamDescriptor& copy = PageInfoStream(dc->PageInfo, MetaStreamId(i));
    RecordSetAddress(copy.abAddress, s.pData);
    copy.dwChunkBytes = META_STREAM_TITLE_SIZE;  // the read position, just behind the title
    offset += length;
  }
  return true;
}

// The band width of the page: with the compatible layout the page width (rounded up to 32 dots
// unless it is a multiple of 128), otherwise the drawn area's right edge (or the page width)
// rounded up to 128 dots.
DWORD BandWidth(const SorterDC* dc) {
  const PageInfo& info = dc->PageInfo;
  const DWORD width = info.wPageWidth;
  if (dc->cfg.dwKeepCompatible == 1) return width % 128 == 0 ? width : (width + 31) / 32 * 32;
  if (info.dwDrawnSize != 0 && DocStyle(dc) != 3) {
    const DWORD right = (info.dwDrawnSize >> 16) + (info.dwDrawnOrigin >> 16);
    return (right + 127) / 128 * 128;
  }
  return (width + 127) / 128 * 128;
}

// Copies the page, checks it and sets up the page geometry and the stream state.
bool LoadPage(SorterDC* dc, const PageInfo* pageInfo, ULONG64 recordSize) {
  const BYTE* record = reinterpret_cast<const BYTE*>(pageInfo) - offsetof(GDIMETAPAGEHEAD, pageInfo);
  memcpy(&dc->PageInfo, pageInfo, sizeof(PageInfo));
  dc->PageInfo.wDepthCode = dc->wJobBitDepth;
  if (!BindStreams(dc, record, recordSize)) return false;
  dc->PageInfo.bitPerColor = 2;
  dc->wCurBandNo = 0;
  ++dc->wCurPageNo;

  const PageInfo& info = dc->PageInfo;
  if (info.wPageWidth == 0 || info.wPageHeight == 0) return Refuse(dc, "the page has no width or no height");
  const DWORD bandWidth = BandWidth(dc);
  if (bandWidth > 0xFFFF) return Refuse(dc, "the page is too wide");
  dc->wBandWidth = static_cast<WORD>(bandWidth);

  // The colour set-up runs again when the page's colour settings differ from the last page's.
  const BYTE* setup = reinterpret_cast<const BYTE*>(&info) + offsetof(PageInfo, wColorTransferMode);
  if (!dc->bColorSetupValid || memcmp(setup, dc->abPrevColorSetup, sizeof dc->abPrevColorSetup) != 0 ||
      (DocStyle(dc) == 3 && (dc->wCurPageNo & 1) == 0)) {
    ColorAdjustInit(dc);
    ColorAdjustSetup(dc, info.awChannelGain[0], info.awChannelGain[1], info.awChannelGain[2], info.wBrightness,
                     info.wContrast);
    ColorCacheCtrl(dc, 1, info.wSaturation);
    const DWORD depth = info.wDepthCode & PAGE_DEPTH_MASK;
    HalftoneInit(dc, depth == 1 ? 8 : depth == 4 ? 9 : reinterpret_cast<const BYTE*>(&info)[136]);
    memcpy(dc->abPrevColorSetup, setup, sizeof dc->abPrevColorSetup);
    dc->bColorSetupValid = 1;
  }
  return true;
}

// The band height the page was cut with. The page record gives its band count (its band table's)
// and its height in lines, not the height of its bands: that is the height of 1..256 lines that
// cuts the page into exactly that many bands. Where several heights do, the settings' band height
// is taken when it is one of them (the driver reads the same settings file), else the driver's
// default of 256 lines, else the only one. 0 when no height fits the count, or several fit and
// neither of those is among them: the page's commands could not be placed on their lines.
DWORD PageBandHeight(DWORD pageLines, DWORD bands, DWORD setting) {
  if (bands == 0 || pageLines == 0) return 0;
  auto fits = [&](DWORD h) { return h >= 1 && h <= RENDER_BAND_HEIGHT_MAX && (pageLines + h - 1) / h == bands; };
  if (fits(setting)) return setting;
  if (fits(RENDER_BAND_HEIGHT_DEFAULT)) return RENDER_BAND_HEIGHT_DEFAULT;
  DWORD found = 0, count = 0;
  for (DWORD h = 1; h <= RENDER_BAND_HEIGHT_MAX; ++h)
    if (fits(h)) {
      found = h;
      ++count;
    }
  return count == 1 ? found : 0;
}

// The band table at the start of "Meta Command", and the page's band count and band height, which
// the page record sets and the band table must agree with.
bool LoadBandTable(SorterDC* dc) {
  RasterStream& meta = dc->streams[META_STREAM_COMMAND];
  if (meta.dwSize - meta.dwPos < sizeof(BandTableHead)) return Refuse(dc, "no band table");
  const BYTE count = meta.pData[meta.dwPos + 1];
  if (count > META_MAX_BANDS) return Refuse(dc, "its band table holds more than 200 bands");
  const ULONG64 rows = static_cast<ULONG64>(count) * sizeof(BandTableEntry);
  if (rows > meta.dwSize - meta.dwPos - sizeof(BandTableHead)) return Refuse(dc, "its band table runs past its stream");
  if (!dc->lpBandTable) return Refuse(dc, "no band table buffer");
  memcpy(dc->lpBandTable, meta.pData + meta.dwPos + sizeof(BandTableHead), static_cast<size_t>(rows));
  dc->dwBandTableRows = count;
  meta.dwPos += static_cast<DWORD>(sizeof(BandTableHead) + rows);

  // The job's band count bounds every page's.
  if (count > dc->PageInfo.wBandCount) return Refuse(dc, "its band table holds more bands than its job");
  const DWORD height = PageBandHeight(dc->PageInfo.wPageHeight, count, dc->cfg.dwBandHeight);
  if (height == 0) {
    DbgOut("Rdr: page %d: a band table of %d bands does not cut a page of %d lines into bands of one height\n",
           dc->wCurPageNo, count, dc->PageInfo.wPageHeight);
    return Refuse(dc, "its band table does not agree with its height");
  }
  if (height != dc->cfg.dwBandHeight)
    DbgLogView(dc, 0, "Rdr: page %d was cut in bands of %d lines, BandHeight is %d\n", dc->wCurPageNo, height,
               dc->cfg.dwBandHeight);
  dc->wBandHeight = static_cast<WORD>(height);
  dc->wBandsInPage = count;
  return true;
}

bool SetUpPosterTile(SorterDC* dc) {
  PosterTile& t = dc->poster;
  const WORD code = dc->JobInfo.PosterCode;
  DWORD across, tiles;
  PosterGrid(code, &across, &tiles);
  const DWORD W = dc->PageInfo.wPageWidth, H = dc->PageInfo.wPageHeight;
  const DWORD width = code == POSTER_2 ? (W + 254) / 2 : W / across;
  const DWORD height = code == POSTER_2 ? H : H / across;
  if (width == 0 || height == 0 || width > W) return Refuse(dc, "the page is too small for its poster tiles");
  // Tiles go out in tile bands of the BandHeight setting. A setting that needs more bands than a
  // page may have gives way to the default height, as it does in the driver.
  DWORD bandHeight = dc->cfg.dwBandHeight;
  if (bandHeight == 0 || (height + bandHeight - 1) / bandHeight > META_MAX_BANDS)
    bandHeight = RENDER_BAND_HEIGHT_DEFAULT;
  if ((height + bandHeight - 1) / bandHeight > META_MAX_BANDS)
    return Refuse(dc, "its poster tiles need more than 200 bands");
  t.wCount = static_cast<WORD>(tiles);
  t.wWidth = static_cast<WORD>(width);
  t.wWidth128 = RoundUp(width, 128);
  t.wHeight = static_cast<WORD>(height);
  t.wBandHeight = static_cast<WORD>(bandHeight);
  t.wBands = static_cast<WORD>((height + bandHeight - 1) / bandHeight);
  // The call's place in the page's tile order. A turned page's tiles (but the two of code 12) reach
  // the printer last to first, each whole in the slots after its header: this call takes the tile
  // that comes that many from the end, and it keeps the page number of its place on the page.
  const DWORD sequence = t.wCounter % tiles;
  if (sequence == 0) {
    t.wCounter = 0;
    t.bReversed = dc->wRotate && code != POSTER_2;
  }
  const DWORD k = t.bReversed ? tiles - 1 - sequence : sequence;
  t.wIndex = static_cast<WORD>(k);
  t.nNumberShift = static_cast<SHORT>(static_cast<LONG>(k) - static_cast<LONG>(sequence));
  const DWORD rows = code == POSTER_2 ? 1 : across;
  const DWORD column = k % across, row = k / across;
  t.wX = static_cast<WORD>(column == across - 1 ? W - width : column * width);
  t.wY = static_cast<WORD>(row == rows - 1 ? H - height : row * height);
  t.wEndY = static_cast<WORD>(t.wY + height);
  return true;
}

// A blank page in the current page's place (the back side a two-sided job still owes), built
// from the last page's settings.
BOOL SendEmptyPage(SorterDC* dc) {
  const WORD pageNo = dc->wCurPageNo;
  const DWORD writeIndex = dc->pShareMemBlk->dwWriteIndex;
  dc->wCurPageNo = static_cast<WORD>(pageNo + 1);
  dc->wRotate = 0;
  dc->poster.nNumberShift = 0;
  dc->dwBlankPage = 1;
  dc->dwPageFailed = 0;
  dc->wCurBandNo = 0;
  BOOL ok = PlanPageSlots(dc);
  if (ok) {
    dc->wCurPageStartBlkNo = static_cast<WORD>(dc->dwStartPosition);
    ok = CheckShareMemBlock(dc);
  }
  if (ok) ok = SendOnePage(dc);
  if (ok) {
    dc->dwBlankPage = 1;
    if (IsPosterPage(dc)) {
      // On a poster job the blank side stands for one tile, as its header says: the tile's bands,
      // of the tile's width and tile-band lines, JBIG coded as tiles are.
      PosterTile& t = dc->poster;
      DWORD sent = 0;
      for (dc->wCurBandNo = 0; ok && dc->wCurBandNo < t.wBands; ++dc->wCurBandNo, sent += t.wBandHeight) {
        const bool last = dc->wCurBandNo + 1u == t.wBands;
        t.wBandLines = static_cast<WORD>(last ? t.wHeight - sent : t.wBandHeight);
        t.wBandMark = last ? 2 : (dc->wCurBandNo == 0 ? 1 : 0);
        dc->bPosterLastBand = last ? 1 : 0;
        ok = SendEmptyPosterBand(dc);
      }
      t.wBandMark = 0;
      dc->bPosterLastBand = 0;
    } else {
      for (dc->wCurBandNo = 0; ok && dc->wCurBandNo < dc->wBandsInPage; ++dc->wCurBandNo) ok = SendEmptyBand(dc);
    }
    DWORD position = 0;
    ok = ok && SendPageEnd(dc, &position);
    ok = ok && PageOrderPageDone(dc);
  }
  dc->dwBlankPage = 0;
  if (!ok) {
    WithdrawPageSlots(dc, writeIndex);
    dc->wCurPageNo = pageNo;
    DbgOut("Rdr: the blank page after page %d could not be sent\n", pageNo);
  }
  return ok;
}

}  // namespace

WORD DocStyle(const SorterDC* dc) { return dc->JobInfo.wDocStyle & 0x0F; }

BOOL SendOnePage(SorterDC* dc) {
  DbgOut("Rdr: SendOnePage enter\n");
  DbgLogView(dc, 3, "Rdr: SendOnePage prepare new page header\n");
  SendPageCmd(dc);
  SwapHeaderFields(&dc->PageHead, SWAP_PAGE_HEAD);
  dc->wCurBandNo = 0;
  sendKZPageHeader(dc);
  DbgOut("Rdr: SendOnePage leave\n");
  return dc->dwAllocResult;
}

void SendPageCmd(SorterDC* dc) {
  const PageInfo& info = dc->PageInfo;
  const BYTE* page = reinterpret_cast<const BYTE*>(&info);
  const WORD style = DocStyle(dc);
  const bool poster = IsPosterPage(dc);
  const WORD code = dc->JobInfo.PosterCode;
  GDIPAGEHEAD& h = dc->PageHead;
  memset(&h, 0, sizeof h);
  memcpy(h.tag, "GDIP", 4);
  h.dwSize = sizeof(GDIPAGEHEAD);
  h.bPaperCode = page[138];
  h.bMediaType = dc->bManualDuplex ? 2 : page[148];
  h.bPaperSource = page[160];
  h.bMediaHigh = page[149];
  const DWORD factor = DotFactor(dc);
  if (poster) {
    h.wLineLength = static_cast<WORD>(dc->poster.wWidth128 * factor);
    h.wPageHeight = dc->poster.wHeight;
  } else {
    const DWORD extra = (dc->cfg.dwCompressMode == 1 && !(dc->cfg.dwDebugOpt & DEBUGOPT_RAW_OUTPUT)) ? 32 : 0;
    // A booklet sheet's rows hold its two pages.
    const DWORD dots = style == 3 && dc->booklet.dwSheetDots ? dc->booklet.dwSheetDots : dc->wBandWidth;
    h.wLineLength = static_cast<WORD>((dots + extra) * factor);
    h.wPageHeight = info.wPageHeight;
  }
  for (int i = 0; i < 4; ++i) {
    h.awTopMargin[i] = dc->wRotate ? info.awTopMargin[1] : info.awTopMargin[0];
    h.awLeftMargin[i] = dc->wRotate ? info.awLeftMargin[1] : info.awLeftMargin[0];
  }
  h.bPlanes = 4;
  BYTE flags = PAGEHEAD_ALWAYS;
  if (style != 0) flags |= PAGEHEAD_DUPLEX;
  const WORD pageNo = dc->wCurPageNo;
  // A booklet sheet side goes out with its right page; every second side is a back side.
  if (style == 3 ? pageNo % 4 == 0 : (style != 0 && (pageNo & 1) == 0)) flags |= PAGEHEAD_BACK_SIDE;
  if (!dc->bStyleFlags[0] || dc->bManualDuplex) flags &= ~(PAGEHEAD_DUPLEX | PAGEHEAD_BACK_SIDE);
  if (dc->bManualDuplex && pageNo == 1) flags |= PAGEHEAD_MANUAL_DUPLEX_FIRST;
  if (dc->dwBlankPage || info.dwPageFlags) {
    flags |= PAGEHEAD_BLANK;
    dc->dwBlankPage = 0;
  }
  h.bPageFlags = flags;
  h.wPageNumber = style == 3 ? static_cast<WORD>((pageNo + 1) / 2) : OutputPageNumber(dc);
  h.wBandCount = PageBandCount(dc);
  h.dwPaperWidthUm = MicrometresFromDots(info.wSheetWidth);
  h.dwPaperHeightUm = MicrometresFromDots(info.wSheetHeight);
  if (poster) {
    if (info.wPaperCode == 255 || page[138] == 255) {
      h.dwPaperWidthUm = info.dwPaperWidthUm;
      h.dwPaperHeightUm = info.dwPaperHeightUm;
    } else if (code == POSTER_2) {
      h.dwPaperWidthUm = MicrometresFromDots((info.wSheetWidth + 354u) / 2);
    } else {
      DWORD across, tiles;
      PosterGrid(code, &across, &tiles);
      h.dwPaperWidthUm = MicrometresFromDots(info.wSheetWidth / across);
      h.dwPaperHeightUm = MicrometresFromDots(info.wSheetHeight / across);
    }
  }
  const DWORD bandHeight = dc->wBandHeight ? dc->wBandHeight : 1;
  const DWORD top = info.dwDrawnOrigin & 0xFFFF, drawn = info.dwDrawnSize & 0xFFFF;
  const DWORD firstLines = bandHeight - top % bandHeight;
  const DWORD lastLines = drawn >= firstLines ? (drawn - firstLines) % bandHeight : 0;
  DbgLogView(dc, 0,
             "Rdr: SendPageCmd: page %d band %d of %d:\n\t\t\t\t 1st line %d, last line %d \n\t\t\t\t size %d, type "
             "%d, tray %d\n\t\t\t\t width %dum, height %dum, scanline %d\n",
             h.wPageNumber, dc->wCurBandNo, h.wBandCount, firstLines, lastLines, h.bPaperCode, h.bPaperSource,
             h.bMediaType, h.dwPaperWidthUm, h.dwPaperHeightUm, h.wLineLength);
  if (poster && code == POSTER_2) {
    DbgLogFile(dc, 0, " papaersize = %d", h.bPaperCode);
    DbgLogFile(dc, 0, " wPaperWidthmm = %d,wPaperHeightmm = %d", info.dwPaperWidthUm, info.dwPaperHeightUm);
  }
}

BOOL PaintPage(SorterDC* dc, const PageInfo* pageInfo, ULONG64 recordSize) {
  DbgLogView(dc, 0, "!!!!!!!!!Page Begin!!!!!!!!!!,current ThreadID = %d", GetCurrentThreadId());
  DbgLogFile(dc, 0, "!!!!!!!!!Page Begin!!!!!!!!!!,current ThreadID = %d", GetCurrentThreadId());

  PageOrderJobSetup(dc);
  DbgLogFile(dc, 0, "!!!!!!!!!Page Begin!!!!!!!!!!,duplex = %d", DocStyle(dc));

  // Two-sided printing needs the turn-permitted flag and one of the side flags.
  if (!(dc->bStyleFlags[0] && (dc->bStyleFlags[1] || dc->bStyleFlags[2] || dc->bStyleFlags[3] || dc->bStyleFlags[4])) &&
      DocStyle(dc) != 3)
    dc->JobInfo.wDocStyle = 0;
  const WORD style = DocStyle(dc);
  const bool duplex = style == 1 || style == 2 || style == 4;

  if (!pageInfo) {
    // A job that never produced a page has nothing to finish.
    if (!(dc->dwJobFlags & JOBFLAG_HEADER_SENT)) return TRUE;
    if (duplex && (dc->wCurPageNo & 1) && !dc->bResendStarted) {
      // The last page was a front side: its sheet gets a blank back side.
      dc->dwEndBlank = 1;
      const BOOL ok = SendEmptyPage(dc);
      dc->dwEndBlank = 0;
      if (!ok) return FALSE;
    }
    if (!duplex) DbgLogView(dc, 0, "!!!!!!!!Page End!!!!!!!!Page %d - 1\n", dc->wCurPageNo);
    // Collated copies and held-back manual-duplex pages go out now, as the ring takes them.
    return PageOrderJobEnd(dc);
  }

  if (!JobRecordAccepted(dc)) {
    Refuse(dc, "no job record was accepted for this job");
    return FALSE;
  }
  // A page that does not fit the bytes that arrived is refused before anything goes out.
  if (!CheckPageRecord(dc, pageInfo, recordSize)) return FALSE;

  if (!(dc->dwJobFlags & JOBFLAG_HEADER_SENT)) {
    DbgLogView(dc, 3, "Rdr: Sorter_PaintAPage invoke SendJobHeader\n");
    SendJobHeader(dc, pageInfo);
    if (!dc->dwAllocResult) return FALSE;
    dc->dwJobFlags |= JOBFLAG_HEADER_SENT;
  }

  if (pageInfo->dwSkipMark != 0 && style != 3) return TRUE;

  // A back side whose paper differs from its front's starts a new sheet: the front gets a blank
  // back side first.
  if (duplex && dc->wCurPageNo != 0 && ((dc->wCurPageNo + 1) & 1) == 0) {
    const BYTE* next = reinterpret_cast<const BYTE*>(pageInfo);
    // The kept bytes are those at 138, 148 and 160 of the previous page record.
    if (!SameSheetPaper(LOBYTE(dc->wPrevPaperCode), LOBYTE(dc->wPrevMediaType), LOBYTE(dc->wPrevPaperSource), next[138],
                        next[148], next[160])) {
      if (!SendEmptyPage(dc)) return FALSE;
    }
  }
  const WORD pageNoBeforeLoad = dc->wCurPageNo;
  const DWORD writeIndexAtStart = dc->pShareMemBlk->dwWriteIndex;
  bool styleSaved = false;
  bool published = false;
  bool tileDone = false;
  BOOL result = FALSE;

  do {
    if (!LoadPage(dc, pageInfo, recordSize)) break;
    if (style >= 1 && style <= 4) {
      DuplexPaperCheck(dc);
      styleSaved = true;
    }
    DuplexRotateDecision(dc);
    // A booklet is turned only on the user's request, which, like the turn of other jobs below,
    // holds whether or not the sheet may be turned for its back side.
    if (!dc->bStyleFlags[0] && DocStyle(dc) != 3) dc->wRotate = 0;
    if (dc->JobInfo.bRotate180 && DocStyle(dc) != 3) dc->wRotate ^= 1;
    if (!LoadBandTable(dc)) break;
    if (IsPosterPage(dc) && !SetUpPosterTile(dc)) break;
    const WORD pages = dc->JobInfo.wPagesPerSheet;
    if ((pages == 2 || pages == 6 || pages == 8) && dc->PageInfo.dwNupBinding != 0) dc->wRotate ^= 1;
    // The left page of a booklet sheet only fills the sheet: it takes no slot and sends nothing.
    const bool left = IsBookletLeftPage(dc) != FALSE;
    if (left && !BookletSetup(dc)) {
      Refuse(dc, "no sheet for its booklet page");
      break;
    }
    if (IsBookletRightPage(dc) &&
        (dc->booklet.dwBands != dc->wBandsInPage || dc->booklet.dwBandHeight != dc->wBandHeight ||
         !dc->booklet.hReference)) {
      Refuse(dc, "its bands do not match the left page of its booklet sheet");
      break;
    }
    if (!left) {
      if (!PlanPageSlots(dc)) {
        Refuse(dc, "no memory for its slot plan");
        break;
      }
      dc->wCurPageStartBlkNo = static_cast<WORD>(dc->dwStartPosition);
      if (!CheckShareMemBlock(dc)) break;
      dc->wCurPageStartBlkNo = static_cast<WORD>(RingNext(dc->wCurPageStartBlkNo));
    }

    dc->dwPageFailed = 0;
    published = !left;
    DbgLogView(dc, 0, "Rdr: Sorter_PaintAPage invoke SendOnePage, band mode 2\n");
    if (!left && !SendOnePage(dc)) break;
    BandDumpPageStart(dc);
    DbgLogView(dc, 0, "Rdr: Sorter_PaintAPage invoke Sorter_Raster, band mode 2\n");
    result = Sorter_Raster(dc, 0);
    if (dc->dwPageFailed || (!result && !IsPosterPage(dc))) {
      result = FALSE;
      break;
    }
    // A poster page answers 0 until its last tile; this call's tile is complete.
    tileDone = !result;
    if (result && !left && !PageOrderPageDone(dc)) {
      result = FALSE;
      break;
    }
    dc->wPrevPaperCode = reinterpret_cast<const BYTE*>(&dc->PageInfo)[138];
    dc->wPrevMediaType = reinterpret_cast<const BYTE*>(&dc->PageInfo)[148];
    dc->wPrevPaperSource = reinterpret_cast<const BYTE*>(&dc->PageInfo)[160];
  } while (false);

  if (!result && !tileDone) {
    // The page failed: nothing of it stays in the ring and its number is given back, so that
    // the same page can be sent again.
    if (published) {
      WithdrawPageSlots(dc, writeIndexAtStart);
      DbgOut("Rdr: page %d failed and was taken back from the ring\n", pageNoBeforeLoad + 1);
    }
    dc->wCurPageNo = pageNoBeforeLoad;
  }
  if (!result) DbgLogView(dc, 0, "Rdr: Sorter_PaintAPage result is FALSE, return\n");
  if (styleSaved) {
    dc->JobInfo.wDocStyle = dc->wSavedDocStyle;
    dc->bStyleFlags[0] = dc->bSavedStyleFlag;
  }
  DbgLogView(dc, 3, "!!!!!!!!Page End!!!!!!!!Page %d - 2\n", dc->wCurPageNo);
  DbgLogFile(dc, 0, "!!!!!!!!Page End!!!!!!!!Page %d - 3\n", dc->wCurPageNo);
  return result;
}
