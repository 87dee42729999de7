// Page corrections on one A4 colour page at 300 dpi (2,480 x 3,508) turned 3.5 degrees, with text
// over most of the page, on one core: (a) the scan source's OpenCV path through its entry points
// (deskew, then crop size and crop image of the straightened page); (b) the same OpenCV operations
// called bare on a matrix over the page, without descriptors, copies or log; (c) a textbook OpenCV
// correction (Otsu threshold, minAreaRect of the dark pixels, warpAffine, bounding-box crop);
// (d) the built-in routines (grey, auto_deskew, normal_rotate, auto_crop). After the runs it
// prints milliseconds per page, each path's residual skew, and the ratios a / b and x / c.
#include <windows.h>
#include <winplat/testing.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/twain/testpages.h"
#include "imgeffect.h"
#include "scancorrect.h"
#include "scancorrect_cv.h"
#include "summary_reporter.h"

namespace {

using testpages::Bytes;
using testpages::Page;

constexpr int kDpi = 300;
constexpr double kSkew = 3.5;
constexpr double kMeasureUpTo = 6;  // degrees the residual measure allows for

// Rows kept clear of text either side of the centre line: just enough for the measure.
int ClearRows(int width) { return static_cast<int>(width / 2 * std::tan(kMeasureUpTo * M_PI / 180)) + 40; }

const Page& SkewedPage() {
  static const Page page = [] {
    const Page straight = testpages::TextPage(kDpi, 3, ClearRows(2480));
    return testpages::Turned(straight, kSkew);
  }();
  return page;
}

double Residual(const Page& straightened) { return testpages::MeasuredSkew(straightened, kMeasureUpTo, ClearRows(straightened.w)); }

// ---- (a) the entry points ---------------------------------------------------------------------

struct Result {
  Page deskewed;  // before the crop, where the residual is measured
  Bytes cropped;
};

void OurPath(const Page& in, Result* r) {
  const IMGInFO info = {in.h, in.w, 3, in.w * 3, 24, in.h * in.w * 3, 0, 0, kDpi};
  r->deskewed.w = in.w, r->deskewed.h = in.h, r->deskewed.channels = 3;
  r->deskewed.px.resize(in.px.size());
  int angle = 0;
  if (scanDeskew(in.px.data(), &info, r->deskewed.px.data(), &angle) != 0) r->deskewed.px = in.px;
  CropImageInfo crop{};
  crop.cropImgChannels = 3;
  if (getScanCropSize(r->deskewed.px.data(), &info, &crop) != 0) return;
  r->cropped.resize(static_cast<size_t>(crop.cropImgByteSize));
  getScanCropImage(r->deskewed.px.data(), &info, &crop, r->cropped.data());
}

// ---- (b) the same operations, bare ------------------------------------------------------------

double BareHough(const cv::Mat& gradient, int k) {
  cv::Mat binary;
  cv::threshold(gradient, binary, 120, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::erode(binary, binary, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
  std::vector<cv::Vec2f> lines;
  cv::HoughLines(binary, lines, 1, CV_PI / 180, 100, 0, 0);
  return lines.empty() ? -1.0 : voteSkewAngle(lines);
}

void BarePath(const Page& in, Result* r) {
  const cv::Mat page(in.h, in.w, CV_8UC3, const_cast<BYTE*>(in.px.data()));
  r->deskewed.w = in.w, r->deskewed.h = in.h, r->deskewed.channels = 3;
  r->deskewed.px.resize(in.px.size());
  cv::Mat straight(in.h, in.w, CV_8UC3, r->deskewed.px.data());
  cv::Mat gray, gx, gy, gradient;
  cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
  cv::GaussianBlur(gray, gray, cv::Size(3, 3), 2.0, 2.0);
  cv::Sobel(gray, gx, -1, 1, 0, 3);
  cv::Sobel(gray, gy, -1, 0, 1, 3);
  cv::convertScaleAbs(gx, gx);
  cv::convertScaleAbs(gy, gy);
  cv::addWeighted(gx, 0.5, gy, 0.5, 0, gradient);
  double a = BareHough(gradient, 1);
  if (a == -1.0 || a > 20 || a < -20) a = BareHough(gradient, 3);
  if (a != -1.0 && a <= 20 && a >= -20) {
    rotateImage(page, a, &straight);  // into deskewed
  } else {
    page.copyTo(straight);
  }
  const cv::Rect rc = findContentRect(straight);
  const cv::Mat cropped = straight(rc).clone();
  r->cropped.assign(cropped.data, cropped.data + cropped.total() * cropped.elemSize());
}

// ---- (c) the textbook correction --------------------------------------------------------------

void TextbookPath(const Page& in, Result* r) {
  r->deskewed.w = in.w, r->deskewed.h = in.h, r->deskewed.channels = 3;
  r->deskewed.px.resize(in.px.size());
  const cv::Mat page(in.h, in.w, CV_8UC3, const_cast<BYTE*>(in.px.data()));
  cv::Mat gray, dark;
  cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
  cv::threshold(gray, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  std::vector<cv::Point> points;
  cv::findNonZero(dark, points);
  cv::RotatedRect box = cv::minAreaRect(points);
  double angle = box.angle;  // (0, 90] in OpenCV 4
  if (angle > 45) angle -= 90;
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(in.w * 0.5f, in.h * 0.5f), angle, 1.0);
  cv::Mat out(in.h, in.w, CV_8UC3, r->deskewed.px.data());
  cv::warpAffine(page, out, m, page.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
  cv::cvtColor(out, gray, cv::COLOR_RGB2GRAY);
  cv::threshold(gray, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  cv::findNonZero(dark, points);
  const cv::Mat cropped = out(cv::boundingRect(points)).clone();
  r->cropped.assign(cropped.data, cropped.data + cropped.total() * cropped.elemSize());
}

// ---- (d) the built-in routines ----------------------------------------------------------------

void BuiltInPath(const Page& in, Result* r) {
  Bytes gray(static_cast<size_t>(in.w) * in.h);
  RgbToGray(in.px.data(), gray.data(), in.w, in.h);
  const float angle = auto_deskew(gray.data(), in.w, in.h, 2, kDpi);
  ImgProcParam prm{2, kDpi, in.w, in.h, 0, 0, angle};
  r->deskewed = {in.w, in.h, 3, angle != 0.0f ? normal_rotate(in.px.data(), &prm) : in.px};
  r->cropped.assign(r->deskewed.px.size(), 0);
  if (auto_crop(r->deskewed.px.data(), r->cropped.data(), &prm))
    r->cropped.resize(static_cast<size_t>(prm.newImageWidth) * prm.newImageHeight * 3);
}

struct Path {
  const char* name;
  void (*run)(const Page&, Result*);
};
const Path kPaths[] = {{"a_entry_points", OurPath},
                       {"b_bare_opencv", BarePath},
                       {"c_textbook_opencv", TextbookPath},
                       {"d_built_in", BuiltInPath}};

}  // namespace

int main(int argc, char** argv) {
  // A page takes about a second: several repetitions in random order keep a busy machine's drift
  // out of the ratios (the means are compared). Arguments given later override these.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5", interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, interleave});
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  cv::setNumThreads(1);  // one core
  winplat::FreshRoot root;  // the log goes to this machine's temporary folder
  const Page& page = SkewedPage();
  std::printf("page %d x %d, colour, turned %.1f degrees; measured skew %.2f\n", page.w, page.h, kSkew,
              Residual(page));

  double residual[std::size(kPaths)] = {};
  for (size_t i = 0; i < std::size(kPaths); ++i) {
    const Path* path = &kPaths[i];
    Result once;
    path->run(page, &once);
    residual[i] = Residual(once.deskewed);
    benchmark::RegisterBenchmark(path->name, [path, &page](benchmark::State& st) {
      Result r;
      for (auto _ : st) {
        path->run(page, &r);
        benchmark::DoNotOptimize(r.cropped.data());
      }
    })->Unit(benchmark::kMillisecond);
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double textbook = reporter.Time(kPaths[2].name);
  std::printf("\n%-20s %12s %10s %12s\n", "path", "ms/page", "residual", "x textbook");
  for (size_t i = 0; i < std::size(kPaths); ++i) {
    const double t = reporter.Time(kPaths[i].name);
    if (t <= 0) continue;  // filtered out
    std::printf("%-20s %12.1f %9.2f%c %11.2fx\n", kPaths[i].name, t * 1e3, residual[i], 'd',
                textbook > 0 ? t / textbook : 0.0);
  }
  const double a = reporter.Time(kPaths[0].name), b = reporter.Time(kPaths[1].name);
  if (a > 0 && b > 0)
    std::printf("\n(a) / (b) = %.3f (target at most 1.15); (a) %.0f ms per page (target under 1000 ms)\n", a / b,
                a * 1e3);
  benchmark::Shutdown();
  return 0;
}
