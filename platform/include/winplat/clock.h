// The one clock of the platform. GetTickCount, the system and local time, the performance counter,
// Sleep and every wait time-out read it, so a test can switch a process to a virtual clock and run
// a 30-second device time-out without waiting 30 seconds.
//
// Real mode: the tick count and the performance counter follow the host's monotonic clock; the
// date follows the host's wall clock and time zone.
//
// Virtual mode: the tick count and the date move only when advance_clock() is called or a thread
// calls Sleep(n), which advances the clock by n and returns at once. A wait with a finite time-out
// first gives other threads a short real grace (wait_grace_ms) to signal; if none does, it moves
// the clock on to its deadline and times out. Advancing the clock wakes every wait whose deadline
// has passed. Setting WINPLAT_CLOCK=virtual in the environment starts a process in virtual mode.
#pragma once

#include <windef.h>

#include <cstdint>
#include <optional>

namespace winplat {

// Name of the environment variable that selects the clock of a new process ("virtual" or "real").
inline constexpr const char* kClockEnvVar = "WINPLAT_CLOCK";

// 100-nanosecond intervals from 1601-01-01 (the FILETIME epoch) to 1970-01-01 (the Unix epoch).
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr uint64_t kFileTimePerSecond = 10000000ULL;
inline constexpr uint64_t kFileTimePerMs = 10000ULL;

// Milliseconds since an arbitrary start; never goes backwards, also across mode switches.
uint64_t clock_ticks_ms();
// The same clock in 100-ns units (the performance counter; its frequency is 10 MHz).
uint64_t clock_precise_ticks();
// Now, in UTC, as a FILETIME value.
uint64_t clock_system_time();
// Offset of local time from UTC in seconds (local = UTC + offset) at the given UTC FILETIME
// value, by the host's time zone rules or the fixed offset set with set_time_zone_offset().
int64_t clock_utc_offset(uint64_t filetime_utc);

bool clock_is_virtual();
// Switches to virtual mode. The tick count carries on from where it is; the date starts at
// start_filetime (UTC) when given, else at the current date. Calling it again in virtual mode
// only moves the date to start_filetime, if given.
void use_virtual_clock(std::optional<uint64_t> start_filetime = std::nullopt);
// Back to the host's clocks; the tick count does not go back.
void use_real_clock();
// Moves the virtual clock forward and wakes the waits whose deadlines passed. No effect in real
// mode.
void advance_clock(uint64_t ms);
// Real time a finite wait gives other threads to signal before the virtual clock jumps to its
// deadline. Default 50 ms.
void set_wait_grace_ms(uint32_t ms);
uint32_t wait_grace_ms();

// Fixes the local time zone to a constant offset from UTC in minutes (no daylight saving), so
// tests get the same local times on every host. nullopt returns to the host's time zone.
void set_time_zone_offset(std::optional<int32_t> minutes_east_of_utc);

// Conversions between FILETIME values and the host's Unix times (for file times).
inline uint64_t filetime_from_unix(int64_t seconds, uint32_t nanoseconds) {
  return static_cast<uint64_t>(seconds * static_cast<int64_t>(kFileTimePerSecond) +
                               static_cast<int64_t>(kFileTimeUnixEpoch)) +
         nanoseconds / 100;
}
inline FILETIME to_filetime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}
inline uint64_t from_filetime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Puts the process on the virtual clock for the lifetime of the object (tests), then back on
// the real clock with the host's time zone and the default grace.
class VirtualClock {
 public:
  explicit VirtualClock(std::optional<uint64_t> start_filetime = std::nullopt) { use_virtual_clock(start_filetime); }
  ~VirtualClock() {
    use_real_clock();
    set_time_zone_offset(std::nullopt);
    set_wait_grace_ms(50);
  }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
};

}  // namespace winplat
