#include "glyphmarks.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <type_traits>

namespace gdi {

namespace {

constexpr int kFine = 8;                   // the supersampling that tells which contours touch
constexpr int kMargin = kMarkReach + 1;    // room round a glyph for its marks to move
constexpr double kMaxEm = 40;              // from here up a face's marks stand whole dots apart
constexpr double kMarkSize = 1.0 / 3;      // of the em: the parts that may move
constexpr long kMaxLineArea = 1L << 24;    // a line whose box is larger keeps its marks as they are

using Tag = std::remove_pointer_t<decltype(FT_Outline::tags)>;
using End = std::remove_pointer_t<decltype(FT_Outline::contours)>;
struct Dot {
  long x, y;  // to the right, down
};
using Dots = std::vector<Dot>;

// How many layers of dots cover each dot of a w × h area whose top-left dot is (x0, y0).
struct Cover {
  long x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<uint16_t> n;
  Cover(long left, long top, long width, long height)
      : x0(left), y0(top), w(width), h(height), n(static_cast<size_t>(width * height), 0) {}
  bool taken(long x, long y) const {
    x -= x0;
    y -= y0;
    return x >= 0 && y >= 0 && x < w && y < h && n[static_cast<size_t>(y * w + x)] > 0;
  }
  void add(const Dots& dots, long dx, long dy, int delta) {
    for (const Dot& p : dots) {
      const long x = p.x + dx - x0, y = p.y + dy - y0;
      if (x >= 0 && y >= 0 && x < w && y < h) {
        auto& c = n[static_cast<size_t>(y * w + x)];
        c = static_cast<uint16_t>(c + delta);
      }
    }
  }
};

// Where a set of dots moves so as to touch, by an edge or a corner, nothing taken: nowhere when it
// touches nothing; else the cheapest free move within kMarkReach, the moves away from what it
// touches costing least, sideways more, back towards it most; nowhere when no move is free.
Dot move_apart(const Cover& cover, const Dots& dots) {
  auto touches = [&](long dx, long dy, double* cx, double* cy) {
    double sx = 0, sy = 0;
    long count = 0;
    for (const Dot& p : dots)
      for (long v = -1; v <= 1; ++v)
        for (long u = -1; u <= 1; ++u)
          if (cover.taken(p.x + dx + u, p.y + dy + v)) {
            if (!cx) return true;
            sx += p.x + dx + u;
            sy += p.y + dy + v;
            ++count;
          }
    if (count > 0) {
      *cx = sx / count;
      *cy = sy / count;
    }
    return count > 0;
  };
  double cx = 0, cy = 0;
  if (dots.empty() || !touches(0, 0, &cx, &cy)) return Dot{0, 0};
  double mx = 0, my = 0;
  for (const Dot& p : dots) {
    mx += p.x;
    my += p.y;
  }
  double ax = mx / static_cast<double>(dots.size()) - cx, ay = my / static_cast<double>(dots.size()) - cy;
  if (const double len = std::hypot(ax, ay); len > 0) {
    ax /= len;
    ay /= len;
  }
  Dot best{0, 0};
  double best_cost = 0;
  for (long dy = -kMarkReach; dy <= kMarkReach; ++dy)
    for (long dx = -kMarkReach; dx <= kMarkReach; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const double cost = 2.0 * static_cast<double>(std::labs(dx) + std::labs(dy)) - (dx * ax + dy * ay);
      if ((best.x != 0 || best.y != 0) && cost >= best_cost - 1e-9) continue;
      if (touches(dx, dy, nullptr, nullptr)) continue;
      best = Dot{dx, dy};
      best_cost = cost;
    }
  return best;
}

size_t row_bytes(const winplat::GlyphImage& image) { return (static_cast<size_t>(image.size.cx) + 7) / 8; }

bool bit(const std::vector<BYTE>& rows, size_t stride, long x, long y) {
  return (rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

// The dots of a glyph at `at`: those of its marks (marks = true) or of the rest of it.
Dots dots_of(const winplat::GlyphImage& image, const std::vector<BYTE>* mask, bool marks, POINTL at) {
  Dots out;
  const size_t stride = row_bytes(image);
  const bool masked = mask && mask->size() == image.rows.size();
  for (long y = 0; y < image.size.cy; ++y)
    for (long x = 0; x < image.size.cx; ++x)
      if (bit(image.rows, stride, x, y) && (masked && bit(*mask, stride, x, y)) == marks)
        out.push_back(Dot{at.x + image.origin.x + x, at.y + image.origin.y + y});
  return out;
}

// The given contours of an outline, scaled by `scale` and then shifted by (dx, dy) (26.6), as
// FreeType's monochrome rasteriser fills them into a w × h area whose bottom left is (0, 0): the
// dots, row 0 at the top.
bool rasterise(FT_Library library, const FT_Outline& src, const std::vector<int>& contours, int scale, FT_Pos dx,
               FT_Pos dy, long w, long h, std::vector<uint8_t>* out) {
  std::vector<FT_Vector> points;
  std::vector<Tag> tags;
  std::vector<End> ends;
  for (int c : contours) {
    const int first = c == 0 ? 0 : src.contours[c - 1] + 1, last = src.contours[c];
    for (int i = first; i <= last; ++i) {
      points.push_back(FT_Vector{src.points[i].x * scale + dx, src.points[i].y * scale + dy});
      tags.push_back(src.tags[i]);
    }
    ends.push_back(static_cast<End>(points.size() - 1));
  }
  FT_Outline part{};
  part.n_contours = static_cast<decltype(part.n_contours)>(ends.size());
  part.n_points = static_cast<decltype(part.n_points)>(points.size());
  part.points = points.data();
  part.tags = tags.data();
  part.contours = ends.data();
  part.flags = src.flags;
  const long pitch = (w + 7) / 8;
  std::vector<unsigned char> buffer(static_cast<size_t>(pitch * h), 0);
  FT_Bitmap bm{};
  bm.rows = static_cast<unsigned>(h);
  bm.width = static_cast<unsigned>(w);
  bm.pitch = static_cast<int>(pitch);
  bm.buffer = buffer.data();
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  if (FT_Outline_Get_Bitmap(library, &part, &bm) != 0) return false;
  out->assign(static_cast<size_t>(w * h), 0);
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) (*out)[static_cast<size_t>(y * w + x)] = bit(buffer, static_cast<size_t>(pitch), x, y);
  return true;
}

// A separate part of an outline: contours whose fills overlap.
struct Part {
  std::vector<int> contours;
  long area = 0;                                  // fine dots
  long left = 0, top = 0, right = -1, bottom = -1;  // the fine box, row 0 at the top
  Dots dots;                                      // at the glyph's size
  bool mark = false;                              // small enough to move
};

int root_of(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// A 1-bit image of the given dots and, in the same layout, the mask of those that are marks.
void make_image(const Dots& body, const Dots& marks, winplat::GlyphImage* image, std::vector<BYTE>* mask) {
  long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
  for (const Dots* d : {&body, &marks})
    for (const Dot& p : *d) {
      left = std::min<long>(left, p.x), right = std::max<long>(right, p.x);
      top = std::min<long>(top, p.y), bottom = std::max<long>(bottom, p.y);
    }
  *image = winplat::GlyphImage{};
  if (mask) mask->clear();
  if (right < left) return;
  image->origin = POINTL{static_cast<LONG>(left), static_cast<LONG>(top)};
  image->size = SIZEL{static_cast<LONG>(right - left + 1), static_cast<LONG>(bottom - top + 1)};
  const size_t stride = row_bytes(*image);
  image->rows.assign(stride * static_cast<size_t>(image->size.cy), 0);
  if (mask) mask->assign(image->rows.size(), 0);
  for (const Dots* d : {&body, &marks})
    for (const Dot& p : *d) {
      const size_t at = static_cast<size_t>(p.y - top) * stride + static_cast<size_t>(p.x - left) / 8;
      const BYTE b = static_cast<BYTE>(0x80 >> ((p.x - left) % 8));
      image->rows[at] |= b;
      if (mask && d == &marks) (*mask)[at] |= b;
    }
}

}  // namespace

bool render_marks_apart(FT_Library library, const FT_Outline& outline, double em, winplat::GlyphImage* image,
                        std::vector<BYTE>* marks) {
  const int n = outline.n_contours;
  if (n < 2 || !(em > 0) || em > kMaxEm) return false;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // The area rasterised: the glyph's box in whole dots, with room round it; x0, y1 its left and
  // top edges (y up).
  const long x0 = static_cast<long>(std::floor(box.xMin / 64.0)) - kMargin;
  const long y0 = static_cast<long>(std::floor(box.yMin / 64.0)) - kMargin;
  const long x1 = static_cast<long>(std::ceil(box.xMax / 64.0)) + kMargin;
  const long y1 = static_cast<long>(std::ceil(box.yMax / 64.0)) + kMargin;
  // A glyph spreading far beyond its em (a face's odd design) is left whole.
  if (x1 - x0 > 8 * kMaxEm || y1 - y0 > 8 * kMaxEm) return false;
  const long w = x1 - x0, h = y1 - y0, fw = w * kFine, fh = h * kFine;

  // Which contours overlap, told on a grid kFine times finer: a hole lies within its letter, a
  // dot apart from it.
  std::vector<std::vector<uint8_t>> fine(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c)
    if (!rasterise(library, outline, {c}, kFine, -x0 * 64 * kFine, -y0 * 64 * kFine, fw, fh, &fine[c])) return false;
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      if (root_of(parent, a) == root_of(parent, b)) continue;
      for (size_t i = 0; i < fine[a].size(); ++i)
        if (fine[a][i] && fine[b][i]) {
          parent[root_of(parent, b)] = root_of(parent, a);
          break;
        }
    }
  std::vector<Part> parts;
  std::vector<int> part_of(static_cast<size_t>(n), -1);
  for (int c = 0; c < n; ++c) {
    const int root = root_of(parent, c);
    if (part_of[root] < 0) {
      part_of[root] = static_cast<int>(parts.size());
      parts.emplace_back();
    }
    parts[part_of[root]].contours.push_back(c);
  }
  if (parts.size() < 2) return false;

  std::vector<uint8_t> grid;
  for (Part& p : parts) {
    for (long y = 0; y < fh; ++y)
      for (long x = 0; x < fw; ++x) {
        bool on = false;
        for (int c : p.contours) on = on || fine[c][static_cast<size_t>(y * fw + x)];
        if (!on) continue;
        if (p.area++ == 0) p.left = p.right = x, p.top = p.bottom = y;
        p.left = std::min(p.left, x), p.right = std::max(p.right, x);
        p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
      }
    if (!rasterise(library, outline, p.contours, 1, -x0 * 64, -y0 * 64, w, h, &grid)) return false;
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x)
        if (grid[static_cast<size_t>(y * w + x)]) p.dots.push_back(Dot{x, y});
    // A part the rasteriser drops altogether keeps the dot its middle falls on.
    if (p.dots.empty() && p.area > 0) p.dots.push_back(Dot{(p.left + p.right) / 2 / kFine, (p.top + p.bottom) / 2 / kFine});
  }
  // The largest part first, the others in a fixed order: top to bottom, right to left.
  std::vector<size_t> order(parts.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Part &p = parts[a], &q = parts[b];
    if (p.area != q.area) return p.area > q.area;
    if (p.top != q.top) return p.top < q.top;
    return p.right > q.right;
  });
  const double mark_size = kMarkSize * em * kFine;
  for (size_t k = 1; k < order.size(); ++k) {
    Part& p = parts[order[k]];
    p.mark = p.area > 0 && p.right - p.left + 1 <= mark_size && p.bottom - p.top + 1 <= mark_size;
  }

  // Each part after the first where it touches none placed before it; the body's other parts
  // stay where they are.
  Cover placed(0, 0, w, h);
  Dots body, mark_dots;
  for (size_t k : order) {
    Part& p = parts[k];
    const Dot move = p.mark ? move_apart(placed, p.dots) : Dot{0, 0};
    placed.add(p.dots, move.x, move.y, 1);
    for (const Dot& d : p.dots) (p.mark ? mark_dots : body).push_back(Dot{d.x + move.x, d.y + move.y});
  }
  // From the area's dots to a bitmap's: its top row lies below the glyph's top edge y1 (y up).
  for (Dots* d : {&body, &mark_dots})
    for (Dot& p : *d) p = Dot{p.x + x0, p.y - y1};
  make_image(body, mark_dots, image, marks);
  return image->size.cx > 0;
}

std::vector<POINT> marks_apart_in_line(const std::vector<LineGlyph>& line) {
  std::vector<POINT> moves(line.size(), POINT{0, 0});
  long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
  bool any = false;
  for (const LineGlyph& g : line) {
    if (!g.image || g.image->size.cx <= 0 || g.image->size.cy <= 0) continue;
    any = any || (g.marks && !g.marks->empty());
    left = std::min<long>(left, g.pos.x + g.image->origin.x);
    top = std::min<long>(top, g.pos.y + g.image->origin.y);
    right = std::max<long>(right, g.pos.x + g.image->origin.x + g.image->size.cx);
    bottom = std::max<long>(bottom, g.pos.y + g.image->origin.y + g.image->size.cy);
  }
  if (!any) return moves;
  left -= kMargin, top -= kMargin, right += kMargin, bottom += kMargin;
  if ((right - left) > kMaxLineArea / (bottom - top)) return moves;
  Cover cover(left, top, right - left, bottom - top);
  std::vector<Dots> marks(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (!line[i].image) continue;
    cover.add(dots_of(*line[i].image, line[i].marks, false, line[i].pos), 0, 0, 1);
    marks[i] = dots_of(*line[i].image, line[i].marks, true, line[i].pos);
    cover.add(marks[i], 0, 0, 1);
  }
  std::vector<size_t> order(line.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return line[a].pos.x < line[b].pos.x; });
  for (size_t i : order) {
    if (marks[i].empty()) continue;
    cover.add(marks[i], 0, 0, -1);
    const Dot move = move_apart(cover, marks[i]);
    cover.add(marks[i], move.x, move.y, 1);
    moves[i] = POINT{static_cast<LONG>(move.x), static_cast<LONG>(move.y)};
  }
  return moves;
}

winplat::GlyphImage with_marks_moved(const winplat::GlyphImage& image, const std::vector<BYTE>& marks, int dx, int dy) {
  Dots body = dots_of(image, &marks, false, POINTL{0, 0}), moved = dots_of(image, &marks, true, POINTL{0, 0});
  for (Dot& p : moved) p = Dot{p.x + dx, p.y + dy};
  winplat::GlyphImage out;
  make_image(body, moved, &out, nullptr);
  return out;
}

}  // namespace gdi
