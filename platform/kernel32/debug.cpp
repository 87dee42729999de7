#include <winplat/debug.h>
#include <winplat/wtext.h>

#include <debugapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace winplat {

namespace {

struct Sink {
  std::mutex lock;
  std::deque<std::string> lines;
};

Sink& sink() {
  static Sink* s = new Sink;  // never destroyed: DLLs may write while the process ends
  return *s;
}

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a copy that cannot be written is dropped; the sink still has it
    done += static_cast<size_t>(n);
  }
}

// The copy is looked up on every string, so a test or a host that sets WINPLAT_DEBUG later
// still gets what follows. Each string is one O_APPEND write, so processes sharing the file
// never interleave within a string.
void copy_out(const std::string& s) {
  const char* target = std::getenv(kDebugEnvVar);
  if (!target || !*target) return;
  if (std::strcmp(target, "stderr") == 0) {
    write_all(STDERR_FILENO, s);
    return;
  }
  int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, s);
  ::close(fd);
}

void capture(std::string s) {
  Sink& k = sink();
  std::lock_guard<std::mutex> g(k.lock);  // held while copying so every copy keeps the order
  copy_out(s);
  if (k.lines.size() >= kDebugKeep) k.lines.pop_front();
  k.lines.push_back(std::move(s));
}

}  // namespace

std::vector<std::string> take_debug_output() {
  Sink& k = sink();
  std::lock_guard<std::mutex> g(k.lock);
  std::vector<std::string> out(std::make_move_iterator(k.lines.begin()), std::make_move_iterator(k.lines.end()));
  k.lines.clear();
  return out;
}

void clear_debug_output() {
  Sink& k = sink();
  std::lock_guard<std::mutex> g(k.lock);
  k.lines.clear();
}

}  // namespace winplat

EXTERN_C void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString) return;
  winplat::capture(lpOutputString);
}

EXTERN_C void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  if (!lpOutputString) return;
  winplat::capture(winplat::to_utf8(lpOutputString));
}

// No debugger ever attaches to these processes, and a break with nothing to catch it would only
// end the process.
EXTERN_C BOOL WINAPI IsDebuggerPresent(void) { return FALSE; }

EXTERN_C void WINAPI DebugBreak(void) {}
