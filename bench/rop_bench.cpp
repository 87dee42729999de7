// The raster-operation kernels on one band row across an A4 page at 600 dpi (4,960 pixels), each
// against the textbook form of the same operation on the same data: one loop for every code that
// decides per pixel (a switch on the mix mode; the sum of the ROP3 code's minterms). After the
// runs it prints the nanoseconds per pixel of both and how many times faster the kernel is.
#include "../render/raster/rop2.h"
#include "../render/raster/rop3.h"

#include "summary_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Both the row length handed to every loop and the divisor for nanoseconds per pixel in the
// summary, so the two cannot drift apart.
constexpr DWORD kPixels = 4960;
constexpr DWORD kPatternWidth = 32;

struct Data {
  std::vector<DWORD> band, source, pattern;
  Data() : band(kPixels), source(kPixels), pattern(kPatternWidth) {
    // The fixed seed gives every Data the same contents, so a kernel and its per-pixel peer start
    // from identical rows.
    std::mt19937 rng(600);
    // About a third of the band is all ones, which GenericSolidSpan treats as unmarked when bRop
    // is nonzero; the rest is random and mostly has a nonzero top byte, so both tag outcomes
    // occur.
    for (DWORD& v : band) v = rng() % 3 == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(rng());
    for (DWORD& v : source) v = static_cast<DWORD>(rng()) & 0x00FFFFFFu;
    for (DWORD& v : pattern) v = static_cast<DWORD>(rng()) & 0x00FFFFFFu;
  }
};

// ---- The textbook forms -----------------------------------------------------------------------

DWORD GenericBinary(unsigned index, DWORD p, DWORD d) {
  // The index is a truth table: bit 3 answers p=1 d=1, bit 2 p=1 d=0, bit 1 p=0 d=1 and bit 0 p=0
  // d=0. Index 6 is bits 2 and 1, hence p ^ d. The inverted forms also set the top byte, which the
  // caller masks off.
  switch (index) {
    case 0: return 0;
    case 1: return ~(p | d);
    case 2: return d & ~p;
    case 3: return ~p;
    case 4: return p & ~d;
    case 5: return ~d;
    case 6: return p ^ d;
    case 7: return ~(p & d);
    case 8: return p & d;
    case 9: return ~(p ^ d);
    case 10: return d;
    case 11: return d | ~p;
    case 12: return p;
    case 13: return p | ~d;
    case 14: return p | d;
    default: return 0xFFFFFFFFu;
  }
}

void GenericSolidSpan(unsigned index, DWORD bRop, DWORD colour, DWORD* d, DWORD n) {
  for (DWORD i = 0; i < n; ++i) {
    // The tag must be taken before d[i] is overwritten. With bRop 1 and copy pen 0x00336699,
    // 0x12345678 becomes 0x01336699, while 0xFFFFFFFF becomes 0x00336699. With bRop 0 every pixel
    // is tagged.
    const DWORD tag = bRop == 0 || ((d[i] >> 24) != 0 && d[i] != 0xFFFFFFFFu) ? 1u : 0u;
    d[i] = (GenericBinary(index, colour, d[i]) & 0x00FFFFFFu) | tag << 24;
  }
}

void GenericRop3Line(BYTE code, DWORD brush, const DWORD* s, DWORD* d, const DWORD* row, DWORD width,
                     DWORD x, DWORD n) {
  for (DWORD i = 0; i < n; ++i) {
    // The pattern repeats from x: with x 7 and width 32, pixel 0 reads row[7] and pixel 25 wraps
    // to row[0]. A null row means the solid brush.
    const DWORD p = row ? row[(x + i) % width] : brush;
    DWORD r = 0;
    // Bit k of the code switches on the minterm whose p, s and d are bits 2, 1 and 0 of k. Code
    // 0xB8 has bits 3, 4, 5 and 7, which keeps d where s is 1 and takes p where s is 0.
    for (unsigned k = 0; k < 8; ++k)
      if ((code >> k) & 1) r |= (k & 4 ? p : ~p) & (k & 2 ? s[i] : ~s[i]) & (k & 1 ? d[i] : ~d[i]);
    d[i] = r & 0x00FFFFFFu;
  }
}

// ---- Cases ------------------------------------------------------------------------------------------

struct Case {
  std::string name;
  bool ternary;
  unsigned op;      // ROP2 index or ROP3 code
  bool pattern;
  DWORD bRop;
};

// A solid brush, or the pattern of kPatternWidth pixels.
RopContext ContextOf(const Case& c) {
  return RopContext{c.bRop, c.pattern ? 0x02000001u : 0x00336699u, kPatternWidth, 0, 0};
}

void RunKernel(const Case& c, Data& data, const RopContext& context) {
  if (c.ternary) {
    // The 7 and kPixels match what RunGeneric passes to GenericRop3Line; change them together or
    // the two sides no longer do the same work.
    const Rop3Span span{&context, data.source.data(), data.band.data(), static_cast<BYTE>(c.op),
                        c.pattern ? data.pattern.data() : nullptr, kPixels, 7, 0};
    Rop3Blt(&span);
  } else if (c.pattern) {
    const PatternSpan span{&context, data.band.data(), data.pattern.data(), kPixels, 7, 7, 0};
    // The table is indexed unchecked, so op must be a valid ROP2 index here, not a ROP3 code.
    PatternRop2Table[c.op](&span);
  } else {
    const SolidSpan span{&context, data.band.data(), context.dwCurColor, kPixels, 7, 0};
    SolidRop2Table[c.op](&span);
  }
}

void RunGeneric(const Case& c, Data& data, const RopContext& context) {
  // A pattern case that is not ternary would be drawn as a solid colour here, so main must not
  // register one.
  if (c.ternary)
    GenericRop3Line(static_cast<BYTE>(c.op), context.dwCurColor, data.source.data(), data.band.data(),
                    c.pattern ? data.pattern.data() : nullptr, kPatternWidth, 7, kPixels);
  else
    GenericSolidSpan(c.op, c.bRop, context.dwCurColor, data.band.data(), kPixels);
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Names are also the keys for looking up times, so they must be unique. The vector must stay
  // unchanged until the runs end, because the lambdas hold pointers to its elements.
  const std::vector<Case> cases = {
      {"ROP2 copy pen, solid", false, 12, false, 0},
      {"ROP2 copy pen, solid, marked band", false, 12, false, 1},
      {"ROP2 xor pen, solid, marked band", false, 6, false, 1},
      {"ROP2 copy pen, pattern", false, 12, true, 0},
      {"ROP3 SRCCOPY", true, 0xCC, false, 0},
      {"ROP3 SRCAND", true, 0x88, false, 0},
      {"ROP3 PSDPxax, solid", true, 0xB8, false, 0},
      {"ROP3 PSDPxax, pattern", true, 0xB8, true, 0},
      {"ROP3 PATINVERT, pattern", true, 0x5A, true, 0},
  };
  // The textbook binary form has no pattern loop of its own; pattern ROP2 cases run without peer.
  for (const Case& c : cases) {
    const Case* subject = &c;
    benchmark::RegisterBenchmark(("kernel/" + c.name).c_str(), [subject](benchmark::State& st) {
      // Built outside the timed loop. The band is not reset between passes, so each pass works on
      // the previous result; a xor pen, for instance, restores the colour bits every second pass.
      Data data;
      const RopContext context = ContextOf(*subject);
      for (auto _ : st) {
        RunKernel(*subject, data, context);
        // These two calls make the compiler treat the band as read, so the stores cannot be
        // dropped as dead.
        benchmark::DoNotOptimize(data.band.data());
        benchmark::ClobberMemory();
      }
      st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kPixels);
    });
    if (!c.ternary && c.pattern) continue;
    benchmark::RegisterBenchmark(("generic/" + c.name).c_str(), [subject](benchmark::State& st) {
      Data data;
      const RopContext context = ContextOf(*subject);
      for (auto _ : st) {
        RunGeneric(*subject, data, context);
        benchmark::DoNotOptimize(data.band.data());
        benchmark::ClobberMemory();
      }
      st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kPixels);
    });
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRaster-operation kernels against the per-pixel form (%u-pixel band row):\n", kPixels);
  std::printf("%-36s %12s %12s %10s\n", "operation", "kernel", "per-pixel", "speed-up");
  for (const Case& c : cases) {
    const double kernel = reporter.Time("kernel/" + c.name);
    const double generic = reporter.Time("generic/" + c.name);
    if (kernel <= 0) continue;  // filtered out
    // Time is in seconds per pass: 2.48 microseconds over 4,960 pixels prints as 0.50 ns.
    const double ns = kernel * 1e9 / kPixels;
    // Without a time for the peer, because it was filtered out or never registered, dashes replace
    // the ratio.
    if (generic > 0)
      std::printf("%-36s %10.2fns %10.2fns %9.2fx\n", c.name.c_str(), ns, generic * 1e9 / kPixels,
                  generic / kernel);
    else
      std::printf("%-36s %10.2fns %12s %10s\n", c.name.c_str(), ns, "-", "-");
  }
  benchmark::Shutdown();
  return 0;
}
