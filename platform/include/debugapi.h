// Debug output. Strings go to the platform's debug sink (winplat/debug.h), which tests read and
// which the WINPLAT_DEBUG environment variable copies to stderr or a file.
#pragma once

#include <windef.h>

EXTERN_C void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
EXTERN_C void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
EXTERN_C BOOL WINAPI IsDebuggerPresent(void);
EXTERN_C void WINAPI DebugBreak(void);

#define OutputDebugString OutputDebugStringW
