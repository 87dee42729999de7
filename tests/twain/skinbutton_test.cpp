// The skinned buttons of the scan window, worked by the test user's mouse and keys: the picture of
// each state in each draw mode, the mask's shape deciding where a click lands, check boxes and
// radios, and keys that do nothing.
#include "../platform/support/dlgtemplate.h"
#include "painted_background.h"
#include "dshelpers.h"
#include "skinbutton.h"
#include "language_library.h"
#include "twrc.h"

#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <vector>

namespace tu = winplat::testuser;

namespace {

enum { kPush = 100, kCheck = 101, kRadioA = 102, kRadioB = 103, kRadioC = 104, kOther = 105 };

// The skins' faces, flat in their state's colour (twain/lang/art).
constexpr COLORREF kNormal = RGB(0xE4, 0xEC, 0xF6), kDown = RGB(0xA8, 0xBC, 0xD8), kOver = RGB(0xCC, 0xE0, 0xFA),
                   kDisabled = RGB(0xE2, 0xE2, 0xE2), kFocusPicture = RGB(0xF4, 0xF7, 0xFB);
constexpr COLORREF kBack = RGB(40, 120, 40);

class SkinDlg : public CDialog {
 public:
  explicit SkinDlg(bool modal = false) {
    tmpl_.item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kPush, 10, 10, 100, 30)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kCheck, 10, 50, 60, 20)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, kRadioA, 80, 50, 40, 20)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, kRadioB, 130, 50, 40, 20)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, kRadioC, 180, 50, 40, 20)
        .item(u"Button", u"Other", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, kOther, 10, 80, 60, 14);
    if (modal) m_lpDialogTemplate = tmpl_.get();
    else CreateIndirect(tmpl_.get());
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const struct {
      CxSkinButton* b;
      int id;
    } all[] = {{&push, kPush}, {&check, kCheck}, {&radioA, kRadioA}, {&radioB, kRadioB}, {&radioC, kRadioC}};
    for (const auto& a : all) {
      a.b->SubclassDlgItem(a.id, this);
      a.b->SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, 0, CxSkinButton::kStretch, 0, 0);
    }
    return TRUE;
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    FillClient(m_hWnd, dc->GetSafeHdc(), kBack);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    if (HIWORD(wp) == BN_CLICKED) clicks.push_back(LOWORD(wp));
    return CDialog::OnCommand(wp, lp);
  }
  void OnOK() override { clicks.push_back(IDOK); }
  void OnCancel() override { clicks.push_back(IDCANCEL); }

  // A point of a control (its client coordinates) on the screen.
  POINT Screen(int id, int x, int y) const {
    POINT p{x, y};
    ::MapWindowPoints(::GetDlgItem(m_hWnd, id), nullptr, &p, 1);
    return p;
  }
  COLORREF Pixel(int id, int x, int y) const {
    const POINT p = Screen(id, x, y);
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, p.x, p.y);
    ::ReleaseDC(nullptr, screen);
    return c;
  }

  CxSkinButton push, check, radioA, radioB, radioC;
  std::vector<int> clicks;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 240, 110, u"Skins"};
};

BEGIN_MESSAGE_MAP(SkinDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class SkinButtonTest : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
    UseLibrary(twaintest::kEnglishLibrary);
    tu::mouse_move(POINT{1900, 1060});
  }
};

// Each state shows its own picture, whatever the draw mode: at its own size from the top-left
// corner, stretched over the button or tiled (the skins are 96 x 28 with one-pixel lit
// edges; the button is larger, so a tile's ground shows again past x = 96).
TEST_F(SkinButtonTest, EachStateShowsItsPicture) {
  for (short mode : {CxSkinButton::kOwnSize, CxSkinButton::kStretch, CxSkinButton::kTile}) {
    SCOPED_TRACE(mode);
    SkinDlg dlg;
    dlg.push.SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, IDB_WARNING_BACK, 0, mode, 0, 0);
    tu::pump();
    RECT c;
    ::GetClientRect(dlg.push.m_hWnd, &c);
    ASSERT_GT(c.right, 100);
    const int far_x = 96 + 4;  // within the second tile, beyond the picture at its own size
    bool focus_seen = false;
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, kOther));
    auto expect_state = [&](COLORREF picture, const char* what) {
      SCOPED_TRACE(what);
      tu::pump();
      EXPECT_EQ(dlg.Pixel(kPush, 4, 4), picture);
      // The focus picture (a dialog background) is larger than the button, and at their own size
      // the pictures drawn after it leave the rest of it standing (the button erases nothing).
      if (picture == kFocusPicture) focus_seen = true;
      if (mode == CxSkinButton::kOwnSize && !focus_seen) {
        EXPECT_EQ(dlg.Pixel(kPush, far_x, 4), kBack) << "nothing drawn beyond the picture";
      } else if (mode != CxSkinButton::kOwnSize) {
        EXPECT_EQ(dlg.Pixel(kPush, far_x, 4), picture);
        if (mode == CxSkinButton::kStretch) {
          EXPECT_EQ(dlg.Pixel(kPush, c.right - 3, 4), picture);
        }
      }
    };
    expect_state(kNormal, "normal");
    ::SetFocus(dlg.push.m_hWnd);
    expect_state(kFocusPicture, "focus");
    const POINT on = dlg.Screen(kPush, 20, 10), off = dlg.Screen(kOther, 5, 5);
    tu::mouse_move(on);
    EXPECT_TRUE(dlg.push.IsOver());
    expect_state(kOver, "over, before focus");
    tu::mouse_press(on);
    expect_state(kDown, "pressed");
    tu::mouse_move(off);
    expect_state(kFocusPicture, "held, pointer away: not pressed");
    tu::mouse_move(on);
    expect_state(kDown, "held, pointer back");
    tu::mouse_release(on);
    EXPECT_EQ(dlg.clicks, std::vector<int>{kPush});
    tu::mouse_move(off);
    EXPECT_FALSE(dlg.push.IsOver());
    dlg.push.SetDownLook(TRUE);
    expect_state(kDown, "down look");
    dlg.push.SetDownLook(FALSE);
    dlg.push.EnableWindow(FALSE);
    expect_state(kDisabled, "disabled");
    dlg.DestroyWindow();
  }
}

// A mask shapes the button: it is hit and drawn only on the mask's non-white pixels, and drawn at
// its own size it takes the mask's size (the mask: 96 x 28, round corners).
TEST_F(SkinButtonTest, TheMaskDecidesWhereClicksLand) {
  SkinDlg dlg;
  dlg.push.SetSkin(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED, 0, IDB_SKIN_MASK,
                   CxSkinButton::kOwnSize, 0, 0);
  tu::pump();
  RECT w;
  ::GetWindowRect(dlg.push.m_hWnd, &w);
  EXPECT_EQ(w.right - w.left, 96);
  EXPECT_EQ(w.bottom - w.top, 28);
  EXPECT_EQ(dlg.Pixel(kPush, 0, 0), kBack) << "the corner is outside the shape";
  EXPECT_EQ(dlg.Pixel(kPush, 10, 4), kNormal);
  for (const POINT& p : {dlg.Screen(kPush, 0, 0), dlg.Screen(kPush, 95, 27)}) {
    EXPECT_EQ(::WindowFromPoint(p), dlg.m_hWnd);
    tu::mouse_press(p);
    tu::mouse_release(p);
  }
  EXPECT_EQ(dlg.clicks, std::vector<int>{});
  const POINT in = dlg.Screen(kPush, 48, 14);
  tu::mouse_press(in);
  tu::mouse_release(in);
  EXPECT_EQ(dlg.clicks, std::vector<int>{kPush});
  dlg.DestroyWindow();
}

// The mask's region: every run of non-white pixels of a row, the last column included.
TEST(SkinMask, RegionHoldsEveryNonWhitePixel) {
  const struct {
    const char* name;
    std::vector<POINT> black;
  } cases[] = {
      {"a single pixel in the last column", {{9, 2}}},
      {"a run reaching the last column", {{7, 0}, {8, 0}, {9, 0}}},
      {"runs at both edges of one row", {{0, 4}, {1, 4}, {9, 4}}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HDC screen = ::GetDC(nullptr);
    HBITMAP mask = ::CreateCompatibleBitmap(screen, 10, 5);
    ::ReleaseDC(nullptr, screen);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, mask);
    RECT all{0, 0, 10, 5};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    for (const POINT& p : c.black) ::SetPixel(dc, p.x, p.y, RGB(0, 0, 0));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    HRGN rgn = RegionFromMask(mask);
    ASSERT_NE(rgn, nullptr);
    int inside = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) inside += ::PtInRegion(rgn, x, y) ? 1 : 0;
    EXPECT_EQ(inside, static_cast<int>(c.black.size()));
    for (const POINT& p : c.black) EXPECT_TRUE(::PtInRegion(rgn, p.x, p.y)) << p.x << "," << p.y;
    ::DeleteObject(rgn);
    ::DeleteObject(mask);
  }
}

// A check box turns on a click and keeps its check when the button is let go away from it; radios
// of one group clear each other, by click and by program, and leave other groups alone.
TEST_F(SkinButtonTest, CheckBoxesAndRadios) {
  SkinDlg dlg;
  tu::pump();
  auto click = [&](int id) {
    const POINT p = dlg.Screen(id, 5, 5);
    tu::mouse_press(p);
    tu::mouse_release(p);
    tu::pump();
  };
  click(kCheck);
  EXPECT_EQ(dlg.check.GetCheck(), BST_CHECKED);
  tu::mouse_press(dlg.Screen(kCheck, 5, 5));
  tu::mouse_move(dlg.Screen(kOther, 5, 5));
  tu::mouse_release(dlg.Screen(kOther, 5, 5));
  tu::pump();
  EXPECT_EQ(dlg.check.GetCheck(), BST_CHECKED) << "released outside: kept";
  click(kCheck);
  EXPECT_EQ(dlg.check.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(dlg.clicks, (std::vector<int>{kCheck, kCheck}));

  dlg.push.SetCheck(BST_CHECKED);
  EXPECT_EQ(dlg.push.GetCheck(), BST_UNCHECKED) << "a push button has no check";

  dlg.radioC.SetCheck(BST_CHECKED);
  click(kRadioA);
  EXPECT_EQ(dlg.radioA.GetCheck(), BST_CHECKED);
  click(kRadioB);
  EXPECT_EQ(dlg.radioB.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dlg.radioA.GetCheck(), BST_UNCHECKED);
  dlg.radioA.SetCheck(BST_CHECKED);
  tu::pump();
  EXPECT_EQ(dlg.radioB.GetCheck(), BST_UNCHECKED) << "set by program";
  EXPECT_EQ(dlg.radioC.GetCheck(), BST_CHECKED) << "another group";
  dlg.DestroyWindow();
}

// Space and Enter on a focused skinned button do nothing: no click, no default button.
TEST_F(SkinButtonTest, KeysDoNothing) {
  SkinDlg dlg(true);
  tu::Script s;
  s.wait_for(tu::Query(u"#32770", u"Skins"));
  for (int id : {kPush, kCheck}) {
    s.then("focus", [id](HWND cur) { return ::SetFocus(::GetDlgItem(cur, id)) != nullptr; })
        .press_key(VK_SPACE)
        .press_key(VK_RETURN);
  }
  s.then("end", [&dlg](HWND) {
    dlg.EndDialog(IDABORT);
    return true;
  });
  tu::ScriptRun run(s);
  EXPECT_EQ(dlg.DoModal(), IDABORT);
  EXPECT_EQ(run.errors(), std::vector<std::string>{});
  EXPECT_EQ(dlg.clicks, std::vector<int>{});
  EXPECT_EQ(dlg.check.GetCheck(), BST_UNCHECKED);
}

}  // namespace
