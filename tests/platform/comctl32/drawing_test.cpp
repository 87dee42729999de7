// What the controls let their owners draw and measure: the trackbar's custom drawing stages,
// the owner-drawn report list's WM_MEASUREITEM and WM_DRAWITEM, and the list's geometry
// (hit tests and subitem rectangles) that such owners rely on.
#include <windows.h>
#include <commctrl.h>
#include <winplat/testing.h>
#include <winplat/paint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"

using Events = std::vector<std::string>;

namespace {

class Drawing : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;  // windows are listed in the machine's shared areas
  void SetUp() override {
    cctest::recorder() = &rec_;
    parent_ = cctest::make_parent();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    cctest::recorder() = nullptr;
  }
  cctest::Recorder rec_;
  HWND parent_ = nullptr;
};

std::string stage(DWORD s, DWORD_PTR item) { return "NM_CUSTOMDRAW " + std::to_string(s) + " " + std::to_string(item); }

// Asked for item notifications, the trackbar names its tics, channel and thumb; a part the
// owner draws itself (CDRF_SKIPDEFAULT) is left to it.
TEST_F(Drawing, TrackbarCustomDrawStages) {
  HWND t = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 200, 32, 5);
  rec_.custom_draw = [](const NMCUSTOMDRAW& cd) -> LRESULT {
    if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == TBCD_CHANNEL) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(cd.hdc, &cd.rc, red);
      DeleteObject(red);
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  };
  HBITMAP shot = winplat::window_image(parent_);
  EXPECT_EQ(rec_.events, (Events{stage(CDDS_PREPAINT, 0), stage(CDDS_ITEMPREPAINT, TBCD_TICS),
                                 stage(CDDS_ITEMPREPAINT, TBCD_CHANNEL), stage(CDDS_ITEMPREPAINT, TBCD_THUMB)}));
  RECT ch;
  SendMessageW(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&ch));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  POINT p{ch.right - 3, (ch.top + ch.bottom) / 2};  // away from the thumb at the start
  MapWindowPoints(t, parent_, &p, 1);
  EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);

  // Skipping everything at the start draws nothing and asks nothing more.
  rec_.clear();
  rec_.custom_draw = [](const NMCUSTOMDRAW&) -> LRESULT { return CDRF_SKIPDEFAULT; };
  DeleteObject(winplat::window_image(parent_));
  EXPECT_EQ(rec_.events, (Events{stage(CDDS_PREPAINT, 0)}));
}

// A disabled slider's thumb wears the classic look's dither inside its raised edge: pixels in the
// highlight colour alternate with the face's along each row. An enabled thumb's face is plain.
TEST_F(Drawing, ADisabledSlidersThumbIsDithered) {
  HWND t = cctest::make_child(parent_, TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 200, 32, 5);
  const COLORREF light = GetSysColor(COLOR_3DHILIGHT), face = GetSysColor(COLOR_3DFACE);
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    EnableWindow(t, enabled);
    HBITMAP shot = winplat::window_image(parent_);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    RECT th;
    SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&th));
    MapWindowPoints(t, parent_, reinterpret_cast<POINT*>(&th), 2);
    // Inside the two-pixel edge, above the pointed end's three rows.
    int lit = 0, plain = 0, same_neighbours = 0;
    for (int y = th.top + 2; y < th.bottom - 3; ++y)
      for (int x = th.left + 2; x < th.right - 2; ++x) {
        const COLORREF p = GetPixel(dc, x, y);
        lit += p == light;
        plain += p == face;
        if (x > th.left + 2 && p == GetPixel(dc, x - 1, y)) ++same_neighbours;
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    if (enabled) {
      EXPECT_EQ(lit, 0);
      EXPECT_GT(plain, 20);
    } else {
      EXPECT_GT(lit, 10);
      EXPECT_NEAR(lit, plain, (lit + plain) / 5);
      EXPECT_EQ(same_neighbours, 0);
    }
  }
}

// An owner-drawn report list asks its parent for the row height once and then to draw each
// row, with the row's state and item data.
TEST_F(Drawing, OwnerDrawnListView) {
  rec_.measure_height = 21;
  HWND l = cctest::make_child(parent_, WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 300, 150, 31);
  LVCOLUMNW c{};
  c.mask = LVCF_WIDTH;
  c.cx = 200;
  SendMessageW(l, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  for (int i = 0; i < 2; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(u"row");
    it.lParam = 500 + i;
    SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED;
  SendMessageW(l, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
  rec_.clear();
  DeleteObject(winplat::window_image(parent_));
  EXPECT_EQ(rec_.events, (Events{"WM_MEASUREITEM type 102", "WM_DRAWITEM type 102 item 0 state 0 height 21 data 500",
                                 "WM_DRAWITEM type 102 item 1 state 1 height 21 data 501"}));
  RECT r{};
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(l, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.bottom - r.top, 21);
  // A new font measures the rows again.
  rec_.clear();
  SendMessageW(l, WM_SETFONT, 0, FALSE);
  SendMessageW(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(rec_.events, (Events{"WM_MEASUREITEM type 102"}));
  // So does a move or resize, which is how an owner asks for it after changing its font.
  rec_.clear();
  rec_.measure_height = 30;
  WINDOWPOS wp{l, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
  SendMessageW(l, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  r.left = LVIR_BOUNDS;
  SendMessageW(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(rec_.events, (Events{"WM_MEASUREITEM type 102"}));
  EXPECT_EQ(r.bottom - r.top, 30);
}

// Hit tests and rectangles of a report list: the first column's bounds are the whole row.
TEST_F(Drawing, ListViewGeometry) {
  HWND l = cctest::make_child(parent_, WC_LISTVIEWW, LVS_REPORT, 10, 10, 300, 150, 31);
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  LVCOLUMNW c{};
  c.mask = LVCF_WIDTH;
  c.cx = 100;
  SendMessageW(l, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  c.cx = 80;
  SendMessageW(l, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.pszText = const_cast<LPWSTR>(u"Printer");
  SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  it.iItem = 1;
  SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));

  RECT row{LVIR_BOUNDS, 0, 0, 0}, cell0{LVIR_BOUNDS, 0, 0, 0}, cell1{LVIR_BOUNDS, 1, 0, 0};
  ASSERT_TRUE(SendMessageW(l, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
  ASSERT_TRUE(SendMessageW(l, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell0)));
  ASSERT_TRUE(SendMessageW(l, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell1)));
  EXPECT_TRUE(EqualRect(&row, &cell0));
  EXPECT_EQ(row.right - row.left, 180);
  EXPECT_EQ(cell1.left - row.left, 100);
  EXPECT_EQ(cell1.right - cell1.left, 80);

  LVHITTESTINFO hi{};
  hi.pt = POINT{cell1.left + 5, (cell1.top + cell1.bottom) / 2};
  EXPECT_EQ(SendMessageW(l, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 1);
  EXPECT_EQ(hi.iSubItem, 1);
  EXPECT_TRUE(hi.flags & LVHT_ONITEM);
  hi.pt = POINT{5, 140};  // below the rows
  EXPECT_EQ(SendMessageW(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), -1);
  EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_NOWHERE));
  hi.pt = POINT{250, (row.top + row.bottom) / 2};  // right of the columns
  EXPECT_EQ(SendMessageW(l, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), -1);
}

}  // namespace
