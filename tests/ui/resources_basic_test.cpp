// What each language library and the picture library hold for the Basic page and for the helpers every
// preferences page shares: the page template with its controls, the texts set by number, the
// message texts and the pictures. These tables are what the pages are written against.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "resource_catalogue.h"

namespace {

using catalogue::Narrow;
using catalogue::Text;

// The Basic page's text table: control id, string id.
const std::vector<std::pair<int, int>> kBasicTexts = {
    {1181, 1201}, {1182, 1202}, {1240, 300},  {1125, 301},  {1241, 302},  {1008, 1010},
    {1394, 1327}, {1242, 290},  {1243, 291},  {1244, 292},  {1064, 1011}, {1018, 1006},
    {1395, 1324}, {1396, 1325}, {1397, 1326}, {1398, 303},  {1414, 1093}, {1422, 1334},
    {1463, 1463}, {1464, 1465},
};

using ResourcesShared = catalogue::LanguageTest;
using ResourcesBasic = catalogue::LanguageTest;

}  // namespace

TEST_P(ResourcesShared, MessageTextsFitTheirBuffers) {
  catalogue::ExpectStrings(library_, {268, 265, 408, 2000, 2070, 5004, 5041, 5081, 5082, 5001, 1083, 5002, 5032,
                                     5047, 2068, 2067, 5085, 5048, 5086, 5088, 1011, 1463, 1465});

  // The custom-settings name is cut to 23 characters in the settings and then compared with the
  // name box, which shows it whole; the reserved watermark name is read into 32 characters and
  // the reasons' separator into 4 (the Layout page's buffer).
  EXPECT_LE(Text(library_, 268).size(), 23u);
  EXPECT_LE(Text(library_, 265).size(), 31u);
  EXPECT_LE(Text(library_, 408).size(), 3u);
  // No paper name holds a comma; English numbers take a decimal point.
  EXPECT_EQ(Text(library_, 108).find(u','), std::u16string::npos);

  // The media message joins the media type's name with three parts into 260 characters; the fixed
  // warnings are formatted into 260 as well.
  for (int name : {127, 6888, 388, 6889, 6891, 139, 324, 334, 6890, 325, 253}) {
    const std::u16string joined = Text(library_, name) + Text(library_, 5001) + Text(library_, 1083) + Text(library_, 5002);
    EXPECT_FALSE(Text(library_, name).empty()) << "media name " << name;
    EXPECT_LE(joined.size(), 259u) << Narrow(joined);
  }
  for (int id : {5032, 5047, 5048, 5085, 5086, 5088, 2067, 2068, 5041, 5081, 5082})
    EXPECT_LE(Text(library_, id).size(), 259u) << "string " << id;
}

TEST_P(ResourcesShared, Pictures) {
  HMODULE pictures = catalogue::LoadPictures();
  ASSERT_NE(pictures, nullptr);

  // The information icon, drawn at 18 x 18.
  catalogue::ExpectIcon(library_, 1077);
  HICON info = static_cast<HICON>(LoadImageW(library_, MAKEINTRESOURCEW(1077), IMAGE_ICON, 18, 18, 0));
  ASSERT_NE(info, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(info, &ii));
  BITMAP mask{};
  GetObjectW(ii.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 18);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyIcon(info);

  for (int id : {119, 120, 1086, 1087}) catalogue::ExpectBitmap(pictures, id, 48, 45);
  catalogue::ExpectBitmap(pictures, 901, 48, 48);
  // The printer picture is drawn with 0xEEF3F4 as its transparent colour: its ground around the
  // printer is that colour.
  HBITMAP printer = static_cast<HBITMAP>(LoadImageW(pictures, MAKEINTRESOURCEW(901), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(printer, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, printer);
  EXPECT_EQ(GetPixel(dc, 1, 1), COLORREF{0xEEF3F4});
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(printer);
}

TEST_P(ResourcesBasic, PageTemplate) {
  catalogue::ExpectTemplate(library_, 111,
                            {{1009, u"ComboBox"},        {1181, u"Button"}, {1182, u"Button"}, {1019, u"Edit"},
                             {1020, u"msctls_updown32"}, {1240, u"Button"}, {1125, u"Button"}, {1241, u"Button"},
                             {1008, u"Button"},          {1394, u"Button"}, {1242, u"Button"}, {1243, u"Button"},
                             {1244, u"Button"},          {1064, u"Button"}, {1176, u"Static"}, {1453, u"Static"},
                             {1447, u"Static"},          {1448, u"Static"}, {1449, u"Static"}, {1018, u"Static"},
                             {1395, u"Button"},          {1396, u"Button"}, {1397, u"Button"}, {1398, u"Static"},
                             {1414, u"Button"},          {1422, u"Button"}, {1463, u"Button"}, {1464, u"Button"}});

  // The favourites box takes typed names; collate and reverse order keep the check mark the page
  // gives them; each radio group starts a group.
  catalogue::ExpectRoles(library_, 111,
                         {{1009, catalogue::kComboKind, CBS_DROPDOWN}, {1008, BS_TYPEMASK, BS_CHECKBOX},
                          {1394, BS_TYPEMASK, BS_CHECKBOX}, {1240, catalogue::kRadio, BS_AUTORADIOBUTTON | WS_GROUP},
                          {1125, catalogue::kRadio, BS_AUTORADIOBUTTON}, {1241, BS_TYPEMASK, BS_AUTORADIOBUTTON},
                          {1414, BS_TYPEMASK, BS_AUTORADIOBUTTON},
                          {1242, catalogue::kRadio, BS_AUTORADIOBUTTON | WS_GROUP},
                          {1243, catalogue::kRadio, BS_AUTORADIOBUTTON}, {1244, BS_TYPEMASK, BS_AUTORADIOBUTTON},
                          {1422, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1463, BS_TYPEMASK, BS_AUTOCHECKBOX},
                          {1464, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1176, SS_TYPEMASK, SS_OWNERDRAW},
                          {1453, SS_TYPEMASK, SS_BITMAP}, {1447, catalogue::kIcon, catalogue::kIconRole},
                          {1448, catalogue::kIcon, catalogue::kIconRole},
                          {1449, catalogue::kIcon, catalogue::kIconRole}});
  // The template reads as the page will: the title and each control of the text table show their
  // strings.
  catalogue::ExpectTexts(library_, 111, 1089, kBasicTexts);
}

// No two visible controls cover each other (a group box may hold others) and every visible text
// fits its control in the page's font.
TEST_P(ResourcesBasic, PageLayout) {
  catalogue::ExpectTidy(library_, 111, 20);
}

TEST_P(ResourcesBasic, Strings) {
  for (const auto& [control, string] : kBasicTexts) catalogue::ExpectStrings(library_, {string});
  catalogue::ExpectStrings(library_, {1089,                                                   // title
                                     2001, 2000,                                             // copies left empty
                                     5031, 5034, 5049, 5054, 5040, 5046, 5039, 6423, 408,    // tool tips
                                     5041, 5004, 5032, 5088,                                 // refusals
                                     202, 268, 304, 2060, 2061, 2062, 2063, 2064});          // favourites
  // The default favourite, the custom settings and the paper-reset favourite are told apart by
  // their names.
  EXPECT_NE(Text(library_, 202), Text(library_, 268));
  EXPECT_NE(Text(library_, 202), Text(library_, 304));
  EXPECT_NE(Text(library_, 268), Text(library_, 304));
  // Favourite names hold at most 32 characters.
  for (int id : {202, 268, 304}) EXPECT_LE(Text(library_, id).size(), 32u) << "string " << id;
}

TEST_P(ResourcesBasic, Pictures) {
  HMODULE pictures = catalogue::LoadPictures();
  ASSERT_NE(pictures, nullptr);
  catalogue::ExpectBitmap(library_, 115);
  // The output order by collation and reverse order.
  for (int id : {425, 426, 5021, 5008}) catalogue::ExpectBitmap(pictures, id, 160, 64);
  // The two-sided mode by orientation, colour, mode and booklet.
  for (int id : {1085, 1088, 1090, 1092, 631, 902, 905, 1094, 1082, 1080, 1081, 1091, 1068, 1065, 1066, 1093})
    catalogue::ExpectBitmap(pictures, id, 90, 76);
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesShared, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);
INSTANTIATE_TEST_SUITE_P(Languages, ResourcesBasic, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);
