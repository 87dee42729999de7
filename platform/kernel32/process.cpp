// Processes (kernel32): CreateProcessW on the programs of the machine root, process and thread
// objects that become signalled when the child ends, exit codes, termination, the command line.
//
// A child learns what Windows would give it through host variables set for it alone: its
// command line (WINPLAT_CMDLINE), its current folder (WINPLAT_CWD), its Windows environment
// block (WINPLAT_ENVBLOCK, see env.cpp) and the machine root (WINPLAT_ROOT).
#include <winplat/files.h>
#include <winplat/handles.h>
#include <winplat/modules.h>
#include <winplat/process.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <errhandlingapi.h>
#include <processenv.h>
#include <processthreadsapi.h>
#include <synchapi.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "process_internal.h"

extern char** environ;

namespace winplat {

namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> out;
  size_t i = 0;
  // The program name: no escapes, quotation marks only group.
  std::u16string name;
  if (i < line.size() && line[i] == u'"') {
    ++i;
    while (i < line.size() && line[i] != u'"') name += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !is_space(line[i])) name += line[i++];
  }
  out.push_back(std::move(name));
  for (;;) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_space(line[i]))) {
      if (line[i] == u'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
          // An even count leaves the quotation mark to toggle quoting below.
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    out.push_back(std::move(arg));
  }
  return out;
}

// A program name is read up to the next whitespace, or between quotation marks without escapes:
// a name with whitespace is put between quotation marks as it is.
std::u16string quote_program(std::u16string_view name) {
  if (name.find_first_of(u" \t") == std::u16string_view::npos) return std::u16string(name);
  return u"\"" + std::u16string(name) + u"\"";
}

std::u16string quote_argument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
    } else if (c == u'"') {
      out.append(slashes + 1, u'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, u'\\');  // the closing quotation mark must not be escaped
  out += u'"';
  return out;
}

uint64_t process_start_time(DWORD pid) {
  if (pid == 0) return 0;
  // Read with plain calls: a process that ends between the open and the read makes the read fail
  // (ESRCH), which a stream reports by throwing; an ended process simply has no start time.
  std::string text;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char chunk[512];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      text.clear();
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  // The command name in parentheses may hold anything; the fields follow its last ')'.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(text.substr(close + 1));
  std::string state;
  in >> state;
  if (state == "Z" || state == "X" || state == "x") return 0;
  std::string field;
  for (int k = 4; k <= 21 && in >> field; ++k) {
  }
  uint64_t start = 0;
  in >> start;
  return start ? start : 1;
}

bool process_alive(DWORD pid, uint64_t start_time) {
  const uint64_t now = process_start_time(pid);
  return now != 0 && (start_time == 0 || now == start_time);
}

uint64_t own_start_time() {
  static const uint64_t t = process_start_time(static_cast<DWORD>(getpid()));
  return t;
}

}  // namespace winplat

namespace winplat::detail {

ChildProcess::~ChildProcess() = default;
ChildThread::~ChildThread() = default;

}  // namespace winplat::detail

using namespace winplat;
using winplat::detail::ChildProcess;
using winplat::detail::ChildThread;

namespace {

constexpr const char* kCmdLineVar = "WINPLAT_CMDLINE";
constexpr const char* kCwdVar = "WINPLAT_CWD";
constexpr const char* kEnvBlockVar = "WINPLAT_ENVBLOCK";

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool has_extension(const std::u16string& path) {
  size_t sep = path.find_last_of(u"\\/");
  size_t dot = path.rfind(u'.');
  return dot != std::u16string::npos && (sep == std::u16string::npos || dot > sep);
}

bool has_folder(const std::u16string& path) { return path.find_first_of(u"\\/:") != std::u16string::npos; }

// The program file of a command line's first name: as given when it names a folder, else
// searched in the program's own folder, the current folder, the system folders and the Path, as
// CreateProcess searches. Returns the mapped path (error set when nothing was found).
// lpApplicationName is taken as given: no extension added, no search beyond the current folder.
MappedPath find_program(std::u16string name, bool add_exe) {
  if (add_exe && !has_extension(name)) name += u".exe";
  std::vector<std::u16string> candidates;
  if (has_folder(name) || !add_exe) {
    candidates.push_back(name);
  } else {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = 0;
      std::u16string win = host_to_windows(self);
      size_t sep = win.rfind(u'\\');
      if (!win.empty() && sep != std::u16string::npos) candidates.push_back(win.substr(0, sep + 1) + name);
    }
    candidates.push_back(name);
    candidates.push_back(u"C:\\Windows\\System32\\" + name);
    candidates.push_back(u"C:\\Windows\\" + name);
    WCHAR path[4096];
    DWORD len = GetEnvironmentVariableW(u"Path", path, 4096);
    if (len > 0 && len < 4096) {
      std::u16string list(path, len);
      size_t start = 0;
      while (start < list.size()) {
        size_t semi = list.find(u';', start);
        if (semi == std::u16string::npos) semi = list.size();
        if (semi > start) candidates.push_back(list.substr(start, semi - start) + u"\\" + name);
        start = semi + 1;
      }
    }
  }
  MappedPath first;
  for (size_t k = 0; k < candidates.size(); ++k) {
    MappedPath m = map_path(candidates[k]);
    if (k == 0) first = m;
    if (m.error == 0 && m.exists && !m.is_dir) return m;
  }
  if (first.error == 0) first.error = first.is_dir ? ERROR_ACCESS_DENIED : missing_error(first);
  return first;
}

// The program of a command line without lpApplicationName: the quoted first token, or the
// shortest run of the unquoted line up to a space that names a program.
MappedPath program_of_command_line(const std::u16string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  if (i < line.size() && line[i] == u'"') {
    size_t close = line.find(u'"', i + 1);
    return find_program(line.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1), true);
  }
  MappedPath first;
  bool have_first = false;
  size_t end = i;
  for (;;) {
    end = line.find_first_of(u" \t", end);
    std::u16string token = line.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i);
    MappedPath m = find_program(token, true);
    if (m.error == 0) return m;
    if (!have_first) {
      first = m;
      have_first = true;
    }
    if (end == std::u16string::npos) break;
    ++end;
  }
  return first;
}

bool is_elf(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  bool ok = ::read(fd, magic, 4) == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
  ::close(fd);
  return ok;
}

// The Windows environment block of lpEnvironment ("name=value\0...\0\0", UTF-16 or 8-bit).
bool read_environment_block(const void* block, bool unicode, std::vector<std::u16string>* out) {
  constexpr size_t kMaxBlock = 32 * 1024 * 1024;  // characters; a block without its end is refused
  if (unicode) {
    const auto* p = static_cast<const char16_t*>(block);
    size_t total = 0;
    while (*p) {
      size_t n = wlen(p);
      total += n + 1;
      if (total > kMaxBlock) return false;
      out->emplace_back(p, n);
      p += n + 1;
    }
  } else {
    const char* p = static_cast<const char*>(block);
    size_t total = 0;
    while (*p) {
      size_t n = std::strlen(p);
      total += n + 1;
      if (total > kMaxBlock) return false;
      out->push_back(to_utf16(std::string(p, n)));
      p += n + 1;
    }
  }
  return true;
}

// Escapes an environment block into one host variable: entries separated by '\n', with '\\'
// and '\n' inside them escaped.
std::string encode_block(const std::vector<std::u16string>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += '\n';
    for (char ch : to_utf8(e)) {
      if (ch == '\\') out += "\\\\";
      else if (ch == '\n') out += "\\n";
      else out += ch;
    }
  }
  return out;
}

DWORD exit_code_of(int status, const ChildProcess& p) {
  if (p.terminated) return p.terminate_code;
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS)) return STATUS_ACCESS_VIOLATION;
  return 3;
}

constexpr const char* kRootProcessList = "/processes";

}  // namespace

void winplat::record_root_process(DWORD pid) {
  const uint64_t start = process_start_time(pid);
  const std::string line = std::to_string(pid) + " " + std::to_string(start) + "\n";
  const int fd = ::open((machine_root() + kRootProcessList).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write of a short line with O_APPEND: lines of several processes do not interleave.
  if (::write(fd, line.data(), line.size()) < 0) {
  }
  ::close(fd);
}

namespace {

// Calls fn with the pid of each listed process of the root at host_dir that still runs.
template <typename F>
void for_each_live_root_process(const std::string& host_dir, F fn) {
  std::ifstream list(host_dir + kRootProcessList);
  DWORD pid = 0;
  uint64_t start = 0;
  while (list >> pid >> start)
    if (pid != 0 && start != 0 && winplat::process_alive(pid, start)) fn(pid);
}

}  // namespace

void winplat::end_root_processes(const std::string& host_dir) {
  for_each_live_root_process(host_dir, [](DWORD pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); });
}

size_t winplat::count_root_processes(const std::string& host_dir) {
  size_t n = 0;
  for_each_live_root_process(host_dir, [&](DWORD) { ++n; });
  return n;
}

namespace {

// Waits for the child's end on a thread of its own and signals its objects.
void watch(std::shared_ptr<ChildProcess> p) {
  std::thread([p] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(static_cast<pid_t>(p->pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> g(wait_mutex());
    p->exit_code = r < 0 ? 3 : exit_code_of(status, *p);
    p->ended = true;
    wait_notify_all();
  }).detach();
}

std::u16string& command_line_storage() {
  static auto* s = new std::u16string;
  return *s;
}

const std::u16string& own_command_line() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::u16string& line = command_line_storage();
    if (const char* v = std::getenv(kCmdLineVar)) {
      line = to_utf16(v);
      return;
    }
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      std::string arg = all.substr(start, end - start);
      std::u16string warg = to_utf16(arg);
      if (first) {
        std::u16string win = host_to_windows(arg);
        if (!win.empty()) warg = win;
        line += quote_program(warg);
      } else {
        line += u" " + quote_argument(warg);
      }
      first = false;
      start = end + 1;
    }
  });
  return command_line_storage();
}

}  // namespace

EXTERN_C BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                    LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                    LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                    LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpStartupInfo || !lpProcessInformation) return fail(ERROR_INVALID_PARAMETER);
  if (!lpApplicationName && (!lpCommandLine || !*lpCommandLine)) return fail(ERROR_INVALID_PARAMETER);
  if (dwCreationFlags & CREATE_SUSPENDED) return fail(ERROR_NOT_SUPPORTED);

  // Without a command line the program's name stands for it, quoted as the first token of a
  // command line is, so that a name with spaces reaches the child as its name, not as arguments.
  std::u16string line = lpCommandLine ? std::u16string(lpCommandLine, wlen(lpCommandLine))
                                      : quote_program(std::u16string_view(lpApplicationName, wlen(lpApplicationName)));
  if (line.size() >= 32767) return fail(ERROR_INVALID_PARAMETER);  // the documented maximum
  MappedPath program = lpApplicationName ? find_program(std::u16string(lpApplicationName, wlen(lpApplicationName)), false)
                                         : program_of_command_line(line);
  if (program.error) return fail(program.error);
  if (!is_elf(program.host) || ::access(program.host.c_str(), X_OK) != 0) return fail(ERROR_BAD_EXE_FORMAT);

  std::u16string cwd = current_directory();
  if (lpCurrentDirectory) {
    MappedPath dir = map_path(lpCurrentDirectory);
    if (dir.error || !dir.is_dir) return fail(ERROR_DIRECTORY);
    cwd = dir.win;
  }
  MappedPath cwd_host = map_path(cwd);

  std::vector<std::u16string> env_entries;
  if (lpEnvironment) {
    if (!read_environment_block(lpEnvironment, dwCreationFlags & CREATE_UNICODE_ENVIRONMENT, &env_entries))
      return fail(ERROR_INVALID_PARAMETER);
  } else {
    for (auto& [n, v] : windows_environment()) env_entries.push_back(n + u"=" + v);
  }

  // The argument vector: the program's host path, then the command line's arguments.
  std::vector<std::string> args{program.host};
  std::vector<std::u16string> split = split_command_line(line);
  for (size_t k = 1; k < split.size(); ++k) args.push_back(to_utf8(split[k]));

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    auto starts = [&](const char* n) { return v.substr(0, std::strlen(n) + 1) == std::string(n) + "="; };
    if (starts(kCmdLineVar) || starts(kCwdVar) || starts(kEnvBlockVar) || starts(kRootEnvVar)) continue;
    env.emplace_back(*e);
  }
  env.push_back(std::string(kRootEnvVar) + "=" + machine_root());
  env.push_back(std::string(kCmdLineVar) + "=" + to_utf8(line));
  env.push_back(std::string(kCwdVar) + "=" + to_utf8(cwd));
  env.push_back(std::string(kEnvBlockVar) + "=" + encode_block(env_entries));

  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd_host.host.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd_host.host.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.host.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : error_from_errno(rc));

  auto proc = std::make_shared<ChildProcess>();
  proc->pid = static_cast<DWORD>(pid);
  winplat::record_root_process(proc->pid);
  watch(proc);
  HANDLE hp = handle_insert(proc);
  HANDLE ht = hp ? handle_insert(std::make_shared<ChildThread>(proc)) : nullptr;
  if (!ht) {
    if (hp) handle_close(hp);
    return fail(ERROR_NO_SYSTEM_RESOURCES);
  }
  lpProcessInformation->hProcess = hp;
  lpProcessInformation->hThread = ht;
  lpProcessInformation->dwProcessId = proc->pid;
  lpProcessInformation->dwThreadId = proc->pid;  // the host's main thread has the process's id
  return TRUE;
}

EXTERN_C BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) return fail(ERROR_INVALID_PARAMETER);
  if (hProcess == current_process_handle()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = handle_get_as<ChildProcess>(hProcess);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(wait_mutex());
  *lpExitCode = p->ended ? p->exit_code : STILL_ACTIVE;
  return TRUE;
}

EXTERN_C DWORD WINAPI GetProcessId(HANDLE Process) {
  if (Process == current_process_handle()) return GetCurrentProcessId();
  auto p = handle_get_as<ChildProcess>(Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return p->pid;
}

EXTERN_C BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (hProcess == current_process_handle()) {
    std::fflush(nullptr);
    ::_exit(static_cast<int>(uExitCode & 0xFF));
  }
  auto obj = handle_get(hProcess);
  auto p = std::dynamic_pointer_cast<ChildProcess>(obj);
  if (!p) return fail(obj ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(wait_mutex());
  if (p->ended) return fail(ERROR_ACCESS_DENIED);
  if (!p->terminated) {
    p->terminated = true;
    p->terminate_code = uExitCode;
    ::kill(static_cast<pid_t>(p->pid), SIGKILL);  // not reaped yet, so the pid is still the child's
  }
  return TRUE;
}

EXTERN_C void WINAPI ExitProcess(UINT uExitCode) {
  winplat::detach_all_modules();
  std::exit(static_cast<int>(uExitCode & 0xFF));
}

EXTERN_C void WINAPI GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo) {
  if (!lpStartupInfo) return;
  std::memset(lpStartupInfo, 0, sizeof *lpStartupInfo);
  lpStartupInfo->cb = sizeof *lpStartupInfo;
}

EXTERN_C LPWSTR WINAPI GetCommandLineW(void) { return const_cast<LPWSTR>(own_command_line().c_str()); }

EXTERN_C LPSTR WINAPI GetCommandLineA(void) {
  static const std::string* narrow = new std::string(to_utf8(own_command_line()));
  return const_cast<LPSTR>(narrow->c_str());
}
