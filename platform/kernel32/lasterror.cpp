#include <errhandlingapi.h>

// One value per thread, as Windows keeps it in the thread's environment block.
static thread_local DWORD t_last_error = 0;

EXTERN_C DWORD WINAPI GetLastError(void) { return t_last_error; }

EXTERN_C void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
