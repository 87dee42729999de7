// The Basic page and its favourites, driven in the printing preferences that DocumentPropertiesW
// shows (DM_IN_PROMPT) by the test user; the returned record is checked.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "basicpage.h"
#include "cfgfile.h"
#include "devmode.h"
#include "paperpage.h"
#include "settingsstore.h"
#include "stored_pictures.h"
#include "uicontext.h"
#include "preferences_sheet.h"
#include "printer_staging.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
constexpr int kTab = 0x3020;
constexpr int kFavorites = 1009, kSave = 1181, kDelete = 1182, kCopies = 1019, kOneSided = 1240, kLongEdge = 1125,
              kShortEdge = 1241, kCollate = 1008, kReverse = 1394, kStandard = 1242, kFine = 1243, kDefaults = 1064,
              kIconDuplex = 1447, kIconReverse = 1448, kIconCollate = 1449, kPaperList = 1404;

const XPSDEVMODE* Record(const std::vector<BYTE>& r) { return reinterpret_cast<const XPSDEVMODE*>(r.data()); }
XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

HWND Top(HWND w) {
  while (w && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) && GetParent(w)) w = GetParent(w);
  return w;
}

// The Basic page inside the sheet whose window the script reached last.
HWND BasicPage(HWND current) {
  HWND edit = tu::find(tu::Query(u"Edit", {}, kCopies, Top(current)));
  return edit ? GetParent(edit) : nullptr;
}

bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
bool TwoSidedOpen(HWND p) { return Enabled(p, kOneSided) && Enabled(p, kLongEdge) && Enabled(p, kShortEdge); }
std::u16string Text(HWND page, int id) {
  WCHAR text[260] = {};
  GetDlgItemTextW(page, id, text, 260);
  return text;
}
std::vector<std::u16string> Entries(HWND page) {
  std::vector<std::u16string> out;
  const LRESULT n = SendDlgItemMessageW(page, kFavorites, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[260] = {};
    SendDlgItemMessageW(page, kFavorites, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

tu::Script& Check(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(BasicPage(current)); });
}

// A command sent to the page as a click would, for buttons the page keeps disabled.
tu::Script& Command(tu::Script& s, int id) {
  return Check(s, "command " + std::to_string(id), [id](HWND p) {
    PostMessageW(p, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(p, id)));
    return true;
  });
}

// The English texts the page shows.
const std::u16string kTip5031 = u"The selected media type cannot be printed on both sides.";
const std::u16string kTip5034 = u"The selected paper size cannot be printed on both sides.";
const std::u16string kTip5040 = u"Two-sided printing is not available while reverse page order is on.";
const std::u16string kTip5049 = u"Two-sided printing is not available while poster printing is on.";
const std::u16string kTip5054 = u"Booklet printing sets the two-sided mode itself.";
const std::u16string kTip5039 = u"Reverse page order is not available with two-sided printing.";
const std::u16string kText5041 = u"This paper size cannot be printed on both sides.";
const std::u16string kText5032 = u"Poster printing cannot be combined with two-sided printing.";
const std::u16string kText5088 =
    u"The defaults cannot be restored while booklet printing is on. Turn booklet printing off on the Layout page first.";
const std::u16string kText2001 = u"Enter the number of copies, from 1 to 999.";
const std::u16string kCustom = u"Custom Settings";
const std::u16string kDefaultName = u"Default Settings";

struct BasicSheet : PreferencesSheetTest {
  // Opens the preferences on the Basic page with a record, takes the steps and presses the
  // button; the record the sheet returns.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps,
                        int button = IDOK, DWORD extraMode = 0) {
    return RunOnPage({-1, tu::Query(u"Edit", {}, kCopies), {}, false}, in, steps, button, extraMode);
  }
};

// The page's rules and its interlocks with the other pages' settings, one case a row: the record
// it starts from, what the user does and sees, and what the sheet returns.
TEST_F(BasicSheet, RulesAndInterlocks) {
  struct Row {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
    std::function<void(tu::Script&, std::u16string&)> steps;
    std::function<void(const XPSDEVMODE&, const std::u16string&)> check;
    std::vector<std::u16string> boxes;
  };
  const Row rows[] = {
      {"long edge with a heavy media type arrives as plain paper without poster or reverse order",
       [](XPSDEVMODE& d) {
         d.dm.dmDuplex = 2, d.dm.dmMediaType = 257, d.dm.dmPaperSize = 9;
         d.oem.PosterPrint = 1, d.oem.PosterType = 2, d.oem.ReversePrint = 1;
       },
       [](tu::Script& s, std::u16string&) {
         Check(s, "long edge is selected", [](HWND p) {
           return Checked(p, kLongEdge) && !Checked(p, kOneSided) && TwoSidedOpen(p) && !Enabled(p, kReverse);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmMediaType, 1u);
         EXPECT_EQ(d.dm.dmDuplex, 2);
         EXPECT_EQ(d.oem.PosterPrint, 0);
         EXPECT_EQ(d.oem.PosterType, 0);
         EXPECT_EQ(d.oem.ReversePrint, 0);
       },
       {}},
      {"short edge on A5 arrives one-sided without booklet printing",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 3, d.dm.dmPaperSize = DMPAPER_A5, d.oem.BookletPrint = 1; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "one-sided is selected", [](HWND p) { return Checked(p, kOneSided); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmDuplex, 1);
         EXPECT_EQ(d.oem.BookletPrint, 0);
       },
       {}},
      {"booklet printing fixes collation and refuses the defaults",
       [](XPSDEVMODE& d) {
         d.dm.dmDuplex = 3, d.dm.dmPaperSize = 9, d.oem.BookletPrint = 1, d.dm.dmCollate = 0, d.dm.dmCopies = 4;
       },
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "collate is checked and fixed", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconDuplex));
           tip += u"|" + tu::hover(GetDlgItem(p, kIconReverse));
           return Checked(p, kCollate) && !Enabled(p, kCollate) && Visible(p, kIconCollate) && !TwoSidedOpen(p);
         });
         s.click(kDefaults);
         s.answer_message_box(IDOK);
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmCollate, 1);
         EXPECT_EQ(d.dm.dmCopies, 4);
         EXPECT_EQ(d.dm.dmDuplex, 3);
         EXPECT_EQ(tip, kTip5054 + u"|Reverse page order is not available with booklet printing.");
       },
       {kText5088}},
      {"reverse order locks two-sided printing until it is turned off",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.dm.dmPaperSize = 9, d.dm.dmMediaType = 1, d.oem.ReversePrint = 1; },
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "two-sided printing is locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconDuplex));
           return !TwoSidedOpen(p) && Visible(p, kIconDuplex) && Checked(p, kReverse);
         });
         s.click(kReverse);
         Check(s, "two-sided printing opens", [](HWND p) { return TwoSidedOpen(p) && !Visible(p, kIconDuplex); });
         s.click(kLongEdge);
         Check(s, "reverse order is locked", [&tip](HWND p) {
           tip += u"|" + tu::hover(GetDlgItem(p, kIconReverse));
           return !Enabled(p, kReverse) && Visible(p, kIconReverse);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.oem.ReversePrint, 0);
         EXPECT_EQ(d.dm.dmDuplex, 2);
         EXPECT_EQ(tip, kTip5040 + u"|" + kTip5039);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kCustom);
       },
       {}},
      {"B5 with poster printing: both reasons, in order",
       [](XPSDEVMODE& d) { d.dm.dmPaperSize = 13, d.oem.PosterPrint = 1; },
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "two-sided printing is locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconDuplex));
           return !TwoSidedOpen(p);
         });
       },
       [](const XPSDEVMODE&, const std::u16string& tip) { EXPECT_EQ(tip, kTip5034 + u"\r\n" + kTip5049); },
       {}},
      {"a heavy media type on A4",
       [](XPSDEVMODE& d) { d.dm.dmPaperSize = 9, d.dm.dmMediaType = 257; },
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "two-sided printing is locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconDuplex));
           return !TwoSidedOpen(p);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(tip, kTip5031);
         EXPECT_EQ(d.dm.dmMediaType, 257u);
       },
       {}},
      {"a stale long-edge click on B5 is refused",
       [](XPSDEVMODE& d) { d.dm.dmPaperSize = 13, d.dm.dmDuplex = 1; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "the radio is made clickable", [](HWND p) { return EnableWindow(GetDlgItem(p, kLongEdge), TRUE), true; });
         s.click(kLongEdge);
         s.answer_message_box(IDOK);
         Check(s, "one-sided is selected", [](HWND p) { return Checked(p, kOneSided) && !Checked(p, kLongEdge); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.dm.dmDuplex, 1); },
       {kText5041}},
      {"a long-edge click that poster printing refuses changes nothing",
       [](XPSDEVMODE& d) { d.dm.dmDuplex = 1, d.dm.dmMediaType = 259, d.oem.PosterPrint = 1; },
       [](tu::Script& s, std::u16string& name) {
         Check(s, "the radio is made clickable", [&name](HWND p) {
           name = Text(p, kFavorites);
           return EnableWindow(GetDlgItem(p, kLongEdge), TRUE), true;
         });
         s.click(kLongEdge);
         s.answer_message_box(IDOK);
         Check(s, "one-sided stays under its name", [&name](HWND p) {
           return Checked(p, kOneSided) && Text(p, kFavorites) == name;
         });
         s.pick(kTab, 1);
         s.wait_for(tu::Query(u"ComboBox", {}, kPaperList));
         s.then("the Paper page still lists every media type", [](HWND current) {
           HWND list = tu::find(tu::Query(u"ComboBox", {}, kFavorites, GetParent(current)));
           return list && SendMessageW(list, CB_GETCOUNT, 0, 0) == 11;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmDuplex, 1);
         EXPECT_EQ(d.dm.dmMediaType, 259u);
       },
       {kText5032}},
      {"copies typed as 0 become 1",
       [](XPSDEVMODE& d) { d.dm.dmCopies = 5; },
       [](tu::Script& s, std::u16string&) {
         s.type(kCopies, u"0", true);
         s.press_key(VK_TAB);
         s.expect_text(kCopies, u"1");
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.dm.dmCopies, 1); },
       {}},
      {"a fourth digit cannot be typed",
       [](XPSDEVMODE& d) { d.dm.dmCopies = 5; },
       [](tu::Script& s, std::u16string&) {
         s.type(kCopies, u"1000", true);
         s.expect_text(kCopies, u"100");
         s.press_key(VK_TAB);
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.dm.dmCopies, 100);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kCustom);
       },
       {}},
      {"an empty copies field keeps the page",
       [](XPSDEVMODE& d) { d.dm.dmCopies = 7; },
       [](tu::Script& s, std::u16string&) {
         // Enter presses OK without taking the focus from the field.
         Check(s, "the field is emptied", [](HWND p) {
           SetDlgItemTextW(p, kCopies, u"");
           SetFocus(GetDlgItem(p, kCopies));
           return true;
         });
         s.press_key(VK_RETURN);
         s.answer_message_box(IDOK);
         Check(s, "the Basic page stays with the stored copies", [](HWND p) {
           return IsWindowVisible(p) && Text(p, kCopies) == u"7";
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.dm.dmCopies, 7); },
       {kText2001}},
      {"the selected quality sets 600 by 600 and keeps the name",
       [](XPSDEVMODE& d) { d.dm.dmPrintQuality = 300, d.dm.dmYResolution = 300, d.oem.PrintMode = 0; },
       [](tu::Script& s, std::u16string&) { s.click(kStandard); },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.PrintMode, 0);
         EXPECT_EQ(d.dm.dmPrintQuality, 600);
         EXPECT_EQ(d.dm.dmYResolution, 600);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kDefaultName);
       },
       {}},
      {"fine quality travels in the print mode",
       [](XPSDEVMODE& d) { d.dm.dmPrintQuality = 300, d.dm.dmYResolution = 300, d.oem.PrintMode = 0; },
       [](tu::Script& s, std::u16string&) { s.click(kFine); },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.PrintMode, 1);
         EXPECT_EQ(d.dm.dmPrintQuality, 600);
         EXPECT_EQ(d.dm.dmYResolution, 600);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), kCustom);
       },
       {}},
      {"collation clicked flips the setting; the page's window has no class cursor",
       [](XPSDEVMODE& d) { d.dm.dmCollate = 0, d.dm.dmCopies = 2; },
       [](tu::Script& s, std::u16string&) {
         s.click(kCollate);
         Check(s, "checked, no class cursor", [](HWND p) {
           return Checked(p, kCollate) && GetClassLongPtrW(p, GCLP_HCURSOR) == 0;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.dm.dmCollate, 1); },
       {}},
  };
  const std::vector<BYTE> defaults = Defaults();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tu::clear_message_boxes();
    std::vector<BYTE> in = defaults;
    row.start(*Record(in));
    std::u16string seen;
    const std::vector<BYTE> out = Run(in, [&](tu::Script& s) { row.steps(s, seen); });
    row.check(*Record(out), seen);
    EXPECT_EQ(Boxes(), row.boxes);
  }
}

// A model without a duplex unit: the two-sided group, its label, picture and icon are hidden,
// and nothing that would lock two-sided printing on another model shows the icon.
TEST_F(BasicSheet, AModelWithoutDuplexUnitHidesTheTwoSidedGroup) {
  const std::u16string model = u"Tavrel RK3300 Series";
  ASSERT_TRUE(staging::StageDriver(model, u"RC8800drv.dll", u"rc8800UI.dll", {}, u"RAW")) << GetLastError();
  ASSERT_TRUE(staging::StagePrinter(model, u"USB001", model)) << GetLastError();
  ClosePrinter(printer);
  std::u16string name = model;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  const auto hidden = [](HWND p) {
    for (int id : {1395, kOneSided, kLongEdge, kShortEdge, 1453, kIconDuplex})
      if (Visible(p, id)) return false;
    return true;
  };
  const struct {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
  } rows[] = {
      {"the defaults", [](XPSDEVMODE&) {}},
      {"B5 paper, which cannot be printed on both sides", [](XPSDEVMODE& d) { d.dm.dmPaperSize = 13; }},
      {"a heavy media type with poster printing", [](XPSDEVMODE& d) { d.dm.dmMediaType = 257, d.oem.PosterPrint = 1; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> in = Defaults();
    row.start(*Record(in));
    const std::vector<BYTE> out = Run(in, [&hidden](tu::Script& s) {
      Check(s, "the two-sided group is hidden", hidden);
      s.click(kReverse);
      Check(s, "reverse order turned on shows no two-sided icon", [&hidden](HWND p) {
        return Checked(p, kReverse) && hidden(p);
      });
    });
    EXPECT_EQ(Record(out)->oem.ReversePrint, 1);
    EXPECT_TRUE(Boxes().empty());
  }
}

// The user's settings file with these favourites after the default one, the first byte of each
// named one's header damaged (so that it is lost, and named); its path and damaged bytes.
struct DamagedFile {
  std::u16string path;
  std::string bytes;
};
DamagedFile StageDamagedFavorites(const std::vector<std::u16string>& favorites, const std::vector<std::u16string>& damaged,
                                  const std::vector<std::u16string>& garbled = {}) {
  UiContext ctx{};
  EXPECT_EQ(FillDefaultDevmode(&ctx.settings.dm, u"Tavrel RC8800 Series"), S_OK);
  EXPECT_EQ(FillDefaultOemDev(&ctx.settings.oem, u"Tavrel RC8800 Series"), S_OK);
  BindUiContextSettings(&ctx);
  FavoriteStore store;
  EXPECT_TRUE(store.Prepare());
  // The first favourite of a file is the default one, as the page stores it.
  EXPECT_TRUE(store.Save(u"Default Settings", &ctx, 0));
  for (const std::u16string& name : favorites) EXPECT_TRUE(store.Save(name.c_str(), &ctx, 0));
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SettingsFilePath(path));
  const std::string host = winplat::map_path(path).host;
  std::string bytes;
  {
    std::ifstream in(host, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Each one's header says its payload is shorter than it is: the favourite cannot be read.
  for (const std::u16string& name : damaged) {
    const std::string header = "<object:" + winplat::to_utf8(name) + ",type:binary,len:6120,";
    const size_t at = bytes.find(header);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) bytes[at + header.size() - 3] = '0';
  }
  // Each one's header has two bytes garbled where its name begins: the favourite is read under
  // the name as the damage left it.
  for (const std::u16string& name : garbled) {
    const size_t at = bytes.find("<object:" + winplat::to_utf8(name) + ",");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) bytes.replace(at + 7, 2, "XX");
  }
  { std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes; }
  return {path, bytes};
}

// Every backup name beside the file taken.
void FillBackups(const std::u16string& path) {
  for (int n = 1; n <= 99; ++n) {
    const std::u16string backup = path + u".bak" + (n == 1 ? u"" : winplat::to_utf16(std::to_string(n)));
    std::ofstream(winplat::map_path(backup).host, std::ios::binary) << "older";
  }
}

// A settings file with one damaged favourite: the page lists the sound favourites and says once,
// in the user's language, which one was left out and that the damaged file was kept (its path read
// left to right, the name in its own direction, whatever the language).
TEST_F(BasicSheet, ADamagedSettingsFileKeepsItsSoundFavoritesAndSaysWhatWasLost) {
  const DamagedFile file = StageDamagedFavorites({u"First", u"Lost one", u"Last"}, {u"Lost one"});
  const std::string host = winplat::map_path(file.path).host;
  for (const char* language : {"0x0409", "0x040C"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language));
    tu::clear_message_boxes();
    std::vector<std::u16string> listed;
    Run(Defaults(), [&listed](tu::Script& s) {
      Check(s, "the list is filled", [&listed](HWND p) {
        listed = Entries(p);
        return !listed.empty();
      });
    });
    EXPECT_NE(std::find(listed.begin(), listed.end(), u"First"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), u"Last"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), u"Lost one"), listed.end());
    if (std::string(language) == "0x0409") {
      EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Your settings file was damaged; it is kept as \u2066" + file.path +
                                                     u".bak\u2069, and every saved setting that could be read was kept.\r\n"
                                                     u"These saved settings could not be read and were left out:\r\n"
                                                     u"\u2068Lost one\u2069"});
    } else {
      EXPECT_TRUE(Boxes().empty());  // told once
    }
  }
  std::ifstream kept(host + ".bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), file.bytes);
}

// A damaged settings file that cannot be kept aside, every backup name beside it being taken: the
// page says so with its own text, which tells where the backups lie and why nothing can be saved,
// at each opening, and the file stays as it is.
TEST_F(BasicSheet, ADamagedSettingsFileWithEveryBackupTakenIsToldSo) {
  const DamagedFile file = StageDamagedFavorites({u"First", u"Lost one"}, {u"Lost one"});
  FillBackups(file.path);
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    tu::clear_message_boxes();
    Run(Defaults(), nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{
                           u"Your settings file \u2066" + file.path +
                           u"\u2069 is damaged, and no backup of it could be kept: all 99 backup names beside it in the "
                           u"same folder (its name followed by .bak, .bak2 and so on up to .bak99) are already in use. "
                           u"It is left as it is: your saved settings can still be used, but no setting can be saved "
                           u"until you move some of those backups to another folder.\r\n"
                           u"These saved settings could not be read and were left out:\r\n\u2068Lost one\u2069"});
  }
  std::ifstream left(winplat::map_path(file.path).host, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), file.bytes);
}

// What the Basic page says of a damaged settings file, in English, French and Arabic (mirrored,
// read right to left), with five favourites lost, with favourites read from damaged headers, with
// another program's file set aside and with every backup name taken: a message box as large as its
// text, every line of it inside the box above the buttons, as stored.
TEST_F(BasicSheet, DamageNoticesShowEveryWordInEachLanguage) {
  const std::vector<std::u16string> favorites = {u"Office A4", u"Photos & scans", u"Draft copies", u"Booklet",
                                                 u"Letter two-sided", u"Kept"};
  const std::vector<std::u16string> lost(favorites.begin(), favorites.begin() + 5);
  struct Seen {
    HBITMAP shot = nullptr;
    RECT text{}, box{}, button{};
    LONG needed = 0, lineHeight = 0;
  };
  // The box while it stands: its picture, where its text and OK button lie, and the height the
  // text takes at its width in its font.
  auto look = [](Seen* seen) {
    return [seen](HWND box) {
      seen->shot = winplat::window_image(box);
      GetWindowRect(box, &seen->box);
      GetWindowRect(GetDlgItem(box, IDOK), &seen->button);
      HWND label = GetDlgItem(box, tu::kMessageBoxText);
      GetWindowRect(label, &seen->text);
      HDC dc = GetDC(label);
      const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      seen->lineHeight = tm.tmHeight;
      RECT need{0, 0, seen->text.right - seen->text.left, 0};
      const std::u16string text = tu::text(label);
      const UINT rtl = (GetWindowLongW(label, GWL_EXSTYLE) & WS_EX_RTLREADING) ? DT_RTLREADING : 0;
      DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | rtl);
      seen->needed = need.bottom;
      SelectObject(dc, old);
      ReleaseDC(label, dc);
    };
  };
  auto expect_whole = [](const Seen& seen, const std::string& name, LONG lines) {
    SCOPED_TRACE(name);
    ASSERT_NE(seen.shot, nullptr);
    EXPECT_GT(seen.needed, lines * seen.lineHeight);  // the names under their paragraphs
    EXPECT_GE(seen.text.bottom - seen.text.top, seen.needed);
    EXPECT_GE(seen.text.top, seen.box.top);
    EXPECT_LE(seen.text.bottom, seen.button.top);
    EXPECT_LE(seen.button.bottom, seen.box.bottom);
    ExpectStoredPicture(seen.shot, name);
    DeleteObject(seen.shot);
  };
  struct Language {
    const char* id;
    const char* name;
  };
  const Language languages[] = {{"0x0409", "en"}, {"0x040C", "fr"}, {"0x0401", "ar"}};
  // The sheet opened in a language, the notice pictured.
  auto open = [&](const Language& l, const std::string& picture, LONG lines) {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", l.id));
    Seen seen;
    tu::look_at_message_boxes(look(&seen));
    Run(Defaults(), nullptr);
    tu::look_at_message_boxes(nullptr);
    expect_whole(seen, picture + l.name, lines);
  };
  // Told once: the file is damaged afresh for each language, and kept aside under the first name.
  for (const Language& l : languages) {
    const DamagedFile file = StageDamagedFavorites(favorites, lost);
    DeleteFileW((file.path + u".bak").c_str());
    open(l, "damage_notice_lost_", 6);
  }
  // Two favourites lost and three read from damaged headers: two lists under their paragraphs.
  for (const Language& l : languages) {
    const DamagedFile file = StageDamagedFavorites(favorites, {lost[3], lost[4]}, {lost[0], lost[1], lost[2]});
    DeleteFileW((file.path + u".bak").c_str());
    open(l, "damage_notice_recovered_", 7);
  }
  // The scan source's file in this one's place: set aside, and said to be another program's.
  for (const Language& l : languages) {
    using namespace std::string_literals;
    const std::string setting(652, 'S');
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SettingsFilePath(path));
    DeleteFileW((std::u16string(path) + u".bak").c_str());
    std::ofstream(winplat::map_path(path).host, std::ios::binary | std::ios::trunc)
        << "<object:cfgobj,type:null,len:0,childobjs:2>\n"
           "<object:version,type:string,len:6,childobjs:0>2.0.1\0<endobj>\n"s
           "<object:ScanParam,type:null,len:0,childobjs:1>\n"
           "<object:savesetting,type:null,len:0,childobjs:1>\n"
           "<object:S1,type:binary,len:652,childobjs:0>" +
               setting + "<endobj>\n<endobj>\n<endobj>\n<endobj>\n";
    open(l, "damage_notice_set_aside_", 1);
  }
  FillBackups(StageDamagedFavorites(favorites, lost).path);
  for (const Language& l : languages) open(l, "damage_notice_backups_full_", 6);
}

// The page in English, French and Arabic (mirrored), open and locked by booklet printing.
TEST_F(BasicSheet, PicturesInEachLanguage) {
  struct Language {
    const char* id;
    const char* name;
  };
  for (const Language& language : {Language{"0x0409", "en"}, Language{"0x040C", "fr"}, Language{"0x0401", "ar"}}) {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language.id));
    std::vector<BYTE> in = Defaults();
    for (bool booklet : {false, true}) {
      const std::string name = std::string("basic_page_") + language.name + (booklet ? "_booklet" : "");
      XPSDEVMODE& d = *Record(in);
      d.dm.dmCopies = 2;
      d.dm.dmDuplex = booklet ? 3 : 2;
      d.oem.BookletPrint = booklet ? 1 : 0;
      HBITMAP shot = nullptr;
      Run(in, [&shot](tu::Script& s) {
        s.then("picture", [&shot](HWND current) {
          tu::pump();
          shot = winplat::window_image(Top(current));
          return shot != nullptr;
        });
      }, IDCANCEL);
      ASSERT_NE(shot, nullptr);
      ExpectStoredPicture(shot, name);
      DeleteObject(shot);
    }
  }
}

TEST(BasicPagePictures, FollowTheSettings) {
  struct Order {
    int collate, reverse, bitmap;
  };
  for (const Order& o : {Order{0, 0, 425}, Order{0, 1, 5021}, Order{1, 1, 5008}, Order{1, 0, 426}, Order{2, 0, 426},
                         Order{2, 1, 426}})
    EXPECT_EQ(OutputOrderBitmap(o.collate, o.reverse), o.bitmap) << o.collate << " " << o.reverse;
  struct Duplex {
    int orientation, duplex, colour, booklet, bitmap;
  };
  for (const Duplex& d : {Duplex{1, 3, 2, 1, 1092}, Duplex{2, 1, 1, 0, 1068}, Duplex{1, 2, 2, 1, 1088},
                          Duplex{1, 1, 2, 1, 1085}, Duplex{0, 3, 1, 0, 1066}, Duplex{2, 3, 1, 1, 1093},
                          Duplex{1, 3, 1, 1, 1094}, Duplex{2, 2, 2, 0, 1080}})
    EXPECT_EQ(DuplexBitmap(d.orientation, d.duplex, d.colour, d.booklet), d.bitmap)
        << d.orientation << " " << d.duplex << " " << d.colour << " " << d.booklet;
}

TEST_F(BasicSheet, WithoutPermissionOnlyDeleteFollowsItsRule) {
  std::vector<BYTE> in = Defaults();
  Run(in, [](tu::Script& s) {
    Check(s, "the page is locked", [](HWND p) {
      for (int id : {kFavorites, kSave, 1018, kCollate, kDefaults})
        if (Enabled(p, id)) return false;
      // The only favourite is the first: Delete is not offered for it.
      return !Enabled(p, kDelete) && Enabled(p, kCopies);
    });
  }, IDOK, DM_NOPERMISSION);
}

// ---- favourites ------------------------------------------------------------------------------

TEST_F(BasicSheet, FirstUseListsTheDefaultFavoriteAndNamesAreChecked) {
  std::vector<BYTE> in = Defaults();
  Run(in, [](tu::Script& s) {
    Check(s, "one favourite, the defaults", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName} && Text(p, kFavorites) == kDefaultName &&
             !Enabled(p, kDelete) && !Enabled(p, kSave);
    });
    s.type(kFavorites, u"a/b", true);
    Check(s, "the slash is gone", [](HWND p) { return Text(p, kFavorites) == u"ab"; });
    s.type(kFavorites, u"Custom Settings", true);
    Check(s, "the custom-settings name cannot be saved", [](HWND p) { return !Enabled(p, kSave); });
    s.type(kFavorites, u"Mine", true);
    Check(s, "another name can", [](HWND p) { return Enabled(p, kSave) && !Enabled(p, kDelete); });
  }, IDCANCEL);
  FavoriteStore store;
  EXPECT_EQ(store.Count(), 1);
}

// A store whose default favourite was made by an Arabic user: in English it is listed, chosen and
// kept from deletion under its English name, like the default favourite of any language, and no
// second default favourite is stored.
TEST_F(BasicSheet, DefaultFavoriteOfAnotherLanguageFollowsOneRule) {
  const std::u16string arabic = u"\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A "
                                u"\u0627\u0644\u0627\u0641\u062A\u0631\u0627\u0636\u064A\u0629";
  std::vector<BYTE> in = Defaults();
  UiContext ctx{};
  memcpy(&ctx.settings, in.data(), sizeof ctx.settings);
  BindUiContextSettings(&ctx);
  FavoriteStore store;
  ASSERT_TRUE(store.Prepare());
  ASSERT_TRUE(store.Save(arabic.c_str(), &ctx, 0));
  ctx.settings.dm.dmCopies = 5;
  ASSERT_TRUE(store.Save(u"Mine", &ctx, 0));
  // Settings an Arabic session left name the default favourite in Arabic.
  memcpy(Record(in)->oem.FavoriteName, arabic.c_str(), (arabic.size() + 1) * sizeof(WCHAR));
  std::vector<BYTE> out = Run(in, [](tu::Script& s) {
    Check(s, "the default favourite in English, not offered for deletion", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Mine"} && Text(p, kFavorites) == kDefaultName &&
             !Enabled(p, kDelete);
    });
    s.pick(kFavorites, u"Mine");
    Check(s, "a favourite of the user's can be deleted", [](HWND p) { return Enabled(p, kDelete) && Text(p, kCopies) == u"5"; });
    s.pick(kFavorites, kDefaultName);
    Check(s, "the default favourite again: its settings, no Delete", [](HWND p) {
      return !Enabled(p, kDelete) && Text(p, kCopies) == u"1";
    });
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kDefaultName);
  EXPECT_EQ(store.Count(), 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BasicSheet, SaveReplaceChooseAndDelete) {
  const std::vector<BYTE> defaults = Defaults();
  // Two favourites saved; the first again, refused and then replaced, moves to the end.
  std::vector<BYTE> out = Run(defaults, [](tu::Script& s) {
    s.type(kCopies, u"2", true);
    s.press_key(VK_TAB);
    s.type(kFavorites, u"Two", true);
    s.click(kSave);
    s.type(kCopies, u"3", true);
    s.press_key(VK_TAB);
    s.type(kFavorites, u"Three", true);
    s.click(kSave);
    s.type(kFavorites, u"Two", true);
    s.click(kSave);
    s.answer_message_box(IDNO);
    Check(s, "No changes nothing", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Two", u"Three"};
    });
    s.click(kSave);
    s.answer_message_box(IDYES);
    Check(s, "Yes moves it to the end", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Three", u"Two"} && Enabled(p, kDelete) &&
             !Enabled(p, kSave);
    });
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), u"Two");
  EXPECT_EQ(Record(out)->dm.dmCopies, 3);
  // Choosing a favourite takes its settings; a change on the Paper page renames them.
  tu::clear_message_boxes();
  out = Run(defaults, [](tu::Script& s) {
    s.pick(kFavorites, u"Three");
    Check(s, "Three is chosen", [](HWND p) { return Text(p, kCopies) == u"3" && Enabled(p, kDelete); });
    s.pick(kTab, 1);
    s.wait_for(tu::Query(u"ComboBox", {}, kPaperList));
    s.pick(kPaperList, 8);  // A5
    s.pick(kTab, 0);
    s.wait_for(tu::Query(u"Edit", {}, kCopies));
    Check(s, "the settings are custom", [](HWND p) { return Text(p, kFavorites) == kCustom; });
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kCustom);
  EXPECT_EQ(Record(out)->dm.dmCopies, 3);
  EXPECT_EQ(Record(out)->dm.dmPaperSize, DMPAPER_A5);
  // Delete removes the chosen favourite; the settings then carry the custom name.
  out = Run(defaults, [](tu::Script& s) {
    s.pick(kFavorites, u"Three");
    s.click(kDelete);
    Check(s, "Three is gone", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Two"} && Text(p, kFavorites) == kCustom;
    });
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kCustom);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BasicSheet, StoreLimitsAndTheDefaultFavorite) {
  const std::vector<BYTE> defaults = Defaults();
  // The single favourite cannot be deleted.
  Run(defaults, [](tu::Script& s) {
    Command(s, kDelete);
    s.answer_message_box(IDOK);
  }, IDCANCEL);
  ASSERT_EQ(tu::message_boxes().size(), 1u);
  EXPECT_EQ(tu::message_boxes()[0].text, u"The default settings can not be deleted");
  EXPECT_EQ(tu::message_boxes()[0].caption, u"Error");
  // 16 stored refuse any further save, also under a stored name.
  UiContext ctx{};
  memcpy(&ctx.settings, defaults.data(), sizeof ctx.settings);
  BindUiContextSettings(&ctx);
  FavoriteStore store;
  for (int i = 1; store.Count() < SETTINGS_STORE_CAPACITY; ++i)
    ASSERT_TRUE(store.Save((u"F" + std::u16string(1, static_cast<char16_t>(u'a' + i))).c_str(), &ctx, 0));
  tu::clear_message_boxes();
  Run(defaults, [](tu::Script& s) {
    s.type(kFavorites, u"Fb", true);
    s.click(kSave);
    s.answer_message_box(IDOK);
  }, IDCANCEL);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"At most 16 favorites can be saved. Delete one before saving another."});
}

TEST_F(BasicSheet, ChosenFavoriteRepairsItsPaperAndDefaultsKeepOrRename) {
  std::vector<BYTE> in = Defaults();
  // A favourite whose custom paper (290) is no longer stored.
  UiContext ctx{};
  memcpy(&ctx.settings, in.data(), sizeof ctx.settings);
  BindUiContextSettings(&ctx);
  ctx.settings.dm.dmPaperSize = 290;
  ctx.settings.dm.dmCopies = 9;
  ctx.settings.dm.dmCollate = 1;
  FavoriteStore store;
  ASSERT_TRUE(store.Prepare());
  ASSERT_TRUE(store.Save(kDefaultName.c_str(), &ctx, 0));
  ASSERT_TRUE(store.Save(u"Lost paper", &ctx, 0));
  const short country = Record(in)->dm.dmPaperSize;  // the country's paper of the defaults
  std::vector<BYTE> out = Run(in, [](tu::Script& s) { s.pick(kFavorites, u"Lost paper"); });
  EXPECT_EQ(Record(out)->dm.dmPaperSize, country);
  EXPECT_EQ(Record(out)->dm.dmCopies, 9);
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), u"Lost paper");
  // Defaults with the default favourite's name shown keep it; with another name they rename.
  Record(in)->dm.dmCopies = 4;
  out = Run(in, [](tu::Script& s) { s.click(kDefaults); });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kDefaultName);
  EXPECT_EQ(Record(out)->dm.dmCopies, 9);  // the stored default favourite's copies
  out = Run(in, [](tu::Script& s) {
    s.pick(kFavorites, u"Lost paper");
    s.click(kDefaults);
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kCustom);
}

// A favourite that cannot be stored says so, and a replaced one leaves the list only once the new
// one is stored: here the store refuses the name, longer than a favourite's may be, that another
// program stored.
TEST_F(BasicSheet, FailedSaveSaysSoAndKeepsTheEntry) {
  const std::vector<BYTE> defaults = Defaults();
  Run(defaults, [](tu::Script& s) {
    s.type(kFavorites, u"Two", true);
    s.click(kSave);
  });
  static const char16_t kLong[] = u"A name of thirty-three characters";
  static_assert(ARRAYSIZE(kLong) == SETTINGS_RECORD_NAME_MAX + 2);
  {
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(SettingsFilePath(path));
    CfgFileHlper h;
    CfgFile* f = h.CfgFile_Open(path);
    ASSERT_NE(f, nullptr);
    CfgObject* box = h.CfgFile_FindChild(h.CfgFile_FindChild(f->root, u"UIParam"), u"savesetting");
    CfgObject* two = h.CfgFile_FindChild(box, u"Two");
    ASSERT_NE(two, nullptr);
    const std::vector<char> copy(two->data, two->data + sizeof(FavoriteRecord));
    ASSERT_NE(h.CfgFile_AddChild(box, kLong, "binary", copy.data(), sizeof(FavoriteRecord)), nullptr);
    ASSERT_TRUE(h.CfgFile_Save(f));
    h.CfgFile_Close(f);
  }
  const std::vector<BYTE> out = Run(defaults, [](tu::Script& s) {
    // Pasted past the field's limit.
    Check(s, "the long name is in the field", [](HWND p) {
      EnableWindow(GetDlgItem(p, kSave), TRUE);
      return SetDlgItemTextW(p, kFavorites, kLong) != FALSE;
    });
    s.click(kSave);
    s.answer_message_box(IDYES);
    s.answer_message_box(IDOK);
    Check(s, "the favourite is still listed", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Two", kLong};
    });
  });
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), kDefaultName);
  static const std::u16string kFailed =
      u"The favorite settings could not be saved. Check that your settings file can be written, then save again.";
  static const std::u16string kReplace = u"Favorite settings of this name already exist. Replace them?";
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kReplace, kFailed}));

  // A settings file that cannot be written: the new name is not listed.
  const winplat::FileStepHook diskFull = [](winplat::FileStep, HANDLE, const void*, DWORD) -> DWORD {
    return ERROR_DISK_FULL;
  };
  Run(defaults, [diskFull](tu::Script& s) {
    s.type(kFavorites, u"Three", true);
    s.then("the disk fills up", [diskFull](HWND) { return winplat::set_file_step_hook(diskFull), true; });
    s.click(kSave);
    s.answer_message_box(IDOK);
    s.then("the disk has room again", [](HWND) { return winplat::set_file_step_hook(nullptr), true; });
    Check(s, "the name is not listed", [](HWND p) {
      return Entries(p) == std::vector<std::u16string>{kDefaultName, u"Two", kLong};
    });
  });
  winplat::set_file_step_hook(nullptr);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kReplace, kFailed, kFailed}));
}

// Favourites saved and chosen in two sheets on two threads at once.
TEST_F(BasicSheet, TwoSheetsOnTwoThreadsKeepFavorites) {
  const std::vector<BYTE> defaults = Defaults();
  auto sheet = [this, &defaults](const std::u16string& name) {
    HANDLE own = nullptr;
    std::u16string printerName = kPrinter;
    if (!OpenPrinterW(printerName.data(), &own, nullptr)) return std::u16string(u"no printer");
    // Both sheets carry the same title: each works on the sheet of its own thread, found in the
    // thread's modal loop.
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
    s.then("save and choose favourites", [name](HWND) {
      HWND sheet = nullptr;
      for (HWND w = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w && !sheet;
           w = FindWindowExW(nullptr, w, u"#32770", nullptr))
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && tu::find(tu::Query(u"Edit", {}, kCopies, w)))
          sheet = w;
      HWND page = sheet ? GetParent(tu::find(tu::Query(u"Edit", {}, kCopies, sheet))) : nullptr;
      if (!page) return false;
      HWND combo = GetDlgItem(page, kFavorites);
      for (int i = 0; i < 3; ++i) {
        const std::u16string n = name + static_cast<char16_t>(u'0' + i);
        SetWindowTextW(combo, n.c_str());
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFavorites, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(kSave, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, kSave)));
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFavorites, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      }
      return PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0) != FALSE;
    });
    tu::ScriptRun run(s);
    std::vector<BYTE> input = defaults, out(XPSDM_SIZE);
    DocumentPropertiesW(nullptr, own, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                        reinterpret_cast<DEVMODEW*>(input.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    ClosePrinter(own);
    return std::u16string(Record(out)->oem.FavoriteName);
  };
  std::u16string first, second;
  std::thread a([&] { first = sheet(u"A"); }), b([&] { second = sheet(u"B"); });
  a.join();
  b.join();
  EXPECT_EQ(first, kDefaultName);
  EXPECT_EQ(second, kDefaultName);
  FavoriteStore store;
  EXPECT_EQ(store.Count(), 7);
}

}  // namespace
