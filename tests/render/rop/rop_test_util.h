// Helpers of the raster-operation tests: the oracle and random band contents.
//
// The oracle evaluates the boolean functions as GDI publishes them, in reverse Polish notation
// over the operands P (pen or brush), S (source) and D (destination) with the operators a (and),
// o (or), x (xor) and n (not), bit by bit. It shares nothing with the kernels.
#pragma once

#include <raster/rop2.h>
#include <raster/rop3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace rop_test {

constexpr DWORD kPaper = 0xFFFFFFFFu;

// A fixed-seed source of 32-bit values, so that every run checks the same data.
class Rng {
 public:
  explicit Rng(unsigned seed) : engine_(seed) {}
  DWORD operator()() { return static_cast<DWORD>(engine_()); }

 private:
  std::mt19937 engine_;
};

// One bit of each operand through a published function.
inline bool EvalRpnBit(const char* rpn, bool p, bool s, bool d) {
  bool stack[16];
  int top = 0;
  for (const char* c = rpn; *c; ++c) {
    switch (*c) {
      case 'P': stack[top++] = p; break;
      case 'S': stack[top++] = s; break;
      case 'D': stack[top++] = d; break;
      case '0': stack[top++] = false; break;
      case '1': stack[top++] = true; break;
      case 'n': stack[top - 1] = !stack[top - 1]; break;
      case 'a': --top; stack[top - 1] = stack[top - 1] && stack[top]; break;
      case 'o': --top; stack[top - 1] = stack[top - 1] || stack[top]; break;
      case 'x': --top; stack[top - 1] = stack[top - 1] != stack[top]; break;
      default: ADD_FAILURE() << "bad operator in " << rpn; return false;
    }
  }
  EXPECT_EQ(top, 1) << rpn;
  return stack[0];
}

// The function on all 32 bits, bit after bit.
inline DWORD EvalRpn(const char* rpn, DWORD p, DWORD s, DWORD d) {
  DWORD result = 0;
  for (int b = 0; b < 32; ++b)
    if (EvalRpnBit(rpn, (p >> b) & 1, (s >> b) & 1, (d >> b) & 1)) result |= 1u << b;
  return result;
}

// The tag rule of the binary kernels, written out: in a marked band a result is tagged 0x01 only
// over a drawn pixel (tag not 0, not untouched paper).
inline DWORD TagRule(DWORD bRop, DWORD d) {
  if (bRop == 0) return 1;
  return (d >> 24) != 0 && d != kPaper ? 1 : 0;
}

inline std::string Hex(DWORD v) {
  char text[12];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Band pixels of every kind the tag rule tells apart: untouched paper, colours with tag 0, drawn
// pixels with tags 1 and 2, anything at all.
inline DWORD RandomBandPixel(Rng& rng) {
  const DWORD colour = rng() & 0x00FFFFFFu;
  switch (rng() % 6) {
    case 0: return kPaper;
    case 1: return colour;
    case 2: return 0x01000000u | colour;
    case 3: return 0x02000000u | colour;
    case 4: return 0xFF000000u | colour;  // tag 0xFF over a colour: drawn, not paper
    default: return rng();
  }
}

inline std::vector<DWORD> RandomBand(Rng& rng, size_t n) {
  std::vector<DWORD> band(n);
  for (DWORD& v : band) v = RandomBandPixel(rng);
  return band;
}

// A pattern row with transparent pixels, values that only look like them, and plain colours.
inline std::vector<DWORD> RandomPatternRow(Rng& rng, size_t width) {
  std::vector<DWORD> row(width);
  for (DWORD& v : row) {
    switch (rng() % 4) {
      case 0: v = TransparentPatternPixel; break;
      case 1: v = 0xFF000000u | (rng() & 0x00FFFFFFu) | 1u; break;
      default: v = rng() & 0x00FFFFFFu; break;
    }
  }
  return row;
}

}  // namespace rop_test
