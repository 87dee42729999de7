// The simulated printer: a USB printer attached to the machine, reached through the USB port
// monitor (usbmon.dll, built from usbmon.cpp) as a real one is.
//
// It keeps its state in the machine root, one folder per port it is attached to:
//   C:\ProgramData\SimPrinter\<port>\jobs\job-0001.prn, job-0002.prn, ...
//       every job the printer received on that port, byte for byte, numbered in the order the
//       jobs arrived (a job arrives when its document ends at the port). The numbers stay in that
//       order when jobs from several processes arrive, and a job file appears only once the job
//       is complete. Numbers have at least four digits.
//   C:\ProgramData\SimPrinter\<port>\device.ini
//       the printer's own settings, section [Device] (see DeviceState), which it answers device
//       requests from and changes by them, so that every process sees the same printer; and the
//       fault switch (keys Fault and FaultDelay) that makes it answer badly.
//
// Besides the port it is a USB device: its printing-class interface is recorded in the machine's
// registry (stage_usb_interface) and a process that attaches it (attach_usb_device) reaches it
// through CreateFileW on that interface's device path. It takes requests between PJL universal
// exits ("@PJL ENTER LANGUAGE=ACL", a binary header 00 AC <command>, optional text) and answers
// each with a 16-byte header echoing the command and an optional payload.
//
// The names below are shared by the monitor and by the host functions that tests and tools use
// to read what a port received.
#pragma once

#include <windef.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simprinter {

// The port the simulated printer is attached to on a freshly set-up machine.
inline constexpr const char16_t* kDefaultPort = u"USB001";
// The monitor that serves the simulated printer's ports, and its DLL in System32.
inline constexpr const char16_t* kMonitorName = u"USB Monitor";
inline constexpr const char16_t* kMonitorDll = u"usbmon.dll";
// The provider of the printer's USB device in System32, and the machine setting that lists it.
inline constexpr const char* kDeviceProviderPath = "C:\\Windows\\System32\\simusbdev.dll";
inline constexpr const char* kDeviceProvidersSetting = "DeviceProviders";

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

// ---- The USB device --------------------------------------------------------------------------

// The device interface path of the printer attached to a port ("USB001" -> "\\?\usb#vid_2e8a&
// pid_0c01#simusb001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"), and the port number the USB
// printing class records for it (the digits of the port name).
std::u16string usb_interface_path(std::u16string_view port = kDefaultPort);
DWORD usb_port_number(std::u16string_view port = kDefaultPort);

// Records a device interface in the machine's registry as Windows records it: under
// SYSTEM\CurrentControlSet\Control\DeviceClasses\<class>\<path with '\' as '#'>, with its
// symbolic link, "Port Number" in "#\Device Parameters" and, when present, "#\Control" Linked 1.
// class_guid is the class in braces. Returns a Win32 error or 0.
LONG stage_usb_interface(std::u16string_view class_guid, std::u16string_view device_path, DWORD port_number,
                         bool present = true);

// What the printer keeps of its own settings.
struct DeviceState {
  int sleep_time = 15;        // minutes
  int auto_off_enabled = 0;   // OID_PLATFORM_AUTO_SHUTDOWN_ENABLED
  int auto_off_time = 4;      // OID_PLATFORM_AUTO_SHUTDOWN_TIME
  int auto_off_condition = 0; // OID_PLATFORM_AUTO_SHUTDOWN_CONDITION
  int silent_print = 0;
  int toner_save = 0;
  std::array<BYTE, 28> block_ad{};
  std::array<BYTE, 13> block_9c{};
  int device_level = 4;
  int value_84 = 0;           // the last value of an FF 84 request
  int actions_aa = 0;         // the number of FF AA requests taken
  bool operator==(const DeviceState&) const = default;
};
DeviceState read_device_state(std::u16string_view port = kDefaultPort);
bool write_device_state(const DeviceState& state, std::u16string_view port = kDefaultPort);

// The printer's state as its status requests report it (section [Status] of device.ini). The
// device answers three requests of the status monitor's device library, each a 16-byte header
// 00 AC FF <command> between PJL universal exits like the other requests, with the reply's length
// in bytes 6-7 of the reply header:
//   FF B1  status block, 288 bytes: checksum of trc_data (CRC-32), state, sleep time, remains,
//          warnings, job owner, error flags and codes, detail bytes (0xFF: not reported)
//   FF B2  static block, 216 bytes: device name at 84 (32 bytes), version at 180 (4 bytes)
//   FF B3  colour calibration, the 1,036 bytes of trc_data
// State values: 0 ready, 1 deep sleep, 2 printing, 3 warming up, 4 ready with toner low,
// 5 error (see error_flags), 6 busy, 7 cooling down, 8 calibrating, 9 cleaning; 0xFF and values
// above 9 stand for a device that reports nonsense.
struct PrinterStatus {
  BYTE state = 0;
  DWORD sleep_time = 0;
  std::array<BYTE, 4> remain{100, 100, 100, 100};  // cyan, magenta, yellow, black
  BYTE waste_warning = 0;
  std::array<BYTE, 4> toner_warning{};              // cyan, magenta, yellow, black
  BYTE further_toner = 0;
  std::u16string job_owner;                         // empty: not reported
  bool owner_8bit = false;                          // the owner as 8-bit text, else UTF-16
  WORD error_flags = 0;
  WORD fatal_code = 0xFFFF;
  WORD cover_code = 0xFFFF;
  std::array<BYTE, 32> details{};                   // 0xFF: not reported
  std::string device_name = "RC8800-SIM";           // static block
  std::array<BYTE, 4> version{1, 0, 0, 1};
  std::array<BYTE, 1036> trc_data{};
  // The job being printed: the platform clock's time (ms) its last page comes out, and its pages.
  uint64_t print_until_ms = 0;
  DWORD print_pages = 0;
  // Staged events (hold_printing, run_out_of_paper_at_job_end): a held job stays in the printer
  // whatever the clock says; paper runs out as the job's last page comes out.
  bool hold = false;
  bool paper_out_at_job_end = false;
  PrinterStatus() { details.fill(0xFF); }
  bool operator==(const PrinterStatus&) const = default;
};
PrinterStatus read_printer_status(std::u16string_view port = kDefaultPort);
bool write_printer_status(const PrinterStatus& status, std::u16string_view port = kDefaultPort);
// The CRC-32 (IEEE) the status block reports for a calibration block.
DWORD trc_checksum(const std::array<BYTE, 1036>& trc);

// Printing: a job that arrives at the port prints for kPageMs per page on the platform clock,
// showing state 2 and the owner of its "@PJL JOBOWNER=" line (8-bit text from then on); when the
// last page is out, every reported remain is lowered by kTonerPerPage per page, a colour whose
// remain falls below kTonerLowThreshold gets bit 0 of its toner warning, and the printer is ready
// again (state 4, ready with toner low, when a colour is low, else 0). Pages are the job
// stream's KZ_PAGESTART records.
inline constexpr uint64_t kPageMs = 6000;
inline constexpr int kTonerPerPage = 1;
inline constexpr int kTonerLowThreshold = 10;
// Takes a received job into the printer's status.
void take_job(std::u16string_view port, const std::string& job);
// Brings the status up to the platform clock's time (a finished job done).
bool settle_printing(PrinterStatus* status);

// Staged printing events, switches kept in the printer's status like the fault switch, so that
// every process that asks the printer sees them whatever its clock:
// hold_printing(true) keeps the job being printed (and any that arrives) in the printer; taking
// the hold off lets every page out at once, so the next request finds the job done.
bool hold_printing(bool hold, std::u16string_view port = kDefaultPort);
// The printer runs out of paper as the last page of the job being printed (or of the next one)
// comes out: state 5 with the paper-empty error (error flag bit 3, detail byte 26 = 0x80, the tray
// empty), once.
bool run_out_of_paper_at_job_end(std::u16string_view port = kDefaultPort);
// The printer is out of paper now (as above), with no job in it.
bool run_out_of_paper(std::u16string_view port = kDefaultPort);

// The fault switch: how the printer answers every request until it is switched back.
enum class DeviceFault {
  kNone,
  kLate,       // the reply comes after the delay (default 5,000 ms)
  kShort,      // only the first 10 bytes of the reply
  kWrongEcho,  // the reply echoes another command
  kSilent,     // no reply at all
  kLong,       // 4,096 more payload bytes than the reply has, and a length that says so
  kStalled,    // the first 2 bytes of the reply, then silence: the network printer keeps the
               // connection open until the caller closes it
};
bool set_device_fault(DeviceFault fault, DWORD delay_ms = 5000, std::u16string_view port = kDefaultPort);

// The last complete request the device took on a port, byte for byte (from its universal exit
// to the closing one; kept as last-request.bin in the port's folder), and its removal.
std::string last_device_request(std::u16string_view port = kDefaultPort);
bool clear_last_device_request(std::u16string_view port = kDefaultPort);
// Keeps a request the device took on a port as its last one (every transport records them).
void record_device_request(std::u16string_view port, const std::string& request);

// The printer's side of its request protocol, for every transport that carries it: takes the
// first complete request off what arrived (false while none is complete; bytes before a request
// are dropped), and answers it as the printer on the port does, the fault switch applied: empty
// when no reply comes, else the reply, due after *delay_ms on the platform clock. *stalled (when
// given) tells that the reply stops short and the printer then stays silent.
bool next_request(std::string* pending, std::string* request, std::string* header, std::string* text);
std::string answer_request(std::u16string_view port, const std::string& header, const std::string& text,
                           uint64_t* delay_ms, bool* stalled = nullptr);

// Read time-outs of a newly opened device handle (until SetCommTimeouts changes them).
inline constexpr DWORD kDefaultReadTimeoutMs = 5000;

// Makes the printer on a port reachable in this process through CreateFileW on its interface
// path; detach_usb_device undoes it.
void attach_usb_device(std::u16string_view port = kDefaultPort);
void detach_usb_device(std::u16string_view port = kDefaultPort);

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
