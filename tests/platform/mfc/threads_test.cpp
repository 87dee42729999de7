// Threads of the class library: user-interface threads made from their run-time class with a
// queue that exists before AfxBeginThread returns, thread messages through the map, auto-delete,
// and worker functions with their exit codes.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Values from WM_APP up are left to applications, so no system message can arrive under this
// number and reach OnPing by mistake.
constexpr UINT kPing = WM_APP + 7;

// Written on the new thread and read by the test's thread, hence atomic. Each test zeroes the
// counters it checks, since they outlive a single test.
std::atomic<int> g_pings{0};
std::atomic<LPARAM> g_last{0};
std::atomic<int> g_deleted{0};
std::atomic<DWORD> g_ran_on{0};

class PingThread : public CWinThread {
  DECLARE_DYNCREATE(PingThread)
 public:
  ~PingThread() override { ++g_deleted; }
  BOOL InitInstance() override {
    g_ran_on = GetCurrentThreadId();
    return TRUE;
  }
  // Adding 100 to the base's result, the quit code, shows in the exit code that this override ran:
  // 9 becomes 109.
  int ExitInstance() override { return CWinThread::ExitInstance() + 100; }

 protected:
  afx_msg void OnPing(WPARAM w, LPARAM l) {
    ++g_pings;
    g_last = l;
    // Zero leaves the message loop running, while any other value ends it and becomes the quit
    // code.
    if (w) PostQuitMessage(static_cast<int>(w));
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(PingThread, CWinThread)

BEGIN_MESSAGE_MAP(PingThread, CWinThread)
  ON_THREAD_MESSAGE(kPing, OnPing)
END_MESSAGE_MAP()

TEST(Threads, ARunTimeClassThreadTakesAMessagePostedAtOnceThroughItsMap) {
  g_pings = 0;
  g_deleted = 0;
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(PingThread), THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsKindOf(RUNTIME_CLASS(PingThread)));
  EXPECT_NE(t->m_nThreadID, 0u);
  EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
  // Must be cleared while the thread is still suspended: an object that deleted itself at the end
  // would leave the wait, the id comparison and the delete below with a dangling pointer.
  t->m_bAutoDelete = FALSE;
  // Posted before the thread ever ran: its queue exists already.
  ASSERT_TRUE(PostThreadMessageW(t->m_nThreadID, kPing, 0, 11));
  // Queued behind a message whose w is 0, so both are handled before the loop quits: two pings,
  // the last carrying 22.
  ASSERT_TRUE(t->PostThreadMessage(kPing, 9, 22));
  t->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 109u);  // the quit code through ExitInstance
  EXPECT_EQ(g_pings, 2);
  EXPECT_EQ(g_last, 22);
  EXPECT_EQ(g_ran_on, t->m_nThreadID);
  EXPECT_EQ(g_deleted, 0);
  delete t;
}

TEST(Threads, AnAutoDeletingThreadDeletesItselfAtItsEnd) {
  g_deleted = 0;
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(PingThread));
  ASSERT_NE(t, nullptr);
  HANDLE h = nullptr;
  // The thread object goes away with its thread, so the wait needs a handle of its own. Once the
  // quitting message is posted, t may no longer be touched.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t->m_hThread, GetCurrentProcess(), &h, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(PostThreadMessageW(t->m_nThreadID, kPing, 1, 0));
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(g_deleted, 1);
}

UINT worker(LPVOID param) { return *static_cast<UINT*>(param) * 2; }

TEST(Threads, AWorkerFunctionsResultIsTheThreadsExitCode) {
  UINT value = 21;
  // The thread reads value through a pointer to this function's local, so the function has to wait
  // for it before returning.
  CWinThread* t = AfxBeginThread(worker, &value, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 42u);
  delete t;
  EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);  // not a thread class
}

}  // namespace
