// The client's side of named pipes: a pipe no server offers, a server's busy instances, the read
// mode of a pipe handle.
#include <windows.h>
#include <namedpipeapi.h>
#include <winplat/clock.h>
#include <winplat/files.h>
#include <winplat/handles.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct PipeEnd : winplat::FileObject {
  DWORD read(void*, DWORD, DWORD* done) override {
    *done = 0;
    return ERROR_BROKEN_PIPE;
  }
  DWORD write(const void*, DWORD len, DWORD* done) override {
    *done = len;
    return 0;
  }
  DWORD file_type() const override { return FILE_TYPE_PIPE; }
};

TEST(NamedPipes, WithoutAServerNothingOpens) {
  winplat::FreshRoot root;
  SetLastError(0);
  EXPECT_FALSE(WaitNamedPipeW(u"\\\\.\\pipe\\nobody", 1000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\nobody", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(WaitNamedPipeW(u"C:\\pipe\\nobody", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
}

TEST(NamedPipes, AServersPipeIsWaitedForAndSetToMessageMode) {
  winplat::FreshRoot root;
  int busy = 1;
  winplat::register_device_opener(
      u"pipe\\server",
      [&busy](const winplat::DeviceOpenRequest&) -> HANDLE {
        if (busy-- > 0) {
          SetLastError(ERROR_PIPE_BUSY);
          return INVALID_HANDLE_VALUE;
        }
        return winplat::handle_insert(std::make_shared<PipeEnd>());
      },
      [&busy] { return busy <= 0; });
  EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\server", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
  EXPECT_TRUE(WaitNamedPipeW(u"\\\\.\\pipe\\SERVER", NMPWAIT_USE_DEFAULT_WAIT));
  HANDLE h = CreateFileW(u"\\\\.\\pipe\\server", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD mode = PIPE_READMODE_MESSAGE;
  EXPECT_TRUE(SetNamedPipeHandleState(h, &mode, nullptr, nullptr));
  mode = 0x10;
  EXPECT_FALSE(SetNamedPipeHandleState(h, &mode, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
  winplat::unregister_device_opener(u"pipe\\server");

  // A file is no pipe.
  HANDLE f = CreateFileW(u"C:\\file.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  mode = PIPE_READMODE_MESSAGE;
  EXPECT_FALSE(SetNamedPipeHandleState(f, &mode, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(f);
  EXPECT_FALSE(SetNamedPipeHandleState(nullptr, &mode, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// While every instance is busy the wait lasts until the time-out and fails with
// ERROR_SEM_TIMEOUT; a server that frees an instance meanwhile ends the wait at once. A server
// that cannot be asked counts busy after answering ERROR_PIPE_BUSY.
TEST(NamedPipes, WaitingLastsUntilAnInstanceIsFree) {
  winplat::FreshRoot root;
  winplat::VirtualClock clock;
  std::atomic<bool> free{false};
  std::atomic<int> opens{0};
  auto busy_opener = [&opens](const winplat::DeviceOpenRequest&) -> HANDLE {
    ++opens;
    SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  };
  winplat::register_device_opener(u"pipe\\asked", busy_opener, [&free] { return free.load(); });
  winplat::register_device_opener(u"pipe\\mute", busy_opener);
  EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\mute", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  struct Case {
    const char16_t* pipe;
    DWORD timeout, waited;
  } cases[] = {
      {u"\\\\.\\pipe\\asked", 500, 500},
      {u"\\\\.\\pipe\\asked", NMPWAIT_USE_DEFAULT_WAIT, 50},
      {u"\\\\.\\pipe\\mute", 20000, 20000},
  };
  for (const Case& c : cases) {
    const ULONGLONG start = GetTickCount64();
    SetLastError(0);
    EXPECT_FALSE(WaitNamedPipeW(c.pipe, c.timeout)) << c.timeout;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    EXPECT_GE(GetTickCount64() - start, c.waited);
    EXPECT_LT(GetTickCount64() - start, c.waited + 1000ull);
  }
  EXPECT_EQ(opens.load(), 1) << "waiting opens nothing";

  // The start is read before the freer runs: its Sleep moves the virtual clock at once, so a
  // start read after it would miss the 3 s.
  const ULONGLONG start = GetTickCount64();
  std::thread freer([&free] {
    Sleep(3000);
    free = true;
  });
  EXPECT_TRUE(WaitNamedPipeW(u"\\\\.\\pipe\\asked", NMPWAIT_WAIT_FOREVER));
  freer.join();
  // The waiter's polls move the virtual clock too, so only the lower bound is fixed: the wait
  // ended no earlier than the instance became free.
  EXPECT_GE(GetTickCount64() - start, 3000ull);
  winplat::unregister_device_opener(u"pipe\\asked");
  winplat::unregister_device_opener(u"pipe\\mute");
}

}  // namespace
