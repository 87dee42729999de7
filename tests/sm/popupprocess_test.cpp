// The status pop-up as a program: one window per printer name (shared printers' names too),
// closed or refreshed by the monitor's message as it was started, closed by its buttons with
// ShowDlgAgain written, deaf to Enter, Escape and Space, and ending at once without its
// libraries.
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "monitor.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

constexpr const char16_t* kFolder = u"C:\\Windows\\System32\\Tavrel\\rc8800\\";
const std::u16string kPopupPath = std::u16string(kFolder) + u"rc8800gdisd.exe";
constexpr const char16_t* kShared = u"\\\\server\\Tavrel RC8800 Series";

class PopupProcess : public StatusTest {
 protected:
  PopupProcess() : StatusTest(true) {}
  void TearDown() override {
    for (HANDLE p : processes_) {
      TerminateProcess(p, 1);
      CloseHandle(p);
    }
  }

  HANDLE Start(const std::u16string& printer) {
    HANDLE p = StartProgram(kPopupPath, printer);
    if (p) processes_.push_back(p);
    return p;
  }

  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Sleep(50);
    }
    return false;
  }

  static std::u16string Title(const std::u16string& printer) { return printer + u" - Printer Status"; }
  static int Windows(const std::u16string& printer) {
    int n = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, kPopupClass, Title(printer).c_str()); w;
         w = FindWindowExW(nullptr, w, kPopupClass, Title(printer).c_str()))
      ++n;
    return n;
  }
  // Starts the pop-up and waits for its window.
  HWND Open(const std::u16string& printer) {
    EXPECT_NE(Start(printer), nullptr);
    HWND w = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (w = FindWindowW(kPopupClass, Title(printer).c_str())) != nullptr; }));
    return w;
  }
  static bool Ended(HANDLE p) { return WaitForSingleObject(p, 20000) == WAIT_OBJECT_0; }

  std::vector<HANDLE> processes_;
};

TEST_F(PopupProcess, OneWindowPerPrinterNameSharedPrintersIncluded) {
  WriteStatusKey(kPrinter, keys::kStatus, u"240");
  WriteStatusKey(kShared, keys::kStatus, u"240");
  for (const std::u16string& name : {std::u16string(kPrinter), std::u16string(kShared)}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    ASSERT_NE(Open(name), nullptr);
    // A second start for the same printer ends by itself and leaves the one window.
    HANDLE second = Start(name);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Ended(second));
    EXPECT_EQ(Windows(name), 1);
  }
  // Two names: two windows, each titled with its own name.
  EXPECT_EQ(Windows(kPrinter), 1);
  EXPECT_EQ(Windows(kShared), 1);
  // An empty command line ends at once without a window.
  HANDLE empty = Start(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(Ended(empty));
  EXPECT_EQ(GetPrivateProfileIntW(kPrinter, keys::kShowDlgAgain, 7, g_szStatusIniFile), 7u);
}

TEST_F(PopupProcess, TheMonitorsCloseRequestClosesAnAutomaticPopupAndRefreshesARequestedOne) {
  struct Case {
    const char16_t* runMode;  // nullptr: no RunMode
    WPARAM wParam;
    bool closes;
  } cases[] = {{u"0", 0, true}, {nullptr, 0, true}, {u"1", 0, false}, {u"1", 1, true}, {u"0", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("RunMode ") + (c.runMode ? char(c.runMode[0]) : '-') + " wParam " +
                 std::to_string(c.wParam));
    WritePrivateProfileStringW(kPrinter, nullptr, nullptr, g_szStatusIniFile);
    WriteStatusKey(kPrinter, keys::kStatus, u"240");
    if (c.runMode) WriteStatusKey(kPrinter, keys::kRunMode, c.runMode);
    HWND w = Open(kPrinter);
    ASSERT_NE(w, nullptr);
    HANDLE p = processes_.back();
    ASSERT_TRUE(PostMessageW(w, WM_SD_CLOSE, c.wParam, 0));
    if (c.closes) {
      EXPECT_TRUE(Ended(p));
      EXPECT_EQ(Windows(kPrinter), 0);
    } else {
      // Still there after the request and after a status change it answers.
      ASSERT_TRUE(PostMessageW(w, WM_SD_STATUS_CHANGE, 0, 0));
      EXPECT_EQ(WaitForSingleObject(p, 500), static_cast<DWORD>(WAIT_TIMEOUT));
      EXPECT_TRUE(IsWindow(w));
      ASSERT_TRUE(PostMessageW(w, WM_SD_CLOSE, 1, 0));
      EXPECT_TRUE(Ended(p));
    }
    // The monitor's requests write nothing.
    EXPECT_EQ(Key(keys::kShowDlgAgain), u"<none>");
  }
}

TEST_F(PopupProcess, ItsCloseButtonsWriteShowDlgAgainAndKeysDoNothing) {
  for (int button : {1016, 1113}) {
    SCOPED_TRACE(button);
    WritePrivateProfileStringW(kPrinter, nullptr, nullptr, g_szStatusIniFile);
    WriteStatusKey(kPrinter, keys::kStatus, u"240");
    HWND w = Open(kPrinter);
    ASSERT_NE(w, nullptr);
    HANDLE p = processes_.back();
    for (UINT key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
      PostMessageW(w, WM_KEYDOWN, key, 1);
      PostMessageW(w, WM_KEYUP, key, 0xC0000001);
    }
    EXPECT_EQ(WaitForSingleObject(p, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "a key closed the pop-up";
    // The minimise button and the spare button leave it open too.
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(1017, BN_CLICKED), 0);
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(1015, BN_CLICKED), 0);
    EXPECT_EQ(WaitForSingleObject(p, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(Key(keys::kShowDlgAgain), u"<none>");

    ASSERT_TRUE(PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0));
    // By the time the window is gone, the key is written.
    ASSERT_TRUE(WaitFor([&] { return Windows(kPrinter) == 0; }));
    EXPECT_EQ(Key(keys::kShowDlgAgain), u"1");
    EXPECT_TRUE(Ended(p));
  }
}

TEST_F(PopupProcess, WithoutItsLibrariesItEndsAndWritesNothing) {
  for (const char16_t* library : {u"rc8800gdismgifrc.dll", LanguageLibraryName(GetUserDefaultLangID())}) {
    SCOPED_TRACE(std::string(library, library + std::char_traits<char16_t>::length(library)));
    const std::u16string path = std::u16string(kFolder) + library;
    const std::u16string away = path + u".away";
    ASSERT_TRUE(MoveFileW(path.c_str(), away.c_str()));
    HANDLE p = Start(kPrinter);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Ended(p));
    EXPECT_EQ(Windows(kPrinter), 0);
    EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES) << "something was written";
    ASSERT_TRUE(MoveFileW(away.c_str(), path.c_str()));
  }
}

}  // namespace
