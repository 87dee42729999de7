// Until the device pages are written they show their templates and handle nothing.
#include "devicepages.h"

INT_PTR CALLBACK DeviceSettingsPageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
INT_PTR CALLBACK AboutPageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
