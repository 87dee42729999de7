#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "elsewhere.h"

namespace fs = std::filesystem;
using namespace std::literals;
using winplat::FreshRoot;

namespace {

// Binary mode keeps CR, LF and NUL as given. An existing file is truncated and rewritten in place,
// not replaced, which the tests on changed files depend on. The stream is a temporary, so the data
// is flushed and the file closed before the function returns.
void put_file(const std::string& host, std::string_view bytes) {
  std::ofstream(host, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, the same as an empty file, so tests that care
// about existence ask fs::exists instead.
std::string get_file(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string u8(std::u16string_view s) { return winplat::to_utf8(s); }

// Shows NULs and control characters of a buffer so that a failed comparison is readable.
std::string show(std::u16string_view s) {
  std::string out;
  // Each code unit is converted by itself. The number after \x is decimal, so a CR shows as \x13.
  for (char16_t c : s) out += c == 0 ? std::string("\\0") : c < 32 ? "\\x" + std::to_string(c) : u8({&c, 1});
  return out;
}

// Serialises code units by hand so that the expected bytes don't depend on the host's byte order.
// 'A' (0x0041) becomes 41 00, or 00 41 when big_endian is set.
std::string utf16(std::u16string_view s, bool bom, bool big_endian) {
  std::string out;
  auto put = [&](char16_t c) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  };
  // The mark goes through the same put as the text, so it comes out as FF FE or FE FF to match the
  // chosen order.
  if (bom) put(0xFEFF);
  for (char16_t c : s) put(c);
  return out;
}

// Each oddity here backs a row of the table below: blanks around names and values, matched and
// mismatched quotes, a key repeated in another case, a second [general], bare LF line ends and
// blanks inside a header. Adding a key or section also changes the expected lists and their
// lengths.
constexpr char kIni[] =
    "; settings of the device\r\n"
    "[General]\r\n"
    "  Name  =  Tavrel RC8800  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"abc'\r\n"
    "Empty=\r\n"
    "; Hidden=1\r\n"
    "  ;Indented=1\r\n"
    "a line without an equals sign\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "[general]\r\n"
    "Late=1\r\n"
    "[Paper]\n"
    "Size = A4\n"
    "[ Blank Name ]\r\n"
    "[Empty]\r\n";

TEST(PrivateProfile, ReadsByTheTable) {
  FreshRoot root;
  put_file(root.host("Windows/rc.ini"), kIni);
  // Selects which of the three functions a row calls; Section and Names rows leave the arguments
  // their function lacks at nullptr.
  enum Call { String, Section, Names };
  // One call and its full outcome. A null key asks for the key names of a section, a null app for
  // the section names. String rows strip a matched pair of quotes, while Section rows return the
  // quotes as they stand and drop only the blanks around the name and value.
  struct Case {
    Call call;
    const char16_t* app;
    const char16_t* key;
    const char16_t* def;
    DWORD size;
    // The sv literals count the NULs written out in them but not the literal's own terminator, so
    // u"\0\0"sv demands exactly two NULs.
    std::u16string_view buffer;  // what must be in the buffer, terminators included
    // Excludes the last terminator. For a list the NUL after each name counts but the closing one
    // doesn't: General, Paper, Blank Name and Empty give 8 + 6 + 11 + 6 = 31.
    DWORD ret;
  } cases[] = {
      {String, u"General", u"Name", u"-", 64, u"Tavrel RC8800\0"sv, 13},
      {String, u"GENERAL", u"nAmE", u"-", 64, u"Tavrel RC8800\0"sv, 13},
      {String, u"General", u"Quoted", u"-", 64, u"  spaced  \0"sv, 10},
      {String, u"General", u"Single", u"-", 64, u"x\0"sv, 1},
      {String, u"General", u"Mismatched", u"-", 64, u"\"abc'\0"sv, 5},
      {String, u"General", u"Empty", u"-", 64, u"\0"sv, 0},
      {String, u"General", u"; Hidden", u"-", 64, u"-\0"sv, 1},
      {String, u"General", u"Hidden", u"-", 64, u"-\0"sv, 1},
      {String, u"General", u"Indented", u"-", 64, u"-\0"sv, 1},
      {String, u"General", u"a line without an equals sign", u"-", 64, u"-\0"sv, 1},
      {String, u"General", u"dup", u"-", 64, u"first\0"sv, 5},
      {String, u"General", u"Late", u"-", 64, u"-\0"sv, 1},  // only the first [General] counts
      {String, u"paper", u"size", u"-", 64, u"A4\0"sv, 2},   // LF line ends
      {String, u"Blank Name", nullptr, u"-", 64, u"\0\0"sv, 0},
      {String, u"General", u"Missing", u"dflt  \t ", 64, u"dflt\0"sv, 4},
      {String, u"General", u"Missing", nullptr, 64, u"\0"sv, 0},
      {String, u"Nowhere", u"Name", u"dflt", 64, u"dflt\0"sv, 4},
      // Truncation: nSize-1 characters and a NUL, for values and defaults alike.
      {String, u"General", u"Name", u"-", 7, u"Tavrel\0"sv, 6},
      {String, u"General", u"Name", u"-", 1, u"\0"sv, 0},
      {String, u"General", u"Missing", u"default", 4, u"def\0"sv, 3},
      // Lists: each name followed by a NUL, the list by a second NUL; a truncated list keeps
      // nSize-2 characters and ends with two NULs.
      {String, u"General", nullptr, u"-", 64, u"Name\0Quoted\0Single\0Mismatched\0Empty\0dup\0\0"sv, 40},
      {String, u"General", nullptr, u"-", 8, u"Name\0Q\0\0"sv, 6},
      {String, u"General", nullptr, u"-", 7, u"Name\0\0\0"sv, 5},
      {String, u"Empty", nullptr, u"-", 64, u"\0\0"sv, 0},
      {String, u"Nowhere", nullptr, u"dflt", 64, u"dflt\0"sv, 4},
      {String, nullptr, nullptr, u"-", 64, u"General\0Paper\0Blank Name\0Empty\0\0"sv, 31},
      {String, nullptr, nullptr, u"-", 10, u"General\0\0\0"sv, 8},
      {String, nullptr, nullptr, u"-", 2, u"\0\0"sv, 0},
      {Names, nullptr, nullptr, nullptr, 64, u"General\0Paper\0Blank Name\0Empty\0\0"sv, 31},
      {Names, nullptr, nullptr, nullptr, 12, u"General\0Pa\0\0"sv, 10},
      {Section, u"general", nullptr, nullptr, 200,
       u"Name=Tavrel RC8800\0Quoted=\"  spaced  \"\0Single='x'\0Mismatched=\"abc'\0Empty=\0"
       u"a line without an equals sign\0dup=first\0DUP=second\0\0"sv,
       125},
      {Section, u"Paper", nullptr, nullptr, 7, u"Size=\0\0"sv, 5},
      {Section, u"Empty", nullptr, nullptr, 64, u"\0\0"sv, 0},
      {Section, u"Nowhere", nullptr, nullptr, 64, u"\0\0"sv, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.app ? c.app : u"(null)") + "/" + u8(c.key ? c.key : u"(null)") + " size " +
                 std::to_string(c.size));
    // Eight cells beyond the size told to the function, all filled with '#', reveal a write past
    // the end without touching foreign memory.
    std::vector<WCHAR> buf(c.size + 8, u'#');
    DWORD ret = 0;
    if (c.call == String)
      ret = GetPrivateProfileStringW(c.app, c.key, c.def, buf.data(), c.size, u"C:\\Windows\\rc.ini");
    else if (c.call == Section)
      ret = GetPrivateProfileSectionW(c.app, buf.data(), c.size, u"C:\\Windows\\rc.ini");
    else
      ret = GetPrivateProfileSectionNamesW(buf.data(), c.size, u"C:\\Windows\\rc.ini");
    EXPECT_EQ(ret, c.ret);
    // Compares by the expected length rather than up to the first NUL, so embedded and closing
    // NULs are checked too.
    EXPECT_EQ(show({buf.data(), c.buffer.size()}), show(c.buffer));
    for (size_t i = c.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], u'#') << "written past nSize at " << i;
  }
}

// A value is read as an optional sign, an optional 0x prefix and then digits up to the first
// character that doesn't fit, so 102abc gives 102. Matching quotes are removed before that, so
// "12" gives 12.
TEST(PrivateProfile, ReadsIntegersLikeWindows) {
  FreshRoot root;
  put_file(root.host("Windows/int.ini"),
           "[N]\r\nplain=42\r\nneg=-5\r\nplus=+7\r\nhex=0x1F\r\nupper=0XfF\r\nneghex=-0x10\r\n"
           "partial=102abc\r\ntext=abc\r\nempty=\r\nquoted=\"12\"\r\nsign=-\r\nbare0x=0x\r\n"
           "big=99999999999\r\n");
  struct Case {
    const char16_t* key;
    // Unsigned like the function's return type: -5 arrives as 4294967291.
    UINT expected;
  } cases[] = {
      {u"plain", 42},
      {u"neg", static_cast<UINT>(-5)},  // two's complement, not clamped to zero
      {u"plus", 7},
      {u"hex", 31},
      {u"upper", 255},
      {u"neghex", static_cast<UINT>(-16)},
      {u"partial", 102},
      {u"text", 0},        // present but not a number
      {u"empty", 77},      // an empty value reads as missing: the default
      {u"missing", 77},
      {u"quoted", 12},
      {u"sign", 0},
      {u"bare0x", 0},
      {u"big", 1215752191},  // 99999999999 modulo 2^32
  };
  // The bare name int.ini is looked up in the Windows folder, where the file was put, and the
  // section [N] is found as n.
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"n", c.key, 77, u"int.ini"), c.expected) << u8(c.key);
  // The same file name under another folder must not fall back to the Windows folder, so the
  // default 77 comes back.
  EXPECT_EQ(GetPrivateProfileIntW(u"N", u"plain", 77, u"C:\\nowhere\\int.ini"), 77u);
}

TEST(PrivateProfile, MissingFilesGiveTheDefaultAndAnError) {
  FreshRoot root;
  WCHAR buf[16];
  // Clears any code left by earlier calls, so the one read below must come from this read.
  SetLastError(0);
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"def", buf, 16, u"C:\\Windows\\none.ini"), 3u);
  EXPECT_EQ(std::u16string(buf), u"def");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The default is still delivered, but a missing folder gives a different code from a missing
  // file. As the two codes differ, the one left from the call above can't satisfy the check.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"def", buf, 16, u"C:\\no\\dir\\x.ini"), 3u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Non-zero filler proves that the call itself writes both NULs of the empty list.
  buf[0] = buf[1] = u'#';
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 16, u"none.ini"), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  // A folder where the file should be reads as no file.
  fs::create_directories(root.host("Windows/folder.ini"));
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"def", buf, 16, u"folder.ini"), 3u);
  // Reading treats the folder as absent, but writing can't put a file in its place and must fail
  // with its own code.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", u"folder.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A settings file read again and again is read from memory while it is unchanged, but every
// change by anyone is seen by the next read: a write in place of the same size, even one that
// puts the old modification time back, a replacement by rename, a removal.
TEST(PrivateProfile, SeesEveryChangeOfAFileReadBefore) {
  FreshRoot root;
  const std::string host = root.host("Windows/watched.ini");
  // Moves the access and modification times a minute into the past, so the file no longer looks
  // freshly written. utimensat can't set the inode's change time, which moves to the present
  // instead. The ASSERT inside returns only from the lambda, not from the test.
  auto old = [&] {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  };
  // The default -1 comes back as 4294967295, which can't be confused with the values 1 to 5
  // written below, so it stands for a missing file or key.
  auto value = [] { return GetPrivateProfileIntW(u"S", u"K", -1, u"watched.ini"); };

  put_file(host, "[S]\nK=1\n");
  old();
  EXPECT_EQ(value(), 1u);
  // Asks again with nothing changed, so that the file has been read more than once before the
  // first change.
  EXPECT_EQ(value(), 1u);
  put_file(host, "[S]\nK=2\n");  // in place, the same size
  EXPECT_EQ(value(), 2u);
  old();
  EXPECT_EQ(value(), 2u);
  // Same length and rewritten in place, then aged: neither the size nor a recent modification time
  // gives the change away.
  put_file(host, "[S]\nK=3\n");
  old();  // the time set back as an unpacked or copied file has it
  EXPECT_EQ(value(), 3u);

  // Prepared in the same folder so that the rename swaps in a different file under the watched
  // name, again with the same size.
  put_file(root.host("Windows/next.ini"), "[S]\nK=4\n");
  fs::rename(root.host("Windows/next.ini"), host);
  old();
  EXPECT_EQ(value(), 4u);
  // A write through the API has to be visible to the next read just as a change from outside is.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"5", u"watched.ini"));
  EXPECT_EQ(value(), 5u);
  fs::remove(host);
  EXPECT_EQ(value(), static_cast<UINT>(-1));
}

// A settings file read again and again, as the driver's hook trace reads its own, follows what
// another process does to it between two reads: made (spelt in another case), changed in place,
// replaced, removed.
TEST(PrivateProfile, FollowsAnotherProcessBetweenTwoReads) {
  FreshRoot root;
  fs::create_directories(root.host("Drivers/3"));
  // Spelt differently from the folder and from the file made below, so each read has to resolve
  // the path without regard to case.
  const char16_t* file = u"C:\\DRIVERS\\3\\RC8800CFG.INI";
  auto mode = [&] { return GetPrivateProfileIntW(u"DRV_DEBUG", u"DbgMode", 0, file); };
  const std::string dir = root.host("Drivers/3");
  // The second read repeats a miss; a remembered absence must not hide the file created next.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(mode(), 0u);
  elsewhere::run(dir, "printf '[DRV_DEBUG]\\nDbgMode=1\\n' > RC8800cfg.ini");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(mode(), 1u);
  // The shell's > truncates and refills the existing file, so the name and size stay the same and
  // only the content differs.
  elsewhere::run(dir, "printf '[DRV_DEBUG]\\nDbgMode=2\\n' > RC8800cfg.ini");
  EXPECT_EQ(mode(), 2u);
  // Here mv puts a new file over the name, in contrast to the change in place above.
  elsewhere::run(dir, "printf '[DRV_DEBUG]\\nDbgMode=3\\n' > new && mv new RC8800cfg.ini");
  EXPECT_EQ(mode(), 3u);
  // Two files now differ only in case. The one spelt exactly as requested wins, so 4 is read
  // although the older file still holds 3.
  elsewhere::run(dir, "printf '[DRV_DEBUG]\\nDbgMode=4\\n' > RC8800CFG.INI");  // the exact spelling now
  EXPECT_EQ(mode(), 4u);
  // With the exact match gone, the lookup must return to the remaining twin and its value 3, not
  // report a missing file.
  elsewhere::run(dir, "rm RC8800CFG.INI");
  EXPECT_EQ(mode(), 3u);
  elsewhere::run(dir, "rm RC8800cfg.ini");
  EXPECT_EQ(mode(), 0u);
}

TEST(PrivateProfile, WritesKeepEverythingTheyDoNotTouch) {
  // File content before and after one write, compared byte for byte. The written entry is
  // normalised to name=value with the file's spelling of the name, so "  X = 1" becomes "X=9".
  // Other lines keep their text, though a bare LF becomes CR LF.
  struct Case {
    const char* name;
    const char* before;
    const char16_t* app;
    const char16_t* key;
    const char16_t* value;
    const char* after;
  } cases[] = {
      {"replace keeps comments, blanks, order and the key's spelling",
       "; top\r\n[A]\r\n; about x\r\n  X = 1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n", u"a", u"x", u"9",
       "; top\r\n[A]\r\n; about x\r\nX=9\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
      {"a new key follows the section's last entry", "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\n", u"A", u"w", u"4",
       "[A]\r\nx=1\r\nw=4\r\n\r\n; about B\r\n[B]\r\n"},
      {"a new key in a section without entries follows its header", "[A]\r\n[B]\r\n", u"A", u"k", u"v",
       "[A]\r\nk=v\r\n[B]\r\n"},
      {"a new section goes at the end", "[A]\r\nx=1\r\n", u"C", u"k", u"v", "[A]\r\nx=1\r\n[C]\r\nk=v\r\n"},
      {"a last line without a line end gets one", "[A]\r\nx=1", u"B", u"k", u"v",
       "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
      {"LF files come back with CR LF", "[A]\nx=1\n", u"A", u"y", u"2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"lines without '=' stay", "[A]\r\njunk\r\nx=1\r\n", u"A", u"x", u"2", "[A]\r\njunk\r\nx=2\r\n"},
      {"only the first section of a name is written", "[A]\r\nx=1\r\n[a]\r\nx=1\r\n", u"A", u"x", u"2",
       "[A]\r\nx=2\r\n[a]\r\nx=1\r\n"},
      {"a NULL value deletes the key", "[A]\r\n; about x\r\nx=1\r\ny=2\r\n", u"A", u"X", nullptr,
       "[A]\r\n; about x\r\ny=2\r\n"},
      {"a NULL key deletes every section of the name", "; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\nz=3\r\n[a]\r\nq=1\r\n",
       u"A", nullptr, nullptr, "; top\r\n[B]\r\nz=3\r\n"},
      {"bytes that are not UTF-8 survive in untouched lines", "; caf\xE9\r\n[A]\r\nx=1\r\n", u"A", u"x", u"2",
       "; caf\xE9\r\n[A]\r\nx=2\r\n"},
      {"a UTF-8 file keeps its byte-order mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", u"A", u"x", u"\u00FC",
       "\xEF\xBB\xBF[A]\r\nx=\xC3\xBC\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A root for each row, so that no row finds the w.ini left by the one before.
    FreshRoot root;
    put_file(root.host("Windows/w.ini"), c.before);
    EXPECT_TRUE(WritePrivateProfileStringW(c.app, c.key, c.value, u"w.ini"));
    EXPECT_EQ(get_file(root.host("Windows/w.ini")), c.after);
  }
}

TEST(PrivateProfile, DeletingWhatIsNotThereChangesNothing) {
  FreshRoot root;
  // Deleting from a file that doesn't exist counts as success, for a key and for a whole section,
  // and must not create the file.
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, u"absent.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, u"absent.ini"));
  EXPECT_FALSE(fs::exists(root.host("Windows/absent.ini")));

  // LF line ends and blanks around '=' make a needless rewrite visible, because writing the file
  // back would turn LF into CR LF.
  put_file(root.host("Windows/p.ini"), "[A]\nx = 1\n");
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"y", nullptr, u"p.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, u"p.ini"));
  EXPECT_EQ(get_file(root.host("Windows/p.ini")), "[A]\nx = 1\n");
}

TEST(PrivateProfile, NewFilesAreUtf8WithoutMarkInTheWindowsFolder) {
  FreshRoot root;
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"Key", u"Wert \u00FC", u"new.ini"));
  EXPECT_EQ(get_file(root.host("Windows/new.ini")), "[Sec]\r\nKey=Wert \xC3\xBC\r\n");

  // A path with a folder is taken as given; the folder must exist.
  fs::create_directories(root.host("Data"));
  // The folder is Data on the host, so an existing folder is found whatever its spelling.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\data\\app.ini"));
  EXPECT_EQ(get_file(root.host("Data/app.ini")), "[S]\r\nK=V\r\n");
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\Missing\\app.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The failed write must not leave the missing folder behind.
  EXPECT_FALSE(fs::exists(root.host("Missing")));

  // win.ini is the Windows folder's, found whatever its spelling.
  put_file(root.host("Windows/WIN.INI"), "[windows]\r\ndevice=RC8800,winspool,USB001\r\n");
  WCHAR buf[64];
  // The GetProfile functions take no file name and read win.ini. The length is 6 + 1 + 8 + 1 + 6 =
  // 22 characters.
  EXPECT_EQ(GetProfileStringW(u"Windows", u"Device", u"", buf, 64), 22u);
  EXPECT_EQ(std::u16string(buf), u"RC8800,winspool,USB001");
  // The colon belongs to the key; the name ends at '=', so the stored line is USB001:=7.
  EXPECT_TRUE(WriteProfileStringW(u"Ports", u"USB001:", u"7"));
  EXPECT_EQ(GetProfileIntW(u"ports", u"usb001:", 0), 7u);
  EXPECT_EQ(get_file(root.host("Windows/WIN.INI")),
            "[windows]\r\ndevice=RC8800,winspool,USB001\r\n[Ports]\r\nUSB001:=7\r\n");
  // On a host that distinguishes case, a second file in lower case would mean the write had missed
  // the existing WIN.INI.
  EXPECT_FALSE(fs::exists(root.host("Windows/win.ini")));
}

TEST(PrivateProfile, Utf16FilesAreWrittenBackAsUtf16) {
  // The row without a mark requires the encoding to be recognised from the content alone, and the
  // file must come back without a mark as well.
  struct Case {
    const char* name;
    bool bom;
    bool big_endian;
  } cases[] = {
      {"little-endian with a byte-order mark", true, false},
      {"little-endian without a byte-order mark", false, false},
      {"big-endian with a byte-order mark", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRoot root;
    put_file(root.host("Windows/u.ini"), utf16(u"; Kommentar\n[Größe]\nName=Äpfel\n", c.bom, c.big_endian));
    WCHAR buf[32];
    // Section and key match across case beyond ASCII, Ö with ö; ß is the same in both spellings.
    // The result is counted in UTF-16 units, so Äpfel is 5.
    EXPECT_EQ(GetPrivateProfileStringW(u"GRÖßE", u"name", u"", buf, 32, u"u.ini"), 5u);
    EXPECT_EQ(std::u16string(buf), u"Äpfel");
    // Reading first and then writing shows that the file's own encoding, not UTF-8, is used for
    // the new line too.
    ASSERT_TRUE(WritePrivateProfileStringW(u"größe", u"Neu", u"\u20AC", u"u.ini"));
    EXPECT_EQ(get_file(root.host("Windows/u.ini")),
              utf16(u"; Kommentar\r\n[Größe]\r\nName=Äpfel\r\nNeu=\u20AC\r\n", c.bom, c.big_endian));
  }
}

TEST(PrivateProfile, SectionsAreReplacedWhole) {
  FreshRoot root;
  put_file(root.host("Windows/s.ini"), "[A]\r\n; keep me\r\nold1=1\r\nbare\r\nold2=2\r\n\r\n[B]\r\nb=1\r\n");
  // The list ends with an empty entry: the written \0 closes the second line and the literal's own
  // terminator closes the list. Only the pointer is passed, so the length must be found from those
  // NULs.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"a", u"n1=x\0n2 = y\0"sv.data(), u"s.ini"));
  // The old entries go, including the line without '=', while the comment and the blank line
  // before [B] stay. The new lines are stored as given, blanks around '=' included.
  EXPECT_EQ(get_file(root.host("Windows/s.ini")),
            "[A]\r\n; keep me\r\nn1=x\r\nn2 = y\r\n\r\n[B]\r\nb=1\r\n");
  WCHAR buf[64];
  // Reading drops the blanks that the file keeps, so n2 = y returns as n2=y. Each entry takes 4
  // characters and a NUL, 10 in all; the next line compares 11 cells to include the closing NUL.
  EXPECT_EQ(GetPrivateProfileSectionW(u"A", buf, 64, u"s.ini"), 10u);
  EXPECT_EQ(show({buf, 11}), show(u"n1=x\0n2=y\0\0"sv));

  // A section that doesn't exist yet is created at the end of the file.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"C", u"k=v\0"sv.data(), u"s.ini"));
  // An empty list removes the entries but keeps the header, unlike a null key in
  // WritePrivateProfileStringW, which removes the section.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"B", u"\0"sv.data(), u"s.ini"));
  EXPECT_EQ(get_file(root.host("Windows/s.ini")),
            "[A]\r\n; keep me\r\nn1=x\r\nn2 = y\r\n\r\n[B]\r\n[C]\r\nk=v\r\n");
}

TEST(PrivateProfile, StructsCarryAChecksum) {
  FreshRoot root;
  const BYTE data[] = {0x01, 0x02, 0xFF};
  // The data is stored as two hex digits a byte, followed by one more byte holding the sum of the
  // data modulo 256.
  ASSERT_TRUE(WritePrivateProfileStructW(u"Bin", u"Blob", const_cast<BYTE*>(data), 3, u"st.ini"));
  EXPECT_EQ(get_file(root.host("Windows/st.ini")), "[Bin]\r\nBlob=0102FF02\r\n");  // 0x102 mod 256
  BYTE out[3] = {};
  ASSERT_TRUE(GetPrivateProfileStructW(u"bin", u"blob", out, 3, u"st.ini"));
  EXPECT_EQ(std::memcmp(out, data, 3), 0);

  // A value written by Windows elsewhere, checked against its own checksum byte.
  put_file(root.host("Windows/vnc.ini"), "[ultravnc]\r\npasswd=2A53865422D84FE9B1\r\nlower=2ae0c448372d3c1cd2\r\n"
                                         "bad=2AE0C448372D3C1CD3\r\nnothex=2AE0C448372D3C1CZ2\r\nempty=00\r\n");
  BYTE pw[8];
  // Eight data bytes; the ninth in the file is the checksum. They add up to 722, and 722 - 2 * 256
  // = 210, which is 0xD2.
  const BYTE expected[] = {0x2A, 0xE0, 0xC4, 0x48, 0x37, 0x2D, 0x3C, 0x1C};
  EXPECT_TRUE(GetPrivateProfileStructW(u"ultravnc", u"passwd", pw, 8, u"vnc.ini"));
  EXPECT_EQ(std::memcmp(pw, expected, 8), 0);
  EXPECT_TRUE(GetPrivateProfileStructW(u"ultravnc", u"lower", pw, 8, u"vnc.ini"));
  // A structure of no bytes is valid: only its checksum 00 is stored.
  EXPECT_TRUE(GetPrivateProfileStructW(u"ultravnc", u"empty", pw, 0, u"vnc.ini"));

  // The stored size must match the requested one exactly, in both directions. At 0xFFFFFFFF,
  // adding the checksum byte in 32 bits would wrap to 0, so that row guards the length comparison.
  // A missing key reports ERROR_FILE_NOT_FOUND even though the file exists.
  struct Case {
    const char16_t* key;
    UINT size;
    DWORD error;
  } failures[] = {
      {u"bad", 8, ERROR_INVALID_DATA},
      {u"nothex", 8, ERROR_INVALID_DATA},
      {u"passwd", 7, ERROR_BAD_LENGTH},
      {u"passwd", 9, ERROR_BAD_LENGTH},
      {u"passwd", 0xFFFFFFFFu, ERROR_BAD_LENGTH},
      {u"missing", 8, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& f : failures) {
    // The filler shows that a refused read leaves the caller's first byte alone. Sizes 9 and
    // 0xFFFFFFFF are larger than this array, so the refusal has to come before any copying.
    BYTE untouched[8] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_FALSE(GetPrivateProfileStructW(u"ultravnc", f.key, untouched, f.size, u"vnc.ini")) << u8(f.key);
    EXPECT_EQ(GetLastError(), f.error) << u8(f.key);
    EXPECT_EQ(untouched[0], 0xAB);
  }

  // A NULL structure deletes the key.
  ASSERT_TRUE(WritePrivateProfileStructW(u"Bin", u"Blob", nullptr, 0, u"st.ini"));
  // Removing the last key leaves the empty section's header in place.
  EXPECT_EQ(get_file(root.host("Windows/st.ini")), "[Bin]\r\n");
}

TEST(PrivateProfile, AnsiFunctionsCountBytesAndNeverSplitACharacter) {
  FreshRoot root;
  // The narrow strings are UTF-8, so ü, ö and ß take two bytes each and Grüße counts as 7 in the
  // results below.
  ASSERT_TRUE(WritePrivateProfileStringA("Größe", "Name", "Grüße", "a.ini"));
  EXPECT_EQ(get_file(root.host("Windows/a.ini")), "[Größe]\r\nName=Grüße\r\n");
  char buf[32];
  EXPECT_EQ(GetPrivateProfileStringA("GRÖSSE", "name", "", buf, 32, "a.ini"), 0u);  // ß has no upper case
  EXPECT_EQ(GetPrivateProfileStringA("größe", "NAME", "", buf, 32, "a.ini"), 7u);
  EXPECT_STREQ(buf, "Grüße");
  // Size 4 leaves 3 bytes for text. The third would be the first half of ü, so the result stops at
  // 2.
  EXPECT_EQ(GetPrivateProfileStringA("Größe", "Name", "", buf, 4, "a.ini"), 2u);  // "Gr", not half of ü
  EXPECT_STREQ(buf, "Gr");
  // One byte more and ü fits whole: 1 + 1 + 2 = 4, with the fifth for the NUL.
  EXPECT_EQ(GetPrivateProfileStringA("Größe", "Name", "", buf, 5, "a.ini"), 4u);
  EXPECT_STREQ(buf, "Grü");

  ASSERT_TRUE(WritePrivateProfileSectionA("Zwei", "a=1\0b=2\0", "a.ini"));
  // Bytes again: Größe takes 7 and a NUL, Zwei 4 and a NUL, 13 in all. The comparison below takes
  // 14 to include the closing NUL.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 32, "a.ini"), 13u);
  EXPECT_EQ(std::string(buf, 14), "Größe\0Zwei\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionA("zwei", buf, 32, "a.ini"), 8u);
  EXPECT_EQ(std::string(buf, 9), "a=1\0b=2\0\0"s);
  EXPECT_EQ(GetPrivateProfileIntA("ZWEI", "b", 0, "a.ini"), 2u);
}

TEST(PrivateProfile, RefusesArgumentsWindowsRefuses) {
  FreshRoot root;
  SetLastError(0);
  // A key without a section is an error, and the file must not be created for it.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", u"r.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // All NULL asks for a cache flush, which Windows reports as FALSE.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"r.ini"));
  EXPECT_FALSE(fs::exists(root.host("Windows/r.ini")));
  // With no buffer there is nowhere to put even the default, so the count is 0 whatever size is
  // claimed.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"d", nullptr, 10, u"r.ini"), 0u);
}

// Each write reads, changes and replaces the whole file; without the lock two writers would
// each start from the same old file and one of them would lose its key.
void write_keys(const char16_t* prefix, int count) {
  for (int i = 0; i < count; ++i) {
    std::u16string key = prefix + winplat::to_utf16(std::to_string(i));
    // The ASSERT ends only this function, so a caller carries on after a failure and still reaches
    // its join or waitpid.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", key.c_str(), u"1", u"C:\\Windows\\shared.ini"));
  }
}

// Every key was written as 1 and the default is 0, so a lost update shows up as 0 and is named in
// the message. The short file name leads to the same file the writers address by its full path.
void expect_all_keys(const std::vector<std::u16string>& prefixes, int count) {
  for (const auto& p : prefixes)
    for (int i = 0; i < count; ++i) {
      std::u16string key = p + winplat::to_utf16(std::to_string(i));
      ASSERT_EQ(GetPrivateProfileIntW(u"Shared", key.c_str(), 0, u"shared.ini"), 1u) << u8(key);
    }
}

TEST(PrivateProfile, ConcurrentWritersLoseNoUpdate) {
  FreshRoot root;
  constexpr int kCount = 150;
  // The prefixes keep the two threads' keys apart, so all 300 must survive; neither thread may
  // overwrite the other's.
  std::thread a(write_keys, u"a", kCount);
  std::thread b(write_keys, u"b", kCount);
  a.join();
  b.join();
  expect_all_keys({u"a", u"b"}, kCount);
}

TEST(PrivateProfile, WritersInTwoProcessesLoseNoUpdate) {
  FreshRoot root;
  constexpr int kCount = 100;
  // Forked after the root is made, so both processes work on the same shared.ini.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child avoids gtest assertions, whose failures would be recorded only in its own copy of
  // the test state, and reports through its exit status. _exit skips destructors and exit
  // handlers, leaving cleanup to the parent.
  if (child == 0) {
    for (int i = 0; i < kCount; ++i) {
      std::u16string key = u"c" + winplat::to_utf16(std::to_string(i));
      if (!WritePrivateProfileStringW(u"Shared", key.c_str(), u"1", u"C:\\Windows\\shared.ini")) ::_exit(1);
    }
    ::_exit(0);
  }
  // Runs while the child is writing; waiting for the child first would remove the contention being
  // tested.
  write_keys(u"p", kCount);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expect_all_keys({u"c", u"p"}, kCount);
  // The locks live outside drive C:, so nothing but the INI file appears beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root.host("Windows")))
    if (e.path().filename().string().find("shared") != std::string::npos)
      names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"shared.ini"});
}

TEST(PrivateProfile, HugeAndMalformedFilesAreSurvived) {
  FreshRoot root;
  // Larger than any INI file is allowed to be: refused, not read, and never replaced.
  const std::string huge = root.host("Windows/huge.ini");
  put_file(huge, "[A]\r\nx=1\r\n");
  // Extends the file with zeros to 40 MiB while x=1 stays at its start. A reader that parsed only
  // the beginning would find "1".
  ASSERT_EQ(::truncate(huge.c_str(), 40ll << 20), 0);
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"x", u"d", buf, 16, u"huge.ini"), 1u);
  // The count is 1 for both "1" and "d", so only the content proves that the default was returned.
  EXPECT_EQ(std::u16string(buf), u"d");
  EXPECT_EQ(GetLastError(), 223u);  // ERROR_FILE_TOO_LARGE
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"y", u"2", u"huge.ini"));
  EXPECT_EQ(fs::file_size(huge), 40ull << 20);

  // Noise: control bytes, NULs, unbalanced brackets, stray '=' and an endless line.
  std::string noise;
  // A fixed seed gives the same noise on each run, so a failure can be repeated. The unsigned
  // arithmetic below wraps modulo 2^32 by definition.
  uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const char pick[] = {'[', ']', '=', ';', '\r', '\n', '\0', '"', '\'', ' ', 'a', 'Z', '\xC3', '\xFF'};
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    noise += pick[(seed >> 16) % sizeof pick];
  }
  // Ends with a section header that never closes, more than a million characters long and without
  // a line end.
  noise += "\n[" + std::string(1 << 20, 'k') + "=v";
  // After the noise come short edge cases: a UTF-16 mark followed by text that breaks off in the
  // middle of a code unit, a UTF-16 mark alone, a UTF-8 mark alone and a single bracket.
  for (const std::string& content : {noise, std::string("\xFF\xFE[\0A\0]"s), std::string("\xFF\xFE", 2),
                                     std::string("\xEF\xBB\xBF"), std::string("[")}) {
    put_file(root.host("Windows/bad.ini"), content);
    std::vector<WCHAR> big(4096);
    // The results of these four reads are ignored because the content defines no sensible answer;
    // they only have to return.
    GetPrivateProfileSectionNamesW(big.data(), 4096, u"bad.ini");
    GetPrivateProfileStringW(u"a", nullptr, u"", big.data(), 4096, u"bad.ini");
    GetPrivateProfileSectionW(u"a", big.data(), 4096, u"bad.ini");
    GetPrivateProfileIntW(u"a", u"a", 0, u"bad.ini");
    // Whatever the file holds, a new section must still be added in a form that the next read can
    // find.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Clean", u"k", u"v", u"bad.ini"));
    EXPECT_EQ(GetPrivateProfileStringW(u"clean", u"K", u"", buf, 16, u"bad.ini"), 1u);
    EXPECT_EQ(std::u16string(buf), u"v");
  }
}

}  // namespace
