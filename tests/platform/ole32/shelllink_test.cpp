/*
 * Exercises shell links from creation to disk and back. Links are built through IShellLinkW, saved
 * through IPersistFile under a fresh root, and their bytes are then checked at fixed offsets,
 * through lnkfile::parse and through the lnkdump program. The damage test starts from a good file
 * and changes one field at a time. COM must be initialised on the calling thread before a link can
 * be created, so the link tests hold a ComThread for their whole body, while the first test drives
 * that state by hand.
 */
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
#include <winplat/shelllink.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lnkfile.h"

using winplat::FreshRoot;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so a failed save shows
// up later as a size or parse failure.
std::vector<uint8_t> read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_host(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The top byte is widened before its shift because a promoted int would overflow into the sign bit
// for values of 0x80 and up. There is no bounds check: the caller must know that at + 3 lies
// inside the buffer.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The inverse of le32, lowest byte first: 0x00021402 is stored as 02 14 02 00. The four bytes must
// already exist, since the vector is not grown.
void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Expecting S_OK rather than S_FALSE also proves that the thread was not initialised before, so an
// earlier test that left its count unbalanced fails here. Tests declare it after the root, so COM
// is closed before the root is destroyed.
struct ComThread {
  ComThread() { EXPECT_EQ(CoInitialize(nullptr), S_OK); }
  ~ComThread() { CoUninitialize(); }
};

// A null pointer means that the setter is not called at all, which leaves that string out of the
// link. The target has no such check and is passed on in every case. The icon index reaches the
// link only when an icon path is given.
struct LinkFields {
  const char16_t* target;
  const char16_t* arguments;
  const char16_t* workdir;
  const char16_t* description;
  const char16_t* icon;
  int icon_index;
};

// Builds a link object, applies the fields and writes it to a Windows path. A refused setter is
// recorded as a test failure but does not stop the save; the returned result is that of the
// creation, the interface query or the save, whichever was reached last. Once the object exists,
// both interface references are released on every path.
HRESULT save_link(const LinkFields& s, const char16_t* file) {
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  EXPECT_EQ(link->SetPath(s.target), S_OK);
  if (s.arguments) {
    EXPECT_EQ(link->SetArguments(s.arguments), S_OK);
  }
  if (s.workdir) {
    EXPECT_EQ(link->SetWorkingDirectory(s.workdir), S_OK);
  }
  if (s.description) {
    EXPECT_EQ(link->SetDescription(s.description), S_OK);
  }
  if (s.icon) {
    EXPECT_EQ(link->SetIconLocation(s.icon, s.icon_index), S_OK);
  }
  IPersistFile* file_if = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_if));
  if (SUCCEEDED(hr)) {
    hr = file_if->Save(file, TRUE);
    file_if->Release();
  }
  link->Release();
  return hr;
}

// A link written to C:\Links\<name> of a fresh root; its bytes.
std::vector<uint8_t> saved_bytes(FreshRoot& root, const LinkFields& link) {
  // Save does not create missing folders, as the last test here shows, so the folder has to be
  // there first.
  CreateDirectoryW(u"C:\\Links", nullptr);
  EXPECT_EQ(save_link(link, u"C:\\Links\\a.lnk"), S_OK);
  // The host path is relative to the root of drive C and uses forward slashes: C:\Links\a.lnk is
  // Links/a.lnk.
  return read_host(root.host("Links/a.lnk"));
}

// Every optional field is set, so the header must raise the flag of each one, and the icon index 2
// can be told apart from a zero left by default.
const LinkFields kScanLink = {u"C:\\Program Files\\Scan\\scanapp.exe", u"/device \"Model 5\"",
                            u"C:\\Program Files\\Scan", u"Scan to PC", u"C:\\Program Files\\Scan\\scanapp.exe",
                            2};

}  // namespace

TEST(Com, InitialisationCountsPerThreadAndGuardsCreation) {
  // A non-null start value makes the later null check meaningful: a failed creation has to clear
  // the output pointer, not just leave it alone.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &p),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A repeated initialisation with the same model returns S_FALSE but still counts, while the
  // refused change of model below does not. That leaves a count of two for the two calls at the
  // end.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

  const IID kUnknownInterface = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // Each failing row departs from a working call in one respect: the server context, the class,
  // aggregation or the interface. The unregistered class is simply an interface id used in the
  // class position.
  const struct {
    const CLSID* clsid;
    bool aggregate;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {&CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, S_OK},
      {&CLSID_ShellLink, false, CLSCTX_ALL, &IID_IPersistFile, S_OK},
      {&CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, &IID_IUnknown, S_OK},
      {&CLSID_ShellLink, false, CLSCTX_LOCAL_SERVER, &IID_IShellLinkW, REGDB_E_CLASSNOTREG},
      {&IID_IPersistFile, false, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {&CLSID_ShellLink, true, CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {&CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, &kUnknownInterface, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    IUnknown* outer = nullptr;
    // Aggregation is asked for by passing a real outer object. The row requests IID_IUnknown, the
    // one interface COM allows when aggregating, so the refusal can only be about aggregation
    // itself.
    if (c.aggregate) {
      ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&outer)),
                S_OK);
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, outer, c.context, *c.iid, &out), c.expected);
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(out, nullptr);
      // The cast holds for every row because each COM interface starts with the IUnknown methods.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    if (outer) outer->Release();
  }

  // Two initialisations, two uninitialisations: the thread is back where it started.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &p),
            CO_E_NOTINITIALIZED);
}

TEST(ShellLink, HeaderCarriesTheDocumentedValuesAtTheirOffsets) {
  FreshRoot root;
  ComThread com;
  std::vector<uint8_t> b = saved_bytes(root, kScanLink);
  // The fixed offsets read below need a whole header, and le32 does not check the size, so the
  // test stops here if the file is shorter.
  ASSERT_GE(b.size(), 0x4Cu);
  EXPECT_EQ(le32(b, 0), 0x4Cu);
  // The class id 00021401-0000-0000-C000-000000000046 as it lies in the file: the first three
  // groups are stored low byte first, the last eight bytes in reading order.
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  EXPECT_EQ(std::memcmp(b.data() + 4, clsid, 16), 0);
  // HasLinkInfo, HasName, HasWorkingDir, HasArguments, HasIconLocation, IsUnicode.
  EXPECT_EQ(le32(b, 20), 0x02u | 0x04u | 0x10u | 0x20u | 0x40u | 0x80u);
  EXPECT_EQ(le32(b, 56), 2u);  // IconIndex
  EXPECT_EQ(le32(b, 60), 1u);  // SW_SHOWNORMAL
  // The link information follows the header: its header with the Unicode offsets, a volume and
  // the local path in the code page.
  EXPECT_EQ(le32(b, 0x4C + 4), 0x24u);
  EXPECT_EQ(le32(b, 0x4C + 8), 1u);  // VolumeIDAndLocalBasePath
  // The value at offset 16 counts from the start of the link information, not of the file, so 0x4C
  // is added back. The string is then read up to its zero byte.
  const size_t local = 0x4C + le32(b, 0x4C + 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + local)), "C:\\Program Files\\Scan\\scanapp.exe");
  // The file ends with the terminal block.
  EXPECT_EQ(le32(b, b.size() - 4), 0u);
}

// Each case overwrites the same file, so the order of the table matters: uninst.exe must come
// last, because its file is read once more after the loop.
TEST(ShellLink, RoundTripThroughTheReaderAndLnkdump) {
  FreshRoot root;
  ComThread com;
  const LinkFields cases[] = {
      kScanLink,
      // French and Arabic names reach the file as Unicode.
      {u"C:\\Program Files\\Numérisation\\scanapp.exe", u"/nom \"Numériseur\"", u"C:\\Program Files\\Numérisation",
       u"Numériser vers le PC", nullptr, 0},
      {u"C:\\Program Files\\Scan\\manager.exe", u"\u0645\u0627\u0633\u062d", nullptr,
       u"\u0627\u0644\u0645\u0633\u062d \u0625\u0644\u0649 \u0627\u0644\u062d\u0627\u0633\u0648\u0628", nullptr, 0},
      {u"C:\\uninst.exe", nullptr, nullptr, nullptr, nullptr, 0},
  };
  CreateDirectoryW(u"C:\\Links", nullptr);
  // An existing target gives its size and attributes to the header.
  HANDLE h = CreateFileW(u"C:\\uninst.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The target has to exist before its link is saved, since the size and attributes checked after
  // the loop come from it.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "12345", 5, &written, nullptr));
  CloseHandle(h);

  for (const auto& c : cases) {
    ASSERT_EQ(save_link(c, u"C:\\Links\\a.lnk"), S_OK);
    std::string error;
    auto link = lnkfile::parse(read_host(root.host("Links/a.lnk")), &error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(link->target, c.target);
    // A string that was never set comes back from the parser as an empty one, so null in the table
    // is compared with an empty string.
    EXPECT_EQ(link->arguments, c.arguments ? c.arguments : u"");
    EXPECT_EQ(link->working_dir, c.workdir ? c.workdir : u"");
    EXPECT_EQ(link->name, c.description ? c.description : u"");
    EXPECT_EQ(link->icon_location, c.icon ? c.icon : u"");
    EXPECT_EQ(link->icon_index, c.icon_index);
  }
  auto last = lnkfile::parse(read_host(root.host("Links/a.lnk")), nullptr);
  ASSERT_TRUE(last);
  // The five bytes of "12345" written to the target above.
  EXPECT_EQ(last->file_size, 5u);
  EXPECT_NE(last->file_attributes, 0u);

  // lnkdump prints the first link's target, arguments and working folder.
  ASSERT_EQ(save_link(kScanLink, u"C:\\Links\\a.lnk"), S_OK);
  // The single quotes keep the shell from splitting or expanding the host path.
  std::string cmd = std::string(LNKDUMP) + " '" + root.host("Links/a.lnk") + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof(buf), pipe)) out.append(buf, n);
  // The pipe was read to its end first, so the program could finish its output, and zero means
  // that it exited normally with status 0.
  EXPECT_EQ(pclose(pipe), 0);
  // The line break in the expected text makes sure that the value ends there and nothing trails
  // it.
  EXPECT_NE(out.find("target: C:\\Program Files\\Scan\\scanapp.exe\n"), std::string::npos) << out;
  EXPECT_NE(out.find("arguments: /device \"Model 5\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("working folder: C:\\Program Files\\Scan\n"), std::string::npos) << out;
}

TEST(ShellLink, DamagedFilesAreRefused) {
  FreshRoot root;
  ComThread com;
  const std::vector<uint8_t> good = saved_bytes(root, kScanLink);
  // The untouched file must parse, otherwise the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(lnkfile::parse(good, nullptr));

  // Every truncation loses at least the terminal block.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(lnkfile::parse(cut, nullptr)) << n;
  }

  // The saved link has no id list, so the link information starts straight after the 0x4C-byte
  // header. Its first field is its own size, and adding that gives the position of the first
  // string's count.
  const size_t info = 0x4C;
  const size_t strings = info + le32(good, info);
  // Each row overwrites one field of a fresh copy. The huge values also probe the arithmetic:
  // 0xFFFFFFF0 added to 0x4C in 32 bits wraps round to 0x3C, which would look like a position
  // inside the file.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } damage[] = {
      {"header size", 0, 0x4D},
      {"class id", 4, 0x00021402},
      {"link information size beyond the file", info, 0xFFFFFFF0},
      {"link information header size", info + 4, 0x20},
      {"volume id offset beyond the information", info + 12, 0x7FFFFFFF},
      {"local path offset beyond the information", info + 16, 0x1000},
      {"Unicode path offset beyond the information", info + 28, 0xFFFFFFFF},
      {"volume id size too small", info + 0x24, 0x10},
      {"volume id size beyond the information", info + 0x24, 0x1000},
      {"string count beyond the file", strings, 0x0000FFFF},
      {"id list claimed without one", 20, 0x02 | 0x04 | 0x10 | 0x20 | 0x40 | 0x80 | 0x01},
  };
  for (const auto& d : damage) {
    std::vector<uint8_t> bad = good;
    // The string count is only two bytes wide. A four-byte write would also destroy the first
    // character, so just FF FF is stored here.
    if (d.at == strings) {
      bad[d.at] = static_cast<uint8_t>(d.value);
      bad[d.at + 1] = static_cast<uint8_t>(d.value >> 8);
    } else {
      put_le32(bad, d.at, d.value);
    }
    std::string error;
    EXPECT_FALSE(lnkfile::parse(bad, &error)) << d.what;
  }

  // lnkdump refuses a damaged file with exit status 1.
  std::vector<uint8_t> bad = good;
  put_le32(bad, info, 0xFFFFFFF0);
  write_host(root.host("Links/bad.lnk"), bad);
  // The error output is discarded to keep the expected complaint out of the test log.
  std::string cmd = std::string(LNKDUMP) + " '" + root.host("Links/bad.lnk") + "' 2>/dev/null";
  int status = std::system(cmd.c_str());
  // The result of system is a wait status, so the exit code has to be extracted. Asking for
  // exactly 1 tells an orderly refusal from a crash, which ends by signal or with another code.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(ShellLink, SettersRefuseWhatTheFileCannotHoldAndSaveNeedsAFolder) {
  FreshRoot root;
  ComThread com;
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  // Three characters of drive and backslash plus 260 letters make 263, more than MAX_PATH.
  const std::u16string too_long_path = u"C:\\" + std::u16string(MAX_PATH, u'a');
  // One character more than a 16-bit count can express. Dropping one with substr(1) leaves 65535,
  // the longest string accepted below.
  const std::u16string too_long_string(0x10000, u'a');
  // Only a path with both a drive and a backslash after it is taken; a bare name, a path without a
  // drive and a drive-relative path are refused. The accepted one stands first so that the
  // refusals follow it.
  const struct {
    const char16_t* path;
    HRESULT expected;
  } paths[] = {{u"C:\\a.exe", S_OK},       {u"a.exe", E_INVALIDARG},   {u"\\a.exe", E_INVALIDARG},
               {u"C:a.exe", E_INVALIDARG}, {too_long_path.c_str(), E_INVALIDARG}, {nullptr, E_INVALIDARG}};
  for (const auto& c : paths) EXPECT_EQ(link->SetPath(c.path), c.expected);
  EXPECT_EQ(link->SetArguments(too_long_string.c_str()), E_INVALIDARG);
  EXPECT_EQ(link->SetDescription(too_long_string.c_str()), E_INVALIDARG);
  EXPECT_EQ(link->SetArguments(too_long_string.substr(1).c_str()), S_OK);
  WCHAR path[MAX_PATH];
  // The path set by the first row is still there, so the refused calls changed nothing.
  EXPECT_EQ(link->GetPath(path, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\a.exe");

  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->Save(nullptr, FALSE), E_INVALIDARG);  // no file name yet
  EXPECT_EQ(file->Save(u"C:\\NoSuchFolder\\a.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // The failed save has left neither the folder nor a file behind.
  EXPECT_EQ(GetFileAttributesW(u"C:\\NoSuchFolder\\a.lnk"), INVALID_FILE_ATTRIBUTES);
  file->Release();
  link->Release();
}
