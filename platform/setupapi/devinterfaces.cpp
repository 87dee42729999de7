// Device information sets of device interface classes. The machine's device interfaces are
// recorded in the registry as Windows records them:
//   HKLM\SYSTEM\CurrentControlSet\Control\DeviceClasses\{class}\<path with '\' as '#'>
//       DeviceInstance           the device's instance id
//       #\SymbolicLink           the interface's device path
//       #\Control\Linked         1 while the device is present
//       #\Device Parameters      the class driver's values for the interface
#include <errhandlingapi.h>
#include <handleapi.h>
#include <setupapi.h>
#include <strsafe.h>
#include <winerror.h>
#include <winreg.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSetMagic = 0x53444931;  // "SDI1"

// The object behind an HDEVINFO. paths is filled while the set is built and not changed
// afterwards, so a position in it stays a valid name for an interface as long as the set lives.
struct InterfaceSet {
  DWORD magic = kSetMagic;
  GUID klass{};
  std::vector<std::u16string> paths;
};

InterfaceSet* set_of(HDEVINFO h) {
  auto* s = static_cast<InterfaceSet*>(h);
  // The null and INVALID_HANDLE_VALUE tests come first because reading magic dereferences the
  // handle.
  if (!s || h == INVALID_HANDLE_VALUE || s->magic != kSetMagic) return nullptr;
  return s;
}

std::u16string guid_text(const GUID& g) {
  // The text is 38 characters: two braces, 32 hex digits and four hyphens, so 40 leaves room for
  // the terminator. Fields are padded with zeros, as a Data1 of 0x1A must appear as 0000001A to
  // match the key's name.
  WCHAR buf[40];
  StringCchPrintfW(buf, ARRAYSIZE(buf), u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                   static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                   g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool read_string(HKEY key, LPCWSTR sub, LPCWSTR name, std::u16string* out) {
  WCHAR buf[512];
  // Holds back one character for the terminator, because registry strings may be stored without
  // one. That allows 1022 bytes, or 511 characters; a longer value makes the query fail and the
  // function return false.
  DWORD cb = sizeof buf - sizeof(WCHAR), type = 0;
  HKEY k = nullptr;
  if (RegOpenKeyExW(key, sub, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  const LSTATUS rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  // cb now holds the bytes actually read. At the full 1022 the index is 511, the last element of
  // buf.
  buf[cb / sizeof(WCHAR)] = 0;
  *out = buf;
  return true;
}

bool linked(HKEY key) {
  HKEY k = nullptr;
  // A missing key, a missing value or one that is not a DWORD all count as not present.
  if (RegOpenKeyExW(key, u"#\\Control", 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD v = 0, cb = sizeof v, type = 0;
  const LSTATUS rc = RegQueryValueExW(k, u"Linked", nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS && type == REG_DWORD && v != 0;
}

}  // namespace

EXTERN_C HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent,
                                              DWORD Flags) {
  (void)hwndParent;
  // Only interface classes are kept here: a set of one class's interfaces.
  if (!(Flags & DIGCF_DEVICEINTERFACE) || (Flags & DIGCF_ALLCLASSES) || !ClassGuid || Enumerator) {
    // Reached for a request for device setup classes, for all classes at once, with no class GUID
    // or with an enumerator filter.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* set = new (std::nothrow) InterfaceSet;
  if (!set) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  set->klass = *ClassGuid;
  const std::u16string classKey = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + guid_text(*ClassGuid);
  HKEY cls = nullptr;
  // A class with no key is not an error: the caller gets an empty set, and its first enumeration
  // ends with ERROR_NO_MORE_ITEMS.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classKey.c_str(), 0, KEY_READ, &cls) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      WCHAR name[400];
      // Must be set again on each turn, since RegEnumKeyExW replaces it with the length of the
      // name it returned.
      DWORD cch = ARRAYSIZE(name);
      if (RegEnumKeyExW(cls, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY ifc = nullptr;
      if (RegOpenKeyExW(cls, name, 0, KEY_READ, &ifc) != ERROR_SUCCESS) continue;
      std::u16string path;
      // An interface with no readable SymbolicLink is left out, as the path is all the set stores.
      // Control\Linked is consulted only when the caller asked for present devices.
      const bool keep = read_string(ifc, u"#", u"SymbolicLink", &path) && (!(Flags & DIGCF_PRESENT) || linked(ifc));
      RegCloseKey(ifc);
      if (keep) set->paths.push_back(path);
    }
    RegCloseKey(cls);
  }
  // Clears whatever error an earlier call left, so that a caller who checks the last error after
  // success does not see a stale one.
  SetLastError(NO_ERROR);
  return set;
}

// Callers count MemberIndex up from 0 until this fails with ERROR_NO_MORE_ITEMS. The filled
// structure is what SetupDiGetDeviceInterfaceDetailW needs to find the path.
EXTERN_C BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  InterfaceSet* set = set_of(DeviceInfoSet);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The set keeps no device elements, so a request limited to one device is refused.
  if (DeviceInfoData || !InterfaceClassGuid || !DeviceInterfaceData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // A class other than the set's own looks like an empty list, not a bad argument, so an
  // enumeration loop ends normally.
  if (memcmp(InterfaceClassGuid, &set->klass, sizeof(GUID)) != 0 || MemberIndex >= set->paths.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  DeviceInterfaceData->InterfaceClassGuid = set->klass;
  DeviceInterfaceData->Flags = SPINT_ACTIVE;
  // Stored one higher than the index so that 0 can mean a structure that was not filled: member 0
  // becomes 1, member 4 becomes 5.
  DeviceInterfaceData->Reserved = MemberIndex + 1;
  return TRUE;
}

// Meant to be called twice: first with no buffer and size 0, which sets RequiredSize and fails
// with ERROR_INSUFFICIENT_BUFFER, then with a buffer of that size.
EXTERN_C BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                      PSP_DEVINFO_DATA DeviceInfoData) {
  InterfaceSet* set = set_of(DeviceInfoSet);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
      DeviceInterfaceData->Reserved == 0 || DeviceInterfaceData->Reserved > set->paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Buffer and size must be given together or both left out.
  if ((DeviceInterfaceDetailData == nullptr) != (DeviceInterfaceDetailDataSize == 0)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Undoes the offset of one; the range check above guarantees a valid index.
  const std::u16string& path = set->paths[DeviceInterfaceData->Reserved - 1];
  // Counted from the start of DevicePath, not from the structure's padded size. A path of 10
  // characters needs 4 bytes for cbSize and 22 for the text with its terminator, 26 in all.
  const DWORD needed =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
  if (RequiredSize) *RequiredSize = needed;
  // cbSize states the fixed size of the structure, whatever the length of the buffer behind it.
  if (DeviceInterfaceDetailData && DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Also catches the call without a buffer, whose size is 0, so the copy below has a real
  // destination.
  if (DeviceInterfaceDetailDataSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(DeviceInterfaceDetailData->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  if (DeviceInfoData) {
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    // The interface's number in this set serves as its device instance, so it means nothing
    // outside the set.
    DeviceInfoData->DevInst = static_cast<DWORD>(DeviceInterfaceData->Reserved);
  }
  return TRUE;
}

// Ends the life of the set and of its paths; the handle must not be used afterwards.
EXTERN_C BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  InterfaceSet* set = set_of(DeviceInfoSet);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  set->magic = 0;
  delete set;
  return TRUE;
}
