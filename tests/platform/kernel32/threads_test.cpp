#include <windows.h>
#include <winplat/handles.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Starts a Windows thread running f (a callable returning DWORD) that outlives the call.
template <class F>
HANDLE start_thread(F* f, DWORD flags = 0, DWORD* id = nullptr) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, f, flags, id);
}

DWORD exit_code_of(HANDLE t) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  return code;
}

[[noreturn]] void end_thread_from_deep_inside(DWORD code) { ExitThread(code); }

}  // namespace

TEST(Threads, ExitCodeAndSignalFollowTheThreadsEnd) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD inner_id = 0;
  auto body = [&]() -> DWORD {
    inner_id = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);
    return 1234;
  };
  DWORD id = 0;
  HANDLE t = start_thread(&body, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), id);

  EXPECT_EQ(exit_code_of(t), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "an ended thread stays signalled";
  EXPECT_EQ(exit_code_of(t), 1234u);
  EXPECT_EQ(inner_id, id);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(CloseHandle(go));
}

TEST(Threads, ExitThreadEndsTheThreadWithItsCode) {
  bool after_exit = false;
  auto body = [&]() -> DWORD {
    end_thread_from_deep_inside(77);
    after_exit = true;
    return 1;
  };
  HANDLE t = start_thread(&body);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code_of(t), 77u);
  EXPECT_FALSE(after_exit);
  CloseHandle(t);
}

// As on Windows, ExitThread runs no destructor of the frames it leaves.
TEST(Threads, ExitThreadRunsNoDestructorOfTheFramesItLeaves) {
  struct Marks {
    ~Marks() { *destroyed = true; }
    bool* destroyed;
  };
  bool destroyed = false;
  auto body = [&]() -> DWORD {
    const Marks marks{&destroyed};
    end_thread_from_deep_inside(5);
  };
  HANDLE t = start_thread(&body);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code_of(t), 5u);
  EXPECT_FALSE(destroyed);
  CloseHandle(t);
}

TEST(Threads, SuspendedThreadStartsOnlyWhenResumed) {
  std::atomic<bool> ran{false};
  auto body = [&]() -> DWORD {
    ran = true;
    return 5;
  };
  DWORD id = 0;
  HANDLE t = start_thread(&body, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u) << "the id is known before the thread runs";
  EXPECT_EQ(WaitForSingleObject(t, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ran);

  // Suspend and resume return the count before the call; the thread runs when it reaches zero.
  EXPECT_EQ(SuspendThread(t), 1u);
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(WaitForSingleObject(t, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ran);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ran);
  EXPECT_EQ(exit_code_of(t), 5u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST(Threads, HandleMayBeClosedWhileTheThreadRuns) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto body = [&]() -> DWORD {
    WaitForSingleObject(go, INFINITE);
    SetEvent(done);
    return 9;
  };
  HANDLE t = start_thread(&body);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(t));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(dup, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code_of(dup), 9u);
  CloseHandle(dup);
  CloseHandle(go);
  CloseHandle(done);
}

TEST(Threads, PseudoHandlesNameTheCallingThreadAndProcess) {
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)));
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  EXPECT_EQ(exit_code_of(GetCurrentThread()), static_cast<DWORD>(STILL_ACTIVE));
  // Neither the calling thread nor its process can end while it waits on them.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  HANDLE real = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(real, GetCurrentThread());
  EXPECT_EQ(GetThreadId(real), GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(real));
}

TEST(Threads, HostThreadsHaveThreadObjectsToo) {
  // A thread the platform did not start (a runtime's worker) still gets an id, and a handle to it
  // becomes signalled when it ends.
  HANDLE h = nullptr;
  DWORD id = 0;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS);
  });
  worker.join();
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(h), id);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(exit_code_of(h), 0u);
  CloseHandle(h);
}

TEST(Threads, RefusesWhatIsNotAThread) {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7fff0));
  for (HANDLE h : {ev, bogus}) {
    DWORD code = 0;
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(GetThreadId(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(ResumeThread(h), static_cast<DWORD>(-1));
  }
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(ev);
}

TEST(Threads, PriorityIsKeptAndCheckedButChangesNothing) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto body = [&]() -> DWORD { return WaitForSingleObject(go, INFINITE); };
  HANDLE t = start_thread(&body);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_ABOVE_NORMAL,
                THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(t, p));
    EXPECT_EQ(GetThreadPriority(t), p);
  }
  SetLastError(0);
  EXPECT_FALSE(SetThreadPriority(t, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  SetEvent(go);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(go);
}

TEST(Tls, EachThreadHasItsOwnValueAndNewSlotsReadNull) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  SetLastError(99);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "a successful TlsGetValue clears the last error";

  int mine = 0, theirs = 0;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  LPVOID seen_first = &mine, seen_after = nullptr;
  auto body = [&]() -> DWORD {
    seen_first = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
    seen_after = TlsGetValue(slot);
    return 0;
  };
  HANDLE t = start_thread(&body);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(seen_first, nullptr);
  EXPECT_EQ(seen_after, &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);

  // A value left in a freed slot does not show through a later allocation of an index.
  ASSERT_TRUE(TlsFree(slot));
  DWORD again = TlsAlloc();
  ASSERT_NE(again, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);
}

TEST(Tls, ErrorsAndExhaustion) {
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(100000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsSetValue(100000, nullptr));
  EXPECT_FALSE(TlsFree(100000));

  DWORD slot = TlsAlloc();
  ASSERT_TRUE(TlsFree(slot));
  SetLastError(0);
  EXPECT_FALSE(TlsFree(slot)) << "a slot cannot be freed twice";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  std::vector<DWORD> taken;
  for (;;) {
    DWORD s = TlsAlloc();
    if (s == TLS_OUT_OF_INDEXES) break;
    taken.push_back(s);
    ASSERT_LT(taken.size(), 100000u);
  }
  EXPECT_GE(taken.size(), static_cast<size_t>(TLS_MINIMUM_AVAILABLE));
  for (DWORD s : taken) EXPECT_TRUE(TlsFree(s));
  EXPECT_NE(slot = TlsAlloc(), TLS_OUT_OF_INDEXES);
  TlsFree(slot);
}
