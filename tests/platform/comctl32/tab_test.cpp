// The tab control: which calls tell the parent (a click, an arrow key) and which do not
// (TCM_SETCURSEL), the parent's refusal, item texts into small buffers, the display area and what
// the selected tab looks like.
#include <windows.h>
#include <commctrl.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

std::vector<std::string> g_notes;
bool g_refuse = false;

LRESULT CALLBACK parent_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lp);
    if (nm->code == TCN_SELCHANGING) {
      g_notes.push_back("SELCHANGING(" + std::to_string(TabCtrl_GetCurSel(nm->hwndFrom)) + ")");
      return g_refuse ? TRUE : FALSE;
    }
    if (nm->code == TCN_SELCHANGE) {
      g_notes.push_back("SELCHANGE(" + std::to_string(TabCtrl_GetCurSel(nm->hwndFrom)) + ")");
      return 0;
    }
  }
  return DefWindowProcW(h, m, wp, lp);
}

struct TabFixture : ::testing::Test {
  TestWindow window{u"TabTestParent", parent_proc, WS_POPUP, {100, 100, 400, 300}, u"Tabs", FaceBrush()};
  HWND parent = window.hwnd;
  HWND tab = window.add_child(WC_TABCONTROLW, WS_TABSTOP, {10, 10, 290, 190}, 7);
  void SetUp() override {
    ASSERT_NE(tab, nullptr);
    for (const char16_t* t : {u"General", u"Paper", u"Colour"}) {
      std::u16string text = t;
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text.data();
      const int at = TabCtrl_GetItemCount(tab);
      item.lParam = 100 + at;
      ASSERT_EQ(TabCtrl_InsertItem(tab, at, &item), at);
    }
    g_notes.clear();
    g_refuse = false;
  }
};

TEST_F(TabFixture, WhatTellsTheParentAndWhatDoesNot) {
  struct Step {
    const char* what;
    std::function<void(HWND)> act;
    int selected;
    std::vector<std::string> notes;
  };
  const std::vector<Step> steps = {
      {"the first tab inserted is selected", [](HWND) {}, 0, {}},
      {"TCM_SETCURSEL says nothing", [](HWND t) { EXPECT_EQ(TabCtrl_SetCurSel(t, 2), 0); }, 2, {}},
      {"TCM_SETCURSEL out of range", [](HWND t) { EXPECT_EQ(TabCtrl_SetCurSel(t, 3), -1); }, 2, {}},
      {"a click asks, then tells", [](HWND t) { EXPECT_TRUE(tu::pick(t, 1)); }, 1, {"SELCHANGING(2)", "SELCHANGE(1)"}},
      {"a click on the selected tab says nothing", [](HWND t) { EXPECT_TRUE(tu::pick(t, 1)); }, 1, {}},
      {"the parent refuses", [](HWND t) {
         g_refuse = true;
         EXPECT_FALSE(tu::pick(t, 0));
         g_refuse = false;
       }, 1, {"SELCHANGING(1)"}},
      {"the right arrow with the focus", [](HWND t) {
         SetFocus(t);
         EXPECT_TRUE(tu::press_key(VK_RIGHT));
       }, 2, {"SELCHANGING(1)", "SELCHANGE(2)"}},
      {"deleting a tab before the selected one", [](HWND t) { EXPECT_TRUE(TabCtrl_DeleteItem(t, 0)); }, 1, {}},
      {"deleting a tab that is not there", [](HWND t) { EXPECT_FALSE(TabCtrl_DeleteItem(t, 5)); }, 1, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    g_notes.clear();
    s.act(tab);
    EXPECT_EQ(TabCtrl_GetCurSel(tab), s.selected);
    EXPECT_EQ(g_notes, s.notes);
  }
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
}

TEST_F(TabFixture, ItemTextsStayInsideTheCallersBuffer) {
  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = buf;
  item.cchTextMax = 4;
  ASSERT_TRUE(TabCtrl_GetItem(tab, 0, &item));
  EXPECT_EQ(std::u16string(buf), u"Gen");
  EXPECT_EQ(buf[4], u'#');
  EXPECT_EQ(item.lParam, 100);
  EXPECT_FALSE(TabCtrl_GetItem(tab, 3, &item));
  EXPECT_FALSE(TabCtrl_GetItem(tab, -1, &item));
  item.cchTextMax = 0;
  EXPECT_FALSE(TabCtrl_GetItem(tab, 0, &item));
}

TEST_F(TabFixture, TheDisplayAreaLiesUnderTheTabsAndAdjustsBothWays) {
  RECT window{0, 0, 280, 180};
  RECT area = window;
  TabCtrl_AdjustRect(tab, FALSE, &area);
  RECT first;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 0, &first));
  EXPECT_GE(area.top, first.bottom);
  EXPECT_GT(area.left, window.left);
  EXPECT_LT(area.right, window.right);
  EXPECT_LT(area.bottom, window.bottom);
  RECT back = area;
  TabCtrl_AdjustRect(tab, TRUE, &back);
  EXPECT_TRUE(EqualRect(&back, &window));
  TCHITTESTINFO hit{{(first.left + first.right) / 2, (first.top + first.bottom) / 2}, 0};
  EXPECT_EQ(TabCtrl_HitTest(tab, &hit), 0);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
  hit.pt = POINT{area.left + 5, area.top + 5};
  EXPECT_EQ(TabCtrl_HitTest(tab, &hit), -1);
}

TEST_F(TabFixture, TheSelectedTabStandsAboveTheOthers) {
  ASSERT_EQ(TabCtrl_SetCurSel(tab, 1), 0);
  RECT sel, other;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 1, &sel));
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 2, &other));
  HBITMAP image = winplat::window_image(parent);
  ASSERT_NE(image, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(image, sizeof ds, &ds), static_cast<int>(sizeof ds));
  const auto* px = static_cast<const DWORD*>(ds.dsBm.bmBits);
  const int stride = ds.dsBm.bmWidthBytes / 4;
  // In the parent's client area the tab control sits at (10, 10); the image has no frame.
  auto at = [&](int x, int y) { return px[(10 + y) * stride + 10 + x] & 0xFFFFFF; };
  auto rgb = [](int index) {
    const DWORD c = GetSysColor(index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  };
  const int top_sel = sel.top - 2, top_other = other.top;
  // The selected tab's top edge is drawn above the row the other tabs start on.
  EXPECT_EQ(at((sel.left + sel.right) / 2, top_sel), rgb(COLOR_3DHIGHLIGHT));
  EXPECT_EQ(at((other.left + other.right) / 2, top_sel), rgb(COLOR_3DFACE));
  EXPECT_EQ(at((other.left + other.right) / 2, top_other), rgb(COLOR_3DHIGHLIGHT));
  // Between the selected tab and the display area there is no line; under another tab there is.
  EXPECT_EQ(at((sel.left + sel.right) / 2, sel.bottom - 1), rgb(COLOR_3DFACE));
  EXPECT_NE(at((other.left + other.right) / 2, other.bottom - 1), rgb(COLOR_3DFACE));
  DeleteObject(image);
}

// Icons in an image list keep their transparency; a tab with an image shows it before its text
// and is wider for it.
TEST_F(TabFixture, TabsShowIconsFromTheirImageList) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 2, 2);
  HICON error = static_cast<HICON>(LoadImageW(nullptr, IDI_ERROR, IMAGE_ICON, 16, 16, LR_SHARED));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(ImageList_AddIcon(list, error), 0);
  EXPECT_EQ(ImageList_AddIcon(list, error), 1);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 0, LoadIconW(nullptr, IDI_INFORMATION)), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 2, error), -1);  // no such image
  EXPECT_EQ(ImageList_AddIcon(list, reinterpret_cast<HICON>(0x1234)), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  {
    // The error icon drawn from the list: its corner lets the ground through, its middle is red.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, 1, dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 8), RGB(200, 30, 30));
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
  }
  RECT before;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 1, &before));
  EXPECT_EQ(SendMessageW(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)), 0);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(tab, TCM_GETIMAGELIST, 0, 0)), list);
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  item.iImage = 1;
  ASSERT_TRUE(TabCtrl_SetItem(tab, 1, &item));
  RECT after;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 1, &after));
  EXPECT_GE(after.right - after.left, before.right - before.left + 16);
  HBITMAP image = winplat::window_image(parent);
  ASSERT_NE(image, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  // The red of the icon, inside the tab's left part (the tab control sits at 10, 10).
  bool red = false;
  for (int y = after.top; y < after.bottom && !red; ++y)
    for (int x = after.left; x < after.left + 30 && !red; ++x) red = GetPixel(dc, 10 + x, 10 + y) == RGB(200, 30, 30);
  EXPECT_TRUE(red);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);
  SendMessageW(tab, TCM_SETIMAGELIST, 0, 0);
  ImageList_Destroy(list);
}

}  // namespace

namespace {

COLORREF pixel_of(HBITMAP image, int x, int y) {
  DIBSECTION ds{};
  if (GetObjectW(image, sizeof ds, &ds) != static_cast<int>(sizeof ds)) return CLR_INVALID;
  const DWORD p = static_cast<const DWORD*>(ds.dsBm.bmBits)[y * (ds.dsBm.bmWidthBytes / 4) + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace

// The selected tab stands out over its neighbours and is drawn after them: the tab to its right
// does not paint over its right edge.
TEST_F(TabFixture, TheSelectedTabIsInFrontOfItsNeighbours) {
  (void)TabCtrl_SetCurSel(tab, 1);
  RECT sel, next;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 1, &sel));
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 2, &next));
  ASSERT_EQ(next.left, sel.right);
  HBITMAP image = winplat::window_image(parent);
  ASSERT_NE(image, nullptr);
  // The selected tab reaches two pixels into its neighbours; its outer right line is the dark
  // shadow, over the tab beside it.
  EXPECT_EQ(pixel_of(image, 10 + sel.right + 1, 10 + (sel.top + sel.bottom) / 2), GetSysColor(COLOR_3DDKSHADOW));
  DeleteObject(image);
}

// The focused tab control marks its selected tab with the dotted focus rectangle inside the tab's
// edges, every other pixel of its lines, clear of the label's letters.
TEST_F(TabFixture, TheFocusedTabHasADottedFocusRectangle) {
  (void)TabCtrl_SetCurSel(tab, 0);
  ShowWindow(parent, SW_SHOW);
  SetFocus(tab);
  RECT sel;
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 0, &sel));
  HBITMAP image = winplat::window_image(parent);
  ASSERT_NE(image, nullptr);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // The tab's row across its middle: the label's ink and two marks of the focus rectangle's
  // sides; its top line of the focus rectangle: dots, not a solid line.
  int dots = 0, solid_run = 0, longest = 0;
  for (int x = sel.left + 2; x < sel.right - 2; ++x) {
    const bool marked = pixel_of(image, 10 + x, 10 + sel.top + 1) != face;
    dots += marked;
    solid_run = marked ? solid_run + 1 : 0;
    longest = std::max(longest, solid_run);
  }
  EXPECT_GT(dots, 4);
  EXPECT_EQ(longest, 1);
  DeleteObject(image);
}

// TCS_MULTILINE: tabs that do not fit take a second row, each row widened to the control's width,
// the selected tab's row next to the display area; choosing a tab in the other row brings its row
// there. Without the style the row runs on past the control's end.
TEST_F(TabFixture, MultilineTabsWrapIntoRowsWithTheSelectedRowInFront) {
  ShowWindow(tab, SW_HIDE);
  HWND multi = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | TCS_MULTILINE, 10, 10, 200, 150, parent,
                               reinterpret_cast<HMENU>(8), nullptr, nullptr);
  HWND single = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD, 10, 10, 200, 150, parent,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
  for (HWND t : {multi, single}) {
    SendMessageW(t, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    for (const char16_t* s : {u"General", u"Paper", u"Colour", u"Finishing", u"Watermark"}) {
      std::u16string text = s;
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text.data();
      (void)TabCtrl_InsertItem(t, TabCtrl_GetItemCount(t), &item);
    }
  }
  RECT last;
  (void)TabCtrl_GetItemRect(single, 4, &last);
  EXPECT_GT(last.right, 200);
  EXPECT_EQ(TabCtrl_GetRowCount(single), 1);

  ASSERT_EQ(TabCtrl_GetRowCount(multi), 2);
  std::vector<RECT> r(5);
  for (int i = 0; i < 5; ++i) (void)TabCtrl_GetItemRect(multi, i, &r[static_cast<size_t>(i)]);
  const LONG front = r[0].top;  // the first tab is selected: its row lies next to the display area
  std::vector<int> front_row, back_row;
  for (int i = 0; i < 5; ++i) (r[static_cast<size_t>(i)].top == front ? front_row : back_row).push_back(i);
  ASSERT_FALSE(back_row.empty());
  const RECT& back = r[static_cast<size_t>(back_row.front())];
  EXPECT_EQ(back.bottom, front);  // the rows lie one on the other
  for (const auto* row : {&front_row, &back_row}) {
    EXPECT_EQ(r[static_cast<size_t>(row->front())].left, r[0].left);
    EXPECT_EQ(r[static_cast<size_t>(row->back())].right, 200 - r[0].left);  // widened to the width
  }
  RECT area{0, 0, 200, 150};
  (void)TabCtrl_AdjustRect(multi, FALSE, &area);
  EXPECT_GE(area.top, r[0].bottom);  // the display area lies under both rows

  const int other = back_row.front();
  ASSERT_TRUE(tu::pick(multi, other));
  RECT now;
  (void)TabCtrl_GetItemRect(multi, other, &now);
  EXPECT_EQ(now.top, front);
  (void)TabCtrl_GetItemRect(multi, 0, &now);
  EXPECT_EQ(now.bottom, front);  // the first row went behind

  HBITMAP image = winplat::window_image(parent);
  ASSERT_NE(image, nullptr);
  storedpicture::ExpectSameAsStored(image, std::string(COMCTL32_TEST_DATA) + "/tabs_two_rows.png", "tabs_two_rows.png");
  DeleteObject(image);
}
