// INI profile functions (GetPrivateProfile*, WritePrivateProfile*, GetProfile*, WriteProfile*).
//
// A file is read again whenever it has changed since it was last read (its identity, size or
// times differ), so a change made by another process is seen by the next call. The rules of the file format:
//   - "[name]" starts a section; lines before the first section belong to none.
//   - "key=value" is an entry; whitespace around key and value is dropped, and a value enclosed
//     in a matching pair of single or double quotes loses them when read as a string.
//   - a line whose first non-blank character is ';' is a comment. Lines in a section that have
//     no '=' are neither keys nor comments: they are not found by name but are kept, and
//     GetPrivateProfileSection returns them as they stand.
//   - names match without regard to case; the first section of a name and the first entry of
//     a key in it are the ones read and written.
//
// Encoding: a file that starts with FF FE is UTF-16LE, with FE FF UTF-16BE; a file without a
// byte-order mark whose first character is ASCII followed by a zero byte is UTF-16LE too (an
// 8-bit text never holds a zero byte, so the guess cannot misread one). Anything else is 8-bit
// text (UTF-8, the 8-bit code page, with or without its BOM). A file is written back in the
// encoding and with the mark it was read with; a new file is UTF-8 without a mark. Lines end in
// CR LF when written; CR LF, LF and a lone CR all end a line when read. Lines of an 8-bit file
// that a write does not touch are written back byte for byte, even when they are not valid
// UTF-8.
//
// Writers are serialised within the process by a mutex and across the processes of a machine
// root by flock() on a lock file. The lock files live in "<root>/profile-locks", named by a hash
// of the upper-cased Windows path, so that no extra file appears beside the INI file (where
// FindFirstFile would list it) and two spellings of one name share one lock. Readers take no
// lock: a write replaces the file by a rename, so a reader sees the old or the new file whole.

#include <privateprofile.h>

#include <errhandlingapi.h>
#include <winerror.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using winplat::equal_nocase;
using winplat::to_utf16;
using winplat::to_utf8;
using winplat::wlen;

namespace {

// Not in winerror.h yet; the documented value.
constexpr DWORD kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE

// An INI file larger than this is refused rather than read: the profile functions hold a whole
// file in memory, and no settings file comes anywhere near this size.
constexpr uint64_t kMaxIniBytes = 32ull << 20;

constexpr std::u16string_view kWindowsDir = u"C:\\Windows\\";
constexpr size_t npos = std::u16string::npos;

enum class Encoding { Ansi, Utf16Le, Utf16Be };

struct Line {
  std::u16string text;
  std::string raw;  // 8-bit files: the bytes as read, written back while the line is untouched
  bool has_raw = false;
};

Line new_line(std::u16string text) {
  Line l;
  l.text = std::move(text);
  return l;
}

struct IniText {
  Encoding enc = Encoding::Ansi;
  bool bom = false;
  std::vector<Line> lines;
};

// ---------------------------------------------------------------------------------------------
// Parsing of one line.

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string_view unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

enum class Kind { Blank, Comment, Section, Entry, Other };

struct Parsed {
  Kind kind = Kind::Blank;
  std::u16string_view name;   // section name, key, or the whole line for Other
  std::u16string_view value;  // Entry: the trimmed value, quotes kept
};

Parsed parse_line(std::u16string_view line) {
  Parsed p;
  std::u16string_view t = trim(line);
  if (t.empty()) return p;
  if (t.front() == u';') {
    p.kind = Kind::Comment;
    return p;
  }
  if (t.front() == u'[') {
    p.kind = Kind::Section;
    std::u16string_view inner = t.substr(1);
    size_t close = inner.find(u']');
    p.name = trim(inner.substr(0, close));
    return p;
  }
  size_t eq = t.find(u'=');
  if (eq == npos) {
    p.kind = Kind::Other;
    p.name = t;
    return p;
  }
  p.kind = Kind::Entry;
  p.name = trim(t.substr(0, eq));
  p.value = trim(t.substr(eq + 1));
  return p;
}

// The lines [header, end) of the first section named name; header is npos when there is none.
struct Span {
  size_t header = npos;
  size_t end = npos;
};

Span section_span(const IniText& ini, size_t header) {
  Span s{header, ini.lines.size()};
  for (size_t i = header + 1; i < ini.lines.size(); ++i)
    if (parse_line(ini.lines[i].text).kind == Kind::Section) {
      s.end = i;
      break;
    }
  return s;
}

Span find_section(const IniText& ini, std::u16string_view name) {
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Section && equal_nocase(p.name, name)) return section_span(ini, i);
  }
  return {};
}

std::optional<std::u16string> find_value(const IniText& ini, std::u16string_view section,
                                         std::u16string_view key) {
  Span s = find_section(ini, section);
  if (s.header == npos) return std::nullopt;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Entry && equal_nocase(p.name, key)) return std::u16string(unquote(p.value));
  }
  return std::nullopt;
}

// Names listed once each, in the order of their first appearance; an empty name cannot be
// listed because it would end the list. A set keeps this linear for files with many names.
class DistinctNames {
 public:
  void add(std::u16string_view name) {
    if (name.empty()) return;
    std::u16string upper(name);
    for (char16_t& c : upper) c = winplat::upcase(c);
    if (seen_.insert(std::move(upper)).second) names_.emplace_back(name);
  }
  std::vector<std::u16string> take() { return std::move(names_); }

 private:
  std::unordered_set<std::u16string> seen_;
  std::vector<std::u16string> names_;
};

std::vector<std::u16string> section_names(const IniText& ini) {
  DistinctNames out;
  for (const Line& l : ini.lines) {
    Parsed p = parse_line(l.text);
    if (p.kind == Kind::Section) out.add(p.name);
  }
  return out.take();
}

std::vector<std::u16string> key_names(const IniText& ini, const Span& s) {
  DistinctNames out;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Entry) out.add(p.name);
  }
  return out.take();
}

std::vector<std::u16string> section_entries(const IniText& ini, const Span& s) {
  std::vector<std::u16string> out;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Entry) {
      std::u16string e(p.name);
      e += u'=';
      e += p.value;
      out.push_back(std::move(e));
    } else if (p.kind == Kind::Other) {
      out.emplace_back(p.name);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing whole files.

template <class Unit, class Emit>
void split_lines(const Unit* data, size_t n, Emit emit) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != Unit('\r') && data[i] != Unit('\n')) continue;
    emit(start, i);
    if (data[i] == Unit('\r') && i + 1 < n && data[i + 1] == Unit('\n')) ++i;
    start = i + 1;
  }
  if (start < n) emit(start, n);
}

IniText decode(const std::string& bytes) {
  IniText ini;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t skip = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    ini.bom = true;
    skip = 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    ini.enc = Encoding::Utf16Le, ini.bom = true, skip = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    ini.enc = Encoding::Utf16Be, ini.bom = true, skip = 2;
  } else if (n >= 2 && b[0] != 0 && b[0] < 0x80 && b[1] == 0) {
    ini.enc = Encoding::Utf16Le;
  }

  if (ini.enc == Encoding::Ansi) {
    const char* d = bytes.data() + skip;
    split_lines(d, n - skip, [&](size_t from, size_t to) {
      Line l;
      l.raw.assign(d + from, to - from);
      l.text = to_utf16(l.raw);
      l.has_raw = true;
      ini.lines.push_back(std::move(l));
    });
    return ini;
  }
  // A trailing odd byte cannot be part of a UTF-16 character; it is dropped.
  std::u16string units((n - skip) / 2, u'\0');
  const bool le = ini.enc == Encoding::Utf16Le;
  for (size_t i = 0; i < units.size(); ++i) {
    unsigned char lo = b[skip + 2 * i + (le ? 0 : 1)];
    unsigned char hi = b[skip + 2 * i + (le ? 1 : 0)];
    units[i] = static_cast<char16_t>(lo | (hi << 8));
  }
  split_lines(units.data(), units.size(), [&](size_t from, size_t to) {
    ini.lines.push_back(new_line(units.substr(from, to - from)));
  });
  return ini;
}

std::string encode(const IniText& ini) {
  std::string out;
  if (ini.enc == Encoding::Ansi) {
    if (ini.bom) out = "\xEF\xBB\xBF";
    for (const Line& l : ini.lines) {
      out += l.has_raw ? l.raw : to_utf8(l.text);
      out += "\r\n";
    }
    return out;
  }
  const bool le = ini.enc == Encoding::Utf16Le;
  auto put = [&](char16_t c) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += le ? lo : hi;
    out += le ? hi : lo;
  };
  if (ini.bom) put(0xFEFF);
  for (const Line& l : ini.lines) {
    for (char16_t c : l.text) put(c);
    put(u'\r');
    put(u'\n');
  }
  return out;
}

// Reads a whole file into bytes; returns 0 or a Windows error.
DWORD read_bytes(const std::string& host, std::string& out, struct stat* status = nullptr) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxIniBytes) {
    ::close(fd);
    return kErrorFileTooLarge;
  }
  if (status) *status = st;
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ::close(fd);
      return ERROR_READ_FAULT;
    }
    if (r == 0) break;
    // The file may grow while it is read; the limit holds for what is read, not for what fstat said.
    if (out.size() + static_cast<uint64_t>(r) > kMaxIniBytes) {
      ::close(fd);
      return kErrorFileTooLarge;
    }
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return 0;
}

// The Windows path of an INI file: a bare file name lives in the Windows folder, anything with
// a folder or a drive is taken as given (relative to the current directory when relative).
std::u16string ini_path(const WCHAR* file) {
  std::u16string_view f = file ? std::u16string_view(file, wlen(file)) : std::u16string_view(u"win.ini");
  if (f.find_first_of(u"\\/:") == npos) return std::u16string(kWindowsDir) + std::u16string(f);
  return std::u16string(f);
}

struct Loaded {
  DWORD error = 0;  // why the file could not be read (missing, too large, ...)
  std::shared_ptr<const IniText> text;
  const IniText& ini() const {
    static const IniText* none = new IniText;
    return text ? *text : *none;
  }
};

// The files read, decoded, so that a settings file read again and again costs a status call while
// it is unchanged. A file is the same while its identity, size and change times are: a write
// through these functions replaces it by a rename (a new identity), any other write changes its
// times. A file changed within the clock tick of its reading may change again without new times,
// so such a reading is not kept.
struct CachedFile {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  std::shared_ptr<const IniText> text;
};

struct FileCache {
  std::mutex lock;
  std::unordered_map<std::string, CachedFile> files;
};

FileCache& file_cache() {
  static FileCache* c = new FileCache;
  return *c;
}

constexpr size_t kMaxCachedFiles = 64;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool same_file(const CachedFile& c, const struct stat& st) {
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size && same_time(c.mtime, st.st_mtim) &&
         same_time(c.ctime, st.st_ctim);
}

Loaded load(const WCHAR* file) {
  Loaded r;
  winplat::MappedPath m = winplat::map_path(ini_path(file));
  if (m.error) {
    r.error = m.error;
    return r;
  }
  if (!m.exists) {
    r.error = winplat::missing_error(m);
    return r;
  }
  FileCache& cache = file_cache();
  struct stat st;
  if (::stat(m.host.c_str(), &st) == 0) {
    std::lock_guard<std::mutex> g(cache.lock);
    auto it = cache.files.find(m.host);
    if (it != cache.files.end() && same_file(it->second, st)) {
      r.text = it->second.text;
      return r;
    }
  }
  // The file system stamps changes with the coarse clock; read before the file is.
  timespec read{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &read);
  std::string bytes;
  r.error = read_bytes(m.host, bytes, &st);
  if (r.error) return r;
  r.text = std::make_shared<const IniText>(decode(bytes));
  if (before(st.st_mtim, read) && before(st.st_ctim, read)) {
    std::lock_guard<std::mutex> g(cache.lock);
    if (cache.files.size() >= kMaxCachedFiles) cache.files.clear();
    cache.files[m.host] = CachedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, r.text};
  }
  return r;
}

DWORD errno_to_error(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_WRITE_FAULT;
  }
}

std::mutex& write_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Holds the process-wide write mutex and the machine-wide lock of one INI file.
class WriteLock {
 public:
  explicit WriteLock(const std::u16string& win_path) : guard_(write_mutex()) {
    std::u16string upper = win_path;
    for (char16_t& c : upper) c = winplat::upcase(c);
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char ch : to_utf8(upper)) {
      h ^= static_cast<unsigned char>(ch);
      h *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(h));
    const std::string dir = winplat::machine_root() + "/profile-locks";
    ::mkdir(dir.c_str(), 0755);
    // Without a lock file (an unwritable root) the mutex still orders this process's writers.
    fd_ = ::open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

// Reads the file under the write lock, lets edit change it and writes it back when edit reports
// a change. A missing file is created (in its existing folder) only when there is a change.
template <class Edit>
BOOL modify(const WCHAR* file, Edit edit) {
  const std::u16string path = ini_path(file);
  winplat::MappedPath m = winplat::map_path(path);
  if (m.error) {
    SetLastError(m.error);
    return FALSE;
  }
  WriteLock lock(m.win);
  // Mapped again under the lock: another writer may have created the file meanwhile, perhaps
  // spelt differently, and it is that file that must be changed.
  m = winplat::map_path(path);
  if (m.error || !m.parent_exists) {
    SetLastError(m.error ? m.error : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  if (m.is_dir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  IniText ini;
  if (m.exists) {
    std::string bytes;
    if (DWORD e = read_bytes(m.host, bytes)) {
      SetLastError(e);
      return FALSE;
    }
    ini = decode(bytes);
    struct stat st;
    if (::stat(m.host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
      SetLastError(ERROR_ACCESS_DENIED);  // a read-only file
      return FALSE;
    }
  }
  if (!edit(ini)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  std::string data = encode(ini);
  if (data.size() > kMaxIniBytes) {
    SetLastError(kErrorFileTooLarge);
    return FALSE;
  }
  if (!winplat::write_file_atomic(m.host, data)) {
    SetLastError(errno_to_error(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Edits.

bool delete_sections(IniText& ini, std::u16string_view section) {
  std::vector<Line> kept;
  bool doomed = false, changed = false;
  for (Line& l : ini.lines) {
    Parsed p = parse_line(l.text);
    if (p.kind == Kind::Section) doomed = equal_nocase(p.name, section);
    if (doomed)
      changed = true;
    else
      kept.push_back(std::move(l));
  }
  ini.lines = std::move(kept);
  return changed;
}

bool delete_key(IniText& ini, std::u16string_view section, std::u16string_view key) {
  Span s = find_section(ini, section);
  if (s.header == npos) return false;
  bool changed = false;
  for (size_t i = s.end; i-- > s.header + 1;) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Entry && equal_nocase(p.name, key)) {
      ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(i));
      changed = true;
    }
  }
  return changed;
}

void append_section(IniText& ini, std::u16string_view section, std::vector<std::u16string> entries) {
  ini.lines.push_back(new_line(u"[" + std::u16string(section) + u"]"));
  for (auto& e : entries) ini.lines.push_back(new_line(std::move(e)));
}

bool set_value(IniText& ini, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  Span s = find_section(ini, section);
  if (s.header == npos) {
    append_section(ini, section, {std::u16string(key) + u"=" + std::u16string(value)});
    return true;
  }
  size_t last_entry = s.header;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    Parsed p = parse_line(ini.lines[i].text);
    if (p.kind == Kind::Entry && equal_nocase(p.name, key)) {
      // The key keeps the spelling it has in the file.
      std::u16string text = std::u16string(p.name) + u"=" + std::u16string(value);
      if (text == ini.lines[i].text) return false;
      ini.lines[i] = new_line(std::move(text));
      return true;
    }
    if (p.kind == Kind::Entry || p.kind == Kind::Other) last_entry = i;
  }
  // A new key goes after the section's last entry, ahead of the blank lines and comments that
  // usually introduce the next section.
  ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(last_entry + 1),
                   new_line(std::u16string(key) + u"=" + std::u16string(value)));
  return true;
}

bool replace_section(IniText& ini, std::u16string_view section, std::vector<std::u16string> entries) {
  Span s = find_section(ini, section);
  if (s.header == npos) {
    append_section(ini, section, std::move(entries));
    return true;
  }
  // The entries go where the first old one was; comments and blank lines stay where they are.
  size_t at = npos;
  for (size_t i = s.end; i-- > s.header + 1;) {
    Kind k = parse_line(ini.lines[i].text).kind;
    if (k == Kind::Entry || k == Kind::Other) {
      ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(i));
      at = i;
    }
  }
  if (at == npos) at = s.header + 1;
  std::vector<Line> lines;
  for (auto& e : entries) lines.push_back(new_line(std::move(e)));
  ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(at), lines.begin(), lines.end());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Answers and the buffer rules.

// What a read produced: one string, or a list of strings (each followed by a NUL, the list by a
// second NUL).
struct Answer {
  bool list = false;
  std::vector<std::u16string> items;
  std::u16string text;
};

// Where a truncated text may be cut: anywhere in UTF-16, but never inside a UTF-8 sequence,
// so that an 8-bit caller never receives half a character.
size_t safe_cut(const std::u16string&, size_t limit) { return limit; }
size_t safe_cut(const std::string& s, size_t limit) {
  while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

template <class C>
DWORD deliver(const std::vector<std::basic_string<C>>& items, bool list, C* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::basic_string<C> flat;
  for (const auto& it : items) {
    flat += it;
    if (list) flat += C(0);
  }
  const size_t n = size;
  if (!list) {
    size_t len = flat.size() < n ? flat.size() : safe_cut(flat, n - 1);
    std::memcpy(buf, flat.data(), len * sizeof(C));
    buf[len] = 0;
    return static_cast<DWORD>(len);
  }
  if (flat.size() < n) {  // the whole list and its final NUL fit
    std::memcpy(buf, flat.data(), flat.size() * sizeof(C));
    buf[flat.size()] = 0;
    if (flat.empty() && n >= 2) buf[1] = 0;
    return static_cast<DWORD>(flat.size());
  }
  if (n < 2) {
    buf[0] = 0;
    return 0;
  }
  size_t len = safe_cut(flat, n - 2);
  std::memcpy(buf, flat.data(), len * sizeof(C));
  buf[len] = 0;
  buf[len + 1] = 0;
  return static_cast<DWORD>(len);
}

DWORD deliver_w(const Answer& a, WCHAR* buf, DWORD size) {
  if (a.list) return deliver(a.items, true, buf, size);
  return deliver(std::vector<std::u16string>{a.text}, false, buf, size);
}

DWORD deliver_a(const Answer& a, CHAR* buf, DWORD size) {
  std::vector<std::string> items;
  if (a.list) {
    for (const auto& it : a.items) items.push_back(to_utf8(it));
  } else {
    items.push_back(to_utf8(a.text));
  }
  return deliver(items, a.list, buf, size);
}

std::u16string default_text(const WCHAR* def) {
  std::u16string d = def ? std::u16string(def, wlen(def)) : std::u16string();
  while (!d.empty() && is_blank(d.back())) d.pop_back();
  return d;
}

// Looks a value up; sets the last error: 0 when found, the file's error when it cannot be
// read, ERROR_FILE_NOT_FOUND when the section or key is missing.
std::optional<std::u16string> lookup(const WCHAR* app, const WCHAR* key, const WCHAR* file) {
  Loaded f = load(file);
  if (f.error) {
    SetLastError(f.error);
    return std::nullopt;
  }
  auto v = find_value(f.ini(), std::u16string_view(app, wlen(app)), std::u16string_view(key, wlen(key)));
  SetLastError(v ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return v;
}

Answer query_string(const WCHAR* app, const WCHAR* key, const WCHAR* def, const WCHAR* file) {
  Answer a;
  if (app && key) {
    auto v = lookup(app, key, file);
    a.text = v ? std::move(*v) : default_text(def);
    return a;
  }
  Loaded f = load(file);
  SetLastError(f.error);
  if (!app) {
    a.list = true;
    a.items = section_names(f.ini());
    return a;
  }
  // The keys of a section that is not there are the default, as a missing key's value is.
  Span s = find_section(f.ini(), std::u16string_view(app, wlen(app)));
  if (s.header == npos) {
    if (!f.error) SetLastError(ERROR_FILE_NOT_FOUND);
    a.text = default_text(def);
    return a;
  }
  a.list = true;
  a.items = key_names(f.ini(), s);
  return a;
}

Answer query_section(const WCHAR* app, const WCHAR* file) {
  Answer a;
  a.list = true;
  Loaded f = load(file);
  SetLastError(f.error);
  if (!app || f.error) return a;
  Span s = find_section(f.ini(), std::u16string_view(app, wlen(app)));
  if (s.header == npos) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return a;
  }
  a.items = section_entries(f.ini(), s);
  return a;
}

Answer query_section_names(const WCHAR* file) {
  Answer a;
  a.list = true;
  Loaded f = load(file);
  SetLastError(f.error);
  a.items = section_names(f.ini());
  return a;
}

// Decimal with an optional sign, or hexadecimal after "0x"; conversion stops at the first
// character that is not a digit, so "102abc" is 102 and "abc" is 0. A negative number comes
// back as its two's complement, as callers that store signed values expect. Digits beyond 32
// bits wrap around.
UINT parse_int(std::u16string_view v) {
  v = trim(v);
  bool neg = false;
  if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
    neg = v.front() == u'-';
    v.remove_prefix(1);
  }
  uint32_t value = 0;
  if (v.size() >= 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X')) {
    for (char16_t c : v.substr(2)) {
      uint32_t d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        break;
      value = value * 16u + d;
    }
  } else {
    for (char16_t c : v) {
      if (c < u'0' || c > u'9') break;
      value = value * 10u + static_cast<uint32_t>(c - u'0');
    }
  }
  return neg ? 0u - value : value;
}

// Reads a double-NUL list of strings from caller memory.
std::vector<std::u16string> read_list(const WCHAR* p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    size_t n = wlen(p);
    out.emplace_back(p, n);
    p += n + 1;
  }
  return out;
}

std::vector<std::u16string> read_list(const CHAR* p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    size_t n = std::strlen(p);
    out.push_back(to_utf16(std::string_view(p, n)));
    p += n + 1;
  }
  return out;
}

// An 8-bit argument as wide text; a NULL pointer stays NULL.
class Wide {
 public:
  explicit Wide(const CHAR* s) : null_(!s) {
    if (s) text_ = to_utf16(s);
  }
  const WCHAR* get() const { return null_ ? nullptr : text_.c_str(); }

 private:
  std::u16string text_;
  bool null_;
};

// WritePrivateProfileString(NULL, NULL, NULL, file) asks Windows to flush its cached copy of
// the file and reports FALSE; there is no cache here, so nothing else happens.
bool is_flush(const void* app, const void* key, const void* value) { return !app && !key && !value; }

BOOL write_string(const WCHAR* app, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  if (is_flush(app, key, value)) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  if (!app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string sec(app, wlen(app));
  if (!key) return modify(file, [&](IniText& ini) { return delete_sections(ini, sec); });
  std::u16string k(key, wlen(key));
  if (!value) return modify(file, [&](IniText& ini) { return delete_key(ini, sec, k); });
  std::u16string v(value, wlen(value));
  return modify(file, [&](IniText& ini) { return set_value(ini, sec, k, v); });
}

BOOL write_section(const WCHAR* app, const std::vector<std::u16string>* entries, const WCHAR* file) {
  if (!app) {
    SetLastError(entries ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
    return FALSE;
  }
  std::u16string sec(app, wlen(app));
  if (!entries) return modify(file, [&](IniText& ini) { return delete_sections(ini, sec); });
  return modify(file, [&](IniText& ini) { return replace_section(ini, sec, *entries); });
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// The API.

EXTERN_C DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  Answer a = query_string(lpAppName, lpKeyName, lpDefault, lpFileName);
  return deliver_w(a, lpReturnedString, nSize);
}

EXTERN_C DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  Wide app(lpAppName), key(lpKeyName), def(lpDefault), file(lpFileName);
  Answer a = query_string(app.get(), key.get(), def.get(), file.get());
  return deliver_a(a, lpReturnedString, nSize);
}

EXTERN_C UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                           LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(nDefault);
  }
  auto v = lookup(lpAppName, lpKeyName, lpFileName);
  // An empty value reads as missing, so the caller's default applies.
  if (!v || v->empty()) return static_cast<UINT>(nDefault);
  return parse_int(*v);
}

EXTERN_C UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  Wide app(lpAppName), key(lpKeyName), file(lpFileName);
  return GetPrivateProfileIntW(app.get(), key.get(), nDefault, file.get());
}

EXTERN_C DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                LPCWSTR lpFileName) {
  return deliver_w(query_section(lpAppName, lpFileName), lpReturnedString, nSize);
}

EXTERN_C DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                                LPCSTR lpFileName) {
  Wide app(lpAppName), file(lpFileName);
  return deliver_a(query_section(app.get(), file.get()), lpReturnedString, nSize);
}

EXTERN_C DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return deliver_w(query_section_names(lpFileName), lpszReturnBuffer, nSize);
}

EXTERN_C DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  Wide file(lpFileName);
  return deliver_a(query_section_names(file.get()), lpszReturnBuffer, nSize);
}

EXTERN_C BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                LPCWSTR lpFileName) {
  return write_string(lpAppName, lpKeyName, lpString, lpFileName);
}

EXTERN_C BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                LPCSTR lpFileName) {
  Wide app(lpAppName), key(lpKeyName), value(lpString), file(lpFileName);
  return write_string(app.get(), key.get(), value.get(), file.get());
}

EXTERN_C BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpString) return write_section(lpAppName, nullptr, lpFileName);
  std::vector<std::u16string> entries = read_list(lpString);
  return write_section(lpAppName, &entries, lpFileName);
}

EXTERN_C BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  Wide app(lpAppName), file(lpFileName);
  if (!lpString) return write_section(app.get(), nullptr, file.get());
  std::vector<std::u16string> entries = read_list(lpString);
  return write_section(app.get(), &entries, file.get());
}

// A structure is stored as two upper-case hexadecimal digits per byte followed by a checksum
// byte in the same form: the sum of the bytes modulo 256.
EXTERN_C BOOL WINAPI GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                              UINT uSizeStruct, LPCWSTR szFile) {
  if (!lpszSection || !lpszKey || !lpStruct) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto v = lookup(lpszSection, lpszKey, szFile);
  if (!v) return FALSE;
  if (static_cast<uint64_t>(v->size()) != (static_cast<uint64_t>(uSizeStruct) + 1) * 2) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  };
  std::vector<BYTE> bytes(static_cast<size_t>(uSizeStruct) + 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = hex((*v)[2 * i]), lo = hex((*v)[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    bytes[i] = static_cast<BYTE>(hi * 16 + lo);
  }
  BYTE sum = 0;
  for (size_t i = 0; i < uSizeStruct; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
  if (sum != bytes[uSizeStruct]) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::memcpy(lpStruct, bytes.data(), uSizeStruct);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

EXTERN_C BOOL WINAPI WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                                UINT uSizeStruct, LPCWSTR szFile) {
  if (!lpszKey || !lpStruct) return write_string(lpszSection, lpszKey, nullptr, szFile);
  // Two characters per byte must fit in a file of the largest size the profile functions read.
  if ((static_cast<uint64_t>(uSizeStruct) + 1) * 2 > kMaxIniBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const char16_t digits[] = u"0123456789ABCDEF";
  const auto* p = static_cast<const BYTE*>(lpStruct);
  std::u16string text;
  text.reserve((static_cast<size_t>(uSizeStruct) + 1) * 2);
  BYTE sum = 0;
  auto put = [&](BYTE b) {
    text += digits[b >> 4];
    text += digits[b & 15];
  };
  for (size_t i = 0; i < uSizeStruct; ++i) {
    put(p[i]);
    sum = static_cast<BYTE>(sum + p[i]);
  }
  put(sum);
  return write_string(lpszSection, lpszKey, text.c_str(), szFile);
}

EXTERN_C DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                        LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, u"win.ini");
}

EXTERN_C UINT WINAPI GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, u"win.ini");
}

EXTERN_C BOOL WINAPI WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, u"win.ini");
}
