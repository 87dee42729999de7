#include "spooltest.h"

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
  for (const auto& e : fs::directory_iterator(root.host("Windows/System32/spool/PRINTERS"), ec)) {
    (void)e;
    ++n;
  }
  return n;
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
