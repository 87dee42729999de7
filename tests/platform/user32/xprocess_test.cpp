// Windows of two processes of one machine root: found by class and title, posted and sent to,
// WM_COPYDATA copied across, pointer-carrying messages refused (also when written straight to
// the message socket), a dead process noticed, a window's picture written on request.
#include <windows.h>
#include <winplat/gdi.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kPosted = WM_USER + 2;
constexpr UINT kStall = WM_USER + 3;
constexpr UINT kDie = WM_USER + 4;
constexpr UINT kRename = WM_USER + 5;
constexpr UINT kShrink = WM_USER + 6;  // the helper's window takes the size 0 x 0
constexpr UINT kShape = WM_USER + 7;   // width | height << 16 | visible << 32 of its window rectangle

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

// A request and its answer as they cross a process's message socket (abstract socket
// "winplat-windows-<pid>"): what anyone who connects may write.
#pragma pack(push, 1)
struct RawRequest {
  uint32_t magic = 0x57584D53;
  uint32_t kind;  // 1 post, 2 send
  uint64_t hwnd;
  uint32_t msg;
  uint32_t timeout_ms = 5000;
  uint64_t wp;
  int64_t lp;
  uint64_t copy_tag = 0;
  uint32_t copy_size = 0;
  uint32_t reserved = 0;
};
struct RawReply {
  uint32_t magic;
  uint32_t error;
  int64_t result;
};
#pragma pack(pop)
static_assert(sizeof(RawRequest) == 56 && offsetof(RawRequest, msg) == 16 && offsetof(RawRequest, copy_size) == 48);
static_assert(sizeof(RawReply) == 16 && offsetof(RawReply, result) == 8);

// Writes the request and data to process pid's socket; false when no whole answer comes back.
bool raw_request(DWORD pid, const RawRequest& rq, const std::string& data, RawReply* rp) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = "winplat-windows-" + std::to_string(pid);
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  std::string bytes(reinterpret_cast<const char*>(&rq), sizeof rq);
  bytes += data;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0 &&
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  size_t got = 0;
  for (ssize_t k; ok && got < sizeof *rp && (k = ::recv(fd, reinterpret_cast<char*>(rp) + got, sizeof *rp - got, 0)) > 0;)
    got += static_cast<size_t>(k);
  ::close(fd);
  return ok && got == sizeof *rp;
}

// The same window without a title bar.
class OtherProcessPopup : public OtherProcess {
 protected:
  std::u16string extra_arguments() const override { return u" popup"; }
};

// The window, and a message-only window of the same class and title made after it.
class OtherProcessWithPostbox : public OtherProcess {
 protected:
  std::u16string extra_arguments() const override { return u" overlapped postbox"; }
};

// The window without a title bar, in a process started with a folder for window pictures.
class OtherProcessPictured : public OtherProcessPopup {
 protected:
  void SetUp() override {
    folder_ = root_.host("pictures");
    setenv(winplat::kWindowImagesEnvVar, folder_.c_str(), 1);
    OtherProcessPopup::SetUp();
    unsetenv(winplat::kWindowImagesEnvVar);
  }
  DWORD_PTR Request(WPARAM size = 0) const {
    DWORD_PTR result = 99;
    EXPECT_NE(SendMessageTimeoutW(hwnd_, winplat::kWindowImageRequest, size, 0, SMTO_NORMAL, 30000, &result), 0);
    return result;
  }
  // The picture the last request wrote, or null.
  HBITMAP Written() const {
    std::ifstream in(winplat::window_image_file(folder_, hwnd_), std::ios::binary);
    const std::vector<char> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return winplat::bitmap_from_bmp(bmp.data(), bmp.size(), true);
  }
  std::string folder_;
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

// Another process's message-only window is found only by a search of the message-only windows,
// as this process's own are, and takes messages all the same; the top-level window of the same
// class and title is found by every other search, and not by that one.
TEST_F(OtherProcessWithPostbox, ItsMessageOnlyWindowIsFoundOnlyAmongThem) {
  HWND postbox = FindWindowExW(HWND_MESSAGE, nullptr, kClass, u"Helper Window");
  ASSERT_NE(postbox, nullptr);
  EXPECT_NE(postbox, hwnd_);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, postbox, kClass, nullptr), nullptr);
  EXPECT_EQ(FindWindowW(kClass, u"Helper Window"), hwnd_);
  EXPECT_EQ(FindWindowExW(nullptr, hwnd_, kClass, nullptr), nullptr);
  char16_t title[32] = {};
  EXPECT_EQ(GetWindowTextW(hwnd_, title, 32), 13) << "the window with the title bar";
  EXPECT_EQ(SendMessageW(postbox, kAdd, 4, 5), 4005);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(postbox, &pid), 0u);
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
      {"SBM_GETRANGE", 0x00E3, reinterpret_cast<LPARAM>(&r)},
      {"SBM_SETSCROLLINFO", 0x00E9, reinterpret_cast<LPARAM>(&r)},
      {"SBM_GETSCROLLINFO", 0x00EA, reinterpret_cast<LPARAM>(&r)},
      {"EM_SETTABSTOPS", 0x00CB, reinterpret_cast<LPARAM>(&r)},
      {"CB_GETCOMBOBOXINFO", 0x0164, reinterpret_cast<LPARAM>(&r)},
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

// Whoever writes to the socket is held to what a sender of ours may ask: no message whose
// parameter is an address, no posted WM_COPYDATA, no request of an unknown kind, no data with
// a message that takes none. The window lives on, its title untouched.
TEST_F(OtherProcess, RequestsWrittenToTheSocketAreCheckedByTheReceiver) {
  const uint64_t h = reinterpret_cast<uintptr_t>(hwnd_);
  struct Case {
    const char* what;
    uint32_t kind;
    UINT msg;
    uint64_t wp;
    int64_t lp;
    std::string data;
    DWORD error;
  } cases[] = {
      {"WM_GETTEXT to an address of the writer's choice", 2, WM_GETTEXT, 64, 0x10000, "", ERROR_ACCESS_DENIED},
      {"WM_SETTEXT from an address", 2, WM_SETTEXT, 0, 0x10000, "", ERROR_ACCESS_DENIED},
      {"posted WM_GETTEXT", 1, WM_GETTEXT, 64, 0x10000, "", ERROR_ACCESS_DENIED},
      {"posted WM_COPYDATA", 1, WM_COPYDATA, 0, 0, "abc", ERROR_ACCESS_DENIED},
      {"a request of an unknown kind", 7, kAdd, 1, 2, "", ERROR_INVALID_PARAMETER},
      {"data with a message that takes none", 2, kAdd, 1, 2, "abcd", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    RawRequest rq;
    rq.kind = c.kind;
    rq.hwnd = h;
    rq.msg = c.msg;
    rq.wp = c.wp;
    rq.lp = c.lp;
    rq.copy_size = static_cast<uint32_t>(c.data.size());
    RawReply rp{};
    ASSERT_TRUE(raw_request(pi_.dwProcessId, rq, c.data, &rp)) << c.what;
    EXPECT_EQ(rp.error, c.error) << c.what;
    ASSERT_EQ(SendMessageW(hwnd_, kAdd, 2, 3), 2003) << c.what << ": the window still answers";
  }
  WCHAR text[64] = u"";
  EXPECT_EQ(GetWindowTextW(hwnd_, text, 64), 13);
  EXPECT_EQ(std::u16string(text), u"Helper Window");

  // A well-formed WM_COPYDATA written the same way is delivered with its bytes.
  RawRequest rq;
  rq.kind = 2;
  rq.hwnd = h;
  rq.msg = WM_COPYDATA;
  rq.wp = 0;
  rq.lp = 0x10000;  // ignored: the receiver points lParam at its own copy
  rq.copy_tag = 5;
  rq.copy_size = 3;
  RawReply rp{};
  ASSERT_TRUE(raw_request(pi_.dwProcessId, rq, "\x01\x02\x03", &rp));
  EXPECT_EQ(rp.error, 0u);
  EXPECT_EQ(rp.result, 5 + 1 + 2 + 3);
}

// A process of another machine root is not heard at all; one of the window's own root is.
TEST_F(OtherProcess, RequestsComeOnlyFromProcessesOfTheSameRoot) {
  auto run_raw_sender = [this](const winplat::FreshRoot& root) -> DWORD {
    const std::string to = root.host("Tools/sender.exe");
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(FIXTURE_XPROCHELPER, to, fs::copy_options::overwrite_existing);
    std::string args = "C:\\Tools\\sender.exe raw-send " + std::to_string(pi_.dwProcessId) + " " +
                       std::to_string(reinterpret_cast<uintptr_t>(hwnd_));
    std::u16string line(args.begin(), args.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1000;
    DWORD code = 1001;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
  };
  EXPECT_EQ(run_raw_sender(root_), 0u) << "a process of the same root is answered";
  {
    winplat::FreshRoot other;
    EXPECT_EQ(run_raw_sender(other), 3u) << "a process of another root is refused without an answer";
  }
  winplat::set_machine_root(root_.path());  // back in the window's root
  EXPECT_EQ(SendMessageW(hwnd_, kAdd, 1, 1), 1001);
}

TEST_F(OtherProcess, AProcessWithoutAPictureFolderHandsTheImageRequestToItsWindow) {
  EXPECT_EQ(SendMessageW(hwnd_, winplat::kWindowImageRequest, 0, 0), 77);
}

TEST_F(OtherProcessPictured, AnImageRequestWritesTheWindowsPictureIntoTheFolder) {
  ASSERT_TRUE(fs::create_directories(folder_));
  EXPECT_EQ(Request(), 1u) << "answered by the window procedure, or not written";
  std::ifstream in(winplat::window_image_file(folder_, hwnd_), std::ios::binary);
  const std::vector<char> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HBITMAP picture = winplat::bitmap_from_bmp(bmp.data(), bmp.size(), true);
  ASSERT_NE(picture, nullptr) << "no BMP file at " << winplat::window_image_file(folder_, hwnd_);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(picture, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 100);
  // Painted by the other process: its class's background, corner to corner.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  for (POINT p : {POINT{0, 0}, POINT{50, 50}, POINT{99, 99}})
    EXPECT_EQ(GetPixel(dc, p.x, p.y), GetSysColor(COLOR_HIGHLIGHT)) << p.x << "," << p.y;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);

  // A folder that is gone: nothing can be written, and the request says so.
  fs::remove_all(folder_);
  EXPECT_EQ(Request(), 0u);
  EXPECT_FALSE(fs::exists(folder_));
}

// A window kept hidden at 0 x 0 (as a program that only runs in the background keeps its main
// window) is pictured at the size the request names and left as it was; a window that has a size
// keeps its own, and a size the process cannot picture is refused.
TEST_F(OtherProcessPictured, ASizelessWindowIsPicturedAtTheSizeTheRequestNames) {
  ASSERT_TRUE(fs::create_directories(folder_));
  auto expect_picture = [&](int width, int height) {
    HBITMAP picture = Written();
    ASSERT_NE(picture, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(picture, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, width);
    EXPECT_EQ(bm.bmHeight, height);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    for (POINT p : {POINT{0, 0}, POINT{width / 2, height / 2}, POINT{width - 1, height - 1}})
      EXPECT_EQ(GetPixel(dc, p.x, p.y), GetSysColor(COLOR_HIGHLIGHT)) << "painted at " << p.x << "," << p.y;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
  };
  EXPECT_EQ(Request(MAKEWPARAM(160, 90)), 1u);
  expect_picture(100, 100);
  EXPECT_EQ(SendMessageW(hwnd_, kShape, 0, 0), 100 | 100 << 16) << "a window that has a size keeps it";

  ASSERT_EQ(SendMessageW(hwnd_, kShrink, 0, 0), 1);
  ASSERT_EQ(SendMessageW(hwnd_, kShape, 0, 0), 0);
  fs::remove(winplat::window_image_file(folder_, hwnd_));
  EXPECT_EQ(Request(MAKEWPARAM(160, 90)), 1u);
  expect_picture(160, 90);
  EXPECT_EQ(SendMessageW(hwnd_, kShape, 0, 0), 0) << "left 0 x 0 and hidden";

  const int too_wide = GetSystemMetrics(SM_CXMAXTRACK) + 1, too_tall = GetSystemMetrics(SM_CYMAXTRACK) + 1;
  const struct {
    WPARAM size;
    const char* what;
  } refused[] = {
      {MAKEWPARAM(0, 90), "no width"},
      {MAKEWPARAM(160, 0), "no height"},
      {MAKEWPARAM(too_wide, 90), "wider than the maximum tracking size"},
      {MAKEWPARAM(160, too_tall), "taller than the maximum tracking size"},
      {(WPARAM{1} << 32) | MAKEWPARAM(160, 90), "bits beyond the two sizes"},
  };
  for (const auto& c : refused) {
    fs::remove(winplat::window_image_file(folder_, hwnd_));
    EXPECT_EQ(Request(c.size), 0u) << c.what;
    EXPECT_FALSE(fs::exists(winplat::window_image_file(folder_, hwnd_))) << c.what;
    EXPECT_EQ(SendMessageW(hwnd_, kShape, 0, 0), 0) << c.what;
  }
}
