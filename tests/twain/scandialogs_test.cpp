// The scan window's number edit, hosted by a test dialog (what it accepts on commit, what it
// refuses with the error dialog, what it tells its parent), its border dialog and its message
// dialogs, in the languages of the staged libraries.
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "borderdlg.h"
#include "cfgrepair.h"
#include "dshelpers.h"
#include "language.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "msgdlg.h"
#include "numberedit.h"
#include "twain_test_util.h"
#include "twrc.h"
#include "visual_order.h"
#include "wrapped_lines.h"

#include <winplat/screen.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

enum { kEdit = 100, kOther = 101 };

class HostDlg : public CDialog {
 public:
  HostDlg(int mode, int minimum, int maximum, int value) : mode_(mode), min_(minimum), max_(maximum), value_(value) {
    tmpl_ = TemplateBuilder(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 60, u"Host")
                .item(u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, kEdit, 10, 10, 60, 14)
                .item(u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, kOther, 80, 10, 60, 14)
                .item(u"Button", u"Reset", WS_CHILD | WS_VISIBLE | WS_TABSTOP, IDC_RESET, 10, 30, 60, 14);
    m_lpDialogTemplate = tmpl_.get();
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    edit.SubclassDlgItem(kEdit, this);
    edit.SetMode(mode_);
    edit.SetRange(min_, max_);
    edit.SetValue(value_);
    return TRUE;
  }
  LRESULT OnCommit(WPARAM wp, LPARAM lp) {
    EXPECT_EQ(reinterpret_cast<HWND>(wp), edit.m_hWnd);
    EXPECT_EQ(lp, 0);
    commits.push_back(edit.GetAcceptedText());
    return 0;
  }
  CNumberEdit edit;
  std::vector<std::u16string> commits;

 protected:
  void OnOK() override {}  // Enter belongs to the edit
  DECLARE_MESSAGE_MAP()

 private:
  int mode_, min_, max_, value_;
  TemplateBuilder tmpl_{0, 0, 0, u""};
};

BEGIN_MESSAGE_MAP(HostDlg, CDialog)
ON_MESSAGE(WM_DS_EDITCOMMIT, OnCommit)
END_MESSAGE_MAP()

class ScanDialogTest : public twaintest::StagedModelTest {
 protected:
  void Use(const char16_t* library, WCHAR separator) {
    library_ = LoadLibraryW(library);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
    g_chDecimalSeparator = separator;
  }
  void TearDown() override {
    g_chDecimalSeparator = u'.';
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    StagedModelTest::TearDown();
  }
  HMODULE library_ = nullptr;
};

constexpr const char16_t* kEnglish = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";
constexpr const char16_t* kFrench = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll";
constexpr const char16_t* kArabic = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll";

enum class Entry { Typed, Pasted };
enum class Commit { Enter, Leave, ToReset };

// The commit rules: each entry is typed (through the mode's character filter) or pasted over the
// whole text (not filtered), then committed by Enter or by moving the focus away. A refused
// entry shows string 1097 in the error dialog, puts back the shown value and the focus.
TEST_F(ScanDialogTest, CommitsValidChangesAndRefusesTheRest) {
  struct Case {
    const char* what;
    bool french;
    int mode, min, max, start;
    Entry entry;
    const char16_t* text;
    Commit commit;
    bool refused;
    const char16_t* shown;     // afterwards
    const char16_t* accepted;  // the committed text, or null when nothing was sent
  };
  const Case cases[] = {
      {"gamma 2,5 in French", true, 3, 1, 99, 10, Entry::Typed, u"2,5", Commit::Enter, false, u"2,5", u"2.5"},
      {"gamma: '.' typed in French is dropped, 25 is too much", true, 3, 1, 99, 10, Entry::Typed, u"2.5",
       Commit::Leave, true, u"1,0", nullptr},
      {"gamma: '.' pasted in French still reads", true, 3, 1, 99, 10, Entry::Pasted, u"2.5", Commit::Leave, false,
       u"2,5", u"2.5"},
      {"gamma 10.0 above 9.9", false, 3, 1, 99, 22, Entry::Typed, u"10.0", Commit::Leave, true, u"2.2", nullptr},
      {"gamma 0.05 rounds to 0", false, 3, 1, 99, 22, Entry::Typed, u"0.05", Commit::Enter, true, u"2.2", nullptr},
      {"gamma 2.55 truncated", false, 3, 1, 99, 22, Entry::Pasted, u"2.55", Commit::Leave, false, u"2.5", u"2.5"},
      {"threshold pasted 12a", false, 1, 0, 255, 128, Entry::Pasted, u"12a", Commit::Leave, true, u"128", nullptr},
      {"threshold emptied", false, 1, 0, 255, 128, Entry::Typed, u"\b", Commit::Enter, true, u"128", nullptr},
      {"threshold the same again", false, 1, 0, 255, 128, Entry::Typed, u"0128", Commit::Leave, false, u"128",
       nullptr},
      {"threshold filters letters typed", false, 1, 0, 255, 128, Entry::Typed, u"2x5-", Commit::Enter, false, u"25",
       u"25"},
      {"threshold pasted negative", false, 1, 0, 255, 128, Entry::Pasted, u"-5", Commit::Enter, true, u"128", nullptr},
      {"brightness lone minus", false, 2, -100, 100, 30, Entry::Typed, u"-", Commit::Enter, false, u"0", u"0"},
      {"brightness -101", false, 2, -100, 100, 30, Entry::Typed, u"-101", Commit::Leave, true, u"30", nullptr},
      {"brightness two minus signs", false, 2, -100, 100, 30, Entry::Typed, u"--5", Commit::Leave, true, u"30",
       nullptr},
      {"two decimals", false, 4, 0, 1000, 150, Entry::Typed, u"2.5", Commit::Enter, false, u"2.50", u"2.50"},
      {"two points pasted", false, 4, 0, 1000, 150, Entry::Pasted, u"1.2.3", Commit::Enter, true, u"1.50", nullptr},
      {"focus to the reset button", false, 1, 0, 255, 128, Entry::Typed, u"300", Commit::ToReset, false, u"300",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.french ? kFrench : kEnglish, c.french ? u',' : u'.');
    HostDlg dlg(c.mode, c.min, c.max, c.start);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Host"));
    if (c.entry == Entry::Typed) {
      s.type(kEdit, c.text, true);
    } else {
      s.then("select all and paste", [&dlg, &c](HWND) {
        SetFocus(dlg.edit.m_hWnd);
        return tu::press_ctrl_key('A') && tu::paste(dlg.edit.m_hWnd, c.text);
      });
    }
    switch (c.commit) {
      case Commit::Enter: s.press_key(VK_RETURN); break;
      case Commit::Leave:
        s.then("leave the edit", [&dlg](HWND) { return SetFocus(dlg.GetDlgItem(kOther)->m_hWnd) != nullptr; });
        break;
      case Commit::ToReset:
        s.then("go to Reset", [&dlg](HWND) { return SetFocus(dlg.GetDlgItem(IDC_RESET)->m_hWnd) != nullptr; });
        break;
    }
    if (c.refused) {
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
          .expect_text(IDC_ERROR_TEXT, LoadStringById(IDS_BAD_NUMBER))
          .click(IDOK)
          .wait_for(tu::Query(u"#32770", u"Host"))
          .then("focus back in the edit", [&dlg](HWND) { return GetFocus() == dlg.edit.m_hWnd; });
    }
    s.expect_text(kEdit, c.shown).close();
    tu::ScriptRun run(s);
    dlg.DoModal();
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    if (c.accepted) {
      EXPECT_EQ(dlg.commits, std::vector<std::u16string>{c.accepted});
    } else {
      EXPECT_EQ(dlg.commits, std::vector<std::u16string>{});
    }
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
}

// Ctrl+A and Ctrl+C in the edit copy its whole text; the middle button does not paste.
TEST_F(ScanDialogTest, CopiesWithTheKeys) {
  Use(kEnglish, u'.');
  HostDlg dlg(3, 1, 99, 22);
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"Host")).then("select all and copy", [&dlg](HWND) {
    SetFocus(dlg.edit.m_hWnd);
    return tu::press_ctrl_key('A') && tu::press_ctrl_key('C');
  });
  s.then("clipboard", [](HWND) { return tu::clipboard_text() == u"2.2"; }).close();
  tu::ScriptRun run(s);
  dlg.DoModal();
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
}

// Values set by the program: outside the range the last accepted text stays.
TEST_F(ScanDialogTest, SetValueKeepsTheLastTextOutsideTheRange) {
  Use(kFrench, u',');
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
  HWND h = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 60, 14, parent, nullptr, nullptr, nullptr);
  CNumberEdit edit;
  edit.SubclassWindow(h);
  edit.SetMode(3);
  edit.SetRange(1, 99);
  edit.SetValue(25);
  EXPECT_EQ(tu::text(h), u"2,5");
  EXPECT_EQ(edit.GetAcceptedText(), u"2.5");
  edit.SetValue(100);
  EXPECT_EQ(tu::text(h), u"2,5");
  edit.SetMode(4);
  edit.SetRange(-500, 500);
  edit.SetValue(-5);
  EXPECT_EQ(tu::text(h), u"-0,05");
  edit.SetMode(1);
  edit.SetValue(7);
  EXPECT_EQ(tu::text(h), u"7");
  edit.UnsubclassWindow();
  DestroyWindow(parent);
}

NewUIParameter Margins(int left, int right, int top, int bottom) {
  NewUIParameter p{};
  p.advancedsetting.leftLen = left;
  p.advancedsetting.rightLen = right;
  p.advancedsetting.topLen = top;
  p.advancedsetting.bottomLen = bottom;
  return p;
}

// A margin typed and left: out of range it is brought to the nearer end and rewritten, else it
// stays as typed; the arrows follow; OK stores it cut after the first decimal. The interface's
// decimal separator counts ("2,5" in French is 2.5 mm).
TEST_F(ScanDialogTest, BorderMarginsAreClampedAndCutAfterOneDecimal) {
  struct Case {
    bool french;
    const char16_t* typed;
    const char16_t* shown;  // after leaving the edit
    int tenths;
  };
  const Case cases[] = {
      {false, u"60", u"50.0", 500}, {false, u"0.9", u"1.5", 15},  {false, u"2.55", u"2.55", 25},
      {true, u"2,5", u"2,5", 25},   {false, u"abc", u"1.5", 15},
      {false, u"7", u"7", 70},      {true, u"12.5", u"12.5", 125}, {true, u"60", u"50,0", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.typed));
    Use(c.french ? kFrench : kEnglish, c.french ? u',' : u'.');
    NewUIParameter record = Margins(100, 110, 120, 130);
    CDlg_WhiteSet dlg(record);
    int spin = -1;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_BORDER)))
        .type(IDC_LEFT_EDIT, c.typed, true)
        .then("leave", [](HWND cur) { return SetFocus(GetDlgItem(cur, IDC_TOP_EDIT)) != nullptr; })
        .expect_text(IDC_LEFT_EDIT, c.shown)
        .then("arrows", [&spin](HWND cur) {
          spin = static_cast<int>(SendDlgItemMessageW(cur, IDC_LEFT_SPIN, UDM_GETPOS32, 0, 0));
          return true;
        })
        .click(IDOK);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(spin, c.tenths);
    EXPECT_EQ(record.advancedsetting.leftLen, c.tenths);
    EXPECT_EQ(record.advancedsetting.rightLen, 110);
    EXPECT_EQ(record.advancedsetting.topLen, 120);
    EXPECT_EQ(record.advancedsetting.bottomLen, 130);
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
}

// The texts come from the library and the margins show the interface's decimal separator; the
// arrows stop at 1.5; Reset shows 1.5 everywhere but Escape then keeps the stored margins; Enter
// stores them as OK does.
TEST_F(ScanDialogTest, BorderResetEscapeAndEnter) {
  Use(kFrench, u',');
  NewUIParameter record = Margins(15, 25, 250, 500);
  {
    CDlg_WhiteSet dlg(record);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Réglage des bords"))
        .expect_text(IDC_LEFT_CAPTION, u"Gauche :")
        .expect_text(IDC_BOTTOM_UNIT, u"mm (1,5~50)")
        .expect_text(IDC_RESET, u"Réinitialiser")
        .expect_text(IDC_LEFT_EDIT, u"1,5")
        .expect_text(IDC_TOP_EDIT, u"25,0")
        .expect_text(IDC_BOTTOM_EDIT, u"50,0")
        .then("left arrow down", [](HWND cur) { return tu::click_updown(GetDlgItem(cur, IDC_LEFT_SPIN), false); })
        .expect_text(IDC_LEFT_EDIT, u"1,5")
        .then("right arrow up", [](HWND cur) { return tu::click_updown(GetDlgItem(cur, IDC_RIGHT_SPIN), true); })
        .expect_text(IDC_RIGHT_EDIT, u"2,6")
        .click(IDC_RESET)
        .expect_text(IDC_TOP_EDIT, u"1,5")
        .expect_text(IDC_BOTTOM_EDIT, u"1,5")
        .press_key(VK_ESCAPE);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
  EXPECT_EQ(record.advancedsetting.leftLen, 15);
  EXPECT_EQ(record.advancedsetting.rightLen, 25);
  EXPECT_EQ(record.advancedsetting.topLen, 250);
  EXPECT_EQ(record.advancedsetting.bottomLen, 500);
  {
    CDlg_WhiteSet dlg(record);
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Réglage des bords")).type(IDC_RIGHT_EDIT, u"3,7", true).press_key(VK_RETURN);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
  EXPECT_EQ(record.advancedsetting.rightLen, 37);
  EXPECT_EQ(record.advancedsetting.bottomLen, 500);
}

// The message dialogs in each language: caption, message and buttons from the library; Enter,
// Escape and Space end none of them; a click on a button or the close box
// does, with the button's answer (the close box answers IDCANCEL).
TEST_F(ScanDialogTest, MessageDialogsEndOnlyByAClick) {
  struct Lang {
    const char16_t* library;
    bool rtl;
  };
  for (const Lang& lang : {Lang{kEnglish, false}, Lang{kFrench, false}, Lang{kArabic, true}}) {
    SCOPED_TRACE(winplat::to_utf8(lang.library));
    Use(lang.library, u'.');
    const std::u16string error = LoadStringById(IDS_ERROR), warning = LoadStringById(IDS_WARNING);
    const std::u16string ok = LoadStringById(IDS_OK), cancel = LoadStringById(IDS_CANCEL);
    auto keys_do_nothing = [](tu::Script& s, int focus) {
      s.then("focus", [focus](HWND cur) { return SetFocus(GetDlgItem(cur, focus)) != nullptr; })
          .press_key(VK_RETURN)
          .press_key(VK_ESCAPE)
          .press_key(VK_SPACE);
    };
    {
      CErrorDlg dlg;
      dlg.m_strMessage = u"The disk is full.";
      dlg.m_bAppWindow = TRUE;
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", error)).expect_text(IDC_ERROR_TEXT, u"The disk is full.").expect_text(IDOK, ok);
      keys_do_nothing(s, IDOK);
      s.then("centred, in the task bar, mirrored in Arabic", [&lang](HWND cur) {
        RECT r;
        GetWindowRect(cur, &r);
        const LONG ex = GetWindowLongW(cur, GWL_EXSTYLE);
        return std::abs((r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 &&
               std::abs((r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2) <= 1 && (ex & WS_EX_APPWINDOW) &&
               ((ex & WS_EX_LAYOUTRTL) != 0) == lang.rtl;
      });
      s.click(IDOK);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDOK);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    {
      CWarningDlg dlg;
      dlg.m_strMessage = u"Replace the file?";
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", warning))
          .expect_text(IDC_WARNING_TEXT, u"Replace the file?")
          .expect_text(IDOK, ok)
          .expect_text(IDCANCEL, cancel);
      keys_do_nothing(s, IDOK);
      s.then("not in the task bar", [](HWND cur) { return !(GetWindowLongW(cur, GWL_EXSTYLE) & WS_EX_APPWINDOW); })
          .click(IDCANCEL);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    {
      CWarningOK dlg;
      dlg.m_strMessage = u"Done.";
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", warning)).expect_text(IDC_WARNING_OK_TEXT, u"Done.");
      keys_do_nothing(s, IDOK);
      s.close();
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
    }
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
}

// The about box reads the model file: the product name of the model, the version with the
// interface's decimal separator, the legal lines of the interface's language; Enter and Escape
// leave it open.
TEST_F(ScanDialogTest, AboutBoxShowsTheModelFile) {
  WCHAR ini[MAX_PATH];
  GetTwainIniPath(ini);
  WCHAR product[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Product Name(%s)", product);
  ASSERT_NE(std::u16string(product), u"");
  ASSERT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"Version", u"1.0.3.12", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(u"French", u"Copyright", u"(c) Fabricant", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(u"French", u"Right", u"Tous droits réservés", ini));
  Use(kFrench, u',');
  const int saved = g_nLanguageIndex;
  for (int i = 0; i < kLanguageCount; ++i)
    if (std::u16string(GetLanguageName(i)) == u"French") g_nLanguageIndex = i;
  CDlg_About dlg;
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ABOUT)))
      .expect_text(IDC_ABOUT_PRODUCT, product)
      .expect_text(IDC_ABOUT_VERSION, LoadStringById(IDS_VERSION) + u"1,0,3,12")
      .expect_text(IDC_ABOUT_LEGAL, u"(c) Fabricant\r\nTous droits réservés")
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .expect_text(IDOK, LoadStringById(IDS_CLOSE))
      .click(IDOK);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  g_nLanguageIndex = saved;
}

// The message dialogs and the about box stand on their background pictures, the right-to-left
// ones when the interface reads from right to left, with skinned buttons (their faces'
// grounds); their texts are drawn over the picture, not on the face colour.
TEST_F(ScanDialogTest, DialogsPaintTheirBackgroundsUnderTheirTexts) {
  auto pixel = [](HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
  };
  // The ground around a label's text: its last client pixel, away from a short text.
  auto ground_of_label = [&pixel](HWND label) {
    RECT r{};
    GetClientRect(label, &r);
    return pixel(label, r.right - 2, r.bottom - 2);
  };
  // Some pixel of the label is dark: its text is drawn.
  auto label_has_text = [&pixel](HWND label) {
    RECT r{};
    GetClientRect(label, &r);
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x)
        if (GetRValue(pixel(label, x, y)) < 0x60) return true;
    return false;
  };
  struct Case {
    const char* what;
    BOOL hebrew;
    int kind;  // 0 error, 1 warning, 2 warning with OK only, 3 about
    UINT caption;
    int label;
    COLORREF ground;
  };
  const Case cases[] = {
      {"error", FALSE, 0, IDS_ERROR, IDC_ERROR_TEXT, RGB(0xFB, 0xF4, 0xF4)},
      {"error, right to left", TRUE, 0, IDS_ERROR, IDC_ERROR_TEXT, RGB(0xFC, 0xEE, 0xEE)},
      {"warning", FALSE, 1, IDS_WARNING, IDC_WARNING_TEXT, RGB(0xF4, 0xF7, 0xFB)},
      {"warning, right to left", TRUE, 1, IDS_WARNING, IDC_WARNING_TEXT, RGB(0xEE, 0xF4, 0xFC)},
      {"warning with OK", FALSE, 2, IDS_WARNING, IDC_WARNING_OK_TEXT, RGB(0xF4, 0xF7, 0xFB)},
      {"warning with OK, right to left", TRUE, 2, IDS_WARNING, IDC_WARNING_OK_TEXT, RGB(0xEE, 0xF4, 0xFC)},
      {"about", FALSE, 3, IDS_ABOUT, IDC_ABOUT_VERSION, RGB(0xF4, 0xF8, 0xF4)},
  };
  Use(kEnglish, u'.');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_bHebrew = c.hebrew;
    CErrorDlg error;
    CWarningDlg warning;
    CWarningOK warningOK;
    CDlg_About about;
    CMessageDlgBase* message[] = {&error, &warning, &warningOK};
    CDialog* dlg = c.kind == 3 ? static_cast<CDialog*>(&about) : message[c.kind];
    if (c.kind != 3) message[c.kind]->m_strMessage = u"Ab";
    bool ground = false, button = false, label_ground = false, text = false;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(c.caption))).then("look", [&](HWND cur) {
      tu::pump();
      ground = pixel(cur, 6, 6) == c.ground;
      button = pixel(GetDlgItem(cur, IDOK), 3, 3) == RGB(0xE4, 0xEC, 0xF6);
      label_ground = ground_of_label(GetDlgItem(cur, c.label)) == c.ground;
      text = label_has_text(GetDlgItem(cur, c.label));
      return true;
    });
    s.click(IDOK);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg->DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_TRUE(ground);
    EXPECT_TRUE(button);
    EXPECT_TRUE(label_ground);
    EXPECT_TRUE(text);
  }
  g_bHebrew = FALSE;
}

// The staged machine's model file holds the About box's two legal lines in each interface language
// shipped: the box shows them, the Arabic ones with the Latin name and year in their own order.
TEST_F(ScanDialogTest, AboutBoxShowsTheStagedLegalLinesInEachLanguage) {
  const struct {
    const char16_t* library;
    const char16_t* language;
    const char16_t* legal;
  } languages[] = {
      {kEnglish, u"English", u"Copyright (C) 2026 VELORN\r\nAll rights reserved."},
      {kFrench, u"French", u"Copyright (C) 2026 VELORN\r\nTous droits réservés."},
      {kArabic, u"Arabic", u"حقوق النشر (C) 2026 VELORN\r\nجميع الحقوق محفوظة."},
  };
  const int saved = g_nLanguageIndex;
  for (const auto& l : languages) {
    SCOPED_TRACE(std::string(l.language, l.language + std::char_traits<char16_t>::length(l.language)));
    Use(l.library, u'.');
    for (int i = 0; i < kLanguageCount; ++i)
      if (std::u16string(GetLanguageName(i)) == l.language) g_nLanguageIndex = i;
    std::u16string shown;
    CDlg_About dlg;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ABOUT))).then("the legal lines", [&shown](HWND about) {
      WCHAR text[256] = {};
      GetDlgItemTextW(about, IDC_ABOUT_LEGAL, text, 256);
      shown = text;
      return true;
    });
    s.click(IDOK);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(shown, l.legal);
    EXPECT_EQ(visual::MisorderedPiece(shown.substr(0, shown.find(u'\r'))), u"");
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
  g_nLanguageIndex = saved;
}

// The message dialogs, the border dialog and the about box in each language, compared with the
// stored pictures: texts on the painted backgrounds, skinned buttons, mirrored in Arabic; the
// about box with the staged machine's legal lines.
TEST_F(ScanDialogTest, DialogsLookAsStored) {
  WCHAR ini[MAX_PATH];
  GetTwainIniPath(ini);
  ASSERT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"Version", u"1.0.3.12", ini));
  const struct {
    const char* name;
    const char16_t* library;
    WCHAR separator;
    const char16_t* language;
  } languages[] = {{"en", kEnglish, u'.', u"English"}, {"fr", kFrench, u',', u"French"}, {"ar", kArabic, u'.', u"Arabic"}};
  const int saved = g_nLanguageIndex;
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    Use(l.library, l.separator);
    g_bHebrew = l.library == kArabic;
    for (int i = 0; i < kLanguageCount; ++i)
      if (std::u16string(GetLanguageName(i)) == l.language) g_nLanguageIndex = i;
    const std::string suffix = std::string("_") + l.name;
    auto run = [](CDialog& dlg, UINT caption, const std::string& name, int end) {
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", LoadStringById(caption)));
      Shoot(s, name).click(end);
      tu::ScriptRun r(s);
      dlg.DoModal();
      EXPECT_EQ(r.errors(), std::vector<std::string>{}) << name;
    };
    {
      CErrorDlg dlg;
      dlg.m_strMessage = LoadStringById(IDS_CONNECT_FAIL).c_str();
      run(dlg, IDS_ERROR, "error" + suffix, IDOK);
    }
    {
      CWarningDlg dlg;
      dlg.m_strMessage = LoadStringById(IDS_NO_MEMORY).c_str();
      run(dlg, IDS_WARNING, "warning" + suffix, IDCANCEL);
    }
    {
      CWarningOK dlg;
      dlg.m_strMessage = LoadStringById(IDS_SCAN_ERROR).c_str();
      run(dlg, IDS_WARNING, "warning_ok" + suffix, IDOK);
    }
    {
      NewUIParameter record = Margins(25, 30, 50, 500);
      CDlg_WhiteSet dlg(record);
      run(dlg, IDS_BORDER, "border" + suffix, IDOK);
    }
    {
      CDlg_About dlg;
      run(dlg, IDS_ABOUT, "about" + suffix, IDOK);
    }
    for (const char* name : {"error", "warning", "warning_ok", "border", "about"}) ExpectPicture(name + suffix);
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
  g_bHebrew = FALSE;
  g_nLanguageIndex = saved;
}

// Where a dialog's text stands and how far its drawing reaches: the label's place in the picture
// of its dialog, the height its text takes at its width (in its font, on its DC), and the lowest
// row of the label's place in the picture that holds text (a dark pixel).
struct TextReach {
  RECT label{}, client{}, button{};
  LONG needed = 0, lineHeight = 0, lowestInk = -1;
};

TextReach MeasureText(HWND dialog, int labelId, HBITMAP shot) {
  TextReach t;
  HWND label = GetDlgItem(dialog, labelId);
  t.label = PlaceInPicture(label);
  t.button = PlaceInPicture(GetDlgItem(dialog, IDOK));
  GetClientRect(dialog, &t.client);
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&t.client), 2);
  RECT top{};
  GetWindowRect(dialog, &top);
  OffsetRect(&t.client, -top.left, -top.top);
  const int length = GetWindowTextLengthW(label);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(label, text.data(), length + 1);
  HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  t.lineHeight = tm.tmHeight;
  RECT need{0, 0, t.label.right - t.label.left, 0};
  DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  t.needed = need.bottom;
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const bitmappng::Pixels px = bitmappng::ReadBitmap(shot);
  for (int y = std::max<int>(0, t.label.top); y < std::min<int>(px.height, t.label.bottom); ++y)
    for (int x = std::max<int>(0, t.label.left); x < std::min<int>(px.width, t.label.right); ++x)
      if (((px.at(x, y) >> 16) & 0xFF) < 0x60) t.lowestInk = y;
  return t;
}

// The notice of a damaged settings file in each language, with five settings lost, with the
// backups full, with settings recovered under names the damage may have changed, and with a file
// of another version set aside: every word shown. The box grows to its text, its button below the
// last line; the last line is drawn inside the label and the label inside the dialog; the pictures
// are stored. Short messages keep the dialogs' size (the pictures of DialogsLookAsStored).
TEST_F(ScanDialogTest, SettingsNoticesShowEveryWordInEachLanguage) {
  const std::vector<std::u16string> lost = {u"Office A4", u"Photos & scans", u"Draft (A4)", u"Booklet",
                                            u"Letter two-sided"};
  const char16_t* kFolder = u"C:\\Users\\user\\AppData\\Roaming\\VELORN\\VL7700\\";
  const struct {
    const char* name;
    CfgRepairNotice notice;
  } notices[] = {
      {"repaired",
       {CfgRepairNotice::kRepaired, std::u16string(kFolder) + u"settings.dat.bak2", lost,
        {std::u16string(kFolder) + u"settings.dat.bak"}, {}}},
      {"backups_full", {CfgRepairNotice::kBackupsFull, std::u16string(kFolder) + u"settings.dat", lost, {}, {}}},
      {"recovered",
       {CfgRepairNotice::kRepaired, std::u16string(kFolder) + u"settings.dat.bak", {u"", u"Booklet"}, {},
        {u"Offi\u00e7e A4", u"Photos & scnas", u"Draft (A4)", u"Letter two-sided"}}},
      {"set_aside",
       {CfgRepairNotice::kSetAside, std::u16string(kFolder) + u"settings.dat.bak2", lost,
        {std::u16string(kFolder) + u"settings.dat.bak"}, {}}},
  };
  const struct {
    const char* name;
    const char16_t* library;
  } languages[] = {{"en", kEnglish}, {"fr", kFrench}, {"ar", kArabic}};
  for (const auto& l : languages) {
    Use(l.library, u'.');
    g_bHebrew = l.library == kArabic;
    for (const auto& n : notices) {
      const std::string name = std::string("notice_") + n.name + "_" + l.name;
      SCOPED_TRACE(name);
      const std::u16string text = SettingsNoticeText(n.notice);
      CWarningOK dlg;
      dlg.m_strMessage = text.c_str();
      TextReach reach;
      tu::Script s;
      s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_WARNING))).expect_text(IDC_WARNING_OK_TEXT, text);
      Shoot(s, name).then("the text's reach", [&](HWND cur) {
        reach = MeasureText(cur, IDC_WARNING_OK_TEXT, Shots()[name]);
        return true;
      });
      s.click(IDOK);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDOK);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
      // Longer than the template's six lines, and every line of it within the label.
      EXPECT_GT(reach.needed, 6 * reach.lineHeight);
      EXPECT_GE(reach.label.bottom - reach.label.top, reach.needed);
      EXPECT_GE(reach.lowestInk, reach.label.top + reach.needed - reach.lineHeight);
      EXPECT_LT(reach.lowestInk, reach.label.bottom);
      EXPECT_LE(reach.label.bottom, reach.button.top);
      EXPECT_LE(reach.button.bottom, reach.client.bottom);
      ExpectPicture(name);
    }
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
  g_bHebrew = FALSE;
}

// A message taller than the work area: the dialog takes the work area's height and the message
// scrolls in a read-only edit in the label's place, the whole of it there; the button stays inside.
TEST_F(ScanDialogTest, AMessageTallerThanTheWorkAreaScrolls) {
  winplat::set_work_area(RECT{0, 0, 1024, 240});
  Use(kEnglish, u'.');
  std::u16string text = LoadStringById(IDS_SETTINGS_LOST);
  for (int i = 1; i <= 30; ++i) text += u"\r\nSetting " + winplat::to_utf16(std::to_string(i));
  CWarningOK dlg;
  dlg.m_strMessage = text.c_str();
  bool scrolls = false, inside = false;
  std::u16string shown;
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_WARNING))).then("the message scrolls", [&](HWND cur) {
    HWND message = GetDlgItem(cur, IDC_WARNING_OK_TEXT);
    WCHAR cls[16] = {};
    GetClassNameW(message, cls, 16);
    scrolls = std::u16string(cls) == u"Edit" && (GetWindowLongW(message, GWL_STYLE) & (WS_VSCROLL | ES_READONLY)) ==
                                                  static_cast<LONG>(WS_VSCROLL | ES_READONLY);
    shown = tu::text(message);
    RECT box, button, work;
    GetWindowRect(cur, &box);
    GetWindowRect(GetDlgItem(cur, IDOK), &button);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    inside = box.top >= work.top && box.bottom <= work.bottom && button.bottom <= box.bottom;
    return true;
  });
  s.click(IDOK);
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  winplat::set_work_area(RECT{});
  EXPECT_TRUE(scrolls);
  EXPECT_TRUE(inside);
  EXPECT_EQ(shown, text);
}

// The notice of a file left as it is since its backups are full, with fifty settings lost, on a
// 768-pixel screen: taller than the work area, the box takes the work area's height and the
// notice scrolls in a read-only edit, its long lines (the explanation, the file's place) wrapped
// between words within the edit's width, none running past its edge, in each language. Its first
// page and, its bar's thumb dragged to the end, its last are stored.
TEST_F(ScanDialogTest, ANoticeTallerThanTheScreenScrollsInWrappedLines) {
  winplat::set_work_area(RECT{0, 0, 1024, 768});
  CfgRepairNotice notice{CfgRepairNotice::kBackupsFull,
                         u"C:\\Users\\user\\AppData\\Roaming\\VELORN\\VL7700\\settings.dat",
                         {},
                         {},
                         {}};
  for (int i = 1; i <= 50; ++i) {
    const char16_t* kinds[] = {u"Office A4 ", u"Photos & scans ", u"Draft (A4) ", u"Letter two-sided "};
    notice.lost.push_back(kinds[i % 4] + winplat::to_utf16(std::to_string(i)));
  }
  const struct {
    const char* name;
    const char16_t* library;
  } languages[] = {{"en", kEnglish}, {"fr", kFrench}, {"ar", kArabic}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    Use(l.library, u'.');
    g_bHebrew = l.library == kArabic;
    const std::u16string text = SettingsNoticeText(notice);
    const std::string name = std::string("notice_scrolls_") + l.name;
    CWarningOK dlg;
    dlg.m_strMessage = text.c_str();
    bool scrolls = false, inside = false;
    LRESULT lines = 0;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_WARNING))).then("the notice's lines", [&](HWND cur) {
      HWND message = GetDlgItem(cur, IDC_WARNING_OK_TEXT);
      WCHAR cls[16] = {};
      GetClassNameW(message, cls, 16);
      scrolls = std::u16string(cls) == u"Edit";
      RECT box, work;
      GetWindowRect(cur, &box);
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      inside = box.top >= work.top && box.bottom <= work.bottom;
      lines = SendMessageW(message, EM_GETLINECOUNT, 0, 0);
      wrappedlines::ExpectWrapped(message, text);
      return true;
    });
    Shoot(s, name + "_top").then("its bar's thumb dragged to the end", [&](HWND cur) {
      HWND message = GetDlgItem(cur, IDC_WARNING_OK_TEXT);
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      return GetScrollInfo(message, SB_VERT, &si) &&
             tu::drag_window_thumb(message, SB_VERT, si.nMax - static_cast<int>(si.nPage) + 1) &&
             SendMessageW(message, EM_GETFIRSTVISIBLELINE, 0, 0) == si.nMax - static_cast<int>(si.nPage) + 1;
    });
    Shoot(s, name + "_end").click(IDOK);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_TRUE(scrolls);
    EXPECT_TRUE(inside);
    // More lines shown than the notice has: its long ones are wrapped.
    const LRESULT broken = 1 + static_cast<LRESULT>(std::count(text.begin(), text.end(), u'\n'));
    EXPECT_GT(lines, broken);
    ExpectPicture(name + "_top");
    ExpectPicture(name + "_end");
    SetResourceLibrary(nullptr);
    FreeLibrary(library_);
    library_ = nullptr;
  }
  g_bHebrew = FALSE;
  winplat::set_work_area(RECT{});
}

}  // namespace
