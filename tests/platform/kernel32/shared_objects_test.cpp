// Named kernel objects and file mappings as the processes of one machine root share them, and
// file mappings within a process.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helperprog.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using winplat::FreshRoot;

constexpr const char16_t* kHelper = helperprog::kPath;
void install_helper(const FreshRoot& root) { helperprog::install(root); }

// A helper process playing a part.
struct Helper : helperprog::Child {
  explicit Helper(const std::u16string& args) {
    std::u16string line = u"\"" + std::u16string(kHelper) + u"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
  }
  DWORD finish() {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
};

HANDLE event(const std::u16string& name) { return CreateEventW(nullptr, TRUE, FALSE, name.c_str()); }

}  // namespace

TEST(SharedObjects, MutexIsExclusiveAcrossProcessesAndAbandonedWhenItsOwnerDies) {
  FreshRoot root;
  install_helper(root);
  const std::u16string name = u"Global\\RC.Exclusive";
  HANDLE ready = event(name + u"-ready"), go = event(name + u"-go");
  Helper owner(u"hold-mutex " + name + u" 0");
  ASSERT_EQ(WaitForSingleObject(ready, 30000), static_cast<DWORD>(WAIT_OBJECT_0));

  // The helper owns it: this process sees the name, cannot take the mutex, cannot release it.
  HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // The helper ends without releasing it: the waiting test gets it, abandoned, once.
  ASSERT_TRUE(SetEvent(go));
  EXPECT_EQ(WaitForSingleObject(m, 30000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_EQ(owner.finish(), 0u);
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "a recursion, no longer abandoned";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));

  // Held by this process, another waits for it and gets it when it is released.
  ASSERT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  Helper taker(u"take-mutex " + name);
  EXPECT_EQ(WaitForSingleObject(taker.pi.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(taker.finish(), 20u) << "WAIT_OBJECT_0 in the helper";
  for (HANDLE h : {m, ready, go}) CloseHandle(h);
}

TEST(SharedObjects, MutexOfAnEndedThreadIsAbandonedToOtherProcesses) {
  FreshRoot root;
  install_helper(root);
  const std::u16string name = u"RC.ThreadOwned";
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        // Owns the mutex and ends without releasing it.
        return CreateMutexW(nullptr, TRUE, static_cast<const char16_t*>(p)) ? 0 : 1;
      },
      const_cast<char16_t*>(name.c_str()), 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(t);
  // The thread's handle was never closed, so the mutex lives on, abandoned.
  Helper taker(u"take-mutex " + name);
  EXPECT_EQ(taker.finish(), 21u) << "WAIT_ABANDONED in the helper";
}

TEST(SharedObjects, EventSignalledAcrossProcesses) {
  FreshRoot root;
  install_helper(root);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"Local\\RC.Signal");
  ASSERT_NE(ev, nullptr);
  Helper h(u"set-event RC.Signal");  // "Local\" names the same object as no prefix
  EXPECT_EQ(WaitForSingleObject(ev, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(h.finish(), 0u);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto-reset: taken by the wait";
  // "Global\" is a namespace of its own.
  Helper missing(u"set-event Global\\RC.Signal");
  EXPECT_EQ(missing.finish(), 10u);
  CloseHandle(ev);
}

// A process forked while this process's watcher of named objects runs carries on: its locks are
// free in the child, and the child has a watcher of its own that wakes its waits when another
// process signals, also on the objects it took over from its parent. Another process keeps the
// watcher busy all the while. The bounds are far beyond what a loaded machine needs (the watcher
// wakes a wait within a few tens of milliseconds), so that they only tell a child that was never
// woken. (A child that hangs is killed and counts as failed.)
TEST(SharedObjects, AProcessForkedWhileTheWatcherRunsCarriesOn) {
  FreshRoot root;
  const pid_t churn = ::fork();
  ASSERT_GE(churn, 0);
  if (churn == 0) {
    HANDLE busy = event(u"RC.Busy");
    for (;;) {
      SetEvent(busy);
      ResetEvent(busy);
    }
  }
  HANDLE ready = event(u"RC.Ready"), go = event(u"RC.Go");
  ASSERT_TRUE(ready && go);
  // Waits for a child at most a minute of real time; -1 when it did not end.
  auto finish = [](pid_t child) {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
  };
  int hung = 0, late = 0;
  for (int i = 0; i < 12; ++i) {
    ResetEvent(ready);
    ResetEvent(go);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every other child makes an object of its own first (it takes the watchers' lock); the
      // others wait only on objects they took over from the parent.
      if (i % 2 == 0 && !event(u"RC.Child")) ::_exit(2);
      HANDLE r = event(u"RC.Ready"), g = event(u"RC.Go");
      SetEvent(r);
      // A wait that gives up looks at the event once more: only one woken well before its time
      // was woken by the watcher.
      const ULONGLONG before = GetTickCount64();
      const bool woken = WaitForSingleObject(g, 30000) == WAIT_OBJECT_0 && GetTickCount64() - before < 15000;
      ::_exit(woken ? 0 : 1);
    }
    // The child is given the time to be waiting, so that only its watcher can wake it.
    if (WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0) {
      ::usleep(50000);
      SetEvent(go);
    }
    const int code = finish(child);
    hung += code == -1;
    late += code != -1 && code != 0;
  }
  ::kill(churn, SIGKILL);
  ::waitpid(churn, nullptr, 0);
  EXPECT_EQ(hung, 0) << "children that hung";
  EXPECT_EQ(late, 0) << "children whose wait was not woken";
  CloseHandle(ready);
  CloseHandle(go);
}

TEST(SharedObjects, NamesAreSharedByAllKindsAndLiveWhileAHandleDoes) {
  FreshRoot root;
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 2, u"RC.Name");
  ASSERT_NE(sem, nullptr);
  struct Case {
    const char* what;
    HANDLE h;
  } cases[] = {
      {"event", CreateEventW(nullptr, FALSE, FALSE, u"RC.Name")},
      {"mutex", CreateMutexW(nullptr, FALSE, u"RC.Name")},
      {"open event", OpenEventW(EVENT_ALL_ACCESS, FALSE, u"RC.Name")},
      {"mapping", CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"RC.Name")},
      {"open mapping", OpenFileMappingW(FILE_MAP_READ, FALSE, u"RC.Name")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.h, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
  }
  EXPECT_TRUE(ReleaseSemaphore(sem, 1, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  CloseHandle(sem);
  EXPECT_EQ(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"RC.Name"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"RC.Name");
  EXPECT_NE(ev, nullptr) << "the name is free once its last handle closed";
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(ev);
}

TEST(SharedObjects, NamedMappingSharedWithAnotherProcess) {
  FreshRoot root;
  install_helper(root);
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"Global\\RC.Shared");
  ASSERT_NE(map, nullptr) << GetLastError();
  EXPECT_EQ(GetLastError(), 0u);
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from the test");
  Helper h(u"mapping Global\\RC.Shared");
  EXPECT_EQ(h.finish(), 0u);
  EXPECT_STREQ(view + 4096, "from the helper");
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Global\\RC.Shared");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(map);
}

// A file behind a live named mapping cannot be cut short by any process of the root, nor
// by this one; once the mapping and its views are gone it can.
TEST(SharedObjects, AFileBehindANamedMappingCannotBeCutShort) {
  FreshRoot root;
  install_helper(root);
  HANDLE f = CreateFileW(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  HANDLE map = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 8192, u"Local\\RC.DataFile");
  ASSERT_NE(map, nullptr) << GetLastError();
  CloseHandle(f);
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view + 4096, "kept");
  SetLastError(0);
  EXPECT_EQ(CreateFileW(u"C:\\data.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
  Helper other(u"overwrite C:\\data.bin");
  EXPECT_EQ(other.finish(), 20u) << "another process is refused with ERROR_USER_MAPPED_FILE";
  EXPECT_STREQ(view + 4096, "kept");

  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(map);
  Helper later(u"overwrite C:\\data.bin");
  EXPECT_EQ(later.finish(), 0u);
}

TEST(FileMappings, ViewsOfAFileSeeItsBytes) {
  FreshRoot root;
  HANDLE f = CreateFileW(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A mapping larger than the file grows it; views at 64 KiB offsets see the file's bytes.
  HANDLE map = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0x20000, nullptr);
  ASSERT_NE(map, nullptr) << GetLastError();
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(f, &size));
  EXPECT_EQ(size.QuadPart, 0x20000);
  auto* second = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0x10000, 16));
  ASSERT_NE(second, nullptr);
  std::memcpy(second, "second half", 12);
  EXPECT_TRUE(FlushViewOfFile(second + 3, 0));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(second));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  CloseHandle(map);
  char buf[12] = {};
  DWORD done = 0;
  SetFilePointer(f, 0x10000, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(f, buf, 12, &done, nullptr));
  EXPECT_STREQ(buf, "second half");
  CloseHandle(f);
}

// A mapping that grows its file takes the disk's room when it is created, as Windows allocates
// a section's file: a drive without room for it fails the creation with ERROR_DISK_FULL and the
// file keeps its size (a sparse file would instead fail a write into a view later, ending the
// process). The free space a drive's own setting stands in for counts, on that drive only.
TEST(FileMappings, AGrowthTheDiskCannotHoldFailsAtCreation) {
  FreshRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\small", nullptr));
  std::filesystem::create_directories(root.path() + "/drive_d");
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes.D", "100000"));
  ULARGE_INTEGER free_d{}, free_c{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"D:\\", &free_d, nullptr, nullptr));
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free_c, nullptr, nullptr));
  EXPECT_EQ(free_d.QuadPart, 100000u);
  EXPECT_NE(free_c.QuadPart, 100000u);
  struct Case {
    const char16_t* file;
    DWORD size;
    DWORD error;  // 0: created
  } cases[] = {
      {u"D:\\page.tmp", 200000, ERROR_DISK_FULL},
      {u"D:\\page.tmp", 60000, 0},
      {u"C:\\small\\page.tmp", 200000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.file) + " " + std::to_string(c.size));
    HANDLE f = CreateFileW(c.file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "head", 4, &written, nullptr));
    SetLastError(0);
    HANDLE map = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, c.size, nullptr);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(f, &size));
    const std::string host = winplat::map_path(c.file).host;
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    if (c.error) {
      EXPECT_EQ(map, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(size.QuadPart, 4);
    } else {
      ASSERT_NE(map, nullptr) << GetLastError();
      EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(c.size));
      // Its blocks are the disk's, not a hole to be filled on the first write.
      EXPECT_GE(static_cast<ULONGLONG>(st.st_blocks) * 512, c.size);
      CloseHandle(map);
    }
    CloseHandle(f);
    DeleteFileW(c.file);
  }
}

TEST(FileMappings, RefusesWhatTheDocumentationRefuses) {
  FreshRoot root;
  HANDLE empty = CreateFileW(u"C:\\empty.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
  HANDLE ro = CreateFileW(u"C:\\empty.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          0, nullptr);
  ASSERT_NE(ro, INVALID_HANDLE_VALUE);
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 1, 0, nullptr);  // 4 GiB, 64-bit size
  ASSERT_NE(map, nullptr) << GetLastError();
  struct Case {
    const char* what;
    HANDLE file;
    DWORD protect, size;
    DWORD error;
  } creates[] = {
      {"paging file without a size", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
      {"empty file, size 0", empty, PAGE_READWRITE, 0, ERROR_FILE_INVALID},
      {"writable mapping of a read-only handle", ro, PAGE_READWRITE, 10, ERROR_ACCESS_DENIED},
      {"bad protection", INVALID_HANDLE_VALUE, 0x77, 10, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : creates) {
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.size, nullptr), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  struct View {
    const char* what;
    DWORD access, high, low;
    SIZE_T bytes;
    DWORD error;
  } views[] = {
      {"unaligned offset", FILE_MAP_READ, 0, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"offset past the end", FILE_MAP_READ, 1, 0, 0, ERROR_ACCESS_DENIED},
      {"runs past the end", FILE_MAP_READ, 0, 0x10000, SIZE_T(1) << 32, ERROR_ACCESS_DENIED},
      {"write to a read-only mapping", FILE_MAP_WRITE, 0, 0, 4096, ERROR_ACCESS_DENIED},
  };
  for (const View& v : views) {
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(map, v.access, v.high, v.low, v.bytes), nullptr) << v.what;
    EXPECT_EQ(GetLastError(), v.error) << v.what;
  }
  void* last = MapViewOfFile(map, FILE_MAP_READ, 0, 0xFFFF0000u, 0);  // the last 64 KiB of 4 GiB
  EXPECT_NE(last, nullptr);
  EXPECT_TRUE(UnmapViewOfFile(last));
  for (HANDLE h : {map, ro, empty}) CloseHandle(h);
}
