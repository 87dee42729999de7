// Watermarks chosen in the printing preferences, printed: the user makes a watermark on the
// Watermark page, presses OK, and an application prints with the record the sheet returned; the
// pages the simulated printer received are decoded and compared with what RenderWatermark draws.
#include <windows.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "printed_pages.h"
#include "watermark_reference.h"
#include "watermark_sheet.h"

using namespace wmsheet;

namespace {

constexpr int kAngle = 1228, kText = 1218, kDarkness = 1393, kStamp = 1482, kElements = 1387, kStampDate = 1483,
              kName = 1173, kBrowse = 1208;

struct WatermarkPrint : WatermarkSheet {
  void SetUp() override {
    WatermarkSheet::SetUp();
    WriteRenderSettings(root, kBuiltInColour);
  }
  // The sheet's defaults without the source-trace mark, so that only the watermark prints.
  std::vector<BYTE> Start() {
    std::vector<BYTE> in = Defaults();
    Record(in)->oem.Trace.QROpen = 0;
    return in;
  }
};

}  // namespace

TEST_F(WatermarkPrint, ATextWatermarkMadeInTheSheetPrintsOnEveryPage) {
  std::vector<BYTE> out = Run(Start(), [](tu::Script& s) {
    s.click(kNewText);
    s.wait_for(tu::Query(u"#32770", u"New Text Watermark"));
    s.type(kText, u"DRAFT 7", true);
    s.type(kAngle, u"30", true);
    s.then("leave the angle", [](HWND current) {
      SetFocus(GetDlgItem(Top(current), kText));
      return true;
    });
    s.pick(kDarkness, 2);
    s.click(kStamp);
    s.click(kElements);
    s.wait_for(tu::Query(u"#32770", u"Watermark Stamp"));
    s.click(kStampDate);
    s.click(IDOK);
    s.wait_for(tu::Query(u"#32770", u"New Text Watermark"));
    s.click(IDOK);
    s.wait_for(tu::Query(u"#32770", kSheetTitle));
    OnPage(s, "DRAFT 7 chosen", [](HWND p) {
      const std::vector<std::u16string> rows = Rows(p);
      return rows.size() == 5 && rows[4] == u"DRAFT 7" && Selected(p) == 4;
    });
  });
  const WatermarkData wm = Record(out)->oem.Watermark;
  EXPECT_EQ(Name(wm), u"DRAFT 7");
  EXPECT_EQ(wm.PageWMAngle, 30);
  EXPECT_EQ(wm.PageWMDarkness, 2);
  EXPECT_EQ(wm.PageWMStamp, 1);
  EXPECT_EQ(wm.PageWMStampDate, 1);

  PrintedJob printed = PrintJob(reinterpret_cast<DEVMODEW*>(out.data()), 3);
  ASSERT_EQ(printed.images.size(), 3u);
  // The reference carries the same date stamp: the text is longer than "DRAFT 7" alone.
  const std::vector<bool> ref = WatermarkReference(wm, printed.horz, printed.vert);
  WatermarkData plain = wm;
  plain.PageWMStamp = 0;
  const std::vector<bool> plainRef = WatermarkReference(plain, printed.horz, printed.vert);
  long refInk = 0, plainInk = 0;
  for (bool b : ref) refInk += b;
  for (bool b : plainRef) plainInk += b;
  ASSERT_GT(refInk, plainInk + 1000);
  for (size_t i = 0; i < printed.images.size(); ++i) {
    SCOPED_TRACE(i);
    const Split split = CompareWithReference(printed.images[i], ref, printed.horz, printed.vert);
    EXPECT_EQ(split.outside, 0);
    EXPECT_GT(split.inside, refInk / 10);
    // The date: dots where the text alone has none.
    EXPECT_GT(CompareWithReference(printed.images[i], plainRef, printed.horz, printed.vert).outside, 1000);
  }

  // A second sheet on another thread reads the same store.
  std::vector<std::u16string> rows;
  std::thread other([&] {
    Run(Start(), [&rows](tu::Script& s) {
      OnPage(s, "rows", [&rows](HWND p) {
        rows = Rows(p);
        return true;
      });
    }, IDCANCEL);
  });
  other.join();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4], u"DRAFT 7");
}

TEST_F(WatermarkPrint, ABitmapWatermarkChosenThroughTheFileDialogPrintsItsPicture) {
  // 200 x 100 black pixels at 100 dpi: 2 x 1 inches, 1200 x 600 dots at the printer's 600 dpi.
  const bitmappng::Pixels black{200, 100, std::vector<uint32_t>(200 * 100, 0)};
  const std::vector<BYTE> bmp = bitmappng::EncodeBmp(black, 3937, false);
  std::ofstream(root.host("logo.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  for (bool firstOnly : {false, true}) {
    SCOPED_TRACE(firstOnly);
    {
      WatermarkStore store;
      store.Delete(u"Logo");
    }
    std::vector<BYTE> out = Run(Start(), [firstOnly](tu::Script& s) {
      s.click(kNewBitmap);
      s.wait_for(tu::Query(u"#32770", u"New Bitmap Watermark"));
      s.type(kName, u"Logo", true);
      s.answer_file_dialog(u"C:\\logo.bmp");
      s.click(kBrowse);
      s.click(IDOK);
      s.wait_for(tu::Query(u"#32770", kSheetTitle));
      if (firstOnly) s.click(kFirstPage);
    });
    ASSERT_EQ(Name(Record(out)->oem.Watermark), u"Logo");
    ASSERT_EQ(Record(out)->oem.FirstPageOnly, firstOnly ? 1 : 0);
    PrintedJob printed = PrintJob(reinterpret_cast<DEVMODEW*>(out.data()), 3);
    ASSERT_EQ(printed.images.size(), 3u);
    for (size_t i = 0; i < printed.images.size(); ++i) {
      SCOPED_TRACE(i);
      const jobstream::PageImage& page = printed.images[i];
      long ink = 0;
      for (int y = 0; y < static_cast<int>(page.height); ++y)
        for (int x = 0; x < static_cast<int>(page.width); ++x) ink += Inks(page, x, y) != 0;
      if (firstOnly && i > 0) {
        EXPECT_EQ(ink, 0);
        continue;
      }
      // The picture as one solid block of its shape, about its own size (the page's longer side
      // stands for 297 mm, so a smaller sheet shrinks it a little).
      int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
      for (int y = 0; y < static_cast<int>(page.height); ++y)
        for (int x = 0; x < static_cast<int>(page.width); ++x)
          if (Inks(page, x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      const long width = right - left + 1, height = bottom - top + 1;
      EXPECT_NEAR(ink, width * height, width * height / 100);
      EXPECT_NEAR(width, 2 * height, 12);
      EXPECT_GE(width, 1200 * 85 / 100);
      EXPECT_LE(width, 1200);
    }
  }
}
