// GetDateFormatW and GetTimeFormatW against the pictures and flags Windows documents.
#include <windows.h>
#include <winplat/clock.h>
#include <winplat/root.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Date(const SYSTEMTIME& t, DWORD flags, const char16_t* picture) {
  WCHAR buf[80] = {};
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, buf, 80);
  return n > 0 ? std::u16string(buf) : u"<error " + std::u16string(1, static_cast<char16_t>(u'0' + GetLastError() % 10)) + u">";
}
std::u16string Time(const SYSTEMTIME& t, DWORD flags, const char16_t* picture) {
  WCHAR buf[80] = {};
  const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, buf, 80);
  return n > 0 ? std::u16string(buf) : u"<error>";
}

TEST(DateTimeFormat, PicturesAndLocaleFormats) {
  winplat::FreshRoot root;
  const SYSTEMTIME t{2026, 3, 0, 5, 7, 4, 9, 0};  // Thursday 5 March 2026, 07:04:09
  EXPECT_EQ(Date(t, 0, nullptr), u"3/5/2026");
  EXPECT_EQ(Date(t, DATE_LONGDATE, nullptr), u"Thursday, March 5, 2026");
  EXPECT_EQ(Date(t, 0, u"d dd ddd M MM MMM y yy yyyy 'o''clock'"), u"5 05 Thu 3 03 Mar 6 26 2026 o'clock");
  EXPECT_EQ(Time(t, 0, u"HH:mm:ss"), u"07:04:09");
  EXPECT_EQ(Time(SYSTEMTIME{2026, 3, 0, 5, 19, 4, 9, 0}, 0, u"h:mm tt H"), u"7:04 PM 19");
  EXPECT_EQ(Time(t, 0, nullptr), u"7:04:09 AM");
  EXPECT_EQ(Time(t, TIME_NOSECONDS, u"HH:mm:ss"), u"07:04");
  EXPECT_EQ(Time(t, TIME_FORCE24HOURFORMAT | TIME_NOSECONDS, nullptr), u"07:04");
  // The user's locale picks the short date.
  winplat::set_root_setting("UserLocale", "0x0407");
  EXPECT_EQ(Date(t, 0, nullptr), u"05.03.2026");
  winplat::set_root_setting("UserLocale", "0x040C");
  EXPECT_EQ(Date(t, DATE_SHORTDATE, nullptr), u"05/03/2026");
}

TEST(DateTimeFormat, BuffersFlagsAndRanges) {
  winplat::FreshRoot root;
  const SYSTEMTIME t{2024, 2, 0, 29, 23, 59, 59, 0};
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH:mm:ss", nullptr, 0), 9);
  WCHAR small[8];
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH:mm:ss", small, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WCHAR buf[40];
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, u"d", buf, 40), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  const SYSTEMTIME notLeap{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &notLeap, nullptr, buf, 40), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, buf, 40), 10);
  const SYSTEMTIME late{2024, 2, 0, 29, 24, 0, 0, 0};
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &late, nullptr, buf, 40), 0);
  // Without a time, the platform clock's local time.
  winplat::VirtualClock clock(winplat::filetime_from_unix(1797338096, 0));  // 2026-12-15 12:34:56 UTC
  winplat::set_time_zone_offset(60);
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"HH:mm:ss", buf, 40), 0);
  EXPECT_EQ(std::u16string(buf), u"13:34:56");
}

}  // namespace

// The decimal separator is Windows' default for the language of the user's locale: a point for
// English and Arabic (ar-SA), a comma for French and German; the UI language alone decides when no
// locale is set.
TEST(LocaleInfo, DecimalSeparatorOfTheUsersLocale) {
  winplat::FreshRoot root;
  struct Case {
    const char* uiLanguage;
    const char* userLocale;  // nullptr: not set
    const char16_t* decimal;
  };
  const Case cases[] = {{"0x0409", nullptr, u"."},  {"0x0401", nullptr, u"."},  {"0x040C", nullptr, u","},
                        {"0x0409", "0x0407", u","}, {"0x040C", "0x0401", u"."}, {"0x0C01", nullptr, u"."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uiLanguage) + " " + (c.userLocale ? c.userLocale : "-"));
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.uiLanguage));
    ASSERT_TRUE(winplat::set_root_setting("UserLocale", c.userLocale ? c.userLocale : ""));
    WCHAR buf[4] = {};
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 4), 2);
    EXPECT_EQ(std::u16string(buf), c.decimal);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}
