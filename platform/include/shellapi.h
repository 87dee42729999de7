// Starting programs through the shell and splitting command lines (shell32).
#pragma once

#include <windef.h>
#include <winreg.h>

// ShellExecuteW's results of 32 or less: the documented error values.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SEE_MASK_NOASYNC 0x00000100

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

#ifdef __cplusplus
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "SHELLEXECUTEINFOW layout");
#endif

// Runs a program of the machine root (a file whose name ends in ".exe") with the verbs "open"
// and "runas" or none; other files have no association here (SE_ERR_NOASSOC). Returns a value
// greater than 32 on success.
EXTERN_C HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                        LPCWSTR lpDirectory, INT nShowCmd);
EXTERN_C BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);

// Splits a command line into arguments by the documented rules; the array is one block that
// the caller frees with LocalFree. An empty line gives the path of the current program.
EXTERN_C LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

#define ShellExecute ShellExecuteW
#define ShellExecuteEx ShellExecuteExW
#define SHELLEXECUTEINFO SHELLEXECUTEINFOW
#define LPSHELLEXECUTEINFO LPSHELLEXECUTEINFOW
