// The machine's services as the service control manager keeps them (winsvc.h), for the set-up of
// a machine and for tests: what a service is called, what it depends on, how long it takes to
// start and stop and what wait hint it reports meanwhile. The table lives in a shared area of the
// machine root, so every process of the root sees the same states.
#pragma once

#include <windef.h>

#include <cstdint>
#include <string>
#include <vector>

namespace winplat {

struct ServiceDefinition {
  std::u16string name;          // at most kServiceNameChars - 1 characters
  std::u16string display_name;  // at most kServiceNameChars - 1 characters
  std::u16string depends_on;    // a service this one needs running, or empty
  uint32_t start_ms = 0;        // time from StartService to SERVICE_RUNNING
  uint32_t stop_ms = 0;         // time from SERVICE_CONTROL_STOP to SERVICE_STOPPED
  uint32_t wait_hint_ms = 0;    // the wait hint reported while pending
  bool running = false;         // the state it is installed in
};

inline constexpr size_t kServiceNameChars = 64;
inline constexpr size_t kMaxServices = 32;

// Adds the service, or redefines the one of that name (its state becomes `running`). False for a
// name that is empty or too long, or a full table.
bool install_service(const ServiceDefinition& definition);

// The service's current state (SERVICE_STOPPED ... SERVICE_RUNNING), or 0 for an unknown name.
DWORD service_state(const std::u16string& name);

// A stop (ControlService with SERVICE_CONTROL_STOP) or start (StartService, also of a service
// started because another needs it) that the manager accepted, and the caller that asked.
struct ServiceControl {
  bool start;
  DWORD process_id;
  DWORD thread_id;
};

// The service's accepted stops and starts in the order they were made, the newest 256 of the
// machine's.
std::vector<ServiceControl> service_controls(const std::u16string& name);

}  // namespace winplat
