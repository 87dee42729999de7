// The USB device interface behind a printer port: the present interface of a class whose port
// number, recorded by the USB printing class driver, formats as the port name ("USB001"). Both
// the printer UI and the status monitor find their printer's device this way, each by its own
// rules for several candidates.
#pragma once

#include <windows.h>

// The IPP-over-USB interface class {F2F40381-F46D-4E51-BCE7-62DE6CF2D098}.
inline constexpr GUID kIppOverUsbClass = {0xF2F40381, 0xF46D, 0x4E51, {0xBC, 0xE7, 0x62, 0xDE, 0x6C, 0xF2, 0xD0, 0x98}};

struct UsbLookupRules {
  // Of a composite device only the first interface (MI_00) serves.
  bool firstInterfaceOnly = false;
  // Of several matching interfaces the last one enumerated wins (else the first).
  bool lastMatchWins = false;
  // Receives the lookup's trace lines (may be null).
  void (*trace)(const char* line) = nullptr;
};

// The path (260 characters) of the interface of the class that serves the port; FALSE with an
// empty path when none does or an interface's details cannot be read.
BOOL FindUsbInterfacePath(const GUID& klass, const UsbLookupRules& rules, LPCWSTR port, LPWSTR path);
