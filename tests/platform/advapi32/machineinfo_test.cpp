#include <machineinfo.h>

#include <errhandlingapi.h>
#include <winerror.h>

#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>

using winplat::FreshRoot;

TEST(MachineNames, UserNameCountsTheTerminator) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "Jürgen"));  // 6 characters, 7 bytes
  struct Case {
    bool buffer;
    DWORD size;
    BOOL ok;
    DWORD size_after;
  } wide[] = {
      {false, 0, FALSE, 7}, {true, 0, FALSE, 7}, {true, 6, FALSE, 7}, {true, 7, TRUE, 7}, {true, UNLEN + 1, TRUE, 7},
  };
  for (const auto& c : wide) {
    WCHAR buf[UNLEN + 1] = {};
    DWORD size = c.size;
    SetLastError(0);
    EXPECT_EQ(GetUserNameW(c.buffer ? buf : nullptr, &size), c.ok) << c.size;
    EXPECT_EQ(size, c.size_after) << c.size;
    if (c.ok)
      EXPECT_EQ(std::u16string(buf), u"Jürgen");
    else
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  // The A form counts bytes of the ANSI (UTF-8) text.
  char abuf[16];
  DWORD size = 7;
  EXPECT_FALSE(GetUserNameA(abuf, &size));
  EXPECT_EQ(size, 8u);
  ASSERT_TRUE(GetUserNameA(abuf, &size));
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(abuf, "Jürgen");
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(MachineNames, ComputerNameIsTheNetBiosForm) {
  FreshRoot root;
  WCHAR buf[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(buf, &size));  // nothing set: the machine's default
  EXPECT_EQ(std::u16string(buf), u"WORKSTATION");

  ASSERT_TRUE(winplat::set_root_setting("ComputerName", "printhost-with-a-long-name"));
  struct Case {
    DWORD size;
    BOOL ok;
    DWORD size_after;
  } cases[] = {{0, FALSE, 16}, {15, FALSE, 16}, {16, TRUE, 15}, {64, TRUE, 15}};
  for (const auto& c : cases) {
    size = c.size;
    SetLastError(0);
    EXPECT_EQ(GetComputerNameW(buf, &size), c.ok) << c.size;
    EXPECT_EQ(size, c.size_after) << c.size;
    if (c.ok)
      EXPECT_EQ(std::u16string(buf), u"PRINTHOST-WITH-");
    else
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  }
  char abuf[32];
  size = sizeof abuf;
  ASSERT_TRUE(GetComputerNameA(abuf, &size));
  EXPECT_STREQ(abuf, "PRINTHOST-WITH-");
  EXPECT_EQ(size, 15u);
}

TEST(MachineNames, ComputerNameExGivesEachForm) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("ComputerName", "printhost-with-a-long-name"));
  struct Case {
    COMPUTER_NAME_FORMAT type;
    std::u16string name;
  } cases[] = {
      {ComputerNameNetBIOS, u"PRINTHOST-WITH-"},
      {ComputerNameDnsHostname, u"printhost-with-a-long-name"},
      {ComputerNameDnsDomain, u""},
      {ComputerNameDnsFullyQualified, u"printhost-with-a-long-name"},
      {ComputerNamePhysicalNetBIOS, u"PRINTHOST-WITH-"},
  };
  for (const auto& c : cases) {
    WCHAR buf[64];
    DWORD size = static_cast<DWORD>(c.name.size());  // no room for the terminator
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameExW(c.type, buf, &size)) << c.type;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA)) << c.type;
    EXPECT_EQ(size, c.name.size() + 1) << c.type;
    ASSERT_TRUE(GetComputerNameExW(c.type, buf, &size)) << c.type;
    EXPECT_EQ(size, c.name.size()) << c.type;
    EXPECT_EQ(std::u16string(buf), c.name) << c.type;
  }
  WCHAR buf[64];
  DWORD size = 64;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameExW(ComputerNameMax, buf, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
