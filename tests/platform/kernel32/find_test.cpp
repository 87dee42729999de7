#include <windows.h>
#include <winplat/handles.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using winplat::FreshRoot;

namespace {

// The names a search lists, in order, or "error N".
std::vector<std::string> list(const char16_t* pattern) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return {"error " + std::to_string(GetLastError())};
  std::vector<std::string> names;
  // FindFirstFileW has already filled d with the first match, so the name is stored before
  // FindNextFileW overwrites it.
  do names.push_back(winplat::to_utf8(d.cFileName));
  while (FindNextFileW(h, &d));
  // The error code must be read before FindClose, since a later call may replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

// The parent folder must already exist: a failed open is not reported here and would only show up
// as a missing name later. The temporary stream closes at the end of the statement, so the data is
// written out before any search runs.
void touch(const FreshRoot& root, const std::string& rel, const std::string& data = "") {
  std::ofstream(root.host(rel), std::ios::binary) << data;
}

// The two pointers select the vector's range constructor, which turns each C string into a
// std::string.
std::vector<std::string> names(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

}  // namespace

TEST(FilesFind, PatternTable) {
  FreshRoot root;
  fs::create_directories(root.host("Spool/sub"));
  for (const char* n : {"a.txt", "B.TXT", "readme", "archive.tar.gz", "x.htm", "x.html", "file1.txt", "file12.txt",
                        ".profile"})
    touch(root, std::string("Spool/") + n);

  // A pattern has to cover the whole name: "*.tar" yields error 2 although "archive.tar.gz"
  // contains ".tar".
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      // Sorted without regard to case, "." and ".." first.
      {u"C:\\Spool\\*", names({".", "..", ".profile", "a.txt", "archive.tar.gz", "B.TXT", "file1.txt",
                                "file12.txt", "readme", "sub", "x.htm", "x.html"})},
      // "*.*" also matches names without a dot.
      {u"C:\\Spool\\*.*", names({".", "..", ".profile", "a.txt", "archive.tar.gz", "B.TXT", "file1.txt",
                                  "file12.txt", "readme", "sub", "x.htm", "x.html"})},
      {u"C:\\spool\\*.TXT", names({"a.txt", "B.TXT", "file1.txt", "file12.txt"})},
      // "*." matches only names without an extension.
      {u"C:\\Spool\\*.", names({".", "..", "readme", "sub"})},
      {u"C:\\Spool\\?.txt", names({"a.txt", "B.TXT"})},
      {u"C:\\Spool\\file?.txt", names({"file1.txt"})},
      // A '?' before the dot may match nothing.
      {u"C:\\Spool\\file??.txt", names({"file1.txt", "file12.txt"})},
      // No 8.3 names here: "*.htm" does not reach "x.html".
      {u"C:\\Spool\\*.htm", names({"x.htm"})},
      {u"C:\\Spool\\*.htm?", names({"x.htm", "x.html"})},
      {u"C:\\Spool\\readme.*", names({"readme"})},
      {u"C:\\Spool\\README", names({"readme"})},
      {u"C:\\Spool\\*.gz", names({"archive.tar.gz"})},
      {u"C:\\Spool\\*.tar", {"error 2"}},
      {u"C:\\Spool\\A*", names({"a.txt", "archive.tar.gz"})},
      {u"C:\\Spool\\*e", names({".profile", "readme"})},
      {u"C:\\Spool\\SUB", names({"sub"})},
      {u"C:\\Spool\\nomatch*", {"error 2"}},
      {u"C:\\Spool\\nothing.txt", {"error 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.pattern), c.expected) << winplat::to_utf8(c.pattern);

  // Relative patterns search the current folder, with or without the drive.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Spool"));
  EXPECT_EQ(list(u"*.gz"), names({"archive.tar.gz"}));
  // With no backslash after the colon, the path is relative to the current folder on C:, not to
  // its root.
  EXPECT_EQ(list(u"C:?.txt"), names({"a.txt", "B.TXT"}));
  // An empty folder still yields its dot entries, so the search succeeds instead of giving error
  // 2.
  EXPECT_EQ(list(u"sub\\*"), names({".", ".."}));
}

TEST(FilesFind, Errors) {
  FreshRoot root;
  // Taken before the first search, so the comparison at the end catches a handle left behind by
  // failed searches or rejected closes.
  const size_t handles = winplat::handle_count();
  WIN32_FIND_DATAW d;
  // Error 3 means the folder to search is missing; error 2 means the folder exists but nothing in
  // it matches.
  EXPECT_EQ(list(u"C:\\missing\\*"), names({"error 3"}));
  EXPECT_EQ(list(u"C:\\Windows\\"), names({"error 2"}));  // a trailing separator
  EXPECT_EQ(list(u"C:\\Windows\\a|b*"), names({"error 123"}));

  // Without a wildcard or trailing separator the search finds the folder itself, not its contents,
  // so there is exactly one entry.
  HANDLE h = FindFirstFileW(u"C:\\Windows", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(d.cFileName), u"Windows");
  EXPECT_EQ(d.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(FindNextFileW(h, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Search handles and file handles are not interchangeable.
  HANDLE f = CreateFileW(u"C:\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(f, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(f));
  DWORD n = 0;
  // A successful write shows that the rejected FindClose did not close the file as a side effect.
  EXPECT_TRUE(WriteFile(f, "x", 1, &n, nullptr));  // still open
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_EQ(winplat::handle_count(), handles);
}

TEST(FilesFind, DriveRootListsNoDotEntries) {
  FreshRoot root;
  const auto all = list(u"C:\\*");
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(all.empty());
  EXPECT_NE(all.front(), ".");
  EXPECT_NE(std::find(all.begin(), all.end(), "Windows"), all.end());
  EXPECT_EQ(list(u"C:\\WIN*"), names({"Windows"}));
}

TEST(FilesFind, ReportsAttributesSizesAndTimes) {
  FreshRoot root;
  fs::create_directories(root.host("Data/Folder"));
  touch(root, "Data/small.bin", "12345");
  HANDLE h = CreateFileW(u"C:\\Data\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LONG high = 1;
  // The high part counts units of 2^32, so the offset is 4294967296 + 7 = 4294967303. SetEndOfFile
  // then fixes the size there without writing data, which makes both size fields non-zero.
  SetFilePointer(h, 7, &high, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  FILETIME written{};
  ASSERT_TRUE(CloseHandle(h));
  // The time is read through a new handle after the writing one is closed, so it is the final
  // stamp the search should report.
  h = CreateFileW(u"C:\\Data\\big.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  CloseHandle(h);

  WIN32_FIND_DATAW d;
  h = FindFirstFileW(u"C:\\Data\\*", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<WIN32_FIND_DATAW> all{d};
  while (FindNextFileW(h, &d)) all.push_back(d);
  FindClose(h);
  // Fatal, since the checks below index up to all[4] and rely on the sorted order.
  ASSERT_EQ(all.size(), 5u);  // ".", "..", big.bin, Folder, small.bin
  EXPECT_EQ(std::u16string(all[0].cFileName), u".");
  EXPECT_EQ(all[0].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(std::u16string(all[2].cFileName), u"big.bin");
  EXPECT_EQ(all[2].nFileSizeHigh, 1u);
  EXPECT_EQ(all[2].nFileSizeLow, 7u);
  EXPECT_EQ(all[2].dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(all[2].ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(all[2].ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
  // An empty alternate name means that no 8.3 name is reported.
  EXPECT_EQ(all[2].cAlternateFileName[0], 0);
  EXPECT_EQ(std::u16string(all[3].cFileName), u"Folder");
  EXPECT_EQ(all[3].dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(all[3].nFileSizeLow, 0u);
  EXPECT_EQ(all[4].nFileSizeLow, 5u);
}

TEST(FilesFind, EightBitSearchesUseUtf8) {
  FreshRoot root;
  fs::create_directories(root.host("Übersicht"));
  touch(root, "Übersicht/Größe.txt");
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA("C:\\üBERSICHT\\GRÖSSE.TXT", &d);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);  // ß has no single-letter upper case: no match
  // Ü and Ö match their other case one to one and ß stays as it is; the result carries the name as
  // stored, not as typed.
  h = FindFirstFileA("C:\\üBERSICHT\\grÖße.*", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(d.cFileName, "Größe.txt");
  EXPECT_FALSE(FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
}
