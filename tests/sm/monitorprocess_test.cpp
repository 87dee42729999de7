// The status monitor as a program: started in a machine with the simulated USB printer, found
// by its window class, told by job notices, unharmed by junk from another process, telling a
// stand-in pop-up window (whose posts the test sees), starting the real pop-up, and ending on
// WM_SM_EXIT.
#include <simprinter.h>
#include <winspool.h>

#include <functional>
#include <vector>

#include "monitor.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

constexpr const char16_t* kMonitorPath = u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe";

std::vector<MSG> g_popupMessages;

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SD_CLOSE || msg == WM_SD_STATUS_CHANGE) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    g_popupMessages.push_back(m);
    return 0;  // never closes
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class MonitorProcess : public StatusTest {
 protected:
  MonitorProcess() : StatusTest(true) {}
  void SetUp() override {
    StatusTest::SetUp();
    simprinter::attach_usb_device();
    simprinter::PrinterStatus ps;
    ps.state = 2;
    ps.device_name = "RC8800-0042";
    ASSERT_TRUE(simprinter::write_printer_status(ps));
    g_popupMessages.clear();
  }
  void TearDown() override {
    if (popup_) DestroyWindow(popup_);
    // The stand-in's class goes with the test: the pop-up's dialog registers the name as its own.
    UnregisterClassW(kPopupClass, nullptr);
    for (HANDLE p : processes_) {
      TerminateProcess(p, 1);
      CloseHandle(p);
    }
    simprinter::detach_usb_device();
  }

  HANDLE Start(const std::u16string& args) {
    HANDLE p = StartProgram(kMonitorPath, args);
    if (p) processes_.push_back(p);
    return p;
  }

  // Waits (pumping this thread's messages) until done() or about 20 s passed.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (done()) return true;
      Sleep(50);
    }
    return false;
  }

  HWND StartMonitor() {
    EXPECT_NE(Start(kPrinter), nullptr);
    HWND w = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (w = FindWindowW(kMonitorClass, nullptr)) != nullptr; }));
    return w;
  }

  void MakePopup() {
    popup_ = MakePopupWindow(std::u16string(kPrinter) + u" - Printer Status", PopupProc);
    ASSERT_NE(popup_, nullptr);
  }

  static bool Alive(HANDLE p) { return WaitForSingleObject(p, 0) == WAIT_TIMEOUT; }

  HWND popup_ = nullptr;
  std::vector<HANDLE> processes_;
};

TEST_F(MonitorProcess, StartsHiddenPollsAndTakesTheJobNotice) {
  HWND w = StartMonitor();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 0);
  // The first pass runs at once and its judgement records the state.
  ASSERT_TRUE(WaitFor([] { return Key(keys::kDisplay) == u"1"; }));
  EXPECT_EQ(Key(keys::kStatus), u"240");
  EXPECT_EQ(Key(keys::kPortType), u"1");
  EXPECT_EQ(Key(keys::kModel), u"Tavrel RC8800 Series");

  // A second monitor ends by itself; so does one with an empty command line.
  HANDLE second = Start(kPrinter);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
  HANDLE empty = Start(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(WaitForSingleObject(empty, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(FindWindowW(kMonitorClass, nullptr), w);

  // The job notice as the printer UI sends it resets the sleep bookkeeping.
  WriteStatusKey(kPrinter, keys::kCheckTimes, u"3");
  WriteStatusKey(kPrinter, keys::kWakeup, u"1");
  WCHAR name[260] = {};
  lstrcpynW(name, kPrinter, 260);
  COPYDATASTRUCT cds{0, sizeof name, name};
  PostMessageW(w, WM_SM_JOB_NOTICE, 0, 0);
  EXPECT_TRUE(SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(Key(keys::kCheckTimes), u"0");
  EXPECT_EQ(Key(keys::kWakeup), u"0");
}

TEST_F(MonitorProcess, JunkFromAnotherProcessLeavesItUnharmed) {
  HWND w = StartMonitor();
  ASSERT_NE(w, nullptr);
  HANDLE monitor = processes_.back();
  ASSERT_TRUE(WaitFor([] { return Key(keys::kStatus) == u"240"; }));
  const WPARAM junk[] = {0, 1, 0xDEADBEEF, 0x5A3C0001, static_cast<WPARAM>(-1)};
  for (WPARAM wp : junk) {
    PostMessageW(w, WM_SM_JUDGE_STATUS, wp, 1);
    PostMessageW(w, WM_SM_LIST_REFRESH, wp, 50);
  }
  std::vector<BYTE> big(4096, 'A');
  BYTE odd[3] = {'A', 0, 'B'};
  WCHAR control[] = u"Tavrel\x01";
  const COPYDATASTRUCT junkData[] = {
      {0, 0, nullptr}, {0, 520, nullptr}, {0, 0, big.data()}, {0, 1, odd}, {0, 3, odd},
      {7, static_cast<DWORD>(big.size()), big.data()}, {0, sizeof control, control},
  };
  for (const COPYDATASTRUCT& c : junkData) SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c));
  // Still there and still judging.
  WriteStatusKey(kPrinter, keys::kStatus, u"0");
  EXPECT_TRUE(WaitFor([] { return Key(keys::kStatus) == u"240"; }));
  EXPECT_TRUE(Alive(monitor));
  // A name with a control character is no printer name.
  EXPECT_EQ(GetPrivateProfileIntW(u"Tavrel", keys::kCheckTimes, 9, g_szStatusIniFile), 9u);
}

TEST_F(MonitorProcess, TellsThePopupAndClosesItAtExit) {
  MakePopup();
  HWND w = StartMonitor();
  ASSERT_NE(w, nullptr);
  HANDLE monitor = processes_.back();
  // A plain state for another's job: the open pop-up is told to close.
  ASSERT_TRUE(WaitFor([] { return !g_popupMessages.empty(); }));
  EXPECT_EQ(g_popupMessages[0].message, WM_SD_CLOSE);
  EXPECT_EQ(g_popupMessages[0].wParam, 0u);

  // A paused printer with the pop-up gone: the pop-up is started automatically.
  DestroyWindow(popup_);
  popup_ = nullptr;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d));
  ASSERT_TRUE(::SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  ClosePrinter(h);
  EXPECT_TRUE(WaitFor([] { return Key(keys::kRunMode) == u"0"; }));
  // The monitor starts the real pop-up, which comes up titled with the printer's name.
  const std::u16string title = std::u16string(kPrinter) + u" - Printer Status";
  EXPECT_TRUE(WaitFor([&] { return FindWindowW(kPopupClass, title.c_str()) != nullptr; }));

  // The exit asks the pop-up once and waits a bounded time for one that never closes.
  MakePopup();
  g_popupMessages.clear();
  ASSERT_TRUE(PostMessageW(w, WM_SM_EXIT, 0, 0));
  EXPECT_TRUE(WaitFor([&] { return !Alive(monitor); }));
  ASSERT_FALSE(g_popupMessages.empty());
  int closes = 0;
  for (const MSG& m : g_popupMessages) closes += m.message == WM_SD_CLOSE && m.wParam == 1;
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES);
  // The real pop-up closed on the same request; only the stand-in, which never closes, is left.
  EXPECT_TRUE(WaitFor([&] {
    HWND w = FindWindowExW(nullptr, nullptr, kPopupClass, nullptr);
    return w == popup_ && FindWindowExW(nullptr, w, kPopupClass, nullptr) == nullptr;
  }));
}

}  // namespace
