// The scan settings store: its file, named and current settings, names, the version rule, damaged
// files, and crashes while it saves.
#include <windows.h>
#include <winplat/handles.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cfgrepair.h"
#include "crash_points.h"
#include "scansettings.h"
#include "settings_composer.h"
#include "settings_damage.h"
#include "settings_lines.h"
#include "twain_test_util.h"

namespace {

using namespace std::string_literals;
using twaintest::CoreTest;

NewUIParameter Record(int seed) {
  NewUIParameter p;
  GetDefaultUIParameter(&p);
  p.basicsetting.iColorMode = seed % 3;
  p.advancedsetting.iBright[1] = seed;
  p.advancedsetting.iGamma = seed + 1;
  snprintf(p.szManualAddress, sizeof p.szManualAddress, "192.0.2.%d", seed % 250);
  return p;
}

bool Same(const NewUIParameter& a, const NewUIParameter& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The header of the setting name says its payload is `to` bytes long instead of `from`.
std::string WithLength(std::string bytes, const std::string& name, int from, int to) {
  const std::string header = "<object:" + name + ",type:binary,len:";
  const std::string was = header + std::to_string(from) + ",";
  const size_t at = bytes.find(was);
  EXPECT_NE(at, std::string::npos) << was;
  if (at != std::string::npos) bytes.replace(at, was.size(), header + std::to_string(to) + ",");
  return bytes;
}

class ScanSettings : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    twaintest::WriteModel(twaintest::Model("plain"));
    ASSERT_TRUE(GetSettingsFilePath(path_));
  }
  std::string HostFile(const char16_t* suffix = u"") const {
    return winplat::map_path(std::u16string(path_) + suffix).host;
  }
  std::string Bytes(const char16_t* suffix = u"") const {
    std::ifstream in(HostFile(suffix), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteBytes(const std::string& bytes) {
    std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::vector<std::u16string> Names() {
    WCHAR names[16][kSettingNameBuffer];
    const int n = GetSavedSettingNames(names, 16);
    return std::vector<std::u16string>(names, names + n);
  }
  // Starts on damaged bytes of a file holding the settings "one" and "two" (each Record of its
  // first letter) whose damage loses nothing: the damaged file is kept aside whole, both settings
  // are read back, and the user is told of a repair that lost nothing.
  void ExpectRepairedLosingNothing(const std::string& damaged) {
    DeleteFileW((std::u16string(path_) + u".bak").c_str());
    WriteBytes(damaged);
    ASSERT_TRUE(OpenSettingsFile());
    EXPECT_EQ(Bytes(u".bak"), damaged);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"one", u"two"}));
    for (LPCWSTR name : {u"one", u"two"}) {
      NewUIParameter got;
      ASSERT_EQ(LoadNamedSetting(name, &got), 1);
      EXPECT_TRUE(Same(got, Record(name[0])));
    }
    CfgRepairNotice notice;
    ASSERT_TRUE(TakeSettingsNotice(&notice));
    EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
    EXPECT_EQ(notice.lost, std::vector<std::u16string>{});
  }
  // Changes the tree of the file directly, through the engine in the store's dialect.
  template <class Change>
  void EditFile(Change&& change) {
    CfgFileHlper h;
    CfgDialect dialect{true, "2.0.1"};
    CfgFile* f = h.CfgFile_Open(path_, dialect);
    ASSERT_NE(f, nullptr);
    CfgObject* params = h.CfgFile_FindChild(f->root, u"ScanParam");
    change(h, params);
    ASSERT_TRUE(h.CfgFile_Save(f));
    h.CfgFile_Close(f);
  }

  WCHAR path_[MAX_PATH];
};

TEST_F(ScanSettings, OpenWritesTheFileWithItsContainers) {
  const std::u16string path = path_;
  EXPECT_EQ(path.substr(path.size() - 26), u"\\Maker\\ModelX\\settings.dat");
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(),
            "<object:cfgobj,type:null,len:0,childobjs:2>\n"
            "<object:version,type:string,len:6,childobjs:0>2.0.1\0<endobj>\n"
            "<object:ScanParam,type:null,len:0,childobjs:3>\n"
            "<object:savesetting,type:null,len:0,childobjs:0>\n<endobj>\n"
            "<object:cursetting,type:null,len:0,childobjs:0>\n<endobj>\n"
            "<object:cuspapersetting,type:null,len:0,childobjs:0>\n<endobj>\n"
            "<endobj>\n<endobj>\n"s);
  // A current file is kept as it is.
  ASSERT_EQ(SaveNamedSetting(u"mine", Record(1)), 1);
  const std::string before = Bytes();
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(GetFileAttributesW((std::u16string(path_) + u".bak").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ScanSettings, AppModeKeepsItsOwnFile) {
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_EQ(SaveNamedSetting(u"twain", Record(1)), 1);
  g_bAppMode = TRUE;
  WCHAR app[MAX_PATH];
  ASSERT_TRUE(GetSettingsFilePath(app));
  const std::u16string appPath = app;
  EXPECT_EQ(appPath.substr(appPath.size() - 29), u"\\Maker\\ModelX\\APPsettings.dat");
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 0);
  ASSERT_EQ(SaveNamedSetting(u"app", Record(2)), 1);
  g_bAppMode = FALSE;
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"twain"});
}

TEST_F(ScanSettings, NamedSettingsRoundTripInTheOrderSaved) {
  ASSERT_TRUE(OpenSettingsFile());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveNamedSetting((u"s"s + char16_t(u'1' + i)).c_str(), Record(i + 1)), 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"s1", u"s2", u"s3"}));
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 3);
  WCHAR two[2][kSettingNameBuffer];
  EXPECT_EQ(GetSavedSettingNames(two, 2), 2);
  EXPECT_EQ(std::u16string(two[1]), u"s2");

  // Saving a name again replaces its record and moves it to the end.
  ASSERT_EQ(SaveNamedSetting(u"s1", Record(9)), 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"s2", u"s3", u"s1"}));
  NewUIParameter got;
  ASSERT_EQ(LoadNamedSetting(u"s1", &got), 1);
  EXPECT_TRUE(Same(got, Record(9)));
  ASSERT_EQ(LoadNamedSetting(u"s3", &got), 1);
  EXPECT_TRUE(Same(got, Record(3)));

  EXPECT_EQ(DeleteNamedSetting(u"s2"), 1);
  EXPECT_EQ(DeleteNamedSetting(u"s2"), 0);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"s3", u"s1"}));
  // A missing name leaves the record untouched.
  NewUIParameter untouched = Record(42);
  EXPECT_EQ(LoadNamedSetting(u"s2", &untouched), 0);
  EXPECT_TRUE(Same(untouched, Record(42)));
  EXPECT_EQ(LoadNamedSetting(u"s1", nullptr), 0);
}

TEST_F(ScanSettings, NamesUpToFortyCharactersWithoutCommas) {
  ASSERT_TRUE(OpenSettingsFile());
  struct Case {
    std::u16string name;
    bool stored;
  };
  const Case cases[] = {
      {std::u16string(40, u'n'), true},
      {std::u16string(41, u'n'), false},
      {std::u16string(40, u'\u20AC'), true},  // 120 bytes in UTF-8
      {u"\u00E9t\u00E9 \u0645\u0633\u062D", true},
      // The file ends a name at its first comma: such a name could never be loaded again.
      {u"A,B", false},
      {u",", false},
      {u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.name.c_str()));
    const std::string before = Bytes();
    EXPECT_EQ(SaveNamedSetting(c.name.c_str(), Record(5)), c.stored ? 1 : 0);
    NewUIParameter got{};
    EXPECT_EQ(LoadNamedSetting(c.name.c_str(), &got), c.stored ? 1 : 0);
    if (!c.stored) {
      EXPECT_EQ(Bytes(), before);
      EXPECT_EQ(SaveCurSetting(c.name.c_str(), Record(5)), 0);
      continue;
    }
    EXPECT_TRUE(Same(got, Record(5)));
    const auto names = Names();
    EXPECT_EQ(names.back(), c.name);
    EXPECT_EQ(DeleteNamedSetting(c.name.c_str()), 1);
  }
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 0);
}

TEST_F(ScanSettings, CurrentSettingReplacesTheLastChildsName) {
  ASSERT_TRUE(OpenSettingsFile());
  NewUIParameter got;
  WCHAR name[kSettingNameBuffer];
  EXPECT_EQ(LoadCurSetting(&got, name), 0);
  ASSERT_EQ(SaveCurSetting(u"first", Record(1)), 1);
  ASSERT_EQ(SaveCurSetting(u"second", Record(2)), 1);
  ASSERT_EQ(LoadCurSetting(&got, name), 1);
  EXPECT_EQ(std::u16string(name), u"second");
  EXPECT_TRUE(Same(got, Record(2)));
  EXPECT_EQ(LoadCurSetting(&got, nullptr), 0);

  // Two children written by hand: the last one is the current setting, and the next save removes
  // the child bearing the last one's name.
  EditFile([](CfgFileHlper& h, CfgObject* params) {
    CfgObject* cur = h.CfgFile_FindChild(params, u"cursetting");
    h.CfgFile_RemoveChild(cur, u"second");
    const NewUIParameter a = Record(10), b = Record(11);
    h.CfgFile_AddChild(cur, u"A", "binary", &a, sizeof a);
    h.CfgFile_AddChild(cur, u"B", "binary", &b, sizeof b);
  });
  ASSERT_EQ(LoadCurSetting(&got, name), 1);
  EXPECT_EQ(std::u16string(name), u"B");
  EXPECT_TRUE(Same(got, Record(11)));
  ASSERT_EQ(SaveCurSetting(u"C", Record(12)), 1);
  const auto names = [this] {
    std::vector<std::string> out;
    EditFile([&out](CfgFileHlper&, CfgObject* params) {
      for (CfgObject* c : params->children[1]->children) out.push_back(c->name);
    });
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));

  // Last a record that is no setting (of another size): the last setting is the current one.
  EditFile([](CfgFileHlper& h, CfgObject* params) {
    h.CfgFile_AddChild(h.CfgFile_FindChild(params, u"cursetting"), u"odd", "binary", "\n", 1);
  });
  ASSERT_EQ(LoadCurSetting(&got, name), 1);
  EXPECT_EQ(std::u16string(name), u"C");
  EXPECT_TRUE(Same(got, Record(12)));
}

TEST_F(ScanSettings, ARecordFromTheFileIsBoundedAndOnlyTakenWhole) {
  ASSERT_TRUE(OpenSettingsFile());
  NewUIParameter bad = Record(3);
  bad.basicsetting.iSource = 77;
  bad.basicsetting.iResolution = -5;
  bad.advancedsetting.iRotate = 4;
  bad.iUnit = 3;
  bad.iPortType = 9;
  memset(bad.szManualAddress, 'x', sizeof bad.szManualAddress);
  ASSERT_EQ(SaveNamedSetting(u"bad", bad), 1);
  ASSERT_EQ(SaveCurSetting(u"bad", bad), 1);
  NewUIParameter def;
  GetDefaultUIParameter(&def);
  NewUIParameter got;
  WCHAR name[kSettingNameBuffer];
  ASSERT_EQ(LoadNamedSetting(u"bad", &got), 1);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(got.basicsetting.iSource, def.basicsetting.iSource);
    EXPECT_EQ(got.basicsetting.iResolution, def.basicsetting.iResolution);
    EXPECT_EQ(got.advancedsetting.iRotate, def.advancedsetting.iRotate);
    EXPECT_EQ(got.iUnit, def.iUnit);
    EXPECT_EQ(got.iPortType, def.iPortType);
    EXPECT_EQ(strlen(got.szManualAddress), 255u);
    EXPECT_EQ(got.advancedsetting.iBright[1], 3);
    ASSERT_EQ(LoadCurSetting(&got, name), 1);
  }

  // A payload of another length (another release's record) is never loaded.
  EditFile([](CfgFileHlper& h, CfgObject* params) {
    const std::string shorter(651, 'r');
    h.CfgFile_AddChild(h.CfgFile_FindChild(params, u"savesetting"), u"old", "binary", shorter.data(), 651);
  });
  NewUIParameter untouched = Record(8);
  EXPECT_EQ(LoadNamedSetting(u"old", &untouched), 0);
  EXPECT_TRUE(Same(untouched, Record(8)));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"bad", u"old"}));
}

// Each older file is kept beside the new one; an earlier backup, perhaps the user's only copy of
// its settings, is never written over: the next goes to the next free backup name.
TEST_F(ScanSettings, AnotherVersionIsKeptAsBakBesideANewFile) {
  struct Case {
    const char16_t* before;  // the model file's version when the file was written; null: none
    const char16_t* after;
    const char16_t* backup;  // where the older file is kept
  };
  const Case cases[] = {{u"2.0.1", u"2.0.2", u".bak"}, {nullptr, u"2.0.1", u".bak2"}, {u"2.0.1", nullptr, u".bak3"}};
  std::vector<std::pair<const char16_t*, std::string>> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << winplat::to_utf8(c.before) << " -> " << winplat::to_utf8(c.after));
    DeleteFileW(path_);
    WritePrivateProfileStringW(u"TWAIN", u"Version", c.before, twaintest::kIniPath);
    ASSERT_TRUE(OpenSettingsFile());
    ASSERT_EQ(SaveNamedSetting(u"kept", Record(static_cast<int>(kept.size()) + 1)), 1);
    kept.emplace_back(c.backup, Bytes());
    WritePrivateProfileStringW(u"TWAIN", u"Version", c.after, twaintest::kIniPath);
    ASSERT_TRUE(OpenSettingsFile());
    for (const auto& [suffix, bytes] : kept) EXPECT_EQ(Bytes(suffix), bytes) << winplat::to_utf8(suffix);
    EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 0);
    const std::string version = c.after ? winplat::to_utf8(c.after) : "";
    EXPECT_NE(Bytes().find("len:" + std::to_string(version.size() + 1) + ",childobjs:0>" + version + std::string(1, '\0')),
              std::string::npos);
  }
}

TEST_F(ScanSettings, DamagedFileIsKeptAsBakAndNeverWrittenOver) {
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_EQ(SaveNamedSetting(u"before", Record(1)), 1);
  // A header value longer than its 128-byte field, after the record.
  std::string damaged = Bytes();
  const std::string tail = "<endobj>\n<endobj>\n<endobj>\n";
  ASSERT_EQ(damaged.substr(damaged.size() - tail.size()), tail);
  damaged.insert(damaged.size() - tail.size() + 9,
                 "<object:" + std::string(130, 'L') + ",type:binary,len:1,childobjs:0>x<endobj>\n");
  WriteBytes(damaged);
  // Until start-up keeps it aside, the store reads what it can and writes nothing.
  NewUIParameter got;
  EXPECT_EQ(LoadNamedSetting(u"before", &got), 1);
  EXPECT_EQ(SaveNamedSetting(u"after", Record(2)), 0);
  EXPECT_EQ(DeleteNamedSetting(u"before"), 0);
  EXPECT_EQ(Bytes(), damaged);

  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(u".bak"), damaged);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"before"});
  EXPECT_EQ(SaveNamedSetting(u"after", Record(2)), 1);

  // A second damaged file leaves the first backup as it is.
  const std::string again = Bytes().substr(0, Bytes().size() - 9);
  WriteBytes(again);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(u".bak"), damaged);
  EXPECT_EQ(Bytes(u".bak2"), again);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"before", u"after"}));
}

// A damaged file of this version: start-up keeps it whole beside the repaired one, in which every
// setting the damage did not touch is kept, and the settings lost are told, once. A file whose
// version record alone was damaged still holds this source's settings and is salvaged the same
// way; one so damaged that nothing of it can be told is kept aside whole, and that is told. Until
// start-up has run the store reads the damaged file and writes nothing.
TEST_F(ScanSettings, ADamagedFileLosesAtMostTheDamagedSettingAndSaysSo) {
  ASSERT_TRUE(OpenSettingsFile());
  const std::vector<std::u16string> all = {u"one", u"two", u"three"};
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(SaveNamedSetting(all[i].c_str(), Record(static_cast<int>(i) + 1)), 1);
  ASSERT_EQ(SaveCurSetting(u"cur", Record(7)), 1);
  const std::string sound = Bytes();
  const auto replaced = [&sound](const std::string& from, const std::string& to) {
    std::string bytes = sound;
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  };
  // After the payload of the setting "two".
  const size_t twoEnd = sound.find('>', sound.find("<object:two,")) + 1 + sizeof(NewUIParameter);
  const size_t oneEnd = sound.find('>', sound.find("<object:one,")) + 1 + sizeof(NewUIParameter) + 9;
  const std::string root = "<object:cfgobj,type:null,len:0,childobjs:2>";
  const std::string params = "<object:ScanParam,type:null,len:0,childobjs:3>\n";
  const std::string saved = "<object:savesetting,type:null,len:0,childobjs:3>\n";
  const size_t versionEnd = sound.find("<endobj>");
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::u16string> lost;
    bool afresh = false;
  };
  std::vector<Case> cases = {
      // A damaged header whose name, type and length can be read: its setting is read.
      {"a setting's header lost its <", replaced("<object:two,", "Xobject:two,"), {}},
      {"two bytes of a setting's <object: damaged", replaced("<object:two,", "<obXXct:two,"), {}},
      {"a setting's length damaged", replaced("<object:two,type:binary,len:652,", "<object:two,type:binary,len:600,"), {u"two"}},
      // A setting's own header and payload are whole: its closing line is not the setting.
      {"the closing line after a setting missing", std::string(sound).erase(twoEnd, 9), {}},
      {"the closing line after a setting damaged", std::string(sound).replace(twoEnd, 9, "<endob>>\n"), {}},
      // Two bytes of a header's fields garbled: the setting is read, and the file kept aside first.
      {"a setting's type: garbled", replaced("<object:two,type:", "<object:two,tyXX:"), {}},
      {"a setting's len: garbled", replaced("<object:two,type:binary,len:", "<object:two,type:binary,lXX:"), {}},
      {"the named settings' container renamed", replaced("<object:savesetting,", "<object:savesXtting,"), {}},
      {"the named settings' container lost its <", replaced("<object:savesetting,", "Xobject:savesetting,"), {}},
      {"the parameters' closing line missing", replaced("<endobj>\n<object:cursetting,", "<object:cursetting,"), {}},
      {"the first line damaged", replaced("<object:cfgobj,", "<objXct:cfgobj,"), {}},
      {"the version record's header damaged", replaced("<object:version,", "<object:version#"), {}},
      {"the version record's closing line damaged", std::string(sound).replace(versionEnd, 9, "<endobX>\n"), {}},
      {"the version record's header lost its <", replaced("<object:version,", "Xobject:version,"), {}},
      {"the named settings' child count read as none", replaced(saved, "<object:savesetting,type:null,len:0,childobjs:x>\n"), {}},
      {"the named settings' header written twice", replaced(saved, saved + saved), {}},
      {"the parameters' header written twice", replaced(params, params + params), {}},
      {"a closing line too many after a setting", std::string(sound).insert(oneEnd, "<endobj>\n"), {}},
      {"two closing lines too many after a setting", std::string(sound).insert(oneEnd, "<endobj>\n<endobj>\n"), {}},
      {"line ends CR LF", WithLineEnds(sound, "\r\n"), {}},
      {"line ends CR", WithLineEnds(sound, "\r"), {}},
      {"line ends CR LF and a damaged setting", WithLength(WithLineEnds(sound, "\r\n"), "two", 652, 650), {u"two"}},
      // Nothing of it can be told: kept aside whole, and said so, with what it held counted.
      {"no object at all", "stray\n", {u""}, true},
  };
  // Each bit of the root's child count flipped: whatever it then reads as, every setting is there.
  for (int bit = 0; bit < 8; ++bit) {
    std::string flipped = root;
    flipped[flipped.size() - 2] = static_cast<char>(flipped[flipped.size() - 2] ^ (1 << bit));
    cases.push_back({"the root's child count, bit " + std::to_string(bit), replaced(root, flipped), {}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* backup : {u".bak", u".bak2"}) DeleteFileW((std::u16string(path_) + backup).c_str());
    WriteBytes(c.bytes);
    std::vector<std::u16string> kept = all;
    for (const std::u16string& name : c.lost) kept.erase(std::find(kept.begin(), kept.end(), name));

    NewUIParameter got;
    EXPECT_EQ(LoadNamedSetting(u"one", &got), c.afresh ? 0 : 1);
    EXPECT_EQ(SaveNamedSetting(u"new", Record(9)), 0);
    EXPECT_EQ(SaveCurSetting(u"cur", Record(9)), 0);
    EXPECT_EQ(Bytes(), c.bytes);

    bool readOnly = true;
    ASSERT_TRUE(OpenSettingsFile(&readOnly));
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(Bytes(u".bak"), c.bytes);
    EXPECT_EQ(Names(), c.afresh ? std::vector<std::u16string>{} : kept);
    for (size_t i = 0; i < kept.size() && !c.afresh; ++i) {
      ASSERT_EQ(LoadNamedSetting(kept[i].c_str(), &got), 1);
      EXPECT_TRUE(Same(got, Record(static_cast<int>(std::find(all.begin(), all.end(), kept[i]) - all.begin()) + 1)));
    }
    WCHAR curName[kSettingNameBuffer] = {};
    if (!c.afresh) {
      EXPECT_EQ(LoadCurSetting(&got, curName), 1);
      EXPECT_TRUE(Same(got, Record(7)));
    }
    CfgRepairNotice notice;
    ASSERT_TRUE(TakeSettingsNotice(&notice));
    EXPECT_EQ(notice.kind, c.afresh ? CfgRepairNotice::kStartedAfresh : CfgRepairNotice::kRepaired);
    EXPECT_EQ(notice.file, std::u16string(path_) + u".bak");
    EXPECT_EQ(notice.lost, c.lost);
    EXPECT_FALSE(TakeSettingsNotice(&notice));  // told once
    EXPECT_EQ(SaveNamedSetting(u"new", Record(9)), 1);
    WriteBytes(sound);
  }
}

// A version record that is not a sound text record (its length read as none, its ">" and first
// text byte garbled, a burst over its fields) is damage: the file is this source's all the same,
// salvaged like one whose version record is lost, and told. A file of another version is set
// aside by rule, and the user is told which file it is.
TEST_F(ScanSettings, ADamagedVersionRecordIsSalvagedAndToldAndAnotherVersionSetAsideIsTold) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two"}) ASSERT_EQ(SaveNamedSetting(name, Record(1)), 1);
  const std::string sound = Bytes();
  const std::string version = "<object:version,type:string,len:6,childobjs:0>2.0.1";
  const size_t at = sound.find(version);
  ASSERT_NE(at, std::string::npos);
  const struct {
    const char* what;
    size_t offset;  // in the version record
    const char* with;
  } cases[] = {{"its length read as none", 32, "0"}, {"its \">\" and first text byte garbled", 45, "XX"},
               {"a burst over its fields", 29, "\x01\x9c\xff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* backup : {u".bak", u".bak2"}) DeleteFileW((std::u16string(path_) + backup).c_str());
    std::string bytes = sound;
    bytes.replace(at + c.offset, strlen(c.with), c.with);
    WriteBytes(bytes);
    ASSERT_TRUE(OpenSettingsFile());
    EXPECT_EQ(Bytes(u".bak"), bytes);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_NE(Bytes().find(version), std::string::npos);  // its version restored
    CfgRepairNotice notice;
    ASSERT_TRUE(TakeSettingsNotice(&notice));
    EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
    WriteBytes(sound);
  }
  // Another version's file: given up by rule, kept aside, and told.
  for (const char16_t* backup : {u".bak", u".bak2"}) DeleteFileW((std::u16string(path_) + backup).c_str());
  WritePrivateProfileStringW(u"TWAIN", u"Version", u"2.0.2", twaintest::kIniPath);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(u".bak"), sound);
  EXPECT_EQ(Names(), std::vector<std::u16string>{});
  CfgRepairNotice notice;
  ASSERT_TRUE(TakeSettingsNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kSetAside);
  EXPECT_EQ(notice.file, std::u16string(path_) + u".bak");
  EXPECT_FALSE(TakeSettingsNotice(&notice));
}

// The first sector and the fifth zeroed (the end of the last setting, the current setting's
// headers): the setting untouched is kept as a setting, and every setting lost is told, the one
// whose header is left by name.
TEST_F(ScanSettings, TwoLostSectorsLoseNoUntouchedSettingAndHideNoLoss) {
  ASSERT_TRUE(OpenSettingsFile());
  const std::vector<std::u16string> all = {u"one", u"two", u"three"};
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(SaveNamedSetting(all[i].c_str(), Record(static_cast<int>(i) + 1)), 1);
  ASSERT_EQ(SaveCurSetting(u"cur", Record(7)), 1);
  std::string bytes = Bytes();
  const size_t three = bytes.find("<object:three,");
  const size_t current = bytes.find("<object:cursetting,");
  ASSERT_LT(three, 2048u);
  ASSERT_GE(current, 2048u);
  ASSERT_LT(current, 2560u);
  bytes.replace(0, 512, 512, '\0');
  bytes.replace(2048, 512, 512, '\0');
  WriteBytes(bytes);
  ASSERT_TRUE(OpenSettingsFile());
  const std::vector<std::u16string> names = Names();
  EXPECT_NE(std::find(names.begin(), names.end(), u"two"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"one"), names.end());
  NewUIParameter got;
  ASSERT_EQ(LoadNamedSetting(u"two", &got), 1);
  EXPECT_TRUE(Same(got, Record(2)));
  CfgRepairNotice notice;
  ASSERT_TRUE(TakeSettingsNotice(&notice));
  // three (its payload's end zeroed) lost or kept to be checked, by name; one at least counted.
  EXPECT_TRUE(std::find(notice.lost.begin(), notice.lost.end(), u"three") != notice.lost.end() ||
              std::find(notice.recovered.begin(), notice.recovered.end(), u"three") != notice.recovered.end());
  EXPECT_NE(std::find(notice.lost.begin(), notice.lost.end(), u""), notice.lost.end());
}

// The closing line after a setting short of its line feed, or of its ">": it ends before the next
// header, whose setting is read whole.
TEST_F(ScanSettings, AClosingLineShortOfAByteEndsBeforeTheNextHeader) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two"}) ASSERT_EQ(SaveNamedSetting(name, Record(name[0])), 1);
  const std::string sound = Bytes();
  const size_t oneEnd = sound.find('>', sound.find("<object:one,")) + 1 + sizeof(NewUIParameter);
  for (const size_t lost : {size_t{8}, size_t{7}}) {  // the line feed, the ">"
    SCOPED_TRACE(lost == 8 ? "line feed" : "\">\"");
    ExpectRepairedLosingNothing(std::string(sound).erase(oneEnd + lost, 1));
  }
}

// Damage that ran from the named settings' container header over its closing line into the
// current setting's container header, leaving that header's end: the bytes after the first comma
// of a name are the rest of the name as an earlier writer wrote it only when they are text, so
// the header is damaged, and the current setting lies where the lines after it show (the closing
// line before the custom papers' container ends the current setting's), not in the named ones.
TEST_F(ScanSettings, DamageRunFromOneContainerHeaderIntoTheNextLeavesTheCurrentSettingInItsOwn) {
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_EQ(SaveNamedSetting(u"gone", Record(1)), 1);
  ASSERT_EQ(DeleteNamedSetting(u"gone"), 1);
  ASSERT_EQ(SaveCurSetting(u"cur", Record(7)), 1);
  std::string bytes = Bytes();
  const size_t from = bytes.find("<object:savesetting,typ");
  const size_t to = bytes.find("<object:cursetting,");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  ASSERT_LT(from, to);
  // From the named settings' "typ" to the current setting's "ting,type:null...": random bytes.
  const char burst[] =
      "\x97\x33\x80\xb8\x1b\xab\xb9\xb7\x70\xad\x8f\x89\x7d\x55\x7f\x20\x9f\x75\xdd\xbb\x87\xad\x8e\xe2\x46"
      "\x65\x58\x44\x2a\x0e\xb6\xa7\xbd\x83\x1d\x99\x32\xfc\x01\xc4\x01\xa1\xe6\x9f\x91\xce\x4f\x46\x15";
  const size_t begin = from + strlen("<object:savesetting,typ"), end = to + strlen("<object:curset");
  ASSERT_EQ(end - begin, sizeof burst - 1);
  bytes.replace(begin, end - begin, burst, sizeof burst - 1);
  WriteBytes(bytes);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Names(), std::vector<std::u16string>{});
  NewUIParameter got;
  WCHAR name[kSettingNameBuffer] = {};
  ASSERT_TRUE(LoadCurSetting(&got, name));
  EXPECT_EQ(std::u16string(name), u"cur");
  EXPECT_TRUE(Same(got, Record(7)));
}

// A setting's header counting children (its count's digit damaged): the writer gives a node with
// a payload none, so the file is damaged there, kept aside whole before anything is written over
// it, and the setting, whose name and payload are whole, is kept.
TEST_F(ScanSettings, ASettingsHeaderCountingChildrenIsDamageAndTheFileIsKeptAside) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two"}) ASSERT_EQ(SaveNamedSetting(name, Record(name[0])), 1);
  const std::string sound = Bytes();
  const size_t count = sound.find("childobjs:0>", sound.find("<object:one,")) + strlen("childobjs:");
  for (const char digit : {'1', '9'}) {
    SCOPED_TRACE(digit);
    std::string bytes = sound;
    bytes[count] = digit;
    ExpectRepairedLosingNothing(bytes);
  }
}

// A container's header with another header's beginning run into it ("<object:cuspapersetting,
// type:null,len:0,chil" then "bject:cfgobj,type:null,len:0,childobjs:0>"): the bytes after the
// name's comma read as the rest of a name, but no writer's name holds ",type", so the header is
// damaged and the file kept aside before the header is written back as the writer's.
TEST_F(ScanSettings, AHeaderWithAnotherRunIntoItIsDamageAndTheFileIsKeptAside) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two"}) ASSERT_EQ(SaveNamedSetting(name, Record(name[0])), 1);
  const std::string head = "<object:cuspapersetting,type:null,len:0,chil";
  std::string bytes = Bytes();
  const size_t at = bytes.find(head);
  ASSERT_NE(at, std::string::npos);
  ExpectRepairedLosingNothing(bytes.insert(at + head.size(), "bject:cfgobj,type:null,len:0,chil"));
}

// The file's beginning zeroed up to a setting's header (the root's, the parameters' and the named
// settings' headers gone) and the named settings' closing line run into the current setting's
// header, whose name is lost: that header, after settings of the store, is no parameters' header
// but the record container's whose name is missing, and the settings before it are kept as
// settings (to be checked, their container not shown), none of them lost.
TEST_F(ScanSettings, ContainerHeaderLostAfterSettingsIsNoParametersHeader) {
  ASSERT_TRUE(OpenSettingsFile());
  const std::vector<std::u16string> all = {u"one", u"two", u"three"};
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(SaveNamedSetting(all[i].c_str(), Record(static_cast<int>(i) + 1)), 1);
  std::string bytes = Bytes();
  const size_t two = bytes.find("<object:two,");
  const size_t boxEnd = bytes.find("<endobj>\n<endobj>\n<object:cursetting,") + 9;
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(boxEnd, std::string::npos + 9);
  // "<endobj>\n<object:cursetting,type:null..." becomes "<e,type:null...".
  bytes.erase(boxEnd + 2, strlen("ndobj>\n<object:cursetting"));
  bytes.replace(0, two, two, '\0');
  WriteBytes(bytes);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"two", u"three"}));
  for (size_t i = 1; i < all.size(); ++i) {
    NewUIParameter got;
    ASSERT_EQ(LoadNamedSetting(all[i].c_str(), &got), 1);
    EXPECT_TRUE(Same(got, Record(static_cast<int>(i) + 1)));
  }
  CfgRepairNotice notice;
  ASSERT_TRUE(TakeSettingsNotice(&notice));
  EXPECT_NE(std::find(notice.lost.begin(), notice.lost.end(), u""), notice.lost.end());
}

// A damaged file that cannot be kept aside (every backup name is taken) is never written over:
// start-up says it is read only, the settings it holds are read, nothing is saved, and the user is
// told each time.
TEST_F(ScanSettings, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_EQ(SaveNamedSetting(u"kept", Record(1)), 1);
  ASSERT_EQ(SaveNamedSetting(u"lost", Record(2)), 1);
  const std::string damaged = WithLength(Bytes(), "lost", 652, 600);
  WriteBytes(damaged);
  for (int n = 1; n <= 99; ++n) {
    const std::u16string backup = std::u16string(path_) + (n == 1 ? u".bak" : u".bak" + winplat::to_utf16(std::to_string(n)));
    std::ofstream(winplat::map_path(backup).host, std::ios::binary) << "older";
  }
  bool readOnly = false;
  EXPECT_FALSE(OpenSettingsFile(&readOnly));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(Bytes(), damaged);
  NewUIParameter got;
  EXPECT_EQ(LoadNamedSetting(u"kept", &got), 1);
  EXPECT_EQ(SaveNamedSetting(u"kept", Record(3)), 0);
  EXPECT_EQ(SaveCurSetting(u"cur", Record(3)), 0);
  EXPECT_EQ(Bytes(), damaged);
  EXPECT_EQ(Bytes(u".bak99"), "older");
  for (int time = 0; time < 2; ++time) {
    CfgRepairNotice notice;
    ASSERT_TRUE(TakeSettingsNotice(&notice));
    // The backups are full, not the file beyond repair.
    EXPECT_EQ(notice.kind, CfgRepairNotice::kBackupsFull);
    EXPECT_EQ(notice.file, std::u16string(path_));
    EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"lost"});
  }
  EXPECT_EQ(Bytes(), damaged);
}

// Two damages repaired before the window shows the first (windowless scans start up too): the
// user is told of both, every file kept aside and every setting lost.
TEST_F(ScanSettings, RepairsNotYetToldAreToldTogether) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two", u"three"}) ASSERT_EQ(SaveNamedSetting(name, Record(1)), 1);
  for (const std::string name : {"one", "two"}) {
    WriteBytes(WithLength(Bytes(), name, 652, 600));
    ASSERT_TRUE(OpenSettingsFile());
  }
  // The version record damaged too: salvaged, and told with the others.
  std::string bytes = Bytes();
  const size_t version = bytes.find("<object:version,");
  ASSERT_NE(version, std::string::npos);
  bytes[version] = 'X';
  WriteBytes(bytes);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"three"});
  CfgRepairNotice notice;
  ASSERT_TRUE(TakeSettingsNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
  const std::u16string bak = std::u16string(path_) + u".bak";
  EXPECT_EQ(notice.Files(), (std::vector<std::u16string>{bak, bak + u"2", bak + u"3"}));
  EXPECT_EQ(notice.lost, (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_FALSE(TakeSettingsNotice(&notice));
}

// A repair not yet told, then the file begun afresh (the model's version changed): both are told,
// from the new file.
TEST_F(ScanSettings, ARepairNotYetToldOutlivesAFileBegunAfresh) {
  ASSERT_TRUE(OpenSettingsFile());
  for (LPCWSTR name : {u"one", u"two"}) ASSERT_EQ(SaveNamedSetting(name, Record(1)), 1);
  WriteBytes(WithLength(Bytes(), "one", 652, 600));
  ASSERT_TRUE(OpenSettingsFile());
  WritePrivateProfileStringW(u"TWAIN", u"Version", u"2.0.2", twaintest::kIniPath);
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Names(), std::vector<std::u16string>{});
  CfgRepairNotice notice;
  ASSERT_TRUE(TakeSettingsNotice(&notice));
  // The file of the other version is told with the repair: the settings start afresh.
  EXPECT_EQ(notice.kind, CfgRepairNotice::kSetAside);
  EXPECT_EQ(notice.Files(), (std::vector<std::u16string>{std::u16string(path_) + u".bak", std::u16string(path_) + u".bak2"}));
  EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"one"});
  EXPECT_FALSE(TakeSettingsNotice(&notice));
}

// A first start-up on a full drive writes nothing: no file is left where there was none. A file of
// no bytes (as an earlier release's failed start-up left) is no file either: nothing to keep aside
// or to tell.
TEST_F(ScanSettings, AFirstStartOnAFullDriveLeavesNoFile) {
  winplat::set_file_step_hook(crashpoints::DiskFull);
  EXPECT_FALSE(OpenSettingsFile());
  winplat::set_file_step_hook(nullptr);
  EXPECT_EQ(GetFileAttributesW(path_), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(OpenSettingsFile());
  const std::string prepared = Bytes();
  WriteBytes("");
  ASSERT_TRUE(OpenSettingsFile());
  EXPECT_EQ(Bytes(), prepared);
  EXPECT_EQ(GetFileAttributesW((std::u16string(path_) + u".bak").c_str()), INVALID_FILE_ATTRIBUTES);
  CfgRepairNotice notice;
  EXPECT_FALSE(TakeSettingsNotice(&notice));
}

// ---- Every damage of each family -----------------------------------------------------------------

std::u16string ListedName(const std::string& name, const std::string&) { return std::u16string(name.begin(), name.end()); }

std::string RecordBytes(const NewUIParameter& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

const LPCWSTR kLayoutBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting"};

// The settings file under every damage of each family a disk or an editor leaves: for each damaged
// file, opened as the scan window opens it (start-up, the notice it tells, the saved settings
// listed and each loaded, and the current setting loaded), every setting whose own header and
// payload are intact reads back with its content, in its own container; every setting lost is
// named (when its header is whole) or at least counted in the notice; nothing is read as a setting
// that is none (the empty custom-paper container least of all) or listed twice; and a file read
// only in part is never written over unless a backup holds it as it was (settings_damage.h).
class ScanSettingsDamage : public ScanSettings, public ::testing::WithParamInterface<settingsdamage::Family> {
 protected:
  void SetUp() override {
    ScanSettings::SetUp();
    ASSERT_TRUE(OpenSettingsFile());
    empty_ = Bytes();
    // Saved settings and the current one, each unlike the others; no name is two bytes from
    // another. The custom-paper container stays empty, as the source leaves it.
    const char16_t* const names[] = {u"first", u"second", u"third"};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SaveNamedSetting(names[i], Record(i + 1)), 1);
    ASSERT_EQ(SaveCurSetting(u"current", Record(9)), 1);
    full_ = Bytes();
    store_.file = HostFile();
    store_.dialect = {true, "2.0.1"};
    store_.layout = {u"ScanParam", kLayoutBoxes, 3};
    store_.listed = ListedName;
    store_.untoldBox = "cursetting";
    store_.startUp = [] { OpenSettingsFile(); };
    store_.notice = [] {
      CfgRepairNotice notice;
      settingsdamage::Told told;
      told.told = TakeSettingsNotice(&notice);
      told.lost = notice.lost;
      return told;
    };
    store_.records = [] {
      settingsdamage::ReadBack out;
      WCHAR names[32][kSettingNameBuffer];
      const int n = GetSavedSettingNames(names, 32);
      for (int i = 0; i < n; ++i) {
        NewUIParameter p;
        settingsdamage::Add(&out, "savesetting", names[i], LoadNamedSetting(names[i], &p) ? RecordBytes(p) : "");
      }
      NewUIParameter current;
      WCHAR name[kSettingNameBuffer] = {};
      if (LoadCurSetting(&current, name)) settingsdamage::Add(&out, "cursetting", name, RecordBytes(current));
      return out;
    };
  }

  std::string empty_, full_;
  settingsdamage::Store store_;
};

TEST_P(ScanSettingsDamage, KeepsEveryIntactSettingAndTellsEveryLoss) {
  settingsdamage::DamageRun run(store_, full_, empty_);
  run.Run(GetParam());
  RecordProperty("cases", run.cases);
  RecordProperty("storeRuns", run.storeRuns);
}

INSTANTIATE_TEST_SUITE_P(Families, ScanSettingsDamage, ::testing::ValuesIn(settingsdamage::kFamilies),
                         [](const ::testing::TestParamInfo<settingsdamage::Family>& info) {
                           return settingsdamage::FamilyName(info.param);
                         });

// ---- Random files under random damage ------------------------------------------------------------

// The scan side's files as the composer makes them, from the record layout: named settings and the
// current setting, whole 652-byte records of any content, names of at most 40 characters without a
// comma; the custom-paper container empty.
settingscomposer::StoreModel ScanModel() {
  settingscomposer::StoreModel m;
  m.name = "scan";
  m.dialect = {true, "2.0.1"};
  m.layout = ScanSettingsLayout();
  m.boxes = {"savesetting", "cursetting", "cuspapersetting"};
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(winplat::to_utf8(m.layout.boxes[k]), m.boxes[k]);
  m.storeOf = {0, 0, 1};
  m.most = {16, 1, 0};
  m.untoldBox = 1;
  m.payload = [](size_t, settingscomposer::Rng& rng) { return settingscomposer::PayloadBytes(rng, sizeof(NewUIParameter)); };
  m.nameTaken = [](const std::u16string& name) {
    return !name.empty() && name.size() <= kSettingNameMax && CfgFileHlper::CfgFile_NameFits(name.c_str(), {true, "2.0.1"});
  };
  m.write = [](const std::u16string& name, std::string* written, std::string* type) {
    *written = winplat::to_utf8(name);
    *type = "binary";
  };
  m.listed = [](const std::string& written, const std::string&) { return winplat::to_utf16(written); };
  m.loads = [](size_t box, const std::string&, const std::string& payload) {
    return box < 2 && payload.size() == sizeof(NewUIParameter);
  };
  m.versionMustMatch = true;
  return m;
}

class ScanSettingsComposer : public ScanSettings {};

// Random files of the scan settings store, each damaged 1 to 3 times at random: the rule holds in
// every case (settings_composer.h), read as a session reads the file; a sample of the cases goes
// through the store's own start-up, notice and listing, which must do what the reading says, keep
// the damaged file aside, and leave a file the next start finds sound. scripts/salvage-seeds.sh
// runs a million seeds.
TEST_F(ScanSettingsComposer, NoDamageLosesAnIntactSettingOrTellsLessThanWasLost) {
  settingscomposer::RunStoreSeeds(
      ScanModel(), 2500, HostFile(),
      [&](const settingscomposer::Sound&, const settingscomposer::Damaged& damaged, const settingscomposer::Reading& reading,
          CfgStart start) {
        WriteBytes(damaged.bytes);
        OpenSettingsFile();
        if (start == CfgStart::kLeave || start == CfgStart::kUse) {
          EXPECT_EQ(Bytes(), damaged.bytes) << "the file was written";
        } else {
          EXPECT_EQ(Bytes(u".bak"), damaged.bytes) << "the damaged file was not kept aside";
        }
        CfgRepairNotice notice;
        EXPECT_EQ(TakeSettingsNotice(&notice), reading.told);
        EXPECT_EQ(notice.lost, reading.lost);
        EXPECT_EQ(notice.recovered, reading.recovered);
        // The store lists what the reading kept, and loads each; the current setting is the last
        // one kept.
        std::vector<std::u16string> kept;
        std::u16string current;
        for (const settingscomposer::Reading::Kept& k : reading.kept) {
          if (reading.setAside) break;
          if (k.box == 0) kept.push_back(k.name);
          if (k.box == 1) current = k.name;
        }
        EXPECT_EQ(Names(), kept);
        for (const std::u16string& name : Names()) {
          NewUIParameter p;
          EXPECT_EQ(LoadNamedSetting(name.c_str(), &p), 1) << winplat::to_utf8(name);
        }
        NewUIParameter p;
        WCHAR name[kSettingNameBuffer] = {};
        EXPECT_EQ(LoadCurSetting(&p, name) == 1, !current.empty());
        EXPECT_EQ(std::u16string(name), current);
        // The next start finds nothing to repair or tell.
        if (start != CfgStart::kLeave) {
          const std::string repaired = Bytes();
          OpenSettingsFile();
          EXPECT_EQ(Bytes(), repaired);
          EXPECT_FALSE(TakeSettingsNotice(&notice));
        }
      },
      // Seeds that once failed: the file's head lost and the current setting's header run into
      // the custom papers' header, which then stood for the parameters' after the settings and
      // placed them all in the current setting as if shown (226743); the parameters' header cut
      // within its count's word and run on into the first setting's header, which it took in
      // (218667); the current setting written twice, one copy damaged in its payload where
      // nothing shows it (207493) or read from damage after the sound one (215841).
      {207493, 215841, 218667, 226743});
}

// Two programs save at once: the second reads the file while the first is writing it back. It
// waits its turn and then finds the first one's setting, so both are kept.
std::atomic<bool> g_secondStarted{false}, g_secondDone{false};
std::thread* g_second = nullptr;

DWORD SecondProgramSavesMeanwhile(winplat::FileStep step, HANDLE, const void*, DWORD) {
  if (step != winplat::FileStep::kWrite || g_secondStarted.exchange(true)) return 0;
  const size_t waiting = winplat::waiting_thread_count();
  g_second = new std::thread([] {
    EXPECT_EQ(SaveNamedSetting(u"second", Record(2)), 1);
    g_secondDone = true;
  });
  // It has saved, or it waits for the first one's turn to end.
  while (!g_secondDone && winplat::waiting_thread_count() == waiting) Sleep(1);
  return 0;
}

TEST_F(ScanSettings, TwoProgramsSavingAtOnceBothKeepTheirSetting) {
  ASSERT_TRUE(OpenSettingsFile());
  winplat::set_file_step_hook(SecondProgramSavesMeanwhile);
  EXPECT_EQ(SaveNamedSetting(u"first", Record(1)), 1);
  winplat::set_file_step_hook(nullptr);
  ASSERT_NE(g_second, nullptr);
  g_second->join();
  delete g_second;
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"first", u"second"}));
}

TEST_F(ScanSettings, WithoutTheContainersEveryOperationFailsAndWritesNothing) {
  // The default file only (start-up has not run).
  NewUIParameter got;
  WCHAR name[kSettingNameBuffer];
  EXPECT_EQ(SaveNamedSetting(u"x", Record(1)), 0);
  const std::string bytes = Bytes();
  EXPECT_NE(bytes.find("cfgobj"), std::string::npos);
  EXPECT_EQ(LoadNamedSetting(u"x", &got), 0);
  EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 0);
  EXPECT_EQ(DeleteNamedSetting(u"x"), 0);
  EXPECT_EQ(SaveCurSetting(u"x", Record(1)), 0);
  EXPECT_EQ(LoadCurSetting(&got, name), 0);
  EXPECT_EQ(Bytes(), bytes);
}

TEST_F(ScanSettings, ACrashAtAnyWriteLeavesTheOldOrTheNewFileWhole) {
  ASSERT_TRUE(OpenSettingsFile());
  for (int i = 0; i < 40; ++i) ASSERT_EQ(SaveNamedSetting((u"old" + std::u16string(1, char16_t(u'A' + i))).c_str(), Record(i)), 1);
  const std::string old = Bytes();
  int sawOld = 0, sawNew = 0;
  const auto folder = std::filesystem::path(HostFile()).parent_path();
  crashpoints::ForEachCrashPoint([] { return SaveNamedSetting(u"oldA", Record(99)) == 1; },
                                 [&](bool finished) {
                                   NewUIParameter got;
                                   ASSERT_EQ(LoadNamedSetting(u"oldA", &got), 1);
                                   // The killed save's temporary file went with this load.
                                   std::vector<std::string> others;
                                   for (const auto& e : std::filesystem::directory_iterator(folder))
                                     if (e.path().filename() != "settings.dat") others.push_back(e.path().filename().string());
                                   EXPECT_EQ(others, std::vector<std::string>{});
                                   if (Bytes() == old) {
                                     ++sawOld;
                                     EXPECT_TRUE(Same(got, Record(0)));
                                   } else {
                                     ++sawNew;
                                     EXPECT_TRUE(Same(got, Record(99)));
                                     EXPECT_EQ(GetSavedSettingNames(nullptr, 0), 40);
                                   }
                                   if (!finished) WriteBytes(old);
                                 });
  EXPECT_GE(sawOld, 1);
  EXPECT_EQ(sawNew, 1);
}

}  // namespace
