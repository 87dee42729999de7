#include "sampleplanes.h"

#include <cmath>
#include <cstring>
#include <random>

namespace bandcodecs {

namespace {

// A glyph: strokes on a 5 x 7 grid of 6 x 6-dot cells (42 dots high, strokes 6 dots thick).
struct Glyph {
  std::uint8_t cells[7];  // 5 bits per row, bit 4 leftmost
};

constexpr int kCell = 6;
constexpr int kGlyphWidth = 5 * kCell;
constexpr int kAdvance = kGlyphWidth + 8;
constexpr int kLinePitch = 100;
constexpr int kMargin = 300;     // half an inch

std::vector<Glyph> MakeGlyphs(std::mt19937* rng) {
  // Letter-like shapes: a stem, a bowl or a bar on a few rows, and a serif row.
  std::vector<Glyph> glyphs(40);
  for (Glyph& g : glyphs) {
    const std::uint8_t stem = static_cast<std::uint8_t>(1u << (4 - (*rng)() % 5));
    for (int r = 0; r < 7; ++r) g.cells[r] = stem;
    const int bar = 1 + static_cast<int>((*rng)() % 5);
    g.cells[bar] |= static_cast<std::uint8_t>((*rng)() & 0x1F);
    g.cells[6 - (*rng)() % 3] |= static_cast<std::uint8_t>((*rng)() & 0x1F);
    if ((*rng)() % 2) g.cells[0] |= 0x0E;
  }
  return glyphs;
}

}  // namespace

SamplePlane TextPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed,
                      std::size_t topLine) {
  SamplePlane plane(lineBytes, rows);
  std::mt19937 rng(seed);
  const std::vector<Glyph> glyphs = MakeGlyphs(&rng);
  const std::size_t width = lineBytes * 8;
  if (width < 2 * kMargin + kAdvance) return plane;
  const std::size_t end = topLine + rows;
  for (std::size_t textTop = kMargin / 2; textTop < end; textTop += kLinePitch) {
    // Every text line has its own words, whether or not it falls into this band.
    std::mt19937 words(seed * 7919u + static_cast<std::uint32_t>(textTop));
    std::size_t x = kMargin;
    const std::size_t lineEnd = width - kMargin - (words() % (width / 4));
    while (x + kAdvance < lineEnd) {
      const std::size_t letters = 2 + words() % 8;
      for (std::size_t i = 0; i < letters && x + kAdvance < lineEnd; ++i, x += kAdvance) {
        const Glyph& g = glyphs[words() % glyphs.size()];
        for (int r = 0; r < 7 * kCell; ++r) {
          const std::size_t y = textTop + static_cast<std::size_t>(r);
          if (y < topLine || y >= end) continue;
          const std::uint8_t cells = g.cells[r / kCell];
          for (int c = 0; c < kGlyphWidth; ++c)
            if ((cells >> (4 - c / kCell)) & 1)
              plane.set(x + static_cast<std::size_t>(c), y - topLine);
        }
      }
      x += kAdvance;  // the space between words
    }
  }
  return plane;
}

SamplePlane PhotoPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed) {
  SamplePlane plane(lineBytes, rows);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // A few soft blobs over a gradient, with a fine texture; the noise stands for the grain and
  // detail of a photograph.
  struct Blob {
    double x, y, r, tone;
  };
  const double width = static_cast<double>(lineBytes * 8);
  std::vector<Blob> blobs(12);
  for (Blob& b : blobs)
    b = {unit(rng) * width, unit(rng) * 600.0, 60.0 + unit(rng) * 400.0, unit(rng) - 0.5};
  // A 6 x 6 clustered-dot screen (100 lines per inch at 600 dpi): thresholds grow from the cell's
  // centre outwards, so dots grow as round clusters.
  static const int kScreen[6][6] = {{34, 28, 20, 21, 29, 35}, {27, 12, 8, 9, 13, 30},
                                    {19, 7, 1, 2, 10, 22},    {18, 6, 0, 3, 11, 23},
                                    {26, 15, 5, 4, 14, 31},   {33, 25, 17, 16, 24, 32}};
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < lineBytes * 8; ++x) {
      const double fx = static_cast<double>(x), fy = static_cast<double>(y);
      double tone = 0.35 + 0.3 * fx / width;
      for (const Blob& b : blobs) {
        const double d2 = ((fx - b.x) * (fx - b.x) + (fy - b.y) * (fy - b.y)) / (b.r * b.r);
        if (d2 < 9.0) tone += b.tone * std::exp(-d2);
      }
      tone += 0.06 * std::sin(fx * 0.21) * std::sin(fy * 0.17) + 0.08 * (unit(rng) - 0.5);
      const double threshold = (kScreen[y % 6][x % 6] + 0.5) / 36.0;
      if (tone > threshold) plane.set(x, y);
    }
  }
  return plane;
}

SamplePlane RandomPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed,
                        std::uint32_t oneIn, bool repeats) {
  SamplePlane plane(lineBytes, rows);
  std::mt19937 rng(seed);
  for (std::size_t y = 0; y < rows; ++y) {
    if (repeats && y > 0 && rng() % 3 == 0) {
      memcpy(plane.line(y), plane.line(y - 1), lineBytes);
      continue;
    }
    for (std::size_t x = 0; x < lineBytes * 8; ++x)
      if (rng() % oneIn == 0) plane.set(x, y);
  }
  return plane;
}

}  // namespace bandcodecs
