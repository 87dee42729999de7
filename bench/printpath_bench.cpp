// The whole print path for the sample vector page: an application draws the page through GDI on
// the printer, the driver records it, render rasterises, converts, screens and codes it, and the
// simulated printer receives the job stream. In the same run, the pipeline a Linux user of such a
// printer would use instead: Ghostscript renders the same shapes, written as PostScript, to 1-bit
// CMYK at 600 dpi, and JBIG-KIT codes its four planes. Both are timed per page in wall-clock
// time (Ghostscript runs as a process of its own); the ratio is printed after the runs.
//
// Ghostscript comes from Debian's ghostscript package (scripts/bench.sh installs it); without it
// the peer is skipped.
#include <windows.h>
#include <winplat/testing.h>

#include <samplepage.h>
#include <simprinter.h>

extern "C" {
#include <jbig.h>
}

#include "summary_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 4;  // pages per document: the per-document cost is shared out

// ---- ours -----------------------------------------------------------------------------------------

bool PrintDocument(const std::vector<std::vector<samples::Shape>>& pages) {
  HDC dc = CreateDCW(u"WINSPOOL", u"Tavrel RC8800 Series", nullptr, nullptr);
  if (!dc) return false;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Sample vector page";
  bool ok = StartDocW(dc, &di) > 0;
  for (const auto& page : pages) {
    ok = ok && StartPage(dc) > 0;
    ok = ok && samples::Draw(dc, page);
    ok = ok && EndPage(dc) > 0;
  }
  ok = ok && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok;
}

void ClearJobs(const winplat::FreshRoot& root) {
  std::error_code ec;
  std::filesystem::remove_all(root.host("ProgramData/SimPrinter"), ec);
}

// ---- Ghostscript and JBIG-KIT --------------------------------------------------------------------

bool HaveGhostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

struct KitOutput {
  size_t bytes = 0;
};

void CountBytes(unsigned char*, size_t len, void* file) { static_cast<KitOutput*>(file)->bytes += len; }

// Codes one plane of a page as a JBIG image of 256-line stripes, as a printer's band would be.
size_t KitCodePlane(unsigned char* plane, unsigned long width, unsigned long height) {
  KitOutput out;
  unsigned char* planes[1] = {plane};
  jbg_enc_state s;
  jbg_enc_init(&s, width, height, 1, planes, CountBytes, &out);
  jbg_enc_layers(&s, 0);
  jbg_enc_options(&s, 0, JBG_TPBON | JBG_LRLTWO, 256, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  return out.bytes;
}

// Renders the PostScript file and codes every page's four planes. Ghostscript's bitcmyk device
// writes 4 bits per dot (C, M, Y, K from the high bit), two dots per byte, rows padded to a byte.
bool GhostscriptPipeline(const std::string& ps, const std::string& raw, size_t* coded) {
  const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bitcmyk -r600 -sOutputFile=" + raw + " " + ps;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(raw, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned long width = 4961, height = 7016;  // A4 at 600 dpi
  const size_t rowBytes = (width + 1) / 2, pageBytes = rowBytes * height, planeRow = (width + 7) / 8;
  if (bytes.size() < pageBytes * kPages) return false;
  std::vector<unsigned char> planes[4];
  for (auto& p : planes) p.assign(planeRow * height, 0);
  *coded = 0;
  for (int page = 0; page < kPages; ++page) {
    for (auto& p : planes) std::fill(p.begin(), p.end(), 0);
    const unsigned char* src = bytes.data() + page * pageBytes;
    for (unsigned long y = 0; y < height; ++y) {
      const unsigned char* row = src + y * rowBytes;
      for (unsigned long x = 0; x < width; ++x) {
        const unsigned nibble = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
        if (!nibble) continue;
        for (int ink = 0; ink < 4; ++ink)
          if (nibble & (8u >> ink)) planes[ink][y * planeRow + x / 8] |= static_cast<unsigned char>(0x80u >> (x & 7));
      }
    }
    for (auto& p : planes) *coded += KitCodePlane(p.data(), width, height);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<std::vector<samples::Shape>> pages;
  for (int i = 1; i <= kPages; ++i) pages.push_back(samples::VectorPage(i));

  winplat::FreshRoot root(true);
  benchmark::RegisterBenchmark("PrintPath/ours", [&](benchmark::State& st) {
    for (auto _ : st) {
      if (!PrintDocument(pages)) {
        st.SkipWithError("the document did not print");
        break;
      }
      st.PauseTiming();
      ClearJobs(root);
      st.ResumeTiming();
    }
  })->Unit(benchmark::kMillisecond)->UseRealTime();

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "printpath_bench";
  std::filesystem::create_directories(dir);
  const std::string ps = (dir / "sample.ps").string(), raw = (dir / "sample.raw").string();
  std::ofstream(ps, std::ios::binary) << samples::PostScript(pages);
  const bool gs = HaveGhostscript();
  if (gs) {
    benchmark::RegisterBenchmark("PrintPath/ghostscript+jbigkit", [&](benchmark::State& st) {
      size_t coded = 0;
      for (auto _ : st) {
        if (!GhostscriptPipeline(ps, raw, &coded)) {
          st.SkipWithError("Ghostscript failed");
          break;
        }
      }
      st.counters["coded bytes/page"] = static_cast<double>(coded) / kPages;
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  } else {
    std::printf("Ghostscript (gs) is not installed: the peer pipeline is skipped.\n");
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double ours = reporter.RealTime("PrintPath/ours") / kPages;
  std::printf("\nWhole print path, sample vector page: %.1f ms per page\n", ours * 1e3);
  if (gs) {
    const double peer = reporter.RealTime("PrintPath/ghostscript+jbigkit") / kPages;
    std::printf("Ghostscript to 1-bit CMYK at 600 dpi + JBIG-KIT: %.1f ms per page\n", peer * 1e3);
    if (ours > 0) std::printf("Ratio (Ghostscript pipeline / ours): %.2f\n", peer / ours);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
