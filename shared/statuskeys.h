// The status monitor's per-user status file: its place and the keys of a printer's section. The
// monitor writes them; the pop-up, the printer UI and the render library read them.
#pragma once

namespace statuskeys {

// Under the user's application-data folder: "\Tavrel\rc8800\rc8800gdism.dat".
inline constexpr const char16_t* kVendorFolder = u"\\Tavrel";
inline constexpr const char16_t* kModelFolder = u"\\rc8800";
inline constexpr const char16_t* kFileName = u"\\rc8800gdism.dat";

inline constexpr const char16_t* kStatus = u"Status";
inline constexpr const char16_t* kValueCode = u"ValueCode";
inline constexpr const char16_t* kWakeup = u"Wakeup";
inline constexpr const char16_t* kCheckTimes = u"CheckTimes";
inline constexpr const char16_t* kCartridge = u"Cartridge";
inline constexpr const char16_t* kTonerStatus = u"TonerStatus";
inline constexpr const char16_t* kCTonerRemain = u"CTonerRemain";
inline constexpr const char16_t* kMTonerRemain = u"MTonerRemain";
inline constexpr const char16_t* kYTonerRemain = u"YTonerRemain";
inline constexpr const char16_t* kKTonerRemain = u"KTonerRemain";
inline constexpr const char16_t* kFatalError = u"FatalError";
inline constexpr const char16_t* kPortName = u"PortName";
inline constexpr const char16_t* kModel = u"Model";
inline constexpr const char16_t* kDisplay = u"DISPLAY";
inline constexpr const char16_t* kShowDlgAgain = u"ShowDlgAgain";
inline constexpr const char16_t* kRunMode = u"RunMode";
inline constexpr const char16_t* kTonerLow = u"TonerLow";
inline constexpr const char16_t* kTonerStatusChange = u"TonerStatusChange";
inline constexpr const char16_t* kJobOwner = u"JobOwner";
inline constexpr const char16_t* kCrC = u"CrC";
inline constexpr const char16_t* kSleepTime = u"SleepTime";
inline constexpr const char16_t* kSleepTime2 = u"SleepTime_2";
inline constexpr const char16_t* kStatesMark = u"StatesMark";
inline constexpr const char16_t* kPortType = u"PortType";
inline constexpr const char16_t* kWSDPort = u"WSDPort";
inline constexpr const char16_t* kDeviceName = u"DeviceName";
inline constexpr const char16_t* kFilename = u"Filename";

// Whether a calibration file name (the key Filename, or a device's name with ".bin") may be used:
// not empty, and without "\", "/", ":", ".." or control characters, so that it names a file in
// the status file's folder and nowhere else. The monitor writes, and the readers read, only such
// names.
inline bool IsUsableTrcName(const char16_t* name) {
  if (!name || !name[0]) return false;
  for (const char16_t* c = name; *c; ++c) {
    if (*c < 0x20 || *c == 0x7F || *c == u'\\' || *c == u'/' || *c == u':') return false;
    if (c[0] == u'.' && c[1] == u'.') return false;
  }
  return true;
}

// The four remains, in the order of the status block: cyan, magenta, yellow, black.
inline constexpr const char16_t* kRemainKeys[4] = {kCTonerRemain, kMTonerRemain, kYTonerRemain, kKTonerRemain};

}  // namespace statuskeys
