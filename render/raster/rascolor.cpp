// MCMD_OP_COLOR_ROP: the current colour or pattern brush, the raster operation and the watermark
// layer. Pattern brushes are found by number in the page's "ColorRop Data" stream through an index
// of record positions built at the page's first colour command, and blown up 4 x 4 into pixels.
//
// A pattern reference that names no record of the stream (number 0, a number past the last
// record, a record that does not fit the stream or whose rows are narrower than its width) and a
// pattern whose pixels cannot be had leave no pattern: drawing with that brush draws nothing.
//
// Expanded patterns are 512 times the size of their records, so a page's patterns are expanded
// once, before its commands run, into the page's pattern store: the calling thread and every band
// worker read the same pixels, and a page that would demand more than RAS_PATTERN_PAGE_MAX bytes
// fails. A colour command meets its brush in the store; only without a store (no page being
// rasterised) does it expand the brush into pixels of its own context.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "rasteriser.h"
#include "../job/sorterdc.h"

// One pattern brush of the page: the pattern record and how its background is taken.
struct RasPatternEntry {
  DWORD dwKey;       // PatternKey
  DWORD dwWidth;     // expanded pixels a row
  DWORD dwHeight;    // expanded rows
  HGLOBAL hPixels;
  DWORD* lpPixels;   // null: the reference names no usable record, and the brush draws nothing
};

struct RasPatternStore {
  HGLOBAL hSelf;
  HGLOBAL hEntries;
  RasPatternEntry* pEntries;  // dwCount of them, in increasing key order
  DWORD dwCount;
};

namespace {

// The ROP3 codes whose result depends on the brush and the band only (the source-free codes),
// except 0x00, 0x5A, 0xAA and 0xFF.
bool SourceFreeRop(BYTE rop3) {
  switch (rop3) {
    case 0x05: case 0x0A: case 0x0F: case 0x50: case 0x55: case 0x5F:
    case 0xA0: case 0xA5: case 0xAF: case 0xF0: case 0xF5: case 0xFA:
      return true;
    default:
      return false;
  }
}

WORD Load16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Load32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

// Bytes of the pattern record at `pos`, or 0 when its header or bitmap does not fit the stream.
ULONG64 RecordLength(const RasterStream& s, DWORD pos) {
  if (pos < META_STREAM_TITLE_SIZE || pos > s.dwSize || s.dwSize - pos < RAS_PATTERN_HEAD_BYTES) return 0;
  const BYTE* head = s.pData + pos;
  const ULONG64 length = RAS_PATTERN_HEAD_BYTES + static_cast<ULONG64>(Load16(head + 10)) * Load16(head + 12);
  return length <= s.dwSize - pos ? length : 0;
}

std::atomic<ULONG64> g_PatternBytesMade{0};

// The record number, and whether the brush's background is transparent (a type-2 reference with
// pattern mode 1): both decide the pixels.
DWORD PatternKey(DWORD value, BYTE mode) {
  const DWORD transparent = ((value >> 24) == 2 && mode == 1) ? 1 : 0;
  return ((value & 0xFFFFFF) << 1) | transparent;
}

const RasPatternEntry* FindEntry(const RasPatternStore* store, DWORD key) {
  const RasPatternEntry* begin = store->pEntries;
  const RasPatternEntry* end = begin + store->dwCount;
  const RasPatternEntry* e =
      std::lower_bound(begin, end, key, [](const RasPatternEntry& a, DWORD k) { return a.dwKey < k; });
  return e != end && e->dwKey == key ? e : nullptr;
}

HGLOBAL AllocPixels(ULONG64 bytes, DWORD** pixels) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
  *pixels = h ? static_cast<DWORD*>(GlobalLock(h)) : nullptr;
  if (!*pixels && h) {
    GlobalFree(h);
    h = nullptr;
  }
  return h;
}

// The record's bitmap blown up 4 x 4 into width x 4 by height x 4 zeroed pixels. Only one bit per
// pixel is expanded; other formats keep zero pixels.
void ExpandInto(DWORD* p, const BYTE* head, const BYTE* bitmap, DWORD fore, DWORD back) {
  const DWORD width = Load16(head + 8), rowBytes = Load16(head + 12);
  const DWORD patternWidth = width * 4, patternHeight = Load16(head + 10) * 4u;
  g_PatternBytesMade += static_cast<ULONG64>(patternWidth) * patternHeight * 4;
  if (head[14] != 1) return;
  for (DWORD r = 0; r < patternHeight; ++r) {
    DWORD* out = p + static_cast<SIZE_T>(r) * patternWidth;
    if (r % 4 != 0) {
      // Every source row makes four equal pattern rows.
      memcpy(out, out - patternWidth, patternWidth * sizeof(DWORD));
      continue;
    }
    for (DWORD c = 0; c < width; ++c) {
      const DWORD v = PatternBit(bitmap, rowBytes * 8, 0, c, r / 4) ? fore : back;
      out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = out[4 * c + 3] = v;
    }
  }
}

void DropPattern(RasterState& ras) {
  if (ras.hPattern) {
    GlobalUnlock(ras.hPattern);
    GlobalFree(ras.hPattern);
  }
  ras.hPattern = nullptr;
  ras.lpPattern = nullptr;
  ras.dwPatternWidth = ras.dwPatternHeight = 0;
}

// The stream position of pattern record k (1-based), or 0 when the stream holds no such record.
DWORD FindPattern(SorterDC* dc, DWORD k) {
  RasterState& ras = dc->ras;
  if (k == 0) return 0;
  if (k <= RAS_PATTERN_SLOTS) return k <= ras.dwPatternCount ? ras.adwPatternPos[k - 1] : 0;
  if (ras.dwPatternCount < RAS_PATTERN_SLOTS) return 0;
  ras.dwPatternRequest = k;
  ras.bPatternOverflowMode = 1;
  PatternIndexBuild(dc);
  ras.bPatternOverflowMode = 0;
  return ras.dwPatternOverflowPos;
}

}  // namespace

void PatternIndexBuild(SorterDC* dc) {
  RasterState& ras = dc->ras;
  RasterStream& s = dc->streams[META_STREAM_COLORROP];
  if (!s.pData) return;
  if (!ras.bPatternOverflowMode) {
    // Always from the first record, so that building the index again finds the same records.
    DWORD pos = META_STREAM_TITLE_SIZE;
    ras.dwPatternCount = 0;
    while (ras.dwPatternCount < RAS_PATTERN_SLOTS) {
      const ULONG64 length = RecordLength(s, pos);
      if (!length) break;
      ras.adwPatternPos[ras.dwPatternCount++] = pos;
      pos = static_cast<DWORD>(pos + length);
    }
    s.dwPos = pos;
    ras.dwPatternWalkEnd = pos;
    return;
  }
  // Records past the indexed ones: walk from the end of the indexed part without moving the
  // stream's read position.
  ras.dwPatternOverflowPos = 0;
  DWORD pos = ras.dwPatternWalkEnd;
  for (DWORD visit = ras.dwPatternRequest - RAS_PATTERN_SLOTS; visit > 0; --visit) {
    const ULONG64 length = RecordLength(s, pos);
    if (!length) {
      ras.dwPatternOverflowPos = 0;
      return;
    }
    ras.dwPatternOverflowPos = pos;
    pos = static_cast<DWORD>(pos + length);
  }
}

int PatternBit(const BYTE* bitmap, DWORD bitsPerRow, DWORD, DWORD column, DWORD row) {
  const BYTE b = bitmap[static_cast<SIZE_T>(row) * (bitsPerRow / 8) + column / 8];
  return (b & (0x80 >> (column % 8))) ? 1 : 0;
}

void PatternExpand(SorterDC* dc, const BYTE* head, const BYTE* bitmap, DWORD fore, DWORD back) {
  RasterState& ras = dc->ras;
  DropPattern(ras);
  const DWORD width = Load16(head + 8), height = Load16(head + 10);
  const ULONG64 bytes = static_cast<ULONG64>(width) * 4 * height * 4 * 4;
  if (bytes == 0 || bytes > RAS_PATTERN_PAGE_MAX) return;
  // Without pixels there is no pattern: a brush that refers to it draws nothing.
  DWORD* p = nullptr;
  HGLOBAL h = AllocPixels(bytes, &p);
  if (!h) return;
  ras.hPattern = h;
  ras.lpPattern = p;
  ras.dwPatternWidth = width * 4;
  ras.dwPatternHeight = height * 4;
  ExpandInto(p, head, bitmap, fore, back);
}

BOOL RasCopyPattern(SorterDC* to, const SorterDC* from) {
  RasterState& ras = to->ras;
  DropPattern(ras);
  const RasterState& source = from->ras;
  if (!source.lpPattern) return TRUE;
  // `from` keeps its brush while `to` works (the calling thread waits for its band workers).
  ras.lpPattern = source.lpPattern;
  ras.dwPatternWidth = source.dwPatternWidth;
  ras.dwPatternHeight = source.dwPatternHeight;
  return TRUE;
}

namespace {

// Fails the page: `demand` is the bytes of pattern pixels it asks for (0 when memory ran out).
bool RasPatternStoreFail(SorterDC* dc, ULONG64 demand) {
  if (demand) {
    DbgOut("Rdr: page %d refused: its pattern brushes need too much memory (%llu bytes of pattern pixels, at "
           "most %llu)\n", dc->wCurPageNo, demand, RAS_PATTERN_PAGE_MAX);
    DbgLogFile(dc, 0, "page refused: its pattern brushes need %llu bytes", demand);
  } else {
    DbgOut("Rdr: page %d failed: no memory for its pattern brushes\n", dc->wCurPageNo);
    DbgLogFile(dc, 0, "page failed: no memory for its pattern brushes");
  }
  RasPatternStoreFree(dc);
  return false;
}

}  // namespace

BOOL RasPatternStoreBuild(SorterDC* dc) {
  RasterState& ras = dc->ras;
  RasPatternStoreFree(dc);
  // Without drawing (PerformanceFlag bit 0) no colour command runs.
  if (dc->cfg.dwPerformanceFlag & 1) return TRUE;
  const RasterStream& meta = dc->streams[META_STREAM_COMMAND];
  const RasterStream& colorRop = dc->streams[META_STREAM_COLORROP];
  if (!meta.pData) return TRUE;

  // The colour commands that name a pattern, each command whole inside the stream.
  DWORD references = 0;
  for (DWORD pos = meta.dwPos; pos <= meta.dwSize && meta.dwSize - pos >= RAS_COMMAND_BYTES; pos += RAS_COMMAND_BYTES)
    if (meta.pData[pos] == MCMD_OP_COLOR_ROP && RasBrushIsPattern(Load32(meta.pData + pos + 4))) ++references;
  if (references == 0) return TRUE;

  HGLOBAL self = GlobalAlloc(GPTR, sizeof(RasPatternStore));
  if (!self) return RasPatternStoreFail(dc, 0);
  RasPatternStore* store = static_cast<RasPatternStore*>(GlobalLock(self));
  store->hSelf = self;
  ras.pPatternStore = store;
  store->hEntries = GlobalAlloc(GPTR, sizeof(RasPatternEntry) * static_cast<SIZE_T>(references));
  store->pEntries = store->hEntries ? static_cast<RasPatternEntry*>(GlobalLock(store->hEntries)) : nullptr;
  if (!store->pEntries) return RasPatternStoreFail(dc, 0);

  // Each brush once, in key order.
  DWORD n = 0;
  for (DWORD pos = meta.dwPos; pos <= meta.dwSize && meta.dwSize - pos >= RAS_COMMAND_BYTES; pos += RAS_COMMAND_BYTES) {
    const BYTE* cmd = meta.pData + pos;
    const DWORD value = Load32(cmd + 4);
    if (cmd[0] == MCMD_OP_COLOR_ROP && RasBrushIsPattern(value)) store->pEntries[n++].dwKey = PatternKey(value, cmd[3]);
  }
  RasPatternEntry* entries = store->pEntries;
  std::sort(entries, entries + n, [](const RasPatternEntry& a, const RasPatternEntry& b) { return a.dwKey < b.dwKey; });
  n = static_cast<DWORD>(std::unique(entries, entries + n, [](const RasPatternEntry& a, const RasPatternEntry& b) {
                           return a.dwKey == b.dwKey;
                         }) - entries);
  store->dwCount = n;

  // The page's index, so that records are found as the colour commands find them.
  if (colorRop.pData && colorRop.dwSize > META_STREAM_TITLE_SIZE) {
    PatternIndexBuild(dc);
    ras.bPatternIndexBuilt = 1;
  } else {
    ras.dwPatternCount = 0;
  }

  // What the page demands, before anything is expanded.
  ULONG64 demand = 0;
  for (DWORD i = 0; i < n; ++i) {
    RasPatternEntry& e = entries[i];
    const DWORD pos = FindPattern(dc, e.dwKey >> 1);
    if (!pos) continue;
    const BYTE* record = colorRop.pData + pos;
    // A record whose rows are narrower than its width would be read past its rows.
    if (static_cast<DWORD>(Load16(record + 12)) * 8 < Load16(record + 8)) continue;
    e.dwWidth = Load16(record + 8) * 4u;
    e.dwHeight = Load16(record + 10) * 4u;
    demand += static_cast<ULONG64>(e.dwWidth) * e.dwHeight * 4;
  }
  if (demand > RAS_PATTERN_PAGE_MAX) return RasPatternStoreFail(dc, demand);

  for (DWORD i = 0; i < n; ++i) {
    RasPatternEntry& e = entries[i];
    if (e.dwWidth == 0 || e.dwHeight == 0) continue;
    const BYTE* record = colorRop.pData + FindPattern(dc, e.dwKey >> 1);
    e.hPixels = AllocPixels(static_cast<ULONG64>(e.dwWidth) * e.dwHeight * 4, &e.lpPixels);
    if (!e.hPixels) return RasPatternStoreFail(dc, 0);
    const DWORD back = (e.dwKey & 1) ? RAS_TRANSPARENT_PIXEL : Load32(record + 4);
    ExpandInto(e.lpPixels, record, record + RAS_PATTERN_HEAD_BYTES, Load32(record), back);
  }
  return TRUE;
}

void RasPatternStoreFree(SorterDC* dc) {
  RasterState& ras = dc->ras;
  RasPatternStore* store = ras.pPatternStore;
  if (!store) return;
  ras.pPatternStore = nullptr;
  // A pattern brush from the store stays in force after the page, as the page's last colour
  // command left it: the context takes its own copy of the pixels. Behind a solid colour the
  // pixels are never read again (the next pattern command replaces them) and are let go.
  bool fromStore = false;
  for (DWORD i = 0; ras.lpPattern && !ras.hPattern && store->pEntries && i < store->dwCount; ++i)
    fromStore = fromStore || store->pEntries[i].lpPixels == ras.lpPattern;
  if (fromStore && !RasBrushIsPattern(ras.dwCurColor)) {
    DropPattern(ras);
  } else if (fromStore) {
    const ULONG64 bytes = static_cast<ULONG64>(ras.dwPatternWidth) * ras.dwPatternHeight * 4;
    DWORD* p = nullptr;
    HGLOBAL h = AllocPixels(bytes, &p);
    if (h) {
      memcpy(p, ras.lpPattern, static_cast<size_t>(bytes));
      g_PatternBytesMade += bytes;
    }
    const DWORD width = ras.dwPatternWidth, height = ras.dwPatternHeight;
    DropPattern(ras);
    if (h) {
      ras.hPattern = h;
      ras.lpPattern = p;
      ras.dwPatternWidth = width;
      ras.dwPatternHeight = height;
    }
  }
  if (store->pEntries) {
    for (DWORD i = 0; i < store->dwCount; ++i) {
      RasPatternEntry& e = store->pEntries[i];
      if (e.hPixels) {
        GlobalUnlock(e.hPixels);
        GlobalFree(e.hPixels);
      }
    }
    GlobalUnlock(store->hEntries);
  }
  if (store->hEntries) GlobalFree(store->hEntries);
  HGLOBAL self = store->hSelf;
  GlobalUnlock(self);
  GlobalFree(self);
}

ULONG64 RasPatternBytesMade() { return g_PatternBytesMade.load(); }

int DensityScale(SorterDC* dc, BYTE* bytes, DWORD count, const BYTE* kinds) {
  if (!bytes || count >= 256) return 1;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE kind = kinds ? kinds[i] : 0;
    const DWORD percent = kind == 2 ? dc->abDensity[1] : kind == 3 ? dc->abDensity[0] : dc->abDensity[2];
    const DWORD v = bytes[i] * percent / 100;
    bytes[i] = static_cast<BYTE>(v > 255 ? 255 : v);
  }
  return 1;
}

int McmdColorRop(SorterDC* dc, const BYTE* cmd8) {
  RasterState& ras = dc->ras;
  const RasterStream& colorRop = dc->streams[META_STREAM_COLORROP];
  if (!ras.bPatternIndexBuilt && colorRop.pData && colorRop.dwSize > META_STREAM_TITLE_SIZE) {
    PatternIndexBuild(dc);
    ras.bPatternIndexBuilt = 1;
  }
  const BYTE rop3 = cmd8[1], flags = cmd8[2], mode = cmd8[3];
  const DWORD value = Load32(cmd8 + 4);
  ras.dwCurColor = value;
  ras.bCurRop3 = rop3;
  ras.bCurRop2 = RasRop2Index(rop3);
  ras.bSourceFreeRop = SourceFreeRop(rop3) ? 1 : 0;

  if (flags & 1) {
    ras.bWatermarkLayer = 1;
    ras.dwWatermarkColor = value;
    const DWORD index = (74 * (value & 0xFF) + 155 * ((value >> 8) & 0xFF) + 27 * ((value >> 16) & 0xFF)) / 256;
    // The tone table exists once the page's colour set-up has run; before that grey maps to itself.
    BYTE grey = ras.color.bTablesValid ? ras.color.abTone[index] : static_cast<BYTE>(index);
    const BYTE kind = 2;
    DensityScale(dc, &grey, 1, &kind);
    ras.bWatermarkGrey = grey;
  } else {
    ras.bWatermarkLayer = 0;
    ras.dwWatermarkColor = 0;
    ras.bWatermarkGrey = 0;
  }

  if (!RasBrushIsPattern(value)) return 1;

  DropPattern(ras);
  if (ras.pPatternStore) {
    // The page's pixels of this brush, read where they are.
    const RasPatternEntry* e = FindEntry(ras.pPatternStore, PatternKey(value, mode));
    if (e) {
      if (e->lpPixels) {
        ras.lpPattern = e->lpPixels;
        ras.dwPatternWidth = e->dwWidth;
        ras.dwPatternHeight = e->dwHeight;
      }
      return 1;
    }
  }
  const DWORD pos = FindPattern(dc, value & 0xFFFFFF);
  if (!pos) return 1;
  const BYTE* record = colorRop.pData + pos;
  // A record whose rows are narrower than its width would be read past its rows.
  if (static_cast<DWORD>(Load16(record + 12)) * 8 < Load16(record + 8)) return 1;
  const DWORD fore = Load32(record);
  const DWORD back = ((value >> 24) == 2 && mode == 1) ? RAS_TRANSPARENT_PIXEL : Load32(record + 4);
  PatternExpand(dc, record, record + RAS_PATTERN_HEAD_BYTES, fore, back);
  return 1;
}
