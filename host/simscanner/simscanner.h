// The simulated scanner behind the scanner-driver library stand-in "<file prefix>lld.dll". Its
// state lives in the machine root, in C:\ProgramData\SimScanner\scanner.ini, which a test or a
// person writes before a scan and reads after it:
//   [Glass]    File, Dpi: a binary PNM picture (P5 or P6, 8 bits) lying on the glass and its
//              resolution; a scan delivers the requested area of it (glass.h), then the end of
//              the data.
//   [Network]  Count, Address1 .. AddressN: the network scanners a search finds and that open
//              by address.
//   [Faults]   OpenFails (a library code Open answers), ShortRead (bytes each read delivers at
//              most), HoldRead (1: a read waits until the scan is cancelled).
//   [Record]   Opens, Closes: counts kept by the library; Parameters: the last parameter block.
// The library's return codes, the table its callers map:
//   0 ok, 1 general failure, 2 cancelled, 3 no device, 4 input/output error, 5 end of data,
//   6 busy, 7 feeder empty, 8 paper jam.
// Without a picture on the glass the library answers reads with a pattern, byte i of a read =
// (read number + i) & 0xFF.
#pragma once

#include <windows.h>
#include <privateprofile.h>

#include <string>

namespace simscanner {

inline constexpr const char16_t* kStateFolder = u"C:\\ProgramData\\SimScanner";
inline constexpr const char16_t* kStateFile = u"C:\\ProgramData\\SimScanner\\scanner.ini";

enum Code : int {
  kOk = 0,
  kFailed = 1,
  kCancelled = 2,
  kNoDevice = 3,
  kIoError = 4,
  kEndOfData = 5,
  kBusy = 6,
  kFeederEmpty = 7,
  kJam = 8,
};

inline void Set(const char16_t* section, const char16_t* key, const std::u16string& value) {
  CreateDirectoryW(u"C:\\ProgramData", nullptr);
  CreateDirectoryW(kStateFolder, nullptr);
  WritePrivateProfileStringW(section, key, value.c_str(), kStateFile);
}

inline int GetInt(const char16_t* section, const char16_t* key) {
  return static_cast<int>(GetPrivateProfileIntW(section, key, 0, kStateFile));
}

inline std::u16string Number(int n) {
  WCHAR text[16] = {};
  wsprintfW(text, u"%d", n);
  return text;
}

// Network scanners the search finds, replacing those staged before.
inline void StageNetworkScanners(std::initializer_list<const char16_t*> addresses) {
  int i = 0;
  for (const char16_t* a : addresses) Set(u"Network", (u"Address" + Number(++i)).c_str(), a);
  Set(u"Network", u"Count", Number(i));
}

inline void SetFault(const char16_t* fault, int value) { Set(u"Faults", fault, Number(value)); }

}  // namespace simscanner
