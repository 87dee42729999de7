// The simulated network printer: the simulated printer's model (host/simprinter: its status,
// settings and fault switch, kept in the machine root) reached over TCP on a loopback address the
// test picks, with the same requests and replies as over USB, one request per connection.
//
// It listens on a port the system assigns and announces it in the machine root, in the model's
// device.ini, section [Net], key TcpPort, where the device library looks it up for the address.
// The model's folder is that of the port name model_port(address), "NET_" followed by the address.
// A late reply is sent once the platform clock has passed its time; a silent printer keeps the
// connection open without a reply.
#pragma once

#include <windows.h>
#include <privateprofile.h>

#include "simprinter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace simnetprinter {

inline std::u16string model_port(const std::string& address) {
  return u"NET_" + std::u16string(address.begin(), address.end());
}
// The TCP port announced for an address (0 when none).
inline uint16_t announced_port(const std::string& address) {
  const std::u16string ini = simprinter::port_folder(model_port(address)) + u"\\device.ini";
  return static_cast<uint16_t>(GetPrivateProfileIntW(u"Net", u"TcpPort", 0, ini.c_str()));
}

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
  uint16_t port() const { return port_; }

 private:
  void serve();
  void answer(int fd);

  std::string address_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace simnetprinter
