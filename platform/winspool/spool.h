// What the parts of the spooler share: its registry keys and the functions that read and write
// them, the printer record, printer handles, and the packing of records into callers' buffers.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <winplat/handles.h>
#include <winplat/registry.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spool {

// The spooler's keys below HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kPrintKey = u"SYSTEM\\CurrentControlSet\\Control\\Print";
inline constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char16_t* kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr const char16_t* kPrintProcessorsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors";
inline constexpr const char16_t* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
// The default printer of the current user, "name,winspool,port" (WIN.INI's [windows] device).
inline constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

inline constexpr const char16_t* kEnvironment = u"Windows x64";
inline constexpr DWORD kDriverVersion = 3;
inline constexpr const char16_t* kDriverDirectory = u"C:\\Windows\\System32\\spool\\drivers\\x64";
inline constexpr const char16_t* kDriverVersionDirectory = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
inline constexpr const char16_t* kPrintProcessorDirectory = u"C:\\Windows\\System32\\spool\\prtprocs\\x64";
inline constexpr const char16_t* kSpoolDirectory = u"C:\\Windows\\System32\\spool\\PRINTERS";
// The print processor built into the spooler; others are installed with AddPrintProcessorW.
inline constexpr const char16_t* kPrintProcessor = u"winprint";
inline constexpr const char16_t* kRaw = u"RAW";
inline constexpr const char16_t* kPrinterDriverData = u"PrinterDriverData";

// Longest printer name the spooler accepts, in characters.
inline constexpr size_t kMaxPrinterName = 220;
// Largest device mode (public part and driver part) kept for a printer.
inline constexpr size_t kMaxDevModeBytes = 64 * 1024;

inline BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ---- registry -------------------------------------------------------------------------------

// An open registry key, closed when it goes.
class Key {
 public:
  Key() = default;
  ~Key() { reset(); }
  Key(Key&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Key& operator=(Key&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  HKEY get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  LONG open(HKEY parent, std::u16string_view sub, REGSAM sam = KEY_READ);
  // *created tells whether the key is new.
  LONG create(HKEY parent, std::u16string_view sub, bool* created = nullptr);
  void reset();
  HKEY release() {
    HKEY h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HKEY h_ = nullptr;
};

std::optional<std::u16string> get_sz(HKEY k, const char16_t* name);
std::optional<DWORD> get_dword(HKEY k, const char16_t* name);
std::optional<std::vector<BYTE>> get_binary(HKEY k, const char16_t* name);
std::vector<std::u16string> get_multi_sz(HKEY k, const char16_t* name);

// The values of an open key, read in one registry call (so from one state of the hive), with
// the same readers as get_sz and its kin: a record of many values costs one call, not two a value.
class KeyValues {
 public:
  explicit KeyValues(HKEY k);
  std::optional<std::u16string> sz(const char16_t* name) const;
  std::optional<DWORD> dword(const char16_t* name) const;
  std::optional<std::vector<BYTE>> binary(const char16_t* name) const;
  std::vector<std::u16string> multi_sz(const char16_t* name) const;

 private:
  const winplat::RegistryValue* find(const char16_t* name) const;
  std::vector<winplat::RegistryValue> values_;
};

LONG set_sz(HKEY k, const char16_t* name, std::u16string_view value);
LONG set_dword(HKEY k, const char16_t* name, DWORD value);
LONG set_binary(HKEY k, const char16_t* name, const void* data, size_t size);
LONG set_multi_sz(HKEY k, const char16_t* name, const std::vector<std::u16string>& values);
// Names of the sub-keys of k, in the registry's order.
std::vector<std::u16string> subkeys(HKEY k);

// ---- names ----------------------------------------------------------------------------------

inline std::u16string text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
inline std::optional<std::u16string> opt_text(LPCWSTR s) {
  return s ? std::optional<std::u16string>(std::u16string(s)) : std::nullopt;
}
// NULL, "" or this machine's own "\\NAME" name the local print server.
bool is_local_server(LPCWSTR name);
// NULL, "" or "Windows x64": the one environment this spooler serves.
bool is_our_environment(LPCWSTR env);
std::u16string file_part(std::u16string_view path);
// A name the spooler accepts for a new printer.
bool valid_printer_name(std::u16string_view name);
// Builds "<base>\<sub>".
std::u16string join(std::u16string_view base, std::u16string_view sub);
// Creates a Windows folder and the folders above it.
void ensure_folder(const std::u16string& path);
// A string that a DLL wrote into a buffer of ours: it must start inside the buffer, on a
// character boundary, and end there too. None otherwise.
std::optional<std::u16string> string_in(const BYTE* buf, size_t size, LPCWSTR s);

// ---- print processors -----------------------------------------------------------------------

// Whether a print processor of that name (without regard to case) is installed; *name_out
// receives its name as it was installed.
bool find_processor(std::u16string_view name, std::u16string* name_out = nullptr);

// ---- printers -------------------------------------------------------------------------------

struct PrinterRecord {
  std::u16string name;  // as it was given when the printer was added
  std::u16string port;
  std::u16string driver;
  std::u16string processor;
  std::u16string datatype;
  std::optional<std::u16string> share, comment, location, sepfile, parameters;
  DWORD attributes = 0;
  DWORD priority = 1;
  DWORD default_priority = 0;
  DWORD start_time = 0;
  DWORD until_time = 0;
  DWORD status = 0;
  std::vector<BYTE> devmode;  // empty when the printer keeps no default device mode
};

// Reads the printer whose name is name (without regard to case). Returns 0 or an error
// (ERROR_INVALID_PRINTER_NAME for an unknown printer).
DWORD read_printer(std::u16string_view name, PrinterRecord* out);
// Writes every value of the record under its printer key (which must exist).
LONG write_printer_values(HKEY key, const PrinterRecord& r);
// Opens the key of a printer; ERROR_INVALID_PRINTER_NAME when it is missing.
DWORD open_printer_key(std::u16string_view name, Key* key, REGSAM sam = KEY_READ);
// Names of every printer, in the registry's order.
std::vector<std::u16string> printer_names();
// The current user's default printer, or empty.
std::u16string default_printer();
void set_default_printer(const PrinterRecord* r);

// A device mode as a caller passes it: *size receives dmSize + dmDriverExtra. False for a record
// whose sizes cannot be right.
bool devmode_size(const DEVMODEW* dm, size_t* size);
// The printer's default device mode: the stored one, or the one the driver gives.
std::vector<BYTE> printer_devmode(const PrinterRecord& r);
// The printer driver's user-interface DLL, loaded ("Configuration File" of its driver record);
// NULL when there is none or it does not load.
HMODULE load_ui_module(const PrinterRecord& r);
// DrvPrinterEvent of the printer's user-interface DLL (when it exports one), with the thread's
// last error kept.
void printer_event(const PrinterRecord& r, INT event);
// The same through a user-interface DLL loaded beforehand (for a printer that is gone by then).
void printer_event(HMODULE ui, const std::u16string& printer, INT event);
// DrvUpgradePrinter (level 1) of the user-interface DLL of every printer that uses the driver.
void upgrade_printers(const std::u16string& driver);
// Shows the driver's document sheet through compstui over the record `in` (the merged record the
// caller is told to expect). On IDOK *out holds the record the sheet gave back, of in's size;
// IDCANCEL leaves it; -1 (last error set) when the sheet cannot be shown.
LONG prompt_document(HWND owner, HANDLE printer, const PrinterRecord& r, const std::vector<BYTE>& in,
                     std::vector<BYTE>* out, DWORD mode);

// ---- jobs and handles -----------------------------------------------------------------------

struct Job;
// Drops a job: closes and deletes its spool file; nothing reaches the port.
void drop_job(Job* job);
struct JobDeleter {
  void operator()(Job* j) const { drop_job(j); }
};

// What a printer handle (or the print server handle) stands for.
struct PrinterHandle : winplat::KernelObject {
  const char* type_name() const override { return "Printer"; }
  bool server = false;
  std::u16string name;      // the printer's name as stored (empty for the server)
  std::u16string via;       // "\\server" for a printer reached through a connection, else empty
  std::u16string datatype;  // from PRINTER_DEFAULTS, or empty
  ACCESS_MASK access = 0;
  std::mutex lock;          // guards job and given_default
  std::unique_ptr<Job, JobDeleter> job;
  // The driver's default device mode that GetPrinter (level 2) last gave through this handle for
  // a printer that keeps none of its own.
  std::vector<BYTE> given_default;
  // An exchange handle (",XcvPort <port>", ",XcvMonitor <monitor>"): the port monitor's handle
  // and the monitor that gave it.
  HANDLE xcv = nullptr;
  const void* xcv_monitor = nullptr;
};

// The printer behind a handle; NULL after SetLastError(ERROR_INVALID_HANDLE) for an unknown
// handle or (unless server_ok) the server handle.
std::shared_ptr<PrinterHandle> handle_of(HANDLE h, bool server_ok = false);
HANDLE new_printer_handle(const std::u16string& name, ACCESS_MASK access, const std::u16string& datatype,
                          const std::u16string& via = {});

// ---- queues ---------------------------------------------------------------------------------

// A lock of the machine, held by one process (and thread) at a time: a file of the machine root,
// locked while the object lives.
class RootFileLock {
 public:
  explicit RootFileLock(const char* name);
  ~RootFileLock();
  RootFileLock(const RootFileLock&) = delete;
  RootFileLock& operator=(const RootFileLock&) = delete;
  // The lock file, open (and locked) when it is not negative.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A job in a printer's queue, as its shadow file keeps it.
struct QueuedJob {
  DWORD id = 0;
  std::u16string printer;  // the printer's name as stored
  std::u16string document, user, machine, datatype;
  std::u16string output;  // the document's output file or port; empty: the printer's port
  DWORD status = 0;       // JOB_STATUS_*; 0 for a job that waits for its printer
  DWORD priority = DEF_PRIORITY;
  DWORD pages = 0;
  unsigned long long submitted = 0;  // FILETIME
};

std::u16string spool_file_name(DWORD id);
std::u16string shadow_file_name(DWORD id);
bool write_shadow(const QueuedJob& j);
void remove_job_files(DWORD id);
// The jobs of a printer (of every printer when printer is empty), in queue order.
std::vector<QueuedJob> queued_jobs(std::u16string_view printer = {});
DWORD job_count(const std::vector<QueuedJob>& jobs, std::u16string_view printer);
// Reads a job, lets change alter it and writes it back, under the queue lock. False when the job
// is gone, change refused or the write failed; *after receives the job as written.
bool change_job(DWORD id, const std::function<bool(QueuedJob&)>& change, QueuedJob* after = nullptr);
// Neither paused nor set to work offline.
bool printer_ready(const PrinterRecord& r);
// Sends a job to its port or output file and removes its files. Returns 0 or the error.
DWORD deliver_job(const QueuedJob& j);
// Sends every job of the printer that waits for nothing but the printer, while it is ready.
void deliver_waiting_jobs(const std::u16string& printer);
// Removes the printer's jobs; a job being spooled or sent is marked for deletion.
void purge_jobs(const std::u16string& printer);

// ---- ports ----------------------------------------------------------------------------------

struct PortEntry {
  std::u16string name;
  std::u16string monitor;         // the monitor's registry key
  std::u16string description;
  DWORD type = PORT_TYPE_WRITE;
  std::u16string listed_monitor;  // the name the monitor lists the port under, when it said one
};
// Every port: those of the monitors in the registry, and the local ports built in.
std::vector<PortEntry> all_ports();
bool port_exists(std::u16string_view port);
// "FILE:", whose jobs go to the output file their document names.
bool is_file_port(std::u16string_view port);
// Sends a spool file to a port through its monitor. Returns 0 or the error of the first step
// that failed.
DWORD deliver_to_port(const std::u16string& port, const std::u16string& printer, DWORD job_id,
                      const std::u16string& doc_name, const std::u16string& datatype,
                      const std::u16string& spool_file);

// Whether a name that OpenPrinterW is given asks for an exchange handle: ",XcvPort <port>" or
// ",XcvMonitor <monitor>", after "\\server\" of this machine or none. *port tells which, *object
// receives the port's or the monitor's name.
bool xcv_request(LPCWSTR name, bool* port, std::u16string* object);
// Opens the exchange handle of a port's (or a monitor's) monitor into h. Returns 0 or an error.
DWORD open_xcv(bool port, const std::u16string& object, ACCESS_MASK access, PrinterHandle* h);
void close_xcv(PrinterHandle* h);

// ---- packing into callers' buffers ----------------------------------------------------------

// Lays out records followed by the data they point at, as the spooler's Get/Enum functions
// return them. Run once to measure (base == nullptr) and once to write.
class Packer {
 public:
  Packer(BYTE* base, size_t fixed_bytes) : base_(base), off_(fixed_bytes) {}
  size_t size() const { return off_; }
  LPWSTR str(const std::u16string& s) { return static_cast<LPWSTR>(put(s.c_str(), (s.size() + 1) * 2, 2)); }
  LPWSTR str(const std::optional<std::u16string>& s) { return s ? str(*s) : nullptr; }
  // A list of strings, each ended by a null, the list by another.
  LPWSTR multi(const std::vector<std::u16string>& v);
  void* blob(const void* data, size_t size, size_t align) { return put(data, size, align); }

 private:
  void* put(const void* data, size_t size, size_t align);
  BYTE* base_;
  size_t off_;
};

// The common end of a Get/Enum function: fills the buffer when it is large enough, reports the
// size needed. fill(Packer&, write) places the records; it is called once to measure and once
// to write.
template <class Fill>
BOOL pack_out(size_t fixed_bytes, Fill&& fill, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  Packer measure(nullptr, fixed_bytes);
  fill(measure, false);
  const size_t need = measure.size();
  if (need > 0xFFFFFFFFu) return fail(ERROR_NOT_ENOUGH_MEMORY);
  *pcbNeeded = static_cast<DWORD>(need);
  if (!buf && cb) return fail(ERROR_INVALID_USER_BUFFER);
  if (need > cb) return fail(ERROR_INSUFFICIENT_BUFFER);
  Packer write(buf, fixed_bytes);
  fill(write, true);
  return TRUE;
}

}  // namespace spool
