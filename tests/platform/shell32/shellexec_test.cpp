// CommandLineToArgvW by its documented rules, and programs started through ShellExecuteW/ExW.
#include <windows.h>
#include <shellapi.h>
#include <winplat/shell.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies the arguments out so that the array can be freed here with one LocalFree call. The count
// starts at -1 so that a call which fails to set it cannot pass for an empty result, and the array
// must end with a null pointer after the last argument.
std::vector<std::u16string> split(const char16_t* line) {
  int n = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &n);
  EXPECT_NE(argv, nullptr);
  std::vector<std::u16string> out;
  if (!argv) return out;
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  EXPECT_EQ(argv[n], nullptr);
  LocalFree(argv);
  return out;
}

}  // namespace

TEST(CommandLineToArgv, DocumentedQuotingAndBackslashRules) {
  using V = std::vector<std::u16string>;
  // Backslashes count in pairs only in front of a quotation mark. Three and a mark give one
  // backslash and a literal mark, so a\\\"b becomes a\"b. Four and a mark give two backslashes,
  // and the mark then opens a quoted part, so a\\\\"b c" becomes a\\b c.
  struct Case {
    const char16_t* line;
    V args;
  } cases[] = {
      // The examples of the documentation's table, after a program name.
      {u"p \"abc\" d e", {u"p", u"abc", u"d", u"e"}},
      {u"p a\\\\b d\"e f\"g h", {u"p", u"a\\\\b", u"de fg", u"h"}},
      {u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
      {u"p a\\\\\\\\\"b c\" d e", {u"p", u"a\\\\b c", u"d", u"e"}},
      // Backslashes not before a quotation mark stand as they are; tabs separate too.
      {u"p C:\\dir\\\tx\\", {u"p", u"C:\\dir\\", u"x\\"}},
      {u"p \"\"", {u"p", u""}},
      // The program name: quotation marks group without escapes.
      {u"\"C:\\Program Files\\a\\\\\" x", {u"C:\\Program Files\\a\\\\", u"x"}},
      {u"C:\\a\\b.exe", {u"C:\\a\\b.exe"}},
      // A line that starts with whitespace has an empty program name.
      {u"  x y", {u"", u"x", u"y"}},
      {u"p   ", {u"p"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << winplat::to_utf8(c.line);
}

TEST(CommandLineToArgv, EmptyLineGivesTheProgramAndNullCountFails) {
  // An empty line is a special case: it yields the path of the running program, not an empty
  // argument.
  std::vector<std::u16string> self = split(u"");
  ASSERT_EQ(self.size(), 1u);
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(self[0], std::u16string(path));
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
}

TEST(ShellPrograms, StartsAProgramAndHandsBackItsProcess) {
  winplat::FreshRoot root;
  const std::string to = root.host("Tools/helper.exe");
  // Copying a file does not create its folder, so that is made first.
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(FIXTURE_XPROCHELPER, to);

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Without this flag no process handle is handed back. With it, the caller has to close the
  // handle.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = u"C:\\Tools\\helper.exe";
  info.lpParameters = u"exit 12";
  ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
  // Values above 32 mean success in this old convention; the SE_ERR codes lie at or below it.
  EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  // The exit code is final only after the process has ended, so the wait must come first.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 12u);
  CloseHandle(info.hProcess);

  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, u"C:\\Tools\\helper.exe", u"exit 0", nullptr, 1)),
            32);
  // The first two rows differ only in whether the folder exists, which separates file not found
  // from path not found. A verb other than open, and a folder used as the file, have no handler.
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    INT_PTR result;
  } cases[] = {
      {u"open", u"C:\\Tools\\missing.exe", SE_ERR_FNF},
      {u"open", u"C:\\Nowhere\\missing.exe", SE_ERR_PNF},
      {u"print", u"C:\\Tools\\helper.exe", SE_ERR_NOASSOC},
      {nullptr, u"C:\\Tools", SE_ERR_NOASSOC},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, 1)), c.result)
        << winplat::to_utf8(c.file);
}

// An address has no program here: "open" records it and reports success; a drive path or a
// text without a scheme is still a file, and other verbs have no handler for an address.
TEST(ShellAddresses, OpenOfAnAddressIsRecordedAndStartsNothing) {
  winplat::FreshRoot root;
  // The list of opened addresses outlives a single test, so it is emptied before and after.
  winplat::clear_opened_addresses();
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"http://www.example.com/", nullptr, nullptr,
                                                    SW_SHOWNORMAL)),
            32);
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, u"mailto:help@example.com", nullptr, nullptr,
                                                    SW_SHOWNORMAL)),
            32);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"print", u"http://x/", nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_NOASSOC);
  EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"C:\\nothing.exe", nullptr, nullptr,
                                                    SW_SHOWNORMAL)),
            32);
  // Comparing the whole list shows the order kept and also that the refused print and the drive
  // path were not recorded.
  EXPECT_EQ(winplat::opened_addresses(),
            (std::vector<std::u16string>{u"http://www.example.com/", u"mailto:help@example.com"}));
  // A scheme starts with a letter and may go on with digits, plus, minus and dots up to its colon.
  // A single letter before the colon is a drive, 1http starts with a digit, and the last two have
  // no colon at all.
  const struct {
    const char16_t* text;
    bool address;
  } cases[] = {{u"http://a", true}, {u"x-app+1.2:go", true}, {u"C:\\Windows", false},
               {u"1http://a", false}, {u"www.example.com", false}, {u"http", false}};
  for (const auto& c : cases) EXPECT_EQ(winplat::is_address(c.text), c.address) << winplat::to_utf8(c.text);
  winplat::clear_opened_addresses();
  EXPECT_TRUE(winplat::opened_addresses().empty());
}
