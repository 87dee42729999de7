// Band planes of known character for the coders' tests and benchmarks: blank, text-like,
// halftoned photo and random, reproducible from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bandcodecs {

// A bit plane: rows lines of lineBytes bytes, most significant bit leftmost.
struct SamplePlane {
  std::size_t lineBytes = 0;
  std::size_t rows = 0;
  std::vector<std::uint8_t> bits;

  SamplePlane(std::size_t lineBytes_, std::size_t rows_)
      : lineBytes(lineBytes_), rows(rows_), bits(lineBytes_ * rows_, 0) {}
  std::uint8_t* line(std::size_t y) { return bits.data() + y * lineBytes; }
  void set(std::size_t x, std::size_t y) { bits[y * lineBytes + x / 8] |= 0x80 >> (x % 8); }
};

// Text at 600 dots per inch: lines of words of stroke glyphs 42 dots high on a 100-dot line pitch,
// within margins; the band starts topLine lines into the page, so consecutive bands continue the
// text.
SamplePlane TextPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed,
                      std::size_t topLine = 0);

// A photo-like picture (smooth shapes with fine texture and noise) screened with a clustered-dot
// ordered dither, as a printer's halftone leaves it.
SamplePlane PhotoPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed);

// Independent random pixels, each set with probability 1 / oneIn; about a third of the lines
// repeat the line above, when repeats is set.
SamplePlane RandomPlane(std::size_t lineBytes, std::size_t rows, std::uint32_t seed,
                        std::uint32_t oneIn, bool repeats);

}  // namespace bandcodecs
