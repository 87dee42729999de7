// The pages' shared helpers: the settings accessors, name checks and the picture drawing.
#include <windows.h>
#include <compstui.h>
#include <winddiui.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "documentpages.h"
#include "langres.h"
#include "pagehelpers.h"
#include "tables.h"
#include "uicontext.h"

namespace {

struct Context {
  UiContext ctx{};
  Context() {
    BuildFeatureItemTable(ctx.featureItems);
    BindUiContextSettings(&ctx);
  }
};

TEST(PageHelpers, FeatureAccessorsAnswerWithTheirCodes) {
  Context c;
  c.ctx.settings.oem.Thickness = 3;
  LONG wide = 0x55;
  EXPECT_EQ(GetFeatureValue(&c.ctx, "Thickness", &wide, sizeof wide), static_cast<HRESULT>(0x8007007A));
  EXPECT_EQ(wide, 0x55);
  EXPECT_EQ(GetFeatureValue(&c.ctx, "NoSuchKey", &wide, 2), static_cast<HRESULT>(0x80070057));
  EXPECT_EQ(GetFeatureValue(nullptr, "Thickness", &wide, 2), static_cast<HRESULT>(0x8000000A));
  SHORT v = 0;
  EXPECT_EQ(GetFeatureValue(&c.ctx, "Thickness", &v, sizeof v), S_OK);
  EXPECT_EQ(v, 3);
  v = 4;
  EXPECT_EQ(SetFeatureValue(&c.ctx, "Thickness", &v, sizeof v), S_OK);
  EXPECT_EQ(c.ctx.settings.oem.Thickness, 4);
  c.ctx.privateSettings = nullptr;
  EXPECT_EQ(SetFeatureValue(&c.ctx, "Thickness", &v, sizeof v), E_FAIL);
}

// The apply step copies the working record to the caller's record and reports OK each time it runs
// for a document sheet; a device sheet's context has no caller's record and writes nothing.
TEST(PageHelpers, ApplyCopiesOutForADocumentSheetEachTime) {
  static int results;
  results = 0;
  const PFNCOMPROPSHEET count = [](HANDLE, UINT function, LPARAM, LPARAM result) -> LONG_PTR {
    if (function == CPSFUNC_SET_RESULT && result == CPSUI_OK) ++results;
    return 1;
  };
  for (const bool deviceSheet : {false, true}) {
    SCOPED_TRACE(deviceSheet ? "device sheet" : "document sheet");
    results = 0;
    Context c;
    c.ctx.settings.dm.dmSize = sizeof(DEVMODEW);
    c.ctx.settings.dm.dmDriverExtra = sizeof(OEMDEV);
    std::vector<BYTE> out(sizeof(XPSDEVMODE), 0xAB);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.cbOut = static_cast<DWORD>(out.size());
    header.fMode = DM_IN_PROMPT | DM_OUT_BUFFER | DM_COPY;
    c.ctx.sheetParameter = &header;
    c.ctx.pfnComPropSheet = count;
    c.ctx.isDeviceSheet = deviceSheet;
    const auto* written = reinterpret_cast<const XPSDEVMODE*>(out.data());
    for (const short paper : {DMPAPER_A5, DMPAPER_A4}) {
      c.ctx.settings.dm.dmPaperSize = paper;
      c.ctx.settings.dm.dmDuplex = 5;
      EXPECT_EQ(ApplyDocumentSettings(nullptr, &c.ctx), 1);
      EXPECT_EQ(c.ctx.applyOnRelease, 1);
      EXPECT_EQ(c.ctx.settings.oem.Duplex, 5);
      if (deviceSheet)
        EXPECT_EQ(out, std::vector<BYTE>(sizeof(XPSDEVMODE), 0xAB));
      else
        EXPECT_EQ(written->dm.dmPaperSize, paper);
    }
    EXPECT_EQ(results, deviceSheet ? 0 : 2);
  }
}

TEST(PageHelpers, PublicFieldsReadOutOfRangeValuesAsTheirDefaults) {
  Context c;
  DEVMODEW& dm = c.ctx.settings.dm;
  struct Row {
    DWORD field;
    std::function<void()> set;
    SHORT read;
    std::function<bool()> stored;
  };
  const Row rows[] = {
      {DM_COPIES, [&] { dm.dmCopies = 0; }, 1, [&] { return dm.dmCopies == 1; }},
      {DM_COPIES, [&] { dm.dmCopies = 999; }, 999, [&] { return dm.dmCopies == 999; }},
      {DM_SCALE, [&] { dm.dmScale = 50; }, 100, [&] { return dm.dmScale == 50; }},
      {DM_DUPLEX, [&] { dm.dmDuplex = 5; }, 1, [&] { return dm.dmDuplex == 1; }},
      {DM_ORIENTATION, [&] { dm.dmOrientation = 3; }, 1, [&] { return dm.dmOrientation == 1; }},
      {DM_COLLATE, [&] { dm.dmCollate = -1; }, 0, [&] { return dm.dmCollate == 0; }},
      {DM_MEDIATYPE, [&] { dm.dmMediaType = 267; }, 1, [&] { return dm.dmMediaType == 1; }},
      {DM_MEDIATYPE, [&] { dm.dmMediaType = 266; }, 266, [&] { return dm.dmMediaType == 266; }},
  };
  for (const Row& r : rows) {
    r.set();
    SHORT v = -7;
    EXPECT_EQ(GetPublicField(&c.ctx, r.field, &v), S_OK);
    EXPECT_EQ(v, r.read) << r.field;
    EXPECT_TRUE(r.stored()) << r.field;
  }
  SHORT untouched = -7;
  EXPECT_EQ(GetPublicField(&c.ctx, DM_BITSPERPEL, &untouched), S_OK);
  EXPECT_EQ(untouched, -7);
  EXPECT_EQ(SetPublicField(&c.ctx, DM_MEDIATYPE, -1), S_OK);
  EXPECT_EQ(dm.dmMediaType, 0xFFFFFFFFu);  // sign-extended
  EXPECT_EQ(SetPublicField(&c.ctx, DM_BITSPERPEL, 1), E_FAIL);
  const short bins[] = {7, 4, 1, 257, 258, 259};
  for (int i = 0; i < 6; ++i) {
    SetDefaultSourceByIndex(i, &c.ctx);
    EXPECT_EQ(dm.dmDefaultSource, bins[i]);
  }
  SetDefaultSourceByIndex(6, &c.ctx);
  EXPECT_EQ(dm.dmDefaultSource, 259);
}

TEST(PageHelpers, NamesMayNotHoldTheSpecialCharacters) {
  for (const char16_t* ok : {u"Letters 123", u"with-hyphen_and_underscore", u""}) EXPECT_TRUE(IsValidNameText(ok));
  for (const char16_t* bad : {u"a.b", u"a/b", u"<a>", u"(x)", u"a,b", u"a;b", u"a?", u"a:b", u"a|b", u"a\\b",
                              u"it's", u"\"q\"", u"a*"})
    EXPECT_FALSE(IsValidNameText(bad));
  WCHAR name[] = u"<a>(b).c";
  EXPECT_EQ(std::u16string(RemoveSpecialChars(name)), u"abc");
  WCHAR none[] = u"./|";
  EXPECT_EQ(std::u16string(RemoveSpecialChars(none)), u"");
}

// ---- Pictures -----------------------------------------------------------------------------------

// A 24-bit picture and a 32-bit target of the same size, with their pixels at hand.
struct Canvas {
  static constexpr int kW = 20, kH = 12;
  HDC dc = CreateCompatibleDC(nullptr);
  BYTE* src = nullptr;
  DWORD* dst = nullptr;
  HBITMAP source = nullptr, target = nullptr;
  HGDIOBJ old = nullptr;
  Canvas() {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    source = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&src), nullptr, 0);
    bi.bmiHeader.biBitCount = 32;
    target = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&dst), nullptr, 0);
    old = SelectObject(dc, target);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) Set(x, y, (x + y) % 3 == 0 ? RGB(255, 255, 255) : RGB(100, 120, 140));
    std::memset(dst, 0x33, kW * kH * 4);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteObject(source);
    DeleteDC(dc);
  }
  int Stride() const { return (kW * 3 + 3) / 4 * 4; }
  void Set(int x, int y, COLORREF c) {
    BYTE* p = src + y * Stride() + x * 3;
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  }
  COLORREF Source(int x, int y) const {
    const BYTE* p = src + y * Stride() + x * 3;
    return RGB(p[2], p[1], p[0]);
  }
  COLORREF At(int x, int y) const {
    const DWORD v = dst[y * kW + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  void Compose(SHORT level, SHORT turn, SHORT scale) {
    const RECT r{0, 0, kW, kH};
    ComposeLayoutPreview(dc, source, &r, level, turn, scale);
  }
};

COLORREF Shift(COLORREF c, int by) {
  auto f = [by](int v) { return v + by > 255 ? 255 : v + by < 0 ? 0 : v + by; };
  return RGB(f(GetRValue(c)), f(GetGValue(c)), f(GetBValue(c)));
}

TEST(LayoutPreview, DensityLevelsBrightenOrDarkenAllButWhite) {
  winplat::FreshRoot root(true);
  struct Row {
    SHORT level;
    int shift;
  };
  // Levels outside 1..10 count as the nearest end of the tables.
  const Row rows[] = {{3, 0}, {1, 80}, {2, 70}, {0, 80}, {-4, 80}, {4, -15}, {10, -45}, {11, -45}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    Canvas c;
    c.Compose(r.level, 0, 100);
    for (int y = 0; y < Canvas::kH; ++y)
      for (int x = 0; x < Canvas::kW; ++x) {
        const COLORREF s = c.Source(x, y);
        // The preview works on a bottom-up copy: its rows 3 to h - 3 change, and in them the pixels
        // more than 6 bytes from either end of the row.
        const int row = Canvas::kH - 1 - y;
        const bool adjusted = row >= 3 && row <= Canvas::kH - 3 && x * 3 > 6 && x * 3 < c.Stride() - 6;
        const bool white = s == RGB(255, 255, 255);
        const COLORREF want = (!white && adjusted) ? Shift(s, r.shift) : s;
        ASSERT_EQ(c.At(x, y), want) << x << "," << y;
      }
  }
}

TEST(LayoutPreview, HalfScaleShowsAFramedPictureInsideAnOutline) {
  winplat::FreshRoot root(true);
  Canvas c;
  c.Compose(3, 0, 50);
  const int w = Canvas::kW, h = Canvas::kH;
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(c.At(x, 0), RGB(0, 0, 0)) << x;
    EXPECT_EQ(c.At(x, h - 1), RGB(0, 0, 0)) << x;
  }
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(c.At(0, y), RGB(0, 0, 0)) << y;
    EXPECT_EQ(c.At(w - 1, y), RGB(0, 0, 0)) << y;
  }
  // Outside the half-size picture (and inside the outline) the rectangle is white.
  EXPECT_EQ(c.At(w - 3, h - 3), RGB(255, 255, 255));
  EXPECT_EQ(c.At(w / 2 + 2, 2), RGB(255, 255, 255));
  // The picture's inside shows somewhere in the top-left quarter.
  bool picture = false;
  for (int y = 1; y < h / 2; ++y)
    for (int x = 1; x < w / 2; ++x) picture = picture || c.At(x, y) == RGB(100, 120, 140);
  EXPECT_TRUE(picture);
}

TEST(LayoutPreview, TurnedAndMirroredPictures) {
  winplat::FreshRoot root(true);
  {
    Canvas c;
    c.Set(5, 4, RGB(10, 20, 30));
    c.Compose(3, 1, 100);
    EXPECT_EQ(c.At(Canvas::kW - 1 - 5, Canvas::kH - 1 - 4), RGB(10, 20, 30));
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0401"));
  WCHAR file[140];
  ASSERT_TRUE(LanguageSuffix(u"Preview Printer", file, ARRAYSIZE(file)));
  ASSERT_TRUE(LanguageIsRightToLeft());
  {
    Canvas c;
    c.Set(5, 4, RGB(10, 20, 30));
    c.Compose(3, 0, 100);
    EXPECT_EQ(c.At(Canvas::kW - 1 - 5, 4), RGB(10, 20, 30));
    EXPECT_EQ(c.At(5, 4), c.Source(Canvas::kW - 1 - 5, 4));
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  ASSERT_TRUE(LanguageSuffix(u"Preview Printer", file, ARRAYSIZE(file)));
}

// In a page laid out from the right, a picture is shown as drawn, at its own size and whole: its
// digits and paper read the right way round and no column is lost at its edge.
TEST(PagePictures, ShownAsDrawnInAMirroredPage) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0401"));
  WCHAR file[140];
  ASSERT_TRUE(LanguageSuffix(u"Preview Printer", file, ARRAYSIZE(file)));
  ASSERT_TRUE(LanguageIsRightToLeft());
  for (int x = 0; x < Canvas::kW; ++x) {  // a picture that reads differently mirrored
    Canvas c;
    for (int y = 0; y < Canvas::kH; ++y) c.Set(x, y, RGB(10, 20, 30));
    const RECT r{0, 0, Canvas::kW, Canvas::kH};
    SetLayout(c.dc, LAYOUT_RTL);
    EXPECT_EQ(DrawBitmapStretched(c.dc, c.source, &r), 1);
    SetLayout(c.dc, 0);
    for (int y = 0; y < Canvas::kH; ++y)
      for (int px = 0; px < Canvas::kW; ++px) ASSERT_EQ(c.At(px, y), c.Source(px, y)) << "column " << x << ": " << px;
    Canvas t;
    t.Set(x, 3, RGB(10, 20, 30));
    SetLayout(t.dc, LAYOUT_RTL);
    EXPECT_EQ(DrawBitmapTransparent(t.dc, t.source, &r), 1);
    SetLayout(t.dc, 0);
    EXPECT_EQ(t.At(x, 3), RGB(10, 20, 30)) << x;
  }
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  ASSERT_TRUE(LanguageSuffix(u"Preview Printer", file, ARRAYSIZE(file)));
}

TEST(PagePictures, MagentaIsTransparent) {
  Canvas c;
  c.Set(2, 2, RGB(255, 0, 255));
  c.Set(3, 2, RGB(255, 0, 254));  // almost magenta is drawn
  const RECT r{0, 0, Canvas::kW, Canvas::kH};
  EXPECT_EQ(DrawBitmapTransparent(c.dc, c.source, &r), 1);
  EXPECT_EQ(c.At(2, 2), RGB(0x33, 0x33, 0x33));
  EXPECT_EQ(c.At(3, 2), RGB(255, 0, 254));
  EXPECT_EQ(c.At(1, 2), c.Source(1, 2));
}

}  // namespace
