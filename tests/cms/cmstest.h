// Test support: one band call with its four blocks filled as the render library fills them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmscore.h"
#include "recordbytes.h"
#include "winplat/debug.h"
#include "winplat/testing.h"

struct BandCall {
  std::vector<DWORD> pixels;
  std::vector<BYTE> output;
  BYTE curves[1024] = {};
  CMSSrcInfoBlock src{};
  CMSSettingsBlock settings{};
  CMSCalibrationsBlock calibrations{};
  CMSDstInfoBlock dst{};

  // A colour band of width x height pixels (all white paper) at page row y0, 2-bit screens.
  BandCall(WORD width, WORD height, WORD y0 = 0, BYTE bitMode = 1)
      : pixels(size_t(width) * height, 0xFFFFFFFFu), output(size_t(width) * height * 4 + 64) {
    src.CMSVersion = CMS_INTERFACE_VERSION;
    src.StructSize = CMS_SRC_INFO_SIZE;
    src.ObjectType = 1;
    src.ColorSpaceMode = 0;
    src.InputDataY = y0;
    src.inWidth = width;
    src.inHeight = height;
    src.InputDataLineByte = width * 4;
    src.Cformat = 0;  // byte 2 (red) is the first colour axis
    src.CMSType = 0;
    settings.dwValue30 = 30;
    settings.CMSBitMode = bitMode;
    for (BYTE& s : settings.abPlaneSelector) s = 3;
    settings.bContrast = settings.bSaturation = settings.bBrightness = 3;
    dst.StructSize = CMS_DST_INFO_SIZE;
    dst.OutputLineByte = static_cast<WORD>(((width + 31) >> 5) * 4);
    Bind();
  }
  // Points the blocks at the buffers (after a buffer was resized).
  void Bind() {
    RecordSetAddress(src.ColorSrcData, pixels.data());
    src.SrcDataSize = static_cast<LONG>(pixels.size() * 4);
    RecordSetAddress(calibrations.abTrcBlock, curves);
    RecordSetAddress(dst.ColorDstData, output.data());
    dst.DstDataSize = static_cast<LONG>(output.size());
  }
  int Run() { return CmsMain(&src, &settings, &calibrations, &dst); }
  // Plane p of the output, row r.
  const BYTE* Row(int p, int r) const {
    return output.data() + size_t(p) * dst.OutputLineByte * dst.outHeight + size_t(r) * dst.OutputLineByte;
  }
};

// Red, green and blue in a band pixel with its tag: byte 0 blue, 1 green, 2 red, 3 tag.
inline DWORD Pixel(BYTE red, BYTE green, BYTE blue, BYTE tag) {
  return DWORD(blue) | DWORD(green) << 8 | DWORD(red) << 16 | DWORD(tag) << 24;
}

// The staged library, loaded by its Windows name from the driver folder of a fresh machine root as
// the render library loads it, and called through its export.
class CmsLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800CMS.dll");
    ASSERT_NE(module_, nullptr);
    main_ = reinterpret_cast<PFN_GDIPrintCMSmain>(GetProcAddress(module_, "GDIPrintCMSmain"));
    version_ = reinterpret_cast<PFN_GetCMSDllVersion>(GetProcAddress(module_, "GetCMSDllVersion"));
    ASSERT_NE(main_, nullptr);
    ASSERT_NE(version_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  int Call(BandCall& c, void* src, void* settings, void* calibrations, void* dst) {
    winplat::clear_debug_output();
    const int result = main_(src, settings, calibrations, dst);
    lines_ = winplat::take_debug_output();
    (void)c;
    return result;
  }
  int Call(BandCall& c) { return Call(c, &c.src, &c.settings, &c.calibrations, &c.dst); }
  std::string LastLine() const { return lines_.empty() ? std::string() : lines_.back(); }

  winplat::FreshRoot root_{true};
  HMODULE module_ = nullptr;
  PFN_GDIPrintCMSmain main_ = nullptr;
  PFN_GetCMSDllVersion version_ = nullptr;
  std::vector<std::string> lines_;
};
