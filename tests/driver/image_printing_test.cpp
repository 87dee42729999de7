// Images printed end to end: an application copies bitmaps to the installed printer through GDI,
// the driver records them as image pieces, the render library rasterises them, and the job the
// simulated printer received is decoded by the job-stream reader.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "transport_test_util.h"

namespace {

enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };
constexpr unsigned kRedInks = (1u << kMagenta) | (1u << kYellow);
constexpr unsigned kBlackInks = 1u << kBlack;

// The first dot of the area whose inks (a bit set, 1 << ink) differ from want(x, y), described;
// empty when every dot agrees.
std::string FirstWrongDot(const jobstream::PageImage& page, const RECT& area,
                          const std::function<unsigned(LONG, LONG)>& want) {
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) {
      unsigned got = 0;
      for (unsigned ink : {kCyan, kMagenta, kYellow, kBlack})
        got |= page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y)) ? 1u << ink : 0u;
      if (got != want(x, y))
        return "dot (" + std::to_string(x) + ", " + std::to_string(y) + ") has inks " + std::to_string(got) +
               ", expected " + std::to_string(want(x, y));
    }
  return {};
}

// A top-down DIB section of the given depth, its palette (when it has one) from `palette`.
struct Dib {
  HBITMAP bitmap = nullptr;
  BYTE* bits = nullptr;
  LONG stride = 0;
};

Dib MakeDib(LONG width, LONG height, WORD depth, const std::vector<RGBQUAD>& palette = {}) {
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = width;
  bi->bmiHeader.biHeight = -height;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = depth;
  bi->bmiHeader.biCompression = BI_RGB;
  bi->bmiHeader.biClrUsed = static_cast<DWORD>(palette.size());
  if (!palette.empty()) std::memcpy(bi->bmiColors, palette.data(), palette.size() * sizeof(RGBQUAD));
  Dib d;
  void* bits = nullptr;
  d.bitmap = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  d.bits = static_cast<BYTE*>(bits);
  d.stride = ((width * depth + 31) / 32) * 4;
  return d;
}

// Copies the bitmap unscaled to (x, y) of the printer's page.
void CopyToPage(HDC dc, const Dib& dib, LONG x, LONG y, LONG width, LONG height) {
  HDC mem = CreateCompatibleDC(dc);
  ASSERT_NE(mem, nullptr);
  HGDIOBJ old = SelectObject(mem, dib.bitmap);
  EXPECT_TRUE(BitBlt(dc, x, y, width, height, mem, 0, 0, SRCCOPY));
  SelectObject(mem, old);
  DeleteDC(mem);
}

class ImagePrinting : public ::testing::Test {
 protected:
  void SetUp() override { WriteRenderSettings(root_, kBuiltInColour); }
  winplat::FreshRoot root_{true};
};

// A 24-bit image with black, white and red pixels in a known pattern lands on exactly its dots
// (across a band boundary), black as black ink, red as magenta and yellow, white as paper, and
// nothing around it is inked; on a landscape page it turns with the page as the vector drawing
// does, the page's (x, y) at the sheet's (y, height - x).
TEST_F(ImagePrinting, Unscaled24BitImagePrintsOnItsDots) {
  constexpr LONG kW = 67, kH = 90, kX = 301, kY = 200;  // rows 200..289 cross the band at 256
  auto expected = [](LONG x, LONG y) -> unsigned {
    if ((x * 7 + y * 3) % 5 == 0) return kBlackInks;
    if (x >= 40 && y >= 10 && y < 70) return kRedInks;
    return 0;
  };
  Dib dib = MakeDib(kW, kH, 24);
  ASSERT_NE(dib.bits, nullptr);
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) {
      BYTE* p = dib.bits + y * dib.stride + x * 3;  // blue, green, red
      const unsigned e = expected(x, y);
      p[0] = e ? 0 : 255;
      p[1] = e ? 0 : 255;
      p[2] = e == kRedInks || e == 0 ? 255 : 0;
    }
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    std::vector<BYTE> record = DefaultRecord();
    ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const jobstream::PageImage page = PrintAndDecode([&](HDC dc) { CopyToPage(dc, dib, kX, kY, kW, kH); }, dm);
    ASSERT_GT(page.width, 600u);
    ASSERT_GT(page.height, 600u);
    const LONG h = static_cast<LONG>(page.height);
    // The page dot a sheet dot shows.
    auto toPage = [&](LONG sx, LONG sy) {
      return landscape ? std::pair<LONG, LONG>{h - sy, sx} : std::pair<LONG, LONG>{sx, sy};
    };
    const RECT area = landscape ? RECT{0, h - 599, 400, h} : RECT{0, 0, 600, 400};
    EXPECT_EQ(FirstWrongDot(page, area, [&](LONG sx, LONG sy) {
                const auto [x, y] = toPage(sx, sy);
                const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
                return inside ? expected(x - kX, y - kY) : 0u;
              }),
              "");
  }
  DeleteObject(dib.bitmap);
}

// A 1-bit image prints its two palette colours: set bits red, clear bits black, starting at an
// odd source column so the rows are shifted.
TEST_F(ImagePrinting, OneBitImagePrintsItsTwoColours) {
  constexpr LONG kW = 45, kH = 30, kX = 150, kY = 120;
  const std::vector<RGBQUAD> palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 0, 255, 0}};
  Dib dib = MakeDib(kW, kH, 1, palette);
  ASSERT_NE(dib.bits, nullptr);
  auto bit = [](LONG x, LONG y) { return ((x / 3) + y) % 2 == 0; };
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if (bit(x, y)) dib.bits[y * dib.stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dib.bitmap);
    EXPECT_TRUE(BitBlt(dc, kX, kY, kW - 3, kH, mem, 3, 0, SRCCOPY));
    SelectObject(mem, old);
    DeleteDC(mem);
  });
  DeleteObject(dib.bitmap);
  const RECT around{kX - 10, kY - 10, kX + kW + 10, kY + kH + 10};
  EXPECT_EQ(FirstWrongDot(page, around, [&](LONG x, LONG y) {
              const bool inside = x >= kX && x < kX + kW - 3 && y >= kY && y < kY + kH;
              return !inside ? 0u : bit(x - kX + 3, y - kY) ? kRedInks : kBlackInks;
            }),
            "");
}

// Red prints magenta and yellow whatever the source depth: 1-bit and 8-bit sources through their
// palettes, 24- and 32-bit sources through their bytes (blue, green, red in memory).
TEST_F(ImagePrinting, RedPrintsMagentaAndYellowInEverySourceDepth) {
  constexpr LONG kW = 24, kH = 16;
  // A full table: the 8-bit source's translation has an entry for every index.
  std::vector<RGBQUAD> palette(256, RGBQUAD{255, 255, 255, 0});
  palette[1] = RGBQUAD{0, 0, 255, 0};
  const struct {
    WORD depth;
    BYTE fill;  // every byte of the bits
  } sources[] = {{1, 0xFF}, {8, 1}, {24, 0}, {32, 0}};
  std::vector<Dib> dibs;
  for (const auto& s : sources) {
    Dib d = MakeDib(kW, kH, s.depth,
                    s.depth == 1 ? std::vector<RGBQUAD>(palette.begin(), palette.begin() + 2)
                    : s.depth == 8 ? palette
                                   : std::vector<RGBQUAD>{});
    ASSERT_NE(d.bits, nullptr);
    std::memset(d.bits, s.fill, static_cast<size_t>(d.stride) * kH);
    if (s.depth >= 24)
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) d.bits[y * d.stride + x * (s.depth / 8) + 2] = 255;
    dibs.push_back(d);
  }
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    for (size_t i = 0; i < dibs.size(); ++i) CopyToPage(dc, dibs[i], 100 + static_cast<LONG>(i) * 50, 100, kW, kH);
  });
  for (size_t i = 0; i < dibs.size(); ++i) {
    SCOPED_TRACE(sources[i].depth);
    DeleteObject(dibs[i].bitmap);
    const LONG x0 = 100 + static_cast<LONG>(i) * 50;
    EXPECT_EQ(FirstWrongDot(page, RECT{x0 - 2, 98, x0 + kW + 2, 100 + kH + 2}, [&](LONG x, LONG y) {
                return x >= x0 && x < x0 + kW && y >= 100 && y < 100 + kH ? kRedInks : 0u;
              }),
              "");
  }
}


// ---- Scaled images ------------------------------------------------------------------------------

// The inks of a source pattern of black, red and white blocks of uneven sizes.
unsigned PatternInks(LONG x, LONG y) {
  switch ((x / 3 + y / 2 + (x * y) % 3) % 4) {
    case 0: return kBlackInks;
    case 1: return kRedInks;
    default: return 0;
  }
}

// Fills a 24- or 32-bit DIB (top row first in memory when topDown) with PatternInks.
void FillPattern(const Dib& dib, LONG width, LONG height, WORD depth, bool topDown = true) {
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      const LONG row = topDown ? y : height - 1 - y;
      BYTE* p = dib.bits + row * dib.stride + x * (depth / 8);  // blue, green, red
      const unsigned e = PatternInks(x, y);
      p[0] = e ? 0 : 255;
      p[1] = e ? 0 : 255;
      p[2] = e == kRedInks || e == 0 ? 255 : 0;
    }
}

// The source pixel a destination pixel shows: u of dw destination pixels over sw source pixels
// (nearest neighbour from the left edge; mirrored counts from the other end).
LONG SourceOf(LONG u, LONG dw, LONG sw, bool mirrored) {
  const LONG v = mirrored ? dw - 1 - u : u;
  return static_cast<LONG>(static_cast<long long>(v) * sw / dw);
}

// A scaled image on the page: dest [x, x + w) x [y, y + h) showing source (sx, sy, sw, sh).
struct Scaled {
  LONG x, y, w, h, sx, sy, sw, sh;
  bool mirrorX = false, mirrorY = false;
  unsigned Want(LONG px, LONG py) const {
    if (px < x || px >= x + w || py < y || py >= y + h) return 0;
    return PatternInks(sx + SourceOf(px - x, w, sw, mirrorX), sy + SourceOf(py - y, h, sh, mirrorY));
  }
};

// The first dot of the area that differs from the scaled image; with `slack` a dot may instead
// agree with any neighbour's expectation (a non-integer factor may sample one dot on either side
// of an edge).
std::string FirstWrongScaledDot(const jobstream::PageImage& page, const RECT& area, const Scaled& img, bool slack,
                                const std::function<std::pair<LONG, LONG>(LONG, LONG)>& toPage = nullptr) {
  return FirstWrongDot(page, area, [&](LONG sx, LONG sy) {
    const auto [x, y] = toPage ? toPage(sx, sy) : std::pair<LONG, LONG>{sx, sy};
    const unsigned want = img.Want(x, y);
    if (!slack) return want;
    unsigned got = 0;
    for (unsigned ink : {kCyan, kMagenta, kYellow, kBlack})
      got |= page.Dot(ink, static_cast<jobstream::u32>(sx), static_cast<jobstream::u32>(sy)) ? 1u << ink : 0u;
    for (LONG dy = -1; dy <= 1; ++dy)
      for (LONG dx = -1; dx <= 1; ++dx)
        if (img.Want(x + dx, y + dy) == got) return got;
    return want;
  });
}

void StretchToPage(HDC dc, const Dib& dib, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy, LONG sw, LONG sh) {
  HDC mem = CreateCompatibleDC(dc);
  ASSERT_NE(mem, nullptr);
  HGDIOBJ old = SelectObject(mem, dib.bitmap);
  EXPECT_TRUE(StretchBlt(dc, x, y, w, h, mem, sx, sy, sw, sh, SRCCOPY));
  SelectObject(mem, old);
  DeleteDC(mem);
}

// A 2x enlargement prints every source pixel as exactly 2 x 2 dots, a 1.5x one within a dot of
// the sampled place at each edge, across band boundaries; a StretchBlt with both extents negative
// prints the source mirrored left to right and top to bottom. What the driver records (source
// windows, scale factors, phases) must agree with how render samples them.
TEST_F(ImagePrinting, StretchedImagesPrintAtTheirScaledPlace) {
  constexpr LONG kW = 61, kH = 47;
  Dib dib = MakeDib(kW, kH, 24);
  ASSERT_NE(dib.bits, nullptr);
  FillPattern(dib, kW, kH, 24);
  const Scaled twice{101, 180, 2 * 50, 2 * 40, 5, 3, 50, 40};                  // crosses line 256
  const Scaled oneAndAHalf{400, 230, 75, 60, 0, 0, 50, 40};                    // 1.5x, crosses 256
  Scaled mirrored{700, 100, 2 * 30, 2 * 20, 10, 7, 30, 20};
  mirrored.mirrorX = mirrored.mirrorY = true;
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    StretchToPage(dc, dib, twice.x, twice.y, twice.w, twice.h, twice.sx, twice.sy, twice.sw, twice.sh);
    StretchToPage(dc, dib, oneAndAHalf.x, oneAndAHalf.y, oneAndAHalf.w, oneAndAHalf.h, 0, 0, 50, 40);
    // Negative extents: the rectangle runs back from the pixel at its origin.
    StretchToPage(dc, dib, mirrored.x + mirrored.w - 1, mirrored.y + mirrored.h - 1, -mirrored.w, -mirrored.h,
                  mirrored.sx, mirrored.sy, mirrored.sw, mirrored.sh);
  });
  DeleteObject(dib.bitmap);
  EXPECT_EQ(FirstWrongScaledDot(page, RECT{90, 170, 215, 275}, twice, false), "");
  EXPECT_EQ(FirstWrongScaledDot(page, RECT{390, 220, 485, 300}, oneAndAHalf, true), "");
  EXPECT_EQ(FirstWrongScaledDot(page, RECT{690, 90, 770, 150}, mirrored, false), "");
}

// StretchDIBits from a bottom-up and from a top-down DIB of the same picture prints the same,
// upright, picture; and a scaled image on a landscape page turns with the page as the unscaled
// image and the vector drawing do.
TEST_F(ImagePrinting, ScaledSourcesOfBothRowOrdersAndOnALandscapePage) {
  constexpr LONG kW = 40, kH = 30;
  std::vector<BYTE> topDown(static_cast<size_t>(kW) * 3 * kH), bottomUp(topDown.size());
  Dib td{nullptr, topDown.data(), kW * 3}, bu{nullptr, bottomUp.data(), kW * 3};
  FillPattern(td, kW, kH, 24, true);
  FillPattern(bu, kW, kH, 24, false);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kW;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  const Scaled a{100, 200, 80, 60, 0, 0, kW, kH}, b{300, 200, 80, 60, 0, 0, kW, kH};
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    std::vector<BYTE> record = DefaultRecord();
    ASSERT_EQ(record.size(), sizeof(XPSDEVMODE));
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const jobstream::PageImage page = PrintAndDecode(
        [&](HDC dc) {
          bi.bmiHeader.biHeight = -kH;
          EXPECT_EQ(StretchDIBits(dc, a.x, a.y, a.w, a.h, 0, 0, kW, kH, topDown.data(), &bi, DIB_RGB_COLORS, SRCCOPY),
                    kH);
          bi.bmiHeader.biHeight = kH;
          EXPECT_EQ(StretchDIBits(dc, b.x, b.y, b.w, b.h, 0, 0, kW, kH, bottomUp.data(), &bi, DIB_RGB_COLORS, SRCCOPY),
                    kH);
        },
        dm);
    const LONG h = static_cast<LONG>(page.height);
    std::function<std::pair<LONG, LONG>(LONG, LONG)> toPage;
    if (landscape) toPage = [&](LONG sx, LONG sy) { return std::pair<LONG, LONG>{h - sy, sx}; };
    const RECT around = landscape ? RECT{190, h - 190, 270, h - 90} : RECT{90, 190, 190, 270};
    const RECT around2 = landscape ? RECT{190, h - 390, 270, h - 290} : RECT{290, 190, 390, 270};
    EXPECT_EQ(FirstWrongScaledDot(page, around, a, false, toPage), "");
    EXPECT_EQ(FirstWrongScaledDot(page, around2, b, false, toPage), "");
  }
}

// A scaled 1-bit image prints its two palette colours, from an odd source column; red prints
// magenta and yellow from every source depth scaled by 1.5, an 8-bit DIB with a colour table of
// two entries among them (its translation holds all 256 entries, the unused ones black).
TEST_F(ImagePrinting, ScaledImagesPrintTheirColoursFromEveryDepth) {
  constexpr LONG kW = 24, kH = 16;
  const std::vector<RGBQUAD> twoColours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 0, 255, 0}};
  Dib mono = MakeDib(kW, kH, 1, twoColours);
  ASSERT_NE(mono.bits, nullptr);
  auto bit = [](LONG x, LONG y) { return ((x / 3) + y / 2) % 2 == 0; };
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if (bit(x, y)) mono.bits[y * mono.stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  const struct {
    WORD depth;
    BYTE fill;
  } sources[] = {{1, 0xFF}, {4, 0x11}, {8, 1}, {24, 0}, {32, 0}};
  std::vector<Dib> dibs;
  for (const auto& s : sources) {
    Dib d = MakeDib(kW, kH, s.depth, s.depth <= 8 ? twoColours : std::vector<RGBQUAD>{});
    ASSERT_NE(d.bits, nullptr);
    std::memset(d.bits, s.fill, static_cast<size_t>(d.stride) * kH);
    if (s.depth >= 24)
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) d.bits[y * d.stride + x * (s.depth / 8) + 2] = 255;
    dibs.push_back(d);
  }
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) {
    StretchToPage(dc, mono, 100, 400, 2 * (kW - 3), 2 * kH, 3, 0, kW - 3, kH);
    for (size_t i = 0; i < dibs.size(); ++i)
      StretchToPage(dc, dibs[i], 100 + static_cast<LONG>(i) * 60, 100, kW * 3 / 2, kH * 3 / 2, 0, 0, kW, kH);
    // The two-colour 8-bit DIB unscaled too.
    CopyToPage(dc, dibs[2], 100, 200, kW, kH);
  });
  DeleteObject(mono.bitmap);
  EXPECT_EQ(FirstWrongDot(page, RECT{95, 395, 100 + 2 * kW, 400 + 2 * kH + 5}, [&](LONG x, LONG y) {
              const bool inside = x >= 100 && x < 100 + 2 * (kW - 3) && y >= 400 && y < 400 + 2 * kH;
              return !inside ? 0u : bit((x - 100) / 2 + 3, (y - 400) / 2) ? kRedInks : kBlackInks;
            }),
            "");
  for (size_t i = 0; i < dibs.size(); ++i) {
    SCOPED_TRACE(sources[i].depth);
    DeleteObject(dibs[i].bitmap);
    const LONG x0 = 100 + static_cast<LONG>(i) * 60;
    EXPECT_EQ(FirstWrongDot(page, RECT{x0 - 2, 98, x0 + kW * 3 / 2 + 2, 100 + kH * 3 / 2 + 2}, [&](LONG x, LONG y) {
                return x >= x0 && x < x0 + kW * 3 / 2 && y >= 100 && y < 100 + kH * 3 / 2 ? kRedInks : 0u;
              }),
              "");
  }
  EXPECT_EQ(FirstWrongDot(page, RECT{98, 198, 100 + kW + 2, 200 + kH + 2}, [&](LONG x, LONG y) {
              return x >= 100 && x < 100 + kW && y >= 200 && y < 200 + kH ? kRedInks : 0u;
            }),
            "");
}

// A masked blit prints what the engine computes on a bitmap for the same calls: over a black
// square, MaskBlt with a round 1-bit mask copies the source where the mask is 1 and leaves the
// black where it is 0; with the two ROP3s the other way round the inside keeps the black.
TEST_F(ImagePrinting, MaskedBlitPrintsWhatTheEngineComputes) {
  constexpr LONG kW = 50, kH = 40, kX = 200, kY = 230;  // crosses line 256
  Dib dib = MakeDib(kW, kH, 24);
  ASSERT_NE(dib.bits, nullptr);
  FillPattern(dib, kW, kH, 24);
  std::vector<BYTE> maskBits(static_cast<size_t>((kW + 15) / 16) * 2 * kH, 0);
  const LONG maskStride = (kW + 15) / 16 * 2;
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if ((x - 25) * (x - 25) + (y - 20) * (y - 20) < 18 * 18)
        maskBits[static_cast<size_t>(y * maskStride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
  HBITMAP mask = CreateBitmap(kW, kH, 1, 1, maskBits.data());
  ASSERT_NE(mask, nullptr);
  const DWORD rops[] = {MAKEROP4(SRCCOPY, 0x00AA0029), MAKEROP4(0x00AA0029, SRCCOPY)};
  auto draw = [&](HDC dc, LONG x0) {
    for (size_t i = 0; i < 2; ++i) {
      const LONG x = x0 + static_cast<LONG>(i) * 100;
      EXPECT_TRUE(PatBlt(dc, x + 5, kY + 5, kW - 10, kH - 10, BLACKNESS));
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, dib.bitmap);
      EXPECT_TRUE(MaskBlt(dc, x, kY, kW, kH, mem, 0, 0, mask, 0, 0, rops[i]));
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  };
  // The engine's result on a white 24-bit bitmap of the page's top-left.
  Dib engine = MakeDib(kX + 250, kY + kH + 10, 24);
  ASSERT_NE(engine.bits, nullptr);
  std::memset(engine.bits, 0xFF, static_cast<size_t>(engine.stride) * (kY + kH + 10));
  HDC screen = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(screen, engine.bitmap);
  draw(screen, kX);
  SelectObject(screen, old);
  DeleteDC(screen);
  const jobstream::PageImage page = PrintAndDecode([&](HDC dc) { draw(dc, kX); });
  EXPECT_EQ(FirstWrongDot(page, RECT{kX - 5, kY - 5, kX + 100 + kW + 5, kY + kH + 5}, [&](LONG x, LONG y) {
              const BYTE* p = engine.bits + y * engine.stride + x * 3;  // blue, green, red
              if (p[0] == 0 && p[1] == 0 && p[2] == 0) return kBlackInks;
              if (p[0] == 0 && p[1] == 0 && p[2] == 255) return kRedInks;
              return 0u;
            }),
            "");
  DeleteObject(mask);
  DeleteObject(dib.bitmap);
  DeleteObject(engine.bitmap);
}
}  // namespace
