// Conversions between FILETIME (100-ns intervals since 1601-01-01 UTC), SYSTEMTIME and local
// time. The calendar is the proleptic Gregorian one, as Windows uses for every date.
#include <winplat/clock.h>

#include <errhandlingapi.h>
#include <sysinfoapi.h>

#include <cstdint>

using namespace winplat;

namespace {

constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int64_t kTicksPerDay = 86400LL * 10000000LL;
constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && is_leap(y)) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a Gregorian date (the usual era-of-400-years computation).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

bool valid_systemtime(const SYSTEMTIME& st) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12) return false;
  if (st.wDay < 1 || st.wDay > days_in_month(st.wYear, st.wMonth)) return false;
  return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// FILETIME value of a valid SYSTEMTIME.
int64_t ticks_of(const SYSTEMTIME& st) {
  int64_t days = days_from_civil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
  return days * kTicksPerDay +
         ((st.wHour * 60LL + st.wMinute) * 60LL + st.wSecond) * 10000000LL + st.wMilliseconds * 10000LL;
}

// SYSTEMTIME of a FILETIME value in [0, 2^63).
SYSTEMTIME systemtime_of(int64_t ticks) {
  SYSTEMTIME st{};
  int64_t days = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  civil_from_days(days - kDaysFrom1601To1970, &y, &m, &d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / (3600LL * 10000000LL));
  st.wMinute = static_cast<WORD>(rest / kTicksPerMinute % 60);
  st.wSecond = static_cast<WORD>(rest / 10000000LL % 60);
  st.wMilliseconds = static_cast<WORD>(rest / 10000LL % 1000);
  return st;
}

// The instant (as a local FILETIME value) at which a time zone's transition happens in year y:
// wYear 0 means "the wDay-th wDayOfWeek of wMonth" (5 = the last), otherwise an absolute date.
int64_t transition_local(const SYSTEMTIME& rule, int64_t y) {
  unsigned day = rule.wDay;
  if (rule.wYear == 0) {
    int64_t first = days_from_civil(y, rule.wMonth, 1) + kDaysFrom1601To1970;
    unsigned first_dow = static_cast<unsigned>((first + 1) % 7);
    day = 1 + (rule.wDayOfWeek + 7 - first_dow) % 7 + (rule.wDay - 1) * 7;
    while (day > days_in_month(y, rule.wMonth)) day -= 7;
  } else {
    y = rule.wYear;
  }
  int64_t days = days_from_civil(y, rule.wMonth, day) + kDaysFrom1601To1970;
  return days * kTicksPerDay + ((rule.wHour * 60LL + rule.wMinute) * 60LL + rule.wSecond) * 10000000LL +
         rule.wMilliseconds * 10000LL;
}

bool valid_rule(const SYSTEMTIME& r) {
  if (r.wMonth < 1 || r.wMonth > 12 || r.wHour > 23 || r.wMinute > 59 || r.wSecond > 59 || r.wMilliseconds > 999)
    return false;
  if (r.wYear == 0) return r.wDayOfWeek <= 6 && r.wDay >= 1 && r.wDay <= 5;
  return r.wYear >= 1601 && r.wYear <= 30827 && r.wDay >= 1 && r.wDay <= days_in_month(r.wYear, r.wMonth);
}

// The zone's bias in minutes (UTC = local + bias) in force at a UTC instant. Daylight time runs
// from DaylightDate (given in standard time) to StandardDate (given in daylight time); in the
// southern hemisphere that span crosses the new year.
LONG bias_at(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  LONG standard = tz.Bias + tz.StandardBias;
  if (tz.StandardDate.wMonth == 0 || tz.DaylightDate.wMonth == 0) return standard;
  LONG daylight = tz.Bias + tz.DaylightBias;
  int64_t y = systemtime_of(utc - standard * kTicksPerMinute > 0 ? utc - standard * kTicksPerMinute : 0).wYear;
  int64_t start = transition_local(tz.DaylightDate, y) + standard * kTicksPerMinute;
  int64_t end = transition_local(tz.StandardDate, y) + daylight * kTicksPerMinute;
  bool dst = start < end ? (utc >= start && utc < end) : (utc >= start || utc < end);
  return dst ? daylight : standard;
}

bool zone_valid(const TIME_ZONE_INFORMATION& tz) {
  if (tz.StandardDate.wMonth == 0 || tz.DaylightDate.wMonth == 0) return true;
  return valid_rule(tz.StandardDate) && valid_rule(tz.DaylightDate);
}

bool fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

EXTERN_C BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime || !valid_systemtime(*lpSystemTime)) return fail(ERROR_INVALID_PARAMETER);
  *lpFileTime = to_filetime(static_cast<uint64_t>(ticks_of(*lpSystemTime)));
  return TRUE;
}

EXTERN_C BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime) return fail(ERROR_INVALID_PARAMETER);
  uint64_t v = from_filetime(*lpFileTime);
  if (v >> 63) return fail(ERROR_INVALID_PARAMETER);
  *lpSystemTime = systemtime_of(static_cast<int64_t>(v));
  return TRUE;
}

// Both directions use the offset in force now, for every date, as Windows documents.
EXTERN_C BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) return fail(ERROR_INVALID_PARAMETER);
  int64_t offset = clock_utc_offset(clock_system_time()) * static_cast<int64_t>(kFileTimePerSecond);
  *lpLocalFileTime = to_filetime(from_filetime(*lpFileTime) + static_cast<uint64_t>(offset));
  return TRUE;
}

EXTERN_C BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) return fail(ERROR_INVALID_PARAMETER);
  int64_t offset = clock_utc_offset(clock_system_time()) * static_cast<int64_t>(kFileTimePerSecond);
  *lpFileTime = to_filetime(from_filetime(*lpLocalFileTime) - static_cast<uint64_t>(offset));
  return TRUE;
}

EXTERN_C BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime) {
  if (!lpUniversalTime || !lpLocalTime || !valid_systemtime(*lpUniversalTime)) return fail(ERROR_INVALID_PARAMETER);
  if (lpTimeZoneInformation && !zone_valid(*lpTimeZoneInformation)) return fail(ERROR_INVALID_PARAMETER);
  int64_t utc = ticks_of(*lpUniversalTime);
  int64_t local = lpTimeZoneInformation
                      ? utc - bias_at(*lpTimeZoneInformation, utc) * kTicksPerMinute
                      : utc + clock_utc_offset(static_cast<uint64_t>(utc)) * static_cast<int64_t>(kFileTimePerSecond);
  if (local < 0) return fail(ERROR_INVALID_PARAMETER);
  *lpLocalTime = systemtime_of(local);
  return TRUE;
}

EXTERN_C BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                     const SYSTEMTIME* lpLocalTime, LPSYSTEMTIME lpUniversalTime) {
  if (!lpLocalTime || !lpUniversalTime || !valid_systemtime(*lpLocalTime)) return fail(ERROR_INVALID_PARAMETER);
  if (lpTimeZoneInformation && !zone_valid(*lpTimeZoneInformation)) return fail(ERROR_INVALID_PARAMETER);
  int64_t local = ticks_of(*lpLocalTime);
  int64_t utc;
  if (lpTimeZoneInformation) {
    const TIME_ZONE_INFORMATION& tz = *lpTimeZoneInformation;
    // Try standard time first: a local time in the hour that daylight time repeats is standard.
    int64_t as_standard = local + (tz.Bias + tz.StandardBias) * kTicksPerMinute;
    int64_t as_daylight = local + (tz.Bias + tz.DaylightBias) * kTicksPerMinute;
    if (bias_at(tz, as_standard) == tz.Bias + tz.StandardBias)
      utc = as_standard;
    else
      utc = as_daylight;
  } else {
    auto offset = [](int64_t t) {
      return clock_utc_offset(static_cast<uint64_t>(t < 0 ? 0 : t)) * static_cast<int64_t>(kFileTimePerSecond);
    };
    utc = local - offset(local);
    utc = local - offset(utc);
  }
  if (utc < 0) return fail(ERROR_INVALID_PARAMETER);
  *lpUniversalTime = systemtime_of(utc);
  return TRUE;
}
