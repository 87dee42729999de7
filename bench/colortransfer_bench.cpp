// The built-in colour transfer on one band across an A4 page at 600 dpi (4,960 x 64 pixels), as
// time per pixel ("time/px" in seconds with an SI prefix: "1.5n" is 1.5 ns), on two kinds of
// content: "flat" (runs of paper, text black and a few fill colours, as most pages are), "photo" (a
// smooth picture: colours that change a little from pixel to pixel) and "noise" (a new random
// 24-bit colour at every pixel, the worst case for the saturation cache). The saturation boost runs
// twice: through the colour cache and, as the reference, computing the boost for every colour (the
// state with no cache blocks).
#include "../render/raster/colortransfer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr WORD kWidth = 4960;
constexpr WORD kRows = 64;
constexpr size_t kPixels = size_t(kWidth) * kRows;

std::vector<DWORD> FlatBand() {
  std::mt19937 rng(1);
  std::vector<DWORD> palette = {0xFFFFFFFFu, 0x00000000u, 0x00FF0000u, 0x000000FFu, 0x0000A050u, 0x00C8C8C8u};
  for (int i = 0; i < 26; ++i) palette.push_back(rng() & 0x00FFFFFFu);
  std::vector<DWORD> band(kPixels);
  for (size_t i = 0; i < kPixels;) {
    const DWORD colour = rng() % 2 ? 0xFFFFFFFFu : palette[rng() % palette.size()];
    for (size_t run = 1 + rng() % 200; run && i < kPixels; --run) band[i++] = colour;
  }
  return band;
}

std::vector<DWORD> PhotoBand() {
  std::mt19937 rng(2);
  std::vector<DWORD> band(kPixels);
  for (size_t y = 0; y < kRows; ++y)
    for (size_t x = 0; x < kWidth; ++x) {
      const DWORD red = DWORD(x * 255 / kWidth), green = DWORD(128 + y), blue = DWORD((x / 40 + y) & 0xFF);
      band[y * kWidth + x] = red << 16 | (green + rng() % 3) << 8 | blue;
    }
  return band;
}

std::vector<DWORD> NoiseBand() {
  std::mt19937 rng(3);
  std::vector<DWORD> band(kPixels);
  for (DWORD& p : band) p = rng() & 0x00FFFFFFu;
  return band;
}

const char* const kContent[] = {"flat", "photo", "noise"};

const std::vector<DWORD>& Band(int content) {
  static const std::vector<DWORD> bands[] = {FlatBand(), PhotoBand(), NoiseBand()};
  return bands[content];
}

enum Setup { kPlain, kGains, kSaturation, kSaturationNoCache, kGrey };

void Run(benchmark::State& state, Setup setup) {
  const std::vector<DWORD>& band = Band(static_cast<int>(state.range(0)));
  std::vector<BYTE> ink(kPixels * 4);
  ColorTransferState cs{};
  PageInfo page{};
  page.wBrightness = page.wContrast = page.wSaturation = 50;
  page.awChannelGain[0] = page.awChannelGain[1] = page.awChannelGain[2] = 50;
  if (setup == kGains) page.awChannelGain[0] = 60, page.wContrast = 55;
  if (setup == kSaturation || setup == kSaturationNoCache) page.wSaturation = 70;
  ColorPageSetup(&cs, page, setup == kGrey);
  SelectColorTransfer(&cs, COLOR_TRANSFER_ADJUSTED, setup == kGrey);
  if (setup == kSaturationNoCache) ColorCacheCtrl(&cs, 3, 0), cs.bCacheEnabled = 1;
  for (auto _ : state) {
    ColorTransferBand(&cs, band.data(), ink.data(), kWidth, kRows);
    benchmark::DoNotOptimize(ink.data());
    benchmark::ClobberMemory();
  }
  // Seconds per pixel, printed with an SI prefix ("1.5n" is 1.5 ns).
  state.counters["time/px"] =
      benchmark::Counter(double(kPixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(kContent[state.range(0)]);
  ColorCacheCtrl(&cs, 3, 0);
}

void BM_Plain(benchmark::State& s) { Run(s, kPlain); }
void BM_Gains(benchmark::State& s) { Run(s, kGains); }
void BM_SaturationCached(benchmark::State& s) { Run(s, kSaturation); }
void BM_SaturationComputed(benchmark::State& s) { Run(s, kSaturationNoCache); }
void BM_GreyJob(benchmark::State& s) { Run(s, kGrey); }

BENCHMARK(BM_Plain)->DenseRange(0, 2);
BENCHMARK(BM_Gains)->DenseRange(0, 2);
BENCHMARK(BM_SaturationCached)->DenseRange(0, 2);
BENCHMARK(BM_SaturationComputed)->DenseRange(0, 2);
BENCHMARK(BM_GreyJob)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
