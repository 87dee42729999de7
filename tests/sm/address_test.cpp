// Address texts, host names from the hosts file, locations, and the WSD device records.
#include <simprinter.h>
#include <winplat/modules.h>
#include <winplat/wtext.h>

#include "multilancom.h"
#include "sm_test_util.h"

namespace {

void WriteHosts(const char* text) {
  // CreateDirectoryW makes one level at a time, so drivers has to exist before etc. The results
  // are not checked here; a missing directory shows up when the file cannot be created.
  CreateDirectoryW(u"C:\\Windows\\System32\\drivers", nullptr);
  CreateDirectoryW(u"C:\\Windows\\System32\\drivers\\etc", nullptr);
  HANDLE f = CreateFileW(u"C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  // A fatal check returns from this helper only, so the calling test carries on after the failure
  // is recorded.
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // The length leaves out the terminator, so the file holds the text alone with no NUL at its end.
  WriteFile(f, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
  CloseHandle(f);
}

TEST(AddressText, Rules) {
  struct Case {
    const char* text;
    bool ipv4, address;
  };
  // The second flag is the wider one: it holds for IPv4 and for IPv6 texts. Leading zeros are
  // allowed, as in 010, but a group of four digits or one above 255 is not, and neither is an
  // address with a port.
  const Case cases[] = {
      {"192.168.1.20", true, true},  {"010.0.0.1", true, true},   {"1.2.3", false, false},
      {"1.2.3.4.", false, false},    {"1.2.3.256", false, false}, {"1..3.4", false, false},
      {"1.2.3.1234", false, false},  {"::1", false, true},        {"fe80::1:2", false, true},
      {"1.2.3.4:80", false, false},  {"printer", false, false},   {"", false, false},
      {":::", false, false},         {"::ffff:1.2.3.4", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIPv4Text(c.text), c.ipv4) << c.text;
    EXPECT_EQ(IsIpAddressText(c.text), c.address) << c.text;
  }
  // This check is much looser and lets names and the empty text through. What these rows refuse is
  // a leading number equal to 255: 0255 has that value and fails, while 2550 and 25 pass.
  for (auto [text, valid] : std::initializer_list<std::pair<const char16_t*, bool>>{
           {u"255.1.2.3", false}, {u"255", false}, {u"25.5.1.1", true}, {u"", true}, {u"printer", true},
           {u"0255.0.0.1", false}, {u"2550.0.0.1", true}})
    EXPECT_EQ(IsValidIpText(text), valid) << std::string(text, text + std::char_traits<char16_t>::length(text));
}

TEST(AddressText, LocationsGiveTheirHost) {
  winplat::FreshRoot root;
  // The trailing remark puts a comment on the same line as an entry.
  WriteHosts("127.0.0.2 netprinter # the test's printer\n");
  struct Case {
    const char16_t* location;
    const char16_t* expected;
  };
  // The expected text is the host as written, without scheme, port, path or brackets. A name is
  // not resolved at this step: netprinter stays netprinter although the hosts file maps it to
  // 127.0.0.2.
  const Case cases[] = {
      {u"http://192.168.1.20:80/WebServices/Device", u"192.168.1.20"},
      {u"http://192.168.1.20/WebServices/Device", u"192.168.1.20"},
      {u"http://[fe80::1]:3911/", u"fe80::1"},
      {u"http://[2001:db8::5]/x", u"2001:db8::5"},
      {u"10.0.0.7:9100", u"10.0.0.7"},
      {u"fe80::1:2", u"fe80::1:2"},
      {u"netprinter", u"netprinter"},
      {u"http://netprinter:80/", u"netprinter"},
      {u"http://", u""},
      {u"", u""},
      // Not a URL and no bare host: no address, and no name to look up.
      {u"ces/Device", u""},
      {u"/WebServices/Device", u""},
      {u"WebServices/Device:80", u""},
      {u"ces//192.168.1.20/x", u""},
      {u"Room 2, first floor", u""},
      {u"netprinter:http", u""},
      {u"http://net printer/", u""},
      {u"http://[netprinter]/", u""},
      {u"//192.168.1.21/x", u"192.168.1.21"},
      {u"[fe80::2]:80", u"fe80::2"},
      // In a URL an IPv6 address stands in brackets; unbracketed, its last group and a port
      // look alike, so it gives no address.
      {u"http://::1:5357/x", u""},
      {u"http://fe80::1/x", u""},
      {u"http://[::1]:5357/x", u"::1"},
  };
  for (const Case& c : cases) {
    // A new zeroed buffer for each row keeps one row's host from passing as the next one's result.
    WCHAR out[64] = {};
    ExtractHostFromLocation(c.location, out);
    EXPECT_EQ(std::u16string(out), c.expected) << winplat::to_utf8(c.location);
  }
}

TEST(HostNames, ResolveFromTheHostsFileOnly) {
  winplat::FreshRoot root;
  WriteHosts("127.0.0.2 netprinter\n");
  char out[50] = {};
  EXPECT_EQ(MultiLanCom::GetHostIP("netprinter", out), 1);
  EXPECT_STREQ(out, "127.0.0.2");
  char none[50] = {};
  EXPECT_EQ(MultiLanCom::GetHostIP("unknown-host", none), 0) << "a failed lookup is no success";
  EXPECT_STREQ(none, "");
  char address[64];
  PrepareNetAddress(u"netprinter", address);
  EXPECT_STREQ(address, "127.0.0.2");
  PrepareNetAddress(u"unknown-host", address);
  EXPECT_STREQ(address, "");
  // A text that is already an address passes through as it stands; the hosts file has no entry for
  // it.
  PrepareNetAddress(u"::1", address);
  EXPECT_STREQ(address, "::1");
}

// ---- WSD records --------------------------------------------------------------------------------

void SetValue(LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  HKEY k = nullptr;
  // RegCreateKeyExW creates the missing levels of the path and opens the key if it exists, so
  // repeated calls can add several values to one key or replace a value.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  // The size is in bytes and includes the terminator: a one-character value takes (1 + 1) * 2 = 4.
  ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * 2)),
            0);
  RegCloseKey(k);
}

// Holds the root for the whole length of a test, so it is in place before the first record is
// written.
class Wsd : public ::testing::Test {
 protected:
  winplat::FreshRoot root_;
};

TEST_F(Wsd, PrinterBusEnumerator) {
  // The port name stands between the # signs of the subkey, and the address is taken from the URL
  // in LocationInformation. This record is spelt in lower case so that the lookup below misses it.
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\PrinterBusEnumerator\\UMB\\umb#wsd-port1#x", u"LocationInformation",
           u"http://192.168.5.9:3911/abc");
  WCHAR address[64] = {};
  EXPECT_FALSE(FindUmbPrinterAddress(u"WSD-port1", address, nullptr)) << "names are compared with case";
  // Subkey names hold the port name case-sensitively.
  WCHAR exact[64] = {};
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\PrinterBusEnumerator\\UMB\\x#WSD-port2#y", u"LocationInformation",
           u"http://[fe80::7]/dev");
  EXPECT_TRUE(FindUmbPrinterAddress(u"WSD-port2", exact, nullptr));
  // The brackets and the path are gone, as with the hosts taken from locations above.
  EXPECT_EQ(std::u16string(exact), u"fe80::7");
  WCHAR none[64] = {};
  EXPECT_FALSE(FindUmbPrinterAddress(u"WSD-port9", none, nullptr));
  // A failed search leaves the address empty.
  EXPECT_EQ(none[0], 0);
}

TEST_F(Wsd, IpBusFallbackByPrinterName) {
  // The port's own record exists but has no LocationInformation, so finding it is not enough and
  // the search has to go on to the other bus.
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\PrinterBusEnumerator\\UMB\\x#WSD-port3#y", u"Other", u"1");
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\IPBusEnumRoot\\UMB\\dev1", u"FriendlyName", u"Tavrel RC8800 Series");
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\IPBusEnumRoot\\UMB\\dev1", u"LocationInformation",
           u"http://10.1.2.3:80/");
  // The dev1 record says nothing about the port and is recognised by its FriendlyName, so the port
  // name alone cannot lead to it. The item supplies what is needed for the match.
  _ITEMDATA item = smtest::Item(u"WSD-port3");
  WCHAR address[64] = {};
  EXPECT_TRUE(FindUmbPrinterAddress(u"WSD-port3", address, &item));
  EXPECT_EQ(std::u16string(address), u"10.1.2.3");
}

TEST_F(Wsd, SpoolerKeysThenWsdProvider) {
  // CurrentControlSet is ControlSet001: keys written under either are the same keys.
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\SWD\\PRINTENUM\\{abc}WSD-port4", u"ContainerID",
           u"{11111111-2222-3333-4444-555555555555}");
  // The ContainerID links the two records: the key ending in the port name gives the GUID, and the
  // provider key containing the same GUID, here without braces, gives the URL with 172.16.0.4.
  SetValue(u"SYSTEM\\ControlSet001\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:11111111-2222-3333-4444-555555555555/x",
           u"LocationInformation", u"http://172.16.0.4:5357/dev");
  // The printers' key has two possible places, and the test writes to the Wow6432Node one when
  // kernel32 exports IsWow64Process. Records in the other place would not be found.
  const bool wow = GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process") != nullptr;
  const std::u16string printers = wow ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"
                                      : u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
  SetValue((printers + u"\\Tavrel RC8800 Series").c_str(), u"Port", u"WSD-port4");
  // An empty Location forces the lookup to go through the container records.
  SetValue((printers + u"\\Tavrel RC8800 Series").c_str(), u"Location", u"");
  WCHAR address[64] = {};
  EXPECT_TRUE(ReadPrinterPortLocation(u"WSD-port4", address, u"Tavrel RC8800 Series"));
  EXPECT_EQ(std::u16string(address), u"172.16.0.4");

  SetValue((printers + u"\\Tavrel RC8800 Series").c_str(), u"Location", u"http://192.168.0.50/x");
  WCHAR fromLocation[64] = {};
  EXPECT_TRUE(ReadPrinterPortLocation(u"WSD-port4", fromLocation, u"Tavrel RC8800 Series"));
  EXPECT_EQ(std::u16string(fromLocation), u"192.168.0.50");
}

}  // namespace

namespace {

// The monitor's IPP-over-USB lookup takes every interface path (a composite device's later
// interfaces too) and, of several serving the port, the last one enumerated.
TEST(DevicePath, IppLookupTakesTheLastMatch) {
  winplat::FreshRoot root;
  const char16_t* ippClass = u"{F2F40381-F46D-4E51-BCE7-62DE6CF2D098}";
  const std::u16string first = u"\\\\?\\usbprint#vid_2e8a&pid_0c01#a#{f2f40381-f46d-4e51-bce7-62de6cf2d098}";
  const std::u16string second = u"\\\\?\\usbprint#vid_2e8a&pid_0c01#b#{f2f40381-f46d-4e51-bce7-62de6cf2d098}";
  const std::u16string other = u"\\\\?\\usbprint#vid_2e8a&pid_0c01#c#{f2f40381-f46d-4e51-bce7-62de6cf2d098}";
  // The last argument is the port number, so first and second compete for USB001 while other alone
  // serves USB002.
  ASSERT_EQ(simprinter::stage_usb_interface(ippClass, first, 1), 0);
  ASSERT_EQ(simprinter::stage_usb_interface(ippClass, second, 1), 0);
  ASSERT_EQ(simprinter::stage_usb_interface(ippClass, other, 2), 0);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(GetPrinterDeviceName_IPP(u"USB001", path));
  EXPECT_EQ(std::u16string(path), second);
  // Port names are compared without case here, unlike the WSD names above.
  ASSERT_TRUE(GetPrinterDeviceName_IPP(u"usb002", path));
  EXPECT_EQ(std::u16string(path), other);
  EXPECT_FALSE(GetPrinterDeviceName_IPP(u"USB003", path));
  // The buffer still held the path found for usb002, so this shows that a failed lookup clears it.
  EXPECT_EQ(path[0], 0);
  // The three interfaces were staged under the IPP class only, so the lookup for the printing
  // class must not return any of them.
  EXPECT_FALSE(GetPrinterDeviceName(u"USB001", path)) << "no printing-class interface serves the port";
}

}  // namespace
