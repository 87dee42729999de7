#include "stisvc.h"

#include <winsvc.h>
#include <winplat/services.h>

namespace stisvc {

bool install(bool running, const Timing& timing) {
  winplat::ServiceDefinition d;
  d.name = kServiceName;
  d.display_name = kDisplayName;
  d.start_ms = timing.start_ms;
  d.stop_ms = timing.stop_ms;
  d.wait_hint_ms = timing.wait_hint_ms;
  d.running = running;
  return winplat::install_service(d);
}

bool devices_held() {
  const DWORD state = winplat::service_state(kServiceName);
  return state != 0 && state != SERVICE_STOPPED;
}

std::vector<Control> controls() {
  std::vector<Control> out;
  for (const winplat::ServiceControl& c : winplat::service_controls(kServiceName)) out.push_back({c.start, c.thread_id});
  return out;
}

}  // namespace stisvc
