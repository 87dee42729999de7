// The still-image lock of a device (devicelock.h): a named semaphore of one count that one program
// holds at a time, and while it does, a named event that tells the device's opener in that
// program's process that the service handed the device over to it. Both are named objects of the
// machine, so they go with a program that ends without unlocking.
#include "stisvc.h"

#include <winplat/wtext.h>

namespace stisvc {
namespace {

// The device's name without "\\.\", in lower case: the part of the objects' names that names it.
std::u16string DeviceKey(std::u16string_view device) {
  if (device.size() >= 4 && device.substr(0, 4) == u"\\\\.\\") device.remove_prefix(4);
  std::u16string key(device);
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return key;
}

std::u16string LockName(const std::u16string& key) { return u"Global\\StillImageLock." + key; }

std::u16string LeaseName(const std::u16string& key, DWORD pid) {
  return u"Global\\StillImageLease." + key + u"." + winplat::to_utf16(std::to_string(pid));
}

}  // namespace

DeviceLock::DeviceLock(std::u16string_view device) {
  const std::u16string key = DeviceKey(device);
  HANDLE lock = CreateSemaphoreW(nullptr, 1, 1, LockName(key).c_str());
  if (!lock) return;
  if (WaitForSingleObject(lock, 0) != WAIT_OBJECT_0) {
    CloseHandle(lock);
    SetLastError(ERROR_BUSY);
    return;
  }
  lease_ = CreateEventW(nullptr, TRUE, FALSE, LeaseName(key, GetCurrentProcessId()).c_str());
  if (!lease_) {
    const DWORD error = GetLastError();
    ReleaseSemaphore(lock, 1, nullptr);
    CloseHandle(lock);
    SetLastError(error);
    return;
  }
  lock_ = lock;
}

DeviceLock::~DeviceLock() {
  if (!lock_) return;
  CloseHandle(lease_);
  ReleaseSemaphore(lock_, 1, nullptr);
  CloseHandle(lock_);
}

bool lent_to_this_process(std::u16string_view device) {
  HANDLE lease = OpenEventW(SYNCHRONIZE, FALSE, LeaseName(DeviceKey(device), GetCurrentProcessId()).c_str());
  if (!lease) return false;
  CloseHandle(lease);
  return true;
}

}  // namespace stisvc
