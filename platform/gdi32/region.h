// Regions: sets of device pixels kept as GDI keeps them, in y-bands of rectangles. Bands run
// top to bottom and never overlap; within a band the rectangles run left to right, neither
// overlap nor touch, and all have the band's top and bottom; two bands that touch never have the
// same spans (they are merged into one). So two regions of the same pixels have the same
// rectangles, and equality is a comparison of the lists.
//
// Every rectangle is half-open: left and top belong to it, right and bottom do not.
#pragma once

#include "gdi_private.h"

#include <mutex>
#include <vector>

namespace gdi {

// The coordinate range GDI keeps region coordinates in (27 bits and a sign); what would leave it
// is refused rather than wrapped.
inline constexpr LONG kRegionCoordMax = (1 << 27) - 1;
inline constexpr LONG kRegionCoordMin = -(1 << 27);

class Region {
 public:
  Region() = default;  // empty
  // The pixels of a rectangle; empty when it has no width or no height (it is not normalised:
  // the API functions order their coordinates first, as the documentation says).
  explicit Region(const RECTL& r);
  Region(LONG left, LONG top, LONG right, LONG bottom) : Region(RECTL{left, top, right, bottom}) {}

  // The union of any rectangles, in any order, overlapping or not (ExtCreateRegion).
  static Region from_rects(const RECTL* rects, size_t count);

  // Polygons filled as GDI fills them: a pixel is inside when its centre is; a centre exactly on
  // an edge is inside on left and top edges and outside on right and bottom edges. fill_mode is
  // ALTERNATE (odd crossings) or WINDING (non-zero winding). Every polygon is closed implicitly.
  // The fixed-point form takes 28.4 coordinates (the points paths reach the driver in).
  static Region polygons(const POINT* points, const INT* counts, size_t polygon_count, int fill_mode);
  static Region polygons_fix(const std::vector<std::vector<POINTFIX>>& polygons, int fill_mode);

  // The ellipse inscribed in a rectangle (right and bottom excluded), and a rectangle with
  // corners rounded by an ellipse of width x height (CreateRoundRectRgn).
  static Region ellipse(const RECTL& bounds);
  static Region round_rect(const RECTL& bounds, LONG ellipse_width, LONG ellipse_height);

  // a op b, op being RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY (which is a).
  static Region combine(const Region& a, const Region& b, int op);
  Region intersect(const RECTL& r) const { return combine(*this, Region(r), RGN_AND); }

  // Moves the region; false (and unchanged) when a coordinate would leave the region range.
  bool offset(LONG dx, LONG dy);

  bool empty() const { return rects_.empty(); }
  // The smallest rectangle holding every pixel; all zeros for an empty region.
  RECTL bounds() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int complexity() const;
  bool contains(LONG x, LONG y) const;
  // Whether any pixel of a (non-empty) rectangle is in the region.
  bool intersects(const RECTL& r) const;
  // Whether every pixel of the rectangle is in the region.
  bool covers(const RECTL& r) const;
  // The rectangles, in bands top to bottom and left to right within a band.
  const std::vector<RECTL>& rects() const { return rects_; }

  bool operator==(const Region& o) const;
  bool operator!=(const Region& o) const { return !(*this == o); }

 private:
  friend class RegionBuilder;
  // g within the rectangle r (which has pixels).
  static Region clip_to(const Region& g, const RECTL& r);
  std::vector<RECTL> rects_;
};

// Builds a region band by band, top to bottom: each band's spans are given as sorted,
// non-overlapping [x0, x1) pairs; touching spans are joined, and a band with the same spans as
// the one it touches above extends that one.
class RegionBuilder {
 public:
  // xs: x0, x1, x0, x1, ... ascending; empty spans are dropped.
  void add_band(LONG top, LONG bottom, const std::vector<LONG>& xs);
  Region finish();

 private:
  Region r_;
  size_t last_band_ = 0;  // index in r_.rects_ of the last band's first rectangle
  bool have_band_ = false;
  std::vector<LONG> spans_;  // the band being added, kept so that a band costs no allocation
};

// An HRGN.
struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  mutable std::mutex lock;  // a region handle may be used from several threads
  Region rgn;
};

// Enters a region in the object table; null when the table is full.
HRGN insert_region(Region r);
// The region of a handle, or null when it is not a region.
std::shared_ptr<RegionObject> lookup_region(HRGN h);
// A copy of the region of a handle; false when the handle is not a region.
bool copy_region(HRGN h, Region& out);
// Replaces the region of a handle; false when the handle is not a region.
bool store_region(HRGN h, Region r);

}  // namespace gdi
