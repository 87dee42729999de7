// Locks that live in the caller's memory (kernel32): critical sections, slim reader/writer locks,
// condition variables and one-time initialisation.
#include <winplat/handles.h>

#include <errhandlingapi.h>
#include <synchapi.h>

#include <atomic>
#include <mutex>
#include <sched.h>

#include "thread_state.h"

using namespace winplat;

// The lock behind a critical section; the record's DebugInfo field points at it.
struct _RTL_CRITICAL_SECTION_DEBUG {
  std::mutex lock;
  std::atomic<DWORD> owner{0};
  LONG recursion = 0;  // touched by the owner only
};

namespace {

using CsLock = _RTL_CRITICAL_SECTION_DEBUG;

std::atomic_ref<PRTL_CRITICAL_SECTION_DEBUG> lock_field(LPCRITICAL_SECTION cs) {
  return std::atomic_ref<PRTL_CRITICAL_SECTION_DEBUG>(cs->DebugInfo);
}

// The section's lock; a zero-filled section that was never initialised gets one on first use.
CsLock* lock_of(LPCRITICAL_SECTION cs) {
  CsLock* l = lock_field(cs).load(std::memory_order_acquire);
  if (l) return l;
  auto* fresh = new CsLock;
  if (lock_field(cs).compare_exchange_strong(l, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return l;
}

void init_section(LPCRITICAL_SECTION cs, DWORD spin) {
  cs->DebugInfo = new CsLock;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = nullptr;
  cs->SpinCount = spin;
}

void took_ownership(LPCRITICAL_SECTION cs, CsLock* l, DWORD tid) {
  l->owner.store(tid, std::memory_order_relaxed);
  l->recursion = 1;
  cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid));
  cs->RecursionCount = 1;
}

}  // namespace

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  init_section(lpCriticalSection, 0);
}

EXTERN_C BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  init_section(lpCriticalSection, dwSpinCount);
  return TRUE;
}

EXTERN_C BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD) {
  init_section(lpCriticalSection, dwSpinCount);
  return TRUE;
}

EXTERN_C DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  DWORD previous = static_cast<DWORD>(lpCriticalSection->SpinCount);
  lpCriticalSection->SpinCount = dwSpinCount;
  return previous;
}

EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CsLock* l = lock_of(lpCriticalSection);
  DWORD tid = detail::this_tid();
  if (l->owner.load(std::memory_order_relaxed) == tid) {
    ++l->recursion;
    ++lpCriticalSection->RecursionCount;
    return;
  }
  l->lock.lock();
  took_ownership(lpCriticalSection, l, tid);
}

EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CsLock* l = lock_of(lpCriticalSection);
  DWORD tid = detail::this_tid();
  if (l->owner.load(std::memory_order_relaxed) == tid) {
    ++l->recursion;
    ++lpCriticalSection->RecursionCount;
    return TRUE;
  }
  if (!l->lock.try_lock()) return FALSE;
  took_ownership(lpCriticalSection, l, tid);
  return TRUE;
}

EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CsLock* l = lock_of(lpCriticalSection);
  // Leaving a section the thread does not own is a program error; ignoring it keeps the lock
  // consistent for its real owner.
  if (l->owner.load(std::memory_order_relaxed) != detail::this_tid()) return;
  --lpCriticalSection->RecursionCount;
  if (--l->recursion > 0) return;
  lpCriticalSection->OwningThread = nullptr;
  l->owner.store(0, std::memory_order_relaxed);
  l->lock.unlock();
}

EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CsLock* l = lock_field(lpCriticalSection).exchange(nullptr);
  if (!l) return;
  if (l->owner.load(std::memory_order_relaxed) == detail::this_tid()) l->lock.unlock();
  delete l;
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = nullptr;
}

// Slim reader/writer locks: the pointer field holds the state itself, so a lock needs no
// allocation and no clean-up. Bit 0: held exclusively; the bits above count shared holders.
namespace {

constexpr uintptr_t kExclusive = 1;
constexpr uintptr_t kReader = 2;

// The state word of SRW locks, condition variables and one-time initialisation lives in the
// record's pointer field; it is handled as a number through an atomic view of that pointer, so
// no access reads the field under another type.
class WordRef {
 public:
  explicit WordRef(PVOID& field) : ref_(field) {}
  uintptr_t load(std::memory_order o = std::memory_order_seq_cst) const { return num(ref_.load(o)); }
  void store(uintptr_t v, std::memory_order o = std::memory_order_seq_cst) { ref_.store(ptr(v), o); }
  bool compare_exchange_strong(uintptr_t& expected, uintptr_t desired,
                               std::memory_order o = std::memory_order_seq_cst) {
    PVOID e = ptr(expected);
    bool ok = ref_.compare_exchange_strong(e, ptr(desired), o);
    expected = num(e);
    return ok;
  }
  bool compare_exchange_weak(uintptr_t& expected, uintptr_t desired,
                             std::memory_order o = std::memory_order_seq_cst) {
    PVOID e = ptr(expected);
    bool ok = ref_.compare_exchange_weak(e, ptr(desired), o);
    expected = num(e);
    return ok;
  }
  uintptr_t fetch_add(uintptr_t d, std::memory_order o = std::memory_order_seq_cst) {
    uintptr_t cur = load(std::memory_order_relaxed);
    while (!compare_exchange_weak(cur, cur + d, o)) {
    }
    return cur;
  }
  uintptr_t fetch_sub(uintptr_t d, std::memory_order o = std::memory_order_seq_cst) {
    uintptr_t cur = load(std::memory_order_relaxed);
    while (!compare_exchange_weak(cur, cur - d, o)) {
    }
    return cur;
  }
  void wait(uintptr_t old, std::memory_order o = std::memory_order_seq_cst) const { ref_.wait(ptr(old), o); }
  void notify_all() { ref_.notify_all(); }

 private:
  static uintptr_t num(PVOID p) { return reinterpret_cast<uintptr_t>(p); }
  static PVOID ptr(uintptr_t v) { return reinterpret_cast<PVOID>(v); }
  std::atomic_ref<PVOID> ref_;
};

WordRef srw_state(PSRWLOCK lock) { return WordRef(lock->Ptr); }

bool try_exclusive(WordRef s) {
  uintptr_t expected = 0;
  return s.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire);
}

bool try_shared(WordRef s) {
  uintptr_t v = s.load(std::memory_order_relaxed);
  while (!(v & kExclusive)) {
    if (s.compare_exchange_weak(v, v + kReader, std::memory_order_acquire)) return true;
  }
  return false;
}

}  // namespace

EXTERN_C void WINAPI InitializeSRWLock(PSRWLOCK SRWLock) { SRWLock->Ptr = nullptr; }

EXTERN_C void WINAPI AcquireSRWLockExclusive(PSRWLOCK SRWLock) {
  auto s = srw_state(SRWLock);
  while (!try_exclusive(s)) {
    uintptr_t v = s.load(std::memory_order_relaxed);
    if (v != 0) s.wait(v);
  }
}

EXTERN_C void WINAPI AcquireSRWLockShared(PSRWLOCK SRWLock) {
  auto s = srw_state(SRWLock);
  while (!try_shared(s)) {
    uintptr_t v = s.load(std::memory_order_relaxed);
    if (v & kExclusive) s.wait(v);
  }
}

EXTERN_C void WINAPI ReleaseSRWLockExclusive(PSRWLOCK SRWLock) {
  auto s = srw_state(SRWLock);
  s.store(0, std::memory_order_release);
  s.notify_all();
}

EXTERN_C void WINAPI ReleaseSRWLockShared(PSRWLOCK SRWLock) {
  auto s = srw_state(SRWLock);
  if (s.fetch_sub(kReader, std::memory_order_release) == kReader) s.notify_all();
}

EXTERN_C BOOLEAN WINAPI TryAcquireSRWLockExclusive(PSRWLOCK SRWLock) {
  return try_exclusive(srw_state(SRWLock)) ? TRUE : FALSE;
}

EXTERN_C BOOLEAN WINAPI TryAcquireSRWLockShared(PSRWLOCK SRWLock) {
  return try_shared(srw_state(SRWLock)) ? TRUE : FALSE;
}

// Condition variables: the pointer field counts wake-ups. A sleeper notes the count and lets go
// of its lock while holding the platform's wait lock, so a wake-up that follows the release
// cannot be missed; it sleeps on the platform's wait condition, which gives it the platform
// clock's time-outs. Wake-ups may release more sleepers than asked, which the documented
// spurious wake-ups allow.
namespace {

WordRef cv_count(PCONDITION_VARIABLE cv) { return WordRef(cv->Ptr); }

template <class Release, class Reacquire>
BOOL sleep_on(PCONDITION_VARIABLE cv, DWORD ms, Release release, Reacquire reacquire) {
  bool woken;
  {
    std::unique_lock<std::mutex> lk(wait_mutex());
    uintptr_t seen = cv_count(cv).load();
    uint64_t deadline = wait_deadline(ms);
    release();
    woken = ms != 0 && wait_until(lk, deadline, [&] { return cv_count(cv).load() != seen; });
  }
  reacquire();
  if (!woken) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

void wake(PCONDITION_VARIABLE cv) {
  std::lock_guard<std::mutex> g(wait_mutex());
  cv_count(cv).fetch_add(1);
  wait_notify_all();
}

}  // namespace

EXTERN_C void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE ConditionVariable) {
  ConditionVariable->Ptr = nullptr;
}

EXTERN_C BOOL WINAPI SleepConditionVariableCS(PCONDITION_VARIABLE ConditionVariable, PCRITICAL_SECTION CriticalSection,
                                              DWORD dwMilliseconds) {
  return sleep_on(
      ConditionVariable, dwMilliseconds, [&] { LeaveCriticalSection(CriticalSection); },
      [&] { EnterCriticalSection(CriticalSection); });
}

EXTERN_C BOOL WINAPI SleepConditionVariableSRW(PCONDITION_VARIABLE ConditionVariable, PSRWLOCK SRWLock,
                                               DWORD dwMilliseconds, ULONG Flags) {
  bool shared = Flags & CONDITION_VARIABLE_LOCKMODE_SHARED;
  return sleep_on(
      ConditionVariable, dwMilliseconds,
      [&] { shared ? ReleaseSRWLockShared(SRWLock) : ReleaseSRWLockExclusive(SRWLock); },
      [&] { shared ? AcquireSRWLockShared(SRWLock) : AcquireSRWLockExclusive(SRWLock); });
}

EXTERN_C void WINAPI WakeConditionVariable(PCONDITION_VARIABLE ConditionVariable) { wake(ConditionVariable); }

EXTERN_C void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE ConditionVariable) { wake(ConditionVariable); }

// One-time initialisation: 0 = not done, 1 = running, otherwise done with the context in the
// bits above INIT_ONCE_CTX_RESERVED_BITS and 2 in the low bits.
namespace {

constexpr uintptr_t kRunning = 1;
constexpr uintptr_t kDone = 2;
constexpr uintptr_t kStateMask = (uintptr_t(1) << INIT_ONCE_CTX_RESERVED_BITS) - 1;

WordRef once_state(PINIT_ONCE once) { return WordRef(once->Ptr); }

}  // namespace

EXTERN_C void WINAPI InitOnceInitialize(PINIT_ONCE InitOnce) { InitOnce->Ptr = nullptr; }

EXTERN_C BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE InitOnce, PINIT_ONCE_FN InitFn, PVOID Parameter,
                                         LPVOID* Context) {
  auto s = once_state(InitOnce);
  for (;;) {
    uintptr_t v = s.load(std::memory_order_acquire);
    if ((v & kStateMask) == kDone) {
      if (Context) *Context = reinterpret_cast<LPVOID>(v & ~kStateMask);
      return TRUE;
    }
    if (v == kRunning) {
      s.wait(v, std::memory_order_acquire);
      continue;
    }
    if (!s.compare_exchange_strong(v, kRunning, std::memory_order_acq_rel)) continue;
    PVOID ctx = nullptr;
    BOOL ok = InitFn(InitOnce, Parameter, &ctx);
    if (ok && (reinterpret_cast<uintptr_t>(ctx) & kStateMask)) {
      // The reserved low bits of the context must be zero.
      ok = FALSE;
      SetLastError(ERROR_INVALID_PARAMETER);
    }
    // A failed callback leaves the block uninitialised; one of the blocked callers runs it next.
    s.store(ok ? (reinterpret_cast<uintptr_t>(ctx) | kDone) : 0, std::memory_order_release);
    s.notify_all();
    if (!ok) return FALSE;
    if (Context) *Context = ctx;
    return TRUE;
  }
}
