// What each language library and the picture library hold for the Watermark page and the two watermark
// editors: the templates with their controls, the texts the page, the editors and the printed
// stamp load by number, and the pictures they draw.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "resource_catalogue.h"

namespace {

using catalogue::kComboKind;
using catalogue::kRadio;

class ResourcesWatermark : public catalogue::LanguageTest {
 protected:
  void SetUp() override {
    catalogue::LanguageTest::SetUp();
    pictures_ = catalogue::LoadPictures();
    ASSERT_NE(pictures_, nullptr);
  }
  void TearDown() override {
    if (pictures_) FreeLibrary(pictures_);
    catalogue::LanguageTest::TearDown();
  }

  std::u16string Text(int id) const { return catalogue::Text(library_, id); }

  HMODULE pictures_ = nullptr;
};

TEST_P(ResourcesWatermark, PageTemplate) {
  catalogue::ExpectTemplate(library_, 645,
                            {{1145, u"ListBox"},  {1185, u"Button"},   {1186, u"Button"},   {1182, u"Button"},
                             {1066, u"Button"},   {1195, u"Button"},   {1064, u"Button"},   {1192, u"Button"},
                             {1193, u"Static"},   {1350, u"Static"},   {1519, u"Static"},   {1417, u"Static"},
                             {1418, u"Static"},   {1419, u"Static"},   {1453, u"Button"},   {1454, u"Button"},
                             {1455, u"Button"},   {1394, u"Button"},   {1456, u"Static"},   {1220, u"Static"},
                             {1221, u"Static"},   {1009, u"ComboBox"}, {1010, u"ComboBox"}});
  // The page reacts to selection changes and double clicks, and keeps the list in its own order;
  // the percentage can be typed (four characters), the other list only chosen from; the previews
  // and pictures are painted by the page on WM_DRAWITEM.
  catalogue::ExpectRoles(library_, 645,
                         {{1145, LBS_NOTIFY | LBS_SORT, LBS_NOTIFY}, {1195, BS_TYPEMASK, BS_AUTOCHECKBOX},
                          {1394, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1453, BS_TYPEMASK, BS_GROUPBOX},
                          {1454, kRadio, BS_AUTORADIOBUTTON | WS_GROUP}, {1455, kRadio, BS_AUTORADIOBUTTON},
                          {1010, kComboKind, CBS_DROPDOWN}, {1009, kComboKind, CBS_DROPDOWNLIST},
                          {1519, SS_TYPEMASK, SS_ICON}, {1193, SS_TYPEMASK, SS_OWNERDRAW},
                          {1350, SS_TYPEMASK, SS_OWNERDRAW}, {1417, SS_TYPEMASK, SS_OWNERDRAW},
                          {1418, SS_TYPEMASK, SS_OWNERDRAW}, {1419, SS_TYPEMASK, SS_OWNERDRAW}});
}

TEST_P(ResourcesWatermark, TextEditorTemplate) {
  catalogue::ExpectTemplate(
      library_, 646,
      {{1153, u"Static"},          {1173, u"Edit"},     {1166, u"Static"},   {1218, u"Edit"},
       {1220, u"Static"},          {1009, u"ComboBox"}, {1221, u"Static"},   {1010, u"ComboBox"},
       {1243, u"Button"},          {1244, u"Button"},   {1451, u"Static"},   {1393, u"ComboBox"},
       {1219, u"Static"},          {1228, u"Edit"},     {1229, u"msctls_updown32"},
       {1230, u"Static"},          {1214, u"Button"},   {1240, u"Button"},   {1125, u"Button"},
       {1430, u"Static"},          {1237, u"Edit"},     {1238, u"msctls_updown32"},
       {1432, u"Static"},          {1431, u"Static"},   {1239, u"Edit"},     {1245, u"msctls_updown32"},
       {1433, u"Static"},          {1482, u"Button"},   {1387, u"Button"},   {1193, u"Static"},
       {1350, u"Static"},          {1417, u"Static"},   {1418, u"Static"},   {1434, u"Static"},
       {IDOK, u"Button"},          {IDCANCEL, u"Button"}, {1112, u"Button"}});
  // Centre and custom form one group, centre first (the group is attached to it). The editor steps
  // the edits itself: the up-downs must not write into them as well. The name follows the text
  // and is never typed.
  catalogue::ExpectRoles(
      library_, 646,
      {{1240, kRadio, BS_AUTORADIOBUTTON | WS_GROUP}, {1125, kRadio, BS_AUTORADIOBUTTON}, {1430, WS_GROUP, WS_GROUP},
       {1243, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1244, BS_TYPEMASK, BS_AUTOCHECKBOX},
       {1482, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1009, kComboKind, CBS_DROPDOWNLIST},
       {1010, kComboKind, CBS_DROPDOWNLIST}, {1393, kComboKind, CBS_DROPDOWNLIST}, {1229, UDS_SETBUDDYINT, 0},
       {1238, UDS_SETBUDDYINT, 0}, {1245, UDS_SETBUDDYINT, 0}, {1173, WS_DISABLED, WS_DISABLED},
       {1193, SS_TYPEMASK, SS_OWNERDRAW}, {1350, SS_TYPEMASK, SS_OWNERDRAW}, {1417, SS_TYPEMASK, SS_OWNERDRAW},
       {1418, SS_TYPEMASK, SS_OWNERDRAW}, {1434, SS_TYPEMASK, SS_OWNERDRAW}});
}

TEST_P(ResourcesWatermark, BitmapEditorTemplate) {
  catalogue::ExpectTemplate(library_, 647,
                            {{1165, u"Static"}, {1173, u"Edit"},   {1206, u"Static"}, {1207, u"Edit"},
                             {1208, u"Button"}, {1209, u"Button"}, {1435, u"Static"}, {1436, u"Static"},
                             {1193, u"Static"}, {1350, u"Static"}, {IDOK, u"Button"}, {IDCANCEL, u"Button"},
                             {1112, u"Button"}});
  // The path comes from Browse only.
  catalogue::ExpectRoles(library_, 647,
                         {{1209, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1207, WS_DISABLED, WS_DISABLED},
                          {1193, SS_TYPEMASK, SS_OWNERDRAW}, {1350, SS_TYPEMASK, SS_OWNERDRAW},
                          {1435, SS_TYPEMASK, SS_OWNERDRAW}, {1436, SS_TYPEMASK, SS_OWNERDRAW}});
}

TEST_P(ResourcesWatermark, Strings) {
  catalogue::ExpectStrings(library_,
                           {// the page: tab title, window text, controls, built-in name, buttons' two texts
                            142, 146, 1118, 1140, 1143, 1300, 1335, 1044, 1142, 1011, 1139, 1101, 1012, 1013, 1014,
                            1457, 1156, 1157, 2057,
                            // the text editor: captions, control texts, darkness list, messages
                            1119, 1120, 1125, 1153, 1154, 1226, 1168, 1229, 1115, 1116, 1041, 1311, 1312, 1313,
                            1314, 1315, 1124, 1238, 1239, 413, 414, 415, 416, 417, 2040,
                            // the bitmap editor
                            1175, 1177, 1160, 1161, 1158, 2045, 5010, 5083, 5084});

  // The size list keeps the size in points as item data beside these texts; they must agree.
  const char16_t* sizes[] = {u"24", u"36", u"44", u"54", u"72", u"88", u"114", u"140", u"200", u"288"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Text(243 + i), sizes[i]) << "string " << 243 + i;

  // The stamp's page number is formatted with the number as the one argument.
  const std::u16string page = Text(129);
  const size_t at = page.find(u'%');
  ASSERT_NE(at, std::u16string::npos) << "string 129";
  EXPECT_EQ(page.substr(at, 2), u"%d");
  EXPECT_EQ(page.find(u'%', at + 1), std::u16string::npos);
}

TEST_P(ResourcesWatermark, Pictures) {
  catalogue::ExpectBitmap(pictures_, 4032, 36, 27);
  catalogue::ExpectBitmap(pictures_, 4031, 36, 27);
  for (int id : {4052, 4053, 4054}) catalogue::ExpectBitmap(pictures_, id, 45, 32);
  for (int id : {4055, 4056}) catalogue::ExpectBitmap(pictures_, id, 54, 48);
}

// The page's three pictures (the two kinds of watermark and the printer, drawn centred at their
// own size) each fit their control whole, and the printer's stands clear of the page's other
// visible controls: a control smaller than its picture cuts it.
TEST_P(ResourcesWatermark, PagePicturesFitTheirControls) {
  catalogue::HiddenDialog open(library_, 645);
  ASSERT_NE(open.get(), nullptr);
  for (const auto& [control, bitmap] : {std::pair{1417, 4032}, std::pair{1418, 901}, std::pair{1419, 4031}}) {
    HBITMAP picture = static_cast<HBITMAP>(LoadImageW(pictures_, MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(picture, nullptr) << "bitmap " << bitmap;
    BITMAP size{};
    GetObjectW(picture, sizeof size, &size);
    DeleteObject(picture);
    RECT room{};
    GetClientRect(open.item(control), &room);
    EXPECT_GE(room.right, size.bmWidth) << "control " << control << ", bitmap " << bitmap;
    EXPECT_GE(room.bottom, size.bmHeight) << "control " << control << ", bitmap " << bitmap;
  }
  // The soft-font group the page hides once it is set up shares their place.
  const RECT printer = catalogue::RectInDialog(open.get(), open.item(1418));
  for (HWND c = GetWindow(open.get(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id == 1418 || id == 1453 || id == 1454 || id == 1455 || id == 1394) continue;
    const RECT other = catalogue::RectInDialog(open.get(), c);
    RECT both{};
    EXPECT_FALSE(IntersectRect(&both, &printer, &other)) << "the printer's picture lies on control " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesWatermark, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);

}  // namespace
