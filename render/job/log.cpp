// The two diagnostic outputs of the render library: the debugger trace (DbgLogView, [RENDER_DEBUG]
// DBGView) and the log file (DbgLogFile, [RENDER_DEBUG] DBGLog into DBGLogPath). Both are off by
// default; a message of level L is output when DBGLEVEL is at least L.
#include <strsafe.h>

#include <cstdarg>
#include <cstring>

#include "sorterdc.h"

namespace {

// Longest message of the log file and of the debugger trace (longer ones are cut).
constexpr size_t kLogMessageMax = 130;
constexpr size_t kViewMessageMax = 1023;

}  // namespace

void DbgLogFile(const SorterDC* dc, DWORD level, LPCSTR format, ...) {
  if (!dc || !dc->cfg.dwDbgLog || level > dc->cfg.dwDbgLevel || !format) return;
  CHAR message[kLogMessageMax + 1];
  va_list args;
  va_start(args, format);
  StringCchVPrintfA(message, sizeof message, format, args);
  va_end(args);

  WCHAR path[RENDER_PATH_MAX];
  if (!EightBitToWide(dc->cfg.szDbgLogPath, path, RENDER_PATH_MAX) || !path[0]) return;
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  SYSTEMTIME now;
  GetLocalTime(&now);
  CHAR stamp[32];
  StringCchPrintfA(stamp, sizeof stamp, "%2d:%2d:%3d ", now.wMinute, now.wSecond, now.wMilliseconds);
  DWORD written = 0;
  WriteFile(file, stamp, static_cast<DWORD>(strlen(stamp)), &written, nullptr);
  WriteFile(file, message, static_cast<DWORD>(strlen(message)), &written, nullptr);
  WriteFile(file, "\r\n", 2, &written, nullptr);
  CloseHandle(file);
}

int DbgLogView(const SorterDC* dc, DWORD level, LPCSTR format, ...) {
  if (!dc || !format) return 0;
  if (level > 0 && level > dc->cfg.dwDbgLevel) return 0;
  if (!dc->cfg.dwDbgView) return 0;
  CHAR message[kViewMessageMax + 1];
  va_list args;
  va_start(args, format);
  StringCchVPrintfA(message, sizeof message, format, args);
  va_end(args);
  OutputDebugStringA(message);
  return 0;
}

void DbgOut(LPCSTR format, ...) {
  CHAR message[kViewMessageMax + 1];
  va_list args;
  va_start(args, format);
  StringCchVPrintfA(message, sizeof message, format, args);
  va_end(args);
  OutputDebugStringA(message);
}
