// Hook trace lines, the driver's debugger output and its text conversions.
#include <windows.h>
#include <strsafe.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pdev.h"
#include "trace.h"

namespace {

// A DbgFile value cannot hold this text ('<' is not allowed in file names), so it tells a
// missing key from an empty one.
const WCHAR kNoLogKey[] = u"<none>";

// The log file whose opening failed last. A failure is reported once for each file name, not on
// every line; once the file opens again a later failure is reported anew. The lock only guards
// this name: different device contexts may trace on different threads.
SRWLOCK g_logLock = SRWLOCK_INIT;
WCHAR g_szFailedLog[MAX_PATH];

// TRUE when this failure is the first for the name since it last worked (and remembers it).
BOOL NoteLogFailure(LPCWSTR pszName) {
  AcquireSRWLockExclusive(&g_logLock);
  const BOOL first = lstrcmpiW(g_szFailedLog, pszName) != 0;
  if (first) StringCchCopyW(g_szFailedLog, MAX_PATH, pszName);
  ReleaseSRWLockExclusive(&g_logLock);
  return first;
}

void NoteLogWorks(LPCWSTR pszName) {
  AcquireSRWLockExclusive(&g_logLock);
  if (lstrcmpiW(g_szFailedLog, pszName) == 0) g_szFailedLog[0] = 0;
  ReleaseSRWLockExclusive(&g_logLock);
}

// The log file the settings name: DbgFile, or the default file in the user's temporary folder
// when the key is missing. FALSE when DbgFile is empty (no log file wanted). A name that is too
// long for a path comes back as it is read, so that opening it fails and is reported.
BOOL GetLogFileName(LPCWSTR pszCfg, LPWSTR pszName, DWORD cchName) {
  const DWORD n = GetPrivateProfileStringW(CFG_SECTION_DRV, CFG_KEY_DBGFILE, kNoLogKey, pszName, cchName, pszCfg);
  if (n == 0) return FALSE;
  if (lstrcmpW(pszName, kNoLogKey) != 0) return TRUE;
  const DWORD cchTemp = GetTempPathW(cchName, pszName);
  if (cchTemp == 0 || cchTemp >= cchName) return FALSE;
  return SUCCEEDED(StringCchCatW(pszName, cchName, DRV_DEFAULT_LOG_NAME));
}

void AppendLogLine(LPCWSTR pszName, LPCWSTR pszLine) {
  char text[1024 + 2];
  WideToAnsiZ(pszLine, text, 1024);
  if (!strstr(text, "\r\n")) strcat_s(text, "\r\n");

  // Shared, so that a second device context (or someone reading the log) does not lose lines.
  HANDLE h = CreateFileW(pszName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (NoteLogFailure(pszName)) DrvDbgPrintW(u"Drv: create %s file failed!\n", pszName);
    return;
  }
  NoteLogWorks(pszName);
  DWORD written = 0;
  if (SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
    WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

BOOL BuildCfgIniPath(HMODULE hModule, LPWSTR pszPath, DWORD cchPath) {
  if (!pszPath || cchPath == 0) return FALSE;
  pszPath[0] = 0;
  if (!hModule) return FALSE;
  const DWORD n = GetModuleFileNameW(hModule, pszPath, cchPath);
  if (n == 0 || n >= cchPath) {
    pszPath[0] = 0;
    return FALSE;
  }
  CharUpperBuffW(pszPath, n);
  if (WCHAR* cut = wcsstr(pszPath, u"DRV.DLL")) *cut = 0;
  if (FAILED(StringCchCatW(pszPath, cchPath, u"CFG.INI"))) {
    pszPath[0] = 0;
    return FALSE;
  }
  return TRUE;
}

namespace {

// The settings-file path built last, with the module file path it was built from: a line whose
// module has the same file path takes it as it is instead of upper-casing and cutting it again.
struct CfgPathMemo {
  SRWLOCK lock = SRWLOCK_INIT;
  WCHAR szModule[MAX_PATH] = {};
  WCHAR szCfg[MAX_PATH] = {};
};
CfgPathMemo g_cfgPath;

// BuildCfgIniPath for the driver's module, through the memo.
BOOL CfgIniPathOf(HMODULE hModule, LPWSTR pszPath) {
  pszPath[0] = 0;
  if (!hModule) return FALSE;
  WCHAR szModule[MAX_PATH];
  const DWORD n = GetModuleFileNameW(hModule, szModule, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  AcquireSRWLockShared(&g_cfgPath.lock);
  // Character for character (lstrcmpW would compare linguistically, at many times the cost).
  const BOOL known = std::u16string_view(g_cfgPath.szModule) == std::u16string_view(szModule, n);
  // The memo's path is terminated within MAX_PATH: it and its terminator are all a reader takes.
  if (known) memcpy(pszPath, g_cfgPath.szCfg, (std::u16string_view(g_cfgPath.szCfg).size() + 1) * sizeof(WCHAR));
  ReleaseSRWLockShared(&g_cfgPath.lock);
  if (known) return TRUE;
  if (!BuildCfgIniPath(hModule, pszPath, MAX_PATH)) return FALSE;
  AcquireSRWLockExclusive(&g_cfgPath.lock);
  CopyWideBounded(g_cfgPath.szModule, szModule, MAX_PATH);
  CopyWideBounded(g_cfgPath.szCfg, pszPath, MAX_PATH);
  ReleaseSRWLockExclusive(&g_cfgPath.lock);
  return TRUE;
}

void TraceLine(LPCWSTR pszLine) {
  OutputDebugStringW(pszLine);
  // Read again at every line: the log follows the settings file while a job runs.
  WCHAR szCfg[MAX_PATH];
  if (!CfgIniPathOf(DrvModuleHandle(), szCfg)) return;
  if (GetPrivateProfileIntW(CFG_SECTION_DRV, CFG_KEY_DBGMODE, 0, szCfg) == 0) return;
  WCHAR szLog[MAX_PATH];
  if (!GetLogFileName(szCfg, szLog, MAX_PATH)) return;
  AppendLogLine(szLog, pszLine);
}

}  // namespace

void HookTrace(LPCWSTR pszLine) {
  if (!pszLine) return;
  // A hook sets its last error before its Leaving line: tracing must not change it.
  const DWORD lastError = GetLastError();
  TraceLine(pszLine);
  SetLastError(lastError);
}

void DrvDbgPrint(LPCSTR pszFormat, ...) {
  char line[512];
  va_list ap;
  va_start(ap, pszFormat);
  const DWORD lastError = GetLastError();
  _vsnprintf_s(line, sizeof line, _TRUNCATE, pszFormat, ap);
  va_end(ap);
  OutputDebugStringA(line);
  SetLastError(lastError);
}

void DrvDbgPrintW(LPCWSTR pszFormat, ...) {
  WCHAR line[1024];
  va_list ap;
  va_start(ap, pszFormat);
  const DWORD lastError = GetLastError();
  _vsnwprintf_s(line, 1024, _TRUNCATE, pszFormat, ap);
  va_end(ap);
  OutputDebugStringW(line);
  SetLastError(lastError);
}

void ShowDriverMessage(LPCWSTR pszText, LPCWSTR pszCaption) {
  // A printer driver must never wait for a user in the print path: the message is reported and
  // the caller goes on with its failure.
  DrvDbgPrintW(u"Drv: %s: %s\n", pszCaption, pszText);
}

void AnsiToWide(LPCSTR pszSrc, WCHAR (&dst)[128]) {
  dst[0] = 0;
  if (!pszSrc) return;
  const int cch = MultiByteToWideChar(CP_ACP, 0, pszSrc, -1, nullptr, 0);
  if (cch <= 0) return;
  WCHAR* all = static_cast<WCHAR*>(malloc(static_cast<size_t>(cch) * sizeof(WCHAR)));
  if (!all) return;
  MultiByteToWideChar(CP_ACP, 0, pszSrc, -1, all, cch);
  size_t n = wcsnlen(all, 127);
  // Never keep half of a surrogate pair at the cut.
  if (n == 127 && all[127] != 0 && all[126] >= 0xD800 && all[126] <= 0xDBFF) --n;
  memcpy(dst, all, n * sizeof(WCHAR));
  dst[n] = 0;
  free(all);
}

BOOL WideToAnsiZ(LPCWSTR pszSrc, LPSTR pszDst, size_t cbDst) {
  if (!pszDst || cbDst == 0) return FALSE;
  pszDst[0] = 0;
  if (!pszSrc) return TRUE;
  const int cb = WideCharToMultiByte(CP_ACP, 0, pszSrc, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) return FALSE;
  char* all = static_cast<char*>(malloc(static_cast<size_t>(cb)));
  if (!all) return FALSE;
  WideCharToMultiByte(CP_ACP, 0, pszSrc, -1, all, cb, nullptr, nullptr);
  size_t n = strlen(all);
  const BOOL whole = n < cbDst;
  if (!whole) {
    // Cut before a character that does not fit whole (the ANSI code page is UTF-8).
    n = cbDst - 1;
    while (n > 0 && (static_cast<unsigned char>(all[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(pszDst, all, n);
  pszDst[n] = 0;
  free(all);
  return whole;
}

void CopyWideBounded(LPWSTR pszDst, LPCWSTR pszSrc, size_t count) {
  if (!pszDst || count == 0) return;
  size_t i = 0;
  if (pszSrc)
    for (; i + 1 < count && pszSrc[i]; ++i) pszDst[i] = pszSrc[i];
  for (; i < count; ++i) pszDst[i] = 0;
}
