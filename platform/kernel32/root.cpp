#include <winplat/root.h>
#include <winplat/wtext.h>

#include <winerror.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifndef WINPLAT_DEFAULT_ROOT
#define WINPLAT_DEFAULT_ROOT "machine"
#endif

namespace fs = std::filesystem;

namespace winplat {

namespace {

std::u16string initial_directory() {
  const char* v = std::getenv("WINPLAT_CWD");
  return v && *v ? to_utf16(v) : u"C:\\";
}

struct RootState {
  std::mutex lock;
  std::string root;
  bool resolved = false;
  // A process started by CreateProcessW begins in the folder its parent named.
  std::u16string cwd = initial_directory();
};

RootState& state() {
  static RootState* s = new RootState;
  return *s;
}

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Characters Windows refuses in a file name.
bool bad_name_char(char16_t c, bool wildcards_ok) {
  if (c < 32) return true;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|':
      return true;
    case u'*': case u'?':
      return !wildcards_ok;
    default:
      return false;
  }
}

// The name of a folder entry with every letter upper-cased: two names that match without regard
// to case have the same key.
std::u16string fold(const std::u16string& name) {
  std::u16string key(name);
  for (char16_t& c : key) c = upcase(c);
  return key;
}

// The folders whose entries were listed, so that a path is resolved without reading a folder
// again while it is unchanged. The kernel reports every change of a listed folder (entries
// created, removed or renamed in it, by this process or another, and the folder itself moved or
// removed) through inotify; the watch is set before the folder is read, so no change falls between
// the two. A reported change drops the folder's listing and those of every folder below it. Where
// no watch can be had, folders are read at every resolution.
//
// Whole resolutions are kept too, by the path as given: one that used only watched listings
// stands until the next reported change of any watched folder, which drops them all. Every
// resolution first takes in the reported changes, so a change made before it starts (by anyone)
// is always seen; while nothing changes, a resolution costs that one look at the queue.
struct Listing {
  std::unordered_map<std::string, unsigned char> names;  // entry name and its d_type
  // For each folded name, the first matching entry in byte order.
  std::unordered_map<std::u16string, std::string> first;
};

struct ListingCache {
  std::mutex lock;
  int fd = -1;
  bool started = false;
  std::unordered_map<std::string, std::shared_ptr<const Listing>> dirs;
  std::unordered_map<int, std::string> watched;  // watch descriptor to folder
  // Resolutions by their key (see map_path), and the count of changes taken in: a resolution
  // worked out while a change came in is not kept.
  std::unordered_map<std::u16string, MappedPath> resolved;
  uint64_t changes = 0;
};

// A forked child shares its parent's inotify queue: it takes one of its own before its first use.
std::atomic<bool> g_forked{false};

ListingCache& listings() {
  static ListingCache* c = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_forked.store(true, std::memory_order_relaxed); });
    return new ListingCache;
  }();
  return *c;
}

// Bounds on the folders and resolutions remembered; past one the cache starts again.
constexpr size_t kMaxListings = 512;
constexpr size_t kMaxResolved = 2048;

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void forget_all(ListingCache& c) {
  for (const auto& [wd, dir] : c.watched) ::inotify_rm_watch(c.fd, wd);
  c.watched.clear();
  c.dirs.clear();
  c.resolved.clear();
  ++c.changes;
}

void forget_tree(ListingCache& c, const std::string& dir) {
  c.dirs.erase(dir);
  const std::string below = dir + "/";
  for (auto it = c.dirs.begin(); it != c.dirs.end();) {
    if (it->first.compare(0, below.size(), below) == 0)
      it = c.dirs.erase(it);
    else
      ++it;
  }
}

// Takes in the changes reported since the last call. Called with the lock held.
void take_changes(ListingCache& c) {
  if (!c.started || g_forked.exchange(false, std::memory_order_relaxed)) {
    c.dirs.clear();
    c.watched.clear();
    c.resolved.clear();
    ++c.changes;
    if (c.fd >= 0) ::close(c.fd);
    c.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    c.started = true;
  }
  if (c.fd < 0) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    c.resolved.clear();
    ++c.changes;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        forget_all(c);  // changes were lost
        continue;
      }
      auto w = c.watched.find(e->wd);
      if (w == c.watched.end()) continue;
      forget_tree(c, w->second);
      if (e->mask & IN_IGNORED) c.watched.erase(w);
    }
  }
}

std::shared_ptr<const Listing> read_listing(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return nullptr;
  auto l = std::make_shared<Listing>();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    auto [it, added] = l->first.emplace(fold(to_utf16(n)), n);
    if (!added && n < it->second) it->second = n;
    l->names.emplace(std::move(n), e->d_type);
  }
  ::closedir(d);
  return l;
}

// The listing of folder dir; watched is cleared when it is not kept (no watch could be had), so
// that a resolution made with it is not kept either.
std::shared_ptr<const Listing> listing(const std::string& dir, bool& watched) {
  ListingCache& c = listings();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.dirs.find(dir);
  if (it != c.dirs.end()) return it->second;
  const int wd = c.fd >= 0 ? ::inotify_add_watch(c.fd, dir.c_str(), kWatchMask) : -1;
  std::shared_ptr<const Listing> l = read_listing(dir);
  if (wd >= 0 && l) {
    if (c.dirs.size() >= kMaxListings) forget_all(c);
    c.watched[wd] = dir;
    c.dirs[dir] = l;
  } else {
    watched = false;
  }
  return l;
}

// Finds the entry of folder dir whose name equals name without regard to case; prefers the exact
// spelling, then the first match in byte order so that the choice is stable. found_dir tells
// whether it is a folder. watched is cleared when the answer rests on anything no watch covers.
bool find_entry(const std::string& dir, const std::u16string& name, std::string& found, bool& found_dir,
                bool& watched) {
  std::shared_ptr<const Listing> l = listing(dir, watched);
  if (!l) return false;
  std::string exact = to_utf8(name);
  auto e = l->names.find(exact);
  if (e == l->names.end()) {
    auto it = l->first.find(fold(name));
    if (it == l->first.end()) return false;
    e = l->names.find(it->second);
  }
  found = e->first;
  if (e->second == DT_DIR || e->second == DT_REG) {
    found_dir = e->second == DT_DIR;
    return true;
  }
  // A link (or a file system that does not tell the type) is looked at itself; what it points to
  // may change without a report.
  watched = false;
  struct stat st;
  if (::stat((dir + "/" + found).c_str(), &st) != 0) return false;
  found_dir = S_ISDIR(st.st_mode);
  return true;
}

// The host folder of a drive: the root's entry "drive_" and the lower-case letter, when it is a
// folder. Found in the root's listing, so that the root is watched like every other folder.
std::string drive_folder(WCHAR letter, bool& watched) {
  const std::string root = machine_root();
  std::shared_ptr<const Listing> l = listing(root, watched);
  if (!l) return {};
  const std::string name = std::string("drive_") + static_cast<char>(lowcase(letter));
  auto e = l->names.find(name);
  if (e == l->names.end() || (e->second != DT_DIR && e->second != DT_LNK && e->second != DT_UNKNOWN)) return {};
  if (e->second != DT_DIR) {
    watched = false;
    if (!is_dir(root + "/" + name)) return {};
  }
  return root + "/" + name;
}

// Resolves a path against current directory cwd. watched is cleared when the answer rests on
// anything the folder watches do not cover.
MappedPath resolve(std::u16string_view in, unsigned flags, const std::u16string& cwd, bool& watched) {
  MappedPath m;
  std::u16string p(in);
  if (p.empty()) {
    m.error = ERROR_PATH_NOT_FOUND;
    return m;
  }
  // "\\?\C:\..." is the same path without the prefix; "\\?\UNC\" and every other path that
  // begins with two separators names a network share or a device.
  if (p.size() >= 4 && is_sep(p[0]) && is_sep(p[1]) && p[2] == u'?' && is_sep(p[3])) {
    p = p.substr(4);
    if (p.size() < 2 || p[1] != u':') {
      m.error = ERROR_BAD_NETPATH;
      return m;
    }
  }
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
    m.error = ERROR_BAD_NETPATH;
    return m;
  }

  std::u16string full;
  if (p.size() >= 2 && p[1] == u':') {
    if (!is_drive_letter(p[0])) {
      m.error = ERROR_INVALID_NAME;
      return m;
    }
    WCHAR drive = upcase(p[0]);
    std::u16string rest = p.substr(2);
    if (!rest.empty() && is_sep(rest[0]))
      full = std::u16string(1, drive) + u":" + rest;
    else if (upcase(cwd[0]) == drive)
      full = cwd + u"\\" + rest;
    else
      full = std::u16string(1, drive) + u":\\" + rest;
  } else if (is_sep(p[0])) {
    full = cwd.substr(0, 2) + p;
  } else {
    full = cwd + u"\\" + p;
  }

  // Normalise the components.
  std::vector<std::u16string> comps;
  std::u16string cur;
  auto flush = [&](bool last) -> bool {
    std::u16string c = cur;
    cur.clear();
    if (c.empty() || c == u".") return true;
    if (c == u"..") {
      if (!comps.empty()) comps.pop_back();
      return true;
    }
    while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.pop_back();
    if (c.empty()) return true;
    for (char16_t ch : c)
      if (bad_name_char(ch, last && (flags & kMapAllowWildcards))) return false;
    comps.push_back(c);
    return true;
  };
  for (size_t i = 2; i < full.size(); ++i) {
    if (is_sep(full[i])) {
      if (!flush(false)) {
        m.error = ERROR_INVALID_NAME;
        return m;
      }
    } else {
      cur += full[i];
    }
  }
  if (!flush(true)) {
    m.error = ERROR_INVALID_NAME;
    return m;
  }

  WCHAR drive = upcase(full[0]);
  m.win = std::u16string(1, drive) + u":\\";
  for (size_t i = 0; i < comps.size(); ++i) m.win += (i ? u"\\" : u"") + comps[i];

  std::string host = drive_folder(drive, watched);
  if (host.empty()) {
    m.error = ERROR_PATH_NOT_FOUND;
    return m;
  }
  bool all_exist = true;
  bool dir = true;
  for (size_t i = 0; i < comps.size(); ++i) {
    const bool last = i + 1 == comps.size();
    if (all_exist) {
      std::string name;
      bool wild = last && (flags & kMapAllowWildcards) &&
                  comps[i].find_first_of(u"*?") != std::u16string::npos;
      if (!wild && find_entry(host, comps[i], name, dir, watched)) {
        host += "/" + name;
        if (!last && !dir) {
          all_exist = false;  // a file where a folder is needed
          m.parent_exists = false;
          for (size_t j = i + 1; j < comps.size(); ++j) host += "/" + to_utf8(comps[j]);
          m.host = host;
          return m;
        }
        continue;
      }
      all_exist = false;
      m.parent_exists = last;
    }
    host += "/" + to_utf8(comps[i]);
  }
  m.host = host;
  m.exists = all_exist;
  if (all_exist) {
    m.parent_exists = true;
    m.is_dir = dir;
  }
  return m;
}

// Whether a path names its drive and starts at the drive's root: then its resolution does not
// depend on the current directory.
bool names_its_root(std::u16string_view in) {
  return in.size() >= 3 && is_drive_letter(in[0]) && in[1] == u':' && is_sep(in[2]);
}

// The root's host folder named from the root of the host's files: the processes of the root start
// in other host folders (their current directories'), where a relative name means another folder.
std::string absolute_root(const std::string& host_dir) {
  std::error_code ec;
  const fs::path p = fs::absolute(host_dir, ec);
  return ec ? host_dir : p.string();
}

}  // namespace

std::string machine_root() {
  RootState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.resolved) {
    const char* env = std::getenv(kRootEnvVar);
    s.root = absolute_root((env && *env) ? env : WINPLAT_DEFAULT_ROOT);
    s.resolved = true;
    if (!is_dir(s.root + "/drive_c")) create_root_skeleton(s.root);
  }
  return s.root;
}

void set_machine_root(const std::string& host_dir) {
  RootState& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.root = absolute_root(host_dir);
    s.resolved = true;
    s.cwd = u"C:\\";
  }
  // What was resolved in the old root says nothing about the new one.
  ListingCache& c = listings();
  std::lock_guard<std::mutex> g(c.lock);
  c.resolved.clear();
  ++c.changes;
}

bool create_root_skeleton(const std::string& host_dir) {
  std::error_code ec;
  fs::create_directories(host_dir, ec);
  if (!is_dir(host_dir)) return false;
  std::string user = "User";
  {
    // The profile folder follows the machine's user name when machine.cfg names one.
    FILE* f = std::fopen((host_dir + "/machine.cfg").c_str(), "r");
    if (f) {
      char line[512];
      while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (l.rfind("UserName=", 0) == 0 && l.size() > 9) user = l.substr(9);
      }
      std::fclose(f);
    }
  }
  const std::string c = host_dir + "/drive_c";
  const char* dirs[] = {
      "/Windows/System32/spool/drivers/x64/3",
      "/Windows/System32/spool/PRINTERS",
      "/Windows/Temp",
      "/Program Files",
      "/Program Files (x86)",
      "/ProgramData/Microsoft/Windows/Start Menu/Programs",
      "/Users/Public/Desktop",
  };
  for (const char* d : dirs) fs::create_directories(c + d, ec);
  const std::string profile = c + "/Users/" + user;
  for (const char* d : {"/AppData/Local/Temp", "/AppData/Roaming", "/Desktop", "/Documents"})
    fs::create_directories(profile + d, ec);
  fs::create_directories(host_dir + "/registry", ec);
  return is_dir(c);
}

std::string drive_dir(WCHAR letter) {
  if (!is_drive_letter(letter)) return {};
  char l = static_cast<char>(lowcase(letter));
  std::string d = machine_root() + "/drive_" + l;
  return is_dir(d) ? d : std::string();
}

MappedPath map_path(const WCHAR* path, unsigned flags) {
  if (!path) {
    MappedPath m;
    m.error = ERROR_INVALID_PARAMETER;
    return m;
  }
  return map_path(std::u16string_view(path, wlen(path)), flags);
}

MappedPath map_path(std::u16string_view in, unsigned flags) {
  ListingCache& c = listings();
  // What a resolution depends on besides the folders: the path as given, the flags and, unless
  // the path starts at its drive's root, the current directory.
  const bool rooted = names_its_root(in);
  const std::u16string cwd = rooted ? std::u16string() : current_directory();
  std::u16string key;
  key.reserve(2 + cwd.size() + 1 + in.size());
  key += static_cast<char16_t>(flags);
  key += rooted ? u'A' : u'R';
  key += cwd;
  if (!rooted) key += u'\0';
  key += in;
  uint64_t changes;
  {
    std::lock_guard<std::mutex> g(c.lock);
    take_changes(c);
    if (c.fd >= 0) {
      auto it = c.resolved.find(key);
      if (it != c.resolved.end()) return it->second;
    }
    changes = c.changes;
  }
  bool watched = true;
  MappedPath m = resolve(in, flags, cwd, watched);
  if (watched) {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.fd >= 0 && c.changes == changes) {
      if (c.resolved.size() >= kMaxResolved) c.resolved.clear();
      c.resolved.emplace(std::move(key), m);
    }
  }
  return m;
}

std::u16string host_to_windows(const std::string& host_path) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(machine_root(), ec);
  fs::path p = fs::weakly_canonical(host_path, ec);
  fs::path rel = p.lexically_relative(root);
  if (rel.empty()) return {};
  auto it = rel.begin();
  std::string first = it->string();
  if (first.size() != 7 || first.rfind("drive_", 0) != 0) return {};
  std::u16string out(1, upcase(static_cast<char16_t>(first[6])));
  out += u":";
  for (++it; it != rel.end(); ++it) {
    if (it->string().empty() || it->string() == ".") continue;
    out += u"\\" + to_utf16(it->string());
  }
  if (out.size() == 2) out += u"\\";
  return out;
}

std::u16string current_directory() {
  RootState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.cwd;
}

void set_current_directory_path(const std::u16string& full_win_path) {
  RootState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.cwd = full_win_path;
  while (s.cwd.size() > 3 && is_sep(s.cwd.back())) s.cwd.pop_back();
}

static std::vector<std::pair<std::string, std::string>> read_cfg(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> out;
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return out;
  char line[2048];
  while (std::fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    auto eq = l.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    out.emplace_back(l.substr(0, eq), l.substr(eq + 1));
  }
  std::fclose(f);
  return out;
}

std::string root_setting(const std::string& key, const std::string& fallback) {
  for (auto& [k, v] : read_cfg(machine_root() + "/machine.cfg"))
    if (k == key) return v;
  return fallback;
}

bool set_root_setting(const std::string& key, const std::string& value) {
  const std::string file = machine_root() + "/machine.cfg";
  int lockfd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockfd >= 0) ::flock(lockfd, LOCK_EX);
  auto kv = read_cfg(file);
  bool replaced = false;
  for (auto& [k, v] : kv)
    if (k == key) v = value, replaced = true;
  if (!replaced) kv.emplace_back(key, value);
  std::string data;
  for (auto& [k, v] : kv) data += k + "=" + v + "\n";
  bool ok = write_file_atomic(file, data);
  if (lockfd >= 0) ::close(lockfd);
  return ok;
}

std::string user_name() { return root_setting("UserName", "User"); }

std::string computer_name() { return root_setting("ComputerName", "WORKSTATION"); }

bool write_file_atomic(const std::string& host_path, const std::string& data) {
  std::string tmpl = host_path + ".tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      ::unlink(name.data());
      errno = e ? e : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  if (::close(fd) != 0 || ::rename(name.data(), host_path.c_str()) != 0) {
    int e = errno;
    ::unlink(name.data());
    errno = e;
    return false;
  }
  return true;
}

}  // namespace winplat
