#include <windows.h>
#include <winplat/clock.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../support/dlgtemplate.h"
#include "resources/dialogs.h"

namespace tu = winplat::testuser;

namespace {

std::vector<std::string>* g_log = nullptr;
void log(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

std::string name(HWND h) {
  WCHAR t[32] = {};
  GetWindowTextW(h, t, 32);
  return t[0] ? std::string(1, char(t[0])) : "?";
}

// A control class that records what reaches it.
LRESULT CALLBACK logging_control(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE: log(name(h) + ":WM_CREATE"); break;
    case WM_SETFONT: log(name(h) + ":WM_SETFONT"); break;
    case WM_SETFOCUS: log(name(h) + ":WM_SETFOCUS"); break;
    case WM_KILLFOCUS: log(name(h) + ":WM_KILLFOCUS"); break;
    default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

struct LoggingControlClass {
  LoggingControlClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = logging_control;
    wc.lpszClassName = u"LogCtl";
    RegisterClassExW(&wc);
  }
  ~LoggingControlClass() { UnregisterClassW(u"LogCtl", nullptr); }
};

// The dialog procedure's answer to WM_INITDIALOG: TRUE, or FALSE after giving the focus itself
// to the control with this identifier (0: to none).
struct InitAnswer {
  BOOL result;
  int focus_id;
};
InitAnswer g_init{TRUE, 0};
HWND g_init_wparam = nullptr;

INT_PTR CALLBACK logging_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_SETFONT: log("D:WM_SETFONT"); return FALSE;
    case WM_INITDIALOG:
      log("D:WM_INITDIALOG");
      g_init_wparam = reinterpret_cast<HWND>(wp);
      if (g_init.focus_id) SetFocus(GetDlgItem(h, g_init.focus_id));
      return g_init.result;
    case WM_SHOWWINDOW: log("D:WM_SHOWWINDOW"); return FALSE;
    case WM_ACTIVATE: log(LOWORD(wp) ? "D:WM_ACTIVATE" : "D:WM_ACTIVATE(inactive)"); return FALSE;
    default: return FALSE;
  }
}

TemplateBuilder three_controls(DWORD style) {
  TemplateBuilder t(style, 120, 60, u"Dialog");
  t.item(u"LogCtl", u"x", WS_VISIBLE, 10, 5, 5, 40, 10)  // no WS_TABSTOP: never the first stop
      .item(u"LogCtl", u"a", WS_VISIBLE | WS_TABSTOP, 11, 5, 20, 40, 10)
      .item(u"LogCtl", u"b", WS_VISIBLE | WS_TABSTOP, 12, 5, 35, 40, 10);
  return t;
}

}  // namespace

// The dialog's font goes to the dialog before its controls exist and to each control as it is
// created; WM_INITDIALOG comes when all controls exist, before the dialog is shown, with the
// first WS_TABSTOP control in wParam; answering TRUE gives that control the focus.
TEST(Dialogs, InitialisationFollowsTheDocumentedOrder) {
  LoggingControlClass cls;
  std::vector<std::string> log;
  g_log = &log;
  g_init = {TRUE, 0};
  auto t = three_controls(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE);
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, logging_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  const std::vector<std::string> expected = {
      "D:WM_SETFONT",   "x:WM_CREATE",    "x:WM_SETFONT",    "a:WM_CREATE",   "a:WM_SETFONT",
      "b:WM_CREATE",    "b:WM_SETFONT",   "D:WM_INITDIALOG", "D:WM_SHOWWINDOW", "D:WM_ACTIVATE",
      "a:WM_SETFOCUS"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(g_init_wparam, GetDlgItem(dlg, 11));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  log.clear();

  // Tab moves the focus: WM_KILLFOCUS to the control losing it, then WM_SETFOCUS.
  ASSERT_TRUE(tu::press_key(VK_TAB));
  EXPECT_EQ(log, (std::vector<std::string>{"a:WM_KILLFOCUS", "b:WM_SETFOCUS"}));
  g_log = nullptr;
  EXPECT_TRUE(DestroyWindow(dlg));
}

TEST(Dialogs, TheFocusRuleOfWmInitDialog) {
  LoggingControlClass cls;
  struct Case {
    InitAnswer answer;
    int focused_id;  // 0: no control has the focus
  } cases[] = {
      {{TRUE, 0}, 11},   // TRUE: the first WS_TABSTOP control
      {{FALSE, 12}, 12}, // FALSE: the procedure's own choice stands
      {{FALSE, 0}, 0},   // FALSE and no choice: no control gets the focus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused_id);
    g_init = c.answer;
    for (DWORD visible : {DWORD(0), DWORD(WS_VISIBLE)}) {
      auto t = three_controls(DS_SETFONT | WS_POPUP | WS_CAPTION | visible);
      HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, logging_dialog, 0);
      ASSERT_NE(dlg, nullptr);
      ShowWindow(dlg, SW_SHOW);  // a hidden dialog gets its focus when shown
      HWND focus = GetFocus();
      if (c.focused_id) EXPECT_EQ(focus, GetDlgItem(dlg, c.focused_id));
      else EXPECT_FALSE(IsChild(dlg, focus));
      EXPECT_TRUE(DestroyWindow(dlg));
    }
  }
  g_init = {TRUE, 0};
}

namespace {

struct Placement {
  int id;
  short x, y, cx, cy;  // in dialog units, as in the template
};

INT_PTR CALLBACK quiet_dialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

RECT control_rect(HWND dlg, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// a * b / c rounded half away from zero, as Windows' MulDiv (positive values here).
int mul_div(int a, int b, int c) { return (a * b + c / 2) / c; }

}  // namespace

// One template in two languages: the thread's UI language picks it; controls sit where the
// template's dialog units say with the template's font (x * base x / 4, y * base y / 8), and the
// larger German font gives larger units.
TEST(Dialogs, TemplatesInTwoLanguagesArePlacedInDialogUnits) {
  winplat::FreshRoot root;
  struct Language {
    const char* ui;
    const char16_t* caption;
    const char16_t* cancel;
    short cx, cy;
    std::vector<Placement> controls;
  } languages[] = {
      {"0x0409", u"Print options", u"Cancel", 200, 100,
       {{IDC_LABEL, 7, 9, 40, 8}, {IDC_COPIES_EDIT, 50, 7, 60, 14}, {IDC_PORTRAIT, 14, 38, 50, 10},
        {IDC_MORE, 7, 79, 50, 14}, {IDCANCEL, 143, 79, 50, 14}}},
      {"0x0407", u"Druckoptionen", u"Abbrechen", 240, 110,
       {{IDC_LABEL, 7, 9, 50, 8}, {IDC_COPIES_EDIT, 60, 7, 60, 14}, {IDC_PORTRAIT, 14, 38, 60, 10},
        {IDC_MORE, 7, 89, 60, 14}, {IDCANCEL, 173, 89, 60, 14}}},
  };
  RECT units[2];
  for (int i = 0; i < 2; ++i) {
    const Language& l = languages[i];
    SCOPED_TRACE(l.ui);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", l.ui));
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, quiet_dialog, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(tu::text(dlg), l.caption);
    EXPECT_EQ(tu::text(GetDlgItem(dlg, IDCANCEL)), l.cancel);
    units[i] = RECT{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dlg, &units[i]));
    const int bx = units[i].right, by = units[i].bottom;
    {
      // Windows' formula for the units of a dialog font: the average width of the 52 letters,
      // rounded, and the font's height, measured on a screen-compatible memory DC.
      HDC dc = CreateCompatibleDC(nullptr);
      ASSERT_NE(dc, nullptr);
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
      TEXTMETRICW tm{};
      SIZE letters{};
      ASSERT_TRUE(GetTextMetricsW(dc, &tm));
      ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters));
      DeleteDC(dc);
      EXPECT_EQ(bx, (letters.cx / 26 + 1) / 2);
      EXPECT_EQ(by, tm.tmHeight);
    }
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, mul_div(l.cx, bx, 4));
    EXPECT_EQ(client.bottom, mul_div(l.cy, by, 8));
    for (const Placement& p : l.controls) {
      SCOPED_TRACE(p.id);
      const RECT r = control_rect(dlg, p.id);
      EXPECT_EQ(r.left, mul_div(p.x, bx, 4));
      EXPECT_EQ(r.top, mul_div(p.y, by, 8));
      EXPECT_EQ(r.right - r.left, mul_div(p.cx, bx, 4));
      EXPECT_EQ(r.bottom - r.top, mul_div(p.cy, by, 8));
    }
    // The template's font went to every control.
    const LRESULT font = SendMessageW(dlg, WM_GETFONT, 0, 0);
    EXPECT_NE(font, 0);
    EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_MORE, WM_GETFONT, 0, 0), font);
    EXPECT_TRUE(DestroyWindow(dlg));
  }
  // 8 and 10 points at 96 DPI: ems of 11 and 13 pixels.
  EXPECT_GE(units[0].bottom, 11);
  EXPECT_LE(units[0].bottom, 16);
  EXPECT_GT(units[1].bottom, units[0].bottom);
  EXPECT_GE(units[1].right, units[0].right);

  // Without DS_SETFONT the system font's units apply, which GetDialogBaseUnits gives.
  HWND plain = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN), nullptr, quiet_dialog, 0);
  ASSERT_NE(plain, nullptr);
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(plain, &r));
  EXPECT_EQ(r.right, LOWORD(GetDialogBaseUnits()));
  EXPECT_EQ(r.bottom, HIWORD(GetDialogBaseUnits()));
  EXPECT_EQ(SendMessageW(plain, WM_GETFONT, 0, 0), 0);
  EXPECT_TRUE(DestroyWindow(plain));
}

namespace {
std::vector<int> g_commands;
bool g_destroy_on_cancel = false;  // as a modeless dialog does: destroyed, not ended
INT_PTR CALLBACK command_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wp));
    if (g_destroy_on_cancel && LOWORD(wp) == IDCANCEL) DestroyWindow(h);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

// The dialog keyboard: Tab over visible, enabled WS_TABSTOP controls in order and back with
// Shift; arrows within a WS_GROUP group, choosing automatic radio buttons; Enter presses the
// focused push button or else the default one; Esc presses IDCANCEL unless it is disabled.
TEST(Dialogs, KeyboardNavigationAndDefaultButton) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, command_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  auto item = [&](int id) { return GetDlgItem(dlg, id); };
  EXPECT_EQ(GetFocus(), item(IDC_COPIES_EDIT));

  // The hidden button and the group box and label are no stops.
  const int forward[] = {IDC_PORTRAIT, IDC_COLLATE, IDC_MORE, IDOK, IDCANCEL, IDC_COPIES_EDIT};
  for (int id : forward) {
    ASSERT_TRUE(tu::press_key(VK_TAB));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  const int backward[] = {IDCANCEL, IDOK, IDC_MORE};
  for (int id : backward) {
    ASSERT_TRUE(tu::press_key(VK_TAB, true));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), item(IDC_COPIES_EDIT));
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), item(IDCANCEL));
  EnableWindow(item(IDOK), FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, item(IDC_MORE), FALSE), item(IDCANCEL));  // disabled: skipped
  EnableWindow(item(IDOK), TRUE);

  // Arrows stay within the radio group and choose the button they reach.
  SetFocus(item(IDC_PORTRAIT));
  CheckRadioButton(dlg, IDC_PORTRAIT, IDC_LANDSCAPE, IDC_PORTRAIT);
  ASSERT_TRUE(tu::press_key(VK_RIGHT));
  EXPECT_EQ(GetFocus(), item(IDC_LANDSCAPE));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_LANDSCAPE), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_PORTRAIT), UINT(BST_UNCHECKED));
  ASSERT_TRUE(tu::press_key(VK_DOWN));
  EXPECT_EQ(GetFocus(), item(IDC_PORTRAIT));  // wraps within the group
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_PORTRAIT), UINT(BST_CHECKED));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, item(IDC_PORTRAIT), TRUE), item(IDC_LANDSCAPE));

  // Enter and Esc.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  struct Press {
    int focus_id;
    UINT key;
    int expected;  // 0: nothing pressed
  } presses[] = {
      {IDC_COPIES_EDIT, VK_RETURN, IDOK},  // the default button
      {IDC_MORE, VK_RETURN, IDC_MORE},     // the focused push button
      {IDC_COLLATE, VK_ESCAPE, IDCANCEL},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.focus_id);
    g_commands.clear();
    SetFocus(item(p.focus_id));
    ASSERT_TRUE(tu::press_key(p.key));
    EXPECT_EQ(g_commands, std::vector<int>{p.expected});
  }
  // A push button with the focus shows itself as the default; the default button again when
  // the focus leaves the push buttons.
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_MORE)), TRUE);
  EXPECT_EQ(GetWindowLongW(item(IDC_MORE), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(item(IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_COPIES_EDIT)), TRUE);
  EXPECT_EQ(GetWindowLongW(item(IDC_MORE), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(item(IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);

  // DM_SETDEFID moves the default; a disabled Cancel button takes no Esc.
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
  g_commands.clear();
  SetFocus(item(IDC_COPIES_EDIT));
  ASSERT_TRUE(tu::press_key(VK_RETURN));
  EnableWindow(item(IDCANCEL), FALSE);
  ASSERT_TRUE(tu::press_key(VK_ESCAPE));
  EXPECT_EQ(g_commands, std::vector<int>{IDCANCEL});
  EXPECT_TRUE(DestroyWindow(dlg));
}

// Damaged templates fail the dialog calls with ERROR_INVALID_DATA and leave no window behind.
TEST(Dialogs, DamagedTemplatesAreRefused) {
  auto windows = [] {
    int n = 0;
    EnumChildWindows(nullptr, [](HWND, LPARAM p) -> BOOL { return ++*reinterpret_cast<int*>(p), TRUE; },
                     reinterpret_cast<LPARAM>(&n));
    return n;
  };
  const int before = windows();
  for (int id : {IDD_DAMAGED_COUNT, IDD_DAMAGED_TITLE, IDD_DAMAGED_DATA, IDD_DAMAGED_FONT, IDD_DAMAGED_HEADER}) {
    SCOPED_TRACE(id);
    ASSERT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG), nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, quiet_dialog, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, quiet_dialog, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  }
  EXPECT_EQ(windows(), before);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, quiet_dialog, 0), nullptr);
  EXPECT_NE(GetLastError(), DWORD(0));
  // A control class that does not exist fails the dialog too.
  TemplateBuilder t(WS_POPUP, 50, 50, u"x");
  t.item(u"NoSuchClass", u"", WS_VISIBLE, 1, 0, 0, 10, 10);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet_dialog, 0), nullptr);
  EXPECT_EQ(windows(), before);
}

TEST(Dialogs, ItemTextNumbersAndChecks) {
  TemplateBuilder t(WS_POPUP | WS_VISIBLE, 100, 100, u"Items");
  t.item(u"Edit", u"", WS_VISIBLE | WS_TABSTOP, 1, 0, 0, 50, 10)
      .item(u"Button", u"r1", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 2, 0, 20, 50, 10)
      .item(u"Button", u"r2", WS_VISIBLE | BS_AUTORADIOBUTTON, 3, 0, 30, 50, 10)
      .item(u"Button", u"c", WS_VISIBLE | BS_AUTO3STATE | WS_GROUP, 4, 0, 40, 50, 10);
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  struct Case {
    const char16_t* text;
    BOOL is_signed;
    UINT value;
    BOOL translated;
  } cases[] = {
      {u"  42", FALSE, 42, TRUE},
      {u"-42", TRUE, UINT(-42), TRUE},
      {u"-42", FALSE, 0, FALSE},  // no sign without bSigned
      {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},  // does not fit
      {u"2147483647", TRUE, 2147483647u, TRUE},
      {u"2147483648", TRUE, 0, FALSE},
      {u"-2147483648", TRUE, UINT(INT_MIN), TRUE},
      {u"12abc", FALSE, 12, TRUE},  // translation stops at the first non-digit
      {u"abc", FALSE, 0, FALSE},
      {u"", TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.text));
    ASSERT_TRUE(SetDlgItemTextW(dlg, 1, c.text));
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(dlg, 1, &ok, c.is_signed), c.value);
    EXPECT_EQ(ok, c.translated);
  }
  WCHAR buf[16];
  ASSERT_TRUE(SetDlgItemInt(dlg, 1, UINT(-5), TRUE));
  EXPECT_EQ(GetDlgItemTextW(dlg, 1, buf, 16), 2u);
  EXPECT_EQ(std::u16string(buf), u"-5");
  ASSERT_TRUE(SetDlgItemInt(dlg, 1, UINT(-5), FALSE));
  GetDlgItemTextW(dlg, 1, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"4294967291");
  EXPECT_EQ(GetDlgItemTextW(dlg, 99, buf, 16), 0u);
  EXPECT_EQ(buf[0], 0);

  EXPECT_TRUE(CheckRadioButton(dlg, 2, 3, 3));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 2), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 3), UINT(BST_CHECKED));
  EXPECT_TRUE(CheckDlgButton(dlg, 4, BST_INDETERMINATE));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 4), UINT(BST_INDETERMINATE));
  EXPECT_TRUE(tu::click(GetDlgItem(dlg, 4)));  // an automatic three-state box goes round
  EXPECT_EQ(IsDlgButtonChecked(dlg, 4), UINT(BST_UNCHECKED));
  EXPECT_TRUE(tu::click(GetDlgItem(dlg, 2)));  // an automatic radio button clears its group
  EXPECT_EQ(IsDlgButtonChecked(dlg, 2), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 3), UINT(BST_UNCHECKED));
  EXPECT_EQ(SendDlgItemMessageW(dlg, 99, BM_GETCHECK, 0, 0), 0);
  EXPECT_FALSE(CheckDlgButton(dlg, 99, BST_CHECKED));

  HWND plain = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  RECT r{0, 0, 4, 8};
  EXPECT_FALSE(MapDialogRect(plain, &r));  // not a dialog
  EXPECT_EQ(GetLastError(), DWORD(ERROR_WINDOW_NOT_DIALOG));
  DestroyWindow(plain);
  EXPECT_TRUE(DestroyWindow(dlg));
}

// ---- modal dialogs driven by the test user ---------------------------------------------------

namespace {

std::u16string g_note;
UINT g_copies = 0;
HWND g_owner = nullptr;
bool g_owner_was_disabled = false;

INT_PTR CALLBACK more_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    WCHAR buf[64];
    GetDlgItemTextW(h, IDC_NOTE, buf, 64);
    g_note = buf;
    EndDialog(h, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK print_dialog(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case IDC_MORE:
      g_owner_was_disabled = g_owner && !IsWindowEnabled(g_owner);
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_MORE), h, more_dialog, 0);
      return TRUE;
    case IDOK: {
      BOOL ok;
      g_copies = GetDlgItemInt(h, IDC_COPIES_EDIT, &ok, FALSE);
      EndDialog(h, IDOK);
      return TRUE;
    }
    case IDCANCEL: EndDialog(h, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// A script runs inside the modal loops: it fills in the outer dialog, opens the nested one,
// types into it and closes it with Enter, then presses OK in the outer one. Owners are disabled
// while their modal dialog runs and enabled again after it.
TEST(TestUser, DrivesANestedModalDialog) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  HWND owner = CreateWindowExW(0, u"Static", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  g_owner = owner;
  g_note.clear();
  g_copies = 0;
  bool print_disabled_while_nested = false;
  tu::Script script;
  script.wait_for({u"#32770", u"Print options"})
      .type(IDC_COPIES_EDIT, u"3")
      .click(IDC_LANDSCAPE)
      .expect_check(IDC_LANDSCAPE, BST_CHECKED)
      .expect_check(IDC_PORTRAIT, BST_UNCHECKED)
      .click(IDC_MORE)
      .wait_for({u"", u"More"})
      .then("the outer dialog is disabled",
            [&](HWND) {
              print_disabled_while_nested = !IsWindowEnabled(tu::find({u"", u"Print options"}));
              return true;
            })
      .type(IDC_NOTE, u"hello")
      .press_key(VK_RETURN)
      .wait_for({u"", u"Print options"})
      .expect_text(IDC_COPIES_EDIT, u"3")
      .click(IDOK);
  tu::ScriptRun run(script);
  const INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), owner, print_dialog, 0);
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(run.finished());
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(g_copies, 3u);
  EXPECT_EQ(g_note, u"hello");
  EXPECT_TRUE(g_owner_was_disabled);
  EXPECT_TRUE(print_disabled_while_nested);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(tu::find({u"#32770"}), nullptr);  // both dialogs are gone
  g_owner = nullptr;
  DestroyWindow(owner);
}

// A script that cannot go on ends the modal dialogs instead of leaving the test hanging, and
// says why; on the virtual clock its waits cost no real time.
TEST(TestUser, AFailedScriptEndsTheModalDialogs) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  winplat::VirtualClock clock;
  struct Case {
    tu::Script script;
    const char* error_start;
  } cases[] = {
      {tu::Script().wait_for({u"", u"Never shown"}, 30000), "timed out: wait for"},
      {tu::Script().wait_for({u"", u"Print options"}).click(IDC_HIDDEN), "step failed: click"},
      {tu::Script(), "a modal dialog waited"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.error_start);
    const DWORD start = GetTickCount();
    tu::ScriptRun run(c.script);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, print_dialog, 0), tu::kScriptFailed);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].rfind(c.error_start, 0), 0u) << run.errors()[0];
    EXPECT_LT(GetTickCount() - start, 60000u);
  }
}

// Message boxes never wait: each call is recorded and answered by the script, or by the
// default button MB_DEFBUTTONn names (the first when n is past the last button).
TEST(TestUser, MessageBoxesAreRecordedAndAnswered) {
  tu::clear_message_boxes();
  struct Case {
    UINT flags;
    int expected;
  } defaults[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OK | MB_DEFBUTTON4 | MB_HELP, IDOK},
  };
  for (const Case& c : defaults) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.flags), c.expected) << c.flags;
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 7), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MSGBOX_STYLE));

  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  tu::clear_message_boxes();
  {
    tu::ScriptRun run(tu::Script().answer_message_box(IDNO).answer_message_box(IDIGNORE));
    EXPECT_EQ(MessageBoxW(owner, u"Replace the file?", u"Save", MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Gr\xC3\xBC\xC3\x9F" "e", nullptr, MB_OK), IDOK);  // no Ignore button
    EXPECT_EQ(run.errors().size(), 1u);
  }
  const auto boxes = tu::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, u"Replace the file?");
  EXPECT_EQ(boxes[0].caption, u"Save");
  EXPECT_EQ(boxes[0].flags, UINT(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].text, u"Grüße");
  EXPECT_EQ(boxes[1].caption, u"Error");  // Windows' caption when none is given
  EXPECT_EQ(boxes[1].answer, IDOK);
  DestroyWindow(owner);
}

// The dialog functions check their window like every other call: a destroyed window or a value
// that never was one fails with ERROR_INVALID_WINDOW_HANDLE and touches nothing.
TEST(Dialogs, DestroyedAndForeignHandlesAreRefused) {
  TemplateBuilder t(WS_POPUP, 50, 50, u"Gone");
  t.item(u"Button", u"OK", WS_VISIBLE, IDOK, 0, 0, 20, 10);
  HWND gone = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet_dialog, 0);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(DestroyWindow(gone));
  int stack_value = 0;
  for (HWND bad : {gone, reinterpret_cast<HWND>(&stack_value), reinterpret_cast<HWND>(0x12345)}) {
    auto expect_invalid = [&](bool failed, const char* what) {
      EXPECT_TRUE(failed) << what;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE)) << what;
      SetLastError(0);
    };
    RECT r{0, 0, 4, 8};
    MSG msg{bad, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}, 0};
    DWORD_PTR result;
    WCHAR buf[4];
    expect_invalid(!EndDialog(bad, IDOK), "EndDialog");
    expect_invalid(!MapDialogRect(bad, &r), "MapDialogRect");
    expect_invalid(GetNextDlgTabItem(bad, nullptr, FALSE) == nullptr, "GetNextDlgTabItem");
    expect_invalid(GetNextDlgGroupItem(bad, nullptr, FALSE) == nullptr, "GetNextDlgGroupItem");
    expect_invalid(!IsDialogMessageW(bad, &msg), "IsDialogMessageW");
    expect_invalid(!SetDlgItemTextW(bad, IDOK, u"x"), "SetDlgItemTextW");
    expect_invalid(GetDlgItemTextW(bad, IDOK, buf, 4) == 0, "GetDlgItemTextW");
    expect_invalid(!CheckRadioButton(bad, 1, 2, 1), "CheckRadioButton");
    expect_invalid(SendDlgItemMessageW(bad, IDOK, BM_GETCHECK, 0, 0) == 0, "SendDlgItemMessageW");
    expect_invalid(SendMessageTimeoutW(bad, WM_USER, 0, 0, SMTO_NORMAL, 10, &result) == 0, "SendMessageTimeoutW");
    expect_invalid(DialogBoxIndirectParamW(nullptr, t.get(), bad, quiet_dialog, 0) == 0, "DialogBoxIndirectParamW");
    expect_invalid(CreateDialogIndirectParamW(nullptr, t.get(), bad, quiet_dialog, 0) == nullptr,
                   "CreateDialogIndirectParamW");
    expect_invalid(MessageBoxW(bad, u"t", u"c", MB_OK) == 0, "MessageBoxW");
    expect_invalid(GetDpiForWindow(bad) == 0, "GetDpiForWindow");
  }
}

// Outside any modal loop the script runs the thread's messages itself, as a modeless dialog's
// loop would: typing replaces a selection, the check box follows clicks, and closing the dialog
// is a click on Cancel.
TEST(TestUser, DrivesAModelessDialogFromItsOwnLoop) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0407"));
  g_commands.clear();
  g_destroy_on_cancel = true;
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, command_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  SetDlgItemTextW(dlg, IDC_COPIES_EDIT, u"12");
  tu::ScriptRun run(tu::Script()
                        .wait_for({u"", u"Druckoptionen"})
                        .wait_for({u"Edit", u"", IDC_COPIES_EDIT})
                        .type(IDC_COPIES_EDIT, u"7x", true)  // the field takes digits only
                        .expect_text(IDC_COPIES_EDIT, u"7")
                        .wait_for({u"", u"Druckoptionen"})
                        .click(IDC_COLLATE)
                        .expect_check(IDC_COLLATE, BST_CHECKED)
                        .close());
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  g_destroy_on_cancel = false;
  EXPECT_EQ(g_commands, (std::vector<int>{IDC_COLLATE, IDCANCEL}));
  EXPECT_FALSE(IsWindow(dlg));
  // What a person cannot do is refused.
  EXPECT_FALSE(tu::click(dlg));
  EXPECT_EQ(tu::check_state(dlg), -1);
}

namespace {
HWND g_late = nullptr;
void CALLBACK open_late_window(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_late = CreateWindowExW(0, u"Static", u"Late", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}
}  // namespace

// Waiting for a window follows the platform clock: a window a timer opens 20 seconds on is found
// without waiting 20 real seconds, and one that never comes ends the wait at its time-out.
TEST(TestUser, WaitsForWindowsOnTheVirtualClock) {
  winplat::VirtualClock clock;
  g_late = nullptr;
  ASSERT_NE(SetTimer(nullptr, 0, 20000, open_late_window), 0u);
  DWORD start = GetTickCount();
  HWND found = tu::wait_for({u"Static", u"Late"}, 30000);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, g_late);
  EXPECT_GE(GetTickCount() - start, 20000u);
  EXPECT_LT(GetTickCount() - start, 21000u);
  start = GetTickCount();
  EXPECT_EQ(tu::wait_for({u"Static", u"Never"}, 5000), nullptr);
  EXPECT_GE(GetTickCount() - start, 5000u);
  EXPECT_TRUE(DestroyWindow(found));
}

namespace {
int g_slow_ticks = 0;
// A timer whose work takes longer than its period, as a repaint does on a loaded machine.
void CALLBACK slow_tick(HWND, UINT, UINT_PTR id, DWORD) {
  winplat::advance_clock(60);
  if (++g_slow_ticks == 100) KillTimer(nullptr, id);  // so that a pump that never ends still does
}
}  // namespace

// Running the waiting messages ends even when a timer is due again each time its work is done:
// each timer is taken once a call.
TEST(TestUser, PumpTakesATimerThatIsAlwaysDueOnce) {
  winplat::VirtualClock clock;
  g_slow_ticks = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 40, slow_tick);
  ASSERT_NE(id, 0u);
  winplat::advance_clock(40);
  tu::pump();
  EXPECT_EQ(g_slow_ticks, 1);
  tu::pump();
  EXPECT_EQ(g_slow_ticks, 2);
  KillTimer(nullptr, id);
}

namespace {
int g_other_ticks = 0;
void CALLBACK other_tick(HWND, UINT, UINT_PTR id, DWORD) {
  ++g_other_ticks;
  KillTimer(nullptr, id);
}
}  // namespace

// A timer that is due again at every turn does not starve another: the one due the longest goes
// first.
TEST(TestUser, ATimerAlwaysDueLeavesTheOthersTheirTurn) {
  winplat::VirtualClock clock;
  g_slow_ticks = g_other_ticks = 0;
  const UINT_PTR busy = SetTimer(nullptr, 0, 40, slow_tick);
  ASSERT_NE(busy, 0u);
  ASSERT_NE(SetTimer(nullptr, 0, 100, other_tick), 0u);
  winplat::advance_clock(40);
  for (int i = 0; i < 5 && !g_other_ticks; ++i) tu::pump();
  EXPECT_EQ(g_other_ticks, 1);
  EXPECT_LE(g_slow_ticks, 3);
  KillTimer(nullptr, busy);
}

// The person's steps come before paints and timers, as a person's input does: a modal dialog over
// a window whose timer is due again each time its work is done (a preview repainted slower than
// its period) is still worked by the script, and the timer still runs between the steps.
TEST(TestUser, AModalLoopWithATimerAlwaysDueTakesTheScriptsSteps) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  winplat::VirtualClock clock;
  g_slow_ticks = 0;
  const UINT_PTR busy = SetTimer(nullptr, 0, 40, slow_tick);
  ASSERT_NE(busy, 0u);
  winplat::advance_clock(40);
  g_copies = 0;
  tu::ScriptRun run(tu::Script().wait_for({u"#32770", u"Print options"}).type(IDC_COPIES_EDIT, u"4").click(IDOK));
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PRINT), nullptr, print_dialog, 0), IDOK);
  EXPECT_TRUE(run.finished());
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(g_copies, 4u);
  EXPECT_GT(g_slow_ticks, 0);
  EXPECT_LT(g_slow_ticks, 100);  // the steps did not wait for the timer to be killed
  KillTimer(nullptr, busy);
}
