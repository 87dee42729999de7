#include <windows.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tu = winplat::testuser;

namespace {

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

struct KeyWindow {
  KeyWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = u"KeyTestWindow";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, u"KeyTestWindow", u"keys", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~KeyWindow() {
    DestroyWindow(hwnd);
    UnregisterClassW(u"KeyTestWindow", nullptr);
  }
  HWND hwnd;
};

// A key message taken from the queue, as a person's press or release reaches the thread: it
// moves the thread's key state.
void take_key(HWND h, UINT msg, UINT vk) {
  PostMessageW(h, msg, vk, msg == WM_KEYUP ? LPARAM(0xC0000001u) : 1);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, h, msg, msg, PM_REMOVE));
}

enum Mods : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kCaps = 4 };

}  // namespace

// TranslateMessage posts the character of a key press ahead of the other posted messages, as the
// keyboard layout makes it under the key state of the thread: Shift and Caps Lock pick the case
// of letters, Shift the upper symbol of the other keys, Ctrl makes control characters. Alt
// (WM_SYSKEYDOWN) makes WM_SYSCHAR. Keys without a character post nothing; every key message
// answers nonzero, any other message zero.
TEST(Keyboard, TranslateMessageMakesTheCharacterOfTheKeyState) {
  KeyWindow w;
  ASSERT_NE(w.hwnd, nullptr);
  struct Case {
    UINT msg;
    UINT vk;
    unsigned mods;
    UINT expect_msg;  // 0: no character
    WPARAM expect_char;
  } cases[] = {
      {WM_KEYDOWN, 'A', kNone, WM_CHAR, u'a'},
      {WM_KEYDOWN, 'A', kShift, WM_CHAR, u'A'},
      {WM_KEYDOWN, 'A', kCaps, WM_CHAR, u'A'},
      {WM_KEYDOWN, 'A', kCaps | kShift, WM_CHAR, u'a'},
      {WM_KEYDOWN, '1', kNone, WM_CHAR, u'1'},
      {WM_KEYDOWN, '1', kShift, WM_CHAR, u'!'},
      {WM_KEYDOWN, '0', kShift, WM_CHAR, u')'},
      {WM_KEYDOWN, '1', kCaps, WM_CHAR, u'1'},  // Caps Lock leaves the digits alone
      {WM_KEYDOWN, VK_OEM_2, kShift, WM_CHAR, u'?'},
      {WM_KEYDOWN, VK_OEM_7, kNone, WM_CHAR, u'\''},
      {WM_KEYDOWN, VK_NUMPAD0 + 7, kNone, WM_CHAR, u'7'},
      {WM_KEYDOWN, VK_SPACE, kNone, WM_CHAR, u' '},
      {WM_KEYDOWN, VK_RETURN, kNone, WM_CHAR, u'\r'},
      {WM_KEYDOWN, VK_RETURN, kCtrl, WM_CHAR, u'\n'},
      {WM_KEYDOWN, VK_BACK, kNone, WM_CHAR, 0x08},
      {WM_KEYDOWN, VK_ESCAPE, kNone, WM_CHAR, 0x1B},
      {WM_KEYDOWN, 'C', kCtrl, WM_CHAR, 0x03},
      {WM_KEYDOWN, 'C', kCtrl | kShift, WM_CHAR, 0x03},
      {WM_KEYDOWN, '1', kCtrl, 0, 0},
      {WM_KEYDOWN, VK_LEFT, kNone, 0, 0},
      {WM_KEYDOWN, VK_F1, kNone, 0, 0},
      {WM_KEYDOWN, VK_SHIFT, kNone, 0, 0},
      {WM_SYSKEYDOWN, 'F', kNone, WM_SYSCHAR, u'f'},
      {WM_SYSKEYDOWN, 'F', kShift, WM_SYSCHAR, u'F'},
      {WM_SYSKEYDOWN, 'F', kCtrl, 0, 0},  // Ctrl+Alt makes nothing on this layout
      {WM_KEYUP, 'A', kNone, 0, 0},
      {WM_SYSKEYUP, 'A', kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "msg " << c.msg << " vk " << c.vk << " mods " << c.mods);
    if (c.mods & kCaps) {  // a press and release toggles Caps Lock on
      take_key(w.hwnd, WM_KEYDOWN, VK_CAPITAL);
      take_key(w.hwnd, WM_KEYUP, VK_CAPITAL);
      ASSERT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    }
    if (c.mods & kShift) take_key(w.hwnd, WM_KEYDOWN, VK_SHIFT);
    if (c.mods & kCtrl) take_key(w.hwnd, WM_KEYDOWN, VK_CONTROL);
    PostMessageW(w.hwnd, WM_USER + 1, 0, 0);  // already waiting: the character goes ahead of it
    const MSG key{w.hwnd, c.msg, c.vk, 0x001E0001, 0, {0, 0}, 0};
    EXPECT_TRUE(TranslateMessage(&key));
    MSG got;
    ASSERT_TRUE(PeekMessageW(&got, w.hwnd, 0, 0, PM_REMOVE));
    if (c.expect_msg) {
      EXPECT_EQ(got.message, c.expect_msg);
      EXPECT_EQ(got.wParam, c.expect_char);
      EXPECT_EQ(got.lParam, 0x001E0001);
      ASSERT_TRUE(PeekMessageW(&got, w.hwnd, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(got.message, UINT(WM_USER + 1));
    EXPECT_FALSE(PeekMessageW(&got, w.hwnd, 0, 0, PM_REMOVE));
    if (c.mods & kCtrl) take_key(w.hwnd, WM_KEYUP, VK_CONTROL);
    if (c.mods & kShift) take_key(w.hwnd, WM_KEYUP, VK_SHIFT);
    if (c.mods & kCaps) {
      take_key(w.hwnd, WM_KEYDOWN, VK_CAPITAL);
      take_key(w.hwnd, WM_KEYUP, VK_CAPITAL);
    }
  }
  const MSG other{w.hwnd, WM_CHAR, 'a', 0, 0, {0, 0}, 0};
  EXPECT_FALSE(TranslateMessage(&other));
  EXPECT_FALSE(TranslateMessage(nullptr));
}

namespace {

// A dialog template in memory, laid out as the DLGTEMPLATE format is.
std::vector<WORD> dialog_template(const std::vector<std::tuple<const char16_t*, const char16_t*, DWORD, WORD>>& items) {
  std::vector<WORD> w;
  auto dword = [&](DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
  };
  auto str = [&](const char16_t* s) {
    while (*s) w.push_back(*s++);
    w.push_back(0);
  };
  dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
  dword(0);
  for (WORD v : {WORD(items.size()), WORD(0), WORD(0), WORD(200), WORD(150)}) w.push_back(v);
  w.push_back(0);
  w.push_back(0);
  str(u"Mnemonics");
  w.push_back(8);
  str(u"MS Shell Dlg");
  short y = 5;
  for (auto& [cls, text, style, id] : items) {
    if (w.size() % 2) w.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (short v : {short(5), y, short(80), short(12)}) w.push_back(static_cast<WORD>(v));
    y = static_cast<short>(y + 15);
    w.push_back(id);
    str(cls);
    str(text);
    w.push_back(0);
  }
  return w;
}

std::vector<int> g_clicked;

INT_PTR CALLBACK mnemonic_dialog(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    g_clicked.push_back(LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

// Alt with a key as a person presses it: WM_SYSKEYDOWN and WM_SYSKEYUP to the focus.
void press_alt(UINT vk) {
  HWND to = GetFocus();
  PostMessageW(to, WM_SYSKEYDOWN, vk, 0x20000001);
  PostMessageW(to, WM_SYSKEYUP, vk, LPARAM(0xE0000001u));
  tu::pump();
}

}  // namespace

// Mnemonics in a dialog: the letter after '&' in a control's text. Alt with the letter always
// reaches the control; the plain letter does when the focused control takes no characters. A
// label hands the focus to the next control, a check box takes the focus and is clicked, a push
// button is clicked; "&&" is a plain ampersand, SS_NOPREFIX labels and disabled controls have
// no mnemonic, and a letter no control carries does nothing.
TEST(Keyboard, MnemonicsReachTheirControlsInADialog) {
  enum { kLabel = 10, kEdit = 11, kCheck = 12, kApply = 13, kClose = 14, kPlain = 15, kPrint = 16 };
  const auto t = dialog_template({
      {u"Static", u"&Name:", 0, kLabel},
      {u"Edit", u"", WS_TABSTOP | WS_BORDER, kEdit},
      {u"Button", u"&Duplex", BS_AUTOCHECKBOX | WS_TABSTOP, kCheck},
      {u"Button", u"&Apply", BS_PUSHBUTTON | WS_TABSTOP, kApply},
      {u"Button", u"Save && &Close", BS_PUSHBUTTON | WS_TABSTOP, kClose},
      {u"Static", u"&Sort", SS_NOPREFIX, kPlain},
      {u"Button", u"&Print", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kPrint},
  });
  HWND dlg = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                        mnemonic_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  struct Case {
    int focus;
    bool alt;
    UINT vk;
    int expect_focus;  // 0: not checked
    std::vector<int> expect_clicked;
    UINT expect_check;
    const char16_t* expect_edit;
  } cases[] = {
      {kCheck, false, 'N', kEdit, {}, BST_UNCHECKED, u""},         // the label passes to the edit
      {kEdit, false, 'D', kEdit, {}, BST_UNCHECKED, u"d"},         // the edit takes the letter
      {kEdit, true, 'D', kCheck, {kCheck}, BST_CHECKED, u""},      // Alt reaches past it
      {kCheck, false, 'D', kCheck, {kCheck}, BST_CHECKED, u""},
      {kCheck, false, 'A', 0, {kApply}, BST_UNCHECKED, u""},
      {kCheck, true, 'C', 0, {kClose}, BST_UNCHECKED, u""},        // "&&" is no mnemonic
      {kCheck, false, 'S', kCheck, {}, BST_UNCHECKED, u""},        // SS_NOPREFIX, and "Save &&"
      {kCheck, false, 'P', kCheck, {}, BST_UNCHECKED, u""},        // disabled
      {kCheck, false, 'X', kCheck, {}, BST_UNCHECKED, u""},        // nobody's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "focus " << c.focus << (c.alt ? " Alt+" : " ") << char(c.vk));
    CheckDlgButton(dlg, kCheck, BST_UNCHECKED);
    SetDlgItemTextW(dlg, kEdit, u"");
    SetFocus(GetDlgItem(dlg, c.focus));
    g_clicked.clear();
    if (c.alt) {
      press_alt(c.vk);
    } else {
      ASSERT_TRUE(tu::press_key(c.vk));
    }
    if (c.expect_focus) {
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.expect_focus));
    }
    EXPECT_EQ(g_clicked, c.expect_clicked);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), c.expect_check);
    EXPECT_EQ(tu::text(GetDlgItem(dlg, kEdit)), c.expect_edit);
  }
  EXPECT_TRUE(DestroyWindow(dlg));
}
