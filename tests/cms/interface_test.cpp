// The library as the render library meets it: loaded by its Windows name from the driver folder of
// a fresh machine root, its exports, and the checks of a call in their order.
#include <elf.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "cmstest.h"
#include "winplat/debug.h"
#include "winplat/testing.h"

namespace {

constexpr const char* kDriverFolder = "Windows\\System32\\spool\\drivers\\x64\\3\\";

// The names the staged library exports, read from its dynamic symbol table.
std::set<std::string> ExportedNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const char* strings = file.data() + sh[sh[i].sh_link].sh_offset;
    const auto* sym = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const int bind = ELF64_ST_BIND(sym[k].st_info);
      if (sym[k].st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)) names.insert(strings + sym[k].st_name);
    }
  }
  return names;
}

TEST_F(CmsLibrary, ExportsExactlyItsTwoEntryPoints) {
  const std::string path = root_.host("Windows/System32/spool/drivers/x64/3/RC8800CMS.dll");
  EXPECT_EQ(ExportedNames(path), (std::set<std::string>{"GDIPrintCMSmain", "GetCMSDllVersion"})) << kDriverFolder;
  EXPECT_EQ(GetProcAddress(module_, "CmsMain"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "DllMain"), nullptr);
  EXPECT_EQ(version_(), 0x1000005u);
}

TEST_F(CmsLibrary, CallLeavesItsVersionInTheSourceBlockAndLogsItsSteps) {
  BandCall c(64, 8);
  ASSERT_EQ(Call(c), 0);
  EXPECT_EQ(+c.src.CMSVersion, 4098u);
  EXPECT_EQ(version_(), 0x1000005u);
  const std::vector<std::string> want = {
      "cms: Welcome to CMS!\n", "cms: version:4098\n", "cms: Okay inWidth can divided by 8!\n",
      "cms: Okay inHeight more than 0!\n", "cms: PrintBlackByKOnly:0\n",
      "cms: invalid ht calibration lut, default setting!\n", "cms: GDI_ht complete!\n"};
  EXPECT_EQ(lines_, want);
  EXPECT_EQ(+c.dst.StructSize, 36);
  EXPECT_EQ(+c.dst.OutputLineByte, 16);  // 64 dots of 2 bits
  EXPECT_EQ(+c.dst.PlaneType, 0);
  EXPECT_EQ(+c.dst.outWidth, 64);
  EXPECT_EQ(+c.dst.outHeight, 8);
  EXPECT_EQ(+c.dst.OutputBitMode, 1);
}

struct CheckCase {
  const char* field;
  std::function<void(BandCall&)> change;
  int code;
  const char* line;  // the last line the call writes
};

TEST_F(CmsLibrary, RejectsBadInputInOrderWithItsCodeAndLine) {
  const char* const kLastGood = "cms: PrintBlackByKOnly:0\n";
  const std::vector<CheckCase> cases = {
      {"ColorSrcData null", [](BandCall& c) { RecordSetAddress(c.src.ColorSrcData, nullptr); }, -11,
       "cms: A NULL ColorSrcData for CMS!\n"},
      {"HalfToneCurve null", [](BandCall& c) { RecordSetAddress(c.calibrations.abTrcBlock, nullptr); }, -11,
       "cms: NULL pCalibrations->HalfToneCurve!\n"},
      {"InputDataX 33,639", [](BandCall& c) { c.src.InputDataX = 33639; }, -5, "invalid InputDataX or Y!\n"},
      {"InputDataY 33,639", [](BandCall& c) { c.src.InputDataY = 33639; }, -5, "invalid InputDataX or Y!\n"},
      {"inWidth 12", [](BandCall& c) { c.src.inWidth = 12; }, -3, "LineByte1 or width is not a multiple of eight!\n"},
      {"inWidth 0", [](BandCall& c) { c.src.inWidth = 0; }, -3, "cms: Illegal input inWidth!\n"},
      {"inHeight 0", [](BandCall& c) { c.src.inHeight = 0; }, -4, "cms: Illegal input inHeight!\n"},
      {"ColorSpaceMode 1 with CMSType 0", [](BandCall& c) { c.src.ColorSpaceMode = 1; }, -2,
       "cms: input Mismatch Datetype, RGB? \n"},
      {"ColorSpaceMode 0 with CMSType 2", [](BandCall& c) { c.src.CMSType = 2; }, -2,
       "cms: input Mismatch Datetype, Mono? \n"},
      {"ColorSpaceMode 2", [](BandCall& c) { c.src.ColorSpaceMode = 2; }, -7, "cms: Illegal input ColorSpaceMode!\n"},
      {"CMSType 6", [](BandCall& c) { c.src.CMSType = 6; }, -2, "cms: Illegal input CMSType!\n"},
      {"Cformat 2", [](BandCall& c) { c.src.Cformat = 2; }, -8, "cms: Illegal input Cformat not RGB or BGR!\n"},
      {"ObjectType 4", [](BandCall& c) { c.src.ObjectType = 4; }, -6, "cms: Illegal input ObjectType!\n"},
      {"ObjectType -1", [](BandCall& c) { c.src.ObjectType = -1; }, -6, "cms: Illegal input ObjectType!\n"},
      {"InputDataLineByte 0", [](BandCall& c) { c.src.InputDataLineByte = 0; }, -1,
       "cms: Illegal input InputDataLineByte is 0!\n"},
      {"InputDataLineByte a pixel short of a row", [](BandCall& c) { c.src.InputDataLineByte -= 4; }, -1,
       "cms: Illegal input InputDataLineByte 252 less than a row of 64 pixels!\n"},
      {"InputDataLineByte negative", [](BandCall& c) { c.src.InputDataLineByte = -256; }, -1,
       "cms: Illegal input InputDataLineByte -256 less than a row of 64 pixels!\n"},
      {"SrcDataSize a byte short of the rows", [](BandCall& c) { c.src.SrcDataSize = 256 * 8 - 1; }, -1,
       "cms: Illegal input SrcDataSize 2047 less than 8 rows!\n"},
      {"CMSBitMode 4", [](BandCall& c) { c.settings.CMSBitMode = 4; }, -2, "cms: Illegal input CMSBitMode 4!\n"},
      {"CMSBitMode 8", [](BandCall& c) { c.settings.CMSBitMode = 8; }, -2, "cms: Illegal input CMSBitMode 8!\n"},
      {"DstDataSize a byte short", [](BandCall& c) { c.dst.DstDataSize = 16 * 4 * 8 - 1; }, -10, kLastGood},
      {"ColorDstData null", [](BandCall& c) { RecordSetAddress(c.dst.ColorDstData, nullptr); }, -11,
       "cms: A NULL ColorDstData for CMS!\n"},
      {"PlaneType 4", [](BandCall& c) { c.dst.PlaneType = 4; }, -12, kLastGood},
      {"InputDataX 33,638", [](BandCall& c) { c.src.InputDataX = 33638; }, 0, "cms: GDI_ht complete!\n"},
      {"selectors 6..255", [](BandCall& c) {
         c.settings.abPlaneSelector[0] = 6;
         c.settings.abPlaneSelector[3] = 255;
         c.settings.bContrast = 9;
         c.settings.bSaturation = 200;
         c.settings.bBrightness = 6;
       }, 0, "cms: GDI_ht complete!\n"},
  };
  for (const CheckCase& k : cases) {
    SCOPED_TRACE(k.field);
    BandCall c(64, 8);
    c.output.assign(c.output.size(), 0xAB);
    k.change(c);
    EXPECT_EQ(Call(c), k.code);
    EXPECT_EQ(LastLine(), k.line);
    // Nothing is written into the output before the checks pass; -10 and -12 come later.
    const bool cleared = k.code == 0 || k.code == -12;
    if (k.code != -11) {
      EXPECT_EQ(c.output[0], cleared ? 0 : 0xAB);
    }
  }

  // Null blocks, in their order.
  BandCall c(64, 8);
  EXPECT_EQ(Call(c, nullptr, &c.settings, &c.calibrations, &c.dst), -11);
  EXPECT_EQ(LastLine(), "cms: A NULL pSrc for CMS!\n");
  EXPECT_EQ(Call(c, &c.src, nullptr, nullptr, nullptr), -11);
  EXPECT_EQ(LastLine(), "cms: A NULL pSettings for CMS!\n");
  EXPECT_EQ(Call(c, &c.src, &c.settings, nullptr, nullptr), -11);
  EXPECT_EQ(LastLine(), "cms: A NULL pCalibrations for CMS!\n");
  EXPECT_EQ(Call(c, &c.src, &c.settings, &c.calibrations, nullptr), -11);
  EXPECT_EQ(LastLine(), "cms: A NULL pDst for CMS!\n");
}

TEST_F(CmsLibrary, ModeMismatchLeavesBothBytesZero) {
  BandCall c(64, 8);
  c.src.ColorSpaceMode = 1;
  c.src.CMSType = 3;
  EXPECT_EQ(Call(c), -2);
  EXPECT_EQ(+c.src.ColorSpaceMode, 0);
  EXPECT_EQ(+c.src.CMSType, 0);
}

TEST_F(CmsLibrary, ReportsTheOutputSizeItNeeds) {
  // A 2-bit, four-plane band across an A4 page.
  BandCall c(4960, 256);
  c.output.resize(1269760);
  c.Bind();
  c.dst.DstDataSize = 1269759;
  EXPECT_EQ(Call(c), -10);
  EXPECT_EQ(+c.dst.DstDataSize, 1269760);
  EXPECT_EQ(+c.dst.OutputLineByte, 1240);
  c.dst.DstDataSize = 1269760;
  EXPECT_EQ(Call(c), 0);

  // 8-bit, four planes, 65,528 x 32,767: the size takes more than 32 bits (in 32 bits it would wrap
  // to a negative number that every buffer seems to hold). Refused before the source is read.
  BandCall big(8, 1, 0, 3);
  big.src.ColorSpaceMode = 1;
  big.src.CMSType = 1;
  big.src.inWidth = 65528;
  big.src.inHeight = 32767;
  big.src.InputDataLineByte = 65528;
  big.src.SrcDataSize = 65528 * 32767;
  big.dst.DstDataSize = INT_MAX;
  EXPECT_EQ(Call(big), -10);
  EXPECT_EQ(+big.dst.DstDataSize, INT_MAX);
  EXPECT_EQ(+big.dst.OutputLineByte, 65528);
}

}  // namespace
