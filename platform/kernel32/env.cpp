// The Windows environment of the process.
//
// The host's environment describes the host (its PATH, HOME and TMPDIR are host paths), so a
// Windows program never sees it. Its environment is built from the machine root instead, as
// Windows builds it from the user's profile at logon; host variables reach it only when named in
// WINPLAT_PASSENV. SetEnvironmentVariable changes are kept per process, on top of both.
#include "files_internal.h"

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace winplat {

using namespace fileimpl;

namespace {

constexpr size_t kMaxValue = 32767;  // characters, terminator included

struct EnvState {
  std::mutex lock;
  // Names as the process spelled them; nullopt marks a deleted variable.
  std::vector<std::pair<std::u16string, std::optional<std::u16string>>> changes;
};

EnvState& env_state() {
  static EnvState* s = new EnvState;
  return *s;
}

using Vars = std::vector<std::pair<std::u16string, std::u16string>>;

// What a program of the machine's logged-on user starts with. Built on every use, so that a
// change of the machine's user or root is seen at once.
Vars machine_variables() {
  const std::u16string user = to_utf16(user_name());
  const std::u16string computer = to_utf16(computer_name());
  const std::u16string profile = u"C:\\Users\\" + user;
  const std::u16string temp = profile + u"\\AppData\\Local\\Temp";
  return {
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"CommonProgramFiles(x86)", u"C:\\Program Files (x86)\\Common Files"},
      {u"COMPUTERNAME", computer},
      {u"ComSpec", u"C:\\Windows\\system32\\cmd.exe"},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + user},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"OS", u"Windows_NT"},
      {u"Path", u"C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
      {u"PATHEXT", u".COM;.EXE;.BAT;.CMD"},
      {u"PROCESSOR_ARCHITECTURE", u"AMD64"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"ProgramW6432", u"C:\\Program Files"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"TEMP", temp},
      {u"TMP", temp},
      {u"USERDOMAIN", computer},
      {u"USERNAME", user},
      {u"USERPROFILE", profile},
      {u"windir", u"C:\\Windows"},
  };
}

// The host variables named in WINPLAT_PASSENV that are set.
Vars passed_variables() {
  Vars out;
  const char* list = std::getenv("WINPLAT_PASSENV");
  if (!list) return out;
  std::string names = list;
  size_t start = 0;
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    std::string n = names.substr(start, comma - start);
    n.erase(0, n.find_first_not_of(" \t"));
    n.erase(n.find_last_not_of(" \t") + 1);
    if (!n.empty())
      if (const char* v = std::getenv(n.c_str())) out.emplace_back(to_utf16(n), to_utf16(v));
    start = comma + 1;
  }
  return out;
}

// The environment block the parent process gave this one (CreateProcessW passes it in
// WINPLAT_ENVBLOCK), or null for a process started by the host.
const Vars* inherited_variables() {
  static const Vars* vars = []() -> const Vars* {
    const char* block = std::getenv("WINPLAT_ENVBLOCK");
    if (!block) return nullptr;
    auto* out = new Vars;
    std::string entry;
    auto flush = [&] {
      std::u16string e = to_utf16(entry);
      // "=C:=C:\dir" entries of per-drive folders start with '='; the name ends at the next '='.
      size_t eq = e.find(u'=', 1);
      if (!e.empty() && eq != std::u16string::npos) out->emplace_back(e.substr(0, eq), e.substr(eq + 1));
      entry.clear();
    };
    for (const char* p = block; *p; ++p) {
      if (*p == '\\' && (p[1] == '\\' || p[1] == 'n')) {
        entry += p[1] == 'n' ? '\n' : '\\';
        ++p;
      } else if (*p == '\n') {
        flush();
      } else {
        entry += *p;
      }
    }
    flush();
    return out;
  }();
  return vars;
}

void put(Vars& vars, const std::u16string& name, const std::optional<std::u16string>& value) {
  auto it = std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return equal_nocase(v.first, name); });
  if (it != vars.end()) {
    if (value)
      it->second = *value;
    else
      vars.erase(it);
  } else if (value) {
    vars.emplace_back(name, *value);
  }
}

bool valid_name(std::u16string_view name) { return !name.empty() && name.find(u'=') == std::u16string_view::npos; }

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> windows_environment() {
  Vars vars;
  if (const Vars* inherited = inherited_variables()) {
    vars = *inherited;
  } else {
    vars = machine_variables();
    for (auto& [n, v] : passed_variables()) put(vars, n, v);
  }
  {
    EnvState& s = env_state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [n, v] : s.changes) put(vars, n, v);
  }
  std::stable_sort(vars.begin(), vars.end(),
                   [](const auto& a, const auto& b) { return compare_nocase(a.first, b.first) < 0; });
  return vars;
}

void reset_windows_environment() {
  EnvState& s = env_state();
  std::lock_guard<std::mutex> g(s.lock);
  s.changes.clear();
}

namespace fileimpl {

bool env_lookup(std::u16string_view name, std::u16string* value) {
  if (!valid_name(name)) return false;
  {
    EnvState& s = env_state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [n, v] : s.changes)
      if (equal_nocase(n, name)) {
        if (!v) return false;
        *value = *v;
        return true;
      }
  }
  if (const Vars* inherited = inherited_variables()) {
    for (auto& [n, v] : *inherited)
      if (equal_nocase(n, name)) {
        *value = v;
        return true;
      }
    return false;
  }
  for (auto& [n, v] : passed_variables())
    if (equal_nocase(n, name)) {
      *value = v;
      return true;
    }
  for (auto& [n, v] : machine_variables())
    if (equal_nocase(n, name)) {
      *value = v;
      return true;
    }
  return false;
}

}  // namespace fileimpl
}  // namespace winplat

using namespace winplat;
using namespace winplat::fileimpl;

EXTERN_C DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::u16string value;
  if (!lpName || !env_lookup(std::u16string_view(lpName, wlen(lpName)), &value))
    return fail<DWORD>(ERROR_ENVVAR_NOT_FOUND, 0);
  const DWORD n = copy_out(value, lpBuffer, nSize);
  if (value.empty() && n == 0) SetLastError(ERROR_SUCCESS);  // an empty value is found, not missing
  return n;
}

EXTERN_C DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  std::u16string value;
  if (!lpName || !env_lookup(to_utf16(lpName), &value)) return fail<DWORD>(ERROR_ENVVAR_NOT_FOUND, 0);
  const std::string v = to_utf8(value);
  if (!lpBuffer || nSize <= v.size()) return static_cast<DWORD>(v.size() + 1);
  std::copy(v.begin(), v.end(), lpBuffer);
  lpBuffer[v.size()] = 0;
  if (v.empty()) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(v.size());
}

EXTERN_C BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (!lpName) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string name(lpName, wlen(lpName));
  if (!valid_name(name)) return fail(ERROR_INVALID_PARAMETER);
  std::optional<std::u16string> value;
  if (lpValue) {
    value.emplace(lpValue, wlen(lpValue));
    if (value->size() >= kMaxValue) return fail(ERROR_INVALID_PARAMETER);
  }
  EnvState& s = env_state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = std::find_if(s.changes.begin(), s.changes.end(),
                         [&](const auto& c) { return equal_nocase(c.first, name); });
  if (it != s.changes.end())
    it->second = std::move(value);
  else
    s.changes.emplace_back(name, std::move(value));
  return TRUE;
}

EXTERN_C BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (!lpName) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string name = to_utf16(lpName);
  if (!lpValue) return SetEnvironmentVariableW(name.c_str(), nullptr);
  const std::u16string value = to_utf16(lpValue);
  return SetEnvironmentVariableW(name.c_str(), value.c_str());
}

// "%name%" becomes the variable's value; a reference to a missing variable stays as written,
// and its closing '%' may open the next reference.
EXTERN_C DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) return fail<DWORD>(ERROR_INVALID_PARAMETER, 0);
  const std::u16string_view src(lpSrc, wlen(lpSrc));
  std::u16string out;
  size_t i = 0;
  while (i < src.size()) {
    if (src[i] == u'%') {
      const size_t close = src.find(u'%', i + 1);
      std::u16string value;
      if (close != std::u16string_view::npos && close > i + 1 && env_lookup(src.substr(i + 1, close - i - 1), &value)) {
        out += value;
        i = close + 1;
        continue;
      }
    }
    out += src[i++];
  }
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (!lpDst || nSize < needed) return needed;
  std::copy(out.begin(), out.end(), lpDst);
  lpDst[out.size()] = 0;
  return needed;
}

EXTERN_C LPWCH WINAPI GetEnvironmentStringsW(void) {
  std::u16string block;
  for (auto& [n, v] : windows_environment()) {
    block += n + u"=" + v;
    block += u'\0';
  }
  block += u'\0';
  if (block.size() == 1) block += u'\0';  // an empty block still ends with two terminators
  auto* p = new WCHAR[block.size()];
  std::copy(block.begin(), block.end(), p);
  return p;
}

EXTERN_C BOOL WINAPI FreeEnvironmentStringsW(LPWCH penv) {
  delete[] penv;
  return TRUE;
}
