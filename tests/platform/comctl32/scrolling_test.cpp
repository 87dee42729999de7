// A report list's scroll bars: the window's own bars in its frame, shown while the columns are
// wider than the list or the rows more than a page, scrolling the header with the rows, and
// mirrored with a right-to-left list.
#include <windows.h>
#include <commctrl.h>
#include <winplat/paint.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder.h"

namespace tu = winplat::testuser;

namespace {

using Image = bitmappng::Pixels;

class ListScrolling : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;  // windows are listed in the machine's shared areas
  void SetUp() override {
    cctest::recorder() = &rec_;
    parent_ = cctest::make_parent(520, 300);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    cctest::recorder() = nullptr;
  }
  HWND make_list(int x, int width, int height, DWORD exstyle = 0, DWORD style = 0) {
    HWND l = CreateWindowExW(exstyle, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, x, 10, width, height,
                             parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(40)), nullptr, nullptr);
    EXPECT_NE(l, nullptr);
    return l;
  }
  // The parent's pixels of a child's window rectangle.
  Image pixels_of(HWND child) {
    HBITMAP b = winplat::window_image(parent_);
    const Image all = b ? bitmappng::ReadBitmap(b) : Image{};
    if (b) DeleteObject(b);
    RECT r, p;
    GetWindowRect(child, &r);
    GetWindowRect(parent_, &p);
    Image part;
    part.width = r.right - r.left;
    part.height = r.bottom - r.top;
    for (int y = r.top - p.top; y < r.bottom - p.top; ++y)
      for (int x = r.left - p.left; x < r.right - p.left; ++x) part.px.push_back(all.at(x, y));
    return part;
  }
  cctest::Recorder rec_;
  HWND parent_ = nullptr;
};

void add_column(HWND l, int width, const char16_t* title = u"") {
  LVCOLUMNW c{};
  c.mask = LVCF_WIDTH | LVCF_TEXT;
  c.cx = width;
  c.pszText = const_cast<LPWSTR>(title);
  SendMessageW(l, LVM_INSERTCOLUMNW, 100, reinterpret_cast<LPARAM>(&c));  // after the others
}

void add_row(HWND l, const char16_t* text) {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = static_cast<int>(SendMessageW(l, LVM_GETITEMCOUNT, 0, 0));
  it.pszText = const_cast<LPWSTR>(text);
  SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

bool has(HWND h, DWORD bit) { return (static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & bit) != 0; }

int client_width(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return c.right - c.left;
}

// The horizontal bar is there exactly while the columns are wider than the list shows inside
// its one-pixel frame (its range their width, its page that width); the vertical one exactly
// while there are more rows than a page; and a vertical bar's room can make the columns too
// wide where they fitted.
TEST_F(ListScrolling, BarsShowExactlyWhenTheContentDoesNotFit) {
  HWND l = make_list(10, 300, 200);
  const int shown = client_width(l) - 2;
  add_column(l, 100);
  add_column(l, shown - 100);
  EXPECT_FALSE(has(l, WS_HSCROLL));
  EXPECT_FALSE(has(l, WS_VSCROLL));
  struct Case {
    int second;  // the second column's width
    bool bar;
  };
  for (const Case k : {Case{shown - 99, true}, Case{shown - 100, false}, Case{shown + 50, true}, Case{10, false}}) {
    SCOPED_TRACE(k.second);
    SendMessageW(l, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(k.second, 0));
    EXPECT_EQ(has(l, WS_HSCROLL), k.bar);
    EXPECT_EQ(client_width(l) - 2, shown);
  }
  SendMessageW(l, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(shown, 0));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(l, SB_HORZ, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, shown + 100 - 1);
  EXPECT_EQ(static_cast<int>(si.nPage), shown);

  // Rows: none while they fit in a page, the bar with one more.
  SendMessageW(l, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(shown - 100, 0));
  add_row(l, u"row");
  const int page = static_cast<int>(SendMessageW(l, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 2);
  while (SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) < page) add_row(l, u"row");
  EXPECT_FALSE(has(l, WS_VSCROLL));
  EXPECT_FALSE(has(l, WS_HSCROLL));
  add_row(l, u"one too many");
  EXPECT_TRUE(has(l, WS_VSCROLL));
  // The columns that filled the list exactly are now wider than it, beside the vertical bar.
  EXPECT_TRUE(has(l, WS_HSCROLL));
  EXPECT_EQ(client_width(l), 300 - GetSystemMetrics(SM_CXVSCROLL));
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  EXPECT_EQ(si.nMax, page);
  EXPECT_EQ(static_cast<int>(si.nPage), SendMessageW(l, LVM_GETCOUNTPERPAGE, 0, 0));
  SendMessageW(l, LVM_DELETEITEM, 0, 0);
  SendMessageW(l, LVM_DELETEITEM, 0, 0);
  SendMessageW(l, LVM_DELETEITEM, 0, 0);
  EXPECT_FALSE(has(l, WS_VSCROLL));
  EXPECT_FALSE(has(l, WS_HSCROLL));
}

// Scrolled with its bar, the list moves its header and its rows together, and its rectangles
// and hit tests follow; the vertical bar moves the rows under the header that stays.
TEST_F(ListScrolling, TheHeaderScrollsWithTheRows) {
  HWND l = make_list(10, 260, 150);
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  add_column(l, 150, u"Printer");
  add_column(l, 150, u"Status");
  add_column(l, 120, u"Port");
  add_row(l, u"Tavrel RC8800");
  LVITEMW sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<LPWSTR>(u"USB001");
  SendMessageW(l, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
  ASSERT_TRUE(has(l, WS_HSCROLL));
  RECT before{LVIR_BOUNDS, 2, 0, 0};
  ASSERT_TRUE(SendMessageW(l, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&before)));
  const Image a = pixels_of(l);

  ASSERT_TRUE(tu::scroll_window(l, SB_HORZ, SB_LINEDOWN));
  const int step = GetScrollPos(l, SB_HORZ);
  EXPECT_GT(step, 0);
  constexpr int kTo = 97;
  ASSERT_TRUE(tu::drag_window_thumb(l, SB_HORZ, kTo));
  const int x = GetScrollPos(l, SB_HORZ);
  EXPECT_NEAR(x, kTo, 3);  // where the thumb's pixels can put it
  RECT after{LVIR_BOUNDS, 2, 0, 0};
  ASSERT_TRUE(SendMessageW(l, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&after)));
  EXPECT_EQ(after.left, before.left - x);
  LVHITTESTINFO hi{};
  hi.pt = POINT{after.left + 4, (after.top + after.bottom) / 2};
  EXPECT_EQ(SendMessageW(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 0);
  EXPECT_EQ(hi.iSubItem, 2);

  // Every pixel inside the frame, header and rows alike, is the one x to its right before.
  const Image b = pixels_of(l);
  ASSERT_EQ(a.height, b.height);
  RECT c;
  GetClientRect(l, &c);
  size_t differ = 0;
  for (int row = 1; row < c.bottom - 1; ++row)
    for (int col = 1; col + x < c.right - 1; ++col) differ += b.at(col, row) != a.at(col + x, row);
  EXPECT_EQ(differ, 0u);
  // The far end: the last column ends at the frame.
  SendMessageW(l, WM_HSCROLL, SB_BOTTOM, 0);
  after = RECT{LVIR_BOUNDS, 2, 0, 0};
  ASSERT_TRUE(SendMessageW(l, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&after)));
  EXPECT_EQ(after.right, c.right - 1);

  // Rows beyond a page: the vertical bar shows the later rows under the same header.
  for (int i = 0; i < 20; ++i) add_row(l, u"more");
  ASSERT_TRUE(has(l, WS_VSCROLL));
  RECT first{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  ASSERT_TRUE(tu::scroll_window(l, SB_VERT, SB_PAGEDOWN));
  const int top = static_cast<int>(SendMessageW(l, LVM_GETTOPINDEX, 0, 0));
  EXPECT_EQ(top, SendMessageW(l, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_EQ(GetScrollPos(l, SB_VERT), top);
  RECT shown{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(l, LVM_GETITEMRECT, top, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown.top, first.top);
}

// An owner-drawn list's rows are as high as its parent answers when the list first asks for them
// (WM_MEASUREITEM, at its first paint, after its rows were added): its vertical bar is decided
// then, on that height. Six rows that would fit at the font's height need it at 40 pixels each.
TEST_F(ListScrolling, AnOwnerDrawnListDecidesItsBarOnTheRowHeightItsParentGives) {
  rec_.measure_height = 40;
  HWND l = make_list(10, 300, 200, 0, LVS_OWNERDRAWFIXED);
  add_column(l, 200);
  for (int i = 0; i < 6; ++i) add_row(l, u"row");
  EXPECT_FALSE(has(l, WS_VSCROLL)) << "decided before the parent gave the rows' height";
  UpdateWindow(l);
  EXPECT_NE(std::find(rec_.events.begin(), rec_.events.end(), "WM_MEASUREITEM type 102"), rec_.events.end());
  EXPECT_TRUE(has(l, WS_VSCROLL));
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  EXPECT_EQ(row.bottom - row.top, 40);
  const int page = static_cast<int>(SendMessageW(l, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_LT(page, 6);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 5);
  EXPECT_EQ(static_cast<int>(si.nPage), page);
}

// A mirrored list is its left-to-right twin seen in a mirror, bars included: the columns start
// at the right and so does the horizontal bar's thumb, also once scrolled.
TEST_F(ListScrolling, AMirroredListsBarStartsAtTheRight) {
  HWND ltr = make_list(10, 200, 120), rtl = make_list(260, 200, 120, WS_EX_LAYOUTRTL);
  for (HWND l : {ltr, rtl}) {
    add_column(l, 140);
    add_column(l, 150);
  }
  ASSERT_TRUE(has(ltr, WS_HSCROLL) && has(rtl, WS_HSCROLL));
  auto twins = [&] {
    const Image a = pixels_of(ltr), b = pixels_of(rtl);
    if (a.width != b.width || a.height != b.height || a.width == 0) return false;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.at(x, y) != b.at(a.width - 1 - x, y)) return false;
    return true;
  };
  EXPECT_TRUE(twins());
  // The thumb, raised in the face colour between the arrows, lies at the right end of the
  // mirrored bar: the pixels beside its right arrow are the thumb's, at its left arrow the track.
  const Image b = pixels_of(rtl);
  const int arrow = GetSystemMetrics(SM_CYHSCROLL);
  const int y = b.height - arrow / 2 - 1;  // the bar's middle row
  const COLORREF face = GetSysColor(COLOR_3DFACE), track = GetSysColor(COLOR_SCROLLBAR);
  ASSERT_NE(face, track);
  auto px = [](COLORREF c) { return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); };
  EXPECT_EQ(b.at(b.width - arrow - 4, y), px(face));
  EXPECT_EQ(b.at(arrow + 4, y), px(track));

  for (HWND l : {ltr, rtl}) ASSERT_TRUE(tu::scroll_window(l, SB_HORZ, SB_PAGEDOWN));
  EXPECT_EQ(GetScrollPos(rtl, SB_HORZ), GetScrollPos(ltr, SB_HORZ));
  EXPECT_GT(GetScrollPos(rtl, SB_HORZ), 0);
  EXPECT_TRUE(twins());
}

}  // namespace
