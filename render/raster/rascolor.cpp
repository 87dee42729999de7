// MCMD_OP_COLOR_ROP: the current colour or pattern brush, the raster operation and the watermark
// layer. Pattern brushes are found by number in the page's "ColorRop Data" stream through an index
// of record positions built at the page's first colour command, and blown up 4 x 4 into pixels.
//
// A pattern reference that names no record of the stream (number 0, a number past the last
// record, a record that does not fit the stream or whose rows are narrower than its width) and a
// pattern whose pixels cannot be had leave no pattern: drawing with that brush draws nothing.
#include <cstring>

#include "rasteriser.h"
#include "../job/sorterdc.h"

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
  const DWORD width = Load16(head + 8), height = Load16(head + 10), rowBytes = Load16(head + 12);
  const ULONG64 pixels = static_cast<ULONG64>(width) * 4 * height * 4;
  if (pixels == 0 || pixels * 4 > 0x7FFFFFFF) return;
  // Without pixels there is no pattern: a brush that refers to it draws nothing.
  HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(pixels * 4));
  DWORD* p = h ? static_cast<DWORD*>(GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return;
  }
  ras.hPattern = h;
  ras.lpPattern = p;
  ras.dwPatternWidth = width * 4;
  ras.dwPatternHeight = height * 4;
  // Only one bit per pixel is expanded; other formats keep zero pixels.
  if (head[14] != 1) return;
  for (DWORD r = 0; r < ras.dwPatternHeight; ++r) {
    DWORD* out = p + static_cast<SIZE_T>(r) * ras.dwPatternWidth;
    if (r % 4 != 0) {
      // Every source row makes four equal pattern rows.
      memcpy(out, out - ras.dwPatternWidth, ras.dwPatternWidth * sizeof(DWORD));
      continue;
    }
    for (DWORD c = 0; c < width; ++c) {
      const DWORD v = PatternBit(bitmap, rowBytes * 8, 0, c, r / 4) ? fore : back;
      out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = out[4 * c + 3] = v;
    }
  }
}

BOOL RasCopyPattern(SorterDC* to, const SorterDC* from) {
  RasterState& ras = to->ras;
  DropPattern(ras);
  const RasterState& source = from->ras;
  if (!source.lpPattern) return TRUE;
  const ULONG64 bytes = static_cast<ULONG64>(source.dwPatternWidth) * source.dwPatternHeight * 4;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes));
  DWORD* p = h ? static_cast<DWORD*>(GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  memcpy(p, source.lpPattern, static_cast<size_t>(bytes));
  ras.hPattern = h;
  ras.lpPattern = p;
  ras.dwPatternWidth = source.dwPatternWidth;
  ras.dwPatternHeight = source.dwPatternHeight;
  return TRUE;
}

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
