// The project's sample documents: a vector page that exercises what an application can draw on a
// printer (pens of every width and style, caps and joins, even-odd and winding polygons, hatch
// and pattern brushes, curves, paths and clip regions, the primary colours and greys, a grey ramp,
// a colour wheel and gradient strips).
//
// The page is a list of shapes in device pixels at 600 dots per inch, so that the same page can be
// drawn through GDI on a printer device context and written as PostScript for another renderer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace samples {

enum class ShapeKind { Rectangle, Ellipse, RoundRect, Pie, Chord, Arc, Polygon, PolyPolygon, Polyline, BezierPath };
enum class BrushKind { None, Solid, Hatch, Pattern };
enum class ClipKind { None, Rect, Ellipse, RectWithHole };

struct PenSpec {
  bool none = false;       // no outline
  bool geometric = false;  // ExtCreatePen with PS_GEOMETRIC (else a cosmetic pen)
  int style = PS_SOLID;    // PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT
  int width = 1;           // device pixels (geometric pens)
  int cap = PS_ENDCAP_FLAT;
  int join = PS_JOIN_MITER;
  COLORREF color = RGB(0, 0, 0);
};

struct BrushSpec {
  BrushKind kind = BrushKind::None;
  COLORREF color = RGB(0, 0, 0);
  int hatch = HS_HORIZONTAL;  // for BrushKind::Hatch
};

struct Shape {
  ShapeKind kind = ShapeKind::Rectangle;
  RECT box{};                 // bounding box of rectangles, ellipses and arcs
  POINT radial1{}, radial2{}; // start and end radials of Pie, Chord and Arc
  SIZE corner{};              // RoundRect's corner ellipse
  std::vector<POINT> points;  // polygons, polylines and Bézier paths (start + 3 per curve)
  std::vector<int> counts;    // PolyPolygon's polygon sizes
  int fillMode = ALTERNATE;
  PenSpec pen;
  BrushSpec brush;
  ClipKind clip = ClipKind::None;
  RECT clipBox{};             // the clip rectangle, ellipse bounds, or outer rectangle with a hole
  RECT clipHole{};
};

// The sample vector page. `pageNumber` (1-based) adds that many dots in the top left corner so
// that the pages of a multi-page document can be told apart.
std::vector<Shape> VectorPage(int pageNumber = 1);

// The page's own coordinate space: shapes lie within kPageWidth x kPageHeight units (device
// pixels of a whole A4 page at 600 dpi).
inline constexpr int kPageWidth = 4800;
inline constexpr int kPageHeight = 7000;

// Draws the shapes on a device context, as an application does: the page space is mapped onto
// the printable area the device reports (isotropically, so that shapes keep their proportions
// on a smaller N-up page). With `fit` false the shapes are drawn in device pixels as they stand.
// Returns false when a drawing call fails.
bool Draw(HDC dc, const std::vector<Shape>& shapes, bool fit = true);

// The same shapes as a PostScript program of `pages` copies of the page on A4 at 600 dpi.
std::string PostScript(const std::vector<std::vector<Shape>>& pages);

// Where the shapes lie on another paper: its size and the place of page unit (0, 0) in device
// pixels at 600 dpi, and the device pixels per page unit (an application's fit to the printable
// area). The defaults are the A4 sheet above, shapes in device pixels as they stand.
struct PsGeometry {
  double paperWidth = 4961, paperHeight = 7016;
  double originX = 0, originY = 0;
  double scale = 1;
};
std::string PostScript(const std::vector<std::vector<Shape>>& pages, const PsGeometry& geometry);

// The pure colours of the page and where each swatch lies (device pixels), for checks of the
// printed page.
struct Swatch {
  COLORREF color;
  RECT box;
};
std::vector<Swatch> ColourSwatches();

// The grey ramp: kGreySteps swatches from black (0) to white (255) in even steps, left to right.
inline constexpr int kGreySteps = 17;
std::vector<Swatch> GreyRamp();

// The colour wheel: kWheelSectors solid sectors of evenly spaced hues at full saturation, each a
// polygon (its centre, then points along its arc).
inline constexpr int kWheelSectors = 24;
struct Wedge {
  COLORREF color;
  std::vector<POINT> points;
};
std::vector<Wedge> ColourWheel();

// The gradient strips: two rows of kGradientSteps narrow rectangles, each row stepping its colour
// evenly from one end to the other (the rows alternate in the list: top, bottom, top, ...).
inline constexpr int kGradientSteps = 96;
std::vector<Swatch> GradientStrip();

}  // namespace samples
