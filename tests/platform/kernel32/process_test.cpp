// Processes: programs of the machine root started with CreateProcessW, waited on, their exit
// codes, command lines, folders and environments.
#include <windows.h>
#include <winplat/process.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include "helperprog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

using winplat::FreshRoot;

constexpr const char16_t* kHelper = helperprog::kPath;
void install_helper(const FreshRoot& root) { helperprog::install(root); }

using Started = helperprog::Child;

bool start(Started& s, std::u16string line, LPCWSTR app = nullptr, LPCWSTR dir = nullptr, LPVOID env = nullptr,
           DWORD flags = 0) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  return CreateProcessW(app, line.data(), nullptr, nullptr, FALSE, flags, env, dir, &si, &s.pi);
}

DWORD exit_code(HANDLE h) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  return code;
}

std::u16string read_utf16(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

}  // namespace

TEST(Processes, StartWaitAndExitCodes) {
  FreshRoot root;
  install_helper(root);
  for (int code : {0, 3, 200}) {
    Started p;
    ASSERT_TRUE(start(p, u"\"" + std::u16string(kHelper) + u"\" exit " + winplat::to_utf16(std::to_string(code))))
        << GetLastError();
    EXPECT_NE(p.pi.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(p.pi.hProcess), p.pi.dwProcessId);
    EXPECT_EQ(GetThreadId(p.pi.hThread), p.pi.dwThreadId);
    // The process and its main thread are both signalled at its end.
    HANDLE both[] = {p.pi.hProcess, p.pi.hThread};
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(exit_code(p.pi.hProcess), static_cast<DWORD>(code));
    DWORD thread_code = 0;
    EXPECT_TRUE(GetExitCodeThread(p.pi.hThread, &thread_code));
    EXPECT_EQ(thread_code, static_cast<DWORD>(code));
  }
}

TEST(Processes, StillActiveUntilTerminated) {
  FreshRoot root;
  install_helper(root);
  Started p;
  ASSERT_TRUE(start(p, u"helper.exe sleep", kHelper)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(p.pi.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(exit_code(p.pi.hProcess), static_cast<DWORD>(STILL_ACTIVE));
  ASSERT_TRUE(TerminateProcess(p.pi.hProcess, 77));
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code(p.pi.hProcess), 77u);
  // An ended process cannot be terminated again; what is no process cannot be terminated at all.
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(p.pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(ev, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(ev);
  EXPECT_FALSE(TerminateProcess(reinterpret_cast<HANDLE>(0x7777770), 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
}

TEST(Processes, CommandLineFolderAndEnvironmentReachTheChild) {
  FreshRoot root;
  install_helper(root);
  fs::create_directories(root.host("Work Folder"));
  ASSERT_TRUE(SetEnvironmentVariableW(u"XPROC_VAR", u"from the parent"));
  // Arguments with spaces, quotation marks and backslashes arrive as the argument vector the
  // documented rules give, never through a shell.
  const std::u16string line = u"\"" + std::u16string(kHelper) +
                              u"\" report C:\\out.txt \"two words\" a\\\\\\\"b \"c\\\\\" $HOME;echo `x`";
  Started p;
  ASSERT_TRUE(start(p, line, nullptr, u"c:\\work folder")) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_EQ(exit_code(p.pi.hProcess), 0u);
  SetEnvironmentVariableW(u"XPROC_VAR", nullptr);
  const std::u16string args = u"[C:\\out.txt][two words][a\\\"b][c\\][$HOME;echo][`x`]";
  EXPECT_EQ(read_utf16(root.host("out.txt")),
            line + u"\n[report]" + args + u"\n" + args + u"\nC:\\work folder\nfrom the parent");
}

TEST(Processes, EnvironmentBlockReplacesTheParents) {
  FreshRoot root;
  install_helper(root);
  const char16_t block[] = u"XPROC_VAR=only this\0OTHER=1\0";
  Started p;
  ASSERT_TRUE(start(p, u"helper report C:\\env.txt", kHelper, nullptr, const_cast<char16_t*>(block),
                    CREATE_UNICODE_ENVIRONMENT))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  const std::u16string out = read_utf16(root.host("env.txt"));
  EXPECT_EQ(out.substr(out.rfind(u'\n') + 1), u"only this");
}

TEST(Processes, RefusesWhatCannotRun) {
  FreshRoot root;
  install_helper(root);
  std::ofstream(root.host("Program Files/Test Tools/text.exe")) << "not a program";
  struct Case {
    const char16_t* line;
    const char16_t* dir;
    DWORD error;
  } cases[] = {
      {u"C:\\nowhere\\prog.exe", nullptr, ERROR_PATH_NOT_FOUND},
      {u"C:\\Program Files\\Test Tools\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {u"\"C:\\Program Files\\Test Tools\\text.exe\"", nullptr, ERROR_BAD_EXE_FORMAT},
      {u"\"C:\\Program Files\\Test Tools\\helper.exe\" exit 0", u"C:\\no such folder", ERROR_DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.line));
    Started p;
    SetLastError(0);
    EXPECT_FALSE(start(p, c.line, nullptr, c.dir));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Processes, UnquotedProgramPathWithSpacesAndDefaultExtension) {
  FreshRoot root;
  install_helper(root);
  Started p;
  // "C:\Program" names nothing, so the longer space-separated runs are tried, each with ".exe"
  // added. The line itself reaches the program unchanged, so its first argument is "Files\Test",
  // a part the helper does not know (99).
  ASSERT_TRUE(start(p, u"C:\\Program Files\\Test Tools\\helper exit 9")) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code(p.pi.hProcess), 99u);
}

// Without a command line the program's name is the command line, quoted as Windows quotes it:
// words in the name are no arguments.
TEST(Processes, ApplicationNameAloneIsQuotedAsTheCommandLine) {
  FreshRoot root;
  const std::string to = root.host("Tools/helper exit 7.exe");
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(FIXTURE_XPROCHELPER, to);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  Started p;
  ASSERT_TRUE(CreateProcessW(u"C:\\Tools\\helper exit 7.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &p.pi))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code(p.pi.hProcess), 0u) << "7: the name's words were taken for the arguments \"exit\" \"7.exe\"";
  EXPECT_EQ(read_utf16(root.host("command-line.txt")), u"\"C:\\Tools\\helper exit 7.exe\"");
}

// A root named relative to the host's current folder: the child, which starts in the host folder of
// its own current directory, still works in the same root.
TEST(Processes, AChildOfARootNamedRelativelyWorksInTheSameRoot) {
  FreshRoot root;
  install_helper(root);
  winplat::set_machine_root(std::filesystem::relative(root.path()).string());
  Started p;
  const std::u16string line = u"\"C:\\Program Files\\Test Tools\\helper.exe\"";
  const bool started = start(p, line, nullptr, u"C:\\Program Files");
  winplat::set_machine_root(root.path());
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code(p.pi.hProcess), 0u);
  EXPECT_EQ(read_utf16(root.host("command-line.txt")), line) << "the child worked in another root";
}

TEST(Processes, CommandLineQuotingRoundTrips) {
  const std::u16string args[] = {u"plain", u"two words", u"", u"a\"b", u"ends\\", u"\\\\\"", u"tab\there", u"x\\\\y"};
  std::u16string line = u"prog";
  for (const auto& a : args) line += u" " + winplat::quote_argument(a);
  std::vector<std::u16string> back = winplat::split_command_line(line);
  ASSERT_EQ(back.size(), std::size(args) + 1);
  for (size_t i = 0; i < std::size(args); ++i) EXPECT_EQ(back[i + 1], args[i]) << i;
  EXPECT_NE(GetCommandLineW(), nullptr);
  EXPECT_FALSE(std::u16string(GetCommandLineW()).empty());
}
