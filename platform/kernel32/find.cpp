// FindFirstFile and friends: the entries of one folder whose names match a pattern.
//
// Patterns follow the rules Windows applies to a Win32 search: the pattern is turned into the
// file system's MS-DOS wildcards (a '?' matches one character or nothing before a '.' and at the
// end; a '.' before a wildcard or at the end also matches the end of a name; a '*' before a '.'
// stops at the name's last '.'), so "*.*" matches names without a dot and "*." only those.
// Names match without regard to case. Folders here have no 8.3 short names, so a pattern only
// matches long names.
#include "files_internal.h"

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

using namespace winplat;
using namespace winplat::fileimpl;

namespace {

constexpr char16_t kDosStar = u'<';
constexpr char16_t kDosQm = u'>';
constexpr char16_t kDosDot = u'"';

bool has_wildcards(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

// The file system form of a Win32 pattern, upper-cased.
std::u16string dos_pattern(std::u16string_view p) {
  std::u16string out;
  for (size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    const char16_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == u'?')
      out += kDosQm;
    else if (c == u'.' && (next == u'?' || next == u'*' || next == 0))
      out += kDosDot;
    else if (c == u'*' && next == u'.')
      out += kDosStar;
    else
      out += upcase(c);
  }
  return out;
}

bool matches(const std::u16string& pat, std::u16string_view raw_name) {
  std::u16string name(raw_name);
  for (char16_t& c : name) c = upcase(c);
  const size_t P = pat.size(), N = name.size();
  const size_t last_dot = name.rfind(u'.');
  // ok[p * (N + 1) + n]: pattern from p matches name from n. Filled from the ends backwards.
  std::vector<char> ok((P + 1) * (N + 1), 0);
  auto at = [&](size_t p, size_t n) -> char& { return ok[p * (N + 1) + n]; };
  at(P, N) = 1;
  for (size_t p = P; p-- > 0;) {
    for (size_t n = N + 1; n-- > 0;) {
      const bool more = n < N;
      bool r = false;
      switch (pat[p]) {
        case u'*':
          r = at(p + 1, n) || (more && at(p, n + 1));
          break;
        case kDosStar:
          r = at(p + 1, n) || (more && n != last_dot && at(p, n + 1));
          break;
        case kDosQm:
          if (more && name[n] != u'.') {
            r = at(p + 1, n + 1);
          } else {
            size_t q = p;
            while (q < P && pat[q] == kDosQm) ++q;
            r = at(q, n);
          }
          break;
        case kDosDot:
          r = more ? (name[n] == u'.' && at(p + 1, n + 1)) : at(p + 1, n);
          break;
        default:
          r = more && name[n] == pat[p] && at(p + 1, n + 1);
          break;
      }
      at(p, n) = r;
    }
  }
  return at(0, 0);
}

// A host name that Windows could not spell is left out of a listing.
bool windows_name(std::u16string_view n) {
  if (n.empty() || n.size() >= MAX_PATH) return false;
  for (char16_t c : n)
    if (c < 32 || std::u16string_view(u"<>:\"|?*\\").find(c) != std::u16string_view::npos) return false;
  return true;
}

struct FindObject : KernelObject {
  const char* type_name() const override { return "Find"; }
  std::mutex lock;
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool fill(const std::string& host, std::u16string_view name, WIN32_FIND_DATAW* d) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  *d = WIN32_FIND_DATAW{};
  d->dwFileAttributes = attributes_of(host, st);
  file_times(-1, host, &d->ftCreationTime, &d->ftLastAccessTime, &d->ftLastWriteTime);
  const ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  d->nFileSizeHigh = DWORD(size >> 32);
  d->nFileSizeLow = DWORD(size);
  wcopy(d->cFileName, MAX_PATH, name);
  return true;
}

// Lists the matches of a search; on failure sets the last error and returns null.
std::shared_ptr<FindObject> search(std::u16string_view in) {
  if (in.empty()) return fail(ERROR_PATH_NOT_FOUND, nullptr);
  if (ends_with_sep(in)) return fail(ERROR_FILE_NOT_FOUND, nullptr);
  size_t cut = in.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos && in.size() >= 2 && in[1] == u':') cut = 1;  // "C:pattern"
  std::u16string folder(cut == std::u16string_view::npos ? std::u16string_view(u".") : in.substr(0, cut + 1));
  std::u16string pattern(cut == std::u16string_view::npos ? in : in.substr(cut + 1));

  // A literal name loses trailing dots and spaces as every path does; a pattern keeps its dots.
  const bool strip_dots = pattern != u"." && pattern != u".." && !has_wildcards(pattern);
  while (!pattern.empty() && (pattern.back() == u' ' || (strip_dots && pattern.back() == u'.'))) pattern.pop_back();
  if (pattern.empty()) return fail(ERROR_FILE_NOT_FOUND, nullptr);
  for (char16_t c : pattern)
    if (c < 32 || std::u16string_view(u"<>:\"|").find(c) != std::u16string_view::npos)
      return fail(ERROR_INVALID_NAME, nullptr);

  MappedPath dir = map_path(folder);
  if (dir.error) return fail(dir.error, nullptr);
  if (!dir.exists || !dir.is_dir) return fail(ERROR_PATH_NOT_FOUND, nullptr);

  const std::u16string pat = dos_pattern(pattern);
  struct Hit {
    std::u16string name;
    std::string host;
  };
  std::vector<Hit> hits;
  DIR* d = ::opendir(dir.host.c_str());
  if (!d) return fail(error_from_errno(errno), nullptr);
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::u16string wn = to_utf16(n);
    if (!windows_name(wn) || !matches(pat, wn)) continue;
    hits.push_back({std::move(wn), dir.host + "/" + n});
  }
  ::closedir(d);
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    const int c = compare_nocase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  // A folder other than a drive root lists itself and its parent first.
  if (dir.win.size() > 3) {
    std::vector<Hit> dots;
    if (matches(pat, u".")) dots.push_back({u".", dir.host});
    if (matches(pat, u"..")) dots.push_back({u"..", dir.host + "/.."});
    hits.insert(hits.begin(), dots.begin(), dots.end());
  }

  auto found = std::make_shared<FindObject>();
  for (const Hit& h : hits) {
    WIN32_FIND_DATAW data;
    if (fill(h.host, h.name, &data)) found->entries.push_back(data);  // skips what vanished
  }
  if (found->entries.empty()) return fail(ERROR_FILE_NOT_FOUND, nullptr);
  return found;
}

HANDLE publish(const std::shared_ptr<FindObject>& f) {
  HANDLE h = handle_insert(f);
  if (!h) return fail(ERROR_NO_SYSTEM_RESOURCES, INVALID_HANDLE_VALUE);
  return h;
}

// The next entry of a search in the 8-bit form; names too long for it are passed over.
bool next_a(FindObject& f, LPWIN32_FIND_DATAA out) {
  std::lock_guard<std::mutex> g(f.lock);
  while (f.next < f.entries.size()) {
    const WIN32_FIND_DATAW& w = f.entries[f.next++];
    const std::string name = to_utf8(w.cFileName);
    if (name.size() >= MAX_PATH) continue;
    WIN32_FIND_DATAA a{};
    a.dwFileAttributes = w.dwFileAttributes;
    a.ftCreationTime = w.ftCreationTime;
    a.ftLastAccessTime = w.ftLastAccessTime;
    a.ftLastWriteTime = w.ftLastWriteTime;
    a.nFileSizeHigh = w.nFileSizeHigh;
    a.nFileSizeLow = w.nFileSizeLow;
    std::copy(name.begin(), name.end(), a.cFileName);
    *out = a;
    return true;
  }
  return false;
}

}  // namespace

EXTERN_C HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto f = search(std::u16string_view(lpFileName, wlen(lpFileName)));
  if (!f) return INVALID_HANDLE_VALUE;
  *lpFindFileData = f->entries[0];
  f->next = 1;
  return publish(f);
}

EXTERN_C BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = handle_get_as<FindObject>(hFindFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(f->lock);
  if (f->next >= f->entries.size()) return fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}

EXTERN_C HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto f = search(to_utf16(lpFileName));
  if (!f) return INVALID_HANDLE_VALUE;
  if (!next_a(*f, lpFindFileData)) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  return publish(f);
}

EXTERN_C BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto f = handle_get_as<FindObject>(hFindFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return fail(ERROR_INVALID_PARAMETER);
  if (!next_a(*f, lpFindFileData)) return fail(ERROR_NO_MORE_FILES);
  return TRUE;
}

EXTERN_C BOOL WINAPI FindClose(HANDLE hFindFile) {
  // Only search handles close here; a file or event handle is not one.
  if (!handle_get_as<FindObject>(hFindFile) || !handle_close(hFindFile)) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
