// The per-call state of the driver's user interface: the working copy of the print settings, the
// printer, and the values read from and sent to the printer itself.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// The auto power-off values of the printer, in the order of its OID table.
#define AUTO_OFF_VALUE_COUNT 3

// Values read from and sent to the printer over USB.
struct DeviceValues {
  BYTE autoOffEnabled;
  BYTE autoOffTime;
  BYTE autoOffCondition;
  BYTE sleepTime[2];       // as the printer sent it: the high byte first
  BYTE silentPrint;
  BYTE tonerSave;
  BYTE deviceBlockAD[28];  // DeviceBlockAD
  BYTE deviceBlock9C[13];  // DeviceBlock9C
  LONG deviceLevel;
  WORD acWords[8];
  BYTE acByte17;
  BYTE acByte18;
  BYTE acByte19;
  BYTE acByte27;
  BYTE acByte0;
  BYTE acColour[4];
  BYTE set9B[4];
};

struct UiContext {
  XPSDEVMODE settings;
  OEMDEV* privateSettings;  // the private part in use (normally the one in settings)
  DEVMODEW* publicSettings;  // the public part in use
  HANDLE printer;
  LONG favoriteNumber;
  WCHAR driverName[260];
  DeviceValues device;
  HMODULE resourceLibrary;    // the language resource library, NULL when none loaded
  BOOL isNetworkConnection;   // a connection to a shared printer (printer attribute 0x10)
  BOOL applyOnRelease;        // cleared by a cancelled device sheet
  LONG silentPrintChecked;    // check box states of the device settings page
  LONG tonerSaveChecked;
};

// Points the context's two part pointers at its own settings.
inline void BindUiContextSettings(UiContext* ctx) {
  ctx->privateSettings = &ctx->settings.oem;
  ctx->publicSettings = &ctx->settings.dm;
}
