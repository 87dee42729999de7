// Face-name mapping: the Windows faces the system names land on their installed stand-ins, and
// any other name falls back by character set, pitch and family.
#include <windows.h>
#include <winplat/fonts.h>

#include <gtest/gtest.h>

#include <string>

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
