// gdi32's raster on bitmaps: BitBlt SRCCOPY and a ternary operation with a pattern brush of a
// 1,000 x 1,000 32-bit DIB section, StretchBlt of a photo-sized bitmap by 1.7 and a polygon fill,
// in megapixels per second, against memcpy of the same bytes in the same run (the floor for a
// copy). After the runs it prints each one's rate and its ratio to memcpy.
#include <windows.h>

#include "summary_reporter.h"

#include <benchmark/benchmark.h>
#include <bitmappng.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1000;
constexpr int kPhotoW = 1600, kPhotoH = 1200;
constexpr double kStretch = 1.7;

// A canvas of random colours, like a photo's.
struct Section : bitmappng::Canvas {
  Section(int w, int h) : Canvas(w, h) {
    std::mt19937 rng(static_cast<unsigned>(w * 31 + h));
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) bits()[i] = rng() & 0xFFFFFF;
  }
};

void SetRate(benchmark::State& state, double pixels) {
  state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(static_cast<size_t>(kSide) * kSide, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kSide) * kSide);
}

void BM_BitBltSrcCopy(benchmark::State& state) {
  Section src(kSide, kSide), dst(kSide, kSide);
  for (auto _ : state) BitBlt(dst.dc(), 0, 0, kSide, kSide, src.dc(), 0, 0, SRCCOPY);
  SetRate(state, double(kSide) * kSide);
}

// PSDPxax (0xB8): the pattern where the source is set, the target elsewhere; with a hatch brush.
void BM_BitBltRop3Pattern(benchmark::State& state) {
  Section src(kSide, kSide), dst(kSide, kSide);
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 30, 60));
  SelectObject(dst.dc(), brush);
  for (auto _ : state) BitBlt(dst.dc(), 0, 0, kSide, kSide, src.dc(), 0, 0, 0x00B8074A);
  SelectObject(dst.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  SetRate(state, double(kSide) * kSide);
}

void BM_StretchBlt17(benchmark::State& state) {
  const int w = static_cast<int>(kPhotoW * kStretch), h = static_cast<int>(kPhotoH * kStretch);
  Section src(kPhotoW, kPhotoH), dst(w, h);
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  for (auto _ : state) StretchBlt(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, kPhotoW, kPhotoH, SRCCOPY);
  SetRate(state, double(w) * h);  // pixels written
}

void BM_PolygonFill(benchmark::State& state) {
  Section dst(kSide, kSide);
  // A star of 9 points over most of the bitmap, filled in WINDING mode.
  POINT pts[9];
  for (int i = 0; i < 9; ++i) {
    const double a = i * 4 * 3.14159265358979 / 9;
    pts[i] = POINT{static_cast<LONG>(500 + 480 * std::sin(a)), static_cast<LONG>(500 - 480 * std::cos(a))};
  }
  HBRUSH brush = CreateSolidBrush(RGB(10, 120, 240));
  SelectObject(dst.dc(), brush);
  SelectObject(dst.dc(), GetStockObject(NULL_PEN));
  SetPolyFillMode(dst.dc(), WINDING);
  for (auto _ : state) Polygon(dst.dc(), pts, 9);
  SelectObject(dst.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  SetRate(state, double(kSide) * kSide);  // the bitmap's pixels, as the copies count them
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBltSrcCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBltRop3Pattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchBlt17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonFill)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Time("BM_Memcpy");
  if (copy <= 0) return 0;
  const double side = double(kSide) * kSide;
  const double stretched = double(int(kPhotoW * kStretch)) * int(kPhotoH * kStretch);
  struct Row {
    const char* name;
    const char* what;
    double pixels;
  } rows[] = {{"BM_BitBltSrcCopy", "BitBlt SRCCOPY 1000x1000x32", side},
              {"BM_BitBltRop3Pattern", "BitBlt ROP3 0xB8 with a hatch brush", side},
              {"BM_StretchBlt17", "StretchBlt 1600x1200 by 1.7", stretched},
              {"BM_PolygonFill", "Polygon fill of a 1000x1000 star", side}};
  std::printf("\n%-40s %12s %14s\n", "", "Mpx/s", "memcpy / this");
  std::printf("%-40s %12.1f %14s\n", "memcpy of 1000x1000x32", side / copy / 1e6, "1.00");
  for (const Row& r : rows) {
    const double t = reporter.Time(r.name);
    if (t <= 0) continue;
    // Time per pixel of this against memcpy's time per pixel of the same bytes.
    std::printf("%-40s %12.1f %14.2f\n", r.what, r.pixels / t / 1e6, (t / r.pixels) / (copy / side));
  }
  return 0;
}
