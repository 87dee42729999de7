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

class StatusTest : public ::testing::Test {
 protected:
  explicit StatusTest(bool fromTemplate = false) : root_(fromTemplate) {}
  void SetUp() override { ASSERT_TRUE(BuildStatusPaths()); }
  winplat::FreshRoot root_;
};

}  // namespace smtest
