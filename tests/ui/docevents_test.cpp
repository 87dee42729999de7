// Document events: a print job through GDI on printers whose driver is the fixture graphics driver
// (which reports every escape it receives) and whose interface DLL is rc8800UI; the stand-in
// status monitor receiving its hand-off; and the calibration file's name and contents.
#include <windows.h>
#include <shlobj.h>
#include <winddiui.h>
#include <winspool.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>
#include <printer_staging.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docevents.h"
#include "drvesc.h"
#include "pagemarks.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kUsbPrinter = u"Fixture USB";
constexpr const char16_t* kFilePrinter = u"Fixture File";

std::string Esc(unsigned code, unsigned in, unsigned out) {
  return "drv DrvEscape " + std::to_string(code) + " " + std::to_string(in) + " " + std::to_string(out);
}

// The installed system with a second driver: the fixture graphics DLL under rc8800UI, and a
// printer of it on the simulated printer's USB port and one on FILE:.
class DocumentEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string drivers = root_.host("Windows/System32/spool/drivers/x64/3");
    fs::copy_file(FIXTURE_GDIFIXDRV, drivers + "/GDIFIXDRV.DLL", fs::copy_options::overwrite_existing);
    const char16_t* driver = u"Tavrel RC8800 Fixture";
    ASSERT_TRUE(staging::StageDriver(driver, u"GDIFIXDRV.DLL", u"rc8800UI.dll", u"FIXTURE.GPD")) << GetLastError();
    ASSERT_TRUE(staging::StagePrinter(kUsbPrinter, u"USB001", driver)) << GetLastError();
    ASSERT_TRUE(staging::StagePrinter(kFilePrinter, u"FILE:", driver)) << GetLastError();
    WCHAR appData[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData), S_OK);
    statusFolder_ = std::u16string(appData) + u"\\Tavrel\\RC8800";
    ASSERT_TRUE(SHCreateDirectoryExW(nullptr, statusFolder_.c_str(), nullptr) == ERROR_SUCCESS ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override { StopMonitor(); }

  // The status file's entry for a printer, and the calibration file it names.
  void SetCalibration(const char16_t* printer, const std::u16string& fileName, const std::vector<BYTE>* contents) {
    const std::u16string status = statusFolder_ + u"\\RC8800gdism.dat";
    ASSERT_TRUE(WritePrivateProfileStringW(printer, u"Filename", fileName.c_str(), status.c_str()));
    if (!contents) return;
    const std::u16string path = statusFolder_ + u"\\" + fileName;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(f, contents->data(), static_cast<DWORD>(contents->size()), &done, nullptr));
    CloseHandle(f);
  }

  // The stand-in monitor, installed where the driver starts it from.
  void InstallMonitor() {
    const std::string folder = root_.host("Windows/System32/Tavrel/rc8800");
    fs::create_directories(folder);
    fs::copy_file(STATUSMONFIX_PATH, folder + "/rc8800gdism.exe", fs::copy_options::overwrite_existing);
  }

  // Starts the monitor and waits for its window.
  void StartMonitor(const char16_t* args = u"") {
    InstallMonitor();
    std::u16string cmd = std::u16string(u"\"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe\" ") + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe", cmd.data(), nullptr,
                               nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    CloseHandle(pi.hThread);
    monitor_ = pi.hProcess;
    ASSERT_TRUE(WaitForWindow());
  }
  // A program started under a loaded machine (and a sanitizer) may take many seconds to come up:
  // the waits below end as soon as what they wait for is there, and give up only after a minute.
  static bool WaitForWindow() {
    for (int i = 0; i < 1200; ++i) {
      if (FindWindowW(STATUS_MONITOR_CLASS, nullptr)) return true;
      Sleep(50);
    }
    return false;
  }
  void StopMonitor() {
    if (HWND w = FindWindowW(STATUS_MONITOR_CLASS, nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
    if (monitor_) {
      EXPECT_EQ(WaitForSingleObject(monitor_, 20000), WAIT_OBJECT_0);
      CloseHandle(monitor_);
      monitor_ = nullptr;
    }
  }
  std::vector<std::string> MonitorLog() const {
    std::ifstream f(root_.host("Windows/Temp/statusmon.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }

  // Prints a document of two pages and gives back what the fixture driver reported.
  std::vector<std::string> PrintTwoPages(const char16_t* printer) {
    winplat::clear_debug_output();
    HDC dc = CreateDCW(nullptr, printer, nullptr, nullptr);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    std::u16string doc = u"events", out = u"C:\\Windows\\Temp\\events.prn";
    DOCINFOW di{sizeof di, doc.c_str(), out.c_str(), nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    for (int page = 0; page < 2; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    std::vector<std::string> lines;
    for (auto& line : winplat::take_debug_output())
      if (line.rfind("drv Drv", 0) == 0) lines.push_back(line);
    return lines;
  }

  winplat::FreshRoot root_{true};
  std::u16string statusFolder_;
  HANDLE monitor_ = nullptr;
};

// The lines of `lines` that begin with one of the prefixes, each cut to its prefix.
std::vector<std::string> Pick(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    for (const auto& p : prefixes)
      if (line.rfind(p, 0) == 0 && (line.size() == p.size() || line[p.size()] == ' ')) {
        out.push_back(p);
        break;
      }
  return out;
}

TEST_F(DocumentEvents, AJobOnTheUsbPrinterRunsEveryStepInOrder) {
  std::vector<BYTE> trc(1100);
  for (size_t i = 0; i < trc.size(); ++i) trc[i] = static_cast<BYTE>(i % 251);
  SetCalibration(kUsbPrinter, u"fixture.trc", &trc);
  StartMonitor();
  const auto lines = PrintTwoPages(kUsbPrinter);

  const std::string trace = Esc(DRVESC_GETTRACEDATA, 0, 80), calibrate = Esc(DRVESC_SETCALIBRATION, 1036, 0),
                    notify = Esc(DRVESC_STARTPAGENOTIFY, 0, 0), wm = Esc(DRVESC_GETWATERMARKDATA, 0, 832),
                    orient = Esc(DRVESC_GETORIENTATION, 0, 4), skip = Esc(DRVESC_QUERYSKIPWATERMARK, 0, 4),
                    physical = Esc(DRVESC_QUERYPHYSICALPAGE, 0, 4);
  const std::vector<std::string> expected = {
      // start of the document: the trace data, then the calibration, before the driver's own start
      trace, calibrate, "drv DrvEnableSurface", "drv DrvStartDoc",
      // each page: the notice before the driver's page, the page-end questions before it is sent
      // (the watermark's, the plain stamp's and the QR mark's, each of the latter two asking the
      // orientation first)
      notify, "drv DrvStartPage", wm, orient, skip, orient, physical, orient, trace, "drv DrvSendPage",
      notify, "drv DrvStartPage", wm, orient, skip, orient, physical, orient, trace, "drv DrvSendPage",
      "drv DrvEndDoc"};
  EXPECT_EQ(Pick(lines, {trace, calibrate, notify, wm, orient, skip, physical, "drv DrvEnableSurface",
                         "drv DrvStartDoc", "drv DrvStartPage", "drv DrvSendPage", "drv DrvEndDoc"}),
            expected);
  // The block is the calibration file's first 1,036 bytes.
  unsigned sum = 0;
  for (size_t i = 0; i < 1036; ++i) sum += trc[i];
  const std::string block = "drv DrvEscape block sum=" + std::to_string(sum) + " first=0 last=" +
                            std::to_string(1035 % 251);
  EXPECT_NE(std::find(lines.begin(), lines.end(), block), lines.end()) << ::testing::PrintToString(lines);

  // The monitor heard of the printer: the notice, then its name 100 ms after the notice was posted
  // (the notice's time is its posting's, so a notice handled late does not shorten the gap).
  StopMonitor();
  const auto log = MonitorLog();
  ASSERT_GE(log.size(), 4u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1].rfind("notice 0 0 t=", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("copydata data=0 size=520 name=Fixture USB t=", 0), 0u) << log[2];
  const auto tick = [](const std::string& line) { return std::stoull(line.substr(line.rfind("t=") + 2)); };
  EXPECT_GE(tick(log[2]) - tick(log[1]), 90u);
  EXPECT_EQ(log[3], "end");
}

TEST_F(DocumentEvents, AJobOnAFilePortSendsNoCalibration) {
  SetCalibration(kFilePrinter, u"fixture.trc", nullptr);
  StartMonitor();
  const auto lines = PrintTwoPages(kFilePrinter);
  const std::string calibrate = Esc(DRVESC_SETCALIBRATION, 1036, 0);
  EXPECT_EQ(Pick(lines, {Esc(DRVESC_GETTRACEDATA, 0, 80), calibrate, "drv DrvStartDoc"}),
            (std::vector<std::string>{Esc(DRVESC_GETTRACEDATA, 0, 80), "drv DrvStartDoc",
                                      Esc(DRVESC_GETTRACEDATA, 0, 80), Esc(DRVESC_GETTRACEDATA, 0, 80)}));
}

TEST_F(DocumentEvents, AUsbPrinterWithoutAnEntryOrWorkingOfflineGetsZerosOrNothing) {
  StartMonitor();
  auto lines = PrintTwoPages(kUsbPrinter);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "drv DrvEscape block sum=0 first=0 last=0"), lines.end());

  // A printer set to work offline gets no block.
  HANDLE h = nullptr;
  std::u16string name = kUsbPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  pi->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  ClosePrinter(h);
  lines = PrintTwoPages(kUsbPrinter);
  EXPECT_EQ(Pick(lines, {Esc(DRVESC_SETCALIBRATION, 1036, 0)}), std::vector<std::string>{});
}

TEST_F(DocumentEvents, TheMonitorIsStartedInItsFolderWithoutMovingTheApplication) {
  InstallMonitor();
  SetCurrentDirectoryW(u"C:\\Windows\\Temp");
  HANDLE h = nullptr;
  std::u16string name = kFilePrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(HandleDocumentEvent(h, nullptr, DOCUMENTEVENT_STARTDOCPRE), DOCUMENTEVENT_SUCCESS);
  ClosePrinter(h);
  WCHAR cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  EXPECT_EQ(winplat::to_utf8(cwd), "C:\\Windows\\Temp");
  ASSERT_TRUE(WaitForWindow());
  StopMonitor();
  // The monitor was started by the driver, not by the test: its end shows in its log.
  std::vector<std::string> log;
  for (int i = 0; i < 1200 && (log = MonitorLog(), log.empty() || log.back() != "end"); ++i) Sleep(50);
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0].substr(log[0].size() - std::string(" Fixture File cwd=C:\\Windows\\System32\\Tavrel\\rc8800").size()),
            " Fixture File cwd=C:\\Windows\\System32\\Tavrel\\rc8800")
      << log[0];
  // Started, it is told nothing more for this document.
  EXPECT_EQ(log, (std::vector<std::string>{log[0], "end"}));
}

TEST_F(DocumentEvents, AMonitorThatDoesNotAnswerDoesNotHoldThePrintingThread) {
  StartMonitor(u"--hang");
  HANDLE h = nullptr;
  std::u16string name = kFilePrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(HandleDocumentEvent(h, nullptr, DOCUMENTEVENT_STARTDOCPRE), DOCUMENTEVENT_SUCCESS);
  const ULONGLONG took = GetTickCount64() - start;
  ClosePrinter(h);
  // The monitor never answers: any end well short of forever shows the time-out; the bound leaves
  // room for a loaded machine.
  EXPECT_LT(took, 20000u);
  EXPECT_GE(took, STATUS_MONITOR_SEND_TIMEOUT_MS);
}

// The notice at the start of a document follows the driver's trace data: shown once per document
// only when both the mark-on and the notice word are non-zero. The fixture driver answers the
// trace data escape with the two words of the printer's "FixtureTraceMark" value (low word mark
// on, high word notice); without the value it does not answer. A dialog that should not show
// finds no step left and ends the test with an error instead of waiting for a person.
TEST_F(DocumentEvents, TheTraceNoticeShowsOncePerDocumentWhenMarkAndNoticeAreOn) {
  namespace tu = winplat::testuser;
  struct Row {
    const char* what;
    bool answered;
    WORD markOn, notice;
    int dialogs;
  } rows[] = {
      {"mark and notice on", true, 1, 1, 1},   {"other non-zero words", true, 0x0100, 0x8000, 1},
      {"mark on, notice 0", true, 1, 0, 0},    {"mark off, notice on", true, 0, 1, 0},
      {"both off", true, 0, 0, 0},              {"no trace data", false, 1, 1, 0},
  };
  HANDLE h = nullptr;
  std::u16string name = kFilePrinter, value = u"FixtureTraceMark";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.answered) {
      DWORD mark = MAKELONG(r.markOn, r.notice);
      ASSERT_EQ(SetPrinterDataW(h, value.data(), REG_DWORD, reinterpret_cast<BYTE*>(&mark), sizeof mark),
                static_cast<DWORD>(ERROR_SUCCESS));
    } else {
      DeletePrinterDataW(h, value.data());
    }
    int shown = 0;
    tu::Script script;
    for (int i = 0; i < r.dialogs; ++i)
      script.wait_for(tu::Query(u"#32770", u"Source Trace Mark"))
          .then("count", [&](HWND) { return ++shown, true; })
          .click(IDC_TRACE_NOTICE_OK);
    tu::ScriptRun run(script, 3000);
    const auto lines = PrintTwoPages(kFilePrinter);
    EXPECT_TRUE(run.errors().empty()) << run.errors().front();
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(shown, r.dialogs);
    // The document still printed its two pages.
    EXPECT_EQ(Pick(lines, {"drv DrvSendPage"}), std::vector<std::string>(2, "drv DrvSendPage"));
  }
  ClosePrinter(h);
}

// The QR mark's notices: with the mark off nothing follows the trace data question; with it on the
// symbol is drawn between DRVESC_TRACEQRBEGIN and DRVESC_TRACEEND, on every page.
TEST_F(DocumentEvents, TheQrMarkIsBracketedByItsNoticesOnlyWhenOn) {
  HANDLE h = nullptr;
  std::u16string name = kFilePrinter, value = u"FixtureTraceMark";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  const std::string trace = Esc(DRVESC_GETTRACEDATA, 0, 80), begin = Esc(DRVESC_TRACEQRBEGIN, 0, 0),
                    end = Esc(DRVESC_TRACEEND, 0, 0);
  for (WORD on : {0, 1}) {
    SCOPED_TRACE(on);
    DWORD mark = on;
    ASSERT_EQ(SetPrinterDataW(h, value.data(), REG_DWORD, reinterpret_cast<BYTE*>(&mark), sizeof mark),
              static_cast<DWORD>(ERROR_SUCCESS));
    const auto lines = PrintTwoPages(kFilePrinter);
    // From the first page on (the document's own trace question comes before it).
    std::vector<std::string> after = Pick(lines, {trace, begin, end, "drv DrvStartPage", "drv DrvSendPage"});
    after.erase(after.begin(), std::find(after.begin(), after.end(), "drv DrvStartPage"));
    after.erase(std::remove(after.begin(), after.end(), "drv DrvStartPage"), after.end());
    const std::vector<std::string> one = on ? std::vector<std::string>{trace, begin, end, "drv DrvSendPage"}
                                            : std::vector<std::string>{trace, "drv DrvSendPage"};
    std::vector<std::string> both = one;
    both.insert(both.end(), one.begin(), one.end());
    EXPECT_EQ(after, both);
  }
  ClosePrinter(h);
}

// The plain-text stamp needs the driver's answers to two escapes, which the fixture gives from the
// printer's "FixtureTextTrace" value; its text is then drawn at (200, 150).
TEST_F(DocumentEvents, ThePlainStampDrawsWhenItsEscapesAreAnswered) {
  HDC dc = CreateDCW(nullptr, kFilePrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  std::u16string doc = u"stamp", out = u"C:\\Windows\\Temp\\stamp.prn";
  DOCINFOW di{sizeof di, doc.c_str(), out.c_str(), nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  std::vector<char> records(1 << 16);
  auto drawn = [&] {
    ExtEscape(dc, 0x10011, 0, nullptr, static_cast<int>(records.size()), records.data());
    return std::string(records.data());
  };
  drawn();
  EXPECT_EQ(PrintoutPlainSource(dc, kFilePrinter), 0);  // not answered: nothing drawn
  EXPECT_EQ(drawn().find("TextOut"), std::string::npos);

  BYTE data[80] = {};
  const SHORT enabled = 1;
  std::memcpy(data, &enabled, 2);
  std::memcpy(data + 2, u"TRACE", 10);
  HANDLE h = nullptr;
  std::u16string name = kFilePrinter, value = u"FixtureTextTrace";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  ASSERT_EQ(SetPrinterDataW(h, value.data(), REG_BINARY, data, sizeof data), static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);
  EXPECT_EQ(PrintoutPlainSource(dc, kFilePrinter), 1);
  const std::string text = drawn();
  const size_t at = text.find("TextOut");
  ASSERT_NE(at, std::string::npos) << text;
  // The text's box begins at (200, 150).
  EXPECT_NE(text.find("bk=200,150,", at), std::string::npos) << text.substr(at, 300);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
}

TEST(DocumentEventAnswers, EveryCode) {
  winplat::FreshRoot root;
  struct Case {
    int code;
    int answer;
  } cases[] = {
      {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_SUCCESS},  {DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_SUCCESS},   {DOCUMENTEVENT_RESETDCPOST, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_SUCCESS},    {DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_ENDDOCPRE, DOCUMENTEVENT_SUCCESS},    {DOCUMENTEVENT_ABORTDOC, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_DELETEDC, DOCUMENTEVENT_SUCCESS},     {DOCUMENTEVENT_ESCAPE, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_ENDDOCPOST, DOCUMENTEVENT_UNSUPPORTED}, {DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_QUERYFILTER, DOCUMENTEVENT_UNSUPPORTED}, {0, DOCUMENTEVENT_UNSUPPORTED},
      {15, DOCUMENTEVENT_UNSUPPORTED},                     {-1, DOCUMENTEVENT_UNSUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(HandleDocumentEvent(nullptr, nullptr, c.code), c.answer) << c.code;
}

TEST(PageMarks, WithoutADeviceContextNothingIsAsked) {
  winplat::FreshRoot root;
  SetLastError(1234);
  DrawPageWatermark(nullptr, u"Printer");
  EXPECT_EQ(GetLastError(), 1234u);  // no GDI call was made
  EXPECT_EQ(PrintoutPlainSource(nullptr, u"Printer"), 1);
  EXPECT_EQ(PrintoutQRSource(nullptr, u"Printer"), 1);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(CalibrationFile, NamesAsATable) {
  struct Case {
    const char16_t* name;
    bool plain;
  } cases[] = {
      {u"printer.trc", true}, {u"a..b", false},      {u"..", false},        {u"..\\x.trc", false},
      {u"sub\\x.trc", false}, {u"sub/x.trc", false}, {u"C:x.trc", false},   {u"x.trc:stream", false},
      {u"", false},           {u"\\\\server\\share\\x", false}, {u"trc 1.bin", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainCalibrationFileName(c.name), c.plain) << winplat::to_utf8(c.name);
}

TEST(CalibrationFile, OnlyAFileOfTheMonitorsFolderIsRead) {
  winplat::FreshRoot root;
  WCHAR appData[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData), S_OK);
  const std::u16string folder = std::u16string(appData) + u"\\Tavrel\\RC8800";
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::u16string status = folder + u"\\RC8800gdism.dat";
  auto write = [](const std::u16string& path, size_t size, BYTE fill) {
    std::vector<BYTE> bytes(size, fill);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
  };
  write(folder + u"\\good.trc", 2000, 7);
  write(folder + u"\\short.trc", 10, 5);
  write(std::u16string(appData) + u"\\Tavrel\\secret.bin", 2000, 9);  // outside the monitor's folder
  // Two printers whose names agree in their first 150 characters keep their own entries.
  const std::u16string longA = std::u16string(150, u'L') + u" A", longB = std::u16string(150, u'L') + u" B";
  struct Case {
    const char16_t* printer;
    const char16_t* file;  // nullptr: no entry
    size_t nonzero;
    BYTE value;
  } cases[] = {
      {u"P good", u"good.trc", 1036, 7}, {u"P short", u"short.trc", 10, 5}, {u"P missing", u"none.trc", 0, 0},
      {u"P none", nullptr, 0, 0},        {u"P escape", u"..\\secret.bin", 0, 0},
      {longA.c_str(), u"good.trc", 1036, 7}, {longB.c_str(), u"short.trc", 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.printer));
    if (c.file) {
      ASSERT_TRUE(WritePrivateProfileStringW(c.printer, u"Filename", c.file, status.c_str()));
    }
    BYTE block[CALIBRATION_BYTES];
    std::memset(block, 0xEE, sizeof block);
    ReadCalibrationBlock(c.printer, block);
    size_t nonzero = 0;
    for (BYTE b : block) {
      if (b) {
        ++nonzero;
        EXPECT_EQ(b, c.value);
      }
    }
    EXPECT_EQ(nonzero, c.nonzero);
  }
}

}  // namespace
