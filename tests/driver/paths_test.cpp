// Path drawing hooks: strokes, fills and region paints as the page records them, read back
// pixel by pixel; declined calls, pen widths, clips and clip masks, dashes, degenerate figures,
// subpaths, the point buffer, the row-span accumulator, brush fills of DrvBitBlt and the page
// pattern counters.
#include <winplat/gdiengine.h>
#include <winplat/memory.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "drawing.h"
#include "recorder_test_util.h"

namespace {

using winplat::EngineBrush;
using winplat::EngineClip;
using winplat::EnginePath;
using winplat::PaletteFormat;

constexpr DWORD kListRed = 0xFF0000;  // device colours go into the display list as they are

using Pixel = std::pair<LONG, LONG>;  // (x, y) on the sheet

// What a page drew, read back from its commands band by band.
struct Drawing {
  std::map<Pixel, DWORD> pixels;                    // the colour word each pixel was drawn in
  std::vector<std::pair<LONG, size_t>> spanRows;    // (y, spans) of every recorded span row
  int drawingCommands = 0;                          // pixel, span and rectangle commands

  std::set<Pixel> Covered() const {
    std::set<Pixel> s;
    for (const auto& [p, c] : pixels) s.insert(p);
    return s;
  }
  std::set<LONG> Rows() const {
    std::set<LONG> s;
    for (const auto& [p, c] : pixels) s.insert(p.second);
    return s;
  }
};

Drawing Decode(const pagerecord::Page& page, LONG bandHeight) {
  Drawing d;
  std::string error;
  for (size_t b = 0; b < page.bands.size(); ++b) {
    const LONG base = static_cast<LONG>(b) * bandHeight;
    DWORD color = 0;
    for (const pagerecord::Command& c : page.bands[b].commands) {
      switch (c.cmd.bOp) {
        case MCMD_OP_COLOR_ROP:
          color = BandCommandAs<McmdColorRop>(c.cmd).dwColor;
          break;
        case MCMD_OP_PIXEL: {
          std::vector<DlPoint> points;
          EXPECT_TRUE(pagerecord::CommandPoints(page, c.cmd, &points, &error)) << error;
          for (const DlPoint& p : points) d.pixels[{p.x, base + p.y}] = color;
          ++d.drawingCommands;
          break;
        }
        case MCMD_OP_SCANLINE0:
        case MCMD_OP_SCANLINE1: {
          std::vector<DlSpan> spans;
          EXPECT_TRUE(pagerecord::CommandSpans(page, c.cmd, &spans, &error)) << error;
          const LONG y0 = base + c.cmd.abArgs[0];
          size_t perRow = 1;
          if (c.cmd.bOp == MCMD_OP_SCANLINE1) perRow = BandCommandAs<McmdScanline1>(c.cmd).bSpansMinus1 + 1u;
          for (size_t i = 0; i < spans.size(); i += perRow) {
            const LONG y = y0 + static_cast<LONG>(i / perRow);
            d.spanRows.push_back({y, perRow});
            for (size_t k = i; k < i + perRow && k < spans.size(); ++k)
              for (LONG x = spans[k].left; x < spans[k].right; ++x) d.pixels[{x, y}] = color;
          }
          ++d.drawingCommands;
          break;
        }
        case MCMD_OP_RECTANGLE: {
          const McmdRectangle r = BandCommandAs<McmdRectangle>(c.cmd);
          for (LONG y = 0; y <= r.bLinesMinus1; ++y)
            for (LONG x = r.wX; x < r.wX + r.wWidth; ++x) d.pixels[{x, base + r.bY + y}] = color;
          ++d.drawingCommands;
          break;
        }
        default:
          break;
      }
    }
  }
  return d;
}

LINEATTRS Cosmetic() {
  return LINEATTRS{};
}

LINEATTRS Geometric(float width) {
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = width;
  return la;
}

class PathTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    pdev_ = OpenJob(nullptr);
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(BeginLogicalPage(pdev_), 1);
    so_ = Surface(pdev_);
    red_ = std::make_unique<EngineBrush>(EngineBrush::solid(RGB(255, 0, 0), PaletteFormat::bgr()));
  }

  void TearDown() override {
    winplat::clear_allocation_failure();
    if (pdev_ && pdev_->job.pDLJob) DLCMF_CloseJob(pdev_, 0);
    red_.reset();
    RecorderTest::TearDown();
  }

  // A point of the logical page on the sheet.
  Pixel Map(LONG x, LONG y) const {
    POINTS p{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    MapPoint(pdev_, &p);
    return {p.x, p.y};
  }

  // The sheet pixels of a logical rectangle (right and bottom exclusive).
  std::set<Pixel> Area(LONG left, LONG top, LONG right, LONG bottom) const {
    std::set<Pixel> s;
    for (LONG y = top; y < bottom; ++y)
      for (LONG x = left; x < right; ++x) s.insert(Map(x, y));
    return s;
  }

  // Ends the page, reads back what it drew and opens the next one.
  Drawing FinishPage() {
    EXPECT_EQ(EndLogicalPage(pdev_, 1), 1);
    EXPECT_FALSE(Capture().pages.empty());
    Drawing d;
    if (!Capture().pages.empty()) d = Decode(ParseCaptured(Capture().pages.back()), pdev_->wBandHeight);
    EXPECT_EQ(BeginLogicalPage(pdev_), 1);
    return d;
  }

  BOOL Stroke(const EnginePath& path, LINEATTRS la, CLIPOBJ* clip = nullptr) {
    return DrvStrokePath(&so_, path.get(), clip, nullptr, red_->get(), nullptr, &la, 0x0D0D);
  }

  BOOL Fill(const EnginePath& path, FLONG options, CLIPOBJ* clip = nullptr) {
    return DrvFillPath(&so_, path.get(), clip, red_->get(), nullptr, 0x0D0D, options);
  }

  static EnginePath Polyline(const std::vector<POINTL>& points, bool closed) {
    EnginePath p;
    p.add_subpath(points, closed);
    return p;
  }

  PDEV* pdev_ = nullptr;
  SURFOBJ so_{};
  std::unique_ptr<EngineBrush> red_;
};

TEST_F(PathTest, StrokeAndFillIsDeclinedAndAnAbortedJobDrawsNothing) {
  EnginePath square = Polyline({{100, 100}, {200, 100}, {200, 200}, {100, 200}}, true);
  LINEATTRS la = Cosmetic();
  EXPECT_FALSE(DrvStrokeAndFillPath(&so_, square.get(), nullptr, nullptr, red_->get(), &la, red_->get(), nullptr,
                                    0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(FinishPage().drawingCommands, 0);

  // A block that is not the driver's fails the path hooks without a last error.
  SURFOBJ stranger{};
  SetLastError(1234);
  EXPECT_FALSE(DrvFillPath(&stranger, square.get(), nullptr, red_->get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_FALSE(DrvStrokePath(&stranger, square.get(), nullptr, nullptr, red_->get(), nullptr, &la, 0x0D0D));
  EXPECT_EQ(GetLastError(), 1234u);

  pdev_->job.dwDrvFlags |= DRVF_JOB_ABORTED;
  EXPECT_TRUE(DrvStrokeAndFillPath(&so_, square.get(), nullptr, nullptr, red_->get(), &la, red_->get(), nullptr,
                                   0x0D0D, FP_ALTERNATEMODE));
  EXPECT_TRUE(Fill(square, FP_ALTERNATEMODE));
  EXPECT_TRUE(Stroke(square, la));
  EXPECT_TRUE(DrvPaint(&so_, nullptr, red_->get(), nullptr, 0x0D0D));
  EXPECT_EQ(pdev_->job.pDLJob->dwPageCommands, 0u);
  EXPECT_EQ(pdev_->emit.PixelBatch.cPoints, 0u);
  pdev_->job.dwDrvFlags &= ~DRVF_JOB_ABORTED;
}

TEST_F(PathTest, GeometricPenWidths) {
  const EnginePath line = Polyline({{100, 200}, {300, 200}}, false);
  const LONG y = Map(0, 200).second;
  // 1.9 truncates to a one-pixel line; 0.5 truncates to 0, the hairline width of the page (3).
  ASSERT_TRUE(Stroke(line, Geometric(1.9f)));
  Drawing thin = FinishPage();
  EXPECT_EQ(thin.Rows(), std::set<LONG>{y});
  EXPECT_EQ(thin.Covered(), Area(100, 200, 300, 201));

  ASSERT_EQ(pdev_->job.wHairlineWidth, 3);
  ASSERT_TRUE(Stroke(line, Geometric(0.5f)));
  Drawing hairline = FinishPage();
  EXPECT_EQ(hairline.Rows(), (std::set<LONG>{y - 1, y, y + 1}));
  for (LONG x = 100; x < 300; ++x)
    for (LONG dy = -1; dy <= 1; ++dy) EXPECT_TRUE(hairline.pixels.count({Map(x, 0).first, y + dy})) << x;

  // 2.0 is wider than one pixel: declined, nothing recorded.
  EXPECT_FALSE(Stroke(line, Geometric(2.0f)));
  EXPECT_EQ(FinishPage().drawingCommands, 0);
}

TEST_F(PathTest, FillsAreDeclinedUnderComplexClipsAndCutByRectangularOnes) {
  const EnginePath square = Polyline({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, true);
  const RECTL two[] = {{0, 0, 1000, 200}, {0, 200, 500, 1000}};
  EngineClip complex(two, 2, RECTL{0, 0, 1000, 1000}, DC_COMPLEX);
  EXPECT_FALSE(Fill(square, FP_ALTERNATEMODE, complex.get()));
  EXPECT_EQ(FinishPage().drawingCommands, 0);

  const RECTL box{150, 150, 250, 250};
  EngineClip rect(&box, 1, box, DC_RECT);
  ASSERT_TRUE(Fill(square, FP_ALTERNATEMODE, rect.get()));
  EXPECT_EQ(FinishPage().Covered(), Area(150, 150, 250, 250));

  ASSERT_TRUE(Fill(square, FP_WINDINGMODE));
  EXPECT_EQ(FinishPage().Covered(), Area(100, 100, 300, 300));
}

TEST_F(PathTest, DegenerateFiguresDrawNothing) {
  EnginePath path;
  path.add_subpath({{500, 500}, {500, 500}, {500, 500}, {500, 500}}, true);  // four equal points
  path.add_subpath({{700, 700}}, false);                                     // one point, open
  EXPECT_TRUE(Stroke(path, Cosmetic()));
  EXPECT_TRUE(Stroke(path, Geometric(0)));
  EXPECT_TRUE(Fill(path, FP_ALTERNATEMODE));
  EXPECT_EQ(FinishPage().drawingCommands, 0);

  // The four-point figure is skipped, the rest of the path is not.
  EnginePath mixed;
  mixed.add_subpath({{500, 500}, {500, 500}, {500, 500}, {500, 500}}, true);
  mixed.add_subpath({{100, 100}, {200, 100}, {200, 200}, {100, 200}}, true);
  ASSERT_TRUE(Fill(mixed, FP_ALTERNATEMODE));
  EXPECT_EQ(FinishPage().Covered(), Area(100, 100, 200, 200));
}

TEST_F(PathTest, NestedRectanglesFollowTheFillRuleWithoutConnectingEdges) {
  EnginePath nested;
  nested.add_subpath({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, true);
  nested.add_subpath({{150, 150}, {250, 150}, {250, 250}, {150, 250}}, true);  // same direction

  ASSERT_TRUE(Fill(nested, FP_ALTERNATEMODE));
  std::set<Pixel> ring = Area(100, 100, 300, 300);
  for (const Pixel& p : Area(150, 150, 250, 250)) ring.erase(p);
  EXPECT_EQ(FinishPage().Covered(), ring);

  ASSERT_TRUE(Fill(nested, FP_WINDINGMODE));
  EXPECT_EQ(FinishPage().Covered(), Area(100, 100, 300, 300));

  // Three figures side by side: each fills alone, nothing between them.
  EnginePath three;
  three.add_subpath({{100, 100}, {150, 100}, {150, 150}, {100, 150}}, true);
  three.add_subpath({{300, 300}, {350, 300}, {350, 350}, {300, 350}}, true);
  three.add_subpath({{500, 100}, {550, 100}, {550, 150}, {500, 150}}, true);
  ASSERT_TRUE(Fill(three, FP_ALTERNATEMODE));
  std::set<Pixel> want = Area(100, 100, 150, 150);
  for (const auto& area : {Area(300, 300, 350, 350), Area(500, 100, 550, 150)}) want.insert(area.begin(), area.end());
  EXPECT_EQ(FinishPage().Covered(), want);
}

// Fills of up to 2,000 point slots (points plus two per closed figure) need no memory for their
// points; one more slot takes a block, whose allocation failure fails the fill.
TEST_F(PathTest, PointSlotsBeyondTheInlineArrayTakeABlock) {
  auto outline = [](ULONG points) {
    std::vector<POINTL> v;
    for (ULONG i = 0; i < points; ++i) {
      const double a = 2 * 3.141592653589793 * i / points;
      v.push_back({static_cast<LONG>(500 + 300 * std::cos(a)), static_cast<LONG>(500 + 300 * std::sin(a))});
    }
    return Polyline(v, true);
  };
  for (const auto& [points, mayFail] : {std::pair<ULONG, bool>{1998, false}, {1999, true}}) {
    SCOPED_TRACE(points + 2);
    const EnginePath path = outline(points);
    ASSERT_TRUE(Fill(path, FP_ALTERNATEMODE));
    bool failed = false;
    for (uint64_t n = 1; n <= 16; ++n) {
      winplat::fail_nth_allocation(n);
      if (!Fill(path, FP_ALTERNATEMODE)) failed = true;
      winplat::clear_allocation_failure();
    }
    EXPECT_EQ(failed, mayFail);
    EXPECT_FALSE(pdev_->path.PointBuffer.bAllocated);  // the block never outlives the fill
  }
}

TEST_F(PathTest, StyledCosmeticLinesDashPerSegment) {
  FLOAT_LONG style[2];
  style[0].l = 3;
  style[1].l = 1;
  LINEATTRS la = Cosmetic();
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = style;
  const EnginePath path = Polyline({{100, 400}, {600, 400}, {600, 800}}, false);

  // 25 pixels a style unit at 600 dpi: dashes of 75 pixels and gaps of 25, each segment starting
  // with a dash. Without a mask each dash is a line whose last pixel is left out; under a complex
  // clip each pixel is tested, and a distance equal to the dash length still draws.
  const RECTL halves[] = {{0, 0, 2000, 600}, {0, 600, 2000, 2000}};
  EngineClip complex(halves, 2, RECTL{0, 0, 2000, 2000}, DC_COMPLEX);
  for (const auto& [clip, on] : {std::pair<CLIPOBJ*, LONG>{nullptr, 75}, {complex.get(), 76}}) {
    SCOPED_TRACE(on);
    ASSERT_TRUE(Stroke(path, la, clip));
    std::set<Pixel> want;
    for (LONG d = 0; d < 500; ++d)
      if (d % 100 < on) want.insert(Map(100 + d, 400));
    for (LONG d = 0; d < 400; ++d)
      if (d % 100 < on) want.insert(Map(600, 400 + d));
    EXPECT_EQ(FinishPage().Covered(), want);
  }
}

TEST_F(PathTest, StrokesUnderAComplexClipFollowItsMaskAndNarrowTheHairline) {
  // The region: the top half of the box, and the bottom half reaching beyond its right edge. The
  // clip bounds end before x 200 and y 200, so only the region's pixels inside them are drawn.
  const RECTL region[] = {{100, 100, 200, 150}, {100, 150, 250, 200}};
  EngineClip clip(region, 2, RECTL{100, 100, 200, 200}, DC_COMPLEX);
  const EnginePath lines = [] {
    EnginePath p;
    p.add_subpath({{50, 120}, {300, 120}}, false);
    p.add_subpath({{50, 170}, {300, 170}}, false);
    p.add_subpath({{150, 50}, {150, 300}}, false);
    return p;
  }();
  ASSERT_EQ(pdev_->job.wHairlineWidth, 3);
  ASSERT_TRUE(Stroke(lines, Cosmetic(), clip.get()));
  EXPECT_EQ(pdev_->job.wHairlineWidth, 1);
  // A zero-width geometric line of the same logical page is one pixel wide now.
  ASSERT_TRUE(Stroke(Polyline({{100, 500}, {300, 500}}, false), Geometric(0)));
  std::set<Pixel> want = Area(100, 120, 200, 121);
  for (const auto& area : {Area(100, 170, 200, 171), Area(150, 100, 151, 200), Area(100, 500, 300, 501)})
    want.insert(area.begin(), area.end());
  EXPECT_EQ(FinishPage().Covered(), want);
  // The next logical page starts with the hairline width of the job again.
  EXPECT_EQ(pdev_->job.wHairlineWidth, 3);
}

TEST_F(PathTest, ClipRegionsReachingOffTheSheetAreCutToIt) {
  const RECTL region[] = {{-3000, -3000, 200, 100}, {-3000, 100, 100, 200}};
  EngineClip clip(region, 2, RECTL{-3000, -3000, 200, 200}, DC_COMPLEX);
  ASSERT_TRUE(Stroke(Polyline({{-2000, 50}, {300, 50}}, false), Cosmetic(), clip.get()));
  std::set<Pixel> want;
  for (LONG x = -2000; x < 200; ++x) {
    const Pixel p = Map(x, 50);
    if (p.first >= 0) want.insert(p);
  }
  EXPECT_EQ(FinishPage().Covered(), want);
}

TEST_F(PathTest, OneRowRectanglesOfARegionBecomeSpanRows) {
  std::vector<RECTL> rects;
  for (LONG i = 0; i < 300; ++i) rects.push_back({10 * i, 50, 10 * i + 5, 51});
  rects.push_back({0, 60, 20, 80});  // a taller one: a rectangle command of its own
  EngineClip clip(rects.data(), rects.size(), RECTL{0, 0, 4000, 100}, DC_COMPLEX);
  ASSERT_TRUE(DrvPaint(&so_, clip.get(), red_->get(), nullptr, 0x0D0D));
  const Drawing flat = FinishPage();
  const LONG y = Map(0, 50).second;
  ASSERT_EQ(flat.spanRows.size(), 2u);
  EXPECT_EQ(flat.spanRows[0], (std::pair<LONG, size_t>{y, 255}));
  EXPECT_EQ(flat.spanRows[1], (std::pair<LONG, size_t>{y, 45}));
  std::set<Pixel> want = Area(0, 60, 20, 80);
  for (const RECTL& r : rects) {
    const auto a = Area(r.left, r.top, r.right, r.bottom);
    want.insert(a.begin(), a.end());
  }
  EXPECT_EQ(flat.Covered(), want);

  // On a turned page the rectangles come in one column wide; each one-row rectangle of the
  // sheet goes out as a row of its own.
  pdev_->bTransformMode = 1;
  pdev_->ptPageOrigin = POINTL{0, 3000};
  std::vector<RECTL> column;
  for (LONG i = 0; i < 300; ++i) column.push_back({50, 10 * i, 51, 10 * i + 5});
  EngineClip turned(column.data(), column.size(), RECTL{0, 0, 100, 4000}, DC_COMPLEX);
  ASSERT_TRUE(DrvPaint(&so_, turned.get(), red_->get(), nullptr, 0x0D0D));
  const Drawing rotated = FinishPage();
  EXPECT_EQ(rotated.spanRows.size(), 300u);
  for (const auto& [row, spans] : rotated.spanRows) {
    EXPECT_EQ(row, 3000 - 51);
    EXPECT_EQ(spans, 1u);
  }
  pdev_->bTransformMode = 0;
}

TEST_F(PathTest, BrushFillsOfBitBlt) {
  RECTL target{100, 100, 200, 200};
  // A target that misses its rectangular clip draws nothing.
  const RECTL away{500, 500, 600, 600};
  EngineClip missed(&away, 1, away, DC_RECT);
  EXPECT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, missed.get(), nullptr, &target, nullptr, nullptr, red_->get(),
                        nullptr, 0xF0F0));
  EXPECT_EQ(FinishPage().drawingCommands, 0);

  // Cut to the clip; PATCOPY draws with R2_COPYPEN, the masked pattern copy with R2_MASKPEN.
  const RECTL part{150, 120, 400, 180};
  EngineClip cut(&part, 1, part, DC_RECT);
  ASSERT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, cut.get(), nullptr, &target, nullptr, nullptr, red_->get(), nullptr,
                        0xF0F0));
  EXPECT_EQ(pdev_->brush.DrawState.wRop2, R2_COPYPEN);
  const Drawing d = FinishPage();
  EXPECT_EQ(d.Covered(), Area(150, 120, 200, 180));
  for (const auto& [p, color] : d.pixels) EXPECT_EQ(color, kListRed);
  ASSERT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, red_->get(), nullptr,
                        0xAAF0));
  EXPECT_EQ(pdev_->brush.DrawState.wRop2, R2_MASKPEN);
  ASSERT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, red_->get(), nullptr,
                        0x5A5A));
  EXPECT_EQ(pdev_->brush.DrawState.wRop2, R2_XORPEN);
  FinishPage();

  // Under a complex clip the region is painted.
  const RECTL region[] = {{100, 100, 150, 150}, {160, 160, 200, 200}};
  EngineClip complex(region, 2, RECTL{100, 100, 200, 200}, DC_COMPLEX);
  ASSERT_TRUE(DrvBitBlt(&so_, nullptr, nullptr, complex.get(), nullptr, &target, nullptr, nullptr, red_->get(),
                        nullptr, 0xF0F0));
  std::set<Pixel> want = Area(100, 100, 150, 150);
  const auto second = Area(160, 160, 200, 200);
  want.insert(second.begin(), second.end());
  EXPECT_EQ(FinishPage().Covered(), want);

  // Blits that read a source are not recorded yet.
  EXPECT_FALSE(DrvBitBlt(&so_, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, red_->get(), nullptr,
                         0xCCCC));
}

TEST_F(PathTest, PagePatternInputs) {
  // A line starting in the window (sheet pixels), one ending there.
  const Pixel o = Map(0, 0);
  const LONG x = 2560 - o.first, y = 800 - o.second;
  ASSERT_TRUE(Stroke(Polyline({{x, y}, {x + 100, y}}, false), Cosmetic()));
  ASSERT_TRUE(Stroke(Polyline({{100, y}, {x, y}}, false), Cosmetic()));
  EXPECT_EQ(pdev_->job.patterns.wLines, 1);

  // A 33-point circle 176 pixels across in each colour group, and in another colour.
  std::vector<POINTL> circle;
  for (int i = 0; i < 32; ++i) {
    const double a = 2 * 3.141592653589793 * i / 32;
    circle.push_back({static_cast<LONG>(std::lround(1000 + 88 * std::cos(a))),
                      static_cast<LONG>(std::lround(1000 + 88 * std::sin(a)))});
  }
  circle.push_back(circle.front());
  const EnginePath path = Polyline(circle, true);
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(0xB2, 0xB2, 0xB2), RGB(0xE2, 0xE2, 0xE2), RGB(0x68, 0x68, 0x68),
                              RGB(1, 2, 3)};
  for (COLORREF c : colours) {
    EngineBrush brush = EngineBrush::solid(c, PaletteFormat::bgr());
    ASSERT_TRUE(DrvFillPath(&so_, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  }
  EXPECT_EQ(pdev_->job.patterns.wCircles, 5);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(pdev_->job.patterns.awGroups[g], 1) << g;
  EXPECT_EQ(pdev_->job.patterns.wLines, 1);
}

}  // namespace
