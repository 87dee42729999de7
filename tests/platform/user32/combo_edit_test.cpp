#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A WM_NCDESTROY sent to a drop-down combo box from outside takes its record away while its edit
// lives on: the edit stays an edit, answered by its own class procedure, which also frees its
// record when the window goes (the leak checker sees it otherwise).
TEST(ComboEdit, AnEditWhoseComboLostItsRecordIsStillAnEdit) {
  HWND parent = CreateWindowExW(0, u"Static", u"P", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 150, 120, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  HWND edit = FindWindowExW(combo, nullptr, u"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  const LRESULT limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
  ASSERT_NE(limit, 0);
  SendMessageW(combo, WM_NCDESTROY, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), limit);
  EXPECT_TRUE(SetWindowTextW(edit, u"still typed"));
  EXPECT_EQ(GetWindowTextLengthW(edit), 11);
  DestroyWindow(parent);
}

}  // namespace
