// The whole print path for the sample vector, text and image pages: an application draws
// the page through GDI on the printer, the driver records it, render rasterises, converts, screens
// and codes it, and the simulated printer receives the job stream. In the same run, the pipeline a
// Linux user of such a printer would use instead: Ghostscript renders the same page, written as
// PostScript (the text on the same Liberation and WenQuanYi faces, the images with the same pixels
// at the same places), to 1-bit CMYK at 600 dpi, and
// JBIG-KIT codes its four planes. Both are timed per page in wall-clock time (Ghostscript runs as
// a process of its own); the ratios are printed after the runs. The text page is also printed
// under a tiled, framed text watermark with the QR source-trace mark, against the same page without
// them: the time the marks add.
//
// Ghostscript comes from Debian's ghostscript package (scripts/bench.sh installs it); without it
// the peer is skipped.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>
#include <xpsdevmode.h>

#include <imagepage.h>
#include <samplepage.h>
#include <simprinter.h>
#include <textpage.h>

extern "C" {
#include <jbig.h>
}

#include "summary_reporter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 4;  // pages per document: the per-document cost is shared out

// ---- ours -----------------------------------------------------------------------------------------

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";

// Prints a document of kPages pages, each drawn by draw(dc, page index), with the printer's
// default settings or the ones given.
template <class DrawPage>
bool PrintDocument(const char16_t* name, DrawPage&& draw, const DEVMODEW* settings = nullptr) {
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, settings);
  if (!dc) return false;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = name;
  bool ok = StartDocW(dc, &di) > 0;
  for (int page = 0; page < kPages; ++page) {
    ok = ok && StartPage(dc) > 0;
    ok = ok && draw(dc, page);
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
// The sheet is width x height dots.
bool GhostscriptPipeline(const std::string& ps, const std::string& raw, unsigned long width, unsigned long height,
                         size_t* coded) {
  const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bitcmyk -r600 -sOutputFile=" + raw + " " + ps;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(raw, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

// The printer's default settings with a tiled, framed 45-degree text watermark stamped with the
// date, and the QR source-trace mark on.
std::vector<BYTE> MarkedSettings() {
  std::vector<BYTE> dm;
  HANDLE h = nullptr;
  std::u16string name = kPrinter;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return dm;
  const LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (size == static_cast<LONG>(sizeof(XPSDEVMODE))) {
    dm.resize(sizeof(XPSDEVMODE));
    if (DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) <= 0)
      dm.clear();
  }
  ClosePrinter(h);
  if (dm.empty()) return dm;
  XPSDEVMODE& x = *reinterpret_cast<XPSDEVMODE*>(dm.data());
  WatermarkData& wm = x.oem.Watermark;
  wm = WatermarkData{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 1;
  std::u16string(u"CONFIDENTIAL").copy(wm.PageWMText, 12);
  std::u16string(u"Arial").copy(wm.PageWMTypeface, 5);
  wm.PageWMSize = 36;
  wm.PageWMAngle = 45;
  wm.PageWMBorder = 2;
  wm.PageWMRepeat = 1;
  wm.PageWMPosition = 5;
  wm.PageWMColor = 0x7C7C7C;
  wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
  wm.PageWMStamp = 1;
  wm.PageWMStampDate = 1;
  x.oem.Trace.QROpen = 1;
  x.oem.Trace.TraceNotice = 0;  // no notice waiting for a person at the start of each document
  return dm;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<std::vector<samples::Shape>> pages;
  for (int i = 1; i <= kPages; ++i) pages.push_back(samples::VectorPage(i));

  winplat::FreshRoot root(true);
  // A folder of this run's own: runs at the same time must not remove each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("printpath_bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string raw = (dir / "page.raw").string();
  const bool gs = HaveGhostscript();
  if (!gs) std::printf("Ghostscript (gs) is not installed: the peer pipeline is skipped.\n");

  // Each subject: our print path with its drawing, and Ghostscript on the same page as PostScript.
  struct Subject {
    const char* name;
    const char16_t* document;
    std::function<bool(HDC, int)> draw;
    std::string ps;
    unsigned long width = 4961, height = 7016;  // the sheet in dots (A4 at 600 dpi)
    const DEVMODEW* settings = nullptr;         // the printer's defaults when null
  };
  std::vector<Subject> subjects;
  subjects.push_back({"vector", u"Sample vector page", [&](HDC dc, int page) { return samples::Draw(dc, pages[page]); },
                      (dir / "vector.ps").string()});
  subjects.push_back({"text", u"Sample text page", [](HDC dc, int) { return samples::DrawTextPage(dc); },
                      (dir / "text.ps").string()});
  std::ofstream(subjects[0].ps, std::ios::binary) << samples::PostScript(pages);
  {
    // The text page is laid out with the printer's own fonts and metrics.
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    const std::string text = dc ? samples::TextPagePostScript(dc, kPages) : std::string();
    if (dc) {
      subjects[1].width = static_cast<unsigned long>(GetDeviceCaps(dc, PHYSICALWIDTH));
      subjects[1].height = static_cast<unsigned long>(GetDeviceCaps(dc, PHYSICALHEIGHT));
      DeleteDC(dc);
    }
    if (text.empty()) std::printf("The text page could not be written as PostScript.\n");
    std::ofstream(subjects[1].ps, std::ios::binary) << text;
  }
  subjects.push_back({"image", u"Sample image page", [](HDC dc, int) { return samples::DrawImagePage(dc); },
                      (dir / "image.ps").string()});
  {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    if (dc) {
      subjects[2].width = static_cast<unsigned long>(GetDeviceCaps(dc, PHYSICALWIDTH));
      subjects[2].height = static_cast<unsigned long>(GetDeviceCaps(dc, PHYSICALHEIGHT));
      std::ofstream(subjects[2].ps, std::ios::binary) << samples::ImagePagePostScript(dc, kPages);
      DeleteDC(dc);
    }
  }

  // The text page under the watermark and the QR mark (ours only: the peer has no such marks).
  const std::vector<BYTE> marked = MarkedSettings();
  if (marked.empty()) std::printf("The printer's settings could not be read: the marked page is skipped.\n");
  else
    subjects.push_back({"text+marks", u"Sample text page with marks", subjects[1].draw, std::string(), 0, 0,
                        reinterpret_cast<const DEVMODEW*>(marked.data())});

  for (const Subject& s : subjects) {
    benchmark::RegisterBenchmark((std::string("PrintPath/") + s.name + "/ours").c_str(), [&](benchmark::State& st) {
      for (auto _ : st) {
        if (!PrintDocument(s.document, s.draw, s.settings)) {
          st.SkipWithError("the document did not print");
          break;
        }
        st.PauseTiming();
        ClearJobs(root);
        st.ResumeTiming();
      }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!gs || s.ps.empty()) continue;
    benchmark::RegisterBenchmark((std::string("PrintPath/") + s.name + "/ghostscript+jbigkit").c_str(),
                                 [&](benchmark::State& st) {
                                   size_t coded = 0;
                                   for (auto _ : st) {
                                     if (!GhostscriptPipeline(s.ps, raw, s.width, s.height, &coded)) {
                                       st.SkipWithError("Ghostscript failed");
                                       break;
                                     }
                                   }
                                   st.counters["coded bytes/page"] = static_cast<double>(coded) / kPages;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const Subject& s : subjects) {
    const std::string base = std::string("PrintPath/") + s.name;
    const double ours = reporter.RealTime(base + "/ours") / kPages;
    std::printf("\nWhole print path, sample %s page: %.1f ms per page\n", s.name, ours * 1e3);
    if (gs && !s.ps.empty()) {
      const double peer = reporter.RealTime(base + "/ghostscript+jbigkit") / kPages;
      if (peer > 0) std::printf("Ghostscript to 1-bit CMYK at 600 dpi + JBIG-KIT: %.1f ms per page\n", peer * 1e3);
      if (ours > 0 && peer > 0) std::printf("Ratio (Ghostscript pipeline / ours): %.2f\n", peer / ours);
    }
  }
  if (!marked.empty()) {
    const double plain = reporter.RealTime("PrintPath/text/ours") / kPages;
    const double withMarks = reporter.RealTime("PrintPath/text+marks/ours") / kPages;
    std::printf("\nText page with a tiled framed watermark and the QR mark: %.1f ms per page\n", withMarks * 1e3);
    if (plain > 0 && withMarks > 0)
      std::printf("Ratio (with marks / without): %.2f (target: at most 1.50)\n", withMarks / plain);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
