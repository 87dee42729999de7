// The Paper page and the custom paper dialog, driven in the printing preferences that
// DocumentPropertiesW shows (DM_IN_PROMPT) by the test user; the returned record is checked.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>
#include <htmlhelp.h>
#include <strsafe.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "pagecontrollers.h"
#include "printed_pages.h"
#include "paperpage.h"
#include "settingsstore.h"
#include "stored_pictures.h"
#include "uicontext.h"
#include "ui_test_util.h"
#include "preferences_sheet.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
constexpr int kTab = 0x3020;
constexpr int kPaper = 1404, kMedia = 1009, kSource = 1393, kFeedShort = 1240, kFeedLong = 1125, kDefaults = 1064,
              kCustom = 1407, kIconMedia = 1446, kIconSource = 1450, kIconFeed = 1449, kPrinterPicture = 1387;
// The ground the printer picture of the picture library is drawn on.
constexpr COLORREF kPrinterGround = RGB(0xF4, 0xF3, 0xEE);

const XPSDEVMODE* Record(const std::vector<BYTE>& r) { return reinterpret_cast<const XPSDEVMODE*>(r.data()); }
XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

// The Paper page inside the sheet whose window the script reached last.
HWND PaperPage(HWND current) {
  HWND top = TopOf(current);
  HWND list = tu::find(tu::Query(u"ComboBox", {}, kPaper, top));
  return list ? GetParent(list) : nullptr;
}

struct PaperSheet : PreferencesSheetTest {
  // Opens the preferences with a record, goes to the Paper page, takes the steps and presses the
  // button; the record the sheet returns.
  // The sheet's answer is the button's unless another is given.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps,
                        int button = IDOK, LONG answerWanted = 0,
                        const char16_t* title = u"Tavrel RC8800 Series Properties") {
    return RunOnPage({1, tu::Query(u"ComboBox", {}, kPaper), title, false}, in, steps, button, 0, answerWanted);
  }
};

// The record carries the name of a stored favourite, which the Basic page keeps: a rename then
// shows in the returned record.
void NamedFavorite(XPSDEVMODE& d) {
  static const char16_t kName[] = u"Two-sided";
  memcpy(d.oem.FavoriteName, kName, sizeof kName);
  UiContext ctx{};
  ctx.settings = d;
  BindUiContextSettings(&ctx);
  FavoriteStore store;
  ASSERT_TRUE(store.Prepare());
  ASSERT_TRUE(store.Save(kName, &ctx, 0));
}

// A step that checks the page: f gets the page window.
tu::Script& Check(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(PaperPage(current)); });
}

bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
LRESULT Count(HWND page, int id) { return SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0); }

// The page's rules, one case a row: the record it starts from, what the user does, and what the
// page shows and the sheet returns.
TEST_F(PaperSheet, RulesOfPaperMediaSourceAndFeed) {
  const std::u16string manualPaper = u"This paper size is fed from the manual feed slot only.";
  const std::u16string manualMedia = u"This media type is fed from the manual feed slot only.";
  struct Row {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
    std::function<void(tu::Script&, std::u16string&)> steps;
    std::function<void(const XPSDEVMODE&, const std::u16string&)> check;
    std::vector<std::u16string> boxes;
  };
  const Row rows[] = {
      {"an envelope locks the source to the manual feed",
       [](XPSDEVMODE& d) { d.dm.dmMediaType = 1; },
       [](tu::Script& s, std::u16string& tip) {
         s.pick(kPaper, 5);  // DL envelope
         Check(s, "the source is locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconSource));
           return !Enabled(p, kSource) && Visible(p, kIconSource) &&
                  SendDlgItemMessageW(p, kSource, CB_GETCURSEL, 0, 0) == 1;
         });
       },
       [&](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmPaperSize, 27);
         EXPECT_EQ(d.oem.SourceTray, 1);
         EXPECT_EQ(d.dm.dmDefaultSource, DMBIN_MANUAL);
         EXPECT_EQ(tip, manualPaper);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), u"Custom Settings");
       },
       {}},
      {"a heavy media type locks the source when printing one-sided",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1; },
       [](tu::Script& s, std::u16string& tip) {
         s.pick(kMedia, 2);  // media 257
         Check(s, "the source is locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconSource));
           return !Enabled(p, kSource) && Visible(p, kIconSource);
         });
       },
       [&](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmMediaType, 257u);
         EXPECT_EQ(d.oem.SourceTray, 1);
         EXPECT_EQ(d.dm.dmDefaultSource, DMBIN_MANUAL);
         EXPECT_EQ(tip, manualMedia);
       },
       {}},
      {"a paper that cannot be printed on both sides is refused and changes nothing",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 2, d.dm.dmPaperSize = 9, NamedFavorite(d); },
       [](tu::Script& s, std::u16string&) {
         s.pick(kPaper, 3);  // B5 (JIS)
         s.answer_message_box(IDOK);
         Check(s, "A4 stays selected", [](HWND p) { return SendDlgItemMessageW(p, kPaper, CB_GETCURSEL, 0, 0) == 1; });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmPaperSize, 9);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), u"Two-sided");
       },
       {u"This paper size cannot be printed on both sides."}},
      {"A5 alone opens the feed orientation",
       [](XPSDEVMODE&) {},
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "the feed is fixed for Letter", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconFeed));
           return !Enabled(p, kFeedShort) && !Enabled(p, kFeedLong) && Visible(p, kIconFeed);
         });
         s.pick(kPaper, 8);  // A5
         Check(s, "the feed is open for A5", [](HWND p) {
           return Enabled(p, kFeedShort) && Enabled(p, kFeedLong) && !Visible(p, kIconFeed);
         });
         s.click(kFeedLong);
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmPaperSize, DMPAPER_A5);
         EXPECT_EQ(d.oem.FeedOrient, 2);
         EXPECT_EQ(tip, u"The feed direction can be chosen for A5 paper only. Other paper is fed short edge first.");
       },
       {}},
      {"another paper sets the feed back to short edge first",
       [](XPSDEVMODE& d) { d.dm.dmPaperSize = DMPAPER_A5, d.oem.FeedOrient = 2; },
       [](tu::Script& s, std::u16string&) {
         s.expect_check(kFeedLong, BST_CHECKED);
         s.pick(kPaper, 1);
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmPaperSize, DMPAPER_A4);
         EXPECT_EQ(d.oem.FeedOrient, 1);
       },
       {}},
      {"a media type refused for two-sided printing changes nothing; the next refresh opens its list again",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 2, NamedFavorite(d); },
       [](tu::Script& s, std::u16string&) {
         // Two-sided printing lists only the media types it takes: a stale list offers another.
         Check(s, "a stale entry is listed", [](HWND p) {
           const LRESULT at = SendDlgItemMessageW(p, kMedia, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Heavy"));
           return at == 2 && SendDlgItemMessageW(p, kMedia, CB_SETITEMDATA, 2, 257) != CB_ERR;
         });
         s.pick(kMedia, 2);  // 257 cannot be printed on both sides
         s.answer_message_box(IDOK);
         Check(s, "the media list is greyed", [](HWND p) { return !Enabled(p, kMedia); });
         // The custom paper dialog, even cancelled, refreshes the page.
         s.click(kCustom);
         s.wait_for(tu::Query(u"#32770", u"Custom Paper Size"));
         s.click(IDCANCEL);
         s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
         s.wait_for(tu::Query(u"ComboBox", {}, kPaper));
         Check(s, "the media list is open again", [](HWND p) { return Enabled(p, kMedia); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmMediaType, 1u);
         EXPECT_EQ(d.dm.dmDuplex, 2);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), u"Two-sided");
       },
       {u"Heavy paper cannot be printed on both sides. Choose one-sided printing on the Basic page, "
        u"or choose another media type."}},
      {"Defaults at the defaults changes nothing",
       [](XPSDEVMODE&) {},
       [](tu::Script& s, std::u16string&) { s.click(kDefaults); },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmPaperSize, DMPAPER_LETTER);
         EXPECT_EQ(d.oem.SourceTray, 0);
         EXPECT_NE(std::u16string(d.oem.FavoriteName), u"Custom Settings");
       },
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    tu::clear_message_boxes();
    std::vector<BYTE> in = Defaults();
    r.start(*Record(in));
    std::u16string tip;
    const std::vector<BYTE> out = Run(in, [&](tu::Script& s) { r.steps(s, tip); });
    r.check(*Record(out), tip);
    std::vector<std::u16string> want = r.boxes;
    if (!want.empty() && want[0].rfind(u"Heavy", 0) == 0) {
      // The media message begins with the media type's own name, whatever it is called.
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_NE(Boxes()[0].find(u" cannot be printed on both sides. Choose one-sided printing"), std::u16string::npos);
    } else {
      EXPECT_EQ(Boxes(), want);
    }
  }
}

// Each Apply hands the record to the caller; Cancel afterwards keeps what the last Apply gave and
// drops the changes made since.
TEST_F(PaperSheet, CancelAfterApplyKeepsTheLastAppliedRecord) {
  constexpr int kApply = 0x3021;
  const std::vector<BYTE> out = Run(
      Defaults(),
      [](tu::Script& s) {
        s.pick(kPaper, 8);  // A5
        s.click(kApply);
        s.pick(kPaper, 1);  // A4
        s.click(kApply);
        s.pick(kPaper, 3);  // B5 (JIS), not applied
      },
      IDCANCEL, IDOK);
  EXPECT_EQ(Record(out)->dm.dmPaperSize, DMPAPER_A4);
}

TEST_F(PaperSheet, HelpOpensThePagesTopics) {
  Run(Defaults(), [](tu::Script& s) {
    s.then("F1 on the media list and on Defaults", [](HWND current) {
      HWND page = PaperPage(current);
      SetFocus(GetDlgItem(page, kMedia));
      if (!tu::press_key(VK_F1)) return false;
      SetFocus(GetDlgItem(page, kDefaults));
      return tu::press_key(VK_F1);
    });
    s.then("F1 on an icon outside the table", [](HWND current) {
      HWND page = PaperPage(current);
      HELPINFO hi{sizeof hi, HELPINFO_WINDOW, kIconMedia, GetDlgItem(page, kIconMedia), 0, {}};
      SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      return true;
    });
    s.then("the sheet's help for the page", [](HWND current) {
      HWND page = PaperPage(current);
      NMHDR nm{GetParent(page), 0, static_cast<UINT>(PSN_HELP)};
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
      return true;
    });
  });
  const auto help = tu::help_requests();
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(help[0].data, 1157u);
  EXPECT_EQ(help[1].data, 2002u);
  EXPECT_EQ(help[2].data, 512u);
  EXPECT_NE(help[0].file.find(u"\\3\\rc8800UI"), std::u16string::npos);
}

// Shows the Paper page alone in a sheet of this process, working on the context, while the script
// runs on the calling thread; the script's errors.
std::vector<std::string> ShowPaperPageAlone(UiContext* ctx, const char16_t* caption, const tu::Script& s) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.hInstance = ctx->resourceLibrary;
  page.pszTemplate = MAKEINTRESOURCEW(693);
  page.pfnDlgProc = PaperPageProc;
  page.lParam = reinterpret_cast<LPARAM>(ctx);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.pszCaption = caption;
  h.nPages = 1;
  h.ppsp = &page;
  tu::ScriptRun run(s);
  PropertySheetW(&h);
  return run.errors();
}

// While two-sided printing is on (as the Basic and Layout pages mark it), the media list holds only
// the media types that take both sides. The page is shown in a sheet of its own, in this process,
// so that the mark can be set.
TEST_F(PaperSheet, TwoSidedPrintingShortensTheMediaList) {
  UiContext* ctx = CreateUiContextFrom(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", printer, nullptr);
  ASSERT_NE(ctx, nullptr);
  PaperPageController* c = GetPaperPageController();
  ASSERT_NE(c, nullptr);
  c->simplex = FALSE;
  std::u16string tip;
  std::vector<LRESULT> media;
  tu::Script s;
  s.wait_for(tu::Query(u"ComboBox", {}, kMedia));
  Check(s, "two media types and the icon", [&](HWND p) {
    for (LRESULT i = 0; i < Count(p, kMedia); ++i)
      media.push_back(SendDlgItemMessageW(p, kMedia, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    tip = tu::hover(GetDlgItem(p, kIconMedia));
    return Visible(p, kIconMedia);
  });
  s.click(IDOK);
  const std::vector<std::string> errors = ShowPaperPageAlone(ctx, u"Two-sided", s);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(media, (std::vector<LRESULT>{1, 256}));
  EXPECT_EQ(tip, u"Only media types that can be printed on both sides are listed.");
  ReleaseThreadPageControllers();
  FreeUiContext(ctx, true);
}

// Two sheets on two threads at once: each page keeps to its own record, and what the pages share in
// the process (the last paper chosen, the information icon loaded once) stays whole.
TEST_F(PaperSheet, TwoSheetsOnTwoThreadsAtOnce) {
  struct Sheet {
    const char16_t* caption;
    int pick;
    short want;
    HANDLE printer = nullptr;
    UiContext* ctx = nullptr;
    HICON icon = nullptr;
    std::vector<std::string> errors;
  } sheets[2] = {{u"First", 8, DMPAPER_A5, nullptr, nullptr, nullptr, {}},
                 {u"Second", 1, DMPAPER_A4, nullptr, nullptr, nullptr, {}}};
  auto run = [](Sheet* sheet) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", sheet->caption));
    s.pick(kPaper, sheet->pick);
    s.then("the information icon", [sheet](HWND current) {
      sheet->icon = reinterpret_cast<HICON>(SendDlgItemMessageW(PaperPage(current), kIconSource, STM_GETICON, 0, 0));
      return sheet->icon != nullptr;
    });
    s.click(IDOK);
    sheet->errors = ShowPaperPageAlone(sheet->ctx, sheet->caption, s);
    ReleaseThreadPageControllers();
  };
  for (Sheet& sheet : sheets) {
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &sheet.printer, nullptr));
    sheet.ctx = CreateUiContextFrom(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", sheet.printer, nullptr);
    ASSERT_NE(sheet.ctx, nullptr);
  }
  std::thread second(run, &sheets[1]);
  run(&sheets[0]);
  second.join();
  for (Sheet& sheet : sheets) {
    SCOPED_TRACE(std::string(sheet.caption, sheet.caption + 5));
    EXPECT_TRUE(sheet.errors.empty()) << (sheet.errors.empty() ? "" : sheet.errors.front());
    EXPECT_EQ(sheet.ctx->publicSettings->dmPaperSize, sheet.want);
    EXPECT_EQ(sheet.icon, sheets[0].icon);
    FreeUiContext(sheet.ctx, true);
    ClosePrinter(sheet.printer);
  }
}

// The texts of custom papers behind their names in the paper size list.
TEST(PaperList, CustomPaperTexts) {
  struct Row {
    WORD width, height;
    DWORD unit;
    bool comma;
    const char16_t* text;
  };
  const Row rows[] = {
      {2480, 3508, 1, false, u"(105.0 × 148.5 mm)"}, {2480, 3508, 1, true, u"(105,0 × 148,5 mm)"},
      {5100, 8409, 2, false, u"(8.50 × 14.00 in)"},  {5100, 8408, 2, false, u"(8.50 × 14.01 in)"},
      {5100, 9000, 2, true, u"(8,50 × 14,00 in)"},   {2362, 3543, 0, false, u"(100.0 × 150.0 mm)"},
  };
  for (const Row& r : rows) {
    CustomPaperRecord rec{};
    rec.Width = r.width, rec.Height = r.height, rec.Unit = r.unit;
    WCHAR text[100];
    FormatCustomPaperSize(rec, r.unit == 2 ? u"in" : u"mm", r.comma, text, ARRAYSIZE(text));
    EXPECT_EQ(std::u16string(text), r.text);
  }
  CustomPaperRecord rec{};
  for (size_t i = 0; i < ARRAYSIZE(rec.Name); ++i) rec.Name[i] = static_cast<WCHAR>(u'a' + i);
  WCHAR name[40];
  CustomPaperName(rec, name, ARRAYSIZE(name));
  EXPECT_EQ(std::u16string(name), u"abcdefghijklmnopqrstuvwxy");  // 25 of the 26 unterminated
}


// ---- The custom paper dialog --------------------------------------------------------------------

constexpr int kNames = 1009, kMm = 1110, kInch = 1111, kWidth = 1358, kHeight = 1442, kSave = 1421, kDelete = 1417;

CustomPaperRecord Paper(const char16_t* name, DWORD code, double wMm, double hMm, DWORD unit) {
  CustomPaperRecord r{};
  StringCchCopyW(r.Name, ARRAYSIZE(r.Name), name);
  r.PaperId = code;
  r.Unit = unit;
  r.WidthExact = static_cast<float>(wMm * 600 / 25.4);
  r.HeightExact = static_cast<float>(hMm * 600 / 25.4);
  r.Width = static_cast<WORD>(r.WidthExact + 0.5f);
  r.Height = static_cast<WORD>(r.HeightExact + 0.5f);
  return r;
}

struct CustomPaperDialog : PaperSheet {
  void Store(std::initializer_list<CustomPaperRecord> papers) {
    CustomPaperStore store;
    ASSERT_TRUE(store.Prepare());
    for (const CustomPaperRecord& p : papers) ASSERT_TRUE(store.Save(p.Name, &p, sizeof p));
  }
  static bool Stored(const char16_t* name, CustomPaperRecord* out) {
    CustomPaperStore store;
    return store.Get(name, out, sizeof *out) != FALSE;
  }
  // Opens the dialog from the Paper page, takes the steps, and closes the sheet with OK.
  std::vector<BYTE> InDialog(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps) {
    return Run(in, [&](tu::Script& s) {
      s.click(kCustom);
      s.wait_for(tu::Query(u"#32770", u"Custom Paper Size"));
      steps(s);
      s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
      s.wait_for(tu::Query(u"ComboBox", {}, kPaper));
    });
  }
};

// Leaves a size field as a person does, by going to another control.
tu::Script& Leave(tu::Script& s, int to) {
  return s.then("focus moves on", [to](HWND current) {
    SetFocus(GetDlgItem(TopOf(current), to));
    tu::pump();
    return true;
  });
}

tu::Script& ExpectEnabled(tu::Script& s, int id, bool on) {
  return s.then("enabled state of " + std::to_string(id), [id, on](HWND current) {
    return (IsWindowEnabled(GetDlgItem(TopOf(current), id)) != FALSE) == on;
  });
}

TEST_F(CustomPaperDialog, OpensInInchesInALetterCountryAndSavesTheFirstPaperAs288) {
  const std::vector<BYTE> out = InDialog(Defaults(), [](tu::Script& s) {
    s.expect_check(kInch, BST_CHECKED);
    s.expect_text(1268, u"Width (3.78 - 8.50):");
    s.expect_text(1271, u"Length (5.83 - 14.00):");
    s.expect_text(kWidth, u"8.27");
    s.expect_text(kHeight, u"11.69");
    s.expect_text(kNames, u"Custom Settings");
    ExpectEnabled(s, kSave, false);
    ExpectEnabled(s, kDelete, false);
    // A name with a slash loses it; Save stays as the letters before it left it.
    s.type(kNames, u"ab", true);
    ExpectEnabled(s, kSave, true);
    s.type(kNames, u"/1");
    s.expect_text(kNames, u"ab1");
    ExpectEnabled(s, kSave, true);
    // An emptied width takes its minimum.
    s.type(kWidth, u"\b", true);
    Leave(s, kHeight);
    s.expect_text(kWidth, u"3.78");
    s.type(kWidth, u"5.00", true);
    Leave(s, kHeight);
    s.type(kNames, u"Mine", true);
    ExpectEnabled(s, kSave, true);
    s.click(kSave);
    s.expect_text(kNames, u"Mine");
    ExpectEnabled(s, kSave, false);
    s.click(IDOK);
  });
  CustomPaperRecord mine;
  ASSERT_TRUE(Stored(u"Mine", &mine));
  EXPECT_EQ(mine.PaperId, 288u);
  EXPECT_EQ(mine.Unit, 2u);
  EXPECT_EQ(mine.Width, 3000);
  EXPECT_EQ(mine.Height, 7014);  // the length kept its 11.69 inches
  EXPECT_EQ(Record(out)->dm.dmPaperSize, 288);
  EXPECT_EQ(Record(out)->dm.dmPaperWidth, 1270);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{});
}

TEST_F(CustomPaperDialog, SwitchingUnitsShowsTheSamePaper) {
  InDialog(Defaults(), [](tu::Script& s) {
    s.click(kMm);
    s.expect_text(kWidth, u"210.0");
    s.expect_text(kHeight, u"297.0");
    s.expect_text(1268, u"Width (96.0 - 216.0):");
    s.type(kHeight, u"356.0", true);
    Leave(s, kWidth);
    s.click(kInch);
    s.expect_text(kHeight, u"14.00");
    s.expect_text(kWidth, u"8.27");
    s.click(IDCANCEL);
  });
}

TEST_F(CustomPaperDialog, DeletingTheOpeningPaperThenCancelLeavesTheUnitsDefault) {
  Store({Paper(u"P1", 288, 100, 150, 1)});
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmPaperSize = 288;
  const std::vector<BYTE> out = InDialog(in, [](tu::Script& s) {
    s.expect_text(kNames, u"P1");
    s.expect_check(kMm, BST_CHECKED);
    s.expect_text(kWidth, u"100.0");
    s.click(kDelete);
    s.click(IDCANCEL);
  });
  EXPECT_EQ(Record(out)->dm.dmPaperSize, DMPAPER_A4);
  CustomPaperRecord gone;
  EXPECT_FALSE(Stored(u"P1", &gone));
}

TEST_F(CustomPaperDialog, ReplacingAsksFirstAndKeepsTheCode) {
  Store({Paper(u"P1", 288, 100, 150, 1), Paper(u"P2", 289, 120, 180, 1)});
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmPaperSize = 288;
  InDialog(in, [](tu::Script& s) {
    s.type(kWidth, u"150.0", true);
    Leave(s, kHeight);
    s.type(kNames, u"P2", true);
    s.click(kSave);
    s.answer_message_box(IDNO);
    s.click(kSave);
    s.answer_message_box(IDYES);
    s.click(IDOK);
  });
  CustomPaperRecord p2;
  ASSERT_TRUE(Stored(u"P2", &p2));
  EXPECT_EQ(p2.PaperId, 289u);
  EXPECT_EQ(p2.Width, 3543);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"An entry with this name already exists. Do you want to replace it?",
                                                  u"An entry with this name already exists. Do you want to replace it?"}));
}

TEST_F(CustomPaperDialog, AFreedCodeIsTakenAgain) {
  Store({Paper(u"P1", 288, 100, 150, 1), Paper(u"P2", 289, 120, 180, 1), Paper(u"P3", 290, 130, 190, 1)});
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmPaperSize = 288;
  const std::vector<BYTE> out = InDialog(in, [](tu::Script& s) {
    s.pick(kNames, 1);
    s.expect_text(kWidth, u"120.0");
    s.click(kDelete);
    s.type(kWidth, u"140.0", true);
    Leave(s, kHeight);
    s.type(kNames, u"P4", true);
    s.click(kSave);
    s.click(IDOK);
  });
  CustomPaperRecord p4;
  ASSERT_TRUE(Stored(u"P4", &p4));
  EXPECT_EQ(p4.PaperId, 289u);
  EXPECT_EQ(Record(out)->dm.dmPaperSize, 289);
}

TEST_F(CustomPaperDialog, OkWithAPaperTheStoreRefusesStaysOpen) {
  for (int i = 0; i < 16; ++i) {
    const std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    Store({Paper(name.c_str(), static_cast<DWORD>(288 + i), 100, 150, 1)});
  }
  InDialog(Defaults(), [](tu::Script& s) {
    s.type(kWidth, u"150.0", true);
    Leave(s, kHeight);
    s.type(kNames, u"New", true);
    s.click(IDOK);
    s.answer_message_box(IDOK);
    s.wait_for(tu::Query(u"#32770", u"Custom Paper Size"));
    s.expect_text(kNames, u"New");
    s.click(IDCANCEL);
  });
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{
                         u"Up to 16 custom paper sizes can be saved. Delete one you no longer need, then save again."});
  CustomPaperRecord none;
  EXPECT_FALSE(Stored(u"New", &none));
}

// A paper whose write fails is not lost silently: OK says so and the dialog stays open with it.
TEST_F(CustomPaperDialog, AFailedWriteSaysSoAndKeepsTheDialogOpen) {
  const winplat::FileStepHook diskFull = [](winplat::FileStep, HANDLE, const void*, DWORD) -> DWORD {
    return ERROR_DISK_FULL;
  };
  InDialog(Defaults(), [diskFull](tu::Script& s) {
    s.type(kWidth, u"5.00", true);
    Leave(s, kHeight);
    s.type(kNames, u"New", true);
    s.then("the disk fills up", [diskFull](HWND) { return winplat::set_file_step_hook(diskFull), true; });
    s.click(IDOK);
    s.answer_message_box(IDOK);
    s.then("the disk has room again", [](HWND) { return winplat::set_file_step_hook(nullptr), true; });
    s.wait_for(tu::Query(u"#32770", u"Custom Paper Size"));
    s.expect_text(kNames, u"New");
    s.click(IDCANCEL);
  });
  winplat::set_file_step_hook(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"The custom paper size could not be saved. Check that your settings "
                                                 u"file can be written, then save again."});
  CustomPaperRecord none;
  EXPECT_FALSE(Stored(u"New", &none));
}

// End to end: what the sheet returns prints on the paper chosen in it. A 100 x 150 mm paper made in
// the dialog is a 2,362 x 3,543-dot page at 600 dpi; A5 from the manual feed reaches the printer
// as A5 (its code 11) from the manual feed: the page header's source kind is 1, the manual feed (0
// the printer's choice).
TEST_F(CustomPaperDialog, ThePapersChosenInTheSheetArePrinted) {
  std::vector<BYTE> card = InDialog(Defaults(), [](tu::Script& s) {
    s.click(kMm);
    s.type(kWidth, u"100.0", true);
    Leave(s, kHeight);
    s.type(kHeight, u"150.0", true);
    Leave(s, kWidth);
    s.type(kNames, u"Card", true);
    s.click(IDOK);
  });
  const PrintedJob onCard = PrintJob(reinterpret_cast<DEVMODEW*>(card.data()), 1);
  ASSERT_EQ(onCard.job.pages.size(), 1u);
  EXPECT_EQ(onCard.job.pages[0].paper_width, 2362u);
  EXPECT_EQ(onCard.job.pages[0].paper_height, 3543u);

  std::vector<BYTE> a5 = Run(Defaults(), [](tu::Script& s) {
    s.pick(kPaper, 8);   // A5
    s.pick(kSource, 1);  // the manual feed
  });
  EXPECT_EQ(Record(a5)->dm.dmDefaultSource, DMBIN_MANUAL);
  const PrintedJob onA5 = PrintJob(reinterpret_cast<DEVMODEW*>(a5.data()), 1);
  ASSERT_EQ(onA5.job.pages.size(), 1u);
  EXPECT_EQ(onA5.job.pages[0].paper_code, 11);
  EXPECT_EQ(onA5.job.pages[0].paper_source, 1);
  std::vector<BYTE> fromTray = Defaults();
  Record(fromTray)->dm.dmPaperSize = DMPAPER_A5;
  const PrintedJob onTrayA5 = PrintJob(reinterpret_cast<DEVMODEW*>(fromTray.data()), 1);
  ASSERT_EQ(onTrayA5.job.pages.size(), 1u);
  EXPECT_EQ(onTrayA5.job.pages[0].paper_code, 11);
  EXPECT_EQ(onTrayA5.job.pages[0].paper_source, 0);
}

// The Paper page as a person sees it in English, French and Arabic (mirrored, read right to left),
// its printer picture on the page's own colour, and the custom paper dialog in inches (a Letter
// country's unit) and in millimetres.
TEST_F(CustomPaperDialog, PicturesOfThePageAndTheDialog) {
  const struct {
    const char* language;
    const char16_t* title;
    const char* picture;
  } languages[] = {
      {"0x0409", u"Tavrel RC8800 Series Properties", "paper_page_en"},
      {"0x040C", u"Propriétés de Tavrel RC8800 Series", "paper_page_fr"},
      {"0x0401", u"خصائص Tavrel RC8800 Series", "paper_page_ar"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", l.language));
    RECT printer{};
    Run(
        Defaults(),
        [&](tu::Script& s) {
          Check(s, "the printer's place", [&printer](HWND p) {
            if (!GetDlgItem(p, kPrinterPicture)) return false;
            printer = PlaceInPicture(GetDlgItem(p, kPrinterPicture));
            return true;
          });
          Shoot(s, l.picture);
        },
        IDCANCEL, 0, l.title);
    if (Shots().count(l.picture)) {
      EXPECT_EQ(PixelsOfColour(Shots()[l.picture], printer, kPrinterGround), 0);
      EXPECT_GT(PixelsOfColour(Shots()[l.picture], printer, GetSysColor(COLOR_BTNFACE)), 0);
    }
    ExpectPicture(l.picture);
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  InDialog(Defaults(), [](tu::Script& s) {
    Shoot(s, "custom_paper_inches");
    s.click(kMm);
    Shoot(s, "custom_paper_mm");
    s.click(IDCANCEL);
  });
  ExpectPicture("custom_paper_inches");
  ExpectPicture("custom_paper_mm");
}

}  // namespace
