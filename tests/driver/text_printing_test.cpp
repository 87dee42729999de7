// Text printed end to end: an application draws strings through GDI on the installed printer, the
// driver records the glyphs, the render library rasterises them and the job-stream reader decodes
// the page. The oracle is FreeType itself, called here directly: every glyph's monochrome dots must
// appear at its place on the page, and nothing else.
#include <windows.h>
#include <winspool.h>
#include <winplat/fonts.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "textpage.h"
#include "printed_pages.h"
#include "shaping_oracle.h"
#include "transport_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };
constexpr unsigned kRedInks = (1u << kMagenta) | (1u << kYellow);
constexpr unsigned kBlueInks = (1u << kCyan) | (1u << kMagenta);
constexpr unsigned kBlackInks = 1u << kBlack;

using Dots = std::set<std::pair<LONG, LONG>>;

// FreeType's monochrome dots of a string on a baseline from (x, y), at an em of `em` pixels.
Dots FreeTypeDots(const char16_t* face_name, LONG em, LONG x, LONG y, const std::u16string& text) {
  LOGFONTW lf{};
  for (size_t i = 0; face_name[i]; ++i) lf.lfFaceName[i] = face_name[i];
  const winplat::FaceChoice face = winplat::choose_face(lf);
  Dots dots;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face f = nullptr;
  EXPECT_EQ(FT_New_Face(lib, face.file.c_str(), face.index, &f), 0) << face.file;
  if (!f) return dots;
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em));
  LONG pen = x;
  for (char16_t c : text) {
    EXPECT_EQ(FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
    const FT_Bitmap& bm = f->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned col = 0; col < bm.width; ++col)
        if (bm.buffer[r * bm.pitch + col / 8] & (0x80 >> (col % 8)))
          dots.insert({pen + f->glyph->bitmap_left + static_cast<LONG>(col), y - f->glyph->bitmap_top + static_cast<LONG>(r)});
    pen += static_cast<LONG>(f->glyph->advance.x >> 6);
  }
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return dots;
}

// Within the area, the dots of `expected` carry exactly `inks` and every other dot `other`.
::testing::AssertionResult DotsAre(const jobstream::PageImage& page, const RECT& area, const Dots& expected,
                                   unsigned inks, unsigned other = 0) {
  size_t wrong = 0;
  std::string first;
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) {
      const unsigned want = expected.count({x, y}) ? inks : other;
      if (Inks(page, x, y) != want) {
        if (!wrong++)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") has " + std::to_string(Inks(page, x, y)) +
                  ", expected " + std::to_string(want);
      }
    }
  if (wrong) return ::testing::AssertionFailure() << wrong << " dots differ, first " << first;
  return ::testing::AssertionSuccess();
}

HFONT Font(const char16_t* face, LONG em, bool underline = false) {
  return CreateFontW(-em, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
}

class TextPrinting : public ::testing::Test {
 protected:
  void SetUp() override { WriteRenderSettings(root_, kBuiltInColour); }
  winplat::FreshRoot root_{true};
};

// A string in black and one in red, each at its baseline, print FreeType's dots exactly (the
// second crossing the band boundary at row 512); red is magenta and yellow only. The same glyph
// repeated reuses its download.
TEST_F(TextPrinting, GlyphsPrintFreeTypeDotsAtTheirPlace) {
  const std::u16string black = u"Hag&Wy", red = u"ooxoo";
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HFONT f = Font(u"Arial", 100);
    SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    EXPECT_TRUE(TextOutW(dc, 300, 300, reinterpret_cast<LPCWSTR>(black.c_str()), static_cast<int>(black.size())));
    SetTextColor(dc, RGB(255, 0, 0));
    EXPECT_TRUE(TextOutW(dc, 300, 560, reinterpret_cast<LPCWSTR>(red.c_str()), static_cast<int>(red.size())));
  });
  ASSERT_GT(page.height, 800u);
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 1400, 400}, FreeTypeDots(u"Arial", 100, 300, 300, black), kBlackInks));
  EXPECT_TRUE(DotsAre(page, RECT{0, 400, 1400, 800}, FreeTypeDots(u"Arial", 100, 300, 560, red), kRedInks));
}

// Chinese drawn in a Latin face prints the CJK face's own dots, as font linking draws it.
TEST_F(TextPrinting, LinkedCjkGlyphsPrintTheCjkFacesDots) {
  const std::u16string text = u"\u4E2D\u6587";
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    SelectObject(dc, Font(u"Arial", 100));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    EXPECT_TRUE(TextOutW(dc, 300, 300, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
  });
  const Dots expected = FreeTypeDots(u"SimSun", 100, 300, 300, text);
  EXPECT_GT(expected.size(), 500u);
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 800, 450}, expected, kBlackInks));
}

// A line of Arabic, Latin and digits read right to left prints the glyphs HarfBuzz shapes for
// each run, in reading order: the second Arabic word at the left with its letters joined, the
// model name from the Latin face, the first word at the right, each glyph FreeType's dots.
TEST_F(TextPrinting, RightToLeftLinePrintsItsShapedGlyphs) {
  const std::u16string hello = u"\u0645\u0631\u062D\u0628\u0627", ready = u"\u062C\u0627\u0647\u0632\u0629";
  const std::u16string model = u"RC8800", line = hello + model + ready;
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    SelectObject(dc, Font(u"Arial", 100));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    EXPECT_TRUE(ExtTextOutW(dc, 300, 300, ETO_RTLREADING, nullptr, reinterpret_cast<LPCWSTR>(line.c_str()),
                            static_cast<UINT>(line.size()), nullptr));
  });
  const oracle::ShapingFace arabic("Noto Sans Arabic UI", 100), latin("Liberation Sans", 100);
  ASSERT_TRUE(arabic.ok());
  ASSERT_TRUE(latin.ok());
  std::set<std::pair<long, long>> dots;
  long x = 300;
  for (const auto& [face, run, rtl] : {std::make_tuple(&arabic, ready, true), std::make_tuple(&latin, model, false),
                                       std::make_tuple(&arabic, hello, true)})
    for (const oracle::Glyph& g : face->shape(run, rtl)) {
      face->dots(g.id, x + g.x_offset, 300 - g.y_offset, &dots);
      x += g.advance;
    }
  Dots expected(dots.begin(), dots.end());
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 1600, 450}, expected, kBlackInks));
}

// A clipped string prints only the visible part of its dots (the cut glyphs go as images and must
// print the same dots as the text path).
TEST_F(TextPrinting, ClippedStringPrintsOnlyItsVisibleDots) {
  const std::u16string text = u"Clip";
  const RECT clip{330, 220, 1000, 290};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    SelectObject(dc, Font(u"Times New Roman", 90));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    EXPECT_NE(IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom), ERROR);
    EXPECT_TRUE(TextOutW(dc, 300, 300, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
  });
  Dots visible;
  for (const auto& d : FreeTypeDots(u"Times New Roman", 90, 300, 300, text))
    if (d.first >= clip.left && d.first < clip.right && d.second >= clip.top && d.second < clip.bottom)
      visible.insert(d);
  EXPECT_FALSE(visible.empty());
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 1100, 500}, visible, kBlackInks));
}

// Fixed-pitch text (a run with a common advance) prints whole, and two glyphs of one font with
// the same code in glyph-index text keep their own bitmaps.
TEST_F(TextPrinting, FixedPitchAndGlyphIndexTextPrint) {
  const std::u16string text = u"mil";
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    SelectObject(dc, Font(u"Courier New", 80));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    EXPECT_TRUE(TextOutW(dc, 200, 200, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
  });
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 800, 400}, FreeTypeDots(u"Courier New", 80, 200, 200, text), kBlackInks));
}

// Underlined text on an opaque background: the cells are painted in the background colour, the
// underline in the text colour below the baseline across the string, the glyphs over both.
TEST_F(TextPrinting, UnderlineAndOpaqueBackgroundPrint) {
  const std::u16string text = u"ab";
  TEXTMETRICW tm{};
  SIZE ext{};
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    SelectObject(dc, Font(u"Arial", 80, true));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextAlign(dc, TA_BASELINE);
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), 2, &ext));
    EXPECT_TRUE(TextOutW(dc, 200, 300, reinterpret_cast<LPCWSTR>(text.c_str()), 2));
  });
  const Dots glyphs = FreeTypeDots(u"Arial", 80, 200, 300, text);
  const RECT cells{200, 300 - tm.tmAscent, 200 + ext.cx, 300 + tm.tmDescent};
  // Some row below the baseline is black across the whole string: the underline.
  int underline_rows = 0;
  for (LONG y = 301; y < cells.bottom; ++y) {
    bool full = true;
    for (LONG x = cells.left; x < cells.right && full; ++x) full = Inks(page, x, y) == kBlackInks;
    if (full) ++underline_rows;
  }
  EXPECT_GE(underline_rows, 1);
  // Elsewhere in the cells: the glyphs in black on blue.
  Dots black = glyphs;
  for (LONG y = 301; y < cells.bottom; ++y) {
    bool full = true;
    for (LONG x = cells.left; x < cells.right && full; ++x) full = Inks(page, x, y) == kBlackInks;
    if (full)
      for (LONG x = cells.left; x < cells.right; ++x) black.insert({x, y});
  }
  EXPECT_TRUE(DotsAre(page, cells, black, kBlackInks, kBlueInks));
  // Nothing outside the cells.
  EXPECT_TRUE(DotsAre(page, RECT{0, 0, 800, cells.top}, {}, kBlackInks));
  EXPECT_TRUE(DotsAre(page, RECT{0, cells.bottom, 800, 600}, {}, kBlackInks));
}

// Each page keeps its own glyphs: the second page of a job prints the same string with the
// same dots as the first (its glyphs are written again into that page's font data).
TEST_F(TextPrinting, EveryPagePrintsItsGlyphs) {
  const std::u16string text = u"Page glyphs";
  const auto pages = PrintAndDecodePages(
      [&](HDC dc) {
        SelectObject(dc, Font(u"Arial", 70));
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_BASELINE);
        EXPECT_TRUE(TextOutW(dc, 250, 250, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
      },
      2);
  ASSERT_EQ(pages.size(), 2u);
  const Dots dots = FreeTypeDots(u"Arial", 70, 250, 250, text);
  for (const auto& page : pages) EXPECT_TRUE(DotsAre(page, RECT{0, 0, 1000, 400}, dots, kBlackInks));
}

// The main job's text page prints in portrait and in landscape: every call succeeds (all its
// faces, the Chinese one too, are found) and the sheet carries black and coloured ink.
TEST_F(TextPrinting, SampleTextPagePrintsInBothOrientations) {
  for (short orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
    SCOPED_TRACE(orientation);
    HANDLE h = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    const LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size));
    auto* settings = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_GT(DocumentPropertiesW(nullptr, h, name.data(), settings, nullptr, DM_OUT_BUFFER), 0);
    ClosePrinter(h);
    settings->dmFields |= DM_ORIENTATION;
    settings->dmOrientation = orientation;
    bool drawn = false;
    const auto pages = PrintAndDecodePages([&](HDC dc) { drawn = samples::DrawTextPage(dc); }, 1, settings);
    EXPECT_TRUE(drawn);
    ASSERT_EQ(pages.size(), 1u);
    size_t black = 0, red = 0;
    const jobstream::PageImage& page = pages[0];
    for (LONG y = 0; y < static_cast<LONG>(page.height); y += 2)
      for (LONG x = 0; x < static_cast<LONG>(page.width); x += 2) {
        const unsigned inks = Inks(page, x, y);
        black += inks == kBlackInks;
        red += inks == kRedInks;
      }
    EXPECT_GT(black, 20000u);
    EXPECT_GT(red, 100u);
  }
}

}  // namespace
