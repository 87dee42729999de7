// The printed watermark drawn on memory DCs (which answer none of the driver's escapes, so the
// renderer places tiled copies itself), the bitmap watermark from files of known size and
// resolution, the stamp elements, the bitmap file check and the QR source-trace symbol read back
// by an independent decoder (zbar).
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagehelpers.h"
#include "qr_reader.h"
#include "sourcetrace.h"
#include "watermark.h"

namespace {

// A white page of 32-bit pixels, top row first, selected into a memory DC.
class Page : public bitmappng::Canvas {
 public:
  Page(int w, int h) : Canvas(w, h) { Fill(0xFFFFFF); }
  RECT area() const { return RECT{0, 0, width(), height()}; }
  bool ink(int x, int y) const { return at(x, y) != 0xFFFFFF; }
  // The box of every non-white pixel in a rectangle (empty when none).
  RECT InkBox(RECT r) const {
    RECT b{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (ink(x, y)) b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                                std::max<LONG>(b.bottom, y + 1)};
    return b;
  }
  RECT InkBox() const { return InkBox(area()); }
  long Count(RECT r) const {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += ink(x, y);
    return n;
  }
};

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

WatermarkData TextRecord(const char16_t* text, int size = 72) {
  WatermarkData wm{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 1;
  std::char_traits<char16_t>::copy(wm.PageWMText, text, std::char_traits<char16_t>::length(text));
  std::char_traits<char16_t>::copy(wm.PageWMTypeface, u"Arial", 5);
  wm.PageWMSize = static_cast<WORD>(size);
  wm.PageWMPosition = 5;
  wm.PageWMColor = 0;  // black ink on white paper
  wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
  wm.PageWMDarkness = -1;
  return wm;
}

// A page in the proportions of A4, 150 dots per inch.
constexpr int kW = 1240, kH = 1754;

void Render(Page& page, const WatermarkData& wm, double scale = 1.0) {
  const RECT area = page.area();
  RenderWatermark(page.dc(), &area, &wm, 1, scale, u"Printer");
}

TEST(WatermarkLayout, EachPositionPutsTheInkInItsNinth) {
  for (int position = 1; position <= 9; ++position) {
    SCOPED_TRACE(position);
    Page page(kW, kH);
    WatermarkData wm = TextRecord(u"DRAFT");
    wm.PageWMPosition = static_cast<WORD>(position);
    Render(page, wm);
    const RECT ink = page.InkBox();
    ASSERT_FALSE(Empty(ink));
    const int col = (position - 1) % 3, row = (position - 1) / 3;
    const RECT ninth{col * kW / 3, row * kH / 3, (col + 1) * kW / 3, (row + 1) * kH / 3};
    const int cx = (ink.left + ink.right) / 2, cy = (ink.top + ink.bottom) / 2;
    EXPECT_TRUE(cx >= ninth.left && cx < ninth.right && cy >= ninth.top && cy < ninth.bottom)
        << "ink " << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
  }
}

TEST(WatermarkLayout, TheAngleTurnsTheInksBox) {
  // The turned box of a long text: width cx cos + cy sin, height cx sin + cy cos.
  Page flat(kW, kH);
  Render(flat, TextRecord(u"CONFIDENTIAL", 54));
  const RECT f = flat.InkBox();
  const double cx = f.right - f.left, cy = f.bottom - f.top;
  ASSERT_GT(cx, 3 * cy);
  struct Case {
    int angle;
  } cases[] = {{45}, {90}, {-30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Page page(kW, kH);
    WatermarkData wm = TextRecord(u"CONFIDENTIAL", 54);
    wm.PageWMAngle = static_cast<SHORT>(c.angle);
    Render(page, wm);
    const RECT b = page.InkBox();
    ASSERT_FALSE(Empty(b));
    const double a = c.angle * 3.14159265 / 180, S = std::fabs(std::sin(a)), C = std::fabs(std::cos(a));
    EXPECT_NEAR(b.right - b.left, cx * C + cy * S, 0.12 * cx);
    EXPECT_NEAR(b.bottom - b.top, cx * S + cy * C, 0.12 * cx);
    // The whole text stays on the page.
    EXPECT_GT(b.left, 0);
    EXPECT_GT(b.top, 0);
    EXPECT_LT(b.right, kW);
    EXPECT_LT(b.bottom, kH);
  }
}

// The runs of ink along a row or a column through the middle of a box.
std::vector<std::pair<int, int>> Runs(const Page& p, const RECT& box, bool row) {
  std::vector<std::pair<int, int>> runs;
  const int n = row ? box.right - box.left : box.bottom - box.top;
  const int mid = row ? (box.top + box.bottom) / 2 : (box.left + box.right) / 2;
  for (int i = 0; i < n;) {
    auto on = [&](int k) { return row ? p.ink(box.left + k, mid) : p.ink(mid, box.top + k); };
    if (!on(i)) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < n && on(i)) ++i;
    runs.push_back({start, i});
  }
  return runs;
}

TEST(WatermarkLayout, TheFrameRingEnclosesTheText) {
  for (int border : {1, 2}) {
    SCOPED_TRACE(border);
    Page page(kW, kH);
    WatermarkData wm = TextRecord(u"SAMPLE", 72);
    wm.PageWMBorder = static_cast<WORD>(border);
    Render(page, wm);
    const RECT box = page.InkBox();
    ASSERT_FALSE(Empty(box));
    const int gap0 = (72 / 36) * 25;
    for (bool row : {true, false}) {
      SCOPED_TRACE(row ? "row" : "column");
      const auto runs = Runs(page, box, row);
      // Ring, the text inside, ring: the ring is gap0 wide on both sides with white between.
      ASSERT_GE(runs.size(), 3u);
      const int length = row ? box.right - box.left : box.bottom - box.top;
      EXPECT_LE(runs.front().first, 3);
      EXPECT_GE(runs.back().second, length - 3);
      EXPECT_NEAR(runs.front().second - runs.front().first, gap0, gap0 / 2 + 2);
      EXPECT_NEAR(runs.back().second - runs.back().first, gap0, gap0 / 2 + 2);
    }
  }
}

TEST(WatermarkLayout, ACustomPositionMovesTheTextNotTheFrame) {
  for (int border : {1, 2}) {
    SCOPED_TRACE(border);
    Page centred(kW, kH), moved(kW, kH);
    WatermarkData wm = TextRecord(u"SAMPLE", 72);
    wm.PageWMBorder = static_cast<WORD>(border);
    wm.PageWMPosition = 10;
    Render(centred, wm);
    wm.PageWMOffsetX = 52;
    wm.PageWMOffsetY = 51;
    Render(moved, wm);
    const RECT box = centred.InkBox();
    EXPECT_EQ(moved.InkBox().left, box.left);
    EXPECT_EQ(moved.InkBox().top, box.top);
    // What changed lies inside the ring.
    RECT diff{kW, kH, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (centred.ink(x, y) != moved.ink(x, y))
          diff = RECT{std::min<LONG>(diff.left, x), std::min<LONG>(diff.top, y), std::max<LONG>(diff.right, x + 1),
                      std::max<LONG>(diff.bottom, y + 1)};
    ASSERT_FALSE(Empty(diff));
    const int gap0 = 50;
    EXPECT_GE(diff.left, box.left + gap0 / 2);
    EXPECT_LE(diff.right, box.right - gap0 / 2);
    EXPECT_GE(diff.top, box.top + gap0 / 2);
    EXPECT_LE(diff.bottom, box.bottom - gap0 / 2);
  }
}

TEST(WatermarkLayout, ATiledWatermarkReachesEveryNinthWithEqualCopies) {
  Page page(kW, kH);
  WatermarkData wm = TextRecord(u"COPY", 36);
  wm.PageWMRepeat = 1;
  wm.PageWMBorder = 2;
  Render(page, wm);
  for (int n = 0; n < 9; ++n) {
    const RECT ninth{(n % 3) * kW / 3, (n / 3) * kH / 3, (n % 3 + 1) * kW / 3, (n / 3 + 1) * kH / 3};
    EXPECT_GT(page.Count(ninth), 0) << "ninth " << n;
  }
  // The first copy, found alone in the top-left corner, repeats one cell to its right.
  Page one(kW, kH);
  WatermarkData single = wm;
  single.PageWMRepeat = 0;
  single.PageWMPosition = 1;
  Render(one, single);
  const RECT first = one.InkBox();
  ASSERT_FALSE(Empty(first));
  // (The next copies' rings touch this one's from the right and from below.)
  for (int y = first.top; y < first.bottom - 50; ++y)
    for (int x = first.left; x < first.right - 50; ++x) ASSERT_EQ(page.ink(x, y), one.ink(x, y)) << x << "," << y;
  // The next copy to the right: the same pattern one cell and the frame width further (the ring
  // reaches a frame width beyond the cell, so the shift is about the ink's width less that).
  const int width = first.right - first.left;
  long best = 0, total = 0;
  for (int y = first.top; y < first.bottom; ++y)
    for (int x = first.left; x < first.right; ++x) total += one.ink(x, y);
  for (int shift = width - 120; shift <= width + 20; ++shift) {
    long same = 0;
    for (int y = first.top; y < first.bottom; ++y)
      for (int x = first.left; x < first.right; ++x)
        if (one.ink(x, y) && x + shift < kW && page.ink(x + shift, y)) ++same;
    best = std::max(best, same);
  }
  EXPECT_GT(best, total * 97 / 100);
}

TEST(WatermarkLayout, FontHeightsFollowTheSizeTable) {
  // 54 points are 496 tenths (54 x 9.2) and 60 points 582 (60 x 9.7): at 96 dpi in MM_TEXT,
  // -(int)((height x 96 / 72 + 0.5) / 10 + 0.5) pixels.
  Page page(kW, kH);
  for (auto [size, tenths] : {std::pair{54, 496}, std::pair{60, 582}}) {
    SCOPED_TRACE(size);
    WatermarkData wm = TextRecord(u"H", size);
    Page p(kW, kH);
    Render(p, wm);
    HFONT font = CreateWatermarkFont(page.dc(), u"Arial", tenths, 0, 0);
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    DeleteObject(font);
    EXPECT_EQ(lf.lfHeight, -static_cast<LONG>(static_cast<int>(tenths * 96 / 72.0 + 0.5) / 10.0 + 0.5));
    // The drawn capital is as high as that font's capital.
    HFONT same = CreateWatermarkFont(page.dc(), u"Arial", tenths, 0, 0);
    HGDIOBJ old = SelectObject(page.dc(), same);
    TextOutW(page.dc(), 10, 10, u"H", 1);
    SelectObject(page.dc(), old);
    DeleteObject(same);
    const RECT drawn = p.InkBox(), reference = page.InkBox();
    EXPECT_NEAR(drawn.bottom - drawn.top, reference.bottom - reference.top, 1);
    page.Fill(0xFFFFFF);
  }
}

TEST(WatermarkLayout, ATextTooLongToShortenDrawsNothing) {
  Page page(kW, kH);
  WatermarkData wm = TextRecord(u"WW", 600);
  wm.PageWMRepeat = 1;
  const auto start = std::chrono::steady_clock::now();
  Render(page, wm, 40.0);  // each letter alone wider than the tiled layout takes
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(Empty(page.InkBox()));
}

TEST(WatermarkLayout, TheApplicationsMappingDoesNotMoveTheWatermark) {
  Page text(kW, kH), metric(kW, kH);
  WatermarkData wm = TextRecord(u"DRAFT");
  wm.PageWMPosition = 3;
  Render(text, wm);
  SetMapMode(metric.dc(), MM_LOMETRIC);
  HRGN clip = CreateRectRgn(0, 0, 10, 10);
  SelectClipRgn(metric.dc(), clip);
  DeleteObject(clip);
  Render(metric, wm);
  for (int y = 0; y < kH; y += 2)
    for (int x = 0; x < kW; x += 2) ASSERT_EQ(text.ink(x, y), metric.ink(x, y)) << x << "," << y;
  EXPECT_EQ(GetMapMode(metric.dc()), MM_LOMETRIC);
  RECT box{};
  EXPECT_EQ(GetClipBox(metric.dc(), &box), SIMPLEREGION);
}

TEST(WatermarkLayout, ARecordFromOutsideIsRepairedFirst) {
  // An unterminated text and a face without its zero, a size out of range: drawn as repaired.
  WatermarkData wm = TextRecord(u"");
  for (auto& c : wm.PageWMText) c = u'X';
  for (auto& c : wm.PageWMTypeface) c = u'A';
  wm.PageWMSize = 9999;
  Page page(kW, kH);
  Render(page, wm);
  EXPECT_FALSE(Empty(page.InkBox()));
}

// ---- the stamp elements -----------------------------------------------------------------------

class Stamp : public ::testing::Test {
 protected:
  // 2026-12-15 12:34:56 local time.
  winplat::VirtualClock clock_{winplat::filetime_from_unix(1797338096, 0)};
  void SetUp() override { winplat::set_time_zone_offset(0); }
  std::u16string Compose(const WatermarkData& wm) {
    Page page(10, 10);
    WCHAR out[WATERMARK_TEXT_CCH];
    ComposeWatermarkText(page.dc(), wm, u"Tavrel RC8800 Series", out);
    return out;
  }
};

TEST_F(Stamp, ElementsFollowInOrderEachAfterOneSpace) {
  WCHAR user[64] = {};
  DWORD n = ARRAYSIZE(user);
  GetUserNameW(user, &n);
  WCHAR computer[64] = {};
  n = ARRAYSIZE(computer);
  GetComputerNameW(computer, &n);
  struct Case {
    const char16_t* text;
    WORD date, time, printer, computer, user;
    std::u16string expected;
  } cases[] = {
      {u"", 1, 0, 0, 0, 0, u"12/15/2026"},
      {u"", 0, 1, 0, 0, 0, u"12:34:56"},
      {u"DRAFT", 1, 1, 1, 1, 1,
       std::u16string(u"DRAFT 12/15/2026 12:34:56 Tavrel RC8800 Series ") + computer + u" " + user},
      {u"DRAFT", 0, 0, 1, 0, 0, u"DRAFT Tavrel RC8800 Series"},
  };
  for (const Case& c : cases) {
    WatermarkData wm = TextRecord(c.text);
    wm.PageWMStamp = 1;
    wm.PageWMStampDate = c.date, wm.PageWMStampTime = c.time, wm.PageWMStampPrinter = c.printer;
    wm.PageWMStampComputer = c.computer, wm.PageWMStampUser = c.user;
    EXPECT_EQ(Compose(wm), c.expected);
  }
  // Without the stamp flag the elements are not added.
  WatermarkData off = TextRecord(u"DRAFT");
  off.PageWMStampDate = 1;
  EXPECT_EQ(Compose(off), u"DRAFT");
}

// ---- helpers ----------------------------------------------------------------------------------

TEST(CopySubstring, CopiesOnlyWhatTheSourceHolds) {
  WCHAR dst[8] = {};
  EXPECT_EQ(CopySubstring(dst, u"watermark", 5, 4), 1);
  EXPECT_EQ(std::u16string(dst), u"mark");
  WCHAR untouched[8] = {};
  EXPECT_EQ(CopySubstring(untouched, u"abc", 2, 2), -1);
  EXPECT_EQ(CopySubstring(untouched, u"abc", -1, 1), -1);
  EXPECT_EQ(CopySubstring(untouched, nullptr, 0, 1), 0);
  EXPECT_EQ(untouched[0], 0);
}

class Files : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;
  std::u16string Write(const char* name, const std::vector<BYTE>& bytes) {
    std::ofstream(root_.host(std::string("Windows/Temp/") + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string path = u"C:\\Windows\\Temp\\";
    for (const char* p = name; *p; ++p) path += static_cast<char16_t>(*p);
    return path;
  }
};

// A 24-bit BMP of w x h pixels of one colour, with its resolution in pixels per metre.
std::vector<BYTE> Bmp(int w, int h, uint32_t rgb, LONG ppm, bool topDown = false) {
  return bitmappng::EncodeBmp(bitmappng::Pixels{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, rgb)}, ppm, topDown);
}

TEST_F(Files, CheckBitmapFileByContentAndSize) {
  std::vector<BYTE> exact(WATERMARK_BITMAP_MAX_BYTES, 0);
  exact[0] = 'B', exact[1] = 'M';
  EXPECT_EQ(CheckBitmapFile(Write("exact.bmp", exact).c_str()), 0);
  exact.push_back(0);
  EXPECT_EQ(CheckBitmapFile(Write("larger.bmp", exact).c_str()), 2);
  EXPECT_EQ(CheckBitmapFile(Write("empty.bmp", {}).c_str()), 1);
  EXPECT_EQ(CheckBitmapFile(Write("png.bmp", {0x89, 'P', 'N', 'G'}).c_str()), 1);
  EXPECT_EQ(CheckBitmapFile(Write("one.bmp", {'B'}).c_str()), 1);
  EXPECT_EQ(CheckBitmapFile(u"C:\\Windows\\Temp\\missing.bmp"), 1);
}

WatermarkData BitmapRecord(const std::u16string& path, int scale) {
  WatermarkData wm{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 2;
  path.copy(wm.PageWMFileName, path.size());
  wm.PageWMScale = static_cast<WORD>(scale);
  wm.PageWMPosition = 5;
  return wm;
}

TEST_F(Files, TheBitmapsWidthFollowsItsResolutionAndScale) {
  // 99 pixels at 3937 pixels per metre (100 dpi): 100 / 100 inch = 25.4 mm of the page's 297 mm.
  const auto path = Write("grey.bmp", Bmp(99, 49, 0x404040, 3937));
  for (int scale : {100, 200}) {
    SCOPED_TRACE(scale);
    Page page(kW, kH);
    Render(page, BitmapRecord(path, scale));
    const RECT b = page.InkBox();
    const double expected = 100.0 * (kH + 1) * 254 * scale / (100.0 * 2970 * 100);
    EXPECT_NEAR(b.right - b.left, expected, 2 + expected / 100);
    EXPECT_NEAR(b.bottom - b.top, 50.0 * (kH + 1) * 254 * scale / (100.0 * 2970 * 100), 2 + expected / 100);
    EXPECT_NEAR((b.left + b.right) / 2, kW / 2, 2);
    EXPECT_EQ(page.at((b.left + b.right) / 2, (b.top + b.bottom) / 2), 0x404040u);
  }
}

TEST_F(Files, TransparentAndsCopyReplaces) {
  const auto path = Write("light.bmp", Bmp(20, 20, 0xC0C0C0, 3937));
  for (int transparent : {0, 1}) {
    Page page(kW, kH);
    page.Fill(0x0F0F0F);
    WatermarkData wm = BitmapRecord(path, 100);
    wm.PageWMTransparent = static_cast<WORD>(transparent);
    Render(page, wm);
    EXPECT_EQ(page.at(kW / 2, kH / 2), transparent ? 0x000000u : 0xC0C0C0u);
  }
}

TEST_F(Files, OddFilesDrawAsTheirBitmapsOrNotAtAll) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool drawn;
  } cases[] = {
      {"topdown.bmp", Bmp(30, 20, 0x202020, 3937, true), true},
      {"nores.bmp", Bmp(30, 20, 0x202020, 0), true},
      {"notbmp.bmp", {'P', 'K', 3, 4}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(kW, kH);
    const auto path = Write(c.name, c.bytes);
    const RECT area = page.area();
    const WatermarkData wm = BitmapRecord(path, 100);
    EXPECT_EQ(DrawWatermarkBitmap(page.dc(), &area, &wm), c.drawn ? TRUE : FALSE);
    EXPECT_EQ(!Empty(page.InkBox()), c.drawn);
  }
  // Without a resolution the file counts as 96 dots per inch.
  Page page(kW, kH);
  Render(page, BitmapRecord(Write("nores2.bmp", Bmp(95, 20, 0x202020, 0)), 100));
  const RECT b = page.InkBox();
  EXPECT_NEAR(b.right - b.left, 96.0 * (kH + 1) * 254 / (96.0 * 2970), 2);
  // A file past the size cap is not drawn even though it would load.
  std::vector<BYTE> big = Bmp(30, 20, 0x202020, 3937);
  big.resize(WATERMARK_BITMAP_MAX_BYTES + 1);
  Page refused(kW, kH);
  const RECT area = refused.area();
  const WatermarkData wm = BitmapRecord(Write("big.bmp", big), 100);
  EXPECT_FALSE(DrawWatermarkBitmap(refused.dc(), &area, &wm));
  // A path that is not a drive path is refused.
  WatermarkData unc = BitmapRecord(u"\\\\server\\share\\grey.bmp", 100);
  EXPECT_FALSE(DrawWatermarkBitmap(refused.dc(), &area, &unc));
  EXPECT_TRUE(Empty(refused.InkBox()));
}

TEST_F(Files, TiledBitmapsCoverThePageAndTinyTilesDrawOnce) {
  const auto path = Write("tile.bmp", Bmp(99, 99, 0x303030, 3937));
  Page page(kW, kH);
  WatermarkData wm = BitmapRecord(path, 100);
  wm.PageWMRepeat = 1;
  Render(page, wm);
  for (int n = 0; n < 9; ++n) {
    const RECT ninth{(n % 3) * kW / 3, (n / 3) * kH / 3, (n % 3 + 1) * kW / 3, (n / 3 + 1) * kH / 3};
    // Whole tiles side by side: at most a line of a unit between them.
    EXPECT_GT(page.Count(ninth), static_cast<long>(ninth.right - ninth.left) * (ninth.bottom - ninth.top) * 97 / 100)
        << n;
  }
  // 2 % of a small bitmap is under a device unit: one copy, quickly.
  const auto tiny = Write("tiny.bmp", Bmp(4, 4, 0x303030, 3937));
  Page small(kW, kH);
  WatermarkData t = BitmapRecord(tiny, 2);
  t.PageWMRepeat = 1;
  const auto start = std::chrono::steady_clock::now();
  Render(small, t);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LE(small.Count(small.area()), 4);
}

// ---- the QR symbol ----------------------------------------------------------------------------

struct Decoded {
  std::string text;
  RECT box{};  // the symbol's modules
};

// Reads the QR symbols of a page with zbar.
std::vector<Decoded> ReadQr(const Page& page) {
  std::vector<unsigned char> grey(static_cast<size_t>(page.width()) * page.height());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) grey[static_cast<size_t>(y) * page.width() + x] = page.ink(x, y) ? 0 : 255;
  std::vector<Decoded> out;
  for (const std::string& text : ReadQrSymbols(grey, page.width(), page.height())) out.push_back({text, {}});
  if (out.size() == 1) out[0].box = page.InkBox();
  return out;
}

TEST(TraceQr, EachPositionPutsAReadableSymbolInItsCorner) {
  // "001A2B3C4D5E 12:34:56" is an alphanumeric version 1 symbol: 21 modules of 11 units.
  const int horz = 1600, vert = 1400;
  struct Case {
    int position;
    bool right, bottom;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, false}, {3, false, true}, {7, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Page page(horz, vert);
    const int w = DrawTraceQRCode(page.dc(), u"001A2B3C4D5E 12:34:56", c.position, horz, vert);
    ASSERT_EQ(w, 21);
    const auto found = ReadQr(page);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "001A2B3C4D5E 12:34:56");
    const int side = 11 * 21;
    const RECT& b = found[0].box;
    EXPECT_EQ(b.right - b.left, side);
    EXPECT_EQ(b.bottom - b.top, side);
    EXPECT_EQ(c.right ? horz - b.right : b.left, 180);
    EXPECT_EQ(c.bottom ? vert - b.bottom : b.top, 300);
  }
}

TEST(TraceQr, WithoutASymbolNothingIsDrawnAndTheDcKeepsItsObjects) {
  Page page(800, 800);
  HPEN pen = CreatePen(PS_SOLID, 3, 0x123456);
  HBRUSH brush = CreateSolidBrush(0x654321);
  SelectObject(page.dc(), pen);
  SelectObject(page.dc(), brush);
  EXPECT_EQ(DrawTraceQRCode(page.dc(), u"", 0, 800, 800), 0);  // the encoder makes no symbol of nothing
  EXPECT_TRUE(Empty(page.InkBox()));
  EXPECT_EQ(GetCurrentObject(page.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(page.dc(), OBJ_BRUSH), brush);
  EXPECT_EQ(DrawTraceQRCode(page.dc(), u"12:34:56", 2, 800, 800), 21);
  EXPECT_EQ(GetCurrentObject(page.dc(), OBJ_PEN), pen);
  SelectObject(page.dc(), GetStockObject(BLACK_PEN));
  SelectObject(page.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(TraceQr, ALongNonAsciiTextIsCutAtACharacterBoundary) {
  // 36 characters of three UTF-8 bytes each: 108 bytes, cut to the 24 whole characters of 72.
  std::u16string text(36, u'\u6C34');
  Page page(1600, 1400);
  ASSERT_GT(DrawTraceQRCode(page.dc(), text.c_str(), 2, 1600, 1400), 0);
  const auto found = ReadQr(page);
  ASSERT_EQ(found.size(), 1u);
  std::string expected;
  for (int i = 0; i < 24; ++i) expected += "\xE6\xB0\xB4";
  EXPECT_EQ(found[0].text, expected);
}

}  // namespace
