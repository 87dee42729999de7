// Where the dialog manager puts the keyboard focus: after WM_INITDIALOG, when the dialog itself is
// given the focus, with radio groups, and around a modal dialog's owner.
#include <windows.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include "../support/dlgtemplate.h"
#include "../support/window_class.h"

namespace tu = winplat::testuser;

namespace {

enum : WORD { kFirst = 10, kSecond, kThird, kRadio1 = 20, kRadio2, kRadio3, kAfter = 30 };

// What the dialog procedure does in WM_INITDIALOG before answering.
struct Init {
  BOOL result = TRUE;
  int disable_id = 0;  // a control it disables
  int check_id = 0;    // a radio button it checks (CheckRadioButton over the group)
  HWND wparam = nullptr;
};
Init g_init;

INT_PTR CALLBACK init_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  g_init.wparam = reinterpret_cast<HWND>(wp);
  if (g_init.disable_id) EnableWindow(GetDlgItem(h, g_init.disable_id), FALSE);
  if (g_init.check_id) CheckRadioButton(h, kRadio1, kRadio3, g_init.check_id);
  return g_init.result;
}

HWND make(const TemplateBuilder& t, Init init) {
  g_init = init;
  return CreateDialogIndirectParamW(nullptr, t.get(), nullptr, init_dialog, 0);
}

// Three edits that are tab stops.
TemplateBuilder edits() {
  TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 60, u"Edits");
  t.item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, kFirst, 5, 5, 40, 12)
      .item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, kSecond, 5, 20, 40, 12)
      .item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, kThird, 5, 35, 40, 12);
  return t;
}

// A group of three automatic radio buttons (the first a tab stop, as resource compilers make
// them) between two push buttons.
TemplateBuilder radios(DWORD visible = WS_VISIBLE) {
  TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION | visible, 120, 90, u"Radios");
  t.item(u"Button", u"&Radio 1", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kRadio1, 5, 5, 60, 10)
      .item(u"Button", u"R&adio 2", WS_VISIBLE | BS_AUTORADIOBUTTON, kRadio2, 5, 20, 60, 10)
      .item(u"Button", u"Ra&dio 3", WS_VISIBLE | BS_AUTORADIOBUTTON, kRadio3, 5, 35, 60, 10)
      .item(u"Button", u"After", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kAfter, 5, 55, 50, 14)
      .item(u"Button", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 60, 55, 50, 14);
  return t;
}

bool tab_stop(HWND dlg, int id) { return (GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & WS_TABSTOP) != 0; }

}  // namespace

// WM_INITDIALOG answered TRUE: the focus goes to the first control that is visible, enabled and a
// tab stop once the procedure is done; one it disabled is passed over.
TEST(DialogFocus, TrueFromInitDialogFocusesTheFirstEnabledTabStop) {
  HWND dlg = make(edits(), {TRUE, kFirst});
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_init.wparam, GetDlgItem(dlg, kFirst));  // chosen before the procedure ran
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSecond));
  EXPECT_TRUE(DestroyWindow(dlg));
}

// Without any WS_TABSTOP control the first control that can take the focus is both the
// WM_INITDIALOG wParam and the control that gets the focus.
TEST(DialogFocus, WithoutTabStopsTheFirstControlIsTheDefault) {
  TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 60, u"No stops");
  t.item(u"Edit", u"", WS_VISIBLE | WS_DISABLED | WS_BORDER, kFirst, 5, 5, 40, 12)  // cannot take it
      .item(u"Edit", u"", WS_VISIBLE | WS_BORDER, kSecond, 5, 20, 40, 12)
      .item(u"Edit", u"", WS_VISIBLE | WS_BORDER, kThird, 5, 35, 40, 12);
  HWND dlg = make(t, {});
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_init.wparam, GetDlgItem(dlg, kSecond));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSecond));
  EXPECT_TRUE(DestroyWindow(dlg));
}

// WM_INITDIALOG answered FALSE without a SetFocus leaves every control without the focus (the
// system sets no default focus); SetFocus on the dialog itself then moves the focus on to its
// first tab stop, as the dialog's default procedure does for WM_SETFOCUS.
TEST(DialogFocus, SetFocusOnTheDialogMovesToItsControls) {
  for (DWORD visible : {DWORD(0), DWORD(WS_VISIBLE)}) {
    SCOPED_TRACE(visible);
    TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION | visible, 120, 60, u"Declined");
    t.item(u"Static", u"Label", WS_VISIBLE, 9, 5, 5, 40, 8)
        .item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, kFirst, 5, 15, 40, 12)
        .item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, kSecond, 5, 30, 40, 12);
    HWND dlg = make(t, {FALSE});
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    EXPECT_FALSE(IsChild(dlg, GetFocus()));
    SetFocus(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kFirst));
    ASSERT_TRUE(tu::press_key(VK_TAB));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSecond));
    EXPECT_TRUE(DestroyWindow(dlg));
  }
}

// BM_SETCHECK on a radio button makes the checked button its group's tab stop and takes the
// stop from the unchecked ones: the initial focus lands on the checked radio button, and Tab
// enters the group once, at that button.
TEST(DialogFocus, TheCheckedRadioButtonIsItsGroupsTabStop) {
  HWND dlg = make(radios(), {TRUE, 0, kRadio2});
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(tab_stop(dlg, kRadio1));
  EXPECT_TRUE(tab_stop(dlg, kRadio2));
  EXPECT_FALSE(tab_stop(dlg, kRadio3));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio2));
  const int order[] = {kAfter, IDOK, kRadio2, kAfter};
  for (int id : order) {
    ASSERT_TRUE(tu::press_key(VK_TAB));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // An arrow key chooses the next button of the group, which becomes the stop.
  SetFocus(GetDlgItem(dlg, kRadio2));
  ASSERT_TRUE(tu::press_key(VK_DOWN));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio3));
  EXPECT_TRUE(tab_stop(dlg, kRadio3));
  EXPECT_FALSE(tab_stop(dlg, kRadio2));
  ASSERT_TRUE(tu::press_key(VK_TAB, true));
  ASSERT_TRUE(tu::press_key(VK_TAB, true));
  ASSERT_TRUE(tu::press_key(VK_TAB, true));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio3));
  EXPECT_TRUE(DestroyWindow(dlg));
}

namespace {

HWND g_owner = nullptr;
struct ModalSeen {
  bool owner_enabled_at_init = true;
  bool visible_in_posted = true;  // in a message the procedure posted from WM_INITDIALOG
  bool visible_when_idle = false;
  int idle_count = 0;
};
ModalSeen g_seen;

INT_PTR CALLBACK modal_dialog(HWND h, UINT m, WPARAM, LPARAM) {
  switch (m) {
    case WM_INITDIALOG:
      g_seen.owner_enabled_at_init = IsWindowEnabled(g_owner) != FALSE;
      PostMessageW(h, WM_APP, 0, 0);
      return TRUE;
    case WM_APP:
      g_seen.visible_in_posted = IsWindowVisible(h) != FALSE;
      return TRUE;
    default: return FALSE;
  }
}

LRESULT CALLBACK owner_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENTERIDLE && wp == MSGF_DIALOGBOX) {
    const auto dlg = reinterpret_cast<HWND>(lp);
    if (g_seen.idle_count++ == 0) g_seen.visible_when_idle = IsWindowVisible(dlg) != FALSE;
    EndDialog(dlg, 7);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

}  // namespace

// DialogBox disables the owner before the dialog is created (WM_INITDIALOG sees it disabled) and
// shows a dialog whose template is not WS_VISIBLE once its queue is empty, after what the
// procedure posted during WM_INITDIALOG; the owner is enabled again afterwards.
TEST(DialogFocus, DialogBoxDisablesTheOwnerFirstAndShowsWhenIdle) {
  TestClass cls(u"ModalOwner", owner_proc);
  ASSERT_NE(cls.atom, 0);
  g_owner = CreateWindowExW(0, u"ModalOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(g_owner, nullptr);
  g_seen = {};
  const TemplateBuilder t = radios(0);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), g_owner, modal_dialog, 0), 7);
  EXPECT_FALSE(g_seen.owner_enabled_at_init);
  EXPECT_FALSE(g_seen.visible_in_posted);
  EXPECT_TRUE(g_seen.visible_when_idle);
  EXPECT_TRUE(IsWindowEnabled(g_owner));
  EXPECT_TRUE(DestroyWindow(g_owner));
}
