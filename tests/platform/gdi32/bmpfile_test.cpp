// BMP files into bitmaps (each depth, each header kind) and damaged ones refused; bitmaps saved
// as PNG and read back by libpng.
#include <windows.h>
#include <winplat/gdi.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bitmap_util.h"
#include "bitmappng.h"

namespace {

// The value is copied in the host's byte order, which is little-endian on Windows as the BMP
// format wants. memcpy is used because header fields behind the 14-byte file header are not 4-byte
// aligned in the file. There is no bounds check: the field must lie wholly inside b, so a test
// that shrinks b has to do its Put calls before the shrink or stay within the new size.
void Put16(std::vector<BYTE>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A BMP file written byte by byte from the format's description: file header, info header of
// header_size bytes, colour table (grey ramp), bits whose pixel (x, y) is (x * 7 + y * 3) masked
// to the depth.
std::vector<BYTE> MakeBmp(int w, int h, int bpp, uint32_t header_size = 40, DWORD compression = BI_RGB) {
  // A 12-byte header has 16-bit width and height and 3-byte colour table entries. The other header
  // sizes used here share the 40-byte layout at their start and take 4-byte entries.
  const bool core = header_size == 12;
  const int entries = bpp <= 8 ? 1 << bpp : 0;
  // Masks count as part of the table area only behind a 40-byte header. For 16 bits with
  // BI_BITFIELDS the bits then start at 14 + 40 + 12 = 66, while a 124-byte header holds the masks
  // itself and the bits start at 14 + 124 = 138.
  const size_t table = static_cast<size_t>(entries) * (core ? 3 : 4) + (compression == BI_BITFIELDS && header_size == 40 ? 12 : 0);
  // Rows are rounded up to whole DWORDs: 9 pixels of 24 bits are 216 bits, so 7 DWORDs or 28
  // bytes, of which 27 carry pixels.
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t off = 14 + header_size + table;
  // Everything starts as zero, so header fields not written below (the image size and the count of
  // colours used, for instance) and the row padding read as 0.
  std::vector<BYTE> b(off + stride * static_cast<size_t>(h < 0 ? -h : h), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(off));
  Put32(b, 14, header_size);
  if (core) {
    // These fields are 16 bits wide, so a negative height does not survive here; the 12-byte cases
    // pass a positive one.
    Put16(b, 18, static_cast<uint16_t>(w));
    Put16(b, 20, static_cast<uint16_t>(h));
    Put16(b, 22, 1);
    Put16(b, 24, static_cast<uint16_t>(bpp));
  } else {
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint16_t>(bpp));
    Put32(b, 30, compression);
  }
  size_t at = 14 + header_size;
  if (compression == BI_BITFIELDS) {
    // Both branches give file offset 54. What differs is the owner of the bytes: behind a 40-byte
    // header the masks push the colour table back by 12, in a larger header they are fields and
    // the table position stays put.
    const size_t masks = header_size >= 52 ? 14 + 40 : at;
    Put32(b, masks, 0xF800), Put32(b, masks + 4, 0x07E0), Put32(b, masks + 8, 0x001F);
    if (header_size == 40) at += 12;
  }
  // The ramp spans 0 to 255 at each depth: two entries give 0 and 255, sixteen give steps of 17,
  // and 256 make the index equal to the grey. The divisor is at least 1 because the smallest table
  // has two entries.
  for (int i = 0; i < entries; ++i) {
    const BYTE g = static_cast<BYTE>(i * 255 / (entries - 1));
    b[at] = b[at + 1] = b[at + 2] = g;
    at += core ? 3 : 4;
  }
  // Here y counts rows in file order, so with a positive height y = 0 is the picture's bottom row.
  // At 4 bits, pixel (8, 4) is 56 + 12 = 68, masked to 4.
  for (int y = 0; y < (h < 0 ? -h : h); ++y)
    for (int x = 0; x < w; ++x)
      bmtest::WriteRaw(b.data() + off + stride * static_cast<size_t>(y), x, bpp,
                       static_cast<uint32_t>(x * 7 + y * 3) & bmtest::Mask(bpp));
  return b;
}

// A run-length coded BMP (BI_RLE8 or BI_RLE4, grey-ramp table) of w x h pixels around the coded
// bytes given; biSizeImage holds their count.
std::vector<BYTE> MakeRleBmp(int w, int h, DWORD compression, const std::vector<BYTE>& coded) {
  // MakeBmp is called for an uncompressed file, and only its headers and colour table are kept:
  // the resize drops the plain bits, and the coded bytes take their place. The bits offset stays
  // right because the table keeps its size, 14 + 40 + 1024 = 1078 for RLE8.
  std::vector<BYTE> b = MakeBmp(w, h, compression == BI_RLE8 ? 8 : 4);
  const int entries = compression == BI_RLE8 ? 256 : 16;
  b.resize(14 + 40 + static_cast<size_t>(entries) * 4);
  b.insert(b.end(), coded.begin(), coded.end());
  // File size, compression and coded size are written last, as MakeBmp filled in the values of the
  // uncompressed file.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 30, compression);
  Put32(b, 34, static_cast<uint32_t>(coded.size()));
  return b;
}

// An RLE8 stream of a 6 x 3 picture using every code: a run, absolute pixels (odd count, padded),
// end of line, a move, and the end of the bitmap.
const std::vector<BYTE> kRle8 = {3, 7,  0, 3, 1, 2, 3, 0,  0, 0,   // row 0: 7 7 7 1 2 3
                                 0, 2, 2, 1,                       // move 2 right, 1 up
                                 2, 9,  0, 0,                      // row 2: _ _ 9 9 _ _
                                 0, 1};
// The same for RLE4: runs alternate their two nibbles; absolute pixels come two to a byte.
const std::vector<BYTE> kRle4 = {5, 0x12, 0, 0,                    // row 0: 1 2 1 2 1 _
                                 0, 3, 0xAB, 0xC0, 2, 0xFF, 0, 0,  // row 1: A B C F F _
                                 0, 1};

}  // namespace

// The decoded rows against the pictures the streams describe (skipped pixels are index 0).
TEST(BmpFiles, RunLengthCodedFilesDecode) {
  // In the RLE8 stream the move comes after an end of line, so it starts at column 0 of row 1 and
  // lands on column 2 of row 2. Row 1 is thus never written and must come out as zeros.
  const struct {
    DWORD compression;
    const std::vector<BYTE>* coded;
    int height;
    std::vector<std::vector<int>> rows;  // bottom row first, as coded
  } cases[] = {
      {BI_RLE8, &kRle8, 3, {{7, 7, 7, 1, 2, 3}, {0, 0, 0, 0, 0, 0}, {0, 0, 9, 9, 0, 0}}},
      {BI_RLE4, &kRle4, 2, {{1, 2, 1, 2, 1, 0}, {10, 11, 12, 15, 15, 0}}},
  };
  for (const auto& c : cases) {
    const int bpp = c.compression == BI_RLE8 ? 8 : 4;
    const std::vector<BYTE> file = MakeRleBmp(6, c.height, c.compression, *c.coded);
    HBITMAP bm = winplat::bitmap_from_bmp(file.data(), file.size(), true);
    ASSERT_NE(bm, nullptr) << bpp << " error " << GetLastError();
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, bpp);
    // The loaded section holds plain pixels, not the coded stream, which is why the loop below can
    // read it by stride.
    EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    const BYTE* bits = static_cast<const BYTE*>(ds.dsBm.bmBits);
    // Memory row y is compared with rows[y] without flipping, since both run from the bottom up.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(bmtest::ReadRaw(bits + static_cast<size_t>(y) * ds.dsBm.bmWidthBytes, x, bpp),
                  static_cast<uint32_t>(c.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]))
            << bpp << ": " << x << "," << y;
    // Bottom-up: the first coded row is the picture's last.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // The index is turned into its ramp colour: index 7 at 8 bits is grey 7, index 1 at 4 bits is
    // 1 * 255 / 15 = 17.
    const BYTE grey = static_cast<BYTE>(c.rows[0][0] * 255 / ((1 << bpp) - 1));
    EXPECT_EQ(GetPixel(dc, 0, c.height - 1), RGB(grey, grey, grey));
    // The bitmap must leave the DC before DeleteObject, which fails for a bitmap still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
}

// Each case builds a 9 x 5 picture, so rows at 1, 4, 8, 16 and 24 bits all need padding. The
// height's sign sets only the row order; the bitmap reports 5 either way.
TEST(BmpFiles, WellFormedFilesOfEveryDepthLoad) {
  struct Case {
    int bpp;
    int height;
    uint32_t header;
    DWORD compression;
  } cases[] = {
      {1, 5, 40, BI_RGB},  {4, 5, 40, BI_RGB},  {8, -5, 40, BI_RGB},        {16, 5, 40, BI_RGB},
      {16, 5, 40, BI_BITFIELDS}, {16, -5, 124, BI_BITFIELDS}, {24, 5, 40, BI_RGB}, {24, 5, 12, BI_RGB},
      {8, 5, 12, BI_RGB},  {32, 5, 108, BI_RGB},
  };
  for (const auto& c : cases) {
    const std::vector<BYTE> file = MakeBmp(9, c.height, c.bpp, c.header, c.compression);
    HBITMAP bm = winplat::bitmap_from_bmp(file.data(), file.size(), true);
    ASSERT_NE(bm, nullptr) << c.bpp << "/" << c.header << " error " << GetLastError();
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 9);
    EXPECT_EQ(ds.dsBm.bmHeight, 5);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp);
    // The bits are the file's, row for row.
    const size_t stride = ((9 * c.bpp + 31) / 32) * 4;
    // The offset is counted back from the end of the file, which spares working out the header,
    // mask and table sizes for each case.
    const size_t off = file.size() - stride * 5;
    EXPECT_EQ(std::memcmp(ds.dsBm.bmBits, file.data() + off, stride * 5), 0) << c.bpp << "/" << c.header;
    if (c.bpp == 8) {
      // A grey-ramp table: value v is grey v.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bm);
      const int file_row = c.height < 0 ? 2 : 5 - 1 - 2;  // picture row 2
      // For column 4 of row 2 this is 4 * 7 + 2 * 3 = 34, and the ramp turns index 34 into RGB(34,
      // 34, 34).
      const BYTE v = static_cast<BYTE>((4 * 7 + file_row * 3) & 0xFF);
      EXPECT_EQ(GetPixel(dc, 4, 2), RGB(v, v, v)) << c.header;
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    DeleteObject(bm);
  }
}

// Each case spoils one thing in a file that otherwise loads, so the error can be put down to that
// thing. The good file has 12-byte rows, its table at 54 to 1077 and its bits from 1078, 1138
// bytes in all; offset 60 therefore falls inside the table. In the wrapping case a row takes
// 0x40000000 bytes, and 0x40 such rows make 0x1000000000, which is 0 in 32 bits.
TEST(BmpFiles, DamagedFilesAreRefusedWithAnError) {
  const std::vector<BYTE> good = MakeBmp(9, 5, 8);
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
    DWORD error;
  } cases[] = {
      {"not BM", [](std::vector<BYTE>& b) { b[0] = 'X'; }, ERROR_INVALID_DATA},
      {"shorter than a file header", [](std::vector<BYTE>& b) { b.resize(10); }, ERROR_INVALID_DATA},
      {"header cut off", [](std::vector<BYTE>& b) { b.resize(30); }, ERROR_INVALID_DATA},
      {"unknown header size", [](std::vector<BYTE>& b) { Put32(b, 14, 41); }, ERROR_INVALID_DATA},
      {"header size past the file", [](std::vector<BYTE>& b) { Put32(b, 14, 124); b.resize(100); }, ERROR_INVALID_DATA},
      {"bits cut short", [](std::vector<BYTE>& b) { b.pop_back(); }, ERROR_INVALID_DATA},
      {"bits offset past the file", [](std::vector<BYTE>& b) { Put32(b, 10, 0xFFFFFFF0); }, ERROR_INVALID_DATA},
      {"bits offset inside the table", [](std::vector<BYTE>& b) { Put32(b, 10, 60); }, ERROR_INVALID_DATA},
      {"bit count 7", [](std::vector<BYTE>& b) { Put16(b, 28, 7); }, ERROR_INVALID_DATA},
      {"bit count 0", [](std::vector<BYTE>& b) { Put16(b, 28, 0); }, ERROR_INVALID_DATA},
      {"two planes", [](std::vector<BYTE>& b) { Put16(b, 26, 2); }, ERROR_INVALID_DATA},
      {"zero width", [](std::vector<BYTE>& b) { Put32(b, 18, 0); }, ERROR_INVALID_DATA},
      {"negative width", [](std::vector<BYTE>& b) { Put32(b, 18, 0xFFFFFFF7); }, ERROR_INVALID_DATA},
      {"height INT_MIN", [](std::vector<BYTE>& b) { Put32(b, 22, 0x80000000); }, ERROR_INVALID_DATA},
      {"more colours than the depth holds", [](std::vector<BYTE>& b) { Put32(b, 46, 257); }, ERROR_INVALID_DATA},
      {"colour table past the file", [](std::vector<BYTE>& b) { b.resize(14 + 40 + 100); }, ERROR_INVALID_DATA},
      {"rows wrap 32 bits", [](std::vector<BYTE>& b) { Put32(b, 18, 0x40000000), Put32(b, 22, 0x40); },
       ERROR_NOT_ENOUGH_MEMORY},
      {"bitfields on 8 bits", [](std::vector<BYTE>& b) { Put32(b, 30, BI_BITFIELDS); }, ERROR_INVALID_DATA},
      {"unknown compression", [](std::vector<BYTE>& b) { Put32(b, 30, 77); }, ERROR_INVALID_DATA},
      {"JPEG inside (BI_JPEG)", [](std::vector<BYTE>& b) { Put32(b, 30, 4); }, ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    // Each case damages a fresh copy, so damage does not add up. Shrinking a vector keeps its old
    // allocation, hence the second copy below.
    std::vector<BYTE> file = good;
    c.damage(file);
    // The damaged bytes live in a buffer of exactly their size: a read past it is caught.
    std::vector<BYTE> exact(file.begin(), file.end());
    // Clearing the error first keeps a code left by an earlier case from passing for this one's.
    SetLastError(0);
    EXPECT_EQ(winplat::bitmap_from_bmp(exact.data(), exact.size(), true), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Run-length coded streams that leave the bitmap or their data, or break the format's rules.
  struct RleCase {
    // The pictures are 6 pixels wide, so a run of 7 crosses the edge. Three end-of-line codes step
    // past the last of 3 rows, leaving a following run with no row to go to. Five absolute RLE4
    // pixels need three bytes, and only two follow.
    const char* what;
    DWORD compression;
    std::vector<BYTE> coded;
    int height;
  } rle_cases[] = {
      {"run past the row's end", BI_RLE8, {7, 1, 0, 1}, 3},
      {"run after the last row", BI_RLE8, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}, 3},
      {"end of line past the last row", BI_RLE8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3},
      {"move past the right edge", BI_RLE8, {0, 2, 7, 0, 0, 1}, 3},
      {"move past the top", BI_RLE8, {0, 2, 0, 4, 0, 1}, 3},
      {"move cut off", BI_RLE8, {0, 2, 1}, 3},
      {"absolute pixels past the row's end", BI_RLE8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}, 3},
      {"absolute pixels past the data", BI_RLE8, {0, 5, 1, 2}, 3},
      {"absolute padding past the data", BI_RLE8, {0, 3, 1, 2, 3}, 3},
      {"no end of bitmap", BI_RLE8, {3, 7, 0, 0}, 3},
      {"odd byte at the end", BI_RLE8, {3, 7, 0}, 3},
      {"RLE4 run past the row's end", BI_RLE4, {7, 0x12, 0, 1}, 2},
      {"RLE4 absolute nibbles past the data", BI_RLE4, {0, 5, 0x12, 0x34}, 2},
      {"empty stream", BI_RLE4, {}, 2},
  };
  // MakeRleBmp sets the coded size to the bytes given, so the end of the stream is also the end of
  // the file, and reading on would leave the buffer.
  for (const auto& c : rle_cases) {
    const std::vector<BYTE> file = MakeRleBmp(6, c.height, c.compression, c.coded);
    std::vector<BYTE> exact(file.begin(), file.end());
    SetLastError(0);
    EXPECT_EQ(winplat::bitmap_from_bmp(exact.data(), exact.size(), true), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
  }
  // The header's own rules: RLE8 at 8 bits and RLE4 at 4, bottom-up, coded size within the file.
  const std::function<void(std::vector<BYTE>&)> header_damage[] = {
      [](std::vector<BYTE>& b) { Put16(b, 28, 4); },
      [](std::vector<BYTE>& b) { Put32(b, 22, static_cast<uint32_t>(-3)); },
      [](std::vector<BYTE>& b) { Put32(b, 34, static_cast<uint32_t>(kRle8.size() + 1)); },
      [](std::vector<BYTE>& b) { Put32(b, 34, 0xFFFFFFFF); },
  };
  // kRle8 has 20 bytes, so a stated size of 21 is one past the file. With 0xFFFFFFFF, adding the
  // offset 1078 in 32 bits would wrap to 1077 and look as if it fitted.
  for (const auto& damage : header_damage) {
    std::vector<BYTE> file = MakeRleBmp(6, 3, BI_RLE8, kRle8);
    damage(file);
    SetLastError(0);
    EXPECT_EQ(winplat::bitmap_from_bmp(file.data(), file.size(), true), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }

  // The same checks hold for a packed DIB (a bitmap resource): its bits must follow in full.
  std::vector<BYTE> packed(good.begin() + 14, good.end() - 1);
  // Dropping the 14-byte file header leaves a packed DIB, and the false argument tells the loader
  // so. This one is a single byte short; the full copy below must load, which ties the refusal to
  // that byte.
  EXPECT_EQ(winplat::bitmap_from_bmp(packed.data(), packed.size(), false), nullptr);
  packed.assign(good.begin() + 14, good.end());
  HBITMAP ok = winplat::bitmap_from_bmp(packed.data(), packed.size(), false);
  EXPECT_NE(ok, nullptr);
  DeleteObject(ok);
}

// The 9 x 5 file is asked for at 18 x 10, so the result shows that the requested size wins over
// the file's while the depth stays 24.
TEST(BmpFiles, LoadImageReadsAFileAndSizesIt) {
  const std::vector<BYTE> file = MakeBmp(9, 5, 24);
  char16_t dir[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
  // GetTempPathW ends its path with a backslash, so the name is appended directly.
  const std::u16string path = std::u16string(dir) + u"loadimage_test.bmp";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &written, nullptr));
  // The handle was opened with no sharing, so it has to be closed before LoadImageW can open the
  // file.
  CloseHandle(f);
  HANDLE h = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 18, 10, LR_LOADFROMFILE);
  ASSERT_NE(h, nullptr) << GetLastError();
  BITMAP bm{};
  GetObjectW(h, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 18);
  EXPECT_EQ(bm.bmHeight, 10);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  DeleteObject(h);
  DeleteFileW(path.c_str());
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\no\\such.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageW(nullptr, u"x", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
}

// The BMP files tests write read back through gdi32's reader with every pixel in place, rows of
// an odd width padded, bottom-up and top-down, with the resolution asked for.
TEST(BitmapPng, EncodedBmpFilesReadBackPixelForPixel) {
  bitmappng::Pixels picture{5, 3, {}};
  // The 15 values are all different, from 0x102030 up to 0xF1E2D0, and each has three unequal
  // bytes, so a swapped pixel, row or channel shows.
  for (uint32_t i = 0; i < 15; ++i) picture.px.push_back(0x102030 * (i + 1) & 0xFFFFFF);
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    const std::vector<uint8_t> file = bitmappng::EncodeBmp(picture, 2835, topDown);
    ASSERT_EQ(file.size(), 14u + 40u + 3 * 16u);  // 15 bytes a row, padded to 16
    BITMAPINFOHEADER info;
    // The header is copied out because offset 14 is not aligned for a BITMAPINFOHEADER.
    std::memcpy(&info, file.data() + 14, sizeof info);
    EXPECT_EQ(info.biHeight, topDown ? -3 : 3);
    EXPECT_EQ(info.biXPelsPerMeter, 2835);
    HBITMAP bm = winplat::bitmap_from_bmp(file.data(), file.size(), true);
    ASSERT_NE(bm, nullptr);
    const bitmappng::Pixels back = bitmappng::ReadBitmap(bm);
    DeleteObject(bm);
    ASSERT_EQ(back.width, 5);
    ASSERT_EQ(back.height, 3);
    // Both passes compare with the same picture at the same (x, y): the row order in the file must
    // not show in what is read back.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(back.at(x, y), picture.at(x, y)) << x << "," << y;
  }
}

// The shuffled table puts red at index 7, green at 15, blue at 11 and white at 9, so the right
// colours reach the PNG only if the indices go through the table.
TEST(BitmapPng, SavedPixelsReadBackThroughLibpng) {
  bmtest::Dib d(7, 3, 8, BI_RGB, nullptr, true);
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  // The colours run along diagonals, each row starting one colour later than the row above, so
  // flipped or shifted rows would not match.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) d.set_raw(x, y, d.encode(colours[(x + y) % 4]));
  const std::string path = (std::filesystem::temp_directory_path() / "gdi32_bitmappng_test.png").string();
  std::string error;
  ASSERT_TRUE(bitmappng::SaveDc(d.dc, path, &error)) << error;
  png_image image{};
  // libpng's simplified reader wants the struct zeroed and the version set before the begin call.
  // The output format is chosen after that call and before the buffer is sized, since
  // PNG_IMAGE_SIZE depends on it.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  ASSERT_EQ(image.width, 7u);
  ASSERT_EQ(image.height, 3u);
  std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      // A row stride of 0 in the read call means tightly packed rows, so a row is 7 * 3 = 21 bytes
      // and pixel (2, 1) starts at byte 27.
      const BYTE* p = rgb.data() + (y * 7 + x) * 3;
      EXPECT_EQ(RGB(p[0], p[1], p[2]), colours[(x + y) % 4]) << x << "," << y;
    }
  std::filesystem::remove(path);
}
