// The status side end to end: an application prints through GDI, the driver and the spooler on
// the simulated printers of a machine set up from the staged template; the printer interface DLL
// starts the status monitor at the first document, as a user's print does; the monitor polls the
// printers, records them in the status file and starts, refreshes and closes the real pop-up.
//
// The monitor and its pop-ups run on the virtual clock (their 2-second timer and the devices'
// time-outs cost no real time); what the printer does is staged through its switches, never by
// the clock, so the processes' clocks need not agree. The pop-up's own traces (the platform's
// debug output, copied to a file that every process of the test appends to) tell when it
// refreshed; what it shows is read from the status file by the pop-up's own table.
#include <windows.h>
#include <simnetprinter.h>
#include <simprinter.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/gdi.h>
#include <winplat/process.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "drvesc.h"
#include "monitor.h"
#include "popupstatus.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

constexpr const char16_t* kNetPrinter = u"Tavrel RC8800 on TCP/IP";
constexpr const char* kNetAddress = "127.0.0.2";
constexpr const char16_t* kTitleTail = u" - Printer Status";
constexpr const char16_t* kDeviceName = u"RC8800-0042";

// The calibration blocks the driver was handed, in order.
std::vector<std::string> g_calibrations;
void WatchEscape(int code, const void* input, int bytes, int) {
  if (code == DRVESC_SETCALIBRATION && input && bytes > 0)
    g_calibrations.emplace_back(static_cast<const char*>(input), static_cast<size_t>(bytes));
}

std::u16string KeyOf(const std::u16string& printer, LPCWSTR key) {
  WCHAR buf[300];
  GetPrivateProfileStringW(printer.c_str(), key, u"<none>", buf, ARRAYSIZE(buf), g_szStatusIniFile);
  return buf;
}

HWND Popup(const std::u16string& printer) { return FindWindowW(kPopupClass, (printer + kTitleTail).c_str()); }

// A document left open on a printer: started, with its first page begun, until it ends.
class OpenDocument {
 public:
  explicit OpenDocument(const std::u16string& printer) : dc_(CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr)) {
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = u"Status test page";
    started_ = dc_ && StartDocW(dc_, &di) > 0 && StartPage(dc_) > 0;
  }
  ~OpenDocument() { End(); }
  bool started() const { return started_; }
  // Ends the page and the document; true when the job was handed to the printer's port.
  bool End() {
    bool ok = false;
    if (started_) ok = EndPage(dc_) > 0 && EndDoc(dc_) > 0;
    started_ = false;
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    return ok;
  }

 private:
  HDC dc_;
  bool started_ = false;
};

bool PrintPage(const std::u16string& printer) { return OpenDocument(printer).End(); }

class EndToEnd : public StatusTest {
 protected:
  EndToEnd() : StatusTest(true) {}
  void SetUp() override {
    StatusTest::SetUp();
    // The processes this test starts (the monitor, and the pop-ups it starts) take these.
    trace_ = root_.host("Windows/Temp/status-trace.txt");
    // This process takes its clock from the environment at its first use, which must come first.
    (void)winplat::clock_ticks_ms();
    setenv(winplat::kClockEnvVar, "virtual", 1);
    setenv(winplat::kDebugEnvVar, trace_.c_str(), 1);
    // A sanitizer's report in one of them goes to a file the test reads at its end.
    for (const char* tool : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* had = std::getenv(tool);
      saved_options_.emplace_back(tool, had ? std::optional<std::string>(had) : std::nullopt);
      setenv(tool, ((had && *had ? std::string(had) + ":" : std::string()) + "log_path=" + root_.path() + "/sanitizer").c_str(), 1);
    }
    simprinter::attach_usb_device();
    simprinter::PrinterStatus ps;
    ps.device_name = "RC8800-0042";
    ps.remain = {80, 70, 60, 50};
    for (size_t i = 0; i < ps.trc_data.size(); ++i) ps.trc_data[i] = static_cast<BYTE>(i * 7 + 3);
    ASSERT_TRUE(simprinter::write_printer_status(ps));
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = ARRAYSIZE(name);
    ASSERT_TRUE(GetComputerNameW(name, &n));
    computer_ = name;
    g_calibrations.clear();
    winplat::set_escape_observer(WatchEscape);
  }
  void TearDown() override {
    net_doc_.reset();
    winplat::set_escape_observer(nullptr);
    unsetenv(winplat::kClockEnvVar);
    unsetenv(winplat::kDebugEnvVar);
    if (HWND monitor = FindWindowW(kMonitorClass, nullptr)) {
      PostMessageW(monitor, WM_SM_EXIT, 0, 0);
      WaitFor([] { return !FindWindowW(kMonitorClass, nullptr) && !FindWindowW(kPopupClass, nullptr); });
    }
    net_.stop();
    simprinter::detach_usb_device();
    for (const auto& [tool, had] : saved_options_) {
      if (had) setenv(tool, had->c_str(), 1);
      else unsetenv(tool);
    }
    EXPECT_EQ(SanitizerReports(), "") << "a process of the status side failed its sanitizer";
  }

  // The error reports in the sanitizers' logs of the processes the test started.
  std::string SanitizerReports() const {
    std::string reports;
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      if (entry.path().filename().string().rfind("sanitizer.", 0) != 0) continue;
      std::ifstream f(entry.path());
      std::stringstream s;
      s << f.rdbuf();
      const std::string log = s.str();
      if (log.find("ERROR:") != std::string::npos || log.find("runtime error") != std::string::npos)
        reports += entry.path().filename().string() + ":\n" + log;
    }
    return reports;
  }

  // Waits (in real time: the other processes work meanwhile) until done() or about 30 s passed.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  // Waits until the monitor judged the printer `passes` more times: each judgement writes
  // DISPLAY again, which the test takes away before each wait.
  static bool WaitForJudgements(const std::u16string& printer, int passes) {
    for (int i = 0; i < passes; ++i) {
      WritePrivateProfileStringW(printer.c_str(), keys::kDisplay, nullptr, g_szStatusIniFile);
      if (!WaitFor([&] { return KeyOf(printer, keys::kDisplay) != u"<none>"; })) return false;
    }
    return true;
  }

  static bool Shows(const std::u16string& printer, const char16_t* status, const char16_t* value) {
    return KeyOf(printer, keys::kStatus) == status && KeyOf(printer, keys::kValueCode) == value;
  }

  // How many lines of the processes' traces hold the text.
  int Traced(const std::string& text) const {
    std::ifstream f(trace_);
    std::stringstream s;
    s << f.rdbuf();
    const std::string all = s.str();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
  }

  // Waits until the pop-up's window is up and the monitor has seen it, and every pop-up process
  // it started before that (the monitor starts one at each judgement until the window is up; the
  // others end at the pop-up's mutex) has ended: only the monitor and the pop-up run.
  bool WaitForOnePopup(const std::u16string& printer) const {
    return WaitFor([&] { return Popup(printer) != nullptr; }) && WaitForJudgements(printer, 2) &&
           WaitFor([&] { return winplat::count_root_processes(root_.path()) == 2; });
  }

  // The USB printer's first job, held in the printer until the monitor saw it printing.
  void PrintHeldJobUntilSeen() {
    ASSERT_TRUE(simprinter::hold_printing(true));
    ASSERT_TRUE(PrintPage(kPrinter));
    WaitForMonitor();
    ASSERT_TRUE(WaitFor([] { return Shows(kPrinter, u"240", u"130"); })) << "never seen printing";
  }

  // The monitor the first document started.
  static void WaitForMonitor() {
    ASSERT_TRUE(WaitFor([] { return FindWindowW(kMonitorClass, nullptr) != nullptr; })) << "no monitor started";
    // The monitor has the environment it needs; this process's own traces stay here.
    unsetenv(winplat::kDebugEnvVar);
  }

  // A document left open on the network printer (added first), which starts the monitor.
  void OpenNetDocument() {
    ASSERT_NO_FATAL_FAILURE(AddNetPrinter());
    net_doc_.emplace(kNetPrinter);
    ASSERT_TRUE(net_doc_->started());
    WaitForMonitor();
  }

  // A printer on a standard TCP/IP port reaching the simulated network printer, answering.
  void AddNetPrinter() {
    ASSERT_EQ(simnetprinter::stage_tcp_port(u"IP_127.0.0.2", u"127.0.0.2"), ERROR_SUCCESS);
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<LPWSTR>(kNetPrinter);
    pi.pPortName = const_cast<LPWSTR>(u"IP_127.0.0.2");
    pi.pDriverName = const_cast<LPWSTR>(u"Tavrel RC8800 Series");
    pi.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
    simprinter::PrinterStatus ps;
    ps.device_name = "RC8800-TCP";
    ASSERT_TRUE(simprinter::write_printer_status(ps, simnetprinter::model_port(kNetAddress)));
    ASSERT_TRUE(net_.start());
  }

  std::string trace_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_options_;
  std::u16string computer_;
  simnetprinter::NetPrinter net_{kNetAddress};
  std::optional<OpenDocument> net_doc_;
};

TEST_F(EndToEnd, AUsbJobShowsPrintingThenReadyAndItsCalibrationReachesTheNextDocument) {
  ASSERT_NO_FATAL_FAILURE(PrintHeldJobUntilSeen());
  EXPECT_EQ(KeyOf(kPrinter, keys::kJobOwner), computer_);
  EXPECT_EQ(KeyOf(kPrinter, keys::kPortType), u"1");
  EXPECT_EQ(KeyOf(kPrinter, keys::kCTonerRemain), u"80");

  // The last page out: ready, with each colour's remain lowered by the page.
  ASSERT_TRUE(simprinter::hold_printing(false));
  ASSERT_TRUE(WaitFor([] { return Shows(kPrinter, u"240", u"128"); }));
  ASSERT_TRUE(WaitForJudgements(kPrinter, 1));
  const char16_t* lowered[4] = {u"79", u"69", u"59", u"49"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(KeyOf(kPrinter, keys::kRemainKeys[i]), lowered[i]) << i;
  EXPECT_EQ(KeyOf(kPrinter, keys::kJobOwner), computer_);
  EXPECT_EQ(KeyOf(kPrinter, keys::kPortType), u"1");
  EXPECT_EQ(Popup(kPrinter), nullptr) << "a plain job opened the pop-up";

  // The calibration file is the device's block, byte for byte.
  const simprinter::PrinterStatus device = simprinter::read_printer_status();
  const std::string trc(device.trc_data.begin(), device.trc_data.end());
  ASSERT_EQ(KeyOf(kPrinter, keys::kFilename), std::u16string(kDeviceName) + u".bin");
  EXPECT_EQ(TrcFileBytes((std::u16string(kDeviceName) + u".bin").c_str()), trc);

  // The next document hands it to the driver unchanged.
  g_calibrations.clear();
  ASSERT_TRUE(PrintPage(kPrinter));
  ASSERT_EQ(g_calibrations.size(), 1u);
  EXPECT_TRUE(g_calibrations[0] == trc) << "the driver was handed another block";
}

TEST_F(EndToEnd, PaperOutAtTheEndOfAJobOpensThePopupWhichStaysClosedOnceTheUserClosedIt) {
  ASSERT_TRUE(simprinter::run_out_of_paper_at_job_end());
  ASSERT_NO_FATAL_FAILURE(PrintHeldJobUntilSeen());
  ASSERT_TRUE(simprinter::hold_printing(false));
  ASSERT_TRUE(WaitForOnePopup(kPrinter)) << "no pop-up for paper out";
  HWND popup = Popup(kPrinter);
  EXPECT_EQ(KeyOf(kPrinter, keys::kStatus), u"8");
  EXPECT_EQ(KeyOf(kPrinter, keys::kRunMode), u"0");
  EXPECT_EQ(KeyOf(kPrinter, keys::kValueCode), u"128");
  // The paper-empty title and message, not those of the manual feed slot.
  const popup::PopupChoice shown = popup::ChoosePopupStatus(popup::ReadPopupKeys(kPrinter, g_szStatusIniFile));
  ASSERT_EQ(shown.title.size(), 1u);
  EXPECT_EQ(shown.title[0].id, 4001u);
  ASSERT_EQ(shown.message.size(), 1u);
  EXPECT_EQ(shown.message[0].id, 2105u);

  // The user closes it with its close button.
  ASSERT_TRUE(PostMessageW(popup, WM_COMMAND, MAKEWPARAM(1113, BN_CLICKED), 0));
  ASSERT_TRUE(WaitFor([] { return Popup(kPrinter) == nullptr; }));
  EXPECT_EQ(KeyOf(kPrinter, keys::kShowDlgAgain), u"1");
  const int starts = Traced("----------open the SD ---------");
  ASSERT_TRUE(WaitFor([&] { return winplat::count_root_processes(root_.path()) == 1; })) << "the pop-up runs on";
  // It stays closed while the printer has no paper: no pop-up is started at all.
  ASSERT_TRUE(WaitForJudgements(kPrinter, 3));
  EXPECT_EQ(winplat::count_root_processes(root_.path()), 1u);
  EXPECT_EQ(KeyOf(kPrinter, keys::kShowDlgAgain), u"1");

  // Paper loaded: the state changes, and a ready printer opens nothing.
  simprinter::PrinterStatus ps = simprinter::read_printer_status();
  ps.state = 0;
  ps.error_flags = 0;
  ps.details.fill(0xFF);
  ASSERT_TRUE(simprinter::write_printer_status(ps));
  ASSERT_TRUE(WaitFor([] { return Shows(kPrinter, u"240", u"128"); }));
  ASSERT_TRUE(WaitForJudgements(kPrinter, 3));
  EXPECT_EQ(winplat::count_root_processes(root_.path()), 1u);
  EXPECT_EQ(KeyOf(kPrinter, keys::kShowDlgAgain), u"0");
  EXPECT_EQ(Traced("----------open the SD ---------"), starts) << "the pop-up was started again";
}

TEST_F(EndToEnd, CyanLowDuringAJobOpensTheTonerLowPopupAndCyanEmptyRefreshesIt) {
  simprinter::PrinterStatus ps = simprinter::read_printer_status();
  ps.remain[0] = simprinter::kTonerLowThreshold;  // the page takes cyan below it
  ASSERT_TRUE(simprinter::write_printer_status(ps));
  ASSERT_NO_FATAL_FAILURE(PrintHeldJobUntilSeen());
  ASSERT_TRUE(simprinter::hold_printing(false));
  ASSERT_TRUE(WaitForOnePopup(kPrinter)) << "no pop-up for cyan low";
  HWND popup = Popup(kPrinter);
  EXPECT_TRUE(Shows(kPrinter, u"240", u"132"));
  EXPECT_EQ(KeyOf(kPrinter, keys::kTonerLow), u"2");

  // What it shows: the cyan toner-low overlay and the toner line with the lowered remains.
  popup::PopupKeys k = popup::ReadPopupKeys(kPrinter, g_szStatusIniFile);
  popup::PopupChoice shown = popup::ChoosePopupStatus(k);
  ASSERT_EQ(shown.title.size(), 1u);
  EXPECT_EQ(shown.title[0].id, 3101u);
  EXPECT_EQ(shown.picture, 1231u);
  std::u16string texts[4];
  const std::u16string names[4] = {u"C", u"M", u"Y", u"K"};
  popup::TonerTexts(k, false, u"?", texts);
  EXPECT_EQ(popup::TonerLine(k, texts, names, u"?"), u"C:9%  M:69%  Y:59%  K:49%");

  // Cyan runs empty: the open pop-up is told and refreshes, and stays the same window.
  const int refreshes = Traced("------I am SD-------");
  const int starts = Traced("----------open the SD ---------");
  ps = simprinter::read_printer_status();
  ps.state = 5;
  ps.error_flags = 0x0004;  // toner or cartridge
  ps.details[1] = 2;        // cyan empty
  ASSERT_TRUE(simprinter::write_printer_status(ps));
  ASSERT_TRUE(WaitFor([] { return KeyOf(kPrinter, keys::kStatus) == u"4" && KeyOf(kPrinter, keys::kTonerStatus) == u"0-0-2-0"; }));
  EXPECT_TRUE(WaitFor([&] { return Traced("------I am SD-------") > refreshes; })) << "the pop-up was not refreshed";
  EXPECT_EQ(Popup(kPrinter), popup);
  EXPECT_GE(Traced("---------SD is be WM_SD_STATUS_CHANGE line:1007"), 1);
  k = popup::ReadPopupKeys(kPrinter, g_szStatusIniFile);
  shown = popup::ChoosePopupStatus(k);
  ASSERT_EQ(shown.title.size(), 1u);
  EXPECT_EQ(shown.title[0].id, 1823u);
  EXPECT_EQ(shown.picture, 1223u);
  EXPECT_EQ(Traced("----------open the SD ---------"), starts);
}

TEST_F(EndToEnd, ASilentNetworkPrinterWithADocumentInItsQueueOpensTheNoAnswerPopup) {
  ASSERT_NO_FATAL_FAILURE(OpenNetDocument());
  ASSERT_TRUE(WaitFor([] { return Shows(kNetPrinter, u"240", u"128"); })) << "the network printer never answered";
  EXPECT_EQ(KeyOf(kNetPrinter, keys::kPortType), u"2");
  EXPECT_EQ(Popup(kNetPrinter), nullptr);

  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kSilent, 0, simnetprinter::model_port(kNetAddress)));
  ASSERT_TRUE(WaitFor([] { return Popup(kNetPrinter) != nullptr; })) << "no pop-up for the silent printer";
  EXPECT_EQ(KeyOf(kNetPrinter, keys::kStatus), u"126");
  // The pop-up showed the no-answer state.
  EXPECT_TRUE(WaitFor([&] { return Traced("PRINT_STATUS_POWEROFF") > 0; }));
  const popup::PopupChoice shown = popup::ChoosePopupStatus(popup::ReadPopupKeys(kNetPrinter, g_szStatusIniFile));
  ASSERT_EQ(shown.title.size(), 1u);
  EXPECT_EQ(shown.title[0].id, 1025u);
}

TEST_F(EndToEnd, TheMonitorsExitClosesEveryPopup) {
  ASSERT_NO_FATAL_FAILURE(OpenNetDocument());
  // Two pop-ups: the network printer falls silent, the USB printer calibrates (urgent).
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kSilent, 0, simnetprinter::model_port(kNetAddress)));
  simprinter::PrinterStatus ps = simprinter::read_printer_status();
  ps.state = 8;
  ASSERT_TRUE(simprinter::write_printer_status(ps));
  ASSERT_TRUE(WaitFor([] { return Popup(kNetPrinter) && Popup(kPrinter); })) << "the two pop-ups did not open";

  ASSERT_TRUE(PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_SM_EXIT, 0, 0));
  EXPECT_TRUE(WaitFor([] { return FindWindowW(kMonitorClass, nullptr) == nullptr; }));
  EXPECT_TRUE(WaitFor([] { return FindWindowW(kPopupClass, nullptr) == nullptr; })) << "a pop-up outlived the monitor";
  EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
