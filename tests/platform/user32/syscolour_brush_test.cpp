// A system colour given as a brush, (HBRUSH)(COLOR_x + 1), in the fills that take a brush.
#include <windows.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

namespace {

// 0x00RRGGBB of a COLORREF, as the canvas reads its pixels.
uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST(SysColourBrushes, FillsTakeTheSystemColourOfTheIndexPlusOne) {
  const int colours[] = {COLOR_SCROLLBAR, COLOR_MENU, COLOR_WINDOW, COLOR_BTNFACE, COLOR_HIGHLIGHT, COLOR_MENUBAR};
  for (int index : colours) {
    SCOPED_TRACE(index);
    HBRUSH brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(index + 1));
    const uint32_t want = Rgb(GetSysColor(index));
    bitmappng::Canvas c(12, 12);
    c.Fill(want ^ 0x808080);
    const RECT r{1, 1, 5, 5};
    ASSERT_TRUE(FillRect(c.dc(), &r, brush));
    EXPECT_EQ(c.at(1, 1), want);
    EXPECT_EQ(c.at(4, 4), want);
    EXPECT_NE(c.at(5, 5), want);  // right and bottom edges are left out

    const RECT frame{6, 6, 11, 11};
    ASSERT_TRUE(FrameRect(c.dc(), &frame, brush));
    EXPECT_EQ(c.at(6, 10), want);
    EXPECT_NE(c.at(8, 8), want);

    HRGN rgn = CreateRectRgn(6, 0, 10, 4);
    ASSERT_TRUE(FillRgn(c.dc(), rgn, brush));
    EXPECT_EQ(c.at(9, 3), want);
    c.Fill(want ^ 0x808080);
    ASSERT_TRUE(FrameRgn(c.dc(), rgn, brush, 1, 1));
    EXPECT_EQ(c.at(6, 0), want);
    EXPECT_NE(c.at(7, 1), want);
    DeleteObject(rgn);
  }
  // An index without a system colour is no brush.
  bitmappng::Canvas c(4, 4);
  const RECT r{0, 0, 2, 2};
  SetLastError(0);
  EXPECT_FALSE(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(25 + 1))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
