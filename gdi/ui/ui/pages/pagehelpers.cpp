// Helpers the printing-preferences pages and their dialogs share.
#include "pagehelpers.h"

// ---- bitmap file check ------------------------------------------------------------------------

int CheckBitmapFile(LPCWSTR pszPath) {
  if (!pszPath) return 1;
  HANDLE file = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  int result = 1;
  LARGE_INTEGER size{};
  char magic[2] = {};
  DWORD read = 0;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    if (size.QuadPart > WATERMARK_BITMAP_MAX_BYTES)
      result = 2;
    else if (ReadFile(file, magic, sizeof magic, &read, nullptr) && read == sizeof magic && magic[0] == 'B' &&
             magic[1] == 'M')
      result = 0;
  }
  CloseHandle(file);
  return result;
}
