// What the spooler's tests share.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace spooltest {

// The printer the staged machine has, on the simulated printer's port.
inline constexpr const char16_t* kStagedPrinter = u"Tavrel RC8800 Series";

// The spooler's functions take names as LPWSTR; they never write to them.
inline LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }

inline BOOL add_driver(const char16_t* name, const char16_t* driver_file = u"testdrv.dll",
                       const char16_t* config_file = u"testui.dll") {
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = W(name);
  di.pEnvironment = W(u"Windows x64");
  di.pDriverPath = W(driver_file);
  di.pDataFile = W(u"test.dat");
  di.pConfigFile = W(config_file);
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di));
}

// Adds a printer and returns its handle (NULL on failure, GetLastError set).
inline HANDLE add_printer(const char16_t* name, const char16_t* port = u"NUL:", const char16_t* driver = u"Test Driver",
                          const char16_t* processor = u"winprint") {
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = W(name);
  pi.pPortName = W(port);
  pi.pDriverName = W(driver);
  pi.pPrintProcessor = W(processor);
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
}

inline HANDLE open_printer(const char16_t* name) {
  HANDLE h = nullptr;
  return OpenPrinterW(W(name), &h, nullptr) ? h : nullptr;
}

// Runs a Get/Enum call the documented way: ask for the size, then fill a buffer of that size.
using Call = std::function<BOOL(LPBYTE buf, DWORD cb, LPDWORD needed)>;
inline std::vector<BYTE> fetch(const Call& call) {
  DWORD needed = 0;
  EXPECT_FALSE(call(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  EXPECT_TRUE(call(buf.data(), needed, &again)) << GetLastError();
  EXPECT_EQ(again, needed);
  return buf;
}

inline std::u16string str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

}  // namespace spooltest
