// The platform clock (winplat/clock.h) and the kernel32 functions that read it: the tick count,
// the performance counter, the system and local time, and Sleep.
#include <winplat/clock.h>
#include <winplat/handles.h>

#include "thread_state.h"

#include <errhandlingapi.h>
#include <profileapi.h>
#include <synchapi.h>
#include <sysinfoapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <thread>

namespace winplat {

namespace {

int64_t host_monotonic() {  // 100-ns units
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

uint64_t host_wall() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return filetime_from_unix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

// Virtual time starts on a whole millisecond: it then moves in whole milliseconds only, and a
// wait that times out (its deadline is a tick count) moves it by exactly its time-out.
int64_t whole_ms(int64_t t) { return t - t % static_cast<int64_t>(kFileTimePerMs); }

// All fields are atomics so the readers (GetTickCount, ...) take no lock; changes are made under
// wait_mutex() so that a wait that checked the clock cannot miss the change's notification.
struct ClockState {
  std::atomic<bool> is_virtual{false};
  std::atomic<int64_t> virtual_ticks{0};     // 100-ns units, virtual mode
  std::atomic<int64_t> wall_minus_ticks{0};  // virtual mode: FILETIME now - virtual_ticks
  std::atomic<int64_t> real_offset{0};       // real mode: added to the host's monotonic clock
  std::atomic<uint32_t> grace_ms{50};
  std::atomic<bool> fixed_zone{false};
  std::atomic<int32_t> zone_minutes{0};
};

ClockState& state() {
  static ClockState* s = [] {
    auto* st = new ClockState;  // never destroyed: threads may read the clock during exit
    const char* env = std::getenv(kClockEnvVar);
    if (env && std::strcmp(env, "virtual") == 0) {
      int64_t ticks = whole_ms(host_monotonic());
      st->virtual_ticks = ticks;
      st->wall_minus_ticks = static_cast<int64_t>(host_wall()) - ticks;
      st->is_virtual = true;
    }
    return st;
  }();
  return *s;
}

int64_t precise_ticks(const ClockState& s) {
  return s.is_virtual ? s.virtual_ticks.load() : host_monotonic() + s.real_offset.load();
}

}  // namespace

uint64_t clock_precise_ticks() { return static_cast<uint64_t>(precise_ticks(state())); }

uint64_t clock_ticks_ms() { return clock_precise_ticks() / kFileTimePerMs; }

uint64_t clock_system_time() {
  ClockState& s = state();
  if (s.is_virtual) return static_cast<uint64_t>(s.virtual_ticks.load() + s.wall_minus_ticks.load());
  return host_wall();
}

int64_t clock_utc_offset(uint64_t filetime_utc) {
  ClockState& s = state();
  if (s.fixed_zone) return static_cast<int64_t>(s.zone_minutes.load()) * 60;
  // Floor division: dates before 1970 give negative Unix times.
  int64_t rel = static_cast<int64_t>(filetime_utc) - static_cast<int64_t>(kFileTimeUnixEpoch);
  int64_t secs = rel / static_cast<int64_t>(kFileTimePerSecond);
  if (rel % static_cast<int64_t>(kFileTimePerSecond) < 0) --secs;
  time_t t = static_cast<time_t>(secs);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

bool clock_is_virtual() { return state().is_virtual; }

void use_virtual_clock(std::optional<uint64_t> start_filetime) {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(wait_mutex());
  if (!s.is_virtual) {
    int64_t ticks = whole_ms(precise_ticks(s));
    s.virtual_ticks = ticks;
    s.wall_minus_ticks = static_cast<int64_t>(host_wall()) - ticks;
    s.is_virtual = true;
  }
  if (start_filetime) s.wall_minus_ticks = static_cast<int64_t>(*start_filetime) - s.virtual_ticks.load();
  wait_notify_all();
}

void use_real_clock() {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(wait_mutex());
  if (!s.is_virtual) return;
  // Programs compare tick counts: the real clock carries on from the virtual one if that ran ahead.
  int64_t behind = s.virtual_ticks.load() - host_monotonic();
  if (behind > s.real_offset) s.real_offset = behind;
  s.is_virtual = false;
  wait_notify_all();
}

void advance_clock(uint64_t ms) {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(wait_mutex());
  if (!s.is_virtual) return;
  s.virtual_ticks += static_cast<int64_t>(ms * kFileTimePerMs);
  wait_notify_all();
}

void set_wait_grace_ms(uint32_t ms) { state().grace_ms = ms; }
uint32_t wait_grace_ms() { return state().grace_ms; }

void set_time_zone_offset(std::optional<int32_t> minutes_east_of_utc) {
  ClockState& s = state();
  s.zone_minutes = minutes_east_of_utc.value_or(0);
  s.fixed_zone = minutes_east_of_utc.has_value();
}

// A finite wait whose grace ran out in virtual mode brings the clock to its deadline.
void detail::clock_advance_to_locked(uint64_t deadline_ms) {
  ClockState& s = state();
  if (!s.is_virtual) return;
  int64_t target = static_cast<int64_t>(deadline_ms * kFileTimePerMs);
  if (s.virtual_ticks.load() < target) s.virtual_ticks = target;
}

}  // namespace winplat

using namespace winplat;

EXTERN_C DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(clock_ticks_ms()); }

EXTERN_C ULONGLONG WINAPI GetTickCount64(void) { return clock_ticks_ms(); }

EXTERN_C BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(clock_precise_ticks());
  return TRUE;
}

EXTERN_C BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpFrequency->QuadPart = static_cast<LONGLONG>(kFileTimePerSecond);
  return TRUE;
}

EXTERN_C void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = to_filetime(clock_system_time());
}

EXTERN_C void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  GetSystemTimeAsFileTime(lpSystemTimeAsFileTime);
}

EXTERN_C void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  FILETIME ft = to_filetime(clock_system_time());
  FileTimeToSystemTime(&ft, lpSystemTime);
}

EXTERN_C void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  uint64_t now = clock_system_time();
  int64_t local = static_cast<int64_t>(now) + clock_utc_offset(now) * static_cast<int64_t>(kFileTimePerSecond);
  FILETIME ft = to_filetime(static_cast<uint64_t>(local < 0 ? 0 : local));
  FileTimeToSystemTime(&ft, lpSystemTime);
}

EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == INFINITE) {
    // Nothing ends an infinite sleep; block on the wait condition without ever being satisfied.
    std::unique_lock<std::mutex> lk(wait_mutex());
    wait_until(lk, kNoDeadline, [] { return false; });
    return;
  }
  if (clock_is_virtual()) {
    advance_clock(dwMilliseconds);
    sched_yield();
    return;
  }
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

EXTERN_C DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
  Sleep(dwMilliseconds);
  return 0;
}
