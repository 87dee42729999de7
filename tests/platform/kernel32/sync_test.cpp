/*
 * Exercises the Win32 synchronisation calls, from events, mutexes and semaphores through
 * multi-object waits to critical sections, SRW locks, condition variables, one-time initialisation
 * and the Interlocked functions, checking return values, last-error codes and behaviour between
 * threads. Tests create their own objects, run lambdas on worker threads through start_thread or
 * on_other_thread, and read the outcome from exit codes or from locals captured by reference.
 * Those captures mean a worker has to end before the test's locals go away, so tests wait on the
 * thread handles before closing them. Where a result depends on a thread being already blocked,
 * wait_for_waiters polls the platform's count of waiting threads.
 */
#include <windows.h>
#include <winplat/handles.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

// Passes the address of the caller's callable as the thread parameter, and a captureless lambda
// casts it back and calls it. Nothing is copied, so *f must outlive the thread; several threads
// may share one callable, as many tests here do. The caller owns the returned handle.
template <class F>
HANDLE start_thread(F* f) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, f, 0, nullptr);
}

// Runs f on a thread of its own and returns what it returned.
template <class F>
DWORD on_other_thread(F f) {
  // The by-value parameter f lives on this stack frame, so its address stays valid only because
  // the next step waits for the thread to end before returning.
  HANDLE t = start_thread(&f);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  return code;
}

// Waits (real time, bounded) until n threads are blocked in waits.
void wait_for_waiters(size_t n) {
  // The steady clock keeps the 20-second limit independent of wall-clock changes; the limit turns
  // a thread that never blocks into a test failure instead of a hang.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (winplat::waiting_thread_count() < n) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "threads never started waiting";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A thread handle becomes signalled when its thread ends and stays so, which lets a zero time-out
// poll for the end without blocking or using anything up.
DWORD ended(HANDLE t) { return WaitForSingleObject(t, 0) == WAIT_OBJECT_0; }

constexpr DWORD kOk = WAIT_OBJECT_0;
constexpr DWORD kTimeout = WAIT_TIMEOUT;

}  // namespace

// Runs the four combinations of reset mode and initial state through the same steps: two polls, a
// set followed by two polls, then a set cancelled by a reset.
TEST(Events, InitialStateAndResetMode) {
  struct Case {
    BOOL manual, initial;
    DWORD first, second;  // two waits with no time-out
  } cases[] = {
      {FALSE, FALSE, kTimeout, kTimeout},
      {FALSE, TRUE, kOk, kTimeout},  // an auto-reset event is taken by the first wait
      {TRUE, FALSE, kTimeout, kTimeout},
      {TRUE, TRUE, kOk, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE ev = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(WaitForSingleObject(ev, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(ev, 0), c.second);
    EXPECT_TRUE(SetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), kOk);
    // The wait just before this one consumed the signal of an auto-reset event, while a
    // manual-reset event stays set until ResetEvent.
    EXPECT_EQ(WaitForSingleObject(ev, 0), c.manual ? kOk : kTimeout);
    EXPECT_TRUE(SetEvent(ev));
    EXPECT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), kTimeout);
    CloseHandle(ev);
  }
  // Clearing the last error first proves that the code read afterwards came from the failing call
  // and not from an earlier one. The same pattern recurs in the tests below.
  SetLastError(0);
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7fff0))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The set may come before either worker has begun to wait. The result is the same, because an
// auto-reset event stays set until one wait takes it.
TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto body = [&]() -> DWORD { return WaitForSingleObject(ev, INFINITE); };
  HANDLE threads[2] = {start_thread(&body), start_thread(&body)};
  SetEvent(ev);
  DWORD first = WaitForMultipleObjects(2, threads, FALSE, INFINITE);
  // WAIT_OBJECT_0 is zero, so the result of a wait-any is directly the index of the thread that
  // ended. Checking that it is below 2 keeps threads[1 - first] inside the array: index 0 gives
  // the other thread as 1, and index 1 gives 0.
  ASSERT_LT(first, 2u);
  HANDLE other = threads[1 - first];
  EXPECT_EQ(WaitForSingleObject(other, 100), kTimeout) << "one set released two waiters";
  EXPECT_EQ(WaitForSingleObject(ev, 0), kTimeout) << "the released waiter reset the event";
  SetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(other, INFINITE), kOk);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(ev);
}

TEST(Events, ManualResetReleasesEveryWaiter) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto body = [&]() -> DWORD { return WaitForSingleObject(ev, INFINITE); };
  HANDLE threads[3] = {start_thread(&body), start_thread(&body), start_thread(&body)};
  // No need to wait for the workers to block first: the event stays set, so a thread arriving late
  // passes as well.
  SetEvent(ev);
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), kOk);
  for (HANDLE t : threads) {
    // Starts at a value that no successful wait returns here, so an exit code that was never
    // written cannot pass for kOk.
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, kOk);
    CloseHandle(t);
  }
  EXPECT_EQ(WaitForSingleObject(ev, 0), kOk);
  CloseHandle(ev);
}

TEST(Events, PulseReleasesOnlyTheThreadsWaitingNow) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    HANDLE ev = CreateEventW(nullptr, manual, FALSE, nullptr);
    EXPECT_TRUE(PulseEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), kTimeout) << "a pulse with nobody waiting leaves nothing behind";

    auto body = [&]() -> DWORD { return WaitForSingleObject(ev, INFINITE); };
    // The count covers waiting threads beyond this test's own, so it is sampled before the workers
    // start and the target is that baseline plus two.
    size_t before = winplat::waiting_thread_count();
    HANDLE threads[2] = {start_thread(&body), start_thread(&body)};
    // A pulse leaves no state behind, so a worker that was not yet blocked would miss it and the
    // waits below would not return. SetEvent, used in the tests above, needs no such step.
    wait_for_waiters(before + 2);
    EXPECT_TRUE(PulseEvent(ev));
    if (manual) {
      EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), kOk);
    } else {
      DWORD first = WaitForMultipleObjects(2, threads, FALSE, INFINITE);
      ASSERT_LT(first, 2u);
      EXPECT_EQ(WaitForSingleObject(threads[1 - first], 100), kTimeout);
    }
    EXPECT_EQ(WaitForSingleObject(ev, 0), kTimeout);
    // Frees the worker that an auto-reset pulse left blocked. In the manual case both threads have
    // already ended, and their handles still satisfy the wait-all.
    SetEvent(ev);
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), kOk);
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(ev);
  }
}

TEST(NamedObjects, OneNameOneObjectWithinTheProcess) {
  // A nonzero starting value makes the zero expected below meaningful: the create call itself has
  // to write it.
  SetLastError(12345);
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"RC.JobReady");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "a new named object clears the last error";

  // A second create opens the same object and ignores its own parameters.
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"RC.JobReady");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  // The second create asked for an initially set event, so a time-out here shows that its initial
  // state was ignored.
  EXPECT_EQ(WaitForSingleObject(b, 0), kTimeout);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), kOk);
  EXPECT_EQ(WaitForSingleObject(b, 0), kOk) << "still the manual-reset event";

  // The Local prefix and the bare name lead to the same object, and so does the narrow-character
  // create below. Resetting through c and then timing out on d confirms that the handles share one
  // state.
  HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Local\\RC.JobReady");
  ASSERT_NE(c, nullptr);
  HANDLE d = CreateEventA(nullptr, FALSE, FALSE, "RC.JobReady");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ResetEvent(c);
  EXPECT_EQ(WaitForSingleObject(d, 0), kTimeout);

  struct Miss {
    const char16_t* name;
    DWORD error;
  } misses[] = {
      {u"rc.jobready", ERROR_FILE_NOT_FOUND},  // names are case-sensitive
      {u"Global\\RC.JobReady", ERROR_FILE_NOT_FOUND},
      {u"RC.Other", ERROR_FILE_NOT_FOUND},
  };
  for (const Miss& m : misses) {
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, m.name), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }

  // Events, mutexes and semaphores share the namespace.
  SetLastError(0);
  // A name taken by another object type fails with an invalid-handle error, distinct from the
  // file-not-found error of a name that is not in use.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"RC.JobReady"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, u"RC.JobReady"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A backslash past the namespace prefix names a namespace that does not exist: a printer share
  // name such as "\\server\printer" names no object.
  for (const char16_t* bad : {u"\\\\server\\printer", u"Local\\a\\b", u"Global\\a\\b", u"willy\\wonka"}) {
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }

  // Each successful create or open added a handle of its own, so all four must be closed before
  // the name disappears.
  for (HANDLE h : {a, b, c, d}) CloseHandle(h);
  SetLastError(0);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"RC.JobReady"), nullptr) << "the name goes with its last handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // One character more than MAX_PATH, so 261 with the Windows value of 260.
  std::u16string too_long(MAX_PATH + 1, u'x');
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, too_long.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Follows the recursion count through its steps: creation with initial ownership makes it 1, the
// owner's extra wait 2, and the two releases bring it to 1 and then 0. Another thread probes in
// between, since the owner's own waits would succeed at any count.
TEST(Mutexes, OwnershipAndRecursion) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), kOk) << "the owner may wait again";

  // Gives the mutex back when it gets it; a probe thread ending as owner would abandon the mutex
  // and change the later results.
  auto try_take = [&]() -> DWORD {
    DWORD r = WaitForSingleObject(m, 0);
    if (r == kOk) ReleaseMutex(m);
    return r;
  };
  // Last error is kept per thread, so it is read on the thread whose release failed and carried
  // back as the exit code. Zero stands for a release that succeeded.
  auto release_foreign = [&]() -> DWORD { return ReleaseMutex(m) ? 0 : GetLastError(); };
  EXPECT_EQ(on_other_thread(try_take), kTimeout);
  EXPECT_EQ(on_other_thread(release_foreign), static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(on_other_thread(try_take), kTimeout) << "owned once more";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(on_other_thread(try_take), kOk);

  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(m);
}

// Handle a keeps the named object alive without owning it, so the create on the other thread opens
// an existing, free mutex while asking for initial ownership.
TEST(Mutexes, NamedMutexIgnoresInitialOwnerWhenItExists) {
  HANDLE a = CreateMutexW(nullptr, FALSE, u"RC.Single");
  ASSERT_NE(a, nullptr);
  auto second_instance = [&]() -> DWORD {
    HANDLE b = CreateMutexW(nullptr, TRUE, u"RC.Single");
    // Saved at once, because the calls that follow can overwrite the last error.
    DWORD error = GetLastError();
    DWORD r = WaitForSingleObject(b, 0);
    if (r == kOk) ReleaseMutex(b);
    // Ownership was not given by the create: one wait took it once, so now it is free again.
    DWORD after = ReleaseMutex(b) ? 1 : 0;
    CloseHandle(b);
    return error == ERROR_ALREADY_EXISTS && r == kOk && after == 0;
  };
  EXPECT_EQ(on_other_thread(second_instance), 1u);
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"RC.Single");
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  CloseHandle(a);
}

TEST(Mutexes, EndingOwnerAbandonsTheMutex) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // Ends while still owning the mutex, with a recursion count of 2 and no release.
  auto take_and_end = [&]() -> DWORD {
    WaitForSingleObject(m, INFINITE);
    WaitForSingleObject(m, INFINITE);  // twice: abandonment clears the recursion too
    return 0;
  };
  on_other_thread(take_and_end);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(m)) << "the abandoned wait made this thread the owner";
  // The count was 1 after the abandoned wait, not 2 or 3, so one release gave up ownership and a
  // second one must fail.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), kOk) << "abandonment is reported once";
  ReleaseMutex(m);

  // A thread the platform did not start abandons too; a wait-all reports it by index.
  std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();
  // The event is already set and sits at index 0, the abandoned mutex at index 1, which gives
  // WAIT_ABANDONED_0 + 1. The event is manual-reset.
  HANDLE ev = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE both[2] = {ev, m};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), static_cast<DWORD>(WAIT_ABANDONED_0 + 1));
  ReleaseMutex(m);
  CloseHandle(ev);
  CloseHandle(m);
}

TEST(Semaphores, CountsAndLimits) {
  // Covers a negative initial count, an initial count above the maximum, a zero maximum and a
  // negative maximum.
  struct Bad {
    LONG initial, maximum;
  } bad[] = {{-1, 5}, {6, 5}, {0, 0}, {0, -1}};
  for (const Bad& b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreW(nullptr, b.initial, b.maximum, nullptr), nullptr) << b.initial << "/" << b.maximum;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }

  // Starts at 2 of at most 3, so two waits succeed and the third finds a count of zero.
  HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), kOk);
  EXPECT_EQ(WaitForSingleObject(s, 0), kOk);
  EXPECT_EQ(WaitForSingleObject(s, 0), kTimeout);

  // A marker that cannot be a real count, so it shows whether the call wrote the previous count.
  // The successful release reports 0 and leaves the count at 2.
  LONG previous = -7;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  previous = -7;
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous)) << "2 + 2 exceeds the maximum of 3";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  // A refused release neither reports a previous count nor adds part of the request. The next
  // release confirms it by reporting 2, and fills the semaphore to 2 + 1 = 3.
  EXPECT_EQ(previous, -7);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), kOk);
  EXPECT_EQ(WaitForSingleObject(s, 0), kTimeout);

  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The handle is valid but refers to an event, so the release fails on the object's type.
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(ev, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(ev);
  CloseHandle(s);
}

TEST(WaitMultiple, WaitAnyReportsTheFirstSignalledObject) {
  // Index 0 is clear, while 1 (manual-reset) and 2 (auto-reset) are both set, so the lowest
  // signalled index, 1, must win.
  HANDLE h[3] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, TRUE, TRUE, nullptr),
                 CreateEventW(nullptr, FALSE, TRUE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), kOk + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), kOk + 1) << "manual reset stays set";
  ResetEvent(h[1]);
  // Index 2 is still set because the two earlier waits chose index 1. This wait takes it, which
  // leaves nothing signalled for the next one.
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), kOk + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), kTimeout) << "only the chosen object is taken";

  std::vector<HANDLE> many;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) many.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Signals only the last of the largest permitted number of handles, so the expected index is the
  // maximum minus one: 63 for 64 handles.
  SetEvent(many.back());
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), kOk + MAXIMUM_WAIT_OBJECTS - 1);
  for (HANDLE x : many) CloseHandle(x);
  for (HANDLE x : h) CloseHandle(x);
}

// Checks that a wait-all consumes its objects together, first with a zero time-out against an
// empty semaphore, then with a thread blocked on a mutex that another thread holds.
TEST(WaitMultiple, WaitAllTakesEverythingOrNothing) {
  HANDLE ev = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE sem = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE pair[2] = {ev, sem};
  EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), kTimeout);
  EXPECT_EQ(WaitForSingleObject(ev, 0), kOk) << "a failed wait-all took the event";
  SetEvent(ev);

  // A mutex held by another thread blocks the wait-all; meanwhile the event stays untouched.
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE let_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE owning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Announces through owning that it holds the mutex, then keeps it until let_go is set, so the
  // main thread decides when the wait-all can complete.
  auto owner = [&]() -> DWORD {
    WaitForSingleObject(m, INFINITE);
    SetEvent(owning);
    WaitForSingleObject(let_go, INFINITE);
    ReleaseMutex(m);
    return 0;
  };
  HANDLE owner_thread = start_thread(&owner);
  // Without this wait the waiter could reach the mutex before the owner and finish its wait-all
  // straight away.
  WaitForSingleObject(owning, INFINITE);
  HANDLE ev_m[2] = {ev, m};
  auto waiter = [&]() -> DWORD {
    DWORD r = WaitForMultipleObjects(2, ev_m, TRUE, INFINITE);
    // The wait-all made this thread the mutex's owner, so it releases the mutex before ending
    // rather than abandoning it.
    ReleaseMutex(m);
    return r;
  };
  size_t before = winplat::waiting_thread_count();
  HANDLE waiter_thread = start_thread(&waiter);
  wait_for_waiters(before + 1);
  EXPECT_EQ(WaitForSingleObject(ev, 0), kOk) << "the blocked wait-all took the event alone";
  // Restores the signal that the check above just consumed. The wait-all still cannot finish,
  // since the mutex remains held.
  SetEvent(ev);
  EXPECT_FALSE(ended(waiter_thread));

  // The owner now releases the mutex. With the event set as well, the wait-all can take both,
  // which leaves the auto-reset event clear for the check below.
  SetEvent(let_go);
  ASSERT_EQ(WaitForSingleObject(waiter_thread, INFINITE), kOk);
  DWORD code = 99;
  GetExitCodeThread(waiter_thread, &code);
  EXPECT_EQ(code, kOk);
  EXPECT_EQ(WaitForSingleObject(ev, 0), kTimeout) << "the satisfied wait-all took the event";
  for (HANDLE x : {owner_thread, waiter_thread, m, let_go, owning, ev, sem}) CloseHandle(x);
}

// Each case gets one argument wrong and leaves the rest usable, so the error code points to that
// argument. The event is set from the start, so a call that wrongly went through would return
// success rather than a time-out.
TEST(WaitMultiple, RefusesBadArguments) {
  HANDLE ev = CreateEventW(nullptr, TRUE, TRUE, u"RC.Twice");
  // A second handle to the same object, with a value of its own, so finding the duplicate takes a
  // comparison of objects and not of handle values.
  HANDLE same = OpenEventW(SYNCHRONIZE, FALSE, u"RC.Twice");
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7fff0));
  // Repeats one valid handle and is passed as a wait-any, where repeats are allowed, so only the
  // count can be at fault.
  std::vector<HANDLE> too_many(MAXIMUM_WAIT_OBJECTS + 1, ev);
  HANDLE twice[2] = {ev, same};
  HANDLE with_bogus[2] = {ev, bogus};
  struct Case {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  } cases[] = {
      {"no handles", 0, twice, FALSE, ERROR_INVALID_PARAMETER},
      {"more than the maximum", MAXIMUM_WAIT_OBJECTS + 1, too_many.data(), FALSE, ERROR_INVALID_PARAMETER},
      {"no array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
      {"unknown handle", 2, with_bogus, FALSE, ERROR_INVALID_HANDLE},
      {"one object twice in a wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), kOk) << "a wait-any may name one object twice";
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(same);
  CloseHandle(ev);
}

// The call sets ping and then waits for pong, while the echo thread does the reverse. Both events
// are auto-reset and hold their signal, so it does not matter which thread gets to its wait first.
TEST(WaitMultiple, SignalObjectAndWait) {
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto echo = [&]() -> DWORD {
    WaitForSingleObject(ping, INFINITE);
    return SetEvent(pong);
  };
  HANDLE t = start_thread(&echo);
  EXPECT_EQ(SignalObjectAndWait(ping, pong, INFINITE, FALSE), kOk);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);

  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  SetLastError(0);
  // Signalling a mutex means releasing it, which fails for a thread that is not the owner. The
  // result is a failure and not a time-out, although pong is clear and the time-out is zero.
  EXPECT_EQ(SignalObjectAndWait(m, pong, 0, FALSE), WAIT_FAILED) << "a mutex this thread does not own";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  for (HANDLE x : {m, ping, pong}) CloseHandle(x);
}

// Reads the structure's fields directly, so besides the locking behaviour it fixes what
// RecursionCount and OwningThread hold.
TEST(CriticalSections, OwnerRecursesOthersWait) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(cs.RecursionCount, 2);
  // The field holds the owner's thread id converted to a HANDLE, not a real handle that could be
  // waited on.
  EXPECT_EQ(cs.OwningThread, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId())));

  // Has to run on another thread, because the owner's own attempt would succeed by recursion. It
  // leaves the section again after a successful entry, so the probe changes nothing.
  auto try_enter = [&]() -> DWORD {
    if (!TryEnterCriticalSection(&cs)) return 0;
    LeaveCriticalSection(&cs);
    return 1;
  };
  EXPECT_EQ(on_other_thread(try_enter), 0u);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(on_other_thread(try_enter), 0u) << "entered twice, left once";
  LeaveCriticalSection(&cs);
  // The owner is cleared only by the leave that matches the outermost enter.
  EXPECT_EQ(cs.OwningThread, nullptr);
  EXPECT_EQ(on_other_thread(try_enter), 1u);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSections, ExcludeUnderContention) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  long counter = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  auto body = [&]() -> DWORD {
    for (int i = 0; i < kRounds; ++i) {
      // Entering twice puts the recursion path under contention as well; the section must stay
      // held until the second leave.
      EnterCriticalSection(&cs);
      EnterCriticalSection(&cs);
      // Reading and writing in separate steps makes a failure of exclusion visible: two threads
      // that read the same value lose one increment, and the total falls short of 4 * 20000 =
      // 80000.
      long v = counter;
      counter = v + 1;
      LeaveCriticalSection(&cs);
      LeaveCriticalSection(&cs);
    }
    return 0;
  };
  HANDLE threads[kThreads];
  for (HANDLE& t : threads) t = start_thread(&body);
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), kOk);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  for (HANDLE t : threads) CloseHandle(t);
  DeleteCriticalSection(&cs);
}

TEST(SrwLocks, SharedHoldersExcludeWriters) {
  SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockShared(&lock);
  // Packs both attempts into one exit code: 2 if a shared acquire worked, plus 1 if an exclusive
  // one did. So 2 means readers only, 3 a free lock and 0 a lock held exclusively. The shared hold
  // is dropped before the exclusive attempt, which it would otherwise block.
  auto probe = [&]() -> DWORD {
    DWORD shared = TryAcquireSRWLockShared(&lock);
    if (shared) ReleaseSRWLockShared(&lock);
    DWORD exclusive = TryAcquireSRWLockExclusive(&lock);
    if (exclusive) ReleaseSRWLockExclusive(&lock);
    return shared * 2 + exclusive;
  };
  EXPECT_EQ(on_other_thread(probe), 2u) << "readers share, a writer waits";
  ReleaseSRWLockShared(&lock);
  EXPECT_EQ(on_other_thread(probe), 3u);
  AcquireSRWLockExclusive(&lock);
  EXPECT_EQ(on_other_thread(probe), 0u);
  ReleaseSRWLockExclusive(&lock);

  long counter = 0;
  auto body = [&]() -> DWORD {
    for (int i = 0; i < 20000; ++i) {
      AcquireSRWLockExclusive(&lock);
      long v = counter;
      counter = v + 1;
      ReleaseSRWLockExclusive(&lock);
      // Shared acquires between the exclusive ones make the lock change modes under contention.
      // The counter is touched only in exclusive mode, so it must reach 4 * 20000.
      AcquireSRWLockShared(&lock);
      ReleaseSRWLockShared(&lock);
    }
    return 0;
  };
  HANDLE threads[4];
  for (HANDLE& t : threads) t = start_thread(&body);
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), kOk);
  EXPECT_EQ(counter, 80000);
  for (HANDLE t : threads) CloseHandle(t);
}

TEST(ConditionVariables, HandOverItemsAndTimeOut) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  CONDITION_VARIABLE ready = CONDITION_VARIABLE_INIT;
  std::deque<int> queue;
  long sum = 0;
  constexpr int kItems = 500;
  // Tests the queue under the section before sleeping and again after waking, so an item queued
  // before the sleep is not missed and a wake with nothing queued does no harm. The sleep releases
  // the section while it waits, which lets the producer in.
  auto consumer = [&]() -> DWORD {
    for (int taken = 0; taken < kItems; ++taken) {
      EnterCriticalSection(&cs);
      while (queue.empty()) SleepConditionVariableCS(&ready, &cs, INFINITE);
      sum += queue.front();
      queue.pop_front();
      LeaveCriticalSection(&cs);
    }
    return 0;
  };
  HANDLE t = start_thread(&consumer);
  for (int i = 1; i <= kItems; ++i) {
    EnterCriticalSection(&cs);
    queue.push_back(i);
    LeaveCriticalSection(&cs);
    WakeConditionVariable(&ready);
  }
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), kOk);
  CloseHandle(t);
  // The items are 1 to 500, so the sum is 500 * 501 / 2 = 125250. Reading it without the section
  // is sound because the consumer has ended.
  EXPECT_EQ(sum, long{kItems} * (kItems + 1) / 2);

  EnterCriticalSection(&cs);
  SetLastError(0);
  // The queue plays no part now and nobody signals the variable, so the sleep runs out after 10
  // ms.
  EXPECT_FALSE(SleepConditionVariableCS(&ready, &cs, 10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(cs.RecursionCount, 1) << "the section is held again after the time-out";
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);

  SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockShared(&lock);
  // The mode flag has to match how the lock is held, as it decides how the lock is released and
  // taken again. The failed exclusive attempt below shows that the shared hold is back.
  EXPECT_FALSE(SleepConditionVariableSRW(&ready, &lock, 0, CONDITION_VARIABLE_LOCKMODE_SHARED));
  EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock)) << "held shared again";
  ReleaseSRWLockShared(&lock);
}

TEST(InitOnce, RunsOnceAndRetriesAfterAFailure) {
  // These are static because the callback must convert to a plain function pointer, which rules
  // out captures. They are set again on entry, so a repeated run in the same process starts from
  // the same state.
  static std::atomic<int> calls{0};
  static std::atomic<bool> fail_next{true};
  static long token = 0;
  calls = 0;
  fail_next = true;
  INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  PINIT_ONCE_FN init = [](PINIT_ONCE, PVOID param, PVOID* context) -> BOOL {
    ++calls;
    // The exchange reads and clears the flag in one step, so exactly one call fails, even if
    // several threads were to get here.
    if (fail_next.exchange(false)) {
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
    *context = param;
    return TRUE;
  };
  LPVOID ctx = nullptr;
  SetLastError(0);
  // The failed callback leaves the once object uninitialised and its last error reaches the
  // caller, so a later call runs the callback again.
  EXPECT_FALSE(InitOnceExecuteOnce(&once, init, &token, &ctx));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));

  std::atomic<int> saw_token{0};
  auto body = [&]() -> DWORD {
    LPVOID c = nullptr;
    // Counts only threads that got both success and the context stored by the callback. Five of
    // the six do not run it themselves and must still receive the pointer.
    if (InitOnceExecuteOnce(&once, init, &token, &c) && c == &token) ++saw_token;
    return 0;
  };
  HANDLE threads[6];
  for (HANDLE& t : threads) t = start_thread(&body);
  EXPECT_EQ(WaitForMultipleObjects(6, threads, TRUE, INFINITE), kOk);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(calls, 2) << "one failed call, one successful";
  EXPECT_EQ(saw_token, 6);
}

// Increment and decrement return the new value, while the exchange, add, compare and bitwise calls
// return the old one. The expected values follow from that: v goes 5, 6, 5, 15, 3, 9, 0x39, 0x11.
TEST(Interlocked, ReturnValuesAndAtomicity) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 3), 15);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 3);
  EXPECT_EQ(v, 3) << "no exchange when the comparand differs";
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 3), 3);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedOr(&v, 0x30), 9);
  EXPECT_EQ(InterlockedAnd(&v, 0x11), 0x39);
  EXPECT_EQ(v, 0x11);

  // Starts at the largest 32-bit value so that the increment must carry into the upper half.
  // Adding -1 then returns the old 0x100000000 and leaves 0xFFFFFFFF, which the compare-exchange
  // matches.
  LONG64 w = 0xFFFFFFFFLL;
  EXPECT_EQ(InterlockedIncrement64(&w), 0x100000000LL);
  EXPECT_EQ(InterlockedExchangeAdd64(&w, -1), 0x100000000LL);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 7, 0xFFFFFFFFLL), 0xFFFFFFFFLL);
  EXPECT_EQ(w, 7);

  // The same calls must also accept an unsigned DWORD, such as a reference count.
  DWORD refs = 1;
  EXPECT_EQ(InterlockedIncrement(&refs), 2u);
  EXPECT_EQ(InterlockedDecrement(&refs), 1u);

  int a = 0, b = 0;
  PVOID p = &a;
  // The comparand is null but p holds &a, so nothing is stored and the current pointer comes back.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, nullptr), &a);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(p, &b);

  LONG shared = 0;
  auto body = [&]() -> DWORD {
    for (int i = 0; i < 50000; ++i) InterlockedIncrement(&shared);
    return 0;
  };
  HANDLE threads[4];
  for (HANDLE& t : threads) t = start_thread(&body);
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  // 4 * 50000 increments with none lost. The plain read is sound because the wait-all has seen the
  // threads end.
  EXPECT_EQ(shared, 200000);
}
