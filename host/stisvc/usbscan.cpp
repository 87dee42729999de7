// The still-image USB devices "\\.\Usbscan%d" of this process: the scanners attached with
// attach_scanner answer the device-descriptor request; while the still-image service holds the
// devices, opening one fails as busy.
#include <windows.h>
#include <winplat/devices.h>
#include <winplat/files.h>
#include <winplat/handles.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "stisvc.h"

namespace stisvc {
namespace {

struct Descriptor {
  uint16_t vendor, product;
};

struct Attached {
  std::mutex lock;
  std::map<unsigned, Descriptor> ports;
  bool registered = false;
};

Attached& attached() {
  static Attached* a = new Attached;
  return *a;
}

class ScannerDevice : public winplat::IoctlFileObject {
 public:
  explicit ScannerDevice(Descriptor d) : desc_(d) {}
  const char* type_name() const override { return "Usbscan"; }
  DWORD read(void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_INVALID_FUNCTION;
  }
  DWORD write(const void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_INVALID_FUNCTION;
  }
  DWORD file_type() const override { return FILE_TYPE_CHAR; }
  DWORD ioctl(DWORD code, const void*, DWORD, void* out, DWORD out_size, DWORD* returned) override {
    if (code != kIoctlGetDeviceDescriptor) return ERROR_INVALID_FUNCTION;
    const uint16_t reply[4] = {desc_.vendor, desc_.product, 0x0100, 0x0409};
    if (out_size < sizeof(reply)) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out, reply, sizeof(reply));
    *returned = sizeof(reply);
    return 0;
  }

 private:
  Descriptor desc_;
};

// "Usbscan" followed by a decimal number without leading zeros.
bool port_of(const std::u16string& name, unsigned* port) {
  const std::u16string_view prefix = u"usbscan";
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((name[i] | 0x20) != prefix[i]) return false;
  unsigned n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    n = n * 10 + (name[i] - u'0');
  }
  if (name[prefix.size()] == u'0' && name.size() > prefix.size() + 1) return false;
  *port = n;
  return true;
}

HANDLE open_scanner(const winplat::DeviceOpenRequest& req) {
  unsigned port = 0;
  Descriptor d{};
  bool found = false;
  if (port_of(req.name, &port)) {
    Attached& a = attached();
    std::lock_guard<std::mutex> g(a.lock);
    auto it = a.ports.find(port);
    if (it != a.ports.end()) {
      d = it->second;
      found = true;
    }
  }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (devices_held()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return winplat::handle_insert(std::make_shared<ScannerDevice>(d));
}

}  // namespace

void attach_scanner(unsigned port, uint16_t vendor, uint16_t product) {
  Attached& a = attached();
  std::lock_guard<std::mutex> g(a.lock);
  a.ports[port] = {vendor, product};
  if (!a.registered) {
    winplat::register_device_opener(u"Usbscan", open_scanner);
    a.registered = true;
  }
}

void detach_scanners() {
  Attached& a = attached();
  std::lock_guard<std::mutex> g(a.lock);
  a.ports.clear();
}

}  // namespace stisvc
