// Print jobs: StartDocPrinter spools the job to a file of its own and lists it in the printer's
// queue, WritePrinter adds to it, and EndDocPrinter delivers it to the printer's port (or the
// document's output file), or leaves it in the queue while the printer or the job is paused or
// the printer works offline. EnumJobsW lists a queue, SetJobW pauses, resumes and deletes jobs.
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
  QueuedJob rec;  // rec.id is 0 until the spool file exists
  HANDLE file = INVALID_HANDLE_VALUE;
  bool page_open = false;
};

void drop_job(Job* job) {
  if (!job) return;
  if (job->file != INVALID_HANDLE_VALUE) CloseHandle(job->file);
  if (job->rec.id) remove_job_files(job->rec.id);
  delete job;
}

namespace {

// Job ids wrap before they grow past five digits, as the spool file names have them.
constexpr DWORD kMaxJobId = 99999;

// The next job id of the machine. The last id handed out is kept in a file of the root that
// every process locks while it takes the next one.
DWORD next_job_id() {
  RootFileLock lock("spooler-jobid");
  const int fd = lock.fd();
  if (fd < 0) return 0;
  char buf[16] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  unsigned long last = n > 0 ? std::strtoul(buf, nullptr, 10) : 0;
  DWORD id = static_cast<DWORD>(last % kMaxJobId + 1);
  const std::string text = std::to_string(id);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    id = 0;
  return id;
}

std::u16string current_user() {
  WCHAR name[257] = {};
  DWORD n = ARRAYSIZE(name);
  return GetUserNameW(name, &n) ? std::u16string(name) : std::u16string();
}

std::u16string current_machine() {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = ARRAYSIZE(name);
  return GetComputerNameW(name, &n) ? u"\\\\" + std::u16string(name) : std::u16string();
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
  QueuedJob& rec = job->rec;
  rec.printer = r.name;
  rec.document = text(di->pDocName);
  rec.output = output;
  rec.datatype = datatype;
  rec.user = current_user();
  rec.machine = current_machine();
  rec.status = JOB_STATUS_SPOOLING;
  rec.priority = DEF_PRIORITY;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  rec.submitted = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // An id whose spool file is still there belongs to a job that has not ended: take the next.
  for (int attempt = 0; attempt < 64 && job->file == INVALID_HANDLE_VALUE; ++attempt) {
    const DWORD id = next_job_id();
    if (!id) break;
    HANDLE f = CreateFileW(spool_file_name(id).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      rec.id = id;
      job->file = f;
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return 0;
    }
  }
  if (job->file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NO_SPOOL_SPACE);
    return 0;
  }
  // The job is in the printer's queue from now on.
  if (!write_shadow(rec)) {
    SetLastError(ERROR_NO_SPOOL_SPACE);
    return 0;
  }
  const DWORD id = rec.id;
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
  if (open) ++job->rec.pages;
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
  if (err) return fail(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
  // The job has been spooled: it prints now, or waits in the queue while it or its printer is
  // paused or the printer works offline. A job deleted while it was spooled goes.
  const DWORD pages = job->rec.pages;
  bool deleted = false, held = false;
  QueuedJob rec;
  change_job(
      job->rec.id,
      [&](QueuedJob& j) {
        deleted = (j.status & JOB_STATUS_DELETING) != 0;
        if (deleted) return false;
        held = !printer_ready(r) || (j.status & JOB_STATUS_PAUSED);
        j.status = held ? j.status & ~static_cast<DWORD>(JOB_STATUS_SPOOLING) : JOB_STATUS_PRINTING;
        j.pages = pages;
        return true;
      },
      &rec);
  if (deleted) return TRUE;  // the job's files go with it
  if (held) {
    job->rec.id = 0;  // its files stay in the queue
    return TRUE;
  }
  if (rec.id == 0) rec = job->rec;  // the shadow file could not be read: send what the handle knows
  job->rec.id = 0;
  err = deliver_job(rec);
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

namespace {

void pack_job(Packer& pk, bool write, BYTE* slot, const QueuedJob& j, DWORD position) {
  JOB_INFO_1W i{};
  i.JobId = j.id;
  i.pPrinterName = pk.str(j.printer);
  i.pMachineName = pk.str(j.machine);
  i.pUserName = pk.str(j.user);
  i.pDocument = pk.str(j.document);
  i.pDatatype = pk.str(j.datatype);
  i.pStatus = nullptr;  // the status is in Status alone
  i.Status = j.status;
  i.Priority = j.priority;
  i.Position = position;
  i.TotalPages = j.pages;
  i.PagesPrinted = 0;
  FILETIME ft{static_cast<DWORD>(j.submitted), static_cast<DWORD>(j.submitted >> 32)};
  FileTimeToSystemTime(&ft, &i.Submitted);
  if (write) std::memcpy(slot, &i, sizeof i);
}

}  // namespace

// The jobs of the printer's queue from position FirstJob (0 is the first) on, at most NoJobs.
EXTERN_C BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                               LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  *pcReturned = 0;
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  PrinterRecord r;
  if (DWORD err = read_printer(p->name, &r)) return fail(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
  const std::vector<QueuedJob> all = queued_jobs(r.name);
  const size_t first = std::min<size_t>(FirstJob, all.size());
  const size_t count = std::min<size_t>(NoJobs, all.size() - first);
  const BOOL ok = pack_out(
      count * sizeof(JOB_INFO_1W),
      [&](Packer& pk, bool write) {
        for (size_t i = 0; i < count; ++i)
          pack_job(pk, write, pJob ? pJob + i * sizeof(JOB_INFO_1W) : nullptr, all[first + i],
                   static_cast<DWORD>(first + i + 1));
      },
      pJob, cbBuf, pcbNeeded);
  if (ok) *pcReturned = static_cast<DWORD>(count);
  return ok;
}

// Level 0 commands on one job of the printer: pause, resume (a job that waits for nothing else
// then prints), cancel or delete, restart (a job in the queue starts again when it prints).
EXTERN_C BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  auto p = handle_of(hPrinter);
  if (!p) return FALSE;
  if (Level != 0) return fail(ERROR_INVALID_LEVEL);
  if (pJob) return fail(ERROR_INVALID_PARAMETER);
  PrinterRecord r;
  if (DWORD err = read_printer(p->name, &r)) return fail(err == ERROR_INVALID_PRINTER_NAME ? ERROR_PRINTER_DELETED : err);
  bool known = false, remove = false;
  const bool changed = change_job(JobId, [&](QueuedJob& j) {
    known = winplat::equal_nocase(j.printer, r.name);
    if (!known) return false;
    switch (Command) {
      case JOB_CONTROL_PAUSE: j.status |= JOB_STATUS_PAUSED; return true;
      case JOB_CONTROL_RESUME: j.status &= ~static_cast<DWORD>(JOB_STATUS_PAUSED); return true;
      case JOB_CONTROL_RESTART: return true;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE:
        // A job being spooled or sent is dropped by its process when it is done with it.
        remove = !(j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
        j.status |= JOB_STATUS_DELETING;
        return true;
    }
    known = false;
    return false;
  });
  if (!changed) return fail(known ? ERROR_WRITE_FAULT : ERROR_INVALID_PARAMETER);
  if (remove) remove_job_files(JobId);
  if (Command == JOB_CONTROL_RESUME) deliver_waiting_jobs(r.name);
  return TRUE;
}
