// The spooler's calls into a driver's user-interface DLL when a printer or its driver changes:
// DrvPrinterEvent after a printer is added (PRINTER_EVENT_INITIALIZE) and after it is deleted
// (PRINTER_EVENT_DELETE), and DrvUpgradePrinter for each printer of a driver that a newer
// installation replaced. A DLL without the export is not called; what it answers does not change
// the spooler's own result.
#include "spool.h"

#include <winddiui.h>
#include <winplat/wtext.h>

namespace spool {

namespace {

template <class F>
F export_of(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(m, name)));
}

}  // namespace

void printer_event(HMODULE ui, const std::u16string& printer, INT event) {
  if (!ui) return;
  const DWORD error = GetLastError();
  if (auto fn = export_of<PFN_DrvPrinterEvent>(ui, "DrvPrinterEvent")) {
    std::u16string name = printer;
    fn(name.data(), event, 0, 0);
  }
  SetLastError(error);
}

void printer_event(const PrinterRecord& r, INT event) {
  const DWORD error = GetLastError();
  if (HMODULE ui = load_ui_module(r)) {
    printer_event(ui, r.name, event);
    FreeLibrary(ui);
  }
  SetLastError(error);
}

void upgrade_printers(const std::u16string& driver) {
  const DWORD error = GetLastError();
  for (const auto& n : printer_names()) {
    PrinterRecord r;
    if (read_printer(n, &r) != 0 || !winplat::equal_nocase(r.driver, driver)) continue;
    if (HMODULE ui = load_ui_module(r)) {
      if (auto fn = export_of<PFN_DrvUpgradePrinter>(ui, "DrvUpgradePrinter")) {
        std::u16string name = r.name, old_directory = kDriverVersionDirectory;
        DRIVER_UPGRADE_INFO_1 info{name.data(), old_directory.data()};
        fn(1, reinterpret_cast<LPBYTE>(&info));
      }
      FreeLibrary(ui);
    }
  }
  SetLastError(error);
}

}  // namespace spool
