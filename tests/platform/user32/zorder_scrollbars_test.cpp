// The z-order as SetWindowPos sets it,
// and the scroll bars in a window's frame: their place, their clicks and drags, their
// appearance.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

HWND g_insert_after_seen = reinterpret_cast<HWND>(0x5555);

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_WINDOWPOSCHANGING) g_insert_after_seen = reinterpret_cast<WINDOWPOS*>(lp)->hwndInsertAfter;
  return DefWindowProcW(h, m, wp, lp);
}

}  // namespace

// Children: the first made lies on top; SetWindowPos moves one to the top, the bottom or beneath
// a sibling, and leaves the order with SWP_NOZORDER or a window that is no sibling.
TEST(ZOrder, SetWindowPosPlacesChildrenAsAsked) {
  TestClass cls(u"ZOrderTest", plain_proc, 0, FaceBrush());
  HWND parent = CreateWindowExW(0, u"ZOrderTest", u"P", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"ZOrderTest", u"A", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"ZOrderTest", u"B", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  HWND c = CreateWindowExW(0, u"ZOrderTest", u"C", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"ZOrderTest", u"O", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(children_of(parent), (std::vector<HWND>{a, b, c}));
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  struct Case {
    HWND window, after;
    UINT flags;
    std::vector<HWND> order;
  } cases[] = {
      {c, HWND_TOP, keep, {c, a, b}},
      {c, HWND_BOTTOM, keep, {a, b, c}},
      {a, b, keep, {b, a, c}},
      {b, c, keep, {a, c, b}},
      {b, HWND_TOPMOST, keep, {b, a, c}},    // a child takes it as the top
      {a, HWND_NOTOPMOST, keep, {b, a, c}},  // and this as nothing
      {c, HWND_TOP, keep | SWP_NOZORDER, {b, a, c}},
      {c, other, keep, {b, a, c}},
      {c, c, keep, {b, a, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
    EXPECT_TRUE(SetWindowPos(k.window, k.after, 0, 0, 0, 0, k.flags));
    EXPECT_EQ(children_of(parent), k.order);
  }
  SetWindowPos(a, b, 0, 0, 0, 0, keep);
  EXPECT_EQ(g_insert_after_seen, b);  // WM_WINDOWPOSCHANGING carries where it goes
  SetWindowPos(a, b, 0, 0, 0, 0, keep | SWP_NOZORDER);
  EXPECT_EQ(g_insert_after_seen, nullptr);
  DestroyWindow(other);
  DestroyWindow(parent);
}

// Top-level windows: a topmost window stays above the others, a new window included, until
// HWND_NOTOPMOST or HWND_BOTTOM makes it an ordinary one.
TEST(ZOrder, TopmostWindowsStayAboveTheOthers) {
  TestClass cls(u"ZOrderTop", plain_proc, 0, FaceBrush());
  auto make = [](const char16_t* t) {
    return CreateWindowExW(0, u"ZOrderTop", t, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  };
  HWND a = make(u"A"), b = make(u"B");
  auto above = [](HWND x, HWND y) {  // x lies above y among the top-level windows
    for (HWND w = GetWindow(x, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == y) return true;
    return false;
  };
  ASSERT_TRUE(above(b, a));  // the newer on top
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, keep);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(above(a, b));
  HWND c = make(u"C");
  EXPECT_TRUE(above(a, c));
  EXPECT_TRUE(above(c, b));
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, keep);
  EXPECT_TRUE(above(a, c));
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  EXPECT_FALSE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(above(a, c));  // the top of the ordinary windows
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, keep);
  EXPECT_TRUE(above(b, a));
  DestroyWindow(a);
  DestroyWindow(b);
  DestroyWindow(c);
}

// Overlapping siblings that clip each other: the one on top shows, and moving another to the top
// shows that one instead.
TEST(ZOrder, TheWindowOnTopShowsWhereSiblingsOverlap) {
  TestClass cls(u"ZOrderPaint", plain_proc, 0, FaceBrush());
  HWND top = CreateWindowExW(0, u"ZOrderPaint", u"P", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  const DWORD s = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  HWND black = CreateWindowExW(0, u"Static", u"", s | SS_BLACKRECT, 10, 10, 50, 50, top, nullptr, nullptr, nullptr);
  HWND white = CreateWindowExW(0, u"Static", u"", s | SS_WHITERECT, 30, 30, 50, 50, top, nullptr, nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  tu::pump();
  auto shown = [&] {
    HDC dc = GetDC(top);
    const COLORREF c = GetPixel(dc, 40, 40);
    ReleaseDC(top, dc);
    return c;
  };
  EXPECT_EQ(shown(), GetSysColor(COLOR_WINDOWFRAME));
  SetWindowPos(white, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  tu::pump();
  EXPECT_EQ(shown(), GetSysColor(COLOR_WINDOW));
  InvalidateRect(black, nullptr, TRUE);  // the one beneath paints again: it stays beneath
  UpdateWindow(black);
  EXPECT_EQ(shown(), GetSysColor(COLOR_WINDOW));
  DestroyWindow(top);
}

namespace {

std::vector<std::string> g_scrolls;

LRESULT CALLBACK scrolled_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_VSCROLL || m == WM_HSCROLL) {
    g_scrolls.push_back(std::string(m == WM_VSCROLL ? "V" : "H") + std::to_string(LOWORD(wp)) +
                        (LOWORD(wp) == SB_THUMBTRACK || LOWORD(wp) == SB_THUMBPOSITION ? "@" + std::to_string(HIWORD(wp)) : "") +
                        (lp ? "!" : ""));
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

SCROLLINFO range(int min, int max, UINT page, int pos, UINT extra = 0) {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
  return si;
}

}  // namespace

// The bars lie in the frame beside and beneath the client area; the hit test finds them.
TEST(WindowScrollBars, LieInTheFrameAndAreFoundByTheHitTest) {
  TestClass cls(u"Scrolled", scrolled_proc, 0, FaceBrush());
  HWND w = CreateWindowExW(0, u"Scrolled", u"S", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 100, 100, 202, 152,
                           nullptr, nullptr, nullptr, nullptr);
  RECT c;
  GetClientRect(w, &c);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(c.right, 200 - bar);
  EXPECT_EQ(c.bottom, 150 - GetSystemMetrics(SM_CYHSCROLL));
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {150, 150, HTCLIENT}, {101 + 200 - bar / 2, 160, HTVSCROLL}, {150, 101 + 150 - 3, HTHSCROLL},
      {100, 100, HTBORDER}, {99, 99, HTNOWHERE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(k.x, k.y)), k.hit);
  }
  // A range with nothing to scroll removes a bar (the client grows), unless SIF_DISABLENOSCROLL
  // keeps it; a range to scroll brings it back.
  SCROLLINFO none = range(0, 10, 20, 0);
  SetScrollInfo(w, SB_VERT, &none, TRUE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200);
  SCROLLINFO some = range(0, 100, 10, 0);
  SetScrollInfo(w, SB_VERT, &some, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO kept = range(0, 0, 0, 0, SIF_DISABLENOSCROLL);
  SetScrollInfo(w, SB_HORZ, &kept, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
  SetScrollRange(w, SB_HORZ, 5, 5, TRUE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
  DestroyWindow(w);
}

// A combo box's WS_VSCROLL belongs to its list: the combo itself keeps its whole width for the field
// and its arrow, with no window scroll bar beside it.
TEST(WindowScrollBars, AComboBoxGetsNoneOfItsOwn) {
  HWND parent = CreateWindowExW(0, u"Static", u"P", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  for (DWORD kind : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
    SCOPED_TRACE(kind);
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | kind, 10, 10, 150, 120, parent,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    RECT w, c;
    GetWindowRect(combo, &w);
    GetClientRect(combo, &c);
    EXPECT_EQ(c.right, w.right - w.left);
    EXPECT_EQ(SendMessageW(combo, WM_NCHITTEST, 0, MAKELPARAM(w.right - 3, w.top + 5)), HTCLIENT);
    DestroyWindow(combo);
  }
  DestroyWindow(parent);
}

// A person's clicks on the arrows and page areas and a drag of the thumb reach the window as
// WM_VSCROLL / WM_HSCROLL with lParam NULL, each action ending with SB_ENDSCROLL.
TEST(WindowScrollBars, ClicksAndDragsTellTheWindow) {
  TestClass cls(u"Scrolled2", scrolled_proc, 0, FaceBrush());
  HWND w = CreateWindowExW(0, u"Scrolled2", u"S", WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 200,
                           nullptr, nullptr, nullptr, nullptr);
  SCROLLINFO si = range(0, 100, 10, 45);
  SetScrollInfo(w, SB_VERT, &si, FALSE);
  SetScrollInfo(w, SB_HORZ, &si, FALSE);
  tu::pump();
  struct Case {
    int bar, code;
    const char* seen;
  } cases[] = {
      {SB_VERT, SB_LINEUP, "V0,V8"},   {SB_VERT, SB_LINEDOWN, "V1,V8"}, {SB_VERT, SB_PAGEUP, "V2,V8"},
      {SB_VERT, SB_PAGEDOWN, "V3,V8"}, {SB_HORZ, SB_LINELEFT, "H0,H8"}, {SB_HORZ, SB_PAGERIGHT, "H3,H8"},
  };
  auto joined = [] {
    std::string s;
    for (const std::string& x : g_scrolls) s += (s.empty() ? "" : ",") + x;
    return s;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seen);
    g_scrolls.clear();
    EXPECT_TRUE(tu::scroll_window(w, k.bar, k.code));
    EXPECT_EQ(joined(), k.seen);
    EXPECT_EQ(GetScrollPos(w, k.bar), 45);  // the window sets the position itself
  }
  g_scrolls.clear();
  EXPECT_TRUE(tu::drag_window_thumb(w, SB_VERT, 80));
  EXPECT_EQ(joined(), "V5@80,V4@80,V8");
  g_scrolls.clear();
  EXPECT_TRUE(tu::drag_window_thumb(w, SB_HORZ, 0));
  EXPECT_EQ(joined(), "H5@0,H4@0,H8");
  SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) & ~WS_VSCROLL);
  EXPECT_FALSE(tu::scroll_window(w, SB_VERT, SB_LINEDOWN));  // no bar to click
  DestroyWindow(w);
}

// A window with both bars, as a person sees it: compared with the stored picture.
TEST(WindowScrollBars, AreDrawnInTheFrame) {
  winplat::FreshRoot root;
  TestClass cls(u"Scrolled3", scrolled_proc, 0, FaceBrush());
  HWND w = CreateWindowExW(0, u"Scrolled3", u"Scrolled", WS_OVERLAPPED | WS_CAPTION | WS_VSCROLL | WS_HSCROLL, 0, 0,
                           160, 120, nullptr, nullptr, nullptr, nullptr);
  SCROLLINFO v = range(0, 99, 25, 50), h = range(0, 9, 5, 0);
  SetScrollInfo(w, SB_VERT, &v, FALSE);
  SetScrollInfo(w, SB_HORZ, &h, FALSE);
  ShowWindow(w, SW_SHOW);
  tu::pump();
  HBITMAP shot = winplat::window_image(w);
  ASSERT_NE(shot, nullptr);
  storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/scrollbars.png", "scrollbars.png");
  DeleteObject(shot);
  DestroyWindow(w);
}
