// kernel32 and advapi32 functions, grouped by area as the current SDK headers group them.
#pragma once

#include <stdarg.h>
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

// nNumber * nNumerator / nDenominator with a 64-bit product, rounded to the nearest integer
// (halves away from zero); -1 when nDenominator is 0 or the result does not fit an int.
EXTERN_C int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

// FormatMessageW: the text of a system error (FORMAT_MESSAGE_FROM_SYSTEM, the platform's own
// table of error texts, in English) or of a string (FORMAT_MESSAGE_FROM_STRING), with its inserts
// %1 .. %99 (optionally !format!: s, d, i, u, x, X, with an l or w before) taken from Arguments
// (a va_list, or with FORMAT_MESSAGE_ARGUMENT_ARRAY an array of DWORD_PTR), or passed through
// unchanged with FORMAT_MESSAGE_IGNORE_INSERTS; escapes %0 %n %% %. %! and "% ". The low byte
// of the flags: 0 keeps the text's line breaks, FORMAT_MESSAGE_MAX_WIDTH_MASK makes each a
// space, another value also breaks lines at white space before that many characters.
// Returns the characters stored without the terminator; 0 with the last error on failure:
// ERROR_MR_MID_NOT_FOUND for an unknown error, ERROR_RESOURCE_LANG_NOT_FOUND for a language
// other than English or the neutral and default ones, ERROR_RESOURCE_TYPE_NOT_FOUND for a
// module (no module has a message table), ERROR_INSUFFICIENT_BUFFER when nSize characters do not
// hold the text and its terminator, ERROR_MORE_DATA above 128,000 bytes for an allocated buffer.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
EXTERN_C DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                     LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);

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

// Quality of service a client asks of a named pipe's server (CreateFileW's flags): the level at
// which the server may act as the client, and that the request is present at all.
#define SECURITY_ANONYMOUS 0x00000000
#define SECURITY_IDENTIFICATION 0x00010000
#define SECURITY_IMPERSONATION 0x00020000
#define SECURITY_DELEGATION 0x00030000
#define SECURITY_CONTEXT_TRACKING 0x00040000
#define SECURITY_EFFECTIVE_ONLY 0x00080000
#define SECURITY_SQOS_PRESENT 0x00100000

// Activation contexts. A context is made from a manifest (a file, or an RT_MANIFEST resource of a
// module) and records the manifest's text; the platform has one set of common controls, so no
// side-by-side assembly is loaded through it. Each thread keeps its own stack of activated
// contexts. Where Windows raises an exception for a deactivation out of order, DeactivateActCtx
// answers FALSE with the matching error and leaves the stack as it was.
typedef struct tagACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
} ACTCTXW, *PACTCTXW;
typedef const ACTCTXW* PCACTCTXW;
static_assert(sizeof(ACTCTXW) == 56 && offsetof(ACTCTXW, lpSource) == 8 &&
              offsetof(ACTCTXW, wLangId) == 18 && offsetof(ACTCTXW, lpResourceName) == 32 &&
              offsetof(ACTCTXW, hModule) == 48);

#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001
#define ACTCTX_FLAG_LANGID_VALID 0x00000002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080
#define DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION 0x00000001

EXTERN_C HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx);
EXTERN_C void WINAPI AddRefActCtx(HANDLE hActCtx);
EXTERN_C void WINAPI ReleaseActCtx(HANDLE hActCtx);
EXTERN_C BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
EXTERN_C BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);
EXTERN_C BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx);
#define CreateActCtx CreateActCtxW
