// The colour library on a dense colour A4 page at 600 dpi (4,960 x 7,016 pixels, every pixel
// coloured: a photograph-like field with a little noise, blocks of flat graphics colour and runs
// of text), through GDIPrintCMSmain band by band (256-line bands, 2-bit screens as the driver
// asks by default), as time per pixel ("time/px" in seconds with an SI prefix: "14n" is 14 ns):
//  - page/threads:N: conversion and screening of the whole page, the bands shared among N threads
//    as the band workers share them (wall-clock time);
//  - convert and screen: the two halves of a call on one thread;
//  - straightforward: the conversion as a plain per-pixel loop (the library's reference
//    tetrahedral interpolation, then the curves), the peer of "convert".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmscore.h"
#include "recordbytes.h"
#include "summary_reporter.h"

EXTERN_C int WINAPI GDIPrintCMSmain(void* source, void* settings, void* calibrations, void* destination);

namespace {

constexpr WORD kWidth = 4960;
constexpr WORD kHeight = 7016;
constexpr WORD kBandHeight = 256;
constexpr int kBands = (kHeight + kBandHeight - 1) / kBandHeight;
constexpr double kPixels = double(kWidth) * kHeight;
constexpr size_t kLineBytes = size_t(kWidth) / 4;  // 2 bits a dot
const int kThreads[] = {1, 2, 4, 8};

DWORD PagePixel(int x, int y, std::mt19937& rng) {
  const int stripe = y / 512;
  if (stripe % 4 == 3 && (x / 620) % 2 == 0) {
    // Graphics: flat blocks of a few colours.
    static const DWORD kFlat[] = {0x01D02040u, 0x0120A0E0u, 0x01F0C010u, 0x01404040u};
    return kFlat[(x / 620 + y / 128) % 4];
  }
  if (stripe % 4 == 1 && (y % 64) < 40 && (x % 24) < 14) return 0x02101010u;  // text
  const int r = (x * 255 / kWidth + int(rng() % 5)) & 0xFF;
  const int g = (y * 255 / kHeight + int(rng() % 5)) & 0xFF;
  const int b = ((x + y) / 40 + int(rng() % 5)) & 0xFF;
  return DWORD(b) | DWORD(g) << 8 | DWORD(r) << 16;  // tag 0: image
}

const std::vector<DWORD>& Page() {
  static const std::vector<DWORD> page = [] {
    std::vector<DWORD> p(size_t(kWidth) * kHeight);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) p[size_t(y) * kWidth + x] = PagePixel(x, y, rng);
    return p;
  }();
  return page;
}

BYTE g_curves[1024];  // all zero: the library's own calibration

struct Band {
  CMSSrcInfoBlock src{};
  CMSSettingsBlock settings{};
  CMSCalibrationsBlock calibrations{};
  CMSDstInfoBlock dst{};
  // The blocks of band i as the render library fills them, writing into `out`.
  Band(int i, BYTE* out) {
    const WORD rows = WORD(std::min<int>(kBandHeight, kHeight - i * kBandHeight));
    src.CMSVersion = CMS_INTERFACE_VERSION;
    src.StructSize = CMS_SRC_INFO_SIZE;
    RecordSetAddress(src.ColorSrcData, Page().data() + size_t(i) * kBandHeight * kWidth);
    src.SrcDataSize = LONG(size_t(kWidth) * 4 * kBandHeight);
    src.InputDataY = WORD(i * kBandHeight);
    src.inWidth = kWidth;
    src.inHeight = rows;
    src.InputDataLineByte = kWidth * 4;
    src.Cformat = 0;
    settings.dwValue30 = 30;
    settings.CMSBitMode = 1;
    for (BYTE& s : settings.abPlaneSelector) s = 3;
    settings.bContrast = settings.bSaturation = settings.bBrightness = 3;
    RecordSetAddress(calibrations.abTrcBlock, g_curves);
    dst.StructSize = CMS_DST_INFO_SIZE;
    RecordSetAddress(dst.ColorDstData, out);
    dst.DstDataSize = LONG(kLineBytes * 4 * kBandHeight);
  }
};

void SetPerPixel(benchmark::State& state) {
  state.counters["time/px"] =
      benchmark::Counter(kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PageThroughLibrary(benchmark::State& state, int threads) {
  std::vector<std::vector<BYTE>> out(threads, std::vector<BYTE>(kLineBytes * 4 * kBandHeight));
  int failures = 0;
  for (auto _ : state) {
    std::vector<std::thread> workers;
    std::vector<int> failed(threads, 0);
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t, threads, &out, &failed] {
        for (int i = t; i < kBands; i += threads) {
          Band band(i, out[t].data());
          if (GDIPrintCMSmain(&band.src, &band.settings, &band.calibrations, &band.dst) != 0) ++failed[t];
        }
      });
    for (std::thread& w : workers) w.join();
    for (int f : failed) failures += f;
    benchmark::ClobberMemory();
  }
  if (failures) state.SkipWithError("a band failed");
  SetPerPixel(state);
}

struct WorkPlanes {
  std::vector<BYTE> plane[4];
  WorkPlanes() {
    for (auto& p : plane) p.resize(size_t(kWidth) * kBandHeight);
  }
};

void Convert(benchmark::State& state) {
  WorkPlanes w;
  std::vector<BYTE> out(kLineBytes * 4 * kBandHeight);
  for (auto _ : state)
    for (int i = 0; i < kBands; ++i) {
      Band band(i, out.data());
      CmsConvert(&band.src, &band.settings, &band.calibrations, w.plane[0].data(), w.plane[1].data(),
                 w.plane[2].data(), w.plane[3].data());
      benchmark::ClobberMemory();
    }
  SetPerPixel(state);
}

void Screen(benchmark::State& state) {
  WorkPlanes w;
  std::vector<BYTE> out(kLineBytes * 4 * kBandHeight);
  BYTE* planes[4] = {w.plane[0].data(), w.plane[1].data(), w.plane[2].data(), w.plane[3].data()};
  for (auto _ : state)
    for (int i = 0; i < kBands; ++i) {
      state.PauseTiming();
      Band band(i, out.data());
      CmsConvert(&band.src, &band.settings, &band.calibrations, planes[0], planes[1], planes[2], planes[3]);
      band.dst.OutputDataX = band.src.InputDataX;
      band.dst.OutputDataY = band.src.InputDataY;
      band.dst.outWidth = band.src.inWidth;
      band.dst.outHeight = band.src.inHeight;
      band.dst.OutputLineByte = WORD(kLineBytes);
      band.dst.OutputBitMode = band.settings.CMSBitMode;
      state.ResumeTiming();
      CmsHalftone(&band.src, &band.settings, planes, &band.dst);
      benchmark::ClobberMemory();
    }
  SetPerPixel(state);
}

// The conversion as a plain loop: per pixel the tag, the reference interpolation and the curves.
void Straightforward(benchmark::State& state) {
  WorkPlanes w;
  const uint8_t* calibration = cmsdata::kDefaultCalibration;
  CMSSettingsBlock settings{};
  settings.CMSBitMode = 1;
  const uint8_t* curves = CmsOutputCurves(&settings);
  const std::vector<DWORD>& page = Page();
  for (auto _ : state)
    for (int i = 0; i < kBands; ++i) {
      const int rows = std::min<int>(kBandHeight, kHeight - i * kBandHeight);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const DWORD px = page[(size_t(i) * kBandHeight + y) * kWidth + x];
          const int tag = int(px >> 24);
          BYTE ink[4] = {0, 0, 0, 0};
          if (tag != 0xFF)
            CmsTetraInterp(BYTE(px >> 16), BYTE(px >> 8), BYTE(px), CmsLookupTable(0, tag != 0), ink);
          for (int p = 0; p < 4; ++p)
            w.plane[p][size_t(y) * kWidth + x] = curves[256 * p + calibration[256 * p + ink[p]]];
        }
      benchmark::ClobberMemory();
    }
  SetPerPixel(state);
}

std::string PageName(int threads) { return "page/threads:" + std::to_string(threads); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Page();
  for (int threads : kThreads)
    benchmark::RegisterBenchmark(PageName(threads).c_str(),
                                 [threads](benchmark::State& s) { PageThroughLibrary(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("convert", Convert)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("screen", Screen)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("straightforward", Straightforward)->Unit(benchmark::kMillisecond);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ns = [](double seconds) { return seconds * 1e9 / kPixels; };
  std::printf("\nDense colour A4 page at 600 dpi (%d x %d), 2-bit screens, ns per pixel:\n", kWidth, kHeight);
  for (int threads : kThreads) {
    const double t = reporter.RealTime(PageName(threads));
    if (t > 0) std::printf("  page, %d thread(s): %6.2f ns/px  (%.0f ms a page)\n", threads, ns(t), t * 1e3);
  }
  const double convert = reporter.Time("convert"), screen = reporter.Time("screen"),
               plain = reporter.Time("straightforward");
  if (convert > 0 && screen > 0)
    std::printf("  convert %.2f + screen %.2f = %.2f ns/px on one thread\n", ns(convert), ns(screen),
                ns(convert + screen));
  if (convert > 0 && plain > 0)
    std::printf("  straightforward per-pixel conversion %.2f ns/px: %.2fx the time of convert\n", ns(plain),
                plain / convert);
  return 0;
}
