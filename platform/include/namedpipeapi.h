// Named pipes, the client's side: a pipe "\\.\pipe\<name>" is opened with CreateFileW, which fails
// with ERROR_FILE_NOT_FOUND when no server offers it and ERROR_PIPE_BUSY while every instance is
// taken. Servers here are device openers registered for "pipe\<name>" (winplat/files.h).
#pragma once

#include <windef.h>

#define PIPE_READMODE_BYTE 0x00000000
#define PIPE_READMODE_MESSAGE 0x00000002
#define PIPE_WAIT 0x00000000
#define PIPE_NOWAIT 0x00000001

#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000
#define NMPWAIT_WAIT_FOREVER 0xffffffff

// Waits until an instance of the pipe can be opened or the time-out (milliseconds) passes. FALSE
// at once with ERROR_FILE_NOT_FOUND when no server offers the pipe; ERROR_SEM_TIMEOUT when the
// time ran out.
EXTERN_C BOOL WINAPI WaitNamedPipeW(LPCWSTR lpNamedPipeName, DWORD nTimeOut);

// Sets the read mode (and blocking mode) of a pipe handle; the other two values are for byte
// pipes between computers and must be NULL here.
EXTERN_C BOOL WINAPI SetNamedPipeHandleState(HANDLE hNamedPipe, LPDWORD lpMode, LPDWORD lpMaxCollectionCount,
                                             LPDWORD lpCollectDataTimeout);
