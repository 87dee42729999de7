// Windows that the processes of one machine root share: window handles unique across the root,
// the list of top-level windows that FindWindowW searches, and messages to another process's
// window.
//
// The list lives in the root's shared area "windows": each top-level window's handle, process,
// thread, class name and title. Each process with a top-level window listens on a local socket
// of its own (an abstract socket named after its process id); a post or send to its window is a
// connection that carries the message (and WM_COPYDATA's bytes) and brings back the result. A
// process that has ended has no socket, or closes it mid-send, which the sender notices at once.
#include "wndstate.h"

#include <winplat/clock.h>
#include <winplat/process.h>
#include <winplat/shared.h>
#include <winplat/wtext.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace user32 {

namespace {

constexpr size_t kEntries = 1024;
constexpr size_t kTextChars = 256;
constexpr uint32_t kMagic = 0x57584D53;
constexpr uint32_t kPost = 1, kSend = 2;
constexpr uint32_t kMaxCopyData = 64u << 20;  // bytes of WM_COPYDATA one send may carry
constexpr UINT kSendMessageTimeout = 60000;   // SendMessageW across processes, in milliseconds
constexpr int kPostTimeout = 5000;

struct Entry {
  uint64_t hwnd;
  int32_t pid;
  uint32_t tid;
  uint64_t start;
  uint64_t order;  // creation order: later windows lie above earlier ones
  uint32_t caption;  // nonzero: the window has a title bar, whose text other processes may read
  uint32_t message_only;  // nonzero: found only by a search of the message-only windows
  char16_t cls[kTextChars];
  char16_t title[kTextChars];
};

struct Table {
  uint64_t next_handle;
  uint64_t next_order;
  Entry entries[kEntries];
};

// What crosses the message socket: a request, WM_COPYDATA's bytes after it, and the answer.
#pragma pack(push, 1)
struct Request {
  uint32_t magic;
  uint32_t kind;
  uint64_t hwnd;
  uint32_t msg;
  uint32_t timeout_ms;
  uint64_t wp;
  int64_t lp;
  uint64_t copy_tag;  // WM_COPYDATA: dwData; the data follow the request
  uint32_t copy_size;
  uint32_t reserved;
};

struct Reply {
  uint32_t magic;
  uint32_t error;
  int64_t result;
};
#pragma pack(pop)
static_assert(sizeof(Request) == 56 && offsetof(Request, hwnd) == 8 && offsetof(Request, msg) == 16 &&
              offsetof(Request, wp) == 24 && offsetof(Request, lp) == 32 && offsetof(Request, copy_tag) == 40 &&
              offsetof(Request, copy_size) == 48);
static_assert(sizeof(Reply) == 16 && offsetof(Reply, error) == 4 && offsetof(Reply, result) == 8);

constexpr const char* kAreaName = "windows";
winplat::SharedArea* area() { return winplat::shared_area(kAreaName, sizeof(Table)); }
Table& table(winplat::SharedArea& a) { return *static_cast<Table*>(a.data()); }

int32_t my_pid() { return static_cast<int32_t>(::getpid()); }

void copy_text(char16_t* to, const std::u16string& from) {
  size_t n = std::min(from.size(), kTextChars - 1);
  std::memcpy(to, from.data(), n * sizeof(char16_t));
  to[n] = 0;
}

// The entry of a window of another live process (area locked); null otherwise. Entries of
// ended processes are dropped on the way.
Entry* foreign_entry(Table& t, HWND h) {
  const uint64_t v = reinterpret_cast<uintptr_t>(h);
  for (Entry& e : t.entries) {
    if (e.hwnd != v || !e.pid) continue;
    if (e.pid == my_pid()) return nullptr;
    if (!winplat::process_alive(static_cast<DWORD>(e.pid), e.start)) {
      e = {};
      return nullptr;
    }
    return &e;
  }
  return nullptr;
}

sockaddr_un address_of(int32_t pid, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string name = "winplat-windows-" + std::to_string(pid);
  std::memcpy(a.sun_path + 1, name.data(), name.size());  // abstract: a leading NUL
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

bool write_all(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t k = ::send(fd, c, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool read_all(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t k = ::recv(fd, c, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// System messages whose parameters carry a pointer. Across processes they are refused, by the
// sender and again by the receiver (whoever writes to the socket may not be a sender of ours);
// WM_COPYDATA is sent only, with its data copied.
constexpr UINT kPointerMessages[] = {
    WM_CREATE,        WM_SETTEXT,       WM_GETTEXT,         0x001A /* WM_SETTINGCHANGE */,
    0x001B /* WM_DEVMODECHANGE */,      WM_GETMINMAXINFO,   0x002B /* WM_DRAWITEM */,
    0x002C /* WM_MEASUREITEM */,        0x002D /* WM_DELETEITEM */, 0x0039 /* WM_COMPAREITEM */,
    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_COPYDATA, 0x004E /* WM_NOTIFY */, 0x0053 /* WM_HELP */,
    0x007C /* WM_STYLECHANGING */,      0x007D /* WM_STYLECHANGED */, WM_NCCREATE, WM_NCCALCSIZE,
    0x0087 /* WM_GETDLGCODE */,
    0x00B0, 0x00B2, 0x00B3, 0x00B4, 0x00C2, 0x00C4, 0x00CB,  // edit controls: selection, rectangles, text, tabs
    0x00E3, 0x00E9, 0x00EA, 0x00EB,  // scroll bars: SBM_GETRANGE, SBM_SET/GETSCROLLINFO, SBM_GETSCROLLBARINFO
    // combo boxes: edit selection, strings, the list's rectangle, CB_GETCOMBOBOXINFO
    0x0140, 0x0143, 0x0145, 0x0148, 0x014A, 0x014C, 0x014D, 0x0152, 0x0158, 0x0164,
    0x0180, 0x0181, 0x0189, 0x018C, 0x018D, 0x018F, 0x0191, 0x0192, 0x0196, 0x0198, 0x01A2,  // list boxes
    0x0213 /* WM_NEXTMENU */, 0x0214 /* WM_SIZING */, 0x0216 /* WM_MOVING */, 0x0219 /* WM_DEVICECHANGE */,
    0x0220 /* WM_MDICREATE */, 0x0309 /* WM_PAINTCLIPBOARD */, 0x030B /* WM_SIZECLIPBOARD */,
    0x030C /* WM_ASKCBFORMATNAME */,
};

bool carries_pointer(UINT msg) {
  return std::find(std::begin(kPointerMessages), std::end(kPointerMessages), msg) != std::end(kPointerMessages);
}

// ---- the receiving side ----------------------------------------------------------------------

// Whether the peer of a connection may ask this process's windows anything: a process of the
// same user that uses this machine root (it maps the root's window list, as every sender does).
bool trusted_peer(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer) return false;
  if (peer.uid != ::geteuid()) return false;
  return peer.pid == my_pid() || winplat::process_maps_area(static_cast<DWORD>(peer.pid), kAreaName);
}

// 0 when a request may be delivered as it stands, else the error its sender is answered with:
// a message that carries a pointer has no meaning here, WM_COPYDATA is sent only (its data live
// no longer than the send), and only WM_COPYDATA brings data.
DWORD refusal(const Request& rq) {
  if (rq.kind != kPost && rq.kind != kSend) return ERROR_INVALID_PARAMETER;
  if (rq.msg == WM_COPYDATA) return rq.kind == kSend ? 0 : ERROR_ACCESS_DENIED;
  if (carries_pointer(rq.msg)) return ERROR_ACCESS_DENIED;
  return rq.copy_size ? ERROR_INVALID_PARAMETER : 0;
}

// WM_COPYDATA's structure and a copy of its data, in one block that the message keeps until the
// window procedure has returned.
struct CopiedData {
  COPYDATASTRUCT cds;
  std::vector<unsigned char> bytes;
};

// Delivers one request to the window's thread and answers it.
void serve(int fd) {
  Request rq{};
  Reply rp{kMagic, 0, 0};
  if (!trusted_peer(fd) || !read_all(fd, &rq, sizeof rq) || rq.magic != kMagic || rq.copy_size > kMaxCopyData) {
    ::close(fd);
    return;
  }
  if ((rp.error = refusal(rq)) != 0) {
    write_all(fd, &rp, sizeof rp);
    ::close(fd);
    return;
  }
  auto copied = std::make_shared<CopiedData>();
  copied->bytes.resize(rq.copy_size);
  if (rq.copy_size && !read_all(fd, copied->bytes.data(), copied->bytes.size())) {
    ::close(fd);
    return;
  }
  copied->cds = COPYDATASTRUCT{static_cast<ULONG_PTR>(rq.copy_tag), rq.copy_size,
                               copied->bytes.empty() ? nullptr : copied->bytes.data()};
  const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(rq.hwnd));
  const LPARAM lp = rq.msg == WM_COPYDATA ? reinterpret_cast<LPARAM>(&copied->cds) : static_cast<LPARAM>(rq.lp);
  auto m = std::make_shared<SentMessage>();
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    auto w = find(h);
    if (!w) {
      rp.error = ERROR_INVALID_WINDOW_HANDLE;
    } else if (rq.kind == kPost) {
      queue_of(w->thread).posted.push_back(MSG{h, rq.msg, static_cast<WPARAM>(rq.wp), lp,
                                                DWORD(winplat::clock_ticks_ms()), {0, 0}, 0});
    } else {
      *m = SentMessage{h, rq.msg, static_cast<WPARAM>(rq.wp), lp};
      if (rq.msg == WM_COPYDATA) m->payload = copied;
      queue_of(w->thread).sent.push_back(m);
    }
  }
  wake();
  if (!rp.error && rq.kind == kSend) {
    // Waits for the window's thread; a send it has not begun by the sender's time-out is taken
    // back, one it is running is waited for (its answer is still wanted).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(rq.timeout_ms);
    std::unique_lock<std::mutex> lk(winplat::wait_mutex());
    for (;;) {
      if (m->done) {
        rp.result = m->result;
        break;
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        bool taken_back = false;
        for (auto& [tid, q] : state().queues) {
          (void)tid;
          auto it = std::find(q->sent.begin(), q->sent.end(), m);
          if (it != q->sent.end()) {
            q->sent.erase(it);
            taken_back = true;
          }
        }
        if (taken_back) {
          rp.error = ERROR_TIMEOUT;
          break;
        }
      }
      winplat::wait_cv().wait_for(lk, std::chrono::milliseconds(20));
    }
  }
  write_all(fd, &rp, sizeof rp);
  ::close(fd);
}

void start_listener() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    socklen_t len;
    sockaddr_un a = address_of(my_pid(), &len);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 64) != 0) {
      ::close(fd);
      return;
    }
    std::thread([fd] {
      for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        std::thread(serve, c).detach();
      }
    }).detach();
  });
}

// ---- the sending side ------------------------------------------------------------------------

// Carries a request to the process of a foreign window and waits for its answer, running the
// sends that reach this thread meanwhile unless block. Returns 0 or a Win32 error.
DWORD transact(HWND h, const Request& rq, const void* data, int timeout_ms, bool block, int64_t* result) {
  int32_t pid = 0;
  uint64_t start = 0;
  if (winplat::SharedArea* a = area()) {
    winplat::SharedLock g(*a);
    if (Entry* e = foreign_entry(table(*a), h)) {
      pid = e->pid;
      start = e->start;
    }
  }
  if (!pid) return ERROR_INVALID_WINDOW_HANDLE;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  socklen_t len;
  sockaddr_un addr = address_of(pid, &len);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || !write_all(fd, &rq, sizeof rq) ||
      (rq.copy_size && !write_all(fd, data, rq.copy_size))) {
    ::close(fd);
    return ERROR_INVALID_WINDOW_HANDLE;  // the process has ended
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  DWORD error = ERROR_TIMEOUT;
  for (int round = 0;; ++round) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 10);
    if (r > 0) {
      Reply rp{};
      if (read_all(fd, &rp, sizeof rp) && rp.magic == kMagic) {
        error = rp.error;
        *result = rp.result;
      } else {
        error = ERROR_INVALID_WINDOW_HANDLE;  // the process ended while it had the message
      }
      break;
    }
    if (std::chrono::steady_clock::now() >= give_up) break;
    if (round % 20 == 19 && !winplat::process_alive(static_cast<DWORD>(pid), start)) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      break;
    }
    if (!block) run_incoming_sends();
  }
  ::close(fd);
  return error;
}

Request request_of(uint32_t kind, HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT timeout) {
  Request rq{};
  rq.magic = kMagic;
  rq.kind = kind;
  rq.hwnd = reinterpret_cast<uintptr_t>(h);
  rq.msg = msg;
  rq.timeout_ms = timeout;
  rq.wp = wp;
  rq.lp = lp;
  return rq;
}

}  // namespace

HWND xprocess_new_handle(State& s) {
  if (winplat::SharedArea* a = area()) {
    winplat::SharedLock g(*a);
    Table& t = table(*a);
    if (t.next_handle < 0x10010 || t.next_handle >= 0x7FFFFFF0) t.next_handle = 0x10010;
    uint64_t v = t.next_handle;
    t.next_handle += 2;
    if (!state().windows.count(v)) return reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
  }
  while (s.windows.count(s.next_handle)) s.next_handle += 2;
  HWND h = reinterpret_cast<HWND>(s.next_handle);
  s.next_handle += 2;
  return h;
}

void xprocess_window_created(HWND h) {
  std::u16string cls, title;
  DWORD tid = 0;
  uint32_t caption = 0, message_only = 0;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    auto w = find(h);
    if (!w || (w->style & WS_CHILD) || w->parent) return;
    cls = w->cls->name;
    title = w->text;
    tid = w->thread;
    caption = (w->style & WS_CAPTION) == WS_CAPTION;
    message_only = w->message_only;
  }
  winplat::SharedArea* a = area();
  if (!a) return;
  {
    winplat::SharedLock g(*a);
    Table& t = table(*a);
    Entry* slot = nullptr;
    for (Entry& e : t.entries) {
      if (e.pid && e.pid != my_pid() && !winplat::process_alive(static_cast<DWORD>(e.pid), e.start)) e = {};
      if (!slot && !e.pid) slot = &e;
    }
    if (!slot) return;  // the list is full: the window stays this process's own
    *slot = Entry{reinterpret_cast<uintptr_t>(h), my_pid(), tid, winplat::own_start_time(), ++t.next_order, caption, message_only,
                  {}, {}};
    copy_text(slot->cls, cls);
    copy_text(slot->title, title);
  }
  start_listener();
}

void xprocess_window_text(const Window& w) {
  winplat::SharedArea* a = area();
  if (!a) return;
  winplat::SharedLock g(*a);
  for (Entry& e : table(*a).entries)
    if (e.pid == my_pid() && e.hwnd == reinterpret_cast<uintptr_t>(w.handle)) {
      copy_text(e.title, w.text);
      e.caption = (w.style & WS_CAPTION) == WS_CAPTION;
    }
}

namespace {

// Runs fn on the entry of a window of another live process, under the area's lock; false for a
// window of this process or no window at all.
template <class F>
bool with_foreign_entry(HWND h, F fn) {
  if (!h) return false;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    if (find(h)) return false;
  }
  winplat::SharedArea* a = area();
  if (!a) return false;
  winplat::SharedLock g(*a);
  Entry* e = foreign_entry(table(*a), h);
  if (!e) return false;
  fn(*e);
  return true;
}

}  // namespace

bool xprocess_window_caption(HWND h, std::u16string* text) {
  return with_foreign_entry(h, [text](const Entry& e) {
    text->clear();
    if (e.caption) {
      size_t n = 0;
      while (n < kTextChars && e.title[n]) ++n;
      text->assign(e.title, n);
    }
  });
}

void xprocess_window_removed(HWND h) {
  winplat::SharedArea* a = area();
  if (!a) return;
  winplat::SharedLock g(*a);
  for (Entry& e : table(*a).entries)
    if (e.pid == my_pid() && e.hwnd == reinterpret_cast<uintptr_t>(h)) e = {};
}

bool xprocess_is_foreign(HWND h) {
  return with_foreign_entry(h, [](const Entry&) {});
}

DWORD xprocess_thread_process(HWND h, LPDWORD pid) {
  winplat::SharedArea* a = area();
  if (!a) return 0;
  winplat::SharedLock g(*a);
  Entry* e = foreign_entry(table(*a), h);
  if (!e) return 0;
  if (pid) *pid = static_cast<DWORD>(e->pid);
  return e->tid;
}

bool xprocess_send(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout, DWORD_PTR* result) {
  if (result) *result = 0;
  if (msg != WM_COPYDATA && carries_pointer(msg)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  Request rq = request_of(kSend, h, msg, wp, lp, timeout);
  const void* data = nullptr;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxCopyData) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    rq.lp = 0;
    rq.copy_tag = cds->dwData;
    rq.copy_size = cds->cbData;
    data = cds->lpData;
  }
  int64_t r = 0;
  DWORD error = transact(h, rq, data, static_cast<int>(std::min<UINT>(timeout, INT32_MAX)), flags & SMTO_BLOCK, &r);
  if (error) {
    SetLastError(error);
    return false;
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return true;
}

LRESULT xprocess_send_message(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  return xprocess_send(h, msg, wp, lp, SMTO_NORMAL, kSendMessageTimeout, &r) ? static_cast<LRESULT>(r) : 0;
}

BOOL xprocess_post(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (carries_pointer(msg)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int64_t r = 0;
  DWORD error = transact(h, request_of(kPost, h, msg, wp, lp, 0), nullptr, kPostTimeout, true, &r);
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace user32

using namespace user32;

namespace {

bool matches(std::u16string_view have, LPCWSTR want) {
  return !want || winplat::equal_nocase(have, std::u16string_view(want, winplat::wlen(want)));
}

bool class_matches(const Window& w, LPCWSTR cls) {
  if (!cls) return true;
  if (IS_INTRESOURCE(cls)) return w.cls->atom == reinterpret_cast<ULONG_PTR>(cls);
  return matches(w.cls->name, cls);
}

// The top-level windows of the root in the order FindWindowExW walks them: this process's in
// z-order, then the other processes', latest first. The message-only windows are a list of their
// own, searched only when asked for by HWND_MESSAGE.
std::vector<HWND> top_level_matching(LPCWSTR cls, LPCWSTR title, bool message_only) {
  std::vector<HWND> out;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    for (HWND h : state().top_level) {
      auto w = find(h);
      if (w && w->message_only == message_only && class_matches(*w, cls) && matches(w->text, title))
        out.push_back(h);
    }
  }
  if (cls && IS_INTRESOURCE(cls)) return out;  // atoms are this process's own
  winplat::SharedArea* a = area();
  if (!a) return out;
  std::vector<std::pair<uint64_t, HWND>> foreign;
  {
    winplat::SharedLock g(*a);
    for (Entry& e : table(*a).entries) {
      if (!e.pid || e.pid == my_pid()) continue;
      if (!winplat::process_alive(static_cast<DWORD>(e.pid), e.start)) {
        e = {};
        continue;
      }
      if ((e.message_only != 0) == message_only && matches(e.cls, cls) && matches(e.title, title))
        foreign.emplace_back(e.order, reinterpret_cast<HWND>(static_cast<uintptr_t>(e.hwnd)));
    }
  }
  std::sort(foreign.begin(), foreign.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  for (auto& f : foreign) out.push_back(f.second);
  return out;
}

}  // namespace

EXTERN_C HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  std::vector<HWND> list;
  if (!hWndParent || hWndParent == GetDesktopWindow() || hWndParent == HWND_MESSAGE) {
    list = top_level_matching(lpszClass, lpszWindow, hWndParent == HWND_MESSAGE);
  } else {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    auto parent = find_checked(hWndParent);
    if (!parent) return nullptr;
    for (HWND c : parent->children) {
      auto w = find(c);
      if (w && class_matches(*w, lpszClass) && matches(w->text, lpszWindow)) list.push_back(c);
    }
  }
  auto it = list.begin();
  if (hWndChildAfter) {
    it = std::find(list.begin(), list.end(), hWndChildAfter);
    if (it != list.end()) ++it;
  }
  if (it == list.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return *it;
}

EXTERN_C HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}
