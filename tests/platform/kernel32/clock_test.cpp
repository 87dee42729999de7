#include <windows.h>
#include <winplat/clock.h>
#include <winplat/handles.h>
#include <winplat/sysinfo.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <ctime>
#include <thread>

using winplat::from_filetime;
using winplat::to_filetime;

namespace {

SYSTEMTIME st(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0, WORD dow = 0) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  t.wDayOfWeek = dow;
  return t;
}

uint64_t filetime_of(const SYSTEMTIME& t) {
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
  return from_filetime(ft);
}

::testing::AssertionResult same_time(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  if (a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
      a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds)
    return ::testing::AssertionSuccess();
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u vs %04u-%02u-%02u %02u:%02u:%02u.%03u", a.wYear,
                a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds, b.wYear, b.wMonth, b.wDay, b.wHour,
                b.wMinute, b.wSecond, b.wMilliseconds);
  return ::testing::AssertionFailure() << buf;
}

template <class F>
HANDLE start_thread(F* f) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, f, 0, nullptr);
}

void wait_for_waiters(size_t n) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (winplat::waiting_thread_count() < n) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // real time: Sleep() would move the clock
  }
}

constexpr uint64_t kMs = 10000;  // FILETIME units per millisecond

}  // namespace

TEST(TimeConversion, KnownDates) {
  struct Case {
    SYSTEMTIME t;
    uint64_t filetime;
    WORD day_of_week;
  } cases[] = {
      {st(1601, 1, 1), 0, 1},
      {st(1900, 3, 1), 94405824000000000ULL, 4},
      {st(1970, 1, 1), 116444736000000000ULL, 4},
      {st(2000, 1, 1), 125911584000000000ULL, 6},
      {st(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ULL, 2},
      {st(2024, 12, 31, 12, 34, 56, 789), 133801220967890000ULL, 2},
      {st(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ULL, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t.wYear);
    SYSTEMTIME in = c.t;
    in.wDayOfWeek = 6;  // ignored on input
    EXPECT_EQ(filetime_of(in), c.filetime);
    FILETIME ft = to_filetime(c.filetime);
    SYSTEMTIME out{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
    EXPECT_TRUE(same_time(out, c.t));
    EXPECT_EQ(out.wDayOfWeek, c.day_of_week);
  }
  // Sub-millisecond parts are dropped, not rounded.
  FILETIME ft = to_filetime(125911584000000000ULL + 9999);
  SYSTEMTIME out{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
  EXPECT_TRUE(same_time(out, st(2000, 1, 1)));
  // The largest FILETIME value.
  ft = to_filetime(0x7FFFFFFFFFFFFFFFULL);
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
  EXPECT_TRUE(same_time(out, st(30828, 9, 14, 2, 48, 5, 477)));
}

TEST(TimeConversion, RefusesInvalidValues) {
  SYSTEMTIME bad[] = {
      st(1600, 12, 31), st(30828, 1, 1),       st(2001, 13, 1),         st(2001, 0, 1),
      st(2001, 4, 31),  st(1900, 2, 29),       st(2001, 2, 29),         st(2000, 1, 0),
      st(2000, 1, 1, 24), st(2000, 1, 1, 0, 60), st(2000, 1, 1, 0, 0, 60), st(2000, 1, 1, 0, 0, 0, 1000),
  };
  for (const SYSTEMTIME& t : bad) {
    FILETIME ft{123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  FILETIME too_big = to_filetime(0x8000000000000000ULL);
  SYSTEMTIME out{};
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&too_big, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(TimeConversion, LocalFileTimesUseTheZoneOffset) {
  winplat::set_time_zone_offset(120);
  FILETIME utc = to_filetime(filetime_of(st(2000, 1, 1, 23, 30)));
  FILETIME local{}, back{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(from_filetime(local), filetime_of(st(2000, 1, 2, 1, 30)));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(from_filetime(back), from_filetime(utc));
  winplat::set_time_zone_offset(std::nullopt);

  // With the host's zone, the offset is the host's own for the present moment.
  time_t now = time(nullptr);
  tm host{};
  localtime_r(&now, &host);
  FILETIME u = to_filetime(winplat::filetime_from_unix(now, 0));
  ASSERT_TRUE(FileTimeToLocalFileTime(&u, &local));
  EXPECT_EQ(static_cast<int64_t>(from_filetime(local) - from_filetime(u)), host.tm_gmtoff * 10000000LL);
}

TEST(TimeConversion, TzSpecificLocalTimeFollowsTheZonesRules) {
  // North American Eastern time: daylight from the second Sunday of March, 2:00, to the first
  // Sunday of November, 2:00. Sydney: daylight from the first Sunday of October to the first
  // Sunday of April, across the new year.
  TIME_ZONE_INFORMATION eastern{};
  eastern.Bias = 300;
  eastern.DaylightBias = -60;
  eastern.StandardDate = st(0, 11, 1, 2, 0, 0, 0, 0);
  eastern.DaylightDate = st(0, 3, 2, 2, 0, 0, 0, 0);
  TIME_ZONE_INFORMATION sydney{};
  sydney.Bias = -600;
  sydney.DaylightBias = -60;
  sydney.StandardDate = st(0, 4, 1, 3, 0, 0, 0, 0);
  sydney.DaylightDate = st(0, 10, 1, 2, 0, 0, 0, 0);
  TIME_ZONE_INFORMATION fixed{};
  fixed.Bias = -330;

  struct Case {
    const TIME_ZONE_INFORMATION* zone;
    SYSTEMTIME utc, local;
    bool unique;  // the local time names one instant (not in the hour that repeats in autumn)
  } cases[] = {
      {&eastern, st(2023, 1, 15, 12), st(2023, 1, 15, 7), true},
      {&eastern, st(2023, 7, 1, 12), st(2023, 7, 1, 8), true},
      {&eastern, st(2023, 3, 12, 6, 59), st(2023, 3, 12, 1, 59), true},  // last minute of standard time
      {&eastern, st(2023, 3, 12, 7, 0), st(2023, 3, 12, 3, 0), true},    // clocks jump from 2:00 to 3:00
      {&eastern, st(2023, 11, 5, 5, 59), st(2023, 11, 5, 1, 59), false},  // still daylight time
      {&eastern, st(2023, 11, 5, 6, 0), st(2023, 11, 5, 1, 0), true},     // back to standard time
      {&sydney, st(2023, 1, 15, 0), st(2023, 1, 15, 11), true},
      {&sydney, st(2023, 7, 1, 0), st(2023, 7, 1, 10), true},
      {&sydney, st(2023, 12, 31, 20), st(2024, 1, 1, 7), true},
      {&fixed, st(2023, 7, 1, 20), st(2023, 7, 2, 1, 30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.utc.wYear << "-" << c.utc.wMonth << "-" << c.utc.wDay << " " << c.utc.wHour
                                    << ":" << c.utc.wMinute);
    SYSTEMTIME local{}, utc{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(c.zone, &c.utc, &local));
    EXPECT_TRUE(same_time(local, c.local));
    if (!c.unique) continue;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(c.zone, &c.local, &utc));
    EXPECT_TRUE(same_time(utc, c.utc));
  }

  // Without a zone record the host's zone applies (here fixed for the test).
  winplat::set_time_zone_offset(-180);
  SYSTEMTIME utc = st(2023, 7, 1, 2), local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  EXPECT_TRUE(same_time(local, st(2023, 6, 30, 23)));
  winplat::set_time_zone_offset(std::nullopt);
}

TEST(VirtualClock, SleepAndTimeOutsCostNoRealTime) {
  winplat::VirtualClock clock;
  auto real_start = std::chrono::steady_clock::now();
  ULONGLONG t0 = GetTickCount64();
  DWORD t0_32 = GetTickCount();
  FILETIME f0;
  GetSystemTimeAsFileTime(&f0);
  LARGE_INTEGER q0, freq;
  QueryPerformanceCounter(&q0);
  QueryPerformanceFrequency(&freq);

  Sleep(30000);
  EXPECT_EQ(GetTickCount64(), t0 + 30000);

  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount64(), t0 + 90000) << "the time-out moved the clock to its deadline";
  HANDLE two[2] = {ev, ev};
  EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 5000), static_cast<DWORD>(WAIT_TIMEOUT));

  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  EnterCriticalSection(&cs);
  EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 45000));
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);

  winplat::advance_clock(1500);
  const uint64_t moved = 30000 + 60000 + 5000 + 45000 + 1500;
  EXPECT_EQ(GetTickCount64(), t0 + moved);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(t0_32 + moved));
  FILETIME f1;
  GetSystemTimeAsFileTime(&f1);
  EXPECT_EQ(from_filetime(f1) - from_filetime(f0), moved * kMs);
  LARGE_INTEGER q1;
  QueryPerformanceCounter(&q1);
  EXPECT_EQ(q1.QuadPart - q0.QuadPart, static_cast<LONGLONG>(moved) * freq.QuadPart / 1000);

  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(60))
      << "141 virtual seconds must not be waited for";
  CloseHandle(ev);
}

TEST(VirtualClock, DatesStartWhereAskedAndMoveWithTheClock) {
  winplat::VirtualClock clock(125911584000000000ULL);  // 2000-01-01 00:00 UTC
  winplat::set_time_zone_offset(-300);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_TRUE(same_time(now, st(2000, 1, 1)));
  EXPECT_EQ(now.wDayOfWeek, 6);
  GetLocalTime(&now);
  EXPECT_TRUE(same_time(now, st(1999, 12, 31, 19)));

  Sleep(1500);
  winplat::advance_clock(3600 * 1000);
  GetLocalTime(&now);
  EXPECT_TRUE(same_time(now, st(1999, 12, 31, 20, 0, 1, 500)));
  GetSystemTime(&now);
  EXPECT_TRUE(same_time(now, st(2000, 1, 1, 1, 0, 1, 500)));
}

TEST(VirtualClock, AdvancingWakesOnlyWaitsWhoseDeadlinePassed) {
  winplat::VirtualClock clock;
  winplat::set_wait_grace_ms(600000);  // only the clock can end these waits now
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto body = [&]() -> DWORD { return WaitForSingleObject(ev, 10000); };
  size_t before = winplat::waiting_thread_count();
  HANDLE t = start_thread(&body);
  wait_for_waiters(before + 1);

  winplat::advance_clock(4000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "woken before its deadline";
  winplat::advance_clock(6000);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(t);

  // A signal ends a wait without moving the clock.
  ULONGLONG ticks = GetTickCount64();
  t = start_thread(&body);
  wait_for_waiters(before + 1);
  SetEvent(ev);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(GetTickCount64(), ticks);
  CloseHandle(t);
  CloseHandle(ev);
}

TEST(VirtualClock, TickCountDoesNotGoBackWhenRealTimeReturns) {
  ULONGLONG ahead;
  {
    winplat::VirtualClock clock;
    winplat::advance_clock(3600 * 1000);
    ahead = GetTickCount64();
  }
  EXPECT_FALSE(winplat::clock_is_virtual());
  EXPECT_GE(GetTickCount64(), ahead);
}

TEST(RealClock, FollowsTheHostClocks) {
  ASSERT_FALSE(winplat::clock_is_virtual());
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  int64_t host_now = static_cast<int64_t>(winplat::filetime_from_unix(time(nullptr), 0));
  EXPECT_LT(std::llabs(static_cast<int64_t>(from_filetime(ft)) - host_now), 5 * 10000000LL);

  ULONGLONG t0 = GetTickCount64();
  LARGE_INTEGER q0, q1, freq;
  QueryPerformanceCounter(&q0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Sleep(5);
  QueryPerformanceCounter(&q1);
  EXPECT_GE(GetTickCount64() - t0, 24u);
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 10000000);
  EXPECT_GE(q1.QuadPart - q0.QuadPart, 25 * freq.QuadPart / 1000);
}

TEST(SystemInfo, DescribesAnX64Machine) {
  SYSTEM_INFO si{}, native{};
  GetSystemInfo(&si);
  GetNativeSystemInfo(&native);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(si.dwPageSize, 4096u);
  EXPECT_EQ(si.dwAllocationGranularity, 65536u);
  EXPECT_EQ(si.dwProcessorType, static_cast<DWORD>(PROCESSOR_AMD_X8664));
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_LE(si.dwNumberOfProcessors, 64u);
  EXPECT_EQ(static_cast<DWORD>(std::popcount(si.dwActiveProcessorMask)), si.dwNumberOfProcessors);
  EXPECT_EQ(native.dwNumberOfProcessors, si.dwNumberOfProcessors);
  EXPECT_EQ(native.wProcessorArchitecture, si.wProcessorArchitecture);

  DWORD host = si.dwNumberOfProcessors;
  winplat::set_processor_count(48);
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, 48u);
  EXPECT_EQ(si.dwActiveProcessorMask, (DWORD_PTR(1) << 48) - 1);
  winplat::set_processor_count(0);
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, host);

  BOOL wow = TRUE;
  EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
  EXPECT_FALSE(wow);
}

TEST(SystemInfo, ReportsWindows10) {
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 10u);
  EXPECT_EQ(ex.dwMinorVersion, 0u);
  EXPECT_EQ(ex.dwBuildNumber, 19045u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOA a{};
  a.dwOSVersionInfoSize = sizeof a;
  ASSERT_TRUE(GetVersionExA(&a));
  EXPECT_EQ(a.dwBuildNumber, 19045u);
  EXPECT_EQ(a.szCSDVersion[0], '\0');

  OSVERSIONINFOW w{};
  w.dwOSVersionInfoSize = sizeof w - 1;
  EXPECT_FALSE(GetVersionExW(&w)) << "the size member must name the record";

  DWORD v = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(v)), 10);
  EXPECT_EQ(HIBYTE(LOWORD(v)), 0);
  EXPECT_EQ(HIWORD(v), 19045);
}
