// The entry point of a DLL written on the class library: its application object starts when
// the DLL is loaded (a FALSE from InitInstance refuses the load) and ends when it is unloaded,
// its windows destroyed first.
#include <afxwin.h>

namespace afx {
void module_shutdown();
void dll_attach(HINSTANCE instance);
}  // namespace afx

EXTERN_C BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  static bool started = false;
  if (fdwReason == DLL_PROCESS_ATTACH) {
    afx::dll_attach(hinstDLL);
    CWinApp* app = AfxGetApp();
    if (app && !app->InitInstance()) {
      afx::module_shutdown();
      return FALSE;
    }
    started = true;
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    afx::module_shutdown();
    CWinApp* app = AfxGetApp();
    if (app && started) app->ExitInstance();
    started = false;
  }
  return TRUE;
}
