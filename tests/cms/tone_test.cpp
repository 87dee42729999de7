// What the library puts on paper, measured from its screened planes: the primaries in their two
// inks, and the sample page's grey ramp in even steps of lightness, alike in colour and monochrome
// jobs. Lightness is taken with ideal inks, as the page preview shows them: a dot of level d out of
// t leaves (t - d) / t of the paper's light, and an ink under black the product of the two.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
  // The ideal-ink lightness (0 black .. 100 paper) of a grey in a colour job, through the object
  // tag's table, and in a monochrome job, on its one plane.
  double ColourLightness(const Output& out, BYTE v, BYTE tag) {
    // 96 rows and columns: one whole cell of the black screens, where a flat value is exact.
    const std::array<double, 4> ink = Inks(out, Pixel(v, v, v, tag), 96);
    return 100 * (1 - ink[3]) * ((1 - ink[0]) + (1 - ink[1]) + (1 - ink[2])) / 3;
  }
  double MonoLightness(const Output& out, BYTE v) {
    BandCall c(96, 96, 0, out.bitMode);
    c.settings.ScreenSet = static_cast<BYTE>(out.screenSet);
    c.src.CMSType = CMS_TYPE_COLOUR_MONO;
    for (DWORD& p : c.pixels) p = Pixel(v, v, v, 1);
    EXPECT_EQ(Call(c), 0);
    return 100 * (1 - Coverage(c, 0));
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

// The sample page's 17-step ramp from black to white prints even steps of lightness: each step
// lighter than the one before by a similar amount (the grey curve's fixed point in the middle, 98
// at 120, leaves the light half's steps about two thirds of the dark half's), with no jump at the
// dark end, and a grey prints the same in a colour job (shapes and text, on black alone) as in a
// monochrome job. A picture's grey (tag 0) prints a rendition of its own, under a rich black whose
// black starts late, in steps that shrink towards paper (the first two or three times an even
// step, the last a third of one); still every patch of the ramp prints lighter than the one before
// it, from solid black to paper, and each step stays of the size of an even one: no patch merges
// with its neighbour (a step below a quarter of an even step, 1.6 of 100, is hardly seen between
// two patches side by side) and none leaps (a step above three even steps takes the room of the
// patches around it), so that a flat dark end followed by a jump fails.
TEST_F(CmsPrintedTone, GreyRampPrintsEvenStepsAlikeInColourAndMonochrome) {
  constexpr int kSteps = 17;
  constexpr double kMeanStep = 100.0 / (kSteps - 1);
  constexpr double kPictureLeast = kMeanStep / 4, kPictureMost = 3 * kMeanStep;
  for (const Output& out : kOutputs)
    for (BYTE tag : {0, 1, 2}) {
      SCOPED_TRACE(std::string(out.name) + ", tag " + std::to_string(tag));
      double colour[kSteps], mono[kSteps];
      std::string listing;
      for (int i = 0; i < kSteps; ++i) {
        const BYTE v = static_cast<BYTE>((i * 255 + (kSteps - 1) / 2) / (kSteps - 1));
        colour[i] = ColourLightness(out, v, tag);
        mono[i] = MonoLightness(out, v);
        char line[64];
        std::snprintf(line, sizeof line, "%d: %.1f/%.1f  ", v, colour[i], mono[i]);
        listing += line;
      }
      SCOPED_TRACE("lightness colour/mono by grey: " + listing);
      EXPECT_EQ(colour[0], 0.0);
      EXPECT_EQ(mono[0], 0.0);
      EXPECT_EQ(colour[kSteps - 1], 100.0);
      EXPECT_EQ(mono[kSteps - 1], 100.0);
      for (int i = 1; i < kSteps; ++i) {
        if (tag == 0) {
          EXPECT_GT(colour[i], colour[i - 1]) << "picture, step " << i;
          EXPECT_GE(colour[i] - colour[i - 1], kPictureLeast) << "picture, step " << i;
          EXPECT_LE(colour[i] - colour[i - 1], kPictureMost) << "picture, step " << i;
          continue;
        }
        for (const double* l : {colour, mono}) {
          const double step = l[i] - l[i - 1];
          EXPECT_GT(step, 0.6 * kMeanStep) << (l == colour ? "colour" : "mono") << ", step " << i;
          EXPECT_LT(step, 1.4 * kMeanStep) << (l == colour ? "colour" : "mono") << ", step " << i;
        }
        EXPECT_NEAR(colour[i], mono[i], 1.5) << "step " << i;
      }
    }
}

}  // namespace
