// GetAdaptersInfo over a substituted adapter list, and the host's own list against what the host
// shows of its interfaces in /sys.
#include <windows.h>
#include <iphlpapi.h>
#include <winplat/netadapters.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Adapters : public ::testing::Test {
 protected:
  void Use(std::vector<winplat::NetAdapter> list) {
    winplat::set_net_adapter_source([list] { return list; });
  }
  void TearDown() override { winplat::set_net_adapter_source(nullptr); }
};

winplat::NetAdapter Make(const std::string& name, UINT type, std::vector<BYTE> mac, DWORD index) {
  winplat::NetAdapter a;
  a.name = name;
  a.description = "Adapter " + name;
  a.type = type;
  a.address = std::move(mac);
  a.index = index;
  a.ip = "192.168.1.20";
  a.mask = "255.255.255.0";
  return a;
}

}  // namespace

TEST_F(Adapters, BufferSizeRules) {
  Use({Make("eth0", MIB_IF_TYPE_ETHERNET, {1, 2, 3, 4, 5, 6}, 2), Make("wlan0", IF_TYPE_IEEE80211, {7, 8}, 3)});
  ULONG cb = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &cb), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(cb, 2 * sizeof(IP_ADAPTER_INFO));
  std::vector<IP_ADAPTER_INFO> one(1);
  cb = sizeof(IP_ADAPTER_INFO);
  EXPECT_EQ(GetAdaptersInfo(one.data(), &cb), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(cb, 1408u);
  EXPECT_EQ(GetAdaptersInfo(one.data(), nullptr), static_cast<ULONG>(ERROR_INVALID_PARAMETER));

  Use({});
  cb = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &cb), static_cast<ULONG>(ERROR_NO_DATA));
}

TEST_F(Adapters, ListIsLinkedInsideTheBuffer) {
  Use({Make("eth0", MIB_IF_TYPE_ETHERNET, {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 2),
       Make("wlan0", IF_TYPE_IEEE80211, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3)});
  std::vector<IP_ADAPTER_INFO> buf(2);
  ULONG cb = 2 * sizeof(IP_ADAPTER_INFO);
  ASSERT_EQ(GetAdaptersInfo(buf.data(), &cb), static_cast<ULONG>(ERROR_SUCCESS));
  const IP_ADAPTER_INFO& a = buf[0];
  EXPECT_EQ(a.Next, &buf[1]);
  EXPECT_EQ(buf[1].Next, nullptr);
  EXPECT_STREQ(a.AdapterName, "eth0");
  EXPECT_STREQ(a.Description, "Adapter eth0");
  EXPECT_EQ(a.Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
  EXPECT_EQ(a.AddressLength, 6u);
  EXPECT_EQ(memcmp(a.Address, "\x00\x1B\x2C\x3D\x4E\x5F", 6), 0);
  EXPECT_EQ(a.Index, 2u);
  EXPECT_STREQ(a.IpAddressList.IpAddress.String, "192.168.1.20");
  EXPECT_STREQ(a.IpAddressList.IpMask.String, "255.255.255.0");
  EXPECT_EQ(a.IpAddressList.Next, nullptr);
  // A hardware address longer than the field is cut to its 8 bytes.
  EXPECT_EQ(buf[1].AddressLength, 8u);
  EXPECT_EQ(buf[1].Type, static_cast<UINT>(IF_TYPE_IEEE80211));
}

TEST_F(Adapters, OverlongNamesEndInsideTheirFields) {
  winplat::NetAdapter a = Make(std::string(400, 'n'), MIB_IF_TYPE_ETHERNET, {}, 1);
  a.description = std::string(300, 'd');
  a.ip = std::string(40, '9');
  Use({a});
  IP_ADAPTER_INFO info;
  ULONG cb = sizeof info;
  ASSERT_EQ(GetAdaptersInfo(&info, &cb), static_cast<ULONG>(ERROR_SUCCESS));
  EXPECT_EQ(strnlen(info.AdapterName, sizeof info.AdapterName), sizeof info.AdapterName - 1);
  EXPECT_EQ(strnlen(info.Description, sizeof info.Description), sizeof info.Description - 1);
  EXPECT_EQ(strnlen(info.IpAddressList.IpAddress.String, 16), 15u);
  EXPECT_EQ(info.AddressLength, 0u);
}

// Each interface the host lists carries the index, hardware address and kind that the system
// shows for it elsewhere: the interface's index by name, and its files under /sys/class/net.
TEST(HostAdapters, AgreeWithWhatTheSystemShows) {
  auto line = [](const std::string& path) {
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
  };
  for (const winplat::NetAdapter& a : winplat::host_net_adapters()) {
    SCOPED_TRACE(a.name);
    const std::string sys = "/sys/class/net/" + a.name;
    EXPECT_EQ(a.index, ::if_nametoindex(a.name.c_str()));
    std::string mac;
    for (BYTE b : a.address) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      mac += (mac.empty() ? "" : ":") + std::string(hex);
    }
    EXPECT_EQ(mac, line(sys + "/address"));
    const std::string arp = line(sys + "/type");
    const bool wireless = std::filesystem::exists(sys + "/wireless") || std::filesystem::exists(sys + "/phy80211");
    const UINT want = wireless ? IF_TYPE_IEEE80211 : arp == "1" ? MIB_IF_TYPE_ETHERNET : arp == "512" ? MIB_IF_TYPE_PPP : MIB_IF_TYPE_OTHER;
    EXPECT_EQ(a.type, want) << arp;
  }
}

// The machine setting stages the adapters every process of the root sees.
TEST(StagedAdapters, TheMachineSettingReplacesTheHostsList) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting(winplat::kStagedAdaptersSetting,
                                        "6,00-1A-2B-3C-4D-5E,Intel Ethernet;x,1,bad;71,0a:0b:0c:0d:0e:0f,Wireless, Inc"));
  ULONG cb = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &cb), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> buf(cb);
  auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buf.data());
  ASSERT_EQ(GetAdaptersInfo(info, &cb), static_cast<ULONG>(ERROR_SUCCESS));
  ASSERT_NE(info->Next, nullptr);
  EXPECT_EQ(info->Next->Next, nullptr);
  EXPECT_STREQ(info->Description, "Intel Ethernet");
  EXPECT_EQ(info->Type, 6u);
  ASSERT_EQ(info->AddressLength, 6u);
  EXPECT_EQ(info->Address[0], 0x00);
  EXPECT_EQ(info->Address[5], 0x5E);
  EXPECT_STREQ(info->Next->Description, "Wireless, Inc");
  EXPECT_EQ(info->Next->Type, 71u);
  EXPECT_EQ(info->Next->Address[5], 0x0F);
  // An empty value stages a machine without adapters.
  ASSERT_TRUE(winplat::set_root_setting(winplat::kStagedAdaptersSetting, ""));
  EXPECT_EQ(GetAdaptersInfo(nullptr, &cb), static_cast<ULONG>(ERROR_NO_DATA));
}
