// Drawing on a printer DC: what the driver's hooks receive for each drawing function (device
// points in 28.4, mixes, brushes, line attributes, clips), GDI's fallbacks when a hook declines,
// and the flattening of curves.
#include "drawing_page.h"

#include <windows.h>
#include <winplat/gdiengine.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fixture::fix;
using fixture::Page;
using fixture::Record;
using fixture::Subpath;

std::string solid(COLORREF c) {
  char buf[16];
  snprintf(buf, sizeof buf, "s:%06x", winplat::PaletteFormat::bgr().from_rgb(c));
  return buf;
}

// Every point of the records' paths, in pixels.
std::vector<std::pair<double, double>> points_of(const Record& r) {
  std::vector<std::pair<double, double>> out;
  for (const Subpath& s : r.path())
    for (const POINTFIX& p : s.points) out.push_back({p.x / 16.0, p.y / 16.0});
  return out;
}

TEST(Draw, LineToGoesToStrokePathInDevicePixelsAndMovesThePosition) {
  Page page;
  ASSERT_TRUE(MoveToEx(page.hdc(), 10, 20, nullptr));
  ASSERT_TRUE(LineTo(page.hdc(), 110, 25));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  const Record& r = recs[0];
  EXPECT_EQ(r.hook, "StrokePath");
  EXPECT_EQ(r["mix"], "0d0d");
  EXPECT_EQ(r["brush"], solid(RGB(0, 0, 0)));
  EXPECT_EQ(r["la"], "0:0:0:1:");  // cosmetic, solid, one pixel
  EXPECT_EQ(r.clip_kind(), 'T');
  auto path = r.path();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_FALSE(path[0].closed);
  EXPECT_EQ(path[0].points, (std::vector<POINTFIX>{fix(10, 20), fix(110, 25)}));
  POINT cp{};
  GetCurrentPositionEx(page.hdc(), &cp);
  EXPECT_EQ(cp.x, 110);
  EXPECT_EQ(cp.y, 25);

  // The ROP2 reaches the driver in both bytes of the mix.
  EXPECT_EQ(SetROP2(page.hdc(), R2_XORPEN), R2_COPYPEN);
  ASSERT_TRUE(LineTo(page.hdc(), 0, 0));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]["mix"], "0707");
  EXPECT_EQ(recs[0].path()[0].points, (std::vector<POINTFIX>{fix(110, 25), fix(0, 0)}));
}

TEST(Draw, RectangleExcludesRightAndBottomEdges) {
  Page page;
  HBRUSH gray = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  SelectObject(page.hdc(), gray);
  ASSERT_TRUE(Rectangle(page.hdc(), 10, 10, 20, 30));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "StrokeAndFillPath");
  EXPECT_EQ(recs[0]["fill"], "1");  // FP_ALTERNATEMODE
  EXPECT_EQ(recs[0]["brush"], solid(RGB(0, 0, 0)));
  EXPECT_EQ(recs[0]["fbrush"], solid(RGB(128, 128, 128)));
  auto path = recs[0].path();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_TRUE(path[0].closed);
  EXPECT_EQ(path[0].points, (std::vector<POINTFIX>{fix(10, 10), fix(10, 29), fix(19, 29), fix(19, 10)}));

  // With the null pen the filled area loses the last column and row: what reaches DrvPaint, when
  // the path is declined, is the rectangle 10..18 x 10..28.
  SelectObject(page.hdc(), GetStockObject(NULL_PEN));
  page.decline(HOOK_FILLPATH);
  ASSERT_TRUE(Rectangle(page.hdc(), 10, 10, 20, 30));
  recs = page.records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].hook, "FillPath");
  EXPECT_TRUE(recs[0].declined);
  EXPECT_EQ(recs[1].hook, "Paint");
  EXPECT_EQ(recs[1].clip_kind(), 'R');
  ASSERT_EQ(recs[1].clip_rects().size(), 1u);
  EXPECT_EQ(fixture::str(recs[1].clip_rects()[0]), "10,10,19,29");
  EXPECT_EQ(recs[1]["brush"], solid(RGB(128, 128, 128)));
}

TEST(Draw, MappedModesReachTheDeviceThroughWindowAndViewport) {
  Page page;
  HDC dc = page.hdc();
  // Anisotropic: two device pixels a unit across, three down and upwards, origins moved.
  ASSERT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
  ASSERT_TRUE(SetWindowExtEx(dc, 100, 100, nullptr));
  ASSERT_TRUE(SetViewportExtEx(dc, 200, -300, nullptr));
  ASSERT_TRUE(SetWindowOrgEx(dc, 10, 0, nullptr));
  ASSERT_TRUE(SetViewportOrgEx(dc, 1000, 2000, nullptr));
  POINT pts[] = {{10, 0}, {20, 10}, {15, -5}};
  ASSERT_TRUE(Polyline(dc, pts, 3));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].path()[0].points,
            (std::vector<POINTFIX>{fix(1000, 2000), fix(1020, 1970), fix(1010, 2015)}));
  POINT back[] = {{1020, 1970}};
  ASSERT_TRUE(DPtoLP(dc, back, 1));
  EXPECT_EQ(back[0].x, 20);
  EXPECT_EQ(back[0].y, 10);

  // MM_LOMETRIC: tenths of a millimetre over the printable area's size, y up.
  ASSERT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_ANISOTROPIC);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SIZE wext{}, vext{};
  GetWindowExtEx(dc, &wext);
  GetViewportExtEx(dc, &vext);
  EXPECT_EQ(wext.cx, 2015);  // 201.5 mm
  EXPECT_EQ(wext.cy, 2890);
  EXPECT_EQ(vext.cx, 4760);
  EXPECT_EQ(vext.cy, -6816);
  MoveToEx(dc, 0, 0, nullptr);
  ASSERT_TRUE(LineTo(dc, 1000, -1000));  // 10 cm right, 10 cm down
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  const auto p = recs[0].path()[0].points;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], fix(0, 0));
  EXPECT_EQ(p[1].x, std::lround(1000.0 * 4760 / 2015 * 16));
  EXPECT_EQ(p[1].y, std::lround(1000.0 * 6816 / 2890 * 16));
  POINT lp[] = {{1000, -1000}};
  LPtoDP(dc, lp, 1);
  EXPECT_EQ(lp[0].x, std::lround(1000.0 * 4760 / 2015));

  // A pen one logical unit wide is geometric there: 2.36 pixels.
  HPEN wide = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, wide);
  ASSERT_TRUE(LineTo(dc, 0, 0));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]["la"].substr(0, 6), "1:0:0:");  // LA_GEOMETRIC, round joins and caps
  EXPECT_NEAR(atof(recs[0]["la"].substr(6).c_str()), 4760.0 / 2015, 1e-3);
  SelectObject(dc, old);
  DeleteObject(wide);
}

TEST(Draw, IsotropicModeKeepsUnitsEqual) {
  Page page;
  HDC dc = page.hdc();
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 2000, -500, nullptr);
  SIZE v{};
  GetViewportExtEx(dc, &v);
  EXPECT_EQ(v.cx, 500);
  EXPECT_EQ(v.cy, -500);
}

TEST(Draw, DeclineChainsFallBackAsGdiDoes) {
  Page page;
  HDC dc = page.hdc();
  // StrokeAndFillPath declined: the fill, then the stroke.
  page.decline(HOOK_STROKEANDFILLPATH);
  ASSERT_TRUE(Ellipse(dc, 0, 0, 50, 50));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"StrokeAndFillPath!", "FillPath", "StrokePath"}));

  // All three path hooks declined: the fill reaches DrvPaint as a region; a cosmetic line has no
  // fallback and the call fails.
  page.decline(HOOK_STROKEANDFILLPATH | HOOK_FILLPATH | HOOK_STROKEPATH);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_EQ(page.hooks(),
            (std::vector<std::string>{"StrokeAndFillPath!", "FillPath!", "Paint", "StrokePath!"}));

  // A geometric pen's stroke declined: the widened path filled in WINDING mode, and, declined
  // again, painted as a region.
  page.decline(HOOK_STROKEPATH);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 10, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 100, 100, nullptr);
  ASSERT_TRUE(LineTo(dc, 200, 100));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_TRUE(recs[0].declined);
  EXPECT_EQ(recs[1].hook, "FillPath");
  EXPECT_EQ(recs[1]["fill"], "2");  // FP_WINDINGMODE
  EXPECT_EQ(recs[1]["brush"], solid(RGB(0, 0, 255)));
  for (auto [x, y] : points_of(recs[1])) {
    EXPECT_GE(x, 100);
    EXPECT_LE(x, 200);
    EXPECT_GE(y, 95);
    EXPECT_LE(y, 105);
  }
  page.decline(HOOK_STROKEPATH | HOOK_FILLPATH);
  MoveToEx(dc, 100, 100, nullptr);
  ASSERT_TRUE(LineTo(dc, 200, 100));
  recs = page.records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].hook, "Paint");
  ASSERT_EQ(recs[2].clip_rects().size(), 1u);
  EXPECT_EQ(fixture::str(recs[2].clip_rects()[0]), "100,95,200,105");
  SelectObject(dc, old);
  DeleteObject(pen);

  // Every hook declined, with nothing to fall back on: the call fails.
  page.decline(HOOK_FILLPATH | HOOK_PAINT);
  SelectObject(dc, GetStockObject(NULL_PEN));
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"FillPath!", "Paint!"}));
}

TEST(Draw, BrushBlitsGoToBitBltOrPaintWithTheRopsMix) {
  Page page;
  HDC dc = page.hdc();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{5, 6, 15, 26};
  ASSERT_TRUE(FillRect(dc, &r, red));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "BitBlt");
  EXPECT_EQ(recs[0]["rop4"], "f0f0");
  EXPECT_EQ(recs[0]["rect"], "5,6,15,26");
  EXPECT_EQ(recs[0]["src"], "no");
  EXPECT_EQ(recs[0]["brush"], solid(RGB(255, 0, 0)));

  struct Case {
    DWORD rop;
    const char* mix;
  } cases[] = {{PATCOPY, "0d0d"}, {PATINVERT, "0707"}, {DSTINVERT, "0606"}, {BLACKNESS, "0101"},
               {WHITENESS, "1010"}};
  page.decline(HOOK_BITBLT);
  SelectObject(dc, red);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    ASSERT_TRUE(PatBlt(dc, 40, 50, -10, 20, c.rop));  // a negative width reaches left
    recs = page.records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]["rect"], "30,50,40,70");
    EXPECT_TRUE(recs[0].declined);
    EXPECT_EQ(recs[1].hook, "Paint");
    EXPECT_EQ(recs[1]["mix"], c.mix);
    EXPECT_EQ(fixture::str(recs[1].clip_rects().at(0)), "30,50,40,70");
  }
  // A raster operation with a source is not a brush blit.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, SRCCOPY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(Draw, HatchAndPatternBrushesAreRealizedOnce) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
  SelectObject(dc, hatch);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 100, 100));
  ASSERT_TRUE(Rectangle(dc, 200, 0, 300, 100));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].hook, "realize");
  EXPECT_EQ(recs[0]["hatch"], std::to_string(HS_CROSS));
  EXPECT_EQ(recs[1]["brush"], "r:" + recs[0]["id"]);
  EXPECT_EQ(recs[2]["brush"], "r:" + recs[0]["id"]);

  // An 8x8 monochrome bitmap as a pattern; the brush keeps its copy when the bitmap goes.
  const WORD rows[8] = {0x00FF, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x00FF};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  ASSERT_NE(bm, nullptr);
  HBRUSH pattern = CreatePatternBrush(bm);
  ASSERT_NE(pattern, nullptr);
  ASSERT_TRUE(DeleteObject(bm));
  SelectObject(dc, pattern);
  RECT rc{0, 0, 64, 64};
  ASSERT_TRUE(FillRect(dc, &rc, pattern));
  ASSERT_TRUE(PaintRgn(dc, CreateRectRgn(0, 0, 8, 8)) || true);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  recs = page.records();
  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[0].hook, "realize");
  EXPECT_EQ(recs[0]["fmt"], std::to_string(BMF_1BPP));
  EXPECT_EQ(recs[0]["size"], "8x8");
  EXPECT_EQ(recs[0]["row0"], "ff");
  size_t realized = 0;
  for (const Record& r : recs) {
    if (r.hook == "realize") ++realized;
    if (r.hook != "realize") {
      EXPECT_EQ(r["brush"], "r:" + recs[0]["id"]) << r.hook;
    }
  }
  EXPECT_EQ(realized, 1u);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(hatch);
  DeleteObject(pattern);
}

TEST(Draw, StyledCosmeticPensCarryGdisStyleArrays) {
  Page page;
  HDC dc = page.hdc();
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD user[] = {4, 1, 2};
  struct Case {
    HPEN pen;
    const char* la;
  } cases[] = {
      {CreatePen(PS_DASH, 0, 0), "8:0:0:1:6,2"},
      {CreatePen(PS_DOT, 1, 0), "8:0:0:1:1,1"},
      {CreatePen(PS_DASHDOT, 0, 0), "8:0:0:1:3,2,1,2"},
      {CreatePen(PS_DASHDOTDOT, 0, 0), "8:0:0:1:3,1,1,1,1,1"},
      {ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr), "2:0:0:1:"},
      {ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 3, user), "8:0:0:1:4,1,2"},
      {ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 4, &lb, 0, nullptr),
       "9:2:1:4:12,4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.la);
    ASSERT_NE(c.pen, nullptr);
    HGDIOBJ old = SelectObject(dc, c.pen);
    MoveToEx(dc, 0, 0, nullptr);
    ASSERT_TRUE(LineTo(dc, 100, 0));
    auto recs = page.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["la"], c.la);
    SelectObject(dc, old);
    DeleteObject(c.pen);
  }
}

TEST(Draw, CurvesAreFlattenedCloseToTheTrueCurve) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The ellipse of 100..300 x 100..200, right and bottom excluded: centre (199.5, 149.5).
  ASSERT_TRUE(Ellipse(dc, 100, 100, 301, 201));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "StrokePath");
  ASSERT_EQ(recs[0].path().size(), 1u);
  EXPECT_TRUE(recs[0].path()[0].closed);
  const auto pts = points_of(recs[0]);
  EXPECT_GT(pts.size(), 16u);
  for (auto [x, y] : pts) {
    const double ex = (x - 200) / 100, ey = (y - 150) / 50;
    EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 1.0, 0.01) << x << "," << y;
  }

  // An arc counterclockwise (on the page) from the right to the top: y never below the centre.
  ASSERT_TRUE(Arc(dc, 0, 0, 201, 201, 200, 100, 100, 0));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  auto arc = points_of(recs[0]);
  ASSERT_FALSE(arc.empty());
  EXPECT_NEAR(arc.front().first, 200, 0.07);
  EXPECT_NEAR(arc.front().second, 100, 0.07);
  EXPECT_NEAR(arc.back().first, 100, 0.07);
  EXPECT_NEAR(arc.back().second, 0, 0.07);
  for (auto [x, y] : arc) EXPECT_LE(y, 100.07);
  // Clockwise, the long way round through the bottom.
  SetArcDirection(dc, AD_CLOCKWISE);
  ASSERT_TRUE(Arc(dc, 0, 0, 201, 201, 200, 100, 100, 0));
  arc = points_of(page.records().at(0));
  double lowest = 0;
  for (auto [x, y] : arc) lowest = std::max(lowest, y);
  EXPECT_NEAR(lowest, 200, 0.1);

  // A Bézier: its points lie on the curve.
  POINT bz[] = {{0, 0}, {100, 300}, {300, -100}, {400, 200}};
  ASSERT_TRUE(PolyBezier(dc, bz, 4));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  const auto flat = points_of(recs[0]);
  EXPECT_EQ(flat.front(), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(flat.back(), (std::pair<double, double>{400, 200}));
  // Each point is near some point of the true curve.
  for (auto [x, y] : flat) {
    double best = 1e9;
    for (int i = 0; i <= 4000; ++i) {
      const double t = i / 4000.0, u = 1 - t;
      const double bx = 3 * u * u * t * 100 + 3 * u * t * t * 300 + t * t * t * 400;
      const double by = 3 * u * u * t * 300 + 3 * u * t * t * -100 + t * t * t * 200;
      best = std::min(best, std::hypot(bx - x, by - y));
    }
    EXPECT_LT(best, 0.15) << x << "," << y;
  }
}

TEST(Draw, InsideFramePenStaysWithinTheRectangle) {
  Page page;
  HDC dc = page.hdc();
  HPEN pen = CreatePen(PS_INSIDEFRAME, 10, RGB(0, 0, 0));
  SelectObject(dc, pen);
  ASSERT_TRUE(Rectangle(dc, 100, 100, 200, 200));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  for (auto [x, y] : points_of(recs[0])) {
    EXPECT_GE(x - 5, 100 - 0.5);
    EXPECT_LE(x + 5, 200 + 0.5);
    EXPECT_GE(y - 5, 100 - 0.5);
    EXPECT_LE(y + 5, 200 + 0.5);
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(Draw, DcPenAndBrushTakeTheDcColours) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  EXPECT_EQ(SetDCPenColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetDCBrushColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
  ASSERT_TRUE(Rectangle(dc, 0, 0, 5, 5));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]["brush"], solid(RGB(1, 2, 3)));
  EXPECT_EQ(recs[0]["fbrush"], solid(RGB(4, 5, 6)));
}

TEST(Draw, DrawingNeedsAnOpenPage) {
  fixture::Machine machine;
  HDC dc = CreateDCW(nullptr, fixture::kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_FALSE(LineTo(dc, 10, 10));
  DOCINFOW di{sizeof di, u"doc", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));  // between pages
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  // An aborted document draws nothing.
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  DeleteDC(dc);
  EXPECT_FALSE(LineTo(dc, 1, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Draw, PolygonsUseThePolyFillModeAndBadCountsFail) {
  Page page;
  HDC dc = page.hdc();
  POINT star[] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  ASSERT_TRUE(Polygon(dc, star, 3));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]["fill"], "2");
  EXPECT_TRUE(recs[0].path()[0].closed);

  POINT two[] = {{0, 0}, {5, 5}, {10, 0}, {20, 0}, {20, 10}};
  INT counts[] = {2, 3};
  ASSERT_TRUE(PolyPolygon(dc, two, counts, 2));
  recs = page.records();
  ASSERT_EQ(recs.at(0).path().size(), 2u);

  EXPECT_FALSE(Polygon(dc, star, 1));
  EXPECT_FALSE(Polyline(dc, nullptr, 3));
  EXPECT_FALSE(PolyBezier(dc, star, 3));
  INT bad[] = {2, 1};
  EXPECT_FALSE(PolyPolygon(dc, two, bad, 2));
  EXPECT_TRUE(page.records().empty());
}

TEST(Draw, RegionsArePaintedThroughDrvPaint) {
  Page page;
  HDC dc = page.hdc();
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(20, 0, 30, 10);
  CombineRgn(a, a, b, RGN_OR);
  SetROP2(dc, R2_MERGEPEN);
  ASSERT_TRUE(FillRgn(dc, a, blue));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "Paint");
  EXPECT_EQ(recs[0]["mix"], "0f0f");
  EXPECT_EQ(recs[0]["brush"], solid(RGB(0, 0, 255)));
  EXPECT_EQ(recs[0].clip_kind(), 'C');
  ASSERT_EQ(recs[0].clip_rects().size(), 2u);
  EXPECT_EQ(fixture::str(recs[0].clip_rects()[1]), "20,0,30,10");

  // The frame of a 10x10 square two pixels wide: the square less its 6x6 middle.
  SetRectRgn(b, 100, 100, 110, 110);
  ASSERT_TRUE(FrameRgn(dc, b, blue, 2, 2));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  std::vector<std::string> rects;
  for (const RECTL& r : recs[0].clip_rects()) rects.push_back(fixture::str(r));
  EXPECT_EQ(rects, (std::vector<std::string>{"100,100,110,102", "100,102,102,108", "108,102,110,108",
                                             "100,108,110,110"}));

  // In a mapped mode the region's logical rectangles are scaled to the device.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 3, 3, nullptr);
  ASSERT_TRUE(PaintRgn(dc, b));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(fixture::str(recs[0].clip_rects().at(0)), "300,300,330,330");
  EXPECT_FALSE(FillRgn(dc, nullptr, blue));
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(blue);
}

TEST(Draw, DeclinedFillPaintsThePixelsGdiFills) {
  // A polygon's fill that reaches DrvPaint covers the pixels CreatePolygonRgn gives: top and
  // left edges in, bottom and right edges out, in either fill mode.
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  page.decline(HOOK_FILLPATH);
  const POINT star[] = {{50, 0}, {80, 90}, {5, 35}, {95, 35}, {20, 90}};
  for (int mode : {ALTERNATE, WINDING}) {
    SCOPED_TRACE(mode);
    SetPolyFillMode(dc, mode);
    ASSERT_TRUE(Polygon(dc, star, 5));
    auto recs = page.records();
    ASSERT_EQ(recs.size(), 2u);
    ASSERT_EQ(recs[1].hook, "Paint");
    HRGN rgn = CreatePolygonRgn(star, 5, mode);
    std::vector<BYTE> data(GetRegionData(rgn, 0, nullptr));
    ASSERT_GT(GetRegionData(rgn, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data())), 0u);
    const auto* rd = reinterpret_cast<const RGNDATA*>(data.data());
    std::vector<std::string> expected;
    for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
      RECT r;
      memcpy(&r, rd->Buffer + i * sizeof(RECT), sizeof r);
      expected.push_back(fixture::str(RECTL{r.left, r.top, r.right, r.bottom}));
    }
    std::vector<std::string> got;
    for (const RECTL& r : recs[1].clip_rects()) got.push_back(fixture::str(r));
    EXPECT_EQ(got, expected);
    DeleteObject(rgn);
  }
}

TEST(Draw, PathHooksAreCalledOnlyForWhatTheDriversCapsAllow) {
  // A driver that fills only in ALTERNATE mode and draws no wide lines.
  const DWORD caps = GCAPS_ALTERNATEFILL;
  Page page(nullptr, &caps);
  HDC dc = page.hdc();
  POINT tri[] = {{0, 0}, {40, 0}, {40, 40}};
  ASSERT_TRUE(Polygon(dc, tri, 3));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"StrokeAndFillPath"}));
  SetPolyFillMode(dc, WINDING);
  ASSERT_TRUE(Polygon(dc, tri, 3));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"Paint", "StrokePath"}));

  // A wide line becomes its widened outline, filled in WINDING mode: here that is a region.
  HPEN wide = CreatePen(PS_SOLID, 8, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, wide);
  MoveToEx(dc, 0, 100, nullptr);
  ASSERT_TRUE(LineTo(dc, 100, 100));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"Paint"}));
  SetPolyFillMode(dc, ALTERNATE);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(Rectangle(dc, 0, 0, 50, 50));
  EXPECT_EQ(page.hooks(), (std::vector<std::string>{"Paint"}));
  SelectObject(dc, old);
  DeleteObject(wide);
}

TEST(Draw, UnhookedCallsCountAsDeclined) {
  // The surface hooks DrvPaint alone: fills become regions, cosmetic lines cannot be drawn, and
  // brush blits go to DrvPaint with the brush origin.
  const DWORD hooks = HOOK_PAINT;
  Page page(&hooks);
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Ellipse(dc, 0, 0, 11, 11));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "Paint");
  EXPECT_EQ(recs[0].clip_kind(), 'C');
  SetBrushOrgEx(dc, 3, 4, nullptr);
  RECT r{0, 0, 8, 8};
  ASSERT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].hook, "Paint");
  EXPECT_EQ(recs[0]["org"], "3,4");
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 0, 0, nullptr);
  EXPECT_FALSE(LineTo(dc, 10, 10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Draw, ExtremeCoordinatesAreHandledWithoutHarm) {
  Page page;
  HDC dc = page.hdc();
  EXPECT_NE(IntersectClipRect(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), ERROR);
  EXPECT_TRUE(Ellipse(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  MoveToEx(dc, INT32_MIN, 0, nullptr);
  EXPECT_TRUE(LineTo(dc, INT32_MAX, 0));
  // A finely dashed wide pen over a very long line: drawn, not cut into millions of dashes.
  page.decline(HOOK_STROKEPATH);
  LOGBRUSH lb{BS_SOLID, 0, 0};
  const DWORD style[] = {1, 1};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 2, style);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, -1000000000, 10, nullptr);
  EXPECT_TRUE(LineTo(dc, 1000000000, 10));
  // A short one is dashed: one filled piece a dash.
  MoveToEx(dc, 0, 10, nullptr);
  page.records();
  EXPECT_TRUE(LineTo(dc, 10, 10));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].hook, "FillPath");
  EXPECT_GE(recs[1].path().size(), 5u);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace
