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
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../platform/support/dlgtemplate.h"
#include "scansettings.h"
#include "twain_session.h"
#include "language_library.h"
#include "lld.h"
#include "mainuidlg.h"
#include "modelini.h"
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

// The parameter block the simulated scanner was last sent.
std::string RecordedParameters() {
  char16_t text[128] = {};
  GetPrivateProfileStringW(u"Record", u"Parameters", u"", text, 128, simscanner::kStateFile);
  std::string s;
  for (const char16_t* c = text; *c; ++c) s += static_cast<char>(*c);
  return s;
}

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
        .item(u"Button", u"-", WS_CHILD | WS_VISIBLE, 10153, 252, 40, 28, 14);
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
    window_.reset();
    gbCancel = 0;
  }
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

// Over USB the preview opens the scanner the scan opens, the machine's first still-image device;
// no box says the scanner is missing.
TEST_F(PreviewScanTest, OverUsbThePreviewOpensTheAttachedScanner) {
  ASSERT_TRUE(stisvc::install(false));
  ASSERT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));
  PreviewWindow& w = Open();
  w.m_StNewUIParameter.iPortType = 0;
  tu::Script s;
  tu::ScriptRun run(s);
  ClickPreview();
  EXPECT_TRUE(w.m_bPreviewDone);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens"), 1);
}

// The installed source's own window on a stored network scanner: Preview, then Alt with the
// preview key as the window's keyboard routing hands it on, each preview the glass.
TEST(PreviewScanWindow, PreviewAndAltPShowTheGlass) {
  winplat::FreshRoot root(true);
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
  {
    twaintest::App app;
    ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
    ASSERT_EQ(app.Enable(true), TWRC_SUCCESS);
    HWND window = nullptr;
    for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h && !window; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
      if (GetDlgItem(h, 20005)) window = h;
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
  winplat::set_program_path(u"");
  ResetModelState();
}

}  // namespace
