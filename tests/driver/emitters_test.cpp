// The pixel, rectangle and span emitters: what they record, read back from the page record — the
// colour command and its raster operation, point runs, rectangles split at band boundaries, span
// arrays against per-column delta runs, clipping, turned rows, and the storage the pixel batch and
// the span accumulator share.
#include <winplat/memory.h>

#include <memory>

#include "emit_test_util.h"

namespace {

McmdColorRop ColorOf(const BandCommand& c) {
  return BandCommandAs<McmdColorRop>(c);
}

// The commands of one band, op codes only.
std::vector<BYTE> BandOps(const pagerecord::Page& page, size_t band) {
  std::vector<BYTE> ops;
  for (const pagerecord::Command& c : page.bands.at(band).commands) ops.push_back(c.cmd.bOp);
  return ops;
}

TEST(EmitterColorCommandTest, MixesMapToRop3AndTheWatermarkAndHatchRules) {
  auto block = std::make_unique<PDEV>();
  PDEV* pdev = block.get();
  // The ROP3 that applies each mix where the source mask is set and keeps the destination elsewhere.
  const BYTE expected[17] = {0xEE, 0x22, 0x26, 0x2A, 0x2E, 0x62, 0x66, 0x6A, 0x6E,
                             0xA2, 0xA6, 0xAA, 0xAE, 0xE2, 0xE6, 0xEA, 0xEE};
  for (int mix = 0; mix <= 16; ++mix) {
    SCOPED_TRACE(mix);
    const McmdColorRop c = ColorOf(EmitterColorCommand(pdev, 0x123456, static_cast<BYTE>(mix), 2));
    EXPECT_EQ(c.bOp, MCMD_OP_COLOR_ROP);
    EXPECT_EQ(c.bRop3, expected[mix]);
    EXPECT_EQ(c.bFlags, 0);
    EXPECT_EQ(c.bPatternMode, 2);
    EXPECT_EQ(c.dwColor, 0x123456u);
  }

  struct Case {
    DWORD color;
    BYTE patternMode;
    bool watermark;
    BYTE rop3;
    BYTE flags;
  } cases[] = {
      {0x02000005, 1, false, (0xE2 & 0x3F) | 0x80, 0},  // hatch under pattern mode 1
      {0x12000005, 1, false, (0xE2 & 0x3F) | 0x80, 0},  // only the kind's low four bits count
      {0x02000005, 2, false, 0xE2, 0},
      {0x03000005, 1, false, 0xE2, 0},                  // a pattern, not a hatch
      {0x00FF0000, 1, false, 0xE2, 0},
      {0x00FF0000, 2, true, 0x80, COLOR_ROP_FLAG_WATERMARK},
      {0x02000005, 1, true, 0x80, COLOR_ROP_FLAG_WATERMARK},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.color << " mode " << int(k.patternMode) << " wm " << k.watermark);
    pdev->job.dwDrvFlags = k.watermark ? DRVF_WATERMARK : 0;
    const McmdColorRop c = ColorOf(EmitterColorCommand(pdev, k.color, R2_COPYPEN, k.patternMode));
    EXPECT_EQ(c.bRop3, k.rop3);
    EXPECT_EQ(c.bFlags, k.flags);
    EXPECT_EQ(c.bPatternMode, k.patternMode);
    EXPECT_EQ(c.dwColor, k.color);
  }
}

using EmitterTest = EmitTest;

TEST_F(EmitterTest, RectangleIsOneCommandPerBandWithItsColour) {
  ASSERT_EQ(BandHeight(), 256);
  FillRectBands(pdev_, 0xFF0000, DrawStateWord(pdev_->brush), 100, 200, 50, 600);
  const pagerecord::Page page = Finish();

  const std::vector<PageCommand> rects = CommandsWithOp(page, MCMD_OP_RECTANGLE);
  ASSERT_EQ(rects.size(), 4u);
  const struct {
    LONG band;
    LONG y, lines;
  } expected[] = {{0, 200, 56}, {1, 0, 256}, {2, 0, 256}, {3, 0, 32}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const McmdRectangle r = BandCommandAs<McmdRectangle>(rects[i].cmd);
    EXPECT_EQ(rects[i].band, expected[i].band);
    EXPECT_EQ(r.bY, expected[i].y);
    EXPECT_EQ(r.bLinesMinus1 + 1, expected[i].lines);
    EXPECT_EQ(r.wX, 100);
    EXPECT_EQ(r.wWidth, 50);
    // Each band carries its own colour command, before the rectangle.
    const pagerecord::Band& band = page.bands[expected[i].band];
    ASSERT_EQ(BandOps(page, expected[i].band), (std::vector<BYTE>{MCMD_OP_COLOR_ROP, MCMD_OP_RECTANGLE}));
    const McmdColorRop c = ColorOf(band.commands[0].cmd);
    EXPECT_EQ(c.bRop3, 0xE2);
    EXPECT_EQ(c.bPatternMode, 2);
    EXPECT_EQ(c.dwColor, 0xFF0000u);
  }
  // A full band: the colour command (200) and the rectangle (400 + 6 words-and-4 x 256 lines).
  EXPECT_EQ(page.bands[1].entry.dwCost, 200u + 400u + 6u * 256u);
  EXPECT_TRUE(page.bands[4].commands.empty());
  // The drawn area: x 100 .. 149, y 200 .. 799.
  EXPECT_EQ(page.info().dwDrawnOrigin, (100u << 16) | 200u);
  EXPECT_EQ(page.info().dwDrawnSize, (50u << 16) | 600u);
}

TEST_F(EmitterTest, RowsAboveAndColumnsLeftOfTheSheetAreCutOff) {
  FillRectBands(pdev_, 0xFF0000, DrawStateWord(pdev_->brush), -5, -10, 10, 20);
  // Entirely above the sheet: nothing, and no wrap into band 0.
  FillRectBands(pdev_, 0xFF0000, DrawStateWord(pdev_->brush), 10, -300, 10, 20);
  const pagerecord::Page page = Finish();
  const std::vector<PageCommand> rects = CommandsWithOp(page, MCMD_OP_RECTANGLE);
  ASSERT_EQ(rects.size(), 1u);
  const McmdRectangle r = BandCommandAs<McmdRectangle>(rects[0].cmd);
  EXPECT_EQ(rects[0].band, 0);
  EXPECT_EQ(r.bY, 0);
  EXPECT_EQ(r.bLinesMinus1, 9);
  EXPECT_EQ(r.wX, 0);
  EXPECT_EQ(r.wWidth, 5);
}

TEST_F(EmitterTest, PointRunsReadBackAsThePixelsDrawn) {
  // Unit-step runs of every length form (27, 28, 255, 256), repeated points and single steps of
  // every size, in band 1 so that y in band differs from the sheet y.
  std::vector<DlPoint> drawn = {{40, 256 + 5}};
  auto steps = [&](LONG dx, LONG dy, int n) {
    for (int i = 0; i < n; ++i) drawn.push_back({drawn.back().x + dx, drawn.back().y + dy});
  };
  steps(1, 0, 27);
  steps(0, 1, 28);
  steps(1, 1, 40);
  steps(1, 0, 255);
  steps(-1, 0, 256);
  steps(0, 0, 3);
  steps(-1, -1, 20);
  steps(5, 3, 1);
  steps(15, -15, 1);
  steps(200, 7, 1);
  steps(30000, 100, 1);
  steps(-30000, -90, 1);
  steps(1, 0, 2);
  for (const DlPoint& p : drawn) {
    ASSERT_GE(p.x, 0);
    ASSERT_LE(p.x, 32767);
    ASSERT_GE(p.y, 256);
    ASSERT_LT(p.y, 512);
    ASSERT_EQ(PutPixel(pdev_, p.x, p.y, kColor, &pdev_->brush.DrawState), 1u);
  }
  const pagerecord::Page page = Finish();
  const std::vector<PageCommand> runs = CommandsWithOp(page, MCMD_OP_PIXEL);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].band, 1);
  EXPECT_EQ(runs[0].cmd.abArgs[0], 5);
  const std::vector<DlPoint> back = SheetPoints(page, runs[0], BandHeight());
  ASSERT_EQ(back.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(back[i].x, drawn[i].x) << i;
    EXPECT_EQ(back[i].y, drawn[i].y) << i;
  }
  EXPECT_EQ(BandOps(page, 1), (std::vector<BYTE>{MCMD_OP_COLOR_ROP, MCMD_OP_PIXEL}));
  EXPECT_EQ(ColorOf(page.bands[1].commands[0].cmd).dwColor, kColor);
}

TEST_F(EmitterTest, PixelBatchEndsAtItsLimitColourOrBand) {
  for (int i = 0; i < PIXEL_BATCH_MAX + 1; ++i) PutPixel(pdev_, i % 4000, i / 4000, kColor, &pdev_->brush.DrawState);
  // Another colour, then another band.
  PutPixel(pdev_, 7, 7, 0x00FF00, &pdev_->brush.DrawState);
  PutPixel(pdev_, 7, 300, 0x00FF00, &pdev_->brush.DrawState);
  // No brush state: nothing.
  EXPECT_EQ(PutPixel(pdev_, 8, 8, kColor, nullptr), 0xFFFFFFu);
  const pagerecord::Page page = Finish();

  const std::vector<PageCommand> runs = CommandsWithOp(page, MCMD_OP_PIXEL);
  ASSERT_EQ(runs.size(), 4u);
  const size_t sizes[] = {PIXEL_BATCH_MAX, 1, 1, 1};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(SheetPoints(page, runs[i], BandHeight()).size(), sizes[i]) << i;
  EXPECT_EQ(runs[3].band, 1);
  EXPECT_EQ(BandOps(page, 0), (std::vector<BYTE>{MCMD_OP_COLOR_ROP, MCMD_OP_PIXEL, MCMD_OP_PIXEL,
                                                 MCMD_OP_COLOR_ROP, MCMD_OP_PIXEL}));
  const Coverage cov = PageCoverage(page, BandHeight());
  EXPECT_EQ(cov.at(1).count(96), 1u);  // the 4097th pixel
  EXPECT_EQ(cov.count(8), 0u);
}

TEST_F(EmitterTest, PixelBatchKeepsToTheBandOfItsFirstPoint) {
  const LONG h = BandHeight();
  // Band 1's first and last rows join; the row above it and the row below it each start a batch.
  const POINT points[] = {{3, h}, {4, 2 * h - 1}, {5, h - 1}, {6, h + 5}, {7, 2 * h}, {8, 2 * h + 1}};
  for (const POINT& p : points) PutPixel(pdev_, p.x, p.y, kColor, &pdev_->brush.DrawState);
  const pagerecord::Page page = Finish();
  const std::vector<PageCommand> runs = CommandsWithOp(page, MCMD_OP_PIXEL);
  ASSERT_EQ(runs.size(), 4u);
  // Listed band by band: the row above, then band 1's two batches, then the rows below.
  const int bands[] = {0, 1, 1, 2};
  const size_t sizes[] = {1, 2, 1, 2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].band, bands[i]) << i;
    EXPECT_EQ(SheetPoints(page, runs[i], h).size(), sizes[i]) << i;
  }
}

TEST_F(EmitterTest, WideRowsBecomeSpanArrays) {
  // Three rows of five spans: one array.
  for (LONG y = 10; y < 13; ++y) SpanRow(y, {{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18 + y}});
  // Two rows of 300 spans: arrays of 256 and 44 spans per row.
  std::vector<std::pair<LONG, LONG>> many;
  for (LONG i = 0; i < 300; ++i) many.push_back({1000 + 3 * i, 1001 + 3 * i});
  SpanRow(40, many);
  SpanRow(41, many);
  const pagerecord::Page page = Finish();

  const std::vector<PageCommand> arrays = CommandsWithOp(page, MCMD_OP_SCANLINE1);
  ASSERT_EQ(arrays.size(), 3u);
  EXPECT_TRUE(CommandsWithOp(page, MCMD_OP_SCANLINE0).empty());
  const McmdScanline1 a = BandCommandAs<McmdScanline1>(arrays[0].cmd);
  EXPECT_EQ(a.bY, 10);
  EXPECT_EQ(a.bSpansMinus1, 4);
  EXPECT_EQ(a.bRowsMinus1, 2);
  const std::vector<RowSpan> spans = SheetSpans(page, arrays[0], BandHeight());
  ASSERT_EQ(spans.size(), 15u);
  EXPECT_EQ(spans[14].y, 12);
  EXPECT_EQ(spans[14].span.left, 16);
  EXPECT_EQ(spans[14].span.right, 30);
  const McmdScanline1 b = BandCommandAs<McmdScanline1>(arrays[1].cmd);
  const McmdScanline1 c = BandCommandAs<McmdScanline1>(arrays[2].cmd);
  EXPECT_EQ(b.bSpansMinus1 + 1, 256);
  EXPECT_EQ(c.bSpansMinus1 + 1, 44);
  EXPECT_EQ(b.bRowsMinus1, 1);
  EXPECT_EQ(c.bRowsMinus1, 1);
  const Coverage cov = PageCoverage(page, BandHeight());
  EXPECT_EQ(cov.at(41).size(), 300u);
  EXPECT_EQ(cov.at(41).count(1000 + 3 * 299), 1u);
}

TEST_F(EmitterTest, TallShapesBecomeDeltaRunsUnlessTheyAreNotShorter) {
  // Two smooth columns over 40 rows: one delta run per column.
  Coverage expected;
  for (LONG r = 0; r < 40; ++r) {
    const LONG y = 100 + r;
    SpanRow(y, {{50 - r / 2, 60 + r}, {200 + r, 250}});
    AddSpan(expected, y, 50 - r / 2, 60 + r);
    AddSpan(expected, y, 200 + r, 250);
  }
  // Then one column whose ends jump by hundreds every row: the plain array is shorter.
  for (LONG r = 0; r < 20; ++r) {
    const LONG y = 300 + r;
    const LONG left = (r % 2) ? 3000 : 100;
    SpanRow(y, {{left, left + 10 + r}});
    AddSpan(expected, y, left, left + 10 + r);
  }
  const pagerecord::Page page = Finish();
  const std::vector<PageCommand> deltas = CommandsWithOp(page, MCMD_OP_SCANLINE0);
  ASSERT_EQ(deltas.size(), 2u);
  for (const PageCommand& d : deltas) {
    EXPECT_EQ(d.band, 0);
    EXPECT_EQ(d.cmd.abArgs[0], 100);
    EXPECT_LT(BandCommandAs<McmdRun>(d.cmd).wByteCount, 4 * 40);
  }
  const std::vector<PageCommand> arrays = CommandsWithOp(page, MCMD_OP_SCANLINE1);
  ASSERT_EQ(arrays.size(), 1u);
  const McmdScanline1 a = BandCommandAs<McmdScanline1>(arrays[0].cmd);
  EXPECT_EQ(arrays[0].band, 1);
  EXPECT_EQ(a.bY, 300 - 256);
  EXPECT_EQ(a.bSpansMinus1, 0);
  EXPECT_EQ(a.bRowsMinus1, 19);
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
}

TEST_F(EmitterTest, RowsOfABandBoundaryGoToTheirOwnBands) {
  Coverage expected;
  for (LONG y = 250; y < 262; ++y) {
    SpanRow(y, {{10, 20}, {30, 40}, {50, 60}, {70, 80}, {90, 100}, {110, 120}, {130, 140}});
    for (LONG x = 10; x < 140; x += 20) AddSpan(expected, y, x, x + 10);
  }
  const pagerecord::Page page = Finish();
  const std::vector<PageCommand> arrays = CommandsWithOp(page, MCMD_OP_SCANLINE1);
  ASSERT_EQ(arrays.size(), 2u);
  EXPECT_EQ(arrays[0].band, 0);
  EXPECT_EQ(arrays[1].band, 1);
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
  // Both bands carry the colour command.
  EXPECT_EQ(BandOps(page, 1), (std::vector<BYTE>{MCMD_OP_COLOR_ROP, MCMD_OP_SCANLINE1}));
}

TEST_F(EmitterTest, SpansAreCutToTheClipRectangle) {
  const RECTL clip{100, 20, 200, 30};
  for (LONG y = 18; y < 32; ++y) SpanRow(y, {{10, 90}, {50, 150}, {180, 250}, {199, 200}, {150, 150}}, &clip);
  // A row whose spans all miss the clip draws nothing.
  SpanRow(25, {{10, 100}, {200, 300}}, &clip);
  const pagerecord::Page page = Finish();
  Coverage expected;
  for (LONG y = 20; y < 30; ++y) {
    AddSpan(expected, y, 100, 150);
    AddSpan(expected, y, 180, 200);
  }
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
}

// Mended: a clip rectangle's 32-bit edges are compared as they are, not cut to 16 bits, and a row
// is placed by its 32-bit band arithmetic.
TEST_F(EmitterTest, ClipAndBandArithmeticIsThirtyTwoBit) {
  const RECTL wide{-100000, 0, 100000, 7000};
  SpanRow(5, {{10, 20}}, &wide);
  const RECTL distant{0, 0, 70000, 7000};
  SpanRow(6, {{5000, 6000}}, &distant);
  SpanRow(6900, {{1, 4}}, &wide);
  const pagerecord::Page page = Finish();
  Coverage expected;
  AddSpan(expected, 5, 10, 20);
  AddSpan(expected, 6, 5000, 6000);
  AddSpan(expected, 6900, 1, 4);
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
  const std::vector<PageCommand> arrays = CommandsWithOp(page, MCMD_OP_SCANLINE1);
  ASSERT_EQ(arrays.size(), 2u);
  EXPECT_EQ(arrays[1].band, 6900 / 256);
  EXPECT_EQ(arrays[1].cmd.abArgs[0], 6900 % 256);
}

// Mended: rows above the sheet are dropped instead of landing in band 0.
TEST_F(EmitterTest, RowsAndPixelsAboveTheSheetAreDropped) {
  SpanRow(-3, {{10, 20}});
  SpanRow(-300, {{10, 20}});
  PutPixel(pdev_, 5, -1, kColor, &pdev_->brush.DrawState);
  PutPixel(pdev_, -1, 5, kColor, &pdev_->brush.DrawState);
  const pagerecord::Page page = Finish();
  for (const pagerecord::Band& b : page.bands) EXPECT_TRUE(b.commands.empty());
}

// Mended: a span row no longer relies on its caller to have flushed the pixels that share its
// storage, and pixels after spans find the spans recorded.
TEST_F(EmitterTest, PixelsAndSpansShareStorageWithoutLoss) {
  Coverage expected;
  for (LONG i = 0; i < 5; ++i) {
    PutPixel(pdev_, 300 + i, 40, kColor, &pdev_->brush.DrawState);
    expected[40].insert(300 + i);
  }
  for (LONG y = 41; y < 45; ++y) {
    SpanRow(y, {{0, 64}, {100, 164}, {200, 264}, {400, 464}, {500, 564}});
    for (LONG x : {0, 100, 200, 400, 500}) AddSpan(expected, y, x, x + 64);
  }
  PutPixel(pdev_, 700, 50, kColor, &pdev_->brush.DrawState);
  expected[50].insert(700);
  const pagerecord::Page page = Finish();
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
  const std::vector<PageCommand> runs = CommandsWithOp(page, MCMD_OP_PIXEL);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(SheetPoints(page, runs[0], BandHeight()).size(), 5u);
}

// Mended: a row of more spans than the accumulator holds goes in pieces instead of past its end.
TEST_F(EmitterTest, RowLongerThanTheAccumulatorIsRecordedWhole) {
  std::vector<std::pair<LONG, LONG>> spans;
  Coverage expected;
  for (LONG i = 0; i < 5000; ++i) {
    spans.push_back({2 * i, 2 * i + 1});
    expected[77].insert(2 * i);
  }
  SpanRow(77, spans);
  const pagerecord::Page page = Finish();
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
}

TEST_F(EmitterTest, TurnedRowsAreFilledOnTheSheet) {
  // Drawing rows 0 .. 2 of a turned page, spans 10 .. 19 along the drawing's x: on the sheet the
  // quarter turn (x, y) -> (ox - y, oy + x) makes them columns 997 .. 999 of the rows 110 .. 119.
  pdev_->ptPageOrigin = {1000, 100};
  for (LONG y = 0; y < 3; ++y) SpanRow(y, {{10, 20}}, nullptr, 1);
  const pagerecord::Page page = Finish();
  Coverage expected;
  for (LONG y = 110; y < 120; ++y) AddSpan(expected, y, 997, 1000);
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
}

TEST_F(EmitterTest, WatermarkSpansAreDrawnInColour) {
  pdev_->enviro.dmPublic.dmColor = DMCOLOR_MONOCHROME;
  pdev_->job.dwDrvFlags |= DRVF_WATERMARK;
  SpanRow(30, {{1, 5}});
  const pagerecord::Page page = Finish();
  EXPECT_EQ(pdev_->enviro.dmPublic.dmColor, DMCOLOR_COLOR);
  ASSERT_EQ(BandOps(page, 0), (std::vector<BYTE>{MCMD_OP_COLOR_ROP, MCMD_OP_SCANLINE1}));
  const McmdColorRop c = ColorOf(page.bands[0].commands[0].cmd);
  EXPECT_EQ(c.bRop3, 0x80);
  EXPECT_EQ(c.bFlags, COLOR_ROP_FLAG_WATERMARK);
  EXPECT_EQ(page.bands[0].entry.BandMark, 1u);
}

TEST_F(EmitterTest, OutOfMemoryDropsOnlyTheRowConcerned) {
  std::vector<std::pair<LONG, LONG>> spans;
  for (LONG i = 0; i < 300; ++i) spans.push_back({4 * i, 4 * i + 2});
  winplat::fail_nth_allocation(1);
  SpanRow(10, spans);  // needs a buffer of its own
  winplat::clear_allocation_failure();
  SpanRow(11, {{1, 3}});
  // A turned accumulator whose outline cannot be allocated draws nothing.
  SpanRow(0, {{10, 20}}, nullptr, 1);
  winplat::fail_nth_allocation(1);
  FlushScanline(pdev_);
  winplat::clear_allocation_failure();
  const pagerecord::Page page = Finish();
  Coverage expected;
  AddSpan(expected, 11, 1, 3);
  EXPECT_EQ(PageCoverage(page, BandHeight()), expected);
}

TEST_F(EmitterTest, NewPageStartsWithEmptyAccumulators) {
  PutPixel(pdev_, 1, 1, kColor, &pdev_->brush.DrawState);
  ResetEmitterPageState(pdev_);
  SpanRow(3, {{1, 2}});
  ResetEmitterPageState(pdev_);
  const pagerecord::Page page = Finish();
  for (const pagerecord::Band& b : page.bands) EXPECT_TRUE(b.commands.empty());
}

TEST(EdgeInterceptsTest, RowsOfAnEdgeRoundedUp) {
  SHORT out[16] = {};
  // From the end with the larger y upwards: x = 4 - (8 - row) / 2, rounded up.
  ASSERT_EQ(EdgeIntercepts(0, 0, 4, 8, out, 16, TRUE), 9u);
  const SHORT expected[9] = {4, 4, 3, 3, 2, 2, 1, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // The same edge given the other way round, and cut at the capacity.
  ASSERT_EQ(EdgeIntercepts(4, 8, 0, 0, out, 3, FALSE), 3u);
  EXPECT_EQ(out[2], 3);
  // A horizontal edge: one entry, its right or left end.
  ASSERT_EQ(EdgeIntercepts(2, 5, 7.5, 5, out, 16, TRUE), 1u);
  EXPECT_EQ(out[0], 8);
  ASSERT_EQ(EdgeIntercepts(2, 5, 7.5, 5, out, 16, FALSE), 1u);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(EdgeIntercepts(0, 0, 4, 8, out, 0, TRUE), 0u);
}

}  // namespace
