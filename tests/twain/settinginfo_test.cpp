// The two summaries of the scan settings: the image-information panel's values for a record
// and their repaint when the window reports a change, and the details dialog's rows for each
// colour mode, with their look in English, French and Arabic.
#include "dialog_keys.h"
#include "../ui/stored_pictures.h"
#include "dshelpers.h"
#include "language.h"
#include "language_library.h"
#include "settinginfo.h"
#include "twrc.h"

#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

// The scan window as the summaries see it.
class FakeWindow : public IScanInfoSource {
 public:
  FakeWindow() { GetDefaultUIParameter(&param); }
  const NewUIParameter& UIParameter() override { return param; }
  int GetResolution() override { return dpi; }
  void GetScanRangeFromPreview(PaperRectInch* inches) override { *inches = range; }
  HFONT GetInfoFont() override { return nullptr; }
  void RunCommand(UINT command) override { commands.push_back(command); }

  NewUIParameter param{};
  int dpi = 300;
  PaperRectInch range{0, 0, 8.5f, 11};
  std::vector<UINT> commands;
};

int LanguageIndex(const char16_t* name) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (std::u16string(GetLanguageName(i)) == name) return i;
  ADD_FAILURE() << "no language";
  return kLanguageEnglish;
}

class SettingInfoTest : public twaintest::LanguageLibraryTest {
 protected:
  // The interface language as the window sets it at start: its library, separator and direction.
  void UseLanguage(const char16_t* name) {
    const std::u16string n = name;
    UseLibrary(n == u"French" ? twaintest::kFrenchLibrary
                              : n == u"Arabic" ? twaintest::kArabicLibrary : twaintest::kEnglishLibrary);
    g_nLanguageIndex = LanguageIndex(name);
    g_chDecimalSeparator = n == u"French" || n == u"Russian" ? u',' : u'.';
    g_bHebrew = n == u"Arabic";
  }
  void TearDown() override {
    g_nLanguageIndex = kLanguageEnglish;
    g_chDecimalSeparator = u'.';
    g_bHebrew = FALSE;
    LanguageLibraryTest::TearDown();
  }
};

// The panel's values: sizes in the record's unit with the language's decimal separator, the
// data size of an uncompressed scan in the largest unit it exceeds.
TEST_F(SettingInfoTest, ImagePanelValuesForTheRecord) {
  struct Case {
    const char* what;
    const char16_t* language;
    int colorMode, unit, dpi;
    float width, height;
    const char16_t *resolution, *imageSize, *dataSize;
  };
  const Case cases[] = {
      {"letter at 300 dpi in colour", u"English", 2, 2, 300, 8.5f, 11, u"300 dpi", u"2550 px × 3300 px", u"24.08 MB"},
      {"the same in French", u"French", 2, 2, 300, 8.5f, 11, u"300 ppp", u"2550 px × 3300 px", u"24,08 Mo"},
      {"in Russian", u"Russian", 2, 2, 300, 8.5f, 11, u"300 dpi", u"2550 × 3300 px", u"24,08 MБ"},
      {"inches in French", u"French", 2, 0, 300, 8.5f, 11, u"300 ppp", u"8,50 inch × 11,00 inch", u"24,08 Mo"},
      {"millimetres", u"English", 1, 1, 150, 8.5f, 11, u"150 dpi", u"215.90 mm × 279.40 mm", u"2.01 MB"},
      {"exactly 1024 bytes", u"English", 1, 2, 100, 0.32f, 0.32f, u"100 dpi", u"32 px × 32 px", u"1024 B"},
      {"1025 bytes", u"English", 1, 2, 100, 0.25f, 0.41f, u"100 dpi", u"25 px × 41 px", u"1.00 KB"},
      {"black and white rounds up to whole bytes", u"English", 0, 2, 100, 0.81f, 0.1f, u"100 dpi", u"81 px × 10 px",
       u"110 B"},
      {"an unlisted resolution reads as the lowest", u"English", 2, 2, 250, 1, 1, u"75 dpi", u"250 px × 250 px",
       u"183.11 KB"},
      {"over a gigabyte", u"English", 2, 2, 1200, 12, 25, u"1200 dpi", u"14400 px × 30000 px", u"1.21 GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseLanguage(c.language);
    FakeWindow window;
    window.param.basicsetting.iColorMode = c.colorMode;
    window.param.iUnit = c.unit;
    window.dpi = c.dpi;
    window.range = PaperRectInch{1, 2, 1 + c.width, 2 + c.height};
    CDlg_ImgINFO panel(&window);
    const CDlg_ImgINFO::Texts t = panel.GetTexts();
    EXPECT_EQ(t.resolution, c.resolution);
    EXPECT_EQ(t.imageSize, c.imageSize);
    EXPECT_EQ(t.dataSize, c.dataSize);
    EXPECT_EQ(t.colorMode, ColorModeText(c.colorMode));
  }
}

// The pixels the screen shows over the panel's colour-mode and resolution values.
std::vector<COLORREF> ValuesOnScreen(HWND panel) {
  RECT from, to;
  GetWindowRect(GetDlgItem(panel, IDC_INFO_RESOLUTION), &from);
  GetWindowRect(GetDlgItem(panel, IDC_INFO_COLOR), &to);
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> pixels;
  for (int y = from.top; y < to.bottom; ++y)
    for (int x = std::min(from.left, to.left); x < std::max(from.right, to.right); ++x)
      pixels.push_back(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return pixels;
}

// A window holding the panel over a placeholder, as the scan window does.
struct PanelHost {
  explicit PanelHost(FakeWindow& window) : panel(&window) {
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 40, 40, 320, 180, nullptr, nullptr, nullptr,
                           nullptr);
    placeholder = CreateWindowExW(0, u"Static", u"", WS_CHILD, 12, 8, 290, 160, host, nullptr, nullptr, nullptr);
    made = panel.CreateOver(CWnd::FromHandle(host), placeholder);
    tu::pump();
  }
  ~PanelHost() {
    if (panel.m_hWnd) panel.DestroyWindow();
    DestroyWindow(host);
  }
  HWND host, placeholder;
  CDlg_ImgINFO panel;
  BOOL made;
};

// The panel stands where the placeholder was, at its size, and shows a changed record once the
// window reports the change, not before.
TEST_F(SettingInfoTest, ImagePanelRepaintsOnRefresh) {
  UseLanguage(u"English");
  FakeWindow window;
  PanelHost h(window);
  ASSERT_TRUE(h.made);
  RECT panel, placeholder;
  GetWindowRect(h.panel.m_hWnd, &panel);
  GetWindowRect(h.placeholder, &placeholder);
  EXPECT_EQ(panel.left, placeholder.left);
  EXPECT_EQ(panel.top, placeholder.top);
  EXPECT_EQ(panel.right, placeholder.right);
  EXPECT_EQ(panel.bottom, placeholder.bottom);
  EXPECT_EQ(tu::text(GetDlgItem(h.panel.m_hWnd, IDC_INFO_COLOR_CAPTION)), u"Color mode:");
  EXPECT_EQ(tu::text(GetDlgItem(h.panel.m_hWnd, IDC_INFO_COLOR)), u"");
  const std::vector<COLORREF> colour = ValuesOnScreen(h.panel.m_hWnd);
  window.param.basicsetting.iColorMode = 0;
  window.dpi = 600;
  tu::pump();
  EXPECT_TRUE(ValuesOnScreen(h.panel.m_hWnd) == colour) << "repainted before the change was reported";
  h.panel.RefreshInfo();
  tu::pump();
  const std::vector<COLORREF> blackWhite = ValuesOnScreen(h.panel.m_hWnd);
  EXPECT_FALSE(blackWhite == colour) << "not repainted";
  // Back to the first record: the same picture again.
  window.param.basicsetting.iColorMode = 2;
  window.dpi = 300;
  h.panel.RefreshInfo();
  tu::pump();
  EXPECT_TRUE(ValuesOnScreen(h.panel.m_hWnd) == colour);
}

// Alt with the language's preview or scan key runs that command of the window, another key
// none; Enter and Escape never reach the panel.
TEST_F(SettingInfoTest, ImagePanelKeys) {
  UseLanguage(u"English");
  FakeWindow window;
  PanelHost h(window);
  ASSERT_TRUE(h.made);
  twaintest::PressDialogKeys(h.panel.m_hWnd, h.panel.m_hWnd, [&h](MSG* msg) { return h.panel.PreTranslateMessage(msg); });
  EXPECT_EQ(window.commands, (std::vector<UINT>{kCommandPreview, kCommandScan}));
}

NewUIParameter DetailRecord(int colorMode) {
  NewUIParameter p;
  GetDefaultUIParameter(&p);
  p.basicsetting.iSource = 1;
  p.basicsetting.iScanSize = 0;
  p.basicsetting.iColorMode = colorMode;
  AdvancedSetting& a = p.advancedsetting;
  const int bright[4] = {10, -5, 3, 0}, contrast[4] = {-20, 0, 7, 100}, curve[4] = {0, 1, 2, 3};
  std::copy(bright, bright + 4, a.iBright);
  std::copy(contrast, contrast + 4, a.iContrast);
  std::copy(curve, curve + 4, a.iCurve);
  a.iGamma = colorMode == 1 ? 5 : 22;
  a.iThreshold = 100;
  a.iDescreen = 1;
  a.iFadeCorrect = 2;
  a.iRotate = 3;
  return p;
}

struct Shown {
  int caption;
  std::u16string value;
};

// The rows the dialog shows, top to bottom, each checked to stand level with its value; the
// rows must close up into one column of the template's spacing with neither gap nor overlap.
bool CollectRows(HWND dialog, std::vector<Shown>& rows, std::string& fault) {
  const int captions[] = {IDC_DETAIL_SOURCE_CAPTION, IDC_DETAIL_COLOR_CAPTION,    IDC_DETAIL_RESOLUTION_CAPTION,
                          IDC_DETAIL_AREA_CAPTION,   IDC_DETAIL_DESCREEN_CAPTION, IDC_DETAIL_FADE_CAPTION,
                          IDC_DETAIL_ROTATE_CAPTION, IDC_DETAIL_BRIGHT_CAPTION,   IDC_DETAIL_CONTRAST_CAPTION,
                          IDC_DETAIL_GAMMA_CAPTION,  IDC_DETAIL_THRESHOLD_CAPTION, IDC_DETAIL_CURVE_CAPTION};
  const int values[] = {IDC_DETAIL_SOURCE, IDC_DETAIL_COLOR,    IDC_DETAIL_RESOLUTION, IDC_DETAIL_AREA,
                        IDC_DETAIL_DESCREEN, IDC_DETAIL_FADE,   IDC_DETAIL_ROTATE,     IDC_DETAIL_BRIGHT,
                        IDC_DETAIL_CONTRAST, IDC_DETAIL_GAMMA,  IDC_DETAIL_THRESHOLD,  IDC_DETAIL_CURVE};
  struct Placed {
    int top;
    Shown shown;
  };
  std::vector<Placed> placed;
  for (int i = 0; i < 12; ++i) {
    HWND caption = GetDlgItem(dialog, captions[i]), value = GetDlgItem(dialog, values[i]);
    if (IsWindowVisible(caption) != IsWindowVisible(value)) {
      fault = "caption and value of row " + std::to_string(i) + " differ in visibility";
      return false;
    }
    if (!IsWindowVisible(caption)) continue;
    RECT c, v;
    GetWindowRect(caption, &c);
    GetWindowRect(value, &v);
    if (c.top != v.top) {
      fault = "row " + std::to_string(i) + ": value not level with its caption";
      return false;
    }
    placed.push_back({static_cast<int>(c.top), {captions[i], tu::text(value)}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
  // The first four rows never move; the template's pitch is taken from them. Dialog units round
  // to whole pixels row by row, so a row may stand a few pixels off the even pitch; a row out of
  // place stands a whole pitch off.
  RECT first, fourth;
  GetWindowRect(GetDlgItem(dialog, captions[0]), &first);
  GetWindowRect(GetDlgItem(dialog, captions[3]), &fourth);
  const double pitch = (fourth.top - first.top) / 3.0;
  for (size_t i = 0; i < placed.size(); ++i) {
    if (std::abs(placed[i].top - (first.top + static_cast<double>(i) * pitch)) > pitch / 4) {
      fault = "the rows do not close up: row " + std::to_string(i) + " stands at " + std::to_string(placed[i].top);
      return false;
    }
    rows.push_back(placed[i].shown);
  }
  return true;
}

// Each colour mode shows only its rows, closed up in the template's order; the dialog is run
// twice in black and white, as the details button does, and looks the same both times. Enter,
// Escape and the right button leave it open; its button closes it.
TEST_F(SettingInfoTest, DetailRowsForEachColourMode) {
  UseLanguage(u"English");
  struct Case {
    const char* what;
    int colorMode;
    std::vector<Shown> rows;
  };
  const std::u16string feeder = u"Feeder (one side)", a4 = LoadStringById(1038);
  const std::vector<Shown> blackWhite = {{IDC_DETAIL_SOURCE_CAPTION, feeder},
                                         {IDC_DETAIL_COLOR_CAPTION, u"Black and white"},
                                         {IDC_DETAIL_RESOLUTION_CAPTION, u"300 dpi"},
                                         {IDC_DETAIL_AREA_CAPTION, a4},
                                         {IDC_DETAIL_ROTATE_CAPTION, u"180°"},
                                         {IDC_DETAIL_GAMMA_CAPTION, u"2.2"},
                                         {IDC_DETAIL_THRESHOLD_CAPTION, u"100"}};
  const Case cases[] = {
      {"colour",
       2,
       {{IDC_DETAIL_SOURCE_CAPTION, feeder},
        {IDC_DETAIL_COLOR_CAPTION, u"Color"},
        {IDC_DETAIL_RESOLUTION_CAPTION, u"300 dpi"},
        {IDC_DETAIL_AREA_CAPTION, a4},
        {IDC_DETAIL_DESCREEN_CAPTION, u"On"},
        {IDC_DETAIL_FADE_CAPTION, u"Medium"},
        {IDC_DETAIL_ROTATE_CAPTION, u"180°"},
        {IDC_DETAIL_BRIGHT_CAPTION, u"RGB:10  R:-5  G:3   B:0"},
        {IDC_DETAIL_CONTRAST_CAPTION, u"RGB:-20  R:0  G:7   B:100"},
        {IDC_DETAIL_GAMMA_CAPTION, u"2.2"},
        {IDC_DETAIL_CURVE_CAPTION, u"RGB:Linear \nR:Lighter \nG:Darker \nB:More contrast"}}},
      {"grey",
       1,
       {{IDC_DETAIL_SOURCE_CAPTION, feeder},
        {IDC_DETAIL_COLOR_CAPTION, u"Grayscale"},
        {IDC_DETAIL_RESOLUTION_CAPTION, u"300 dpi"},
        {IDC_DETAIL_AREA_CAPTION, a4},
        {IDC_DETAIL_DESCREEN_CAPTION, u"On"},
        {IDC_DETAIL_ROTATE_CAPTION, u"180°"},
        {IDC_DETAIL_BRIGHT_CAPTION, u"RGB:10 "},
        {IDC_DETAIL_CONTRAST_CAPTION, u"RGB:-20 "},
        {IDC_DETAIL_GAMMA_CAPTION, u"0.5"},
        {IDC_DETAIL_CURVE_CAPTION, u"RGB:Linear "}}},
      {"black and white", 0, blackWhite},
      {"black and white again", 0, blackWhite},
      {"colour after black and white", 2, {}},
  };
  FakeWindow window;
  CDlg_SettingInfo dlg(&window);
  std::vector<Shown> firstColour;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.param = DetailRecord(c.colorMode);
    std::vector<Shown> rows;
    std::string fault;
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", u"Details"))
        .press_key(VK_RETURN)
        .press_key(VK_ESCAPE)
        .then("right button", [](HWND d) {
          tu::pump();
          return IsWindowVisible(d) != FALSE;
        })
        .expect_text(IDC_DETAIL_ROTATE_CAPTION, u"Rotation")
        .then("rows", [&rows, &fault](HWND d) { return CollectRows(d, rows, fault) || (ADD_FAILURE() << fault, false); })
        .click(IDOK);
    tu::ScriptRun run(s);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    const std::vector<Shown>& want = c.rows.empty() ? firstColour : c.rows;
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].caption, want[i].caption);
      EXPECT_EQ(rows[i].value, want[i].value);
    }
    if (c.colorMode == 2 && firstColour.empty()) firstColour = rows;
  }
}

// Gamma with the decimal separator of the interface.
TEST_F(SettingInfoTest, GammaText) {
  UseLanguage(u"French");
  EXPECT_EQ(GammaText(22), u"2,2");
  EXPECT_EQ(GammaText(5), u"0,5");
  EXPECT_EQ(GammaText(99), u"9,9");
  UseLanguage(u"English");
  EXPECT_EQ(GammaText(10), u"1.0");
}

// The panel and the details dialog in colour and in black and white, in each language.
TEST_F(SettingInfoTest, LookAsStored) {
  const struct {
    const char* code;
    const char16_t* language;
  } languages[] = {{"en", u"English"}, {"fr", u"French"}, {"ar", u"Arabic"}};
  tu::mouse_move(POINT{1900, 1060});
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    UseLanguage(l.language);
    FakeWindow window;
    window.param = DetailRecord(2);
    {
      PanelHost h(window);
      ASSERT_TRUE(h.made);
      HBITMAP shot = winplat::window_image(h.host);
      ExpectStoredPicture(shot, std::string("info_panel_") + l.code);
      DeleteObject(shot);
    }
    CDlg_SettingInfo dlg(&window);
    for (int mode : {2, 0}) {
      window.param = DetailRecord(mode);
      const std::string name = std::string(mode ? "details_colour_" : "details_bw_") + l.code;
      tu::Script s;
      Shoot(s.wait_for(tu::Query(u"#32770", LoadStringById(IDS_DETAILS))), name).click(IDOK);
      tu::ScriptRun run(s);
      EXPECT_EQ(dlg.DoModal(), IDOK);
      EXPECT_EQ(run.errors(), std::vector<std::string>{});
      ExpectPicture(name);
    }
  }
}

}  // namespace
