// The transparent slider, the transparent label and the picture label over a painted background of
// coloured stripes, left to right and mirrored: where the background must show, the pixel equals
// the background's pixel of the same column just outside the control.
#include "../platform/support/dlgtemplate.h"
#include "drawstatics.h"
#include "dsres.h"
#include "transctl.h"
#include "language_library.h"
#include "twrc.h"

#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <commctrl.h>
#include <gtest/gtest.h>

namespace tu = winplat::testuser;

namespace {

enum { kSlider = 100, kLabel = 101, kPicture = 102 };
constexpr COLORREF kStripes[] = {RGB(200, 60, 60), RGB(60, 160, 60), RGB(60, 60, 200), RGB(220, 200, 40)};
constexpr int kStripe = 37;  // pixels, counted from the left of the window as it is seen

class StripedDlg : public CDialog {
 public:
  explicit StripedDlg(bool rtl) {
    tmpl_.item(TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, kSlider, 10, 10, 140,
               24)
        .item(u"Static", u"Gamma", WS_CHILD | WS_VISIBLE | SS_LEFT, kLabel, 10, 44, 100, 10)
        .item(u"Static", u"Basic", WS_CHILD | WS_VISIBLE, kPicture, 10, 60, 80, 16);
    if (rtl) tmpl_.extended(WS_EX_LAYOUTRTL);
    CreateIndirect(tmpl_.get());
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    slider.SubclassDlgItem(kSlider, this);
    slider.SetRange(0, 100);
    slider.SetPos(50);
    label.SubclassDlgItem(kLabel, this);
    picture.SubclassDlgItem(kPicture, this);
    picture.SetBackgroundBitmap(IDB_TAB_OTHER);
    return TRUE;
  }
  // Stripes by the column as seen: a mirrored DC counts x from the right, so the stripes are laid
  // from the seen left edge whatever the layout.
  BOOL OnEraseBkgnd(CDC* dc) {
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    const bool mirrored = (::GetLayout(dc->GetSafeHdc()) & LAYOUT_RTL) != 0;
    for (int x = 0; x < r.right; x += kStripe) {
      HBRUSH b = ::CreateSolidBrush(kStripes[(x / kStripe) % 4]);
      RECT s{x, 0, std::min<int>(x + kStripe, r.right), r.bottom};
      if (mirrored) s = RECT{r.right - s.right, 0, r.right - s.left, r.bottom};
      ::FillRect(dc->GetSafeHdc(), &s, b);
      ::DeleteObject(b);
    }
    return TRUE;
  }
  CTransparentSlider slider;
  CStaticTrans label;
  CStaticWithBkgBMP picture;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION, 170, 90, u"Striped"};
};

BEGIN_MESSAGE_MAP(StripedDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COLORREF ScreenPixel(POINT p) {
  HDC screen = ::GetDC(nullptr);
  const COLORREF c = ::GetPixel(screen, p.x, p.y);
  ::ReleaseDC(nullptr, screen);
  return c;
}

// The texts come from the English library; the picture label's pictures from the data source's
// own module, as staged.
class DrawStaticsTest : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
    UseLibrary(twaintest::kEnglishLibrary);
    module_ = LoadLibraryExW(u"C:\\Windows\\twain_32\\VL7700\\VL7700TW.ds", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    g_hInstance = module_;
  }
  void TearDown() override {
    ReleaseLibrary();
    if (module_) FreeLibrary(module_);
    LanguageLibraryTest::TearDown();
  }
  HMODULE module_ = nullptr;
};

TEST_F(DrawStaticsTest, ControlsShowThePaintedBackground) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    StripedDlg dlg(rtl);
    ASSERT_NE(dlg.m_hWnd, nullptr);
    tu::pump();
    ASSERT_TRUE(dlg.slider.HasSnapshot());

    // The slider: along its top row, and left and right of its channel, the stripes go on; the
    // channel itself is drawn, and so is the thumb.
    RECT s, channel, thumb;
    ::GetWindowRect(dlg.slider.m_hWnd, &s);
    dlg.slider.GetChannelRect(&channel);
    dlg.slider.GetThumbRect(&thumb);
    for (int x = s.left + 1; x < s.right - 1; x += 9) {
      SCOPED_TRACE(x - s.left);
      EXPECT_EQ(ScreenPixel(POINT{x, s.top + 1}), ScreenPixel(POINT{x, s.top - 2}));
      EXPECT_EQ(ScreenPixel(POINT{x, s.bottom - 2}), ScreenPixel(POINT{x, s.top - 2})) << "ticks are not kept";
    }
    POINT inChannel{channel.left + 4, (channel.top + channel.bottom) / 2};
    if (inChannel.x >= thumb.left - 2 && inChannel.x <= thumb.right + 2) inChannel.x = channel.right - 4;
    ::MapWindowPoints(dlg.slider.m_hWnd, nullptr, &inChannel, 1);
    const POINT aboveChannel{inChannel.x, s.top - 2};
    EXPECT_NE(ScreenPixel(inChannel), ScreenPixel(aboveChannel)) << "the channel is drawn";
    POINT thumbFace{(thumb.left + thumb.right) / 2, thumb.top + 3};
    ::MapWindowPoints(dlg.slider.m_hWnd, nullptr, &thumbFace, 1);
    EXPECT_EQ(ScreenPixel(thumbFace), GetSysColor(COLOR_3DFACE)) << "the thumb";

    // The snapshot is taken once: moving the slider shows the same background.
    dlg.slider.SetPos(0);
    tu::pump();
    EXPECT_EQ(ScreenPixel(POINT{s.left + 20, s.top + 1}), ScreenPixel(POINT{s.left + 20, s.top - 2}));

    // The transparent label: the stripes around its black text.
    RECT l;
    ::GetWindowRect(dlg.label.m_hWnd, &l);
    const int emptyX = rtl ? l.left + 3 : l.right - 3;  // beyond the text's end
    EXPECT_EQ(ScreenPixel(POINT{emptyX, l.top + 2}), ScreenPixel(POINT{emptyX, l.top - 2}));
    int black = 0;
    for (int y = l.top; y < l.bottom; ++y)
      for (int x = l.left; x < l.right; ++x) black += ScreenPixel(POINT{x, y}) == RGB(0, 0, 0);
    EXPECT_GT(black, 10) << "the text is drawn in black";

    // The picture label: the module's picture stretched over it, its text centred in black; the
    // other tab's picture, then that of the tab shown.
    RECT p;
    ::GetWindowRect(dlg.picture.m_hWnd, &p);
    EXPECT_EQ(ScreenPixel(POINT{p.left + 3, p.top + 3}), RGB(0xD6, 0xDE, 0xE8));
    long sumX = 0, count = 0;
    for (int y = p.top; y < p.bottom; ++y)
      for (int x = p.left; x < p.right; ++x)
        if (ScreenPixel(POINT{x, y}) == RGB(0, 0, 0)) {
          sumX += x;
          ++count;
        }
    ASSERT_GT(count, 10);
    EXPECT_NEAR(static_cast<double>(sumX) / count, (p.left + p.right) / 2.0, 4.0) << "centred";
    dlg.picture.SetBackgroundBitmap(IDB_TAB_SHOWN);
    tu::pump();
    EXPECT_EQ(ScreenPixel(POINT{p.left + 3, p.top + 3}), RGB(0xFF, 0xFF, 0xFF));
    dlg.DestroyWindow();
  }
}

// A transparent label painted again on its own shows what it says now over the stripes, never over
// what it drew before: a shorter text leaves nothing of the longer one, and a disabled label shows
// no black at all.
TEST_F(DrawStaticsTest, ALabelPaintedAgainShowsOnlyWhatItSaysNow) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    StripedDlg dlg(rtl);
    ASSERT_NE(dlg.m_hWnd, nullptr);
    tu::pump();
    RECT l;
    ::GetWindowRect(dlg.label.m_hWnd, &l);
    // Black pixels of the label more than `skip` columns from the edge its text starts at (the
    // left, or the right in a mirrored dialog).
    auto black = [&](int skip) {
      int n = 0;
      for (int y = l.top; y < l.bottom; ++y)
        for (int x = l.left; x < l.right; ++x) {
          const int fromStart = rtl ? l.right - 1 - x : x - l.left;
          if (fromStart >= skip) n += ScreenPixel(POINT{x, y}) == RGB(0, 0, 0);
        }
      return n;
    };
    ASSERT_GT(black(8), 10) << "\"Gamma\" reaches past its first letter";
    dlg.label.SetWindowText(u"i");
    tu::pump();
    EXPECT_GT(black(0), 0) << "the new text";
    EXPECT_EQ(black(6), 0) << "nothing of the old text";
    dlg.label.EnableWindow(FALSE);
    tu::pump();
    EXPECT_EQ(black(0), 0) << "greyed";
    dlg.DestroyWindow();
  }
}

// A picture stretched over a mirrored DC (a right-to-left window's) fills the same place and reads
// as it was drawn: its left half stays on the left. The DC keeps its layout.
TEST(StretchBitmapOver, KeepsThePictureTheRightWayRoundInAMirroredDC) {
  const DWORD halves[2] = {0x00FF0000, 0x000000FF};  // red, then blue, as 32-bit pixels
  HBITMAP picture = CreateBitmap(2, 1, 1, 32, halves);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(20, 10, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  for (DWORD layout : {DWORD{0}, DWORD{LAYOUT_RTL}}) {
    SCOPED_TRACE(layout);
    SetLayout(dc, layout);
    StretchBitmapOver(dc, picture, RECT{0, 0, 20, 10});
    EXPECT_EQ(GetLayout(dc), layout);
    SetLayout(dc, 0);
    EXPECT_EQ(GetPixel(dc, 2, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 17, 5), RGB(0, 0, 255));
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DeleteObject(picture);
}

// The pictures the scan window takes from the data source's module rather than from its
// language library are in the module: the page tabs and the pages' backgrounds.
TEST_F(DrawStaticsTest, ModuleHoldsItsOwnPictures) {
  for (UINT id : {IDB_TAB_SHOWN, IDB_TAB_OTHER, IDB_BASIC_PAGE, IDB_BASIC_PAGE_RTL, IDB_APP_PAGE, IDB_ADVANCED_PAGE}) {
    HBITMAP b = LoadBitmapW(module_, MAKEINTRESOURCEW(id));
    EXPECT_NE(b, nullptr) << id;
    if (b) DeleteObject(b);
  }
}

// A label's tooltip is made by the first call and only retitled by later ones.
TEST_F(DrawStaticsTest, LabelTooltipIsMadeOnce) {
  StripedDlg dlg(false);
  dlg.label.SetToolTipText(u" Gamma ");
  CToolTipCtrl* tip = dlg.label.GetToolTip();
  ASSERT_NE(tip, nullptr);
  dlg.label.SetToolTipText(u" Threshold ");
  EXPECT_EQ(dlg.label.GetToolTip(), tip);
  EXPECT_EQ(tip->GetToolCount(), 1);
  EXPECT_EQ(tip->SendMessage(TTM_GETMAXTIPWIDTH), 300);
  dlg.DestroyWindow();
}

}  // namespace
