// Windows of two processes of one machine root: found by class and title, posted and sent to,
// WM_COPYDATA copied across, pointer-carrying messages refused, a dead process noticed.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kPosted = WM_USER + 2;
constexpr UINT kStall = WM_USER + 3;
constexpr UINT kDie = WM_USER + 4;
constexpr UINT kRename = WM_USER + 5;

// The helper program showing a window of class cls and title "Helper Window" in a fresh root.
class OtherProcess : public testing::Test {
 protected:
  void SetUp() override {
    const std::string to = root_.host("Tools/helper.exe");
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(FIXTURE_XPROCHELPER, to);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, (std::u16string(kClass) + u"-ready").c_str());
    std::u16string line =
        u"C:\\Tools\\helper.exe window " + std::u16string(kClass) + u" \"Helper Window\"" + extra_arguments();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(ready_, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    hwnd_ = FindWindowW(kClass, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  virtual std::u16string extra_arguments() const { return {}; }
  void TearDown() override {
    if (pi_.hProcess) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
      WaitForSingleObject(pi_.hProcess, 30000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    CloseHandle(ready_);
  }

  static constexpr const char16_t* kClass = u"RCHelperWindow";
  winplat::FreshRoot root_;
  PROCESS_INFORMATION pi_{};
  HANDLE ready_ = nullptr;
  HWND hwnd_ = nullptr;
};

// The same window without a title bar.
class OtherProcessPopup : public OtherProcess {
 protected:
  std::u16string extra_arguments() const override { return u" popup"; }
};

}  // namespace

TEST_F(OtherProcess, FindsItsWindowByClassAndTitle) {
  EXPECT_EQ(FindWindowW(u"rchelperwindow", u"helper window"), hwnd_) << "both compared without regard to case";
  EXPECT_EQ(FindWindowW(nullptr, u"Helper Window"), hwnd_);
  EXPECT_EQ(FindWindowExW(nullptr, nullptr, kClass, u"Helper Window"), hwnd_);
  EXPECT_EQ(FindWindowW(kClass, u"Another Title"), nullptr);
  EXPECT_EQ(FindWindowExW(nullptr, hwnd_, kClass, nullptr), nullptr) << "nothing after the only one";
  EXPECT_TRUE(IsWindow(hwnd_));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(hwnd_, &pid), 0u);
  EXPECT_EQ(pid, pi_.dwProcessId);
}

TEST_F(OtherProcess, PostsAndSendsIntegers) {
  HANDLE posted = CreateEventW(nullptr, TRUE, FALSE, (std::u16string(kClass) + u"-posted").c_str());
  EXPECT_TRUE(PostMessageW(hwnd_, kPosted, 7, 9));
  EXPECT_EQ(WaitForSingleObject(posted, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(posted);

  EXPECT_EQ(SendMessageW(hwnd_, kAdd, 12, 34), 12034);
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(hwnd_, kAdd, 5, 6, SMTO_NORMAL, 30000, &result), 0);
  EXPECT_EQ(result, 5006u);
}

TEST_F(OtherProcess, CopyDataArrivesIntact) {
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  COPYDATASTRUCT cds{42, static_cast<DWORD>(bytes.size()), bytes.data()};
  LRESULT sum = 42;
  for (unsigned char c : bytes) sum += c;
  EXPECT_EQ(SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), sum);
  COPYDATASTRUCT none{9, 0, nullptr};
  EXPECT_EQ(SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)), 9);
}

TEST_F(OtherProcess, MessagesCarryingPointersAreRefused) {
  WCHAR text[64] = u"x";
  COPYDATASTRUCT cds{1, 1, text};
  RECT r{};
  struct Case {
    const char* what;
    UINT msg;
    LPARAM lp;
  } cases[] = {
      {"WM_SETTEXT", WM_SETTEXT, reinterpret_cast<LPARAM>(text)},
      {"WM_GETTEXT", WM_GETTEXT, reinterpret_cast<LPARAM>(text)},
      {"WM_NCCALCSIZE", WM_NCCALCSIZE, reinterpret_cast<LPARAM>(&r)},
      {"WM_WINDOWPOSCHANGED", WM_WINDOWPOSCHANGED, reinterpret_cast<LPARAM>(&r)},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(hwnd_, c.msg, 64, c.lp, SMTO_NORMAL, 1000, &result), 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd_, c.msg, 64, c.lp)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
  }
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))) << "WM_COPYDATA is sent only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SendMessageW(hwnd_, kAdd, 1, 1), 1001) << "the window still answers";
}

TEST_F(OtherProcess, SendsNeverHang) {
  // A window that takes too long is given up at the time-out; a process that ends while it
  // handles the send is noticed at once, long before the time-out.
  struct Case {
    const char* what;
    UINT msg, timeout;
    DWORD error;
    std::chrono::milliseconds within;
  } cases[] = {
      {"stalled", kStall, 200, ERROR_TIMEOUT, std::chrono::milliseconds(1800)},
      {"ended", kDie, 60000, ERROR_INVALID_WINDOW_HANDLE, std::chrono::milliseconds(30000)},
  };
  for (const Case& c : cases) {
    DWORD_PTR result = 77;
    SetLastError(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutW(hwnd_, c.msg, 0, 0, SMTO_NORMAL, c.timeout, &result), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.within) << c.what;
    EXPECT_EQ(result, 0u) << c.what;
  }
  ASSERT_EQ(WaitForSingleObject(pi_.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  // Its window is gone for every later call.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(hwnd_, kAdd, 1, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(hwnd_, kPosted, 7, 9));
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
}

// Another process's window is read, not sent to: its title bar's text as it stands now,
// truncated to the buffer; a window without a title bar reads as empty.
TEST_F(OtherProcess, WindowTextIsItsTitleBars) {
  WCHAR text[64] = u"x";
  EXPECT_EQ(GetWindowTextLengthW(hwnd_), 13);
  EXPECT_EQ(GetWindowTextW(hwnd_, text, 64), 13);
  EXPECT_EQ(std::u16string(text), u"Helper Window");
  EXPECT_EQ(GetWindowTextW(hwnd_, text, 7), 6);
  EXPECT_EQ(std::u16string(text), u"Helper");
  EXPECT_EQ(SendMessageW(hwnd_, kRename, 0, 0), TRUE);
  EXPECT_EQ(GetWindowTextW(hwnd_, text, 64), 7);
  EXPECT_EQ(std::u16string(text), u"Renamed");
  EXPECT_EQ(GetWindowTextLengthW(hwnd_), 7);
}

TEST_F(OtherProcessPopup, WindowWithoutATitleBarReadsAsEmpty) {
  WCHAR text[64] = u"x";
  SetLastError(0);
  EXPECT_EQ(GetWindowTextW(hwnd_, text, 64), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(GetWindowTextLengthW(hwnd_), 0);
  EXPECT_EQ(GetLastError(), 0u) << "a live window, not a bad handle";
  EXPECT_EQ(FindWindowW(nullptr, u"Helper Window"), hwnd_) << "the list still knows its title";
}
