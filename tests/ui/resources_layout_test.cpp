// What the Layout and Color/Quality pages and their dialogs find in each language library and the
// picture library: each template with its controls, the texts the pages load by number, and the
// pictures. Beside the catalogue's checks, each template is laid out tidily: its texts fit their
// controls and no two controls lie on each other.
#include <windows.h>

#include <commctrl.h>

#include <winplat/paint.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "resource_catalogue.h"

namespace {

using catalogue::ExpectRoles;
using catalogue::ExpectTexts;
using catalogue::ExpectTidy;
using catalogue::kComboKind;
using catalogue::kIcon;
using catalogue::kIconRole;
using catalogue::kRadio;

using ResourcesLayout = catalogue::LanguageTest;
using ResourcesColour = catalogue::LanguageTest;

// ---- Layout page, booklet options, watermark stamp ---------------------------------------------

TEST_P(ResourcesLayout, LayoutPage) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(
      library_, 626,
      {{1043, u"Static"},  {1044, u"ComboBox"}, {1047, u"Static"},  {1046, u"ComboBox"}, {1409, u"Static"},
       {1393, u"ComboBox"}, {1015, u"Static"},  {1025, u"Edit"},    {1443, u"Static"},  {1452, u"Static"},
       {1408, u"Button"},  {1477, u"Button"},   {1478, u"Button"},  {1479, u"Button"},  {6846, u"Static"},
       {1482, u"Static"},  {1410, u"Static"},   {1048, u"ComboBox"}, {1416, u"Button"}, {1481, u"Static"},
       {1389, u"Button"},  {1411, u"Button"},   {1125, u"Button"},  {1240, u"Button"},  {1415, u"Button"},
       {1414, u"Static"},  {1067, u"Static"},   {1388, u"Static"},  {1417, u"Button"},  {1064, u"Button"}});
  ExpectRoles(library_, 626,
              {{1477, kRadio, BS_AUTORADIOBUTTON | WS_GROUP}, {1478, kRadio, BS_AUTORADIOBUTTON},
               {1479, kRadio, BS_AUTORADIOBUTTON}, {1410, WS_GROUP, WS_GROUP},
               {1125, kRadio, BS_AUTORADIOBUTTON | WS_GROUP}, {1240, kRadio, BS_AUTORADIOBUTTON},
               {1415, kRadio, BS_AUTOCHECKBOX | WS_GROUP}, {1416, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1417, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1044, kComboKind, CBS_DROPDOWNLIST},
               {1046, kComboKind, CBS_DROPDOWNLIST}, {1393, kComboKind, CBS_DROPDOWNLIST},
               {1048, kComboKind, CBS_DROPDOWNLIST}, {1067, SS_TYPEMASK, SS_OWNERDRAW},
               {1388, SS_TYPEMASK, SS_OWNERDRAW}, {1452, kIcon, kIconRole}, {1481, kIcon, kIconRole},
               {1482, kIcon, kIconRole}, {6846, kIcon, kIconRole}});
  ExpectTexts(library_, 626, 1092,
              {{1408, 1331}, {1409, 1332}, {1043, 1204}, {1410, 1333}, {1411, 1057}, {1125, 310}, {1240, 311},
               {1047, 1015}, {1064, 1011}, {1415, 1317}, {1477, 1075}, {1478, 1076}, {1479, 1077}, {1416, 1073},
               {1389, 1074}, {1443, 1123}, {1417, 6887}});
  ExpectTidy(library_, 626);
}

TEST_P(ResourcesLayout, BookletOptionsDialog) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(library_, 1071,
                            {{1478, u"Static"}, {1479, u"ComboBox"}, {1480, u"Button"}, {1394, u"Button"},
                             {1395, u"Button"}, {1396, u"Button"}, {1397, u"Button"}, {1398, u"Button"},
                             {1028, u"Static"}, {1009, u"ComboBox"}, {1446, u"Static"}, {1403, u"Static"},
                             {1393, u"ComboBox"}, {1450, u"Static"}, {1064, u"Button"}, {IDOK, u"Button"},
                             {IDCANCEL, u"Button"}, {1112, u"Button"}});
  ExpectRoles(library_, 1071,
              {{1394, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1395, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1396, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1397, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1398, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1479, kComboKind, CBS_DROPDOWNLIST},
               {1009, kComboKind, CBS_DROPDOWNLIST}, {1393, kComboKind, CBS_DROPDOWNLIST},
               {1446, kIcon, kIconRole}, {1450, kIcon, kIconRole}, {IDOK, BS_TYPEMASK, BS_DEFPUSHBUTTON}});
  ExpectTexts(library_, 1071, 1078,
              {{IDOK, 1115}, {IDCANCEL, 1116}, {1478, 1162}, {1480, 1165}, {1394, 1166}, {1395, 1167},
               {1396, 1169}, {1397, 1170}, {1398, 1173}, {1028, 1008}, {1403, 1328}, {1064, 1011}, {1112, 1041}});
  ExpectTidy(library_, 1071);
}

TEST_P(ResourcesLayout, WatermarkStampDialog) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(library_, 1072,
                            {{1489, u"Button"}, {1483, u"Button"}, {1484, u"Button"}, {1488, u"Button"},
                             {1485, u"Button"}, {1486, u"Button"}, {1487, u"Button"}, {IDOK, u"Button"},
                             {IDCANCEL, u"Button"}, {1112, u"Button"}});
  ExpectRoles(library_, 1072,
              {{1483, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1484, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1488, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1485, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1486, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1487, BS_TYPEMASK, BS_AUTOCHECKBOX}});
  ExpectTexts(library_, 1072, 1230,
              {{1489, 1231}, {1483, 1233}, {1484, 1232}, {1488, 1234}, {1485, 1235}, {1486, 1236}, {1487, 1237},
               {IDOK, 1115}, {IDCANCEL, 1116}, {1112, 1041}});
  ExpectTidy(library_, 1072);
}

// List entries and tool tips of the three; titles and the texts the templates show are checked
// with their templates. The separator of joined tool-tip reasons fits the four
// characters the pages read it into.
TEST_P(ResourcesLayout, Strings) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectStrings(library_,
                           {195, 143, 144, 167, 168, 154, 155, 410, 412, 150, 151, 152, 153, 312, 313,
                            147, 174, 177, 6844, 5043, 6847, 5089, 6849, 5055, 5038, 5087, 6848, 1163,
                            1164, 307, 6416, 6415, 127, 5030, 5033, 5050});
  char16_t separator[8] = {};
  EXPECT_GT(LoadStringW(library_, 408, separator, 8), 0);
  EXPECT_LE(std::char_traits<char16_t>::length(separator), 3u);
  // The Layout page reads each reason of an icon's tip into 260 characters.
  for (int reason : {6844, 5043, 6847, 5089, 6849, 5055, 5038, 5087, 6848})
    EXPECT_LT(catalogue::Text(library_, reason).size(), 260u) << "string " << reason;
}

// The preview pictures: one for each layout the preview can show, all the preview's size, so
// that the page draws each at its own size filling the preview.
TEST_P(ResourcesLayout, Pictures) {
  HMODULE pictures = catalogue::LoadPictures();
  ASSERT_NE(pictures, nullptr);
  catalogue::HiddenDialog page(library_, 626);
  ASSERT_NE(page.get(), nullptr);
  RECT preview{};
  GetClientRect(GetDlgItem(page.get(), 1067), &preview);
  const int booklet[] = {1075, 1074, 1084, 1083};
  const int poster[] = {1060, 1070, 1072, 1058, 719, 1071, 1471, 1077, 1079, 1470, 1076, 1078};
  const int perSheet[] = {847, 839, 835, 857, 851, 876, 831, 800, 813, 812, 860, 874, 846, 879,
                          809, 875, 830, 807, 850, 877, 798, 842, 815, 790, 777, 773, 775, 771,
                          871, 862, 829, 801, 853, 864, 794, 786, 795, 803, 826, 849, 866, 878,
                          883, 868, 832, 820, 814, 843, 869, 838, 791, 818, 778, 774, 776, 772};
  std::vector<int> all(std::begin(booklet), std::end(booklet));
  all.insert(all.end(), std::begin(poster), std::end(poster));
  all.insert(all.end(), std::begin(perSheet), std::end(perSheet));
  all.push_back(888);
  all.push_back(886);
  for (int id : all) catalogue::ExpectBitmap(pictures, id, preview.right, preview.bottom);
}

// ---- Color/Quality page, color balance, color sample -------------------------------------------

TEST_P(ResourcesColour, ColourPage) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(
      library_, 1069,
      {{1573, u"Button"},  {1463, u"Button"},   {6789, u"Static"},   {1464, u"Button"},
       {1465, u"Button"},  {6790, u"Static"},   {1388, u"Button"},   {1414, u"Button"},
       {6877, u"Static"},  {1389, u"Button"},   {1470, u"Static"},   {1393, u"ComboBox"},
       {1458, u"Button"},  {1437, u"Static"},   {1395, u"ComboBox"}, {1469, u"Static"},
       {1358, u"msctls_trackbar32"}, {1441, u"Static"}, {1439, u"Static"}, {1440, u"Static"},
       {1468, u"Static"},  {1445, u"Static"},   {1473, u"Static"},   {1356, u"msctls_trackbar32"},
       {1444, u"Edit"},    {1471, u"Static"},   {1355, u"msctls_trackbar32"}, {1442, u"Edit"},
       {1472, u"Static"},  {1357, u"msctls_trackbar32"}, {1443, u"Edit"}, {1009, u"ComboBox"},
       {1010, u"ComboBox"}, {1387, u"Button"},  {1474, u"Static"},   {1064, u"Button"}});
  ExpectRoles(library_, 1069,
              {{1463, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1464, BS_TYPEMASK, BS_AUTOCHECKBOX},
               {1465, BS_TYPEMASK, BS_AUTOCHECKBOX}, {1414, BS_TYPEMASK | WS_VISIBLE, BS_AUTOCHECKBOX},
               {1393, kComboKind, CBS_DROPDOWNLIST}, {1395, kComboKind, CBS_DROPDOWNLIST},
               {1009, kComboKind | WS_VISIBLE, CBS_DROPDOWNLIST}, {1010, WS_VISIBLE, 0},
               {1387, WS_VISIBLE, 0}, {1474, WS_VISIBLE, 0}, {6789, kIcon, kIconRole},
               {6790, kIcon, kIconRole}, {6877, kIcon, kIconRole}});
  // 1388 and 1470 take strings the device sheet keeps empty, so the template's words stay; 1443 is
  // a value box whose text the page replaces with the saturation at once.
  ExpectTexts(library_, 1069, 1079,
              {{1064, 1011}, {1414, 1316}, {1437, 6536}, {1458, 6536}, {1439, 165}, {1468, 166}, {1440, 6029},
               {1463, 1463}, {1464, 1465}, {1469, 6537}, {1465, 6700}, {1389, 6701}, {1471, 6526},
               {1472, 6527}, {1473, 6525}, {1441, 413}, {1445, 417}, {1573, 1316}});
  ExpectTidy(library_, 1069);
}

TEST_P(ResourcesColour, ColourBalanceDialog) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(
      library_, 1070,
      {{1496, u"msctls_trackbar32"}, {1359, u"msctls_trackbar32"}, {1360, u"msctls_trackbar32"},
       {1497, u"msctls_trackbar32"}, {1505, u"ComboBox"}, {1507, u"Static"}, {IDOK, u"Button"},
       {IDCANCEL, u"Button"}, {9, u"Button"}, {10, u"Button"}, {1475, u"Button"}, {1492, u"Static"},
       {1493, u"Static"}, {1494, u"Static"}, {1495, u"Static"}, {1498, u"Static"}, {1499, u"Static"},
       {1500, u"Static"}, {1501, u"Static"}, {1502, u"Static"}, {1503, u"Static"}, {1504, u"Static"},
       {1506, u"Static"}, {1508, u"Static"}, {1509, u"Static"}, {1510, u"Static"}, {1511, u"Static"}});
  ExpectRoles(library_, 1070,
              {{1505, kComboKind | WS_VISIBLE, CBS_DROPDOWNLIST}, {1507, WS_VISIBLE, 0},
               {IDOK, BS_TYPEMASK, BS_DEFPUSHBUTTON}});
  ExpectTexts(library_, 1070, 6025,
              {{IDOK, 1115}, {IDCANCEL, 1116}, {9, 1041}, {10, 6524}, {1492, 6541}, {1493, 6542}, {1494, 6543},
               {1495, 6544}, {1508, 6520}, {1509, 6521}, {1510, 6522}, {1511, 6523}});
  catalogue::ExpectStrings(library_, {6528});
  ExpectTidy(library_, 1070);
}

TEST_P(ResourcesColour, ColourSampleDialog) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectTemplate(
      library_, 1137,
      {{1534, u"Edit"}, {1535, u"msctls_updown32"}, {1537, u"Edit"}, {1538, u"msctls_updown32"},
       {1540, u"Edit"}, {1541, u"msctls_updown32"}, {1572, u"Edit"}, {1567, u"Static"}, {1569, u"Static"},
       {1571, u"Button"}, {IDOK, u"Button"}, {IDCANCEL, u"Button"}, {9, u"Button"}, {10, u"Button"},
       {1532, u"Button"}, {1533, u"Static"}, {1536, u"Static"}, {1539, u"Static"}, {1542, u"Static"},
       {1545, u"Static"}, {1548, u"Static"}, {1551, u"Static"}, {1554, u"Static"}, {1557, u"Static"},
       {1560, u"Button"}, {1561, u"Static"}});
  // The picker takes no clicks of its own: a press on it reaches the dialog, which starts picking.
  ExpectRoles(library_, 1137,
              {{1567, SS_TYPEMASK, SS_OWNERDRAW}, {1569, SS_TYPEMASK | SS_NOTIFY, SS_OWNERDRAW},
               {1535, UDS_SETBUDDYINT | UDS_AUTOBUDDY, 0}, {1538, UDS_SETBUDDYINT | UDS_AUTOBUDDY, 0},
               {1541, UDS_SETBUDDYINT | UDS_AUTOBUDDY, 0}, {IDOK, BS_TYPEMASK, BS_DEFPUSHBUTTON}});
  ExpectTexts(library_, 1137, 6702,
              {{IDOK, 1115}, {IDCANCEL, 1116}, {9, 1041}, {10, 6524}, {1532, 6703}, {1560, 6704}, {1533, 6705},
               {1536, 6706}, {1539, 6707}, {1542, 6708}, {1545, 6709}, {1548, 6710}, {1561, 6711},
               {1551, 6712}, {1554, 6713}, {1557, 6714}, {1571, 6765}});
  ExpectTidy(library_, 1137);
}

// The labels of the screen colour's swatch and of the picker stand beside the Red and Blue spin
// buttons: their texts keep at least 10 pixels clear of them (the English ones keep 17), since a
// text that nearly touches a spin button reads as its label. Measured on the shown dialog: the
// nearest dark pixel of the label's text to the spin button.
TEST_P(ResourcesColour, SampleLabelsStandClearOfTheSpinButtons) {
  ASSERT_NE(library_, nullptr);
  catalogue::HiddenDialog open(library_, 1137);
  HWND dlg = open.get();
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOWNA);
  UpdateWindow(dlg);
  for (const auto& [label, spin] : {std::pair{1545, 1535}, std::pair{1548, 1541}}) {
    RECT text{}, button{}, area{};
    GetWindowRect(open.item(label), &text);
    GetWindowRect(open.item(spin), &button);
    UnionRect(&area, &text, &button);
    HBITMAP shot = winplat::screen_image(area);
    ASSERT_NE(shot, nullptr);
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectW(shot, sizeof dib, &dib), static_cast<int>(sizeof dib));
    const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    int nearest = -1;
    for (LONG y = text.top; y < text.bottom; ++y)
      for (LONG x = text.left; x < text.right; ++x) {
        const uint32_t c = bits[(y - area.top) * dib.dsBm.bmWidth + (x - area.left)];
        if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 3 * 128) continue;
        const LONG gap = button.right <= text.left ? x - button.right : button.left - 1 - x;
        if (nearest < 0 || gap < nearest) nearest = static_cast<int>(gap);
      }
    DeleteObject(shot);
    ASSERT_GE(nearest, 0) << "label " << label << " shows no text";
    EXPECT_GE(nearest, 10) << "the text of label " << label << " stands " << nearest << " pixels from spin button "
                          << spin;
  }
}

TEST_P(ResourcesColour, Strings) {
  ASSERT_NE(library_, nullptr);
  catalogue::ExpectStrings(library_, {6028, 6031, 6883, 6032, 6795, 6794, 6793, 6879});
}

// The picker's picture fills its control; the pointer shown while picking.
TEST_P(ResourcesColour, Pictures) {
  HMODULE pictures = catalogue::LoadPictures();
  ASSERT_NE(pictures, nullptr);
  catalogue::HiddenDialog dialog(library_, 1137);
  ASSERT_NE(dialog.get(), nullptr);
  RECT picker{};
  GetClientRect(GetDlgItem(dialog.get(), 1569), &picker);
  catalogue::ExpectBitmap(pictures, 1095, picker.right, picker.bottom);
  catalogue::ExpectCursor(pictures, 2004);
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesLayout, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);
INSTANTIATE_TEST_SUITE_P(Languages, ResourcesColour, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);

}  // namespace
