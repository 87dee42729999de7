// Device requests over USB.
#include "acl.h"

#include <strsafe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "usbpath.h"

const AclOid g_AclOids[AUTO_OFF_VALUE_COUNT] = {
    {"EnableShut", "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_ENABLED -->", 0},
    {"Shuttime", "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_TIME -->", 4},
    {"Shutcondition", "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_CONDITION -->", 0},
};

namespace {

const char kUel[] = "\x1b%-12345X";
constexpr DWORD kUelLength = sizeof kUel - 1;

WORD Be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
void PutBe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}

bool WriteAll(HANDLE h, const void* data, DWORD length) {
  DWORD written = 0;
  return WriteFile(h, data, length, &written, nullptr) && written == length;
}

// Reads up to length bytes, in as many reads as the device needs; stops at a read that brings
// nothing (a time-out) or fails.
DWORD ReadUpTo(HANDLE h, BYTE* buf, DWORD length) {
  DWORD got = 0;
  while (got < length) {
    DWORD n = 0;
    if (!ReadFile(h, buf + got, length - got, &n, nullptr) || n == 0) break;
    got += n;
  }
  return got;
}

bool Echoes(const AclRequest& req, const AclReply& reply) {
  return reply.header[2] == req.header[2] && reply.header[3] == req.header[3];
}
bool StatusOk(const AclReply& reply) { return Be16(reply.header + 4) == 1; }

// The common case: a request without text whose reply header is checked for the echo (and, when
// withStatus, for status 00 01).
BOOL Simple(HANDLE hPrinter, BYTE cmd1, BYTE cmd2, WORD param, DWORD headerLength, BOOL shortTimeouts,
            bool withStatus, AclReply* reply, AclRequest* pReq = nullptr) {
  AclRequest local;
  AclRequest& req = pReq ? *pReq : local;
  if (!pReq) AclBuildHeader(&req, cmd1, cmd2, param, headerLength);
  req.shortTimeouts = shortTimeouts;
  if (!AclExchange(hPrinter, &req, TRUE, reply, nullptr, 0)) return FALSE;
  return Echoes(req, *reply) && (!withStatus || StatusOk(*reply));
}

// Reads a decimal number: optional sign, then the leading digits.
int ReadDecimal(const char* s, size_t n) {
  char buf[16];
  const size_t k = n < sizeof buf - 1 ? n : sizeof buf - 1;
  memcpy(buf, s, k);
  buf[k] = 0;
  return atoi(buf);
}

}  // namespace

void AclBuildHeader(AclRequest* req, BYTE cmd1, BYTE cmd2, WORD param, DWORD headerLength) {
  memset(req, 0, sizeof *req);
  req->header[0] = 0x00;
  req->header[1] = 0xAC;
  req->header[2] = cmd1;
  req->header[3] = cmd2;
  PutBe16(req->header + 4, param);
  req->headerLength = headerLength;
}

BOOL AclExchange(HANDLE hPrinter, const AclRequest* req, BOOL replyWanted, AclReply* reply, BYTE* pPayload,
                 DWORD cbPayload) {
  if (reply) memset(reply, 0, sizeof *reply);
  if (!req || req->headerLength > sizeof req->header || (replyWanted && !reply)) return FALSE;
  WCHAR path[DEVICE_PATH_CCH];
  if (!GetPrinterDevicePath(hPrinter, path)) return FALSE;
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  if (req->shortTimeouts) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 1000;
    t.ReadTotalTimeoutMultiplier = 300;
    t.ReadTotalTimeoutConstant = 3000;
    SetCommTimeouts(h, &t);
  }
  char prefix[64];
  const int prefixLength = snprintf(prefix, sizeof prefix, "%s%s", kUel, "@PJL ENTER LANGUAGE=ACL\r\n");
  bool ok = prefixLength > 0 && WriteAll(h, prefix, static_cast<DWORD>(prefixLength)) &&
            WriteAll(h, req->header, req->headerLength) &&
            (!req->text || !req->textLength || WriteAll(h, req->text, req->textLength)) &&
            WriteAll(h, kUel, kUelLength);
  if (ok && replyWanted) {
    reply->headerRead = ReadUpTo(h, reply->header, sizeof reply->header);
    ok = reply->headerRead == sizeof reply->header;
    if (ok && pPayload && cbPayload) {
      // The printer says how long its payload is; never more than the caller keeps is read.
      const DWORD announced = Be16(reply->header + 6);
      reply->payloadRead = ReadUpTo(h, pPayload, announced < cbPayload ? announced : cbPayload);
    }
  }
  CloseHandle(h);
  return ok ? TRUE : FALSE;
}

BOOL AclQueryOids(HANDLE hPrinter, int values[AUTO_OFF_VALUE_COUNT], UiContext* ctx) {
  if (!values) return FALSE;
  char text[ACL_OID_TEXT_MAX + 1] = {};
  for (const AclOid& oid : g_AclOids) {
    char line[128];
    snprintf(line, sizeof line, "%s=%s%s", oid.key, oid.placeholder, "\r");
    StringCchCatA(text, sizeof text, line);
  }
  AclRequest req;
  AclBuildHeader(&req, 0xFF, 0x21, static_cast<WORD>(strlen(text)), 16);
  req.text = text;
  req.textLength = static_cast<DWORD>(strlen(text));
  req.shortTimeouts = TRUE;
  AclReply reply;
  char payload[ACL_OID_TEXT_MAX + 1] = {};
  if (!AclExchange(hPrinter, &req, TRUE, &reply, reinterpret_cast<BYTE*>(payload), ACL_OID_TEXT_MAX)) return FALSE;
  if (!Echoes(req, reply) || !StatusOk(reply)) return FALSE;
  // Each "=" starts a value that runs to the next carriage return or the end of the payload.
  const size_t length = reply.payloadRead;
  int found = 0;
  for (size_t i = 0; i < length && found < AUTO_OFF_VALUE_COUNT; ++i) {
    if (payload[i] != '=') continue;
    size_t end = i + 1;
    while (end < length && payload[end] != '\r') ++end;
    if (end > i + 1) values[found] = ReadDecimal(payload + i + 1, end - i - 1 < 15 ? end - i - 1 : 15);
    ++found;
  }
  if (ctx) {
    ctx->device.autoOffEnabled = static_cast<BYTE>(values[0]);
    ctx->device.autoOffTime = static_cast<BYTE>(values[1]);
    ctx->device.autoOffCondition = static_cast<BYTE>(values[2]);
  }
  return TRUE;
}

BOOL AclSetOids(HANDLE hPrinter, int* pValue, BOOL set, LPCSTR pszOidName, LPCSTR pszPlaceholder) {
  if (!pValue) return FALSE;
  char text[ACL_OID_TEXT_MAX + 1];
  if (set) {
    char number[16];
    snprintf(number, sizeof number, "%d", *pValue);
    if (!pszOidName || snprintf(text, sizeof text, "%s=%s", pszOidName, number) >= static_cast<int>(sizeof text))
      return FALSE;
  } else if (!pszPlaceholder || FAILED(StringCchCopyA(text, sizeof text, pszPlaceholder))) {
    return FALSE;
  }
  AclRequest req;
  AclBuildHeader(&req, 0xFF, set ? 0x20 : 0x21, static_cast<WORD>(strlen(text)), 16);
  req.text = text;
  req.textLength = static_cast<DWORD>(strlen(text));
  AclReply reply;
  char payload[ACL_OID_TEXT_MAX + 1] = {};
  if (!AclExchange(hPrinter, &req, TRUE, &reply, reinterpret_cast<BYTE*>(payload), ACL_OID_TEXT_MAX)) return FALSE;
  if (!Echoes(req, reply) || !StatusOk(reply)) return FALSE;
  if (!set) *pValue = ReadDecimal(payload, reply.payloadRead);
  return TRUE;
}

BOOL AclGetSetValue(HANDLE hPrinter, WORD* pValue, BOOL set, BYTE command) {
  if (!pValue) return FALSE;
  AclReply reply;
  if (!Simple(hPrinter, 0xFF, command, set ? *pValue : 0, 16, FALSE, true, &reply)) return FALSE;
  if (!set) *pValue = Be16(reply.header + 6);
  return TRUE;
}

BOOL AclGetSleepTime(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  if (!ctx || !Simple(hPrinter, 0xFF, 0x83, 0, 16, TRUE, false, &reply)) return FALSE;
  memcpy(ctx->device.sleepTime, reply.header + 4, 2);
  ctx->device.readValues |= DEVICE_READ_SLEEP_TIME;
  return TRUE;
}

BOOL AclGetSilentPrint(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  if (!ctx || !Simple(hPrinter, 0xFF, 0x87, 0, 16, TRUE, false, &reply)) return FALSE;
  ctx->device.silentPrint = reply.header[5];
  ctx->device.readValues |= DEVICE_READ_SILENT_PRINT;
  return TRUE;
}

BOOL AclGetTonerSave(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  if (!ctx || !Simple(hPrinter, 0xFF, 0x97, 0, 16, TRUE, false, &reply)) return FALSE;
  ctx->device.tonerSave = reply.header[5];
  ctx->device.readValues |= DEVICE_READ_TONER_SAVE;
  return TRUE;
}

namespace {

// A block read (FF AD, FF 9C, selector 00 FF): the reply must echo the command; at most cb bytes
// of its payload land in block.
bool ReadBlock(HANDLE hPrinter, BYTE command, BYTE* block, DWORD cb, AclReply* reply) {
  AclRequest req;
  AclBuildHeader(&req, 0xFF, command, 0x00FF, 16);
  req.shortTimeouts = TRUE;
  return AclExchange(hPrinter, &req, TRUE, reply, block, cb) && Echoes(req, *reply);
}

}  // namespace

BOOL AclGetBlockAD(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  BYTE block[sizeof(DeviceValues::deviceBlockAD)];
  if (!ctx || !ReadBlock(hPrinter, 0xAD, block, sizeof block, &reply)) return FALSE;
  memcpy(ctx->device.deviceBlockAD, block, reply.payloadRead);
  // A short block leaves the bytes it did not bring as they were, read or not.
  if (reply.payloadRead > ctx->device.blockADRead) ctx->device.blockADRead = static_cast<BYTE>(reply.payloadRead);
  return TRUE;
}

BOOL AclGetBlock9C(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  BYTE block[sizeof(DeviceValues::deviceBlock9C)];
  if (!ctx || !ReadBlock(hPrinter, 0x9C, block, sizeof block, &reply)) return FALSE;
  // Byte 0 always; then the groups the reply selects (bytes 1-6 and 7-12), as far as they came.
  const DWORD got = reply.payloadRead;
  BYTE* out = ctx->device.deviceBlock9C;
  if (got >= 1) out[0] = block[0];
  const WORD which = Be16(reply.header + 4);
  auto take = [&](DWORD from, DWORD to, BYTE readBit) {
    for (DWORD i = from; i <= to && i < got; ++i) out[i] = block[i];
    if (got > to) ctx->device.readValues |= readBit;
  };
  if (which == 0x0002 || which == 0x00FF) take(1, 6, DEVICE_READ_BLOCK_9C_FIRST);
  if (which == 0x0003 || which == 0x00FF) take(7, 12, DEVICE_READ_BLOCK_9C_SECOND);
  return TRUE;
}

BOOL AclGetValueFE12(HANDLE hPrinter, UiContext* ctx) {
  AclReply reply;
  if (!ctx || !Simple(hPrinter, 0xFE, 0x12, 0x0006, 16, TRUE, false, &reply)) return FALSE;
  if (Be16(reply.header + 10) == 1) {
    ctx->device.deviceLevel = static_cast<SHORT>(Be16(reply.header + 8)) + 7;
    ctx->device.readValues |= DEVICE_READ_LEVEL;
  }
  return TRUE;
}

namespace {

// An FF AC request with one sub-block selector; fill puts the context's values into the image.
// Its reply must echo the command with status 00 01.
BOOL SendBlockAC(const UiContext* ctx, WORD selector, void (*fill)(BYTE* header, const DeviceValues& v)) {
  if (!ctx) return FALSE;
  AclRequest req;
  AclBuildHeader(&req, 0xFF, 0xAC, selector, 44);
  fill(req.header, ctx->device);
  AclReply reply;
  return Simple(ctx->printer, 0, 0, 0, 0, FALSE, true, &reply, &req);
}

}  // namespace

BOOL AclSetBlockAC(const UiContext* ctx) {
  return SendBlockAC(ctx, 0x0004, [](BYTE* h, const DeviceValues& v) { h[34] = v.acByte18; });
}

BOOL AclSetBlockAC_FF(const UiContext* ctx) {
  return SendBlockAC(ctx, 0x00FF, [](BYTE* h, const DeviceValues& v) {
    for (int i = 0; i < 8; ++i) {
      h[17 + 2 * i] = static_cast<BYTE>(v.acWords[i]);
      h[18 + 2 * i] = static_cast<BYTE>(v.acWords[i] >> 8);
    }
    h[33] = v.acByte17;
    h[34] = v.acByte18;
    h[35] = v.acByte19;
    h[43] = v.acByte27;
  });
}

BOOL AclSetBlockAC_01(const UiContext* ctx) {
  return SendBlockAC(ctx, 0x0001, [](BYTE* h, const DeviceValues& v) { h[16] = v.acByte0; });
}

// The requests after which the printer's reply is not read: what can be known is whether every
// piece was written.
BOOL AclSetBlockAC_09(const UiContext* ctx) {
  if (!ctx) return FALSE;
  AclRequest req;
  AclBuildHeader(&req, 0xFF, 0xAC, 0x0009, 44);
  memcpy(req.header + 39, ctx->device.acColour, 4);
  return AclExchange(ctx->printer, &req, FALSE, nullptr, nullptr, 0);
}

BOOL AclSetValue84(HANDLE hPrinter, WORD value) {
  AclReply reply;
  return Simple(hPrinter, 0xFF, 0x84, value, 16, FALSE, true, &reply);
}

BOOL AclSetValueAA(HANDLE hPrinter) {
  AclRequest req;
  AclBuildHeader(&req, 0xFF, 0xAA, 0x0006, 30);
  req.header[29] = 0x01;
  return AclExchange(hPrinter, &req, FALSE, nullptr, nullptr, 0);
}

BOOL AclSetValue9B(const UiContext* ctx) {
  if (!ctx) return FALSE;
  AclRequest req;
  AclBuildHeader(&req, 0xFF, 0x9B, 0x00FF, 29);
  req.header[17] = ctx->device.set9B[0];
  req.header[18] = ctx->device.set9B[1];
  req.header[23] = ctx->device.set9B[2];
  req.header[24] = ctx->device.set9B[3];
  return AclExchange(ctx->printer, &req, FALSE, nullptr, nullptr, 0);
}

BOOL AclSetValueFE11(HANDLE hPrinter, LONG level) {
  AclRequest req;
  AclBuildHeader(&req, 0xFE, 0x11, 0x0006, 16);
  PutBe16(req.header + 8, static_cast<WORD>(level - 7));
  AclReply reply;
  if (!AclExchange(hPrinter, &req, TRUE, &reply, nullptr, 0)) return FALSE;
  return Echoes(req, reply) && Be16(reply.header + 4) == 0x0006 && Be16(reply.header + 8) == 1;
}
