// The scan window's scans against the simulated scanner: the window object driven directly (no
// window on the screen, as for a scan without one) for the feeder query, the parameters the
// scanner is sent, the feeder's status at the start, the driver's notifications and the repeated
// test scan; and the data source module itself scanning for the scanning application.
#include <gtest/gtest.h>
#include <stisvc.h>

#include <filesystem>
#include <string>

#include "basicsetting.h"
#include "capability.h"
#include "lld.h"
#include "mainuidlg.h"
#include "pictures.h"
#include "scanxfer.h"
#include "simscanner.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twainds.h"

namespace {

// The engine as the window reaches it: what it was told.
class RecordingEngine : public CDsProxy {
 public:
  void NotifyClose(int) override {}
  void NotifyXferReady() override { ++xferReady; }
  void NotifyCloseDSReq() override { ++closeRequests; }
  void NotifyMergeScanErrorEnd() override { ++mergeEnds; }
  TW_UINT16 GetState() override { return state; }
  void SetState(TW_UINT16 s) override { state = s; }
  int xferReady = 0, closeRequests = 0, mergeEnds = 0;
  TW_UINT16 state = 500;
};

class WindowScan : public twaintest::StagedModelTest {
 protected:
  void SetUp() override {
    StagedModelTest::SetUp();
    ResetCapStores();
    ResetPaperSizeLists();
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    window_.m_pEngine = &engine_;
    window_.m_bWithoutUI = TRUE;
    // The network scanner of the simulator.
    NewUIParameter& p = window_.m_StNewUIParameter;
    p.iPortType = 2;
    std::strcpy(p.szManualAddress, "10.0.0.5");
    p.basicsetting.iColorMode = 1;
    gbCancel = 0;
  }
  void TearDown() override {
    g_LLD.UnloadLLD();
    g_b_devmon_close = TRUE;
    gbCancel = 0;
    ResetCapStores();
    ResetPaperSizeLists();
    StagedModelTest::TearDown();
  }
  static void StageStack(int sheets) {
    CreateDirectoryW(u"C:\\stack", nullptr);
    for (int i = 0; i < sheets; ++i) {
      const std::u16string name = u"C:\\stack\\side" + simscanner::Number(i) + u".png";
      twaintest::WriteMachineFile(name.c_str(), twaintest::PictureFile(true, 8, 8, 1, std::vector<BYTE>(64, 200)));
    }
    simscanner::StageFeeder(u"C:\\stack", 150);
  }
  static std::string Recorded(const char16_t* key) {
    WCHAR text[256] = {};
    GetPrivateProfileStringW(u"Record", key, u"", text, 256, simscanner::kStateFile);
    std::string out;
    for (const WCHAR* c = text; *c; ++c) out += static_cast<char>(*c);
    return out;
  }
  static int Count(const char16_t* key) { return simscanner::GetInt(u"Record", key); }

  RecordingEngine engine_;
  CMainUIDialog window_;
};

TEST_F(WindowScan, TheFeederQueryAsksTheScannerAndAnswersNoWhenItCannotBeReached) {
  StageStack(1);
  EXPECT_TRUE(window_.QueryFeederLoaded());
  EXPECT_EQ(Count(u"Opens"), 1);
  EXPECT_EQ(Count(u"Closes"), 1);
  EXPECT_FALSE(g_LLD.IsLoaded());  // loaded for the query only
  simscanner::SetFault(u"FeederEmpty", 1);
  EXPECT_FALSE(window_.QueryFeederLoaded());
  simscanner::SetFault(u"FeederEmpty", 0);
  // A library that loads but a scanner that does not answer: no paper, whatever the library.
  simscanner::SetFault(u"OpenFails", simscanner::kNoDevice);
  EXPECT_FALSE(window_.QueryFeederLoaded());
  ASSERT_TRUE(g_LLD.LoadLLD());
  EXPECT_FALSE(window_.QueryFeederLoaded());
  EXPECT_TRUE(g_LLD.IsLoaded());  // the window's library stays
}

// An application asking CAP_FEEDERLOADED between two pages of a feeder batch: the batch's
// scanner answers and stays open, and the library stays loaded, so the batch goes on.
TEST_F(WindowScan, TheFeederQueryDuringABatchLeavesTheBatchsScannerOpen) {
  StageStack(2);
  window_.m_ScanPage.source = 1;
  ASSERT_EQ(window_.OpenDevice(), 0);
  const int opens = Count(u"Opens");
  EXPECT_TRUE(window_.QueryFeederLoaded());
  EXPECT_TRUE(g_LLD.IsOpen());
  EXPECT_TRUE(g_LLD.IsLoaded());
  EXPECT_FALSE(g_b_devmon_close);
  EXPECT_EQ(Count(u"Opens"), opens);
  EXPECT_EQ(Count(u"Closes"), 0);
  // The batch's scanner still takes its parameters.
  EXPECT_EQ(g_LLD.DevMon_SetScanParameter(150, 150, 1, 0, 0, 1200, 1200, 128, 1), 0);
}

// Without a window the scanner is asked for the application's area at its resolution, and a
// brightness of the application goes to the master channel in tenths.
TEST_F(WindowScan, AWindowlessScansParametersAreTheApplicationsValues) {
  gnNoUIScanSize = 0;
  gnNoUILeft = 1, gnNoUITop = 0.5f, gnNoUIRight = 9, gnNoUIBottom = 3.5f;
  gnNoUIBrightness = 57;
  window_.UpdateNoUIScanParam(8, 300, 0, 0);
  window_.m_StNewUIParameter.advancedsetting.iContrast[0] = 20;
  window_.m_StNewUIParameter.advancedsetting.iHalftone = 1;
  window_.m_ScanPage.source = 0;
  ASSERT_EQ(window_.OpenDevice(), 0);
  ASSERT_EQ(window_.SetScanParam(1), 0);
  const int dpi = window_.GetResolution();
  // Letter-size glass: the frame's right edge at 8.5 inches.
  EXPECT_EQ(Recorded(u"Parameters"), std::to_string(dpi) + "," + std::to_string(dpi) + ",1,1200,600,10200,4200," +
                                         std::to_string(GetDefaultThreshold()) + ",0");
  EXPECT_EQ(window_.m_nWidth, 9000 * dpi / 1200);
  EXPECT_EQ(window_.m_nHeight, 3600 * dpi / 1200);
  EXPECT_EQ(window_.Page(), nullptr);  // no scan set up yet
  // Halftoning sends no threshold.
  EXPECT_EQ(Recorded(u"Adjustments"),
            "5,0,0,0;20,0,0,0;0,0,0,0;" + std::to_string(GetDefaultGamma()) + ";-1;0;0");
  // With CAP_SKIP_SCAN_ADJUST the adjustments are not sent.
  simscanner::Set(u"Record", u"Adjustments", u"");
  g_bSkipScanAdjust = TRUE;
  ASSERT_EQ(window_.SetScanParam(0), 0);
  EXPECT_EQ(Recorded(u"Adjustments"), "");
  gnNoUIBrightness = 0;
}

// With a window the area holds exactly the pixels the scan was sized for.
TEST_F(WindowScan, AWindowsAreaHoldsThePixelsOfThePage) {
  window_.m_bWithoutUI = FALSE;
  window_.m_nWidth = 777;
  window_.m_nHeight = 1001;
  ASSERT_EQ(window_.OpenDevice(), 0);
  ASSERT_EQ(window_.SetScanParam(1), 0);
  int pixels = 0, lines = 0;
  ASSERT_EQ(g_LLD.DevMon_GetScanParameter(&pixels, &lines), 0);
  EXPECT_EQ(pixels, 777);
  EXPECT_EQ(lines, 1001);
}

// A feeder without paper (status -83) scans from the glass; the record keeps the glass.
TEST_F(WindowScan, AFeederStatusOfMinus83ScansFromTheGlass) {
  simscanner::SetFault(u"ADFStatus", 23);  // the library's code of status -83
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 2, gnNoUIBottom = 2;
  window_.UpdateNoUIScanParam(8, 150, 0, 1);
  EXPECT_EQ(window_.m_StNewUIParameter.basicsetting.iSource, 1);
  EXPECT_EQ(window_.Scan_(), 1);
  EXPECT_EQ(engine_.xferReady, 1);
  EXPECT_EQ(window_.m_StNewUIParameter.basicsetting.iSource, 0);
  ASSERT_NE(window_.Page(), nullptr);
  EXPECT_EQ(window_.Page()->source, 0);
  EXPECT_EQ(Recorded(u"Parameters").substr(Recorded(u"Parameters").rfind(',') + 1), "0");
}

TEST_F(WindowScan, TheTurnedStacksSidesComeTurnedBackAndTheStackIsAnnounced) {
  EXPECT_EQ(CMainUIDialog::myScanCallBack(nullptr, 3), -1);
  EXPECT_EQ(CMainUIDialog::FlatbedScanCallBack(nullptr, 3), -1);
  StageStack(2);
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 2, gnNoUIBottom = 2;
  BasicSetting& b = window_.m_StNewUIParameter.basicsetting;
  b.iSource = 1;
  for (int rotate : {0, 1, 2, 3}) {
    SCOPED_TRACE(rotate);
    window_.m_StNewUIParameter.advancedsetting.iRotate = rotate;
    ASSERT_EQ(window_.Scan_(), 1);
    window_.SetBusy(FALSE);
    IScanWindow* seam = &window_;
    EXPECT_EQ(CMainUIDialog::myScanCallBack(seam, 2), 0);
    EXPECT_EQ(CMainUIDialog::myScanCallBack(seam, 8), 0);
    EXPECT_EQ(window_.Page()->rotate, 3 - rotate);
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\manual_duplex");
    EXPECT_NE(event, nullptr);
    if (event) CloseHandle(event);
    // The next scan's start forgets it.
    EXPECT_EQ(CMainUIDialog::myScanCallBack(seam, 2), 0);
    event = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\manual_duplex");
    EXPECT_EQ(event, nullptr);
    if (event) CloseHandle(event);
  }
  EXPECT_EQ(window_.m_StNewUIParameter.advancedsetting.iRotate, 3);
}

// A scanner that cannot be opened at Scan: nothing is handed over, the scanner is left closed
// and, without a window, the application is asked to close the source.
TEST_F(WindowScan, AnOpenFailureAtScanHandsNothingOver) {
  simscanner::SetFault(u"OpenFails", simscanner::kNoDevice);
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 2, gnNoUIBottom = 2;
  window_.UpdateNoUIScanParam(8, 150, 0, 0);
  window_.OnBnClickedScan();
  EXPECT_EQ(window_.m_nLastScanResult, -1);
  EXPECT_TRUE(window_.m_bScanError);
  EXPECT_EQ(engine_.xferReady, 0);
  EXPECT_EQ(engine_.closeRequests, 1);
  EXPECT_FALSE(g_LLD.IsOpen());
  EXPECT_TRUE(g_b_devmon_close);
  EXPECT_FALSE(window_.m_bBusy);
  // The next Scan finds the window idle and scans.
  simscanner::SetFault(u"OpenFails", 0);
  window_.OnBnClickedScan();
  EXPECT_EQ(window_.m_nLastScanResult, 1);
  EXPECT_EQ(engine_.xferReady, 1);
}

// The repeated test scan of APP mode: its passes each hand a scan over with settings drawn within
// the lists the page offers (a draw past a short list would scan at no resolution of the model),
// and it stops at the pass the user cancels.
class SelfTestEngine : public RecordingEngine {
 public:
  void NotifyXferReady() override {
    RecordingEngine::NotifyXferReady();
    const BasicSetting& b = window->m_StNewUIParameter.basicsetting;
    int dpis[kResolutionTableSize] = {};
    const int resolutions = BuildResolutionList(b.iSource, b.iColorMode, b.iScanSize, false, dpis);
    drawsWithin = drawsWithin && b.iColorMode >= 0 && b.iColorMode <= 2 && b.iScanSize >= 0 &&
                  b.iScanSize < GetMaxSanSizeNum(b.iSource) && b.iResolution >= 0 && b.iResolution < resolutions;
    // The application takes the page at once; the user cancels in the pass asked.
    window->SetBusy(FALSE);
    if (xferReady == cancelInPass) gbCancel = 1;
  }
  CMainUIDialog* window = nullptr;
  int cancelInPass = 0;
  bool drawsWithin = true;
};

TEST_F(WindowScan, TheSelfTestRunsItsPassesWithinTheListsAndStopsOnCancel) {
  g_bAppMode = TRUE;
  for (const auto& [key, value] : {std::pair<const char16_t*, const char16_t*>{u"Testing Enable", u"TRUE"},
                                   {u"Color Random", u"TRUE"}, {u"Resolution Random", u"TRUE"},
                                   {u"Paper Random", u"TRUE"}, {u"Testing Count", u"10"}, {u"Testing Seconds", u"0"}})
    ASSERT_TRUE(WritePrivateProfileStringW(u"Self Testing", key, value, u"C:\\Windows\\VL7700.ini"));
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 1, gnNoUIBottom = 1;
  // Both sides through the feeder: a resolution list of three entries on this model.
  StageStack(2);
  window_.m_StNewUIParameter.basicsetting.iSource = 2;
  int dpis[kResolutionTableSize] = {};
  ASSERT_LT(BuildResolutionList(2, 2, 0, false, dpis), 5);
  for (int cancelIn : {0, 2}) {
    SCOPED_TRACE(cancelIn);
    SelfTestEngine engine;
    engine.window = &window_;
    engine.cancelInPass = cancelIn;
    window_.m_pEngine = &engine;
    window_.OnBnClickedScan();
    EXPECT_EQ(engine.xferReady, cancelIn ? cancelIn : 10);
    EXPECT_TRUE(engine.drawsWithin);
  }
  window_.m_pEngine = &engine_;
}

}  // namespace

// ---- the data source module itself, driven by the scanning application in its own process ------

namespace {

// The staged machine with the data source module as it ships and the scanner attached by USB.
class RealSource : public twaintest::StagedSource {
 public:
  RealSource() {
    std::filesystem::copy_file(FIXTURE_MODULE_DS, root().host("Windows/twain_32/VL7700/VL7700TW.ds"),
                               std::filesystem::copy_options::overwrite_existing);
    // The still-image service stopped: it holds no device the source would find busy.
    EXPECT_TRUE(stisvc::install(false));
    EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  }
};

std::string RecordedParameters() {
  WCHAR text[256] = {};
  GetPrivateProfileStringW(u"Record", u"Parameters", u"", text, 256, simscanner::kStateFile);
  std::string out;
  for (const WCHAR* c = text; *c; ++c) out += static_cast<char>(*c);
  return out;
}

// Without a window the module scans the application's frame at its resolution and pixel type:
// the scanner is asked for exactly that area and the application gets its pixels.
TEST(TwainModuleScans, AWindowlessScanIsTheApplicationsFrameAtItsResolutionAndType) {
  RealSource staged;
  struct Case {
    const char16_t* options;
    const char* parameters;  // dpi, dpi, mode, area in 1/1200 inch (threshold left out), source
    const char* page;
  } cases[] = {
      {u"--pixeltype 1 --resolution 300 --units 0 --frame 1,1,3,4", "300,300,1,1200,1200,3600,4800,", "page 1: 600 x 900, 8 bits"},
      {u"--pixeltype 2 --resolution 150 --units 0 --frame 0,0.5,2,1.5", "150,150,2,0,600,2400,1800,", "page 1: 300 x 150, 24 bits"},
      {u"--pixeltype 0 --resolution 600 --units 0 --frame 0,0,1,1", "600,600,0,0,0,1200,1200,", "page 1: 600 x 600, 1 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parameters);
    EXPECT_EQ(twaintest::RunScanApp(staged, "real", std::u16string(c.options) + u" --size 0"), 0u);
    const std::string log = twaintest::ReadLog(staged, "real");
    EXPECT_NE(log.find(c.page), std::string::npos) << log;
    const std::string recorded = RecordedParameters();
    EXPECT_EQ(recorded.substr(0, std::string(c.parameters).size()), c.parameters) << recorded;
    EXPECT_EQ(recorded.substr(recorded.rfind(',')), ",0");
  }
}

}  // namespace
