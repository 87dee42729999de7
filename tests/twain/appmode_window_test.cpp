// APP mode end to end: the scanning application in APP mode with the data source as it installs,
// its scan window shown and worked by a person (scanapp's --script), against the simulated
// scanner: merge and ID-card series, automatic crop and manual two-sided scanning from the
// feeder, each page written where the saved-image settings say.
#include <gtest/gtest.h>
#include <stisvc.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmappng.h"
#include "imgsavesettings.h"
#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"
#include "twrc.h"

namespace {

using twaintest::ReadLog;
using twaintest::StagedSource;

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// The machine with the installed source, the scanner on USB and a model file that offers the
// series of APP mode.
class AppWindow : public testing::Test {
 protected:
  AppWindow() : staged_(twaintest::Source::kInstalled) {}
  void SetUp() override {
    ASSERT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  }

  // The saved-image settings the window starts from: PNG files in C:\Scans.
  void WriteSettings(int merge, int idCard) {
    ImgSaveSettings s = {};
    std::u16string(u"C:\\Scans").copy(s.szSavePath, kSaveSettingsText - 1);
    std::u16string(u"doc").copy(s.szFileName, kSaveSettingsText - 1);
    std::u16string(u"png").copy(s.szFileType, kSaveSettingsText - 1);
    s.bMergeScan = merge;
    s.bIDCardScan = idCard;
    WCHAR path[MAX_PATH];
    {
      twaintest::HostProgram source(twaintest::kSourcePath);
      ASSERT_TRUE(GetImgSaveSettingsPath(path));
    }
    twaintest::WriteMachineFile(path, std::string(reinterpret_cast<const char*>(&s), sizeof s));
    CreateDirectoryW(u"C:\\Scans", nullptr);
  }

  // scanapp in APP mode with its window, worked by the script's steps; its log.
  std::string Run(const std::string& script, const std::u16string& options = u"") {
    std::filesystem::create_directories(staged_.root().host("Windows/Temp/app"));
    twaintest::WriteMachineFile(u"C:\\Windows\\Temp\\app\\script.txt", script);
    EXPECT_EQ(twaintest::RunScanApp(staged_, "app",
                                    u"--appmode 1 --showui 1 --xfermech 0 --script C:\\Windows\\Temp\\app\\script.txt " +
                                        options),
              0u);
    return ReadLog(staged_, "app");
  }

  // The saved-image settings as the window last recorded them.
  ImgSaveSettings Recorded() {
    ImgSaveSettings s = {};
    WCHAR path[MAX_PATH];
    twaintest::HostProgram source(twaintest::kSourcePath);
    EXPECT_TRUE(GetImgSaveSettingsPath(path));
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    EXPECT_TRUE(f != INVALID_HANDLE_VALUE && ReadFile(f, &s, sizeof s, &got, nullptr) && got == sizeof s);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return s;
  }

  // The images written to C:\Scans, by name.
  std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(staged_.root().host("Scans")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  StagedSource staged_;
};

// The files the log says were saved in C:\Scans, in page order.
std::vector<std::string> SavedNames(const std::string& log) {
  std::vector<std::string> names;
  const std::string mark = ": saved C:\\Scans\\";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    names.push_back(log.substr(start, log.find(' ', start) - start));
  }
  return names;
}

// A PNG of the glass's ramp pattern scanned at 75 dpi from the glass's corner: red the glass's x
// in 1/1200 inch, green its y, blue their sum, each modulo 256.
void ExpectRamp(const std::string& file, int width, int height) {
  const bitmappng::Pixels p = bitmappng::ReadPng(file);
  ASSERT_EQ(p.width, width) << file;
  ASSERT_EQ(p.height, height) << file;
  size_t wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t X = 16 * x, Y = 16 * y;
      wrong += p.at(x, y) != ((X & 0xFF) << 16 | (Y & 0xFF) << 8 | ((X + Y) & 0xFF));
    }
  EXPECT_EQ(wrong, 0u) << file;
}

std::string Step(const char* format, int id, const char* text = "") {
  char line[200];
  std::snprintf(line, sizeof line, format, id, text);
  return line;
}

// The scan window at 75 dpi (the first entry of the resolution list), then Scan.
std::string ScanAt75() {
  return "wait Q7700UIFLAG\n" + Step("pick %d 0\n", IDC_BASIC_RESOLUTION) + Step("click %d\n", 20006);
}

// Three flatbed pages merged: the prompt after each counts the pages that made it; Continue scans
// the next, Done ends the series; a page the scanner jams brings the prompt back with the count
// unchanged. Each page goes to the name recorded for it; the window's title reaches the
// application.
TEST_F(AppWindow, AMergeOfThreeFlatbedPagesCountsEachAndWritesThree) {
  StagedSource::SetModelKey(u"HasMergeScan", u"TRUE");
  // APP mode's title, which the window tells the application when it sets it.
  ASSERT_TRUE(WritePrivateProfileStringW(u"English", u"AP UI Title", u"VELORN Scan", twaintest::kModelIni));
  WriteSettings(1, 0);
  std::string script = ScanAt75();
  // The prompt with its count; before the answer, extra steps.
  const auto prompt = [](int count, int button, const std::string& extra = "") {
    return "wait #32770 Merge Scan\n" + Step("expect %d %s\n", IDC_MERGE_PAGES, std::to_string(count).c_str()) + extra +
           Step("click %d\n", button);
  };
  // The second page jams: the error, then the prompt again with the count of the pages that made
  // it; Continue scans that page again.
  script += prompt(1, IDOK, "fault JamAtPage 1\n") + "wait #32770 Error\n" + Step("click %d\n", IDOK) +
            prompt(1, IDOK, "fault JamAtPage 0\n") + prompt(2, IDOK) + prompt(3, IDCANCEL);
  const std::string log = Run(script);
  EXPECT_TRUE(Has(log, "script: finished\n")) << log;
  EXPECT_TRUE(Has(log, "WM_DS_APPTITLE: title \"VELORN Scan\"\n")) << log;
  // Each page under the name the window recorded for it, the jammed one not among them.
  const std::vector<std::string> saved = SavedNames(log);
  EXPECT_EQ(saved.size(), 3u) << log;
  EXPECT_EQ(Written(), saved);
  for (const std::string& name : saved) ExpectRamp(staged_.root().host("Scans/" + name), 638, 877);
}

// An ID card on a model that turns its sides itself: the layout chosen in the card's settings is
// recorded, the front is scanned, the prompt asks for the back, and both sides come turned by a
// quarter (width and height exchanged) and whole: nothing is cropped from the area scanned.
TEST_F(AppWindow, AnIDCardsSidesComeTurnedAndWholeWithTheLayoutRecorded) {
  StagedSource::SetModelKey(u"HasIDCardScanNoImageProcess", u"TRUE");
  StagedSource::SetModelKey(u"HasAutoCrop", u"TRUE");
  WriteSettings(0, 1);
  const std::string script =
      "wait Q7700UIFLAG\n" + Step("click %d\n", IDC_BASIC_IDCARD_SETTINGS) + "wait #32770 ID Card Scan Settings\n" +
      Step("click %d\n", IDC_IDCARD_HALF_SIDE_BY_SIDE) + Step("click %d\n", IDOK) + "wait Q7700UIFLAG\n" +
      Step("pick %d 0\n", IDC_BASIC_RESOLUTION) + Step("click %d\n", 20006) + "wait #32770 ID Card Scan\n" + Step("click %d\n", IDOK);
  const std::string log = Run(script);
  EXPECT_TRUE(Has(log, "script: finished\n")) << log;
  EXPECT_TRUE(Has(log, "id card: next page 1\n")) << log;
  EXPECT_TRUE(Has(log, "id card: next page 0\n")) << log;
  EXPECT_EQ(Recorded().nIDCardLayout, 2);
  const std::vector<int> p = twaintest::RecordedParameterValues();
  const int dpi = p[0], width = (p[5] - p[3]) * dpi / 1200, height = (p[6] - p[4]) * dpi / 1200;
  const std::vector<std::string> saved = SavedNames(log);
  ASSERT_EQ(saved.size(), 2u) << log;
  for (const std::string& name : saved) {
    const bitmappng::Pixels side = bitmappng::ReadPng(staged_.root().host("Scans/" + name));
    EXPECT_EQ(side.width, height) << name;
    EXPECT_EQ(side.height, width) << name;
  }
}

// A card (3.37 x 2.125 inches) lying on the white glass with its corner at (left, top) inches;
// 75 dpi, the resolution the scans below take, so that the glass's pixels are the scan's.
constexpr int kCardWidth = 253, kCardHeight = 159;  // 3.37 and 2.125 inches at 75 dpi
constexpr uint32_t kCardColour = 0x283C78;

void StageCard(double left, double top) {
  constexpr int kWidth = 638, kHeight = 877;
  const int x0 = static_cast<int>(left * 75), y0 = static_cast<int>(top * 75);
  std::vector<BYTE> px;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool card = x >= x0 && x < x0 + kCardWidth && y >= y0 && y < y0 + kCardHeight;
      const uint32_t rgb = card ? kCardColour : 0xFFFFFF;
      px.insert(px.end(), {static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)});
    }
  twaintest::WriteMachineFile(u"C:\\glass.png", twaintest::PictureFile(true, kWidth, kHeight, 3, px));
  simscanner::Set(u"Glass", u"Pattern", u"");
  simscanner::StageGlass(u"C:\\glass.png", 75);
}

// Automatic crop: a card anywhere on the glass comes cut to its own size (a margin of at most 20
// pixels each side) whichever way the page is transferred; in black and white no page is cut,
// even with the crop chosen before the colour was changed.
struct CropCase {
  int xferMech;
  int colourIndex;  // of the basic page's list: colour, grey, black and white
  double left, top;
  bool cut;
};

class AutoCrop : public AppWindow, public testing::WithParamInterface<CropCase> {};

TEST_P(AutoCrop, CutsACardAnywhereOnTheGlassButNeverInBlackAndWhite) {
  const CropCase& c = GetParam();
  StagedSource::SetModelKey(u"HasAutoCrop", u"TRUE");
  WriteSettings(0, 0);
  StageCard(c.left, c.top);
  const std::string script = "wait Q7700UIFLAG\n" + Step("pick %d 0\n", IDC_BASIC_RESOLUTION) +
                             Step("click %d\n", IDC_BASIC_AUTO_CROP) + Step("pick %d", IDC_BASIC_COLOR) + " " +
                             std::to_string(c.colourIndex) + "\n" + Step("click %d\n", 20006);
  const std::string log = Run(script, u"--xfermech " + std::u16string(1, u'0' + c.xferMech));
  EXPECT_TRUE(Has(log, "script: finished\n")) << log;
  const std::vector<std::string> saved = SavedNames(log);
  ASSERT_EQ(saved.size(), 1u) << log;
  const bitmappng::Pixels page = bitmappng::ReadPng(staged_.root().host("Scans/" + saved[0]));
  if (c.cut) {
    // The card with a margin of at most 20 pixels each side; the width a multiple of 8.
    EXPECT_GE(page.width, kCardWidth) << log;
    EXPECT_LE(page.width, (kCardWidth + 40 + 7) / 8 * 8) << log;
    EXPECT_EQ(page.width % 8, 0) << log;
    EXPECT_GE(page.height, kCardHeight) << log;
    EXPECT_LE(page.height, kCardHeight + 40) << log;
    if (page.width > 0) {
      EXPECT_EQ(page.at(page.width / 2, page.height / 2), kCardColour);
    }
  } else {
    EXPECT_GT(page.width, 600) << log;
    EXPECT_GT(page.height, 800) << log;
  }
}

const CropCase kCropCases[] = {
    {0, 0, 2.5, 4.0, true}, {1, 0, 0.6, 7.5, true}, {2, 0, 4.8, 0.7, true}, {0, 2, 2.5, 4.0, false}};

std::string CropCaseName(const testing::TestParamInfo<CropCase>& i) {
  static const char* const kNames[] = {"Native", "Memory", "File"};
  return std::string(kNames[i.param.xferMech]) + (i.param.cut ? "Colour" : "BlackAndWhite");
}

INSTANTIATE_TEST_SUITE_P(Transfers, AutoCrop, testing::ValuesIn(kCropCases), CropCaseName);

// Manual two-sided scanning from the feeder: the fronts of the stack, then the prompt to turn it
// until Start is pressed on the scanner's panel, then the backs, turned by the rotation's
// complement (none chosen: rotation 3, a half turn, as the stack was turned over); the file type
// becomes PDF, which the application writes as PNG and notes. The person takes three minutes to
// turn the stack: the scanner's two-minute bound on silence does not count the person's time.
TEST_F(AppWindow, ManualDuplexTakesTheBacksAfterStartTurnedAndWritesPdf) {
  WriteSettings(0, 0);
  CreateDirectoryW(u"C:\\stack", nullptr);
  for (int i = 0; i < 4; ++i) {
    const std::u16string name = u"C:\\stack\\side" + simscanner::Number(i) + u".png";
    // Dark above, light below (8.5 x 14 inches at 75 dpi): a side turned by half shows it the
    // other way up.
    constexpr int kWidth = 638, kHeight = 1050;
    std::vector<BYTE> px(kWidth * kHeight, 230);
    std::fill(px.begin(), px.begin() + kWidth * kHeight / 2, BYTE{20});
    twaintest::WriteMachineFile(name.c_str(), twaintest::PictureFile(true, kWidth, kHeight, 1, px));
  }
  simscanner::StageFeeder(u"C:\\stack", 75);
  const std::string script = "wait Q7700UIFLAG\n" + Step("pick %d 1\n", IDC_BASIC_SOURCE) +
                             Step("pick %d 0\n", IDC_BASIC_RESOLUTION) + Step("click %d\n", IDC_BASIC_MANUAL_DUPLEX) +
                             Step("click %d\n", 20006) + "wait #32770 Manual Two-Sided Scanning\nlater 180\nstart\n";
  const std::string log = Run(script, u"--pages 10");
  EXPECT_TRUE(Has(log, "script: finished\n")) << log;
  EXPECT_EQ(Recorded().szFileType, std::u16string(u"pdf"));
  const std::vector<std::string> saved = SavedNames(log);
  ASSERT_EQ(saved.size(), 4u) << log;
  std::vector<bitmappng::Pixels> sides;
  for (const std::string& name : saved) sides.push_back(bitmappng::ReadPng(staged_.root().host("Scans/" + name)));
  const auto red = [](const bitmappng::Pixels& p, int x, int y) { return static_cast<int>(p.at(x, y) >> 16 & 0xFF); };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(saved[i]);
    const bitmappng::Pixels& side = sides[i];
    ASSERT_EQ(side.width, sides[0].width);
    ASSERT_EQ(side.height, sides[0].height);
    const bool back = i >= 2;
    EXPECT_LT(red(side, side.width / 2, back ? side.height * 3 / 4 : side.height / 4), 60);
    EXPECT_GT(red(side, side.width / 2, back ? side.height / 4 : side.height * 3 / 4), 190);
  }
  for (int page = 1; page <= 4; ++page)
    EXPECT_TRUE(Has(log, "page " + std::to_string(page) + ": type \"pdf\" written as PNG\n")) << log;
}

}  // namespace
