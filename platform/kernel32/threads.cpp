// Threads (kernel32): CreateThread on host threads, thread objects that become signalled when
// their thread ends, the current thread and process, and thread-local storage.
#include <winplat/handles.h>

#include <errhandlingapi.h>
#include <libloaderapi.h>
#include <processthreadsapi.h>
#include <synchapi.h>

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "process_internal.h"
#include "thread_state.h"

namespace winplat::detail {

struct ThreadObject : KernelObject {
  // Under wait_mutex().
  DWORD tid = 0;
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  DWORD suspend_count = 0;
  bool started = false;  // the start routine was entered (always true for threads not made here)

  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;

  const char* type_name() const override { return "Thread"; }
  bool waitable() const override { return true; }
  bool signaled(DWORD) const override { return ended; }
};

namespace {

// The process object: a wait on it lasts as long as the process does.
struct SelfProcess : KernelObject {
  const char* type_name() const override { return "Process"; }
  bool waitable() const override { return true; }
};

struct Registry {
  std::mutex lock;
  std::vector<ThreadState*> threads;  // every live record, so none looks leaked at exit
  std::vector<void (*)(DWORD)> exit_hooks;
};

Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

thread_local ThreadState* t_state = nullptr;

void thread_state_end(void* p);

pthread_key_t state_key() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, thread_state_end);
    return k;
  }();
  return key;
}

// Runs after the thread's C++ thread_local objects are gone (the key's destructor), so the
// platform stays usable to the end of the thread's own code.
void thread_state_end(void* p) {
  auto* s = static_cast<ThreadState*>(p);
  std::vector<void (*)(DWORD)> hooks;
  {
    std::lock_guard<std::mutex> g(registry().lock);
    hooks = registry().exit_hooks;
  }
  for (auto hook : hooks) hook(s->tid);
  {
    std::lock_guard<std::mutex> g(wait_mutex());
    abandon_mutexes_of(s->tid);
    if (s->object) {
      s->object->exit_code = s->exit_code;
      s->object->ended = true;
    }
    wait_notify_all();
  }
  {
    std::lock_guard<std::mutex> g(registry().lock);
    auto& v = registry().threads;
    v.erase(std::remove(v.begin(), v.end(), s), v.end());
  }
  t_state = nullptr;
  delete s;
}

// Runs the thread's start routine. ExitThread and FreeLibraryAndExitThread come back here without
// unwinding the frames between, as Windows ends a thread without running their destructors
// (and they may belong to a module just unloaded, whose code the host's unwinder would read).
// Nothing in this frame needs cleaning up when they do.
void run_start(ThreadState& ts, LPTHREAD_START_ROUTINE start, LPVOID param) {
  sigjmp_buf exit_jump;
  ts.exit_jump = &exit_jump;
  if (sigsetjmp(exit_jump, 0) == 0) ts.exit_code = start(param);
  ts.exit_jump = nullptr;
}

void* thread_main(void* arg) {
  std::shared_ptr<ThreadObject> self = std::move(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
  delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
  ThreadState& ts = this_thread();
  ts.object = self;
  {
    std::unique_lock<std::mutex> lk(wait_mutex());
    self->tid = ts.tid;
    wait_notify_all();  // CreateThread waits for the id
    wait_cv().wait(lk, [&] { return self->suspend_count == 0; });
    self->started = true;
  }
  run_start(ts, self->start, self->param);
  return nullptr;
}

}  // namespace

ThreadState& this_thread() {
  if (t_state) return *t_state;
  auto* s = new ThreadState;
  s->tid = static_cast<DWORD>(gettid());
  {
    std::lock_guard<std::mutex> g(registry().lock);
    registry().threads.push_back(s);
  }
  pthread_setspecific(state_key(), s);
  t_state = s;
  return *s;
}

std::shared_ptr<KernelObject> current_thread_object() {
  ThreadState& ts = this_thread();
  if (!ts.object) {
    auto obj = std::make_shared<ThreadObject>();
    obj->tid = ts.tid;
    obj->started = true;
    ts.object = obj;
  }
  return ts.object;
}

std::shared_ptr<KernelObject> current_process_object() {
  static auto* p = new std::shared_ptr<KernelObject>(std::make_shared<SelfProcess>());
  return *p;
}

}  // namespace winplat::detail

namespace winplat {

void add_thread_exit_hook(void (*hook)(DWORD thread_id)) {
  std::lock_guard<std::mutex> g(detail::registry().lock);
  detail::registry().exit_hooks.push_back(hook);
}

}  // namespace winplat

using namespace winplat;
using winplat::detail::ThreadObject;

namespace {

std::shared_ptr<ThreadObject> thread_of(HANDLE h) {
  auto t = std::dynamic_pointer_cast<ThreadObject>(handle_resolve(h));
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

bool valid_priority(int p) {
  return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) || p == THREAD_PRIORITY_IDLE ||
         p == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>();
  obj->start = lpStartAddress;
  obj->param = lpParameter;
  obj->suspend_count = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  HANDLE h = handle_insert(obj);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // A requested stack larger than the host's default is honoured; smaller requests keep the
  // default, which the instrumented builds need.
  size_t def = 0;
  pthread_attr_getstacksize(&attr, &def);
  if (dwStackSize > def && dwStackSize <= (SIZE_T(1) << 30)) {
    size_t page = 4096;
    pthread_attr_setstacksize(&attr, (dwStackSize + page - 1) / page * page);
  }
  auto* arg = new std::shared_ptr<ThreadObject>(obj);
  pthread_t th;
  int rc = pthread_create(&th, &attr, detail::thread_main, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    handle_close(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(wait_mutex());
    wait_cv().wait(lk, [&] { return obj->tid != 0; });
  }
  if (lpThreadId) *lpThreadId = obj->tid;
  return h;
}

// As on Windows, the thread ends where it is: no destructor of the frames it leaves runs. A
// thread made by CreateThread goes back to its start without unwinding them; any other ends as
// the host ends a thread.
EXTERN_C void WINAPI ExitThread(DWORD dwExitCode) {
  detail::ThreadState& ts = detail::this_thread();
  ts.exit_code = dwExitCode;
  if (ts.exit_jump) siglongjmp(*ts.exit_jump, 1);
  pthread_exit(nullptr);
}

EXTERN_C void WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
  detail::ThreadState& ts = detail::this_thread();
  FreeLibrary(hLibModule);
  // From here on the caller's code may be gone: neither return into it nor unwind through it.
  ts.exit_code = dwExitCode;
  if (ts.exit_jump) siglongjmp(*ts.exit_jump, 1);
  pthread_exit(nullptr);
}

EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (auto child = handle_get_as<detail::ChildThread>(hThread)) {
    if (!lpExitCode) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(wait_mutex());
    *lpExitCode = child->process->ended ? child->process->exit_code : STILL_ACTIVE;
    return TRUE;
  }
  auto t = thread_of(hThread);
  if (!t) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(wait_mutex());
  *lpExitCode = t->ended ? t->exit_code : STILL_ACTIVE;
  return TRUE;
}

// Suspension is kept for what programs do with it: create a thread suspended, then resume it.
// A thread may also suspend itself until another resumes it. Stopping another thread that is
// already running is not possible on the host and fails with ERROR_NOT_SUPPORTED.
EXTERN_C DWORD WINAPI SuspendThread(HANDLE hThread) {
  auto t = thread_of(hThread);
  if (!t) return static_cast<DWORD>(-1);
  std::unique_lock<std::mutex> lk(wait_mutex());
  if (t->ended) {
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
  }
  bool self = t->tid == detail::this_tid();
  if (t->started && !self) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  DWORD previous = t->suspend_count++;
  if (self) wait_cv().wait(lk, [&] { return t->suspend_count == 0; });
  return previous;
}

EXTERN_C DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto t = thread_of(hThread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> g(wait_mutex());
  DWORD previous = t->suspend_count;
  if (previous > 0 && --t->suspend_count == 0) wait_notify_all();
  return previous;
}

EXTERN_C BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  auto t = thread_of(hThread);
  if (!t) return FALSE;
  if (nPriority == THREAD_MODE_BACKGROUND_BEGIN || nPriority == THREAD_MODE_BACKGROUND_END) return TRUE;
  if (!valid_priority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Recorded and reported back; the host scheduler is not asked to change anything.
  t->priority = nPriority;
  return TRUE;
}

EXTERN_C int WINAPI GetThreadPriority(HANDLE hThread) {
  auto t = thread_of(hThread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  return t->priority;
}

EXTERN_C BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}

EXTERN_C HANDLE WINAPI GetCurrentThread(void) { return current_thread_handle(); }

EXTERN_C DWORD WINAPI GetCurrentThreadId(void) { return detail::this_tid(); }

EXTERN_C DWORD WINAPI GetThreadId(HANDLE Thread) {
  // A child process's main thread: its id is the process's own, as CreateProcessW reported.
  if (auto child = handle_get_as<detail::ChildThread>(Thread)) return child->process->pid;
  auto t = thread_of(Thread);
  if (!t) return 0;
  std::lock_guard<std::mutex> g(wait_mutex());
  return t->tid;
}

EXTERN_C HANDLE WINAPI GetCurrentProcess(void) { return current_process_handle(); }

EXTERN_C DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

// Thread-local storage: TLS_MINIMUM_AVAILABLE slots plus the 1024 that Windows adds. Each
// allocation of a slot gets a new generation number, so a slot reads as NULL in every thread
// after TlsAlloc, whatever an earlier owner of the index stored there.
namespace {

constexpr DWORD kTlsSlots = TLS_MINIMUM_AVAILABLE + 1024;

struct TlsTable {
  std::mutex lock;
  bool used[kTlsSlots] = {};
  std::atomic<uint64_t> generation[kTlsSlots] = {};
};

TlsTable& tls() {
  static auto* t = new TlsTable;
  return *t;
}

bool tls_in_use(DWORD index) {
  TlsTable& t = tls();
  std::lock_guard<std::mutex> g(t.lock);
  return index < kTlsSlots && t.used[index];
}

}  // namespace

EXTERN_C DWORD WINAPI TlsAlloc(void) {
  TlsTable& t = tls();
  std::lock_guard<std::mutex> g(t.lock);
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    if (t.used[i]) continue;
    t.used[i] = true;
    ++t.generation[i];
    return i;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

EXTERN_C BOOL WINAPI TlsFree(DWORD dwTlsIndex) {
  TlsTable& t = tls();
  std::lock_guard<std::mutex> g(t.lock);
  if (dwTlsIndex >= kTlsSlots || !t.used[dwTlsIndex]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[dwTlsIndex] = false;
  ++t.generation[dwTlsIndex];
  return TRUE;
}

EXTERN_C LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex) {
  if (dwTlsIndex >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& slots = detail::this_thread().tls;
  LPVOID value = nullptr;
  if (dwTlsIndex < slots.size() && slots[dwTlsIndex].first == tls().generation[dwTlsIndex].load())
    value = slots[dwTlsIndex].second;
  // Documented: a successful TlsGetValue clears the last error, so NULL values can be told from
  // failures.
  SetLastError(ERROR_SUCCESS);
  return value;
}

EXTERN_C BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  if (!tls_in_use(dwTlsIndex)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& slots = detail::this_thread().tls;
  if (slots.size() <= dwTlsIndex) slots.resize(dwTlsIndex + 1, {0, nullptr});
  slots[dwTlsIndex] = {tls().generation[dwTlsIndex].load(), lpTlsValue};
  return TRUE;
}
