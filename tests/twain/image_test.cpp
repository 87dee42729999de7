// The image object and its page store: views over the mapped file, sequential reads, the
// temporary file's life, palettes and the in-memory pixels.
#include <windows.h>
#include <winplat/memory.h>
#include <winplat/files.h>
#include <winplat/root.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image.h"
#include "small_drive.h"
#include "twain_test_util.h"
#include "twainds.h"

namespace {

using twaintest::CoreTest;

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PageStore : public CoreTest {};

TEST_F(PageStore, ViewsStartAtTheGranuleAndStopAtTheEnd) {
  Data_MapFile store;
  const ULONGLONG size = 200000;
  ASSERT_EQ(store.MapFile_Create(size, nullptr), 0);
  BYTE* data = nullptr;
  LPVOID view = store.GetDataHandle(70000, 100, &data);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(data - static_cast<BYTE*>(view), 70000 - 65536);
  memset(data, 0x5A, 100);
  store.ReleaseDataHandle(view);
  // Another view sees what the first one wrote.
  view = store.GetDataHandle(69999, 102, &data);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0x5A);
  EXPECT_EQ(data[100], 0x5A);
  EXPECT_EQ(data[101], 0);
  store.ReleaseDataHandle(view);

  struct Case {
    ULONGLONG offset;
    SIZE_T length;
    bool ok;
  };
  const Case cases[] = {{size - 1, 1, true},         {0, size, true},      {size - 1, 2, false}, {size, 1, false},
                        {0, size + 1, false},        {~0ull - 10, 20, false},  // offset + length wraps
                        {10, static_cast<SIZE_T>(~0ull), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " + " << c.length);
    data = nullptr;
    view = store.GetDataHandle(c.offset, c.length, &data);
    EXPECT_EQ(view != nullptr, c.ok);
    if (view) {
      data[c.length - 1] = 1;  // the whole range is writable
      store.ReleaseDataHandle(view);
    }
  }
}

TEST_F(PageStore, TemporaryFileLivesWithTheStore) {
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::u16string name;
  {
    CImage image;
    ASSERT_EQ(image.CreateMapped(1, 8, 100, 10, 300, 300), 1);
    name = image.GetMapFile()->GetFileName();
    EXPECT_EQ(name.rfind(std::u16string(temp) + u"Tav", 0), 0u) << winplat::to_utf8(name);
    EXPECT_TRUE(Exists(name));
    image.FreeData();
    EXPECT_FALSE(Exists(name));
    // Destroyed with the store still open.
    ASSERT_EQ(image.CreateMapped(3, 8, 100, 10, 300, 300), 1);
    name = image.GetMapFile()->GetFileName();
    EXPECT_TRUE(Exists(name));
  }
  EXPECT_FALSE(Exists(name));
  // At unload: every store still open loses its file.
  CImage left;
  ASSERT_EQ(left.CreateMapped(1, 1, 100, 10, 300, 300), 1);
  name = left.GetMapFile()->GetFileName();
  Data_MapFile::CloseAll();
  EXPECT_FALSE(Exists(name));
}

// The free space the drive reports is asked first: a page it cannot hold is refused before
// anything is allocated, and no page file stays behind; a page it holds is stored.
TEST_F(PageStore, TheDrivesFreeSpaceRefusesAPageItCannotHold) {
  std::filesystem::create_directories(root_.path() + "/drive_d/Temp");
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"D:\\Temp"));
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes.D", "2000000"));
  auto pageFiles = [&] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_.path() + "/drive_d/Temp")) n += !entry.is_directory();
    return n;
  };
  {
    CImage image;
    // A4 in colour at 600 dpi: 104 MB.
    EXPECT_EQ(image.CreateMapped(3, 8, 4960, 7016, 600, 600), 0);
    EXPECT_EQ(image.GetMapFile(), nullptr);
    EXPECT_EQ(pageFiles(), 0u);
    ASSERT_EQ(image.CreateMapped(1, 8, 1000, 1000, 100, 100), 1);
    EXPECT_EQ(pageFiles(), 1u);
    BYTE* data = nullptr;
    LPVOID view = image.MapRows(999000, 1000, &data);
    ASSERT_NE(view, nullptr);
    std::memset(data, 0x7F, 1000);
    image.UnmapRows(view);
  }
  EXPECT_EQ(pageFiles(), 0u);
  winplat::set_root_setting("DiskFreeBytes.D", "");
  winplat::reset_windows_environment();
}

// A temporary folder on a drive without room for the page: the store is refused when it is made
// (the page file is not grown sparse to fail a write in the middle of the page, which ends the
// process), and no page file stays behind. A page the drive holds is stored as before. The drive
// is a file system of 2 MB: only a page file whose blocks it really holds is made.
TEST_F(PageStore, ADriveWithoutRoomRefusesTheStoreAndKeepsNoFile) {
  const std::string temp = root_.path() + "/drive_d/Temp";
  std::filesystem::create_directories(temp);
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"D:\\Temp"));
  // The checks made on the small drive, by the number its work ends with.
  const char* const checks[] = {"all held",
                                "a page of 104 MB is refused",
                                "the refused store holds no file",
                                "the refused page leaves no page file",
                                "a page of 1 MB is stored",
                                "its page file is there",
                                "its last row is written",
                                "its page file goes with it"};
  const int failed = smalldrive::Run(temp, 2000000, [&] {
    auto pageFiles = [&] {
      size_t n = 0;
      for (const auto& entry : std::filesystem::directory_iterator(temp)) n += !entry.is_directory();
      return n;
    };
    {
      CImage image;
      // A4 in colour at 600 dpi.
      if (image.CreateMapped(3, 8, 4960, 7016, 600, 600) != 0) return 1;
      if (image.GetMapFile() != nullptr) return 2;
      if (pageFiles() != 0) return 3;
      if (image.CreateMapped(1, 8, 1000, 1000, 100, 100) != 1) return 4;
      if (pageFiles() != 1) return 5;
      BYTE* data = nullptr;
      LPVOID view = image.MapRows(999000, 1000, &data);
      if (!view) return 6;
      std::memset(data, 0x7F, 1000);
      image.UnmapRows(view);
    }
    return pageFiles() == 0 ? 0 : 7;
  });
  winplat::reset_windows_environment();
  if (failed == smalldrive::kCannotMount) GTEST_SKIP() << "no file system can be mounted on this machine";
  ASSERT_GE(failed, 0);
  ASSERT_LT(failed, static_cast<int>(std::size(checks))) << "the work ended with " << failed;
  EXPECT_EQ(failed, 0) << "failed: " << checks[failed];
}

TEST_F(PageStore, SequentialReadStopsAtTheTotal) {
  CImage image;
  ASSERT_EQ(image.CreateMapped(1, 1, 20, 3, 300, 300), 1);  // 3 bytes a row
  EXPECT_EQ(image.GetMapFile()->GetSize(), 9u);
  BYTE* data = nullptr;
  LPVOID view = image.MapRows(0, 9, &data);
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 9; ++i) data[i] = static_cast<BYTE>(i + 1);
  image.UnmapRows(view);
  image.BeginRead();
  EXPECT_EQ(image.GetReadTotal(), 9u);
  BYTE out[16] = {};
  ULONGLONG done = 99;
  ASSERT_EQ(image.ReadMapped(out, 4, &done), 0);
  EXPECT_EQ(done, 4u);
  ASSERT_EQ(image.ReadMapped(out + 4, 16, &done), 0);
  EXPECT_EQ(done, 5u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], i + 1);
  ASSERT_EQ(image.ReadMapped(out, 16, &done), 0);
  EXPECT_EQ(done, 0u);
  // A window larger than the store: the read past the store's end fails.
  const SIZE window{40, 3};
  image.BeginRead(&window);
  EXPECT_EQ(image.GetReadTotal(), 15u);
  EXPECT_EQ(image.ReadMapped(out, 16, &done), -1);
}

TEST_F(PageStore, A3GreyPageAt1200DpiReadsBackWhole) {
  // 297.2 x 432.1 mm at 1,200 dpi: width x height x 8 bits passes the int range, and the byte sum
  // passes 32 bits.
  const int w = 14041, h = 20414;
  CImage image;
  ASSERT_EQ(image.CreateMapped(1, 8, w, h, 1200, 1200), 1);
  ASSERT_EQ(image.GetMapFile()->GetSize(), static_cast<ULONGLONG>(w) * h);
  auto pixel = [](ULONGLONG y, ULONGLONG x) { return static_cast<BYTE>((y * 7 + x / 64) & 0xFF); };
  uint64_t expected = 0;
  const int band = 512;
  for (int y0 = 0; y0 < h; y0 += band) {
    const int rows = std::min(band, h - y0);
    BYTE* data = nullptr;
    LPVOID view = image.MapRows(static_cast<ULONGLONG>(y0) * w, static_cast<SIZE_T>(rows) * w, &data);
    ASSERT_NE(view, nullptr) << y0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; x += 64) {
        const BYTE v = pixel(y0 + y, x);
        const int n = std::min(64, w - x);
        memset(data + static_cast<size_t>(y) * w + x, v, n);
        expected += static_cast<uint64_t>(v) * n;
      }
    image.UnmapRows(view);
  }
  ASSERT_GT(expected, 0xFFFFFFFFull);
  image.BeginRead();
  ASSERT_EQ(image.GetReadTotal(), static_cast<ULONGLONG>(w) * h);
  std::vector<BYTE> buffer(1 << 22);
  uint64_t sum = 0, total = 0;
  for (;;) {
    ULONGLONG done = 0;
    ASSERT_EQ(image.ReadMapped(buffer.data(), buffer.size(), &done), 0);
    if (!done) break;
    const uint64_t* words = reinterpret_cast<const uint64_t*>(buffer.data());
    size_t i = 0;
    for (; i + 8 <= done; i += 8) {
      // Sum the eight bytes of a word at once: pairs, quads, then the whole word.
      uint64_t v = words[i / 8];
      v = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x00FF00FF00FF00FFull);
      v = (v & 0x0000FFFF0000FFFFull) + ((v >> 16) & 0x0000FFFF0000FFFFull);
      sum += (v & 0xFFFFFFFFull) + (v >> 32);
    }
    for (; i < done; ++i) sum += buffer[i];
    total += done;
  }
  EXPECT_EQ(total, static_cast<ULONGLONG>(w) * h);
  EXPECT_EQ(sum, expected);
}

class ImageMemory : public CoreTest {};

TEST_F(ImageMemory, PaletteByPixelFormat) {
  struct Case {
    int samples, bits, paletteBytes;
  };
  const Case cases[] = {{1, 1, 6}, {1, 4, 48}, {1, 8, 768}, {1, 16, 0}, {3, 8, 0}, {3, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " x " << c.bits);
    CImage image;
    ASSERT_EQ(image.Create(c.samples, c.bits, 8, 8, 300, 300), 1);
    EXPECT_EQ(image.GetPaletteBytes(), c.paletteBytes);
    EXPECT_EQ(image.GetPalette() != nullptr, c.paletteBytes != 0);
  }
}

TEST_F(ImageMemory, PixelBlockSizeAndPreviewWhite) {
  struct Case {
    int samples, bits, w, h, dpi;
    SIZE_T bytes;
    BYTE fill;
  };
  const Case cases[] = {
      {1, 1, 10, 20, 300, 46, 0},  // max(2 x 23, 3 x 10): room to turn a quarter
      {1, 1, 20, 10, 300, 40, 0},  // max(3 x 13, 2 x 20)
      {1, 4, 3, 3, 75, 5, 255},     {1, 8, 7, 5, 150, 35, 255}, {1, 16, 4, 4, 300, 32, 0},
      {3, 8, 5, 2, 75, 30, 255},    {3, 16, 5, 2, 300, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " x " << c.bits << " " << c.w << " x " << c.h);
    CImage image;
    ASSERT_EQ(image.Create(c.samples, c.bits, c.w, c.h, c.dpi, c.dpi), 1);
    ASSERT_NE(image.GetBits(), nullptr);
    EXPECT_EQ(GlobalSize(GlobalHandle(image.GetBits())), c.bytes);
    for (SIZE_T i = 0; i < c.bytes; ++i) ASSERT_EQ(image.GetBits()[i], c.fill) << i;
  }
}

TEST_F(ImageMemory, PixelsThatCannotBeAllocatedFailCreate) {
  CImage image;
  winplat::fail_nth_allocation(1);
  EXPECT_EQ(image.Create(1, 8, 100, 100, 300, 300), 0);
  winplat::clear_allocation_failure();
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.Create(1, 8, 100, 100, 300, 300), 1);
}

// A large image in a Photoshop host gets 250 MiB of room on top, given up 10 MiB at a time when
// memory is short; other hosts and small images get what the image needs.
TEST_F(ImageMemory, PhotoshopHostsGetRoomAboveLargeImages) {
  constexpr SIZE_T kNeed = 10300 * 10300, kExtra = 262144000, kStep = 10485760;  // just over 100 MiB
  struct Case {
    BOOL photoshop;
    int width;
    bool refused;  // the first request refused
    SIZE_T bytes;
  };
  const Case cases[] = {{FALSE, 10300, false, kNeed},
                        {TRUE, 10300, false, kNeed + kExtra},
                        {TRUE, 10300, true, kNeed + kExtra - kStep},
                        {TRUE, 100, false, 100 * 10300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.photoshop << " " << c.width << " " << c.refused);
    g_bPhotoshopHost = c.photoshop;
    CImage image;
    if (c.refused) winplat::fail_nth_allocation(1);
    ASSERT_EQ(image.Create(1, 8, c.width, 10300, 300, 300), 1);
    winplat::clear_allocation_failure();
    EXPECT_EQ(GlobalSize(GlobalHandle(image.GetBits())), c.bytes);
  }
  g_bPhotoshopHost = FALSE;
}

}  // namespace

namespace {

// Drawing an in-memory image: onto a 32-bit top-down DIB section at 1:1, so that gdi32's reading
// of the display bitmap is what the test sees.
class ImageDraw : public twaintest::CoreTest {
 protected:
  static constexpr int kW = 10, kH = 3;
  void SetUp() override {
    CoreTest::SetUp();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 8;
    bi.bmiHeader.biHeight = -3;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_), nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    CoreTest::TearDown();
  }
  // The section, grey 0x808080 everywhere, after drawing src of image at (0, 0).
  std::vector<uint32_t> DrawAt(CImage& image, RECT src) {
    std::fill(pixels_, pixels_ + 24, 0x808080u);
    const RECT dest{0, 0, src.right - src.left, src.bottom - src.top};
    image.Draw(dc_, dest, src, SRCCOPY);
    std::vector<uint32_t> out(pixels_, pixels_ + 24);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* pixels_ = nullptr;
};

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

TEST_F(ImageDraw, EachFormatShowsItsPixelsFromAnyStartColumn) {
  struct Format {
    int samples, bits;
    // Writes pixel (x, y) into the packed rows and answers the colour it must show.
    uint32_t (*put)(BYTE* bits, BYTE* palette, int x, int y);
  };
  const Format formats[] = {
      {1, 1, [](BYTE* bits, BYTE* pal, int x, int y) {
         const BYTE entries[6] = {200, 10, 20, 30, 40, 250};
         memcpy(pal, entries, 6);
         const bool on = (x * 7 + y) % 3 == 0;
         if (on) bits[y * 2 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
         return on ? Rgb(30, 40, 250) : Rgb(200, 10, 20);
       }},
      {1, 4, [](BYTE* bits, BYTE* pal, int x, int y) {
         for (int k = 0; k < 16; ++k) pal[k * 3] = static_cast<BYTE>(16 * k), pal[k * 3 + 1] = static_cast<BYTE>(255 - 16 * k), pal[k * 3 + 2] = static_cast<BYTE>(k);
         const int k = (x + 5 * y) % 16;
         bits[y * 5 + x / 2] |= static_cast<BYTE>(x % 2 ? k : k << 4);
         return Rgb(16 * k, 255 - 16 * k, k);
       }},
      {1, 8, [](BYTE* bits, BYTE* pal, int x, int y) {
         for (int k = 0; k < 256; ++k) pal[k * 3] = static_cast<BYTE>(k), pal[k * 3 + 1] = static_cast<BYTE>(255 - k), pal[k * 3 + 2] = static_cast<BYTE>(k / 2);
         const int k = x * 20 + y;
         bits[y * kW + x] = static_cast<BYTE>(k);
         return Rgb(k, 255 - k, k / 2);
       }},
      {1, 16, [](BYTE* bits, BYTE*, int x, int y) {
         const int v = x * 6000 + y * 77;
         bits[(y * kW + x) * 2] = static_cast<BYTE>(v), bits[(y * kW + x) * 2 + 1] = static_cast<BYTE>(v >> 8);
         return Rgb(v >> 8, v >> 8, v >> 8);
       }},
      {3, 8, [](BYTE* bits, BYTE*, int x, int y) {
         BYTE* p = bits + (y * kW + x) * 3;
         p[0] = static_cast<BYTE>(x * 20), p[1] = static_cast<BYTE>(y * 50), p[2] = 7;
         return Rgb(x * 20, y * 50, 7);
       }},
      {3, 16, [](BYTE* bits, BYTE*, int x, int y) {
         const int v[3] = {x * 5000, y * 9000, 0x1234};
         for (int c = 0; c < 3; ++c) bits[(y * kW + x) * 6 + c * 2] = static_cast<BYTE>(v[c]), bits[(y * kW + x) * 6 + c * 2 + 1] = static_cast<BYTE>(v[c] >> 8);
         return Rgb(v[0] >> 8, v[1] >> 8, 0x12);
       }},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.samples * f.bits);
    CImage image;
    ASSERT_EQ(image.Create(f.samples, f.bits, kW, kH, 300, 300), 1);
    uint32_t shown[kH][kW];
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) shown[y][x] = f.put(image.GetBits(), image.GetPalette(), x, y);
    // From column 3 and row 1: the 1-bit rows are shifted across their bytes.
    const std::vector<uint32_t> got = DrawAt(image, RECT{3, 1, 10, 3});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t want = (x < 7 && y < 2) ? shown[y + 1][x + 3] : 0x808080u;
        EXPECT_EQ(got[y * 8 + x], want) << x << ", " << y;
      }
  }
}

TEST_F(ImageDraw, TheHeaderDescribesTheDisplayBitmapAndOutsideTheImageIsBlack) {
  CImage image;
  ASSERT_EQ(image.Create(3, 16, kW, kH, 150, 75), 1);
  memset(image.GetBits(), 0xFF, static_cast<size_t>(kW) * kH * 6);
  // Columns 8 .. 11 and rows 2 .. 3: only (8, 2) and (9, 2) lie in the image.
  const std::vector<uint32_t> got = DrawAt(image, RECT{8, 2, 12, 4});
  const std::vector<uint32_t> want = {0xFFFFFF, 0xFFFFFF, 0, 0, 0x808080, 0x808080, 0x808080, 0x808080,
                                      0,        0,        0, 0, 0x808080, 0x808080, 0x808080, 0x808080,
                                      0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080};
  EXPECT_EQ(got, want);
  const BITMAPINFOHEADER& h = image.GetDisplayHeader()->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 4);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 2u * 12u);
  EXPECT_EQ(h.biXPelsPerMeter, 150);
  EXPECT_EQ(h.biYPelsPerMeter, 75);
}

}  // namespace
