#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StockObjects, DefaultGuiFontDescribesItselfAsALogfont) {
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), font);  // one object, however often asked
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));

  LOGFONTW lf;
  std::memset(&lf, 0xCC, sizeof lf);
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfItalic, 0);

  // A short buffer gets what fits and no more.
  BYTE part[8];
  std::memset(part, 0xCC, sizeof part);
  EXPECT_EQ(GetObjectW(font, 4, part), 4);
  EXPECT_EQ(part[4], 0xCC);
  EXPECT_EQ(GetObjectW(font, 0, part), 0);

  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
}

TEST(StockObjects, EachKindAnswersWithItsOwnRecord) {
  struct Case {
    int index;
    DWORD type;
    int size;
  } cases[] = {
      {WHITE_BRUSH, OBJ_BRUSH, sizeof(LOGBRUSH)}, {NULL_BRUSH, OBJ_BRUSH, sizeof(LOGBRUSH)},
      {BLACK_PEN, OBJ_PEN, sizeof(LOGPEN)},       {SYSTEM_FONT, OBJ_FONT, sizeof(LOGFONTW)},
      {ANSI_FIXED_FONT, OBJ_FONT, sizeof(LOGFONTW)}, {DEFAULT_PALETTE, OBJ_PAL, sizeof(WORD)},
  };
  for (const auto& c : cases) {
    HGDIOBJ h = GetStockObject(c.index);
    ASSERT_NE(h, nullptr) << c.index;
    EXPECT_EQ(GetObjectType(h), c.type) << c.index;
    EXPECT_EQ(GetObjectW(h, 0, nullptr), c.size) << c.index;
  }
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(GetStockObject(NULL_PEN), sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_NULL));
  WORD entries = 0;
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_PALETTE), sizeof entries, &entries), 2);
  EXPECT_EQ(entries, 20);

  // Indexes that name no stock object, and handles that name nothing.
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(STOCK_LAST + 1), nullptr);
  EXPECT_EQ(GetObjectW(nullptr, 0, nullptr), 0);
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(0x12345)), 0u);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x12345)));
}
