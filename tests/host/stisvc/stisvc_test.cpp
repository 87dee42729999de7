#include <windows.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/testing.h>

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
