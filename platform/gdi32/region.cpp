// Regions: the banded rectangle form, the scan conversion of polygons, ellipses and rounded
// rectangles into it, the set operations, and the region functions of the API.
#include "region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {
namespace {

using i128 = __int128;

// floor and ceiling of a / b for b > 0, in 64 or 128 bits.
template <class I>
int64_t floor_div(I a, I b) {
  I q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return static_cast<int64_t>(q);
}
template <class I>
int64_t ceil_div(I a, I b) {
  I q = a / b;
  if ((a % b != 0) && (a > 0)) ++q;
  return static_cast<int64_t>(q);
}

LONG clamp_coord(int64_t v) {
  return static_cast<LONG>(std::clamp<int64_t>(v, kRegionCoordMin, kRegionCoordMax));
}

// The band of a region starting at rects[i]: its rectangles are rects[i, end).
size_t band_end(const std::vector<RECTL>& rects, size_t i) {
  size_t j = i;
  while (j < rects.size() && rects[j].top == rects[i].top) ++j;
  return j;
}

// One band's spans combined with another's: a and b are sorted, disjoint [x0, x1) pairs.
bool apply(int op, bool in_a, bool in_b) {
  switch (op) {
    case RGN_AND: return in_a && in_b;
    case RGN_OR: return in_a || in_b;
    case RGN_XOR: return in_a != in_b;
    case RGN_DIFF: return in_a && !in_b;
    default: return in_a;
  }
}

void combine_spans(const std::vector<LONG>& a, const std::vector<LONG>& b, int op, std::vector<LONG>& out) {
  out.clear();
  size_t i = 0, j = 0;
  bool in_a = false, in_b = false, in = false;
  while (i < a.size() || j < b.size()) {
    LONG x;
    if (j >= b.size() || (i < a.size() && a[i] <= b[j])) {
      x = a[i];
    } else {
      x = b[j];
    }
    while (i < a.size() && a[i] == x) {
      in_a = !in_a;
      ++i;
    }
    while (j < b.size() && b[j] == x) {
      in_b = !in_b;
      ++j;
    }
    const bool now = apply(op, in_a, in_b);
    if (now != in) {
      out.push_back(x);
      in = now;
    }
  }
}

void band_spans(const std::vector<RECTL>& rects, size_t begin, size_t end, std::vector<LONG>& xs) {
  xs.clear();
  for (size_t k = begin; k < end; ++k) {
    xs.push_back(rects[k].left);
    xs.push_back(rects[k].right);
  }
}

// Sorted [x0, x1) intervals in any overlap, joined into disjoint spans.
void join_intervals(std::vector<std::pair<LONG, LONG>>& iv, std::vector<LONG>& xs) {
  xs.clear();
  std::sort(iv.begin(), iv.end());
  for (const auto& [x0, x1] : iv) {
    if (x0 >= x1) continue;
    if (!xs.empty() && x0 <= xs.back()) {
      xs.back() = std::max(xs.back(), x1);
    } else {
      xs.push_back(x0);
      xs.push_back(x1);
    }
  }
}

// ---- polygons -------------------------------------------------------------------------------

struct Edge {
  int64_t x0, y0, x1, y1;  // 28.4, y0 < y1
  int dir;                 // +1 going down the page, -1 going up
  int64_t first_row, end_row;  // pixel rows whose centres the edge crosses: [first_row, end_row)
  bool small = false;      // every coordinate within +-2^29: crossing() fits 64 bits
};

// Coordinates (28.4) within this bound keep every product of crossing() below 2^61.
constexpr int64_t kSmallFix = int64_t{1} << 29;

// The row centres (16 * y + 8) in [y0, y1): top included, bottom excluded.
void edge_rows(Edge& e) {
  e.first_row = ceil_div<i128>(static_cast<i128>(e.y0) - 8, 16);
  e.end_row = ceil_div<i128>(static_cast<i128>(e.y1) - 8, 16);
}

// The first pixel whose centre lies at or after the edge on row y: pixels from there on are
// past the crossing, so a centre on a left edge is inside and one on a right edge is outside.
// Computed in I: 64 bits suffice for small edges (|x0 - 8| and dy below 2^30, yc - y0 below 2^31).
template <class I>
int64_t crossing_in(const Edge& e, int64_t row) {
  const I yc = static_cast<I>(row) * 16 + 8;
  const I dy = static_cast<I>(e.y1) - e.y0;
  const I num = (static_cast<I>(e.x0) - 8) * dy + (yc - e.y0) * (static_cast<I>(e.x1) - e.x0);
  return ceil_div<I>(num, dy * 16);
}

int64_t crossing(const Edge& e, int64_t row) {
  return e.small ? crossing_in<int64_t>(e, row) : crossing_in<i128>(e, row);
}

}  // namespace

// ---- the banded form ----------------------------------------------------------------------------

Region::Region(const RECTL& r) {
  if (r.left < r.right && r.top < r.bottom) rects_.push_back(r);
}

void RegionBuilder::add_band(LONG top, LONG bottom, const std::vector<LONG>& xs) {
  if (top >= bottom) return;
  // Drop empty spans and join touching ones.
  std::vector<LONG>& spans = spans_;
  spans.clear();
  for (size_t k = 0; k + 1 < xs.size(); k += 2) {
    if (xs[k] >= xs[k + 1]) continue;
    if (!spans.empty() && xs[k] <= spans.back()) {
      spans.back() = std::max(spans.back(), xs[k + 1]);
    } else {
      spans.push_back(xs[k]);
      spans.push_back(xs[k + 1]);
    }
  }
  if (spans.empty()) return;
  auto& rects = r_.rects_;
  if (have_band_ && rects[last_band_].bottom == top && rects.size() - last_band_ == spans.size() / 2) {
    bool same = true;
    for (size_t k = 0; same && k < spans.size() / 2; ++k)
      same = rects[last_band_ + k].left == spans[2 * k] && rects[last_band_ + k].right == spans[2 * k + 1];
    if (same) {
      for (size_t k = last_band_; k < rects.size(); ++k) rects[k].bottom = bottom;
      return;
    }
  }
  last_band_ = rects.size();
  have_band_ = true;
  for (size_t k = 0; k < spans.size(); k += 2) rects.push_back(RECTL{spans[k], top, spans[k + 1], bottom});
}

Region RegionBuilder::finish() {
  have_band_ = false;
  last_band_ = 0;
  return std::move(r_);
}

Region Region::from_rects(const RECTL* rects, size_t count) {
  std::vector<RECTL> in;
  in.reserve(count);
  for (size_t k = 0; k < count; ++k)
    if (rects[k].left < rects[k].right && rects[k].top < rects[k].bottom) in.push_back(rects[k]);
  if (in.empty()) return Region();
  std::vector<LONG> ys;
  ys.reserve(in.size() * 2);
  for (const auto& r : in) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Rectangles by top; the active ones are those reaching into the current band.
  std::sort(in.begin(), in.end(), [](const RECTL& a, const RECTL& b) { return a.top < b.top; });
  RegionBuilder out;
  std::vector<RECTL> active;
  std::vector<std::pair<LONG, LONG>> iv;
  std::vector<LONG> xs;
  size_t next = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const LONG y0 = ys[k], y1 = ys[k + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECTL& r) { return r.bottom <= y0; }),
                 active.end());
    while (next < in.size() && in[next].top <= y0) active.push_back(in[next++]);
    iv.clear();
    for (const auto& r : active) iv.emplace_back(r.left, r.right);
    join_intervals(iv, xs);
    out.add_band(y0, y1, xs);
  }
  return out.finish();
}

Region Region::combine(const Region& a, const Region& b, int op) {
  switch (op) {
    case RGN_COPY: return a;
    case RGN_AND:
      if (a.empty() || b.empty()) return Region();
      break;
    case RGN_OR:
    case RGN_XOR:
      if (a.empty()) return b;
      if (b.empty()) return a;
      break;
    case RGN_DIFF:
      if (a.empty() || b.empty()) return a;
      break;
    default: return a;
  }
  // Most drawing calls meet a rectangle (the page, a clip rectangle, an object's bounds): such an
  // intersection is a clip of each band, which needs no merge of the two band lists.
  if (op == RGN_AND && (a.rects_.size() == 1 || b.rects_.size() == 1))
    return a.rects_.size() == 1 ? clip_to(b, a.rects_[0]) : clip_to(a, b.rects_[0]);
  const auto& ra = a.rects_;
  const auto& rb = b.rects_;
  std::vector<LONG> ys;
  ys.reserve(2 * (ra.size() + rb.size()));
  for (size_t i = 0; i < ra.size(); i = band_end(ra, i)) {
    ys.push_back(ra[i].top);
    ys.push_back(ra[i].bottom);
  }
  for (size_t i = 0; i < rb.size(); i = band_end(rb, i)) {
    ys.push_back(rb[i].top);
    ys.push_back(rb[i].bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  RegionBuilder out;
  std::vector<LONG> xa, xb, xs;
  size_t ia = 0, ib = 0;  // the first band of each not entirely above the current y
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const LONG y0 = ys[k], y1 = ys[k + 1];
    while (ia < ra.size() && ra[ia].bottom <= y0) ia = band_end(ra, ia);
    while (ib < rb.size() && rb[ib].bottom <= y0) ib = band_end(rb, ib);
    xa.clear();
    xb.clear();
    if (ia < ra.size() && ra[ia].top <= y0) band_spans(ra, ia, band_end(ra, ia), xa);
    if (ib < rb.size() && rb[ib].top <= y0) band_spans(rb, ib, band_end(rb, ib), xb);
    if (xa.empty() && xb.empty()) continue;
    combine_spans(xa, xb, op, xs);
    out.add_band(y0, y1, xs);
  }
  return out.finish();
}

Region Region::clip_to(const Region& g, const RECTL& r) {
  if (g.rects_.size() == 1) {
    const RECTL& q = g.rects_[0];
    return Region(RECTL{std::max(q.left, r.left), std::max(q.top, r.top), std::min(q.right, r.right),
                        std::min(q.bottom, r.bottom)});
  }
  // A rectangle that holds the whole region leaves it as it is: every region is kept in the
  // builder's form already (a page or a clip rectangle around a complex clip region).
  const RECTL b = g.bounds();
  if (r.left <= b.left && r.top <= b.top && r.right >= b.right && r.bottom >= b.bottom) return g;
  // Each band cut to the rectangle's rows and its spans to its columns; bands that become alike
  // where they touch are joined by the builder.
  RegionBuilder out;
  std::vector<LONG> xs;
  const auto& rects = g.rects_;
  for (size_t i = 0; i < rects.size();) {
    const size_t end = band_end(rects, i);
    const LONG top = std::max(rects[i].top, r.top), bottom = std::min(rects[i].bottom, r.bottom);
    if (rects[i].top >= r.bottom) break;
    if (top < bottom) {
      xs.clear();
      for (size_t k = i; k < end; ++k) {
        const LONG left = std::max(rects[k].left, r.left), right = std::min(rects[k].right, r.right);
        if (left < right) {
          xs.push_back(left);
          xs.push_back(right);
        }
      }
      out.add_band(top, bottom, xs);
    }
    i = end;
  }
  return out.finish();
}

Region Region::polygons_fix(const std::vector<std::vector<POINTFIX>>& polygons, int fill_mode) {
  std::vector<Edge> edges;
  for (const auto& poly : polygons) {
    const size_t n = poly.size();
    if (n < 2) continue;
    for (size_t k = 0; k < n; ++k) {
      const POINTFIX& p = poly[k];
      const POINTFIX& q = poly[(k + 1) % n];
      if (p.y == q.y) continue;  // a horizontal edge crosses no row centre
      Edge e{};
      if (p.y < q.y) {
        e = Edge{p.x, p.y, q.x, q.y, +1, 0, 0};
      } else {
        e = Edge{q.x, q.y, p.x, p.y, -1, 0, 0};
      }
      edge_rows(e);
      e.small = std::max({std::abs(e.x0), std::abs(e.x1), std::abs(e.y0), std::abs(e.y1)}) < kSmallFix;
      if (e.first_row < e.end_row) edges.push_back(e);
    }
  }
  if (edges.empty()) return Region();
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first_row < b.first_row; });

  RegionBuilder out;
  std::vector<const Edge*> active;
  std::vector<std::pair<int64_t, int>> cross;
  std::vector<LONG> xs;
  size_t next = 0;
  int64_t row = edges.front().first_row;
  while (next < edges.size() || !active.empty()) {
    if (active.empty() && row < edges[next].first_row) row = edges[next].first_row;
    active.erase(std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->end_row <= row; }),
                 active.end());
    while (next < edges.size() && edges[next].first_row <= row) active.push_back(&edges[next++]);
    if (active.empty()) continue;

    cross.clear();
    bool all_vertical = true;
    int64_t until = INT64_MAX;  // the next row at which the set of edges changes
    for (const Edge* e : active) {
      cross.emplace_back(crossing(*e, row), e->dir);
      all_vertical = all_vertical && e->x0 == e->x1;
      until = std::min(until, e->end_row);
    }
    if (next < edges.size()) until = std::min(until, edges[next].first_row);
    std::sort(cross.begin(), cross.end());
    xs.clear();
    int winding = 0;
    bool in = false;
    for (size_t k = 0; k < cross.size();) {
      const int64_t x = cross[k].first;
      while (k < cross.size() && cross[k].first == x) {
        winding += fill_mode == WINDING ? cross[k].second : 1;
        ++k;
      }
      const bool now = fill_mode == WINDING ? winding != 0 : (winding & 1) != 0;
      if (now != in) {
        xs.push_back(clamp_coord(x));
        in = now;
      }
    }
    // Rows between changes of the edge set have the same spans when every edge is vertical.
    const int64_t last = all_vertical ? until : row + 1;
    out.add_band(clamp_coord(row), clamp_coord(last), xs);
    row = last;
  }
  return out.finish();
}

Region Region::polygons(const POINT* points, const INT* counts, size_t polygon_count, int fill_mode) {
  std::vector<std::vector<POINTFIX>> polys(polygon_count);
  size_t at = 0;
  for (size_t k = 0; k < polygon_count; ++k) {
    const size_t n = counts[k] > 0 ? static_cast<size_t>(counts[k]) : 0;
    polys[k].reserve(n);
    for (size_t i = 0; i < n; ++i, ++at)
      polys[k].push_back(POINTFIX{clamp_coord(points[at].x) * 16, clamp_coord(points[at].y) * 16});
  }
  return polygons_fix(polys, fill_mode);
}

namespace {

// Ellipses narrower and lower than this take 64-bit arithmetic: with w, h < 2^15 the squares of
// (m + 1) h and of w h stay below 2^62.
constexpr int64_t kEllipseSmall = int64_t{1} << 15;

// The pixels of row y inside the ellipse inscribed in a rectangle: [x0, x1), or false when the
// row has none. A pixel is inside when its centre is on or within the ellipse. Computed in I, with
// the square root estimated in F and then made exact.
template <class I, class F>
bool ellipse_row_in(const RECTL& b, int64_t y, int64_t& x0, int64_t& x1) {
  const I w = static_cast<I>(b.right) - b.left;
  const I h = static_cast<I>(b.bottom) - b.top;
  // Everything doubled so the centres are whole: the centre of pixel (x, y) is (2x+1, 2y+1).
  const I cx2 = static_cast<I>(b.left) + b.right;
  const I cy2 = static_cast<I>(b.top) + b.bottom;
  const I dy = 2 * static_cast<I>(y) + 1 - cy2;
  if (dy < -h || dy > h) return false;  // beyond the ellipse (and beyond 64-bit products)
  const I h2 = h * h;
  const I rhs = w * w * (h2 - dy * dy);  // dx^2 * h^2 <= rhs
  I m = static_cast<I>(std::sqrt(static_cast<F>(rhs) / static_cast<F>(h2)));
  while (m > 0 && m * m * h2 > rhs) --m;
  while ((m + 1) * (m + 1) * h2 <= rhs) ++m;
  // |2x + 1 - cx2| <= m
  x0 = ceil_div<I>(cx2 - 1 - m, 2);
  x1 = floor_div<I>(cx2 - 1 + m, 2) + 1;
  return x0 < x1;
}

bool ellipse_row(const RECTL& b, int64_t y, int64_t& x0, int64_t& x1) {
  const int64_t w = static_cast<int64_t>(b.right) - b.left, h = static_cast<int64_t>(b.bottom) - b.top;
  if (w <= 0 || h <= 0) return false;
  // Below this size every product stays under 2^62: 64 bits give the same answer without the
  // 128-bit conversions of the general case.
  if (w < kEllipseSmall && h < kEllipseSmall) return ellipse_row_in<int64_t, double>(b, y, x0, x1);
  return ellipse_row_in<i128, long double>(b, y, x0, x1);
}

}  // namespace

Region Region::ellipse(const RECTL& bounds) {
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return Region();
  RegionBuilder out;
  std::vector<LONG> xs(2);
  for (int64_t y = bounds.top; y < bounds.bottom; ++y) {
    int64_t x0, x1;
    if (!ellipse_row(bounds, y, x0, x1)) continue;
    xs[0] = clamp_coord(x0);
    xs[1] = clamp_coord(x1);
    out.add_band(static_cast<LONG>(y), static_cast<LONG>(y + 1), xs);
  }
  return out.finish();
}

Region Region::round_rect(const RECTL& bounds, LONG ellipse_width, LONG ellipse_height) {
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return Region();
  const int64_t width = static_cast<int64_t>(bounds.right) - bounds.left;
  const int64_t height = static_cast<int64_t>(bounds.bottom) - bounds.top;
  const int64_t ew = std::min<int64_t>(ellipse_width, width);
  const int64_t eh = std::min<int64_t>(ellipse_height, height);
  if (ew <= 0 || eh <= 0) return Region(bounds);
  // The corner ellipse at the top left; the other corners are its mirror images.
  const RECTL corner{bounds.left, bounds.top, static_cast<LONG>(bounds.left + ew), static_cast<LONG>(bounds.top + eh)};
  RegionBuilder out;
  std::vector<LONG> xs(2);
  for (int64_t y = bounds.top; y < bounds.bottom; ++y) {
    // The row seen from the nearer of the top and bottom edges.
    const int64_t mirrored = static_cast<int64_t>(bounds.top) + bounds.bottom - 1 - y;
    const int64_t ry = std::min(y, mirrored);
    int64_t x0 = bounds.left, x1 = bounds.right;
    // Rows above the corner ellipse's centre take its left end; the right end mirrors it.
    if (2 * ry + 1 < 2 * static_cast<int64_t>(bounds.top) + eh) {
      int64_t e0, e1;
      if (!ellipse_row(corner, ry, e0, e1)) continue;
      x0 = e0;
      x1 = static_cast<int64_t>(bounds.left) + bounds.right - e0;
    }
    xs[0] = clamp_coord(x0);
    xs[1] = clamp_coord(x1);
    out.add_band(static_cast<LONG>(y), static_cast<LONG>(y + 1), xs);
  }
  return out.finish();
}

bool Region::offset(LONG dx, LONG dy) {
  if (rects_.empty() || (dx == 0 && dy == 0)) return true;
  const RECTL b = bounds();
  auto fits = [](int64_t v) { return v >= kRegionCoordMin && v <= kRegionCoordMax; };
  if (!fits(static_cast<int64_t>(b.left) + dx) || !fits(static_cast<int64_t>(b.right) + dx) ||
      !fits(static_cast<int64_t>(b.top) + dy) || !fits(static_cast<int64_t>(b.bottom) + dy))
    return false;
  for (auto& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return true;
}

RECTL Region::bounds() const {
  if (rects_.empty()) return RECTL{0, 0, 0, 0};
  RECTL b{rects_.front().left, rects_.front().top, rects_.front().right, rects_.back().bottom};
  for (const auto& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
  }
  return b;
}

int Region::complexity() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::contains(LONG x, LONG y) const {
  for (const auto& r : rects_) {
    if (r.top > y) break;
    if (y < r.bottom && x >= r.left && x < r.right) return true;
  }
  return false;
}

bool Region::intersects(const RECTL& q) const {
  if (q.left >= q.right || q.top >= q.bottom) return false;
  for (const auto& r : rects_) {
    if (r.top >= q.bottom) break;
    if (r.bottom > q.top && r.left < q.right && r.right > q.left) return true;
  }
  return false;
}

bool Region::covers(const RECTL& q) const {
  if (q.left >= q.right || q.top >= q.bottom) return true;
  if (rects_.size() == 1) {
    const RECTL& r = rects_[0];
    return q.left >= r.left && q.right <= r.right && q.top >= r.top && q.bottom <= r.bottom;
  }
  // Every row of q lies in a band, and there within one rectangle: the rectangles of a band never
  // touch, so no two of them cover a run together. A walk down the bands, building nothing.
  LONG y = q.top;
  for (const RECTL& r : rects_) {
    if (r.bottom <= y) continue;
    if (r.top > y) return false;  // rows between bands, or the band holding y had no such rectangle
    if (r.left <= q.left && r.right >= q.right) {
      y = r.bottom;
      if (y >= q.bottom) return true;
    }
  }
  return false;
}

bool Region::operator==(const Region& o) const {
  if (rects_.size() != o.rects_.size()) return false;
  for (size_t k = 0; k < rects_.size(); ++k) {
    const RECTL &a = rects_[k], &b = o.rects_[k];
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) return false;
  }
  return true;
}

// ---- region handles ---------------------------------------------------------------------------

HRGN insert_region(Region r) {
  auto obj = std::make_shared<RegionObject>();
  obj->rgn = std::move(r);
  return to_handle<HRGN>(insert(std::move(obj)));
}

std::shared_ptr<RegionObject> lookup_region(HRGN h) { return lookup_as<RegionObject>(h, Kind::Region); }

bool copy_region(HRGN h, Region& out) {
  auto obj = lookup_region(h);
  if (!obj) return false;
  std::lock_guard<std::mutex> g(obj->lock);
  out = obj->rgn;
  return true;
}

bool store_region(HRGN h, Region r) {
  auto obj = lookup_region(h);
  if (!obj) return false;
  std::lock_guard<std::mutex> g(obj->lock);
  obj->rgn = std::move(r);
  return true;
}

}  // namespace gdi

using namespace gdi;

namespace {

// A rectangle of the API in order (the functions accept their corners either way round) and
// within the region range.
RECTL ordered(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  auto c = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, kRegionCoordMin, kRegionCoordMax));
  };
  return RECTL{c(std::min(x1, x2)), c(std::min(y1, y2)), c(std::max(x1, x2)), c(std::max(y1, y2))};
}

HRGN make(Region r) {
  HRGN h = insert_region(std::move(r));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

bool in_range(LONG v) { return v >= kRegionCoordMin && v <= kRegionCoordMax; }

// Polygons of the API: checked counts and points, then the scan conversion.
HRGN polygon_region(const POINT* pts, const INT* counts, int polys, int mode) {
  if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t total = 0;
  for (int k = 0; k < polys; ++k) {
    if (counts[k] < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    total += static_cast<uint64_t>(counts[k]);
  }
  // One polygon's worth of the largest point array GDI would take.
  if (total == 0 || total > (uint64_t{1} << 28)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (uint64_t k = 0; k < total; ++k) {
    if (!in_range(pts[k].x) || !in_range(pts[k].y)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return make(Region::polygons(pts, counts, static_cast<size_t>(polys), mode));
}

}  // namespace

EXTERN_C HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) { return make(Region(ordered(x1, y1, x2, y2))); }

EXTERN_C HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

EXTERN_C HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
  return polygon_region(pptl, &cPoint, 1, iMode);
}

EXTERN_C HRGN WINAPI CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode) {
  return polygon_region(pptl, pc, cPoly, iMode);
}

EXTERN_C HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  return make(Region::ellipse(ordered(x1, y1, x2, y2)));
}

EXTERN_C HRGN WINAPI CreateEllipticRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

EXTERN_C HRGN WINAPI CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
  return make(Region::round_rect(ordered(x1, y1, x2, y2), w < 0 ? -w : w, h < 0 ? -h : h));
}

EXTERN_C int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  if (iMode < RGN_MIN || iMode > RGN_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // The sources are copied first: the destination may be one of them.
  Region a, b;
  if (!lookup_region(hrgnDst) || !copy_region(hrgnSrc1, a) || (iMode != RGN_COPY && !copy_region(hrgnSrc2, b))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  Region r = Region::combine(a, b, iMode);
  const int kind = r.complexity();
  if (!store_region(hrgnDst, std::move(r))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  return kind;
}

EXTERN_C BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  if (!store_region(hrgn, Region(ordered(left, top, right, bottom)))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

EXTERN_C int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  auto obj = lookup_region(hrgn);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  std::lock_guard<std::mutex> g(obj->lock);
  if (!obj->rgn.offset(x, y)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  return obj->rgn.complexity();
}

EXTERN_C int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  Region r;
  if (!copy_region(hrgn, r)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  const RECTL b = r.bounds();
  *lprc = RECT{b.left, b.top, b.right, b.bottom};
  return r.complexity();
}

EXTERN_C BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  auto obj = lookup_region(hrgn);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(obj->lock);
  return obj->rgn.contains(x, y) ? TRUE : FALSE;
}

EXTERN_C BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect) {
  auto obj = lookup_region(hrgn);
  if (!obj || !lprect) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const RECTL q = ordered(lprect->left, lprect->top, lprect->right, lprect->bottom);
  std::lock_guard<std::mutex> g(obj->lock);
  return obj->rgn.intersects(q) ? TRUE : FALSE;
}

EXTERN_C BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  Region a, b;
  if (!copy_region(hrgn1, a) || !copy_region(hrgn2, b)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  return a == b ? TRUE : FALSE;
}

EXTERN_C DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
  Region r;
  if (!copy_region(hrgn, r)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const uint64_t rect_bytes = static_cast<uint64_t>(r.rects().size()) * sizeof(RECT);
  const uint64_t needed = sizeof(RGNDATAHEADER) + rect_bytes;
  if (needed > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (!lpRgnData) return static_cast<DWORD>(needed);
  if (nCount < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const RECTL b = r.bounds();
  RGNDATAHEADER h{};
  h.dwSize = sizeof(RGNDATAHEADER);
  h.iType = RDH_RECTANGLES;
  h.nCount = static_cast<DWORD>(r.rects().size());
  h.nRgnSize = static_cast<DWORD>(rect_bytes);
  h.rcBound = RECT{b.left, b.top, b.right, b.bottom};
  std::memcpy(&lpRgnData->rdh, &h, sizeof h);
  // RECT and RECTL have the same layout.
  static_assert(sizeof(RECT) == sizeof(RECTL));
  if (rect_bytes) std::memcpy(lpRgnData->Buffer, r.rects().data(), rect_bytes);
  // A buffer larger than needed is answered with its own size, as documented.
  return nCount;
}

EXTERN_C HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData) {
  // Only the identity transform is taken; any other would need the region transformed.
  if (lpx && !(lpx->eM11 == 1.0f && lpx->eM12 == 0.0f && lpx->eM21 == 0.0f && lpx->eM22 == 1.0f &&
               lpx->eDx == 0.0f && lpx->eDy == 0.0f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!lpData || nCount < sizeof(RGNDATAHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RGNDATAHEADER h;
  std::memcpy(&h, &lpData->rdh, sizeof h);
  if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES ||
      static_cast<uint64_t>(h.nCount) * sizeof(RECT) > static_cast<uint64_t>(nCount) - sizeof(RGNDATAHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<RECTL> rects(h.nCount);
  if (h.nCount) std::memcpy(rects.data(), lpData->Buffer, static_cast<size_t>(h.nCount) * sizeof(RECT));
  for (auto& r : rects) {
    if (!in_range(r.left) || !in_range(r.top) || !in_range(r.right) || !in_range(r.bottom)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return make(Region::from_rects(rects.data(), rects.size()));
}
