// The transparent controls over a painted dialog background, left to right and mirrored.
#include "../platform/support/dlgtemplate.h"
#include "painted_background.h"
#include "transctl.h"

#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBack = RGB(200, 220, 240);
constexpr COLORREF kFrame = RGB(0xAC, 0xAC, 0xAC);
enum { kGroup = 100, kLabel = 101, kCheck = 102 };

class PaintedDlg : public CDialog {
 public:
  explicit PaintedDlg(bool rtl) {
    tmpl_.item(u"Static", u"Colour", WS_CHILD | WS_VISIBLE, kGroup, 10, 10, 120, 60)
        .item(u"Static", u"Gamma", WS_CHILD | WS_VISIBLE, kLabel, 10, 80, 60, 10)
        .item(u"Button", u"Halftone", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kCheck, 10, 95, 100, 12);
    if (rtl) tmpl_.extended(WS_EX_LAYOUTRTL);
    CreateIndirect(tmpl_.get());
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    group.SubclassDlgItem(kGroup, this);
    label.SubclassDlgItem(kLabel, this);
    label.SetStyle(Trans_GroupBox::kCaptionOnly);
    check.SubclassDlgItem(kCheck, this);
    return TRUE;
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    FillClient(m_hWnd, dc->GetSafeHdc(), kBack);
    return TRUE;
  }
  // A point of a control (its own client coordinates, mirrored with it) in the window's image.
  POINT At(int id, int x, int y) {
    POINT p{x, y};
    ::MapWindowPoints(::GetDlgItem(m_hWnd, id), nullptr, &p, 1);
    RECT w;
    ::GetWindowRect(m_hWnd, &w);
    return {p.x - w.left, p.y - w.top};
  }
  Trans_GroupBox group, label;
  CTransCheckBox check;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION, 160, 120, u"Painted"};
};

BEGIN_MESSAGE_MAP(PaintedDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

struct Image {
  explicit Image(HWND top) : bmp(winplat::window_image(top)), dc(CreateCompatibleDC(nullptr)) { SelectObject(dc, bmp); }
  ~Image() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF at(POINT p) const { return GetPixel(dc, p.x, p.y); }
  HBITMAP bmp;
  HDC dc;
};

// The group frame is drawn in grey around the control with its top edge broken under the
// caption; inside, and around the caption-only label, the dialog's painted background shows.
// The check box stands on its own colour. Mirrored, the caption's break is at the right.
TEST(TransparentControls, ShowThePaintedBackground) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    PaintedDlg dlg(rtl);
    ASSERT_NE(dlg.m_hWnd, nullptr);
    dlg.check.SetBkColor(RGB(0xE2, 0xE2, 0xE2));
    winplat::testuser::pump();
    RECT g;
    ::GetClientRect(dlg.group.m_hWnd, &g);
    SIZE caption{};
    {
      HDC dc = ::GetDC(dlg.group.m_hWnd);
      HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(dlg.SendMessage(WM_GETFONT)));
      ::GetTextExtentPoint32W(dc, u"Colour", 6, &caption);
      ::SelectObject(dc, old);
      ::ReleaseDC(dlg.group.m_hWnd, dc);
    }
    const int top = caption.cy / 2 + 1;
    Image img(dlg.m_hWnd);
    EXPECT_EQ(img.at(dlg.At(kGroup, 1, g.bottom / 2)), kFrame) << "left edge";
    EXPECT_EQ(img.at(dlg.At(kGroup, g.right - 2, g.bottom / 2)), kFrame) << "right edge";
    EXPECT_EQ(img.at(dlg.At(kGroup, g.right / 2, g.bottom - 2)), kFrame) << "bottom edge";
    EXPECT_EQ(img.at(dlg.At(kGroup, g.right - 6, top)), kFrame) << "top edge after the caption";
    EXPECT_EQ(img.at(dlg.At(kGroup, 4, top)), kFrame) << "top edge before the caption";
    EXPECT_EQ(img.at(dlg.At(kGroup, 10, top)), kBack) << "the break before the caption";
    EXPECT_EQ(img.at(dlg.At(kGroup, g.right / 2, g.bottom - 8)), kBack) << "inside";
    RECT l;
    ::GetClientRect(dlg.label.m_hWnd, &l);
    EXPECT_EQ(img.at(dlg.At(kLabel, l.right - 2, l.bottom - 1)), kBack) << "no frame around the label";
    RECT c;
    ::GetClientRect(dlg.check.m_hWnd, &c);
    EXPECT_EQ(img.at(dlg.At(kCheck, c.right - 3, c.bottom / 2)), RGB(0xE2, 0xE2, 0xE2)) << "check box";

    // Style 1 takes the frame away on the next paint.
    dlg.group.SetStyle(Trans_GroupBox::kCaptionOnly);
    Image after(dlg.m_hWnd);
    EXPECT_EQ(after.at(dlg.At(kGroup, 1, g.bottom / 2)), kBack);
    dlg.DestroyWindow();
  }
}

}  // namespace
