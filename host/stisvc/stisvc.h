// The simulated still-image service "stisvc": a service of the machine root that holds the
// still-image USB devices while it is not stopped. Like the Windows service it reports a wait
// hint well above the time it really takes to stop or start, so a caller that sleeps the whole
// hint waits far longer than needed.
#pragma once

#include <cstdint>

namespace stisvc {

inline constexpr const char16_t* kServiceName = u"stisvc";
inline constexpr const char16_t* kDisplayName = u"Windows Image Acquisition (WIA)";

struct Timing {
  uint32_t start_ms = 1500;
  uint32_t stop_ms = 1000;
  uint32_t wait_hint_ms = 10000;
};

// Installs (or redefines) the service in the current machine root, running or stopped.
bool install(bool running, const Timing& timing = {});

// The still-image driver's request for the USB device descriptor (vendor id, product id,
// release, language id: four 16-bit values).
inline constexpr uint32_t kIoctlGetDeviceDescriptor = 0x80002018;

// The provider of the still-image devices in System32, to be listed in the machine setting
// "DeviceProviders": kernel32 loads it in a process that opens a "\\.\Usbscan<n>" name.
inline constexpr const char* kDeviceProviderPath = "C:\\Windows\\System32\\simusbscan.dll";

// Attaches a scanner with these ids to the machine as the still-image device "\\.\Usbscan<port>"
// (port 0..999; a port attached again takes the new ids), recorded in the machine's registry as
// Windows records a still-image device (a driver key of the image class with "CreateFileName" and
// "MatchingDeviceId"), so that every process of the machine reaches it. detach_scanners removes
// them all.
bool attach_scanner(unsigned port, uint16_t vendor, uint16_t product);
void detach_scanners();

// Makes the machine's still-image devices reachable in this process through CreateFileW: what the
// device provider does when kernel32 asks it.
void register_devices();

// True while the service holds the still-image devices: from its start until it has stopped.
bool devices_held();

}  // namespace stisvc
