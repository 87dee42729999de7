#include <windows.h>
#include <shlobj.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/services.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buttonlink.h"
#include "lnkfile.h"
#include "stisvc.h"

namespace {

constexpr uint16_t kVendor = 0x2E8A;
constexpr uint16_t kProduct = 0x1A2B;
constexpr uint16_t kWirelessProduct = 0x1A2C;
const std::u16string kModel = u"VL7700";
const std::u16string kDisplay = u"VELORN VL7700 Series";
const std::u16string kManager = u"C:\\Program Files\\VELORN\\VL7700\\PushScan\\PushScanManager.exe";

std::u16string windows_path(const std::u16string& rest) { return u"C:\\Windows\\" + rest; }

void write_ini(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(),
                                         windows_path(kModel + u".ini").c_str()));
}

std::optional<lnkfile::Link> read_link(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes(1 << 16);
  DWORD got = 0;
  ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(f);
  bytes.resize(got);
  std::string error;
  return lnkfile::parse(bytes, &error);
}

bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD service_state() {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE svc = OpenServiceW(scm, stisvc::kServiceName, SERVICE_QUERY_STATUS);
  SERVICE_STATUS st{};
  QueryServiceStatus(svc, &st);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return st.dwCurrentState;
}

// The set-up machine: the model's INI file, the still-image service running and the start menu's
// folder in the registry are staged; the fixture takes the staged scanner away so that each test
// attaches its own.
class ButtonLink : public ::testing::Test {
 protected:
  void SetUp() override {
    stisvc::detach_scanners();
    ASSERT_TRUE(stisvc::install(true));
    WCHAR programs[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE));
    programs_ = programs;
    WCHAR desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, TRUE));
    desktop_ = std::u16string(desktop) + u"\\";
    buttonlink::SetUILanguage(1, 1033);
  }
  void TearDown() override { stisvc::detach_scanners(); }

  std::u16string menu() const { return programs_ + u"\\VELORN\\" + kDisplay + u"\\"; }

  winplat::FreshRoot root_{true};
  winplat::VirtualClock clock_;
  std::u16string programs_, desktop_;
};

// The lookup stops the service for the probe and starts it again whatever it found and whatever
// state it was in; busy devices (a service that does not stop within the budget) yield nothing.
// With two scanners the lower port whose product is listed wins.
TEST_F(ButtonLink, ScannerLookupOverStillImageDevices) {
  using Devices = std::vector<std::pair<unsigned, std::pair<uint16_t, uint16_t>>>;
  struct Case {
    const char* what;
    Devices devices;
    bool service_running;
    uint32_t stop_ms;
    std::u16string found;  // empty: none
  };
  const std::u16string wireless = u"VELORN VL7700W Series";
  const std::vector<Case> cases = {
      {"no device", {}, true, 1000, u""},
      {"foreign vendor", {{0, {0x04B8, kProduct}}}, true, 1000, u""},
      {"listed scanner at 0", {{0, {kVendor, kProduct}}}, true, 1000, kDisplay},
      {"listed scanner at 126", {{126, {kVendor, kProduct}}}, true, 1000, kDisplay},
      {"listed scanner, service stopped before", {{5, {kVendor, kProduct}}}, false, 1000, kDisplay},
      {"vendor right, product unlisted", {{0, {kVendor, 0x2222}}}, true, 1000, u""},
      {"product named only by Supported Devices", {{0, {kVendor, 0x3333}}}, true, 1000, u""},
      {"service still holding the devices", {{0, {kVendor, kProduct}}}, true, 8000, u""},
      // A stop long past the budget: the start waits for it to end rather than being refused as
      // "already running", which would leave the service stopped for good.
      {"service stopping for 20 s", {{0, {kVendor, kProduct}}}, true, 20000, u""},
      {"two listed scanners: the lower port wins", {{7, {kVendor, kProduct}}, {2, {kVendor, kWirelessProduct}}}, true,
       1000, wireless},
      {"an unlisted product passed over for the next port", {{1, {kVendor, 0x2222}}, {4, {kVendor, kProduct}}}, true,
       1000, kDisplay},
  };
  write_ini(u"Supported Devices", u"0x3333", u"VELORN Unlisted");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stisvc::detach_scanners();
    stisvc::Timing timing;
    timing.stop_ms = c.stop_ms;
    ASSERT_TRUE(stisvc::install(c.service_running, timing));
    for (const auto& d : c.devices) ASSERT_TRUE(stisvc::attach_scanner(d.first, d.second.first, d.second.second));
    std::u16string name;
    EXPECT_EQ(buttonlink::GetScannerName(kModel, &name), !c.found.empty());
    EXPECT_EQ(winplat::to_utf8(name), winplat::to_utf8(c.found));
    EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(stisvc::devices_held());
  }
}

// Services that need the still-image service, also through one another, are stopped before it, the
// one that needs the other first; otherwise the service would refuse to stop and keep the devices.
// Only the still-image service is started again.
TEST_F(ButtonLink, DependentServicesAreStoppedFirst) {
  for (const auto& [name, needs] : {std::pair{u"scanevents", u"stisvc"}, std::pair{u"scanalerts", u"scanevents"}}) {
    winplat::ServiceDefinition d;
    d.name = name;
    d.depends_on = needs;
    d.stop_ms = 300;
    d.wait_hint_ms = 500;
    d.running = true;
    ASSERT_TRUE(winplat::install_service(d));
  }
  ASSERT_TRUE(stisvc::attach_scanner(0, kVendor, kProduct));
  std::u16string name;
  EXPECT_TRUE(buttonlink::GetScannerName(kModel, &name));
  EXPECT_EQ(winplat::to_utf8(name), winplat::to_utf8(kDisplay));
  EXPECT_EQ(winplat::service_state(u"scanalerts"), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(winplat::service_state(u"scanevents"), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
}

// A run waits its turn while another run has the service down: probing then would find the
// devices held by the other run's start and no scanner. Once the other run is done, it finds the
// scanner and starts the service again.
TEST_F(ButtonLink, RunsTakeTurnsAtTheService) {
  ASSERT_TRUE(stisvc::attach_scanner(0, kVendor, kProduct));
  // Virtual time must not run past the other run's turn while it holds it for real.
  winplat::set_wait_grace_ms(10000);
  const size_t before = stisvc::controls().size();
  std::atomic<bool> held{false}, finish{false};
  std::atomic<DWORD> otherThread{0}, runThread{0};
  std::thread other([&] {
    otherThread = GetCurrentThreadId();
    HANDLE turn = CreateMutexW(nullptr, FALSE, buttonlink::kServiceTurnMutex);
    WaitForSingleObject(turn, INFINITE);
    buttonlink::StopAService(stisvc::kServiceName);
    held = true;
    while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    buttonlink::StartAService(stisvc::kServiceName);
    ReleaseMutex(turn);
    CloseHandle(turn);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::atomic<bool> done{false};
  bool found = false;
  std::u16string name;
  std::thread run([&] {
    runThread = GetCurrentThreadId();
    found = buttonlink::GetScannerName(kModel, &name);
    done = true;
  });
  // The other run keeps its turn until this one is done or has had ample time to reach the
  // service: a run that did not wait stops or starts it meanwhile, which its record shows.
  for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  finish = true;
  other.join();
  run.join();
  EXPECT_TRUE(found);
  EXPECT_EQ(winplat::to_utf8(name), winplat::to_utf8(kDisplay));
  EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
  // The service's own record: the other run's stop and start, then this run's.
  std::vector<stisvc::Control> record = stisvc::controls();
  record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(std::min(before, record.size())));
  const std::vector<stisvc::Control> expected = {
      {false, otherThread.load()}, {true, otherThread.load()}, {false, runThread.load()}, {true, runThread.load()}};
  EXPECT_TRUE(record == expected) << "the service took " << record.size() << " stops and starts, not the two runs in turn";
}

// The service hints at 10 seconds for a stop that takes one: each wait is cut to what is left of
// the 3-second budget, so the stop ends within it instead of after the whole hint.
TEST_F(ButtonLink, ServiceStopKeepsItsBudget) {
  const DWORD start = GetTickCount();
  buttonlink::StopAService(stisvc::kServiceName);
  EXPECT_LE(GetTickCount() - start, 3000u);
  EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_STOPPED));

  ASSERT_TRUE(stisvc::install(true, stisvc::Timing{1500, 20000, 30000}));
  const DWORD start2 = GetTickCount();
  buttonlink::StopAService(stisvc::kServiceName);
  EXPECT_LE(GetTickCount() - start2, 3000u);
}

// The four shortcuts are shell links with the documented targets, named in the user's language.
TEST_F(ButtonLink, ShortcutsInEnglishFrenchAndArabic) {
  struct Case {
    int index;
    std::u16string app, uninstall, manager;
  };
  const std::vector<Case> cases = {
      {1, u"VELORN Scan Application", u"Uninstall", u"VELORN Push Scan Manager"},
      {6, u"Application de numérisation VELORN", u"Désinstaller", u"Gestionnaire de numérisation VELORN"},
      {10, u"تطبيق المسح الضوئي VELORN", u"إلغاء التثبيت", u"مدير المسح الضوئي VELORN"},
      {9, u"VELORN Scan Application", u"Uninstall", u"VELORN Push Scan Manager"},  // no Italian texts
  };
  const std::u16string app_folder = u"C:\\Program files\\VELORN\\VL7700\\PushScan\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    buttonlink::SetUILanguage(c.index, buttonlink::LanguageIdFromIndex(c.index));
    ASSERT_TRUE(buttonlink::CreateShortCut(kDisplay, kModel, desktop_, kManager));
    auto desktop = read_link(desktop_ + c.app + u" " + kDisplay + u".lnk");
    ASSERT_TRUE(desktop);
    EXPECT_EQ(winplat::to_utf8(desktop->target), winplat::to_utf8(app_folder + u"VL7700App.exe"));
    EXPECT_EQ(winplat::to_utf8(desktop->arguments), winplat::to_utf8(u"\"" + kDisplay + u"\""));
    EXPECT_EQ(winplat::to_utf8(desktop->working_dir), winplat::to_utf8(app_folder));
    auto app = read_link(menu() + c.app + u".lnk");
    ASSERT_TRUE(app);
    EXPECT_EQ(winplat::to_utf8(app->target), winplat::to_utf8(app_folder + u"VL7700App.exe"));
    // The link format keeps only normal, maximised and minimised; SW_SHOW is stored as normal.
    EXPECT_EQ(app->show_command, static_cast<uint32_t>(SW_SHOWNORMAL));
    auto manager = read_link(menu() + c.manager + u".lnk");
    ASSERT_TRUE(manager);
    EXPECT_EQ(winplat::to_utf8(manager->target), winplat::to_utf8(kManager));
    auto uninstall = read_link(menu() + c.uninstall + u".lnk");
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(winplat::to_utf8(uninstall->target),
              winplat::to_utf8(u"C:\\Windows\\system32\\VELORN\\VL7700\\UnSetupData\\Uninstall.exe"));
  }
}

// A display name from the model file that would break out of its quotes, its folder or a file
// name is refused: nothing is created and nothing is started.
TEST_F(ButtonLink, HostileDisplayNamesAreRefused) {
  const std::u16string long_name(240, u'A');
  for (const std::u16string& name : {std::u16string(u"Scan\" -evil \""), std::u16string(u"..\\..\\Startup"),
                                     std::u16string(u".."), std::u16string(u"a/b"), std::u16string(u"x:y"),
                                     std::u16string(u"what?"), std::u16string(u"a|b"), std::u16string(u"")}) {
    SCOPED_TRACE(winplat::to_utf8(name));
    EXPECT_FALSE(buttonlink::IsSafeDisplayName(name));
    EXPECT_FALSE(buttonlink::CreateShortCut(name, kModel, desktop_, kManager));
    EXPECT_FALSE(buttonlink::StartRegistration(kManager, name));
  }
  EXPECT_FALSE(exists(programs_ + u"\\VELORN\\Startup"));
  EXPECT_FALSE(exists(windows_path(u"Temp\\pushscan-started.txt")));
  // A name that fits as a name but makes the shortcut paths too long: no shortcut is written.
  ASSERT_TRUE(buttonlink::IsSafeDisplayName(long_name));
  buttonlink::CreateShortCut(long_name, kModel, desktop_, kManager);
  EXPECT_FALSE(exists(desktop_ + u"VELORN Scan Application " + long_name + u".lnk"));
}

std::u16string read_started() {
  for (int i = 0; i < 200; ++i) {
    HANDLE f = CreateFileW(windows_path(u"Temp\\pushscan-started.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      std::u16string text(4096, u'\0');
      DWORD got = 0;
      ReadFile(f, text.data(), static_cast<DWORD>(text.size() * 2), &got, nullptr);
      CloseHandle(f);
      text.resize(got / 2);
      if (!text.empty() && text.back() == u'\n') return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// The command-line cases: what runs, what is created, and the exit code (always 0).
TEST_F(ButtonLink, CommandLineCases) {
  struct Case {
    const char* what;
    std::u16string command_line;
    bool shortcuts;
    bool manager_started;
  };
  const std::u16string quoted_manager = u"\"" + kManager + u"\"";
  const std::vector<Case> cases = {
      {"none", u"buttonlink", false, false},
      {"one", u"buttonlink VL7700", false, false},
      {"two", u"buttonlink VL7700 " + quoted_manager, true, false},
      {"three", u"buttonlink VL7700 " + quoted_manager + u" x", false, true},
      {"four", u"buttonlink VL7700 " + quoted_manager + u" x y", false, true},
      {"model name too long", u"buttonlink " + std::u16string(50, u'M') + u" " + quoted_manager, false, false},
      {"manager path too long", u"buttonlink VL7700 C:\\" + std::u16string(260, u'p') + u" x", false, false},
      {"third argument too long", u"buttonlink VL7700 " + quoted_manager + u" " + std::u16string(260, u'x'), false,
       false},
      // The model file and the program the shortcuts start are named after argument 1: a name
      // with a folder in it would lead elsewhere.
      {"model name with a folder", u"buttonlink ..\\Windows\\VL7700 " + quoted_manager, false, false},
      {"model name with a folder, three arguments", u"buttonlink ..\\Windows\\VL7700 " + quoted_manager + u" x",
       false, false},
      {"model name with a drive", u"buttonlink C:VL7700 " + quoted_manager, false, false},
  };
  const std::u16string desktop_link = desktop_ + u"VELORN Scan Application " + kDisplay + u".lnk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(desktop_link.c_str());
    DeleteFileW(windows_path(u"Temp\\pushscan-started.txt").c_str());
    stisvc::attach_scanner(3, kVendor, kProduct);
    winplat::clear_debug_output();
    EXPECT_EQ(buttonlink::Run(c.command_line.c_str()), 0);
    // Every trace line ends its line, so that a debugger shows one line each.
    for (const std::string& line : winplat::take_debug_output())
      EXPECT_TRUE(!line.empty() && line.back() == '\n') << line;
    EXPECT_EQ(exists(desktop_link), c.shortcuts);
    if (c.manager_started) {
      const std::u16string started = read_started();
      EXPECT_NE(started.find(u"-uninstall  -CreateShortcut  -Scanner  \"" + kDisplay + u"\""), std::u16string::npos)
          << winplat::to_utf8(started);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.manager_started ? 0 : 20));
      EXPECT_FALSE(exists(windows_path(u"Temp\\pushscan-started.txt")));
    }
    EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
  }
}

// The staged tool under its installed name and under a name of 9 characters or fewer: both end
// with exit code 0 without touching memory before the name.
TEST_F(ButtonLink, ShortProgramNameIsHandled) {
  for (const char16_t* exe : {u"C:\\Windows\\System32\\VELORN\\VL7700\\VL7700_btnl.exe",
                              u"C:\\Windows\\System32\\VELORN\\VL7700\\bl.exe"}) {
    SCOPED_TRACE(winplat::to_utf8(exe));
    std::u16string cmd = u"\"" + std::u16string(exe) + u"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    winplat::use_real_clock();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// Runs a program of the machine to its end and returns its exit code (-1 when it did not start or
// end). The program runs on the virtual clock, so that its service waits cost no real time.
int run_program(std::u16string command_line) {
  const char* before = std::getenv(winplat::kClockEnvVar);
  const std::string saved = before ? before : "";
  setenv(winplat::kClockEnvVar, "virtual", 1);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  if (before) setenv(winplat::kClockEnvVar, saved.c_str(), 1);
  else unsetenv(winplat::kClockEnvVar);
  if (!started) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// The tool started on its own, as the model's setup or a person starts it on the set-up machine,
// finds the scanner the machine has attached through the machine's device provider, with the
// model INI file and the start menu's folder the machine has staged: with two arguments it writes
// the four shortcuts, with three it starts the manager with the scanner's name.
TEST(StagedMachine, SeparateButtonLinkFindsTheAttachedScanner) {
  winplat::FreshRoot root(true);
  WCHAR programs[MAX_PATH] = {}, desktop[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE));
  WCHAR value[MAX_PATH] = {};
  DWORD cb = sizeof(value);
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         u"Common Programs", RRF_RT_REG_SZ, nullptr, value, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(winplat::to_utf8(value), winplat::to_utf8(programs));

  const std::u16string tool = u"\"C:\\Windows\\System32\\VELORN\\VL7700\\VL7700_btnl.exe\"";
  const std::u16string quoted_manager = u"\"" + kManager + u"\"";
  ASSERT_EQ(run_program(tool + u" VL7700 " + quoted_manager), 0);
  const std::u16string app = u"C:\\Program files\\VELORN\\VL7700\\PushScan\\VL7700App.exe";
  const std::u16string menu = std::u16string(programs) + u"\\VELORN\\" + kDisplay + u"\\";
  struct Expected {
    std::u16string file, target, arguments;
  };
  const std::vector<Expected> links = {
      {std::u16string(desktop) + u"\\VELORN Scan Application " + kDisplay + u".lnk", app, u"\"" + kDisplay + u"\""},
      {menu + u"VELORN Scan Application.lnk", app, u"\"" + kDisplay + u"\""},
      {menu + u"VELORN Push Scan Manager.lnk", kManager, u""},
      {menu + u"Uninstall.lnk", u"C:\\Windows\\system32\\VELORN\\VL7700\\UnSetupData\\Uninstall.exe", u""},
  };
  for (const Expected& e : links) {
    SCOPED_TRACE(winplat::to_utf8(e.file));
    auto link = read_link(e.file);
    ASSERT_TRUE(link);
    EXPECT_EQ(winplat::to_utf8(link->target), winplat::to_utf8(e.target));
    EXPECT_EQ(winplat::to_utf8(link->arguments), winplat::to_utf8(e.arguments));
  }
  EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));

  ASSERT_EQ(run_program(tool + u" VL7700 " + quoted_manager + u" x"), 0);
  const std::u16string started = read_started();
  EXPECT_NE(started.find(u"-uninstall  -CreateShortcut  -Scanner  \"" + kDisplay + u"\""), std::u16string::npos)
      << winplat::to_utf8(started);
  EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
}

// The language of the tool's texts: the installed language value first, else the system LCID.
TEST(ButtonLinkLanguage, SystemLcidTable) {
  EXPECT_EQ(buttonlink::LanguageFromSystemLcid(1051), 18);
  EXPECT_EQ(buttonlink::LanguageFromSystemLcid(1030), 12);
  EXPECT_EQ(buttonlink::LanguageFromSystemLcid(2052), 0);
  EXPECT_EQ(buttonlink::LanguageFromSystemLcid(0x9999), 1);
  EXPECT_EQ(buttonlink::LanguageIdFromIndex(9), 1033);
  EXPECT_EQ(buttonlink::UiLanguageFromIndex(9), 1040);
  EXPECT_EQ(buttonlink::LanguageIdFromIndex(26), 1033);
  EXPECT_EQ(buttonlink::UiLanguageFromIndex(26), 1032);
}

}  // namespace
