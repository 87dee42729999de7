// Diagnostics of the driver and its text conversions.
//
// HookTrace writes the hook lines ("====Core==== Entering ..." / "Leaving ...") to the debugger
// and, while the settings file beside the driver says [DRV_DEBUG] DbgMode=1, appends them to the
// log file named by [DRV_DEBUG] DbgFile. The keys are read again at every line, so the log can
// be switched on and off while a job runs.
#pragma once

#include <windows.h>

// Settings file sections and keys.
#define CFG_SECTION_DRV u"DRV_DEBUG"
#define CFG_SECTION_RENDER u"RENDER_DEBUG"
#define CFG_KEY_DBGMODE u"DbgMode"
#define CFG_KEY_DBGFILE u"DbgFile"
#define CFG_KEY_BANDHEIGHT u"BandHeight"

// The log file used when DbgMode is on and the settings file names none: this name in the
// user's temporary-files folder. An empty DbgFile value means no log file.
#define DRV_DEFAULT_LOG_NAME u"RC8800DRV.LOG"

// The settings file of the driver module: its file path, upper-cased, cut at the first "DRV.DLL"
// and followed by "CFG.INI" (a path without "DRV.DLL" simply gets "CFG.INI" appended). FALSE
// (and an empty text) when the module's path cannot be read or the result does not fit.
BOOL BuildCfgIniPath(HMODULE hModule, LPWSTR pszPath, DWORD cchPath);

// One trace line: to the debugger, then to the log file when the settings ask for it. A log file
// that cannot be opened is reported once through the debugger (per file name) and never stops
// the caller. The thread's last error is the same after the line as before it.
void HookTrace(LPCWSTR pszLine);

// Formatted 8-bit line (at most 512 characters) and wide line to the debugger.
void DrvDbgPrint(LPCSTR pszFormat, ...);
void DrvDbgPrintW(LPCWSTR pszFormat, ...);

// The user-visible error messages of the driver. The platform has no message boxes yet, so the
// message goes to the debugger only; once user32 exists this shows it with MessageBoxW (MB_OK |
// MB_ICONERROR), which the platform routes to its message-box handler.
void ShowDriverMessage(LPCWSTR pszText, LPCWSTR pszCaption);

// 8-bit text in the ANSI code page to wide text: at most 128 characters, the 128th forced to 0.
void AnsiToWide(LPCSTR pszSrc, WCHAR (&dst)[128]);
// Wide text to 8-bit text in the ANSI code page into cbDst bytes; never splits a character and
// always ends in a zero inside the buffer. FALSE when the text was cut (or cbDst is 0).
BOOL WideToAnsiZ(LPCWSTR pszSrc, LPSTR pszDst, size_t cbDst);
// Copies at most count - 1 characters, stops after the terminator and fills the rest of the
// destination (up to and including its last character) with zeros.
void CopyWideBounded(LPWSTR pszDst, LPCWSTR pszSrc, size_t count);
