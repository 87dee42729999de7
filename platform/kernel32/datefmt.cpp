// GetDateFormatW and GetTimeFormatW: a SYSTEMTIME as text by a picture or by the locale's formats.
#include <windows.h>
#include <winnls.h>

#include <string>

namespace {

// Turns a SYSTEMTIME into text by walking a picture string. Both public functions check the
// locale, flags and time, choose a picture, let expand build the complete text and give it to put,
// which copies it or reports the size needed. The checks must come before expand, which indexes
// the month names without a test of its own. Day and month names are English whatever the user's
// language, which affects only the short date picture.
const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};

// Takes the two symbolic defaults only; with another LCID both public functions fail with
// ERROR_INVALID_PARAMETER.
bool known_locale(LCID lcid) { return lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT; }

// The short date picture of the user's locale.
const char16_t* short_date_picture() {
  const LANGID lang = GetUserDefaultLangID();
  switch (PRIMARYLANGID(lang)) {
    case LANG_ENGLISH: return SUBLANGID(lang) == SUBLANG_ENGLISH_US ? u"M/d/yyyy" : u"dd/MM/yyyy";
    case LANG_FRENCH:
    case LANG_ARABIC:
    case LANG_ITALIAN:
    case LANG_SPANISH: return u"dd/MM/yyyy";
    case LANG_GERMAN: return u"dd.MM.yyyy";
    case LANG_CHINESE:
    case LANG_JAPANESE: return u"yyyy/M/d";
    default: return u"M/d/yyyy";
  }
}

// digits is a minimum width, not a limit: 7 with 2 gives "07", and 2024 with 2 gives "2024". The
// first loop runs at least once, so 0 gives "0".
void number(std::u16string& out, unsigned v, unsigned digits) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v);
  while (s.size() < digits) s.insert(s.begin(), u'0');
  out += s;
}

// Whether a date (and its day of the week, which is computed, not taken) is valid.
bool valid_date(const SYSTEMTIME& t) {
  static const WORD kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  // The table allows 29 days in February, and the second test takes the 29th away in common years:
  // 1900 and 2023 refuse it, 2000 and 2024 accept it.
  return t.wDay <= kDaysIn[t.wMonth - 1] && !(t.wMonth == 2 && t.wDay == 29 && !leap);
}

unsigned day_of_week(const SYSTEMTIME& t) {
  // Zeller's congruence, Sunday = 0.
  int y = t.wYear, m = t.wMonth;
  // The formula counts January and February as months 13 and 14 of the year before.
  if (m < 3) m += 12, --y;
  const int k = y % 100, j = y / 100;
  // h is 0 for Saturday, hence the shift below. For 1 January 2024, m is 13, k 23 and j 20: 1 + 36
  // + 23 + 5 + 5 + 100 = 170, 170 % 7 = 2, and (2 + 6) % 7 = 1, Monday.
  const int h = (t.wDay + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
  return static_cast<unsigned>((h + 6) % 7);
}

// Expands a picture; `date` says which letters are fields. Seconds (with the text before them)
// are dropped when no_seconds, minutes too when no_minutes.
std::u16string expand(const char16_t* pic, const SYSTEMTIME& t, bool date, bool no_seconds, bool no_minutes = false) {
  std::u16string out;
  size_t literal_start = 0;  // where the text since the last field began in out
  for (size_t i = 0; pic[i];) {
    const char16_t c = pic[i];
    // Quoted text is copied as it stands, even field letters. Two quotes inside it give one, and
    // without a closing quote the rest of the picture is text.
    if (c == u'\'') {
      ++i;
      while (pic[i]) {
        if (pic[i] == u'\'') {
          if (pic[i + 1] == u'\'') {
            out += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pic[i++];
      }
      continue;
    }
    size_t n = 1;
    while (pic[i + n] == c) ++n;
    // A letter that is a field only for the other kind of picture is copied as plain text, such as
    // h in a date.
    const bool field = date ? (c == u'd' || c == u'M' || c == u'y')
                            : (c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't');
    if (!field) {
      out += c;
      ++i;
      continue;
    }
    i += n;
    switch (c) {
      case u'd':
        if (n <= 2) number(out, t.wDay, static_cast<unsigned>(n));
        else out += n == 3 ? std::u16string(kDays[day_of_week(t)], 3) : kDays[day_of_week(t)];
        break;
      case u'M':
        if (n <= 2) number(out, t.wMonth, static_cast<unsigned>(n));
        else out += n == 3 ? std::u16string(kMonths[t.wMonth - 1], 3) : kMonths[t.wMonth - 1];
        break;
      case u'y':
        // 2005 gives "5" for y, "05" for yy and "2005" for three or more.
        if (n <= 2) number(out, n == 1 ? t.wYear % 10 : t.wYear % 100, n);
        else number(out, t.wYear, 4);
        break;
      // Hours 0 and 12 both show as 12, and 15 shows as 3.
      case u'h': number(out, t.wHour % 12 == 0 ? 12 : t.wHour % 12, n >= 2 ? 2 : 1); break;
      case u'H': number(out, t.wHour, n >= 2 ? 2 : 1); break;
      case u'm':
        if (no_minutes) {
          out.erase(literal_start);
          break;
        }
        number(out, t.wMinute, n >= 2 ? 2 : 1);
        break;
      case u's':
        if (no_seconds) {
          // Cuts back to the end of the previous field, so the separator goes too: "h:mm:ss tt" at
          // 9:05 shrinks from "9:05:" to "9:05" and ends as "9:05 AM".
          out.erase(literal_start);
          break;
        }
        number(out, t.wSecond, n >= 2 ? 2 : 1);
        break;
      case u't': out += n == 1 ? std::u16string(t.wHour < 12 ? u"A" : u"P") : std::u16string(t.wHour < 12 ? u"AM" : u"PM"); break;
    }
    literal_start = out.size();
  }
  return out;
}

// The result counts the terminator, so "1/2/2024" needs 9. A cch of 0 only asks for that size, and
// a buffer that is too small is left unwritten.
int put(const std::u16string& text, LPWSTR buf, int cch) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (cch == 0) return needed;
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(reinterpret_cast<char16_t*>(buf), text.size());
  buf[text.size()] = 0;
  return needed;
}

}  // namespace

EXTERN_C int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                                   LPWSTR lpDateStr, int cchDate) {
  if (!known_locale(Locale) || cchDate < 0 || (cchDate > 0 && !lpDateStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The short and long date flags exclude each other, and neither may be combined with a picture
  // from the caller.
  if ((dwFlags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE)) ||
      (dwFlags & DATE_SHORTDATE && dwFlags & DATE_LONGDATE) || (lpFormat && (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE)))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t;
  if (lpDate) t = *lpDate;
  else GetLocalTime(&t);
  if (!valid_date(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* pic = lpFormat ? reinterpret_cast<const char16_t*>(lpFormat)
                        : (dwFlags & DATE_LONGDATE) ? u"dddd, MMMM d, yyyy"
                                                    : short_date_picture();
  return put(expand(pic, t, true, false), lpDateStr, cchDate);
}

EXTERN_C int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                                   LPWSTR lpTimeStr, int cchTime) {
  if (!known_locale(Locale) || cchTime < 0 || (cchTime > 0 && !lpTimeStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                  LOCALE_NOUSEROVERRIDE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t;
  if (lpTime) t = *lpTime;
  else GetLocalTime(&t);
  // Only the time fields are checked, since expand reads no date field for a time picture.
  if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string pic;
  if (lpFormat) {
    pic = reinterpret_cast<const char16_t*>(lpFormat);
  } else {
    pic = (dwFlags & TIME_FORCE24HOURFORMAT) ? u"HH:mm:ss" : u"h:mm:ss";
    if (!(dwFlags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT))) pic += u" tt";
  }
  const bool no_minutes = (dwFlags & TIME_NOMINUTESORSECONDS) != 0;
  // Leaving out the minutes must leave out the seconds too, or 9:30:15 would come out as "9:15".
  const std::u16string text = expand(pic.c_str(), t, false, no_minutes || (dwFlags & TIME_NOSECONDS), no_minutes);
  return put(text, lpTimeStr, cchTime);
}
