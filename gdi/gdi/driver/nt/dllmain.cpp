// DllMain of the graphics driver: the module handle every device context takes its settings file
// from.
#include <windows.h>

#include "pdev.h"
#include "trace.h"

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  (void)lpvReserved;
  if (fdwReason == DLL_PROCESS_ATTACH) {
    DrvSetModuleHandle(hinstDLL);
    HookTrace(u"====Core==== Entering DllEntryPoint\r\n");
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    HookTrace(u"====Core==== Leaving DllEntryPoint\r\n");
  }
  return TRUE;
}
