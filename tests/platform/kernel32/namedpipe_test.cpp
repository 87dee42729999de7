// The client's side of named pipes: a pipe no server offers, a server's busy instances, the read
// mode of a pipe handle.
#include <windows.h>
#include <namedpipeapi.h>
#include <winplat/files.h>
#include <winplat/handles.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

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
  winplat::register_device_opener(u"pipe\\server", [&busy](const winplat::DeviceOpenRequest&) -> HANDLE {
    if (busy-- > 0) {
      SetLastError(ERROR_PIPE_BUSY);
      return INVALID_HANDLE_VALUE;
    }
    return winplat::handle_insert(std::make_shared<PipeEnd>());
  });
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

}  // namespace
