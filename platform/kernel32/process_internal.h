// kernel32's record of a child process, shared by the process and wait code. Not part of the
// platform's interface.
#pragma once

#include <winplat/handles.h>

#include <processthreadsapi.h>

namespace winplat::detail {

// A process this process started: signalled when it has ended and been reaped.
struct ChildProcess : KernelObject {
  ~ChildProcess() override;
  DWORD pid = 0;
  // Under wait_mutex().
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  bool terminated = false;
  DWORD terminate_code = 0;

  const char* type_name() const override { return "Process"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD) const override { return ended; }
};

// The main thread of a child process: signalled with its process, ending with its exit code.
struct ChildThread : KernelObject {
  std::shared_ptr<ChildProcess> process;
  explicit ChildThread(std::shared_ptr<ChildProcess> p) : process(std::move(p)) {}
  ~ChildThread() override;
  const char* type_name() const override { return "Thread"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD) const override { return process->ended; }
};

}  // namespace winplat::detail
