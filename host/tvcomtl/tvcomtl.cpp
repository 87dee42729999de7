// tvcomtl.dll, the printer maker's device-communication library as the status monitor uses it:
// seven exports, each 0 with the caller's buffer filled, or an error with nothing written.
//
// USB: the printer on the named spooler port ("USB001") is found by its USB printing-class
// interface and asked with one request of its own per export, a 16-byte header 00 AC FF <command>
// between PJL universal exits (FF B1 status, FF B2 static data, FF B3 colour calibration; see
// host/simprinter/simprinter.h). The reply is a 16-byte header echoing the command, with the
// payload's length in bytes 6-7, then the payload, which must have exactly the size asked for.
// Reads wait at most the call's time-out (the platform clock's, so a silent device costs no real
// time in a test on the virtual clock).
//
// Network: the printer is reached only on a loopback address (127.0.0.0/8, ::1); any other
// address fails at once without a connection.
#include <windows.h>
#include <usbprint.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "usbdevicepath.h"

namespace {

constexpr int kOk = 0;
constexpr int kErrArgs = 1;
constexpr int kErrNoDevice = 2;
constexpr int kErrIo = 3;
constexpr int kErrReply = 4;
constexpr int kErrAddress = 5;
constexpr int kErrUnreachable = 6;

const char kUel[] = "\x1b%-12345X";
const char kEnter[] = "@PJL ENTER LANGUAGE=ACL\r\n";

int UsbRequest(const char* port, BYTE command, int timeoutMs, unsigned char* buffer, int size) {
  if (!port || !buffer || size <= 0 || timeoutMs < 0) return kErrArgs;
  WCHAR wport[64] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, port, -1, wport, ARRAYSIZE(wport) - 1)) return kErrArgs;
  WCHAR path[MAX_PATH];
  if (!FindUsbInterfacePath(GUID_DEVINTERFACE_USBPRINT, UsbLookupRules{}, wport, path)) return kErrNoDevice;
  HANDLE device = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return kErrNoDevice;
  COMMTIMEOUTS t{};
  t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
  t.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
  SetCommTimeouts(device, &t);
  std::string request = std::string(kUel) + kEnter;
  std::string header(16, '\0');
  header[1] = static_cast<char>(0xAC);
  header[2] = static_cast<char>(0xFF);
  header[3] = static_cast<char>(command);
  request += header + kUel;
  DWORD done = 0;
  int rc = kOk;
  BYTE reply[16];
  if (!WriteFile(device, request.data(), static_cast<DWORD>(request.size()), &done, nullptr) || done != request.size()) {
    rc = kErrIo;
  } else if (!ReadFile(device, reply, sizeof reply, &done, nullptr) || done != sizeof reply) {
    rc = kErrIo;
  } else if (reply[0] != 0x00 || reply[1] != 0xAC || reply[2] != 0xFF || reply[3] != command ||
             (reply[6] << 8 | reply[7]) != size) {
    rc = kErrReply;
  } else {
    std::string payload(static_cast<size_t>(size), '\0');
    if (!ReadFile(device, payload.data(), static_cast<DWORD>(size), &done, nullptr) ||
        done != static_cast<DWORD>(size))
      rc = kErrIo;
    else
      std::memcpy(buffer, payload.data(), static_cast<size_t>(size));
  }
  CloseHandle(device);
  return rc;
}

bool IsLoopback(const char* address) {
  BYTE v4[4], v6[16];
  if (inet_pton(AF_INET, address, v4) == 1) return v4[0] == 127;
  static const BYTE kLoop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return inet_pton(AF_INET6, address, v6) == 1 && std::memcmp(v6, kLoop6, 16) == 0;
}

int NetRequest(const char* address, unsigned char* buffer, int size) {
  if (!address || !buffer || size <= 0) return kErrArgs;
  char text[64] = {};
  std::strncpy(text, address, sizeof text - 1);
  if (!IsLoopback(text)) return kErrAddress;
  // The platform offers no sockets yet: a loopback printer cannot be reached either.
  return kErrUnreachable;
}

}  // namespace

#define TVCOMTL_EXPORT EXTERN_C __declspec(dllexport)

TVCOMTL_EXPORT int tl_set_log_level(int) { return kOk; }

TVCOMTL_EXPORT int tl_usb_get_dynamic_data(const char* port, int, int timeoutMs, unsigned char* buffer, int size, int) {
  return UsbRequest(port, 0xB1, timeoutMs, buffer, size);
}
TVCOMTL_EXPORT int tl_usb_get_static_data(const char* port, int, int timeoutMs, unsigned char* buffer, int size, int) {
  return UsbRequest(port, 0xB2, timeoutMs, buffer, size);
}
TVCOMTL_EXPORT int tl_usb_get_colorcollect(const char* port, int, int, int timeoutMs, unsigned char* buffer, int size,
                                           int) {
  return UsbRequest(port, 0xB3, timeoutMs, buffer, size);
}
TVCOMTL_EXPORT int tl_socket_get_dynamic_data_with_authentication(const char* address, int, unsigned char* buffer,
                                                                  int size, int) {
  return NetRequest(address, buffer, size);
}
TVCOMTL_EXPORT int tl_socket_get_static_data_with_authentication(const char* address, int, unsigned char* buffer,
                                                                 int size, int) {
  return NetRequest(address, buffer, size);
}
TVCOMTL_EXPORT int tl_socket_get_colorcollect_with_authentication(const char* address, int, int,
                                                                  unsigned char* buffer, int size, int) {
  return NetRequest(address, buffer, size);
}
