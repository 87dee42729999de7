// Device requests against the simulated printer, and the lookup of its USB device.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/registry.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "acl.h"
#include "simprinter.h"
#include "usbpath.h"

namespace {

using namespace std::string_literals;

// The tests open this printer by name straight after making a fresh root, so a root built with
// true must already hold it.
const char16_t kPrinter[] = u"Tavrel RC8800 Series";
// GetPrinterDeviceName finds interfaces staged under this class. Those staged under kIppClass are
// another set, reached through GetPrinterDeviceName_IPP.
const char16_t kUsbPrintClass[] = u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
const char16_t kIppClass[] = u"{F2F40381-F46D-4E51-BCE7-62DE6CF2D098}";

// Expected requests are framed as kPrefix, then the binary header and any text, then kUel. The hex
// escape ends at the percent sign, which is not a hex digit.
const std::string kPrefix = "\x1b%-12345X@PJL ENTER LANGUAGE=ACL\r\n";
const std::string kUel = "\x1b%-12345X";

// Builds the expected binary header: length zero bytes, then first copied from the front, then
// each pair in at stored at its offset, so at wins where both set a byte. Header({0x00, 0xAC,
// 0xFF, 0xAC, 0x00, 0x04}, 44, {{34, 0x5A}}) gives six leading bytes, zeros, and 0x5A at offset
// 34. Indexing is unchecked, so first must fit in length and each offset must lie below it.
std::string Header(std::initializer_list<int> first, size_t length, std::initializer_list<std::pair<int, int>> at = {}) {
  std::string h(length, '\0');
  size_t i = 0;
  for (int b : first) h[i++] = static_cast<char>(b);
  for (auto [pos, v] : at) h[static_cast<size_t>(pos)] = static_cast<char>(v);
  return h;
}

// Known starting state for the simulated device. The values that the setting commands send differ
// from these, so a write that never arrived shows up in the check.
simprinter::DeviceState PrinterState() {
  simprinter::DeviceState st;
  st.sleep_time = 30;
  st.auto_off_enabled = 1;
  st.auto_off_time = 8;
  st.auto_off_condition = 2;
  st.silent_print = 1;
  st.toner_save = 0;
  // Each byte tells its own position, so a block copied from the wrong offset does not match: byte
  // 18 starts as 0x52.
  for (size_t i = 0; i < st.block_ad.size(); ++i) st.block_ad[i] = static_cast<BYTE>(0x40 + i);
  for (size_t i = 0; i < st.block_9c.size(); ++i) st.block_9c[i] = static_cast<BYTE>(0x90 + i);
  st.device_level = 2;
  return st;
}

// Gives each test a fresh root, an attached device in a known state, an open printer handle and a
// zeroed context that carries this handle. TearDown runs before the members are destroyed, so the
// printer is closed while the root and the clock still exist.
class AclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simprinter::attach_usb_device();
    ASSERT_TRUE(simprinter::write_device_state(PrinterState()));
    // OpenPrinterW takes a non-const name, hence the writable copy of the constant.
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    // Must come before the handle is stored, or it would wipe it. The context has no initialiser
    // of its own, so this is also what gives its fields a defined value.
    memset(&ctx_, 0, sizeof ctx_);
    // Calls such as AclSetBlockAC take only the context, so they can get the printer handle only
    // from here.
    ctx_.printer = printer_;
  }
  void TearDown() override {
    // The handle is still null when an assertion in SetUp failed before the printer was opened;
    // TearDown runs in that case too.
    if (printer_) ClosePrinter(printer_);
    simprinter::detach_usb_device();
    // The flag outlives a test. Left at TRUE, it would send later tests to the IPP lookup, where a
    // request finds no path.
    SetIppOverUsbFlag(FALSE);
  }

  winplat::FreshRoot root_{true};
  // Tests compare elapsed ticks exactly, such as 0 or 7800 ms, which a running wall clock would
  // not allow.
  winplat::VirtualClock clock_;
  HANDLE printer_ = nullptr;
  UiContext ctx_;
};

// One row of the command table, used by two tests. The first runs it against a healthy device and
// compares the bytes sent, the result and the effects; the second runs it against faulty replies
// and expects failure with no read value changed.
struct Command {
  const char* what;
  std::function<BOOL(HANDLE, UiContext*)> run;
  // Holds only what lies between kPrefix and kUel, which the test adds.
  std::string request;  // header and text
  bool succeeds;
  // Rows with false here are skipped by the bad-answer test, since that test expects each command
  // it runs to fail.
  bool readsReply;      // a bad reply can be told
  // Gets the context after the call and the device state read back afterwards. It is null in a row
  // that has no effect to look at.
  std::function<void(const UiContext&, const simprinter::DeviceState&)> check;
};

// The three adjacent literals join into one text of 63 + 58 + 68 = 189 characters, each line
// ending in a bare carriage return. The query header carries this length high byte first in bytes
// 4 and 5, here 0x00 and 0xBD.
std::string OidQueryText() {
  return "EnableShut=<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_ENABLED -->\r"
         "Shuttime=<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_TIME -->\r"
         "Shutcondition=<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_CONDITION -->\r";
}

std::vector<Command> Commands() {
  using St = simprinter::DeviceState;
  // The lambda that uses this captures it by value, because the returned rows outlive this
  // function's locals. Its 48 characters are the length in byte 5 of that row's header.
  const std::string placeholder = "<!--#ssi IDr OID_PLATFORM_AUTO_SHUTDOWN_TIME -->";
  const std::string query = OidQueryText();
  return {
      {"FF 21 query of the three OIDs",
       [](HANDLE p, UiContext* c) {
         int values[3] = {0, 4, 0};
         return AclQueryOids(p, values, c);
       },
       Header({0x00, 0xAC, 0xFF, 0x21}, 16, {{4, int(query.size() >> 8)}, {5, int(query.size() & 0xFF)}}) + query, true, true,
       [](const UiContext& c, const St&) {
         EXPECT_EQ(c.device.autoOffEnabled, 1);
         EXPECT_EQ(c.device.autoOffTime, 8);
         EXPECT_EQ(c.device.autoOffCondition, 2);
       }},
      {"FF 21 one OID",
       [placeholder](HANDLE p, UiContext* c) {
         // Here the value comes back through v. It is copied to the context only after success, so
         // a failed call leaves the context as the bad-answer test needs it.
         int v = 0;
         if (!AclSetOids(p, &v, FALSE, nullptr, placeholder.c_str())) return FALSE;
         c->device.autoOffTime = static_cast<BYTE>(v);
         return TRUE;
       },
       Header({0x00, 0xAC, 0xFF, 0x21, 0x00, int(placeholder.size())}, 16) + placeholder, true, true,
       [](const UiContext& c, const St&) { EXPECT_EQ(c.device.autoOffTime, 8); }},
      {"FF 20 set one OID",
       [](HANDLE p, UiContext*) {
         // Setting sends the name, an equals sign and the number as text: 31 + 2 = 33 characters,
         // the length given in byte 5. The starting state holds 8, so reading back 6 proves the
         // change.
         int v = 6;
         return AclSetOids(p, &v, TRUE, "OID_PLATFORM_AUTO_SHUTDOWN_TIME", nullptr);
       },
       Header({0x00, 0xAC, 0xFF, 0x20, 0x00, 33}, 16) + "OID_PLATFORM_AUTO_SHUTDOWN_TIME=6", true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.auto_off_time, 6); }},
      {"FF 82 set sleep time",
       [](HANDLE p, UiContext*) {
         // A value to set travels in the header itself, 45 in byte 5, with no text after it.
         WORD v = 45;
         return AclGetSetValue(p, &v, TRUE, 0x82);
       },
       Header({0x00, 0xAC, 0xFF, 0x82, 0x00, 45}, 16), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.sleep_time, 45); }},
      // This printer answers FF 83 with the sleep time in bytes 4-5 (as the worker reads it), so
      // the re-read that wants status 00 01 there fails.
      {"FF 83 re-read of the sleep time",
       [](HANDLE p, UiContext*) {
         // With the starting sleep time of 30, the reply holds 00 1E in bytes 4-5, not 00 01. The
         // request is still sent and compared, although the call returns FALSE.
         WORD v = 0;
         return AclGetSetValue(p, &v, FALSE, 0x83);
       },
       Header({0x00, 0xAC, 0xFF, 0x83}, 16), false, true, nullptr},
      {"FF 83 sleep time", [](HANDLE p, UiContext* c) { return AclGetSleepTime(p, c); },
       Header({0x00, 0xAC, 0xFF, 0x83}, 16), true, true,
       [](const UiContext& c, const St&) {
         // The two bytes are kept high byte first: 30 is stored as 0, 30.
         EXPECT_EQ(c.device.sleepTime[0], 0);
         EXPECT_EQ(c.device.sleepTime[1], 30);
       }},
      {"FF 86 set silent printing",
       [](HANDLE p, UiContext*) {
         // Zero differs from the starting value of 1, so the check can see the change, but it
         // leaves header bytes 4-5 all zero.
         WORD v = 0;
         return AclGetSetValue(p, &v, TRUE, 0x86);
       },
       Header({0x00, 0xAC, 0xFF, 0x86}, 16), true, true, [](const UiContext&, const St& s) { EXPECT_EQ(s.silent_print, 0); }},
      {"FF 87 silent printing", [](HANDLE p, UiContext* c) { return AclGetSilentPrint(p, c); },
       Header({0x00, 0xAC, 0xFF, 0x87}, 16), true, true,
       [](const UiContext& c, const St&) { EXPECT_EQ(c.device.silentPrint, 1); }},
      {"FF 98 set toner saving",
       [](HANDLE p, UiContext*) {
         WORD v = 1;
         return AclGetSetValue(p, &v, TRUE, 0x98);
       },
       Header({0x00, 0xAC, 0xFF, 0x98, 0x00, 0x01}, 16), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.toner_save, 1); }},
      {"FF 97 toner saving", [](HANDLE p, UiContext* c) { return AclGetTonerSave(p, c); },
       Header({0x00, 0xAC, 0xFF, 0x97}, 16), true, true,
       [](const UiContext& c, const St&) { EXPECT_EQ(c.device.tonerSave, 0); }},
      {"FF AD block", [](HANDLE p, UiContext* c) { return AclGetBlockAD(p, c); },
       Header({0x00, 0xAC, 0xFF, 0xAD, 0x00, 0xFF}, 16), true, true,
       [](const UiContext& c, const St& s) {
         EXPECT_EQ(memcmp(c.device.deviceBlockAD, s.block_ad.data(), 28), 0);
       }},
      {"FF AC 00 04 apply",
       [](HANDLE, UiContext* c) {
         // In the 44-byte request the 28-byte block starts at offset 16, so block byte 18 is
         // expected at 16 + 18 = 34 and ends up in block_ad[18].
         c->device.acByte18 = 0x5A;
         return AclSetBlockAC(c);
       },
       Header({0x00, 0xAC, 0xFF, 0xAC, 0x00, 0x04}, 44, {{34, 0x5A}}), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.block_ad[18], 0x5A); }},
      {"FF AC 00 FF block",
       [](HANDLE, UiContext* c) {
         // The words go out low byte first from offset 17. The first, 0x1100, becomes 00 11 at
         // 17-18, which is block bytes 1-2; the last, 0x1107, becomes 07 11 at 31-32, which is
         // block bytes 15-16. This differs from the high-byte-first length and sleep time.
         for (int i = 0; i < 8; ++i) c->device.acWords[i] = static_cast<WORD>(0x1100 + i);
         c->device.acByte17 = 0xA1;
         c->device.acByte18 = 0xA2;
         c->device.acByte19 = 0xA3;
         c->device.acByte27 = 0xA7;
         return AclSetBlockAC_FF(c);
       },
       Header({0x00, 0xAC, 0xFF, 0xAC, 0x00, 0xFF}, 44,
              {{17, 0x00}, {18, 0x11}, {19, 0x01}, {20, 0x11}, {21, 0x02}, {22, 0x11}, {23, 0x03}, {24, 0x11},
               {25, 0x04}, {26, 0x11}, {27, 0x05}, {28, 0x11}, {29, 0x06}, {30, 0x11}, {31, 0x07}, {32, 0x11},
               {33, 0xA1}, {34, 0xA2}, {35, 0xA3}, {43, 0xA7}}),
       true, true,
       [](const UiContext&, const St& s) {
         EXPECT_EQ(s.block_ad[1], 0x00);
         // The high byte of the last word, so the whole run of eight words has arrived in place.
         EXPECT_EQ(s.block_ad[16], 0x11);
         EXPECT_EQ(s.block_ad[27], 0xA7);
         EXPECT_EQ(s.block_ad[0], 0x40);  // untouched
       }},
      {"FF AC 00 01 byte 0",
       [](HANDLE, UiContext* c) {
         c->device.acByte0 = 0x77;
         return AclSetBlockAC_01(c);
       },
       Header({0x00, 0xAC, 0xFF, 0xAC, 0x00, 0x01}, 44, {{16, 0x77}}), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.block_ad[0], 0x77); }},
      {"FF AC 00 09 colour",
       [](HANDLE, UiContext* c) {
         // Four distinct bytes show that the order is kept. They fill offsets 39-42, block bytes
         // 23-26, so the last one is found in block_ad[26].
         const BYTE colour[4] = {1, 2, 3, 4};
         memcpy(c->device.acColour, colour, 4);
         return AclSetBlockAC_09(c);
       },
       Header({0x00, 0xAC, 0xFF, 0xAC, 0x00, 0x09}, 44, {{39, 1}, {40, 2}, {41, 3}, {42, 4}}), true, false,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.block_ad[26], 4); }},
      {"FF 9C block", [](HANDLE p, UiContext* c) { return AclGetBlock9C(p, c); },
       Header({0x00, 0xAC, 0xFF, 0x9C, 0x00, 0xFF}, 16), true, true,
       [](const UiContext& c, const St& s) {
         // Thirteen bytes are the whole payload, matching the 29-byte FF 9B request, which has 16
         // header bytes and 13 block bytes.
         EXPECT_EQ(memcmp(c.device.deviceBlock9C, s.block_9c.data(), 13), 0);
       }},
      {"FF 9B block",
       [](HANDLE, UiContext* c) {
         // The four values are not adjacent in the request: they go to offsets 17, 18, 23 and 24,
         // block bytes 1, 2, 7 and 8.
         const BYTE v[4] = {0x21, 0x22, 0x27, 0x28};
         memcpy(c->device.set9B, v, 4);
         return AclSetValue9B(c);
       },
       Header({0x00, 0xAC, 0xFF, 0x9B, 0x00, 0xFF}, 29, {{17, 0x21}, {18, 0x22}, {23, 0x27}, {24, 0x28}}), true, false,
       [](const UiContext&, const St& s) {
         EXPECT_EQ(s.block_9c[1], 0x21);
         EXPECT_EQ(s.block_9c[8], 0x28);
       }},
      {"FF 84 value", [](HANDLE p, UiContext*) { return AclSetValue84(p, 7); },
       Header({0x00, 0xAC, 0xFF, 0x84, 0x00, 0x07}, 16), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.value_84, 7); }},
      {"FF AA action", [](HANDLE p, UiContext*) { return AclSetValueAA(p); },
       Header({0x00, 0xAC, 0xFF, 0xAA, 0x00, 0x06}, 30, {{29, 0x01}}), true, false,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.actions_aa, 1); }},
      {"FE 12 level", [](HANDLE p, UiContext* c) { return AclGetValueFE12(p, c); },
       Header({0x00, 0xAC, 0xFE, 0x12, 0x00, 0x06}, 16), true, true,
       [](const UiContext& c, const St&) { EXPECT_EQ(c.device.deviceLevel, 2); }},
      {"FE 11 set level", [](HANDLE p, UiContext*) { return AclSetValueFE11(p, 1); },
       Header({0x00, 0xAC, 0xFE, 0x11, 0x00, 0x06}, 16, {{8, 0xFF}, {9, 0xFA}}), true, true,
       [](const UiContext&, const St& s) { EXPECT_EQ(s.device_level, 1); }},
  };
}

// The values that requests read from the printer (the others are what the caller sends).
void ExpectSameReadValues(const DeviceValues& a, const DeviceValues& b) {
  // Fields are compared one by one because several rows store values to send, such as acByte18 or
  // acWords, in the context before the request. Comparing the whole structure would report those
  // as changes.
  EXPECT_EQ(a.autoOffEnabled, b.autoOffEnabled);
  EXPECT_EQ(a.autoOffTime, b.autoOffTime);
  EXPECT_EQ(a.autoOffCondition, b.autoOffCondition);
  EXPECT_EQ(memcmp(a.sleepTime, b.sleepTime, sizeof a.sleepTime), 0);
  EXPECT_EQ(a.silentPrint, b.silentPrint);
  EXPECT_EQ(a.tonerSave, b.tonerSave);
  EXPECT_EQ(memcmp(a.deviceBlockAD, b.deviceBlockAD, sizeof a.deviceBlockAD), 0);
  EXPECT_EQ(memcmp(a.deviceBlock9C, b.deviceBlock9C, sizeof a.deviceBlock9C), 0);
  EXPECT_EQ(a.deviceLevel, b.deviceLevel);
}

}  // namespace

TEST_F(AclTest, EveryCommandWritesItsRequestAndTakesItsReply) {
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.what);
    // Restored for every row, since earlier rows change the device: the sleep time set to 45 would
    // otherwise break the later row that expects 30.
    ASSERT_TRUE(simprinter::write_device_state(PrinterState()));
    // Without this, a command that sent nothing could be judged by the request of the row before
    // it.
    ASSERT_TRUE(simprinter::clear_last_device_request());
    // A copy for each row keeps the values one command stores from reaching the next one's
    // request.
    UiContext ctx = ctx_;
    // BOOL is an int, so it is reduced to true or false before the comparison with succeeds.
    EXPECT_EQ(c.run(printer_, &ctx) != FALSE, c.succeeds);
    // Compares every byte, including the zeros inside the header, because std::string compares by
    // length and does not stop at a null.
    EXPECT_EQ(simprinter::last_device_request(), kPrefix + c.request + kUel);
    // Calling an empty std::function throws, and one row has no check. The device state is read
    // after the command has run.
    if (c.check) c.check(ctx, simprinter::read_device_state());
  }
}

TEST_F(AclTest, BadAnswersFailClearlyAndChangeNothing) {
  const struct {
    const char* what;
    simprinter::DeviceFault fault;
  } faults[] = {
      {"late", simprinter::DeviceFault::kLate},
      {"short", simprinter::DeviceFault::kShort},
      {"wrong echo", simprinter::DeviceFault::kWrongEcho},
      {"silent", simprinter::DeviceFault::kSilent},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    // Set once for each kind of fault and relied on for all the commands in the inner loop.
    ASSERT_TRUE(simprinter::set_device_fault(f.fault, 10000));
    for (const Command& c : Commands()) {
      if (!c.readsReply) continue;
      SCOPED_TRACE(c.what);
      UiContext ctx = ctx_;
      // The filler makes even a stray zero visible as a change. Only the device values are filled,
      // so the printer handle in the context stays usable.
      memset(&ctx.device, 0xEE, sizeof ctx.device);
      // Taken after the fill and before the run, so any difference in a read value comes from the
      // command.
      const DeviceValues before = ctx.device;
      const uint64_t start = winplat::clock_ticks_ms();
      EXPECT_FALSE(c.run(printer_, &ctx));
      ExpectSameReadValues(ctx.device, before);
      // A read never waits longer than its time-outs.
      EXPECT_LE(winplat::clock_ticks_ms() - start, 8000u);
    }
  }
}

TEST_F(AclTest, PayloadsAreReadOnlyAsFarAsTheirBuffers) {
  // The replies are now longer than the callers expect; the calls must still succeed and deliver
  // the right leading bytes.
  ASSERT_TRUE(simprinter::set_device_fault(simprinter::DeviceFault::kLong));
  const simprinter::DeviceState st = PrinterState();
  EXPECT_TRUE(AclGetBlockAD(printer_, &ctx_));
  EXPECT_EQ(memcmp(ctx_.device.deviceBlockAD, st.block_ad.data(), 28), 0);
  EXPECT_TRUE(AclGetBlock9C(printer_, &ctx_));
  EXPECT_EQ(memcmp(ctx_.device.deviceBlock9C, st.block_9c.data(), 13), 0);
  // AclQueryOids hands its results back in this array as well as in the context, in the order
  // enabled, time, condition.
  int values[3] = {0, 4, 0};
  EXPECT_TRUE(AclQueryOids(printer_, values, &ctx_));
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 8);
  EXPECT_EQ(values[2], 2);
}

namespace {
// The hook's parameters carry nothing from the test, so the test and the hook share these two
// counters.
int g_writesToFail = 0;
int g_writesSeen = 0;
// Fails only the write whose running number equals g_writesToFail and lets all other steps pass by
// returning 0. The && keeps other steps from being counted. With g_writesToFail at 3, writes 1 and
// 2 pass, the third gets ERROR_GEN_FAILURE and a fourth would pass again.
DWORD FailOneWrite(winplat::FileStep step, HANDLE, const void*, DWORD) {
  return step == winplat::FileStep::kWrite && ++g_writesSeen == g_writesToFail ? ERROR_GEN_FAILURE : 0;
}
}  // namespace

TEST_F(AclTest, AFailedWriteEndsTheRequestAtOnce) {
  for (int piece = 1; piece <= 4; ++piece) {  // prefix, header, text, universal exit
    SCOPED_TRACE(piece);
    // The count must restart before the hook is installed, or later rounds would start past the
    // write they mean to fail.
    g_writesSeen = 0;
    g_writesToFail = piece;
    winplat::set_file_step_hook(FailOneWrite);
    int values[3] = {0, 4, 0};
    const uint64_t start = winplat::clock_ticks_ms();
    EXPECT_FALSE(AclQueryOids(printer_, values, &ctx_));
    // Removed before the remaining checks, so the failure cannot reach file writes outside the
    // request.
    winplat::set_file_step_hook(nullptr);
    EXPECT_EQ(winplat::clock_ticks_ms() - start, 0u);  // no read waited for a reply
    // The caller's initial value is kept, so a failed query does not overwrite its input.
    EXPECT_EQ(values[1], 4);
  }
}

TEST_F(AclTest, RequestsReachOnlyUsbPrintersWithADevice) {
  // No device attached in this process and no provider to attach it: the path is found but does
  // not open.
  ASSERT_TRUE(winplat::set_root_setting(simprinter::kDeviceProvidersSetting, ""));
  // SetUp attached a device, so clearing the provider setting is not enough by itself.
  simprinter::detach_usb_device();
  EXPECT_FALSE(AclGetSleepTime(printer_, &ctx_));
  // The same printer handle works again once the device is back, so a failed request does not
  // spoil the handle.
  simprinter::attach_usb_device();
  EXPECT_TRUE(AclGetSleepTime(printer_, &ctx_));
  // With the IPP-over-USB lookup chosen and no such interface, there is no path at all.
  SetIppOverUsbFlag(TRUE);
  // The successful call above left its request recorded; it has to go before the check that
  // nothing was sent.
  ASSERT_TRUE(simprinter::clear_last_device_request());
  EXPECT_FALSE(AclGetSleepTime(printer_, &ctx_));
  EXPECT_EQ(simprinter::last_device_request(), "");
}

// Does not use the fixture, whose SetUp would attach a device and hide whether the provider
// supplies one.
TEST(AclDeviceProvider, TheMachinesProviderServesAProcessThatAttachedNothing) {
  winplat::FreshRoot root(true);
  simprinter::detach_usb_device();
  const std::u16string path = simprinter::usb_interface_path();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t{};
  // Succeeds for a device but not for a disk file, as the time-out test shows, so the opened path
  // is served as a device.
  EXPECT_TRUE(GetCommTimeouts(h, &t));
  CloseHandle(h);
  std::u16string name = kPrinter;
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  UiContext ctx{};
  EXPECT_TRUE(AclGetSilentPrint(printer, &ctx));
  // Compared with the device's own state and not a constant, because this test writes no state of
  // its own.
  EXPECT_EQ(ctx.device.silentPrint, simprinter::read_device_state().silent_print);
  ClosePrinter(printer);
  simprinter::detach_usb_device();
}

TEST_F(AclTest, TimeOutsFollowThePlatformClock) {
  const std::u16string path = simprinter::usb_interface_path();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(h, &t));
  EXPECT_EQ(t.ReadTotalTimeoutConstant, simprinter::kDefaultReadTimeoutMs);
  // In order: read interval, read time per byte, read constant, then the two write time-outs. The
  // total for a read is the per-byte time multiplied by the bytes requested, plus the constant.
  t = {1000, 300, 3000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  // The size enters the expected time: 16 bytes at 300 ms give 4800 ms, and the constant adds
  // 3000.
  BYTE buf[16];
  // Starts at a value the read cannot return for a 16-byte buffer, so a count of 0 proves that it
  // was written.
  DWORD got = 99;
  const uint64_t start = winplat::clock_ticks_ms();
  // Nothing was asked: the read times out after 300 x 16 + 3000 ms with nothing, and succeeds.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(winplat::clock_ticks_ms() - start, 7800u);
  CloseHandle(h);
  // A disk file has no communication time-outs.
  HANDLE file = CreateFileW(u"C:\\Windows\\Temp\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(GetCommTimeouts(file, &t));
  // Read directly after the failing call, before another call can replace the error code.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(file);
}

// ---- Lookup -------------------------------------------------------------------------------------

namespace {

// The key the lookup reads for an interface of a class.
std::u16string ParametersKey(const char16_t* klass, std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'#';
  return u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + std::u16string(klass) + u"\\" + path +
         u"\\#\\Device Parameters";
}

// Only opens the key, since a call that creates missing keys would make the answer true by itself.
// Any failure to open counts as absent.
bool KeyExists(const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

}  // namespace

TEST(UsbLookup, FindsThePresentInterfaceThatCarriesThePort) {
  winplat::FreshRoot root(true);
  WCHAR path[DEVICE_PATH_CCH];
  ASSERT_TRUE(GetPrinterDeviceName(u"USB001", path));
  // The path is returned as a null-terminated string in the caller's buffer.
  EXPECT_EQ(std::u16string(path), simprinter::usb_interface_path());
  EXPECT_TRUE(GetPrinterDeviceName(u"usb001", path));  // compared without regard to case
  EXPECT_FALSE(GetPrinterDeviceName(u"USB002", path));
  // The buffer still held the path from the successful lookup, so an empty string shows that a
  // failed lookup clears it.
  EXPECT_EQ(path[0], 0);

  // A 1284.4 interface with the same port is never chosen; of two matches the first wins; an
  // absent device does not count.
  ASSERT_EQ(simprinter::stage_usb_interface(kUsbPrintClass, u"\\\\?\\usb#vid_2e8a&pid_0c01#a#dot4#{x}", 7), 0);
  ASSERT_EQ(simprinter::stage_usb_interface(kUsbPrintClass, u"\\\\?\\usb#vid_2e8a&pid_0c01#b#{x}", 7, false), 0);
  // The first interface staged for port 7 that qualifies: the one with #dot4# and the absent one
  // come before it, and #d# after it. Staging them in this order makes a missing exclusion return
  // the wrong path.
  ASSERT_EQ(simprinter::stage_usb_interface(kUsbPrintClass, u"\\\\?\\usb#vid_2e8a&pid_0c01#c#{x}", 7), 0);
  ASSERT_EQ(simprinter::stage_usb_interface(kUsbPrintClass, u"\\\\?\\usb#vid_2e8a&pid_0c01#d#{x}", 7), 0);
  ASSERT_TRUE(GetPrinterDeviceName(u"USB007", path));
  EXPECT_EQ(std::u16string(path), u"\\\\?\\usb#vid_2e8a&pid_0c01#c#{x}");
  // Covers successful and failed lookups alike: each must close the registry keys it opened.
  EXPECT_EQ(winplat::registry_open_keys(), 0u);
}

TEST(UsbLookup, ReadsTheRegistryWithoutCreatingKeys) {
  winplat::FreshRoot root(true);
  // An interface whose device parameters were never recorded.
  const std::u16string path = u"\\\\?\\usb#vid_2e8a&pid_0c01#bare#{x}";
  ASSERT_EQ(simprinter::stage_usb_interface(kUsbPrintClass, path, 3), 0);
  // Success also proves that staging had created this key and that ParametersKey builds the right
  // name. With a wrong name the final check would pass without testing anything.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, ParametersKey(kUsbPrintClass, path).c_str()), ERROR_SUCCESS);
  WCHAR out[DEVICE_PATH_CCH];
  EXPECT_FALSE(GetPrinterDeviceName(u"USB003", out));
  // The lookup had to try this key to learn the port, and must leave it absent.
  EXPECT_FALSE(KeyExists(ParametersKey(kUsbPrintClass, path)));
}

TEST(UsbLookup, IppOverUsbKeepsTheFirstInterfaceOfACompositeDevice) {
  winplat::FreshRoot root(true);
  WCHAR path[DEVICE_PATH_CCH];
  // Asked before anything is staged: the fresh root has no interface of the IPP class.
  EXPECT_FALSE(IsSupportIPPOverUSB());
  // Short paths: the character at index 21 does not exist and must not be read.
  ASSERT_EQ(simprinter::stage_usb_interface(kIppClass, u"\\\\?\\ipp#1", 1), 0);
  ASSERT_EQ(simprinter::stage_usb_interface(kIppClass, u"\\\\?\\ippusb#2", 2), 0);
  // A composite device's second interface: eight-letter enumerator, no MI_00.
  ASSERT_EQ(simprinter::stage_usb_interface(kIppClass, u"\\\\?\\usbprint#vid_2e8a&pid_0c01&mi_01#s#{i}", 5), 0);
  // Has the same shape as the path above except for MI_00, so this one is kept while the mi_01 one
  // is dropped. In both, index 21 is the & after the vendor part.
  ASSERT_EQ(simprinter::stage_usb_interface(kIppClass, u"\\\\?\\usbprint#vid_2e8a&pid_0c01&MI_00#s#{i}", 6), 0);
  EXPECT_TRUE(IsSupportIPPOverUSB());
  EXPECT_TRUE(GetPrinterDeviceName_IPP(u"USB001", path));
  EXPECT_EQ(std::u16string(path), u"\\\\?\\ipp#1");
  EXPECT_TRUE(GetPrinterDeviceName_IPP(u"USB002", path));
  // The interface for port 5 is present and staged, so the lookup fails because of its mi_01 part.
  EXPECT_FALSE(GetPrinterDeviceName_IPP(u"USB005", path));
  EXPECT_TRUE(GetPrinterDeviceName_IPP(u"USB006", path));
  // The USB printing class is another set.
  EXPECT_FALSE(GetPrinterDeviceName(u"USB006", path));
}
