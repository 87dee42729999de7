// The per-user settings stores, the custom paper lookup and the settings snapshot.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capabilities.h"
#include "cfgfile.h"
#include "custompaper.h"
#include "devmode.h"
#include "settingsstore.h"
#include "snapshot.h"
#include "ui_test_util.h"

namespace {

using namespace std::string_literals;

std::unique_ptr<UiContext> DefaultContext() {
  auto ctx = std::make_unique<UiContext>();
  memset(ctx.get(), 0, sizeof *ctx);
  EXPECT_EQ(FillDefaultDevmode(&ctx->settings.dm, u"Tavrel RC8800 Series"), S_OK);
  EXPECT_EQ(FillDefaultOemDev(&ctx->settings.oem, u"Tavrel RC8800 Series"), S_OK);
  BindUiContextSettings(ctx.get());
  return ctx;
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SettingsFilePath(path_));
    ASSERT_TRUE(SettingsFile_Prepare());
  }
  std::string HostFile() const {
    return winplat::map_path(path_).host;
  }
  // Replaces the payload of a stored favourite through the engine, as another program could.
  void TamperFavorite(LPCWSTR name, void (*change)(FavoriteRecord*), int32_t len = sizeof(FavoriteRecord)) {
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path_);
    ASSERT_NE(f, nullptr);
    CfgObject* box = h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"savesetting");
    CfgObject* rec = h.CfgFile_FindChild(box, name);
    ASSERT_NE(rec, nullptr);
    auto copy = std::make_unique<FavoriteRecord>();
    memcpy(copy.get(), rec->data, sizeof *copy);
    change(copy.get());
    h.CfgFile_RemoveChild(box, name);
    ASSERT_NE(h.CfgFile_AddChild(box, name, "binary", copy.get(), len), nullptr);
    ASSERT_TRUE(h.CfgFile_Save(f));
    h.CfgFile_Close(f);
  }

  winplat::FreshRoot root_;
  WCHAR path_[MAX_PATH];
};

std::set<std::u16string> Names(SettingsStore& store) {
  NameList* list = NameList_Make();
  const int n = store.List(list, NAME_LIST_COUNT);
  std::set<std::u16string> out;
  for (int i = 0; i < n; ++i) out.insert(list->names[i]);
  NameList_Free(list);
  return out;
}

}  // namespace

TEST_F(SettingsStoreTest, PrepareBuildsTheFileWithItsFourContainers) {
  EXPECT_EQ(std::u16string(path_).substr(std::u16string(path_).size() - 36), u"\\Tavrel\\rc8800\\rc8800gdisettings.dat");
  WCHAR last[MAX_PATH];
  LastSettingsFilePath(last, MAX_PATH);
  EXPECT_EQ(std::u16string(last), std::u16string(path_));
  EXPECT_EQ(ReadHost(HostFile()),
            "<object:cfgobj,type:null,len:0,childobjs:2>\n"
                        "<object:version,type:string,len:6,childobjs:0>1.001\0<endobj>\n"
                        "<object:UIParam,type:null,len:0,childobjs:4>\n"
                        "<object:savesetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                        "<object:cursetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                        "<object:cuspapersetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                        "<object:watermarksetting,type:null,len:0,childobjs:0>\n<endobj>\n"
                        "<endobj>\n<endobj>\n"s);
}

TEST_F(SettingsStoreTest, FileWithoutVersionIsKeptBesideTheNewOne) {
  const std::string foreign = "<object:cfgobj,type:null,len:0,childobjs:0>\nsomebody's data\n<endobj>\n";
  { std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << foreign; }
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHost(HostFile() + ".bak"), foreign);
  FavoriteStore favorites;
  auto ctx = DefaultContext();
  EXPECT_EQ(favorites.Count(), 0);
  EXPECT_TRUE(favorites.Save(u"after", ctx.get(), 0));
  EXPECT_EQ(favorites.Count(), 1);
}

TEST_F(SettingsStoreTest, FavoritesRoundTripAndReplaceMovesToTheEnd) {
  FavoriteStore store;
  auto ctx = DefaultContext();
  ctx->settings.dm.dmCopies = 7;
  ctx->settings.oem.Duplex = 3;
  EXPECT_TRUE(store.Save(u"first", ctx.get(), 0));
  ctx->settings.dm.dmCopies = 2;
  EXPECT_TRUE(store.Save(u"second", ctx.get(), 0));
  ctx->settings.dm.dmCopies = 9;
  EXPECT_TRUE(store.Save(u"first", ctx.get(), 0));
  NameList* list = NameList_Make();
  ASSERT_EQ(store.List(list, NAME_LIST_COUNT), 2);
  EXPECT_EQ(std::u16string(list->names[0]), u"second");
  EXPECT_EQ(std::u16string(list->names[1]), u"first");
  EXPECT_TRUE(NameList_Contains(list, u"first"));
  EXPECT_FALSE(NameList_Contains(list, u"firs"));
  NameList_Free(list);

  auto got = DefaultContext();
  got->privateSettings = nullptr;
  EXPECT_TRUE(store.Get(u"first", got.get(), 0));
  EXPECT_EQ(got->settings.dm.dmCopies, 9);
  EXPECT_EQ(got->settings.oem.Duplex, 3);
  EXPECT_EQ(got->privateSettings, &got->settings.oem);
  EXPECT_EQ(memcmp(&got->settings, &ctx->settings, sizeof got->settings), 0);

  EXPECT_TRUE(store.Delete(u"second"));
  EXPECT_FALSE(store.Delete(u"second"));
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Capacity(), 16);
}

TEST_F(SettingsStoreTest, RecordNamesOfAtMost32Characters) {
  FavoriteStore favorites;
  WatermarkStore watermarks;
  auto ctx = DefaultContext();
  const std::u16string ok(32, u'n'), tooLong(33, u'n');
  WatermarkData wm{};
  const struct {
    const char* what;
    std::function<BOOL(LPCWSTR)> op;
  } ops[] = {
      {"favourite", [&](LPCWSTR n) { return favorites.Save(n, ctx.get(), 0); }},
      {"current", [&](LPCWSTR n) { return favorites.SaveCurrent(n, ctx.get()); }},
      {"watermark", [&](LPCWSTR n) { return watermarks.Save(n, &wm, sizeof wm); }},
  };
  for (const auto& o : ops) {
    SCOPED_TRACE(o.what);
    EXPECT_TRUE(o.op(ok.c_str()));
    EXPECT_FALSE(o.op(tooLong.c_str()));
  }
  EXPECT_EQ(Names(favorites), std::set<std::u16string>{ok});
}

TEST_F(SettingsStoreTest, SaveCurrentKeepsOneRecord) {
  FavoriteStore store;
  auto ctx = DefaultContext();
  EXPECT_TRUE(store.SaveCurrent(u"one", ctx.get()));
  EXPECT_TRUE(store.SaveCurrent(u"two", ctx.get()));
  CfgFileHlper h;
  CfgFile* f = h.CfgFile_Open(path_);
  CfgObject* current = h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"cursetting");
  ASSERT_EQ(current->children.size(), 1u);
  EXPECT_STREQ(current->children[0]->name, "two");
  EXPECT_EQ(current->children[0]->len, 6120);
  h.CfgFile_Close(f);
  EXPECT_EQ(store.Count(), 0);  // the favourites are another container
  CustomPaperStore papers;
  EXPECT_FALSE(papers.SaveCurrent(u"x", ctx.get()));
}

TEST_F(SettingsStoreTest, FavoriteFromTheFileIsCheckedAndRepairedBeforeUse) {
  FavoriteStore store;
  auto ctx = DefaultContext();
  ASSERT_TRUE(store.Save(u"fav", ctx.get(), 0));

  const struct {
    const char* what;
    void (*change)(FavoriteRecord*);
    int32_t len;
    bool accepted;
  } cases[] = {
      {"wrong length", [](FavoriteRecord*) {}, 6119, false},
      {"public size", [](FavoriteRecord* r) { r->dm.dmSize = 156; }, 6120, false},
      {"private size", [](FavoriteRecord* r) { r->dm.dmDriverExtra = 100; }, 6120, false},
      {"private tag", [](FavoriteRecord* r) { r->oem.Tag = 0x12345678; }, 6120, false},
      {"field out of range", [](FavoriteRecord* r) { r->oem.CustomPaperSize[3].Width = 60000; }, 6120, true},
      {"unterminated texts", [](FavoriteRecord* r) {
         for (WCHAR& c : r->dm.dmDeviceName) c = u'A';
         for (WCHAR& c : r->oem.FavoriteName) c = u'B';
       }, 6120, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store.Save(u"fav", ctx.get(), 0));
    TamperFavorite(u"fav", c.change, c.len);
    auto got = DefaultContext();
    got->settings.dm.dmCopies = 55;
    const XPSDEVMODE before = got->settings;
    EXPECT_EQ(store.Get(u"fav", got.get(), 0) != FALSE, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(memcmp(&got->settings, &before, sizeof before), 0);
      continue;
    }
    EXPECT_EQ(got->settings.oem.CustomPaperSize[3].Width, c.change == cases[4].change ? 4960 : ctx->settings.oem.CustomPaperSize[3].Width);
    EXPECT_EQ(got->settings.dm.dmDeviceName[CCHDEVICENAME - 1], 0);
    EXPECT_EQ(got->settings.oem.FavoriteName[ARRAYSIZE(got->settings.oem.FavoriteName) - 1], 0);
  }
}

TEST_F(SettingsStoreTest, RecordsOfTheWrongLengthAreNotCopied) {
  WatermarkStore store;
  WatermarkData wm{};
  wm.PageWMSize = 77;
  ASSERT_TRUE(store.Save(u"mark", &wm, sizeof wm));
  WatermarkData out{};
  EXPECT_FALSE(store.Get(u"mark", &out, sizeof out - 2));
  EXPECT_EQ(out.PageWMSize, 0);
  EXPECT_TRUE(store.Get(u"mark", &out, sizeof out));
  EXPECT_EQ(out.PageWMSize, 77);
  EXPECT_FALSE(store.Get(u"nothing", &out, sizeof out));
}

TEST_F(SettingsStoreTest, TwoSheetsSavingAtOnceSeeEachOthersFavorites) {
  auto ctx = DefaultContext();
  auto sheet = [&](char16_t tag) {
    FavoriteStore store;
    for (int i = 0; i < 12; ++i) {
      const std::u16string name = std::u16string(1, tag) + static_cast<char16_t>(u'a' + i);
      EXPECT_TRUE(store.Save(name.c_str(), ctx.get(), 0));
    }
  };
  std::thread a(sheet, u'A'), b(sheet, u'B');
  a.join();
  b.join();
  FavoriteStore store;
  EXPECT_EQ(store.Count(), 24);
  const std::set<std::u16string> names = Names(store);
  EXPECT_EQ(names.size(), 24u);
  EXPECT_TRUE(names.count(u"Aa") && names.count(u"Bl"));
}

TEST_F(SettingsStoreTest, CustomPapersGiveTheirSizesToTheSettings) {
  CustomPaperRecord none;
  EXPECT_FALSE(FindCustomPaperById(290, &none));

  CustomPaperStore store;
  auto paper = [](WORD width, WORD height, DWORD id) {
    CustomPaperRecord r{};
    r.Width = width;
    r.Height = height;
    r.PaperId = id;
    return r;
  };
  const CustomPaperRecord a = paper(3000, 4000, 290), b = paper(3100, 4100, 0x10000 | 291), c = paper(3200, 4200, 291);
  ASSERT_TRUE(store.Save(u"a", &a, sizeof a));
  ASSERT_TRUE(store.Save(u"b", &b, sizeof b));
  ASSERT_TRUE(store.Save(u"c", &c, sizeof c));
  CustomPaperRecord found{};
  ASSERT_TRUE(FindCustomPaperById(291, &found));
  EXPECT_EQ(found.Width, 3100);  // the first in store order; only the low 16 bits of the id count

  auto ctx = DefaultContext();
  PaperDots dots{};
  ASSERT_TRUE(GetPaperDots(&ctx->settings.oem, 290, &dots));
  EXPECT_EQ(dots.width, 3000);
  EXPECT_EQ(dots.height, 4000);
  ASSERT_TRUE(GetPaperDots(&ctx->settings.oem, 300, &dots));
  EXPECT_EQ(dots.width, 4960);
  EXPECT_EQ(dots.height, 7016);

  // A caller's record naming custom paper 290 takes its stored size in tenths of a millimetre.
  XPSDEVMODE in = ctx->settings;
  in.dm.dmPaperSize = 290;
  XPSDEVMODE working = ctx->settings;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in.dm));
  EXPECT_EQ(working.dm.dmPaperSize, 290);
  EXPECT_EQ(working.dm.dmPaperWidth, DotsToTenthMm(3000));
  EXPECT_EQ(working.dm.dmPaperLength, DotsToTenthMm(4000));
}

// Every name is stored as typed. A name the file's headers cannot hold as it is goes into the
// file escaped under a type word of its own, so that a reader that knows only the plain records
// still reads the whole file, and the escaped record under its written name.
TEST_F(SettingsStoreTest, NamesTheHeadersCannotHoldAreStoredEscaped) {
  FavoriteStore favorites;
  CustomPaperStore papers;
  WatermarkStore watermarks;
  auto ctx = DefaultContext();
  WatermarkData wm{};
  wm.PageWMSize = 12;
  CustomPaperRecord paper{};
  paper.Width = 3000;
  const std::vector<std::u16string> names = {u"Memo,type:A4", u"A4,typeX", u"endobj>", u"childobjs>1",
                                             u"50%,type>", u"a%2Cb", u"Memo, A4", u"a>b", u"endobj"};
  for (const std::u16string& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    ctx->settings.dm.dmCopies = static_cast<short>(name.size());
    EXPECT_TRUE(favorites.Save(name.c_str(), ctx.get(), 0));
    EXPECT_TRUE(papers.Save(name.c_str(), &paper, sizeof paper));
    EXPECT_TRUE(watermarks.Save(name.c_str(), &wm, sizeof wm));
  }
  // Saved again: replaced, not doubled.
  EXPECT_TRUE(favorites.Save(u"Memo,type:A4", ctx.get(), 0));
  EXPECT_TRUE(favorites.SaveCurrent(u"endobj>", ctx.get()));
  ASSERT_TRUE(SettingsFile_Prepare());  // as every paper query runs it

  const std::set<std::u16string> all(names.begin(), names.end());
  EXPECT_EQ(Names(favorites), all);
  EXPECT_EQ(favorites.Count(), static_cast<int>(names.size()));
  EXPECT_EQ(Names(papers), all);
  EXPECT_EQ(Names(watermarks), all);
  for (const std::u16string& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    auto got = DefaultContext();
    EXPECT_TRUE(favorites.Get(name.c_str(), got.get(), 0));
    if (name != u"Memo,type:A4") {
      EXPECT_EQ(got->settings.dm.dmCopies, static_cast<short>(name.size()));
    }
    CustomPaperRecord p{};
    EXPECT_TRUE(papers.Get(name.c_str(), &p, sizeof p));
    EXPECT_EQ(p.Width, 3000);
  }
  EXPECT_TRUE(watermarks.Delete(u"50%,type>"));
  EXPECT_FALSE(watermarks.Get(u"50%,type>", &wm, sizeof wm));
  EXPECT_TRUE(watermarks.Get(u"a%2Cb", &wm, sizeof wm));

  // The file as a reader of plain records sees it: whole, the escaped names as written.
  const std::string bytes = ReadHost(HostFile());
  EXPECT_NE(bytes.find("<object:Memo%2Ctype:A4,type:escbinary,len:6120,"), std::string::npos);
  EXPECT_NE(bytes.find("<object:a%2Cb,type:binary,"), std::string::npos);
  CfgFileHlper h;
  CfgFile* f = h.CfgFile_Open(path_);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->partial);
  CfgObject* box = h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"savesetting");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->children.size(), names.size());
  const CfgObject* escaped = h.CfgFile_FindChild(box, u"endobj%3E");
  ASSERT_NE(escaped, nullptr);
  EXPECT_EQ(escaped->len, static_cast<int32_t>(sizeof(FavoriteRecord)));
  h.CfgFile_Close(f);
}

// One damaged record of the file loses only itself: Prepare keeps the damaged file whole as
// ".bak", writes back every sound record, and keeps the names of the lost ones for the printing
// preferences to tell, once. Until then the stores work on the damaged file read-only.
TEST_F(SettingsStoreTest, ADamagedRecordLosesOnlyItself) {
  const struct {
    const char* what;
    std::string from, to;  // the change to the file's bytes
    std::u16string lost;
  } cases[] = {
      // The favourite name "Memo,type:A4", as earlier versions saved it.
      {"name holding ,type", "<object:MemoXtypeXA4,", "<object:Memo,type:A4,", u"Memo"},
      {"one damaged header byte", "<object:Later,", "Xobject:Later,", u"Later"},
      {"a length that does not fit the payload", "<object:Later,type:binary,len:6120", "<object:Later,type:binary,len:6100",
       u"Later"},
      {"a length past the next record", "<object:MemoXtypeXA4,type:binary,len:6120",
       "<object:MemoXtypeXA4,type:binary,len:6200", u"MemoXtypeXA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(DeleteFileW(path_));
    ASSERT_TRUE(SettingsFile_Prepare());
    FavoriteStore favorites;
    WatermarkStore watermarks;
    CustomPaperStore papers;
    auto ctx = DefaultContext();
    WatermarkData wm{};
    const CustomPaperRecord paper{};
    ASSERT_TRUE(favorites.Save(u"First", ctx.get(), 0));
    ASSERT_TRUE(favorites.Save(u"MemoXtypeXA4", ctx.get(), 0));
    ASSERT_TRUE(favorites.Save(u"Later", ctx.get(), 0));
    ASSERT_TRUE(papers.Save(u"Card", &paper, sizeof paper));
    ASSERT_TRUE(watermarks.Save(u"mark", &wm, sizeof wm));
    std::string bytes = ReadHost(HostFile());
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, c.from.size(), c.to);
    { std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << bytes; }

    // Read-only: nothing is written over the damaged file.
    auto got = DefaultContext();
    EXPECT_TRUE(favorites.Get(u"First", got.get(), 0));
    EXPECT_FALSE(favorites.Save(u"New", ctx.get(), 0));
    EXPECT_FALSE(favorites.Delete(u"First"));
    EXPECT_FALSE(favorites.SaveCurrent(u"cur", ctx.get()));
    EXPECT_EQ(ReadHost(HostFile()), bytes);

    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_EQ(ReadHost(HostFile() + ".bak"), bytes);
    std::set<std::u16string> sound = {u"First", u"MemoXtypeXA4", u"Later"};
    sound.erase(c.lost == u"Memo" ? u"MemoXtypeXA4" : c.lost);
    EXPECT_EQ(Names(favorites), sound);
    for (const std::u16string& name : sound) EXPECT_TRUE(favorites.Get(name.c_str(), got.get(), 0));
    EXPECT_EQ(Names(papers), std::set<std::u16string>{u"Card"});
    EXPECT_TRUE(watermarks.Get(u"mark", &wm, sizeof wm));
    std::u16string lost;
    EXPECT_TRUE(SettingsFile_TakeDroppedRecords(&lost));
    EXPECT_EQ(lost, c.lost);
    EXPECT_FALSE(SettingsFile_TakeDroppedRecords(&lost));
    EXPECT_TRUE(favorites.Save(u"New", ctx.get(), 0));
    sound.insert(u"New");
    EXPECT_EQ(Names(favorites), sound);
  }
}

namespace {
int g_fileWrites = 0;
DWORD CountFileSteps(winplat::FileStep, HANDLE, const void*, DWORD) {
  ++g_fileWrites;
  return 0;
}
}  // namespace

// Paper queries and lookups read the file; only a repair writes it.
TEST_F(SettingsStoreTest, QueriesReadWithoutWriting) {
  CustomPaperStore papers;
  CustomPaperRecord paper{};
  paper.PaperId = 290;
  ASSERT_TRUE(papers.Save(u"mine", &paper, sizeof paper));
  const std::string before = ReadHost(HostFile());
  g_fileWrites = 0;
  winplat::set_file_step_hook(CountFileSteps);
  std::vector<WORD> ids(29);
  EXPECT_TRUE(SettingsFile_Prepare());
  EXPECT_TRUE(FavoriteStore().Prepare());
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RC8800 Series", DC_PAPERS, nullptr), 29u);
  EXPECT_EQ(DeviceCapabilitiesForName(u"Tavrel RC8800 Series", DC_PAPERS, ids.data()), 29u);
  CustomPaperRecord found{};
  EXPECT_TRUE(FindCustomPaperById(290, &found));
  EXPECT_EQ(g_fileWrites, 0);

  // A missing container is a repair: written once.
  {
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path_);
    ASSERT_TRUE(h.CfgFile_RemoveChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"watermarksetting"));
    ASSERT_TRUE(h.CfgFile_Save(f));
    h.CfgFile_Close(f);
  }
  g_fileWrites = 0;
  EXPECT_TRUE(FavoriteStore().Prepare());  // the favourites' Prepare does not add the watermarks
  EXPECT_EQ(g_fileWrites, 0);
  EXPECT_TRUE(SettingsFile_Prepare());
  EXPECT_GT(g_fileWrites, 0);
  winplat::set_file_step_hook(nullptr);
  EXPECT_EQ(ReadHost(HostFile()), before);
}

// ---- Snapshot -------------------------------------------------------------------------------------

TEST(SettingsSnapshot, SeesEveryOptionAndTheWholeWatermark) {
  winplat::FreshRoot root;
  auto ctx = DefaultContext();
  SettingsSnapshot* s = SettingsSnapshot_Create();
  SettingsSnapshot_Init(s, ctx.get());
  EXPECT_FALSE(SettingsSnapshot_Differs(s, ctx.get()));
  for (int i = 0; i < OPTION_COUNT; ++i) {
    SCOPED_TRACE(g_OptionTable[i].name);
    auto changed = DefaultContext();
    BYTE* rec = reinterpret_cast<BYTE*>(&changed->settings);
    if (i == OPTION_WATERMARK) {
      // One byte of the watermark text, although the option's own value is 0 on both sides.
      changed->settings.oem.Watermark.PageWMText[5] ^= 1;
    } else {
      WriteAt<WORD>(rec, g_OptionFields[i].offset, static_cast<WORD>(ReadAt<WORD>(rec, g_OptionFields[i].offset) + 1));
    }
    EXPECT_TRUE(SettingsSnapshot_Differs(s, changed.get()));
  }
  // Above its low 16 bits dmMediaType is not compared.
  auto media = DefaultContext();
  media->settings.dm.dmMediaType += 0x10000;
  EXPECT_FALSE(SettingsSnapshot_Differs(s, media.get()));
  SettingsSnapshot_Destroy(s);
}

TEST(SettingsSnapshot, CheckAnswersByTheSelectedFavorite) {
  winplat::FreshRoot root;
  auto ctx = DefaultContext();
  FavoriteSnapshotHolder holder{0, nullptr};
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 3, ctx.get()), 0);
  ASSERT_NE(holder.snapshot, nullptr);
  holder.selected = 3;
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 3, ctx.get()), 8);
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 5, ctx.get()), 2);
  ctx->settings.dm.dmCopies = 40;
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 3, ctx.get()), 4);
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 5, ctx.get()), 1);
  holder.selected = 0;
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 3, ctx.get()), 0);  // refreshed
  holder.selected = 3;
  EXPECT_EQ(SettingsSnapshot_Check(&holder, 3, ctx.get()), 8);
  SettingsSnapshot_Destroy(holder.snapshot);
}

TEST(SettingsSnapshot, OutlivesTheContextItWasTakenFrom) {
  winplat::FreshRoot root;
  auto first = DefaultContext();
  first->settings.dm.dmCopies = 3;
  SettingsSnapshot* s = SettingsSnapshot_Create();
  SettingsSnapshot_Init(s, first.get());
  auto second = std::make_unique<UiContext>(*first);
  BindUiContextSettings(second.get());
  first.reset();  // the sheet's context is freed at its end; the snapshot lives on
  EXPECT_FALSE(SettingsSnapshot_Differs(s, second.get()));
  second->settings.dm.dmCopies = 4;
  EXPECT_TRUE(SettingsSnapshot_Differs(s, second.get()));
  SettingsSnapshot_Destroy(s);
}
