// The engine's drawing functions on its own bitmaps (EngBitBlt and the rest), as a driver calls
// them for what it does not draw itself and as gdi32 calls them for memory DCs. Figures are
// scan-converted by the region code the DC's fallbacks use, so a figure covers the same pixels
// whichever way it is drawn.
#include "bitmap.h"
#include "draw.h"
#include "region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace gdi {
namespace {

// The right and bottom edges are exclusive, as in every RECTL here, so the result can serve
// directly as a loop limit or as clip bounds.
RECTL surface_rect(const SURFOBJ* so) { return RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy}; }

// Swapping reversed edges loses the mirroring they stood for. A caller that has to mirror must
// compare the original edges, as engine_stretch does for its flips.
RECTL ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Sets the error and returns FALSE in one step, so that the entry points can end with a single
// return statement when their arguments are unusable.
BOOL refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The pixels of a region painted with a brush and a mix (its foreground ROP2).
bool paint_rects(SURFOBJ* so, const std::vector<RECTL>& rects, BRUSHOBJ* pbo, POINTL* org, MIX mix) {
  // An empty list means that nothing is visible, which counts as success; callers pass the result
  // of a clip intersection without testing it first.
  if (rects.empty()) return true;
  // The background mix (the high byte) applies to the gaps of a hatched brush.
  const DWORD rop3 = rop3_of_rop2(static_cast<int>(mix & 0xFF));
  // A high byte outside R2_BLACK to R2_WHITE, such as the 0 of a plain one-byte mix, means no
  // separate background mix, and the foreground's is used. With mix 0x010D the foreground is
  // R2_COPYPEN (13) and the background R2_BLACK (1).
  const int back_mix = static_cast<int>((mix >> 8) & 0xFF);
  const DWORD back = back_mix >= R2_BLACK && back_mix <= R2_WHITE ? rop3_of_rop2(back_mix) : rop3;
  BlitCall c;
  c.target = so;
  // The region's rectangles are passed as the clip while the blit rectangle is the whole surface,
  // so the clip alone gives the shape. The call keeps only a pointer, so rects must outlive
  // engine_blit.
  c.clip = &rects;
  c.rect = surface_rect(so);
  c.brush = pbo;
  c.brush_org = org ? *org : POINTL{0, 0};
  // The low byte is the foreground operation and the next byte the background one. brush_mask is
  // set only when the two differ, since otherwise it makes no difference which pixels are gaps.
  c.rop4 = rop3 | (back << 8);
  c.brush_mask = back != rop3;
  return engine_blit(c);
}

// Turns the clip, limited to bounds, into a region so that it can be intersected with a figure's
// region.
Region clip_region(CLIPOBJ* pco, const RECTL& bounds) {
  const std::vector<RECTL> rects = clip_rectangles(pco, bounds);
  return Region::from_rects(rects.data(), rects.size());
}

// The figures of a path in device pixels.
Outline outline_of(PATHOBJ* ppo) {
  Outline out;
  if (!ppo) return out;
  // The enumeration is restarted because the path may already have been walked, for example by the
  // fill that precedes a stroke in EngStrokeAndFillPath.
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // A figure may be spread over several records: one without PD_BEGINSUBPATH adds its points to
    // the figure already open. The check that follows opens a figure if the very first record
    // lacks the flag, so that out.back() is valid.
    if (pd.flags & PD_BEGINSUBPATH) out.emplace_back();
    if (out.empty()) out.emplace_back();
    for (ULONG i = 0; i < pd.count; ++i) out.back().pts.push_back(Pt{from_fix(pd.pptfx[i].x), from_fix(pd.pptfx[i].y)});
    if (pd.flags & PD_CLOSEFIGURE) out.back().closed = true;
  } while (more);
  return out;
}

// Converts back to fixed point for the region code. Figures without points are dropped, and the
// closed flag is not carried over, as only strokes depend on it.
std::vector<std::vector<POINTFIX>> polygons_of(const Outline& o) {
  std::vector<std::vector<POINTFIX>> polys;
  for (const Figure& f : o) {
    std::vector<POINTFIX> p;
    for (const Pt& q : f.pts) p.push_back(POINTFIX{to_fix(q.x), to_fix(q.y)});
    if (!p.empty()) polys.push_back(std::move(p));
  }
  return polys;
}

// Scan-converts the figures into a region, cuts it to the clip and the surface, and paints what is
// left. An outline that covers no pixels is a success, not an error. The mode is WINDING or
// ALTERNATE and decides how overlapping figures combine.
bool fill_outline(SURFOBJ* so, const Outline& o, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, int mode) {
  const Region area = Region::polygons_fix(polygons_of(o), mode);
  if (area.empty()) return true;
  const Region visible = Region::combine(area, clip_region(pco, surface_rect(so)), RGN_AND);
  return paint_rects(so, visible.rects(), pbo, org, mix);
}

// Pixels of a cosmetic line from p0 to p1 (its last pixel left out, as GDI draws lines), stepped
// along the major axis.
template <class F>
void line_pixels(LONG x0, LONG y0, LONG x1, LONG y1, F&& plot) {
  // The differences are taken in 64 bits, since two LONG coordinates can be further apart than a
  // LONG can hold. A line of zero length runs neither loop and plots nothing.
  const int64_t dx = std::llabs(int64_t{x1} - x0), dy = std::llabs(int64_t{y1} - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t x = x0, y = y0;
  if (dx >= dy) {
    // The error term decides when to step along the minor axis. From (0,0) to (4,2) it starts at
    // 2*2-4 = 0 and the pixels are (0,0), (1,1), (2,1), (3,2); the end (4,2) is left out.
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i) {
      plot(x, y);
      // An exact tie steps only when moving in the positive direction. This makes a line and its
      // reverse agree between the ends: (4,2) to (0,0) plots (4,2), (3,2), (2,1), (1,1), the same
      // inner pixels as the forward line.
      if (err > 0 || (err == 0 && sx > 0)) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int64_t err = 2 * dx - dy;
    for (int64_t i = 0; i < dy; ++i) {
      plot(x, y);
      if (err > 0 || (err == 0 && sy > 0)) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

// Rounds a fixed-point value with four fraction bits to the nearest pixel, halves going up: 24
// (1.5) gives 2, 23 gives 1 and -8 (-0.5) gives 0. The sum is made in 64 bits so that adding 8
// cannot overflow.
LONG round_fix(FIX v) { return static_cast<LONG>((int64_t{v} + 8) >> 4); }

// Cosmetic lines: one pixel wide, styled in steps of kStyleStep pixels per style unit.
constexpr int kStyleStep = 3;

bool stroke_cosmetic(SURFOBJ* so, const Outline& o, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, const LINEATTRS* la,
                     MIX mix) {
  std::vector<int> pattern;  // pixels on, off, on, ...
  if (la && (la->fl & LA_ALTERNATE)) {
    pattern = {1, 1};
  } else if (la && (la->fl & LA_STYLED) && la->pstyle && la->cstyle) {
    // Each length is at least one pixel, because plot counts down to exactly zero; a length of 0
    // would go negative and the slot would not change as intended.
    for (ULONG i = 0; i < la->cstyle; ++i) pattern.push_back(std::max<int>(1, la->pstyle[i].l * kStyleStep));
    // An even slot is drawn and an odd one is a gap, so the pattern needs an even length. With
    // three entries, slot 2 would wrap to slot 0 and join two drawn runs; repeated once, the six
    // entries keep alternating and the second round swaps drawn and gap.
    if (pattern.size() % 2) {
      const size_t n = pattern.size();
      for (size_t i = 0; i < n; ++i) pattern.push_back(pattern[i]);
    }
  }
  const bool start_gap = la && (la->fl & LA_STARTGAP);
  const RECTL bounds = surface_rect(so);
  std::vector<RECTL> dots;
  for (const Figure& f : o) {
    if (f.pts.empty()) continue;
    // The position in the pattern is reset for each figure but kept across its segments, so dashes
    // run on around corners.
    size_t slot = start_gap && !pattern.empty() ? 1 : 0;
    int left = pattern.empty() ? 0 : pattern[slot];
    auto plot = [&](int64_t x, int64_t y) {
      bool on = true;
      if (!pattern.empty()) {
        // The pattern advances before the bounds test, so pixels off the bitmap use up style too.
        // A line that enters from outside therefore shows the same dashes it would have shown had
        // the whole of it been visible.
        on = (slot % 2) == 0;
        if (--left == 0) {
          slot = (slot + 1) % pattern.size();
          left = pattern[slot];
        }
      }
      if (on && x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom)
        dots.push_back(RECTL{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + 1),
                             static_cast<LONG>(y + 1)});
    };
    const size_t n = f.pts.size();
    // A closed figure gets one more segment, from its last point back to the first through the
    // modulo below. An open figure with a single point has no segments and draws nothing.
    const size_t segs = f.closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
      const Pt& a = f.pts[i];
      const Pt& b = f.pts[(i + 1) % n];
      line_pixels(round_fix(to_fix(a.x)), round_fix(to_fix(a.y)), round_fix(to_fix(b.x)), round_fix(to_fix(b.y)), plot);
    }
  }
  if (dots.empty()) return true;
  // The dots are gathered into one region before painting, so a pixel where segments cross is
  // painted once. With a mix that depends on the target, such as R2_XORPEN, painting it twice
  // would undo it.
  const Region lines = Region::from_rects(dots.data(), dots.size());
  const Region visible = Region::combine(lines, clip_region(pco, lines.bounds()), RGN_AND);
  return paint_rects(so, visible.rects(), pbo, org, mix);
}

bool stroke(SURFOBJ* so, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, LINEATTRS* la, MIX mix) {
  const Outline o = outline_of(ppo);
  // Missing attributes, or ones without LA_GEOMETRIC, mean a cosmetic line. Everything below is
  // for geometric lines, which are widened to an outline and filled.
  if (!la || !(la->fl & LA_GEOMETRIC)) return stroke_cosmetic(so, o, pco, pbo, org, la, mix);
  WidenStyle ws;
  // A geometric line is never thinner than one unit, so a width of 0 still yields an outline with
  // some area.
  ws.width = std::max<double>(la->elWidth.e, 1.0);
  ws.cap = la->iEndCap;
  ws.join = la->iJoin;
  ws.miter_limit = la->eMiterLimit;
  Outline lines = o;
  if ((la->fl & LA_STYLED) && la->pstyle && la->cstyle) {
    // Geometric styles are read from the floating-point member of the style entries, while the
    // cosmetic branch reads the integer one. The line is cut into dashes before it is widened, so
    // the widening works on each dash as a line of its own.
    std::vector<double> dashes;
    for (ULONG i = 0; i < la->cstyle; ++i) dashes.push_back(la->pstyle[i].e);
    lines = dash(o, dashes);
  }
  // WINDING keeps the places where parts of the widened line overlap filled; ALTERNATE could turn
  // them into holes.
  return fill_outline(so, widen(lines, ws), pco, pbo, org, mix, WINDING);
}

// Sample positions of a stretch along one axis: for target pixel i of n, the source pixel whose
// span holds the target pixel's centre; mirrored when flip. Also the source span of each target
// pixel (first, end) for the modes that combine the pixels a shrink drops.
struct Axis {
  std::vector<LONG> at, first, end;
};
// Needs dst_n above zero when there are pixels to map; callers return early for empty rectangles.
// Shrinking 4 pixels to 2 gives samples 1 and 3 with spans [0,2) and [2,4). Enlarging 2 to 4 gives
// samples 0, 0, 1, 1, each with a span of one pixel.
Axis axis(LONG src0, LONG src_n, LONG dst_n, bool flip) {
  Axis a;
  a.at.resize(static_cast<size_t>(dst_n));
  a.first.resize(static_cast<size_t>(dst_n));
  a.end.resize(static_cast<size_t>(dst_n));
  for (LONG i = 0; i < dst_n; ++i) {
    // Mirroring only reverses the order in which target pixels take their sources, so a mirrored
    // copy uses exactly the same samples and spans as a plain one.
    const LONG j = flip ? dst_n - 1 - i : i;
    const int64_t centre = ((2 * int64_t{j} + 1) * src_n) / (2 * int64_t{dst_n});
    const int64_t f = (int64_t{j} * src_n) / dst_n;
    // When enlarging, both ends of a span can round down to the same pixel; the max keeps at least
    // one source pixel in it.
    const int64_t e = std::max<int64_t>(f + 1, ((int64_t{j} + 1) * src_n) / dst_n);
    a.at[static_cast<size_t>(i)] = static_cast<LONG>(src0 + centre);
    a.first[static_cast<size_t>(i)] = static_cast<LONG>(src0 + f);
    a.end[static_cast<size_t>(i)] = static_cast<LONG>(src0 + e);
  }
  return a;
}

// The range [lo, hi) of target indexes whose samples lie in [0, limit).
void valid_range(const Axis& a, LONG limit, LONG* lo, LONG* hi) {
  // One run is enough because the samples only rise or only fall along the axis. With samples -1,
  // 0, 1, 2 and a limit of 2 the result is [1,3). If no sample is inside, lo equals hi, which
  // callers see as an empty range.
  const LONG n = static_cast<LONG>(a.at.size());
  *lo = 0;
  while (*lo < n && (a.at[*lo] < 0 || a.at[*lo] >= limit)) ++*lo;
  *hi = *lo;
  while (*hi < n && a.at[*hi] >= 0 && a.at[*hi] < limit) ++*hi;
}

// A stretched copy of src (within the target's format, translated) for the target pixels
// [x0, x1) x [y0, y1) of the axes.
// For HALFTONE into 1, 4 or 8 bits, target_colors is the target's palette and src_colors (if
// any) the source's.
std::shared_ptr<Surface> stretched(SURFOBJ* src, ULONG format, const Translator& xlate, const Axis& ax, const Axis& ay,
                                   LONG x0, LONG x1, LONG y0, LONG y1, ULONG mode,
                                   const winplat::PaletteFormat* target_colors = nullptr,
                                   const winplat::PaletteFormat* src_colors = nullptr) {
  // The bitmap holds only the requested part, so target pixel (x0, y0) is at its (0, 0). Every
  // sample in the requested ranges must lie inside the source, since the row lookup below does not
  // check it; valid_range provides for that.
  auto t = temp_bitmap(x1 - x0, y1 - y0, format);
  if (!t) return nullptr;
  const ULONG sbpp = bitmap_bits_per_pixel(src->iBitmapFormat);
  const ULONG tbpp = bitmap_bits_per_pixel(format);
  // Three ways follow from these flags: combining the span's bits, averaging its colours, or
  // taking the centre sample. HALFTONE into a 16-bit target, or into an indexed one without
  // target_colors, is not averaged and takes the centre sample.
  const bool combine = (mode == BLACKONWHITE || mode == WHITEONBLACK) && sbpp != 0;
  const bool indexed = tbpp <= 8 && target_colors;
  const bool average = mode == HALFTONE && (tbpp == 24 || tbpp == 32 || indexed);
  // A source pixel as red, green and blue in the low three bytes (any order, the same for all).
  auto colour = [&](ULONG raw) -> ULONG {
    // Palette indexes cannot be averaged, so for an indexed target the pixel is turned into a
    // colour first. Without the source's own palette, the raw value is translated to a target
    // index and that index is looked up.
    if (!indexed) return xlate(raw);
    return src_colors ? src_colors->to_rgb(raw) : target_colors->to_rgb(xlate(raw));
  };
  const LONG scx = src->sizlBitmap.cx, scy = src->sizlBitmap.cy;
  std::vector<ULONG> row(static_cast<size_t>(x1 - x0));
  // The source row last sampled, translated once.
  std::vector<ULONG> src_row(static_cast<size_t>(std::max<LONG>(scx, 1)));
  LONG cached = -1;
  for (LONG j = y0; j < y1; ++j) {
    // This path reads only the at arrays of the axes, never first or end, so a caller that asks
    // for COLORONCOLOR may leave those two empty, as engine_stretch does for the mask.
    if (!combine && !average) {
      const LONG sy = ay.at[static_cast<size_t>(j)];
      // When enlarging, neighbouring target rows often sample the same source row, which is then
      // read and translated only once.
      if (sy != cached) {
        read_row(*src, sbpp, 0, sy, scx, src_row.data());
        xlate.apply(src_row.data(), src_row.size());
        cached = sy;
      }
      for (LONG i = x0; i < x1; ++i) row[static_cast<size_t>(i - x0)] = src_row[static_cast<size_t>(ax.at[static_cast<size_t>(i)])];
      write_row(t->so, tbpp, 0, j - y0, x1 - x0, row.data());
      continue;
    }
    for (LONG i = x0; i < x1; ++i) {
      const size_t ii = static_cast<size_t>(i), jj = static_cast<size_t>(j);
      // The source span of the pixel, kept within the source.
      const LONG fx = std::max<LONG>(ax.first[ii], 0), ex = std::min<LONG>(ax.end[ii], scx);
      const LONG fy = std::max<LONG>(ay.first[jj], 0), ey = std::min<LONG>(ay.end[jj], scy);
      // Clipping can empty a span whose centre sample is still inside, because the two are rounded
      // separately. With 3 source pixels from -1 stretched to 4, target pixel 1 has sample 0 but
      // span [-1,0). The centre sample is used then, which also keeps the mean below from dividing
      // by zero.
      if (fx >= ex || fy >= ey) {
        row[ii - x0] = xlate(read_pixel(*src, sbpp, ax.at[ii], ay.at[jj]));
        continue;
      }
      if (combine) {
        // The start value leaves the first pixel unchanged: all ones for AND, zero for OR. A 1 bpp
        // span holding 0 and 1 gives 0 for BLACKONWHITE and 1 for WHITEONBLACK. The final mask
        // removes the ones above the target's pixel size.
        ULONG v = mode == BLACKONWHITE ? ~0u : 0u;
        for (LONG y = fy; y < ey; ++y)
          for (LONG x = fx; x < ex; ++x) {
            const ULONG p = xlate(read_pixel(*src, sbpp, x, y));
            v = mode == BLACKONWHITE ? (v & p) : (v | p);
          }
        row[ii - x0] = v & value_mask(tbpp);
      } else {
        // Each channel is summed apart, and half the count is added before dividing, so the mean
        // is rounded: 10 and 13 give (23 + 1) / 2 = 12.
        uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (LONG y = fy; y < ey; ++y)
          for (LONG x = fx; x < ex; ++x) {
            const ULONG p = colour(read_pixel(*src, sbpp, x, y));
            sum[0] += p & 0xFF;
            sum[1] += (p >> 8) & 0xFF;
            sum[2] += (p >> 16) & 0xFF;
            ++n;
          }
        const ULONG mean = static_cast<ULONG>((sum[0] + n / 2) / n) | static_cast<ULONG>((sum[1] + n / 2) / n) << 8 |
                           static_cast<ULONG>((sum[2] + n / 2) / n) << 16;
        // For an indexed target the mean is a colour and has to go back through the palette to
        // become an index; for 24 and 32 bits it is the pixel itself.
        row[ii - x0] = indexed ? target_colors->from_rgb(mean) : mean;
      }
    }
    write_row(t->so, tbpp, 0, j - y0, x1 - x0, row.data());
  }
  return t;
}

bool rop_uses_source(DWORD rop4) {
  // Bits of a ROP3 code that differ only in the source are two places apart, so the code ignores
  // the source when each such pair is equal. For 0xF0 (the pattern alone) the test gives 0; for
  // 0xCC (the source alone) it gives 0x33.
  auto uses = [](ULONG r) { return (((r >> 2) ^ r) & 0x33) != 0; };
  return uses(rop4 & 0xFF) || uses((rop4 >> 8) & 0xFF);
}

}  // namespace

// The stretch of a source onto a target rectangle through a translation, then rop4 with a
// pattern; the mask (1 bpp) is stretched with the source. What lies outside either bitmap is
// neither read nor written.
bool engine_stretch(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, const std::vector<RECTL>& clip, const Translator& xlate,
                    const RECTL& dest, const RECTL& source, POINTL mask_at, ULONG mode, BRUSHOBJ* pbo, POINTL org,
                    DWORD rop4, const winplat::PaletteFormat* src_colors) {
  if (!engine_bitmap(trg)) return false;
  const RECTL d = ordered(dest);
  // Without a source there is nothing to stretch, so the source rectangle and the mode are ignored
  // and the brush is applied to the destination directly.
  if (!rop_uses_source(rop4)) {
    BlitCall c;
    c.target = trg;
    c.clip = &clip;
    c.rect = d;
    c.brush = pbo;
    c.brush_org = org;
    c.rop4 = rop4;
    return engine_blit(c);
  }
  if (!engine_bitmap(src)) return false;
  const RECTL s = ordered(source);
  // The image is mirrored when exactly one of the two rectangles is reversed on this axis; two
  // reversals cancel out.
  const bool flip_x = (dest.right < dest.left) != (source.right < source.left);
  const bool flip_y = (dest.bottom < dest.top) != (source.bottom < source.top);
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || dw > 0x7FFFFFFF || dh > 0x7FFFFFFF) return true;
  // Only the target pixels on the target bitmap are sampled.
  const LONG tx0 = static_cast<LONG>(std::clamp<int64_t>(-int64_t{d.left}, 0, dw));
  // The range is counted from the destination's left edge. With left -10, width 30 and a bitmap 15
  // wide, tx0 is 10 and tx1 is 25, which are bitmap columns 0 to 14.
  const LONG tx1 = static_cast<LONG>(std::clamp<int64_t>(int64_t{trg->sizlBitmap.cx} - d.left, 0, dw));
  const LONG ty0 = static_cast<LONG>(std::clamp<int64_t>(-int64_t{d.top}, 0, dh));
  const LONG ty1 = static_cast<LONG>(std::clamp<int64_t>(int64_t{trg->sizlBitmap.cy} - d.top, 0, dh));
  if (tx0 >= tx1 || ty0 >= ty1) return true;
  // The axes cover the whole destination, not only its visible part, so the samples do not shift
  // when the destination is partly off the bitmap.
  Axis ax = axis(s.left, static_cast<LONG>(sw), static_cast<LONG>(dw), flip_x);
  Axis ay = axis(s.top, static_cast<LONG>(sh), static_cast<LONG>(dh), flip_y);
  LONG x0, x1, y0, y1;
  valid_range(ax, src->sizlBitmap.cx, &x0, &x1);
  valid_range(ay, src->sizlBitmap.cy, &y0, &y1);
  x0 = std::max(x0, tx0);
  x1 = std::min(x1, tx1);
  y0 = std::max(y0, ty0);
  y1 = std::min(y1, ty1);
  // The mask uses the same sizes and flips as the source and differs only in its starting point,
  // so each target pixel takes the mask pixel matching its source pixel. The ranges shrink again
  // to where the mask has samples too.
  if (mask) {
    Axis mx = axis(mask_at.x, static_cast<LONG>(sw), static_cast<LONG>(dw), flip_x);
    Axis my = axis(mask_at.y, static_cast<LONG>(sh), static_cast<LONG>(dh), flip_y);
    LONG a, b;
    valid_range(mx, mask->sizlBitmap.cx, &a, &b);
    x0 = std::max(x0, a), x1 = std::min(x1, b);
    valid_range(my, mask->sizlBitmap.cy, &a, &b);
    y0 = std::max(y0, a), y1 = std::min(y1, b);
    ax.first = mx.at;  // the mask's samples, kept for below
    ay.first = my.at;
  }
  if (x0 >= x1 || y0 >= y1) return true;
  std::shared_ptr<Surface> stretched_mask;
  if (mask) {
    Axis mx, my;
    mx.at = ax.first;
    my.at = ay.first;
    // The mask is sampled, not combined or averaged, and gets an empty Translator, so its bits
    // arrive as plain 0 or 1.
    stretched_mask = stretched(mask, BMF_1BPP, Translator(), mx, my, x0, x1, y0, y1, COLORONCOLOR);
    if (!stretched_mask) return false;
    // The first arrays were lent to the mask's samples, so both axes are rebuilt before the source
    // is stretched. Without this, the combining and averaging modes would take mask coordinates
    // for the start of their source spans.
    ax = axis(s.left, static_cast<LONG>(sw), static_cast<LONG>(dw), flip_x);
    ay = axis(s.top, static_cast<LONG>(sh), static_cast<LONG>(dh), flip_y);
  }
  std::optional<winplat::PaletteFormat> target_colors;
  // Only an indexed target needs its palette, to average in colours. The optional stays in scope
  // for the whole stretch, which gets a pointer into it.
  if (mode == HALFTONE && bitmap_bits_per_pixel(trg->iBitmapFormat) <= 8) target_colors = surface_palette(trg);
  auto t = stretched(src, trg->iBitmapFormat, xlate, ax, ay, x0, x1, y0, y1, mode,
                     target_colors ? &*target_colors : nullptr, src_colors);
  if (!t) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The stretched copy is already in the target's format and translated, so no translation is set
  // for this blit. Its pixel (0, 0) is target pixel (x0, y0), hence the shifted rectangle.
  BlitCall c;
  c.target = trg;
  c.source = &t->so;
  c.mask = stretched_mask ? &stretched_mask->so : nullptr;
  c.clip = &clip;
  c.rect = RECTL{d.left + x0, d.top + y0, d.left + x1, d.top + y1};
  c.brush = pbo;
  c.brush_org = org;
  c.rop4 = rop4;
  return engine_blit(c);
}

}  // namespace gdi

using namespace gdi;

EXTERN_C BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                 ROP4 rop4) {
  if (!engine_bitmap(psoTrg) || !prclTrg) return refuse();
  // A reversed rectangle is only put in order here, not mirrored; pptlSrc still gives the source
  // pixel for the top left corner. Source, mask and brush points left null mean (0, 0).
  const RECTL r = ordered(*prclTrg);
  const std::vector<RECTL> clip = clip_rectangles(pco, surface_rect(psoTrg));
  const Translator xlate = Translator::of(pxlo);
  BlitCall c;
  c.target = psoTrg;
  c.source = psoSrc;
  c.mask = psoMask;
  c.clip = &clip;
  c.xlate = &xlate;
  c.rect = r;
  c.src_at = pptlSrc ? *pptlSrc : POINTL{0, 0};
  c.mask_at = pptlMask ? *pptlMask : POINTL{0, 0};
  c.brush = pbo;
  c.brush_org = pptlBrush ? *pptlBrush : POINTL{0, 0};
  c.rop4 = rop4 & 0xFFFF;
  return engine_blit(c) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                   POINTL* pptlSrc) {
  // Both bytes of 0xCCCC are the plain source copy, so neither a mask nor a brush plays a part and
  // both can be null.
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

EXTERN_C BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                        RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  (void)pca;
  (void)pptlHTOrg;
  // The source rectangle may be missing only when the operation does not read a source; the empty
  // one passed on below in its place is then never looked at.
  if (!engine_bitmap(psoDest) || !prclDest || (rop_uses_source(rop4) && !prclSrc)) return refuse();
  if (iMode < BLACKONWHITE || iMode > HALFTONE) return refuse();
  const std::vector<RECTL> clip = clip_rectangles(pco, surface_rect(psoDest));
  const Translator xlate = Translator::of(pxlo);
  return engine_stretch(psoDest, psoSrc, psoMask, clip, xlate, *prclDest, prclSrc ? *prclSrc : RECTL{},
                        pptlMask ? *pptlMask : POINTL{0, 0}, iMode, pbo, POINTL{0, 0}, rop4 & 0xFFFF)
             ? TRUE
             : FALSE;
}

EXTERN_C BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  // With a mask, the source goes where the mask has 1 and the target stays where it has 0.
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          nullptr, psoMask ? 0xAACC : 0xCCCC);
}

// No shape is given beyond the clip: the whole clip area on the surface is painted.
EXTERN_C BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!engine_bitmap(pso)) return refuse();
  return paint_rects(pso, clip_rectangles(pco, surface_rect(pso)), pbo, pptlBrushOrg, mix) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                   MIX mix, FLONG flOptions) {
  if (!engine_bitmap(pso) || !ppo) return refuse();
  // Without FP_WINDINGMODE the fill is ALTERNATE, so areas enclosed twice are left open.
  const int mode = (flOptions & FP_WINDINGMODE) ? WINDING : ALTERNATE;
  return fill_outline(pso, outline_of(ppo), pco, pbo, pptlBrushOrg, mix, mode) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                     POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  (void)pxo;
  if (!engine_bitmap(pso) || !ppo) return refuse();
  return stroke(pso, ppo, pco, pbo, pptlBrushOrg, plineattrs, mix) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                            BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                            POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  // The fill comes first so that the stroke lies on top along the edges. If it fails, nothing is
  // stroked. Both steps use mixFill and the same brush origin.
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

EXTERN_C BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                 RECTL* prclBounds, MIX mix) {
  (void)prclBounds;
  if (!engine_bitmap(pso)) return refuse();
  // The line is a figure of two points without attributes, so it is solid, and like the other
  // cosmetic lines it leaves out the pixel at (x2, y2).
  Outline o(1);
  o[0].pts = {Pt{double(x1), double(y1)}, Pt{double(x2), double(y2)}};
  return stroke_cosmetic(pso, o, pco, pbo, nullptr, nullptr, mix) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                  MIX mix) {
  if (!engine_bitmap(pso) || !pstro) return refuse();
  const RECTL all = surface_rect(pso);
  const Region visible = clip_region(pco, all);
  // The opaque rectangle is always a plain copy of its brush, in the foreground and the background
  // byte alike; the caller's mix applies only to the ink. It is painted before the ink, which it
  // would otherwise cover.
  const MIX copy = R2_COPYPEN | (R2_COPYPEN << 8);
  if (prclOpaque && pboOpaque) {
    const Region r = visible.intersect(ordered(*prclOpaque));
    if (!paint_rects(pso, r.rects(), pboOpaque, pptlOrg, copy)) return FALSE;
  }
  // The glyphs' ink as spans of one row.
  std::vector<RECTL> ink;
  auto add_glyph = [&](const GLYPHPOS& gp) {
    GLYPHDEF* def = gp.pgdf;
    // A glyph position may carry only a handle, in which case the bits are fetched from the font.
    // They are used at once and only rectangles are kept, so no pointer to font data outlives this
    // call.
    if (!def && pfo) {
      HGLYPH hg = gp.hg;
      PVOID pv = nullptr;
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) == 1) def = static_cast<GLYPHDEF*>(pv);
    }
    if (!def || !def->pgb) return;
    const GLYPHBITS* gb = def->pgb;
    const LONG cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
    if (cx <= 0 || cy <= 0) return;
    // Glyph rows are padded to whole bytes, not to 32 bits as bitmap rows are: 10 pixels take 2
    // bytes.
    const size_t row_bytes = (static_cast<size_t>(cx) + 7) / 8;
    // The origin is the offset of the bitmap's top left corner from the glyph's position. A glyph
    // at y 100 with origin -12 starts in row 88.
    const LONG left = gp.ptl.x + gb->ptlOrigin.x, top = gp.ptl.y + gb->ptlOrigin.y;
    for (LONG y = 0; y < cy; ++y) {
      const BYTE* row = gb->aj + row_bytes * static_cast<size_t>(y);
      LONG x = 0;
      // Each pass skips clear bits and then takes a run of set ones, the highest bit being the
      // leftmost pixel. The row byte 0x68 gives the spans [1,3) and [4,5). Trailing clear bits end
      // the loop with x equal to start, and nothing is added.
      while (x < cx) {
        while (x < cx && !((row[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
        const LONG start = x;
        while (x < cx && ((row[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
        if (x > start) ink.push_back(RECTL{left + start, top + y, left + x, top + y + 1});
      }
    }
  };
  // When pgp is set, the whole string is in that array; otherwise the glyphs come in batches, and
  // the enumeration is restarted first in case it was already partly used.
  if (pstro->pgp) {
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) add_glyph(pstro->pgp[i]);
  } else {
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
      ULONG c = 0;
      GLYPHPOS* gp = nullptr;
      more = STROBJ_bEnum(pstro, &c, &gp);
      for (ULONG i = 0; gp && i < c; ++i) add_glyph(gp[i]);
    } while (more);
  }
  // The extra rectangles join the glyphs' ink, so they get the same brush and mix, and a pixel
  // covered by both is painted once.
  if (prclExtra) {
    // The list ends with an empty rectangle.
    for (const RECTL* r = prclExtra; r->left < r->right || r->top < r->bottom; ++r) ink.push_back(ordered(*r));
  }
  // A string without ink, such as one of spaces, or a missing foreground brush is a success; the
  // opaque rectangle has been painted by then.
  if (ink.empty() || !pboFore) return TRUE;
  const Region area = Region::combine(Region::from_rects(ink.data(), ink.size()), visible, RGN_AND);
  return paint_rects(pso, area.rects(), pboFore, pptlOrg, mix) ? TRUE : FALSE;
}

EXTERN_C BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                         RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG Reserved) {
  (void)Reserved;
  if (!engine_bitmap(psoDst) || !engine_bitmap(psoSrc) || !prclDst || !prclSrc) return refuse();
  // The mask: 1 wherever the source is not the transparent colour.
  const SIZEL size = psoSrc->sizlBitmap;
  // The mask has the source's dimensions, so the same coordinates address both. The size is raised
  // to at least 1 by 1 for an empty source.
  auto mask = temp_bitmap(std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1), BMF_1BPP);
  if (!mask) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // iTransColor is compared with the raw source pixel, before any translation, so it must be a
  // value in the source's own format.
  const ULONG sbpp = bitmap_bits_per_pixel(psoSrc->iBitmapFormat);
  const RECTL s = ordered(*prclSrc);
  for (LONG y = std::max<LONG>(s.top, 0); y < std::min<LONG>(s.bottom, size.cy); ++y)
    for (LONG x = std::max<LONG>(s.left, 0); x < std::min<LONG>(s.right, size.cx); ++x)
      if (read_pixel(*psoSrc, sbpp, x, y) != iTransColor) write_pixel(mask->so, 1, x, y, 1);
  const std::vector<RECTL> clip = clip_rectangles(pco, surface_rect(psoDst));
  // COLORONCOLOR makes the source and the mask take the same sample for each target pixel.
  // Averaging would blend the transparent colour into the edges. In 0xAACC the low byte copies
  // where the mask is 1 and the high byte keeps the target where it is 0.
  return engine_stretch(psoDst, psoSrc, &mask->so, clip, Translator::of(pxlo), *prclDst, *prclSrc,
                        POINTL{prclSrc->left, prclSrc->top}, COLORONCOLOR, nullptr, POINTL{0, 0}, 0xAACC)
             ? TRUE
             : FALSE;
}

EXTERN_C BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  if (!engine_bitmap(psoDest) || !engine_bitmap(psoSrc) || !prclDest || !prclSrc || !pBlendObj) return refuse();
  const BLENDFUNCTION bf = pBlendObj->BlendFunction;
  if (bf.BlendOp != AC_SRC_OVER) return refuse();
  const bool per_pixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Per-pixel alpha is read from the top byte of the pixel, which only a 32 bpp source has.
  if (per_pixel && psoSrc->iBitmapFormat != BMF_32BPP) return refuse();
  (void)pxlo;
  // Blending needs real colours, so both sides are converted through their own palettes instead of
  // the translation object.
  const winplat::PaletteFormat dpal = surface_palette(psoDest), spal = surface_palette(psoSrc);
  // The source stretched to the target's size, its pixels kept as they are (alpha included).
  const RECTL d = ordered(*prclDest);
  const RECTL s = ordered(*prclSrc);
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
  // The source rectangle must lie wholly inside the source. Every sample of the axes below is then
  // a valid pixel, and no valid_range step is needed as in engine_stretch.
  if (s.left < 0 || s.top < 0 || s.right > psoSrc->sizlBitmap.cx || s.bottom > psoSrc->sizlBitmap.cy) return refuse();
  const Axis ax = axis(s.left, static_cast<LONG>(sw), static_cast<LONG>(dw), false);
  const Axis ay = axis(s.top, static_cast<LONG>(sh), static_cast<LONG>(dh), false);
  const ULONG dbpp = bitmap_bits_per_pixel(psoDest->iBitmapFormat), sbpp = bitmap_bits_per_pixel(psoSrc->iBitmapFormat);
  const ULONG sca = bf.SourceConstantAlpha;
  // Cut to both the destination and the bitmap, so x - d.left and y - d.top are valid indexes into
  // the axes.
  const RECTL on{std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min(d.right, psoDest->sizlBitmap.cx),
                 std::min(d.bottom, psoDest->sizlBitmap.cy)};
  if (on.left >= on.right || on.top >= on.bottom) return TRUE;
  for (const RECTL& k : clip_rectangles(pco, on)) {
    for (LONG y = k.top; y < k.bottom; ++y) {
      for (LONG x = k.left; x < k.right; ++x) {
        const ULONG sv = read_pixel(*psoSrc, sbpp, ax.at[static_cast<size_t>(x - d.left)],
                                    ay.at[static_cast<size_t>(y - d.top)]);
        // Source channels (premultiplied when per pixel) and alpha.
        ULONG sr, sg, sb, sa;
        if (per_pixel) {
          sb = sv & 0xFF, sg = (sv >> 8) & 0xFF, sr = (sv >> 16) & 0xFF, sa = sv >> 24;
        } else {
          // Without per-pixel alpha the source counts as opaque, and the constant alpha alone
          // makes it translucent.
          const COLORREF c = spal.to_rgb(sv);
          sr = GetRValue(c), sg = GetGValue(c), sb = GetBValue(c), sa = 255;
        }
        // Colour and alpha are both scaled by the constant alpha, so the colour stays
        // premultiplied. With an opaque 200 and a constant of 128, the colour becomes 100 and sa
        // 128; over a target of 50 the result is 100 + (50 * 127 + 127) / 255 = 125.
        sr = (sr * sca + 127) / 255, sg = (sg * sca + 127) / 255, sb = (sb * sca + 127) / 255;
        sa = (sa * sca + 127) / 255;
        const COLORREF dc = dpal.to_rgb(read_pixel(*psoDest, dbpp, x, y));
        // The limit matters when a source colour is larger than its alpha allows: 255 with alpha 0
        // over a target of 255 would add up to 510 and spill out of its byte.
        auto mixc = [&](ULONG s_, ULONG d_) { return std::min<ULONG>(255, s_ + (d_ * (255 - sa) + 127) / 255); };
        const COLORREF out = RGB(mixc(sr, GetRValue(dc)), mixc(sg, GetGValue(dc)), mixc(sb, GetBValue(dc)));
        ULONG v = dpal.from_rgb(out);
        // The target's alpha is blended by the same formula as the colours, so an opaque target
        // stays opaque: sa 128 over 255 gives 128 + 127 = 255. In the other cases the value from
        // the palette conversion is written as it is.
        if (dbpp == 32 && per_pixel) {
          const ULONG da = read_pixel(*psoDest, dbpp, x, y) >> 24;
          v = (v & 0x00FFFFFF) | (std::min<ULONG>(255, sa + (da * (255 - sa) + 127) / 255) << 24);
        }
        write_pixel(*psoDest, dbpp, x, y, v);
      }
    }
  }
  return TRUE;
}
