// The saved-image settings file: its bytes, first-start values, files of other lengths or without
// terminators, the feeder numbering, a missing application-data folder and crashes while it is
// written.
#include <windows.h>
#include <shlobj.h>
#include <winplat/handles.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cfgfile.h"
#include "crash_points.h"
#include "dshelpers.h"
#include "imgsavesettings.h"
#include "papersize.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

std::u16string Pictures() {
  WCHAR p[MAX_PATH];
  EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, p)));
  return p;
}

void Touch(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
}

class SaveSettingsFile : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    twaintest::WriteModel(twaintest::Model("plain"));
    ASSERT_TRUE(GetImgSaveSettingsPath(path_));
    SetManualDuplex(0);
    g_nIndex = 0;
  }
  std::string Host(const char16_t* suffix = u"") const { return winplat::map_path(std::u16string(path_) + suffix).host; }
  std::string Bytes(const char16_t* suffix = u"") const {
    std::ifstream in(Host(suffix), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteBytes(const std::string& bytes) { std::ofstream(Host(), std::ios::binary | std::ios::trunc) << bytes; }

  WCHAR path_[MAX_PATH] = {};
};

// Little-endian field readers at offsets written out by hand, independent of the struct.
uint32_t U32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
std::u16string Text(const std::string& b, size_t at) {
  std::u16string s;
  for (size_t i = at; i + 1 < at + 520; i += 2) {
    const char16_t c = char16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

TEST_F(SaveSettingsFile, TheFileHoldsEveryFieldAtItsOffset) {
  ImgSaveSettings s = {};
  wcscpy_s(s.szSavePath, u"C:\\Scans");
  wcscpy_s(s.szFileName, u"2024-03-05_001");
  wcscpy_s(s.szFileType, u"PDF");
  s.bOpenImage = 1;
  s.bOpenFolder = 2;
  s.nSaveTo = 1;
  wcscpy_s(s.szMailProgram, u"C:\\Mail\\mail.exe");
  s.bManualDuplex = 0;  // taken from the process-wide choice
  s.nReserved = 77;     // always written as the reserved value
  s.bMergeScan = 3;
  s.docSourceRest[0] = 0xAB;  // kept as loaded
  s.bIDCardScan = 4;
  s.nIDCardLayout = 2;
  s.bSkipBlankPage = 5;
  s.bAutoCrop = 1;
  s.autoCropRest[2] = 0xCD;
  s.clipwidth = 1240;
  s.clipheight = 1754;
  SetManualDuplex(1);
  ASSERT_TRUE(WriteImgSaveSettings(&s, 0x102));

  const std::string b = Bytes();
  ASSERT_EQ(b.size(), 2132u);
  EXPECT_EQ(Text(b, 0), u"C:\\Scans");
  EXPECT_EQ(Text(b, 520), u"2024-03-05_001");
  EXPECT_EQ(Text(b, 1040), u"pdf");  // lower case in the file, and in the record
  EXPECT_EQ(std::u16string(s.szFileType), u"pdf");
  EXPECT_EQ(U32(b, 1560), 1u);
  EXPECT_EQ(U32(b, 1564), 2u);
  EXPECT_EQ(U32(b, 1568), 1u);
  EXPECT_EQ(Text(b, 1572), u"C:\\Mail\\mail.exe");
  EXPECT_EQ(U32(b, 2092), 1u);
  EXPECT_EQ(U32(b, 2096), 0u);
  EXPECT_EQ(U32(b, 2100), 3u);
  EXPECT_EQ(uint8_t(b[2104]), 0x02);  // the source's low byte
  EXPECT_EQ(uint8_t(b[2105]), 0xAB);
  EXPECT_EQ(U32(b, 2108), 4u);
  EXPECT_EQ(U32(b, 2112), 2u);
  EXPECT_EQ(U32(b, 2116), 5u);
  EXPECT_EQ(U32(b, 2120), 0xCD000001u);
  EXPECT_EQ(U32(b, 2124), 1240u);
  EXPECT_EQ(U32(b, 2128), 1754u);
  EXPECT_EQ(s.bManualDuplex, 0);  // the record itself keeps its own value
}

TEST_F(SaveSettingsFile, FirstStartGivesThePicturesFolderJpgAndOpenFolder) {
  ImgSaveSettings s;
  std::memset(&s, 0x55, sizeof s);
  EXPECT_FALSE(LoadImgSaveSettings(&s));
  const DWORD folder = GetFileAttributesW(s.szSavePath);
  EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY)) << "made for the images";
  EXPECT_EQ(std::u16string(s.szSavePath), Pictures());
  EXPECT_EQ(std::u16string(s.szFileType), u"jpg");
  EXPECT_EQ(s.bOpenFolder, 1);
  EXPECT_EQ(s.bOpenImage, 0);
  EXPECT_EQ(s.nSaveTo, 0);
  EXPECT_EQ(s.szMailProgram[0], 0);
  EXPECT_EQ(s.clipwidth, 0);
}

TEST_F(SaveSettingsFile, FilesOfOtherLengthsAndWithoutTerminatorsLoadBounded) {
  ImgSaveSettings stored = {};
  wcscpy_s(stored.szSavePath, u"C:\\Scans");
  wcscpy_s(stored.szFileType, u"png");
  stored.bOpenImage = 1;
  stored.clipheight = 99;
  const std::string whole(reinterpret_cast<const char*>(&stored), sizeof stored);

  // A file cut after bOpenImage: the rest is zero.
  WriteBytes(whole.substr(0, 1564));
  ImgSaveSettings s;
  ASSERT_TRUE(LoadImgSaveSettings(&s));
  EXPECT_EQ(std::u16string(s.szSavePath), u"C:\\Scans");
  EXPECT_EQ(std::u16string(s.szFileType), u"png");
  EXPECT_EQ(s.bOpenImage, 1);
  EXPECT_EQ(s.bOpenFolder, 0);
  EXPECT_EQ(s.clipheight, 0);

  // A file holding only part of the folder: the type reads as jpg.
  WriteBytes(whole.substr(0, 10));
  ASSERT_TRUE(LoadImgSaveSettings(&s));
  EXPECT_EQ(std::u16string(s.szSavePath), u"C:\\Sc");
  EXPECT_EQ(std::u16string(s.szFileType), u"jpg");

  // A longer file gives its first bytes and is kept whole beside the new one, never written over.
  const std::string longer = whole + "tail of a longer record";
  WriteBytes(longer);
  ASSERT_TRUE(LoadImgSaveSettings(&s));
  EXPECT_EQ(s.clipheight, 99);
  EXPECT_EQ(Bytes(u".bak"), longer);
  ASSERT_TRUE(WriteImgSaveSettings(&s, 0));
  EXPECT_EQ(Bytes(u".bak"), longer);
  EXPECT_EQ(Bytes().size(), sizeof s);
  // Further longer files, at a load or written by another program before a commit, go to the
  // next free backup names: a backup is never written over.
  const std::string second = whole + "second", third = whole + "third";
  WriteBytes(second);
  ASSERT_TRUE(LoadImgSaveSettings(&s));
  WriteBytes(third);
  ASSERT_TRUE(WriteImgSaveSettings(&s, 0));
  EXPECT_EQ(Bytes(u".bak"), longer);
  EXPECT_EQ(Bytes(u".bak2"), second);
  EXPECT_EQ(Bytes(u".bak3"), third);
  EXPECT_EQ(Bytes().size(), sizeof s);

  // No terminator anywhere: every string ends at its 260th character.
  std::string filled(sizeof s, '\0');
  for (size_t i = 0; i < filled.size(); i += 2) filled[i] = 'A';
  WriteBytes(filled);
  ASSERT_TRUE(LoadImgSaveSettings(&s));
  for (const WCHAR* text : {s.szSavePath, s.szFileName, s.szFileType, s.szMailProgram})
    EXPECT_EQ(wcsnlen(text, 260), 259u);
}

TEST_F(SaveSettingsFile, FeederScansToBmpJpgPngNumberTheNextName) {
  const std::u16string folder = u"C:\\Scans";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  Touch(folder + u"\\scan_001.jpg");
  struct Case {
    int source;
    const char16_t* type;
    bool platformN;
    const char16_t* next;
  } cases[] = {
      {1, u"JPG", false, u"scan_002"}, {2, u"bmp", false, u"scan_002"}, {1, u"png", false, u"scan_002"},
      {4, u"jpg", true, u"scan_002"},  {4, u"jpg", false, u"scan_001"}, {0, u"jpg", false, u"scan_001"},
      {1, u"pdf", false, u"scan_001"}, {1, u"tif", false, u"scan_001"}, {3, u"jpg", false, u"scan_001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << std::string(c.type, c.type + 3));
    g_bIsPlatformN = c.platformN;
    g_nIndex = 0;
    ImgSaveSettings s = {};
    wcscpy_s(s.szSavePath, folder.c_str());
    wcscpy_s(s.szFileName, u"scan_001");
    wcscpy_s(s.szFileType, c.type);
    ASSERT_TRUE(WriteImgSaveSettings(&s, c.source));
    // The file takes the name as it stood; the record holds the next one for the next commit.
    EXPECT_EQ(Text(Bytes(), 520), u"scan_001");
    EXPECT_EQ(std::u16string(s.szFileName), c.next);
  }

  // Numbers are counted on from the highest a file has, never onto an image saved earlier.
  Touch(folder + u"\\scan_002.jpg");
  g_nIndex = 0;
  ImgSaveSettings s = {};
  wcscpy_s(s.szSavePath, folder.c_str());
  wcscpy_s(s.szFileName, u"scan_001");
  wcscpy_s(s.szFileType, u"jpg");
  ASSERT_TRUE(WriteImgSaveSettings(&s, 1));
  EXPECT_EQ(std::u16string(s.szFileName), u"scan_003");

  // Without a file of the name, the name stays and the counter restarts.
  wcscpy_s(s.szFileName, u"other_005");
  ASSERT_TRUE(WriteImgSaveSettings(&s, 1));
  EXPECT_EQ(std::u16string(s.szFileName), u"other_005");
  EXPECT_EQ(g_nIndex, 0);
}

// Another program writing the file holds its lock: a commit waits for its turn, then writes.
TEST_F(SaveSettingsFile, ACommitWaitsWhileAnotherProgramHoldsTheFile) {
  ImgSaveSettings s = {};
  wcscpy_s(s.szFileType, u"jpg");
  std::atomic<bool> done{false};
  auto other = std::make_unique<UserFileLock>(UserFileLock::NameFor(path_).c_str());
  ASSERT_TRUE(other->held());
  const size_t waiting = winplat::waiting_thread_count();
  std::thread commit([&] {
    EXPECT_TRUE(WriteImgSaveSettings(&s, 0));
    done = true;
  });
  while (!done && winplat::waiting_thread_count() == waiting) Sleep(1);
  EXPECT_FALSE(done) << "written while another program held the file";
  EXPECT_EQ(GetFileAttributesW(path_), INVALID_FILE_ATTRIBUTES);
  other.reset();
  commit.join();
  EXPECT_EQ(Bytes().size(), sizeof s);
}

TEST_F(SaveSettingsFile, WithoutAnApplicationDataFolderNothingIsWritten) {
  // Another user whose profile folder's name is taken by a file: no application-data folder.
  ASSERT_TRUE(winplat::set_root_setting("UserName", "Nobody"));
  Touch(u"C:\\Users\\Nobody");
  WCHAR cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  WCHAR path[MAX_PATH] = u"x";
  EXPECT_FALSE(GetImgSaveSettingsPath(path));
  EXPECT_EQ(path[0], 0);
  ImgSaveSettings s;
  LoadImgSaveSettings(&s);
  EXPECT_FALSE(WriteImgSaveSettings(&s, 0));
  EXPECT_EQ(GetFileAttributesW(u"imgSaveSettings.dat"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((std::u16string(cwd) + u"\\imgSaveSettings.dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SaveSettingsFile, ACrashAtAnyWriteLeavesTheOldOrTheNewFileWhole) {
  ImgSaveSettings s = {};
  wcscpy_s(s.szSavePath, u"C:\\Old");
  wcscpy_s(s.szFileType, u"jpg");
  ASSERT_TRUE(WriteImgSaveSettings(&s, 0));
  const std::string old = Bytes();
  wcscpy_s(s.szSavePath, u"C:\\New\\Folder");
  s.clipwidth = 800;
  int sawOld = 0, sawNew = 0;
  crashpoints::ForEachCrashPoint([&s] { return WriteImgSaveSettings(&s, 1); },
                                 [&](bool) {
                                   const std::string now = Bytes();
                                   ASSERT_EQ(now.size(), 2132u);
                                   if (now == old) {
                                     ++sawOld;
                                   } else {
                                     ++sawNew;
                                     EXPECT_EQ(Text(now, 0), u"C:\\New\\Folder");
                                     EXPECT_EQ(U32(now, 2124), 800u);
                                   }
                                   WriteBytes(old);
                                 });
  EXPECT_GE(sawOld, 1);
  EXPECT_EQ(sawNew, 1);
}

}  // namespace
