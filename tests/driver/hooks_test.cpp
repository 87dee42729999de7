// The driver's entry points and hooks: the hook table, the block's integrity check, the trace
// lines of the hooks and the debug log, and the answers that come from the printer.
#include <windows.h>
#include <winddi.h>
#include <winreg.h>
#include <winspool.h>
#include <winplat/root.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "dlcmf.h"
#include "driver_test_util.h"
#include "trace.h"

namespace {

std::string ReadHostFile(const char16_t* windowsPath) {
  const winplat::MappedPath m = winplat::map_path(windowsPath);
  if (!m.exists) return {};
  std::ifstream in(m.host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const char16_t* windowsPath) {
  return GetFileAttributesW(windowsPath) != INVALID_FILE_ATTRIBUTES;
}

class Hooks : public DriverTest {};

TEST_F(Hooks, EnableDriverChecksTheEngineAndGivesTheHookTable) {
  DRVENABLEDATA ded{};
  SetLastError(0);
  EXPECT_FALSE(DrvEnableDriver(0x1FFFF, sizeof ded, &ded));
  EXPECT_EQ(GetLastError(), 119u);  // ERROR_BAD_DRIVER_LEVEL
  SetLastError(0);
  EXPECT_FALSE(DrvEnableDriver(0x20000, 15, &ded));
  EXPECT_EQ(GetLastError(), 119u);
  EXPECT_EQ(CountLines(TakeLines(), "====Core==== Leaving DrvEnableDriver because of invalid parameters\r\n"), 2);

  ASSERT_TRUE(DrvEnableDriver(0x30000, sizeof ded, &ded));
  EXPECT_EQ(ded.iDriverVersion, 0x20000u);
  ASSERT_EQ(ded.c, 23u);
  const std::set<ULONG> expected = {0,  1,  2,  3,  4,  18, 20, 19, 23, 17, 14, 15,
                                    16, 12, 24, 25, 37, 7,  35, 33, 32, 34, 69};
  std::set<ULONG> indexes;
  std::set<PFN> functions;
  for (ULONG i = 0; i < ded.c; ++i) {
    indexes.insert(ded.pdrvfn[i].iFunc);
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr);
    functions.insert(ded.pdrvfn[i].pfn);
  }
  EXPECT_EQ(indexes, expected);
  EXPECT_EQ(functions.size(), 23u);
  EXPECT_EQ(ded.pdrvfn[0].pfn, reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(DrvEnablePDEV)));
}

TEST_F(Hooks, QueryDriverInfoSaysUserMode) {
  BYTE buffer[4] = {};
  DWORD needed = 0;
  EXPECT_FALSE(DrvQueryDriverInfo(DRVQUERY_USERMODE, buffer, 3, &needed));
  EXPECT_EQ(needed, 4u);
  ASSERT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, buffer, 4, &needed));
  DWORD value;
  memcpy(&value, buffer, sizeof value);
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(DrvQueryDriverInfo(2, buffer, 4, &needed));
  const auto lines = TakeLines();
  EXPECT_EQ(CountLines(lines, "   ====Core==== DrvQueryDriverInfo DRVQUERY_USERMODE\r\n"), 2);
  EXPECT_EQ(CountLines(lines, "   ====Core==== DrvQueryDriverInfo default\r\n"), 1);
}

// Every hook that receives the block refuses one whose signature was overwritten, without
// touching it.
TEST_F(Hooks, CorruptedBlockFailsEveryCheckedHook) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  PDEV* other = Enable(record.get());
  ASSERT_TRUE(pdev && other);
  SURFOBJ so = Surface(pdev);
  DHPDEV d = reinterpret_cast<DHPDEV>(pdev);
  DHPDEV good = reinterpret_cast<DHPDEV>(other);
  WCHAR doc[] = u"doc";
  BRUSHOBJ bo{};
  RECTL rc{0, 0, 10, 10};
  POINTL pt{0, 0};

  struct Case {
    const char* name;
    std::function<bool()> fails;  // the hook's result is its failure value
    bool setsError;
  };
  const Case cases[] = {
      {"DrvCompletePDEV", [&] { DrvCompletePDEV(d, reinterpret_cast<HDEV>(1)); return pdev->hdev == nullptr; }, true},
      {"DrvEnableSurface", [&] { return DrvEnableSurface(d) == nullptr; }, true},
      {"DrvDisableSurface", [&] { DrvDisableSurface(d); return true; }, false},
      {"DrvDisablePDEV", [&] { DrvDisablePDEV(d); return true; }, true},
      {"DrvResetPDEV (old)", [&] { return !DrvResetPDEV(d, good); }, true},
      {"DrvResetPDEV (new)", [&] { return !DrvResetPDEV(good, d); }, true},
      {"DrvStartDoc", [&] { return !DrvStartDoc(&so, doc, 1); }, true},
      {"DrvStartPage", [&] { return !DrvStartPage(&so); }, true},
      {"DrvSendPage", [&] { return !DrvSendPage(&so); }, true},
      {"DrvEndDoc", [&] { return !DrvEndDoc(&so, 0); }, true},
      {"DrvEscape", [&] { return DrvEscape(&so, QUERYESCSUPPORT, 0, nullptr, 0, nullptr) == 0; }, true},
      {"DrvTextOut",
       [&] { return !DrvTextOut(&so, nullptr, nullptr, nullptr, nullptr, nullptr, &bo, &bo, &pt, 13); }, true},
      {"DrvRealizeBrush", [&] { return !DrvRealizeBrush(&bo, &so, nullptr, nullptr, nullptr, 0); }, true},
      {"DrvBitBlt",
       [&] { return !DrvBitBlt(&so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &bo, &pt, 0xF0F0); },
       true},
      {"DrvCopyBits", [&] { return !DrvCopyBits(&so, nullptr, nullptr, nullptr, &rc, &pt); }, true},
      {"DrvStretchBlt",
       [&] { return !DrvStretchBlt(&so, nullptr, nullptr, nullptr, nullptr, nullptr, &pt, &rc, &rc, nullptr, 3); },
       true},
      {"DrvStretchBltROP",
       [&] {
         return !DrvStretchBltROP(&so, nullptr, nullptr, nullptr, nullptr, nullptr, &pt, &rc, &rc, nullptr, 3, &bo,
                                  0xCCCC);
       },
       true},
      {"DrvStrokePath", [&] { return !DrvStrokePath(&so, nullptr, nullptr, nullptr, &bo, &pt, nullptr, 13); }, false},
      {"DrvFillPath", [&] { return !DrvFillPath(&so, nullptr, nullptr, &bo, &pt, 13, 0); }, false},
      {"DrvStrokeAndFillPath",
       [&] { return !DrvStrokeAndFillPath(&so, nullptr, nullptr, nullptr, &bo, nullptr, &bo, &pt, 13, 0); }, false},
      {"DrvPaint", [&] { return !DrvPaint(&so, nullptr, &bo, &pt, 13); }, false},
  };
  auto snapshot = std::make_unique<PDEV>();
  for (DWORD* signature : {&pdev->PdevSignature, &pdev->PdevSignature2}) {
    *signature = 0x4B5A5650;
    memcpy(snapshot.get(), pdev, sizeof(PDEV));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SetLastError(0);
      EXPECT_TRUE(c.fails());
      EXPECT_EQ(GetLastError(), c.setsError ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : 0u);
      EXPECT_EQ(memcmp(snapshot.get(), pdev, sizeof(PDEV)), 0) << "the block was changed";
    }
    *signature = PDEV_SIGNATURE;
  }
  const auto lines = TakeLines();
  EXPECT_EQ(CountLines(lines, "====Core==== Leaving DrvStartDoc because of invalid PDEV\r\n"), 2);
  EXPECT_EQ(CountLines(lines, "====Core==== Leaving DrvDisableSurface because of invalid PDEV\r\n"), 2);
  EXPECT_EQ(CountLines(lines, "====Core==== Leaving DrvResetPDEV because of invalid PDEV\r\n"), 4);
  // The block still works.
  EXPECT_TRUE(DrvStartDoc(&so, doc, 1));
  EXPECT_TRUE(DrvEndDoc(&so, 0));
}

// The hooks of one document write their trace lines in the order they run.
TEST_F(Hooks, TraceLinesOfADocument) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), reinterpret_cast<HDEV>(0x1234));
  EXPECT_EQ(pdev->hdev, reinterpret_cast<HDEV>(0x1234));
  SURFOBJ so = Surface(pdev);
  EXPECT_TRUE(DrvEndDoc(&so, 0));  // no document yet
  WCHAR doc[] = u"trace";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 7));
  ASSERT_TRUE(DrvStartPage(&so));
  ASSERT_TRUE(DrvSendPage(&so));
  ASSERT_TRUE(DrvEndDoc(&so, 0));
  Disable(pdev);
  const std::vector<std::string> expected = {
      "====Core==== Entering DrvEnablePDEV",
      "====Core==== Entering DrvCompletePDEV",
      "====Core==== Leaving DrvCompletePDEV",
      "====Core==== Entering DrvEndDoc",
      "====Core==== Leaving DrvEndDoc because job never begin",
      "====Core==== Leaving DrvStartDoc",
      "====Core==== Entering DrvStartPage",
      "====Core==== Leaving DrvStartPage",
      "====Core==== Entering DrvSendPage",
      "====Core==== Leaving DrvSendPage",
      "====Core==== Entering DrvEndDoc",
      "====Core==== Leaving DrvEndDoc",
      "====Core==== Entering DrvDisablePDEV",
      "====Core==== Leaving DrvDisablePDEV",
  };
  EXPECT_EQ(HookLines(TakeLines()), expected);
}

TEST_F(Hooks, DrawEscapeAnswersOnlyTheSupportQuery) {
  DWORD query = QUERYESCSUPPORT;
  EXPECT_EQ(DrvDrawEscape(nullptr, QUERYESCSUPPORT, nullptr, nullptr, sizeof query, &query), 1u);
  query = PASSTHROUGH;
  EXPECT_EQ(DrvDrawEscape(nullptr, QUERYESCSUPPORT, nullptr, nullptr, sizeof query, &query), 0u);
  EXPECT_EQ(DrvDrawEscape(nullptr, QUERYESCSUPPORT, nullptr, nullptr, 1, &query), 0u);
  EXPECT_EQ(DrvDrawEscape(nullptr, PASSTHROUGH, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

// ---- the debug log ---------------------------------------------------------------------------------

TEST_F(Hooks, DebugLogAppendsEveryHookLine) {
  CreateDirectoryW(u"C:\\Logs", nullptr);
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"1");
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"C:\\Logs\\drv.log");
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"log";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  // Switched off while the job runs: nothing more is appended.
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"0");
  ASSERT_TRUE(DrvEndDoc(&so, 0));
  EXPECT_EQ(ReadHostFile(u"C:\\Logs\\drv.log"),
            "====Core==== Entering DrvEnablePDEV\r\n====Core==== Leaving DrvStartDoc\r\n");
}

// The settings file follows the module's file path: a driver module at another path (another
// folder, a name without "DRV.DLL") reads the settings file beside it from its first line on.
TEST_F(Hooks, DebugLogFollowsTheSettingsFileOfTheModulesPath) {
  CreateDirectoryW(u"C:\\Logs", nullptr);
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"1");
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"C:\\Logs\\first.log");
  CreateDirectoryW(u"C:\\Other", nullptr);
  ASSERT_TRUE(WritePrivateProfileStringW(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"1", u"C:\\OTHER\\PLAIN.DLLCFG.INI"));
  ASSERT_TRUE(WritePrivateProfileStringW(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"C:\\Logs\\second.log",
                                         u"C:\\OTHER\\PLAIN.DLLCFG.INI"));
  DrvDisableDriver();
  winplat::set_program_path(u"C:\\Other\\plain.dll");
  DrvDisableDriver();
  winplat::set_program_path(kDriverPath);
  DrvDisableDriver();
  const std::string lines = "====Core==== Entering DrvDisableDriver\r\n====Core==== Leaving DrvDisableDriver\r\n";
  EXPECT_EQ(ReadHostFile(u"C:\\Logs\\first.log"), lines + lines);
  EXPECT_EQ(ReadHostFile(u"C:\\Logs\\second.log"), lines);
}

TEST_F(Hooks, DebugLogThatCannotBeOpenedIsReportedOnceAndNeverStopsAHook) {
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"1");
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"C:\\Missing\\drv.log");
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get());
  ASSERT_NE(pdev, nullptr);
  SURFOBJ so = Surface(pdev);
  WCHAR doc[] = u"no log";
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  ASSERT_TRUE(DrvStartPage(&so));
  ASSERT_TRUE(DrvSendPage(&so));
  ASSERT_TRUE(DrvEndDoc(&so, 0));
  auto lines = TakeLines();
  EXPECT_GE(HookLines(lines).size(), 6u);
  EXPECT_EQ(CountLines(lines, "Drv: create C:\\Missing\\drv.log file failed!\n"), 1);

  // Once the file can be written it gets the lines; a later failure is reported again.
  CreateDirectoryW(u"C:\\Missing", nullptr);
  ASSERT_TRUE(DrvStartDoc(&so, doc, 1));
  EXPECT_EQ(ReadHostFile(u"C:\\Missing\\drv.log"), "====Core==== Leaving DrvStartDoc\r\n");
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"C:\\Gone\\drv.log");
  ASSERT_TRUE(DrvEndDoc(&so, 0));
  lines = TakeLines();
  EXPECT_EQ(CountLines(lines, "Drv: create C:\\Gone\\drv.log file failed!\n"), 1);
}

TEST_F(Hooks, DefaultDebugLogLiesInTheTemporaryFolder) {
  WCHAR temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::u16string defaultLog = std::u16string(temp) + u"RC8800DRV.LOG";
  CreateDirectoryW(temp, nullptr);

  // An empty DbgFile asks for no log file at all.
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGMODE, u"1");
  SetCfg(CFG_SECTION_DRV, CFG_KEY_DBGFILE, u"");
  DrvDisableDriver();
  EXPECT_FALSE(FileExists(defaultLog.c_str()));
  auto lines = TakeLines();
  for (const std::string& l : lines) EXPECT_EQ(l.find("file failed"), std::string::npos) << l;

  // Without the key the log goes to the user's temporary folder.
  WritePrivateProfileStringW(CFG_SECTION_DRV, CFG_KEY_DBGFILE, nullptr, kCfgPath);
  DrvDisableDriver();
  EXPECT_EQ(ReadHostFile(defaultLog.c_str()),
            "====Core==== Entering DrvDisableDriver\r\n====Core==== Leaving DrvDisableDriver\r\n");
}

// ---- answers that come from the printer --------------------------------------------------------

class PrinterHooks : public DriverTest {
 protected:
  PrinterHooks() : DriverTest(true) {}

  void SetUp() override {
    DriverTest::SetUp();
    WCHAR name[] = u"Tavrel RC8800 Series";
    ASSERT_TRUE(OpenPrinterW(name, &printer_, nullptr));
  }
  void TearDown() override {
    DriverTest::TearDown();
    if (printer_) ClosePrinter(printer_);
  }

  void SetHalftoneInfo(const void* data, DWORD size) {
    WCHAR value[] = u"CurDevHTInfo";
    ASSERT_EQ(SetPrinterDataW(printer_, value, REG_BINARY, static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  HANDLE printer_ = nullptr;
};

TEST_F(PrinterHooks, BlockKnowsItsPrinter) {
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get(), nullptr, nullptr, printer_);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(std::string(pdev->job.szPortName), "USB001");
  EXPECT_EQ(std::string(pdev->job.szDriverName), "Tavrel RC8800 Series");
  // A printer that cannot be read leaves both names empty.
  PDEV* unknown = Enable(record.get(), nullptr, nullptr, reinterpret_cast<HANDLE>(0x7777));
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->job.szPortName[0], 0);
  EXPECT_EQ(unknown->job.szDriverName[0], 0);
  EXPECT_EQ(unknown->job.szPrinterName[0], 0);
}

// A printer named otherwise than its driver: the job record carries the printer's own name (the
// name its calibration is kept under) beside the driver's.
TEST_F(PrinterHooks, JobRecordCarriesThePrintersName) {
  std::u16string name = u"Office colour laser \u00e9tage 2", port = u"USB001", driver = u"Tavrel RC8800 Series",
                 processor = u"winprint";
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = name.data();
  pi.pPortName = port.data();
  pi.pDriverName = driver.data();
  pi.pPrintProcessor = processor.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE renamed = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(renamed, nullptr) << GetLastError();
  auto record = MakeRecord();
  PDEV* pdev = Enable(record.get(), nullptr, nullptr, renamed);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(std::u16string(pdev->job.szPrinterName), name);
  EXPECT_EQ(std::string(pdev->job.szDriverName), "Tavrel RC8800 Series");
  JobInfoBlock block;
  DLCMF_FillJobInfo(&block, pdev);
  WCHAR carried[260];
  memcpy(carried, reinterpret_cast<const BYTE*>(&block) + offsetof(JobInfoBlock, szPrinterName), sizeof carried);
  EXPECT_EQ(std::u16string(carried), name);
  EXPECT_EQ(std::string(block.szDriverName), "Tavrel RC8800 Series");
  ClosePrinter(renamed);
}

TEST_F(PrinterHooks, HalftoneDescriptionFromThePrinterData) {
  DEVHTINFO ht{};
  ht.HTFlags = 0;
  ht.HTPatternSize = HT_PATSIZE_4x4_M;
  ht.DevPelsDPI = 300;
  ht.ColorInfo.Red = {6400, 3300, 2100};
  auto record = MakeRecord();
  record->oem.ScaleRadio = 50;  // the device pixel size scales with the page
  struct Case {
    const char* name;
    DWORD size;
    ULONG patternSize;
    ULONG pattern;
    ULONG redX;
    ULONG pelsDpi;
  } cases[] = {
      {"a whole description", sizeof(DEVHTINFO), HT_PATSIZE_4x4_M, HT_PATSIZE_4x4_M, 6400, 150},
      {"a pattern size beyond the table", sizeof(DEVHTINFO), 20, HT_PATSIZE_8x8_M, 6400, 150},
      {"a short description is not taken", sizeof(DEVHTINFO) - 1, HT_PATSIZE_4x4_M, HT_PATSIZE_8x8_M, 6380, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ht.HTPatternSize = c.patternSize;
    SetHalftoneInfo(&ht, c.size);
    GDIINFO gi{};
    PDEV* pdev = Enable(record.get(), &gi, nullptr, printer_);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(gi.ulHTPatternSize, c.pattern);
    EXPECT_EQ(static_cast<ULONG>(gi.ciDevice.Red.x), c.redX);
    EXPECT_EQ(gi.ulDevicePelsDPI, c.pelsDpi);
    Disable(pdev);
  }
}

}  // namespace
