// The USB port monitor of the simulated printer (usbmon.dll). The spooler loads it by the
// "Driver" value of its monitor key and starts it with InitializePrintMonitor2; it registers the
// USB ports of the printers attached to the machine under its Ports key and files every job a
// port receives as the printer's job file (see simprinter.h).
#include <windows.h>
#include <winsplp.h>

#include "portjobs.h"
#include "simprinter.h"

#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// The simulated USB bus has one printer attached.
constexpr const char16_t* kAttachedPorts[] = {simprinter::kDefaultPort};
constexpr const char16_t* kPortDescription = u"Virtual printer port for USB";
// The name under which Windows' USB monitor lists its ports, whatever its registry key is called.
constexpr const char16_t* kListedMonitorName = u"Dynamic Print Monitor";

using simprinter::portjobs::Monitor;
using simprinter::portjobs::Port;

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool port_registered(Monitor* m, LPCWSTR name) {
  if (!name || !*name) return false;
  HKEYMONITOR key = nullptr;
  std::u16string sub = std::u16string(u"Ports\\") + name;
  if (m->reg->fpOpenKey(m->root, sub.c_str(), KEY_READ, &key, m->spooler) != ERROR_SUCCESS) return false;
  m->reg->fpCloseKey(key, m->spooler);
  return true;
}

BOOL WINAPI open_port(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle) {
  auto* m = static_cast<Monitor*>(hMonitor);
  if (!m || !pHandle) return fail(ERROR_INVALID_PARAMETER);
  if (!port_registered(m, pName)) return fail(ERROR_UNKNOWN_PORT);
  auto* p = new (std::nothrow) Port;
  if (!p) return fail(ERROR_NOT_ENOUGH_MEMORY);
  p->model = pName;
  *pHandle = p;
  return TRUE;
}

BOOL WINAPI enum_ports(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  const std::vector<std::u16string> ports(std::begin(kAttachedPorts), std::end(kAttachedPorts));
  return simprinter::portjobs::enum_ports(ports, kListedMonitorName, kPortDescription, pName, Level, pPorts, cbBuf,
                                          pcbNeeded, pcReturned);
}

MONITOR2 g_functions = [] {
  MONITOR2 f = simprinter::portjobs::monitor_functions();
  f.pfnEnumPorts = enum_ports;
  f.pfnOpenPort = open_port;
  return f;
}();

// Registers a port under the monitor's Ports key, as the monitor does for a device it finds.
LONG register_port(Monitor* m, const char16_t* port) {
  HKEYMONITOR key = nullptr;
  const std::u16string sub = std::u16string(u"Ports\\") + port;
  LONG rc = m->reg->fpCreateKey(m->root, sub.c_str(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr, m->spooler);
  if (rc != ERROR_SUCCESS) return rc;
  const std::u16string desc(kPortDescription);
  rc = m->reg->fpSetValue(key, u"Description", REG_SZ, reinterpret_cast<const BYTE*>(desc.c_str()),
                          static_cast<DWORD>((desc.size() + 1) * sizeof(WCHAR)), m->spooler);
  m->reg->fpCloseKey(key, m->spooler);
  return rc;
}

}  // namespace

EXTERN_C __declspec(dllexport) LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  Monitor* m = simprinter::portjobs::start_monitor(pMonitorInit, phMonitor);
  if (!m) return nullptr;
  for (const char16_t* port : kAttachedPorts) {
    if (LONG rc = register_port(m, port)) {
      delete m;
      SetLastError(static_cast<DWORD>(rc));
      return nullptr;
    }
  }
  *phMonitor = m;
  return &g_functions;
}
