// The still-image devices' provider (simusbscan.dll): registers the opener of the machine's
// "\\.\Usbscan<n>" devices in every process that opens such a name.
#include <windows.h>

#include "stisvc.h"

EXTERN_C __declspec(dllexport) void WINAPI RegisterDevices() { stisvc::register_devices(); }
