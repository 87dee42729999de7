// FormatMessageW: system error texts and message definitions with their inserts, escapes and
// line widths, into the caller's buffer or an allocated one, with the failures the
// documentation gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The text of a system error through an allocated buffer; its length as the call returned it.
std::u16string SystemText(DWORD id, DWORD flags = kSystem, DWORD language = 0, DWORD* returned = nullptr) {
  LPWSTR text = nullptr;
  const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, id, language,
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (returned) *returned = n;
  std::u16string s = text ? text : u"";
  if (text) {
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  return s;
}

TEST(FormatMessage, SystemErrorsHaveTheirTextWithItsLineBreakAndTheLengthWithoutTheTerminator) {
  DWORD n = 0;
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND, kSystem, 0, &n), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(n, 44u);
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED), u"Access is denied.\r\n");
  EXPECT_EQ(SystemText(ERROR_SUCCESS), u"The operation completed successfully.\r\n");
  // English and the neutral and default languages are the table's.
  for (DWORD language : {DWORD(LANG_USER_DEFAULT), DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                         DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK))})
    EXPECT_EQ(SystemText(ERROR_DISK_FULL, kSystem, language), u"There is not enough space on the disk.\r\n") << language;
  // The widest line mask makes the line break a space.
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK), u"Access is denied. ");
}

TEST(FormatMessage, AnUnknownIdAnotherLanguageOrAModuleFindNoText) {
  struct Case {
    DWORD id, language, flags, error;
  } const cases[] = {
      {0x7FFF, 0, kSystem, ERROR_MR_MID_NOT_FOUND},
      {ERROR_FILE_NOT_FOUND, MAKELANGID(0x0C, 0x01), kSystem, ERROR_RESOURCE_LANG_NOT_FOUND},  // French
      {ERROR_FILE_NOT_FOUND, 0, FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_RESOURCE_TYPE_NOT_FOUND},
      // A string and a table at once.
      {ERROR_FILE_NOT_FOUND, 0, kSystem | FORMAT_MESSAGE_FROM_STRING, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    WCHAR buffer[64] = u"untouched";
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.id, c.language, buffer, 64, nullptr), 0u) << c.id;
    EXPECT_EQ(GetLastError(), c.error) << c.id;
    EXPECT_EQ(std::u16string(buffer), u"untouched");
  }
}

TEST(FormatMessage, TheCallersBufferHoldsTheTextAndItsTerminatorOrNothing) {
  const std::u16string want = u"Access is denied.\r\n";
  WCHAR buffer[64];
  // Exactly enough room: the text and its terminator.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer, DWORD(want.size() + 1), nullptr),
            want.size());
  EXPECT_EQ(std::u16string(buffer), want);
  EXPECT_EQ(buffer[want.size() + 1], u'#');
  // One character short.
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer, DWORD(want.size()), nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // An allocated buffer holds at least nSize characters.
  LPWSTR text = nullptr;
  EXPECT_EQ(FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                           reinterpret_cast<LPWSTR>(&text), 500, nullptr),
            want.size());
  ASSERT_NE(text, nullptr);
  EXPECT_GE(LocalSize(text), 500 * sizeof(WCHAR));
  LocalFree(text);
  // A message of more than 128,000 bytes is not allocated.
  const std::u16string huge(70000, u'a');
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, huge.c_str(), 0, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
}

DWORD FromString(const char16_t* definition, DWORD flags, const DWORD_PTR* args, std::u16string* out) {
  WCHAR buffer[256] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | flags, definition, 0, 0, buffer, 256,
                                 reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
  *out = buffer;
  return n;
}

TEST(FormatMessage, InsertsAndEscapesOfAMessageDefinition) {
  const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"scan"), 42, 255, static_cast<DWORD_PTR>(DWORD(-7))};
  struct Case {
    const char16_t* definition;
    DWORD flags;
    const char16_t* want;
  } const cases[] = {
      {u"%1 failed with %2!d! (0x%3!X!, %4!d!)%0", FORMAT_MESSAGE_ARGUMENT_ARRAY, u"scan failed with 42 (0xFF, -7)"},
      {u"%2!u! then %1%n100%% done%. %!", FORMAT_MESSAGE_ARGUMENT_ARRAY, u"42 then scan\r\n100% done. !"},
      // Inserts pass through unchanged, format and all.
      {u"%1 of %2!d!", FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 of %2!d!"},
      // Everything after %0 is dropped.
      {u"line%0 more", FORMAT_MESSAGE_IGNORE_INSERTS, u"line"},
      // A width of 9: lines broken at white space; the text's own break becomes a space.
      {u"one two\r\nthree four five", 9, u"one two\r\nthree\r\nfour five"},
  };
  for (const Case& c : cases) {
    std::u16string got;
    EXPECT_EQ(FromString(c.definition, c.flags, args, &got), std::u16string(c.want).size());
    EXPECT_EQ(got, c.want);
  }
  // An insert without arguments is refused.
  std::u16string got;
  SetLastError(0);
  EXPECT_EQ(FromString(u"%1", 0, nullptr, &got), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The system's text for an unknown message id has inserts; with arguments they are filled.
  const DWORD_PTR mid[] = {reinterpret_cast<DWORD_PTR>(u"1F"), reinterpret_cast<DWORD_PTR>(u"System")};
  WCHAR buffer[256] = {};
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, ERROR_MR_MID_NOT_FOUND,
                           0, buffer, 256, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(mid))),
            0u);
  EXPECT_EQ(std::u16string(buffer),
            u"The system cannot find message text for message number 0x1F in the message file for System.\r\n");
}

}  // namespace
