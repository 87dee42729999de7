// Path helpers: plain string work on Windows paths, except the two that ask the file system.
#include <windows.h>
#include <fileapi.h>
#include <shlwapi.h>
#include <winplat/wtext.h>

#include <string>
#include <vector>

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string str(LPCWSTR p) { return p ? std::u16string(p, winplat::wlen(p)) : std::u16string(); }

// Length of the root: "C:\" (3), "C:" (2), "\" (1) or 0.
size_t root_length(const std::u16string& p) {
  if (p.size() >= 2 && p[1] == u':') return p.size() >= 3 && is_sep(p[2]) ? 3 : 2;
  if (!p.empty() && is_sep(p[0])) return 1;
  return 0;
}

// "." and ".." resolved; ".." never climbs above the root.
std::u16string canonical(const std::u16string& p) {
  const size_t root = root_length(p);
  std::vector<std::u16string> parts;
  std::u16string cur;
  const bool trailing = p.size() > root && is_sep(p.back());
  for (size_t i = root; i <= p.size(); ++i) {
    if (i == p.size() || is_sep(p[i])) {
      if (cur == u"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!cur.empty() && cur != u".") {
        parts.push_back(cur);
      }
      cur.clear();
    } else {
      cur.push_back(p[i]);
    }
  }
  std::u16string out = p.substr(0, root);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += u'\\';
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += u'\\';
  if (out.empty()) out = u"\\";
  return out;
}

std::u16string join(const std::u16string& dir, const std::u16string& more) {
  if (more.empty()) return dir;
  if (dir.empty()) return more;
  if (root_length(more) >= 2) return more;  // "C:..." stands alone
  if (is_sep(more[0])) {
    const size_t root = root_length(dir);
    return (root >= 2 ? dir.substr(0, 2) : std::u16string()) + more;
  }
  return is_sep(dir.back()) ? dir + more : dir + u'\\' + more;
}

bool put(LPWSTR dst, const std::u16string& s) {
  if (s.size() >= MAX_PATH) return false;
  winplat::wcopy(dst, MAX_PATH, s);
  return true;
}

}  // namespace

EXTERN_C BOOL WINAPI PathFileExistsW(LPCWSTR pszPath) {
  return pszPath && GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES;
}

EXTERN_C BOOL WINAPI PathIsDirectoryW(LPCWSTR pszPath) {
  if (!pszPath) return FALSE;
  const DWORD a = GetFileAttributesW(pszPath);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

EXTERN_C BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath) { return !pszPath || root_length(str(pszPath)) == 0; }

EXTERN_C BOOL WINAPI PathCanonicalizeW(LPWSTR pszBuf, LPCWSTR pszPath) {
  if (!pszBuf || !pszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return put(pszBuf, canonical(str(pszPath)));
}

EXTERN_C BOOL WINAPI PathAppendW(LPWSTR pszPath, LPCWSTR pszMore) {
  if (!pszPath || !pszMore) return FALSE;
  return put(pszPath, canonical(join(str(pszPath), str(pszMore))));
}

EXTERN_C LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile) {
  if (!pszDest) return nullptr;
  if (!pszDir && !pszFile) {
    pszDest[0] = 0;
    return nullptr;
  }
  const std::u16string joined = canonical(join(str(pszDir), str(pszFile)));
  if (!put(pszDest, joined)) {
    pszDest[0] = 0;
    return nullptr;
  }
  return pszDest;
}

EXTERN_C LPWSTR WINAPI PathAddBackslashW(LPWSTR pszPath) {
  if (!pszPath) return nullptr;
  size_t n = winplat::wlen(pszPath);
  if (n > 0 && is_sep(pszPath[n - 1])) return pszPath + n;
  if (n + 1 >= MAX_PATH) return nullptr;
  pszPath[n] = u'\\';
  pszPath[n + 1] = 0;
  return pszPath + n + 1;
}

EXTERN_C LPWSTR WINAPI PathRemoveBackslashW(LPWSTR pszPath) {
  if (!pszPath) return nullptr;
  const size_t n = winplat::wlen(pszPath);
  const size_t root = root_length(str(pszPath));
  if (n > root && is_sep(pszPath[n - 1])) {
    pszPath[n - 1] = 0;
    return pszPath + n - 1;
  }
  return pszPath + (n ? n - 1 : 0);
}

EXTERN_C BOOL WINAPI PathRemoveFileSpecW(LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  const std::u16string p = str(pszPath);
  const size_t root = root_length(p);
  if (p.size() <= root) return FALSE;
  const size_t cut = p.find_last_of(u"\\/");
  const std::u16string out = cut == std::u16string::npos || cut < root ? p.substr(0, root) : p.substr(0, cut);
  winplat::wcopy(pszPath, out.size() + 1, out);
  return out.size() != p.size();
}

EXTERN_C LPWSTR WINAPI PathFindFileNameW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  LPCWSTR name = pszPath;
  for (LPCWSTR p = pszPath; *p; ++p)
    if ((is_sep(*p) || *p == u':') && p[1] && !is_sep(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

EXTERN_C LPWSTR WINAPI PathFindExtensionW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = pszPath;
  for (; *p; ++p) {
    if (is_sep(*p) || *p == u' ') dot = nullptr;
    else if (*p == u'.') dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

EXTERN_C void WINAPI PathStripPathW(LPWSTR pszPath) {
  if (!pszPath) return;
  LPWSTR name = PathFindFileNameW(pszPath);
  if (name != pszPath) {
    const std::u16string rest = str(name);
    winplat::wcopy(pszPath, rest.size() + 1, rest);
  }
}
