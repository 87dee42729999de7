// Text on the screen: the 8-point dialog font on a 96 dpi bitmap keeps the strokes of its round
// letters and digits whole (a closed bowl, upright sides), and each glyph stands at the advance
// its hinted bitmap was made with, dot for dot as FreeType draws the same string.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_util.h"
#include "shaping_oracle.h"

namespace {

using bmtest::Dib;

// The ink of one character drawn black on white, row by row: the runs of each row with ink.
using Runs = std::vector<std::pair<int, int>>;  // [first, last] columns
std::vector<Runs> Ink(Dib& t, char16_t c) {
  PatBlt(t.dc, 0, 0, t.w, t.h, WHITENESS);
  EXPECT_TRUE(TextOutW(t.dc, 4, 4, reinterpret_cast<LPCWSTR>(&c), 1));
  std::vector<Runs> rows;
  for (int y = 0; y < t.h; ++y) {
    Runs runs;
    for (int x = 0; x < t.w; ++x) {
      if ((t.raw(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      if (!runs.empty() && runs.back().second == x - 1)
        runs.back().second = x;
      else
        runs.push_back({x, x});
    }
    if (!runs.empty()) rows.push_back(runs);
  }
  return rows;
}

TEST(ScreenText, DialogFontKeepsRoundStrokesWhole) {
  Dib t(40, -30, 32);
  // Eight points at 96 dpi: an em of 11 pixels.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(t.dc, font);
  SetBkMode(t.dc, TRANSPARENT);
  for (char16_t c : std::u16string(u"0OoD")) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c)));
    const auto rows = Ink(t, c);
    ASSERT_GE(rows.size(), 5u);
    // Between the top and bottom of the bowl every row crosses both sides of it...
    for (size_t r = 1; r + 1 < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 2u) << "row " << r;
    // ...and the left side stands upright over the middle rows: one column for the letters, the
    // zero's oval side curving out by a pixel at most.
    const int bulge = c == u'0' ? 1 : 0;
    for (size_t r = 2; r + 2 < rows.size(); ++r)
      EXPECT_LE(std::abs(rows[r].front().first - rows[2].front().first), bulge) << "row " << r;
  }
  SelectObject(t.dc, old);
  DeleteObject(font);
}

// Letters after w, f, v and y stood apart ("Tw o-sided") when the autohinter's narrower bitmaps
// were placed at the face's own advances. The dialog font's text is FreeType's own rendering of
// the string: each glyph's monochrome dots at the pen, the pen moved by the advance of the same
// hinted load; and the width GetTextExtentPoint32W measures is where that pen ends.
TEST(ScreenText, DialogFontTextIsFreeTypesOwnRendering) {
  constexpr long kEm = 11;  // eight points at 96 dpi
  oracle::ShapingFace face("Liberation Sans", kEm, /*screen=*/true);
  ASSERT_TRUE(face.ok());
  Dib t(520, -24, 32);
  HFONT font = CreateFontW(-kEm, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(t.dc, font);
  SetBkMode(t.dc, TRANSPARENT);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(t.dc, &tm));
  for (const std::u16string text : {u"Two-sided Defaults Favorites Browse... network",
                                    u"Text watermark printing, Pixel, fy wv yw"}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    PatBlt(t.dc, 0, 0, t.w, t.h, WHITENESS);
    ASSERT_TRUE(TextOutW(t.dc, 4, 4, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
    std::set<std::pair<long, long>> drawn, want;
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x)
        if ((t.raw(x, y) & 0xFFFFFF) != 0xFFFFFF) drawn.insert({x, y});
    long pen = 4;
    for (char16_t c : text) {
      const unsigned g = face.index_of(c);
      face.dots(g, pen, 4 + tm.tmAscent, &want);
      pen += face.advance(g);
    }
    EXPECT_TRUE(drawn == want) << drawn.size() << " dots drawn, " << want.size() << " by FreeType";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(t.dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size));
    EXPECT_EQ(size.cx, pen - 4);
  }
  SelectObject(t.dc, old);
  DeleteObject(font);
}

}  // namespace
