// Sets up the printer of an installed system in the machine root named by WINPLAT_ROOT, through
// the spooler's own functions, as the printer's installer does on Windows: the USB port monitor
// (which registers the port the simulated printer is attached to), the printer driver's record,
// and the printer on that port; and it records the printer's USB printing-class interface, as
// Windows does when the device is plugged in. The files themselves are staged beforehand.
#include <windows.h>
#include <winspool.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include "simprinter.h"
#include "stisvc.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char16_t* kPrinterName = u"Tavrel RC8800 Series";
constexpr const char16_t* kDriverName = u"Tavrel RC8800 Series";
constexpr const char16_t* kDriverFile = u"RC8800drv.dll";
constexpr const char16_t* kConfigFile = u"rc8800UI.dll";

int report(const char* step) {
  std::fprintf(stderr, "setupmachine: %s failed (error %u)\n", step, static_cast<unsigned>(GetLastError()));
  return 1;
}

}  // namespace

int main() {
  std::u16string monitor = simprinter::kMonitorName, environment = u"Windows x64", dll = simprinter::kMonitorDll;
  MONITOR_INFO_2W mon{monitor.data(), environment.data(), dll.data()};
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mon)) && GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
    return report("AddMonitor");

  if (LONG rc = simprinter::stage_usb_interface(u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}",
                                                 simprinter::usb_interface_path(), simprinter::usb_port_number())) {
    SetLastError(static_cast<DWORD>(rc));
    return report("recording the USB interface");
  }
  if (!winplat::set_root_setting(simprinter::kDeviceProvidersSetting, simprinter::kDeviceProviderPath))
    return report("naming the device provider");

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

  // The still-image service, running as on a fresh Windows machine.
  if (!stisvc::install(true)) return report("stisvc");
  return 0;
}
