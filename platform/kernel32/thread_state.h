// kernel32's record of each host thread that used the platform, shared by the thread, wait and
// synchronisation code. Not part of the platform's interface.
#pragma once

#include <winplat/handles.h>

#include <setjmp.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace winplat::detail {

struct ThreadObject;

struct ThreadState {
  DWORD tid = 0;
  DWORD exit_code = 0;                          // what the thread object reports once the thread ends
  std::shared_ptr<ThreadObject> object;         // created with the thread, or on first need
  std::vector<std::pair<uint64_t, void*>> tls;  // per TLS index: (allocation generation, value)
  sigjmp_buf* exit_jump = nullptr;              // back to the start of a CreateThread thread
};

// The calling thread's record, created on first use. Its end (the host thread's exit) abandons
// the mutexes the thread owns, runs the thread-exit hooks and signals the thread object.
ThreadState& this_thread();
inline DWORD this_tid() { return this_thread().tid; }

// The calling thread's object (what GetCurrentThread() stands for).
std::shared_ptr<KernelObject> current_thread_object();

// The process's own object (what GetCurrentProcess() stands for): never signalled while it runs.
std::shared_ptr<KernelObject> current_process_object();

// sync.cpp: called with wait_mutex() held when the thread tid ends.
void abandon_mutexes_of(DWORD tid);

// clock.cpp: with wait_mutex() held, moves the virtual clock on to deadline_ms (a tick count) if
// it is behind; nothing in real mode.
void clock_advance_to_locked(uint64_t deadline_ms);

}  // namespace winplat::detail
