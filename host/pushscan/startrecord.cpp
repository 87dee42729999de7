// Stands in for the push-scan application, its manager and its uninstaller, which the model's
// setup installs: it records how it was started (its command line, one line per start, UTF-16)
// in the file "pushscan-started.txt" of the Windows temporary folder, and ends. Tests build it
// for other programs as well, naming the record's file with START_RECORD_FILE.
#include <windows.h>

#include <string>

#ifndef START_RECORD_FILE
#define START_RECORD_FILE u"pushscan-started.txt"
#endif

int main() {
  WCHAR dir[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  const std::u16string path = std::u16string(dir) + u"\\Temp\\" START_RECORD_FILE;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  SetFilePointer(f, 0, nullptr, FILE_END);
  const std::u16string line = std::u16string(GetCommandLineW()) + u"\n";
  DWORD done = 0;
  BOOL ok = WriteFile(f, line.data(), static_cast<DWORD>(line.size() * sizeof(char16_t)), &done, nullptr);
  CloseHandle(f);
  return ok ? 0 : 1;
}
