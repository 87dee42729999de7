// The model file: its path, the key readers, the flags and the defaults they give.
#include "modelini.h"

#include <privateprofile.h>
#include <strsafe.h>

#include <cstdlib>

#include "dshelpers.h"
#include "language.h"

HINSTANCE g_hInstance = nullptr;
BOOL g_bAppMode = FALSE;

int g_bHasADF = 1;
int g_bIsAutoduplex = 0;
int g_bHasAutoCrop = 0;
int g_bHasA3 = 0;
int g_bHasA6 = 0;
int g_bHasHorizontal = 0;
int g_bHasMergeScan = 0;
int g_bHasIDCardScan = 0;
int g_bIDCardNoImageProcess = 0;
int g_bIsPlatformN = 0;
int g_bIsPlatformL = 0;
int g_bIsPlatformL_RGB = 0;
int g_bIsPlatformL_RGB_RC8850ADN = 0;
int g_bIsPlatformK = 0;
int g_bIsVeldt = 0;
int g_bIsVeskA3 = 0;
int g_bIsVeskA3Plus = 0;
int g_bHasOFD = 1;
int g_bAutoDuplexSaveasPDF = 0;
int g_bQV5150 = 0;
int g_bHasHalftone = 0;
int g_bHasPDFDOC = 0;
int g_bZUL = 0;
int g_bHasEnglish = 0;
int g_bHasOCR = 0;
int g_bOCRAvailable = 0;
int g_nIniGamma = -1;
int g_nIniThreshold = 72;

namespace {

const WCHAR kTwain[] = u"TWAIN";
// The model name has room for 63 characters.
WCHAR g_szModelName[64] = {};

// The key with "%s" replaced by the model name; false when it does not fit.
bool FormatKey(LPCWSTR key, WCHAR (&out)[MAX_PATH]) {
  if (!wcsstr(key, u"%s")) return SUCCEEDED(StringCchCopyW(out, MAX_PATH, key));
  return SUCCEEDED(StringCchPrintfW(out, MAX_PATH, key, g_szModelName));
}

}  // namespace

void GetTwainIniPath(LPWSTR path) {
  if (!path) return;
  path[0] = 0;
  WCHAR windows[MAX_PATH] = {};
  const UINT wn = GetWindowsDirectoryW(windows, MAX_PATH);
  if (wn == 0 || wn >= MAX_PATH) return;
  WCHAR module[MAX_PATH] = {};
  const DWORD mn = GetModuleFileNameW(g_hInstance, module, MAX_PATH);
  if (mn == 0 || mn >= MAX_PATH) return;

  WCHAR* fileName = module;
  if (WCHAR* slash = wcsrchr(module, u'\\')) {
    *slash = 0;
    fileName = slash + 1;
    // The folder's own name is the model name.
    const WCHAR* folder = wcsrchr(module, u'\\');
    if (folder) {
      if (wcslen(folder + 1) < ARRAYSIZE(g_szModelName)) {
        StringCchCopyW(g_szModelName, ARRAYSIZE(g_szModelName), folder + 1);
      } else {
        TraceW(u"GetTwainIniPath: model folder name longer than %d characters: %s", 63, folder + 1);
        g_szModelName[0] = 0;
      }
    }
  }
  // A name of five characters or fewer leaves nothing to name the file by.
  const size_t nameLen = wcslen(fileName);
  if (nameLen <= 5) {
    TraceW(u"GetTwainIniPath: module name too short: %s", fileName);
    return;
  }
  fileName[nameLen - 5] = 0;
  if (FAILED(StringCchPrintfW(path, MAX_PATH, u"%s\\%s.ini", windows, fileName))) path[0] = 0;
}

LPCWSTR GetModelName() { return g_szModelName; }

void ReadModelIniString(LPCWSTR section, LPCWSTR key, LPWSTR value) {
  if (!value) return;
  value[0] = 0;
  WCHAR path[MAX_PATH];
  GetTwainIniPath(path);
  WCHAR name[MAX_PATH];
  if (!path[0] || !section || !key || !FormatKey(key, name)) return;
  GetPrivateProfileStringW(section, name, u"", value, MAX_PATH, path);
}

void ReadFilePrefix(LPWSTR prefix) { ReadModelIniString(kTwain, u"File Prefix", prefix); }

bool GetCompanionFilePath(HMODULE folderOf, LPCWSTR name, LPWSTR out) {
  if (!out) return false;
  out[0] = 0;
  WCHAR folder[MAX_PATH];
  const DWORD n = GetModuleFileNameW(folderOf, folder, MAX_PATH);
  if (!name || n == 0 || n >= MAX_PATH) return false;
  WCHAR* slash = wcsrchr(folder, u'\\');
  if (!slash) return false;
  slash[1] = 0;
  WCHAR prefix[MAX_PATH];
  ReadFilePrefix(prefix);
  if (FAILED(StringCchPrintfW(out, MAX_PATH, u"%s%s%s", folder, prefix, name))) {
    out[0] = 0;
    return false;
  }
  return true;
}

int ReadModelIniInt(LPCWSTR section, LPCWSTR key) {
  WCHAR path[MAX_PATH];
  GetTwainIniPath(path);
  WCHAR name[MAX_PATH];
  if (!path[0] || !section || !key || !FormatKey(key, name)) return -1;
  return static_cast<int>(GetPrivateProfileIntW(section, name, -1, path));
}

namespace {

// Whether a key reads exactly word, letter case included.
bool KeyIs(LPCWSTR section, LPCWSTR key, LPCWSTR word) {
  WCHAR value[MAX_PATH];
  ReadModelIniString(section, key, value);
  return wcscmp(value, word) == 0;
}

}  // namespace

bool ModelKeyIsTrue(LPCWSTR key) { return KeyIs(kTwain, key, u"TRUE"); }

bool ModelKeyIsFalse(LPCWSTR key) { return KeyIs(kTwain, key, u"FALSE"); }

void ReadPlatformLFlags() {
  if (ModelKeyIsTrue(u"IsPlatformL(%s)")) g_bIsPlatformL = 1;
  if (ModelKeyIsTrue(u"IsPlatformL_RGB(%s)")) g_bIsPlatformL_RGB = 1;
  if (ModelKeyIsTrue(u"IsPlatformL_RGB_RC8850ADN(%s)")) g_bIsPlatformL_RGB_RC8850ADN = 1;
}

void ReadPlatformKFlag() {
  if (ModelKeyIsTrue(u"IsPlatformK(%s)")) g_bIsPlatformK = 1;
}

void ReadVeldtFlag() {
  if (ModelKeyIsTrue(u"IsVeldt")) g_bIsVeldt = 1;
}

void ReadZulFlag() {
  if (ModelKeyIsTrue(u"IsZUL")) {
    g_bZUL = 1;
    TraceW(u"g_bZUL = TRUE");
  }
}

void ReadModelFlags() {
  struct Switch {
    LPCWSTR key;
    bool onWhenFalse;  // the key switches something off
    int* flag;
    LPCWSTR trace;
  };
  static const Switch kSwitches[] = {
      {u"IsVeskA3", false, &g_bIsVeskA3, u"g_bIsVeskA3 = TRUE"},
      {u"IsVeskA3Plus", false, &g_bIsVeskA3Plus, u"g_bIsVeskA3Plus = TRUE"},
      {u"HasOFD", true, &g_bHasOFD, u"g_bHasOFD = FALSE"},
      {u"AutoDuplexSaveasPDF", false, &g_bAutoDuplexSaveasPDF, u"g_bAutoDuplexSaveasPDF = TRUE"},
      {u"IsQV5150", false, &g_bQV5150, u"g_bQV5150 = TRUE"},
      {u"HasHalftone", false, &g_bHasHalftone, u"HasHalftone = TRUE"},
      {u"HasPDFDOC", false, &g_bHasPDFDOC, u"g_bHasPDFDOC = TRUE"},
  };
  for (const Switch& s : kSwitches) {
    if (s.onWhenFalse ? !ModelKeyIsFalse(s.key) : !ModelKeyIsTrue(s.key)) continue;
    *s.flag = s.onWhenFalse ? 0 : 1;
    // An A3 Plus model is an A3 model.
    if (s.flag == &g_bIsVeskA3Plus) g_bIsVeskA3 = 1;
    TraceW(u"%s", s.trace);
  }
  const int gamma = ReadModelIniInt(kTwain, u"DefaultGamma");
  if (gamma != -1) g_nIniGamma = gamma;
  const int threshold = ReadModelIniInt(kTwain, u"DefaultThreshold");
  if (threshold != -1) g_nIniThreshold = threshold;
}

void ReadPaperSizeFlags() {
  if (ModelKeyIsTrue(u"HasA3(%s)")) g_bHasA3 = 1;
  if (ModelKeyIsTrue(u"HasA6(%s)")) g_bHasA6 = 1;
}

void ReadModelOptionFlags() {
  if (ModelKeyIsFalse(u"HasADF(%s)")) g_bHasADF = 0;
  if (ModelKeyIsTrue(u"IsAutoduplex(%s)")) g_bIsAutoduplex = 1;
  if (g_bAppMode && ModelKeyIsTrue(u"HasAutoCrop")) g_bHasAutoCrop = 1;
  ReadPaperSizeFlags();
  if (ModelKeyIsTrue(u"HasHorizontal")) g_bHasHorizontal = 1;
  if (g_bAppMode) {
    if (ModelKeyIsTrue(u"HasMergeScan") || ModelKeyIsTrue(u"HasMergeScan(%s)")) g_bHasMergeScan = 1;
    if (ModelKeyIsTrue(u"HasIDCardScan")) g_bHasIDCardScan = 1;
    if (ModelKeyIsTrue(u"HasIDCardScanNoImageProcess")) {
      g_bHasIDCardScan = 1;
      g_bIDCardNoImageProcess = 1;
    }
  }
  if (ModelKeyIsTrue(u"IsPlatformN(%s)")) g_bIsPlatformN = 1;
}

void ReadSelfTestSettings(SelfTestSettings* settings) {
  if (!settings) return;
  const WCHAR kSection[] = u"Self Testing";
  settings->enabled = KeyIs(kSection, u"Testing Enable", u"TRUE");
  settings->randomColor = KeyIs(kSection, u"Color Random", u"TRUE");
  settings->randomResolution = KeyIs(kSection, u"Resolution Random", u"TRUE");
  settings->randomPaper = KeyIs(kSection, u"Paper Random", u"TRUE");
  const int count = ReadModelIniInt(kSection, u"Testing Count");
  const int seconds = ReadModelIniInt(kSection, u"Testing Seconds");
  settings->count = count == -1 ? 3 : count;
  settings->seconds = seconds == -1 ? 5 : seconds;
}

int GetDefaultGamma() {
  if (g_bIsPlatformL || g_bIsPlatformK || g_bIsVeskA3 || g_bIsVeldt || g_bQV5150 || g_bIsPlatformN || g_bHasHalftone)
    return 10;
  return g_nIniGamma == -1 ? 18 : g_nIniGamma;
}

int GetDefaultThreshold() { return g_bIsPlatformK || g_bIsPlatformL ? 255 - g_nIniThreshold : g_nIniThreshold; }

int GetDefaultScanSize() {
  if (g_bIsVeskA3) return g_bIsVeskA3Plus ? 12 : 6;
  if (g_bHasA3) return 7;
  if (g_bHasA6) return 5;
  return 4;
}

int GetConnectFailStringId() { return g_bIsPlatformK ? 1154 : 1101; }

void ReadSnmpCommunity(char* community, size_t size) {
  if (!community || !size) return;
  WCHAR value[MAX_PATH];
  ReadModelIniString(kTwain, u"SNMP Community", value);
  CopyToAnsiField(community, size, value[0] ? value : u"meadow");
}

bool IsTwainTestTrace() {
  WCHAR value[4] = {};
  const DWORD n = GetEnvironmentVariableW(u"tvlTWAINtest", value, ARRAYSIZE(value));
  return n == 1;
}

void ResetModelState() {
  g_bAppMode = FALSE;
  g_bHasADF = 1;
  g_bHasOFD = 1;
  for (int* flag : {&g_bIsAutoduplex, &g_bHasAutoCrop, &g_bHasA3, &g_bHasA6, &g_bHasHorizontal, &g_bHasMergeScan,
                    &g_bHasIDCardScan, &g_bIDCardNoImageProcess, &g_bIsPlatformN, &g_bIsPlatformL, &g_bIsPlatformL_RGB,
                    &g_bIsPlatformL_RGB_RC8850ADN, &g_bIsPlatformK, &g_bIsVeldt, &g_bIsVeskA3, &g_bIsVeskA3Plus,
                    &g_bAutoDuplexSaveasPDF, &g_bQV5150, &g_bHasHalftone, &g_bHasPDFDOC, &g_bZUL, &g_bHasEnglish,
                    &g_bHasOCR, &g_bOCRAvailable})
    *flag = 0;
  g_nIniGamma = -1;
  g_nIniThreshold = 72;
  g_szModelName[0] = 0;
  ResetLanguageState();
  g_nIndex = 0;
}
