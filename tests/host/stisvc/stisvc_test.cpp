#include <windows.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include "stisvc.h"

// The devices are held from the moment the service is asked to start until it has stopped, and a
// caller that sleeps the whole wait hint overshoots a 3-second budget while the stop itself fits.
TEST(StillImageService, HoldsTheDevicesUntilStoppedAndHintsLongerThanItTakes) {
  winplat::FreshRoot root;
  winplat::use_virtual_clock();
  ASSERT_TRUE(stisvc::install(true));
  EXPECT_TRUE(stisvc::devices_held());

  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE svc = OpenServiceW(scm, stisvc::kServiceName, SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_GT(st.dwWaitHint, 3000u);
  EXPECT_TRUE(stisvc::devices_held());
  winplat::advance_clock(stisvc::Timing{}.stop_ms);
  EXPECT_LT(stisvc::Timing{}.stop_ms, 3000u);
  EXPECT_FALSE(stisvc::devices_held());

  ASSERT_TRUE(StartServiceW(svc, 0, nullptr));
  EXPECT_TRUE(stisvc::devices_held());
  winplat::advance_clock(stisvc::Timing{}.start_ms);
  ASSERT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  winplat::use_real_clock();

  // Installed stopped, it holds nothing.
  ASSERT_TRUE(stisvc::install(false));
  EXPECT_FALSE(stisvc::devices_held());
}

namespace {

// Opens a still-image device as the push-scan tool does; the descriptor's vendor and product id,
// or the open's error.
struct Probe {
  DWORD error = 0;
  uint16_t vendor = 0, product = 0;
};
Probe probe(const char16_t* name) {
  Probe p;
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    p.error = GetLastError();
    return p;
  }
  uint16_t desc[4] = {};
  DWORD got = 0;
  if (!DeviceIoControl(h, stisvc::kIoctlGetDeviceDescriptor, nullptr, 0, desc, sizeof(desc), &got, nullptr) ||
      got != sizeof(desc))
    p.error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
  p.vendor = desc[0];
  p.product = desc[1];
  CloseHandle(h);
  return p;
}

}  // namespace

// The set-up machine has the scanner attached as "\\.\Usbscan0"; the machine's device provider
// makes it reachable in a process that never attached it. It is busy while the service holds it,
// takes new ids when attached again, and is gone once detached; other names reach nothing.
TEST(StillImageDevices, ReachTheProcessThroughTheMachinesProvider) {
  winplat::FreshRoot root(true);
  EXPECT_EQ(probe(u"\\\\.\\Usbscan0").error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(stisvc::install(false));
  Probe p = probe(u"\\\\.\\USBSCAN0");
  EXPECT_EQ(p.error, 0u);
  EXPECT_EQ(p.vendor, 0x2E8A);
  EXPECT_EQ(p.product, 0x1A2B);
  for (const char16_t* other : {u"\\\\.\\Usbscan1", u"\\\\.\\Usbscan00", u"\\\\.\\Usbscan", u"\\\\.\\Usbscan0x"}) {
    SCOPED_TRACE(winplat::to_utf8(other));
    EXPECT_EQ(probe(other).error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  ASSERT_TRUE(stisvc::attach_scanner(0, 0x04B8, 0x0142));
  ASSERT_TRUE(stisvc::attach_scanner(126, 0x2E8A, 0x1A2C));
  p = probe(u"\\\\.\\Usbscan0");
  EXPECT_EQ(p.vendor, 0x04B8);
  EXPECT_EQ(p.product, 0x0142);
  EXPECT_EQ(probe(u"\\\\.\\Usbscan126").product, 0x1A2C);
  stisvc::detach_scanners();
  EXPECT_EQ(probe(u"\\\\.\\Usbscan0").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(probe(u"\\\\.\\Usbscan126").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The service hands a device over to the program that takes its lock: that program's process
// opens it while the service runs; the lock is one program's at a time, and once it is given
// back the service holds the device again. Other devices stay held.
TEST(StillImageDevices, TheServiceHandsADeviceOverUnderItsLock) {
  winplat::FreshRoot root(true);
  ASSERT_TRUE(stisvc::attach_scanner(3, 0x2E8A, 0x1A2C));
  EXPECT_FALSE(stisvc::lent_to_this_process(u"\\\\.\\Usbscan0"));
  {
    stisvc::DeviceLock lock(u"\\\\.\\Usbscan0");
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(stisvc::lent_to_this_process(u"\\\\.\\usbscan0"));
    Probe p = probe(u"\\\\.\\Usbscan0");
    EXPECT_EQ(p.error, 0u);
    EXPECT_EQ(p.product, 0x1A2B);
    EXPECT_EQ(probe(u"\\\\.\\Usbscan3").error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    stisvc::DeviceLock second(u"\\\\.\\Usbscan0");
    EXPECT_FALSE(second.held());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_TRUE(stisvc::DeviceLock(u"\\\\.\\Usbscan3").held());
  }
  EXPECT_FALSE(stisvc::lent_to_this_process(u"\\\\.\\Usbscan0"));
  EXPECT_EQ(probe(u"\\\\.\\Usbscan0").error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(stisvc::DeviceLock(u"\\\\.\\Usbscan0").held());
}
