// The printers' queues. Every job has a shadow file beside its spool file ("NNNNN.SHD" next to
// "NNNNN.SPL", as Windows keeps them), so that every process of the machine sees the same
// queues: a job is listed from StartDocPrinter on (spooling), and a job that cannot print at its
// end (its printer paused or set to work offline, or the job paused) stays in the queue until
// the printer or the job is resumed, and is then sent to its port by the process that resumed it.
// Changes of a job's state are made under a lock of the machine, so one job is sent only once.
#include "spool.h"

#include <privateprofile.h>
#include <winplat/root.h>
#include <winplat/wtext.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace spool {
namespace {

constexpr const char16_t* kSection = u"Job";
// States in which a job's files belong to a process at work on it: its spooler or its sender.
constexpr DWORD kBusy = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;

std::u16string number(unsigned long long v) { return winplat::to_utf16(std::to_string(v)); }

std::u16string digits5(DWORD id) {
  std::string d = std::to_string(id);
  d.insert(0, d.size() < 5 ? 5 - d.size() : 0, '0');
  return winplat::to_utf16(d);
}

// A value kept on one line of the shadow file: line breaks and other control characters become
// spaces.
std::u16string one_line(std::u16string s) {
  for (char16_t& c : s)
    if (c < 0x20) c = u' ';
  return s;
}

std::u16string read_value(const std::u16string& file, const char16_t* key) {
  WCHAR buf[1024] = {};
  GetPrivateProfileStringW(kSection, key, u"", buf, ARRAYSIZE(buf), file.c_str());
  return buf;
}

unsigned long long read_number(const std::u16string& file, const char16_t* key) {
  return std::strtoull(winplat::to_utf8(read_value(file, key)).c_str(), nullptr, 10);
}

bool read_shadow(const std::u16string& file, QueuedJob* j) {
  j->id = static_cast<DWORD>(read_number(file, u"JobId"));
  j->printer = read_value(file, u"Printer");
  if (!j->id || j->printer.empty()) return false;
  j->document = read_value(file, u"Document");
  j->user = read_value(file, u"User");
  j->machine = read_value(file, u"Machine");
  j->datatype = read_value(file, u"Datatype");
  j->output = read_value(file, u"Output");
  j->status = static_cast<DWORD>(read_number(file, u"Status"));
  j->priority = static_cast<DWORD>(read_number(file, u"Priority"));
  j->pages = static_cast<DWORD>(read_number(file, u"Pages"));
  j->submitted = read_number(file, u"Submitted");
  return true;
}

// Runs fn with the machine's queue lock held.
template <class Fn>
auto with_queue_lock(Fn&& fn) {
  RootFileLock lock("spooler-queue");
  return fn();
}

}  // namespace

bool printer_ready(const PrinterRecord& r) {
  return !(r.status & PRINTER_STATUS_PAUSED) && !(r.attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
}

RootFileLock::RootFileLock(const char* name) {
  const std::string path = winplat::machine_root() + "/" + name;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RootFileLock::~RootFileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::u16string spool_file_name(DWORD id) { return join(kSpoolDirectory, digits5(id) + u".SPL"); }
std::u16string shadow_file_name(DWORD id) { return join(kSpoolDirectory, digits5(id) + u".SHD"); }

bool write_shadow(const QueuedJob& j) {
  const std::u16string file = shadow_file_name(j.id);
  std::u16string section;
  auto add = [&section](const char16_t* key, const std::u16string& value) {
    section += key;
    section += u'=';
    section += one_line(value);
    section += u'\0';
  };
  add(u"JobId", number(j.id));
  add(u"Printer", j.printer);
  add(u"Document", j.document);
  add(u"User", j.user);
  add(u"Machine", j.machine);
  add(u"Datatype", j.datatype);
  add(u"Output", j.output);
  add(u"Status", number(j.status));
  add(u"Priority", number(j.priority));
  add(u"Pages", number(j.pages));
  add(u"Submitted", number(j.submitted));
  section += u'\0';
  return WritePrivateProfileSectionW(kSection, section.c_str(), file.c_str()) != FALSE;
}

void remove_job_files(DWORD id) {
  DeleteFileW(spool_file_name(id).c_str());
  DeleteFileW(shadow_file_name(id).c_str());
}

std::vector<QueuedJob> queued_jobs(std::u16string_view printer) {
  std::vector<QueuedJob> out;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(join(kSpoolDirectory, u"*.SHD").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    QueuedJob j;
    if (!read_shadow(join(kSpoolDirectory, fd.cFileName), &j)) continue;
    if (!printer.empty() && !winplat::equal_nocase(j.printer, printer)) continue;
    out.push_back(std::move(j));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  // Queue order: the order the jobs were submitted in.
  std::sort(out.begin(), out.end(), [](const QueuedJob& a, const QueuedJob& b) {
    return a.submitted != b.submitted ? a.submitted < b.submitted : a.id < b.id;
  });
  return out;
}

bool change_job(DWORD id, const std::function<bool(QueuedJob&)>& change, QueuedJob* after) {
  return with_queue_lock([&] {
    QueuedJob j;
    if (!read_shadow(shadow_file_name(id), &j)) return false;
    if (!change(j)) return false;
    if (!write_shadow(j)) return false;
    if (after) *after = j;
    return true;
  });
}

DWORD deliver_job(const QueuedJob& j) {
  PrinterRecord r;
  DWORD err = read_printer(j.printer, &r);
  if (err == ERROR_INVALID_PRINTER_NAME) err = ERROR_PRINTER_DELETED;
  const std::u16string spool = spool_file_name(j.id);
  // An output that names a port of the machine is that port, not a file of that name.
  if (!err && !j.output.empty() && port_exists(j.output)) {
    err = deliver_to_port(j.output, r.name, j.id, j.document, j.datatype, spool);
  } else if (!err && !j.output.empty()) {
    if (!CopyFileW(spool.c_str(), j.output.c_str(), FALSE)) err = GetLastError();
  } else if (!err) {
    err = deliver_to_port(r.port, r.name, j.id, j.document, j.datatype, spool);
  }
  remove_job_files(j.id);  // the job goes whether or not it arrived
  return err;
}

void deliver_waiting_jobs(const std::u16string& printer) {
  for (;;) {
    // Take the first job that waits for nothing but the printer, and mark it as being sent.
    QueuedJob next;
    const bool taken = with_queue_lock([&] {
      PrinterRecord r;
      if (read_printer(printer, &r) != 0 || !printer_ready(r)) return false;
      for (QueuedJob& j : queued_jobs(printer)) {
        if (j.status != 0) continue;
        j.status = JOB_STATUS_PRINTING;
        if (!write_shadow(j)) return false;
        next = j;
        return true;
      }
      return false;
    });
    if (!taken) return;
    deliver_job(next);
  }
}

void purge_jobs(const std::u16string& printer) {
  with_queue_lock([&] {
    for (QueuedJob& j : queued_jobs(printer)) {
      if (j.status & kBusy) {
        // Its process drops it when it is done with it.
        j.status |= JOB_STATUS_DELETING;
        write_shadow(j);
      } else {
        remove_job_files(j.id);
      }
    }
    return true;
  });
}

DWORD job_count(const std::vector<QueuedJob>& jobs, std::u16string_view printer) {
  return static_cast<DWORD>(std::count_if(jobs.begin(), jobs.end(), [&](const QueuedJob& j) {
    return winplat::equal_nocase(j.printer, printer);
  }));
}

}  // namespace spool
