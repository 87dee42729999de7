// The registry of device interface paths behind CreateFileW, and the communication time-outs of
// the devices that keep them.
#include <winplat/devices.h>

#include <errhandlingapi.h>
#include <ioapiset.h>
#include <libloaderapi.h>
#include <winerror.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <map>
#include <mutex>

namespace winplat {

namespace {

// Keeps a process-wide table from device path to opener, and passes time-out and control calls to
// the object behind a handle. device_path_opener searches the table first; if an interface path is
// not there, it loads the DLLs named in the DeviceProviders setting, lets them register and
// searches once more. The table is reached through paths() with its mutex held, and key_of folds
// the case both when storing and when searching.
struct DevicePaths {
  std::mutex lock;
  std::map<std::u16string, DeviceOpener> openers;  // keys upper-cased
};

DevicePaths& paths() {
  // Never deleted, so the table stays usable for code that runs while the process ends.
  static DevicePaths* p = new DevicePaths;
  return *p;
}

std::u16string key_of(std::u16string_view path) {
  std::u16string k(path);
  // Folds a to z only; other letters must match exactly.
  for (char16_t& c : k)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return k;
}

}  // namespace

void register_device_path(const std::u16string& path, DeviceOpener opener) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  // Registering a path again replaces its opener.
  p.openers[key_of(path)] = std::move(opener);
}

void unregister_device_path(const std::u16string& path) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  p.openers.erase(key_of(path));
}

namespace {

DeviceOpener find_opener(std::u16string_view path) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.openers.find(key_of(path));
  // Returns a copy, so the opener can be used after the lock is released, even if the path is
  // unregistered meanwhile. An empty one means not found.
  return it == p.openers.end() ? DeviceOpener() : it->second;
}

bool is_interface_path(std::u16string_view path) {
  return path.size() > 4 && path[0] == u'\\' && path[1] == u'\\' && path[2] == u'?' && path[3] == u'\\';
}

}  // namespace

void register_provided_devices() {
  // Loading DLLs can change the last error, so the caller's value is put back at the end.
  const DWORD error = GetLastError();
  const std::string list = root_setting("DeviceProviders");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::u16string dll = to_utf16(list.substr(start, end - start));
    start = end + 1;
    // Skips empty entries, as in "a.dll;;b.dll".
    if (dll.empty()) continue;
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) continue;
    using RegisterDevices = void(WINAPI*)();
    // Called without the table's mutex held, because register_device_path locks it. The module
    // stays loaded, as registered openers may point into its code.
    if (auto fn = reinterpret_cast<RegisterDevices>(GetProcAddress(module, "RegisterDevices"))) fn();
  }
  SetLastError(error);
}

DeviceOpener device_path_opener(std::u16string_view path) {
  DeviceOpener opener = find_opener(path);
  if (opener || !is_interface_path(path)) return opener;
  // Nothing records an earlier run, so RegisterDevices can be called again for each interface path
  // that is not found.
  register_provided_devices();
  return find_opener(path);
}

}  // namespace winplat

EXTERN_C BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  auto dev = winplat::handle_get_as<winplat::CommFileObject>(hFile);
  DWORD err = !dev ? ERROR_INVALID_HANDLE : !lpCommTimeouts ? ERROR_INVALID_PARAMETER : dev->set_timeouts(*lpCommTimeouts);
  if (err) SetLastError(err);
  return err ? FALSE : TRUE;
}

EXTERN_C BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  auto dev = winplat::handle_get_as<winplat::CommFileObject>(hFile);
  DWORD err = !dev ? ERROR_INVALID_HANDLE : !lpCommTimeouts ? ERROR_INVALID_PARAMETER : dev->get_timeouts(lpCommTimeouts);
  if (err) SetLastError(err);
  return err ? FALSE : TRUE;
}

EXTERN_C BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                     LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  DWORD err = 0;
  DWORD returned = 0;
  // Calls are synchronous only: an OVERLAPPED is refused, as is a null buffer with a nonzero size.
  if (lpOverlapped || (!lpInBuffer && nInBufferSize) || (!lpOutBuffer && nOutBufferSize)) {
    err = ERROR_INVALID_PARAMETER;
  } else if (auto dev = winplat::handle_get_as<winplat::IoctlFileObject>(hDevice)) {
    err = dev->ioctl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, &returned);
  } else {
    // A file object that takes no control codes gives ERROR_INVALID_FUNCTION; a handle that is no
    // file object gives ERROR_INVALID_HANDLE.
    err = winplat::handle_get_as<winplat::FileObject>(hDevice) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE;
  }
  // Stored on failure as well, so a count set by the device reaches the caller along with its
  // error.
  if (lpBytesReturned) *lpBytesReturned = returned;
  if (err) SetLastError(err);
  return err ? FALSE : TRUE;
}
