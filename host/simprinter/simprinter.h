// The simulated printer: a USB printer attached to the machine, reached through the USB port
// monitor (usbmon.dll, built from usbmon.cpp) as a real one is.
//
// It keeps its state in the machine root, one folder per port it is attached to:
//   C:\ProgramData\SimPrinter\<port>\jobs\job-0001.prn, job-0002.prn, ...
//       every job the printer received on that port, byte for byte, numbered in the order the
//       jobs arrived (a job arrives when its document ends at the port). The numbers stay in that
//       order when jobs from several processes arrive, and a job file appears only once the job
//       is complete. Numbers have at least four digits.
// The rest of the port's folder is reserved for what the printer will answer to device requests
// and status queries.
//
// The names below are shared by the monitor and by the host functions that tests and tools use
// to read what a port received.
#pragma once

#include <windef.h>

#include <string>
#include <string_view>
#include <vector>

namespace simprinter {

// The port the simulated printer is attached to on a freshly set-up machine.
inline constexpr const char16_t* kDefaultPort = u"USB001";
// The monitor that serves the simulated printer's ports, and its DLL in System32.
inline constexpr const char16_t* kMonitorName = u"USB Monitor";
inline constexpr const char16_t* kMonitorDll = u"usbmon.dll";

// The printer's folder for a port: C:\ProgramData\SimPrinter\<port>. Characters a file name
// cannot hold become '_'.
inline std::u16string port_folder(std::u16string_view port) {
  std::u16string name(port);
  for (char16_t& c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  return u"C:\\ProgramData\\SimPrinter\\" + name;
}
inline std::u16string jobs_folder(std::u16string_view port) { return port_folder(port) + u"\\jobs"; }

// "job-0007.prn" for job 7.
inline std::u16string job_file_name(unsigned number) {
  std::u16string digits;
  for (unsigned n = number; n; n /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
  while (digits.size() < 4) digits.insert(digits.begin(), u'0');
  return u"job-" + digits + u".prn";
}

// The number of a job file name, or 0 for any other name (matched without regard to case).
inline unsigned job_number(std::u16string_view file) {
  auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  if (file.size() < 9) return 0;
  const std::u16string_view head = u"job-", tail = u".prn";
  for (size_t i = 0; i < 4; ++i)
    if (lower(file[i]) != head[i] || lower(file[file.size() - 4 + i]) != tail[i]) return 0;
  unsigned long long n = 0;
  for (size_t i = 4; i < file.size() - 4; ++i) {
    if (file[i] < u'0' || file[i] > u'9') return 0;
    n = n * 10 + static_cast<unsigned>(file[i] - u'0');
    if (n > 0xFFFFFFFFull) return 0;
  }
  return static_cast<unsigned>(n);
}

// ---- for tests and tools (host side; the simprinter library) --------------------------------

struct ReceivedJob {
  unsigned number = 0;
  std::u16string windows_path;  // C:\ProgramData\SimPrinter\<port>\jobs\job-0001.prn
  std::string host_path;        // the same file in the machine root
};

// The jobs a port received, in the order they arrived (empty when none arrived yet).
std::vector<ReceivedJob> received_jobs(std::u16string_view port = kDefaultPort);
// The bytes of a received job (empty when it cannot be read).
std::string read_job(const ReceivedJob& job);

}  // namespace simprinter
