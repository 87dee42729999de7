// Paths: BeginPath records the figures of the drawing functions instead of drawing them; EndPath
// closes the bracket; the path is then drawn (StrokePath, FillPath, StrokeAndFillPath), changed
// (FlattenPath, WidenPath), read (GetPath), or made into a region (PathToRegion, and
// SelectClipPath in clip.cpp). A path is held in device space in 28.4.
#include "draw.h"

#include <cmath>

namespace gdi {

Region region_of_path(const DcPath& path, int fill_mode) {
  std::vector<std::vector<POINTFIX>> polygons;
  for (const Figure& f : flatten(shape_of(path))) {
    std::vector<POINTFIX> poly;
    for (const Pt& p : f.pts) poly.push_back({to_fix(p.x), to_fix(p.y)});
    if (poly.size() > 2) polygons.push_back(std::move(poly));
  }
  return Region::polygons_fix(polygons, fill_mode);
}

void discard_path(DcPath& path) {
  path.points.clear();
  path.types.clear();
  path.state = DcPath::State::None;
  path.new_figure = true;
}

namespace {

// A call that needs a closed path (after EndPath) finds none.
bool no_path() {
  SetLastError(ERROR_CAN_NOT_COMPLETE);
  return false;
}

bool closed(const Dc& dc) { return dc.attr.path.state == DcPath::State::Closed; }

// Replaces the path by figures of lines.
void set_lines(DcPath& path, const Outline& outline) {
  path.points.clear();
  path.types.clear();
  for (const Figure& f : outline) {
    for (size_t i = 0; i < f.pts.size(); ++i) {
      path.points.push_back({to_fix(f.pts[i].x), to_fix(f.pts[i].y)});
      path.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
    }
    if (f.closed && f.pts.size() > 1) path.types.back() |= PT_CLOSEFIGURE;
  }
}

// Draws the closed path and lets it go, as the path functions do whatever the outcome.
bool draw_path(Dc& dc, Paint what) {
  if (!closed(dc)) return no_path();
  Outline outline = flatten(shape_of(dc.attr.path));
  // Filling closes every figure.
  if (what != Paint::Stroke)
    for (Figure& f : outline) f.closed = true;
  const int mode = dc.attr.poly_fill;
  discard_path(dc.attr.path);
  return draw_outline(dc, outline, what, mode);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

EXTERN_C BOOL WINAPI BeginPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    discard_path(dc.attr.path);
    dc.attr.path.state = DcPath::State::Open;
    return true;
  });
}

EXTERN_C BOOL WINAPI EndPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    if (!recording(dc)) return no_path();
    dc.attr.path.state = DcPath::State::Closed;
    return true;
  });
}

EXTERN_C BOOL WINAPI AbortPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    discard_path(dc.attr.path);
    return true;
  });
}

EXTERN_C BOOL WINAPI CloseFigure(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    DcPath& path = dc.attr.path;
    // There must be an open figure with a line or curve in it.
    if (!recording(dc) || path.types.empty() || path.types.back() == PT_MOVETO ||
        (path.types.back() & PT_CLOSEFIGURE))
      return no_path();
    path.types.back() |= PT_CLOSEFIGURE;
    path.new_figure = true;
    return true;
  });
}

EXTERN_C BOOL WINAPI StrokePath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return draw_path(dc, Paint::Stroke); });
}

EXTERN_C BOOL WINAPI FillPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return draw_path(dc, Paint::Fill); });
}

EXTERN_C BOOL WINAPI StrokeAndFillPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return draw_path(dc, Paint::StrokeAndFill); });
}

EXTERN_C BOOL WINAPI FlattenPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    if (!closed(dc)) return no_path();
    set_lines(dc.attr.path, flatten(shape_of(dc.attr.path)));
    return true;
  });
}

EXTERN_C BOOL WINAPI WidenPath(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    if (!closed(dc)) return no_path();
    Outline wide;
    if (!widen_with_pen(dc, flatten(shape_of(dc.attr.path)), &wide)) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return false;
    }
    set_lines(dc.attr.path, wide);
    return true;
  });
}

EXTERN_C int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt) {
  auto dc = draw_dc(hdc);
  if (!dc) return -1;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (!closed(*dc)) {
    no_path();
    return -1;
  }
  const DcPath& path = dc->attr.path;
  const int n = static_cast<int>(path.points.size());
  if (cpt == 0) return n;
  if (cpt < n || !apt || !aj) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const Mapping m = mapping_of(dc->attr);
  for (int i = 0; i < n; ++i) {
    const POINTFIX& f = path.points[static_cast<size_t>(i)];
    const Pt p = m.unmap(from_fix(f.x), from_fix(f.y));
    apt[i] = {round_coord(p.x), round_coord(p.y)};
    aj[i] = path.types[static_cast<size_t>(i)];
  }
  return n;
}

EXTERN_C HRGN WINAPI PathToRegion(HDC hdc) {
  auto dc = draw_dc(hdc);
  if (!dc) return nullptr;
  std::lock_guard<std::recursive_mutex> g(dc->lock);
  if (!closed(*dc)) {
    no_path();
    return nullptr;
  }
  Region r = region_of_path(dc->attr.path, dc->attr.poly_fill);
  discard_path(dc->attr.path);
  HRGN h = insert_region(std::move(r));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}
