// Drawing primitives (point runs, span lists, span rows, rectangles): pages built with the page
// builder run through the interpreter band by band and are checked on the band pixels (colours,
// raster operations, tags, watermark, clipping with its log messages, damaged run data); whole
// jobs check that band seams never show in the printed page and that band workers print the same.
#include <winplat/root.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "../raster/rastest.h"
#include "rasgraf/rasgraf.h"

namespace {

using namespace rastest;

constexpr DWORD kRed = 0x00FF0000;  // 0xRRGGBB
constexpr DWORD kBlue = 0x000000FF;
constexpr DWORD kTag = 0x01000000;
constexpr WORD kWidth = 256;        // a multiple of 128: the band is as wide as the page
constexpr WORD kBandLines = 16;

// ---- Commands and patterns ------------------------------------------------------------------------

BandCommand RunCmd(BYTE op, BYTE y, WORD count, DWORD offset) {
  McmdRun r{op, y, count, offset};
  return ToBandCommand(r);
}

// Adds `bytes` to "Graph Data" and an MCMD_OP_PIXEL or MCMD_OP_SCANLINE0 command that names them.
void AddRun(pagerecord::PageBuilder& b, unsigned band, BYTE op, BYTE y, const std::vector<BYTE>& bytes) {
  const DWORD offset = b.AddGraphData(band, bytes.data(), bytes.size());
  b.AddCommand(band, RunCmd(op, y, static_cast<WORD>(bytes.size()), offset));
}

BandCommand Rows(BYTE y, BYTE spans, BYTE rows, DWORD offset) {
  struct McmdScanline1 s{MCMD_OP_SCANLINE1, y, static_cast<BYTE>(spans - 1), static_cast<BYTE>(rows - 1), offset};
  return ToBandCommand(s);
}

void Put16(std::vector<BYTE>& v, int value) {
  v.push_back(static_cast<BYTE>(value));
  v.push_back(static_cast<BYTE>(value >> 8));
}

// The spans {start, end} of SCANLINE1 data, row after row.
std::vector<BYTE> SpanData(const std::vector<std::pair<int, int>>& spans) {
  std::vector<BYTE> v;
  for (const auto& [start, end] : spans) {
    Put16(v, start);
    Put16(v, end);
  }
  return v;
}

// A two-colour pattern of w x h source pixels (rows of one byte), blown up 4 x 4 by the rasteriser.
struct Pattern {
  DWORD fore = kRed;
  DWORD back = kBlue;
  WORD width = 3;
  WORD rows = 5;  // 20 pattern rows: the phase differs from band to band
  std::vector<BYTE> bits = {0xA0, 0x40, 0xE0, 0x00, 0x80};

  DWORD Add(pagerecord::PageBuilder& b) const {
    PatternEntry head{};
    head.dwColorA = fore;
    head.dwColorB = back;
    head.wWidth = width;
    head.wRows = rows;
    head.wRowBytes = 1;
    head.bFormat = 1;
    return MakePatternReference(3, b.AddPattern(head, bits));
  }
  // The raw pattern pixel at page column x of page row y.
  DWORD At(int x, int y) const {
    const int c = (x % (width * 4)) / 4, r = (y % (rows * 4)) / 4;
    return (bits[r] >> (7 - c)) & 1 ? fore : back;
  }
};

// ---- Band pixels through the interpreter ---------------------------------------------------------

// The page's pixels as the interpreter drew them, band after band.
struct Drawn {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;
  DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs a page record through the interpreter of the job's context one band per call, each band
// as a band worker's last band: it stays in the band buffer, where it is read, and nothing goes
// to the ring. Every stream lies in a block of its own size, so a read past a stream is caught.
Drawn DrawPage(RasterJob& job, const std::vector<BYTE>& record, const std::function<void(SorterDC&)>& setup = {}) {
  Drawn out;
  job.With([&](SorterDC& dc) {
    GDIMETAPAGEHEAD head;
    memcpy(&head, record.data(), sizeof head);
    std::vector<BYTE> streams[META_STREAM_COUNT];
    dc.PageInfo = head.pageInfo;
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      const BYTE* at = record.data() + META_PAGE_HEADER_SIZE + head.dwStreamOffset[i];
      streams[i].assign(at, at + head.dwStreamSize[i]);
      dc.streams[i] = RasterStream{streams[i].data(), head.dwStreamSize[i], META_STREAM_TITLE_SIZE};
    }
    RasterStream& meta = dc.streams[META_STREAM_COMMAND];
    const BYTE bands = meta.pData[META_STREAM_TITLE_SIZE + 1];
    ASSERT_NE(dc.lpBandTable, nullptr);
    memcpy(dc.lpBandTable, meta.pData + META_STREAM_TITLE_SIZE + 2, bands * sizeof(BandTableEntry));
    dc.dwBandTableRows = bands;
    meta.dwPos = META_STREAM_TITLE_SIZE + 2 + bands * sizeof(BandTableEntry);
    dc.wBandWidth = head.pageInfo.wPageWidth;
    dc.wBandHeight = kBandLines;
    const WORD pageBands = static_cast<WORD>((head.pageInfo.wPageHeight + kBandLines - 1) / kBandLines);
    if (setup) setup(dc);
    ASSERT_EQ(BandBufferAlloc(&dc), 1);
    RasterState& ras = dc.ras;
    ras.bEndOfList = 0;
    ras.bOutputOk = 1;
    dc.dwPageFailed = 0;
    const size_t bandPixels = static_cast<size_t>(dc.wBandWidth) * kBandLines;
    out.width = dc.wBandWidth;
    out.height = pageBands * kBandLines;
    out.pixels.assign(bandPixels * pageBands, RAS_PAPER);
    for (WORD band = 0; band < pageBands && !ras.bEndOfList; ++band) {
      dc.wCurBandNo = band;
      dc.wBandsInPage = static_cast<WORD>(band + 1);
      ras.bWorker = 1;
      ras.dwFirstBand = band;
      ras.dwWorkerBands = 1;
      ras.bLastBandHeld = 0;
      memset(ras.lpBandBuf, 0xFF, bandPixels * 4);
      EXPECT_EQ(GetBandsData(&dc, 4096), 1);
      EXPECT_EQ(ras.bLastBandHeld, 1u);
      std::copy(ras.lpBandBuf, ras.lpBandBuf + bandPixels, out.pixels.begin() + band * bandPixels);
    }
    ras.bWorker = 0;
    ras.bLastBandHeld = 0;
    BandBufferRelease(&dc);
    for (RasterStream& s : dc.streams) s = RasterStream{};
  });
  return out;
}

// The first few pixels that differ from the expectation; empty when all agree.
std::string Differences(const Drawn& d, const std::function<DWORD(int x, int y)>& expect) {
  std::ostringstream out;
  int shown = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (d.At(x, y) != expect(x, y) && shown++ < 6)
        out << std::hex << " (" << std::dec << x << "," << y << std::hex << ") 0x" << d.At(x, y) << " not 0x"
            << expect(x, y) << ";";
  return out.str();
}

// The log file of the job, into which the primitives write their coordinate messages.
constexpr char16_t kLogPath[] = u"C:\\primitives.log";

void LogToFile(SorterDC& dc) {
  dc.cfg.dwDbgLog = 1;
  dc.cfg.dwDbgLevel = 0;
  strcpy(dc.cfg.szDbgLogPath, "C:\\primitives.log");
}

// The coordinate messages logged since the last call ("rasgraf <line> Error message:" and the
// text), without their time stamps and source lines.
std::vector<std::string> TakeCoordMessages() {
  std::vector<std::string> messages;
  HANDLE f = CreateFileW(kLogPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return messages;
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n) text.append(buffer, n);
  CloseHandle(f);
  DeleteFileW(kLogPath);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find("rasgraf ");
    if (at == std::string::npos) continue;
    size_t p = at + 8, digits = 0;
    while (p < line.size() && isdigit(static_cast<unsigned char>(line[p]))) ++p, ++digits;
    const std::string rest = line.substr(p);
    const std::string lead = " Error message:";
    if (digits && rest.rfind(lead, 0) == 0) messages.push_back(rest.substr(lead.size()));
  }
  return messages;
}

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(job_.opened()); }
  winplat::FreshRoot root_{true};
  RasterJob job_;
};

// ---- Shapes of each primitive ---------------------------------------------------------------------

enum class Shape { kPoints, kSpanList, kSpanRows, kRectangle };

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::kPoints: return "point run";
    case Shape::kSpanList: return "span list";
    case Shape::kSpanRows: return "span rows";
    default: return "rectangle";
  }
}

// Adds one command of the shape to `band`, and the page pixels it covers to *covered.
void AddShape(pagerecord::PageBuilder& b, Shape shape, unsigned band, std::set<std::pair<int, int>>* covered) {
  const int top = static_cast<int>(band) * kBandLines;
  switch (shape) {
    case Shape::kPoints: {
      // A diagonal, a run along the row and jumps (each point once: see the random runs for
      // points visited twice).
      std::vector<DlPoint> points;
      for (int i = 0; i < 6; ++i) points.push_back({40 + i, 3 + i});
      for (int i = 1; i < 30; ++i) points.push_back({45 + i, 8});
      points.push_back({120, 1});
      points.push_back({90, 14});
      for (const DlPoint& p : points) covered->insert({p.x, top + p.y});
      ASSERT_TRUE(b.AddPointRun(band, points));
      break;
    }
    case Shape::kSpanList: {
      std::vector<DlSpan> spans;
      for (int r = 0; r < 12; ++r) spans.push_back({30 - r * 2 + (r > 6 ? 20 : 0), 60 + r * 9});
      for (int r = 0; r < 12; ++r)
        for (int x = spans[r].left; x < spans[r].right; ++x) covered->insert({x, top + 2 + r});
      ASSERT_TRUE(b.AddSpanRun(band, 2, spans));
      break;
    }
    case Shape::kSpanRows: {
      const std::vector<std::pair<int, int>> spans = {{5, 17}, {40, 41}, {3, 30}, {70, 200}, {0, 2}, {250, 256}};
      for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 2; ++s)
          for (int x = spans[r * 2 + s].first; x < spans[r * 2 + s].second; ++x) covered->insert({x, top + 9 + r});
      const std::vector<BYTE> data = SpanData(spans);
      b.AddCommand(band, Rows(9, 2, 3, b.AddGraphData(band, data.data(), data.size())));
      break;
    }
    case Shape::kRectangle:
      for (int y = 4; y < 4 + 9; ++y)
        for (int x = 17; x < 17 + 33; ++x) covered->insert({x, top + y});
      b.AddCommand(band, Rect(4, 9, 17, 33));
      break;
  }
}

TEST_F(Primitives, EachPrimitivePaintsItsPixelsWithTheSolidColourOrThePatternOfThePageRow) {
  const Pattern pattern;
  for (Shape shape : {Shape::kPoints, Shape::kSpanList, Shape::kSpanRows, Shape::kRectangle}) {
    for (bool usePattern : {false, true}) {
      SCOPED_TRACE(std::string(ShapeName(shape)) + (usePattern ? ", pattern" : ", solid"));
      // Band 2 of the page: page rows 32 to 47, where the pattern's phase differs from the band's.
      pagerecord::PageBuilder b = MakeBuilder(4, kWidth, 4 * kBandLines);
      const DWORD brush = usePattern ? pattern.Add(b) : kRed;
      b.AddCommand(0, Color(brush));
      std::set<std::pair<int, int>> covered;
      AddShape(b, shape, 2, &covered);
      const Drawn d = DrawPage(job_, b.Build());
      EXPECT_EQ(Differences(d,
                            [&](int x, int y) -> DWORD {
                              if (!covered.count({x, y})) return RAS_PAPER;
                              // Point runs take the brush value as a colour, whatever it is.
                              if (!usePattern || shape == Shape::kPoints) return (brush & 0xFFFFFF) | kTag;
                              return pattern.At(x, y) | kTag;
                            }),
                "");
    }
  }
}

TEST_F(Primitives, RunsDecodeToThePointsAndSpansTheDriverEncoded) {
  // Random runs through the driver's encoders, each drawn with XOR so that a point painted twice,
  // or a span row painted twice, would show.
  std::mt19937 random(8);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
    b.AddCommand(0, Color(0x00123456, 0x5A));
    std::map<std::pair<int, int>, int> hits;
    std::vector<DlPoint> points;
    DlPoint p{static_cast<LONG>(random() % kWidth), static_cast<LONG>(random() % kBandLines)};
    for (int i = 0; i < 60; ++i) {
      points.push_back(p);
      ++hits[{p.x, p.y}];
      // Unit steps, longer steps and far jumps, all within the band.
      const int kind = random() % 4;
      const int reach = kind == 0 ? 1 : kind == 1 ? 15 : kind == 2 ? 255 : 0;
      if (reach == 0) {
        p = {static_cast<LONG>(random() % kWidth), static_cast<LONG>(random() % kBandLines)};
      } else {
        p.x = std::clamp<LONG>(p.x + static_cast<LONG>(random() % (2 * reach + 1)) - reach, 0, kWidth - 1);
        p.y = std::clamp<LONG>(p.y + static_cast<LONG>(random() % 3) - 1, 0, kBandLines - 1);
      }
    }
    ASSERT_TRUE(b.AddPointRun(0, points));
    std::vector<DlSpan> spans;
    const BYTE y0 = static_cast<BYTE>(random() % 4);
    LONG left = random() % 100, right = left + random() % 100;
    for (int r = y0; r < kBandLines; ++r) {
      spans.push_back({left, right});
      for (LONG x = left; x < right; ++x) ++hits[{x, r}];
      // Changes of every size the coder knows, and rows that repeat the last change.
      const int size = random() % 4;
      const LONG reach = size == 0 ? 7 : size == 1 ? 120 : size == 2 ? 0 : 60;
      if (reach) {
        left = std::clamp<LONG>(left + static_cast<LONG>(random() % (2 * reach + 1)) - reach, 0, kWidth);
        right = std::clamp<LONG>(right + static_cast<LONG>(random() % (2 * reach + 1)) - reach, left, kWidth);
      }
    }
    ASSERT_TRUE(b.AddSpanRun(0, y0, spans));
    const Drawn d = DrawPage(job_, b.Build());
    EXPECT_EQ(Differences(d,
                          [&](int x, int y) -> DWORD {
                            DWORD v = RAS_PAPER;
                            const auto it = hits.find({x, y});
                            for (int n = it == hits.end() ? 0 : it->second; n > 0; --n)
                              v = ((0x00123456 ^ v) & 0xFFFFFF) | kTag;
                            return v;
                          }),
              "");
  }
}

TEST_F(Primitives, StepCodesAndRowCodes) {
  pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
  b.AddCommand(0, Color(kBlue));
  // x 10 at y 2; three steps right; 0x1C with 0 steps; 0x00-kind step of (2, 3) down right; a
  // (9, 2) step straight down (x unchanged); 5 left with the word form; three right with the
  // 16-bit count; eight up, which leaves the band after seven and ends the run.
  const std::vector<BYTE> run = {10, 0, 0x03, 0x1C, 0x00, 0xC0, 0x23, 0xBE, 9, 2, 0x3F, 5, 0, 0,
                                 0x1D, 3, 0, 0x48, 0x01};
  AddRun(b, 0, MCMD_OP_PIXEL, 2, run);
  // Span 100..120 at y 1; (+1, -1); three rows more of it (0x83); (-2, +5); two rows more (0x8E);
  // (-8, +100) with the word form.
  const std::vector<BYTE> list = {100, 0, 120, 0, 0x1F, 0x83, 0x80, 0xFE, 0x05, 0x8E, 2, 0x8F, 0xF8, 0xFF, 100, 0};
  AddRun(b, 0, MCMD_OP_SCANLINE0, 1, list);
  const Drawn d = DrawPage(job_, b.Build());

  std::set<std::pair<int, int>> points = {{10, 2}, {11, 2}, {12, 2}, {13, 2}, {15, 5}, {15, 7}, {10, 7},
                                          {11, 7}, {12, 7}, {13, 7}};
  for (int y = 6; y >= 0; --y) points.insert({13, y});
  const std::vector<std::pair<int, int>> spans = {{100, 120}, {101, 119}, {102, 118}, {103, 117}, {104, 116},
                                                  {102, 121}, {100, 126}, {98, 131}, {90, 231}};
  EXPECT_EQ(Differences(d,
                        [&](int x, int y) -> DWORD {
                          if (points.count({x, y})) return kBlue | kTag;
                          const int row = y - 1;
                          if (row >= 0 && row < static_cast<int>(spans.size()) && x >= spans[row].first &&
                              x < spans[row].second)
                            return kBlue | kTag;
                          return RAS_PAPER;
                        }),
            "");
}

// ---- Raster operations and tags -------------------------------------------------------------------

// The ROP2 index's operation on all 32 bits, bit by bit from its truth table (bit 2p + d).
DWORD Binary(unsigned index, DWORD p, DWORD d) {
  DWORD r = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const unsigned pb = (p >> bit) & 1, db = (d >> bit) & 1;
    r |= static_cast<DWORD>((index >> (2 * pb + db)) & 1) << bit;
  }
  return r;
}

// The ROP3 code that does ROP2 index i whatever the source.
BYTE Rop3Of(unsigned index) {
  unsigned code = 0;
  for (unsigned p = 0; p < 2; ++p)
    for (unsigned s = 0; s < 2; ++s)
      for (unsigned d = 0; d < 2; ++d) code |= ((index >> (2 * p + d)) & 1) << (4 * p + 2 * s + d);
  return static_cast<BYTE>(code);
}

TEST_F(Primitives, SixteenBinaryOperationsWithSolidAndPatternBrush) {
  // Each primitive over a rectangle drawn before (0x01 tag) and over paper, in an unmarked band.
  const Pattern pattern{0x00C3A5F0, 0x000F5A3C};
  constexpr DWORD kUnder = 0x005A0FC3, kPen = 0x00A53C96;
  for (unsigned index = 0; index < 16; ++index) {
    const BYTE rop3 = Rop3Of(index);
    ASSERT_EQ(RasRop2Index(rop3), index);
    for (Shape shape : {Shape::kPoints, Shape::kSpanList, Shape::kSpanRows, Shape::kRectangle}) {
      for (bool usePattern : {false, true}) {
        if (usePattern && shape == Shape::kPoints) continue;  // point runs always paint the colour
        SCOPED_TRACE(std::string(ShapeName(shape)) + (usePattern ? ", pattern" : ", solid") + ", index " +
                     std::to_string(index));
        pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
        const DWORD brush = usePattern ? pattern.Add(b) : kPen;
        b.AddCommand(0, Color(kUnder));
        b.AddCommand(0, Rect(0, 8, 0, 128));
        b.AddCommand(0, Color(brush, rop3));
        std::set<std::pair<int, int>> covered;
        AddShape(b, shape, 0, &covered);
        const Drawn d = DrawPage(job_, b.Build());
        EXPECT_EQ(Differences(d,
                              [&](int x, int y) -> DWORD {
                                const DWORD dst = x < 128 && y < 8 ? kUnder | kTag : RAS_PAPER;
                                if (!covered.count({x, y}) || index == 10) return dst;
                                if (!usePattern) {
                                  if (index == 0) return kTag;
                                  if (index == 5) return ~dst;
                                  if (index == 15) return RAS_PAPER;
                                  return (Binary(index, kPen, dst) & 0xFFFFFF) | kTag;
                                }
                                if (index == 15) return 0x00FFFFFF;
                                return Binary(index, pattern.At(x, y) | kTag, dst);
                              }),
                  "");
      }
    }
  }
}

TEST_F(Primitives, MarkedBandTagsOnlyWhatIsDrawnAlready) {
  // Red over paper, then NOT (which leaves a drawn pixel with tag 0xFF), then blue over all of it
  // and over paper beside it.
  struct Case {
    const char* name;
    DWORD mark;
    DWORD red;    // band pixel after the red rectangle
    DWORD inked;  // after NOT and blue
    DWORD paper;  // blue over paper
  };
  const Case cases[] = {
      {"unmarked band", 0, kRed | kTag, kBlue | kTag, kBlue | kTag},
      {"marked band", 1, kRed, kBlue | kTag, kBlue},
  };
  for (const Case& c : cases) {
    for (Shape shape : {Shape::kPoints, Shape::kSpanList, Shape::kSpanRows, Shape::kRectangle}) {
      SCOPED_TRACE(std::string(c.name) + ", " + ShapeName(shape));
      std::set<std::pair<int, int>> covered;
      auto page = [&](bool invert) {
        pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
        b.SetBandMark(0, c.mark);
        b.AddCommand(0, Color(kRed));
        b.AddCommand(0, Rect(0, 8, 0, 128));
        if (invert) {
          b.AddCommand(0, Color(0, 0x55));
          b.AddCommand(0, Rect(0, 8, 0, 128));
          b.AddCommand(0, Color(kBlue));
          AddShape(b, shape, 0, &covered);
        }
        return b.Build();
      };
      const Drawn red = DrawPage(job_, page(false));
      EXPECT_EQ(red.At(0, 0), c.red);
      const Drawn d = DrawPage(job_, page(true));
      EXPECT_EQ(Differences(d,
                            [&](int x, int y) -> DWORD {
                              const bool under = x < 128 && y < 8;
                              if (covered.count({x, y})) return under ? c.inked : c.paper;
                              return under ? ~c.red : RAS_PAPER;
                            }),
                "");
    }
  }
}

TEST_F(Primitives, NothingIsDrawnWithAPatternThatIsNotThere) {
  // The colour command names pattern 5 of a page that has one: there is no brush to draw with.
  const Pattern pattern;
  for (Shape shape : {Shape::kSpanList, Shape::kSpanRows, Shape::kRectangle}) {
    SCOPED_TRACE(ShapeName(shape));
    pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
    pattern.Add(b);
    b.AddCommand(0, Color(MakePatternReference(3, 5)));
    std::set<std::pair<int, int>> covered;
    AddShape(b, shape, 0, &covered);
    const Drawn d = DrawPage(job_, b.Build());
    EXPECT_EQ(Differences(d, [](int, int) { return RAS_PAPER; }), "");
  }
}

// ---- Watermark layer ------------------------------------------------------------------------------

TEST_F(Primitives, WatermarkLayerPaintsItsColourThroughTheDotsOfThePage) {
  constexpr DWORD kGrey = 0x00808080;
  const Pattern pattern;
  for (DWORD solid : {0u, 1u}) {
    for (Shape shape : {Shape::kPoints, Shape::kSpanList, Shape::kSpanRows, Shape::kRectangle}) {
      for (bool usePattern : {false, true}) {
        SCOPED_TRACE(std::string(ShapeName(shape)) + (usePattern ? ", pattern" : ", solid") +
                     (solid ? ", painted solid" : ", dot screen"));
        // Band 1, page rows 16 to 31: the screen's rows 24 to 27 fall in it. XOR would leave other
        // marks: the watermark takes no raster operation.
        pagerecord::PageBuilder b = MakeBuilder(2, kWidth, 2 * kBandLines);
        const DWORD value = usePattern ? pattern.Add(b) : kGrey;
        b.AddCommand(0, Color(value, 0x5A, COLOR_ROP_FLAG_WATERMARK));
        std::set<std::pair<int, int>> covered;
        AddShape(b, shape, 1, &covered);
        const Drawn d = DrawPage(job_, b.Build(), [&](SorterDC& dc) { dc.ras.WatermarkSolidFlag = solid; });
        EXPECT_EQ(Differences(d,
                              [&](int x, int y) -> DWORD {
                                if (!covered.count({x, y})) return RAS_PAPER;
                                if (!solid && (y % 12 >= 4 || x % 12 >= 4)) return RAS_PAPER;
                                return value & 0xFFFFFF;
                              }),
                  "");
      }
    }
  }
}

// ---- Clipping -------------------------------------------------------------------------------------

TEST_F(Primitives, ClippedAtTheBandEdgesWithTheirMessages) {
  const Pattern pattern;
  struct Case {
    const char* name;
    std::function<void(pagerecord::PageBuilder&)> add;  // into band 1 of a three-band page
    std::vector<std::pair<int, int>> rows;              // band row -> painted [x0, x1) of that row
    std::vector<int> rowNumbers;
    std::vector<std::string> messages;
  };
  auto list = [](BYTE y, std::vector<BYTE> bytes) {
    return [y, bytes](pagerecord::PageBuilder& b) { AddRun(b, 1, MCMD_OP_SCANLINE0, y, bytes); };
  };
  auto rows = [](BYTE y, BYTE spans, std::vector<std::pair<int, int>> data) {
    return [=](pagerecord::PageBuilder& b) {
      const std::vector<BYTE> bytes = SpanData(data);
      const DWORD offset = b.AddGraphData(1, bytes.data(), bytes.size());
      b.AddCommand(1, Rows(y, spans, static_cast<BYTE>(data.size() / spans), offset));
    };
  };
  auto rect = [](BYTE y, BYTE lines, WORD x, WORD width) {
    return [=](pagerecord::PageBuilder& b) { b.AddCommand(1, Rect(y, lines, x, width)); };
  };
  auto points = [](BYTE y, std::vector<BYTE> bytes) {
    return [y, bytes](pagerecord::PageBuilder& b) { AddRun(b, 1, MCMD_OP_PIXEL, y, bytes); };
  };
  const std::string startLeft = "Strar X coordinate < 0", startRight = "Strar X coordinate > page width",
                    below = "Strar Y coordinate > page height", endLeft = "End X coordinate < 0",
                    endRight = "End X coordinate > page width";
  const Case cases[] = {
      // Span lists: 250..300, then (+0, +0) on the next row.
      {"span end past the band's width", list(3, {250, 0, 0x2C, 1, 0x00}), {{250, 256}, {250, 256}}, {3, 4},
       {endRight, endRight}},
      {"span start left of the band", list(3, {0xFD, 0xFF, 5, 0, 0x30}), {{0, 5}, {0, 5}}, {3, 4}, {startLeft}},
      {"span start past the band's width ends the list", list(3, {0x2C, 1, 0x36, 1, 0x8E, 3}), {}, {},
       {startRight}},
      {"span end left of the band ends the list", list(3, {0xF6, 0xFF, 0xFE, 0xFF, 0x0F}), {}, {},
       {startLeft, endLeft}},
      {"empty span", list(3, {20, 0, 20, 0, 0x01}), {{20, 20}, {20, 21}}, {3, 4}, {}},
      {"rows past the band's last row", list(14, {7, 0, 9, 0, 0x8A}), {{7, 9}, {7, 9}}, {14, 15}, {}},
      {"first row below the band", list(16, {7, 0, 9, 0}), {}, {}, {below}},
      // Span rows.
      {"span rows clipped at both edges", rows(2, 2, {{-4, 3}, {250, 260}, {10, 12}, {12, 14}}),
       {{0, 3}, {250, 256}, {10, 12}, {12, 14}}, {2, 2, 3, 3}, {startLeft, endRight}},
      {"span rows past the band's last row", rows(15, 1, {{1, 2}, {3, 4}, {5, 6}}), {{1, 2}}, {15}, {}},
      {"span rows: a start past the band's width ends the command", rows(5, 1, {{1, 2}, {300, 301}, {3, 4}}),
       {{1, 2}}, {5}, {startRight}},
      // Rectangles.
      {"rectangle across the band's right edge", rect(6, 2, 250, 20), {{250, 256}, {250, 256}}, {6, 7}, {}},
      {"rectangle at the band's right edge", rect(15, 1, 256, 4), {}, {}, {}},
      {"rectangle right of the band", rect(6, 1, 300, 4), {}, {}, {startRight}},
      {"rectangle past the band's last row", rect(14, 5, 0, 3), {{0, 3}, {0, 3}}, {14, 15}, {}},
      {"rectangle below the band", rect(16, 1, 0, 3), {}, {}, {below}},
      // Point runs: x 254 then right; x -2 then right; y 1 then up.
      {"points leaving the band to the right", points(4, {254, 0, 0x05}), {{254, 255}, {255, 256}}, {4, 4},
       {startRight}},
      {"points left of the band are dropped", points(4, {0xFE, 0xFF, 0x04}), {{0, 3}}, {4},
       {startLeft, startLeft}},
      {"points leaving the band upwards", points(1, {9, 0, 0x45}), {{9, 10}, {9, 10}}, {1, 0}, {below}},
  };
  RasterJob job({}, [](SorterDC& dc) { LogToFile(dc); });
  ASSERT_TRUE(job.opened());
  for (const Case& c : cases) {
    for (bool usePattern : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (usePattern ? ", pattern" : ", solid"));
      pagerecord::PageBuilder b = MakeBuilder(3, kWidth, 3 * kBandLines);
      const DWORD brush = usePattern ? pattern.Add(b) : kRed;
      b.AddCommand(0, Color(brush));
      c.add(b);
      TakeCoordMessages();
      const Drawn d = DrawPage(job, b.Build());
      const bool pointRun = c.name[0] == 'p' && c.name[1] == 'o';
      EXPECT_EQ(Differences(d,
                            [&](int x, int y) -> DWORD {
                              for (size_t i = 0; i < c.rows.size(); ++i)
                                if (y == kBandLines + c.rowNumbers[i] && x >= c.rows[i].first && x < c.rows[i].second)
                                  return usePattern && !pointRun ? pattern.At(x, y) | kTag : (brush & 0xFFFFFF) | kTag;
                              return RAS_PAPER;
                            }),
                "");
      EXPECT_EQ(TakeCoordMessages(), c.messages);
    }
  }
}

// ---- Damaged run data -----------------------------------------------------------------------------

TEST_F(Primitives, OperandsBeyondTheByteCountOrTheStreamAreNotRead) {
  // Each run is the last data of "Graph Data"; bytes that lie beyond its byte count would draw
  // more if they were read. Only the red part may appear: what lies before the damage.
  struct Case {
    const char* name;
    BYTE op;
    std::vector<BYTE> bytes;  // the whole data in the stream
    WORD count;               // the command's byte count
    std::vector<std::pair<int, int>> painted;  // band row 3: [x0, x1) ranges
    DWORD offsetShift = 0;    // added to the data's offset
  };
  const Case cases[] = {
      {"point run shorter than its x", MCMD_OP_PIXEL, {10}, 1, {}},
      {"one-byte count cut off", MCMD_OP_PIXEL, {10, 0, 0x1C, 6}, 3, {{10, 11}}},
      {"16-bit count cut in half", MCMD_OP_PIXEL, {10, 0, 0x1D, 6, 0}, 4, {{10, 11}}},
      {"nibble step without its byte", MCMD_OP_PIXEL, {10, 0, 0x02, 0x00, 0x30}, 4, {{10, 13}}},
      {"byte step without its second byte", MCMD_OP_PIXEL, {10, 0, 0x1E, 4, 0}, 4, {{10, 11}}},
      {"word step without its last byte", MCMD_OP_PIXEL, {10, 0, 0x1F, 4, 0, 0}, 5, {{10, 11}}},
      {"point run past the stream's end", MCMD_OP_PIXEL, {10, 0, 0x02, 0x1D}, 400, {{10, 13}}},
      {"point run at the stream's end", MCMD_OP_PIXEL, {10, 0, 0x02}, 3, {}, 3},
      {"point run inside the stream's title", MCMD_OP_PIXEL, {10, 0, 0x02}, 3, {}, 0xFFFFFFFF},
      {"span list shorter than its first span", MCMD_OP_SCANLINE0, {10, 0, 14, 0}, 3, {}},
      {"byte change without its second byte", MCMD_OP_SCANLINE0, {10, 0, 14, 0, 0x80, 0, 0}, 6, {{10, 14}}},
      {"word change cut short", MCMD_OP_SCANLINE0, {10, 0, 14, 0, 0x8F, 0, 0, 0, 0}, 8, {{10, 14}}},
      {"repeat count cut off", MCMD_OP_SCANLINE0, {10, 0, 14, 0, 0x8E, 5}, 5, {{10, 14}}},
      {"span list past the stream's end", MCMD_OP_SCANLINE0, {10, 0, 14, 0, 0x80, 0}, 900, {{10, 14}}},
      {"span rows past the stream's end", MCMD_OP_SCANLINE1, {10, 0, 14, 0, 20, 0, 30}, 0, {{10, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b = MakeBuilder(1, kWidth, kBandLines);
    b.AddCommand(0, Color(kRed));
    const DWORD offset = b.AddGraphData(0, c.bytes.data(), c.bytes.size());
    // "Inside the title" names offset 4; "at the end" the first byte past the stream.
    const DWORD at = c.offsetShift == 0xFFFFFFFF ? 4 : offset + c.offsetShift;
    if (c.op == MCMD_OP_SCANLINE1)
      b.AddCommand(0, Rows(3, 2, 1, at));  // two spans of one row: the second runs past the stream
    else
      b.AddCommand(0, RunCmd(c.op, 3, c.count, at));
    // The page goes on after the damaged command.
    b.AddCommand(0, Rect(10, 1, 0, 1));
    const Drawn d = DrawPage(job_, b.Build());
    EXPECT_EQ(Differences(d,
                          [&](int x, int y) -> DWORD {
                            if (y == 10 && x == 0) return kRed | kTag;
                            if (y != 3) return RAS_PAPER;
                            for (const auto& [x0, x1] : c.painted)
                              if (x >= x0 && x < x1) return kRed | kTag;
                            return RAS_PAPER;
                          }),
              "");
  }
}

TEST_F(Primitives, PatternSpanListLooksAtItsFirstRowBeforePainting) {
  // A span list whose first row lies below the band: neither variant paints anything, not even
  // into the rows after the band.
  const Pattern pattern;
  for (bool usePattern : {false, true}) {
    SCOPED_TRACE(usePattern ? "pattern" : "solid");
    pagerecord::PageBuilder b = MakeBuilder(2, kWidth, 2 * kBandLines);
    b.AddCommand(0, Color(usePattern ? pattern.Add(b) : kRed));
    const std::vector<BYTE> list = {0, 0, 0, 1, 0x00, 0x00};
    AddRun(b, 0, MCMD_OP_SCANLINE0, 20, list);
    const Drawn d = DrawPage(job_, b.Build());
    EXPECT_EQ(Differences(d, [](int, int) { return RAS_PAPER; }), "");
  }
}

// ---- Band seams in the printed page ---------------------------------------------------------------

// The driver splits a shape into one command per band; every piece takes its pattern from its
// page row, so the pieces join without a seam.
void AddSeamShapes(pagerecord::PageBuilder& b, unsigned bands, std::set<std::pair<int, int>>* covered) {
  // A rectangle from page row 10 down to row 10 + 16 * (bands - 1) + 2.
  const int top = 10, bottom = (bands - 1) * kBandLines + 2;
  for (int y = top; y < bottom; ++y)
    for (int x = 3; x < 60; ++x) covered->insert({x, y});
  for (unsigned band = 0; band < bands; ++band) {
    const int first = std::max<int>(top, band * kBandLines), last = std::min<int>(bottom, (band + 1) * kBandLines);
    if (first < last)
      b.AddCommand(band, Rect(static_cast<BYTE>(first - band * kBandLines), static_cast<BYTE>(last - first), 3, 57));
  }
  // A slanted span list and span rows across the seam of bands 1 and 2.
  std::vector<DlSpan> upper, lower;
  for (int r = 12; r < 16; ++r) upper.push_back({70 + r, 150 + r});
  for (int r = 0; r < 5; ++r) lower.push_back({86 + r, 166 + r});
  for (int r = 0; r < 4; ++r)
    for (int x = upper[r].left; x < upper[r].right; ++x) covered->insert({x, kBandLines + 12 + r});
  for (int r = 0; r < 5; ++r)
    for (int x = lower[r].left; x < lower[r].right; ++x) covered->insert({x, 2 * kBandLines + r});
  b.AddSpanRun(1, 12, upper);
  b.AddSpanRun(2, 0, lower);
  const std::vector<BYTE> above = SpanData({{170, 250}, {170, 250}}), below = SpanData({{170, 250}, {170, 250}});
  b.AddCommand(1, Rows(14, 1, 2, b.AddGraphData(1, above.data(), above.size())));
  b.AddCommand(2, Rows(0, 1, 2, b.AddGraphData(2, below.data(), below.size())));
  for (int y : {kBandLines + 14, kBandLines + 15, 2 * kBandLines, 2 * kBandLines + 1})
    for (int x = 170; x < 250; ++x) covered->insert({x, y});
}

TEST_F(Primitives, PatternRunsOnAcrossBandSeams) {
  constexpr unsigned kBands = 4;
  // Red set bits over a transparent background (pattern mode 1): the clear bits leave paper.
  const Pattern pattern{kRed, kBlue};
  pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kBands * kBandLines);
  const DWORD ref = MakePatternReference(2, pattern.Add(b) & 0xFFFFFF);
  b.AddCommand(0, Color(ref, 0xF0, 0, 1));
  std::set<std::pair<int, int>> covered;
  AddSeamShapes(b, kBands, &covered);
  auto expectRed = [&](int x, int y) { return covered.count({x, y}) && pattern.At(x, y) == kRed; };

  // The band pixels.
  const Drawn d = DrawPage(job_, b.Build());
  EXPECT_EQ(Differences(d, [&](int x, int y) { return expectRed(x, y) ? kRed | kTag : RAS_PAPER; }), "");

  // The printed page, on the calling thread and on band workers.
  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads ? "band workers" : "calling thread");
    winplat::set_processor_count(kBands);
    RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
    ASSERT_TRUE(job.opened());
    ASSERT_TRUE(job.Page(b.Build()));
    job.End();
    winplat::set_processor_count(0);
    std::vector<jobstream::PageImage> pages;
    std::string error;
    ASSERT_TRUE(DecodeJob(job.stream(), &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 1u);
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(kBands * kBandLines); ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool red = expectRed(x, y);
        const bool m = pages[0].Dot(jobstream::kMagenta, x, y) != 0, ye = pages[0].Dot(jobstream::kYellow, x, y) != 0,
                   cy = pages[0].Dot(jobstream::kCyan, x, y) != 0;
        if ((m != red || ye != red || cy) && wrong++ < 6) ADD_FAILURE() << "dot (" << x << "," << y << ")";
      }
  }
}

TEST_F(Primitives, BandWorkersPrintWhatTheCallingThreadPrints) {
  // Every primitive with both brushes on every band, some bands marked, over other drawing.
  const Pattern pattern;
  constexpr unsigned kBands = 8;
  pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kBands * kBandLines);
  const DWORD ref = pattern.Add(b);
  std::set<std::pair<int, int>> ignored;
  for (unsigned band = 0; band < kBands; ++band) {
    if (band % 3 == 1) b.SetBandMark(band, 1);
    if (band == 5) continue;
    b.AddCommand(band, Color(band % 2 ? ref : 0x0000FF00 + band, band % 4 == 2 ? 0x5A : 0xF0));
    for (Shape shape : {Shape::kRectangle, Shape::kSpanList, Shape::kSpanRows, Shape::kPoints}) {
      AddShape(b, shape, band, &ignored);
      if (shape == Shape::kSpanList) b.AddCommand(band, Color(band % 2 ? kRed : ref, 0x66 + band));
    }
  }
  AddSeamShapes(b, kBands, &ignored);
  const std::vector<BYTE> record = b.Build();

  auto render = [&](DWORD threads, DWORD processors) {
    winplat::set_processor_count(processors);
    RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
    EXPECT_TRUE(job.opened());
    EXPECT_TRUE(job.Page(record));
    job.End();
    winplat::set_processor_count(0);
    // The job header carries the time; the bands and the page end follow it.
    std::vector<std::vector<BYTE>> slots = job.slots();
    if (!slots.empty()) slots.erase(slots.begin());
    return slots;
  };
  const std::vector<std::vector<BYTE>> single = render(0, 1);
  ASSERT_GE(single.size(), kBands);
  for (DWORD processors : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(processors);
    EXPECT_EQ(render(1, processors), single);
  }
}

}  // namespace
