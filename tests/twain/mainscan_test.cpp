// The scan window's scans against the simulated scanner: the window object driven directly (no
// window on the screen, as for a scan without one) for the feeder query, the parameters the
// scanner is sent, the feeder's status at the start, the driver's notifications and the repeated
// test scan; and the data source module itself scanning for the scanning application.
#include <gtest/gtest.h>
#include <stisvc.h>
#include <winplat/clock.h>
#include <winplat/testuser.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "basicsetting.h"
#include "capability.h"
#include "language_library.h"
#include "lld.h"
#include "mainuidlg.h"
#include "pictures.h"
#include "scanprogress.h"
#include "scanxfer.h"
#include "simscanner.h"
#include "twain_session.h"
#include "twain_test_util.h"
#include "twainds.h"

namespace {

namespace tu = winplat::testuser;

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

class WindowScan : public twaintest::LanguageLibraryTest {
 protected:
  void SetUp() override {
    LanguageLibraryTest::SetUp();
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
    LanguageLibraryTest::TearDown();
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
  // The English library's templates and texts for the boxes; the scanner library is still found
  // beside the module.
  void UseEnglishTexts() {
    const HINSTANCE module = g_hInstance;
    UseLibrary(twaintest::kEnglishLibrary);
    g_hInstance = module;
  }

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

// The first page end of a feeder scan wakes nobody: the transfer that asked for the page reads
// it. Each later one tells the thread waiting for the next page.
TEST_F(WindowScan, TheFirstPageEndOfAFeederScanWakesNoWaitingThread) {
  StageStack(3);
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 2, gnNoUIBottom = 2;
  window_.m_StNewUIParameter.basicsetting.iSource = 1;
  ASSERT_EQ(window_.Scan_(), 1);
  IScanWindow* seam = &window_;
  ASSERT_EQ(CMainUIDialog::myScanCallBack(seam, 2), 0);
  HANDLE event = g_devStateEvent.load();
  ASSERT_NE(event, nullptr);
  WaitForSingleObject(event, 0);  // an earlier scan's notice, if any, is not this one's
  SetManualDuplexState(1);
  const int scanned = g_nScannedPages.load();
  EXPECT_EQ(CMainUIDialog::myScanCallBack(seam, 3), 0);
  EXPECT_EQ(g_nScannedPages.load(), scanned + 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetManualDuplexState(), 1);
  EXPECT_EQ(CMainUIDialog::myScanCallBack(seam, 3), 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(GetManualDuplexState(), 2);
  window_.SetBusy(FALSE);
}

// The scan window whose manual two-sided box comes up at the moment the scanner's end of the scan
// looks for it to close it: too late to be closed by that, so it must see the end itself.
class BoxComingUpAtTheClose : public CMainUIDialog {
 public:
  HWND ManualDuplexDialog() override {
    if (!cameUp_) {
      cameUp_ = true;
      // Nobody answers the box: one left waiting is ended after a second.
      tu::ScriptRun nobody(tu::Script{}, 1000);
      answer = GetManualDuplexDlg().DoModal();
    }
    return CMainUIDialog::ManualDuplexDialog();
  }
  INT_PTR answer = 0;

 private:
  bool cameUp_ = false;
};

// The scanner ends a manual two-sided scan (with its last page, or with no further page) while
// the box asking to turn the stack is coming up: the box closes at once.
TEST_F(WindowScan, AManualDuplexBoxComingUpAsTheScanEndsClosesAtOnce) {
  UseEnglishTexts();
  for (int code : {9, 11}) {
    SCOPED_TRACE(code);
    BoxComingUpAtTheClose window;
    SetManualDuplexState(5);  // the scanner waits for the stack
    EXPECT_EQ(CMainUIDialog::myScanCallBack(static_cast<IScanWindow*>(&window), code), 0);
    EXPECT_EQ(window.answer, IDOK);
    EXPECT_EQ(GetManualDuplexState(), code == 9 ? 7 : 8);
  }
}

// A scanner that cannot be opened at Scan: its error box names the open's failure (a scanner
// that is not there; one busy, as the USB scanner is while another program holds it; else one
// that cannot be reached), nothing is handed over, the scanner is left closed and, without a
// window, the application is asked to close the source.
TEST_F(WindowScan, AnOpenFailureAtScanHandsNothingOver) {
  UseEnglishTexts();
  gnNoUIScanSize = 0;
  gnNoUILeft = 0, gnNoUITop = 0, gnNoUIRight = 2, gnNoUIBottom = 2;
  window_.UpdateNoUIScanParam(8, 150, 0, 0);
  const struct {
    int fault;       // a library code the open answers
    bool heldByUsb;  // else the USB scanner, its still-image lock held by another program
    UINT text;
  } cases[] = {{simscanner::kNoDevice, false, 1104},
               {simscanner::kBusy, false, IDS_DEVMON_BUSY},
               {0, true, IDS_DEVMON_BUSY},
               {simscanner::kIoError, false, IDS_CONNECT_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldByUsb ? 0 : c.fault);
    simscanner::SetFault(u"OpenFails", c.fault);
    window_.m_StNewUIParameter.iPortType = c.heldByUsb ? 0 : 2;
    std::unique_ptr<stisvc::DeviceLock> other;
    if (c.heldByUsb) {
      other = std::make_unique<stisvc::DeviceLock>(u"\\\\.\\Usbscan0");
      ASSERT_TRUE(other->held());
    }
    engine_.closeRequests = 0;
    tu::ScriptRun person(tu::Script()
                             .wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
                             .expect_text(IDC_ERROR_TEXT, LoadStringById(c.text))
                             .click(IDOK),
                         2000);
    window_.OnBnClickedScan();
    EXPECT_TRUE(person.finished());
    EXPECT_TRUE(person.errors().empty()) << person.errors().front();
    EXPECT_EQ(window_.m_nLastScanResult, -1);
    EXPECT_TRUE(window_.m_bScanError);
    EXPECT_EQ(engine_.xferReady, 0);
    EXPECT_EQ(engine_.closeRequests, 1);
    EXPECT_FALSE(g_LLD.IsOpen());
    EXPECT_TRUE(g_b_devmon_close);
    EXPECT_FALSE(window_.m_bBusy);
  }
  // The next Scan finds the window idle and scans.
  simscanner::SetFault(u"OpenFails", 0);
  window_.m_StNewUIParameter.iPortType = 2;
  window_.OnBnClickedScan();
  EXPECT_EQ(window_.m_nLastScanResult, 1);
  EXPECT_EQ(engine_.xferReady, 1);
}

// An error that ends a scan marks it failed whoever reports it: the core's transfers and the scan
// thread alike. The scan thread's box is not shown on that thread (whose modal loop nobody would
// answer) but by the window's thread once the scan thread has ended.
TEST_F(WindowScan, ErrorsThatEndAScanMarkItFailedAndTheScanThreadsShowOnTheWindowsThread) {
  UseEnglishTexts();
  const auto answered = [](const std::u16string& text) {
    return tu::Script()
        .wait_for(tu::Query(u"#32770", LoadStringById(IDS_ERROR)))
        .expect_text(IDC_ERROR_TEXT, text)
        .click(IDOK);
  };
  // A jam reported by a transfer.
  {
    tu::ScriptRun person(answered(LoadStringById(1152)), 2000);
    ShowDevMonError(&window_, 6, -78);
    EXPECT_TRUE(person.finished());
    EXPECT_TRUE(person.errors().empty()) << person.errors().front();
  }
  EXPECT_TRUE(window_.ScanError());
  // Refused parameters and a page store that cannot be made, from the scan thread.
  struct Case {
    std::function<void()> report;
    UINT text;
  } cases[] = {
      {[this] { window_.ShowDevMonError(2, -78); }, 1152},
      {[this] { window_.ShowError(IDS_NO_MEMORY); }, IDS_NO_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    window_.m_bScanError = FALSE;
    tu::ScriptRun nobody(tu::Script{}, 300);
    std::thread scanThread(c.report);
    scanThread.join();
    EXPECT_TRUE(window_.ScanError());
    EXPECT_TRUE(nobody.errors().empty()) << nobody.errors().front();
    tu::ScriptRun person(answered(LoadStringById(c.text)), 2000);
    window_.ShowDeferredErrors();
    EXPECT_TRUE(person.finished());
    EXPECT_TRUE(person.errors().empty()) << person.errors().front();
  }
  // Each box shows once.
  tu::ScriptRun nothing(tu::Script{}, 300);
  window_.ShowDeferredErrors();
  EXPECT_TRUE(nothing.errors().empty()) << nothing.errors().front();
}

// Every status the scanner driver can report has its text in each language: an error box never
// shows empty.
TEST_F(WindowScan, EveryDriverStatusHasItsErrorTextInEachLanguage) {
  std::vector<DevMonStatus> statuses = {-1, -2, -100};
  for (int code = 0; code < 32; ++code) statuses.push_back(DevMon_MapStatus(code));
  for (int cause = 0; cause <= 50; ++cause) statuses.push_back(DevMon_MapCancelCause(cause));
  for (const twaintest::StagedLanguage& l : twaintest::kStagedLanguages)
    for (int operation : {0, 1, 2, 6})
      for (DevMonStatus status : statuses)
        EXPECT_FALSE(twaintest::LibraryText(l.library, GetDevMonErrorStringId(operation, status)).empty())
            << l.code << ": operation " << operation << ", status " << status;
}

// A merge series whose next page cannot be scanned shows the merge dialog again; a person who
// ends the series there gets a new file name for the next scan, the dialog's count starts again
// and the application is told.
TEST_F(WindowScan, AFailedMergePageAndTheSeriesEndedThereTellTheApplication) {
  g_bAppMode = TRUE;
  g_bHasMergeScan = 1;
  window_.m_bWithoutUI = FALSE;
  window_.m_pMergeScan = std::make_unique<CDlg_MergeScan>();
  window_.m_pMergeScan->m_nPageCount = 2;
  window_.m_pImgSaveSets = std::make_unique<CDlg_ImgSaveSets>(nullptr, &window_.m_StNewUIParameter);
  ImgSaveSettings& s = window_.m_pImgSaveSets->m_ImgSaveSettings;
  CreateDirectoryW(u"C:\\scans", nullptr);
  lstrcpyW(s.szSavePath, u"C:\\scans");
  lstrcpyW(s.szFileName, u"page");
  lstrcpyW(s.szFileType, u"pdf");
  s.bMergeScan = 1;
  window_.m_pImgSaveSets->m_bFileNameReady = TRUE;
  window_.m_bMergeScanNextPage = TRUE;
  window_.m_ullMergeBytes = 5000000000ull;
  window_.m_nWidth = 100;
  simscanner::SetFault(u"OpenFails", simscanner::kNoDevice);
  // Whatever dialog shows is ended as a person's Done would.
  tu::ScriptRun person(tu::Script{}, 300);
  window_.OnBnClickedScan();
  EXPECT_EQ(window_.m_nLastScanResult, -1);
  EXPECT_EQ(engine_.xferReady, 0);
  EXPECT_EQ(engine_.mergeEnds, 1);
  EXPECT_FALSE(window_.m_bMergeScanNextPage);
  EXPECT_EQ(window_.m_pMergeScan->m_nPageCount, 0);
  EXPECT_EQ(window_.m_ullMergeBytes, 0u);
  EXPECT_NE(std::u16string(s.szFileName), u"page");
  g_bHasMergeScan = 0;
  g_bAppMode = FALSE;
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
    // The still-image service runs as staged: it hands the device over to the scan.
    EXPECT_TRUE(stisvc::attach_scanner(0, 0x1A2B, 0x0001));
    simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  }
};

using twaintest::ReadRecordedParameters;
using twaintest::RecordedParameters;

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

// A frame the glass cannot take never reaches the scan: one turned inside out, empty, or wholly
// right of or below the glass (8.5 x 11.69 inches) is refused and the windowless scan keeps the
// frame before it; edges off the glass are moved onto it and the application's layout then holds
// the frame used. The page described and handed over is that frame scanned, never of no or
// negative size, nor a strip of the glass nobody asked for. The layout's frame of no size asks for
// none.
TEST(TwainModuleScans, AFrameIsScannedAsTheGlassTakesItOrNotAtAll) {
  RealSource staged;
  struct Case {
    float frame[4];  // left, top, right, bottom in inches
    TW_UINT16 rc;
    int area[4];       // what the scanner is asked for, in 1/1200 inch: on the pixel grid of 150 dpi
    float used[4] = {};  // the frame the layout then holds, when fitted
  } const cases[] = {
      {{0, 0, 8.27f, -8}, TWRC_FAILURE, {0, 0, 2400, 1200}},
      {{3, 3, -1, -1}, TWRC_FAILURE, {0, 0, 2400, 1200}},
      {{0, 0, 0, 0}, TWRC_SUCCESS, {0, 0, 2400, 1200}},
      {{9, 1, 10, 2}, TWRC_FAILURE, {0, 0, 2400, 1200}},
      {{1, 15, 2, 16}, TWRC_FAILURE, {0, 0, 2400, 1200}},
      {{1, 12, 2, 13}, TWRC_FAILURE, {0, 0, 2400, 1200}},
      {{-5, -5, 3, 3}, TWRC_CHECKSTATUS, {0, 0, 3600, 3600}, {0, 0, 3, 3}},
      // (11.69 inches are 1,753.5 pixels: 1,754.)
      {{7.5f, 11, 9.5f, 13}, TWRC_CHECKSTATUS, {9000, 13200, 10200, 14032}, {7.5f, 11, 8.5f, 11.69f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame[0] << ", " << c.frame[1] << ", " << c.frame[2] << ", " << c.frame[3]);
    twaintest::App app;
    ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
    EXPECT_EQ(twaintest::SetFrame(app, 0, 0, 2, 1).first, TWRC_SUCCESS);
    TW_IMAGELAYOUT layout = {};
    layout.Frame = {twaintest::Fix(c.frame[0]), twaintest::Fix(c.frame[1]), twaintest::Fix(c.frame[2]),
                    twaintest::Fix(c.frame[3])};
    EXPECT_EQ(app.Ds(DAT_IMAGELAYOUT, MSG_SET, &layout, DG_IMAGE), c.rc);
    EXPECT_EQ(app.Status(), c.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS);
    // A fitted frame comes back as the area scanned.
    const TW_FIX32 edges[4] = {layout.Frame.Left, layout.Frame.Top, layout.Frame.Right, layout.Frame.Bottom};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(edges[i].Whole + edges[i].Frac / 65536.0, c.rc == TWRC_CHECKSTATUS ? c.used[i] : c.frame[i], 0.001)
          << i;
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
    TW_IMAGEINFO info = {};
    ASSERT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    const int width = (c.area[2] - c.area[0]) * 150 / 1200, height = (c.area[3] - c.area[1]) * 150 / 1200;
    ASSERT_EQ(info.ImageWidth, width);
    ASSERT_EQ(info.ImageLength, height);
    TW_MEMREF handle = nullptr;
    ASSERT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE), TWRC_XFERDONE);
    BITMAPINFOHEADER header = {};
    std::memcpy(&header, GlobalLock(static_cast<HGLOBAL>(handle)), sizeof header);
    GlobalUnlock(static_cast<HGLOBAL>(handle));
    GlobalFree(static_cast<HGLOBAL>(handle));
    EXPECT_EQ(header.biWidth, width);
    EXPECT_EQ(header.biHeight, height);
    int p[9] = {};
    ASSERT_TRUE(ReadRecordedParameters(p)) << RecordedParameters();
    EXPECT_EQ(std::vector<int>(p + 3, p + 7), std::vector<int>(c.area, c.area + 4));
    TW_PENDINGXFERS pending = {};
    EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}

}  // namespace

namespace {

// The scan window of the module: the dialog that holds the Scan button.
HWND FindScanWindow() {
  for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr))
    if (GetDlgItem(h, 20006)) return h;
  return nullptr;
}

// A control of the window or of one of its pages.
HWND FindInWindow(HWND top, int id) {
  if (HWND direct = GetDlgItem(top, id)) return direct;
  for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (HWND inner = FindInWindow(child, id)) return inner;
  return nullptr;
}

// A person presses Scan in the window: the application gets the page of the window's settings (at
// start the default: colour at the third resolution of the list, 300 dpi, the default size of
// the glass), exactly the pixels of the area the scanner was asked for.
TEST(TwainModuleScans, ScanFromTheWindowHandsThePageOfItsSettings) {
  RealSource staged;
  twaintest::App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  ASSERT_EQ(app.Enable(true), TWRC_SUCCESS);
  const HWND window = FindScanWindow();
  ASSERT_NE(window, nullptr);
  tu::pump();
  // The click runs the messages it causes, the source's MSG_XFERREADY among them.
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  TW_MEMREF handle = nullptr;
  ASSERT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE), TWRC_XFERDONE);
  ASSERT_NE(handle, nullptr);
  BITMAPINFOHEADER header = {};
  std::memcpy(&header, GlobalLock(static_cast<HGLOBAL>(handle)), sizeof header);
  GlobalUnlock(static_cast<HGLOBAL>(handle));
  GlobalFree(static_cast<HGLOBAL>(handle));
  // dpi, dpi, mode, left, top, right, bottom, threshold, source
  int p[9] = {};
  ASSERT_TRUE(ReadRecordedParameters(p)) << RecordedParameters();
  EXPECT_EQ(p[0], 300);
  EXPECT_EQ(p[2], 2);
  EXPECT_EQ(p[8], 0);
  EXPECT_GT(header.biWidth, 2000);
  EXPECT_EQ(header.biWidth, (p[5] - p[3]) * 300 / 1200);
  EXPECT_EQ(header.biHeight, (p[6] - p[4]) * 300 / 1200);
  EXPECT_EQ(header.biBitCount, 24);
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// A text of the English library, which the module shows on this machine.
std::u16string English(UINT id) { return twaintest::LibraryText(twaintest::kEnglishLibrary, id); }

// The module's window enabled for an application of this thread; null when it did not open.
HWND EnableWithWindow(twaintest::App& app) {
  EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
  EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
  EXPECT_EQ(app.Enable(true), TWRC_SUCCESS);
  tu::pump();
  return FindScanWindow();
}

// A native transfer taken while a person does what the script says; its code and picture.
TW_UINT16 NativeTransfer(twaintest::App& app, tu::Script person, HGLOBAL* picture) {
  TW_MEMREF handle = nullptr;
  tu::ScriptRun run(std::move(person), 2000);
  const TW_UINT16 rc = app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE);
  EXPECT_TRUE(run.finished());
  EXPECT_TRUE(run.errors().empty()) << run.errors().front();
  *picture = static_cast<HGLOBAL>(handle);
  return rc;
}

// The page of the scan handed over: transferred whole, and the batch ended.
void TakeThePage(twaintest::App& app) {
  HGLOBAL picture = nullptr;
  EXPECT_EQ(NativeTransfer(app, tu::Script{}, &picture), TWRC_XFERDONE);
  EXPECT_NE(picture, nullptr);
  if (picture) GlobalFree(picture);
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
}

// The application ends the cancelled transfer, as every application does: Count 0, the batch
// over. With the fault cleared, Scan in the window hands a page over again; the source then
// disables.
void ScanAgainWithout(twaintest::App& app, HWND window, const char16_t* fault) {
  TW_PENDINGXFERS pending = {0xFFFF, 0};
  EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
  app.Events();
  EXPECT_TRUE(IsWindowVisible(window) && IsWindowEnabled(window));
  simscanner::SetFault(fault, 0);
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  TakeThePage(app);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// A person presses Scan, then Cancel in the progress dialog while the scanner has not delivered
// a row: the application's transfer ends with TWRC_CANCEL and no picture, no error box shows, and
// the next Scan hands a page over.
TEST(TwainModuleScans, CancelInTheProgressDialogGivesTheApplicationCancel) {
  RealSource staged;
  twaintest::App app;
  const HWND window = EnableWithWindow(app);
  ASSERT_NE(window, nullptr);
  simscanner::SetFault(u"HoldRead", 1);
  // The click runs the messages it causes, the source's MSG_XFERREADY among them.
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  // The person clicks Cancel once the progress shows: a timer of this thread, which the
  // dialog's own loop runs.
  static std::u16string progress;
  progress = English(IDS_PROGRESS_CAPTION);
  static int cancels;
  cancels = 0;
  const UINT_PTR person = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = tu::find(tu::Query(u"#32770", progress));
    if (dialog && tu::click(GetDlgItem(dialog, IDCANCEL))) {
      ++cancels;
      KillTimer(nullptr, timer);
    }
  });
  ASSERT_NE(person, 0u);
  HGLOBAL picture = nullptr;
  EXPECT_EQ(NativeTransfer(app, tu::Script{}, &picture), TWRC_CANCEL);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(cancels, 1);
  ScanAgainWithout(app, window, u"HoldRead");
}

// The scanner refuses the parameters the scan thread sends: the box with the refusal's text is
// shown by the application's thread (a person answers it there), the transfer ends with
// TWRC_CANCEL and no picture, and the window stays for the next Scan, which scans.
TEST(TwainModuleScans, AScanThreadsErrorIsShownByTheWindowsThread) {
  RealSource staged;
  twaintest::App app;
  const HWND window = EnableWithWindow(app);
  ASSERT_NE(window, nullptr);
  simscanner::SetFault(u"ParametersFail", simscanner::kFailed);
  // The click runs the messages it causes, the source's MSG_XFERREADY among them.
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  HGLOBAL picture = nullptr;
  EXPECT_EQ(NativeTransfer(app,
                           tu::Script()
                               .wait_for(tu::Query(u"#32770", English(IDS_ERROR)))
                               .expect_text(IDC_ERROR_TEXT, English(1103))
                               .click(IDOK),
                           &picture),
            TWRC_CANCEL);
  EXPECT_EQ(picture, nullptr);
  ScanAgainWithout(app, window, u"ParametersFail");
}

// A windowless scan whose scanner does not open answers MSG_ENABLEDS itself: with the indicators
// on, the source shows its error box and answers TWRC_FAILURE with TWCC_OPERATIONERROR (the user
// was told); with CAP_INDICATORS FALSE it shows no box at all (nobody would answer it) and answers
// TWCC_BUMMER. Either way the source stays in state 4, holds no mutex, sends no close request and
// scans at the next enable.
TEST(TwainModuleScans, AWindowlessOpenFailureAnswersTheEnableAndLeavesTheSourceInState4) {
  RealSource staged;
  twaintest::App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  TW_USERINTERFACE off = {};
  TwStore(reinterpret_cast<BYTE*>(&off) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(app.window()));
  simscanner::SetFault(u"OpenFails", simscanner::kNoDevice);
  {
    tu::ScriptRun person(tu::Script()
                             .wait_for(tu::Query(u"#32770", English(IDS_ERROR)))
                             .expect_text(IDC_ERROR_TEXT, English(1104))
                             .click(IDOK),
                         2000);
    EXPECT_EQ(app.Try(DAT_USERINTERFACE, MSG_ENABLEDS, &off), (twaintest::Codes{TWRC_FAILURE, TWCC_OPERATIONERROR}));
    EXPECT_TRUE(person.finished());
    EXPECT_TRUE(person.errors().empty()) << person.errors().front();
  }
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{});
  EXPECT_FALSE(twaintest::MutexExists());
  EXPECT_EQ(app.Try(DAT_USERINTERFACE, MSG_DISABLEDS, &off), (twaintest::Codes{TWRC_FAILURE, TWCC_SEQERROR}));
  {
    // Nobody is there: a box that waited would end this script with an error.
    ASSERT_EQ(twaintest::SetOne16(app, CAP_INDICATORS, TWTY_BOOL, FALSE).first, TWRC_SUCCESS);
    tu::ScriptRun nobody(tu::Script{}, 0);
    EXPECT_EQ(app.Try(DAT_USERINTERFACE, MSG_ENABLEDS, &off), (twaintest::Codes{TWRC_FAILURE, TWCC_BUMMER}));
    EXPECT_TRUE(nobody.errors().empty()) << nobody.errors().front();
  }
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{});
  EXPECT_FALSE(twaintest::MutexExists());
  simscanner::SetFault(u"OpenFails", 0);
  tu::ScriptRun nobody(tu::Script{}, 300);
  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  TakeThePage(app);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_TRUE(nobody.errors().empty()) << nobody.errors().front();
}

// Without the window the scan's progress dialog shows while the indicators are on; with
// CAP_INDICATORS FALSE the pass runs with it hidden, and a jam that ends the transfer shows no box
// (nobody would answer one: a box that waited would end the person's empty script with an error):
// the transfer fails with TWCC_BUMMER (nobody was told; with the indicators on, the box shows and
// the condition is TWCC_OPERATIONERROR) and MSG_ENDXFER ends the batch. Nor does the feeder's
// refusal of 1,200 dpi show a box.
TEST(TwainModuleScans, WithoutIndicatorsAWindowlessScanShowsNoProgressOrErrorBox) {
  RealSource staged;
  twaintest::App app;
  ASSERT_EQ(app.OpenManager(), TWRC_SUCCESS);
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  ASSERT_EQ(twaintest::SetFix(app, ICAP_XRESOLUTION, 75).first, TWRC_SUCCESS);
  ASSERT_EQ(twaintest::SetFix(app, ICAP_YRESOLUTION, 75).first, TWRC_SUCCESS);
  static std::u16string progress;
  progress = English(IDS_PROGRESS_CAPTION);
  static int shown;
  simscanner::SetFault(u"SlowRows", 1);
  for (bool indicators : {true, false}) {
    SCOPED_TRACE(indicators);
    ASSERT_EQ(twaintest::SetOne16(app, CAP_INDICATORS, TWTY_BOOL, indicators).first, TWRC_SUCCESS);
    shown = 0;
    // Looks for the dialog on this thread's timer, which the dialog's own loop runs.
    const UINT_PTR spy = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
      const HWND dialog = tu::find(tu::Query(u"#32770", progress));
      if (dialog && IsWindowVisible(dialog)) ++shown;
    });
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TakeThePage(app);
    KillTimer(nullptr, spy);
    EXPECT_EQ(shown > 0, indicators);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    app.Events();  // the close request at the end of the batch
  }
  simscanner::SetFault(u"SlowRows", 0);
  // A jam: with the indicators on, a person answers its box and the user was told. The box is
  // modal to the application's window, which it disables until it is answered.
  for (bool indicators : {true, false}) {
    SCOPED_TRACE(indicators);
    ASSERT_EQ(twaintest::SetOne16(app, CAP_INDICATORS, TWTY_BOOL, indicators).first, TWRC_SUCCESS);
    simscanner::SetFault(u"JamAtPage", 1);
    ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
    const HWND appWindow = app.window();
    const tu::Script person = indicators ? tu::Script()
                                               .wait_for(tu::Query(u"#32770", English(IDS_ERROR)))
                                               .expect_text(IDC_ERROR_TEXT, English(IDS_DEVMON_JAM))
                                               .then("the box is modal to the application's window",
                                                     [appWindow](HWND box) {
                                                       return GetWindow(box, GW_OWNER) == appWindow &&
                                                              !IsWindowEnabled(appWindow);
                                                     })
                                               .click(IDOK)
                                         : tu::Script{};
    HGLOBAL picture = nullptr;
    EXPECT_EQ(NativeTransfer(app, person, &picture), TWRC_FAILURE);
    EXPECT_EQ(app.Status(), indicators ? TWCC_OPERATIONERROR : TWCC_BUMMER);
    EXPECT_EQ(picture, nullptr);
    EXPECT_TRUE(IsWindowEnabled(appWindow));
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    app.Events();
  }
  simscanner::SetFault(u"JamAtPage", 0);
  CreateDirectoryW(u"C:\\stack", nullptr);
  twaintest::WriteMachineFile(u"C:\\stack\\side0.png", twaintest::PictureFile(true, 8, 8, 1, std::vector<BYTE>(64, 200)));
  simscanner::StageFeeder(u"C:\\stack", 150);
  ASSERT_EQ(twaintest::SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
  ASSERT_EQ(twaintest::SetFix(app, ICAP_XRESOLUTION, 1200).first, TWRC_SUCCESS);
  ASSERT_EQ(twaintest::SetFix(app, ICAP_YRESOLUTION, 1200).first, TWRC_SUCCESS);
  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS) << app.Status();
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
  HGLOBAL picture = nullptr;
  EXPECT_EQ(NativeTransfer(app, tu::Script{}, &picture), TWRC_FAILURE);
  EXPECT_EQ(app.Status(), TWCC_BADVALUE);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// Alt with the interface language's Scan letter starts a scan from the window and from its
// basic page (the key goes through the application's loop to the window's keyboard hook); the
// letter is the language's: S in English and French.
TEST(TwainModuleScans, AltWithTheLanguagesScanLetterScansFromTheWindowAndItsPage) {
  struct Case {
    const char16_t* language;
    BYTE scanKey;
  } cases[] = {{u"English", 'S'}, {u"French", 'S'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(c.scanKey));
    RealSource staged;
    WCHAR registry[MAX_PATH] = {};
    GetPrivateProfileStringW(u"TWAIN", u"Registry", u"", registry, MAX_PATH, twaintest::kModelIni);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, registry, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.language),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(c.language) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    twaintest::App app;
    const HWND window = EnableWithWindow(app);
    ASSERT_NE(window, nullptr);
    // The Scan button of the window, and the resolution box of the basic page.
    for (HWND focus : {GetDlgItem(window, 20006), FindInWindow(window, IDC_BASIC_RESOLUTION)}) {
      ASSERT_NE(focus, nullptr);
      ASSERT_NE(focus, window);
      PostMessageW(focus, WM_SYSKEYDOWN, c.scanKey, 0x20000001);
      PostMessageW(focus, WM_SYSKEYUP, c.scanKey, static_cast<LPARAM>(0xE0000001u));
      EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{MSG_XFERREADY});
      TakeThePage(app);
      app.Events();
    }
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
}


// The window's timers run on the platform's clock: time moved on, then the timers' messages.
void LetTimeRun(DWORD ms) {
  winplat::use_virtual_clock();
  winplat::advance_clock(ms);
  tu::pump();
  winplat::use_real_clock();
}

// The module's window enabled for Photoshop run from the given path.
struct PhotoshopWindow {
  explicit PhotoshopWindow(const char16_t* path) : host(path) { window = EnableWithWindow(app); }
  twaintest::HostProgram host;
  RealSource staged;
  twaintest::App app;
  HWND window = nullptr;
};

// Photoshop asks for the pixel flavour before it transfers: the window is marked to end the scan
// and ask to close the source at its next activation. The transfer that follows clears the mark,
// so the window brought to the front at the end of the transfer, and by the user after it, stays
// open for the next scan.
TEST(TwainModuleScans, AGoodTransferClearsPhotoshopsCloseOnTheNextActivation) {
  PhotoshopWindow ps(u"C:\\Program Files\\Adobe\\Photoshop CS4\\Photoshop.exe");
  twaintest::App& app = ps.app;
  const HWND window = ps.window;
  ASSERT_NE(window, nullptr);
  TW_CAPABILITY cap = {ICAP_PIXELFLAVOR, TWON_ONEVALUE, nullptr};
  ASSERT_EQ(app.Ds(DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
  GlobalFree(static_cast<HGLOBAL>(TwLoad<TW_HANDLE>(reinterpret_cast<BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer))));
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  TakeThePage(app);
  EXPECT_EQ(GetActiveWindow(), window);
  SetActiveWindow(app.window());
  SetActiveWindow(window);
  LetTimeRun(1500);
  EXPECT_EQ(app.Events(), std::vector<TW_UINT16>{});
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// Photoshop CS2 gets its window back on top at the end of each transfer, once: top-most, then
// after 100 ms no longer.
TEST(TwainModuleScans, PhotoshopCs2GetsTheWindowToTheFrontAtTheEndOfATransfer) {
  PhotoshopWindow ps(u"C:\\Program Files\\Adobe\\Photoshop CS2\\Photoshop.exe");
  twaintest::App& app = ps.app;
  const HWND window = ps.window;
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(tu::click(GetDlgItem(window, 20006)));
  LetTimeRun(200);  // the window's own top-most moment at its start has passed
  ASSERT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  TakeThePage(app);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  LetTimeRun(150);
  EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

}  // namespace
