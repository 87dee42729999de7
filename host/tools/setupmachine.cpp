// Sets up the printer of an installed system in the machine root named by WINPLAT_ROOT, through
// the spooler's own functions, as the printer's installer does on Windows: the USB port monitor
// (which registers the port the simulated printer is attached to), the print processor that the
// driver sets for its printers, the printer driver's record, and the printer on that port (added
// with the spooler's own processor; the driver's printer event then switches it); and it records
// the printer's USB printing-class interface, as Windows does when the device is plugged in, and the
// driver package's setup information file as Windows' driver store publishes it (oem<N>.inf in the
// INF folder, where the driver's About page finds its version). It also does what the scanner's setup and Windows
// leave behind for the push-scan tool: the still-image service running, the model's INI file in the
// Windows folder, the scanner attached as a still-image USB device, and the all-users start menu's
// programs folder under "Shell Folders". The files themselves are staged beforehand.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winspool.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include "driverpackage.h"
#include "printproc.h"
#include "simnetprinter.h"
#include "simprinter.h"
#include "stisvc.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

constexpr const char16_t* kPrinterName = u"Tavrel RC8800 Series";
constexpr const char16_t* kDriverName = u"Tavrel RC8800 Series";
constexpr const char16_t* kDriverFile = u"RC8800drv.dll";
constexpr const char16_t* kConfigFile = u"rc8800UI.dll";

// The scanner of the set-up machine and its model INI file ("VL7700.ini" in the Windows folder),
// with the keys of the data source's plain model (the companion files' prefix, names, the version
// of its settings files, its registry key and settings folders) and those the push-scan tool
// reads: the prefix, the push names, the USB vendor id and each push name's product ids (decimal),
// and the display name of each product id ("0x" and four lower-case hexadecimal digits); and, in
// the section of each interface language shipped, the two legal lines of the About box. The
// wireless model shares the file.
constexpr unsigned kScannerPort = 0;
constexpr uint16_t kScannerVendor = 0x2E8A;
constexpr uint16_t kScannerProduct = 0x1A2B;

struct IniEntry {
  const char16_t* section;
  const char16_t* key;
  const char16_t* value;
};
constexpr IniEntry kModelIni[] = {
    {u"TWAIN", u"File Prefix", u"VL7700"},
    {u"TWAIN", u"Product Name(VL7700)", u"VELORN VL7700"},
    {u"TWAIN", u"Manufacturer", u"VELORN"},
    {u"TWAIN", u"Version", u"1.0.0.1"},
    {u"TWAIN", u"Registry", u"SOFTWARE\\VELORN\\VL7700"},
    {u"TWAIN", u"Setting Folder", u"\\VELORN"},
    {u"TWAIN", u"Setting Path", u"\\VELORN\\VL7700\\"},
    {u"PushScan", u"push1", u"VL7700"},
    {u"PushScan", u"push2", u"VL7700W"},
    {u"LLD", u"vid", u"11914"},            // 0x2E8A
    {u"LLD", u"pid1(VL7700)", u"6699"},    // 0x1A2B
    {u"LLD", u"pid1(VL7700W)", u"6700"},   // 0x1A2C
    {u"Supported Devices", u"0x1a2b", u"VELORN VL7700 Series"},
    {u"Supported Devices", u"0x1a2c", u"VELORN VL7700W Series"},
    {u"English", u"Copyright", u"Copyright (C) 2026 VELORN"},
    {u"English", u"Right", u"All rights reserved."},
    {u"French", u"Copyright", u"Copyright (C) 2026 VELORN"},
    {u"French", u"Right", u"Tous droits réservés."},
    {u"Arabic", u"Copyright", u"حقوق النشر (C) 2026 VELORN"},
    {u"Arabic", u"Right", u"جميع الحقوق محفوظة."},
};
constexpr const char16_t* kModelIniFile = u"C:\\Windows\\VL7700.ini";

// Publishes the driver package's setup information file as Windows' driver store does: unchanged,
// as oem<N>.inf in the Windows directory's INF folder with the lowest N that no file there has. A
// package that is published already keeps its file.
bool PublishDriverPackage() {
  const std::string text = std::string(driverpackage::kInfHead) + driverpackage::kDate + "," +
                           driverpackage::kVersion + driverpackage::kInfTail;
  WCHAR windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::u16string folder = std::u16string(windows) + u"\\INF";
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  for (unsigned n = 0; n < 10000; ++n) {
    std::u16string name = folder + u"\\oem";
    for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
    name += u".inf";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_EXISTS) return false;
      // Taken: by this package already, or by another one.
      HANDLE existing = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
      if (existing == INVALID_HANDLE_VALUE) continue;
      std::string held(text.size() + 1, '\0');
      DWORD read = 0;
      const BOOL ok = ReadFile(existing, held.data(), static_cast<DWORD>(held.size()), &read, nullptr);
      CloseHandle(existing);
      if (ok && read == text.size() && held.compare(0, read, text) == 0) return true;
      continue;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
    CloseHandle(file);
    if (ok && written == text.size()) return true;
    DeleteFileW(name.c_str());
    SetLastError(error);
    return false;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

int report(const char* step) {
  std::fprintf(stderr, "setupmachine: %s failed (error %u)\n", step, static_cast<unsigned>(GetLastError()));
  return 1;
}

// Values of the scanner's installation under the model's registry key, as its setup writes them.
int RecordScannerValues(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values, const char* step) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VELORN\\VL7700", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr);
  for (const auto& [name, value] : values)
    if (rc == ERROR_SUCCESS)
      rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>((winplat::wlen(value) + 1) * sizeof(WCHAR)));
  if (key) RegCloseKey(key);
  SetLastError(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS ? 0 : report(step);
}

// The scanner's setup for a network scanner: it records the address the source then takes as
// its port (IP, and IP TIME, when it was installed).
int RecordNetworkScanner(const char16_t* address) {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  WCHAR stamp[32] = {};
  wsprintfW(stamp, u"%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  return RecordScannerValues({{u"IP", address}, {u"IP TIME", stamp}}, "recording the network scanner");
}

}  // namespace

int main() {
  // On a set-up machine, "--scanner-address ADDRESS": the scanner's network installation only;
  // "--scanner-language NAME": the interface language its installation chose ("English",
  // "French", "Arabic"), which the scan window takes its texts and layout from.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc == 3 && lstrcmpW(argv[1], u"--scanner-address") == 0) {
    const int result = RecordNetworkScanner(argv[2]);
    LocalFree(argv);
    return result;
  }
  if (argv && argc == 3 && lstrcmpW(argv[1], u"--scanner-language") == 0) {
    const int result = RecordScannerValues({{u"Language", argv[2]}}, "recording the scanner's language");
    LocalFree(argv);
    return result;
  }
  if (argv) LocalFree(argv);
  std::u16string monitor = simprinter::kMonitorName, environment = u"Windows x64", dll = simprinter::kMonitorDll;
  MONITOR_INFO_2W mon{monitor.data(), environment.data(), dll.data()};
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mon)) && GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
    return report("AddMonitor");
  // Windows' own network port monitors, which every machine has: the simulated network printer's
  // stand-ins, with no port until one is set up.
  const std::pair<const char16_t*, const char16_t*> network[] = {
      {simnetprinter::kTcpMonitorName, simnetprinter::kTcpMonitorDll},
      {simnetprinter::kWsdMonitorName, simnetprinter::kWsdMonitorDll}};
  for (const auto& [monitorName, monitorDll] : network) {
    std::u16string name = monitorName, file = monitorDll;
    MONITOR_INFO_2W info{name.data(), environment.data(), file.data()};
    if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) && GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
      return report("AddMonitor (network)");
  }

  if (LONG rc = simprinter::stage_usb_interface(u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}",
                                                 simprinter::usb_interface_path(), simprinter::usb_port_number())) {
    SetLastError(static_cast<DWORD>(rc));
    return report("recording the USB interface");
  }
  const std::string providers = std::string(simprinter::kDeviceProviderPath) + ";" + stisvc::kDeviceProviderPath;
  if (!winplat::set_root_setting(simprinter::kDeviceProvidersSetting, providers))
    return report("naming the device providers");

  // The processor's DLL is staged in the print-processor directory beforehand.
  std::u16string processor_name = simprintproc::kProcessorName, processor_dll = simprintproc::kProcessorDll;
  if (!AddPrintProcessorW(nullptr, environment.data(), processor_dll.data(), processor_name.data()) &&
      GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED)
    return report("AddPrintProcessor");

  std::u16string driver = kDriverName, driver_file = kDriverFile, config = kConfigFile, raw = u"RAW";
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = driver.data();
  di.pEnvironment = environment.data();
  di.pDriverPath = driver_file.data();
  // The graphics DLL carries its own data: it is the driver's data file too.
  di.pDataFile = driver_file.data();
  di.pConfigFile = config.data();
  di.pDefaultDataType = raw.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) return report("AddPrinterDriver");
  if (!PublishDriverPackage()) return report("publishing the driver package");

  std::u16string printer = kPrinterName, port = simprinter::kDefaultPort, processor = u"winprint";
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = printer.data();
  pi.pPortName = port.data();
  pi.pDriverName = driver.data();
  pi.pPrintProcessor = processor.data();
  pi.pDatatype = raw.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT;
  pi.Priority = 1;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (!h) {
    if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return report("AddPrinter");
  } else {
    ClosePrinter(h);
  }

  // The hosts file of a fresh Windows machine: the names it resolves without a network.
  CreateDirectoryW(u"C:\\Windows\\System32\\drivers", nullptr);
  CreateDirectoryW(u"C:\\Windows\\System32\\drivers\\etc", nullptr);
  HANDLE hosts = CreateFileW(u"C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hosts != INVALID_HANDLE_VALUE) {
    static const char kHosts[] = "# Names of this machine.\r\n127.0.0.1       localhost\r\n::1             localhost\r\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(hosts, kHosts, sizeof kHosts - 1, &written, nullptr);
    CloseHandle(hosts);
    if (!ok) return report("writing the hosts file");
  }

  // The still-image service, running as on a fresh Windows machine, and the scanner.
  if (!stisvc::install(true)) return report("stisvc");
  for (const IniEntry& e : kModelIni)
    if (!WritePrivateProfileStringW(e.section, e.key, e.value, kModelIniFile)) return report("writing the model INI file");
  if (!stisvc::attach_scanner(kScannerPort, kScannerVendor, kScannerProduct)) return report("attaching the scanner");

  // The status monitor's model list beside its program: the printer's driver, with an LED panel
  // and job owners reported as 8-bit text.
  const std::u16string monitorFolder = u"C:\\Windows\\System32\\Tavrel\\rc8800";
  CreateDirectoryW(u"C:\\Windows\\System32\\Tavrel", nullptr);
  CreateDirectoryW(monitorFolder.c_str(), nullptr);
  if (!WritePrivateProfileStringW(u"Tavrel", u"Model1", (std::u16string(kDriverName) + u"&_LED&_J").c_str(),
                                  (monitorFolder + u"\\rc8800gdism.ini").c_str()))
    return report("writing the status monitor's model list");

  // Windows keeps the all-users programs folder of the start menu as "Common Programs" under the
  // Explorer's "Shell Folders" key, where older programs read it.
  WCHAR programs[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE)) return report("the programs folder");
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(key, u"Common Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(programs),
                        static_cast<DWORD>((winplat::wlen(programs) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return report("Shell Folders");
  }
  return 0;
}
