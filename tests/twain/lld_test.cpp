// The scanner-driver wrapper: its mapping tables and error texts, a missing library, and the
// wrapper over the simulated scanner's library.
#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>
#include <winplat/clock.h>

#include <atomic>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image.h"
#include "lld.h"
#include "pictures.h"
#include "simscanner.h"
#include "stisvc.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;
using twaintest::PictureFile;
using twaintest::WriteMachineFile;

TEST(LLDMapping, LibraryCodesToStatusesAndTexts) {
  // Library code -> status -> string id of the scan-and-transfer text (operation 6).
  struct Case {
    int code;
    DevMonStatus status;
    UINT scanText;
  };
  const Case cases[] = {
      {0, 0, 1103},      {1, -1, 1103},     {2, 200, 1197},    {3, -21, 1104},    {4, -4, 1101},
      {5, 0, 1103},      {6, -7, 1140},     {7, -73, 1139},    {8, -72, 1143},    {9, -12, 1103},
      {10, -1, 1103},    {11, -1, 1103},    {12, -210, 1101},  {13, -74, 1103},   {14, -9, 1103},
      {15, -75, 1221},   {16, -76, 1149},   {17, -77, 1151},   {18, -78, 1152},   {19, -79, 1153},
      {20, -80, 1155},   {21, -81, 1160},   {22, -82, 1162},   {23, -83, 1103},   {24, -1, 1103},
      {25, -1, 1103},    {26, -84, 1105},   {27, -88, 1103},   {28, -89, 1208},   {29, -85, 1103},
      {30, -86, 1197},   {31, -87, 1196},   {32, -1, 1103},    {-5, -1, 1103},    {1000, -1, 1103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DevMon_MapStatus(c.code), c.status);
    EXPECT_EQ(GetDevMonErrorStringId(6, c.status), c.scanText);
  }
  EXPECT_EQ(GetDevMonErrorStringId(6, -100), 1105u);
}

TEST(LLDMapping, CancelCausesAndOtherOperationsTexts) {
  const std::pair<int, DevMonStatus> causes[] = {{0, 0},   {2, 200}, {28, -89}, {29, -86}, {30, -87}, {31, -1},
                                                 {36, -75}, {37, -1}, {38, -2},  {46, -1},  {47, -87}, {49, -89},
                                                 {50, -1},  {51, -1}, {-1, -1}};
  for (const auto& [cause, status] : causes) EXPECT_EQ(DevMon_MapCancelCause(cause), status) << cause;

  struct Text {
    int operation;
    DevMonStatus status;
    UINT id;
  };
  const Text texts[] = {{0, -21, 1104}, {0, -7, 1140},  {0, -1, 1101},  {0, -4, 1101},  {1, -89, 1208}, {1, -73, 1139}, {1, -72, 1143},
                        {1, -21, 1104}, {1, -7, 1140},  {1, -78, 1103}, {2, -78, 1152}, {2, -73, 1103},
                        {10, -21, 1103}, {13, -85, 1103}, {21, -85, 1186}, {21, -1, 1185}, {99, 200, 1103}};
  for (const Text& t : texts) EXPECT_EQ(GetDevMonErrorStringId(t.operation, t.status), t.id) << t.operation << " " << t.status;
}

class LLDWithoutLibrary : public CoreTest {};

TEST_F(LLDWithoutLibrary, EveryCallAnswersWithoutCallingThroughNull) {
  CLLDTavrel lld;
  EXPECT_EQ(lld.LoadLLD(), 0);
  int a = 0, b = 0;
  BYTE row[8];
  EXPECT_EQ(lld.DevMon_Open("\\\\.\\Usbscan0"), -1);
  EXPECT_EQ(lld.DevMon_Close(), -1);
  EXPECT_EQ(lld.DevMon_SetScanParameter(300, 300, 2, 0, 0, 1200, 1200, 128, 0), -1);
  EXPECT_EQ(lld.DevMon_GetScanParameter(&a, &b), -1);
  EXPECT_EQ(lld.DevMon_StartScan(), -1);
  EXPECT_EQ(lld.DevMon_ReadScanData(row, 8, &a), -1);
  EXPECT_EQ(lld.DevMon_StopScan(), -1);
  EXPECT_EQ(lld.DevMon_CancelScan(), -1);
  EXPECT_EQ(lld.DevMon_GetCurScanLineNum(&a, &b), -1);
  EXPECT_EQ(lld.DevMon_GetCurTransferSize(&a, &b), -1);
  EXPECT_EQ(lld.DevMon_GetLLDError(), -1);
  EXPECT_EQ(lld.DevMon_BroadcastMFP(&a, nullptr), -1);
  EXPECT_EQ(lld.DevMon_DetectNetMFP(row, "public"), -1);
  EXPECT_EQ(lld.DevMon_CheckConnect(1, 0), -1);
  EXPECT_EQ(lld.DevMon_SetCallBackFun(nullptr, nullptr), -1);
  EXPECT_EQ(lld.DevMon_GetADFStatus(), -73);
  EXPECT_EQ(lld.DevMon_GetADFStatus_N(2), -73);
  EXPECT_EQ(lld.DevMon_IsDocumentInFeeder(), 0);
  EXPECT_EQ(lld.DevMon_GetCancelCause(), 0);
  EXPECT_EQ(lld.DevMon_LocateMFP("10.0.0.1", "public"), 0);
}

// Libraries that lack some exports, placed as the library of the model fixture (prefix "MX").
class LLDPartialLibrary : public CoreTest {
 protected:
  void Use(const char* library) {
    twaintest::WriteModel(twaintest::Model("plain"));
    const std::string folder = root_.host("Windows/twain_32/ModelX");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(library, folder + "/MXlld.dll", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(lld_.LoadLLD(), 1);
  }
  CLLDTavrel lld_;
};

TEST_F(LLDPartialLibrary, ALibraryLackingASetterOfTheOpenOpensNothing) {
  Use(FIXTURE_LLD_NOSETTER);
  EXPECT_EQ(lld_.DevMon_Open("10.0.0.5"), -1);
  EXPECT_FALSE(lld_.IsOpen());
}

TEST_F(LLDPartialLibrary, WithADeviceOpenTheMissingExportsAnswerWithoutBeingCalled) {
  Use(FIXTURE_LLD_NOSCAN);
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  int a = 0, b = 0;
  EXPECT_EQ(lld_.DevMon_GetScanParameter(&a, &b), 0);
  EXPECT_EQ(a * 100 + b, 1020);
  BYTE row[8];
  EXPECT_EQ(lld_.DevMon_StartScan(), -1);
  EXPECT_EQ(lld_.DevMon_ReadScanData(row, 8, &a), -1);
  EXPECT_EQ(lld_.DevMon_StopScan(), -1);
  EXPECT_EQ(lld_.DevMon_CancelScan(), -1);
  EXPECT_EQ(lld_.DevMon_GetCurScanLineNum(&a, &b), -1);
  EXPECT_EQ(lld_.DevMon_GetCurTransferSize(&a, &b), -1);
  EXPECT_EQ(lld_.DevMon_GetLLDError(), -1);
  EXPECT_EQ(lld_.DevMon_GetCancelCause(), -1);
  EXPECT_EQ(lld_.DevMon_SetCallBackFun(nullptr, nullptr), -1);
  EXPECT_EQ(lld_.DevMon_SetScanParameterAdj(&a, &a, &a, 0, 0, 0, 0), -1);
  // A library that cannot tell has no paper in its feeder.
  EXPECT_EQ(lld_.DevMon_GetADFStatus(), -73);
  EXPECT_EQ(lld_.DevMon_GetADFStatus_N(2), -73);
  EXPECT_EQ(lld_.DevMon_IsDocumentInFeeder(), 0);
  EXPECT_EQ(lld_.DevMon_IsDocumentInFeeder_N(2), 0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
}

// The wrapper over the staged library of the model "VL7700".
class LLDSimulated : public CoreTest {
 protected:
  LLDSimulated() : CoreTest(true) {}
  void SetUp() override {
    CoreTest::SetUp();
    winplat::set_program_path(u"C:\\Windows\\twain_32\\VL7700\\VL7700TW.ds");
    simscanner::StageNetworkScanners({u"10.0.0.5", u"10.0.0.6", u"10.0.0.7"});
    ASSERT_EQ(lld_.LoadLLD(), 1);
  }
  CLLDTavrel lld_;
};

TEST_F(LLDSimulated, LoadsOnceAndOpensANetworkScannerByAddress) {
  EXPECT_EQ(lld_.LoadLLD(), 1);
  EXPECT_EQ(lld_.DevMon_Open("10.0.0.9"), -21);
  EXPECT_FALSE(lld_.IsOpen());
  simscanner::SetFault(u"OpenFails", simscanner::kBusy);
  EXPECT_EQ(lld_.DevMon_Open("10.0.0.6"), -7);
  simscanner::SetFault(u"OpenFails", 0);
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.6"), 0);
  EXPECT_EQ(lld_.DevMon_SetScanParameter(300, 300, 2, 0, 0, 1200, 2400, 128, 1), 0);
  int pixels = 0, lines = 0;
  EXPECT_EQ(lld_.DevMon_GetScanParameter(&pixels, &lines), 0);
  EXPECT_EQ(pixels, 300);
  EXPECT_EQ(lines, 600);
  EXPECT_EQ(lld_.DevMon_GetCancelCause(), 0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
  EXPECT_EQ(lld_.DevMon_Close(), -1);
}

// The set-up machine's scanner on USB opens while the still-image service runs: the service hands
// it over under its lock, which the open device keeps and its close gives back. Busy while
// another program holds the lock; a port with no scanner is no device.
TEST_F(LLDSimulated, OpensTheAttachedUsbScannerWhileTheServiceRuns) {
  ASSERT_TRUE(stisvc::devices_held());
  EXPECT_EQ(lld_.DevMon_Open("\\\\.\\Usbscan5"), -21);
  ASSERT_EQ(lld_.DevMon_Open("\\\\.\\Usbscan0"), 0);
  EXPECT_TRUE(stisvc::lent_to_this_process(u"\\\\.\\Usbscan0"));
  EXPECT_FALSE(stisvc::DeviceLock(u"\\\\.\\Usbscan0").held());
  EXPECT_EQ(lld_.DevMon_Close(), 0);
  EXPECT_FALSE(stisvc::lent_to_this_process(u"\\\\.\\Usbscan0"));
  {
    stisvc::DeviceLock other(u"\\\\.\\USBSCAN0");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(lld_.DevMon_Open("\\\\.\\Usbscan0"), -7);
  }
  ASSERT_EQ(lld_.DevMon_Open("\\\\.\\Usbscan0"), 0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
  // Stopped, the service holds nothing: the device opens as before.
  ASSERT_TRUE(stisvc::install(false));
  ASSERT_EQ(lld_.DevMon_Open("\\\\.\\Usbscan0"), 0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
}

TEST_F(LLDSimulated, ASecondOpenClosesTheDeviceItReplaces) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.6"), 0);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens"), 2);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Closes"), 1);
  lld_.UnloadLLD();
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Closes"), 2);
}

// The driver's notifications; at 7 (manual duplex) the person at the scanner presses Start.
struct CallbackLog {
  std::mutex lock;
  std::vector<int> codes;
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~CallbackLog() { CloseHandle(ended); }
  static int __stdcall Record(void* context, int code) {
    CallbackLog* log = static_cast<CallbackLog*>(context);
    {
      std::lock_guard<std::mutex> hold(log->lock);
      log->codes.push_back(code);
    }
    if (code == 7) simscanner::PressStart();
    if (code == 11) SetEvent(log->ended);
    return 0;
  }
  std::vector<int> Wait() {
    EXPECT_EQ(WaitForSingleObject(ended, 10000), WAIT_OBJECT_0);
    std::lock_guard<std::mutex> hold(lock);
    return codes;
  }
};

TEST_F(LLDSimulated, AShortReadIsCountedAndTheRestOfTheRowWhite) {
  simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  // Colour at 1200 dpi from the glass's corner: pixel x of the first row is (x, 0, x).
  ASSERT_EQ(lld_.DevMon_SetScanParameter(1200, 1200, 2, 0, 0, 16, 1, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> row(16, 0x11);
  int count = -1;
  ASSERT_EQ(lld_.DevMon_ReadScanData(row.data(), 16, &count), 0);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(row, (std::vector<BYTE>{0, 0, 0, 1, 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
  simscanner::SetFault(u"ShortRead", 5);
  ASSERT_EQ(lld_.DevMon_ReadScanData(row.data(), 16, &count), 0);
  EXPECT_EQ(count, 5);
  const std::vector<BYTE> expected = {0, 5, 6, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(row, expected);
}

// Nothing on the glass: the scan is the white underside of the lid, a page like any other (the
// driver calls back its start, the page's end and the scan's end), in every mode. An area of no
// pixels reads nothing.
TEST_F(LLDSimulated, AnEmptyGlassScansTheWhiteLid) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  struct Case {
    int mode, rowBytes;
  } const cases[] = {{2, 3 * 75}, {1, 75}, {0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CallbackLog log;
    ASSERT_EQ(lld_.DevMon_SetCallBackFun(&CallbackLog::Record, &log), 0);
    // 1 x 0.5 inch at 75 dpi, 1 inch from the corner.
    ASSERT_EQ(lld_.DevMon_SetScanParameter(75, 75, c.mode, 1200, 1200, 2400, 1800, 128, 0), 0);
    ASSERT_EQ(lld_.DevMon_StartScan(), 0);
    std::vector<BYTE> page(static_cast<size_t>(c.rowBytes) * 37, 0x11);
    int count = 0;
    ASSERT_EQ(lld_.DevMon_ReadScanData(page.data(), static_cast<int>(page.size()), &count), 0);
    EXPECT_EQ(count, static_cast<int>(page.size()));
    // Black and white: 75 white pixels, the last byte's last five bits unused.
    for (size_t i = 0; i < page.size(); ++i)
      ASSERT_EQ(page[i], c.mode == 0 && i % 10 == 9 ? 0xE0 : 0xFF) << i;
    EXPECT_EQ(lld_.DevMon_ReadScanData(page.data(), 8, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.Wait(), (std::vector<int>{2, 3, 9, 11}));
  }
  CallbackLog closing;  // the close calls back
  ASSERT_EQ(lld_.DevMon_SetCallBackFun(&CallbackLog::Record, &closing), 0);
  ASSERT_EQ(lld_.DevMon_SetScanParameter(75, 75, 1, 1200, 1200, 1200, 1800, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> none(8, 0x11);
  int count = -1;
  EXPECT_EQ(lld_.DevMon_ReadScanData(none.data(), 8, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
}

TEST_F(LLDSimulated, NetworkSearchTakesNoMoreEntriesThanItsRoom) {
  int count = 0;
  ASSERT_EQ(lld_.DevMon_BroadcastMFP(&count, nullptr), 0);
  EXPECT_EQ(count, 3);
  // Room for two, one entry more of guard bytes behind.
  std::vector<char> list(3 * kMfpEntryBytes, 'x');
  count = 2;
  ASSERT_EQ(lld_.DevMon_BroadcastMFP(&count, list.data()), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(list.data(), "10.0.0.5");
  EXPECT_STREQ(list.data() + kMfpEntryBytes, "10.0.0.6");
  for (int i = 2 * kMfpEntryBytes; i < 3 * kMfpEntryBytes; ++i) ASSERT_EQ(list[i], 'x') << i;
  char request[kMfpEntryBytes + 64] = "10.0.0.7";
  EXPECT_EQ(lld_.DevMon_DetectNetMFP(request, "ignored"), 0);
  strcpy(request, "10.0.0.8");
  EXPECT_EQ(lld_.DevMon_DetectNetMFP(request, "10.0.0.7"), -21);
}

TEST_F(LLDSimulated, CancelFromAnotherThreadDuringAReadAndDuringAClose) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  simscanner::SetFault(u"HoldRead", 1);
  std::atomic<DevMonStatus> readStatus{12345};
  std::thread reader([&] {
    BYTE row[64];
    int count = 0;
    readStatus = lld_.DevMon_ReadScanData(row, sizeof row, &count);
  });
  // The read waits in the library until the cancel, which it must not block.
  while (lld_.DevMon_CancelScan() != 0) Sleep(1);
  reader.join();
  EXPECT_EQ(readStatus.load(), 200);
  EXPECT_EQ(lld_.DevMon_GetCancelCause(), 200);

  // The library calls back on its own thread while it closes; the callback cancels.
  static std::atomic<DevMonStatus> callbackCancel;
  static CLLDTavrel* wrapper;
  wrapper = &lld_;
  callbackCancel = 12345;
  ASSERT_EQ(lld_.DevMon_SetCallBackFun(
                [](void*, int) -> int {
                  callbackCancel = wrapper->DevMon_CancelScan();
                  return 0;
                },
                nullptr),
            0);
  EXPECT_EQ(lld_.DevMon_Close(), 0);
  EXPECT_EQ(callbackCancel.load(), -1);  // the device is going: nothing to cancel
  EXPECT_FALSE(lld_.IsOpen());
}

// A Cancel the user pressed once the progress box showed, before the scan thread started the
// scanner, is kept by the start: the scan ends as cancelled rather than running to its end.
TEST_F(LLDSimulated, AStartKeepsACancelAskedBeforeIt) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  gbCancel = 1;
  EXPECT_EQ(lld_.DevMon_StartScan(), 0);
  EXPECT_EQ(gbCancel.load(), 1);
  gbCancel = 0;
  EXPECT_EQ(lld_.DevMon_Close(), 0);
}

// A 4 x 3 picture at 100 dpi on the glass, as a PNM or a PNG file: red a ramp across (0, 40, 80,
// 120), green a ramp down (0, 100, 200), blue 7.
class LLDGlass : public LLDSimulated, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LLDSimulated::SetUp();
    std::vector<BYTE> rgb;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) rgb.insert(rgb.end(), {static_cast<BYTE>(40 * x), static_cast<BYTE>(100 * y), 7});
    WriteMachineFile(u"C:\\glass.pic", PictureFile(GetParam(), 4, 3, 3, rgb));
    simscanner::StageGlass(u"C:\\glass.pic", 100);
    ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  }
  // Scans the whole picture (48 x 36 in 1/1200 inch) and reads it in one go.
  std::vector<BYTE> Scan(int dpi, int mode, int threshold, int rowBytes, int rows) {
    EXPECT_EQ(lld_.DevMon_SetScanParameter(dpi, dpi, mode, 0, 0, 48, 36, threshold, 0), 0);
    int pixels = 0, lines = 0;
    EXPECT_EQ(lld_.DevMon_GetScanParameter(&pixels, &lines), 0);
    EXPECT_EQ(lines, rows);
    EXPECT_EQ(lld_.DevMon_StartScan(), 0);
    std::vector<BYTE> data(static_cast<size_t>(rowBytes) * rows);
    int count = 0;
    EXPECT_EQ(lld_.DevMon_ReadScanData(data.data(), static_cast<int>(data.size()), &count), 0);
    EXPECT_EQ(count, static_cast<int>(data.size()));
    // Then the end of the data: nothing delivered.
    std::vector<BYTE> more(8);
    EXPECT_EQ(lld_.DevMon_ReadScanData(more.data(), 8, &count), 0);
    EXPECT_EQ(count, 0);
    return data;
  }
};

TEST_P(LLDGlass, EachModeAtTheFilesResolutionIsItsPixels) {
  std::vector<BYTE> colour, grey, bw;
  for (int y = 0; y < 3; ++y) {
    BYTE bits = 0;
    for (int x = 0; x < 4; ++x) {
      const int r = 40 * x, g = 100 * y, b = 7;
      colour.insert(colour.end(), {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)});
      const int l = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
      grey.push_back(static_cast<BYTE>(l));
      if (l >= 90) bits |= static_cast<BYTE>(0x80 >> x);
    }
    bw.push_back(bits);
  }
  EXPECT_EQ(Scan(100, 2, 128, 12, 3), colour);
  EXPECT_EQ(Scan(100, 1, 128, 4, 3), grey);
  EXPECT_EQ(Scan(100, 0, 90, 1, 3), bw);
}

TEST_P(LLDGlass, AnAreaPastThePictureAtItsResolutionRepeatsItsEdgePixels) {
  // One pixel in from the top left, two pixels past the right and bottom edges: columns 1 2 3 3
  // 3 of rows 1 2 2 2.
  ASSERT_EQ(lld_.DevMon_SetScanParameter(100, 100, 2, 12, 12, 72, 60, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> data(5 * 3 * 4);
  int count = 0;
  ASSERT_EQ(lld_.DevMon_ReadScanData(data.data(), static_cast<int>(data.size()), &count), 0);
  ASSERT_EQ(count, static_cast<int>(data.size()));
  const int xs[5] = {1, 2, 3, 3, 3}, ys[4] = {1, 2, 2, 2};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      EXPECT_EQ(data[(j * 5 + i) * 3], 40 * xs[i]);
      EXPECT_EQ(data[(j * 5 + i) * 3 + 1], 100 * ys[j]);
      EXPECT_EQ(data[(j * 5 + i) * 3 + 2], 7);
    }
}

TEST_P(LLDGlass, OtherResolutionsAreBilinear) {
  // At 200 dpi each output pixel's centre lies at (i + 0.5) / 2 - 0.5 of the picture: a linear
  // ramp comes out linear (20 i - 10), held at its ends.
  const std::vector<BYTE> rows = Scan(200, 2, 128, 24, 6);
  const int red[8] = {0, 10, 30, 50, 70, 90, 110, 120};
  const int green[6] = {0, 25, 75, 125, 175, 200};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      EXPECT_EQ(rows[j * 24 + i * 3], red[i]);
      EXPECT_EQ(rows[j * 24 + i * 3 + 1], green[j]);
      EXPECT_EQ(rows[j * 24 + i * 3 + 2], 7);
    }
}

// A printed red patch as the printer screens it, at 600 dpi: red and no green everywhere, blue
// (the paper between the magenta dots) on the middle 2 x 2 pixels of every 4 x 4 cell, a mean of
// 63.75. Scanned at a lower resolution the patch keeps that mean, however the scanner's pixels
// fall on the screen; at 150 dpi each pixel covers one whole cell, so every pixel is the mean.
TEST_F(LLDSimulated, AScreenedPatchScannedAtALowerResolutionKeepsItsMeanColour) {
  constexpr int kSide = 96;
  std::vector<BYTE> rgb;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool paper = (x % 4 == 1 || x % 4 == 2) && (y % 4 == 1 || y % 4 == 2);
      rgb.insert(rgb.end(), {255, 0, static_cast<BYTE>(paper ? 255 : 0)});
    }
  WriteMachineFile(u"C:\\patch.png", PictureFile(true, kSide, kSide, 3, rgb));
  simscanner::StageGlass(u"C:\\patch.png", 600);
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  for (int dpi : {75, 100, 150, 200, 300}) {
    SCOPED_TRACE(dpi);
    const int side = kSide * dpi / 600;
    ASSERT_EQ(lld_.DevMon_SetScanParameter(dpi, dpi, 2, 0, 0, kSide * 2, kSide * 2, 128, 0), 0);
    ASSERT_EQ(lld_.DevMon_StartScan(), 0);
    std::vector<BYTE> scan(static_cast<size_t>(side) * side * 3);
    int count = 0;
    ASSERT_EQ(lld_.DevMon_ReadScanData(scan.data(), static_cast<int>(scan.size()), &count), 0);
    ASSERT_EQ(count, static_cast<int>(scan.size()));
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < scan.size(); ++i) sum[i % 3] += scan[i];
    const int pixels = side * side;
    EXPECT_NEAR(sum[0] / pixels, 255, 0.5);
    EXPECT_NEAR(sum[1] / pixels, 0, 0.5);
    EXPECT_NEAR(sum[2] / pixels, 63.75, 1.5);
    if (dpi == 150) {
      for (int i = 0; i < pixels; ++i) ASSERT_EQ(scan[i * 3 + 2], 64) << i;
    }
  }
}

TEST_P(LLDGlass, AFlatbedPageCallsBackFromTheDriversThread) {
  CallbackLog log;
  ASSERT_EQ(lld_.DevMon_SetCallBackFun(&CallbackLog::Record, &log), 0);
  Scan(100, 1, 128, 4, 3);
  ASSERT_EQ(WaitForSingleObject(log.ended, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(log.codes, (std::vector<int>{2, 3, 9, 11}));

  // Cancelled before the page is read: no page is finished.
  CallbackLog cancelled;
  ASSERT_EQ(lld_.DevMon_SetCallBackFun(&CallbackLog::Record, &cancelled), 0);
  ASSERT_EQ(lld_.DevMon_SetScanParameter(100, 100, 1, 0, 0, 48, 36, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  ASSERT_EQ(lld_.DevMon_CancelScan(), 0);
  ASSERT_EQ(WaitForSingleObject(cancelled.ended, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(cancelled.codes, (std::vector<int>{2, 11}));
  lld_.UnloadLLD();  // the close calls back: before the logs go
}

INSTANTIATE_TEST_SUITE_P(PnmAndPng, LLDGlass, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Png" : "Pnm"; });

// A page scanned through the wrapper row by row into the page store, as the scan step does, and
// read back sequentially: the pattern's grey, every row.
TEST_F(LLDSimulated, APageLandsInThePageStoreRowByRow) {
  simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  const int dpi = 300, width = 600, height = 450;  // 2 x 1.5 inches from (1200, 600)
  ASSERT_EQ(lld_.DevMon_SetScanParameter(dpi, dpi, 1, 1200, 600, 1200 + 2400, 600 + 1800, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  CImage page;
  ASSERT_EQ(page.CreateMapped(1, 8, width, height, dpi, dpi), 1);
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    LPVOID view = page.MapRows(static_cast<ULONGLONG>(y) * width, width, &row);
    ASSERT_NE(view, nullptr);
    int count = 0;
    ASSERT_EQ(lld_.DevMon_ReadScanData(row, width, &count), 0);
    ASSERT_EQ(count, width);
    page.UnmapRows(view);
  }
  page.BeginRead();
  std::vector<BYTE> all(static_cast<size_t>(width) * height);
  ULONGLONG done = 0;
  ASSERT_EQ(page.ReadMapped(all.data(), all.size(), &done), 0);
  ASSERT_EQ(done, all.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int gx = 1200 + 4 * x, gy = 600 + 4 * y;  // 1/1200 inch
      const int r = gx & 255, g = gy & 255, b = (gx + gy) & 255;
      ASSERT_EQ(all[static_cast<size_t>(y) * width + x], static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5))
          << x << ", " << y;
    }
}

// Sides in the feeder: 4 x 3 grey pictures at 100 dpi, side k all of the value 10 k, in files
// named so that name order is side order.
class LLDFeeder : public LLDSimulated {
 protected:
  void StageSides(int sides) {
    CreateDirectoryW(u"C:\\Stack", nullptr);
    for (int k = 1; k <= sides; ++k) {
      const std::u16string name = u"C:\\Stack\\side" + simscanner::Number(k) + (k % 2 ? u".png" : u".pnm");
      WriteMachineFile(name.c_str(), PictureFile(k % 2 == 1, 4, 3, 1, std::vector<BYTE>(12, static_cast<BYTE>(10 * k))));
    }
    simscanner::StageFeeder(u"C:\\Stack", 100);
  }
  void SetUp() override {
    LLDSimulated::SetUp();
    ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
    ASSERT_EQ(lld_.DevMon_SetCallBackFun(&CallbackLog::Record, &log_), 0);
  }
  void TearDown() override {
    lld_.UnloadLLD();  // the close calls back: before the log goes
    LLDSimulated::TearDown();
  }
  // Starts a scan of the whole side (grey, 100 dpi: rows of 4 bytes, 3 rows a page).
  DevMonStatus Start(int source) {
    EXPECT_EQ(lld_.DevMon_SetScanParameter(100, 100, 1, 0, 0, 48, 36, 128, source), 0);
    return lld_.DevMon_StartScan();
  }
  // Reads rows as the data source does, one row a read, until a read is not a full row or `most`
  // rows were read; returns the first byte of each full row.
  std::vector<int> ReadRows(int most, DevMonStatus* last, int* lastCount, BYTE lastRow[4]) {
    std::vector<int> firsts;
    for (int i = 0; i < most; ++i) {
      int count = -1;
      *last = lld_.DevMon_ReadScanData(lastRow, 4, &count);
      *lastCount = count;
      if (*last != 0 || count != 4) break;
      firsts.push_back(lastRow[0]);
    }
    return firsts;
  }
  CallbackLog log_;
};

TEST_F(LLDFeeder, BatchesCallBackInOrderAndDeliverTheSidesInScanOrder) {
  struct Case {
    const char* name;
    int source;
    int sides;
    std::vector<int> codes;
    std::vector<int> order;  // the sides, by number, as the pages come
  };
  const Case cases[] = {
      {"three pages", 1, 3, {2, 3, 3, 3, 9, 11}, {1, 2, 3}},
      {"both sides", 3, 4, {2, 3, 3, 3, 3, 9, 11}, {1, 2, 3, 4}},
      {"manual duplex, Start pressed", 2, 4, {2, 3, 3, 7, 8, 3, 3, 9, 11}, {1, 3, 2, 4}},
      {"automatic with paper", 4, 2, {2, 3, 3, 9, 11}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageSides(c.sides);
    {
      std::lock_guard<std::mutex> hold(log_.lock);
      log_.codes.clear();
    }
    ResetEvent(log_.ended);
    ASSERT_EQ(Start(c.source), 0);
    DevMonStatus last = 0;
    int lastCount = 0;
    BYTE row[4];
    const std::vector<int> firsts = ReadRows(100, &last, &lastCount, row);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(lastCount, 0);  // the end of the data
    std::vector<int> expected;
    for (int side : c.order) expected.insert(expected.end(), 3, 10 * side);
    EXPECT_EQ(firsts, expected);
    EXPECT_EQ(log_.Wait(), c.codes);
    for (int k = 1; k <= c.sides; ++k) DeleteFileW((u"C:\\Stack\\side" + simscanner::Number(k) + (k % 2 ? u".png" : u".pnm")).c_str());
  }
}

TEST_F(LLDFeeder, FaultSwitches) {
  struct Case {
    const char16_t* fault;
    int value;
    int fullRows;           // rows read whole before the read that is not
    DevMonStatus last;      // that read's status
    int lastCount;          // and count (0 with the end of the data)
    std::vector<int> codes;
    DevMonStatus lldError;  // DevMon_GetLLDError afterwards
  };
  const Case cases[] = {
      {u"None", 0, 9, 0, 0, {2, 3, 3, 3, 9, 11}, 0},
      {u"JamAtPage", 2, 3, -72, -1, {2, 3, 9, 11}, -72},
      {u"CancelAtLine", 4, 4, 200, -1, {2, 3, 11}, 200},
      {u"ShortLastPage", 2, 8, 0, 0, {2, 3, 3, 3, 9, 11}, 0},
  };
  StageSides(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.fault));
    simscanner::SetFault(c.fault, c.value);
    {
      std::lock_guard<std::mutex> hold(log_.lock);
      log_.codes.clear();
    }
    ResetEvent(log_.ended);
    ASSERT_EQ(Start(1), 0);
    DevMonStatus last = 0;
    int lastCount = -1;
    BYTE row[4] = {1, 2, 3, 4};
    EXPECT_EQ(ReadRows(100, &last, &lastCount, row).size(), static_cast<size_t>(c.fullRows));
    EXPECT_EQ(last, c.last);
    if (c.last == 0) {
      EXPECT_EQ(lastCount, c.lastCount);
      const BYTE white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      EXPECT_EQ(memcmp(row, white, 4), 0);  // a row past the end of the data is white
    }
    EXPECT_EQ(log_.Wait(), c.codes);
    EXPECT_EQ(lld_.DevMon_GetLLDError(), c.lldError);
    if (c.lldError == -72) {
      EXPECT_EQ(lld_.DevMon_GetADFStatus(), -72);
    }
    simscanner::SetFault(c.fault, 0);
  }
}

TEST_F(LLDFeeder, AnEmptyFeederIsReportedAndRefusesTheScan) {
  EXPECT_EQ(lld_.DevMon_GetADFStatus(), -73);
  EXPECT_EQ(lld_.DevMon_IsDocumentInFeeder(), 0);
  EXPECT_EQ(Start(1), -73);
  StageSides(1);
  EXPECT_EQ(lld_.DevMon_GetADFStatus(), 0);
  EXPECT_EQ(lld_.DevMon_IsDocumentInFeeder(), 1);
  simscanner::SetFault(u"FeederEmpty", 1);
  EXPECT_EQ(lld_.DevMon_GetADFStatus(), -73);
  EXPECT_EQ(lld_.DevMon_IsDocumentInFeeder_N(2), 0);
  EXPECT_EQ(Start(3), -73);
}

TEST_F(LLDFeeder, SlowRowsTakeThePlatformClocksTimeAndTheProgressFollowsTheReads) {
  winplat::VirtualClock clock;
  StageSides(1);
  simscanner::SetFault(u"SlowRows", 250);
  const ULONGLONG before = GetTickCount64();
  ASSERT_EQ(Start(1), 0);
  BYTE row[4];
  int count = 0;
  ASSERT_EQ(lld_.DevMon_ReadScanData(row, 4, &count), 0);
  int total = 0, done = 0;
  ASSERT_EQ(lld_.DevMon_GetCurTransferSize(&total, &done), 0);
  EXPECT_EQ(total, 12);
  EXPECT_EQ(done, 4);
  DevMonStatus last = 0;
  EXPECT_EQ(ReadRows(100, &last, &count, row).size(), 2u);
  EXPECT_EQ(log_.Wait(), (std::vector<int>{2, 3, 9, 11}));
  // Three lines of 250 ms each, on the virtual clock: no real waiting.
  EXPECT_GE(GetTickCount64() - before, 750u);
  int line = 0, state = 15;
  ASSERT_EQ(lld_.DevMon_GetCurScanLineNum(&line, &state), 0);
  EXPECT_EQ(state, 0);  // the scan has ended
}

TEST_F(LLDSimulated, PatternsOfAnySizeAndTheAdjustmentsRecordedNotApplied) {
  simscanner::Set(u"Glass", u"Pattern", u"Ramp");
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  int brightness[4] = {5, 0, 0, 0}, contrast[4] = {1, 2, 3, 4}, curve[4] = {0, 0, 0, 9};
  ASSERT_EQ(lld_.DevMon_SetScanParameterAdj(brightness, contrast, curve, 18, -1, 2, 1), 0);
  WCHAR recorded[256] = {};
  GetPrivateProfileStringW(u"Record", u"Adjustments", u"", recorded, 256, simscanner::kStateFile);
  EXPECT_EQ(std::u16string(recorded), u"5,0,0,0;1,2,3,4;0,0,0,9;18;-1;2;1");

  // Colour at 600 dpi from (1000, 2000): pixel (i, j) lies at X = 1000 + 2 i, Y = 2000 + 2 j.
  ASSERT_EQ(lld_.DevMon_SetScanParameter(600, 600, 2, 1000, 2000, 1024, 2004, 128, 0), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> rows(2 * 36);
  int count = 0;
  ASSERT_EQ(lld_.DevMon_ReadScanData(rows.data(), static_cast<int>(rows.size()), &count), 0);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 12; ++i) {
      const int x = 1000 + 2 * i, y = 2000 + 2 * j;
      const BYTE* px = &rows[j * 36 + i * 3];
      EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{x & 255, y & 255, (x + y) & 255}))
          << i << ", " << j;
    }

  // A whole A3 page at 1,200 dpi in grey: 14,031 x 19,842 pixels, from no file.
  ASSERT_EQ(lld_.DevMon_SetScanParameter(1200, 1200, 1, 0, 0, 14031, 19842, 128, 0), 0);
  int pixels = 0, lines = 0;
  ASSERT_EQ(lld_.DevMon_GetScanParameter(&pixels, &lines), 0);
  EXPECT_EQ(pixels, 14031);
  EXPECT_EQ(lines, 19842);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> row(14031);
  ASSERT_EQ(lld_.DevMon_ReadScanData(row.data(), 14031, &count), 0);
  ASSERT_EQ(count, 14031);
  for (int x : {0, 255, 14030}) {
    const int r = x & 255, g = 0, b = x & 255;
    EXPECT_EQ(row[x], static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5)) << x;
  }
  EXPECT_EQ(lld_.DevMon_Close(), 0);

  // Black and white of the checker: squares of 100 units, white where their sum is even.
  simscanner::Set(u"Glass", u"Pattern", u"Checker");
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  ASSERT_EQ(lld_.DevMon_SetScanParameter(12, 12, 0, 0, 0, 1600, 200, 128, 0), 0);  // 16 x 2 pixels
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  BYTE bw[4] = {};
  ASSERT_EQ(lld_.DevMon_ReadScanData(bw, 4, &count), 0);
  EXPECT_EQ((std::vector<int>{bw[0], bw[1], bw[2], bw[3]}), (std::vector<int>{0xAA, 0xAA, 0x55, 0x55}));
}

}  // namespace
