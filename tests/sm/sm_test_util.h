// Test support of the status monitor's data side: a fresh machine with the status file's folder,
// status blocks with nothing reported, and the keys of a printer's section.
#pragma once

#include <windows.h>
#include <privateprofile.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor.h"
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

// A stand-in for a printer's pop-up: a window of the pop-up's class with the given title whose
// messages go to proc (whichever procedure the class was first registered with).
inline HWND MakePopupWindow(const std::u16string& title, WNDPROC proc, DWORD style = WS_OVERLAPPED) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kPopupClass;
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, kPopupClass, title.c_str(), style, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (w) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return w;
}

// The stand-in pop-up beside the monitor: it records each start's command line.
inline void InstallPopupStandIn(const winplat::FreshRoot& root) {
  std::filesystem::copy_file(POPUP_STANDIN, root.host("Windows/System32/Tavrel/rc8800/rc8800gdisd.exe"),
                             std::filesystem::copy_options::overwrite_existing);
}

// The command lines the stand-in pop-up was started with, in order.
inline std::vector<std::u16string> PopupStarts() {
  std::vector<std::u16string> lines;
  HANDLE f = CreateFileW(u"C:\\Windows\\Temp\\popup-started.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return lines;
  std::u16string all(4096, u'\0');
  DWORD got = 0;
  ReadFile(f, all.data(), static_cast<DWORD>(all.size() * sizeof(char16_t)), &got, nullptr);
  CloseHandle(f);
  all.resize(got / sizeof(char16_t));
  for (size_t at = 0, nl; (nl = all.find(u'\n', at)) != std::u16string::npos; at = nl + 1)
    lines.push_back(all.substr(at, nl - at));
  return lines;
}

class StatusTest : public ::testing::Test {
 protected:
  explicit StatusTest(bool fromTemplate = false) : root_(fromTemplate) {}
  void SetUp() override { ASSERT_TRUE(BuildStatusPaths()); }
  winplat::FreshRoot root_;
};

}  // namespace smtest
