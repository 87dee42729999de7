// The model file and the model flags. One data source serves several scanner models; what differs
// between them is read from the model's INI file in the Windows folder, named after this module
// (its file name without the last five characters, with ".ini"). The file is only ever read.
//
// Yes/no keys count only when the value is exactly "TRUE" (or "FALSE" for the keys that switch
// something off); anything else, an absent key and an absent file leave a flag as it is. A reader
// only moves a flag away from its initial value, never back, for the life of the process.
#pragma once

#include <windows.h>

// The data source's own module (set when it is loaded); NULL stands for the program.
extern HINSTANCE g_hInstance;
// APP mode: the data source serves the maker's scanning application (set by its capability).
extern BOOL g_bAppMode;

// The model flags (0 or 1), named after their keys.
extern int g_bHasADF;                     // 1 until "HasADF(%s)" = "FALSE"
extern int g_bIsAutoduplex;               // "IsAutoduplex(%s)"
extern int g_bHasAutoCrop;                // "HasAutoCrop", APP mode only
extern int g_bHasA3;                      // "HasA3(%s)"
extern int g_bHasA6;                      // "HasA6(%s)"
extern int g_bHasHorizontal;              // "HasHorizontal"
extern int g_bHasMergeScan;               // "HasMergeScan" or "HasMergeScan(%s)", APP mode only
extern int g_bHasIDCardScan;              // "HasIDCardScan" or "HasIDCardScanNoImageProcess", APP mode only
extern int g_bIDCardNoImageProcess;       // "HasIDCardScanNoImageProcess", APP mode only
extern int g_bIsPlatformN;                // "IsPlatformN(%s)"
extern int g_bIsPlatformL;                // "IsPlatformL(%s)"
extern int g_bIsPlatformL_RGB;            // "IsPlatformL_RGB(%s)"
extern int g_bIsPlatformL_RGB_RC8850ADN;  // "IsPlatformL_RGB_RC8850ADN(%s)"
extern int g_bIsPlatformK;                // "IsPlatformK(%s)"
extern int g_bIsVeldt;                    // "IsVeldt"
extern int g_bIsVeskA3;                   // "IsVeskA3", also set by "IsVeskA3Plus"
extern int g_bIsVeskA3Plus;               // "IsVeskA3Plus"
extern int g_bHasOFD;                     // 1 until "HasOFD" = "FALSE"
extern int g_bAutoDuplexSaveasPDF;        // "AutoDuplexSaveasPDF"
extern int g_bQV5150;                     // "IsQV5150"
extern int g_bHasHalftone;                // "HasHalftone"
extern int g_bHasPDFDOC;                  // "HasPDFDOC"
extern int g_bZUL;                        // "IsZUL"
extern int g_bHasEnglish;                 // "HasEnglish(%s)", read by GetLanguageIndex
extern int g_bHasOCR;                     // "HasOCR(%s)", read again by every GetLanguageIndex
extern int g_bOCRAvailable;               // HasOCR and the machine's OCR support, likewise
extern int g_nIniGamma;                   // "DefaultGamma"; -1 until a value other than -1 is read
extern int g_nIniThreshold;               // "DefaultThreshold"; 72 until a value other than -1 is read

// Writes the model file's full path into path (260 characters) and records the model name: the
// name of the folder holding this module. The path is empty when the module's name cannot be had
// or has no more than five characters (every key then reads as absent); the model name is empty
// when the folder's name is longer than 63 characters.
void GetTwainIniPath(LPWSTR path);
// The model name GetTwainIniPath last recorded (empty before).
LPCWSTR GetModelName();

// A text key of the model file into value (260 characters; empty when absent). "%s" in the key
// stands for the model name.
void ReadModelIniString(LPCWSTR section, LPCWSTR key, LPWSTR value);
// The model's file prefix ([TWAIN] "File Prefix"), put in front of the names of the data source's
// companion files, into prefix (260 characters; empty when absent).
void ReadFilePrefix(LPWSTR prefix);
// The path of a companion file: the folder of module folderOf (NULL: the program), the file
// prefix, then name, into out (260 characters). False (out empty) when the module's path cannot
// be had, holds no backslash or the result does not fit.
bool GetCompanionFilePath(HMODULE folderOf, LPCWSTR name, LPWSTR out);
// An integer key of the model file; -1 when absent.
int ReadModelIniInt(LPCWSTR section, LPCWSTR key);
// Whether a key of section "TWAIN" reads exactly "TRUE".
bool ModelKeyIsTrue(LPCWSTR key);
// Whether a key of section "TWAIN" reads exactly "FALSE".
bool ModelKeyIsFalse(LPCWSTR key);

// The flag readers, each for its keys.
void ReadPlatformLFlags();
void ReadPlatformKFlag();
void ReadVeldtFlag();
void ReadZulFlag();
void ReadModelFlags();
// The model keys of the basic page's options: feeder, duplex, paper sizes, platform N, and in APP
// mode automatic crop, merge and ID-card scanning.
void ReadModelOptionFlags();
// Of those, the paper sizes: A3 and A6.
void ReadPaperSizeFlags();

// The repeated test scan of APP mode (section "Self Testing"): whether it runs instead of one
// scan, which settings each pass draws at random, the number of passes and the pause between
// them in seconds.
struct SelfTestSettings {
  bool enabled;
  bool randomColor;
  bool randomResolution;
  bool randomPaper;
  int count;    // "Testing Count", 3 when absent
  int seconds;  // "Testing Seconds", 5 when absent
};
void ReadSelfTestSettings(SelfTestSettings* settings);

// Defaults derived from the flags.
int GetDefaultGamma();       // gamma times ten
int GetDefaultThreshold();   // 0..255
int GetDefaultScanSize();    // index into the source's paper list
int GetConnectFailStringId();

// The SNMP read community the network detection is handed: [TWAIN] "SNMP Community" of the model
// file, "meadow" when the key is absent or empty; ANSI, ended within size bytes.
void ReadSnmpCommunity(char* community, size_t size);

// Whether the environment variable "tvlTWAINtest" holds one character: the switch of the extra
// diagnostic lines (the ordinary trace lines are always written).
bool IsTwainTestTrace();

// The state of a freshly loaded module: every flag at its initial value, no model name, the
// language state and the file counter back at their start.
void ResetModelState();
