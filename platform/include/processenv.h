// The process environment (kernel32): the current folder and the environment variables.
//
// The environment is the Windows one of this machine, not the host's: the variables Windows
// gives a program of the logged-on user (USERNAME, USERPROFILE, TEMP, SystemRoot, ...) built
// from the machine root, the host variables named in the host variable WINPLAT_PASSENV
// (comma-separated), and what the process set with SetEnvironmentVariable. Names match without
// regard to case.
#pragma once

#include <windef.h>

EXTERN_C DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
EXTERN_C BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName);

EXTERN_C DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
EXTERN_C DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
EXTERN_C BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
EXTERN_C BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
EXTERN_C DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
// The block "name=value\0...\0\0", sorted by name; release it with FreeEnvironmentStringsW.
EXTERN_C LPWCH WINAPI GetEnvironmentStringsW(void);
EXTERN_C BOOL WINAPI FreeEnvironmentStringsW(LPWCH penv);

// The command line the process was started with (CreateProcessW's, or built from the host's
// argument vector with the quoting that CommandLineToArgvW undoes).
EXTERN_C LPWSTR WINAPI GetCommandLineW(void);
EXTERN_C LPSTR WINAPI GetCommandLineA(void);

#define GetCommandLine GetCommandLineW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
#define ExpandEnvironmentStrings ExpandEnvironmentStringsW
#define GetEnvironmentStrings GetEnvironmentStringsW
#define FreeEnvironmentStrings FreeEnvironmentStringsW
