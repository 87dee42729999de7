// The per-call state of the driver's user interface: the working copy of the print settings, the
// printer, the driver name, the feature table, the two resource libraries and the values read
// from and sent to the printer itself.
#pragma once

#include <windows.h>
#include <compstui.h>
#include <winspool.h>

#include <cstddef>
#include <string>

#include "tables.h"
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
  // What of the above the printer itself sent (DEVICE_READ_* bits, and the leading bytes of
  // deviceBlockAD): a value never read from the printer is never sent back to it.
  BYTE readValues;
  BYTE blockADRead;
};

enum : BYTE {
  DEVICE_READ_SLEEP_TIME = 0x01,
  DEVICE_READ_SILENT_PRINT = 0x02,
  DEVICE_READ_TONER_SAVE = 0x04,
  DEVICE_READ_BLOCK_9C_FIRST = 0x08,   // deviceBlock9C bytes 1-6
  DEVICE_READ_BLOCK_9C_SECOND = 0x10,  // deviceBlock9C bytes 7-12
  DEVICE_READ_LEVEL = 0x20,
};

#define UI_CONTEXT_DEVICE_AREA 136
static_assert(sizeof(DeviceValues) <= UI_CONTEXT_DEVICE_AREA);

// One block of 8,576 zero-initialised bytes; the pages and the settings stores address it by
// these fields only.
struct UiContext {
  HANDLE hComPropSheet;             // the common property sheet that owns the context
  void* sheetParameter;             // the document sheet's DOCUMENTPROPERTYHEADER
  XPSDEVMODE settings;              // the working record
  PFNCOMPROPSHEET pfnComPropSheet;  // the common property sheet's function
  OEMDEV* privateSettings;          // the private part in use (normally the one in settings)
  DEVMODEW* publicSettings;         // the public part in use
  HANDLE printer;
  FeatureItem featureItems[FEATURE_ITEM_COUNT];
  LONG favoriteNumber;              // the favourite the pages show, 0 at creation
  WCHAR driverName[260];
  LONG applyOnRelease;              // set by the apply step: releasing a page applies again
  LONG isDeviceSheet;
  LONG isNetworkConnection;         // the printer is a network connection
  LONG readOnly;                    // opened with DM_NOPERMISSION
  HMODULE resourceLibrary;          // the language library (this context's own reference)
  HMODULE bitmapLibrary;
  union {
    DeviceValues device;
    BYTE deviceArea[UI_CONTEXT_DEVICE_AREA];
  };
  LONG silentPrintChecked;          // the device page's two check boxes
  LONG tonerSaveChecked;
  LONG activePage;                  // the page last made active (Basic 1, Paper 2, ...), 0 at creation
  BYTE reserved[4];                 // unused; keeps the block at its documented size
};

// The layout the pages and their stores were written against (64-bit).
static_assert(sizeof(void*) != 8 || sizeof(UiContext) == 8576);
static_assert(sizeof(void*) != 8 ||
              (offsetof(UiContext, settings) == 16 && offsetof(UiContext, pfnComPropSheet) == 5624 &&
               offsetof(UiContext, printer) == 5648 && offsetof(UiContext, featureItems) == 5656 &&
               offsetof(UiContext, favoriteNumber) == 7868 && offsetof(UiContext, driverName) == 7872 &&
               offsetof(UiContext, applyOnRelease) == 8392 && offsetof(UiContext, readOnly) == 8404 &&
               offsetof(UiContext, resourceLibrary) == 8408 && offsetof(UiContext, bitmapLibrary) == 8416 &&
               offsetof(UiContext, device) == 8424 && offsetof(UiContext, silentPrintChecked) == 8560 &&
               offsetof(UiContext, tonerSaveChecked) == 8564));

// Points the context's two part pointers at its own settings.
inline void BindUiContextSettings(UiContext* ctx) {
  ctx->privateSettings = &ctx->settings.oem;
  ctx->publicSettings = &ctx->settings.dm;
}

// The bitmap library's file name beside this module.
#define UI_BITMAP_LIBRARY u"rc8800gdiuiResBmp.dll"

// A new context for a printer and, when given, the caller's record merged over the printer's
// stored one; NULL when the printer's information cannot be read, its driver name is too long,
// the bitmap library does not load or memory runs out. The language library the context loads
// also becomes the process's. Free it with FreeUiContext.
UiContext* CreateUiContext(HANDLE hPrinter, const DEVMODEW* pdmIn);
// The same, with the libraries looked for in a given folder (ending in a separator).
UiContext* CreateUiContextFrom(const std::u16string& folder, HANDLE hPrinter, const DEVMODEW* pdmIn);

// Builds the feature table and the default record for the context's driver name, and refreshes
// the process's cached default context.
void InitUiContextDevmode(UiContext* ctx);

// Frees the context and its bitmap library; with unloadLanguage also the context's reference to
// its language library (the process's own reference keeps a shared library loaded).
void FreeUiContext(UiContext* ctx, bool unloadLanguage);

// A copy of the cached default context: its settings, feature table and driver name, with its
// pointers bound to the copy and no handles (no sheet, printer or libraries). FALSE when no
// context has been created yet.
BOOL CopyCachedUiContext(UiContext* pOut);

// The process's language library: the one the most recently created context loaded (or NULL).
// The process holds its own reference, so freeing a context never unloads it; but a context made
// on another thread may replace it at any time, so a caller whose own context does not hold the
// library takes it with AcquireProcessLanguageLibrary and frees that reference when done.
HMODULE ProcessLanguageLibrary();
HMODULE AcquireProcessLanguageLibrary();
// Makes hLibrary the process's language library, taking a reference of its own and dropping the
// one it held on the previous library.
void SetProcessLanguageLibrary(HMODULE hLibrary);
// Drops the process's references (the language library and the cached context), at detach.
void ReleaseProcessUiState();

// The printer's PRINTER_INFO_2, allocated at the size the spooler asks for; free it with
// std::free. NULL (traced) when it cannot be read.
PRINTER_INFO_2W* Registry_GetHL(HANDLE hPrinter);
