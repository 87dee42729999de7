// Brushes: DrvRealizeBrush with the built-in hatch bitmaps and the reduction of any pattern to a
// two-colour 1-bit pattern (turned with the page on rotated pages), SelectBrush, which makes a
// brush and mix the current raster state of the emitters, and the pattern entries of the page's
// "ColorRop Data" stream that hatch and pattern brushes refer to.
#include <windows.h>
#include <winddi.h>

#include <cstring>

#include "dlcmf.h"
#include "drawing.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

namespace {

// The hatch bitmaps, rows 0 to 7, most significant bit = leftmost pixel. The 0 bits are the
// hatch lines, the 1 bits the background between them.
const BYTE kHatchTable[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
    {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // HS_VERTICAL
    {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},  // HS_FDIAGONAL
    {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},  // HS_BDIAGONAL
    {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // HS_CROSS
    {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},  // HS_DIAGCROSS
};

// The mix value whose low byte is the ROP2 code R2_MASKPEN: what the transparent pattern mix
// draws as.
constexpr WORD kRop2MaskPen = 9;

// The head of a pattern entry as "ColorRop Data" holds it.
#pragma pack(push, 1)
struct PatternHead {
  DWORD dwColorA;
  DWORD dwColorB;
  WORD wWidth;
  WORD wHeight;
  WORD wRowBytes;
  BYTE bBitsPerPixel;
};
#pragma pack(pop)
static_assert(sizeof(PatternHead) == 15);

// A zero-filled working block of global memory, freed when it goes out of scope.
class WorkBlock {
 public:
  explicit WorkBlock(ULONG64 cb) {
    if (cb != 0 && cb <= 0x7FFFFFFFULL) p_ = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(cb)));
  }
  ~WorkBlock() {
    if (p_) GlobalFree(p_);
  }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  BYTE* get() const { return p_; }

 private:
  BYTE* p_ = nullptr;
};

ULONG RowBytesOf(ULONG width) {
  return (width + 7) / 8;
}

BOOL GetPatternBit(const BYTE* bits, ULONG width, ULONG row, ULONG column) {
  return (bits[static_cast<SIZE_T>(row) * RowBytesOf(width) + column / 8] & (0x80 >> (column % 8))) != 0;
}

void SetPatternBit(BYTE* bits, ULONG width, ULONG row, ULONG column, BOOL value) {
  BYTE& b = bits[static_cast<SIZE_T>(row) * RowBytesOf(width) + column / 8];
  const BYTE mask = static_cast<BYTE>(0x80 >> (column % 8));
  if (value) b |= mask;
  else b &= static_cast<BYTE>(~mask);
}

// Output row i, column j takes input row (i + y phase) mod height, column (j + x phase) mod width.
void ShiftPattern(const BYTE* in, BYTE* out, ULONG width, ULONG height, ULONG xPhase, ULONG yPhase) {
  for (ULONG i = 0; i < height; ++i)
    for (ULONG j = 0; j < width; ++j)
      SetPatternBit(out, width, i, j, GetPatternBit(in, width, (i + yPhase) % height, (j + xPhase) % width));
}

// The two colours of a 1-bit source: what its 0 and its 1 pixels translate to. Without a usable
// translation table, 0 is black and 1 white.
void MonoColors(XLATEOBJ* pxlo, DWORD* pColor0, DWORD* pColor1) {
  if (pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->cEntries > 1 && pxlo->pulXlate) {
    *pColor0 = pxlo->pulXlate[0];
    *pColor1 = pxlo->pulXlate[1];
  } else {
    *pColor0 = 0;
    *pColor1 = 0xFFFFFF;
  }
}

// Reads pixel x of a scan line as the colour the reduction compares: table colours for 4 and
// 8 bits, translated values for 16 bits, raw values for 24 and 32 bits.
DWORD PixelColor(const BYTE* line, ULONG x, ULONG format, XLATEOBJ* pxlo) {
  switch (format) {
    case BMF_4BPP:
    case BMF_8BPP: {
      const ULONG index = format == BMF_4BPP ? ((x & 1) ? line[x / 2] & 0x0F : line[x / 2] >> 4) : line[x];
      // An index past the table has no colour of its own; it reads as the first entry.
      return pxlo->pulXlate[index < pxlo->cEntries ? index : 0];
    }
    case BMF_16BPP: {
      const ULONG v = line[2 * x] | (line[2 * x + 1] << 8);
      return pxlo ? XLATEOBJ_iXlate(pxlo, v) : v;
    }
    case BMF_24BPP:
      return line[3 * x] | (line[3 * x + 1] << 8) | (static_cast<DWORD>(line[3 * x + 2]) << 16);
    default:  // BMF_32BPP
      return line[4 * x] | (line[4 * x + 1] << 8) | (static_cast<DWORD>(line[4 * x + 2]) << 16);
  }
}

// Bytes a scan line of the format needs, or 0 for a format the reduction does not read.
ULONG64 ScanBytes(ULONG format, ULONG width) {
  switch (format) {
    case BMF_1BPP: return (static_cast<ULONG64>(width) + 7) / 8;
    case BMF_4BPP: return (static_cast<ULONG64>(width) + 1) / 2;
    case BMF_8BPP: return width;
    case BMF_16BPP: return static_cast<ULONG64>(width) * 2;
    case BMF_24BPP: return static_cast<ULONG64>(width) * 3;
    case BMF_32BPP: return static_cast<ULONG64>(width) * 4;
    default: return 0;
  }
}

// Reduces the pattern surface to a 1-bit pattern of its own size in out (zero-filled, rows of
// (cx + 7) / 8 bytes): pixels equal to the top-left one become 1 bits in colour A, all others 0
// bits in colour B (the last such colour met). Colours are device colours. FALSE for a format it
// cannot read, a 4- or 8-bit pattern without a translation table, or a surface whose scan lines
// are shorter than its width needs.
BOOL ConvertPatternBits(SURFOBJ* pso, XLATEOBJ* pxlo, BYTE* out, DWORD* pColorA, DWORD* pColorB) {
  const ULONG cx = static_cast<ULONG>(pso->sizlBitmap.cx), cy = static_cast<ULONG>(pso->sizlBitmap.cy);
  const ULONG format = pso->iBitmapFormat;
  const ULONG64 need = ScanBytes(format, cx);
  if (need == 0 || !pso->pvScan0) return FALSE;
  const ULONG64 stride = pso->lDelta < 0 ? -static_cast<LONG64>(pso->lDelta) : pso->lDelta;
  if (stride < need) return FALSE;
  const ULONG rowBytes = RowBytesOf(cx);
  const BYTE* scan0 = static_cast<const BYTE*>(pso->pvScan0);
  auto line = [&](ULONG y) { return scan0 + static_cast<LONG64>(y) * pso->lDelta; };

  if (format == BMF_1BPP) {
    for (ULONG y = 0; y < cy; ++y) {
      memcpy(out + static_cast<SIZE_T>(y) * rowBytes, line(y), rowBytes);
      // Bits past the width are not pattern pixels.
      if (cx % 8) out[static_cast<SIZE_T>(y) * rowBytes + rowBytes - 1] &= static_cast<BYTE>(0xFF00 >> (cx % 8));
    }
    DWORD c0, c1;
    MonoColors(pxlo, &c0, &c1);
    *pColorA = c1;
    *pColorB = c0;
    return TRUE;
  }
  if ((format == BMF_4BPP || format == BMF_8BPP) &&
      (!pxlo || !(pxlo->flXlate & XO_TABLE) || !pxlo->pulXlate || pxlo->cEntries == 0))
    return FALSE;

  const DWORD a = PixelColor(line(0), 0, format, pxlo);
  DWORD b = a;  // a pattern of colour A alone: B is never drawn
  for (ULONG y = 0; y < cy; ++y) {
    const BYTE* l = line(y);
    for (ULONG x = 0; x < cx; ++x) {
      const DWORD c = PixelColor(l, x, format, pxlo);
      if (c == a) SetPatternBit(out, cx, y, x, TRUE);
      else b = c;
    }
  }
  *pColorA = a & 0xFFFFFF;
  *pColorB = b & 0xFFFFFF;
  return TRUE;
}

// Appends a pattern entry (head and rows) to "ColorRop Data" and gives it the page's next number.
// The reference of the entry, or 0 when nothing was written (no page, no memory): the counter
// only moves for an entry that is there, so the numbers of later entries stay right.
DWORD PutPatternEntry(PDEV* pdev, DWORD dwColorWord, const PatternHead& head, const BYTE* bits) {
  const ULONG64 cbBits = static_cast<ULONG64>(head.wRowBytes) * head.wHeight;
  WorkBlock entry(sizeof head + cbBits);
  if (!entry.get()) return 0;
  memcpy(entry.get(), &head, sizeof head);
  memcpy(entry.get() + sizeof head, bits, static_cast<SIZE_T>(cbBits));
  // Head and rows go in one append, so that an entry is either whole or absent.
  if (DLCMF_PutColorRopData(pdev, entry.get(), static_cast<DWORD>(sizeof head + cbBits)) == 0) return 0;
  const DWORD number = ++pdev->brush.dwPatternCount;
  return (dwColorWord & 0xFF000000UL) | (number & 0xFFFFFFUL);
}

PatternHead HeadOf(const RealizedBrush* r) {
  return PatternHead{r->dwColorA, r->dwColorB, r->wWidth, r->wHeight, r->wRowBytes, r->bBitsPerPixel};
}

bool SameDrawState(const BrushDrawState& a, const BrushDrawState& b) {
  return a.wRop2 == b.wRop2 && a.wPatternMode == b.wPatternMode && a.qwColorA == b.qwColorA &&
         a.dwColorB == b.dwColorB;
}

}  // namespace

// A quarter turn of an 8 x 8 hatch: output row 7 - j, column i := input row i, column j.
void RotateHatch(const BYTE* in, BYTE* out) {
  BYTE turned[8] = {};
  for (ULONG i = 0; i < 8; ++i)
    for (ULONG j = 0; j < 8; ++j) SetPatternBit(turned, 8, 7 - j, i, GetPatternBit(in, 8, i, j));
  memcpy(out, turned, sizeof turned);
}

// A quarter turn clockwise of a w x h pattern into an h x w one: output row c, column n := input
// row h - 1 - n, column c. out is zero-filled (padding bits stay 0).
void RotatePattern(const BYTE* in, ULONG w, ULONG h, BYTE* out) {
  for (ULONG c = 0; c < w; ++c)
    for (ULONG n = 0; n < h; ++n)
      if (GetPatternBit(in, w, h - 1 - n, c)) SetPatternBit(out, h, c, n, TRUE);
}

void WritePatternEntry(PDEV* pdev, RealizedBrush* record) {
  const BYTE* pBits = record->pBits;
  const ULONG width = record->wWidth, height = record->wHeight;
  if (!pBits || width == 0 || height == 0) return;
  WorkBlock copy(static_cast<ULONG64>(record->wRowBytes) * height);
  if (!copy.get()) return;
  const ULONG xPhase = record->wXPhase, yPhase = record->wYPhase;
  if (xPhase == 0 && yPhase == 0) memcpy(copy.get(), pBits, static_cast<SIZE_T>(record->wRowBytes) * height);
  else ShiftPattern(pBits, copy.get(), width, height, xPhase, yPhase);
  const DWORD reference = PutPatternEntry(pdev, record->dwColorWord, HeadOf(record), copy.get());
  if (reference) record->dwColorWord = reference;
}

void ResetBrushPageState(PDEV* pdev) {
  pdev->brush.dwPatternCount = 0;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  (void)psoMask;
  HookTrace(u"====Core==== Entering DrvRealizeBrush\r\n");
  PDEV* pdev = PdevFromSurface(psoTarget);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
    return FALSE;
  }
  const bool hatch = iHatch < HS_DDI_MAX;
  const bool turned = pdev->bTransformMode != 0;

  // The pattern's size as it comes, and as it is stored (a turned page turns the pattern).
  ULONG cx = 8, cy = 8;
  if (!hatch && psoPattern) {
    if (psoPattern->sizlBitmap.cx <= 0 || psoPattern->sizlBitmap.cy <= 0 ||
        psoPattern->sizlBitmap.cx > BRUSH_PATTERN_MAX_SIDE || psoPattern->sizlBitmap.cy > BRUSH_PATTERN_MAX_SIDE) {
      HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
      return FALSE;
    }
    cx = static_cast<ULONG>(psoPattern->sizlBitmap.cx);
    cy = static_cast<ULONG>(psoPattern->sizlBitmap.cy);
  }
  const bool turnPattern = !hatch && turned;
  const ULONG width = turnPattern ? cy : cx, height = turnPattern ? cx : cy;
  const ULONG rowBytes = RowBytesOf(width);
  const ULONG64 cbBits = static_cast<ULONG64>(rowBytes) * height;

  // The pattern rows follow the record in the realization, so that they live exactly as long as
  // the engine keeps it (the engine may use a realization again on later pages and documents).
  const ULONG64 cbBlock = sizeof(RealizedBrush) + cbBits;
  BYTE* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(cbBlock)));
  if (!block) {
    HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
    return FALSE;
  }
  memset(block, 0, static_cast<SIZE_T>(cbBlock));
  RealizedBrush* record = reinterpret_cast<RealizedBrush*>(block);
  BYTE* bits = block + sizeof(RealizedBrush);
  record->pBits = bits;
  record->wWidth = static_cast<WORD>(width);
  record->wHeight = static_cast<WORD>(height);
  record->wRowBytes = static_cast<WORD>(rowBytes);
  record->bBitsPerPixel = 1;

  DWORD colorA = 0, colorB = 0;
  if (hatch) {
    record->dwColorWord = static_cast<DWORD>(BRUSH_KIND_HATCH) << 24;
    record->wKind = BRUSH_KIND_HATCH;
    // Colour 0 of the translation is the brush's foreground: the hatch lines, which are the 0
    // bits of the bitmaps; the 1 bits between them take the background colour.
    MonoColors(pxlo, &colorB, &colorA);
    memcpy(bits, kHatchTable[iHatch], 8);
    if (turned) RotateHatch(bits, bits);
  } else {
    record->dwColorWord = static_cast<DWORD>(BRUSH_KIND_PATTERN) << 24;
    record->wKind = BRUSH_KIND_PATTERN;
    BOOL ok = FALSE;
    if (psoPattern) {
      if (!turnPattern) {
        ok = ConvertPatternBits(psoPattern, pxlo, bits, &colorA, &colorB);
      } else {
        WorkBlock upright(static_cast<ULONG64>(RowBytesOf(cx)) * cy);
        ok = upright.get() && ConvertPatternBits(psoPattern, pxlo, upright.get(), &colorA, &colorB);
        if (ok) RotatePattern(upright.get(), cx, cy, bits);
      }
    }
    if (!ok) {
      HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
      return FALSE;
    }
  }
  if (pbo) pbo->pvRbrush = record;
  record->wStamp = 0;
  record->dwColorA = DisplayListColor(colorA);
  record->dwColorB = DisplayListColor(colorB);
  // The realization keeps the background colour it was given: the engine may hand it back for a
  // later call under another mix, and the mix is applied at every selection (SelectBrush). Only
  // the entry written now carries the transparency of the mix current at this moment.
  PatternHead head = HeadOf(record);
  if (pdev->brush.dwCurrentMix == MIX_PATTERN_TRANSPARENT) head.dwColorA = BRUSH_COLOR_TRANSPARENT;
  const DWORD reference = PutPatternEntry(pdev, record->dwColorWord, head, bits);
  if (reference) record->dwColorWord = reference;
  HookTrace(u"====Core==== Leaving DrvRealizeBrush\r\n");
  return TRUE;
}

BOOL SelectBrush(PDEV* pdev, BRUSHOBJ* pbo, MIX mix, LONG xOrigin, LONG yOrigin) {
  BrushState& bs = pdev->brush;
  bs.dwCurrentMix = mix;

  RealizedBrush record{};
  if (!pbo || pbo->iSolidColor != 0xFFFFFFFFUL) {
    const DWORD c = pbo ? pbo->iSolidColor & 0xFFFFFFUL : 0;
    record.dwColorWord = DisplayListColor(c);
    record.dwColorA = c;
    record.dwColorB = c;
    record.wKind = BRUSH_KIND_SOLID;
    record.wWidth = 8;
    record.wHeight = 8;
  } else {
    const RealizedBrush* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
    if (!realized) return FALSE;
    memcpy(&record, realized, sizeof record);
    if (record.wWidth == 0 || record.wHeight == 0) return FALSE;
    // The transparent mix leaves the destination where the pattern's background is: the
    // background colour becomes the transparent colour for this selection only, so that one
    // realization serves transparent and opaque uses alike.
    if (mix == MIX_PATTERN_TRANSPARENT) record.dwColorA = BRUSH_COLOR_TRANSPARENT;
  }

  // Only the foreground mix counts, except that "copy where the pattern is set, leave the rest"
  // draws as R2_MASKPEN.
  const WORD rop2 = mix == MIX_PATTERN_TRANSPARENT ? kRop2MaskPen : static_cast<WORD>(mix & 0xFF);
  // The origin's 16-bit values count as unsigned numbers (an origin of -1 is 65535).
  record.wXPhase = static_cast<WORD>(static_cast<WORD>(xOrigin) % record.wWidth);
  record.wYPhase = static_cast<WORD>(static_cast<WORD>(yOrigin) % record.wHeight);
  const BrushDrawState state{rop2, BRUSH_PATTERN_MODE, record.dwColorA, record.dwColorB};

  const RealizedBrush& cur = bs.CurrentBrush;
  if (SameDrawState(state, bs.DrawState) && memcmp(&record, &cur, REALIZED_BRUSH_SIZE) == 0) return TRUE;

  // What is pending was batched under the old state and goes out with it.
  FlushPendingSpans(pdev);
  FlushPixels(pdev);

  const WORD page = pdev->job.wPhysPageCount;
  if (record.wKind == BRUSH_KIND_HATCH || record.wKind == BRUSH_KIND_PATTERN) {
    const bool phaseMoved = record.wXPhase != cur.wXPhase || record.wYPhase != cur.wYPhase;
    if (record.wStamp != page || (record.wKind == BRUSH_KIND_HATCH && phaseMoved)) WritePatternEntry(pdev, &record);
    record.wStamp = page;
  }
  // The rows belong to the engine's realization, which may be gone by the next selection; the
  // current copy keeps no pointer to them.
  record.pBits = nullptr;
  bs.CurrentBrush = record;
  bs.DrawState = state;
  bs.dwDrawColor = record.dwColorWord;
  return TRUE;
}
