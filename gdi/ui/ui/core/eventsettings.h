// The settings the printer and document events work with: what a UI context created for a printer
// without a caller's DEVMODE holds (the defaults for its driver, the printer's stored DEVMODE
// merged in), with the driver's language library.
#pragma once

#include <windows.h>

#include <memory>

#include "xpsdevmode.h"

struct PrinterEventSettings {
  XPSDEVMODE settings;
  WCHAR driverName[260];
  HMODULE resourceLibrary;  // the language library, or NULL; freed with the record
  ~PrinterEventSettings();
};

// None when the printer's information cannot be read, its driver name does not fit 260
// characters, or the defaults cannot be built.
std::unique_ptr<PrinterEventSettings> CreatePrinterEventSettings(HANDLE hPrinter);
