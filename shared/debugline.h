// One formatted line to the debugger output, as the deliverables' trace helpers write them: at
// most 256 characters (a longer line is cut; what fits is still written).
#pragma once

#include <windows.h>
#include <strsafe.h>

#include <cstdarg>

inline void DebugLineV(LPCWSTR format, va_list args) {
  WCHAR line[256];
  StringCchVPrintfW(line, ARRAYSIZE(line), format, args);
  OutputDebugStringW(line);
}
