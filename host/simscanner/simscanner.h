// The simulated scanner behind the scanner-driver library stand-in "<file prefix>lld.dll". Its
// state lives in the machine root, in C:\ProgramData\SimScanner\scanner.ini, which a test or a
// person writes before a scan and reads after it:
//   [Glass]    Pattern (a procedural pattern of glass.h: "Ramp" or "Checker", any size), else
//              File and Dpi: a PNG or binary PNM picture (P5 or P6, 8 bits) lying on the glass.
//   [Feeder]   Folder, Dpi: the stack in the feeder, one picture file (PNG or PNM) per side,
//              taken in name order. Two-sided scans take the files in pairs: front, back. The
//              stack stays in place after a batch (each batch scans it again).
//   [Network]  Count, Address1 .. AddressN: the network scanners a search finds and that open
//              by address.
//   [Scanner]  Platform: N for a scanner of platform N, whose source codes differ (below).
//   [Faults]   OpenFails (a library code Open answers), ShortRead (bytes each read delivers at
//              most), HoldRead (1: a read waits until the scan is cancelled), FeederEmpty (the
//              feeder reports no paper), JamAtPage (1-based page of the batch that jams),
//              CancelAtLine (the scanner stops itself, as by its own Cancel key, after that many
//              lines of the batch), ShortLastPage (lines the last page of a batch has at most),
//              SlowRows (milliseconds of the platform clock the scan of one line takes),
//              HoldAtLine (the scanner waits after that many lines of the batch until the file
//              C:\ProgramData\SimScanner\Release appears, which it deletes, or the scan stops;
//              a release made before the hold lets it pass at once),
//              ADFStatus (a library code the feeder's status query answers), ParametersFail
//              (a library code the scan parameters are refused with).
//   [Record]   Opens, Closes, Searches (network searches), Detects (network detections): counts
//              kept by the library; Detected: the address the last detection asked; Opened: the device the last
//              open named; Parameters: the last parameter block
//              (nine numbers); Adjustments: the last adjustment block, "brightness x4;contrast
//              x4;curve x4;gamma;threshold;descreen;fading". Nothing of it is applied.
// A device opens by a network address of [Network] or as a still-image device "\\.\Usbscan<n>"
// of the machine, under the still-image service's device lock (stisvc.h), which the open device
// keeps until it is closed (busy while another program holds the lock); the USB connection check finds
// the scanner while "\\.\Usbscan0" is attached.
// A scan's source is the last number of the parameter block: 0 the glass, 1 the feeder, 2 the
// feeder's manual duplex (the fronts of the stack, then, once they are read, callback 7; when
// the file C:\ProgramData\SimScanner\Start appears (the Start key of the panel; the library
// deletes it) callback 8 and the backs), 3 the feeder both sides (front, back of each sheet),
// 4 automatic (the feeder when it holds paper, else the glass). A platform N scanner takes 0 as
// automatic, 1 the glass, 2 the feeder, 3 its manual duplex and 4 the feeder's both sides.
// The library's thread calls back 2 at the start, 3 when a page has been scanned (the first page
// once the host reads, each further page once the page before it has been read), 9 after the
// last page (also after a jam), 11 at the end (once all is read, or on a cancel or close).
// The library's return codes, the table its callers map:
//   0 ok, 1 general failure, 2 cancelled, 3 no device, 4 input/output error, 5 end of data,
//   6 busy, 7 feeder empty, 8 paper jam.
// With nothing on the glass a scan of it is white (the underside of the lid). A scan of an area
// of no pixels (none set) reads nothing: the first read answers end of data, and nothing is
// called back.
#pragma once

#include <windows.h>
#include <privateprofile.h>

#include <initializer_list>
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

inline void StageGlass(const char16_t* file, int dpi) {
  Set(u"Glass", u"File", file);
  Set(u"Glass", u"Dpi", Number(dpi));
}

inline void StageFeeder(const char16_t* folder, int dpi) {
  Set(u"Feeder", u"Folder", folder);
  Set(u"Feeder", u"Dpi", Number(dpi));
}

inline constexpr const char16_t* kStartFile = u"C:\\ProgramData\\SimScanner\\Start";
inline constexpr const char16_t* kReleaseFile = u"C:\\ProgramData\\SimScanner\\Release";

// Lets a scan held by HoldAtLine go on, or one that comes to its hold later pass it.
inline void Release() {
  CreateDirectoryW(kStateFolder, nullptr);
  HANDLE f = CreateFileW(kReleaseFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// The Start key of the scanner's panel, as the manual duplex waits for it.
inline void PressStart() {
  CreateDirectoryW(kStateFolder, nullptr);
  HANDLE f = CreateFileW(kStartFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

}  // namespace simscanner
