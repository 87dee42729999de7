// Figures in device space: the points of paths, Bézier arcs and ellipses, their flattening into
// lines (the driver is never handed curves), and what a geometric pen makes of lines: dashes
// and the widened outline with its caps and joins.
#include "draw.h"

#include <algorithm>
#include <cmath>

namespace gdi {

namespace {

constexpr double kPi = 3.14159265358979323846;
// How far a flattened curve may stray from the true one, in device pixels.
constexpr double kFlatness = 0.1;
// The most dashes a styled geometric line is cut into.
constexpr double kMaxDashes = 100000;

double cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
Pt sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt add(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt mul(Pt a, double k) { return {a.x * k, a.y * k}; }
double length(Pt a) { return std::hypot(a.x, a.y); }
bool same(Pt a, Pt b) { return a.x == b.x && a.y == b.y; }

void flatten_bezier(Pt p0, Pt p1, Pt p2, Pt p3, std::vector<Pt>& out) {
  const Pt d1 = add(sub(p0, mul(p1, 2)), p2);
  const Pt d2 = add(sub(p1, mul(p2, 2)), p3);
  const double m = 6 * std::max(length(d1), length(d2));
  int n = static_cast<int>(std::ceil(std::sqrt(0.125 * m / kFlatness)));
  n = std::clamp(n, 1, 1000);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

double signed_area(const std::vector<Pt>& poly) {
  double a = 0;
  for (size_t i = 0; i < poly.size(); ++i) a += cross(poly[i], poly[(i + 1) % poly.size()]);
  return a / 2;
}

// Every polygon of a widened line turns the same way, so that WINDING fills their union.
void push_polygon(Outline& out, std::vector<Pt> poly) {
  const double a = signed_area(poly);
  if (std::fabs(a) < 1e-12) return;
  if (a < 0) std::reverse(poly.begin(), poly.end());
  out.push_back({std::move(poly), true});
}

void push_circle(Outline& out, Pt c, double r) {
  const double step = std::acos(std::max(-1.0, 1 - std::min(kFlatness, r) / r));
  int n = static_cast<int>(std::ceil(kPi / std::max(step, 1e-3)));
  n = std::clamp(n, 8, 256);
  std::vector<Pt> poly;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    poly.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  push_polygon(out, std::move(poly));
}

// The figure without repeated points (a closed figure also without a last point equal to its
// first).
std::vector<Pt> distinct(const Figure& f) {
  std::vector<Pt> pts;
  for (const Pt& p : f.pts)
    if (pts.empty() || !same(pts.back(), p)) pts.push_back(p);
  if (f.closed && pts.size() > 1 && same(pts.front(), pts.back())) pts.pop_back();
  return pts;
}

void push_join(Outline& out, Pt v, Pt d0, Pt d1, const WidenStyle& st) {
  const double h = st.width / 2;
  const double turn = cross(d0, d1);
  if (std::fabs(turn) < 1e-12 && d0.x * d1.x + d0.y * d1.y > 0) return;  // straight on
  if (st.join == JOIN_ROUND) {
    push_circle(out, v, h);
    return;
  }
  // The outer side of the turn: the left normal for a right turn (y down) and the other way.
  const double side = turn > 0 ? -1 : 1;
  const Pt n0 = mul(Pt{-d0.y, d0.x}, h * side);
  const Pt n1 = mul(Pt{-d1.y, d1.x}, h * side);
  const Pt a = add(v, n0), b = add(v, n1);
  if (st.join == JOIN_MITER) {
    // The miter's tip where the two outer edges meet; its length against the pen's width is
    // what the miter limit bounds.
    const double cos_theta = std::clamp(d0.x * d1.x + d0.y * d1.y, -1.0, 1.0);
    const double half = std::acos(-cos_theta) / 2;  // half the angle between the lines
    const double ratio = half > 1e-9 ? 1 / std::sin(half) : 1e9;
    if (ratio <= st.miter_limit) {
      const Pt bis = add(n0, n1);
      const double bl = length(bis);
      if (bl > 1e-12) {
        const Pt tip = add(v, mul(bis, h * ratio / bl));
        push_polygon(out, {v, a, tip, b});
        return;
      }
    }
  }
  push_polygon(out, {v, a, b});
}

void push_cap(Outline& out, Pt end, Pt dir_out, const WidenStyle& st) {
  const double h = st.width / 2;
  if (st.cap == ENDCAP_ROUND) {
    push_circle(out, end, h);
  } else if (st.cap == ENDCAP_SQUARE) {
    const Pt n{-dir_out.y * h, dir_out.x * h};
    const Pt tip = add(end, mul(dir_out, h));
    push_polygon(out, {add(end, n), add(tip, n), sub(tip, n), sub(end, n)});
  }
}

}  // namespace

FIX to_fix(double v) {
  const double r = std::floor(v * 16 + 0.5);
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<FIX>(r);
}

double from_fix(FIX v) { return v / 16.0; }

LONG round_coord(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r > -2147483648.0)) return INT32_MIN;  // also NaN
  if (r > 2147483647.0) return 2147483647;
  return static_cast<LONG>(r);
}

void Shape::move_to(Pt p) {
  pts.push_back(p);
  types.push_back(PT_MOVETO);
}

void Shape::line_to(Pt p) {
  if (pts.empty()) return move_to(p);
  pts.push_back(p);
  types.push_back(PT_LINETO);
}

void Shape::bezier_to(Pt c1, Pt c2, Pt p) {
  if (pts.empty()) move_to(c1);
  for (Pt q : {c1, c2, p}) {
    pts.push_back(q);
    types.push_back(PT_BEZIERTO);
  }
}

void Shape::close() {
  if (!types.empty() && types.back() != PT_MOVETO) types.back() |= PT_CLOSEFIGURE;
}

Outline flatten(const Shape& shape) {
  Outline out;
  const size_t n = shape.pts.size();
  for (size_t i = 0; i < n; ++i) {
    const BYTE t = shape.types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO || out.empty()) {
      out.push_back({{shape.pts[i]}, false});
    } else if (t == PT_BEZIERTO && i + 2 < n) {
      flatten_bezier(out.back().pts.back(), shape.pts[i], shape.pts[i + 1], shape.pts[i + 2], out.back().pts);
      i += 2;
    } else {
      out.back().pts.push_back(shape.pts[i]);
    }
    if (shape.types[i] & PT_CLOSEFIGURE) out.back().closed = true;
  }
  return out;
}

Shape shape_of(const DcPath& path) {
  Shape s;
  for (size_t i = 0; i < path.points.size(); ++i) {
    s.pts.push_back({from_fix(path.points[i].x), from_fix(path.points[i].y)});
    s.types.push_back(path.types[i]);
  }
  return s;
}

void append_to_path(DcPath& path, const Shape& shape) {
  for (size_t i = 0; i < shape.pts.size(); ++i) {
    path.points.push_back({to_fix(shape.pts[i].x), to_fix(shape.pts[i].y)});
    path.types.push_back(shape.types[i]);
  }
}

double radial_angle(double l, double t, double r, double b, Pt p) {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  const double a = (r - l) / 2, bb = (b - t) / 2;
  if (a <= 0 || bb <= 0) return 0;
  return std::atan2((p.y - cy) / bb, (p.x - cx) / a);
}

void add_arc(Shape& s, double l, double t, double r, double b, double a0, double a1, bool line_to_start) {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  const double rx = (r - l) / 2, ry = (b - t) / 2;
  auto at = [&](double a) { return Pt{cx + rx * std::cos(a), cy + ry * std::sin(a)}; };
  const Pt start = at(a0);
  if (line_to_start && !s.empty())
    s.line_to(start);
  else
    s.move_to(start);
  const double sweep = a1 - a0;
  const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / parts;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < parts; ++i) {
    const double b0 = a0 + step * i, b1 = b0 + step;
    const Pt p0 = at(b0), p3 = at(b1);
    const Pt c1{p0.x - k * rx * std::sin(b0), p0.y + k * ry * std::cos(b0)};
    const Pt c2{p3.x + k * rx * std::sin(b1), p3.y - k * ry * std::cos(b1)};
    s.bezier_to(c1, c2, p3);
  }
}

void add_ellipse(Shape& s, double l, double t, double r, double b) {
  // From the rightmost point, counterclockwise on the page as GDI draws it.
  add_arc(s, l, t, r, b, 0, -2 * kPi, false);
  s.close();
}

Outline dash(const Outline& lines, const std::vector<double>& pattern) {
  Outline out;
  double total = 0;
  for (double d : pattern) total += d;
  if (pattern.empty() || total <= 0) return lines;
  // Dashes too small for the length they repeat over would make millions of pieces; such a line
  // is drawn solid instead.
  double span = 0;
  for (const Figure& f : lines)
    for (size_t i = 1; i < f.pts.size(); ++i) span += length(sub(f.pts[i], f.pts[i - 1]));
  if (span / total * static_cast<double>(pattern.size()) > kMaxDashes) return lines;
  for (const Figure& f : lines) {
    std::vector<Pt> pts = f.pts;
    if (f.closed && pts.size() > 1) pts.push_back(pts.front());
    size_t index = 0;
    double left = pattern[0];
    bool on = true;
    Figure cur;
    if (!pts.empty()) cur.pts.push_back(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) {
      Pt a = pts[i - 1];
      const Pt b = pts[i];
      double seg = length(sub(b, a));
      while (seg > 0) {
        if (left >= seg) {
          left -= seg;
          if (on) cur.pts.push_back(b);
          seg = 0;
        } else {
          const Pt dir = mul(sub(b, a), 1 / seg);
          const Pt m = add(a, mul(dir, left));
          seg -= left;
          a = m;
          if (on) {
            cur.pts.push_back(m);
            out.push_back(std::move(cur));
            cur = Figure{};
          } else {
            cur.pts = {m};
          }
          on = !on;
          index = (index + 1) % pattern.size();
          left = pattern[index];
        }
      }
    }
    if (on && cur.pts.size() > 1) out.push_back(std::move(cur));
  }
  return out;
}

Outline widen(const Outline& lines, const WidenStyle& st) {
  Outline out;
  if (!(st.width > 0)) return out;
  const double h = st.width / 2;
  for (const Figure& f : lines) {
    const std::vector<Pt> pts = distinct(f);
    if (pts.empty()) continue;
    if (pts.size() == 1) {
      // A figure of one point shows as its caps alone.
      if (st.cap == ENDCAP_ROUND) push_circle(out, pts[0], h);
      if (st.cap == ENDCAP_SQUARE) push_polygon(out, {{pts[0].x - h, pts[0].y - h}, {pts[0].x + h, pts[0].y - h},
                                                      {pts[0].x + h, pts[0].y + h}, {pts[0].x - h, pts[0].y + h}});
      continue;
    }
    const bool closed = f.closed && pts.size() > 2;
    const size_t segments = closed ? pts.size() : pts.size() - 1;
    std::vector<Pt> dirs;
    for (size_t i = 0; i < segments; ++i) {
      const Pt a = pts[i], b = pts[(i + 1) % pts.size()];
      const Pt d = mul(sub(b, a), 1 / length(sub(b, a)));
      dirs.push_back(d);
      const Pt n{-d.y * h, d.x * h};
      push_polygon(out, {add(a, n), add(b, n), sub(b, n), sub(a, n)});
    }
    for (size_t i = 1; i < segments; ++i) push_join(out, pts[i], dirs[i - 1], dirs[i], st);
    if (closed) {
      push_join(out, pts[0], dirs.back(), dirs.front(), st);
    } else {
      push_cap(out, pts.front(), mul(dirs.front(), -1), st);
      push_cap(out, pts.back(), dirs.back(), st);
    }
  }
  return out;
}

}  // namespace gdi
