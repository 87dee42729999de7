// Print jobs: StartDocPrinter spools the job to a file of its own, WritePrinter adds to it, and
// EndDocPrinter delivers it to the printer's port (or the document's output file).
#include "spool.h"

#include <winplat/root.h>
#include <winplat/spooler.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace spool {

struct Job {
  DWORD id = 0;
  std::u16string spool_path;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::u16string doc_name;
  std::u16string output_file;  // empty: the job goes to the port
  std::u16string datatype;
  bool page_open = false;
};

void drop_job(Job* job) {
  if (!job) return;
  if (job->file != INVALID_HANDLE_VALUE) CloseHandle(job->file);
  if (!job->spool_path.empty()) DeleteFileW(job->spool_path.c_str());
  delete job;
}

namespace {

// Job ids wrap before they grow past five digits, as the spool file names have them.
constexpr DWORD kMaxJobId = 99999;

// The next job id of the machine. The last id handed out is kept in a file of the root that
// every process locks while it takes the next one.
DWORD next_job_id() {
  const std::string path = winplat::machine_root() + "/spooler-jobid";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  DWORD id = 0;
  if (::flock(fd, LOCK_EX) == 0) {
    char buf[16] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    unsigned long last = n > 0 ? std::strtoul(buf, nullptr, 10) : 0;
    id = static_cast<DWORD>(last % kMaxJobId + 1);
    const std::string text = std::to_string(id);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      id = 0;
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return id;
}

std::u16string spool_file_name(DWORD id) {
  std::string digits = std::to_string(id);
  digits.insert(0, digits.size() < 5 ? 5 - digits.size() : 0, '0');
  return join(kSpoolDirectory, winplat::to_utf16(digits) + u".SPL");
}

// ---- the WritePrinter fault -----------------------------------------------------------------

std::mutex g_fault_lock;
winplat::WritePrinterFault g_fault;
bool g_fault_set = false;
DWORD g_calls = 0;

// Counts a call; true with the fault's terms when this call is to misbehave.
bool take_fault(winplat::WritePrinterFault* f) {
  std::lock_guard<std::mutex> g(g_fault_lock);
  const DWORD n = ++g_calls;
  if (!g_fault_set) return false;
  if (n != g_fault.call && !(g_fault.every_later_call && n > g_fault.call)) return false;
  *f = g_fault;
  return true;
}

// The job of a handle, with the handle's lock held.
Job* job_of(PrinterHandle& p) { return p.job.get(); }

}  // namespace
}  // namespace spool

namespace winplat {

void set_write_printer_fault(const WritePrinterFault& fault) {
  std::lock_guard<std::mutex> g(spool::g_fault_lock);
  spool::g_fault = fault;
  spool::g_fault_set = true;
  spool::g_calls = 0;
}

void clear_write_printer_fault() {
  std::lock_guard<std::mutex> g(spool::g_fault_lock);
  spool::g_fault_set = false;
  spool::g_calls = 0;
}

DWORD write_printer_calls() {
  std::lock_guard<std::mutex> g(spool::g_fault_lock);
  return spool::g_calls;
}

}  // namespace winplat

using namespace spool;

EXTERN_C DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  auto p = handle_of(hPrinter);
  if (!p) return 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  auto* di = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  if (!di) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(p->lock);
  if (p->job) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  PrinterRecord r;
  if (DWORD err = read_printer(p->name, &r)) {
    SetLastError(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
    return 0;
  }
  std::u16string datatype = di->pDatatype && *di->pDatatype ? std::u16string(di->pDatatype)
                            : !p->datatype.empty()         ? p->datatype
                                                           : r.datatype;
  // Jobs go to the printer as they are: the print processor plays back no other data type.
  if (!winplat::equal_nocase(datatype, kRaw)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  const std::u16string output = text(di->pOutputFile);
  if (output.empty() && is_file_port(r.port)) {
    // Windows asks the user for a file name here; nobody can answer.
    SetLastError(ERROR_CANCELLED);
    return 0;
  }
  ensure_folder(kSpoolDirectory);
  std::unique_ptr<Job, JobDeleter> job(new Job);
  job->doc_name = text(di->pDocName);
  job->output_file = output;
  job->datatype = datatype;
  // An id whose spool file is still there belongs to a job that has not ended: take the next.
  for (int attempt = 0; attempt < 64 && job->file == INVALID_HANDLE_VALUE; ++attempt) {
    const DWORD id = next_job_id();
    if (!id) break;
    const std::u16string path = spool_file_name(id);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      job->id = id;
      job->spool_path = path;
      job->file = f;
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return 0;
    }
  }
  if (job->file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NO_SPOOL_SPACE);
    return 0;
  }
  const DWORD id = job->id;
  p->job = std::move(job);
  return id;
}

namespace {

// A page begins or ends in the handle's open document.
BOOL set_page_open(HANDLE hPrinter, bool open) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->lock);
  Job* job = job_of(*p);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  job->page_open = open;
  return TRUE;
}

}  // namespace

EXTERN_C BOOL WINAPI StartPagePrinter(HANDLE hPrinter) { return set_page_open(hPrinter, true); }

EXTERN_C BOOL WINAPI EndPagePrinter(HANDLE hPrinter) { return set_page_open(hPrinter, false); }

EXTERN_C BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  if (!pcWritten || (!pBuf && cbBuf)) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(p->lock);
  Job* job = job_of(*p);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  winplat::WritePrinterFault fault;
  const bool faulty = take_fault(&fault);
  const DWORD want = faulty ? std::min(fault.accept, cbBuf) : cbBuf;
  DWORD written = 0;
  if (want && !WriteFile(job->file, pBuf, want, &written, nullptr)) {
    const DWORD err = GetLastError();
    *pcWritten = written;
    return fail(err ? err : ERROR_WRITE_FAULT);
  }
  *pcWritten = written;
  if (faulty && fault.error) return fail(fault.error);
  return TRUE;
}

EXTERN_C BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->lock);
  std::unique_ptr<Job, JobDeleter> job = std::move(p->job);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  CloseHandle(job->file);
  job->file = INVALID_HANDLE_VALUE;
  PrinterRecord r;
  DWORD err = read_printer(p->name, &r);
  if (err == ERROR_INVALID_PRINTER_NAME) err = ERROR_PRINTER_DELETED;
  // An output that names a port of the machine is that port, not a file of that name.
  const bool to_port = !job->output_file.empty() && port_exists(job->output_file);
  if (!err && to_port) {
    err = deliver_to_port(job->output_file, r.name, job->id, job->doc_name, job->datatype, job->spool_path);
  } else if (!err && !job->output_file.empty()) {
    if (!CopyFileW(job->spool_path.c_str(), job->output_file.c_str(), FALSE)) err = GetLastError();
  } else if (!err) {
    err = deliver_to_port(r.port, r.name, job->id, job->doc_name, job->datatype, job->spool_path);
  }
  job.reset();  // the spool file goes whether or not the job arrived
  return err ? fail(err) : TRUE;
}

EXTERN_C BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->lock);
  if (!p->job) return fail(ERROR_SPL_NO_STARTDOC);
  p->job.reset();
  return TRUE;
}

// A job is handed to the port whole at its end, so no job ever waits in a queue: the answer is
// an empty list, with the documented checks of handle, level and counts.
EXTERN_C BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD, DWORD, DWORD Level, LPBYTE, DWORD, LPDWORD pcbNeeded,
                               LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (!handle_of(hPrinter)) return FALSE;
  if (Level != 1 && Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  return TRUE;
}
