// What printing does to the simulated printer's status.
#include <windows.h>
#include <winplat/clock.h>

#include <algorithm>
#include <string>

#include "simprinter.h"

namespace simprinter {

namespace {

// The paper-empty error: its bit of the error flags, its detail byte, and the detail's bit of an
// empty tray (bit 7; bit 0 is the manual feed slot waiting for a sheet).
constexpr WORD kPaperEmptyFlag = 0x0008;
constexpr size_t kPaperEmptyDetail = 26;
constexpr BYTE kPaperEmptyTray = 0x80;

// The owner of a job: the UTF-16 units (low byte first) between the quotes of its
// "@PJL JOBOWNER=" line; empty when the header has none.
std::u16string job_owner(const std::string& job) {
  const std::string key = "@PJL JOBOWNER=\"";
  const size_t at = job.find(key);
  if (at == std::string::npos) return {};
  const size_t end = job.find("\"\r\n", at + key.size());
  if (end == std::string::npos) return {};
  std::u16string owner;
  for (size_t i = at + key.size(); i + 1 < end; i += 2)
    owner += static_cast<char16_t>(static_cast<BYTE>(job[i]) | static_cast<BYTE>(job[i + 1]) << 8);
  return owner;
}

// The job's KZ_PAGESTART records: 0x0B, its length 18, code 18, bytes adding up to 0.
DWORD job_pages(const std::string& job) {
  constexpr size_t kLength = 18;
  DWORD pages = 0;
  for (size_t at = job.find("\x0B\x12\x12"); at != std::string::npos && at + kLength <= job.size();
       at = job.find("\x0B\x12\x12", at + 1)) {
    BYTE sum = 0;
    for (size_t i = 0; i < kLength; ++i) sum = static_cast<BYTE>(sum + static_cast<BYTE>(job[at + i]));
    if (sum == 0) ++pages;
  }
  return pages;
}

// State 5 with the paper-empty error, the tray empty.
void PaperOut(PrinterStatus* ps) {
  ps->state = 5;
  ps->error_flags = kPaperEmptyFlag;
  ps->details[kPaperEmptyDetail] = kPaperEmptyTray;
}

}  // namespace

bool settle_printing(PrinterStatus* ps) {
  if (ps->hold || !ps->print_until_ms || winplat::clock_ticks_ms() < ps->print_until_ms) return false;
  bool low = false;
  for (size_t i = 0; i < 4; ++i) {
    if (ps->remain[i] == 0xFF) continue;
    const int used = static_cast<int>(std::min<DWORD>(ps->print_pages, 255)) * kTonerPerPage;
    ps->remain[i] = static_cast<BYTE>(std::max(0, ps->remain[i] - used));
    if (ps->remain[i] < kTonerLowThreshold) {
      ps->toner_warning[i] |= 1;
      low = true;
    }
  }
  ps->state = low ? 4 : 0;
  if (ps->paper_out_at_job_end) {
    PaperOut(ps);
    ps->paper_out_at_job_end = false;
  }
  ps->job_owner.clear();
  ps->print_until_ms = 0;
  ps->print_pages = 0;
  return true;
}

void take_job(std::u16string_view port, const std::string& job) {
  PrinterStatus ps = read_printer_status(port);
  settle_printing(&ps);
  const DWORD pages = std::max<DWORD>(1, job_pages(job));
  const uint64_t now = winplat::clock_ticks_ms();
  ps.print_until_ms = std::max(ps.print_until_ms, now) + pages * kPageMs;
  ps.print_pages += pages;
  ps.state = 2;
  ps.job_owner = job_owner(job);
  ps.owner_8bit = true;
  write_printer_status(ps, port);
}

bool hold_printing(bool hold, std::u16string_view port) {
  PrinterStatus ps = read_printer_status(port);
  ps.hold = hold;
  // The pages come out now: the job is done by every process's clock.
  if (!hold && ps.print_until_ms) ps.print_until_ms = 1;
  return write_printer_status(ps, port);
}

bool run_out_of_paper_at_job_end(std::u16string_view port) {
  PrinterStatus ps = read_printer_status(port);
  ps.paper_out_at_job_end = true;
  return write_printer_status(ps, port);
}

bool run_out_of_paper(std::u16string_view port) {
  PrinterStatus ps = read_printer_status(port);
  PaperOut(&ps);
  ps.job_owner.clear();
  ps.print_until_ms = 0;
  ps.print_pages = 0;
  return write_printer_status(ps, port);
}

}  // namespace simprinter
