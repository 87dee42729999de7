// The watermark and the QR source-trace mark end to end: an application prints on the installed
// printer, rc8800UI draws the marks at each page end through gdi32, the driver records them, the
// render library rasterises the pages and the job-stream reader decodes them; the QR symbol is
// read back by zbar, the watermark compared with what RenderWatermark draws on a memory DC of the
// page's size.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/netadapters.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "qr_reader.h"
#include "watermark_reference.h"
#include "watermark.h"
#include "xpsdevmode.h"

namespace {

class PrintedMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-in colour transfer: a dot wherever the ink's top bit is set.
    WriteRenderSettings(root_, kBuiltInColour);
    winplat::set_root_setting(winplat::kStagedAdaptersSetting, "6,00-1A-2B-3C-4D-5E,Intel Ethernet Adapter");
  }

  static XPSDEVMODE& Record(std::vector<BYTE>& dm) { return *reinterpret_cast<XPSDEVMODE*>(dm.data()); }

  // Prints `pages` pages with the settings `dm`, noting the printable area the DC reports.
  std::vector<jobstream::PageImage> Print(std::vector<BYTE>& dm, int pages, const std::function<void(HDC)>& draw = {}) {
    PrintedJob printed = PrintJob(reinterpret_cast<DEVMODEW*>(dm.data()), pages, draw);
    horz_ = printed.horz, vert_ = printed.vert;
    return printed.images;
  }

  static bool Ink(const jobstream::PageImage& page, int x, int y) { return Inks(page, x, y) != 0; }

  winplat::FreshRoot root_{true};
  int horz_ = 0, vert_ = 0;
};

WatermarkData TextWatermark() {
  WatermarkData wm{};
  wm.PageWMIndex = 1;
  wm.PageWMFlag = 1;
  std::memcpy(wm.PageWMText, u"DRAFT", 10);
  std::memcpy(wm.PageWMTypeface, u"Arial", 10);
  wm.PageWMSize = 72;
  wm.PageWMAngle = 45;
  wm.PageWMBorder = 2;
  wm.PageWMPosition = 5;
  wm.PageWMColor = 0;
  wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
  wm.PageWMDarkness = -1;
  return wm;
}

TEST_F(PrintedMarks, TheTextWatermarkPrintsWhereRenderWatermarkDrawsIt) {
  auto dm = DefaultRecord();
  ASSERT_EQ(dm.size(), sizeof(XPSDEVMODE));
  const WatermarkData wm = TextWatermark();
  Record(dm).oem.Watermark = wm;
  Record(dm).oem.Trace.QROpen = 0;
  for (bool firstOnly : {false, true}) {
    SCOPED_TRACE(firstOnly);
    Record(dm).oem.FirstPageOnly = firstOnly;
    // The third page is drawn in MM_LOMETRIC: the watermark stays where it is.
    int page = 0;
    const auto pages = Print(dm, 3, [&](HDC dc) {
      if (++page == 3) SetMapMode(dc, MM_LOMETRIC);
    });
    ASSERT_EQ(pages.size(), 3u);
    // The reference has the printable area's size; the raster may be wider and longer.
    const int w = horz_, h = vert_;
    ASSERT_GE(static_cast<int>(pages[0].width), w);
    ASSERT_GE(static_cast<int>(pages[0].height), h);
    const std::vector<bool> ref = WatermarkReference(wm, w, h);
    long refInk = 0;
    for (bool b : ref) refInk += b;
    ASSERT_GT(refInk, 10000);
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i);
      const auto [inside, outside] = CompareWithReference(pages[i], ref, w, h);
      EXPECT_EQ(outside, 0);
      if (firstOnly && i > 0) EXPECT_EQ(inside, 0);
      else EXPECT_GT(inside, refInk / 10);
    }
  }
}

// "001A2B3C4D5E 12:34:56" as a QR symbol 180 and 300 dots from the corner its position names.
TEST_F(PrintedMarks, TheQrMarkReadsBackFromEveryCorner) {
  winplat::VirtualClock clock(winplat::filetime_from_unix(1797338096, 0));  // 2026-12-15 12:34:56 UTC
  winplat::set_time_zone_offset(0);
  auto dm = DefaultRecord();
  ASSERT_EQ(dm.size(), sizeof(XPSDEVMODE));
  struct Case {
    WORD position, content;
    bool right, bottom;
    const char* text;
  } cases[] = {{0, 0, true, false, "001A2B3C4D5E 12:34:56"},
               {3, 0, false, true, "001A2B3C4D5E 12:34:56"},
               {2, 1, false, false, "TRACE-TEXT-OF-THIRTY-SIX-CHARACTERS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    winplat::use_virtual_clock(winplat::filetime_from_unix(1797338096, 0));  // each job at the same time
    TraceMarkData& t = Record(dm).oem.Trace;
    t = TraceMarkData{};
    t.QROpen = 1, t.QRLocation = c.position, t.QRTrackContent = c.content;
    // A stored text of all 36 characters, without a terminator.
    const std::string stored = "TRACE-TEXT-OF-THIRTY-SIX-CHARACTERS!";
    for (size_t i = 0; i < 36; ++i) t.TraceText[i] = static_cast<char16_t>(stored[i]);
    const auto pages = Print(dm, 1);
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages[0];
    const int w = static_cast<int>(page.width), h = static_cast<int>(page.height);
    std::vector<unsigned char> grey(static_cast<size_t>(w) * h);
    RECT box{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool ink = Ink(page, x, y);
        grey[static_cast<size_t>(y) * w + x] = ink ? 0 : 255;
        if (ink) box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                            std::max<LONG>(box.bottom, y + 1)};
      }
    const std::vector<std::string> found = ReadQrSymbols(grey, w, h);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], c.content ? stored : c.text);
    // (The raster may be wider and longer than the printable area the DC reports.)
    EXPECT_EQ(c.right ? horz_ - box.right : box.left, 180);
    EXPECT_EQ(c.bottom ? vert_ - box.bottom : box.top, 300);
  }
}

}  // namespace
