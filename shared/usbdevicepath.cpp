// Lookup of a printer port's USB device interface.
#include "usbdevicepath.h"

#include <setupapi.h>
#include <strsafe.h>

#include <cstddef>
#include <new>

namespace {

constexpr size_t kPathChars = 260;

void GuidText(const GUID& g, WCHAR (&out)[40]) {
  StringCchPrintfW(out, ARRAYSIZE(out), u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                   static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                   g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The port number the class driver recorded for an interface, read from its device parameters.
bool ReadPortNumber(const GUID& klass, LPCWSTR keyText, DWORD* port) {
  WCHAR guid[40];
  GuidText(klass, guid);
  WCHAR key[600];
  if (FAILED(StringCchPrintfW(key, ARRAYSIZE(key), u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\%s\\%s\\#\\Device Parameters",
                              guid, keyText)))
    return false;
  // Only the value is read: the key is opened for reading, never created.
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD value = 0, cb = sizeof value, type = 0;
  const LSTATUS rc = RegQueryValueExW(hKey, u"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS || cb != sizeof value) return false;
  *port = value;
  return true;
}

void Trace(const UsbLookupRules& rules, const char* line) {
  if (rules.trace) rules.trace(line);
}

}  // namespace

BOOL FindUsbInterfacePath(const GUID& klass, const UsbLookupRules& rules, LPCWSTR port, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  if (!port) return FALSE;
  HDEVINFO set = SetupDiGetClassDevsW(&klass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return FALSE;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &klass, index, &data)) break;
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) break;
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(::operator new(needed, std::nothrow));
    if (!detail) break;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) {
      ::operator delete(detail);
      break;
    }
    const LPCWSTR devicePath = detail->DevicePath;
    const size_t len =
        wcsnlen(devicePath, (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR));
    bool skip = false;
    if (rules.firstInterfaceOnly) {
      char text[kPathChars * 3];
      if (WideCharToMultiByte(CP_UTF8, 0, devicePath, -1, text, sizeof text - 1, nullptr, nullptr) > 0) {
        StringCchCatA(text, sizeof text, "\n");
        Trace(rules, text);
      }
      // Of a composite device only the first interface (MI_00) serves; a path whose enumerator
      // has eight letters ("\\?\xxxxxxxx#vid_nnnn&...") names such an interface.
      if (!wcsstr(devicePath, u"MI_00") && len > 21 && devicePath[21] == u'&') {
        Trace(rules, "functionClassDeviceData->DevicePath No MI_00 continue\n");
        skip = true;
      }
    }
    WCHAR keyText[kPathChars];
    StringCchCopyW(keyText, ARRAYSIZE(keyText), devicePath);
    for (WCHAR* c = keyText; *c; ++c)
      if (*c == u'\\') *c = u'#';
    // IEEE 1284.4 sub-interfaces carry the port number too but take no requests.
    if (wcsstr(keyText, u"#dot4#")) skip = true;
    DWORD number = 0;
    bool matched = false;
    if (!skip && ReadPortNumber(klass, keyText, &number)) {
      WCHAR name[32];
      StringCchPrintfW(name, ARRAYSIZE(name), u"USB%03d", static_cast<int>(number));
      if (lstrcmpiW(name, port) == 0) {
        StringCchCopyW(path, kPathChars, devicePath);
        matched = true;
      }
    }
    ::operator delete(detail);
    if (matched && !rules.lastMatchWins) break;
  }
  SetupDiDestroyDeviceInfoList(set);
  return path[0] != 0;
}
