// The installed driver as GDI drives it: an application prints a document on the printer of a
// machine set up from the staged template, and the spooler delivers the job to the simulated
// printer.
#include <windows.h>
#include <winplat/debug.h>
#include <winplat/modules.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_test_util.h"
#include "simprinter.h"

namespace {

const char16_t kPrinter[] = u"Tavrel RC8800 Series";

// Prints pages empty pages as one document; FALSE at the first call that fails.
bool PrintDocument(HDC dc, const char16_t* name, int pages) {
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = name;
  if (StartDocW(dc, &di) <= 0) return false;
  for (int i = 0; i < pages; ++i)
    if (StartPage(dc) <= 0 || EndPage(dc) <= 0) return false;
  return EndDoc(dc) > 0;
}

// The hook lines of the driver's own calls. The escapes between them are the interface DLL's
// document events asking the driver about the page; they have tests of their own.
std::vector<std::string> DriverHookLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : HookLines(lines))
    if (l.find(" DrvEscape") == std::string::npos) out.push_back(l);
  return out;
}

TEST(Printing, ThreePagesReachThePrinterAsOneJob) {
  winplat::FreshRoot root(true);
  winplat::clear_debug_output();
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // What the application sees of the device comes from the driver's GDIINFO.
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, HORZRES));
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 94);
  ASSERT_TRUE(PrintDocument(dc, u"Three pages", 3));
  ASSERT_TRUE(DeleteDC(dc));

  const std::vector<std::string> lines = winplat::take_debug_output();
  std::vector<std::string> expected = {
      "====Core==== Entering DllEntryPoint",
      "====Core==== Entering DrvEnableDriver",
      "====Core==== Leaving DrvEnableDriver",
      "====Core==== Entering DrvEnablePDEV",
      "====Core==== Entering DrvCompletePDEV",
      "====Core==== Leaving DrvCompletePDEV",
      "====Core==== Entering DrvEnableSurface",
      "====Core==== Leaving DrvEnableSurface",
      "====Core==== Leaving DrvStartDoc",
  };
  for (int i = 0; i < 3; ++i) {
    expected.push_back("====Core==== Entering DrvStartPage");
    expected.push_back("====Core==== Leaving DrvStartPage");
    expected.push_back("====Core==== Entering DrvSendPage");
    expected.push_back("====Core==== Leaving DrvSendPage");
  }
  for (const char* line : {"====Core==== Entering DrvEndDoc", "====Core==== Leaving DrvEndDoc",
                           "====Core==== Entering DrvDisableSurface", "====Core==== Leaving DrvDisableSurface",
                           "====Core==== Entering DrvDisablePDEV", "====Core==== Leaving DrvDisablePDEV",
                           "====Core==== Entering DrvDisableDriver", "====Core==== Leaving DrvDisableDriver",
                           "====Core==== Leaving DllEntryPoint"})
    expected.push_back(line);
  EXPECT_EQ(DriverHookLines(lines), expected);
  EXPECT_EQ(CountLines(lines, "   ====Core==== DrvQueryDriverInfo DRVQUERY_USERMODE\r\n"), 1);
  // Each page was kept and handed to the transport, and the job was ended once.
  EXPECT_EQ(CountLines(lines, "Drv: PM_AddAPage=============entry\n"), 3);
  EXPECT_EQ(CountLines(lines, "Drv: PM_CloseJob leave\n"), 1);

  EXPECT_EQ(simprinter::received_jobs().size(), 1u);
}

// ResetDC between two pages of a document: the running document moves to the new block, whose
// surface GDI enables and starts again; both pages reach the transport in one job.
TEST(Printing, ResetBetweenPagesKeepsTheDocument) {
  winplat::FreshRoot root(true);
  auto record = MakeRecord();
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &record->dm);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"reset";
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  winplat::clear_debug_output();
  record->dm.dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_EQ(ResetDCW(dc, &record->dm), dc);
  EXPECT_GT(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));

  const std::vector<std::string> lines = winplat::take_debug_output();
  const std::vector<std::string> hooks = DriverHookLines(lines);
  const std::vector<std::string> reset = {
      "====Core==== Entering DrvEnablePDEV",     "====Core==== Entering DrvCompletePDEV",
      "====Core==== Leaving DrvCompletePDEV",    "====Core==== Entering DrvResetPDEV",
      "====Core==== Leaving DrvResetPDEV",       "====Core==== Entering DrvDisableSurface",
      "====Core==== Leaving DrvDisableSurface",  "====Core==== Entering DrvDisablePDEV",
      "====Core==== Leaving DrvDisablePDEV",     "====Core==== Entering DrvEnableSurface",
      "====Core==== Leaving DrvEnableSurface",   "====Core==== Leaving DrvStartDoc",
      "====Core==== Entering DrvStartPage",
  };
  ASSERT_GE(hooks.size(), reset.size());
  EXPECT_EQ(std::vector<std::string>(hooks.begin(), hooks.begin() + reset.size()), reset);
  EXPECT_EQ(CountLines(lines, "Drv: PM_AddAPage=============entry\n"), 1);  // the page after the reset
  EXPECT_EQ(CountLines(lines, "Drv: PM_CloseJob leave\n"), 1);
  EXPECT_EQ(simprinter::received_jobs().size(), 1u);
}

// No host program is recognised by its name: the test programs of the printing test kits print
// like any application.
TEST(Printing, EveryHostProgramIsTreatedAlike) {
  for (const char16_t* program : {u"C:\\Kits\\DevModeCorruptW.exe", u"C:\\Kits\\printdrvstress.exe"}) {
    SCOPED_TRACE(winplat::to_utf8(program));
    winplat::FreshRoot root(true);
    winplat::set_program_path(program);
    winplat::clear_debug_output();
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    if (dc) {
      EXPECT_TRUE(PrintDocument(dc, u"kit", 1));
      EXPECT_TRUE(DeleteDC(dc));
    }
    winplat::set_program_path(u"");
    const std::vector<std::string> lines = winplat::take_debug_output();
    EXPECT_EQ(CountLines(lines, "Drv: PM_AddAPage=============entry\n"), 1);
    EXPECT_EQ(simprinter::received_jobs().size(), 1u);
  }
}

}  // namespace
