// Device requests to the printer over USB in its ACL language. Each request is one exchange on a
// device handle of its own: the PJL universal exit with "@PJL ENTER LANGUAGE=ACL", a binary
// header (00 AC and a two-byte command), an optional text and the universal exit again; the
// printer answers with a 16-byte header (echoing the command) and an optional payload.
// Printers on ports whose names do not begin with "USB" are never contacted.
#pragma once

#include <windows.h>

#include "uicontext.h"

// One request as written.
struct AclRequest {
  BYTE header[44];
  DWORD headerLength;  // 16, 29, 30 or 44
  const char* text;    // 8-bit, without terminator; NULL for none
  DWORD textLength;
  BOOL shortTimeouts;  // read with the 3-second time-outs
};

// The reply as read: its header, and the payload up to the caller's buffer.
struct AclReply {
  BYTE header[16];
  DWORD headerRead;
  DWORD payloadRead;
};

#define ACL_OID_TEXT_MAX 1023

// The three auto power-off OIDs: key, placeholder, default.
struct AclOid {
  const char* key;
  const char* placeholder;
  int defaultValue;
};
extern const AclOid g_AclOids[AUTO_OFF_VALUE_COUNT];

// Builds the header of a command (bytes 2-3 cmd1 cmd2, bytes 4-5 the parameter).
void AclBuildHeader(AclRequest* req, BYTE cmd1, BYTE cmd2, WORD param, DWORD headerLength);

// Opens the printer's device, writes the request, reads the reply header (when replyWanted) and
// up to cbPayload payload bytes of the length in reply bytes 6-7 (when pPayload is given).
// FALSE when there is no device, a write fails or falls short, or the reply header is short.
BOOL AclExchange(HANDLE hPrinter, const AclRequest* req, BOOL replyWanted, AclReply* reply, BYTE* pPayload,
                 DWORD cbPayload);

BOOL AclQueryOids(HANDLE hPrinter, int values[AUTO_OFF_VALUE_COUNT], UiContext* ctx);
// One OID: with set, writes "name=value" (FF 20); without, reads the placeholder's value (FF 21).
BOOL AclSetOids(HANDLE hPrinter, int* pValue, BOOL set, LPCSTR pszOidName, LPCSTR pszPlaceholder);
// One 16-bit value: with set it goes in header bytes 4-5; without it comes from reply bytes 6-7.
BOOL AclGetSetValue(HANDLE hPrinter, WORD* pValue, BOOL set, BYTE command);
BOOL AclGetSleepTime(HANDLE hPrinter, UiContext* ctx);
BOOL AclGetSilentPrint(HANDLE hPrinter, UiContext* ctx);
BOOL AclGetTonerSave(HANDLE hPrinter, UiContext* ctx);
BOOL AclGetBlockAD(HANDLE hPrinter, UiContext* ctx);
BOOL AclGetBlock9C(HANDLE hPrinter, UiContext* ctx);
BOOL AclGetValueFE12(HANDLE hPrinter, UiContext* ctx);
BOOL AclSetBlockAC(const UiContext* ctx);
BOOL AclSetBlockAC_FF(const UiContext* ctx);
BOOL AclSetBlockAC_01(const UiContext* ctx);
BOOL AclSetBlockAC_09(const UiContext* ctx);
BOOL AclSetValue84(HANDLE hPrinter, WORD value);
BOOL AclSetValueAA(HANDLE hPrinter);
BOOL AclSetValue9B(const UiContext* ctx);
BOOL AclSetValueFE11(HANDLE hPrinter, LONG level);
