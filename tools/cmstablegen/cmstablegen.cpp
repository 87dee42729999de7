// cmstablegen: writes the built-in tables of the colour-management library as a C++ source file
// (the build runs it; the library compiles what it writes). Usage: cmstablegen <output.cpp>
//
// Everything here comes from a small model of the printer written for this library; no table,
// curve or screen is taken from any other product or profile. The model:
//
// Lookup tables (17 x 17 x 17 nodes, node n of an axis = input level 16n, 255 at n = 16; axis a0 is
// red, a1 green, a2 blue; the four outputs are cyan, magenta, yellow and black ink, 0..255):
//   1. Ink demand from the complement of the input level: D = 1 - v / 255 per channel (cyan from
//      red, magenta from green, yellow from blue). The input's levels already run about evenly
//      over lightness, and the printer's tone response spends dot area the same way. (Decoding
//      sRGB to light and taking it back through a 1/2.2 power comes to the same, but for the
//      straight toe of the sRGB curve near black, which would start every demand infinitely steep
//      and print the first step of a ramp from black half as large again as the next.)
//   2. Grey component g = min(Dc, Dm, Dy); the chromatic rest D - g has at most two non-zero
//      demands. Under-colour removal takes g out of all three; the rest is printed through the
//      printer's primaries: the larger two-ink part with the secondary's ink mix (red = magenta
//      255 + yellow 198; green = cyan 255 + yellow 220; blue = cyan 255 + magenta 240, the inks'
//      unwanted absorptions: cyan ink takes a little green itself, so blue needs a little less
//      than full magenta), the remaining one-ink part with that ink alone.
//   3. Black generation and grey balance put g back as a grey of the printer's own: each ink is
//      end * g^p, with end the ink at full black and p chosen so that the curve passes through the
//      ink of the mid grey (node 8, 8, 8) exactly. The tag table (object tag 0, pictures) keeps a
//      rich black of cyan 121, magenta 91, yellow 58, black 255 with a late black start (mid grey
//      62, 49, 24, 39); the general table (text and graphics) prints the grey axis with black ink
//      only (mid grey 120).
//   4. Each ink is clipped to 0..255; a total-ink limit of 525 (the rich black's own total) then
//      scales cyan, magenta and yellow down where the sum would exceed it. Values are rounded.
//   Paper white, black, mid grey and the red, green and blue corners therefore come out at their
//   design values exactly; everything between is a smooth function of the input.
//
// Curves (256 entries): a monotone cubic (Fritsch-Carlson) through the design points of each
// curve, evaluated at every index and rounded; every design point holds exactly and the curves
// never fall. The calibration curves of planes 1 and 2 share plane 0's design points; the cyan,
// magenta and yellow planes of an output-curve set share theirs.
//
// Grey tone: a grey of level v prints black dots of the grey tone T(255 - v), in monochrome and in
// colour jobs alike. T runs straight from paper to the grey curve's fixed point (98 at 120, where
// the default black calibration reaches 120, near l = 128) and straight on from there to solid
// black, so that even grey steps print even steps of black on either side of that point (those of
// the light half about two thirds of those of the dark half, which the fixed point sets). The grey
// curve of the one-plane paths gets further design points (calibrated l, T(l)) every 16 levels
// between its own; the black plane's output curve, one for every set, gets (calibrated k, T(255 -
// v)) at each grey node of the general table (v its level, k its black). Through the default
// calibration a grey thus prints the same black whatever the path and screen set; the printer's
// own calibration curves move both paths alike.
//
// Screens: clustered dots on a lattice that tiles the W x W cell exactly (every lattice is checked
// to contain (W, 0) and (0, W)), at a distinct angle per plane within a set: cyan near 15 degrees,
// magenta near 75, yellow 0, black 45 for the normal and 1-bit sets (periods 4.0 to 5.4 dots), and
// 18.4, 71.6, 45 and 0 degrees with periods of 2.8 to 3.2 dots for the fine set. Positions are
// ordered by a Euclidean spot function (distance to the nearest dot centre less the distance to
// the nearest hole centre), dots of equal standing taking turns in a fixed scrambled order. With t
// thresholds per position, level k of a position comes a quarter cell's worth of positions after
// level k - 1, so a growing dot has a soft edge of lower levels. The r-th of the N x t steps of
// the cell gets threshold r * 255 / (N t) + 1: a flat value v then sets exactly
// ceil(v * N * t / 255) levels over the cell, the thresholds of a position never fall, and every
// level of every position is reachable.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "cmstablegen: %s\n", what);
  std::exit(1);
}

// ---- Curves ---------------------------------------------------------------------------------

struct Knot {
  int x;
  int y;
};

std::array<uint8_t, 256> MonotoneCurve(const std::vector<Knot>& knots) {
  const size_t n = knots.size();
  if (n < 2 || knots.front().x != 0 || knots.back().x != 255) Fail("a curve must run from 0 to 255");
  std::vector<double> delta(n - 1), slope(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (knots[i + 1].x <= knots[i].x || knots[i + 1].y < knots[i].y) Fail("curve knots must rise");
    delta[i] = double(knots[i + 1].y - knots[i].y) / (knots[i + 1].x - knots[i].x);
  }
  slope[0] = delta[0];
  slope[n - 1] = delta[n - 2];
  for (size_t i = 1; i + 1 < n; ++i) {
    if (delta[i - 1] <= 0 || delta[i] <= 0) {
      slope[i] = 0;
      continue;
    }
    const double h0 = knots[i].x - knots[i - 1].x, h1 = knots[i + 1].x - knots[i].x;
    const double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
    slope[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
  }
  // End slopes are limited so that the end pieces stay monotone too.
  for (size_t i : {size_t(0), n - 1}) {
    const double d = delta[i == 0 ? 0 : n - 2];
    if (slope[i] > 3 * d) slope[i] = 3 * d;
  }
  std::array<uint8_t, 256> curve{};
  size_t k = 0;
  for (int x = 0; x < 256; ++x) {
    while (k + 2 < n && x > knots[k + 1].x) ++k;
    const double h = knots[k + 1].x - knots[k].x, t = (x - knots[k].x) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double y = (2 * t3 - 3 * t2 + 1) * knots[k].y + (t3 - 2 * t2 + t) * h * slope[k] +
                     (-2 * t3 + 3 * t2) * knots[k + 1].y + (t3 - t2) * h * slope[k + 1];
    curve[x] = uint8_t(std::clamp(std::lround(y), 0L, 255L));
  }
  for (const Knot& knot : knots)
    if (curve[knot.x] != knot.y) Fail("a curve misses a design point");
  for (int x = 1; x < 256; ++x)
    if (curve[x] < curve[x - 1]) Fail("a curve falls");
  return curve;
}

// Design points: the first entries, the entry at 120 and the last entries.
std::vector<Knot> Points(std::initializer_list<int> head, int at120, std::initializer_list<int> tail) {
  std::vector<Knot> knots;
  int x = 0;
  for (int y : head) knots.push_back({x++, y});
  knots.push_back({120, at120});
  x = 256 - int(tail.size());
  for (int y : tail) knots.push_back({x++, y});
  return knots;
}

// A curve that stays 0 up to `zeros` - 1 and then rises through (120, at120) to (255, 255).
std::vector<Knot> RunThenRise(int zeros, int at120) {
  std::vector<Knot> knots;
  for (int x = 0; x < zeros; ++x) knots.push_back({x, 0});
  knots.push_back({120, at120});
  knots.push_back({255, 255});
  return knots;
}

// ---- Lookup tables --------------------------------------------------------------------------

constexpr int kNodes = 17;
constexpr size_t kLutBytes = size_t(kNodes) * kNodes * kNodes * 4;

int NodeLevel(int n) { return n == 16 ? 255 : 16 * n; }

double Demand(int level) { return 1.0 - level / 255.0; }

struct Ink {
  double c, m, y, k;
};

Ink operator*(double s, const Ink& i) { return {s * i.c, s * i.m, s * i.y, s * i.k}; }
Ink operator+(const Ink& a, const Ink& b) { return {a.c + b.c, a.m + b.m, a.y + b.y, a.k + b.k}; }

// The printer's mixes for the three two-ink corners and the three inks alone.
constexpr Ink kRed{0, 255, 198, 0}, kGreen{255, 0, 220, 0}, kBlue{255, 240, 0, 0};
constexpr Ink kCyan{255, 0, 0, 0}, kMagenta{0, 255, 0, 0}, kYellow{0, 0, 255, 0};
constexpr double kTotalInkLimit = 525;

// One grey ink: end * g^p through (g of the mid-grey node, mid).
struct GreyInk {
  double end = 0, power = 1;
  GreyInk() = default;
  GreyInk(double end_, double mid) : end(end_) {
    if (end_ > 0) power = std::log(mid / end_) / std::log(Demand(128));
  }
  double operator()(double g) const { return end > 0 && g > 0 ? end * std::pow(g, power) : 0.0; }
};

struct GreyBalance {
  GreyInk c, m, y, k;
};

std::vector<uint8_t> BuildLut(const GreyBalance& grey) {
  std::vector<uint8_t> lut(kLutBytes);
  for (int a = 0; a < kNodes; ++a)
    for (int b = 0; b < kNodes; ++b)
      for (int c = 0; c < kNodes; ++c) {
        const double d[3] = {Demand(NodeLevel(a)), Demand(NodeLevel(b)), Demand(NodeLevel(c))};
        const double g = std::min({d[0], d[1], d[2]});
        const double r[3] = {d[0] - g, d[1] - g, d[2] - g};
        // The two largest chromatic demands: their common part prints as the secondary, the rest
        // as the larger one's ink alone.
        int hi = 0;
        for (int i = 1; i < 3; ++i)
          if (r[i] > r[hi]) hi = i;
        int mid = hi == 0 ? 1 : 0;
        for (int i = 0; i < 3; ++i)
          if (i != hi && r[i] > r[mid]) mid = i;
        const Ink& alone = hi == 0 ? kCyan : hi == 1 ? kMagenta : kYellow;
        const int pair = hi + mid;  // 1: cyan + magenta, 2: cyan + yellow, 3: magenta + yellow
        const Ink& secondary = pair == 1 ? kBlue : pair == 2 ? kGreen : kRed;
        Ink ink = r[mid] * secondary + (r[hi] - r[mid]) * alone;
        ink = ink + Ink{grey.c(g), grey.m(g), grey.y(g), grey.k(g)};
        double v[4] = {ink.c, ink.m, ink.y, ink.k};
        for (double& x : v) x = std::clamp(x, 0.0, 255.0);
        const double colour = v[0] + v[1] + v[2];
        if (colour + v[3] > kTotalInkLimit && colour > 0) {
          const double s = (kTotalInkLimit - v[3]) / colour;
          for (int i = 0; i < 3; ++i) v[i] *= s;
        }
        uint8_t* node = &lut[size_t(a) * 1156 + size_t(b) * 68 + size_t(c) * 4];
        for (int i = 0; i < 4; ++i) node[i] = uint8_t(std::lround(v[i]));
      }
  return lut;
}

void CheckNode(const std::vector<uint8_t>& lut, int a, int b, int c, std::array<int, 4> want) {
  const uint8_t* node = &lut[size_t(a) * 1156 + size_t(b) * 68 + size_t(c) * 4];
  for (int i = 0; i < 4; ++i)
    if (node[i] != want[i]) Fail("a lookup table misses a design node");
}

// ---- Grey tone ------------------------------------------------------------------------------

// The black dot value a grey prints with, against its level below white l = 255 - v: two straight
// runs, from paper to the grey curve's fixed point (98 where the default black calibration gives
// 120) and from there to solid black, so that a ramp of even grey steps prints even steps of
// black coverage on either side of that point.
struct GreyTone {
  double mid = 0;  // the l at which the default black calibration reaches 120
  explicit GreyTone(const std::array<uint8_t, 256>& calBlack) {
    int l = 0;
    while (calBlack[l + 1] < 120) ++l;
    mid = l + double(120 - calBlack[l]) / (calBlack[l + 1] - calBlack[l]);
  }
  int operator()(double l) const {
    const double v = l <= mid ? 98 * l / mid : 98 + (255.0 - 98) * (l - mid) / (255 - mid);
    return int(std::lround(v));
  }
};

// The knots of a curve with further knots put into its free stretches; a further knot that would
// stand on a knot of the curve's own, or out of its rise, is left out.
std::vector<Knot> WithKnots(std::vector<Knot> knots, const std::vector<Knot>& further) {
  for (const Knot& f : further) {
    auto at = std::lower_bound(knots.begin(), knots.end(), f.x, [](const Knot& k, int x) { return k.x < x; });
    if (at == knots.begin() || at == knots.end() || at->x == f.x) continue;
    if (f.y < (at - 1)->y || f.y > at->y) continue;
    knots.insert(at, f);
  }
  return knots;
}

// ---- Screens --------------------------------------------------------------------------------

struct Lattice {
  int ux, uy, vx, vy;  // the two basis vectors of the dot centres
};

std::vector<uint8_t> BuildScreen(int size, int thresholds, Lattice lat) {
  const long det = long(lat.ux) * lat.vy - long(lat.vx) * lat.uy;
  if (det <= 0) Fail("a screen lattice must be right-handed");
  // (W, 0) and (0, W) must be lattice vectors so that the cell tiles without a seam.
  const long adj[4] = {lat.vy, -lat.vx, -lat.uy, lat.ux};
  for (long e : adj)
    if ((long(size) * e) % det != 0) Fail("a screen lattice does not tile its cell");

  const int n = size * size;
  struct Position {
    double spot;
    uint32_t dotOrder;
    int index;
  };
  std::vector<Position> positions(n);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Lattice coordinates of the position; the nearest centre lies among the surrounding ones.
      const double s = (double(lat.vy) * x - double(lat.vx) * y) / double(det);
      const double t = (double(lat.ux) * y - double(lat.uy) * x) / double(det);
      long best = -1, bestHole = -1;
      int bestDx = 0, bestDy = 0, centreX = 0, centreY = 0;
      for (int i = int(std::floor(s)) - 1; i <= int(std::floor(s)) + 2; ++i)
        for (int j = int(std::floor(t)) - 1; j <= int(std::floor(t)) + 2; ++j) {
          const int cx = i * lat.ux + j * lat.vx, cy = i * lat.uy + j * lat.vy;
          const int dx = x - cx, dy = y - cy;
          const long d2 = long(dx) * dx + long(dy) * dy;
          // Ties go by the offset, which is the same for every dot: the order stays shift-free.
          if (best < 0 || d2 < best || (d2 == best && (dx < bestDx || (dx == bestDx && dy < bestDy)))) {
            best = d2;
            bestDx = dx;
            bestDy = dy;
            centreX = cx;
            centreY = cy;
          }
          // Hole centres at c + (u + v) / 2, in doubled coordinates.
          const long hx = 2L * x - (2L * cx + lat.ux + lat.vx), hy = 2L * y - (2L * cy + lat.uy + lat.vy);
          const long h2 = hx * hx + hy * hy;
          if (bestHole < 0 || h2 < bestHole) bestHole = h2;
        }
      const int dotX = ((centreX % size) + size) % size, dotY = ((centreY % size) + size) % size;
      uint32_t h = uint32_t(dotY * size + dotX) * 0x9E3779B1u;
      h ^= h >> 15;
      h *= 0x85EBCA77u;
      h ^= h >> 13;
      positions[y * size + x] = {std::sqrt(double(best)) - std::sqrt(double(bestHole)) / 2, h, y * size + x};
    }
  std::sort(positions.begin(), positions.end(), [](const Position& a, const Position& b) {
    if (a.spot != b.spot) return a.spot < b.spot;
    if (a.dotOrder != b.dotOrder) return a.dotOrder < b.dotOrder;
    return a.index < b.index;
  });

  struct Step {
    long key;
    int level, rank, index;
  };
  std::vector<Step> steps;
  steps.reserve(size_t(n) * thresholds);
  const long lag = n / 4;
  for (int rank = 0; rank < n; ++rank)
    for (int level = 0; level < thresholds; ++level)
      steps.push_back({rank + level * lag, level, rank, positions[rank].index});
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.level != b.level) return a.level < b.level;
    return a.rank < b.rank;
  });
  const long total = long(n) * thresholds;
  std::vector<uint8_t> screen(static_cast<size_t>(total));
  for (long r = 0; r < total; ++r)
    screen[size_t(steps[r].index) * thresholds + steps[r].level] = uint8_t(r * 255 / total + 1);
  return screen;
}

// ---- Output ---------------------------------------------------------------------------------

void WriteArray(FILE* out, const char* name, const uint8_t* data, size_t size) {
  std::fprintf(out, "extern const uint8_t %s[%zu];\nconst uint8_t %s[%zu] = {", name, size, name, size);
  for (size_t i = 0; i < size; ++i) std::fprintf(out, "%s%u,", i % 32 ? "" : "\n", data[i]);
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cmstablegen <output.cpp>\n");
    return 2;
  }

  GreyBalance richBlack{GreyInk(121, 62), GreyInk(91, 49), GreyInk(58, 24), GreyInk(255, 39)};
  GreyBalance blackOnly{GreyInk(), GreyInk(), GreyInk(), GreyInk(255, 120)};
  const std::vector<uint8_t> tagLut = BuildLut(richBlack), generalLut = BuildLut(blackOnly);
  CheckNode(tagLut, 16, 16, 16, {0, 0, 0, 0});
  CheckNode(tagLut, 0, 0, 0, {121, 91, 58, 255});
  CheckNode(tagLut, 8, 8, 8, {62, 49, 24, 39});
  CheckNode(generalLut, 16, 16, 16, {0, 0, 0, 0});
  CheckNode(generalLut, 0, 0, 0, {0, 0, 0, 255});
  CheckNode(generalLut, 8, 8, 8, {0, 0, 0, 120});
  for (const auto* lut : {&tagLut, &generalLut}) {
    CheckNode(*lut, 16, 0, 0, {0, 255, 198, 0});
    CheckNode(*lut, 0, 16, 0, {255, 0, 220, 0});
    CheckNode(*lut, 0, 0, 16, {255, 240, 0, 0});
  }

  const auto calColour = Points({0, 1, 2, 3, 4, 5}, 99, {246, 247, 249, 251, 255});
  const auto calBlack = Points({0, 2, 4, 5, 7, 9}, 112, {247, 249, 252, 255});
  const std::array<uint8_t, 256> calibration[4] = {MonotoneCurve(calColour), MonotoneCurve(calColour),
                                                   MonotoneCurve(calColour), MonotoneCurve(calBlack)};
  const std::array<uint8_t, 256> outputSets[3] = {
      MonotoneCurve(Points({0, 3, 6, 9, 12, 15}, 100, {251, 253, 255})),  // 600-dpi screens, 1 bit
      MonotoneCurve(Points({0, 2, 3, 5, 7, 8}, 80, {245, 250, 255})),     // the default set
      MonotoneCurve(Points({0, 2, 4, 6, 8, 10}, 86, {244, 250, 255})),    // 1200-dpi screens
  };

  // Greys print the grey tone on black, in monochrome jobs and in colour alike. The grey curve of
  // the one-plane paths takes the calibrated level 255 - v to the tone; the black plane's output
  // curve, the same in every set, takes the calibrated black of the general table's grey nodes to
  // the tone of their level.
  const std::array<uint8_t, 256>& calK = calibration[3];
  const GreyTone tone(calK);
  std::vector<Knot> greyKnots, blackKnots;
  for (int l = 16; l < 256; l += 16) greyKnots.push_back({calK[l], tone(l)});
  for (int n = kNodes - 1; n >= 0; --n) {
    const int k = generalLut[size_t(n) * (1156 + 68 + 4) + 3];
    blackKnots.push_back({calK[k], tone(255 - NodeLevel(n))});
  }
  const auto grey = MonotoneCurve(WithKnots(Points({0, 1, 2, 3, 4, 5}, 98, {251, 252, 254, 255}), greyKnots));
  const auto blackOutput = MonotoneCurve(WithKnots({{0, 0}, {255, 255}}, blackKnots));
  const auto level = MonotoneCurve(RunThenRise(16, 69));
  const auto colour = MonotoneCurve(RunThenRise(24, 62));

  struct ScreenSpec {
    const char* name;
    int size, thresholds;
    Lattice lattice;
  };
  const ScreenSpec screens[] = {
      {"kScreenNormal0", 88, 3, {4, 1, -2, 5}},   {"kScreenNormal1", 88, 3, {5, -2, 1, 4}},
      {"kScreenNormal2", 128, 3, {4, 0, 0, 4}},   {"kScreenNormal3", 96, 3, {3, 3, -3, 3}},
      {"kScreenFine0", 160, 3, {3, 1, -1, 3}},    {"kScreenFine1", 160, 3, {1, 3, -3, 1}},
      {"kScreenFine2", 128, 3, {2, 2, -2, 2}},    {"kScreenFine3", 96, 3, {3, 0, 0, 3}},
      {"kScreen1Bit0", 88, 1, {4, 1, -2, 5}},     {"kScreen1Bit1", 88, 1, {5, -2, 1, 4}},
      {"kScreen1Bit2", 128, 1, {4, 0, 0, 4}},     {"kScreen1Bit3", 96, 1, {3, 3, -3, 3}},
  };

  FILE* out = std::fopen(argv[1], "w");
  if (!out) Fail("cannot write the output file");
  std::fprintf(out, "// Written by cmstablegen; do not edit.\n#include <cstdint>\n\nnamespace cmsdata {\n\n");
  WriteArray(out, "kTagLut", tagLut.data(), tagLut.size());
  WriteArray(out, "kGeneralLut", generalLut.data(), generalLut.size());
  uint8_t block[4 * 256];
  for (int p = 0; p < 4; ++p) std::copy(calibration[p].begin(), calibration[p].end(), block + 256 * p);
  WriteArray(out, "kDefaultCalibration", block, sizeof block);
  const char* setNames[3] = {"kOutputCurves1Bit600", "kOutputCurvesDefault", "kOutputCurves1200"};
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 3; ++p) std::copy(outputSets[s].begin(), outputSets[s].end(), block + 256 * p);
    std::copy(blackOutput.begin(), blackOutput.end(), block + 256 * 3);
    WriteArray(out, setNames[s], block, sizeof block);
  }
  WriteArray(out, "kGreyCurve", grey.data(), grey.size());
  WriteArray(out, "kLevelCurve", level.data(), level.size());
  WriteArray(out, "kColourCurve", colour.data(), colour.size());
  for (const ScreenSpec& s : screens) {
    const std::vector<uint8_t> cell = BuildScreen(s.size, s.thresholds, s.lattice);
    WriteArray(out, s.name, cell.data(), cell.size());
  }
  std::fprintf(out, "}  // namespace cmsdata\n");
  if (std::fclose(out) != 0) Fail("cannot write the output file");
  return 0;
}
