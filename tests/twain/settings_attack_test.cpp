// The scan side's settings store under composed damage: random named settings and a current
// setting written through the store, the file damaged at random, and the next start judged by the
// salvage rule (settings_attack.h).
#include <windows.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cfgrepair.h"
#include "scansettings.h"
#include "settings_attack.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

NewUIParameter RandomRecord(settingsattack::Rng& rng) {
  NewUIParameter p;
  GetDefaultUIParameter(&p);
  p.basicsetting.iColorMode = static_cast<int>(settingsattack::Below(rng, 3));
  p.advancedsetting.iBright[1] = static_cast<int>(settingsattack::Below(rng, 200)) - 100;
  p.advancedsetting.iGamma = static_cast<int>(1 + settingsattack::Below(rng, 30));
  snprintf(p.szManualAddress, sizeof p.szManualAddress, "192.0.2.%d", static_cast<int>(settingsattack::Below(rng, 250)));
  return p;
}

std::string RecordBytes(const NewUIParameter& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

// The name a record written under name is listed under: the scan source's dialect ends a name at
// its first comma (a name the store writes holds none; one a damaged header shows may).
std::u16string ListedName(const std::string& name, const std::string&) { return winplat::to_utf16(name.substr(0, name.find(','))); }

class SettingsAttack : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    twaintest::WriteModel(twaintest::Model("plain"));
    ASSERT_TRUE(GetSettingsFilePath(path_));
    file_ = winplat::map_path(path_).host;
    store_.file = file_;
    store_.printStore = false;
    store_.untoldBox = "cursetting";
    store_.containers = {u"savesetting", u"cursetting", u"cuspapersetting", u"ScanParam", u"version"};
    store_.listed = ListedName;
    store_.reset = [this] {
      const std::string name = std::filesystem::path(file_).filename().string();
      for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file_).parent_path()))
        if (e.path().filename().string().rfind(name, 0) == 0) std::filesystem::remove(e.path());
    };
    store_.compose = [](settingsattack::Rng& rng) {
      for (size_t i = 0, n = settingsattack::Below(rng, 17); i < n; ++i)
        SaveNamedSetting(settingsattack::RandomName(rng, {u"savesetting", u"cursetting", u"ScanParam"}).c_str(), RandomRecord(rng));
      if (settingsattack::Below(rng, 4))
        SaveCurSetting(settingsattack::RandomName(rng, {u"savesetting", u"cursetting"}).c_str(), RandomRecord(rng));
    };
    store_.startUp = [] { OpenSettingsFile(); };
    store_.notice = []() -> std::optional<CfgRepairNotice> {
      CfgRepairNotice notice;
      if (!TakeSettingsNotice(&notice)) return std::nullopt;
      return notice;
    };
    store_.records = [] {
      settingsattack::ReadBack out;
      WCHAR names[64][kSettingNameBuffer];
      const int n = GetSavedSettingNames(names, 64);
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

  WCHAR path_[MAX_PATH];
  std::string file_;
  settingsattack::Store store_;
};

}  // namespace

// A sample of seeds (SETTINGS_ATTACK_SEEDS, SETTINGS_ATTACK_FIRST): every seed's file and damage
// is its own, so a failure names the seed that makes it again.
TEST_F(SettingsAttack, ScanStoreKeepsEveryIntactSettingAndTellsEveryLoss) {
  // CI runs a few seeds: a scan seed takes about 0.25 s of processor time under the sanitizers,
  // and both stores' seeds together about 30 s on one core. scripts/settings-attack.sh runs the
  // many.
  settingsattack::RunSeeds(store_, settingsattack::FirstSeed(), settingsattack::SeedCount(48));
}
