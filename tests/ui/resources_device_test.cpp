// What the device sheet finds in each language library: the device settings and About pages, the
// progress dialog, the source trace notice and the three device dialogs, each template with the
// controls the code addresses, the texts it sets on them by number, and a tidy layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "resource_catalogue.h"

namespace {

using ResourcesDevice = catalogue::LanguageTest;

struct DeviceTemplate {
  int dialog;
  int title;
  std::vector<std::pair<int, int>> texts;  // {control, string} the code sets
};

// The texts the pages and dialogs set (the empty ones, and those of hidden controls, left out).
const DeviceTemplate kTemplates[] = {
    {651,
     1122,
     {{1249, 1172}, {1252, 1174}, {1255, 1087}, {1447, 1084}, {1462, 1090}, {1444, 1088}, {1449, 1091}, {1250, 1095},
      {1251, 1100}, {1415, 6504}, {1511, 6500}, {1387, 6501}, {1504, 6503}, {1417, 6502}, {6866, 6852}}},
    {1077, 1088, {{1249, 1172}, {1255, 1087}, {1252, 1174}, {1444, 1122}}},
    {1139, 6414, {{1573, 6885}}},
    {6876, 6819, {{1573, 1115}}},
    {1075,
     6401,
     {{IDOK, 1115}, {IDCANCEL, 1116}, {9, 1041}, {1400, 1001}, {1028, 1008}, {1522, 1001}, {1523, 1008},
      {1524, 6415}, {1525, 6416}}},
    {1078,
     6037,
     {{IDOK, 1115}, {IDCANCEL, 1116}, {9, 1041}, {1511, 6505}, {1492, 6529}, {1523, 6507}, {1512, 6510},
      {1147, 6511}, {1155, 6512}, {1513, 6513}, {1522, 6514}, {1387, 6515}, {1514, 6516}, {1497, 6517},
      {1112, 6518}, {1418, 6519}}},
    {6867, 6852, {{IDOK, 1115}, {IDCANCEL, 1116}, {6868, 6852}}},
};

TEST_P(ResourcesDevice, PagesAndDialogs) {
  catalogue::ExpectTemplate(library_, 651,
                            {{1393, u"ComboBox"}, {1394, u"ComboBox"}, {1395, u"ComboBox"}, {1503, u"ComboBox"},
                             {1462, u"Button"},   {1415, u"Button"},   {1387, u"Button"},   {1417, u"Button"},
                             {6866, u"Button"},   {1248, u"Static"},   {1448, u"Static"},   {1255, u"Static"},
                             {1455, u"Static"},   {1459, u"Static"},   {1536, u"Static"}});
  catalogue::ExpectTemplate(library_, 1077, {{1248, u"Static"}, {1448, u"Static"}, {1255, u"Static"}});
  catalogue::ExpectTemplate(library_, 1139, {{1573, u"Static"}});
  catalogue::ExpectTemplate(library_, 6876, {{1573, u"Button"}, {1574, u"Static"}});
  catalogue::ExpectTemplate(library_, 1075,
                            {{1009, u"ComboBox"}, {1010, u"ComboBox"}, {1011, u"ComboBox"}, {1012, u"ComboBox"}});
  catalogue::ExpectTemplate(library_, 1078,
                            {{1491, u"Edit"},     {1493, u"Edit"},     {1495, u"msctls_updown32"},
                             {1494, u"msctls_updown32"}, {1014, u"ComboBox"}, {1016, u"ComboBox"},
                             {1013, u"ComboBox"}, {1022, u"ComboBox"}, {1417, u"Static"},
                             {1388, u"Static"}});
  catalogue::ExpectTemplate(library_, 6867, {{6869, u"ComboBox"}});
  for (const DeviceTemplate& t : kTemplates) {
    catalogue::ExpectTexts(library_, t.dialog, t.title, t.texts);
    catalogue::ExpectTidy(library_, t.dialog);
  }
}

// Arabic templates lay their controls out from the right, as Windows' own Arabic resources do;
// the others from the left.
TEST_P(ResourcesDevice, RightToLeftLayoutIsArabicOnly) {
  const bool rtl = std::string(GetParam().name) == "Arabic";
  for (int dialog : {651, 1077, 1139, 6876, 1075, 1078, 6867, 111, 693, 657, 626, 1071, 1072, 1069, 1070, 1137, 645,
                     646, 647}) {
    catalogue::HiddenDialog open(library_, dialog);
    ASSERT_NE(open.get(), nullptr) << "dialog " << dialog;
    EXPECT_EQ((GetWindowLongW(open.get(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rtl) << "dialog " << dialog;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesDevice, ::testing::ValuesIn(catalogue::kLanguages),
                         catalogue::LanguageName);

}  // namespace
