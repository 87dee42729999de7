// A second program of the machine for the platform's tests: started with CreateProcessW, it
// plays the part named by its first argument and reports through its exit code, files, named
// objects and windows.
#include <windows.h>
#include <winplat/paint.h>
#include <shellapi.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::u16string arg(int argc, char** argv, int i) {
  if (i >= argc) return {};
  std::u16string out;
  for (const char* p = argv[i]; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

bool write_text(const std::u16string& path, const std::u16string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(char16_t)), &done, nullptr);
  CloseHandle(f);
  return ok;
}

void signal(const std::u16string& name) {
  HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (ev) {
    SetEvent(ev);
    CloseHandle(ev);
  }
}

DWORD wait_for(const std::u16string& name) {
  HANDLE ev = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (!ev) return WAIT_FAILED;
  DWORD r = WaitForSingleObject(ev, 60000);
  CloseHandle(ev);
  return r;
}

// Window messages the tests send and post.
constexpr UINT kAdd = WM_USER + 1;      // returns wParam * 1000 + lParam
constexpr UINT kPosted = WM_USER + 2;   // a post: signals "<class>-posted" when wParam 7, lParam 9
constexpr UINT kStall = WM_USER + 3;    // answers after two seconds
constexpr UINT kDie = WM_USER + 4;      // the process ends while the sender waits
constexpr UINT kRename = WM_USER + 5;   // the window takes the title "Renamed"
constexpr UINT kShrink = WM_USER + 6;   // the window takes the size 0 x 0, as a window never shown keeps
constexpr UINT kShape = WM_USER + 7;    // its window rectangle's width, height << 16, and 1 << 32 when visible
std::u16string g_class;

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kAdd:
      return static_cast<LRESULT>(wp * 1000 + static_cast<WPARAM>(lp));
    case kPosted:
      if (wp == 7 && lp == 9) signal(g_class + u"-posted");
      return 0;
    case kStall:
      Sleep(2000);
      return 1;
    case kDie:
      ExitProcess(5);
    case kRename:
      return SetWindowTextW(hwnd, u"Renamed");
    case kShrink:
      return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    case kShape: {
      RECT r{};
      GetWindowRect(hwnd, &r);
      return static_cast<LRESULT>(static_cast<uint64_t>(r.right - r.left) | static_cast<uint64_t>(r.bottom - r.top) << 16 |
                                  static_cast<uint64_t>(IsWindowVisible(hwnd) ? 1 : 0) << 32);
    }
    case winplat::kWindowImageRequest:
      return 77;  // reaches the window only in a process that writes no pictures
    case WM_COPYDATA: {
      // Answers with the data's tag plus the sum of its bytes, so that the sender sees all of
      // them arrived.
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!cds || (cds->cbData && !cds->lpData)) return -1;
      LRESULT sum = static_cast<LRESULT>(cds->dwData);
      for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<const unsigned char*>(cds->lpData)[i];
      return sum;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments: the command line as the program received it, in C:\command-line.txt.
  if (argc < 2) return write_text(u"C:\\command-line.txt", GetCommandLineW()) ? 0 : 1;
  const std::u16string role = arg(argc, argv, 1);
  if (role == u"exit") return std::atoi(argc > 2 ? argv[2] : "0");
  if (role == u"sleep") {
    Sleep(INFINITE);
    return 0;
  }
  if (role == u"report") {
    // The command line, what CommandLineToArgvW makes of it, the arguments main received, the
    // current folder and one variable of the environment, one per line.
    std::u16string text = std::u16string(GetCommandLineW()) + u"\n";
    int n = 0;
    LPWSTR* parsed = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 1; i < n; ++i) text += std::u16string(u"[") + parsed[i] + u"]";
    LocalFree(parsed);
    text += u"\n";
    for (int i = 2; i < argc; ++i) {
      WCHAR w[1024];
      int k = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, w, 1024);
      text += u"[" + std::u16string(w, k > 0 ? k - 1 : 0) + u"]";
    }
    text += u"\n";
    WCHAR cwd[MAX_PATH];
    text += std::u16string(cwd, GetCurrentDirectoryW(MAX_PATH, cwd)) + u"\n";
    WCHAR value[256];
    DWORD len = GetEnvironmentVariableW(u"XPROC_VAR", value, 256);
    text += len ? std::u16string(value, len) : u"(none)";
    return write_text(arg(argc, argv, 2), text) ? 0 : 1;
  }
  if (role == u"hold-mutex") {
    // Owns the mutex, says so, and ends at the test's word without releasing it.
    const std::u16string name = arg(argc, argv, 2);
    HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!m) return 10;
    signal(name + u"-ready");
    return wait_for(name + u"-go") == WAIT_OBJECT_0 ? 0 : 11;
  }
  if (role == u"take-mutex") {
    // Waits for the mutex and reports what the wait returned.
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, arg(argc, argv, 2).c_str());
    if (!m) return 10;
    DWORD r = WaitForSingleObject(m, 60000);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(m);
    return r == WAIT_OBJECT_0 ? 20 : r == WAIT_ABANDONED ? 21 : 22;
  }
  if (role == u"set-event") {
    HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, arg(argc, argv, 2).c_str());
    if (!ev) return 10;
    return SetEvent(ev) ? 0 : 11;
  }
  if (role == u"overwrite") {
    // Overwrites the file: 0 done, 20 refused with ERROR_USER_MAPPED_FILE, 21 refused otherwise.
    HANDLE f = CreateFileW(arg(argc, argv, 2).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_USER_MAPPED_FILE ? 20 : 21;
    CloseHandle(f);
    return 0;
  }
  if (role == u"mapping") {
    // Reads what the test wrote at the start of the named mapping and writes its answer at
    // offset 4096.
    HANDLE map = OpenFileMappingW(FILE_MAP_WRITE, FALSE, arg(argc, argv, 2).c_str());
    if (!map) return 10;
    auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
    if (!view) return 11;
    if (std::strcmp(view, "from the test") != 0) return 12;
    std::strcpy(view + 4096, "from the helper");
    UnmapViewOfFile(view);
    CloseHandle(map);
    return 0;
  }
  if (role == u"raw-send") {
    // As a process of its own root: writes a send of kAdd (4, 5) for the window argv[3] straight
    // to the message socket of process argv[2]; 0 when answered with 4005, 3 when refused
    // without an answer.
    FindWindowW(nullptr, nullptr);  // a process of the root looks at the root's windows first
    const long pid = std::atol(argc > 2 ? argv[2] : "0");
    const unsigned long long hwnd = std::strtoull(argc > 3 ? argv[3] : "0", nullptr, 10);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string name = "winplat-windows-" + std::to_string(pid);
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a),
                            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
      return 10;
    unsigned char rq[56] = {};
    auto put = [&rq](size_t at, uint64_t v, size_t n) { std::memcpy(rq + at, &v, n); };
    put(0, 0x57584D53, 4);  // magic
    put(4, 2, 4);           // a send
    put(8, hwnd, 8);
    put(16, kAdd, 4);
    put(20, 30000, 4);  // time-out
    put(24, 4, 8);
    put(32, 5, 8);
    if (::send(fd, rq, sizeof rq, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof rq)) {
      // A receiver that refuses the peer may close the connection before the request is written.
      const bool refused = errno == EPIPE || errno == ECONNRESET;
      ::close(fd);
      return refused ? 3 : 11;
    }
    unsigned char rp[16];
    size_t got = 0;
    for (ssize_t k; got < sizeof rp && (k = ::recv(fd, rp + got, sizeof rp - got, 0)) > 0;) got += static_cast<size_t>(k);
    ::close(fd);
    if (got == 0) return 3;
    int64_t result = 0;
    std::memcpy(&result, rp + 8, 8);
    return got == sizeof rp && result == 4005 ? 0 : 12;
  }
  if (role == u"window") {
    g_class = arg(argc, argv, 2);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = g_class.c_str();
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);  // a colour its picture shows
    if (!RegisterClassExW(&wc)) return 10;
    // A fourth argument "popup" makes a window without a title bar.
    const DWORD style = arg(argc, argv, 4) == u"popup" ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    HWND hwnd = CreateWindowExW(0, g_class.c_str(), arg(argc, argv, 3).c_str(), style, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    if (!hwnd) return 11;
    // A fifth argument "postbox" adds a message-only window of the same class and title, made
    // after it.
    if (arg(argc, argv, 5) == u"postbox" &&
        !CreateWindowExW(0, g_class.c_str(), arg(argc, argv, 3).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                         nullptr))
      return 12;
    signal(g_class + u"-ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  return 99;
}
