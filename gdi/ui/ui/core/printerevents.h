// The printer data this driver keeps for each printer, and the spooler's printer events.
#pragma once

#include <windows.h>

// The pairs of printer data values: a size (REG_DWORD) and the data (REG_BINARY).
enum PrinterDataIndex {
  PRINTERDATA_PRINTER = 0,        // "PrinterDataSize" / "PrinterData"
  PRINTERDATA_DEVICE = 1,         // "DeviceDataSize" / "DeviceData"
  PRINTERDATA_PRIVATEDEVMODE = 2, // "PrivateDevmodeDataSize" / "PrivateDevmodeData", each + the user name
  PRINTERDATA_CUSTOMPAPER = 3,    // "CustomPaperSize" / "CustomPaperData"
  PRINTERDATA_FONT = 4,           // "FontDataSize" / "FontData"
};

// The record of pair 0.
#pragma pack(push, 1)
struct PrinterDataRecord {
  WORD version;  // 0x600
  WORD size;     // 8
  DWORD value;   // 0
};
#pragma pack(pop)
static_assert(sizeof(PrinterDataRecord) == 8);

#define PRINTERDATA_VERSION 0x600
#define PRINT_PROCESSOR_NAME u"Tavrel RC8800 Series Processor"
#define XPS_PIPE_NAME u"\\\\.\\pipe\\xpsnamedpipe"
#define DUPLEX_PIPE_NAME u"\\\\.\\pipe\\duplexnamedpipe"

// The two value names of a pair (index 2: each followed by the current user's name), at most 259
// characters each. FALSE for an index outside the table.
BOOL PrinterData_Names(int index, LPWSTR pszSizeName, LPWSTR pszDataName, size_t cch);

// Writes the size, then (only when that worked) the data. TRUE when both were written.
BOOL PrinterData_Write(HANDLE hPrinter, const void* pData, DWORD cbData, int index);

// Brings pair 0 to the current record: a stored record of version 0x600 or later is kept, an
// older one is copied into a new record (at most its own size field and at most 8 bytes), and a
// missing or unreadable one is made afresh. A stored record of fewer than 4 bytes counts as
// missing; only the bytes actually stored are read. 1, or 0 when the record could not be made.
int PrinterData_Upgrade(HANDLE hPrinter);

// Tells a pipe server that a printer is gone: the wide text "Close" with its terminator (12
// bytes), written in message mode. TRUE when written; FALSE when no server answers or every
// instance stayed busy for 20 seconds.
BOOL SendPipeClose(LPCWSTR pszPipeName);

// DrvPrinterEvent and DrvUpgradePrinter.
BOOL HandlePrinterEvent(LPWSTR pPrinterName, INT DriverEvent);
BOOL HandleUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
