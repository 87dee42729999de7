// The simulated still-image service "stisvc": a service of the machine root that holds the
// still-image USB devices while it is not stopped, for the scanners' button events, and hands a
// device over to the program that takes its still-image lock (DeviceLock) for as long as that
// program holds it, as the still-image API's device lock does on Windows. Like the Windows service it reports a wait
// hint well above the time it really takes to stop or start, so a caller that sleeps the whole
// hint waits far longer than needed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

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

// The service's record of the stops and starts it took, oldest first, each with the thread that
// asked for it.
struct Control {
  bool start;
  DWORD thread_id;
  bool operator==(const Control& o) const { return start == o.start && thread_id == o.thread_id; }
};
std::vector<Control> controls();

// The still-image lock of one device ("\\.\Usbscan0"), taken by a program before it opens the
// device to scan and held until it has closed it: while the program holds it, the service lets
// that program's process open the device; other programs find the device busy. One program at a
// time: a lock another program holds is not taken (held() false, last error ERROR_BUSY). The lock
// goes with the object, or with the program's process if it ends first.
class DeviceLock {
 public:
  explicit DeviceLock(std::u16string_view device);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  bool held() const { return lock_ != nullptr; }

 private:
  HANDLE lock_ = nullptr;   // the device's lock, one count
  HANDLE lease_ = nullptr;  // tells the device's opener in this process that the device is lent
};

// Whether a program of this process holds the device's still-image lock.
bool lent_to_this_process(std::u16string_view device);

}  // namespace stisvc
