// Synchronisation objects (kernel32): events, mutexes and semaphores with their names, and the
// wait functions on handles.
#include <winplat/handles.h>
#include <winplat/wtext.h>

#include <errhandlingapi.h>
#include <synchapi.h>

#include <algorithm>
#include <vector>

#include "sharedobj.h"
#include "thread_state.h"

using namespace winplat;
using winplat::detail::SharedInit;
using winplat::detail::SharedKind;
using winplat::detail::SharedObject;
using winplat::detail::shared_object;

namespace {

struct EventObject : KernelObject {
  bool manual;
  bool state;  // under wait_mutex()
  EventObject(bool m, bool s) : manual(m), state(s) {}
  const char* type_name() const override { return "Event"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD) const override { return state; }
  void acquire(DWORD) override {
    if (!manual) state = false;
  }
};

struct MutexObject : KernelObject, std::enable_shared_from_this<MutexObject> {
  // Under wait_mutex().
  DWORD owner = 0;
  DWORD recursion = 0;
  bool was_abandoned = false;
  const char* type_name() const override { return "Mutex"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool abandoned() const override { return was_abandoned; }
  void acquire(DWORD tid) override {
    was_abandoned = false;
    if (owner == tid) {
      ++recursion;
    } else {
      owner = tid;
      recursion = 1;
    }
  }
};

struct SemaphoreObject : KernelObject {
  LONG count;  // under wait_mutex()
  LONG maximum;
  SemaphoreObject(LONG c, LONG m) : count(c), maximum(m) {}
  const char* type_name() const override { return "Semaphore"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD) const override { return count > 0; }
  void acquire(DWORD) override { --count; }
};

// Every mutex, so that a thread's end can find the ones it still owns (under wait_mutex()).
std::vector<std::weak_ptr<MutexObject>>& all_mutexes() {
  static auto* v = new std::vector<std::weak_ptr<MutexObject>>;
  return *v;
}

void track_mutex(const std::shared_ptr<MutexObject>& m) {
  std::lock_guard<std::mutex> g(wait_mutex());
  auto& v = all_mutexes();
  static size_t purge_at = 64;
  if (v.size() >= purge_at) {
    std::erase_if(v, [](const std::weak_ptr<MutexObject>& w) { return w.expired(); });
    purge_at = v.size() * 2 + 64;
  }
  v.push_back(m);
}

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

template <class T>
struct KindOf;
template <>
struct KindOf<EventObject> {
  static constexpr SharedKind value = SharedKind::event;
};
template <>
struct KindOf<MutexObject> {
  static constexpr SharedKind value = SharedKind::mutex;
};
template <>
struct KindOf<SemaphoreObject> {
  static constexpr SharedKind value = SharedKind::semaphore;
};

// Creates or opens a named object, which every process of the machine root shares. On success
// the last error is ERROR_ALREADY_EXISTS when the name existed and 0 otherwise, so the usual
// "create, then check GetLastError" test for a second instance works.
HANDLE named_handle(SharedKind kind, LPCWSTR name, const SharedInit& init, bool create) {
  DWORD error = 0;
  std::u16string key = named_object_key(name, &error);
  if (error) return fail_handle(error);
  bool existed = false;
  auto obj = shared_object(kind, key, create, init, &existed, &error);
  if (!obj) return fail_handle(error);
  HANDLE h = handle_insert(obj);
  if (!h) return fail_handle(ERROR_NO_SYSTEM_RESOURCES);
  SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Creates an unnamed object of type T, or the named one (see named_handle).
template <class T>
HANDLE create_object(LPCWSTR name, const SharedInit& init, const std::function<std::shared_ptr<T>()>& make) {
  if (name && *name) return named_handle(KindOf<T>::value, name, init, true);
  HANDLE h = handle_insert(make());
  if (!h) return fail_handle(ERROR_NO_SYSTEM_RESOURCES);
  SetLastError(ERROR_SUCCESS);
  return h;
}

template <class T>
HANDLE open_object(LPCWSTR name) {
  if (!name) return fail_handle(ERROR_INVALID_PARAMETER);
  return named_handle(KindOf<T>::value, name, SharedInit{}, false);
}

// The shared object of kind behind a handle, or null.
std::shared_ptr<SharedObject> shared_of(HANDLE h, SharedKind kind) {
  auto s = handle_get_as<SharedObject>(h);
  return s && s->kind == kind ? s : nullptr;
}

BOOL result_of(DWORD error) { return error ? fail(error) : TRUE; }

std::u16string wide_name(LPCSTR name) { return winplat::to_utf16(name); }

template <class T>
std::shared_ptr<T> object_of(HANDLE h) {
  auto obj = handle_get_as<T>(h);
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

HANDLE new_event(LPCWSTR name, bool manual, bool initial) {
  SharedInit init;
  init.manual = manual;
  init.initial = initial;
  return create_object<EventObject>(
      name, init, std::function<std::shared_ptr<EventObject>()>([=] { return std::make_shared<EventObject>(manual, initial); }));
}

HANDLE new_mutex(LPCWSTR name, bool initial_owner) {
  DWORD tid = winplat::detail::this_tid();
  SharedInit init;
  init.initial = initial_owner;  // a named mutex that already exists ignores bInitialOwner
  HANDLE h = create_object<MutexObject>(name, init, std::function<std::shared_ptr<MutexObject>()>([&] {
                                          auto m = std::make_shared<MutexObject>();
                                          if (initial_owner) {
                                            m->owner = tid;
                                            m->recursion = 1;
                                          }
                                          return m;
                                        }));
  if (h && !(name && *name)) {
    DWORD error = GetLastError();
    track_mutex(handle_get_as<MutexObject>(h));
    SetLastError(error);
  }
  return h;
}

HANDLE new_semaphore(LPCWSTR name, LONG initial, LONG maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) return fail_handle(ERROR_INVALID_PARAMETER);
  SharedInit init;
  init.count = initial;
  init.maximum = maximum;
  return create_object<SemaphoreObject>(name, init, std::function<std::shared_ptr<SemaphoreObject>()>([=] {
                                          return std::make_shared<SemaphoreObject>(initial, maximum);
                                        }));
}

// Signals an event, mutex or semaphore for SignalObjectAndWait and the Set/Release functions.
BOOL set_event(HANDLE h) {
  if (auto s = shared_of(h, SharedKind::event)) return result_of(s->set_event(true));
  auto ev = object_of<EventObject>(h);
  if (!ev) return FALSE;
  std::lock_guard<std::mutex> g(wait_mutex());
  ev->state = true;
  wait_notify_all();
  return TRUE;
}

BOOL release_mutex(HANDLE h) {
  if (auto s = shared_of(h, SharedKind::mutex)) return result_of(s->release_mutex());
  auto m = object_of<MutexObject>(h);
  if (!m) return FALSE;
  std::lock_guard<std::mutex> g(wait_mutex());
  if (m->owner != winplat::detail::this_tid()) return fail(ERROR_NOT_OWNER);
  if (--m->recursion == 0) {
    m->owner = 0;
    wait_notify_all();
  }
  return TRUE;
}

BOOL release_semaphore(HANDLE h, LONG count, LPLONG previous) {
  if (auto shared = shared_of(h, SharedKind::semaphore)) {
    if (count <= 0) return fail(ERROR_INVALID_PARAMETER);
    return result_of(shared->release_semaphore(count, previous));
  }
  auto s = object_of<SemaphoreObject>(h);
  if (!s) return FALSE;
  if (count <= 0) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(wait_mutex());
  if (static_cast<int64_t>(s->count) + count > s->maximum) return fail(ERROR_TOO_MANY_POSTS);
  if (previous) *previous = s->count;
  s->count += count;
  wait_notify_all();
  return TRUE;
}

// Resolves the handles of a wait; false (with the error set) when one is not a waitable object.
bool resolve_waitables(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<KernelObject>>& out) {
  out.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto obj = handle_resolve(handles[i]);
    if (!obj || !obj->waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    out.push_back(std::move(obj));
  }
  return true;
}

}  // namespace

void winplat::detail::abandon_mutexes_of(DWORD tid) {
  shared_abandon_thread(tid);
  for (const auto& w : all_mutexes()) {
    auto m = w.lock();
    if (!m || m->owner != tid) continue;
    m->owner = 0;
    m->recursion = 0;
    m->was_abandoned = true;
  }
}

// Events.

EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  return new_event(lpName, bManualReset != FALSE, bInitialState != FALSE);
}

EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (!lpName) return new_event(nullptr, bManualReset != FALSE, bInitialState != FALSE);
  std::u16string name = wide_name(lpName);
  return new_event(name.c_str(), bManualReset != FALSE, bInitialState != FALSE);
}

EXTERN_C HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD) {
  if (dwFlags & ~DWORD(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET))
    return fail_handle(ERROR_INVALID_PARAMETER);
  return new_event(lpName, dwFlags & CREATE_EVENT_MANUAL_RESET, dwFlags & CREATE_EVENT_INITIAL_SET);
}

EXTERN_C HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return open_object<EventObject>(lpName); }

EXTERN_C HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
  if (!lpName) return fail_handle(ERROR_INVALID_PARAMETER);
  return open_object<EventObject>(wide_name(lpName).c_str());
}

EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent) { return set_event(hEvent); }

EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent) {
  if (auto s = shared_of(hEvent, SharedKind::event)) return result_of(s->set_event(false));
  auto ev = object_of<EventObject>(hEvent);
  if (!ev) return FALSE;
  std::lock_guard<std::mutex> g(wait_mutex());
  ev->state = false;
  return TRUE;
}

// Releases the threads waiting now (all for a manual-reset event, one for an auto-reset event,
// whose acquisition resets it) and leaves the event non-signalled. A wait-all is released only
// if its other objects are signalled at this moment.
EXTERN_C BOOL WINAPI PulseEvent(HANDLE hEvent) {
  if (auto s = shared_of(hEvent, SharedKind::event)) {
    // Releases the threads of this process that wait now; waits in other processes may miss
    // the pulse, as PulseEvent is documented to allow.
    {
      std::lock_guard<std::mutex> g(wait_mutex());
      s->set_event_locked(true);
      satisfy_waiters(s.get());
      s->set_event_locked(false);
      wait_notify_all();
    }
    return TRUE;
  }
  auto ev = object_of<EventObject>(hEvent);
  if (!ev) return FALSE;
  std::lock_guard<std::mutex> g(wait_mutex());
  ev->state = true;
  satisfy_waiters(ev.get());
  ev->state = false;
  wait_notify_all();
  return TRUE;
}

// Mutexes.

EXTERN_C HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  return new_mutex(lpName, bInitialOwner != FALSE);
}

EXTERN_C HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  if (!lpName) return new_mutex(nullptr, bInitialOwner != FALSE);
  return new_mutex(wide_name(lpName).c_str(), bInitialOwner != FALSE);
}

EXTERN_C HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD) {
  if (dwFlags & ~DWORD(CREATE_MUTEX_INITIAL_OWNER)) return fail_handle(ERROR_INVALID_PARAMETER);
  return new_mutex(lpName, dwFlags & CREATE_MUTEX_INITIAL_OWNER);
}

EXTERN_C HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return open_object<MutexObject>(lpName); }

EXTERN_C HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
  if (!lpName) return fail_handle(ERROR_INVALID_PARAMETER);
  return open_object<MutexObject>(wide_name(lpName).c_str());
}

EXTERN_C BOOL WINAPI ReleaseMutex(HANDLE hMutex) { return release_mutex(hMutex); }

// Semaphores.

EXTERN_C HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                        LPCWSTR lpName) {
  return new_semaphore(lpName, lInitialCount, lMaximumCount);
}

EXTERN_C HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                        LPCSTR lpName) {
  if (!lpName) return new_semaphore(nullptr, lInitialCount, lMaximumCount);
  return new_semaphore(wide_name(lpName).c_str(), lInitialCount, lMaximumCount);
}

EXTERN_C HANDLE WINAPI CreateSemaphoreExW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                          LPCWSTR lpName, DWORD dwFlags, DWORD) {
  if (dwFlags != 0) return fail_handle(ERROR_INVALID_PARAMETER);
  return new_semaphore(lpName, lInitialCount, lMaximumCount);
}

EXTERN_C HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR lpName) { return open_object<SemaphoreObject>(lpName); }

EXTERN_C HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
  if (!lpName) return fail_handle(ERROR_INVALID_PARAMETER);
  return open_object<SemaphoreObject>(wide_name(lpName).c_str());
}

EXTERN_C BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  return release_semaphore(hSemaphore, lReleaseCount, lpPreviousCount);
}

// Waits.

EXTERN_C DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds, BOOL) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  if (!resolve_waitables(nCount, lpHandles, objects)) return WAIT_FAILED;
  if (bWaitAll) {
    // A wait-all cannot take one object twice (two handles of one named event, say).
    for (DWORD i = 0; i < nCount; ++i)
      for (DWORD j = i + 1; j < nCount; ++j)
        if (objects[i] == objects[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }
  return wait_for_objects(objects.data(), nCount, bWaitAll != FALSE, dwMilliseconds);
}

EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                             DWORD dwMilliseconds) {
  return WaitForMultipleObjectsEx(nCount, lpHandles, bWaitAll, dwMilliseconds, FALSE);
}

EXTERN_C DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable) {
  return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, bAlertable);
}

EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, FALSE);
}

EXTERN_C DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                                          BOOL bAlertable) {
  std::vector<std::shared_ptr<KernelObject>> target;
  if (!resolve_waitables(1, &hObjectToWaitOn, target)) return WAIT_FAILED;
  auto obj = handle_get(hObjectToSignal);
  BOOL ok;
  if (auto shared = std::dynamic_pointer_cast<SharedObject>(obj)) {
    if (shared->kind == SharedKind::event)
      ok = set_event(hObjectToSignal);
    else if (shared->kind == SharedKind::mutex)
      ok = release_mutex(hObjectToSignal);
    else if (shared->kind == SharedKind::semaphore)
      ok = release_semaphore(hObjectToSignal, 1, nullptr);
    else
      ok = fail(ERROR_INVALID_HANDLE);
  } else if (std::dynamic_pointer_cast<EventObject>(obj))
    ok = set_event(hObjectToSignal);
  else if (std::dynamic_pointer_cast<MutexObject>(obj))
    ok = release_mutex(hObjectToSignal);
  else if (std::dynamic_pointer_cast<SemaphoreObject>(obj))
    ok = release_semaphore(hObjectToSignal, 1, nullptr);
  else
    ok = fail(ERROR_INVALID_HANDLE);
  if (!ok) return WAIT_FAILED;
  (void)bAlertable;
  return wait_for_objects(target.data(), 1, false, dwMilliseconds);
}
