#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/resfixture.h"

namespace fs = std::filesystem;
using winplat::FreshRoot;

namespace {

constexpr WORD kEnglishUS = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
constexpr WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_all(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// The fixture library, copied into the root (optionally altered) and loaded as a data file.
HMODULE load_fixture(const FreshRoot& root, const std::string& bytes, DWORD flags = LOAD_LIBRARY_AS_DATAFILE) {
  write_all(root.host("Res/resfixture.dll"), bytes);
  return LoadLibraryExW(u"C:\\Res\\resfixture.dll", nullptr, flags);
}

std::u16string load_string(HMODULE h, UINT id) {
  WCHAR buf[128];
  int n = LoadStringW(h, id, buf, 128);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

std::string rcdata(HMODULE h, LPCWSTR name, WORD lang) {
  HRSRC r = FindResourceExW(h, RT_RCDATA, name, lang);
  if (!r) return "<none>";
  const char* p = static_cast<const char*>(LockResource(LoadResource(h, r)));
  return std::string(p, SizeofResource(h, r));
}

// Offset of the single occurrence of needle in hay.
size_t unique_offset(const std::string& hay, const std::string& needle) {
  size_t at = hay.find(needle);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(hay.find(needle, at + 1), std::string::npos);
  return at;
}

std::string utf16le(const char* ascii) {
  std::string s;
  for (; *ascii; ++ascii) s += std::string{*ascii, '\0'};
  return s;
}

}  // namespace

// The thread's language picks the string table; missing languages fall back as documented.
TEST(Resources, StringsFollowTheUILanguageWithFallbacks) {
  FreshRoot root;
  HMODULE h = load_fixture(root, read_all(FIXTURE_RESFIXTURE));
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* ui;
    UINT id;
    const char16_t* expected;
  } cases[] = {
      {"", IDS_GREETING, u"Good morning"},             // unset: English (US)
      {"0x0409", IDS_GREETING, u"Good morning"},
      {"0x0407", IDS_GREETING, u"Guten Morgen, Grüße"},  // exact
      {"3079", IDS_GREETING, u"Guten Morgen, Grüße"},    // German (Austria) finds German (Germany)
      {"0x040c", IDS_GREETING, u"Good morning"},         // no French table: English (US)
      {"0x0407", IDS_NEUTRAL_ONLY, u"Neutral"},
      {"0x0409", IDS_NEUTRAL_ONLY, u"Neutral"},
      // The German block exists and holds no farewell: Windows does not mix blocks.
      {"0x0407", IDS_FAREWELL, u""},
      {"bogus", IDS_GREETING, u"Good morning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ui) + " id " + std::to_string(c.id));
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.ui));
    EXPECT_EQ(load_string(h, c.id), c.expected);
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Resources, LoadStringTruncatesAndGivesThePointerForm) {
  FreshRoot root;
  HMODULE h = load_fixture(root, read_all(FIXTURE_RESFIXTURE));
  ASSERT_NE(h, nullptr);
  WCHAR buf[5];
  EXPECT_EQ(LoadStringW(h, IDS_FAREWELL, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Good");
  EXPECT_EQ(LoadStringW(h, IDS_FAREWELL, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);

  // cchBufferMax 0: a read-only pointer into the resource, not terminated; the result is the length.
  LPCWSTR ptr = nullptr;
  EXPECT_EQ(LoadStringW(h, IDS_FAREWELL, reinterpret_cast<LPWSTR>(&ptr), 0), 7);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(std::u16string(ptr, 7), u"Goodbye");

  SetLastError(0);
  EXPECT_EQ(LoadStringW(h, 999, buf, 5), 0);  // no such block
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadStringW(h, IDS_GREETING, nullptr, 5), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Resources, FindsByIdNameAndLanguage) {
  FreshRoot root;
  HMODULE h = load_fixture(root, read_all(FIXTURE_RESFIXTURE));
  ASSERT_NE(h, nullptr);

  // Dialog templates in two languages; DIALOGEX begins with version 1 and signature 0xFFFF,
  // then help id, extended style, style, item count, x, y, cx, cy.
  for (WORD lang : {kEnglishUS, kGerman}) {
    HRSRC r = FindResourceExW(h, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS), lang);
    ASSERT_NE(r, nullptr) << lang;
    const auto* t = static_cast<const unsigned char*>(LockResource(LoadResource(h, r)));
    ASSERT_GE(SizeofResource(h, r), 26u);
    WORD ver, sig, items;
    short cx;
    std::memcpy(&ver, t, 2);
    std::memcpy(&sig, t + 2, 2);
    std::memcpy(&items, t + 16, 2);
    std::memcpy(&cx, t + 22, 2);
    EXPECT_EQ(ver, 1);
    EXPECT_EQ(sig, 0xFFFF);
    EXPECT_EQ(items, 4);
    EXPECT_EQ(cx, lang == kGerman ? 240 : 220);
  }
  EXPECT_EQ(FindResourceExW(h, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS), kFrench), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));

  // The neutral language picks the thread's, then English, then whatever the resource has.
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0407"));
  HRSRC de = FindResourceW(h, MAKEINTRESOURCEW(IDD_SETTINGS), RT_DIALOG);
  EXPECT_EQ(de, FindResourceExW(h, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS), kGerman));
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0411"));
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(IDD_SETTINGS), RT_DIALOG),
            FindResourceExW(h, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS), kEnglishUS));
  EXPECT_EQ(rcdata(h, MAKEINTRESOURCEW(IDR_FRENCH_ONLY), 0), std::string("Bonjour\0", 8));

  // Names compare without regard to case; "#202" is the identifier 202.
  EXPECT_EQ(rcdata(h, u"papersizes", 0), std::string("\x09\0\x01\0", 4));
  EXPECT_EQ(rcdata(h, u"#202", 0), "MARKER-OF-THE-RAW-DATA");

  std::vector<WORD> langs;
  auto collect = [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) -> BOOL {
    reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
    return TRUE;
  };
  EXPECT_TRUE(EnumResourceLanguagesW(h, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS), collect,
                                     reinterpret_cast<LONG_PTR>(&langs)));
  EXPECT_EQ(langs, (std::vector<WORD>{kGerman, kEnglishUS}));  // in identifier order

  // Each name of a type once whatever its languages; names before identifiers.
  std::vector<std::u16string> names;
  auto name_of = [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::u16string>*>(p);
    out->push_back(IS_INTRESOURCE(name) ? u"#" + std::u16string(1, static_cast<char16_t>(u'0' + LOWORD(name) % 10))
                                        : std::u16string(name));
    return TRUE;
  };
  EXPECT_TRUE(EnumResourceNamesW(h, RT_DIALOG, name_of, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"#1"}));  // IDD_SETTINGS 101, in two languages
  names.clear();
  EXPECT_TRUE(EnumResourceNamesW(h, RT_RCDATA, name_of, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PAPERSIZES", u"#1", u"#2"}));
  auto stop = [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return FALSE; };
  EXPECT_FALSE(EnumResourceNamesW(h, RT_RCDATA, stop, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_ENUM_USER_STOP));
  EXPECT_FALSE(EnumResourceNamesW(h, RT_MENU, name_of, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));

  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(77), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(1), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Resources, ProgramAndLoadedLibrariesCarryTheirOwn) {
  FreshRoot root;
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(nullptr, IDS_PROGRAM, buf, 64), 16);
  EXPECT_EQ(std::u16string(buf), u"From the program");

  // Loaded as a library to run, the resource-only library answers the same.
  HMODULE h = load_fixture(root, read_all(FIXTURE_RESFIXTURE), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(load_string(h, IDS_GREETING), u"Good morning");
  EXPECT_TRUE(FreeLibrary(h));

  // A module without resources.
  HMODULE k = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(FindResourceW(k, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

// Sizes inside the resource section are checked: an entry whose size runs past the section,
// or a string whose count runs past its block, is refused rather than read.
TEST(Resources, DamagedResourceDataIsRefused) {
  FreshRoot root;
  const std::string good = read_all(FIXTURE_RESFIXTURE);

  // The RCDATA entry's header is 32 bytes (numeric type and name) and starts with its size.
  std::string bad = good;
  const size_t marker = unique_offset(bad, "MARKER-OF-THE-RAW-DATA");
  const uint32_t huge = 0x7FFFFFF0;
  std::memcpy(&bad[marker - 32], &huge, 4);
  HMODULE h = load_fixture(root, bad);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(IDD_SETTINGS), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  WCHAR buf[32];
  EXPECT_EQ(LoadStringW(h, IDS_GREETING, buf, 32), 0);
  EXPECT_TRUE(FreeLibrary(h));

  // A header size past the section.
  bad = good;
  const uint32_t header = 0x00100000;
  std::memcpy(&bad[marker - 28], &header, 4);
  h = load_fixture(root, bad);
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(IDR_MARKER), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_TRUE(FreeLibrary(h));

  // A string count longer than its block: the strings before it still load.
  bad = good;
  const size_t text = unique_offset(bad, utf16le("Length check target"));
  const uint16_t count = 0x7FFF;
  std::memcpy(&bad[text - 2], &count, 2);
  h = load_fixture(root, bad);
  EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Goodbye");
  SetLastError(0);
  EXPECT_EQ(LoadStringW(h, IDS_DAMAGE_ME, buf, 32), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  LPCWSTR ptr = nullptr;
  EXPECT_EQ(LoadStringW(h, IDS_DAMAGE_ME, reinterpret_cast<LPWSTR>(&ptr), 0), 0);
  EXPECT_TRUE(FreeLibrary(h));
}

// A library freed and loaded again reads its file as the file is now: the same file again, one
// put in its place, one rewritten in place at the same size or at another.
TEST(Resources, ALibraryLoadedAgainReadsItsFileAsItIsNow) {
  FreshRoot root;
  const std::string good = read_all(FIXTURE_RESFIXTURE);
  std::string other = good;
  const size_t at = unique_offset(other, utf16le("Goodbye"));
  other.replace(at, 14, utf16le("Adieu!!"));
  const std::string path = root.host("Res/resfixture.dll");
  for (DWORD flags : {DWORD{LOAD_LIBRARY_AS_DATAFILE}, DWORD{0}}) {
    SCOPED_TRACE(flags);
    HMODULE h = load_fixture(root, good, flags);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Goodbye");
    EXPECT_TRUE(FreeLibrary(h));
    h = LoadLibraryExW(u"C:\\Res\\resfixture.dll", nullptr, flags);
    EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Goodbye");
    EXPECT_TRUE(FreeLibrary(h));

    write_all(path + ".new", other);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    h = LoadLibraryExW(u"C:\\Res\\resfixture.dll", nullptr, flags);
    EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Adieu!!");
    EXPECT_TRUE(FreeLibrary(h));

    if (flags == 0) continue;  // a loaded program is not rewritten under its loader
    write_all(path, good);
    h = LoadLibraryExW(u"C:\\Res\\resfixture.dll", nullptr, flags);
    EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Goodbye");
    EXPECT_TRUE(FreeLibrary(h));
    write_all(path, other + std::string(4096, '\0'));
    h = LoadLibraryExW(u"C:\\Res\\resfixture.dll", nullptr, flags);
    EXPECT_EQ(load_string(h, IDS_FAREWELL), u"Adieu!!");
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST(Resources, LanguagesComeFromTheMachineSettings) {
  FreshRoot root;
  EXPECT_EQ(GetUserDefaultUILanguage(), kEnglishUS);
  EXPECT_EQ(GetUserDefaultLCID(), LCID(0x0409));
  EXPECT_EQ(GetSystemDefaultLangID(), kEnglishUS);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0407"));
  ASSERT_TRUE(winplat::set_root_setting("SystemLanguage", "1036"));
  EXPECT_EQ(GetUserDefaultUILanguage(), kGerman);
  EXPECT_EQ(GetUserDefaultLCID(), LCID(0x0407));  // the user's locale follows the UI language
  EXPECT_EQ(GetSystemDefaultLangID(), kFrench);
  ASSERT_TRUE(winplat::set_root_setting("UserLocale", "0x0809"));
  EXPECT_EQ(GetUserDefaultLCID(), LCID(0x0809));
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x10000"));
  EXPECT_EQ(GetUserDefaultUILanguage(), kEnglishUS);
}
