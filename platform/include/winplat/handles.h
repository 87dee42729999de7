// Kernel objects behind HANDLE values: one table per process, shared by files, threads, events,
// mutexes, semaphores and file mappings, so that CloseHandle and the wait functions work on all.
#pragma once

#include <windef.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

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

// The pseudo-handles of GetCurrentProcess() and GetCurrentThread().
inline HANDLE current_process_handle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE current_thread_handle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

// Like handle_get, but also resolves the pseudo-handles of the current thread and process to
// their objects.
std::shared_ptr<KernelObject> handle_resolve(HANDLE h);

// Deadlines of the platform clock (winplat/clock.h), in its milliseconds.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;
// The deadline of a wait that starts now: kNoDeadline for INFINITE.
uint64_t wait_deadline(DWORD timeout_ms);

// Blocks on wait_cv() with lk (a lock of wait_mutex()) held until ready() returns true (true) or
// the deadline passes (false), following the platform clock: in virtual mode a finite wait gives
// the other threads a short real grace and then moves the clock to its deadline. ready() runs
// under the lock and may take what it found (this is how the wait functions acquire objects).
// Modules with waits of their own (message queues, timers) use this so they obey the clock too.
bool wait_until_fn(std::unique_lock<std::mutex>& lk, uint64_t deadline, bool (*ready)(void*), void* ctx);
template <class Ready>
bool wait_until(std::unique_lock<std::mutex>& lk, uint64_t deadline, Ready&& ready) {
  using R = std::remove_reference_t<Ready>;
  return wait_until_fn(lk, deadline, [](void* c) { return static_cast<bool>((*static_cast<R*>(c))()); },
                       const_cast<void*>(static_cast<const void*>(&ready)));
}

// The core of WaitForSingleObject and WaitForMultipleObjects on objects already resolved from
// their handles (each must be waitable): returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or
// WAIT_TIMEOUT. A wait-all takes all objects at once when all are signalled, never some of them.
DWORD wait_for_objects(const std::shared_ptr<KernelObject>* objects, DWORD count, bool wait_all,
                       DWORD timeout_ms);

// With wait_mutex() held: satisfies, in the order they began, the blocked waits that include obj
// and can be satisfied now, taking their objects for them. PulseEvent uses it to release the
// waiting threads before it resets the event.
void satisfy_waiters(const KernelObject* obj);

// Number of threads blocked in wait_for_objects (tests use it to know a thread is waiting).
size_t waiting_thread_count();

// Names of kernel objects: events, mutexes, semaphores and file mappings share one namespace, as
// on Windows, shared by every process of the machine root. Names are case-sensitive; "Local\"
// names the same namespace as no prefix, "Global\" another. named_object_key returns the
// normalised name, or an error (ERROR_FILENAME_EXCED_RANGE for more than MAX_PATH characters,
// ERROR_PATH_NOT_FOUND for a backslash after the prefix) in *error.
std::u16string named_object_key(const WCHAR* name, DWORD* error);

// Functions called at the end of every host thread that used the platform, with its thread id,
// before its thread object becomes signalled (user32 destroys the thread's windows and queue).
void add_thread_exit_hook(void (*hook)(DWORD thread_id));

// Number of open handles (tests check for leaks with it).
size_t handle_count();

}  // namespace winplat
