// Path drawing: DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath and DrvPaint with their bodies,
// the brush-only blit (SolidFillBlt), the row-span accumulator that merges one-row rectangles of
// a region, and the per-page path state the page logic flushes and resets.
//
// Everything drawn here is recorded into the page's display list: thin lines as pixels, wide
// lines and filled areas as spans, rectangles as rectangle commands. What cannot be recorded is
// declined (FALSE) and left to the engine; nothing is handed to the engine's own path services.
#include <windows.h>
#include <winddi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drawing.h"
#include "geometry.h"
#include "hooks.h"
#include "pdev.h"
#include "scanconv.h"
#include "trace.h"

namespace {

// DoFillPath marks DrvFillPath's options with this bit (it has no effect on the fill).
constexpr FLONG kFillFromHook = 0x10;
// The ROP4 of a brush fill where the mask is set and no change elsewhere.
constexpr ROP4 kRop4PatternMasked = 0xAAF0;

// The integer part of a 28.4 value (rounding towards minus infinity).
LONG FixToLong(FIX v) {
  return v >> 4;
}

bool InPatternWindow(LONG x, LONG y) {
  return x >= PATTERN_WINDOW_LEFT && x <= PATTERN_WINDOW_RIGHT && y >= PATTERN_WINDOW_TOP &&
         y <= PATTERN_WINDOW_BOTTOM;
}

// A record that begins and closes a subpath with four equal points: a degenerate figure that
// strokes and fills skip whole.
bool IsDegenerateFigure(const PATHDATA& pd) {
  if (!(pd.flags & PD_BEGINSUBPATH) || !(pd.flags & PD_CLOSEFIGURE) || pd.count != 4 || !pd.pptfx) return false;
  for (ULONG i = 1; i < 4; ++i)
    if (pd.pptfx[i].x != pd.pptfx[0].x || pd.pptfx[i].y != pd.pptfx[0].y) return false;
  return true;
}

// Clips a rectangle (right and bottom exclusive) to the sheet.
void ClampToSheet(const PDEV* pdev, RECTL* r) {
  r->left = std::max<LONG>(r->left, 0);
  r->top = std::max<LONG>(r->top, 0);
  r->right = std::min<LONG>(r->right, pdev->lSheetWidth);
  r->bottom = std::min<LONG>(r->bottom, pdev->lSheetHeight);
}

// The clip object's bounds with each value read as a 16-bit signed number, mapped to the sheet.
RECTL MappedClipBounds16(const PDEV* pdev, const CLIPOBJ* pco) {
  RECTL r{static_cast<SHORT>(pco->rclBounds.left), static_cast<SHORT>(pco->rclBounds.top),
          static_cast<SHORT>(pco->rclBounds.right), static_cast<SHORT>(pco->rclBounds.bottom)};
  MapRect(pdev, &r);
  return r;
}

// The sheet pixels that MapPoint takes the page pixels of r to, right and bottom exclusive on both
// sides. MapRect turns the rectangle's edges; a pixel turned as a point lies one further along the
// axis that runs backwards: in mode 1 the page column x becomes the sheet row oy - x, so the columns
// left .. right - 1 become the rows oy - right + 1 .. oy - left, one below the rows MapRect gives.
// Line pixels are mapped points, so their clip is mapped the same way.
RECTL MapPixelRect(const PDEV* pdev, RECTL r) {
  MapRect(pdev, &r);
  if (pdev->bTransformMode == 1) {
    ++r.top;
    ++r.bottom;
  } else if (pdev->bTransformMode == 2) {
    ++r.left;
    ++r.right;
  }
  return r;
}

// The stroke clip of the clip object's bounds (each value read as a 16-bit signed number).
RECTL MappedLineClip16(const PDEV* pdev, const CLIPOBJ* pco) {
  return MapPixelRect(pdev, RECTL{static_cast<SHORT>(pco->rclBounds.left), static_cast<SHORT>(pco->rclBounds.top),
                                  static_cast<SHORT>(pco->rclBounds.right),
                                  static_cast<SHORT>(pco->rclBounds.bottom)});
}

// Calls visit for every rectangle of the clip region, one rectangle per enumeration call.
template <typename Visit>
void EnumClipRects(CLIPOBJ* pco, Visit visit) {
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  BOOL more;
  do {
    ENUMRECTS er{};
    static_assert(sizeof er == 20);
    more = CLIPOBJ_bEnum(pco, sizeof er, reinterpret_cast<ULONG*>(&er));
    for (ULONG i = 0; i < er.c && i < 1; ++i) visit(er.arcl[i]);
  } while (more);
}

// ---- Strokes ----------------------------------------------------------------------------------

void FreeClipMask(PDEV* pdev) {
  ClipMaskState& m = pdev->path.ClipMask;
  if (m.pMask) GlobalFree(m.pMask);
  m = ClipMaskState{};
}

void FreeStyleTable(PDEV* pdev) {
  StyleTableState& st = pdev->path.StyleTable;
  if (st.pEntries) GlobalFree(st.pEntries);
  st = StyleTableState{};
}

// The byte mask of a complex clip over rclLineClip: one byte per pixel, rclLineClip's right and
// bottom exclusive as every GDI clip rectangle's are, so a row is right - left bytes. The region's
// rectangles are cut to the mask before they are written. The clip bounds are first kept on the
// sheet, which nothing outside is drawn on, so that the mask never outgrows the sheet.
BOOL ClipRegionToMask(PDEV* pdev, CLIPOBJ* pco) {
  PathDrawState& ps = pdev->path;
  RECTL& c = ps.rclLineClip;
  c.left = std::max<LONG>(c.left, 0);
  c.top = std::max<LONG>(c.top, 0);
  c.right = std::min<LONG>(c.right, pdev->lSheetWidth);
  c.bottom = std::min<LONG>(c.bottom, pdev->lSheetHeight);
  ClipMaskState& m = ps.ClipMask;
  m = ClipMaskState{};
  if (c.right <= c.left || c.bottom <= c.top) {
    // Nothing of the clip is on the sheet: the bounds test rejects every pixel.
    m.bPresent = TRUE;
    return TRUE;
  }
  m.cbRow = c.right - c.left;
  m.cRows = c.bottom - c.top;
  const ULONG64 cb = static_cast<ULONG64>(m.cbRow) * static_cast<ULONG64>(m.cRows);
  m.pMask = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(cb)));
  if (!m.pMask) {
    m = ClipMaskState{};
    return FALSE;
  }
  EnumClipRects(pco, [&](RECTL r) {
    r = MapPixelRect(pdev, r);
    const LONG left = std::max<LONG>(r.left, c.left), right = std::min<LONG>(r.right, c.right);
    const LONG top = std::max<LONG>(r.top, c.top), bottom = std::min<LONG>(r.bottom, c.bottom);
    for (LONG y = top; y < bottom; ++y)
      if (left < right)
        memset(m.pMask + static_cast<SIZE_T>(y - c.top) * m.cbRow + (left - c.left), 1,
               static_cast<SIZE_T>(right - left));
  });
  m.bPresent = TRUE;
  return TRUE;
}

BOOL SetupLineClip(PDEV* pdev, CLIPOBJ* pco) {
  PathDrawState& ps = pdev->path;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    ps.rclLineClip = RECTL{0, 0, pdev->lSheetWidth, pdev->lSheetHeight};
    return TRUE;
  }
  if (pco->iDComplexity == DC_RECT) {
    ps.rclLineClip = MappedLineClip16(pdev, pco);
    return TRUE;
  }
  if (pco->iDComplexity == DC_COMPLEX) {
    ps.rclLineClip = MappedLineClip16(pdev, pco);
    return ClipRegionToMask(pdev, pco);
  }
  return FALSE;
}

// The line attributes of a stroke: a geometric pen wider than one pixel is declined; a styled
// cosmetic pen gets its style entries in device pixels.
BOOL SetupLineAttrs(PDEV* pdev, const LINEATTRS* pla) {
  PathDrawState& ps = pdev->path;
  ps.StyleTable.bActive = FALSE;
  LINEATTRS attrs{};
  if (pla) attrs = *pla;
  if (attrs.fl & LA_GEOMETRIC) {
    // A width that truncates to more than 1 (or is no number at all) is declined; the drawing
    // code takes the truncated width.
    if (!(attrs.elWidth.e > -1.0f && attrs.elWidth.e < 2.0f)) return FALSE;
  } else if (attrs.cstyle != 0 && attrs.pstyle && !(attrs.fl & LA_ALTERNATE)) {
    // Style units of 1/24 inch; the count must fit the table's 16-bit entry count.
    const LONG unit = pdev->lXResolution / 24;
    const ULONG count = (attrs.cstyle + 1) & ~1UL;
    if (count <= 0xFFFF) {
      SHORT* entries = static_cast<SHORT*>(GlobalAlloc(GPTR, count * sizeof(SHORT)));
      if (entries) {
        WORD period = 0;
        bool usable = true;
        for (ULONG i = 0; i < count; ++i) {
          const ULONG from = i < attrs.cstyle ? i : attrs.cstyle - 1;
          const WORD value = static_cast<WORD>(attrs.pstyle[from].l & 0xFFFF);
          entries[i] = static_cast<SHORT>(static_cast<WORD>(value * unit));
          // A negative length (a value too large for 16 bits) would walk the dashes backwards.
          if (entries[i] < 0) usable = false;
          period = static_cast<WORD>(period + entries[i]);
        }
        if (usable && period != 0) {
          StyleTableState& st = ps.StyleTable;
          if (st.pEntries) GlobalFree(st.pEntries);
          st.pEntries = entries;
          st.cEntries = static_cast<WORD>(count);
          st.wPeriod = period;
          st.bActive = TRUE;
        } else {
          // The line is drawn unstyled.
          GlobalFree(entries);
        }
      }
    }
  }
  ps.LineAttrs = attrs;
  return TRUE;
}

void DrawLineSegment(PDEV* pdev, POINTS from, POINTS to) {
  PathDrawState& ps = pdev->path;
  const LineSeg line{from.x, from.y, to.x, to.y};
  if (ps.LineAttrs.fl & LA_GEOMETRIC) {
    PolyLine_Solid(pdev, &line, &ps.rclLineClip, static_cast<LONG>(ps.LineAttrs.elWidth.e));
  } else if (!ps.ClipMask.bPresent) {
    if (ps.StyleTable.bActive) StyledLine(pdev, &line, &ps.rclLineClip, ps.StyleTable.pEntries, ps.StyleTable.cEntries);
    else PolyLine_Solid(pdev, &line, &ps.rclLineClip, 1);
  } else {
    // Pixel by pixel through the mask; zero-width geometric lines of this logical page are drawn
    // one pixel wide from now on.
    pdev->job.wHairlineWidth = 1;
    ps.StyleTable.xOrigin = from.x;
    ps.StyleTable.yOrigin = from.y;
    const DWORD color = pdev->brush.dwDrawColor;
    if (from.y == to.y) {
      const LONG step = to.x > from.x ? 1 : -1;
      for (LONG x = from.x; x != to.x; x += step) PlotClippedPixel(pdev, x, from.y, color, PLOT_MODE_STYLED);
    } else if (from.x == to.x) {
      const LONG step = to.y > from.y ? 1 : -1;
      for (LONG y = from.y; y != to.y; y += step) PlotClippedPixel(pdev, from.x, y, color, PLOT_MODE_STYLED);
    } else {
      BresenhamWalk(pdev, &line, PlotClippedPixel);
    }
  }
  if (InPatternWindow(from.x, from.y)) ++pdev->job.patterns.wLines;
}

// A stroke point: each 28.4 value rounded to the nearest pixel (halves up), as lines on bitmaps
// take their ends, its low 16 bits, mapped to the sheet.
POINTS StrokePoint(const PDEV* pdev, const POINTFIX& p) {
  auto nearest = [](FIX v) { return static_cast<SHORT>((static_cast<LONG64>(v) + 8) >> 4); };
  POINTS pt{nearest(p.x), nearest(p.y)};
  MapPoint(pdev, &pt);
  return pt;
}

BOOL DoStrokePath(PDEV* pdev, BRUSHOBJ* pbo, CLIPOBJ* pco, PATHOBJ* ppo, LINEATTRS* pla, MIX mix) {
  BOOL result = FALSE;
  if (SelectBrush(pdev, pbo, mix, 0, 0) && SetupLineClip(pdev, pco) && SetupLineAttrs(pdev, pla)) {
    // Region rows still held under the same brush go out before the stroke's pixels and spans, so
    // that the page keeps the drawing order.
    if (pdev->path.RowSpanAccumulator.cPairs > 1) FlushPendingSpans(pdev);
    POINTS current{}, start{};
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
      PATHDATA pd{};
      more = PATHOBJ_bEnum(ppo, &pd);
      if (pd.count == 0 || !pd.pptfx || IsDegenerateFigure(pd)) continue;
      ULONG i = 0;
      if (pd.flags & PD_BEGINSUBPATH) {
        current = start = StrokePoint(pdev, pd.pptfx[0]);
        i = 1;
      }
      for (; i < pd.count; ++i) {
        const POINTS next = StrokePoint(pdev, pd.pptfx[i]);
        DrawLineSegment(pdev, current, next);
        current = next;
      }
      if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE) &&
          (current.x != start.x || current.y != start.y))
        DrawLineSegment(pdev, current, start);
    } while (more);
    result = TRUE;
  }
  FreeClipMask(pdev);
  FreeStyleTable(pdev);
  FlushPixels(pdev);
  return result;
}

// ---- Fills ------------------------------------------------------------------------------------

// What a first walk of the path tells the fill.
struct PathCensus {
  ULONG64 cClosed = 0;          // closed subpaths (degenerate figures not counted)
  ULONG64 cSlots = 0;           // points of the kept records plus two per closed subpath
  ULONG64 cPathPoints = 0;      // every point of every record
  ULONG cBezierRecords = 0;
};

PathCensus CountPathPoints(PATHOBJ* ppo) {
  PathCensus c;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(ppo, &pd);
    c.cPathPoints += pd.count;
    if (pd.flags & PD_BEZIERS) ++c.cBezierRecords;
    if (IsDegenerateFigure(pd)) continue;
    c.cSlots += pd.count;
    if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE)) ++c.cClosed;
  } while (more);
  c.cSlots += 2 * c.cClosed;
  return c;
}

// The largest point list a fill builds (the polygon filler counts points in 32 bits).
constexpr ULONG kMaxFillPoints = 0x10000000UL;

void ReleasePointBlock(PDEV* pdev) {
  PointBufferState& pb = pdev->path.PointBuffer;
  if (pb.bAllocated && pb.pPoints) GlobalFree(pb.pPoints);
  pb.pPoints = pb.aInline;
  pb.cPoints = 0;
  pb.cCapacity = POINT_BUFFER_INLINE;
  pb.bAllocated = FALSE;
}

void ReleaseSubpathStarts(PDEV* pdev) {
  SubpathStartState& ss = pdev->path.SubpathStarts;
  if (ss.bAllocated && ss.pStarts) GlobalFree(ss.pStarts);
  ss = SubpathStartState{};
}

// Makes room for one more point: the inline array while it has room, then a block that starts
// with 2,000 points and grows by 2,000. A list outgrowing the inline array moves into a block.
bool EnsurePointRoom(PDEV* pdev) {
  PointBufferState& pb = pdev->path.PointBuffer;
  if (pb.cPoints < pb.cCapacity && pb.pPoints) return true;
  const ULONG64 capacity = static_cast<ULONG64>(pb.cCapacity) + POINT_BUFFER_INLINE;
  if (capacity > kMaxFillPoints) return false;
  POINTFIX* block = static_cast<POINTFIX*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(capacity * sizeof(POINTFIX))));
  if (!block) return false;
  if (pb.pPoints && pb.cPoints) memcpy(block, pb.pPoints, pb.cPoints * sizeof(POINTFIX));
  if (pb.bAllocated && pb.pPoints) GlobalFree(pb.pPoints);
  pb.pPoints = block;
  pb.cCapacity = static_cast<ULONG>(capacity);
  pb.bAllocated = TRUE;
  return true;
}

// Appends a point; false when there is no room and none can be made.
bool AddPoint(PDEV* pdev, POINTFIX pt) {
  if (!EnsurePointRoom(pdev)) return false;
  PointBufferState& pb = pdev->path.PointBuffer;
  pb.pPoints[pb.cPoints++] = pt;
  return true;
}

// Starts the list afresh with pt alone. A growing list keeps its block (it has room for at least
// 2,000 points); a list that has none yet gets one.
bool RestartPoints(PDEV* pdev, POINTFIX pt, bool growing) {
  PointBufferState& pb = pdev->path.PointBuffer;
  pb.cPoints = 0;
  if (growing && !pb.bAllocated) {
    pb.pPoints = nullptr;
    pb.cCapacity = 0;
  }
  return AddPoint(pdev, pt);
}

// A fill point: the integer part of each 28.4 value, saturated to 16 bits, mapped to the sheet.
POINTS FillPoint(const PDEV* pdev, const POINTFIX& p) {
  POINTS pt{ClampToShort(FixToLong(p.x)), ClampToShort(FixToLong(p.y))};
  MapPoint(pdev, &pt);
  return pt;
}

// A fill point with its fraction: on an unturned page the 28.4 value moved by the page origin and
// kept within the 16-bit range of sheet pixels; on a turned page the whole pixel FillPoint gives.
POINTFIX FixFillPoint(const PDEV* pdev, const POINTFIX& p) {
  if (pdev->bTransformMode != 0) {
    const POINTS pt = FillPoint(pdev, p);
    return POINTFIX{static_cast<FIX>(pt.x) * 16, static_cast<FIX>(pt.y) * 16};
  }
  constexpr LONG64 kMin = -32768LL * 16, kMax = 32767LL * 16;
  auto place = [&](FIX v, LONG origin) {
    const LONG64 kept = std::clamp<LONG64>(v, kMin, kMax) + 16 * static_cast<LONG64>(origin);
    return static_cast<FIX>(std::clamp<LONG64>(kept, kMin, kMax));
  };
  return POINTFIX{place(p.x, pdev->ptPageOrigin.x), place(p.y, pdev->ptPageOrigin.y)};
}

// Page-pattern input of a finished fill: where its last subpath starts, and the shape and colour
// of a 33-point outline.
void CountFillPatterns(PDEV* pdev, BRUSHOBJ* pbo, POINTS lastStart, ULONG64 pathPoints) {
  PagePatternCounters& pc = pdev->job.patterns;
  if (InPatternWindow(lastStart.x, lastStart.y)) ++pc.wLines;
  const PointBufferState& pb = pdev->path.PointBuffer;
  if (pathPoints != 33 || pb.cPoints < 25) return;
  const LONG across = FixToLong(pb.pPoints[0].x) - FixToLong(pb.pPoints[16].x);
  const LONG down = FixToLong(pb.pPoints[8].y) - FixToLong(pb.pPoints[24].y);
  const bool small = across >= 175 && across <= 178 && down >= 175 && down <= 178;
  const bool large = across >= 183 && across <= 185 && down >= 183 && down <= 185;
  if (!small && !large) return;
  const ULONG color = pbo ? pbo->iSolidColor : 0xFFFFFFFFUL;
  switch (color) {
    case 0: ++pc.awGroups[0]; break;
    case 0xFFFF: case 0xB2B2B2: ++pc.awGroups[1]; break;
    case 0xFFFF00: case 0xE2E2E2: ++pc.awGroups[2]; break;
    case 0xFF00FF: case 0x686868: ++pc.awGroups[3]; break;
    default: break;
  }
  ++pc.wCircles;
}

// Builds the closed point list of the path (every subpath entered from the end of the previous
// one, the list walking back through the subpath starts at its end, so that the connecting edges
// are passed once each way and cancel under both fill rules). 1 built, 0 the fill fails, -1 the
// fill ends with nothing drawn.
int BuildFillPoints(PDEV* pdev, PATHOBJ* ppo, const PathCensus& census, POINTS* pLastStart) {
  const bool growing = census.cSlots > POINT_BUFFER_INLINE || census.cBezierRecords != 0;
  SubpathStartState& ss = pdev->path.SubpathStarts;
  POINTFIX current{}, start{};
  ULONG64 closed = 0;
  bool started = false;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count == 0 || !pd.pptfx || IsDegenerateFigure(pd)) continue;
    ULONG i = 0;
    if (pd.flags & PD_BEGINSUBPATH) {
      current = start = FixFillPoint(pdev, pd.pptfx[0]);
      *pLastStart = FillPoint(pdev, pd.pptfx[0]);
      // Open subpaths before the first closed one are not part of the outline.
      if (closed == 0) {
        if (!RestartPoints(pdev, start, growing)) return 0;
      } else if (!AddPoint(pdev, start)) {
        return 0;
      }
      started = true;
      i = 1;
    } else if (!started) {
      // Points before any subpath began have no figure to belong to.
      continue;
    }
    for (; i < pd.count; ++i) {
      current = FixFillPoint(pdev, pd.pptfx[i]);
      if (!AddPoint(pdev, current)) return -1;
    }
    if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE)) {
      if ((current.x != start.x || current.y != start.y) && !AddPoint(pdev, start)) return -1;
      current = start;
      if (ss.pStarts && ss.cStored < ss.cRoom) ss.pStarts[ss.cStored++] = start;
      ++closed;
    }
  } while (more);
  for (ULONG k = ss.cStored; k > 0; --k)
    if (!AddPoint(pdev, ss.pStarts[k - 1])) return 0;
  return 1;
}

BOOL DoFillPath(PDEV* pdev, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  PathDrawState& ps = pdev->path;
  RECTL clip{0, 0, pdev->lSheetWidth, pdev->lSheetHeight};
  if (pco && pco->iDComplexity == DC_RECT) {
    clip = MappedClipBounds16(pdev, pco);
    ClampToSheet(pdev, &clip);
  } else if (pco && pco->iDComplexity != DC_TRIVIAL) {
    return FALSE;
  }
  POINTS origin{0, 0};
  if (pptlBrushOrg) origin = POINTS{static_cast<SHORT>(pptlBrushOrg->x), static_cast<SHORT>(pptlBrushOrg->y)};
  MapPoint(pdev, &origin);
  if (!SelectBrush(pdev, pbo, mix, origin.x, origin.y)) return FALSE;

  const PathCensus census = CountPathPoints(ppo);
  ps.rclFillClip = clip;
  ReleasePointBlock(pdev);
  ReleaseSubpathStarts(pdev);
  SubpathStartState& ss = ps.SubpathStarts;
  if (census.cClosed > 1) {
    if (census.cClosed > kMaxFillPoints) return FALSE;
    ss.pStarts = static_cast<POINTFIX*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(census.cClosed * sizeof(POINTFIX))));
    if (!ss.pStarts) return FALSE;
    ss.cRoom = static_cast<ULONG>(census.cClosed);
    ss.bAllocated = TRUE;
  }

  POINTS lastStart{};
  const int built = BuildFillPoints(pdev, ppo, census, &lastStart);
  BOOL result = built != 0;
  if (built > 0) {
    FlushPendingSpans(pdev);
    PointBufferState& pb = ps.PointBuffer;
    if (pb.cPoints > 1 && pb.pPoints[pb.cPoints - 1].x == pb.pPoints[0].x &&
        pb.pPoints[pb.cPoints - 1].y == pb.pPoints[0].y)
      --pb.cPoints;
    if (pb.cPoints > 0) {
      // Both fill modes fill the pixels whose centres lie inside, as on bitmaps; only a turned page,
      // whose points are whole turned pixels, takes the rounding variant.
      FLONG options = flOptions & ~FLONG{POLYFILL_ROUNDING};
      if (pdev->bTransformMode != 0) options |= POLYFILL_ROUNDING;
      const PolygonFillRequest request{pdev, pb.cPoints, nullptr, &ps.rclFillClip, options, AddSpanRow, pb.pPoints};
      IPolygonFill(&request);
    }
    CountFillPatterns(pdev, pbo, lastStart, census.cPathPoints);
  }
  ReleaseSubpathStarts(pdev);
  ReleasePointBlock(pdev);
  return result;
}

// ---- Regions ----------------------------------------------------------------------------------

BOOL DoPaintRegion(PDEV* pdev, BRUSHOBJ* pbo, CLIPOBJ* pco, MIX mix) {
  if (!pco) return FALSE;
  RECTL bounds = pco->rclBounds;
  MapRect(pdev, &bounds);
  if (pco->iDComplexity == DC_RECT) {
    if (!SelectBrush(pdev, pbo, mix, 0, 0)) return FALSE;
    return FillDeviceRect(pdev, bounds);
  }
  ClampToSheet(pdev, &bounds);
  if (bounds.left >= pdev->lSheetWidth || bounds.top >= pdev->lSheetHeight || bounds.right <= 0 || bounds.bottom <= 0)
    return TRUE;
  if (!SelectBrush(pdev, pbo, mix, 0, 0)) return FALSE;
  const DWORD color = pdev->brush.dwDrawColor;
  const DWORD state = DrawStateWord(pdev->brush);
  EnumClipRects(pco, [&](RECTL r) {
    MapRect(pdev, &r);
    const LONG height = r.bottom - r.top;
    if (height >= 2) {
      // Only the part on the sheet is recorded.
      RECTL cut = r;
      cut.left = std::max(cut.left, bounds.left);
      cut.top = std::max(cut.top, bounds.top);
      cut.right = std::min(cut.right, bounds.right);
      cut.bottom = std::min(cut.bottom, bounds.bottom);
      if (cut.right <= cut.left || cut.bottom <= cut.top) return;
      FlushPendingSpans(pdev);
      FlushPixels(pdev);
      FillRectBands(pdev, color, state, cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top);
    } else if (height == 1) {
      const SHORT y = ClampToShort(r.top);
      AddRowSpan(RowSpanRequest{pdev, 0, y, y, ClampToShort(r.left), ClampToShort(r.right), bounds});
    }
  });
  FlushPendingSpans(pdev);
  return TRUE;
}

// ---- Hooks ------------------------------------------------------------------------------------

// The frame of the path hooks: a block that is not the driver's fails the hook without a last
// error; an aborted job answers TRUE without drawing.
template <typename Body>
BOOL RunPathHook(SURFOBJ* pso, LPCWSTR pszEntering, LPCWSTR pszLeaving, Body body) {
  HookTrace(pszEntering);
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    HookTrace(pszLeaving);
    return FALSE;
  }
  BOOL result;
  if ((pdev->job.dwDrvFlags & DRVF_JOB_ABORTED) || EngCheckAbort(pso)) {
    pdev->job.dwDrvFlags |= DRVF_JOB_ABORTED;
    result = TRUE;
  } else {
    result = body(pdev);
  }
  HookTrace(pszLeaving);
  return result;
}

}  // namespace

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  (void)pxo;
  (void)pptlBrushOrg;
  return RunPathHook(pso, u"====Core==== Entering DrvStrokePath\r\n", u"====Core==== Leaving DrvStrokePath\r\n",
                     [&](PDEV* pdev) { return ppo ? DoStrokePath(pdev, pbo, pco, ppo, plineattrs, mix) : FALSE; });
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  return RunPathHook(pso, u"====Core==== Entering DrvFillPath\r\n", u"====Core==== Leaving DrvFillPath\r\n",
                     [&](PDEV* pdev) {
                       return ppo ? DoFillPath(pdev, ppo, pco, pbo, pptlBrushOrg, mix, flOptions | kFillFromHook)
                                  : FALSE;
                     });
}

// Strokes and fills of one call are left to the engine, which makes them separate calls.
BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  (void)ppo;
  (void)pco;
  (void)pxo;
  (void)pboStroke;
  (void)plineattrs;
  (void)pboFill;
  (void)pptlBrushOrg;
  (void)mixFill;
  (void)flOptions;
  return RunPathHook(pso, u"====Core==== Entering DrvStrokeAndFillPath\r\n",
                     u"====Core==== Leaving DrvStrokeAndFillPath\r\n", [](PDEV*) { return FALSE; });
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  (void)pptlBrushOrg;
  return RunPathHook(pso, u"====Core==== Entering DrvPaint\r\n", u"====Core==== Leaving DrvPaint\r\n",
                     [&](PDEV* pdev) { return DoPaintRegion(pdev, pbo, pco, mix); });
}

// ---- Operations for the other drawing code ---------------------------------------------------

void PlotClippedPixel(PDEV* pdev, LONG x, LONG y, DWORD dwColor, LONG mode) {
  (void)dwColor;
  const PathDrawState& ps = pdev->path;
  const RECTL& c = ps.rclLineClip;
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return;
  const ClipMaskState& m = ps.ClipMask;
  if (m.bPresent) {
    if (!m.pMask || x - c.left >= m.cbRow || y - c.top >= m.cRows) return;
    if (m.pMask[static_cast<SIZE_T>(y - c.top) * m.cbRow + (x - c.left)] == 0) return;
  }
  if (!IsStyleOn(pdev, x, y, mode)) return;
  PutPixel(pdev, x, y, pdev->brush.dwDrawColor, &pdev->brush.DrawState);
}

BOOL IsStyleOn(const PDEV* pdev, LONG x, LONG y, LONG mode) {
  const StyleTableState& st = pdev->path.StyleTable;
  if (!st.bActive || mode != PLOT_MODE_STYLED || st.wPeriod == 0 || !st.pEntries) return TRUE;
  LONG d = std::max(std::abs(x - st.xOrigin), std::abs(y - st.yOrigin)) % st.wPeriod;
  BOOL on = TRUE;
  // A distance equal to an entry still belongs to that entry.
  for (ULONG i = 0; i < st.cEntries && d > st.pEntries[i]; ++i) {
    d -= st.pEntries[i];
    on = !on;
  }
  return on;
}

void AddRowSpan(const RowSpanRequest& request) {
  PDEV* pdev = request.pdev;
  FlushPixels(pdev);
  RowSpanAccumulatorState& acc = pdev->path.RowSpanAccumulator;
  if (acc.cPairs > 1) {
    const RECTL& held = acc.rclClip;
    const RECTL& clip = request.rclClip;
    const bool sameClip = held.left == clip.left && held.top == clip.top && held.right == clip.right &&
                          held.bottom == clip.bottom;
    if (!sameClip || acc.aPairs[0][1] != static_cast<WORD>(request.y0) || request.wRotated != pdev->bTransformMode)
      FlushPendingSpans(pdev);
  }
  if (acc.cPairs > ROW_SPAN_MAX) FlushPendingSpans(pdev);
  if (acc.cPairs == 0) {
    acc.wRotated = request.wRotated;
    acc.aPairs[0][0] = 0;
    acc.aPairs[0][1] = static_cast<WORD>(request.y0);
    acc.rclClip = request.rclClip;
    acc.cPairs = 1;
  }
  acc.aPairs[acc.cPairs][0] = static_cast<WORD>(request.xLeft);
  acc.aPairs[acc.cPairs][1] = static_cast<WORD>(request.xRight);
  ++acc.cPairs;
}

void FlushPendingSpans(PDEV* pdev) {
  RowSpanAccumulatorState& acc = pdev->path.RowSpanAccumulator;
  if (acc.cPairs > 1) {
    const SpanRowRequest row{pdev, acc.wRotated, acc.cPairs, acc.aPairs, &acc.rclClip};
    acc.cPairs = 0;
    AddSpanRow(&row);
  }
  acc.cPairs = 0;
  FlushScanline(pdev);
}

BOOL FillDeviceRect(PDEV* pdev, RECTL r) {
  ClampToSheet(pdev, &r);
  if (r.left < pdev->lSheetWidth && r.top < pdev->lSheetHeight && r.right > 0 && r.bottom > 0 && r.right > r.left &&
      r.bottom > r.top) {
    FlushPendingSpans(pdev);
    FlushPixels(pdev);
    FillRectBands(pdev, pdev->brush.dwDrawColor, DrawStateWord(pdev->brush), r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
  }
  return TRUE;
}

BOOL SolidFillBlt(PDEV* pdev, CLIPOBJ* pco, RECTL* prclTarget, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  MIX mix;
  if (rop4 == kRop4PatternMasked) {
    mix = MIX_PATTERN_TRANSPARENT;
  } else {
    const ULONG r = rop4 & 0xFF;
    const ULONG m = ((((r >> 6) & 3) << 2) | ((r >> 2) & 3)) + 1;
    mix = m | (m << 8);
  }
  if (!prclTarget) return FALSE;
  RECTL target = *prclTarget;
  MapRect(pdev, &target);
  bool region = false;
  if (pco && pco->iDComplexity == DC_RECT) {
    RECTL c = pco->rclBounds;
    MapRect(pdev, &c);
    target.left = std::max(target.left, c.left);
    target.top = std::max(target.top, c.top);
    target.right = std::min(target.right, c.right);
    target.bottom = std::min(target.bottom, c.bottom);
    if (target.left >= target.right || target.top >= target.bottom) return TRUE;
  } else if (pco && pco->iDComplexity == DC_COMPLEX) {
    region = true;
  } else if (pco && pco->iDComplexity != DC_TRIVIAL) {
    return FALSE;
  }
  if (region) return DoPaintRegion(pdev, pbo, pco, mix);
  POINTS origin{0, 0};
  if (pptlBrush) origin = POINTS{static_cast<SHORT>(pptlBrush->x), static_cast<SHORT>(pptlBrush->y)};
  MapPoint(pdev, &origin);
  if (!SelectBrush(pdev, pbo, mix, origin.x, origin.y)) return FALSE;
  return FillDeviceRect(pdev, target);
}

void FlushPendingPathDrawing(PDEV* pdev) {
  FlushPendingSpans(pdev);
  FlushPixels(pdev);
}

void ClearPathPageState(PDEV* pdev) {
  PathDrawState& ps = pdev->path;
  ps.RowSpanAccumulator.cPairs = 0;
  FreeClipMask(pdev);
  FreeStyleTable(pdev);
  ReleaseSubpathStarts(pdev);
  ReleasePointBlock(pdev);
}
