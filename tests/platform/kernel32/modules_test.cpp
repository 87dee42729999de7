#include <windows.h>
#include <winplat/debug.h>
#include <winplat/modules.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using winplat::FreshRoot;

namespace {

using AddFn = int(WINAPI*)(int, int);
using CountFn = int(WINAPI*)(void);

// An export as the type it has; void(*)(void) is the one function type every other converts
// from without a warning.
template <class Fn>
Fn export_of(HMODULE h, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(h, name)));
}

// Copies a built fixture DLL into the root under a Windows path relative to C:.
void install(const FreshRoot& root, const char* built, const std::string& rel) {
  const std::string dst = root.host(rel);
  fs::create_directories(fs::path(dst).parent_path());
  fs::copy_file(built, dst, fs::copy_options::overwrite_existing);
}

void write_file(const FreshRoot& root, const std::string& rel, const std::string& data) {
  const std::string dst = root.host(rel);
  fs::create_directories(fs::path(dst).parent_path());
  std::ofstream(dst, std::ios::binary) << data;
}

std::string ptr(HMODULE h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(h));
  return buf;
}

std::u16string file_name(HMODULE h) {
  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
  return std::u16string(buf, n);
}

// Puts the program's Windows path back to its default when a test ends.
struct ProgramPath {
  explicit ProgramPath(const std::u16string& p) { winplat::set_program_path(p); }
  ~ProgramPath() { winplat::set_program_path(u""); }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(Modules, LoadsByWindowsPathWithoutRegardToCase) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Program Files/Tavrel/Fixture/ModFixture.dll");
  winplat::clear_debug_output();

  const std::u16string asked = u"c:\\program files\\TAVREL\\fixture\\modfixture.DLL";
  HMODULE h = LoadLibraryW(asked.c_str());
  ASSERT_NE(h, nullptr) << GetLastError();
  // DllMain ran once, with the very handle LoadLibrary returned, and could ask the loader for
  // its own path while it ran.
  const std::string path = "C:\\program files\\TAVREL\\fixture\\modfixture.DLL";
  EXPECT_EQ(winplat::take_debug_output(), Lines{"modfixture attach " + ptr(h) + " " + path});
  EXPECT_EQ(file_name(h), winplat::to_utf16(path));

  auto add = export_of<AddFn>(h, "FixtureAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);

  // Found by file name, with or without ".dll", in any case, and by path.
  for (const char16_t* name : {u"modfixture", u"MODFIXTURE.dll", u"ModFixture.DLL",
                               u"C:\\Program Files\\Tavrel\\Fixture\\ModFixture.dll"})
    EXPECT_EQ(GetModuleHandleW(name), h) << winplat::to_utf8(name);
  EXPECT_EQ(GetModuleHandleA("modfixture.dll"), h);
  EXPECT_EQ(GetModuleHandleW(u"modfixture.dl"), nullptr);

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(winplat::take_debug_output(), Lines{"modfixture detach " + ptr(h) + " free"});
}

TEST(Modules, CountsReferencesAndUnloadsOnTheLastFree) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Windows/System32/modfixture.dll");
  winplat::clear_debug_output();

  HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\modfixture.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadLibraryW(u"modfixture"), h);  // by file name: the loaded module
  EXPECT_EQ(LoadLibraryA("c:\\windows\\system32\\MODFIXTURE.DLL"), h);
  EXPECT_EQ(LoadLibraryExW(u"C:\\Windows\\System32\\modfixture.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), h);
  EXPECT_TRUE(DisableThreadLibraryCalls(h));
  auto count = export_of<CountFn>(h, "FixtureCount");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(winplat::take_debug_output().size(), 1u);  // one attach for four loads

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"modfixture"), h);
  EXPECT_EQ(count(), 2);  // still the same loaded object
  EXPECT_TRUE(winplat::take_debug_output().empty());

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(winplat::take_debug_output(), Lines{"modfixture detach " + ptr(h) + " free"});
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"modfixture"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(h));

  // Really unloaded: a new load starts from fresh static data.
  h = LoadLibraryW(u"modfixture.dll");
  ASSERT_NE(h, nullptr);
  count = export_of<CountFn>(h, "FixtureCount");
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, SearchesTheFoldersOfADesktopProgram) {
  struct Case {
    const char* name;
    std::vector<std::string> copies;  // folders under C: holding a copy of the DLL
    DWORD flags;
    const char16_t* expect;  // path found, or null when the load must fail
  } cases[] = {
      {"program folder first", {"Apps/Tool", "Windows/System32", "Windows", "Work"}, 0,
       u"C:\\Apps\\Tool\\modfixture.dll"},
      {"System32 next", {"Windows/System32", "Windows", "Work"}, 0, u"C:\\Windows\\System32\\modfixture.dll"},
      {"then Windows", {"Windows", "Work"}, 0, u"C:\\Windows\\modfixture.dll"},
      {"then the current folder", {"Work"}, 0, u"C:\\Work\\modfixture.dll"},
      {"nowhere", {"Elsewhere"}, 0, nullptr},
      {"System32 only", {"Apps/Tool", "Work"}, LOAD_LIBRARY_SEARCH_SYSTEM32, nullptr},
      {"application folder only", {"Windows/System32", "Apps/Tool"}, LOAD_LIBRARY_SEARCH_APPLICATION_DIR,
       u"C:\\Apps\\Tool\\modfixture.dll"},
  };
  for (const Case& c : cases) {
    FreshRoot root;
    ProgramPath program(u"C:\\Apps\\Tool\\tool.exe");
    fs::create_directories(root.host("Work"));
    winplat::set_current_directory_path(u"C:\\Work");
    for (const std::string& dir : c.copies) install(root, FIXTURE_MODFIXTURE, dir + "/modfixture.dll");

    SetLastError(0);
    HMODULE h = LoadLibraryExW(u"modfixture.dll", nullptr, c.flags);
    if (!c.expect) {
      EXPECT_EQ(h, nullptr) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << c.name;
      continue;
    }
    ASSERT_NE(h, nullptr) << c.name;
    EXPECT_EQ(file_name(h), c.expect) << c.name;
    EXPECT_TRUE(FreeLibrary(h));
  }
  winplat::clear_debug_output();
}

TEST(Modules, RefusesWhatIsNotALoadableModule) {
  FreshRoot root;
  write_file(root, "Lib/text.dll", "MZ this is no program");
  write_file(root, "Lib/empty.dll", "");
  std::ifstream in(FIXTURE_MODFIXTURE, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  write_file(root, "Lib/cut.dll", head);  // an ELF header and nothing behind it
  fs::create_directories(root.host("Lib/folder.dll"));

  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"C:\\Lib\\missing.dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\NoSuchFolder\\missing.dll", ERROR_MOD_NOT_FOUND},
      {u"missing-anywhere.dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\Lib\\folder.dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\Lib\\text.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Lib\\empty.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Lib\\cut.dll", ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.path), nullptr) << winplat::to_utf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << winplat::to_utf8(c.path);
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(u"C:\\Lib\\text.dll", INVALID_HANDLE_VALUE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  winplat::clear_debug_output();
}

TEST(Modules, FindsOnlyTheModulesOwnExportsByName) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  HMODULE h = LoadLibraryW(u"C:\\Lib\\modfixture.dll");
  ASSERT_NE(h, nullptr);
  struct Case {
    LPCSTR name;
    DWORD error;
  } cases[] = {
      {"NoSuchExport", ERROR_PROC_NOT_FOUND},
      {reinterpret_cast<LPCSTR>(ULONG_PTR(1)), ERROR_PROC_NOT_FOUND},  // ordinals are not kept
      {"GetLastError", ERROR_PROC_NOT_FOUND},        // kernel32's, which the DLL only imports
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(FreeLibrary(h));

  // Unknown handles are refused, the freed module's among them.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "FixtureAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  WCHAR buf[8];
  EXPECT_EQ(GetModuleFileNameW(h, buf, 8), 0u);
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&buf)));
  winplat::clear_debug_output();
}

TEST(Modules, ADllMainThatRefusesFailsTheLoad) {
  FreshRoot root;
  install(root, FIXTURE_MODREFUSE, "Lib/modrefuse.dll");
  winplat::clear_debug_output();
  for (int attempt = 0; attempt < 2; ++attempt) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"C:\\Lib\\modrefuse.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // Told to clean up at once, then gone: the next attempt starts it again.
    EXPECT_EQ(winplat::take_debug_output(), (Lines{"modrefuse attach", "modrefuse detach"}));
    EXPECT_EQ(GetModuleHandleW(u"modrefuse.dll"), nullptr);
  }
}

TEST(Modules, DllMainMayLoadAndFreeOtherLibraries) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Windows/System32/modfixture.dll");
  install(root, FIXTURE_MODNESTED, "Apps/Nested/modnested.dll");
  winplat::clear_debug_output();

  HMODULE outer = LoadLibraryW(u"C:\\Apps\\Nested\\modnested.dll");
  ASSERT_NE(outer, nullptr);
  HMODULE inner = GetModuleHandleW(u"modfixture.dll");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(winplat::take_debug_output(),
            (Lines{"modfixture attach " + ptr(inner) + " C:\\Windows\\System32\\modfixture.dll",
                   "modnested attach inner " + ptr(inner)}));

  EXPECT_TRUE(FreeLibrary(outer));
  EXPECT_EQ(winplat::take_debug_output(), (Lines{"modnested detach", "modfixture detach " + ptr(inner) + " free"}));
  EXPECT_EQ(GetModuleHandleW(u"modfixture.dll"), nullptr);
}

TEST(Modules, ConcurrentLoadsAttachOnce) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  winplat::clear_debug_output();
  constexpr int kThreads = 8;
  std::vector<HMODULE> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&got, i] { got[i] = LoadLibraryW(u"C:\\Lib\\modfixture.dll"); });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (HMODULE h : got) EXPECT_EQ(h, got[0]);
  EXPECT_EQ(winplat::take_debug_output().size(), 1u);

  threads.clear();
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&got, i] { EXPECT_TRUE(FreeLibrary(got[i])); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winplat::take_debug_output(), Lines{"modfixture detach " + ptr(got[0]) + " free"});
  EXPECT_EQ(GetModuleHandleW(u"modfixture.dll"), nullptr);
}

TEST(Modules, LoadsWithoutRunningWhenAsked) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  write_file(root, "Lib/Strings.dll", "resource data, no code");
  winplat::clear_debug_output();

  // DONT_RESOLVE_DLL_REFERENCES: loaded and callable, but DllMain never runs.
  HMODULE h = LoadLibraryExW(u"C:\\Lib\\modfixture.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "FixtureAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(winplat::take_debug_output().empty());

  // As a data file any file maps; nothing in it runs and it is no module for the functions
  // that work on code.
  for (DWORD flags : {DWORD(LOAD_LIBRARY_AS_DATAFILE), DWORD(LOAD_LIBRARY_AS_IMAGE_RESOURCE)}) {
    HMODULE d = LoadLibraryExW(u"c:\\lib\\STRINGS.DLL", nullptr, flags);
    ASSERT_NE(d, nullptr);
    const unsigned char* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(winplat::module_image(d, &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "resource data, no code");
    EXPECT_EQ(GetModuleHandleW(u"strings.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(d, "FixtureAdd"), nullptr);
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(d, buf, MAX_PATH), 0u);
    EXPECT_TRUE(FreeLibrary(d));
  }
  HMODULE d = LoadLibraryExW(u"C:\\Lib\\modfixture.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(FreeLibrary(d));
  EXPECT_TRUE(winplat::take_debug_output().empty());
}

// A loaded module's file, code or data, cannot be cut short while the module lives (its
// readers would find the pages gone): overwriting or truncating it fails with
// ERROR_USER_MAPPED_FILE, as for any file with a mapped section. Freed, it may be replaced.
TEST(Modules, ALoadedModulesFileCannotBeCutShort) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  write_file(root, "Lib/strings.dll", "resource data, no code");
  HMODULE code = LoadLibraryW(u"C:\\Lib\\modfixture.dll");
  ASSERT_NE(code, nullptr) << GetLastError();
  HMODULE data = LoadLibraryExW(u"C:\\Lib\\strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  const std::u16string paths[] = {u"C:\\Lib\\modfixture.dll", u"c:\\lib\\STRINGS.dll"};
  for (const std::u16string& path : paths) {
    for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
      SetLastError(0);
      EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, 0, nullptr),
                INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE)) << disposition;
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << "opening it to write in place is allowed";
    SetLastError(0);
    EXPECT_FALSE(SetEndOfFile(f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    CloseHandle(f);
  }
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_TRUE(winplat::module_image(data, &bytes, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "resource data, no code");
  EXPECT_NE(GetProcAddress(code, "FixtureAdd"), nullptr);

  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_TRUE(FreeLibrary(code));
  for (const std::u16string& path : paths) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(f);
  }
}

TEST(Modules, ReportsFileNamesAndTruncatesAsDocumented) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  HMODULE h = LoadLibraryW(u"C:\\Lib\\modfixture.dll");
  ASSERT_NE(h, nullptr);
  const std::u16string full = u"C:\\Lib\\modfixture.dll";
  const DWORD len = static_cast<DWORD>(full.size());

  struct Case {
    DWORD size;
    DWORD result;
    DWORD copied;  // characters before the terminator
    bool short_buffer;
  } cases[] = {
      {len + 5, len, len, false},
      {len + 1, len, len, false},
      {len, len, len - 1, true},
      {4, 4, 3, true},
      {1, 1, 0, true},
  };
  for (const Case& c : cases) {
    WCHAR buf[64];
    std::fill(std::begin(buf), std::end(buf), u'#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, buf, c.size), c.result) << c.size;
    EXPECT_EQ(std::u16string(buf, c.copied), full.substr(0, c.copied)) << c.size;
    EXPECT_EQ(buf[c.copied], u'\0') << c.size;
    EXPECT_EQ(GetLastError(), c.short_buffer ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : 0u) << c.size;
    char abuf[64];
    EXPECT_EQ(GetModuleFileNameA(h, abuf, c.size), c.result) << c.size;
    EXPECT_EQ(std::string(abuf), winplat::to_utf8(full.substr(0, c.copied))) << c.size;
  }
  EXPECT_TRUE(FreeLibrary(h));
  winplat::clear_debug_output();
}

TEST(Modules, KnowsTheProgramsOwnPath) {
  FreshRoot root;
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);

  // Outside the machine root a program is in System32 under its host name, unless the host
  // says where it is.
  const std::u16string plain = file_name(nullptr);
  EXPECT_EQ(plain.rfind(u"C:\\Windows\\System32\\", 0), 0u) << winplat::to_utf8(plain);
  EXPECT_EQ(plain.substr(plain.size() - 4), u".exe");
  EXPECT_EQ(file_name(self), plain);
  {
    ProgramPath program(u"C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(file_name(nullptr), u"C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(file_name(self), u"C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(GetModuleHandleW(u"APP.EXE"), self);
    WCHAR buf[8];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 8), 8u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Prog");
  }
  EXPECT_EQ(file_name(nullptr), plain);
  EXPECT_TRUE(FreeLibrary(self));  // the program itself is never unloaded
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
}

TEST(Modules, PlatformModulesAreKnownBySystemNames) {
  HMODULE k32 = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k32, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"KERNEL32"), k32);
  EXPECT_EQ(LoadLibraryW(u"Kernel32.dll"), k32);
  EXPECT_EQ(export_of<DWORD(WINAPI*)(void)>(k32, "GetLastError"), &GetLastError);
  EXPECT_EQ(file_name(k32), u"C:\\Windows\\System32\\kernel32.dll");
  EXPECT_TRUE(FreeLibrary(k32));
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), k32);
}

TEST(Modules, GetModuleHandleExCountsAndPins) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  install(root, FIXTURE_MODFIXTURE, "Lib/pinned.dll");
  winplat::clear_debug_output();

  HMODULE h = LoadLibraryW(u"C:\\Lib\\modfixture.dll");
  ASSERT_NE(h, nullptr);
  FARPROC add = GetProcAddress(h, "FixtureAdd");
  HMODULE by_addr = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(add), &by_addr));
  EXPECT_EQ(by_addr, h);
  HMODULE same = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"modfixture", &same));
  EXPECT_EQ(same, h);
  EXPECT_TRUE(FreeLibrary(h));  // the reference GetModuleHandleEx added keeps it loaded
  EXPECT_EQ(GetModuleHandleW(u"modfixture"), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"modfixture"), nullptr);

  HMODULE self = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&file_name), &self));
  EXPECT_EQ(self, GetModuleHandleW(nullptr));

  // Loaded without DllMain, so the module that stays behind for good never runs again; named by
  // path, as earlier roots of this process may have left a pinned.dll of their own.
  const char16_t* pinned_path = u"C:\\Lib\\pinned.dll";
  HMODULE pinned = LoadLibraryExW(pinned_path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(pinned, nullptr);
  HMODULE pin = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, pinned_path, &pin));
  EXPECT_EQ(pin, pinned);
  EXPECT_TRUE(FreeLibrary(pinned));
  EXPECT_TRUE(FreeLibrary(pinned));
  EXPECT_EQ(GetModuleHandleW(pinned_path), pinned);

  SetLastError(0);
  HMODULE none = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  pinned_path, &none));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(GetModuleHandleExW(0, u"nothing-loaded.dll", &none));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  winplat::clear_debug_output();
}

TEST(Modules, ProcessEndDetachesWhatIsStillAttached) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/quiet.dll");
  install(root, FIXTURE_MODNESTED, "Lib/modnested.dll");
  install(root, FIXTURE_MODFIXTURE, "Windows/System32/modfixture.dll");
  HMODULE quiet = LoadLibraryExW(u"C:\\Lib\\quiet.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  HMODULE outer = LoadLibraryW(u"C:\\Lib\\modnested.dll");
  ASSERT_NE(quiet, nullptr);
  ASSERT_NE(outer, nullptr);
  HMODULE inner = GetModuleHandleW(u"C:\\Windows\\System32\\modfixture.dll");
  ASSERT_NE(inner, nullptr);
  winplat::clear_debug_output();

  // The last to finish loading first, each told the process ends, and only those whose DllMain
  // was attached.
  winplat::detach_all_modules();
  EXPECT_EQ(winplat::take_debug_output(), (Lines{"modnested detach", "modfixture detach " + ptr(inner) + " exit"}));
  winplat::detach_all_modules();
  EXPECT_TRUE(FreeLibrary(quiet));
  EXPECT_TRUE(FreeLibrary(outer));  // its DllMain already detached: no second call
  EXPECT_TRUE(winplat::take_debug_output().empty());
  EXPECT_TRUE(FreeLibrary(inner));
  EXPECT_EQ(GetModuleHandleW(u"modfixture.dll"), nullptr);
}

// A thread running the module's own code ends with FreeLibraryAndExitThread: it gives back
// exactly one reference, so the module stays while another is held and goes with the last,
// and the thread's exit code is the one it asked for.
TEST(Modules, FreeLibraryAndExitThreadDropsOneReferenceAndEndsTheThread) {
  FreshRoot root;
  install(root, FIXTURE_MODFIXTURE, "Lib/modfixture.dll");
  winplat::clear_debug_output();
  HMODULE h = LoadLibraryW(u"C:\\Lib\\modfixture.dll");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(LoadLibraryW(u"C:\\Lib\\modfixture.dll"), h);  // two references
  auto start = export_of<LPTHREAD_START_ROUTINE>(h, "FixtureFreeAndExit");
  ASSERT_NE(start, nullptr);
  winplat::clear_debug_output();

  const struct {
    DWORD code;
    bool loaded_after;
  } cases[] = {{7, true}, {0xC0DE, false}};
  for (const auto& c : cases) {
    HANDLE t = CreateThread(nullptr, 0, start, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(c.code)), 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, c.code);
    CloseHandle(t);
    EXPECT_EQ(GetModuleHandleW(u"C:\\Lib\\modfixture.dll") != nullptr, c.loaded_after) << c.code;
  }
  EXPECT_EQ(winplat::take_debug_output(), Lines{"modfixture detach " + ptr(h) + " free"});
}
