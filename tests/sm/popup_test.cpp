// The status pop-up's dialog in this process: what it shows for a printer's section (the status
// table row by row, read from its controls and its animation control), the toner line, the
// texts that are written only when they change, the message's overflow timer, the mutex name,
// and the pop-up dragged by its body.
#include <afxwin.h>
#include <winplat/paint.h>
#include <winplat/screen.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor.h"
#include "showdlgdlg.h"
#include "statuskeys.h"
#include "status_library.h"
#include "statusfile.h"
#include "stored_picture.h"

namespace tu = winplat::testuser;
namespace keys = statuskeys;

namespace {

// Both the section every test here writes and the name each dialog is constructed with. The two
// must stay the same string, or the dialog would look for its state where the tests do not put it.
constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
// The module with the pictures as "GIF" resources. One handle to it goes to the dialog and to the
// resource checks, so a picture id means the same thing in both.
constexpr const char16_t* kGifLibrary = u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdismgifrc.dll";

// A test writes a section with Section, lets Open create the dialog from it, changes the section,
// calls Refresh, and compares what Control reads with what Expand builds. Writing the file alone
// changes nothing on screen; the dialog takes it in when it is created or told of a status change.
class Popup : public StatusLibraryTest {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs, which is why TearDown has
  // to cope with a null gif_ and with no dialog.
  void SetUp() override {
    StatusLibraryTest::SetUp();
    ASSERT_TRUE(BuildStatusPaths());
    gif_ = LoadLibraryW(kGifLibrary);
    ASSERT_NE(gif_, nullptr);
    RegisterDialogClassAs(kPopupClass);
    // The flag is a global shared by all tests of the process, so it is put back to 0 before and
    // after each one.
    g_bTurkishLanguage = 0;
  }
  // The dialog goes first: UnregisterClassW fails while a window of the class exists, and the
  // dialog was handed gif_, which must stay loaded as long as it lives.
  void TearDown() override {
    Close();
    UnregisterClassW(kPopupClass, GetModuleHandleW(nullptr));
    if (gif_) FreeLibrary(gif_);
    g_bTurkishLanguage = 0;
    StatusLibraryTest::TearDown();
  }

  // Replaces the printer's section with these "key=value" lines.
  static void Section(const std::vector<std::pair<const char16_t*, std::u16string>>& values) {
    // A null key deletes the whole section, so no key of an earlier state leaks into the next one.
    // With an empty list nothing is written afterwards and the section stays missing.
    WritePrivateProfileStringW(kPrinter, nullptr, nullptr, g_szStatusIniFile);
    for (const auto& [k, v] : values) WritePrivateProfileStringW(kPrinter, k, v.c_str(), g_szStatusIniFile);
  }

  // Replaces any dialog still open, so a loop can call it once per case. It returns a reference,
  // so a failed Create can only be recorded with EXPECT; ASSERT needs a void function.
  CShowDlgDlg& Open() {
    Close();
    dlg_ = std::make_unique<CShowDlgDlg>(kPrinter, gif_);
    EXPECT_TRUE(dlg_->Create(CShowDlgDlg::IDD, nullptr));
    return *dlg_;
  }
  // The window is destroyed while the C++ object is still whole, so its message handlers run on a
  // complete CShowDlgDlg. Calling this twice, or after a failed Create, does nothing harmful,
  // because both the pointer and the handle are tested.
  void Close() {
    if (dlg_ && dlg_->m_hWnd) dlg_->DestroyWindow();
    dlg_.reset();
  }
  // Sent and not posted, so the dialog has handled the change by the time this returns and the
  // controls can be read at once.
  void Refresh() { ::SendMessageW(dlg_->m_hWnd, WM_SD_STATUS_CHANGE, 0, 0); }

  // Needs an open dialog. The buffer starts zeroed, so a control that cannot be read gives an
  // empty string; a text longer than 1099 characters comes back cut.
  std::u16string Control(int id) const {
    WCHAR text[1100] = {};
    ::GetDlgItemTextW(dlg_->m_hWnd, id, text, ARRAYSIZE(text));
    return text;
  }
  // A text of the language library: "#<id>" stands for string <id> (which must exist).
  std::u16string Expand(const std::u16string& pattern) const {
    // Text outside the ids is copied as it stands: "#1027(FE 0142-01)" becomes string 1027
    // followed by the bracketed code, and "#1336#1348" becomes two strings joined without a space.
    std::u16string out;
    for (size_t i = 0; i < pattern.size();) {
      if (pattern[i] != u'#') {
        out += pattern[i++];
        continue;
      }
      // The id takes every digit that follows the sign, so a pattern needs a non-digit between an
      // id and a literal number, as in "#5000:50%".
      size_t j = i + 1;
      UINT id = 0;
      while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9') id = id * 10 + (pattern[j++] - u'0');
      WCHAR text[1024];
      // Strings come from lib_ whatever resource handle is set at the moment, so patterns give the
      // text of that library only. LoadStringW returns 0 for a missing and for an empty string
      // alike; the failure is recorded and nothing is appended, as the buffer is then not to be
      // relied on.
      const int n = LoadStringW(lib_, id, text, ARRAYSIZE(text));
      EXPECT_GT(n, 0) << "string " << id << " is missing";
      out.append(text, n > 0 ? static_cast<size_t>(n) : 0);
      i = j;
    }
    return out;
  }

  // The animation library holds the picture as a GIF of the pop-up's picture size.
  void ExpectAnimation(UINT id) const {
    // The ASSERTs leave this helper only, not the test that called it, so a table loop goes on
    // with its next checks.
    HRSRC res = FindResourceW(gif_, MAKEINTRESOURCEW(id), u"GIF");
    ASSERT_NE(res, nullptr) << id;
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, 13 bytes together; the
    // reads below stay within them.
    ASSERT_GE(SizeofResource(gif_, res), 13u);
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(gif_, res)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 6), "GIF89a");
    // Width, then height, each stored low byte first: the bytes 64 and 0 give 64 | 0 << 8 = 64.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 64);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 64);
  }

  // Owned by the fixture: loaded in SetUp, lent to each dialog, freed in TearDown after the dialog
  // is gone.
  HMODULE gif_ = nullptr;
  // Null until Open is called. Control and Refresh use it without a test, so Open has to come
  // first.
  std::unique_ptr<CShowDlgDlg> dlg_;
};

// One row of the table: the section's keys, then what the pop-up shows. picture 0: the
// animation of the state before (ready, 1211) stays.
struct Row {
  const char* what;
  // status picks the class of state, and value is read by that class: as bits for covers, paper
  // and trays, as a plain number for jams and calibration. display picks the wording and picture
  // for the panel: manual feed expects picture 1200 with 0, 1300 with 2 and 1400 with 4.
  int status, value, display;
  const char16_t* model;
  // A cartridge number and its state: "0-3" is cartridge 0 in state 3, the full waste box, and
  // "3-1" is cartridge 3 in state 1.
  const char16_t* cartridge;
  // Four states in the order yellow, magenta, cyan, black, so "1-1-0-1" leaves cyan alone. The
  // toner line at the foot of the pop-up has another order: cyan, magenta, yellow, black.
  const char16_t* toner;
  // tonerLow lays its own title, message and picture over some states. For 1, 2, 16 and 33 the
  // expected title is string 3099 + value, so 16 gives 3115; 512 and 800 do not follow that sum.
  // fatal counts by its low 16 bits: 0x12001 shows the same code as 8193, which is 0x2001.
  int tonerLow, fatal;
  // Patterns for Expand. An empty one means that the control must end up empty, since the ready
  // texts were in it before the row was applied.
  const char16_t* title;
  const char16_t* message;
  UINT picture;
};

// Many rows fix which bit wins when several are set. 0xC000 has bits 15 and 14 and expects the
// texts of 0x8000; 0x81 in the tray class expects picture 1229 of bit 0, not 1236 of bit 7; 0x12
// in the paper class shows nothing, because bit 4 is looked at before bit 1. Each row gets a
// dialog of its own, so their order has no effect.
const Row kRows[] = {
    {"fatal error with a code", 1, 0, 0, u"", u"0-0", u"0-0-0-0", 0, 8193, u"#1027(FE 0142-01)", u"#2480", 1207},
    {"fatal error 0x2007 has no text", 1, 0, 0, u"", u"0-0", u"0-0-0-0", 0, 8199, u"#1027", u"#2480", 1207},
    {"fatal error 0x2020 has an empty text", 1, 0, 0, u"", u"0-0", u"0-0-0-0", 0, 8224, u"#1027", u"#2480", 1207},
    {"fatal error: the low 16 bits count", 1, 0, 0, u"", u"0-0", u"0-0-0-0", 0, 0x12001, u"#1027(FE 0142-01)", u"#2480", 1207},
    {"cover bit 15", 2, 0x8000, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1051", u"#1052", 1208},
    {"cover bits 15 and 14: 15 first", 2, 0xC000, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1051", u"#1052", 1208},
    {"cover bit 14", 2, 0x4000, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1053", u"#1054", 1201},
    {"cover bit 13", 2, 0x2000, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1096", u"#1097", 1208},
    {"cover bit 0 chooses nothing", 2, 1, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"", u"", 0},
    {"cover bit 4 is the default", 2, 0x10, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"waste toner nearly full", 4, 4, 0, u"", u"0-1", u"0-0-0-0", 0, 0, u"#3017", u"#2004", 1235},
    {"waste toner full", 4, 4, 0, u"", u"0-3", u"0-0-0-0", 0, 0, u"#3018", u"#2000", 1230},
    {"waste toner box missing", 4, 4, 0, u"", u"0-8", u"0-0-0-0", 0, 0, u"#3020", u"#2000", 1230},
    {"cartridge 3 state 1 is the default", 4, 4, 0, u"", u"3-1", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"yellow, magenta and black low", 4, 4, 0, u"", u"0-0", u"1-1-0-1", 0, 0, u"#1823", u"#3008\n#3014\n#3011\n#2003", 1216},
    {"all four empty", 4, 4, 0, u"", u"0-0", u"2-2-2-2", 0, 0, u"#1823", u"#3009\n#3015\n#3006\n#3012\n#2003", 1223},
    {"yellow 5 asks for attention", 4, 4, 0, u"", u"0-0", u"5-0-0-0", 0, 0, u"#1823", u"#3010\n#7010\n#2003", 1224},
    {"yellow 5 and black 5: no attention line", 4, 4, 0, u"", u"0-0", u"5-0-0-5", 0, 0, u"#1823", u"#3010\n#3013\n#2003", 1224},
    {"black 6 alone gives no line", 4, 4, 0, u"", u"0-0", u"0-0-0-6", 0, 0, u"#7016", u"#7017", 1242},
    {"different states: the general picture", 4, 4, 0, u"", u"0-0", u"1-2-0-0", 0, 0, u"#1823", u"#3008\n#3015\n#2003", 1242},
    {"yellow 4 alone: no new picture", 4, 4, 0, u"", u"0-0", u"4-0-0-0", 0, 0, u"#1823", u"#3010\n#2003", 0},
    {"manual feed, no display", 8, 1, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#4000", u"#2103", 1200},
    {"manual feed, LCD", 8, 1, 2, u"", u"0-0", u"0-0-0-0", 0, 0, u"#4000", u"#5526", 1300},
    {"manual feed, ADF", 8, 1, 4, u"", u"0-0", u"0-0-0-0", 0, 0, u"#4000", u"#5556", 1400},
    {"paper empty", 8, 0x80, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#4001", u"#2105", 1214},
    {"paper: bits 4 to 6 before bit 1", 8, 0x12, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"", u"", 0},
    {"size mismatch, PAD", 8, 2, 3, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2065", u"#5522", 1500},
    {"type mismatch, LED", 8, 4, 1, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2096", u"#2097", 1200},
    {"source mismatch, LCD", 8, 8, 2, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2098", u"#5504", 1300},
    {"jam 1, ADF", 16, 1, 4, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7008", u"#5563", 1410},
    {"jam 10 keeps the animation", 16, 10, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1324", u"#1416", 0},
    {"jam 21 chooses nothing", 16, 21, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"", u"", 0},
    {"jam 9 is the default", 16, 9, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"tray bit 0 before bit 7", 32, 0x81, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1333", u"#1405", 1229},
    {"tray bit 7", 32, 0x80, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1334", u"#1406", 1236},
    {"tray bit 5 before bit 1", 32, 0x22, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"", u"", 0},
    {"tray bit 2", 32, 4, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1330", u"#1402", 1229},
    {"paper out in tray 2", 64, 2, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1336#1348", u"#1550", 1237},
    {"paper out without a tray bit", 64, 0x10, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"switched off", 126, 5, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1025", u"#1026", 1218},
    {"media mismatch bit 0", 128, 1, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2106", u"#2107", 1222},
    {"duplex size, ADF", 128, 2, 4, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2108", u"#7015", 1445},
    {"duplex type, PAD", 128, 4, 3, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2110", u"#5536", 1546},
    {"mismatch bit 3 chooses nothing", 128, 8, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"", u"", 0},
    {"setting mismatch, LED", 128, 0x40, 1, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7018", u"#7022", 1247},
    {"setting mismatch, LCD", 128, 0x40, 2, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7018", u"#7019", 1347},
    {"ready", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1049", u"#1050", 1211},
    {"paused", 240, 129, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1039", u"#1040", 1217},
    {"printing", 240, 130, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1043", u"#1044", 1225},
    {"deep sleep", 240, 133, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1041", u"#1042", 1219},
    {"cooling down", 240, 136, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#1007", u"#1015", 1211},
    {"calibrating 145", 240, 145, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#2209", u"#2252", 1211},
    {"state 135 is the default", 240, 135, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"calibration 1", 256, 1, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#20020", u"#2221", 1207},
    {"calibration 3", 256, 3, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#20001", u"#2222", 1207},
    {"calibration 9", 256, 9, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#20007", u"#2228", 1207},
    {"calibration 10", 256, 10, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#20008", u"#2230", 1207},
    {"calibration 21", 256, 21, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#20019", u"#2241", 1207},
    {"calibration 22 is the default", 256, 22, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"unknown class", 300, 0, 0, u"", u"0-0", u"0-0-0-0", 0, 0, u"#7016", u"#7017", 1242},
    {"toner low 512 over ready", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 512, 0, u"#3100", u"#1060", 1231},
    {"no overlay while paused", 240, 129, 0, u"", u"0-0", u"0-0-0-0", 512, 0, u"#1039", u"#1040", 1217},
    {"toner low 16: the waste box", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 16, 0, u"#3115", u"#1061", 1243},
    {"toner low 33", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 33, 0, u"#3132", u"#1060", 1224},
    {"toner low 1", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 1, 0, u"#3100", u"#1060", 1231},
    {"toner low 800", 240, 128, 0, u"", u"0-0", u"0-0-0-0", 800, 0, u"#3132", u"#1062", 1244},
    {"the overlay fills a row that chose nothing", 128, 8, 0, u"", u"0-0", u"0-0-0-0", 2, 0, u"#3101", u"#1060", 1231},
    {"no overlay on a toner state", 4, 4, 0, u"", u"0-0", u"0-0-0-1", 2, 0, u"#1823", u"#3011\n#2003", 1216},
    {"second picture set on a touch panel", 240, 128, 3, u"Tavrel RC8840ADN", u"0-0", u"0-0-0-0", 0, 0, u"#1049", u"#1050", 1559},
};

// Every row is applied to a dialog that is already showing the ready state, so this tests the
// change from one state to another and not just the first display.
TEST_F(Popup, ShowsEachRowOfTheStatusTable) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    // The state before: ready, whose animation a row without a picture keeps.
    Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"128"}});
    // A new dialog for each row: it remembers the texts it last wrote, and a dialog kept from the
    // row before could hide a text that was not written.
    CShowDlgDlg& dlg = Open();
    // Without this the rows with picture 0 would prove nothing, as they expect 1211 to be left
    // standing.
    ASSERT_EQ(dlg.AnimationId(), 1211u);
    // The digits and the minus sign are ASCII, so widening them one by one gives the right UTF-16
    // text.
    auto num = [](int v) {
      const std::string s = std::to_string(v);
      return std::u16string(s.begin(), s.end());
    };
    // All eight keys are written, zeros included, so a row depends on no default for a missing
    // key.
    Section({{keys::kStatus, num(r.status)},
             {keys::kValueCode, num(r.value)},
             {keys::kDisplay, num(r.display)},
             {keys::kModel, r.model},
             {keys::kCartridge, r.cartridge},
             {keys::kTonerStatus, r.toner},
             {keys::kTonerLow, num(r.tonerLow)},
             {keys::kFatalError, num(r.fatal)}});
    // One message applies the whole row; the section was complete before it was sent.
    Refresh();
    EXPECT_EQ(Control(CShowDlgDlg::IDC_TITLE), Expand(r.title));
    EXPECT_EQ(Control(CShowDlgDlg::IDC_MESSAGE), Expand(r.message));
    EXPECT_EQ(dlg.AnimationId(), r.picture ? r.picture : 1211u);
    ExpectAnimation(dlg.AnimationId());
    // The control took it at its size.
    EXPECT_TRUE(dlg.AnimationLoaded());
    EXPECT_TRUE(dlg.Picture().IsLoaded());
    // The same 64 that ExpectAnimation reads from the resource's header, here as the control
    // reports it after loading.
    EXPECT_EQ(dlg.Picture().GetSize().cx, 64);
  }
}

TEST_F(Popup, AMissingSectionShowsTheDefaultEntryAndUnknownRemains) {
  // Deletes the section and writes no key, so the dialog finds nothing at all for this printer.
  Section({});
  Open();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TITLE), Expand(u"#7016"));
  EXPECT_EQ(Control(CShowDlgDlg::IDC_MESSAGE), Expand(u"#7017"));
  EXPECT_EQ(dlg_->AnimationId(), 1242u);
  // With no remains on file each colour still gets its label, followed by the unknown text. The
  // single unknown text without labels belongs to another case, a remain that changes in a state
  // that hides the numbers.
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#5000:#1012  #5001:#1012  #5002:#1012  #5003:#1012"));
  EXPECT_EQ(Control(CShowDlgDlg::IDC_PRINTER), kPrinter);
}

// One dialog goes through all the steps, since each result depends on the remains the dialog saw
// at the step before.
TEST_F(Popup, TonerLineFollowsTheRemainsOnly) {
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}, {keys::kCTonerRemain, u"50"},
           {keys::kMTonerRemain, u"40"}, {keys::kYTonerRemain, u"30"}, {keys::kKTonerRemain, u"20"}});
  Open();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#5000:50%  #5001:40%  #5002:30%  #5003:20%"));
  EXPECT_EQ(Control(CShowDlgDlg::IDC_PRINTER), kPrinter);

  // Switched off with the same remains: the line stays as it was.
  WritePrivateProfileStringW(kPrinter, keys::kStatus, u"126", g_szStatusIniFile);
  // Only the status key was replaced; the four remains are still in the section and unchanged.
  Refresh();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#5000:50%  #5001:40%  #5002:30%  #5003:20%"));
  // A remain changes while switched off: the line is the unknown text alone.
  WritePrivateProfileStringW(kPrinter, keys::kCTonerRemain, u"49", g_szStatusIniFile);
  // Cyan goes from 50 to 49 while the status is still 126, and that one change is enough to
  // replace the whole line.
  Refresh();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#1012"));
  // Ready and paused after a change show it alone too; printing shows the numbers.
  for (const char16_t* value : {u"128", u"129"}) {
    // The value doubles as the black remain, so the remains differ on each pass (128, then 129).
    // With equal remains the line would be left alone and the second pass would test nothing.
    Section({{keys::kStatus, u"240"}, {keys::kValueCode, value}, {keys::kKTonerRemain, value}});
    Refresh();
    EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#1012"));
  }
  // Black missing: all four unknown, whatever the others say.
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}, {keys::kCTonerRemain, u"50"}});
  // State 130, printing, shows numbers, but an incomplete set gives the labelled form with four
  // unknowns even though cyan is 50.
  Refresh();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), Expand(u"#5000:#1012  #5001:#1012  #5002:#1012  #5003:#1012"));
}

TEST_F(Popup, TurkishLibraryPutsThePercentSignFirst) {
  HMODULE tr = LoadLibraryW(StatusLibraryPath(u"tr").c_str());
  ASSERT_NE(tr, nullptr);
  // The dialog takes its resources from this library from here on, so the handle is set before
  // Open.
  AfxSetResourceHandle(tr);
  g_bTurkishLanguage = 1;
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}, {keys::kCTonerRemain, u"50"},
           {keys::kMTonerRemain, u"40"}, {keys::kYTonerRemain, u"30"}, {keys::kKTonerRemain, u"7"}});
  Open();
  // Written out in full because Expand reads lib_, which is not the Turkish library. The 7 shows
  // that a single digit is not padded.
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), u"Camgöbeği:%50  Macenta:%40  Sarı:%30  Siyah:%7");
  // The dialog is closed while its library is still loaded; then the resource handle goes back to
  // lib_, and only then can the Turkish library be freed.
  Close();
  AfxSetResourceHandle(lib_);
  FreeLibrary(tr);
}

TEST_F(Popup, IdenticalRefreshesWriteNoTextAgain) {
  // Only black is given, so the toner line is the one of four unknowns; what matters is that the
  // remains do not change during the test.
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}, {keys::kKTonerRemain, u"20"}});
  Open();
  // Marks in the controls: a refresh that rewrote a control would replace them.
  for (int id : {CShowDlgDlg::IDC_TITLE, CShowDlgDlg::IDC_MESSAGE, CShowDlgDlg::IDC_TONER_LINE,
                 CShowDlgDlg::IDC_PRINTER})
    ::SetDlgItemTextW(dlg_->m_hWnd, id, u"mark");
  ::SendMessageW(dlg_->m_hWnd, WM_SD_STATUS_CHANGE, PRINTINFO_REFRESH, 0);
  // The message is sent a second time with a WPARAM of 0, after the one with PRINTINFO_REFRESH, so
  // both forms are shown to leave the marks alone.
  Refresh();
  for (int id : {CShowDlgDlg::IDC_TITLE, CShowDlgDlg::IDC_MESSAGE, CShowDlgDlg::IDC_TONER_LINE,
                 CShowDlgDlg::IDC_PRINTER})
    EXPECT_EQ(Control(id), u"mark") << id;
  // The animation was loaded again (printing: an animation, playing).
  EXPECT_EQ(dlg_->AnimationId(), 1225u);
  EXPECT_TRUE(dlg_->AnimationLoaded());
  EXPECT_TRUE(dlg_->Picture().IsAnimatedGIF());
  // A refresh with an identical state must not leave the picture standing still: it is loaded
  // again and runs.
  EXPECT_TRUE(dlg_->Picture().IsPlaying());
  // A changed state writes the title and message again, not the toner line.
  WritePrivateProfileStringW(kPrinter, keys::kValueCode, u"128", g_szStatusIniFile);
  // Printing to ready with black still at 20: title and message change, the remains do not, so the
  // mark in the toner line has to survive.
  Refresh();
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TITLE), Expand(u"#1049"));
  EXPECT_EQ(Control(CShowDlgDlg::IDC_TONER_LINE), u"mark");
}

TEST_F(Popup, AnOverflowingMessageRunsTheTimerAndAFittingOneStopsIt) {
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"128"}});
  Open();
  // The ready message fits, so a new dialog starts without the timer; the steps below switch it on
  // and off from there.
  EXPECT_FALSE(dlg_->MessageTimerRunning());
  // Five lines, one of them wider than the control: more than it holds.
  Section({{keys::kStatus, u"4"}, {keys::kTonerStatus, u"5-5-5-0"}});
  Refresh();
  // Yellow, magenta and cyan in state 5 give a line each, black in state 0 gives none, then come
  // the attention line and the closing line: five in all.
  EXPECT_EQ(Control(CShowDlgDlg::IDC_MESSAGE), Expand(u"#3010\n#3016\n#3007\n#7010\n#2003"));
  EXPECT_TRUE(dlg_->MessageTimerRunning());
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"128"}});
  Refresh();
  EXPECT_FALSE(dlg_->MessageTimerRunning());
  // KillTimer fails when the window has no timer of that id. This asks the system itself and does
  // not rely on the dialog's own record of the timer.
  EXPECT_FALSE(::KillTimer(dlg_->m_hWnd, CShowDlgDlg::kMessageTimer)) << "the timer was killed";

  // A message control of no width (or no height) has no room: the message overflows it.
  for (const SIZE size : {SIZE{0, 40}, SIZE{120, 0}}) {
    // The control is shrunk in place: its rectangle is read in screen coordinates and mapped to
    // the dialog's client area, which is what MoveWindow expects of a child.
    HWND message = ::GetDlgItem(dlg_->m_hWnd, CShowDlgDlg::IDC_MESSAGE);
    RECT r;
    ::GetWindowRect(message, &r);
    ::MapWindowPoints(nullptr, dlg_->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::MoveWindow(message, r.left, r.top, size.cx, size.cy, FALSE);
    // Each pass needs a state other than the one showing, because an unchanged message is not
    // written again. The sequence is 128, then 131 for the control of no width, then 130 for the
    // one of no height.
    Section({{keys::kStatus, u"240"}, {keys::kValueCode, size.cx ? u"130" : u"131"}});
    Refresh();
    EXPECT_TRUE(dlg_->MessageTimerRunning()) << size.cx << "x" << size.cy;
  }
}

// MessageOverflows gets the measuring function as an argument, so its arithmetic is tested without
// a window or a font.
TEST(PopupOverflow, CountsLinesAndWrapsByTheClientWidth) {
  // Every character counts as 10 wide, which makes the line of 25 characters 250 wide.
  auto width = [](const std::u16string& line) { return static_cast<int>(line.size()) * 10; };
  // Two lines of 5 and 25 characters in a control 100 wide: 1 + (1 + 250/100 = 3) = 4 lines.
  const std::u16string message = u"abcde\n" + std::u16string(25, u'x');
  // Four lines of height 10 need exactly 40, which still fits; at 39 they do not.
  EXPECT_FALSE(popup::MessageOverflows(message, 100, 40, 10, width));
  EXPECT_TRUE(popup::MessageOverflows(message, 100, 39, 10, width));
  // No width to wrap by, so the answer has to come before any division by it, and even an empty
  // message counts as overflowing.
  EXPECT_TRUE(popup::MessageOverflows(u"", 0, 40, 10, width));
  EXPECT_TRUE(popup::MessageOverflows(u"a", 100, 0, 10, width));
}

TEST(PopupMutexName, EscapesBackslashAndPercentSoDistinctNamesStayDistinct) {
  EXPECT_EQ(popup::PopupMutexName(u"Tavrel RC8800 Series"), u"Tavrel RC8800 Series");
  // A backslash separates namespaces in the names of kernel objects, so the raw name of a shared
  // printer could not be used for a mutex.
  EXPECT_EQ(popup::PopupMutexName(u"\\\\server\\printer"), u"%5C%5Cserver%5Cprinter");
  EXPECT_EQ(popup::PopupMutexName(u"100%"), u"100%25");
  // The percent sign is escaped too, so "a%5Cb" becomes "a%255Cb" while "a\b" becomes "a%5Cb". If
  // it were left alone, both printers would share one mutex.
  EXPECT_NE(popup::PopupMutexName(u"a%5Cb"), popup::PopupMutexName(u"a\\b"));
  // The escaped name of a shared printer names a mutex.
  HANDLE m = CreateMutexW(nullptr, FALSE, popup::PopupMutexName(u"\\\\server\\printer").c_str());
  EXPECT_NE(m, nullptr);
  CloseHandle(m);
}

TEST_F(Popup, SitsAtTheBottomRightOfTheWorkAreaAndIsDraggedByItsBody) {
  Section({{keys::kStatus, u"240"}, {keys::kValueCode, u"128"}});
  // The task bar at the top, at the left, and at the bottom of a smaller screen.
  for (const RECT area : {RECT{0, 30, 1920, 1080}, RECT{62, 0, 1920, 1080}, RECT{0, 0, 1024, 728}}) {
    // Set before Open, because the position is checked straight after the dialog is created.
    winplat::set_work_area(area);
    Open();
    RECT r{};
    ::GetWindowRect(dlg_->m_hWnd, &r);
    // Two pixels are left free at the right and none at the bottom: for a work area ending at 1920
    // by 1080 the window ends at 1918 by 1080.
    EXPECT_EQ(r.right, area.right - 2);
    EXPECT_EQ(r.bottom, area.bottom);
  }
  // An empty rectangle ends the series of chosen areas; the area then in force is asked for below
  // instead of being assumed.
  winplat::set_work_area(RECT{});
  Open();
  EXPECT_TRUE(::IsWindowVisible(dlg_->m_hWnd));
  RECT work{}, r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::GetWindowRect(dlg_->m_hWnd, &r);
  EXPECT_EQ(r.right, work.right - 2);
  EXPECT_EQ(r.bottom, work.bottom);
  // A point of the body that is no control: pressed and dragged, the window follows.
  POINT body{3, 60};
  // Over a control the press would go to that control, and the drag would not test the body. The
  // test stops here if the layout ever puts one at this point.
  ASSERT_EQ(ChildWindowFromPointEx(dlg_->m_hWnd, body, CWP_SKIPINVISIBLE), dlg_->m_hWnd);
  ::ClientToScreen(dlg_->m_hWnd, &body);
  // The end of the drag is fixed relative to the pressed point, so the distances hold wherever the
  // window stands.
  const POINT to{body.x - 300, body.y - 200};
  ASSERT_TRUE(tu::mouse_move(body));
  ASSERT_TRUE(tu::mouse_press(body));
  // A stop on the way. The window has to end up moved by the whole distance from the press, not by
  // the last step of 200 and 150 alone.
  ASSERT_TRUE(tu::mouse_move(POINT{body.x - 100, body.y - 50}));
  ASSERT_TRUE(tu::mouse_move(to));
  ASSERT_TRUE(tu::mouse_release(to));
  RECT after{};
  ::GetWindowRect(dlg_->m_hWnd, &after);
  // The window moves exactly as far as the pointer did, 300 to the left and 200 up.
  EXPECT_EQ(after.left, r.left - 300);
  EXPECT_EQ(after.top, r.top - 200);
  // F1 shows no help and the window stays.
  EXPECT_TRUE(::SendMessageW(dlg_->m_hWnd, WM_HELP, 0, 0));
}

// Every frame of every animation, as a GIF player shows it (each frame's disposal honoured, read
// with giflib's decoder), still shows the printer: most of the body's band is not the background.
TEST_F(Popup, EveryFrameOfTheAnimationsShowsThePrinter) {
  // A read position over a resource in memory, used by giflib's read callback in place of a file.
  struct Reader {
    const BYTE* data;
    size_t size, at;
  };
  int animations = 0;
  // Ids without a resource are skipped, so the range may have gaps, and a new picture within it is
  // checked without a change here.
  for (UINT id = 1200; id < 1700; ++id) {
    HRSRC res = FindResourceW(gif_, MAKEINTRESOURCEW(id), u"GIF");
    if (!res) continue;
    SCOPED_TRACE(id);
    Reader r{static_cast<const BYTE*>(LockResource(LoadResource(gif_, res))), SizeofResource(gif_, res), 0};
    int error = 0;
    // The callback is a plain function pointer and cannot capture, so the reader travels through
    // UserData.
    GifFileType* gif = DGifOpen(&r, [](GifFileType* g, GifByteType* out, int n) {
      auto* rd = static_cast<Reader*>(g->UserData);
      // Never more than is left. At the end of the data the callback returns less than was asked
      // for, which giflib takes as a failed read.
      const size_t take = std::min(static_cast<size_t>(n), rd->size - rd->at);
      std::memcpy(out, rd->data + rd->at, take);
      rd->at += take;
      return static_cast<int>(take);
    }, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    const int w = gif->SWidth, h = gif->SHeight;
    const GifPixelType back = static_cast<GifPixelType>(gif->SBackGroundColor);
    // The canvas holds palette indices, not colours, and starts as background throughout. saved
    // keeps a copy for frames that ask for the earlier picture to be put back.
    std::vector<GifPixelType> canvas(size_t(w) * h, back), saved;
    GraphicsControlBlock before{};
    const SavedImage* previous = nullptr;
    // Counts the pictures of more than one frame, so the check after the loop fails if the library
    // holds only still ones.
    if (gif->ImageCount > 1) ++animations;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& f = gif->SavedImages[i];
      const GifImageDesc& d = f.ImageDesc;
      // A frame's disposal takes effect just before the next frame is drawn, so it is the previous
      // frame's mode and rectangle that count here. Only that rectangle is cleared, clipped to the
      // canvas.
      if (previous && before.DisposalMode == DISPOSE_BACKGROUND) {
        const GifImageDesc& p = previous->ImageDesc;
        for (int y = p.Top; y < p.Top + p.Height && y < h; ++y)
          for (int x = p.Left; x < p.Left + p.Width && x < w; ++x) canvas[size_t(y) * w + x] = back;
      } else if (previous && before.DisposalMode == DISPOSE_PREVIOUS) {
        // Puts back the canvas as it was before the previous frame was drawn on it.
        canvas = saved;
      }
      // A frame may have no control block. The call below then leaves these defaults: no disposal,
      // and a transparent index that no pixel value equals.
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(gif, i, &gcb);
      // Has to stand after the disposal and before the drawing; any other place would save a
      // picture that "restore to previous" does not mean.
      saved = canvas;
      for (int y = 0; y < d.Height && d.Top + y < h; ++y)
        for (int x = 0; x < d.Width && d.Left + x < w; ++x) {
          // The row length is the frame's full width even where drawing is clipped at the edge of
          // the canvas.
          const GifPixelType v = f.RasterBits[size_t(y) * d.Width + x];
          // A transparent pixel leaves what earlier frames put there, which is how a frame can
          // hold only the parts that change.
          if (v != gcb.TransparentColor) canvas[size_t(d.Top + y) * w + d.Left + x] = v;
        }
      // The body's band: the printer stands in the lower half of the picture.
      int body = 0, all = 0;
      // For a 64 by 64 picture this is rows 30 to 49 and columns 12 to 51, so 20 * 40 = 800
      // pixels. At least 640 of them must differ from the background index; the comparison by 10
      // and 8 keeps the 80 percent in whole numbers.
      for (int y = h * 30 / 64; y < h * 50 / 64; ++y)
        for (int x = w * 12 / 64; x < w * 52 / 64; ++x, ++all) body += canvas[size_t(y) * w + x] != back;
      EXPECT_GE(body * 10, all * 8) << "frame " << i;
      // Kept for the next pass, which disposes of this frame before it draws its own.
      before = gcb;
      previous = &f;
    }
    DGifCloseFile(gif, &error);
  }
  EXPECT_GT(animations, 0);
}

// Holds the animation of the pop-up's picture control at its first frame. On the virtual clock
// with a long wait grace, the animation thread's wait after its first frame does not end while
// the test runs. Once the thread has begun to draw that frame (a pixel that is not the dialog's
// background beneath the picture), stopping it lets it finish the frame and draw no other.
void HoldFirstFrame(HWND dialog) {
  // FromHandlePermanent gives null for a window without a lasting C++ object, where FromHandle
  // would make a temporary CWnd that the cast to CPictureEx would misuse.
  auto* picture = static_cast<CPictureEx*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog, CShowDlgDlg::IDC_ANIMATION)));
  ASSERT_NE(picture, nullptr);
  if (!picture->IsPlaying()) return;  // a still picture was drawn at once
  // Compares what has been drawn with the background beneath it, pixel by pixel, and stops at the
  // first difference.
  auto begun = [&] {
    const SIZE size = picture->GetSize();
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x)
        if (GetPixel(picture->GetOffscreenDC(), x, y) != GetPixel(picture->GetBackgroundDC(), x, y)) return true;
    return false;
  };
  // A real clock, as the virtual one does not run on by itself. If nothing is drawn within 20
  // seconds, the loop gives up instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!begun() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Comes before the check so that the thread is stopped even when the check fails.
  picture->Stop();
  ASSERT_TRUE(begun()) << "the animation drew nothing";
}

// One state to photograph. name serves as the trace text and as the name of the stored picture, so
// changing it needs a stored picture of the new name.
struct PictureCase {
  const char* name;
  std::vector<std::pair<const char16_t*, std::u16string>> keys;
  // Cases that name no language use this one; the others give "fr" or "ar" to show longer texts
  // and a mirrored layout.
  const char16_t* language = u"enus";
};

// Remains for the toner line (states that hide it show the unknown text).
const std::pair<const char16_t*, const char16_t*> kRemains[] = {
    {keys::kCTonerRemain, u"62"}, {keys::kMTonerRemain, u"48"}, {keys::kYTonerRemain, u"75"}, {keys::kKTonerRemain, u"9"}};

// The corners of the pop-up's picture (the ground around the printer) show the dialog's own
// background there: what the dialog paints into a picture of its client area laid out as its
// window is.
void ExpectPictureOnTheBackground(HWND dialog, HBITMAP shot) {
  HWND control = ::GetDlgItem(dialog, CShowDlgDlg::IDC_ANIMATION);
  RECT window, client, place;
  ::GetWindowRect(dialog, &window);
  ::GetClientRect(dialog, &client);
  ::GetWindowRect(control, &place);
  // Both corners are mapped in one call, and MapWindowPoints then treats them as a rectangle and
  // swaps left and right for a mirrored window.
  RECT onScreen = client;  // left < right, mirrored or not
  ::MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
  // Two origins are in use: own starts at the client area, the shot at the window's outer corner.
  // With the window at 100,100 and the client area at 103,125, the screen point 113,165 is pixel
  // 10,40 of own and 13,65 of the shot.
  const POINT origin{onScreen.left, onScreen.top};
  HDC screen = ::GetDC(dialog);
  HDC own = CreateCompatibleDC(screen);
  // Made compatible with the window's DC: a fresh memory DC holds a one-pixel monochrome bitmap,
  // and a bitmap made from it would have no colours.
  HBITMAP ownBitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ oldOwn = SelectObject(own, ownBitmap);
  // The background is painted with the window's own layout, so a mirrored dialog paints it
  // mirrored here as well.
  SetLayout(own, GetLayout(screen));
  ::SendMessageW(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(own), 0);
  // Back to left-to-right before pixels are read, so that x counts from the left edge as it does
  // in the shot.
  SetLayout(own, 0);
  ::ReleaseDC(dialog, screen);
  const bitmappng::Pixels px = bitmappng::ReadBitmap(shot);
  for (POINT corner : {POINT{place.left, place.top}, POINT{place.right - 1, place.top},
                       POINT{place.left, place.bottom - 1}, POINT{place.right - 1, place.bottom - 1}}) {
    const COLORREF c = GetPixel(own, corner.x - origin.x, corner.y - origin.y);
    // A COLORREF keeps red in the low byte and the shot's pixels keep it high. RGB(240, 0, 16) is
    // 0x1000F0 as a COLORREF and 0xF00010 here.
    const uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    EXPECT_EQ(px.at(corner.x - window.left, corner.y - window.top), want) << corner.x << "," << corner.y;
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in first.
  SelectObject(own, oldOwn);
  DeleteObject(ownBitmap);
  DeleteDC(own);
}

// The pop-up in each kind of state, as a person sees it: compared with the stored pictures. An
// animation is shown at its first frame, standing on the dialog's background.
TEST_F(Popup, PicturesOfEachKindOfState) {
  // Set before any dialog starts its animation thread. A minute is well above the 20 seconds
  // HoldFirstFrame may spend on waiting for the first frame.
  winplat::set_wait_grace_ms(60000);
  // Values are written in decimal as the file holds them: 32768 is cover bit 15, and 64 is 0x40,
  // the setting mismatch. Keys a case leaves out are missing from the section.
  const PictureCase states[] = {
      {"popup_ready", {{keys::kStatus, u"240"}, {keys::kValueCode, u"128"}}},
      {"popup_paused", {{keys::kStatus, u"240"}, {keys::kValueCode, u"129"}}},
      {"popup_sleep", {{keys::kStatus, u"240"}, {keys::kValueCode, u"133"}}},
      {"popup_offline", {{keys::kStatus, u"126"}}},
      {"popup_mismatch", {{keys::kStatus, u"128"}, {keys::kValueCode, u"64"}}},
      {"popup_default", {{keys::kStatus, u"240"}, {keys::kValueCode, u"135"}}},
      {"popup_printing", {{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}}},
      {"popup_warming_up", {{keys::kStatus, u"240"}, {keys::kValueCode, u"131"}}},
      {"popup_fatal_error", {{keys::kStatus, u"1"}, {keys::kFatalError, u"8193"}}},
      {"popup_cover_open", {{keys::kStatus, u"2"}, {keys::kValueCode, u"32768"}}},
      {"popup_paper_empty", {{keys::kStatus, u"8"}, {keys::kValueCode, u"128"}}},
      {"popup_manual_feed", {{keys::kStatus, u"8"}, {keys::kValueCode, u"1"}, {keys::kDisplay, u"2"}}},
      {"popup_jam", {{keys::kStatus, u"16"}, {keys::kValueCode, u"1"}}},
      {"popup_tray", {{keys::kStatus, u"32"}, {keys::kValueCode, u"2"}}},
      {"popup_paper_out", {{keys::kStatus, u"64"}, {keys::kValueCode, u"2"}}},
      {"popup_toner", {{keys::kStatus, u"4"}, {keys::kTonerStatus, u"1-1-0-1"}}},
      {"popup_waste_toner", {{keys::kStatus, u"4"}, {keys::kCartridge, u"0-1"}}},
      {"popup_toner_low", {{keys::kStatus, u"240"}, {keys::kValueCode, u"132"}, {keys::kTonerLow, u"2"}}},
      {"popup_calibration_error", {{keys::kStatus, u"256"}, {keys::kValueCode, u"3"}}},
      {"popup_touch_panel", {{keys::kStatus, u"240"}, {keys::kValueCode, u"130"}, {keys::kDisplay, u"3"},
                             {keys::kModel, u"Tavrel RC8840ADN"}}},
      {"popup_paper_empty_fr", {{keys::kStatus, u"8"}, {keys::kValueCode, u"128"}}, u"fr"},
      {"popup_paper_empty_ar", {{keys::kStatus, u"8"}, {keys::kValueCode, u"128"}}, u"ar"},
      {"popup_toner_low_ar", {{keys::kStatus, u"240"}, {keys::kValueCode, u"132"}, {keys::kTonerLow, u"2"}}, u"ar"},
  };
  for (const PictureCase& state : states) {
    SCOPED_TRACE(state.name);
    HMODULE language = LoadLibraryW(StatusLibraryPath(state.language).c_str());
    ASSERT_NE(language, nullptr);
    AfxSetResourceHandle(language);
    Section(state.keys);
    // Added after Section, which would delete them, and before Open, which reads them.
    for (const auto& [k, v] : kRemains) WritePrivateProfileStringW(kPrinter, k, v, g_szStatusIniFile);
    CShowDlgDlg& dlg = Open();
    // The animation is held before anything is photographed; a later frame would make the picture
    // differ from run to run.
    HoldFirstFrame(dlg.m_hWnd);
    // Lets waiting paint messages through, so the image shows the finished dialog.
    tu::pump();
    HBITMAP shot = winplat::window_image(dlg.m_hWnd);
    // Checked apart from the stored picture, whose comparison allows a tolerance; the corners have
    // to match the background exactly.
    ExpectPictureOnTheBackground(dlg.m_hWnd, shot);
    ExpectStoredPicture(shot, state.name);
    if (shot) DeleteObject(shot);
    // Same order as for any borrowed language: dialog closed, resource handle back to lib_,
    // library freed. The next case then starts from the usual handle.
    Close();
    AfxSetResourceHandle(lib_);
    FreeLibrary(language);
  }
}

}  // namespace
