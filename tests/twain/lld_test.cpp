// The scanner-driver wrapper: its mapping tables and error texts, a missing library, and the
// wrapper over the simulated scanner's library.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lld.h"
#include "simscanner.h"
#include "twain_test_util.h"

namespace {

using twaintest::CoreTest;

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
  const Text texts[] = {{0, -21, 1104}, {0, -1, 1101},  {1, -89, 1208}, {1, -73, 1139}, {1, -72, 1143},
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

TEST_F(LLDSimulated, ASecondOpenClosesTheDeviceItReplaces) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.6"), 0);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens"), 2);
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Closes"), 1);
  lld_.UnloadLLD();
  EXPECT_EQ(simscanner::GetInt(u"Record", u"Closes"), 2);
}

TEST_F(LLDSimulated, AShortReadIsCountedAndTheRestOfTheRowWhite) {
  ASSERT_EQ(lld_.DevMon_Open("10.0.0.5"), 0);
  ASSERT_EQ(lld_.DevMon_StartScan(), 0);
  std::vector<BYTE> row(16, 0x11);
  int count = -1;
  ASSERT_EQ(lld_.DevMon_ReadScanData(row.data(), 16, &count), 0);
  EXPECT_EQ(count, 16);
  simscanner::SetFault(u"ShortRead", 5);
  ASSERT_EQ(lld_.DevMon_ReadScanData(row.data(), 16, &count), 0);
  EXPECT_EQ(count, 5);
  const std::vector<BYTE> expected = {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(row, expected);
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

// A 4 x 3 picture at 100 dpi on the glass: red a ramp across (0, 40, 80, 120), green a ramp down
// (0, 100, 200), blue 7.
class LLDGlass : public LLDSimulated {
 protected:
  void SetUp() override {
    LLDSimulated::SetUp();
    std::string pnm = "P6\n# glass\n4 3\n255\n";
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) pnm += {static_cast<char>(40 * x), static_cast<char>(100 * y), 7};
    HANDLE f = CreateFileW(u"C:\\glass.pnm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(f, pnm.data(), static_cast<DWORD>(pnm.size()), &done, nullptr);
    CloseHandle(f);
    simscanner::Set(u"Glass", u"File", u"C:\\glass.pnm");
    simscanner::Set(u"Glass", u"Dpi", u"100");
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

TEST_F(LLDGlass, EachModeAtTheFilesResolutionIsItsPixels) {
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

TEST_F(LLDGlass, OtherResolutionsAreBilinear) {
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
    if (code == 11) SetEvent(log->ended);
    return 0;
  }
};

TEST_F(LLDGlass, AFlatbedPageCallsBackFromTheDriversThread) {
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
}

}  // namespace

