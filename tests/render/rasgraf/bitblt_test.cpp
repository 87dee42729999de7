// The bit-block transfer (MCMD_OP_BITBLT): the band pixels that each source format, the scaling,
// the raster operations and damaged pieces give, with the page's colour and image commands run on
// one band; and pages with images run through the interpreter, checked dot by dot on the decoded
// page.
#include <winplat/root.h>
#include <winplat/sysinfo.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "../raster/rastest.h"
#include "rasgraf/rasgraf.h"
#include "rasgraf_test_util.h"

namespace {

using namespace rastest;

constexpr DWORD kRed = 0x00FF0000;  // 0xRRGGBB, as a fill of the colour gives it
constexpr DWORD kGreen = 0x0000FF00;
constexpr DWORD kBlue = 0x000000FF;
constexpr DWORD kWhite = 0x00FFFFFF;
constexpr BYTE kSrcCopy = 0xCC;
constexpr BYTE kPatCopy = 0xF0;

// ---- Pieces as the driver writes them ------------------------------------------------------------

ImageDescriptor Unscaled(WORD x, WORD y, WORD width, WORD lines, DWORD colour1 = 0, DWORD colour0 = kWhite) {
  ImageDescriptor d{};
  d.wX = x;
  d.wYInBand = y;
  d.wWidth = d.wSrcWidth = width;
  d.wLines = d.wSrcRows = lines;
  d.dwColor1 = colour1;
  d.dwColor0 = colour0;
  d.fScaleX = d.fScaleY = 1.0f;
  return d;
}

ImageDescriptor Scaled(WORD x, WORD y, WORD width, WORD lines, WORD srcWidth, WORD srcRows, float xStep, float yStep,
                       float xStart = 0.0f, float yStart = 0.0f) {
  ImageDescriptor d = Unscaled(x, y, width, lines);
  d.wSrcWidth = srcWidth;
  d.wSrcRows = srcRows;
  d.fScaleX = xStep;
  d.fScaleY = yStep;
  d.fPhaseX = xStart;
  d.fPhaseY = yStart;
  return d;
}

// 24-bit rows: each colour 0xRRGGBB as the driver stores it, blue, green, red.
std::vector<BYTE> Bgr(const std::vector<DWORD>& colours) {
  std::vector<BYTE> bytes;
  for (DWORD c : colours) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
    bytes.push_back(static_cast<BYTE>(c >> 16));
  }
  return bytes;
}

// 0x00RRGGBB -> 0x00BBGGRR, as the driver writes the two colours of a scaled 1-bit piece.
DWORD RedBlueExchanged(DWORD c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

BandCommand RawBitBlt(BYTE format, DWORD offset) {
  struct McmdBitBlt c{MCMD_OP_BITBLT, format, 0, offset};
  return ToBandCommand(c);
}

// ---- One band drawn by the drawing commands ------------------------------------------------------

struct BandDraw {
  WORD width = 0;
  std::vector<DWORD> pixels;
  std::vector<int> results;  // of the image commands, in order
  DWORD At(DWORD x, DWORD y) const { return pixels[y * width + x]; }
};

class BitBltBand : public ::testing::Test {
 protected:
  // Runs the colour, image and rectangle commands of band `band` of the page on a band of width x
  // height pixels (paper, or `before`) with the band mark `mark`. The streams are bound as the page
  // intake binds them, each in a block of its own size, so that reading past a stream is caught.
  BandDraw Draw(const pagerecord::PageBuilder& b, WORD width, WORD height, WORD band = 0,
                const std::vector<DWORD>& before = {}, DWORD watermarkSolid = 0, DWORD mark = 0) {
    const std::vector<BYTE> record = b.Build();
    GDIMETAPAGEHEAD head;
    std::memcpy(&head, record.data(), sizeof head);
    std::vector<BYTE> streams[META_STREAM_COUNT];
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      const auto first = record.begin() + META_PAGE_HEADER_SIZE + head.dwStreamOffset[i];
      streams[i].assign(first, first + head.dwStreamSize[i]);
    }
    BandDraw out;
    out.width = width;
    RasterJob job;
    EXPECT_TRUE(job.opened());
    job.With([&](SorterDC& dc) {
      for (int i = 0; i < META_STREAM_COUNT; ++i)
        dc.streams[i] = RasterStream{streams[i].data(), static_cast<DWORD>(streams[i].size()), META_STREAM_TITLE_SIZE};
      dc.wBandWidth = width;
      dc.wBandHeight = height;
      dc.wCurBandNo = band;
      dc.ras.bPatternIndexBuilt = 0;
      dc.ras.WatermarkSolidFlag = watermarkSolid;
      dc.ras.bRop = mark;
      ASSERT_EQ(BandBufferAlloc(&dc), 1);
      const size_t n = static_cast<size_t>(width) * height;
      for (size_t i = 0; i < n; ++i) dc.ras.lpBandBuf[i] = before.empty() ? RAS_PAPER : before[i];
      // The band's commands: past the band table, band after band up to the band's end.
      const std::vector<BYTE>& meta = streams[META_STREAM_COMMAND];
      unsigned current = 0;
      for (size_t pos = META_STREAM_TITLE_SIZE + 2 + 16u * meta[META_STREAM_TITLE_SIZE + 1];
           pos + 8 <= meta.size() && current <= band; pos += 8) {
        const BYTE* c = &meta[pos];
        if (c[0] == MCMD_OP_BANDEND) ++current;
        else if (current != band) continue;
        else if (c[0] == MCMD_OP_COLOR_ROP) McmdColorRop(&dc, c);
        else if (c[0] == MCMD_OP_BITBLT) out.results.push_back(McmdBitBlt(&dc, c));
        else if (c[0] == MCMD_OP_RECTANGLE) McmdRectangle(&dc, c);
      }
      out.pixels.assign(dc.ras.lpBandBuf, dc.ras.lpBandBuf + n);
      BandBufferRelease(&dc);
      for (int i = 0; i < META_STREAM_COUNT; ++i) dc.streams[i] = RasterStream{};
    });
    return out;
  }

  winplat::FreshRoot root_{true};
};

TEST_F(BitBltBand, EachSourceFormatLandsInTheColourLayoutOfAFill) {
  // A red piece gives the band pixel 0x00FF0000 of a red fill, from every format.
  constexpr DWORD P = RAS_PAPER;
  constexpr DWORD S = 0x00112233, C = 0x00445566;
  struct Case {
    const char* name;
    BYTE format;
    ImageDescriptor d;
    std::vector<BYTE> rows;
    std::vector<DWORD> line;  // band row 1; row 0 stays paper
  };
  const Case cases[] = {
      {"1-bit: colour of set and of clear bits", IMAGE_FORMAT_MONO, Unscaled(0, 1, 8, 1, S, C), {0xA5, 0x00},
       {S, C, S, C, C, S, C, S}},
      {"1-bit red and blue", IMAGE_FORMAT_MONO, Unscaled(0, 1, 8, 1, kRed, kBlue), {0xF0, 0x00},
       {kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue}},
      {"24-bit: blue, green, red bytes", IMAGE_FORMAT_BGR24, Scaled(0, 1, 5, 1, 5, 1, 1, 1),
       Bgr({kRed, kGreen, kBlue, 0x123456, kWhite}), {kRed, kGreen, kBlue, 0x123456, kWhite, P, P, P}},
      {"scaled 1-bit: colours with red and blue exchanged", IMAGE_FORMAT_SCALED_MONO,
       [] {
         ImageDescriptor d = Scaled(0, 1, 8, 1, 8, 1, 1, 1);
         d.dwColor1 = RedBlueExchanged(kRed);
         d.dwColor0 = RedBlueExchanged(0x123456);
         return d;
       }(),
       {0xC3}, {kRed, kRed, 0x123456, 0x123456, 0x123456, 0x123456, kRed, kRed}},
      {"8-bit grey", IMAGE_FORMAT_GREY8, Scaled(2, 1, 4, 1, 4, 1, 1, 1), {0x00, 0x40, 0x80, 0xFF},
       {P, P, 0x000000, 0x404040, 0x808080, kWhite, P, P}},
      // Text: the ink is the clear bits; painted as a mask, keeping the tag of the pixel under it.
      {"text bitmap", IMAGE_FORMAT_TEXT_MONO, Unscaled(0, 1, 8, 1, kRed, kWhite), {0x0F, 0x00},
       {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, P, P, P, P}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, kSrcCopy));
    b.AddImage(0, c.format, c.d, c.rows);
    const BandDraw band = Draw(b, 8, 2);
    EXPECT_EQ(band.results, std::vector<int>{1});
    EXPECT_EQ(std::vector<DWORD>(band.pixels.begin(), band.pixels.begin() + 8), std::vector<DWORD>(8, P));
    EXPECT_EQ(std::vector<DWORD>(band.pixels.begin() + 8, band.pixels.end()), c.line);
  }
}

TEST_F(BitBltBand, RedImagesGiveTheBandPixelOfARedFill) {
  // In a marked band a fill over paper is tagged 0x00, as every image pixel is.
  pagerecord::PageBuilder b(1);
  b.AddCommand(0, Color(kRed, kPatCopy));
  b.AddCommand(0, Rect(0, 1, 0, 8));
  b.AddCommand(0, Color(0, kSrcCopy));
  b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(0, 1, 8, 1, kRed, kBlue), {0xFF, 0x00});
  b.AddImage(0, IMAGE_FORMAT_BGR24, Scaled(0, 2, 8, 1, 8, 1, 1, 1), Bgr(std::vector<DWORD>(8, kRed)));
  ImageDescriptor d = Scaled(0, 3, 8, 1, 8, 1, 1, 1);
  d.dwColor1 = RedBlueExchanged(kRed);
  d.dwColor0 = RedBlueExchanged(kBlue);
  b.AddImage(0, IMAGE_FORMAT_SCALED_MONO, d, {0xFF});
  const BandDraw band = Draw(b, 8, 4, 0, {}, 0, 1);
  EXPECT_EQ(band.results, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(band.pixels, std::vector<DWORD>(32, kRed));
}

TEST_F(BitBltBand, TextBitmapPolarityMaskAndRasterOperation) {
  constexpr DWORD D = 0x01AABBCC, F = 0x112233;
  struct Case {
    const char* name;
    BYTE rop3;
    DWORD colour1;                // +12; +16 is white
    std::vector<DWORD> expected;  // for bits 1 1 1 1 0 0 0 0
  };
  const Case cases[] = {
      {"ink on clear bits keeps the tag", kSrcCopy, F, {D, D, D, D, 0x01112233, 0x01112233, 0x01112233, 0x01112233}},
      {"a top byte in a colour turns the polarity", kSrcCopy, 0x01000000 | F,
       {0x01112233, 0x01112233, 0x01112233, 0x01112233, D, D, D, D}},
      {"XOR through the kernel: foreground on ink, background elsewhere", 0x66,
       F,
       {(kWhite ^ D) & kWhite, (kWhite ^ D) & kWhite, (kWhite ^ D) & kWhite, (kWhite ^ D) & kWhite, (F ^ D) & kWhite,
        (F ^ D) & kWhite, (F ^ D) & kWhite, (F ^ D) & kWhite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, c.rop3));
    b.AddImage(0, IMAGE_FORMAT_TEXT_MONO, Unscaled(0, 0, 8, 1, c.colour1, kWhite), {0xF0, 0x00});
    const BandDraw band = Draw(b, 8, 1, 0, std::vector<DWORD>(8, D));
    EXPECT_EQ(band.results, std::vector<int>{1});
    EXPECT_EQ(band.pixels, c.expected);
  }
}

TEST_F(BitBltBand, TextBitmapOnTheWatermarkLayerGoesToTheWatermarkScreen) {
  // Ink everywhere (all bits clear); the watermark colour is the colour command's value.
  struct Case {
    const char* name;
    WORD band;
    WORD bandLines;
    DWORD solid;
    std::function<bool(DWORD x)> painted;  // on the piece's first line
  };
  const Case cases[] = {
      {"band 0, row 0: dots on columns 0..3 mod 12", 0, 8, 0, [](DWORD x) { return x % 12 < 4; }},
      {"band 1 of 8 rows: page rows 8..10 hold no dots", 1, 8, 0, [](DWORD) { return false; }},
      {"solid watermark", 1, 8, 1, [](DWORD) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(2);
    b.AddCommand(c.band, Color(kBlue, kSrcCopy, COLOR_ROP_FLAG_WATERMARK));
    b.AddImage(c.band, IMAGE_FORMAT_TEXT_MONO, Unscaled(0, 0, 30, 3, kRed, kWhite), std::vector<BYTE>(12, 0x00));
    const BandDraw band = Draw(b, 32, c.bandLines, c.band, {}, c.solid);
    EXPECT_EQ(band.results, std::vector<int>{1});
    for (DWORD x = 0; x < 32; ++x) {
      const bool want = x < 30 && c.painted(x);
      EXPECT_EQ(band.At(x, 0), want ? kBlue : RAS_PAPER) << x;
    }
  }
}

TEST_F(BitBltBand, ScaledPiecesSampleTheNearestSourcePixel) {
  constexpr DWORD P = RAS_PAPER;
  constexpr DWORD A = 0x00A00001, B = 0x00B00002, C = 0x00C00003, D = 0x00D00004;
  const std::vector<BYTE> twoByTwo = Bgr({A, B, C, D});
  std::vector<DWORD> fourByFour;
  for (DWORD i = 0; i < 16; ++i) fourByFour.push_back(0x00100000 * (i + 1) + i);
  const DWORD* s = fourByFour.data();
  struct Case {
    const char* name;
    BYTE format;
    ImageDescriptor d;
    std::vector<BYTE> rows;
    std::vector<DWORD> band;  // 4 x 4
  };
  const Case cases[] = {
      {"steps of 0.5 double the image", IMAGE_FORMAT_BGR24, Scaled(0, 0, 4, 4, 2, 2, 0.5f, 0.5f), twoByTwo,
       {A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}},
      {"steps of 2.0 take every second pixel of every second row", IMAGE_FORMAT_BGR24,
       Scaled(1, 1, 2, 2, 4, 4, 2.0f, 2.0f), Bgr(fourByFour), {P, P, P, P, P, s[0], s[2], P, P, s[8], s[10], P, P, P, P, P}},
      {"x start 1.0 counts as 0.0", IMAGE_FORMAT_BGR24, Scaled(0, 0, 2, 1, 3, 1, 1, 1, 1.0f), Bgr({A, B, C}),
       {A, B, P, P, P, P, P, P, P, P, P, P, P, P, P, P}},
      {"x start 1.5 starts at column 1", IMAGE_FORMAT_BGR24, Scaled(0, 0, 2, 1, 3, 1, 1, 1, 1.5f), Bgr({A, B, C}),
       {B, C, P, P, P, P, P, P, P, P, P, P, P, P, P, P}},
      {"grey: lines past the source lines repeat the last row", IMAGE_FORMAT_GREY8, Scaled(0, 0, 2, 4, 2, 2, 1, 1),
       {0x10, 0x20, 0x30, 0x40},
       {0x101010, 0x202020, P, P, 0x303030, 0x404040, P, P, 0x303030, 0x404040, P, P, 0x303030, 0x404040, P, P}},
      {"scaled 1-bit doubled across, y start 0.5", IMAGE_FORMAT_SCALED_MONO,
       [] {
         ImageDescriptor d = Scaled(0, 0, 4, 2, 8, 2, 0.5f, 1.0f, 0.0f, 0.5f);
         d.dwColor1 = RedBlueExchanged(kRed);
         d.dwColor0 = RedBlueExchanged(kBlue);
         return d;
       }(),
       {0x80, 0x40}, {kRed, kRed, kBlue, kBlue, kBlue, kBlue, kRed, kRed, P, P, P, P, P, P, P, P}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, kSrcCopy));
    b.AddImage(0, c.format, c.d, c.rows);
    const BandDraw band = Draw(b, 4, 4);
    EXPECT_EQ(band.results, std::vector<int>{1});
    EXPECT_EQ(band.pixels, c.band);
  }
}

TEST_F(BitBltBand, SampledColumnsAndRowsStayInsideTheSource) {
  // Each piece is the last bytes of its stream: a sample past the source would read past it.
  constexpr DWORD A = 0x000A0A0A, B = 0x000B0B0B, C = 0x000C0C0C, D = 0x000D0D0D, E = 0x000E0E0E, F = 0x000F0F0F;
  const std::vector<BYTE> rows = Bgr({A, B, C, D, E, F});  // 3 x 2
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    ImageDescriptor d;
    std::vector<DWORD> band;  // 6 x 3
  };
  const Case cases[] = {
      {"columns and rows past the last repeat the last", Scaled(0, 0, 6, 3, 3, 2, 1, 1),
       {A, B, C, C, C, C, D, E, F, F, F, F, D, E, F, F, F, F}},
      {"a negative start holds at the first column and row", Scaled(0, 0, 6, 3, 3, 2, 1, 1, -2.5f, -0.5f),
       {A, A, A, A, B, C, A, A, A, A, B, C, D, D, D, D, E, F}},
      {"a start past the source takes the last column and row", Scaled(0, 0, 6, 3, 3, 2, 1, 1, 1000.0f, 1000.0f),
       {F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F}},
      {"steps past the source: the last column, the row last read",
       Scaled(0, 0, 6, 3, 3, 2, 1000.0f, 1000.0f), {A, C, C, C, C, C, A, C, C, C, C, C, A, C, C, C, C, C}},
      {"steps that are not numbers", Scaled(0, 0, 6, 3, 3, 2, nan, nan), {A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A}},
      {"infinite steps", Scaled(0, 0, 6, 3, 3, 2, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()),
       {A, C, C, C, C, C, A, C, C, C, C, C, A, C, C, C, C, C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, kSrcCopy));
    b.AddImage(0, IMAGE_FORMAT_BGR24, c.d, rows);
    const BandDraw band = Draw(b, 6, 3);
    EXPECT_EQ(band.results, std::vector<int>{1});
    EXPECT_EQ(band.pixels, c.band);
  }

  // Grey and 1-bit sources held the same way; the row after a step past the last source row
  // repeats the row last read.
  pagerecord::PageBuilder grey(1);
  grey.AddCommand(0, Color(0, kSrcCopy));
  grey.AddImage(0, IMAGE_FORMAT_GREY8, Scaled(0, 0, 3, 3, 2, 2, 5.0f, 2.0f), {0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(Draw(grey, 3, 3).pixels, (std::vector<DWORD>{0x101010, 0x202020, 0x202020, 0x101010, 0x202020, 0x202020,
                                                         0x101010, 0x202020, 0x202020}));
  pagerecord::PageBuilder mono(1);
  mono.AddCommand(0, Color(0, kSrcCopy));
  ImageDescriptor d = Scaled(0, 0, 4, 1, 8, 1, 3.0f, 1.0f);
  d.dwColor1 = RedBlueExchanged(kRed);
  d.dwColor0 = RedBlueExchanged(kBlue);
  mono.AddImage(0, IMAGE_FORMAT_SCALED_MONO, d, {0x11});  // columns 0, 3, 6, then 9 -> 7
  EXPECT_EQ(Draw(mono, 4, 1).pixels, (std::vector<DWORD>{kBlue, kRed, kBlue, kRed}));
}

TEST_F(BitBltBand, PiecesAreCutToTheBandAndDamagedPiecesDrawNothing) {
  // A band of 16 x 16 pixels is exactly 1 KB: a write past its last row is caught.
  constexpr WORD kSide = 16;
  struct Case {
    const char* name;
    std::function<void(pagerecord::PageBuilder&)> add;
    int result;
    std::function<DWORD(DWORD x, DWORD y)> expect;
  };
  auto paper = [](DWORD, DWORD) { return RAS_PAPER; };
  // 16 rows of `rowBytes`: row 0 all set, the others clear.
  auto firstRowSet = [](size_t rowBytes) {
    std::vector<BYTE> rows(rowBytes * 16, 0x00);
    std::fill(rows.begin(), rows.begin() + rowBytes, 0xFF);
    return rows;
  };
  const std::vector<BYTE> monoRows = firstRowSet(2);  // 8 pixels a row
  const Case cases[] = {
      {"cut at the right edge; rows keep the uncut length",
       [&](pagerecord::PageBuilder& b) {
         // Rows of 24 pixels (4 bytes, from the uncut width).
         b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(10, 3, 24, 2, kRed, kBlue), firstRowSet(4));
       },
       1,
       [](DWORD x, DWORD y) { return x >= 10 && (y == 3 || y == 4) ? (y == 3 ? kRed : kBlue) : RAS_PAPER; }},
      {"lines past the band's last row are cut off",
       [&](pagerecord::PageBuilder& b) { b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(0, 12, 8, 16, kRed, kBlue), monoRows); },
       1,
       [](DWORD x, DWORD y) { return x < 8 && y >= 12 ? (y == 12 ? kRed : kBlue) : RAS_PAPER; }},
      {"more lines than the band height",
       [&](pagerecord::PageBuilder& b) {
         b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(0, 0, 8, 17, kRed, kBlue), std::vector<BYTE>(4 * 17, 0xFF));
       },
       0, paper},
      {"starting on the row after the band",
       [&](pagerecord::PageBuilder& b) { b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(0, kSide, 8, 1, kRed, kBlue), monoRows); },
       1, paper},
      {"starting right of the band",
       [&](pagerecord::PageBuilder& b) { b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(kSide, 0, 8, 1, kRed, kBlue), monoRows); },
       1, paper},
      {"descriptor past the image data",
       [&](pagerecord::PageBuilder& b) {
         b.AddImage(0, IMAGE_FORMAT_BGR24, Scaled(0, 0, 2, 1, 2, 1, 1, 1), Bgr({kRed, kRed}));
         b.AddCommand(0, RawBitBlt(IMAGE_FORMAT_BGR24, META_STREAM_TITLE_SIZE + 10));
         b.AddCommand(0, RawBitBlt(IMAGE_FORMAT_BGR24, 0xFFFFFFF0));
         b.AddCommand(0, RawBitBlt(IMAGE_FORMAT_BGR24, 3));
       },
       1, [](DWORD x, DWORD y) { return y == 0 && x < 2 ? kRed : RAS_PAPER; }},
      {"source rows past the image data",
       [&](pagerecord::PageBuilder& b) {
         b.AddImage(0, IMAGE_FORMAT_BGR24, Scaled(0, 0, 2, 2, 2, 2, 1, 1), Bgr({kRed, kRed, kRed}));
       },
       1, paper},
      {"unscaled rows past the image data",
       [&](pagerecord::PageBuilder& b) { b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(0, 0, 8, 3, kRed, kBlue), {0xFF, 0xFF}); },
       1, paper},
      {"unknown source format",
       [&](pagerecord::PageBuilder& b) { b.AddImage(0, 6, Unscaled(0, 0, 8, 1, kRed, kBlue), monoRows); }, 0, paper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, kSrcCopy));
    c.add(b);
    const BandDraw band = Draw(b, kSide, kSide);
    ASSERT_FALSE(band.results.empty());
    EXPECT_EQ(band.results[0], c.result);
    for (size_t i = 1; i < band.results.size(); ++i) EXPECT_EQ(band.results[i], 1) << i;
    for (DWORD y = 0; y < kSide; ++y)
      for (DWORD x = 0; x < kSide; ++x) ASSERT_EQ(band.At(x, y), c.expect(x, y)) << x << "," << y;
  }
}

TEST_F(BitBltBand, LinesWiderThanTheWorkBuffer) {
  // 20,000 pixels a line: more than the 16,384 source pixels a work buffer holds.
  constexpr WORD kWide = 20000;
  auto colour = [](DWORD i) { return (i * 2654435761u) & kWhite; };
  std::vector<DWORD> source(kWide);
  for (DWORD i = 0; i < kWide; ++i) source[i] = colour(i);
  std::vector<BYTE> mono((kWide + 15) / 16 * 2);
  for (DWORD i = 0; i < kWide; ++i)
    if (colour(i) & 1) mono[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  const std::vector<DWORD> half(source.begin(), source.begin() + kWide / 2);
  struct Case {
    const char* name;
    BYTE format;
    ImageDescriptor d;
    std::vector<BYTE> rows;
    std::function<DWORD(DWORD x)> expect;  // both lines
  };
  const Case cases[] = {
      {"24-bit", IMAGE_FORMAT_BGR24, Scaled(0, 0, kWide, 2, kWide, 1, 1, 0.5f), Bgr(source),
       [&](DWORD x) { return source[x]; }},
      {"24-bit doubled across", IMAGE_FORMAT_BGR24, Scaled(0, 0, kWide, 2, kWide / 2, 1, 0.5f, 0.5f), Bgr(half),
       [&](DWORD x) { return source[x / 2]; }},
      {"1-bit", IMAGE_FORMAT_MONO,
       Unscaled(0, 0, kWide, 2, kRed, kBlue),
       [&] {
         std::vector<BYTE> two(mono);
         two.insert(two.end(), mono.begin(), mono.end());
         return two;
       }(),
       [&](DWORD x) { return colour(x) & 1 ? kRed : kBlue; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b(1);
    b.AddCommand(0, Color(0, kSrcCopy));
    b.AddImage(0, c.format, c.d, c.rows);
    const BandDraw band = Draw(b, kWide, 2);
    EXPECT_EQ(band.results, std::vector<int>{1});
    for (DWORD y = 0; y < 2; ++y)
      for (DWORD x = 0; x < kWide; ++x) ASSERT_EQ(band.At(x, y), c.expect(x)) << x << "," << y;
  }
}

// The result of a ROP3 code on one pixel, bit by bit from the code's definition: bit 4p + 2s + d
// of the code, p, s and d being the bits of brush, source and destination.
DWORD Ternary(BYTE code, DWORD p, DWORD s, DWORD d) {
  if (code == 0xAA) return d;
  if (code == 0xFF) return RAS_PAPER;
  DWORD r = 0;
  for (int bit = 0; bit < 24; ++bit) {
    const unsigned index = ((p >> bit) & 1) * 4 + ((s >> bit) & 1) * 2 + ((d >> bit) & 1);
    r |= static_cast<DWORD>((code >> index) & 1) << bit;
  }
  return r;
}

TEST_F(BitBltBand, RasterOperationsCombineSourceBrushAndBand) {
  // Band 1 of 8 rows: the pattern is phased by page row (8 + y) and by band column.
  constexpr WORD kBandWidth = 24, kLines = 8, kBand = 1;
  constexpr DWORD kX = 3, kY = 1, kW = 19, kH = 6;
  std::mt19937 random(8);
  auto any = [&] { return static_cast<DWORD>(random()); };
  std::vector<DWORD> source(kW * kH), before(kBandWidth * kLines);
  for (DWORD& v : source) v = any() & kWhite;
  for (DWORD& v : before) v = any();
  // A pattern of 3 x 2 source pixels: 12 x 8 pixels once blown up.
  const PatternEntry head{any() & kWhite, any() & kWhite, 3, 2, 1, 1};
  const std::vector<BYTE> bits = {0xA0, 0x60};
  auto patternPixel = [&](DWORD column, DWORD pageRow) {
    const DWORD c = (column % 12) / 4, r = (pageRow % 8) / 4;
    return (bits[r] & (0x80 >> c)) ? head.dwColorA : head.dwColorB;
  };
  const DWORD solid = 0x0A5C3E91;  // top byte above 9: a solid colour
  for (BYTE code : {0xCA, 0xB8, 0xE2, 0x5A, 0x96, 0x1E, 0x6A, 0xCC, 0xF0, 0x00, 0xFF, 0xAA, 0x55, 0xC0}) {
    for (bool pattern : {false, true}) {
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{code} << (pattern ? " pattern" : " solid"));
      pagerecord::PageBuilder b(2);
      const DWORD number = b.AddPattern(head, bits);
      b.AddCommand(kBand, Color(pattern ? MakePatternReference(3, number) : solid, code));
      b.AddImage(kBand, IMAGE_FORMAT_BGR24, Scaled(kX, kY, kW, kH, kW, kH, 1, 1), Bgr(source));
      const BandDraw band = Draw(b, kBandWidth, kLines, kBand, before);
      EXPECT_EQ(band.results, std::vector<int>{1});
      for (DWORD y = 0; y < kLines; ++y) {
        for (DWORD x = 0; x < kBandWidth; ++x) {
          const DWORD d = before[y * kBandWidth + x];
          DWORD want = d;
          if (x >= kX && x < kX + kW && y >= kY && y < kY + kH) {
            const DWORD p = pattern ? patternPixel(x, kBand * kLines + y) : solid;
            want = Ternary(code, p, source[(y - kY) * kW + (x - kX)], d);
          }
          ASSERT_EQ(band.At(x, y), want) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(BitBltBand, PatternBrushWithoutPixelsDrawsNothingWhereTheCodeReadsIt) {
  // The brush refers to pattern record 5 of a page that has one: there is no pattern to draw.
  struct Case {
    BYTE code;
    bool drawn;
  };
  for (const Case c : {Case{kPatCopy, false}, Case{0xCA, false}, Case{0x5A, false}, Case{kSrcCopy, true}}) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.code});
    pagerecord::PageBuilder b(1);
    b.AddPattern(PatternEntry{kRed, kBlue, 1, 1, 1, 1}, {0x80});
    b.AddCommand(0, Color(MakePatternReference(2, 5), c.code));
    b.AddImage(0, IMAGE_FORMAT_BGR24, Scaled(0, 0, 2, 1, 2, 1, 1, 1), Bgr({kGreen, kGreen}));
    const BandDraw band = Draw(b, 4, 1);
    EXPECT_EQ(band.results, std::vector<int>{1});
    EXPECT_EQ(band.pixels, (std::vector<DWORD>{c.drawn ? kGreen : RAS_PAPER, c.drawn ? kGreen : RAS_PAPER, RAS_PAPER,
                                               RAS_PAPER}));
  }
}

// ---- Pages through the interpreter --------------------------------------------------------------

constexpr WORD kWidth = 256;  // a multiple of 128: the band is as wide as the page
constexpr WORD kBandLines = 16;
constexpr WORD kBands = 5;
constexpr int kHeight = kBands * kBandLines;

using rasgraftest::Ink;

// Runs one page through a job (on band workers when `threads` is set) and decodes it.
bool Render(const pagerecord::PageBuilder& b, DWORD threads, jobstream::PageImage* page, std::string* error) {
  RasterJob job({}, [&](SorterDC& dc) { dc.cfg.dwOpenMultiThread = threads; });
  if (!job.opened()) return *error = "the job did not open", false;
  if (!job.Page(b.Build())) return *error = "the page was refused", false;
  job.End();
  std::vector<jobstream::PageImage> pages;
  if (!DecodeJob(job.stream(), &pages, error)) return false;
  if (pages.size() != 1) return *error = "not one page", false;
  *page = pages[0];
  return true;
}

std::string Compare(const jobstream::PageImage& page, const std::function<Ink(int x, int y)>& expect) {
  return rasgraftest::ComparePage(page, kWidth, kHeight, expect);
}

// An image of src x srcLines colours (0xRRGGBB) drawn as width x height page pixels at (x, y), as
// the driver records it: one 24-bit piece per band, each with the source rows it samples and the
// phase of its first line.
void AddStretched(pagerecord::PageBuilder& b, const std::vector<DWORD>& src, WORD srcWidth, WORD srcLines, int x, int y,
                  int width, int height) {
  const float sx = static_cast<float>(srcWidth) / width, sy = static_cast<float>(srcLines) / height;
  for (int top = y; top < y + height;) {
    const int band = top / kBandLines;
    const int bottom = std::min((band + 1) * kBandLines, y + height);
    const int j0 = static_cast<int>(static_cast<float>(top - y) * sy);
    const int j1 = static_cast<int>(std::floor(static_cast<float>(bottom - 1 - y) * sy)) + 1;
    const float py = static_cast<float>(top - y) * sy - static_cast<float>(j0);
    const std::vector<DWORD> rows(src.begin() + j0 * srcWidth, src.begin() + j1 * srcWidth);
    b.AddCommand(static_cast<unsigned>(band), Color(0, kSrcCopy));
    b.AddImage(static_cast<unsigned>(band), IMAGE_FORMAT_BGR24,
               Scaled(static_cast<WORD>(x), static_cast<WORD>(top % kBandLines), static_cast<WORD>(width),
                      static_cast<WORD>(bottom - top), srcWidth, static_cast<WORD>(j1 - j0), sx, sy, 0.0f, py),
               Bgr(rows));
    top = bottom;
  }
}

// A 1-bit image (format 1) of width x height at (x, y), one piece per band: row r of the image is
// set at column r mod width only, drawn red on blue.
void AddMonoDiagonal(pagerecord::PageBuilder& b, int x, int y, int width, int height) {
  const int rowBytes = (width + 15) / 16 * 2;
  for (int top = y; top < y + height;) {
    const int band = top / kBandLines;
    const int bottom = std::min((band + 1) * kBandLines, y + height);
    std::vector<BYTE> rows(static_cast<size_t>(rowBytes) * (bottom - top), 0);
    for (int r = top; r < bottom; ++r) {
      const int c = (r - y) % width;
      rows[(r - top) * rowBytes + c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
    }
    b.AddCommand(static_cast<unsigned>(band), Color(0, kSrcCopy));
    b.AddImage(static_cast<unsigned>(band), IMAGE_FORMAT_MONO,
               Unscaled(static_cast<WORD>(x), static_cast<WORD>(top % kBandLines), static_cast<WORD>(width),
                        static_cast<WORD>(bottom - top), kRed, kBlue),
               rows);
    top = bottom;
  }
}

class BitBltPage : public ::testing::Test {
 protected:
  void SetUp() override { winplat::set_processor_count(kBands); }
  void TearDown() override { winplat::set_processor_count(0); }
  winplat::FreshRoot root_{true};
};

TEST_F(BitBltPage, RedAndBluePrintAlikeFromEverySourceFormat) {
  // One format a band, each red on the left half of the piece and blue on the right half (text:
  // red ink on white).
  pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
  std::vector<DWORD> bgr;
  for (int i = 0; i < 32; ++i) bgr.push_back(i < 16 ? kRed : kBlue);
  std::vector<BYTE> mono16(4 * 8);      // rows of 32 pixels (4 bytes), left half set
  std::vector<BYTE> scaled8(4 * 8);     // rows of 32 pixels (4 bytes), left half set
  for (int r = 0; r < 8; ++r) mono16[r * 4] = mono16[r * 4 + 1] = scaled8[r * 4] = scaled8[r * 4 + 1] = 0xFF;
  std::vector<BYTE> text(4 * 8, 0xFF);  // ink (clear bits) on the left half
  for (int r = 0; r < 8; ++r) text[r * 4] = text[r * 4 + 1] = 0x00;
  for (unsigned band = 0; band < kBands; ++band) b.AddCommand(band, Color(0, kSrcCopy));
  b.AddImage(0, IMAGE_FORMAT_MONO, Unscaled(40, 4, 32, 8, kRed, kBlue), mono16);
  b.AddImage(1, IMAGE_FORMAT_TEXT_MONO, Unscaled(40, 4, 32, 8, kRed, kWhite), text);
  std::vector<DWORD> rows;
  for (int r = 0; r < 8; ++r) rows.insert(rows.end(), bgr.begin(), bgr.end());
  b.AddImage(2, IMAGE_FORMAT_BGR24, Scaled(40, 4, 32, 8, 32, 8, 1, 1), Bgr(rows));
  ImageDescriptor d = Scaled(40, 4, 32, 8, 32, 8, 1, 1);
  d.dwColor1 = RedBlueExchanged(kRed);
  d.dwColor0 = RedBlueExchanged(kBlue);
  b.AddImage(3, IMAGE_FORMAT_SCALED_MONO, d, scaled8);
  // Scaled down: 64 x 16 source pixels onto 32 x 8.
  std::vector<DWORD> big;
  for (int r = 0; r < 16; ++r)
    for (int i = 0; i < 64; ++i) big.push_back(i < 32 ? kRed : kBlue);
  b.AddImage(4, IMAGE_FORMAT_BGR24, Scaled(40, 4, 32, 8, 64, 16, 2.0f, 2.0f), Bgr(big));

  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads ? "band workers" : "calling thread");
    jobstream::PageImage page;
    std::string error;
    ASSERT_TRUE(Render(b, threads, &page, &error)) << error;
    EXPECT_EQ(Compare(page,
                      [](int x, int y) {
                        const int row = y % kBandLines, band = y / kBandLines;
                        if (x < 40 || x >= 72 || row < 4 || row >= 12) return Ink::Paper;
                        if (x < 56) return Ink::Red;
                        return band == 1 ? Ink::Paper : Ink::Blue;
                      }),
              "");
  }
}

TEST_F(BitBltPage, ImagesAcrossBandSeamsComeOutWhole) {
  // A 24-bit image stretched twice down and a 1-bit image, both crossing three band seams: each
  // band draws its piece, and every page row shows the image row it should, once.
  pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
  constexpr int kSrcW = 24, kSrcH = 30, kTop = 10;  // page rows 10..69
  std::vector<DWORD> src(kSrcW * kSrcH);
  for (int r = 0; r < kSrcH; ++r)
    for (int c = 0; c < kSrcW; ++c) src[r * kSrcW + c] = c == r % kSrcW ? kRed : kBlue;
  AddStretched(b, src, kSrcW, kSrcH, 20, kTop, kSrcW, 2 * kSrcH);
  AddMonoDiagonal(b, 100, 7, 20, 62);  // page rows 7..68

  for (DWORD threads : {0u, 1u}) {
    SCOPED_TRACE(threads ? "band workers" : "calling thread");
    jobstream::PageImage page;
    std::string error;
    ASSERT_TRUE(Render(b, threads, &page, &error)) << error;
    EXPECT_EQ(Compare(page,
                      [](int x, int y) {
                        if (x >= 20 && x < 20 + kSrcW && y >= kTop && y < kTop + 2 * kSrcH)
                          return x - 20 == ((y - kTop) / 2) % kSrcW ? Ink::Red : Ink::Blue;
                        if (x >= 100 && x < 120 && y >= 7 && y < 69) return x - 100 == (y - 7) % 20 ? Ink::Red : Ink::Blue;
                        return Ink::Paper;
                      }),
              "");
  }
}

TEST_F(BitBltPage, DamagedPieceEndsThePageOrIsPassedOver) {
  // Band 1 holds the damaged piece; band 0 and band 3 hold a good one each.
  struct Case {
    const char* name;
    ImageDescriptor damaged;
    bool restBlank;  // the piece fails the command: bands 1 on are written blank
    bool cut;        // the piece is drawn down to the band's last row
  };
  const Case cases[] = {
      {"more lines than the band height", Scaled(0, 0, 8, kBandLines + 1, 8, 1, 1, 1), true, false},
      {"starting on the row after the band", Scaled(0, kBandLines, 8, 1, 8, 1, 1, 1), false, false},
      {"lines running past the band's last row", Scaled(0, 10, 8, 10, 8, 1, 1, 1), false, true},
      {"more source rows than the image data holds", Scaled(0, 0, 8, 1, 8, 200, 1, 1), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pagerecord::PageBuilder b = MakeBuilder(kBands, kWidth, kHeight);
    const std::vector<DWORD> red(8, kRed);
    for (unsigned band : {0u, 1u, 3u}) b.AddCommand(band, Color(0, kSrcCopy));
    b.AddImage(0, IMAGE_FORMAT_BGR24, Scaled(0, 0, 8, 1, 8, 1, 1, 1), Bgr(red));
    b.AddImage(1, IMAGE_FORMAT_BGR24, c.damaged, Bgr(red));
    b.AddImage(3, IMAGE_FORMAT_BGR24, Scaled(0, 0, 8, 1, 8, 1, 1, 1), Bgr(red));
    jobstream::PageImage page;
    std::string error;
    ASSERT_TRUE(Render(b, 0, &page, &error)) << error;
    EXPECT_EQ(Compare(page,
                      [&](int x, int y) {
                        if (x >= 8) return Ink::Paper;
                        if (y == 0) return Ink::Red;
                        if (y == 3 * kBandLines) return c.restBlank ? Ink::Paper : Ink::Red;
                        if (c.cut && y >= kBandLines + 10 && y < 2 * kBandLines) return Ink::Red;
                        return Ink::Paper;
                      }),
              "");
  }
}

}  // namespace
