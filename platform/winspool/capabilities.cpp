// DeviceCapabilities: the spooler hands the question to the printer driver's interface DLL.
#include "spool.h"

#include <winddiui.h>

#include <vector>

using namespace spool;

// Answers a capability query by opening the named printer, loading the configuration DLL from its
// level 2 driver record and calling that DLL's DrvDeviceCapabilities, whose answer is returned
// unchanged; a failure before that call gives -1.
EXTERN_C int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                        const DEVMODEW* pDevMode) {
  (void)pPort;  // the printer is found by name; the port does not change the answers
  if (!pDevice || !*pDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(pDevice), &printer, nullptr)) return -1;
  DWORD needed = 0;
  // Sizing call, expected to fail while storing the bytes required; if needed stays 0, the size
  // test below keeps the empty buffer from being read.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  const bool have_driver =
      needed >= sizeof(DRIVER_INFO_2W) && GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed);
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  // The path pConfigFile points to lies inside info, so that buffer must outlive this load.
  HMODULE ui = have_driver && di->pConfigFile && *di->pConfigFile ? LoadLibraryW(di->pConfigFile) : nullptr;
  int answer = -1;
  if (!ui) {
    if (have_driver) SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
  } else {
    auto caps = reinterpret_cast<decltype(&DrvDeviceCapabilities)>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(ui, "DrvDeviceCapabilities")));
    if (!caps) {
      SetLastError(ERROR_NOT_SUPPORTED);
    } else {
      // The driver takes a non-const name, so it gets a copy of the caller's string.
      std::u16string name(pDevice);
      answer = static_cast<int>(caps(printer, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
    }
    FreeLibrary(ui);
  }
  ClosePrinter(printer);
  return answer;
}
