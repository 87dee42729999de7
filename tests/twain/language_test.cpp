// The interface language: the 31-row table, the machine's "Language" value, the Windows interface
// language, OCR, the language sections of the model file, and the texts of the language libraries.
#include <windows.h>
#include <winreg.h>

#include <gtest/gtest.h>

#include <string>

#include "language.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

struct Row {
  const char16_t* name;
  const char16_t* code;
  WCHAR separator;
  BYTE preview, scan;
  LANGID uiLanguage;  // one Windows interface language of the row
};

// Written out from the language table: name, code, separator and keys, one interface language.
const Row kRows[kLanguageCount] = {
    {u"Simplified_Chinese", u"zhcn", u'.', 'P', 'S', 0x1004},
    {u"English", u"enus", u'.', 'P', 'S', 0x3409},
    {u"Japanese", u"ja", u'.', 'P', 'S', 0x0411},
    {u"Russian", u"ru", u',', 0xB1, 0xB3, 0x0419},
    {u"Portuguese", u"pt", u'.', 'P', 'S', 0x0816},
    {u"Spanish", u"esmx", u'.', 'V', 'E', 0x540A},
    {u"French", u"fr", u',', 'P', 'S', 0x180C},
    {u"Polish", u"pl", u'.', 'P', 'S', 0x0415},
    {u"German", u"de", u',', 'P', 'S', 0x1407},
    {u"Italian", u"it", u',', 'A', 'S', 0x0810},
    {u"Arabic", u"ar", u'.', 0x3F, 0x3F, 0x4001},
    {u"Turkish", u"tr", u',', 'P', 'S', 0x041F},
    {u"Danish", u"da", u'.', 'P', 'S', 0x0406},
    {u"Finnish", u"enus", u'.', 'P', 'S', 0x040B},
    {u"Dutch", u"enus", u'.', 'P', 'S', 0x0813},
    {u"Czech", u"cs", u'.', 'P', 'S', 0x0405},
    {u"Norwegian", u"no", u',', 'F', 'S', 0x0814},
    {u"Swedish", u"sv", u',', 'F', 'S', 0x081D},
    {u"Slovak", u"sk", u'.', 'P', 'S', 0x041B},
    {u"Hungarian", u"hu", u'.', 'P', 'S', 0x040E},
    {u"Traditional_Chinese", u"zhtw", u'.', 'P', 'S', 0x1404},
    {u"Hebrew", u"he", u'.', 'P', 'S', 0x040D},
    {u"Korean", u"ko", u'.', 'P', 'S', 0x0412},
    {u"Romanian", u"ro", u'.', 'P', 'S', 0x0418},
    {u"Bulgarian", u"bg", u'.', 'P', 'S', 0x0402},
    {u"Thai", u"th", u'.', 'P', 'S', 0x041E},
    {u"Greek", u"el", u'.', 'P', 'S', 0x0408},
    {u"Vietnamese", u"vi", u'.', 'P', 'S', 0x002A},
    {u"Ukrainian", u"uk", u'.', 'P', 'S', 0x0022},
    {u"Kazakh", u"kz", u'.', 'P', 'S', 0x003F},
    {u"Azerbaijan", u"az", u'.', 'P', 'S', 0x082C},
};

constexpr const char16_t* kRegistry = u"SOFTWARE\\Maker\\ModelX";
constexpr const char16_t* kOcrKey = u"Software\\Tavrel OCR SoftWare Support";

void SetRegistryText(LPCWSTR keyPath, LPCWSTR name, LPCWSTR value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetUiLanguage(LANGID id) {
  char text[16];
  snprintf(text, sizeof text, "0x%04X", id);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", text));
}

class Language : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    twaintest::WriteModel(twaintest::Model("plain"));
  }
  int Decide(std::u16string* code) {
    WCHAR buf[MAX_PATH] = u"stale";
    const int index = GetLanguageIndex(buf);
    *code = buf;
    return index;
  }
  void ExpectRow(int index, const std::u16string& code, int want) {
    EXPECT_EQ(index, want);
    EXPECT_EQ(g_nLanguageIndex, want);
    EXPECT_EQ(g_nLanguage, want);
    EXPECT_EQ(code, kRows[want].code);
    EXPECT_EQ(g_chDecimalSeparator, kRows[want].separator);
    EXPECT_EQ(g_byPreviewKey, kRows[want].preview);
    EXPECT_EQ(g_byScanKey, kRows[want].scan);
  }
};

TEST_F(Language, EachRowIsChosenByItsWindowsInterfaceLanguage) {
  for (int i = 0; i < kLanguageCount; ++i) {
    SCOPED_TRACE(winplat::to_utf8(kRows[i].name));
    SetUiLanguage(kRows[i].uiLanguage);
    EXPECT_EQ(GetUILanguageIndex(), i);
    std::u16string code;
    const int index = Decide(&code);
    ExpectRow(index, code, i);
    EXPECT_EQ(std::u16string(GetLanguageName(i)), kRows[i].name);
  }
  // Languages outside the table are English.
  SetUiLanguage(0x0425);  // Estonian
  EXPECT_EQ(GetUILanguageIndex(), kLanguageEnglish);
  EXPECT_EQ(std::u16string(GetLanguageName(kLanguageCount)), u"");
  EXPECT_EQ(std::u16string(GetLanguageCode(-1)), u"enus");
}

TEST_F(Language, TheMachinesLanguageValueComesFirstExceptForFinnishAndDutch) {
  SetUiLanguage(0x0411);  // Japanese, the fallback
  for (int i = 0; i < kLanguageCount; ++i) {
    SCOPED_TRACE(winplat::to_utf8(kRows[i].name));
    SetRegistryText(kRegistry, u"Language", kRows[i].name);
    std::u16string code;
    const int index = Decide(&code);
    const bool byName = i != 13 && i != 14;
    ExpectRow(index, code, byName ? i : 2);
  }
  // A name not in the table, or in another letter case, leaves the interface language.
  for (const char16_t* other : {u"english", u"Klingon", u""}) {
    SetRegistryText(kRegistry, u"Language", other);
    std::u16string code;
    EXPECT_EQ(Decide(&code), 2);
  }
}

TEST_F(Language, WithoutTheRegistryKeyHasEnglishChoosesEnglish) {
  SetUiLanguage(0x040C);
  std::u16string code;
  EXPECT_EQ(Decide(&code), 6);
  twaintest::WriteKey(u"TWAIN", u"HasEnglish(%s)", u"TRUE");
  EXPECT_EQ(Decide(&code), kLanguageEnglish);
  EXPECT_EQ(code, u"enus");
  EXPECT_EQ(g_bHasEnglish, 1);
  // With the key, its value decides; without a value the interface language does.
  SetRegistryText(kRegistry, u"Other", u"x");
  EXPECT_EQ(Decide(&code), 6);
}

TEST_F(Language, OcrNeedsTheModelKeyTheMachineValueAndALanguageWithOcr) {
  struct Case {
    const char16_t* hasOcr;
    const char16_t* support;
    const char16_t* language;  // the machine's value, or none
    LANGID ui;
    int wantOcr, wantAvailable;
  };
  const Case cases[] = {
      {u"TRUE", u"TRUE", u"English", 0x0409, 1, 1},
      {u"TRUE", u"true", u"English", 0x0409, 1, 0},
      {u"TRUE", nullptr, u"English", 0x0409, 1, 0},
      {u"FALSE", u"TRUE", u"English", 0x0409, 0, 0},
      {u"TRUE", u"TRUE", u"Danish", 0x0409, 1, 0},
      {u"TRUE", u"TRUE", u"Slovak", 0x0409, 1, 0},
      {u"TRUE", u"TRUE", u"Azerbaijan", 0x0409, 1, 0},
      // Only an installed language switches OCR off: a Danish Windows keeps it.
      {u"TRUE", u"TRUE", nullptr, 0x0406, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << winplat::to_utf8(c.hasOcr) << " " << winplat::to_utf8(c.support) << " "
                                    << winplat::to_utf8(c.language));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Maker");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOcrKey);
    twaintest::WriteKey(u"TWAIN", u"HasOCR(%s)", c.hasOcr);
    if (c.support) SetRegistryText(kOcrKey, u"SupportOCR", c.support);
    if (c.language) SetRegistryText(kRegistry, u"Language", c.language);
    SetUiLanguage(c.ui);
    std::u16string code;
    Decide(&code);
    EXPECT_EQ(g_bHasOCR, c.wantOcr);
    EXPECT_EQ(g_bOCRAvailable, c.wantAvailable);
  }
}

TEST_F(Language, LanguageSectionsAreNamedAfterTheLanguage) {
  for (const char16_t* section : {u"English", u"French", u"Traditional_Chinese"}) {
    twaintest::WriteKey(section, u"Copyright", std::u16string(u"(c) ") + section);
    twaintest::WriteKey(section, u"AP UI Title", std::u16string(u"Title ") + section);
  }
  struct Case {
    LANGID ui;
    const char16_t* copyright;
    const char16_t* title;
  };
  const Case cases[] = {{0x0409, u"(c) English", u"Title English"},
                        {0x040C, u"(c) French", u"Title French"},
                        {0x0404, u"(c) Traditional_Chinese", u"Title Traditional_Chinese"},
                        {0x0411, u"", u""}};
  for (const Case& c : cases) {
    SetUiLanguage(c.ui);
    std::u16string code;
    const int index = Decide(&code);
    WCHAR value[MAX_PATH];
    ReadModelIniString(GetLanguageName(index), u"Copyright", value);
    EXPECT_EQ(std::u16string(value), c.copyright);
    ReadModelIniString(GetLanguageName(index), u"AP UI Title", value);
    EXPECT_EQ(std::u16string(value), c.title);
  }
}

TEST_F(Language, LibraryAndHelpPathsCarryTheFilePrefixAndTheCode) {
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(GetLanguageLibraryPath(u"fr", path));
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\twain_32\\ModelX\\MXtwrcfr.dll");
  ASSERT_TRUE(GetHelpFilePath(u"ar", path));
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\twain_32\\ModelX\\MXtwar.chm");
  // APP mode: the scanning application's folder.
  g_bAppMode = TRUE;
  ASSERT_TRUE(GetHelpFilePath(u"enus", path));
  std::u16string program = winplat::program_path();
  EXPECT_EQ(std::u16string(path), program.substr(0, program.rfind(u'\\') + 1) + u"MXAppenus.chm");
}

// The staged machine: the data source in its model folder beside its language libraries.
using StagedLanguage = twaintest::StagedModelTest;

TEST_F(StagedLanguage, TheChosenLibraryLoadsAndGivesItsTexts) {
  struct Case {
    LANGID ui;
    const char16_t* library;
    const char16_t* start;  // the start of text 1101
  };
  const Case cases[] = {
      {0x0409, u"VL7700twrcenus.dll", u"The scanner cannot be reached"},
      {0x040C, u"VL7700twrcfr.dll", u"Impossible de joindre le scanner"},
      {0x0401, u"VL7700twrcar.dll", u"تعذر الوصول"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.library));
    SetUiLanguage(c.ui);
    WCHAR code[MAX_PATH], path[MAX_PATH];
    GetLanguageIndex(code);
    ASSERT_TRUE(GetLanguageLibraryPath(code, path));
    EXPECT_EQ(std::u16string(path), std::u16string(u"C:\\Windows\\twain_32\\VL7700\\") + c.library);
    HMODULE library = LoadLibraryW(path);
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    EXPECT_EQ(LoadStringById(GetConnectFailStringId()).rfind(c.start, 0), 0u);
    // Every error text of the core is there, and an id the library lacks reads as the error text.
    for (UINT id : {1101u, 1103u, 1105u, 1154u, 1194u}) EXPECT_NE(LoadStringById(id), u"Load String Error!") << id;
    EXPECT_EQ(LoadStringById(4321), u"Load String Error!");
    SetResourceLibrary(nullptr);
    FreeLibrary(library);
  }
}

TEST_F(StagedLanguage, TheStagedModelFileHasThePlainModelsKeys) {
  WCHAR path[MAX_PATH];
  GetTwainIniPath(path);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\VL7700.ini");
  for (const char16_t* key : {u"File Prefix", u"Product Name(%s)", u"Manufacturer", u"Version", u"Registry",
                              u"Setting Folder", u"Setting Path"}) {
    WCHAR value[MAX_PATH];
    ReadModelIniString(u"TWAIN", key, value);
    EXPECT_NE(std::u16string(value), u"") << winplat::to_utf8(key);
  }
}

}  // namespace

namespace {

std::u16string WindowText(HWND w) {
  WCHAR text[512] = {};
  GetWindowTextW(w, text, ARRAYSIZE(text));
  return text;
}

std::u16string ComboItem(HWND combo, int i) {
  WCHAR text[512] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

TEST_F(StagedLanguage, ControlTextsAndComboListsComeFromTheLibrary) {
  HMODULE library = LoadLibraryW(u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll");
  ASSERT_NE(library, nullptr);
  SetResourceLibrary(library);
  const std::u16string error = LoadStringById(1103);
  ASSERT_EQ(error.rfind(u"Le scanner a signal", 0), 0u);

  HWND first = CreateWindowExW(0, u"STATIC", u"old", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"STATIC", u"old", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  const DlgItemText items[] = {{first, 1103}, {second, 4321}};
  SetDlgItemTexts(items, 2);
  EXPECT_EQ(WindowText(first), error);
  EXPECT_EQ(WindowText(second), u"Load String Error!");
  SetDlgItemTexts(nullptr, 2);

  // By id in a dialog: a control the dialog lacks is passed over, the rest still get their texts.
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExW(0, u"STATIC", u"old", WS_CHILD, 0, 0, 100, 20, dialog, reinterpret_cast<HMENU>(10),
                               nullptr, nullptr);
  HWND button = CreateWindowExW(0, u"BUTTON", u"old", WS_CHILD, 0, 30, 100, 20, dialog, reinterpret_cast<HMENU>(11),
                                nullptr, nullptr);
  SetDlgItemTextsById(dialog, {{10, 1103}, {12, 4321}, {11, 4321}});
  EXPECT_EQ(WindowText(label), error);
  EXPECT_EQ(WindowText(button), u"Load String Error!");
  DestroyWindow(dialog);

  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 200, nullptr, nullptr,
                               nullptr, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stale"));
  const UINT ids[] = {1103, 4321, 1105};
  FillComboFromStringIds(combo, ids, 3);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ComboItem(combo, 0), error);
  EXPECT_EQ(ComboItem(combo, 1), u"Load String Error!");
  EXPECT_EQ(ComboItem(combo, 2), LoadStringById(1105));
  // Without a list nothing changes.
  FillComboFromStringIds(combo, nullptr, 3);
  FillComboFromStringIds(nullptr, ids, 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);

  for (HWND w : {first, second, combo}) DestroyWindow(w);
  SetResourceLibrary(nullptr);
  FreeLibrary(library);
}

}  // namespace
