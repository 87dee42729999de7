// Text on the screen: the 8-point dialog font on a 96 dpi bitmap keeps the strokes of its round
// letters and digits whole (a closed bowl, upright sides), while its advances stay those of the
// face's own hinting, so measured layouts do not move.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_util.h"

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
    // ...and the left side stands upright: one column over the middle rows.
    for (size_t r = 2; r + 2 < rows.size(); ++r) EXPECT_EQ(rows[r].front().first, rows[2].front().first) << "row " << r;
  }
  SelectObject(t.dc, old);
  DeleteObject(font);
}

}  // namespace
