// The clip region of a printer DC and the CLIPOBJ the driver receives with it: trivial,
// rectangular and complex clips, combining modes, saved states.
#include "drawing_page.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using fixture::Page;
using fixture::str;

std::vector<std::string> strs(const std::vector<RECTL>& rs) {
  std::vector<std::string> out;
  for (const RECTL& r : rs) out.push_back(str(r));
  return out;
}

TEST(Clip, RectangularAndComplexClipsReachTheDriver) {
  Page page;
  HDC dc = page.hdc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 100, 100), SIMPLEREGION);
  ASSERT_TRUE(Rectangle(dc, 50, 50, 200, 200));
  auto recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].clip_kind(), 'R');
  EXPECT_EQ(strs(recs[0].clip_rects()), (std::vector<std::string>{"50,50,100,100"}));

  // A hole in the middle makes the clip complex; the driver enumerates its bands.
  EXPECT_EQ(ExcludeClipRect(dc, 40, 40, 60, 60), COMPLEXREGION);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 101, 101));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].clip_kind(), 'C');
  EXPECT_EQ(strs(recs[0].clip_rects()),
            (std::vector<std::string>{"0,0,100,40", "0,40,40,60", "60,40,100,60", "0,60,100,100"}));

  // A figure entirely in the hole is not drawn at all.
  ASSERT_TRUE(Rectangle(dc, 45, 45, 55, 55));
  EXPECT_TRUE(page.records().empty());

  // SelectClipRgn(NULL) gives the whole page back.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  ASSERT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  recs = page.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].clip_kind(), 'T');
}

TEST(Clip, RegionsSelectAndCombineInDeviceUnits) {
  Page page;
  HDC dc = page.hdc();
  HRGN a = CreateRectRgn(0, 0, 50, 50);
  HRGN b = CreateRectRgn(100, 0, 150, 50);
  EXPECT_EQ(SelectClipRgn(dc, a), SIMPLEREGION);
  EXPECT_EQ(ExtSelectClipRgn(dc, b, RGN_OR), COMPLEXREGION);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 150);
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, out), 1);
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(both, a, b, RGN_OR);
  EXPECT_TRUE(EqualRgn(out, both));

  // The clip is a copy: changing the region afterwards changes nothing.
  SetRectRgn(a, 0, 0, 1, 1);
  EXPECT_EQ(GetClipRgn(dc, out), 1);
  EXPECT_TRUE(EqualRgn(out, both));

  // Selecting a region with SelectObject does the same as SelectClipRgn.
  EXPECT_EQ(reinterpret_cast<intptr_t>(SelectObject(dc, b)), SIMPLEREGION);
  OffsetClipRgn(dc, 10, 5);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 110);
  EXPECT_EQ(box.top, 5);

  // In a mapped mode clip rectangles are logical; the clip region itself stays in pixels.
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(GetClipRgn(dc, out), 0);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2, 2, nullptr);
  IntersectClipRect(dc, 10, 10, 20, 20);
  GetClipRgn(dc, out);
  GetRgnBox(out, &box);
  EXPECT_EQ(box.left, 20);
  EXPECT_EQ(box.right, 40);
  GetClipBox(dc, &box);  // in logical units
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 20);

  EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_AND), ERROR);
  for (HRGN r : {a, b, out, both}) DeleteObject(r);
}

TEST(Clip, SaveDcKeepsTheClipAndTheAttributes) {
  Page page;
  HDC dc = page.hdc();
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  const int saved = SaveDC(dc);
  EXPECT_EQ(saved, 1);
  IntersectClipRect(dc, 0, 0, 10, 10);
  SelectObject(dc, red);
  SetROP2(dc, R2_NOT);
  SetMapMode(dc, MM_TWIPS);
  EXPECT_EQ(SaveDC(dc), 2);
  SetBkColor(dc, RGB(1, 1, 1));
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetMapMode(dc), MM_TWIPS);
  ASSERT_TRUE(RestoreDC(dc, saved));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, out), 0);
  EXPECT_FALSE(RestoreDC(dc, 1));  // gone with the restore
  EXPECT_FALSE(RestoreDC(dc, 0));
  DeleteObject(out);
  DeleteObject(red);
}

}  // namespace
