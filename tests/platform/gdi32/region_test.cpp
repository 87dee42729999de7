#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The rectangles of a region as GetRegionData reports them.
std::vector<RECT> rects_of(HRGN r) {
  const DWORD size = GetRegionData(r, 0, nullptr);
  EXPECT_GE(size, sizeof(RGNDATAHEADER));
  std::vector<BYTE> buf(size);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  EXPECT_EQ(GetRegionData(r, size, data), size);
  std::vector<RECT> out(data->rdh.nCount);
  if (!out.empty()) std::memcpy(out.data(), data->Buffer, out.size() * sizeof(RECT));
  return out;
}

// The banded form: bands top to bottom, rectangles of a band with its top and bottom, left to
// right, neither overlapping nor touching; touching bands differ in their spans.
void expect_canonical(HRGN r) {
  const auto rects = rects_of(r);
  size_t band = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& c = rects[i];
    ASSERT_LT(c.left, c.right);
    ASSERT_LT(c.top, c.bottom);
    if (i > 0 && rects[i - 1].top == c.top) {
      ASSERT_EQ(rects[i - 1].bottom, c.bottom);
      ASSERT_LT(rects[i - 1].right, c.left) << "touching or overlapping rectangles in a band";
      continue;
    }
    if (i > 0) {
      ASSERT_GE(c.top, rects[i - 1].bottom) << "bands out of order";
      // The band that ends here against the one starting here.
      size_t next_end = i;
      while (next_end < rects.size() && rects[next_end].top == c.top) ++next_end;
      if (rects[i - 1].bottom == c.top && next_end - i == i - band) {
        bool same = true;
        for (size_t k = 0; k < i - band; ++k)
          same = same && rects[band + k].left == rects[i + k].left && rects[band + k].right == rects[i + k].right;
        ASSERT_FALSE(same) << "touching bands with the same spans were not merged";
      }
      band = i;
    }
  }
}

constexpr int kArea = 48;

// Every pixel of the area (and a margin around it) against a predicate.
template <class F>
void expect_pixels(HRGN r, F inside, const char* what) {
  for (int y = -2; y < kArea + 2; ++y)
    for (int x = -2; x < kArea + 2; ++x)
      ASSERT_EQ(PtInRegion(r, x, y) != FALSE, inside(x, y)) << what << " at " << x << "," << y;
}

bool in_rect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Point in polygon for the centre of pixel (x, y), by a ray to the right and exact arithmetic in
// doubled coordinates. The ray counts an edge when it crosses strictly right of the centre, and
// edges span [top, bottom) in y: a centre on a left or top edge is in, on a right or bottom
// edge out, which is GDI's rule.
int winding_at(const std::vector<POINT>& poly, int x, int y) {
  const int64_t py2 = 2 * int64_t{y} + 1, px2 = 2 * int64_t{x} + 1;
  int winding = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    POINT a = poly[k], b = poly[(k + 1) % poly.size()];
    if (a.y == b.y) continue;
    int dir = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      dir = -1;
    }
    if (py2 < 2 * int64_t{a.y} || py2 >= 2 * int64_t{b.y}) continue;
    const int64_t dy = b.y - a.y;
    // 2 * crossing * dy > px2 * dy
    const int64_t lhs = 2 * int64_t{a.x} * dy + (py2 - 2 * int64_t{a.y}) * (b.x - a.x);
    if (lhs > px2 * dy) winding += dir;
  }
  return winding;
}

TEST(Regions, CombineMatchesPixelSets) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> coord(0, kArea);
  auto random_rect = [&] {
    RECT r{coord(rng), coord(rng), coord(rng), coord(rng)};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
  };
  struct Mode {
    int mode;
    bool (*op)(bool, bool);
  } modes[] = {
      {RGN_AND, [](bool a, bool b) { return a && b; }},
      {RGN_OR, [](bool a, bool b) { return a || b; }},
      {RGN_XOR, [](bool a, bool b) { return a != b; }},
      {RGN_DIFF, [](bool a, bool b) { return a && !b; }},
      {RGN_COPY, [](bool a, bool) { return a; }},
  };
  for (int round = 0; round < 40; ++round) {
    // Each operand is itself a union of a few rectangles, so bands of several spans meet.
    std::vector<RECT> ra, rb;
    HRGN a = CreateRectRgn(0, 0, 0, 0), b = CreateRectRgn(0, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      ra.push_back(random_rect());
      rb.push_back(random_rect());
      HRGN t = CreateRectRgnIndirect(&ra.back());
      ASSERT_NE(CombineRgn(a, a, t, RGN_OR), ERROR);
      SetRectRgn(t, rb.back().left, rb.back().top, rb.back().right, rb.back().bottom);
      ASSERT_NE(CombineRgn(b, b, t, RGN_OR), ERROR);
      DeleteObject(t);
    }
    auto in_a = [&](int x, int y) {
      for (const auto& r : ra)
        if (in_rect(r, x, y)) return true;
      return false;
    };
    auto in_b = [&](int x, int y) {
      for (const auto& r : rb)
        if (in_rect(r, x, y)) return true;
      return false;
    };
    for (const auto& m : modes) {
      HRGN d = CreateRectRgn(0, 0, 0, 0);
      const int kind = CombineRgn(d, a, b, m.mode);
      ASSERT_NE(kind, ERROR);
      expect_pixels(d, [&](int x, int y) { return m.op(in_a(x, y), in_b(x, y)); }, "combine");
      expect_canonical(d);
      const size_t n = rects_of(d).size();
      EXPECT_EQ(kind, n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION);
      DeleteObject(d);
    }
    DeleteObject(a);
    DeleteObject(b);
  }
}

// A rectangle meeting a region (the common case of drawing calls), both ways round: bands cut to
// the rectangle's rows and columns, and bands that become alike where they touch joined.
TEST(Regions, RectangleIntersectionsMatchPixelSets) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> coord(-1, kArea + 1);
  auto random_rect = [&] {
    RECT r{coord(rng), coord(rng), coord(rng), coord(rng)};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
  };
  for (int round = 0; round < 60; ++round) {
    const RECT clip = random_rect();
    std::vector<RECT> parts;
    HRGN g = CreateRectRgn(0, 0, 0, 0);
    const int count = 1 + round % 5;  // one rectangle too: two single rectangles meet
    for (int k = 0; k < count; ++k) {
      parts.push_back(random_rect());
      HRGN t = CreateRectRgnIndirect(&parts.back());
      ASSERT_NE(CombineRgn(g, g, t, RGN_OR), ERROR);
      DeleteObject(t);
    }
    HRGN c = CreateRectRgnIndirect(&clip);
    auto inside = [&](int x, int y) {
      if (!in_rect(clip, x, y)) return false;
      for (const auto& r : parts)
        if (in_rect(r, x, y)) return true;
      return false;
    };
    for (bool rect_first : {true, false}) {
      HRGN d = CreateRectRgn(0, 0, 0, 0);
      const int kind = rect_first ? CombineRgn(d, c, g, RGN_AND) : CombineRgn(d, g, c, RGN_AND);
      expect_pixels(d, inside, "rectangle and region");
      expect_canonical(d);
      const size_t n = rects_of(d).size();
      EXPECT_EQ(kind, n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION);
      DeleteObject(d);
    }
    DeleteObject(c);
    DeleteObject(g);
  }
  // Two bands that differ only right of the rectangle become one rectangle.
  HRGN g = CreateRectRgn(0, 0, 10, 5);
  HRGN t = CreateRectRgn(0, 5, 20, 10);
  CombineRgn(g, g, t, RGN_OR);
  SetRectRgn(t, 0, 0, 10, 10);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, g, t, RGN_AND), SIMPLEREGION);
  const auto rects = rects_of(d);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 10);
  EXPECT_EQ(rects[0].bottom, 10);
  for (HRGN h : {g, t, d}) DeleteObject(h);

  // A rectangle around a whole complex region, or just its bounds, gives the region back as it is.
  for (HRGN shape : {CreateEllipticRgn(3, 2, 40, 31), CreateRoundRectRgn(1, 1, 37, 29, 12, 9)}) {
    RECT box{};
    ASSERT_EQ(GetRgnBox(shape, &box), COMPLEXREGION);
    const RECT around{box.left - 5, box.top - 1, box.right + 2, box.bottom + 7};
    for (const RECT& r : {around, box}) {
      HRGN c = CreateRectRgnIndirect(&r);
      HRGN out = CreateRectRgn(0, 0, 0, 0);
      for (bool rect_first : {true, false}) {
        EXPECT_EQ(rect_first ? CombineRgn(out, c, shape, RGN_AND) : CombineRgn(out, shape, c, RGN_AND), COMPLEXREGION);
        const auto got = rects_of(out), want = rects_of(shape);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(EqualRect(&got[k], &want[k])) << k;
      }
      DeleteObject(out);
      DeleteObject(c);
    }
    DeleteObject(shape);
  }
}

TEST(Regions, PolygonsFillPixelCentresByEachMode) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, kArea - 1);
  std::uniform_int_distribution<int> count(3, 9);
  for (int round = 0; round < 60; ++round) {
    std::vector<POINT> poly(static_cast<size_t>(count(rng)));
    for (auto& p : poly) p = POINT{coord(rng), coord(rng)};
    for (int mode : {ALTERNATE, WINDING}) {
      HRGN r = CreatePolygonRgn(poly.data(), static_cast<int>(poly.size()), mode);
      ASSERT_NE(r, nullptr);
      expect_pixels(
          r,
          [&](int x, int y) {
            const int w = winding_at(poly, x, y);
            return mode == WINDING ? w != 0 : (w & 1) != 0;
          },
          mode == WINDING ? "winding" : "alternate");
      expect_canonical(r);
      DeleteObject(r);
    }
  }
}

// Far from the origin (beyond 2^25 pixels) the polygon scan works in 128 bits, near it in 64:
// the same polygons there and here, moved by whole pixels, are the same pixels moved.
TEST(Regions, PolygonsFarAwayAreThePolygonsNearbyMoved) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> coord(-300, 300);
  std::uniform_int_distribution<int> count(3, 12);
  const POINT away[] = {{40000000, -50000000}, {-33600000, 0}, {0, 60000000}};
  for (int round = 0; round < 40; ++round) {
    std::vector<POINT> poly(static_cast<size_t>(count(rng)));
    for (auto& p : poly) p = POINT{coord(rng), coord(rng)};
    for (const POINT& d : away) {
      std::vector<POINT> moved = poly;
      for (auto& p : moved) p = POINT{p.x + d.x, p.y + d.y};
      for (int mode : {ALTERNATE, WINDING}) {
        HRGN near_rgn = CreatePolygonRgn(poly.data(), static_cast<int>(poly.size()), mode);
        HRGN far_rgn = CreatePolygonRgn(moved.data(), static_cast<int>(moved.size()), mode);
        ASSERT_NE(near_rgn, nullptr);
        ASSERT_NE(far_rgn, nullptr);
        ASSERT_NE(OffsetRgn(far_rgn, -d.x, -d.y), ERROR);
        EXPECT_TRUE(EqualRgn(near_rgn, far_rgn)) << "round " << round << " mode " << mode;
        DeleteObject(near_rgn);
        DeleteObject(far_rgn);
      }
    }
  }
}

TEST(Regions, PolygonEdgesFollowTheTopLeftRule) {
  // A square covers exactly its pixels: top and left edges in, bottom and right out.
  const POINT square[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
  HRGN r = CreatePolygonRgn(square, 4, ALTERNATE);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 12);
  EXPECT_EQ(box.bottom, 9);
  DeleteObject(r);

  // A polygon with two figures overlapping: the overlap is out under ALTERNATE, in under WINDING
  // (both drawn the same way round).
  const POINT two[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  const INT counts[] = {4, 4};
  HRGN alt = CreatePolyPolygonRgn(two, counts, 2, ALTERNATE);
  HRGN win = CreatePolyPolygonRgn(two, counts, 2, WINDING);
  EXPECT_FALSE(PtInRegion(alt, 7, 7));
  EXPECT_TRUE(PtInRegion(win, 7, 7));
  EXPECT_TRUE(PtInRegion(alt, 2, 2));
  EXPECT_TRUE(PtInRegion(alt, 12, 12));
  DeleteObject(alt);
  DeleteObject(win);

  // Too few points make an empty region; bad modes, counts and points are refused.
  const POINT line[] = {{0, 0}, {10, 10}};
  HRGN empty = CreatePolygonRgn(line, 2, ALTERNATE);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  DeleteObject(empty);
  EXPECT_EQ(CreatePolygonRgn(square, 4, 3), nullptr);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 4, ALTERNATE), nullptr);
  EXPECT_EQ(CreatePolygonRgn(square, 0, ALTERNATE), nullptr);
  const INT bad[] = {4, -1};
  EXPECT_EQ(CreatePolyPolygonRgn(two, bad, 2, ALTERNATE), nullptr);
  const POINT far_away[] = {{0, 0}, {0x7FFFFFFF, 0}, {0, 10}};
  EXPECT_EQ(CreatePolygonRgn(far_away, 3, ALTERNATE), nullptr);
}

TEST(Regions, CanonicalFormMakesEqualSetsEqual) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(0, kArea);
  for (int round = 0; round < 20; ++round) {
    // One set built from random rectangles, the same set rebuilt from its pixel rows.
    HRGN a = CreateRectRgn(0, 0, 0, 0);
    for (int k = 0; k < 6; ++k) {
      HRGN t = CreateRectRgn(coord(rng), coord(rng), coord(rng), coord(rng));
      CombineRgn(a, a, t, k % 3 == 2 ? RGN_DIFF : RGN_OR);
      DeleteObject(t);
    }
    std::vector<BYTE> buf(sizeof(RGNDATAHEADER) + sizeof(RECT) * kArea * kArea);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    std::vector<RECT> rows;
    for (int y = 0; y < kArea; ++y)
      for (int x = 0; x < kArea; ++x)
        if (PtInRegion(a, x, y)) rows.push_back(RECT{x, y, x + 1, y + 1});  // single pixels
    data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rows.size()),
                              static_cast<DWORD>(rows.size() * sizeof(RECT)), RECT{0, 0, kArea, kArea}};
    if (!rows.empty()) std::memcpy(data->Buffer, rows.data(), rows.size() * sizeof(RECT));
    HRGN b = ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + rows.size() * sizeof(RECT)), data);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(EqualRgn(a, b));
    expect_canonical(b);
    const auto ra = rects_of(a), rb = rects_of(b);
    ASSERT_EQ(ra.size(), rb.size());
    EXPECT_EQ(std::memcmp(ra.data(), rb.data(), ra.size() * sizeof(RECT)), 0);
    // One pixel more and they differ.
    HRGN dot = CreateRectRgn(kArea, kArea, kArea + 1, kArea + 1);
    CombineRgn(b, b, dot, RGN_OR);
    EXPECT_FALSE(EqualRgn(a, b));
    DeleteObject(dot);
    DeleteObject(a);
    DeleteObject(b);
  }
  // Two halves joined are the whole.
  HRGN left = CreateRectRgn(0, 0, 5, 10), right = CreateRectRgn(5, 0, 10, 10), whole = CreateRectRgn(0, 0, 10, 10);
  HRGN top = CreateRectRgn(0, 0, 10, 4), bottom = CreateRectRgn(0, 4, 10, 10);
  EXPECT_EQ(CombineRgn(left, left, right, RGN_OR), SIMPLEREGION);
  EXPECT_EQ(CombineRgn(top, top, bottom, RGN_OR), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(left, whole));
  EXPECT_TRUE(EqualRgn(top, whole));
  for (HRGN h : {left, right, whole, top, bottom}) DeleteObject(h);
}

TEST(Regions, RegionDataSizesAndRoundTrip) {
  HRGN r = CreateRectRgn(0, 0, 10, 10);
  HRGN hole = CreateRectRgn(3, 3, 6, 6);
  ASSERT_EQ(CombineRgn(r, r, hole, RGN_DIFF), COMPLEXREGION);  // 4 rectangles in 3 bands
  const DWORD needed = GetRegionData(r, 0, nullptr);
  EXPECT_EQ(needed, sizeof(RGNDATAHEADER) + 4 * sizeof(RECT));
  std::vector<BYTE> buf(needed + 32);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  SetLastError(0);
  EXPECT_EQ(GetRegionData(r, needed - 1, data), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A larger buffer is answered with its own size.
  EXPECT_EQ(GetRegionData(r, needed + 32, data), needed + 32);
  EXPECT_EQ(data->rdh.dwSize, sizeof(RGNDATAHEADER));
  EXPECT_EQ(data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
  EXPECT_EQ(data->rdh.nCount, 4u);
  EXPECT_EQ(data->rdh.nRgnSize, 4 * sizeof(RECT));
  EXPECT_EQ(data->rdh.rcBound.right, 10);
  RECT first;
  std::memcpy(&first, data->Buffer, sizeof first);
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.top, 0);
  EXPECT_EQ(first.right, 10);
  EXPECT_EQ(first.bottom, 3);

  HRGN copy = ExtCreateRegion(nullptr, needed, data);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(EqualRgn(r, copy));
  // Counts the buffer does not hold, other headers and transforms are refused.
  EXPECT_EQ(ExtCreateRegion(nullptr, needed - 1, data), nullptr);
  data->rdh.dwSize = 40;
  EXPECT_EQ(ExtCreateRegion(nullptr, needed, data), nullptr);
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  XFORM scale{2, 0, 0, 2, 0, 0};
  EXPECT_EQ(ExtCreateRegion(&scale, needed, data), nullptr);
  XFORM identity{1, 0, 0, 1, 0, 0};
  HRGN same = ExtCreateRegion(&identity, needed, data);
  EXPECT_TRUE(EqualRgn(r, same));

  // An empty region: the header alone.
  HRGN none = CreateRectRgn(5, 5, 5, 9);
  EXPECT_EQ(GetRegionData(none, 0, nullptr), sizeof(RGNDATAHEADER));
  EXPECT_EQ(GetRegionData(nullptr, 0, nullptr), 0u);
  for (HRGN h : {r, hole, copy, same, none}) DeleteObject(h);
}

TEST(Regions, EllipsesAndRoundedRectangles) {
  HRGN e = CreateEllipticRgn(0, 0, 20, 12);
  RECT box;
  EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 12);
  // A pixel is in when its centre is within the ellipse: checked on every pixel, and the shape
  // is symmetric about both axes.
  for (int y = -1; y < 13; ++y) {
    for (int x = -1; x < 21; ++x) {
      const double dx = (x + 0.5 - 10) / 10, dy = (y + 0.5 - 6) / 6;
      ASSERT_EQ(PtInRegion(e, x, y) != FALSE, dx * dx + dy * dy <= 1) << x << "," << y;
      if (x >= 0 && x < 20 && y >= 0 && y < 12) {
        ASSERT_EQ(PtInRegion(e, x, y), PtInRegion(e, 19 - x, y));
        ASSERT_EQ(PtInRegion(e, x, y), PtInRegion(e, x, 11 - y));
      }
    }
  }
  HRGN reversed = CreateEllipticRgn(20, 12, 0, 0);
  EXPECT_TRUE(EqualRgn(e, reversed));

  // A rounded rectangle: the middle of each side in, the corners out; no rounding is a rectangle.
  HRGN rr = CreateRoundRectRgn(0, 0, 30, 20, 10, 8);
  EXPECT_TRUE(PtInRegion(rr, 15, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 10));
  EXPECT_TRUE(PtInRegion(rr, 29, 10));
  EXPECT_TRUE(PtInRegion(rr, 15, 19));
  for (POINT c : {POINT{0, 0}, POINT{29, 0}, POINT{0, 19}, POINT{29, 19}}) EXPECT_FALSE(PtInRegion(rr, c.x, c.y));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(PtInRegion(rr, x, y), PtInRegion(rr, 29 - x, y));
      ASSERT_EQ(PtInRegion(rr, x, y), PtInRegion(rr, x, 19 - y));
    }
  HRGN square = CreateRoundRectRgn(0, 0, 30, 20, 0, 0), rect = CreateRectRgn(0, 0, 30, 20);
  EXPECT_TRUE(EqualRgn(square, rect));
  // Corners as large as the rectangle make the ellipse.
  HRGN full = CreateRoundRectRgn(0, 0, 20, 12, 40, 40);
  EXPECT_TRUE(EqualRgn(full, e));
  for (HRGN h : {e, reversed, rr, square, rect, full}) DeleteObject(h);
}

// Every row of elliptic regions, small and large (either side of 32,768 pixels, where the
// arithmetic changes), odd and even, at negative and positive places, against the pixels whose
// centres satisfy the ellipse's inequality in exact integers.
TEST(Regions, EllipseRowsMatchTheExactInequality) {
  const RECT boxes[] = {{0, 0, 20, 12},          {-7, -3, 8, 10},          {3, 5, 4, 6},
                        {0, 0, 1, 40},           {-9, 2, 31, 3},           {100, 100, 107, 111},
                        {0, 0, 32767, 9},        {0, 0, 32768, 9},         {-5, 0, 6, 32767},
                        {-5, 0, 6, 32768},       {-16384, -900, 16383, 901}, {-40000, -5, 40001, 8},
                        {-60000, -70000, 60000, 70001}};
  for (const RECT& b : boxes) {
    using i128 = __int128;
    const i128 w = b.right - b.left, h = b.bottom - b.top, cx2 = i128{b.left} + b.right,
               cy2 = i128{b.top} + b.bottom;
    auto inside = [&](i128 x, i128 y) {
      const i128 dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
      return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    };
    // The inside of a row is a run around the middle column: its ends by bisection.
    auto row_of = [&](LONG y, LONG* x0, LONG* x1) {
      const LONG mid = static_cast<LONG>((cx2 - 1) >> 1);
      LONG c = inside(mid, y) ? mid : inside(mid + 1, y) ? mid + 1 : b.right;
      if (c == b.right) return false;
      LONG lo = b.left, hi = c;  // the first inside column lies in [lo, hi]
      while (lo < hi) {
        const LONG m = lo + (hi - lo) / 2;
        inside(m, y) ? hi = m : lo = m + 1;
      }
      *x0 = lo;
      lo = c, hi = b.right;  // the first outside column right of c lies in (c, hi]
      while (lo + 1 < hi) {
        const LONG m = lo + (hi - lo) / 2;
        inside(m, y) ? lo = m : hi = m;
      }
      *x1 = hi;
      return true;
    };
    HRGN r = CreateEllipticRgn(b.left, b.top, b.right, b.bottom);
    ASSERT_NE(r, nullptr);
    const std::vector<RECT> rects = rects_of(r);
    size_t i = 0;
    for (LONG y = b.top; y < b.bottom; ++y) {
      while (i < rects.size() && rects[i].bottom <= y) ++i;
      LONG x0 = 0, x1 = 0;
      const bool any = row_of(y, &x0, &x1);
      const bool got = i < rects.size() && rects[i].top <= y;
      ASSERT_EQ(got, any) << b.left << "," << b.top << " " << b.right << "," << b.bottom << " row " << y;
      if (!any) continue;
      ASSERT_TRUE(i + 1 >= rects.size() || rects[i + 1].top != rects[i].top) << "one run a row";
      ASSERT_EQ(rects[i].left, x0) << b.left << "," << b.top << " " << b.right << "," << b.bottom << " row " << y;
      ASSERT_EQ(rects[i].right, x1) << b.left << "," << b.top << " " << b.right << "," << b.bottom << " row " << y;
    }
    DeleteObject(r);
  }
}

TEST(Regions, FunctionsOfTheApi) {
  // Corners in either order; right and bottom are outside.
  HRGN r = CreateRectRgn(10, 20, 0, 5);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 20);
  EXPECT_TRUE(PtInRegion(r, 0, 5));
  EXPECT_FALSE(PtInRegion(r, 10, 5));
  EXPECT_FALSE(PtInRegion(r, 0, 20));
  const RECT touching{10, 5, 15, 20}, overlapping{15, 25, 9, 19};
  EXPECT_FALSE(RectInRegion(r, &touching));
  EXPECT_TRUE(RectInRegion(r, &overlapping));
  EXPECT_EQ(GetObjectType(r), static_cast<DWORD>(OBJ_REGION));

  EXPECT_EQ(OffsetRgn(r, 5, -5), SIMPLEREGION);
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 0);
  // An offset that would take the region out of the coordinate space fails and changes nothing.
  EXPECT_EQ(OffsetRgn(r, 0x7FFFFFF0, 0), ERROR);
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);

  // The destination may be a source; RGN_COPY ignores the second source.
  HRGN other = CreateRectRgn(100, 100, 110, 110);
  EXPECT_EQ(CombineRgn(r, r, other, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(CombineRgn(r, other, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(r, other));
  EXPECT_EQ(CombineRgn(r, r, other, RGN_XOR), NULLREGION);
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  EXPECT_EQ(box.right, 0);
  EXPECT_EQ(CombineRgn(r, r, other, 0), ERROR);
  EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(nullptr, r, other, RGN_OR), ERROR);

  EXPECT_TRUE(SetRectRgn(r, 3, 3, 1, 1));
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 3);
  EXPECT_TRUE(SetRectRgn(r, 3, 3, 3, 9));
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);

  // Handles that are not regions are refused; a deleted region is gone.
  HGDIOBJ brush = GetStockObject(BLACK_BRUSH);
  EXPECT_EQ(OffsetRgn(reinterpret_cast<HRGN>(brush), 1, 1), ERROR);
  EXPECT_FALSE(PtInRegion(reinterpret_cast<HRGN>(brush), 0, 0));
  EXPECT_TRUE(DeleteObject(r));
  EXPECT_FALSE(DeleteObject(r));
  EXPECT_EQ(GetObjectType(r), 0u);
  EXPECT_EQ(GetRgnBox(r, &box), ERROR);
  EXPECT_TRUE(DeleteObject(other));
}

}  // namespace
