// Taking a caller's record into the working record: validation, the field rules, the private part.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "devmode.h"
#include "ui_test_util.h"

namespace {

class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    winplat::set_root_setting("Country", "49");  // A4
    FillDefaultDevmode(&working.dm, u"Tavrel RC8800");
    FillDefaultOemDev(&working.oem, u"Tavrel RC8800");
  }

  // A caller's full record (public and private part), in a buffer of exactly its size.
  std::unique_ptr<XPSDEVMODE> Full() {
    auto in = std::make_unique<XPSDEVMODE>(working);
    memcpy(in->dm.dmDeviceName, u"Office printer", 30);
    return in;
  }
  // A caller's public-only record of 220 bytes: nothing may be read behind it.
  std::unique_ptr<DEVMODEW> PublicOnly() {
    auto in = std::make_unique<DEVMODEW>(working.dm);
    in->dmDriverExtra = 0;
    in->dmDriverVersion = 0x100;
    return in;
  }

  winplat::FreshRoot root;
  AdapterList adapters{std::vector<winplat::NetAdapter>{}};
  XPSDEVMODE working;
};

}  // namespace

TEST_F(Merge, PublicFieldsAreTakenUnderTheirRules) {
  const XPSDEVMODE base = working;
  struct Case {
    const char* what;
    std::function<void(DEVMODEW&)> set;
    std::function<bool(const DEVMODEW&)> expect;
    DWORD workingFields = 0;  // announced by the working record besides its defaults
  };
  const Case cases[] = {
      {"copies 999", [](DEVMODEW& d) { d.dmCopies = 999; }, [](const DEVMODEW& d) { return d.dmCopies == 999; }},
      {"copies 1000", [](DEVMODEW& d) { d.dmCopies = 1000; }, [](const DEVMODEW& d) { return d.dmCopies == 1; }},
      {"copies 0", [](DEVMODEW& d) { d.dmCopies = 0; }, [](const DEVMODEW& d) { return d.dmCopies == 1; }},
      {"landscape", [](DEVMODEW& d) { d.dmOrientation = 2; }, [](const DEVMODEW& d) { return d.dmOrientation == 2; }},
      {"orientation 3", [](DEVMODEW& d) { d.dmOrientation = 3; },
       [](const DEVMODEW& d) { return d.dmOrientation == 1; }},
      {"quality 300", [](DEVMODEW& d) { d.dmPrintQuality = 300; },
       [](const DEVMODEW& d) { return d.dmPrintQuality == 600; }},
      {"y resolution 1200", [](DEVMODEW& d) { d.dmYResolution = 1200; },
       [](const DEVMODEW& d) { return d.dmYResolution == 600; }},
      {"duplex 3", [](DEVMODEW& d) { d.dmDuplex = 3; }, [](const DEVMODEW& d) { return d.dmDuplex == 3; }},
      {"duplex 6", [](DEVMODEW& d) { d.dmDuplex = 6; }, [](const DEVMODEW& d) { return d.dmDuplex == 1; }},
      {"media 0", [](DEVMODEW& d) { d.dmMediaType = 0; }, [](const DEVMODEW& d) { return d.dmMediaType == 1; }},
      {"media 260", [](DEVMODEW& d) { d.dmMediaType = 260; },
       [](const DEVMODEW& d) { return d.dmMediaType == 260; }},
      {"source 0", [](DEVMODEW& d) { d.dmDefaultSource = 0; },
       [](const DEVMODEW& d) { return d.dmDefaultSource == 7; }},
      {"source 259", [](DEVMODEW& d) { d.dmDefaultSource = 259; },
       [](const DEVMODEW& d) { return d.dmDefaultSource == 259; }},
      {"tt option 4", [](DEVMODEW& d) { d.dmTTOption = 4; }, [](const DEVMODEW& d) { return d.dmTTOption == 4; },
       DM_TTOPTION},
      {"tt option 5", [](DEVMODEW& d) { d.dmTTOption = 5; }, [](const DEVMODEW& d) { return d.dmTTOption == 1; },
       DM_TTOPTION},
      // The default record does not announce DM_TTOPTION.
      {"tt option without the working bit", [](DEVMODEW& d) { d.dmTTOption = 4; },
       [](const DEVMODEW& d) { return d.dmTTOption == 1; }},
      {"scale 37", [](DEVMODEW& d) { d.dmScale = 37; }, [](const DEVMODEW& d) { return d.dmScale == 37; },
       DM_SCALE},
      {"collate 1", [](DEVMODEW& d) { d.dmCollate = 1; }, [](const DEVMODEW& d) { return d.dmCollate == 1; }},
      {"collate 2", [](DEVMODEW& d) { d.dmCollate = 2; }, [](const DEVMODEW& d) { return d.dmCollate == 0; }},
      {"colour as it is", [](DEVMODEW& d) { d.dmColor = 7; }, [](const DEVMODEW& d) { return d.dmColor == 7; }},
      // The default record does not announce DM_SCALE, so the scale is never taken from a caller.
      {"scale without the working bit",
       [](DEVMODEW& d) {
         d.dmScale = 37;
         d.dmFields |= DM_SCALE;
       },
       [](const DEVMODEW& d) { return d.dmScale == 100; }},
      // A field the caller does not announce is not taken.
      {"copies without the bit",
       [](DEVMODEW& d) {
         d.dmCopies = 5;
         d.dmFields &= ~DM_COPIES;
       },
       [](const DEVMODEW& d) { return d.dmCopies == 1; }},
      {"paper B5", [](DEVMODEW& d) { d.dmPaperSize = 13; },
       [](const DEVMODEW& d) { return d.dmPaperSize == 13 && d.dmPaperWidth == 1820 && d.dmPaperLength == 2570; }},
      {"paper 287 is no paper", [](DEVMODEW& d) { d.dmPaperSize = 287; },
       [](const DEVMODEW& d) { return d.dmPaperSize == 9 && d.dmPaperWidth == 2100 && d.dmPaperLength == 2970; }},
      {"custom paper 319 not in the store", [](DEVMODEW& d) { d.dmPaperSize = 319; },
       [](const DEVMODEW& d) { return d.dmPaperSize == 319 && d.dmPaperWidth == 2100 && d.dmPaperLength == 2970; }},
      {"custom paper 288", [](DEVMODEW& d) { d.dmPaperSize = 288; },
       [](const DEVMODEW& d) { return d.dmPaperSize == 288; }},
      {"paper 320 is no paper",
       [](DEVMODEW& d) {
         d.dmPaperSize = 320;
         d.dmPaperWidth = 1;
       },
       [](const DEVMODEW& d) { return d.dmPaperSize == 9 && d.dmPaperWidth == 2100; }},
      {"paper Letter sized from the table",
       [](DEVMODEW& d) {
         d.dmPaperSize = 1;
         d.dmPaperWidth = 5;
         d.dmPaperLength = 5;
       },
       [](const DEVMODEW& d) { return d.dmPaperSize == 1 && d.dmPaperWidth == 2159 && d.dmPaperLength == 2794; }},
  };
  for (const Case& c : cases) {
    working = base;
    working.dm.dmFields |= c.workingFields;
    auto in = Full();
    in->dm.dmFields |= c.workingFields;
    c.set(in->dm);
    EXPECT_TRUE(MergePublicDevmodeFields(&working, &in->dm)) << c.what;
    EXPECT_TRUE(c.expect(working.dm)) << c.what;
  }
}

TEST_F(Merge, PrintModeFollowsTheResolutionTheCallerAskedFor) {
  const XPSDEVMODE base = working;
  const struct {
    short quality;
    short yResolution;
    WORD printMode;
    short takenQuality;
  } cases[] = {{1200, 600, 1, 1200}, {300, 600, 0, 600}, {600, 600, 0, 600},
               // An invalid y resolution is not taken and counts as 600.
               {1200, 1200, 1, 1200}};
  for (const auto& c : cases) {
    working = base;
    auto in = Full();
    in->dm.dmPrintQuality = c.quality;
    in->dm.dmYResolution = c.yResolution;
    ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
    EXPECT_EQ(working.oem.PrintMode, c.printMode) << c.quality << " x " << c.yResolution;
    EXPECT_EQ(working.dm.dmPrintQuality, c.takenQuality) << c.quality;
  }
}

TEST_F(Merge, ExtendedDuplexNeedsTheCallersDuplexWord) {
  // A record whose private part is not taken whole (another driver version) still hands over its
  // Duplex word together with dmDuplex 4 or 5.
  auto in = Full();
  in->dm.dmDriverVersion = 0x500;
  in->dm.dmDuplex = 4;
  in->oem.Duplex = 4;
  in->oem.ColorMode = 1;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
  EXPECT_EQ(working.dm.dmDuplex, 4);
  EXPECT_EQ(working.oem.Duplex, 4);
  EXPECT_EQ(working.oem.ColorMode, 2);  // the rest of that private part is not taken

  // A public-only record has no Duplex word: 5 is not taken, and nothing behind the record is read.
  FillDefaultDevmode(&working.dm, u"Tavrel RC8800");
  auto pub = PublicOnly();
  pub->dmDuplex = 5;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, pub.get()));
  EXPECT_EQ(working.dm.dmDuplex, 1);
  EXPECT_EQ(working.oem.Duplex, 4);

  // Nor from a record whose Duplex word is out of range.
  in = Full();
  in->dm.dmDriverVersion = 0x500;
  in->dm.dmDuplex = 5;
  in->oem.Duplex = 9;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
  EXPECT_EQ(working.dm.dmDuplex, 1);
}

TEST_F(Merge, ValidPrivatePartIsTakenWholeAndRepaired) {
  auto in = Full();
  in->oem.MultipleUp = 4;
  in->oem.ColorMode = 9;
  memcpy(in->oem.FavoriteName, u"Draft", 12);
  in->dm.dmDriverVersion = XPSDM_DRIVER_VERSION;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
  EXPECT_EQ(working.oem.MultipleUp, 4);
  EXPECT_EQ(working.oem.ColorMode, 2);
  EXPECT_EQ(std::u16string(working.oem.FavoriteName), u"Draft");
  // The working record keeps its own header.
  EXPECT_EQ(working.dm.dmSpecVersion, 0x401);
  EXPECT_EQ(working.dm.dmDriverVersion, 0x600);
  EXPECT_EQ(working.dm.dmSize, 220);
  EXPECT_EQ(working.dm.dmDriverExtra, 5388);
  EXPECT_EQ(std::u16string(working.dm.dmDeviceName), u"Tavrel RC8800");
}

TEST_F(Merge, InvalidPrivatePartLeavesOnlyThePublicFieldsTaken) {
  const OEMDEV before = working.oem;
  auto in = Full();
  in->oem.Tag = 0x58585858;
  in->oem.MultipleUp = 4;
  in->dm.dmCopies = 3;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
  EXPECT_EQ(working.dm.dmCopies, 3);
  EXPECT_EQ(memcmp(&working.oem, &before, sizeof before), 0);
}

TEST_F(Merge, RejectedRecordsChangeNothing) {
  const XPSDEVMODE before = working;
  const struct {
    const char* what;
    std::function<void(DEVMODEW&)> spoil;
  } cases[] = {
      {"empty device name", [](DEVMODEW& d) { d.dmDeviceName[0] = 0; }},
      {"dmSize 224", [](DEVMODEW& d) { d.dmSize = 224; }},
      {"dmSize 216", [](DEVMODEW& d) { d.dmSize = 216; }},
      {"no fields", [](DEVMODEW& d) { d.dmFields = 0; }},
      {"no dmSpecVersion", [](DEVMODEW& d) { d.dmSpecVersion = 0; }},
  };
  for (const auto& c : cases) {
    auto in = Full();
    in->dm.dmCopies = 42;
    c.spoil(in->dm);
    EXPECT_FALSE(ValidateAndMergeDevmode(&working, &in->dm)) << c.what;
    EXPECT_EQ(memcmp(&working, &before, sizeof before), 0) << c.what;
  }
  EXPECT_TRUE(ValidateAndMergeDevmode(&working, nullptr));
  EXPECT_EQ(memcmp(&working, &before, sizeof before), 0);
  auto in = Full();
  in->dm.dmDeviceName[0] = 0;
  EXPECT_FALSE(MergePublicDevmodeFields(&working, &in->dm));
}

TEST_F(Merge, WorkingRecordWithoutDriverVersionTakesTheCallersHeader) {
  working.dm.dmDriverVersion = 0;
  auto in = Full();
  in->dm.dmDriverVersion = 0x700;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, &in->dm));
  EXPECT_EQ(working.dm.dmDriverVersion, 0x700);
  EXPECT_EQ(working.dm.dmSize, 220);
}

// A caller's record that announces a private part far larger than the working record has. The
// working record without a driver version takes the caller's header, but only a private size it
// really has; copying it out against the caller's record then reads no byte beyond it.
TEST_F(Merge, CallersDriverExtraNeverOutgrowsTheWorkingRecord) {
  constexpr size_t kExtra = 0x4000;
  std::vector<BYTE> caller(XPSDM_PUBLIC_SIZE + kExtra, 0);
  auto* in = reinterpret_cast<DEVMODEW*>(caller.data());
  in->dmDeviceName[0] = u'X';
  in->dmSpecVersion = 0x401;
  in->dmSize = XPSDM_PUBLIC_SIZE;
  in->dmDriverExtra = kExtra;
  in->dmFields = DM_ORIENTATION;
  in->dmOrientation = DMORIENT_LANDSCAPE;
  working.dm.dmDriverVersion = 0;
  working.oem.MultipleUp = 9;
  ASSERT_TRUE(ValidateAndMergeDevmode(&working, in));
  EXPECT_EQ(working.dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(working.dm.dmSize, XPSDM_PUBLIC_SIZE);
  EXPECT_EQ(working.dm.dmDriverExtra, XPSDM_PRIVATE_SIZE);

  std::vector<BYTE> out(XPSDM_PUBLIC_SIZE + kExtra, 0xA5);
  auto* outDm = reinterpret_cast<DEVMODEW*>(out.data());
  ASSERT_TRUE(CopyDevmodeOut(&working, in, outDm, static_cast<DWORD>(out.size())));
  EXPECT_EQ(outDm->dmSize, XPSDM_PUBLIC_SIZE);
  EXPECT_EQ(outDm->dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_EQ(memcmp(out.data() + XPSDM_PUBLIC_SIZE, &working.oem, sizeof(OEMDEV)), 0);
  EXPECT_TRUE(std::all_of(out.begin() + XPSDM_SIZE, out.end(), [](BYTE b) { return b == 0xA5; }));

  // A working header that claims more than the record holds is never copied from, whether or not
  // there is a reference record.
  working.dm.dmDriverExtra = kExtra;
  EXPECT_FALSE(CopyDevmodeOut(&working, in, outDm, static_cast<DWORD>(out.size())));
  EXPECT_FALSE(CopyDevmodeOut(&working, nullptr, outDm, static_cast<DWORD>(out.size())));
  working.dm.dmDriverExtra = XPSDM_PRIVATE_SIZE;
  working.dm.dmSize = 300;
  EXPECT_FALSE(CopyDevmodeOut(&working, in, outDm, static_cast<DWORD>(out.size())));
}

// A record's private part begins at its dmSize, whatever that is: with an odd size it lies at no
// OEMDEV alignment and is read byte by byte.
TEST_F(Merge, PrivatePartBehindAnOddPublicSizeIsReadByTheByte) {
  constexpr size_t kSize = XPSDM_PUBLIC_SIZE + 1;
  std::vector<BYTE> caller(kSize + XPSDM_PRIVATE_SIZE, 0);
  memcpy(caller.data(), &Full()->dm, sizeof(DEVMODEW));
  auto* in = reinterpret_cast<DEVMODEW*>(caller.data());
  in->dmSize = kSize;
  in->dmDuplex = 4;
  memcpy(caller.data() + kSize, &working.oem, sizeof(OEMDEV));
  WriteAt<WORD>(caller.data(), kSize + offsetof(OEMDEV, Duplex), 3);
  ASSERT_TRUE(MergePublicDevmodeFields(&working, in));
  EXPECT_EQ(working.dm.dmDuplex, 4);
  EXPECT_EQ(working.oem.Duplex, 3);
  // The whole-record merge refuses such a record and leaves the working record as it was.
  const XPSDEVMODE before = working;
  in->dmDuplex = 5;
  EXPECT_FALSE(ValidateAndMergeDevmode(&working, in));
  EXPECT_EQ(memcmp(&working, &before, sizeof before), 0);
}

TEST(DevmodeVersion, ComesFromTheSizeOfKnownLayouts) {
  const struct {
    WORD size;
    WORD version;
    WORD expect;
  } cases[] = {{192, 0x999, 0x320}, {216, 0x999, 0x400}, {224, 0x999, 0x401}, {220, 0x401, 0x401},
               {156, 0x300, 0x300}, {220, 0, 0}};
  for (const auto& c : cases) {
    DEVMODEW d = {};
    d.dmSize = c.size;
    d.dmSpecVersion = c.version;
    EXPECT_EQ(GetSpecVersionOf(&d), c.expect) << c.size;
  }
}
