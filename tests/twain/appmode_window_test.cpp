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
// the next, Done ends the series. All three pages go to the recorded name.
TEST_F(AppWindow, AMergeOfThreeFlatbedPagesCountsEachAndWritesThree) {
  StagedSource::SetModelKey(u"HasMergeScan", u"TRUE");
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
  // Each page under the name the window recorded for it, the jammed one not among them.
  const std::vector<std::string> saved = SavedNames(log);
  EXPECT_EQ(saved.size(), 3u) << log;
  EXPECT_EQ(Written(), saved);
  for (const std::string& name : saved) ExpectRamp(staged_.root().host("Scans/" + name), 638, 877);
}

// The last parameter block the scanner was sent: dpi, dpi, mode, left, top, right, bottom
// (1/1200 inch), threshold, source.
std::vector<int> RecordedParameters() {
  char text[256] = {};
  GetPrivateProfileStringA("Record", "Parameters", "", text, sizeof text, "C:\\ProgramData\\SimScanner\\scanner.ini");
  std::vector<int> p(9, 0);
  EXPECT_EQ(std::sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8]), 9)
      << text;
  return p;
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
  const std::vector<int> p = RecordedParameters();
  const int dpi = p[0], width = (p[5] - p[3]) * dpi / 1200, height = (p[6] - p[4]) * dpi / 1200;
  const std::vector<std::string> saved = SavedNames(log);
  ASSERT_EQ(saved.size(), 2u) << log;
  for (const std::string& name : saved) {
    const bitmappng::Pixels side = bitmappng::ReadPng(staged_.root().host("Scans/" + name));
    EXPECT_EQ(side.width, height) << name;
    EXPECT_EQ(side.height, width) << name;
  }
}

}  // namespace
