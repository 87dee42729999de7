// kernel32 and advapi32 functions, grouped by area as the current SDK headers group them.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winnt.h>

#include <crtwide.h>
#include <debugapi.h>
#include <errhandlingapi.h>
#include <fileapi.h>
#include <handleapi.h>
#include <libloaderapi.h>
#include <lstring.h>
#include <machineinfo.h>
#include <memoryapi.h>
#include <privateprofile.h>
#include <processenv.h>
#include <processthreadsapi.h>
#include <profileapi.h>
#include <stringapiset.h>
#include <synchapi.h>
#include <sysinfoapi.h>

// Time-outs of a communications device (serial ports, USB printers): they decide when ReadFile
// and WriteFile on the device complete. On a read time-out ReadFile succeeds with the bytes
// received so far (possibly none). Zero totals mean no total time-out.
typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;
static_assert(sizeof(COMMTIMEOUTS) == 20);

EXTERN_C BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
EXTERN_C BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
