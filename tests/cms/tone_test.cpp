// What the library puts on paper, measured from its screened planes: the primaries in their two
// inks.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cmstest.h"

namespace {

// Plane p of a finished call: the mean level of its dots as a share of the top level.
double Coverage(const BandCall& c, int p) {
  const int bits = c.dst.OutputBitMode == 0 ? 1 : 2;
  const int top = (1 << bits) - 1;
  long long sum = 0;
  for (int r = 0; r < c.dst.outHeight; ++r) {
    const BYTE* row = c.Row(p, r);
    for (int x = 0; x < c.dst.outWidth; ++x) {
      const int bit = x * bits;
      sum += (row[bit / 8] >> (8 - bits - bit % 8)) & top;
    }
  }
  return double(sum) / (double(top) * c.dst.outWidth * c.dst.outHeight);
}

struct Output {
  int screenSet;
  BYTE bitMode;
  const char* name;
};
constexpr Output kOutputs[] = {{0, 1, "600 dpi, 2 bits"}, {0, 0, "600 dpi, 1 bit"}, {1, 1, "1200 dpi, 2 bits"}};

class CmsPrintedTone : public CmsLibrary {
 protected:
  // Cyan, magenta, yellow and black coverage of a band of one colour.
  std::array<double, 4> Inks(const Output& out, DWORD pixel, WORD side) {
    BandCall c(side, side, 0, out.bitMode);
    c.settings.ScreenSet = static_cast<BYTE>(out.screenSet);
    for (DWORD& p : c.pixels) p = pixel;
    EXPECT_EQ(Call(c), 0);
    return {Coverage(c, 0), Coverage(c, 1), Coverage(c, 2), Coverage(c, 3)};
  }
};

// Pure blue prints cyan and magenta near full, as red prints magenta and yellow and green cyan and
// yellow: a blue that printed cyan with a trace of magenta would come out sky blue.
TEST_F(CmsPrintedTone, PrimariesPrintBothOfTheirInks) {
  const struct {
    const char* name;
    DWORD rgb;
    int full, second, none;  // the full ink, the other ink of the pair, an ink left out
  } primaries[] = {{"red", 0xFF0000, 1, 2, 0}, {"green", 0x00FF00, 0, 2, 1}, {"blue", 0x0000FF, 0, 1, 2}};
  for (const Output& out : kOutputs)
    for (BYTE tag : {0, 1, 2})
      for (const auto& p : primaries) {
        SCOPED_TRACE(std::string(out.name) + ", " + p.name + ", tag " + std::to_string(tag));
        // 352 = four cells of the cyan and magenta screens at 600 dpi.
        const auto ink = Inks(out, p.rgb | DWORD(tag) << 24, 352);
        EXPECT_GT(ink[p.full], 0.99);
        EXPECT_GT(ink[p.second], 0.45);
        EXPECT_EQ(ink[p.none], 0.0);
        EXPECT_EQ(ink[3], 0.0);
      }
  // Blue's magenta comes close to its cyan: the hue stays blue, not azure.
  for (const Output& out : kOutputs) {
    const auto blue = Inks(out, Pixel(0, 0, 255, 1), 352);
    EXPECT_GT(blue[1], 0.75) << out.name;
  }
}

}  // namespace
