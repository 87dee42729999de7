// Text output: DrvTextOut and DrvGetGlyphMode, and the per-page text state the page logic resets.
//
// The engine renders every string into 1-bit glyph bitmaps. Each distinct glyph of a page is
// written once into the page's "Font Data" (a GlyphHead and its rows, turned with the page) and
// every occurrence becomes a text command in each band the glyph touches; a per-page glyph cache
// keyed on the font's iUniq and the glyph handle finds glyphs already written. A glyph cut by the
// clip, too large for "Font Data" or drawn into the watermark layer goes as a 1-bit image
// (format 2, ink as 0 bits) cut into band pieces. The opaque background and the underline and
// strike-out rectangles are painted with their brushes before the glyphs, clipped like them.
#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <vector>

#include "dlcmf.h"
#include "drawing.h"
#include "geometry.h"
#include "hooks.h"
#include "pdev.h"
#include "trace.h"

namespace {

// Probes of a glyph's slots, from its handle's slot on.
const ULONG kProbes[5] = {0, 79, 37, 17, 7};
// Larger glyph bitmaps in a wholly visible run go as images, not into "Font Data".
const ULONG kMaxGlyphBytes = 204800;
const MIX kCopyMix = 0x0D0D;

LONG BandHeightOf(const PDEV* pdev) {
  const LONG h = pdev->wBandHeight;
  return h <= 0 || h > META_MAX_BAND_LINES ? META_MAX_BAND_LINES : h;
}

bool InWatermark(const PDEV* pdev) { return (pdev->job.dwDrvFlags & DRVF_WATERMARK) != 0; }

}  // namespace

// ---- the glyph cache -------------------------------------------------------------------------------

DWORD GlyphCacheLookup(PDEV* pdev, ULONG iUniq, HGLYPH hg, WORD* height, WORD* width) {
  for (GlyphCacheBlock* b = pdev->pGlyphCache; b; b = b->pNext) {
    for (ULONG p : kProbes) {
      const GlyphCacheEntry& e = b->aEntries[(hg % GLYPH_CACHE_SLOTS + p) % GLYPH_CACHE_SLOTS];
      if (e.bInUse && e.iUniq == iUniq && e.hg == hg) {
        *height = e.wHeight;
        *width = e.wWidth;
        return e.dwOffset;
      }
    }
  }
  return 0;
}

// FALSE when no block could be allocated for it (the glyph is then drawn without being cached).
BOOL GlyphCacheInsert(PDEV* pdev, ULONG iUniq, HGLYPH hg, DWORD offset, WORD height, WORD width) {
  GlyphCacheBlock** link = &pdev->pGlyphCache;
  for (;;) {
    if (!*link) {
      *link = static_cast<GlyphCacheBlock*>(GlobalAlloc(GPTR, sizeof(GlyphCacheBlock)));
      if (!*link) return FALSE;
    }
    GlyphCacheBlock* b = *link;
    for (ULONG p : kProbes) {
      GlyphCacheEntry& e = b->aEntries[(hg % GLYPH_CACHE_SLOTS + p) % GLYPH_CACHE_SLOTS];
      if (!e.bInUse) {
        e = GlyphCacheEntry{1, iUniq, hg, offset, height, width};
        return TRUE;
      }
    }
    link = &b->pNext;
  }
}

void FreeTextCacheList(PDEV* pdev) {
  if (!pdev) return;
  GlyphCacheBlock* b = pdev->pGlyphCache;
  while (b) {
    GlyphCacheBlock* next = b->pNext;
    GlobalFree(b);
    b = next;
  }
  pdev->pGlyphCache = nullptr;
}

void ClearTextPageState(PDEV* pdev) { FreeTextCacheList(pdev); }

void ShowTextStats(PDEV* pdev) { (void)pdev; }

// ---- glyph bitmaps ---------------------------------------------------------------------------------

namespace {

bool Bit(const BYTE* rows, ULONG rowBytes, ULONG r, ULONG c) {
  return (rows[r * rowBytes + (c >> 3)] & (0x80 >> (c & 7))) != 0;
}

}  // namespace

// Output row r, column n := input row n, column cx - 1 - r (a quarter turn counter-clockwise).
void RotateGlyphCCW(const BYTE* in, ULONG cx, ULONG cy, BYTE* out) {
  const ULONG inRow = (cx + 7) / 8, outRow = (cy + 7) / 8;
  std::memset(out, 0, static_cast<size_t>(outRow) * cx);
  for (ULONG r = 0; r < cx; ++r)
    for (ULONG n = 0; n < cy; ++n)
      if (Bit(in, inRow, n, cx - 1 - r)) out[r * outRow + (n >> 3)] |= static_cast<BYTE>(0x80 >> (n & 7));
}

// Output row r, column n := input row cy - 1 - n, column r (a quarter turn clockwise).
void RotateGlyphCW(const BYTE* in, ULONG cx, ULONG cy, BYTE* out) {
  const ULONG inRow = (cx + 7) / 8, outRow = (cy + 7) / 8;
  std::memset(out, 0, static_cast<size_t>(outRow) * cx);
  for (ULONG r = 0; r < cx; ++r)
    for (ULONG n = 0; n < cy; ++n)
      if (Bit(in, inRow, cy - 1 - n, r)) out[r * outRow + (n >> 3)] |= static_cast<BYTE>(0x80 >> (n & 7));
}

namespace {

// A glyph's bitmap as it lies on the sheet: GDI's own rows, or a turned copy for a turned page.
struct DeviceGlyph {
  const BYTE* rows = nullptr;
  ULONG width = 0, height = 0;
  std::vector<BYTE> turned;
};

bool DeviceBitmap(const PDEV* pdev, const GLYPHBITS* gb, DeviceGlyph* out) {
  const ULONG cx = static_cast<ULONG>(gb->sizlBitmap.cx), cy = static_cast<ULONG>(gb->sizlBitmap.cy);
  if (pdev->bTransformMode == 0) {
    out->rows = gb->aj;
    out->width = cx;
    out->height = cy;
    return true;
  }
  try {
    out->turned.assign(static_cast<size_t>((cy + 7) / 8) * cx, 0);
  } catch (...) {
    return false;
  }
  if (pdev->bTransformMode == 1)
    RotateGlyphCCW(gb->aj, cx, cy, out->turned.data());
  else
    RotateGlyphCW(gb->aj, cx, cy, out->turned.data());
  out->rows = out->turned.data();
  out->width = cy;
  out->height = cx;
  return true;
}

// The top-left sheet pixel of the glyph's bitmap as stored.
POINTL GlyphPlacement(const PDEV* pdev, const GLYPHPOS& gp, const GLYPHBITS* gb) {
  POINTS p{ClampToShort(gp.ptl.x), ClampToShort(gp.ptl.y)};
  MapPoint(pdev, &p);
  const LONG ox = gb->ptlOrigin.x, oy = gb->ptlOrigin.y, cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
  switch (pdev->bTransformMode) {
    case 1: return POINTL{p.x + oy, p.y - cx - ox};
    case 2: return POINTL{p.x - cy - oy, p.y + ox};
    default: return POINTL{p.x + ox, p.y + oy};
  }
}

// Writes the glyph's head and rows into "Font Data": the head's offset, or 0.
DWORD DownloadGlyph(PDEV* pdev, const DeviceGlyph& g, WORD code, BYTE fontKey) {
  const DWORD bytes = ((g.width + 7) / 8) * g.height;
  GlyphHead head{};
  head.bFontKey = fontKey;
  head.wCharCode = code;
  head.wWidth = static_cast<WORD>(g.width);
  head.wBitmapWidth = static_cast<WORD>(g.width);
  head.wHeight = static_cast<WORD>(g.height);
  head.abBitmapBytes[0] = static_cast<BYTE>(bytes);
  head.abBitmapBytes[1] = static_cast<BYTE>(bytes >> 8);
  head.abBitmapBytes[2] = static_cast<BYTE>(bytes >> 16);
  const DWORD offset = DLCMF_PutFontData(pdev, &head, sizeof head);
  if (!offset) return 0;
  if (bytes && !DLCMF_PutFontData(pdev, g.rows, bytes)) return 0;
  return offset;
}

void PutTextCommand(PDEV* pdev, LONG x, LONG y, DWORD offset, DWORD colour, ULONG rows, ULONG width, MIX mix) {
  if (rows == 0 || width == 0) return;
  McmdColorRop c{};
  c.bOp = MCMD_OP_COLOR_ROP;
  c.bRop3 = mix == kCopyMix ? 0x0C : 0xE2;
  c.bFlags = 0;
  c.bPatternMode = 2;
  c.dwColor = colour;
  BandCommand colourCmd = ToBandCommand(c);
  const BandCommand text = ToBandCommand(MakeTextCommand(offset, static_cast<WORD>(y), static_cast<WORD>(x)));
  const LONG h = BandHeightOf(pdev);
  const LONG top = y, end = y + static_cast<LONG>(rows);
  for (LONG band = top >= 0 ? top / h : 0; band * h < end; ++band) {
    const LONG r0 = band * h > top ? band * h : top, r1 = (band + 1) * h < end ? (band + 1) * h : end;
    DLCMF_MarkBandMix(pdev, band, mix & 0xFF);
    DLCMF_PutColorRop(pdev, band, &colourCmd, DL_WEIGHT_TEXT);
    const LONG weight = (((x + static_cast<LONG>(width)) >> 5) - (x >> 5) + 1) * (r1 - r0);
    DLCMF_PutCmd(band, &text, weight, pdev->job.pDLJob);
  }
  DLCMF_ExtendDrawnBounds(pdev, x, y, x + static_cast<LONG>(width), end);
}

// Rows n of the source from row `first`, pixels s .. s + W - 1, inverted (ink as 0 bits) into rows
// of ((W + 15) / 16) x 2 bytes.
void ExtractGlyphRows(const BYTE* src, ULONG srcWidth, ULONG s, ULONG first, ULONG W, ULONG n, BYTE* dst) {
  const ULONG srcRow = (srcWidth + 7) / 8, dstRow = ((W + 15) / 16) * 2;
  std::memset(dst, 0, static_cast<size_t>(dstRow) * n);
  for (ULONG r = 0; r < n; ++r) {
    BYTE* d = dst + static_cast<size_t>(r) * dstRow;
    for (ULONG i = 0; i < W; ++i) {
      const ULONG c = s + i;
      const bool ink = c < srcWidth && Bit(src, srcRow, first + r, c);
      if (!ink) d[i >> 3] |= static_cast<BYTE>(0x80 >> (i & 7));
    }
  }
}

// The glyph's pixels within C as image pieces, one per band.
void GlyphAsImage(PDEV* pdev, const DeviceGlyph& g, POINTL at, DWORD colour, const RECTL& C, MIX mix) {
  const LONG x = at.x, y = at.y, w = static_cast<LONG>(g.width), h = static_cast<LONG>(g.height);
  const LONG left = x > C.left ? x : C.left, right = x + w < C.right ? x + w : C.right;
  const LONG top = y > C.top ? y : C.top, bottom = y + h < C.bottom ? y + h : C.bottom;
  // Nothing visible: no piece, rather than one of no or negative width.
  if (left >= right || top >= bottom) return;
  const ULONG s = static_cast<ULONG>(left - x), W = static_cast<ULONG>(right - left);
  const bool watermark = InWatermark(pdev);
  McmdColorRop c{};
  c.bOp = MCMD_OP_COLOR_ROP;
  c.bRop3 = watermark ? 0x80 : (mix == kCopyMix ? 0xCC : 0xE2);
  c.bFlags = watermark ? COLOR_ROP_FLAG_WATERMARK : 0;
  c.bPatternMode = 1;
  c.dwColor = colour & 0xFFFFFF;
  BandCommand colourCmd = ToBandCommand(c);
  const LONG bh = BandHeightOf(pdev);
  const ULONG rowBytes = ((W + 15) / 16) * 2;
  for (LONG band = top / bh; band * bh < bottom; ++band) {
    const LONG r0 = band * bh > top ? band * bh : top, r1 = (band + 1) * bh < bottom ? (band + 1) * bh : bottom;
    const ULONG n = static_cast<ULONG>(r1 - r0);
    if (n == 0) continue;
    std::vector<BYTE> rows;
    try {
      rows.resize(static_cast<size_t>(n) * rowBytes);
    } catch (...) {
      return;
    }
    ExtractGlyphRows(g.rows, g.width, s, static_cast<ULONG>(r0 - y), W, n, rows.data());
    ImageDescriptor d{};
    d.wX = static_cast<WORD>(left);
    d.wYInBand = static_cast<WORD>(r0 % bh);
    d.wWidth = static_cast<WORD>(W);
    d.wLines = static_cast<WORD>(n);
    d.wSrcWidth = static_cast<WORD>(W);
    d.wSrcRows = static_cast<WORD>(n);
    d.dwColor1 = colour & 0xFFFFFF;
    d.dwColor0 = 0xFFFFFF;
    d.fScaleX = 1.0f;
    d.fScaleY = 1.0f;
    d.wDataKind = IMAGE_KIND_MONO;
    d.wColorFlag = 1;
    d.dwLength = static_cast<DWORD>(rows.size() + 45);
    const DWORD at32 = DLCMF_PutBitBltData(pdev, band, &d, sizeof d);
    if (!at32) continue;
    DLCMF_ExtendDrawnBounds(pdev, left, r0, right, r1);
    DLCMF_PutBitBltData(pdev, band, rows.data(), static_cast<DWORD>(rows.size()));
    DLCMF_MarkBandRop3(pdev, band, c.bRop3);
    DLCMF_PutColorRop(pdev, band, &colourCmd, 0);
    McmdBitBlt b{};
    b.bOp = MCMD_OP_BITBLT;
    b.bFormat = IMAGE_FORMAT_TEXT_MONO;
    b.wEmitterValue = static_cast<WORD>(left);
    b.dwDescriptorOffset = at32;
    const BandCommand cmd = ToBandCommand(b);
    DLCMF_PutCmd(band, &cmd, ((C.right >> 5) - (x >> 5) + 5) * static_cast<LONG>(n), pdev->job.pDLJob);
  }
}

// One glyph through the cache and a text command.
void GlyphAsText(PDEV* pdev, FONTOBJ* pfo, const GLYPHPOS& gp, WORD code, const DeviceGlyph& g, POINTL at,
                 DWORD colour, MIX mix) {
  if (g.width == 0 || g.height == 0) return;
  WORD height = 0, width = 0;
  DWORD offset = GlyphCacheLookup(pdev, pfo->iUniq, gp.hg, &height, &width);
  if (!offset) {
    offset = DownloadGlyph(pdev, g, code, static_cast<BYTE>(pfo->iUniq));
    if (!offset) return;
    height = static_cast<WORD>(g.height);
    width = static_cast<WORD>(g.width);
    GlyphCacheInsert(pdev, pfo->iUniq, gp.hg, offset, height, width);
  }
  PutTextCommand(pdev, at.x, at.y, offset, colour, height, width, mix);
}

struct RunContext {
  PDEV* pdev;
  FONTOBJ* pfo;
  STROBJ* pstro;
  CLIPOBJ* pco;
  DWORD colour;
  MIX mix;
  POINTL first;  // the position of the string's first glyph (fixed-pitch runs step from it)
};

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
          a.bottom < b.bottom ? a.bottom : b.bottom};
  return r;
}

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The sheet area a run may draw in: the page within the clip's bounds, the run's clip rectangle.
RECTL VisibleArea(const RunContext& rc, const RECTL* clipRect) {
  RECTL v{0, 0, rc.pdev->lSheetWidth, rc.pdev->lSheetHeight};
  if (rc.pco) {
    RECTL b = rc.pco->rclBounds;
    MapRect(rc.pdev, &b);
    v = Intersect(v, b);
  }
  if (clipRect) {
    RECTL c = *clipRect;
    MapRect(rc.pdev, &c);
    v = Intersect(v, c);
  }
  return v;
}

// Glyphs count from `first` in the string (for their character codes).
BOOL TextRun(const RunContext& rc, GLYPHPOS* glyphs, ULONG count, ULONG first, const RECTL* clipRect) {
  if (count == 0) return TRUE;
  PDEV* pdev = rc.pdev;
  const RECTL v = VisibleArea(rc, clipRect);
  if (Empty(v)) return TRUE;
  RECTL box = rc.pstro->rclBkGround;
  MapRect(pdev, &box);
  const bool whollyInside = box.left >= v.left && box.top >= v.top && box.right <= v.right && box.bottom <= v.bottom;
  const WCHAR* codes = rc.pstro->pwszOrg;
  const RECTL page{0, 0, pdev->lSheetWidth, pdev->lSheetHeight};
  for (ULONG i = 0; i < count; ++i) {
    GLYPHDEF* def = nullptr;
    if (FONTOBJ_cGetGlyphs(rc.pfo, FO_GLYPHBITS, 1, &glyphs[i].hg, reinterpret_cast<PVOID*>(&def)) != 1 || !def ||
        !def->pgb)
      continue;
    glyphs[i].pgdf = def;
    // A fixed-pitch run steps by ulCharInc along the baseline from its first glyph.
    if (rc.pstro->ulCharInc) {
      glyphs[i].ptl.x = rc.first.x + static_cast<LONG>((first + i) * rc.pstro->ulCharInc);
      glyphs[i].ptl.y = rc.first.y;
    }
    const GLYPHBITS* gb = def->pgb;
    if (gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) continue;
    // The glyph handle keys the cache; the character code goes into the head for reference.
    const WORD code = codes ? static_cast<WORD>(codes[first + i]) : static_cast<WORD>(glyphs[i].hg);
    DeviceGlyph g;
    if (!DeviceBitmap(pdev, gb, &g)) continue;
    const POINTL at = GlyphPlacement(pdev, glyphs[i], gb);
    const RECTL extent{at.x, at.y, at.x + static_cast<LONG>(g.width), at.y + static_cast<LONG>(g.height)};
    if (whollyInside) {
      const ULONG64 bytes = static_cast<ULONG64>(gb->sizlBitmap.cx) * static_cast<ULONG64>(gb->sizlBitmap.cy) / 8;
      if (bytes > kMaxGlyphBytes || InWatermark(pdev))
        GlyphAsImage(pdev, g, at, rc.colour, page, rc.mix);
      else
        GlyphAsText(pdev, rc.pfo, glyphs[i], code, g, at, rc.colour, rc.mix);
      continue;
    }
    if (Empty(Intersect(extent, v))) continue;
    const bool inside = extent.left >= v.left && extent.top >= v.top && extent.right <= v.right &&
                        extent.bottom <= v.bottom;
    if (inside && !InWatermark(pdev))
      GlyphAsText(pdev, rc.pfo, glyphs[i], code, g, at, rc.colour, rc.mix);
    else
      GlyphAsImage(pdev, g, at, rc.colour, v, rc.mix);
  }
  return TRUE;
}

// Paints a logical-page rectangle with a brush, within the clip (every rectangle of a complex one).
void PaintClippedRect(PDEV* pdev, CLIPOBJ* pco, const RECTL& r, BRUSHOBJ* pbo, MIX mix, POINTL* origin) {
  if (Empty(r)) return;
  if (!SelectBrush(pdev, pbo, mix, origin ? origin->x : 0, origin ? origin->y : 0)) return;
  auto fill = [&](const RECTL& part) {
    if (Empty(part)) return;
    RECTL s = part;
    MapRect(pdev, &s);
    FillDeviceRect(pdev, s);
  };
  if (pco && pco->iDComplexity == DC_COMPLEX) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
      ULONG c;
      RECTL r[1];
    } e;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof e, &e.c);
      if (e.c) fill(Intersect(r, e.r[0]));
    } while (more);
  } else {
    fill(pco ? Intersect(r, pco->rclBounds) : r);
  }
}

}  // namespace

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  HookTrace(u"====Core==== Entering DrvTextOut\r\n");
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvTextOut\r\n");
    return FALSE;
  }
  if (!pstro || !pfo) {
    HookTrace(u"====Core==== Leaving DrvTextOut\r\n");
    return FALSE;
  }
  if ((pdev->job.dwDrvFlags & DRVF_JOB_ABORTED) || EngCheckAbort(pso)) {
    pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
    HookTrace(u"====Core==== Leaving DrvTextOut\r\n");
    return TRUE;
  }
  // The colour as the engine gives it (0x00RRGGBB on this surface); black for a patterned
  // foreground or when all text prints black.
  DWORD colour = pboFore ? pboFore->iSolidColor : 0;
  if (colour == 0xFFFFFFFFUL || pdev->enviro.ps.wBlackText == 1) colour = 0;
  colour = DisplayListColor(colour);

  // Blank text on a page that may be left out is not drawn, so that the page can stay empty.
  if (pdev->enviro.ps.dwSkipEmptyPages == 1 && !prclOpaque && !(pstro->flAccel & SO_GLYPHINDEX_TEXTOUT)) {
    bool blank = true;
    for (ULONG i = 0; i < pstro->cGlyphs && blank; ++i) blank = pstro->pwszOrg && pstro->pwszOrg[i] == 0x20;
    if (blank) return TRUE;
  }

  FlushPendingSpans(pdev);
  FlushPixels(pdev);

  // Background and lines go under the glyphs.
  if (prclOpaque && pboOpaque) PaintClippedRect(pdev, pco, *prclOpaque, pboOpaque, kCopyMix, pptlOrg);
  if (prclExtra && pboFore) {
    for (const RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r)
      PaintClippedRect(pdev, pco, *r, pboFore, mix, pptlOrg);
  }
  FlushPendingSpans(pdev);
  FlushPixels(pdev);

  RunContext rc{pdev, pfo, pstro, pco, colour, mix, POINTL{0, 0}};
  if (pstro->pgp && pstro->cGlyphs) rc.first = pstro->pgp[0].ptl;
  BOOL result = TRUE;
  std::vector<RECTL> clipRects;
  if (pco && pco->iDComplexity == DC_COMPLEX) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
      ULONG c;
      RECTL r[1];
    } e;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof e, &e.c);
      if (e.c) clipRects.push_back(e.r[0]);
    } while (more);
  }
  const bool complex = pco && pco->iDComplexity == DC_COMPLEX;
  if (pstro->pgp) {
    if (complex) {
      for (const RECTL& r : clipRects)
        if (!(result = TextRun(rc, pstro->pgp, pstro->cGlyphs, 0, &r))) break;
    } else {
      result = TextRun(rc, pstro->pgp, pstro->cGlyphs, 0, nullptr);
    }
  } else {
    STROBJ_vEnumStart(pstro);
    std::vector<GLYPHPOS> all;
    ULONG first = 0;
    BOOL more;
    do {
      ULONG n = 0;
      GLYPHPOS* batch = nullptr;
      more = STROBJ_bEnum(pstro, &n, &batch);
      if (n && batch) {
        if (first == 0) rc.first = batch[0].ptl;
        if (complex) {
          all.insert(all.end(), batch, batch + n);
        } else if (!(result = TextRun(rc, batch, n, first, nullptr))) {
          break;
        }
      }
      first += n;
    } while (more);
    if (complex && result)
      for (const RECTL& r : clipRects)
        if (!(result = TextRun(rc, all.data(), static_cast<ULONG>(all.size()), 0, &r))) break;
  }
  HookTrace(u"====Core==== Leaving DrvTextOut\r\n");
  return result;
}

ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  (void)dhpdev;
  (void)pfo;
  HookTrace(u"====Core==== Entering DrvGetGlyphMode\r\n");
  HookTrace(u"====Core==== Leaving DrvGetGlyphMode\r\n");
  // The engine renders every string into glyph bitmaps for the driver.
  return FO_GLYPHBITS;
}
