// Shared by the graphics driver's tests: a device context block made from a print
// settings record, in a fresh machine whose program stands in for the driver module (so that the
// settings file beside the driver is found as it is for the installed DLL).
#pragma once

#include <windows.h>
#include <winddi.h>
#include <winplat/debug.h>
#include <winplat/modules.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devsettings.h"
#include "dlcmf.h"
#include "geometry.h"
#include "hooks.h"
#include "pdev.h"
#include "xpsdevmode.h"

inline constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
inline constexpr const char16_t* kDriverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800drv.dll";
// The settings file as the driver derives it from its own path.
inline constexpr const char16_t* kCfgPath = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\RC8800CFG.INI";

// A print settings record as the printing preferences write it: portrait A4, one copy, simplex,
// one page per sheet, no scaling, no poster, no booklet, margins on.
inline std::unique_ptr<XPSDEVMODE> MakeRecord() {
  auto r = std::make_unique<XPSDEVMODE>();
  memset(r.get(), 0, sizeof(XPSDEVMODE));
  DEVMODEW& dm = r->dm;
  const char16_t name[] = u"Tavrel RC8800 Series";
  memcpy(dm.dmDeviceName, name, sizeof name);
  dm.dmSpecVersion = XPSDM_SPEC_VERSION;
  dm.dmDriverVersion = XPSDM_DRIVER_VERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = sizeof(OEMDEV);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                DM_COLOR | DM_DUPLEX | DM_COLLATE | DM_MEDIATYPE;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmPrintQuality = 600;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmMediaType = DMMEDIA_STANDARD;
  OEMDEV& o = r->oem;
  o.Tag = OEMDEV_TAG;
  o.ScaleRadio = 100;
  o.MultipleUp = 1;
  o.FeedOrient = 1;
  o.sRGBBright = 3;
  o.sRGBContrast = 3;
  o.sRGBSaturation = 3;
  return r;
}

// Test fixture: an empty machine whose program is the driver module, with the driver's folder.
class DriverTest : public ::testing::Test {
 protected:
  // fromTemplate: the machine as installed (the driver staged, the printer set up).
  explicit DriverTest(bool fromTemplate = false) : root_(fromTemplate) {}

  void SetUp() override {
    winplat::set_program_path(kDriverPath);
    DrvSetModuleHandle(GetModuleHandleW(nullptr));
    const char16_t* dirs[] = {u"C:\\Windows\\System32\\spool", u"C:\\Windows\\System32\\spool\\drivers",
                              u"C:\\Windows\\System32\\spool\\drivers\\x64", kDriverDir};
    for (const char16_t* d : dirs) CreateDirectoryW(d, nullptr);
    winplat::clear_debug_output();
  }

  void TearDown() override {
    for (PDEV* p : pdevs_) DrvDisablePDEV(reinterpret_cast<DHPDEV>(p));
    pdevs_.clear();
    DrvSetModuleHandle(nullptr);
    winplat::set_program_path(u"");
  }

  // A value in the driver's settings file.
  static void SetCfg(const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, kCfgPath));
  }

  // A block for a record (NULL: the driver's defaults); disabled when the test ends.
  PDEV* Enable(const XPSDEVMODE* record, GDIINFO* gdiInfo = nullptr, DEVINFO* devInfo = nullptr,
               HANDLE hPrinter = nullptr) {
    return EnableBytes(record, record ? sizeof(XPSDEVMODE) : 0, gdiInfo, devInfo, hPrinter);
  }

  // The same for a record of any size: the driver gets a buffer of exactly cb bytes, so that a
  // read beyond the record is caught.
  PDEV* EnableBytes(const void* record, size_t cb, GDIINFO* gdiInfo = nullptr, DEVINFO* devInfo = nullptr,
                    HANDLE hPrinter = nullptr) {
    GDIINFO gi{};
    DEVINFO di{};
    std::vector<BYTE> copy(static_cast<const BYTE*>(record), static_cast<const BYTE*>(record) + cb);
    WCHAR device[] = u"Tavrel RC8800 Series";
    HSURF patterns[HS_DDI_MAX];
    DHPDEV d = DrvEnablePDEV(record ? reinterpret_cast<DEVMODEW*>(copy.data()) : nullptr, nullptr, HS_DDI_MAX,
                             patterns, sizeof gi, reinterpret_cast<ULONG*>(&gi), sizeof di, &di, nullptr, device,
                             hPrinter);
    PDEV* pdev = reinterpret_cast<PDEV*>(d);
    if (pdev) pdevs_.push_back(pdev);
    if (gdiInfo) *gdiInfo = gi;
    if (devInfo) *devInfo = di;
    return pdev;
  }

  // Disables a block before the test ends.
  void Disable(PDEV* pdev) {
    for (auto it = pdevs_.begin(); it != pdevs_.end(); ++it)
      if (*it == pdev) {
        pdevs_.erase(it);
        break;
      }
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
  }

  // A surface object as the engine hands it to the hooks.
  static SURFOBJ Surface(PDEV* pdev) {
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    so.dhsurf = reinterpret_cast<DHSURF>(pdev);
    return so;
  }

  winplat::FreshRoot root_;

 private:
  std::vector<PDEV*> pdevs_;
};

// The debugger lines written since the last look, in order.
inline std::vector<std::string> TakeLines() {
  return winplat::take_debug_output();
}

// How many debugger lines since the last look are exactly this text.
inline int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines)
    if (l == text) ++n;
  return n;
}

// The hook lines among the debugger lines, without their line ends.
inline std::vector<std::string> HookLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string l : lines) {
    if (l.rfind("====Core==== ", 0) != 0) continue;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    out.push_back(l);
  }
  return out;
}

// The rectangle a logical page covers on the sheet.
inline RECTL MappedPage(const PDEV* pdev) {
  RECTL r{0, 0, pdev->szLogicalPage.cx, pdev->szLogicalPage.cy};
  MapRect(pdev, &r);
  return r;
}
