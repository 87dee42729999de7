// What the simulated printer's port monitors share: a port that receives jobs and files each one
// as the printer's job file (see simprinter.h), and the port list answered from a monitor's Ports
// key. The USB monitor (usbmon.cpp) and the network monitors (host/simnetprinter/netmon.cpp)
// differ only in which printer a port reaches and how their ports are set up.
#pragma once

#include <windows.h>
#include <winsplp.h>

#include <string>
#include <vector>

namespace simprinter::portjobs {

struct Port {
  std::u16string model;                // the printer's folder name (simprinter::port_folder)
  HANDLE file = INVALID_HANDLE_VALUE;  // the job arriving, while its document is open
  std::u16string temp;                 // where it arrives until it is complete
};

// The function table of a monitor whose port handles are Port objects and whose monitor handle
// is a Monitor: the port callbacks (pfnStartDocPort, pfnWritePort, pfnReadPort, pfnEndDocPort,
// pfnClosePort, which deletes the Port) and pfnShutdown; the monitor adds its own.
MONITOR2 monitor_functions();

// What a monitor keeps of its start: the spooler's handle and its registry key and functions.
struct Monitor {
  HANDLE spooler = nullptr;
  HKEYMONITOR root = nullptr;
  PMONITORREG reg = nullptr;
};
// The start of InitializePrintMonitor2: checks its arguments and makes the monitor (NULL after
// SetLastError).
Monitor* start_monitor(PMONITORINIT init, PHANDLE monitor);

// PORT_INFO_1 or PORT_INFO_2 records of the ports under one monitor name and port description,
// their strings packed after them at the end of the caller's buffer (EnumPorts of a monitor).
BOOL enum_ports(const std::vector<std::u16string>& ports, const char16_t* monitor, const char16_t* description,
                LPWSTR server, DWORD level, LPBYTE out, DWORD size, LPDWORD needed, LPDWORD returned);

}  // namespace simprinter::portjobs
