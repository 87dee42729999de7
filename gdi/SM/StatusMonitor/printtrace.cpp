#include "printtrace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

void PrintTrace(int level, const char* format, ...) {
  if (level < 0 || level > 7 || !format) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  OutputDebugStringA(line);
}
