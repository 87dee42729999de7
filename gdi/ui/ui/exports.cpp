// The entry points the spooler calls in rc8800UI.
#include <windows.h>
#include <winddiui.h>

#include "capabilities.h"
#include "devmode.h"

extern "C" __declspec(dllexport) BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                                               PLONG pcbNeeded, DWORD fMode) {
  return ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}

// The source record is not consulted: the answers are the device's, from its default settings.
extern "C" __declspec(dllexport) DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                                   PVOID pvOutput, PDEVMODEW pDevMode) {
  (void)hPrinter;
  (void)pDevMode;
  return DeviceCapabilitiesForName(pDeviceName, iDevCap, pvOutput);
}
