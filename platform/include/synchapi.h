// Synchronisation (kernel32): events, mutexes, semaphores, the wait functions, Sleep, critical
// sections, slim reader/writer locks, condition variables, one-time initialisation and the
// Interlocked functions.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winnt.h>

// Declares the thread synchronisation surface of the platform: handle-based kernel objects, the
// waits that act on them, and lighter locks that live in the caller's own memory. Events, mutexes
// and semaphores are created or opened as a HANDLE, passed to a wait, and then set or released
// through the matching call. Critical sections need an initialise call before use, whereas
// reader/writer locks, condition variables and one-time records may start from a zero initialiser.
// The Interlocked functions are defined here inline, on compiler atomics, and need neither handle
// nor lock. INFINITE is the dwMilliseconds value for a wait without time limit.
#define INFINITE 0xFFFFFFFF

// Results of the wait functions.
#define WAIT_OBJECT_0 0x00000000L
// Reported when a mutex was obtained because its owning thread ended without releasing it. The
// waiter now owns the mutex, but the data it protects may be half updated.
#define WAIT_ABANDONED 0x00000080L
// Base value for waits on several handles: the index of the handle is added to it, so an abandoned
// mutex at index 3 gives 0x83. It equals WAIT_ABANDONED because a single wait is the case of index
// 0.
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_IO_COMPLETION 0x000000C0L
#ifndef WAIT_TIMEOUT
// Guarded because another header may already define this name. The value 258 (0x102) lies above
// both index ranges, so it cannot be mistaken for a handle's result.
#define WAIT_TIMEOUT 258L
#endif
// Has the same bits as INFINITE, but this one is a result and the other an argument. The cast
// keeps comparisons with a DWORD result unsigned.
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
// With 64 handles at most, signalled results span 0x00 to 0x3F and abandoned ones 0x80 to 0xBF.
// The two ranges therefore stay apart, and both end below WAIT_IO_COMPLETION at 0xC0.
#define MAXIMUM_WAIT_OBJECTS 64

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298
#endif

// Access rights and creation flags of the synchronisation objects.
#define EVENT_MODIFY_STATE 0x0002
// The 0x3 already contains EVENT_MODIFY_STATE (0x2); SYNCHRONIZE is the right that a wait on the
// handle needs.
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTEX_MODIFY_STATE)
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
// These bits replace the two BOOL arguments of CreateEventW when CreateEventExW is used. Manual
// reset with an initially set state is 0x1 | 0x2 = 0x3, and 0 gives an auto-reset event that
// starts unsignalled.
#define CREATE_EVENT_MANUAL_RESET 0x00000001
#define CREATE_EVENT_INITIAL_SET 0x00000002
#define CREATE_MUTEX_INITIAL_OWNER 0x00000001

// Events, mutexes and semaphores. Names are shared by the three (and by file mappings) within
// the process.
EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                    LPCWSTR lpName);
EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                    LPCSTR lpName);
// The name comes before the flags here, unlike in CreateEventW, where it is the last argument.
EXTERN_C HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCWSTR lpName, DWORD dwFlags,
                                      DWORD dwDesiredAccess);
EXTERN_C HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
EXTERN_C HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// A manual-reset event stays signalled until ResetEvent, while an auto-reset event returns to
// unsignalled once it has released one waiter.
EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI PulseEvent(HANDLE hEvent);

EXTERN_C HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
EXTERN_C HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
EXTERN_C HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES lpMutexAttributes, LPCWSTR lpName, DWORD dwFlags,
                                      DWORD dwDesiredAccess);
EXTERN_C HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
EXTERN_C HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Must be called by the owning thread, once for each successful wait or initial ownership, since a
// mutex counts repeated acquisition by its owner.
EXTERN_C BOOL WINAPI ReleaseMutex(HANDLE hMutex);

// The initial count must lie between 0 and the maximum, and the maximum must be above 0.
EXTERN_C HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                        LONG lMaximumCount, LPCWSTR lpName);
EXTERN_C HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                        LONG lMaximumCount, LPCSTR lpName);
EXTERN_C HANDLE WINAPI CreateSemaphoreExW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                          LONG lMaximumCount, LPCWSTR lpName, DWORD dwFlags, DWORD dwDesiredAccess);
EXTERN_C HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
EXTERN_C HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// The count is raised in full or not at all. With a maximum of 3 and a count of 2, releasing 2
// fails with ERROR_TOO_MANY_POSTS and the count stays 2.
EXTERN_C BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// Plain names map to the wide versions regardless of a UNICODE setting. As macros, they also
// rename any other identifier spelled the same way in code that includes this header.
#define CreateEvent CreateEventW
#define CreateEventEx CreateEventExW
#define OpenEvent OpenEventW
#define CreateMutex CreateMutexW
#define CreateMutexEx CreateMutexExW
#define OpenMutex OpenMutexW
#define CreateSemaphore CreateSemaphoreW
#define CreateSemaphoreEx CreateSemaphoreExW
#define OpenSemaphore OpenSemaphoreW

// Waits. Alertable waits are accepted; no asynchronous procedure calls are ever queued, so they
// never return WAIT_IO_COMPLETION.
EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
// With bWaitAll FALSE, the result gives the lowest index among the signalled handles, so a busy
// handle early in the array can starve later ones.
EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                             DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds, BOOL bAlertable);
EXTERN_C DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                                          BOOL bAlertable);
EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);

// Critical sections: the 40-byte x64 record. DebugInfo points at the platform's lock object; the
// owner keeps OwningThread (its thread id) and RecursionCount up to date. LockCount stays -1.
typedef struct _RTL_CRITICAL_SECTION_DEBUG* PRTL_CRITICAL_SECTION_DEBUG;
typedef struct _RTL_CRITICAL_SECTION {
  PRTL_CRITICAL_SECTION_DEBUG DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  // Holds a thread id in a HANDLE-sized field, so it is not a handle to wait on or close.
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;
// These checks pin the record to the x64 layout: an 8-byte pointer, two 4-byte LONGs at 8 and 12,
// then three 8-byte fields at 16, 24 and 32, which makes 40 bytes.
static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(offsetof(CRITICAL_SECTION, LockCount) == 8 && offsetof(CRITICAL_SECTION, RecursionCount) == 12);
static_assert(offsetof(CRITICAL_SECTION, OwningThread) == 16 && offsetof(CRITICAL_SECTION, LockSemaphore) == 24);
static_assert(offsetof(CRITICAL_SECTION, SpinCount) == 32);

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
EXTERN_C BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                 DWORD Flags);
EXTERN_C DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// A thread may enter the section repeatedly and must leave it as many times before another thread
// can enter.
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Slim reader/writer locks, condition variables and one-time initialisation: one pointer each,
// usable from their static initialisers without a call.
typedef struct _RTL_SRWLOCK {
  PVOID Ptr;
} RTL_SRWLOCK, SRWLOCK, *PSRWLOCK;
// A brace initialiser, valid in a declaration but not as the right side of an ordinary C
// assignment; InitializeSRWLock serves for storage that already exists.
#define RTL_SRWLOCK_INIT {0}
#define SRWLOCK_INIT RTL_SRWLOCK_INIT

typedef struct _RTL_CONDITION_VARIABLE {
  PVOID Ptr;
} RTL_CONDITION_VARIABLE, CONDITION_VARIABLE, *PCONDITION_VARIABLE;
#define RTL_CONDITION_VARIABLE_INIT {0}
#define CONDITION_VARIABLE_INIT RTL_CONDITION_VARIABLE_INIT
// Passed as Flags to SleepConditionVariableSRW when the caller holds the lock in shared mode; 0
// means exclusive mode.
#define CONDITION_VARIABLE_LOCKMODE_SHARED 0x1

typedef union _RTL_RUN_ONCE {
  PVOID Ptr;
} RTL_RUN_ONCE, INIT_ONCE, *PINIT_ONCE, *LPINIT_ONCE;
#define RTL_RUN_ONCE_INIT {0}
#define INIT_ONCE_STATIC_INIT RTL_RUN_ONCE_INIT
// The low 2 bits of a stored context are reserved, so a context must be a multiple of 4, as a
// pointer to DWORD-aligned data is.
#define INIT_ONCE_CTX_RESERVED_BITS 2
typedef BOOL(WINAPI* PINIT_ONCE_FN)(PINIT_ONCE InitOnce, PVOID Parameter, PVOID* Context);

static_assert(sizeof(SRWLOCK) == 8 && sizeof(CONDITION_VARIABLE) == 8 && sizeof(INIT_ONCE) == 8);

EXTERN_C void WINAPI InitializeSRWLock(PSRWLOCK SRWLock);
// The lock is not recursive: a thread that acquires it again while holding it blocks itself.
EXTERN_C void WINAPI AcquireSRWLockExclusive(PSRWLOCK SRWLock);
EXTERN_C void WINAPI AcquireSRWLockShared(PSRWLOCK SRWLock);
EXTERN_C void WINAPI ReleaseSRWLockExclusive(PSRWLOCK SRWLock);
EXTERN_C void WINAPI ReleaseSRWLockShared(PSRWLOCK SRWLock);
EXTERN_C BOOLEAN WINAPI TryAcquireSRWLockExclusive(PSRWLOCK SRWLock);
EXTERN_C BOOLEAN WINAPI TryAcquireSRWLockShared(PSRWLOCK SRWLock);

EXTERN_C void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE ConditionVariable);
// Releases the critical section and sleeps as one atomic step, then reacquires it before
// returning. Wake-ups can be spurious, so callers test their condition again in a loop.
EXTERN_C BOOL WINAPI SleepConditionVariableCS(PCONDITION_VARIABLE ConditionVariable, PCRITICAL_SECTION CriticalSection,
                                              DWORD dwMilliseconds);
EXTERN_C BOOL WINAPI SleepConditionVariableSRW(PCONDITION_VARIABLE ConditionVariable, PSRWLOCK SRWLock,
                                               DWORD dwMilliseconds, ULONG Flags);
EXTERN_C void WINAPI WakeConditionVariable(PCONDITION_VARIABLE ConditionVariable);
EXTERN_C void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE ConditionVariable);

EXTERN_C void WINAPI InitOnceInitialize(PINIT_ONCE InitOnce);
// Concurrent callers wait while one runs InitFn. If InitFn returns FALSE, the record stays
// uninitialised and a later call tries again.
EXTERN_C BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE InitOnce, PINIT_ONCE_FN InitFn, PVOID Parameter,
                                         LPVOID* Context);

// The Interlocked functions: atomic read-modify-write operations with a full memory barrier.
// The ...Add/...Increment/...Decrement forms return the new value; Exchange, ExchangeAdd,
// CompareExchange, Or, And and Xor return the value the target had before.
#define WINPLAT_ATOMIC_OPS(T, SUFFIX)                                                                   \
  inline T InterlockedIncrement##SUFFIX(T volatile* Addend) {                                           \
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);                                             \
  }                                                                                                     \
  inline T InterlockedDecrement##SUFFIX(T volatile* Addend) {                                           \
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);                                             \
  }                                                                                                     \
  inline T InterlockedAdd##SUFFIX(T volatile* Addend, T Value) {                                        \
    return __atomic_add_fetch(Addend, Value, __ATOMIC_SEQ_CST);                                         \
  }                                                                                                     \
  inline T InterlockedExchange##SUFFIX(T volatile* Target, T Value) {                                   \
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);                                        \
  }                                                                                                     \
  inline T InterlockedExchangeAdd##SUFFIX(T volatile* Addend, T Value) {                                \
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);                                         \
  }                                                                                                     \
  inline T InterlockedCompareExchange##SUFFIX(T volatile* Destination, T Exchange, T Comperand) {       \
    __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST,             \
                                __ATOMIC_SEQ_CST);                                                      \
    return Comperand;                                                                                   \
  }                                                                                                     \
  inline T InterlockedOr##SUFFIX(T volatile* Destination, T Value) {                                    \
    return __atomic_fetch_or(Destination, Value, __ATOMIC_SEQ_CST);                                     \
  }                                                                                                     \
  inline T InterlockedAnd##SUFFIX(T volatile* Destination, T Value) {                                   \
    return __atomic_fetch_and(Destination, Value, __ATOMIC_SEQ_CST);                                    \
  }                                                                                                     \
  inline T InterlockedXor##SUFFIX(T volatile* Destination, T Value) {                                   \
    return __atomic_fetch_xor(Destination, Value, __ATOMIC_SEQ_CST);                                    \
  }

// The empty suffix yields the plain names for LONG; the ULONG forms below become C++ overloads,
// chosen by the pointer's type. The atomics wrap on overflow, so incrementing 0x7FFFFFFF as a LONG
// gives -2147483648. In CompareExchange the builtin writes the value it found into Comperand on a
// mismatch, so returning Comperand yields the old value either way: with Comperand 5 and Exchange
// 9, a target of 5 becomes 9 and returns 5, while a target of 7 stays and returns 7.
WINPLAT_ATOMIC_OPS(LONG, )
WINPLAT_ATOMIC_OPS(LONG64, 64)
#ifdef __cplusplus
// The unsigned forms that C++ code may call with DWORD/ULONG and ULONG64 counters.
WINPLAT_ATOMIC_OPS(ULONG, )
WINPLAT_ATOMIC_OPS(ULONG64, 64)
#endif
#undef WINPLAT_ATOMIC_OPS

inline PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand) {
  // The strong form (false) does not fail spuriously, so a result equal to the caller's comparand
  // proves that the exchange took place. Comperand is a local copy, which the builtin overwrites
  // on a mismatch.
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comperand;
}

#define MemoryBarrier() __atomic_thread_fence(__ATOMIC_SEQ_CST)
#if defined(__x86_64__) || defined(__i386__)
// A processor hint for spin loops; it does not give up the thread's time slice, unlike Sleep.
#define YieldProcessor() __builtin_ia32_pause()
#else
// Expands to an empty expression, so a spin loop that uses it as a statement still compiles on
// other processors.
#define YieldProcessor() ((void)0)
#endif
