// The status monitor's hidden window in this process against the simulated USB printer: its list
// after a pass, a link on a row starting that printer's pop-up (a stand-in that records how it
// was started) or bringing an open one to the front, the about and device-information boxes its
// commands open, and the exit closing an open box.
#include <afxwin.h>
#include <commctrl.h>
#include <simprinter.h>
#include <winplat/clock.h>
#include <winplat/modules.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "monitordlg.h"
#include "sm_test_util.h"
#include "status_library.h"
#include "statuskeys.h"
#include "stored_picture.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;
namespace tu = winplat::testuser;

constexpr const char16_t* kMonitorPath = u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism.exe";
constexpr const char16_t* kPopupPath = u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdisd.exe";
constexpr std::array<BYTE, 4> kVersion{7, 1, 3, 9};

// Where the stand-in pop-up is told to move in the z-order.
std::vector<HWND> g_popupInsertAfter;

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_WINDOWPOSCHANGING) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
    if (!(pos->flags & SWP_NOZORDER)) g_popupInsertAfter.push_back(pos->hwndInsertAfter);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class MonitorWindow : public StatusTest {
 protected:
  MonitorWindow() : StatusTest(true) {}
  void SetUp() override {
    StatusTest::SetUp();
    lib_ = LoadLibraryW(StatusLibraryPath(u"enus").c_str());
    ASSERT_NE(lib_, nullptr);
    previous_ = AfxGetResourceHandle();
    AfxSetResourceHandle(lib_);
    winplat::set_program_path(kMonitorPath);
    ASSERT_TRUE(LoadModelList());
    simprinter::attach_usb_device();
    simprinter::PrinterStatus ps;
    ps.state = 2;  // printing
    ps.device_name = "RC8800-0042";
    ps.version = kVersion;
    ASSERT_TRUE(simprinter::write_printer_status(ps));
    InstallPopupStandIn(root_);
    CStatusMonitorDlg::RegisterWindowClass();
    g_popupInsertAfter.clear();
  }
  void TearDown() override {
    if (popup_) DestroyWindow(popup_);
    simprinter::detach_usb_device();
    winplat::set_program_path(u"");
    g_ModelList.clear();
    TheJudgeHandoff().Clear();
    CWnd::DeleteTempMap();
    AfxSetResourceHandle(previous_);
    if (lib_) FreeLibrary(lib_);
  }

  std::u16string Text(UINT id) {
    WCHAR t[512];
    const int n = LoadStringW(lib_, id, t, ARRAYSIZE(t));
    return std::u16string(t, n > 0 ? static_cast<size_t>(n) : 0);
  }

  // Runs this thread's messages until done() or about 20 s passed (the pop-up is a real process).
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      tu::pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until the first pass has judged the printer and returns the status text the worker
  // gives that state in the language library (empty when no pass came).
  std::u16string FirstPassStatus(HMODULE library) {
    if (!WaitFor([] {
          return List() && SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0) == 1 && Key(keys::kStatus) != u"<none>";
        }))
      return {};
    CThreadQueryStatus texts;
    texts.m_hResLib = library;
    _ITEMDATA item = Item();
    item.wStatus = static_cast<WORD>(GetPrivateProfileIntW(kPrinter, keys::kStatus, 0, g_szStatusIniFile));
    item.wValueCode = static_cast<WORD>(GetPrivateProfileIntW(kPrinter, keys::kValueCode, 0, g_szStatusIniFile));
    texts.GetStatusDesc(&item);
    if (item.szStatusText[0]) return item.szStatusText;
    WCHAR waiting[512];
    const int n = LoadStringW(library, 1041, waiting, ARRAYSIZE(waiting));
    return std::u16string(waiting, n > 0 ? static_cast<size_t>(n) : 0);
  }

  static HWND List() { return GetDlgItem(FindWindowW(kMonitorClass, nullptr), 1002); }
  static std::u16string Cell(int row, int column) {
    WCHAR text[300] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = ARRAYSIZE(text);
    SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static const LinkRowData* Row(int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<const LinkRowData*>(item.lParam);
  }
  static void Command(UINT id) { PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_COMMAND, id, 0); }

  void MakePopup() { popup_ = MakePopupWindow(std::u16string(kPrinter) + Text(1014), PopupProc, WS_VISIBLE); }

  HMODULE lib_ = nullptr;
  HINSTANCE previous_ = nullptr;
  HWND popup_ = nullptr;
};

TEST_F(MonitorWindow, ListsThePolledPrinterOpensItsPopupAndItsBoxes) {
  std::u16string expectedStatus;
  tu::Script s;
  s.then("the first pass fills the list", [&](HWND) {
    expectedStatus = FirstPassStatus(lib_);
    return !expectedStatus.empty();
  });
  s.then("one link row per printer: name, status text and port", [&](HWND) {
    EXPECT_EQ(Cell(0, 0), kPrinter);
    EXPECT_FALSE(expectedStatus.empty());
    EXPECT_EQ(Cell(0, 1), expectedStatus);
    EXPECT_EQ(Cell(0, 2), u"USB001");
    const LinkRowData* row = Row(0);
    if (!row) return false;
    EXPECT_EQ(std::u16string(row->printerName), kPrinter);
    EXPECT_EQ(std::u16string(row->statusText), expectedStatus);
    EXPECT_EQ(std::u16string(row->port), u"USB001");
    EXPECT_EQ(row->linkFlag, 1);
    EXPECT_EQ(row->portType, 1);
    return true;
  });
  s.then("Space on the focused link row starts the printer's pop-up beside the monitor", [&](HWND) {
    LVITEMW focus{};
    focus.stateMask = focus.state = LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
    PostMessageW(List(), WM_KEYDOWN, VK_SPACE, 0);
    if (!WaitFor([&] { return !PopupStarts().empty(); })) return false;
    const auto starts = PopupStarts();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], u"\"" + std::u16string(kPopupPath) + u"\" " + kPrinter);
    EXPECT_EQ(Key(keys::kRunMode), u"1");
    return true;
  });
  s.then("with its pop-up open the row's command brings it to the front and starts nothing", [&](HWND) {
    MakePopup();
    if (!popup_) return false;
    WriteStatusKey(kPrinter, keys::kRunMode, u"0");
    g_popupInsertAfter.clear();
    Command(32776);
    if (!WaitFor([] { return g_popupInsertAfter.size() >= 2; })) return false;
    EXPECT_EQ(g_popupInsertAfter, (std::vector<HWND>{HWND_TOPMOST, HWND_NOTOPMOST}));
    EXPECT_FALSE(GetWindowLongPtrW(popup_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(Key(keys::kRunMode), u"1");
    EXPECT_EQ(PopupStarts().size(), 1u);
    return true;
  });
  s.then("command 32773", [](HWND) {
    Command(32773);
    return true;
  });
  s.wait_for(tu::Query(u"#32770", Text(1003))).expect_text(1007, u"7.1.3.1").click(1004);
  s.then("command 32775", [](HWND) {
    Command(32775);
    return true;
  });
  std::u16string version = Text(1126) + u"7.1.3.9";
  s.wait_for(tu::Query(u"#32770")).expect_text(1133, Text(1114)).expect_text(1129, version);
  // The exit closes the box that is open and ends the window.
  s.then("exit with the box open", [](HWND) {
    return PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_SM_EXIT, 0, 0) != FALSE;
  });
  tu::ScriptRun run(s);
  CStatusMonitorDlg dlg(false, u"HOST");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  EXPECT_EQ(tu::find(tu::Query(u"#32770")), nullptr);
  EXPECT_EQ(GetFileAttributesW(g_szStatusIniFile), INVALID_FILE_ATTRIBUTES);
}

// The device information is asked off the window thread: while a slow device answers, the window
// goes on with its commands, and the box comes when the answer is in.
TEST_F(MonitorWindow, DeviceInformationIsAskedOffTheWindowThread) {
  tu::Script s;
  s.then("the first pass fills the list", [&](HWND) { return !FirstPassStatus(lib_).empty(); });
  s.then("command 32775 to a slow device, then the row's command", [&](HWND) {
    MakePopup();
    if (!popup_ || !simprinter::set_device_fault(simprinter::DeviceFault::kLate, 8000)) return false;
    g_popupInsertAfter.clear();
    Command(32775);
    Command(32776);
    return true;
  });
  s.then("the row's command is done while the device is still asked", [&](HWND) {
    if (!WaitFor([] { return g_popupInsertAfter.size() >= 2; })) return false;
    EXPECT_EQ(tu::find(tu::Query(u"#32770")), nullptr) << "the window waited for the device";
    return simprinter::set_device_fault(simprinter::DeviceFault::kNone);
  });
  s.wait_for(tu::Query(u"#32770"), 20000).expect_text(1129, Text(1126) + u"7.1.3.9").click(1130);
  s.then("exit", [](HWND) { return PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_SM_EXIT, 0, 0) != FALSE; });
  tu::ScriptRun run(s);
  CStatusMonitorDlg dlg(false, u"HOST");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
}

// The window's end waits for a device-information query no longer than for the worker: a device
// library that does not come back leaves the query running, and the process is to end at once.
// (Bounded: should the end wait for the query for good, the library lets it go after 20 s.)
TEST_F(MonitorWindow, ItsEndWaitsForADeviceInformationQueryNoLongerThanForItsWorker) {
  std::filesystem::copy_file(HOLDING_COMTL, root_.host("Windows/System32/Tavrel/rc8800/tvcomtl.dll"),
                             std::filesystem::copy_options::overwrite_existing);
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"tvcomtl held");
  HANDLE released = CreateEventW(nullptr, TRUE, FALSE, u"tvcomtl released");
  HANDLE hold = nullptr;
  std::optional<winplat::VirtualClock> clock;
  std::chrono::steady_clock::time_point exitAt;
  tu::Script s;
  s.then("the first pass fills the list", [&](HWND) { return !FirstPassStatus(lib_).empty(); });
  s.then("command 32775, held by the device library", [&](HWND) {
    hold = CreateEventW(nullptr, TRUE, FALSE, u"tvcomtl hold");
    Command(32775);
    return WaitFor([&] { return WaitForSingleObject(held, 0) == WAIT_OBJECT_0; });
  });
  s.then("exit, the waits on the platform clock", [&](HWND) {
    clock.emplace();
    exitAt = std::chrono::steady_clock::now();
    return PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_SM_EXIT, 0, 0) != FALSE;
  });
  tu::ScriptRun run(s);
  std::atomic<bool> ended{false};
  std::thread letGo([&] {
    for (int i = 0; i < 200 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(hold);
  });
  CStatusMonitorDlg dlg(false, u"HOST");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  const auto took = std::chrono::steady_clock::now() - exitAt;
  ended = true;
  letGo.join();
  EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
  EXPECT_LT(took, std::chrono::seconds(10)) << "the end waited for the query";
  EXPECT_TRUE(dlg.WorkerLeftRunning());
  // The query goes on once let go; it is given a moment to end before the machine goes.
  EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(released, 0) == WAIT_OBJECT_0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (HANDLE h : {held, released, hold})
    if (h) CloseHandle(h);
}

// The window at its template size, as it would look shown, in English, in French and laid out from
// the right in Arabic: compared with the stored pictures once the first pass has filled its list.
TEST_F(MonitorWindow, PicturesAtItsTemplateSize) {
  for (const auto& [language, name] : {std::pair{u"enus", "monitor_window"}, std::pair{u"fr", "monitor_window_fr"},
                                       std::pair{u"ar", "monitor_window_ar"}}) {
    SCOPED_TRACE(name);
    HMODULE library = LoadLibraryW(StatusLibraryPath(language).c_str());
    ASSERT_NE(library, nullptr);
    AfxSetResourceHandle(library);
    HBITMAP shot = nullptr;
    tu::Script s;
    s.then("the first pass fills the list", [&](HWND) {
      const std::u16string status = FirstPassStatus(library);
      return !status.empty() && WaitFor([&] { return Cell(0, 1) == status; });
    });
    s.then("picture", [&](HWND) {
      // The window keeps no size of its own (it is never shown): give it its template's.
      HWND window = FindWindowW(kMonitorClass, nullptr);
      RECT r{0, 0, 280, 150};
      MapDialogRect(window, &r);
      AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
      SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      tu::pump();
      shot = winplat::window_image(window);
      return PostMessageW(FindWindowW(kMonitorClass, nullptr), WM_SM_EXIT, 0, 0) != FALSE;
    });
    tu::ScriptRun run(s);
    CStatusMonitorDlg dlg(false, u"HOST");
    dlg.DoModal();
    EXPECT_TRUE(run.finished()) << (run.errors().empty() ? "" : run.errors()[0]);
    ExpectStoredPicture(shot, name);
    if (shot) DeleteObject(shot);
    AfxSetResourceHandle(lib_);
    FreeLibrary(library);
    CWnd::DeleteTempMap();
  }
}

}  // namespace
