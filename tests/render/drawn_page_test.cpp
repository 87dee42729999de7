// A drawn page through the render library as the driver uses it: a page record with rectangles,
// span lists and glyphs in red, green, blue and black, cut into the driver's bands of 256 lines
// and streamed to the library loaded from the installed machine, on its built-in colour path; the
// job stream it writes is decoded with the job-stream reader and every dot of the page is checked
// against the shapes.
#include <jobstream/jobstream.h>
#include <winplat/root.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driverside.h"

namespace {

using rendertest::DriverSide;

// The driver's default band height and the page: three bands, the last one short.
constexpr int kBandLines = 256;
constexpr int kPageWidth = 1000;  // the raster is 1,024 dots wide: its last 24 columns stay paper
constexpr int kPageHeight = 700;
constexpr unsigned kBands = (kPageHeight + kBandLines - 1) / kBandLines;

enum class Ink { kPaper, kRed, kGreen, kBlue, kBlack };

constexpr DWORD kColour[] = {0x00FFFFFF, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00000000};  // 0x00RRGGBB

const char* InkName(Ink ink) {
  static const char* const kNames[] = {"paper", "red", "green", "blue", "black"};
  return kNames[static_cast<int>(ink)];
}

// The inks each colour prints with (cyan, magenta, yellow, black): the colours are pure, so each
// ink is either absent or at full coverage.
struct Inks {
  bool c, m, y, k;
};
Inks InksOf(Ink ink) {
  switch (ink) {
    case Ink::kRed: return {false, true, true, false};
    case Ink::kGreen: return {true, false, true, false};
    case Ink::kBlue: return {true, true, false, false};
    case Ink::kBlack: return {false, false, false, true};
    default: return {false, false, false, false};
  }
}

// A glyph bitmap with irregular ink (rows of (width + 7) / 8 bytes, msb leftmost), so that a row
// or a column drawn in the wrong place shows; its four corners are always inked.
struct Glyph {
  WORD width = 0;
  WORD height = 0;
  std::vector<BYTE> bits;
  DWORD RowBytes() const { return (width + 7u) / 8u; }
  bool Inked(int c, int r) const { return (bits[r * RowBytes() + c / 8] >> (7 - c % 8)) & 1; }
};

Glyph MakeGlyph(WORD width, WORD height, DWORD seed) {
  Glyph g{width, height, {}};
  g.bits.resize(g.RowBytes() * height);
  for (BYTE& b : g.bits) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<BYTE>(seed >> 16);
  }
  // Bits past the width are not the glyph's: clear them, so that drawing them would show.
  const int spare = static_cast<int>(g.RowBytes() * 8 - width);
  for (int r = 0; r < height; ++r) g.bits[(r + 1) * g.RowBytes() - 1] &= static_cast<BYTE>(0xFF << spare);
  for (int r : {0, height - 1}) {
    g.bits[r * g.RowBytes()] |= 0x80;
    g.bits[r * g.RowBytes() + (width - 1) / 8] |= static_cast<BYTE>(0x80 >> ((width - 1) % 8));
  }
  return g;
}

// The page as the driver records it in bands of bandLines lines, and the inks every page dot
// should print with.
class DrawnPage {
 public:
  explicit DrawnPage(int bandLines = kBandLines)
      : bandLines_(bandLines),
        builder_(rendertest::MakeA4Builder((kPageHeight + bandLines - 1) / bandLines, kPageWidth, kPageHeight)),
        expected_(static_cast<size_t>(kRasterWidth) * kPageHeight, Ink::kPaper),
        current_((kPageHeight + bandLines - 1) / bandLines, Ink::kPaper) {}

  static constexpr int kRasterWidth = 1024;

  // A filled rectangle [x, x + width) x [y, y + height): one rectangle command per band it reaches.
  void Rectangle(Ink ink, int x, int y, int width, int height) {
    for (int row = y; row < y + height;) {
      const unsigned band = static_cast<unsigned>(row / bandLines_);
      const int lines = std::min(y + height - row, static_cast<int>(band + 1) * bandLines_ - row);
      SelectColour(band, ink);
      struct McmdRectangle r{MCMD_OP_RECTANGLE, 0, static_cast<BYTE>(row % bandLines_), static_cast<BYTE>(lines - 1),
                      static_cast<WORD>(x), static_cast<WORD>(width)};
      builder_.Add(band, r);
      row += lines;
    }
    for (int r = y; r < y + height; ++r)
      for (int c = x; c < x + width; ++c) Paint(ink, c, r);
  }

  // A span list whose row y + i covers [spans[i].left, spans[i].right): one span run per band.
  void SpanList(Ink ink, int y, const std::vector<DlSpan>& spans) {
    for (size_t first = 0; first < spans.size();) {
      const int row = y + static_cast<int>(first);
      const unsigned band = static_cast<unsigned>(row / bandLines_);
      const size_t count = std::min(spans.size() - first, static_cast<size_t>((band + 1) * bandLines_ - row));
      SelectColour(band, ink);
      ASSERT_TRUE(builder_.AddSpanRun(band, static_cast<BYTE>(row % bandLines_),
                                      std::vector<DlSpan>(spans.begin() + first, spans.begin() + first + count)));
      first += count;
    }
    for (size_t i = 0; i < spans.size(); ++i)
      for (LONG c = spans[i].left; c < spans[i].right; ++c) Paint(ink, c, y + static_cast<int>(i));
  }

  // A glyph with its top left dot at (x, y): the glyph once in "Font Data", and a text command
  // (which carries the page row of the glyph's top) in every band the glyph's rows reach.
  void Text(Ink ink, const Glyph& g, int x, int y) {
    GlyphHead head{};
    head.wWidth = head.wBitmapWidth = g.width;
    head.wHeight = g.height;
    const DWORD at = builder_.AddGlyph(head, g.bits);
    for (unsigned band = y / bandLines_; band <= static_cast<unsigned>((y + g.height - 1) / bandLines_); ++band) {
      SelectColour(band, ink);
      builder_.Add(band, MakeTextCommand(at, static_cast<WORD>(y), static_cast<WORD>(x)));
    }
    for (int r = 0; r < g.height; ++r)
      for (int c = 0; c < g.width; ++c)
        if (g.Inked(c, r)) Paint(ink, x + c, y + r);
  }

  std::vector<BYTE> Build() const { return builder_.Build(); }
  Ink Expected(int x, int y) const { return expected_[static_cast<size_t>(y) * kRasterWidth + x]; }

 private:
  // The driver writes a colour command into a band only when the band's colour changes.
  void SelectColour(unsigned band, Ink ink) {
    if (current_[band] == ink) return;
    struct McmdColorRop c{MCMD_OP_COLOR_ROP, 0xF0, 0, 0, kColour[static_cast<int>(ink)]};
    builder_.Add(band, c);
    current_[band] = ink;
  }
  void Paint(Ink ink, int x, int y) { expected_[static_cast<size_t>(y) * kRasterWidth + x] = ink; }

  int bandLines_;
  pagerecord::PageBuilder builder_;
  std::vector<Ink> expected_;
  std::vector<Ink> current_;  // per band; paper: no colour yet
};

// Every dot of the decoded page against the expected inks; empty when all agree, else the first
// few dots that differ.
std::string Differences(const jobstream::PageImage& page, const DrawnPage& drawn) {
  std::ostringstream out;
  int shown = 0;
  const jobstream::u32 full = page.max_dot();
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < DrawnPage::kRasterWidth; ++x) {
      const Ink want = drawn.Expected(x, y);
      const Inks inks = InksOf(want);
      const jobstream::u32 c = page.Dot(jobstream::kCyan, x, y), m = page.Dot(jobstream::kMagenta, x, y),
                      ye = page.Dot(jobstream::kYellow, x, y), k = page.Dot(jobstream::kBlack, x, y);
      const bool ok = c == (inks.c ? full : 0) && m == (inks.m ? full : 0) && ye == (inks.y ? full : 0) &&
                      k == (inks.k ? full : 0);
      if (!ok && shown++ < 8)
        out << " (" << x << "," << y << ") wants " << InkName(want) << ", has c" << c << " m" << m << " y" << ye
            << " k" << k << ";";
    }
  }
  return out.str();
}

class DrawnPageJob : public ::testing::Test {
 protected:
  void TearDown() override { winplat::set_processor_count(0); }
  winplat::FreshRoot root_{true};
};

// The shapes of the page: rectangles, span lists and glyphs in every ink, across the seams of
// 256-line bands (rows 256 and 512) and at the page's edges.
void DrawShapes(DrawnPage& drawn) {
  drawn.Rectangle(Ink::kRed, 40, 200, 200, 100);     // across the first seam
  drawn.Rectangle(Ink::kGreen, 260, 100, 20, 550);   // across both seams
  drawn.Rectangle(Ink::kBlue, 40, 255, 200, 2);      // the rows either side of the first seam, over red
  drawn.Rectangle(Ink::kBlack, 800, 600, 200, 100);  // to the page's right edge and last row
  drawn.Rectangle(Ink::kBlue, 0, 0, 1, 1);           // the page's first dot
  // A trapezoid across the first seam; a diamond across the second, one dot wide at its tips.
  std::vector<DlSpan> trapezoid, diamond;
  for (LONG r = 0; r < 80; ++r) trapezoid.push_back({300 + r / 2, 420 + r});
  for (LONG r = 0; r < 101; ++r) {
    const LONG half = 50 - std::abs(r - 50);
    diamond.push_back({560 - half, 561 + half});
  }
  drawn.SpanList(Ink::kGreen, 220, trapezoid);
  drawn.SpanList(Ink::kBlue, 470, diamond);
  // Glyphs of about 40 x 50 dots (one not a whole number of bytes wide) across each seam, and one
  // inside the last band.
  drawn.Text(Ink::kBlack, MakeGlyph(40, 50, 7), 700, 490);
  drawn.Text(Ink::kRed, MakeGlyph(37, 50, 11), 600, 230);
  drawn.Text(Ink::kBlack, MakeGlyph(40, 50, 13), 300, 600);
}

// The page's dots are checked one by one, so it prints on the built-in colour path (full ink on
// every drawn dot), whatever else `text` sets.
void Settings(winplat::FreshRoot& root, const std::string& text) {
  std::ofstream settings(root.host(rendertest::kSettingsFile), std::ios::binary | std::ios::trunc);
  const std::string section = "[RENDER_DEBUG]\n";
  std::string all = text;
  const size_t at = all.find(section);
  if (at == std::string::npos)
    all = section + "UseTavrelCMS=0\n" + all;
  else
    all.insert(at + section.size(), "UseTavrelCMS=0\n");
  settings << all;
}

// Renders the page record in a job of the given record through the library, streamed as the
// driver streams a page, and decodes the job's one page.
void RenderAndDecode(const std::vector<BYTE>& record, const JobInfoPacket& packet, jobstream::Page* page,
                     jobstream::PageImage* image) {
  DriverSide d;
  ASSERT_TRUE(d.Bound());
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.SendJob(packet));
  ASSERT_TRUE(d.SendPageStreamed(record, 4096));
  ASSERT_TRUE(d.End());
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
  ASSERT_EQ(job.pages.size(), 1u);
  *page = job.pages[0];
  ASSERT_TRUE(jobstream::DecodePage(d.stream(), *page, image, &error)) << error;
  ASSERT_EQ(image->width, static_cast<jobstream::u32>(DrawnPage::kRasterWidth));
  ASSERT_EQ(image->height, static_cast<jobstream::u32>(kPageHeight));
  ASSERT_GT(image->max_dot(), 0u);
}

TEST_F(DrawnPageJob, EveryShapePrintsItsInksAtItsDotsAcrossBandSeams) {
  DrawnPage drawn;
  DrawShapes(drawn);
  const std::vector<BYTE> record = drawn.Build();

  struct Run {
    const char* name;
    bool callingThread;
    DWORD processors;  // band workers (one per processor, at most one per band)
  };
  for (const Run& run : {Run{"calling thread", true, 0}, Run{"two band workers", false, 2},
                         Run{"a band worker per band", false, kBands}}) {
    SCOPED_TRACE(run.name);
    {
      std::ofstream settings(root_.host(rendertest::kSettingsFile), std::ios::binary | std::ios::trunc);
      // The built-in colour path, which prints a pure colour at full coverage on every dot.
      settings << "[RENDER_DEBUG]\nUseTavrelCMS=0\n"
               << (run.callingThread ? "OpenMultiThread=0\n" : "OpenMultiThread=1\n");
    }
    winplat::set_processor_count(run.processors);
    DriverSide d;
    ASSERT_TRUE(d.Bound());
    ASSERT_TRUE(d.Open());
    ASSERT_TRUE(d.SendJob(rendertest::MakeJobPacket()));
    // Streamed as the driver streams a page: the header, then the rest in pieces.
    ASSERT_TRUE(d.SendPageStreamed(record, 4096));
    ASSERT_TRUE(d.End());

    jobstream::Job job;
    std::string error;
    ASSERT_TRUE(jobstream::ParseJob(d.stream(), &job, &error)) << error;
    ASSERT_EQ(job.pages.size(), 1u);
    const jobstream::Page& page = job.pages[0];
    EXPECT_TRUE(page.colour);
    EXPECT_EQ(page.page_width, kPageWidth);
    EXPECT_EQ(page.page_height, kPageHeight);
    ASSERT_EQ(page.bands.size(), kBands);
    for (unsigned b = 0; b < kBands; ++b) EXPECT_EQ(page.bands[b].start_line, b * kBandLines);
    jobstream::PageImage image;
    ASSERT_TRUE(jobstream::DecodePage(d.stream(), page, &image, &error)) << error;
    ASSERT_EQ(image.width, static_cast<jobstream::u32>(DrawnPage::kRasterWidth));
    ASSERT_EQ(image.height, static_cast<jobstream::u32>(kPageHeight));
    ASSERT_GT(image.max_dot(), 0u);
    EXPECT_EQ(Differences(image, drawn), "");
  }
}

// The page record says how the page was cut into bands; the library's own BandHeight setting
// does not move a dot, on the calling thread or on band workers.
TEST_F(DrawnPageJob, PageCutInOtherBandsThanTheSettingsSayPrintsEveryDotInPlace) {
  struct Case {
    int bandLines;         // the driver's
    const char* settings;  // the library's
  } cases[] = {
      {16, "BandHeight=8"}, {16, ""}, {10, "BandHeight=200"}, {256, "BandHeight=8"}, {256, "BandHeight=1"},
  };
  for (const Case& c : cases) {
    DrawnPage drawn(c.bandLines);
    DrawShapes(drawn);
    const std::vector<BYTE> record = drawn.Build();
    const unsigned bands = (kPageHeight + c.bandLines - 1) / c.bandLines;
    for (const char* threads : {"OpenMultiThread=0", "OpenMultiThread=1"}) {
      SCOPED_TRACE(testing::Message() << c.bandLines << "-line bands, " << c.settings << ", " << threads);
      Settings(root_, std::string("[RENDER_DEBUG]\n") + c.settings + "\n" + threads + "\n");
      winplat::set_processor_count(3);
      jobstream::Page page;
      jobstream::PageImage image;
      RenderAndDecode(record, rendertest::MakeJobPacket(), &page, &image);
      if (HasFatalFailure()) return;
      EXPECT_EQ(page.band_count, bands);
      ASSERT_EQ(page.bands.size(), bands);
      for (unsigned b = 0; b < bands; ++b) EXPECT_EQ(page.bands[b].start_line, b * c.bandLines);
      EXPECT_EQ(Differences(image, drawn), "");
    }
  }
}

// Every dot depth a job can ask for (CMSBitMode 0 to 3: 1, 2, 4 and 8 bits a dot) goes through the
// library and back through the reader with every dot at its place and full ink where inked.
TEST_F(DrawnPageJob, EveryDotDepthDecodesToThePage) {
  DrawnPage drawn;
  DrawShapes(drawn);
  const std::vector<BYTE> record = drawn.Build();
  Settings(root_, "");
  for (BYTE mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(testing::Message() << "CMSBitMode " << int{mode});
    JobInfoPacket packet = rendertest::MakeJobPacket();
    packet.block.CMSSettings.CMSBitMode = mode;
    jobstream::Page page;
    jobstream::PageImage image;
    RenderAndDecode(record, packet, &page, &image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(page.depth_code, mode);
    EXPECT_EQ(image.bits, 1u << mode);
    EXPECT_EQ(Differences(image, drawn), "");
  }
}

}  // namespace
