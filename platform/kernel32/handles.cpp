#include <winplat/handles.h>

#include <handleapi.h>
#include <errhandlingapi.h>
#include <winerror.h>

#include <winplat/clock.h>
#include <winplat/wtext.h>
#include <synchapi.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "sharedobj.h"
#include "thread_state.h"

namespace winplat {

KernelObject::~KernelObject() = default;

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 1;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

}  // namespace

// Handle values are multiples of four starting at 4, as on Windows, so they are never NULL or
// INVALID_HANDLE_VALUE and never look like a pseudo-handle.
HANDLE handle_insert(std::shared_ptr<KernelObject> obj) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.objects.size() >= (1u << 24)) return nullptr;
  uintptr_t v;
  do {
    v = t.next++ * 4;
    if (t.next >= (1u << 26)) t.next = 1;
  } while (t.objects.count(v));
  t.objects.emplace(v, std::move(obj));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KernelObject> handle_get(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool handle_close(HANDLE h) {
  std::shared_ptr<KernelObject> victim;  // destroyed outside the table lock
  Table& t = table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return false;
    victim = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

size_t handle_count() {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.objects.size();
}

std::mutex& wait_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::condition_variable_any& wait_cv() {
  static std::condition_variable_any* cv = new std::condition_variable_any;
  return *cv;
}

void wait_notify_all() { wait_cv().notify_all(); }

std::shared_ptr<KernelObject> handle_resolve(HANDLE h) {
  if (h == current_thread_handle()) return detail::current_thread_object();
  if (h == current_process_handle()) return detail::current_process_object();
  return handle_get(h);
}

uint64_t wait_deadline(DWORD timeout_ms) {
  return timeout_ms == INFINITE ? kNoDeadline : clock_ticks_ms() + timeout_ms;
}

bool wait_until_fn(std::unique_lock<std::mutex>& lk, uint64_t deadline, bool (*ready)(void*), void* ctx) {
  using std::chrono::steady_clock;
  std::condition_variable_any& cv = wait_cv();
  bool grace_started = false;
  steady_clock::time_point grace_end;
  for (;;) {
    if (ready(ctx)) return true;
    if (deadline == kNoDeadline) {
      cv.wait(lk);
      continue;
    }
    uint64_t now = clock_ticks_ms();
    if (now >= deadline) return false;
    if (!clock_is_virtual()) {
      grace_started = false;
      cv.wait_for(lk, std::chrono::milliseconds(deadline - now));
      continue;
    }
    // Virtual time: give the other threads a short real time to signal; if none does, the wait
    // is over, and the clock moves on to its deadline as if the time had passed.
    steady_clock::time_point real_now = steady_clock::now();
    if (!grace_started) {
      grace_started = true;
      grace_end = real_now + std::chrono::milliseconds(wait_grace_ms());
    }
    if (real_now >= grace_end) {
      detail::clock_advance_to_locked(deadline);
      wait_notify_all();
      return false;
    }
    cv.wait_until(lk, grace_end);
  }
}

namespace {

constexpr DWORD kPending = 0xFFFFFFFEu;

// A thread blocked in wait_for_objects; listed so that PulseEvent can release it.
struct Waiter {
  const std::shared_ptr<KernelObject>* objects;
  DWORD count;
  bool all;
  DWORD tid;
  DWORD granted;
};

std::vector<Waiter*>& waiters() {  // under wait_mutex(), in the order the waits began
  static auto* w = new std::vector<Waiter*>;
  return *w;
}

// Checks the objects' states and, if the wait is satisfied, takes them (under wait_mutex()).
// A wait-all takes every object or none; a wait-any takes the first signalled one.
DWORD try_satisfy(const std::shared_ptr<KernelObject>* objects, DWORD count, bool all, DWORD tid) {
  detail::SharedWaitLock shared(objects, count);  // objects other processes share change only under it
  if (all) {
    for (DWORD i = 0; i < count; ++i)
      if (!objects[i]->signaled(tid)) return kPending;
    DWORD abandoned = count;
    for (DWORD i = 0; i < count; ++i) {
      if (abandoned == count && objects[i]->abandoned()) abandoned = i;
      objects[i]->acquire(tid);
    }
    return abandoned < count ? WAIT_ABANDONED_0 + abandoned : WAIT_OBJECT_0;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!objects[i]->signaled(tid)) continue;
    bool abandoned = objects[i]->abandoned();
    objects[i]->acquire(tid);
    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
  }
  return kPending;
}

}  // namespace

DWORD wait_for_objects(const std::shared_ptr<KernelObject>* objects, DWORD count, bool wait_all,
                       DWORD timeout_ms) {
  DWORD tid = detail::this_tid();
  uint64_t deadline = wait_deadline(timeout_ms);
  std::unique_lock<std::mutex> lk(wait_mutex());
  DWORD r = try_satisfy(objects, count, wait_all, tid);
  if (r != kPending) return r;
  if (timeout_ms == 0) return WAIT_TIMEOUT;
  Waiter self{objects, count, wait_all, tid, kPending};
  waiters().push_back(&self);
  bool done = wait_until(lk, deadline, [&] {
    if (self.granted != kPending) {
      r = self.granted;
      return true;
    }
    r = try_satisfy(objects, count, wait_all, tid);
    return r != kPending;
  });
  auto& list = waiters();
  list.erase(std::find(list.begin(), list.end(), &self));
  return done ? r : WAIT_TIMEOUT;
}

void satisfy_waiters(const KernelObject* obj) {
  for (Waiter* w : waiters()) {
    if (w->granted != kPending) continue;
    bool involved = false;
    for (DWORD i = 0; i < w->count && !involved; ++i) involved = w->objects[i].get() == obj;
    if (!involved) continue;
    DWORD r = try_satisfy(w->objects, w->count, w->all, w->tid);
    if (r != kPending) w->granted = r;
  }
}

size_t waiting_thread_count() {
  std::lock_guard<std::mutex> g(wait_mutex());
  return waiters().size();
}

std::u16string named_object_key(const WCHAR* name, DWORD* error) {
  *error = 0;
  std::u16string key(name, wlen(name));
  if (key.size() > MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return {};
  }
  // Without a prefix a name lies in the session's namespace, which "Local\" names explicitly.
  static const std::u16string kLocal = u"Local\\";
  if (key.compare(0, kLocal.size(), kLocal) == 0) key.erase(0, kLocal.size());
  // Past its namespace prefix, a backslash would separate a further namespace of the object
  // directory; there is none, so the path is not found.
  static const std::u16string kGlobal = u"Global\\";
  const size_t rest = key.compare(0, kGlobal.size(), kGlobal) == 0 ? kGlobal.size() : 0;
  if (key.find(u'\\', rest) != std::u16string::npos) {
    *error = ERROR_PATH_NOT_FOUND;
    return {};
  }
  return key;
}

}  // namespace winplat

using namespace winplat;

EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (!handle_close(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Pseudo-handles of the current process (-1) and thread (-2).
static bool is_pseudo_process(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

EXTERN_C BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                     HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle, DWORD,
                                     BOOL, DWORD dwOptions) {
  if (!is_pseudo_process(hSourceProcessHandle) || !is_pseudo_process(hTargetProcessHandle)) {
    SetLastError(ERROR_NOT_SUPPORTED);  // handles cross no process boundary here
    return FALSE;
  }
  // A duplicate of GetCurrentThread() is a real handle to the calling thread.
  auto obj = hSourceHandle == current_thread_handle() ? handle_resolve(hSourceHandle) : handle_get(hSourceHandle);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE h = handle_insert(obj);
  if (!h) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return FALSE;
  }
  if (lpTargetHandle) *lpTargetHandle = h;
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) handle_close(hSourceHandle);
  return TRUE;
}
