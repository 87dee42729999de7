// Printer addresses: WSD device records in the registry, host names, address texts; the static
// queries of the device-communication library.
#include "multilancom.h"

#include <strsafe.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <string>

#include "printtrace.h"
#include "querystatus.h"

namespace {

// A string value read into 256 bytes, ended within them.
bool ReadValue(HKEY key, LPCWSTR name, WCHAR (&out)[128]) {
  DWORD type = 0, cb = sizeof out;
  WCHAR buf[128] = {};
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  buf[std::min<DWORD>(cb / sizeof(WCHAR), ARRAYSIZE(buf) - 1)] = 0;
  StringCchCopyW(out, ARRAYSIZE(out), buf);
  return true;
}

bool ReadSubkeyValue(HKEY parent, LPCWSTR subkey, LPCWSTR name, WCHAR (&out)[128]) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool ok = ReadValue(key, name, out);
  RegCloseKey(key);
  return ok;
}

// Calls visit(subkey name) for each subkey of HKLM\path until it returns true; false when the key
// cannot be opened or nothing was taken.
template <typename Visit>
bool ForEachSubkey(LPCWSTR path, HKEY* opened, Visit visit) {
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, opened) != ERROR_SUCCESS) return false;
  bool taken = false;
  WCHAR name[1024];
  for (DWORD i = 0; !taken && RegEnumKeyW(*opened, i, name, ARRAYSIZE(name)) == ERROR_SUCCESS; ++i) taken = visit(name);
  RegCloseKey(*opened);
  return taken;
}

std::string Ansi(LPCWSTR text) {
  char buf[260] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, buf, sizeof buf - 1, nullptr, nullptr);
  return buf;
}

}  // namespace

// ---- address texts ----------------------------------------------------------------------------

bool IsIPv4Text(const char* text) {
  if (!text) return false;
  int dots = 0, digits = 0, value = 0;
  for (const char* p = text;; ++p) {
    if (*p == '.' || *p == 0) {
      if (digits == 0 || value > 255) return false;
      if (*p == 0) break;
      ++dots;
      digits = value = 0;
    } else if (*p >= '0' && *p <= '9') {
      if (++digits > 3) return false;
      value = value * 10 + (*p - '0');
    } else {
      return false;
    }
  }
  return dots == 3;
}

bool IsIPv6Text(const char* text) {
  BYTE bytes[16];
  return text && inet_pton(AF_INET6, text, bytes) == 1;
}

bool IsIpAddressText(const char* text) {
  if (!text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') return IsIPv4Text(text);
    if (*p == ':') return IsIPv6Text(text);
  }
  return false;
}

bool IsValidIpText(LPCWSTR text) {
  WCHAR first[64] = {};
  if (text) StringCchCopyNW(first, ARRAYSIZE(first), text, 63);
  if (WCHAR* dot = wcschr(first, u'.')) *dot = 0;
  long long value = 0;
  for (const WCHAR* p = first; *p >= u'0' && *p <= u'9' && value <= 255; ++p) value = value * 10 + (*p - u'0');
  return value != 255;
}

// ---- host names -------------------------------------------------------------------------------

int MultiLanCom::GetHostIP(const char* name, char (&out)[50]) {
  if (!name || !*name) return 0;
  WSADATA data;
  if (const int rc = WSAStartup(0x0202, &data)) {
    PrintTrace(kTraceFailure, "WSAStartup failed: %d\n", rc);
    return 0;
  }
  hostent* host = nullptr;
  const char c = name[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    host = gethostbyname(name);
  } else {
    const ULONG addr = inet_addr(name);
    if (addr == INADDR_NONE) return 0;
    host = gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
  }
  if (!host || !host->h_addr_list || !host->h_addr_list[0]) {
    // No address is no address, whatever the error code says.
    PrintTrace(kTraceFailure, "GetHostIP failed: %d\n", WSAGetLastError());
    return 0;
  }
  in_addr a;
  memcpy(&a, host->h_addr_list[0], 4);
  StringCchPrintfA(out, sizeof out, "%s", inet_ntoa(a));
  return 1;
}

void PrepareNetAddress(LPCWSTR address, char (&out)[64]) {
  memset(out, 0, sizeof out);
  char text[64] = {};
  if (address) WideCharToMultiByte(CP_ACP, 0, address, -1, text, sizeof text - 1, nullptr, nullptr);
  if (IsIpAddressText(text)) {
    StringCchCopyA(out, sizeof out, text);
    return;
  }
  char resolved[50] = {};
  if (MultiLanCom::GetHostIP(text, resolved)) {
    StringCchCopyA(out, sizeof out, resolved);
    return;
  }
  PrintTrace(kTraceFailure, "SM CAll pGetSocketDynamicData() get ip fail, %s\xEF\xBC\x8C%d \n", text, __LINE__);
}

// ---- locations --------------------------------------------------------------------------------

namespace {

// A URL's scheme: a letter, then letters, digits, "+", "-" or ".".
bool IsScheme(std::u16string_view text) {
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (text.empty() || !letter(text[0])) return false;
  for (char16_t c : text)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  return true;
}

bool IsDigits(std::u16string_view text) {
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A host name or IPv4 text: letters, digits, "-", "_" and ".".
bool IsHostName(std::u16string_view text) {
  for (char16_t c : text)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
          c == u'_' || c == u'.'))
      return false;
  return !text.empty();
}

bool IsIPv6Host(const std::u16string& text) {
  if (text.empty() || text.size() >= 64 || text.find_first_not_of(u"0123456789abcdefABCDEF:.") != std::u16string::npos)
    return false;
  return IsIPv6Text(Ansi(text.c_str()).c_str());
}

// The host of an authority ("host", "host:port", "[v6]", "[v6]:port") or, outside a URL, of a bare
// IPv6 address; empty when the text is none of these. In a URL an IPv6 address stands in
// brackets: without them its last group cannot be told from a port ("::1:5357").
std::u16string HostOfAuthority(const std::u16string& text, bool inUrl) {
  if (!text.empty() && text[0] == u'[') {
    const size_t close = text.find(u']');
    if (close == std::u16string::npos) return {};
    const std::u16string rest = text.substr(close + 1);
    if (!rest.empty() && (rest[0] != u':' || !IsDigits(std::u16string_view(rest).substr(1)))) return {};
    const std::u16string host = text.substr(1, close - 1);
    return IsIPv6Host(host) ? host : std::u16string();
  }
  if (std::count(text.begin(), text.end(), u':') >= 2) return !inUrl && IsIPv6Host(text) ? text : std::u16string();
  const size_t colon = text.find(u':');
  if (colon != std::u16string::npos && !IsDigits(std::u16string_view(text).substr(colon + 1))) return {};
  const std::u16string host = text.substr(0, colon);
  return IsHostName(host) ? host : std::u16string();
}

}  // namespace

void ExtractHostFromLocation(LPCWSTR location, WCHAR (&address)[64]) {
  if (!location) return;
  std::u16string text(location);
  const size_t slashes = text.find(u"//");
  const bool url = slashes != std::u16string::npos;
  if (url) {
    // A URL: "scheme://" or "//", then the authority up to a path, query or fragment, without its
    // user part.
    if (slashes > 0 && (text[slashes - 1] != u':' || !IsScheme(std::u16string_view(text).substr(0, slashes - 1))))
      return;
    std::u16string authority = text.substr(slashes + 2);
    authority = authority.substr(0, authority.find_first_of(u"/?#"));
    const size_t at = authority.rfind(u'@');
    if (at != std::u16string::npos) authority.erase(0, at + 1);
    text = authority;
  }
  // Without a scheme only a bare host (with or without port) counts: a path, a free text or
  // anything else names no host.
  const std::u16string host = HostOfAuthority(text, url);
  if (host.empty() || host.size() >= ARRAYSIZE(address)) return;
  if (IsValidIpText(host.c_str())) {
    StringCchCopyW(address, ARRAYSIZE(address), host.c_str());
    return;
  }
  char resolved[50] = {};
  if (MultiLanCom::GetHostIP(Ansi(host.c_str()).c_str(), resolved))
    MultiByteToWideChar(CP_ACP, 0, resolved, -1, address, ARRAYSIZE(address) - 1);
}

BOOL FindIpBusPrinterAddress(LPCWSTR printerName, WCHAR (&location)[128]) {
  if (!printerName || !printerName[0]) return FALSE;
  HKEY root = nullptr;
  return ForEachSubkey(u"SYSTEM\\ControlSet001\\Enum\\IPBusEnumRoot\\UMB", &root, [&](LPCWSTR sub) {
    WCHAR friendly[128];
    if (!ReadSubkeyValue(root, sub, u"FriendlyName", friendly) || wcscmp(friendly, printerName) != 0) return false;
    ReadSubkeyValue(root, sub, u"LocationInformation", location);
    return true;
  });
}

BOOL FindUmbPrinterAddress(LPCWSTR portName, WCHAR (&address)[64], const _ITEMDATA* item) {
  if (!portName || !portName[0]) return FALSE;
  WCHAR location[128] = {};
  bool found = false;
  HKEY root = nullptr;
  ForEachSubkey(u"SYSTEM\\ControlSet001\\Enum\\PrinterBusEnumerator\\UMB", &root, [&](LPCWSTR sub) {
    if (!wcsstr(sub, portName)) return false;
    found = true;
    if (!ReadSubkeyValue(root, sub, u"LocationInformation", location) && item)
      FindIpBusPrinterAddress(item->szPrinterName, location);
    return true;
  });
  if (!found) return FALSE;
  ExtractHostFromLocation(location, address);
  return address[0] != 0;
}

BOOL FindWsdProviderAddress(LPCWSTR portName, WCHAR (&address)[64]) {
  if (!portName || !portName[0]) return FALSE;
  WCHAR container[128] = {};
  HKEY root = nullptr;
  ForEachSubkey(u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\PRINTENUM", &root, [&](LPCWSTR sub) {
    return wcsstr(sub, portName) && ReadSubkeyValue(root, sub, u"ContainerID", container);
  });
  const std::u16string id(container);
  const size_t open = id.find(u'{'), close = id.find(u'}');
  if (open == std::u16string::npos || close == std::u16string::npos || close < open) return FALSE;
  const std::u16string urn = u"urn:uuid:" + id.substr(open + 1, close - open - 1);
  WCHAR location[128] = {};
  ForEachSubkey(u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider", &root, [&](LPCWSTR sub) {
    return wcsstr(sub, urn.c_str()) && ReadSubkeyValue(root, sub, u"LocationInformation", location);
  });
  ExtractHostFromLocation(location, address);
  return address[0] != 0;
}

BOOL ReadPrinterPortLocation(LPCWSTR portName, WCHAR (&address)[64], LPCWSTR printerName) {
  if (!portName || !portName[0]) return FALSE;
  const bool wow = GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process") != nullptr;
  const LPCWSTR path = wow ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"
                           : u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
  WCHAR location[128] = {};
  HKEY root = nullptr;
  ForEachSubkey(path, &root, [&](LPCWSTR sub) {
    WCHAR port[128];
    if (!wcsstr(sub, printerName ? printerName : u"") || !ReadSubkeyValue(root, sub, u"Port", port) ||
        wcscmp(port, portName) != 0)
      return false;
    ReadSubkeyValue(root, sub, u"Location", location);
    return true;
  });
  ExtractHostFromLocation(location, address);
  if (!address[0]) return FindWsdProviderAddress(portName, address);
  return TRUE;
}

// ---- static queries ---------------------------------------------------------------------------

bool MultiLanCom::GetUSBStaticStatus(HMODULE lib, StaticInfoBlock* block, LPCWSTR portName) {
  const std::string port = Ansi(portName);
  if (!lib) {
    PrintTrace(kTraceFailure, "GetUSBStaticStatus-----tvcomtl.dll load failed");
    return false;
  }
  auto query = reinterpret_cast<PFN_tl_usb_query>(GetProcAddress(lib, "tl_usb_get_static_data"));
  if (!query) {
    PrintTrace(kTraceFailure, "tl_usb_get_static_data failed");
    return false;
  }
  const int rc = query(port.c_str(), 0, 30000, reinterpret_cast<unsigned char*>(block), sizeof *block, 0);
  PrintTrace(kTraceCourse, "tl_usb_get_static_data : %d", rc);
  return rc == 0;
}

bool MultiLanCom::GetNetStaticStatus(HMODULE lib, StaticInfoBlock* block, LPCWSTR address) {
  char host[64];
  PrepareNetAddress(address, host);
  if (!lib) {
    PrintTrace(kTraceFailure, "GetNetStaticStatus-----tvcomtl.dll load failed");
    return false;
  }
  if (!host[0]) return false;  // an address that did not resolve is not asked
  auto query =
      reinterpret_cast<PFN_tl_socket_query>(GetProcAddress(lib, "tl_socket_get_static_data_with_authentication"));
  if (!query) return false;
  const int rc = query(host, 8000, reinterpret_cast<unsigned char*>(block), sizeof *block, 0);
  if (rc != 0) PrintTrace(kTraceFailure, "tl_socket_get_static_data_with_authentication error: %d\n", rc);
  return rc == 0;
}

std::u16string DeviceInfoText(LPCWSTR prefix, int portType, LPCWSTR port) {
  if (portType != 1 && portType != 2) return {};
  HMODULE lib = LoadComLib();
  StaticInfoBlock block{};
  const bool answered = portType == 1 ? MultiLanCom::GetUSBStaticStatus(lib, &block, port)
                                      : MultiLanCom::GetNetStaticStatus(lib, &block, port);
  if (lib) FreeLibrary(lib);
  WCHAR text[256] = {};
  if (answered)
    StringCchPrintfW(text, ARRAYSIZE(text), u"%s%d.%d.%d.%d", prefix ? prefix : u"", block.byVersion[0],
                     block.byVersion[1], block.byVersion[2], block.byVersion[3]);
  else
    StringCchPrintfW(text, ARRAYSIZE(text), u"%s--", prefix ? prefix : u"");
  return text;
}
