// The look of a window holding the scan window's own controls in their states, in English, French
// and Arabic, compared with the stored pictures by a pixel tolerance.
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "drawstatics.h"
#include "dshelpers.h"
#include "skinbutton.h"
#include "transctl.h"
#include "language_library.h"
#include "twrc.h"

#include <winplat/testuser.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

namespace tu = winplat::testuser;

namespace {

enum {
  kNormal = 100, kDisabled, kDown, kFocus, kCheck, kRadioA, kRadioB, kSlider, kLabel, kPicture, kGroup, kTransCheck,
  kShaped
};

// A window of the controls over a background of two tones, as the scan window's pages are.
class ControlsDlg : public CDialog {
 public:
  explicit ControlsDlg(bool rtl) {
    const std::u16string ok = LoadStringById(IDS_OK), cancel = LoadStringById(IDS_CANCEL),
                         close = LoadStringById(IDS_CLOSE), reset = LoadStringById(IDS_BORDER_RESET),
                         left = LoadStringById(IDS_BORDER_LEFT), right = LoadStringById(IDS_BORDER_RIGHT),
                         width = LoadStringById(IDS_SIZE_WIDTH), size = LoadStringById(IDS_SIZE_DATA),
                         border = LoadStringById(IDS_BORDER), about = LoadStringById(IDS_ABOUT);
    tmpl_.item(u"Button", ok.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kNormal, 8, 8, 56, 16)
        .item(u"Button", cancel.c_str(), WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, kDisabled, 70, 8, 56, 16)
        .item(u"Button", close.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kDown, 132, 8, 56, 16)
        .item(u"Button", reset.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kFocus, 194, 8, 56, 16)
        .item(u"Button", left.c_str(), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kCheck, 8, 30, 56, 16)
        .item(u"Button", right.c_str(), WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, kRadioA, 70, 30, 56, 16)
        .item(u"Button", border.c_str(), WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, kRadioB, 132, 30, 56, 16)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_PUSHBUTTON, kShaped, 194, 30, 56, 16)
        .item(TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, kSlider, 8, 54, 120,
              20)
        .item(u"Static", width.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, kLabel, 136, 58, 60, 10)
        .item(u"Static", about.c_str(), WS_CHILD | WS_VISIBLE, kPicture, 200, 54, 50, 16)
        .item(u"Static", size.c_str(), WS_CHILD | WS_VISIBLE, kGroup, 8, 80, 120, 30)
        .item(u"Button", ok.c_str(), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kTransCheck, 136, 88, 80, 12);
    if (rtl) tmpl_.extended(WS_EX_LAYOUTRTL);
    CreateIndirect(tmpl_.get());
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const struct {
      CxSkinButton* b;
      int id;
    } skinned[] = {{&normal, kNormal}, {&disabled, kDisabled}, {&down, kDown}, {&focus, kFocus},
                   {&check, kCheck},   {&radioA, kRadioA},     {&radioB, kRadioB}};
    for (const auto& s : skinned) SkinTextButton(*s.b, this, s.id);
    // A focus picture and margin for the one shown with the focus; a shaped one at its own size.
    focus.SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, IDB_SKIN_OVER, 0,
                  CxSkinButton::kStretch, 1, 3);
    shaped.SubclassDlgItem(kShaped, this);
    shaped.SetSkin(IDB_SKIN_DOWN, IDB_SKIN_DOWN, IDB_SKIN_OVER, 0, 0, IDB_SKIN_MASK, CxSkinButton::kOwnSize, 0, 0);
    down.SetDownLook(TRUE);
    check.SetCheck(BST_CHECKED);
    radioB.SetCheck(BST_CHECKED);
    slider.SubclassDlgItem(kSlider, this);
    slider.SetRange(0, 10);
    slider.SetPos(3);
    label.SubclassDlgItem(kLabel, this);
    picture.SubclassDlgItem(kPicture, this);
    picture.SetBackgroundBitmap(IDB_SKIN_OVER);
    group.SubclassDlgItem(kGroup, this);
    transCheck.SubclassDlgItem(kTransCheck, this);
    transCheck.SetCheck(BST_CHECKED);
    return TRUE;
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    HBRUSH upper = ::CreateSolidBrush(RGB(0xDA, 0xE4, 0xF0)), lower = ::CreateSolidBrush(RGB(0xF2, 0xF2, 0xF2));
    RECT top{0, 0, r.right, r.bottom / 2}, bottom{0, r.bottom / 2, r.right, r.bottom};
    ::FillRect(dc->GetSafeHdc(), &top, upper);
    ::FillRect(dc->GetSafeHdc(), &bottom, lower);
    ::DeleteObject(upper);
    ::DeleteObject(lower);
    return TRUE;
  }
  CxSkinButton normal, disabled, down, focus, check, radioA, radioB, shaped;
  CTransparentSlider slider;
  CStaticTrans label;
  CStaticWithBkgBMP picture;
  Trans_GroupBox group;
  CTransCheckBox transCheck;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION, 258, 116, u"Controls"};
};

BEGIN_MESSAGE_MAP(ControlsDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class SkinPictures : public twaintest::LanguageLibraryTest {};

TEST_F(SkinPictures, ControlsInTheirStates) {
  const struct {
    const char16_t* library;
    const char* name;
    bool rtl;
  } langs[] = {{twaintest::kEnglishLibrary, "skin_controls_en", false},
               {twaintest::kFrenchLibrary, "skin_controls_fr", false},
               {twaintest::kArabicLibrary, "skin_controls_ar", true}};
  tu::mouse_move(POINT{1900, 1060});
  for (const auto& lang : langs) {
    UseLibrary(lang.library);
    {
      ControlsDlg dlg(lang.rtl);
      ASSERT_NE(dlg.m_hWnd, nullptr);
      ::SetFocus(dlg.focus.m_hWnd);
      tu::pump();
      // The pointer over the first button shows its hover picture.
      POINT over{10, 6};
      ::MapWindowPoints(dlg.normal.m_hWnd, nullptr, &over, 1);
      tu::mouse_move(over);
      tu::pump();
      HBITMAP shot = winplat::window_image(dlg.m_hWnd);
      ASSERT_NE(shot, nullptr);
      ExpectStoredPicture(shot, lang.name);
      DeleteObject(shot);
      tu::mouse_move(POINT{1900, 1060});
      dlg.DestroyWindow();
    }
  }
}

}  // namespace
