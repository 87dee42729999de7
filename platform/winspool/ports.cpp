// Ports and port monitors: the monitors kept under Control\Print\Monitors, the ports each lists
// under its Ports key, loading a monitor DLL through InitializePrintMonitor2, and sending a
// spooled job to a port through its monitor.
#include "spool.h"

#include <winsplp.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>

namespace spool {
namespace {

// Ports of the local port monitor, built into the spooler: "NUL:" takes every job and keeps
// nothing; "FILE:" writes each job to the output file its document names.
constexpr const char16_t* kLocalMonitor = u"Local Port";
constexpr const char16_t* kNulPort = u"NUL:";
constexpr const char16_t* kFilePort = u"FILE:";

// Bytes handed to a monitor's WritePort at a time.
constexpr DWORD kWriteChunk = 64 * 1024;
// WritePort calls in a row that may take nothing before the job is given up.
constexpr int kMaxStalledWrites = 16;
// The most a monitor's port list may ask for; a larger answer is taken as broken.
constexpr DWORD kMaxMonitorPortsBytes = 1024 * 1024;

DWORD last_error_or(DWORD fallback) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}

// ---- the registry functions a monitor uses (MONITORREG) ------------------------------------
// Their keys are registry keys of this process; hSpooler is not needed to find them.

HKEY hk(HKEYMONITOR k) { return reinterpret_cast<HKEY>(k); }

LONG WINAPI mr_create(HKEYMONITOR k, LPCWSTR sub, DWORD options, REGSAM sam, PSECURITY_ATTRIBUTES sa,
                      HKEYMONITOR* out, PDWORD disposition, HANDLE) {
  return RegCreateKeyExW(hk(k), sub, 0, nullptr, options, sam, sa, reinterpret_cast<PHKEY>(out), disposition);
}
LONG WINAPI mr_open(HKEYMONITOR k, LPCWSTR sub, REGSAM sam, HKEYMONITOR* out, HANDLE) {
  return RegOpenKeyExW(hk(k), sub, 0, sam, reinterpret_cast<PHKEY>(out));
}
LONG WINAPI mr_close(HKEYMONITOR k, HANDLE) { return RegCloseKey(hk(k)); }
LONG WINAPI mr_delete(HKEYMONITOR k, LPCWSTR sub, HANDLE) { return RegDeleteKeyW(hk(k), sub); }
LONG WINAPI mr_enum_key(HKEYMONITOR k, DWORD i, LPWSTR name, PDWORD cch, PFILETIME ft, HANDLE) {
  return RegEnumKeyExW(hk(k), i, name, cch, nullptr, nullptr, nullptr, ft);
}
LONG WINAPI mr_query_info(HKEYMONITOR k, PDWORD subkeys, PDWORD max_key, PDWORD values, PDWORD max_value_name,
                          PDWORD max_data, PDWORD sd, PFILETIME ft, HANDLE) {
  return RegQueryInfoKeyW(hk(k), nullptr, nullptr, nullptr, subkeys, max_key, nullptr, values, max_value_name,
                          max_data, sd, ft);
}
LONG WINAPI mr_set(HKEYMONITOR k, LPCWSTR name, DWORD type, const BYTE* data, DWORD cb, HANDLE) {
  return RegSetValueExW(hk(k), name, 0, type, data, cb);
}
LONG WINAPI mr_delete_value(HKEYMONITOR k, LPCWSTR name, HANDLE) { return RegDeleteValueW(hk(k), name); }
LONG WINAPI mr_enum_value(HKEYMONITOR k, DWORD i, LPWSTR name, PDWORD cch, PDWORD type, PBYTE data, PDWORD cb,
                          HANDLE) {
  return RegEnumValueW(hk(k), i, name, cch, nullptr, type, data, cb);
}
LONG WINAPI mr_query(HKEYMONITOR k, LPCWSTR name, PDWORD type, PBYTE data, PDWORD cb, HANDLE) {
  return RegQueryValueExW(hk(k), name, nullptr, type, data, cb);
}

MONITORREG g_monitor_reg = {sizeof(MONITORREG), mr_create, mr_open,       mr_close,      mr_delete, mr_enum_key,
                            mr_query_info,      mr_set,    mr_delete_value, mr_enum_value, mr_query};

// ---- loaded monitors ------------------------------------------------------------------------

struct LoadedMonitor {
  HMODULE module = nullptr;
  LPMONITOR2 fns = nullptr;
  HANDLE handle = nullptr;
  HKEY key = nullptr;  // the monitor's own key, handed to it as hckRegistryRoot
};

// A monitor stays loaded for the life of the process, as in the spooler service. Monitors are
// known per machine root, since a process may move to another root (tests).
std::mutex g_monitors_lock;
std::map<std::string, LoadedMonitor*>& monitors() {
  static auto* m = new std::map<std::string, LoadedMonitor*>;
  return *m;
}

bool has_member(const MONITOR2* m, size_t offset) { return m->cbSize >= offset + sizeof(void*); }

// Loads and initialises a monitor by its registry name. Returns 0 or an error.
DWORD load_monitor(const std::u16string& name, LoadedMonitor** out) {
  std::lock_guard<std::mutex> g(g_monitors_lock);
  std::u16string folded;
  for (char16_t c : name) folded += winplat::upcase(c);
  const std::string id = winplat::machine_root() + "|" + winplat::to_utf8(folded);
  auto it = monitors().find(id);
  if (it != monitors().end()) {
    *out = it->second;
    return 0;
  }
  Key key;
  if (key.open(HKEY_LOCAL_MACHINE, join(kMonitorsKey, name), KEY_ALL_ACCESS) != ERROR_SUCCESS)
    return ERROR_UNKNOWN_PRINT_MONITOR;
  const std::u16string dll = file_part(get_sz(key.get(), u"Driver").value_or(u""));
  if (dll.empty()) return ERROR_MOD_NOT_FOUND;
  HMODULE mod = LoadLibraryW(join(u"C:\\Windows\\System32", dll).c_str());
  if (!mod) return last_error_or(ERROR_MOD_NOT_FOUND);
  FARPROC entry = GetProcAddress(mod, "InitializePrintMonitor2");
  PFN_InitializePrintMonitor2 init = nullptr;
  std::memcpy(&init, &entry, sizeof init);
  if (!init) {
    FreeLibrary(mod);
    return ERROR_PROC_NOT_FOUND;
  }
  auto* lm = new LoadedMonitor;
  lm->module = mod;
  lm->key = key.get();
  MONITORINIT mi{};
  mi.cbSize = sizeof mi;
  mi.hSpooler = lm;
  mi.hckRegistryRoot = reinterpret_cast<HKEYMONITOR>(lm->key);
  mi.pMonitorReg = &g_monitor_reg;
  mi.bLocal = TRUE;
  mi.pszServerName = nullptr;
  SetLastError(0);
  lm->fns = init(&mi, &lm->handle);
  const bool usable = lm->fns && has_member(lm->fns, offsetof(MONITOR2, pfnClosePort)) && lm->fns->pfnOpenPort &&
                      lm->fns->pfnStartDocPort && lm->fns->pfnWritePort && lm->fns->pfnEndDocPort &&
                      lm->fns->pfnClosePort;
  if (!usable) {
    DWORD err = lm->fns ? ERROR_PROC_NOT_FOUND : last_error_or(ERROR_DLL_INIT_FAILED);
    delete lm;
    FreeLibrary(mod);
    return err;
  }
  key.release();  // the key now belongs to the monitor for the life of the process
  monitors()[id] = lm;
  *out = lm;
  return 0;
}

// The monitor whose Ports key lists port, or empty.
std::u16string monitor_of(std::u16string_view port) {
  for (const auto& p : all_ports())
    if (winplat::equal_nocase(p.name, port)) return p.monitor;
  return {};
}

DWORD write_all(LoadedMonitor* m, HANDLE port, const BYTE* data, DWORD size) {
  int stalls = 0;
  while (size > 0) {
    DWORD done = 0;
    SetLastError(0);
    if (!m->fns->pfnWritePort(port, const_cast<BYTE*>(data), size, &done)) return last_error_or(ERROR_WRITE_FAULT);
    if (done > size) done = size;  // a monitor that claims more than it was given
    if (done == 0) {
      if (++stalls > kMaxStalledWrites) return ERROR_WRITE_FAULT;
      continue;
    }
    stalls = 0;
    data += done;
    size -= done;
  }
  return 0;
}

void pack_port(Packer& p, bool write, BYTE* slot, DWORD level, const PortEntry& e) {
  if (level == 1) {
    PORT_INFO_1W i{};
    i.pName = p.str(e.name);
    if (write) std::memcpy(slot, &i, sizeof i);
    return;
  }
  PORT_INFO_2W i{};
  i.pPortName = p.str(e.name);
  i.pMonitorName = p.str(e.listed_monitor.empty() ? e.monitor : e.listed_monitor);
  i.pDescription = p.str(e.description);
  i.fPortType = e.type;
  i.Reserved = 0;
  if (write) std::memcpy(slot, &i, sizeof i);
}

// Windows lists a monitor's ports as the monitor itself describes them (its EnumPorts): the
// monitor's name and the port's description there may differ from its registry key. Ports of a
// monitor that cannot be asked keep what the registry says.
void describe_ports_by_their_monitors(std::vector<PortEntry>& ports) {
  std::vector<std::u16string> asked;
  for (const PortEntry& e : ports) {
    if (e.monitor == kLocalMonitor) continue;
    bool seen = false;
    for (const auto& a : asked) seen = seen || a == e.monitor;
    if (seen) continue;
    asked.push_back(e.monitor);
    LoadedMonitor* m = nullptr;
    if (load_monitor(e.monitor, &m) || !has_member(m->fns, offsetof(MONITOR2, pfnEnumPorts)) || !m->fns->pfnEnumPorts)
      continue;
    DWORD needed = 0, count = 0;
    m->fns->pfnEnumPorts(m->handle, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0 || needed > kMaxMonitorPortsBytes) continue;
    std::vector<BYTE> buf(needed);
    count = 0;
    DWORD got = 0;
    if (!m->fns->pfnEnumPorts(m->handle, nullptr, 2, buf.data(), needed, &got, &count)) continue;
    if (count > needed / sizeof(PORT_INFO_2W)) continue;
    for (DWORD i = 0; i < count; ++i) {
      PORT_INFO_2W r;
      std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
      const auto name = string_in(buf.data(), buf.size(), r.pPortName);
      const auto monitor = string_in(buf.data(), buf.size(), r.pMonitorName);
      if (!name || !monitor || monitor->empty()) continue;
      const auto description = string_in(buf.data(), buf.size(), r.pDescription);
      for (PortEntry& p : ports) {
        if (p.monitor != e.monitor || !winplat::equal_nocase(p.name, *name)) continue;
        p.listed_monitor = *monitor;
        if (description) p.description = *description;
      }
    }
  }
}

}  // namespace

std::vector<PortEntry> all_ports() {
  std::vector<PortEntry> out;
  out.push_back({kFilePort, kLocalMonitor, u"Print to File", PORT_TYPE_WRITE, {}});
  out.push_back({kNulPort, kLocalMonitor, u"Local Port", PORT_TYPE_WRITE, {}});
  Key mons;
  if (mons.open(HKEY_LOCAL_MACHINE, kMonitorsKey) != ERROR_SUCCESS) return out;
  for (const auto& mon : subkeys(mons.get())) {
    Key ports;
    if (ports.open(mons.get(), join(mon, u"Ports")) != ERROR_SUCCESS) continue;
    for (const auto& port : subkeys(ports.get())) {
      Key pk;
      std::u16string desc = mon;
      if (pk.open(ports.get(), port) == ERROR_SUCCESS) desc = get_sz(pk.get(), u"Description").value_or(mon);
      out.push_back({port, mon, desc, PORT_TYPE_WRITE | PORT_TYPE_READ, {}});
    }
  }
  return out;
}

bool port_exists(std::u16string_view port) {
  for (const auto& p : all_ports())
    if (winplat::equal_nocase(p.name, port)) return true;
  return false;
}

bool is_file_port(std::u16string_view port) { return winplat::equal_nocase(port, kFilePort); }

DWORD deliver_to_port(const std::u16string& port, const std::u16string& printer, DWORD job_id,
                      const std::u16string& doc_name, const std::u16string& datatype,
                      const std::u16string& spool_file) {
  if (winplat::equal_nocase(port, kNulPort)) return 0;
  const std::u16string monitor = monitor_of(port);
  if (monitor.empty() || monitor == kLocalMonitor) return ERROR_UNKNOWN_PORT;
  LoadedMonitor* m = nullptr;
  if (DWORD err = load_monitor(monitor, &m)) return err;

  HANDLE file = CreateFileW(spool_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error_or(ERROR_SPOOL_FILE_NOT_FOUND);
  std::u16string port_name = port, printer_name = printer, doc = doc_name, type = datatype;
  HANDLE hport = nullptr;
  SetLastError(0);
  if (!m->fns->pfnOpenPort(m->handle, port_name.data(), &hport)) {
    DWORD err = last_error_or(ERROR_OPEN_FAILED);
    CloseHandle(file);
    return err;
  }
  DOC_INFO_1W di{doc.data(), nullptr, type.data()};
  DWORD err = 0;
  SetLastError(0);
  if (!m->fns->pfnStartDocPort(hport, printer_name.data(), job_id, 1, reinterpret_cast<LPBYTE>(&di))) {
    err = last_error_or(ERROR_OPEN_FAILED);
  } else {
    std::vector<BYTE> chunk(kWriteChunk);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, chunk.data(), kWriteChunk, &got, nullptr)) {
        err = last_error_or(ERROR_READ_FAULT);
        break;
      }
      if (got == 0) break;
      if ((err = write_all(m, hport, chunk.data(), got)) != 0) break;
    }
    // The document ends at the port even after a failed write: what was sent has reached it.
    SetLastError(0);
    if (!m->fns->pfnEndDocPort(hport) && !err) err = last_error_or(ERROR_WRITE_FAULT);
  }
  m->fns->pfnClosePort(hport);
  CloseHandle(file);
  return err;
}

bool xcv_request(LPCWSTR name, bool* port, std::u16string* object) {
  if (!name) return false;
  std::u16string_view n(name);
  if (n.size() >= 2 && n[0] == u'\\' && n[1] == u'\\') {
    const size_t slash = n.find(u'\\', 2);
    if (slash == std::u16string_view::npos || !is_local_server(std::u16string(n.substr(0, slash)).c_str())) return false;
    n.remove_prefix(slash + 1);
  }
  constexpr std::u16string_view kPort = u",XcvPort ", kMonitor = u",XcvMonitor ";
  if (n.substr(0, kPort.size()) == kPort) {
    *port = true;
    *object = std::u16string(n.substr(kPort.size()));
  } else if (n.substr(0, kMonitor.size()) == kMonitor) {
    *port = false;
    *object = std::u16string(n.substr(kMonitor.size()));
  } else {
    return false;
  }
  return true;
}

DWORD open_xcv(bool port, const std::u16string& object, ACCESS_MASK access, PrinterHandle* h) {
  std::u16string monitor;
  if (port) {
    monitor = monitor_of(object);
  } else {
    Key k;
    if (!object.empty() && k.open(HKEY_LOCAL_MACHINE, join(kMonitorsKey, object)) == ERROR_SUCCESS) monitor = object;
  }
  if (monitor.empty() || monitor == kLocalMonitor) return ERROR_INVALID_PRINTER_NAME;
  LoadedMonitor* m = nullptr;
  if (DWORD err = load_monitor(monitor, &m)) return err;
  if (!has_member(m->fns, offsetof(MONITOR2, pfnXcvClosePort)) || !m->fns->pfnXcvOpenPort ||
      !m->fns->pfnXcvDataPort || !m->fns->pfnXcvClosePort)
    return ERROR_NOT_SUPPORTED;
  HANDLE xcv = nullptr;
  SetLastError(0);
  // A port's exchange handle names the port; the monitor's names nothing.
  if (!m->fns->pfnXcvOpenPort(m->handle, port ? object.c_str() : nullptr, access, &xcv) || !xcv)
    return last_error_or(ERROR_INVALID_PRINTER_NAME);
  h->xcv = xcv;
  h->xcv_monitor = m;
  return 0;
}

void close_xcv(PrinterHandle* h) {
  if (!h->xcv) return;
  static_cast<const LoadedMonitor*>(h->xcv_monitor)->fns->pfnXcvClosePort(h->xcv);
  h->xcv = nullptr;
}

}  // namespace spool

using namespace spool;

EXTERN_C BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned) {
  if (!pcReturned || !pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!is_local_server(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
  std::vector<PortEntry> ports = all_ports();
  if (Level == 2) describe_ports_by_their_monitors(ports);
  const size_t each = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  BOOL ok = pack_out(
      each * ports.size(),
      [&](Packer& pk, bool write) {
        for (size_t i = 0; i < ports.size(); ++i) pack_port(pk, write, pPort ? pPort + i * each : nullptr, Level, ports[i]);
      },
      pPort, cbBuf, pcbNeeded);
  if (ok) *pcReturned = static_cast<DWORD>(ports.size());
  return ok;
}

EXTERN_C BOOL WINAPI AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors) {
  if (!is_local_server(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 2) return fail(ERROR_INVALID_LEVEL);
  auto* in = reinterpret_cast<const MONITOR_INFO_2W*>(pMonitors);
  if (!in || !in->pName || !*in->pName || !in->pDLLName || !*in->pDLLName) return fail(ERROR_INVALID_PARAMETER);
  if (!is_our_environment(in->pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  const std::u16string name(in->pName);
  if (name.find(u'\\') != std::u16string::npos || winplat::equal_nocase(name, kLocalMonitor))
    return fail(winplat::equal_nocase(name, kLocalMonitor) ? ERROR_PRINT_MONITOR_ALREADY_INSTALLED
                                                           : ERROR_INVALID_PARAMETER);
  const std::u16string dll = file_part(in->pDLLName);
  if (GetFileAttributesW(join(u"C:\\Windows\\System32", dll).c_str()) == INVALID_FILE_ATTRIBUTES)
    return fail(ERROR_MOD_NOT_FOUND);
  Key mons;
  if (LONG rc = mons.create(HKEY_LOCAL_MACHINE, kMonitorsKey)) return fail(static_cast<DWORD>(rc));
  Key k;
  bool created = false;
  if (LONG rc = k.create(mons.get(), name, &created)) return fail(static_cast<DWORD>(rc));
  if (!created) return fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  LONG rc = set_sz(k.get(), u"Driver", dll);
  k.reset();
  // A monitor is installed once it has started: it sets up its ports as it initialises.
  LoadedMonitor* m = nullptr;
  DWORD err = rc == ERROR_SUCCESS ? load_monitor(name, &m) : static_cast<DWORD>(rc);
  if (err) {
    RegDeleteTreeW(mons.get(), name.c_str());
    RegDeleteKeyW(mons.get(), name.c_str());
    return fail(err);
  }
  return TRUE;
}

// Hands a request to the port monitor behind an exchange handle. TRUE once the monitor has
// answered; its answer (ERROR_INSUFFICIENT_BUFFER with the size needed, for one) is *pdwStatus.
EXTERN_C BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                              PBYTE pOutputData, DWORD cbOutputData, LPDWORD pcbOutputNeeded, LPDWORD pdwStatus) {
  auto p = handle_of(hXcv);
  if (!p) return FALSE;
  if (!p->xcv) return fail(ERROR_INVALID_HANDLE);
  if (!pszDataName || !pcbOutputNeeded || !pdwStatus || (!pInputData && cbInputData) ||
      (!pOutputData && cbOutputData))
    return fail(ERROR_INVALID_PARAMETER);
  *pcbOutputNeeded = 0;
  const auto* m = static_cast<const LoadedMonitor*>(p->xcv_monitor);
  *pdwStatus = m->fns->pfnXcvDataPort(p->xcv, pszDataName, pInputData, cbInputData, pOutputData, cbOutputData,
                                      pcbOutputNeeded);
  return TRUE;
}
