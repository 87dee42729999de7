// The USB port monitor of the simulated printer (usbmon.dll). The spooler loads it by the
// "Driver" value of its monitor key and starts it with InitializePrintMonitor2; it registers the
// USB ports of the printers attached to the machine under its Ports key and files every job a
// port receives as the printer's job file (see simprinter.h).
#include <windows.h>
#include <winsplp.h>

#include "simprinter.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// The simulated USB bus has one printer attached.
constexpr const char16_t* kAttachedPorts[] = {simprinter::kDefaultPort};
constexpr const char16_t* kPortDescription = u"Virtual printer port for USB";
// The name under which Windows' USB monitor lists its ports, whatever its registry key is called.
constexpr const char16_t* kListedMonitorName = u"Dynamic Print Monitor";

struct Monitor {
  HANDLE spooler = nullptr;
  HKEYMONITOR root = nullptr;
  PMONITORREG reg = nullptr;
};

struct Port {
  Monitor* monitor = nullptr;
  std::u16string name;
  HANDLE file = INVALID_HANDLE_VALUE;  // the job arriving, while its document is open
  std::u16string temp;                 // where it arrives until it is complete
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void make_folders(const std::u16string& path) {
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// The highest job number filed in a folder so far.
unsigned last_job_number(const std::u16string& folder) {
  unsigned last = 0;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + u"\\job-*.prn").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    unsigned n = simprinter::job_number(fd.cFileName);
    if (n > last) last = n;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return last;
}

// Files a complete job under the next free number. The rename never replaces a file, so two
// processes filing at once take consecutive numbers.
BOOL file_job(const std::u16string& folder, const std::u16string& temp) {
  unsigned n = last_job_number(folder) + 1;
  for (int attempt = 0; attempt < 1000; ++attempt, ++n) {
    const std::u16string target = folder + u"\\" + simprinter::job_file_name(n);
    if (MoveFileExW(temp.c_str(), target.c_str(), 0)) return TRUE;
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return FALSE;
  }
  return fail(ERROR_WRITE_FAULT);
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
  p->monitor = m;
  p->name = pName;
  *pHandle = p;
  return TRUE;
}

BOOL WINAPI start_doc_port(HANDLE hPort, LPWSTR, DWORD, DWORD, LPBYTE) {
  auto* p = static_cast<Port*>(hPort);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->file != INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_PRINTER_STATE);
  const std::u16string folder = simprinter::jobs_folder(p->name);
  make_folders(folder);
  WCHAR temp[MAX_PATH + 16];
  // A name of its own for every arriving job; only "job-*.prn" files are jobs.
  if (!GetTempFileNameW(folder.c_str(), u"rcv", 0, temp)) return FALSE;
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    DeleteFileW(temp);
    return fail(err);
  }
  p->file = f;
  p->temp = temp;
  return TRUE;
}

BOOL WINAPI write_port(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  auto* p = static_cast<Port*>(hPort);
  if (pcbWritten) *pcbWritten = 0;
  if (!p || !pcbWritten) return fail(ERROR_INVALID_PARAMETER);
  if (p->file == INVALID_HANDLE_VALUE) return fail(ERROR_SPL_NO_STARTDOC);
  if (!cbBuf) return TRUE;
  if (!pBuffer) return fail(ERROR_INVALID_PARAMETER);
  return WriteFile(p->file, pBuffer, cbBuf, pcbWritten, nullptr);
}

BOOL WINAPI read_port(HANDLE hPort, LPBYTE, DWORD, LPDWORD pcbRead) {
  if (!hPort || !pcbRead) return fail(ERROR_INVALID_PARAMETER);
  *pcbRead = 0;  // the printer has nothing to say yet
  return TRUE;
}

// A received job's bytes, at most kMaxJobBytes (a longer job is printed from its first part).
constexpr DWORD kMaxJobBytes = 64u << 20;
std::string read_whole(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (bytes.size() < kMaxJobBytes && ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

BOOL WINAPI end_doc_port(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->file == INVALID_HANDLE_VALUE) return fail(ERROR_SPL_NO_STARTDOC);
  CloseHandle(p->file);
  p->file = INVALID_HANDLE_VALUE;
  const std::string job = read_whole(p->temp);
  BOOL ok = file_job(simprinter::jobs_folder(p->name), p->temp);
  if (ok) simprinter::take_job(p->name, job);
  if (!ok) {
    DWORD err = GetLastError();
    DeleteFileW(p->temp.c_str());
    SetLastError(err);
  }
  p->temp.clear();
  return ok;
}

BOOL WINAPI close_port(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->file != INVALID_HANDLE_VALUE) {
    // A document that never ended is not a job the printer received.
    CloseHandle(p->file);
    DeleteFileW(p->temp.c_str());
  }
  delete p;
  return TRUE;
}

VOID WINAPI shutdown(HANDLE hMonitor) { delete static_cast<Monitor*>(hMonitor); }

// The attached ports as PORT_INFO_1 or PORT_INFO_2 records, their strings packed after them at the
// end of the caller's buffer.
BOOL WINAPI enum_ports(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (pName && *pName) return fail(ERROR_INVALID_NAME);
  if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
  const size_t count = sizeof kAttachedPorts / sizeof kAttachedPorts[0];
  const size_t each = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  auto chars = [](const char16_t* t) { return (std::char_traits<char16_t>::length(t) + 1) * sizeof(WCHAR); };
  size_t need = count * each;
  for (const char16_t* port : kAttachedPorts) {
    need += chars(port);
    if (Level == 2) need += chars(kListedMonitorName) + chars(kPortDescription);
  }
  *pcbNeeded = static_cast<DWORD>(need);
  if (!pPorts || cbBuf < need) return fail(ERROR_INSUFFICIENT_BUFFER);
  LPBYTE end = pPorts + need;
  auto put = [&end, &chars](const char16_t* t) {
    end -= chars(t);
    std::memcpy(end, t, chars(t));
    return reinterpret_cast<LPWSTR>(end);
  };
  for (size_t i = 0; i < count; ++i) {
    if (Level == 1) {
      PORT_INFO_1W r{};
      r.pName = put(kAttachedPorts[i]);
      std::memcpy(pPorts + i * each, &r, sizeof r);
    } else {
      PORT_INFO_2W r{};
      r.pPortName = put(kAttachedPorts[i]);
      r.pMonitorName = put(kListedMonitorName);
      r.pDescription = put(kPortDescription);
      r.fPortType = PORT_TYPE_WRITE | PORT_TYPE_READ;
      std::memcpy(pPorts + i * each, &r, sizeof r);
    }
  }
  *pcReturned = static_cast<DWORD>(count);
  return TRUE;
}

MONITOR2 g_functions = [] {
  MONITOR2 f{};
  f.cbSize = sizeof(MONITOR2);
  f.pfnEnumPorts = enum_ports;
  f.pfnOpenPort = open_port;
  f.pfnStartDocPort = start_doc_port;
  f.pfnWritePort = write_port;
  f.pfnReadPort = read_port;
  f.pfnEndDocPort = end_doc_port;
  f.pfnClosePort = close_port;
  f.pfnShutdown = shutdown;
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
  if (!pMonitorInit || !phMonitor || pMonitorInit->cbSize < sizeof(MONITORINIT) || !pMonitorInit->pMonitorReg ||
      pMonitorInit->pMonitorReg->cbSize < sizeof(MONITORREG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* m = new (std::nothrow) Monitor;
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->spooler = pMonitorInit->hSpooler;
  m->root = pMonitorInit->hckRegistryRoot;
  m->reg = pMonitorInit->pMonitorReg;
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
