// The classic look: DrawEdge's colours, the caption's close and help buttons (found, clicked,
// context help), a combo box's list as a pop-up beyond its dialog, list box bars shown only with
// something to scroll, and the sunken edges dialogs give their fields.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/controls.h"
#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

// A 32-bit surface to draw on, filled with one colour.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h, COLORREF ground) : bmp(CreateBitmap(w, h, 1, 32, nullptr)) {
    old = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(ground);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

constexpr COLORREF kGround = RGB(1, 2, 3);

// A top-level window shown and painted, as a picture (empty when it could not be taken).
bitmappng::Pixels ShownPicture(HWND window) {
  ShowWindow(window, SW_SHOW);
  tu::pump();
  HBITMAP shot = winplat::window_image(window);
  if (!shot) return {};
  const bitmappng::Pixels pixels = bitmappng::ReadBitmap(shot);
  DeleteObject(shot);
  return pixels;
}

// ---- DrawEdge ------------------------------------------------------------------------------

// Each edge's outer and inner lines in the colours Windows documents for its classic look:
// raised outer light / dark shadow, raised inner highlight / shadow, sunken outer shadow /
// highlight, sunken inner dark shadow / light (top-left / bottom-right). The bottom-left and
// top-right corners belong to the bottom and right lines.

TEST(DrawEdge, EachEdgeHasTheClassicColours) {
  struct Case {
    const char* name;
    UINT edge;
    int outer_tl, outer_br, inner_tl, inner_br;
  } cases[] = {
      {"raised", EDGE_RAISED, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
      {"sunken", EDGE_SUNKEN, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
      {"etched", EDGE_ETCHED, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
      {"bump", EDGE_BUMP, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(12, 12, kGround);
    RECT r{1, 1, 11, 11};
    ASSERT_TRUE(DrawEdge(c.dc, &r, k.edge, BF_RECT));
    EXPECT_EQ(r.left, 1);  // without BF_ADJUST the rectangle stays
    struct Px {
      int x, y, colour;
    } px[] = {{5, 1, k.outer_tl},  {1, 5, k.outer_tl},  {5, 10, k.outer_br}, {10, 5, k.outer_br},
              {1, 10, k.outer_br}, {10, 1, k.outer_br}, {5, 2, k.inner_tl},  {2, 5, k.inner_tl},
              {5, 9, k.inner_br},  {9, 5, k.inner_br},  {2, 9, k.inner_br},  {9, 2, k.inner_br}};
    for (const Px& p : px) EXPECT_EQ(GetPixel(c.dc, p.x, p.y), GetSysColor(p.colour)) << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(c.dc, 5, 5), kGround);  // the middle is left alone
    EXPECT_EQ(GetPixel(c.dc, 0, 0), kGround);
  }
}

TEST(DrawEdge, FlagsChooseSidesMiddleAdjustFlatAndMono) {
  {
    Canvas c(12, 12, kGround);
    RECT r{1, 1, 11, 11};
    ASSERT_TRUE(DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_BOTTOMRIGHT | BF_MIDDLE | BF_ADJUST));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, 9);
    EXPECT_EQ(GetPixel(c.dc, 5, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(c.dc, 1, 10), GetSysColor(COLOR_BTNHIGHLIGHT));  // the bottom line runs its full length
    EXPECT_EQ(GetPixel(c.dc, 5, 1), GetSysColor(COLOR_BTNFACE));  // no top line: the middle reaches the edge
    EXPECT_EQ(GetPixel(c.dc, 5, 5), GetSysColor(COLOR_BTNFACE));
  }
  {
    Canvas c(12, 12, kGround);
    RECT r{1, 1, 11, 11};
    ASSERT_TRUE(DrawEdge(c.dc, &r, EDGE_RAISED, BF_RECT | BF_FLAT));
    EXPECT_EQ(GetPixel(c.dc, 1, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(c.dc, 10, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(c.dc, 2, 5), GetSysColor(COLOR_BTNFACE));
  }
  {
    Canvas c(12, 12, kGround);
    RECT r{1, 1, 11, 11};
    ASSERT_TRUE(DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_MONO | BF_MIDDLE));
    EXPECT_EQ(GetPixel(c.dc, 1, 5), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(GetPixel(c.dc, 2, 5), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetPixel(c.dc, 5, 5), GetSysColor(COLOR_WINDOW));
  }
  RECT r{0, 0, 4, 4};
  EXPECT_FALSE(DrawEdge(nullptr, &r, EDGE_RAISED, BF_RECT));
}

// ---- scroll arrows -------------------------------------------------------------------------

// The ink of a scroll arrow drawn on a button: its width and rows.
SIZE ArrowInk(Canvas& c, int w, int h) {
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(c.dc, x, y) == GetSysColor(COLOR_BTNTEXT)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return SIZE{right - left + 1, bottom - top + 1};
}

// DrawFrameControl's scroll buttons: a raised button with a solid arrow as large as the classic
// look draws on it, 7 x 4 on a scroll bar's 17-pixel button and 5 x 3 on the 9 or 10-pixel half
// of an up-down control (a smaller arrow is lost on a button that size).
TEST(DrawFrameControl, ScrollArrowsFitTheirButtons) {
  struct Case {
    int w, h;
    UINT glyph;
    SIZE ink;
  } cases[] = {
      {17, 17, DFCS_SCROLLUP, {7, 4}},   {17, 17, DFCS_SCROLLRIGHT, {4, 7}}, {17, 21, DFCS_SCROLLCOMBOBOX, {7, 4}},
      {18, 10, DFCS_SCROLLUP, {5, 3}},   {18, 9, DFCS_SCROLLDOWN, {5, 3}},   {7, 7, DFCS_SCROLLLEFT, {2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " glyph " + std::to_string(k.glyph));
    Canvas c(k.w, k.h, kGround);
    RECT r{0, 0, k.w, k.h};
    ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_SCROLL, k.glyph));
    EXPECT_EQ(GetPixel(c.dc, 1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));  // raised
    const SIZE ink = ArrowInk(c, k.w, k.h);
    EXPECT_EQ(ink.cx, k.ink.cx);
    EXPECT_EQ(ink.cy, k.ink.cy);
  }
  Canvas c(17, 17, kGround);
  RECT r{0, 0, 17, 17};
  ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_SCROLL, DFCS_SCROLLUP | DFCS_INACTIVE));
  EXPECT_LE(ArrowInk(c, 17, 17).cx, 0);  // greyed: no arrow in the text colour
}

// ---- the title bar -------------------------------------------------------------------------

// An active window's title bar is the classic standard scheme's: dark blue at the title's end
// running into light blue towards the buttons, the title in white (light grey-blue with black
// text reads as an inactive window).
TEST(TitleBar, AnActiveWindowHasTheDarkBlueGradientAndAWhiteTitle) {
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(10, 36, 106));
  EXPECT_EQ(GetSysColor(COLOR_GRADIENTACTIVECAPTION), RGB(166, 202, 240));
  EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_INACTIVECAPTION), RGB(128, 128, 128));
  winplat::FreshRoot root;
  TestClass cls(u"TitleBar", DefWindowProcW, 0, FaceBrush());
  HWND w = CreateWindowExW(0, u"TitleBar", u"Printer settings", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 100,
                           nullptr, nullptr, nullptr, nullptr);
  const bitmappng::Pixels got = ShownPicture(w);
  ASSERT_GT(got.width, 0);
  EXPECT_EQ(got.at(4, 4), 0x0A246Au);  // the bar's start, under the title
  const uint32_t end = got.at(250, 4);
  EXPECT_GT(end & 0xFF, 0xD0u);  // light blue towards the close button
  size_t white = 0;
  for (int y = 4; y < 20; ++y)
    for (int x = 4; x < 120; ++x) white += got.at(x, y) == 0xFFFFFF;
  EXPECT_GT(white, 40u);  // the title's letters
  DestroyWindow(w);
}

// ---- the caption's buttons -----------------------------------------------------------------

std::vector<std::string> g_heard;

LRESULT CALLBACK recording_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SYSCOMMAND: g_heard.push_back("syscommand " + std::to_string(wp & 0xFFF0)); break;
    case WM_CLOSE: g_heard.push_back("close"); return 0;  // kept open
    case WM_COMMAND: g_heard.push_back("command " + std::to_string(LOWORD(wp))); return 0;
    case WM_HELP: {
      const auto* hi = reinterpret_cast<const HELPINFO*>(lp);
      g_heard.push_back("help " + std::to_string(hi->iContextType) + " " + std::to_string(hi->iCtrlId) + " " +
                        (hi->hItemHandle == GetDlgItem(h, 42) ? "item" : "?") + " " + std::to_string(hi->MousePos.x) +
                        "," + std::to_string(hi->MousePos.y));
      return TRUE;
    }
    default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

LRESULT hit(HWND w, int x, int y) { return SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)); }

// The hits met along the caption's middle line from right to left, each once per run.
std::vector<LRESULT> caption_runs(HWND w) {
  RECT wr, cr;
  GetWindowRect(w, &wr);
  GetClientRect(w, &cr);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  const int y = (wr.top + origin.y) / 2;
  std::vector<LRESULT> runs;
  for (int x = wr.right - 1; x >= wr.left; --x) {
    const LRESULT h = hit(w, x, y);
    if (runs.empty() || runs.back() != h) runs.push_back(h);
  }
  return runs;
}

// The middle of the first run of `code` along the caption's middle line, in screen coordinates.
POINT button_point(HWND w, LRESULT code) {
  RECT wr;
  GetWindowRect(w, &wr);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  const int y = (wr.top + origin.y) / 2;
  int first = -1, last = -1;
  for (int x = wr.left; x < wr.right; ++x) {
    if (hit(w, x, y) == code) {
      if (first < 0) first = x;
      last = x;
    } else if (first >= 0) {
      break;
    }
  }
  return POINT{(first + last) / 2, y};
}

void press(HWND w, LRESULT code, POINT down, POINT up) {
  PostMessageW(w, WM_NCLBUTTONDOWN, static_cast<WPARAM>(code), MAKELPARAM(down.x, down.y));
  PostMessageW(w, WM_NCLBUTTONUP, static_cast<WPARAM>(hit(w, up.x, up.y)), MAKELPARAM(up.x, up.y));
  tu::pump();
}

TEST(CaptionButtons, CloseAndHelpAreFoundWhereTheStyleAsksForThem) {
  TestClass cls(u"CaptionButtons", recording_proc, 0, FaceBrush());
  struct Case {
    const char* name;
    DWORD style, exstyle;
    std::vector<LRESULT> runs;  // right to left along the caption
  } cases[] = {
      {"close", WS_SYSMENU, 0, {HTBORDER, HTCAPTION, HTCLOSE, HTCAPTION, HTBORDER}},
      {"close and help", WS_SYSMENU, WS_EX_CONTEXTHELP,
       {HTBORDER, HTCAPTION, HTCLOSE, HTCAPTION, HTHELP, HTCAPTION, HTBORDER}},
      {"no system menu", 0, WS_EX_CONTEXTHELP, {HTBORDER, HTCAPTION, HTBORDER}},
      // A mirrored window has its buttons at the left, close outermost.
      {"mirrored", WS_SYSMENU, WS_EX_CONTEXTHELP | WS_EX_LAYOUTRTL,
       {HTBORDER, HTCAPTION, HTHELP, HTCAPTION, HTCLOSE, HTCAPTION, HTBORDER}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HWND w = CreateWindowExW(k.exstyle, u"CaptionButtons", u"Title", WS_POPUP | WS_CAPTION | k.style, 100, 100, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caption_runs(w), k.runs);
    DestroyWindow(w);
  }
}

// A click on close gives SC_CLOSE and then WM_CLOSE; a press on it released elsewhere gives
// nothing. A click on help enters context-help mode: the next click on a control is no click
// for it but WM_HELP, which reaches the window through the control's default procedure.
TEST(CaptionButtons, ClickingCloseAndHelp) {
  TestClass cls(u"CaptionClicks", recording_proc, 0, FaceBrush());
  HWND w = CreateWindowExW(WS_EX_CONTEXTHELP, u"CaptionClicks", u"Title", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100,
                           300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND button = CreateWindowExW(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 24, w,
                                reinterpret_cast<HMENU>(42), nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  tu::pump();
  const POINT close = button_point(w, HTCLOSE), help = button_point(w, HTHELP);
  const POINT caption{help.x - 60, help.y};

  g_heard.clear();
  press(w, HTCLOSE, close, close);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"syscommand " + std::to_string(SC_CLOSE), "close"}));

  g_heard.clear();
  press(w, HTCLOSE, close, caption);
  EXPECT_EQ(g_heard, std::vector<std::string>{});

  g_heard.clear();
  press(w, HTHELP, help, help);
  EXPECT_EQ(g_heard, std::vector<std::string>{"syscommand " + std::to_string(SC_CONTEXTHELP)});
  g_heard.clear();
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
  tu::pump();
  POINT at{10, 5};
  ClientToScreen(button, &at);
  EXPECT_EQ(g_heard, std::vector<std::string>{"help 1 42 item " + std::to_string(at.x) + "," + std::to_string(at.y)});

  // Out of the mode, the same click is the button's again.
  g_heard.clear();
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
  tu::pump();
  EXPECT_EQ(g_heard, std::vector<std::string>{"command 42"});
  DestroyWindow(w);
}

// ---- the combo box's list ------------------------------------------------------------------

// A drop-down list near the bottom of its window: the open list is a top-level pop-up below the
// field, reaching past the window's edge, as tall as its items (no empty band), at most as tall
// as the combo box was made; choosing in it closes it.
TEST(ComboList, IsAPopUpBeyondTheDialogSizedToItsItems) {
  winplat::FreshRoot root;
  TestClass cls(u"ComboHost", DefWindowProcW, 0, FaceBrush());
  HWND top = CreateWindowExW(0, u"ComboHost", u"Combo", WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 200, 260, 120,
                             nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 20, 50, 200,
                               200, top, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  for (const char16_t* t : {u"1 minute", u"5 minutes", u"15 minutes"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  ShowWindow(top, SW_SHOW);
  tu::pump();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  HWND list = info.hwndList;
  ASSERT_NE(list, combo);
  EXPECT_FALSE(IsWindowVisible(list));

  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  tu::pump();
  EXPECT_TRUE(IsWindowVisible(list));
  const DWORD style = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CHILD);
  EXPECT_EQ(GetParent(list), top);  // a top-level window: its parent is its owner, the combo box's window
  RECT c, l, t;
  GetWindowRect(combo, &c);
  GetWindowRect(list, &l);
  GetWindowRect(top, &t);
  EXPECT_EQ(l.left, c.left);
  EXPECT_EQ(l.right, c.right);
  EXPECT_EQ(l.top, c.bottom);
  EXPECT_GT(l.bottom, t.bottom);  // over the window's edge
  const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(l.bottom - l.top, 3 * item + 2);  // three items in a one-pixel border
  RECT dropped;
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 200);

  // The picture of the screen there: the list in the window colour beyond the window's edge.
  HBITMAP shot = winplat::screen_image(RECT{t.left, t.top, t.right, l.bottom + 10});
  ASSERT_NE(shot, nullptr);
  const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const DWORD window_px = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
  const int x = l.right - 5 - t.left, y = l.bottom - 3 - t.top;  // inside the list, below the window
  EXPECT_EQ(got.px[static_cast<size_t>(y * got.width + x)] & 0xFFFFFF, window_px);
  storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/combo_open.png", "combo_open.png");
  DeleteObject(shot);

  // More items than the height it was made with: the list stops there.
  for (int i = 0; i < 20; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"more"));
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  GetWindowRect(list, &l);
  EXPECT_EQ(l.bottom - l.top, 200 - (c.bottom - c.top));

  EXPECT_TRUE(tu::pick(combo, 1));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(list));
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(list));
}

// A combo box in a mirrored window is the mirror image of the same combo box unmirrored, its
// field and its open list alike: the button and the list's bar on the left, the selected text
// and the items in from the right edge as far as they stand in from the left edge unmirrored
// (the text "HIH" looks the same from either side).
TEST(ComboList, AMirroredComboBoxIsTheMirrorImageOfAnUnmirroredOne) {
  winplat::FreshRoot root;
  TestClass cls(u"MirrorComboHost", DefWindowProcW, 0, FaceBrush());
  struct Shot {
    bitmappng::Pixels field, list;
  };
  auto shoot = [](DWORD layout, bool focused) {
    HWND top = CreateWindowExW(layout, u"MirrorComboHost", u"", WS_POPUP, 100, 100, 200, 60, nullptr, nullptr, nullptr,
                               nullptr);
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 20, 10,
                                 150, 70, top, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    for (int i = 0; i < 8; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"HIH"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    ShowWindow(top, SW_SHOW);
    if (focused) SetFocus(combo);
    tu::pump();
    Shot shot;
    RECT c;
    GetWindowRect(combo, &c);
    auto read = [](const RECT& r) {
      HBITMAP b = winplat::screen_image(r);
      bitmappng::Pixels px = b ? bitmappng::ReadBitmap(b) : bitmappng::Pixels{};
      if (b) DeleteObject(b);
      return px;
    };
    shot.field = read(c);
    if (!focused) {
      SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
      tu::pump();
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      GetComboBoxInfo(combo, &info);
      RECT l;
      GetWindowRect(info.hwndList, &l);
      shot.list = read(l);
      SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    }
    DestroyWindow(top);
    return shot;
  };
  auto mirrored = [](const bitmappng::Pixels& a, const bitmappng::Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.width == 0) return false;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.at(x, y) != b.at(a.width - 1 - x, y)) return false;
    return true;
  };
  for (bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "focused" : "open");
    const Shot ltr = shoot(0, focused), rtl = shoot(WS_EX_LAYOUTRTL, focused);
    EXPECT_TRUE(mirrored(ltr.field, rtl.field));
    if (!focused) {
      EXPECT_TRUE(mirrored(ltr.list, rtl.list));
    }
  }
}

// ---- list boxes ----------------------------------------------------------------------------

// A list box made with WS_VSCROLL shows its bar only while its items do not fit, inside its
// sunken edge; with LBS_DISABLENOSCROLL the bar stays. The bar scrolls the list.
TEST(ListBoxBar, ShownOnlyWithSomethingToScrollInsideTheBorder) {
  TestClass cls(u"ListHost", DefWindowProcW, 0, FaceBrush());
  HWND top = CreateWindowExW(0, u"ListHost", u"L", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND l = CreateWindowExW(WS_EX_CLIENTEDGE, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10,
                           120, 80, top, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  HWND keep = CreateWindowExW(WS_EX_CLIENTEDGE, u"ListBox", u"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL, 150, 10, 120, 80, top,
                              reinterpret_cast<HMENU>(6), nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  auto client_width = [](HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return static_cast<int>(c.right);
  };
  EXPECT_FALSE(GetWindowLongW(l, GWL_STYLE) & WS_VSCROLL);  // empty: nothing to scroll
  EXPECT_EQ(client_width(l), 120 - 4);
  EXPECT_TRUE(GetWindowLongW(keep, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client_width(keep), 120 - 4 - bar);

  const int rows = 76 / static_cast<int>(SendMessageW(l, LB_GETITEMHEIGHT, 0, 0));
  for (int i = 0; i < rows; ++i) SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
  EXPECT_FALSE(GetWindowLongW(l, GWL_STYLE) & WS_VSCROLL);  // every item fits
  SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one more"));
  ASSERT_TRUE(GetWindowLongW(l, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client_width(l), 120 - 4 - bar);
  RECT w;
  GetWindowRect(l, &w);
  const int mid = (w.top + w.bottom) / 2;
  EXPECT_EQ(hit(l, w.right - 2 - bar / 2, mid), HTVSCROLL);
  EXPECT_EQ(hit(l, w.right - 1, mid), HTBORDER);  // the edge lies outside the bar
  EXPECT_TRUE(tu::scroll_window(l, SB_VERT, SB_LINEDOWN));
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(l, SB_VERT), 1);

  SendMessageW(l, LB_DELETESTRING, 0, 0);
  EXPECT_FALSE(GetWindowLongW(l, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client_width(l), 120 - 4);
  DestroyWindow(top);
}

// ---- the sunken fields of a dialog ---------------------------------------------------------

INT_PTR CALLBACK quiet_dialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// A dialog turns its controls' WS_BORDER into a sunken client edge: the edit and the list box
// wear the classic sunken edge in their frames, outside their client areas.
TEST(DialogLook, FieldsWithABorderAreSunken) {
  winplat::FreshRoot root;
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_CONTROLS), nullptr, quiet_dialog, 0);
  ASSERT_NE(dlg, nullptr);
  const bitmappng::Pixels image = ShownPicture(dlg);
  ASSERT_GT(image.width, 0);
  RECT d;
  GetWindowRect(dlg, &d);
  auto pixel = [&](int x, int y) {
    const DWORD p = image.px[static_cast<size_t>((y - d.top) * image.width + (x - d.left))];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  for (int id : {IDC_C_NAME, IDC_C_LIST}) {
    SCOPED_TRACE(id);
    HWND h = GetDlgItem(dlg, id);
    EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    EXPECT_EQ(wr.right - wr.left - cr.right, 4);
    const int mid = (wr.top + wr.bottom) / 2;
    EXPECT_EQ(pixel(wr.left, mid), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pixel(wr.left + 1, mid), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(pixel(wr.right - 1, mid), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(pixel(wr.right - 2, mid), GetSysColor(COLOR_3DLIGHT));
  }
  DestroyWindow(dlg);
}

// ---- disabled text -------------------------------------------------------------------------

// The classic look draws the text of a disabled static or button embossed: the grey text over a
// highlight copy of it one pixel down and to the right. Enabled, the text has no highlight.
TEST(DisabledText, StaticAndButtonTextIsEmbossed) {
  winplat::FreshRoot root;
  TestClass cls(u"EmbossHost", DefWindowProcW, 0, FaceBrush());
  HWND top = CreateWindowExW(0, u"EmbossHost", u"", WS_POPUP, 50, 50, 420, 200, nullptr, nullptr, nullptr, nullptr);
  const struct {
    const char16_t* cls;
    DWORD style;
    RECT place;
    RECT text;  // where only its text is drawn, from the control's corner
  } controls[] = {
      {u"Static", SS_LEFT, {10, 10, 130, 30}, {0, 0, 120, 20}},
      {u"Button", BS_AUTOCHECKBOX, {10, 40, 130, 60}, {17, 0, 120, 20}},  // right of the box
      {u"Button", BS_PUSHBUTTON, {10, 70, 130, 100}, {3, 3, 117, 27}},  // inside the raised edge
      {u"Button", BS_GROUPBOX, {10, 110, 130, 180}, {6, 0, 26, 13}},     // the caption over the line
  };
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT), light = GetSysColor(COLOR_3DHILIGHT);
  for (bool enabled : {true, false}) {
    for (const auto& c : controls) {
      const char16_t* text = u"Hello";
      HWND h = CreateWindowExW(0, c.cls, text, WS_CHILD | WS_VISIBLE | c.style, c.place.left, c.place.top,
                               c.place.right - c.place.left, c.place.bottom - c.place.top, top, nullptr, nullptr,
                               nullptr);
      SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
      EnableWindow(h, enabled);
    }
    const bitmappng::Pixels image = ShownPicture(top);
    ASSERT_GT(image.width, 0);
    auto at = [&](int x, int y) {
      const DWORD p = image.px[static_cast<size_t>(y) * image.width + x];
      return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    for (const auto& c : controls) {
      SCOPED_TRACE(std::string(enabled ? "enabled " : "disabled ") + std::to_string(c.place.top));
      RECT area = c.text;
      OffsetRect(&area, c.place.left, c.place.top);
      int text = 0, highlight = 0, unlit = 0;
      for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
          const COLORREF p = at(x, y);
          if (p == light) ++highlight;
          if (p != grey && p != RGB(0, 0, 0)) continue;
          ++text;
          // Below and right of the text's pixel: more text or, disabled, the highlight.
          const COLORREF under = at(x + 1, y + 1);
          if (under != p && under != light) ++unlit;
        }
      EXPECT_GT(text, 10);
      if (enabled) {
        EXPECT_EQ(highlight, 0);
      } else {
        EXPECT_GT(highlight, 10);
        EXPECT_EQ(unlit, 0);
      }
    }
    for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(top, GW_CHILD)) DestroyWindow(h);
  }
  DestroyWindow(top);
}

}  // namespace
