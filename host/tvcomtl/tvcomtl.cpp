// tvcomtl.dll, the printer maker's device-communication library as the status monitor uses it:
// seven exports, each 0 with the caller's buffer filled, or an error with nothing written.
//
// USB: the printer on the named spooler port ("USB001") is found by its USB printing-class
// interface and asked with one request of its own per export, a 16-byte header 00 AC FF <command>
// between PJL universal exits (FF B1 status, FF B2 static data, FF B3 colour calibration; see
// host/simprinter/simprinter.h). The reply is a 16-byte header echoing the command, with the
// payload's length in bytes 6-7, then the payload, which must have exactly the size asked for.
// A call, all its transfers together, waits at most its time-out (the platform clock's, so a silent
// device costs no real time in a test on the virtual clock).
//
// Network: the same requests over TCP, one per connection, to the simulated network printer
// (host/simnetprinter) on the port it announced for the address. Only loopback addresses
// (127.0.0.0/8, ::1) are reached; any other address fails at once without a connection.
#include <windows.h>
#include <usbprint.h>
#include <winplat/clock.h>
#include <ws2tcpip.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "netio.h"
#include "simnetprinter.h"
#include "usbdevicepath.h"

namespace {

constexpr int kOk = 0;
constexpr int kErrArgs = 1;
constexpr int kErrNoDevice = 2;
constexpr int kErrIo = 3;
constexpr int kErrReply = 4;
constexpr int kErrAddress = 5;
constexpr int kErrUnreachable = 6;
constexpr int kErrTimeout = 7;

const char kUel[] = "\x1b%-12345X";
const char kEnter[] = "@PJL ENTER LANGUAGE=ACL\r\n";

// The request of a command: the universal exit, the language switch, the header, the exit.
std::string Request(BYTE command) {
  std::string header(16, '\0');
  header[1] = static_cast<char>(0xAC);
  header[2] = static_cast<char>(0xFF);
  header[3] = static_cast<char>(command);
  return std::string(kUel) + kEnter + header + kUel;
}

// Whether a reply is a whole answer to the command with a payload of the size asked for.
bool ReplyFits(const BYTE* reply, BYTE command, int size) {
  return reply[0] == 0x00 && reply[1] == 0xAC && reply[2] == 0xFF && reply[3] == command &&
         (reply[6] << 8 | reply[7]) == size;
}

int UsbRequest(const char* port, BYTE command, int timeoutMs, unsigned char* buffer, int size) {
  if (!port || !buffer || size <= 0 || timeoutMs < 0) return kErrArgs;
  WCHAR wport[64] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, port, -1, wport, ARRAYSIZE(wport) - 1)) return kErrArgs;
  WCHAR path[MAX_PATH];
  if (!FindUsbInterfacePath(GUID_DEVINTERFACE_USBPRINT, UsbLookupRules{}, wport, path)) return kErrNoDevice;
  HANDLE device = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return kErrNoDevice;
  // The whole call, not each read, is bounded by the time-out: every transfer waits at most what
  // is left of it.
  const uint64_t deadline = winplat::clock_ticks_ms() + static_cast<uint64_t>(timeoutMs);
  auto limit = [&](bool reading) {
    const uint64_t now = winplat::clock_ticks_ms();
    if (now >= deadline) return false;
    COMMTIMEOUTS t{};
    (reading ? t.ReadTotalTimeoutConstant : t.WriteTotalTimeoutConstant) = static_cast<DWORD>(deadline - now);
    return SetCommTimeouts(device, &t) != FALSE;
  };
  const std::string request = Request(command);
  DWORD done = 0;
  int rc = kOk;
  BYTE reply[16];
  if (!limit(false) || !WriteFile(device, request.data(), static_cast<DWORD>(request.size()), &done, nullptr) ||
      done != request.size()) {
    rc = kErrIo;
  } else if (!limit(true) || !ReadFile(device, reply, sizeof reply, &done, nullptr) || done != sizeof reply) {
    rc = kErrIo;
  } else if (!ReplyFits(reply, command, size)) {
    rc = kErrReply;
  } else {
    std::string payload(static_cast<size_t>(size), '\0');
    if (!limit(true) || !ReadFile(device, payload.data(), static_cast<DWORD>(size), &done, nullptr) ||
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

// Waits for the socket (its connection made, or its reply readable) until the deadline on the
// platform clock: 1 ready, 0 the deadline passed, -1 an error. On a virtual clock each step gives
// the printer a little real time, then moves the clock on by step_ms.
int WaitWithin(int fd, bool connecting, uint64_t deadline, uint64_t step_ms) {
  for (;;) {
    const uint64_t now = winplat::clock_ticks_ms();
    if (now >= deadline) return 0;
    const bool virtualClock = winplat::clock_is_virtual();
    const int wait = virtualClock ? 20 : static_cast<int>(std::min<uint64_t>(deadline - now, 1000));
    const int ready = connecting ? netio::connected(fd, wait) : netio::wait_readable(fd, wait);
    if (ready != 0) return ready;
    if (virtualClock) {
      const uint64_t at = winplat::clock_ticks_ms();
      if (at < deadline) Sleep(static_cast<DWORD>(std::min<uint64_t>(step_ms, deadline - at)));
    }
  }
}

int NetRequest(const char* address, BYTE command, int timeoutMs, unsigned char* buffer, int size) {
  if (!address || !buffer || size <= 0 || timeoutMs < 0) return kErrArgs;
  char text[64] = {};
  std::strncpy(text, address, sizeof text - 1);
  if (!IsLoopback(text)) return kErrAddress;
  // The time-out runs on the platform clock and bounds the whole call: the connection (a printer
  // that listens but takes no connection leaves it under way for minutes), and the whole reply,
  // not only its first byte (a printer that sends part of a reply and goes silent). Either costs
  // the caller the time-out, no more.
  const uint64_t deadline = winplat::clock_ticks_ms() + static_cast<uint64_t>(timeoutMs);
  const int fd = netio::connect_start(text, simnetprinter::announced_port(text));
  if (fd < 0) return kErrUnreachable;
  const int made = WaitWithin(fd, true, deadline, 1000);
  if (made != 1) {
    netio::close_fd(fd);
    return made == 0 ? kErrTimeout : kErrUnreachable;
  }
  const std::string request = Request(command);
  if (!netio::write_all(fd, request.data(), request.size())) {
    netio::close_fd(fd);
    return kErrIo;
  }
  const size_t whole = 16 + static_cast<size_t>(size);
  std::string got;
  int rc = kOk;
  char chunk[4096];
  while (got.size() < whole) {
    // Smaller virtual steps once a reply has begun, so that its rest has real time to come.
    const int ready = WaitWithin(fd, false, deadline, got.empty() ? 1000 : 100);
    if (ready <= 0) {
      rc = ready == 0 ? kErrTimeout : kErrIo;
      break;
    }
    const long n = netio::read_some(fd, chunk, std::min(sizeof chunk, whole - got.size()));
    if (n <= 0) {
      rc = got.empty() ? kErrIo : kErrReply;
      break;
    }
    got.append(chunk, static_cast<size_t>(n));
    if (got.size() >= 16 && !ReplyFits(reinterpret_cast<const BYTE*>(got.data()), command, size)) {
      rc = kErrReply;
      break;
    }
  }
  netio::close_fd(fd);
  if (rc == kOk) std::memcpy(buffer, got.data() + 16, static_cast<size_t>(size));
  return rc;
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
TVCOMTL_EXPORT int tl_socket_get_dynamic_data_with_authentication(const char* address, int timeoutMs,
                                                                  unsigned char* buffer, int size, int) {
  return NetRequest(address, 0xB1, timeoutMs, buffer, size);
}
TVCOMTL_EXPORT int tl_socket_get_static_data_with_authentication(const char* address, int timeoutMs,
                                                                 unsigned char* buffer, int size, int) {
  return NetRequest(address, 0xB2, timeoutMs, buffer, size);
}
TVCOMTL_EXPORT int tl_socket_get_colorcollect_with_authentication(const char* address, int, int timeoutMs,
                                                                  unsigned char* buffer, int size, int) {
  return NetRequest(address, 0xB3, timeoutMs, buffer, size);
}
