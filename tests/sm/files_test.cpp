// The status file's write rule, the calibration file and its name, and the model list.
#include <winplat/modules.h>
#include <winplat/root.h>

#include <fstream>
#include <sstream>

#include "crash_points.h"
#include "sm_test_util.h"

namespace {

using namespace smtest;

class WriteRule : public StatusTest {};

TEST_F(WriteRule, AFileThatRefusesWritesIsRebuilt) {
  WriteStatusKey(u"Other", u"Kept", u"1");
  WriteStatusKey(kPrinter, u"Status", u"240");
  ASSERT_TRUE(SetFileAttributesW(g_szStatusIniFile, FILE_ATTRIBUTE_READONLY));
  WriteStatusKey(kPrinter, u"ValueCode", u"130");
  EXPECT_EQ(Key(u"ValueCode"), u"130");
  EXPECT_EQ(Key(u"Status"), u"<none>") << "the file was deleted and holds the last key alone";
  WCHAR other[8];
  GetPrivateProfileStringW(u"Other", u"Kept", u"<none>", other, 8, g_szStatusIniFile);
  EXPECT_EQ(std::u16string(other), u"<none>");
  EXPECT_FALSE(GetFileAttributesW(g_szStatusIniFile) & FILE_ATTRIBUTE_READONLY);
}

// At the monitor's end a pass may still be running on the worker: its writes must not bring the
// deleted file back, while a monitor started again (its paths built anew) writes as before.
TEST_F(WriteRule, NoWriteBringsTheFileBackAfterTheExitDeletedIt) {
  WriteStatusKey(kPrinter, u"Status", u"240");
  DeleteStatusFileAtExit();
  EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES);
  WriteStatusKey(kPrinter, u"Status", u"126");
  WriteStatusInt(kPrinter, u"PortType", 1);
  EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES) << "a write after the exit made the file";
  ASSERT_TRUE(BuildStatusPaths());
  WriteStatusKey(kPrinter, u"Status", u"240");
  EXPECT_EQ(Key(u"Status"), u"240");
}

TEST(TrcName, UsableNames) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"RC8800-0042.bin", true}, {u"", false},          {u"..\\..\\x.bin", false}, {u"a/b.bin", false},
      {u"C:x.bin", false},        {u"a..b.bin", false},  {u"tab\there.bin", false}, {u"\x7F.bin", false},
      {u"name with space.bin", true},
  };
  for (const auto& [name, usable] : cases) EXPECT_EQ(IsUsableTrcName(name), usable);

  BYTE field[kTrcNameBytes];
  WCHAR out[MAX_PATH];
  std::memset(field, 'n', sizeof field);  // 32 bytes without NUL: ended there
  ASSERT_TRUE(TrcNameFromDevice(field, out));
  EXPECT_EQ(std::u16string(out), std::u16string(32, u'n') + u".bin");
  std::memset(field, 0, sizeof field);
  EXPECT_FALSE(TrcNameFromDevice(field, out));
  std::memcpy(field, "..\\..\\x", 7);
  EXPECT_FALSE(TrcNameFromDevice(field, out));
  EXPECT_EQ(out[0], 0);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, "RC8800\r\n[Other]", 15);  // a device's text ends at its first control character
  ASSERT_TRUE(TrcNameFromDevice(field, out));
  EXPECT_EQ(std::u16string(out), u"RC8800.bin");
}

class TrcFile : public StatusTest {};

std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(TrcFile, CrashDuringTheWriteLeavesTheOldFileWhole) {
  const std::string oldData(kTrcDataSize, 'o'), newData(kTrcDataSize, 'N');
  ASSERT_TRUE(WriteTrcFile(g_szStatusFolder, u"dev.bin", reinterpret_cast<const BYTE*>(oldData.data()), kTrcDataSize));
  const std::string host = winplat::map_path(std::u16string(g_szStatusFolder) + u"\\dev.bin").host;
  ASSERT_EQ(ReadHostFile(host), oldData);
  crashpoints::ForEachCrashPoint(
      [&] {
        return WriteTrcFile(g_szStatusFolder, u"dev.bin", reinterpret_cast<const BYTE*>(newData.data()), kTrcDataSize);
      },
      [&](bool finished) {
        const std::string now = ReadHostFile(host);
        if (finished) EXPECT_EQ(now, newData);
        else EXPECT_EQ(now, oldData);
      });
}

TEST_F(TrcFile, HostileNamesWriteNothing) {
  const std::string data(kTrcDataSize, 'd');
  for (const char16_t* name : {u"..\\..\\x", u"..\\x.bin", u"a\x01.bin", u""})
    EXPECT_FALSE(WriteTrcFile(g_szStatusFolder, name, reinterpret_cast<const BYTE*>(data.data()), kTrcDataSize));
  WIN32_FIND_DATAW fd;
  const std::u16string pattern = std::u16string(g_szStatusFolder) + u"\\..\\..\\*";
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do EXPECT_NE(std::u16string(fd.cFileName), u"x") << "written outside the folder";
  while (FindNextFileW(h, &fd));
  FindClose(h);
}

// ---- model list -------------------------------------------------------------------------------

ModelList Section(const std::u16string& lines) {
  std::u16string text = lines;
  for (char16_t& c : text)
    if (c == u'\n') c = 0;
  text += u'\0';
  return ParseModelSection(text.c_str(), static_cast<DWORD>(text.size()));
}

TEST(ModelList, MatchingRules) {
  const ModelList list = Section(
      u"1=Tavrel RC8800 Series&_J\n"            // options "J" alone: no job-owner flag
      u"no mark line RC8800\n"                  // ignored
      u"2=Tavrel RC8800 Series&_LCD&_B\n"
      u"3=Tavrel RC8800 Series&_LED&_J\n"
      u"4=Tavrel RC9900 Series&_PAD&_J\n");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(std::u16string(list[0].szName), u"1=Tavrel RC8800 Series");
  EXPECT_EQ(std::u16string(list[2].szOptions), u"LED&_J");
  struct Case {
    const char16_t* driver;
    BOOL watched;
    int display, owner;
  };
  const Case cases[] = {
      {u"Tavrel RC8800 Series", TRUE, 2, 1},  // the first line with a word decides; J alone is no flag
      {u"RC9900", TRUE, 3, 2},
      {u"rc8800", FALSE, 0, 0},  // case-sensitive
      {u"Other Printer", FALSE, 0, 0},
      {u"", FALSE, 0, 0},  // an empty driver name names no model
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWatchedModel(c.driver, list), c.watched);
    EXPECT_EQ(GetDisplayKind(c.driver, list), c.display);
    EXPECT_EQ(GetJobOwnerKind(c.driver, list), c.owner);
  }
  EXPECT_FALSE(IsWatchedModel(u"Tavrel RC8800 Series", ModelList{}));
}

TEST(ModelList, StagedFileWatchesTheStagedPrinter) {
  winplat::FreshRoot root(true);
  winplat::set_program_path(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe");
  ASSERT_TRUE(LoadModelList());
  winplat::set_program_path(u"");
  EXPECT_TRUE(IsWatchedModel(u"Tavrel RC8800 Series", g_ModelList));
  EXPECT_EQ(GetDisplayKind(u"Tavrel RC8800 Series", g_ModelList), 1);
  EXPECT_EQ(GetJobOwnerKind(u"Tavrel RC8800 Series", g_ModelList), 2);
}

TEST(ModelList, NoFileNoList) {
  winplat::FreshRoot root;
  winplat::set_program_path(u"C:\\Program Files\\Tavrel\\rc8800gdism.exe");
  EXPECT_FALSE(LoadModelList());
  winplat::set_program_path(u"");
  EXPECT_TRUE(g_ModelList.empty());
}

}  // namespace
