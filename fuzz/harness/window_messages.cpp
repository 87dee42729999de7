// Window messages from other processes: the input is one request as a peer writes it to this
// process's message socket (any kind, any message, any parameters, WM_COPYDATA's bytes after
// it), aimed at one of the process's windows: a top-level window whose procedure reads every
// WM_COPYDATA it gets whole, or one of its standard controls. The harness writes the request,
// ends its side of the connection, and runs the window's thread until the answer comes, then
// delivers whatever the request posted. WM_COPYDATA may reach the window only inside the send that
// carries it: its data live no longer.
//
// Input: [0] the target: 0 the top-level window, 1-6 its edit, list box, combo box, button,
// static and scroll bar, 7 the handle the request names; [1] flags: bit 0 keep the request's
// magic, bit 1 keep its time-out (else at most 2 s); then the request (56 bytes) and the bytes
// that follow it on the connection.
#include <windows.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "../support/fuzz_support.h"

namespace {

// The request as it crosses the socket.
struct Request {
  uint32_t magic;
  uint32_t kind;
  uint64_t hwnd;
  uint32_t msg;
  uint32_t timeout_ms;
  uint64_t wp;
  int64_t lp;
  uint64_t copy_tag;
  uint32_t copy_size;
  uint32_t reserved;
};
static_assert(sizeof(Request) == 56);
static_assert(offsetof(Request, hwnd) == 8 && offsetof(Request, timeout_ms) == 20 && offsetof(Request, lp) == 32);
static_assert(offsetof(Request, copy_size) == 48);
constexpr uint32_t kMagic = 0x57584D53;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    // Its data live only as long as the send that carries them.
    if (!InSendMessage()) fuzzsupport::Broken("WM_COPYDATA reached the window outside a send");
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    BYTE sum = 0;
    if (cds && cds->lpData)
      for (DWORD i = 0; i < cds->cbData; ++i) sum = static_cast<BYTE>(sum + static_cast<const BYTE*>(cds->lpData)[i]);
    return sum | 0x100;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

constexpr int kTargets = 7;
HWND g_windows[kTargets];

// The top-level window and its controls, made again when a request destroyed any of them.
void MakeWindows() {
  bool whole = true;
  for (HWND h : g_windows) whole = whole && IsWindow(h);
  if (whole) return;
  if (IsWindow(g_windows[0])) DestroyWindow(g_windows[0]);
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"FuzzMessageTarget";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  HWND frame = CreateWindowExW(0, u"FuzzMessageTarget", u"Fuzz target", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  g_windows[0] = frame;
  static const struct {
    const char16_t* cls;
    DWORD style;
  } kControls[] = {{u"EDIT", ES_MULTILINE | WS_VSCROLL},
                   {u"LISTBOX", LBS_NOTIFY | LBS_EXTENDEDSEL},
                   {u"COMBOBOX", CBS_DROPDOWN},
                   {u"BUTTON", BS_AUTOCHECKBOX},
                   {u"STATIC", SS_LEFT},
                   {u"SCROLLBAR", SBS_HORZ}};
  int id = 100;
  for (int i = 1; i < kTargets; ++i, ++id)
    g_windows[i] = CreateWindowExW(0, kControls[i - 1].cls, u"text", WS_CHILD | WS_VISIBLE | kControls[i - 1].style,
                                   10, 10 + 30 * i, 200, 24, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   nullptr, nullptr);
  SendMessageW(g_windows[2], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  SendMessageW(g_windows[3], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"two"));
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  MakeWindows();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  MakeWindows();
  fuzzsupport::Input in(data, size);
  const uint8_t target = in.U8();
  const uint8_t flags = in.U8();
  Request rq{};
  const uint8_t* head;
  const size_t got = in.Take(sizeof rq, &head);
  std::memcpy(&rq, head, got);
  if (!(flags & 1)) rq.magic = kMagic;
  if (!(flags & 2) && rq.timeout_ms > 2000) rq.timeout_ms = 2000;
  if (target % 8 < kTargets) rq.hwnd = reinterpret_cast<uintptr_t>(g_windows[target % 8]);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = "winplat-windows-" + std::to_string(::getpid());
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) fuzzsupport::Broken("no message socket");
  std::string bytes(reinterpret_cast<const char*>(&rq), sizeof rq);
  bytes.append(reinterpret_cast<const char*>(in.rest()), in.left());
  // The peer may be gone before everything is written; what it took is what counts.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t k = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (k <= 0) break;
    at += static_cast<size_t>(k);
  }
  ::shutdown(fd, SHUT_WR);

  // A send is answered once the window's thread ran it: the thread runs what arrives until the
  // answer (or the end of the connection) comes. Anything else is answered without the window's
  // thread, which then finds what was queued only after the peer is done with the request.
  constexpr uint32_t kSend = 2;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (rq.kind == kSend) Pump();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2) > 0) break;
    if (std::chrono::steady_clock::now() > giveUp) fuzzsupport::Broken("no answer to a request");
  }
  char answer[64];
  while (::recv(fd, answer, sizeof answer, 0) > 0) {
  }
  ::close(fd);
  // The serving side closes the connection just before it lets go of the request.
  ::usleep(1000);
  Pump();
  return 0;
}
