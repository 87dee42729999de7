// A dialog holding one of every standard control: the test user drives it as a person would,
// and its screenshot in English and in French matches the stored pictures.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resources/controls.h"

namespace tu = winplat::testuser;

namespace {

struct Texts {
  std::vector<const char16_t*> paper, favourites, units, list;
  const char16_t* name;
  const char16_t* notes;
  const char16_t* read_only;
  const char16_t* disabled;
};

const Texts kEnglish{{u"A4", u"A5", u"Letter", u"Legal"},
                     {u"Standard", u"Booklet", u"Draft"},
                     {u"mm", u"inch", u"point"},
                     {u"Tray 1", u"Tray 2", u"Manual feed", u"Envelope"},
                     u"Office",
                     u"Two lines\r\nof notes",
                     u"Read only",
                     u"Disabled"};
const Texts kFrench{{u"A4", u"A5", u"Lettre", u"Légal"},
                    {u"Standard", u"Livret", u"Brouillon"},
                    {u"mm", u"pouce", u"point"},
                    {u"Bac 1", u"Bac 2", u"Manuel", u"Enveloppe"},
                    u"Bureau",
                    u"Deux lignes\r\nde notes",
                    u"Lecture seule",
                    u"Désactivé"};

struct DialogSetup {
  const Texts* texts;
  HBITMAP picture;
  std::vector<std::pair<int, int>> commands;  // (id, code) the dialog procedure heard
};

// Fills the controls as a page's WM_INITDIALOG does.
void fill(HWND dlg, const DialogSetup& s) {
  const Texts& t = *s.texts;
  SetDlgItemTextW(dlg, IDC_C_NAME, t.name);
  SetDlgItemTextW(dlg, IDC_C_COPIES, u"2");
  SetDlgItemTextW(dlg, IDC_C_PASSWORD, u"secret");
  SetDlgItemTextW(dlg, IDC_C_READONLY, t.read_only);
  SetDlgItemTextW(dlg, IDC_C_DISABLED_EDIT, t.disabled);
  SetDlgItemTextW(dlg, IDC_C_NOTES, t.notes);
  CheckRadioButton(dlg, IDC_C_PORTRAIT, IDC_C_ROTATED, IDC_C_LANDSCAPE);
  CheckDlgButton(dlg, IDC_C_COLLATE, BST_CHECKED);
  CheckDlgButton(dlg, IDC_C_STAPLE, BST_INDETERMINATE);
  CheckDlgButton(dlg, IDC_C_PUNCH, BST_CHECKED);
  for (const char16_t* p : t.paper) SendDlgItemMessageW(dlg, IDC_C_PAPER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  SendDlgItemMessageW(dlg, IDC_C_PAPER, CB_SETCURSEL, 0, 0);
  for (const char16_t* p : t.favourites)
    SendDlgItemMessageW(dlg, IDC_C_FAVOURITE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  SendDlgItemMessageW(dlg, IDC_C_FAVOURITE, CB_SETCURSEL, 1, 0);
  for (const char16_t* p : t.units) SendDlgItemMessageW(dlg, IDC_C_UNITS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  SendDlgItemMessageW(dlg, IDC_C_UNITS, CB_SETCURSEL, 0, 0);
  for (const char16_t* p : t.list) SendDlgItemMessageW(dlg, IDC_C_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  SendDlgItemMessageW(dlg, IDC_C_LIST, LB_SETCURSEL, 1, 0);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 30, 0};
  SetScrollInfo(GetDlgItem(dlg, IDC_C_HBAR), SB_CTL, &si, TRUE);
  si.nPos = 70;
  SetScrollInfo(GetDlgItem(dlg, IDC_C_VBAR), SB_CTL, &si, TRUE);
  SendDlgItemMessageW(dlg, IDC_C_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(s.picture));
}

INT_PTR CALLBACK controls_proc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<DialogSetup*>(GetWindowLongPtrW(dlg, GWLP_USERDATA));
  switch (m) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, GWLP_USERDATA, lp);
      fill(dlg, *reinterpret_cast<DialogSetup*>(lp));
      return TRUE;
    case WM_COMMAND:
      if (s) s->commands.push_back({LOWORD(wp), HIWORD(wp)});
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // The parent moves the bar, as the documentation asks of it.
      auto bar = reinterpret_cast<HWND>(lp);
      int pos = GetScrollPos(bar, SB_CTL);
      switch (LOWORD(wp)) {
        case SB_LINEUP: --pos; break;
        case SB_LINEDOWN: ++pos; break;
        case SB_PAGEUP: pos -= 20; break;
        case SB_PAGEDOWN: pos += 20; break;
        case SB_THUMBPOSITION: pos = static_cast<short>(HIWORD(wp)); break;
        default: return TRUE;
      }
      SetScrollPos(bar, SB_CTL, pos, TRUE);
      return TRUE;
    }
    default: return FALSE;
  }
}

// A small picture: a blue square with a yellow band.
HBITMAP make_picture() {
  HBITMAP b = CreateBitmap(24, 24, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  HBRUSH blue = CreateSolidBrush(RGB(30, 60, 200)), yellow = CreateSolidBrush(RGB(240, 200, 0));
  RECT all{0, 0, 24, 24}, band{0, 9, 24, 15};
  FillRect(dc, &all, blue);
  FillRect(dc, &band, yellow);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(blue);
  DeleteObject(yellow);
  return b;
}

using Image = bitmappng::Pixels;

class ControlsDialog : public ::testing::Test {
 protected:
  void TearDown() override { DeleteObject(setup_.picture); }
  HWND open(const char* language, const Texts& texts) {
    EXPECT_TRUE(winplat::set_root_setting("UILanguage", language));
    setup_.texts = &texts;
    return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_CONTROLS), nullptr, controls_proc,
                              reinterpret_cast<LPARAM>(&setup_));
  }
  // Shown, with the focus on a check box, whose label then has the focus rectangle.
  void show_with_focus(HWND dlg) {
    ShowWindow(dlg, SW_SHOW);
    SetFocus(GetDlgItem(dlg, IDC_C_COLLATE));
    tu::pump();
  }
  // Compares the dialog's screenshot with the stored picture, exactly.
  void expect_picture(HWND dlg, const std::string& name) {
    HBITMAP shot = winplat::window_image(dlg);
    ASSERT_NE(shot, nullptr);
    storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/" + name, name);
    DeleteObject(shot);
  }
  winplat::FreshRoot root_;
  DialogSetup setup_{nullptr, make_picture(), {}};
};

}  // namespace

TEST_F(ControlsDialog, ScreenshotInEnglishMatchesTheStoredPicture) {
  HWND dlg = open("0x0409", kEnglish);
  ASSERT_NE(dlg, nullptr);
  show_with_focus(dlg);
  expect_picture(dlg, "controls_en.png");
  DestroyWindow(dlg);
}

TEST_F(ControlsDialog, ScreenshotInFrenchMatchesTheStoredPicture) {
  HWND dlg = open("0x040C", kFrench);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(tu::text(dlg), u"Tous les contrôles");
  show_with_focus(dlg);
  expect_picture(dlg, "controls_fr.png");
  DestroyWindow(dlg);
}

// A modal dialog driven by a script: typing, clicking, picking and scrolling reach the dialog
// procedure as a person's input would, and the controls keep what was done.
TEST_F(ControlsDialog, TheTestUserDrivesEveryControl) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  setup_.texts = &kEnglish;
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Every control"))
      .type(IDC_C_NAME, u"Home", true)
      .type(IDC_C_COPIES, u"1x2")  // the letter is refused
      .click(IDC_C_PORTRAIT)
      .click(IDC_C_COLLATE)
      .click(IDC_C_STAPLE)
      .pick(IDC_C_PAPER, u"Legal")
      .type(IDC_C_FAVOURITE, u"!")
      .pick(IDC_C_UNITS, u"inch")
      .pick(IDC_C_LIST, u"Envelope")
      .scroll(IDC_C_HBAR, SB_PAGEDOWN)
      .scroll(IDC_C_VBAR, SB_LINEUP)
      .click(IDC_C_LINK)
      .expect_text(IDC_C_NAME, u"Home")
      .expect_text(IDC_C_COPIES, u"212")
      .expect_check(IDC_C_PORTRAIT, BST_CHECKED)
      .expect_check(IDC_C_LANDSCAPE, BST_UNCHECKED)
      .expect_check(IDC_C_COLLATE, BST_UNCHECKED)
      .expect_check(IDC_C_STAPLE, BST_UNCHECKED)  // indeterminate, and a click goes on to unchecked
      .expect_text(IDC_C_PAPER, u"Legal")
      .expect_text(IDC_C_FAVOURITE, u"Booklet!")
      .expect_text(IDC_C_UNITS, u"inch")
      .then("check the list and the bars",
            [](HWND dlg) {
              WCHAR item[32] = {};
              const LRESULT i = SendDlgItemMessageW(dlg, IDC_C_LIST, LB_GETCURSEL, 0, 0);
              return SendDlgItemMessageW(dlg, IDC_C_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                                         reinterpret_cast<LPARAM>(item)) == 8 &&
                     std::u16string(item) == u"Envelope" &&
                     GetScrollPos(GetDlgItem(dlg, IDC_C_HBAR), SB_CTL) == 50 &&
                     GetScrollPos(GetDlgItem(dlg, IDC_C_VBAR), SB_CTL) == 69;
            })
      .click(IDOK);
  tu::ScriptRun run(std::move(script));
  const INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_CONTROLS), nullptr, controls_proc,
                                    reinterpret_cast<LPARAM>(&setup_));
  for (const std::string& e : run.errors()) ADD_FAILURE() << e;
  EXPECT_EQ(r, IDOK);
  auto heard = [&](int id, int code) {
    for (const auto& c : setup_.commands)
      if (c.first == id && c.second == code) return true;
    return false;
  };
  EXPECT_TRUE(heard(IDC_C_NAME, EN_CHANGE));
  EXPECT_TRUE(heard(IDC_C_PORTRAIT, BN_CLICKED));
  EXPECT_TRUE(heard(IDC_C_PAPER, CBN_SELCHANGE));
  EXPECT_TRUE(heard(IDC_C_PAPER, CBN_DROPDOWN));
  EXPECT_TRUE(heard(IDC_C_FAVOURITE, CBN_EDITCHANGE));
  EXPECT_TRUE(heard(IDC_C_UNITS, CBN_SELCHANGE));
  EXPECT_TRUE(heard(IDC_C_LIST, LBN_SELCHANGE));
  EXPECT_TRUE(heard(IDC_C_LINK, STN_CLICKED));
}

// The dialog keyboard reaches past a combo box whose edit has the focus.
TEST_F(ControlsDialog, TabLeavesAComboBoxForTheNextControl) {
  HWND dlg = open("0x0409", kEnglish);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND fav = GetDlgItem(dlg, IDC_C_FAVOURITE);
  SetFocus(fav);
  ASSERT_EQ(GetParent(GetFocus()), fav);  // the combo box's edit
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetFocus(), FALSE), GetDlgItem(dlg, IDC_C_UNITS));
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetFocus(), TRUE), GetDlgItem(dlg, IDC_C_PAPER));
  DestroyWindow(dlg);
}
