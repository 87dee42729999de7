#include <windows.h>
#include <winplat/handles.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using winplat::FreshRoot;
using winplat::map_path;

TEST(PathMapping, NormalisesWindowsPaths) {
  FreshRoot root;
  struct Case {
    const char16_t* in;
    const char16_t* win;
  } cases[] = {
      {u"C:\\Windows\\System32", u"C:\\Windows\\System32"},
      {u"c:/windows/system32/", u"C:\\windows\\system32"},
      {u"C:\\Windows\\.\\Temp\\..\\System32", u"C:\\Windows\\System32"},
      {u"C:\\..\\..\\Windows", u"C:\\Windows"},
      {u"C:\\Windows\\file.txt. . ", u"C:\\Windows\\file.txt"},
      {u"\\\\?\\C:\\Users", u"C:\\Users"},
      {u"\\Windows", u"C:\\Windows"},
      {u"Windows\\Temp", u"C:\\Windows\\Temp"},
      {u"C:Windows", u"C:\\Windows"},
      {u"C:\\a\\\\b", u"C:\\a\\b"},
  };
  for (const auto& c : cases) {
    auto m = map_path(c.in);
    EXPECT_EQ(m.error, 0u) << winplat::to_utf8(c.in);
    EXPECT_EQ(m.win, c.win) << winplat::to_utf8(c.in);
  }
}

TEST(PathMapping, RefusesWhatItCannotMap) {
  FreshRoot root;
  struct Case {
    const char16_t* in;
    DWORD error;
  } cases[] = {
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"//server/share", ERROR_BAD_NETPATH},
      {u"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
      {u"", ERROR_PATH_NOT_FOUND},
      {u"C:\\a<b", ERROR_INVALID_NAME},
      {u"C:\\a|b\\c", ERROR_INVALID_NAME},
      {u"C:\\dir\\*.txt", ERROR_INVALID_NAME},
      {u"Q:\\x", ERROR_PATH_NOT_FOUND},
      {u"1:\\x", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) EXPECT_EQ(map_path(c.in).error, c.error) << winplat::to_utf8(c.in);
  EXPECT_EQ(map_path(u"C:\\dir\\*.txt", winplat::kMapAllowWildcards).error, 0u);
}

TEST(PathMapping, ResolvesEveryComponentWithoutRegardToCase) {
  FreshRoot root;
  fs::create_directories(root.host("Program Files/Tavrel/RC8800"));
  std::ofstream(root.host("Program Files/Tavrel/RC8800/x.dat")) << "data";

  auto m = map_path(u"c:\\PROGRAM FILES\\tavrel\\rc8800\\X.DAT");
  ASSERT_EQ(m.error, 0u);
  EXPECT_TRUE(m.exists);
  EXPECT_FALSE(m.is_dir);
  EXPECT_EQ(m.host, root.host("Program Files/Tavrel/RC8800/x.dat"));

  // A missing last component keeps the given spelling and reports that its folder exists.
  m = map_path(u"C:\\program files\\TAVREL\\New.ini");
  EXPECT_FALSE(m.exists);
  EXPECT_TRUE(m.parent_exists);
  EXPECT_EQ(m.host, root.host("Program Files/Tavrel/New.ini"));
  EXPECT_EQ(winplat::missing_error(m), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  m = map_path(u"C:\\nowhere\\at\\all.txt");
  EXPECT_FALSE(m.parent_exists);
  EXPECT_EQ(winplat::missing_error(m), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A file where a folder is needed is a missing path.
  m = map_path(u"C:\\Program Files\\Tavrel\\RC8800\\x.dat\\inner");
  EXPECT_FALSE(m.exists);
  EXPECT_FALSE(m.parent_exists);
}

TEST(PathMapping, PrefersTheExactSpellingAmongCaseTwins) {
  FreshRoot root;
  fs::create_directories(root.host("Twins"));
  std::ofstream(root.host("Twins/abc")) << "lower";
  std::ofstream(root.host("Twins/ABC")) << "upper";
  EXPECT_EQ(map_path(u"C:\\twins\\ABC").host, root.host("Twins/ABC"));
  EXPECT_EQ(map_path(u"C:\\twins\\abc").host, root.host("Twins/abc"));
  EXPECT_EQ(map_path(u"C:\\twins\\Abc").host, root.host("Twins/ABC"));  // first in byte order
}

TEST(PathMapping, NonAsciiNamesFoldCase) {
  FreshRoot root;
  fs::create_directories(root.host("Übersicht"));
  auto m = map_path(u"C:\\üBERSICHT");
  EXPECT_TRUE(m.exists);
  EXPECT_EQ(m.host, root.host("Übersicht"));
}

TEST(PathMapping, HostPathsMapBackToWindowsPaths) {
  FreshRoot root;
  EXPECT_EQ(winplat::host_to_windows(root.host("Windows/System32")), u"C:\\Windows\\System32");
  EXPECT_EQ(winplat::host_to_windows(root.path() + "/drive_c"), u"C:\\");
  EXPECT_EQ(winplat::host_to_windows("/usr/lib"), u"");
}

TEST(MachineRoot, SettingsPersistInTheRoot) {
  FreshRoot root;
  EXPECT_EQ(winplat::root_setting("ComputerName", "fallback"), "fallback");
  ASSERT_TRUE(winplat::set_root_setting("ComputerName", "PRINTHOST"));
  ASSERT_TRUE(winplat::set_root_setting("UserName", "alice"));
  ASSERT_TRUE(winplat::set_root_setting("ComputerName", "OTHER"));
  EXPECT_EQ(winplat::root_setting("ComputerName"), "OTHER");
  EXPECT_EQ(winplat::root_setting("UserName"), "alice");
}

TEST(Handles, CloseHandleRefusesUnknownHandles) {
  struct Dummy : winplat::KernelObject {
    const char* type_name() const override { return "dummy"; }
  };
  size_t before = winplat::handle_count();
  HANDLE h = winplat::handle_insert(std::make_shared<Dummy>());
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(winplat::handle_count(), before + 1);
  EXPECT_TRUE(CloseHandle(h));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(winplat::handle_count(), before);
}
