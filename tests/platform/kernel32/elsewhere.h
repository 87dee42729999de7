// Changes made by a process of their own, for tests of what this process notices.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace elsewhere {

// Runs a shell command in folder dir as a process of its own, to its end.
inline void run(const std::string& dir, const std::string& command) {
  const std::string script = "cd \"$1\" && " + command;
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", dir.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

}  // namespace elsewhere
