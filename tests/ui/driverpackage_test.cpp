// The installed driver package on the staged machine: its setup information file published as
// Windows' driver store publishes it, and the version the About page shows from it.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicedialogs.h"
#include "driverpackage.h"

namespace {

std::u16string Widen(const char* s) {
  std::u16string w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  return w;
}

// The staged machine holds one published package, oem0.inf (the first number the store gives),
// whose DriverVer is the package's date and version; the About page's lookup shows that version
// for the printer's driver, and nothing for a driver the package does not list.
TEST(DriverPackage, StagedMachineShowsTheInstalledVersion) {
  winplat::FreshRoot root(true);
  std::vector<std::u16string> published;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(u"C:\\Windows\\inf\\oem*.inf", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do published.push_back(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(published, std::vector<std::u16string>{u"oem0.inf"});

  WCHAR driverVer[128] = {};
  GetPrivateProfileStringW(u"Version", u"DriverVer", u"", driverVer, ARRAYSIZE(driverVer),
                           u"C:\\Windows\\INF\\oem0.inf");
  EXPECT_EQ(std::u16string(driverVer), Widen(driverpackage::kDate) + u"," + Widen(driverpackage::kVersion));

  WCHAR version[128] = u"stale";
  GetInstalledDriverVersion(u"Tavrel RC8800 Series", version, ARRAYSIZE(version));
  EXPECT_EQ(std::u16string(version), Widen(driverpackage::kVersion));
  GetInstalledDriverVersion(u"Another Printer", version, ARRAYSIZE(version));
  EXPECT_EQ(std::u16string(version), u"");
}

}  // namespace
