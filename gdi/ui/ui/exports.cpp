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

// ---- Document and printer events ----------------------------------------------------------------

#include "docevents.h"
#include "printerevents.h"

extern "C" __declspec(dllexport) int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn,
                                                             PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  // What the events carry is not needed: each step asks the printer and the driver itself.
  (void)cbIn;
  (void)pvIn;
  (void)cbOut;
  (void)pvOut;
  return HandleDocumentEvent(hPrinter, hdc, iEsc);
}

extern "C" __declspec(dllexport) BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags,
                                                             LPARAM lParam) {
  (void)Flags;
  (void)lParam;
  return HandlePrinterEvent(pPrinterName, DriverEvent);
}

extern "C" __declspec(dllexport) BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
  return HandleUpgradePrinter(Level, pDriverUpgradeInfo);
}
