// The advanced settings page over a stand-in scan window: which controls it shows and enables for
// each resolution, colour mode and source, the colour-mode rules the basic page applies, APP
// mode's skip-blank box and ID-card switch, restore defaults, what each control stores and marks,
// the border dialog, the Alt commands, and its pictures in English, French and Arabic.
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "advsetting.h"
#include "dshelpers.h"
#include "language.h"
#include "language_library.h"
#include "modelini.h"
#include "scanwindow.h"
#include "scanxfer.h"
#include "twrc.h"

#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

// The scan window as the page sees it: the record, counts of the marks and preview rebuilds, the
// save settings of APP mode, and the commands sent to it.
class StandInWindow : public CDialog, public IAdvancedOwner, public ISaveSettings {
 public:
  StandInWindow() : tmpl_(DS_SETFONT | WS_POPUP | WS_VISIBLE, 201, 214, u"") {
    GetDefaultUIParameter(&record);
    EXPECT_TRUE(CreateIndirect(tmpl_.get(), nullptr));
  }
  ~StandInWindow() override {
    if (m_hWnd) DestroyWindow();
  }

  NewUIParameter& Record() override { return record; }
  void MarkCustomSetting() override { ++marks; }
  void RebuildPreviewImage() override { ++rebuilds; }
  bool ShowsDefaultSetting() override { return defaultShown; }
  int GetResolution() override { return dpi; }
  ISaveSettings* SaveSettings() override { return g_bAppMode ? this : nullptr; }
  CWnd* Window() override { return this; }
  void CommitSaveSettings(BOOL) override {}

  NewUIParameter record;
  int marks = 0, rebuilds = 0;
  bool defaultShown = false;
  int dpi = 300;
  std::vector<UINT> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The window's own commands (Enter and Escape reach the window as IDOK and IDCANCEL).
    if (lParam == 0 && LOWORD(wParam) > IDCANCEL) commands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }

 private:
  TemplateBuilder tmpl_;
};

class AdvancedPage : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
    g_bAutoRotate = g_bFillHole = g_bSkipBlankPage = FALSE;
    g_SharpLen = {15, 15, 15, 15};
  }
  void TearDown() override {
    page_.reset();
    window_.reset();
    g_bAutoRotate = g_bFillHole = g_bSkipBlankPage = FALSE;
    LanguageLibraryTest::TearDown();
  }

  // The model's three options of the page, written to its file as the next page is made.
  void OfferOptions(bool offered) { offered_ = offered; }

  // A window and its page, shown, in the English library unless another one is in use.
  CAdvancedSetting& Open(bool appMode, const char16_t* library = twaintest::kEnglishLibrary) {
    g_bAppMode = appMode ? TRUE : FALSE;
    UseLibrary(library);
    WCHAR ini[MAX_PATH];
    GetTwainIniPath(ini);
    for (const char16_t* key : {u"HasAutoRotate", u"HasSkipBlankPage", u"HasFillHole"})
      EXPECT_TRUE(WritePrivateProfileStringW(u"TWAIN", key, offered_ ? u"TRUE" : u"FALSE", ini));
    page_.reset();
    window_ = std::make_unique<StandInWindow>();
    page_ = std::make_unique<CAdvancedSetting>(window_.get());
    EXPECT_TRUE(page_->Create(window_.get()));
    EXPECT_FALSE(page_->GetStyle() & WS_VISIBLE) << "made hidden";
    page_->SetWindowPos(nullptr, 2, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    return *page_;
  }
  StandInWindow& Window() { return *window_; }
  AdvancedSetting& Values() { return window_->record.advancedsetting; }

  HWND Item(int id) { return ::GetDlgItem(page_->m_hWnd, id); }
  bool Shown(int id) { return (::GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
  bool Enabled(int id) { return ::IsWindowEnabled(Item(id)) != FALSE; }
  int Selection(int id) { return static_cast<int>(::SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  int Checked(int id) { return static_cast<int>(::SendMessageW(Item(id), BM_GETCHECK, 0, 0)); }

  bool AtDefaults() {
    const AdvancedSetting defaults = CAdvancedSetting::DefaultAdvancedSetting();
    return memcmp(&Values(), &defaults, sizeof defaults) == 0;
  }

  // A record with every advanced value away from its default.
  static AdvancedSetting Changed() {
    AdvancedSetting a = CAdvancedSetting::DefaultAdvancedSetting();
    for (int k = 0; k < 4; ++k) a.iBright[k] = 10 + k, a.iContrast[k] = -20 - k, a.iCurve[k] = 1 + k % 4;
    a.iGamma = 25, a.iThreshold = 90, a.iDescreen = 1, a.iFadeCorrect = 2, a.iRotate = 3, a.iDeskew = 1,
    a.iHalftone = 1, a.iFillHole = 1, a.leftLen = 40, a.rightLen = 50, a.topLen = 60, a.bottomLen = 70;
    return a;
  }

 private:
  std::unique_ptr<StandInWindow> window_;
  std::unique_ptr<CAdvancedSetting> page_;
  bool offered_ = true;
};

constexpr int kLists[] = {IDC_ADV_DESCREEN, IDC_ADV_FADE, IDC_ADV_ROTATE};
constexpr int kAdjustButtons[] = {IDC_ADV_BRIGHT_CONTRAST, IDC_ADV_GAMMA, IDC_ADV_HISTOGRAM, IDC_ADV_CURVE};

// One table over mode, resolution, colour mode and source: which options are shown and which
// lists and adjustment buttons can be used. The options are offered below 1,200 dpi, whatever the
// index of the resolution in its list (index 5 is 400 dpi on a long list, index 4 can be 300).
TEST_F(AdvancedPage, ControlsFollowResolutionColourModeAndSource) {
  struct Row {
    const char* what;
    bool app, idCard;
    int colour, resolution, dpi, source;
    bool deskew, skip, fill;
    // Enabled: descreen, fading, rotation, then brightness/contrast, gamma, histogram, curve.
    bool lists[3], buttons[4];
  };
  const Row rows[] = {
      {"colour", false, false, 2, 2, 300, 0, true, false, true, {1, 1, 1}, {1, 1, 1, 1}},
      {"grey", false, false, 1, 2, 300, 0, true, false, true, {1, 0, 1}, {1, 1, 1, 1}},
      {"black and white", false, false, 0, 2, 300, 0, false, false, true, {0, 0, 1}, {0, 1, 0, 0}},
      {"1200 dpi at index 4", false, false, 2, 4, 1200, 0, false, false, false, {1, 1, 1}, {1, 1, 1, 1}},
      {"300 dpi at index 4", false, false, 2, 4, 300, 0, true, false, true, {1, 1, 1}, {1, 1, 1, 1}},
      {"400 dpi at index 5", false, false, 2, 5, 400, 0, true, false, true, {1, 1, 1}, {1, 1, 1, 1}},
      {"1200 dpi at index 7", false, false, 2, 7, 1200, 0, false, false, false, {1, 1, 1}, {1, 1, 1, 1}},
      {"feeder", false, false, 2, 2, 300, 1, true, false, true, {1, 1, 1}, {1, 1, 0, 1}},
      {"feeder both sides", false, false, 2, 2, 300, 2, true, false, true, {1, 1, 1}, {1, 1, 1, 1}},
      {"APP colour", true, false, 2, 2, 300, 0, true, true, true, {1, 1, 1}, {1, 1, 1, 1}},
      {"APP black and white", true, false, 0, 2, 300, 0, false, false, true, {0, 0, 1}, {0, 1, 0, 0}},
      {"APP 1200 dpi", true, false, 1, 4, 1200, 0, false, false, false, {1, 0, 1}, {1, 1, 1, 1}},
      {"APP ID card", true, true, 2, 2, 300, 0, false, false, true, {0, 0, 0}, {0, 0, 0, 0}},
  };
  OfferOptions(true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CAdvancedSetting& page = Open(r.app);
    StandInWindow& w = Window();
    w.record.basicsetting.iColorMode = r.colour;
    w.record.basicsetting.iResolution = r.resolution;
    w.record.basicsetting.iSource = r.source;
    w.dpi = r.dpi;
    w.m_ImgSaveSettings.bIDCardScan = r.idCard;
    page.RefreshAdvanced();
    EXPECT_EQ(Shown(IDC_ADV_DESKEW), r.deskew);
    EXPECT_EQ(Shown(IDC_ADV_SKIP_BLANK), r.skip);
    EXPECT_EQ(Shown(IDC_ADV_FILL_HOLE), r.fill);
    EXPECT_EQ(Shown(IDC_ADV_BORDER), r.fill);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Enabled(kLists[i]), r.lists[i]) << "list " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Enabled(kAdjustButtons[i]), r.buttons[i]) << "button " << i;
    EXPECT_TRUE(Shown(IDC_ADV_DEFAULTS));
    EXPECT_TRUE(Enabled(IDC_ADV_DEFAULTS));
  }
  // A model without the options never shows them.
  OfferOptions(false);
  Open(true).RefreshAdvanced();
  for (int id : {IDC_ADV_DESKEW, IDC_ADV_SKIP_BLANK, IDC_ADV_FILL_HOLE, IDC_ADV_BORDER}) EXPECT_FALSE(Shown(id)) << id;
}

// The colour mode chosen on the basic page: what stays usable, and which values the new mode
// cannot keep. Grey keeps the master channel's adjustments; black and white keeps the threshold.
TEST_F(AdvancedPage, ColourModeRulesFromTheBasicPage) {
  OfferOptions(true);
  struct Row {
    int colour;
    bool descreen, fade, adjust;  // enabled: descreen list, fading list, the three tone buttons
    int descreenValue, fadeValue, keptChannels;
    bool thresholdToDefault;
  };
  const Row rows[] = {{2, true, true, true, 1, 2, 4, true},
                      {1, true, false, true, 1, 0, 1, true},
                      {0, false, false, false, 0, 0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.colour);
    CAdvancedSetting& page = Open(false);
    Values() = Changed();
    page.RefreshAdvanced();
    Window().record.basicsetting.iColorMode = r.colour;
    page.ApplyColorModeToAdvanced();
    const AdvancedSetting& a = Values();
    const AdvancedSetting was = Changed();
    EXPECT_EQ(Enabled(IDC_ADV_DESCREEN), r.descreen);
    EXPECT_EQ(Enabled(IDC_ADV_FADE), r.fade);
    for (int id : {IDC_ADV_BRIGHT_CONTRAST, IDC_ADV_HISTOGRAM, IDC_ADV_CURVE}) EXPECT_EQ(Enabled(id), r.adjust) << id;
    EXPECT_TRUE(Enabled(IDC_ADV_GAMMA));
    EXPECT_EQ(a.iDescreen, r.descreenValue);
    EXPECT_EQ(Selection(IDC_ADV_DESCREEN), r.descreenValue);
    EXPECT_EQ(a.iFadeCorrect, r.fadeValue);
    EXPECT_EQ(Selection(IDC_ADV_FADE), r.fadeValue);
    for (int k = 0; k < 4; ++k) {
      const bool kept = k < r.keptChannels;
      EXPECT_EQ(a.iBright[k], kept ? was.iBright[k] : 0) << k;
      EXPECT_EQ(a.iContrast[k], kept ? was.iContrast[k] : 0) << k;
      EXPECT_EQ(a.iCurve[k], kept ? was.iCurve[k] : 0) << k;
    }
    EXPECT_EQ(a.iThreshold, r.thresholdToDefault ? GetDefaultThreshold() : was.iThreshold);
    // The rest is the page's own business, not the colour mode's.
    EXPECT_EQ(a.iGamma, was.iGamma);
    EXPECT_EQ(a.iRotate, was.iRotate);
    EXPECT_EQ(Window().marks, 0);
    EXPECT_EQ(Window().rebuilds, 0);
  }
}

// In APP mode the skip-blank box writes the save settings' flag and its copy, marking nothing.
// Choosing ID-card scanning brings every advanced value back to its default, clears the flag and
// draws the preview again, once: a later refresh finds nothing to change. The boxes and the
// scan's copies follow the reset record, so that an ID-card scan is neither deskewed nor filled.
TEST_F(AdvancedPage, SkipBlankBoxAndIDCardSwitchInAppMode) {
  OfferOptions(true);
  CAdvancedSetting& page = Open(true);
  StandInWindow& w = Window();
  Values() = Changed();
  page.RefreshAdvanced();
  EXPECT_EQ(Checked(IDC_ADV_DESKEW), BST_CHECKED);
  EXPECT_TRUE(g_bAutoRotate);
  EXPECT_TRUE(g_bFillHole);
  ASSERT_TRUE(Shown(IDC_ADV_SKIP_BLANK));
  ASSERT_TRUE(tu::click(Item(IDC_ADV_SKIP_BLANK)));
  EXPECT_EQ(w.m_ImgSaveSettings.bSkipBlankPage, 1);
  EXPECT_TRUE(g_bSkipBlankPage);
  EXPECT_EQ(w.marks, 0);

  w.m_ImgSaveSettings.bIDCardScan = 1;
  page.RefreshAdvanced();
  EXPECT_TRUE(AtDefaults());
  EXPECT_EQ(w.m_ImgSaveSettings.bSkipBlankPage, 0);
  EXPECT_FALSE(g_bSkipBlankPage);
  EXPECT_EQ(w.rebuilds, 1);
  EXPECT_EQ(w.marks, 0);
  for (int id : kLists) {
    EXPECT_EQ(Selection(id), 0) << id;
    EXPECT_FALSE(Enabled(id)) << id;
  }
  for (int id : kAdjustButtons) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Shown(IDC_ADV_DESKEW));
  EXPECT_FALSE(Shown(IDC_ADV_SKIP_BLANK));
  EXPECT_EQ(Checked(IDC_ADV_DESKEW), BST_UNCHECKED);
  EXPECT_FALSE(g_bAutoRotate);
  EXPECT_EQ(Checked(IDC_ADV_FILL_HOLE), BST_UNCHECKED);
  EXPECT_FALSE(g_bFillHole);
  EXPECT_FALSE(Enabled(IDC_ADV_BORDER));

  page.RefreshAdvanced();
  EXPECT_EQ(w.rebuilds, 1) << "already at the defaults";
  // Back to page-by-page scanning: the lists and buttons come back.
  w.m_ImgSaveSettings.bIDCardScan = 0;
  page.RefreshAdvanced();
  for (int id : kLists) EXPECT_TRUE(Enabled(id)) << id;
  for (int id : kAdjustButtons) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_TRUE(Shown(IDC_ADV_SKIP_BLANK));
  EXPECT_EQ(w.rebuilds, 1);
}

// Restore defaults writes the default values when any differs (or, in APP mode, when pages are
// skipped), marks the settings custom unless the default setting is shown, and draws the preview
// again; with everything at its default it does nothing at all.
TEST_F(AdvancedPage, RestoreDefaults) {
  OfferOptions(true);
  struct Row {
    const char* what;
    bool app, changed, skip, defaultShown;
    int marks, rebuilds;
  };
  const Row rows[] = {
      {"all at defaults", false, false, false, false, 0, 0},
      {"values changed", false, true, false, false, 1, 1},
      {"changed, default setting shown", false, true, false, true, 0, 1},
      {"APP, only pages skipped", true, false, true, false, 1, 1},
      {"APP, all at defaults", true, false, false, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CAdvancedSetting& page = Open(r.app);
    StandInWindow& w = Window();
    if (r.changed) Values() = Changed();
    w.m_ImgSaveSettings.bSkipBlankPage = r.skip;
    w.defaultShown = r.defaultShown;
    page.RefreshAdvanced();
    const int rebuildsBefore = w.rebuilds;
    ASSERT_TRUE(tu::click(Item(IDC_ADV_DEFAULTS)));
    EXPECT_TRUE(AtDefaults());
    EXPECT_EQ(w.m_ImgSaveSettings.bSkipBlankPage, 0);
    EXPECT_EQ(w.marks, r.marks);
    EXPECT_EQ(w.rebuilds - rebuildsBefore, r.rebuilds);
    for (int id : kLists) EXPECT_EQ(Selection(id), 0) << id;
    EXPECT_EQ(Checked(IDC_ADV_DESKEW), BST_UNCHECKED);
    EXPECT_EQ(Checked(IDC_ADV_FILL_HOLE), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(IDC_ADV_BORDER));
  }
}

// Each list and box stores its choice at once. A user's change marks the settings custom (the
// hole-filling box and the skip-blank box do not), descreen and fading draw the preview again;
// choosing the value already stored changes and marks nothing.
TEST_F(AdvancedPage, EveryChangeIsStoredAndMarkedOnce) {
  OfferOptions(true);
  CAdvancedSetting& page = Open(false);
  StandInWindow& w = Window();
  page.RefreshAdvanced();
  struct Row {
    int id;
    int AdvancedSetting::*field;
    int index;
    int rebuilds;
  };
  const Row rows[] = {{IDC_ADV_DESCREEN, &AdvancedSetting::iDescreen, 1, 1},
                      {IDC_ADV_FADE, &AdvancedSetting::iFadeCorrect, 3, 1},
                      {IDC_ADV_ROTATE, &AdvancedSetting::iRotate, 2, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    w.marks = w.rebuilds = 0;
    ASSERT_TRUE(tu::pick(Item(r.id), r.index));
    EXPECT_EQ(Values().*r.field, r.index);
    EXPECT_EQ(w.marks, 1);
    EXPECT_EQ(w.rebuilds, r.rebuilds);
    ASSERT_TRUE(tu::pick(Item(r.id), r.index));
    EXPECT_EQ(w.marks, 1) << "the stored value chosen again";
    EXPECT_EQ(w.rebuilds, r.rebuilds);
  }

  w.marks = w.rebuilds = 0;
  ASSERT_TRUE(tu::click(Item(IDC_ADV_DESKEW)));
  EXPECT_EQ(Values().iDeskew, 1);
  EXPECT_TRUE(g_bAutoRotate);
  EXPECT_EQ(w.marks, 1);
  ASSERT_TRUE(tu::click(Item(IDC_ADV_DESKEW)));
  EXPECT_EQ(Values().iDeskew, 0);
  EXPECT_FALSE(g_bAutoRotate);
  EXPECT_EQ(w.marks, 2);

  w.marks = 0;
  EXPECT_FALSE(Enabled(IDC_ADV_BORDER));
  ASSERT_TRUE(tu::click(Item(IDC_ADV_FILL_HOLE)));
  EXPECT_EQ(Values().iFillHole, 1);
  EXPECT_TRUE(g_bFillHole);
  EXPECT_TRUE(Enabled(IDC_ADV_BORDER));
  ASSERT_TRUE(tu::click(Item(IDC_ADV_FILL_HOLE)));
  EXPECT_EQ(Values().iFillHole, 0);
  EXPECT_FALSE(g_bFillHole);
  EXPECT_FALSE(Enabled(IDC_ADV_BORDER));
  EXPECT_EQ(w.marks, 0);
  EXPECT_EQ(w.rebuilds, 0);
}

// The border button opens the border dialog over the window; Escape keeps the stored margins,
// OK stores the typed ones; either way the scan's copy holds the record's margins afterwards.
TEST_F(AdvancedPage, BorderDialogFromHoleFilling) {
  OfferOptions(true);
  CAdvancedSetting& page = Open(false);
  Values().iFillHole = 1;
  Values().leftLen = 40, Values().rightLen = 50, Values().topLen = 60, Values().bottomLen = 70;
  page.RefreshAdvanced();
  ASSERT_TRUE(Enabled(IDC_ADV_BORDER));
  struct Row {
    UINT key;
    int left;
  };
  for (const Row& r : {Row{VK_ESCAPE, 40}, Row{VK_RETURN, 123}}) {
    SCOPED_TRACE(r.key);
    HWND owner = nullptr;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_BORDER)))
        .then("owner", [&owner](HWND cur) { return (owner = ::GetWindow(cur, GW_OWNER)) != nullptr; })
        .type(IDC_LEFT_EDIT, u"12.3", true)
        .press_key(r.key);
    tu::ScriptRun run(s);
    ASSERT_TRUE(tu::click(Item(IDC_ADV_BORDER)));
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_EQ(owner, Window().m_hWnd);
    EXPECT_EQ(Values().leftLen, r.left);
    EXPECT_EQ(Values().rightLen, 50);
    EXPECT_EQ(g_SharpLen.left, r.left);
    EXPECT_EQ(g_SharpLen.right, 50);
    EXPECT_EQ(g_SharpLen.top, 60);
    EXPECT_EQ(g_SharpLen.bottom, 70);
  }
  EXPECT_EQ(Window().marks, 0);
}

// Alt with the language's preview or scan key runs the window's command; Enter and Escape leave
// the page as it is.
TEST_F(AdvancedPage, AltKeysRunTheWindowsCommandsAndEnterEscapeDoNothing) {
  OfferOptions(true);
  CAdvancedSetting& page = Open(false);
  page.RefreshAdvanced();
  // A key's state follows the key messages taken from the queue.
  auto hold = [&page](UINT message, UINT key) {
    PostMessageW(page.m_hWnd, message, key, 0);
    MSG taken;
    return PeekMessageW(&taken, page.m_hWnd, message, message, PM_REMOVE) != FALSE;
  };
  for (BYTE key : {g_byPreviewKey, g_byScanKey, BYTE('X')}) {
    ASSERT_TRUE(hold(WM_KEYDOWN, key));
    MSG msg{};
    msg.hwnd = Item(IDC_ADV_ROTATE);
    msg.message = WM_SYSKEYDOWN;
    msg.wParam = key;
    page.PreTranslateMessage(&msg);
    ASSERT_TRUE(hold(WM_KEYUP, key));
  }
  EXPECT_EQ(Window().commands, (std::vector<UINT>{kCommandPreview, kCommandScan}));
  Window().commands.clear();
  ::SetFocus(Item(IDC_ADV_ROTATE));
  for (UINT key : {VK_RETURN, VK_ESCAPE}) ASSERT_TRUE(tu::press_key(key));
  tu::pump();
  EXPECT_TRUE(page.GetStyle() & WS_VISIBLE);
  EXPECT_EQ(Window().commands, std::vector<UINT>{});
}

// The page in each language, colour at 300 dpi with every option offered and hole filling on.
TEST_F(AdvancedPage, LooksAsStored) {
  OfferOptions(true);
  for (const twaintest::StagedLanguage& l : twaintest::kStagedLanguages) {
    SCOPED_TRACE(l.code);
    CAdvancedSetting& page = Open(true, l.library);
    Values().iFillHole = 1;
    Values().iDescreen = 1;
    page.RefreshAdvanced();
    tu::pump();
    const std::string name = std::string("advancedpage_") + l.code;
    Shots()[name] = winplat::window_image(Window().m_hWnd);
    ExpectPicture(name);
  }
}

}  // namespace
