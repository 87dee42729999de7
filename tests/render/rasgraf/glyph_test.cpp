// Glyph drawing (MCMD_OP_TEXT): pages with text run through the interpreter on the calling thread
// and on band workers, checked dot by dot on the decoded page; the tag rule and the watermark
// layer checked on the band pixels themselves.
#include <winplat/root.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "../raster/rastest.h"
#include "rasgraf/rasgraf.h"
#include "rasgraf_test_util.h"

namespace {

using namespace rastest;

constexpr DWORD kRed = 0x00FF0000;   // 0xRRGGBB
constexpr DWORD kBlue = 0x000000FF;
constexpr WORD kWidth = 256;         // a multiple of 128: the band is as wide as the page
constexpr WORD kBandLines = 16;
constexpr WORD kBands = 4;
constexpr int kHeight = kBands * kBandLines;

// A glyph bitmap: rows of (width + 7) / 8 bytes, most significant bit leftmost.
struct Glyph {
  WORD width = 0;
  WORD height = 0;
  std::vector<BYTE> bits;
  DWORD RowBytes() const { return (width + 7u) / 8u; }
  bool Ink(int c, int r) const { return (bits[r * RowBytes() + c / 8] >> (7 - c % 8)) & 1; }
};

// A glyph with irregular ink, so that a row or column drawn in the wrong place shows.
Glyph MakeGlyph(WORD width, WORD height, DWORD seed) {
  Glyph g{width, height, {}};
  g.bits.resize(g.RowBytes() * height);
  for (BYTE& b : g.bits) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<BYTE>(seed >> 16);
  }
  // Ink in the corners: the glyph's edges are always tested.
  g.bits[0] |= 0x80;
  const DWORD last = (width - 1u) % 8u;
  g.bits[g.RowBytes() - 1] |= static_cast<BYTE>(0x80 >> last);
  g.bits[(height - 1u) * g.RowBytes()] |= 0x80;
  g.bits[height * g.RowBytes() - 1] |= static_cast<BYTE>(0x80 >> last);
  return g;
}

Glyph SolidGlyph(WORD width, WORD height) {
  Glyph g{width, height, {}};
  g.bits.assign(g.RowBytes() * height, 0);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) g.bits[r * g.RowBytes() + c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
  return g;
}

DWORD AddGlyph(pagerecord::PageBuilder& b, const Glyph& g) {
  GlyphHead head{};
  head.wWidth = head.wBitmapWidth = g.width;
  head.wHeight = g.height;
  return b.AddGlyph(head, g.bits);
}

// The text command of the glyph in every band that the glyph's rows reach, as the driver sends it.
void AddText(pagerecord::PageBuilder& b, DWORD offset, int x, int y, int height) {
  for (int band = y / kBandLines; band <= (y + height - 1) / kBandLines && band < kBands; ++band)
    b.Add(static_cast<unsigned>(band), MakeTextCommand(offset, static_cast<WORD>(y), static_cast<WORD>(x)));
}

// Runs one page through a job (on band workers when `threads` is set) and decodes it.
bool Render(const pagerecord::PageBuilder& b, DWORD threads, jobstream::PageImage* page, std::string* error) {
  RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
  if (!job.opened()) return *error = "the job did not open", false;
  if (!job.Page(b.Build())) return *error = "the page was refused", false;
  job.End();
  std::vector<jobstream::PageImage> pages;
  if (!DecodeJob(job.stream(), &pages, error)) return false;
  if (pages.size() != 1) return *error = "not one page", false;
  *page = pages[0];
  return true;
}

// What a page pixel should print as.
using rasgraftest::Ink;

std::string Compare(const jobstream::PageImage& page, const std::function<Ink(int x, int y)>& expect) {
  return rasgraftest::ComparePage(page, kWidth, kHeight, expect);
}

// Ink of a glyph of colour `ink` placed at (x, y) on the page.
std::function<Ink(int, int)> Placed(const Glyph& g, int gx, int gy, Ink ink = Ink::Red) {
  return [&g, gx, gy, ink](int x, int y) {
    const int c = x - gx, r = y - gy;
    return c >= 0 && c < g.width && r >= 0 && r < g.height && g.Ink(c, r) ? ink : Ink::Paper;
  };
}

class GlyphDrawing : public ::testing::Test {
 protected:
  void SetUp() override { winplat::set_processor_count(kBands); }
  void TearDown() override { winplat::set_processor_count(0); }
  winplat::FreshRoot root_{true};
};

TEST_F(GlyphDrawing, EachBandDrawsItsRowsOfTheGlyphClippedToThePage) {
  struct Case {
    const char* name;
    WORD width, height;
    int x, y;
    std::vector<unsigned> extraBands;  // bands that get the command although the glyph misses them
  };
  const Case cases[] = {
      {"inside one band", 10, 5, 20, 3, {}},
      {"across a band seam", 13, 10, 40, 12, {}},
      {"over four bands", 9, 40, 60, 10, {}},
      {"last row on the band's last row, command also in the next band", 8, 12, 80, 4, {1}},
      {"commands in bands above and below the glyph", 17, 6, 100, 36, {0, 1, 3}},
      {"partly left of the page", 12, 8, -5, 20, {}},
      {"partly right of the band", 12, 8, 250, 30, {}},
      {"left edge at the band width", 12, 8, kWidth, 30, {}},
      {"right edge at the page's left edge", 12, 8, -12, 30, {}},
      {"left edge as far left as it goes", 12, 8, -32768, 30, {}},
  };
  for (DWORD threads : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threads ? ", band workers" : ", calling thread"));
      pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
      // The glyph is the last thing in "Font Data": rows read past its bitmap leave the record.
      const Glyph g = MakeGlyph(c.width, c.height, c.width * 131u + c.y);
      const DWORD at = AddGlyph(b, g);
      b.AddCommand(0, Color(kRed));
      for (unsigned band : c.extraBands)
        b.Add(band, MakeTextCommand(at, static_cast<WORD>(c.y), static_cast<WORD>(c.x)));
      AddText(b, at, c.x, c.y, c.height);
      jobstream::PageImage page;
      std::string error;
      ASSERT_TRUE(Render(b, threads, &page, &error)) << error;
      EXPECT_EQ(Compare(page, Placed(g, c.x, c.y)), "");
    }
  }
}

TEST_F(GlyphDrawing, InkTakesTheSolidColourOrThePatternOfItsPageRow) {
  // Pattern: 2 x 3 source pixels, blown up to 8 x 12 pixels (so that band rows and page rows give
  // different pattern rows); set bits red, clear bits blue.
  const std::vector<BYTE> bits = {0x80, 0x40, 0xC0};  // rows "10", "01" and "11"
  auto patternInk = [&bits](int x, int y, Ink clear) {
    const bool set = (bits[(y / 4) % 3] << ((x / 4) % 2)) & 0x80;
    return set ? Ink::Red : clear;
  };
  struct Case {
    const char* name;
    DWORD value;         // colour, or pattern reference kind (top byte) with number 0 = the page's pattern
    BYTE rop3;
    BYTE mode;           // pattern mode of the colour command
    std::function<Ink(int, int)> ink;  // of an ink pixel at (x, y)
  };
  const Case cases[] = {
      {"red", kRed, 0xF0, 0, [](int, int) { return Ink::Red; }},
      {"blue with the destination-only ROP3", kBlue, 0xAA, 0, [](int, int) { return Ink::Blue; }},
      {"pattern", MakePatternReference(3, 0), 0xF0, 0, [&](int x, int y) { return patternInk(x, y, Ink::Blue); }},
      {"pattern with a transparent background", MakePatternReference(2, 0), 0xF0, 1,
       [&](int x, int y) { return patternInk(x, y, Ink::Paper); }},
      {"pattern number past the page's patterns", MakePatternReference(3, 7), 0xF0, 0,
       [](int, int) { return Ink::Paper; }},
  };
  // A solid glyph across the seam of bands 0 and 1, away from the pattern's origin.
  const Glyph g = SolidGlyph(20, 14);
  const int gx = 6, gy = 9;
  for (DWORD threads : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threads ? ", band workers" : ", calling thread"));
      pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
      PatternEntry head{};
      head.dwColorA = kRed;
      head.dwColorB = kBlue;
      head.wWidth = 2;
      head.wRows = 3;
      head.wRowBytes = 1;
      head.bFormat = 1;
      const DWORD number = b.AddPattern(head, bits);
      const DWORD value = RasBrushIsPattern(c.value) && (c.value & 0xFFFFFF) == 0 ? c.value | number : c.value;
      b.AddCommand(0, Color(value, c.rop3, 0, c.mode));
      AddText(b, AddGlyph(b, g), gx, gy, g.height);
      jobstream::PageImage page;
      std::string error;
      ASSERT_TRUE(Render(b, threads, &page, &error)) << error;
      EXPECT_EQ(Compare(page,
                        [&](int x, int y) {
                          return Placed(g, gx, gy)(x, y) == Ink::Red ? c.ink(x, y) : Ink::Paper;
                        }),
                "");
    }
  }
}

TEST_F(GlyphDrawing, DamagedGlyphDrawsNothingAndThePageGoesOn) {
  struct Case {
    const char* name;
    // Adds the damaged glyph at the end of "Font Data" and returns the offset its command names.
    std::function<DWORD(pagerecord::PageBuilder&)> add;
    int x = 0;
  };
  auto head = [](WORD width, WORD height, DWORD bytes) {
    GlyphHead h{};
    h.wWidth = h.wBitmapWidth = width;
    h.wHeight = height;
    SetGlyphBitmapBytes(h, bytes);
    return h;
  };
  const Case cases[] = {
      {"offset inside the stream's title", [](pagerecord::PageBuilder&) { return 5u; }},
      {"offset at the end of Font Data",
       [](pagerecord::PageBuilder& b) {
         const BYTE pad = 0;
         return b.AddFontData(&pad, 1) + 1;
       }},
      {"largest offset", [](pagerecord::PageBuilder&) { return TEXT_OFFSET_MAX; }},
      {"head cut short by the end of Font Data",
       [&](pagerecord::PageBuilder& b) {
         const GlyphHead h = head(8, 8, 8);
         return b.AddFontData(&h, 12);
       }},
      {"byte count past the end of Font Data",
       [&](pagerecord::PageBuilder& b) {
         const GlyphHead h = head(16, 200, 400);
         const DWORD at = b.AddFontData(&h, sizeof h);
         const std::vector<BYTE> some(16, 0xFF);
         b.AddFontData(some.data(), some.size());
         return at;
       }},
      {"byte count short of the rows",
       [&](pagerecord::PageBuilder& b) {
         const GlyphHead h = head(16, 200, 16);
         const DWORD at = b.AddFontData(&h, sizeof h);
         const std::vector<BYTE> some(16, 0xFF);
         b.AddFontData(some.data(), some.size());
         return at;
       }},
      {"negative width",
       [&](pagerecord::PageBuilder& b) {
         const GlyphHead h = head(0xFFF0, 8, 0);
         return b.AddFontData(&h, sizeof h);
       }},
      {"negative height",
       [&](pagerecord::PageBuilder& b) {
         const GlyphHead h = head(8, 0xFFF0, 0);
         return b.AddFontData(&h, sizeof h);
       }},
      {"left edge past the band", [&](pagerecord::PageBuilder& b) { return AddGlyph(b, SolidGlyph(8, 8)); }, 0x7FFF},
  };
  const Glyph good = MakeGlyph(11, 6, 7);
  const int gx = 30, gy = kBandLines + 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
    const DWORD goodAt = AddGlyph(b, good);
    const DWORD badAt = c.add(b);
    b.AddCommand(0, Color(kRed));
    b.Add(1, MakeTextCommand(badAt, kBandLines, static_cast<WORD>(c.x)));
    AddText(b, goodAt, gx, gy, good.height);
    jobstream::PageImage page;
    std::string error;
    ASSERT_TRUE(Render(b, 0, &page, &error)) << error;
    EXPECT_EQ(Compare(page, Placed(good, gx, gy)), "");
  }
}

// ---- Band pixels ----------------------------------------------------------------------------------

constexpr WORD kBandWidth = 32;

// Draws text commands straight into one band of a job's context and returns the band's pixels.
class GlyphBandPixels : public ::testing::Test {
 protected:
  struct Draw {
    std::vector<BYTE> font;                      // "Font Data"
    std::vector<BandCommand> commands;
    std::function<void(RasterState&)> state;     // drawing state and band mark
    DWORD band = 0;
    std::vector<DWORD> before;                   // band pixels before (paper when empty)
  };

  std::vector<DWORD> Run(const Draw& d) {
    std::vector<DWORD> pixels;
    RasterJob job;
    EXPECT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      dc.wBandWidth = kBandWidth;
      dc.wBandHeight = kBandLines;
      dc.wCurBandNo = static_cast<WORD>(d.band);
      ASSERT_EQ(BandBufferAlloc(&dc), 1);
      const DWORD n = kBandWidth * kBandLines;
      for (DWORD i = 0; i < n; ++i) dc.ras.lpBandBuf[i] = d.before.empty() ? RAS_PAPER : d.before[i];
      // The stream in a block of its own size, so that reading past it is caught.
      std::vector<BYTE> font(d.font);
      dc.streams[META_STREAM_FONT] = RasterStream{font.data(), static_cast<DWORD>(font.size()), 17};
      if (d.state) d.state(dc.ras);
      for (const BandCommand& c : d.commands) EXPECT_EQ(McmdText(&dc, &c.bOp), 1);
      pixels.assign(dc.ras.lpBandBuf, dc.ras.lpBandBuf + n);
      dc.streams[META_STREAM_FONT] = RasterStream{};
      BandBufferRelease(&dc);
    });
    return pixels;
  }

  // "Font Data" holding one glyph; its offset in *at.
  static std::vector<BYTE> FontWith(const Glyph& g, DWORD* at) {
    std::vector<BYTE> font(kMetaStreamTitle[META_STREAM_FONT], kMetaStreamTitle[META_STREAM_FONT] + 17);
    GlyphHead head{};
    head.wWidth = head.wBitmapWidth = g.width;
    head.wHeight = g.height;
    SetGlyphBitmapBytes(head, static_cast<DWORD>(g.bits.size()));
    *at = static_cast<DWORD>(font.size());
    const BYTE* h = reinterpret_cast<const BYTE*>(&head);
    font.insert(font.end(), h, h + sizeof head);
    font.insert(font.end(), g.bits.begin(), g.bits.end());
    return font;
  }

  winplat::FreshRoot root_{true};
};

TEST_F(GlyphBandPixels, TagFollowsTheBandMarkAndThePixelUnderTheFirstDrawnPixel) {
  const Glyph g = MakeGlyph(9, 5, 3);
  DWORD at = 0;
  const std::vector<BYTE> font = FontWith(g, &at);
  const int gx = 4, gy = 3;
  struct Case {
    const char* name;
    DWORD bRop;
    DWORD under;   // every pixel of the band before, except (gx, gy)
    DWORD first;   // the pixel at (gx, gy) before
    DWORD tag;     // of every ink pixel
  };
  const Case cases[] = {
      {"unmarked band", 0, RAS_PAPER, RAS_PAPER, 0x02},
      {"unmarked band over drawing", 0, 0x01ABCDEF, 0x01ABCDEF, 0x02},
      {"marked band over paper", 1, RAS_PAPER, RAS_PAPER, 0x00},
      {"marked band, first pixel drawn", 1, RAS_PAPER, 0x01ABCDEF, 0x01},
      {"marked band, first pixel tagged 0", 1, 0x01ABCDEF, 0x00123456, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw d;
    d.font = font;
    d.commands = {ToBandCommand(MakeTextCommand(at, gy, gx))};
    d.before.assign(kBandWidth * kBandLines, c.under);
    d.before[gy * kBandWidth + gx] = c.first;
    d.state = [&](RasterState& ras) {
      ras.bRop = c.bRop;
      ras.dwCurColor = 0x7F123456;  // the top byte is not the tag
      ras.bCurRop3 = 0x00;           // nor does the raster operation apply
    };
    const std::vector<DWORD> band = Run(d);
    ASSERT_EQ(band.size(), d.before.size());
    for (int y = 0; y < kBandLines; ++y)
      for (int x = 0; x < kBandWidth; ++x) {
        const int gc = x - gx, gr = y - gy;
        const bool ink = gc >= 0 && gc < g.width && gr >= 0 && gr < g.height && g.Ink(gc, gr);
        const DWORD want = ink ? (c.tag << 24) | 0x123456 : d.before[y * kBandWidth + x];
        EXPECT_EQ(band[y * kBandWidth + x], want) << x << "," << y;
      }
  }
}

TEST_F(GlyphBandPixels, WatermarkLayerPaintsRunsOfInk) {
  // Row 0: ink at 0..2, 5 and up to the glyph's right edge (the run that ends the row);
  // row 1: one run across the band's right edge.
  Glyph g{12, 2, {0xE4, 0x70, 0x0F, 0xF0}};
  DWORD at = 0;
  const std::vector<BYTE> font = FontWith(g, &at);
  const DWORD mark = 0x00334455;
  struct Case {
    const char* name;
    DWORD solid;
    WORD x;
    DWORD band;
    WORD pageRow;
    std::vector<std::pair<int, int>> painted;  // (column, band row)
  };
  const Case cases[] = {
      {"solid", 1, 2, 0, 3,
       {{2, 3}, {3, 3}, {4, 3}, {7, 3}, {11, 3}, {12, 3}, {13, 3},
        {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}}},
      {"solid, clipped at the band's right edge", 1, 24, 0, 3,
       {{24, 3}, {25, 3}, {26, 3}, {29, 3}, {28, 4}, {29, 4}, {30, 4}, {31, 4}}},
      // Page rows 12 and 13 lie on the dot rows, columns 0..3 and 12..15 on the dot columns.
      {"dot screen", 0, 2, 0, 12, {{2, 12}, {3, 12}, {12, 12}, {13, 12}, {13, 13}, {12, 13}}},
      {"dot screen between the dot rows", 0, 2, 0, 5, {}},
      {"dot screen in the next band", 0, 2, 1, kBandLines + 8, {{2, 8}, {3, 8}, {12, 8}, {13, 8}, {13, 9}, {12, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw d;
    d.font = font;
    d.band = c.band;
    d.commands = {ToBandCommand(MakeTextCommand(at, c.pageRow, c.x))};
    d.state = [&](RasterState& ras) {
      ras.bRop = 1;
      ras.dwCurColor = kRed;
      ras.bWatermarkLayer = 1;
      ras.dwWatermarkColor = 0xFF000000 | mark;
      ras.WatermarkSolidFlag = c.solid;
    };
    const std::vector<DWORD> band = Run(d);
    std::vector<DWORD> want(kBandWidth * kBandLines, RAS_PAPER);
    for (auto [x, y] : c.painted) want[y * kBandWidth + x] = mark;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(band[i], want[i]) << i % kBandWidth << "," << i / kBandWidth;
  }
}

}  // namespace
