// The named watermarks of the user's settings file (seeded with the built-in ones) and the list of
// installed faces the text watermark editor offers.
#pragma once

#include <windows.h>

#include <vector>

#include "xpsdevmode.h"

// The highest watermark number a record may carry.
#define WATERMARK_INDEX_MAX 32

// The stored watermarks in store order (at most 32 names are read). An empty store is first seeded
// with the built-in records 0..3 under their English names; entry 0 ("no watermark") comes back
// named in the language of the process's language library.
std::vector<WatermarkData> ListStoredWatermarks();
// The number a new watermark gets: the lowest one from 4 to 32 that no stored watermark carries
// (0 when every one is taken, which the store's capacity of 16 never allows).
int NextWatermarkIndex();
// Non-zero when the store saved the record under its name.
BOOL AddStoredWatermark(const WatermarkData* record);
// Every stored watermark with the record's number is deleted and the record saved in its place:
// the last save's result, 0 when no stored watermark had the number.
BOOL ReplaceStoredWatermark(const WatermarkData* record);

// One family of the face list: its name, 0xFA12 for TrueType or 0xFA3E for a device font, and
// its character set.
struct FaceEntry {
  WCHAR name[32];
  DWORD type;
  BYTE charset;
};
#define FACE_TYPE_TRUETYPE 0xFA12
#define FACE_TYPE_DEVICE 0xFA3E
// The families of a DC, each name once, raster-only families left out.
std::vector<FaceEntry> BuildFaceList(HDC dc);

// Fills combo 1009 of the dialog with the TrueType faces, sorted, and selects face (32 characters;
// row 0 when empty). A new watermark (the mode byte at the start of the dialog's user data is 0)
// on a Chinese system gets "微软雅黑" when it is listed. The list is built for each fill.
void FillWatermarkFontList(HWND dialog, LPWSTR face);
// Kept for the Watermark page's cancel step: each fill builds and frees its own list, so there is
// nothing shared left to free.
void FreeFaceList();
