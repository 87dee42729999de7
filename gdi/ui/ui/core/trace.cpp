// The debugger trace and the message formatter of the user-interface DLL.
#include "trace.h"

#include <cstdio>
#include <string>

#include "langres.h"

void TraceLine(int level, LPCSTR pszFormat, ...) {
  if (level < 2 || !pszFormat) return;
  char line[1024];
  va_list args;
  va_start(args, pszFormat);
  const int n = vsnprintf(line, sizeof line, pszFormat, args);
  va_end(args);
  if (n < 0) return;
  OutputDebugStringA(line);
}

int FormatMessageTextV(HMODULE hLibrary, LPWSTR pszBuffer, size_t cch, DWORD* pcchNeeded, LPCWSTR pszFormat,
                       va_list args) {
  std::u16string out;
  if (pszFormat) {
    for (const WCHAR* p = pszFormat; *p; ++p) {
      if (*p != u'%') {
        out += *p;
        continue;
      }
      if (p[1] == 0) {  // a "%" that ends the format stands for itself
        out += u'%';
        break;
      }
      const WCHAR conversion = *++p;
      char number[16];
      switch (conversion) {
        case u'!': {
          WCHAR text[257];
          const int n = LoadLanguageString(hLibrary, static_cast<UINT>(va_arg(args, int)), text, ARRAYSIZE(text));
          out.append(text, static_cast<size_t>(n));
          break;
        }
        case u's': {
          const WCHAR* s = va_arg(args, const WCHAR*);
          out += s ? std::u16string(s) : std::u16string(u" ");
          break;
        }
        case u'c': out += static_cast<WCHAR>(va_arg(args, int)); break;
        case u'd':
        case u'u':
        case u'x':
        case u'X': {
          const unsigned v = va_arg(args, unsigned);
          const char fmt[] = {'%', static_cast<char>(conversion), 0};
          const int n = conversion == u'd' ? snprintf(number, sizeof number, "%d", static_cast<int>(v))
                                     : snprintf(number, sizeof number, fmt, v);
          for (int i = 0; i < n; ++i) out += static_cast<WCHAR>(number[i]);
          break;
        }
        default: out += conversion; break;
      }
    }
  }
  if (pcchNeeded) *pcchNeeded = static_cast<DWORD>(out.size() + 1);
  if (!pszBuffer || cch == 0) return 0;
  const size_t n = out.size() < cch ? out.size() : cch - 1;
  memcpy(pszBuffer, out.data(), n * sizeof(WCHAR));
  pszBuffer[n] = 0;
  return static_cast<int>(n);
}

int FormatMessageText(HMODULE hLibrary, LPWSTR pszBuffer, size_t cch, DWORD* pcchNeeded, LPCWSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  const int n = FormatMessageTextV(hLibrary, pszBuffer, cch, pcchNeeded, pszFormat, args);
  va_end(args);
  return n;
}
