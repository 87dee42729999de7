#include <windows.h>
#include <winsvc.h>
#include <winplat/clock.h>
#include <winplat/services.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using winplat::FreshRoot;

namespace {

// A fresh machine on the virtual clock, with the still-image service running: it takes 500 ms to
// stop and 800 ms to start and reports a wait hint of 5 seconds meanwhile.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    winplat::use_virtual_clock();
    winplat::ServiceDefinition d;
    d.name = u"stisvc";
    d.display_name = u"Windows Image Acquisition (WIA)";
    d.start_ms = 800;
    d.stop_ms = 500;
    d.wait_hint_ms = 5000;
    d.running = true;
    ASSERT_TRUE(winplat::install_service(d));
    scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm_, nullptr);
  }
  void TearDown() override {
    CloseServiceHandle(scm_);
    winplat::use_real_clock();
  }

  SERVICE_STATUS_PROCESS query(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s), &needed));
    return s;
  }

  FreshRoot root_;
  SC_HANDLE scm_ = nullptr;
};

}  // namespace

TEST_F(Services, StopAndStartPassThroughPendingStatesWithCheckpointsAndWaitHints) {
  SC_HANDLE svc = OpenServiceW(scm_, u"StiSvc", SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(svc, nullptr);
  SERVICE_STATUS_PROCESS s = query(svc);
  EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(s.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
  EXPECT_NE(s.dwProcessId, 0u);

  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_EQ(st.dwWaitHint, 5000u);
  EXPECT_EQ(st.dwCheckPoint, 1u);
  winplat::advance_clock(100);
  s = query(svc);
  EXPECT_EQ(s.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_GT(s.dwCheckPoint, 1u);  // the checkpoint advances while the service is pending
  // A pending service takes no control.
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
  // Nor is it started: until its stop is done it counts as running.
  SC_HANDLE starter = OpenServiceW(scm_, u"stisvc", SERVICE_START);
  ASSERT_NE(starter, nullptr);
  EXPECT_FALSE(StartServiceW(starter, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  EXPECT_EQ(query(svc).dwCurrentState, SERVICE_STOP_PENDING);
  CloseServiceHandle(starter);
  winplat::advance_clock(400);
  s = query(svc);
  EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(s.dwProcessId, 0u);
  EXPECT_EQ(s.dwWaitHint, 0u);
  EXPECT_EQ(winplat::service_state(u"stisvc"), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  // Starting needs SERVICE_START access.
  EXPECT_FALSE(StartServiceW(svc, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseServiceHandle(svc));

  svc = OpenServiceW(scm_, u"stisvc", SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  ASSERT_TRUE(StartServiceW(svc, 0, nullptr));
  s = query(svc);
  EXPECT_EQ(s.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(s.dwWaitHint, 5000u);
  EXPECT_FALSE(StartServiceW(svc, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  winplat::advance_clock(800);
  SERVICE_STATUS plain{};
  ASSERT_TRUE(QueryServiceStatus(svc, &plain));
  EXPECT_EQ(plain.dwCurrentState, SERVICE_RUNNING);
  EXPECT_FALSE(StartServiceW(svc, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_INTERROGATE, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
  CloseServiceHandle(svc);
}

TEST_F(Services, RefusalsCarryTheDocumentedErrors) {
  EXPECT_EQ(OpenSCManagerW(u"\\\\elsewhere", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_EQ(OpenSCManagerW(nullptr, u"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
  EXPECT_EQ(OpenServiceW(scm_, u"nosuchsvc", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(OpenServiceW(nullptr, u"stisvc", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  SC_HANDLE svc = OpenServiceW(scm_, u"stisvc", SERVICE_QUERY_STATUS);
  ASSERT_NE(svc, nullptr);
  BYTE small[sizeof(SERVICE_STATUS_PROCESS) - 1];
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, small, sizeof(small), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, sizeof(SERVICE_STATUS_PROCESS));
  SERVICE_STATUS_PROCESS s;
  EXPECT_FALSE(QueryServiceStatusEx(svc, static_cast<SC_STATUS_TYPE>(1), reinterpret_cast<LPBYTE>(&s), sizeof(s), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  SERVICE_STATUS st;
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));  // opened without SERVICE_STOP
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(winplat::service_state(u"stisvc"), static_cast<DWORD>(SERVICE_RUNNING));
  // A manager handle is no service handle, and a closed handle is no handle.
  EXPECT_FALSE(QueryServiceStatus(scm_, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(CloseServiceHandle(svc));
  EXPECT_FALSE(CloseServiceHandle(svc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  svc = OpenServiceW(scm_, u"stisvc", SERVICE_ALL_ACCESS);
  EXPECT_FALSE(ControlService(svc, 0x7F, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
  CloseServiceHandle(svc);
}

TEST_F(Services, DependentsAreListedAndHoldTheServiceTheyNeed) {
  winplat::ServiceDefinition d;
  d.name = u"scanevents";
  d.display_name = u"Scan events";
  d.depends_on = u"stisvc";
  d.stop_ms = 200;
  d.wait_hint_ms = 1000;
  d.running = true;
  ASSERT_TRUE(winplat::install_service(d));

  SC_HANDLE svc = OpenServiceW(scm_, u"stisvc", SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  SERVICE_STATUS st;
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));

  // The first call sizes the buffer.
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumDependentServicesW(svc, SERVICE_ACTIVE, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  ASSERT_GT(needed, sizeof(ENUM_SERVICE_STATUSW));
  std::vector<BYTE> buf(needed);
  auto* list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buf.data());
  ASSERT_TRUE(EnumDependentServicesW(svc, SERVICE_ACTIVE, list, needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(list[0].lpServiceName), u"scanevents");
  EXPECT_EQ(std::u16string(list[0].lpDisplayName), u"Scan events");
  EXPECT_EQ(list[0].ServiceStatus.dwCurrentState, SERVICE_RUNNING);
  EXPECT_GE(reinterpret_cast<BYTE*>(list[0].lpServiceName), buf.data() + sizeof(ENUM_SERVICE_STATUSW));
  EXPECT_LE(reinterpret_cast<BYTE*>(list[0].lpDisplayName) + sizeof(u"Scan events"), buf.data() + buf.size());

  SC_HANDLE dep = OpenServiceW(scm_, list[0].lpServiceName, SERVICE_ALL_ACCESS);
  ASSERT_TRUE(ControlService(dep, SERVICE_CONTROL_STOP, &st));
  winplat::advance_clock(200);
  ASSERT_TRUE(EnumDependentServicesW(svc, SERVICE_ACTIVE, list, needed, &needed, &count));
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(EnumDependentServicesW(svc, SERVICE_INACTIVE, list, static_cast<DWORD>(buf.size()), &needed, &count));
  EXPECT_EQ(count, 1u);

  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  winplat::advance_clock(500);
  EXPECT_EQ(winplat::service_state(u"stisvc"), static_cast<DWORD>(SERVICE_STOPPED));
  // Starting the dependent starts the service it needs first; it runs once that one does.
  ASSERT_TRUE(StartServiceW(dep, 0, nullptr)) << GetLastError();
  EXPECT_EQ(winplat::service_state(u"stisvc"), static_cast<DWORD>(SERVICE_START_PENDING));
  EXPECT_EQ(winplat::service_state(u"scanevents"), static_cast<DWORD>(SERVICE_START_PENDING));
  winplat::advance_clock(800);
  EXPECT_EQ(winplat::service_state(u"stisvc"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(winplat::service_state(u"scanevents"), static_cast<DWORD>(SERVICE_RUNNING));
  CloseServiceHandle(dep);
  CloseServiceHandle(svc);
}

// The list holds the dependents' own dependents too, in the reverse of the order they start in (a
// service before the one it needs), so stopping them in list order never meets a running
// dependent; a stopped service in the chain still passes its dependents on.
TEST_F(Services, DependentsOfDependentsAreListedBeforeTheServiceTheyNeed) {
  struct Def {
    const char16_t* name;
    const char16_t* needs;
    bool running;
  };
  for (const Def& def : {Def{u"scanevents", u"stisvc", true}, Def{u"scanalerts", u"scanevents", true},
                         Def{u"faxscan", u"stisvc", false}, Def{u"faxnotify", u"faxscan", false},
                         Def{u"unrelated", u"", true}}) {
    winplat::ServiceDefinition d;
    d.name = def.name;
    d.depends_on = def.needs;
    d.running = def.running;
    ASSERT_TRUE(winplat::install_service(d));
  }
  SC_HANDLE svc = OpenServiceW(scm_, u"stisvc", SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  auto names = [&](DWORD state) {
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumDependentServicesW(svc, state, nullptr, 0, &needed, &count));
    std::vector<BYTE> buf(needed);
    auto* list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buf.data());
    std::vector<std::u16string> out;
    if (!EnumDependentServicesW(svc, state, list, needed, &needed, &count)) return out;
    for (DWORD i = 0; i < count; ++i) out.emplace_back(list[i].lpServiceName);
    return out;
  };
  using Names = std::vector<std::u16string>;
  EXPECT_EQ(names(SERVICE_ACTIVE), (Names{u"scanalerts", u"scanevents"}));
  EXPECT_EQ(names(SERVICE_INACTIVE), (Names{u"faxnotify", u"faxscan"}));
  EXPECT_EQ(names(SERVICE_STATE_ALL), (Names{u"scanalerts", u"scanevents", u"faxnotify", u"faxscan"}));

  // Stopping in list order: each stop is taken, and the service stops last.
  SERVICE_STATUS st;
  for (const std::u16string& name : names(SERVICE_ACTIVE)) {
    SC_HANDLE dep = OpenServiceW(scm_, name.c_str(), SERVICE_STOP);
    EXPECT_TRUE(ControlService(dep, SERVICE_CONTROL_STOP, &st)) << GetLastError();
    CloseServiceHandle(dep);
  }
  EXPECT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st)) << GetLastError();
  CloseServiceHandle(svc);
}

// A start reaches down the chain of services it needs: the stopped ones start first, each once the
// one it needs runs; the chain stops at a service already running or starting. A chain that cannot
// be started whole (a missing service, one on its way down, a definition that loops back) starts
// nothing.
TEST_F(Services, AStartStartsTheStoppedServicesItNeedsFirst) {
  struct Def {
    const char16_t* name;
    const char16_t* needs;
    uint32_t start_ms;
  };
  for (const Def& def : {Def{u"scanevents", u"stisvc", 300}, Def{u"scanalerts", u"scanevents", 100},
                         Def{u"orphan", u"nosuchsvc", 0}, Def{u"needsorphan", u"orphan", 0},
                         Def{u"loopa", u"loopb", 0}, Def{u"loopb", u"loopa", 0}, Def{u"self", u"self", 0}}) {
    winplat::ServiceDefinition d;
    d.name = def.name;
    d.depends_on = def.needs;
    d.start_ms = def.start_ms;
    d.stop_ms = 100;
    ASSERT_TRUE(winplat::install_service(d));
  }
  auto state = [](const char16_t* name) { return winplat::service_state(name); };
  auto start = [&](const char16_t* name) {
    SC_HANDLE svc = OpenServiceW(scm_, name, SERVICE_START);
    EXPECT_NE(svc, nullptr);
    SetLastError(0);
    const bool ok = StartServiceW(svc, 0, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    CloseServiceHandle(svc);
    return error;
  };

  // stisvc runs: scanevents and then scanalerts start; scanalerts waits for scanevents.
  EXPECT_EQ(start(u"scanalerts"), 0u);
  EXPECT_EQ(state(u"scanevents"), static_cast<DWORD>(SERVICE_START_PENDING));
  EXPECT_EQ(state(u"scanalerts"), static_cast<DWORD>(SERVICE_START_PENDING));
  winplat::advance_clock(300);
  EXPECT_EQ(state(u"scanevents"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(state(u"scanalerts"), static_cast<DWORD>(SERVICE_START_PENDING));  // its own start just began
  winplat::advance_clock(100);
  EXPECT_EQ(state(u"scanalerts"), static_cast<DWORD>(SERVICE_RUNNING));

  // Everything down: a start of the top brings up the whole chain, in order.
  SERVICE_STATUS st;
  for (const char16_t* name : {u"scanalerts", u"scanevents", u"stisvc"}) {
    SC_HANDLE svc = OpenServiceW(scm_, name, SERVICE_STOP);
    EXPECT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st)) << GetLastError();
    CloseServiceHandle(svc);
    winplat::advance_clock(500);
  }
  EXPECT_EQ(start(u"scanalerts"), 0u);
  const std::vector<std::pair<uint64_t, std::vector<DWORD>>> steps = {
      {799, {SERVICE_START_PENDING, SERVICE_START_PENDING, SERVICE_START_PENDING}},
      {1, {SERVICE_RUNNING, SERVICE_START_PENDING, SERVICE_START_PENDING}},
      {300, {SERVICE_RUNNING, SERVICE_RUNNING, SERVICE_START_PENDING}},
      {100, {SERVICE_RUNNING, SERVICE_RUNNING, SERVICE_RUNNING}},
  };
  for (const auto& [ms, want] : steps) {
    winplat::advance_clock(ms);
    EXPECT_EQ((std::vector<DWORD>{state(u"stisvc"), state(u"scanevents"), state(u"scanalerts")}), want);
  }

  // A service needed that is on its way down cannot start.
  for (const char16_t* name : {u"scanalerts", u"scanevents"}) {
    SC_HANDLE svc = OpenServiceW(scm_, name, SERVICE_STOP);
    EXPECT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
    CloseServiceHandle(svc);
    winplat::advance_clock(100);
  }
  EXPECT_EQ(state(u"scanevents"), static_cast<DWORD>(SERVICE_STOPPED));
  SC_HANDLE sti = OpenServiceW(scm_, u"stisvc", SERVICE_STOP);
  EXPECT_TRUE(ControlService(sti, SERVICE_CONTROL_STOP, &st));
  CloseServiceHandle(sti);
  EXPECT_EQ(start(u"scanalerts"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
  EXPECT_EQ(state(u"scanevents"), static_cast<DWORD>(SERVICE_STOPPED));

  // A missing service, also further down; a loop, also onto itself: nothing in the chain starts.
  EXPECT_EQ(start(u"orphan"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_DELETED));
  EXPECT_EQ(start(u"needsorphan"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_DELETED));
  EXPECT_EQ(state(u"orphan"), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(start(u"loopa"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
  EXPECT_EQ(start(u"self"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
  EXPECT_EQ(state(u"loopa"), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(state(u"loopb"), static_cast<DWORD>(SERVICE_STOPPED));
}
