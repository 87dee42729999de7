// The replies of the device-communication library as the monitor reads them, the per-printer
// record a poll fills, and the table of status texts.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)
// The status reply: 288 bytes, little-endian; the caller presets it to 0xFF, and a byte of 0xFF
// (a word of 0xFFFF) is a field the device did not report.
struct DynamicStatusBlock {
  DWORD dwCrc;             // colour-data checksum
  BYTE byState;            // printer state; 0xFF: the block is invalid
  BYTE reserved1[3];
  DWORD dwSleepTime;       // 0: not reported
  BYTE byRemain[4];        // cyan, magenta, yellow, black
  BYTE byWasteWarning;
  BYTE byTonerWarning[4];  // cyan, magenta, yellow, black
  BYTE byFurtherToner;
  BYTE byJobOwner[32];
  WORD wErrorFlags;
  WORD wFatalCode;
  WORD wCoverCode;
  BYTE byDetail[32];
  BYTE reserved2[196];
};
static_assert(sizeof(DynamicStatusBlock) == 288);
static_assert(offsetof(DynamicStatusBlock, byState) == 4 && offsetof(DynamicStatusBlock, dwSleepTime) == 8);
static_assert(offsetof(DynamicStatusBlock, byRemain) == 12 && offsetof(DynamicStatusBlock, byWasteWarning) == 16);
static_assert(offsetof(DynamicStatusBlock, byTonerWarning) == 17 && offsetof(DynamicStatusBlock, byFurtherToner) == 21);
static_assert(offsetof(DynamicStatusBlock, byJobOwner) == 22 && offsetof(DynamicStatusBlock, wErrorFlags) == 54);
static_assert(offsetof(DynamicStatusBlock, wFatalCode) == 56 && offsetof(DynamicStatusBlock, wCoverCode) == 58);
static_assert(offsetof(DynamicStatusBlock, byDetail) == 60);

// The static reply: 216 bytes.
struct StaticInfoBlock {
  BYTE reserved1[84];
  BYTE byDeviceName[32];  // ANSI text; with ".bin" it names the calibration file
  BYTE reserved2[64];
  BYTE byVersion[4];      // shown as four numbers joined by "."
  BYTE reserved3[32];
};
static_assert(sizeof(StaticInfoBlock) == 216);
static_assert(offsetof(StaticInfoBlock, byDeviceName) == 84 && offsetof(StaticInfoBlock, byVersion) == 180);
#pragma pack(pop)

// Detail bytes of the status block.
enum : int {
  kDetailPaperEmpty = 26,
  kDetailGroup16 = 27,
  kDetailTray = 28,
  kDetailPaperOut = 29,
  kDetailMismatch = 30,
  kDetailColour = 31,
};

// Status classes (key Status).
enum : WORD {
  SC_NONE = 0,
  SC_FATAL = 1,
  SC_COVER = 2,
  SC_TONER = 4,
  SC_PAPER_EMPTY = 8,
  SC_GROUP16 = 16,
  SC_TRAY = 32,
  SC_PAPER_OUT = 64,
  SC_OFFLINE = 126,
  SC_MISMATCH = 128,
  SC_STATE = 240,
  SC_COLOUR = 256,
};

// The per-printer record of a poll pass.
struct _ITEMDATA {
  WCHAR szPrinterName[260];
  WCHAR szPort[64];
  WCHAR szStatusText[256];
  WCHAR szDriverName[64];
  WORD wStatus;
  WORD wValueCode;
  BYTE byCartridgeIndex;
  BYTE byCartridgeState;
  WORD wFatalCode;
  BYTE byTonerState[4];  // yellow, magenta, cyan, black
  BYTE byErrorFlag;
  BYTE byRemain[4];      // cyan, magenta, yellow, black
};

// Positions in _ITEMDATA::byTonerState.
enum : int { kTonerY = 0, kTonerM = 1, kTonerC = 2, kTonerK = 3 };

// One piece of a status text: a string of the language library, or a literal, or the value code
// as "(%.3d)".
struct StatusTextPart {
  enum Kind { kNone, kString, kLiteral, kValueCode } kind = kNone;
  UINT id = 0;
  LPCWSTR literal = nullptr;
};
struct StatusText {
  StatusTextPart parts[3];
};

// The text of a decoded state by the status text table (no parts: no text).
StatusText StatusTextTable(const _ITEMDATA& item);
