// Drawing on a printer DC's page: the figures of the drawing functions, and the calls of the
// driver's hooks with what GDI does when a hook declines (returns FALSE), each step only when
// the one before declined:
//   DrvStrokeAndFillPath  ->  DrvFillPath, then DrvStrokePath
//   DrvStrokePath (geometric pen)  ->  the path widened by the pen, DrvFillPath in WINDING mode
//   DrvFillPath  ->  the path as a region within the clip, DrvPaint with that region as clip
//   DrvBitBlt of a brush-only blit  ->  DrvPaint of the rectangle with the ROP's mix
// A hook the surface did not hook counts as declining: the engine cannot draw on a device
// surface itself. On a bitmap of the engine's (a memory DC's) the last steps are the engine's
// own EngPaint and, for cosmetic lines, EngStrokePath. As GDI does, the path hooks are called only for what the driver said it can
// do in DEVINFO.flGraphicsCaps: fills in a fill mode only with GCAPS_ALTERNATEFILL or
// GCAPS_WINDINGFILL, geometric wide lines only with GCAPS_GEOMETRICWIDE; the rest takes the
// fallback straight away.
#include "draw.h"
#include "bitmap.h"
#include "engobj.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace gdi {

namespace {

constexpr double kEpsilon = 1e-9;

// The style arrays GDI hands drivers for the cosmetic styles, in style units.
const LONG kDash[] = {6, 2};
const LONG kDot[] = {1, 1};
const LONG kDashDot[] = {3, 2, 1, 2};
const LONG kDashDotDot[] = {3, 1, 1, 1, 1, 1};
// The styles of geometric pens, in pen widths.
const double kGeoDash[] = {3, 1};
const double kGeoDot[] = {1, 1};
const double kGeoDashDot[] = {3, 1, 1, 1};
const double kGeoDashDotDot[] = {3, 1, 1, 1, 1, 1};

// What the DC's pen draws with, in device terms.
struct PenInfo {
  bool null = false;
  bool geometric = false;
  bool inside_frame = false;
  double width = 1;  // device pixels
  ULONG cap = ENDCAP_ROUND;
  ULONG join = JOIN_ROUND;
  FLONG la_flags = 0;
  std::vector<FLOAT_LONG> style;  // LINEATTRS.pstyle
  std::vector<double> dashes;     // a geometric pen's dashes in device pixels
  COLORREF color = 0;
  std::shared_ptr<BrushObject> brush;  // a geometric pen's hatch or pattern brush
};

template <size_t N, class T>
void set_cosmetic_style(PenInfo& p, const T (&units)[N]) {
  p.la_flags |= LA_STYLED;
  for (T u : units) {
    FLOAT_LONG v;
    v.l = static_cast<LONG>(u);
    p.style.push_back(v);
  }
}

template <size_t N>
void set_geometric_style(PenInfo& p, const double (&widths)[N]) {
  p.la_flags |= LA_STYLED;
  for (double w : widths) {
    FLOAT_LONG v;
    v.e = static_cast<FLOAT>(w * p.width);
    p.style.push_back(v);
    p.dashes.push_back(w * p.width);
  }
}

PenInfo pen_info(const Dc& dc) {
  const DcState& st = dc.attr;
  const PenObject& pen = *st.pen;
  const Mapping m = mapping_of(st);
  PenInfo p;
  const DWORD style = pen.style & PS_STYLE_MASK;
  p.color = pen.dc_pen ? st.dc_pen_color : pen.color;
  if (style == PS_NULL || (pen.ext && pen.brush.lbStyle == BS_NULL)) {
    p.null = true;
    return p;
  }
  // Pen widths are logical lengths along x.
  const double device_width = pen.width * std::fabs(m.sx);
  if (!pen.ext) {
    // A pen of CreatePen is cosmetic when it is no wider than a pixel; wider, it is a solid
    // geometric pen with round ends and joins.
    if (pen.width == 0 || device_width <= 1.0 + kEpsilon) {
      switch (style) {
        case PS_DASH: set_cosmetic_style(p, kDash); break;
        case PS_DOT: set_cosmetic_style(p, kDot); break;
        case PS_DASHDOT: set_cosmetic_style(p, kDashDot); break;
        case PS_DASHDOTDOT: set_cosmetic_style(p, kDashDotDot); break;
        default: break;
      }
      return p;
    }
    p.geometric = true;
    p.width = device_width;
    p.la_flags = LA_GEOMETRIC;
    p.inside_frame = style == PS_INSIDEFRAME;
    return p;
  }
  if ((pen.style & PS_TYPE_MASK) == PS_COSMETIC) {
    switch (style) {
      case PS_DASH: set_cosmetic_style(p, kDash); break;
      case PS_DOT: set_cosmetic_style(p, kDot); break;
      case PS_DASHDOT: set_cosmetic_style(p, kDashDot); break;
      case PS_DASHDOTDOT: set_cosmetic_style(p, kDashDotDot); break;
      case PS_ALTERNATE: p.la_flags |= LA_ALTERNATE; break;
      case PS_USERSTYLE:
        p.la_flags |= LA_STYLED;
        for (DWORD u : pen.user_style) {
          FLOAT_LONG v;
          v.l = static_cast<LONG>(u);
          p.style.push_back(v);
        }
        break;
      default: break;
    }
    return p;
  }
  p.geometric = true;
  p.la_flags = LA_GEOMETRIC;
  p.width = std::max(device_width, 1.0);
  p.inside_frame = style == PS_INSIDEFRAME;
  switch (pen.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: p.cap = ENDCAP_SQUARE; break;
    case PS_ENDCAP_FLAT: p.cap = ENDCAP_BUTT; break;
    default: p.cap = ENDCAP_ROUND; break;
  }
  switch (pen.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: p.join = JOIN_BEVEL; break;
    case PS_JOIN_MITER: p.join = JOIN_MITER; break;
    default: p.join = JOIN_ROUND; break;
  }
  switch (style) {
    case PS_DASH: set_geometric_style(p, kGeoDash); break;
    case PS_DOT: set_geometric_style(p, kGeoDot); break;
    case PS_DASHDOT: set_geometric_style(p, kGeoDashDot); break;
    case PS_DASHDOTDOT: set_geometric_style(p, kGeoDashDotDot); break;
    case PS_USERSTYLE:
      p.la_flags |= LA_STYLED;
      for (DWORD u : pen.user_style) {
        const double len = u * std::fabs(m.sx);
        FLOAT_LONG v;
        v.e = static_cast<FLOAT>(len);
        p.style.push_back(v);
        p.dashes.push_back(len);
      }
      break;
    default: break;
  }
  p.brush = pen.fill;
  return p;
}

MIX mix_of(int rop2) { return static_cast<MIX>(rop2 | (rop2 << 8)); }

// The binary operation of a ternary raster operation that does not use a source: its truth table
// over pattern and destination, plus one.
int rop2_of_rop3(DWORD rop3) {
  int r = 0;
  for (int p = 0; p < 2; ++p)
    for (int d = 0; d < 2; ++d)
      if (rop3 & (1u << ((p << 2) | d))) r |= 1 << ((p << 1) | d);
  return r + 1;
}

bool rop3_uses_source(DWORD rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
bool rop3_uses_pattern(DWORD rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }

std::shared_ptr<winplat::BrushCache> cache_of(BrushObject& b) {
  std::lock_guard<std::mutex> g(b.cache_lock);
  if (!b.cache) b.cache = std::make_shared<winplat::BrushCache>();
  return b.cache;
}

// The engine brush of a logical brush on the DC's surface; color is a solid brush's colour.
EngineBrush engine_brush(const Dc& dc, BrushObject& b, COLORREF color) {
  const DcState& st = dc.attr;
  if (b.lb.lbStyle == BS_HATCHED)
    return make_hatch_brush(dc, static_cast<ULONG>(b.lb.lbHatch), b.lb.lbColor, st.bk_color, cache_of(b));
  if (b.pattern) {
    // A monochrome pattern is drawn in the DC's text colour (0 bits) and background (1 bits).
    const auto colors = b.pattern->so.iBitmapFormat == BMF_1BPP
                            ? winplat::PaletteFormat::indexed({st.text_color, st.bk_color})
                            : winplat::PaletteFormat::bgr();
    return make_pattern_brush(dc, &b.pattern->so, colors, cache_of(b));
  }
  return make_solid_brush(dc, color);
}

COLORREF brush_color(const Dc& dc, const BrushObject& b) { return b.dc_brush ? dc.attr.dc_brush_color : b.lb.lbColor; }

// Whether the DC has a page to draw on; the error of a drawing call when not.
bool can_draw(const Dc& dc) {
  if (dc.ic || !dc.surface || dc.state != Dc::State::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (dc.aborted->load()) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return false;
  }
  return true;
}

std::vector<FixSubpath> subpaths_of(const Outline& outline) {
  std::vector<FixSubpath> out;
  out.reserve(outline.size());
  for (const Figure& f : outline) {
    FixSubpath s;
    s.closed = f.closed;
    s.points.reserve(f.pts.size());
    for (const Pt& p : f.pts) s.points.push_back({to_fix(p.x), to_fix(p.y)});
    if (!s.points.empty()) out.push_back(std::move(s));
  }
  return out;
}

// The device pixels an outline may touch, grown by half a pen's width and a pixel of rounding.
RECTL bounds_of(const Outline& outline, double grow) {
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const Figure& f : outline)
    for (const Pt& p : f.pts) {
      l = std::min(l, p.x);
      t = std::min(t, p.y);
      r = std::max(r, p.x);
      b = std::max(b, p.y);
    }
  if (l > r) return RECTL{0, 0, 0, 0};
  auto clamp = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  return RECTL{clamp(std::floor(l - grow) - 1), clamp(std::floor(t - grow) - 1), clamp(std::ceil(r + grow) + 2),
               clamp(std::ceil(b + grow) + 2)};
}

// The polygons of an outline for a region (every figure closed), in 28.4.
std::vector<std::vector<POINTFIX>> polygons_of(const std::vector<FixSubpath>& subpaths) {
  std::vector<std::vector<POINTFIX>> out;
  for (const auto& s : subpaths) out.push_back(s.points);
  return out;
}

// One drawing call's objects and the steps of its chain.
class Drawing {
 public:
  explicit Drawing(Dc& dc) : dc_(dc), visible_(visible_area(dc)), org_(brush_origin(dc)) {}

  // DrvFillPath, else the region of the path within the clip through DrvPaint.
  bool fill(const std::vector<FixSubpath>& subpaths, int fill_mode, BRUSHOBJ* bo, MIX mix) {
    if (subpaths.empty()) return true;
    EnginePath path = make_path(subpaths);
    const RECTFX fx = path.bounds();
    // A filled pixel has its centre inside: it lies within the points' whole-pixel bounds.
    auto up = [](FIX v) { return static_cast<LONG>((int64_t{v} + 15) >> 4); };
    const RECTL bounds{fx.xLeft >> 4, fx.yTop >> 4, up(fx.xRight), up(fx.yBottom)};
    EngineClip clip = make_clip(dc_, visible_, bounds);
    if (clip.empty()) return true;
    auto fill = can_fill(fill_mode) ? dc_.drawing_hook<PFN_DrvFillPath>(INDEX_DrvFillPath, HOOK_FILLPATH) : nullptr;
    if (fill) {
      if (fill(&dc_.surface->so, path.get(), clip.get(), bo, &org_, mix,
               fill_mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE))
        return true;
      if (aborted()) return false;
    }
    const Region area = Region::combine(Region::polygons_fix(polygons_of(subpaths), fill_mode), visible_, RGN_AND);
    return paint(area, bo, mix);
  }

  // DrvPaint of a region (already within the visible area).
  bool paint(const Region& area, BRUSHOBJ* bo, MIX mix) {
    if (area.empty()) return true;
    EngineClip clip = make_clip(dc_, area, area.bounds());
    if (clip.empty()) return true;
    if (auto paint = dc_.drawing_hook<PFN_DrvPaint>(INDEX_DrvPaint, HOOK_PAINT)) {
      if (paint(&dc_.surface->so, clip.get(), bo, &org_, mix)) return true;
    } else if (engine_bitmap(&dc_.surface->so)) {
      return EngPaint(&dc_.surface->so, clip.get(), bo, &org_, mix) != FALSE;
    }
    return fail();
  }

  // DrvStrokePath, else for a geometric pen its widened outline filled in WINDING mode.
  bool stroke(const Outline& outline, const PenInfo& pen, BRUSHOBJ* bo, MIX mix) {
    const std::vector<FixSubpath> subpaths = subpaths_of(outline);
    if (subpaths.empty()) return true;
    EnginePath path = make_path(subpaths);
    EngineClip clip = make_clip(dc_, visible_, bounds_of(outline, pen.geometric ? pen.width / 2 : 1));
    if (clip.empty()) return true;
    auto stroke =
        can_stroke(pen) ? dc_.drawing_hook<PFN_DrvStrokePath>(INDEX_DrvStrokePath, HOOK_STROKEPATH) : nullptr;
    if (stroke) {
      LINEATTRS la = line_attrs(pen);
      if (stroke(&dc_.surface->so, path.get(), clip.get(), &xo_, bo, &org_, &la, mix)) return true;
      if (aborted()) return false;
    }
    if (!pen.geometric) {
      if (!stroke && engine_bitmap(&dc_.surface->so)) {
        LINEATTRS la = line_attrs(pen);
        return EngStrokePath(&dc_.surface->so, path.get(), clip.get(), &xo_, bo, &org_, &la, mix) != FALSE;
      }
      return fail();
    }
    WidenStyle ws;
    ws.width = pen.width;
    ws.cap = pen.cap;
    ws.join = pen.join;
    ws.miter_limit = dc_.attr.miter_limit;
    const Outline lines = pen.dashes.empty() ? outline : dash(outline, pen.dashes);
    return fill(subpaths_of(widen(lines, ws)), WINDING, bo, mix);
  }

  // DrvStrokeAndFillPath, else the fill and then the stroke.
  bool stroke_and_fill(const Outline& outline, int fill_mode, const PenInfo& pen, BRUSHOBJ* stroke_bo,
                       BRUSHOBJ* fill_bo, MIX mix, MIX stroke_mix) {
    const std::vector<FixSubpath> subpaths = subpaths_of(outline);
    if (subpaths.empty()) return true;
    {
      EnginePath path = make_path(subpaths);
      EngineClip clip = make_clip(dc_, visible_, bounds_of(outline, pen.geometric ? pen.width / 2 : 1));
      if (clip.empty()) return true;
      auto both = can_fill(fill_mode) && can_stroke(pen)
                      ? dc_.drawing_hook<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH)
                      : nullptr;
      if (both) {
        LINEATTRS la = line_attrs(pen);
        if (both(&dc_.surface->so, path.get(), clip.get(), &xo_, stroke_bo, &la, fill_bo, &org_, mix,
                 fill_mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE))
          return true;
        if (aborted()) return false;
      }
    }
    return fill(subpaths, fill_mode, fill_bo, mix) && stroke(outline, pen, stroke_bo, stroke_mix);
  }

  const Region& visible() const { return visible_; }
  POINTL* origin() { return &org_; }

  bool fail() {
    if (!aborted()) SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }

 private:
  FLONG caps() const { return dc_.pdev ? dc_.pdev->devinfo.flGraphicsCaps : 0; }
  bool can_fill(int fill_mode) const {
    return (caps() & (fill_mode == WINDING ? GCAPS_WINDINGFILL : GCAPS_ALTERNATEFILL)) != 0;
  }
  // Cosmetic lines and geometric lines of a pixel go to any DrvStrokePath; wider ones only to a
  // driver that draws them.
  bool can_stroke(const PenInfo& pen) const {
    return !pen.geometric || pen.width <= 1.0 + kEpsilon || (caps() & GCAPS_GEOMETRICWIDE) != 0;
  }

  bool aborted() const {
    if (!dc_.aborted->load()) return false;
    SetLastError(ERROR_PRINT_CANCELLED);
    return true;
  }

  LINEATTRS line_attrs(const PenInfo& pen) {
    style_ = pen.style;
    LINEATTRS la{};
    la.fl = pen.la_flags;
    la.iJoin = pen.join;
    la.iEndCap = pen.cap;
    if (pen.geometric)
      la.elWidth.e = static_cast<FLOAT>(pen.width);
    else
      la.elWidth.l = 1;
    la.eMiterLimit = dc_.attr.miter_limit;
    la.cstyle = static_cast<ULONG>(style_.size());
    la.pstyle = style_.empty() ? nullptr : style_.data();
    la.elStyleState.l = 0;
    return la;
  }

  Dc& dc_;
  Region visible_;
  POINTL org_;
  XFORMOBJ xo_{};
  std::vector<FLOAT_LONG> style_;
};

}  // namespace

POINTL brush_origin(const Dc& dc) {
  // A mirrored DC lays its patterns from the mirrored origin, so that the dots of a symmetric
  // pattern (the grey of a focus rectangle, a cross hatch) fall on the mirror images of theirs.
  const LONG x = mirrored(dc.attr) ? dc.attr.mirror_width - 1 - dc.attr.brush_org.x : dc.attr.brush_org.x;
  return POINTL{x, dc.attr.brush_org.y};
}

// A hatched brush in TRANSPARENT background mode leaves the gaps between its lines alone: its
// background mix is R2_NOP.
MIX brush_mix(const Dc& dc, const BrushObject* b) {
  const int rop2 = dc.attr.rop2;
  const bool transparent = b && b->lb.lbStyle == BS_HATCHED && dc.attr.bk_mode == TRANSPARENT;
  return static_cast<MIX>(rop2 | ((transparent ? R2_NOP : rop2) << 8));
}

SIZEL device_size(const Dc& dc) {
  if (dc.surface) return dc.surface->so.sizlBitmap;
  if (dc.pdev)
    return SIZEL{static_cast<LONG>(dc.pdev->gdiinfo.ulHorzRes), static_cast<LONG>(dc.pdev->gdiinfo.ulVertRes)};
  return SIZEL{0, 0};
}

Region visible_area(const Dc& dc) {
  const SIZEL size = device_size(dc);
  Region all(0, 0, size.cx, size.cy);
  return dc.attr.clip ? Region::combine(all, *dc.attr.clip, RGN_AND) : all;
}

bool draw_outline(Dc& dc, const Outline& outline, Paint what, int fill_mode) {
  if (!can_draw(dc)) return false;
  const PenInfo pen = pen_info(dc);
  BrushObject& brush = *dc.attr.brush;
  const bool want_fill = what != Paint::Stroke && brush.lb.lbStyle != BS_NULL;
  const bool want_stroke = what != Paint::Fill && !pen.null;
  if (!want_fill && !want_stroke) return true;
  const MIX fill_mix = brush_mix(dc, &brush);
  const MIX stroke_mix = brush_mix(dc, pen.brush.get());
  Drawing d(dc);

  std::optional<EngineBrush> fill_bo, stroke_bo;
  if (want_fill) fill_bo.emplace(engine_brush(dc, brush, brush_color(dc, brush)));
  if (want_stroke) {
    if (pen.brush)
      stroke_bo.emplace(engine_brush(dc, *pen.brush, pen.color));
    else
      stroke_bo.emplace(make_solid_brush(dc, pen.color));
  }
  if (want_fill && want_stroke)
    return d.stroke_and_fill(outline, fill_mode, pen, stroke_bo->get(), fill_bo->get(), fill_mix, stroke_mix);
  if (want_fill) return d.fill(subpaths_of(outline), fill_mode, fill_bo->get(), fill_mix);
  return d.stroke(outline, pen, stroke_bo->get(), stroke_mix);
}

bool widen_with_pen(const Dc& dc, const Outline& lines, Outline* out) {
  const PenInfo pen = pen_info(dc);
  if (pen.null || !pen.geometric) return false;
  WidenStyle ws;
  ws.width = pen.width;
  ws.cap = pen.cap;
  ws.join = pen.join;
  ws.miter_limit = dc.attr.miter_limit;
  *out = widen(pen.dashes.empty() ? lines : dash(lines, pen.dashes), ws);
  return true;
}

bool paint_region(Dc& dc, const Region& region, const BrushObject& brush_in, MIX mix) {
  if (!can_draw(dc)) return false;
  auto& brush = const_cast<BrushObject&>(brush_in);
  if (brush.lb.lbStyle == BS_NULL) return true;
  Drawing d(dc);
  EngineBrush bo = engine_brush(dc, brush, brush_color(dc, brush));
  return d.paint(Region::combine(region, d.visible(), RGN_AND), bo.get(), mix);
}

bool pattern_blit(Dc& dc, const RECTL& rect, const BrushObject* brush_in, DWORD rop3) {
  if (!can_draw(dc)) return false;
  const bool uses_pattern = rop3_uses_pattern(rop3);
  auto* brush = const_cast<BrushObject*>(brush_in);
  if (uses_pattern && (!brush || brush->lb.lbStyle == BS_NULL)) return true;  // a null brush paints nothing
  Drawing d(dc);
  const Region area = d.visible().intersect(rect);
  if (area.empty()) return true;
  std::optional<EngineBrush> bo;
  if (uses_pattern)
    bo.emplace(engine_brush(dc, *brush, brush_color(dc, *brush)));
  else
    bo.emplace(make_solid_brush(dc, RGB(0, 0, 0)));  // the mix alone decides; DrvPaint still wants a brush
  {
    EngineClip clip = make_clip(dc, d.visible(), rect);
    if (clip.empty()) return true;
    if (auto blt = dc.drawing_hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
      RECTL target = rect;
      const ROP4 rop4 = (rop3 & 0xFF) | ((rop3 & 0xFF) << 8);
      if (blt(&dc.surface->so, nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr,
              uses_pattern ? bo->get() : nullptr, d.origin(), rop4))
        return true;
      if (dc.aborted->load()) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return false;
      }
    }
  }
  return d.paint(area, bo->get(), mix_of(rop2_of_rop3(rop3)));
}

bool blit_needs_source(DWORD rop) { return rop3_uses_source((rop >> 16) & 0xFF); }

bool drawable(const Dc& dc) { return can_draw(dc); }

winplat::EngineBrush dc_engine_brush(Dc& dc) {
  BrushObject& b = *dc.attr.brush;
  if (b.lb.lbStyle == BS_NULL) return make_solid_brush(dc, 0);
  return engine_brush(dc, b, brush_color(dc, b));
}

}  // namespace gdi
