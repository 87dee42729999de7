// What a window procedure keeps behind its window goes with the window, however the window goes:
// destroyed, or taken without a message by the end of its thread. The standard controls keep
// their records so: a thread that ends with its controls leaves none of them behind (the leak
// checker of the sanitizer build, which runs as the test program ends, finds any left).
#include <windows.h>
#include <winplat/windowrecords.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

std::atomic<int> g_released{0};
void CountRelease(void* record) { g_released += *static_cast<int*>(record); }

// Runs work on a thread made as an application makes one, which then ends without destroying
// the windows it made; waits for its end, by which its windows are gone.
void OnAThreadThatEnds(const std::function<void()>& work) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<const std::function<void()>*>(p))();
        return 0;
      },
      const_cast<std::function<void()>*>(&work), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

HWND Popup() {
  return CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// A record kept with a window is released once when its thread ends; one let go is not.
TEST(WindowRecords, AThreadThatEndsReleasesWhatItsWindowsKept) {
  g_released = 0;
  int kept = 1, letGo = 100;
  HWND window = nullptr;
  OnAThreadThatEnds([&] {
    window = Popup();
    HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, window, nullptr, nullptr, nullptr);
    winplat::keep_with_window(child, &kept, CountRelease);
    winplat::keep_with_window(window, &letGo, CountRelease);
    winplat::let_go_with_window(window, &letGo);
  });
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(g_released.load(), 1);
}

// A window destroyed releases what is still kept with it once its procedure has had
// WM_NCDESTROY; nothing is kept for a handle that is no window.
TEST(WindowRecords, ADestroyedWindowReleasesWhatIsStillKept) {
  g_released = 0;
  int kept = 1;
  HWND window = Popup();
  ASSERT_NE(window, nullptr);
  winplat::keep_with_window(window, &kept, CountRelease);
  EXPECT_EQ(g_released.load(), 0);
  DestroyWindow(window);
  EXPECT_EQ(g_released.load(), 1);
  winplat::keep_with_window(window, &kept, CountRelease);  // gone: nothing kept, nothing released
  EXPECT_EQ(g_released.load(), 1);
}

// The standard controls made on a thread that ends, a dialog's among them: their records go with
// them.
TEST(WindowRecords, TheStandardControlsOfAThreadThatEndsLeaveNothing) {
  std::vector<HWND> made;
  OnAThreadThatEnds([&] {
    HWND parent = Popup();
    made.push_back(parent);
    for (const char16_t* cls : {u"Static", u"Button", u"Edit", u"ListBox", u"ScrollBar"})
      made.push_back(CreateWindowExW(0, cls, u"x", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent, nullptr, nullptr,
                                     nullptr));
    made.push_back(CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 50, 80, parent, nullptr,
                                   nullptr, nullptr));
    SendMessageW(made.back(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"an item"));
  });
  for (HWND h : made) {
    EXPECT_NE(h, nullptr);
    EXPECT_FALSE(IsWindow(h));
  }
}
