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
#include "usbdevicepath.h"

const GUID GUID_DEVINTERFACE_IPP_OVER_USB = kIppOverUsbClass;

namespace {

std::atomic<bool> g_ippOverUsb{false};

void TraceLine(const char* line) { DebugPrintA("%s", line); }

}  // namespace

BOOL GetPrinterDeviceName(LPCWSTR pszPort, LPWSTR pszPath) {
  return FindUsbInterfacePath(GUID_DEVINTERFACE_USBPRINT, UsbLookupRules{}, pszPort, pszPath);
}

BOOL GetPrinterDeviceName_IPP(LPCWSTR pszPort, LPWSTR pszPath) {
  UsbLookupRules rules;
  rules.firstInterfaceOnly = true;
  rules.trace = TraceLine;
  const BOOL found = FindUsbInterfacePath(GUID_DEVINTERFACE_IPP_OVER_USB, rules, pszPort, pszPath);
  if (found) DebugPrintA("GetPrinterDeviceName_IPP bIPPFalg is TRUE\n");
  return found;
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
