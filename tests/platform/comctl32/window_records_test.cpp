// The common controls made on a thread that ends go with it, and so do their states: the leak
// checker of the sanitizer build, which runs as the test program ends, finds any left.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

DWORD WINAPI MakeControlsAndEnd(LPVOID param) {
  auto* made = static_cast<std::vector<HWND>*>(param);
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  made->push_back(parent);
  for (const char16_t* cls : {PROGRESS_CLASSW, TRACKBAR_CLASSW, UPDOWN_CLASSW, WC_LISTVIEWW, WC_TABCONTROLW})
    made->push_back(CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 100, 40, parent, nullptr, nullptr, nullptr));
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = parent;
  tool.uId = reinterpret_cast<UINT_PTR>(made->at(1));
  tool.lpszText = const_cast<LPWSTR>(u"a tip");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  made->push_back(tip);
  return 0;
}

}  // namespace

TEST(WindowRecords, TheCommonControlsOfAThreadThatEndsLeaveNothing) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  std::vector<HWND> made;
  HANDLE thread = CreateThread(nullptr, 0, MakeControlsAndEnd, &made, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  CloseHandle(thread);
  ASSERT_EQ(made.size(), 7u);
  for (HWND h : made) {
    EXPECT_NE(h, nullptr);
    EXPECT_FALSE(IsWindow(h));
  }
}
