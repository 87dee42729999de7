// Text inside a path bracket: TextOutW and ExtTextOutW add the glyphs' outlines to the path where
// the text would be drawn (turned with the font's escapement) and draw nothing themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  uint32_t* px = nullptr;
  int w, h;
  Surface(int width, int height) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    SelectObject(dc, bmp);
    std::fill(px, px + w * h, 0xFFFFFFu);
  }
  ~Surface() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  bool ink(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && (px[y * w + x] & 0xFFFFFF) != 0xFFFFFF; }
  // Whether every ink pixel of this surface lies within one pixel of ink of the other.
  long Outside(const Surface& other) const {
    long n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!ink(x, y)) continue;
        bool close = false;
        for (int dy = -1; dy <= 1 && !close; ++dy)
          for (int dx = -1; dx <= 1 && !close; ++dx) close = other.ink(x + dx, y + dy);
        n += !close;
      }
    return n;
  }
  long Count() const {
    long n = 0;
    for (int i = 0; i < w * h; ++i) n += (px[i] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

// Latin, turned and not, and an Arabic word whose lam and alef make one glyph (fewer glyphs than
// characters).
TEST(TextInAPath, TheFilledOutlineCoversWhatTextOutDraws) {
  const struct {
    std::u16string text;
    int escapement;
  } cases[] = {{u"Watermark", 0}, {u"Watermark", 450}, {u"\u0627\u0644\u0633\u0644\u0627\u0645", 0}};
  for (const auto& c : cases) {
    const int length = static_cast<int>(c.text.size());
    SCOPED_TRACE(testing::Message() << "escapement " << c.escapement << ", " << length << " characters");
    LOGFONTW lf{};
    lf.lfHeight = -60;
    lf.lfEscapement = lf.lfOrientation = c.escapement;
    lf.lfWeight = FW_BOLD;
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 6);
    HFONT font = CreateFontIndirectW(&lf);
    Surface drawn(500, 400), filled(500, 400);
    for (Surface* s : {&drawn, &filled}) {
      SelectObject(s->dc, font);
      SetBkMode(s->dc, TRANSPARENT);
      SetTextColor(s->dc, 0);
    }
    const int y = c.escapement ? 330 : 100;
    ASSERT_TRUE(TextOutW(drawn.dc, 40, y, c.text.c_str(), length));

    ASSERT_TRUE(BeginPath(filled.dc));
    ASSERT_TRUE(ExtTextOutW(filled.dc, 40, y, ETO_OPAQUE, nullptr, c.text.c_str(), static_cast<UINT>(length), nullptr));
    EXPECT_EQ(filled.Count(), 0);  // nothing is drawn while the path is recorded
    ASSERT_TRUE(EndPath(filled.dc));
    EXPECT_GT(GetPath(filled.dc, nullptr, nullptr, 0), 4 * length);
    SelectObject(filled.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(filled.dc, WINDING);
    ASSERT_TRUE(FillPath(filled.dc));

    ASSERT_GT(drawn.Count(), 1000);
    EXPECT_EQ(drawn.Outside(filled), 0);
    EXPECT_EQ(filled.Outside(drawn), 0);
    for (Surface* s : {&drawn, &filled}) SelectObject(s->dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
  }
}

}  // namespace
