// The model file: its path, the flags its keys set, the defaults they give, and the traces.
#include <windows.h>
#include <winplat/debug.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;
using twaintest::Model;

struct FlagRef {
  const char* name;
  int* flag;
  int initial;
};

const std::vector<FlagRef>& Flags() {
  static const std::vector<FlagRef> t = {
      {"HasADF", &g_bHasADF, 1},
      {"IsAutoduplex", &g_bIsAutoduplex, 0},
      {"HasAutoCrop", &g_bHasAutoCrop, 0},
      {"HasA3", &g_bHasA3, 0},
      {"HasA6", &g_bHasA6, 0},
      {"HasHorizontal", &g_bHasHorizontal, 0},
      {"HasMergeScan", &g_bHasMergeScan, 0},
      {"HasIDCardScan", &g_bHasIDCardScan, 0},
      {"IDCardNoImageProcess", &g_bIDCardNoImageProcess, 0},
      {"IsPlatformN", &g_bIsPlatformN, 0},
      {"IsPlatformL", &g_bIsPlatformL, 0},
      {"IsPlatformL_RGB", &g_bIsPlatformL_RGB, 0},
      {"IsPlatformL_RGB_RC8850ADN", &g_bIsPlatformL_RGB_RC8850ADN, 0},
      {"IsPlatformK", &g_bIsPlatformK, 0},
      {"IsVeldt", &g_bIsVeldt, 0},
      {"IsVeskA3", &g_bIsVeskA3, 0},
      {"IsVeskA3Plus", &g_bIsVeskA3Plus, 0},
      {"HasOFD", &g_bHasOFD, 1},
      {"AutoDuplexSaveasPDF", &g_bAutoDuplexSaveasPDF, 0},
      {"IsQV5150", &g_bQV5150, 0},
      {"HasHalftone", &g_bHasHalftone, 0},
      {"HasPDFDOC", &g_bHasPDFDOC, 0},
      {"IsZUL", &g_bZUL, 0},
  };
  return t;
}

// The flags that left their initial value.
std::set<std::string> MovedFlags() {
  std::set<std::string> moved;
  for (const FlagRef& f : Flags())
    if (*f.flag != f.initial) moved.insert(f.name);
  return moved;
}

class ModelFlags : public CoreTest {};

TEST_F(ModelFlags, EachModelFixtureSetsItsFlagsAndDefaults) {
  struct Case {
    const char* model;
    bool appMode;
    std::set<std::string> moved;
    int gamma, threshold, scanSize, connectFail;
  };
  const Case cases[] = {
      {"plain", false, {}, 18, 72, 4, 1101},
      {"zul", false, {"IsZUL"}, 18, 72, 4, 1101},
      {"zul_platform_l", false, {"IsZUL", "IsPlatformL"}, 10, 183, 4, 1101},
      {"platform_k", false, {"IsPlatformK"}, 10, 183, 4, 1154},
      {"platform_l", false, {"IsPlatformL", "IsPlatformL_RGB", "IsPlatformL_RGB_RC8850ADN"}, 10, 183, 4, 1101},
      {"platform_n", false, {"IsPlatformN"}, 10, 72, 4, 1101},
      {"a3", false, {"HasA3"}, 18, 72, 7, 1101},
      {"a6", false, {"HasA6"}, 18, 72, 5, 1101},
      {"vesk_a3", false, {"IsVeskA3"}, 10, 72, 6, 1101},
      {"vesk_a3_plus", false, {"IsVeskA3", "IsVeskA3Plus"}, 10, 72, 12, 1101},
      {"veldt", false, {"IsVeldt"}, 10, 72, 4, 1101},
      {"duplex", false, {"IsAutoduplex"}, 18, 72, 4, 1101},
      {"no_feeder", false, {"HasADF", "HasOFD"}, 18, 72, 4, 1101},
      // Merge, ID-card scanning and automatic crop are offered in APP mode only.
      {"merge_idcard", false, {}, 18, 72, 4, 1101},
      {"merge_idcard", true, {"HasMergeScan", "HasIDCardScan", "IDCardNoImageProcess"}, 18, 72, 4, 1101},
      {"auto_crop", false, {}, 18, 72, 4, 1101},
      {"auto_crop", true, {"HasAutoCrop"}, 18, 72, 4, 1101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.appMode ? " in APP mode" : ""));
    ResetModelState();
    DeleteFileW(twaintest::kIniPath);
    twaintest::WriteModel(Model(c.model));
    g_bAppMode = c.appMode;
    twaintest::ReadAllModelKeys();
    EXPECT_EQ(MovedFlags(), c.moved);
    EXPECT_EQ(GetDefaultGamma(), c.gamma);
    EXPECT_EQ(GetDefaultThreshold(), c.threshold);
    EXPECT_EQ(GetDefaultScanSize(), c.scanSize);
    EXPECT_EQ(GetConnectFailStringId(), c.connectFail);
  }
}

TEST_F(ModelFlags, WithoutAFileEveryFlagKeepsItsInitialValue) {
  twaintest::ReadAllModelKeys();
  EXPECT_TRUE(MovedFlags().empty());
  EXPECT_EQ(GetDefaultGamma(), 18);
  EXPECT_EQ(GetDefaultThreshold(), 72);
  EXPECT_EQ(GetDefaultScanSize(), 4);
  WCHAR product[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Product Name(%s)", product);
  EXPECT_EQ(std::u16string(product), u"");
  EXPECT_EQ(ReadModelIniInt(u"TWAIN", u"DefaultGamma"), -1);
  // The model file is only ever read.
  EXPECT_EQ(GetFileAttributesW(twaintest::kIniPath), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ModelFlags, OnlyTheExactWordCounts) {
  struct Case {
    const char16_t* value;
    bool sets;     // for a key that switches something on
    bool clears;   // for a key that switches something off
  };
  const Case cases[] = {
      {u"TRUE", true, false},   {u"true", false, false}, {u"True", false, false},
      {u"TRUEX", false, false}, {u"1", false, false},     {u"FALSE", false, true},
      {u"false", false, false}, {u"False", false, false}, {u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.value));
    ResetModelState();
    for (const char16_t* key : {u"IsVeskA3", u"HasA3(%s)", u"IsPlatformK(%s)", u"HasADF(%s)", u"HasOFD"})
      twaintest::WriteKey(u"TWAIN", key, c.value);
    twaintest::ReadAllModelKeys();
    EXPECT_EQ(g_bIsVeskA3, c.sets ? 1 : 0);
    EXPECT_EQ(g_bHasA3, c.sets ? 1 : 0);
    EXPECT_EQ(g_bIsPlatformK, c.sets ? 1 : 0);
    EXPECT_EQ(g_bHasADF, c.clears ? 0 : 1);
    EXPECT_EQ(g_bHasOFD, c.clears ? 0 : 1);
  }
}

TEST_F(ModelFlags, AFlagOnceMovedStaysForTheProcess) {
  twaintest::WriteModel(Model("platform_k"));
  twaintest::WriteKey(u"TWAIN", u"HasADF(%s)", u"FALSE");
  twaintest::ReadAllModelKeys();
  ASSERT_EQ(g_bIsPlatformK, 1);
  ASSERT_EQ(g_bHasADF, 0);
  twaintest::WriteKey(u"TWAIN", u"IsPlatformK(%s)", u"FALSE");
  twaintest::WriteKey(u"TWAIN", u"HasADF(%s)", u"TRUE");
  twaintest::ReadAllModelKeys();
  EXPECT_EQ(g_bIsPlatformK, 1);
  EXPECT_EQ(g_bHasADF, 0);
}

TEST_F(ModelFlags, IntegerKeysKeepTheLastValueThatIsNotMinusOne) {
  struct Case {
    const char* model;
    const char16_t* gamma;
    const char16_t* threshold;
    int wantGamma, wantThreshold;
  };
  const Case cases[] = {
      {"plain", u"25", nullptr, 25, 72},
      {"platform_k", u"25", nullptr, 10, 183},
      {"platform_l", nullptr, u"100", 10, 155},
      {"plain", nullptr, u"100", 18, 100},
      {"plain", u"-1", u"-1", 18, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ResetModelState();
    DeleteFileW(twaintest::kIniPath);
    twaintest::WriteModel(Model(c.model));
    if (c.gamma) twaintest::WriteKey(u"TWAIN", u"DefaultGamma", c.gamma);
    if (c.threshold) twaintest::WriteKey(u"TWAIN", u"DefaultThreshold", c.threshold);
    twaintest::ReadAllModelKeys();
    EXPECT_EQ(GetDefaultGamma(), c.wantGamma);
    EXPECT_EQ(GetDefaultThreshold(), c.wantThreshold);
  }
  // A later -1 keeps what was read before.
  ResetModelState();
  twaintest::WriteKey(u"TWAIN", u"DefaultGamma", u"25");
  ReadModelFlags();
  twaintest::WriteKey(u"TWAIN", u"DefaultGamma", u"-1");
  ReadModelFlags();
  EXPECT_EQ(GetDefaultGamma(), 25);
}

TEST_F(ModelFlags, ReadersWriteTheirTraceLines) {
  twaintest::WriteModel(Model("vesk_a3_plus"));
  twaintest::WriteKey(u"TWAIN", u"HasOFD", u"FALSE");
  twaintest::WriteKey(u"TWAIN", u"IsZUL", u"TRUE");
  winplat::clear_debug_output();
  ReadModelFlags();
  ReadZulFlag();
  const auto lines = winplat::take_debug_output();
  for (const char* want : {"g_bIsVeskA3Plus = TRUE", "g_bHasOFD = FALSE", "g_bZUL = TRUE"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  // The A3 Plus key sets the A3 flag as well, but only its own key writes the A3 line.
  EXPECT_EQ(g_bIsVeskA3, 1);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "g_bIsVeskA3 = TRUE"), lines.end());
}

class ModelIniPath : public CoreTest {};

TEST_F(ModelIniPath, FileNameLosesItsLastFiveCharactersAndTheFolderNamesTheModel) {
  const std::u16string long63(63, u'm'), long64(64, u'm');
  struct Case {
    std::u16string module;
    const char16_t* ini;
    std::u16string model;
  };
  const Case cases[] = {
      {u"C:\\Windows\\twain_32\\ModelX\\abcdefghij", u"C:\\Windows\\abcde.ini", u"ModelX"},
      {u"C:\\Windows\\twain_32\\ModelX\\ModelXTW.ds", u"C:\\Windows\\ModelX.ini", u"ModelX"},
      {u"C:\\Windows\\twain_32\\ModelX\\abcdef", u"C:\\Windows\\a.ini", u"ModelX"},
      // Five characters or fewer leave no name: no file, the defaults apply.
      {u"C:\\Windows\\twain_32\\ModelX\\abcde", u"", u"ModelX"},
      {u"C:\\Windows\\twain_32\\ModelX\\a.ds", u"", u"ModelX"},
      // The model name has room for 63 characters; a longer folder name gives none.
      {u"C:\\Windows\\twain_32\\" + long63 + u"\\ModelXTW.ds", u"C:\\Windows\\ModelX.ini", long63},
      {u"C:\\Windows\\twain_32\\" + long64 + u"\\ModelXTW.ds", u"C:\\Windows\\ModelX.ini", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.module.c_str()));
    winplat::set_program_path(c.module);
    WCHAR path[MAX_PATH] = u"stale";
    GetTwainIniPath(path);
    EXPECT_EQ(std::u16string(path), c.ini);
    EXPECT_EQ(std::u16string(GetModelName()), c.model);
  }
}

TEST_F(ModelIniPath, ModelKeysAreReadUnderTheModelName) {
  winplat::set_program_path(u"C:\\Windows\\twain_32\\ModelX\\abcdefghij");
  ASSERT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"HasA3(ModelX)", u"TRUE", u"C:\\Windows\\abcde.ini"));
  ReadModelOptionFlags();
  EXPECT_EQ(g_bHasA3, 1);
}

TEST_F(ModelIniPath, AModuleWhosePathCannotBeHadReadsNoFile) {
  twaintest::WriteModel(Model("vesk_a3"));
  g_hInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x7654321));
  WCHAR path[MAX_PATH] = u"stale";
  GetTwainIniPath(path);
  EXPECT_EQ(std::u16string(path), u"");
  ReadModelFlags();
  EXPECT_EQ(g_bIsVeskA3, 0);
}

TEST(TwainTestSwitch, OneCharacterSwitchesTheExtraLinesOn) {
  struct Case {
    const char16_t* value;
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {u"", false}, {u"1", true}, {u"x", true}, {u"10", false}};
  for (const Case& c : cases) {
    SetEnvironmentVariableW(u"tvlTWAINtest", c.value);
    EXPECT_EQ(IsTwainTestTrace(), c.on) << (c.value ? winplat::to_utf8(c.value) : "unset");
  }
  SetEnvironmentVariableW(u"tvlTWAINtest", nullptr);
}

}  // namespace

namespace {

TEST_F(ModelFlags, SelfTestingSectionWithItsDefaults) {
  SelfTestSettings t{};
  ReadSelfTestSettings(&t);
  EXPECT_FALSE(t.enabled || t.randomColor || t.randomResolution || t.randomPaper);
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(t.seconds, 5);
  for (const auto& [key, value] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"Testing Enable", u"TRUE"}, {u"Color Random", u"true"}, {u"Paper Random", u"TRUE"},
           {u"Testing Count", u"10"}, {u"Testing Seconds", u"0"}})
    twaintest::WriteKey(u"Self Testing", key, value);
  ReadSelfTestSettings(&t);
  EXPECT_TRUE(t.enabled);
  EXPECT_FALSE(t.randomColor);
  EXPECT_FALSE(t.randomResolution);
  EXPECT_TRUE(t.randomPaper);
  EXPECT_EQ(t.count, 10);
  EXPECT_EQ(t.seconds, 0);
}

}  // namespace
