// Paths of a printer DC: recording between BeginPath and EndPath, reading back, flattening,
// widening, drawing through the driver and making regions and clips of them.
#include "drawing_page.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using fixture::fix;
using fixture::Page;

struct PathPoints {
  std::vector<POINT> pts;
  std::vector<BYTE> types;
};

PathPoints get_path(HDC dc) {
  PathPoints p;
  const int n = GetPath(dc, nullptr, nullptr, 0);
  if (n <= 0) return p;
  p.pts.resize(static_cast<size_t>(n));
  p.types.resize(static_cast<size_t>(n));
  EXPECT_EQ(GetPath(dc, p.pts.data(), p.types.data(), n), n);
  return p;
}

TEST(Path, RecordsFiguresInsteadOfDrawingThem) {
  Page page;
  HDC dc = page.hdc();
  ASSERT_TRUE(BeginPath(dc));
  MoveToEx(dc, 10, 10, nullptr);
  LineTo(dc, 50, 10);
  LineTo(dc, 50, 40);
  ASSERT_TRUE(CloseFigure(dc));
  LineTo(dc, 70, 70);  // a new figure from the current position
  ASSERT_TRUE(Rectangle(dc, 100, 100, 110, 120));
  ASSERT_TRUE(EndPath(dc));
  EXPECT_TRUE(page.records().empty());

  const PathPoints p = get_path(dc);
  const std::vector<BYTE> types = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO,
                                   PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
  EXPECT_EQ(p.types, types);
  ASSERT_EQ(p.pts.size(), types.size());
  EXPECT_EQ(p.pts[3].x, 50);
  EXPECT_EQ(p.pts[3].y, 40);
  EXPECT_EQ(p.pts[7].x, 109);  // the rectangle's right edge excluded
  EXPECT_EQ(p.pts[7].y, 119);

  // Too small a buffer fails; StrokePath draws the path and lets it go.
  POINT few[2];
  BYTE few_types[2];
  EXPECT_EQ(GetPath(dc, few, few_types, 2), -1);
  ASSERT_TRUE(StrokePath(dc));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "StrokePath");
  auto subs = recs[0].path();
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_TRUE(subs[0].closed);
  EXPECT_FALSE(subs[1].closed);
  EXPECT_EQ(subs[1].points, (std::vector<POINTFIX>{fix(50, 40), fix(70, 70)}));
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);
  EXPECT_FALSE(StrokePath(dc));
}

TEST(Path, CallsOutOfTurnFail) {
  Page page;
  HDC dc = page.hdc();
  EXPECT_FALSE(EndPath(dc));
  EXPECT_FALSE(FillPath(dc));
  EXPECT_FALSE(CloseFigure(dc));
  EXPECT_EQ(PathToRegion(dc), nullptr);
  ASSERT_TRUE(BeginPath(dc));
  EXPECT_FALSE(CloseFigure(dc));  // no figure yet
  EXPECT_FALSE(StrokePath(dc));   // still open
  ASSERT_TRUE(AbortPath(dc));
  EXPECT_FALSE(EndPath(dc));
}

TEST(Path, FillPathClosesFiguresAndUsesTheFillMode) {
  Page page;
  HDC dc = page.hdc();
  SetPolyFillMode(dc, WINDING);
  BeginPath(dc);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 100, 0);
  LineTo(dc, 100, 100);
  EndPath(dc);
  ASSERT_TRUE(FillPath(dc));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "FillPath");
  EXPECT_EQ(recs[0]["fill"], "2");
  EXPECT_TRUE(recs[0].path().at(0).closed);

  BeginPath(dc);
  Rectangle(dc, 0, 0, 10, 10);
  EndPath(dc);
  ASSERT_TRUE(StrokeAndFillPath(dc));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "StrokeAndFillPath");
}

TEST(Path, FlattenAndWidenReplaceThePath) {
  Page page;
  HDC dc = page.hdc();
  BeginPath(dc);
  Ellipse(dc, 0, 0, 101, 101);
  EndPath(dc);
  PathPoints p = get_path(dc);
  EXPECT_EQ(p.pts.size(), 13u);  // four Béziers
  EXPECT_EQ(p.types[1], PT_BEZIERTO);
  ASSERT_TRUE(FlattenPath(dc));
  p = get_path(dc);
  EXPECT_GT(p.pts.size(), 13u);
  for (size_t i = 1; i < p.types.size(); ++i) EXPECT_EQ(p.types[i] & ~PT_CLOSEFIGURE, PT_LINETO);
  EXPECT_EQ(p.types.back(), PT_LINETO | PT_CLOSEFIGURE);

  // Only a geometric pen widens a path; the path stays as it was.
  EXPECT_FALSE(WidenPath(dc));
  EXPECT_EQ(get_path(dc).pts.size(), p.pts.size());

  // Widening a line with a 20-unit flat pen: a closed outline within 10 units of the line.
  LOGBRUSH lb{BS_SOLID, 0, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 20, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, pen);
  BeginPath(dc);
  MoveToEx(dc, 100, 100, nullptr);
  LineTo(dc, 300, 100);
  EndPath(dc);
  ASSERT_TRUE(WidenPath(dc));
  p = get_path(dc);
  ASSERT_FALSE(p.pts.empty());
  EXPECT_EQ(p.types.back(), PT_LINETO | PT_CLOSEFIGURE);
  for (const POINT& pt : p.pts) {
    EXPECT_GE(pt.x, 100);
    EXPECT_LE(pt.x, 300);
    EXPECT_GE(pt.y, 90);
    EXPECT_LE(pt.y, 110);
  }
  // As a region: exactly the band the pen covers.
  HRGN rgn = PathToRegion(dc);
  ASSERT_NE(rgn, nullptr);
  RECT box{};
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.top, 90);
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.bottom, 110);
  DeleteObject(rgn);
  SelectObject(dc, old);
  DeleteObject(pen);
}

TEST(Path, ArcToAndPolyBezierToContinueTheFigure) {
  Page page;
  HDC dc = page.hdc();
  BeginPath(dc);
  MoveToEx(dc, 0, 0, nullptr);
  POINT bz[] = {{10, 0}, {20, 10}, {20, 20}};
  ASSERT_TRUE(PolyBezierTo(dc, bz, 3));
  ASSERT_TRUE(ArcTo(dc, 20, 20, 61, 61, 60, 40, 40, 20));
  EndPath(dc);
  const PathPoints p = get_path(dc);
  ASSERT_GE(p.types.size(), 6u);
  EXPECT_EQ(p.types[0], PT_MOVETO);
  EXPECT_EQ(p.types[1], PT_BEZIERTO);
  EXPECT_EQ(p.types[4], PT_LINETO);  // to the arc's start
  EXPECT_EQ(p.pts[4].x, 60);
  EXPECT_EQ(p.pts[4].y, 40);
  // One figure: no other move.
  for (size_t i = 1; i < p.types.size(); ++i) EXPECT_NE(p.types[i], PT_MOVETO);
  POINT cp{};
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 40);
  EXPECT_EQ(cp.y, 20);
}

TEST(Path, SelectClipPathClipsLaterDrawing) {
  Page page;
  HDC dc = page.hdc();
  BeginPath(dc);
  Rectangle(dc, 10, 10, 51, 31);  // the figure runs on 10..50 x 10..30
  EndPath(dc);
  ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 50);
  EXPECT_EQ(box.bottom, 30);
  EXPECT_FALSE(SelectClipPath(dc, RGN_AND));  // the path is gone
  ASSERT_TRUE(Rectangle(dc, 0, 0, 100, 100));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].clip_kind(), 'R');
  EXPECT_EQ(fixture::str(recs[0].clip_rects().at(0)), "10,10,50,30");
}

}  // namespace
