/*
 * Checks the shlwapi path helpers in two ways. The first two tests compare only strings and
 * returned pointers, so their paths need not exist; the last creates real files under a FreshRoot
 * and queries them by their C: names.
 */
#include <windows.h>
#include <shlwapi.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using winplat::FreshRoot;

TEST(PathHelpers, JoinAndCanonicalise) {
  const struct {
    const char16_t* dir;
    const char16_t* more;
    const char16_t* expected;
  } cases[] = {
      {u"C:\\Users\\Anna\\AppData\\Roaming", u"Tavrel", u"C:\\Users\\Anna\\AppData\\Roaming\\Tavrel"},
      {u"C:\\a\\", u"b.dat", u"C:\\a\\b.dat"},
      {u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
      {u"C:\\a", u".\\b\\.\\c", u"C:\\a\\b\\c"},
      {u"C:\\a\\b", u"\\x", u"C:\\x"},  // a leading backslash starts at the drive's root
      {u"C:\\", u"..\\..\\x", u"C:\\x"},
      {u"C:\\a", u"", u"C:\\a"},
  };
  for (const auto& c : cases) {
    WCHAR buf[MAX_PATH];
    ASSERT_EQ(PathCombineW(buf, c.dir, c.more), buf);
    EXPECT_EQ(std::u16string(buf), c.expected);
    WCHAR app[MAX_PATH];
    // PathAppendW edits its argument in place, so each case needs a writable copy; the + 1 brings
    // the terminator along.
    std::char_traits<char16_t>::copy(app, c.dir, std::char_traits<char16_t>::length(c.dir) + 1);
    EXPECT_TRUE(PathAppendW(app, c.more));
    EXPECT_EQ(std::u16string(app), c.expected);
  }
  // Results longer than MAX_PATH fail and do not overrun.
  std::u16string longer(MAX_PATH - 5, u'a');
  WCHAR buf[MAX_PATH] = u"C:\\x";
  // "C:\x" (4), a separator (1) and 255 letters make 260 characters, leaving no room in MAX_PATH
  // for the terminator. A failed append keeps the old path, while a failed combine empties the
  // buffer.
  EXPECT_FALSE(PathAppendW(buf, longer.c_str()));
  EXPECT_EQ(std::u16string(buf), u"C:\\x");
  EXPECT_EQ(PathCombineW(buf, u"C:\\x", longer.c_str()), nullptr);
  EXPECT_EQ(buf[0], 0);
}

TEST(PathHelpers, PartsOfAPath) {
  WCHAR p[MAX_PATH] = u"C:\\dir\\file.name.txt";
  EXPECT_EQ(std::u16string(PathFindFileNameW(p)), u"file.name.txt");
  EXPECT_EQ(std::u16string(PathFindExtensionW(p)), u".txt");
  // The dot belongs to a directory, so the result points at the terminator.
  EXPECT_EQ(*PathFindExtensionW(u"C:\\dir.d\\noext"), 0);
  EXPECT_TRUE(PathRemoveFileSpecW(p));
  EXPECT_EQ(std::u16string(p), u"C:\\dir");
  EXPECT_TRUE(PathRemoveFileSpecW(p));
  EXPECT_EQ(std::u16string(p), u"C:\\");
  EXPECT_FALSE(PathRemoveFileSpecW(p));
  EXPECT_EQ(std::u16string(p), u"C:\\");

  WCHAR q[MAX_PATH] = u"C:\\dir";
  // The result points at the new terminator: six characters plus the backslash is 7.
  EXPECT_EQ(PathAddBackslashW(q), q + 7);
  EXPECT_EQ(std::u16string(q), u"C:\\dir\\");
  PathRemoveBackslashW(q);
  EXPECT_EQ(std::u16string(q), u"C:\\dir");
  // A root keeps its backslash, since "C:" alone would mean the drive's current directory.
  WCHAR r[MAX_PATH] = u"C:\\";
  PathRemoveBackslashW(r);
  EXPECT_EQ(std::u16string(r), u"C:\\");
  PathStripPathW(q);
  EXPECT_EQ(std::u16string(q), u"dir");
  EXPECT_TRUE(PathIsRelativeW(u"dir\\x"));
  EXPECT_FALSE(PathIsRelativeW(u"C:\\x"));
  EXPECT_FALSE(PathIsRelativeW(u"\\x"));
}

TEST(PathHelpers, ExistenceAsksTheMachineRoot) {
  FreshRoot root;
  std::filesystem::create_directories(root.host("Scan"));
  // The temporary stream closes at the end of this statement, so the file is written before the
  // checks.
  std::ofstream(root.host("Scan/app.exe")) << "x";
  EXPECT_TRUE(PathFileExistsW(u"C:\\Scan\\app.exe"));
  EXPECT_TRUE(PathFileExistsW(u"c:\\scan\\APP.EXE"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\Scan\\other.exe"));
  EXPECT_TRUE(PathIsDirectoryW(u"C:\\Scan"));
  EXPECT_FALSE(PathIsDirectoryW(u"C:\\Scan\\app.exe"));
}
