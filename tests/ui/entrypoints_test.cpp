// The entry points' helpers: page controllers per thread, the message formatter, the job record
// query, the XPS converter's adjustments and the removal of the user's settings file.
#include <windows.h>
#include <winddiui.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devmode.h"
#include "langres.h"
#include "pagecontrollers.h"
#include "propsheets.h"
#include "queries.h"
#include "settingsstore.h"
#include "trace.h"
#include "uicontext.h"
#include "ui_test_util.h"

namespace {

const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// A controller that counts its destruction.
struct Counted : PageController {
  std::atomic<int>* destroyed;
  explicit Counted(std::atomic<int>* d) : destroyed(d) {}
  ~Counted() override { ++*destroyed; }
};

const int kAllSlots[] = {0, 1, 2, 3, 4, 9, 11, 14};

void FillSlots(std::atomic<int>* destroyed) {
  for (int slot : kAllSlots) ASSERT_TRUE(SetThreadPageController(slot, new Counted(destroyed)));
}

// A thread whose id agrees with another's modulo 512 has a row of its own: its DESTROY frees
// only its own page controllers, and the slot it keeps (the device dialogs') stays.
TEST(PageControllers, ThreadsWhoseIdsShareTheLowBitsKeepTheirOwn) {
  std::atomic<int> mine{0}, theirs{0};
  FillSlots(&mine);
  const DWORD me = GetCurrentThreadId();
  bool found = false;
  for (int attempt = 0; attempt < 20000 && !found; ++attempt) {
    std::thread t([&] {
      if (GetCurrentThreadId() % 512 != me % 512 || GetCurrentThreadId() == me) return;
      found = true;
      FillSlots(&theirs);
      ReleaseThreadPageControllers();
      EXPECT_EQ(theirs.load(), 7);  // slots 0 to 4, 9 and 11
      EXPECT_NE(GetThreadPageController(PAGE_SLOT_DEVICE_DIALOG), nullptr);
      SetThreadPageController(PAGE_SLOT_DEVICE_DIALOG, nullptr);
      EXPECT_EQ(theirs.load(), 8);
    });
    t.join();
  }
  if (!found) GTEST_SKIP() << "no thread id met this thread's modulo 512";
  EXPECT_EQ(mine.load(), 0);
  for (int slot : kAllSlots) EXPECT_NE(GetThreadPageController(slot), nullptr) << slot;
  ReleaseThreadPageControllers();
  EXPECT_EQ(mine.load(), 7);
  SetThreadPageController(PAGE_SLOT_DEVICE_DIALOG, nullptr);
  EXPECT_EQ(mine.load(), 8);
  EXPECT_EQ(ThreadPageControllerRows(), 0u);
}

// Two threads filling their page slots and destroying their sheets at once: each DESTROY frees
// exactly its own thread's controllers.
TEST(PageControllers, TwoThreadsOpenAndDestroyAtOnce) {
  std::atomic<int> destroyed[2] = {0, 0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 500; ++round) {
        for (int slot : {0, 1, 2, 3, 4, 9, 11}) SetThreadPageController(slot, new Counted(&destroyed[i]));
        EXPECT_NE(GetThreadPageController(PAGE_SLOT_WATERMARK), nullptr);
        // The document sheet's DESTROY, on a sheet whose context is already gone.
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.Reason = PROPSHEETUI_REASON_DESTROY;
        EXPECT_EQ(DocumentPropertySheets(&info, TRUE), 1);
        EXPECT_EQ(GetThreadPageController(PAGE_SLOT_WATERMARK), nullptr);
        EXPECT_EQ(destroyed[i].load(), 7 * (round + 1));
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(ThreadPageControllerRows(), 0u);
}

TEST(FormatMessageText, ExpandsEachFormat) {
  winplat::FreshRoot root(true);
  HMODULE lib = LoadLibraryW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  ASSERT_NE(lib, nullptr);
  const std::u16string favourite = u"Default Settings";  // text 202
  struct Row {
    const char16_t* format;
    size_t cch;
    std::u16string expected;
    DWORD needed;
  };
  const Row rows[] = {
      {u"a%!b", 100, u"a" + favourite + u"b", static_cast<DWORD>(favourite.size() + 3)},
      {u"[%!]", 100, u"[]", 3},  // a text the library lacks inserts nothing
      {u"%s|%s", 100, u"tray| ", 7},
      {u"%c%c", 100, u"ok", 3},
      {u"%d %u %x %X", 100, u"-5 4294967295 beef BEEF", 24},
      {u"%q%%", 100, u"q%", 3},  // any other character comes without its "%"
      {u"100%", 100, u"100%", 5},  // a "%" at the end stands for itself
      {u"%", 100, u"%", 2},
      {u"abcdef", 4, u"abc", 7},  // cut at the buffer, always terminated
      {u"%d", 1, u"", 3},
  };
  const WCHAR* tray = u"tray";
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.format, r.format + std::char_traits<char16_t>::length(r.format)));
    std::vector<WCHAR> buf(r.cch + 4, u'#');
    DWORD needed = 0;
    const std::u16string f = r.format;
    int n;
    if (f == u"a%!b") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, 202);
    else if (f == u"[%!]") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, 9999);
    else if (f == u"%s|%s") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, tray, nullptr);
    else if (f == u"%c%c") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, u'o', u'k');
    else if (f == u"%d %u %x %X") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, -5, -1, 0xBEEF, 0xBEEF);
    else if (f == u"%d") n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format, 42);
    else n = FormatMessageText(lib, buf.data(), r.cch, &needed, r.format);
    EXPECT_EQ(std::u16string(buf.data()), r.expected);
    EXPECT_EQ(n, static_cast<int>(r.expected.size()));
    EXPECT_EQ(needed, r.needed);
    EXPECT_EQ(buf[r.cch], u'#');  // nothing written past the buffer
  }
  FreeLibrary(lib);
}

TEST(TraceLine, WritesLinesOfLevelTwoAndAboveCutTo1023Characters) {
  winplat::clear_debug_output();
  TraceLine(1, "quiet %d\n", 1);
  TraceLine(2, "shown %d\n", 2);
  TraceLine(3, "%s", std::string(1500, 'x').c_str());
  const std::vector<std::string> lines = winplat::take_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "shown 2\n");
  EXPECT_EQ(lines[1], std::string(1023, 'x'));
}

std::vector<BYTE> DefaultRecord() {
  std::vector<BYTE> v(XPSDM_SIZE);
  auto* x = reinterpret_cast<XPSDEVMODE*>(v.data());
  EXPECT_EQ(FillDefaultDevmode(&x->dm, u"Tavrel RC8800 Series"), S_OK);
  EXPECT_EQ(FillDefaultOemDev(&x->oem, u"Tavrel RC8800 Series"), S_OK);
  return v;
}

TEST(DevQueryPrintEx, AnswersWhetherTheJobsRecordPrints) {
  winplat::FreshRoot root(true);
  HMODULE lib = LoadLibraryW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  SetProcessLanguageLibrary(lib);
  WCHAR expected[512];
  const int expectedLength = LoadResString(lib, 207, expected, ARRAYSIZE(expected));
  ASSERT_GT(expectedLength, 20);
  FreeLibrary(lib);

  std::vector<BYTE> good = DefaultRecord();
  std::vector<BYTE> short216 = good;
  reinterpret_cast<DEVMODEW*>(short216.data())->dmSize = 216;
  struct Row {
    const char* what;
    WORD level;
    DEVMODEW* dm;
    DWORD cchError;
    BOOL answer;
    bool text;
  };
  const Row rows[] = {
      {"level 0", 0, reinterpret_cast<DEVMODEW*>(good.data()), 512, FALSE, false},
      {"no record", 1, nullptr, 512, TRUE, false},
      {"the driver's default record", 1, reinterpret_cast<DEVMODEW*>(good.data()), 512, TRUE, false},
      {"a public part of 216 bytes", 1, reinterpret_cast<DEVMODEW*>(short216.data()), 512, FALSE, true},
      {"the same with a short buffer", 1, reinterpret_cast<DEVMODEW*>(short216.data()), 10, FALSE, true},
  };
  EXPECT_FALSE(QueryJobRecordPrints(nullptr));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<WCHAR> error(520, u'#');
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = r.level;
    info.pDevMode = r.dm;
    info.pszErrorStr = error.data();
    info.cchErrorStr = r.cchError;
    EXPECT_EQ(QueryJobRecordPrints(&info), r.answer);
    if (!r.text) {
      EXPECT_EQ(error[0], u'#');
      continue;
    }
    EXPECT_EQ(info.cchNeeded, static_cast<DWORD>(expectedLength + 1));
    EXPECT_EQ(std::u16string(error.data()), std::u16string(expected).substr(0, r.cchError - 1));
    EXPECT_EQ(error[r.cchError], u'#');
  }
  ReleaseProcessUiState();
}

// The converter's adjustments: four values in micrometres for the imageable area, compression 0,
// 600 dots per inch only when the record leaves the quality to the driver.
TEST(MxdcGetPDEVAdjustment, AnswersTheThreeProperties) {
  winplat::FreshRoot root(true);
  const bool a4 = IsA4Country();
  const LONG countryWidth = a4 ? 206000 : 211900, countryHeight = a4 ? 293000 : 275400;
  struct Row {
    const char* what;
    short paper;
    short quality;
    bool withRecord;
    DWORD areaBytes;
    HRESULT answer;
    LONG area[4];  // all 0: left unanswered
    LONG compression, dpi;  // -1: left unanswered
  };
  const Row rows[] = {
      {"A4", DMPAPER_A4, -4, true, 16, S_OK, {4000, 4000, 206000, 293000}, 0, 600},
      {"Letter", DMPAPER_LETTER, 0, true, 16, S_OK, {4000, 4000, 211900, 275400}, 0, 600},
      {"a set quality", DMPAPER_A4, 600, true, 16, S_OK, {4000, 4000, 206000, 293000}, 0, -1},
      {"an unknown paper", 500, -1, true, 16, S_OK, {4000, 4000, countryWidth, countryHeight}, 0, 600},
      {"a custom paper without a private part", 300, -1, true, 16, S_OK, {4000, 4000, countryWidth, countryHeight},
       0, 600},
      {"an area of 20 bytes ends the walk", DMPAPER_A4, -1, true, 20, E_NOTIMPL, {0, 0, 0, 0}, -1, -1},
      {"no record ends the walk at the area", DMPAPER_A4, -1, false, 16, E_NOTIMPL, {0, 0, 0, 0}, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<BYTE> record = DefaultRecord();
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmSize = XPSDM_PUBLIC_SIZE;
    dm->dmDriverExtra = 0;  // the public part alone
    dm->dmPaperSize = r.paper;
    dm->dmPrintQuality = r.quality;
    LONG area[5] = {0, 0, 0, 0, 0};
    WCHAR names[4][32] = {u"MxdcImageableArea", u"SomethingElse", u"MxdcImageCompressionType", u"MxdcDotsPerInch"};
    PrintNamedProperty props[4] = {};
    for (int i = 0; i < 4; ++i) props[i].propertyName = names[i];
    props[0].propertyValue.ePropertyType = kPropertyTypeBuffer;
    props[0].propertyValue.value.propertyBlob.cbBuf = r.areaBytes;
    props[0].propertyValue.value.propertyBlob.pBuf = area;
    props[1].propertyValue.ePropertyType = kPropertyTypeInt32;
    props[1].propertyValue.value.propertyInt32 = -1;
    props[2].propertyValue.ePropertyType = kPropertyTypeInt32;
    props[2].propertyValue.value.propertyInt32 = -1;
    props[3].propertyValue.ePropertyType = kPropertyTypeInt32;
    props[3].propertyValue.value.propertyInt32 = -1;
    PrintPropertiesCollection c{4, props};
    EXPECT_EQ(AnswerPdevAdjustment(r.withRecord ? XPSDM_PUBLIC_SIZE : 0, r.withRecord ? dm : nullptr, sizeof c, &c),
              r.answer);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(area[i], r.area[i]) << i;
    EXPECT_EQ(area[4], 0);
    EXPECT_EQ(props[1].propertyValue.value.propertyInt32, -1);  // other names are skipped
    EXPECT_EQ(props[2].propertyValue.value.propertyInt32, r.compression);
    EXPECT_EQ(props[3].propertyValue.value.propertyInt32, r.dpi);
  }
  // A record whose header claims more than the caller's size counts as none.
  std::vector<BYTE> record = DefaultRecord();
  auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
  dm->dmPrintQuality = -1;
  WCHAR name[] = u"MxdcDotsPerInch";
  PrintNamedProperty p{};
  p.propertyName = name;
  p.propertyValue.ePropertyType = kPropertyTypeInt32;
  PrintPropertiesCollection c{1, &p};
  EXPECT_EQ(AnswerPdevAdjustment(XPSDM_SIZE - 1, dm, sizeof c, &c), E_NOTIMPL);
  EXPECT_EQ(AnswerPdevAdjustment(XPSDM_SIZE, dm, sizeof c, &c), S_OK);
  EXPECT_EQ(p.propertyValue.value.propertyInt32, 600);
  EXPECT_EQ(AnswerPdevAdjustment(XPSDM_SIZE, dm, sizeof c, nullptr), E_NOTIMPL);
}

// With the private part a custom paper is sized from the user's custom paper store: a stored id of
// 288..319 gives its size, an id not stored the A4 size even in a Letter country; ids outside that
// range that are no standard paper get the country's paper.
TEST(MxdcGetPDEVAdjustment, CustomPapersWithThePrivatePart) {
  winplat::FreshRoot root(true);
  winplat::set_root_setting("Country", "1");  // a Letter country, so that A4 stands apart from it
  ASSERT_FALSE(IsA4Country());
  const LONG countryWidth = 211900, countryHeight = 275400;
  ASSERT_TRUE(SettingsFile_Prepare());
  CustomPaperStore store;
  const struct {
    const char16_t* name;
    WORD width, height;
    DWORD id;
  } stored[] = {{u"Card", 3000, 4000, 0x10000 | 288}, {u"Long", 5100, 8400, 319}, {u"Beyond", 3000, 4000, 320}};
  for (const auto& p : stored) {
    CustomPaperRecord r{};
    r.Width = p.width;
    r.Height = p.height;
    std::u16string(p.name).copy(r.Name, ARRAYSIZE(r.Name) - 1);
    r.PaperId = p.id;
    ASSERT_TRUE(store.Save(p.name, &r, sizeof r));
  }
  const struct {
    const char* what;
    short paper;
    LONG width, height;
  } rows[] = {
      {"a stored custom paper (low 16 bits of its id)", 288, 123000, 165300},
      {"the last custom id", 319, 211900, 351600},
      {"a custom id not stored", 300, 206000, 293000},
      {"a stored id beyond the custom range", 320, countryWidth, countryHeight},
      {"a standard paper", DMPAPER_LETTER, 211900, 275400},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<BYTE> record = DefaultRecord();
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    ASSERT_EQ(dm->dmDriverExtra, XPSDM_PRIVATE_SIZE);
    dm->dmPaperSize = r.paper;
    ImageableAreaQuery q;
    EXPECT_EQ(AnswerPdevAdjustment(XPSDM_SIZE, dm, sizeof q.collection, &q.collection), S_OK);
    EXPECT_EQ(q.Area(), (std::vector<LONG>{4000, 4000, r.width, r.height}));
  }
}

// Removing the driver deletes the settings file of the user who removes it, and only when that
// is the file this process last built: never another user's.
TEST(DriverEvent, DeletesOnlyTheCallersOwnSettingsFile) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(winplat::set_root_setting("UserName", "alice"));
  ASSERT_TRUE(SettingsFile_Prepare());
  WCHAR alice[MAX_PATH];
  LastSettingsFilePath(alice, ARRAYSIZE(alice));
  ASSERT_NE(GetFileAttributesW(alice), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(winplat::set_root_setting("UserName", "bob"));
  EXPECT_FALSE(DeleteOwnSettingsFile());
  EXPECT_NE(GetFileAttributesW(alice), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(SettingsFile_Prepare());
  WCHAR bob[MAX_PATH];
  LastSettingsFilePath(bob, ARRAYSIZE(bob));
  ASSERT_NE(std::u16string(bob), std::u16string(alice));
  EXPECT_TRUE(DeleteOwnSettingsFile());
  EXPECT_EQ(GetFileAttributesW(bob), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(alice), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
