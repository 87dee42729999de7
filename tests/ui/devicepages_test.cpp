// The printer's device property sheet driven by the test user: the device settings page and the
// About page in a property sheet, the three device dialogs opened from the page, all against the
// simulated USB printer, whose own settings (device.ini) are read before and after.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/shell.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>
#include <winddiui.h>
#include <htmlhelp.h>

#include <bitmappng.h>
#include <gtest/gtest.h>
#include <sheet_tabs.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <future>
#include <string>
#include <vector>

#include "devicedialogs.h"
#include "devicepages.h"
#include "langres.h"
#include "simprinter.h"
#include "stored_pictures.h"
#include "usbpath.h"

namespace tu = winplat::testuser;

namespace {

const char16_t kPrinter[] = u"Tavrel RC8800 Series";
const char16_t kSheetTitle[] = u"Tavrel RC8800 Series Properties";
const char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr int kTab = 0x3020;
constexpr DWORD kLong = 600000;  // a step timeout no device time-out reaches

simprinter::DeviceState PrinterState() {
  simprinter::DeviceState st;
  st.sleep_time = 30;
  st.auto_off_enabled = 1;
  st.auto_off_time = 8;
  st.auto_off_condition = 1;
  st.silent_print = 1;
  st.toner_save = 0;
  st.block_ad.fill(0);
  st.block_ad[1] = 73;  // 7.3 mm: beyond what the box lets the user enter, shown as stored
  st.block_ad[9] = static_cast<BYTE>(-12);  // -1.2 mm
  st.block_ad[10] = 0xFF;
  st.block_ad[17] = 2;
  st.block_ad[18] = 3;
  st.block_ad[27] = 3;
  st.block_9c.fill(0);
  st.block_9c[1] = 3;   // Legal
  st.block_9c[2] = 9;   // recycled
  st.block_9c[7] = 19;  // Envelope DL
  st.block_9c[8] = 4;   // envelopes
  st.device_level = 9;
  return st;
}

void WriteFileText(const std::u16string& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

std::string DriverPackage(const char* version) {
  return std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nDriverVer=06/01/2026,") + version +
         "\r\n\r\n[Tavrel]\r\nTavrel RC8800 Series=RC8800.install,USBPRINT\\TavrelRC8800\r\n";
}

std::u16string PrinterData(HANDLE printer, const char16_t* name) {
  DWORD type = 0, needed = 0;
  WCHAR value[64] = {};
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), sizeof value - 2,
                      &needed) != ERROR_SUCCESS)
    return u"(none)";
  return type == REG_SZ ? std::u16string(value) : u"(not text)";
}

std::vector<std::u16string> MessageTexts() {
  std::vector<std::u16string> out;
  for (const auto& m : tu::message_boxes()) out.push_back(m.text);
  return out;
}

const char16_t kReadFailed[] =
    u"The printer's settings could not be read. Check that the printer is on and connected.";

class DeviceSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
    simprinter::attach_usb_device();
    ASSERT_TRUE(simprinter::write_device_state(PrinterState()));
    CreateDirectoryW(u"C:\\Windows\\inf", nullptr);
    // A package of its own version in place of the one the machine was staged with.
    WriteFileText(u"C:\\Windows\\inf\\oem0.inf", DriverPackage("2.4.0.17"));
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    ctx_.reset(new UiContext{});
    ctx_->printer = printer_;
    WCHAR port[PORT_NAME_CCH];
    ASSERT_TRUE(GetPrinterPortAndDriver(printer_, port, ctx_->driverName));
    ASSERT_EQ(LoadLanguageResourceDllFrom(kDriverFolder, ctx_->driverName, &ctx_->resourceLibrary), S_OK);
    ASSERT_NE(ctx_->resourceLibrary, nullptr);
    ctx_->applyOnRelease = TRUE;
    tu::clear_message_boxes();
    tu::clear_help_requests();
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForDeviceQueryWorkers(60000));
    for (auto& [name, shot] : Shots()) DeleteObject(shot);
    Shots().clear();
    if (ctx_) FreeLanguageResourceDll(ctx_->resourceLibrary);
    if (printer_) ClosePrinter(printer_);
    simprinter::detach_usb_device();
    SetIppOverUsbFlag(FALSE);
  }

  // The device sheet as a person opens it: the spooler's PrinterProperties on the staged printer
  // loads the driver's interface DLL, whose sheet the script drives.
  void RunPrinterProperties(tu::Script script) {
    tu::ScriptRun run(std::move(script));
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    EXPECT_TRUE(run.finished());
  }

  // The device sheet with its two pages, as the driver builds it; the script drives it.
  INT_PTR RunSheet(tu::Script script) { return RunSheetFor(std::move(script), ctx_.get(), kSheetTitle); }
  static INT_PTR RunSheetFor(tu::Script script, UiContext* ctx, const char16_t* title) {
    PROPSHEETPAGEW pages[2] = {};
    const struct {
      UINT id;
      DLGPROC proc;
    } table[] = {{IDD_DEVICE_PAGE, DeviceSettingsPageProc}, {IDD_ABOUT_PAGE, AboutPageProc}};
    for (int i = 0; i < 2; ++i) {
      pages[i].dwSize = sizeof pages[i];
      pages[i].hInstance = ctx->resourceLibrary;
      pages[i].pszTemplate = MAKEINTRESOURCEW(table[i].id);
      pages[i].pfnDlgProc = table[i].proc;
      pages[i].lParam = reinterpret_cast<LPARAM>(ctx);
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.pszCaption = title;
    h.nPages = 2;
    h.ppsp = pages;
    tu::ScriptRun run(std::move(script));
    const INT_PTR result = PropertySheetW(&h);
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    EXPECT_TRUE(run.finished());
    return result;
  }

  winplat::FreshRoot root_{true};
  HANDLE printer_ = nullptr;
  std::unique_ptr<UiContext> ctx_;
};

tu::Script& BackToSheet(tu::Script& s, const char16_t* title = kSheetTitle) {
  return s.wait_for(tu::Query(u"#32770", title));
}

tu::Script& OpenSheet(tu::Script& s, const char16_t* title = kSheetTitle) {
  s.wait_for(tu::Query(u"#32770", title), kLong);
  return s.wait_for(tu::Query(u"ComboBox", {}, 1393));
}

TEST_F(DeviceSheet, ThePageShowsThePrintersSettingsAndAppliesTheChanges) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  tu::Script s;
  OpenSheet(s);
  s.expect_text(1248, u"Tavrel RC8800 Series");
  s.expect_text(1448, u"2.4.0.17");
  s.expect_text(1393, u"30 minutes");
  s.expect_check(1462, BST_CHECKED);
  s.expect_check(1415, BST_UNCHECKED);
  s.expect_text(1394, u"8 hours");
  s.expect_text(1395, u"When unplugged");
  s.expect_text(1503, u"Dark");
  Shoot(s, "device_page");
  s.pick(1393, u"60 minutes");
  s.click(1462);
  s.click(1415);
  s.pick(1503, u"Lightest");
  s.pick(1394, u"2 hours");
  s.then("nothing reached the printer before Apply", [&before](HWND) {
    return simprinter::read_device_state() == before;
  });
  s.pick(kTab, 1);
  s.wait_for(tu::Query(u"Static", {}, 1448));
  s.expect_text(1448, u"2.4.0.17");
  Shoot(s, "about_page");
  s.click(IDOK);
  EXPECT_EQ(RunSheet(s), 1);

  simprinter::DeviceState want = before;
  want.sleep_time = 60;
  want.silent_print = 0;
  want.toner_save = 1;
  want.block_ad[18] = 0;
  want.auto_off_time = 2;
  EXPECT_EQ(simprinter::read_device_state(), want);
  EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"60");
  EXPECT_EQ(PrinterData(printer_, u"SilentPrint"), u"0");
  EXPECT_EQ(PrinterData(printer_, u"SaveToner"), u"1");
  EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{});
  // What the page read stays in the context for the sheet's next uses.
  EXPECT_EQ(ctx_->device.deviceLevel, 9);
  EXPECT_EQ(ctx_->device.sleepTime[1], 30);
  ExpectPicture("device_page");
  ExpectPicture("about_page");
}

// The whole way a person takes: the spooler's PrinterProperties on the staged printer loads the
// driver's interface DLL, whose device sheet reads the simulated printer and sends the change.
TEST_F(DeviceSheet, PrinterPropertiesChangesThePrintersOwnSettings) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  tu::Script s;
  OpenSheet(s);
  s.expect_text(1393, u"30 minutes");
  s.pick(1393, u"60 minutes");
  s.click(IDOK);
  RunPrinterProperties(std::move(s));
  simprinter::DeviceState want = before;
  want.sleep_time = 60;
  EXPECT_EQ(simprinter::read_device_state(), want);
  EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"60");
}

// A French and an Arabic user take the same way: the sheet, its pages and the three device dialogs
// come up in their language, and the sleep time they choose reaches the printer.
TEST_F(DeviceSheet, FrenchAndArabicUsersChangeThePrintersOwnSettings) {
  const struct {
    const char* uiLanguage;
    const char16_t* sheetTitle;
    std::vector<std::u16string> tabs;
    const char16_t* sleepLabel;
    const char16_t* thirtyMinutes;
    const char16_t* sixtyMinutes;
    const char16_t* paperDialog;
    const char16_t* adjustmentsDialog;
    const char16_t* levelDialog;
  } cases[] = {
      {"0x040C", u"Propriétés de Tavrel RC8800 Series", {u"Paramètres du périphérique", u"À propos"}, u"Délai de veille :", u"30 minutes", u"60 minutes",
       u"Paramètres du papier", u"Réglages de l'imprimante", u"Niveau de l'imprimante"},
      {"0x0401", u"خصائص Tavrel RC8800 Series", {u"إعدادات الجهاز", u"حول"}, u"وقت السكون:", u"30 دقيقة", u"60 دقيقة", u"إعدادات الورق",
       u"ضبط الطابعة", u"مستوى الجهاز"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uiLanguage);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.uiLanguage));
    ASSERT_TRUE(simprinter::write_device_state(PrinterState()));
    const simprinter::DeviceState before = simprinter::read_device_state();
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", c.sheetTitle), kLong);
    s.then("the pages in the user's language", [&c](HWND sheet) { return SheetTabTexts(sheet) == c.tabs; });
    s.wait_for(tu::Query(u"ComboBox", {}, 1393));
    s.expect_text(1447, c.sleepLabel);
    s.expect_text(1393, c.thirtyMinutes);
    for (const auto& [button, title] : {std::pair{1387, c.paperDialog}, std::pair{1417, c.adjustmentsDialog},
                                        std::pair{6866, c.levelDialog}}) {
      s.click(button);
      s.wait_for(tu::Query(u"#32770", title));
      s.click(IDCANCEL);
      BackToSheet(s, c.sheetTitle);
    }
    s.pick(1393, c.sixtyMinutes);
    s.click(IDOK);
    RunPrinterProperties(std::move(s));
    simprinter::DeviceState want = before;
    want.sleep_time = 60;
    EXPECT_EQ(simprinter::read_device_state(), want);
    EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"60");
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{});
  }
}

// The Arabic device sheet opened through the spooler is mirrored: its first tab stands at the
// right, its buttons' row at the left reading OK, Cancel from the right, and a caption's text at
// the right of its control.
TEST_F(DeviceSheet, TheArabicSheetIsMirrored) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0401"));
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"خصائص Tavrel RC8800 Series"), kLong);
  s.wait_for(tu::Query(u"ComboBox", {}, 1393));
  s.then("the sheet and its tabs are mirrored", [](HWND current) {
    HWND sheet = TopOf(current);
    HWND tab = GetDlgItem(sheet, kTab);
    RECT first{}, second{}, sheet_rect{}, ok{}, cancel{};
    if (!TabCtrl_GetItemRect(tab, 0, &first) || !TabCtrl_GetItemRect(tab, 1, &second)) return false;
    MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&first), 2);
    MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&second), 2);
    GetWindowRect(sheet, &sheet_rect);
    GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
    GetWindowRect(GetDlgItem(sheet, IDCANCEL), &cancel);
    const bool mirrored = (GetWindowLongW(sheet, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    return mirrored && first.left >= second.right && first.right > (sheet_rect.left + sheet_rect.right) / 2 &&
           cancel.right <= ok.left && cancel.left < (sheet_rect.left + sheet_rect.right) / 2;
  });
  s.then("the caption's text stands at its control's right", [](HWND current) {
    HWND sheet = TopOf(current);
    HWND label = nullptr;
    EnumChildWindows(sheet, [](HWND h, LPARAM p) -> BOOL {
      if (GetDlgCtrlID(h) != 1447) return TRUE;
      *reinterpret_cast<HWND*>(p) = h;
      return FALSE;
    }, reinterpret_cast<LPARAM>(&label));
    if (!label) return false;
    tu::pump();
    HBITMAP shot = winplat::window_image(sheet);
    const bitmappng::Pixels img = bitmappng::ReadBitmap(shot);
    DeleteObject(shot);
    RECT sr{}, lr{};
    GetWindowRect(sheet, &sr);
    GetWindowRect(label, &lr);
    OffsetRect(&lr, -sr.left, -sr.top);
    const uint32_t bg = img.at(lr.left, lr.top);
    int first = lr.right, last = lr.left - 1;
    for (int y = lr.top; y < lr.bottom; ++y)
      for (int x = lr.left; x < lr.right; ++x)
        if (img.at(x, y) != bg) first = std::min<int>(first, x), last = std::max<int>(last, x);
    return last >= first && lr.right - 1 - last < first - lr.left;
  });
  s.click(IDCANCEL);
  RunPrinterProperties(std::move(s));
}

TEST_F(DeviceSheet, CancelSendsNothing) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  tu::Script s;
  OpenSheet(s);
  s.pick(1393, u"1 minute");
  s.click(1415);
  s.click(IDCANCEL);
  EXPECT_EQ(RunSheet(s), 0);
  EXPECT_EQ(simprinter::read_device_state(), before);
  EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"(none)");
  EXPECT_FALSE(ctx_->applyOnRelease);
}

// A printer that answers badly: the page says it could not read the printer, shows its first
// entries, and neither the printer nor the context changes.
TEST_F(DeviceSheet, BadAnswersShowTheErrorAndChangeNothing) {
  winplat::VirtualClock clock;
  const struct {
    const char* what;
    simprinter::DeviceFault fault;
  } faults[] = {
      {"late", simprinter::DeviceFault::kLate},
      {"short", simprinter::DeviceFault::kShort},
      {"wrong echo", simprinter::DeviceFault::kWrongEcho},
      {"silent", simprinter::DeviceFault::kSilent},
  };
  const simprinter::DeviceState before = simprinter::read_device_state();
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(simprinter::set_device_fault(f.fault, 10000));
    tu::clear_message_boxes();
    memset(&ctx_->device, 0, sizeof ctx_->device);
    tu::Script s;
    OpenSheet(s);
    s.expect_text(1393, u"1 minute");
    s.expect_check(1462, BST_UNCHECKED);
    s.expect_text(1503, u"Lightest");
    s.then("power-off hidden: the printer said nothing of it", [](HWND list) {
      return !IsWindowVisible(GetDlgItem(GetParent(list), 1394)) && !IsWindowVisible(GetDlgItem(GetParent(list), 1449));
    });
    s.click(IDCANCEL);
    RunSheet(s);
    ASSERT_TRUE(WaitForDeviceQueryWorkers(60000));
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{kReadFailed});
    DeviceValues zero{};
    EXPECT_EQ(memcmp(&ctx_->device, &zero, sizeof zero), 0);
    simprinter::DeviceState now = simprinter::read_device_state();
    EXPECT_EQ(now, before);
  }
}

// Apply against a printer that stopped answering well: nothing is recorded as the printer's.
TEST_F(DeviceSheet, ValuesAreRecordedOnlyWhenThePrinterTookThem) {
  tu::Script s;
  OpenSheet(s);
  s.then("the printer answers with another command", [](HWND) {
    return simprinter::set_device_fault(simprinter::DeviceFault::kWrongEcho);
  });
  s.pick(1393, u"5 minutes");
  s.click(1415);
  s.click(IDOK);
  RunSheet(s);
  EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"(none)");
  EXPECT_EQ(PrinterData(printer_, u"SilentPrint"), u"(none)");
  EXPECT_EQ(PrinterData(printer_, u"SaveToner"), u"(none)");
}

// A worker still running when the progress dialog gave up: its late values never reach the
// context the page shows.
namespace {
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_hold = false;
DWORD HoldWorkerWrites(winplat::FileStep step, HANDLE, const void*, DWORD) {
  if (step == winplat::FileStep::kWrite) {
    std::unique_lock<std::mutex> lock(g_holdLock);
    g_holdChanged.wait(lock, [] { return !g_hold; });
  }
  return 0;
}
void Hold(bool hold) {
  {
    std::lock_guard<std::mutex> lock(g_holdLock);
    g_hold = hold;
  }
  g_holdChanged.notify_all();
}
}  // namespace

TEST_F(DeviceSheet, AWorkerThatOutlivesItsProgressDialogChangesNothing) {
  winplat::VirtualClock clock;
  Hold(true);
  winplat::set_file_step_hook(HoldWorkerWrites);
  tu::Script s;
  OpenSheet(s);  // the progress dialog gives up after 15 seconds
  s.expect_text(1393, u"1 minute");
  s.then("the worker goes on", [](HWND) {
    Hold(false);
    return WaitForDeviceQueryWorkers(60000) != FALSE;
  });
  s.expect_text(1393, u"1 minute");
  s.click(IDCANCEL);
  RunSheet(s);
  winplat::set_file_step_hook(nullptr);
  Hold(false);
  EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{kReadFailed});
  DeviceValues zero{};
  EXPECT_EQ(memcmp(&ctx_->device, &zero, sizeof zero), 0);
}

// While its worker reads the printer, the progress dialog's Close is greyed: neither the close
// button nor the system menu ends it early.
TEST_F(DeviceSheet, TheProgressDialogCannotBeClosedWhileItsWorkerRuns) {
  Hold(true);
  winplat::set_file_step_hook(HoldWorkerWrites);
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"Device Settings"), kLong);
  s.then("the close button cannot be pressed", [](HWND progress) {
    const bool refused = !tu::close(progress);
    SendMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
    tu::pump();
    const bool open = IsWindow(progress) && IsWindowVisible(progress);
    Hold(false);
    return refused && open;
  });
  OpenSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);
  winplat::set_file_step_hook(nullptr);
  Hold(false);
  EXPECT_TRUE(WaitForDeviceQueryWorkers(60000));
}

// The installed DLL, as the spooler loads it: a worker still reading the printer keeps the module
// loaded after the sheet's owner frees it, and lets it go when it ends.
namespace {
DWORD g_sheetThread = 0;
DWORD HoldOtherThreadsWrites(winplat::FileStep step, HANDLE h, const void* data, DWORD size) {
  return GetCurrentThreadId() == g_sheetThread ? 0 : HoldWorkerWrites(step, h, data, size);
}
LONG_PTR CALLBACK KeepPages(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM) {
  if (function != CPSFUNC_ADD_PROPSHEETPAGEW) return 0;
  auto* pages = static_cast<std::vector<PROPSHEETPAGEW>*>(sheet);
  PROPSHEETPAGEW page = *reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
  page.dwFlags &= ~static_cast<DWORD>(PSP_USETITLE);  // its title lives only as long as the call
  page.pszTitle = nullptr;
  pages->push_back(page);
  return static_cast<LONG_PTR>(pages->size());
}
}  // namespace

TEST_F(DeviceSheet, AWorkerKeepsTheDllLoadedUntilItEnds) {
  const std::u16string path = std::u16string(kDriverFolder) + u"rc8800UI.dll";
  HMODULE dll = LoadLibraryW(path.c_str());
  ASSERT_NE(dll, nullptr);
  auto device = reinterpret_cast<PFNPROPSHEETUI>(
      reinterpret_cast<void (*)()>(GetProcAddress(dll, "DrvDevicePropertySheets")));
  ASSERT_NE(device, nullptr);
  std::u16string name = kPrinter;
  DEVICEPROPERTYHEADER header{sizeof header, 0, printer_, name.data()};
  std::vector<PROPSHEETPAGEW> pages;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.Flags = PSUIINFO_UNICODE;
  info.hComPropSheet = &pages;
  info.pfnComPropSheet = KeepPages;
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  info.Reason = PROPSHEETUI_REASON_INIT;
  ASSERT_EQ(device(&info, reinterpret_cast<LPARAM>(&header)), 1);
  ASSERT_FALSE(pages.empty());
  ASSERT_EQ(pages[0].pszTemplate, MAKEINTRESOURCEW(IDD_DEVICE_PAGE));

  {
    winplat::VirtualClock clock;
    g_sheetThread = GetCurrentThreadId();
    Hold(true);
    winplat::set_file_step_hook(HoldOtherThreadsWrites);
    tu::Script s;
    OpenSheet(s);  // the progress dialog gives up; the worker waits on the printer
    s.click(IDCANCEL);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.pszCaption = kSheetTitle;
    h.nPages = 1;
    h.ppsp = pages.data();
    {
      tu::ScriptRun run(std::move(s));
      PropertySheetW(&h);
      EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
      EXPECT_TRUE(run.finished());
    }
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(device(&info, TRUE), 1);
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);  // the worker's own reference

    winplat::set_file_step_hook(nullptr);
    Hold(false);
    bool gone = false;
    for (int i = 0; i < 600 && !gone; ++i) {
      gone = GetModuleHandleW(path.c_str()) == nullptr;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone);
  }
}

}  // namespace

namespace {

// Clicks a button of the page or dialog and waits for the dialog it opens.
tu::Script& OpenDialog(tu::Script& s, int button, const char16_t* title) {
  s.click(button);
  return s.wait_for(tu::Query(u"#32770", title));
}

tu::Script& ClickUpDown(tu::Script& s, int id, bool up) {
  return s.then("arrow of " + std::to_string(id), [id, up](HWND dialog) {
    return tu::click_updown(GetDlgItem(dialog, id), up);
  });
}

WORD Word(const std::array<BYTE, 28>& block, int offset) {
  return static_cast<WORD>(block[static_cast<size_t>(offset)] | block[static_cast<size_t>(offset) + 1] << 8);
}

}  // namespace

// A stand-in for the status monitor's hidden window: what it was told.
struct MonitorNotices {
  int jobNotices = 0;
  std::vector<std::u16string> names;
  std::vector<DWORD> sizes;
};
static MonitorNotices g_notices;
static LRESULT CALLBACK MonitorProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 20) ++g_notices.jobNotices;
  if (m == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    g_notices.sizes.push_back(data->cbData);
    g_notices.names.push_back(static_cast<const char16_t*>(data->lpData));
    return TRUE;
  }
  return DefWindowProcW(h, m, w, l);
}

// The monitor's class is registered once per process; each test's window answers through its
// own procedure.
static WNDPROC g_monitorHandler = nullptr;
static LRESULT CALLBACK MonitorClassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return g_monitorHandler ? g_monitorHandler(h, m, w, l) : DefWindowProcW(h, m, w, l);
}
static HWND CreateMonitorWindow(WNDPROC handler) {
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MonitorClassProc;
    wc.lpszClassName = u"RC8800StatusMonitor";
    return RegisterClassExW(&wc);
  }();
  if (!registered) return nullptr;
  g_monitorHandler = handler;
  return CreateWindowW(u"RC8800StatusMonitor", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(DeviceSheet, TheAdjustmentsDialogSendsItsBlockAndItsActions) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  g_notices = {};
  HWND monitor = CreateMonitorWindow(MonitorProc);
  ASSERT_NE(monitor, nullptr);
  tu::Script s;
  OpenSheet(s);
  // Cancelled: nothing is sent, and the next opening shows the printer's values again.
  s.click(1417);
  s.wait_for(tu::Query(u"#32770", u"Printer Adjustments"));
  s.type(1491, u"2.4", true);
  s.click(IDCANCEL);
  BackToSheet(s);
  s.then("nothing was sent", [&before](HWND) { return simprinter::read_device_state() == before; });
  s.click(1417);
  s.wait_for(tu::Query(u"#32770", u"Printer Adjustments"));
  s.expect_text(1491, u"7.3");  // as the printer stores it
  s.expect_text(1493, u"-1.2");
  s.expect_text(1014, u"Off");
  s.expect_text(1016, u"High");
  s.expect_text(1013, u"Standard");
  s.expect_text(1022, u"Quick");
  Shoot(s, "adjustments_dialog");
  ClickUpDown(s, 1495, true);
  s.expect_text(1491, u"7.3");  // the arrow goes no further beyond the limit
  ClickUpDown(s, 1495, false);
  s.expect_text(1491, u"5.0");  // but back to it
  ClickUpDown(s, 1495, true);
  s.expect_text(1491, u"5.0");  // which stops the arrow
  ClickUpDown(s, 1495, false);
  s.expect_text(1491, u"4.9");
  ClickUpDown(s, 1494, true);
  s.expect_text(1493, u"-1.1");
  // The one-shot actions go at once.
  s.pick(1022, u"Full");
  s.click(1112);
  s.pick(1013, u"Deep");
  s.click(1387);
  s.click(1418);
  s.answer_message_box(IDOK);
  s.then("the actions reached the printer", [](HWND) {
    const simprinter::DeviceState st = simprinter::read_device_state();
    return st.value_84 == 3 && st.block_ad[0] == 3 && st.actions_aa == 1;
  });
  // A box that holds no number keeps its last good value.
  s.type(1491, u"2.4", true);
  s.type(1493, u"abc", true);
  s.pick(1014, u"On");
  s.pick(1016, u"Low");
  s.click(IDOK);
  BackToSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);

  const simprinter::DeviceState st = simprinter::read_device_state();
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(Word(st.block_ad, 1 + 2 * w), 24) << w;
    EXPECT_EQ(Word(st.block_ad, 9 + 2 * w), static_cast<WORD>(-11)) << w;
  }
  EXPECT_EQ(st.block_ad[17], 1);
  EXPECT_EQ(st.block_ad[18], 3);  // the page's device option as read
  EXPECT_EQ(st.block_ad[27], 1);
  // The block was read back into the context.
  EXPECT_EQ(memcmp(ctx_->device.deviceBlockAD, st.block_ad.data(), 28), 0);
  EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{
                                u"The printer has taken the setting.", u"The printer has taken the setting.",
                                u"Reset all the printer's settings to their factory values?"}));
  ExpectPicture("adjustments_dialog");
  // The cleaning run told the status monitor to look at the printer again.
  tu::pump();
  DestroyWindow(monitor);
  EXPECT_EQ(g_notices.jobNotices, 1);
  EXPECT_EQ(g_notices.names, std::vector<std::u16string>{kPrinter});
  EXPECT_EQ(g_notices.sizes, std::vector<DWORD>{520});
}

// "Done" only when the printer took the request; otherwise the busy message.
TEST_F(DeviceSheet, TheAdjustmentsDialogSaysDoneOnlyWhenThePrinterTookIt) {
  tu::Script s;
  OpenSheet(s);
  s.click(1417);
  s.wait_for(tu::Query(u"#32770", u"Printer Adjustments"));
  s.then("the printer stops answering", [](HWND) {
    return simprinter::set_device_fault(simprinter::DeviceFault::kWrongEcho);
  });
  s.click(1112);
  s.click(1387);
  s.click(IDCANCEL);
  BackToSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);
  const std::u16string busy = u"The printer is busy. Try again when it has finished printing.";
  EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{busy, busy}));
}

TEST_F(DeviceSheet, ThePaperAndLevelDialogsSendTheirValues) {
  tu::Script s;
  OpenSheet(s);
  s.click(1387);
  s.wait_for(tu::Query(u"#32770", u"Paper Settings"));
  s.expect_text(1009, u"Legal");
  s.expect_text(1010, u"Recycled Paper");
  s.expect_text(1011, u"Envelope DL");
  s.expect_text(1012, u"Envelopes");
  Shoot(s, "paper_dialog");
  s.pick(1009, u"A5");
  s.pick(1012, u"Labels");
  s.click(IDOK);
  BackToSheet(s);
  s.click(6866);
  s.wait_for(tu::Query(u"#32770", u"Device Level"));
  s.expect_text(6869, u"+2");
  Shoot(s, "level_dialog");
  s.pick(6869, u"-4");
  s.click(IDOK);
  BackToSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);

  const simprinter::DeviceState st = simprinter::read_device_state();
  EXPECT_EQ(st.block_9c[1], 11);
  EXPECT_EQ(st.block_9c[2], 9);
  EXPECT_EQ(st.block_9c[7], 19);
  EXPECT_EQ(st.block_9c[8], 7);
  EXPECT_EQ(st.device_level, 3);
  EXPECT_EQ(memcmp(ctx_->device.deviceBlock9C, st.block_9c.data(), 13), 0);
  EXPECT_EQ(ctx_->device.deviceLevel, 3);
  ExpectPicture("paper_dialog");
  ExpectPicture("level_dialog");
}

// A level outside 1 to 13 selects the standard level 7.
TEST_F(DeviceSheet, ALevelOutsideTheListSelectsTheStandardLevel) {
  for (int level : {0, 14}) {
    SCOPED_TRACE(level);
    simprinter::DeviceState st = PrinterState();
    st.device_level = level;
    ASSERT_TRUE(simprinter::write_device_state(st));
    tu::Script s;
    OpenSheet(s);
    s.click(6866);
    s.wait_for(tu::Query(u"#32770", u"Device Level"));
    s.expect_text(6869, u"0 (Standard)");
    s.click(IDCANCEL);
    BackToSheet(s);
    s.click(IDCANCEL);
    RunSheet(s);
  }
}

// Two device pages of one process reading at once: each progress dialog hears of its own worker
// only. The first worker to reach the printer waits until the second has started too, and the
// second waits until a sheet has come up.
namespace {
std::mutex g_gateLock;
std::condition_variable g_gateChanged;
int g_arrived = 0;
DWORD g_firstWorker = 0;
bool g_secondMayGo = false;
DWORD GateWorkers(winplat::FileStep step, HANDLE, const void*, DWORD) {
  if (step != winplat::FileStep::kWrite) return 0;
  std::unique_lock<std::mutex> lock(g_gateLock);
  const DWORD me = GetCurrentThreadId();
  if (!g_firstWorker) {
    g_firstWorker = me;
    ++g_arrived;
    g_gateChanged.notify_all();
    g_gateChanged.wait(lock, [] { return g_arrived >= 2; });
  } else if (me != g_firstWorker && g_arrived < 2) {
    ++g_arrived;
    g_gateChanged.notify_all();
    g_gateChanged.wait(lock, [] { return g_secondMayGo; });
  }
  return 0;
}
void LetSecondGo() {
  {
    std::lock_guard<std::mutex> lock(g_gateLock);
    g_secondMayGo = true;
  }
  g_gateChanged.notify_all();
}
}  // namespace

TEST_F(DeviceSheet, TwoPagesReadingAtOnceEachGetTheirOwnValues) {
  winplat::set_file_step_hook(GateWorkers);
  struct Sheet {
    const char16_t* title = nullptr;
    HANDLE printer = nullptr;
    std::unique_ptr<UiContext> ctx;
    std::u16string shown;
  } sheets[2];
  sheets[0].title = u"First Properties";
  sheets[1].title = u"Second Properties";
  auto run = [](Sheet* sheet) {
    tu::Script s;
    OpenSheet(s, sheet->title);
    s.then("a sheet is up", [](HWND) {
      LetSecondGo();
      return true;
    });
    s.then("read the sleep time", [sheet](HWND list) {
      sheet->shown = tu::text(list);
      return true;
    });
    s.click(IDCANCEL);
    RunSheetFor(s, sheet->ctx.get(), sheet->title);
  };
  for (Sheet& sheet : sheets) {
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &sheet.printer, nullptr));
    sheet.ctx.reset(new UiContext(*ctx_));
    sheet.ctx->printer = sheet.printer;
  }
  std::thread second(run, &sheets[1]);
  run(&sheets[0]);
  second.join();
  winplat::set_file_step_hook(nullptr);
  LetSecondGo();
  EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{});
  for (Sheet& sheet : sheets) {
    SCOPED_TRACE(std::string(sheet.title, sheet.title + 5));
    EXPECT_EQ(sheet.shown, u"30 minutes");
    EXPECT_EQ(sheet.ctx->device.deviceLevel, 9);
    ClosePrinter(sheet.printer);
  }
}

namespace {

bool SetWorkOffline(HANDLE printer, bool offline) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(printer, 2, buf.data(), needed, &needed)) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  if (offline)
    info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  else
    info->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
  return SetPrinterW(printer, 2, buf.data(), 0) != FALSE;
}

}  // namespace

// A printer that went offline: the sleep-time change says so, and Apply stops before sending.
TEST_F(DeviceSheet, ABusyPrinterIsToldAboutAndNotSentAnything) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  tu::Script s;
  OpenSheet(s);
  s.then("the printer goes offline", [this](HWND) { return SetWorkOffline(printer_, true); });
  s.pick(1393, u"60 minutes");
  s.click(1415);
  s.click(IDOK);
  RunSheet(s);
  SetWorkOffline(printer_, false);
  const std::u16string offline = u"The printer is busy or offline. Try again when it has finished printing.";
  EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{offline, offline}));
  EXPECT_EQ(simprinter::read_device_state(), before);
  EXPECT_EQ(PrinterData(printer_, u"SleepTime"), u"(none)");
  EXPECT_EQ(PrinterData(printer_, u"SaveToner"), u"(none)");
}

// A printer that is not on the USB port monitor's port, or a connection to a shared printer,
// shows only the driver's name, version and link, and is never asked anything.
TEST_F(DeviceSheet, OtherPrintersShowOnlyTheDriver) {
  const struct {
    const char* what;
    bool connection;
  } cases[] = {{"another port monitor", false}, {"a connection", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ctx_->isNetworkConnection = c.connection;
    if (!c.connection) {
      // The port is no longer the USB monitor's.
      ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                               (std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") +
                                simprinter::kMonitorName)
                                   .c_str()),
                ERROR_SUCCESS);
    }
    ASSERT_TRUE(simprinter::clear_last_device_request());
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", kSheetTitle), kLong);
    s.wait_for(tu::Query(u"Static", {}, 1248));
    s.expect_text(1248, u"Tavrel RC8800 Series");
    s.expect_text(1448, u"2.4.0.17");
    s.then("the device controls are hidden", [](HWND name) {
      HWND page = GetParent(name);
      for (int id : {1447, 1393, 1462, 1415, 1503, 1394, 1395, 1449, 1387, 1417, 6866})
        if (IsWindowVisible(GetDlgItem(page, id))) return false;
      return IsWindowVisible(GetDlgItem(page, 1255)) != FALSE;
    });
    s.click(IDOK);
    RunSheet(s);
    EXPECT_EQ(simprinter::last_device_request(), "");
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{});
  }
}

// Help on the pages opens the help file of the user's language in the driver folder's "3" folder.
TEST_F(DeviceSheet, HelpOpensTheHelpFileOfTheUsersLanguage) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x040C"));
  WCHAR file[130];
  ASSERT_TRUE(GetHelpFilePath(ctx_->driverName, file, ARRAYSIZE(file)));
  const std::u16string help = std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3") + file;
  auto send_help = [](HWND control) {
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(control);
    hi.hItemHandle = control;
    SendMessageW(GetParent(control), WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    return true;
  };
  tu::Script s;
  OpenSheet(s);
  s.then("help on the sleep time", send_help);
  s.pick(kTab, 1);
  s.wait_for(tu::Query(u"Static", {}, 1255));
  s.then("help on the link", send_help);
  s.click(IDCANCEL);
  RunSheet(s);
  const std::vector<tu::HelpRecord> asked = tu::help_requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].file, help);
  EXPECT_EQ(asked[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(asked[0].data, 1171u);
  EXPECT_EQ(asked[1].file, help);
  EXPECT_EQ(asked[1].data, 5201u);
  EXPECT_EQ(help.find(u"zhcn"), std::u16string::npos);
}

namespace {

// What a person sees and gets of the link to the maker's web site on a page.
struct LinkSeen {
  int linkPixels = 0;     // of the link colour over the control
  int longestRun = 0;     // the longest row of them: the underline
  int textWidth = 0;      // of the text in the control's font
  HCURSOR onText = nullptr, besideText = nullptr;
  std::vector<std::u16string> openedBeside, openedOnText;
};

LinkSeen LookAtLink(HWND link) {
  LinkSeen seen;
  // The text's size in the control's own font, measured here.
  WCHAR text[128] = {};
  const int length = GetWindowTextW(link, text, ARRAYSIZE(text));
  HDC dc = GetDC(link);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, length, &size);
  SelectObject(dc, old);
  ReleaseDC(link, dc);
  seen.textWidth = size.cx;

  tu::pump();
  HBITMAP shot = winplat::window_image(TopOf(link));
  const bitmappng::Pixels px = bitmappng::ReadBitmap(shot);
  DeleteObject(shot);
  const RECT place = PlaceInPicture(link);
  const COLORREF c = GetSysColor(COLOR_HOTLIGHT);
  const uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  for (int y = place.top; y < place.bottom; ++y) {
    int run = 0;
    for (int x = place.left; x < place.right; ++x) {
      run = px.at(x, y) == want ? run + 1 : 0;
      seen.linkPixels += run > 0;
      seen.longestRun = std::max(seen.longestRun, run);
    }
  }

  // The pointer over the text and beside it (the control is wider than its text), then clicks
  // there; the text starts at the control's start, its right in a mirrored page.
  auto at = [link](int x, int y) {
    POINT p{x, y};
    ClientToScreen(link, &p);
    return p;
  };
  const POINT on = at(size.cx / 2, size.cy / 2), beside = at(size.cx + 8, size.cy / 2);
  auto click = [](POINT p) { return tu::mouse_move(p) && tu::mouse_press(p) && tu::mouse_release(p); };
  winplat::clear_opened_addresses();
  tu::mouse_move(on);
  seen.onText = GetCursor();
  tu::mouse_move(beside);
  seen.besideText = GetCursor();
  click(beside);
  seen.openedBeside = winplat::opened_addresses();
  click(on);
  seen.openedOnText = winplat::opened_addresses();
  return seen;
}

}  // namespace

// The link to the maker's web site on the device page and the About page looks and acts as a
// link, in English and in the mirrored Arabic sheet: its text in the link colour and underlined,
// the hand over the text and not beside it, the site opened by a click on the text and not by one
// beside it.
TEST_F(DeviceSheet, TheWebSiteLinkLooksAndActsAsALink) {
  std::vector<LinkSeen> seen;
  for (const auto& [language, title] : {std::pair{"0x0409", kSheetTitle}, std::pair{"0x0401", u"خصائص Tavrel RC8800 Series"}}) {
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", language));
    tu::Script s;
    OpenSheet(s, title);
    s.wait_for(tu::Query(u"Static", {}, 1255));
    s.then("the link on the device page", [&seen](HWND link) { return seen.push_back(LookAtLink(link)), true; });
    s.pick(kTab, 1);
    s.wait_for(tu::Query(u"Static", {}, 1448));
    s.wait_for(tu::Query(u"Static", {}, 1255));
    s.then("the link on the About page", [&seen](HWND link) { return seen.push_back(LookAtLink(link)), true; });
    s.click(IDCANCEL);
    RunPrinterProperties(std::move(s));
  }
  ASSERT_EQ(seen.size(), 4u);
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND), arrow = LoadCursorW(nullptr, IDC_ARROW);
  for (const LinkSeen& l : seen) {
    EXPECT_GT(l.textWidth, 60);
    EXPECT_GT(l.linkPixels, 100);
    EXPECT_GE(l.longestRun, l.textWidth - 2);
    EXPECT_EQ(l.onText, hand);
    EXPECT_EQ(l.besideText, arrow);
    EXPECT_EQ(l.openedBeside, std::vector<std::u16string>{});
    EXPECT_EQ(l.openedOnText, std::vector<std::u16string>{u"https://www.tavrel.example/support"});
  }
}

TEST(InstalledDriverVersion, TheLowestNumberedPackageThatListsTheDriverGivesTheVersion) {
  winplat::FreshRoot root(true);
  CreateDirectoryW(u"C:\\Windows\\inf", nullptr);
  const struct {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> files;  // written in this order
    std::u16string want;
  } cases[] = {
      {"none", {}, u""},
      {"one", {{u"oem4.inf", DriverPackage("1.2.3.4")}}, u"1.2.3.4"},
      {"two, the higher number written first",
       {{u"oem10.inf", DriverPackage("9.9.9.9")}, {u"oem2.inf", DriverPackage("1.2.3.4")}},
       u"1.2.3.4"},
      {"a lower one for another driver",
       {{u"oem1.inf", "[Version]\r\nDriverVer=01/01/2020,5.5\r\n[Tavrel]\r\nOther Printer=x\r\n"},
        {u"oem3.inf", DriverPackage("3.0")}},
       u"3.0"},
      {"a date without a version", {{u"oem5.inf", "[Version]\r\nDriverVer=01/01/2020\r\n[Tavrel]\r\nTavrel RC8800 Series=x\r\n"}}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(u"C:\\Windows\\inf\\oem*.inf", &found);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileW((std::u16string(u"C:\\Windows\\inf\\") + found.cFileName).c_str());
      while (FindNextFileW(h, &found));
      FindClose(h);
    }
    for (const auto& [name, text] : c.files) WriteFileText(u"C:\\Windows\\inf\\" + name, text);
    WCHAR version[128] = u"stale";
    GetInstalledDriverVersion(u"Tavrel RC8800 Series", version, ARRAYSIZE(version));
    EXPECT_EQ(std::u16string(version), c.want);
  }
}

namespace {

void ForgetRecordedValues(HANDLE printer) {
  for (const char16_t* name : {u"SleepTime", u"SilentPrint", u"SaveToner"}) {
    std::u16string value = name;
    DeletePrinterDataW(printer, value.data());
  }
}

// The printer answers well and is online again.
bool PrinterIsBack(HANDLE printer) {
  return simprinter::set_device_fault(simprinter::DeviceFault::kNone) && SetWorkOffline(printer, false);
}

}  // namespace

// OK on a page that could not read the printer (bad answers, or offline when the page opened)
// sends only what the user changed; an untouched value goes back as the printer sent it, even one
// its list cannot show.
TEST_F(DeviceSheet, OkSendsOnlyWhatThePrinterSentOrTheUserChanged) {
  enum class Open { kBadAnswers, kOffline, kSleepTimeNotListed };
  const struct {
    const char* what;
    Open open;
    simprinter::DeviceFault fault;
    bool pickSleepTime;  // the user's one change: 60 minutes
  } cases[] = {
      {"wrong echo", Open::kBadAnswers, simprinter::DeviceFault::kWrongEcho, false},
      {"short replies", Open::kBadAnswers, simprinter::DeviceFault::kShort, false},
      {"silent", Open::kBadAnswers, simprinter::DeviceFault::kSilent, false},
      {"offline", Open::kOffline, simprinter::DeviceFault::kNone, false},
      {"wrong echo, then a new sleep time", Open::kBadAnswers, simprinter::DeviceFault::kWrongEcho, true},
      {"offline, then a new sleep time", Open::kOffline, simprinter::DeviceFault::kNone, true},
      {"a sleep time the list does not have", Open::kSleepTimeNotListed, simprinter::DeviceFault::kNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Device time-outs pass at once; a page that reads the printer well runs on the host's clock.
    std::optional<winplat::VirtualClock> clock;
    if (c.open != Open::kSleepTimeNotListed) clock.emplace();
    simprinter::DeviceState before = PrinterState();
    if (c.open == Open::kSleepTimeNotListed) before.sleep_time = 45;
    ASSERT_TRUE(simprinter::write_device_state(before));
    ASSERT_TRUE(simprinter::set_device_fault(c.fault, 10000));
    ASSERT_TRUE(SetWorkOffline(printer_, c.open == Open::kOffline));
    ForgetRecordedValues(printer_);
    memset(&ctx_->device, 0, sizeof ctx_->device);
    tu::Script s;
    OpenSheet(s);
    if (c.open == Open::kOffline) s.expect_text(1503, u"Normal");
    s.then("the printer is back", [this](HWND) {
      // A worker that outlived its progress dialog has finished with the printer first.
      return WaitForDeviceQueryWorkers(60000) && PrinterIsBack(printer_);
    });
    if (c.pickSleepTime) s.pick(1393, u"60 minutes");
    s.click(IDOK);
    RunSheet(s);
    simprinter::DeviceState want = before;
    if (c.pickSleepTime) want.sleep_time = 60;
    EXPECT_EQ(simprinter::read_device_state(), want);
    const bool read = c.open == Open::kSleepTimeNotListed;
    EXPECT_EQ(PrinterData(printer_, u"SleepTime"), c.pickSleepTime ? u"60" : read ? u"45" : u"(none)");
    EXPECT_EQ(PrinterData(printer_, u"SilentPrint"), read ? u"1" : u"(none)");
    EXPECT_EQ(PrinterData(printer_, u"SaveToner"), read ? u"0" : u"(none)");
  }
}

// OK in the adjustments dialog sends the bytes of the block it does not set as the printer sent
// them, and the margin words of a box the user left alone as they are stored: a value beyond the
// box's limits and four words that differ.
TEST_F(DeviceSheet, TheAdjustmentsDialogSendsBackTheBytesItDoesNotSet) {
  simprinter::DeviceState before = PrinterState();
  before.block_ad[19] = 0x2A;
  for (int w = 1; w < 4; ++w) before.block_ad[static_cast<size_t>(1 + 2 * w)] = static_cast<BYTE>(70 + w);
  before.block_ad[13] = 7;
  ASSERT_TRUE(simprinter::write_device_state(before));
  tu::Script s;
  OpenSheet(s);
  OpenDialog(s, 1417, u"Printer Adjustments");
  s.click(IDOK);
  BackToSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);
  // Bytes 17 and 27 come from the dialog's lists, which show them as read; byte 18 is the page's
  // option as read; nothing changes.
  EXPECT_EQ(simprinter::read_device_state(), before);
  EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{});
}

// After a failed read the device dialogs send nothing the printer did not report: the two blocks
// are not sent (the user is told why), the level only when the user picks one.
TEST_F(DeviceSheet, TheDialogsSendNothingThePrinterDidNotReport) {
  winplat::VirtualClock clock;
  const simprinter::DeviceState before = simprinter::read_device_state();
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kWrongEcho));
  tu::Script s;
  OpenSheet(s);
  s.then("the printer is back", [this](HWND) { return PrinterIsBack(printer_); });
  OpenDialog(s, 1417, u"Printer Adjustments");
  s.click(IDOK);
  BackToSheet(s);
  OpenDialog(s, 1387, u"Paper Settings");
  s.click(IDOK);
  BackToSheet(s);
  OpenDialog(s, 6866, u"Device Level");
  s.click(IDOK);
  BackToSheet(s);
  s.then("nothing was sent", [&before](HWND) { return simprinter::read_device_state() == before; });
  OpenDialog(s, 6866, u"Device Level");
  s.pick(6869, u"-4");
  s.click(IDOK);
  BackToSheet(s);
  s.click(IDCANCEL);
  RunSheet(s);
  simprinter::DeviceState want = before;
  want.device_level = 3;
  EXPECT_EQ(simprinter::read_device_state(), want);
  EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{kReadFailed, kReadFailed, kReadFailed}));
}

// The cleaning run tells the status monitor about the printer through the document events'
// hand-off: a monitor that is not running is started without moving the sheet's process to its
// folder, and one slow to take the printer's name does not hold the sheet.
namespace {
std::mutex g_slowLock;
std::condition_variable g_slowChanged;
bool g_sheetWentOn = false;
bool g_monitorReleased = false;
LRESULT CALLBACK SlowMonitorProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    // Busy until the sheet has gone on without its answer (on the host's clock: the sheet's own
    // wait is on the platform's).
    std::unique_lock<std::mutex> lock(g_slowLock);
    g_monitorReleased = g_slowChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_sheetWentOn; });
    return TRUE;
  }
  if (m == WM_CLOSE) {
    DestroyWindow(h);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}
}  // namespace

TEST_F(DeviceSheet, TheCleaningRunHandsThePrinterToTheMonitorAsADocumentDoes) {
  // Once the page has read the printer, the sheet's waits run on the virtual clock.
  std::unique_ptr<winplat::VirtualClock> clock;
  auto clean = [&clock](tu::Script& s) {
    s.then("the clock goes virtual", [&clock](HWND) {
      clock.reset(new winplat::VirtualClock);
      return true;
    });
    OpenDialog(s, 1417, u"Printer Adjustments");
    s.click(1387);
  };
  {
    SCOPED_TRACE("no monitor running");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\System32\\Tavrel", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\System32\\Tavrel\\rc8800", nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\Temp"));
    tu::Script s;
    OpenSheet(s);
    clean(s);
    s.click(IDCANCEL);
    BackToSheet(s);
    s.click(IDCANCEL);
    RunSheet(s);
    clock.reset();
    WCHAR cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    EXPECT_EQ(std::u16string(cwd), u"C:\\Windows\\Temp");
  }
  {
    SCOPED_TRACE("a monitor slow to answer");
    std::promise<DWORD> started;
    std::thread monitor([&started] {
      HWND window = CreateMonitorWindow(SlowMonitorProc);
      started.set_value(window ? GetCurrentThreadId() : 0);
      MSG msg;
      while (window && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    ASSERT_NE(started.get_future().get(), 0u);
    tu::Script s;
    OpenSheet(s);
    clean(s);
    s.then("the sheet goes on", [](HWND) {
      {
        std::lock_guard<std::mutex> lock(g_slowLock);
        g_sheetWentOn = true;
      }
      g_slowChanged.notify_all();
      return true;
    });
    s.click(IDCANCEL);
    BackToSheet(s);
    s.click(IDCANCEL);
    RunSheet(s);
    clock.reset();
    {
      std::lock_guard<std::mutex> lock(g_slowLock);
      g_sheetWentOn = true;
    }
    g_slowChanged.notify_all();
    PostMessageW(FindWindowW(u"RC8800StatusMonitor", nullptr), WM_CLOSE, 0, 0);
    monitor.join();
    EXPECT_TRUE(g_monitorReleased);
  }
  EXPECT_EQ(MessageTexts(), std::vector<std::u16string>(2, u"The printer has taken the setting."));
}

// The automatic power-off lists ask a busy printer nothing: the user is told, and Apply sends the
// choice once the printer is back.
TEST_F(DeviceSheet, ThePowerOffListsAskABusyPrinterNothing) {
  const simprinter::DeviceState before = simprinter::read_device_state();
  tu::Script s;
  OpenSheet(s);
  s.then("the printer goes offline", [this](HWND) {
    return SetWorkOffline(printer_, true) && simprinter::clear_last_device_request();
  });
  s.pick(1394, u"2 hours");
  s.pick(1395, u"When idle");
  s.then("nothing was asked", [](HWND) { return simprinter::last_device_request().empty(); });
  s.then("the printer is back", [this](HWND) { return PrinterIsBack(printer_); });
  s.click(IDOK);
  RunSheet(s);
  const std::u16string offline = u"The printer is busy or offline. Try again when it has finished printing.";
  EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{offline, offline}));
  simprinter::DeviceState want = before;
  want.auto_off_time = 2;
  want.auto_off_condition = 0;
  EXPECT_EQ(simprinter::read_device_state(), want);
}
