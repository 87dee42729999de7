// The band enhancements: the colour replacement (exact colours only, tags kept, page rows only)
// and the black-structure filter (its strip, its rule against a plain full-mask evaluation, bands
// of every width up to and past the strip, run on buffers of exactly the band's size).
#include <job/sorterdc.h>
#include <raster/enhance.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr DWORD kPaper = 0xFFFFFFFFu;
constexpr DWORD kBlack = 0x00000000u;

struct Context {
  std::unique_ptr<SorterDC> dc = std::make_unique<SorterDC>();  // zero-filled as the job's
  Context(DWORD width, DWORD height, DWORD band = 0, DWORD pageHeight = 10000) {
    dc->wBandWidth = static_cast<WORD>(width);
    dc->wBandHeight = static_cast<WORD>(height);
    dc->wCurBandNo = static_cast<WORD>(band);
    dc->PageInfo.wPageHeight = static_cast<WORD>(pageHeight);
  }
  void Replace(WORD on, DWORD from, DWORD to) {
    dc->JobInfo.wPickedColorOn = on;
    dc->JobInfo.adwPickedColor[0] = from;
    dc->JobInfo.adwPickedColor[1] = 0x12345678;  // read by nothing
    dc->JobInfo.adwPickedColor[2] = to;
  }
};

// ---- Colour replacement -------------------------------------------------------------------------------

TEST(EnhanceRed, ReplacesExactColoursAndKeepsTags) {
  const DWORD from = 0xAA102030, to = 0xBB405060;  // top bytes are not colour
  struct Case {
    const char* what;
    DWORD before, after;
  };
  const Case cases[] = {
      {"match, tag 0", 0x00102030, 0x00405060},
      {"match, tag 2", 0x02102030, 0x02405060},
      {"match on paper's tag", 0xFF102030, 0xFF405060},
      {"blue off by one", 0x00102031, 0x00102031},
      {"green off by one", 0x00102130, 0x00102130},
      {"red off by one", 0x00112030, 0x00112030},
      {"paper", kPaper, kPaper},
  };
  Context c(static_cast<DWORD>(std::size(cases)), 1);
  std::vector<DWORD> band;
  for (const Case& k : cases) band.push_back(k.before);
  c.Replace(1, from, to);
  ASSERT_EQ(BandEnhance(c.dc.get(), band.data()), 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(band[i], cases[i].after) << cases[i].what;

  // The switch at 0 or below (read signed) leaves the band alone.
  for (WORD off : {WORD(0), WORD(0x8000), WORD(0xFFFF)}) {
    std::vector<DWORD> untouched(std::size(cases), 0x00102030);
    c.Replace(off, from, to);
    BandEnhance(c.dc.get(), untouched.data());
    EXPECT_EQ(untouched, std::vector<DWORD>(std::size(cases), 0x00102030)) << off;
  }
  EXPECT_EQ(EnhanceRed(nullptr, band.data()), 0);
  EXPECT_EQ(EnhanceRed(c.dc.get(), nullptr), 0);
}

TEST(EnhanceRed, LastBandStopsAtThePageEnd) {
  // Band 2 of 4 rows on a page of 10 rows: rows 8 and 9 are on the page, 10 and 11 are not.
  const DWORD width = 3, height = 4;
  Context c(width, height, 2, 10);
  c.Replace(1, 0x000000FF, 0x0000FF00);
  std::vector<DWORD> band(width * height, 0x010000FF);
  EnhanceRed(c.dc.get(), band.data());
  for (DWORD i = 0; i < band.size(); ++i) EXPECT_EQ(band[i], i < 2 * width ? 0x0100FF00u : 0x010000FFu) << i;
  // A band past the page end changes nothing.
  Context beyond(width, height, 3, 10);
  beyond.Replace(1, 0x000000FF, 0x0000FF00);
  std::vector<DWORD> outside(width * height, 0x000000FF);
  EnhanceRed(beyond.dc.get(), outside.data());
  EXPECT_EQ(outside, std::vector<DWORD>(width * height, 0x000000FFu));
}

// ---- The black-structure filter -------------------------------------------------------------------------

// The filter's rule evaluated the plain way: a mask of the whole band, neighbours outside the band
// read as not black, the strip clipped to the band.
std::vector<DWORD> ReferenceFilter(const std::vector<DWORD>& band, int width, int height) {
  auto black = [&](int x, int y) {
    return x >= 0 && x < width && y >= 0 && y < height && (band[size_t(y) * width + x] & 0xFFFFFF) == 0 ? 1 : 0;
  };
  static const int plus[3][3] = {{-1, 1, -1}, {1, 1, 1}, {-1, 1, -1}};
  static const int vertical[3][3] = {{0, 1, 0}, {-1, 1, -1}, {0, 1, 0}};
  static const int horizontal[3][3] = {{0, -1, 0}, {1, 1, 1}, {0, -1, 0}};
  std::vector<DWORD> out = band;
  for (int y = 0; y < height; ++y)
    for (int x = PATTERN_FILTER_FIRST_COLUMN; x <= PATTERN_FILTER_LAST_COLUMN && x < width; ++x) {
      int sums[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int b = black(x + dx, y + dy);
          sums[0] += plus[dy + 1][dx + 1] * b;
          sums[1] += vertical[dy + 1][dx + 1] * b;
          sums[2] += horizontal[dy + 1][dx + 1] * b;
        }
      if (sums[0] > 0 || sums[1] > 0 || sums[2] > 0) out[size_t(y) * width + x] = PATTERN_FILTER_PIXEL;
    }
  return out;
}

std::vector<DWORD> Sparse(DWORD width, DWORD height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<DWORD> band(size_t(width) * height);
  for (DWORD& p : band) {
    const DWORD r = rng();
    // About one pixel in three black (with any tag), the rest paper or colours.
    p = r % 3 == 0 ? (r & 0x03000000u) : r % 3 == 1 ? kPaper : (r | 0x00010000u);
  }
  return band;
}

TEST(PatternBandFilter, ClosesGapsInsideTheStripOnly) {
  const DWORD width = 3000, height = 3;
  struct Case {
    DWORD x;
    bool filled;
  };
  const Case cases[] = {{1644, false}, {1645, true}, {2000, true}, {2757, true}, {2758, false}};
  for (const Case& k : cases) {
    // White between black above and below; and the same lying on its side.
    for (bool sideways : {false, true}) {
      Context c(width, height);
      std::vector<DWORD> band(width * height, kPaper);
      if (sideways) {
        band[width + k.x - 1] = band[width + k.x + 1] = kBlack;
      } else {
        band[k.x] = band[2 * width + k.x] = kBlack;
      }
      ASSERT_EQ(PatternBandFilter(c.dc.get(), band.data()), 1);
      EXPECT_EQ(band[width + k.x], k.filled ? PATTERN_FILTER_PIXEL : kPaper) << k.x << (sideways ? " sideways" : "");
    }
  }
  // A lone black pixel in the strip keeps its colour and is retagged; a white pixel with black
  // only on its corners stays white.
  Context c(width, height);
  std::vector<DWORD> band(width * height, kPaper);
  band[width + 2000] = 0x02000000;
  band[2100] = band[2102] = band[2 * width + 2100] = band[2 * width + 2102] = kBlack;
  PatternBandFilter(c.dc.get(), band.data());
  EXPECT_EQ(band[width + 2000], PATTERN_FILTER_PIXEL);
  EXPECT_EQ(band[width + 2101], kPaper);
}

TEST(PatternBandFilter, MatchesTheRuleOnBandsOfEveryWidth) {
  // Bands narrower than the strip, ending inside it, and wider; one-row and two-row bands. Each
  // band buffer is exactly width x height pixels, so a read or write past it is caught.
  const DWORD widths[] = {1, 2, 100, 1645, 1646, 1647, 2000, 2757, 2758, 2759, 2760, 3100};
  const DWORD heights[] = {1, 2, 7};
  unsigned seed = 1;
  for (DWORD width : widths)
    for (DWORD height : heights) {
      Context c(width, height);
      std::vector<DWORD> band = Sparse(width, height, seed++);
      const std::vector<DWORD> expected = ReferenceFilter(band, int(width), int(height));
      ASSERT_EQ(PatternBandFilter(c.dc.get(), band.data()), 1);
      ASSERT_EQ(band, expected) << width << " x " << height;
    }
}

TEST(PatternBandFilter, RunsOnBandsTwoToFourOfMarkedPages) {
  const DWORD width = 2000, height = 3;
  struct Case {
    DWORD band;
    DWORD mark;
    bool filtered;
  };
  const Case cases[] = {{1, 1, false}, {2, 1, true},  {3, 0x80000000u, true},
                        {4, 1, true},  {5, 1, false}, {3, 0, false}};
  for (const Case& k : cases) {
    Context c(width, height, k.band);
    c.dc->PageInfo.PagePatternMark = k.mark;
    std::vector<DWORD> band(width * height, kPaper);
    band[1700] = band[2 * width + 1700] = kBlack;
    ASSERT_EQ(BandEnhance(c.dc.get(), band.data()), 1);
    EXPECT_EQ(band[width + 1700], k.filtered ? PATTERN_FILTER_PIXEL : kPaper)
        << "band " << k.band << " mark " << k.mark;
  }
}

TEST(BandEnhance, ReplacementComesBeforeTheFilter) {
  // A colour replaced by black is seen as black by the filter.
  const DWORD width = 1800, height = 3;
  Context c(width, height, 2);
  c.dc->PageInfo.PagePatternMark = 1;
  c.Replace(1, 0x00123456, 0x00000000);
  std::vector<DWORD> band(width * height, kPaper);
  band[1700] = band[2 * width + 1700] = 0x01123456;
  BandEnhance(c.dc.get(), band.data());
  EXPECT_EQ(band[width + 1700], PATTERN_FILTER_PIXEL);
  EXPECT_EQ(band[1700], PATTERN_FILTER_PIXEL);
}

}  // namespace
