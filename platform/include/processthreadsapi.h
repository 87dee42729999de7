// Threads of the current process, thread-local storage and the current process's identity
// (kernel32).
#pragma once

#include <windef.h>
#include <winnt.h>

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// Creation flags of CreateThread.
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#ifndef STACK_SIZE_PARAM_IS_A_RESERVATION
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#endif

// Exit code of a thread (or process) that is still running.
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

#define THREAD_TERMINATE 0x0001
#define THREAD_SUSPEND_RESUME 0x0002
#define THREAD_GET_CONTEXT 0x0008
#define THREAD_SET_CONTEXT 0x0010
#define THREAD_QUERY_INFORMATION 0x0040
#define THREAD_SET_INFORMATION 0x0020
#define THREAD_QUERY_LIMITED_INFORMATION 0x0800
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF)

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_ERROR_RETURN (MAXLONG)
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_MODE_BACKGROUND_BEGIN 0x00010000
#define THREAD_MODE_BACKGROUND_END 0x00020000

#define TLS_MINIMUM_AVAILABLE 64
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)

EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                    DWORD dwCreationFlags, LPDWORD lpThreadId);
EXTERN_C DECLSPEC_NORETURN void WINAPI ExitThread(DWORD dwExitCode);
EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
EXTERN_C DWORD WINAPI ResumeThread(HANDLE hThread);
EXTERN_C DWORD WINAPI SuspendThread(HANDLE hThread);
EXTERN_C BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
EXTERN_C int WINAPI GetThreadPriority(HANDLE hThread);
EXTERN_C BOOL WINAPI SwitchToThread(void);

EXTERN_C HANDLE WINAPI GetCurrentThread(void);
EXTERN_C DWORD WINAPI GetCurrentThreadId(void);
EXTERN_C DWORD WINAPI GetThreadId(HANDLE Thread);
EXTERN_C HANDLE WINAPI GetCurrentProcess(void);
EXTERN_C DWORD WINAPI GetCurrentProcessId(void);

EXTERN_C DWORD WINAPI TlsAlloc(void);
EXTERN_C BOOL WINAPI TlsFree(DWORD dwTlsIndex);
EXTERN_C LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
EXTERN_C BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
