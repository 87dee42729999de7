// The printing application's "preferences" command, headless: the test user shows each page of
// the printer's sheet, a picture of each is saved, and OK gives back the printer's record. The
// staged printer's interface DLL is replaced by a stand-in with one page, or is the driver's own.
#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "preferences.h"

namespace {

TEST(PrintDemoPreferences, EachPageIsPicturedAndOkGivesTheRecordBack) {
  winplat::FreshRoot root{true};
  const std::u16string printer = u"Tavrel RC8800 Series";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr));
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed));
  ClosePrinter(h);
  const std::u16string config = reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pConfigFile;
  ASSERT_EQ(config.substr(0, 3), u"C:\\");
  std::filesystem::copy_file(FIXTURE_PREFSUI, root.host(std::string(config.begin() + 3, config.end())),
                             std::filesystem::copy_options::overwrite_existing);

  const std::string folder = root.path() + "/shots";
  std::filesystem::create_directories(folder);
  const printdemo::PreferencesResult r = printdemo::OpenPreferences(printer, folder);
  ASSERT_EQ(r.answer, IDOK) << r.error;
  ASSERT_EQ(r.shots.size(), 1u);
  std::ifstream png(r.shots[0], std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  ASSERT_GE(r.record.size(), sizeof(DEVMODEW));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(r.record.data())->dmCopies, 1);
}

}  // namespace

// The staged printer's own interface DLL: its five printing-preferences pages are pictured and
// OK gives back the driver's whole record.
namespace {

TEST(PrintDemoPreferences, TheInstalledDriverShowsItsOwnSheet) {
  winplat::FreshRoot root{true};
  const std::string folder = root.path() + "/shots";
  std::filesystem::create_directories(folder);
  const printdemo::PreferencesResult r = printdemo::OpenPreferences(u"Tavrel RC8800 Series", folder);
  ASSERT_EQ(r.answer, IDOK) << r.error;
  EXPECT_EQ(r.shots.size(), 5u);
  ASSERT_EQ(r.record.size(), 5608u);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(r.record.data())->dmDriverExtra, 5388);
}

}  // namespace

// The custom paper dialog of the driver's Paper page, pictured in millimetres and in inches.
namespace {

TEST(PrintDemoPreferences, TheCustomPaperDialogIsPicturedInBothUnits) {
  winplat::FreshRoot root{true};
  const std::string folder = root.path() + "/shots";
  std::filesystem::create_directories(folder);
  std::vector<std::string> shots;
  DWORD error = 0;
  ASSERT_TRUE(printdemo::ShootCustomPaperDialog(u"Tavrel RC8800 Series", folder, &shots, &error)) << error;
  ASSERT_EQ(shots, (std::vector<std::string>{folder + "/custom-paper-mm.png", folder + "/custom-paper-inches.png"}));
  for (const std::string& shot : shots) {
    std::ifstream png(shot, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << shot;
  }
}

}  // namespace

// The colour sample page printed from the Colour page's dialog reaches the printer as one job,
// and the Colour page and its dialogs are pictured.
namespace {

TEST(PrintDemoPreferences, TheColourSamplePageIsPrintedFromItsDialog) {
  winplat::FreshRoot root{true};
  const std::string folder = root.path() + "/shots";
  std::filesystem::create_directories(folder);
  std::vector<std::string> shots;
  DWORD error = 0;
  ASSERT_TRUE(printdemo::PrintColourSamplePage(u"Tavrel RC8800 Series", folder, &shots, &error)) << error;
  std::vector<std::string> names;
  for (const std::string& shot : shots) names.push_back(std::filesystem::path(shot).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"colour-page.png", "colour-balance.png", "colour-sample.png",
                                             "colour-page-grayscale.png", "colour-page-locked.png"}));
  size_t jobs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root.host("ProgramData/SimPrinter/USB001/jobs")))
    jobs += entry.path().extension() == ".prn";
  EXPECT_EQ(jobs, 1u);
}

}  // namespace

// The Layout page pictured in each layout mode, and its booklet options dialog.
namespace {

TEST(PrintDemoPreferences, TheLayoutPageIsPicturedInEachMode) {
  winplat::FreshRoot root{true};
  const std::string folder = root.path() + "/shots";
  std::filesystem::create_directories(folder);
  std::vector<std::string> shots;
  DWORD error = 0;
  ASSERT_TRUE(printdemo::ShootLayoutPage(u"Tavrel RC8800 Series", folder, &shots, &error)) << error;
  std::vector<std::string> want;
  for (const char* name : {"layout-normal", "layout-4up", "layout-poster", "layout-booklet", "booklet-options"})
    want.push_back(folder + "/" + name + ".png");
  EXPECT_EQ(shots, want);
}

}  // namespace
