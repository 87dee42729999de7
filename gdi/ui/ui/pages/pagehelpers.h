// Helpers the printing-preferences pages and their dialogs share.
#pragma once

#include <windows.h>

// The largest bitmap file a watermark takes: 30 MB.
#define WATERMARK_BITMAP_MAX_BYTES 31457280

// 0 when the file opens for reading, is not empty, is at most WATERMARK_BITMAP_MAX_BYTES long
// and begins with "BM"; 2 when it is longer; 1 in every other case.
int CheckBitmapFile(LPCWSTR pszPath);
