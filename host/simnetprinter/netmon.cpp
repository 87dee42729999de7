// The network port monitors of the simulated network printer: built once as the standard TCP/IP
// port monitor (tcpmon.dll, its ports listed under "TCPMON.DLL") and once, with NETMON_WSD, as
// the WSD port monitor (wsdmon.dll, "WSD Port"). Their ports are set up in the registry beforehand
// (simnetprinter.h: stage_tcp_port, stage_wsd_port), each with the address of the printer it
// reaches; a job sent to a port is filed as a job of the simulated printer's model for that
// address (simprinter.h), which prints it. The TCP/IP monitor answers the port's address through
// the exchange interface (XcvData "IPAddress") as Windows' does.
#include <windows.h>
#include <winsplp.h>

#include "portjobs.h"
#include "simnetprinter.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

#ifdef NETMON_WSD
constexpr const char16_t* kListedMonitorName = u"WSD Port";
constexpr const char16_t* kPortDescription = u"WSD Port";
constexpr bool kAnswersAddress = false;
#else
constexpr const char16_t* kListedMonitorName = u"TCPMON.DLL";
constexpr const char16_t* kPortDescription = u"Standard TCP/IP Port";
constexpr bool kAnswersAddress = true;
#endif

using simprinter::portjobs::Monitor;
using simprinter::portjobs::Port;

// An exchange handle: a port of the monitor, or the monitor itself (empty port).
struct Xcv {
  Monitor* monitor = nullptr;
  std::u16string port;
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The address a port reaches (its "IPAddress" value); false for a port the monitor does not have.
bool port_address(Monitor* m, LPCWSTR port, std::u16string* address) {
  if (!port || !*port) return false;
  HKEYMONITOR key = nullptr;
  const std::u16string sub = std::u16string(u"Ports\\") + port;
  if (m->reg->fpOpenKey(m->root, sub.c_str(), KEY_READ, &key, m->spooler) != ERROR_SUCCESS) return false;
  WCHAR value[256] = {};
  DWORD type = 0, cb = sizeof value - sizeof(WCHAR);
  const LONG rc = m->reg->fpQueryValue(key, u"IPAddress", &type, reinterpret_cast<PBYTE>(value), &cb, m->spooler);
  m->reg->fpCloseKey(key, m->spooler);
  address->clear();
  if (rc == ERROR_SUCCESS && type == REG_SZ) address->assign(value, std::char_traits<char16_t>::length(value));
  return true;
}

std::vector<std::u16string> ports_of(Monitor* m) {
  std::vector<std::u16string> out;
  HKEYMONITOR ports = nullptr;
  if (m->reg->fpOpenKey(m->root, u"Ports", KEY_READ, &ports, m->spooler) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD chars = ARRAYSIZE(name);
    if (m->reg->fpEnumKey(ports, i, name, &chars, nullptr, m->spooler) != ERROR_SUCCESS) break;
    out.emplace_back(name, chars);
  }
  m->reg->fpCloseKey(ports, m->spooler);
  return out;
}

BOOL WINAPI enum_ports(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  auto* m = static_cast<Monitor*>(hMonitor);
  if (!m) return fail(ERROR_INVALID_HANDLE);
  return simprinter::portjobs::enum_ports(ports_of(m), kListedMonitorName, kPortDescription, pName, Level, pPorts,
                                          cbBuf, pcbNeeded, pcReturned);
}

BOOL WINAPI open_port(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle) {
  auto* m = static_cast<Monitor*>(hMonitor);
  if (!m || !pHandle) return fail(ERROR_INVALID_PARAMETER);
  std::u16string address;
  if (!port_address(m, pName, &address)) return fail(ERROR_UNKNOWN_PORT);
  auto* p = new (std::nothrow) Port;
  if (!p) return fail(ERROR_NOT_ENOUGH_MEMORY);
  p->model = simnetprinter::model_port(std::string(address.begin(), address.end()));
  *pHandle = p;
  return TRUE;
}

// pszObject names a port of the monitor; none stands for the monitor itself.
BOOL WINAPI xcv_open_port(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK, PHANDLE phXcv) {
  auto* m = static_cast<Monitor*>(hMonitor);
  if (!m || !phXcv) return fail(ERROR_INVALID_PARAMETER);
  std::u16string address;
  if (pszObject && *pszObject && !port_address(m, pszObject, &address)) return fail(ERROR_UNKNOWN_PORT);
  auto* x = new (std::nothrow) Xcv;
  if (!x) return fail(ERROR_NOT_ENOUGH_MEMORY);
  x->monitor = m;
  if (pszObject) x->port = pszObject;
  *phXcv = x;
  return TRUE;
}

// "IPAddress": the port's address as text with its terminating null. A buffer too small for it
// is ERROR_INSUFFICIENT_BUFFER, with the size it needs.
DWORD WINAPI xcv_data_port(HANDLE hXcv, LPCWSTR pszDataName, PBYTE, DWORD, PBYTE pOutputData, DWORD cbOutputData,
                           PDWORD pcbOutputNeeded) {
  auto* x = static_cast<Xcv*>(hXcv);
  if (!x || !pszDataName || !pcbOutputNeeded) return ERROR_INVALID_PARAMETER;
  *pcbOutputNeeded = 0;
  if (!kAnswersAddress || std::u16string_view(pszDataName) != u"IPAddress") return ERROR_NOT_SUPPORTED;
  std::u16string address;
  if (x->port.empty() || !port_address(x->monitor, x->port.c_str(), &address)) return ERROR_INVALID_PARAMETER;
  const DWORD need = static_cast<DWORD>((address.size() + 1) * sizeof(WCHAR));
  *pcbOutputNeeded = need;
  if (!pOutputData || cbOutputData < need) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(pOutputData, address.c_str(), need);
  return ERROR_SUCCESS;
}

BOOL WINAPI xcv_close_port(HANDLE hXcv) {
  if (!hXcv) return fail(ERROR_INVALID_HANDLE);
  delete static_cast<Xcv*>(hXcv);
  return TRUE;
}

MONITOR2 g_functions = [] {
  MONITOR2 f = simprinter::portjobs::monitor_functions();
  f.pfnEnumPorts = enum_ports;
  f.pfnOpenPort = open_port;
  f.pfnXcvOpenPort = xcv_open_port;
  f.pfnXcvDataPort = xcv_data_port;
  f.pfnXcvClosePort = xcv_close_port;
  return f;
}();

}  // namespace

EXTERN_C __declspec(dllexport) LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  Monitor* m = simprinter::portjobs::start_monitor(pMonitorInit, phMonitor);
  if (!m) return nullptr;
  *phMonitor = m;
  return &g_functions;
}
