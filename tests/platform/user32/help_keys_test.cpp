// Asking for help: F1 sends WM_HELP to the focused control, which goes up to its parent; a right
// click or Shift+F10 sends WM_CONTEXTMENU; the mouse pointer follows the test user's hand.
#include <windows.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <vector>

#include "window_class.h"

namespace tu = winplat::testuser;

namespace {

// One recorded request. WM_HELP fills help and leaves lParam 0; WM_CONTEXTMENU leaves help zeroed
// and keeps the raw lParam with the screen point.
struct Seen {
  UINT msg;
  HELPINFO help;
  WPARAM wParam;
  LPARAM lParam;
};
// The window procedure has no access to the fixture, so both share this one list, which outlives
// each test.
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

LRESULT CALLBACK parent_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HELP) {
    // The structure behind lp belongs to the sender, so it is copied here rather than kept as a
    // pointer.
    seen().push_back({m, *reinterpret_cast<const HELPINFO*>(lp), wp, 0});
    return TRUE;
  }
  if (m == WM_CONTEXTMENU) {
    seen().push_back({m, {}, wp, lp});
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

struct HelpWindow : ::testing::Test {
  TestWindow window{u"HelpTestWindow", parent_proc, WS_OVERLAPPEDWINDOW, {100, 50, 400, 250}, u"help"};
  HWND parent = window.hwnd;
  // Must stay declared after window, since members are initialised in declaration order. The id 77
  // comes back as iCtrlId in the F1 test.
  HWND edit = window.add_child(u"EDIT", 0, {10, 10, 110, 30}, 77);
  void SetUp() override {
    ASSERT_TRUE(parent && edit);
    seen().clear();
  }
};

TEST_F(HelpWindow, F1AsksTheFocusedControlsParentForHelp) {
  SetFocus(edit);
  ASSERT_TRUE(tu::press_key(VK_F1));
  // Stops the test before seen()[0] is read from an empty list, and shows that one key press asks
  // once.
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].help.cbSize, sizeof(HELPINFO));
  EXPECT_EQ(seen()[0].help.iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(seen()[0].help.iCtrlId, 77);
  EXPECT_EQ(seen()[0].help.hItemHandle, edit);
  EXPECT_EQ(tu::text(edit), u"");  // F1 types nothing
}

TEST_F(HelpWindow, RightClickAndShiftF10AskForTheContextMenu) {
  ASSERT_TRUE(tu::right_click(edit));
  SetFocus(edit);
  ASSERT_TRUE(tu::press_key(VK_F10, true));
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].msg, static_cast<UINT>(WM_CONTEXTMENU));
  EXPECT_EQ(reinterpret_cast<HWND>(seen()[0].wParam), edit);
  // The right click gives the screen point under the pointer, which is where the hand went.
  POINT pointer{};
  ASSERT_TRUE(GetCursorPos(&pointer));
  // Each half of lParam is a signed 16-bit coordinate; without the cast, -1 would read as 65535.
  EXPECT_EQ(static_cast<short>(LOWORD(seen()[0].lParam)), pointer.x);
  EXPECT_EQ(static_cast<short>(HIWORD(seen()[0].lParam)), pointer.y);
  RECT r;
  GetWindowRect(edit, &r);
  EXPECT_TRUE(PtInRect(&r, pointer));
  // From the keyboard the point is (-1, -1).
  EXPECT_EQ(seen()[1].lParam, static_cast<LPARAM>(-1));
}

TEST_F(HelpWindow, AGreyedCloseItemRefusesTheCloseButton) {
  HMENU menu = GetSystemMenu(parent, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(edit, FALSE), nullptr);  // a child has none
  // EnableMenuItem returns the item's previous state, or -1 when the menu has no such item, as
  // with 0x1234 below.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_FALSE(tu::close(parent));
  SendMessageW(parent, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(parent));
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  // With the item enabled again, DefWindowProcW turns SC_CLOSE into WM_CLOSE, whose default
  // handling destroys the window.
  SendMessageW(parent, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(parent));
}

TEST(CursorPosition, StaysOnTheScreen) {
  ASSERT_TRUE(SetCursorPos(30, 40));
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  // Each axis is clamped separately: -5 becomes 0 and 5000 the last row, so the screen must be at
  // most 5000 pixels high.
  ASSERT_TRUE(SetCursorPos(-5, 5000));
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, GetSystemMetrics(SM_CYSCREEN) - 1);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace
