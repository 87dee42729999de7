/*
 * Checks where the shell places its special folders and how it reports or creates them. Folder ids
 * are resolved to Windows paths inside a fresh root, and the effect on disk is confirmed through
 * the matching host path. The user name setting decides the profile part of the paths, so it is
 * set before any profile lookup. Further tests turn an item id list back into a path and go
 * through the result codes of SHCreateDirectoryExW.
 */
#include <windows.h>
#include <shlobj.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using winplat::FreshRoot;

namespace {

// The flag asks for the path without looking for the folder, so the result is the same whether or
// not it exists. The function takes no buffer size and relies on room for MAX_PATH characters.
std::u16string folder(int csidl) {
  WCHAR buf[MAX_PATH];
  EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, buf)));
  return buf;
}

}  // namespace

TEST(ShellFolders, SpecialFoldersLieInsideTheMachineRoot) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "Anna"));
  const struct {
    int csidl;
    const char16_t* path;
  } cases[] = {
      {CSIDL_APPDATA, u"C:\\Users\\Anna\\AppData\\Roaming"},
      {CSIDL_MYPICTURES, u"C:\\Users\\Anna\\Pictures"},
      {CSIDL_LOCAL_APPDATA, u"C:\\Users\\Anna\\AppData\\Local"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
      {CSIDL_DESKTOPDIRECTORY, u"C:\\Users\\Anna\\Desktop"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\Users\\Public\\Desktop"},
      {CSIDL_STARTMENU, u"C:\\Users\\Anna\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_PROGRAMS, u"C:\\Users\\Anna\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_STARTMENU, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder(c.csidl), c.path) << c.csidl;

  WCHAR buf[MAX_PATH] = u"x";
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x00ff, nullptr, 0, buf), E_INVALIDARG);

  // Each known folder id is paired with a CSIDL whose path was compared with a literal above, so
  // equality with folder() is enough here.
  const struct {
    const KNOWNFOLDERID* id;
    int csidl;
  } known[] = {{&FOLDERID_RoamingAppData, CSIDL_APPDATA}, {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
               {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA}, {&FOLDERID_Desktop, CSIDL_DESKTOPDIRECTORY},
               {&FOLDERID_Programs, CSIDL_PROGRAMS}, {&FOLDERID_CommonPrograms, CSIDL_COMMON_PROGRAMS},
               {&FOLDERID_Pictures, CSIDL_MYPICTURES}};
  for (const auto& k : known) {
    PWSTR p = nullptr;
    // The create flag matters: a missing folder would otherwise give an error and no path, as the
    // next test shows.
    ASSERT_EQ(SHGetKnownFolderPath(*k.id, KF_FLAG_CREATE, nullptr, &p), S_OK);
    EXPECT_EQ(std::u16string(p), folder(k.csidl));
    CoTaskMemFree(p);
  }
}

// A missing folder is reported, or made with every folder above it when asked.
TEST(ShellFolders, MissingFoldersAreReportedOrCreated) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "Ben"));  // a user whose profile does not exist yet
  const std::string host = root.host("Users/Ben/AppData/Roaming");
  // Everything below depends on the folder being absent at first.
  ASSERT_FALSE(fs::exists(host));
  WCHAR buf[MAX_PATH];
  // S_FALSE counts as success for SUCCEEDED, so the exact value is compared. The path is filled in
  // even though the folder is missing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buf), S_FALSE);
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\Ben\\AppData\\Roaming");
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, FALSE));
  // A non-null start value proves that the failing call clears the pointer.
  PWSTR p = reinterpret_cast<PWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &p), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(p, nullptr);

  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
  EXPECT_TRUE(fs::is_directory(host));
  // Programs lies four levels below Roaming, which was made just above, so the whole chain has to
  // be created.
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_PROGRAMS, TRUE));
  EXPECT_TRUE(fs::is_directory(root.host("Users/Ben/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")));
}

TEST(ShellFolders, ItemIdListsGiveThePathBack) {
  FreshRoot root;
  IMalloc* m = nullptr;
  ASSERT_EQ(SHGetMalloc(&m), S_OK);
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, &pidl), S_OK);
  WCHAR buf[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, buf));
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\Public\\Desktop");
  // The list must come from the shell's own allocator, which is what allows it to be freed through
  // the same interface.
  EXPECT_EQ(m->DidAlloc(pidl), 1);
  m->Free(pidl);

  // A list that is not one of ours: refused, the buffer left empty.
  const unsigned char foreign[] = {6, 0, 'a', 'b', 'c', 'd', 0, 0};
  buf[0] = u'x';
  // The list is well formed: its 6 counts two size bytes and four letters, and two zero bytes end
  // it. The refusal therefore rests on the content, not on the shape.
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), buf));
  EXPECT_EQ(buf[0], 0);
}

TEST(ShellFolders, CreateDirectoryExMakesTheWholeTree) {
  FreshRoot root;
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\Tavrel\\rc8800\\logs", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(root.host("Tavrel/rc8800/logs")));
  // Different letter case and a trailing backslash still name the existing folder.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"c:\\tavrel\\RC8800\\", nullptr), ERROR_ALREADY_EXISTS);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // calls that run into it.
  std::ofstream(root.host("Tavrel/file.txt")) << "x";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\Tavrel\\file.txt", nullptr), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"Tavrel\\rel", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_NE(SHCreateDirectoryExW(nullptr, u"Q:\\nodrive\\x", nullptr), ERROR_SUCCESS);
  EXPECT_NE(SHCreateDirectoryExW(nullptr, u"C:\\Tavrel\\file.txt\\below", nullptr), ERROR_SUCCESS);
  // 263 characters in all, past MAX_PATH.
  std::u16string long_path = u"C:\\" + std::u16string(MAX_PATH, u'a');
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, long_path.c_str(), nullptr), ERROR_FILENAME_EXCED_RANGE);
}
