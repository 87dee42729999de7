// The entry points the spooler calls in rc8800UI.
#include <windows.h>
#include <winddiui.h>

#include "devmode.h"

extern "C" __declspec(dllexport) BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                                               PLONG pcbNeeded, DWORD fMode) {
  return ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}
