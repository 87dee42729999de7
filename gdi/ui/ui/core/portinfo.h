// How the printer of a job is attached: its port classified as USB (with the device interface
// path), a network port of the system's port monitors (with the host address), a device found
// through its device node, an internet printing port, or a file.
#pragma once

#include <windows.h>

#include <memory>

enum JobPortType : DWORD {
  JOB_PORT_UNKNOWN = 0,
  JOB_PORT_USB = 1,
  JOB_PORT_NETWORK = 2,
  JOB_PORT_NETWORK_DEVICE = 3,
  JOB_PORT_FILE = 5,
};

struct JobPortInfo {
  HANDLE printer;          // input
  DWORD portType;          // JobPortType
  WCHAR printerName[260];
  WCHAR address[260];      // USB: the device interface path; network: the host address or name
  DWORD portNumber;        // TCP port: the port's "PortNumber", or 9100 for a network device
  WCHAR queue[33];         // the port's "Queue" when it fits 33 bytes
  WCHAR computerName[16];
  WCHAR userName[21];      // empty when the name is longer than 20 characters
};

// A newly allocated PRINTER_INFO_2 of the printer, of the size the spooler asks for; none when the
// size query does not ask for a buffer or the read fails.
std::unique_ptr<BYTE[]> ReadPrinterInfo2(HANDLE hPrinter);

// The printer's name from PRINTER_INFO_2 (at most 259 characters); FALSE with an empty name when
// it cannot be read.
BOOL GetPrinterNameOf(HANDLE hPrinter, LPWSTR pszName, size_t cch);

// Fills the record for info->printer (the rest zeroed by the caller). 1, or 0 when the printer's
// information cannot be read.
int GetJobPortInfo(JobPortInfo* info);

// Sets portType and address for a port name. Always 1.
int ClassifyPrinterPort(JobPortInfo* info, LPCWSTR pszPortName);

// 1 when the text is a dotted-decimal IPv4 address (four parts of one to three digits, each at
// most 255, single dots, nothing else); the four bytes in out.
int ParseIPv4Text(const char* pszText, BYTE out[4]);

// 1 when the text is an IPv6 address in the standard text form (groups of one to four hex digits,
// at most one "::", an optional dotted IPv4 tail); the sixteen bytes in out.
int ParseIPv6Text(const char* pszText, BYTE out[16]);
