// The simulated network printer: the simulated printer's model (host/simprinter: its status,
// settings and fault switch, kept in the machine root) reached over TCP on a loopback address the
// test picks, with the same requests and replies as over USB, one request per connection.
//
// It listens on a port the system assigns and announces it in the machine root, in the model's
// device.ini, section [Net], key TcpPort, where the device library looks it up for the address.
// The model's folder is that of the port name model_port(address), "NET_" followed by the address.
// A late reply is sent once the platform clock has passed its time; a silent printer keeps the
// connection open without a reply, a stalled one after the first bytes of its reply.
#pragma once

#include <windows.h>
#include <privateprofile.h>

#include "simprinter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace simnetprinter {

inline std::u16string model_port(const std::string& address) {
  return u"NET_" + std::u16string(address.begin(), address.end());
}
// The TCP port announced for an address (0 when none).
inline uint16_t announced_port(const std::string& address) {
  const std::u16string ini = simprinter::port_folder(model_port(address)) + u"\\device.ini";
  return static_cast<uint16_t>(GetPrivateProfileIntW(u"Net", u"TcpPort", 0, ini.c_str()));
}

// ---- ports that reach it ------------------------------------------------------------------------
// The network port monitors (netmon.cpp), installed on a set-up machine under these names, with
// their DLLs in System32: the standard TCP/IP port monitor lists its ports under "TCPMON.DLL",
// the WSD port monitor under "WSD Port".
inline constexpr const char16_t* kTcpMonitorName = u"Standard TCP/IP Port";
inline constexpr const char16_t* kTcpMonitorDll = u"tcpmon.dll";
inline constexpr const char16_t* kWsdMonitorName = u"WSD Port";
inline constexpr const char16_t* kWsdMonitorDll = u"wsdmon.dll";

// Sets up a standard TCP/IP port (e.g. "IP_127.0.0.2") that sends to an address, as the port
// monitor keeps it: its key under the monitor's Ports key, with "IPAddress", "HostName",
// "PortNumber" 9100 and "Protocol" 1 (raw). Returns a Win32 error or 0.
LONG stage_tcp_port(std::u16string_view port, std::u16string_view address);
// Sets up a WSD port (e.g. "WSD-0001") for the printer at an address: the port under the WSD
// monitor's Ports key, and the device record Windows keeps for a printer it found on the network
// (a key under SYSTEM\ControlSet001\Enum\PrinterBusEnumerator\UMB whose name holds the port
// name, with "LocationInformation" the device's address "http://<address>:5357/<port>"). Returns
// a Win32 error or 0.
LONG stage_wsd_port(std::u16string_view port, std::u16string_view address);

class NetPrinter {
 public:
  explicit NetPrinter(std::string address) : address_(std::move(address)) {}
  ~NetPrinter() { stop(); }
  NetPrinter(const NetPrinter&) = delete;
  NetPrinter& operator=(const NetPrinter&) = delete;

  // Listens and announces the port; false when the address cannot be listened on.
  bool start();
  // Stops listening and withdraws the announcement.
  void stop();
  // From now on the printer listens but takes no connection, as a printer that hangs with its
  // port open does: its queue of connections waiting to be taken is filled, so that a new one is
  // never made. False when the queue could not be filled.
  bool stop_accepting();
  uint16_t port() const { return port_; }

 private:
  void serve();
  void answer(int fd);

  std::string address_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> deaf_{false};
  std::vector<int> waiting_;  // the connections that fill the queue of a deaf printer
  std::thread thread_;
};

}  // namespace simnetprinter
