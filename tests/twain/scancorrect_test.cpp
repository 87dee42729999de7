// The OpenCV page corrections: deskew and crop on pages of known geometry, refused descriptors,
// OpenCV failing inside a call, and the diagnostic log.
#include <windows.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "imgeffect.h"
#include "scancorrect.h"
#include "scancorrect_cv.h"
#include "testpages.h"

namespace {

using namespace testpages;

IMGInFO InfoOf(const Page& p, int lineBytes = 0) {
  const int L = lineBytes ? lineBytes : p.w * p.channels;
  return {p.h, p.w, static_cast<uint8_t>(p.channels), L, static_cast<uint8_t>(8 * p.channels), p.h * L, 0, 0, 150};
}

// The page's rows spread to lineBytes bytes each, the padding filled with pad.
Bytes Padded(const Page& p, int lineBytes, BYTE pad) {
  Bytes out(static_cast<size_t>(lineBytes) * p.h, pad);
  const size_t row = static_cast<size_t>(p.w) * p.channels;
  for (int y = 0; y < p.h; ++y) memcpy(&out[static_cast<size_t>(y) * lineBytes], &p.px[y * row], row);
  return out;
}

// Each test runs on a machine of its own, whose temporary folder takes the log.
class OpenCvCorrection : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;
};

// ---- deskew ----------------------------------------------------------------------------------

struct SkewCase {
  int dpi, channels;
  double deg;
};

class OpenCvDeskewing : public ::testing::TestWithParam<SkewCase> {
 protected:
  winplat::FreshRoot root_;
};

TEST_P(OpenCvDeskewing, StraightensWithinOneDegree) {
  const SkewCase c = GetParam();
  const Page skewed = Turned(TextPage(c.dpi, c.channels), c.deg);
  ASSERT_NEAR(MeasuredSkew(skewed), c.deg, 0.3);
  const IMGInFO info = InfoOf(skewed);
  Page out{skewed.w, skewed.h, skewed.channels, Bytes(skewed.px.size(), 0xCD)};
  int angle = 1000;
  ASSERT_EQ(scanDeskew(skewed.px.data(), &info, out.px.data(), &angle), 0);
  EXPECT_LT(std::abs(MeasuredSkew(out)), 1.0);
  EXPECT_LE(std::abs(std::abs(angle) - std::abs(c.deg)), 1.5) << angle;
  // The corners the turned page no longer covers are white in every channel.
  EXPECT_TRUE(std::all_of(out.at(0, 0), out.at(0, 0) + out.channels, [](BYTE v) { return v == 255; }));
  EXPECT_TRUE(std::all_of(out.at(out.h - 1, out.w - 1), out.at(out.h - 1, out.w - 1) + out.channels,
                          [](BYTE v) { return v == 255; }));
}

INSTANTIATE_TEST_SUITE_P(Angles, OpenCvDeskewing,
                         ::testing::Values(SkewCase{150, 1, -14.5}, SkewCase{150, 1, -9}, SkewCase{150, 1, -4},
                                           SkewCase{150, 1, -1.5}, SkewCase{150, 1, 1.5}, SkewCase{150, 1, 4},
                                           SkewCase{150, 1, 9}, SkewCase{150, 1, 14.5}, SkewCase{150, 1, 19},
                                           SkewCase{150, 3, -9}, SkewCase{150, 3, 4}, SkewCase{300, 1, -4},
                                           SkewCase{300, 3, 14.5}));

TEST_F(OpenCvCorrection, PagesItCannotStraightenAreLeftAlone) {
  struct {
    const char* name;
    Page page;
    int result;
  } cases[] = {
      {"25 degrees", Turned(TextPage(150, 1), 25), kScanDeskewTooSkewed},
      {"blank", White(600, 800, 3), kScanDeskewNoLine},
      {"one grey without edges", Page{300, 400, 1, Bytes(300 * 400, 128)}, kScanDeskewNoLine},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IMGInFO info = InfoOf(c.page);
    Bytes out(c.page.px.size(), 0xCD);
    int angle = 1000;
    EXPECT_EQ(scanDeskew(c.page.px.data(), &info, out.data(), &angle), c.result);
    EXPECT_EQ(angle, 1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE v) { return v == 0xCD; }));
  }
}

TEST_F(OpenCvCorrection, PaddedRowsAreReadAndWrittenAtTheirStride) {
  const Page skewed = Turned(TextPage(150, 3), 4);
  const int L = skewed.w * 3 + 5;
  const Bytes in = Padded(skewed, L, 0);  // black padding would be ink if it reached the matrix
  const IMGInFO info = InfoOf(skewed, L);
  Bytes out(in.size(), 0xCD);
  int angle = 0;
  ASSERT_EQ(scanDeskew(in.data(), &info, out.data(), &angle), 0);
  Page straight{skewed.w, skewed.h, 3, Bytes(skewed.px.size())};
  const size_t row = static_cast<size_t>(skewed.w) * 3;
  for (int y = 0; y < skewed.h; ++y) {
    memcpy(&straight.px[y * row], &out[static_cast<size_t>(y) * L], row);
    ASSERT_EQ(out[static_cast<size_t>(y) * L + row], 0xCD) << "padding of row " << y;
  }
  EXPECT_LT(std::abs(MeasuredSkew(straight)), 1.0);
}

// The vote reads the detector's lines strongest first, and folds both directions of a page's
// lines onto one skew whose sign turns the page back.
TEST(OpenCvSkewVote, ReadsTheStrongestLinesFirst) {
  cv::Mat img(400, 400, CV_8UC1, cv::Scalar(0));
  cv::line(img, {20, 100}, {380, 100}, cv::Scalar(255));  // long, horizontal
  cv::line(img, {100, 150}, {100, 300}, cv::Scalar(255));  // shorter, vertical
  std::vector<cv::Vec2f> lines;
  cv::HoughLines(img, lines, 1, CV_PI / 180, 100, 0, 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NEAR(lines[0][1], CV_PI / 2, 1e-3);  // the long line comes first
  EXPECT_NEAR(voteSkewAngle(lines), 0.0, 1e-5);

  const double deg = 5 * CV_PI / 180;
  // A horizontal line turned 5 degrees clockwise as seen (its normal at 95 degrees) and its
  // vertical partner (normal at 5 degrees) both vote +5; rotateImage by +5 turns the page back.
  EXPECT_NEAR(voteSkewAngle({{100.f, static_cast<float>(CV_PI / 2 + deg)}, {50.f, static_cast<float>(deg)}}), 5.0,
              0.4);
  EXPECT_EQ(voteSkewAngle({}), -90.0);  // no bin qualifies: outside any deskew
}

// ---- crop ------------------------------------------------------------------------------------

TEST_F(OpenCvCorrection, CropHoldsTheWholeCardWithASmallMargin) {
  struct {
    int dpi, channels, top, left;
  } cases[] = {{150, 1, 300, 200}, {150, 3, 60, 60}, {300, 1, 900, 700}, {300, 3, 0, 0}, {150, 1, 0, 500},
               {150, 3, 1754 - 319, 1240 - 506}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.channels << " channels at " << c.top << "," << c.left);
    Page page = White(210 * c.dpi * 10 / 254, 297 * c.dpi * 10 / 254, c.channels);
    PutCard(page, c.dpi, c.top, c.left);
    const int cardW = 856 * c.dpi / 254, cardH = 540 * c.dpi / 254;
    const int bottom = std::min(c.top + cardH, page.h), right = std::min(c.left + cardW, page.w);
    const IMGInFO info = InfoOf(page);
    CropImageInfo crop{};
    crop.cropImgChannels = static_cast<uint8_t>(c.channels);
    ASSERT_EQ(getScanCropSize(page.px.data(), &info, &crop), 0);
    EXPECT_LE(crop.cropStartCols, c.left);
    EXPECT_LE(crop.cropStartRows, c.top);
    EXPECT_GE(crop.cropStartCols, c.left - 20);
    EXPECT_GE(crop.cropStartRows, c.top - 20);
    EXPECT_GE(crop.cropStartCols + crop.cropImgWidth, right);
    EXPECT_GE(crop.cropStartRows + crop.cropImgHeight, bottom);
    EXPECT_LE(crop.cropStartCols + crop.cropImgWidth, std::min(right + 20, page.w));
    EXPECT_LE(crop.cropStartRows + crop.cropImgHeight, std::min(bottom + 20, page.h));
    EXPECT_EQ(crop.cropImgLineByte, crop.cropImgWidth * c.channels);
    EXPECT_EQ(crop.cropImgByteSize, crop.cropImgLineByte * crop.cropImgHeight);

    // The copy, from rows padded beyond their pixels, holds packed rows of the rectangle.
    const int L = page.w * c.channels + 3;
    const Bytes padded = Padded(page, L, 0);
    const IMGInFO paddedInfo = InfoOf(page, L);
    Bytes out(static_cast<size_t>(crop.cropImgByteSize) + 16, 0xCD);
    ASSERT_EQ(getScanCropImage(padded.data(), &paddedInfo, &crop, out.data()), 0);
    for (int y = 0; y < crop.cropImgHeight; y += 7)
      ASSERT_EQ(0, memcmp(&out[static_cast<size_t>(y) * crop.cropImgLineByte],
                          page.at(crop.cropStartRows + y, crop.cropStartCols), crop.cropImgLineByte))
          << "row " << y;
    EXPECT_EQ(DarkCount(Bytes(out.begin(), out.begin() + crop.cropImgByteSize), c.channels),
              DarkCount(page.px, c.channels));
    EXPECT_TRUE(std::all_of(out.end() - 16, out.end(), [](BYTE v) { return v == 0xCD; }));
  }
}

TEST_F(OpenCvCorrection, ABlankPageCropsToTheWholePage) {
  const Page page = White(333, 251, 3);
  const IMGInFO info = InfoOf(page);
  CropImageInfo crop{};
  crop.cropImgChannels = 3;
  ASSERT_EQ(getScanCropSize(page.px.data(), &info, &crop), 0);
  EXPECT_EQ(crop.cropStartCols, 0);
  EXPECT_EQ(crop.cropStartRows, 0);
  EXPECT_EQ(crop.cropImgWidth, 333);
  EXPECT_EQ(crop.cropImgHeight, 251);
  EXPECT_EQ(crop.cropImgByteSize, 333 * 251 * 3);
}

// ---- refused input ---------------------------------------------------------------------------

TEST_F(OpenCvCorrection, RefusedDescriptorsTouchNothing) {
  Page page = White(120, 90, 3);
  PutCard(page, 75, 10, 10);
  const IMGInFO good = InfoOf(page);
  CropImageInfo goodCrop{};
  goodCrop.cropImgChannels = 3;
  ASSERT_EQ(getScanCropSize(page.px.data(), &good, &goodCrop), 0);
  auto with = [&](auto change) {
    IMGInFO i = good;
    change(i);
    return i;
  };
  auto cropWith = [&](auto change) {
    CropImageInfo c = goodCrop;
    change(c);
    return c;
  };
  struct Case {
    const char* name;
    bool nullPixels;
    IMGInFO info;
    CropImageInfo crop;
    int result;        // of all four (crop record cases: of getScanCropImage)
    bool cropOnly = false;
  } cases[] = {
      {"null pixels", true, good, goodCrop, kScanCorrectNoPixels},
      {"zero height", false, with([](IMGInFO& i) { i.inputDataHeight = 0, i.inputDataByteSize = 0; }), goodCrop,
       kScanCorrectBadSize},
      {"negative width", false, with([](IMGInFO& i) { i.inputDataWidth = -120; }), goodCrop, kScanCorrectBadSize},
      {"negative height and line bytes", false,
       with([](IMGInFO& i) { i.inputDataHeight = -90, i.inputDataLineByte = -360; }), goodCrop, kScanCorrectBadSize},
      {"line bytes too small", false,
       with([](IMGInFO& i) { i.inputDataLineByte = 359, i.inputDataByteSize = 90 * 359; }), goodCrop,
       kScanCorrectBadSize},
      {"one-bit rows", false,
       with([](IMGInFO& i) { i.inputDataChannels = 1, i.inputDataDepth = 1, i.inputDataLineByte = 15,
                             i.inputDataByteSize = 90 * 15; }),
       goodCrop, kScanCorrectBadSize},
      {"byte size one short", false, with([](IMGInFO& i) { --i.inputDataByteSize; }), goodCrop, kScanCorrectBadSize},
      {"product beyond 32 bits", false,
       with([](IMGInFO& i) { i.inputDataHeight = 65537, i.inputDataLineByte = 65536, i.inputDataByteSize = 65536; }),
       goodCrop,
       kScanCorrectBadSize},
      {"four channels", false,
       with([](IMGInFO& i) { i.inputDataChannels = 4, i.inputDataLineByte = 360, i.inputDataWidth = 90; }), goodCrop,
       kScanCorrectBadChannels},
      {"crop of other channels", false, good, cropWith([](CropImageInfo& c) { c.cropImgChannels = 1; }),
       kScanCorrectBadChannels, true},
      {"crop past the right edge", false, good, cropWith([](CropImageInfo& c) { c.cropStartCols = 121 - c.cropImgWidth; }),
       kScanCorrectBadSize, true},
      {"crop above the page", false, good, cropWith([](CropImageInfo& c) { c.cropStartRows = -1; }),
       kScanCorrectBadSize, true},
      {"crop size larger than its rectangle", false, good, cropWith([](CropImageInfo& c) { c.cropImgByteSize += 3; }),
       kScanCorrectBadSize, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BYTE* px = c.nullPixels ? nullptr : page.px.data();
    Bytes out(page.px.size() + 64, 0xCD);
    auto untouched = [&] { return std::all_of(out.begin(), out.end(), [](BYTE v) { return v == 0xCD; }); };
    EXPECT_EQ(getScanCropImage(px, &c.info, &c.crop, out.data()), c.result);
    EXPECT_TRUE(untouched());
    if (c.cropOnly) continue;
    CropImageInfo crop = goodCrop;
    crop.cropImgWidth = -7;
    EXPECT_EQ(getScanCropSize(px, &c.info, &crop), c.result);
    EXPECT_EQ(crop.cropImgWidth, -7);
    int angle = 1000;
    EXPECT_EQ(scanDeskew(px, &c.info, out.data(), &angle), c.result);
    EXPECT_EQ(angle, 1000);
    EXPECT_TRUE(untouched());
  }
}

// An allocator that fails on the n-th matrix allocation of this thread.
class FailingAllocator : public cv::MatAllocator {
 public:
  explicit FailingAllocator(int failAt) : left_(failAt) {}
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                         cv::UMatUsageFlags usage) const override {
    if (--left_ == 0) throw std::bad_alloc();
    return std_->allocate(dims, sizes, type, data, step, flags, usage);
  }
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    return std_->allocate(data, flags, usage);
  }
  void deallocate(cv::UMatData* data) const override { std_->deallocate(data); }
  bool exhausted() const { return left_ <= 0; }

 private:
  mutable int left_;
  cv::MatAllocator* std_ = cv::Mat::getStdAllocator();
};

TEST_F(OpenCvCorrection, AnAllocationFailingInsideOpenCvIsReportedAndTouchesNothing) {
  const Page page = Turned(TextPage(75, 3), 5);
  const IMGInFO info = InfoOf(page);
  CropImageInfo crop{};
  crop.cropImgChannels = 3;
  ASSERT_EQ(getScanCropSize(page.px.data(), &info, &crop), 0);
  const std::function<int(BYTE*, int*)> entries[] = {
      [&](BYTE*, int*) {
        CropImageInfo c = crop;
        return getScanCropSize(page.px.data(), &info, &c);
      },
      [&](BYTE* out, int*) { return getScanCropImage(page.px.data(), &info, &crop, out); },
      [&](BYTE* out, int* angle) { return scanDeskew(page.px.data(), &info, out, angle); },
  };
  // The n-th allocation fails: the page's own matrix first, then intermediate ones.
  for (size_t e = 0; e < std::size(entries); ++e)
    for (int n : {1, 2, 3, 5, 8, 13, 21}) {
      SCOPED_TRACE(testing::Message() << "entry " << e << ", allocation " << n);
      Bytes out(page.px.size(), 0xCD);
      int angle = 1000;
      FailingAllocator failing(n);
      cv::MatAllocator* const previous = cv::Mat::getDefaultAllocator();
      cv::Mat::setDefaultAllocator(&failing);
      const int result = entries[e](out.data(), &angle);
      cv::Mat::setDefaultAllocator(previous);
      if (!failing.exhausted()) {
        EXPECT_EQ(result, 0);
        continue;
      }
      EXPECT_EQ(result, kScanCorrectFailed);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE v) { return v == 0xCD; }));
      EXPECT_EQ(angle, 1000);
    }
}

// ---- log -------------------------------------------------------------------------------------

TEST_F(OpenCvCorrection, StepsAreLoggedInTheTemporaryFolder) {
  const Page page = White(200, 100, 1);
  IMGInFO info = InfoOf(page);
  --info.inputDataByteSize;
  CropImageInfo crop{};
  crop.cropImgChannels = 1;
  EXPECT_EQ(getScanCropSize(page.px.data(), &info, &crop), kScanCorrectBadSize);
  ++info.inputDataByteSize;
  EXPECT_EQ(getScanCropSize(page.px.data(), &info, &crop), 0);
  WCHAR temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::ifstream f(root_.host(winplat::to_utf8(std::u16string(temp) + u"scanlld_debug.log").substr(3)));
  std::stringstream text;
  text << f.rdbuf();
  const std::string log = text.str();
  const std::string lines[] = {
      "---->判断裁剪大小启动***********************************\n",
      "---->警告inputDataHeight*inputDataLineByte != inputDataByteSize ！！！请检查输入信息\n",
      "---->判断裁剪大小启动***********************************\n", "---->memcpy函数开始\n", "---->memcpy函数结束\n"};
  size_t at = 0;
  for (const std::string& line : lines) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << log;
  }
  // Each line starts with the local time: "2026-12-15  22:10:05 ---->".
  ASSERT_GE(log.size(), 26u);
  EXPECT_EQ(log.substr(4, 1) + log.substr(7, 1) + log.substr(10, 2) + log.substr(14, 1), "--  :");
}

}  // namespace
