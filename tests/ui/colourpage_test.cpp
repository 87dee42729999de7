// The Colour page, the colour balance and the colour sample dialogs, driven in the printing
// preferences that DocumentPropertiesW shows (DM_IN_PROMPT) by the test user; the returned record
// is checked. The sample page is printed to the simulated printer and read back.
#include <windows.h>
#include <commctrl.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winspool.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "colourpage.h"
#include "simprinter.h"
#include "uicontext.h"
#include "preferences_sheet.h"
#include "printed_pages.h"
#include "stored_pictures.h"
#include "xpsdevmode.h"

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
constexpr int kTab = 0x3020, kApply = 0x3021;
constexpr int kGrey = 1463, kBlackText = 1464, kMatch = 1465, kSample = 1389, kBalance = 1388, kToner = 1393,
              kDensityMode = 1395, kDensityLabel = 1437, kDensity = 1358, kBright = 1356, kContrast = 1355,
              kSaturation = 1357, kBrightBox = 1444, kDefaults = 1064, kIconGrey = 6789, kIconMatch = 6790,
              kIconColour = 6877;
constexpr int kRed = 1534, kGreen = 1537, kBlue = 1540, kRedSpin = 1535, kPatch = 1572, kPicker = 1569;

XPSDEVMODE* Record(std::vector<BYTE>& r) { return reinterpret_cast<XPSDEVMODE*>(r.data()); }

HWND Top(HWND w) {
  while (w && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) && GetParent(w)) w = GetParent(w);
  return w;
}

HWND ColourPage(HWND current) {
  HWND slider = tu::find(tu::Query(u"msctls_trackbar32", {}, kDensity, Top(current)));
  return slider ? GetParent(slider) : nullptr;
}

bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
bool Visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }

tu::Script& Check(tu::Script& s, const std::string& what, std::function<bool(HWND)> f) {
  return s.then(what, [f](HWND current) { return f(ColourPage(current)); });
}

struct ColourSheet : PreferencesSheetTest {
  // Opens the preferences with a record, goes to the Colour page, takes the steps and presses the
  // button; the record the sheet returns.
  std::vector<BYTE> Run(const std::vector<BYTE>& in, const std::function<void(tu::Script&)>& steps,
                        int button = IDOK, DWORD extraMode = 0,
                        const std::u16string& title = u"Tavrel RC8800 Series Properties") {
    return RunOnPage({3, tu::Query(u"msctls_trackbar32", {}, kDensity), title}, in, steps, button, extraMode);
  }
};

POINT Centre(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Leaves the page for the Paper page and comes back, so that the page is refreshed.
void Reenter(tu::Script& s) {
  s.pick(kTab, 1);
  s.pick(kTab, 3);
  s.wait_for(tu::Query(u"msctls_trackbar32", {}, kDensity));
}

}  // namespace

// The page's rules, one case a row: the record it starts from, what the user does there, and what
// the page shows and the sheet returns.
TEST_F(ColourSheet, RulesOfTheColourPage) {
  struct Row {
    const char* name;
    std::function<void(XPSDEVMODE&)> start;
    std::function<void(tu::Script&, std::u16string&)> steps;
    std::function<void(const XPSDEVMODE&, const std::u16string&)> check;
  };
  const std::u16string greyTip = u"Color match is not available while the document prints in grayscale.";
  const std::u16string blackTip = u"Color match is not available while text prints in black.";
  const Row rows[] = {
      {"toner saving on: automatic density, the density controls locked",
       [](XPSDEVMODE& d) { d.oem.TonerSavingMode = 0, d.oem.sDensityMode = 1; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "manual density is open", [](HWND p) { return Enabled(p, kDensityMode) && Enabled(p, kDensity); });
         s.pick(kToner, 1);
         Check(s, "the density controls are locked", [](HWND p) {
           return !Enabled(p, kDensityMode) && !Enabled(p, kDensityLabel) && !Enabled(p, kDensity) &&
                  SendDlgItemMessageW(p, kDensityMode, CB_GETCURSEL, 0, 0) == 0;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) {
         EXPECT_EQ(d.oem.TonerSavingMode, 1);
         EXPECT_EQ(d.oem.sDensityMode, 0);
         EXPECT_EQ(std::u16string(d.oem.FavoriteName), u"Custom Settings");
       }},
      {"toner saving's printer setting keeps the density list open, also after a refresh",
       [](XPSDEVMODE& d) { d.oem.TonerSavingMode = 1, d.oem.sDensityMode = 0; },
       [](tu::Script& s, std::u16string&) {
         s.pick(kToner, 0);
         Check(s, "open at once", [](HWND p) { return Enabled(p, kDensityMode) && !Enabled(p, kDensity); });
         Reenter(s);
         Check(s, "open after the refresh", [](HWND p) { return Enabled(p, kDensityMode) && Enabled(p, kDensityLabel); });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.TonerSavingMode, 3); }},
      {"grayscale clears and locks the colour match",
       [](XPSDEVMODE& d) { d.oem.ColourMatchOn = 1, d.dm.dmColor = DMCOLOR_COLOR, d.oem.BlackText = 0; },
       [greyTip](tu::Script& s, std::u16string& tip) {
         s.click(kGrey);
         Check(s, "colour match locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconMatch));
           return !Enabled(p, kMatch) && !Enabled(p, kSample) && Visible(p, kIconMatch) &&
                  IsDlgButtonChecked(p, kMatch) == BST_UNCHECKED;
         });
       },
       [greyTip](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmColor, DMCOLOR_MONOCHROME);
         EXPECT_EQ(d.oem.ColourMatchOn, 0);
         EXPECT_EQ(tip, greyTip);
       }},
      {"unchecking grayscale with black text on keeps colour match locked",
       [](XPSDEVMODE& d) { d.dm.dmColor = DMCOLOR_MONOCHROME, d.oem.BlackText = 1; },
       [](tu::Script& s, std::u16string& tip) {
         s.click(kGrey);
         Check(s, "still locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconMatch));
           return !Enabled(p, kMatch) && !Enabled(p, kSample) && Visible(p, kIconMatch);
         });
       },
       [blackTip](const XPSDEVMODE& d, const std::u16string& tip) {
         EXPECT_EQ(d.dm.dmColor, DMCOLOR_COLOR);
         EXPECT_EQ(tip, blackTip);
       }},
      {"the colour lock locks grayscale and the density controls",
       [](XPSDEVMODE& d) { d.oem.ColourLockFlag = 1, d.oem.TonerSavingMode = 0, d.oem.sDensityMode = 1; },
       [](tu::Script& s, std::u16string& tip) {
         Check(s, "locked", [&tip](HWND p) {
           tip = tu::hover(GetDlgItem(p, kIconGrey));
           tip += u"|" + tu::hover(GetDlgItem(p, kIconColour));
           return !Enabled(p, kGrey) && !Enabled(p, kDensityMode) && !Enabled(p, kDensity) && Visible(p, kIconGrey) &&
                  Visible(p, kIconColour);
         });
       },
       [](const XPSDEVMODE&, const std::u16string& tip) {
         EXPECT_EQ(tip, u"The printer's administrator has locked the color and density settings of this printer.|"
                        u"The printer's administrator has locked this setting.");
       }},
      {"image mode 0 locks the three adjustments",
       [](XPSDEVMODE& d) { d.oem.sRGB = 0; },
       [](tu::Script& s, std::u16string&) {
         Check(s, "locked", [](HWND p) {
           return !Enabled(p, kBright) && !Enabled(p, kContrast) && !Enabled(p, kSaturation) && !Enabled(p, kBrightBox);
         });
       },
       [](const XPSDEVMODE& d, const std::u16string&) { EXPECT_EQ(d.oem.sRGB, 0); }},
      {"Home on the density slider gives level 0; the adjustments follow their sliders",
       [](XPSDEVMODE& d) { d.oem.TonerSavingMode = 0, d.oem.sDensityMode = 1, d.oem.Thickness = 3, d.oem.sRGB = 1; },
       [](tu::Script& s, std::u16string& text) {
         s.then("Home", [](HWND cur) { return tu::step_slider(GetDlgItem(ColourPage(cur), kDensity), VK_HOME); });
         s.then("brightness up", [&text](HWND cur) {
           HWND p = ColourPage(cur);
           const bool ok = tu::step_slider(GetDlgItem(p, kBright), VK_RIGHT, 2);
           text = tu::text(GetDlgItem(p, kBrightBox));
           return ok;
         });
       },
       [](const XPSDEVMODE& d, const std::u16string& text) {
         EXPECT_EQ(d.oem.Thickness, 0);
         EXPECT_EQ(d.oem.sRGBBright, 5);
         EXPECT_EQ(text, u"5");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> in = Defaults();
    row.start(*Record(in));
    std::u16string seen;
    std::vector<BYTE> out = Run(in, [&](tu::Script& s) { row.steps(s, seen); });
    row.check(*Record(out), seen);
  }
}

// Defaults on default settings leaves the Apply button as it was; closing the balance dialog by
// Cancel still marks the sheet changed.
TEST_F(ColourSheet, DefaultsAndTheSubDialogsMarkTheSheetAsSpecified) {
  std::vector<BYTE> in = Defaults();
  bool applyAfterDefaults = true, applyAfterCancel = false;
  std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
    s.click(kDefaults);
    s.then("Apply stays off", [&](HWND cur) { return applyAfterDefaults = Enabled(Top(cur), kApply), true; });
    s.click(kBalance);
    s.wait_for(tu::Query(u"#32770", u"Color Balance"));
    s.click(IDCANCEL);
    s.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
    s.then("Apply is on", [&](HWND cur) { return applyAfterCancel = Enabled(cur, kApply), true; });
  });
  EXPECT_FALSE(applyAfterDefaults);
  EXPECT_TRUE(applyAfterCancel);
  EXPECT_EQ(std::u16string(Record(out)->oem.FavoriteName), std::u16string(Record(in)->oem.FavoriteName));
}

// Without permission the page's editing controls stay disabled, also when it is entered again.
TEST_F(ColourSheet, WithoutPermissionTheControlsStayDisabled) {
  std::vector<BYTE> in = Defaults();
  std::vector<bool> seen;
  Run(
      in,
      [&](tu::Script& s) {
        auto look = [&seen](HWND cur) {
          HWND p = ColourPage(cur);
          for (int id : {kGrey, kBlackText, kMatch, kBalance, kSample, kToner, kDensityMode, kDensity, kBright, kDefaults})
            seen.push_back(Enabled(p, id));
          return true;
        };
        s.then("look", look);
        Reenter(s);
        s.then("look again", look);
      },
      IDCANCEL, DM_NOPERMISSION);
  ASSERT_EQ(seen.size(), 20u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_FALSE(seen[i]) << i;
}

TEST_F(ColourSheet, ColourBalanceDialog) {
  struct Case {
    const char* name;
    WORD mode;
    int button;
    WORD expectedBalance;
    WORD expectedMode;
  } cases[] = {
      {"Defaults then Cancel changes nothing", 1, IDCANCEL, 5, 1},
      {"Defaults then OK stores 3 and keeps the mode", 0, IDOK, 3, 0},
      {"a stored mode without an entry is kept", 7, IDOK, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> in = Defaults();
    XPSDEVMODE* r = Record(in);
    r->oem.sBlance = c.mode;
    r->oem.sBlCyan = r->oem.sBlMagenta = r->oem.sBlYellow = r->oem.sBlBlack = 5;
    std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
      s.click(kBalance);
      s.wait_for(tu::Query(u"#32770", u"Color Balance"));
      s.then("move cyan", [](HWND cur) { return tu::step_slider(GetDlgItem(cur, 1496), VK_LEFT, 3); });
      s.click(10);
      s.click(c.button);
    });
    const OEMDEV& o = Record(out)->oem;
    EXPECT_EQ(o.sBlCyan, c.expectedBalance);
    EXPECT_EQ(o.sBlMagenta, c.expectedBalance);
    EXPECT_EQ(o.sBlYellow, c.expectedBalance);
    EXPECT_EQ(o.sBlBlack, c.expectedBalance);
    EXPECT_EQ(o.sBlance, c.expectedMode);
  }
}

TEST_F(ColourSheet, ColourSampleDialogStoresWhatTheBoxesHold) {
  struct Case {
    const char* name;
    std::function<void(tu::Script&)> steps;
    DWORD screen;
    LONG patch;
    DWORD patchColour;
  } cases[] = {
      {"300 typed and OK at once stores 255",
       [](tu::Script& s) { s.type(kRed, u"300", true), s.type(kPatch, u"121", true); }, 0x0007FF, 60, 0x2828FF},
      {"an empty patch box stores 60", [](tu::Script& s) { s.type(kGreen, u"7", true), s.type(kPatch, u"", true), s.press_key(VK_DELETE); },
       0x000780, 60, 0x2828FF},
      {"Defaults", [](tu::Script& s) { s.type(kBlue, u"9", true), s.click(10); }, 0x0000FF, 60, 0x2828FF},
      {"patch 120", [](tu::Script& s) { s.type(kPatch, u"120", true); }, 0x000780, 120, 0x5050FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> in = Defaults();
    Record(in)->oem.ColourMatchScreenColour = 0x000780;
    Record(in)->oem.ColourMatchPatch = 5;
    std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
      s.click(kSample);
      s.wait_for(tu::Query(u"#32770", u"Color Sample"));
      c.steps(s);
      s.click(IDOK);
    });
    const OEMDEV& o = Record(out)->oem;
    EXPECT_EQ(o.ColourMatchScreenColour, c.screen);
    EXPECT_EQ(o.ColourMatchPatch, c.patch);
    EXPECT_EQ(o.ColourMatchPatchColour, c.patchColour);
  }
}

// The swatch shows the colour of the three boxes; a box the user leaves holds a value in range.
TEST_F(ColourSheet, TheSwatchShowsTheBoxesColourAndALeftBoxKeepsToItsRange) {
  std::u16string red, blue;
  COLORREF swatch = CLR_INVALID;
  Run(
      Defaults(),
      [&](tu::Script& s) {
        s.click(kSample);
        s.wait_for(tu::Query(u"#32770", u"Color Sample"));
        s.type(kRed, u"300", true);
        s.type(kBlue, u"", true);
        s.type(kGreen, u"128", true);
        s.then("look", [&](HWND d) {
          tu::pump();
          red = tu::text(GetDlgItem(d, kRed));
          blue = tu::text(GetDlgItem(d, kBlue));
          HDC screen = GetDC(nullptr);
          const POINT at = Centre(GetDlgItem(d, 1567));
          swatch = GetPixel(screen, at.x, at.y);
          ReleaseDC(nullptr, screen);
          return true;
        });
        s.click(IDCANCEL);
      },
      IDCANCEL);
  EXPECT_EQ(red, u"255");
  EXPECT_EQ(blue, u"0");
  EXPECT_EQ(swatch, RGB(255, 128, 0));
}

TEST_F(ColourSheet, SpinsStopAtTheEndsOfTheRange) {
  std::vector<BYTE> in = Defaults();
  Record(in)->oem.ColourMatchScreenColour = RGB(254, 1, 0);
  std::u16string after;
  std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
    s.click(kSample);
    s.wait_for(tu::Query(u"#32770", u"Color Sample"));
    s.then("red up twice", [](HWND d) {
      return tu::click_updown(GetDlgItem(d, kRedSpin), true) && tu::click_updown(GetDlgItem(d, kRedSpin), true);
    });
    s.then("green down twice", [](HWND d) {
      return tu::click_updown(GetDlgItem(d, 1538), false) && tu::click_updown(GetDlgItem(d, 1538), false);
    });
    s.click(IDOK);
  });
  EXPECT_EQ(Record(out)->oem.ColourMatchScreenColour, static_cast<DWORD>(RGB(255, 0, 0)));
}

namespace {

// A top-level window painted in one colour, for the picker to take.
LRESULT CALLBACK PaintedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT c;
    GetClientRect(h, &c);
    HBRUSH b = CreateSolidBrush(0x123456);
    FillRect(reinterpret_cast<HDC>(wp), &c, b);
    DeleteObject(b);
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

std::u16string Num(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST_F(ColourSheet, ThePickerTakesTheColourUnderThePointerAnywhereOnTheScreen) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PaintedProc;
  wc.lpszClassName = u"PickerTarget";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND target = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 1500, 800, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  UpdateWindow(target);
  std::u16string overWindow, overDesktop;
  HCURSOR before = nullptr, during = nullptr, after = nullptr, picker = nullptr;
  std::vector<BYTE> in = Defaults();
  std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
    s.click(kSample);
    s.wait_for(tu::Query(u"#32770", u"Color Sample"));
    s.then("pick", [&](HWND d) {
      before = GetCursor();
      const POINT on = Centre(GetDlgItem(d, kPicker));
      bool ok = tu::mouse_move(on) && tu::mouse_press(on);
      during = GetCursor();
      ok = ok && tu::mouse_move(POINT{1400, 700}) && tu::mouse_move(POINT{1550, 850});
      overWindow = tu::text(GetDlgItem(d, kRed)) + u"," + tu::text(GetDlgItem(d, kGreen)) + u"," +
                   tu::text(GetDlgItem(d, kBlue));
      ok = ok && tu::mouse_move(POINT{5, 1075});
      overDesktop = tu::text(GetDlgItem(d, kRed)) + u"," + tu::text(GetDlgItem(d, kGreen)) + u"," +
                    tu::text(GetDlgItem(d, kBlue));
      ok = ok && tu::mouse_move(POINT{1550, 850}) && tu::mouse_release(POINT{1550, 850});
      after = GetCursor();
      // The picker's cursor: cursor 2004 of the picture library, one shared handle.
      picker = LoadCursorW(GetModuleHandleW(u"rc8800gdiuiResBmp.dll"), MAKEINTRESOURCEW(2004));
      return ok && GetCapture() == nullptr;
    });
    s.click(IDOK);
  });
  DestroyWindow(target);
  UnregisterClassW(wc.lpszClassName, nullptr);
  EXPECT_EQ(overWindow, u"86,52,18");
  const COLORREF desktop = GetSysColor(COLOR_DESKTOP);
  EXPECT_EQ(overDesktop, Num(GetRValue(desktop)) + u"," + Num(GetGValue(desktop)) + u"," + Num(GetBValue(desktop)));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(during, picker);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Record(out)->oem.ColourMatchScreenColour, 0x123456u);
}

// The page and its two dialogs as a person sees them in English, French and Arabic (mirrored, read
// right to left): the page open, the page locked by the administrator's colour lock and grayscale,
// and the colour balance and colour sample dialogs.
TEST_F(ColourSheet, PicturesInEachLanguage) {
  const struct {
    const char* id;
    std::string name;
    const char16_t* sheet;
    const char16_t* balance;
    const char16_t* sample;
  } languages[] = {
      {"0x0409", "en", u"Tavrel RC8800 Series Properties", u"Color Balance", u"Color Sample"},
      {"0x040C", "fr", u"Propriétés de Tavrel RC8800 Series", u"Équilibre des couleurs", u"Échantillon de couleur"},
      {"0x0401", "ar", u"خصائص Tavrel RC8800 Series", u"توازن الألوان", u"عينة الألوان"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.id);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", l.id));
    const std::string page = "colour_page_" + l.name, locked = page + "_locked", balance = "colour_balance_" + l.name,
                      sample = "colour_sample_" + l.name;
    Run(
        Defaults(),
        [&](tu::Script& s) {
          Shoot(s, page);
          s.click(kBalance);
          s.wait_for(tu::Query(u"#32770", l.balance));
          Shoot(s, balance);
          s.click(IDCANCEL);
          s.wait_for(tu::Query(u"#32770", l.sheet));
          s.click(kSample);
          s.wait_for(tu::Query(u"#32770", l.sample));
          Shoot(s, sample);
          s.click(IDCANCEL);
        },
        IDCANCEL, 0, l.sheet);
    std::vector<BYTE> in = Defaults();
    Record(in)->oem.ColourLockFlag = 1;
    Record(in)->dm.dmColor = DMCOLOR_MONOCHROME;
    Run(in, [&](tu::Script& s) { Shoot(s, locked); }, IDCANCEL, 0, l.sheet);
    for (const std::string& picture : {page, locked, balance, sample}) ExpectPicture(picture);
  }
}

namespace {

// The dots of one ink along a row (or down a column) of a page, as runs [first, last].
using Runs = std::vector<std::pair<int, int>>;
Runs InkRuns(const jobstream::PageImage& page, unsigned ink, int at, bool down) {
  Runs runs;
  const int length = static_cast<int>(down ? page.height : page.width);
  for (int i = 0; i < length; ++i) {
    const auto x = static_cast<jobstream::u32>(down ? at : i), y = static_cast<jobstream::u32>(down ? i : at);
    if (!page.Dot(ink, x, y)) continue;
    if (!runs.empty() && runs.back().second == i - 1) runs.back().second = i;
    else runs.emplace_back(i, i);
  }
  return runs;
}

bool InkIn(const jobstream::PageImage& page, unsigned plane, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (page.Dot(plane, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) return true;
  return false;
}

// Opens the colour sample dialog from the page and presses its button that prints the sample page.
void PrintSamplePage(tu::Script& s) {
  s.click(kSample);
  s.wait_for(tu::Query(u"#32770", u"Color Sample"));
  s.click(1571);
}

}  // namespace

// The sample page prints from the dialog as one plain colour page whatever the settings ask for:
// 11 rows of 11 patches where the pitches from the printable area put them, with blank paper
// between them, patch 0 red, each number in ink beneath its patch.
TEST_F(ColourSheet, TheSamplePagePrintsOnePlainColourPage) {
  WriteRenderSettings(root, kBuiltInColour);
  for (short quality : {short{600}, short{0}}) {
    SCOPED_TRACE(quality);
    std::vector<BYTE> in = Defaults();
    XPSDEVMODE* r = Record(in);
    r->dm.dmCopies = 3;
    r->dm.dmPrintQuality = quality;
    r->dm.dmDuplex = 3;  // booklets are printed on both sides
    r->oem.BookletPrint = 1;
    r->oem.MultipleUp = 4;
    r->oem.Watermark.PageWMIndex = 1;
    const size_t before = simprinter::received_jobs().size();
    std::vector<BYTE> out = Run(in, [&](tu::Script& s) {
      PrintSamplePage(s);
      s.click(IDCANCEL);
    });
    EXPECT_TRUE(tu::message_boxes().empty());
    ASSERT_EQ(simprinter::received_jobs().size(), before + 1);
    const PrintedJob printed = ReadLastJob();
    ASSERT_EQ(printed.images.size(), 1u);
    EXPECT_EQ(printed.job.pages[0].copies, 1);
    const jobstream::PageImage& page = printed.images[0];
    ASSERT_TRUE(page.has(jobstream::kCyan) && page.has(jobstream::kMagenta) && page.has(jobstream::kYellow));
    // The application draws on the printable area (HORZRES x VERTRES), which the page record names;
    // the raster's rows are longer, padded to whole words.
    const int w = printed.job.pages[0].page_width, h = printed.job.pages[0].page_height;
    ASSERT_LE(w, static_cast<int>(page.width));
    const double shortSide = std::min(w, h), longSide = std::max(w, h);
    const double f = shortSide * 0.8 * 0.0625, rowPitch = (longSide * 0.8 - f) / 10;
    const int s = static_cast<int>(f);
    Runs columns, rows;
    for (int k = 0; k < 11; ++k) {
      const int x = static_cast<int>(k * 1.5 * f + shortSide * 0.1);
      const int y = static_cast<int>(k * rowPitch + longSide * 0.1);
      columns.emplace_back(x, x + s - 1);
      rows.emplace_back(y, y + s - 1);
    }
    // Along the middle of every row and down the middle of every column: magenta on the patches
    // exactly, blank paper between them (the numbers are black).
    for (int k = 0; k < 11; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(InkRuns(page, jobstream::kMagenta, rows[k].first + s / 2, false), columns);
      EXPECT_EQ(InkRuns(page, jobstream::kMagenta, columns[k].first + s / 2, true), rows);
    }
    for (int k = 0; k < 121; ++k) {
      SCOPED_TRACE(k);
      const int x = columns[k % 11].first, y = rows[k / 11].first, m = s / 4;
      if (k == 0 || k == 120) {
        // Red has no cyan or black; the blue of the last row adds none either.
        EXPECT_TRUE(InkIn(page, jobstream::kYellow, x + m, y + m, x + s - m, y + s - m));
        EXPECT_FALSE(InkIn(page, jobstream::kCyan, x, y, x + s, y + s));
        EXPECT_FALSE(InkIn(page, jobstream::kBlack, x, y, x + s, y + s));
      }
      // The number beneath the patch, in ink.
      EXPECT_TRUE(InkIn(page, jobstream::kBlack, x, y + s, x + s, y + s + m * 2));
    }
    // The settings of the sheet stay as they were.
    EXPECT_EQ(Record(out)->dm.dmCopies, 3);
    EXPECT_EQ(Record(out)->oem.BookletPrint, 1);
  }
}

// The sheet offers the sample page only while grayscale and black text are off; printed from
// settings with both on, it is still a colour page, and the settings stay as they were.
TEST_F(ColourSheet, TheSamplePageOfGrayscaleSettingsPrintsInColour) {
  WriteRenderSettings(root, kBuiltInColour);
  std::vector<BYTE> in = Defaults();
  Record(in)->dm.dmColor = DMCOLOR_MONOCHROME;
  Record(in)->oem.BlackText = 1;
  UiContext* ctx = CreateUiContextFrom(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", printer,
                                       reinterpret_cast<DEVMODEW*>(in.data()));
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(PrintColourSamplePage(ctx));
  EXPECT_EQ(ctx->publicSettings->dmColor, DMCOLOR_MONOCHROME);
  FreeUiContext(ctx, true);
  const PrintedJob printed = ReadLastJob();
  ASSERT_EQ(printed.images.size(), 1u);
  EXPECT_TRUE(printed.job.pages[0].colour);
  EXPECT_TRUE(printed.images[0].has(jobstream::kMagenta));
}

// A sample page that cannot be started says so in a box of its own; the dialog stays open and
// keeps what the user typed.
TEST_F(ColourSheet, ASamplePageThatCannotBePrintedSaysSo) {
  // The spool folder is a file: no job can be spooled, so StartDocW fails.
  const std::string spool = root.host("Windows/System32/spool/PRINTERS");
  std::filesystem::remove_all(spool);
  std::ofstream(spool) << "not a folder";
  const size_t before = simprinter::received_jobs().size();
  std::vector<BYTE> out = Run(Defaults(), [&](tu::Script& s) {
    s.click(kSample);
    s.wait_for(tu::Query(u"#32770", u"Color Sample"));
    s.type(kGreen, u"40", true);
    s.click(1571);
    s.answer_message_box(IDOK);
    s.wait_for(tu::Query(u"#32770", u"Color Sample"));
    s.click(IDOK);
  });
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"The sample page could not be printed. Check that the printer is "
                                                 u"connected and ready, then print the sample page again."});
  EXPECT_EQ(simprinter::received_jobs().size(), before);
  EXPECT_EQ(Record(out)->oem.ColourMatchScreenColour, static_cast<DWORD>(RGB(255, 40, 0)));
}

// ---- what the page sets, printed ---------------------------------------------------------------

namespace {

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A page with one patch of the colour, as an application prints it with the record the sheet gave
// (on an A5 sheet, which prints in half the time of a larger one).
const RECT kPatchRect{600, 600, 1400, 1400};
PrintedJob PrintPatch(std::vector<BYTE> record, COLORREF colour) {
  Record(record)->dm.dmPaperSize = DMPAPER_A5;
  return PrintJob(reinterpret_cast<DEVMODEW*>(record.data()), 1, [colour](HDC dc) { Fill(dc, kPatchRect, colour); });
}

// The mean ink of each of the four inks over the patch (away from its edges), 0 none to 1 full.
std::array<double, 4> PatchInks(const PrintedJob& printed) {
  std::array<double, 4> inks{};
  if (printed.images.size() != 1) return inks;
  const jobstream::PageImage& page = printed.images[0];
  const RECT r{kPatchRect.left + 8, kPatchRect.top + 8, kPatchRect.right - 8, kPatchRect.bottom - 8};
  for (unsigned ink = 0; ink < 4; ++ink) {
    double sum = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        sum += page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y));
    inks[ink] = sum / (static_cast<double>(r.right - r.left) * (r.bottom - r.top) * page.max_dot());
  }
  return inks;
}

}  // namespace

// Grayscale chosen in the sheet prints a colour page as a grey job: the K plane only.
TEST_F(ColourSheet, GrayscaleChosenInTheSheetPrintsTheKPlaneOnly) {
  WriteRenderSettings(root, kBuiltInColour);
  std::vector<BYTE> in = Defaults();
  const PrintedJob colour = PrintPatch(in, RGB(255, 0, 0));
  ASSERT_EQ(colour.images.size(), 1u);
  EXPECT_TRUE(colour.job.pages[0].colour);
  std::vector<BYTE> out = Run(in, [](tu::Script& s) { s.click(kGrey); });
  ASSERT_EQ(Record(out)->dm.dmColor, DMCOLOR_MONOCHROME);
  const PrintedJob grey = PrintPatch(out, RGB(255, 0, 0));
  ASSERT_EQ(grey.images.size(), 1u);
  EXPECT_FALSE(grey.job.pages[0].colour);
  for (unsigned ink : {jobstream::kCyan, jobstream::kMagenta, jobstream::kYellow})
    EXPECT_FALSE(grey.images[0].has(ink));
  EXPECT_GT(PatchInks(grey)[jobstream::kBlack], 0.2);
}

// Toner saving and the density level chosen on the page reach the job's option records: 21 the
// density (7 automatic), 28 the toner saving.
TEST_F(ColourSheet, TonerSavingAndDensityReachTheJobsOptionRecords) {
  struct Row {
    const char* name;
    std::function<void(tu::Script&)> steps;
    int density, tonerSaving;
  } rows[] = {
      {"toner saving on", [](tu::Script& s) { s.pick(kToner, 1); }, 7, 1},
      {"manual density 4",
       [](tu::Script& s) {
         s.pick(kDensityMode, 1);
         s.then("level 4",
                [](HWND cur) { return tu::step_slider(GetDlgItem(ColourPage(cur), kDensity), VK_RIGHT, 2); });
       },
       4, 0},
      {"the printer's toner saving with manual density 1",
       [](tu::Script& s) {
         s.pick(kToner, 0);
         s.pick(kDensityMode, 1);
         s.then("level 1", [](HWND cur) { return tu::step_slider(GetDlgItem(ColourPage(cur), kDensity), VK_LEFT); });
       },
       1, 3},
  };
  WriteRenderSettings(root, kBuiltInColour);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> out = Run(Defaults(), row.steps);
    const PrintedJob printed = PrintJob(reinterpret_cast<DEVMODEW*>(out.data()), 1);
    EXPECT_EQ(printed.job.option1, row.density);
    EXPECT_EQ(printed.job.option2, row.tonerSaving);
  }
}

// Through the colour library: a mid-grey patch takes less ink step by step as the brightness goes
// from 1 to 5, brightness 3 printing as the adjustments switched off; the cyan balance moves the
// cyan of a mixed colour and no other ink.
TEST_F(ColourSheet, BrightnessAndCyanBalanceChangeTheInk) {
  const COLORREF grey = RGB(128, 128, 128);
  std::vector<BYTE> off = Defaults();
  Record(off)->oem.sRGB = 0;
  const double neutral = PatchInks(PrintPatch(off, grey))[jobstream::kBlack];
  ASSERT_GT(neutral, 0.1);
  double previous = 2;
  for (int brightness = 1; brightness <= 5; ++brightness) {
    SCOPED_TRACE(brightness);
    std::vector<BYTE> in = Defaults();
    Record(in)->oem.sRGB = 1;
    std::vector<BYTE> out = Run(in, [brightness](tu::Script& s) {
      s.then("brightness", [brightness](HWND cur) {
        return tu::step_slider(GetDlgItem(ColourPage(cur), kBright), brightness < 3 ? VK_LEFT : VK_RIGHT,
                               std::abs(brightness - 3));
      });
    });
    ASSERT_EQ(Record(out)->oem.sRGBBright, brightness);
    const std::array<double, 4> inks = PatchInks(PrintPatch(out, grey));
    const double ink = inks[0] + inks[1] + inks[2] + inks[3];
    EXPECT_LT(ink, previous);
    if (brightness == 3) {
      EXPECT_DOUBLE_EQ(ink, neutral);
    }
    previous = ink;
  }

  // A colour with cyan, magenta and black in it (a pure grey prints with black alone).
  const COLORREF mixed = RGB(100, 150, 200);
  std::vector<BYTE> plain = Defaults();
  const std::array<double, 4> base = PatchInks(PrintPatch(plain, mixed));
  ASSERT_GT(base[jobstream::kCyan], 0.05);
  for (int cyan : {1, 5}) {
    SCOPED_TRACE(cyan);
    std::vector<BYTE> out = Run(Defaults(), [cyan](tu::Script& s) {
      s.click(kBalance);
      s.wait_for(tu::Query(u"#32770", u"Color Balance"));
      s.then("cyan", [cyan](HWND d) { return tu::step_slider(GetDlgItem(d, 1496), cyan < 3 ? VK_LEFT : VK_RIGHT, 2); });
      s.click(IDOK);
    });
    ASSERT_EQ(Record(out)->oem.sBlCyan, cyan);
    const std::array<double, 4> inks = PatchInks(PrintPatch(out, mixed));
    if (cyan < 3) {
      EXPECT_LT(inks[jobstream::kCyan], base[jobstream::kCyan]);
    } else {
      EXPECT_GT(inks[jobstream::kCyan], base[jobstream::kCyan]);
    }
    for (unsigned ink : {jobstream::kMagenta, jobstream::kYellow, jobstream::kBlack})
      EXPECT_DOUBLE_EQ(inks[ink], base[ink]);
  }
}
