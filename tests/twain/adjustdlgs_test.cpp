// The image-adjustment dialogs over a previewed page: every change the user makes reaches the
// record, marks the settings as custom and shows on the preview exactly as the image-effect
// library documents its transforms; what the Reset buttons do; the histogram of known pages; the
// curves as drawn; and the four dialogs as they look in English, French and Arabic.
#include "../ui/stored_pictures.h"
#include "adjustdlgs.h"
#include "advsetting.h"
#include "dshelpers.h"
#include "image.h"
#include "language.h"
#include "lld.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "scansettings.h"
#include "simscanner.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twainds.h"
#include "twrc.h"

#include <winplat/paint.h>
#include <winplat/testuser.h>
#include <winplat/wtext.h>

#include <bitmappng.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tu = winplat::testuser;

namespace {

using Bytes = std::vector<BYTE>;

constexpr int kWidth = 16, kHeight = 8;

constexpr const char16_t* kEnglish = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcenus.dll";
constexpr const char16_t* kFrench = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcfr.dll";
constexpr const char16_t* kArabic = u"C:\\Windows\\twain_32\\VL7700\\VL7700twrcar.dll";

// ---- what the image-effect library documents, worked out here ----------------------------------

BYTE Clamp(double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); }
BYTE Gamma(BYTE v, double gamma) { return Clamp(255 * std::pow(v / 255.0, 1 / gamma)); }
BYTE BrightContrast(BYTE v, int bright, int contrast) {
  return Clamp((v - 127.5) * (100 + contrast) / 100 + 127.5 + 2.55 * bright);
}
int Luminance(const BYTE* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }
int Preset(int preset, int x) {
  switch (preset) {
    case 1: return static_cast<int>(std::min((6.6347 * x + 0.03168) / (0.024496 * x + 1 - 0.0000089 * x * x) + 0.5, 255.0) + 0.5);
    case 2: return static_cast<int>(std::floor(std::min(255 * std::pow(x / 255.0, 1.5), 255.0) + 0.5));
    case 3: return std::clamp(static_cast<int>(((-0.00003977 * x + 0.0152614) * x - 0.283512) * x - 0.753321), 0, 255);
    case 4: return std::min(256 - x, 255);
    default: return x;
  }
}
using Transform = std::function<void(BYTE* pixel, int x, int y)>;

// A colour test pattern: every pixel a different colour, dark to light across.
Bytes Pattern() {
  Bytes px(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      BYTE* p = &px[(y * kWidth + x) * 3];
      p[0] = static_cast<BYTE>(x * 16 + y);
      p[1] = static_cast<BYTE>(255 - x * 15 - y * 2);
      p[2] = static_cast<BYTE>(y * 32 + x);
    }
  return px;
}

// The scan window's side: the record, the custom marks, and a preview rebuilt from the raw page
// with the record's adjustments, as the window rebuilds it.
class TestWindow : public IAdjustOwner {
 public:
  explicit TestWindow(int colorMode, Bytes raw = Pattern(), int width = kWidth, int height = kHeight)
      : raw_(std::move(raw)), width_(width), height_(height) {
    GetDefaultUIParameter(&record);
    record.basicsetting.iColorMode = colorMode;
    display.Create(3, 8, width_, height_, 75, 75);
    Rebuild();
  }
  NewUIParameter& AdjustRecord() override { return record; }
  void MarkCustomSetting() override { ++marks; }
  void RebuildPreviewImage() override {
    ++rebuilds;
    Rebuild();
  }
  CImage* AdjustDisplayImage() override { return withImage ? &display : nullptr; }

  Bytes Shown() { return Bytes(display.GetBits(), display.GetBits() + raw_.size()); }
  Bytes Expected(const Transform& t) const {
    Bytes px = raw_;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) t(&px[(y * width_ + x) * 3], x, y);
    return px;
  }

  NewUIParameter record{};
  CImage display;
  int marks = 0, rebuilds = 0;
  bool withImage = true;

 private:
  void Rebuild() {
    std::copy(raw_.begin(), raw_.end(), display.GetBits());
    ImgEffectHelper effects;
    effects.ApplyAdvancedEffects({height_, GetLineBytes(24, width_), width_, 24, 0, 0}, display.GetBits(), record, false);
  }
  Bytes raw_;
  int width_, height_;
};

class AdjustDialogTest : public twaintest::StagedModelTest {
 protected:
  void SetUp() override {
    StagedModelTest::SetUp();
    Use(kEnglish, u'.');
  }
  void Use(const char16_t* library, WCHAR separator) {
    if (library_) FreeLibrary(library_);
    library_ = LoadLibraryW(library);
    ASSERT_NE(library_, nullptr);
    SetResourceLibrary(library_);
    g_chDecimalSeparator = separator;
    g_bHebrew = library == kArabic;
  }
  void TearDown() override {
    g_chDecimalSeparator = u'.';
    g_bHebrew = FALSE;
    SetResourceLibrary(nullptr);
    if (library_) FreeLibrary(library_);
    StagedModelTest::TearDown();
  }
  // Runs the dialog with the steps, then closes it with its Close button.
  static void Run(CDialog& dlg, UINT caption, const std::function<void(tu::Script&)>& steps) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(caption)));
    steps(s);
    s.click(IDC_ADJUST_CLOSE);
    tu::ScriptRun run(s);
    EXPECT_NE(dlg.DoModal(), tu::kScriptFailed);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }
  HMODULE library_ = nullptr;
};

// The client area of a dialog as drawn, with a control's client rectangle.
struct Drawn {
  bitmappng::Pixels px;
  POINT origin{};  // of the client area in the picture
  uint32_t at(int x, int y) const { return px.at(origin.x + x, origin.y + y); }
  // Whether a pixel of the colour lies within d pixels of (x, y).
  bool colourNear(int x, int y, uint32_t colour, int d = 1) const {
    for (int dy = -d; dy <= d; ++dy)
      for (int dx = -d; dx <= d; ++dx)
        if (at(x + dx, y + dy) == colour) return true;
    return false;
  }
};

Drawn Draw(HWND dialog) {
  tu::pump();
  Drawn d;
  HBITMAP shot = winplat::window_image(dialog);
  d.px = bitmappng::ReadBitmap(shot);
  DeleteObject(shot);
  RECT window;
  GetWindowRect(dialog, &window);
  POINT client{0, 0};
  ClientToScreen(dialog, &client);
  d.origin = {client.x - window.left, client.y - window.top};
  return d;
}

RECT ClientRectOf(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

enum class Kind { Gamma, BrightContrast, Curve };

// Every accepted change is stored, marks the settings once, rebuilds the preview once, and the
// preview shows the raw page through the library's documented transform; choosing the value
// already stored does none of it.
TEST_F(AdjustDialogTest, LiveChangesShowOnThePreviewAsDocumented) {
  struct Case {
    const char* what;
    Kind kind;
    int colorMode;
    bool french;
    std::function<void(tu::Script&)> steps;
    std::function<bool(const AdvancedSetting&)> stored;
    int marks;  // kSome: a drag passes positions on its way, each one a change
    Transform expected;  // from the raw page, with every other setting at its default
  };
  constexpr int kSome = -1;
  const auto gamma = [](double g) { return [g](BYTE* p, int, int) { for (int c = 0; c < 3; ++c) p[c] = Gamma(p[c], g); }; };
  const auto threshold = [](int t) {
    return [t](BYTE* p, int, int) { std::fill_n(p, 3, Luminance(p) >= t ? 255 : 0); };
  };
  const Transform defaultGamma = gamma(1.8);
  const auto bc = [defaultGamma](int channel, int bright, int contrast) {
    return [=](BYTE* p, int x, int y) {
      defaultGamma(p, x, y);
      for (int c = 0; c < 3; ++c)
        if (channel == 0 || channel == c + 1) p[c] = BrightContrast(p[c], bright, contrast);
    };
  };
  const auto curve = [defaultGamma](int channel, int preset) {
    return [=](BYTE* p, int x, int y) {
      defaultGamma(p, x, y);
      for (int c = 0; c < 3; ++c)
        if (channel == 0 || channel == c + 1) p[c] = static_cast<BYTE>(Preset(preset, p[c]));
    };
  };
  const Case cases[] = {
      {"gamma slider", Kind::Gamma, 2, false, [](tu::Script& s) { s.move_slider(IDC_GAMMA_SLIDER, 25); },
       [](const AdvancedSetting& a) { return a.iGamma == 25; }, kSome, gamma(2.5)},
      {"gamma typed with the French decimal comma", Kind::Gamma, 1, true,
       [](tu::Script& s) { s.type(IDC_GAMMA_EDIT, u"2,5", true).press_key(VK_RETURN); },
       [](const AdvancedSetting& a) { return a.iGamma == 25; }, 1,
       [gamma](BYTE* p, int x, int y) {
         std::fill_n(p, 3, Luminance(p));
         gamma(2.5)(p, x, y);
       }},
      {"gamma slider's thumb taken and let go", Kind::Gamma, 2, false,
       [](tu::Script& s) {
         s.then("press and release the thumb", [](HWND d) {
           HWND slider = GetDlgItem(d, IDC_GAMMA_SLIDER);
           RECT thumb{};
           SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
           POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
           ClientToScreen(slider, &at);
           return tu::mouse_press(at) && tu::mouse_release(at);
         });
       },
       [](const AdvancedSetting& a) { return a.iGamma == 18; }, 0, defaultGamma},
      {"threshold slider", Kind::Gamma, 0, false, [](tu::Script& s) { s.move_slider(IDC_THRESHOLD_SLIDER, 100); },
       [](const AdvancedSetting& a) { return a.iThreshold == 100; }, kSome, threshold(100)},
      {"threshold typed", Kind::Gamma, 0, false,
       [](tu::Script& s) { s.type(IDC_THRESHOLD_EDIT, u"200", true).press_key(VK_RETURN); },
       [](const AdvancedSetting& a) { return a.iThreshold == 200; }, 1, threshold(200)},
      {"threshold typed as stored", Kind::Gamma, 0, false,
       [](tu::Script& s) { s.type(IDC_THRESHOLD_EDIT, u"72", true).press_key(VK_RETURN); },
       [](const AdvancedSetting& a) { return a.iThreshold == 72; }, 0, threshold(72)},
      {"brightness slider, all channels", Kind::BrightContrast, 2, false,
       [](tu::Script& s) { s.move_slider(IDC_BRIGHT_SLIDER, 40); },
       [](const AdvancedSetting& a) { return a.iBright[0] == 40 && a.iBright[3] == 0; }, kSome, bc(0, 40, 0)},
      {"contrast slider, blue only", Kind::BrightContrast, 2, false,
       [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 3).move_slider(IDC_CONTRAST_SLIDER, -30); },
       [](const AdvancedSetting& a) { return a.iContrast[3] == -30 && a.iContrast[0] == 0 && a.iBright[3] == 0; }, kSome,
       bc(3, 0, -30)},
      {"brightness typed -100, green", Kind::BrightContrast, 2, false,
       [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 2).type(IDC_BRIGHT_EDIT, u"-100", true).press_key(VK_RETURN); },
       [](const AdvancedSetting& a) { return a.iBright[2] == -100 && a.iBright[0] == 0; }, 1, bc(2, -100, 0)},
      {"switching the channel", Kind::BrightContrast, 2, false, [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 2); },
       [](const AdvancedSetting& a) { return a.iBright[2] == 0; }, 0, defaultGamma},
      {"tone preset, red", Kind::Curve, 2, false,
       [](tu::Script& s) { s.pick(IDC_CURVE_CHANNEL, 1).pick(IDC_CURVE_PRESET, 2); },
       [](const AdvancedSetting& a) { return a.iCurve[1] == 2 && a.iCurve[0] == 0; }, 1, curve(1, 2)},
      {"tone preset, inversion of all", Kind::Curve, 2, false, [](tu::Script& s) { s.pick(IDC_CURVE_PRESET, 4); },
       [](const AdvancedSetting& a) { return a.iCurve[0] == 4; }, 1, curve(0, 4)},
      {"tone preset as stored", Kind::Curve, 2, false, [](tu::Script& s) { s.pick(IDC_CURVE_PRESET, 0); },
       [](const AdvancedSetting& a) { return a.iCurve[0] == 0; }, 0, defaultGamma},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.french ? kFrench : kEnglish, c.french ? u',' : u'.');
    TestWindow window(c.colorMode);
    if (c.colorMode == 0) window.record.advancedsetting.iHalftone = 0;
    if (c.kind == Kind::Gamma) {
      CCGammaThresholdDlg dlg(window);
      Run(dlg, IDS_GAMMA_THRESHOLD, c.steps);
    } else if (c.kind == Kind::BrightContrast) {
      CCImageBrightContrastDlg dlg(window);
      Run(dlg, IDS_BRIGHT_CONTRAST, c.steps);
    } else {
      CDlg_Curve dlg(window);
      Run(dlg, IDS_CURVE, c.steps);
    }
    EXPECT_TRUE(c.stored(window.record.advancedsetting));
    if (c.marks == kSome)
      EXPECT_GT(window.marks, 0);
    else
      EXPECT_EQ(window.marks, c.marks);
    EXPECT_EQ(window.rebuilds, window.marks);
    EXPECT_EQ(window.Shown(), window.Expected(c.expected));
  }
}

// Which gamma and threshold controls a colour mode offers, and the HALFTONE box of the models
// with halftoning: opening rebuilds the preview once without marking; checking it in black and
// white disables the threshold and shows the halftone pattern.
TEST_F(AdjustDialogTest, GammaDialogFollowsTheColourModeAndHalftoning) {
  for (const bool halftoneModel : {false, true})
    for (const int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << (halftoneModel ? "halftone model" : "plain model") << ", mode " << mode);
      g_bHasHalftone = halftoneModel;
      TestWindow window(mode);
      window.record.advancedsetting.iHalftone = 0;
      CCGammaThresholdDlg dlg(window);
      bool shownRight = false;
      Run(dlg, IDS_GAMMA_THRESHOLD, [&](tu::Script& s) {
        s.then("controls", [&](HWND d) {
          const bool bw = mode == 0;
          shownRight = IsWindowEnabled(GetDlgItem(d, IDC_THRESHOLD_SLIDER)) == bw &&
                       IsWindowEnabled(GetDlgItem(d, IDC_THRESHOLD_EDIT)) == bw &&
                       IsWindowEnabled(GetDlgItem(d, IDC_GAMMA_SLIDER)) == !bw &&
                       IsWindowEnabled(GetDlgItem(d, IDC_GAMMA_EDIT)) == !bw &&
                       (IsWindowVisible(GetDlgItem(d, IDC_HALFTONE)) != 0) == halftoneModel &&
                       (!halftoneModel || (IsWindowEnabled(GetDlgItem(d, IDC_HALFTONE)) != 0) == bw);
          return true;
        });
        if (halftoneModel && mode == 0)
          s.click(IDC_HALFTONE).then("threshold off", [](HWND d) {
            return !IsWindowEnabled(GetDlgItem(d, IDC_THRESHOLD_SLIDER)) && !IsWindowEnabled(GetDlgItem(d, IDC_THRESHOLD_EDIT));
          });
      });
      EXPECT_TRUE(shownRight);
      EXPECT_EQ(window.marks, 0);
      const bool clicked = halftoneModel && mode == 0;
      EXPECT_EQ(window.rebuilds, halftoneModel ? 1 + clicked : 0);
      EXPECT_EQ(window.record.advancedsetting.iHalftone, clicked ? 1 : 0);
      if (clicked) {
        static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        EXPECT_EQ(window.Shown(), window.Expected([](BYTE* p, int x, int y) {
          std::fill_n(p, 3, Luminance(p) > 16 * kBayer[y % 4][x % 4] + 7 ? 255 : 0);
        }));
      }
    }
  g_bHasHalftone = FALSE;
}

// Reset: gamma and threshold back to the model's defaults (marking only when they differed); on
// a model with halftoning, halftoning back to the model's default through the box, so that the
// box, the threshold and the preview agree. Brightness and contrast: all to 0, marking only when
// one was not, and the master channel shown. Tone curves: all linear, always marked.
TEST_F(AdjustDialogTest, ResetButtons) {
  struct Case {
    const char* what;
    Kind kind;
    bool halftoneModel;
    std::function<void(NewUIParameter&)> before;
    std::function<void(tu::Script&)> steps;  // before Reset
    std::function<bool(HWND)> after;         // the controls after Reset
    int marks, rebuilds;
  };
  const auto shows = [](int id, const char16_t* text) {
    return [=](HWND d) { return tu::text(GetDlgItem(d, id)) == text; };
  };
  const Case cases[] = {
      {"gamma and threshold changed", Kind::Gamma, false,
       [](NewUIParameter& r) { r.advancedsetting.iGamma = 30, r.advancedsetting.iThreshold = 100; }, nullptr,
       [](HWND d) { return tu::text(GetDlgItem(d, IDC_GAMMA_EDIT)) == u"1.8" && SendDlgItemMessageW(d, IDC_THRESHOLD_SLIDER, TBM_GETPOS, 0, 0) == 72; },
       1, 1},
      {"gamma and threshold at their defaults", Kind::Gamma, false, [](NewUIParameter&) {}, nullptr,
       shows(IDC_GAMMA_EDIT, u"1.8"), 0, 0},
      {"halftoning back on, in black and white", Kind::Gamma, true,
       [](NewUIParameter& r) { r.basicsetting.iColorMode = 0, r.advancedsetting.iHalftone = 0; }, nullptr,
       [](HWND d) {
         return tu::check_state(GetDlgItem(d, IDC_HALFTONE)) == BST_CHECKED && !IsWindowEnabled(GetDlgItem(d, IDC_THRESHOLD_SLIDER));
       },
       0, 1},
      {"brightness and contrast all 0, another channel shown", Kind::BrightContrast, false, [](NewUIParameter&) {},
       [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 2); },
       [](HWND d) { return SendDlgItemMessageW(d, IDC_BC_CHANNEL, CB_GETCURSEL, 0, 0) == 0 && tu::text(GetDlgItem(d, IDC_BRIGHT_EDIT)) == u"0"; },
       0, 0},
      {"brightness and contrast set", Kind::BrightContrast, false,
       [](NewUIParameter& r) { r.advancedsetting.iBright[1] = 20, r.advancedsetting.iContrast[0] = -5; },
       [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 1); },
       [](HWND d) { return SendDlgItemMessageW(d, IDC_BC_CHANNEL, CB_GETCURSEL, 0, 0) == 0 && tu::text(GetDlgItem(d, IDC_CONTRAST_EDIT)) == u"0"; },
       1, 1},
      {"tone curves already linear", Kind::Curve, false, [](NewUIParameter&) {},
       [](tu::Script& s) { s.pick(IDC_CURVE_CHANNEL, 3); },
       [](HWND d) { return SendDlgItemMessageW(d, IDC_CURVE_CHANNEL, CB_GETCURSEL, 0, 0) == 0 && SendDlgItemMessageW(d, IDC_CURVE_PRESET, CB_GETCURSEL, 0, 0) == 0; },
       1, 1},
      {"tone curves set", Kind::Curve, false, [](NewUIParameter& r) { r.advancedsetting.iCurve[0] = 3, r.advancedsetting.iCurve[2] = 4; },
       nullptr, [](HWND d) { return SendDlgItemMessageW(d, IDC_CURVE_PRESET, CB_GETCURSEL, 0, 0) == 0; }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_bHasHalftone = c.halftoneModel;
    TestWindow window(2);
    c.before(window.record);
    NewUIParameter defaults;
    GetDefaultUIParameter(&defaults);
    defaults.basicsetting.iColorMode = window.record.basicsetting.iColorMode;
    bool after = false;
    int opened = 0;
    const auto steps = [&](tu::Script& s) {
      s.then("opened", [&](HWND) { return opened = window.rebuilds, true; });
      if (c.steps) c.steps(s);
      s.click(IDC_RESET).then("after", [&](HWND d) { return after = c.after(d), true; });
    };
    if (c.kind == Kind::Gamma) {
      CCGammaThresholdDlg dlg(window);
      Run(dlg, IDS_GAMMA_THRESHOLD, steps);
    } else if (c.kind == Kind::BrightContrast) {
      CCImageBrightContrastDlg dlg(window);
      Run(dlg, IDS_BRIGHT_CONTRAST, steps);
    } else {
      CDlg_Curve dlg(window);
      Run(dlg, IDS_CURVE, steps);
    }
    EXPECT_TRUE(after);
    EXPECT_EQ(window.marks, c.marks);
    EXPECT_EQ(window.rebuilds - opened, c.rebuilds);
    EXPECT_EQ(0, memcmp(&window.record.advancedsetting, &defaults.advancedsetting, sizeof defaults.advancedsetting));
  }
  g_bHasHalftone = FALSE;
}

// The histogram of known pages, drawn one column per tone: a two-tone page puts its counts in two
// full bars, a one-value page's clipped peak gives one full bar, and without any counts (no
// preview) only the baseline is drawn. The statistics are the library's, with the interface's
// decimal separator.
TEST_F(AdjustDialogTest, HistogramOfKnownPages) {
  Bytes twoTone(kWidth * kHeight * 3, 0);
  std::fill(twoTone.begin() + twoTone.size() / 2, twoTone.end(), 255);
  struct Case {
    const char* what;
    Bytes page;
    bool withImage;
    std::vector<int> fullBars;  // tones whose bar reaches the top
    const char16_t* statistics;
  };
  const Case cases[] = {
      {"two tones", twoTone, true, {0, 255}, u"Moyenne : 127,50\nÉcart type : 127,50\nMédiane : 0\nPixels : 128"},
      {"one value", Bytes(twoTone.size(), 77), true, {77}, u"Moyenne : 77,00\nÉcart type : 0,00\nMédiane : 77\nPixels : 128"},
      {"no preview", twoTone, false, {}, u"Moyenne : 0,00\nÉcart type : 0,00\nMédiane : 0\nPixels : 0"},
  };
  Use(kFrench, u',');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow window(2, c.page);
    window.record.advancedsetting.iGamma = 10;  // the page as it is
    window.RebuildPreviewImage();
    window.withImage = c.withImage;
    CCHistogramDlg dlg(window);
    Drawn drawn;
    RECT area{};
    std::u16string statistics;
    Run(dlg, IDS_HISTOGRAM, [&](tu::Script& s) {
      s.then("draw", [&](HWND d) {
        drawn = Draw(d);
        area = ClientRectOf(d, IDC_ADJUST_AREA);
        statistics = tu::text(GetDlgItem(d, IDC_HISTOGRAM_STATS));
        return true;
      });
    });
    EXPECT_EQ(statistics, c.statistics);
    // One column per tone; the 201 rows of the picture (200 above the baseline) unsqueezed.
    ASSERT_EQ(area.right - area.left - 1, 256);
    ASSERT_GE(area.bottom - area.top - 1, 201);
    const int baseline = area.bottom - 2;
    for (int tone = 0; tone < 256; ++tone) {
      const bool full = std::find(c.fullBars.begin(), c.fullBars.end(), tone) != c.fullBars.end();
      const int x = area.left + tone;
      ASSERT_EQ(drawn.at(x, baseline), 0u) << "baseline at " << tone;
      for (int y : {area.top, area.top + 100, baseline - 2})
        ASSERT_EQ(drawn.at(x, y), full ? 0u : 0xFFFFFFu) << "tone " << tone << ", row " << y - area.top;
    }
    EXPECT_EQ(window.marks + window.rebuilds, 1);  // only the rebuild above
  }
}

// The clipping of tall spikes: a bar is scaled to the peak a 64th of the counts allows, corrected
// by the share the spikes hold; counts below that 64th scale to their own peak.
TEST(HistogramBars, ClipTallSpikes) {
  uint32_t counts[256] = {};
  int heights[256];
  // One tone: q = 1, the peak becomes 6400 / 64 / 1.30429371 = 76; the bar is held to 200.
  counts[9] = 6400;
  CCHistogramDlg::BarHeights(counts, heights);
  EXPECT_EQ(heights[9], 200);
  EXPECT_EQ(std::count(heights, heights + 256, 0), 255);
  // Even counts below a 64th: scaled to their own peak.
  for (int i = 0; i < 256; ++i) counts[i] = static_cast<uint32_t>(i % 4 + 1);
  CCHistogramDlg::BarHeights(counts, heights);
  EXPECT_EQ(heights[3], 200);
  EXPECT_EQ(heights[0], 50);
  // A spike over a spread: sum 3550, a 64th 55, q = 1000 / 3550, f = 1.0416..., peak 52.
  std::fill(std::begin(counts), std::end(counts), 10u);
  counts[100] = 1000;
  CCHistogramDlg::BarHeights(counts, heights);
  EXPECT_EQ(heights[100], 200);
  EXPECT_EQ(heights[0], static_cast<int>(10 * (200.0 / 52)));
  // Fewer than 64 counts clip the peak to 0: only the baseline, nothing divided by 0.
  std::fill(std::begin(counts), std::end(counts), 0u);
  counts[5] = 40;
  CCHistogramDlg::BarHeights(counts, heights);
  EXPECT_EQ(std::count(heights, heights + 256, 0), 256);
}

// The brightness curves pass through the library's response at sampled points, in the frame that
// stands 95 and 59 pixels left of and above the curve area, inside the area in every language.
TEST_F(AdjustDialogTest, BrightnessCurvesFollowTheLibrarysResponse) {
  for (const char16_t* library : {kEnglish, kFrench, kArabic}) {
    Use(library, u'.');
    TestWindow window(2);
    window.record.advancedsetting.iBright[0] = 40;
    window.record.advancedsetting.iContrast[0] = -30;
    CCImageBrightContrastDlg dlg(window);
    Drawn drawn;
    RECT area{};
    Run(dlg, IDS_BRIGHT_CONTRAST, [&](tu::Script& s) {
      s.then("draw", [&](HWND d) {
        drawn = Draw(d);
        area = ClientRectOf(d, IDC_ADJUST_AREA);
        return true;
      });
    });
    const int width = area.right - area.left, height = area.bottom - area.top;
    EXPECT_EQ(width, height);
    RECT frame = area;
    OffsetRect(&frame, -95, -59);
    InflateRect(&frame, -2, -2);
    // The frame lies within the part of the drawing copied into the area.
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, width - 2);
    EXPECT_LE(frame.bottom, height - 2);
    if (library == kArabic) continue;  // mirrored: the curve's points are the same, counted from the right
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // Bezier segments pass through every third point.
    for (int i = 3; i < 255; i += 12) {
      const int t = BrightContrast(static_cast<BYTE>(i), 40, -30);
      const int x = area.left + 2 + w * i / 255, y = area.top + 2 + h * (255 - t) / 255;
      EXPECT_TRUE(drawn.colourNear(x, y, 0)) << "tone " << i << " at " << x << ", " << y;
    }
  }
}

// The tone presets' telling values and the curves as drawn: the selected channel on top, and
// inversion starting at 256 at the top of the picture.
TEST_F(AdjustDialogTest, TonePresetsAndTheirCurves) {
  const struct {
    int preset;
    std::vector<std::pair<int, int>> values;  // x, t[x]
  } presets[] = {
      {1, {{0, 1}, {1, 7}, {64, 168}, {128, 213}, {255, 254}}},
      {2, {{0, 0}, {64, 32}, {128, 91}, {255, 255}}},
      {3, {{0, 0}, {64, 33}, {128, 129}, {192, 225}, {255, 255}}},
      {4, {{0, 256}, {1, 255}, {255, 1}}},
      {0, {{0, 0}, {200, 200}}},
      {7, {{0, 0}, {200, 200}}},
  };
  for (const auto& p : presets) {
    int table[256];
    CDlg_Curve::PresetTable(p.preset, table);
    for (auto [x, t] : p.values) EXPECT_EQ(table[x], t) << "preset " << p.preset << " at " << x;
  }

  const uint32_t kColour[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE(channel);
    TestWindow window(2);
    window.record.advancedsetting.iCurve[0] = 4;  // master inverted, colours linear
    CDlg_Curve dlg(window);
    Drawn drawn;
    RECT area{};
    Run(dlg, IDS_CURVE, [&](tu::Script& s) {
      s.pick(IDC_CURVE_CHANNEL, channel).then("draw", [&](HWND d) {
        drawn = Draw(d);
        area = ClientRectOf(d, IDC_ADJUST_AREA);
        return true;
      });
    });
    // One pixel per tone and value: 0 at the bottom, 256 at the top.
    ASSERT_EQ(area.right - area.left - 1, 256);
    ASSERT_EQ(area.bottom - area.top - 4, 257);
    const auto point = [&](int x, int value) { return POINT{area.left + 1 + x, area.bottom - 2 - value}; };
    const POINT middle = point(128, 128), top = point(0, 256);
    if (channel == 0) {
      EXPECT_TRUE(drawn.colourNear(top.x, top.y, 0));
      EXPECT_TRUE(drawn.colourNear(middle.x, middle.y, 0));
    } else {
      // The three linear curves share the diagonal; the selected one lies on top.
      EXPECT_TRUE(drawn.colourNear(middle.x, middle.y, kColour[channel]));
      for (int other = 1; other < 4; ++other)
        EXPECT_TRUE(other == channel || !drawn.colourNear(middle.x, middle.y, kColour[other], 0)) << other;
    }
    EXPECT_EQ(window.marks, 0);
  }
}

// What the four dialogs share: Escape and the keyboard's OK leave them open, the close box ends
// them; in grey the channel list offers the master channel alone.
TEST_F(AdjustDialogTest, KeysLeaveTheDialogsOpenAndGreyHasOneChannel) {
  TestWindow window(1);
  CCGammaThresholdDlg gamma(window);
  CCHistogramDlg histogram(window);
  CCImageBrightContrastDlg brightContrast(window);
  CDlg_Curve curve(window);
  const struct {
    CDialog& dlg;
    UINT caption;
    int channelList;  // 0: none
  } dialogs[] = {{gamma, IDS_GAMMA_THRESHOLD, 0},
                 {histogram, IDS_HISTOGRAM, IDC_HISTOGRAM_CHANNEL},
                 {brightContrast, IDS_BRIGHT_CONTRAST, IDC_BC_CHANNEL},
                 {curve, IDS_CURVE, IDC_CURVE_CHANNEL}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    tu::Script s;
    bool open = false, oneChannel = d.channelList == 0;
    s.wait_for(tu::Query(u"#32770", LoadStringById(d.caption)))
        .press_key(VK_ESCAPE)
        .then("the keyboard's OK", [](HWND dlg) { return SendMessageW(dlg, WM_COMMAND, IDOK, 0), true; })
        .then("still open", [&](HWND dlg) {
          open = IsWindowVisible(dlg) != 0;
          if (d.channelList) oneChannel = SendDlgItemMessageW(dlg, d.channelList, CB_GETCOUNT, 0, 0) == 1;
          return true;
        })
        .close();
    tu::ScriptRun run(s);
    EXPECT_NE(d.dlg.DoModal(), tu::kScriptFailed);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_TRUE(open);
    EXPECT_TRUE(oneChannel);
  }
  // The same objects run again, reading the record afresh.
  window.record.basicsetting.iColorMode = 2;
  bool fourChannels = false;
  Run(curve, IDS_CURVE, [&](tu::Script& s) {
    s.then("channels", [&](HWND dlg) { return fourChannels = SendDlgItemMessageW(dlg, IDC_CURVE_CHANNEL, CB_GETCOUNT, 0, 0) == 4, true; });
  });
  EXPECT_TRUE(fourChannels);
  EXPECT_EQ(window.marks, 0);
}

// In every language the dialogs' buttons stand clear of the window's bottom edge, as those of the
// source's other boxes do (10 to 13 pixels: at least 5 dialog units), and clear of the texts above
// them.
TEST_F(AdjustDialogTest, ButtonsKeepAMarginAboveTheBottomEdge) {
  for (const auto& [library, separator] : {std::pair{kEnglish, u'.'}, std::pair{kFrench, u','}, std::pair{kArabic, u'.'}}) {
    SCOPED_TRACE(winplat::to_utf8(library));
    Use(library, separator);
    TestWindow window(2);
    CCGammaThresholdDlg gamma(window);
    CCHistogramDlg histogram(window);
    CCImageBrightContrastDlg brightContrast(window);
    CDlg_Curve curve(window);
    const struct {
      CDialog& dlg;
      UINT caption;
    } dialogs[] = {{gamma, IDS_GAMMA_THRESHOLD}, {histogram, IDS_HISTOGRAM}, {brightContrast, IDS_BRIGHT_CONTRAST},
                   {curve, IDS_CURVE}};
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.caption);
      int margin = -1, least = 0;
      std::vector<std::string> overlaps;
      Run(d.dlg, d.caption, [&](tu::Script& s) {
        s.then("measure", [&](HWND dlg) {
          RECT client, units{0, 0, 0, 5};
          GetClientRect(dlg, &client);
          MapDialogRect(dlg, &units);
          least = units.bottom;
          const auto place = [dlg](HWND c) {
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
            return r;
          };
          int lowest = 0;
          std::vector<RECT> buttons, others;
          for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsWindowVisible(c)) continue;
            WCHAR cls[32] = {};
            GetClassNameW(c, cls, ARRAYSIZE(cls));
            (std::u16string(cls) == u"Button" ? buttons : others).push_back(place(c));
            if (std::u16string(cls) == u"Button") lowest = std::max(lowest, place(c).bottom);
          }
          margin = client.bottom - lowest;
          for (const RECT& b : buttons)
            for (const RECT& o : others) {
              RECT common;
              if (IntersectRect(&common, &b, &o)) overlaps.push_back(std::to_string(o.top));
            }
          return true;
        });
      });
      EXPECT_GE(margin, least);
      EXPECT_EQ(overlaps, std::vector<std::string>{});
    }
  }
}

// The four dialogs in each language, compared with the stored pictures.
TEST_F(AdjustDialogTest, DialogsLookAsStored) {
  const struct {
    const char* name;
    const char16_t* library;
    WCHAR separator;
  } languages[] = {{"en", kEnglish, u'.'}, {"fr", kFrench, u','}, {"ar", kArabic, u'.'}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    Use(l.library, l.separator);
    const std::string suffix = std::string("_") + l.name;
    TestWindow window(2);
    window.record.advancedsetting.iBright[0] = 30;
    window.record.advancedsetting.iContrast[0] = 20;
    window.record.advancedsetting.iCurve[0] = 1;
    window.RebuildPreviewImage();
    const auto shoot = [](const std::string& name) { return [name](tu::Script& s) { Shoot(s, name); }; };
    {
      CCGammaThresholdDlg dlg(window);
      Run(dlg, IDS_GAMMA_THRESHOLD, shoot("adjust_gamma" + suffix));
    }
    {
      CCImageBrightContrastDlg dlg(window);
      Run(dlg, IDS_BRIGHT_CONTRAST, shoot("adjust_bright" + suffix));
    }
    {
      TestWindow plain(2);  // the page's own spread of tones
      CCHistogramDlg dlg(plain);
      Run(dlg, IDS_HISTOGRAM, shoot("adjust_histogram" + suffix));
    }
    {
      CDlg_Curve dlg(window);
      Run(dlg, IDS_CURVE, shoot("adjust_curve" + suffix));
    }
    for (const char* name : {"adjust_gamma", "adjust_bright", "adjust_histogram", "adjust_curve"})
      ExpectPicture(name + suffix);
  }
}

}  // namespace

// ---- the real scan window ------------------------------------------------------------------------

namespace {

// A 3 x 3 box blur per channel, (sum + 4) / 9, neighbours beyond the edge taken from the edge.
void Descreen(Bytes& px, int width, int height) {
  const Bytes in = px;
  const auto at = [&](int x, int y, int c) {
    return in[(static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)) * 3 + c];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += at(x + dx, y + dy, c);
        px[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<BYTE>((sum + 4) / 9);
      }
}

// Fading correction: each channel stretched between its 1st and 99th percentile, level thirds of
// the way.
void Fading(Bytes& px, int level) {
  const size_t pixels = px.size() / 3;
  for (int c = 0; c < 3; ++c) {
    size_t counts[256] = {};
    for (size_t i = 0; i < pixels; ++i) ++counts[px[i * 3 + c]];
    const auto percentile = [&](double share) {
      size_t sum = 0;
      for (int v = 0; v < 256; ++v)
        if ((sum += counts[v]) >= share * pixels) return v;
      return 255;
    };
    const int lo = percentile(0.01), hi = percentile(0.99);
    for (size_t i = 0; i < pixels; ++i) {
      BYTE& v = px[i * 3 + c];
      const int s = hi <= lo ? v : std::clamp(static_cast<int>(std::lround((v - lo) * 255.0 / (hi - lo))), 0, 255);
      v = static_cast<BYTE>(std::lround(v + (s - v) * level / 3.0));
    }
  }
}

using ImageTransform = std::function<void(Bytes& px, int width, int height)>;
ImageTransform EachPixel(Transform t) {
  return [t](Bytes& px, int width, int height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) t(&px[(static_cast<size_t>(y) * width + x) * 3], x, y);
  };
}

// Black and white by the 4 x 4 ordered dither of the grey, its rows counted from the page's top.
ImageTransform Halftoned() {
  return EachPixel([](BYTE* p, int x, int y) {
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::fill_n(p, 3, Luminance(p) > 16 * kBayer[y % 4][x % 4] + 7 ? 255 : 0);
  });
}

size_t Mismatches(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

ImageTransform Then(ImageTransform a, ImageTransform b) {
  return [a, b](Bytes& px, int width, int height) { a(px, width, height), b(px, width, height); };
}

// The engine as the window reaches it; nothing here scans through it.
class IdleEngine : public CDsProxy {
 public:
  void NotifyClose(int) override {}
  void NotifyXferReady() override {}
  void NotifyCloseDSReq() override {}
  void NotifyMergeScanErrorEnd() override {}
  TW_UINT16 GetState() override { return 5; }
  void SetState(TW_UINT16) override {}
};

constexpr const char16_t* kColour = u"Colour page";
constexpr const char16_t* kMono = u"Text page";

// The scan window itself, made as the source makes it, on the staged machine of the installed
// source with the "Ramp" on the glass of a network scanner and two named settings on it: a colour
// one and a black-and-white one, both at the model's default adjustments without halftoning. The
// model offers halftoning.
class AdjustOnTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelState();
    winplat::set_program_path(twaintest::kSourcePath);
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
    twaintest::StagedSource::SetModelKey(u"HasHalftone", u"TRUE");
    twaintest::ReadAllModelKeys();  // the model's defaults, as the window reads them
    ASSERT_TRUE(OpenSettingsFile());
    for (const char16_t* name : {kColour, kMono}) {
      NewUIParameter record;
      GetDefaultUIParameter(&record);
      record.iPortType = 2;
      std::strcpy(record.szManualAddress, "10.0.0.5");
      record.basicsetting.iColorMode = name == kColour ? 2 : 0;
      record.advancedsetting.iHalftone = 0;
      ASSERT_TRUE(SaveNamedSetting(name, record));
      if (name == kColour) {
        ASSERT_TRUE(SaveCurSetting(name, record));
      }
    }
  }
  void TearDown() override {
    if (window_) window_->Destroy();
    window_.reset();
    // The window leaves its APP-mode class registered for the process's next window; the tests
    // that follow in this process register their own.
    UnregisterClassW(kMainWindowClass, nullptr);
    g_LLD.UnloadLLD();
    winplat::set_program_path(u"");
    ResetModelState();
  }

  // The window with a finished preview, its advanced page shown.
  CMainUIDialog& Open() {
    window_ = std::make_unique<CMainUIDialog>();
    EXPECT_TRUE(window_->Create(&engine_, nullptr, false));
    window_->Show(SW_SHOW);
    tu::pump();
    // Drawing the whole picture at every rebuild is not what is tested: the pane is given the
    // displayed copy whether it draws it or not.
    window_->m_Preview.ShowWindow(SW_HIDE);
    EXPECT_TRUE(tu::click(Item(IDC_MAIN_PREVIEW)));
    EXPECT_TRUE(window_->m_bPreviewDone);
    EXPECT_TRUE(tu::click(Item(IDC_MAIN_TAB_ADVANCED)));
    EXPECT_TRUE(window_->m_pAdvancedSetting && window_->m_pAdvancedSetting->IsWindowVisible());
    return *window_;
  }
  HWND Item(int id) { return GetDlgItem(window_->m_hWnd, id); }
  HWND PageItem(int id) { return GetDlgItem(window_->m_pAdvancedSetting->m_hWnd, id); }

  // The named setting chosen in the settings box, as a person does.
  void Choose(const char16_t* setting) {
    ASSERT_TRUE(tu::pick(Item(IDC_MAIN_SETTINGS), setting));
    tu::pump();
    ASSERT_EQ(tu::text(Item(IDC_MAIN_SETTINGS)), setting);
    // A loaded setting brings the basic page back.
    if (!window_->m_pAdvancedSetting->IsWindowVisible()) {
      ASSERT_TRUE(tu::click(Item(IDC_MAIN_TAB_ADVANCED)));
    }
    ASSERT_TRUE(window_->m_pAdvancedSetting->IsWindowVisible());
  }

  // Opens an adjustment dialog with its button on the page, takes the steps, closes it.
  void RunDialog(int button, UINT caption, const std::function<void(tu::Script&)>& steps) {
    tu::Script s;
    s.wait_for(tu::Query(u"#32770", LoadStringById(caption)));
    steps(s);
    s.click(IDC_ADJUST_CLOSE);
    tu::ScriptRun run(s);
    EXPECT_TRUE(tu::click(PageItem(button)));
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
  }

  static Bytes Pixels(CImage& image) {
    const size_t n = static_cast<size_t>(GetLineBytes(24, image.GetWidth())) * image.GetHeight();
    return image.GetBits() ? Bytes(image.GetBits(), image.GetBits() + n) : Bytes{};
  }

  twaintest::StagedSource staged_{twaintest::Source::kInstalled};
  IdleEngine engine_;
  std::unique_ptr<CMainUIDialog> window_;
};


// Every change in the adjustment dialogs and the page's descreen and fading lists, made on the
// real window over a finished preview of the glass: the field is stored (and nothing else), the
// setting turns custom (halftoning excepted, which is no custom setting of its own), and the
// displayed preview is the raw one through the library's documented transforms, the raw one kept
// as read. Choosing again what is stored stores, marks and changes nothing.
TEST_F(AdjustOnTheWindow, EachChangeShowsOnThePreviewAsDocumented) {
  struct Row {
    const char* what;
    const char16_t* setting;  // chosen before the change
    int button;               // the page's button of the dialog; 0: a list of the page
    UINT caption;
    std::function<void(tu::Script&)> steps;  // in the dialog
    int list, item;                          // the page's list and the item picked
    std::function<void(AdvancedSetting&)> change;  // from the setting's values
    bool marks;
    ImageTransform expected;  // of the raw preview
  };
  const int threshold = GetDefaultThreshold();
  const auto gamma = [](double g) { return EachPixel([g](BYTE* p, int, int) { for (int c = 0; c < 3; ++c) p[c] = Gamma(p[c], g); }); };
  const ImageTransform defaultGamma = gamma(GetDefaultGamma() / 10.0);
  const auto grey = [](Transform then) {
    return EachPixel([then](BYTE* p, int x, int y) {
      std::fill_n(p, 3, Luminance(p));
      then(p, x, y);
    });
  };
  const auto thresholdAt = [grey](int t) {
    return grey([t](BYTE* p, int, int) { std::fill_n(p, 3, p[0] >= t ? 255 : 0); });
  };
  const auto bc = [defaultGamma](int channel, int bright, int contrast) {
    return Then(defaultGamma, EachPixel([=](BYTE* p, int, int) {
                  for (int c = 0; c < 3; ++c)
                    if (channel == 0 || channel == c + 1) p[c] = BrightContrast(p[c], bright, contrast);
                }));
  };
  const auto curve = [defaultGamma](int channel, int preset) {
    return Then(defaultGamma, EachPixel([=](BYTE* p, int, int) {
                  for (int c = 0; c < 3; ++c)
                    if (channel == 0 || channel == c + 1) p[c] = static_cast<BYTE>(Preset(preset, p[c]));
                }));
  };
  const auto typed = [](int id, const std::u16string& text) {
    return [=](tu::Script& s) { s.type(id, text, true).press_key(VK_RETURN); };
  };
  const std::u16string thresholdText = winplat::to_utf16(std::to_string(threshold));
  const std::u16string gammaText =
      winplat::to_utf16(std::to_string(GetDefaultGamma() / 10) + "." + std::to_string(GetDefaultGamma() % 10));
  const Row rows[] = {
      {"gamma slider", kColour, IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, [](tu::Script& s) { s.move_slider(IDC_GAMMA_SLIDER, 25); },
       0, 0, [](AdvancedSetting& a) { a.iGamma = 25; }, true, gamma(2.5)},
      {"gamma typed as stored", kColour, IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, typed(IDC_GAMMA_EDIT, gammaText), 0, 0,
       [](AdvancedSetting&) {}, false, defaultGamma},
      {"threshold slider", kMono, IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD,
       [](tu::Script& s) { s.move_slider(IDC_THRESHOLD_SLIDER, 100); }, 0, 0, [](AdvancedSetting& a) { a.iThreshold = 100; },
       true, thresholdAt(100)},
      {"threshold typed as stored", kMono, IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, typed(IDC_THRESHOLD_EDIT, thresholdText), 0,
       0, [](AdvancedSetting&) {}, false, thresholdAt(threshold)},
      {"halftoning checked", kMono, IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, [](tu::Script& s) { s.click(IDC_HALFTONE); }, 0, 0,
       [](AdvancedSetting& a) { a.iHalftone = 1; }, false, Halftoned()},
      {"brightness slider, all channels", kColour, IDC_ADV_BRIGHT_CONTRAST, IDS_BRIGHT_CONTRAST,
       [](tu::Script& s) { s.move_slider(IDC_BRIGHT_SLIDER, 40); }, 0, 0, [](AdvancedSetting& a) { a.iBright[0] = 40; }, true,
       bc(0, 40, 0)},
      {"contrast typed, blue", kColour, IDC_ADV_BRIGHT_CONTRAST, IDS_BRIGHT_CONTRAST,
       [](tu::Script& s) { s.pick(IDC_BC_CHANNEL, 3).type(IDC_CONTRAST_EDIT, u"-30", true).press_key(VK_RETURN); }, 0, 0,
       [](AdvancedSetting& a) { a.iContrast[3] = -30; }, true, bc(3, 0, -30)},
      {"brightness typed as stored", kColour, IDC_ADV_BRIGHT_CONTRAST, IDS_BRIGHT_CONTRAST, typed(IDC_BRIGHT_EDIT, u"0"), 0,
       0, [](AdvancedSetting&) {}, false, defaultGamma},
      {"tone preset, red", kColour, IDC_ADV_CURVE, IDS_CURVE,
       [](tu::Script& s) { s.pick(IDC_CURVE_CHANNEL, 1).pick(IDC_CURVE_PRESET, 2); }, 0, 0,
       [](AdvancedSetting& a) { a.iCurve[1] = 2; }, true, curve(1, 2)},
      {"tone preset as stored", kColour, IDC_ADV_CURVE, IDS_CURVE, [](tu::Script& s) { s.pick(IDC_CURVE_PRESET, 0); }, 0, 0,
       [](AdvancedSetting&) {}, false, defaultGamma},
      {"descreen on", kColour, 0, 0, nullptr, IDC_ADV_DESCREEN, 1, [](AdvancedSetting& a) { a.iDescreen = 1; }, true,
       Then(Descreen, defaultGamma)},
      {"descreen as stored", kColour, 0, 0, nullptr, IDC_ADV_DESCREEN, 0, [](AdvancedSetting&) {}, false, defaultGamma},
      {"fading correction", kColour, 0, 0, nullptr, IDC_ADV_FADE, 2, [](AdvancedSetting& a) { a.iFadeCorrect = 2; }, true,
       Then(defaultGamma, [](Bytes& px, int, int) { Fading(px, 2); })},
      {"fading correction as stored", kColour, 0, 0, nullptr, IDC_ADV_FADE, 0, [](AdvancedSetting&) {}, false, defaultGamma},
  };
  CMainUIDialog& w = Open();
  const Bytes raw = Pixels(w.m_PreviewImage);
  const int width = w.m_PreviewImage.GetWidth(), height = w.m_PreviewImage.GetHeight();
  ASSERT_EQ(width, 638);
  ASSERT_EQ(height, 877);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Choose(r.setting);
    AdvancedSetting expectedBlock = w.m_StNewUIParameter.advancedsetting;
    r.change(expectedBlock);
    if (r.button) {
      RunDialog(r.button, r.caption, r.steps);
    } else {
      ASSERT_TRUE(tu::pick(PageItem(r.list), r.item));
      tu::pump();
    }
    EXPECT_EQ(0, memcmp(&w.m_StNewUIParameter.advancedsetting, &expectedBlock, sizeof expectedBlock));
    EXPECT_EQ(w.m_nSelSetting == -1, r.marks);
    EXPECT_EQ(tu::text(Item(IDC_MAIN_SETTINGS)) == r.setting, !r.marks);
    Bytes expected = raw;
    r.expected(expected, width, height);
    EXPECT_EQ(Mismatches(Pixels(w.m_DisplayImage), expected), 0u);
    EXPECT_TRUE(Pixels(w.m_PreviewImage) == raw) << "the raw preview is kept as read";
  }
}

// A preview scanned with halftoning on shows, block by block as the lines come, the dither of
// the whole page: the same picture the window makes again from the raw preview at the next change.
TEST_F(AdjustOnTheWindow, APreviewScannedWithHalftoningShowsThePagesDither) {
  CMainUIDialog& w = Open();
  Choose(kMono);
  RunDialog(IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, [](tu::Script& s) { s.click(IDC_HALFTONE); });
  ASSERT_EQ(w.m_StNewUIParameter.advancedsetting.iHalftone, 1);
  ASSERT_TRUE(tu::click(Item(IDC_MAIN_PREVIEW)));
  ASSERT_TRUE(w.m_bPreviewDone);
  Bytes expected = Pixels(w.m_PreviewImage);
  Halftoned()(expected, w.m_PreviewImage.GetWidth(), w.m_PreviewImage.GetHeight());
  EXPECT_EQ(Mismatches(Pixels(w.m_DisplayImage), expected), 0u);
}

// The adjustments made on the window reach the scanner with the scan: the window's record is the
// current setting once it closes, and the scanning application's scan from the source's own
// window (TWAIN and APP mode) sends it in the adjustment block, every field as set; none is sent
// when the application set CAP_SKIP_SCAN_ADJUST.
TEST_F(AdjustOnTheWindow, AScanSendsTheAdjustmentsUnlessTheApplicationSkipsThem) {
  Open();
  Choose(kColour);
  const auto typedIn = [](tu::Script& s, int id, const char16_t* text) { s.type(id, text, true).press_key(VK_RETURN); };
  RunDialog(IDC_ADV_GAMMA, IDS_GAMMA_THRESHOLD, [&](tu::Script& s) { typedIn(s, IDC_GAMMA_EDIT, u"2.2"); });
  RunDialog(IDC_ADV_BRIGHT_CONTRAST, IDS_BRIGHT_CONTRAST, [&](tu::Script& s) {
    typedIn(s, IDC_BRIGHT_EDIT, u"-10");
    s.pick(IDC_BC_CHANNEL, 1);
    typedIn(s, IDC_BRIGHT_EDIT, u"25");
    s.pick(IDC_BC_CHANNEL, 2);
    typedIn(s, IDC_CONTRAST_EDIT, u"-40");
  });
  RunDialog(IDC_ADV_CURVE, IDS_CURVE,
            [](tu::Script& s) { s.pick(IDC_CURVE_PRESET, 2).pick(IDC_CURVE_CHANNEL, 3).pick(IDC_CURVE_PRESET, 1); });
  ASSERT_TRUE(tu::pick(PageItem(IDC_ADV_DESCREEN), 1));
  ASSERT_TRUE(tu::pick(PageItem(IDC_ADV_FADE), 3));
  // brightness x4; contrast x4; curve x4; gamma; threshold; descreen; fading
  const std::string block = "-10,25,0,0;0,0,-40,0;2,0,0,1;22;" + std::to_string(GetDefaultThreshold()) + ";1;3";

  // Closed as the source's disable closes it; APP mode keeps its current setting in a store of its
  // own, which gets the same record.
  window_->Destroy();
  window_.reset();
  NewUIParameter current;
  WCHAR name[kSettingNameBuffer] = {};
  ASSERT_TRUE(LoadCurSetting(&current, name));
  g_bAppMode = TRUE;
  ASSERT_TRUE(OpenSettingsFile());
  ASSERT_TRUE(SaveCurSetting(name, current));
  g_bAppMode = FALSE;

  struct Case {
    const char* what;
    const char16_t* options;
    bool appMode;
    std::string sent;
  };
  const Case cases[] = {
      {"TWAIN mode", u"--showui 1 --xfermech 0", false, block},
      {"APP mode", u"--appmode 1 --skipadjust 0 --showui 1 --xfermech 0", true, block},
      {"APP mode, adjustments skipped", u"--appmode 1 --skipadjust 1 --showui 1 --xfermech 0", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simscanner::Set(u"Record", u"Adjustments", u"");
    const int opens = simscanner::GetInt(u"Record", u"Opens");
    const std::string folder = c.appMode ? "adjust_app" : "adjust_twain";
    HANDLE app = twaintest::StartScanApp(staged_, folder, c.options);
    ASSERT_TRUE(app);
    HWND scanWindow = nullptr;
    for (int i = 0; i < 3000 && !scanWindow; ++i) {
      scanWindow = c.appMode ? FindWindowW(kMainWindowClass, nullptr) : FindWindowW(u"#32770", u"VELORN VL7700 TWAIN (10.0.0.5)");
      if (!scanWindow) Sleep(10);
    }
    EXPECT_TRUE(scanWindow) << twaintest::ReadLog(staged_, folder);
    // The Scan button's command, as the window's keys send it.
    if (scanWindow) {
      EXPECT_TRUE(PostMessageW(scanWindow, WM_COMMAND, IDC_MAIN_SCAN, 0));
    }
    const bool ended = WaitForSingleObject(app, 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(app, 9), WaitForSingleObject(app, 60000);
    CloseHandle(app);
    const std::string log = twaintest::ReadLog(staged_, folder);
    EXPECT_TRUE(ended) << log;
    EXPECT_NE(log.find("page 1:"), std::string::npos) << log;
    EXPECT_GT(simscanner::GetInt(u"Record", u"Opens"), opens);
    char16_t sent[256] = {};
    GetPrivateProfileStringW(u"Record", u"Adjustments", u"", sent, 256, simscanner::kStateFile);
    EXPECT_EQ(std::string(sent, sent + std::char_traits<char16_t>::length(sent)), c.sent) << log;
  }
}

}  // namespace
