// The simulated printer's device provider (simusbdev.dll): registers the USB devices of the
// printers attached to the machine in every process that opens a device interface path.
#include <windows.h>

#include "simprinter.h"

EXTERN_C __declspec(dllexport) void WINAPI RegisterDevices() { simprinter::attach_usb_device(simprinter::kDefaultPort); }
