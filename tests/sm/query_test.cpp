// The worker's device queries against the simulated USB printer through tvcomtl.dll, and the
// calibration fetch.
#include <simprinter.h>
#include <winplat/clock.h>
#include <winplat/root.h>
#include <winspool.h>

#include <fstream>
#include <sstream>

#include "multilancom.h"
#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

// The baseline device state. Tests that need another one change a copy and write it back, so the
// numbers expected below (240, 130, 258, levels 90 to 60) hang on these values.
simprinter::PrinterStatus Status() {
  simprinter::PrinterStatus ps;
  ps.state = 2;
  ps.remain = {90, 80, 70, 60};
  ps.toner_warning = {1, 0, 0, 2};
  ps.job_owner = u"carol";
  ps.owner_8bit = true;
  ps.device_name = "RC8800-0042";
  // The cast keeps the product modulo 256, so index 37 gives 259 and is stored as 3. Neighbouring
  // bytes always differ, which makes a shifted or blank block show up in a comparison.
  for (size_t i = 0; i < ps.trc_data.size(); ++i) ps.trc_data[i] = static_cast<BYTE>(i * 7);
  return ps;
}

class Query : public StatusTest {
 protected:
  Query() : StatusTest(true) {}
  void SetUp() override {
    // The base builds the status file paths first; the keys read back later need them.
    StatusTest::SetUp();
    simprinter::attach_usb_device();
    ASSERT_TRUE(simprinter::write_printer_status(Status()));
    worker_.m_nJobOwnerKind = 2;
  }
  void TearDown() override { simprinter::detach_usb_device(); }

  // One status query as the poll pass makes it: the library is loaded by the first call.
  int AskUsb(_ITEMDATA* item) {
    DynamicStatusBlock block;
    // -1 is neither answer the tests expect, so a query that leaves the result alone cannot pass
    // for 0 or 1.
    int ok = -1;
    worker_.GetUSBDynamicStatus(item, &block, &ok);
    // Only the first 0 is asked again, because the query that loads the library reports 0 itself.
    // Once loaded_ is set, a 0 goes straight back to the test as a real failure.
    if (ok == 0 && !loaded_) {
      loaded_ = true;
      worker_.GetUSBDynamicStatus(item, &block, &ok);
    }
    return ok;
  }


  // Declared before worker_, so the clock exists before the worker is built and outlives it,
  // members being destroyed in reverse order.
  winplat::VirtualClock clock_;
  CThreadQueryStatus worker_;
  bool loaded_ = false;
};

TEST_F(Query, UsbStatusAndStaticBlocks) {
  _ITEMDATA item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(item.wStatus, 240);
  EXPECT_EQ(item.wValueCode, 130);
  EXPECT_EQ(item.byRemain[0], 90);
  EXPECT_EQ(item.byRemain[3], 60);
  EXPECT_EQ(Key(keys::kJobOwner), u"carol");
  // 258 is 256 + 2: two bits set for the two non-zero toner warnings in Status().
  EXPECT_EQ(Key(keys::kTonerLow), u"258");  // cyan bit 0, black bit 1
  // The key holds the checksum as decimal text, so the expected value is formatted the same way.
  EXPECT_EQ(Key(keys::kCrC), [] {
    WCHAR t[16];
    wsprintfW(t, u"%d", static_cast<int>(simprinter::trc_checksum(Status().trc_data)));
    return std::u16string(t);
  }());
  EXPECT_EQ(worker_.m_bCrc, 1);
  EXPECT_EQ(Key(keys::kDeviceName), simprinter::usb_interface_path());

  StaticInfoBlock st{};
  // m_hComLib is usable here only because AskUsb has already made the worker load the library.
  MultiLanCom::GetUSBStaticStatus(worker_.m_hComLib, &st, u"USB001");
  WCHAR name[MAX_PATH];
  ASSERT_TRUE(TrcNameFromDevice(*reinterpret_cast<const BYTE(*)[32]>(st.byDeviceName), name));
  EXPECT_EQ(std::u16string(name), u"RC8800-0042.bin");
  EXPECT_EQ(st.byVersion[0], 1);
  EXPECT_EQ(st.byVersion[3], 1);
}

TEST_F(Query, CalibrationFileEqualsTheDevicesBlock) {
  _ITEMDATA item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  BYTE trc[kTrcDataSize];
  worker_.GetUSBColorCollect(&item, trc, FALSE, u"RC8800-0042.bin");
  const auto expected = Status().trc_data;
  EXPECT_EQ(TrcFileBytes(u"RC8800-0042.bin"), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(Key(keys::kFilename), u"RC8800-0042.bin");

  // A silent device: Filename already names the new file, the old file stays whole.
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kSilent));
  // Filename is recorded before the device answers, so it changes although no data arrives.
  // TrcFileBytes also gives an empty string for a missing file, so the check on other.bin accepts
  // either no file or an empty one.
  worker_.GetUSBColorCollect(&item, trc, FALSE, u"other.bin");
  EXPECT_EQ(Key(keys::kFilename), u"other.bin");
  EXPECT_EQ(TrcFileBytes(u"other.bin"), "");
  EXPECT_EQ(TrcFileBytes(u"RC8800-0042.bin").size(), kTrcDataSize);

  // A hostile name is neither recorded nor written.
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kNone));
  // The silent case showed that Filename is written even without an answer, so the unchanged key
  // means the name is refused before that step.
  worker_.GetUSBColorCollect(&item, trc, FALSE, u"..\\..\\x");
  EXPECT_EQ(Key(keys::kFilename), u"other.bin");
}

TEST_F(Query, FaultsGiveNoAnswer) {
  struct Case {
    const char* name;
    simprinter::DeviceFault fault;
    DWORD delay;
    BYTE state;
    int ok;
    WORD status;
  };
  // The two late rows bracket the time-out: an answer after 20000 ms counts, one after 40000 ms
  // does not. Without a usable reply the status is 126, while a refused state leaves the 0 that
  // Item() started with.
  const Case cases[] = {
      {"silent", simprinter::DeviceFault::kSilent, 0, 2, 0, 126},
      {"late beyond the time-out", simprinter::DeviceFault::kLate, 40000, 2, 0, 126},
      {"late within the time-out", simprinter::DeviceFault::kLate, 20000, 2, 1, 240},
      {"short reply", simprinter::DeviceFault::kShort, 0, 2, 0, 126},
      {"state 0xFF", simprinter::DeviceFault::kNone, 0, 0xFF, 0, 0},
      {"state 10", simprinter::DeviceFault::kNone, 0, 10, 0, 0},
  };
  // Uses up the one repeat in AskUsb, so each case below makes exactly one query and its waiting
  // time is not doubled.
  _ITEMDATA warm = Item();
  ASSERT_EQ(AskUsb(&warm), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simprinter::PrinterStatus ps = Status();
    ps.state = c.state;
    // State and fault are both set in every round, so nothing carries over from the case before.
    ASSERT_TRUE(simprinter::write_printer_status(ps));
    ASSERT_TRUE(simprinter::set_device_fault(c.fault, c.delay));
    _ITEMDATA item = Item();
    const uint64_t before = winplat::clock_ticks_ms();
    EXPECT_EQ(AskUsb(&item), c.ok);
    EXPECT_EQ(item.wStatus, c.status);
    if (c.fault == simprinter::DeviceFault::kSilent) {
      EXPECT_GE(winplat::clock_ticks_ms() - before, 30000u);
    }
  }
}

TEST_F(Query, PortChangeRenewsDeviceName) {
  _ITEMDATA item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(worker_.m_bDeviceNameChanged, 1);
  // The stored port now equals the item's port, so the name counts as unchanged; USB002 below
  // differs from it and raises the flag again.
  WriteStatusKey(kPrinter, keys::kPortName, u"USB001");
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(worker_.m_bDeviceNameChanged, 0);
  WriteStatusKey(kPrinter, keys::kPortName, u"USB002");
  AskUsb(&item);
  EXPECT_EQ(worker_.m_bDeviceNameChanged, 1);
  EXPECT_EQ(Key(keys::kDeviceName), simprinter::usb_interface_path());
}

TEST_F(Query, MissingLibrarySkipsAndLoadsAgain) {
  const std::string host = winplat::map_path(u"C:\\Windows\\System32\\tvcomtl.dll").host;
  const std::string away = host + ".away";
  ASSERT_EQ(std::rename(host.c_str(), away.c_str()), 0);
  _ITEMDATA item = Item();
  DynamicStatusBlock block;
  // The worker is called directly because the repeat in AskUsb would hide the skipped query. The
  // expected results are 0 without the library, 0 while loading it, then 1.
  int ok = -1;
  worker_.GetUSBDynamicStatus(&item, &block, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(worker_.m_hComLib, nullptr);
  ASSERT_EQ(std::rename(away.c_str(), host.c_str()), 0);
  worker_.GetUSBDynamicStatus(&item, &block, &ok);
  EXPECT_EQ(ok, 0) << "the loading query itself is skipped";
  EXPECT_NE(worker_.m_hComLib, nullptr);
  worker_.GetUSBDynamicStatus(&item, &block, &ok);
  EXPECT_EQ(ok, 1);
}

TEST_F(Query, NetworkAddressesOutsideLoopbackFailAtOnce) {
  _ITEMDATA item = Item(u"192.168.1.20");
  // Loaded by hand, so the failures below come from the address and not from a missing library.
  worker_.m_hComLib = LoadComLib();
  ASSERT_NE(worker_.m_hComLib, nullptr);
  DynamicStatusBlock block;
  // 7 is a marker: finding it unchanged shows that the result was never written.
  int ok = 7;
  const uint64_t before = winplat::clock_ticks_ms();
  EXPECT_FALSE(worker_.GetNetDynamicStatus(u"192.168.1.20", &item, &block, &ok));
  // Equal ticks mean the refusal did not wait for any time-out.
  EXPECT_EQ(winplat::clock_ticks_ms(), before);
  EXPECT_EQ(ok, 7);
  // A name that does not resolve is not asked at all.
  EXPECT_FALSE(worker_.GetNetDynamicStatus(u"no-such-printer", &item, &block, &ok));
  auto query = reinterpret_cast<PFN_tl_socket_query>(
      GetProcAddress(worker_.m_hComLib, "tl_socket_get_dynamic_data_with_authentication"));
  ASSERT_NE(query, nullptr);
  unsigned char buf[288];
  std::memset(buf, 0xAB, sizeof buf);
  EXPECT_NE(query("8.8.8.8", 8000, buf, sizeof buf, 0), 0);
  EXPECT_EQ(buf[0], 0xAB) << "nothing written on failure";
}

}  // namespace

namespace {

// A raw job for the staged printer: a PJL header naming the owner (UTF-16 units, low byte
// first) and two KZ_PAGESTART records among other bytes.
std::string RawJob(const std::u16string& owner) {
  std::string job = "\x1b%-12345X@PJL\r\n@PJL JOBOWNER=\"";
  // Each unit becomes two bytes, 'd' giving 64 00. The braced list keeps the zero byte, which a C
  // string would end at.
  for (char16_t c : owner) job += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  job += "\"\r\n@PJL ENTER LANGUAGE=KZ\r\n";
  std::string page(18, '\0');
  page[0] = 0x0B;
  page[1] = page[2] = 18;
  // Makes the 18 bytes sum to zero modulo 256: 11 + 18 + 18 = 47, and -47 is stored as 0xD1 (209).
  page[17] = static_cast<char>(-(0x0B + 18 + 18));
  job += std::string(40, 'x') + page + std::string(300, 'y') + page + "\x1b%-12345X";
  return job;
}

TEST_F(Query, PrintingChangesTheStatus) {
  simprinter::PrinterStatus ps = Status();
  // Idle, without warnings or owner, so whatever the queries report later comes from the job.
  ps.state = 0;
  ps.remain = {11, 50, 50, 0xFF};
  ps.toner_warning = {0, 0, 0, 0};
  ps.job_owner.clear();
  ASSERT_TRUE(simprinter::write_printer_status(ps));

  HANDLE printer = nullptr;
  std::u16string name = kPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  std::u16string doc = u"doc", raw = u"RAW";
  DOC_INFO_1W di{doc.data(), nullptr, raw.data()};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  const std::string job = RawJob(u"dave");
  DWORD done = 0;
  ASSERT_TRUE(WritePrinter(printer, const_cast<char*>(job.data()), static_cast<DWORD>(job.size()), &done));
  ASSERT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);

  _ITEMDATA item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(item.wValueCode, 130) << "printing";
  EXPECT_EQ(Key(keys::kJobOwner), u"dave");

  // Two pages take 2 * kPageMs; this stops one millisecond short, and the next step lands exactly
  // on the end.
  winplat::advance_clock(2 * simprinter::kPageMs - 1);
  item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(item.wValueCode, 130) << "the second page is not out yet";

  winplat::advance_clock(1);
  item = Item();
  ASSERT_EQ(AskUsb(&item), 1);
  EXPECT_EQ(item.wValueCode, 132) << "ready with toner low";
  // Each page takes one from the level: 11 - 2 = 9, and 50 - 2 = 48 below.
  EXPECT_EQ(item.byRemain[0], 9);
  EXPECT_EQ(item.byRemain[1], 48);
  EXPECT_EQ(Key(keys::kTonerLow), u"2");
}

}  // namespace
