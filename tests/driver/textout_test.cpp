// DrvTextOut on a recorded page: how often a glyph goes into the page's "Font Data" (once per page
// however often it is drawn, again on the next page), and glyphs that the clip leaves no column of
// drawing nothing at all.
#include <winplat/gdiengine.h>

#include <string>
#include <vector>

#include "drawing.h"
#include "recorder_test_util.h"

namespace {

using winplat::EngineBrush;
using winplat::EngineClip;
using winplat::EngineFont;
using winplat::EngineString;
using winplat::GlyphImage;
using winplat::PaletteFormat;

// What a page recorded of text: glyph heads in "Font Data", text commands, image pieces and their
// widths.
struct TextOnPage {
  int heads = 0;
  int textCommands = 0;
  std::vector<LONG> imageWidths;
};

TextOnPage Read(const pagerecord::Page& page) {
  TextOnPage t;
  const BYTE* font = page.stream(META_STREAM_FONT);
  const ULONG64 size = page.stream_size(META_STREAM_FONT);
  for (ULONG64 at = META_STREAM_TITLE_SIZE; at + sizeof(GlyphHead) <= size;) {
    GlyphHead head;
    std::memcpy(&head, font + at, sizeof head);
    const ULONG64 bytes = head.abBitmapBytes[0] | (head.abBitmapBytes[1] << 8) | (head.abBitmapBytes[2] << 16);
    at += sizeof head + bytes;
    ++t.heads;
  }
  for (const pagerecord::Band& band : page.bands)
    for (const pagerecord::Command& c : band.commands) {
      if (c.cmd.bOp & MCMD_OP_TEXT) ++t.textCommands;
      if (c.cmd.bOp != MCMD_OP_BITBLT) continue;
      const McmdBitBlt b = BandCommandAs<McmdBitBlt>(c.cmd);
      ImageDescriptor d;
      std::memcpy(&d, page.stream(META_STREAM_BITBLT) + b.dwDescriptorOffset, sizeof d);
      t.imageWidths.push_back(static_cast<SHORT>(d.wWidth));
    }
  return t;
}

// Every glyph is a solid block of 8 x 10 pixels standing on the baseline, except glyph 99, which
// is 3,000 x 600 (too large for "Font Data").
bool Block(HGLYPH hg, GlyphImage* out) {
  out->size = hg == 99 ? SIZEL{3000, 600} : SIZEL{8, 10};
  out->origin = POINTL{0, -out->size.cy};
  out->rows.assign(static_cast<size_t>((out->size.cx + 7) / 8) * out->size.cy, 0xFF);
  return true;
}

class TextOutTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_NE(pdev_ = OpenJob(nullptr), nullptr);
    ASSERT_EQ(BeginLogicalPage(pdev_), 1);
  }

  void TearDown() override {
    if (pdev_ && pdev_->job.pDLJob) DLCMF_CloseJob(pdev_, 0);
    RecorderTest::TearDown();
  }

  BOOL Draw(const EngineString& s, CLIPOBJ* clip) {
    SURFOBJ so = Surface(pdev_);
    return DrvTextOut(&so, s.get(), font_.get(), clip, nullptr, nullptr, black_.get(), nullptr, nullptr, 0x0D0D);
  }

  // Draws the glyphs of `codes` (each code its own glyph handle) 20 pixels apart along a baseline
  // from (x, y), with the text box round their cells.
  BOOL Text(const std::u16string& codes, LONG x, LONG y, CLIPOBJ* clip = nullptr) {
    std::vector<EngineString::Glyph> glyphs;
    for (size_t i = 0; i < codes.size(); ++i)
      glyphs.push_back({codes[i], POINTL{x + static_cast<LONG>(i) * 20, y}});
    const RECTL box{x, y - 10, x + static_cast<LONG>(codes.size()) * 20, y};
    return Draw(EngineString(glyphs, codes, box, SO_HORIZONTAL, 0), clip);
  }

  TextOnPage FinishPage() {
    EXPECT_EQ(EndLogicalPage(pdev_, 1), 1);
    TextOnPage t;
    if (!Capture().pages.empty()) t = Read(ParseCaptured(Capture().pages.back()));
    EXPECT_EQ(BeginLogicalPage(pdev_), 1);
    EXPECT_EQ(pdev_->pGlyphCache, nullptr);  // its offsets pointed into the finished page
    return t;
  }

  PDEV* pdev_ = nullptr;
  EngineBrush black_ = EngineBrush::solid(RGB(0, 0, 0), PaletteFormat::bgr());
  EngineFont font_{41, Block};
};

// A glyph drawn again and again on a page is written once; every occurrence is a command. The
// next page has its own "Font Data" and writes the glyph afresh.
TEST_F(TextOutTest, AGlyphIsDownloadedOncePerPage) {
  ASSERT_TRUE(Text(u"aaa", 200, 300));
  ASSERT_TRUE(Text(u"ab", 200, 400));
  ASSERT_TRUE(Text(u"a", 600, 900));
  TextOnPage first = FinishPage();
  EXPECT_EQ(first.heads, 2);
  EXPECT_EQ(first.textCommands, 6);

  ASSERT_TRUE(Text(u"a", 200, 300));
  TextOnPage second = FinishPage();
  EXPECT_EQ(second.heads, 1);
  EXPECT_EQ(second.textCommands, 1);
}

// The clip leaves a glyph no column (it ends where the clip begins, or lies beyond the sheet's
// edge in a run that is otherwise visible): nothing is recorded for it, in particular no image of
// no or negative width. A glyph cut to one column still gives that column.
TEST_F(TextOutTest, GlyphsWithoutAVisibleColumnDrawNothing) {
  const LONG sheet = pdev_->lSheetWidth;
  struct Case {
    const char* name;
    char16_t glyph;  // 'a' is 8 pixels wide, 99 is 3,000
    LONG x;
    RECTL clip;  // empty: no clip object
    bool watermark;
    std::vector<LONG> widths;
  };
  const Case cases[] = {
      {"clip begins where the glyph ends", u'a', 200, RECTL{208, 0, 400, 1000}, false, {}},
      {"clip ends where the glyph begins", u'a', 200, RECTL{0, 0, 200, 1000}, false, {}},
      {"large glyph beyond the sheet's edge", 99, sheet + 5, RECTL{}, false, {}},
      {"glyph beyond the sheet's edge under the watermark", u'a', sheet + 5, RECTL{}, true, {}},
      {"one column left", u'a', 200, RECTL{207, 0, 400, 1000}, false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string codes(1, c.glyph);
    if (c.watermark) pdev_->job.dwDrvFlags |= DRVF_WATERMARK;
    if (c.x >= sheet) {
      // The text box lies on the sheet, so the run counts as wholly visible.
      const std::vector<EngineString::Glyph> glyphs{{c.glyph, POINTL{c.x, 1000}}};
      ASSERT_TRUE(Draw(EngineString(glyphs, codes, RECTL{sheet - 100, 900, sheet - 1, 1000}, SO_HORIZONTAL, 0), nullptr));
    } else {
      const EngineClip clip(&c.clip, 1, c.clip, DC_RECT);
      ASSERT_TRUE(Text(codes, c.x, 300, clip.get()));
    }
    pdev_->job.dwDrvFlags &= ~DRVF_WATERMARK;
    const TextOnPage t = FinishPage();
    EXPECT_EQ(t.heads, 0);
    EXPECT_EQ(t.textCommands, 0);
    EXPECT_EQ(t.imageWidths, c.widths);
  }
}

}  // namespace
