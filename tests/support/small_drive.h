// A drive that is really small: a piece of work runs in a forked child that mounts a file system
// of a few bytes over a folder of the machine root, in a mount namespace of its own, so that only
// what the file system can hold is allocated there. Free space a machine setting stands in for
// is answered before anything is allocated; this is the disk itself, which a file grown sparse
// fits into and its blocks do not. The parent and every other process keep the folder as it was.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "child_process.h"

namespace smalldrive {

// The child's exit code when no file system could be mounted (neither as the machine's
// administrator nor in a user namespace of its own).
inline constexpr int kCannotMount = 125;

namespace detail {

inline bool WriteText(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  const bool ok = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// A mount namespace of the calling (single-threaded) process; without the privilege, inside a
// user namespace in which this process's user is the administrator.
inline bool OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  WriteText("/proc/self/setgroups", "deny");
  return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace detail

// Runs work in a child with a file system of bytes (rounded up to whole pages) mounted over the
// host folder (which must exist); the child's exit code: what work returned, kCannotMount, or
// 128 + the signal that ended it.
inline int Run(const std::string& hostFolder, unsigned long bytes, const std::function<int()>& work) {
  return childprocess::RunForked([&] {
    const std::string options = "size=" + std::to_string(bytes);
    if (!detail::OwnMountNamespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("smalldrive", hostFolder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return kCannotMount;
    return work();
  });
}

}  // namespace smalldrive
