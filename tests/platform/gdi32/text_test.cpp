// Text through gdi32: a Liberation face's metrics and extents against FreeType's own numbers for
// the same face and size, and where TextOut and ExtTextOut put the glyphs they hand the driver
// (alignment, the current position, lpDx, escapement), read from the fixture driver's records.
#include <windows.h>
#include <winplat/fonts.h>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_page.h"

namespace {

using fixture::Page;
using fixture::Record;

HFONT Font(const char16_t* face, LONG em, LONG escapement = 0) {
  return CreateFontW(-em, 0, escapement, escapement, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
}

// A face opened with FreeType directly at an em of `em` pixels.
class FreeTypeFace {
 public:
  FreeTypeFace(const char16_t* face_name, LONG em) {
    LOGFONTW lf{};
    for (size_t i = 0; face_name[i]; ++i) lf.lfFaceName[i] = face_name[i];
    const winplat::FaceChoice choice = winplat::choose_face(lf);
    EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
    EXPECT_EQ(FT_New_Face(lib_, choice.file.c_str(), choice.index, &face_), 0) << choice.file;
    if (face_) {
      EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em)), 0);
    }
  }
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  FT_Face face() const { return face_; }
  // The hinted monochrome glyph of a character.
  FT_GlyphSlot load(char16_t c) const {
    EXPECT_EQ(FT_Load_Char(face_, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
    EXPECT_EQ(face_->glyph->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
    return face_->glyph;
  }
  LONG advance(char16_t c) const { return static_cast<LONG>(load(c)->advance.x >> 6); }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// On the fixture printer one logical unit is one device pixel (600 dpi, MM_TEXT).
TEST(TextMetrics, LiberationFacesAnswerFreeTypesNumbers) {
  Page page;
  HDC dc = page.hdc();
  const struct {
    const char16_t* face;
    LONG em;
  } cases[] = {{u"Arial", 50}, {u"Arial", 133}, {u"Times New Roman", 77}, {u"Courier New", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.em));
    FreeTypeFace ft(c.face, c.em);
    ASSERT_NE(ft.face(), nullptr);
    HFONT font = Font(c.face, c.em);
    HGDIOBJ old = SelectObject(dc, font);

    // Ascent and descent are the face's Windows metrics scaled and rounded up, as FreeType gives
    // them for a scalable face; the em is the requested height.
    const FT_Size_Metrics& sm = ft.face()->size->metrics;
    const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.face(), FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    const LONG ascent = static_cast<LONG>((FT_MulFix(os2->usWinAscent, sm.y_scale) + 63) >> 6);
    const LONG descent = static_cast<LONG>((FT_MulFix(os2->usWinDescent, sm.y_scale) + 63) >> 6);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmAscent, ascent);
    EXPECT_EQ(tm.tmDescent, descent);
    EXPECT_EQ(tm.tmHeight, ascent + descent);
    EXPECT_EQ(tm.tmInternalLeading, ascent + descent - c.em);
    EXPECT_EQ(tm.tmAveCharWidth, static_cast<LONG>((FT_MulFix(os2->xAvgCharWidth, sm.x_scale) + 32) >> 6));
    // TMPF_FIXED_PITCH is set for a variable-pitch font.
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, FT_IS_FIXED_WIDTH(ft.face()) != 0);

    // Widths and ABC widths of the printable ASCII characters.
    INT widths[95];
    ABC abc[95];
    ASSERT_TRUE(GetCharWidth32W(dc, 0x20, 0x7E, widths));
    ASSERT_TRUE(GetCharABCWidthsW(dc, 0x20, 0x7E, abc));
    for (char16_t ch = 0x20; ch <= 0x7E; ++ch) {
      SCOPED_TRACE(static_cast<char>(ch));
      const FT_GlyphSlot g = ft.load(ch);
      const LONG adv = static_cast<LONG>(g->advance.x >> 6);
      EXPECT_EQ(widths[ch - 0x20], adv);
      const ABC& w = abc[ch - 0x20];
      if (g->bitmap.width > 0) {
        EXPECT_EQ(w.abcA, g->bitmap_left);
        EXPECT_EQ(w.abcB, g->bitmap.width);
      }
      EXPECT_EQ(w.abcA + static_cast<LONG>(w.abcB) + w.abcC, adv);
    }

    // The extent of a string is the sum of its advances by the cell height.
    const std::u16string text = u"Hello, World! 0123 jqy";
    LONG sum = 0;
    for (char16_t ch : text) sum += ft.advance(ch);
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &ext));
    EXPECT_EQ(ext.cx, sum);
    EXPECT_EQ(ext.cy, ascent + descent);
    // The extended form: partial extents and how many characters fit.
    std::vector<INT> partial(text.size());
    INT fit = 0;
    ASSERT_TRUE(GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()),
                                      sum / 2, &fit, partial.data(), &ext));
    LONG run = 0;
    int expect_fit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      run += ft.advance(text[i]);
      EXPECT_EQ(partial[i], run);
      if (run <= sum / 2) expect_fit = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(fit, expect_fit);
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

using fixture::Placed;
using fixture::TextRecords;

// The glyphs of the one TextOut record among the records.
Placed TextRecord(const Page& page) {
  auto all = TextRecords(page);
  EXPECT_EQ(all.size(), 1u);
  return all.empty() ? Placed{} : all.back();
}

// Horizontal alignment moves the string by its width, vertical alignment puts the baseline at
// the reference point, below it by the ascent (top) or above it by the descent (bottom).
TEST(TextPlacement, AlignmentPutsTheReferencePointWhereWindowsDocumentsIt) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, Font(u"Arial", 100));
  SetBkMode(dc, TRANSPARENT);
  const std::u16string text = u"Wave";
  FreeTypeFace ft(u"Arial", 100);
  std::vector<LONG> pen{0};
  for (char16_t ch : text) pen.push_back(pen.back() + ft.advance(ch));
  const LONG width = pen.back();
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  const struct {
    UINT align;
    LONG x0, baseline;
  } cases[] = {
      {TA_LEFT | TA_TOP, 1000, 1000 + tm.tmAscent},
      {TA_LEFT | TA_BASELINE, 1000, 1000},
      {TA_LEFT | TA_BOTTOM, 1000, 1000 - tm.tmDescent},
      {TA_RIGHT | TA_BASELINE, 1000 - width, 1000},
      {TA_CENTER | TA_TOP, 1000 - width / 2, 1000 + tm.tmAscent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.align);
    SetTextAlign(dc, c.align);
    ASSERT_TRUE(TextOutW(dc, 1000, 1000, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
    const Placed p = TextRecord(page);
    ASSERT_EQ(p.pos.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      // A centred odd width may round either way.
      EXPECT_NEAR(p.pos[i].x, c.x0 + pen[i], (c.align & TA_CENTER) == TA_CENTER ? 1 : 0) << i;
      EXPECT_EQ(p.pos[i].y, c.baseline) << i;
    }
  }
}

// With TA_UPDATECP the string starts at the current position, which moves past it (left
// alignment) or back over it (right alignment); the coordinates passed are ignored.
TEST(TextPlacement, UpdateCpDrawsFromAndMovesTheCurrentPosition) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, Font(u"Times New Roman", 80));
  SetBkMode(dc, TRANSPARENT);
  const std::u16string text = u"Ab";
  FreeTypeFace ft(u"Times New Roman", 80);
  const LONG width = ft.advance(u'A') + ft.advance(u'b');

  ASSERT_TRUE(MoveToEx(dc, 500, 700, nullptr));
  SetTextAlign(dc, TA_UPDATECP | TA_LEFT | TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc, 9, 9, reinterpret_cast<LPCWSTR>(text.c_str()), 2));
  Placed p = TextRecord(page);
  ASSERT_EQ(p.pos.size(), 2u);
  EXPECT_EQ(p.pos[0].x, 500);
  EXPECT_EQ(p.pos[0].y, 700);
  POINT cp{};
  ASSERT_TRUE(GetCurrentPositionEx(dc, &cp));
  EXPECT_EQ(cp.x, 500 + width);
  EXPECT_EQ(cp.y, 700);
  // The next string follows on.
  ASSERT_TRUE(TextOutW(dc, 9, 9, reinterpret_cast<LPCWSTR>(text.c_str()), 2));
  p = TextRecord(page);
  ASSERT_EQ(p.pos.size(), 2u);
  EXPECT_EQ(p.pos[0].x, 500 + width);

  SetTextAlign(dc, TA_UPDATECP | TA_RIGHT | TA_BASELINE);
  ASSERT_TRUE(MoveToEx(dc, 2000, 700, nullptr));
  ASSERT_TRUE(TextOutW(dc, 9, 9, reinterpret_cast<LPCWSTR>(text.c_str()), 2));
  p = TextRecord(page);
  ASSERT_EQ(p.pos.size(), 2u);
  EXPECT_EQ(p.pos[0].x, 2000 - width);
  ASSERT_TRUE(GetCurrentPositionEx(dc, &cp));
  EXPECT_EQ(cp.x, 2000 - width);
}

// lpDx gives the distance from each character's origin to the next; glyph-index text names its
// glyphs; a fixed-pitch run carries its common advance.
TEST(TextPlacement, DxGlyphIndexesAndFixedPitch) {
  Page page;
  HDC dc = page.hdc();
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  SelectObject(dc, Font(u"Arial", 60));
  const std::u16string text = u"abc";
  const INT dx[] = {100, 7, 250};
  ASSERT_TRUE(ExtTextOutW(dc, 300, 400, 0, nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), 3, dx));
  Placed p = TextRecord(page);
  ASSERT_EQ(p.pos.size(), 3u);
  EXPECT_EQ(p.pos[0].x, 300);
  EXPECT_EQ(p.pos[1].x, 400);
  EXPECT_EQ(p.pos[2].x, 407);
  EXPECT_EQ(std::stoul(p.rec["accel"], nullptr, 16) & SO_FLAG_DEFAULT_PLACEMENT, 0u);

  FreeTypeFace ft(u"Arial", 60);
  const char16_t glyphs[] = {static_cast<char16_t>(FT_Get_Char_Index(ft.face(), u'x')),
                             static_cast<char16_t>(FT_Get_Char_Index(ft.face(), u'y'))};
  ASSERT_TRUE(ExtTextOutW(dc, 300, 400, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs), 2, nullptr));
  p = TextRecord(page);
  ASSERT_EQ(p.hg.size(), 2u);
  EXPECT_EQ(p.hg[0], glyphs[0]);
  EXPECT_EQ(p.hg[1], glyphs[1]);
  EXPECT_EQ(p.pos[1].x, 300 + ft.advance(u'x'));
  EXPECT_NE(std::stoul(p.rec["accel"], nullptr, 16) & SO_GLYPHINDEX_TEXTOUT, 0u);

  SelectObject(dc, Font(u"Courier New", 60));
  FreeTypeFace mono(u"Courier New", 60);
  ASSERT_TRUE(TextOutW(dc, 300, 400, reinterpret_cast<LPCWSTR>(u"mil"), 3));
  p = TextRecord(page);
  EXPECT_EQ(p.rec["inc"], std::to_string(mono.advance(u'm')));
}

// The escapement turns the baseline counter-clockwise: at 90 degrees the glyphs climb up the
// page from the reference point, at 30 degrees they step along (cos, -sin).
TEST(TextPlacement, EscapementTurnsTheBaseline) {
  Page page;
  HDC dc = page.hdc();
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  const std::u16string text = u"Turn";
  FreeTypeFace ft(u"Arial", 90);
  for (LONG esc : {900, 300, 1800}) {
    SCOPED_TRACE(esc);
    HFONT f = Font(u"Arial", 90, esc);
    HGDIOBJ old = SelectObject(dc, f);
    ASSERT_TRUE(TextOutW(dc, 2000, 3000, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size())));
    const Placed p = TextRecord(page);
    ASSERT_EQ(p.pos.size(), text.size());
    const double a = esc / 10.0 * 3.14159265358979 / 180.0;
    double pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_NEAR(p.pos[i].x, 2000 + std::cos(a) * pen, 1.0) << i;
      EXPECT_NEAR(p.pos[i].y, 3000 - std::sin(a) * pen, 1.0) << i;
      pen += ft.advance(text[i]);
    }
    EXPECT_EQ(std::stoul(p.rec["accel"], nullptr, 16) & SO_HORIZONTAL, 0u);
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

// A character the selected Latin face lacks comes from the CJK face at the same size, as Windows'
// font linking gives it: measured with that face's advance, placed by it, and drawn with its
// glyph (FreeType's own dots for that face).
TEST(FontLinking, ChineseInArialComesFromTheCjkFace) {
  Page page;
  HDC dc = page.hdc();
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  const LONG em = 80;
  SelectObject(dc, Font(u"Arial", em));
  FreeTypeFace latin(u"Arial", em), cjk(u"SimSun", em);
  ASSERT_EQ(FT_Get_Char_Index(latin.face(), 0x4E2D), 0u);  // Liberation Sans has no Chinese
  const char16_t zhong = 0x4E2D;
  const std::u16string text = {u'A', zhong, u'B'};

  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(&zhong), 1, &size));
  EXPECT_EQ(size.cx, cjk.advance(zhong));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), 3, &size));
  EXPECT_EQ(size.cx, latin.advance(u'A') + cjk.advance(zhong) + latin.advance(u'B'));
  INT width = 0;
  ASSERT_TRUE(GetCharWidth32W(dc, zhong, zhong, &width));
  EXPECT_EQ(width, cjk.advance(zhong));

  ASSERT_TRUE(TextOutW(dc, 1000, 1000, reinterpret_cast<LPCWSTR>(text.c_str()), 3));
  const Placed p = TextRecord(page);
  ASSERT_EQ(p.pos.size(), 3u);
  EXPECT_NE(p.hg[1], 0u);  // not the Latin face's missing-glyph box
  EXPECT_NE(p.hg[1], p.hg[0]);
  EXPECT_EQ(p.pos[1].x, 1000 + latin.advance(u'A'));
  EXPECT_EQ(p.pos[2].x, p.pos[1].x + cjk.advance(zhong));

  // The glyph drawn is the CJK face's, dot for dot.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  const DWORD bytes = GetGlyphOutlineW(dc, zhong, GGO_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(bytes, GDI_ERROR);
  std::vector<BYTE> bits(bytes);
  ASSERT_NE(GetGlyphOutlineW(dc, zhong, GGO_BITMAP, &gm, bytes, bits.data(), &identity), GDI_ERROR);
  const FT_GlyphSlot g = cjk.load(zhong);
  ASSERT_EQ(gm.gmBlackBoxX, g->bitmap.width);
  ASSERT_EQ(gm.gmBlackBoxY, g->bitmap.rows);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, g->bitmap_left);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, g->bitmap_top);
  EXPECT_EQ(gm.gmCellIncX, cjk.advance(zhong));
  const size_t row = ((gm.gmBlackBoxX + 31) / 32) * 4;
  for (unsigned r = 0; r < g->bitmap.rows; ++r)
    for (unsigned c = 0; c < g->bitmap.width; ++c)
      ASSERT_EQ((bits[r * row + c / 8] >> (7 - c % 8)) & 1, (g->bitmap.buffer[r * g->bitmap.pitch + c / 8] >> (7 - c % 8)) & 1)
          << r << "," << c;
}

// Underline, strike-out and the background box of turned text are not axis-aligned: they reach
// the driver as filled paths along the turned baseline (the background before the glyphs, the
// lines after them), with the rectangles of the same text drawn level and in the same colours;
// the text call itself gets neither extra nor opaque rectangles.
TEST(TextPlacement, TurnedUnderlineStrikeOutAndBackgroundArePaths) {
  Page page;
  HDC dc = page.hdc();
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 0));
  SetTextColor(dc, RGB(200, 0, 0));
  SetTextAlign(dc, TA_BASELINE);
  const std::u16string text = u"Turn";
  auto font = [](LONG escapement) {
    return CreateFontW(-90, 0, escapement, escapement, FW_NORMAL, FALSE, TRUE, TRUE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, u"Arial");
  };
  HFONT level = font(0), turned = font(300);

  // Level: the lines are extra rectangles and the background the opaque rectangle.
  SelectObject(dc, level);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  ASSERT_TRUE(TextOutW(dc, 2000, 3000, reinterpret_cast<LPCWSTR>(text.c_str()), 4));
  std::vector<Record> others;
  std::vector<Placed> flat = TextRecords(page, &others);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_TRUE(others.empty());
  std::vector<RECTL> lines;
  {
    std::stringstream rs(flat[0].rec["extra"]);
    std::string r;
    while (std::getline(rs, r, ';')) {
      RECTL rc{};
      ASSERT_EQ(sscanf(r.c_str(), "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom), 4);
      lines.push_back(rc);
    }
  }
  ASSERT_EQ(lines.size(), 2u);  // underline, then strike-out
  EXPECT_FALSE(flat[0].rec["opaque"].empty());
  const LONG width = lines[0].right - lines[0].left;

  // Turned by 30 degrees: the same bands along the turned baseline, as paths.
  SelectObject(dc, turned);
  ASSERT_TRUE(TextOutW(dc, 2000, 3000, reinterpret_cast<LPCWSTR>(text.c_str()), 4));
  const std::vector<Record> all = page.records();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].hook, "FillPath");
  EXPECT_EQ(all[1].hook, "TextOut");
  EXPECT_EQ(all[2].hook, "FillPath");
  EXPECT_EQ(all[3].hook, "FillPath");
  EXPECT_TRUE(all[1]["extra"].empty());
  EXPECT_TRUE(all[1]["opaque"].empty());
  EXPECT_EQ(all[0]["brush"], flat[0].rec["back"]);
  EXPECT_EQ(all[2]["brush"], flat[0].rec["fore"]);
  EXPECT_EQ(all[3]["brush"], flat[0].rec["fore"]);

  const double a = 30 * 3.14159265358979 / 180;
  const double along[2] = {std::cos(a), -std::sin(a)}, down[2] = {std::sin(a), std::cos(a)};
  // Each band: from `below` the baseline, `depth` deep, over the string's width.
  auto check = [&](const Record& r, double below, double depth) {
    const auto subpaths = r.path();
    ASSERT_EQ(subpaths.size(), 1u);
    const auto& pts = subpaths[0].points;
    ASSERT_EQ(pts.size(), 4u);
    const double corners[4][2] = {{0, below}, {double(width), below}, {double(width), below + depth}, {0, below + depth}};
    for (int i = 0; i < 4; ++i) {
      const double x = 2000 + along[0] * corners[i][0] + down[0] * corners[i][1];
      const double y = 3000 + along[1] * corners[i][0] + down[1] * corners[i][1];
      EXPECT_NEAR(pts[i].x / 16.0, x, 1.0) << i;
      EXPECT_NEAR(pts[i].y / 16.0, y, 1.0) << i;
    }
  };
  check(all[0], -tm.tmAscent, tm.tmAscent + tm.tmDescent);
  check(all[2], lines[0].top - 3000, lines[0].bottom - lines[0].top);
  check(all[3], lines[1].top - 3000, lines[1].bottom - lines[1].top);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(level);
  DeleteObject(turned);
}

class DrawTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectObject(page.hdc(), Font(u"Arial", 60));
    SetBkMode(page.hdc(), TRANSPARENT);
    ASSERT_TRUE(GetTextMetricsW(page.hdc(), &tm));
    page.records();
  }
  LONG Width(const std::u16string& s) const {
    LONG w = 0;
    for (char16_t c : s) w += ft.advance(c);
    return w;
  }
  // The glyph handles of a string.
  std::vector<UINT> Glyphs(const std::u16string& s) const {
    std::vector<UINT> out;
    for (char16_t c : s) out.push_back(FT_Get_Char_Index(ft.face(), c));
    return out;
  }
  int Draw(const std::u16string& s, RECT r, UINT format) {
    return DrawTextW(page.hdc(), reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), &r, format);
  }
  Page page;
  FreeTypeFace ft{u"Arial", 60};
  TEXTMETRICW tm{};
};

// A single line aligned left, centred and right, at the top, centred vertically and at the
// bottom; the result is the height, or with DT_VCENTER and DT_BOTTOM the offset from the top to
// the bottom of the text. The line is clipped to the rectangle.
TEST_F(DrawTextTest, SingleLineAlignment) {
  const std::u16string text = u"Total";
  const LONG w = Width(text);
  const RECT r{1000, 1000, 2000, 1400};
  const struct {
    UINT format;
    LONG x, top;
    int result;
  } cases[] = {
      {DT_SINGLELINE | DT_LEFT | DT_TOP, 1000, 1000, tm.tmHeight},
      {DT_SINGLELINE | DT_CENTER, 1000 + (1000 - w) / 2, 1000, tm.tmHeight},
      {DT_SINGLELINE | DT_RIGHT, 2000 - w, 1000, tm.tmHeight},
      {DT_SINGLELINE | DT_VCENTER, 1000, 1000 + (400 - tm.tmHeight) / 2, (400 - tm.tmHeight) / 2 + tm.tmHeight},
      {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 2000 - w, 1400 - tm.tmHeight, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Draw(text, r, c.format), c.result);
    const auto recs = TextRecords(page);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].hg, Glyphs(text));
    EXPECT_EQ(recs[0].pos[0].x, c.x);
    EXPECT_EQ(recs[0].pos[0].y, c.top + tm.tmAscent);  // the baseline
    EXPECT_EQ(recs[0].rec.clip_kind(), 'R');
    ASSERT_FALSE(recs[0].rec.clip_rects().empty());
    EXPECT_LE(recs[0].rec.clip_rects()[0].right, 2000);
  }
}

// Word break: lines break between words where the next word would pass the width, one line
// height apart; a line break in the text breaks too. DT_CALCRECT measures without drawing.
TEST_F(DrawTextTest, WordBreakAndCalcRect) {
  const std::u16string text = u"one two three\nfour";
  const LONG width = Width(u"one two") + 5;  // "one two three" does not fit
  RECT r{500, 600, 500 + width, 1200};
  EXPECT_EQ(Draw(text, r, DT_WORDBREAK | DT_CENTER), 3 * tm.tmHeight);
  const auto recs = TextRecords(page);
  ASSERT_EQ(recs.size(), 3u);
  const std::u16string lines[] = {u"one two", u"three", u"four"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recs[i].hg, Glyphs(lines[i]));
    EXPECT_EQ(recs[i].pos[0].x, 500 + (width - Width(lines[i])) / 2);
    EXPECT_EQ(recs[i].pos[0].y, 600 + static_cast<LONG>(i) * tm.tmHeight + tm.tmAscent);
  }
  // Lines below the rectangle are clipped away.
  EXPECT_EQ(Draw(text, RECT{500, 600, 500 + width, 600 + tm.tmHeight + 1}, DT_WORDBREAK), 3 * tm.tmHeight);
  EXPECT_EQ(TextRecords(page).size(), 2u);

  RECT calc = r;
  EXPECT_EQ(Draw(text, calc, DT_WORDBREAK | DT_CALCRECT), 3 * tm.tmHeight);
  EXPECT_TRUE(page.records().empty());
  RECT got = r;
  DrawTextW(page.hdc(), reinterpret_cast<LPCWSTR>(text.c_str()), -1, &got, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(got.right, r.right);
  EXPECT_EQ(got.bottom, r.top + 3 * tm.tmHeight);
  // A single line's rectangle takes the text's width.
  got = RECT{10, 20, 11, 21};
  EXPECT_EQ(DrawTextW(page.hdc(), reinterpret_cast<LPCWSTR>(u"Total"), -1, &got, DT_SINGLELINE | DT_CALCRECT),
            tm.tmHeight);
  EXPECT_EQ(got.right, 10 + Width(u"Total"));
  EXPECT_EQ(got.bottom, 20 + tm.tmHeight);
}

// A line too wide ends in "..." within the width.
TEST_F(DrawTextTest, EndEllipsis) {
  const std::u16string text = u"A rather long line of text";
  const LONG width = Width(u"A rather lo");
  EXPECT_EQ(Draw(text, RECT{100, 100, 100 + width, 300}, DT_SINGLELINE | DT_END_ELLIPSIS), tm.tmHeight);
  const auto recs = TextRecords(page);
  ASSERT_EQ(recs.size(), 1u);
  const std::vector<UINT>& hg = recs[0].hg;
  ASSERT_GT(hg.size(), 4u);
  const UINT dot = FT_Get_Char_Index(ft.face(), u'.');
  EXPECT_EQ(std::vector<UINT>(hg.end() - 3, hg.end()), std::vector<UINT>(3, dot));
  const std::u16string shown = text.substr(0, hg.size() - 3) + u"...";
  EXPECT_EQ(hg, Glyphs(shown));
  EXPECT_LE(Width(shown), width);
  EXPECT_GT(Width(text.substr(0, hg.size() - 2) + u"..."), width);  // as much as fits
}

// "&" underlines the next character and is not shown, "&&" shows one ampersand; DT_NOPREFIX
// shows the text as it is. DrawTextA draws what DrawTextW draws.
TEST_F(DrawTextTest, PrefixAndAnsi) {
  RECT r{1000, 1000, 3000, 1400};
  Draw(u"&File && Edit", r, DT_SINGLELINE);
  std::vector<Record> others;
  auto recs = TextRecords(page, &others);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hg, Glyphs(u"File & Edit"));
  // The underline: one blit under the "F" just below the baseline.
  ASSERT_EQ(others.size(), 1u) << others[0].hook;
  const std::string rect = others[0]["rect"];
  RECTL u{};
  ASSERT_EQ(sscanf(rect.c_str(), "%d,%d,%d,%d", &u.left, &u.top, &u.right, &u.bottom), 4) << rect;
  EXPECT_EQ(u.left, 1000);
  EXPECT_EQ(u.right, 1000 + ft.advance(u'F'));
  EXPECT_GT(u.top, 1000 + tm.tmAscent);
  EXPECT_LE(u.bottom, 1000 + tm.tmHeight);

  Draw(u"&File", r, DT_SINGLELINE | DT_NOPREFIX);
  others.clear();
  recs = TextRecords(page, &others);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hg, Glyphs(u"&File"));
  EXPECT_TRUE(others.empty());

  RECT ra = r;
  EXPECT_EQ(DrawTextA(page.hdc(), "Save &As", -1, &ra, DT_SINGLELINE | DT_RIGHT), tm.tmHeight);
  recs = TextRecords(page);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hg, Glyphs(u"Save As"));
  EXPECT_EQ(recs[0].pos[0].x, 3000 - Width(u"Save As"));
}

}  // namespace
