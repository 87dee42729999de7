// The entry points the spooler calls in rc8800UI.
#include <windows.h>
#include <winddiui.h>

#include "capabilities.h"
#include "devmode.h"
#include "propsheets.h"
#include "queries.h"
#include "settingsstore.h"

extern "C" __declspec(dllexport) BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                                               PLONG pcbNeeded, DWORD fMode) {
  return ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}

// The source record is not consulted: the answers are the device's, from its default settings.
extern "C" __declspec(dllexport) DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                                   PVOID pvOutput, PDEVMODEW pDevMode) {
  (void)pDevMode;
  return DeviceCapabilitiesForPrinter(hPrinter, pDeviceName, iDevCap, pvOutput);
}

// ---- Property sheets, print queries and driver events ---------------------------------------------

extern "C" __declspec(dllexport) LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DocumentPropertySheets(pPSUIInfo, lParam);
}

extern "C" __declspec(dllexport) LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DevicePropertySheets(pPSUIInfo, lParam);
}

extern "C" __declspec(dllexport) BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
  return QueryJobRecordPrints(pDQPInfo);
}

// Removing the driver takes the user's settings file with it; every event answers FALSE.
extern "C" __declspec(dllexport) BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                                            LPARAM lParam) {
  (void)dwLevel;
  (void)pDriverInfo;
  (void)lParam;
  if (dwDriverEvent == DRIVER_EVENT_DELETE) DeleteOwnSettingsFile();
  return FALSE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI MxdcGetPDEVAdjustment(HANDLE hPrinter, ULONG cbDevMode,
                                                                     const DEVMODEW* pDevMode, ULONG cbIn,
                                                                     const VOID* pvIn, ULONG cbPrintPropertiesCollection,
                                                                     PrintPropertiesCollection* pCollection) {
  (void)hPrinter;
  (void)cbIn;
  (void)pvIn;
  return AnswerPdevAdjustment(cbDevMode, pDevMode, cbPrintPropertiesCollection, pCollection);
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
