// The status programs' own controls, driven by the test user's mouse on the platform clock: the
// link, the picture button and the printer list with links.
#include <afxcmn.h>
#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/shell.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hyperlinkstatic.h"
#include "listctrllink.h"
#include "picturebutton.h"
#include "status_library.h"

namespace tu = winplat::testuser;

namespace {

constexpr COLORREF kHostColour = RGB(0, 128, 0);
const RECT kHostPlace{100, 100, 500, 400};

// The dialog the controls sit in: it answers WM_GETFONT and notes what its controls tell it.
class Host : public CWnd {
 public:
  HFONT font = nullptr;
  std::vector<WPARAM> link_clicks;
  std::vector<int> clicked_buttons;

 protected:
  afx_msg LRESULT OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(font); }
  afx_msg LRESULT OnLinkClick(WPARAM row, LPARAM) {
    link_clicks.push_back(row);
    return 0;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) clicked_buttons.push_back(LOWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Host, CWnd)
  ON_MESSAGE(WM_GETFONT, OnGetFont)
  ON_MESSAGE(WM_SM_LINK_CLICK, OnLinkClick)
END_MESSAGE_MAP()

// Runs the thread's messages as the class library's loop does: each one offered to the
// PreTranslateMessage of its window and the window's parents first.
void pump_with_pretranslate() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    bool taken = false;
    for (HWND h = m.hwnd; h && !taken; h = GetParent(h))
      if (CWnd* w = CWnd::FromHandlePermanent(h)) taken = w->PreTranslateMessage(&m) != FALSE;
    if (taken) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  tu::pump();
}

class StatusControls : public StatusLibraryTest {
 protected:
  void SetUp() override {
    StatusLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    background_ = CreateSolidBrush(kHostColour);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = background_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"StatusControlHost";
    RegisterClassExW(&wc);
    host_.font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    ASSERT_TRUE(host_.CreateEx(0, u"StatusControlHost", u"Host", WS_POPUP | WS_VISIBLE, kHostPlace.left,
                               kHostPlace.top, kHostPlace.right - kHostPlace.left,
                               kHostPlace.bottom - kHostPlace.top, nullptr, nullptr));
    winplat::clear_opened_addresses();
  }
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
    UnregisterClassW(u"StatusControlHost", GetModuleHandleW(nullptr));
    DeleteObject(background_);
    DeleteObject(host_.font);
    StatusLibraryTest::TearDown();
  }

  HWND Child(LPCWSTR cls, LPCWSTR text, DWORD style, RECT r, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, host_.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           nullptr, nullptr);
  }
  // A point of a control in screen coordinates.
  static POINT At(HWND control, int x, int y) {
    POINT p{x, y};
    ClientToScreen(control, &p);
    return p;
  }
  static POINT Centre(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    return At(control, r.right / 2, r.bottom / 2);
  }
  static bool Click(POINT p) { return tu::mouse_move(p) && tu::mouse_press(p) && tu::mouse_release(p); }

  HBRUSH background_ = nullptr;
  Host host_;
};

// ---- the link ---------------------------------------------------------------------------------

TEST_F(StatusControls, LinkShowsTheHandOnlyOverItsTextAndOpensItsTarget) {
  CHyperlinkStatic link;
  HWND h = Child(u"STATIC", u"www.example.com", SS_LEFT, RECT{10, 10, 310, 40}, 1024);
  ASSERT_TRUE(link.SubclassWindow(h));
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY);  // else the mouse would pass through it
  EXPECT_EQ(std::u16string(link.GetLinkText()), u"www.example.com");
  link.SetLinkTarget(u"http://www.example.com/support");
  UpdateWindow(host_.m_hWnd);  // the link's font is made at its first paint

  // The text's size in the link's font, measured here on its own: the parent's font, underlined,
  // 12 pixels high.
  LOGFONTW lf{};
  GetObjectW(host_.font, sizeof lf, &lf);
  lf.lfUnderline = TRUE;
  lf.lfHeight = -12;
  HFONT f = CreateFontIndirectW(&lf);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE text{};
  GetTextExtentPoint32W(dc, u"www.example.com", 15, &text);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(f);
  ASSERT_GT(text.cx, 40);

  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND), arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(hand, arrow);
  const struct {
    int x, y;
    HCURSOR cursor;
  } points[] = {{2, 2, hand}, {text.cx - 1, text.cy - 1, hand}, {text.cx + 1, 2, arrow}, {2, text.cy + 2, arrow},
                {text.cx - 2, 5, hand}};
  ASSERT_TRUE(tu::mouse_move(At(h, 1, 1)));  // the first move only asks to hear of the leave
  for (const auto& p : points) {
    ASSERT_TRUE(tu::mouse_move(At(h, p.x, p.y)));
    EXPECT_EQ(GetCursor(), p.cursor) << p.x << "," << p.y;
  }
  // Leaving sets the arrow.
  tu::mouse_move(POINT{kHostPlace.left + 5, kHostPlace.bottom - 5});
  tu::mouse_move(POINT{kHostPlace.left + 6, kHostPlace.bottom - 5});
  tu::pump();
  EXPECT_EQ(GetCursor(), arrow);

  // A click beside the text opens nothing; on the text, the target.
  ASSERT_TRUE(Click(At(h, text.cx + 10, 3)));
  EXPECT_TRUE(winplat::opened_addresses().empty());
  ASSERT_TRUE(Click(At(h, text.cx / 2, text.cy / 2)));
  EXPECT_EQ(winplat::opened_addresses(), std::vector<std::u16string>{u"http://www.example.com/support"});
}

TEST_F(StatusControls, LinkWithoutParentFontNeverReacts) {
  host_.font = nullptr;
  CHyperlinkStatic link;
  HWND h = Child(u"STATIC", u"www.example.com", SS_LEFT, RECT{10, 10, 310, 40}, 1024);
  ASSERT_TRUE(link.SubclassWindow(h));
  link.SetLinkTarget(u"http://www.example.com/");
  UpdateWindow(host_.m_hWnd);
  ASSERT_TRUE(tu::mouse_move(At(h, 1, 1)));
  ASSERT_TRUE(tu::mouse_move(At(h, 3, 3)));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  ASSERT_TRUE(Click(At(h, 3, 3)));
  EXPECT_TRUE(winplat::opened_addresses().empty());
  host_.font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));  // TearDown deletes it harmlessly
}

// ---- the picture button -----------------------------------------------------------------------

// Expects the button to show the bitmap: every pixel the bitmap's, except those of its
// top-left colour, which show the host's background.
void ExpectShows(HWND button, HMODULE lib, UINT bitmap_id) {
  SCOPED_TRACE("bitmap " + std::to_string(bitmap_id));
  HWND top = GetParent(button);
  HBITMAP shot = winplat::window_image(top);
  ASSERT_NE(shot, nullptr);
  HBITMAP want = LoadBitmapW(lib, MAKEINTRESOURCEW(bitmap_id));
  ASSERT_NE(want, nullptr);
  BITMAP bm{};
  GetObjectW(want, sizeof bm, &bm);
  RECT r;
  GetWindowRect(button, &r);
  RECT t;
  GetWindowRect(top, &t);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(a, shot), ob = SelectObject(b, want);
  const COLORREF key = GetPixel(b, 0, 0);
  int wrong = 0;
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      const COLORREF src = GetPixel(b, x, y);
      const COLORREF expect = src == key ? kHostColour : src;
      if (GetPixel(a, r.left - t.left + x, r.top - t.top + y) != expect) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  SelectObject(a, oa);
  SelectObject(b, ob);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(want);
  DeleteObject(shot);
}

TEST_F(StatusControls, PictureButtonFollowsHoverPressDragOffFocusAndDisabling) {
  CPictureButton ok, close;
  HWND a = Child(u"BUTTON", u"", BS_PUSHBUTTON | WS_TABSTOP, RECT{20, 60, 30, 70}, 1004);
  HWND b = Child(u"BUTTON", u"", BS_PUSHBUTTON | WS_TABSTOP, RECT{150, 60, 160, 70}, 1128);
  ASSERT_TRUE(ok.SubclassWindow(a));
  ASSERT_TRUE(close.SubclassWindow(b));
  EXPECT_EQ(GetWindowLongW(a, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  ok.SetBitmaps(140, 142, 141);
  close.SetBitmaps(158, 157, 157);
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right - r.left, 75);  // the normal bitmap's size
  EXPECT_EQ(r.bottom - r.top, 23);
  ExpectShows(a, lib_, 140);
  ExpectShows(b, lib_, 158);

  // Resting on it: the hover bitmap after the system's hover notice.
  ASSERT_TRUE(tu::mouse_move(Centre(a)));
  tu::pump();
  EXPECT_FALSE(ok.IsHover());
  winplat::advance_clock(1);
  tu::pump();
  EXPECT_TRUE(ok.IsHover());
  ExpectShows(a, lib_, 141);

  // Pressed, then dragged off: the pressed bitmap stays until the button comes up.
  ASSERT_TRUE(tu::mouse_press(Centre(a)));
  ExpectShows(a, lib_, 142);
  ASSERT_TRUE(tu::mouse_move(At(a, 200, 100)));
  tu::pump();
  EXPECT_TRUE(ok.IsPressed());
  ExpectShows(a, lib_, 142);
  ASSERT_TRUE(tu::mouse_release(At(a, 200, 100)));
  ASSERT_TRUE(tu::mouse_move(At(a, 202, 100)));  // the pointer goes on, away from the button
  tu::pump();
  EXPECT_FALSE(ok.IsPressed());
  EXPECT_TRUE(ok.IsSelected());  // it keeps the focus
  EXPECT_TRUE(host_.clicked_buttons.empty());  // let go beside it: no click
  ExpectShows(a, lib_, 140);

  // The other button, without the focus, shows its hover bitmap; a click on it takes the focus,
  // and the first one is no longer selected.
  ASSERT_TRUE(tu::mouse_move(Centre(b)));
  winplat::advance_clock(1);
  tu::pump();
  ExpectShows(b, lib_, 157);
  ASSERT_TRUE(tu::mouse_press(Centre(b)));
  ASSERT_TRUE(tu::mouse_release(Centre(b)));
  tu::pump();
  EXPECT_EQ(host_.clicked_buttons, std::vector<int>{1128});
  EXPECT_FALSE(ok.IsSelected());
  EXPECT_TRUE(close.IsSelected());
  ExpectShows(a, lib_, 140);

  // Disabled: the disabled bitmap (the normal one), and no state survives.
  ok.EnableWindow(FALSE);
  tu::pump();
  ExpectShows(a, lib_, 140);
  EXPECT_FALSE(ok.IsHover());
  EXPECT_FALSE(ok.IsPressed());
}

TEST_F(StatusControls, PictureButtonWithoutBitmapsPaintsNothingAndStillClicks) {
  CPictureButton bare;
  HWND h = Child(u"BUTTON", u"", BS_PUSHBUTTON, RECT{20, 60, 60, 90}, 1017);
  ASSERT_TRUE(bare.SubclassWindow(h));
  tu::pump();
  HBITMAP shot = winplat::window_image(host_.m_hWnd);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  int other = 0;
  for (int y = 60; y < 90; ++y)
    for (int x = 20; x < 60; ++x) other += GetPixel(dc, x, y) != kHostColour;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(bare.DrawnBitmapId(), 0u);
  ASSERT_TRUE(Click(Centre(h)));
  EXPECT_EQ(host_.clicked_buttons, std::vector<int>{1017});
}

// ---- the printer list -------------------------------------------------------------------------

class PrinterList : public StatusControls {
 protected:
  void SetUp() override {
    StatusControls::SetUp();
    HWND h = Child(WC_LISTVIEWW, u"", LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL, RECT{10, 100, 370, 280}, 1001);
    ASSERT_TRUE(list_.SubclassWindow(h));
    list_.InsertColumn(0, u"Printer", LVCFMT_LEFT, 140);
    list_.InsertColumn(1, u"Status", LVCFMT_LEFT, 120);
    list_.InsertColumn(2, u"Port", LVCFMT_LEFT, 80);
    const struct {
      const char16_t* name;
      int link;
    } rows[] = {{u"Office", 1}, {u"Plain", 0}, {u"A printer with a very long name indeed", 1}, {u"Orphan", 1}};
    for (int i = 0; i < 4; ++i) {
      list_.InsertItem(i, rows[i].name);
      list_.SetItemText(i, 1, u"Ready");
      list_.SetItemText(i, 2, u"USB001");
      records_[i] = LinkRowData{};
      records_[i].linkFlag = rows[i].link;
      if (i < 3) list_.SetItemData(i, reinterpret_cast<DWORD_PTR>(&records_[i]));  // the last has none
    }
    list_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), TRUE);
    tu::pump();  // drawn once: the link rectangles are known
  }
  POINT RowPoint(int row, int x) {
    RECT r{};
    list_.GetItemRect(row, &r, LVIR_BOUNDS);
    return At(list_.m_hWnd, r.left + x, (r.top + r.bottom) / 2);
  }
  CListCtrlLink list_;
  LinkRowData records_[4];
};

TEST_F(PrinterList, ClicksOnALinkTellTheParentAndPlainRowsOnlyTakeTheFocus) {
  // The link rectangle: the text's width on a short name, the whole first column on a long one.
  EXPECT_GT(records_[0].linkRect.right - records_[0].linkRect.left, 10);
  EXPECT_LT(records_[0].linkRect.right - records_[0].linkRect.left, 140);
  EXPECT_EQ(records_[2].linkRect.right - records_[2].linkRect.left, 140);

  ASSERT_TRUE(Click(RowPoint(0, 5)));
  EXPECT_EQ(host_.link_clicks, std::vector<WPARAM>{0});
  EXPECT_TRUE(list_.WasClicked());
  EXPECT_EQ(list_.ClickedRow(), 0);
  EXPECT_EQ(list_.GetSelectedCount(), 0u);  // a click does not select

  // The hand only over a link.
  ASSERT_TRUE(tu::mouse_move(RowPoint(0, 4)));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));

  host_.link_clicks.clear();
  const struct {
    int row, x;
    bool opens;
  } clicks[] = {
      {1, 5, false},    // a plain row
      {0, 130, false},  // beside a short link's text
      {2, 135, true},   // right of a long link's visible text, still in its column
      {2, 200, false},  // the second column
      {3, 5, false},    // a row without a record
  };
  for (const auto& c : clicks) {
    host_.link_clicks.clear();
    ASSERT_TRUE(Click(RowPoint(c.row, c.x)));
    EXPECT_EQ(host_.link_clicks.size(), c.opens ? 1u : 0u) << "row " << c.row << " x " << c.x;
    EXPECT_TRUE(list_.GetItemState(c.row, LVIS_FOCUSED) & LVIS_FOCUSED) << "row " << c.row;
  }
}

TEST_F(PrinterList, EnterAndSpaceOpenTheFocusedLinkRow) {
  ASSERT_TRUE(Click(RowPoint(1, 5)));  // a plain row takes the focus
  for (UINT key : {VK_RETURN, VK_SPACE}) {
    PostMessageW(list_.m_hWnd, WM_KEYDOWN, key, 0);
    pump_with_pretranslate();
  }
  EXPECT_TRUE(host_.link_clicks.empty());
  list_.SetItemState(1, 0, LVIS_FOCUSED);
  list_.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
  for (UINT key : {VK_RETURN, VK_SPACE}) {
    PostMessageW(list_.m_hWnd, WM_KEYDOWN, key, 0);
    pump_with_pretranslate();
  }
  EXPECT_EQ(host_.link_clicks, (std::vector<WPARAM>{2, 2}));
}

TEST_F(PrinterList, RowsOutsideTheListOrWithoutRecordOpenNothing) {
  for (int row : {-1, 4, 1000, 3, 1}) list_.OpenLink(row);
  EXPECT_TRUE(host_.link_clicks.empty());
  list_.OpenLink(0);
  EXPECT_EQ(host_.link_clicks, std::vector<WPARAM>{0});
}

TEST_F(PrinterList, RowsAreTheFontHeightPlusFour) {
  const struct {
    int height, row;
  } fonts[] = {{-11, 15}, {-20, 24}, {16, 20}};
  for (const auto& f : fonts) {
    HFONT font = CreateFontW(f.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    list_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    RECT r{};
    ASSERT_TRUE(list_.GetItemRect(0, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.bottom - r.top, f.row) << "font height " << f.height;
    list_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
    DeleteObject(font);
  }
}

}  // namespace
