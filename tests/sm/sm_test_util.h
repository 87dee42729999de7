// Test support of the status monitor's data side: a fresh machine with the status file's folder,
// status blocks with nothing reported, and the keys of a printer's section.
#pragma once

#include <windows.h>
#include <privateprofile.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "querystatus.h"
#include "statusfile.h"

namespace smtest {

inline constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";

// A status block as the caller presets it: every field not reported.
inline DynamicStatusBlock Unreported() {
  DynamicStatusBlock b;
  std::memset(&b, 0xFF, sizeof b);
  return b;
}

inline _ITEMDATA Item(LPCWSTR port = u"USB001") {
  _ITEMDATA item{};
  lstrcpynW(item.szPrinterName, kPrinter, ARRAYSIZE(item.szPrinterName));
  lstrcpynW(item.szPort, port, ARRAYSIZE(item.szPort));
  return item;
}

// A key of the printer's section, or "<none>".
inline std::u16string Key(LPCWSTR key) {
  WCHAR buf[300];
  GetPrivateProfileStringW(kPrinter, key, u"<none>", buf, ARRAYSIZE(buf), g_szStatusIniFile);
  return buf;
}

// The bytes of a file in the status file's folder (empty when it is missing).
inline std::string TrcFileBytes(const char16_t* name) {
  std::ifstream f(winplat::map_path(std::u16string(g_szStatusFolder) + u"\\" + name).host, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Starts a program of the machine with its quoted path and the arguments as the command line;
// the process handle, or nullptr.
inline HANDLE StartProgram(const std::u16string& path, const std::u16string& args) {
  std::u16string cmd = u"\"" + path + u"\"" + (args.empty() ? u"" : u" " + args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

class StatusTest : public ::testing::Test {
 protected:
  explicit StatusTest(bool fromTemplate = false) : root_(fromTemplate) {}
  void SetUp() override { ASSERT_TRUE(BuildStatusPaths()); }
  winplat::FreshRoot root_;
};

}  // namespace smtest
