#include <windows.h>
#include <winplat/files.h>
#include <winplat/handles.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using winplat::FreshRoot;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_file(const char16_t* path, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

bool put(const char16_t* path, const std::string& data) {
  HANDLE h = open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
  return CloseHandle(h) && ok;
}

std::string get(const char16_t* path) {
  HANDLE h = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

bool exists(const char16_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Whether the host file system of the root keeps user extended attributes (HIDDEN, SYSTEM, ...).
bool xattrs_supported(const FreshRoot& root) {
  const std::string probe = root.host("xattr-probe");
  std::ofstream(probe) << "";
  const bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

DWORD err() { return GetLastError(); }

// Sets a host environment variable for the scope and restores what was there.
class HostEnv {
 public:
  HostEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value, 1);
  }
  ~HostEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A small loopback device: what is written can be read back.
struct Loopback : winplat::FileObject {
  std::string data;
  bool* destroyed;
  explicit Loopback(bool* d) : destroyed(d) {}
  ~Loopback() override { *destroyed = true; }
  DWORD read(void* buf, DWORD len, DWORD* done) override {
    *done = static_cast<DWORD>(std::min<size_t>(len, data.size()));
    std::copy_n(data.data(), *done, static_cast<char*>(buf));
    data.erase(0, *done);
    return 0;
  }
  DWORD write(const void* buf, DWORD len, DWORD* done) override {
    data.append(static_cast<const char*>(buf), len);
    *done = len;
    return 0;
  }
};

}  // namespace

TEST(FilesCreate, DispositionsTable) {
  FreshRoot root;
  struct Case {
    DWORD disposition;
    bool existed;
    bool opens;
    DWORD error;      // last error after the call
    int size_after;   // size of the file afterwards, -1: no file
  } cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 3},
      {CREATE_NEW, false, true, 0, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {CREATE_ALWAYS, false, true, 0, 0},
      {OPEN_EXISTING, true, true, 0, 3},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 3},
      {OPEN_ALWAYS, false, true, 0, 0},
      {TRUNCATE_EXISTING, true, true, 0, 0},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.existed ? " existing" : " missing"));
    DeleteFileW(u"C:\\d.bin");
    if (c.existed) {
      ASSERT_TRUE(put(u"C:\\d.bin", "abc"));
    }
    SetLastError(12345);
    HANDLE h = open_file(u"C:\\d.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(err(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    if (c.size_after < 0) {
      EXPECT_FALSE(exists(u"C:\\d.bin"));
    } else {
      EXPECT_EQ(get(u"C:\\d.bin").size(), static_cast<size_t>(c.size_after));
    }
  }

  EXPECT_EQ(open_file(u"C:\\no\\such\\d.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(open_file(u"C:\\d.bin", GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(open_file(u"C:\\d*.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(FilesCreate, OpensWithoutRegardToCaseAndCreatesNoTwin) {
  FreshRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files\\Tavrel", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files\\Tavrel\\RC8800", nullptr));
  ASSERT_TRUE(put(u"C:\\Program Files\\Tavrel\\RC8800\\x.dat", "payload"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\PROGRAM FILES"));

  EXPECT_EQ(get(u"tavrel\\rc8800\\X.DAT"), "payload");
  HANDLE a = CreateFileA("C:\\program files\\TAVREL\\rc8800\\X.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  CloseHandle(a);
  HANDLE h = open_file(u"TAVREL/Rc8800/X.Dat", GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  EXPECT_EQ(open_file(u"tavrel\\RC8800\\x.DAT", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(std::distance(fs::directory_iterator(root.host("Program Files/Tavrel/RC8800")), fs::directory_iterator()),
            1);
}

TEST(FilesCreate, SharingTable) {
  FreshRoot root;
  ASSERT_TRUE(put(u"C:\\s.dat", "x"));
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                  SD = FILE_SHARE_DELETE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second_opens;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},           // the first does not share writing
      {W, SR, R, SR | SW, true},
      {W, SR, R, SR, false},                // the second does not share the first's writing
      {R, 0, 0, 0, true},                   // an open for attributes only never conflicts
      {0, 0, W, 0, true},
      {R, SR | SW, DELETE, SR | SW, false}, // deleting needs FILE_SHARE_DELETE
      {R, SR | SW | SD, DELETE, SR | SW, true},
      {FILE_APPEND_DATA, SR, R, SR, false}, // appending is writing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    HANDLE first = open_file(u"C:\\s.dat", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // The same file under another spelling is the same file.
    HANDLE second = open_file(u"c:\\S.DAT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // Once the first handle is closed nothing stands in the way.
    second = open_file(u"C:\\s.dat", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
  }
  // A conflicting CREATE_ALWAYS must not truncate the file it was refused.
  HANDLE reader = open_file(u"C:\\s.dat", R, SR, OPEN_EXISTING);
  EXPECT_EQ(open_file(u"C:\\s.dat", W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  EXPECT_EQ(get(u"C:\\s.dat"), "x");
}

TEST(FilesCreate, ReadOnlyFilesRefuseWritingAndDeleting) {
  FreshRoot root;
  // READONLY given at creation applies to later opens; this handle still writes.
  HANDLE h = open_file(u"C:\\ro.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt") & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
  struct stat st;
  ASSERT_EQ(::stat(root.host("ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);

  for (DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
    EXPECT_EQ(open_file(u"C:\\ro.txt", GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(open_file(u"C:\\ro.txt", GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(get(u"C:\\ro.txt"), "data");

  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\ro.txt"));
}

TEST(FilesCreate, FoldersOpenOnlyWithBackupSemantics) {
  FreshRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\dir", nullptr));
  EXPECT_EQ(open_file(u"C:\\dir", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_file(u"C:\\dir", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HANDLE h = open_file(u"C:\\DIR\\", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));
  char buf[4];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  // The open folder cannot be removed while its handle refuses sharing deletion.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\dir"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\dir"));

  // A name with a trailing separator names a folder, never a file.
  ASSERT_TRUE(put(u"C:\\plain", "x"));
  EXPECT_EQ(open_file(u"C:\\plain\\", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(FilesCreate, DeleteOnCloseWaitsForTheLastHandle) {
  FreshRoot root;
  const size_t handles = winplat::handle_count();
  HANDLE doc = open_file(u"C:\\t.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(doc, INVALID_HANDLE_VALUE);
  // Later opens must share deletion.
  EXPECT_EQ(open_file(u"C:\\t.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = open_file(u"C:\\t.tmp", GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE dup = nullptr;
  const HANDLE self = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));  // this process
  ASSERT_TRUE(DuplicateHandle(self, doc, self, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));

  CloseHandle(doc);  // the duplicate keeps the open alive
  EXPECT_TRUE(exists(u"C:\\t.tmp"));
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(dup, "abc", 3, &n, nullptr));
  CloseHandle(dup);  // now deletion is pending: the reader still works, new opens are refused
  EXPECT_TRUE(fs::exists(root.host("t.tmp")));
  EXPECT_EQ(open_file(u"C:\\t.tmp", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  char buf[8];
  EXPECT_TRUE(ReadFile(reader, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "abc");
  CloseHandle(reader);
  EXPECT_FALSE(fs::exists(root.host("t.tmp")));
  EXPECT_EQ(winplat::handle_count(), handles);

  // An existing handle that does not share deletion keeps a delete-on-close open out.
  ASSERT_TRUE(put(u"C:\\keep.txt", "k"));
  HANDLE keep = open_file(u"C:\\keep.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_EQ(open_file(u"C:\\keep.txt", GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(keep);
  EXPECT_TRUE(exists(u"C:\\keep.txt"));
}

TEST(FilesIo, ReadWriteSeekAndSize) {
  FreshRoot root;
  HANDLE h = open_file(u"C:\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  n = 99;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 4u);

  // A move before the start fails and leaves the pointer alone.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER zero{}, pos{};
  ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, 4);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Writing past the end fills the gap with zeros.
  EXPECT_EQ(SetFilePointer(h, 14, nullptr, FILE_BEGIN), 14u);
  ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 15u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), std::string("hello world\0\0\0!", 15));

  // SetEndOfFile cuts at the pointer.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));

  // Synchronous handles only, and the count is required.
  OVERLAPPED ov{};
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, &ov));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WriteFile(h, buf, 1, nullptr, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);

  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_UNKNOWN));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FilesIo, AccessRightsLimitTheHandle) {
  FreshRoot root;
  ASSERT_TRUE(put(u"C:\\a.log", "one;"));
  char buf[8];
  DWORD n = 0;
  HANDLE r = open_file(u"C:\\a.log", GENERIC_READ, kShareAll, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(r);

  HANDLE w = open_file(u"C:\\a.log", GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(w, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(w);

  // Append access alone writes at the end whatever the pointer says.
  HANDLE a = open_file(u"C:\\a.log", FILE_APPEND_DATA, kShareAll, OPEN_EXISTING);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  SetFilePointer(a, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(a, "two;", 4, &n, nullptr));
  CloseHandle(a);
  EXPECT_EQ(get(u"C:\\a.log"), "one;two;");

  // Attribute-only handles read times but no data.
  HANDLE q = open_file(u"C:\\a.log", 0, 0, OPEN_EXISTING);
  ASSERT_NE(q, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(q, buf, sizeof buf, &n, nullptr));
  FILETIME t{};
  EXPECT_FALSE(GetFileTime(q, nullptr, nullptr, &t));
  CloseHandle(q);
}

TEST(FilesIo, PointersBeyondFourGiB) {
  FreshRoot root;
  HANDLE h = open_file(u"C:\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const LONGLONG five_gib = 5LL << 30;

  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 0x4000000A, &high, FILE_BEGIN), 0x4000000Au);  // 5 GiB + 10
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(h));  // sparse: no disk space is used
  DWORD size_high = 0;
  EXPECT_EQ(GetFileSize(h, &size_high), 0x4000000Au);
  EXPECT_EQ(size_high, 1u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, five_gib + 10);

  // Without a high part the result has to fit in 32 bits; the pointer stays put.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_NE(err(), static_cast<DWORD>(NO_ERROR));
  LARGE_INTEGER zero{}, pos{};
  ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, five_gib + 10);

  // A negative 64-bit distance through the high part: -5 GiB.
  high = -2;
  EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xC0000000u), &high, FILE_CURRENT), 10u);
  EXPECT_EQ(high, 0);

  // A low part of 0xFFFFFFFF is a valid position, told apart by NO_ERROR.
  high = 0;
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(err(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(high, 0);

  // Data written past 4 GiB reads back.
  LARGE_INTEGER at{};
  at.QuadPart = five_gib;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "far", 3, &n, nullptr));
  high = 1;
  EXPECT_EQ(SetFilePointer(h, 0x40000000, &high, FILE_BEGIN), 0x40000000u);
  char buf[16];
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), std::string("far\0\0\0\0\0\0\0", 10));
  CloseHandle(h);
}

TEST(FilesIo, FileTimesRoundTrip) {
  FreshRoot root;
  HANDLE h = open_file(u"C:\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 2020-01-02 03:04:05 UTC in 100 ns units since 1601.
  const ULONGLONG when = 132224078450000000ULL;
  FILETIME ft{DWORD(when), DWORD(when >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  FILETIME got{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, ft.dwHighDateTime);
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(::stat(root.host("t.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1577934245);
}

TEST(FilesNames, DeleteRules) {
  FreshRoot root;
  EXPECT_FALSE(DeleteFileW(u"C:\\missing.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\nodir\\missing.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\Windows"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_TRUE(put(u"C:\\busy.txt", "b"));
  HANDLE h = open_file(u"C:\\busy.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(u"C:\\BUSY.TXT"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);

  // With FILE_SHARE_DELETE the name goes when the last handle closes; meanwhile opens fail.
  h = open_file(u"C:\\busy.txt", GENERIC_READ, kShareAll, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"C:\\busy.txt"));
  EXPECT_EQ(open_file(u"C:\\busy.txt", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  EXPECT_FALSE(exists(u"C:\\busy.txt"));
  EXPECT_TRUE(put(u"C:\\busy.txt", "new"));  // the name is free again
  EXPECT_EQ(get(u"C:\\busy.txt"), "new");
}

TEST(FilesNames, MoveRules) {
  FreshRoot root;
  ASSERT_TRUE(put(u"C:\\a.txt", "A"));
  ASSERT_TRUE(put(u"C:\\b.txt", "B"));

  EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\b.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\B.TXT", 0));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(get(u"C:\\b.txt"), "B");
  EXPECT_FALSE(MoveFileW(u"C:\\none.txt", u"C:\\c.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\nodir\\c.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(exists(u"C:\\a.txt"));
  EXPECT_EQ(get(u"C:\\b.txt"), "A");

  // A change of case renames the file instead of finding it "already there".
  ASSERT_TRUE(MoveFileW(u"C:\\b.txt", u"C:\\B.Txt"));
  EXPECT_TRUE(fs::exists(root.host("B.Txt")));
  EXPECT_FALSE(fs::exists(root.host("b.txt")));

  // Folders move with their contents, but never replace or get replaced.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\d1", nullptr));
  ASSERT_TRUE(put(u"C:\\d1\\in.txt", "in"));
  ASSERT_TRUE(MoveFileW(u"C:\\d1", u"C:\\d2"));
  EXPECT_EQ(get(u"C:\\d2\\in.txt"), "in");
  EXPECT_FALSE(MoveFileExW(u"C:\\B.Txt", u"C:\\d2", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A read-only target is not replaced; an open source that refuses deletion does not move.
  ASSERT_TRUE(put(u"C:\\ro.txt", "ro"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFileExW(u"C:\\B.Txt", u"C:\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE h = open_file(u"C:\\B.Txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(MoveFileW(u"C:\\B.Txt", u"C:\\c.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);

  // A file moved while open (sharing deletion) and deleted on close goes from its new place.
  h = open_file(u"C:\\B.Txt", GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileW(u"C:\\B.Txt", u"C:\\moved.txt"));
  CloseHandle(h);
  EXPECT_FALSE(exists(u"C:\\moved.txt"));
}

TEST(FilesNames, CopyRules) {
  FreshRoot root;
  const bool xattrs = xattrs_supported(root);
  ASSERT_TRUE(put(u"C:\\src.txt", "source"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\src.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  HANDLE h = open_file(u"C:\\src.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  const ULONGLONG when = 132224078450000000ULL;
  FILETIME ft{DWORD(when), DWORD(when >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);

  ASSERT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\dst.txt", TRUE));
  EXPECT_EQ(get(u"C:\\dst.txt"), "source");
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\dst.txt", GetFileExInfoStandard, &d));
  EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(d.nFileSizeLow, 6u);
  if (xattrs) {
    EXPECT_EQ(d.dwFileAttributes, DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  }

  ASSERT_TRUE(put(u"C:\\other.txt", "other"));
  EXPECT_FALSE(CopyFileW(u"C:\\other.txt", u"C:\\DST.TXT", TRUE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(get(u"C:\\dst.txt"), "source");
  if (xattrs) {  // a hidden target is not overwritten
    EXPECT_FALSE(CopyFileW(u"C:\\other.txt", u"C:\\dst.txt", FALSE));
    EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  ASSERT_TRUE(SetFileAttributesW(u"C:\\dst.txt", FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(CopyFileW(u"C:\\other.txt", u"C:\\dst.txt", FALSE));
  EXPECT_EQ(get(u"C:\\dst.txt"), "other");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\dst.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\dst.txt", FALSE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(get(u"C:\\dst.txt"), "other");

  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\SRC.txt", FALSE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(CopyFileW(u"C:\\Windows", u"C:\\w2", FALSE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(u"C:\\none.txt", u"C:\\w2", FALSE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\nodir\\x", FALSE));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // No temporary file is left behind by the copies, failed or not.
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(root.host(""))) names.push_back(e.path().filename().string());
  for (const auto& n : names) EXPECT_EQ(n.find("copy"), std::string::npos) << n;
}

TEST(FilesAttributes, StoredAndReported) {
  FreshRoot root;
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\no\\thing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A file written by the host and one created through CreateFile are both ARCHIVE.
  std::ofstream(root.host("host.txt")) << "h";
  EXPECT_EQ(GetFileAttributesW(u"C:\\host.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(put(u"C:\\f.txt", "12345"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\F.TXT", GetFileExInfoStandard, &d));
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(GetFileAttributesExW(u"C:\\f.txt", GetFileExMaxInfoLevel, &d));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  if (!xattrs_supported(root)) GTEST_SKIP() << "the host file system keeps no user extended attributes";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // CREATE_ALWAYS over a hidden or system file has to repeat those attributes.
  EXPECT_EQ(open_file(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE h = open_file(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"),
            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));

  // NORMAL clears everything; a later write marks the file for backup again.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  h = open_file(u"C:\\f.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));

  // A folder keeps READONLY as a mark only: files can still be made in it.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\rod", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\rod", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\rod"),
            DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(put(u"C:\\rod\\inside.txt", "i"));
}

TEST(FilesFolders, CreateAndRemove) {
  FreshRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"c:\\DATA", nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\", nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(put(u"C:\\Data\\f.txt", "f"));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Data\\f.txt", nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\f.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Nothing"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(DeleteFileW(u"C:\\Data\\f.txt"));

  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Data"));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\data"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\data"));
  EXPECT_FALSE(fs::exists(root.host("Data")));
}

TEST(FilesPaths, FullPathNames) {
  FreshRoot root;
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32"));
  struct Case {
    const char16_t* in;
    const char16_t* full;
    const char16_t* file_part;  // null: none
  } cases[] = {
      {u"x.txt", u"C:\\Windows\\System32\\x.txt", u"x.txt"},
      {u"..\\Temp\\*.log", u"C:\\Windows\\Temp\\*.log", u"*.log"},
      {u"\\Users", u"C:\\Users", u"Users"},
      {u"D:\\a/b\\..\\c", u"D:\\a\\c", u"c"},
      {u"C:\\Windows\\", u"C:\\Windows\\", nullptr},
      {u"C:\\", u"C:\\", nullptr},
      {u"\\\\server\\share/x", u"\\\\server\\share\\x", u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.in));
    WCHAR buf[MAX_PATH];
    LPWSTR part = reinterpret_cast<LPWSTR>(1);
    const DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string(buf), c.full);
    EXPECT_EQ(n, std::u16string_view(c.full).size());
    if (c.file_part) {
      EXPECT_EQ(std::u16string(part), c.file_part);
    } else {
      EXPECT_EQ(part, nullptr);
    }
  }
  // Too small a buffer: the size needed with the terminator, and the buffer untouched.
  WCHAR small[8] = u"keep";
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 8, small, nullptr), 26u);
  EXPECT_EQ(std::u16string(small), u"keep");
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 0, nullptr, nullptr), 26u);
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 25, small, nullptr), 26u);
  WCHAR exact[26];
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 26, exact, nullptr), 25u);
}

TEST(FilesPaths, MachineFolders) {
  FreshRoot root;
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetSystemWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
  EXPECT_EQ(GetSystemDirectoryW(buf, 19), 20u);  // no room for the terminator
  EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 11u);

  ASSERT_TRUE(winplat::set_root_setting("UserName", "alice"));
  DWORD n;
  {
    HostEnv tmp("TMP", "/host/tmp");  // the host's variables are not Windows'
    n = GetTempPathW(MAX_PATH, buf);
  }
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\alice\\AppData\\Local\\Temp\\");
  EXPECT_EQ(n, 34u);
  EXPECT_EQ(GetTempPathW(34, buf), 35u);

  // The process's own TMP comes first, as on Windows.
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\Windows\\Temp"));
  GetTempPathW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\Temp\\");
  winplat::reset_windows_environment();
}

TEST(FilesPaths, CurrentDirectory) {
  FreshRoot root;
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 3u);
  EXPECT_EQ(std::u16string(buf), u"C:\\");
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\windows\\TEMP\\"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 15u);
  EXPECT_EQ(std::u16string(buf), u"C:\\windows\\TEMP");
  EXPECT_EQ(GetCurrentDirectoryW(15, buf), 16u);

  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing\\deeper"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(put(u"C:\\file.txt", "x"));
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\file.txt"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_DIRECTORY));
  GetCurrentDirectoryW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string(buf), u"C:\\windows\\TEMP");

  // Relative names resolve against it.
  ASSERT_TRUE(put(u"rel.txt", "r"));
  EXPECT_TRUE(fs::exists(root.host("Windows/Temp/rel.txt")));
}

TEST(FilesPaths, TempFileNames) {
  FreshRoot root;
  WCHAR name[MAX_PATH];
  const UINT u1 = GetTempFileNameW(u"C:\\Windows\\Temp", u"abcdef", 0, name);
  ASSERT_NE(u1, 0u);
  std::u16string n1 = name;
  std::u16string hex;
  for (UINT v = u1; v; v >>= 4) hex.insert(hex.begin(), u"0123456789ABCDEF"[v & 0xF]);
  EXPECT_EQ(n1, u"C:\\Windows\\Temp\\abc" + hex + u".TMP");
  EXPECT_LE(u1, 0xFFFFu);
  EXPECT_TRUE(exists(name));  // created empty
  EXPECT_EQ(get(name), "");
  const UINT u2 = GetTempFileNameW(u"C:\\Windows\\Temp\\", u"abc", 0, name);
  EXPECT_NE(u2, u1);
  EXPECT_NE(std::u16string(name), n1);

  // A number of the caller's only forms the name (low 16 bits), and returns the number itself.
  EXPECT_EQ(GetTempFileNameW(u".", u"x", 0x1234A, name), 0x1234Au);
  EXPECT_EQ(std::u16string(name), u".\\x234A.TMP");
  EXPECT_FALSE(exists(name));

  EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_DIRECTORY));
  const std::u16string long_path(MAX_PATH - 13, u'a');
  EXPECT_EQ(GetTempFileNameW(long_path.c_str(), u"x", 0, name), 0u);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

TEST(FilesPaths, DiskFreeSpace) {
  FreshRoot root;
  ULARGE_INTEGER avail{}, total{}, free_all{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\Windows", &avail, &total, &free_all));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, total.QuadPart);
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", "12345"));
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &avail, nullptr, &free_all));
  EXPECT_EQ(avail.QuadPart, 12345u);
  EXPECT_EQ(free_all.QuadPart, 12345u);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\no\\where", &avail, nullptr, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The 8-bit form, and the cluster form: whole clusters of sectors per cluster x bytes per sector.
  ULARGE_INTEGER ansi{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\Windows", &ansi, nullptr, nullptr));
  EXPECT_EQ(ansi.QuadPart, 12345u);
  EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\no\\where", &ansi, nullptr, nullptr));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(winplat::set_root_setting("DiskFreeBytes", "100000"));
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &free_clusters, &clusters));
  EXPECT_EQ(ULONGLONG(free_clusters), 100000u / (ULONGLONG(sectors) * bytes));
  EXPECT_GE(ULONGLONG(clusters) * sectors * bytes, total.QuadPart - ULONGLONG(sectors) * bytes);
  ASSERT_TRUE(GetDiskFreeSpaceW(nullptr, &sectors, &bytes, &free_clusters, nullptr));
  EXPECT_EQ(ULONGLONG(free_clusters), 100000u / (ULONGLONG(sectors) * bytes));
  EXPECT_FALSE(GetDiskFreeSpaceA("C:\\no\\where\\", &sectors, &bytes, &free_clusters, &clusters));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FilesEnvironment, BuiltFromTheMachine) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "bob"));
  ASSERT_TRUE(winplat::set_root_setting("ComputerName", "PRINTHOST"));
  struct Case {
    const char16_t* name;
    const char16_t* value;
  } cases[] = {
      {u"USERNAME", u"bob"},
      {u"username", u"bob"},
      {u"COMPUTERNAME", u"PRINTHOST"},
      {u"USERPROFILE", u"C:\\Users\\bob"},
      {u"AppData", u"C:\\Users\\bob\\AppData\\Roaming"},
      {u"LOCALAPPDATA", u"C:\\Users\\bob\\AppData\\Local"},
      {u"TEMP", u"C:\\Users\\bob\\AppData\\Local\\Temp"},
      {u"TMP", u"C:\\Users\\bob\\AppData\\Local\\Temp"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"WINDIR", u"C:\\Windows"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"PATH", u"C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
  };
  WCHAR buf[256];
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.name));
    const DWORD n = GetEnvironmentVariableW(c.name, buf, 256);
    EXPECT_EQ(std::u16string(buf), c.value);
    EXPECT_EQ(n, std::u16string_view(c.value).size());
  }
  // The host's own variables stay out.
  ASSERT_NE(std::getenv("PATH"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buf, 256), 0u);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

  // Buffer rules: the size with the terminator when it does not fit.
  EXPECT_EQ(GetEnvironmentVariableW(u"USERNAME", buf, 3), 4u);
  EXPECT_EQ(GetEnvironmentVariableW(u"USERNAME", nullptr, 0), 4u);
  EXPECT_EQ(GetEnvironmentVariableW(u"USERNAME", buf, 4), 3u);
  char a[16];
  EXPECT_EQ(GetEnvironmentVariableA("UserName", a, sizeof a), 3u);
  EXPECT_STREQ(a, "bob");
}

TEST(FilesEnvironment, SetPassAndDelete) {
  FreshRoot root;
  WCHAR buf[64];
  ASSERT_TRUE(SetEnvironmentVariableW(u"RcMode", u"fast"));
  EXPECT_EQ(GetEnvironmentVariableW(u"RCMODE", buf, 64), 4u);
  EXPECT_EQ(std::u16string(buf), u"fast");
  ASSERT_TRUE(SetEnvironmentVariableW(u"rcmode", u"slow"));
  GetEnvironmentVariableW(u"RcMode", buf, 64);
  EXPECT_EQ(std::u16string(buf), u"slow");
  ASSERT_TRUE(SetEnvironmentVariableW(u"RCMODE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"RcMode", buf, 64), 0u);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // Machine variables can be changed and removed by the process too.
  ASSERT_TRUE(SetEnvironmentVariableW(u"windir", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"WINDIR", buf, 64), 0u);
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Host variables reach the Windows environment only when WINPLAT_PASSENV names them.
  {
    HostEnv var("tvlTWAINtest", "1");
    EXPECT_EQ(GetEnvironmentVariableW(u"tvlTWAINtest", buf, 64), 0u);
    HostEnv pass("WINPLAT_PASSENV", "OTHER, tvlTWAINtest");
    EXPECT_EQ(GetEnvironmentVariableW(u"tvlTWAINtest", buf, 64), 1u);
    EXPECT_EQ(std::u16string(buf), u"1");
  }

  ASSERT_TRUE(SetEnvironmentVariableW(u"tvlTWAINtest", u"2"));
  auto env = winplat::windows_environment();
  auto it = std::find_if(env.begin(), env.end(), [](auto& v) { return v.first == u"tvlTWAINtest"; });
  ASSERT_NE(it, env.end());
  EXPECT_EQ(it->second, u"2");
  EXPECT_TRUE(std::none_of(env.begin(), env.end(), [](auto& v) { return v.first == u"windir"; }));

  LPWCH block = GetEnvironmentStringsW();
  bool seen = false;
  for (LPWCH p = block; *p; p += winplat::wlen(p) + 1) seen |= std::u16string(p) == u"tvlTWAINtest=2";
  EXPECT_TRUE(seen);
  FreeEnvironmentStringsW(block);
  winplat::reset_windows_environment();
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", buf, 64), 10u);
}

TEST(FilesEnvironment, Expansion) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "carol"));
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"%USERNAME%", u"carol"},
      {u"%windir%\\System32\\%UserName%.log", u"C:\\Windows\\System32\\carol.log"},
      {u"%NOPE%\\x", u"%NOPE%\\x"},
      {u"100% sure", u"100% sure"},
      {u"%%", u"%%"},
      {u"%", u"%"},
      {u"no variables", u"no variables"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.in));
    WCHAR buf[128];
    const DWORD n = ExpandEnvironmentStringsW(c.in, buf, 128);
    EXPECT_EQ(std::u16string(buf), c.out);
    EXPECT_EQ(n, std::u16string_view(c.out).size() + 1);  // the count includes the terminator
  }
  WCHAR small[4] = u"abc";
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%USERNAME%", small, 4), 6u);
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%USERNAME%", nullptr, 0), 6u);
}

TEST(FilesDevices, OpenersServeDeviceNames) {
  FreshRoot root;
  bool destroyed = false;
  std::u16string seen_name;
  winplat::register_device_opener(u"\\\\.\\RcLoop", [&](const winplat::DeviceOpenRequest& req) {
    seen_name = req.name;
    return winplat::handle_insert(std::make_shared<Loopback>(&destroyed));
  });
  winplat::register_device_opener(u"RcLoopNone", [](const winplat::DeviceOpenRequest&) {
    SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  });

  HANDLE h = open_file(u"//./rcloop7/sub", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(seen_name, u"rcloop7\\sub");
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "ping", 4, &n, nullptr));
  char buf[8];
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "ping");
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_CHAR));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(destroyed);

  // The longest prefix wins and its error reaches the caller.
  EXPECT_EQ(open_file(u"\\\\.\\RCLOOPNONE1", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_PIPE_BUSY));
  winplat::unregister_device_opener(u"RcLoop");
  winplat::unregister_device_opener(u"RcLoopNone");
  EXPECT_EQ(open_file(u"\\\\.\\RcLoop1", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FolderAccess, AFolderDenyingCreationRefusesNewFilesOnly) {
  winplat::FreshRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked\\Inner", nullptr));
  HANDLE f = CreateFileW(u"C:\\Locked\\old.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  winplat::set_folder_denies_create(u"c:\\locked\\", true);
  for (DWORD disposition : {DWORD(CREATE_NEW), DWORD(CREATE_ALWAYS), DWORD(OPEN_ALWAYS)}) {
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"C:\\Locked\\new.txt", GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  }
  // What exists stays usable, and a folder inside has its own access.
  f = CreateFileW(u"C:\\Locked\\old.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  f = CreateFileW(u"C:\\Locked\\Inner\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  winplat::set_folder_denies_create(u"C:\\Locked", false);
  f = CreateFileW(u"C:\\Locked\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
}
