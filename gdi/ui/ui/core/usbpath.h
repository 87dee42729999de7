// The USB device behind a printer's port: the device interface path that device requests open,
// found by the port number the USB printing class driver records for each present interface.
#pragma once

#include <windows.h>

#define DEVICE_PATH_CCH 260
#define PORT_NAME_CCH 130

// The IPP-over-USB interface class {F2F40381-F46D-4E51-BCE7-62DE6CF2D098}.
extern const GUID GUID_DEVINTERFACE_IPP_OVER_USB;

// The path (DEVICE_PATH_CCH characters) of the present USB printing-class interface whose port
// number formats as the port name ("USB001"); FALSE with an empty path when none does.
BOOL GetPrinterDeviceName(LPCWSTR pszPort, LPWSTR pszPath);
// The same over the IPP-over-USB class, keeping only the first interface of a composite device.
BOOL GetPrinterDeviceName_IPP(LPCWSTR pszPort, LPWSTR pszPath);
// Whether any IPP-over-USB device is present on the computer.
BOOL IsSupportIPPOverUSB();

// The printer's port and driver names (PORT_NAME_CCH characters each, cut to 129).
BOOL GetPrinterPortAndDriver(HANDLE hPrinter, LPWSTR pszPort, LPWSTR pszDriver);

// Which lookup the process's device requests use (set by the device settings page).
void SetIppOverUsbFlag(BOOL value);
BOOL GetIppOverUsbFlag();

// The device path of a printer: empty (FALSE) unless its port name begins with "USB" and a
// present interface carries that port.
BOOL GetPrinterDevicePath(HANDLE hPrinter, LPWSTR pszPath);
