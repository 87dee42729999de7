// The scan window's commands on a window of the staged machine: the named settings list with its
// Save and Delete buttons, the unit box, the tabs, the preview tools and scroll bars, the rules of
// the document source, APP mode's folding panels, and About, Help, Port and Details. The window
// is made from a test template that holds the controls the commands work on, so that only the
// commands run (not the window's start-up).
#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "basicsetting.h"
#include "dshelpers.h"
#include "language.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "papersize.h"
#include "scansettings.h"
#include "simscanner.h"
#include "source_window.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twrc.h"

#include <htmlhelp.h>
#include <strsafe.h>
#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/screen.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kEnglish = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";
constexpr const char16_t* kFrench = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll";

enum : WORD {
  kSettings = 10301, kSave = 10302, kDelete = 10303, kUnit = 20004, kPreviewPane = 10139, kHBar = 10151,
  kVBar = 10150, kSelect = 10149, kZoomIn = 10152, kZoomOut = 10153, kHand = 10310, kDiscard = 10311,
  kPreview = 20005, kPanels = 1000, kAbout = 20001, kHelp = 20002, kPort = 20003, kScan = 20006,
  kClose = 20007, kDetails = 10314, kTabBasic = 10352, kTabAdvanced = 10353,
};

// The window with the controls the window binds (the commands' among them), and the
// settings list, unit box and pane set up as start-up leaves them.
class TestWindow : public CMainUIDialog {
 public:
  // mirrored: laid out right to left, as the Arabic template is.
  explicit TestWindow(bool appMode, bool mirrored = false) {
    m_bAppMode = appMode;
    if (mirrored) tmpl_.extended(WS_EX_LAYOUTRTL);
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    tmpl_.item(u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL,
               kSettings, 10, 10, 100, 120)
        .item(u"Button", u"Save", button, kSave, 115, 10, 40, 14)
        .item(u"Button", u"Delete", button, kDelete, 115, 10, 40, 14)
        .item(u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kUnit, 170, 10,
              60, 60)
        .item(u"Button", u"Details", button, kDetails, 240, 10, 40, 14)
        .item(u"Button", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10342, 5, 2, 290, 28)
        .item(u"Static", u"Basic", WS_CHILD | WS_VISIBLE | SS_NOTIFY, kTabBasic, 10, 34, 50, 12)
        .item(u"Static", u"Advanced", WS_CHILD | WS_VISIBLE | SS_NOTIFY, kTabAdvanced, 62, 34, 50, 12)
        .item(u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, kPreviewPane, 10, 50, 200, 160)
        .item(u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, kHBar, 10, 212, 200, 8)
        .item(u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, kVBar, 212, 50, 8, 160)
        .item(u"Button", u"", button, kSelect, 230, 50, 16, 16)
        .item(u"Button", u"", button, kZoomIn, 230, 70, 16, 16)
        .item(u"Button", u"", button, kZoomOut, 230, 90, 16, 16)
        .item(u"Button", u"", button, kHand, 230, 110, 16, 16)
        .item(u"Button", u"", button, kDiscard, 230, 130, 16, 16)
        .item(u"Static", u"", WS_CHILD, 1009, 300, 10, 200, 130)
        .item(u"Static", u"", WS_CHILD, 1010, 300, 150, 200, 90)
        .item(u"Button", u"", button & ~WS_VISIBLE, kPanels, 280, 230, 12, 12)
        .item(u"Button", u"Help", button, kHelp, 10, 250, 40, 14)
        .item(u"Button", u"About", button, kAbout, 55, 250, 40, 14)
        .item(u"Button", u"Port", button, kPort, 100, 250, 40, 14)
        .item(u"Button", u"Preview", button, kPreview, 145, 250, 40, 14)
        .item(u"Button", u"Scan", button, kScan, 190, 250, 40, 14)
        .item(u"Button", u"Close", button, kClose, 235, 250, 40, 14)
        .item(u"Static", u"Unit:", WS_CHILD | WS_VISIBLE, 10208, 160, 0, 30, 8)
        .item(u"Static", u"", WS_CHILD, 10185, 10, 230, 100, 12)
        .item(u"Button", u"", button & ~WS_VISIBLE, 10298, 250, 150, 16, 16)
        .item(u"Button", u"", button & ~WS_VISIBLE, 10299, 250, 170, 16, 16);
  }

  BOOL MakeWindow() { return CreateIndirect(tmpl_.get(), nullptr); }

  // Dots per inch the rulers are given; the test window's resolution list is fixed.
  int GetResolution() override { return 150; }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const struct {
      CWnd* control;
      int id;
    } bound[] = {{&m_cbSettings, kSettings}, {&m_btnSave, kSave},       {&m_btnDelete, kDelete},
                 {&m_cbUnit, kUnit},         {&m_btnDetails, kDetails}, {&m_gbQuick, 10342},
                 {&m_tabBasic, kTabBasic},   {&m_tabAdvanced, kTabAdvanced}, {&m_Preview, kPreviewPane},
                 {&m_sbHorz, kHBar},         {&m_sbVert, kVBar},        {&m_btnSelect, kSelect},
                 {&m_btnZoomIn, kZoomIn},    {&m_btnZoomOut, kZoomOut}, {&m_btnHand, kHand},
                 {&m_btnDiscard, kDiscard},  {&m_btnPanels, kPanels},   {&m_btnHelp, kHelp},
                 {&m_btnAbout, kAbout},      {&m_btnPort, kPort},       {&m_btnPreview, kPreview},
                 {&m_btnScan, kScan},        {&m_btnClose, kClose}};
    for (const auto& b : bound)
      if (!b.control->m_hWnd) b.control->SubclassDlgItem(static_cast<UINT>(b.id), this);
    for (UINT id : {IDS_UNIT_INCH, IDS_UNIT_MM, IDS_UNIT_PIXEL}) m_cbUnit.AddString(LoadStringById(id).c_str());
    m_cbUnit.SetCurSel(m_nUnitIndex);
    m_Preview.InitPreview(this, m_sbHorz.m_hWnd, m_sbVert.m_hWnd);
    m_pSettingInfo = std::make_unique<CDlg_SettingInfo>(this, this);
    if (m_bAppMode) CreateAppPanels();
    return TRUE;
  }

 private:
  TemplateBuilder tmpl_{DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 520, 270, u"Scan"};
};

std::vector<std::u16string> Names(const CComboBox& list) {
  std::vector<std::u16string> names;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text;
    list.GetLBText(i, text);
    names.push_back(text.str());
  }
  return names;
}

std::vector<std::u16string> StoredNames() {
  WCHAR names[32][kSettingNameBuffer];
  const int n = GetSavedSettingNames(names, 32);
  return std::vector<std::u16string>(names, names + n);
}

NewUIParameter RecordWithColour(int colorMode) {
  NewUIParameter p{};
  p.basicsetting.iColorMode = colorMode;
  p.iUnit = 2;
  return p;
}

class MainCommands : public twaintest::StagedModelTest {
 protected:
  void SetUp() override {
    StagedModelTest::SetUp();
    Use(kEnglish, 0x0409);
  }
  void TearDown() override {
    window_.reset();
    winplat::set_screen_size(0, 0);
    g_bAppMode = FALSE;
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    StagedModelTest::TearDown();
  }
  // The interface language: the window loads its library by the user's Windows language; the
  // test reads the same library's texts while no window is open.
  void Use(const char16_t* path, LANGID language) {
    char text[16];
    snprintf(text, sizeof text, "0x%04X", language);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", text));
    if (library_) FreeLibrary(library_);
    library_ = LoadLibraryW(path);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
  }

  // The window over the store's default setting, as start-up leaves it: the default record saved
  // under the default name and current, the list filled from the store, Delete shown disabled.
  TestWindow& Open(bool appMode = false, std::vector<std::u16string> more = {}, bool mirrored = false) {
    SetResourceLibrary(library_);
    g_bAppMode = appMode;  // APP mode keeps its settings in a file of its own
    EXPECT_TRUE(OpenSettingsFile());
    EXPECT_TRUE(SaveNamedSetting(Default().c_str(), RecordWithColour(2)));
    int colour = 0;
    for (const std::u16string& name : more) EXPECT_TRUE(SaveNamedSetting(name.c_str(), RecordWithColour(colour++ % 2)));
    window_ = std::make_unique<TestWindow>(appMode, mirrored);
    EXPECT_TRUE(window_->MakeWindow());
    TestWindow& w = *window_;
    for (const std::u16string& name : StoredNames()) w.m_cbSettings.AddString(name.c_str());
    w.m_cbSettings.SetCurSel(0);
    w.m_nSelSetting = 0;
    w.m_StNewUIParameter = RecordWithColour(2);
    w.ApplyLoadedSetting();
    tu::pump();
    return w;
  }

  static std::u16string Default() { return LoadStringById(IDS_DEFAULT_SETTING); }
  static std::u16string Custom() { return LoadStringById(IDS_CUSTOM_SETTING); }
  std::u16string Shown() { return tu::text(window_->m_cbSettings.m_hWnd); }
  bool SaveShown() { return window_->m_btnSave.IsWindowVisible() != FALSE; }
  bool SaveEnabled() { return window_->m_btnSave.IsWindowEnabled() != FALSE; }
  bool DeleteShown() { return window_->m_btnDelete.IsWindowVisible() != FALSE; }
  bool DeleteEnabled() { return window_->m_btnDelete.IsWindowEnabled() != FALSE; }
  void TypeName(const std::u16string& text) { ASSERT_TRUE(tu::type(window_->m_cbSettings.m_hWnd, text, true)); }
  HWND Item(int id) { return ::GetDlgItem(window_->m_hWnd, id); }
  // A click in the middle of the preview pane, with the tool chosen.
  void ClickPaneCentre() {
    RECT pane;
    ::GetWindowRect(Item(kPreviewPane), &pane);
    const POINT centre{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    ASSERT_TRUE(tu::mouse_press(centre));
    ASSERT_TRUE(tu::mouse_release(centre));
  }

  // Runs a command whose dialogs the script answers.
  void RunWith(tu::Script s, int id) {
    tu::ScriptRun run(s);
    tu::click(Item(id));
    run.run();
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
  static tu::Script Answer(UINT title, int button) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(title))).click(button);
    return s;
  }

  HMODULE library_ = nullptr;
  std::unique_ptr<TestWindow> window_;
};

// Saving a new name stores the working record, appends it to the list and selects it; choosing a
// name loads its record; deleting it removes it from store and list and loads the first entry.
TEST_F(MainCommands, SaveChooseAndDeleteANamedSetting) {
  TestWindow& w = Open(false, {u"Photos"});
  EXPECT_FALSE(SaveShown());
  EXPECT_TRUE(DeleteShown());
  EXPECT_FALSE(DeleteEnabled()) << "the default setting cannot be deleted";

  w.m_StNewUIParameter.basicsetting.iResolution = 3;
  TypeName(u" Letters ");
  EXPECT_TRUE(SaveShown());
  EXPECT_TRUE(SaveEnabled());
  EXPECT_FALSE(DeleteShown());
  ASSERT_TRUE(tu::click(Item(kSave)));
  EXPECT_EQ(Names(w.m_cbSettings), (std::vector<std::u16string>{Default(), u"Photos", u"Letters"}));
  EXPECT_EQ(w.m_nSelSetting, 2);
  EXPECT_EQ(w.m_cbSettings.GetCurSel(), 2);
  EXPECT_TRUE(DeleteShown() && DeleteEnabled());
  EXPECT_FALSE(SaveShown() || SaveEnabled());
  NewUIParameter stored{};
  ASSERT_TRUE(LoadNamedSetting(u"Letters", &stored));
  EXPECT_EQ(stored.basicsetting.iResolution, 3);

  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Photos"));
  EXPECT_EQ(Shown(), u"Photos");
  EXPECT_EQ(w.m_nSelSetting, 1);
  EXPECT_EQ(w.m_StNewUIParameter.basicsetting.iColorMode, 0);
  EXPECT_EQ(w.m_StNewUIParameter.basicsetting.iResolution, 0);
  EXPECT_TRUE(DeleteShown() && DeleteEnabled());

  ASSERT_TRUE(tu::click(Item(kDelete)));
  EXPECT_EQ(Names(w.m_cbSettings), (std::vector<std::u16string>{Default(), u"Letters"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{Default(), u"Letters"}));
  EXPECT_EQ(Shown(), Default()) << "the first setting is loaded";
  EXPECT_EQ(w.m_nSelSetting, 0);
  EXPECT_EQ(w.m_StNewUIParameter.basicsetting.iColorMode, 2);
  EXPECT_FALSE(DeleteEnabled());
}

// Typing a name: the characters a name cannot hold go at once with the caret at the end, a 17th
// character is cut, and Save is offered (greyed for the default name) in place of Delete.
TEST_F(MainCommands, TypedNamesAreCleanedAndOfferSave) {
  TestWindow& w = Open();
  struct Case {
    const char16_t* typed;
    std::u16string shown;
    int caret;  // -1: not moved by the window
    bool saveEnabled;
  };
  // A slash typed before the text goes, and the caret moves to the end.
  TypeName(u"ab");
  ASSERT_TRUE(tu::press_key(VK_HOME));
  ASSERT_TRUE(tu::type(w.m_cbSettings.m_hWnd, u"/"));
  EXPECT_EQ(Shown(), u"ab");
  DWORD start = 0, end = 0;
  w.m_cbSettings.SendMessage(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 2u);
  const Case cases[] = {
      {u"x\\:*?\"<>|,y", u"xy", 2, true},
      {u"ABCDEFGHIJKLMNOPQ", u"ABCDEFGHIJKLMNOP", 16, true},
      {u"Scans", u"Scans", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown.begin(), c.shown.end()));
    TypeName(c.typed);
    EXPECT_EQ(Shown(), c.shown);
    if (c.caret >= 0) {
      DWORD start = 0, end = 0;
      w.m_cbSettings.SendMessage(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(static_cast<int>(start), c.caret);
      EXPECT_EQ(static_cast<int>(end), c.caret);
    }
    EXPECT_TRUE(SaveShown());
    EXPECT_EQ(SaveEnabled(), c.saveEnabled);
    EXPECT_FALSE(DeleteShown() || DeleteEnabled());
  }
  // The default name typed: Save greyed; closing the list without a choice keeps it so.
  TypeName(Default());
  EXPECT_TRUE(SaveShown());
  EXPECT_FALSE(SaveEnabled());
  w.m_cbSettings.ShowDropDown(TRUE);
  ASSERT_TRUE(tu::press_key(VK_ESCAPE));
  EXPECT_TRUE(SaveShown());
  EXPECT_FALSE(SaveEnabled());
  EXPECT_FALSE(DeleteShown());
}

// What Save refuses: a full list (even for a listed name), the default name (nothing stored, Save
// greyed), the custom name and an empty box (warning 1108); a listed name asks first and, on OK,
// is stored again and moved to the end, on Cancel nothing changes.
TEST_F(MainCommands, SaveRefusesReservedNamesAndAsksBeforeReplacing) {
  std::vector<std::u16string> fifteen;
  for (int i = 1; i <= 15; ++i) fifteen.push_back(u"Set " + std::u16string(1, static_cast<char16_t>(u'@' + i)));
  {
    TestWindow& w = Open(false, fifteen);
    ASSERT_EQ(w.m_cbSettings.GetCount(), 16);
    for (const std::u16string& name : {std::u16string(u"New one"), std::u16string(u"Set A")}) {
      TypeName(name);
      RunWith(Answer(IDS_WARNING, IDOK), kSave);
      EXPECT_EQ(StoredNames().size(), 16u);
    }
    window_.reset();
  }
  for (const std::u16string& name : fifteen) ASSERT_TRUE(DeleteNamedSetting(name.c_str()));

  TestWindow& w = Open(false, {u"Photos", u"Letters"});
  const std::vector<std::u16string> before{Default(), u"Photos", u"Letters"};
  // Typed, the default name greys Save; the command itself stores nothing under it either.
  w.m_cbSettings.SetWindowText(Default().c_str());
  w.m_StNewUIParameter.basicsetting.iResolution = 4;
  w.OnBnClickedSaveSetting();
  NewUIParameter stored{};
  ASSERT_TRUE(LoadNamedSetting(Default().c_str(), &stored));
  EXPECT_EQ(stored.basicsetting.iResolution, 0);
  EXPECT_TRUE(SaveShown());
  EXPECT_FALSE(SaveEnabled() || DeleteShown());

  for (const std::u16string& name : {Custom(), std::u16string(u"   ")}) {
    TypeName(name);
    RunWith(Answer(IDS_WARNING, IDOK), kSave);
    EXPECT_EQ(Names(w.m_cbSettings), before);
  }
  TypeName(u"Photos");
  RunWith(Answer(IDS_WARNING, IDCANCEL), kSave);
  EXPECT_EQ(Names(w.m_cbSettings), before);
  ASSERT_TRUE(LoadNamedSetting(u"Photos", &stored));
  EXPECT_EQ(stored.basicsetting.iResolution, 0);

  TypeName(u"Photos");
  RunWith(Answer(IDS_WARNING, IDOK), kSave);
  EXPECT_EQ(Names(w.m_cbSettings), (std::vector<std::u16string>{Default(), u"Letters", u"Photos"}));
  EXPECT_EQ(w.m_nSelSetting, 2);
  ASSERT_TRUE(LoadNamedSetting(u"Photos", &stored));
  EXPECT_EQ(stored.basicsetting.iResolution, 4);
}

// Delete does nothing for an empty box or a reserved name; a store that cannot be written leaves
// the new name unsaved: not listed, and Save still offered.
TEST_F(MainCommands, DeleteOfReservedNamesAndAFailedSaveChangeNothing) {
  TestWindow& w = Open(false, {u"Photos"});
  const std::vector<std::u16string> before{Default(), u"Photos"};
  for (const std::u16string& name : {std::u16string(), Default(), Custom()}) {
    w.m_cbSettings.SetWindowText(name.c_str());
    w.OnBnClickedDeleteSetting();
    EXPECT_EQ(Names(w.m_cbSettings), before);
    EXPECT_EQ(StoredNames(), before);
  }

  WCHAR file[MAX_PATH];
  ASSERT_TRUE(GetSettingsFilePath(file));
  ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
  TypeName(u"Letters");
  ASSERT_TRUE(tu::click(Item(kSave)));
  EXPECT_EQ(Names(w.m_cbSettings), before);
  EXPECT_EQ(Shown(), u"Letters");
  EXPECT_TRUE(SaveShown() && SaveEnabled()) << "the setting was not saved";
  EXPECT_FALSE(DeleteShown());
  SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL);
}

// A control's change marks the setting custom once; choosing the record's own unit marks nothing.
TEST_F(MainCommands, UnitBoxMarksTheSettingCustomOnlyForAnotherUnit) {
  TestWindow& w = Open(false, {u"Photos"});
  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Photos"));
  ASSERT_TRUE(tu::pick(w.m_cbUnit.m_hWnd, 2));
  EXPECT_EQ(Shown(), u"Photos");
  EXPECT_EQ(w.m_nSelSetting, 1);

  ASSERT_TRUE(tu::pick(w.m_cbUnit.m_hWnd, 1));
  EXPECT_EQ(w.m_StNewUIParameter.iUnit, 1);
  EXPECT_EQ(w.m_nUnitIndex, 1);
  EXPECT_EQ(w.m_Preview.Ruler().unit, 2) << "millimetres on the rulers";
  EXPECT_EQ(Shown(), Custom());
  EXPECT_EQ(w.m_nSelSetting, -1);
  EXPECT_TRUE(SaveShown());
  EXPECT_FALSE(DeleteShown());

  // Loading a setting puts its unit back in the box.
  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Photos"));
  EXPECT_EQ(w.m_cbUnit.GetCurSel(), 2);
  EXPECT_EQ(Shown(), u"Photos");
}

// The tabs switch once: a click on the tab shown changes nothing.
TEST_F(MainCommands, TabsSwitchOnlyToTheOtherPage) {
  TestWindow& w = Open();
  ASSERT_TRUE(tu::click(Item(kTabBasic)));
  EXPECT_FALSE(w.m_bAdvancedTab);
  ASSERT_TRUE(tu::click(Item(kTabAdvanced)));
  EXPECT_TRUE(w.m_bAdvancedTab);
  ASSERT_TRUE(tu::click(Item(kTabAdvanced)));
  EXPECT_TRUE(w.m_bAdvancedTab);
  // Loading a setting returns to the basic page.
  w.ApplyLoadedSetting();
  EXPECT_FALSE(w.m_bAdvancedTab);
}

// The tool buttons set the pane's tool; with the zoom tool the pane zooms in and the scroll bars
// move within their ranges by line, page, end and thumb, the pane following them.
TEST_F(MainCommands, ToolsAndScrollBarsDriveThePane) {
  TestWindow& w = Open();
  for (const auto& [id, mode] : {std::pair{kHand, 3}, std::pair{kZoomOut, 2}, std::pair{kSelect, 0},
                                 std::pair{kZoomIn, 1}}) {
    ASSERT_TRUE(tu::click(Item(id)));
    EXPECT_EQ(w.m_Preview.ToolModeNow(), mode);
  }
  ClickPaneCentre();
  ASSERT_GT(w.m_Preview.Zoom(), 1.0f);

  for (const auto& [bar, horizontal] : {std::pair{kHBar, true}, std::pair{kVBar, false}}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    const HWND h = Item(bar);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(h, SB_CTL, &info));
    const int limit = info.nMax - static_cast<int>(info.nPage) + 1;
    ASSERT_GT(limit, info.nMin + static_cast<int>(info.nPage)) << "the zoomed canvas is larger than the pane";
    auto offset = [&] { return horizontal ? w.m_Preview.Tracker().offsetX : w.m_Preview.Tracker().offsetY; };
    auto send = [&](UINT code, int thumb = 0) {
      w.SendMessage(horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(h));
      return GetScrollPos(h, SB_CTL);
    };
    EXPECT_EQ(send(SB_TOP), info.nMin);
    EXPECT_EQ(send(SB_LINEUP), info.nMin) << "never above the minimum";
    EXPECT_EQ(send(SB_LINEDOWN), info.nMin + 1);
    EXPECT_EQ(send(SB_PAGEUP), info.nMin) << "a page up stops at the minimum";
    EXPECT_EQ(send(SB_PAGEDOWN), info.nMin + static_cast<int>(info.nPage));
    EXPECT_EQ(send(SB_BOTTOM), limit);
    EXPECT_EQ(send(SB_PAGEDOWN), limit);
    EXPECT_EQ(send(SB_THUMBTRACK, 7), 7);
    EXPECT_EQ(send(SB_ENDSCROLL), 7);
    EXPECT_FLOAT_EQ(-offset(), 7.0f - static_cast<float>(info.nMin)) << "the pane scrolls with its bar";
  }
}

// In a mirrored (right-to-left) window the pane shows the glass as it lies, and so does the bar
// that scrolls it across: a press on its right arrow moves the view to the right of the page, one
// on its left arrow back.
TEST_F(MainCommands, InAMirroredWindowTheHorizontalBarScrollsThePaneAsItLies) {
  TestWindow& w = Open(false, {}, true);
  ASSERT_EQ(GetWindowLongW(w.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
  ASSERT_TRUE(tu::click(Item(kZoomIn)));
  ClickPaneCentre();
  ASSERT_GT(w.m_Preview.Zoom(), 1.0f);
  const HWND bar = Item(kHBar);
  RECT r;
  ::GetWindowRect(bar, &r);
  const int start = GetScrollPos(bar, SB_CTL);
  const float offset = w.m_Preview.Tracker().offsetX;
  auto press = [&](int x) {
    const POINT at{x, (r.top + r.bottom) / 2};
    ASSERT_TRUE(tu::mouse_press(at));
    ASSERT_TRUE(tu::mouse_release(at));
  };
  press(r.right - 3);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), start + 1);
  EXPECT_FLOAT_EQ(w.m_Preview.Tracker().offsetX, offset - 1.0f) << "the view moves right across the page";
  press(r.left + 2);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), start);
  EXPECT_FLOAT_EQ(w.m_Preview.Tracker().offsetX, offset);
}

// The document source decides whether the glass can be previewed: the feeders disable Preview,
// the four tools and discard; back on the glass all of them work again, discard included.
TEST_F(MainCommands, FeederSourcesDisableThePreviewAndItsTools) {
  TestWindow& w = Open();
  const int controls[] = {kPreview, kSelect, kZoomIn, kZoomOut, kHand, kDiscard};
  ::EnableWindow(Item(kDiscard), FALSE);  // no preview yet
  for (const auto& [source, enabled] : {std::pair{1, false}, std::pair{0, true}, std::pair{2, false},
                                        std::pair{4, false}, std::pair{3, false}, std::pair{0, true}}) {
    w.m_StNewUIParameter.basicsetting.iSource = source;
    w.ApplySourceRules();
    for (int id : controls) EXPECT_EQ(IsWindowEnabled(Item(id)) != FALSE, enabled) << "source " << source << " control " << id;
  }
}

// About, Help, Port and Details: each runs its dialog over the window (Help asks the help viewer
// for the file of the mode and language) and leaves the window usable.
TEST_F(MainCommands, AboutHelpPortAndDetailsRunTheirDialogs) {
  TestWindow& w = Open();
  WCHAR product[MAX_PATH];
  ReadModelIniString(u"TWAIN", u"Product Name(%s)", product);
  tu::Script about;
  about.wait_for(tu::Query(u"#32770", LoadStringById(IDS_ABOUT)))
      .expect_text(IDC_ABOUT_PRODUCT, product)
      .then("the window waits", [&w](HWND) { return !w.IsWindowEnabled(); })
      .click(IDOK);
  RunWith(about, kAbout);
  EXPECT_TRUE(w.IsWindowEnabled());

  tu::Script details;
  details.wait_for(tu::Query(u"#32770", LoadStringById(IDS_DETAILS)))
      .expect_text(IDC_DETAIL_SOURCE, LoadStringById(IDS_SOURCE_FLATBED))
      .click(IDOK);
  RunWith(details, kDetails);

  // Port confirmed with the USB port the record has: the setting stays as it was; cancelled after
  // choosing a network scanner: the port type comes back.
  const std::u16string shown = Shown();
  RunWith(Answer(IDS_PORT, IDOK), kPort);
  EXPECT_EQ(w.m_StNewUIParameter.iPortType, 0);
  EXPECT_EQ(Shown(), shown);
  // The dialog records the network choice when its check fails (no scanner answers here).
  tu::Script cancelled;
  cancelled.wait_for(tu::Query(u"#32770", LoadStringById(IDS_PORT)))
      .click(IDC_PORT_NAME)
      .type(IDC_PORT_ADDRESS, u"10.0.0.5", true)
      .click(IDOK)
      .wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
      .click(IDOK)
      .wait_for(tu::Query(u"#32770", LoadStringById(IDS_PORT)))
      .then("the failed check chose the network", [&w](HWND) { return w.m_StNewUIParameter.iPortType == 2; })
      .click(IDCANCEL);
  RunWith(cancelled, kPort);
  EXPECT_EQ(w.m_StNewUIParameter.iPortType, 0);
  EXPECT_EQ(Shown(), shown);
  EXPECT_TRUE(w.IsWindowEnabled());
}

// Help opens the help file of the window's mode in the interface language, owned by the window,
// on a click of Help and on F1 (WM_HELP).
TEST_F(MainCommands, HelpOpensTheFileOfTheModeAndLanguage) {
  struct Case {
    bool appMode;
    const char16_t* library;
    LANGID language;
    std::u16string file;
  };
  // Here the module stands in for the host program too: APP mode's file is in the same folder.
  const std::u16string folder = u"C:\\Windows\\twain_32\\VL7700\\";
  const Case cases[] = {
      {false, kEnglish, 0x0409, folder + u"VL7700twenus.chm"},
      {false, kFrench, 0x040C, folder + u"VL7700twfr.chm"},
      {true, kFrench, 0x040C, folder + u"VL7700Appfr.chm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
    Use(c.library, c.language);
    TestWindow& w = Open(c.appMode);
    tu::clear_help_requests();
    ASSERT_TRUE(tu::click(Item(kHelp)));
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    w.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    const auto requests = tu::help_requests();
    ASSERT_GE(requests.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(requests[i].file, c.file);
      EXPECT_EQ(requests[i].command, static_cast<UINT>(HH_DISPLAY_TOPIC));
      EXPECT_EQ(requests[i].data, 0u);
      EXPECT_EQ(requests[i].caller, w.m_hWnd);
    }
    if (!c.appMode) {
      EXPECT_NE(GetFileAttributesW(c.file.c_str()), INVALID_FILE_ATTRIBUTES) << "installed";
    }
    window_.reset();
  }
  // APP mode's files are installed beside the scanning application.
  for (const char16_t* code : {u"enus", u"fr", u"ar"})
    EXPECT_NE(GetFileAttributesW((u"C:\\Program Files\\ScanApp\\VL7700App" + std::u16string(code) + u".chm").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// APP mode on a screen 768 pixels high: both panels show at start with the fold button; the first
// click hides them and shortens the window by the information panel's height, moving the bottom
// buttons up with its edge; the second click restores it all. A taller screen has no fold button.
TEST_F(MainCommands, AppPanelsFoldAwayOnSmallScreens) {
  {
    TestWindow& w = Open(true);
    EXPECT_FALSE(::IsWindowVisible(Item(kPanels)));
    EXPECT_TRUE(w.m_pImgInfo->IsWindowVisible());
    window_.reset();
  }
  winplat::set_screen_size(1366, 768);
  TestWindow& w = Open(true);
  ASSERT_TRUE(w.m_pImgInfo && w.m_pImgSaveSets);
  EXPECT_TRUE(::IsWindowVisible(Item(kPanels)));
  EXPECT_TRUE(w.m_pImgInfo->IsWindowVisible());
  EXPECT_TRUE(w.m_pImgSaveSets->IsWindowVisible());
  EXPECT_FALSE(::IsWindowVisible(Item(1009)) || ::IsWindowVisible(Item(1010)));
  CRect info;
  w.m_pImgInfo->GetWindowRect(&info);
  ASSERT_GT(info.Height(), 0);
  EXPECT_EQ(w.m_nPanelHeight, info.Height());

  auto windowHeight = [&] {
    CRect r;
    w.GetWindowRect(&r);
    return r.Height();
  };
  auto buttonTop = [&](int id) {
    RECT r;
    ::GetWindowRect(Item(id), &r);
    return r.top;
  };
  const int height = windowHeight();
  const int scanTop = buttonTop(kScan), helpTop = buttonTop(kHelp);
  ASSERT_TRUE(tu::click(Item(kPanels)));
  EXPECT_FALSE(w.m_pImgInfo->IsWindowVisible());
  EXPECT_FALSE(w.m_pImgSaveSets->IsWindowVisible());
  EXPECT_EQ(windowHeight(), height - info.Height());
  EXPECT_EQ(buttonTop(kScan), scanTop - info.Height());
  EXPECT_EQ(buttonTop(kHelp), helpTop - info.Height());
  EXPECT_TRUE(w.m_bPanelsCollapsed);

  ASSERT_TRUE(tu::click(Item(kPanels)));
  EXPECT_TRUE(w.m_pImgInfo->IsWindowVisible());
  EXPECT_TRUE(w.m_pImgSaveSets->IsWindowVisible());
  EXPECT_EQ(windowHeight(), height);
  EXPECT_EQ(buttonTop(kScan), scanTop);
  EXPECT_FALSE(w.m_bPanelsCollapsed);
}

// In APP mode the source rules reach the save panel: a feeder locks opening the images and ends
// merge and ID-card series, and saves as PDF where the model or manual duplex asks for it; the
// glass unlocks it.
TEST_F(MainCommands, SourceRulesUpdateTheSavePanel) {
  struct Case {
    int source;
    bool duplexPdfKey;
    int manualDuplex;
    int fileTypeIndex;
    bool locked;
    const char16_t* type;  // as the panel then holds it
  };
  const Case cases[] = {
      {2, true, 0, 1, true, u"PDF"},   {2, false, 0, 1, true, u"JPG"},  {1, false, 1, 1, true, u"PDF"},
      {1, false, 1, 9, true, u"JPG"},  {1, false, 0, 1, true, u"JPG"},  {0, true, 1, 1, false, u"JPG"},
  };
  TestWindow& w = Open(true);
  ISaveSettings* save = w.SaveSettings();
  ASSERT_NE(save, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    StringCchCopyW(save->m_ImgSaveSettings.szFileType, kSaveSettingsText, u"JPG");
    save->m_ImgSaveSettings.bOpenImage = save->m_ImgSaveSettings.bMergeScan = save->m_ImgSaveSettings.bIDCardScan = 1;
    g_bAutoDuplexSaveasPDF = c.duplexPdfKey;
    SetManualDuplex(c.manualDuplex);
    g_nFileTypeIndex = c.fileTypeIndex;
    w.m_StNewUIParameter.basicsetting.iSource = c.source;
    w.ApplySourceRules();
    EXPECT_EQ(w.m_pImgSaveSets->m_bAutoOpenLocked != FALSE, c.locked);
    EXPECT_EQ(std::u16string(save->m_ImgSaveSettings.szFileType), c.type);
    const int series = c.locked ? 0 : 1;
    EXPECT_EQ(save->m_ImgSaveSettings.bOpenImage, series);
    EXPECT_EQ(save->m_ImgSaveSettings.bMergeScan, series);
    EXPECT_EQ(save->m_ImgSaveSettings.bIDCardScan, series);
  }
  g_bAutoDuplexSaveasPDF = 0;
  SetManualDuplex(0);
  g_nFileTypeIndex = 0;

  // A chosen setting hands its series choices to the panel, and its manual-duplex choice to the
  // scan as well: a setting saved without manual duplex never scans as manual duplex.
  NewUIParameter cards = RecordWithColour(2);
  cards.basicsetting.iIDCardScan = 1;
  cards.basicsetting.iManualDuplex = 1;
  ASSERT_TRUE(SaveNamedSetting(u"Cards", cards));
  NewUIParameter single = RecordWithColour(2);
  single.basicsetting.iManualDuplex = 0;
  ASSERT_TRUE(SaveNamedSetting(u"Single", single));
  w.m_cbSettings.AddString(u"Cards");
  w.m_cbSettings.AddString(u"Single");
  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Cards"));
  EXPECT_EQ(save->m_ImgSaveSettings.bIDCardScan, 1);
  EXPECT_EQ(save->m_ImgSaveSettings.bMergeScan, 0);
  EXPECT_EQ(save->m_ImgSaveSettings.bManualDuplex, 1);
  EXPECT_EQ(IsManualDuplex(), 1);
  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Single"));
  EXPECT_EQ(save->m_ImgSaveSettings.bManualDuplex, 0);
  EXPECT_EQ(IsManualDuplex(), 0);
}

// ID card on, then the feeder and the glass again, then a drag on the pane: the rules have ended
// the ID-card choice, in the record too, so the drag gives the custom area drawn, and a setting
// saved now does not bring the ID card back.
TEST_F(MainCommands, ADragAfterTheFeederEndedTheIdCardGivesTheCustomArea) {
  TestWindow& w = Open(true);
  ISaveSettings* save = w.SaveSettings();
  ASSERT_NE(save, nullptr);
  BasicSetting& b = w.m_StNewUIParameter.basicsetting;
  b.iIDCardScan = save->m_ImgSaveSettings.bIDCardScan = 1;
  g_nIDCardScanSize = 1;
  for (int source : {1, 0}) {
    b.iSource = source;
    w.ApplySourceRules();
  }
  EXPECT_EQ(save->m_ImgSaveSettings.bIDCardScan, 0);
  EXPECT_EQ(b.iIDCardScan, 0);
  // Even a record that still holds it: the save settings' choice is the one in force.
  b.iIDCardScan = 1;
  w.SelectCustomScanSize();
  EXPECT_EQ(b.iScanSize, GetMaxSanSizeNum(0));
}

}  // namespace

// APP mode of the data source's own window on a screen 768 pixels high, opened by an application
// through the source manager: the panels at start and folded away, in each staged language.
class AppPanelsWindow : public twaintest::SourceWindowTest {
 protected:
  void SetUp() override {
    SourceWindowTest::SetUp();
    winplat::set_screen_size(1366, 768);
    winplat::set_time_zone_offset(0);
  }
  void TearDown() override {
    winplat::set_screen_size(0, 0);
    SourceWindowTest::TearDown();
  }
  // The application sets APP mode and enables the source with its window; the window.
  static HWND EnableAppWindow(twaintest::App& app) {
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
    twaintest::SetOne16(app, 0x8123, TWTY_BOOL, 1);
    EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
    tu::pump();
    return FindWindowW(kMainWindowClass, nullptr);
  }

  // 5 March 2024, 10:00 UTC, on a clock that stands still: the save panel's date name is fixed.
  winplat::VirtualClock clock_{winplat::filetime_from_unix(1709632800, 0)};
};

// On a screen 768 pixels high the whole window fits on the screen with the fold button, and in
// either state every control shown lies inside the window and the bottom buttons cover none of
// the others: the fold takes the panels' strip away, not a part of the pages, the pane or the
// quick settings.
TEST_F(AppPanelsWindow, OnA768PixelScreenNothingIsCutOrCovered) {
  twaintest::App app;
  const HWND window = EnableAppWindow(app);
  ASSERT_NE(window, nullptr);
  const HWND fold = ::GetDlgItem(window, kPanels);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, frame{}, button{};
  ASSERT_EQ(screen.bottom, 768);
  GetWindowRect(window, &frame);
  GetWindowRect(fold, &button);
  EXPECT_TRUE(IsWindowVisible(fold));
  RECT inside{};
  EXPECT_TRUE(IntersectRect(&inside, &button, &screen) && EqualRect(&inside, &button)) << "the fold button is on the screen";
  EXPECT_GE(frame.top, 0);
  EXPECT_LE(frame.bottom, screen.bottom);

  for (const char* state : {"panels", "folded"}) {
    SCOPED_TRACE(state);
    RECT client{};
    GetClientRect(window, &client);
    std::vector<std::pair<int, RECT>> shown;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      shown.emplace_back(GetDlgCtrlID(child), r);
      EXPECT_TRUE(IntersectRect(&inside, &r, &client) && EqualRect(&inside, &r)) << "control " << GetDlgCtrlID(child);
    }
    EXPECT_TRUE(IsWindowVisible(fold));
    for (const auto& [id, r] : shown) {
      if (id != kHelp && id != kAbout && id != kPort && id != kPreview && id != kScan && id != kClose) continue;
      for (const auto& [other, o] : shown) {
        if (other == id) continue;
        EXPECT_FALSE(IntersectRect(&inside, &r, &o)) << "button " << id << " covers " << other;
      }
    }
    ASSERT_TRUE(tu::click(fold));
    tu::pump();
  }
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

TEST_F(AppPanelsWindow, LooksAsStoredWithThePanelsAndFolded) {
  for (const auto& [section, title] : {std::pair{u"English", u"VELORN Scan"}, std::pair{u"French", u"VELORN Numérisation"},
                                       std::pair{u"Arabic", u"VELORN مسح ضوئي"}})
    ASSERT_TRUE(WritePrivateProfileStringW(section, u"AP UI Title", title, twaintest::kModelIni));
  for (const auto& [code, name] : {std::pair{"en", u"English"}, std::pair{"fr", u"French"}, std::pair{"ar", u"Arabic"}}) {
    twaintest::SetMachineText(u"Language", name);
    // A fresh store: the default setting takes the language's name.
    WCHAR path[MAX_PATH] = {};
    g_bAppMode = TRUE;
    if (GetSettingsFilePath(path)) DeleteFileW(path);
    g_bAppMode = FALSE;
    twaintest::App app;
    const HWND window = EnableAppWindow(app);
    ASSERT_NE(window, nullptr);
    for (const char* state : {"panels", "folded"}) {
      HBITMAP shot = winplat::window_image(window);
      ASSERT_NE(shot, nullptr);
      ExpectStoredPicture(shot, std::string("mainwin_app768_") + state + "_" + code);
      DeleteObject(shot);
      ASSERT_TRUE(tu::click(::GetDlgItem(window, kPanels)));
      tu::pump();
    }
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}
