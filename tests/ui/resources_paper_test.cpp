// What the Paper page and the custom paper size dialog find in each language library and the picture
// library:
// their templates with every control the code addresses, the texts it sets on them, its list,
// message and tool tip texts, and the feed-direction pictures; both templates are laid out tidily.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_catalogue.h"

namespace {

using catalogue::kComboKind;
using catalogue::kIcon;
using catalogue::kIconRole;
using catalogue::kRadio;
using catalogue::Text;
using ResourcesPaper = catalogue::LanguageTest;

TEST_P(ResourcesPaper, PaperPage) {
  catalogue::ExpectTemplate(library_, 693,
                            {{1404, u"ComboBox"}, {1009, u"ComboBox"}, {1393, u"ComboBox"}, {1010, u"ComboBox"},
                             {1240, u"Button"},   {1125, u"Button"},   {1315, u"Static"},   {1318, u"Static"},
                             {1387, u"Static"},   {1407, u"Button"},   {1064, u"Button"},   {1446, u"Static"},
                             {1450, u"Static"},   {1449, u"Static"},   {1401, u"Button"},   {1400, u"Static"},
                             {1028, u"Static"},   {1402, u"Button"},   {1403, u"Static"},   {1030, u"Static"},
                             {1520, u"Static"}});
  catalogue::ExpectTexts(library_, 693, 1117,
                         {{1240, 305}, {1125, 306}, {1407, 406}, {1064, 1011}, {1401, 1329}, {1400, 1001},
                          {1028, 1008}, {1402, 1330}, {1403, 1328}, {1030, 1003}, {1520, 6548}});
  catalogue::ExpectRoles(library_, 693,
                         {{1404, kComboKind, CBS_DROPDOWNLIST, "a list to choose from"},
                          {1009, kComboKind, CBS_DROPDOWNLIST, "a list to choose from"},
                          {1393, kComboKind, CBS_DROPDOWNLIST, "a list to choose from"},
                          {1240, kRadio, BS_AUTORADIOBUTTON | WS_GROUP, "first radio of its group"},
                          {1125, kRadio, BS_AUTORADIOBUTTON, "second radio of the group"},
                          {1315, SS_TYPEMASK, SS_OWNERDRAW, "a picture the page draws"},
                          {1318, SS_TYPEMASK, SS_OWNERDRAW, "a picture the page draws"},
                          {1387, SS_TYPEMASK, SS_OWNERDRAW, "a picture the page draws"},
                          {1446, kIcon, kIconRole, "an icon the mouse reaches (tool tip)"},
                          {1450, kIcon, kIconRole, "an icon the mouse reaches (tool tip)"},
                          {1449, kIcon, kIconRole, "an icon the mouse reaches (tool tip)"},
                          {1010, WS_VISIBLE, 0, "never shown"},
                          {1520, WS_VISIBLE, 0, "never shown"}});
  catalogue::ExpectTidy(library_, 693);
}

// The page's three lists (paper size, media type, paper source) stand in one column, each with its
// button or icon at its right: they start and end together, the buttons and icons line up too.
TEST_P(ResourcesPaper, PaperPageListsMakeOneColumn) {
  catalogue::HiddenDialog open(library_, 693);
  ASSERT_NE(open.get(), nullptr);
  const RECT size = catalogue::RectInDialog(open.get(), open.item(1404));
  for (int list : {1009, 1393}) {
    const RECT r = catalogue::RectInDialog(open.get(), open.item(list));
    EXPECT_EQ(r.left, size.left) << "list " << list;
    EXPECT_EQ(r.right, size.right) << "list " << list;
  }
  const RECT media = catalogue::RectInDialog(open.get(), open.item(1446));
  const RECT source = catalogue::RectInDialog(open.get(), open.item(1450));
  EXPECT_EQ(source.left, media.left);
  EXPECT_EQ(catalogue::RectInDialog(open.get(), open.item(1407)).left, media.left);
}

TEST_P(ResourcesPaper, CustomPaperDialog) {
  catalogue::ExpectTemplate(library_, 657,
                            {{IDOK, u"Button"},   {IDCANCEL, u"Button"}, {1112, u"Button"},
                             {1009, u"ComboBox"}, {1421, u"Button"},     {1417, u"Button"},
                             {1064, u"Button"},   {1110, u"Button"},     {1111, u"Button"},
                             {1358, u"Edit"},     {1442, u"Edit"},       {1270, u"msctls_updown32"},
                             {1273, u"msctls_updown32"}, {1267, u"Button"}, {1109, u"Button"},
                             {1165, u"Button"},   {1268, u"Static"},     {1271, u"Static"},
                             {1274, u"Static"},   {1275, u"Static"},     {1420, u"Static"},
                             {1266, u"ListBox"}});
  catalogue::ExpectTexts(library_, 657, 294,
                         {{IDOK, 1115}, {IDCANCEL, 1116}, {1112, 1041}, {1267, 1304}, {1109, 1305}, {1165, 1194},
                          {1110, 1307}, {1111, 1306}, {1064, 1011}, {1268, 1189}, {1271, 1191}, {1420, 1194},
                          {1421, 1080}, {1417, 1081}, {1274, 191}, {1275, 191}});
  catalogue::ExpectRoles(library_, 657,
                         {{1009, kComboKind, CBS_DROPDOWN, "the name is typed into it"},
                          {1110, kRadio, BS_AUTORADIOBUTTON | WS_GROUP, "first radio of its group"},
                          {1111, kRadio, BS_AUTORADIOBUTTON, "second radio of the group"},
                          {1266, LBS_OWNERDRAWFIXED, LBS_OWNERDRAWFIXED, "drawn by the dialog"},
                          {IDOK, BS_TYPEMASK, BS_DEFPUSHBUTTON, "the default button"}});
  catalogue::ExpectTidy(library_, 657);
}

TEST_P(ResourcesPaper, Strings) {
  // Titles, the 28 standard paper names, the media and source names, units, list entries,
  // tool tips and the custom paper dialog's messages.
  catalogue::ExpectStrings(library_, {1117, 294, 108, 116, 110, 118, 123, 120, 121, 122, 119, 314, 340, 319, 111,
                                     109, 320, 411, 316, 318, 315, 317, 321, 322, 323, 254, 256, 257, 258, 6413,
                                     127, 6888, 388, 6889, 6891, 139, 324, 334, 6890, 325, 253, 307, 6416, 6415,
                                     191, 192, 1190, 1192, 6545, 6546, 6547, 6424, 5030, 5050, 5033, 408, 2069,
                                     5008, 5010});
  // Texts read into bounded buffers: the message boxes take 259 characters, the unit behind a
  // custom paper's size 99, and the Layout page keeps at most 4 characters of the separator
  // between two tool tip reasons.
  const struct {
    int id;
    size_t most;
  } bounded[] = {{5008, 259}, {5010, 259}, {191, 99}, {192, 99}, {408, 4}};
  for (const auto& b : bounded) EXPECT_LE(Text(library_, b.id).size(), b.most) << "string " << b.id;
  // The size labels name the limits the size fields keep (96.0 to 216.0 by 148.0 to 356.0
  // millimetres, 3.78 to 8.50 by 5.83 to 14.00 inches), as the fields show them.
  const struct {
    int id;
    const char16_t *low, *high;
  } limits[] = {{1189, u"96.0", u"216.0"}, {1191, u"148.0", u"356.0"}, {1190, u"3.78", u"8.50"},
                {1192, u"5.83", u"14.00"}};
  for (const auto& l : limits) {
    const std::u16string text = Text(library_, l.id);
    EXPECT_NE(text.find(Number(l.low)), std::u16string::npos) << "string " << l.id;
    EXPECT_NE(text.find(Number(l.high)), std::u16string::npos) << "string " << l.id;
  }
  // A custom paper may not take a standard paper's name, compared up to its first "(": each
  // of the 28 must leave a name there, and no two the same, or the dialog's check goes wrong.
  const int standard[] = {108, 116, 110, 118, 123, 120, 121, 122, 119, 314, 340, 319, 111, 109,
                          320, 411, 316, 318, 315, 317, 321, 322, 323, 254, 256, 257, 258, 6413};
  std::vector<std::u16string> seen;
  for (int id : standard) {
    std::u16string name = Text(library_, id);
    name = name.substr(0, name.find(u'('));
    EXPECT_FALSE(name.empty()) << "string " << id;
    for (const std::u16string& other : seen) EXPECT_FALSE(other == name) << "string " << id;
    seen.push_back(name);
  }
}

TEST_P(ResourcesPaper, Pictures) {
  HMODULE pictures = catalogue::LoadPictures();
  ASSERT_NE(pictures, nullptr);
  // Feed direction pictures: short edge first (120, in colour 1087) and long edge first (119,
  // in colour 1086), each drawn at its own size into a picture control of the page.
  for (int id : {119, 120, 1086, 1087}) catalogue::ExpectBitmap(pictures, id, 48, 45);
  FreeLibrary(pictures);
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesPaper, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);

}  // namespace
