// The data source's helpers: numbered and dated file names, the memory probe, the metric test,
// the work folder and the trace line.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/memory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

constexpr const char16_t* kFolder = u"C:\\Scans";

class FileNames : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
  }
  void Stage(const std::vector<std::u16string>& names) {
    for (const auto& n : names) {
      HANDLE f = CreateFileW((std::u16string(kFolder) + u"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      CloseHandle(f);
    }
  }
  std::u16string Indexed(LPCWSTR base, std::u16string folder = kFolder) {
    WCHAR dir[MAX_PATH] = {};
    folder.copy(dir, MAX_PATH - 1);
    WCHAR name[MAX_PATH] = u"stale";
    EXPECT_EQ(GetIndexedFileName(dir, base, name), 1);
    return name;
  }
};

TEST_F(FileNames, DateNameCountsOnFromTheDaysHighestNumber) {
  // 7 March 2025, noon UTC, on a machine one hour east of UTC.
  winplat::VirtualClock clock(winplat::filetime_from_unix(1741348800, 0));
  winplat::set_time_zone_offset(60);
  WCHAR name[MAX_PATH];
  ASSERT_EQ(GetDateFileName(kFolder, name), 1);
  EXPECT_EQ(std::u16string(name), u"2025-03-07_001");
  Stage({u"2025-03-07_001.jpg", u"2025-03-07_004.pdf", u"2025-03-06_009.jpg", u"2025-03-07_notes.txt"});
  // With or without the folder's backslash.
  for (const char16_t* folder : {u"C:\\Scans", u"C:\\Scans\\"}) {
    ASSERT_EQ(GetDateFileName(folder, name), 1);
    EXPECT_EQ(std::u16string(name), u"2025-03-07_005");
  }
}

TEST_F(FileNames, IndexedNameIsTheBaseUntilAFileTakesIt) {
  g_nIndex = 5;
  EXPECT_EQ(Indexed(u"scan001"), u"scan001");
  EXPECT_EQ(g_nIndex, 0);
  Stage({u"scan001.jpg"});
  EXPECT_EQ(Indexed(u"scan001"), u"scan002");
  Stage({u"scan002.jpg"});
  EXPECT_EQ(Indexed(u"scan001"), u"scan003");
}

TEST_F(FileNames, IndexedNameIsNeverOneAFileHas) {
  struct Case {
    std::vector<std::u16string> files;
    const char16_t* base;
    int counter;  // g_nIndex before the call
    const char16_t* want;
  };
  const Case cases[] = {
      // Higher numbers present: one past the highest, whatever the counter says.
      {{u"scan009.jpg", u"scan010.jpg"}, u"scan009", 0, u"scan011"},
      {{u"scan001.jpg", u"scan010.pdf"}, u"scan001", 8, u"scan011"},
      // Gaps are not filled: the counter or one past the highest, whichever is higher.
      {{u"scan001.jpg", u"scan003.jpg"}, u"scan001", 4, u"scan006"},
      // Only trailing digits count as the number.
      {{u"report.pdf"}, u"report", 0, u"report001"},
      {{u"report.pdf", u"report007.pdf"}, u"report", 0, u"report008"},
      {{u"ab.jpg"}, u"ab", 0, u"ab001"},
      // Other names that start like the stem do not count.
      {{u"scan001.jpg", u"scanner900.txt"}, u"scan001", 0, u"scan002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.base));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"C:\\Scans\\*", &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileW((std::u16string(kFolder) + u"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    Stage(c.files);
    g_nIndex = c.counter;
    EXPECT_EQ(Indexed(c.base), c.want);
  }
}

TEST_F(FileNames, FolderGetsItsBackslashOnlyWhenItFits) {
  Stage({u"scan001.jpg"});
  WCHAR dir[MAX_PATH] = u"C:\\Scans";
  WCHAR name[MAX_PATH];
  ASSERT_EQ(GetIndexedFileName(dir, u"scan001", name), 1);
  EXPECT_EQ(std::u16string(dir), u"C:\\Scans\\");
  EXPECT_EQ(std::u16string(name), u"scan002");
  // A folder of 259 characters has no room left: the buffer stays as it is, and no file can lie
  // there under the name.
  std::u16string full = u"C:\\" + std::u16string(256, u'd');
  WCHAR longDir[MAX_PATH] = {};
  full.copy(longDir, MAX_PATH - 1);
  ASSERT_EQ(GetIndexedFileName(longDir, u"scan001", name), 1);
  EXPECT_EQ(std::u16string(longDir), full);
  EXPECT_EQ(std::u16string(name), u"scan001");
}

TEST(CheckMem, SizesAreComputedIn64Bits) {
  // Small pages pass.
  EXPECT_EQ(checkMem(2480, 3508, 2), 1);
  EXPECT_EQ(checkMem(2480, 3508, 0), 1);
  // Pages of a terabyte and more, whose sizes wrap to a few bytes in 32 bits.
  EXPECT_EQ(checkMem(1431655766, 512, 2), 0);  // rows of 2^32 + 4 bytes: 2,088 bytes in 32 bits
  EXPECT_EQ(checkMem(65536, 16777216, 1), 0);  // 2^40 bytes: the bare header in 32 bits
  EXPECT_EQ(checkMem(0x7FFFFFFF, 4096, 0), 0);  // likewise in black and white
  EXPECT_EQ(checkMem(-1, 10, 2), 0);
  winplat::clear_debug_output();
  winplat::fail_nth_allocation(1);
  EXPECT_EQ(checkMem(100, 100, 1), 0);
  winplat::clear_allocation_failure();
  const auto lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dwDIBSize 1: 11064");
  EXPECT_EQ(lines[1], "checkMem fasle");
}

class Metric : public CoreTest {};

TEST_F(Metric, CountryCodesOfTheAmericasMeasureInInches) {
  struct Case {
    const char* country;
    int metric;
  };
  const Case cases[] = {{"1", 0}, {"2", 0}, {"50", 0}, {"55", 0}, {"59", 0}, {"500", 0}, {"599", 0},
                        {"49", 1}, {"33", 1}, {"60", 1}, {"600", 1}, {"966", 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(winplat::set_root_setting("Country", c.country));
    EXPECT_EQ(UseMetricUnits(), c.metric) << c.country;
    EXPECT_EQ(IsMetricCountry(), c.metric ? TRUE : FALSE);
  }
  winplat::fail_nth_allocation(1);
  ASSERT_TRUE(winplat::set_root_setting("Country", "49"));
  winplat::clear_debug_output();
  EXPECT_EQ(IsMetricCountry(), FALSE);
  winplat::clear_allocation_failure();
  EXPECT_EQ(winplat::take_debug_output(), std::vector<std::string>{"MEMALLOC error"});
}

TEST_F(Metric, WorkFolderIsTmpdataInTheApplicationDataFolder) {
  const std::u16string path = GetTmpDataPath(u"temp.bin");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(path.size() - 17), u"\\Tmpdata\\temp.bin");
  const std::u16string folder = path.substr(0, path.size() - 8);
  EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // An existing folder is fine.
  EXPECT_EQ(GetTmpDataPath(u"temp.bin"), path);
}

TEST(Trace, LinesAreCutAt255Characters) {
  winplat::clear_debug_output();
  const std::u16string longText(300, u'x');
  TraceW(u"%s:%d", longText.c_str(), 7);
  TraceW(u"short %d", 5);
  const auto lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "short 5");
}

}  // namespace

// The last error traced with the system's text of it; an error without one keeps its number.
TEST(Trace, TheLastErrorIsTracedWithItsSystemText) {
  winplat::clear_debug_output();
  SetLastError(ERROR_FILE_NOT_FOUND);
  TraceLastError(u"Wait error");
  SetLastError(0x7FFF);
  TraceLastError(u"Open");
  const auto lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Wait error failed with error 2: The system cannot find the file specified.\r\n");
  EXPECT_EQ(lines[1], "Open failed with error 32767: ");
}
