// rc8800UI: the printer driver's user-interface DLL.
#include <windows.h>

// This DLL's own module handle, for finding files beside it.
HINSTANCE g_hModule = nullptr;

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  (void)lpvReserved;
  if (fdwReason == DLL_PROCESS_ATTACH) g_hModule = hinstDLL;
  return TRUE;
}
