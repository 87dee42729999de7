// The worker's network queries against the simulated network printer on 127.0.0.2.
#include <simnetprinter.h>
#include <simprinter.h>
#include <winplat/clock.h>
#include <winplat/root.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "multilancom.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

// The tests repeat this address as UTF-16 literals, so a change here must be made in them too.
constexpr const char* kAddress = "127.0.0.2";

// Runs the worker's query methods directly on the test's thread or on one it starts. The simulated
// printer and the tests share state through port_: status and faults written under it are what the
// printer answers with.
class NetQuery : public StatusTest {
 protected:
  NetQuery() : StatusTest(true) {}
  void SetUp() override {
    StatusTest::SetUp();
    ps_.state = 3;
    ps_.remain = {1, 2, 3, 4};
    ps_.job_owner = u"erin";
    ps_.device_name = "RC8800-NET";
    // The bytes run from 255 down to 5 and start over at i = 251, a period that no power-of-two
    // block size lines up with, so a lost or swapped block shows in the comparison.
    for (size_t i = 0; i < ps_.trc_data.size(); ++i) ps_.trc_data[i] = static_cast<BYTE>(255 - i % 251);
    ASSERT_TRUE(simprinter::write_printer_status(ps_, port_));
    ASSERT_TRUE(printer_.start());
    // The queries go through this library handle, so it must be set before a test calls them.
    worker_.m_hComLib = LoadComLib();
    ASSERT_NE(worker_.m_hComLib, nullptr);
  }
  void TearDown() override { printer_.stop(); }

  simprinter::PrinterStatus ps_;
  const std::u16string port_ = simnetprinter::model_port(kAddress);
  simnetprinter::NetPrinter printer_{kAddress};
  winplat::VirtualClock clock_;
  CThreadQueryStatus worker_;
};

TEST_F(NetQuery, StatusStaticAndCalibration) {
  _ITEMDATA item = Item(u"127.0.0.2");
  DynamicStatusBlock block;
  // Starts at a value other than 1, so the 1 expected below must come from the call.
  int ok = -1;
  ASSERT_TRUE(worker_.GetNetDynamicStatus(u"127.0.0.2", &item, &block, &ok));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(item.wStatus, 240);
  EXPECT_EQ(item.wValueCode, 131);
  EXPECT_EQ(item.byRemain[2], 3);
  EXPECT_EQ(Key(keys::kJobOwner), u"erin") << "UTF-16 owner";

  StaticInfoBlock st{};
  MultiLanCom::GetNetStaticStatus(worker_.m_hComLib, &st, u"127.0.0.2");
  // The name is compared by its ten characters, so the check does not depend on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.byDeviceName), 10), "RC8800-NET");

  BYTE trc[kTrcDataSize];
  worker_.GetNetColorCollect(&item, trc, FALSE, u"RC8800-NET.bin");
  // The collected data is checked in the file, not in trc; map_path gives the host's path for the
  // Windows one.
  std::ifstream f(winplat::map_path(std::u16string(g_szStatusFolder) + u"\\RC8800-NET.bin").host, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), std::string(ps_.trc_data.begin(), ps_.trc_data.end()));
}

TEST_F(NetQuery, HostNamesAndFaults) {
  CreateDirectoryW(u"C:\\Windows\\System32\\drivers\\etc", nullptr);
  HANDLE h = CreateFileW(u"C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const char hosts[] = "127.0.0.2 netprinter\n";
  DWORD done = 0;
  // The size leaves out the literal's closing null, which is no part of a hosts file.
  WriteFile(h, hosts, sizeof hosts - 1, &done, nullptr);
  CloseHandle(h);

  _ITEMDATA item = Item(u"netprinter");
  DynamicStatusBlock block;
  int ok = -1;
  EXPECT_TRUE(worker_.GetNetDynamicStatus(u"netprinter", &item, &block, &ok)) << "a host name is resolved first";

  struct Case {
    const char* name;
    simprinter::DeviceFault fault;
    DWORD delay;
    bool answers;
  };
  // The two late cases lie either side of the 8000 ms time-out. The one that answers follows two
  // failures, so it also shows that the worker still works after them.
  const Case cases[] = {
      {"silent", simprinter::DeviceFault::kSilent, 0, false},
      {"late beyond the time-out", simprinter::DeviceFault::kLate, 9000, false},
      {"late within the time-out", simprinter::DeviceFault::kLate, 2000, true},
      {"short reply", simprinter::DeviceFault::kShort, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(simprinter::set_device_fault(c.fault, c.delay, port_));
    const uint64_t before = winplat::clock_ticks_ms();
    // Set anew each round: an answer must turn it into 1, a failure must leave the 5.
    ok = 5;
    EXPECT_EQ(worker_.GetNetDynamicStatus(u"127.0.0.2", &item, &block, &ok), c.answers);
    EXPECT_EQ(ok, c.answers ? 1 : 5) << "a failed query leaves the flag";
    if (c.fault == simprinter::DeviceFault::kSilent) {
      EXPECT_GE(winplat::clock_ticks_ms() - before, 8000u);
    }
  }
}

// A printer that stalls costs the call its time-out, no more: one that sends the first bytes of
// its reply and goes silent, and one that listens but takes no connection (its queue of waiting
// connections is full), so that the monitor's pass goes on to the other printers after it.
// (Bounded: should the call hang, stopping the printer ends its connection under it.)
TEST_F(NetQuery, AStalledPrinterCostsTheTimeOutOnly) {
  struct Case {
    const char* name;
    std::function<bool()> stall;
  };
  const Case cases[] = {
      {"a part reply, then silence",
       [&] { return simprinter::set_device_fault(simprinter::DeviceFault::kStalled, 0, port_); }},
      {"no connection taken", [&] { return printer_.stop_accepting(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.stall());
    _ITEMDATA item = Item(u"127.0.0.2");
    DynamicStatusBlock block;
    // answered and after are plain variables; they are read only after join(), so only this flag
    // needs to be atomic.
    std::atomic<bool> done{false};
    bool answered = true;
    const uint64_t before = winplat::clock_ticks_ms();
    uint64_t after = 0;
    std::thread query([&] {
      int ok = 5;
      answered = worker_.GetNetDynamicStatus(u"127.0.0.2", &item, &block, &ok);
      after = winplat::clock_ticks_ms();
      done = true;
    });
    // Up to 600 sleeps of 100 ms, a minute of real time, while the time-out itself is measured on
    // the virtual clock.
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken before stop(), which would let a hung call finish and set done after all.
    const bool inTime = done;
    if (!inTime) printer_.stop();
    query.join();
    // Asserted only after join(), since leaving the test with a joinable thread would end the
    // whole program.
    ASSERT_TRUE(inTime) << "the call was still blocked after a minute";
    EXPECT_FALSE(answered);
    EXPECT_GE(after - before, 8000u);
    // The 100 ms margin leaves no room for a second wait, such as one time-out for connecting and
    // another for reading.
    EXPECT_LE(after - before, 8100u) << "the call outlasted its time-out";
  }
}

// The device information of a network printer: its firmware version, asked at its address; "--"
// where no printer answers.
TEST_F(NetQuery, DeviceInformationOfANetworkPrinter) {
  ps_.version = {3, 1, 4, 15};
  // Written after the printer was started; the reply must carry the new version all the same.
  ASSERT_TRUE(simprinter::write_printer_status(ps_, port_));
  EXPECT_EQ(DeviceInfoText(u"Firmware: ", 2, u"127.0.0.2"), u"Firmware: 3.1.4.15");
  EXPECT_EQ(DeviceInfoText(u"Firmware: ", 2, u"127.0.0.3"), u"Firmware: --");
  // With 0 even the label is left out, although a printer answers at this address.
  EXPECT_EQ(DeviceInfoText(u"Firmware: ", 0, u"127.0.0.2"), u"");
}

TEST_F(NetQuery, NoPrinterOnTheAddress) {
  _ITEMDATA item = Item(u"127.0.0.3");
  DynamicStatusBlock block;
  int ok = 5;
  EXPECT_FALSE(worker_.GetNetDynamicStatus(u"127.0.0.3", &item, &block, &ok));
  EXPECT_EQ(ok, 5);
}

}  // namespace
