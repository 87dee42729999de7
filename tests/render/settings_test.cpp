// The render library's INI reader and its job settings, through the library's internals.
#include <job/sorterdc.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Writes C:\render.ini in the current root and returns its Windows path as 8-bit text.
std::string WriteIni(const winplat::FreshRoot& root, const std::string& text) {
  // Binary mode keeps the line ends as the case spells them, so the CRLF row reaches the reader
  // with its CRs. The unnamed stream closes at the end of this statement, so the text is on disk
  // before the path is returned, and a later call replaces the whole file.
  std::ofstream(root.host("render.ini"), std::ios::binary) << text;
  return "C:\\render.ini";
}

// One file text with one lookup in it. The last field settles two checks: a text means return code
// 1 and that value, null means -1 and the caller's default in the buffer.
struct IniCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expect;  // nullptr: the default is used
};

// Names match without regard to case, as the second row shows: bandheight in [render_debug]
// answers for BandHeight in RENDER_DEBUG. Blanks around a value are dropped, and so are the quotes
// around a path.
TEST(RenderIni, FindsValuesByWholeNamesOnly) {
  winplat::FreshRoot root;
  const IniCase cases[] = {
      {"[RENDER_DEBUG]\nBandHeight = 128\n", "RENDER_DEBUG", "BandHeight", "128"},
      {"[render_debug]\nbandheight=64\n", "RENDER_DEBUG", "BandHeight", "64"},
      // A longer key or section that begins with the requested name is another name.
      {"[RENDER_DEBUG]\nDBGLogPath=C:\\x.log\nDBGLog=1\n", "RENDER_DEBUG", "DBGLog", "1"},
      {"[RENDER_DEBUG]\nDBGLogPath=C:\\x.log\n", "RENDER_DEBUG", "DBGLog", nullptr},
      {"[RENDER_DEBUGGING]\nDBGLog=7\n[RENDER_DEBUG]\nDBGLog=1\n", "RENDER_DEBUG", "DBGLog", "1"},
      {"[RENDER_DEBUGGING]\nDBGLog=7\n", "RENDER_DEBUG", "DBGLog", nullptr},
      // An empty value gives the default, never the next line's key.
      {"[RENDER_DEBUG]\nDBGLog=\nDBGView=1\n", "RENDER_DEBUG", "DBGLog", nullptr},
      {"[RENDER_DEBUG]\nDBGLog=   ; off\nDBGView=1\n", "RENDER_DEBUG", "DBGLog", nullptr},
      {"[RENDER_DEBUG]\nRGBPath=\"C:\\dump dir\\\"\n", "RENDER_DEBUG", "RGBPath", "C:\\dump dir\\"},
      {"[RENDER_DEBUG]\nTonerLimit_Text=300 \n", "RENDER_DEBUG", "TonerLimit_Text", "300"},
      {"[RENDER_DEBUG]\n; BandHeight=1\n=BandHeight\n", "RENDER_DEBUG", "BandHeight", nullptr},
      // A key belongs to its own section only.
      {"[OTHER]\nBandHeight=8\n[RENDER_DEBUG]\n", "RENDER_DEBUG", "BandHeight", nullptr},
      {"[RENDER_DEBUG]\n[OTHER]\nBandHeight=8\n", "RENDER_DEBUG", "BandHeight", nullptr},
      {"[RENDER_DEBUG]\r\nBandHeight\t=\t32\r\n", "RENDER_DEBUG", "BandHeight", "32"},
      {"", "RENDER_DEBUG", "BandHeight", nullptr},
  };
  for (const IniCase& c : cases) {
    const std::string path = WriteIni(root, c.text);
    IniHandle* ini = IniOpen(path.c_str());
    // Without a handle the later calls would test nothing, so this ends the whole test, while the
    // EXPECT checks below let the remaining rows run.
    ASSERT_NE(ini, nullptr) << c.text;
    char out[64];
    // No row contains the text dflt, so finding it in the buffer can only mean that the default
    // was copied.
    const int found = IniGetString(ini, c.section, c.key, "dflt", out, sizeof out);
    EXPECT_EQ(found, c.expect ? 1 : -1) << c.text;
    EXPECT_STREQ(out, c.expect ? c.expect : "dflt") << c.text;
    // Closing here releases the handle before the next round writes the same file again.
    EXPECT_TRUE(IniClose(ini));
  }
}

TEST(RenderIni, ParsesNumbersAndHandles) {
  winplat::FreshRoot root;
  const std::string path =
      WriteIni(root, "[S]\nA=128\nB=-1\nC=12abc\nD=99999999999\nE=3O0\nF=0300\nG=\nLong=abcdefghijklmnopqrstuvwxyz\n");
  IniHandle* ini = IniOpen(path.c_str());
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(IniGetInt(ini, "S", "A", 5), 128);
  // The default passed is 5, so the 0 comes from the value itself: a negative number is raised to
  // 0, not replaced by the default.
  EXPECT_EQ(IniGetInt(ini, "S", "B", 5), 0);
  // Reading stops at the first character that is no digit, so 12abc counts as 12.
  EXPECT_EQ(IniGetInt(ini, "S", "C", 5), 12);
  // 99999999999 does not fit in an int and is held at the largest one, 2147483647.
  EXPECT_EQ(IniGetInt(ini, "S", "D", 5), 0x7FFFFFFF);
  // A key with nothing after the equals sign is treated like a missing key and gives the default.
  EXPECT_EQ(IniGetInt(ini, "S", "G", 5), 5);
  EXPECT_EQ(IniGetInt(ini, "S", "Missing", 7), 7);
  char out[8];
  // Eight bytes hold seven characters and the terminator, so the 26 letters are cut to abcdefg.
  // The shortened value still counts as found.
  EXPECT_EQ(IniGetString(ini, "S", "Long", "", out, sizeof out), 1);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_TRUE(IniClose(ini));
  EXPECT_FALSE(IniClose(nullptr));
  EXPECT_EQ(IniOpen("C:\\no such.ini"), nullptr);
  // A null handle behaves like a missing key: the result is -1 and the default is still copied
  // into the buffer.
  EXPECT_EQ(IniGetString(nullptr, "S", "A", "d", out, sizeof out), -1);
  EXPECT_STREQ(out, "d");

  // Unlike IniGetInt, this takes the whole text or nothing: a letter O among the digits, a
  // trailing blank or an empty text gives 0.
  EXPECT_EQ(StrictDecimal("300"), 300u);
  EXPECT_EQ(StrictDecimal("3O0"), 0u);
  EXPECT_EQ(StrictDecimal("300 "), 0u);
  EXPECT_EQ(StrictDecimal(""), 0u);
}

// Each test gets its own root and SorterDC, but repeated reads within one test go into the same
// SorterDC.
class RenderSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = std::make_unique<SorterDC>();
    // This must be set before a file is read, because the default dump and log paths are built
    // from it. The log name is appended directly, so the closing backslash matters.
    strcpy(dc_->bTempPath, "C:\\T\\");
  }
  // The result refers to the settings inside dc_, so the next call changes what an earlier
  // reference shows.
  const RenderSettings& Read(const std::string& text) {
    ReadRenderCfg(WriteIni(root_, text).c_str(), dc_.get());
    return dc_->cfg;
  }
  winplat::FreshRoot root_;
  std::unique_ptr<SorterDC> dc_;
};

TEST_F(RenderSettingsFile, MissingFileGivesEveryDefault) {
  // Nothing has created this file in the fresh root. The reader must fill the settings even when
  // there is nothing to open.
  ReadRenderCfg("C:\\missing.ini", dc_.get());
  const RenderSettings& c = dc_->cfg;
  EXPECT_EQ(c.dwPerformanceFlag, 0u);
  EXPECT_EQ(c.dwPrintBlackByKOnly, 1u);
  EXPECT_EQ(c.dwCompressMode, 2u);
  EXPECT_EQ(c.dwPageMode, 0u);
  EXPECT_EQ(c.dwKeepCompatible, 1u);
  EXPECT_EQ(c.dwUseTavrelCMS, 1u);
  EXPECT_EQ(c.dwDebugOpt, 0u);
  EXPECT_EQ(c.dwBandHeight, 256u);
  EXPECT_EQ(c.dwOpenMultiObj, 1u);
  EXPECT_EQ(c.dwOpenMultiThread, 1u);
  // The four dump directories fall back to the job's temporary path unchanged.
  EXPECT_STREQ(c.szRGBPath, "C:\\T\\");
  EXPECT_STREQ(c.szCMYKPath, "C:\\T\\");
  EXPECT_STREQ(c.szCMYKHalftonePath, "C:\\T\\");
  EXPECT_STREQ(c.szCMYK4bPath, "C:\\T\\");
  EXPECT_EQ(c.dwCaptureFile, 0u);
  EXPECT_EQ(c.dwDbgLevel, 0u);
  EXPECT_EQ(c.dwDbgLog, 0u);
  EXPECT_EQ(c.dwDbgView, 0u);
  EXPECT_STREQ(c.szDbgLogPath, "C:\\T\\$_rdrdbg_$.log");
  EXPECT_EQ(c.dwSaveMetaData, 0u);
  EXPECT_EQ(c.dwTonerLimitText, 250u);
  EXPECT_EQ(c.dwTonerLimitGraph, 250u);
  EXPECT_EQ(c.dwTonerLimitPhoto, 250u);
  EXPECT_EQ(c.dwJobConfig, 0u);
}

// Each value here differs from its default, so a key that was skipped or misspelt in the reader
// would show up as a failed check.
TEST_F(RenderSettingsFile, ReadsEveryKey) {
  const RenderSettings& c = Read(
      "[JOBCONFIGURATION]\nBANDWEIGHT=1\nPAGEEND=1\nCOLORMATCHING=1\n"
      "[CMS_DEBUG]\nPrintBlackByKOnly=0\n"
      "[RENDER_DEBUG]\nPerformanceFlag=1\nCompressMode=1\nPAGEMODE=1\nKEEPCOMPATIBLE=0\nUseTavrelCMS=0\n"
      "DebugOpt=16\nBandHeight=128\nOpenMultiObj=0\nOpenMultiThread=0\nRGBPath=C:\\rgb\\\nCMYKPath=C:\\cmyk\\\n"
      "CMYKHalftonePath=C:\\ht\\\nCMYK4bPath=C:\\4b\\\nCAPTUREFILE=1\nDBGLEVEL=3\nDBGLog=1\nDBGView=1\n"
      "DBGLogPath=C:\\r.log\nSaveMetaData=1\nTonerLimit_Text=300\nTonerLimit_Graph=201\nTonerLimit_Photo=399\n");
  // The three job keys are collected as bits of one word: 0x1, 0x4 and 0x400 together make 0x405.
  EXPECT_EQ(c.dwJobConfig, 0x1u | 0x4u | 0x400u);
  EXPECT_EQ(c.dwPrintBlackByKOnly, 0u);
  EXPECT_EQ(c.dwPerformanceFlag, 1u);
  EXPECT_EQ(c.dwCompressMode, 1u);
  EXPECT_EQ(c.dwPageMode, 1u);
  EXPECT_EQ(c.dwKeepCompatible, 0u);
  EXPECT_EQ(c.dwUseTavrelCMS, 0u);
  EXPECT_EQ(c.dwDebugOpt, 16u);
  EXPECT_EQ(c.dwBandHeight, 128u);
  EXPECT_EQ(c.dwOpenMultiObj, 0u);
  EXPECT_EQ(c.dwOpenMultiThread, 0u);
  EXPECT_STREQ(c.szRGBPath, "C:\\rgb\\");
  EXPECT_STREQ(c.szCMYKPath, "C:\\cmyk\\");
  EXPECT_STREQ(c.szCMYKHalftonePath, "C:\\ht\\");
  EXPECT_STREQ(c.szCMYK4bPath, "C:\\4b\\");
  EXPECT_EQ(c.dwCaptureFile, 1u);
  EXPECT_EQ(c.dwDbgLevel, 3u);
  EXPECT_EQ(c.dwDbgLog, 1u);
  EXPECT_EQ(c.dwDbgView, 1u);
  EXPECT_STREQ(c.szDbgLogPath, "C:\\r.log");
  EXPECT_EQ(c.dwSaveMetaData, 1u);
  EXPECT_EQ(c.dwTonerLimitText, 300u);
  // 201 and 399 are the lowest and highest limits accepted, since 200 and 400 are refused.
  EXPECT_EQ(c.dwTonerLimitGraph, 201u);
  EXPECT_EQ(c.dwTonerLimitPhoto, 399u);
}

// The rows share one SorterDC, so they also show that a key absent from the text returns to its
// default. The third row leaves compress mode 0, and the fourth, which does not name it, expects 2
// again.
TEST_F(RenderSettingsFile, BringsValuesIntoRange) {
  struct Case {
    const char* text;
    DWORD bandHeight, compress, tonerText;
  } cases[] = {
      {"[RENDER_DEBUG]\nBandHeight=-1\n", 256, 2, 250},
      {"[RENDER_DEBUG]\nBandHeight=257\nCompressMode=3\n", 256, 2, 250},
      {"[RENDER_DEBUG]\nBandHeight=1\nCompressMode=0\n", 1, 0, 250},
      // Toner limits of 200 or less, 400 or more, or not made of digits only are not taken.
      {"[RENDER_DEBUG]\nTonerLimit_Text=200\n", 256, 2, 0},
      {"[RENDER_DEBUG]\nTonerLimit_Text=400\n", 256, 2, 0},
      {"[RENDER_DEBUG]\nTonerLimit_Text=3O0\n", 256, 2, 0},
      {"[RENDER_DEBUG]\nCompressMode=\nBandHeight=128\n", 128, 2, 250},
  };
  for (const Case& c : cases) {
    const RenderSettings& s = Read(c.text);
    // A height of 1 is kept, while -1 and 257 both end as 256.
    EXPECT_EQ(s.dwBandHeight, c.bandHeight) << c.text;
    EXPECT_EQ(s.dwCompressMode, c.compress) << c.text;
    // A refused toner limit becomes 0, not 250. The default applies only when the key is absent.
    EXPECT_EQ(s.dwTonerLimitText, c.tonerText) << c.text;
  }
}

}  // namespace
