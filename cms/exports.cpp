// The colour-management library (<driver prefix>CMS.dll): its two exported entry points. The
// library has no entry-point routine of its own: loading and unloading need no work, so every
// load and unload is accepted as it is.
#include <windows.h>

#include "cmscore.h"

EXTERN_C __declspec(dllexport) DWORD WINAPI GetCMSDllVersion(void) { return CMS_DLL_VERSION; }

EXTERN_C __declspec(dllexport) int WINAPI GDIPrintCMSmain(void* source, void* settings, void* calibrations,
                                                          void* destination) {
  return CmsMain(source, settings, calibrations, destination);
}
