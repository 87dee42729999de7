// The drawing functions: lines and curves (with the current position), filled shapes, brush
// blits and regions. Coordinates are logical and go through the DC's mapping; a figure goes
// into the DC's path while one is being recorded, else it is drawn on the page.
//
// As GDI does in its compatible graphics mode, the shapes of a bounding rectangle (Rectangle,
// Ellipse, RoundRect, Arc, Pie, Chord) exclude its right and bottom edges: their figure runs on
// the rectangle one device pixel smaller on those sides. A geometric PS_INSIDEFRAME pen shrinks
// it by half its width more, so that the line stays inside.
#include "draw.h"

#include <winplat/gdi.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace gdi {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A figure's route: into the path being recorded, or onto the page.
bool emit(Dc& dc, const Shape& shape, Paint what, int fill_mode = ALTERNATE, bool continues = false) {
  if (recording(dc)) {
    DcPath& path = dc.attr.path;
    size_t first = 0;
    // A figure that goes on from the current position continues the path's open figure.
    if (continues && !path.new_figure && !path.points.empty() && !shape.types.empty() &&
        shape.types[0] == PT_MOVETO)
      first = 1;
    for (size_t i = first; i < shape.pts.size(); ++i) {
      path.points.push_back({to_fix(shape.pts[i].x), to_fix(shape.pts[i].y)});
      path.types.push_back(shape.types[i]);
    }
    return true;
  }
  return draw_outline(dc, flatten(shape), what, fill_mode);
}

struct Box {
  double l, t, r, b;
  bool empty() const { return r <= l || b <= t; }
};

// The device rectangle a shape of a bounding rectangle runs on.
Box shape_box(const Dc& dc, int l, int t, int r, int b, bool pen_frame) {
  const Mapping m = mapping_of(dc.attr);
  const Pt a = m.map(l, t), c = m.map(r, b);
  Box box{std::min(a.x, c.x) + m.box_shift, std::min(a.y, c.y), std::max(a.x, c.x) - 1 + m.box_shift,
          std::max(a.y, c.y) - 1};
  if (pen_frame) {
    const PenObject& pen = *dc.attr.pen;
    const DWORD style = pen.style & PS_STYLE_MASK;
    const double w = pen.width * std::fabs(m.sx);
    const bool geometric = pen.ext ? (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC : w > 1;
    if (style == PS_INSIDEFRAME && geometric && w > 1) {
      // The line's outer edge falls on the rectangle's edges (its right and bottom excluded).
      const double h = w / 2;
      box = {box.l + h, box.t + h, box.r + 1 - h, box.b + 1 - h};
    }
  }
  return box;
}

// The start angle and sweep of an arc of the DC between two radials, in its arc direction: on
// the page counterclockwise (angles falling, y being down) unless AD_CLOCKWISE.
void arc_angles(const Dc& dc, const Box& box, int xs, int ys, int xe, int ye, double* a0, double* a1) {
  const Mapping m = mapping_of(dc.attr);
  *a0 = radial_angle(box.l, box.t, box.r, box.b, m.map(xs, ys));
  double end = radial_angle(box.l, box.t, box.r, box.b, m.map(xe, ye));
  const bool clockwise = dc.attr.arc_direction == AD_CLOCKWISE;
  if (clockwise) {
    while (end <= *a0) end += 2 * kPi;
  } else {
    while (end >= *a0) end -= 2 * kPi;
  }
  *a1 = end;
}

bool invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Figures of asz[i] consecutive points each (at least 2), open or closed, into one shape.
template <class Count>
bool poly_figures(Dc& dc, const POINT* apt, const Count* asz, size_t csz, bool close, Shape* s) {
  if (!apt || !asz || !csz) return invalid();
  for (size_t i = 0; i < csz; ++i)
    if (asz[i] < 2) return invalid();
  const Mapping m = mapping_of(dc.attr);
  size_t k = 0;
  for (size_t i = 0; i < csz; ++i) {
    s->move_to(m.map(apt[k++]));
    for (Count j = 1; j < asz[i]; ++j) s->line_to(m.map(apt[k++]));
    if (close) s->close();
  }
  return true;
}

// A figure that continues from the current position, which then moves to its end.
bool continue_figure(Dc& dc, Shape& s, POINT end) {
  const bool ok = emit(dc, s, Paint::Stroke, ALTERNATE, true);
  dc.attr.position = end;
  if (recording(dc)) dc.attr.path.new_figure = false;
  return ok;
}

// A figure that does not use the current position: the next line starts a figure of its own.
bool lone_figure(Dc& dc, const Shape& s, Paint what, int fill_mode = ALTERNATE) {
  const bool ok = emit(dc, s, what, fill_mode);
  if (recording(dc)) dc.attr.path.new_figure = true;
  return ok;
}

RECTL device_rect(const Dc& dc, int l, int t, int r, int b) { return device_box(mapping_of(dc.attr), l, t, r, b); }

// A region of logical coordinates in device pixels.
Region device_region(const Dc& dc, const Region& logical) {
  const Mapping m = mapping_of(dc.attr);
  if (m.sx == 1 && m.sy == 1 && m.ox == std::floor(m.ox) && m.oy == std::floor(m.oy)) {
    Region r = logical;
    r.offset(static_cast<LONG>(m.ox), static_cast<LONG>(m.oy));
    return r;
  }
  std::vector<RECTL> rects;
  for (const RECTL& r : logical.rects()) rects.push_back(device_rect(dc, r.left, r.top, r.right, r.bottom));
  return Region::from_rects(rects.data(), rects.size());
}

std::atomic<winplat::SysColourBrushLookup> g_sys_colour_brushes{nullptr};

// A brush given to a fill: a brush handle, or a system colour index plus one (1 to 31).
std::shared_ptr<BrushObject> brush_of(HBRUSH hbr) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
  if (v >= 1 && v <= 31) {
    const winplat::SysColourBrushLookup lookup = g_sys_colour_brushes.load();
    if (HBRUSH sys = lookup ? lookup(static_cast<int>(v - 1)) : nullptr) hbr = sys;
  }
  auto b = lookup_as<BrushObject>(hbr, Kind::Brush);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}


}  // namespace
}  // namespace gdi

using namespace gdi;

void winplat::set_system_colour_brushes(SysColourBrushLookup lookup) { g_sys_colour_brushes.store(lookup); }

// ---- lines ------------------------------------------------------------------------------------

EXTERN_C BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  return with_dc(hdc, [&](Dc& dc) {
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(dc.attr.position));
    s.line_to(m.map(x, y));
    return continue_figure(dc, s, POINT{x, y});
  });
}

EXTERN_C BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  return with_dc(hdc, [&](Dc& dc) {
    if (!apt || cpt < 2) return invalid();
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(apt[0]));
    for (int i = 1; i < cpt; ++i) s.line_to(m.map(apt[i]));
    return lone_figure(dc, s, Paint::Stroke);
  });
}

EXTERN_C BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  return with_dc(hdc, [&](Dc& dc) {
    if (!apt || !cpt) return invalid();
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(dc.attr.position));
    for (DWORD i = 0; i < cpt; ++i) s.line_to(m.map(apt[i]));
    return continue_figure(dc, s, apt[cpt - 1]);
  });
}

EXTERN_C BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  return with_dc(hdc, [&](Dc& dc) {
    Shape s;
    return poly_figures(dc, apt, asz, csz, false, &s) && lone_figure(dc, s, Paint::Stroke);
  });
}

EXTERN_C BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  return with_dc(hdc, [&](Dc& dc) {
    // A start point and three points for each curve.
    if (!apt || cpt < 4 || (cpt - 1) % 3) return invalid();
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(apt[0]));
    for (DWORD i = 1; i + 2 < cpt; i += 3) s.bezier_to(m.map(apt[i]), m.map(apt[i + 1]), m.map(apt[i + 2]));
    return lone_figure(dc, s, Paint::Stroke);
  });
}

EXTERN_C BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  return with_dc(hdc, [&](Dc& dc) {
    if (!apt || !cpt || cpt % 3) return invalid();
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(dc.attr.position));
    for (DWORD i = 0; i + 2 < cpt; i += 3) s.bezier_to(m.map(apt[i]), m.map(apt[i + 1]), m.map(apt[i + 2]));
    return continue_figure(dc, s, apt[cpt - 1]);
  });
}

EXTERN_C BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, x1, y1, x2, y2, false);
    if (box.empty()) return true;
    double a0, a1;
    arc_angles(dc, box, x3, y3, x4, y4, &a0, &a1);
    Shape s;
    add_arc(s, box.l, box.t, box.r, box.b, a0, a1, false);
    return lone_figure(dc, s, Paint::Stroke);
  });
}

EXTERN_C BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, left, top, right, bottom, false);
    if (box.empty()) return true;
    double a0, a1;
    arc_angles(dc, box, xr1, yr1, xr2, yr2, &a0, &a1);
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(dc.attr.position));
    add_arc(s, box.l, box.t, box.r, box.b, a0, a1, true);
    // The current position moves to the arc's end.
    const Pt end = m.unmap(s.pts.back().x, s.pts.back().y);
    return continue_figure(dc, s, POINT{round_coord(end.x), round_coord(end.y)});
  });
}

// ---- filled shapes ------------------------------------------------------------------------------

EXTERN_C BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  return with_dc(hdc, [&](Dc& dc) {
    if (!apt || cpt < 2) return invalid();
    const Mapping m = mapping_of(dc.attr);
    Shape s;
    s.move_to(m.map(apt[0]));
    for (int i = 1; i < cpt; ++i) s.line_to(m.map(apt[i]));
    s.close();
    return lone_figure(dc, s, Paint::StrokeAndFill, dc.attr.poly_fill);
  });
}

EXTERN_C BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  return with_dc(hdc, [&](Dc& dc) {
    Shape s;
    return csz > 0 && poly_figures(dc, apt, asz, static_cast<size_t>(csz), true, &s)
               ? lone_figure(dc, s, Paint::StrokeAndFill, dc.attr.poly_fill)
               : invalid();
  });
}

EXTERN_C BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, left, top, right, bottom, true);
    if (box.r < box.l || box.b < box.t) return true;
    Shape s;
    // Counterclockwise on the page, or clockwise as the arc direction says.
    s.move_to({box.l, box.t});
    if (dc.attr.arc_direction == AD_CLOCKWISE) {
      s.line_to({box.r, box.t});
      s.line_to({box.r, box.b});
      s.line_to({box.l, box.b});
    } else {
      s.line_to({box.l, box.b});
      s.line_to({box.r, box.b});
      s.line_to({box.r, box.t});
    }
    s.close();
    return lone_figure(dc, s, Paint::StrokeAndFill);
  });
}

EXTERN_C BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, left, top, right, bottom, true);
    if (box.empty()) return true;
    const Mapping m = mapping_of(dc.attr);
    const double rx = std::min(std::fabs(width * m.sx) / 2, (box.r - box.l) / 2);
    const double ry = std::min(std::fabs(height * m.sy) / 2, (box.b - box.t) / 2);
    Shape s;
    if (rx <= 0 || ry <= 0) {
      s.move_to({box.l, box.t});
      s.line_to({box.r, box.t});
      s.line_to({box.r, box.b});
      s.line_to({box.l, box.b});
    } else {
      // The corners clockwise from the top right, each a quarter of the corner ellipse.
      s.move_to({box.l + rx, box.t});
      add_arc(s, box.r - 2 * rx, box.t, box.r, box.t + 2 * ry, -kPi / 2, 0, true);
      add_arc(s, box.r - 2 * rx, box.b - 2 * ry, box.r, box.b, 0, kPi / 2, true);
      add_arc(s, box.l, box.b - 2 * ry, box.l + 2 * rx, box.b, kPi / 2, kPi, true);
      add_arc(s, box.l, box.t, box.l + 2 * rx, box.t + 2 * ry, kPi, 3 * kPi / 2, true);
    }
    s.close();
    return lone_figure(dc, s, Paint::StrokeAndFill);
  });
}

EXTERN_C BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, left, top, right, bottom, true);
    if (box.empty()) return true;
    Shape s;
    add_ellipse(s, box.l, box.t, box.r, box.b);
    return lone_figure(dc, s, Paint::StrokeAndFill);
  });
}

namespace {

// Pie and Chord: the arc of the ellipse in the box between the two radials, closed through the
// centre (a pie) or straight back to its start (a chord), stroked and filled.
BOOL ClosedArc(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2, bool pie) {
  return with_dc(hdc, [&](Dc& dc) {
    const Box box = shape_box(dc, left, top, right, bottom, true);
    if (box.empty()) return true;
    double a0, a1;
    arc_angles(dc, box, xr1, yr1, xr2, yr2, &a0, &a1);
    Shape s;
    add_arc(s, box.l, box.t, box.r, box.b, a0, a1, false);
    if (pie) s.line_to({(box.l + box.r) / 2, (box.t + box.b) / 2});
    s.close();
    return lone_figure(dc, s, Paint::StrokeAndFill);
  });
}

}  // namespace

EXTERN_C BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  return ClosedArc(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, true);
}

EXTERN_C BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return ClosedArc(hdc, x1, y1, x2, y2, x3, y3, x4, y4, false);
}

// ---- brush blits and regions ----------------------------------------------------------------------

EXTERN_C BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  return with_dc(hdc, [&](Dc& dc) {
    if (blit_needs_source(rop)) return invalid();
    const RECTL r = device_rect(dc, x, y, static_cast<int>(std::clamp<int64_t>(int64_t{x} + w, INT32_MIN, INT32_MAX)),
                                static_cast<int>(std::clamp<int64_t>(int64_t{y} + h, INT32_MIN, INT32_MAX)));
    if (r.right <= r.left || r.bottom <= r.top) return true;
    return pattern_blit(dc, r, dc.attr.brush.get(), (rop >> 16) & 0xFF);
  });
}

EXTERN_C int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  return with_dc(hDC, [&](Dc& dc) {
    if (!lprc) return invalid();
    auto brush = brush_of(hbr);
    if (!brush) return false;
    // The rectangle's right and bottom edges are not filled.
    const RECTL r = device_rect(dc, lprc->left, lprc->top, lprc->right, lprc->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return true;
    return pattern_blit(dc, r, brush.get(), PATCOPY >> 16);
  });
}

EXTERN_C int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  return with_dc(hDC, [&](Dc& dc) {
    if (!lprc) return invalid();
    auto brush = brush_of(hbr);
    if (!brush) return false;
    const RECTL r = device_rect(dc, lprc->left, lprc->top, lprc->right, lprc->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return true;
    // The border is one logical unit wide.
    const Mapping m = mapping_of(dc.attr);
    const LONG bw = std::clamp<LONG>(round_coord(std::fabs(m.sx)), 1, kRegionCoordMax);
    const LONG bh = std::clamp<LONG>(round_coord(std::fabs(m.sy)), 1, kRegionCoordMax);
    const RECTL sides[] = {{r.left, r.top, r.right, std::min(r.bottom, r.top + bh)},
                           {r.left, std::max(r.top, r.bottom - bh), r.right, r.bottom},
                           {r.left, r.top + bh, std::min(r.right, r.left + bw), r.bottom - bh},
                           {std::max(r.left, r.right - bw), r.top + bh, r.right, r.bottom - bh}};
    Region frame = Region::from_rects(sides, 4);
    return paint_region(dc, frame, *brush, static_cast<MIX>(R2_COPYPEN | (R2_COPYPEN << 8)));
  });
}

EXTERN_C BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  return with_dc(hdc, [&](Dc& dc) {
    Region logical;
    if (!copy_region(hrgn, logical)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    auto brush = brush_of(hbr);
    if (!brush) return false;
    return paint_region(dc, device_region(dc, logical), *brush, brush_mix(dc, brush.get()));
  });
}

EXTERN_C BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
  return with_dc(hdc, [&](Dc& dc) {
    Region logical;
    if (!copy_region(hrgn, logical)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return paint_region(dc, device_region(dc, logical), *dc.attr.brush, brush_mix(dc, dc.attr.brush.get()));
  });
}

EXTERN_C BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
  return with_dc(hdc, [&](Dc& dc) {
    Region logical;
    if (!copy_region(hrgn, logical)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    auto brush = brush_of(hbr);
    if (!brush) return false;
    if (w <= 0 || h <= 0) return invalid();
    const Region r = device_region(dc, logical);
    const Mapping m = mapping_of(dc.attr);
    const LONG dw = std::clamp<LONG>(round_coord(w * std::fabs(m.sx)), 1, kRegionCoordMax);
    const LONG dh = std::clamp<LONG>(round_coord(h * std::fabs(m.sy)), 1, kRegionCoordMax);
    // The frame is what the region loses when shrunk by the border on every side.
    Region inner = r;
    for (const POINT d : {POINT{dw, 0}, POINT{-dw, 0}, POINT{0, dh}, POINT{0, -dh}}) {
      Region moved = r;
      moved.offset(d.x, d.y);
      inner = Region::combine(inner, moved, RGN_AND);
    }
    return paint_region(dc, Region::combine(r, inner, RGN_DIFF), *brush, brush_mix(dc, brush.get()));
  });
}
