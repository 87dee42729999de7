// Kernel objects behind HANDLE values: one table per process, shared by files, threads, events,
// mutexes, semaphores and file mappings, so that CloseHandle and the wait functions work on all.
#pragma once

#include <windef.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace winplat {

struct KernelObject {
  virtual ~KernelObject();
  virtual const char* type_name() const = 0;

  // Waitable objects override these. Both are called with wait_mutex() held; acquire() is called
  // once a wait is satisfied by this object (auto-reset events reset, mutexes are owned,
  // semaphores count down). tid is the waiting thread's id.
  virtual bool waitable() const { return false; }
  virtual bool signaled(DWORD tid) const {
    (void)tid;
    return false;
  }
  virtual void acquire(DWORD tid) { (void)tid; }
  // True for a mutex whose owner ended without releasing it (WAIT_ABANDONED).
  virtual bool abandoned() const { return false; }
};

// Enters an object into the table and returns its new handle (never NULL or
// INVALID_HANDLE_VALUE). Returns NULL when the table is full.
HANDLE handle_insert(std::shared_ptr<KernelObject> obj);

// The object behind a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> handle_get(HANDLE h);
template <class T>
std::shared_ptr<T> handle_get_as(HANDLE h) {
  return std::dynamic_pointer_cast<T>(handle_get(h));
}

// Removes a handle; the object lives on while other handles or users hold it.
// Returns false for an unknown handle.
bool handle_close(HANDLE h);

// One lock and condition for all waits: an object that becomes signalled changes its state under
// wait_mutex() and then calls wait_notify_all().
std::mutex& wait_mutex();
void wait_notify_all();
std::condition_variable_any& wait_cv();

// Number of open handles (tests check for leaks with it).
size_t handle_count();

}  // namespace winplat
