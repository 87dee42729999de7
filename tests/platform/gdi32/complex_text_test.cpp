// Arabic and Hebrew text through gdi32: drawn, measured and placed in reading order with the
// glyphs HarfBuzz gives for the same face and size (called here directly as the oracle), joined
// forms checked against Unicode's presentation forms in the face's own character map, and the
// faces characters are taken from when the selected face lacks them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_page.h"
#include "shaping_oracle.h"

namespace {

using fixture::Page;

constexpr LONG kEm = 60;
constexpr unsigned kSlotShift = 24;
constexpr unsigned kIndexMask = (1u << kSlotShift) - 1;

const std::u16string kHello = u"\u0645\u0631\u062D\u0628\u0627";  // marhaban
const std::u16string kReady = u"\u062C\u0627\u0647\u0632\u0629";  // jahiza
const std::u16string kWorld = u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645";  // bil-alam

HFONT Font(const char16_t* face, LONG em) {
  return CreateFontW(-em, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
}

using Drawn = fixture::Placed;

unsigned Accel(const Drawn& d) { return static_cast<unsigned>(std::stoul(d.rec["accel"], nullptr, 16)); }

// Glyphs expected at a place in a drawn string: their ids (in the face of `slot`, any face but
// the selected one when slot is kAnyLinked) and their pens from `x` along a baseline at `y`.
constexpr unsigned kAnyLinked = ~0u;
LONG ExpectRun(const Drawn& d, size_t at, const std::vector<oracle::Glyph>& run, unsigned slot, LONG x, LONG y) {
  for (size_t k = 0; k < run.size(); ++k) {
    SCOPED_TRACE("glyph " + std::to_string(at + k));
    if (at + k >= d.hg.size()) {
      ADD_FAILURE() << "the string ends early";
      return x;
    }
    const unsigned hg = d.hg[at + k];
    EXPECT_EQ(hg & kIndexMask, run[k].id);
    if (slot == kAnyLinked) {
      EXPECT_GE(hg >> kSlotShift, 2u);  // neither the selected face nor the Chinese one
    } else {
      EXPECT_EQ(hg >> kSlotShift, slot);
    }
    EXPECT_EQ(d.pos[at + k].x, x + run[k].x_offset);
    EXPECT_EQ(d.pos[at + k].y, y - run[k].y_offset);
    x += run[k].advance;
  }
  return x;
}

LONG Width(const std::vector<oracle::Glyph>& run) {
  LONG w = 0;
  for (const auto& g : run) w += g.advance;
  return w;
}

class ComplexText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(arabic_.ok()) << "Noto Sans Arabic UI is not installed";
    ASSERT_TRUE(liberation_.ok()) << "Liberation Sans is not installed";
    SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
    page_.records();
  }
  void TearDown() override {
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    DeleteObject(font_);
  }
  void Draw(const std::u16string& s, UINT options) {
    EXPECT_TRUE(ExtTextOutW(dc_, 300, 400, options, nullptr, reinterpret_cast<LPCWSTR>(s.c_str()),
                            static_cast<UINT>(s.size()), nullptr));
  }

  Page page_;
  HDC dc_ = page_.hdc();
  HFONT font_ = Font(u"Arial", kEm);
  oracle::ShapingFace arabic_{"Noto Sans Arabic UI", kEm};
  oracle::ShapingFace liberation_{"Liberation Sans", kEm};
};

// An Arabic word drawn for right-to-left reading in Arial (whose stand-in has no Arabic) comes
// from Noto Sans Arabic UI as HarfBuzz shapes it: last letter at the left, each letter in its joined
// form, handed to the driver as glyph-index text; its extent is the shaped width.
TEST_F(ComplexText, ArabicWordStandsInReadingOrderWithJoinedForms) {
  Draw(kHello, ETO_RTLREADING);
  const auto drawn = fixture::TextRecords(page_);
  ASSERT_EQ(drawn.size(), 1u);
  const Drawn& d = drawn[0];
  EXPECT_NE(Accel(d) & SO_GLYPHINDEX_TEXTOUT, 0u);
  const auto expected = arabic_.shape(kHello, true);
  ASSERT_EQ(d.hg.size(), expected.size());
  ExpectRun(d, 0, expected, kAnyLinked, 300, 400);
  // Left to right: alef final, beh medial, hah initial, reh final, meem initial.
  const char32_t forms[] = {0xFE8E, 0xFE92, 0xFEA3, 0xFEAE, 0xFEE3};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(d.hg[k] & kIndexMask, arabic_.index_of(forms[k])) << k;

  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(kHello.c_str()), 5, &ext));
  EXPECT_EQ(ext.cx, Width(expected));
}

// A line of Arabic, Latin and digits read right to left: the second Arabic word stands at the
// left, then the Latin model name left to right in the selected face, then the first word at the
// right, each run shaped as HarfBuzz shapes it alone. Without ETO_RTLREADING the same line reads
// left to right: the Arabic words keep their inner order but swap no places.
TEST_F(ComplexText, MixedLineIsOrderedByRunsAndShapedPerFace) {
  const std::u16string line = kHello + u" RC8800 " + kReady;
  const auto hello = arabic_.shape(kHello, true), ready = arabic_.shape(kReady, true);
  const auto model = liberation_.shape(u"RC8800", false);
  // A space is the selected face's or the linked face's, as its slot says.
  auto space = [&](const Drawn& d, size_t at) {
    const bool own = at < d.hg.size() && (d.hg[at] >> kSlotShift) == 0;
    return (own ? liberation_ : arabic_).shape(u" ", false);
  };
  auto space_slot = [&](const Drawn& d, size_t at) { return at < d.hg.size() && (d.hg[at] >> kSlotShift) == 0 ? 0u : kAnyLinked; };

  Draw(line, ETO_RTLREADING);
  const auto drawn = fixture::TextRecords(page_);
  ASSERT_EQ(drawn.size(), 1u);
  const Drawn& rtl = drawn[0];
  ASSERT_EQ(rtl.hg.size(), hello.size() + model.size() + ready.size() + 2);
  size_t at = 0;
  LONG x = ExpectRun(rtl, at, ready, kAnyLinked, 300, 400);
  at += ready.size();
  x = ExpectRun(rtl, at, space(rtl, at), space_slot(rtl, at), x, 400);
  x = ExpectRun(rtl, ++at, model, 0, x, 400);
  at += model.size();
  x = ExpectRun(rtl, at, space(rtl, at), space_slot(rtl, at), x, 400);
  x = ExpectRun(rtl, ++at, hello, kAnyLinked, x, 400);

  // Measured as drawn when the DC reads right to left.
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_RTLREADING);
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<int>(line.size()), &ext));
  EXPECT_EQ(ext.cx, x - 300);
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT);

  Draw(line, 0);
  const auto plain = fixture::TextRecords(page_);
  ASSERT_EQ(plain.size(), 1u);
  const Drawn& ltr = plain[0];
  ASSERT_EQ(ltr.hg.size(), rtl.hg.size());
  EXPECT_EQ(ltr.hg.front() & kIndexMask, hello.front().id);
  EXPECT_EQ(ltr.hg.back() & kIndexMask, ready.back().id);
  EXPECT_EQ(ltr.pos.front().x, 300 + hello.front().x_offset);
}

// A character the selected face lacks is drawn from a face that has it, chosen by its script:
// Han from the Chinese face (slot 1, as font linking always did), Arabic from Noto Sans Arabic UI; a
// character the face has (Latin, and Hebrew too) stays its own.
TEST_F(ComplexText, MissingCharactersComeFromTheFaceOfTheirScript) {
  oracle::ShapingFace chinese("WenQuanYi Zen Hei", kEm);
  ASSERT_TRUE(chinese.ok());
  const struct {
    char16_t c;
    const oracle::ShapingFace* face;
    unsigned slot;
  } cases[] = {
      {u'A', &liberation_, 0},
      {u'\u4E2D', &chinese, 1},
      {u'\u0621', &arabic_, kAnyLinked},  // hamza, which joins with nothing
      {u'\u05D0', &liberation_, 0},  // Hebrew alef: Liberation Sans has Hebrew
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    Draw(std::u16string(1, c.c), 0);
    const auto drawn = fixture::TextRecords(page_);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].hg.size(), 1u);
    EXPECT_EQ(drawn[0].hg[0] & kIndexMask, c.face->index_of(c.c));
    EXPECT_NE(drawn[0].hg[0] & kIndexMask, 0u);
    if (c.slot == kAnyLinked) {
      EXPECT_GE(drawn[0].hg[0] >> kSlotShift, 2u);
    } else {
      EXPECT_EQ(drawn[0].hg[0] >> kSlotShift, c.slot);
    }
  }
}

// GetCharacterPlacementW: Hebrew in a left-to-right line comes out reversed in the output string
// with lpOrder saying where each character went and the carets of the Hebrew letters at their
// right edges; lam and alef ligate to the one glyph of the lam-alef form, both characters
// pointing at it; without GCP_REORDER the string stays as it is.
TEST_F(ComplexText, CharacterPlacementOrdersAndLigates) {
  EXPECT_EQ(GetFontLanguageInfo(dc_) & (GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE),
            static_cast<DWORD>(GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE));
  const std::u16string hebrew = u"\u05D0\u05D1\u05D2 def";
  {
    WCHAR out[8] = {};
    UINT order[7] = {};
    INT dx[7] = {}, caret[7] = {};
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpOutString = out;
    r.lpOrder = order;
    r.lpDx = dx;
    r.lpCaretPos = caret;
    r.nGlyphs = 7;
    const DWORD size = GetCharacterPlacementW(dc_, reinterpret_cast<LPCWSTR>(hebrew.c_str()), 7, 0, &r, GCP_REORDER);
    ASSERT_NE(size, 0u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), 7), u"\u05D2\u05D1\u05D0 def");
    EXPECT_EQ(std::vector<UINT>(order, order + 7), (std::vector<UINT>{2, 1, 0, 3, 4, 5, 6}));
    LONG sum = 0;
    for (INT v : dx) sum += v;
    EXPECT_EQ(static_cast<LONG>(LOWORD(size)), sum);
    const auto shaped = liberation_.shape(u"\u05D0\u05D1\u05D2", true);
    EXPECT_EQ(dx[0], shaped[0].advance);
    EXPECT_EQ(caret[2], dx[0]);             // gimel's right edge
    EXPECT_EQ(caret[0], dx[0] + dx[1] + dx[2]);  // alef's right edge, where the space begins
    EXPECT_EQ(caret[3], caret[0]);
    EXPECT_EQ(caret[4], caret[3] + dx[3]);

    GCP_RESULTSW plain = r;
    EXPECT_NE(GetCharacterPlacementW(dc_, reinterpret_cast<LPCWSTR>(hebrew.c_str()), 7, 0, &plain, 0), 0u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), 7), hebrew);
    EXPECT_EQ(std::vector<UINT>(order, order + 7), (std::vector<UINT>{0, 1, 2, 3, 4, 5, 6}));
  }
  {
    const std::u16string lam_alef = u"\u0644\u0627";
    WCHAR glyphs[4] = {};
    UINT order[2] = {9, 9};
    INT dx[4] = {};
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpGlyphs = glyphs;
    r.lpOrder = order;
    r.lpDx = dx;
    r.nGlyphs = 4;
    const DWORD size =
        GetCharacterPlacementW(dc_, reinterpret_cast<LPCWSTR>(lam_alef.c_str()), 2, 0, &r, GCP_REORDER | GCP_LIGATE);
    ASSERT_NE(size, 0u);
    ASSERT_EQ(r.nGlyphs, 1u);
    EXPECT_EQ(order[0], 0u);
    EXPECT_EQ(order[1], 0u);
    EXPECT_EQ(static_cast<LONG>(LOWORD(size)), dx[0]);
    // The glyph drawn as glyph-index text is the isolated lam-alef ligature of the linked face.
    EXPECT_TRUE(ExtTextOutW(dc_, 300, 400, ETO_GLYPH_INDEX, nullptr, glyphs, 1, dx));
    const auto drawn = fixture::TextRecords(page_);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].hg.size(), 1u);
    EXPECT_EQ(drawn[0].hg[0] & kIndexMask, arabic_.index_of(0xFEFB));
    EXPECT_GE(drawn[0].hg[0] >> kSlotShift, 2u);
  }
  {
    // The glyphs and distances of a mixed line read right to left, drawn as glyph-index text,
    // are the line as ExtTextOutW shapes it.
    const std::u16string line = kHello + u" RC8800 " + kReady;
    SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_RTLREADING);
    std::vector<WCHAR> glyphs(line.size());
    std::vector<INT> dx(line.size());
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpGlyphs = glyphs.data();
    r.lpDx = dx.data();
    r.nGlyphs = static_cast<UINT>(glyphs.size());
    ASSERT_NE(GetCharacterPlacementW(dc_, reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<int>(line.size()), 0, &r,
                                     GCP_REORDER | GCP_GLYPHSHAPE | GCP_LIGATE),
              0u);
    SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
    EXPECT_TRUE(ExtTextOutW(dc_, 300, 400, ETO_GLYPH_INDEX, nullptr, glyphs.data(), r.nGlyphs, dx.data()));
    Draw(line, ETO_RTLREADING);
    const auto drawn = fixture::TextRecords(page_);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].hg, drawn[1].hg);
    ASSERT_EQ(drawn[0].pos.size(), drawn[1].pos.size());
    for (size_t k = 0; k < drawn[0].pos.size(); ++k) EXPECT_EQ(drawn[0].pos[k].x, drawn[1].pos[k].x) << k;
  }
}

// DrawTextW wraps an Arabic paragraph read right to left between words by their shaped widths:
// the first two words fill the first line, the third goes to the next; each line stands against
// the right edge as HarfBuzz shapes it whole.
// A mirrored DC reads right-to-left scripts right to left without being asked, so a label's
// colon stands at its left end; asked or not, a Latin label keeps its order.
TEST_F(ComplexText, AMirroredDcReadsRightToLeftScriptsRightToLeft) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(mem, 200, 50);
  SelectObject(mem, bitmap);
  SelectObject(mem, font_);
  auto order = [&](const std::u16string& s) {
    std::vector<UINT> o(s.size());
    std::vector<WCHAR> out(s.size() + 1);
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpOutString = out.data();
    r.lpOrder = o.data();
    r.nGlyphs = static_cast<UINT>(s.size());
    EXPECT_NE(GetCharacterPlacementW(mem, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), 0, &r,
                                     GCP_REORDER),
              0u);
    return o;
  };
  const std::u16string label = u"\u05D0\u05D1\u05D2:", latin = u"abc:";
  EXPECT_EQ(order(label), (std::vector<UINT>{2, 1, 0, 3}));
  ASSERT_EQ(SetLayout(mem, LAYOUT_RTL), 0u);
  EXPECT_EQ(order(label), (std::vector<UINT>{3, 2, 1, 0}));
  EXPECT_EQ(order(latin), (std::vector<UINT>{0, 1, 2, 3}));
  SelectObject(mem, GetStockObject(SYSTEM_FONT));
  DeleteDC(mem);
  DeleteObject(bitmap);
}

// A file name isolated left to right (U+2066 before it, U+2069 after it) in Arabic read right to
// left keeps its leading dot in front of it, and the marks take no room; without them the dot
// takes the paragraph's direction and stands at the name's other end ("bak."). An isolate of the
// first strong character's direction (U+2068) reads a Latin name left to right too.
TEST_F(ComplexText, IsolatedNamesKeepTheirOrderInArabic) {
  auto placed = [&](const std::u16string& s, std::vector<UINT>* order, std::vector<int>* dx) {
    order->assign(s.size(), 0);
    dx->assign(s.size(), 0);
    GCP_RESULTSW r{};
    r.lStructSize = sizeof r;
    r.lpOrder = order->data();
    r.lpDx = dx->data();
    r.nGlyphs = static_cast<UINT>(s.size());
    EXPECT_NE(GetCharacterPlacementW(dc_, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), 0, &r,
                                     GCP_REORDER),
              0u);
  };
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_RTLREADING);
  std::vector<UINT> order;
  std::vector<int> dx;
  for (const char16_t open : {u'\u2066', u'\u2068'}) {
    const std::u16string isolated = kHello + u" " + open + u".bak\u2069 " + kReady;
    placed(isolated, &order, &dx);
    const size_t mark = kHello.size() + 1, dot = mark + 1, b = dot + 1, k = dot + 3, close = dot + 4;
    EXPECT_LT(order[dot], order[b]);
    EXPECT_LT(order[b], order[k]);
    EXPECT_LT(order[close], order[0]);  // the name stands left of the first word
    EXPECT_EQ(dx[mark], 0);
    EXPECT_EQ(dx[close], 0);
  }
  const std::u16string bare = kHello + u" .bak " + kReady;
  placed(bare, &order, &dx);
  const size_t dot = kHello.size() + 1;
  EXPECT_GT(order[dot], order[dot + 1]);
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
}

TEST_F(ComplexText, DrawTextWrapsArabicByShapedWidths) {
  const std::u16string first = kHello + u" " + kReady, text = first + u" " + kWorld;
  const auto line1 = arabic_.shape(first, true), line2 = arabic_.shape(kWorld, true);
  ASSERT_LT(Width(line1) + 4, Width(arabic_.shape(text, true)));
  RECT rc{100, 200, 100 + Width(line1) + 4, 900};
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  const UINT format = DT_WORDBREAK | DT_RTLREADING | DT_RIGHT | DT_NOPREFIX;

  RECT calc = rc;
  EXPECT_EQ(DrawTextW(dc_, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &calc, format | DT_CALCRECT), 2 * tm.tmHeight);
  EXPECT_EQ(DrawTextW(dc_, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &rc, format), 2 * tm.tmHeight);
  const auto drawn = fixture::TextRecords(page_);
  ASSERT_EQ(drawn.size(), 2u);
  ASSERT_EQ(drawn[0].hg.size(), line1.size());
  ExpectRun(drawn[0], 0, line1, kAnyLinked, rc.right - Width(line1), rc.top + tm.tmAscent);
  ASSERT_EQ(drawn[1].hg.size(), line2.size());
  ExpectRun(drawn[1], 0, line2, kAnyLinked, rc.right - Width(line2), rc.top + tm.tmHeight + tm.tmAscent);
  EXPECT_EQ(GetTextAlign(dc_), static_cast<UINT>(TA_BASELINE | TA_LEFT));
}

}  // namespace
