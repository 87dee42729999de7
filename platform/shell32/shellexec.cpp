// ShellExecuteW/ShellExecuteExW and CommandLineToArgvW.
#include <windows.h>
#include <shellapi.h>
#include <winplat/process.h>
#include <winplat/root.h>
#include <winplat/shell.h>
#include <winplat/wtext.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_opened_lock;
std::vector<std::u16string>& opened() {
  static std::vector<std::u16string> list;
  return list;
}

bool ends_with_exe(std::u16string_view file) {
  return file.size() >= 4 && winplat::equal_nocase(file.substr(file.size() - 4), u".exe");
}

// Runs the request; returns the value ShellExecuteW reports (> 32 on success) and, on failure,
// leaves the Win32 error set.
INT_PTR execute(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show, HANDLE* process) {
  if (!file || !*file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  std::u16string_view v = verb ? std::u16string_view(verb, winplat::wlen(verb)) : std::u16string_view();
  std::u16string_view f(file, winplat::wlen(file));
  if (!v.empty() && !winplat::equal_nocase(v, u"open") && !winplat::equal_nocase(v, u"runas")) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (winplat::is_address(f)) {
    // No browser or mail program lives on this machine: the request is kept for whoever asks.
    std::lock_guard<std::mutex> hold(g_opened_lock);
    opened().emplace_back(f);
    return 42;
  }
  winplat::MappedPath m = winplat::map_path(f);
  if (m.error == 0 && m.exists && !ends_with_exe(f)) {
    SetLastError(ERROR_NO_ASSOCIATION);  // documents and folders have no handler on this machine
    return SE_ERR_NOASSOC;
  }
  std::u16string line = u"\"" + std::u16string(f) + u"\"";
  if (parameters && *parameters) line += u" " + std::u16string(parameters, winplat::wlen(parameters));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  LPCWSTR dir = directory && *directory ? directory : nullptr;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi)) {
    DWORD e = GetLastError();
    switch (e) {
      case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
      case ERROR_PATH_NOT_FOUND:
      case ERROR_DIRECTORY: return SE_ERR_PNF;
      case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
      case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
      default: return SE_ERR_OOM;
    }
  }
  CloseHandle(pi.hThread);
  if (process)
    *process = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return 42;
}

}  // namespace

namespace winplat {

bool is_address(std::u16string_view text) {
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  size_t i = 0;
  if (text.empty() || !letter(text[0])) return false;
  while (i < text.size() && (letter(text[i]) || (text[i] >= u'0' && text[i] <= u'9') || text[i] == u'+' ||
                             text[i] == u'-' || text[i] == u'.'))
    ++i;
  return i >= 2 && i < text.size() && text[i] == u':';
}

std::vector<std::u16string> opened_addresses() {
  std::lock_guard<std::mutex> hold(g_opened_lock);
  return opened();
}

void clear_opened_addresses() {
  std::lock_guard<std::mutex> hold(g_opened_lock);
  opened().clear();
}

}  // namespace winplat

EXTERN_C HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                        LPCWSTR lpDirectory, INT nShowCmd) {
  return reinterpret_cast<HINSTANCE>(execute(lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd, nullptr));
}

EXTERN_C BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  HANDLE process = nullptr;
  INT_PTR r = execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow,
                      (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? &process : nullptr);
  info->hInstApp = reinterpret_cast<HINSTANCE>(r);
  if (r <= 32) return FALSE;
  info->hProcess = process;
  return TRUE;
}

EXTERN_C LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (!pNumArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!lpCmdLine || !*lpCmdLine) {
    WCHAR self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    args.emplace_back(self, n < MAX_PATH ? n : 0);
  } else {
    args = winplat::split_command_line(std::u16string_view(lpCmdLine, winplat::wlen(lpCmdLine)));
  }
  // One block: the pointer array, then the strings.
  size_t chars = 0;
  for (const auto& a : args) chars += a.size() + 1;
  const size_t bytes = (args.size() + 1) * sizeof(LPWSTR) + chars * sizeof(WCHAR);
  auto** argv = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (!argv) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<WCHAR*>(argv + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, args[i].data(), args[i].size() * sizeof(WCHAR));
    text[args[i].size()] = 0;
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *pNumArgs = static_cast<int>(args.size());
  return argv;
}
