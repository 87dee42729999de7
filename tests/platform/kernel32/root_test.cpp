#include <windows.h>
#include <winplat/handles.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <fstream>

#include "elsewhere.h"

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

// Sets a file's or folder's modification time back, as an old file has it: what was read of it
// may be remembered from then on.
void age(const std::string& host) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// Resolved paths follow every change of the folders on the way, made by anyone: entries created,
// removed and renamed, a folder replaced by another of the same name, and a case twin that now
// matches first.
TEST(PathMapping, FollowsChangesOfTheFoldersOnTheWay) {
  FreshRoot root;
  fs::create_directories(root.host("Tree/Leaf"));
  for (const char* d : {"Tree/Leaf", "Tree", ""}) age(root.host(d));
  const char16_t* file = u"C:\\TREE\\LEAF\\SETTINGS.INI";
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(map_path(file).exists);  // the second one from what was remembered

  std::ofstream(root.host("Tree/Leaf/settings.ini")) << "x";
  auto m = map_path(file);
  EXPECT_TRUE(m.exists);
  EXPECT_EQ(m.host, root.host("Tree/Leaf/settings.ini"));

  for (const char* d : {"Tree/Leaf", "Tree"}) age(root.host(d));
  EXPECT_TRUE(map_path(file).exists);
  fs::rename(root.host("Tree/Leaf/settings.ini"), root.host("Tree/Leaf/other.ini"));
  EXPECT_FALSE(map_path(file).exists);
  EXPECT_TRUE(map_path(u"C:\\tree\\leaf\\OTHER.ini").exists);

  // The leaf folder moves away and a new one takes its name: only the parent's time changes.
  for (const char* d : {"Tree/Leaf", "Tree"}) age(root.host(d));
  EXPECT_TRUE(map_path(u"C:\\tree\\leaf\\OTHER.ini").exists);
  fs::rename(root.host("Tree/Leaf"), root.host("Tree/Old"));
  fs::create_directories(root.host("Tree/leaf"));
  std::ofstream(root.host("Tree/leaf/Settings.ini")) << "y";
  m = map_path(file);
  EXPECT_TRUE(m.exists);
  EXPECT_EQ(m.host, root.host("Tree/leaf/Settings.ini"));
  EXPECT_FALSE(map_path(u"C:\\tree\\leaf\\OTHER.ini").exists);

  // A twin that sorts first takes over once it is there.
  for (const char* d : {"Tree/leaf", "Tree"}) age(root.host(d));
  EXPECT_EQ(map_path(u"C:\\tree\\leaf\\SETTINGS.ini").host, root.host("Tree/leaf/Settings.ini"));
  std::ofstream(root.host("Tree/leaf/SETTINGS.INI")) << "z";
  EXPECT_EQ(map_path(u"C:\\tree\\leaf\\settings.ini").host, root.host("Tree/leaf/SETTINGS.INI"));

  // A folder removed with everything in it.
  for (const char* d : {"Tree/leaf", "Tree"}) age(root.host(d));
  EXPECT_TRUE(map_path(file).exists);
  fs::remove_all(root.host("Tree/leaf"));
  m = map_path(file);
  EXPECT_FALSE(m.exists);
  EXPECT_FALSE(m.parent_exists);
}

// A path resolved (and resolved again, from what was remembered) follows what another process
// does to the folders on its way right after: the next resolution sees it.
TEST(PathMapping, SeesWhatAnotherProcessChangedSinceTheLastLookUp) {
  const char16_t* file = u"C:\\Tree\\Leaf\\SETTINGS.INI";
  struct Case {
    const char* what;
    const char* command;  // run in the root's folder
    bool exists;
    bool parent_exists;
    const char* host;     // below the root's folder, when the file exists
  } cases[] = {
      {"file removed", "rm drive_c/Tree/Leaf/settings.ini", false, true, nullptr},
      {"file renamed", "mv drive_c/Tree/Leaf/settings.ini drive_c/Tree/Leaf/other.ini", false, true, nullptr},
      {"file's case changed", "mv drive_c/Tree/Leaf/settings.ini drive_c/Tree/Leaf/Settings.INI", true, true,
       "drive_c/Tree/Leaf/Settings.INI"},
      {"exact spelling added", "touch drive_c/Tree/Leaf/SETTINGS.INI", true, true, "drive_c/Tree/Leaf/SETTINGS.INI"},
      {"folder's case changed", "mv drive_c/Tree/Leaf drive_c/Tree/LEAF", true, true,
       "drive_c/Tree/LEAF/settings.ini"},
      {"folder replaced", "mv drive_c/Tree/Leaf drive_c/Tree/Old && mkdir drive_c/Tree/leaf && touch drive_c/Tree/leaf/x",
       false, true, nullptr},
      {"folder removed", "rm -r drive_c/Tree", false, false, nullptr},
      {"drive removed", "mv drive_c drive_old", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRoot root;
    fs::create_directories(root.host("Tree/Leaf"));
    std::ofstream(root.host("Tree/Leaf/settings.ini")) << "x";
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(map_path(file).exists);
    elsewhere::run(root.path(), c.command);
    auto m = map_path(file);
    EXPECT_EQ(m.exists, c.exists);
    EXPECT_EQ(m.parent_exists, c.parent_exists);
    if (c.host) {
      EXPECT_EQ(m.host, root.path() + "/" + c.host);
    }
  }

  // And the other way: what was missing appears.
  FreshRoot root;
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(map_path(file).parent_exists);
  elsewhere::run(root.path(), "mkdir -p drive_c/TREE/leaf");
  EXPECT_TRUE(map_path(file).parent_exists);
  EXPECT_FALSE(map_path(file).exists);
  elsewhere::run(root.path(), "touch drive_c/TREE/leaf/Settings.ini");
  auto m = map_path(file);
  EXPECT_TRUE(m.exists);
  EXPECT_EQ(m.host, root.host("TREE/leaf/Settings.ini"));
  // A relative path from the current directory, and the same one after a change.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\tree"));
  EXPECT_EQ(map_path(u"LEAF\\settings.ini").host, root.host("TREE/leaf/Settings.ini"));
  elsewhere::run(root.path(), "mv drive_c/TREE/leaf/Settings.ini drive_c/TREE/leaf/settings.ini");
  EXPECT_EQ(map_path(u"LEAF\\settings.ini").host, root.host("TREE/leaf/settings.ini"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  EXPECT_FALSE(map_path(u"LEAF\\settings.ini").parent_exists);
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
