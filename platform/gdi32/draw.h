// What the drawing functions of a DC share: the DC's coordinate mapping, figures in device space
// (lines, Béziers, arcs) and their flattening, widening and styling, and the calls of the
// driver's drawing hooks with GDI's fallbacks when a hook declines.
#pragma once

#include "gdi_private.h"
#include "region.h"

#include <vector>

namespace gdi {

// A DC for the attribute and drawing functions; null after ERROR_INVALID_HANDLE.
std::shared_ptr<Dc> draw_dc(HDC hdc);
// Reads one colour of the DC's state and, with `value`, replaces it: the old colour, or
// CLR_INVALID for a DC that cannot draw.
COLORREF exchange_dc_color(HDC hdc, COLORREF DcState::*field, const COLORREF* value);
// Runs f(dc) under the DC's lock for a drawing call: FALSE for a DC that cannot draw, else
// whether f succeeded.
template <class F>
BOOL with_dc(HDC hdc, F&& f) {
  auto dc = draw_dc(hdc);
  if (!dc) return FALSE;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  return f(*dc) ? TRUE : FALSE;
}
// A new DC's drawing state: the default pen, brush and attributes.
void init_dc_state(Dc& dc);

// ---- coordinates ------------------------------------------------------------------------------

struct Pt {
  double x = 0, y = 0;
};

// The logical-to-device mapping of a DC: device = logical * scale + offset on each axis. A
// point names a pixel: in a mirrored DC (LAYOUT_RTL) x maps to width - 1 - x, so that lines and
// pixels land on the mirror images of theirs. An area's edges lie between pixels, so a box moves
// one further (box_shift) to cover exactly the mirrored pixels.
struct Mapping {
  double sx = 1, sy = 1, ox = 0, oy = 0;
  double box_shift = 0;
  Pt map(double x, double y) const { return {x * sx + ox, y * sy + oy}; }
  Pt map(POINT p) const { return map(p.x, p.y); }
  Pt unmap(double x, double y) const { return {(x - ox) / sx, (y - oy) / sy}; }
  // Whether y grows downwards on the device as it does in logical space (orientations kept).
  bool keeps_orientation() const { return (sx > 0) == (sy > 0); }
};
Mapping mapping_of(const DcState& st);
// A logical rectangle's device box, well-ordered and rounded; and a device box back in logical
// units.
RECTL device_box(const Mapping& m, double l, double t, double r, double b);
RECT logical_box(const Mapping& m, const RECTL& device);
// Whether the DC mirrors x (SetLayout with LAYOUT_RTL).
inline bool mirrored(const DcState& st) { return (st.layout & LAYOUT_RTL) != 0; }

// 28.4 device coordinates, rounded to the nearest sixteenth.
FIX to_fix(double v);
double from_fix(FIX v);
// A coordinate rounded to the nearest whole number within what a LONG holds.
LONG round_coord(double v);

// ---- figures ------------------------------------------------------------------------------------

// Points in device space with PT_* types, as a path holds them (a PT_BEZIERTO comes in threes).
struct Shape {
  std::vector<Pt> pts;
  std::vector<BYTE> types;
  void move_to(Pt p);
  void line_to(Pt p);
  void bezier_to(Pt c1, Pt c2, Pt p);
  void close();
  bool empty() const { return pts.empty(); }
};

// A flattened figure (lines only).
struct Figure {
  std::vector<Pt> pts;
  bool closed = false;
};
using Outline = std::vector<Figure>;

// Curves replaced by lines close enough to them for the device (within a tenth of a pixel).
Outline flatten(const Shape& shape);
// A path's points as a shape and back (28.4).
Shape shape_of(const DcPath& path);
void append_to_path(DcPath& path, const Shape& shape);

// An elliptical arc of the ellipse in box (device space, left < right, top < bottom) from angle
// a0 to a1 (radians, y down, so a growing angle turns clockwise on the page), as Béziers.
// The shape continues from its last point with a line to the arc's start when line_to_start,
// else the arc starts a figure.
void add_arc(Shape& s, double l, double t, double r, double b, double a0, double a1, bool line_to_start);
// The angle on the ellipse of a point given by a radial through it.
double radial_angle(double l, double t, double r, double b, Pt p);
// The four Béziers of a whole ellipse, as a closed figure.
void add_ellipse(Shape& s, double l, double t, double r, double b);

// A geometric pen's outline as polygons to fill in WINDING mode (caps, joins, miter limit).
struct WidenStyle {
  double width = 1;
  ULONG cap = ENDCAP_ROUND;
  ULONG join = JOIN_ROUND;
  double miter_limit = 10;
};
Outline widen(const Outline& lines, const WidenStyle& style);
// Dashes of the figures: the "on" parts of a repeating pattern of lengths (on, off, on, ...)
// in device units, started afresh for every figure.
Outline dash(const Outline& lines, const std::vector<double>& pattern);

// ---- the driver ---------------------------------------------------------------------------------

// What a figure is drawn with.
enum class Paint { Stroke, Fill, StrokeAndFill };

// Draws an outline on the DC's page with its pen and/or brush (fill_mode ALTERNATE or
// WINDING), through the driver's hooks and GDI's fallbacks. False (after SetLastError) when
// the DC has no page open or the driver could not draw it.
bool draw_outline(Dc& dc, const Outline& outline, Paint what, int fill_mode = ALTERNATE);
// The outline the DC's pen paints along lines (its dashes, width, caps and joins); false when
// the pen is not geometric (WidenPath's condition: ExtCreatePen's geometric pens and CreatePen's
// pens wider than a device pixel).
bool widen_with_pen(const Dc& dc, const Outline& lines, Outline* out);
// Paints a device region (clipped by the DC) with a brush and a mix (FillRgn, PaintRgn).
// The mix of a drawing call's brush: the DC's ROP2, with R2_NOP as the background mix of a
// hatched brush in TRANSPARENT mode.
MIX brush_mix(const Dc& dc, const BrushObject* brush);
bool paint_region(Dc& dc, const Region& region, const BrushObject& brush, MIX mix);
// Where the DC's brush patterns start on the device (SetBrushOrgEx, mirrored with the DC).
POINTL brush_origin(const Dc& dc);
// A brush-only blit of a device rectangle (PatBlt, FillRect): DrvBitBlt, else DrvPaint.
bool pattern_blit(Dc& dc, const RECTL& rect, const BrushObject* brush, DWORD rop3);
// Whether a raster operation (as PatBlt takes it) reads a source.
bool blit_needs_source(DWORD rop);

// The area a closed path encloses in a fill mode (its figures closed), and letting a path go.
Region region_of_path(const DcPath& path, int fill_mode);
void discard_path(DcPath& path);

// Whether the DC is recording a path (BeginPath before EndPath): figures go into it.
inline bool recording(const Dc& dc) { return dc.attr.path.state == DcPath::State::Open; }

// The DC's visible area in device pixels: its clip region within the surface (or within the
// page's printable size when there is no surface).
Region visible_area(const Dc& dc);
SIZEL device_size(const Dc& dc);

}  // namespace gdi
