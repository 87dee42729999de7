// Lookup of a printer's USB device interface.
#include "usbpath.h"

#include <setupapi.h>
#include <strsafe.h>
#include <usbprint.h>
#include <winspool.h>

#include <atomic>
#include <cstring>
#include <new>

#include "lengthvalue.h"

const GUID GUID_DEVINTERFACE_IPP_OVER_USB = {0xF2F40381, 0xF46D, 0x4E51, {0xBC, 0xE7, 0x62, 0xDE, 0x6C, 0xF2, 0xD0, 0x98}};

namespace {

std::atomic<bool> g_ippOverUsb{false};

void GuidText(const GUID& g, WCHAR (&out)[40]) {
  StringCchPrintfW(out, ARRAYSIZE(out), u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                   static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                   g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The port number the class driver recorded for an interface, read from its device parameters.
bool ReadPortNumber(const GUID& klass, LPCWSTR devicePath, DWORD* port) {
  WCHAR keyText[DEVICE_PATH_CCH];
  StringCchCopyW(keyText, ARRAYSIZE(keyText), devicePath);
  for (WCHAR* c = keyText; *c; ++c)
    if (*c == u'\\') *c = u'#';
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

BOOL Lookup(const GUID& klass, bool ipp, LPCWSTR pszPort, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  if (!pszPort) return FALSE;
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
    const LPCWSTR path = detail->DevicePath;
    const size_t len = wcsnlen(path, (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR));
    bool skip = false;
    if (ipp) {
      char text[DEVICE_PATH_CCH * 3];
      if (WideCharToMultiByte(CP_UTF8, 0, path, -1, text, sizeof text, nullptr, nullptr) > 0) DebugPrintA("%s\n", text);
      // Of a composite device only the first interface (MI_00) serves; a path whose enumerator
      // has eight letters ("\\?\xxxxxxxx#vid_nnnn&...") names such an interface.
      if (!wcsstr(path, u"MI_00") && len > 21 && path[21] == u'&') {
        DebugPrintA("functionClassDeviceData->DevicePath No MI_00 continue\n");
        skip = true;
      }
    }
    WCHAR keyText[DEVICE_PATH_CCH];
    StringCchCopyW(keyText, ARRAYSIZE(keyText), path);
    for (WCHAR* c = keyText; *c; ++c)
      if (*c == u'\\') *c = u'#';
    // IEEE 1284.4 sub-interfaces carry the port number too but take no requests.
    if (wcsstr(keyText, u"#dot4#")) skip = true;
    DWORD port = 0;
    if (!skip && ReadPortNumber(klass, path, &port)) {
      WCHAR name[32];
      StringCchPrintfW(name, ARRAYSIZE(name), u"USB%03d", static_cast<int>(port));
      if (lstrcmpiW(name, pszPort) == 0) {
        StringCchCopyW(pszPath, DEVICE_PATH_CCH, path);
        if (ipp) DebugPrintA("GetPrinterDeviceName_IPP bIPPFalg is TRUE\n");
        ::operator delete(detail);
        break;
      }
    }
    ::operator delete(detail);
  }
  SetupDiDestroyDeviceInfoList(set);
  return pszPath[0] != 0;
}

}  // namespace

BOOL GetPrinterDeviceName(LPCWSTR pszPort, LPWSTR pszPath) {
  return Lookup(GUID_DEVINTERFACE_USBPRINT, false, pszPort, pszPath);
}

BOOL GetPrinterDeviceName_IPP(LPCWSTR pszPort, LPWSTR pszPath) {
  return Lookup(GUID_DEVINTERFACE_IPP_OVER_USB, true, pszPort, pszPath);
}

BOOL IsSupportIPPOverUSB() {
  DebugPrintA("IsSupportIPPOverUSB -->in\n");
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IPP_OVER_USB, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return FALSE;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  const BOOL found = SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IPP_OVER_USB, 0, &data);
  DebugPrintA(found ? "IsSupportIPPOverUSB ON\n" : "IsSupportIPPOverUSB OFF\n");
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

BOOL GetPrinterPortAndDriver(HANDLE hPrinter, LPWSTR pszPort, LPWSTR pszDriver) {
  if (pszPort) pszPort[0] = 0;
  if (pszDriver) pszDriver[0] = 0;
  DWORD needed = 0;
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  BYTE* buf = new (std::nothrow) BYTE[needed];
  if (!buf) return FALSE;
  BOOL ok = GetPrinterW(hPrinter, 2, buf, needed, &needed);
  if (ok) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf);
    if (pszPort && info->pPortName) StringCchCopyNW(pszPort, PORT_NAME_CCH, info->pPortName, PORT_NAME_CCH - 1);
    if (pszDriver && info->pDriverName)
      StringCchCopyNW(pszDriver, PORT_NAME_CCH, info->pDriverName, PORT_NAME_CCH - 1);
  }
  delete[] buf;
  return ok;
}

void SetIppOverUsbFlag(BOOL value) { g_ippOverUsb.store(value != FALSE); }
BOOL GetIppOverUsbFlag() { return g_ippOverUsb.load() ? TRUE : FALSE; }

BOOL GetPrinterDevicePath(HANDLE hPrinter, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  WCHAR port[PORT_NAME_CCH];
  if (!GetPrinterPortAndDriver(hPrinter, port, nullptr)) return FALSE;
  if (wcsncmp(port, u"USB", 3) != 0) return FALSE;
  return GetIppOverUsbFlag() ? GetPrinterDeviceName_IPP(port, pszPath) : GetPrinterDeviceName(port, pszPath);
}
