// Right-to-left windows (WS_EX_LAYOUTRTL): a mirrored dialog is its left-to-right twin seen in
// a mirror, in its controls' places, its hits, its frame's scroll bar and every painted pixel
// that is not text; text reads normally at its mirrored place.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../support/dlgtemplate.h"
#include "../support/windowpixels.h"

namespace tu = winplat::testuser;

namespace {

std::vector<int>* g_scrolls = nullptr;

INT_PTR CALLBACK twin_proc(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_VSCROLL && g_scrolls) g_scrolls->push_back(LOWORD(wp));
  return m == WM_INITDIALOG;
}

// Text-free controls of each kind a page uses, and a vertical scroll bar in the frame.
TemplateBuilder twin_template(DWORD exstyle) {
  TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_DLGFRAME | WS_VSCROLL | WS_VISIBLE, 160, 90, u"");
  t.extended(exstyle)
      .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 4, 4, 90, 50)
      .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 11, 100, 6, 40, 14)
      .item(u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 12, 12, 16, 50, 12)
      .item(u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 13, 100, 30, 40, 40)
      .item(u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, 14, 8, 60, 30, 20)
      .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 15, 50, 62, 10, 10);
  return t;
}

using Image = bitmappng::Pixels;

// Where a point of the left-to-right twin lies in the mirrored one, on the screen: both twins
// stand on the same window rectangle.
POINT mirror(const RECT& w, POINT p) { return POINT{w.left + w.right - 1 - p.x, p.y}; }

class Twins : public ::testing::Test {
 protected:
  void SetUp() override {
    ltr_ = CreateDialogIndirectParamW(nullptr, twin_template(0).get(), nullptr, twin_proc, 0);
    rtl_ = CreateDialogIndirectParamW(nullptr, twin_template(WS_EX_LAYOUTRTL).get(), nullptr, twin_proc, 0);
    ASSERT_TRUE(ltr_ && rtl_);
    for (HWND d : {ltr_, rtl_}) SetScrollRange(d, SB_VERT, 0, 10, FALSE);
    GetWindowRect(ltr_, &frame_);
    RECT r;
    GetWindowRect(rtl_, &r);
    ASSERT_TRUE(EqualRect(&frame_, &r));
  }
  void TearDown() override {
    DestroyWindow(ltr_);
    DestroyWindow(rtl_);
  }
  winplat::FreshRoot root_;
  HWND ltr_ = nullptr, rtl_ = nullptr;
  RECT frame_{};
};

TEST_F(Twins, ControlsStandAtTheirMirroredPlaces) {
  EXPECT_EQ(GetWindowLongW(rtl_, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
  for (int id = 10; id <= 15; ++id) {
    HWND a = GetDlgItem(ltr_, id), b = GetDlgItem(rtl_, id);
    // The controls inherit the dialog's layout.
    EXPECT_EQ(GetWindowLongW(b, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL) << id;
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    const RECT want{frame_.left + frame_.right - ra.right, ra.top, frame_.left + frame_.right - ra.left, ra.bottom};
    EXPECT_TRUE(EqualRect(&rb, &want)) << id;
    // In the dialog's client coordinates both stand where the template put them: a rectangle
    // mapped across the mirror keeps left < right.
    MapWindowPoints(nullptr, ltr_, reinterpret_cast<POINT*>(&ra), 2);
    MapWindowPoints(nullptr, rtl_, reinterpret_cast<POINT*>(&rb), 2);
    EXPECT_TRUE(EqualRect(&ra, &rb)) << id;
  }
  // A point goes to the pixel's mirror image and back.
  POINT p{5, 7};
  ClientToScreen(rtl_, &p);
  POINT q{5, 7};
  ClientToScreen(ltr_, &q);
  EXPECT_EQ(p.x, mirror(frame_, q).x);
  ScreenToClient(rtl_, &p);
  EXPECT_EQ(p.x, 5);
}

// Every pixel of the screen's twin has its hit in the mirror: the same child under the
// point, the same client point, the frame's scroll bar on the other side.
TEST_F(Twins, HitsMirror) {
  int bars = 0;
  for (LONG y = frame_.top; y < frame_.bottom; y += 3) {
    for (LONG x = frame_.left; x < frame_.right; x += 3) {
      const POINT s{x, y}, m = mirror(frame_, s);
      const LRESULT ha = SendMessageW(ltr_, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
      const LRESULT hb = SendMessageW(rtl_, WM_NCHITTEST, 0, MAKELPARAM(m.x, m.y));
      ASSERT_EQ(ha, hb) << x << "," << y;
      bars += ha == HTVSCROLL;
      POINT ca = s, cb = m;
      ScreenToClient(ltr_, &ca);
      ScreenToClient(rtl_, &cb);
      ASSERT_EQ(ca.x, cb.x);
      if (ha != HTCLIENT) continue;
      const HWND ka = ChildWindowFromPoint(ltr_, ca), kb = ChildWindowFromPoint(rtl_, cb);
      ASSERT_EQ(GetDlgCtrlID(ka), GetDlgCtrlID(kb)) << x << "," << y;
    }
  }
  EXPECT_GT(bars, 0);
  // The mirrored dialog's bar is on its left.
  RECT c;
  GetClientRect(rtl_, &c);
  POINT origin{0, 0};
  ClientToScreen(rtl_, &origin);  // the client area's top-right pixel
  EXPECT_GT(origin.x - c.right + 1 - frame_.left, GetSystemMetrics(SM_CXVSCROLL) - 1);
}

// A person's presses on the frame's bar scroll both twins alike, at mirrored places.
TEST_F(Twins, ClicksOnTheMirroredBarScrollAlike) {
  for (int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP}) {
    std::vector<int> a, b;
    g_scrolls = &a;
    ASSERT_TRUE(tu::scroll_window(ltr_, SB_VERT, code));
    g_scrolls = &b;
    ASSERT_TRUE(tu::scroll_window(rtl_, SB_VERT, code));
    g_scrolls = nullptr;
    EXPECT_EQ(a, b);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front(), code);
  }
  // A click on the check box, found through its mirrored place, checks it.
  RECT r;
  GetWindowRect(GetDlgItem(rtl_, 15), &r);
  POINT at{r.left + 2, r.top + 2};
  ScreenToClient(rtl_, &at);
  HWND box = ChildWindowFromPoint(rtl_, at);
  ASSERT_EQ(GetDlgCtrlID(box), 15);
  MapWindowPoints(rtl_, box, &at, 1);
  PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  PostMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Twins, PaintingIsTheMirrorImage) {
  // Each with the focus on its push button, which shows its focus rectangle.
  SetFocus(GetDlgItem(ltr_, 11));
  const Image a = window_pixels(ltr_);
  SetFocus(GetDlgItem(rtl_, 11));
  const Image b = window_pixels(rtl_);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  size_t differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) differ += a.at(x, y) != b.at(a.width - 1 - x, y);
  EXPECT_EQ(differ, 0u);
}

// Text in a mirrored control is not mirrored: a left-aligned static's text stands at the right
// of its control, reading as it does in the twin.
TEST(MirroredText, StaticTextReadsNormallyAtTheTrailingSide) {
  winplat::FreshRoot root;
  HWND d[2];
  for (int i = 0; i < 2; ++i) {
    TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_VISIBLE, 120, 20, u"");
    t.extended(i ? WS_EX_LAYOUTRTL : 0).item(u"Static", u"Ab12", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 0, 0, 120, 20);
    d[i] = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, twin_proc, 0);
    ASSERT_NE(d[i], nullptr);
  }
  const Image a = window_pixels(d[0]), b = window_pixels(d[1]);
  // The ink's columns in each.
  auto ink = [](const Image& im, int* first, int* last) {
    const uint32_t bg = im.at(0, 0);
    *first = im.width, *last = -1;
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x)
        if (im.at(x, y) != bg) *first = std::min(*first, x), *last = std::max(*last, x);
  };
  int fa, la, fb, lb;
  ink(a, &fa, &la);
  ink(b, &fb, &lb);
  ASSERT_GE(la, fa);
  EXPECT_GT(fb, a.width / 2);
  EXPECT_EQ(lb - fb, la - fa);
  // The same glyphs, moved, not turned over.
  size_t differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = fa; x <= la; ++x) differ += a.at(x, y) != b.at(x - fa + fb, y);
  EXPECT_EQ(differ, 0u);
  for (HWND h : d) DestroyWindow(h);
}

// A static with WS_EX_RTLREADING reads its text right to left: "45 %" shows as "% 45" does read
// left to right (the number first from the right, the sign after it), and as itself without the
// style.
TEST(MirroredText, StaticWithRightToLeftReadingOrdersItsText) {
  winplat::FreshRoot root;
  auto shot = [](DWORD ex, const char16_t* text) {
    HWND h = CreateWindowExW(ex, u"Static", text, WS_POPUP | WS_VISIBLE | SS_LEFT, 0, 0, 80, 20, nullptr, nullptr,
                             nullptr, nullptr);
    const Image im = window_pixels(h);
    DestroyWindow(h);
    return im;
  };
  const Image rtl = shot(WS_EX_RTLREADING, u"45 %"), ltr = shot(0, u"45 %"), seen = shot(0, u"% 45");
  ASSERT_EQ(rtl.width, seen.width);
  ASSERT_EQ(rtl.height, seen.height);
  size_t differ_seen = 0, differ_ltr = 0;
  for (int y = 0; y < rtl.height; ++y)
    for (int x = 0; x < rtl.width; ++x) {
      differ_seen += rtl.at(x, y) != seen.at(x, y);
      differ_ltr += rtl.at(x, y) != ltr.at(x, y);
    }
  EXPECT_EQ(differ_seen, 0u);
  EXPECT_GT(differ_ltr, 0u);
}

// A child takes its parent's layout unless the parent keeps it to itself; a window with neither
// parent nor owner takes the process's default layout.
TEST(WindowLayout, InheritanceAndTheProcessDefault) {
  winplat::FreshRoot root;
  DWORD layout = 7;
  ASSERT_TRUE(GetProcessDefaultLayout(&layout));
  EXPECT_EQ(layout, 0u);
  EXPECT_FALSE(SetProcessDefaultLayout(2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  auto make = [](DWORD ex, DWORD style, HWND parent) {
    return CreateWindowExW(ex, u"Static", u"", style, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
  };
  auto rtl = [](HWND h) { return (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; };
  struct Case {
    DWORD parent_ex;
    bool child_rtl;
  } cases[] = {
      {0, false},
      {WS_EX_LAYOUTRTL, true},
      {WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, false},
      {WS_EX_NOINHERITLAYOUT, false},
  };
  for (const Case& c : cases) {
    HWND p = make(c.parent_ex, WS_POPUP, nullptr);
    HWND k = make(0, WS_CHILD, p);
    EXPECT_EQ(rtl(k), c.child_rtl) << c.parent_ex;
    DestroyWindow(p);
  }
  ASSERT_TRUE(SetProcessDefaultLayout(LAYOUT_RTL));
  ASSERT_TRUE(GetProcessDefaultLayout(&layout));
  EXPECT_EQ(layout, static_cast<DWORD>(LAYOUT_RTL));
  HWND top = make(0, WS_POPUP, nullptr);
  HWND owned = make(0, WS_POPUP, top);
  EXPECT_TRUE(rtl(top));
  EXPECT_FALSE(rtl(owned));
  SetProcessDefaultLayout(0);
  DestroyWindow(top);
}

// A left-to-right child of a mirrored parent keeps its own layout: its scroll bar on its right,
// its client x from its left, while it stands at its mirrored place.
TEST(WindowLayout, LeftToRightChildInAMirroredParent) {
  winplat::FreshRoot root;
  HWND p = CreateWindowExW(WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, u"Static", u"", WS_POPUP, 100, 50, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
  HWND k = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VSCROLL | SS_NOTIFY, 10, 5, 60, 40, p, nullptr, nullptr, nullptr);
  RECT r;
  GetWindowRect(k, &r);
  EXPECT_EQ(r.right, 300 - 10);
  EXPECT_EQ(r.left, 300 - 70);
  POINT o{0, 0};
  ClientToScreen(k, &o);
  EXPECT_EQ(o.x, r.left);
  SetScrollRange(k, SB_VERT, 0, 10, FALSE);
  EXPECT_EQ(SendMessageW(k, WM_NCHITTEST, 0, MAKELPARAM(r.right - 2, r.top + 20)), HTVSCROLL);
  EXPECT_EQ(SendMessageW(k, WM_NCHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 20)), HTCLIENT);
  DestroyWindow(p);
}

}  // namespace

namespace {

// A right-to-left reading box is mirrored with its text at the right; MB_RIGHT alone moves only
// the text; a right-to-left process mirrors every box.
TEST(MirroredMessageBox, LayoutFollowsTheFlagsAndTheProcess) {
  winplat::FreshRoot root;
  struct Case {
    UINT flags;
    DWORD process;
    DWORD layout;
    UINT format;
  } cases[] = {
      {MB_OK, 0, 0, DT_LEFT},
      {MB_OK | MB_RIGHT, 0, 0, DT_RIGHT},
      {MB_OK | MB_RTLREADING | MB_RIGHT, 0, LAYOUT_RTL, DT_RIGHT | DT_RTLREADING},
      {MB_OK, LAYOUT_RTL, LAYOUT_RTL, DT_RIGHT},
  };
  for (const Case& c : cases) {
    tu::clear_message_boxes();
    SetProcessDefaultLayout(c.process);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.flags), IDOK);
    const auto boxes = tu::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].layout, c.layout) << c.flags;
    EXPECT_EQ(boxes[0].text_format & (DT_RIGHT | DT_RTLREADING), c.format) << c.flags;
  }
  SetProcessDefaultLayout(0);
}

}  // namespace
