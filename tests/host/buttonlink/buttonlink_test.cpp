#include <windows.h>
#include <shlobj.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <chrono>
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
const std::u16string kModel = u"VL7700";
const std::u16string kDisplay = u"VELORN VL7700 Series";
const std::u16string kManager = u"C:\\Program Files\\VELORN\\VL7700\\PushScan\\PushScanManager.exe";

std::u16string windows_path(const std::u16string& rest) { return u"C:\\Windows\\" + rest; }

void write_ini(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(),
                                         windows_path(kModel + u".ini").c_str()));
}

std::u16string dec(unsigned v) { return winplat::to_utf16(std::to_string(v)); }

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

// The installed system of the model: its INI file, the still-image service running, the start
// menu's folder in the registry, and no scanner attached yet.
class ButtonLink : public ::testing::Test {
 protected:
  void SetUp() override {
    stisvc::detach_scanners();
    ASSERT_TRUE(stisvc::install(true));
    write_ini(u"TWAIN", u"File Prefix", kModel);
    write_ini(u"PushScan", u"push1", u"VL7700");
    write_ini(u"PushScan", u"push2", u"VL7700W");
    write_ini(u"LLD", u"vid", dec(kVendor));
    write_ini(u"LLD", u"pid1(VL7700)", dec(0x1111));
    write_ini(u"LLD", u"pid1(VL7700W)", dec(kProduct));
    write_ini(u"Supported Devices", u"0x1a2b", kDisplay);
    WCHAR programs[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE));
    programs_ = programs;
    WCHAR desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, TRUE));
    desktop_ = std::u16string(desktop) + u"\\";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Common Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(programs),
                   static_cast<DWORD>((programs_.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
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
TEST_F(ButtonLink, ScannerLookupOverStillImageDevices) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, std::pair<uint16_t, uint16_t>>> devices;
    bool service_running;
    uint32_t stop_ms;
    bool found;
  };
  const std::vector<Case> cases = {
      {"no device", {}, true, 1000, false},
      {"foreign vendor", {{0, {0x04B8, kProduct}}}, true, 1000, false},
      {"listed scanner at 0", {{0, {kVendor, kProduct}}}, true, 1000, true},
      {"listed scanner at 126", {{126, {kVendor, kProduct}}}, true, 1000, true},
      {"listed scanner, service stopped before", {{5, {kVendor, kProduct}}}, false, 1000, true},
      {"vendor right, product unlisted", {{0, {kVendor, 0x2222}}}, true, 1000, false},
      {"service still holding the devices", {{0, {kVendor, kProduct}}}, true, 8000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stisvc::detach_scanners();
    stisvc::Timing timing;
    timing.stop_ms = c.stop_ms;
    ASSERT_TRUE(stisvc::install(c.service_running, timing));
    for (const auto& d : c.devices) stisvc::attach_scanner(d.first, d.second.first, d.second.second);
    std::u16string name;
    EXPECT_EQ(buttonlink::GetScannerName(kModel, &name), c.found);
    if (c.found) {
      EXPECT_EQ(winplat::to_utf8(name), winplat::to_utf8(kDisplay));
    }
    EXPECT_EQ(service_state(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(stisvc::devices_held());
  }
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
  };
  const std::u16string desktop_link = desktop_ + u"VELORN Scan Application " + kDisplay + u".lnk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(desktop_link.c_str());
    DeleteFileW(windows_path(u"Temp\\pushscan-started.txt").c_str());
    stisvc::attach_scanner(3, kVendor, kProduct);
    EXPECT_EQ(buttonlink::Run(c.command_line.c_str()), 0);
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
