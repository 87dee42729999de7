// The built-in page corrections: conversions, automatic crop, skew measurement and rotation, and
// the margin whitening of image bands. Skewed pages are made here by a rotation of the test's own
// and the residual skew is measured independently, from the dark pixels of a ruled line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imgeffect.h"
#include "testpages.h"

namespace {

using namespace testpages;

// ---- conversions -----------------------------------------------------------------------------

TEST(PixelConversions, BitsRoundTripThroughBytesForEveryWidth) {
  for (int width = 1; width <= 17; ++width) {
    SCOPED_TRACE(width);
    const int height = 3, stride = (width + 7) / 8;
    Bytes bw(static_cast<size_t>(stride * height));
    for (size_t i = 0; i < bw.size(); ++i) bw[i] = static_cast<BYTE>(0x5B * (i + 1) + width);
    for (int y = 0; y < height; ++y)  // the padding bits of a row are zero
      bw[static_cast<size_t>(y * stride + stride - 1)] &= static_cast<BYTE>(0xFF << (stride * 8 - width));
    Bytes gray(static_cast<size_t>(width * height), 7), back(bw.size(), 0xEE);
    BwToGray(bw.data(), gray.data(), width, height);
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(gray[static_cast<size_t>(x)], (bw[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1) << x;
    GrayToBW(gray.data(), back.data(), width, height);
    EXPECT_EQ(back, bw);
  }
}

TEST(PixelConversions, DocumentedValues) {
  const BYTE bits[] = {0xA0};
  BYTE gray[3] = {9, 9, 9};
  BwToGray(bits, gray, 3, 1);
  EXPECT_EQ(Bytes(gray, gray + 3), (Bytes{1, 0, 1}));
  const BYTE nine[] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  BYTE packed[4] = {};
  GrayToBW(nine, packed, 9, 2);  // two bytes per row
  EXPECT_EQ(Bytes(packed, packed + 4), (Bytes{0xA0, 0x80, 0x00, 0x80}));
  const BYTE rgb[] = {200, 10, 90, 5, 6, 7, 255, 255, 254};
  BYTE g[3] = {};
  RgbToGray(rgb, g, 3, 1);
  EXPECT_EQ(Bytes(g, g + 3), (Bytes{10, 5, 254}));
}

TEST(PixelConversions, TrigTablesRoundDownWithinOneUnit) {
  for (int i = 0; i < 360; ++i) {
    const double t = (i + 1) * M_PI / 180.0;
    EXPECT_NEAR(CosTable100k[i], std::floor(100000.0 * std::cos(t)), 1.0) << i;
    EXPECT_NEAR(SinTable100k[i], std::floor(100000.0 * std::sin(t)), 1.0) << i;
  }
  EXPECT_EQ(CosTable100k[89], 0);
  EXPECT_EQ(CosTable100k[179], -100000);
  EXPECT_EQ(CosTable100k[269], -1);
  EXPECT_EQ(CosTable100k[359], 99999);
  EXPECT_EQ(SinTable100k[89], 99999);
  EXPECT_EQ(SinTable100k[179], 0);
  EXPECT_EQ(SinTable100k[269], -100000);
  EXPECT_EQ(SinTable100k[359], -1);
}

// ---- synthetic pages -------------------------------------------------------------------------

Bytes GrayOf(const Page& p) {
  if (p.channels == 1) return p.px;
  Bytes g(static_cast<size_t>(p.w) * p.h);
  RgbToGray(p.px.data(), g.data(), p.w, p.h);
  return g;
}

// Measures the skew with auto_deskew and, when it answers, turns the page back with
// normal_rotate as the image pipeline does.
Page BuiltInDeskew(const Page& p, int dpi) {
  const Bytes g = GrayOf(p);
  const float a = auto_deskew(g.data(), p.w, p.h, p.channels == 3 ? 2 : 1, dpi);
  if (a == 0.0f) return p;
  ImgProcParam prm{p.channels == 3 ? 2 : 1, dpi, p.w, p.h, 0, 0, a};
  Page out{p.w, p.h, p.channels, normal_rotate(p.px.data(), &prm)};
  EXPECT_EQ(out.px.size(), p.px.size());
  EXPECT_EQ(prm.newImageWidth, p.w);
  EXPECT_EQ(prm.newImageHeight, p.h);
  return out;
}

// ---- deskew ----------------------------------------------------------------------------------

struct SkewCase {
  int dpi, channels;
  double deg;
  bool corrected;      // else the page is left as it was
  double residual = 1;  // the largest skew left
};

// Named by its fields: printed as raw bytes, the padding after `corrected` would be read unset.
void PrintTo(const SkewCase& c, std::ostream* os) {
  *os << c.dpi << " dpi, " << c.channels << " channel(s), " << c.deg << " degrees, "
      << (c.corrected ? "corrected within " : "left as it was, ") << c.residual;
}

class BuiltInDeskewing : public ::testing::TestWithParam<SkewCase> {};

TEST_P(BuiltInDeskewing, StraightensWithinOneDegreeInsideItsRange) {
  const SkewCase c = GetParam();
  const Page skewed = Turned(TextPage(c.dpi, c.channels), c.deg);
  ASSERT_NEAR(MeasuredSkew(skewed), c.deg, 0.3);  // the measurement itself
  const Page out = BuiltInDeskew(skewed, c.dpi);
  if (c.corrected) {
    EXPECT_LT(std::abs(MeasuredSkew(out)), c.residual);
  } else {
    EXPECT_EQ(out.px, skewed.px);
  }
}

// The detector's one-degree bins let the horizontal edges of text win at 1.5 degrees: the page is
// then left as it was, never turned further. Beyond 15 degrees it is left alone.
INSTANTIATE_TEST_SUITE_P(Angles, BuiltInDeskewing,
                         ::testing::Values(SkewCase{150, 1, -9, true}, SkewCase{150, 1, -4, true},
                                           SkewCase{150, 1, -1.5, true, 1.6}, SkewCase{150, 1, 1.5, true, 1.6},
                                           SkewCase{150, 1, 4, true}, SkewCase{150, 1, 9, true},
                                           SkewCase{150, 3, -4, true}, SkewCase{150, 3, 9, true},
                                           SkewCase{300, 1, 4, true}, SkewCase{150, 1, 19, false},
                                           SkewCase{150, 1, 25, false}));

TEST(BuiltInDeskewing, PagesWithoutSkewInformationAnswerZero) {
  const Page blank = White(1240, 1754, 1);
  EXPECT_EQ(auto_deskew(blank.px.data(), blank.w, blank.h, 1, 150), 0.0f);
  Page solid = White(1240, 1754, 1);  // dark everywhere: no edge at all
  std::fill(solid.px.begin(), solid.px.end(), BYTE{0});
  EXPECT_EQ(auto_deskew(solid.px.data(), solid.w, solid.h, 1, 150), 0.0f);
  // Pages within the 50-pixel analysis band have nothing to measure (and nothing to divide by).
  for (int side : {1, 100, 101, 106}) {
    Page small = White(side, 400, 1);
    small.fill(0, 0, 400, side / 2, 0);
    EXPECT_EQ(auto_deskew(small.px.data(), side, 400, 1, 150), 0.0f) << side;
    EXPECT_EQ(auto_deskew(small.px.data(), 400, side, 1, 150), 0.0f) << side;
  }
  EXPECT_EQ(hough_skew_angle(nullptr, nullptr, 0, 100, 100), 0.0f);
}

TEST(BuiltInDeskewing, HoughFoldsTheDominantDirection) {
  // Points on a line whose normal lies at index i: rho = y cos + (x + 1) sin stays constant.
  auto line = [](double deg) {
    std::vector<int32_t> ys, xs;
    const double t = deg * M_PI / 180.0;
    for (int x = 0; x < 400; ++x) {
      xs.push_back(x);
      ys.push_back(static_cast<int32_t>(std::lround(200 - (x + 1) * std::tan(t))));
    }
    return std::make_pair(ys, xs);
  };
  struct {
    double normalDeg, expected;
  } cases[] = {{358, -2}, {2, 2}, {360, 0}, {16, 0}, {345, 0}};
  for (const auto& c : cases) {
    auto [ys, xs] = line(c.normalDeg);
    EXPECT_NEAR(hough_skew_angle(ys.data(), xs.data(), static_cast<int>(ys.size()), 500, 500), c.expected, 1.0)
        << c.normalDeg;
  }
}

TEST(BuiltInRotation, ZeroDegreesKeepsTheInteriorAndFillsTheRim) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const int W = 13, H = 9, bpp = mode == 2 ? 3 : 1;
    Bytes src(static_cast<size_t>(W * H * bpp));
    for (size_t i = 0; i < src.size(); ++i) src[i] = mode == 0 ? BYTE(i % 3 == 0) : BYTE(i * 37 % 251);
    ImgProcParam prm{mode, 300, W, H, 0, 0, 0.0f};
    const Bytes out = normal_rotate(src.data(), &prm);
    Bytes gray(static_cast<size_t>(W * H * bpp));
    if (mode == 0) {
      ASSERT_EQ(out.size(), static_cast<size_t>(2 * H));
      BwToGray(out.data(), gray.data(), W, H);
    } else {
      gray = out;
    }
    ASSERT_EQ(gray.size(), src.size());
    const BYTE fill = mode == 0 ? 1 : 255;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int k = 0; k < bpp; ++k) {
          const bool rim = y == 0 || y >= H - 2 || x == 0 || x >= W - 2;
          const size_t i = static_cast<size_t>((y * W + x) * bpp + k);
          EXPECT_EQ(gray[i], rim ? fill : src[i]) << y << "," << x;
        }
  }
  ImgProcParam bad{3, 300, 5, 5, 0, 0, 0.0f};
  const Bytes page(75);
  EXPECT_TRUE(normal_rotate(page.data(), &bad).empty());
}

// ---- crop ------------------------------------------------------------------------------------

TEST(BuiltInCrop, KeepsTheWholeCardAtEveryResolutionAndPlace) {
  struct {
    int dpi, channels, top, left;
  } cases[] = {{75, 1, 200, 60},  {75, 3, 60, 60},  {150, 3, 300, 150}, {150, 1, 60, 60}, {300, 1, 500, 300},
               {300, 3, 60, 60},  {300, 1, 60, 60}, {600, 1, 60, 60},   {600, 3, 900, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.channels << " channels at " << c.top << "," << c.left);
    // The glass reaches 150 pixels beyond the card (odd widths included): small pages, as only
    // the resolution picks the settings.
    Page page = White(c.left + 856 * c.dpi / 254 + 151, c.top + 540 * c.dpi / 254 + 150, c.channels);
    PutCard(page, c.dpi, c.top, c.left);
    ImgProcParam prm{c.channels == 3 ? 2 : 1, c.dpi, page.w, page.h, 0, 0, 0.0f};
    Bytes out(page.px.size(), 0xCD);
    ASSERT_EQ(auto_crop(page.px.data(), out.data(), &prm), 1);
    const size_t used = static_cast<size_t>(prm.newImageWidth) * prm.newImageHeight * c.channels;
    ASSERT_LE(used, out.size());
    out.resize(used);
    EXPECT_EQ(DarkCount(out, c.channels), DarkCount(page.px, c.channels));
    // Rows are packed: the card's corner sits at the same spot of every row band.
    const int cardW = 856 * c.dpi / 254;
    const auto first = std::find_if(out.begin(), out.end(), [](BYTE v) { return v < 128; });
    ASSERT_NE(first, out.end());
    const size_t off = static_cast<size_t>(first - out.begin());
    const size_t row = static_cast<size_t>(prm.newImageWidth) * c.channels;
    EXPECT_EQ(0, memcmp(&out[off], page.at(c.top, c.left), static_cast<size_t>(cardW * c.channels)));
    EXPECT_EQ(0, memcmp(&out[off + 10 * row], page.at(c.top + 10, c.left), static_cast<size_t>(cardW * c.channels)));
  }
}

TEST(BuiltInCrop, BlackAndWhitePagesAndUnlistedResolutions) {
  // Every pixel of a black-and-white work image counts as dark: the whole band inside the
  // 50-pixel rim is content; the second margin at 300 dpi widens it to the page's last lines.
  struct {
    int dpi, mode;
    int w, h;  // expected
  } cases[] = {{150, 0, 0, 0}, {300, 0, 0, 0}, {200, 1, 0, 0}};
  const int W = 301, H = 257;
  for (auto c : cases) {
    SCOPED_TRACE(c.dpi);
    Page page = White(c.mode == 0 ? (W + 7) / 8 : W, H, 1);
    if (c.mode == 0) std::fill(page.px.begin(), page.px.end(), BYTE{0x5A});
    else page.fill(120, 140, 121, 141, 0);
    ImgProcParam prm{c.mode, c.dpi, W, H, 0, 0, 0.0f};
    Bytes out(page.px.size());
    ASSERT_EQ(auto_crop(page.px.data(), out.data(), &prm), 1);
    const int bottom = c.dpi == 300 ? H - 1 : H - 51, right = c.dpi == 300 ? W - 1 : W - 51;
    EXPECT_EQ(prm.newImageWidth, right - 50);
    EXPECT_EQ(prm.newImageHeight, bottom - 50);
    if (c.mode == 0) {
      EXPECT_EQ(out[0], ((0x5A << 2) & 0xFF) | (0x5A >> 6));  // bits from column 50 on
    }
  }
}

TEST(BuiltInCrop, RefusesWhatItCannotCrop) {
  const int W = 400, H = 300;
  Page blank = White(W, H, 3);
  Bytes out(blank.px.size(), 0xCD);
  struct {
    const BYTE* px;
    ImgProcParam prm;
  } cases[] = {
      {blank.px.data(), {2, 75, W, H, -7, -7, 0}},  {blank.px.data(), {2, 600, W, H, -7, -7, 0}},
      {nullptr, {2, 300, W, H, -7, -7, 0}},         {blank.px.data(), {2, 300, 0, H, -7, -7, 0}},
      {blank.px.data(), {2, 300, W, -1, -7, -7, 0}}, {blank.px.data(), {3, 300, W, H, -7, -7, 0}},
      {blank.px.data(), {1, 300, 101, 101, -7, -7, 0}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(auto_crop(c.px, out.data(), &c.prm), 0);
    EXPECT_EQ(c.prm.newImageWidth, -7);
    EXPECT_EQ(c.prm.newImageHeight, -7);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE v) { return v == 0xCD; }));
  }
  EXPECT_EQ(auto_crop(blank.px.data(), out.data(), nullptr), 0);
}

// ---- band helpers ----------------------------------------------------------------------------

TEST(EffectBandHelpers, LineBytes) {
  EXPECT_EQ(GetLineBytes(24, 2480), 7440);
  EXPECT_EQ(GetLineBytes(1, 2481), 311);
  EXPECT_EQ(GetLineBytes(8, 7), 7);
}

TEST(EffectBandHelpers, FillBorderWhiteWhitensOnlyTheMargins) {
  struct {
    int bpp, width, rows, firstRow, left, right, top, bottom, pageRows;
    int fullTop, fullBottom, leftBytes, rightBytes;
  } cases[] = {
      {24, 20, 6, 0, 0, 0, 10, 0, 100, 6, 0, 0, 0},      // band entirely above the top margin
      {24, 20, 6, 10, 15, 0, 0, 0, 100, 0, 0, 45, 0},    // 15 pixels at 24 bits: 45 bytes
      {1, 20, 6, 10, 15, 0, 0, 0, 100, 0, 0, 1, 0},      // at 1 bit: whole bytes only
      {8, 20, 6, 4, 2, 3, 6, 5, 13, 2, 2, 2, 3},         // all four margins
      {24, 20, 6, 10, 1000, 1000, 0, 0, 100, 0, 0, 60, 0},  // wider than the row: held to it
      {8, 20, 6, 10, 5, 1000, 0, 0, 100, 0, 0, 5, 15},
      {24, 20, 6, 10, -5, 30, 0, 0, 100, 0, 0, 0, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bpp, left " << c.left << " right " << c.right);
    const int L = GetLineBytes(c.bpp, c.width);
    Bytes band(static_cast<size_t>(L * c.rows), 0);  // exactly the band: a write outside is caught
    EXPECT_EQ(FillBorderWhite({c.rows, L, c.width, c.bpp, c.firstRow, 0}, band.data(), c.left, c.right, c.top,
                              c.bottom, c.pageRows),
              0);
    for (int r = 0; r < c.rows; ++r) {
      Bytes expected(static_cast<size_t>(L), 0);
      if (r < c.fullTop || r >= c.rows - c.fullBottom) {
        std::fill(expected.begin(), expected.end(), BYTE{0xFF});
      } else {
        std::fill_n(expected.begin(), c.leftBytes, BYTE{0xFF});
        std::fill_n(expected.end() - c.rightBytes, c.rightBytes, BYTE{0xFF});
      }
      EXPECT_EQ(Bytes(band.begin() + r * L, band.begin() + (r + 1) * L), expected) << "row " << r;
    }
  }
  EXPECT_EQ(FillBorderWhite({1, 3, 1, 24, 0, 0}, nullptr, 0, 0, 0, 0, 1), 1);
}

}  // namespace
