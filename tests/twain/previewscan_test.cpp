// The scan window's preview of the glass: the window's own operations over the simulated scanner
// of the staged machine (a network scanner, the "Ramp" pattern on the glass), in a window holding
// the controls the preview works on. The pattern's pixels are known in closed form, so each test
// checks the displayed copy against the scanner's documented rendering.
#include <windows.h>
#include <privateprofile.h>
#include <winplat/clock.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../platform/support/dlgtemplate.h"
#include "../ui/stored_pictures.h"
#include "scansettings.h"
#include "twain_session.h"
#include "language_library.h"
#include "lld.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "papersize.h"
#include "scanprogress.h"
#include "simscanner.h"
#include "twain_test_util.h"
#include "twrc.h"

namespace {

namespace tu = winplat::testuser;


// The scan window with the controls of the preview bound, and the line messages it received.
class PreviewWindow : public CMainUIDialog {
 public:
  std::vector<WPARAM> lines;           // wParam of each WM_DS_PREVIEWLINES, in order
  std::vector<DWORD> lineThreads;      // the thread that handled each
  std::function<void(WPARAM)> onLines;  // after each message is handled

 protected:
  void DoDataExchange(CDataExchange*) override {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_Preview.SubclassDlgItem(10139, this);
    m_sbHorz.SubclassDlgItem(10151, this);
    m_sbVert.SubclassDlgItem(10150, this);
    m_btnPreview.SubclassDlgItem(20005, this);
    m_btnDiscard.SubclassDlgItem(10311, this);
    m_btnZoomIn.SubclassDlgItem(10152, this);
    m_btnZoomOut.SubclassDlgItem(10153, this);
    m_cbSettings.SubclassDlgItem(10301, this);
    m_btnSave.SubclassDlgItem(10302, this);
    m_btnDelete.SubclassDlgItem(10303, this);
    m_Preview.InitPreview(this, m_sbHorz.m_hWnd, m_sbVert.m_hWnd);
    m_pProgressDlg = std::make_unique<CScanProgressDlg>();
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT r = CMainUIDialog::WindowProc(message, wParam, lParam);
    if (message == WM_DS_PREVIEWLINES) {
      lines.push_back(wParam);
      lineThreads.push_back(GetCurrentThreadId());
      if (onLines) onLines(wParam);
    }
    return r;
  }
};

// The scanner's "Ramp" at dpi: the pixel's top-left corner on the glass in 1/1200 inch, X and Y,
// gives red X mod 256, green Y mod 256, blue (X + Y) mod 256.
void RampPixel(int dpi, int x, int y, BYTE* rgb) {
  const int X = x * 1200 / dpi, Y = y * 1200 / dpi;
  rgb[0] = static_cast<BYTE>(X & 0xFF), rgb[1] = static_cast<BYTE>(Y & 0xFF), rgb[2] = static_cast<BYTE>((X + Y) & 0xFF);
}

using twaintest::ReadRecordedParameters;
using twaintest::RecordedParameters;

// The rows of the glass at dpi as the preview shows them: the scanner's rendering with the
// unlit margins white (the rows above the top margin, one more than the margin's own as the
// first block's page row counts from one above it, and the left margin), then the record's
// gamma (in tenths) and master brightness by the image-effect library's formulas.
std::vector<BYTE> ExpectedGlass(int dpi, int width, int height, int gamma, int bright = 0) {
  std::vector<BYTE> px(static_cast<size_t>(width) * height * 3, 0xFF);
  const int left = static_cast<int>(dpi * 1.5 / 25.4), top = static_cast<int>(2 * dpi / 25.4) + 1;
  for (int y = top; y < height; ++y)
    for (int x = left; x < width; ++x) RampPixel(dpi, x, y, &px[(static_cast<size_t>(y) * width + x) * 3]);
  BYTE map[256];
  for (int v = 0; v < 256; ++v) {
    double g = gamma == 10 ? v : std::round(255 * std::pow(v / 255.0, 10.0 / gamma));
    g = std::clamp(std::round(g + 2.55 * bright), 0.0, 255.0);
    map[v] = static_cast<BYTE>(g);
  }
  for (BYTE& v : px) v = map[v];
  return px;
}

std::vector<BYTE> Pixels(CImage& image) {
  const size_t n = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
  return image.GetBits() ? std::vector<BYTE>(image.GetBits(), image.GetBits() + n) : std::vector<BYTE>{};
}

int Mismatches(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

class PreviewScanTest : public twaintest::TextLibraryTest {
 protected:
  void SetUp() override {
    TextLibraryTest::SetUp();
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  }
  void TearDown() override {
    window_.reset();
    g_LLD.UnloadLLD();
    TextLibraryTest::TearDown();
  }

  // The window on the network scanner with the default record and the blank picture.
  PreviewWindow& Open() {
    window_ = std::make_unique<PreviewWindow>();
    // As the window's start-up does (its end unloads the library).
    EXPECT_EQ(g_LLD.LoadLLD(), 1);
    GetDefaultUIParameter(&window_->m_StNewUIParameter);
    window_->m_StNewUIParameter.iPortType = 2;
    std::strcpy(window_->m_StNewUIParameter.szManualAddress, "10.0.0.5");
    tmpl_ = std::make_unique<TemplateBuilder>(WS_POPUP | WS_VISIBLE | DS_SETFONT, 300, 260, u"Scan");
    tmpl_->item(u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10139, 4, 4, 200, 220)
        .item(u"ScrollBar", u"", WS_CHILD | SBS_HORZ, 10151, 4, 226, 200, 8)
        .item(u"ScrollBar", u"", WS_CHILD | SBS_VERT, 10150, 206, 4, 8, 220)
        .item(u"Button", u"Preview", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20005, 220, 4, 60, 14)
        .item(u"Button", u"Discard", WS_CHILD | WS_VISIBLE, 10311, 220, 22, 60, 14)
        .item(u"Button", u"+", WS_CHILD | WS_VISIBLE, 10152, 220, 40, 28, 14)
        .item(u"Button", u"-", WS_CHILD | WS_VISIBLE, 10153, 252, 40, 28, 14)
        .item(u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL, 10301, 220, 60, 76, 80)
        .item(u"Button", u"Save", WS_CHILD | WS_VISIBLE, 10302, 220, 78, 36, 14)
        .item(u"Button", u"Delete", WS_CHILD | WS_VISIBLE, 10303, 220, 78, 36, 14);
    EXPECT_TRUE(window_->CreateIndirect(tmpl_->get()));
    window_->ResetPreviewImage();
    window_->m_btnDiscard.EnableWindow(FALSE);
    // The pane paints by rebuilding the whole picture's display data, at every block: hidden, the
    // tests check what it is given to draw without drawing it.
    window_->m_Preview.ShowWindow(SW_HIDE);
    tu::pump();
    return *window_;
  }

  // The preview as a person starts it: a click on Preview.
  void ClickPreview() { ASSERT_TRUE(tu::click(window_->GetDlgItem(20005)->m_hWnd)); }

  // Discard pressed, its question answered with the button.
  void Discard(int answer) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_WARNING)))
        .expect_text(IDC_WARNING_TEXT, LoadStringById(IDS_DISCARD_PREVIEW))
        .click(answer);
    tu::ScriptRun run(s);
    ASSERT_TRUE(tu::click(window_->m_btnDiscard.m_hWnd));
    run.run();
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }


  winplat::VirtualClock clock_;
  std::unique_ptr<TemplateBuilder> tmpl_;
  std::unique_ptr<PreviewWindow> window_;
};

// Preview scans the whole flatbed at the model's resolution and shows it as the scanner renders
// it, one message before the first line and one per finished block, each handled on the window's
// thread: 877 lines at 75 dpi make 44 blocks of 20 lines, the last of 17; the 150-dpi model's
// 2551 lines make 64 blocks of 40, the last of 31, and keep their rows below the 75-dpi page.
TEST_F(PreviewScanTest, FillsThePaneWithTheGlassBlockByBlock) {
  struct Case {
    const char* model;
    bool veskA3, a3;
    int dpi, width, height, block;
    const char* parameters;
    int gamma;  // the model's default, in tenths
  };
  const Case cases[] = {
      {"default", false, false, 75, 638, 877, 20, "75,75,3,0,0,10208,14032,127,0", 18},
      {"A3", false, true, 75, 877, 1275, 20, "75,75,3,0,0,14032,20400,127,0", 18},
      {"150 dpi", true, false, 150, 1754, 2551, 40, "150,150,3,0,0,14032,20408,127,0", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    g_bIsVeskA3 = c.veskA3;
    g_bHasA3 = c.a3;
    PreviewWindow& w = Open();
    EXPECT_FALSE(w.m_btnDiscard.IsWindowEnabled());
    ClickPreview();
    EXPECT_EQ(RecordedParameters(), c.parameters);
    EXPECT_EQ(w.m_iPreviewRet.load(), 0);
    EXPECT_TRUE(w.m_bPreviewDone);
    EXPECT_TRUE(w.m_btnDiscard.IsWindowEnabled());
    ASSERT_EQ(w.m_DisplayImage.GetWidth(), c.width);
    ASSERT_EQ(w.m_DisplayImage.GetHeight(), c.height);
    EXPECT_EQ(Mismatches(Pixels(w.m_DisplayImage), ExpectedGlass(c.dpi, c.width, c.height, c.gamma)), 0);

    std::vector<WPARAM> expected = {0};
    for (int last = c.block - 1; last < c.height; last += c.block) expected.push_back(static_cast<WPARAM>(last));
    if (c.height % c.block) expected.push_back(static_cast<WPARAM>(c.height - 1));
    EXPECT_EQ(w.lines, expected);
    EXPECT_EQ(std::count(w.lineThreads.begin(), w.lineThreads.end(), GetCurrentThreadId()),
              static_cast<long>(w.lineThreads.size()));
    if (c.height == 877) {
      EXPECT_EQ(w.lines.size(), 45u);
      EXPECT_EQ(w.lines[w.lines.size() - 1] - w.lines[w.lines.size() - 2], 17u);
    }
    window_.reset();
  }
}

// A cancel during the scan leaves the blank picture and the discard button disabled; a cancel
// that comes once the last line is in (the scan's status 0) still blanks the picture, but the
// preview counts as done and can be discarded.
TEST_F(PreviewScanTest, ACancelledPreviewLeavesTheBlankPicture) {
  struct Case {
    const char* when;
    WPARAM atLine;
    int status;
    bool discardEnabled;
  };
  const Case cases[] = {{"during the scan", 99, DEVMON_ERROR_USER_CANCEL_SCAN, false}, {"after the last line", 876, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    PreviewWindow& blank = Open();
    const std::vector<BYTE> blankPicture = Pixels(blank.m_DisplayImage);
    ASSERT_EQ(blank.m_DisplayImage.GetWidth(), 638);
    PreviewWindow& w = blank;
    w.onLines = [&](WPARAM line) {
      if (line != c.atLine) return;
      HWND progress = tu::find(tu::Query(u"#32770", LoadStringById(IDS_PROGRESS_CAPTION)));
      ASSERT_NE(progress, nullptr);
      ASSERT_TRUE(tu::click(GetDlgItem(progress, IDCANCEL)));
    };
    ClickPreview();
    EXPECT_EQ(gbCancel.load(), 1);
    EXPECT_EQ(w.m_iPreviewRet.load(), c.status);
    EXPECT_EQ(Pixels(w.m_DisplayImage), blankPicture);
    EXPECT_EQ(w.m_btnDiscard.IsWindowEnabled() != FALSE, c.discardEnabled);
    if (c.discardEnabled) {
      // What is discarded is the blank picture: it stays, and discard has nothing left to take.
      EXPECT_TRUE(w.m_bPreviewDone);
      Discard(IDOK);
      EXPECT_FALSE(w.m_bPreviewDone);
      EXPECT_FALSE(w.m_btnDiscard.IsWindowEnabled());
      EXPECT_EQ(Pixels(w.m_DisplayImage), blankPicture);
    }
    window_.reset();
    gbCancel = 0;
  }
}

// Discard asks first: Cancel keeps the preview as it is; OK brings the blank picture back and
// disables discard until the next preview.
TEST_F(PreviewScanTest, DiscardAsksBeforeTheBlankPictureComesBack) {
  PreviewWindow& w = Open();
  const std::vector<BYTE> blank = Pixels(w.m_DisplayImage);
  ClickPreview();
  ASSERT_TRUE(w.m_bPreviewDone);
  const std::vector<BYTE> preview = Pixels(w.m_DisplayImage);
  ASSERT_NE(preview, blank);

  Discard(IDCANCEL);
  EXPECT_TRUE(w.m_bPreviewDone);
  EXPECT_TRUE(w.m_btnDiscard.IsWindowEnabled());
  EXPECT_EQ(Pixels(w.m_DisplayImage), preview);

  Discard(IDOK);
  EXPECT_FALSE(w.m_bPreviewDone);
  EXPECT_FALSE(w.m_btnDiscard.IsWindowEnabled());
  EXPECT_EQ(Pixels(w.m_DisplayImage), blank);
  // The blank picture is what a setting change then rebuilds.
  w.RebuildPreviewImage();
  EXPECT_EQ(Pixels(w.m_DisplayImage), blank);
}

// With a feeder source the pane shows a grey picture without adjustments, also over a completed
// preview, which comes back with the adjustments of the record on the flatbed; a setting chosen
// later (its adjustments in the record) rebuilds the kept preview with them.
TEST_F(PreviewScanTest, FeederShowsGreyAndAKeptPreviewTakesTheRecordsAdjustments) {
  PreviewWindow& w = Open();
  ClickPreview();
  ASSERT_TRUE(w.m_bPreviewDone);
  // The raw preview keeps the scanned lines; the display copy has the default gamma (1.8).
  const std::vector<BYTE> raw = ExpectedGlass(75, 638, 877, 10);
  w.m_StNewUIParameter.advancedsetting.iBright[0] = 20;
  for (int source : {1, 2, 4}) {
    w.m_StNewUIParameter.basicsetting.iSource = source;
    w.RebuildPreviewImage();
    const std::vector<BYTE> shown = Pixels(w.m_DisplayImage);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 150), static_cast<long>(shown.size())) << source;
  }
  w.m_StNewUIParameter.basicsetting.iSource = 0;
  w.RebuildPreviewImage();
  EXPECT_EQ(Mismatches(Pixels(w.m_DisplayImage), ExpectedGlass(75, 638, 877, 18, 20)), 0);
  EXPECT_EQ(Mismatches(Pixels(w.m_PreviewImage), raw), 0);
}

// A stored setting chosen in the list, the default one included, keeps a completed preview and
// shows it with that setting's image adjustments; before any preview it shows the blank picture.
TEST_F(PreviewScanTest, AChosenSettingKeepsTheCompletedPreviewWithItsAdjustments) {
  PreviewWindow& w = Open();
  const std::u16string defaultName = LoadStringById(IDS_DEFAULT_SETTING);
  NewUIParameter bright = w.m_StNewUIParameter;
  bright.advancedsetting.iBright[0] = 20;
  bright.advancedsetting.iGamma = 10;
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_TRUE(SaveNamedSetting(defaultName.c_str(), w.m_StNewUIParameter));
  ASSERT_TRUE(SaveNamedSetting(u"Bright", bright));
  w.m_cbSettings.AddString(defaultName.c_str());
  w.m_cbSettings.AddString(u"Bright");
  const std::vector<BYTE> blank = Pixels(w.m_DisplayImage);

  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, u"Bright"));
  EXPECT_EQ(w.m_StNewUIParameter.advancedsetting.iBright[0], 20);
  EXPECT_EQ(w.m_DisplayImage.GetWidth(), 638);
  EXPECT_NE(Pixels(w.m_DisplayImage), ExpectedGlass(75, 638, 877, 10, 20)) << "no preview yet";
  ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, defaultName));
  EXPECT_EQ(Pixels(w.m_DisplayImage), blank);

  ClickPreview();
  ASSERT_TRUE(w.m_bPreviewDone);
  struct Case {
    std::u16string name;
    int gamma, bright;
  };
  for (const Case& c : {Case{u"Bright", 10, 20}, Case{defaultName, 18, 0}, Case{u"Bright", 10, 20}}) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ASSERT_TRUE(tu::pick(w.m_cbSettings.m_hWnd, c.name));
    EXPECT_TRUE(w.m_bPreviewDone);
    EXPECT_TRUE(w.m_btnDiscard.IsWindowEnabled());
    EXPECT_EQ(Mismatches(Pixels(w.m_DisplayImage), ExpectedGlass(75, 638, 877, c.gamma, c.bright)), 0);
  }
}

// The installed source's own window, opened by an application with ShowUI, on a stored network
// scanner with the "Ramp" pattern on the glass.
class PreviewScanWindow : public ::testing::Test {
 protected:
  PreviewScanWindow() : root_(true) {}
  void SetUp() override {
    ResetModelState();
    winplat::set_program_path(twaintest::kSourcePath);
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
    NewUIParameter record;
    GetDefaultUIParameter(&record);
    record.iPortType = 2;
    std::strcpy(record.szManualAddress, "10.0.0.5");
    ASSERT_TRUE(OpenSettingsFile());
    ASSERT_TRUE(SaveCurSetting(u"Network", record));
    // The texts the test looks for, as the English window shows them.
    library_ = LoadLibraryW(twaintest::kEnglishLibrary);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
  }
  void TearDown() override {
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    winplat::set_program_path(u"");
    ResetModelState();
  }

  // The window the application's enable opened: the dialog that holds the Preview button.
  static HWND Enable(twaintest::App& app) {
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, 20005)) return h;
    return nullptr;
  }
  // A control of the window or of one of its pages.
  static HWND Find(HWND top, int id) {
    if (HWND direct = GetDlgItem(top, id)) return direct;
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (HWND inner = Find(child, id)) return inner;
    return nullptr;
  }
  // Preview pressed with the pane hidden: drawing the whole picture at every block is not what
  // these tests look at.
  static void Preview(HWND window) {
    const HWND pane = GetDlgItem(window, 10139);
    ShowWindow(pane, SW_HIDE);
    ASSERT_TRUE(tu::click(GetDlgItem(window, 20005)));
    ShowWindow(pane, SW_SHOW);
    tu::pump();
  }

  winplat::FreshRoot root_;
  HMODULE library_ = nullptr;
};

// Preview, then Alt with the preview key as the window's keyboard routing hands it on, each
// preview the glass.
TEST_F(PreviewScanWindow, PreviewAndAltPShowTheGlass) {
  twaintest::App app;
  const HWND window = Enable(app);
  ASSERT_NE(window, nullptr);
  HWND discard = GetDlgItem(window, 10311);
  ASSERT_FALSE(IsWindowEnabled(discard));
  // Drawing the whole picture at every block is not what is tested here.
  ShowWindow(GetDlgItem(window, 10139), SW_HIDE);

  ASSERT_TRUE(tu::click(GetDlgItem(window, 20005)));
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens"), 1);
  EXPECT_EQ(RecordedParameters(), "75,75,3,0,0,10208,14032,127,0");
  EXPECT_TRUE(IsWindowEnabled(discard));

  // Alt with the preview key, through the window's keyboard routing, while the key is down.
  SetFocus(GetDlgItem(window, 20006));
  PostMessageW(window, WM_KEYDOWN, 'P', 0x00190001);
  PostMessageW(window, WM_SYSKEYDOWN, 'P', 0x20190001);
  PostMessageW(window, WM_KEYUP, 'P', 0xC0190001);
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{});
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens"), 2);
  EXPECT_TRUE(IsWindowEnabled(discard));
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// The window's picture as stored, with the selection's marching dashes stopped at whichever of
// their eight steps the stored picture shows: how far they have marched depends on how long the
// waits took (on the virtual clock a wait that times out moves it on), which a loaded machine
// changes. Everything else must be as stored at that step.
void ExpectStoredWithTheDashesAtTheirStep(HWND window, const std::string& name) {
  const HWND pane = GetDlgItem(window, 10139);
  KillTimer(pane, CPreviewStatic::kTimer);
  const std::string stored = std::string(STORED_PICTURES_DATA) + "/" + name + ".png";
  const bitmappng::Pixels want = storedpicture::Storing() ? bitmappng::Pixels{} : bitmappng::ReadPng(stored);
  for (int step = 0;; ++step) {
    HBITMAP shot = winplat::window_image(window);
    ASSERT_NE(shot, nullptr);
    const bitmappng::Pixels got = bitmappng::ReadBitmap(shot);
    const bool same = got.width == want.width && got.height == want.height &&
                      storedpicture::Compare(got, want).pixels == 0;
    if (same || step == 7 || storedpicture::Storing()) {
      ExpectStoredPicture(shot, name);
      DeleteObject(shot);
      return;
    }
    DeleteObject(shot);
    SendMessageW(pane, WM_TIMER, CPreviewStatic::kTimer, 0);  // the dashes one step on
  }
}

// The window with a preview of the glass, then zoomed in twice around a point of the page, in
// each staged language.
TEST_F(PreviewScanWindow, LooksAsStoredWithAPreviewAndZoomedIn) {
  winplat::VirtualClock clock(winplat::filetime_from_unix(1709632800, 0));
  for (const auto& [code, name] : {std::pair{"en", u"English"}, std::pair{"fr", u"French"}, std::pair{"ar", u"Arabic"}}) {
    SCOPED_TRACE(code);
    twaintest::SetMachineText(u"Language", name);
    twaintest::App app;
    const HWND window = Enable(app);
    ASSERT_NE(window, nullptr);
    Preview(window);
    ExpectStoredWithTheDashesAtTheirStep(window, std::string("mainwin_preview_") + code);

    const HWND pane = GetDlgItem(window, 10139);
    ASSERT_TRUE(tu::click(GetDlgItem(window, 10152)));
    RECT client{};
    GetClientRect(pane, &client);
    POINT at{client.right / 3, client.bottom / 3};
    ClientToScreen(pane, &at);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(tu::mouse_press(at));
      ASSERT_TRUE(tu::mouse_release(at));
    }
    tu::pump();
    HBITMAP shot = winplat::window_image(window);
    ASSERT_NE(shot, nullptr);
    ExpectStoredPicture(shot, std::string("mainwin_zoomed_") + code);
    DeleteObject(shot);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}

// After a preview, an area dragged on the pane beside the selection becomes the custom size (the
// size list shows its custom entry, the settings box the custom name), and Scan then scans just
// that area at the resolution chosen: the scanner is asked for the dragged rectangle, and the
// application gets exactly the pixels the scanner renders there.
TEST_F(PreviewScanWindow, ADraggedAreaIsScannedAtTheChosenResolution) {
  twaintest::App app;
  const HWND window = Enable(app);
  ASSERT_NE(window, nullptr);
  Preview(window);
  const HWND size = Find(window, IDC_BASIC_SIZE), resolution = Find(window, IDC_BASIC_RESOLUTION);
  ASSERT_TRUE(size && resolution);
  ASSERT_TRUE(tu::pick(resolution, LoadStringById(IDS_DPI_150)));
  // A small size first, so that the pane has room beside its selection.
  ASSERT_TRUE(tu::pick(size, u"A5"));

  // The press beside the selection, then the pointer up and left: the new rectangle spans both.
  const HWND pane = GetDlgItem(window, 10139);
  RECT client{};
  GetClientRect(pane, &client);
  const int canvas = CPreviewStatic::kRuler;
  const int dW = client.right - 1 - canvas, dH = client.bottom - 1 - canvas;
  const POINT from{canvas + dW * 9 / 10, canvas + dH * 9 / 10}, to{canvas + dW * 4 / 10, canvas + dH * 3 / 10};
  POINT screen = to;
  ClientToScreen(pane, &screen);
  SetCursorPos(screen.x, screen.y);
  PostMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x - 5, from.y - 5));
  PostMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  tu::pump();

  const int entries = static_cast<int>(SendMessageW(size, CB_GETCOUNT, 0, 0));
  EXPECT_EQ(SendMessageW(size, CB_GETCURSEL, 0, 0), entries - 1) << "the custom size";
  EXPECT_EQ(tu::text(GetDlgItem(window, 10301)), LoadStringById(IDS_CUSTOM_SETTING));

  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  // The page is ready (its notice may come during the click or after it, as the machine's load
  // has it); the source never asks to be closed.
  for (const TW_UINT16 event : app.Events()) EXPECT_EQ(event, MSG_XFERREADY);
  TW_MEMREF handle = nullptr;
  ASSERT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE), TWRC_XFERDONE);
  ASSERT_NE(handle, nullptr);
  // dpi, dpi, mode, left, top, right, bottom (1/1200 inch), threshold, source
  int p[9] = {};
  ASSERT_TRUE(ReadRecordedParameters(p)) << RecordedParameters();
  EXPECT_EQ(p[0], 150);
  EXPECT_EQ(p[2], 2);
  // The dragged rectangle in 1/1200 inch, by the pane's scale: the canvas spans the glass.
  const double perX = GetMaxScanWidthInch() * 1200 / dW, perY = GetMaxScanLengthInch() * 1200 / dH;
  EXPECT_NEAR(p[3], (to.x - canvas) * perX, 2);
  EXPECT_NEAR(p[4], (to.y - canvas) * perY, 2);
  EXPECT_NEAR(p[5] - p[3], (from.x - to.x) * perX, 1200 / 150 + 2);
  EXPECT_NEAR(p[6] - p[4], (from.y - to.y) * perY, 1200 / 150 + 2);

  const BYTE* dib = static_cast<const BYTE*>(GlobalLock(static_cast<HGLOBAL>(handle)));
  BITMAPINFOHEADER header = {};
  std::memcpy(&header, dib, sizeof header);
  const int width = header.biWidth, height = header.biHeight;
  EXPECT_EQ(width, (p[5] - p[3]) * 150 / 1200);
  EXPECT_EQ(height, (p[6] - p[4]) * 150 / 1200);
  ASSERT_EQ(header.biBitCount, 24);
  const BYTE* bits = dib + header.biSize;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bits + (height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < width; ++x) {
      const int X = p[3] + x * 1200 / 150, Y = p[4] + y * 1200 / 150;
      wrong += row[x * 3 + 2] != (X & 0xFF) || row[x * 3 + 1] != (Y & 0xFF) || row[x * 3] != ((X + Y) & 0xFF);
    }
  }
  EXPECT_EQ(wrong, 0);
  GlobalUnlock(static_cast<HGLOBAL>(handle));
  GlobalFree(static_cast<HGLOBAL>(handle));
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

}  // namespace
