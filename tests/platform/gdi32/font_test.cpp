// Face-name mapping: the Windows faces the system names land on their installed stand-ins, and
// any other name falls back by character set, pitch and family.
#include <windows.h>
#include <winplat/fonts.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

LOGFONTW Logical(const char16_t* face, BYTE charset = DEFAULT_CHARSET, BYTE pitch_family = DEFAULT_PITCH) {
  LOGFONTW lf{};
  for (size_t i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  lf.lfCharSet = charset;
  lf.lfPitchAndFamily = pitch_family;
  return lf;
}

TEST(Fonts, FaceNamesMapToTheirStandIns) {
  const struct {
    const char16_t* face;
    BYTE charset;
    BYTE pitch_family;
    const char* family;
    const char16_t* answered;
  } cases[] = {
      {u"Arial", DEFAULT_CHARSET, 0, "Liberation Sans", u"Arial"},
      {u"arial", DEFAULT_CHARSET, 0, "Liberation Sans", u"Arial"},
      {u"Times New Roman", DEFAULT_CHARSET, 0, "Liberation Serif", u"Times New Roman"},
      {u"Courier New", DEFAULT_CHARSET, 0, "Liberation Mono", u"Courier New"},
      {u"MS Shell Dlg", DEFAULT_CHARSET, 0, "Liberation Sans", u"MS Shell Dlg"},
      {u"MS Shell Dlg 2", DEFAULT_CHARSET, 0, "Liberation Sans", u"MS Shell Dlg 2"},
      {u"Tahoma", DEFAULT_CHARSET, 0, "Liberation Sans", u"Tahoma"},
      {u"SimSun", GB2312_CHARSET, 0, "WenQuanYi Zen Hei", u"SimSun"},
      {u"\u5B8B\u4F53", GB2312_CHARSET, 0, "WenQuanYi Zen Hei", u"\u5B8B\u4F53"},
      {u"Microsoft YaHei", DEFAULT_CHARSET, 0, "WenQuanYi Zen Hei", u"Microsoft YaHei"},
      {u"\u5FAE\u8F6F\u96C5\u9ED1", DEFAULT_CHARSET, 0, "WenQuanYi Zen Hei", u"\u5FAE\u8F6F\u96C5\u9ED1"},
      // Unknown names: by character set, then pitch, then family.
      {u"No Such Face", GB2312_CHARSET, 0, "WenQuanYi Zen Hei", u"SimSun"},
      {u"No Such Face", DEFAULT_CHARSET, FIXED_PITCH, "Liberation Mono", u"Courier New"},
      {u"No Such Face", DEFAULT_CHARSET, VARIABLE_PITCH | FF_ROMAN, "Liberation Serif", u"Times New Roman"},
      {u"", DEFAULT_CHARSET, 0, "Liberation Sans", u"Arial"},
  };
  for (const auto& c : cases) {
    const winplat::FaceChoice f = winplat::choose_face(Logical(c.face, c.charset, c.pitch_family));
    SCOPED_TRACE(f.file);
    EXPECT_EQ(f.family, c.family);
    EXPECT_EQ(f.windows_name, c.answered);
    EXPECT_FALSE(f.file.empty());  // the face is installed
  }
  // Bold and italic find the family's own bold and italic faces.
  LOGFONTW bold = Logical(u"Arial");
  bold.lfWeight = FW_BOLD;
  bold.lfItalic = 1;
  const winplat::FaceChoice f = winplat::choose_face(bold);
  EXPECT_TRUE(f.bold);
  EXPECT_TRUE(f.italic);
}

}  // namespace

namespace {

struct Measured {
  TEXTMETRICW tm{};
  SIZE letters{};
  int widths = 0;  // the letters' GetCharWidth32W widths added up
};

// A font of em height `em` pixels measured on a screen-compatible memory DC.
Measured measure(LONG em) {
  Measured m;
  LOGFONTW lf = Logical(u"MS Shell Dlg");
  lf.lfHeight = -em;
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  EXPECT_TRUE(GetTextMetricsW(dc, &m.tm));
  EXPECT_TRUE(GetTextExtentPoint32W(dc, letters, 52, &m.letters));
  for (const char16_t* c = letters; *c; ++c) {
    INT w = 0;
    EXPECT_TRUE(GetCharWidth32W(dc, *c, *c, &w));
    m.widths += w;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return m;
}

}  // namespace

// The font mapper has no size beyond an em of 16,384 pixels and gives its largest for any larger
// request (it takes the largest size not above the one asked for): a 19,713-point font at 96 DPI
// (an em of 26,284 pixels) measures as the largest one. Text is measured from the glyphs'
// advances, without rendering them, so measuring the largest size is as cheap as any.
TEST(Fonts, HeightsBeyondTheLargestSizeGetTheLargest) {
  const Measured largest = measure(16384), beyond = measure(26284), below = measure(8192);
  EXPECT_EQ(beyond.tm.tmHeight, largest.tm.tmHeight);
  EXPECT_EQ(beyond.letters.cx, largest.letters.cx);
  EXPECT_GE(largest.tm.tmHeight - largest.tm.tmInternalLeading, 16383);
  EXPECT_LE(largest.tm.tmHeight - largest.tm.tmInternalLeading, 16385);
  EXPECT_LT(below.tm.tmHeight, largest.tm.tmHeight);
  // The extent is the letters' own widths, at every size.
  for (const Measured* m : {&largest, &below}) {
    EXPECT_EQ(m->letters.cx, m->widths);
    EXPECT_EQ(m->letters.cy, m->tm.tmHeight);
  }
}

namespace {

// The families a screen DC lists for every character set, as (name, character set).
std::vector<std::pair<std::u16string, BYTE>> Families() {
  std::vector<std::pair<std::u16string, BYTE>> out;
  HDC dc = GetDC(nullptr);
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &all,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        reinterpret_cast<std::vector<std::pair<std::u16string, BYTE>>*>(p)->emplace_back(lf->lfFaceName, lf->lfCharSet);
        return 1;
      },
      reinterpret_cast<LPARAM>(&out), 0);
  ReleaseDC(nullptr, dc);
  return out;
}

// A Chinese system names its own families in Chinese, every other one in English; either name
// finds the family.
TEST(Fonts, FamiliesAreListedUnderTheSystemLanguagesNames) {
  winplat::FreshRoot root;
  const std::u16string yahei = u"\u5FAE\u8F6F\u96C5\u9ED1", simsun = u"\u5B8B\u4F53";
  const struct {
    const char* language;
    std::u16string yahei, simsun;
  } cases[] = {{"0x0804", yahei, simsun}, {"0x0404", yahei, simsun}, {"0x0409", u"Microsoft YaHei", u"SimSun"},
               {"0x040C", u"Microsoft YaHei", u"SimSun"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(winplat::set_root_setting("SystemLanguage", c.language));
    std::multiset<std::u16string> names;
    for (const auto& f : Families()) names.insert(f.first);
    EXPECT_EQ(names.count(c.yahei), 2u);  // ANSI and GB2312
    EXPECT_EQ(names.count(c.simsun), 2u);
    EXPECT_EQ(names.count(u"Arial"), 1u);
    for (const std::u16string& face : {yahei, std::u16string(u"Microsoft YaHei")}) {
      HDC dc = GetDC(nullptr);
      LOGFONTW one = Logical(face.c_str(), GB2312_CHARSET);
      int found = 0;
      EnumFontFamiliesExW(
          dc, &one, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int { return ++*reinterpret_cast<int*>(p), 1; },
          reinterpret_cast<LPARAM>(&found), 0);
      ReleaseDC(nullptr, dc);
      EXPECT_EQ(found, 1);
    }
  }
}

}  // namespace
