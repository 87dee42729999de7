// The stored watermarks (seeding, numbering, replacing), the built-in records and the face list.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "langres.h"
#include "settingsstore.h"
#include "uicontext.h"
#include "watermarklist.h"
#include "xpsdevmode.h"

namespace {

// Checks the watermark list functions from both sides: what they change is read back through them
// or through WatermarkStore directly. Tests that touch the store declare a winplat::FreshRoot
// first, and the first ListStoredWatermarks call fills the empty store with four records, numbers
// 0 to 3, so user records start at 4. Built-in records are copied into buffers and compared with a
// table or with strings loaded from a language library. The font tests share a fixture holding a
// bare dialog with one combo box, and read the outcome back from that box by window messages.
std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The record starts zeroed, so a name shorter than 32 units stays terminated; a longer one is cut
// after 32. Flag 1 is the value the built-in records with a text or a stamp carry in the table
// below.
WatermarkData Named(const std::u16string& name, WORD index) {
  WatermarkData wm{};
  wm.PageWMIndex = index;
  wm.PageWMFlag = 1;
  for (size_t i = 0; i < name.size() && i < 32; ++i) wm.PageWMName[i] = name[i];
  return wm;
}

TEST(WatermarkList, BuiltInRecordsHoldTheirFields) {
  WatermarkData wm[BUILTIN_WATERMARK_COUNT];
  for (int i = 0; i < BUILTIN_WATERMARK_COUNT; ++i) ASSERT_TRUE(GetBuiltInWatermark(nullptr, i, &wm[i]));
  // Number 6 is one past the last record, wm[5]. The refused call gets wm[0], whose fields are
  // compared below, so a call that fails but still writes to the buffer would be noticed.
  EXPECT_FALSE(GetBuiltInWatermark(nullptr, 6, &wm[0]));
  // One row for each built-in record, indexed by the same i as wm, so a new record needs its row
  // here in number order.
  struct Row {
    WORD flag, size, transparent, scale, offset, word802;
    SHORT angle;
    const char16_t* face;
  };
  const Row rows[] = {{0, 54, 0, 100, 50, 0, 0, u"Arial"},  {1, 114, 1, 0, 50, 1, 45, u"Arial"},
                      {1, 114, 1, 0, 50, 1, 45, u"Arial"},  {1, 54, 1, 0, 50, 1, 0, u"Arial"},
                      {1, 72, 1, 0, 50, 1, 0, u"Arial"},    {2, 72, 1, 100, 0, 1, 0, u""}};
  for (int i = 0; i < BUILTIN_WATERMARK_COUNT; ++i) {
    SCOPED_TRACE(i);
    const WatermarkData& w = wm[i];
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&w);
    EXPECT_EQ(w.PageWMIndex, i);
    EXPECT_EQ(w.PageWMFlag, rows[i].flag);
    EXPECT_EQ(w.PageWMSize, rows[i].size);
    EXPECT_EQ(w.PageWMTransparent, rows[i].transparent);
    EXPECT_EQ(w.PageWMScale, rows[i].scale);
    // The X and Y offsets are equal in each record, so one column serves both.
    EXPECT_EQ(w.PageWMOffsetX, rows[i].offset);
    EXPECT_EQ(w.PageWMOffsetY, rows[i].offset);
    // This word is read by its byte offset, not by a field name, so the check also holds the
    // record to its binary layout.
    EXPECT_EQ(*reinterpret_cast<const WORD*>(bytes + 802), rows[i].word802);
    EXPECT_EQ(w.PageWMAngle, rows[i].angle);
    EXPECT_EQ(std::u16string(w.PageWMTypeface), rows[i].face);
    EXPECT_EQ(w.PageWMPosition, 5);
    EXPECT_EQ(w.PageWMDarkness, 1);
    EXPECT_EQ(w.PageWMColor, 0u);
    // Record 3 alone is a stamp: it has the date and time switched on, and its own text is empty,
    // as checked below.
    EXPECT_EQ(w.PageWMStamp, i == 3 ? 1 : 0);
    EXPECT_EQ(w.PageWMStampDate, i == 3 ? 1 : 0);
    EXPECT_EQ(w.PageWMStampTime, i == 3 ? 1 : 0);
  }
  EXPECT_EQ(std::u16string(wm[1].PageWMName), u"Confidential");
  EXPECT_EQ(std::u16string(wm[1].PageWMText), u"Confidential");
  EXPECT_EQ(std::u16string(wm[2].PageWMText), u"Watermark");
  EXPECT_EQ(std::u16string(wm[3].PageWMName), u"DateAndTime");
  EXPECT_EQ(wm[3].PageWMText[0], 0);
  // The new-watermark templates share one localised name; the text one has it as its text too.
  EXPECT_EQ(std::u16string(wm[4].PageWMName), std::u16string(wm[5].PageWMName));
  EXPECT_EQ(std::u16string(wm[4].PageWMText), std::u16string(wm[4].PageWMName));
  EXPECT_EQ(wm[5].PageWMText[0], 0);
}

// Each copy of a built-in record is in the language of the library it is asked with, whatever an
// earlier call (another window, another language) asked; without a library the English names stay.
TEST(WatermarkList, BuiltInNamesFollowTheLibraryOfEachCall) {
  winplat::FreshRoot root(true);
  const char16_t kFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  struct Case {
    const char16_t* file;  // nullptr: no library
  };
  // Each case follows one with another library or with none, and Arabic comes back after English.
  // A name kept from the previous call would therefore show up in the next case.
  const Case cases[] = {{u"rc8800gdiuiar.dll"}, {u"rc8800gdiuifr.dll"}, {nullptr}, {u"rc8800gdiuienus.dll"},
                        {u"rc8800gdiuiar.dll"}, {nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)) : "none");
    HMODULE lib = c.file ? LoadLibraryW((std::u16string(kFolder) + c.file).c_str()) : nullptr;
    if (c.file) {
      ASSERT_NE(lib, nullptr);
    }
    // These are the names expected without a library; with one, the strings loaded from it replace
    // them.
    WCHAR none[64] = u"[No Watermark]", fresh[64] = u"<New>";
    if (lib) {
      // String 146 names record 0 and string 265 names records 4 and 5. A failed load must stop
      // the test here, or the English names above would be taken as the expected ones.
      ASSERT_GT(LoadLanguageString(lib, 146, none, 32), 0);
      ASSERT_GT(LoadLanguageString(lib, 265, fresh, 32), 0);
    }
    WatermarkData wm[BUILTIN_WATERMARK_COUNT];
    for (int i = 0; i < BUILTIN_WATERMARK_COUNT; ++i) ASSERT_TRUE(GetBuiltInWatermark(lib, i, &wm[i]));
    EXPECT_EQ(std::u16string(wm[0].PageWMName), none);
    EXPECT_EQ(std::u16string(wm[4].PageWMName), fresh);
    EXPECT_EQ(std::u16string(wm[4].PageWMText), fresh);
    EXPECT_EQ(std::u16string(wm[5].PageWMName), fresh);
    WatermarkData def;
    GetDefaultWatermark(lib, &def);
    EXPECT_EQ(std::u16string(def.PageWMName), none);
    if (lib) FreeLibrary(lib);
  }
}

// The store is seeded with the English names whoever opens it first; the list shows entry 0 in the
// language of the process's library, and an entry 0 stored under another language's name is
// stored again under the English one.
TEST(WatermarkList, StoredBuiltInNamesAreEnglishAndShownInTheUsersLanguage) {
  winplat::FreshRoot root(true);
  const char16_t kFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  HMODULE ar = LoadLibraryW((std::u16string(kFolder) + u"rc8800gdiuiar.dll").c_str());
  HMODULE fr = LoadLibraryW((std::u16string(kFolder) + u"rc8800gdiuifr.dll").c_str());
  ASSERT_NE(ar, nullptr);
  ASSERT_NE(fr, nullptr);
  WCHAR arNone[64] = {}, frNone[64] = {};
  ASSERT_GT(LoadLanguageString(ar, 146, arNone, 32), 0);
  ASSERT_GT(LoadLanguageString(fr, 146, frNone, 32), 0);
  // Reads the store beneath the list, so the stored key can be told apart from the name the list
  // shows.
  WatermarkStore store;
  WatermarkData wm{};

  // This setting holds for the whole process, and ListStoredWatermarks takes no library argument,
  // so it has to be set before each listing that should change language.
  SetProcessLanguageLibrary(ar);
  std::vector<WatermarkData> listed = ListStoredWatermarks();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(std::u16string(listed[0].PageWMName), arNone);
  // Records are found by name: the English key exists and the Arabic one does not, although the
  // list has just shown entry 0 in Arabic.
  EXPECT_TRUE(store.Get(u"[No Watermark]", &wm, sizeof wm));
  EXPECT_FALSE(store.Get(arNone, &wm, sizeof wm));

  // The store is not seeded again here; the same stored entry 0 now has to appear under its French
  // name.
  SetProcessLanguageLibrary(fr);
  listed = ListStoredWatermarks();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(std::u16string(listed[0].PageWMName), frNone);

  // A store an earlier version seeded in Arabic.
  ASSERT_TRUE(store.Delete(u"[No Watermark]"));
  // Entry 0 is built with its Arabic name and saved under it while the process library is French,
  // so its key matches neither the English name nor the one to be shown.
  GetBuiltInWatermark(ar, 0, &wm);
  ASSERT_TRUE(store.Save(wm.PageWMName, &wm, sizeof wm));
  listed = ListStoredWatermarks();
  ASSERT_EQ(listed.size(), 4u);
  // Entry 0 is listed once, under the French name.
  const auto isNone = [](const WatermarkData& w) { return w.PageWMIndex == 0; };
  // Entry 0 is looked for by number, as its place in the list may differ after being stored again.
  // A count of 2 would mean that the Arabic entry stayed beside a new one.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), isNone), 1);
  const auto none = std::find_if(listed.begin(), listed.end(), isNone);
  ASSERT_NE(none, listed.end()) << "entry 0 is lost";
  EXPECT_EQ(std::u16string(none->PageWMName), frNone);
  // The listing above must also have changed the store itself: the English key is back and the
  // Arabic one is gone.
  EXPECT_TRUE(store.Get(u"[No Watermark]", &wm, sizeof wm));
  EXPECT_FALSE(store.Get(arNone, &wm, sizeof wm));

  // The process setting is cleared before the libraries are freed, so that it never refers to an
  // unloaded module.
  SetProcessLanguageLibrary(nullptr);
  FreeLibrary(ar);
  FreeLibrary(fr);
}

TEST(WatermarkList, EmptyStoreIsSeededAndNumbersStayInRange) {
  winplat::FreshRoot root;
  const std::vector<WatermarkData> seeded = ListStoredWatermarks();
  ASSERT_EQ(seeded.size(), 4u);
  for (WORD i = 0; i < 4; ++i) EXPECT_EQ(seeded[i].PageWMIndex, i);
  EXPECT_EQ(std::u16string(seeded[1].PageWMName), u"Confidential");
  EXPECT_EQ(ListStoredWatermarks().size(), 4u);  // seeded once
  // Numbers 0 to 3 are taken by the seeded records, so the first free one is 4.
  EXPECT_EQ(NextWatermarkIndex(), 4);

  // Adds W4 to W15, twelve user records, which with the four seeded ones makes sixteen.
  for (WORD i = 4; i <= 15; ++i) {
    const WatermarkData wm = Named(u"W" + Number(i), i);
    ASSERT_TRUE(AddStoredWatermark(&wm));
  }
  WatermarkStore store;
  // Deleting W5 leaves a gap between 4 and 6. The next number must be that 5 and not 16, one past
  // the highest.
  ASSERT_TRUE(store.Delete(u"W5"));
  EXPECT_EQ(NextWatermarkIndex(), 5);

  // A long run of adds and deletes: every new number lies in 4..32, and none is taken twice.
  std::vector<std::u16string> names;
  // Mirrors the names of the user records in the store; W5 is left out because it was deleted
  // above, which leaves eleven.
  for (WORD i = 4; i <= 15; ++i)
    if (i != 5) names.push_back(u"W" + Number(i));
  // Each round adds one record and deletes one, so the store never holds more than twelve user
  // records at once.
  for (int round = 0; round < 100; ++round) {
    const int next = NextWatermarkIndex();
    ASSERT_GE(next, 4);
    ASSERT_LE(next, 32);
    const std::u16string name = u"R" + Number(round);
    const WatermarkData wm = Named(name, static_cast<WORD>(next));
    ASSERT_TRUE(AddStoredWatermark(&wm));
    names.push_back(name);
    // After the push there are twelve names, so rounds 0, 1 and 2 delete positions 0, 7 and 2. As
    // 7 and 12 share no factor, twelve rounds in a row reach every position. The erase below must
    // use the same index, before the size changes.
    ASSERT_TRUE(store.Delete(names[static_cast<size_t>(round * 7) % names.size()].c_str()));
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(round * 7) % names.size()));
    // insert returns false in second when the number is already in the set, so two records sharing
    // a number fail the round.
    std::set<WORD> numbers;
    for (const WatermarkData& wm : ListStoredWatermarks()) EXPECT_TRUE(numbers.insert(wm.PageWMIndex).second);
  }
}

TEST(WatermarkList, ReplaceTakesEveryEntryOfTheNumber) {
  winplat::FreshRoot root;
  // Called only to seed the store, so that the record added next is the fifth.
  ListStoredWatermarks();
  const WatermarkData old = Named(u"Old", 7);
  ASSERT_TRUE(AddStoredWatermark(&old));
  // Same number as the old record but another name: the match has to be made by number, and the
  // old name must not stay behind as a sixth entry.
  WatermarkData renamed = Named(u"New name", 7);
  renamed.PageWMSize = 99;
  EXPECT_TRUE(ReplaceStoredWatermark(&renamed));
  const std::vector<WatermarkData> list = ListStoredWatermarks();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(std::u16string(list.back().PageWMName), u"New name");
  EXPECT_EQ(list.back().PageWMSize, 99);
  // No stored record has number 20, so the replacement must fail and must not turn into an add.
  const WatermarkData nobody = Named(u"Nobody", 20);
  EXPECT_FALSE(ReplaceStoredWatermark(&nobody));
  EXPECT_EQ(ListStoredWatermarks().size(), 5u);
}

// ---- the face list -----------------------------------------------------------------------------

struct FaceList : ::testing::Test {
  winplat::FreshRoot root;
  HWND dialog = nullptr;
  BYTE mode = 0;  // the editor's user data begins with its mode byte

  void SetUp() override {
    // The window uses the system dialog class because the DWLP_USER slot written below exists only
    // for dialogs. It is never shown.
    dialog = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    // For a child window the menu argument carries the control's id; 1009 is the id under which
    // the box is addressed throughout.
    ASSERT_TRUE(CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, dialog,
                                reinterpret_cast<HMENU>(1009), nullptr, nullptr));
    // The dialog keeps a pointer to the member, so a test can change mode between fills without
    // setting it again.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&mode));
  }
  void TearDown() override { DestroyWindow(dialog); }

  std::vector<std::u16string> Rows() const {
    std::vector<std::u16string> out;
    const LRESULT n = SendDlgItemMessageW(dialog, 1009, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      SendDlgItemMessageW(dialog, 1009, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Gives CB_ERR, which is -1, when no row is selected.
  LRESULT Selected() const { return SendDlgItemMessageW(dialog, 1009, CB_GETCURSEL, 0, 0); }
};

TEST_F(FaceList, EachFamilyOnceSortedAndTheRequestedFaceSelected) {
  HDC dc = GetDC(nullptr);
  const std::vector<FaceEntry> faces = BuildFaceList(dc);
  ReleaseDC(nullptr, dc);
  std::set<std::u16string> names;
  for (const FaceEntry& f : faces) EXPECT_TRUE(names.insert(f.name).second) << std::string(f.name, f.name + 3);
  EXPECT_EQ(names.count(u"SimSun"), 1u);  // listed in two character sets by the system

  WCHAR face[32] = u"Tahoma";
  FillWatermarkFontList(dialog, face);
  const std::vector<std::u16string> rows = Rows();
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  // The box must hold as many rows as there are distinct families, so a repeated or dropped family
  // changes the count.
  EXPECT_EQ(rows.size(), names.size());
  ASSERT_GE(Selected(), 0);
  EXPECT_EQ(rows[static_cast<size_t>(Selected())], u"Tahoma");
  // An empty face selects the first row, while a face that is not in the list, tried next, leaves
  // nothing selected.
  WCHAR none[32] = {};
  FillWatermarkFontList(dialog, none);
  EXPECT_EQ(Selected(), 0);
  WCHAR absent[32] = u"Nothing";
  FillWatermarkFontList(dialog, absent);
  EXPECT_EQ(Selected(), -1);
}

TEST_F(FaceList, NewWatermarkOnAChineseSystemTakesTheChineseFace) {
  const std::u16string yahei = u"\u5FAE\u8F6F\u96C5\u9ED1";
  struct Row {
    const char* language;
    BYTE mode;
    std::u16string expected;
  };
  // Mode 0 replaces the requested face under both Chinese language ids, 0x0804 and 0x0404. Mode 1
  // keeps Arial even on 0x0804, and so does mode 0 on 0x0409, US English.
  for (const Row& r : {Row{"0x0804", 0, yahei}, Row{"0x0404", 0, yahei}, Row{"0x0804", 1, u"Arial"},
                       Row{"0x0409", 0, u"Arial"}}) {
    SCOPED_TRACE(r.language);
    // The language changes between fills of the same box, so a list built for the previous
    // language must not be used again.
    ASSERT_TRUE(winplat::set_root_setting("SystemLanguage", r.language));
    mode = r.mode;
    // The buffer is both input and output: Arial goes in, and the call may write another face over
    // it.
    WCHAR face[32] = u"Arial";
    FillWatermarkFontList(dialog, face);
    EXPECT_EQ(std::u16string(face), r.expected);
    const std::vector<std::u16string> rows = Rows();
    ASSERT_GE(Selected(), 0);
    EXPECT_EQ(rows[static_cast<size_t>(Selected())], r.expected);
    // The Chinese system lists the families under their own names.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), u"SimSun"), std::string(r.language) == "0x0409" ? 1 : 0);
  }
}

// Sheets fill their face boxes while another cancels its page.
TEST_F(FaceList, FillsOnSeveralThreadsStayWhole) {
  std::vector<std::thread> threads;
  std::atomic<int> whole{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&whole, t] {
      // Each thread makes its own dialog, because a window belongs to the thread that created it
      // and messages sent to it there need no message loop.
      HWND dlg = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
      CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, dlg,
                      reinterpret_cast<HMENU>(1009), nullptr, nullptr);
      bool ok = true;
      for (int i = 0; i < 20; ++i) {
        if (t == 0) {
          // Thread 0 frees the shared list while the other three fill from it. It checks nothing,
          // so its ok stays true and it counts towards the four expected below.
          FreeFaceList();
          continue;
        }
        WCHAR face[32] = u"Arial";
        FillWatermarkFontList(dlg, face);
        ok = ok && SendDlgItemMessageW(dlg, 1009, CB_GETCOUNT, 0, 0) > 0;
      }
      if (ok) ++whole;
      DestroyWindow(dlg);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole.load(), 4);
}

}  // namespace
