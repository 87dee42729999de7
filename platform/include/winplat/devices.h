// Devices named by device interface paths ("\\?\usb#vid_2e8a&pid_0c01#...#{class}"), the paths
// SetupAPI reports. On Windows the kernel's device stack answers CreateFile on such a path; here
// the object that stands for the device registers an opener for its path, and CreateFileW hands
// the open to it. Devices that keep communication time-outs derive from CommFileObject, which
// SetCommTimeouts and GetCommTimeouts work on.
#pragma once

#include <winbase.h>
#include <winplat/files.h>

#include <string>

namespace winplat {

struct CommFileObject : FileObject {
  virtual DWORD set_timeouts(const COMMTIMEOUTS& timeouts) = 0;
  virtual DWORD get_timeouts(COMMTIMEOUTS* timeouts) = 0;
};

// Devices that answer DeviceIoControl. The sizes are the caller's; the device checks them
// against what it reads and writes.
struct IoctlFileObject : FileObject {
  virtual DWORD ioctl(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) = 0;
};

// Registers the opener of one device interface path (matched whole, without regard to case);
// registering a path again replaces its opener.
void register_device_path(const std::u16string& path, DeviceOpener opener);
void unregister_device_path(const std::u16string& path);

// The opener registered for path, or an empty function (used by CreateFileW). For a "\\?\" path
// that nothing registered yet, the machine's device providers are asked to register their devices
// first (register_provided_devices).
DeviceOpener device_path_opener(std::u16string_view path);

// The machine's device providers stand in for the kernel's device stack, which every process
// reaches: the DLLs that the machine setting "DeviceProviders" lists (Windows paths separated by
// ';'), each exporting "void WINAPI RegisterDevices()", are loaded and each registers the device
// paths and device names ("\\.\" openers) it serves in this process. CreateFileW calls it for a
// device path or a "\\.\" name that nothing registered yet; the last error is kept.
void register_provided_devices();

}  // namespace winplat
