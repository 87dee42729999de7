// A TWAIN 1.x application written apart from the system (app1x/) scans on a fresh copy of the
// staged machine, as a new user would: the scanner on USB as the machine stages it, with the
// still-image service running and nothing recorded by hand; then the same once the scanner's
// network installation has recorded its address.
#include <windows.h>
#include <privateprofile.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "simscanner.h"
#include "stisvc.h"

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Recorded(const char16_t* key) {
  char16_t text[256] = {};
  GetPrivateProfileStringW(u"Record", key, u"", text, 256, simscanner::kStateFile);
  std::string s;
  for (const char16_t* c = text; *c; ++c) s += static_cast<char>(*c);
  return s;
}

// Runs the application on the machine; its exit code (or 0xFFFF when it did not end in time and
// was ended) and its log.
DWORD RunApplication(const winplat::FreshRoot& root, const std::string& name, std::string* log) {
  const std::string exe = root.host("Program Files/Independent/twain1xapp.exe");
  std::filesystem::create_directories(std::filesystem::path(exe).parent_path());
  std::filesystem::copy_file(FIXTURE_TWAIN1X_APP, exe, std::filesystem::copy_options::overwrite_existing);
  std::u16string line = u"\"C:\\Program Files\\Independent\\twain1xapp.exe\" --source \"VELORN VL7700 TWAIN\" --log "
                        u"C:\\Windows\\Temp\\" +
                        std::u16string(name.begin(), name.end()) + u".log";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFE;
  CloseHandle(pi.hThread);
  DWORD code = 0xFFFF;
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 0xFFFF);
  CloseHandle(pi.hProcess);
  *log = ReadHostFile(root.host("Windows/Temp/" + name + ".log"));
  return code;
}

// What the application must see of one scan: a US Letter page at 300 dpi in RGB, every byte of
// it by memory transfer, and a source that closes, opens again and closes.
void ExpectOneLetterPage(const std::string& log) {
  EXPECT_NE(log.find("DAT_USERINTERFACE MSG_ENABLEDS -> TWRC 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("event 0x0101\n"), std::string::npos) << log;
  EXPECT_NE(log.find("image: 2550 x 3300, 24 bits, pixel type 2, 300.0 dpi\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DAT_IMAGEMEMXFER MSG_GET ended -> TWRC 6\n"), std::string::npos) << log;
  // Every row of the page, each at least its 7,650 bytes of pixels (a source may pad its rows).
  unsigned long long bytes = 0, rows = 0;
  unsigned rowBytes = 0;
  const size_t at = log.find("transferred: ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "transferred: %llu bytes, %llu rows of %u bytes", &bytes, &rows, &rowBytes), 3);
  EXPECT_EQ(rows, 3300u);
  EXPECT_GE(rowBytes, 7650u);
  EXPECT_LT(rowBytes, 7650u + 8);
  EXPECT_EQ(bytes, rows * rowBytes);
  EXPECT_NE(log.find("DAT_PENDINGXFERS MSG_ENDXFER -> TWRC 0\npending: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DAT_USERINTERFACE MSG_DISABLEDS -> TWRC 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DAT_IDENTITY MSG_CLOSEDS -> TWRC 0\nDAT_IDENTITY MSG_OPENDS -> TWRC 0\n"
                     "DAT_IDENTITY MSG_CLOSEDS -> TWRC 0\nDAT_PARENT MSG_CLOSEDSM -> TWRC 0\nresult: ok\n"),
            std::string::npos)
      << log;
}

TEST(IndependentApplication, ScansALetterPageOverUsbAsStagedAndOverTheNetworkOnceRecorded) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(stisvc::devices_held());
  std::string log;
  EXPECT_EQ(RunApplication(root, "usb", &log), 0u) << log;
  ExpectOneLetterPage(log);
  EXPECT_EQ(Recorded(u"Opened"), "\\\\.\\Usbscan0");
  // The scanner gave the device back: the service holds it again for every other program.
  EXPECT_TRUE(stisvc::devices_held());
  EXPECT_FALSE(stisvc::lent_to_this_process(u"\\\\.\\Usbscan0"));

  // The scanner's network installation, as its setup records it, and the scanner at that address.
  simscanner::StageNetworkScanners({u"10.0.0.5"});
  const std::string setup = std::string(FIXTURE_SETUPMACHINE) + " --scanner-address 10.0.0.5";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  EXPECT_EQ(RunApplication(root, "network", &log), 0u) << log;
  ExpectOneLetterPage(log);
  EXPECT_EQ(Recorded(u"Opened"), "10.0.0.5");
}

}  // namespace
