// Windows Sockets start-up and name resolution from the machine's hosts file.
#include <windows.h>
#include <ws2tcpip.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The addresses a name resolves to, dotted (IPv4) or as "v6:<first byte>...", or the error.
std::vector<std::string> Resolve(const char16_t* name, int family = AF_UNSPEC, int* error = nullptr) {
  ADDRINFOW hints{};
  hints.ai_family = family;
  PADDRINFOW result = nullptr;
  const int rc = GetAddrInfoW(name, nullptr, &hints, &result);
  if (error) *error = rc;
  std::vector<std::string> out;
  for (PADDRINFOW a = result; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* sin = reinterpret_cast<const SOCKADDR_IN*>(a->ai_addr);
      const auto& b = sin->sin_addr.S_un.S_un_b;
      out.push_back(std::to_string(b.s_b1) + "." + std::to_string(b.s_b2) + "." + std::to_string(b.s_b3) + "." +
                    std::to_string(b.s_b4));
      EXPECT_EQ(a->ai_addrlen, sizeof(SOCKADDR_IN));
    } else {
      const auto* sin6 = reinterpret_cast<const SOCKADDR_IN6*>(a->ai_addr);
      out.push_back("v6:" + std::to_string(sin6->sin6_addr.u.Byte[0]) + "/" + std::to_string(sin6->sin6_addr.u.Byte[15]));
      EXPECT_EQ(a->ai_family, AF_INET6);
    }
  }
  FreeAddrInfoW(result);
  return out;
}

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.host("Windows/System32/drivers/etc"));
    std::ofstream hosts(root_.host("Windows/System32/drivers/etc/hosts"));
    hosts << "# comment line\r\n"
             "127.0.0.1 localhost\r\n"
             "10.0.0.7\tPrinter.Lan  printer   # the office printer\r\n"
             "fe80::5 printer.lan\r\n"
             "999.1.1.1 broken.lan\r\n"
             "10.0.0.8 other.lan\r\n";
  }
  winplat::FreshRoot root_;
};

TEST_F(Winsock, StartAndCleanup) {
  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
  int error = 0;
  EXPECT_TRUE(Resolve(u"localhost", AF_UNSPEC, &error).empty());
  EXPECT_EQ(error, WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), -1);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);  // more than offered: the highest there is
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(Resolve(u"localhost"), std::vector<std::string>{"127.0.0.1"});  // still started once
  EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(Winsock, NamesFromTheHostsFile) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(Resolve(u"printer.lan"), (std::vector<std::string>{"10.0.0.7", "v6:254/5"}));
  EXPECT_EQ(Resolve(u"PRINTER"), (std::vector<std::string>{"10.0.0.7"}));  // an alias, any case
  EXPECT_EQ(Resolve(u"printer.lan", AF_INET), (std::vector<std::string>{"10.0.0.7"}));
  EXPECT_EQ(Resolve(u"printer.lan", AF_INET6), (std::vector<std::string>{"v6:254/5"}));
  EXPECT_EQ(Resolve(u"192.168.0.9"), (std::vector<std::string>{"192.168.0.9"}));  // a literal, no lookup
  int error = 0;
  EXPECT_TRUE(Resolve(u"nowhere.lan", AF_UNSPEC, &error).empty());
  EXPECT_EQ(error, WSAHOST_NOT_FOUND);
  EXPECT_TRUE(Resolve(u"broken.lan", AF_UNSPEC, &error).empty());  // a line without an address
  EXPECT_EQ(error, WSAHOST_NOT_FOUND);
  EXPECT_TRUE(Resolve(u"comment", AF_UNSPEC, &error).empty());
  EXPECT_TRUE(Resolve(u"other.lan", AF_INET6, &error).empty());
  EXPECT_EQ(error, WSANO_DATA);
  EXPECT_TRUE(Resolve(u"other.lan", 99, &error).empty());
  EXPECT_EQ(error, WSAEAFNOSUPPORT);
  ADDRINFOW hints{};
  hints.ai_flags = AI_NUMERICHOST;
  PADDRINFOW result = nullptr;
  EXPECT_EQ(GetAddrInfoW(u"other.lan", nullptr, &hints, &result), WSAHOST_NOT_FOUND);
  EXPECT_EQ(result, nullptr);
  // A service number becomes the port, in network byte order.
  ASSERT_EQ(GetAddrInfoW(u"other.lan", u"9100", nullptr, &result), 0);
  EXPECT_EQ(reinterpret_cast<const SOCKADDR_IN*>(result->ai_addr)->sin_port, static_cast<USHORT>(0x8C23));
  FreeAddrInfoW(result);
  EXPECT_EQ(WSACleanup(), 0);
}

}  // namespace

// The classic resolver and the address texts, as documented for Windows Sockets.
TEST_F(Winsock, ClassicResolverAndAddressTexts) {
  EXPECT_EQ(gethostbyname("printer.lan"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  hostent* h = gethostbyname("PRINTER");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->h_addrtype, AF_INET);
  EXPECT_EQ(h->h_length, 4);
  ASSERT_NE(h->h_addr_list[0], nullptr);
  EXPECT_EQ(h->h_addr_list[1], nullptr) << "IPv4 addresses only";
  in_addr a;
  std::memcpy(&a, h->h_addr_list[0], 4);
  EXPECT_STREQ(inet_ntoa(a), "10.0.0.7");
  EXPECT_EQ(gethostbyname("nowhere.lan"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

  const ULONG addr = inet_addr("10.0.0.8");
  h = gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->h_name, "other.lan");
  const ULONG unknown = inet_addr("10.9.9.9");
  EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&unknown), 4, AF_INET), nullptr);
  EXPECT_EQ(WSACleanup(), 0);

  // inet_addr: network byte order, the shorter forms and other bases, INADDR_NONE for the rest.
  const std::pair<const char*, ULONG> texts[] = {
      {"1.2.3.4", 0x04030201},  {"0x7f.1", 0x0100007F}, {"10.1.258", 0x0201010A}, {"0177.0.0.1", 0x0100007F},
      {"", INADDR_NONE},        {"1.2.3.256", INADDR_NONE}, {"1.2.3.4.5", INADDR_NONE}, {"a.b.c.d", INADDR_NONE},
      {"08.1.1.1", INADDR_NONE},
  };
  for (const auto& [text, value] : texts) EXPECT_EQ(inet_addr(text), value) << text;

  BYTE v4[4], v6[16];
  EXPECT_EQ(inet_pton(AF_INET, "192.168.1.2", v4), 1);
  EXPECT_EQ(v4[0], 192);
  EXPECT_EQ(inet_pton(AF_INET, "192.168.1", v4), 0);
  EXPECT_EQ(inet_pton(AF_INET6, "fe80::1", v6), 1);
  EXPECT_EQ(v6[0], 0xFE);
  EXPECT_EQ(v6[15], 1);
  EXPECT_EQ(inet_pton(AF_INET6, "fe80:::1", v6), 0);
  EXPECT_EQ(inet_pton(99, "1.2.3.4", v4), -1);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}
