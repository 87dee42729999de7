#include "spooltest.h"

#include "simnetprinter.h"
#include "simprinter.h"

#include <winplat/spooler.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <pattern_bytes.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace spooltest;
using winplat::FreshRoot;
namespace fs = std::filesystem;

namespace {

DWORD start_doc(HANDLE h, const char16_t* name, const char16_t* output = nullptr, const char16_t* datatype = nullptr) {
  DOC_INFO_1W di{W(name), W(output), W(datatype)};
  return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
}

bool write_all(HANDLE h, const std::string& data, size_t piece) {
  for (size_t at = 0; at < data.size(); at += piece) {
    DWORD n = static_cast<DWORD>(std::min(piece, data.size() - at));
    DWORD done = 0;
    if (!WritePrinter(h, const_cast<char*>(data.data() + at), n, &done) || done != n) return false;
  }
  return true;
}

std::vector<std::string> received(std::u16string_view port = simprinter::kDefaultPort) {
  std::vector<std::string> out;
  for (const auto& j : simprinter::received_jobs(port)) out.push_back(simprinter::read_job(j));
  return out;
}

size_t spool_files(const FreshRoot& root) {
  std::error_code ec;
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(root.host("Windows/System32/spool/PRINTERS"), ec))
    if (e.path().extension() == ".SPL") ++n;
  return n;
}

// Prints one page of data as a whole job; returns its id (0 on failure).
DWORD print_job(HANDLE h, const char16_t* name, const std::string& data) {
  const DWORD id = start_doc(h, name);
  if (!id || !StartPagePrinter(h) || !write_all(h, data, 4096) || !EndPagePrinter(h) || !EndDocPrinter(h)) return 0;
  return id;
}

std::vector<JOB_INFO_1W> jobs_of(HANDLE h, std::vector<BYTE>* storage, DWORD first = 0, DWORD count = 100) {
  DWORD needed = 0, returned = 0;
  EnumJobsW(h, first, count, 1, nullptr, 0, &needed, &returned);
  storage->assign(needed, 0);
  EXPECT_TRUE(EnumJobsW(h, first, count, 1, storage->data(), needed, &needed, &returned)) << GetLastError();
  const auto* j = reinterpret_cast<const JOB_INFO_1W*>(storage->data());
  return std::vector<JOB_INFO_1W>(j, j + returned);
}

DWORD queued_count(HANDLE h) {
  auto p2 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  return reinterpret_cast<PRINTER_INFO_2W*>(p2.data())->cJobs;
}

// The staged machine, with its printer on the simulated printer's USB port.
struct StagedPrinter : ::testing::Test {
  FreshRoot root{true};
  HANDLE printer = nullptr;
  void SetUp() override {
    winplat::clear_write_printer_fault();
    printer = open_printer(kStagedPrinter);
    ASSERT_NE(printer, nullptr) << GetLastError();
  }
  void TearDown() override {
    winplat::clear_write_printer_fault();
    if (printer) {
      EXPECT_TRUE(ClosePrinter(printer));
    }
  }
};

}  // namespace

TEST_F(StagedPrinter, TheMachineIsSetUpAsTheInstallerLeavesIt) {
  auto p2 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(p2.data());
  EXPECT_EQ(str(pi->pPortName), u"USB001");
  EXPECT_EQ(str(pi->pDriverName), u"Tavrel RC8800 Series");
  // Added with the spooler's own processor, then switched by the driver's printer event.
  EXPECT_EQ(str(pi->pPrintProcessor), u"Tavrel RC8800 Series Processor");
  EXPECT_EQ(str(pi->pDatatype), u"RAW");
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  auto d3 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 3, b, cb, n); });
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(d3.data());
  EXPECT_EQ(str(di->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800drv.dll");
  EXPECT_EQ(str(di->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rc8800UI.dll");
  DWORD count = 0;
  auto ports = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPortsW(nullptr, 2, b, cb, n, &count); });
  bool usb = false;
  for (DWORD i = 0; i < count; ++i) {
    auto& p = reinterpret_cast<PORT_INFO_2W*>(ports.data())[i];
    if (std::u16string(p.pPortName) == u"USB001") {
      usb = true;
      // Listed as the USB monitor itself describes its ports, not by its registry key.
      EXPECT_EQ(str(p.pMonitorName), u"Dynamic Print Monitor");
      EXPECT_EQ(str(p.pDescription), u"Virtual printer port for USB");
      EXPECT_TRUE(p.fPortType & PORT_TYPE_WRITE);
    }
  }
  EXPECT_TRUE(usb);
}

TEST_F(StagedPrinter, EachJobArrivesWholeAndInOrder) {
  // Sizes around the pieces the spooler hands the port, written in pieces of several sizes.
  const std::vector<std::string> jobs = {PatternBytes(10, 1), PatternBytes(64 * 1024, 2),
                                         PatternBytes(200 * 1024 + 3, 3), std::string()};
  DWORD last_id = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    const DWORD id = start_doc(printer, u"Report");
    ASSERT_NE(id, 0u) << GetLastError();
    EXPECT_GT(id, last_id);
    last_id = id;
    EXPECT_EQ(spool_files(root), 1u);
    ASSERT_TRUE(StartPagePrinter(printer));
    ASSERT_TRUE(write_all(printer, jobs[i], 1000 + i * 7777));
    ASSERT_TRUE(EndPagePrinter(printer));
    ASSERT_TRUE(EndDocPrinter(printer)) << GetLastError();
    EXPECT_EQ(received(), std::vector<std::string>(jobs.begin(), jobs.begin() + i + 1));
  }
  EXPECT_EQ(spool_files(root), 0u);
  const auto listed = simprinter::received_jobs();
  ASSERT_EQ(listed.size(), jobs.size());
  EXPECT_EQ(listed[0].windows_path, u"C:\\ProgramData\\SimPrinter\\USB001\\jobs\\job-0001.prn");
}

TEST_F(StagedPrinter, AnAbortedOrUnendedJobDeliversNothing) {
  ASSERT_NE(start_doc(printer, u"Dropped"), 0u);
  ASSERT_TRUE(write_all(printer, PatternBytes(5000, 4), 512));
  EXPECT_TRUE(AbortPrinter(printer));
  EXPECT_EQ(spool_files(root), 0u);
  DWORD done = 9;
  char c = 'x';
  EXPECT_FALSE(WritePrinter(printer, &c, 1, &done));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(EndDocPrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_FALSE(AbortPrinter(printer));

  // A handle closed with its job open.
  HANDLE other = open_printer(kStagedPrinter);
  ASSERT_NE(start_doc(other, u"Left open"), 0u);
  ASSERT_TRUE(write_all(other, PatternBytes(100, 5), 100));
  EXPECT_TRUE(ClosePrinter(other));
  EXPECT_EQ(spool_files(root), 0u);
  EXPECT_TRUE(received().empty());
}

TEST_F(StagedPrinter, RefusesJobsItCannotTake) {
  DOC_INFO_1W di{W(u"doc"), nullptr, nullptr};
  EXPECT_EQ(StartDocPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_EQ(start_doc(printer, u"doc", nullptr, u"NT EMF 1.008"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  ASSERT_NE(start_doc(printer, u"doc", nullptr, u"raw"), 0u);
  EXPECT_EQ(start_doc(printer, u"second"), 0u);  // one document at a time per handle
  EXPECT_TRUE(AbortPrinter(printer));
  EXPECT_FALSE(StartPagePrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_EQ(StartDocPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(StagedPrinter, ADocumentWithAnOutputFileGoesToThatFile) {
  const std::string data = PatternBytes(3000, 6);
  ASSERT_NE(start_doc(printer, u"To file", u"C:\\Windows\\Temp\\out.prn"), 0u);
  ASSERT_TRUE(write_all(printer, data, 700));
  ASSERT_TRUE(EndDocPrinter(printer)) << GetLastError();
  EXPECT_TRUE(received().empty());
  std::ifstream in(root.host("Windows/Temp/out.prn"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), data);
}

TEST_F(StagedPrinter, AFaultyWriteReportsExactlyWhatWasWritten) {
  struct Case {
    const char* what;
    winplat::WritePrinterFault fault;
    std::vector<DWORD> written;  // *pcWritten of the four calls
    std::vector<BOOL> ok;
    DWORD error;
  } cases[] = {
      {"short second call", {2, 10, 0, false}, {100, 10, 100, 100}, {TRUE, TRUE, TRUE, TRUE}, 0},
      {"failing first call", {1, 5, ERROR_WRITE_FAULT, false}, {5, 100, 100, 100}, {FALSE, TRUE, TRUE, TRUE},
       ERROR_WRITE_FAULT},
      {"stays broken from the third", {3, 0, ERROR_NOT_READY, true}, {100, 100, 0, 0}, {TRUE, TRUE, FALSE, FALSE},
       ERROR_NOT_READY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(start_doc(printer, u"faults"), 0u);
    winplat::set_write_printer_fault(c.fault);
    std::string expected;
    for (int call = 0; call < 4; ++call) {
      const std::string piece = PatternBytes(100, 10 + call);
      DWORD done = 12345;
      SetLastError(0);
      BOOL ok = WritePrinter(printer, const_cast<char*>(piece.data()), 100, &done);
      EXPECT_EQ(ok, c.ok[call]) << call;
      EXPECT_EQ(done, c.written[call]) << call;
      if (!ok) {
        EXPECT_EQ(GetLastError(), c.error);
      }
      expected += piece.substr(0, done);
    }
    EXPECT_EQ(winplat::write_printer_calls(), 4u);
    winplat::clear_write_printer_fault();
    ASSERT_TRUE(EndDocPrinter(printer));
    ASSERT_FALSE(received().empty());
    EXPECT_EQ(received().back(), expected);
  }
}

TEST(Jobs, JobsFromSeveralProcessesAreNumberedInArrivalOrder) {
  FreshRoot root(true);
  constexpr int kProcesses = 3, kJobs = 6;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HANDLE h = open_printer(kStagedPrinter);
      int rc = h ? 0 : 1;
      for (int j = 0; j < kJobs && rc == 0; ++j) {
        const std::string tag = "process " + std::to_string(p) + " job " + std::to_string(j);
        if (!start_doc(h, u"tagged") || !write_all(h, tag + PatternBytes(20000, p * 100 + j), 4096) ||
            !EndDocPrinter(h))
          rc = 2;
      }
      if (h) ClosePrinter(h);
      ::_exit(rc);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(c, &status, 0), c);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto jobs = simprinter::received_jobs();
  ASSERT_EQ(jobs.size(), static_cast<size_t>(kProcesses * kJobs));
  std::vector<int> next(kProcesses, 0);
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].number, i + 1);  // no gaps, no number taken twice
    const std::string data = simprinter::read_job(jobs[i]);
    ASSERT_GE(data.size(), 20000u);
    const int p = data[8] - '0';
    ASSERT_TRUE(p >= 0 && p < kProcesses);
    // Each process's jobs arrive in the order it sent them, each one whole.
    const std::string tag = "process " + std::to_string(p) + " job " + std::to_string(next[p]);
    EXPECT_EQ(data, tag + PatternBytes(20000, p * 100 + next[p]));
    ++next[p];
  }
}

TEST(Monitors, AddingTheMonitorStartsItAndItRegistersItsPort) {
  FreshRoot root;
  fs::copy_file(winplat::template_root() + "/drive_c/Windows/System32/usbmon.dll",
                root.host("Windows/System32/usbmon.dll"));
  MONITOR_INFO_2W mi{W(u"USB Monitor"), W(u"Windows x64"), W(u"usbmon.dll")};
  ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi))) << GetLastError();
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
  MONITOR_INFO_2W missing{W(u"Other Monitor"), W(u"Windows x64"), W(u"nosuchmon.dll")};
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&missing)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  DWORD count = 0;
  auto ports = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPortsW(nullptr, 1, b, cb, n, &count); });
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < count; ++i) names.push_back(reinterpret_cast<PORT_INFO_1W*>(ports.data())[i].pName);
  EXPECT_NE(std::find(names.begin(), names.end(), u"USB001"), names.end());

  // A printer on the new port prints to the simulated printer.
  ASSERT_TRUE(add_driver(u"Test Driver"));
  HANDLE h = add_printer(u"On USB", u"USB001");
  ASSERT_NE(h, nullptr) << GetLastError();
  ASSERT_NE(start_doc(h, u"one"), 0u);
  ASSERT_TRUE(write_all(h, "hello", 5));
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  EXPECT_EQ(received(), std::vector<std::string>{"hello"});
  EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(StagedPrinter, AnOutputThatNamesAPortPrintsThroughThatPort) {
  const std::string data = PatternBytes(3000, 9);
  ASSERT_NE(start_doc(printer, u"Sample", u"USB001"), 0u) << GetLastError();
  ASSERT_TRUE(write_all(printer, data, 700));
  ASSERT_TRUE(EndDocPrinter(printer)) << GetLastError();
  EXPECT_EQ(received(), std::vector<std::string>{data});
  EXPECT_EQ(spool_files(root), 0u);
}

// A job is in the printer's queue from its start; on a ready printer it is delivered at its end
// and leaves the queue. A paused printer keeps its jobs, listed in submission order, until it is
// resumed; then they arrive in that order.
TEST_F(StagedPrinter, APausedPrinterKeepsItsJobsUntilItIsResumed) {
  std::vector<BYTE> buf;
  const DWORD spooling = start_doc(printer, u"Being spooled");
  ASSERT_NE(spooling, 0u);
  auto listed = jobs_of(printer, &buf);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].JobId, spooling);
  EXPECT_EQ(listed[0].Status, static_cast<DWORD>(JOB_STATUS_SPOOLING));
  EXPECT_EQ(queued_count(printer), 1u);
  ASSERT_TRUE(EndDocPrinter(printer));
  EXPECT_EQ(queued_count(printer), 0u);
  EXPECT_TRUE(jobs_of(printer, &buf).empty());
  ASSERT_EQ(received().size(), 1u);

  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
  const std::string first = PatternBytes(3000, 7), second = PatternBytes(70000, 8);
  const DWORD a = print_job(printer, u"First", first);
  const DWORD b = print_job(printer, u"Second", second);
  ASSERT_TRUE(a && b) << GetLastError();
  EXPECT_EQ(received().size(), 1u);
  EXPECT_EQ(spool_files(root), 2u);
  EXPECT_EQ(queued_count(printer), 2u);
  listed = jobs_of(printer, &buf);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].JobId, a);
  EXPECT_EQ(str(listed[0].pDocument), u"First");
  EXPECT_EQ(str(listed[0].pPrinterName), kStagedPrinter);
  EXPECT_EQ(str(listed[0].pDatatype), u"RAW");
  EXPECT_EQ(listed[0].Status, 0u);
  EXPECT_EQ(listed[0].Position, 1u);
  EXPECT_EQ(listed[0].TotalPages, 1u);
  EXPECT_EQ(listed[1].JobId, b);
  EXPECT_EQ(listed[1].Position, 2u);
  // A window of the queue, and the documented answer for a buffer that is too small.
  listed = jobs_of(printer, &buf, 1, 5);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].JobId, b);
  EXPECT_EQ(listed[0].Position, 2u);
  EXPECT_TRUE(jobs_of(printer, &buf, 2, 5).empty());
  DWORD needed = 0, returned = 7;
  std::vector<BYTE> small(sizeof(JOB_INFO_1W));
  EXPECT_FALSE(EnumJobsW(printer, 0, 2, 1, small.data(), static_cast<DWORD>(small.size()), &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 2 * sizeof(JOB_INFO_1W));
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(EnumJobsW(printer, 0, 2, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  // Another handle sees the same queue.
  HANDLE other = open_printer(kStagedPrinter);
  EXPECT_EQ(jobs_of(other, &buf).size(), 2u);
  ASSERT_TRUE(SetPrinterW(other, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_TRUE(ClosePrinter(other));
  const auto got = received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], first);
  EXPECT_EQ(got[2], second);
  EXPECT_EQ(queued_count(printer), 0u);
  EXPECT_EQ(spool_files(root), 0u);
}

// Paused jobs wait on a ready printer too; resuming one prints it, deleting one drops it. A
// printer set to work offline holds its jobs until it is back online; a purge empties the queue.
TEST_F(StagedPrinter, JobsArePausedResumedAndDeletedOneByOne) {
  std::vector<BYTE> buf;
  const DWORD held = start_doc(printer, u"Held");
  ASSERT_NE(held, 0u);
  ASSERT_TRUE(SetJobW(printer, held, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_TRUE(write_all(printer, "held", 4));
  ASSERT_TRUE(EndDocPrinter(printer));
  const DWORD dropped = start_doc(printer, u"Dropped");
  ASSERT_TRUE(SetJobW(printer, dropped, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_TRUE(EndDocPrinter(printer));
  EXPECT_TRUE(received().empty());
  auto listed = jobs_of(printer, &buf);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Status, static_cast<DWORD>(JOB_STATUS_PAUSED));
  EXPECT_EQ(listed[1].Status, static_cast<DWORD>(JOB_STATUS_PAUSED));

  EXPECT_TRUE(SetJobW(printer, dropped, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_TRUE(SetJobW(printer, held, 0, nullptr, JOB_CONTROL_RESUME));
  EXPECT_EQ(received(), std::vector<std::string>{"held"});
  EXPECT_EQ(queued_count(printer), 0u);
  EXPECT_EQ(spool_files(root), 0u);

  SetLastError(0);
  EXPECT_FALSE(SetJobW(printer, held, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  auto p2 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(p2.data());
  pi->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  ASSERT_TRUE(SetPrinterW(printer, 2, p2.data(), 0)) << GetLastError();
  ASSERT_NE(print_job(printer, u"Offline", "offline"), 0u);
  EXPECT_EQ(queued_count(printer), 1u);
  pi->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
  ASSERT_TRUE(SetPrinterW(printer, 2, p2.data(), 0)) << GetLastError();
  EXPECT_EQ(received().size(), 2u);

  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
  ASSERT_NE(print_job(printer, u"Purged", "purged"), 0u);
  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PURGE));
  EXPECT_EQ(queued_count(printer), 0u);
  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(spool_files(root), 0u);
}

// The network port monitors list their ports under the names Windows' monitors use; the
// standard TCP/IP monitor answers a port's address through its exchange handle, with the
// documented answer for a buffer too small; a job sent to either port reaches the printer at the
// port's address.
TEST(Monitors, NetworkPortsAreListedAnswerTheirAddressAndPrint) {
  FreshRoot root(true);
  ASSERT_EQ(simnetprinter::stage_tcp_port(u"IP_127.0.0.2", u"127.0.0.2"), ERROR_SUCCESS);
  ASSERT_EQ(simnetprinter::stage_wsd_port(u"WSD-0001", u"127.0.0.3"), ERROR_SUCCESS);
  DWORD count = 0;
  auto ports = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPortsW(nullptr, 2, b, cb, n, &count); });
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> listed;
  for (DWORD i = 0; i < count; ++i) {
    const auto& p = reinterpret_cast<PORT_INFO_2W*>(ports.data())[i];
    listed[p.pPortName] = {str(p.pMonitorName), str(p.pDescription)};
  }
  EXPECT_EQ(listed[u"IP_127.0.0.2"], std::make_pair(std::u16string(u"TCPMON.DLL"), std::u16string(u"Standard TCP/IP Port")));
  EXPECT_EQ(listed[u"WSD-0001"].first, u"WSD Port");
  EXPECT_EQ(listed[u"USB001"].first, u"Dynamic Print Monitor");

  PRINTER_DEFAULTSW read{nullptr, nullptr, SERVER_READ};
  HANDLE xcv = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(u",XcvPort IP_127.0.0.2"), &xcv, &read)) << GetLastError();
  BYTE out[512];
  std::memset(out, 0xAB, sizeof out);
  DWORD needed = 0, status = 99;
  ASSERT_TRUE(XcvDataW(xcv, u"IPAddress", nullptr, 0, out, sizeof out, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 20u);  // "127.0.0.2" and its null
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"127.0.0.2");
  std::memset(out, 0xAB, sizeof out);
  needed = 0;
  ASSERT_TRUE(XcvDataW(xcv, u"IPAddress", nullptr, 0, out, 19, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 20u);
  EXPECT_EQ(out[0], 0xAB) << "nothing is written to a buffer too small";
  ASSERT_TRUE(XcvDataW(xcv, u"IPAddress", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 20u);
  EXPECT_TRUE(ClosePrinter(xcv));

  HANDLE bad = nullptr;
  EXPECT_FALSE(OpenPrinterW(W(u",XcvPort IP_10.0.0.9"), &bad, &read));
  HANDLE printer = open_printer(kStagedPrinter);
  EXPECT_FALSE(XcvDataW(printer, u"IPAddress", nullptr, 0, out, sizeof out, &needed, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(ClosePrinter(printer));

  for (const char16_t* port : {u"IP_127.0.0.2", u"WSD-0001"}) {
    SCOPED_TRACE(winplat::to_utf8(port));
    HANDLE h = add_printer(port, port, u"Tavrel RC8800 Series");
    ASSERT_NE(h, nullptr) << GetLastError();
    ASSERT_NE(print_job(h, u"net", "to the network"), 0u) << GetLastError();
    EXPECT_TRUE(ClosePrinter(h));
  }
  EXPECT_EQ(received(simnetprinter::model_port("127.0.0.2")), std::vector<std::string>{"to the network"});
  EXPECT_EQ(received(simnetprinter::model_port("127.0.0.3")), std::vector<std::string>{"to the network"});
}
