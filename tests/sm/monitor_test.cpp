// The status monitor's decisions (watched printers, language library, system version class,
// spooler verdict, pop-up decision, job notice text) and the worker's poll pass in-process
// against the simulated USB printer.
#include <simnetprinter.h>
#include <simprinter.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/modules.h>
#include <winplat/osversion.h>
#include <winplat/process.h>
#include <winplat/root.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>
#include <winreg.h>
#include <winspool.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "monitor.h"
#include "printtrace.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

TEST(MonitorTables, WatchedDrivers) {
  const ModelList models = ParseModelSection(u"Model1=Acme Laser 9&_LED\0", 23);
  struct Case {
    const char16_t* driver;
    bool watched;
  };
  const Case cases[] = {
      {u"Tavrel RC8800DN", true},
      {u"Tavrel RC8800DN PS", true},  // the words exclude the last built-in name only
      {u"Tavrel RC8830FDW Fax", true},
      {u"Tavrel RC8840DN PCL5e", true},
      {u"Tavrel RC8840ADN", true},
      {u"Tavrel RC8840ADN PS", false},
      {u"Tavrel RC8840ADN PCL5e", false},
      {u"Tavrel RC8840ADN Fax", false},
      {u"Tavrel RC8840ADN ps", true},  // the tests are case-sensitive
      {u"tavrel rc8800dn", false},
      {u"Tavrel RC8850DN", false},
      {u"Acme Laser 9", true},  // by the model list
      {u"Acme Laser 10", false},
      {u"", false},  // no driver name: no entry of the list names it
  };
  for (const Case& c : cases) EXPECT_EQ(IsWatchedDriver(c.driver, models), c.watched) << winplat::to_utf8(c.driver);
  EXPECT_FALSE(IsWatchedDriver(nullptr, models));
}

// The monitor's leveled trace: levels 0 to 7 reach the debugger output, cut to 1,023 characters;
// other levels are dropped.
TEST(MonitorTables, PrintTraceKeepsLevelsZeroToSeven) {
  winplat::clear_debug_output();
  for (int level : {-1, 0, 7, 8, 100}) PrintTrace(level, "level %d\n", level);
  PrintTrace(3, "%s", std::string(2000, 'x').c_str());
  const std::vector<std::string> out = winplat::take_debug_output();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "level 0\n");
  EXPECT_EQ(out[1], "level 7\n");
  EXPECT_EQ(out[2], std::string(1023, 'x'));
}

TEST(MonitorTables, LanguageLibraryByLanguageId) {
  struct Case {
    LANGID id;
    const char16_t* file;
  };
  const Case cases[] = {
      {0x0804, u"rc8800gdismzhcn.dll"}, {0x0404, u"rc8800gdismzhtw.dll"}, {0x0409, u"rc8800gdismenus.dll"},
      {0x0419, u"rc8800gdismru.dll"},   {0x0401, u"rc8800gdismar.dll"},   {0x4001, u"rc8800gdismar.dll"},
      {0x040C, u"rc8800gdismfr.dll"},   {0x180C, u"rc8800gdismfr.dll"},   {0x0810, u"rc8800gdismit.dll"},
      {0x0C0A, u"rc8800gdismesmx.dll"}, {0x540A, u"rc8800gdismesmx.dll"}, {0x081D, u"rc8800gdismsv.dll"},
      {0x0814, u"rc8800gdismno.dll"},   {0x1407, u"rc8800gdismde.dll"},   {0x041F, u"rc8800gdismtr.dll"},
      {0x0415, u"rc8800gdismpl.dll"},   {0x040D, u"rc8800gdismhe.dll"},   {0x0816, u"rc8800gdismpt.dll"},
      {0x0812, u"rc8800gdismko.dll"},   {0x0418, u"rc8800gdismro.dll"},   {0x0402, u"rc8800gdismbg.dll"},
      {0x0408, u"rc8800gdismel.dll"},   {0x040E, u"rc8800gdismhu.dll"},   {0x0405, u"rc8800gdismcs.dll"},
      {0x041B, u"rc8800gdismsk.dll"},   {0x0406, u"rc8800gdismda.dll"},   {0x043F, u"rc8800gdismkz.dll"},
      {0x041E, u"rc8800gdismth.dll"},   {0x0422, u"rc8800gdismuk.dll"},   {0x042A, u"rc8800gdismvi.dll"},
      // Neutral sublanguages, sublanguages past a language's codes and unknown languages: English.
      {0x000C, u"rc8800gdismenus.dll"}, {0x0001, u"rc8800gdismenus.dll"}, {0x1C0C, u"rc8800gdismenus.dll"},
      {0x4401, u"rc8800gdismenus.dll"}, {0x580A, u"rc8800gdismenus.dll"}, {0x0809, u"rc8800gdismenus.dll"},
      {0x0C04, u"rc8800gdismenus.dll"}, {0x0411, u"rc8800gdismenus.dll"}, {0x008D, u"rc8800gdismenus.dll"},
      {0xFFFF, u"rc8800gdismenus.dll"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(LanguageLibraryName(c.id)), c.file) << std::hex << c.id;
}

TEST(MonitorTables, LanguageLibraryPathIsBesideTheProgram) {
  winplat::FreshRoot root;
  winplat::set_program_path(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe");
  WCHAR path[MAX_PATH];
  SelectLanguageLibrary(path);
  winplat::set_program_path(u"");
  const std::u16string p = path;
  EXPECT_EQ(p.substr(0, p.rfind(u'\\') + 1), u"C:\\Windows\\System32\\Tavrel\\rc8800\\");
  EXPECT_EQ(p.substr(p.rfind(u'\\') + 1), LanguageLibraryName(GetUserDefaultLangID()));
}

TEST(MonitorTables, OsVersionClass) {
  struct Case {
    DWORD platform, major, minor;
    BYTE product;
    bool r2;
    int cls;
  };
  constexpr BYTE kWs = VER_NT_WORKSTATION, kSrv = 3;
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 2, kWs, false, 14},  {VER_PLATFORM_WIN32_NT, 5, 2, kSrv, true, 12},
      {VER_PLATFORM_WIN32_NT, 5, 2, kSrv, false, 8},  {VER_PLATFORM_WIN32_NT, 6, 0, kWs, false, 9},
      {VER_PLATFORM_WIN32_NT, 6, 0, kSrv, false, 10}, {VER_PLATFORM_WIN32_NT, 6, 1, kWs, false, 11},
      {VER_PLATFORM_WIN32_NT, 6, 1, kSrv, false, 13}, {VER_PLATFORM_WIN32_NT, 6, 2, kWs, false, 15},
      {VER_PLATFORM_WIN32_NT, 6, 2, kSrv, false, 16}, {VER_PLATFORM_WIN32_NT, 5, 0, kWs, false, 6},
      {VER_PLATFORM_WIN32_NT, 5, 1, kWs, false, 7},   {VER_PLATFORM_WIN32_NT, 4, 0, kWs, false, 5},
      {VER_PLATFORM_WIN32_NT, 3, 51, kWs, false, 5},  {VER_PLATFORM_WIN32_NT, 10, 0, kWs, false, 0},
      {VER_PLATFORM_WIN32_NT, 6, 3, kWs, false, 0},   {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, false, 2},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, false, 3}, {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, false, 4},
      {VER_PLATFORM_WIN32s, 3, 1, 0, false, 1},       {7, 6, 1, kWs, false, 0},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXW v{};
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    v.wProductType = c.product;
    EXPECT_EQ(OsVersionClass(v, c.r2), c.cls) << c.platform << " " << c.major << "." << c.minor;
  }
  // Through GetVersionExW, as this machine reports it.
  const std::pair<std::pair<DWORD, DWORD>, int> reported[] = {{{6, 1}, 11}, {{6, 2}, 15}, {{5, 1}, 7}, {{10, 0}, 0}};
  for (const auto& [version, cls] : reported) {
    winplat::set_os_version(version.first, version.second, 1000);
    EXPECT_EQ(GetOsVersionClass(), cls);
  }
  winplat::set_os_version(0, 0, 0);
}

TEST(MonitorTables, SpoolerVerdict) {
  JOB_INFO_1W paused{}, printing{}, pausedAndError{};
  paused.Status = JOB_STATUS_PAUSED;
  printing.Status = JOB_STATUS_PRINTING;
  pausedAndError.Status = JOB_STATUS_PAUSED | JOB_STATUS_ERROR;
  const JOB_INFO_1W allPaused[] = {paused, paused};
  const JOB_INFO_1W mixed[] = {paused, printing};
  EXPECT_EQ(VerdictFromJobs(true, allPaused, 2), kVerdictPaused);
  EXPECT_EQ(VerdictFromJobs(true, mixed, 2), kVerdictAskDevice);
  EXPECT_EQ(VerdictFromJobs(true, &pausedAndError, 1), kVerdictAskDevice);  // Status compared exactly
  EXPECT_EQ(VerdictFromJobs(true, nullptr, 0), kVerdictAskDevice);          // the jobs ended meanwhile
  EXPECT_EQ(VerdictFromJobs(false, allPaused, 2), kVerdictAskDevice);

  winplat::FreshRoot root(true);
  CThreadQueryStatus worker;
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(kPrinter);
  info.Attributes = PRINTER_ATTRIBUTE_WORK_OFFLINE;
  info.Status = PRINTER_STATUS_PAUSED;
  EXPECT_EQ(worker.JudgePrinterStatus(info), kVerdictOffline);
  info.Attributes = 0;
  EXPECT_EQ(worker.JudgePrinterStatus(info), kVerdictPaused);
  info.Status = 0;
  EXPECT_EQ(worker.JudgePrinterStatus(info), kVerdictAskDevice);

  // Through the spooler's queue: a job paused while it was spooled stays queued on the ready
  // printer, so every job of the printer is paused.
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"held"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_TRUE(EndDocPrinter(h));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  const PRINTER_INFO_2W queued = *reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_EQ(queued.cJobs, 1u);
  EXPECT_EQ(worker.JudgePrinterStatus(queued), kVerdictPaused);
  // Jobs counted by the printer but gone when they are listed: the device is asked.
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(worker.JudgePrinterStatus(queued), kVerdictAskDevice);
  ClosePrinter(h);
}

TEST(MonitorTables, PopupDecision) {
  using A = PopupAction;
  struct Case {
    const char* name;
    JudgeInputs in;
    bool present;
    LPARAM lp;
    A action;
  };
  auto in = [](WORD status, WORD value) {
    JudgeInputs j;
    j.status = status;
    j.value = value;
    return j;
  };
  auto with = [](JudgeInputs j, auto set) {
    set(j);
    return j;
  };
  const JudgeInputs plain = in(240, 130);
  const JudgeInputs changed = with(plain, [](JudgeInputs& j) { j.statusChange = true; });
  const JudgeInputs urgent = with(in(240, 144), [](JudgeInputs& j) { j.urgent = j.ownJob = true; });
  const JudgeInputs mine = with(plain, [](JudgeInputs& j) { j.ownJob = j.jobOwnerIsComputer = true; });
  const JudgeInputs tonerRefresh = with(mine, [](JudgeInputs& j) { j.tonerStatusChange = true; });
  const JudgeInputs tonerLow = with(in(240, 132), [](JudgeInputs& j) { j.tonerLow = j.ownJob = true; });
  const JudgeInputs again = with(urgent, [](JudgeInputs& j) { j.showDlgAgain = true; });
  const Case cases[] = {
      {"present, urgent, changed", with(urgent, [](JudgeInputs& j) { j.statusChange = true; }), true, 0,
       A::kRefreshStatus},
      {"present, urgent, nothing new", urgent, true, 0, A::kNothing},
      {"present, own job, toner info changed", tonerRefresh, true, 1, A::kRefreshToner},
      {"present, own job, nothing new", mine, true, 1, A::kNothing},
      {"present, own job but lParam 0", mine, true, 0, A::kClose},
      {"present, plain state", changed, true, 1, A::kClose},
      {"present, offline value 0", with(in(126, 0), [](JudgeInputs& j) { j.statusChange = true; }), true, 1,
       A::kRefreshStatus},
      {"present, offline value 0, toner flag", with(in(126, 0), [](JudgeInputs& j) { j.tonerStatusChange = true; }),
       true, 1, A::kNothing},
      {"present, offline value 3, other computer", in(126, 3), true, 1, A::kClose},
      {"present, paused", in(240, 129), true, 1, A::kNothing},
      {"absent, ShowDlgAgain", again, false, 1, A::kNothing},
      {"absent, urgent", urgent, false, 0, A::kStart},
      {"absent, toner low, own job", tonerLow, false, 0, A::kStart},
      {"absent, toner low, other job", with(tonerLow, [](JudgeInputs& j) { j.ownJob = false; }), false, 0,
       A::kNothing},
      {"absent, own job, lParam 1", mine, false, 1, A::kStart},
      {"absent, offline, lParam 1", in(126, 3), false, 1, A::kStart},
      {"absent, paused, lParam 1", in(240, 129), false, 1, A::kStart},
      {"absent, paused, lParam 0", in(240, 129), false, 0, A::kNothing},
      {"absent, network colour error (not urgent)", in(256, 1), false, 0, A::kNothing},
      {"absent, plain, lParam 1", plain, false, 1, A::kNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(DecidePopup(c.in, c.present, c.lp), c.action) << c.name;
}

TEST(MonitorTables, JobNoticeNameFromCopyData) {
  WCHAR big[400];
  for (WCHAR& ch : big) ch = u'A';
  WCHAR name[] = u"Tavrel RC8800 Series";
  WCHAR control[] = u"Tavrel\nRC8800";
  struct Case {
    const char* what;
    const void* data;
    DWORD bytes;
    bool ok;
    size_t length;
  };
  const Case cases[] = {
      {"the notice as sent", name, 520, true, 20},
      {"no data", nullptr, 520, false, 0},
      {"zero size", name, 0, false, 0},
      {"one byte", name, 1, false, 0},
      {"odd size", name, 7, true, 3},
      {"no terminator in an oversized block", big, sizeof big, true, 259},
      {"control characters", control, sizeof control, false, 0},
  };
  for (const Case& c : cases) {
    COPYDATASTRUCT cds{0, c.bytes, const_cast<void*>(c.data)};
    WCHAR out[MAX_PATH];
    EXPECT_EQ(PrinterNameFromCopyData(&cds, out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(std::u16string(out).size(), c.length) << c.what;
    }
  }
  WCHAR out[MAX_PATH];
  EXPECT_FALSE(PrinterNameFromCopyData(nullptr, out));
}

TEST(MonitorTables, HandoffGivesOnlyWhatItIssuedOnce) {
  JudgeHandoff h;
  _ITEMDATA a = Item(), got{};
  a.wStatus = 240;
  const WPARAM token = h.Put(a);
  EXPECT_FALSE(h.Take(token + 1, &got));
  EXPECT_FALSE(h.Take(0, &got));
  EXPECT_FALSE(h.Take(reinterpret_cast<WPARAM>(&a), &got));
  ASSERT_TRUE(h.Take(token, &got));
  EXPECT_EQ(got.wStatus, 240);
  EXPECT_FALSE(h.Take(token, &got));
}

// ---- the judgement's bookkeeping -----------------------------------------------------------------

class Judgement : public StatusTest {};

TEST_F(Judgement, SameStateTwiceIsNoChangeAndOnlyTheBlackRemainCounts) {
  _ITEMDATA item = Item();
  item.wStatus = 240;
  item.wValueCode = 130;
  item.byRemain[0] = 90;
  item.byRemain[3] = 60;
  item.byTonerState[kTonerC] = 1;
  EXPECT_TRUE(RecordJudgement(item, u"HOST").statusChange);
  EXPECT_EQ(Key(keys::kShowDlgAgain), u"0");
  EXPECT_EQ(Key(keys::kTonerStatus), u"0-0-1-0");
  EXPECT_EQ(Key(keys::kStatus), u"240");
  EXPECT_EQ(Key(keys::kPortName), u"USB001");

  WriteStatusKey(kPrinter, keys::kShowDlgAgain, u"1");
  EXPECT_FALSE(RecordJudgement(item, u"HOST").statusChange);
  EXPECT_EQ(Key(keys::kShowDlgAgain), u"1");

  item.byRemain[0] = 80;  // cyan alone: written, no change
  EXPECT_FALSE(RecordJudgement(item, u"HOST").statusChange);
  EXPECT_EQ(Key(keys::kCTonerRemain), u"80");
  item.byRemain[3] = 50;
  EXPECT_TRUE(RecordJudgement(item, u"HOST").statusChange);
  EXPECT_EQ(Key(keys::kShowDlgAgain), u"0");
}

TEST_F(Judgement, SleepCountsUntilTheJobNoticeAndErrorsWake) {
  _ITEMDATA item = Item();
  item.wStatus = 240;
  item.wValueCode = 133;
  for (int i = 0; i < 3; ++i) RecordJudgement(item, u"HOST");
  EXPECT_EQ(Key(keys::kCheckTimes), u"3");
  // The job notice: no more counting until something wakes the printer.
  WriteStatusKey(kPrinter, keys::kCheckTimes, u"0");
  WriteStatusKey(kPrinter, keys::kWakeup, u"0");
  RecordJudgement(item, u"HOST");
  EXPECT_EQ(Key(keys::kCheckTimes), u"0");
  item.wValueCode = 132;
  RecordJudgement(item, u"HOST");
  EXPECT_EQ(Key(keys::kWakeup), u"1");
}

TEST_F(Judgement, UrgentOnlyOnUsbAndOwnJobByComputerName) {
  _ITEMDATA item = Item();
  item.wStatus = 256;
  WriteStatusKey(kPrinter, keys::kPortType, u"2");
  WriteStatusKey(kPrinter, keys::kJobOwner, u"HOST");
  JudgeInputs in = RecordJudgement(item, u"HOST");
  EXPECT_FALSE(in.urgent);
  EXPECT_TRUE(in.ownJob);
  EXPECT_TRUE(in.jobOwnerIsComputer);
  WriteStatusKey(kPrinter, keys::kPortType, u"1");
  in = RecordJudgement(item, u"OTHER");
  EXPECT_TRUE(in.urgent);
  EXPECT_TRUE(in.ownJob);
  EXPECT_FALSE(in.jobOwnerIsComputer);
}

// ---- the poll pass ---------------------------------------------------------------------------

simprinter::PrinterStatus DeviceStatus() {
  simprinter::PrinterStatus ps;
  ps.state = 2;
  ps.remain = {90, 80, 70, 60};
  ps.job_owner = u"carol";
  ps.owner_8bit = true;
  ps.device_name = "RC8800-0042";
  for (size_t i = 0; i < ps.trc_data.size(); ++i) ps.trc_data[i] = static_cast<BYTE>(i * 5);
  return ps;
}

struct Judged {
  _ITEMDATA item;
  LPARAM lParam;
};

class PollPass : public StatusTest {
 protected:
  PollPass() : StatusTest(true) {}
  void SetUp() override {
    StatusTest::SetUp();
    winplat::set_program_path(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe");
    ASSERT_TRUE(LoadModelList());
    simprinter::attach_usb_device();
    ASSERT_TRUE(simprinter::write_printer_status(DeviceStatus()));
    window_ = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    worker_.m_hNotifyWnd = window_;
  }
  void TearDown() override {
    DestroyWindow(window_);
    simprinter::detach_usb_device();
    winplat::set_program_path(u"");
    g_ModelList.clear();
    TheJudgeHandoff().Clear();
  }

  // One pass, and the records it handed over, judged as the window judges them.
  std::vector<Judged> Pass() {
    if (!started_) {
      worker_.InitInstance();
      started_ = true;
    }
    worker_.OnRespSMQueryMSG(0, 0);
    std::vector<Judged> out;
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_SM_JUDGE_STATUS, WM_SM_JUDGE_STATUS, PM_REMOVE)) {
      Judged j{};
      EXPECT_TRUE(TheJudgeHandoff().Take(msg.wParam, &j.item));
      j.lParam = msg.lParam;
      RecordJudgement(j.item, u"HOST");
      out.push_back(j);
    }
    return out;
  }


  // Sets or clears the printer's "work offline" attribute.
  void WorkOffline(bool offline) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    if (offline) info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
    else info->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
    ASSERT_TRUE(::SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
  }

  void Control(DWORD command) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d));
    ASSERT_TRUE(::SetPrinterW(h, 0, nullptr, command));
    ClosePrinter(h);
  }

  winplat::VirtualClock clock_;
  CThreadQueryStatus worker_;
  HWND window_ = nullptr;
  bool started_ = false;
};

TEST_F(PollPass, FirstPassRecordsTheStateStaticDataAndCalibration) {
  const auto judged = Pass();
  ASSERT_EQ(judged.size(), 1u);
  const _ITEMDATA& item = judged[0].item;
  EXPECT_EQ(std::u16string(item.szPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(item.szPort), u"USB001");
  EXPECT_EQ(item.wStatus, 240);
  EXPECT_EQ(item.byRemain[3], 60);
  EXPECT_EQ(judged[0].lParam, 0);
  EXPECT_EQ(Key(keys::kPortType), u"1");
  EXPECT_EQ(Key(keys::kStatesMark), u"1");
  EXPECT_EQ(Key(keys::kJobOwner), u"carol");
  EXPECT_EQ(Key(keys::kFilename), u"RC8800-0042.bin");
  const auto trc = DeviceStatus().trc_data;
  EXPECT_EQ(TrcFileBytes(u"RC8800-0042.bin"), std::string(trc.begin(), trc.end()));

  // A calibration file gone missing is fetched again by a later pass.
  ASSERT_TRUE(DeleteFileW((std::u16string(g_szStatusFolder) + u"\\RC8800-0042.bin").c_str()));
  EXPECT_EQ(Pass().size(), 1u);
  EXPECT_EQ(TrcFileBytes(u"RC8800-0042.bin").size(), kTrcDataSize);
}

TEST_F(PollPass, SleepingPrinterIsSkippedUntilTheJobNotice) {
  WriteStatusKey(kPrinter, keys::kCheckTimes, u"3");
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(Key(keys::kPortType), u"<none>");
  WriteStatusKey(kPrinter, keys::kCheckTimes, u"0");
  EXPECT_EQ(Pass().size(), 1u);
}

TEST_F(PollPass, SpoolerStatesAreJudgedWithoutTheDevice) {
  Pass();
  ASSERT_TRUE(simprinter::clear_last_device_request());
  Control(PRINTER_CONTROL_PAUSE);
  auto judged = Pass();
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].item.wStatus, 240);
  EXPECT_EQ(judged[0].item.wValueCode, 129);
  EXPECT_EQ(judged[0].lParam, 1);
  EXPECT_EQ(simprinter::last_device_request(), "");

  Control(PRINTER_CONTROL_RESUME);
  WorkOffline(true);
  judged = Pass();
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].item.wStatus, 126);
  EXPECT_EQ(judged[0].lParam, 0);
  EXPECT_EQ(Key(keys::kStatesMark), u"0");
  EXPECT_EQ(simprinter::last_device_request(), "");
}

// A printer judged offline and back: the calibration it changed meanwhile is fetched once it
// answers again, not when the monitor restarts.
TEST_F(PollPass, APrinterBackOnlineFetchesTheCalibrationThatChangedMeanwhile) {
  Pass();
  WorkOffline(true);
  Pass();
  ASSERT_EQ(Key(keys::kStatesMark), u"0");
  simprinter::PrinterStatus ps = simprinter::read_printer_status();
  for (BYTE& b : ps.trc_data) b = static_cast<BYTE>(b ^ 0x5A);
  ASSERT_TRUE(simprinter::write_printer_status(ps));
  WorkOffline(false);
  ASSERT_EQ(Pass().size(), 1u);
  EXPECT_EQ(Key(keys::kStatesMark), u"1");
  EXPECT_EQ(Key(keys::kCrC), std::u16string(winplat::to_utf16(std::to_string(static_cast<int>(
                                 simprinter::trc_checksum(ps.trc_data))))));
  EXPECT_EQ(TrcFileBytes(u"RC8800-0042.bin"), std::string(ps.trc_data.begin(), ps.trc_data.end()))
      << "the changed calibration was not fetched";
}

// A printer back from offline whose device stays silent costs each pass one time-out: its static
// data is asked for only once it answers its status. Then it is fetched.
TEST_F(PollPass, ASilentPrinterBackFromOfflineCostsOneTimeOutAPass) {
  Pass();
  WorkOffline(true);
  Pass();
  ASSERT_EQ(Key(keys::kStatesMark), u"0");
  WorkOffline(false);
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kSilent));
  for (int pass = 0; pass < 2; ++pass) {
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ((GetTickCount64() - before) / 30000, 1u) << "pass " << pass;
  }
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kNone));
  EXPECT_EQ(Pass().size(), 1u);
  EXPECT_EQ(Key(keys::kStatesMark), u"1");
}

TEST_F(PollPass, UnlistedPortPassesOverThatPrinterOnly) {
  // A second printer of the same driver, listed before the first, on a port no monitor lists.
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  ClosePrinter(h);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  WCHAR name[] = u"A Tavrel on a port list";
  info->pPrinterName = name;
  HANDLE added = AddPrinterW(nullptr, 2, buf.data());
  ASSERT_NE(added, nullptr) << GetLastError();
  ClosePrinter(added);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\A Tavrel on a port list", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  const WCHAR ports[] = u"USB001,USB002";
  ASSERT_EQ(RegSetValueExW(key, u"Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(ports), sizeof ports),
            ERROR_SUCCESS);
  RegCloseKey(key);

  DWORD count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> list(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count));
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2W*>(list.data());
  int unlisted = -1, good = -1;
  for (DWORD i = 0; i < count; ++i) {
    if (std::u16string(infos[i].pPrinterName) == name) unlisted = static_cast<int>(i);
    if (std::u16string(infos[i].pPrinterName) == kPrinter) good = static_cast<int>(i);
  }
  ASSERT_TRUE(unlisted >= 0 && good > unlisted) << "the unlisted printer comes first";

  const auto judged = Pass();
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(std::u16string(judged[0].item.szPrinterName), kPrinter);
}

TEST_F(PollPass, RequestsQueuedBehindASlowPassCollapse) {
  Pass();
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kSilent));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_SM_QUERY, 0, 0));
  const ULONGLONG before = GetTickCount64();
  const auto judged = Pass();
  // The silent USB device costs one time-out of 30 s; the queued requests are gone with it.
  EXPECT_EQ((GetTickCount64() - before) / 30000, 1u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_SM_QUERY, WM_SM_QUERY, PM_REMOVE));
  // A USB printer that does not answer is not judged.
  EXPECT_TRUE(judged.empty());
}

TEST_F(PollPass, WithoutTheDeviceLibraryUsbPrintersAreNotJudged) {
  ASSERT_TRUE(MoveFileW(u"C:\\Windows\\System32\\tvcomtl.dll", u"C:\\Windows\\System32\\tvcomtl.old"));
  winplat::testuser::clear_message_boxes();
  EXPECT_TRUE(Pass().empty());
  const auto boxes = winplat::testuser::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"LoadLibrary error");
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(winplat::testuser::message_boxes().size(), 1u);
}

// ---- the poll pass over network ports --------------------------------------------------------

// A key of any printer's section, or "<none>".
std::u16string KeyOf(LPCWSTR section, LPCWSTR key) {
  WCHAR buf[300];
  GetPrivateProfileStringW(section, key, u"<none>", buf, ARRAYSIZE(buf), g_szStatusIniFile);
  return buf;
}

constexpr const char16_t* kTcpPrinter = u"Tavrel RC8800 on TCP/IP";
constexpr const char16_t* kWsdPrinter = u"Tavrel RC8800 on WSD";

// Beside the USB printer, a printer on a standard TCP/IP port and one on a WSD port, each port
// reaching a simulated network printer on its own loopback address.
class NetPollPass : public PollPass {
 protected:
  void SetUp() override {
    PollPass::SetUp();
    ASSERT_EQ(simnetprinter::stage_tcp_port(u"IP_127.0.0.2", u"127.0.0.2"), ERROR_SUCCESS);
    ASSERT_EQ(simnetprinter::stage_wsd_port(u"WSD-0001", u"127.0.0.3"), ERROR_SUCCESS);
    AddNetPrinter(kTcpPrinter, u"IP_127.0.0.2");
    AddNetPrinter(kWsdPrinter, u"WSD-0001");
    for (auto* net : {&tcp_, &wsd_}) {
      simprinter::PrinterStatus ps = DeviceStatus();
      ps.device_name = net == &tcp_ ? "RC8800-TCP" : "RC8800-WSD";
      ps.trc_data[0] = net == &tcp_ ? 0x71 : 0x73;
      ASSERT_TRUE(simprinter::write_printer_status(ps, simnetprinter::model_port(net->address)));
      ASSERT_TRUE(net->printer.start());
    }
  }
  void TearDown() override {
    tcp_.printer.stop();
    wsd_.printer.stop();
    PollPass::TearDown();
  }
  void AddNetPrinter(const char16_t* name, const char16_t* port) {
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<LPWSTR>(name);
    pi.pPortName = const_cast<LPWSTR>(port);
    pi.pDriverName = const_cast<LPWSTR>(u"Tavrel RC8800 Series");
    pi.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }
  static const Judged* Find(const std::vector<Judged>& judged, const char16_t* printer) {
    for (const Judged& j : judged)
      if (std::u16string(j.item.szPrinterName) == printer) return &j;
    return nullptr;
  }
  static std::string LastRequest(const char* address) {
    return simprinter::last_device_request(simnetprinter::model_port(address));
  }

  struct Net {
    std::string address;
    simnetprinter::NetPrinter printer;
  };
  Net tcp_{"127.0.0.2", simnetprinter::NetPrinter("127.0.0.2")};
  Net wsd_{"127.0.0.3", simnetprinter::NetPrinter("127.0.0.3")};
};

TEST_F(NetPollPass, FirstPassRecordsEveryPortKindWithItsStaticDataAndCalibration) {
  const auto judged = Pass();
  ASSERT_EQ(judged.size(), 3u);
  struct Case {
    const char16_t* printer;
    const char16_t* port;      // the record's port and the key PortName
    const char16_t* portType;
    const char16_t* wsdPort;
    const char16_t* trcFile;
    BYTE trcFirst;
  };
  const Case cases[] = {
      {kPrinter, u"USB001", u"1", u"<none>", u"RC8800-0042.bin", 0},
      {kTcpPrinter, u"127.0.0.2", u"2", u"<none>", u"RC8800-TCP.bin", 0x71},
      {kWsdPrinter, u"127.0.0.3", u"2", u"WSD-0001", u"RC8800-WSD.bin", 0x73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.printer));
    const Judged* j = Find(judged, c.printer);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(std::u16string(j->item.szPort), c.port);
    EXPECT_EQ(j->item.wStatus, 240);
    EXPECT_EQ(j->item.byRemain[3], 60);
    EXPECT_EQ(j->lParam, 0);
    EXPECT_EQ(KeyOf(c.printer, keys::kPortType), c.portType);
    EXPECT_EQ(KeyOf(c.printer, keys::kPortName), c.port);
    EXPECT_EQ(KeyOf(c.printer, keys::kWSDPort), c.wsdPort);
    EXPECT_EQ(KeyOf(c.printer, keys::kStatesMark), u"1");
    EXPECT_EQ(KeyOf(c.printer, keys::kJobOwner), u"carol");
    EXPECT_EQ(KeyOf(c.printer, keys::kFilename), c.trcFile);
    const std::string trc = TrcFileBytes(c.trcFile);
    ASSERT_EQ(trc.size(), kTrcDataSize);
    EXPECT_EQ(static_cast<BYTE>(trc[0]), c.trcFirst);
  }

  // A later pass asks each network printer for its state alone; the WSD address is the one
  // recorded for the port.
  ASSERT_TRUE(simprinter::clear_last_device_request(simnetprinter::model_port("127.0.0.2")));
  ASSERT_TRUE(simprinter::clear_last_device_request(simnetprinter::model_port("127.0.0.3")));
  const auto again = Pass();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(std::u16string(Find(again, kWsdPrinter)->item.szPort), u"127.0.0.3");
  EXPECT_NE(LastRequest("127.0.0.2").find("\xFF\xB1"), std::string::npos);
  EXPECT_NE(LastRequest("127.0.0.3").find("\xFF\xB1"), std::string::npos);
}

// The spooler decides before the device is asked: a paused printer, or one whose jobs are all
// paused, is class 240 value 129; one set to work offline is class 126, judged at once (lParam 1)
// when jobs wait for it.
TEST_F(NetPollPass, SpoolerStatesOfNetworkPrintersAreJudgedWithoutTheDevice) {
  Pass();
  for (const char* address : {"127.0.0.2", "127.0.0.3"})
    ASSERT_TRUE(simprinter::clear_last_device_request(simnetprinter::model_port(address)));
  HANDLE tcp = nullptr, wsd = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kTcpPrinter), &tcp, &all));
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kWsdPrinter), &wsd, &all));
  ASSERT_TRUE(::SetPrinterW(tcp, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"held"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(wsd, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(SetJobW(wsd, job, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_TRUE(EndDocPrinter(wsd));

  auto judged = Pass();
  for (const char16_t* printer : {kTcpPrinter, kWsdPrinter}) {
    SCOPED_TRACE(winplat::to_utf8(printer));
    const Judged* j = Find(judged, printer);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->item.wStatus, 240);
    EXPECT_EQ(j->item.wValueCode, 129);
    EXPECT_EQ(j->lParam, 1);
  }
  EXPECT_EQ(LastRequest("127.0.0.2"), "");
  EXPECT_EQ(LastRequest("127.0.0.3"), "");

  // The WSD printer set to work offline with its job resumed: the job waits, the printer is
  // class 126 and judged at once.
  DWORD needed = 0;
  GetPrinterW(wsd, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(wsd, 2, buf.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  ASSERT_TRUE(::SetPrinterW(wsd, 2, buf.data(), 0));
  ASSERT_TRUE(SetJobW(wsd, job, 0, nullptr, JOB_CONTROL_RESUME));
  judged = Pass();
  const Judged* offline = Find(judged, kWsdPrinter);
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(offline->item.wStatus, 126);
  EXPECT_EQ(offline->lParam, 1);
  EXPECT_EQ(KeyOf(kWsdPrinter, keys::kStatesMark), u"0");
  EXPECT_EQ(LastRequest("127.0.0.3"), "");
  ClosePrinter(tcp);
  ClosePrinter(wsd);
}

// Without the device library no device answers: USB printers are not judged, network printers
// are judged class 126.
TEST_F(NetPollPass, WithoutTheDeviceLibraryNetworkPrintersAreOffline) {
  ASSERT_TRUE(MoveFileW(u"C:\\Windows\\System32\\tvcomtl.dll", u"C:\\Windows\\System32\\tvcomtl.old"));
  const auto judged = Pass();
  ASSERT_EQ(judged.size(), 2u);
  for (const char16_t* printer : {kTcpPrinter, kWsdPrinter}) {
    SCOPED_TRACE(winplat::to_utf8(printer));
    const Judged* j = Find(judged, printer);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->item.wStatus, 126);
    EXPECT_EQ(j->lParam, 0);
    EXPECT_EQ(KeyOf(printer, keys::kStatesMark), u"0");
    EXPECT_EQ(KeyOf(printer, keys::kPortType), u"2");
  }
}

// A WSD address of fewer than 7 characters ("::1") stands for the port like any other: later passes
// and the calibration fetch ask that address, not the port's name.
TEST_F(NetPollPass, AShortWsdAddressStandsForItsPort) {
  constexpr const char16_t* kShort = u"Tavrel RC8800 on WSD at ::1";
  ASSERT_EQ(simnetprinter::stage_wsd_port(u"WSD-0002", u"::1"), ERROR_SUCCESS);
  AddNetPrinter(kShort, u"WSD-0002");
  simprinter::PrinterStatus ps = DeviceStatus();
  ps.device_name = "RC8800-V6";
  ASSERT_TRUE(simprinter::write_printer_status(ps, simnetprinter::model_port("::1")));
  simnetprinter::NetPrinter printer("::1");
  ASSERT_TRUE(printer.start()) << "no IPv6 loopback";
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const auto judged = Pass();
    const Judged* j = Find(judged, kShort);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(std::u16string(j->item.szPort), u"::1");
    EXPECT_EQ(j->item.wStatus, 240) << "the printer was not asked at its address";
    EXPECT_EQ(KeyOf(kShort, keys::kPortName), u"::1");
  }
  ASSERT_TRUE(DeleteFileW((std::u16string(g_szStatusFolder) + u"\\RC8800-V6.bin").c_str()));
  Pass();
  EXPECT_EQ(TrcFileBytes(u"RC8800-V6.bin").size(), kTrcDataSize) << "the calibration was not fetched again";
  printer.stop();
}

// The address a standard TCP/IP port answers is read into its first 63 characters, however long
// the monitor's answer is; such an address reaches no printer (class 126).
TEST_F(NetPollPass, AnOverlongPortAddressIsCutTo63Characters) {
  const std::u16string address = u"127.0.0.4." + std::u16string(120, u'9');
  ASSERT_EQ(simnetprinter::stage_tcp_port(u"IP_long", address), ERROR_SUCCESS);
  AddNetPrinter(u"Tavrel RC8800 far away", u"IP_long");
  const auto judged = Pass();
  const Judged* j = Find(judged, u"Tavrel RC8800 far away");
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(std::u16string(j->item.szPort), address.substr(0, 63));
  EXPECT_EQ(j->item.wStatus, 126);
}

}  // namespace
