// The JBIG band coder against JBIG-KIT's encoder with the same parameters on the same band planes
// (blank, text, halftoned photo; a band of 256 lines across an A4 page at 600 dpi, one bit per
// dot). After the runs it prints, per plane, how many times faster the coder is than JBIG-KIT and
// whether both wrote the same bytes.
#include <bandcodecs/sampleplanes.h>
#include <job/jbig.h>
#include <job/sorterdc.h>

extern "C" {
#include <jbig.h>
}

#include "summary_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kLineBytes = 620;  // 4,960 dots
constexpr std::size_t kRows = 256;

// The last two fields are filled once before the benchmarks run, so the comparison of the two
// outputs is never timed; the closing table reads them.
struct Subject {
  std::string name;
  bandcodecs::SamplePlane plane;
  bool identical = false;
  std::size_t codedBytes = 0;
};

// JBIG-KIT's coded image: the 20-byte header, then the stripe.
void KitEncode(const bandcodecs::SamplePlane& p, Bytes* out) {
  // The callback below appends, so output left from an earlier call must go first. Clearing keeps
  // the vector's capacity, which lets repeated calls reuse the memory.
  out->clear();
  unsigned char* planes[1] = {const_cast<unsigned char*>(p.bits.data())};
  jbg_enc_state s;
  jbg_enc_init(&s, p.lineBytes * 8, p.rows, 1, planes,
               [](unsigned char* start, size_t len, void* file) {
                 auto* v = static_cast<Bytes*>(file);
                 v->insert(v->end(), start, start + len);
               },
               out);
  jbg_enc_layers(&s, 0);
  // A stripe height of p.rows makes the whole band one stripe. The options have to be set before
  // jbg_enc_out, which does the coding.
  jbg_enc_options(&s, 0, JBG_TPBON | JBG_LRLTWO, p.rows, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
}

DWORD OurEncode(const bandcodecs::SamplePlane& p, Bytes* out) {
  // One context serves every call, zeroed only at the start, so calls must not overlap.
  static SorterDC context{};
  // The vector's size is passed as the room available, so the caller sizes it beforehand. It is
  // not trimmed afterwards: the coded length is known only from the return value.
  return JbigEncodePlane(&context, p.bits.data(), out->data(), static_cast<DWORD>(out->size()),
                         static_cast<LONG>(p.lineBytes * 8), static_cast<LONG>(p.rows));
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<Subject> subjects;
  subjects.push_back({"blank", bandcodecs::SamplePlane(kLineBytes, kRows)});
  subjects.push_back({"text", bandcodecs::TextPlane(kLineBytes, kRows, 1, 4 * kRows)});
  subjects.push_back({"photo", bandcodecs::PhotoPlane(kLineBytes, kRows, 3)});

  // The benchmarks keep pointers to these elements, so the vector must not grow from here on.
  for (Subject& s : subjects) {
    // Twice the raw plane: 620 * 256 * 2 = 317,440 bytes.
    Bytes ours(kLineBytes * kRows * 2), kit;
    const DWORD n = OurEncode(s.plane, &ours);
    KitEncode(s.plane, &kit);
    s.codedBytes = n;
    // The size test comes before the subtraction, which is unsigned and would wrap for fewer than
    // 20 bytes. A kit output of 1,020 bytes can match only when n is 1,000.
    s.identical = n != JBIG_NO_ROOM && kit.size() >= 20 && kit.size() - 20 == n &&
                  std::equal(kit.begin() + 20, kit.end(), ours.begin());

    const Subject* subject = &s;
    benchmark::RegisterBenchmark(("JBIG/ours/" + s.name).c_str(), [subject](benchmark::State& st) {
      Bytes out(kLineBytes * kRows * 2);
      for (auto _ : st) benchmark::DoNotOptimize(OurEncode(subject->plane, &out));
      // Counts the uncoded plane, 158,720 bytes an iteration, so both coders' rates share one base
      // however well they compress.
      st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * subject->plane.bits.size()));
    });
    benchmark::RegisterBenchmark(("JBIG/jbigkit/" + s.name).c_str(), [subject](benchmark::State& st) {
      Bytes out;
      out.reserve(kLineBytes * kRows * 2);
      for (auto _ : st) {
        KitEncode(subject->plane, &out);
        benchmark::DoNotOptimize(out.data());
      }
      st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * subject->plane.bits.size()));
    });
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nJBIG band coder against JBIG-KIT (%zu x %zu-dot band):\n", kRows, kLineBytes * 8);
  std::printf("%-8s %12s %12s %10s %12s %s\n", "plane", "ours", "JBIG-KIT", "speed-up",
              "coded bytes", "same bytes");
  for (const Subject& s : subjects) {
    // These names must match the registered ones exactly.
    const double ours = reporter.Time("JBIG/ours/" + s.name);
    const double kit = reporter.Time("JBIG/jbigkit/" + s.name);
    if (ours <= 0 || kit <= 0) continue;  // filtered out
    // Above 1 means ours is faster: 300 us against our 100 us prints 3.00x.
    std::printf("%-8s %10.1fus %10.1fus %9.2fx %12zu %s\n", s.name.c_str(), ours * 1e6, kit * 1e6,
                kit / ours, s.codedBytes, s.identical ? "yes" : "NO");
  }
  benchmark::Shutdown();
  return 0;
}
