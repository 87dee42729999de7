/*
 * Declares the calls that read and set the last-error code.
 */
#pragma once

#include <windef.h>

EXTERN_C DWORD WINAPI GetLastError(void);
EXTERN_C void WINAPI SetLastError(DWORD dwErrCode);
