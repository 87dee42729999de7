// Printer addresses: from the device records Windows keeps for WSD printers, from host names, and
// the tests of address texts; and the static-data queries.
#pragma once

#include <windows.h>

#include <string>

#include "statusblock.h"

BOOL FindUmbPrinterAddress(LPCWSTR portName, WCHAR (&address)[64], const _ITEMDATA* item);
BOOL FindIpBusPrinterAddress(LPCWSTR printerName, WCHAR (&location)[128]);
BOOL ReadPrinterPortLocation(LPCWSTR portName, WCHAR (&address)[64], LPCWSTR printerName);
BOOL FindWsdProviderAddress(LPCWSTR portName, WCHAR (&address)[64]);
// The host of a location text ("scheme://host:port/path", or a bare "host", "host:port", an IPv6
// address with or without brackets) into address: as it is when it is an address text, else
// resolved. Nothing is written when the text is neither a URL nor a bare host (a path, a free
// text), when there is no host, or when it does not resolve.
void ExtractHostFromLocation(LPCWSTR location, WCHAR (&address)[64]);

bool IsIpAddressText(const char* text);
bool IsIPv4Text(const char* text);
bool IsIPv6Text(const char* text);
// False only when the text's first dotted field is 255.
bool IsValidIpText(LPCWSTR text);

// The address for a network query: the text as it is when it is an address, else resolved; empty
// when it does not resolve.
void PrepareNetAddress(LPCWSTR address, char (&out)[64]);

namespace MultiLanCom {
// 1 when an address was written into out (50 bytes).
int GetHostIP(const char* name, char (&out)[50]);
// The static queries: true when the device answered into block.
bool GetUSBStaticStatus(HMODULE lib, StaticInfoBlock* block, LPCWSTR portName);
bool GetNetStaticStatus(HMODULE lib, StaticInfoBlock* block, LPCWSTR address);
}  // namespace MultiLanCom

// The device information the monitor's command shows: prefix (string 1126) and the firmware version
// the device gives, asked on its port (PortType 1, USB) or at its address (PortType 2, network)
// through a device library loaded for the call; "--" for a version the device did not give. Empty
// for other ports. It waits for the device: callers keep it off the window thread.
std::u16string DeviceInfoText(LPCWSTR prefix, int portType, LPCWSTR port);

// The USB device interface path of a printer port, the monitor's own form: any IPP-over-USB
// interface serves, and of several the last one enumerated wins.
BOOL GetPrinterDeviceName(LPCWSTR port, WCHAR (&path)[MAX_PATH]);
BOOL GetPrinterDeviceName_IPP(LPCWSTR port, WCHAR (&path)[MAX_PATH]);
