// Device control requests. Handles are synchronous: a request with an OVERLAPPED is refused.
#pragma once

#include <fileapi.h>
#include <windef.h>

// The handle's device answers control code dwIoControlCode; *lpBytesReturned is what it wrote to
// the output buffer. ERROR_INVALID_FUNCTION for a handle whose object takes no control requests.
EXTERN_C BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                     LPOVERLAPPED lpOverlapped);
