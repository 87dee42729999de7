// The Windows API as far as this project implements it on POSIX. Each header below covers one
// area; the implementations live in platform/<module>/.
#pragma once

#ifdef RC_INVOKED
// Resource scripts include windows.h for the constants only.
#include <winnt.h>
#include <winuser.h>
#else

#include <windef.h>
#include <winerror.h>
#include <winnt.h>

#include <errhandlingapi.h>
#include <handleapi.h>
#include <ioapiset.h>
#include <winbase.h>
#include <winnls.h>
#include <winreg.h>
#include <wingdi.h>
#include <winuser.h>

// DllMain is found by the module loader by name, so it is visible even in DLLs built with
// hidden visibility.
EXTERN_C __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason,
                                                                   LPVOID lpvReserved);

#endif  // RC_INVOKED
