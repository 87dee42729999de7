// Conversion: the node tables, the interpolation, the adjustments, the curves and the paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "cmstest.h"
#include "winplat/debug.h"

namespace {

std::array<int, 4> Node(const uint8_t* table, int a, int b, int c) {
  const uint8_t* n = table + a * 1156 + b * 68 + c * 4;
  return {n[0], n[1], n[2], n[3]};
}

TEST(CmsTables, TellingNodesHoldInEverySlot) {
  using N = std::array<int, 4>;
  for (BYTE screenSet : {0, 1, 2}) {
    const uint8_t* tag = CmsLookupTable(screenSet, false);
    const uint8_t* general = CmsLookupTable(screenSet, true);
    EXPECT_EQ(Node(tag, 16, 16, 16), (N{0, 0, 0, 0}));
    EXPECT_EQ(Node(tag, 0, 0, 0), (N{121, 91, 58, 255}));
    EXPECT_EQ(Node(tag, 8, 8, 8), (N{62, 49, 24, 39}));
    EXPECT_EQ(Node(general, 16, 16, 16), (N{0, 0, 0, 0}));
    EXPECT_EQ(Node(general, 0, 0, 0), (N{0, 0, 0, 255}));
    EXPECT_EQ(Node(general, 8, 8, 8), (N{0, 0, 0, 120}));
    for (const uint8_t* t : {tag, general}) {
      EXPECT_EQ(Node(t, 16, 0, 0), (N{0, 255, 198, 0}));
      EXPECT_EQ(Node(t, 0, 16, 0), (N{255, 0, 220, 0}));
      EXPECT_EQ(Node(t, 0, 0, 16), (N{255, 240, 0, 0}));
    }
  }
  // The general table prints the whole grey axis with black ink alone, darker and darker.
  const uint8_t* general = CmsLookupTable(0, true);
  for (int n = 0; n < 17; ++n) {
    const auto ink = Node(general, n, n, n);
    EXPECT_EQ(ink[0] + ink[1] + ink[2], 0) << n;
    if (n > 0) {
      EXPECT_LT(ink[3], Node(general, n - 1, n - 1, n - 1)[3]) << n;
    }
  }
}

// The interpolation written out as stated: per axis the node and the swapped-nibble weight, the
// walk along the axes by falling weight, and the signed sum.
std::array<int, 4> ReferenceInterp(int a0, int a1, int a2, const uint8_t* table) {
  const int v[3] = {a0, a1, a2};
  int n[3], w[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = v[i] == 255 ? 16 : v[i] / 16;
    w[i] = v[i] == 255 ? 0 : (v[i] % 16) * 16 + v[i] / 16;
  }
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) { return w[x] > w[y]; });
  std::array<int, 4> corner[4];
  int at[3] = {n[0], n[1], n[2]};
  corner[0] = Node(table, at[0], at[1], at[2]);
  for (int s = 0; s < 3; ++s) {
    at[order[s]] = std::min(at[order[s]] + 1, 16);
    corner[s + 1] = Node(table, at[0], at[1], at[2]);
  }
  std::array<int, 4> out{};
  for (int c = 0; c < 4; ++c)
    out[c] = (256 * corner[0][c] + w[order[0]] * (corner[1][c] - corner[0][c]) +
              w[order[1]] * (corner[2][c] - corner[1][c]) + w[order[2]] * (corner[3][c] - corner[2][c])) >> 8;
  return out;
}

TEST(CmsInterp, AgreesWithTheStraightforwardFormOnRandomInputs) {
  std::mt19937 rng(14);
  for (bool general : {false, true}) {
    const uint8_t* table = CmsLookupTable(0, general);
    for (int i = 0; i < 20000; ++i) {
      const int a0 = int(rng() % 256), a1 = int(rng() % 256), a2 = int(rng() % 256);
      BYTE out[4];
      CmsTetraInterp(BYTE(a0), BYTE(a1), BYTE(a2), table, out);
      const auto want = ReferenceInterp(a0, a1, a2, table);
      ASSERT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), want) << a0 << " " << a1 << " " << a2;
    }
  }
  // 255 lands on node 16; 240 on node 15 with weight 0x0F.
  const uint8_t* tag = CmsLookupTable(0, false);
  BYTE out[4];
  CmsTetraInterp(255, 255, 255, tag, out);
  EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{0, 0, 0, 0}));
  CmsTetraInterp(0, 0, 0, tag, out);
  EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{121, 91, 58, 255}));
  CmsTetraInterp(240, 240, 240, tag, out);
  for (int c = 0; c < 4; ++c) {
    const int n15 = Node(tag, 15, 15, 15)[c], n16 = Node(tag, 16, 16, 16)[c];
    EXPECT_EQ(out[c], (256 * n15 + 15 * (n16 - n15)) >> 8);
  }
}

// The band path (every tag, both tables, runs, repeated rows) against the straightforward form
// followed by the curves, with calibration curves of the block's own that leave values alone.
TEST(CmsConvertBand, MatchesInterpolationThenCurvesForEveryTag) {
  std::mt19937 rng(5);
  BandCall c(96, 6);
  for (int i = 0; i < 256; ++i)
    for (int p = 0; p < 4; ++p) c.curves[256 * p + i] = BYTE(i);
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    const BYTE tags[] = {0, 1, 2, 0xFF, 7};
    c.pixels[i] = (rng() & 0xFFFFFF) | DWORD(tags[rng() % 5]) << 24;
    if (i % 7 == 3) c.pixels[i] = c.pixels[i - 1];
  }
  // Row 2 repeats row 1; row 4 repeats row 3 but for its last pixel, row 5 but for its first.
  std::copy_n(c.pixels.begin() + 96, 96, c.pixels.begin() + 2 * 96);
  std::copy_n(c.pixels.begin() + 3 * 96, 95, c.pixels.begin() + 4 * 96);
  std::copy_n(c.pixels.begin() + 4 * 96 + 1, 95, c.pixels.begin() + 5 * 96 + 1);
  std::vector<BYTE> plane[4];
  for (auto& p : plane) p.resize(96 * 6);
  CmsConvert(&c.src, &c.settings, &c.calibrations, plane[0].data(), plane[1].data(), plane[2].data(), plane[3].data());
  const uint8_t* curves = CmsOutputCurves(&c.settings);
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    const DWORD px = c.pixels[i];
    const int tag = int(px >> 24);
    std::array<int, 4> ink{};
    if (tag != 0xFF)
      ink = ReferenceInterp(int(px >> 16 & 0xFF), int(px >> 8 & 0xFF), int(px & 0xFF), CmsLookupTable(0, tag != 0));
    for (int p = 0; p < 4; ++p) ASSERT_EQ(plane[p][i], curves[256 * p + ink[p]]) << i << " tag " << tag;
  }
}

// Work planes of a call, through the band conversion.
std::array<std::vector<BYTE>, 4> Convert(BandCall& c) {
  std::array<std::vector<BYTE>, 4> plane;
  for (auto& p : plane) p.assign(size_t(c.src.inWidth) * c.src.inHeight, 0xEE);
  CmsConvert(&c.src, &c.settings, &c.calibrations, plane[0].data(), plane[1].data(), plane[2].data(), plane[3].data());
  return plane;
}

TEST(CmsConvertBand, PrimariesPrintTheirInksWithRedOnTheFirstAxis) {
  BandCall c(8, 4);
  const DWORD colours[4] = {Pixel(255, 0, 0, 1), Pixel(0, 255, 0, 1), Pixel(0, 0, 255, 1), Pixel(0, 0, 0, 0)};
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 8; ++x) c.pixels[r * 8 + x] = colours[r];
  const auto plane = Convert(c);
  const uint8_t* curve = CmsOutputCurves(&c.settings);
  const uint8_t* cal = cmsdata::kDefaultCalibration;
  auto out = [&](int p, int ink) { return curve[256 * p + cal[256 * p + ink]]; };
  // Planes are cyan, magenta, yellow, black.
  const int want[4][4] = {{0, 255, 198, 0}, {255, 0, 220, 0}, {255, 240, 0, 0}, {121, 91, 58, 255}};
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(plane[p][r * 8], out(p, want[r][p])) << r << " " << p;
  EXPECT_EQ(plane[0][0], 0);  // red has no cyan
  EXPECT_EQ(plane[3][0], 0);  // nor black
}

TEST(CmsConvertBand, WhiteTagGivesNoInkWhateverItsColour) {
  BandCall c(8, 1);
  for (DWORD& p : c.pixels) p = Pixel(0, 0, 0, 0xFF);
  const auto plane = Convert(c);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane[p][0], 0);
}

TEST(CmsConvertBand, UnknownTagIsConvertedAsTagOneAndTheBandGoesOn) {
  BandCall c(16, 1);
  for (int x = 0; x < 16; ++x) c.pixels[x] = Pixel(BYTE(x * 16), 90, 200, x == 4 ? 9 : 1);
  c.pixels[5] = Pixel(64, 90, 200, 1);  // the unknown tag's colour with tag 1
  c.pixels[4] = Pixel(64, 90, 200, 9);
  const auto plane = Convert(c);
  BandCall ref(16, 1);
  for (int x = 0; x < 16; ++x) ref.pixels[x] = Pixel(BYTE(x * 16), 90, 200, 1);
  ref.pixels[4] = ref.pixels[5] = Pixel(64, 90, 200, 1);
  const auto want = Convert(ref);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane[p], want[p]) << p;
}

TEST(CmsConvertBand, BlackByKOnlySendsEveryTagThroughTheGeneralTable) {
  BandCall c(8, 1);
  for (DWORD& p : c.pixels) p = Pixel(0, 0, 0, 0);
  c.settings.PrintBlackByKOnly = 1;
  const auto plane = Convert(c);
  EXPECT_EQ(plane[0][0], 0);
  EXPECT_EQ(plane[1][0], 0);
  EXPECT_EQ(plane[2][0], 0);
  EXPECT_EQ(plane[3][0], 255);
}

TEST(CmsAdjust, TablesAtEverySelector) {
  // Selector: offset, contrast step, saturation step, gamma; above 5 is off.
  const float offsets[] = {0, -16, -8, 0, 8, 16, 0, 0};
  const float contrast[] = {0, -0.2f, -0.1f, 0, 0.1f, 0.2f, 0, 0};
  const float saturation[] = {0, -0.1f, -0.05f, 0, 0.1f, 0.2f, 0, 0};
  const float gamma[] = {1.0f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.0f, 1.0f};
  for (BYTE s : {0, 1, 2, 3, 4, 5, 6, 255}) {
    const int i = s > 5 ? 6 : s;
    SCOPED_TRACE(int(s));
    EXPECT_EQ(CmsSelector(s), s > 5 ? 3 : s);
    EXPECT_EQ(CmsOffsetValue(s), offsets[i]);
    EXPECT_EQ(CmsContrastStep(s), contrast[i]);
    EXPECT_EQ(CmsSaturationStep(s), saturation[i]);
    EXPECT_EQ(CmsGammaValue(s), gamma[i]);
  }
  BYTE table[256];
  CmsBuildContrast(0.2f, table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 0);      // (1 - 128) * 1.2 + 128 = -24.4
  EXPECT_EQ(table[100], 94);   // 94.4
  EXPECT_EQ(table[200], 214);  // 214.4
  EXPECT_EQ(table[254], 255);
  CmsBuildContrast(-0.2f, table);
  EXPECT_EQ(table[1], 26);     // 26.4
  EXPECT_EQ(table[254], 228);  // 228.8
  EXPECT_EQ(table[255], 255);
  CmsBuildGamma(1.2f, table);
  EXPECT_EQ(table[128], 143);  // (128/255)^(1/1.2) * 255 = 143.6
  CmsBuildGamma(0.8f, table);
  EXPECT_EQ(table[128], 107);  // 107.7
  EXPECT_EQ(table[1], 0);      // 0.25
  BYTE off[4][256];
  CmsBuildOffsets(-16, -8, 8, 16, off);
  EXPECT_EQ(off[0][10], 0);
  EXPECT_EQ(off[0][0], 0);
  EXPECT_EQ(off[1][100], 92);
  EXPECT_EQ(off[2][250], 255);
  EXPECT_EQ(off[3][254], 255);
  EXPECT_EQ(off[3][0], 0);
  EXPECT_EQ(off[3][1], 17);
}

TEST(CmsAdjust, SelectorsAboveFiveAreOffAndGreyKeepsItsSaturation) {
  std::mt19937 rng(3);
  BandCall plain(64, 4);
  for (DWORD& p : plain.pixels) p = (rng() & 0xFFFFFF) | 1u << 24;
  BandCall high = plain;
  high.Bind();
  for (BYTE& s : high.settings.abPlaneSelector) s = 7;
  high.settings.bContrast = high.settings.bSaturation = high.settings.bBrightness = 6;
  EXPECT_EQ(Convert(high), Convert(plain));

  BandCall brighter = plain;
  brighter.Bind();
  brighter.settings.bBrightness = 5;
  EXPECT_NE(Convert(brighter), Convert(plain));

  BandCall grey(64, 1);
  for (int x = 0; x < 64; ++x) grey.pixels[x] = Pixel(BYTE(x * 4), BYTE(x * 4), BYTE(x * 4), 1);
  BandCall saturated = grey;
  saturated.Bind();
  saturated.settings.bSaturation = 5;
  EXPECT_EQ(Convert(saturated), Convert(grey));
}

TEST(CmsAdjust, HsvRoundTripAndSectors) {
  float h, s, v;
  CmsRgbToHsv(255, 0, 0, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 1);
  CmsRgbToHsv(0, 0, 255, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 240);
  CmsRgbToHsv(255, 0, 128, &h, &s, &v);
  EXPECT_GT(h, 300);
  BYTE a0, a1, a2;
  CmsHsvToRgb(120, 1, 1, &a0, &a1, &a2);
  EXPECT_EQ((std::array<int, 3>{a0, a1, a2}), (std::array<int, 3>{0, 255, 0}));
  CmsHsvToRgb(360, 2, 1, &a0, &a1, &a2);  // 360 is 0; saturation clipped to 1
  EXPECT_EQ((std::array<int, 3>{a0, a1, a2}), (std::array<int, 3>{255, 0, 0}));
}

TEST(CmsCurves, BlocksOwnCurvesOnlyWhenEachEndsWithFF) {
  BYTE own[1024];
  for (int i = 0; i < 1024; ++i) own[i] = BYTE(255 - (i % 256) / 2);
  CMSCalibrationsBlock block{};
  RecordSetAddress(block.abTrcBlock, own);
  winplat::clear_debug_output();
  EXPECT_EQ(CmsCalibrationCurves(&block), cmsdata::kDefaultCalibration);  // ends with 128
  for (int p = 0; p < 4; ++p) own[256 * p + 255] = 0xFF;
  EXPECT_EQ(CmsCalibrationCurves(&block), own);
  own[767] = 0xFE;
  EXPECT_EQ(CmsCalibrationCurves(&block), cmsdata::kDefaultCalibration);
  const auto lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "cms: invalid ht calibration lut, default setting!\n");
}

TEST(CmsCurves, OutputSetByScreenSetAndBitMode) {
  CMSSettingsBlock s{};
  s.ScreenSet = 0;
  s.CMSBitMode = 0;
  EXPECT_EQ(CmsOutputCurves(&s), cmsdata::kOutputCurves1Bit600);
  s.CMSBitMode = 1;
  EXPECT_EQ(CmsOutputCurves(&s), cmsdata::kOutputCurvesDefault);
  s.ScreenSet = 1;
  EXPECT_EQ(CmsOutputCurves(&s), cmsdata::kOutputCurves1200);
  s.CMSBitMode = 0;
  EXPECT_EQ(CmsOutputCurves(&s), cmsdata::kOutputCurves1200);
  s.ScreenSet = 2;
  EXPECT_EQ(CmsOutputCurves(&s), cmsdata::kOutputCurvesDefault);
}

TEST(CmsPaths, OneByteSourcesAreTagOneAndReadOneBytePerPixel) {
  // Exactly width x height bytes: a read at four bytes a pixel would leave the buffer.
  BandCall c(16, 2);
  std::vector<BYTE> grey(32);
  for (int i = 0; i < 32; ++i) grey[i] = BYTE(i * 8);
  RecordSetAddress(c.src.ColorSrcData, grey.data());
  c.src.SrcDataSize = 32;
  c.src.ColorSpaceMode = 1;
  c.src.CMSType = 1;
  c.src.InputDataLineByte = 16;
  ASSERT_EQ(c.Run(), 0);
  EXPECT_EQ(+c.dst.PlaneType, 0);
  const auto plane = Convert(c);
  const uint8_t* curve = CmsOutputCurves(&c.settings);
  for (int i = 0; i < 32; ++i) {
    const auto ink = ReferenceInterp(grey[i], 0, 0, CmsLookupTable(0, true));
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(plane[p][i], curve[256 * p + cmsdata::kDefaultCalibration[256 * p + ink[p]]]) << i;
  }
}

TEST(CmsPaths, GreyAndTwoColourRules) {
  EXPECT_EQ(CmsGreyLevel(255, 255, 255), 0);
  EXPECT_EQ(CmsGreyLevel(0, 0, 0), 255);
  EXPECT_EQ(CmsGreyLevel(100, 100, 100), 255 - ((256 * 100) >> 8));

  BandCall mono(8, 1);
  for (int x = 0; x < 8; ++x) mono.pixels[x] = Pixel(BYTE(x * 36), BYTE(x * 36), BYTE(x * 36), BYTE(x == 7 ? 0xFF : 1));
  mono.src.CMSType = 3;
  const auto plane = Convert(mono);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(plane[0][x], cmsdata::kGreyCurve[cmsdata::kDefaultCalibration[768 + CmsGreyLevel(BYTE(x * 36), BYTE(x * 36), BYTE(x * 36))]]);
  EXPECT_EQ(plane[1][0], 0xEE);  // one plane only

  BYTE ch[4];
  CmsTwoColour(255, 255, 255, ch);
  EXPECT_EQ((std::array<int, 4>{ch[0], ch[1], ch[2], ch[3]}), (std::array<int, 4>{0, 0, 0, 0}));
  CmsTwoColour(230, 20, 20, ch);  // red: the colour plane only
  EXPECT_EQ(ch[0], 0);
  EXPECT_EQ(ch[3], 0);
  EXPECT_EQ(ch[2], 255 - cmsdata::kColourCurve[20]);
  CmsTwoColour(0, 200, 0, ch);  // green
  EXPECT_EQ((std::array<int, 4>{ch[0], ch[1], ch[2], ch[3]}), (std::array<int, 4>{0, 0, 0, 128}));
  CmsTwoColour(0, 0, 0, ch);
  EXPECT_EQ(ch[0], (255 - cmsdata::kLevelCurve[0]) / 3);
  EXPECT_EQ(ch[1], 0);
}

TEST(CmsOutput, EightAndFourBitOutputsCarryTheInkValues) {
  std::mt19937 rng(8);
  for (BYTE mode : {2, 3}) {
    SCOPED_TRACE(int(mode));
    BandCall c(24, 3, 0, mode);
    for (DWORD& p : c.pixels) p = (rng() & 0xFFFFFF) | DWORD(rng() % 3) << 24;
    const auto plane = Convert(c);
    ASSERT_EQ(c.Run(), 0);
    EXPECT_EQ(+c.dst.OutputLineByte, mode == 3 ? 24 : 12);
    bool anyInk = false;
    for (int p = 0; p < 4; ++p)
      for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 24; ++x) {
          const BYTE v = plane[p][r * 24 + x];
          anyInk |= v != 0;
          if (mode == 3) {
            ASSERT_EQ(c.Row(p, r)[x], v);
          } else {
            const BYTE b = c.Row(p, r)[x / 2];
            ASSERT_EQ(x % 2 ? (b & 0x0F) : (b >> 4), v >> 4);
          }
        }
    EXPECT_TRUE(anyInk);
  }
}

}  // namespace
