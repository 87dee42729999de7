// The simulated network printer's server.
#include "simnetprinter.h"

#include <windows.h>
#include <privateprofile.h>
#include <winplat/clock.h>

#include <chrono>

#include "netio.h"
#include "simprinter.h"

namespace simnetprinter {

namespace {

std::u16string ini_file(const std::string& address) {
  return simprinter::port_folder(model_port(address)) + u"\\device.ini";
}

}  // namespace

bool NetPrinter::start() {
  listener_ = netio::listen_on(address_, &port_);
  if (listener_ < 0) return false;
  const std::u16string folder = simprinter::port_folder(model_port(address_));
  for (size_t i = 3; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == u'\\') CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
  const std::string digits = std::to_string(port_);
  WritePrivateProfileStringW(u"Net", u"TcpPort", std::u16string(digits.begin(), digits.end()).c_str(),
                             ini_file(address_).c_str());
  stop_ = false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void NetPrinter::stop() {
  if (listener_ < 0) return;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  netio::close_fd(listener_);
  listener_ = -1;
  for (int fd : waiting_) netio::close_fd(fd);
  waiting_.clear();
  deaf_ = false;
  WritePrivateProfileStringW(u"Net", u"TcpPort", nullptr, ini_file(address_).c_str());
}

bool NetPrinter::stop_accepting() {
  if (listener_ < 0) return false;
  deaf_ = true;
  // Connections are made until one is not: on the loopback a connection the queue has room for is
  // made at once, and one it has none for waits for the printer.
  for (int i = 0; i < 256; ++i) {
    const int fd = netio::connect_start(address_, port_);
    if (fd < 0) return false;
    if (netio::connected(fd, 200) != 1) {
      netio::close_fd(fd);
      return !waiting_.empty();
    }
    waiting_.push_back(fd);
  }
  return false;
}

void NetPrinter::serve() {
  while (!stop_) {
    if (deaf_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (netio::wait_readable(listener_, 20) != 1) continue;
    const int fd = netio::accept_one(listener_);
    if (fd < 0) continue;
    answer(fd);
    netio::close_fd(fd);
  }
}

// Reads one request and answers it; a connection closed before a whole request came gets nothing.
void NetPrinter::answer(int fd) {
  std::string pending, request, header, text;
  char buf[4096];
  while (!simprinter::next_request(&pending, &request, &header, &text)) {
    if (stop_ || pending.size() > (1u << 20)) return;
    const int ready = netio::wait_readable(fd, 20);
    if (ready < 0) return;
    if (ready == 0) continue;
    const long n = netio::read_some(fd, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<size_t>(n));
  }
  simprinter::record_device_request(model_port(address_), request);
  uint64_t delay = 0;
  bool stalled = false;
  const std::string reply = simprinter::answer_request(model_port(address_), header, text, &delay, &stalled);
  const uint64_t due = winplat::clock_ticks_ms() + delay;
  // Silent: hold the connection until the caller gives up. Late: until the clock passes the time.
  while (!stop_ && (reply.empty() || winplat::clock_ticks_ms() < due)) {
    const int ready = netio::wait_readable(fd, 1);
    if (ready < 0) return;
    if (ready == 1 && netio::read_some(fd, buf, sizeof buf) <= 0) return;  // the caller closed
  }
  if (stop_) return;
  netio::write_all(fd, reply.data(), reply.size());
  // Stalled: the rest of the reply never comes, and the connection stays open until the caller
  // gives up.
  while (stalled && !stop_) {
    const int ready = netio::wait_readable(fd, 1);
    if (ready < 0) return;
    if (ready == 1 && netio::read_some(fd, buf, sizeof buf) <= 0) return;
  }
}

}  // namespace simnetprinter
