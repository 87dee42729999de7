// A piece of a test run in a child process: a crash, a memory error or a hang there ends the
// child alone, and the test names the case that ended it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace childprocess {

namespace detail {

// Waits for the child to end; its exit code, or 128 + the signal that ended it, or -1 when it
// cannot be waited for. A signal this process handles meanwhile does not end the wait.
inline int WaitExitCode(pid_t child) {
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(child, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace detail

// Runs work in a forked child; the child's exit code: what work returned, 128 + the signal that
// ended it, or -1 when no child could be made. A child still running after `seconds` (0: no
// limit) is ended by SIGALRM.
//
// Only for work that starts no thread. The fork holds the memory of every thread of this process
// but the caller's, those threads gone: their stacks, which the C library hands to the child's
// own threads or unmaps once it keeps too many, and what the address sanitizer knew of them
// (the frames they were in, marked unreadable). Memory the child maps later where such a stack
// lay, a page store's view for one, then reads as a stack overflow, and the sanitizer fails
// describing a frame that is not there.
inline int RunForked(const std::function<int()>& work, unsigned seconds = 0) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (seconds) ::alarm(seconds);
    const int code = work();
    std::fflush(nullptr);
    ::_exit(code);
  }
  return detail::WaitExitCode(child);
}

// The exit code of a case's process that ended without coming to its case.
inline constexpr int kCaseNotReached = 121;

namespace detail {

// Name, in a case's process, the case it runs (the number of the call of Run in its test) and the
// process that runs the tests.
inline constexpr const char* kCaseVariable = "RC_CHILD_CASE";
inline constexpr const char* kTestsVariable = "RC_CHILD_TESTS";

// The case this process runs, or -1 in the process that runs the tests.
inline int ThisProcessCase() {
  static const int chosen = [] {
    const char* value = std::getenv(kCaseVariable);
    return value && *value ? std::atoi(value) : -1;
  }();
  return chosen;
}

// A case's process that ends without having come to its case says so.
inline const bool kCaseGuarded = [] {
  if (ThisProcessCase() >= 0) std::atexit([] { std::_Exit(kCaseNotReached); });
  return true;
}();

// Numbers the calls of Run of each test from 0, again at every start of a test.
class CaseNumbers : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { next_ = 0; }
  int Take() { return next_++; }

 private:
  int next_ = 0;
};

inline int NextCase() {
  static CaseNumbers* numbers = [] {
    auto* made = new CaseNumbers;
    testing::UnitTest::GetInstance()->listeners().Append(made);  // the listeners own it
    return made;
  }();
  return numbers->Take();
}

// The variables of the environment a case's process gets: this process's, less what would have
// the test program run other tests, or none, or write reports of its own, and with the case.
inline std::vector<std::string> CaseEnvironment(int number) {
  static const char* const kDropped[] = {"GTEST_FILTER=",  "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=",
                                         "GTEST_REPEAT=",  "GTEST_OUTPUT=",      "GTEST_SHARD_STATUS_FILE="};
  std::vector<std::string> variables;
  const std::string ours = std::string(kCaseVariable) + "=", tests = std::string(kTestsVariable) + "=";
  for (char** v = environ; v && *v; ++v) {
    bool dropped =
        std::strncmp(*v, ours.c_str(), ours.size()) == 0 || std::strncmp(*v, tests.c_str(), tests.size()) == 0;
    for (const char* d : kDropped) dropped = dropped || std::strncmp(*v, d, std::strlen(d)) == 0;
    if (!dropped) variables.emplace_back(*v);
  }
  variables.push_back(ours + std::to_string(number));
  variables.push_back(tests + std::to_string(::getpid()));
  return variables;
}

// Starts the test program again for the running test's case `number` and waits for it to end;
// its exit code as Run gives it.
inline int RunCaseProcess(int number) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  char program[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (!test || length <= 0) return -1;
  std::vector<std::string> arguments = {
      program, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name(), "--gtest_brief=1"};
  std::vector<std::string> variables = CaseEnvironment(number);
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  for (std::string& v : variables) envp.push_back(v.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, program, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return detail::WaitExitCode(child);
}

}  // namespace detail

// Runs work, a case of the running test, in a process of its own: the test program started
// again for that case alone. Its exit code: what work returned, 128 + the signal that ended it,
// kCaseNotReached, or -1 when no process could be made. One that still runs the case after
// `seconds` (0: no limit) is ended by SIGALRM.
//
// A new process, not a fork: the case may start threads, and a fork holds the memory and the
// sanitizers' records of this process's other threads (see RunForked); nor can a thread be
// started in a child forked under ThreadSanitizer from a process that has some. The case's
// process runs the test from its start, the cases before its own answering 0 there without
// running, runs its case and ends: a test comes to its cases in the same order every time, and
// builds what a case uses within the case or before it in the test.
inline int Run(const std::function<int()>& work, unsigned seconds = 0) {
  const int number = detail::NextCase();
  const int chosen = detail::ThisProcessCase();
  if (chosen < 0) return detail::RunCaseProcess(number);
  if (number != chosen) return 0;
  if (seconds) ::alarm(seconds);
  const int code = work();
  std::fflush(nullptr);
  ::_exit(code);
}

// The failures the running test has recorded so far.
inline int FailuresSoFar() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return 0;
  int n = 0;
  for (int i = 0; i < test->result()->total_part_count(); ++i) n += test->result()->GetTestPartResult(i).failed();
  return n;
}

// Runs a case made of the test framework's checks as Run does: 1 when a check failed there (the
// failures are told in the case's own output), else what work returned.
inline int RunChecks(const std::function<int()>& work, unsigned seconds = 0) {
  return Run(
      [&] {
        const int before = FailuresSoFar();
        const int code = work();
        return FailuresSoFar() > before ? 1 : code;
      },
      seconds);
}

// The process that runs the tests, also in a case's process: what the test and its cases share
// outside their processes (a folder for what a case reports) is named after it.
inline pid_t TestsProcessId() {
  if (detail::ThisProcessCase() < 0) return ::getpid();
  const char* value = std::getenv(detail::kTestsVariable);
  return value && *value ? static_cast<pid_t>(std::atol(value)) : ::getppid();
}

// How the child ended, for a failure message.
inline std::string Describe(int code) {
  if (code < 0) return "no child process";
  if (code > 128) return "ended by signal " + std::to_string(code - 128);
  if (code == kCaseNotReached) return "exit code " + std::to_string(code) + " (the case was not reached)";
  return "exit code " + std::to_string(code);
}

}  // namespace childprocess
