// The registry of device interface paths behind CreateFileW, and the communication time-outs of
// the devices that keep them.
#include <winplat/devices.h>

#include <errhandlingapi.h>
#include <winerror.h>

#include <map>
#include <mutex>

namespace winplat {

namespace {

struct DevicePaths {
  std::mutex lock;
  std::map<std::u16string, DeviceOpener> openers;  // keys upper-cased
};

DevicePaths& paths() {
  static DevicePaths* p = new DevicePaths;
  return *p;
}

std::u16string key_of(std::u16string_view path) {
  std::u16string k(path);
  for (char16_t& c : k)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return k;
}

}  // namespace

void register_device_path(const std::u16string& path, DeviceOpener opener) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  p.openers[key_of(path)] = std::move(opener);
}

void unregister_device_path(const std::u16string& path) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  p.openers.erase(key_of(path));
}

DeviceOpener device_path_opener(std::u16string_view path) {
  DevicePaths& p = paths();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.openers.find(key_of(path));
  return it == p.openers.end() ? DeviceOpener() : it->second;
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
