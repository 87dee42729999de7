// Network ports of the simulated network printer, set up in the machine's registry.
#include "simnetprinter.h"

#include <winreg.h>

namespace simnetprinter {
namespace {

constexpr const char16_t* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

LONG set_sz(HKEY key, const char16_t* name, std::u16string_view value) {
  const std::u16string v(value);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * sizeof(char16_t)));
}

LONG set_dword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Creates HKLM\path and hands it to fill; returns the first error.
template <class Fill>
LONG with_new_key(const std::u16string& path, Fill&& fill) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = fill(key);
  RegCloseKey(key);
  return rc;
}

}  // namespace

LONG stage_tcp_port(std::u16string_view port, std::u16string_view address) {
  return with_new_key(std::u16string(kMonitorsKey) + kTcpMonitorName + u"\\Ports\\" + std::u16string(port), [&](HKEY k) {
    LONG rc = set_sz(k, u"IPAddress", address);
    if (rc == ERROR_SUCCESS) rc = set_sz(k, u"HostName", u"");
    if (rc == ERROR_SUCCESS) rc = set_dword(k, u"PortNumber", 9100);
    if (rc == ERROR_SUCCESS) rc = set_dword(k, u"Protocol", 1);
    return rc;
  });
}

LONG stage_wsd_port(std::u16string_view port, std::u16string_view address) {
  const std::u16string name(port);
  LONG rc = with_new_key(std::u16string(kMonitorsKey) + kWsdMonitorName + u"\\Ports\\" + name,
                         [&](HKEY k) { return set_sz(k, u"IPAddress", address); });
  if (rc != ERROR_SUCCESS) return rc;
  // An IPv6 address stands in brackets in a URL.
  const bool v6 = address.find(u':') != std::u16string_view::npos;
  const std::u16string host = v6 ? u"[" + std::u16string(address) + u"]" : std::u16string(address);
  const std::u16string location = u"http://" + host + u":5357/" + name;
  return with_new_key(u"SYSTEM\\ControlSet001\\Enum\\PrinterBusEnumerator\\UMB\\" + name,
                      [&](HKEY k) { return set_sz(k, u"LocationInformation", location); });
}

}  // namespace simnetprinter
