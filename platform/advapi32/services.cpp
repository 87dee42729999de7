// The service control manager over the shared service table of the machine root. Services have
// no program: a pending state turns into its final state once the service's start or stop time
// has passed on the platform's clock, and the checkpoint counts up while it is pending.
#include <errhandlingapi.h>
#include <processthreadsapi.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/services.h>
#include <winplat/shared.h>
#include <winplat/wtext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

using winplat::kMaxServices;
using winplat::kServiceNameChars;

struct ServiceRecord {
  uint32_t used;
  uint32_t state;
  uint32_t start_ms, stop_ms, wait_hint_ms;
  uint32_t process_id;
  uint64_t pending_since;  // clock ticks when the pending state began
  char16_t name[kServiceNameChars];
  char16_t display_name[kServiceNameChars];
  char16_t depends_on[kServiceNameChars];
};

// A stop or start the manager accepted: whose, and by which thread.
struct ControlRecord {
  char16_t name[kServiceNameChars];
  uint32_t start;  // 1 a start, 0 a stop
  uint32_t process_id, thread_id;
};
inline constexpr size_t kControlRecords = 256;

struct ServiceTable {
  uint32_t next_process_id;
  ServiceRecord services[kMaxServices];
  uint64_t controls_made;  // the newest kControlRecords are kept
  ControlRecord controls[kControlRecords];
};

void record_control(ServiceTable& t, const ServiceRecord& r, bool start) {
  ControlRecord& c = t.controls[t.controls_made++ % kControlRecords];
  std::memcpy(c.name, r.name, sizeof c.name);
  c.start = start ? 1 : 0;
  c.process_id = GetCurrentProcessId();
  c.thread_id = GetCurrentThreadId();
}

winplat::SharedArea* table_area() {
  auto* area = winplat::shared_area("services", sizeof(ServiceTable));
  return area;
}
ServiceTable& table(winplat::SharedArea* area) { return *static_cast<ServiceTable*>(area->data()); }

// Time since the pending state began; none yet for a start that waits on the services it needs
// (its pending state counts from when they run).
uint64_t pending_for(const ServiceRecord& r, uint64_t now) { return now > r.pending_since ? now - r.pending_since : 0; }

// Moves a pending service on to its final state when its time has passed.
void advance(ServiceRecord& r, uint64_t now) {
  if (r.state == SERVICE_START_PENDING && now >= r.pending_since && pending_for(r, now) >= r.start_ms)
    r.state = SERVICE_RUNNING;
  if (r.state == SERVICE_STOP_PENDING && pending_for(r, now) >= r.stop_ms) r.state = SERVICE_STOPPED;
}

SERVICE_STATUS_PROCESS status_of(const ServiceRecord& r, uint64_t now) {
  SERVICE_STATUS_PROCESS s{};
  s.dwServiceType = SERVICE_WIN32_SHARE_PROCESS;
  s.dwCurrentState = r.state;
  const bool pending = r.state == SERVICE_START_PENDING || r.state == SERVICE_STOP_PENDING;
  s.dwControlsAccepted = r.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  if (pending) {
    // One checkpoint per tenth of the time the transition takes.
    const uint64_t total = r.state == SERVICE_START_PENDING ? r.start_ms : r.stop_ms;
    const uint64_t step = total / 10 ? total / 10 : 1;
    s.dwCheckPoint = static_cast<DWORD>(1 + pending_for(r, now) / step);
    s.dwWaitHint = r.wait_hint_ms;
  }
  s.dwProcessId = r.state == SERVICE_STOPPED ? 0 : r.process_id;
  return s;
}

ServiceRecord* find(ServiceTable& t, std::u16string_view name) {
  for (auto& r : t.services)
    if (r.used && winplat::equal_nocase(r.name, name)) return &r;
  return nullptr;
}

// Handles: the manager's and the services' (by name), checked against the set of live ones.
struct Handle {
  bool manager;
  DWORD access;
  std::u16string service;
};
std::mutex handles_lock;
std::set<Handle*> handles;

SC_HANDLE new_handle(bool manager, DWORD access, std::u16string service) {
  auto* h = new (std::nothrow) Handle{manager, access, std::move(service)};
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(handles_lock);
  handles.insert(h);
  return reinterpret_cast<SC_HANDLE>(h);
}

// The live handle of the wanted kind with the access, or null with the error set.
Handle* checked(SC_HANDLE sc, bool manager, DWORD access) {
  auto* h = reinterpret_cast<Handle*>(sc);
  {
    std::lock_guard<std::mutex> g(handles_lock);
    if (!h || !handles.count(h) || h->manager != manager) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if ((h->access & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return h;
}

// Runs fn on the handle's service record under the table's lock, after advancing the table.
template <typename Fn>
BOOL with_service(Handle* h, Fn fn) {
  auto* area = table_area();
  if (!area) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  winplat::SharedLock lock(*area);
  ServiceTable& t = table(area);
  const uint64_t now = winplat::clock_ticks_ms();
  for (auto& r : t.services)
    if (r.used) advance(r, now);
  ServiceRecord* r = find(t, h->service);
  if (!r) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);  // removed since it was opened
    return FALSE;
  }
  return fn(t, *r, now);
}

// Every service that needs r running, directly or through another dependent, in the reverse of
// the order they would start in: a service comes before the service it depends on, so a caller
// can stop them one after the other in list order.
void add_dependents(const ServiceTable& t, const ServiceRecord& r, std::vector<const ServiceRecord*>* out,
                    std::set<const ServiceRecord*>* seen) {
  for (const auto& d : t.services) {
    if (!d.used || !winplat::equal_nocase(d.depends_on, r.name) || !seen->insert(&d).second) continue;
    add_dependents(t, d, out, seen);
    out->push_back(&d);
  }
}

std::vector<const ServiceRecord*> dependents_of(const ServiceTable& t, const ServiceRecord& r) {
  std::vector<const ServiceRecord*> out;
  std::set<const ServiceRecord*> seen{&r};  // a definition that loops back ends there
  add_dependents(t, r, &out, &seen);
  return out;
}

bool copy_name(char16_t (&dst)[kServiceNameChars], const std::u16string& src) {
  if (src.size() >= kServiceNameChars) return false;
  std::memset(dst, 0, sizeof(dst));
  std::memcpy(dst, src.data(), src.size() * sizeof(char16_t));
  return true;
}

}  // namespace

namespace winplat {

bool install_service(const ServiceDefinition& d) {
  if (d.name.empty() || d.name.size() >= kServiceNameChars || d.display_name.size() >= kServiceNameChars ||
      d.depends_on.size() >= kServiceNameChars)
    return false;
  auto* area = table_area();
  if (!area) return false;
  SharedLock lock(*area);
  ServiceTable& t = table(area);
  ServiceRecord* r = find(t, d.name);
  for (size_t i = 0; !r && i < kMaxServices; ++i)
    if (!t.services[i].used) r = &t.services[i];
  if (!r) return false;
  r->used = 1;
  copy_name(r->name, d.name);
  copy_name(r->display_name, d.display_name.empty() ? d.name : d.display_name);
  copy_name(r->depends_on, d.depends_on);
  r->start_ms = d.start_ms;
  r->stop_ms = d.stop_ms;
  r->wait_hint_ms = d.wait_hint_ms;
  r->state = d.running ? SERVICE_RUNNING : SERVICE_STOPPED;
  r->process_id = 4000 + (t.next_process_id++ % 1000) * 4;
  r->pending_since = clock_ticks_ms();
  return true;
}

std::vector<ServiceControl> service_controls(const std::u16string& name) {
  std::vector<ServiceControl> out;
  auto* area = table_area();
  if (!area) return out;
  SharedLock lock(*area);
  const ServiceTable& t = table(area);
  const uint64_t first = t.controls_made > kControlRecords ? t.controls_made - kControlRecords : 0;
  for (uint64_t i = first; i < t.controls_made; ++i) {
    const ControlRecord& c = t.controls[i % kControlRecords];
    if (winplat::equal_nocase(c.name, name)) out.push_back({c.start != 0, c.process_id, c.thread_id});
  }
  return out;
}

DWORD service_state(const std::u16string& name) {
  auto* area = table_area();
  if (!area) return 0;
  SharedLock lock(*area);
  ServiceRecord* r = find(table(area), name);
  if (!r) return 0;
  advance(*r, clock_ticks_ms());
  return r->state;
}

}  // namespace winplat

EXTERN_C SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
  if (lpMachineName && *lpMachineName) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  if (lpDatabaseName && !winplat::equal_nocase(lpDatabaseName, u"ServicesActive")) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  return new_handle(true, dwDesiredAccess, {});
}

EXTERN_C SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  if (!checked(hSCManager, true, SC_MANAGER_CONNECT)) return nullptr;
  if (!lpServiceName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (winplat::wlen(lpServiceName) >= kServiceNameChars) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto* area = table_area();
  if (!area) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::u16string name;
  {
    winplat::SharedLock lock(*area);
    ServiceRecord* r = find(table(area), lpServiceName);
    if (!r) {
      SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
      return nullptr;
    }
    name = r->name;
  }
  return new_handle(false, dwDesiredAccess, name);
}

EXTERN_C BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
  auto* h = reinterpret_cast<Handle*>(hSCObject);
  std::lock_guard<std::mutex> g(handles_lock);
  if (!h || !handles.erase(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete h;
  return TRUE;
}

EXTERN_C BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer,
                                          DWORD cbBufSize, LPDWORD pcbBytesNeeded) {
  Handle* h = checked(hService, false, SERVICE_QUERY_STATUS);
  if (!h) return FALSE;
  if (InfoLevel != SC_STATUS_PROCESS_INFO) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pcbBytesNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
  if (!lpBuffer || cbBufSize < sizeof(SERVICE_STATUS_PROCESS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return with_service(h, [&](ServiceTable&, ServiceRecord& r, uint64_t now) {
    SERVICE_STATUS_PROCESS s = status_of(r, now);
    std::memcpy(lpBuffer, &s, sizeof(s));
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  SERVICE_STATUS_PROCESS s;
  DWORD needed = 0;
  if (!lpServiceStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!QueryServiceStatusEx(hService, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s), &needed))
    return FALSE;
  std::memcpy(lpServiceStatus, &s, sizeof(SERVICE_STATUS));
  return TRUE;
}

EXTERN_C BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  const DWORD access = dwControl == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                       : dwControl == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                  : 0;
  Handle* h = checked(hService, false, access);
  if (!h) return FALSE;
  if (!lpServiceStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (access == 0) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  return with_service(h, [&](ServiceTable& t, ServiceRecord& r, uint64_t now) {
    auto report = [&] {
      SERVICE_STATUS_PROCESS s = status_of(r, now);
      std::memcpy(lpServiceStatus, &s, sizeof(SERVICE_STATUS));
    };
    report();
    if (r.state == SERVICE_STOPPED) {
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return FALSE;
    }
    if (r.state != SERVICE_RUNNING) {
      SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
      return FALSE;
    }
    if (dwControl == SERVICE_CONTROL_INTERROGATE) return TRUE;
    for (const auto& d : t.services) {
      if (d.used && d.state != SERVICE_STOPPED && winplat::equal_nocase(d.depends_on, r.name)) {
        SetLastError(ERROR_DEPENDENT_SERVICES_RUNNING);
        return FALSE;
      }
    }
    r.state = SERVICE_STOP_PENDING;
    r.pending_since = now;
    record_control(t, r, false);
    advance(r, now);  // a service that stops at once is stopped already
    report();
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors) {
  (void)lpServiceArgVectors;
  (void)dwNumServiceArgs;
  Handle* h = checked(hService, false, SERVICE_START);
  if (!h) return FALSE;
  return with_service(h, [&](ServiceTable& t, ServiceRecord& r, uint64_t now) {
    if (r.state != SERVICE_STOPPED) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    // The service and the stopped services it needs, each before the one it needs, up to one
    // that runs or is starting already. Nothing starts unless all of them can.
    std::vector<ServiceRecord*> chain{&r};
    uint64_t ready_at = now;  // when the first service of the chain that is under way runs
    for (ServiceRecord* s = &r; s->depends_on[0];) {
      ServiceRecord* needed = find(t, s->depends_on);
      if (!needed) {
        SetLastError(ERROR_SERVICE_DEPENDENCY_DELETED);
        return FALSE;
      }
      if (needed->state == SERVICE_RUNNING) break;
      if (needed->state == SERVICE_START_PENDING) {
        ready_at = std::max(now, needed->pending_since + needed->start_ms);
        break;
      }
      // A service on its way down, or a definition that loops back, cannot be started.
      if (needed->state != SERVICE_STOPPED || std::find(chain.begin(), chain.end(), needed) != chain.end()) {
        SetLastError(ERROR_SERVICE_DEPENDENCY_FAIL);
        return FALSE;
      }
      chain.push_back(needed);
      s = needed;
    }
    // Started in order, the service needed first; each one's start begins when the one it needs runs.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      ServiceRecord& s = **it;
      s.state = SERVICE_START_PENDING;
      s.pending_since = ready_at;
      s.process_id = 4000 + (t.next_process_id++ % 1000) * 4;
      ready_at += s.start_ms;
      advance(s, now);
      record_control(t, s, true);
    }
    return TRUE;
  });
}

EXTERN_C BOOL WINAPI EnumDependentServicesW(SC_HANDLE hService, DWORD dwServiceState, LPENUM_SERVICE_STATUSW lpServices,
                                            DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
  Handle* h = checked(hService, false, SERVICE_ENUMERATE_DEPENDENTS);
  if (!h) return FALSE;
  if (!pcbBytesNeeded || !lpServicesReturned || dwServiceState == 0 || (dwServiceState & ~SERVICE_STATE_ALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_service(h, [&](ServiceTable& t, ServiceRecord& r, uint64_t now) {
    std::vector<const ServiceRecord*> found;
    uint64_t need = 0;
    for (const ServiceRecord* d : dependents_of(t, r)) {
      const bool active = d->state != SERVICE_STOPPED;
      if (!(dwServiceState & (active ? SERVICE_ACTIVE : SERVICE_INACTIVE))) continue;
      found.push_back(d);
      need += sizeof(ENUM_SERVICE_STATUSW) + (winplat::wlen(d->name) + 1 + winplat::wlen(d->display_name) + 1) * 2;
    }
    *pcbBytesNeeded = static_cast<DWORD>(need);
    *lpServicesReturned = 0;
    if (need > cbBufSize || (need && !lpServices)) {
      SetLastError(ERROR_MORE_DATA);
      return FALSE;
    }
    // Entries first, their names after them.
    auto* strings = reinterpret_cast<char16_t*>(lpServices + found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      ENUM_SERVICE_STATUSW& e = lpServices[i];
      const size_t n = winplat::wlen(found[i]->name) + 1, m = winplat::wlen(found[i]->display_name) + 1;
      std::memcpy(strings, found[i]->name, n * 2);
      e.lpServiceName = strings;
      strings += n;
      std::memcpy(strings, found[i]->display_name, m * 2);
      e.lpDisplayName = strings;
      strings += m;
      SERVICE_STATUS_PROCESS s = status_of(*found[i], now);
      std::memcpy(&e.ServiceStatus, &s, sizeof(SERVICE_STATUS));
    }
    *lpServicesReturned = static_cast<DWORD>(found.size());
    return TRUE;
  });
}
