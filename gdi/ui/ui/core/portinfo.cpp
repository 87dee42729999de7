// Discovery of the job's port: where the printer of a document is attached.
#include "portinfo.h"

#include <setupapi.h>
#include <strsafe.h>
#include <usbprint.h>
#include <winspool.h>
#include <ws2tcpip.h>

#include <cstring>
#include <new>

namespace {

constexpr const char16_t* kTcpPortsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
constexpr const char16_t* kLprPortsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports";
constexpr const char16_t* kWsdPortsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\WSD Port\\Ports";
constexpr const char16_t* kWsdDevicesKey = u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\";
constexpr const char16_t* kPrinterBusKey = u"SYSTEM\\CurrentControlSet\\Enum\\PrinterBusEnumerator\\UMB";
constexpr const char16_t* kIppPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\Internet Print Provider\\Ports";
constexpr const char16_t* kUsbClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\";
constexpr DWORD kMaxUsbInterfaces = 20;
constexpr DWORD kNetworkDevicePort = 9100;

// A string value of at most cch - 1 characters, always terminated; FALSE (and an empty text) when
// it is missing, not a string or longer.
bool ReadString(HKEY key, LPCWSTR name, LPWSTR out, DWORD cch) {
  out[0] = 0;
  DWORD type = 0, cb = cch * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &cb) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return false;
  }
  const DWORD chars = cb / sizeof(WCHAR);
  out[chars < cch ? chars : cch - 1] = 0;
  return true;
}

// The sub-key of a key whose name is exactly the port name (the registry itself ignores case).
bool OpenExactSubkey(LPCWSTR parentPath, LPCWSTR name, HKEY* out) {
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parentPath, 0, KEY_READ, &parent) != ERROR_SUCCESS) return false;
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    WCHAR sub[256];
    DWORD cch = ARRAYSIZE(sub);
    const LSTATUS rc = RegEnumKeyExW(parent, i, sub, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    if (wcscmp(sub, name) == 0) found = RegOpenKeyExW(parent, sub, 0, KEY_READ, out) == ERROR_SUCCESS;
  }
  RegCloseKey(parent);
  return found;
}

// The first IPv4 address a host name resolves to, dotted; FALSE when it does not resolve.
bool ResolveHost(LPCWSTR host, LPWSTR out, size_t cch) {
  out[0] = 0;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  PADDRINFOW result = nullptr;
  bool ok = false;
  if (GetAddrInfoW(host, nullptr, &hints, &result) == 0) {
    for (PADDRINFOW a = result; a && !ok; a = a->ai_next) {
      if (a->ai_family != AF_INET || !a->ai_addr || a->ai_addrlen < sizeof(SOCKADDR_IN)) continue;
      const auto* sin = reinterpret_cast<const SOCKADDR_IN*>(a->ai_addr);
      ok = SUCCEEDED(StringCchPrintfW(out, cch, u"%u.%u.%u.%u", sin->sin_addr.S_un.S_un_b.s_b1,
                                      sin->sin_addr.S_un.S_un_b.s_b2, sin->sin_addr.S_un.S_un_b.s_b3,
                                      sin->sin_addr.S_un.S_un_b.s_b4));
    }
    FreeAddrInfoW(result);
  }
  WSACleanup();
  if (!ok) out[0] = 0;
  return ok;
}

bool IsAddressLiteral(LPCWSTR text) {
  char ansi[260];
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr) <= 0) return false;
  BYTE v4[4], v6[16];
  return ParseIPv4Text(ansi, v4) || ParseIPv6Text(ansi, v6);
}

// The address of a host text: a literal as it stands, else the name resolved.
bool HostAddress(LPCWSTR host, LPWSTR out, size_t cch) {
  if (IsAddressLiteral(host)) return SUCCEEDED(StringCchCopyW(out, cch, host));
  return ResolveHost(host, out, cch);
}

void ReadPortNumberAndQueue(HKEY port, JobPortInfo* info) {
  DWORD value = 0, cb = sizeof value, type = 0;
  if (RegQueryValueExW(port, u"PortNumber", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) == ERROR_SUCCESS &&
      type == REG_DWORD && cb == sizeof value)
    info->portNumber = value;
  // The queue name is taken only when it fits 33 bytes.
  WCHAR queue[ARRAYSIZE(info->queue)] = {};
  cb = 33;
  if (RegQueryValueExW(port, u"Queue", nullptr, &type, reinterpret_cast<BYTE*>(queue), &cb) == ERROR_SUCCESS &&
      type == REG_SZ) {
    queue[ARRAYSIZE(queue) - 1] = 0;
    StringCchCopyW(info->queue, ARRAYSIZE(info->queue), queue);
  }
}

// A port of a network port monitor: the first of the three host values with more than one
// character. resolve: a host name is turned into its address (else kept as written).
bool ClassifyMonitorPort(JobPortInfo* info, LPCWSTR portsKey, LPCWSTR portName, const LPCWSTR (&values)[3],
                         bool resolve) {
  HKEY port = nullptr;
  if (!OpenExactSubkey(portsKey, portName, &port)) return false;
  bool hit = false;
  for (LPCWSTR name : values) {
    WCHAR host[260];
    if (!ReadString(port, name, host, ARRAYSIZE(host)) || wcslen(host) <= 1) continue;
    info->portType = JOB_PORT_NETWORK;
    if (resolve) HostAddress(host, info->address, ARRAYSIZE(info->address));
    else StringCchCopyW(info->address, ARRAYSIZE(info->address), host);
    hit = true;
    break;
  }
  if (hit) ReadPortNumberAndQueue(port, info);
  RegCloseKey(port);
  return hit;
}

// The device location of a WSD port on Windows 10 and later: the port's "Printer UUID" names the
// device node of the WSD provider.
bool WsdDeviceLocation(LPCWSTR portName, LPWSTR location, DWORD cch) {
  WCHAR portKey[600];
  if (FAILED(StringCchPrintfW(portKey, ARRAYSIZE(portKey), u"%s\\%s", kWsdPortsKey, portName))) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, portKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR uuid[128];
  const bool haveUuid = ReadString(key, u"Printer UUID", uuid, ARRAYSIZE(uuid));
  RegCloseKey(key);
  if (!haveUuid) return false;
  WCHAR deviceKey[600];
  if (FAILED(StringCchPrintfW(deviceKey, ARRAYSIZE(deviceKey), u"%surn:uuid:%s", kWsdDevicesKey, uuid))) return false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool haveLocation = ReadString(key, u"LocationInformation", location, cch);
  RegCloseKey(key);
  return haveLocation;
}

// The device location of a WSD port before Windows 10: the printer bus enumerator's first device
// whose key name contains the port name.
bool PrinterBusLocation(LPCWSTR portName, LPWSTR location, DWORD cch) {
  if (!portName[0]) return false;
  HKEY bus = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrinterBusKey, 0, KEY_READ, &bus) != ERROR_SUCCESS) return false;
  bool haveLocation = false;
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    DWORD cchName = ARRAYSIZE(name);
    const LONG r = RegEnumKeyExW(bus, i, name, &cchName, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA) continue;  // longer than any key name: no device's
    if (r != ERROR_SUCCESS) break;
    if (!wcsstr(name, portName)) continue;
    HKEY device = nullptr;
    if (RegOpenKeyExW(bus, name, 0, KEY_READ, &device) == ERROR_SUCCESS) {
      haveLocation = ReadString(device, u"LocationInformation", location, cch);
      RegCloseKey(device);
    }
    break;
  }
  RegCloseKey(bus);
  return haveLocation;
}

// A WSD port: the device's location ("http://host:port/...") gives the host.
bool ClassifyWsdPort(JobPortInfo* info, LPCWSTR portName) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  WCHAR location[260];
  const bool haveLocation = v.dwMajorVersion >= 10 ? WsdDeviceLocation(portName, location, ARRAYSIZE(location))
                                                   : PrinterBusLocation(portName, location, ARRAYSIZE(location));
  // The first seven characters are the scheme ("http://"); a shorter text names no host.
  if (!haveLocation || wcslen(location) < 8) return false;
  WCHAR host[260];
  StringCchCopyW(host, ARRAYSIZE(host), location + 7);
  if (WCHAR* colon = wcschr(host, u':')) *colon = 0;
  if (!host[0]) return false;
  WCHAR address[260];
  if (!HostAddress(host, address, ARRAYSIZE(address))) return false;
  info->portType = JOB_PORT_NETWORK_DEVICE;
  StringCchCopyW(info->address, ARRAYSIZE(info->address), address);
  info->portNumber = kNetworkDevicePort;
  return true;
}

bool ClassifyIppPort(JobPortInfo* info, LPCWSTR portName) {
  HKEY key = nullptr;
  if (!OpenExactSubkey(kIppPortsKey, portName, &key)) return false;
  RegCloseKey(key);
  info->portType = JOB_PORT_NETWORK;
  return true;
}

bool UsbPortNumber(LPCWSTR path, DWORD* port) {
  // The interface's key is named by its path with every "\\" turned into "#".
  WCHAR name[260];
  if (FAILED(StringCchCopyW(name, ARRAYSIZE(name), path))) return false;
  for (WCHAR* c = name; *c; ++c)
    if (*c == u'\\') *c = u'#';
  WCHAR key[600];
  if (FAILED(StringCchPrintfW(key, ARRAYSIZE(key), u"%s%s\\#\\Device Parameters", kUsbClassKey, name))) return false;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD value = 0, cb = sizeof value, type = 0;
  const LSTATUS rc = RegQueryValueExW(h, u"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || cb != sizeof value) return false;
  *port = value;
  return true;
}

bool ClassifyUsbPort(JobPortInfo* info, LPCWSTR portName) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool hit = false;
  for (DWORD index = 0; index < kMaxUsbInterfaces && !hit; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index, &data)) break;
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::unique_ptr<BYTE[]> raw(new (std::nothrow) BYTE[needed]());
    if (!raw) break;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(raw.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) continue;
    const size_t room = (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    const size_t len = wcsnlen(detail->DevicePath, room);
    if (len == room || len >= ARRAYSIZE(info->address)) continue;
    DWORD number = 0;
    if (!UsbPortNumber(detail->DevicePath, &number)) continue;
    WCHAR name[32];
    StringCchPrintfW(name, ARRAYSIZE(name), u"USB%.3d", static_cast<int>(number));
    if (wcscmp(name, portName) != 0) continue;
    info->portType = JOB_PORT_USB;
    StringCchCopyW(info->address, ARRAYSIZE(info->address), detail->DevicePath);
    hit = true;
  }
  SetupDiDestroyDeviceInfoList(set);
  return hit;
}

}  // namespace

std::unique_ptr<BYTE[]> ReadPrinterInfo2(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterW(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < sizeof(PRINTER_INFO_2W))
    return nullptr;
  std::unique_ptr<BYTE[]> buf(new (std::nothrow) BYTE[needed]());
  if (!buf || !GetPrinterW(hPrinter, 2, buf.get(), needed, &needed)) return nullptr;
  return buf;
}

BOOL GetPrinterNameOf(HANDLE hPrinter, LPWSTR pszName, size_t cch) {
  if (!pszName || !cch) return FALSE;
  pszName[0] = 0;
  auto raw = ReadPrinterInfo2(hPrinter);
  if (!raw) return FALSE;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(raw.get());
  if (!pi->pPrinterName) return FALSE;
  StringCchCopyNW(pszName, cch < 260 ? cch : 260, pi->pPrinterName, 259);
  return TRUE;
}

int GetJobPortInfo(JobPortInfo* info) {
  if (!info) return 0;
  auto raw = ReadPrinterInfo2(info->printer);
  if (!raw) return 0;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(raw.get());
  if (pi->pPrinterName) StringCchCopyNW(info->printerName, ARRAYSIZE(info->printerName), pi->pPrinterName, 259);
  WCHAR port[260] = {};
  if (pi->pPortName) StringCchCopyNW(port, ARRAYSIZE(port), pi->pPortName, 259);

  DWORD cch = ARRAYSIZE(info->computerName);
  if (!GetComputerNameW(info->computerName, &cch)) info->computerName[0] = 0;
  WCHAR user[257];
  cch = ARRAYSIZE(user);
  if (GetUserNameW(user, &cch) && wcslen(user) < ARRAYSIZE(info->userName))
    StringCchCopyW(info->userName, ARRAYSIZE(info->userName), user);
  else
    info->userName[0] = 0;
  ClassifyPrinterPort(info, port);
  return 1;
}

int ClassifyPrinterPort(JobPortInfo* info, LPCWSTR pszPortName) {
  if (!info) return 1;
  info->portType = JOB_PORT_UNKNOWN;
  info->address[0] = 0;
  if (!pszPortName) return 1;
  if (wcscmp(pszPortName, u"FILE:") == 0) {
    info->portType = JOB_PORT_FILE;
    return 1;
  }
  static const LPCWSTR kTcpValues[3] = {u"HostName", u"IPAddress", u"Server Name"};
  static const LPCWSTR kLprValues[3] = {u"Server Name", u"HostName", u"IPAddress"};
  if (ClassifyMonitorPort(info, kTcpPortsKey, pszPortName, kTcpValues, true)) return 1;
  if (ClassifyMonitorPort(info, kLprPortsKey, pszPortName, kLprValues, false)) return 1;
  if (ClassifyWsdPort(info, pszPortName)) return 1;
  if (ClassifyIppPort(info, pszPortName)) return 1;
  ClassifyUsbPort(info, pszPortName);
  return 1;
}

int ParseIPv4Text(const char* pszText, BYTE out[4]) {
  if (!pszText || !out) return 0;
  BYTE parts[4];
  const char* p = pszText;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != '.') return 0;
      ++p;
    }
    unsigned value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      if (++digits > 3) return 0;
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    if (digits == 0 || value > 255) return 0;
    parts[i] = static_cast<BYTE>(value);
  }
  if (*p != 0) return 0;
  std::memcpy(out, parts, sizeof parts);
  return 1;
}

int ParseIPv6Text(const char* pszText, BYTE out[16]) {
  if (!pszText || !out) return 0;
  WORD groups[8] = {};
  int count = 0, gap = -1;
  const char* p = pszText;
  if (*p == ':') {
    if (p[1] != ':') return 0;
    gap = 0;
    p += 2;
  }
  while (*p) {
    const char* start = p;
    unsigned value = 0;
    int digits = 0;
    for (;; ++p) {
      unsigned d;
      if (*p >= '0' && *p <= '9') d = static_cast<unsigned>(*p - '0');
      else if (*p >= 'a' && *p <= 'f') d = static_cast<unsigned>(*p - 'a' + 10);
      else if (*p >= 'A' && *p <= 'F') d = static_cast<unsigned>(*p - 'A' + 10);
      else break;
      if (++digits > 4) break;
      value = value * 16 + d;
    }
    if (*p == '.' || (digits > 4 && *p >= '0' && *p <= '9')) {
      // A dotted IPv4 tail fills the last four bytes and ends the text.
      BYTE v4[4];
      if (count > 6 || !ParseIPv4Text(start, v4)) return 0;
      groups[count++] = static_cast<WORD>(v4[0] << 8 | v4[1]);
      groups[count++] = static_cast<WORD>(v4[2] << 8 | v4[3]);
      p = start + std::strlen(start);
      break;
    }
    if (digits == 0 || digits > 4 || count == 8) return 0;
    groups[count++] = static_cast<WORD>(value);
    if (*p == 0) break;
    if (*p != ':') return 0;
    ++p;
    if (*p == ':') {
      if (gap >= 0) return 0;
      gap = count;
      ++p;
    } else if (*p == 0) {
      return 0;  // a single ":" at the end
    }
  }
  if (gap >= 0 ? count > 7 : count != 8) return 0;
  WORD full[8] = {};
  if (gap >= 0) {
    for (int i = 0; i < gap; ++i) full[i] = groups[i];
    const int tail = count - gap;
    for (int i = 0; i < tail; ++i) full[8 - tail + i] = groups[gap + i];
  } else {
    std::memcpy(full, groups, sizeof full);
  }
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<BYTE>(full[i] >> 8);
    out[2 * i + 1] = static_cast<BYTE>(full[i]);
  }
  return 1;
}
