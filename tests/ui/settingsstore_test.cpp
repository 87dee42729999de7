// The per-user settings stores, the custom paper lookup and the settings snapshot.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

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
#include "cfgrepair.h"
#include "crash_points.h"
#include "custompaper.h"
#include "devmode.h"
#include "settings_composer.h"
#include "settings_damage.h"
#include "settings_lines.h"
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

using settingsdamage::ReadHostFile;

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
  EXPECT_EQ(ReadHostFile(HostFile()),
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
  EXPECT_EQ(ReadHostFile(HostFile() + ".bak"), foreign);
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
  const std::string bytes = ReadHostFile(HostFile());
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

// ---- Damaged files --------------------------------------------------------------------------------

namespace {

// The user's records as the pages store them: favourites (one under a name the headers cannot
// hold, stored escaped), the last current settings, a custom paper and a watermark.
const std::vector<std::u16string> kFavorites = {u"One", u"Two", u"Memo,type:A4", u"Three"};

class DamagedSettingsFile : public SettingsStoreTest {
 protected:
  void SetUp() override {
    SettingsStoreTest::SetUp();
    Stage();
  }
  // A fresh file holding the records, and no backup beside it.
  void Stage() {
    ASSERT_TRUE(DeleteFileW(path_));
    RemoveBackups();
    ASSERT_TRUE(SettingsFile_Prepare());
    auto ctx = DefaultContext();
    for (const std::u16string& name : kFavorites) {
      ctx->settings.dm.dmCopies = static_cast<short>(name.size());
      ASSERT_TRUE(favorites_.Save(name.c_str(), ctx.get(), 0));
    }
    ASSERT_TRUE(favorites_.SaveCurrent(u"cur", ctx.get()));
    CustomPaperRecord paper{};
    paper.Width = 3000;
    ASSERT_TRUE(papers_.Save(u"Card", &paper, sizeof paper));
    WatermarkData mark{};
    mark.PageWMSize = 40;
    ASSERT_TRUE(watermarks_.Save(u"Mark", &mark, sizeof mark));
    sound_ = ReadHostFile(HostFile());
  }
  void RemoveBackups() {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(HostFile()).parent_path()))
      if (e.path().filename().string().find(".dat.") != std::string::npos) std::filesystem::remove(e.path());
  }
  // Takes every backup name there is (.bak, .bak2 ... .bak99), each with a file of its own.
  void FillBackups() {
    for (int n = 1; n <= 99; ++n)
      std::ofstream(HostFile() + (n == 1 ? ".bak" : ".bak" + std::to_string(n)), std::ios::binary) << "older";
  }
  void Write(const std::string& bytes) { std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << bytes; }
  // The records of the staged ones that every store reads back whole.
  std::set<std::u16string> Readable() {
    std::set<std::u16string> out;
    for (const std::u16string& name : Names(favorites_)) {
      auto got = DefaultContext();
      if (favorites_.Get(name.c_str(), got.get(), 0) && got->settings.dm.dmCopies == static_cast<short>(name.size()))
        out.insert(name);
    }
    CustomPaperRecord paper{};
    if (papers_.Get(u"Card", &paper, sizeof paper) && paper.Width == 3000) out.insert(u"Card");
    WatermarkData mark{};
    if (watermarks_.Get(u"Mark", &mark, sizeof mark) && mark.PageWMSize == 40) out.insert(u"Mark");
    return out;
  }
  std::set<std::u16string> All() const {
    std::set<std::u16string> all(kFavorites.begin(), kFavorites.end());
    all.insert(u"Card");
    all.insert(u"Mark");
    return all;
  }
  // Where the payload of the record written under name ends (its closing line begins).
  size_t PayloadEnd(const std::string& written, int32_t len) const {
    const size_t header = sound_.find("<object:" + written + ",");
    EXPECT_NE(header, std::string::npos) << written;
    return sound_.find('>', header) + 1 + static_cast<size_t>(len);
  }

  FavoriteStore favorites_;
  CustomPaperStore papers_;
  WatermarkStore watermarks_;
  std::string sound_;
};

std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  const size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// The favourite name's header says its payload is shorter than it is: the record cannot be read.
std::string Shortened(const std::string& bytes, const std::string& name) {
  return Replaced(bytes, "<object:" + name + ",type:binary,len:6120,", "<object:" + name + ",type:binary,len:6100,");
}

// The favourites' container under another name, and a second unknown container beside it, holding
// a record too: which holds the favourites cannot be told.
std::string Unplaceable(const std::string& sound, size_t favoritesEnd) {
  std::string bytes = Replaced(sound, "<object:savesetting,", "<object:savesXtting,");
  bytes.insert(favoritesEnd,
               "<object:other,type:null,len:0,childobjs:1>\n"
               "<object:Extra,type:binary,len:1,childobjs:0>E<endobj>\n<endobj>\n");
  return bytes;
}

}  // namespace

// Every record the damage did not touch stays readable; Prepare keeps the damaged file whole
// beside the repaired one and the user is told, once, which records were lost, by the names they
// were saved under. Until then the stores read the damaged file and write nothing.
TEST_F(DamagedSettingsFile, EachDamageLosesAtMostTheDamagedRecordAndNamesIt) {
  const std::string two = "<object:Two,type:binary,len:6120,childobjs:0>";
  const size_t oneEnd = PayloadEnd("One", 6120) + 9;  // after the first favourite's closing line
  const size_t twoEnd = PayloadEnd("Two", 6120);
  const size_t favoritesEnd = PayloadEnd("Three", 6120) + 9;  // after the last favourite's closing line
  const size_t marksEnd = PayloadEnd("Mark", sizeof(WatermarkData));
  const std::string root = "<object:cfgobj,type:null,len:0,childobjs:2>";
  const std::string params = "<object:UIParam,type:null,len:0,childobjs:4>\n";
  const std::string favorites = "<object:savesetting,type:null,len:0,childobjs:4>\n";
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::u16string> lost;  // as the user is told
    std::u16string gone = u"";         // a record lost under another name than it tells
  };
  std::vector<Case> cases = {
      // A header damaged though its name, type and length can be read: its record is read, its
      // length leading to its closing line.
      {"a favourite's header lost its <", Replaced(sound_, "<object:Two,", "Xobject:Two,"), {}},
      {"a name the headers cannot hold, its header damaged", Replaced(sound_, "<object:Memo%2Ctype:A4,", "<objXct:Memo%2Ctype:A4,"),
       {}},
      {"two bytes of a favourite's <object: damaged", Replaced(sound_, "<object:Two,", "<obXXct:Two,"), {}},
      // The favourite name "Memo,type:A4" as earlier versions saved it, unescaped: the file cannot
      // hold the name as it is, and the record is named lost.
      {"a name holding ,type", Replaced(sound_, "<object:Memo%2Ctype:A4,type:escbinary,", "<object:Memo,type:A4,type:binary,"),
       {u"Memo,type:A4"}},
      {"a favourite's header without its fields", Replaced(sound_, two, "<object:Two>"), {u""}, u"Two"},
      {"a length that falls short of the payload", Replaced(sound_, two, "<object:Two,type:binary,len:6100,childobjs:0>"), {u"Two"}},
      {"a length past the next record", Replaced(sound_, two, "<object:Two,type:binary,len:6200,childobjs:0>"), {u"Two"}},
      {"a byte of a payload removed", std::string(sound_).erase(twoEnd - 100, 1), {u"Two"}},
      // A record's own header and payload are whole: its closing line is not the record.
      {"the closing line after a favourite missing", std::string(sound_).erase(twoEnd, 9), {}},
      {"the closing line after a favourite damaged", std::string(sound_).replace(twoEnd, 9, "<endobX>\n"), {}},
      {"the closing line of the favourites missing", std::string(sound_).erase(favoritesEnd, 9), {}},
      {"the closing line of the favourites damaged", std::string(sound_).replace(favoritesEnd, 9, "Xendobj>\n"), {}},
      {"the first line damaged", Replaced(sound_, "<object:cfgobj,", "Xobject:cfgobj,"), {}},
      {"the version record damaged", Replaced(sound_, "<object:version,", "<object:version#"), {}},
      {"the last current settings damaged", Replaced(sound_, "<object:cur,", "Xobject:cur,"), {}},
      {"a custom paper's length past the end",
       Replaced(sound_, "<object:Card,", "<object:Card,type:binary,len:9999999,childobjs:0>"), {u"Card"}},
      // The last record's closing line or its container's: which one is lost cannot be told, and
      // nothing is lost with it.
      {"a closing line at the end missing", std::string(sound_).erase(marksEnd, 9), {}},
      // A count is damage of its header alone: the children that follow are what counts.
      {"the favourites' child count read as none", Replaced(sound_, favorites, "<object:savesetting,type:null,len:0,childobjs:x>\n"), {}},
      // A line written twice, or one closing line too many.
      {"the favourites' header written twice", Replaced(sound_, favorites, favorites + favorites), {}},
      {"the parameters' header written twice", Replaced(sound_, params, params + params), {}},
      {"a favourite's header written twice", Replaced(sound_, two, two + two), {}},
      {"a closing line too many after a favourite", std::string(sound_).insert(oneEnd, "<endobj>\n"), {}},
      {"two closing lines too many after a favourite", std::string(sound_).insert(oneEnd, "<endobj>\n<endobj>\n"), {}},
      {"a closing line too many after the favourites", std::string(sound_).insert(favoritesEnd, "<endobj>\n"), {}},
      {"a closing line written twice and a header written twice",
       Replaced(std::string(sound_).insert(oneEnd, "<endobj>\n"), params, params + params), {}},
      // Line ends as editors rewrite them.
      {"line ends CR LF", WithLineEnds(sound_, "\r\n"), {}},
      {"line ends CR", WithLineEnds(sound_, "\r"), {}},
      {"line ends mixed", WithLineEnds(sound_, "\r\n", 2), {}},
      {"line ends CR LF and a damaged favourite", Replaced(WithLineEnds(sound_, "\r\n"), "<object:Two,", "Xobject:Two,"), {}},
      {"line ends CR LF and a favourite's length damaged",
       Replaced(WithLineEnds(sound_, "\r\n"), two, "<object:Two,type:binary,len:6100,childobjs:0>"), {u"Two"}},
  };
  // Each bit of the root's child count flipped: whatever it then reads as, every record is there.
  for (int bit = 0; bit < 8; ++bit) {
    std::string flipped = root;
    flipped[flipped.size() - 2] = static_cast<char>(flipped[flipped.size() - 2] ^ (1 << bit));
    cases.push_back({"the root's child count, bit " + std::to_string(bit), Replaced(sound_, root, flipped), {}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveBackups();
    Write(c.bytes);

    // Read only: every record read is there, and nothing is written over the damaged file.
    std::set<std::u16string> sound = All();
    for (const std::u16string& name : c.lost) sound.erase(name);
    sound.erase(c.gone);
    EXPECT_EQ(Readable(), sound);
    auto ctx = DefaultContext();
    EXPECT_FALSE(favorites_.Save(u"New", ctx.get(), 0));
    EXPECT_FALSE(papers_.Delete(u"Card"));
    EXPECT_FALSE(favorites_.SaveCurrent(u"cur", ctx.get()));
    EXPECT_EQ(ReadHostFile(HostFile()), c.bytes);

    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_EQ(ReadHostFile(HostFile() + ".bak"), c.bytes);
    EXPECT_EQ(Readable(), sound);
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
    EXPECT_EQ(notice.file, std::u16string(path_) + u".bak");
    EXPECT_EQ(notice.lost, c.lost);
    EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));  // told once
    EXPECT_TRUE(favorites_.Save(u"New", ctx.get(), 0));
    EXPECT_TRUE(Names(favorites_).count(u"New"));
  }
}

// Whatever byte of a container's header is damaged, no record is lost: each container is known
// by its place. The first byte of each run of letters or digits stands for the others. A count
// that says more records than are there may have lost some with nothing else left to show: it is
// told, as a count of records whose names could not be read.
TEST_F(DamagedSettingsFile, NoByteOfAContainerHeaderLosesARecord) {
  bool countDamaged = false;  // the damaged byte is of a header's count
  // Each container's records, read in one go (each repair takes a while); the table above reads
  // them through the stores.
  const auto held = [this, &countDamaged] {
    std::vector<std::string> out;
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path_);
    CfgObject* params = f ? h.CfgFile_FindChild(f->root, u"UIParam") : nullptr;
    for (LPCWSTR box : {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"})
      if (CfgObject* container = h.CfgFile_FindChild(params, box))
        for (const CfgObject* rec : container->children)
          out.push_back(winplat::to_utf8(box) + "/" + rec->name + ":" + std::to_string(rec->len));
    CfgRepairNotice notice;
    if (f && CfgFile_TakeNotice(f, &notice)) {
      EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
      for (const std::u16string& name : notice.lost) EXPECT_TRUE(countDamaged && name.empty());
    }
    h.CfgFile_Close(f);
    return out;
  };
  const std::vector<std::string> all = held();
  ASSERT_EQ(all.size(), kFavorites.size() + 3);
  const auto kind = [](char c) {
    return isalpha(static_cast<unsigned char>(c)) ? 'a' : isdigit(static_cast<unsigned char>(c)) ? '0' : c;
  };
  for (const char* line : {"<object:UIParam,", "<object:savesetting,", "<object:cuspapersetting,"}) {
    const size_t begin = sound_.find(line);
    ASSERT_NE(begin, std::string::npos) << line;
    const size_t end = sound_.find('>', begin) + 2;  // the header and the byte after it
    for (size_t at = begin; at < end; ++at) {
      if (at > begin && kind(sound_[at - 1]) == kind(sound_[at])) continue;
      for (char to : {'X', '7'}) {
        if (to == '7' && kind(sound_[at]) != '0') continue;
        SCOPED_TRACE(testing::Message() << line << " byte " << at - begin << " as " << to);
        countDamaged = sound_.rfind("childobjs:", at) != std::string::npos && sound_.rfind("childobjs:", at) > begin &&
                       isdigit(static_cast<unsigned char>(sound_[at]));
        std::string bytes = sound_;
        bytes[at] = to;
        Write(bytes);
        ASSERT_TRUE(SettingsFile_Prepare());
        EXPECT_EQ(held(), all);
        Write(sound_);
        RemoveBackups();
      }
    }
  }
}

// Records whose container cannot be told are never written over: the file stays as it is, the
// stores read what they can place, and the user is told each time.
TEST_F(DamagedSettingsFile, RecordsThatCannotBePlacedLeaveTheFileAsItIs) {
  const std::string bytes = Unplaceable(sound_, PayloadEnd("Three", 6120) + 18);
  Write(bytes);
  EXPECT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile()), bytes);
  EXPECT_EQ(GetFileAttributesW((std::u16string(path_) + u".bak").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Readable(), (std::set<std::u16string>{u"Card", u"Mark"}));
  EXPECT_FALSE(papers_.Delete(u"Card"));
  for (int time = 0; time < 2; ++time) {
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.kind, CfgRepairNotice::kLeftAsItIs);
    EXPECT_EQ(notice.file, std::u16string(path_));
  }
  EXPECT_EQ(ReadHostFile(HostFile()), bytes);
}

// A backup may be the user's only copy of what it holds: a second damaged or foreign file is kept
// under the next free name, never over the first.
TEST_F(DamagedSettingsFile, ASecondDamageKeepsTheFirstBackup) {
  const struct {
    const char* what;
    std::string first, second;
  } cases[] = {
      {"damaged records", Replaced(sound_, "<object:One,", "Xobject:One,"), Replaced(sound_, "<object:Two,", "Xobject:Two,")},
      {"files without version", "<object:cfgobj,type:null,len:0,childobjs:0>\nfirst\n<endobj>\n",
       "<object:cfgobj,type:null,len:0,childobjs:0>\nsecond\n<endobj>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stage();
    Write(c.first);
    ASSERT_TRUE(SettingsFile_Prepare());
    Write(c.second);
    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_EQ(ReadHostFile(HostFile() + ".bak"), c.first);
    EXPECT_EQ(ReadHostFile(HostFile() + ".bak2"), c.second);
  }
}

// Damages repaired before the Basic page shows the first (start-up runs in print jobs too): the
// user is told of all, every file kept aside and every record lost. An empty file is damage too,
// and said so.
TEST_F(DamagedSettingsFile, RepairsNotYetToldAreToldTogether) {
  const std::u16string bak = std::u16string(path_) + u".bak";
  Write(Shortened(sound_, "One"));
  ASSERT_TRUE(SettingsFile_Prepare());
  Write(Shortened(ReadHostFile(HostFile()), "Two"));
  ASSERT_TRUE(SettingsFile_Prepare());
  // The version record damaged too: the file is salvaged all the same.
  Write(Replaced(ReadHostFile(HostFile()), "<object:version,", "<object:version#"));
  ASSERT_TRUE(SettingsFile_Prepare());
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kRepaired);
  EXPECT_EQ(notice.Files(), (std::vector<std::u16string>{bak, bak + u"2", bak + u"3"}));
  EXPECT_EQ(notice.lost, (std::vector<std::u16string>{u"One", u"Two"}));
  EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(Readable(), (std::set<std::u16string>{u"Memo,type:A4", u"Three", u"Card", u"Mark"}));
}

// A repair not yet told, then the file begun afresh (it lost its version, and so is no file of
// this DLL's): both are told, from the new file.
TEST_F(DamagedSettingsFile, ARepairNotYetToldOutlivesAFileBegunAfresh) {
  const std::u16string bak = std::u16string(path_) + u".bak";
  Write(Shortened(sound_, "One"));
  ASSERT_TRUE(SettingsFile_Prepare());
  {
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path_);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(h.CfgFile_RemoveChild(f->root, u"version"));
    ASSERT_TRUE(h.CfgFile_Save(f));
    h.CfgFile_Close(f);
  }
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(GetFileAttributesW((bak + u"2").c_str()) != INVALID_FILE_ATTRIBUTES, true);  // the file without version
  EXPECT_EQ(Readable(), std::set<std::u16string>{});
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  // The file set aside is told with the repair: its settings start afresh.
  EXPECT_EQ(notice.kind, CfgRepairNotice::kSetAside);
  EXPECT_EQ(notice.Files(), (std::vector<std::u16string>{bak, bak + u"2"}));
  EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"One"});
  EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
}

// A repair not yet told, then a damage that leaves the file as it is: both are told, each time.
TEST_F(DamagedSettingsFile, ARepairNotYetToldIsToldWithAFileLeftAsItIs) {
  const std::u16string bak = std::u16string(path_) + u".bak";
  Write(Shortened(sound_, "One"));
  ASSERT_TRUE(SettingsFile_Prepare());
  const std::string repaired = ReadHostFile(HostFile());
  const size_t favoritesEnd = repaired.find("<endobj>\n<endobj>\n<object:cursetting,") + 18;
  Write(Unplaceable(repaired, favoritesEnd));
  ASSERT_TRUE(SettingsFile_Prepare());
  for (int time = 0; time < 2; ++time) {
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.kind, CfgRepairNotice::kLeftAsItIs);
    EXPECT_EQ(notice.Files(), (std::vector<std::u16string>{bak, path_}));
    EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"One"});
  }
}

// With every backup name taken the damaged file is left as it is, and the user is told that the
// backups are full (not to remove a file whose records can still be read).
TEST_F(DamagedSettingsFile, FullBackupsAreSaid) {
  const std::string damaged = Shortened(sound_, "Two");
  Write(damaged);
  FillBackups();
  EXPECT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile()), damaged);
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kBackupsFull);
  EXPECT_EQ(notice.file, std::u16string(path_));
  EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"Two"});
  std::filesystem::remove(HostFile() + ".bak57");
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kLeftAsItIs);
}

// A file left as it is for another reason than the backups (records that cannot be placed) is told
// so, whatever number of backups lies beside it.
TEST_F(DamagedSettingsFile, AFileLeftAsItIsIsToldWhy) {
  const std::string bytes = Unplaceable(sound_, PayloadEnd("Three", 6120) + 18);
  Write(bytes);
  FillBackups();
  EXPECT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile()), bytes);
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kLeftAsItIs);
}

// The fields after a container's name overwritten, or cut out, to its line's end: the next
// line's header is read from its own line alone, its record under its own name; what was lost of
// the container's header is told as a count at most, never as a setting of another's name.
TEST_F(DamagedSettingsFile, AHeaderNameIsReadFromItsOwnLineOnly) {
  for (const char* box : {"savesetting", "cursetting", "cuspapersetting", "watermarksetting"}) {
    const size_t header = sound_.find(std::string("<object:") + box + ",");
    ASSERT_NE(header, std::string::npos) << box;
    const size_t fields = header + 8 + strlen(box);
    const size_t lineEnd = sound_.find('\n', fields);
    for (bool cut : {false, true}) {
      SCOPED_TRACE(std::string(box) + (cut ? ", 24 bytes cut" : ", fields overwritten"));
      std::string bytes = sound_;
      if (cut)
        bytes.erase(fields, 24);
      else
        bytes.replace(fields, lineEnd - fields, std::string(lineEnd - fields, '#'));
      RemoveBackups();
      Write(bytes);
      ASSERT_TRUE(SettingsFile_Prepare());
      EXPECT_EQ(Readable(), All());
      for (const std::u16string& name : Names(favorites_)) EXPECT_EQ(name.find(u'\n'), std::u16string::npos);
      CfgRepairNotice notice;
      ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
      for (const std::u16string& name : notice.lost) EXPECT_EQ(name, u"");
      EXPECT_EQ(notice.recovered, std::vector<std::u16string>{});
    }
  }
}

// The first sector and the one holding the end of the last favourite and the current settings'
// headers zeroed: the favourites untouched stay favourites (their size says which store's they
// are, and the current settings hold one record at most), and every favourite lost is told, the
// one whose header is left by name, whatever container the damage left it in.
TEST_F(DamagedSettingsFile, TwoLostSectorsMisplaceNoFavoriteAndHideNoLoss) {
  const size_t current = sound_.find("<object:cursetting,");
  ASSERT_NE(current, std::string::npos);
  const size_t sector = current / 512 * 512;
  const size_t three = sound_.find("<object:Three,");
  ASSERT_LT(three, sector);  // the header of the last favourite is left, its payload's end not
  std::string bytes = sound_;
  bytes.replace(0, 512, 512, '\0');
  bytes.replace(sector, 512, 512, '\0');
  Write(bytes);
  ASSERT_TRUE(SettingsFile_Prepare());
  const std::set<std::u16string> readable = Readable();
  for (const char16_t* untouched : {u"Two", u"Memo,type:A4", u"Card", u"Mark"}) EXPECT_TRUE(readable.count(untouched)) << winplat::to_utf8(untouched);
  EXPECT_TRUE(Names(favorites_).count(u"Two"));
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  // Three by name (lost, or kept with its payload's end zeroed and to be checked), One (its
  // header zeroed) at least counted.
  std::string told;
  for (const std::u16string& name : notice.lost) told += "[" + winplat::to_utf8(name) + "]";
  for (const std::u16string& name : notice.recovered) told += "(" + winplat::to_utf8(name) + ")";
  EXPECT_TRUE(std::find(notice.lost.begin(), notice.lost.end(), u"Three") != notice.lost.end() ||
              std::find(notice.recovered.begin(), notice.recovered.end(), u"Three") != notice.recovered.end())
      << told;
  EXPECT_NE(std::find(notice.lost.begin(), notice.lost.end(), u""), notice.lost.end()) << told;
  // Nothing of another store's listed as a favourite, and the favourites kept load.
  for (const std::u16string& name : Names(favorites_)) {
    auto ctx = DefaultContext();
    EXPECT_TRUE(favorites_.Get(name.c_str(), ctx.get(), 0)) << winplat::to_utf8(name);
  }
}

// The closing line after a favourite short of its line feed, or of its ">": it ends before the
// next header, whose favourite is read whole.
TEST_F(DamagedSettingsFile, AClosingLineShortOfAByteEndsBeforeTheNextHeader) {
  const size_t oneEnd = PayloadEnd("One", 6120);
  for (const size_t lost : {size_t{8}, size_t{7}}) {  // the line feed, the ">"
    SCOPED_TRACE(lost == 8 ? "line feed" : "\">\"");
    RemoveBackups();
    Write(std::string(sound_).erase(oneEnd + lost, 1));
    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_EQ(Readable(), All());
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.lost, std::vector<std::u16string>{});
  }
}

// The scan source's settings file in this file's place: another store's parameters, none of its
// records this store's. It is kept aside whole and a new file begun, and the user is told; no
// favourite is listed that the store cannot load.
TEST_F(DamagedSettingsFile, AnotherStoresFileIsSetAsideAndTold) {
  const std::string setting(652, 'S');
  const std::string scan = "<object:cfgobj,type:null,len:0,childobjs:2>\n"
                           "<object:version,type:string,len:6,childobjs:0>2.0.1\0<endobj>\n"s
                           "<object:ScanParam,type:null,len:0,childobjs:3>\n"
                           "<object:savesetting,type:null,len:0,childobjs:2>\n"
                           "<object:S1,type:binary,len:652,childobjs:0>" + setting + "<endobj>\n"
                           "<object:S2,type:binary,len:652,childobjs:0>" + setting + "<endobj>\n<endobj>\n"
                           "<object:cursetting,type:null,len:0,childobjs:1>\n"
                           "<object:S1,type:binary,len:652,childobjs:0>" + setting + "<endobj>\n<endobj>\n"
                           "<object:cuspapersetting,type:null,len:0,childobjs:0>\n<endobj>\n<endobj>\n<endobj>\n";
  Write(scan);
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile() + ".bak"), scan);
  EXPECT_EQ(Names(favorites_), std::set<std::u16string>{});
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.kind, CfgRepairNotice::kSetAside);
  EXPECT_EQ(notice.file, std::u16string(path_) + u".bak");
  // The next start finds its own file.
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
}

// Two bytes of a favourite's header garbled where its name begins or ends: the favourite is kept
// under the name as read, and named in the notice as recovered (its name may be damaged), so that
// the user can find and rename it; nothing is said to be lost of it.
TEST_F(DamagedSettingsFile, ARecordFromADamagedHeaderIsToldAsRecovered) {
  const struct {
    const char* from;
    const char* to;
    const char16_t* kept;
  } cases[] = {{"<object:One,", "<objectXXne,", u"Xne"}, {"<object:One,type", "<object:OnXXtype", u"OnX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    RemoveBackups();
    Write(Replaced(sound_, c.from, c.to));
    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_TRUE(Names(favorites_).count(c.kept));
    auto ctx = DefaultContext();
    EXPECT_TRUE(favorites_.Get(c.kept, ctx.get(), 0));
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.recovered, std::vector<std::u16string>{c.kept});
    EXPECT_EQ(notice.lost, std::vector<std::u16string>{});
  }
}

// A favourite bears a container's name and its header is then damaged: its kind and size say what
// it is, its name does not, and the favourites after it stay favourites. One whose header's ">"
// and first payload byte were garbled is kept only as a record its store loads, else told lost.
TEST_F(DamagedSettingsFile, ARecordIsToldByItsKindAndSizeNotItsName) {
  auto ctx = DefaultContext();
  ASSERT_TRUE(favorites_.Delete(u"Two"));
  ASSERT_TRUE(favorites_.Save(u"cursetting", ctx.get(), 0));
  for (const std::u16string& name : {u"Two"s, u"Last"s}) ASSERT_TRUE(favorites_.Save(name.c_str(), ctx.get(), 0));
  const std::string sound = ReadHostFile(HostFile());
  const std::string header = "<object:cursetting,type:binary,len:6120,childobjs:0>";
  Write(Replaced(sound, header, "<object:cursetting,type:binary,len:XXXX,childobjs:0>"));
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(Names(favorites_), (std::set<std::u16string>{u"One", u"Memo,type:A4", u"Three", u"Two", u"Last"}));
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.lost, std::vector<std::u16string>{u"cursetting"});

  RemoveBackups();
  const size_t at = sound.find(header) + header.size() - 1;
  std::string garbled = sound;
  garbled.replace(at, 2, "XX");
  Write(garbled);
  ASSERT_TRUE(SettingsFile_Prepare());
  for (const std::u16string& name : Names(favorites_)) EXPECT_TRUE(favorites_.Get(name.c_str(), ctx.get(), 0)) << winplat::to_utf8(name);
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  const bool told = std::find(notice.lost.begin(), notice.lost.end(), u"cursetting") != notice.lost.end() ||
                    std::find(notice.recovered.begin(), notice.recovered.end(), u"cursetting") != notice.recovered.end();
  EXPECT_TRUE(told);
}

// A favourite written twice with other contents: the later copy is kept, and the user is told
// that the earlier one was lost and that the one kept is to be checked (which of the two the
// damage changed cannot be told); but where only the later copy shows damage (bytes in place of
// its closing line), the earlier one, sound, is kept, and the later one is told lost.
TEST_F(DamagedSettingsFile, AnEarlierCopyWithOtherContentsIsToldLost) {
  const size_t one = sound_.find("<object:One,");
  const size_t two = sound_.find("<object:Two,");
  const size_t three = sound_.find("<object:Three,");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(three, std::string::npos);
  const std::string twoPayload = sound_.substr(sound_.find('>', two) + 1, 6120);
  const std::string threePayload = sound_.substr(sound_.find('>', three) + 1, 6120);
  const std::string copy = "<object:One,type:binary,len:6120,childobjs:0>";
  const struct {
    const char* what;
    std::string again;  // One again after itself
    std::vector<std::u16string> lost;
  } cases[] = {
      {"holding Two's settings", copy + twoPayload + "<endobj>\n", {u"One"}},
      {"holding Three's settings, zeros in place of its closing line", copy + threePayload + std::string(9, '\0'), {u"One", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stage();
    std::string bytes = sound_;
    bytes.insert(two, c.again);
    Write(bytes);
    ASSERT_TRUE(SettingsFile_Prepare());
    // Every favourite holds its own settings.
    EXPECT_EQ(Readable(), All());
    CfgRepairNotice notice;
    ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
    EXPECT_EQ(notice.lost, c.lost);
    EXPECT_EQ(notice.recovered, std::vector<std::u16string>{u"One"});
  }
}

// A container's header whose name was lost, holding nothing, amid the favourites: the repair
// writes no container without a name (what it writes is read back), no favourite moves, and the
// next start finds the file sound.
TEST_F(DamagedSettingsFile, ARepairWritesNoContainerWhoseNameWasLost) {
  const size_t two = sound_.find("<object:Two,");
  ASSERT_NE(two, std::string::npos);
  std::string bytes = sound_;
  bytes.insert(two, "<object:\x01\x02\x03,type:null,len:0,childobjs:0>\n<endobj>\n");
  Write(bytes);
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(Readable(), All());
  // What the repair wrote: the writer's own shape, the four containers and nothing else under the
  // parameters, and no header of a name the writer never writes.
  const std::string repaired = ReadHostFile(HostFile());
  EXPECT_EQ(repaired.find("\x01\x02\x03"), std::string::npos);
  EXPECT_EQ(repaired.find("<object:,"), std::string::npos);
  {
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path_);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->partial);
    CfgObject* params = h.CfgFile_FindChild(f->root, u"UIParam");
    ASSERT_NE(params, nullptr);
    std::vector<std::string> boxes;
    for (const CfgObject* box : params->children) boxes.push_back(box->name);
    EXPECT_EQ(boxes, (std::vector<std::string>{"savesetting", "cursetting", "cuspapersetting", "watermarksetting"}));
    h.CfgFile_Close(f);
  }
  CfgRepairNotice notice;
  ASSERT_TRUE(SettingsFile_TakeDamageNotice(&notice));
  EXPECT_EQ(notice.lost, std::vector<std::u16string>{});
  const std::string told = ReadHostFile(HostFile());
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile()), told);
  EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
}

// A favourite may bear a container's name: it is a record, never taken for a container.
TEST_F(DamagedSettingsFile, FavoritesNamedLikeContainersStayFavorites) {
  auto ctx = DefaultContext();
  for (LPCWSTR name : {u"cursetting", u"UIParam", u"savesetting", u"version"}) ASSERT_TRUE(favorites_.Save(name, ctx.get(), 0));
  const std::string bytes = ReadHostFile(HostFile());
  ASSERT_TRUE(SettingsFile_Prepare());
  EXPECT_EQ(ReadHostFile(HostFile()), bytes);  // not damaged: nothing to repair
  CfgRepairNotice notice;
  EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
  for (LPCWSTR name : {u"cursetting", u"UIParam", u"savesetting", u"version"}) EXPECT_TRUE(favorites_.Get(name, ctx.get(), 0));
  EXPECT_TRUE(favorites_.SaveCurrent(u"cur2", ctx.get()));
  EXPECT_EQ(Readable(), All());
}

// A save killed at any of its writes leaves the old file or the new one, and its temporary file
// goes with the next operation on the file.
TEST_F(DamagedSettingsFile, ASaveKilledHalfWayLeavesNoTemporaryFile) {
  const std::string old = ReadHostFile(HostFile());
  const auto folder = std::filesystem::path(HostFile()).parent_path();
  crashpoints::ForEachCrashPoint(
      [this] {
        auto ctx = DefaultContext();
        return favorites_.Save(u"New", ctx.get(), 0) != FALSE;
      },
      [&](bool finished) {
        EXPECT_EQ(favorites_.Count(), static_cast<int>(kFavorites.size()) + (finished ? 1 : 0));
        std::vector<std::string> others;
        for (const auto& e : std::filesystem::directory_iterator(folder))
          if (e.path().filename() != "rc8800gdisettings.dat") others.push_back(e.path().filename().string());
        EXPECT_EQ(others, std::vector<std::string>{});
        if (!finished) Write(old);
      });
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
  const std::string before = ReadHostFile(HostFile());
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
  EXPECT_EQ(ReadHostFile(HostFile()), before);
}

// ---- Every damage of each family -----------------------------------------------------------------

namespace {

using settingsdamage::Family;

// The name the stores list a record under: the one favourite saved escaped as it was typed.
std::u16string ListedName(const std::string& name, const std::string& type) {
  return type == "escbinary" && name == "Memo%2Ctype:A4" ? u"Memo,type:A4" : winplat::to_utf16(name);
}

// What a favourite gives a context: its public and private settings.
std::string Settings(const UiContext& ctx) {
  return std::string(reinterpret_cast<const char*>(&ctx.settings.dm), sizeof ctx.settings.dm) +
         std::string(reinterpret_cast<const char*>(&ctx.settings.oem), sizeof ctx.settings.oem);
}

const LPCWSTR kLayoutBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"};

// The settings file under every damage of each family a disk or an editor leaves: for each damaged
// file, opened as a user's session opens it (start-up, the notice the Basic page tells, then every
// store listing and reading its records), every record whose own header and payload are intact
// reads back with its content, in its own container; every record lost is named (when its header
// is whole) or at least counted in the notice, which so never says that every readable setting was
// kept when one was dropped; no store lists another's record or one twice; and a file read only in
// part is never written over unless a backup holds it as it was (settings_damage.h).
class PrintSettingsDamage : public SettingsStoreTest, public ::testing::WithParamInterface<Family> {
 protected:
  void SetUp() override {
    SettingsStoreTest::SetUp();
    empty_ = ReadHostFile(HostFile());
    // Favourites (one under a name the headers hold only escaped), the last settings, custom
    // papers and watermarks, each record unlike the others; no name is two bytes from another.
    auto ctx = DefaultContext();
    for (const char16_t* name : {u"Alpha", u"Memo,type:A4"}) {
      ctx->settings.dm.dmCopies = static_cast<short>(std::char_traits<char16_t>::length(name));
      ASSERT_TRUE(favorites_.Save(name, ctx.get(), 0));
    }
    ctx->settings.dm.dmCopies = 7;
    ASSERT_TRUE(favorites_.SaveCurrent(u"Current", ctx.get()));
    for (int i = 0; i < 2; ++i) {
      CustomPaperRecord paper{};
      paper.Width = 3000 + i;
      paper.PaperId = static_cast<WORD>(290 + i);
      ASSERT_TRUE(papers_.Save(i ? u"Label" : u"Card", &paper, sizeof paper));
      WatermarkData mark{};
      mark.PageWMSize = static_cast<WORD>(40 + i);
      ASSERT_TRUE(watermarks_.Save(i ? u"Secret" : u"Draft", &mark, sizeof mark));
    }
    full_ = ReadHostFile(HostFile());
    store_.file = HostFile();
    store_.dialect = kCfgUiDialect;
    store_.layout = {u"UIParam", kLayoutBoxes, 4};
    store_.listed = ListedName;
    store_.untoldBox = "cursetting";
    store_.startUp = [] { SettingsFile_Prepare(); };
    store_.notice = [] {
      CfgRepairNotice notice;
      settingsdamage::Told told;
      told.told = SettingsFile_TakeDamageNotice(&notice);
      told.lost = notice.lost;
      return told;
    };
    store_.records = [this] { return Records(); };
  }

  // Every record the stores list, by container and name, with what each gives (empty when it
  // cannot be read). The last settings have no store that reads them: they are read as a store
  // reads its container.
  settingsdamage::ReadBack Records() {
    settingsdamage::ReadBack out;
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
    CfgFile* f = h.CfgFile_Open(path_, kCfgUiDialect, nullptr, &store_.layout);
    if (CfgObject* current = f ? h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"cursetting") : nullptr)
      for (const CfgObject* rec : current->children)
        settingsdamage::Add(&out, "cursetting", SettingsSavedName(rec->name, rec->type),
                            rec->len > 0 ? std::string(reinterpret_cast<const char*>(rec->data), static_cast<size_t>(rec->len)) : "");
    h.CfgFile_Close(f);
    return out;
  }

  std::string empty_, full_;
  FavoriteStore favorites_;
  CustomPaperStore papers_;
  WatermarkStore watermarks_;
  settingsdamage::Store store_;
};

}  // namespace

TEST_P(PrintSettingsDamage, KeepsEveryIntactRecordAndTellsEveryLoss) {
  settingsdamage::DamageRun run(store_, full_, empty_);
  run.Run(GetParam());
  RecordProperty("cases", run.cases);
  RecordProperty("storeRuns", run.storeRuns);
}

INSTANTIATE_TEST_SUITE_P(Families, PrintSettingsDamage, ::testing::ValuesIn(settingsdamage::kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return settingsdamage::FamilyName(info.param); });

// ---- Random files under random damage ------------------------------------------------------------

namespace {

using settingscomposer::Rng;

// A name as the store writes it: as it is when the headers hold it, else escaped (the store's own
// rule, which the sample of cases through the stores checks by their listing).
void WrittenName(const std::u16string& name, std::string* written, std::string* type) {
  const std::u16string stored = SettingsRecordName(name.c_str(), type);
  *written = winplat::to_utf8(stored);
}

// The print side's files as the composer makes them, from the record layouts: favourites (the
// settings record checked by its sizes and tag) and the last settings, custom papers, watermarks.
settingscomposer::StoreModel PrintModel() {
  static const LPCWSTR kBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"};
  settingscomposer::StoreModel m;
  m.name = "print";
  m.dialect = kCfgUiDialect;
  m.layout = SettingsFileLayout();
  m.boxes = {"savesetting", "cursetting", "cuspapersetting", "watermarksetting"};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(std::u16string(m.layout.boxes[k]), kBoxes[k]);
  m.storeOf = {0, 0, 1, 2};
  m.most = {16, 1, 16, 16};
  m.untoldBox = 1;
  m.payload = [](size_t box, Rng& rng) {
    if (box == 2) return settingscomposer::PayloadBytes(rng, sizeof(CustomPaperRecord));
    if (box == 3) return settingscomposer::PayloadBytes(rng, sizeof(WatermarkData));
    std::string bytes = settingscomposer::PayloadBytes(rng, sizeof(FavoriteRecord));
    FavoriteRecord* rec = reinterpret_cast<FavoriteRecord*>(bytes.data());
    rec->dm.dmSize = XPSDM_PUBLIC_SIZE;
    rec->dm.dmDriverExtra = XPSDM_PRIVATE_SIZE;
    rec->oem.Tag = OEMDEV_TAG;
    return bytes;
  };
  m.nameTaken = [](const std::u16string& name) { return !name.empty() && name.size() <= SETTINGS_RECORD_NAME_MAX; };
  m.write = WrittenName;
  m.listed = [](const std::string& written, const std::string& type) { return SettingsSavedName(written.c_str(), type.c_str()); };
  m.loads = [](size_t box, const std::string&, const std::string& payload) {
    if (box == 2) return payload.size() == sizeof(CustomPaperRecord);
    if (box == 3) return payload.size() == sizeof(WatermarkData);
    if (payload.size() != sizeof(FavoriteRecord)) return false;
    FavoriteRecord rec;
    memcpy(&rec, payload.data(), sizeof rec);
    return rec.dm.dmSize == XPSDM_PUBLIC_SIZE && rec.dm.dmDriverExtra == XPSDM_PRIVATE_SIZE && rec.oem.Tag == OEMDEV_TAG;
  };
  m.savedName = SettingsSavedName;
  m.versionMustMatch = false;
  return m;
}

class PrintSettingsComposer : public PrintSettingsDamage {};

}  // namespace

// Random files of the print side's stores, each damaged 1 to 3 times at random: the rule holds in
// every case (settings_composer.h), read as a session reads the file; a sample of the cases goes
// through the stores' own start-up, notice and listing, which must do what the reading says, keep
// the damaged file aside, and leave a file the next start finds sound. scripts/salvage-seeds.sh
// runs a million seeds.
TEST_F(PrintSettingsComposer, NoDamageLosesAnIntactRecordOrTellsLessThanWasLost) {
  const settingscomposer::StoreModel model = PrintModel();
  settingscomposer::RunStoreSeeds(
      model, 1500, HostFile(),
      [&](const settingscomposer::Sound&, const settingscomposer::Damaged& damaged, const settingscomposer::Reading& reading,
          CfgStart start) {
        std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << damaged.bytes;
        SettingsFile_Prepare();
        const std::string after = ReadHostFile(HostFile());
        if (start == CfgStart::kLeave || start == CfgStart::kUse) {
          EXPECT_EQ(after, damaged.bytes) << "the file was written";
        } else {
          EXPECT_EQ(ReadHostFile(HostFile() + ".bak"), damaged.bytes) << "the damaged file was not kept aside";
        }
        CfgRepairNotice notice;
        EXPECT_EQ(SettingsFile_TakeDamageNotice(&notice) != FALSE, reading.told);
        EXPECT_EQ(notice.lost, reading.lost);
        EXPECT_EQ(notice.recovered, reading.recovered);
        // The stores list what the reading kept, and load each.
        std::set<std::pair<std::string, std::u16string>> listed, kept;
        for (const auto& [key, content] : Records()) {
          listed.insert(key);
          // Damage inside a payload that leaves the format's lines as written reads as a sound
          // file: nothing but the store's own check sees it, when the record is used.
          EXPECT_TRUE(!content.empty() || !reading.told) << key.first << " lists a record it cannot load";
        }
        for (const settingscomposer::Reading::Kept& k : reading.kept)
          if (!reading.setAside) kept.insert({model.boxes[k.box], k.name});
        EXPECT_EQ(listed, kept);
        // The next start finds nothing to repair or tell.
        if (start != CfgStart::kLeave) {
          const std::string repaired = ReadHostFile(HostFile());
          SettingsFile_Prepare();
          EXPECT_EQ(ReadHostFile(HostFile()), repaired);
          EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
        }
      },
      // Seeds that once failed: a container's header whose damaged line ran on into the next
      // record's header (123367, 125994); what was left of a record lost between another's
      // payload and its closing line (112380); a watermark's header written twice, its copy's
      // name then changed into another the store takes, which nothing can see (123000).
      {112380, 123000, 123367, 125994});
}

// A first start on a full drive writes nothing: no file is left where there was none, and the next
// start begins the file as the first one would have, with nothing to tell. A file of no bytes (as
// an earlier release's failed first start left) is no file either: no damage to keep or to tell.
TEST_F(SettingsStoreTest, AFirstStartOnAFullDriveLeavesNoFile) {
  const std::string prepared = ReadHostFile(HostFile());
  const auto others = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(HostFile()).parent_path()))
      if (e.path().filename() != "rc8800gdisettings.dat") names.push_back(e.path().filename().string());
    return names;
  };
  ASSERT_TRUE(DeleteFileW(path_));
  winplat::set_file_step_hook(crashpoints::DiskFull);
  EXPECT_FALSE(SettingsFile_Prepare());
  EXPECT_EQ(FavoriteStore().Count(), 0);
  winplat::set_file_step_hook(nullptr);
  EXPECT_EQ(GetFileAttributesW(path_), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(others(), std::vector<std::string>{});

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start ? "a file of no bytes" : "no file");
    if (start) std::ofstream(HostFile(), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(SettingsFile_Prepare());
    EXPECT_EQ(ReadHostFile(HostFile()), prepared);
    EXPECT_EQ(others(), std::vector<std::string>{});
    CfgRepairNotice notice;
    EXPECT_FALSE(SettingsFile_TakeDamageNotice(&notice));
  }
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
