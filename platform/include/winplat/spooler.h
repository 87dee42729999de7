// The spooler (winspool) beyond its Windows functions: a fault that tests put into WritePrinter,
// so that a driver's handling of a failed or short write to the spooler can be seen.
//
// Where the spooler keeps things in the machine root:
//   HKLM\SYSTEM\CurrentControlSet\Control\Print\...   printers, drivers, monitors and their ports
//   C:\Windows\System32\spool\PRINTERS\<job>.SPL      the spool file of a job until it ends
//   C:\Windows\System32\spool\drivers\x64\3\          the files of the installed drivers
//   spooler-jobid (in the root folder, beside machine.cfg)  the last job id handed out, shared
//                                                     by every process of the root
// A job is delivered to its printer's port when EndDocPrinter is called, before it returns.
#pragma once

#include <windef.h>

namespace winplat {

struct WritePrinterFault {
  // The WritePrinter call that misbehaves, counted from set_write_printer_fault: 1 is the next
  // call. Only calls that reach a job are counted.
  DWORD call = 1;
  // Bytes of that call that reach the job (no more than the call offers). *pcWritten reports
  // exactly these.
  DWORD accept = 0;
  // 0: the call succeeds with the short count. Otherwise the call fails with this error after
  // writing the accepted bytes.
  DWORD error = 0;
  // Every later call misbehaves the same way too (a device that stays broken).
  bool every_later_call = false;
};

// Sets the fault for this process and restarts the count of WritePrinter calls.
void set_write_printer_fault(const WritePrinterFault& fault);
// Removes the fault and restarts the count.
void clear_write_printer_fault();
// WritePrinter calls of this process that reached a job since the fault was last set or cleared.
DWORD write_printer_calls();

}  // namespace winplat
