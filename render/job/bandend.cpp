// The band-end pipeline: the rasteriser hands every finished band here, on the thread that rendered
// it. A drawn band goes through the band enhancements, the colour conversion and screening (the
// colour library when the job has it, the built-in transfer and packing otherwise), the turn of a
// back side, the coding of each plane in the page's compression mode and the band's ring slot;
// bands without drawing are written as empty bands; poster pages collect their bands into the
// current tile, which goes out, JBIG coded in tile bands, once its last line has been reached.
//
// Every band of a page gets its own slot: K first (band record plane 3), then for colour output
// the cyan, magenta and yellow planes as planes 0, 1 and 2 (the plane buffers P2, P1 and P0); a
// mono-output job sends the K plane only. A band that cannot be written fails the page
// (dwPageFailed), which the page driver then takes back whole.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../raster/enhance.h"
#include "../raster/rasteriser.h"
#include "bandend.h"
#include "cmsblocks.h"
#include "jbig.h"
#include "rowdelta.h"
#include "sorterdc.h"
#include "wordcoder.h"

namespace {

constexpr DWORD kMaxPlanes = 4;

// The plane buffers in the order they are sent, and the numbers the band records give them.
constexpr int kSendOrder[kMaxPlanes] = {RAS_PLANE_BLACK, RAS_PLANE_CYAN, RAS_PLANE_MAGENTA, RAS_PLANE_YELLOW};
constexpr DWORD kPrinterPlane[kMaxPlanes] = {KZ_PLANE_K, 0, 1, 2};

DWORD BitMode(const SorterDC* dc) { return dc->JobInfo.CMSSettings.CMSBitMode & 3; }
DWORD WBits(const SorterDC* dc) { return 1u << BitMode(dc); }
bool MonoOutput(const SorterDC* dc) { return dc->JobInfo.CMSSettings.MonoMode != 0; }
DWORD PlanesSent(const SorterDC* dc) { return MonoOutput(dc) ? 1 : kMaxPlanes; }
bool IsLastBand(const SorterDC* dc) { return dc->wCurBandNo + 1u >= dc->wBandsInPage; }

// Bytes of a plane row of `dots` dots: whole 32-bit words.
DWORD RowBytes(const SorterDC* dc, DWORD dots) {
  return static_cast<DWORD>((((static_cast<ULONG64>(dots) << BitMode(dc)) + 31) >> 5) * 4);
}

void FailBand(SorterDC* dc) {
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND return due to ERROR\n");
  dc->dwAllocSize = 0;
  dc->dwAllocResult = FALSE;
  dc->dwPageFailed = 1;
}

// The slot of the current band: the band descriptors, then for each plane sent (in send order) a
// KZ_BAND record followed by its coded bytes.
bool WriteBandSlot(SorterDC* dc, const BYTE* const data[kMaxPlanes], const DWORD size[kMaxPlanes]) {
  const DWORD planes = PlanesSent(dc);
  ULONG64 total = static_cast<ULONG64>(KZ_BAND_LEN) * planes;
  for (DWORD i = 0; i < planes; ++i) total += size[i];
  if (total > 0x7FFFFFFF) {
    FailBand(dc);
    return false;
  }
  dc->dwHeaderChk = RING_KIND_BAND;
  dc->dwAllocSize = static_cast<DWORD>(total);
  if (!AllocateShareMEM(dc)) {
    FailBand(dc);
    return false;
  }
  const bool mono = MonoOutput(dc);
  // The descriptors count cyan, magenta, yellow and black.
  SendBandHeader(dc, mono ? 0 : size[1], mono ? 0 : size[2], mono ? 0 : size[3], size[0]);
  BOOL ok = TRUE;
  for (DWORD i = 0; i < planes && ok; ++i)
    ok = sendKZBandHeader(dc, kPrinterPlane[i], size[i]) && FillOutData(dc, 5, data[i], size[i]);
  ok = ok && FillShareMemBlock(dc);
  dc->dwAllocSize = 0;
  if (!ok) dc->dwPageFailed = 1;
  return ok != FALSE;
}

}  // namespace

DWORD RasCodePlane(const SorterDC* dc, DWORD mode, const BYTE* plane, DWORD lineBytes, DWORD rows, DWORD pixels, BYTE* out,
                DWORD capacity) {
  switch (mode) {
    case 2: {
      const DWORD n = JbigEncodePlane(dc, plane, out, capacity, static_cast<LONG>(lineBytes * 8), static_cast<LONG>(rows));
      return n == JBIG_NO_ROOM ? 0 : n;
    }
    case 1: {
      const DWORD n = RowDeltaEncode(plane, out, capacity, lineBytes, rows, pixels);
      return n == ROWDELTA_NO_ROOM ? 0 : n;
    }
    default: {
      const ULONG64 raw = static_cast<ULONG64>(lineBytes) * rows;
      if (raw == 0 || raw > capacity) return 0;
      memcpy(out, plane, static_cast<size_t>(raw));
      return static_cast<DWORD>(raw);
    }
  }
}

namespace {

// A page keeps its blank mark only while every coded plane is the two-byte empty form.
void NoteInk(SorterDC* dc, const DWORD size[kMaxPlanes]) {
  for (DWORD i = 0; i < PlanesSent(dc); ++i)
    if (size[i] != sizeof kEmptyJbigPlane) dc->bPageBlank = 0;
}

// ---- Colour -------------------------------------------------------------------------------------

// The part of a band that holds anything but paper: columns [x0, x1) and rows [y0, y1); y0 == y1
// when the band is all paper.
struct DrawnArea {
  DWORD x0, x1, y0, y1;
};

// Four pixels of paper.
inline bool FourPaper(const DWORD* p) {
  unsigned long long a, b;
  memcpy(&a, p, 8);
  memcpy(&b, p + 2, 8);
  return (a & b) == ~0ull;
}

// Sixteen pixels of paper.
inline bool SixteenPaper(const DWORD* p) {
#if defined(__SSE2__)
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i all = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                    _mm_and_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_set1_epi32(-1))) == 0xFFFF;
#else
  return FourPaper(p) && FourPaper(p + 4) && FourPaper(p + 8) && FourPaper(p + 12);
#endif
}

bool RowIsPaper(const DWORD* row, DWORD pixels) {
  DWORD x = 0;
  for (; x + 16 <= pixels; x += 16) {
    DWORD all = RAS_PAPER;
    for (DWORD k = 0; k < 16; ++k) all &= row[x + k];
    if (all != RAS_PAPER) return false;
  }
  for (; x < pixels; ++x)
    if (row[x] != RAS_PAPER) return false;
  return true;
}

// Looks at each paper pixel about once: rows from the top and the bottom until one is drawn, then
// each row in between from its ends inwards until it reaches the columns already known drawn.
DrawnArea FindDrawnArea(const DWORD* pixels, DWORD width, DWORD rows) {
  DrawnArea a{0, 0, 0, 0};
  DWORD top = 0;
  while (top < rows && RowIsPaper(pixels + static_cast<SIZE_T>(top) * width, width)) ++top;
  if (top == rows) return a;
  DWORD bottom = rows;
  while (bottom > top + 1 && RowIsPaper(pixels + static_cast<SIZE_T>(bottom - 1) * width, width)) --bottom;
  DWORD left = width, right = 0;
  for (DWORD y = top; y < bottom; ++y) {
    const DWORD* row = pixels + static_cast<SIZE_T>(y) * width;
    DWORD x = 0;
    while (x + 16 <= left && SixteenPaper(row + x)) x += 16;
    while (x + 4 <= left && FourPaper(row + x)) x += 4;
    while (x < left && row[x] == RAS_PAPER) ++x;
    if (x < left) left = x;
    DWORD end = width;
    while (end >= right + 16 && SixteenPaper(row + end - 16)) end -= 16;
    while (end >= right + 4 && FourPaper(row + end - 4)) end -= 4;
    while (end > right && row[end - 1] == RAS_PAPER) --end;
    if (end > right) right = end;
  }
  a.x0 = left;
  a.x1 = right;
  a.y0 = top;
  a.y1 = bottom;
  return a;
}

// Bytes a row of `dots` dots takes in the colour library's output: whole bytes of eight dots.
DWORD LibraryLineBytes(const SorterDC* dc, DWORD dots) { return ((dots + 7u) / 8u) << BitMode(dc); }

// The bytes of each plane row that a part of the band of columns [x0, x1) fills: the part's dots,
// cut at the row's end.
struct PlaneSpan {
  DWORD at, bytes;
};

PlaneSpan PartSpan(const SorterDC* dc, DWORD lineBytes, DWORD x0, DWORD x1) {
  const DWORD at = (x0 << BitMode(dc)) / 8;
  if (at >= lineBytes) return {lineBytes, 0};
  const DWORD room = lineBytes - at, copy = LibraryLineBytes(dc, x1 - x0);
  return {at, copy < room ? copy : room};
}

// One call of the colour library on `rows` rows of `width` pixels at `pixels` (rows `stride`
// pixels apart, `available` bytes from the first pixel) whose first pixel sits at (x, y) on the
// page; its planes go to out, which has room for exactly the planes the call needs. Returns the
// library's result, with its output block in *dst.
int CallColourLibrary(SorterDC* dc, const DWORD* pixels, ULONG64 available, DWORD stride, DWORD x, DWORD y,
                      DWORD width, DWORD rows, WORD objectType, BYTE* out, DWORD outBytes, CMSDstInfoBlock* dst) {
  const bool mono = MonoOutput(dc);
  CMSSrcInfoBlock src{};
  src.CMSVersion = CMS_INTERFACE_VERSION;
  src.StructSize = CMS_SRC_INFO_SIZE;
  RecordSetAddress(src.ColorSrcData, pixels);
  src.SrcDataSize = static_cast<LONG>(available < 0x7FFFFFFF ? available : 0x7FFFFFFF);
  src.ObjectType = objectType;
  src.ColorSpaceMode = 0;  // the band buffer holds 32-bit pixels
  src.InputDataX = static_cast<WORD>(x);
  src.InputDataY = static_cast<WORD>(y);
  src.inWidth = static_cast<WORD>(width);
  src.inHeight = static_cast<WORD>(rows);
  src.InputDataLineByte = static_cast<LONG>(stride * 4);
  src.Cformat = CMS_CFORMAT_RED_FIRST;
  src.CMSType = mono ? CMS_TYPE_COLOUR_MONO : CMS_TYPE_COLOUR;
  memcpy(dc->JobInfo.CMSSrcInfo, &src, sizeof src);

  // The library gets a copy of the job's curves of its own for the call: all zero when there is no
  // calibration, which makes it take its own.
  LoadTrcCurves(dc);
  BYTE curves[TRC_CURVE_BYTES];
  memcpy(curves, dc->abTrcCurves, sizeof curves);
  JobInfoSetCalibrationAddress(dc->JobInfo, curves);

  CMSDstInfoBlock block{};
  block.StructSize = CMS_DST_INFO_SIZE;
  RecordSetAddress(block.ColorDstData, out);
  block.DstDataSize = static_cast<LONG>(outBytes);
  block.OutputDataX = src.InputDataX;
  block.OutputDataY = src.InputDataY;
  block.outWidth = src.inWidth;
  block.outHeight = src.inHeight;
  block.OutputLineByte = static_cast<WORD>(((width + 31) >> 5) * 4);
  block.OutputBitMode = 0;
  memcpy(dc->JobInfo.CMSDstInfo, &block, sizeof block);

  const DWORD version = reinterpret_cast<PFN_GetCMSDllVersion>(dc->pfnGetCMSDllVersion)();
  DbgLogView(dc, 0, "Rdr: cms version is %lu, cms version of render is %lu", static_cast<unsigned long>(version),
             static_cast<unsigned long>(CMS_INTERFACE_VERSION));
  if (version != CMS_INTERFACE_VERSION) DbgLogView(dc, 0, "WARNING: CMS VERSION DO NOT MATCH RENDER VERSION");
  const DWORD start = GetTickCount();
  const int result = reinterpret_cast<PFN_GDIPrintCMSmain>(dc->pfnGDIPrintCMSmain)(
      dc->JobInfo.CMSSrcInfo, &dc->JobInfo.CMSSettings, &dc->JobInfo.CMSCalibrations, dc->JobInfo.CMSDstInfo);
  DbgLogView(dc, 0, "Rdr: CMS_GDIPrintCMSmain return %d after %d ms\n", result, GetTickCount() - start);
  // The copy of the curves ends with this call: the record must not keep its address.
  JobInfoSetCalibrationAddress(dc->JobInfo, nullptr);
  memcpy(dst, dc->JobInfo.CMSDstInfo, sizeof *dst);
  return result;
}

// The planes the library reported cover `rows` rows of `dots` dots and lie within the outBytes it
// was given.
bool LibraryOutputFits(const SorterDC* dc, const CMSDstInfoBlock& dst, DWORD dots, DWORD rows, DWORD outBytes) {
  const ULONG64 rowDotBytes = ((static_cast<ULONG64>(dots) << BitMode(dc)) + 7) / 8;
  const ULONG64 planes = MonoOutput(dc) ? 1 : kMaxPlanes;
  return dst.outHeight == rows && dst.OutputLineByte >= rowDotBytes &&
         static_cast<ULONG64>(dst.OutputLineByte) * dst.outHeight * planes <= outBytes;
}

// What decides how paper comes out of the library: the colour settings, the curves and the band
// width (the columns of the page a band covers).
void PaperKey(SorterDC* dc, BYTE key[RAS_PAPER_KEY_BYTES]) {
  static_assert(sizeof(JobCmsSettings) + TRC_CURVE_BYTES + sizeof(WORD) <= RAS_PAPER_KEY_BYTES);
  memset(key, 0, RAS_PAPER_KEY_BYTES);
  LoadTrcCurves(dc);
  memcpy(key, &dc->JobInfo.CMSSettings, sizeof(JobCmsSettings));
  memcpy(key + sizeof(JobCmsSettings), dc->abTrcCurves, TRC_CURVE_BYTES);
  memcpy(key + sizeof(JobCmsSettings) + TRC_CURVE_BYTES, &dc->wBandWidth, sizeof(WORD));
}

bool PaperPrintsBlank(SorterDC* dc) {
  if (dc->ras.dwPaperPrints != RAS_PAPER_BLANK) return false;
  BYTE key[RAS_PAPER_KEY_BYTES];
  PaperKey(dc, key);
  return memcmp(key, dc->ras.abPaperKey, sizeof key) == 0;
}

// The colour library converts and screens the band into the CMYK work buffer, one plane after
// another; the planes are then copied into the plane buffers row by row. The library's output
// planes 0..3 are cyan, magenta, yellow and black, the complements of its colour axes in order, so
// its first axis must be red: the band's pixels are 0xTTRRGGBB in memory order blue, green, red,
// tag, and Cformat 0 makes the library take byte 2 (red) as its first axis and byte 0 (blue) as
// its third. When paper is known to come out of the library without a dot, only the drawn part of
// the band (widened to whole bytes of eight dots) goes through it, at its own place on the page, so
// that the screens run on exactly as across the whole band; the rest of the planes stays empty.
// planesEmpty: the planes hold no dot yet. Returns false when the band cannot be printed: the
// library failed or reported planes that do not cover the band.
bool CmsBand(SorterDC* dc, DWORD lineBytes, DWORD rows, WORD objectType, bool planesEmpty) {
  RasterState& ras = dc->ras;
  const bool mono = MonoOutput(dc);
  const DWORD height = IsLastBand(dc) ? CurrentBandLines(dc) : dc->wBandHeight;
  const DWORD width = dc->wBandWidth;
  const DWORD originX = (dc->PageInfo.awLeftMargin[0] + 7u) & ~7u;
  const DWORD originY = static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight;
  const DWORD planesOut = mono ? 1 : kMaxPlanes;

  DrawnArea area{0, width, 0, height};
  bool part = false;
  ras.lpDrawnRowsOf = nullptr;
  if (width % 8 == 0 && height <= rows && PaperPrintsBlank(dc)) {
    area = FindDrawnArea(ras.lpBandBuf, width, height);
    area.x0 &= ~7u;
    area.x1 = (area.x1 + 7u) & ~7u;
    part = true;
    ras.lpDrawnRowsOf = ras.lpBandBuf;
    ras.dwDrawnTop = area.y0;
    ras.dwDrawnEnd = area.y1;
    ras.dwDrawnLeft = area.x0;
    ras.dwDrawnRight = area.x1;
  }

  // A part is copied into empty planes; the whole band's rows are copied over, but a failed call
  // must leave no dots behind.
  const DWORD planeBytes = lineBytes * rows;
  if (!part || !planesEmpty)
    for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, planeBytes);
  if (part && area.y0 == area.y1) return true;  // all paper: the planes stay empty

  CMSDstInfoBlock dst{};
  int result = -1;
  DWORD outBytes = 0;
  if (part) {
    const DWORD dots = area.x1 - area.x0, lines = area.y1 - area.y0;
    const ULONG64 first = static_cast<ULONG64>(area.y0) * width + area.x0;
    const ULONG64 need = static_cast<ULONG64>(LibraryLineBytes(dc, dots)) * planesOut * lines;
    if (need <= ras.dwCmykBufSize && first * 4 < ras.dwBandBufSize) {
      outBytes = static_cast<DWORD>(need);
      result = CallColourLibrary(dc, ras.lpBandBuf + first, ras.dwBandBufSize - first * 4, width, originX + area.x0,
                                 originY + area.y0, dots, lines, objectType, ras.lpCmykBuf, outBytes, &dst);
      if (result >= 0 && !LibraryOutputFits(dc, dst, dots, lines, outBytes)) result = -1;
    }
    // A part the library does not take goes through as the whole band.
    if (result < 0) {
      part = false;
      if (planesEmpty)
        for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, planeBytes);
      ras.lpDrawnRowsOf = nullptr;
      area = DrawnArea{0, width, 0, height};
    }
  }
  if (!part) {
    // The library is given room for the planes it makes: it clears all the room it is given.
    const ULONG64 need = static_cast<ULONG64>(LibraryLineBytes(dc, width)) * planesOut * height;
    outBytes = need < ras.dwCmykBufSize ? static_cast<DWORD>(need) : ras.dwCmykBufSize;
    result = CallColourLibrary(dc, ras.lpBandBuf, ras.dwBandBufSize, width, originX, originY, width, height, objectType,
                               ras.lpCmykBuf, outBytes, &dst);
  }
  // A failed call leaves nothing that can be printed: the band fails, and with it the page,
  // rather than going out blank.
  if (result < 0) {
    DbgOut("Rdr: the colour library failed band %d with %d\n", dc->wCurBandNo, result);
    return false;
  }

  // The planes as the library left them. Their sizes come from the library: they must cover the
  // band's rows and dots and lie within the output buffer before anything is copied.
  const DWORD outLine = dst.OutputLineByte, outRows = dst.outHeight;
  const ULONG64 S = static_cast<ULONG64>(outLine) * outRows;
  if (!part && (outRows != height || outRows > rows || !LibraryOutputFits(dc, dst, width, height, outBytes))) {
    DbgOut("Rdr: the colour library's output of %u rows of %u bytes does not fit band %d\n", outRows, outLine,
           dc->wCurBandNo);
    return false;
  }
  const DWORD resortStart = GetTickCount();
  // A part's rows carry exactly its dots; the whole band's as many bytes as both rows have.
  const PlaneSpan span = part ? PartSpan(dc, lineBytes, area.x0, area.x1) : PlaneSpan{0, outLine < lineBytes ? outLine : lineBytes};
  const DWORD at = span.at, n = span.bytes;
  // Output plane p of the library goes to the plane buffer of its ink.
  static constexpr int kInkOfOutputPlane[kMaxPlanes] = {RAS_PLANE_CYAN, RAS_PLANE_MAGENTA, RAS_PLANE_YELLOW,
                                                        RAS_PLANE_BLACK};
  for (DWORD p = 0; p < planesOut; ++p) {
    BYTE* to = ras.lpPlane[mono ? RAS_PLANE_BLACK : kInkOfOutputPlane[p]] + static_cast<SIZE_T>(area.y0) * lineBytes + at;
    const BYTE* from = ras.lpCmykBuf + S * p;
    for (DWORD r = 0; r < outRows; ++r)
      memcpy(to + static_cast<SIZE_T>(r) * lineBytes, from + static_cast<SIZE_T>(r) * outLine, n);
  }
  if (outLine != lineBytes)
    DbgLogView(dc, 0, "Rdr: resort CMYK data after CMS, use %d ms\n", GetTickCount() - resortStart);
  return true;
}

// Converts and packs the band a strip of rows at a time, so that the strip's ink values are still
// in the cache when they are packed (a whole band's are 5 MB on A4).
void BuiltInBand(SorterDC* dc) {
  constexpr DWORD kStripRows = 16;
  RasterState& ras = dc->ras;
  const DWORD width = dc->wBandWidth, height = dc->wBandHeight;
  DWORD transferTicks = 0, packTicks = 0;
  for (DWORD row = 0; row < height; row += kStripRows) {
    const DWORD rows = height - row < kStripRows ? height - row : kStripRows;
    DWORD start = GetTickCount();
    ColorTransferBand(&ras.color, ras.lpBandBuf + static_cast<SIZE_T>(row) * width, ras.lpCmykBuf,
                      static_cast<WORD>(width), static_cast<WORD>(rows));
    transferTicks += GetTickCount() - start;
    start = GetTickCount();
    PackDotsToPlaneRows(dc, ras.lpCmykBuf, ras.lpPlane[RAS_PLANE_YELLOW], ras.lpPlane[RAS_PLANE_MAGENTA],
                        ras.lpPlane[RAS_PLANE_CYAN], ras.lpPlane[RAS_PLANE_BLACK], row, rows);
    packTicks += GetTickCount() - start;
  }
  DbgLogView(dc, 0, "Rdr: pfnColorTransfer return after %d ms\n", transferTicks);
  DbgLogView(dc, 0, "Rdr: DebugCMYKRawData return after %d ms\n", 0);
  DbgLogView(dc, 0, "Rdr: PackDotsToPlanes return after %d ms\n", packTicks);
}

// ---- Poster tiles ------------------------------------------------------------------------------

DWORD TileRowBytes(const SorterDC* dc) { return RowBytes(dc, dc->poster.wWidth128); }
// Bytes of a tile row that the tile's dots reach.
DWORD TileUsedBytes(const SorterDC* dc) {
  const DWORD used = static_cast<DWORD>(((static_cast<ULONG64>(dc->poster.wWidth) << BitMode(dc)) + 7) / 8);
  const DWORD row = TileRowBytes(dc);
  return used < row ? used : row;
}

bool TilePlanesThere(const SorterDC* dc) {
  const RasterState& ras = dc->ras;
  for (int i = 0; i < RAS_PLANES; ++i)
    if (!ras.lpTilePlane[i]) return false;
  return static_cast<ULONG64>(TileRowBytes(dc)) * dc->poster.wHeight <= ras.dwTilePlaneSize;
}

// Sends the current tile: its tile bands, each JBIG coded whatever CompressMode says, one slot
// each, the last one marked as the tile's last band.
void SendPosterTile(SorterDC* dc) {
  RasterState& ras = dc->ras;
  PosterTile& t = dc->poster;
  const WORD band = dc->wCurBandNo;
  const DWORD rowBytes = TileRowBytes(dc);
  if (dc->wRotate) {
    Rotate180Tile(dc);
    for (int i = 0; i < RAS_PLANES; ++i)
      if (i == RAS_PLANE_BLACK || !MonoOutput(dc)) AlignBufferLines(ras.lpTilePlane[i], t.wHeight, rowBytes, TileUsedBytes(dc));
  }
  const DWORD bandLines = t.wBandHeight;
  // Room for a coded tile band: JBIG may come out a little larger than the plane itself.
  const ULONG64 raw = static_cast<ULONG64>(rowBytes) * bandLines;
  const ULONG64 capacity = raw + raw / 2 + 1024;
  HGLOBAL hOut = capacity * kMaxPlanes <= 0x7FFFFFFF ? GlobalAlloc(GPTR, static_cast<SIZE_T>(capacity * kMaxPlanes)) : nullptr;
  BYTE* out = static_cast<BYTE*>(hOut);
  if (!out) {
    DbgOut("Rdr: no memory for the coded bands of poster tile %d\n", t.wIndex);
    FailBand(dc);
    return;
  }
  DWORD sent = 0;
  bool ok = true;
  for (WORD k = 0; ok && k < t.wBands; ++k) {
    const bool last = k + 1u == t.wBands;
    const DWORD lines = last ? t.wHeight - sent : bandLines;
    t.wBandLines = static_cast<WORD>(lines);
    t.wBandMark = last ? 2 : (k == 0 ? 1 : 0);
    dc->bPosterLastBand = last ? 1 : 0;
    dc->wCurBandNo = k;
    const BYTE* data[kMaxPlanes] = {};
    DWORD size[kMaxPlanes] = {};
    for (DWORD i = 0; ok && i < PlanesSent(dc); ++i) {
      const BYTE* plane = ras.lpTilePlane[kSendOrder[i]] + static_cast<SIZE_T>(sent) * rowBytes;
      BYTE* to = out + capacity * i;
      const DWORD n = JbigEncodePlane(dc, plane, to, static_cast<DWORD>(capacity), static_cast<LONG>(rowBytes * 8),
                                      static_cast<LONG>(lines));
      ok = n != JBIG_NO_ROOM && n != 0;
      data[i] = to;
      size[i] = n;
    }
    if (!ok) {
      FailBand(dc);
      break;
    }
    NoteInk(dc, size);
    ok = WriteBandSlot(dc, data, size);
    sent += bandLines;
  }
  GlobalFree(hOut);
  t.wBandMark = 0;
  dc->bPosterLastBand = 0;
  dc->wCurBandNo = band;
  // The rasteriser closes the tile in the ring once this band is done.
  if (ok) ras.bLastBandOfTile = 1;
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND leave poster\n");
}

// A band of a poster page: its lines that lie in the current tile are copied into the tile planes
// (cleared for a band without drawing); the band that reaches the tile's last line sends the tile.
void PosterBand(SorterDC* dc, DWORD lineBytes, DWORD rows, bool drawn) {
  RasterState& ras = dc->ras;
  const PosterTile& t = dc->poster;
  if (ras.bLastBandOfTile) return;  // this call's tile has gone out already
  if (!TilePlanesThere(dc)) {
    FailBand(dc);
    return;
  }
  const DWORD rowBytes = TileRowBytes(dc), used = TileUsedBytes(dc);
  const DWORD first = static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight;
  const DWORD from = first > t.wY ? first : t.wY;
  const DWORD to = first + rows < t.wEndY ? first + rows : t.wEndY;
  // The tile's first dot in the band's rows, rounded up to a whole byte.
  const DWORD origin = static_cast<DWORD>(((static_cast<ULONG64>(t.wX) << BitMode(dc)) + 7) / 8);
  const DWORD available = origin < lineBytes ? lineBytes - origin : 0;
  const DWORD count = used < available ? used : available;
  for (DWORD j = from; j < to; ++j) {
    for (int i = 0; i < RAS_PLANES; ++i) {
      if (i != RAS_PLANE_BLACK && MonoOutput(dc)) continue;
      BYTE* row = ras.lpTilePlane[i] + static_cast<SIZE_T>(j - t.wY) * rowBytes;
      memset(row, 0, rowBytes);
      if (drawn) memcpy(row, ras.lpPlane[i] + static_cast<SIZE_T>(j - first) * lineBytes + origin, count);
    }
  }
  if (first + rows >= t.wEndY) SendPosterTile(dc);
}

// ---- Booklet sheets ------------------------------------------------------------------------------

// Row `row` of the current band of a sheet plane; null when the band lies outside the sheet.
BYTE* SheetRow(const SorterDC* dc, int plane, DWORD row) {
  const BookletSheet& b = dc->booklet;
  if (!b.lpPlane[plane] || dc->wCurBandNo >= b.dwBands || row >= b.dwBandHeight) return nullptr;
  return b.lpPlane[plane] + (static_cast<SIZE_T>(dc->wCurBandNo) * b.dwBandHeight + row) * b.dwLineBytes;
}

// Copies the current band of the page planes (rows of lineBytes bytes) into the page's half of the
// sheet band. A band the sheet has no room for fails the page.
bool BookletFill(SorterDC* dc, DWORD lineBytes, DWORD rows, bool right) {
  const BookletSheet& b = dc->booklet;
  const DWORD at = right ? b.dwHalfBytes - b.dwPadBytes : 0;
  const DWORD room = right ? b.dwHalfBytes - b.dwPadBytes : b.dwHalfBytes;
  const DWORD bytes = lineBytes < room ? lineBytes : room;
  const DWORD lines = rows < b.dwBandHeight ? rows : b.dwBandHeight;
  for (DWORD i = 0; i < PlanesSent(dc); ++i) {
    const int plane = kSendOrder[i];
    for (DWORD y = 0; y < lines; ++y) {
      BYTE* to = SheetRow(dc, plane, y);
      if (!to) {
        DbgOut("Rdr: booklet page %d: band %d does not lie on its sheet\n", dc->wCurPageNo, dc->wCurBandNo);
        FailBand(dc);
        return false;
      }
      memcpy(to + at, dc->ras.lpPlane[plane] + static_cast<SIZE_T>(y) * lineBytes, bytes);
    }
  }
  return true;
}

// Word-codes the current band of the sheet, every plane sent, and writes it as the band's slot.
bool BookletSendBand(SorterDC* dc) {
  BookletSheet& b = dc->booklet;
  if (!SheetRow(dc, RAS_PLANE_BLACK, 0) || !b.hReference) {
    DbgOut("Rdr: booklet page %d: band %d does not lie on its sheet\n", dc->wCurPageNo, dc->wCurBandNo);
    FailBand(dc);
    return false;
  }
  const DWORD pageLines = CurrentBandLines(dc);
  const DWORD lines = pageLines < b.dwBandHeight ? pageLines : b.dwBandHeight;
  // A turned sheet side turns each sheet band whole; the last band's rows then lie at its end.
  const bool turned = dc->wRotate != 0;
  if (turned) Rotate180SheetBand(dc);
  const DWORD skip = turned ? b.dwBandHeight - lines : 0;
  // Room for any row: its words, a literal head, the row's count word and the band's marks.
  const ULONG64 capacity = (static_cast<ULONG64>(b.dwLineBytes) + 32) * (lines + 2) + 64;
  if (lines == 0 || capacity * kMaxPlanes > 0x7FFFFFFF) {
    FailBand(dc);
    return false;
  }
  HGLOBAL scratch = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(capacity * kMaxPlanes));
  if (!scratch) {
    DbgOut("Rdr: no memory to code booklet band %d\n", dc->wCurBandNo);
    FailBand(dc);
    return false;
  }
  BYTE* out = static_cast<BYTE*>(scratch);
  BYTE* reference = static_cast<BYTE*>(b.hReference);
  const BOOL last = IsLastBand(dc);
  const BYTE* coded[kMaxPlanes] = {};
  DWORD size[kMaxPlanes] = {};
  bool ok = true;
  for (DWORD i = 0; ok && i < PlanesSent(dc); ++i) {
    BYTE* to = out + i * capacity;
    const DWORD n = WordCodeBand(SheetRow(dc, kSendOrder[i], skip), lines * b.dwLineBytes, to,
                                 static_cast<DWORD>(capacity), b.dwLineBytes, reference, last);
    ok = n != WORDCODE_FAILED && n != 0;
    coded[i] = to;
    size[i] = n;
  }
  if (!ok) {
    DbgOut("Rdr: booklet band %d cannot be coded\n", dc->wCurBandNo);
    FailBand(dc);
  } else {
    dc->bPageBlank = 0;
    ok = WriteBandSlot(dc, coded, size);
  }
  GlobalFree(scratch);
  return ok;
}

// ---- Empty bands --------------------------------------------------------------------------------

// Writes the current band with planes without ink, coded in `mode`: an empty plane has a fixed
// coded form (0xFF 0x02 with JBIG, one blank-row byte a row with the row-delta coder, the plane's
// zero bytes uncoded).
BOOL WriteEmptyBand(SorterDC* dc, DWORD mode) {
  // A blank band of a booklet page leaves its half of the sheet as it is; the right page still
  // sends the sheet band.
  if (IsBookletLeftPage(dc)) return dc->wCurBandNo < dc->booklet.dwBands ? TRUE : (FailBand(dc), FALSE);
  if (IsBookletRightPage(dc)) return BookletSendBand(dc);
  const DWORD rows = IsPosterPage(dc) ? dc->poster.wBandLines : CurrentBandLines(dc);
  if (rows == 0 || rows > RENDER_BAND_HEIGHT_MAX) {
    DbgOut("Rdr: band %d lies outside its page\n", dc->wCurBandNo);
    dc->dwPageFailed = 1;
    return FALSE;
  }
  DWORD bytes = 0;
  HGLOBAL hPlane = nullptr;
  const BYTE* plane = nullptr;
  BYTE deltaRows[RENDER_BAND_HEIGHT_MAX];
  const DWORD lineBytes = RowBytes(dc, dc->wBandWidth);
  switch (mode) {
    case 2:
      plane = kEmptyJbigPlane;
      bytes = sizeof kEmptyJbigPlane;
      break;
    case 1:
      memset(deltaRows, ROWDELTA_BLANK, rows);
      plane = deltaRows;
      bytes = rows;
      break;
    default: {
      const ULONG64 size = static_cast<ULONG64>(lineBytes) * rows;
      hPlane = size && size <= 0x7FFFFFFF ? GlobalAlloc(GPTR, static_cast<SIZE_T>(size)) : nullptr;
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
  const BYTE* data[kMaxPlanes] = {plane, plane, plane, plane};
  const DWORD size[kMaxPlanes] = {bytes, bytes, bytes, bytes};
  NoteInk(dc, size);
  const bool ok = WriteBandSlot(dc, data, size);
  if (ok && mode == 0) {
    const BYTE* planes[kMaxPlanes] = {plane, MonoOutput(dc) ? nullptr : plane, MonoOutput(dc) ? nullptr : plane,
                                      MonoOutput(dc) ? nullptr : plane};
    RawDumpBand(dc, planes, lineBytes, rows);
  }
  if (hPlane) GlobalFree(hPlane);
  return ok;
}

}  // namespace

DWORD BandCompressMode(const SorterDC* dc) {
  return (dc->cfg.dwDebugOpt & DEBUGOPT_RAW_OUTPUT) ? 0 : dc->cfg.dwCompressMode;
}

void CmsPaperCheck(SorterDC* dc) {
  RasterState& ras = dc->ras;
  if (!CmsLibraryBound(dc)) return;
  BYTE key[RAS_PAPER_KEY_BYTES];
  PaperKey(dc, key);
  if (ras.dwPaperPrints != RAS_PAPER_UNKNOWN && memcmp(key, ras.abPaperKey, sizeof key) == 0) return;
  memcpy(ras.abPaperKey, key, sizeof key);
  ras.dwPaperPrints = RAS_PAPER_INKED;
  // A paper strip as wide as a band and 256 rows high: taller than any screen cell of the library,
  // so that it takes in every row of every cell and, across the band's width, every column a band
  // can reach. Paper that makes no dot there makes none anywhere.
  const DWORD width = dc->wBandWidth, rows = 256;
  if (width == 0 || width % 8 != 0) return;
  const ULONG64 pixelBytes = static_cast<ULONG64>(width) * rows * 4;
  const DWORD planes = MonoOutput(dc) ? 1 : kMaxPlanes;
  const ULONG64 outBytes = static_cast<ULONG64>(LibraryLineBytes(dc, width)) * planes * rows;
  if (pixelBytes > 0x7FFFFFFF || outBytes > 0x7FFFFFFF) return;
  DWORD* paper = static_cast<DWORD*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(pixelBytes)));
  BYTE* out = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(outBytes)));
  if (paper && out) {
    memset(paper, 0xFF, static_cast<size_t>(pixelBytes));
    CMSDstInfoBlock dst{};
    const DWORD originX = (dc->PageInfo.awLeftMargin[0] + 7u) & ~7u;
    const int result = CallColourLibrary(dc, paper, pixelBytes, width, originX, 0, width, rows, 1, out,
                                         static_cast<DWORD>(outBytes), &dst);
    if (result >= 0 && LibraryOutputFits(dc, dst, width, rows, static_cast<DWORD>(outBytes))) {
      const DWORD dotBytes = LibraryLineBytes(dc, width);
      bool blank = true;
      for (DWORD p = 0; p < planes && blank; ++p)
        for (DWORD r = 0; r < rows && blank; ++r) {
          const BYTE* row = out + (static_cast<SIZE_T>(p) * rows + r) * dst.OutputLineByte;
          blank = row[0] == 0 && memcmp(row, row + 1, dotBytes - 1) == 0;
        }
      if (blank) ras.dwPaperPrints = RAS_PAPER_BLANK;
    }
  }
  if (paper) HeapFree(GetProcessHeap(), 0, paper);
  if (out) HeapFree(GetProcessHeap(), 0, out);
}

BOOL CmsLibraryBound(const SorterDC* dc) {
  return dc->cfg.dwUseTavrelCMS && dc->hCmsModule && dc->pfnGDIPrintCMSmain && dc->pfnGetCMSDllVersion;
}

void RAS_BANDEND(SorterDC* dc, DWORD lineBytes, DWORD rows, DWORD planeBytes, DWORD pixels, WORD objectType) {
  RasterState& ras = dc->ras;
  ras.lpDrawnRowsOf = nullptr;
  const bool planesEmpty = ras.bPlanesEmpty != 0;
  ras.bPlanesEmpty = 0;
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND enter\n");
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND enter, wBits %d, bRop %d, wNup %d\n", WBits(dc), ras.bRop,
             dc->JobInfo.PosterCode);
  DbgLogView(dc, 0, "Rdr: current thread is  %d, and curBandNo is %d\n", GetCurrentThreadId(), dc->wCurBandNo);
  // The band's sizes must be those of the buffers the rasteriser holds for the page.
  if (!ras.lpBandBuf || !ras.lpCmykBuf || !ras.lpPlane[0] || !ras.lpPlane[1] || !ras.lpPlane[2] || !ras.lpPlane[3] ||
      rows != dc->wBandHeight || lineBytes != ras.dwPlaneLineBytes ||
      static_cast<ULONG64>(lineBytes) * rows != planeBytes || planeBytes > ras.dwPlaneSize) {
    FailBand(dc);
    return;
  }
  if (!ras.bColorSelected) {
    SelectColorTransfer(&ras.color, dc->PageInfo.wColorTransferMode, dc->JobInfo.CMSSettings.MonoMode);
    ras.bColorSelected = 1;
  }
  BandEnhance(dc, ras.lpBandBuf);
  BandDumpRGB(dc);

  if (CmsLibraryBound(dc)) {
    if (!CmsBand(dc, lineBytes, rows, objectType, planesEmpty)) {
      FailBand(dc);
      return;
    }
  } else {
    BuiltInBand(dc);
  }
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND after ColorTransfer and Halftone\n");
  BandDumpPlanes(dc);

  if (IsPosterPage(dc)) {
    PosterBand(dc, lineBytes, rows, true);
    for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, planeBytes);
    ras.bPlanesEmpty = 1;
    return;
  }
  if (IsBookletLeftPage(dc) || IsBookletRightPage(dc)) {
    const bool right = IsBookletRightPage(dc) != FALSE;
    if (BookletFill(dc, lineBytes, rows, right) && right) BookletSendBand(dc);
    for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, planeBytes);
    ras.bPlanesEmpty = 1;
    return;
  }

  if (dc->bRotateCollate) RotateCollateCaptureBand(dc, lineBytes, rows);

  // A turned page (a back side the printer takes upside down) is turned band by band; its bands
  // go out last to first.
  const bool turned = dc->wRotate != 0;
  if (turned) {
    Rotate180Band(dc);
    AlignRotatedLines(dc);
  }

  // The last band of the page carries only the page's remaining rows; on a turned page they lie at
  // the end of the turned planes.
  const DWORD pageLines = CurrentBandLines(dc);
  const DWORD lines = pageLines < rows ? pageLines : rows;
  const SIZE_T offset = turned ? static_cast<SIZE_T>(rows - lines) * lineBytes : 0;
  const DWORD mode = BandCompressMode(dc);
  if (mode == 2) DbgLogView(dc, 0, "Rdr: RAS_BANDEND simplex with compress\n");
  const BYTE* source[kMaxPlanes] = {};
  for (DWORD i = 0; i < PlanesSent(dc); ++i) source[i] = ras.lpPlane[kSendOrder[i]] + offset;
  RawDumpBand(dc, source, lineBytes, lines);

  // The coded planes go one after another into the CMYK buffer, whose contents are no longer
  // needed (the band buffer keeps its pixels, so that only its drawn rows need making white again).
  BYTE* out = ras.lpCmykBuf;
  const BYTE* coded[kMaxPlanes] = {};
  DWORD size[kMaxPlanes] = {};
  DWORD usedBytes = 0;
  const DWORD start = GetTickCount();
  // On a band worker the page's idle workers may code some planes, each into its own share of the
  // buffer. Should one not fit its share, the band is coded again alone, as below.
  const DWORD planes = PlanesSent(dc);
  BandPlaneJob job{mode, lineBytes, lines, pixels, planes, {}, {}, {}, {}};
  const DWORD share = planes ? ras.dwCmykBufSize / planes / 64 * 64 : 0;
  for (DWORD i = 0; i < planes; ++i) {
    job.source[i] = source[i];
    job.out[i] = out + static_cast<SIZE_T>(share) * i;
    job.capacity[i] = share;
  }
  bool together = planes > 1 && share > 0 && RasCodePlanesTogether(dc, &job);
  for (DWORD i = 0; together && i < planes; ++i) together = job.size[i] != 0;
  for (DWORD i = 0; together && i < planes; ++i) {
    coded[i] = job.out[i];
    size[i] = job.size[i];
  }
  for (DWORD i = 0; !together && i < planes; ++i) {
    const DWORD n =
        RasCodePlane(dc, mode, source[i], lineBytes, lines, pixels, out + usedBytes, ras.dwCmykBufSize - usedBytes);
    if (n == 0) {
      FailBand(dc);
      return;
    }
    coded[i] = out + usedBytes;
    size[i] = n;
    usedBytes += n;
  }
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND compress return after %d ms\n", GetTickCount() - start);
  NoteInk(dc, size);
  if (ras.bHoldSlot) {
    // A worker's copy of the page's last band: its header waits for the ink of the whole page.
    // The coded planes stay in the CMYK buffer; the planes themselves are done with.
    for (DWORD i = 0; i < kMaxPlanes; ++i) {
      ras.apHeldCoded[i] = coded[i];
      ras.adwHeldSize[i] = size[i];
    }
    ras.bHeldCoded = 1;
  } else if (!WriteBandSlot(dc, coded, size)) {
    return;
  }

  // The next band starts from empty planes. Planes made from the drawn part of the band hold dots
  // in its rectangle only, unless the band was turned.
  if (ras.lpDrawnRowsOf && !turned && ras.dwDrawnEnd <= rows && ras.dwDrawnTop <= ras.dwDrawnEnd &&
      ras.dwDrawnLeft <= ras.dwDrawnRight) {
    const PlaneSpan span = PartSpan(dc, lineBytes, ras.dwDrawnLeft, ras.dwDrawnRight);
    for (int i = 0; i < RAS_PLANES; ++i)
      RasFillRows(ras.lpPlane[i], lineBytes, ras.dwDrawnTop, ras.dwDrawnEnd, span.at, span.bytes, 0);
  } else {
    for (int i = 0; i < RAS_PLANES; ++i) memset(ras.lpPlane[i], 0, planeBytes);
  }
  ras.bPlanesEmpty = 1;
  DbgLogView(dc, 0, "Rdr: RAS_BANDEND exit\n");
}

BOOL RasWriteHeldSlot(SorterDC* dc) {
  RasterState& ras = dc->ras;
  ras.bHeldCoded = 0;
  return WriteBandSlot(dc, ras.apHeldCoded, ras.adwHeldSize);
}

void RAS_PrevQZVEMPTYBANDS(SorterDC* dc) {
  DbgLogView(dc, 0, "Rdr: RAS_PrevQZVEMPTYBANDS enter\n");
  const WORD current = dc->wCurBandNo;
  const WORD count = dc->ras.wBlankBandsPending;
  const bool poster = IsPosterPage(dc) != FALSE;
  if (poster) DbgLogView(dc, 0, "Rdr: RAS_PrevQZVEMPTYBANDS poster wBits %d\n", WBits(dc));
  for (WORD i = 0; i < count && !dc->dwPageFailed; ++i) {
    dc->wCurBandNo = static_cast<WORD>(current + 1 - count + i);
    if (poster)
      PosterBand(dc, dc->ras.dwPlaneLineBytes, dc->wBandHeight, false);
    else if (WriteEmptyBand(dc, BandCompressMode(dc)))
      BandDumpBlank(dc);
  }
  dc->wCurBandNo = current;
}

void SendBlankBands(SorterDC* dc) {
  const WORD current = dc->wCurBandNo;
  const WORD count = dc->ras.wBlankBandsPending;
  for (WORD i = 0; i < count && !dc->dwPageFailed; ++i) {
    dc->wCurBandNo = static_cast<WORD>(current + 1 - count + i);
    WriteEmptyBand(dc, 1);
  }
  dc->wCurBandNo = current;
}

BOOL SendEmptyBand(SorterDC* dc) { return WriteEmptyBand(dc, BandCompressMode(dc)); }

BOOL SendEmptyPosterBand(SorterDC* dc) { return WriteEmptyBand(dc, 2); }

BOOL IsBookletLeftPage(const SorterDC* dc) {
  return DocStyle(dc) == 3 && !IsPosterPage(dc) && (dc->wCurPageNo & 1) != 0;
}

BOOL IsBookletRightPage(const SorterDC* dc) {
  return DocStyle(dc) == 3 && !IsPosterPage(dc) && dc->wCurPageNo != 0 && (dc->wCurPageNo & 1) == 0;
}

void BookletFree(SorterDC* dc) {
  BookletSheet& b = dc->booklet;
  for (int i = 0; i < 4; ++i)
    if (b.hPlane[i]) GlobalFree(b.hPlane[i]);
  if (b.hReference) GlobalFree(b.hReference);
  memset(&b, 0, sizeof b);
}

BOOL BookletSetup(SorterDC* dc) {
  BookletFree(dc);
  BookletSheet& b = dc->booklet;
  const ULONG64 width = dc->PageInfo.wPageWidth, bits = WBits(dc);
  const ULONG64 half = (width + 31) / 32 * 32;
  const ULONG64 halfBytes = half * bits / 8;
  const ULONG64 lineBytes = 2 * halfBytes;
  const ULONG64 bands = dc->wBandsInPage, height = dc->wBandHeight;
  const ULONG64 size = lineBytes * height * bands;
  if (width == 0 || bands == 0 || bands > META_MAX_BANDS || height == 0 || 2 * half > 0xFFFF ||
      lineBytes > 2ull * WORDCODE_MAX_ROW_WORDS || size > 0x7FFFFFFF) {
    DbgOut("Rdr: booklet page %d does not fit a sheet\n", dc->wCurPageNo);
    return FALSE;
  }
  b.dwSheetDots = static_cast<DWORD>(2 * half);
  b.dwHalfBytes = static_cast<DWORD>(halfBytes);
  b.dwLineBytes = static_cast<DWORD>(lineBytes);
  b.dwPadBytes = static_cast<DWORD>((half - width) * bits / 8);
  b.dwBandHeight = static_cast<DWORD>(height);
  b.dwBands = static_cast<DWORD>(bands);
  for (DWORD i = 0; i < PlanesSent(dc); ++i) {
    const int plane = kSendOrder[i];
    b.hPlane[plane] = GlobalAlloc(GPTR, static_cast<SIZE_T>(size));
    b.lpPlane[plane] = static_cast<BYTE*>(b.hPlane[plane]);
  }
  b.hReference = GlobalAlloc(GPTR, static_cast<SIZE_T>(lineBytes));
  bool ok = b.hReference != nullptr;
  for (DWORD i = 0; i < PlanesSent(dc); ++i) ok = ok && b.lpPlane[kSendOrder[i]];
  if (!ok) {
    DbgOut("Rdr: no memory for the booklet sheet of page %d\n", dc->wCurPageNo);
    BookletFree(dc);
    return FALSE;
  }
  return TRUE;
}
