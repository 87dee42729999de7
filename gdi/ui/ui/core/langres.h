// Texts of the language resource library, and the process-wide built-in default watermark.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// The language resource library for a driver name. S_OK always; *phLibrary is NULL when no
// library could be loaded (every text then reads as missing).
HRESULT LoadLanguageResourceDll(LPCWSTR pszName, HMODULE* phLibrary);
void FreeLanguageResourceDll(HMODULE hLibrary);

// A text of the library: its length, or 0 when the library is NULL or lacks the id (the buffer is
// then empty).
int LoadLanguageString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch);

// A text of the library, or "id:%d missing!" with the id when the library is NULL or lacks it.
// Returns the characters written; 0 with an empty buffer when even the missing text does not fit.
int LoadResString(HMODULE hLibrary, UINT id, LPWSTR pszBuffer, int cch);

// The built-in default watermark record of the process ("[No Watermark]", Arial, 54 points, ...).
// The first call that finds its name still "[No Watermark]" replaces the name with text 146 of
// the library (cut to 31 characters); the record is copied out under a lock.
void GetDefaultWatermark(HMODULE hLibrary, WatermarkData* pOut);

