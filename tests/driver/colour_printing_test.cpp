// Colour printed end to end with the default settings: an application fills areas through GDI on
// the installed printer, the driver records them, the render library converts and screens them
// through the colour library, and the job the simulated printer received is decoded by the
// job-stream reader. Colours must come out in their inks, greys as screens of partial coverage,
// and the bands must join without a seam.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <samplepage.h>
#include <xpsdevmode.h>

#include <functional>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
using jobstream::kBlack;
using jobstream::kCyan;
using jobstream::kMagenta;
using jobstream::kYellow;

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  EXPECT_TRUE(FillRect(dc, &r, b));
  DeleteObject(b);
}

// The share of the rectangle's dots that carry any of an ink.
double Coverage(const jobstream::PageImage& page, unsigned ink, const RECT& r) {
  size_t inked = 0, all = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x, ++all)
      if (page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) ++inked;
  return all ? static_cast<double>(inked) / static_cast<double>(all) : 0.0;
}

// The rectangle without a margin of a few dots, so that a fill's edge plays no part.
RECT Inside(const RECT& r) { return RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}; }

// The dots of one ink on one row over [left, right), each as its value's digit.
std::string Row(const jobstream::PageImage& page, unsigned ink, LONG y, LONG left, LONG right) {
  std::string row;
  for (LONG x = left; x < right; ++x)
    row += static_cast<char>('0' + page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y)));
  return row;
}

std::vector<BYTE> MonochromeRecord() {
  std::vector<BYTE> record = DefaultRecord();
  if (record.size() == sizeof(XPSDEVMODE)) reinterpret_cast<DEVMODEW*>(record.data())->dmColor = DMCOLOR_MONOCHROME;
  return record;
}

class ColourPrinting : public ::testing::Test {
 protected:
  // The machine's own settings: render prints through the colour library.
  winplat::FreshRoot root_{true};
};

// Red prints magenta and yellow, green cyan and yellow, blue cyan and magenta: each fill carries
// a good share of both of its inks (screened or solid) and not a dot of the other two, and the
// paper around the fills stays white.
TEST_F(ColourPrinting, PrimariesPrintTheirTwoInksOnly) {
  const struct {
    const char* name;
    COLORREF colour;
    RECT box;  // the green one crosses the band boundary at row 256
    bool inks[4];
  } fills[] = {{"red", RGB(255, 0, 0), RECT{100, 100, 400, 240}, {false, true, true, false}},
               {"green", RGB(0, 255, 0), RECT{500, 200, 800, 400}, {true, false, true, false}},
               {"blue", RGB(0, 0, 255), RECT{900, 100, 1200, 240}, {true, true, false, false}}};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    for (const auto& f : fills) Fill(dc, f.box, f.colour);
  });
  ASSERT_GT(page.width, 1300u);
  for (unsigned ink = 0; ink < 4; ++ink) ASSERT_TRUE(page.has(ink)) << jobstream::InkName(ink);
  for (const auto& f : fills) {
    SCOPED_TRACE(f.name);
    for (unsigned ink = 0; ink < 4; ++ink) {
      const double c = Coverage(page, ink, Inside(f.box));
      if (f.inks[ink]) {
        EXPECT_GT(c, 0.25) << jobstream::InkName(ink);
      } else {
        EXPECT_EQ(c, 0.0) << jobstream::InkName(ink);
      }
    }
  }
  // Outside the fills not a dot is inked.
  size_t stray = 0;
  for (LONG y = 0; y < 500; ++y)
    for (LONG x = 0; x < 1300; ++x) {
      bool inFill = false;
      for (const auto& f : fills)
        inFill |= x >= f.box.left && x < f.box.right && y >= f.box.top && y < f.box.bottom;
      if (inFill) continue;
      for (unsigned ink = 0; ink < 4; ++ink)
        if (page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) ++stray;
    }
  EXPECT_EQ(stray, 0u);
}

// A 50% grey prints as a screen: on every ink that carries it, between 35% and 65% of the dots
// are inked, neither solid nor empty; at least one ink carries it.
TEST_F(ColourPrinting, HalfGreyPrintsAScreen) {
  const RECT grey{300, 300, 812, 812};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) { Fill(dc, grey, RGB(128, 128, 128)); });
  ASSERT_GT(page.width, 900u);
  unsigned carrying = 0;
  for (unsigned ink = 0; ink < 4; ++ink) {
    const double c = Coverage(page, ink, Inside(grey));
    if (c == 0.0) continue;
    ++carrying;
    EXPECT_GE(c, 0.35) << jobstream::InkName(ink);
    EXPECT_LE(c, 0.65) << jobstream::InkName(ink);
  }
  EXPECT_GT(carrying, 0u);
}

// A monochrome job prints the sample page's grey ramp (black to white in 17 steps, drawn as the
// sample page draws it, in device pixels) on K alone: coverage falls (or holds) step by step as
// the grey gets lighter, black is all but solid, the middle is a screen, white is paper, and the
// steps join without a line of paper between them.
TEST_F(ColourPrinting, MonochromeGreyRampPrintsOnBlackOnly) {
  std::vector<BYTE> record = MonochromeRecord();
  ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
  const std::vector<samples::Swatch> ramp = samples::GreyRamp();
  ASSERT_EQ(ramp.size(), 17u);
  std::vector<samples::Shape> shapes;
  for (const samples::Swatch& s : ramp) {
    samples::Shape shape;
    shape.kind = samples::ShapeKind::Rectangle;
    shape.box = s.box;
    shape.brush = samples::BrushSpec{samples::BrushKind::Solid, s.color, 0};
    shape.pen.none = true;
    shapes.push_back(shape);
  }
  const jobstream::PageImage page = PrintAndDecode(
      [&](HDC dc) { EXPECT_TRUE(samples::Draw(dc, shapes, false)); }, reinterpret_cast<const DEVMODEW*>(record.data()));
  ASSERT_GT(page.width, static_cast<jobstream::u32>(ramp.back().box.right));
  EXPECT_TRUE(page.has(kBlack));
  EXPECT_FALSE(page.has(kCyan) || page.has(kMagenta) || page.has(kYellow));
  std::vector<double> coverage;
  for (const samples::Swatch& s : ramp) coverage.push_back(Coverage(page, kBlack, Inside(s.box)));
  std::string listing;
  for (double c : coverage) listing += std::to_string(c) + " ";
  SCOPED_TRACE("coverage by step: " + listing);
  EXPECT_GT(coverage.front(), 0.95);
  EXPECT_GT(coverage[coverage.size() / 2], 0.05);
  EXPECT_LT(coverage[coverage.size() / 2], 0.95);
  EXPECT_EQ(coverage.back(), 0.0);
  // Two steps that screen at one level cover slightly different parts of the screen's cells, so
  // equal levels may differ by a fraction of one cell's row or column across the step.
  for (size_t i = 1; i < coverage.size(); ++i) EXPECT_LE(coverage[i], coverage[i - 1] + 0.005) << "step " << i;
  // Every column from black to the last grey carries ink somewhere down the ramp.
  const RECT grey{ramp.front().box.left, ramp.front().box.top + 4, ramp[ramp.size() - 2].box.right,
                  ramp.front().box.bottom - 4};
  for (LONG x = grey.left; x < grey.right; ++x)
    EXPECT_GT(Coverage(page, kBlack, RECT{x, grey.top, x + 1, grey.bottom}), 0.0) << "paper at column " << x;
}

// A flat grey across band boundaries (every 256 rows) shows no seam: the screen repeats with a
// period found inside one band, and the rows that straddle each boundary repeat with the same
// period, on every ink that carries the grey.
TEST_F(ColourPrinting, FlatGreyJoinsAcrossBandsWithoutASeam) {
  const RECT grey{100, 40, 612, 1000};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) { Fill(dc, grey, RGB(150, 150, 150)); });
  ASSERT_GT(page.height, 1000u);
  const LONG left = grey.left + 8, right = grey.right - 8;
  unsigned carrying = 0;
  for (unsigned ink = 0; ink < 4; ++ink) {
    if (Coverage(page, ink, Inside(grey)) == 0.0) continue;
    ++carrying;
    SCOPED_TRACE(jobstream::InkName(ink));
    auto repeats = [&](LONG period, LONG from, LONG to) {
      for (LONG y = from; y < to; ++y)
        if (Row(page, ink, y, left, right) != Row(page, ink, y + period, left, right)) return false;
      return true;
    };
    // The screen's vertical period, from the rows of the second band alone.
    LONG period = 0;
    for (LONG p = 1; p <= 160 && !period; ++p)
      if (repeats(p, 260, 512 - p)) period = p;
    ASSERT_GT(period, 0) << "no vertical period within one band";
    // The screen is not a plain stack of equal rows (which would hide a seam).
    bool rowsDiffer = false;
    for (LONG y = 300; y < 300 + period; ++y)
      rowsDiffer |= Row(page, ink, y, left, right) != Row(page, ink, y + 1, left, right);
    EXPECT_TRUE(rowsDiffer);
    for (LONG boundary : {256, 512, 768}) {
      if (boundary + period >= grey.bottom - 4) continue;
      EXPECT_TRUE(repeats(period, boundary - period, boundary)) << "seam at row " << boundary;
    }
  }
  EXPECT_GT(carrying, 0u);
}

}  // namespace

namespace {

// Text takes the inks of its colour through the library as fills do: large letters in red, green
// and blue carry both inks of their colour and none of the other two.
TEST_F(ColourPrinting, PrimaryTextPrintsTheInksOfItsColour) {
  const struct {
    const char* name;
    COLORREF colour;
    POINT at;
    bool inks[4];
  } texts[] = {{"red", RGB(255, 0, 0), POINT{100, 100}, {false, true, true, false}},
               {"green", RGB(0, 255, 0), POINT{100, 500}, {true, false, true, false}},
               {"blue", RGB(0, 0, 255), POINT{100, 900}, {true, true, false, false}}};
  constexpr LONG kEm = 300;
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HFONT font = CreateFontW(-kEm, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    for (const auto& t : texts) {
      SetTextColor(dc, t.colour);
      EXPECT_TRUE(TextOutW(dc, t.at.x, t.at.y, u"MW", 2));
    }
    SelectObject(dc, old);
    DeleteObject(font);
  });
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    const RECT box{t.at.x, t.at.y, t.at.x + 3 * kEm, t.at.y + kEm + kEm / 3};
    for (unsigned ink = 0; ink < 4; ++ink) {
      const double c = Coverage(page, ink, box);
      if (t.inks[ink]) {
        EXPECT_GT(c, 0.05) << jobstream::InkName(ink);
      } else {
        EXPECT_EQ(c, 0.0) << jobstream::InkName(ink);
      }
    }
  }
}

}  // namespace
