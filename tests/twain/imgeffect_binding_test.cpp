// The image-effect binding: the library found by the model's file prefix beside the module, the
// call sequence of the advanced settings, missing libraries and exports; and the library
// stand-in computing what its header documents.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imgeffect.h"
#include "imgeffect_lib.h"
#include "install_file.h"
#include "twain_test_util.h"
#include "uiparam.h"

namespace {

using namespace twaintest;
using Bytes = std::vector<BYTE>;

// Describes rows of the packed length plus extraBytes, starting at page row 0. Five pixels at 24
// bits pack into 15 bytes; an extra 3 gives padded rows of 18, and an extra -1 gives a line length
// of 14, too short for its pixels, which the refusal checks rely on.
EffectImageInfo Info(int rows, int width, int bits, int extraBytes = 0) {
  return {rows, GetLineBytes(bits, width) + extraBytes, width, bits, 0, 0};
}

// ---- the staged stand-in through the binding -------------------------------------------------

// The data source of the set-up model "VL7700", whose library is staged beside it.
using StagedImgEffect = StagedModelTest;

// A page of rows x width at bits per pixel with padded rows, its pixels a pattern of seed.
struct Image {
  EffectImageInfo info;
  Bytes px;
  // The pattern first covers the whole buffer, padding included; the spare bits and the padding
  // are then overwritten. Two images of the same shape therefore differ only in real pixels, so
  // whole buffers can be compared with ==.
  Image(int rows, int width, int bits, unsigned seed) : info(Info(rows, width, bits, 3)) {
    px.resize(static_cast<size_t>(info.lineBytes) * rows);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>((i * 2654435761u + seed) >> 13);
    // Bits beyond the last pixel of a 1-bit row are 0, as a turn writes them.
    const int used = width * bits;
    // The low byte of the shifted mask keeps the bits in use: at width 13, used % 8 is 5 and
    // 0xFF00 >> 5 ends in 0xF8. A width that is a multiple of 8 must skip this, because used / 8
    // would then index the first padding byte instead of the last pixel byte.
    if (bits == 1 && used % 8)
      for (int y = 0; y < rows; ++y) px[static_cast<size_t>(y) * info.lineBytes + used / 8] &= static_cast<BYTE>(0xFF00 >> (used % 8));
    for (int y = 0; y < rows; ++y)  // the padding
      std::fill_n(&px[static_cast<size_t>(y) * info.lineBytes + GetLineBytes(bits, width)], 3, 0xEE);
  }
  // Pixel (x, y) as a number (1, 8 or 24 bits).
  uint32_t at(int x, int y) const {
    const BYTE* row = &px[static_cast<size_t>(y) * info.lineBytes];
    if (info.bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    uint32_t v = 0;
    // The first byte of a pixel ends up most significant, so two pixels compare equal only if
    // their bytes also stand in the same order.
    for (int k = 0; k < info.bitsPerPixel / 8; ++k) v = v << 8 | row[x * info.bitsPerPixel / 8 + k];
    return v;
  }
};

// Returns src turned clockwise by angle. A quarter turn needs a target with rows and width
// exchanged, a half turn one of the same shape. The target starts with a pattern of its own, not
// blank, and the call gets a copy of the source so that src stays fit for comparison.
Image Turn(ImgEffectHelper& fx, const Image& src, int angle) {
  const bool quarter = angle != 180;
  Image dst(quarter ? src.info.width : src.info.rows, quarter ? src.info.rows : src.info.width, src.info.bitsPerPixel, 0);
  Image in = src;
  EXPECT_EQ(fx.ImgEffect_RotationImg(angle, in.info, in.px.data(), dst.info, dst.px.data()), 0);
  return dst;
}

TEST_F(StagedImgEffect, QuarterTurnsAreExactAtEveryDepthAndOddWidth) {
  ImgEffectHelper fx;
  ASSERT_TRUE(fx.IsLoaded());
  for (int bits : {1, 8, 24})
    for (auto [rows, width] : {std::pair{7, 13}, std::pair{5, 17}, std::pair{9, 1}}) {
      // Widths 13 and 17 leave 5 and 1 bits used in the last byte of a 1-bit row, and width 1
      // leaves a single pixel, so the 1-bit turns cannot work by moving whole bytes.
      SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << rows);
      const Image src(rows, width, bits, static_cast<unsigned>(rows * 31 + width + bits));
      // Clockwise: the source's first column, read bottom to top, becomes the first row.
      const Image right = Turn(fx, src, 90);
      const Image half = Turn(fx, src, 180);
      const Image left = Turn(fx, src, 270);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
          // With 7 rows of 13 pixels, source pixel (0, 0) lands at (6, 0) after the right turn, at
          // (12, 6) after the half turn and at (0, 12) after the left turn.
          ASSERT_EQ(right.at(rows - 1 - y, x), src.at(x, y));
          ASSERT_EQ(half.at(width - 1 - x, rows - 1 - y), src.at(x, y));
          ASSERT_EQ(left.at(y, width - 1 - x), src.at(x, y));
        }
      // Three more quarter turns on top of the first make a full circle. The comparison takes in
      // the padding and the spare bits too, which works because the constructor gives them the
      // same values in source and target.
      EXPECT_EQ(Turn(fx, Turn(fx, Turn(fx, right, 90), 90), 90).px, src.px);
      EXPECT_EQ(Turn(fx, half, 180).px, src.px);
    }
  // The target has the source's own shape, which suits a half turn but not a quarter turn. In the
  // third call the angle and sizes are thus valid and the null source is what gives 1; the other
  // two give 3.
  Image src(4, 6, 8, 1), dst(4, 6, 8, 2);
  const Bytes before = dst.px;
  EXPECT_EQ(fx.ImgEffect_RotationImg(90, src.info, src.px.data(), dst.info, dst.px.data()), 3);  // sizes not exchanged
  EXPECT_EQ(fx.ImgEffect_RotationImg(45, src.info, src.px.data(), dst.info, dst.px.data()), 3);
  EXPECT_EQ(fx.ImgEffect_RotationImg(180, src.info, nullptr, dst.info, dst.px.data()), 1);
  EXPECT_EQ(dst.px, before);
}

long Round(double v) { return std::lround(v); }
// The value must be held to 0..255 while still a long: cast directly, 300 would wrap to 44 instead
// of becoming 255.
BYTE Clamp(long v) { return static_cast<BYTE>(std::clamp(v, 0L, 255L)); }

// Each export against its header's formula on a padded colour image (the padding kept).
TEST_F(StagedImgEffect, EachTransformComputesWhatItsHeaderSays) {
  ImgEffectHelper fx;
  ASSERT_TRUE(fx.IsLoaded());
  const Image src(3, 5, 24, 7);
  // Checks each of the 15 pixel bytes of a row against f(source byte, channel, x, y), then the 3
  // padding bytes. The expectation is computed from the untouched src, so out has to be copied
  // afresh from src before each transform.
  auto expectPerByte = [&](const Image& out, auto f) {
    for (int y = 0; y < 3; ++y) {
      for (int i = 0; i < 15; ++i) {
        const size_t at = static_cast<size_t>(y) * src.info.lineBytes + i;
        ASSERT_EQ(out.px[at], f(src.px[at], i % 3, i / 3, y)) << "row " << y << " byte " << i;
      }
      for (int i = 15; i < 18; ++i) ASSERT_EQ(out.px[static_cast<size_t>(y) * src.info.lineBytes + i], 0xEE);
    }
  };
  // The weights add up to 1000 and the 500 rounds to nearest. Bytes 200, 10, 90 give (59800 + 5870
  // + 10260 + 500) / 1000 = 76.
  auto luma = [&](int x, int y) {
    const BYTE* p = &src.px[static_cast<size_t>(y) * src.info.lineBytes + 3 * x];
    return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
  };
  Image out = src;
  ASSERT_EQ(fx.ImgEffect_ChangeGamma(out.info, out.px.data(), 2.0f), 0);
  // The exponent is the inverse of the gamma, so 2.0 brightens: 64 becomes 255 * sqrt(64 / 255) =
  // 127.7, rounded to 128.
  expectPerByte(out, [](BYTE v, int, int, int) { return Clamp(Round(255 * std::pow(v / 255.0, 0.5))); });

  out = src;
  ASSERT_EQ(fx.ImgEffect_ChangeToGray_Preview(out.info, out.px.data()), 0);
  expectPerByte(out, [&](BYTE, int, int x, int y) { return static_cast<BYTE>(luma(x, y)); });

  out = src;
  // The threshold itself counts as white: a grey of 128 gives 255 and 127 gives 0.
  ASSERT_EQ(fx.ImgEffect_Theashold_Preview(out.info, out.px.data(), 128), 0);
  expectPerByte(out, [&](BYTE, int, int x, int y) { return luma(x, y) >= 128 ? 255 : 0; });

  out = src;
  ASSERT_EQ(fx.ImgEffect_Change_BrightAndConsent(out.info, out.px.data(), {{20, 0, -30, 0}}, {{0, 50, 0, -100}}), 0);
  expectPerByte(out, [](BYTE v, int k, int, int) {
    const int b[4] = {20, 0, -30, 0}, c[4] = {0, 50, 0, -100};
    // Entry 0 applies to all channels first, then entry k + 1 to the byte's own channel, with
    // rounding and clamping between the two steps; merging them into one formula would change
    // results. In channel 0, 100 becomes 100 + 51 = 151 and then 23.5 * 1.5 + 127.5 = 162.75, so
    // 163. In channel 2 the contrast of -100 turns every value into 128.
    auto map = [](int v, int b, int c) { return Clamp(Round((v - 127.5) * (100 + c) / 100 + 127.5 + 2.55 * b)); };
    return map(map(v, b[0], c[0]), b[k + 1], c[k + 1]);
  });

  out = src;
  ASSERT_EQ(fx.ImgEffect_Descreen(out.info, out.px.data()), 0);
  expectPerByte(out, [&](BYTE, int k, int x, int y) {
    int sum = 0;
    // Positions outside the image repeat the nearest edge pixel, so the corner (0, 0) counts its
    // own byte four times. The sum reads src, not out: a filter working in place must not feed
    // already smoothed neighbours into the next pixel.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        sum += src.px[static_cast<size_t>(std::clamp(y + dy, 0, 2)) * src.info.lineBytes + 3 * std::clamp(x + dx, 0, 4) + k];
    return static_cast<BYTE>((sum + 4) / 9);
  });

  // The tone-curve presets' telling values, in the master channel of a grey image.
  struct {
    int preset;
    // Pairs of input value and expected output.
    std::vector<std::pair<BYTE, BYTE>> points;
  } curves[] = {{1, {{0, 1}, {1, 7}, {64, 168}, {128, 213}, {255, 254}}},
                {2, {{0, 0}, {64, 32}, {128, 91}, {255, 255}}},
                {3, {{0, 0}, {64, 33}, {128, 129}, {192, 225}, {255, 255}}},
                {4, {{0, 255}, {1, 255}, {128, 128}, {255, 1}}}};
  for (const auto& c : curves) {
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<BYTE>(i);
    // The ramp holds each value at its own index, so after the call ramp[x] is the curve's output
    // for x. The call overwrites it, hence a new ramp for each preset.
    ASSERT_EQ(fx.ImgEffect_ColorCurse_Ajust(Info(1, 256, 8), ramp.data(), {{c.preset, 0, 0, 0}}), 0);
    for (auto [x, t] : c.points) EXPECT_EQ(ramp[x], t) << "preset " << c.preset << " at " << int(x);
  }

  // The dialog's curve: an identity table through the same map.
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
  ASSERT_EQ(fx.ImgEffect_Curve_BrightAndConsent(10, 40, table), 0);
  // Contrast 40 scales by 1.4 around 127.5 and brightness 10 adds 25.5: entry 128 becomes 153.7,
  // so 154, while entry 0 comes to -25.5 and is held at 0.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], Clamp(Round((i - 127.5) * 1.4 + 127.5 + 25.5))) << i;

  // Refusals write nothing.
  out = src;
  EXPECT_EQ(fx.ImgEffect_ChangeGamma(out.info, nullptr, 2.0f), 1);
  // A line length of 14 cannot hold the 15 bytes of five colour pixels.
  EXPECT_EQ(fx.ImgEffect_ChangeGamma(Info(3, 5, 24, -1), out.px.data(), 2.0f), 3);
  EXPECT_EQ(fx.ImgEffect_Theashold_Preview(out.info, out.px.data(), 256), 3);
  EXPECT_EQ(out.px, src.px);
}

TEST_F(StagedImgEffect, HistogramFadingAndHalftone) {
  ImgEffectHelper fx;
  // Grey values 10, 20, ..., 100, two rows: mean 55, median 50, deviation sqrt(825).
  Bytes grey(20);
  // Each value occurs twice. The tenth and eleventh of the 20 sorted values are 50 and 60, and the
  // expected median is the lower one, not their average. The deviation divides by the count
  // itself: the squared distances from 55 average 825.
  for (int i = 0; i < 20; ++i) grey[i] = static_cast<BYTE>(10 * (i % 10 + 1));
  EffectStatistics s{};
  ASSERT_EQ(fx.ImgEffect_GetHistogramData(&s, Info(2, 10, 8), grey.data()), 0);
  EXPECT_EQ(s.total, 20u);
  EXPECT_EQ(s.histogram[0][30], 2u);
  // Entry 3 gathers all three channels, and a grey pixel counts once in each, so the two pixels of
  // value 30 make 6.
  EXPECT_EQ(s.histogram[3][30], 6u);
  for (int e = 0; e < 4; ++e) {
    EXPECT_DOUBLE_EQ(s.statA[e], 55.0);
    EXPECT_DOUBLE_EQ(s.statB[e], 50.0);
    EXPECT_NEAR(s.statC[e], std::sqrt(825.0), 1e-9);
  }

  // A faded ramp 50..149 stretches to the full range at level 3 and a third of the way at 1.
  Bytes ramp(100), third(100);
  for (int i = 0; i < 100; ++i) ramp[i] = third[i] = static_cast<BYTE>(50 + i);
  ASSERT_EQ(fx.ImgEffect_CorrectFading(Info(1, 100, 8), ramp.data(), 3), 0);
  ASSERT_EQ(fx.ImgEffect_CorrectFading(Info(1, 100, 8), third.data(), 1), 0);
  // lo = 50 (1 % of 100 pixels reached at the first), hi = 148 (99 %).
  for (int i = 0; i < 100; ++i) {
    // Full correction maps lo to 0 and hi to 255 and clamps what lies beyond: the last pixel, i =
    // 99, comes to 257.6 and is held at 255. Level 1 moves a third of that distance: at i = 49 the
    // value 99 has the target 128, giving 99 + 29 / 3 = 108.7, so 109.
    const long s3 = std::clamp(Round(i * 255.0 / 98), 0L, 255L);
    ASSERT_EQ(ramp[i], s3) << i;
    ASSERT_EQ(third[i], Round(50 + i + (s3 - 50 - i) / 3.0)) << i;
  }
  EXPECT_EQ(fx.ImgEffect_CorrectFading(Info(1, 100, 8), ramp.data(), 4), 3);

  // Halftone of a flat grey g whitens the cells whose threshold lies below g: 8 of 16 at 128,
  // the ordered pattern continuing across bands by their first row.
  Bytes flat(16 * 8, 128);
  EffectImageInfo band = Info(8, 16, 8);
  band.firstRow = 2;
  ASSERT_EQ(fx.ImgEffect_Halftone_Preview(band, flat.data()), 0);
  // The thresholds are 16 * n + 7 for pattern cells n = 0 to 15. Cell 7 asks for 119 and passes at
  // 128, cell 8 asks for 135 and does not, so half of the 128 pixels turn white.
  EXPECT_EQ(std::count(flat.begin(), flat.end(), 255), 64);
  EXPECT_EQ(flat[0], 128 > 16 * 3 + 7 ? 255 : 0);   // row 2 of the pattern, column 0: 3
  EXPECT_EQ(flat[16], 128 > 16 * 15 + 7 ? 255 : 0);  // row 3, column 0: 15
}

// ---- the binding's calls, recorded ------------------------------------------------------------

// The model "ModelX" (file prefix "MX") with a recording build of the library beside the module.
class RecordedImgEffect : public CoreTest {
 protected:
  // Sets up the model and, unless fixture is null, the library, then loads it for the test as
  // well. Windows gives one module instance per path within a process, so the log and the armed
  // failures reached through these pointers are the ones the helper's calls use. The test's own
  // reference also keeps the log readable whatever the helper does with its handle.
  void Install(const char* fixture) {
    WriteModel(Model("plain"));
    if (fixture) {
      InstallFile(root_, fixture, "Windows/twain_32/ModelX/MXImgEffect.dll");
      library_ = LoadLibraryW(u"C:\\Windows\\twain_32\\ModelX\\MXImgEffect.dll");
      ASSERT_NE(library_, nullptr);
      log_ = reinterpret_cast<const char*(WINAPI*)()>(GetProcAddress(library_, "ImgEffect_CallLog"));
      reset_ = reinterpret_cast<void(WINAPI*)()>(GetProcAddress(library_, "ImgEffect_ResetLog"));
      fail_ = reinterpret_cast<void(WINAPI*)(const char*, int)>(GetProcAddress(library_, "ImgEffect_FailNext"));
      ASSERT_TRUE(log_ && reset_ && fail_);
    }
  }
  // library_ is still null when Install was only called without a fixture. The function pointers
  // below lead into the library and are dead once it is freed.
  void TearDown() override {
    if (library_) FreeLibrary(library_);
    CoreTest::TearDown();
  }
  HMODULE library_ = nullptr;
  const char*(WINAPI* log_)() = nullptr;
  void(WINAPI* reset_)() = nullptr;
  void(WINAPI* fail_)(const char*, int) = nullptr;
};

// One run of ApplyAdvancedEffects: the settings that go in, the exact log text expected and the
// value returned. The log lists the calls in order, each ended by a semicolon, so an extra,
// missing or reordered call fails the row.
struct EffectsCase {
  const char* name;
  int colorMode;
  // Changes made on top of the defaults from Record, or null for none. It is a plain function
  // pointer, so the lambdas in the table cannot capture anything.
  void (*set)(AdvancedSetting&);
  bool remap;
  const char* failing;  // export answering 7, or null
  const char* calls;
  int result;
};

// Starts from settings that ask for no change. Gamma is stored in tenths: 10 is 1.0 and 18 reaches
// the library as 1.8. At 10 the grey and colour modes leave the gamma call out, while black and
// white without halftone still makes it. The threshold 72 is the one that remaps to 183.
NewUIParameter Record(const EffectsCase& c) {
  NewUIParameter p{};
  p.basicsetting.iColorMode = c.colorMode;
  p.advancedsetting.iGamma = 10;
  p.advancedsetting.iThreshold = 72;
  if (c.set) c.set(p.advancedsetting);
  return p;
}

TEST_F(RecordedImgEffect, AdvancedSettingsBecomeTheirCallsInOrder) {
  Install(FIXTURE_IMGEFFECT_RECORDING);
  const EffectsCase cases[] = {
      {"black and white, remapped threshold", 0, nullptr, true, nullptr,
       "ChangeToGray_Preview();SetGrayPreviewFlag(1);ChangeGamma(1);SetGrayPreviewFlag(0);Theashold_Preview(183);", 0},
      {"black and white, threshold as stored", 0, [](AdvancedSetting& a) { a.iThreshold = 128; }, false, nullptr,
       "ChangeToGray_Preview();SetGrayPreviewFlag(1);ChangeGamma(1);SetGrayPreviewFlag(0);Theashold_Preview(128);", 0},
      {"black and white, halftone", 0, [](AdvancedSetting& a) { a.iHalftone = 1, a.iGamma = 20; }, true, nullptr,
       "ChangeToGray_Preview();Halftone_Preview();", 0},
      {"grey, nothing to apply", 1, nullptr, false, nullptr,
       "ChangeToGray_Preview();SetGrayPreviewFlag(1);SetGrayPreviewFlag(0);", 0},
      {"colour, nothing to apply", 2, nullptr, false, nullptr, "SetGrayPreviewFlag(0);", 2},
      {"colour, everything", 2,
       [](AdvancedSetting& a) {
         // The index of a curve, brightness or contrast entry is its position in the logged call:
         // iCurve[2] = 2 shows up as the third number of ColorCurse_Ajust. The order of these
         // assignments has no bearing on the order of the calls.
         a.iDescreen = 1, a.iGamma = 18, a.iFadeCorrect = 2, a.iCurve[0] = 1, a.iCurve[2] = 2, a.iBright[0] = 10,
         a.iContrast[3] = -20;
       },
       false, nullptr,
       "Descreen();SetGrayPreviewFlag(0);ChangeGamma(1.8);CorrectFading(2);ColorCurse_Ajust(1,0,2,0);"
       "Change_BrightAndConsent(10,0,0,0;0,0,0,-20);",
       0},
      {"grey takes no fading", 1, [](AdvancedSetting& a) { a.iGamma = 5, a.iFadeCorrect = 3, a.iContrast[0] = 5; },
       false, nullptr,
       "ChangeToGray_Preview();SetGrayPreviewFlag(1);ChangeGamma(0.5);SetGrayPreviewFlag(0);"
       "Change_BrightAndConsent(0,0,0,0;5,0,0,0);",
       0},
      {"colour stops at a failing gamma", 2, [](AdvancedSetting& a) { a.iGamma = 18, a.iCurve[1] = 3; }, false,
       "ChangeGamma", "SetGrayPreviewFlag(0);ChangeGamma(1.8);", 7},
      {"black and white stops at a failing grey", 0, nullptr, true, "ChangeToGray_Preview", "ChangeToGray_Preview();",
       7},
      {"the curve's failure is passed up", 2, [](AdvancedSetting& a) { a.iCurve[1] = 3, a.iBright[2] = 1; }, false,
       "ColorCurse_Ajust", "SetGrayPreviewFlag(0);ColorCurse_Ajust(0,3,0,0);", 7},
  };
  for (const EffectsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied and the failure armed before the helper runs, so each row sees its own
    // calls only. Image and helper are new for each row as well. A failing row's log ends with the
    // export that answered 7: no later effect is tried, and the 7 is returned unchanged.
    reset_();
    if (c.failing) fail_(c.failing, 7);
    Image img(4, 6, 24, 3);
    ImgEffectHelper fx;
    EXPECT_EQ(fx.ApplyAdvancedEffects(img.info, img.px.data(), Record(c), c.remap), c.result);
    EXPECT_EQ(std::string(log_()), c.calls);
  }
}

TEST_F(RecordedImgEffect, AMissingLibraryOrExportChangesNothing) {
  Install(nullptr);
  Image img(4, 6, 24, 3);
  const Bytes before = img.px;
  {
    // This helper lives in its own block and is gone before the library is installed further down;
    // a second one is then built to find it.
    ImgEffectHelper fx;
    EXPECT_FALSE(fx.IsLoaded());
    NewUIParameter p = Record({"", 2, [](AdvancedSetting& a) { a.iGamma = 18; }, false, nullptr, "", 0});
    // Gamma 18 gives the colour mode something to apply, and black and white has its grey
    // conversion to make, so both runs need the library.
    EXPECT_EQ(fx.ApplyAdvancedEffects(img.info, img.px.data(), p, false), kImgEffectNotLoaded);
    p.basicsetting.iColorMode = 0;
    EXPECT_EQ(fx.ApplyAdvancedEffects(img.info, img.px.data(), p, true), kImgEffectNotLoaded);
    EffectStatistics s{};
    EXPECT_EQ(fx.ImgEffect_GetHistogramData(&s, img.info, img.px.data()), kImgEffectNotLoaded);
    EXPECT_EQ(s.total, 0u);
    BYTE table[256] = {1, 2, 3};
    EXPECT_EQ(fx.ImgEffect_Curve_BrightAndConsent(50, 50, table), kImgEffectNotLoaded);
    EXPECT_EQ(table[2], 3);
    // It returns nothing to check; the call just has to come back without a library.
    fx.ImgEffect_SetGrayPreviewFlag(1);
    EXPECT_EQ(fx.ImgEffect_RotationImg(180, img.info, img.px.data(), img.info, img.px.data()), kImgEffectNotLoaded);
  }
  EXPECT_EQ(img.px, before);

  // A library without ChangeGamma (nor SetGrayPreviewFlag, which is skipped silently).
  Install(FIXTURE_IMGEFFECT_NOGAMMA);
  ImgEffectHelper fx;
  ASSERT_TRUE(fx.IsLoaded());
  reset_();
  // In black and white the grey conversion comes first and succeeds, then the missing gamma export
  // ends the run. The log therefore stops after one call and the threshold is never applied.
  NewUIParameter p = Record({"", 0, nullptr, true, nullptr, "", 0});
  EXPECT_EQ(fx.ApplyAdvancedEffects(img.info, img.px.data(), p, true), kImgEffectNoExport);
  EXPECT_STREQ(log_(), "ChangeToGray_Preview();");
  EXPECT_EQ(fx.ImgEffect_ChangeGamma(img.info, img.px.data(), 2.0f), kImgEffectNoExport);
}

TEST(PreviewThreshold, RemapsOntoThePreviewScale) {
  // The expected values lie on two straight lines that meet at 72 -> 183. Half of 72 gives 91.5,
  // rounded to 92; 128 lies 56 of the remaining 183 steps further on, so 183 + 56 * 72 / 183 =
  // 205. Inputs outside 0..255 are held to the ends.
  const std::pair<int, int> cases[] = {{0, 0}, {72, 183}, {128, 205}, {255, 255}, {36, 92}, {-10, 0}, {400, 255}};
  for (auto [t, mapped] : cases) EXPECT_EQ(RemapPreviewThreshold(t), mapped) << t;
}

}  // namespace
