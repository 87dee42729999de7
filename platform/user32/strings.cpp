// String tables: string n lives in block n / 16 + 1 of RT_STRING, as the (n % 16)th of the
// block's sixteen counted strings (a WORD length, then that many UTF-16 characters).
#include <windows.h>

#include <cstring>

EXTERN_C int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (uID > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC info = FindResourceW(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
  HGLOBAL res = info ? LoadResource(hInstance, info) : nullptr;
  if (!res) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  const auto* p = static_cast<const unsigned char*>(LockResource(res));
  const DWORD size = SizeofResource(hInstance, info);
  // Walk the counted strings before this one; each length is checked against the block.
  size_t off = 0;
  WORD len = 0;
  for (UINT i = 0; i <= (uID & 15); ++i) {
    if (size - off < 2) {
      if (cchBufferMax > 0) lpBuffer[0] = 0;
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    std::memcpy(&len, p + off, 2);
    off += 2;
    if (i < (uID & 15)) {
      if ((size - off) / 2 < len) break;
      off += size_t(len) * 2;
    }
  }
  if ((size - off) / 2 < len) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const unsigned char* text = p + off;
  if (cchBufferMax == 0) {
    // The caller receives a pointer into the resource itself, as the documentation allows.
    LPCWSTR ptr = len ? reinterpret_cast<LPCWSTR>(text) : nullptr;
    std::memcpy(lpBuffer, &ptr, sizeof ptr);
    if (!len) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return len;
  }
  const size_t n = len < size_t(cchBufferMax) ? len : size_t(cchBufferMax) - 1;
  std::memcpy(lpBuffer, text, n * 2);
  lpBuffer[n] = 0;
  if (!len) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return static_cast<int>(n);
}
