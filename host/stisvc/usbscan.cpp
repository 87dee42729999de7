// The still-image USB devices "\\.\Usbscan%d" of the machine. A scanner attached to the machine is
// recorded as Windows records a still-image device: a driver key of the image class whose
// "CreateFileName" names the device and whose "MatchingDeviceId" carries the USB vendor and product
// ids. The opener that register_devices installs (the device provider does so in every process
// that opens such a name) reads those records on each open, so every process of the machine sees
// the same scanners; while the still-image service holds the devices, opening one fails as busy,
// except in the process of the program the service handed it over to (DeviceLock).
#include <windows.h>
#include <winplat/devices.h>
#include <winplat/files.h>
#include <winplat/handles.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stisvc.h"

namespace stisvc {
namespace {

constexpr const char16_t* kImageClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

struct Descriptor {
  uint16_t vendor, product;
};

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

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// "Usbscan" followed by a decimal number of at most three digits without leading zeros.
bool port_of(std::u16string_view name, unsigned* port) {
  const std::u16string_view prefix = u"usbscan";
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(name[i]) != prefix[i]) return false;
  unsigned n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    n = n * 10 + (name[i] - u'0');
  }
  if (name[prefix.size()] == u'0' && name.size() > prefix.size() + 1) return false;
  *port = n;
  return true;
}

// The four hexadecimal digits after tag ("vid_", "pid_") in a hardware id such as
// "usb\vid_2e8a&pid_1a2b".
std::optional<uint16_t> id_after(std::u16string_view id, std::u16string_view tag) {
  for (size_t at = 0; at + tag.size() + 4 <= id.size(); ++at) {
    bool match = true;
    for (size_t i = 0; i < tag.size() && match; ++i) match = lower(id[at + i]) == tag[i];
    if (!match) continue;
    unsigned v = 0;
    for (size_t i = at + tag.size(); i < at + tag.size() + 4; ++i) {
      const char16_t c = lower(id[i]);
      if (c >= u'0' && c <= u'9') v = v * 16 + (c - u'0');
      else if (c >= u'a' && c <= u'f') v = v * 16 + (c - u'a' + 10);
      else return std::nullopt;
    }
    return static_cast<uint16_t>(v);
  }
  return std::nullopt;
}

std::u16string hex4(uint16_t v) {
  std::u16string s;
  for (int shift = 12; shift >= 0; shift -= 4) s += u"0123456789abcdef"[(v >> shift) & 0xF];
  return s;
}

std::u16string dec(unsigned v) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v);
  return s;
}

// One still-image device of the machine: its driver key, its port and its ids.
struct Record {
  std::u16string key;
  unsigned port = 0;
  Descriptor ids{};
};

std::u16string text_value(HKEY parent, const std::u16string& key, LPCWSTR name) {
  WCHAR buf[128] = {};
  DWORD cb = sizeof(buf);
  if (RegGetValueW(parent, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS) return {};
  return buf;
}

// Every driver key of the image class; those that name a "\\.\Usbscan<n>" device with a USB
// hardware id are devices.
std::vector<Record> read_records(std::vector<std::u16string>* all_keys = nullptr) {
  std::vector<Record> out;
  HKEY cls = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_READ, &cls) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD chars = 256;
    if (RegEnumKeyExW(cls, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (all_keys) all_keys->push_back(name);
    Record r;
    r.key = name;
    const std::u16string file = text_value(cls, r.key, u"CreateFileName");
    const std::u16string id = text_value(cls, r.key, u"MatchingDeviceId");
    if (file.size() < 4 || file.compare(0, 4, u"\\\\.\\") != 0 || !port_of(std::u16string_view(file).substr(4), &r.port))
      continue;
    auto vendor = id_after(id, u"vid_"), product = id_after(id, u"pid_");
    if (!vendor || !product) continue;
    r.ids = {*vendor, *product};
    out.push_back(r);
  }
  RegCloseKey(cls);
  return out;
}

HANDLE open_scanner(const winplat::DeviceOpenRequest& req) {
  unsigned port = 0;
  std::optional<Descriptor> found;
  if (port_of(req.name, &port))
    for (const Record& r : read_records())
      if (r.port == port) {
        found = r.ids;
        break;
      }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (devices_held() && !lent_to_this_process(req.name)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = winplat::handle_insert(std::make_shared<ScannerDevice>(*found));
  if (!h) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

void register_devices() { winplat::register_device_opener(u"Usbscan", open_scanner); }

bool attach_scanner(unsigned port, uint16_t vendor, uint16_t product) {
  if (port > 999) return false;
  std::vector<std::u16string> keys;
  std::u16string key;
  for (const Record& r : read_records(&keys))
    if (r.port == port) key = r.key;
  // A new device takes the first free instance number, as the class installer numbers them.
  for (unsigned n = 0; key.empty() && n < 10000; ++n) {
    std::u16string candidate = dec(n);
    candidate.insert(0, 4 - candidate.size(), u'0');
    bool used = false;
    for (const std::u16string& k : keys) used = used || k == candidate;
    if (!used) key = candidate;
  }
  if (key.empty()) return false;
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kImageClassKey) + u"\\" + key).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  auto set = [&](LPCWSTR name, const std::u16string& value) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  };
  const bool ok = set(u"CreateFileName", u"\\\\.\\Usbscan" + dec(port)) &&
                  set(u"MatchingDeviceId", u"usb\\vid_" + hex4(vendor) + u"&pid_" + hex4(product)) &&
                  set(u"SubClass", u"StillImage");
  RegCloseKey(k);
  return ok;
}

void detach_scanners() {
  HKEY cls = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageClassKey, 0, KEY_ALL_ACCESS, &cls) != ERROR_SUCCESS) return;
  for (const Record& r : read_records()) RegDeleteTreeW(cls, r.key.c_str());
  RegCloseKey(cls);
}

}  // namespace stisvc
