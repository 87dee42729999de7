// Whole pages through the render job: the page record streamed in as the driver streams it,
// rasterised band by band, converted by the built-in colour path, packed into ink planes, JBIG
// coded and written to the output ring, which is drained after every page as the driver drains
// it. Three A4 pages at 600 dpi (4,960 x 7,016 dots, bands of the job's default height):
//   vector  many rectangles, span lists and point runs in several colours and a pattern brush;
//   text    60 lines of 100 glyphs of about 40 x 50 dots, black with red headings;
//   image   one 24-bit photograph over the whole page (a 300 dpi source drawn twice its size).
// Each page is timed in wall-clock milliseconds on the calling thread and with 1, 2, 4 and 8
// band workers; the summary after the run gives the speed-up of 2, 4 and 8 workers over one.
//
// The built-in colour path alone, in time per pixel for several kinds of content, is measured by
// colortransfer_bench.
#include <windows.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <jobstream/jobstream.h>
#include <pagerecord/pagebuilder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../tests/render/driverside.h"  // the job record of a plain colour job
#include "job/sorterdc.h"
#include "summary_reporter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;
constexpr int kBandLines = RENDER_BAND_HEIGHT_DEFAULT;
constexpr unsigned kBands = (kHeight + kBandLines - 1) / kBandLines;
constexpr size_t kPiece = 64 * 1024;  // bytes of one streamed piece of a page

int BandLines(unsigned band) { return std::min(kBandLines, kHeight - static_cast<int>(band) * kBandLines); }

pagerecord::PageBuilder A4Page() { return pagerecord::MakeA4Builder(kBands, kWidth, kHeight); }

BandCommand ColorCommand(DWORD value, BYTE rop3 = 0xF0) {
  struct McmdColorRop c{MCMD_OP_COLOR_ROP, rop3, 0, 0, value};
  return ToBandCommand(c);
}

// As the driver records: a colour command goes into a band only when the band's colour changes.
class ColourTracker {
 public:
  void Select(pagerecord::PageBuilder& b, unsigned band, DWORD value) {
    if (set_[band] && last_[band] == value) return;
    b.AddCommand(band, ColorCommand(value));
    set_[band] = true;
    last_[band] = value;
  }

 private:
  bool set_[kBands] = {};
  DWORD last_[kBands] = {};
};

// ---- The vector page ------------------------------------------------------------------------------

// Shapes drawn band by band, each within its band as the driver cuts them.
std::vector<BYTE> VectorPage() {
  pagerecord::PageBuilder b = A4Page();
  std::mt19937 random(42);
  auto between = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  // A diagonal hatch of 8 x 8 pixels, red on white.
  const PatternEntry head{0x00FF0000, 0x00FFFFFF, 8, 8, 1, 1};
  const DWORD pattern = MakePatternReference(3, b.AddPattern(head, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}));
  const DWORD palette[] = {0x00FF0000, 0x0000A000, 0x000000FF, 0x00000000, 0x00FF8000, 0x00808080, 0x00008080, pattern};
  ColourTracker colour;
  auto pick = [&](unsigned band) { colour.Select(b, band, palette[random() % std::size(palette)]); };

  for (unsigned band = 0; band < kBands; ++band) {
    const int lines = BandLines(band);
    // Fills and boxes: wide and narrow, tall and thin.
    for (int n = 0; n < 40; ++n) {
      pick(band);
      const int w = between(4, 900), x = between(0, kWidth - w);
      const int h = between(1, lines), y = between(0, lines - h);
      struct McmdRectangle r{MCMD_OP_RECTANGLE, 0, static_cast<BYTE>(y), static_cast<BYTE>(h - 1), static_cast<WORD>(x),
                      static_cast<WORD>(w)};
      b.Add(band, r);
    }
    // Filled outlines: ellipse slices and slanted polygons.
    for (int n = 0; n < 12; ++n) {
      pick(band);
      const int rows = between(8, lines), y = between(0, lines - rows);
      const int cx = between(300, kWidth - 300), half = between(20, 280), slant = between(-2, 2);
      std::vector<DlSpan> spans;
      for (int r = 0; r < rows; ++r) {
        // Odd shapes are ellipses, even ones slanted triangles.
        const double t = (r + 0.5) / rows * 2.0 - 1.0;
        const int reach = n % 2 ? static_cast<int>(half * std::sqrt(1.0 - t * t)) : half * (rows - r) / rows;
        const int centre = std::clamp(cx + slant * r, 0, kWidth - 1);
        spans.push_back({std::max(0, centre - reach), std::min(kWidth, centre + reach + 1)});
      }
      b.AddSpanRun(band, static_cast<BYTE>(y), spans);
    }
    // Thin lines as point runs: one point a row or a column, a step at a time.
    for (int n = 0; n < 12; ++n) {
      pick(band);
      const int x0 = between(0, kWidth - 1), y0 = between(0, lines - 1);
      const int x1 = std::clamp(x0 + between(-700, 700), 0, kWidth - 1), y1 = between(0, lines - 1);
      const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
      std::vector<DlPoint> points;
      for (int s = 0; s <= steps; ++s)
        points.push_back({x0 + (x1 - x0) * s / std::max(steps, 1), y0 + (y1 - y0) * s / std::max(steps, 1)});
      b.AddPointRun(band, points);
    }
  }
  return b.Build();
}

// ---- The text page --------------------------------------------------------------------------------

// Letter-like glyphs: two to four strokes six dots thick (stems, bars and a diagonal).
std::vector<BYTE> LetterBitmap(int width, int height, std::mt19937& random) {
  const int rowBytes = (width + 7) / 8;
  std::vector<BYTE> bits(static_cast<size_t>(rowBytes) * height, 0);
  auto ink = [&](int c, int r) {
    if (c >= 0 && c < width && r >= 0 && r < height) bits[r * rowBytes + c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
  };
  const int strokes = 2 + static_cast<int>(random() % 3);
  for (int s = 0; s < strokes; ++s) {
    switch (random() % 6) {
      case 0: for (int r = 0; r < height; ++r) for (int c = 0; c < 6; ++c) ink(c, r); break;
      case 1: for (int r = 0; r < height; ++r) for (int c = width - 6; c < width; ++c) ink(c, r); break;
      case 2: for (int r = 0; r < 6; ++r) for (int c = 0; c < width; ++c) ink(c, r); break;
      case 3: for (int r = height / 2 - 3; r < height / 2 + 3; ++r) for (int c = 0; c < width; ++c) ink(c, r); break;
      case 4: for (int r = height - 6; r < height; ++r) for (int c = 0; c < width; ++c) ink(c, r); break;
      default:
        for (int r = 0; r < height; ++r)
          for (int c = 0; c < 7; ++c) ink(r * (width - 7) / height + c, r);
        break;
    }
  }
  return bits;
}

std::vector<BYTE> TextPage() {
  pagerecord::PageBuilder b = A4Page();
  std::mt19937 random(7);
  // A font of 80 glyphs, each once in "Font Data".
  constexpr int kGlyphs = 80, kLines = 60, kPerLine = 100, kPitchX = 48, kPitchY = 112, kTop = 100, kLeft = 80;
  struct Placed {
    DWORD offset;
    int height;
  };
  std::vector<Placed> font;
  for (int g = 0; g < kGlyphs; ++g) {
    const int width = 32 + static_cast<int>(random() % 9), height = 42 + static_cast<int>(random() % 9);
    GlyphHead head{};
    head.bFontKey = 1;
    head.wCharCode = static_cast<WORD>(0x21 + g);
    head.wWidth = head.wBitmapWidth = static_cast<WORD>(width);
    head.wHeight = static_cast<WORD>(height);
    font.push_back({b.AddGlyph(head, LetterBitmap(width, height, random)), height});
  }
  ColourTracker colour;
  for (int line = 0; line < kLines; ++line) {
    const DWORD ink = line % 12 == 0 ? 0x00C00000 : 0x00000000;  // a red heading every twelve lines
    for (int i = 0; i < kPerLine; ++i) {
      const Placed& g = font[random() % kGlyphs];
      const int x = kLeft + i * kPitchX, y = kTop + line * kPitchY + 50 - g.height;  // on one base line
      for (unsigned band = y / kBandLines; band <= static_cast<unsigned>((y + g.height - 1) / kBandLines); ++band) {
        colour.Select(b, band, ink);
        b.Add(band, MakeTextCommand(g.offset, static_cast<WORD>(y), static_cast<WORD>(x)));
      }
    }
  }
  return b.Build();
}

// ---- The image page -------------------------------------------------------------------------------

// A smooth picture with a little grain, 2,480 x 3,508 pixels, drawn at 4,960 x 7,016 dots: one
// 24-bit piece per band holding the source rows the band samples, as the driver records it.
std::vector<BYTE> ImagePage() {
  constexpr int kSrcW = kWidth / 2, kSrcH = kHeight / 2;
  std::mt19937 random(3);
  std::vector<BYTE> source(static_cast<size_t>(kSrcW) * kSrcH * 3);
  for (int y = 0; y < kSrcH; ++y)
    for (int x = 0; x < kSrcW; ++x) {
      BYTE* p = &source[(static_cast<size_t>(y) * kSrcW + x) * 3];
      p[0] = static_cast<BYTE>((x + y) * 255 / (kSrcW + kSrcH));      // blue
      p[1] = static_cast<BYTE>(96 + (y * 128 / kSrcH) + random() % 4);  // green
      p[2] = static_cast<BYTE>(x * 255 / kSrcW);                        // red
    }
  pagerecord::PageBuilder b = A4Page();
  const float scale = static_cast<float>(kSrcW) / kWidth;  // source pixels per page dot
  for (unsigned band = 0; band < kBands; ++band) {
    const int top = static_cast<int>(band) * kBandLines, bottom = top + BandLines(band);
    const int j0 = static_cast<int>(static_cast<float>(top) * scale);
    const int j1 = std::min(kSrcH, static_cast<int>(static_cast<float>(bottom - 1) * scale) + 1);
    ImageDescriptor d{};
    d.wX = 0;
    d.wYInBand = 0;
    d.wWidth = kWidth;
    d.wLines = static_cast<WORD>(bottom - top);
    d.wSrcWidth = kSrcW;
    d.wSrcRows = static_cast<WORD>(j1 - j0);
    d.fScaleX = d.fScaleY = scale;
    d.fPhaseY = static_cast<float>(top) * scale - static_cast<float>(j0);
    d.wDataKind = IMAGE_KIND_OTHER;
    b.AddCommand(band, ColorCommand(0, 0xCC));
    b.AddImage(band, IMAGE_FORMAT_BGR24, d,
               std::vector<BYTE>(source.begin() + static_cast<size_t>(j0) * kSrcW * 3,
                                 source.begin() + static_cast<size_t>(j1) * kSrcW * 3));
  }
  return b.Build();
}

// ---- The render job, driven as the driver drives it ---------------------------------------------

class RenderJob {
 public:
  // threads: band workers (their number is the processor count) or, with 0, the calling thread;
  // keep: keep the job stream that the ring gives (for the check of a page).
  explicit RenderJob(DWORD threads, bool keep = false) : keep_(keep) {
    ring_ = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
    job_ = ring_ ? SorterOpenJob(ring_, "RC8800") : nullptr;
    const JobInfoPacket packet = rendertest::MakeJobPacket("Raster benchmark");
    opened_ = job_ && SorterReceiveMetaData(job_, reinterpret_cast<const BYTE*>(&packet), sizeof packet);
    if (SorterDC* dc = opened_ ? LockJob(job_) : nullptr) {
      dc->cfg.dwOpenMultiThread = threads;
      dc->cfg.dwUseTavrelCMS = 0;  // the built-in colour path, whatever the machine holds
      UnlockJob(job_);
    }
    Drain();
  }
  ~RenderJob() {
    if (opened_) End();
    if (job_) SorterCloseJob(job_);
    if (ring_) GlobalFree(ring_);
  }
  RenderJob(const RenderJob&) = delete;
  RenderJob& operator=(const RenderJob&) = delete;

  bool opened() const { return opened_; }

  // The header, then the rest in pieces; a refused page is sent again after a drain.
  bool Page(const std::vector<BYTE>& record) {
    for (int sends = 0; sends < 18; ++sends) {
      bool ok = SorterReceiveMetaData(job_, record.data(), META_PAGE_HEADER_SIZE) != FALSE;
      for (size_t at = META_PAGE_HEADER_SIZE; ok && at < record.size(); at += kPiece)
        ok = SorterReceiveMetaData(job_, record.data() + at, static_cast<DWORD>(std::min(kPiece, record.size() - at)));
      Drain();
      if (ok) return true;
    }
    return false;
  }

  // Takes every filled slot (as the driver writes it to the spooler) and lets the library free it.
  void Drain() {
    if (!job_) return;
    for (;;) {
      BandSlot& slot = ring_->BANDBlockData[read_];
      if (!(slot.dwFlag & RING_KIND_MASK) || (slot.dwFlag & RING_FLAG_WRITTEN)) break;
      if (keep_) stream_.insert(stream_.end(), slot.pData, slot.pData + slot.dwSize);
      bytes_ += slot.dwSize;
      slot.dwFlag |= RING_FLAG_WRITTEN;
      read_ = RingNext(read_);
    }
    SorterFreeMemBlock(job_);
  }

  // The end packet, sent again after each drain while it is refused; then the job trailer.
  void End() {
    for (int i = 0; i < 10 && !SorterReceiveMetaData(job_, reinterpret_cast<const BYTE*>("GDIJ"), 4); ++i) Drain();
    Drain();
    static const BYTE kTrailer[] = "\x0B\x04\x17\xDA\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
    stream_.insert(stream_.end(), kTrailer, kTrailer + sizeof kTrailer - 1);
    opened_ = false;
  }
  const std::vector<BYTE>& stream() const { return stream_; }
  unsigned long long bytes() const { return bytes_; }

 private:
  ShareMemBlk* ring_ = nullptr;
  HGLOBAL job_ = nullptr;
  bool opened_ = false;
  bool keep_ = false;
  DWORD read_ = 0;
  unsigned long long bytes_ = 0;
  std::vector<BYTE> stream_;
};

// Renders the page once on the calling thread and reads the job back: the stream must parse and
// decode, and the page must carry ink. Returns the inked dots (any ink), or -1.
long long CheckPage(const std::vector<BYTE>& record, std::string* error) {
  winplat::set_processor_count(0);
  std::vector<BYTE> stream;
  {
    RenderJob job(0, true);
    if (!job.opened()) return *error = "the job did not open", -1;
    if (!job.Page(record)) return *error = "the page was refused", -1;
    job.End();
    stream = job.stream();
  }
  jobstream::Job parsed;
  jobstream::PageImage image;
  if (!jobstream::ParseJob(stream, &parsed, error)) return -1;
  if (parsed.pages.size() != 1) return *error = "not one page", -1;
  if (!jobstream::DecodePage(stream, parsed.pages[0], &image, error)) return -1;
  long long inked = 0;
  for (jobstream::u32 y = 0; y < image.height; ++y)
    for (jobstream::u32 x = 0; x < image.width; ++x)
      for (jobstream::u32 p = 0; p < 4; ++p)
        if (image.Dot(p, x, y)) {
          ++inked;
          break;
        }
  return inked;
}

struct PageKind {
  const char* name;
  std::vector<BYTE> record;
};

const DWORD kWorkers[] = {1, 2, 4, 8};

std::string BenchName(const PageKind& page, DWORD workers) {
  return std::string("Raster/") + page.name + (workers ? "/workers:" + std::to_string(workers) : "/calling-thread");
}

void RenderPages(benchmark::State& st, const PageKind& page, DWORD workers) {
  winplat::set_processor_count(workers ? workers : 1);
  {
    RenderJob job(workers ? 1 : 0);
    if (!job.opened()) {
      st.SkipWithError("the job did not open");
    } else {
      unsigned long long coded = 0;
      for (auto _ : st) {
        const unsigned long long before = job.bytes();
        if (!job.Page(page.record)) {
          st.SkipWithError("the page was refused");
          break;
        }
        coded = job.bytes() - before;
      }
      // What the ring gave for the last page (the job's first page also carries the job header).
      st.counters["coded KB/page"] = static_cast<double>(coded) / 1024.0;
    }
  }
  winplat::set_processor_count(0);
  // Seconds per page dot, printed with an SI prefix ("15n" is 15 ns).
  st.counters["time/dot"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight,
                                               benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The jobs' temporary files go to a machine of their own, removed at the end.
  winplat::FreshRoot root;

  std::vector<PageKind> pages;
  pages.push_back({"vector", VectorPage()});
  pages.push_back({"text", TextPage()});
  pages.push_back({"image", ImagePage()});
  for (const PageKind& page : pages) {
    std::string error;
    const long long inked = CheckPage(page.record, &error);
    if (inked < 0) {
      std::fprintf(stderr, "The %s page does not render: %s\n", page.name, error.c_str());
      return 1;
    }
    std::printf("%-6s page: record %.1f MB, %.1f%% of its dots inked\n", page.name, page.record.size() / 1048576.0,
                100.0 * static_cast<double>(inked) / (static_cast<double>(kWidth) * kHeight));
  }

  for (const PageKind& page : pages) {
    const PageKind* p = &page;
    benchmark::RegisterBenchmark(BenchName(page, 0).c_str(), [p](benchmark::State& st) { RenderPages(st, *p, 0); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (DWORD workers : kWorkers)
      benchmark::RegisterBenchmark(BenchName(page, workers).c_str(),
                                   [p, workers](benchmark::State& st) { RenderPages(st, *p, workers); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nA4 page at 600 dpi through the render job, wall-clock ms per page (%lu processors here):\n",
              static_cast<unsigned long>(winplat::processor_count()));
  std::printf("%-8s %10s %10s %10s %10s %10s %8s %8s %8s\n", "page", "thread", "1 worker", "2", "4", "8", "x2", "x4",
              "x8");
  for (const PageKind& page : pages) {
    const double thread = reporter.RealTime(BenchName(page, 0));
    double t[4];
    for (int i = 0; i < 4; ++i) t[i] = reporter.RealTime(BenchName(page, kWorkers[i]));
    if (thread <= 0 && t[0] <= 0 && t[1] <= 0 && t[2] <= 0 && t[3] <= 0) continue;  // filtered out
    auto ms = [](double s) { return s > 0 ? s * 1e3 : 0.0; };
    auto up = [&](double s) { return t[0] > 0 && s > 0 ? t[0] / s : 0.0; };
    std::printf("%-8s %10.1f %10.1f %10.1f %10.1f %10.1f %7.2fx %7.2fx %7.2fx\n", page.name, ms(thread), ms(t[0]),
                ms(t[1]), ms(t[2]), ms(t[3]), up(t[1]), up(t[2]), up(t[3]));
  }
  std::printf("Speed-up: time with one band worker over time with 2, 4 and 8 (0: not run).\n");
  return 0;
}
