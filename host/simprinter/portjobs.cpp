// The port side the simulated printer's monitors share: jobs filed as the printer's job files.
#include "portjobs.h"

#include "simprinter.h"

#include <cstring>
#include <new>

namespace simprinter::portjobs {
namespace {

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

size_t chars(const std::u16string& t) { return (t.size() + 1) * sizeof(WCHAR); }

BOOL WINAPI start_doc_port(HANDLE hPort, LPWSTR, DWORD, DWORD, LPBYTE) {
  auto* p = static_cast<Port*>(hPort);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->file != INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_PRINTER_STATE);
  const std::u16string folder = simprinter::jobs_folder(p->model);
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

BOOL WINAPI write_port(HANDLE hPort, LPBYTE data, DWORD size, LPDWORD written) {
  auto* p = static_cast<Port*>(hPort);
  if (written) *written = 0;
  if (!p || !written) return fail(ERROR_INVALID_PARAMETER);
  if (p->file == INVALID_HANDLE_VALUE) return fail(ERROR_SPL_NO_STARTDOC);
  if (!size) return TRUE;
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  return WriteFile(p->file, data, size, written, nullptr);
}

BOOL WINAPI end_doc_port(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->file == INVALID_HANDLE_VALUE) return fail(ERROR_SPL_NO_STARTDOC);
  CloseHandle(p->file);
  p->file = INVALID_HANDLE_VALUE;
  const std::string job = read_whole(p->temp);
  BOOL ok = file_job(simprinter::jobs_folder(p->model), p->temp);
  if (ok) simprinter::take_job(p->model, job);
  if (!ok) {
    DWORD err = GetLastError();
    DeleteFileW(p->temp.c_str());
    SetLastError(err);
  }
  p->temp.clear();
  return ok;
}

BOOL WINAPI read_port(HANDLE hPort, LPBYTE, DWORD, LPDWORD pcbRead) {
  if (!hPort || !pcbRead) return fail(ERROR_INVALID_PARAMETER);
  *pcbRead = 0;  // the printer has nothing to say yet
  return TRUE;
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

}  // namespace

MONITOR2 monitor_functions() {
  MONITOR2 f{};
  f.cbSize = sizeof(MONITOR2);
  f.pfnStartDocPort = start_doc_port;
  f.pfnWritePort = write_port;
  f.pfnReadPort = read_port;
  f.pfnEndDocPort = end_doc_port;
  f.pfnClosePort = close_port;
  f.pfnShutdown = shutdown;
  return f;
}

Monitor* start_monitor(PMONITORINIT init, PHANDLE monitor) {
  if (!init || !monitor || init->cbSize < sizeof(MONITORINIT) || !init->pMonitorReg ||
      init->pMonitorReg->cbSize < sizeof(MONITORREG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* m = new (std::nothrow) Monitor;
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->spooler = init->hSpooler;
  m->root = init->hckRegistryRoot;
  m->reg = init->pMonitorReg;
  return m;
}

BOOL enum_ports(const std::vector<std::u16string>& ports, const char16_t* monitor, const char16_t* description,
                LPWSTR server, DWORD level, LPBYTE out, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (server && *server) return fail(ERROR_INVALID_NAME);
  if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
  const std::u16string mon(monitor), desc(description);
  const size_t each = level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  size_t need = ports.size() * each;
  for (const auto& port : ports) need += chars(port) + (level == 2 ? chars(mon) + chars(desc) : 0);
  *needed = static_cast<DWORD>(need);
  if (!out || size < need) return fail(ERROR_INSUFFICIENT_BUFFER);
  LPBYTE end = out + need;
  auto put = [&end](const std::u16string& t) {
    end -= chars(t);
    std::memcpy(end, t.c_str(), chars(t));
    return reinterpret_cast<LPWSTR>(end);
  };
  for (size_t i = 0; i < ports.size(); ++i) {
    if (level == 1) {
      PORT_INFO_1W r{};
      r.pName = put(ports[i]);
      std::memcpy(out + i * each, &r, sizeof r);
    } else {
      PORT_INFO_2W r{};
      r.pPortName = put(ports[i]);
      r.pMonitorName = put(mon);
      r.pDescription = put(desc);
      r.fPortType = PORT_TYPE_WRITE | PORT_TYPE_READ;
      std::memcpy(out + i * each, &r, sizeof r);
    }
  }
  *returned = static_cast<DWORD>(ports.size());
  return TRUE;
}

}  // namespace simprinter::portjobs
