// The scan source's settings file (settings.dat, APPsettings.dat) and its store: the input's tail
// is the file. The store lists the saved settings, loads each one and the current setting, as the
// scan window does, and the notice of a damaged file is taken; then, as the first byte asks,
// start-up makes the file current, a setting is saved as a named and as the current setting and
// read back, and the first listed one deleted.
//
// A record the store hands out is always bounded (every index field in its range, both addresses
// ended), and a setting it reports saved reads back as saved.
//
// Input: [0] flags: bit 0 run start-up first, bit 1 save and read back, bit 2 delete the first
// listed setting, bit 3 APP mode; then the file.
#include <windows.h>
#include <privateprofile.h>
#include <winplat/modules.h>
#include <winplat/root.h>

#include <cstring>

#include "../support/fuzz_support.h"
#include "modelini.h"
#include "scansettings.h"

namespace {

constexpr const char16_t* kFuzzName = u"Fuzz setting";

void WriteSettingsFile(const uint8_t* data, size_t size) {
  WCHAR path[MAX_PATH];
  if (!GetSettingsFilePath(path)) fuzzsupport::Broken("no settings file path");
  fuzzsupport::WriteHostFile(winplat::map_path(path).host, data, size);
}

void CheckBounded(const NewUIParameter& p, const char* what) {
  const BasicSetting& b = p.basicsetting;
  if (p.iPortType < 0 || p.iPortType > kMaxPortType || b.iSource < 0 || b.iSource > kMaxSource ||
      b.iColorMode < 0 || b.iColorMode > kMaxColorMode || b.iResolution < 0 || b.iResolution > kMaxResolutionIndex ||
      b.iScanSize < 0 || b.iScanSize > kMaxScanSizeIndex || p.advancedsetting.iRotate < 0 ||
      p.advancedsetting.iRotate > kMaxRotate || p.iUnit < 0 || p.iUnit > kMaxUnit)
    fuzzsupport::Broken("a loaded setting has an index out of range", what);
  if (!memchr(p.szSearchAddress, 0, sizeof p.szSearchAddress) || !memchr(p.szManualAddress, 0, sizeof p.szManualAddress))
    fuzzsupport::Broken("a loaded setting has an address without its end", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  // The data source in its model's folder, with the model's file.
  winplat::set_program_path(u"C:\\Windows\\twain_32\\ModelX\\ModelXTW.ds");
  WritePrivateProfileStringW(u"TWAIN", u"Version", u"1.0", u"C:\\Windows\\ModelX.ini");
  WritePrivateProfileStringW(u"TWAIN", u"Setting Folder", u"\\Maker", u"C:\\Windows\\ModelX.ini");
  WritePrivateProfileStringW(u"TWAIN", u"Setting Path", u"\\Maker\\ModelX\\", u"C:\\Windows\\ModelX.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzsupport::RootScrubber scrubber;  // the root as it was before the first input
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  g_bAppMode = (flags & 8) ? TRUE : FALSE;
  WriteSettingsFile(in.rest(), in.left());
  if (flags & 1) OpenSettingsFile();
  // What the window tells of a damaged file.
  CfgRepairNotice notice;
  TakeSettingsNotice(&notice);

  WCHAR names[8][kSettingNameBuffer];
  const int n = GetSavedSettingNames(names, 8);
  if (n < 0 || n > 8) fuzzsupport::Broken("more names than the list holds");
  GetSavedSettingNames(nullptr, 0);
  for (int i = 0; i < n; ++i) {
    NewUIParameter p;
    if (LoadNamedSetting(names[i], &p)) CheckBounded(p, "named");
  }
  NewUIParameter current;
  WCHAR currentName[kSettingNameBuffer];
  if (LoadCurSetting(&current, currentName)) CheckBounded(current, "current");

  if (flags & 2) {
    NewUIParameter p;
    GetDefaultUIParameter(&p);
    p.advancedsetting.iBright[2] = 17;
    NewUIParameter back;
    WCHAR backName[kSettingNameBuffer];
    if (SaveNamedSetting(kFuzzName, p) &&
        (!LoadNamedSetting(kFuzzName, &back) || memcmp(&back, &p, sizeof p) != 0))
      fuzzsupport::Broken("a saved setting does not read back");
    if (SaveCurSetting(kFuzzName, p) &&
        (!LoadCurSetting(&back, backName) || memcmp(&back, &p, sizeof p) != 0 || wcscmp(backName, kFuzzName) != 0))
      fuzzsupport::Broken("a saved current setting does not read back");
  }
  if ((flags & 4) && n > 0) DeleteNamedSetting(names[0]);
  g_bAppMode = FALSE;
  scrubber.Scrub();
  return 0;
}
