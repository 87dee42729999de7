// The size panel's texts and the off-screen surface.
#include "sizeinfo.h"
#include "visual_order.h"
#include "language.h"

#include <gtest/gtest.h>

namespace {

// Bytes are shown in the largest unit they exceed: 1024 is still bytes, 2^20 still kilobytes.
// The French interface writes octets.
TEST(SizeInfo, DataSizeTexts) {
  struct Case {
    double bytes;
    bool french;
    const char16_t* text;
  } const cases[] = {
      {0, false, u": 0 B"},
      {1024, false, u": 1024 B"},
      {1025, false, u": 1.00 KB"},
      {1048576, false, u": 1024.00 KB"},
      {1048577, false, u": 1.00 MB"},
      {1073741824.0, false, u": 1024.00 MB"},
      {1073741825.0 + 1073741824.0 / 2, false, u": 1.50 GB"},
      {1000, true, u": 1000 o"},
      {3.0 * 1048576, true, u": 3.00 Mo"},
  };
  for (const Case& c : cases) EXPECT_EQ(CSizeInfoStatic::FormatDataSize(c.bytes, c.french), c.text) << c.bytes;
}

// A letter page at 300 dpi: black and white rows are padded to whole bytes (3300 rows of 319
// bytes), grey takes a byte and colour three per pixel; lengths in each unit.
TEST(SizeInfo, LetterAt300Dpi) {
  EXPECT_EQ(CSizeInfoStatic::DataBytes(8.5, 11, 300, 0), 3300.0 * 319);
  EXPECT_EQ(CSizeInfoStatic::DataBytes(8.5, 11, 300, 1), 3300.0 * 2550);
  EXPECT_EQ(CSizeInfoStatic::DataBytes(8.5, 11, 300, 2), 3300.0 * 2550 * 3);
  CSizeInfoStatic panel;
  panel.SetSizeInfo(8.5f, 11.0f, 0, 100, 300, 0);
  EXPECT_EQ(panel.WidthText(), u":8.50 in");
  EXPECT_EQ(panel.HeightText(), u":11.00 in");
  EXPECT_EQ(panel.DataSizeText(), u": 1.00 MB");
  panel.SetSizeInfo(8.5f, 11.0f, 1, 100, 300, 2);
  EXPECT_EQ(panel.WidthText(), u":215.9 mm");
  EXPECT_EQ(panel.DataSizeText(), u": 24.08 MB");
  panel.SetSizeInfo(8.5f, 11.0f, 2, 100, 300, 1);
  EXPECT_EQ(panel.HeightText(), u":3300 px");
  EXPECT_EQ(CSizeInfoStatic::FormatLength(8.5, 1, 300), u":21.59 cm");
}

// Asked for a size that is not positive, the surface keeps its bitmap and what was drawn on it.
TEST(SizeInfo, BufferKeepsItsBitmapWhenAskedForNothing) {
  OffscreenBuffer buffer;
  ASSERT_NE(buffer.GetDC(), nullptr);
  ASSERT_EQ(buffer.Resize(20, 10), 1);
  SetPixel(buffer.GetDC(), 3, 4, RGB(10, 200, 30));
  for (auto [w, h] : {std::pair{0, 10}, std::pair{20, 0}, std::pair{-5, -5}}) {
    EXPECT_EQ(buffer.Resize(w, h), 0);
    EXPECT_EQ(buffer.Width(), 20);
    EXPECT_EQ(buffer.Height(), 10);
    EXPECT_EQ(GetPixel(buffer.GetDC(), 3, 4), RGB(10, 200, 30));
  }
  ASSERT_EQ(buffer.Resize(40, 30), 1);
  EXPECT_NE(GetPixel(buffer.GetDC(), 39, 29), CLR_INVALID);
}

}  // namespace

// In a right-to-left interface each measure after its Arabic label reads in its own order
// ("1240 px", "6.22 MB"), kept so by left-to-right marks; other interfaces get no marks.
TEST(SizeInfo, MeasuresKeepTheirOrderRightToLeft) {
  const std::u16string width = u"\u0627\u0644\u0639\u0631\u0636";  // the Arabic "width"
  g_bHebrew = TRUE;
  const std::u16string length = CSizeInfoStatic::FormatLength(4.1333, 3, 300);
  const std::u16string size = CSizeInfoStatic::FormatDataSize(6.22 * 1048576, false);
  g_bHebrew = FALSE;
  EXPECT_EQ(length, u":\u200E1240 px\u200E");
  EXPECT_EQ(size, u": \u200E6.22 MB\u200E");
  EXPECT_EQ(visual::MisorderedPiece(width + length), u"");
  EXPECT_EQ(visual::MisorderedPiece(width + size), u"");
  EXPECT_EQ(CSizeInfoStatic::FormatLength(4.1333, 3, 300), u":1240 px");
}
