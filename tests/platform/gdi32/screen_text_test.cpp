// Text on the screen: the 8-point dialog font on a 96 dpi bitmap keeps the strokes of its round
// letters and digits whole (a closed bowl, upright sides), and each glyph stands at the advance
// its hinted bitmap was made with, dot for dot as FreeType draws the same string; its Arabic
// letters keep each dot, hamza and madda a mark of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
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

using Dots = std::set<std::pair<long, long>>;

// The separate pieces of a drawing: dots that touch, by an edge or a corner, are one piece.
int Pieces(const Dots& dots) {
  if (dots.empty()) return 0;
  long x0 = dots.begin()->first, x1 = x0, y0 = dots.begin()->second, y1 = y0;
  for (const auto& [x, y] : dots) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const long w = x1 - x0 + 3, h = y1 - y0 + 3;  // a blank border all round
  std::vector<char> ink(static_cast<size_t>(w * h), 0);
  for (const auto& [x, y] : dots) ink[static_cast<size_t>((y - y0 + 1) * w + x - x0 + 1)] = 1;
  int pieces = 0;
  for (long start = 0; start < w * h; ++start) {
    if (!ink[static_cast<size_t>(start)]) continue;
    ++pieces;
    std::vector<long> todo{start};
    ink[static_cast<size_t>(start)] = 0;
    while (!todo.empty()) {
      const long at = todo.back();
      todo.pop_back();
      for (long step : {-w - 1, -w, -w + 1, -1L, 1L, w - 1, w, w + 1})
        if (ink[static_cast<size_t>(at + step)]) {
          ink[static_cast<size_t>(at + step)] = 0;
          todo.push_back(at + step);
        }
    }
  }
  return pieces;
}

std::string Picture(const Dots& dots) {
  long x0 = 1L << 30, y0 = 1L << 30, x1 = -1, y1 = -1;
  for (const auto& [x, y] : dots) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  std::string out;
  for (long y = y0; y <= y1; ++y, out += '\n')
    for (long x = x0; x <= x1; ++x) out += dots.count({x, y}) ? '#' : '.';
  return out;
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Arabic letters that differ only by their dots, hamza or madda, drawn in the dialog font, each
// beside the letter without them: the dots a letter has stand apart from its body and from each
// other, two as two and three as three, and a hamza or madda stands apart from its alef. What the
// drawing must show is told by FreeType and HarfBuzz drawing the same text eight times as large,
// where the face's marks lie far apart: as many separate pieces, and the table's count of marks
// more than the letter without them.
TEST(ScreenText, DialogFontKeepsArabicDotsAndHamzasApart) {
  constexpr long kEm = 11, kLarge = 8 * kEm;
  const oracle::ShapingFace large("Noto Sans Arabic UI", kLarge);
  ASSERT_TRUE(large.ok()) << "Noto Sans Arabic UI is not installed";
  Dib t(200, -32, 32);
  HFONT font = CreateFontW(-kEm, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(t.dc, font);
  SetBkMode(t.dc, TRANSPARENT);
  auto drawn = [&](const std::u16string& text) {
    PatBlt(t.dc, 0, 0, t.w, t.h, WHITENESS);
    EXPECT_TRUE(TextOutW(t.dc, 8, 8, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
    Dots dots;
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x)
        if ((t.raw(x, y) & 0xFFFFFF) != 0xFFFFFF) dots.insert({x, y});
    return dots;
  };
  auto designed = [&](const std::u16string& text) {
    Dots dots;
    long pen = 0;
    for (const oracle::Glyph& g : large.shape(text, true)) {
      large.dots(g.id, pen + g.x_offset, -g.y_offset, &dots);
      pen += g.advance;
    }
    return dots;
  };

  const char16_t kTatweel = u'\u0640';
  // Each letter in the forms it has: joined on both sides (dual) or only to the letter before it.
  struct Letter {
    std::u16string text;
    int marks;
  };
  // Joined on the left, noon, yeh and alef maksura are teeth like beh's; dotless noon is dotted
  // there, alef maksura may be: dotless beh is the letter without marks.
  const std::u16string kTooth = u"\u066E";
  const struct {
    std::u16string plain, joined_plain;  // joined on the left, when not `plain`
    bool dual;
    std::vector<Letter> letters;
  } kFamilies[] = {
      {kTooth, u"", true, {{u"\u0628", 1}, {u"\u062A", 2}, {u"\u062B", 3}}},  // dotless beh: beh, teh, theh
      {u"\u06BA", kTooth, true, {{u"\u0646", 1}}},                        // dotless noon: noon
      {u"\u0649", kTooth, true, {{u"\u064A", 2}, {u"\u0626", 1}}},        // alef maksura: yeh, yeh with hamza
      {u"\u062D", u"", true, {{u"\u062C", 1}, {u"\u062E", 1}}},                  // hah: jeem, khah
      {u"\u062F", u"", false, {{u"\u0630", 1}}},                                 // dal: thal
      {u"\u0631", u"", false, {{u"\u0632", 1}}},                                 // reh: zain
      {u"\u0633", u"", true, {{u"\u0634", 3}}},                                  // seen: sheen
      {u"\u0635", u"", true, {{u"\u0636", 1}}},                                  // sad: dad
      {u"\u0637", u"", true, {{u"\u0638", 1}}},                                  // tah: zah
      {u"\u0639", u"", true, {{u"\u063A", 1}}},                                  // ain: ghain
      {u"\u06A1", u"", true, {{u"\u0641", 1}}},                                  // dotless feh: feh
      {u"\u066F", u"", true, {{u"\u0642", 2}}},                                  // dotless qaf: qaf
      {u"\u0647", u"", false, {{u"\u0629", 2}}},                                 // heh: teh marbuta
      {u"\u0627", u"", false, {{u"\u0623", 1}, {u"\u0625", 1}, {u"\u0622", 1}}},  // alef: hamza above, below, madda
      {u"\u0648", u"", false, {{u"\u0624", 1}}},                                 // waw: waw with hamza
      {u"\u0644\u0627", u"", false, {{u"\u0644\u0623", 1}, {u"\u0644\u0625", 1}, {u"\u0644\u0622", 1}}},  // lam-alef
  };
  // The words of the buttons every window has (Cancel, Apply, Close, OK), and words whose yeh
  // stands under the tail of reh (mail, date), beside the same words without their marks.
  const struct {
    std::u16string plain, word;
    int marks;
  } kWords[] = {
      {u"\u0627\u0644\u0639\u0627\u0621", u"\u0625\u0644\u063A\u0627\u0621", 2},
      {u"\u066E\u0637\u066E\u0649\u066F", u"\u062A\u0637\u0628\u064A\u0642", 7},
      {u"\u0627\u0639\u0644\u0627\u066F", u"\u0625\u063A\u0644\u0627\u0642", 4},
      {u"\u0645\u0648\u0627\u06A1\u066F", u"\u0645\u0648\u0627\u0641\u0642", 3},
      {u"\u0627\u0644\u066E\u0631\u0649\u062F", u"\u0627\u0644\u0628\u0631\u064A\u062F", 3},
      {u"\u0627\u0644\u066E\u0627\u0631\u0649\u062D", u"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", 5},
  };

  // A text and the text without its marks: drawn in as many pieces as designed, the marks as many
  // pieces more.
  auto check = [&](const std::u16string& plain, const std::u16string& text, int marks) {
    SCOPED_TRACE(Utf8(text));
    const Dots d_plain = designed(plain), d_text = designed(text), small = drawn(text);
    ASSERT_EQ(Pieces(d_text), Pieces(d_plain) + marks) << "the table's count of marks is not the face's";
    EXPECT_EQ(Pieces(small), Pieces(d_text)) << Picture(small);
    const Dots small_plain = drawn(plain);
    EXPECT_EQ(Pieces(small_plain), Pieces(d_plain)) << Picture(small_plain);
  };
  for (const auto& family : kFamilies)
    for (const Letter& letter : family.letters) {
      const std::u16string tatweel(1, kTatweel), none;
      check(family.plain, letter.text, letter.marks);                       // isolated
      check(tatweel + family.plain, tatweel + letter.text, letter.marks);   // final
      if (!family.dual) continue;
      const std::u16string& joined = family.joined_plain.empty() ? family.plain : family.joined_plain;
      check(joined + tatweel, letter.text + tatweel, letter.marks);                      // initial
      check(tatweel + joined + tatweel, tatweel + letter.text + tatweel, letter.marks);  // medial
    }
  for (const auto& w : kWords) check(w.plain, w.word, w.marks);
  SelectObject(t.dc, old);
  DeleteObject(font);
}

}  // namespace
