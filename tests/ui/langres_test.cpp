// The language resource library: which library the user's language (or the machine's override)
// chooses, the fallbacks when it is missing, and the texts read from it.
#include <windows.h>
#include <winnls.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winreg.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langres.h"
#include "pagehelpers.h"
#include "uicontext.h"

namespace {

constexpr const char16_t* kDriver = u"Tavrel RC8800 Series";
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

std::u16string FileNameOf(HMODULE h) {
  if (!h) return u"(none)";
  WCHAR path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
  std::u16string p(path, n);
  return p.substr(p.find_last_of(u"\\/") + 1);
}

void SetOverride(const char16_t* suffix) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Software\\") + kDriver).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (suffix) {
    const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(suffix) + 1) * sizeof(WCHAR));
    ASSERT_EQ(RegSetValueExW(key, u"Suffix", 0, REG_SZ, reinterpret_cast<const BYTE*>(suffix), bytes), ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

std::u16string Loaded(const std::u16string& folder = kDriverFolder) {
  HMODULE h = nullptr;
  EXPECT_EQ(LoadLanguageResourceDllFrom(folder, kDriver, &h), S_OK);
  const std::u16string name = FileNameOf(h);
  FreeLanguageResourceDll(h);
  return name;
}

TEST(LanguageResources, UserLanguageChoosesTheLibrary) {
  winplat::FreshRoot root(true);
  struct Row {
    const char* uiLanguage;
    const char16_t* override;  // the "Suffix" value, or none for no override key
    const char16_t* suffixFile;
    bool decimalComma, rightToLeft;
    const char16_t* library;
  };
  const Row rows[] = {
      {"0x0409", nullptr, u"enus.dll", false, false, u"rc8800gdiuienus.dll"},
      {"0x0809", nullptr, u"enus.dll", false, false, u"rc8800gdiuienus.dll"},  // en-GB: not listed
      {"0x040C", nullptr, u"fr.dll", true, false, u"rc8800gdiuifr.dll"},
      {"0x0C0C", nullptr, u"fr.dll", true, false, u"rc8800gdiuifr.dll"},      // fr-CA
      {"0x0401", nullptr, u"ar.dll", false, true, u"rc8800gdiuiar.dll"},
      {"0x2C01", nullptr, u"ar.dll", false, true, u"rc8800gdiuiar.dll"},       // ar-JO
      {"0x0410", nullptr, u"it.dll", true, false, u"rc8800gdiuienus.dll"},    // no Italian library
      {"0x040D", nullptr, u"he.dll", false, true, u"rc8800gdiuienus.dll"},
      {"0x080A", nullptr, u"esmx.dll", true, false, u"rc8800gdiuienus.dll"},  // es-MX
      {"0x0C0A", nullptr, u"esmx.dll", true, false, u"rc8800gdiuienus.dll"},  // es-ES
      {"0x040A", nullptr, u"esmx.dll", true, false, u"rc8800gdiuienus.dll"},  // es-ES_tradnl
      {"0x0414", nullptr, u"no.dll", true, false, u"rc8800gdiuienus.dll"},    // nb-NO
      {"0x0814", nullptr, u"no.dll", true, false, u"rc8800gdiuienus.dll"},    // nn-NO
      {"0x0415", nullptr, u"pl.dll", true, false, u"rc8800gdiuienus.dll"},
      {"0x043F", nullptr, u"kz.dll", true, false, u"rc8800gdiuienus.dll"},    // kk-KZ
      {"0x0404", nullptr, u"zhtw.dll", false, false, u"rc8800gdiuienus.dll"},
      {"0x0411", nullptr, u"enus.dll", false, false, u"rc8800gdiuienus.dll"},  // ja-JP: not listed
      {"0x0409", u"fr", u"fr.dll", false, false, u"rc8800gdiuifr.dll"},       // the override wins; numbers as the locale
      {"0x040C", u"ru", u"ru.dll", true, false, u"rc8800gdiuienus.dll"},
      {"0x040C", u"", u".dll", true, false, u"rc8800gdiuienus.dll"},         // key without a value
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.uiLanguage) + (r.override ? " with an override" : ""));
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", r.uiLanguage));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(u"Software\\") + kDriver).c_str());
    if (r.override) SetOverride(r.override[0] ? r.override : nullptr);
    WCHAR file[140];
    ASSERT_TRUE(LanguageSuffix(kDriver, file, ARRAYSIZE(file)));
    EXPECT_EQ(std::u16string(file), r.suffixFile);
    EXPECT_EQ(LanguageUsesDecimalComma(), r.decimalComma);
    EXPECT_EQ(LanguageIsRightToLeft(), r.rightToLeft);
    EXPECT_EQ(Loaded(), r.library);
  }
}

TEST(LanguageResources, CandidatesFallBackInOrder) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(LanguageLibraryCandidates(u"ru"),
            (V{u"rc8800gdiuiru.dll", u"rc8800gdiuiui.dll", u"rc8800gdiuienus.dll", u"rc8800gdiuizhcn.dll"}));
  EXPECT_EQ(LanguageLibraryCandidates(u"esmx"),
            (V{u"rc8800gdiuiesmx.dll", u"rc8800gdiuiuies.dll", u"rc8800gdiuienus.dll", u"rc8800gdiuizhcn.dll"}));
  EXPECT_EQ(LanguageLibraryCandidates(u"xxesmx"),
            (V{u"rc8800gdiuixxesmx.dll", u"rc8800gdiuiuixxes.dll", u"rc8800gdiuixxenus.dll",
               u"rc8800gdiuixxzhcn.dll"}));

  // Each missing file passes to the next candidate; with none there is no library.
  winplat::FreshRoot root(true);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x080A"));  // suffix "esmx"
  const std::u16string d = kDriverFolder;
  ASSERT_TRUE(CopyFileW((d + u"rc8800gdiuifr.dll").c_str(), (d + u"rc8800gdiuiuies.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((d + u"rc8800gdiuiar.dll").c_str(), (d + u"rc8800gdiuizhcn.dll").c_str(), FALSE));
  EXPECT_EQ(Loaded(), u"rc8800gdiuiuies.dll");
  ASSERT_TRUE(DeleteFileW((d + u"rc8800gdiuiuies.dll").c_str()));
  EXPECT_EQ(Loaded(), u"rc8800gdiuienus.dll");
  ASSERT_TRUE(DeleteFileW((d + u"rc8800gdiuienus.dll").c_str()));
  EXPECT_EQ(Loaded(), u"rc8800gdiuizhcn.dll");
  ASSERT_TRUE(DeleteFileW((d + u"rc8800gdiuizhcn.dll").c_str()));
  EXPECT_EQ(Loaded(), u"(none)");
}

TEST(LanguageResources, TextsComeFromTheLibrary) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  HMODULE h = nullptr;
  ASSERT_EQ(LoadLanguageResourceDllFrom(kDriverFolder, kDriver, &h), S_OK);
  ASSERT_NE(h, nullptr);
  WCHAR text[64];
  const struct {
    UINT id;
    std::u16string want;
  } cases[] = {
      {116, u"A4"},
      {307, u"Automatically Select"},
      {6413, u"Double Postcard"},
      {112, u"id:112 missing!"},    // a block that exists, without this entry
      {9999, u"id:9999 missing!"},  // a block that does not exist
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadResString(h, c.id, text, ARRAYSIZE(text)), static_cast<int>(c.want.size()));
    EXPECT_EQ(std::u16string(text), c.want);
  }
  // A short buffer takes the beginning of the text.
  WCHAR small[5];
  EXPECT_EQ(LoadLanguageString(h, 307, small, ARRAYSIZE(small)), 4);
  EXPECT_EQ(std::u16string(small), u"Auto");
  EXPECT_EQ(LoadLanguageString(h, 9999, small, ARRAYSIZE(small)), 0);
  EXPECT_EQ(small[0], 0);
  // The missing-text form goes in whole or not at all: its 16 characters need 17.
  WCHAR fits[17];
  EXPECT_EQ(LoadResString(h, 9999, fits, 17), 16);
  EXPECT_EQ(std::u16string(fits), u"id:9999 missing!");
  fits[0] = u'x';
  EXPECT_EQ(LoadResString(h, 9999, fits, 16), 0);
  EXPECT_EQ(fits[0], 0);
  FreeLanguageResourceDll(h);

  EXPECT_EQ(LoadResString(nullptr, 116, text, ARRAYSIZE(text)), 15);
  EXPECT_EQ(std::u16string(text), u"id:116 missing!");
}

// A list filled from string ids takes its texts from the library it is given (the device pages
// pass their sheet's), and from the process-wide library without one.
TEST(LanguageResources, ListsTakeTheirTextsFromTheGivenLibrary) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x040C"));
  HMODULE french = nullptr, english = nullptr;
  ASSERT_EQ(LoadLanguageResourceDllFrom(kDriverFolder, kDriver, &french), S_OK);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  ASSERT_EQ(LoadLanguageResourceDllFrom(kDriverFolder, kDriver, &english), S_OK);
  SetProcessLanguageLibrary(english);
  HWND parent = CreateWindowW(u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  CreateWindowW(u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 90, 80, parent,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), nullptr, nullptr);
  const ListEntry table[] = {{307, 0}, {6416, 1}};
  auto texts = [parent] {
    std::vector<std::u16string> out;
    WCHAR item[128];
    for (WPARAM i = 0; i < 2; ++i) {
      SendDlgItemMessageW(parent, 77, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
      out.push_back(item);
      EXPECT_EQ(SendDlgItemMessageW(parent, 77, CB_GETITEMDATA, i, 0), static_cast<LRESULT>(i));
    }
    return out;
  };
  ComboFillFromIdTable(parent, 77, 2, table, 1, french);
  EXPECT_EQ(texts(), (std::vector<std::u16string>{u"Sélection automatique", u"Fente d'alimentation manuelle"}));
  EXPECT_EQ(SendDlgItemMessageW(parent, 77, CB_GETCURSEL, 0, 0), 1);
  ComboFillFromIdTable(parent, 77, 2, table, 0);
  EXPECT_EQ(texts(), (std::vector<std::u16string>{u"Automatically Select", u"Manual feed slot"}));
  DestroyWindow(parent);
  SetProcessLanguageLibrary(nullptr);
  FreeLanguageResourceDll(english);
  FreeLanguageResourceDll(french);
}

}  // namespace

namespace {

void Touch(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(LanguageResources, HelpFileFollowsTheLocaleName) {
  const struct {
    const char* uiLanguage;
    const char16_t* override;
    std::vector<std::u16string> present;
    std::u16string want;
  } cases[] = {
      {"0x0407", nullptr, {u"rc8800UIde.chm"}, u"\\rc8800UIde.chm"},
      {"0x0407", nullptr, {u"rc8800UIde.chm", u"rc8800UIdeDE.chm"}, u"\\rc8800UIdeDE.chm"},
      {"0x0407", nullptr, {}, u"\\rc8800UIenus.chm"},
      {"0x040C", nullptr, {u"rc8800UIfr.chm"}, u"\\rc8800UIfr.chm"},  // the locale, not the suffix
      {"0x0409", u"ru", {u"rc8800UI.chm"}, u"\\rc8800UI.chm"},
      {"0x0409", u"ru", {}, u"\\rc8800UIenus.chm"},
      {"0x0411", nullptr, {}, u"\\rc8800UIenus.chm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uiLanguage);
    winplat::FreshRoot root(true);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.uiLanguage));
    if (c.override) SetOverride(c.override);
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    for (const std::u16string& f : c.present) Touch(std::u16string(dir) + u"\\3\\" + f);
    WCHAR file[130];
    ASSERT_TRUE(GetHelpFilePathFor(u"rc8800UI", kDriver, file, ARRAYSIZE(file)));
    EXPECT_EQ(std::u16string(file), c.want);
  }
}

}  // namespace
