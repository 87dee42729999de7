// The scan sizes: the lists each model offers per source, the custom index, the TWAIN size codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "papersize.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

class PaperSizes : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetPaperSizeLists();
  }
  void TearDown() override {
    ResetPaperSizeLists();
    CoreTest::TearDown();
  }
  static void UseModel(const char* name) {
    twaintest::WriteModel(twaintest::Model(name));
    twaintest::ReadAllModelKeys();
  }
  // The kinds of the source's list, each with its size in tenths of a millimetre.
  static std::vector<std::vector<int>> Papers(int source) {
    std::vector<std::vector<int>> out;
    const int n = GetMaxSanSizeNum(source) + (source == kPaperSourceFlatbed ? 1 : 0);
    for (int i = 0; i < n; ++i) {
      _PaperInfo p{};
      getPeperInfo(&p, source, i);
      const float mm = p.unit == kPaperUnitInch ? 25.4f : 1.0f;
      out.push_back({static_cast<int>(p.kind), static_cast<int>(p.width * mm * 10 + 0.5f),
                     static_cast<int>(p.height * mm * 10 + 0.5f)});
    }
    return out;
  }
};

using Kinds = std::vector<int>;
Kinds KindsOf(const std::vector<std::vector<int>>& papers) {
  Kinds k;
  for (const auto& p : papers) k.push_back(p[0]);
  return k;
}

TEST_F(PaperSizes, EachModelsListsAndCustomIndex) {
  struct Case {
    const char* model;
    Kinds feeder, flatbed, automatic;
  };
  const Case cases[] = {
      {"plain", {1, 2, 4, 7, 10, 11}, {1, 2, 4, 7, 6, 9}, {1, 2, 12, 4, 7}},
      {"a6", {1, 2, 12, 4, 7, 10, 11}, {1, 2, 12, 4, 7, 6, 9}, {1, 2, 12, 4, 7}},
      {"a3", {1, 2, 4, 7, 10, 11, 15}, {1, 2, 4, 7, 10, 15, 6, 9}, {1, 2, 12, 4, 7, 10, 15}},
      {"vesk_a3", {1, 2, 15, 16, 17}, {1, 2, 15, 16, 17, 6, 9}, {1, 2, 15, 16, 17, 18}},
      {"vesk_a3_plus",
       {1, 2, 15, 16, 17, 24},
       {1, 2, 15, 16, 17, 21, 4, 22, 23, 10, 7, 6, 9},
       {1, 2, 15, 16, 17, 18, 21, 4, 22, 23, 10, 7}},
      {"veldt", {1, 2, 4, 7, 10}, {1, 2, 4, 7, 6, 9}, {1, 2, 12, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ResetModelState();
    ResetPaperSizeLists();
    DeleteFileW(twaintest::kIniPath);
    UseModel(c.model);
    EXPECT_EQ(KindsOf(Papers(1)), c.feeder);
    EXPECT_EQ(KindsOf(Papers(kPaperSourceFlatbed)), c.flatbed);
    EXPECT_EQ(KindsOf(Papers(kPaperSourceAuto)), c.automatic);
    // The custom index: the flatbed's last entry, one past the end elsewhere.
    EXPECT_EQ(GetMaxSanSizeNum(1), static_cast<int>(c.feeder.size()));
    EXPECT_EQ(GetMaxSanSizeNum(kPaperSourceFlatbed), static_cast<int>(c.flatbed.size()) - 1);
    EXPECT_EQ(GetMaxSanSizeNum(kPaperSourceAuto), static_cast<int>(c.automatic.size()));
    EXPECT_EQ(getAdfPaperSizeStrings().size(), c.feeder.size());
    EXPECT_EQ(getFlatbedPaperSizeStrings().size(), c.flatbed.size());
    EXPECT_EQ(getAutoPaperSizeStrings().size(), c.automatic.size());
  }
}

TEST_F(PaperSizes, PlatformKWithA3KeepsA3OffTheFeederAndTheFullAreaOffTheFlatbed) {
  twaintest::WriteModel(twaintest::Model("a3"));
  twaintest::WriteKey(u"TWAIN", u"IsPlatformK(%s)", u"TRUE");
  twaintest::ReadAllModelKeys();
  EXPECT_EQ(KindsOf(Papers(1)), (Kinds{1, 2, 4, 7, 10, 11}));
  EXPECT_EQ(KindsOf(Papers(kPaperSourceFlatbed)), (Kinds{1, 2, 4, 7, 10, 15, 9}));
}

TEST_F(PaperSizes, GlassSizesFollowTheModel) {
  UseModel("plain");
  EXPECT_EQ(Papers(kPaperSourceFlatbed).back(), (std::vector<int>{9, 2160, 2970}));
  EXPECT_EQ(Papers(1)[3], (std::vector<int>{7, 2159, 2794}));  // Letter, in inches
  EXPECT_FLOAT_EQ(GetMaxScanWidthInch(), 216 / 25.4f);
  EXPECT_FLOAT_EQ(GetMaxScanLengthInch(), 297 / 25.4f);
  ResetModelState();
  ResetPaperSizeLists();
  DeleteFileW(twaintest::kIniPath);
  UseModel("a3");
  EXPECT_EQ(Papers(kPaperSourceFlatbed).back(), (std::vector<int>{9, 2972, 4321}));
  EXPECT_FLOAT_EQ(GetMaxScanWidthInch(), 11.7f);
  EXPECT_FLOAT_EQ(GetMaxScanLengthInch(), 17.01f);
}

TEST_F(PaperSizes, ListsAreBuiltOnceFromTheFlagsOfTheirFirstUse) {
  UseModel("plain");
  EXPECT_EQ(GetMaxSanSizeNum(1), 6);
  UseModel("a3");  // read later: the lists stay
  EXPECT_EQ(GetMaxSanSizeNum(1), 6);
}

TEST_F(PaperSizes, AnIndexOutsideAListReadsAsTheCustomArea) {
  UseModel("a6");
  for (int source : {0, 1, 4}) {
    const int max = GetMaxSanSizeNum(source);
    for (int index : {-1, max, max + 1, 1000000}) {
      SCOPED_TRACE(testing::Message() << "source " << source << " index " << index);
      _PaperInfo p{1, 1, 1, 1, 1};
      getPeperInfo(&p, source, index);
      EXPECT_EQ(p.kind, kPaperKindCustom);
      EXPECT_EQ(p.stringId, 1045u);
      EXPECT_FLOAT_EQ(p.width, 216);
      EXPECT_FLOAT_EQ(p.height, 297);
      EXPECT_EQ(getPaperSizeString(source, index), LoadStringById(1045));
    }
  }
}

// The feeder's size for a new setting is entry 0 in a metric country and entry 4 elsewhere: on
// a model with A6 those are A4 in millimetres and Letter in inches.
TEST_F(PaperSizes, MetricAndLetterCountriesFindTheirPaperInTheFeederList) {
  UseModel("a6");
  const struct {
    const char* country;
    int index;
    std::vector<int> paper;  // kind, width and height in tenths of a millimetre
    UINT unit;
  } cases[] = {{"49", 0, {1, 2100, 2970}, kPaperUnitMm}, {"1", 4, {7, 2159, 2794}, kPaperUnitInch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    ASSERT_TRUE(winplat::set_root_setting("Country", c.country));
    EXPECT_EQ(UseMetricUnits() ? 0 : 4, c.index);
    EXPECT_EQ(Papers(1).at(static_cast<size_t>(c.index)), c.paper);
    _PaperInfo p{};
    getPeperInfo(&p, 1, c.index);
    EXPECT_EQ(p.unit, c.unit);
  }
}

TEST_F(PaperSizes, TwainSizeCodesToInches) {
  struct Case {
    int code;
    float widthMm, heightMm;
  };
  const Case cases[] = {{2, 182, 257}, {7, 125, 176}, {10, 184, 267}, {15, 162, 229}, {16, 114, 162},
                        {29, 176, 250}, {39, 128, 182}, {52, 140, 216}, {1, 210, 297},  {3, 210, 297},
                        {0, 210, 297},  {-1, 210, 297}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PaperRectInch r{9, 9, 9, 9};
    GetPaperSizeById(c.code, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // Back to millimetres, within a hundredth.
    EXPECT_NEAR(r.right * 25.4, c.widthMm, 0.01);
    EXPECT_NEAR(r.bottom * 25.4, c.heightMm, 0.01);
  }
}

TEST_F(PaperSizes, ScanChoicesStartAtZero) {
  EXPECT_EQ(IsManualDuplex(), 0);
  EXPECT_EQ(GetSaveReserved(), 0);
  SetManualDuplex(1);
  SetSaveReserved(3);
  EXPECT_EQ(IsManualDuplex(), 1);
  EXPECT_EQ(GetSaveReserved(), 3);
}

}  // namespace
