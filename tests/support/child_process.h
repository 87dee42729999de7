// A piece of a test run in a forked child process: a crash, a memory error or a hang there ends
// the child alone, and the test names the case that ended it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace childprocess {

// Runs work in a forked child; the child's exit code: what work returned, 128 + the signal that
// ended it, or -1 when no child could be made. A child still running after `seconds` (0: no
// limit) is ended by SIGALRM.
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
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#if defined(__SANITIZE_THREAD__)
#define CHILDPROCESS_IN_PROCESS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CHILDPROCESS_IN_PROCESS 1
#endif
#endif

// As RunForked, for work that starts threads. ThreadSanitizer cannot start threads in a child
// forked from a process that has some: under it the work runs in this process.
inline int Run(const std::function<int()>& work, unsigned seconds = 0) {
#ifdef CHILDPROCESS_IN_PROCESS
  (void)seconds;
  return work();
#else
  return RunForked(work, seconds);
#endif
}

// How the child ended, for a failure message.
inline std::string Describe(int code) {
  if (code < 0) return "no child process";
  if (code > 128) return "ended by signal " + std::to_string(code - 128);
  return "exit code " + std::to_string(code);
}

}  // namespace childprocess
