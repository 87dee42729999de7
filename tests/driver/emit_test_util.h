// Shared by the emitter and scan-conversion tests: a block with an open page and a current brush,
// and the page's drawing read back from the record as the pixels it covers.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "emit.h"
#include "recorder_test_util.h"
#include "scanconv.h"

// The pixels a page's point runs and span records cover, by sheet row.
using Coverage = std::map<LONG, std::set<LONG>>;

// A drawing command of the page with its band.
struct PageCommand {
  LONG band;
  BandCommand cmd;
};

inline std::vector<PageCommand> PageCommands(const pagerecord::Page& page) {
  std::vector<PageCommand> out;
  for (size_t b = 0; b < page.bands.size(); ++b)
    for (const pagerecord::Command& c : page.bands[b].commands) out.push_back({static_cast<LONG>(b), c.cmd});
  return out;
}

inline std::vector<PageCommand> CommandsWithOp(const pagerecord::Page& page, BYTE op) {
  std::vector<PageCommand> out;
  for (const PageCommand& c : PageCommands(page))
    if (c.cmd.bOp == op) out.push_back(c);
  return out;
}

// The sheet points of a point-run command.
inline std::vector<DlPoint> SheetPoints(const pagerecord::Page& page, const PageCommand& c, LONG bandHeight) {
  std::vector<DlPoint> points;
  std::string error;
  EXPECT_TRUE(pagerecord::CommandPoints(page, c.cmd, &points, &error)) << error;
  for (DlPoint& p : points) p.y += c.band * bandHeight;
  return points;
}

// The spans of a span command, row by row as {sheet y, span}.
struct RowSpan {
  LONG y;
  DlSpan span;
};
inline std::vector<RowSpan> SheetSpans(const pagerecord::Page& page, const PageCommand& c, LONG bandHeight) {
  std::vector<DlSpan> spans;
  std::string error;
  EXPECT_TRUE(pagerecord::CommandSpans(page, c.cmd, &spans, &error)) << error;
  size_t perRow = 1;
  if (c.cmd.bOp == MCMD_OP_SCANLINE1) perRow = BandCommandAs<McmdScanline1>(c.cmd).bSpansMinus1 + 1u;
  const LONG firstY = c.band * bandHeight + c.cmd.abArgs[0];
  std::vector<RowSpan> out;
  for (size_t i = 0; i < spans.size(); ++i) out.push_back({firstY + static_cast<LONG>(i / perRow), spans[i]});
  return out;
}

inline Coverage PageCoverage(const pagerecord::Page& page, LONG bandHeight) {
  Coverage cov;
  for (const PageCommand& c : PageCommands(page)) {
    if (c.cmd.bOp == MCMD_OP_PIXEL) {
      for (const DlPoint& p : SheetPoints(page, c, bandHeight)) cov[p.y].insert(p.x);
    } else if (c.cmd.bOp == MCMD_OP_SCANLINE0 || c.cmd.bOp == MCMD_OP_SCANLINE1) {
      for (const RowSpan& s : SheetSpans(page, c, bandHeight))
        for (LONG x = s.span.left; x < s.span.right; ++x) cov[s.y].insert(x);
    }
  }
  return cov;
}

// Adds the span [left, right) of row y to a coverage.
inline void AddSpan(Coverage& cov, LONG y, LONG left, LONG right) {
  for (LONG x = left; x < right; ++x) cov[y].insert(x);
}

// A block with the default record's job open, a page started and a solid brush selected.
class EmitTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    pdev_ = OpenJob(MakeRecord().get());
    ASSERT_NE(pdev_, nullptr);
    StartPage(pdev_);
    SetBrush(kColor, R2_COPYPEN);
  }

  void SetBrush(DWORD color, WORD rop2, WORD patternMode = 2) {
    pdev_->brush.dwDrawColor = color;
    pdev_->brush.DrawState.wRop2 = rop2;
    pdev_->brush.DrawState.wPatternMode = patternMode;
  }

  // Flushes what is pending, ends the page and reads it back.
  pagerecord::Page Finish() {
    FlushScanline(pdev_);
    FlushPixels(pdev_);
    EXPECT_EQ(EndPage(pdev_), 1);
    EXPECT_EQ(Capture().pages.size(), 1u);
    if (Capture().pages.empty()) return {};
    return ParseCaptured(Capture().pages.back());
  }

  LONG BandHeight() const { return pdev_->wBandHeight; }

  // One row of spans through the span callback.
  void SpanRow(LONG y, std::vector<std::pair<LONG, LONG>> spans, const RECTL* clip = nullptr, WORD rotated = 0) {
    std::vector<SPANPAIR> pairs(spans.size() + 1);
    pairs[0][0] = 0;
    pairs[0][1] = static_cast<WORD>(y);
    for (size_t i = 0; i < spans.size(); ++i) {
      pairs[i + 1][0] = static_cast<WORD>(spans[i].first);
      pairs[i + 1][1] = static_cast<WORD>(spans[i].second);
    }
    const SpanRowRequest row{pdev_, rotated, static_cast<ULONG>(pairs.size()), pairs.data(), clip};
    AddSpanRow(&row);
  }

  static constexpr DWORD kColor = 0x00336699;
  PDEV* pdev_ = nullptr;
};
