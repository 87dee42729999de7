// The built-in tables: their design points, their shape, and a checksum of each, so that any
// change to the generator's model is a deliberate one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "cmstest.h"

namespace {

// Runs two independent tests over the cmsdata arrays. One hashes each listed array and compares
// the result with a stored 64-bit value, so a change to its bytes shows up even where the curve
// still looks plausible. The other reads the tone curves as 256-entry lookups and checks chosen
// outputs, the end values and that no entry is below the one before. A deliberate change to a
// table therefore needs its stored checksum updated, and its listed points too if they move.
uint64_t Fnv1a(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  // The XOR comes before the multiplication, which is what makes this FNV-1a rather than FNV-1.
  // The product wraps modulo 2^64 by unsigned arithmetic.
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

struct Table {
  const char* name;
  const uint8_t* data;
  size_t size;
  uint64_t checksum;
};

TEST(CmsTableData, ChecksumsArePinned) {
  // The size is taken from the array itself, because once stored in data it is a plain pointer and
  // its length is lost.
  const Table tables[] = {
      {"kTagLut", cmsdata::kTagLut, sizeof cmsdata::kTagLut, 0xf7ee7183c6cf9a11ull},
      {"kGeneralLut", cmsdata::kGeneralLut, sizeof cmsdata::kGeneralLut, 0xc086bc6dec60bcc4ull},
      {"kDefaultCalibration", cmsdata::kDefaultCalibration, sizeof cmsdata::kDefaultCalibration, 0xb2c7fa7b239b09b9ull},
      {"kOutputCurves1Bit600", cmsdata::kOutputCurves1Bit600, sizeof cmsdata::kOutputCurves1Bit600, 0xb0832057ee92ad38ull},
      {"kOutputCurvesDefault", cmsdata::kOutputCurvesDefault, sizeof cmsdata::kOutputCurvesDefault, 0xcc070502aa8f13e7ull},
      {"kOutputCurves1200", cmsdata::kOutputCurves1200, sizeof cmsdata::kOutputCurves1200, 0xb0d6f64018b4a71aull},
      {"kGreyCurve", cmsdata::kGreyCurve, sizeof cmsdata::kGreyCurve, 0x3b970aeca7649febull},
      {"kLevelCurve", cmsdata::kLevelCurve, sizeof cmsdata::kLevelCurve, 0x6b6a4d7d32b488b3ull},
      {"kColourCurve", cmsdata::kColourCurve, sizeof cmsdata::kColourCurve, 0xb3b84e393283320bull},
      {"kScreenNormal0", cmsdata::kScreenNormal0, sizeof cmsdata::kScreenNormal0, 0x6aa733ebd00e5889ull},
      {"kScreenNormal1", cmsdata::kScreenNormal1, sizeof cmsdata::kScreenNormal1, 0x45c7ebc791cc6917ull},
      {"kScreenNormal2", cmsdata::kScreenNormal2, sizeof cmsdata::kScreenNormal2, 0xef2d5b07506eebcdull},
      {"kScreenNormal3", cmsdata::kScreenNormal3, sizeof cmsdata::kScreenNormal3, 0x9ba3e1937e5ab2cfull},
      {"kScreenFine0", cmsdata::kScreenFine0, sizeof cmsdata::kScreenFine0, 0x1ddba98bf0a79965ull},
      {"kScreenFine1", cmsdata::kScreenFine1, sizeof cmsdata::kScreenFine1, 0xfdaa7cfcf21cf8c3ull},
      {"kScreenFine2", cmsdata::kScreenFine2, sizeof cmsdata::kScreenFine2, 0xc2a910d797b978f1ull},
      {"kScreenFine3", cmsdata::kScreenFine3, sizeof cmsdata::kScreenFine3, 0x88030f4ca0137d2dull},
      {"kScreen1Bit0", cmsdata::kScreen1Bit0, sizeof cmsdata::kScreen1Bit0, 0xa7b484b23604a9c8ull},
      {"kScreen1Bit1", cmsdata::kScreen1Bit1, sizeof cmsdata::kScreen1Bit1, 0xc7f452ec6baede3eull},
      {"kScreen1Bit2", cmsdata::kScreen1Bit2, sizeof cmsdata::kScreen1Bit2, 0x3a462189b07eba06ull},
      {"kScreen1Bit3", cmsdata::kScreen1Bit3, sizeof cmsdata::kScreen1Bit3, 0xdc95342e69c820ffull},
  };
  for (const Table& t : tables) {
    char hex[32];
    // Pads to 16 digits, so leading zeros show and the text has the form of the literals above;
    // with "0x" and the terminator it needs 19 bytes.
    std::snprintf(hex, sizeof hex, "0x%016" PRIx64, Fnv1a(t.data, t.size));
    // EXPECT rather than ASSERT lets the loop go on, so one run lists each table that changed.
    EXPECT_EQ(Fnv1a(t.data, t.size), t.checksum) << t.name << " is now " << hex;
  }
}

struct CurveCase {
  const char* name;
  const uint8_t* curve;
  std::vector<std::pair<int, int>> points;
};

TEST(CmsTableData, CurvesHoldTheirDesignPointsAndNeverFall) {
  const uint8_t* cal = cmsdata::kDefaultCalibration;
  // Builds (input, output) pairs: ys from input 0 upwards, one at 120, and tail placed so that its
  // last value falls on input 255.
  auto head = [](std::initializer_list<int> ys, int at120, std::initializer_list<int> tail) {
    std::vector<std::pair<int, int>> p;
    int x = 0;
    for (int y : ys) p.push_back({x++, y});
    p.push_back({120, at120});
    // Five tail values start at 256 - 5 = 251, three at 253.
    x = 256 - int(tail.size());
    for (int y : tail) p.push_back({x++, y});
    return p;
  };
  const std::vector<CurveCase> curves = {
      {"calibration plane 0", cal, head({0, 1, 2, 3, 4, 5}, 99, {246, 247, 249, 251, 255})},
      {"calibration plane 3", cal + 768, head({0, 2, 4, 5, 7, 9}, 112, {247, 249, 252, 255})},
      {"output 1-bit 600", cmsdata::kOutputCurves1Bit600, head({0, 3, 6, 9, 12, 15}, 100, {251, 253, 255})},
      {"output default", cmsdata::kOutputCurvesDefault, head({0, 2, 3, 5, 7, 8}, 80, {245, 250, 255})},
      {"output 1200", cmsdata::kOutputCurves1200, head({0, 2, 4, 6, 8, 10}, 86, {244, 250, 255})},
      {"grey", cmsdata::kGreyCurve, head({0, 1, 2, 3, 4, 5}, 98, {251, 252, 254, 255})},
      {"level", cmsdata::kLevelCurve, {{0, 0}, {1, 0}, {120, 69}, {255, 255}}},
      {"colour", cmsdata::kColourCurve, {{0, 0}, {1, 0}, {120, 62}, {255, 255}}},
  };
  for (const CurveCase& c : curves) {
    SCOPED_TRACE(c.name);
    for (auto [x, y] : c.points) EXPECT_EQ(c.curve[x], y) << x;
    // Equal neighbours pass: the level and colour curves hold 0 at both 0 and 1.
    for (int x = 1; x < 256; ++x) EXPECT_GE(c.curve[x], c.curve[x - 1]) << x;
  }
  // These sets hold four planes of 256 bytes back to back, so plane 3 starts at 768; the cases
  // above reach only plane 0, and plane 3 of the calibration.
  for (const uint8_t* set : {cal, cmsdata::kOutputCurves1Bit600, cmsdata::kOutputCurvesDefault, cmsdata::kOutputCurves1200})
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(set[256 * p], 0);
      EXPECT_EQ(set[256 * p + 255], 255);
      // Starts at 1 within each plane, since comparing across a boundary would set a plane's
      // opening 0 against the previous plane's closing 255 and fail.
      for (int x = 1; x < 256; ++x) EXPECT_GE(set[256 * p + x], set[256 * p + x - 1]);
    }
}

}  // namespace
