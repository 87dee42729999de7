// The built-in colour transfer: ink of the primaries, the transfer choice, each adjustment at its
// ends and middle, the saturation boost against a model of what it does, and the colour cache
// (same results as computing every colour, bounded size, sound chains, a failed allocation).
#include <raster/colortransfer.h>

#include <gtest/gtest.h>
#include <winplat/memory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

DWORD Pixel(BYTE red, BYTE green, BYTE blue, BYTE tag = 0) {
  return static_cast<DWORD>(tag) << 24 | static_cast<DWORD>(red) << 16 | static_cast<DWORD>(green) << 8 | blue;
}

struct Ink {
  int y, m, c, k;
  bool operator==(const Ink&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ink& i) {
  return os << "Y" << i.y << " M" << i.m << " C" << i.c << " K" << i.k;
}

std::vector<Ink> Convert(ColorTransferState& cs, const std::vector<DWORD>& pixels, PFN_COLORTRANSFER transfer) {
  std::vector<BYTE> ink(pixels.size() * 4, 0xAB);
  EXPECT_EQ(transfer(&cs, pixels.data(), ink.data(), static_cast<WORD>(pixels.size()), 1), 1);
  std::vector<Ink> out;
  for (size_t i = 0; i < pixels.size(); ++i)
    out.push_back({ink[4 * i], ink[4 * i + 1], ink[4 * i + 2], ink[4 * i + 3]});
  return out;
}

Ink Convert(ColorTransferState& cs, DWORD pixel, PFN_COLORTRANSFER transfer) {
  return Convert(cs, std::vector<DWORD>{pixel}, transfer)[0];
}

struct Settings {
  WORD brightness = 50, contrast = 50, saturation = 50;
  WORD gain[3] = {50, 50, 50};  // blue, green, red
};

PageInfo Page(const Settings& s, WORD mode = COLOR_TRANSFER_ADJUSTED) {
  PageInfo page{};
  page.wColorTransferMode = mode;
  page.wBrightness = s.brightness;
  page.wContrast = s.contrast;
  page.wSaturation = s.saturation;
  for (int i = 0; i < 3; ++i) page.awChannelGain[i] = s.gain[i];
  return page;
}

class ColorTransfer : public testing::Test {
 protected:
  void TearDown() override {
    winplat::clear_allocation_failure();
    ColorCacheCtrl(&cs_, 3, 0);
  }
  // The page set-up and the first band end of a page.
  void SetUpPage(const Settings& s, WORD mode = COLOR_TRANSFER_ADJUSTED, BYTE mono = 0) {
    ColorPageSetup(&cs_, Page(s, mode), mono);
    SelectColorTransfer(&cs_, mode, mono);
  }
  Ink Band(DWORD pixel) { return Convert(cs_, pixel, ColorTransferBand); }

  ColorTransferState cs_{};
};

// The boost as a colour operation: the smallest channel stays, the largest rises by the boost
// (to 255 at most), and the middle one keeps its place between them.
void ModelBoost(const int x[3], int boost, double out[3]) {
  const int lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
  if (lo == hi) {
    for (int i = 0; i < 3; ++i) out[i] = x[i];
    return;
  }
  const int top = std::min(255, hi + boost);
  for (int i = 0; i < 3; ++i) out[i] = lo + (x[i] - lo) * double(top - lo) / (hi - lo);
}

// The largest and the smallest channel come out exactly as the model has them; the middle one
// within the hue's resolution (a 256th of the circle, about a 25th of the channels' spread).
void ExpectNearModel(const int x[3], const int got[3], int boost) {
  double model[3];
  ModelBoost(x, boost, model);
  const int lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
  const int top = std::min(255, hi + boost);
  for (int i = 0; i < 3; ++i) {
    const double tolerance = x[i] == hi || x[i] == lo ? 0 : 1 + (top - lo) / 25.0;
    ASSERT_LE(std::abs(got[i] - model[i]), tolerance)
        << "boost " << boost << " colour " << x[0] << "," << x[1] << "," << x[2] << " channel " << i;
  }
}

std::vector<DWORD> RandomPixels(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<DWORD> pixels(n);
  for (DWORD& p : pixels) p = rng();  // random tags too: they must not matter
  return pixels;
}

// ---- Ink of plain colours ----------------------------------------------------------------------------

TEST_F(ColorTransfer, PrimariesGiveTheirInks) {
  struct Case {
    const char* name;
    DWORD pixel;
    Ink ink;
  };
  const Case cases[] = {
      {"red", Pixel(255, 0, 0), {255, 255, 0, 0}},
      {"green", Pixel(0, 255, 0), {255, 0, 255, 0}},
      {"blue", Pixel(0, 0, 255), {0, 255, 255, 0}},
      {"cyan", Pixel(0, 255, 255), {0, 0, 255, 0}},
      {"magenta", Pixel(255, 0, 255), {0, 255, 0, 0}},
      {"yellow", Pixel(255, 255, 0), {255, 0, 0, 0}},
      {"white", Pixel(255, 255, 255), {0, 0, 0, 0}},
      {"paper", 0xFFFFFFFFu, {0, 0, 0, 0}},
      {"black", Pixel(0, 0, 0), {0, 0, 0, 255}},
      {"grey", Pixel(128, 128, 128), {0, 0, 0, 127}},
      {"dark red, tag 1", Pixel(200, 40, 40, 1), {160, 160, 0, 55}},
  };
  SetUpPage(Settings{});
  ASSERT_EQ(cs_.pfnColorTransfer, ColorTransferPlain) << "all settings neutral: the plain transfer";
  for (const Case& c : cases) {
    EXPECT_EQ(Band(c.pixel), c.ink) << c.name;
    // The adjusted transfer with neutral settings (mode 2 keeps it) gives the same inks.
    EXPECT_EQ(Convert(cs_, c.pixel, ColorTransferAdjusted), c.ink) << c.name;
  }
}

// Bands of every small width and a wide one, as four-pixel blocks and a rest: each ink is grey
// component replacement written out, whatever the tag.
TEST_F(ColorTransfer, PlainInksFollowTheRuleAtEveryWidth) {
  SetUpPage(Settings{});
  for (WORD width : {1, 2, 3, 4, 5, 7, 8, 9, 13, 1001}) {
    const std::vector<DWORD> pixels = RandomPixels(size_t(width) * 2, width);
    std::vector<BYTE> ink(pixels.size() * 4, 0xEE);
    ASSERT_EQ(ColorTransferPlain(&cs_, pixels.data(), ink.data(), width, 2), 1);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int b0 = int(pixels[i] & 0xFF), b1 = int(pixels[i] >> 8 & 0xFF), b2 = int(pixels[i] >> 16 & 0xFF);
      const int top = std::max({b0, b1, b2});
      const BYTE want[4] = {BYTE(top - b0), BYTE(top - b1), BYTE(top - b2), BYTE(255 - top)};
      ASSERT_EQ(0, memcmp(&ink[i * 4], want, 4)) << "width " << width << " pixel " << i;
    }
  }
}

TEST_F(ColorTransfer, GreyJobWritesOneGreyFourTimes) {
  struct Case {
    DWORD pixel;
    int k;
  };
  // Grey weights 0.30 red, 0.59 green, 0.11 blue.
  const Case cases[] = {{Pixel(255, 255, 255), 0}, {Pixel(0, 0, 0), 255},        {Pixel(255, 0, 0), 255 - 76},
                        {Pixel(0, 255, 0), 255 - 150}, {Pixel(0, 0, 255), 255 - 28}, {Pixel(100, 100, 100), 155}};
  for (WORD mode : {WORD(0), WORD(COLOR_TRANSFER_ADJUSTED), WORD(COLOR_TRANSFER_KEEP)}) {
    SetUpPage(Settings{}, mode, /*mono=*/1);
    for (const Case& c : cases) EXPECT_EQ(Band(c.pixel), (Ink{c.k, c.k, c.k, c.k})) << "mode " << mode;
  }
}

TEST(GreyWeights, RowsAndSums) {
  const WORD red[] = {0, 77, 154, 230, 307, 384}, green[] = {0, 151, 302, 453, 604, 755},
             blue[] = {0, 28, 56, 85, 113, 141};
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(g_awGreyWeightRed[v], red[v]);
    EXPECT_EQ(g_awGreyWeightGreen[v], green[v]);
    EXPECT_EQ(g_awGreyWeightBlue[v], blue[v]);
  }
  EXPECT_EQ(g_awGreyWeightRed[255], 19584);
  EXPECT_EQ(g_awGreyWeightGreen[255], 38515);
  EXPECT_EQ(g_awGreyWeightBlue[255], 7181);
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(g_awGreyWeightRed[v] + g_awGreyWeightGreen[v] + g_awGreyWeightBlue[v], 256 * v) << v;
    EXPECT_LE(std::abs(g_awGreyWeightRed[v] - 76.8 * v), 0.5) << v;
    EXPECT_LE(std::abs(g_awGreyWeightGreen[v] - 151.04 * v), 0.5) << v;
  }
}

// ---- The transfer choice ---------------------------------------------------------------------------

TEST_F(ColorTransfer, TransferFollowsPageModeAndSettings) {
  Settings neutral, brighter, saturated;
  brighter.brightness = 60;
  saturated.saturation = 75;
  struct Case {
    Settings settings;
    WORD mode;
    PFN_COLORTRANSFER expected;
  };
  const Case cases[] = {
      {neutral, COLOR_TRANSFER_ADJUSTED, ColorTransferPlain},
      {brighter, COLOR_TRANSFER_ADJUSTED, ColorTransferAdjusted},
      {saturated, COLOR_TRANSFER_ADJUSTED, ColorTransferAdjusted},
      {neutral, COLOR_TRANSFER_KEEP, ColorTransferAdjusted},  // kept from the page set-up
      {brighter, 0, ColorTransferPlain},
      {saturated, 3, ColorTransferPlain},
  };
  for (const Case& c : cases) {
    SetUpPage(c.settings, c.mode);
    EXPECT_EQ(cs_.pfnColorTransfer, c.expected) << "mode " << c.mode;
  }
  // A gain away from neutral also asks for the adjusted transfer.
  Settings bluer;
  bluer.gain[0] = 51;
  SetUpPage(bluer);
  EXPECT_EQ(cs_.pfnColorTransfer, ColorTransferAdjusted);
  // Before any page set-up a band still converts, on neutral tables.
  ColorTransferState fresh{};
  EXPECT_EQ(Convert(fresh, Pixel(255, 0, 0), ColorTransferBand), (Ink{255, 255, 0, 0}));
  fresh.bMonoJob = 1;
  EXPECT_EQ(Convert(fresh, Pixel(128, 128, 128), ColorTransferAdjusted), (Ink{127, 127, 127, 127}));
}

// ---- Contrast and brightness -------------------------------------------------------------------------

std::vector<int> Tone(ColorTransferState& cs, int brightness, int contrast) {
  ColorAdjustInit(&cs);
  ColorAdjustSetup(&cs, 50, 50, 50, brightness, contrast);
  return std::vector<int>(cs.abTone, cs.abTone + 256);
}

TEST_F(ColorTransfer, ContrastAtItsEndsAndMiddle) {
  // Neutral: the identity.
  std::vector<int> tone = Tone(cs_, 50, 50);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(tone[i], i);

  // Highest: 124 entries clipped at each end, the slope over entries 124..131; 100 acts as 99.
  tone = Tone(cs_, 50, 100);
  EXPECT_EQ(tone, Tone(cs_, 50, 99));
  for (int i = 0; i < 124; ++i) ASSERT_EQ(tone[i], 0) << i;
  for (int i = 132; i < 256; ++i) ASSERT_EQ(tone[i], 255) << i;
  EXPECT_TRUE(std::is_sorted(tone.begin(), tone.end()));
  EXPECT_GT(tone[128], 0);
  EXPECT_LT(tone[128], 255);

  // Lowest: the table runs from 84 to 170 (0 acts as 1); paper and black stay.
  tone = Tone(cs_, 50, 0);
  EXPECT_EQ(tone, Tone(cs_, 50, 1));
  EXPECT_EQ(tone[0], 0);
  EXPECT_EQ(tone[1], 84);
  EXPECT_EQ(tone[254], 170);
  EXPECT_EQ(tone[255], 255);
  EXPECT_TRUE(std::is_sorted(tone.begin() + 1, tone.end() - 1));

  // Between: a flatter line that keeps the middle in the middle, and a steeper one.
  tone = Tone(cs_, 50, 25);
  EXPECT_GT(tone[1], 50);
  EXPECT_LT(tone[254], 205);
  EXPECT_NEAR(tone[128], 128, 1);
  tone = Tone(cs_, 50, 75);
  EXPECT_EQ(tone[62], 0);
  EXPECT_EQ(tone[193], 255);
  EXPECT_NEAR(tone[128], 128, 1);
}

TEST_F(ColorTransfer, BrightnessAtItsEndsAndMiddle) {
  struct Case {
    int brightness, shift;
  };
  // The shift is (brightness - 50) x 128 / 50, truncated toward zero.
  const Case cases[] = {{0, -128}, {49, -2}, {50, 0}, {51, 2}, {100, 128}};
  for (const Case& c : cases) {
    const std::vector<int> tone = Tone(cs_, c.brightness, 50);
    EXPECT_EQ(tone[0], 0) << c.brightness;
    EXPECT_EQ(tone[255], 255) << c.brightness;
    for (int i = 1; i < 255; ++i) ASSERT_EQ(tone[i], std::clamp(i + c.shift, 0, 255)) << c.brightness << " at " << i;
  }
  // Seen through a grey job: the brightest setting lightens a dark grey.
  Settings bright;
  bright.brightness = 100;
  SetUpPage(bright, COLOR_TRANSFER_ADJUSTED, /*mono=*/1);
  EXPECT_EQ(Band(Pixel(100, 100, 100)), (Ink{27, 27, 27, 27}));
  // And with contrast and brightness together the ends still hold.
  const std::vector<int> tone = Tone(cs_, 0, 0);
  EXPECT_EQ(tone[0], 0);
  EXPECT_EQ(tone[255], 255);
  EXPECT_EQ(tone[1], 0);  // 84 - 128
}

// ---- Colour balance ----------------------------------------------------------------------------------

TEST_F(ColorTransfer, GainsScaleTheirChannel) {
  // Gain 0 about halves a channel (x 0.4988), gain 100 about doubles it (x 2.0049), 50 keeps it.
  const double low = std::pow(10.0, -0.30209999), high = std::pow(10.0, 0.30209999);
  EXPECT_NEAR(low, 0.4988, 1e-4);
  EXPECT_NEAR(high, 2.0049, 1e-4);
  ColorAdjustInit(&cs_);
  ColorAdjustSetup(&cs_, 0, 50, 100, 50, 50);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(cs_.abChannel[0][i], static_cast<int>(i * low + 0.5)) << i;
    ASSERT_EQ(cs_.abChannel[1][i], i) << i;
    ASSERT_EQ(cs_.abChannel[2][i], std::min(255, static_cast<int>(i * high + 0.5))) << i;
  }
  // The middle of the scale: 10^(0.3021 x 25 / 50) = 1.4159.
  ColorAdjustSetup(&cs_, 75, 50, 50, 50, 50);
  EXPECT_EQ(cs_.abChannel[0][100], 142);
  // The gains work on the tone table, brightness included.
  ColorAdjustSetup(&cs_, 0, 50, 50, 100, 50);
  EXPECT_EQ(cs_.abChannel[0][100], static_cast<int>(228 * low + 0.5));

  // Through the transfer: less blue prints as more yellow, more blue as less.
  struct Case {
    int channel;
    WORD gain;
    DWORD pixel;
    Ink ink;
  };
  const Case cases[] = {
      {0, 0, Pixel(255, 255, 255), {128, 0, 0, 0}},
      {1, 0, Pixel(255, 255, 255), {0, 128, 0, 0}},
      {2, 0, Pixel(255, 255, 255), {0, 0, 128, 0}},
      {0, 100, Pixel(100, 100, 100), {0, 100, 100, 55}},
      {2, 100, Pixel(100, 100, 100), {100, 100, 0, 55}},
  };
  for (const Case& c : cases) {
    Settings s;
    s.gain[c.channel] = c.gain;
    SetUpPage(s);
    ASSERT_EQ(cs_.pfnColorTransfer, ColorTransferAdjusted);
    EXPECT_EQ(Band(c.pixel), c.ink) << "channel " << c.channel << " gain " << c.gain;
  }
}

TEST_F(ColorTransfer, SetupRebuildsOnlyForNewValues) {
  ColorAdjustSetup(&cs_, 50, 50, 50, 70, 50);
  cs_.abTone[128] = 7;  // a mark that only a rebuild removes
  ColorAdjustSetup(&cs_, 50, 50, 50, 70, 50);
  EXPECT_EQ(cs_.abTone[128], 7);
  ColorAdjustSetup(&cs_, 50, 50, 51, 70, 50);
  EXPECT_EQ(cs_.abTone[128], 128 + 51);
  // Values from outside the 0..100 range act as the nearest end.
  ColorAdjustSetup(&cs_, 65535, 50, 50, 65535, 65535);
  EXPECT_EQ(cs_.awGain[0], 100);
  EXPECT_EQ(cs_.lBrightness, 100);
  EXPECT_EQ(cs_.lContrast, 100);
  EXPECT_EQ(cs_.abChannel[0][200], 255);
}

// ---- Saturation ---------------------------------------------------------------------------------------

TEST_F(ColorTransfer, SaturationBoostRaisesTheLargestChannel) {
  // The boost in value steps; below 50 it raises the largest channel too (only 50 is neutral).
  const struct {
    WORD saturation;
    int boost;
  } boosts[] = {{0, 0}, {25, 64}, {49, 125}, {51, 130}, {75, 192}, {99, 253}, {100, 255}};
  for (const auto& b : boosts) EXPECT_EQ(SaturationBoost(b.saturation), b.boost) << b.saturation;

  std::mt19937 rng(7);
  for (WORD saturation : {WORD(0), WORD(25), WORD(75), WORD(100)}) {
    ColorTransferState cs{};
    ColorCacheCtrl(&cs, 1, saturation);
    ASSERT_TRUE(cs.bCacheEnabled);
    const int boost = SaturationBoost(saturation);
    for (int n = 0; n < 3000; ++n) {
      const DWORD v = rng();
      BYTE p = BYTE(v), q = BYTE(v >> 8), r = BYTE(v >> 16);
      const int x[3] = {p, q, r};
      ColorCacheLookup(&cs, p, q, r);
      const int got[3] = {p, q, r};
      ASSERT_NO_FATAL_FAILURE(ExpectNearModel(x, got, boost));
      if (saturation == 100 && std::min({x[0], x[1], x[2]}) != std::max({x[0], x[1], x[2]})) {
        ASSERT_EQ(std::max({got[0], got[1], got[2]}), 255);
      }
    }
    ColorCacheCtrl(&cs, 3, 0);
  }
}

TEST_F(ColorTransfer, GreysNeverChangeUnderTheBoost) {
  for (WORD saturation : {WORD(0), WORD(30), WORD(100)}) {
    ColorCacheCtrl(&cs_, 1, saturation);
    for (int v = 0; v < 256; ++v) {
      BYTE p = BYTE(v), q = BYTE(v), r = BYTE(v);
      ColorCacheLookup(&cs_, p, q, r);
      ASSERT_TRUE(p == v && q == v && r == v) << v;
    }
  }
  // Through the transfer at full saturation: paper stays without ink, a grey stays a grey.
  Settings s;
  s.saturation = 100;
  SetUpPage(s);
  EXPECT_EQ(Band(0xFFFFFFFFu), (Ink{0, 0, 0, 0}));
  EXPECT_EQ(Band(Pixel(90, 90, 90)), (Ink{0, 0, 0, 165}));
  // A dark red becomes a full red; a dull one keeps its grey part.
  EXPECT_EQ(Band(Pixel(150, 0, 0)), (Ink{255, 255, 0, 0}));
  EXPECT_EQ(Band(Pixel(150, 50, 50)), (Ink{205, 205, 0, 0}));
}

TEST(ColorConversions, RoundTripWithoutBoostKeepsTheColour) {
  // Every colour whose channels are multiples of 5 comes back as the model has it.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) {
        const BYTE pixel[4] = {BYTE(r), BYTE(g), BYTE(b), 0x5A};
        BYTE hsv[3], back[4] = {0, 0, 0, 0x77};
        RgbToHsv(pixel, hsv, 1, 0);
        HsvToRgb(hsv, back, 1);
        const int x[3] = {r, g, b}, got[3] = {back[0], back[1], back[2]};
        ASSERT_NO_FATAL_FAILURE(ExpectNearModel(x, got, 0));
        ASSERT_EQ(back[3], 0x77) << "the fourth byte is not touched";
      }
  // Several pixels in one call: strides of four and three bytes.
  const BYTE pixels[8] = {255, 0, 0, 0, 0, 0, 255, 0};
  BYTE triples[6], back[8] = {};
  RgbToHsv(pixels, triples, 2, 0);
  HsvToRgb(triples, back, 2);
  EXPECT_EQ(std::vector<BYTE>(back, back + 3), std::vector<BYTE>(pixels, pixels + 3));
  EXPECT_EQ(std::vector<BYTE>(back + 4, back + 7), std::vector<BYTE>(pixels + 4, pixels + 7));
}

// ---- The colour cache ---------------------------------------------------------------------------------

// Every entry in use sits in exactly one chain, the chain of its key's bucket.
void ExpectSoundCache(const ColorTransferState& cs) {
  std::vector<int> seen(COLOR_CACHE_ENTRIES, 0);
  LONG reached = 0;
  for (LONG b = 0; b < COLOR_CACHE_BUCKETS; ++b)
    for (LONG i = cs.plBuckets[b]; i != COLOR_CACHE_NONE; i = cs.pEntries[i].lNext) {
      ASSERT_TRUE(i >= 0 && i < cs.lEntriesUsed) << "bucket " << b;
      ASSERT_EQ(seen[i]++, 0) << "entry " << i << " twice (a cycle or a shared tail)";
      const BYTE* k = cs.pEntries[i].abKey;
      ASSERT_EQ(((k[0] << 8) + (k[0] >> 4) + (k[1] << 4) + k[2]) & 0xFFF, b);
      ++reached;
    }
  EXPECT_EQ(reached, cs.lEntriesUsed);
}

TEST_F(ColorTransfer, CachedEqualsUncachedOnRandomColours) {
  for (WORD saturation : {WORD(0), WORD(20), WORD(75), WORD(100)}) {
    ColorTransferState cached{}, uncached{};
    ASSERT_EQ(ColorCacheCtrl(&cached, 1, saturation), 1);
    uncached.wSaturation = saturation;  // enabled, without blocks: every colour computed
    uncached.bCacheEnabled = 1;
    std::mt19937 rng(saturation + 1);
    std::vector<DWORD> colours(10000);
    for (DWORD& c : colours) c = rng() & 0xFFFFFF;
    // Twice: the second pass meets hits, reused chain ends and evicted entries.
    for (int pass = 0; pass < 2; ++pass)
      for (DWORD c : colours) {
        BYTE a[3] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)}, b[3] = {a[0], a[1], a[2]};
        ColorCacheLookup(&cached, a[0], a[1], a[2]);
        ColorCacheLookup(&uncached, b[0], b[1], b[2]);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << std::hex << c << " pass " << pass;
      }
    EXPECT_EQ(cached.lEntriesUsed, COLOR_CACHE_MAX_USED);
    ExpectSoundCache(cached);

    // Whole bands, colour and grey job, adjusted transfer with gains.
    ColorAdjustSetup(&cached, 40, 55, 70, 45, 60);
    ColorAdjustSetup(&uncached, 40, 55, 70, 45, 60);
    const std::vector<DWORD> band = RandomPixels(10000, saturation);
    for (BYTE mono : {BYTE(0), BYTE(1)}) {
      cached.bMonoJob = uncached.bMonoJob = mono;
      EXPECT_EQ(Convert(cached, band, ColorTransferAdjusted), Convert(uncached, band, ColorTransferAdjusted));
    }
    ExpectSoundCache(cached);
    ColorCacheCtrl(&cached, 3, 0);
  }
}

TEST_F(ColorTransfer, CacheStopsGrowingAtItsLimit) {
  ASSERT_EQ(ColorCacheCtrl(&cs_, 1, 80), 1);
  ColorTransferState reference{};
  reference.bCacheEnabled = 1;
  reference.wSaturation = 80;
  // Distinct colours: blue i % 256, green i / 256, red 1.
  auto lookup = [&](int i) {
    BYTE p = BYTE(i), q = BYTE(i >> 8), r = 1, a = p, b = q, c = r;
    ColorCacheLookup(&cs_, p, q, r);
    ColorCacheLookup(&reference, a, b, c);
    EXPECT_TRUE(p == a && q == b && r == c) << i;
  };
  for (int i = 2; i < 2 + COLOR_CACHE_MAX_USED; ++i) lookup(i);
  EXPECT_EQ(cs_.lEntriesUsed, COLOR_CACHE_MAX_USED);
  lookup(5000);  // the 2,048th colour reuses an entry
  EXPECT_EQ(cs_.lEntriesUsed, COLOR_CACHE_MAX_USED);
  ExpectSoundCache(cs_);

  // Code 2 empties it, a new page set-up empties it, code 3 frees it.
  ColorCacheCtrl(&cs_, 2, 0);
  EXPECT_EQ(cs_.lEntriesUsed, 0);
  lookup(7);
  ColorCacheCtrl(&cs_, 1, 60);
  EXPECT_EQ(cs_.lEntriesUsed, 0);
  EXPECT_EQ(cs_.wSaturation, 60);
  ColorCacheCtrl(&cs_, 3, 0);
  EXPECT_EQ(cs_.plBuckets, nullptr);
  EXPECT_EQ(cs_.pEntries, nullptr);
  EXPECT_FALSE(cs_.bCacheEnabled);
  // Saturation 50: nothing is allocated and nothing is boosted.
  ColorCacheCtrl(&cs_, 1, 50);
  EXPECT_EQ(cs_.plBuckets, nullptr);
  EXPECT_FALSE(cs_.bCacheEnabled);
}

TEST_F(ColorTransfer, FailedCacheAllocationComputesWithoutIt) {
  Settings s;
  s.saturation = 70;
  s.gain[1] = 60;
  const std::vector<DWORD> band = RandomPixels(10000, 3);
  SetUpPage(s);
  ASSERT_NE(cs_.plBuckets, nullptr);
  const std::vector<Ink> expected = Convert(cs_, band, ColorTransferBand);
  ColorCacheCtrl(&cs_, 3, 0);

  // Either of the two blocks can fail; the other is then given back too.
  for (uint64_t failing : {1u, 2u}) {
    winplat::fail_nth_allocation(failing);
    EXPECT_EQ(ColorPageSetup(&cs_, Page(s), 0), 0) << failing;
    winplat::clear_allocation_failure();
    SelectColorTransfer(&cs_, COLOR_TRANSFER_ADJUSTED, 0);
    EXPECT_EQ(cs_.plBuckets, nullptr);
    EXPECT_EQ(cs_.pEntries, nullptr);
    EXPECT_EQ(cs_.hBuckets, nullptr);
    EXPECT_EQ(cs_.hEntries, nullptr);
    EXPECT_TRUE(cs_.bCacheEnabled);
    EXPECT_EQ(Convert(cs_, band, ColorTransferBand), expected) << failing;
    ColorCacheCtrl(&cs_, 3, 0);
  }
}

TEST_F(ColorTransfer, WorkerCopyGetsItsOwnCache) {
  Settings s;
  s.saturation = 90;
  SetUpPage(s);
  const std::vector<DWORD> band = RandomPixels(3000, 11);
  const std::vector<Ink> expected = Convert(cs_, band, ColorTransferBand);

  ColorTransferState copy;
  memcpy(&copy, &cs_, sizeof copy);  // as the band worker copies the job context
  ASSERT_EQ(ColorCacheDetach(&copy), 1);
  EXPECT_NE(copy.plBuckets, nullptr);
  EXPECT_NE(copy.plBuckets, cs_.plBuckets);
  EXPECT_NE(copy.pEntries, cs_.pEntries);
  EXPECT_EQ(copy.lEntriesUsed, 0);
  EXPECT_EQ(Convert(copy, band, ColorTransferBand), expected);
  ExpectSoundCache(cs_);  // the original's cache was not written through the copy
  ColorCacheCtrl(&copy, 3, 0);

  // A copy whose own allocation fails computes without a cache.
  memcpy(&copy, &cs_, sizeof copy);
  winplat::fail_nth_allocation(1);
  EXPECT_EQ(ColorCacheDetach(&copy), 0);
  winplat::clear_allocation_failure();
  EXPECT_EQ(copy.plBuckets, nullptr);
  EXPECT_EQ(Convert(copy, band, ColorTransferBand), expected);
}

}  // namespace
