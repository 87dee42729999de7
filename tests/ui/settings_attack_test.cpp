// The print side's settings store under composed damage: random favourites, last settings, custom
// papers and watermarks written through the stores, the file damaged at random, and the next
// start judged by the salvage rule (settings_attack.h).
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cfgrepair.h"
#include "devmode.h"
#include "settings_attack.h"
#include "settingsstore.h"
#include "ui_test_util.h"

namespace {

std::unique_ptr<UiContext> DefaultContext() {
  auto ctx = std::make_unique<UiContext>();
  memset(ctx.get(), 0, sizeof *ctx);
  EXPECT_EQ(FillDefaultDevmode(&ctx->settings.dm, u"Tavrel RC8800 Series"), S_OK);
  EXPECT_EQ(FillDefaultOemDev(&ctx->settings.oem, u"Tavrel RC8800 Series"), S_OK);
  BindUiContextSettings(ctx.get());
  return ctx;
}

// The name a record written under name with type is listed under: an escaped name read back.
std::u16string ListedName(const std::string& name, const std::string& type) {
  const std::u16string wide = winplat::to_utf16(name);
  if (type != "escbinary") return wide;
  std::u16string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    const std::u16string code = wide.substr(i, 3);
    if (code == u"%25" || code == u"%2C" || code == u"%3E") {
      out += code == u"%25" ? u'%' : code == u"%2C" ? u',' : u'>';
      i += 2;
    } else {
      out += wide[i];
    }
  }
  return out;
}

std::string Settings(const UiContext& ctx) {
  return std::string(reinterpret_cast<const char*>(&ctx.settings.dm), sizeof ctx.settings.dm) +
         std::string(reinterpret_cast<const char*>(&ctx.settings.oem), sizeof ctx.settings.oem);
}

const LPCWSTR kBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"};

class SettingsAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SettingsFilePath(path_));
    file_ = winplat::map_path(path_).host;
    store_.file = file_;
    store_.printStore = true;
    store_.untoldBox = "cursetting";
    store_.containers = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting", u"UIParam"};
    store_.listed = ListedName;
    store_.reset = [this] {
      const std::string name = std::filesystem::path(file_).filename().string();
      for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file_).parent_path()))
        if (e.path().filename().string().rfind(name, 0) == 0) std::filesystem::remove(e.path());
    };
    store_.compose = [this](settingsattack::Rng& rng) { Compose(rng); };
    store_.startUp = [] { SettingsFile_Prepare(); };
    store_.notice = []() -> std::optional<CfgRepairNotice> {
      CfgRepairNotice notice;
      if (!SettingsFile_TakeDamageNotice(&notice)) return std::nullopt;
      return notice;
    };
    store_.records = [this] { return Records(); };
  }

  void Compose(settingsattack::Rng& rng) {
    using settingsattack::Below;
    auto ctx = DefaultContext();
    for (size_t i = 0, n = Below(rng, 17); i < n; ++i) {
      ctx->settings.dm.dmCopies = static_cast<short>(1 + Below(rng, 999));
      ctx->settings.oem.Duplex = static_cast<decltype(ctx->settings.oem.Duplex)>(Below(rng, 3));
      favorites_.Save(settingsattack::RandomName(rng, store_.containers).c_str(), ctx.get(), 0);
    }
    if (Below(rng, 4)) {
      ctx->settings.dm.dmCopies = static_cast<short>(1000 + Below(rng, 999));
      favorites_.SaveCurrent(settingsattack::RandomName(rng, store_.containers).c_str(), ctx.get());
    }
    for (size_t i = 0, n = Below(rng, 17); i < n; ++i) {
      CustomPaperRecord paper{};
      paper.Width = static_cast<decltype(paper.Width)>(1000 + Below(rng, 3000));
      paper.PaperId = static_cast<WORD>(256 + i);
      papers_.Save(settingsattack::RandomName(rng, store_.containers).c_str(), &paper, sizeof paper);
    }
    for (size_t i = 0, n = Below(rng, 17); i < n; ++i) {
      WatermarkData mark{};
      mark.PageWMSize = static_cast<WORD>(10 + Below(rng, 200));
      watermarks_.Save(settingsattack::RandomName(rng, store_.containers).c_str(), &mark, sizeof mark);
    }
  }

  // Every record the stores list, by container and name, with what each gives (empty when it
  // cannot be read). The last settings have no store that lists them: they are read as a store
  // reads its container.
  settingsattack::ReadBack Records() {
    settingsattack::ReadBack out;
    NameList* list = NameList_Make();
    const int favorites = favorites_.List(list, NAME_LIST_COUNT);
    for (int i = 0; i < favorites; ++i) {
      auto ctx = DefaultContext();
      settingsdamage::Add(&out, "savesetting", list->names[i], favorites_.Get(list->names[i], ctx.get(), 0) ? Settings(*ctx) : "");
    }
    const struct {
      RecordStore* store;
      const char* box;
      DWORD size;
    } stores[] = {{&papers_, "cuspapersetting", sizeof(CustomPaperRecord)}, {&watermarks_, "watermarksetting", sizeof(WatermarkData)}};
    for (const auto& s : stores) {
      memset(list, 0, sizeof *list);
      const int n = s.store->List(list, NAME_LIST_COUNT);
      for (int i = 0; i < n; ++i) {
        std::string record(s.size, '\0');
        settingsdamage::Add(&out, s.box, list->names[i], s.store->Get(list->names[i], record.data(), s.size) ? record : "");
      }
    }
    NameList_Free(list);
    CfgFileHlper h;
    const CfgLayout layout = {u"UIParam", kBoxes, 4};
    CfgFile* f = h.CfgFile_Open(path_, kCfgUiDialect, nullptr, &layout);
    if (CfgObject* current = f ? h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"cursetting") : nullptr)
      for (const CfgObject* rec : current->children)
        settingsdamage::Add(&out, "cursetting", ListedName(rec->name, rec->type),
                            rec->len > 0 ? std::string(reinterpret_cast<const char*>(rec->data), static_cast<size_t>(rec->len)) : "");
    if (f) h.CfgFile_Close(f);
    return out;
  }

  winplat::FreshRoot root_;
  WCHAR path_[MAX_PATH];
  std::string file_;
  FavoriteStore favorites_;
  CustomPaperStore papers_;
  WatermarkStore watermarks_;
  settingsattack::Store store_;
};

}  // namespace

// A sample of seeds (SETTINGS_ATTACK_SEEDS, SETTINGS_ATTACK_FIRST): every seed's file and damage
// is its own, so a failure names the seed that makes it again.
TEST_F(SettingsAttack, PrintStoreKeepsEveryIntactRecordAndTellsEveryLoss) {
  // CI runs a few seeds: a print seed writes and reads up to 50 records of up to 6 KB through the
  // stores, about 0.6 s of processor time under the sanitizers, and both stores' seeds together
  // take about 30 s on one core. scripts/settings-attack.sh runs the many.
  settingsattack::RunSeeds(store_, settingsattack::FirstSeed(), settingsattack::SeedCount(24));
}
