// The scan settings record: its byte layout, its defaults, and the bounds of a record from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "twain_test_util.h"
#include "uiparam.h"

namespace {

using twaintest::CoreTest;

// The layout written out by hand: offset and size of each field in the file.
struct Field {
  const char* name;
  size_t offset, size;
};
const Field kLayout[] = {
    {"iPortType", 0, 4},     {"szSearchAddress", 4, 256}, {"szManualAddress", 260, 256}, {"iSource", 516, 4},
    {"iColorMode", 520, 4},  {"iResolution", 524, 4},     {"iScanSize", 528, 4},        {"iManualDuplex", 532, 4},
    {"iHorizontal", 536, 4}, {"iAutoCrop", 540, 4},       {"iMergeScan", 544, 4},       {"iIDCardScan", 548, 4},
    {"iBright", 552, 16},    {"iContrast", 568, 16},      {"iCurve", 584, 16},          {"iGamma", 600, 4},
    {"iThreshold", 604, 4},  {"iDescreen", 608, 4},       {"iFadeCorrect", 612, 4},     {"iRotate", 616, 4},
    {"iDeskew", 620, 4},     {"iHalftone", 624, 4},       {"iFillHole", 628, 4},        {"leftLen", 632, 4},
    {"rightLen", 636, 4},    {"topLen", 640, 4},          {"bottomLen", 644, 4},        {"iUnit", 648, 4},
};

int32_t IntAt(const NewUIParameter& p, size_t offset) {
  int32_t v;
  memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, 4);
  return v;
}

TEST(UIParameterLayout, FieldsTileTheRecordWithoutGaps) {
  size_t next = 0;
  for (const Field& f : kLayout) {
    EXPECT_EQ(f.offset, next) << f.name;
    next = f.offset + f.size;
  }
  EXPECT_EQ(next, sizeof(NewUIParameter));
  // Each field written through the record lands where the file keeps it, little-endian.
  NewUIParameter p{};
  p.iPortType = 0x01020304;
  p.basicsetting.iScanSize = 0x11223344;
  p.advancedsetting.iContrast[3] = -2;
  p.advancedsetting.bottomLen = 500;
  p.iUnit = 2;
  strcpy(p.szManualAddress, "192.0.2.7");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(IntAt(p, 528), 0x11223344);
  EXPECT_EQ(IntAt(p, 568 + 12), -2);
  EXPECT_EQ(IntAt(p, 644), 500);
  EXPECT_EQ(IntAt(p, 648), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 260), "192.0.2.7");
}

class UIParameterDefaults : public CoreTest {};

TEST_F(UIParameterDefaults, WindowDefaultFollowsTheModel) {
  struct Case {
    const char* model;
    int source, resolution, scanSize, gamma, threshold, halftone;
  };
  const Case cases[] = {
      {"plain", 0, 2, 4, 18, 72, 0},        {"a3", 0, 2, 7, 18, 72, 0},      {"a6", 0, 2, 5, 18, 72, 0},
      {"platform_k", 1, 2, 0, 10, 183, 0},  {"platform_l", 0, 2, 4, 10, 183, 0},
      {"platform_n", 4, 2, 0, 10, 72, 0},   {"vesk_a3", 0, 2, 0, 10, 72, 0}, {"vesk_a3_plus", 0, 2, 0, 10, 72, 0},
      {"veldt", 0, 2, 4, 10, 72, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ResetModelState();
    DeleteFileW(twaintest::kIniPath);
    twaintest::WriteModel(twaintest::Model(c.model));
    twaintest::ReadAllModelKeys();
    NewUIParameter p;
    memset(&p, 0x5A, sizeof p);
    GetDefaultUIParameter(&p);
    EXPECT_EQ(p.iPortType, 0);
    EXPECT_EQ(p.szSearchAddress[0], 0);
    EXPECT_EQ(p.szManualAddress[255], 0);
    EXPECT_EQ(p.basicsetting.iSource, c.source);
    EXPECT_EQ(p.basicsetting.iColorMode, 2);
    EXPECT_EQ(p.basicsetting.iResolution, c.resolution);
    EXPECT_EQ(p.basicsetting.iScanSize, c.scanSize);
    EXPECT_EQ(p.basicsetting.iMergeScan, 0);
    EXPECT_EQ(p.advancedsetting.iBright[0], 0);
    EXPECT_EQ(p.advancedsetting.iGamma, c.gamma);
    EXPECT_EQ(p.advancedsetting.iThreshold, c.threshold);
    EXPECT_EQ(p.advancedsetting.iHalftone, c.halftone);
    EXPECT_EQ(p.advancedsetting.iRotate, 0);
    EXPECT_EQ(p.advancedsetting.leftLen, 15);
    EXPECT_EQ(p.advancedsetting.rightLen, 15);
    EXPECT_EQ(p.advancedsetting.topLen, 15);
    EXPECT_EQ(p.advancedsetting.bottomLen, 15);
    EXPECT_EQ(p.iUnit, 2);
  }
  for (const char16_t* key : {u"HasHalftone", u"IsQV5150"}) {
    ResetModelState();
    twaintest::WriteKey(u"TWAIN", key, u"TRUE");
    ReadModelFlags();
    NewUIParameter p;
    GetDefaultUIParameter(&p);
    EXPECT_EQ(p.advancedsetting.iHalftone, 1);
    EXPECT_EQ(p.advancedsetting.iGamma, 10);
  }
}

TEST_F(UIParameterDefaults, RecordFromAFileIsBoundedWhereItIsRead) {
  twaintest::WriteModel(twaintest::Model("platform_n"));
  twaintest::ReadAllModelKeys();
  NewUIParameter def;
  GetDefaultUIParameter(&def);

  // Every index out of range, both addresses without their end.
  for (int bad : {-1, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(bad);
    NewUIParameter p = def;
    p.iPortType = bad;
    p.basicsetting.iSource = bad;
    p.basicsetting.iColorMode = bad;
    p.basicsetting.iResolution = bad;
    p.basicsetting.iScanSize = bad;
    p.advancedsetting.iRotate = bad;
    p.iUnit = bad;
    memset(p.szSearchAddress, 'a', sizeof p.szSearchAddress);
    memset(p.szManualAddress, 'b', sizeof p.szManualAddress);
    BoundLoadedUIParameter(&p);
    EXPECT_EQ(p.iPortType, def.iPortType);
    EXPECT_EQ(p.basicsetting.iSource, 4);
    EXPECT_EQ(p.basicsetting.iColorMode, 2);
    EXPECT_EQ(p.basicsetting.iResolution, 2);
    EXPECT_EQ(p.basicsetting.iScanSize, 0);
    EXPECT_EQ(p.advancedsetting.iRotate, 0);
    EXPECT_EQ(p.iUnit, 2);
    EXPECT_EQ(strlen(p.szSearchAddress), 255u);
    EXPECT_EQ(strlen(p.szManualAddress), 255u);
  }
  // The highest value of each range stays, as does everything else.
  NewUIParameter p = def;
  p.iPortType = 2;
  p.basicsetting.iSource = 4;
  p.basicsetting.iColorMode = 1;
  p.basicsetting.iResolution = 11;
  p.basicsetting.iScanSize = 12;
  p.advancedsetting.iRotate = 3;
  p.advancedsetting.iBright[2] = -100;
  p.iUnit = 0;
  strcpy(p.szManualAddress, "192.0.2.7");
  NewUIParameter kept = p;
  BoundLoadedUIParameter(&p);
  EXPECT_EQ(memcmp(&p, &kept, sizeof p), 0);

  // On a model without a feeder every source of a record is the glass.
  ResetModelState();
  DeleteFileW(twaintest::kIniPath);
  twaintest::WriteModel(twaintest::Model("no_feeder"));
  twaintest::ReadAllModelKeys();
  for (int source = 0; source <= kMaxSource; ++source) {
    SCOPED_TRACE(source);
    NewUIParameter q = def;
    q.basicsetting.iSource = source;
    BoundLoadedUIParameter(&q);
    EXPECT_EQ(q.basicsetting.iSource, 0);
  }
}

}  // namespace
