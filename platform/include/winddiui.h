// Printer-driver user-interface interface: the entry points a printer interface DLL exports for
// the spooler, and their constants.
#pragma once

#include <windef.h>
#include <wingdi.h>

// fMode of DrvConvertDevMode.
#define CDM_CONVERT 0x01         // convert pdmIn into the version and size of pdmOut
#define CDM_CONVERT351 0x02      // convert pdmIn into the driver's Windows NT 3.51 form
#define CDM_DRIVER_DEFAULT 0x04  // write the driver's default DEVMODE into pdmOut

// Converts a printer's DEVMODE between driver versions for the spooler. *pcbNeeded holds the size
// of pdmOut on entry and the bytes written (or needed) on return; a buffer that is too small gives
// FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed.
EXTERN_C BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                       DWORD fMode);

// Answers DeviceCapabilities for the driver's printers: iDevCap is a DC_* index; pvOutput, when not
// NULL, receives the list the index describes. Returns the count or value, or GDI_ERROR (-1).
EXTERN_C DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                            PDEVMODEW pDevMode);

// ---- Document events ---------------------------------------------------------------------------
// GDI calls the interface DLL's DrvDocumentEvent (when it exports one) around the printing calls
// of an application: iEsc says which, pvIn/pvOut carry what the event passes (below).

#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1   // pvIn: DOCEVENT_CREATEDCPRE; pvOut: PDEVMODEW* the DLL may set
#define DOCUMENTEVENT_CREATEDCPOST 2  // pvIn: PDEVMODEW* (what CREATEDCPRE returned); hdc NULL on failure
#define DOCUMENTEVENT_RESETDCPRE 3    // pvIn: PDEVMODEW* (the caller's record); pvOut: PDEVMODEW*
#define DOCUMENTEVENT_RESETDCPOST 4   // pvIn: PDEVMODEW* (what RESETDCPRE returned)
#define DOCUMENTEVENT_STARTDOC 5      // pvIn: DOCINFOW** (the caller's document)
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11       // pvIn: DOCEVENT_ESCAPE
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13  // pvIn: LONG* (the job id)
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15

// Results of DrvDocumentEvent.
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

typedef struct _DOCEVENT_CREATEDCPRE {
  PWSTR pszDriver;  // reserved: NULL
  PWSTR pszDevice;  // the port name for a spooled printer
  PDEVMODEW pdm;    // the record given to CreateDC or CreateIC, or NULL
  BOOL bIC;         // TRUE for CreateIC
} DOCEVENT_CREATEDCPRE, *PDCEVENT_CREATEDCPRE;

typedef struct _DOCEVENT_ESCAPE {
  int iEscape;
  int cjInput;
  PVOID pvInData;
} DOCEVENT_ESCAPE, *PDOCEVENT_ESCAPE;

static_assert(sizeof(DOCEVENT_CREATEDCPRE) == 32 && offsetof(DOCEVENT_CREATEDCPRE, bIC) == 24);
static_assert(sizeof(DOCEVENT_ESCAPE) == 16 && offsetof(DOCEVENT_ESCAPE, pvInData) == 8);

EXTERN_C int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut);
typedef int(WINAPI* PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut);

// DOCUMENTEVENT_QUERYFILTER: GDI asks, just before CREATEDCPRE, which events the DLL wants. It
// hands a filter with room for DOCUMENTEVENT_LAST - 1 events, cElementsNeeded and
// cElementsReturned set to 0xFFFFFFFF; when the DLL answers DOCUMENTEVENT_SUCCESS and has written
// either count (an unwritten one then counts as 0), GDI sends only the first cElementsReturned
// events of aDocEventCall (and CREATEDCPRE always). Any other answer: every event.
typedef struct _DOCEVENT_FILTER {
  UINT cbSize;
  UINT cElementsAllocated;
  UINT cElementsNeeded;
  UINT cElementsReturned;
  DWORD aDocEventCall[1];
} DOCEVENT_FILTER, *PDOCEVENT_FILTER;
static_assert(sizeof(DOCEVENT_FILTER) == 20 && offsetof(DOCEVENT_FILTER, aDocEventCall) == 16);

// ---- Printer events ----------------------------------------------------------------------------
// The spooler tells the interface DLL of a printer's life through DrvPrinterEvent.
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7

#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

EXTERN_C BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
typedef BOOL(WINAPI* PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);

// DrvUpgradePrinter: the spooler calls it for each printer of a driver that was replaced by a new
// version, level 1 with DRIVER_UPGRADE_INFO_1.
typedef struct _DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 16);

EXTERN_C BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
typedef BOOL(WINAPI* PFN_DrvUpgradePrinter)(DWORD Level, LPBYTE pDriverUpgradeInfo);

// ---- Property sheets ---------------------------------------------------------------------------
// What the spooler hands the interface DLL's sheet functions, which compstui calls.
#include <compstui.h>

typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48 && offsetof(DOCUMENTPROPERTYHEADER, pdmIn) == 24 &&
              offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 40 && offsetof(DOCUMENTPROPERTYHEADER, fMode) == 44);

typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24 && offsetof(DEVICEPROPERTYHEADER, pszPrinterName) == 16);

#define DPS_NOPERMISSION 0x0001

#ifndef DM_ADVANCED
#define DM_ADVANCED 0x10
#endif
#ifndef DM_NOPERMISSION
#define DM_NOPERMISSION 0x20
#endif
#ifndef DM_USER_DEFAULT
#define DM_USER_DEFAULT 0x40
#endif

// The interface DLL's sheets: called by compstui as PFNPROPSHEETUI functions, with the header
// above as lParamInit. DrvDocumentPropertySheets without sheet information is the record query:
// fMode 0 asks the size (returned, and put in cbOut), otherwise pdmOut is filled.
EXTERN_C LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
EXTERN_C LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

// ---- Print queries and driver events -----------------------------------------------------------
// DevQueryPrintEx: whether a job's record can print on the printer; when not, the driver writes
// why into pszErrorStr (cchErrorStr characters) and the length it needs into cchNeeded.
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40 && offsetof(DEVQUERYPRINT_INFO, pszErrorStr) == 24 &&
              offsetof(DEVQUERYPRINT_INFO, cchNeeded) == 36);

EXTERN_C BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);

// DrvDriverEvent: the driver's installation events.
#define DRIVER_EVENT_INITIALIZE 0x00000001
#define DRIVER_EVENT_DELETE 0x00000002
#define DRIVEREVENT_FLAG_DEFAULT 0x00000000  // the Flags value DRIVER_EVENT_INITIALIZE passes

EXTERN_C BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);

// The property bag of the XPS document converter's MxdcGetPDEVAdjustment (on Windows these types
// come with the spooler's header).
typedef enum {
  kPropertyTypeString = 1,
  kPropertyTypeInt32,
  kPropertyTypeInt64,
  kPropertyTypeByte,
  kPropertyTypeTime,
  kPropertyTypeDevMode,
  kPropertyTypeSD,
  kPropertyTypeNotificationReply,
  kPropertyTypeNotificationOptions,
  kPropertyTypeBuffer
} EPrintPropertyType;

typedef struct {
  EPrintPropertyType ePropertyType;
  union {
    BYTE propertyByte;
    PWSTR propertyString;
    LONG propertyInt32;
    LONGLONG propertyInt64;
    struct {
      DWORD cbBuf;
      LPVOID pBuf;
    } propertyBlob;
  } value;
} PrintPropertyValue;

typedef struct {
  WCHAR* propertyName;
  PrintPropertyValue propertyValue;
} PrintNamedProperty;

typedef struct {
  ULONG numberOfProperties;
  PrintNamedProperty* propertiesCollection;
} PrintPropertiesCollection;
static_assert(sizeof(PrintPropertyValue) == 24 && sizeof(PrintNamedProperty) == 32 &&
              sizeof(PrintPropertiesCollection) == 16);

EXTERN_C HRESULT WINAPI MxdcGetPDEVAdjustment(HANDLE hPrinter, ULONG cbDevMode, const DEVMODEW* pDevMode, ULONG cbIn,
                                              const VOID* pvIn, ULONG cbPrintPropertiesCollection,
                                              PrintPropertiesCollection* pPrintPropertiesCollection);
