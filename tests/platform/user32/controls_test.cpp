// The standard controls: which calls raise which notifications (and which raise none), every
// index and buffer of their messages checked, the test user driving them as a person would,
// and a screenshot of a dialog holding one of each in two languages.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "resources/controls.h"
#include "wrapped_lines.h"

namespace tu = winplat::testuser;

namespace {

// What reached the host window: (control id, notification code) from WM_COMMAND, and
// (WM_HSCROLL or WM_VSCROLL, scroll code) for scrolling.
struct Heard {
  UINT msg;
  int id;
  int code;
  bool operator==(const Heard& o) const { return msg == o.msg && id == o.id && code == o.code; }
};
std::vector<Heard>* g_heard = nullptr;
std::vector<DRAWITEMSTRUCT>* g_drawn = nullptr;
// WM_MEASUREITEM asked of the host; it answers 22 for a selection field (item -1), 18 for items.
std::vector<MEASUREITEMSTRUCT> g_measured;

void hear(UINT msg, WPARAM wp) {
  if (!g_heard) return;
  if (msg == WM_COMMAND) g_heard->push_back({msg, LOWORD(wp), static_cast<short>(HIWORD(wp))});
  else g_heard->push_back({msg, 0, LOWORD(wp)});
}

LRESULT CALLBACK host_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND || m == WM_HSCROLL || m == WM_VSCROLL) hear(m, wp);
  if (m == WM_DRAWITEM && g_drawn) g_drawn->push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
  if (m == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    g_measured.push_back(*mi);
    mi->itemHeight = mi->itemID == static_cast<UINT>(-1) ? 22 : 18;
    return TRUE;
  }
  return DefWindowProcW(h, m, wp, lp);
}

std::vector<Heard> commands(int id, std::initializer_list<int> codes) {
  std::vector<Heard> v;
  for (int c : codes) v.push_back({WM_COMMAND, id, c});
  return v;
}

std::string describe(const std::vector<Heard>& v) {
  std::string s;
  for (const Heard& h : v)
    s += (h.msg == WM_COMMAND ? "cmd " : h.msg == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(h.id) +
         ":" + std::to_string(h.code) + " ";
  return s.empty() ? "(nothing)" : s;
}

constexpr int kId = 100;

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = host_proc;
    wc.lpszClassName = u"ControlHost";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    host_ = CreateWindowExW(0, u"ControlHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    SetFocus(host_);
    g_heard = &heard_;
    g_drawn = &drawn_;
  }
  void TearDown() override {
    g_heard = nullptr;
    g_drawn = nullptr;
    DestroyWindow(host_);
    UnregisterClassW(u"ControlHost", nullptr);
  }
  HWND make(const char16_t* cls, DWORD style, const char16_t* text = u"", int w = 150, int h = 24, int id = kId) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, host_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // What `act` raised.
  std::vector<Heard> during(const std::function<void()>& act) {
    tu::pump();
    heard_.clear();
    act();
    tu::pump();
    return heard_;
  }
  winplat::FreshRoot root_;
  HWND host_ = nullptr;
  std::vector<Heard> heard_;
  std::vector<DRAWITEMSTRUCT> drawn_;
};

LRESULT send(HWND h, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(h, m, wp, lp); }
LPARAM str(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }

}  // namespace

// ---- buttons -------------------------------------------------------------------------------

// Programmatic changes raise nothing; clicks raise BN_CLICKED and move automatic buttons on.
TEST_F(Controls, ButtonNotificationsFollowTheDocumentation) {
  struct Case {
    const char* what;
    DWORD style;
    std::function<void(HWND)> act;
    std::vector<int> raised;
    int check_after;
  } cases[] = {
      {"BM_SETCHECK", BS_AUTOCHECKBOX, [](HWND b) { send(b, BM_SETCHECK, BST_CHECKED); }, {}, BST_CHECKED},
      {"CheckDlgButton", BS_AUTOCHECKBOX, [](HWND b) { CheckDlgButton(GetParent(b), kId, BST_CHECKED); }, {},
       BST_CHECKED},
      {"SetWindowText", BS_PUSHBUTTON, [](HWND b) { SetWindowTextW(b, u"Other"); }, {}, 0},
      {"BM_CLICK push", BS_PUSHBUTTON, [](HWND b) { send(b, BM_CLICK); }, {BN_CLICKED}, 0},
      {"BM_CLICK auto check", BS_AUTOCHECKBOX, [](HWND b) { send(b, BM_CLICK); }, {BN_CLICKED}, BST_CHECKED},
      {"BM_CLICK plain check stays", BS_CHECKBOX, [](HWND b) { send(b, BM_CLICK); }, {BN_CLICKED}, BST_UNCHECKED},
      {"BM_CLICK three states", BS_AUTO3STATE, [](HWND b) { send(b, BM_CLICK); send(b, BM_CLICK); },
       {BN_CLICKED, BN_CLICKED}, BST_INDETERMINATE},
      {"BM_CLICK disabled", BS_PUSHBUTTON, [](HWND b) { EnableWindow(b, FALSE); send(b, BM_CLICK); }, {}, 0},
      {"space bar", BS_AUTOCHECKBOX, [](HWND b) { SetFocus(b); send(b, WM_KEYDOWN, VK_SPACE); send(b, WM_KEYUP, VK_SPACE); },
       {BN_CLICKED}, BST_CHECKED},
      {"mouse click", BS_AUTOCHECKBOX, [](HWND b) { send(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3)); send(b, WM_LBUTTONUP, 0, MAKELPARAM(3, 3)); },
       {BN_CLICKED}, BST_CHECKED},
      {"mouse released outside", BS_AUTOCHECKBOX, [](HWND b) { send(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3)); send(b, WM_LBUTTONUP, 0, MAKELPARAM(900, 3)); },
       {}, BST_UNCHECKED},
      {"indeterminate on two states", BS_AUTOCHECKBOX, [](HWND b) { send(b, BM_SETCHECK, BST_INDETERMINATE); }, {},
       BST_CHECKED},
  };
  for (const Case& c : cases) {
    HWND b = make(u"Button", c.style | WS_TABSTOP, u"Button");
    ASSERT_NE(b, nullptr);
    std::vector<Heard> want;
    for (int code : c.raised) want.push_back({WM_COMMAND, kId, code});
    const std::vector<Heard> got = during([&] { c.act(b); });
    EXPECT_EQ(got, want) << c.what << ": " << describe(got);
    EXPECT_EQ(send(b, BM_GETCHECK), c.check_after) << c.what;
    DestroyWindow(b);
  }
}

// An automatic radio button that is clicked unchecks the others of its group, and only them;
// CheckRadioButton and BM_SETCHECK leave the rest alone and raise nothing.
TEST_F(Controls, AutomaticRadioButtonsUncheckTheirGroup) {
  HWND a = make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, u"A", 150, 24, 1);
  HWND b = make(u"Button", BS_AUTORADIOBUTTON, u"B", 150, 24, 2);
  HWND c = make(u"Button", BS_AUTORADIOBUTTON, u"C", 150, 24, 3);
  HWND d = make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, u"D", 150, 24, 4);  // the next group
  send(a, BM_SETCHECK, BST_CHECKED);
  send(d, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(during([&] { send(b, BM_SETCHECK, BST_CHECKED); }), std::vector<Heard>{});
  EXPECT_EQ(send(a, BM_GETCHECK), BST_CHECKED);  // a message does not uncheck the group
  EXPECT_EQ(during([&] { tu::click(c); }), commands(3, {BN_CLICKED}));
  EXPECT_EQ(send(a, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(b, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(c, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(send(d, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(during([&] { CheckRadioButton(host_, 1, 3, 1); }), std::vector<Heard>{});
  EXPECT_EQ(IsDlgButtonChecked(host_, 1), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(host_, 3), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(host_, 4), UINT(BST_CHECKED));
}

// Owner-drawn buttons are drawn by the parent and still click; images are kept by type.
TEST_F(Controls, OwnerDrawnButtonsAndImages) {
  HWND b = make(u"Button", BS_OWNERDRAW, u"Drawn");
  tu::pump();
  HBITMAP shot = winplat::window_image(host_);
  ASSERT_NE(shot, nullptr);
  DeleteObject(shot);
  ASSERT_FALSE(drawn_.empty());
  EXPECT_EQ(drawn_.back().CtlType, UINT(ODT_BUTTON));
  EXPECT_EQ(drawn_.back().CtlID, UINT(kId));
  EXPECT_EQ(drawn_.back().hwndItem, b);
  EXPECT_EQ(during([&] { send(b, BM_CLICK); }), commands(kId, {BN_CLICKED}));

  HWND p = make(u"Button", BS_PUSHBUTTON | BS_BITMAP, u"", 40, 40, 7);
  HBITMAP one = CreateBitmap(8, 8, 1, 32, nullptr), two = CreateBitmap(8, 8, 1, 32, nullptr);
  EXPECT_EQ(send(p, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(one)), 0);
  EXPECT_EQ(send(p, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(two)), reinterpret_cast<LRESULT>(one));
  EXPECT_EQ(send(p, BM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(two));
  EXPECT_EQ(send(p, BM_GETIMAGE, IMAGE_ICON), 0);
  DestroyWindow(p);
  DeleteObject(one);
  DeleteObject(two);
}

// ---- statics -------------------------------------------------------------------------------

TEST_F(Controls, StaticsTakeImagesAndTellClicksOnlyWhenAsked) {
  HWND pic = make(u"Static", SS_BITMAP, u"", 100, 100, 1);
  HBITMAP bmp = CreateBitmap(24, 16, 1, 32, nullptr);
  EXPECT_EQ(send(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
  EXPECT_EQ(send(pic, STM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(bmp));
  EXPECT_EQ(send(pic, STM_GETIMAGE, IMAGE_ICON), 0);
  RECT r;
  GetClientRect(pic, &r);
  EXPECT_EQ(r.right, 24);  // a bitmap static takes its bitmap's size
  EXPECT_EQ(r.bottom, 16);
  EXPECT_EQ(send(pic, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
  EXPECT_EQ(send(pic, STM_SETIMAGE, 7, reinterpret_cast<LPARAM>(bmp)), 0);  // no such image type
  DeleteObject(bmp);

  HWND quiet = make(u"Static", SS_LEFT, u"Plain", 100, 20, 2);
  HWND loud = make(u"Static", SS_LEFT | SS_NOTIFY, u"Link", 100, 20, 3);
  EXPECT_FALSE(tu::click(quiet));
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::click(loud)); }), commands(3, {STN_CLICKED}));
  EXPECT_EQ(during([&] { EnableWindow(loud, FALSE); EnableWindow(loud, TRUE); }),
            commands(3, {STN_DISABLE, STN_ENABLE}));
  EXPECT_EQ(during([&] { SetWindowTextW(loud, u"Other"); }), std::vector<Heard>{});
  EXPECT_EQ(send(loud, WM_GETDLGCODE), DLGC_STATIC);
}

// The text of a static where its style puts it: left, centred or right; "&" shown only with
// SS_NOPREFIX; greyed when disabled.
TEST_F(Controls, StaticTextFollowsItsStyle) {
  struct Case {
    DWORD style;
    const char16_t* text;
    bool enabled;
  } cases[] = {{SS_LEFT, u"Wide", true},     {SS_CENTER, u"Wide", true}, {SS_RIGHT, u"Wide", true},
               {SS_LEFT, u"W&&&W", true},    {SS_LEFT | SS_NOPREFIX, u"W&&&W", true},
               {SS_LEFT, u"Wide", false}};
  std::vector<HWND> statics;
  int y = 0;
  for (const Case& c : cases) {
    HWND h = CreateWindowExW(0, u"Static", c.text, WS_CHILD | WS_VISIBLE | c.style, 0, y, 200, 20, host_, nullptr,
                             nullptr, nullptr);
    EnableWindow(h, c.enabled);
    statics.push_back(h);
    y += 24;
  }
  HBITMAP shot = winplat::window_image(host_);
  ASSERT_NE(shot, nullptr);
  BITMAP bm{};
  GetObjectW(shot, sizeof bm, &bm);
  std::vector<DWORD> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, shot, 0, static_cast<UINT>(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(shot);
  RECT host;
  GetWindowRect(host_, &host);
  // The horizontal extent of the dark (text) pixels of a static, and whether any is black.
  struct Ink {
    int left = 1000, right = -1;
    bool black = false;
  };
  auto ink = [&](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    Ink k;
    for (int yy = r.top - host.top; yy < r.bottom - host.top; ++yy)
      for (int xx = r.left - host.left; xx < r.right - host.left; ++xx) {
        const DWORD p = px[static_cast<size_t>(yy) * bm.bmWidth + xx] & 0xFFFFFF;
        const int g = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
        if (g < 3 * 0xA0) {
          k.left = std::min(k.left, xx - int(r.left - host.left));
          k.right = std::max(k.right, xx - int(r.left - host.left));
        }
        if (p == 0) k.black = true;
      }
    return k;
  };
  const Ink left = ink(statics[0]), centre = ink(statics[1]), right = ink(statics[2]);
  ASSERT_GE(left.right, 0);
  EXPECT_LT(left.left, 5);
  EXPECT_GT(right.right, 194);
  EXPECT_NEAR((centre.left + centre.right) / 2, 100, 4);
  EXPECT_NEAR(left.right - left.left, right.right - right.left, 1);
  // "W&&&W" shows "W&W" with an underlined W; without prefixes all five characters show.
  EXPECT_GT(ink(statics[4]).right - ink(statics[4]).left, ink(statics[3]).right - ink(statics[3]).left + 5);
  const Ink grey = ink(statics[5]);
  EXPECT_TRUE(left.black);
  EXPECT_FALSE(grey.black);
  EXPECT_GE(grey.right, 0);
}

// ---- edits ---------------------------------------------------------------------------------

TEST_F(Controls, EditNotificationsFollowTheDocumentation) {
  struct Case {
    const char* what;
    DWORD style;
    std::function<void(HWND)> act;
    std::vector<int> raised;
    const char16_t* text_after;
  } cases[] = {
      {"SetWindowText", 0, [](HWND e) { SetWindowTextW(e, u"abc"); }, {EN_UPDATE, EN_CHANGE}, u"abc"},
      {"SetWindowText multi-line", ES_MULTILINE, [](HWND e) { SetWindowTextW(e, u"abc"); }, {}, u"abc"},
      {"EM_SETSEL", 0, [](HWND e) { send(e, EM_SETSEL, 0, 2); }, {}, u"12345"},
      {"EM_LIMITTEXT", 0, [](HWND e) { send(e, EM_LIMITTEXT, 3); }, {}, u"12345"},
      {"EM_SETMODIFY", 0, [](HWND e) { send(e, EM_SETMODIFY, TRUE); }, {}, u"12345"},
      {"EM_REPLACESEL", 0, [](HWND e) { send(e, EM_SETSEL, 1, 3); send(e, EM_REPLACESEL, TRUE, str(u"x")); },
       {EN_UPDATE, EN_CHANGE}, u"1x45"},
      {"typing", 0, [](HWND e) { send(e, WM_CHAR, u'9'); }, {EN_UPDATE, EN_CHANGE}, u"123459"},
      {"typing a letter into a number field", ES_NUMBER, [](HWND e) { send(e, WM_CHAR, u'a'); }, {}, u"12345"},
      {"typing into a read-only field", ES_READONLY, [](HWND e) { send(e, WM_CHAR, u'9'); }, {}, u"12345"},
      {"typing at the limit", 0, [](HWND e) { send(e, EM_LIMITTEXT, 5); send(e, WM_CHAR, u'6'); }, {EN_MAXTEXT},
       u"12345"},
      {"EM_REPLACESEL past the limit", 0,
       [](HWND e) { send(e, EM_LIMITTEXT, 7); send(e, EM_REPLACESEL, TRUE, str(u"abcd")); },
       {EN_UPDATE, EN_CHANGE, EN_MAXTEXT}, u"12345ab"},
      {"backspace", 0, [](HWND e) { send(e, WM_CHAR, u'\b'); }, {EN_UPDATE, EN_CHANGE}, u"1234"},
      {"backspace at the start", 0, [](HWND e) { send(e, EM_SETSEL, 0, 0); send(e, WM_CHAR, u'\b'); }, {}, u"12345"},
      {"undo of typing", 0, [](HWND e) { send(e, WM_CHAR, u'6'); send(e, EM_UNDO); },
       {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}, u"12345"},
      {"upper case", ES_UPPERCASE, [](HWND e) { send(e, WM_CHAR, u'q'); }, {EN_UPDATE, EN_CHANGE}, u"12345Q"},
      {"focus in and out", 0, [](HWND e) { SetFocus(e); SetFocus(GetParent(e)); }, {EN_SETFOCUS, EN_KILLFOCUS},
       u"12345"},
  };
  for (const Case& c : cases) {
    HWND e = make(u"Edit", c.style | WS_BORDER, u"12345");
    ASSERT_NE(e, nullptr);
    send(e, EM_SETSEL, 5, 5);
    std::vector<Heard> want;
    for (int code : c.raised) want.push_back({WM_COMMAND, kId, code});
    const std::vector<Heard> got = during([&] { c.act(e); });
    EXPECT_EQ(got, want) << c.what << ": " << describe(got);
    EXPECT_EQ(tu::text(e), c.text_after) << c.what;
    DestroyWindow(e);
  }
}

// A run of typing is undone at once and an undo undone again; SetWindowText forgets both the
// undo and the modification; the limit binds typing but not SetWindowText.
TEST_F(Controls, EditUndoModifyLimitAndSelection) {
  HWND e = make(u"Edit", WS_BORDER, u"ab");
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 32767);
  EXPECT_FALSE(send(e, EM_CANUNDO));
  EXPECT_FALSE(send(e, EM_GETMODIFY));
  ASSERT_TRUE(tu::type(e, u"cde"));  // the test user clicks into the field: the caret at the end
  EXPECT_EQ(tu::text(e), u"abcde");
  EXPECT_TRUE(send(e, EM_GETMODIFY));
  EXPECT_TRUE(send(e, EM_CANUNDO));
  EXPECT_TRUE(send(e, EM_UNDO));
  EXPECT_EQ(tu::text(e), u"ab");
  EXPECT_TRUE(send(e, EM_UNDO));
  EXPECT_EQ(tu::text(e), u"abcde");
  send(e, EM_SETMODIFY, FALSE);
  EXPECT_FALSE(send(e, EM_GETMODIFY));

  SetWindowTextW(e, u"0123456789");
  EXPECT_FALSE(send(e, EM_CANUNDO));
  EXPECT_FALSE(send(e, EM_GETMODIFY));
  send(e, EM_SETLIMITTEXT, 4);
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 4);
  SetWindowTextW(e, u"longer than four");
  EXPECT_EQ(tu::text(e), u"longer than four");
  HWND big = make(u"Edit", 0, u"", 100, 20, 3);
  send(big, EM_LIMITTEXT, 0);  // zero asks for the largest limit, not the default
  EXPECT_EQ(send(big, EM_GETLIMITTEXT), 0x7FFFFFFE);

  // EM_SETSEL: reversed ends, -1 for the end, a start of -1 drops the selection.
  DWORD s = 99, x = 99;
  send(e, EM_SETSEL, 6, 2);
  send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&x));
  EXPECT_EQ(s, 2u);
  EXPECT_EQ(x, 6u);
  send(e, EM_SETSEL, 3, -1);
  EXPECT_EQ(send(e, EM_GETSEL), MAKELRESULT(3, 16));
  send(e, EM_SETSEL, 100, 200);
  EXPECT_EQ(send(e, EM_GETSEL), MAKELRESULT(16, 16));

  // Read-only by message; password characters.
  send(e, EM_SETREADONLY, TRUE);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
  send(e, WM_CHAR, u'z');
  EXPECT_EQ(tu::text(e), u"longer than four");
  HWND pw = make(u"Edit", ES_PASSWORD, u"", 100, 20, 2);
  EXPECT_EQ(send(pw, EM_GETPASSWORDCHAR), u'*');
  send(pw, EM_SETPASSWORDCHAR, u'#');
  EXPECT_EQ(send(pw, EM_GETPASSWORDCHAR), u'#');
}

// Multi-line: Enter starts a line, lines are counted and read into a buffer no further than
// the size the buffer's first word gives.
TEST_F(Controls, MultiLineEditsKeepLines) {
  HWND e = make(u"Edit", ES_MULTILINE | ES_WANTRETURN | WS_BORDER, u"", 200, 80);
  ASSERT_TRUE(tu::type(e, u"first\rsecond line"));
  EXPECT_EQ(tu::text(e), u"first\r\nsecond line");
  EXPECT_EQ(send(e, EM_GETLINECOUNT), 2);
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  buf[0] = 4;  // room for four characters
  EXPECT_EQ(send(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_EQ(std::u16string(buf, 4), u"seco");
  EXPECT_EQ(buf[4], u'#');
  buf[0] = 7;
  EXPECT_EQ(send(e, EM_GETLINE, 5, reinterpret_cast<LPARAM>(buf)), 0);  // no such line
}

// The caret of a multi-line edit moves by lines: the arrows step over a line break as one
// character, up and down keep the column where the line is long enough, Home and End go to the
// line's ends and, with Ctrl, the text's; Shift extends the selection. The line messages agree.
TEST_F(Controls, MultiLineEditCaretMovesByLines) {
  HWND e = make(u"Edit", ES_MULTILINE | ES_WANTRETURN | WS_BORDER, u"", 200, 80);
  SetWindowTextW(e, u"abcdef\r\nxy\r\n\r\nlonger line");  // lines at 0, 8, 12, 14
  SetFocus(e);
  auto key = [&](UINT vk, bool shift = false, bool ctrl = false) {
    if (ctrl) PostMessageW(e, WM_KEYDOWN, VK_CONTROL, 1);
    if (shift) PostMessageW(e, WM_KEYDOWN, VK_SHIFT, 1);
    PostMessageW(e, WM_KEYDOWN, vk, 1);
    if (shift) PostMessageW(e, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
    if (ctrl) PostMessageW(e, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u));
    tu::pump();
  };
  auto selection = [&] {
    DWORD from = 0, to = 0;
    send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return std::to_string(from) + "-" + std::to_string(to);
  };
  send(e, EM_SETSEL, 4, 4);
  struct Step {
    UINT vk;
    bool shift, ctrl;
    const char* selection;
  } steps[] = {
      {VK_DOWN, false, false, "10-10"},  // column 4 on "xy": its end
      {VK_DOWN, false, false, "12-12"},  // the empty line
      {VK_DOWN, false, false, "14-14"},
      {VK_END, false, false, "25-25"},
      {VK_UP, false, false, "12-12"},
      {VK_LEFT, false, false, "10-10"},  // over the break of "xy"
      {VK_RIGHT, false, false, "12-12"},
      {VK_HOME, false, true, "0-0"},
      {VK_END, false, false, "6-6"},
      {VK_DOWN, true, false, "6-10"},
      {VK_END, true, true, "6-25"},
      {VK_HOME, false, false, "14-14"},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.selection);
    key(k.vk, k.shift, k.ctrl);
    EXPECT_EQ(selection(), k.selection);
  }
  struct Line {
    WPARAM index;
    LRESULT line, start, length;
  } lines[] = {{0, 0, 0, 6}, {7, 0, 0, 6}, {8, 1, 8, 2}, {12, 2, 12, 0}, {20, 3, 14, 11}, {99, 3, 14, 11}};
  for (const Line& k : lines) {
    SCOPED_TRACE(k.index);
    EXPECT_EQ(send(e, EM_LINEFROMCHAR, k.index), k.line);
    EXPECT_EQ(send(e, EM_LINEINDEX, static_cast<WPARAM>(k.line)), k.start);
    EXPECT_EQ(send(e, EM_LINELENGTH, k.index), k.length);
  }
  EXPECT_EQ(send(e, EM_LINEINDEX, 4), -1);  // no such line
  EXPECT_EQ(send(e, EM_LINEFROMCHAR, WPARAM(-1)), 3);  // the caret's
}

#ifndef EM_LINESCROLL
#define EM_LINESCROLL 0x00B6
#endif
#ifndef EM_GETFIRSTVISIBLELINE
#define EM_GETFIRSTVISIBLELINE 0x00CE
#endif

namespace {
// The height of a line in the font an edit without WM_SETFONT draws with.
int edit_line_height(HWND e) {
  HDC dc = GetDC(e);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(e, dc);
  return tm.tmHeight;
}
}  // namespace

// A multi-line edit scrolls by lines: typing and the keys keep the caret's line in view,
// EM_SETSEL leaves the view where it is until EM_SCROLLCARET, EM_LINESCROLL and WM_VSCROLL
// (from the window's own bar too) scroll no further than the last line at the top, and the bar's
// position follows. Lines "l0".."l9" begin at 4k; three whole lines are shown.
TEST_F(Controls, MultiLineEditScrollsToKeepTheCaretInView) {
  HWND e = make(u"Edit", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, u"", 120, 40);
  const int lh = edit_line_height(e);
  SetWindowPos(e, nullptr, 0, 0, 120, 3 * lh + 4 + lh / 2, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowTextW(e, u"l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9");
  SetFocus(e);
  auto key = [&](UINT vk, bool ctrl = false) {
    if (ctrl) PostMessageW(e, WM_KEYDOWN, VK_CONTROL, 1);
    PostMessageW(e, WM_KEYDOWN, vk, 1);
    if (ctrl) PostMessageW(e, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u));
    tu::pump();
  };
  auto selection = [&] {
    DWORD from = 0, to = 0;
    send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return std::to_string(from) + "-" + std::to_string(to);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    LRESULT first;
    const char* selection;
  } steps[] = {
      {"set text", [] {}, 0, "0-0"},
      {"down twice", [&] { key(VK_DOWN); key(VK_DOWN); }, 0, "8-8"},
      {"down to the fourth line", [&] { key(VK_DOWN); }, 1, "12-12"},
      {"ctrl end", [&] { key(VK_END, true); }, 7, "38-38"},
      {"EM_SETSEL across lines", [&] { send(e, EM_SETSEL, 1, 10); }, 7, "1-10"},
      {"EM_SCROLLCARET", [&] { send(e, EM_SCROLLCARET); }, 2, "1-10"},
      {"EM_SCROLLCARET in view", [&] { send(e, EM_SCROLLCARET); }, 2, "1-10"},
      {"EM_SETSEL below", [&] { send(e, EM_SETSEL, 30, 30); send(e, EM_SCROLLCARET); }, 5, "30-30"},
      {"EM_LINESCROLL up", [&] { EXPECT_TRUE(send(e, EM_LINESCROLL, 0, -2)); }, 3, "30-30"},
      {"EM_LINESCROLL past the end", [&] { send(e, EM_LINESCROLL, 0, 100); }, 9, "30-30"},
      {"EM_LINESCROLL past the start", [&] { send(e, EM_LINESCROLL, 0, -100); }, 0, "30-30"},
      {"SB_LINEDOWN", [&] { send(e, WM_VSCROLL, SB_LINEDOWN); }, 1, "30-30"},
      {"SB_PAGEDOWN", [&] { send(e, WM_VSCROLL, SB_PAGEDOWN); }, 4, "30-30"},
      {"SB_BOTTOM", [&] { send(e, WM_VSCROLL, SB_BOTTOM); }, 7, "30-30"},
      {"SB_THUMBPOSITION", [&] { send(e, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2)); }, 2, "30-30"},
      {"SB_PAGEUP", [&] { send(e, WM_VSCROLL, SB_PAGEUP); }, 0, "30-30"},
      {"the bar clicked", [&] { EXPECT_TRUE(tu::scroll_window(e, SB_VERT, SB_LINEDOWN)); }, 1, "30-30"},
      {"typing at the end", [&] { key(VK_END, true); ASSERT_TRUE(tu::type(e, u"\rnew")); }, 8, "43-43"},
      {"SetWindowText", [&] { SetWindowTextW(e, u"a\r\nb"); }, 0, "0-0"},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    k.act();
    tu::pump();
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), k.first);
    EXPECT_EQ(selection(), k.selection);
    if (k.first <= 8) {
      EXPECT_EQ(GetScrollPos(e, SB_VERT), k.first);  // up to the last page
    }
  }
  HWND single = make(u"Edit", 0, u"text", 100, 20, 2);
  EXPECT_EQ(send(single, EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_FALSE(send(single, EM_LINESCROLL, 0, 1));
}

// A focused multi-line edit scrolled down, its selection across two lines highlighted: compared
// with the stored picture.
TEST_F(Controls, MultiLineEditDrawsItsSelectionScrolled) {
  HWND top = CreateWindowExW(0, u"ControlHost", u"", WS_POPUP, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
  HWND e = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE, 0, 0, 120, 60,
                           top, nullptr, nullptr, nullptr);
  SetWindowTextW(e, u"first line\r\nsecond line\r\nthird line\r\nfourth line\r\nfifth line\r\nsixth line");
  ShowWindow(top, SW_SHOW);
  SetFocus(e);
  send(e, EM_SETSEL, 31, 41);  // "line" of the third line to "four" of the fourth
  send(e, EM_SCROLLCARET);
  tu::pump();
  HBITMAP shot = winplat::window_image(top);
  ASSERT_NE(shot, nullptr);
  storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/edit_scrolled.png", "edit_scrolled.png");
  DeleteObject(shot);
  DestroyWindow(top);
}

// A multi-line edit without ES_AUTOHSCROLL wraps its lines between words at its width, as Windows
// documents, in left-to-right text and in Arabic in a mirrored edit, a word wider than a line cut
// where it reaches the edge; the line messages count the lines as shown. With ES_AUTOHSCROLL the
// lines break only at their line breaks.
TEST_F(Controls, MultiLineEditsWithoutAutoHScrollWrapBetweenWords) {
  const std::u16string hello = u"\u0645\u0631\u062D\u0628\u0627", ready = u"\u062C\u0627\u0647\u0632\u0629";
  const struct {
    const char* what;
    DWORD exstyle;
    std::u16string text;
  } cases[] = {
      {"left to right", 0,
       u"The settings file could not be read and was set aside; these settings were lost:\r\n"
       u"C:\\Users\\user\\AppData\\Roaming\\VELORN\\VL7700\\settings.dat.bak2 and the others\r\n\r\nend  "},
      {"right to left, mirrored", WS_EX_LAYOUTRTL,
       hello + u" " + ready + u" " + hello + u" \u2068settings.dat\u2069 " + ready + u" " + hello + u" " + ready + u" " +
           hello + u" " + ready + u" " + hello + u" \u2068C:\\Users\\user\\AppData\\settings.dat.bak\u2069\r\n" + ready +
           u" " + hello + u" " + ready + u" " + hello + u" " + ready + u" " + hello + u" " + ready + u" " + hello},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND e = CreateWindowExW(c.exstyle, u"Edit", c.text.c_str(), WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                             10, 10, 160, 80, host_, nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(send(e, EM_GETLINECOUNT), 4);
    wrappedlines::ExpectWrapped(e, c.text);
    // Wider, it wraps at its new width.
    const LRESULT narrow = send(e, EM_GETLINECOUNT);
    SetWindowPos(e, nullptr, 0, 0, 300, 80, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_LT(send(e, EM_GETLINECOUNT), narrow);
    wrappedlines::ExpectWrapped(e, c.text);
    DestroyWindow(e);
  }
  HWND scrolling = make(u"Edit", ES_MULTILINE | ES_AUTOHSCROLL, cases[0].text.c_str(), 160, 80);
  EXPECT_EQ(send(scrolling, EM_GETLINECOUNT), 4);
  EXPECT_EQ(send(scrolling, EM_LINELENGTH, 0), 80);
}

// A wrapping edit scrolls and moves its caret by the lines it shows: the bar's range is every
// line, the last page ends with the last line, down steps onto the next line shown; a wider edit
// shows fewer lines and keeps its first one within them.
TEST_F(Controls, AWrappingEditScrollsByTheLinesItShows) {
  std::u16string text;
  for (int i = 0; i < 12; ++i) text += u"word" + winplat::to_utf16(std::to_string(i)) + u" ";
  HWND e = make(u"Edit", ES_MULTILINE | WS_VSCROLL, text.c_str(), 80, 40);
  const int lh = edit_line_height(e);
  SetWindowPos(e, nullptr, 0, 0, 80, 3 * lh + 4, SWP_NOMOVE | SWP_NOZORDER);
  const LRESULT lines = send(e, EM_GETLINECOUNT);
  ASSERT_GT(lines, 4);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, lines - 1);
  EXPECT_EQ(si.nPage, 3u);
  send(e, WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), lines - 3);
  SetFocus(e);
  send(e, EM_SETSEL, 0, 0);
  PostMessageW(e, WM_KEYDOWN, VK_DOWN, 1);
  tu::pump();
  DWORD caret = 0;
  send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  EXPECT_EQ(send(e, EM_LINEFROMCHAR, caret), 1);
  EXPECT_EQ(static_cast<LRESULT>(caret), send(e, EM_LINEINDEX, 1));
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 1) << "the caret's line brought into view, at the top";
  send(e, WM_VSCROLL, SB_BOTTOM);
  SetWindowPos(e, nullptr, 0, 0, 390, 3 * lh + 4, SWP_NOMOVE | SWP_NOZORDER);
  const LRESULT wide = send(e, EM_GETLINECOUNT);
  EXPECT_LT(wide, lines);
  EXPECT_LT(send(e, EM_GETFIRSTVISIBLELINE), wide);
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, wide - 1);
}

// ---- combo boxes ---------------------------------------------------------------------------

namespace {
void fill_combo(HWND c) {
  for (const char16_t* s : {u"A4", u"A5", u"Letter", u"Legal", u"B5"}) send(c, CB_ADDSTRING, 0, str(s));
}
}  // namespace

TEST_F(Controls, ComboNotificationsFollowTheDocumentation) {
  struct Case {
    const char* what;
    DWORD style;
    std::function<void(HWND)> act;
    std::vector<int> raised;
    int sel_after;
    const char16_t* text_after;
  } cases[] = {
      {"CB_SETCURSEL", CBS_DROPDOWNLIST, [](HWND c) { send(c, CB_SETCURSEL, 2); }, {}, 2, u"Letter"},
      {"CB_SETCURSEL drop-down", CBS_DROPDOWN, [](HWND c) { send(c, CB_SETCURSEL, 3); }, {}, 3, u"Legal"},
      {"CB_SETCURSEL -1", CBS_DROPDOWNLIST, [](HWND c) { send(c, CB_SETCURSEL, 2); send(c, CB_SETCURSEL, WPARAM(-1)); },
       {}, -1, u""},
      {"CB_SELECTSTRING", CBS_DROPDOWNLIST, [](HWND c) { send(c, CB_SELECTSTRING, WPARAM(-1), str(u"le")); }, {}, 2,
       u"Letter"},
      {"SetWindowText drop-down", CBS_DROPDOWN, [](HWND c) { SetWindowTextW(c, u"Mine"); }, {}, -1, u"Mine"},
      {"SetWindowText drop-down list", CBS_DROPDOWNLIST, [](HWND c) { SetWindowTextW(c, u"legal"); }, {}, 3,
       u"Legal"},
      {"CB_ADDSTRING and CB_DELETESTRING", CBS_DROPDOWNLIST,
       [](HWND c) { send(c, CB_ADDSTRING, 0, str(u"C5")); send(c, CB_DELETESTRING, 0); }, {}, -1, u""},
      {"CB_SHOWDROPDOWN", CBS_DROPDOWNLIST, [](HWND c) { send(c, CB_SHOWDROPDOWN, TRUE); send(c, CB_SHOWDROPDOWN, FALSE); },
       {CBN_DROPDOWN, CBN_CLOSEUP}, -1, u""},
      {"a person picks an item", CBS_DROPDOWNLIST, [](HWND c) { tu::pick(c, u"Legal"); },
       {CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}, 3, u"Legal"},
      {"a person opens and closes the list", CBS_DROPDOWNLIST,
       [](HWND c) {
         send(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
         send(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
       },
       {CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}, -1, u""},
      {"arrow key", CBS_DROPDOWNLIST, [](HWND c) { SetFocus(c); send(c, WM_KEYDOWN, VK_DOWN); },
       {CBN_SETFOCUS, CBN_SELCHANGE}, 0, u"A4"},
      {"typing into a drop-down", CBS_DROPDOWN, [](HWND c) { tu::type(c, u"X"); },
       {CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE}, -1, u"X"},
      {"a person picks in a simple combo", CBS_SIMPLE, [](HWND c) { tu::pick(c, 1); }, {CBN_SETFOCUS, CBN_SELCHANGE}, 1,
       u"A5"},
      {"focus leaves with the list open", CBS_DROPDOWN,
       [](HWND c) { SetFocus(c); send(c, CB_SHOWDROPDOWN, TRUE); SetFocus(GetParent(c)); },
       {CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}, -1, u""},
  };
  for (const Case& c : cases) {
    SetFocus(host_);
    HWND cb = make(u"ComboBox", c.style | WS_TABSTOP, u"", 150, 120);
    ASSERT_NE(cb, nullptr);
    fill_combo(cb);
    EXPECT_EQ(send(cb, CB_GETCOUNT), 5);
    std::vector<Heard> want;
    for (int code : c.raised) want.push_back({WM_COMMAND, kId, code});
    const std::vector<Heard> got = during([&] { c.act(cb); });
    EXPECT_EQ(got, want) << c.what << ": " << describe(got);
    EXPECT_EQ(send(cb, CB_GETCURSEL), c.sel_after) << c.what;
    EXPECT_EQ(tu::text(cb), c.text_after) << c.what;
    EXPECT_FALSE(send(cb, CB_GETDROPPEDSTATE)) << c.what;
    DestroyWindow(cb);
  }
}

// Sorting, finding by prefix and whole text (without regard to case, wrapping after the start),
// item data, and the edit's limit and selection.
TEST_F(Controls, ComboItemsFindAndData) {
  HWND cb = make(u"ComboBox", CBS_DROPDOWN | CBS_SORT, u"", 150, 120);
  fill_combo(cb);
  WCHAR buf[16];
  ASSERT_EQ(send(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_EQ(std::u16string(buf), u"A4");
  ASSERT_EQ(send(cb, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf)), 6);
  EXPECT_EQ(std::u16string(buf), u"Letter");
  EXPECT_EQ(send(cb, CB_GETLBTEXTLEN, 3), 5);  // Legal
  EXPECT_EQ(send(cb, CB_FINDSTRING, WPARAM(-1), str(u"l")), 3);
  EXPECT_EQ(send(cb, CB_FINDSTRING, 3, str(u"l")), 4);  // searching after the start
  EXPECT_EQ(send(cb, CB_FINDSTRING, 4, str(u"l")), 3);  // and wrapping
  EXPECT_EQ(send(cb, CB_FINDSTRINGEXACT, WPARAM(-1), str(u"letter")), 4);
  EXPECT_EQ(send(cb, CB_FINDSTRINGEXACT, WPARAM(-1), str(u"lett")), CB_ERR);
  EXPECT_EQ(send(cb, CB_INSERTSTRING, 1, str(u"Z")), 1);  // inserting does not sort
  EXPECT_EQ(send(cb, CB_SETITEMDATA, 1, 0x1234), TRUE);
  EXPECT_EQ(send(cb, CB_GETITEMDATA, 1), 0x1234);
  EXPECT_EQ(send(cb, CB_DELETESTRING, 1), 5);
  EXPECT_EQ(send(cb, CB_LIMITTEXT, 3), TRUE);
  ASSERT_TRUE(tu::type(cb, u"abcdef"));
  EXPECT_EQ(tu::text(cb), u"abc");
  EXPECT_EQ(send(cb, CB_SETEDITSEL, 0, MAKELPARAM(1, 2)), TRUE);
  EXPECT_EQ(send(cb, CB_GETEDITSEL), MAKELRESULT(1, 2));
  EXPECT_EQ(send(cb, CB_RESETCONTENT), CB_OKAY);
  EXPECT_EQ(send(cb, CB_GETCOUNT), 0);
  HWND list = make(u"ComboBox", CBS_DROPDOWNLIST, u"", 150, 120, 2);
  EXPECT_EQ(send(list, CB_SETEDITSEL, 0, 0), CB_ERR);  // no edit
  EXPECT_EQ(send(list, CB_GETEDITSEL), CB_ERR);
}

// An owner-drawn drop-down list measures its field and items through the parent when made, has
// the parent draw its field (ODS_COMBOBOXEDIT) and the items of its open list, and without
// CBS_HASSTRINGS keeps each "string" as the item's data, found and read back as data.
TEST_F(Controls, OwnerDrawnComboAsksItsParent) {
  g_measured.clear();
  HWND cb = make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, u"", 150, 120);
  ASSERT_EQ(g_measured.size(), 2u);
  for (const MEASUREITEMSTRUCT& mi : g_measured) {
    EXPECT_EQ(mi.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(mi.CtlID, UINT(kId));
  }
  EXPECT_EQ(g_measured[0].itemID, static_cast<UINT>(-1));
  EXPECT_EQ(g_measured[1].itemID, 0u);
  EXPECT_EQ(send(cb, CB_GETITEMHEIGHT, WPARAM(-1)), 22);
  EXPECT_EQ(send(cb, CB_GETITEMHEIGHT, 0), 18);
  RECT w;
  GetWindowRect(cb, &w);
  EXPECT_EQ(w.bottom - w.top, 22 + 6);  // the closed field

  for (LPARAM data : {0x111, 0x222, 0x333}) EXPECT_GE(send(cb, CB_ADDSTRING, 0, data), 0);
  EXPECT_EQ(send(cb, CB_GETITEMDATA, 1), 0x222);
  EXPECT_EQ(send(cb, CB_FINDSTRING, WPARAM(-1), 0x333), 2);
  EXPECT_EQ(send(cb, CB_FINDSTRINGEXACT, WPARAM(-1), 0x444), CB_ERR);
  EXPECT_EQ(send(cb, CB_GETLBTEXTLEN, 2), LRESULT(sizeof(ULONG_PTR)));
  ULONG_PTR got = 0;
  EXPECT_EQ(send(cb, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(&got)), LRESULT(sizeof(ULONG_PTR)));
  EXPECT_EQ(got, 0x333u);
  EXPECT_EQ(send(cb, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(&got)), CB_ERR);
  EXPECT_EQ(send(cb, CB_SELECTSTRING, WPARAM(-1), 0x222), 1);

  drawn_.clear();
  UpdateWindow(cb);
  ASSERT_FALSE(drawn_.empty());
  const DRAWITEMSTRUCT field = drawn_.back();
  EXPECT_EQ(field.CtlType, UINT(ODT_COMBOBOX));
  EXPECT_EQ(field.hwndItem, cb);
  EXPECT_EQ(field.itemID, 1u);
  EXPECT_EQ(field.itemData, ULONG_PTR(0x222));
  EXPECT_TRUE(field.itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(field.rcItem.bottom - field.rcItem.top, 22 + 2);

  send(cb, CB_SHOWDROPDOWN, TRUE);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(cb, &info));
  drawn_.clear();
  UpdateWindow(info.hwndList);  // the open list paints in its own window
  std::vector<UINT> items;
  for (const DRAWITEMSTRUCT& d : drawn_) {
    if (d.itemState & ODS_COMBOBOXEDIT) continue;
    items.push_back(d.itemID);
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 18);
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, d.itemID == 1u) << d.itemID;
  }
  EXPECT_EQ(items, (std::vector<UINT>{0, 1, 2}));
}

// ---- list boxes ----------------------------------------------------------------------------

TEST_F(Controls, ListBoxNotificationsAndSelection) {
  HWND l = make(u"ListBox", LBS_NOTIFY | WS_BORDER, u"", 120, 60);
  for (int i = 0; i < 10; ++i) send(l, LB_ADDSTRING, 0, str((u"Item " + std::u16string(1, u'0' + i)).c_str()));
  EXPECT_EQ(during([&] { EXPECT_EQ(send(l, LB_SETCURSEL, 2), 2); }), std::vector<Heard>{});
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::pick(l, u"Item 8")); }), commands(kId, {LBN_SETFOCUS, LBN_SELCHANGE}));
  EXPECT_EQ(send(l, LB_GETCURSEL), 8);
  EXPECT_GT(send(l, LB_GETTOPINDEX), 0);  // scrolled to show it
  EXPECT_EQ(during([&] { send(l, WM_KEYDOWN, VK_UP); }), commands(kId, {LBN_SELCHANGE}));
  EXPECT_EQ(send(l, LB_GETCURSEL), 7);
  EXPECT_EQ(send(l, LB_SETCURSEL, WPARAM(-1)), LB_ERR);  // -1 clears, answering LB_ERR
  EXPECT_EQ(send(l, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(send(l, LB_GETSELCOUNT), LB_ERR);  // single selection

  // Without LBS_NOTIFY a click selects and says nothing.
  HWND quiet = make(u"ListBox", WS_BORDER, u"", 120, 60, 2);
  send(quiet, LB_ADDSTRING, 0, str(u"one"));
  EXPECT_EQ(during([&] { tu::pick(quiet, 0); }), commands(kId, {LBN_KILLFOCUS}));  // only the first one speaks
  EXPECT_EQ(send(quiet, LB_GETCURSEL), 0);

  // Multiple selection: clicks toggle, LB_SETSEL -1 reaches every item.
  HWND m = make(u"ListBox", LBS_NOTIFY | LBS_MULTIPLESEL | WS_BORDER, u"", 120, 200, 3);
  for (const char16_t* s : {u"a", u"b", u"c", u"d"}) send(m, LB_ADDSTRING, 0, str(s));
  EXPECT_EQ(send(m, LB_SETCURSEL, 1), LB_ERR);
  tu::pick(m, 1);
  tu::pick(m, 3);
  EXPECT_EQ(send(m, LB_GETSELCOUNT), 2);
  int sel[4] = {-7, -7, -7, -7};
  EXPECT_EQ(send(m, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_EQ(sel[0], 1);
  EXPECT_EQ(sel[1], 3);
  tu::pick(m, 1);
  EXPECT_EQ(send(m, LB_GETSEL, 1), 0);
  EXPECT_EQ(send(m, LB_SETSEL, TRUE, -1), 0);
  EXPECT_EQ(send(m, LB_GETSELCOUNT), 4);
  EXPECT_EQ(send(m, LB_SETITEMDATA, 2, 77), TRUE);
  EXPECT_EQ(send(m, LB_GETITEMDATA, 2), 77);
}

// Extended selection: a click or an arrow selects one item and anchors there, Shift selects the
// range from the anchor, Ctrl turns one item over (a click) or moves the focus alone (an arrow),
// Ctrl+Shift adds a range; each change a person makes raises LBN_SELCHANGE.
TEST_F(Controls, ExtendedSelectionTakesRangesWithShiftAndCtrl) {
  HWND l = make(u"ListBox", LBS_NOTIFY | LBS_EXTENDEDSEL | WS_BORDER, u"", 120, 200);
  for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e", u"f"}) send(l, LB_ADDSTRING, 0, str(t));
  SetFocus(l);
  auto click = [&](int i, WPARAM keys) {
    RECT r;
    send(l, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(l, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    PostMessageW(l, WM_LBUTTONUP, keys, at);
  };
  auto key = [&](UINT vk, WPARAM keys) {
    if (keys & MK_CONTROL) PostMessageW(l, WM_KEYDOWN, VK_CONTROL, 1);
    if (keys & MK_SHIFT) PostMessageW(l, WM_KEYDOWN, VK_SHIFT, 1);
    PostMessageW(l, WM_KEYDOWN, vk, 1);
    PostMessageW(l, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    if (keys & MK_SHIFT) PostMessageW(l, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
    if (keys & MK_CONTROL) PostMessageW(l, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u));
  };
  auto selected = [&] {
    std::string s;
    for (int i = 0; i < 6; ++i) s += send(l, LB_GETSEL, static_cast<WPARAM>(i)) > 0 ? char('a' + i) : '.';
    return s;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* selection;
    int caret;
    bool tells;
  } steps[] = {
      {"click c", [&] { click(2, 0); }, "..c...", 2, true},
      {"shift-click e", [&] { click(4, MK_SHIFT); }, "..cde.", 4, true},
      {"shift-click a: the range from the anchor c", [&] { click(0, MK_SHIFT); }, "abc...", 0, true},
      {"ctrl-click e", [&] { click(4, MK_CONTROL); }, "abc.e.", 4, true},
      {"ctrl-click b", [&] { click(1, MK_CONTROL); }, "a.c.e.", 1, true},
      {"ctrl+shift-click d: adds b..d", [&] { click(3, MK_SHIFT | MK_CONTROL); }, "abcde.", 3, true},
      {"down: e alone", [&] { key(VK_DOWN, 0); }, "....e.", 4, true},
      {"shift+up twice: c..e", [&] { key(VK_UP, MK_SHIFT); key(VK_UP, MK_SHIFT); }, "..cde.", 2, true},
      {"ctrl+up: the focus alone", [&] { key(VK_UP, MK_CONTROL); }, "..cde.", 1, false},
      {"ctrl+space: turns b over", [&] { key(VK_SPACE, MK_CONTROL); }, ".bcde.", 1, true},
      {"home: a alone", [&] { key(VK_HOME, 0); }, "a.....", 0, true},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    const std::vector<Heard> heard = during(k.act);
    EXPECT_EQ(selected(), k.selection);
    EXPECT_EQ(send(l, LB_GETCARETINDEX), k.caret);
    const bool told = std::find(heard.begin(), heard.end(), Heard{WM_COMMAND, kId, LBN_SELCHANGE}) != heard.end();
    EXPECT_EQ(told, k.tells) << describe(heard);
  }
  EXPECT_EQ(during([&] { send(l, LB_SETSEL, TRUE, 5); }), std::vector<Heard>{});  // a message tells nothing
}

// ---- indices and buffers -------------------------------------------------------------------

// Every message that takes an index or a buffer refuses a wrong one with LB_ERR / CB_ERR and
// writes nothing; the caller's count bounds what is written.
TEST_F(Controls, WrongIndicesAndBuffersAreRefused) {
  HWND cb = make(u"ComboBox", CBS_DROPDOWN, u"", 150, 120, 1);
  HWND lb = make(u"ListBox", WS_BORDER, u"", 150, 120, 2);
  HWND mlb = make(u"ListBox", WS_BORDER | LBS_MULTIPLESEL, u"", 150, 120, 3);
  for (HWND h : {cb, lb, mlb})
    for (const char16_t* s : {u"one", u"two", u"three"})
      send(h, h == cb ? CB_ADDSTRING : LB_ADDSTRING, 0, str(s));
  send(mlb, LB_SETSEL, TRUE, -1);
  const WPARAM bad[] = {3, 4, WPARAM(-1), WPARAM(-2), WPARAM(0x7FFFFFFF), WPARAM(0x80000000u), ~WPARAM(0) - 5};
  struct Msg {
    HWND h;
    UINT msg;
    bool buffer;
  } msgs[] = {
      {cb, CB_GETLBTEXT, true},      {cb, CB_GETLBTEXTLEN, false}, {cb, CB_GETITEMDATA, false},
      {cb, CB_SETITEMDATA, false},   {cb, CB_DELETESTRING, false}, {cb, CB_SETCURSEL, false},
      {lb, LB_GETTEXT, true},        {lb, LB_GETTEXTLEN, false},   {lb, LB_GETITEMDATA, false},
      {lb, LB_SETITEMDATA, false},   {lb, LB_DELETESTRING, false}, {lb, LB_SETCURSEL, false},
      {lb, LB_GETSEL, false},        {lb, LB_SETCARETINDEX, false}, {lb, LB_GETITEMRECT, true},
      {mlb, LB_SETSEL, false},
  };
  for (const Msg& m : msgs) {
    for (WPARAM i : bad) {
      WCHAR buf[16];
      std::fill(std::begin(buf), std::end(buf), u'#');
      WPARAM wp = i;
      LPARAM lp = m.buffer ? reinterpret_cast<LPARAM>(buf) : 0;
      if (m.msg == LB_SETSEL) {  // the index is lParam there
        wp = TRUE;
        lp = static_cast<LPARAM>(i == WPARAM(-1) ? 99 : i);
      }
      EXPECT_EQ(send(m.h, m.msg, wp, lp), -1) << "message " << std::hex << m.msg << " index " << i;
      EXPECT_EQ(buf[0], u'#') << "message " << std::hex << m.msg << " wrote for index " << i;
    }
  }
  // The items are all still there.
  EXPECT_EQ(send(cb, CB_GETCOUNT), 3);
  EXPECT_EQ(send(lb, LB_GETCOUNT), 3);
  // No buffer at all.
  EXPECT_EQ(send(cb, CB_GETLBTEXT, 0, 0), CB_ERR);
  EXPECT_EQ(send(lb, LB_GETTEXT, 0, 0), LB_ERR);
  EXPECT_EQ(send(mlb, LB_GETSELITEMS, 3, 0), LB_ERR);
  // Insertion past the end fails; at the end (count or -1) succeeds.
  EXPECT_EQ(send(cb, CB_INSERTSTRING, 5, str(u"x")), CB_ERR);
  EXPECT_EQ(send(cb, CB_INSERTSTRING, 3, str(u"x")), 3);
  EXPECT_EQ(send(cb, CB_INSERTSTRING, WPARAM(-1), str(u"y")), 4);
  EXPECT_EQ(send(lb, LB_INSERTSTRING, 9, str(u"x")), LB_ERR);
  // LB_GETSELITEMS writes no more than the count it is given.
  int sel[3] = {-7, -7, -7};
  EXPECT_EQ(send(mlb, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_EQ(sel[2], -7);
  // A right index fills exactly the text and its terminator.
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(send(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"two\0#", 5));
  // EM_GETLINE with no room copies nothing.
  HWND e = make(u"Edit", 0, u"abcdef", 100, 20, 4);
  WCHAR line[4] = {0, u'#', u'#', u'#'};
  EXPECT_EQ(send(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 0);
  EXPECT_EQ(line[1], u'#');
}

// ---- scroll bars ---------------------------------------------------------------------------

TEST_F(Controls, ScrollBarsKeepTheirValuesWithinTheRange) {
  HWND bar = make(u"ScrollBar", SBS_HORZ, u"", 200, 16);
  struct Case {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int want_pos;
    UINT want_page;
  } cases[] = {
      {SIF_ALL, 0, 100, 10, 50, 50, 10},
      {SIF_ALL, 0, 100, 10, 95, 91, 10},    // no further than max - page + 1
      {SIF_ALL, 0, 100, 10, -5, 0, 10},
      {SIF_ALL, 10, 20, 50, 15, 10, 11},    // the page no larger than the range
      {SIF_ALL, 0, 100, 0, 100, 100, 0},
      {SIF_POS, 0, 0, 0, 1000, 100, 0},     // only the position: the range before it applies
  };
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, c.mask, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), c.want_pos);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nPos, c.want_pos);
    EXPECT_EQ(got.nPage, c.want_page);
  }
  SCROLLINFO wrong{sizeof(SCROLLINFO) + 4, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &wrong));
  SCROLLINFO none{sizeof none, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &none));
  EXPECT_FALSE(GetScrollInfo(host_, SB_CTL, &none));  // not a scroll bar
  SetScrollRange(bar, SB_CTL, 0, 10, TRUE);
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 4, TRUE), 10);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
  // A window's own bars keep their values too.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 0, 30, 0, 12, 0};
  EXPECT_EQ(SetScrollInfo(host_, SB_VERT, &si, FALSE), 12);
  EXPECT_EQ(GetScrollPos(host_, SB_VERT), 12);
  EXPECT_EQ(GetScrollPos(host_, SB_HORZ), 0);
}

// A person's clicks and drags tell the parent; the bar moves only when the parent says so.
TEST_F(Controls, ScrollBarsTellTheirParent) {
  HWND bar = make(u"ScrollBar", SBS_VERT, u"", 16, 200);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 10, 40, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  auto v = [](std::initializer_list<int> codes) {
    std::vector<Heard> out;
    for (int c : codes) out.push_back({WM_VSCROLL, 0, c});
    return out;
  };
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::scroll(bar, SB_LINEDOWN)); }), v({SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::scroll(bar, SB_LINEUP)); }), v({SB_LINEUP, SB_ENDSCROLL}));
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::scroll(bar, SB_PAGEUP)); }), v({SB_PAGEUP, SB_ENDSCROLL}));
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::scroll(bar, SB_PAGEDOWN)); }), v({SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
  EXPECT_EQ(during([&] { EXPECT_TRUE(tu::move_slider(bar, 70)); }), v({SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
  EXPECT_EQ(during([&] { SetScrollPos(bar, SB_CTL, 60, TRUE); }), std::vector<Heard>{});
  HWND plain = make(u"Button", 0, u"x", 20, 20, 2);
  EXPECT_FALSE(tu::scroll(plain, SB_LINEDOWN));
}

// ---- classes -------------------------------------------------------------------------------

// The frames that stand in for common control classes give way to a module that registers
// them; a real class does not.
TEST_F(Controls, PlaceholderClassesGiveWayToTheirModule) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = host_proc;
  wc.lpszClassName = u"SysAnimate32";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_TRUE(UnregisterClassW(u"SysAnimate32", nullptr));
  wc.lpszClassName = u"Button";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
}
