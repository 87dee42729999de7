// The registry as processes of one machine root share it, and what happens when its files are bad.
#include <winreg.h>

#include <winplat/registry.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using winplat::FreshRoot;

// Names the part the test program plays when it runs again as a second process.
constexpr const char* kRoleVar = "WINPLAT_REGISTRY_TEST_ROLE";

HKEY create_key(HKEY base, const char16_t* path) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS)
      << winplat::to_utf8(path);
  return k;
}

LSTATUS set_dword(HKEY k, const char16_t* name, DWORD v) {
  return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

LSTATUS get_dword(HKEY k, const char16_t* sub, const char16_t* name, DWORD& v) {
  DWORD cb = sizeof v;
  return RegGetValueW(k, sub, name, RRF_RT_REG_DWORD, nullptr, &v, &cb);
}

// Runs this test program again as another process of the same machine root (WINPLAT_ROOT is
// inherited), running only RegistryChild.PlaysItsRole in the given role.
pid_t start_child(const std::string& role) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  exe[n] = 0;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kRoleVar, std::strlen(kRoleVar)) != 0) env.emplace_back(*e);
  env.push_back(std::string(kRoleVar) + "=" + role);
  std::string filter = "--gtest_filter=RegistryChild.PlaysItsRole";
  std::vector<char*> envp, argv{exe, filter.data(), nullptr};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(exe, argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends a child that a failed test leaves behind.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

constexpr int kRaceWrites = 100;

// Waits (at most ten seconds) until the other process has written a value.
bool wait_for_value(HKEY k, const char16_t* name) {
  for (int i = 0; i < 10000; ++i) {
    DWORD v = 0;
    if (get_dword(k, nullptr, name, v) == ERROR_SUCCESS) return true;
    ::usleep(1000);
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// CRC-32 (the polynomial of zip and PNG), as the hive file carries it over every byte from 12 on.
uint32_t crc32(const std::string& d, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < d.size(); ++i) {
    c ^= static_cast<unsigned char>(d[i]);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

void reseal(std::string& hive) {
  uint32_t c = crc32(hive, 12);
  std::memcpy(hive.data() + 8, &c, 4);
}

}  // namespace

// The second process's side of the tests below; skipped when the test program runs normally.
TEST(RegistryChild, PlaysItsRole) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "runs only as the second process of a registry test";
  const std::string r = role;
  if (r == "write") {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    DWORD v = 0;
    ASSERT_EQ(get_dword(k, nullptr, u"FromParent", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(set_dword(k, u"FromChild", 42), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(k, u"Doomed"), ERROR_SUCCESS);
    RegCloseKey(k);
    HKEY u = create_key(HKEY_CURRENT_USER, u"Software\\Child");
    EXPECT_EQ(set_dword(u, u"seen", 1), ERROR_SUCCESS);
    RegCloseKey(u);
  } else if (r == "bump") {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(set_dword(k, u"Counter", 43), ERROR_SUCCESS);
    RegCloseKey(k);
  } else if (r == "race") {
    HKEY k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race");
    ASSERT_EQ(set_dword(k, u"child-ready", 1), ERROR_SUCCESS);
    ASSERT_TRUE(wait_for_value(k, u"parent-ready"));
    for (int i = 0; i < kRaceWrites; ++i)
      ASSERT_EQ(set_dword(k, winplat::to_utf16("child-" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
    RegCloseKey(k);
  } else {
    FAIL() << "unknown role " << r;
  }
}

TEST(RegistrySharing, AnotherProcessSeesWritesAndMakesItsOwn) {
  FreshRoot root;
  HKEY shared = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
  HKEY doomed = create_key(shared, u"Doomed");
  ASSERT_EQ(set_dword(shared, u"FromParent", 7), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(get_dword(shared, nullptr, u"FromChild", v), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(wait_child(start_child("write")), 0);

  // Handles opened before the other process wrote see its changes.
  ASSERT_EQ(get_dword(shared, nullptr, u"FromChild", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(set_dword(doomed, u"x", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(get_dword(HKEY_CURRENT_USER, u"Software\\Child", u"seen", v), ERROR_SUCCESS);
  RegCloseKey(doomed);
  RegCloseKey(shared);
}

// A process that has read the registry sees what changed since, whoever changed it: another
// process through the registry, the hive file put back by hand, a write after the lock file was
// removed.
TEST(RegistrySharing, AReaderSeesWhatChangedSinceItsLastRead) {
  FreshRoot root;
  HKEY k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
  ASSERT_EQ(set_dword(k, u"Counter", 1), ERROR_SUCCESS);
  const std::string hive = winplat::registry_hive_file(HKEY_LOCAL_MACHINE);
  const std::string before = read_file(hive);
  DWORD v = 0;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);

  ASSERT_EQ(wait_child(start_child("bump")), 0);
  // A whole-key read sees the change as a single read does.
  std::vector<winplat::RegistryValue> all;
  ASSERT_EQ(winplat::registry_values(k, &all), ERROR_SUCCESS);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].data.size(), 4u);
  EXPECT_EQ(all[0].data[0], 43);
  ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 43u);

  // The old file put back in its place; the generation count stays as it is.
  write_file(hive + ".old", before);
  ASSERT_EQ(std::rename((hive + ".old").c_str(), hive.c_str()), 0);
  ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);

  ASSERT_EQ(std::remove((hive + ".lock").c_str()), 0);
  ASSERT_EQ(wait_child(start_child("bump")), 0);
  ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 43u);
  // And this process writes and reads on through the new lock file.
  ASSERT_EQ(set_dword(k, u"Counter", 2), ERROR_SUCCESS);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(wait_child(start_child("bump")), 0);
  ASSERT_EQ(get_dword(k, nullptr, u"Counter", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 43u);
  RegCloseKey(k);
}

TEST(RegistrySharing, WritersInTwoProcessesLoseNothing) {
  FreshRoot root;
  HKEY k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race");
  pid_t child = start_child("race");
  ASSERT_GT(child, 0);
  ChildGuard guard{child};
  // Both processes start writing together.
  ASSERT_TRUE(wait_for_value(k, u"child-ready"));
  ASSERT_EQ(set_dword(k, u"parent-ready", 1), ERROR_SUCCESS);
  for (int i = 0; i < kRaceWrites; ++i)
    EXPECT_EQ(set_dword(k, winplat::to_utf16("parent-" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
  ASSERT_EQ(wait_child(child), 0);
  guard.pid = 0;

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 2u * kRaceWrites + 2);
  for (const char* who : {"parent-", "child-"})
    for (int i = 0; i < kRaceWrites; ++i) {
      DWORD v = 0;
      EXPECT_EQ(get_dword(k, nullptr, winplat::to_utf16(who + std::to_string(i)).c_str(), v), ERROR_SUCCESS)
          << who << i;
      EXPECT_EQ(v, static_cast<DWORD>(i));
    }
  RegCloseKey(k);
}

TEST(RegistrySharing, AMalformedHiveIsRefusedAndLeftAsItIs) {
  std::string valid;
  {
    FreshRoot seed;
    HKEY k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good");
    ASSERT_EQ(set_dword(k, u"v", 1), ERROR_SUCCESS);
    RegCloseKey(k);
    valid = read_file(winplat::registry_hive_file(HKEY_LOCAL_MACHINE));
    ASSERT_GT(valid.size(), 40u);
  }
  std::string flipped = valid;
  flipped[valid.size() / 2] ^= 0x10;
  std::string huge_count = valid;  // the root's value count, made enormous, with a good checksum
  std::memset(huge_count.data() + 24 + 8 + 8 + 2 + 2, 0xFF, 4);
  reseal(huge_count);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a hive", "just some text that is no hive"},
      {"truncated", valid.substr(0, valid.size() - 5)},
      {"flipped bit", flipped},
      {"trailing bytes", valid + "x"},
      {"huge count", huge_count},
  };
  for (const auto& c : cases) {
    FreshRoot root;
    const std::string file = winplat::registry_hive_file(HKEY_LOCAL_MACHINE);
    write_file(file, c.bytes);
    HKEY k = nullptr;
    DWORD disp = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT)
        << c.what;
    EXPECT_EQ(set_dword(HKEY_LOCAL_MACHINE, u"v", 2), ERROR_REGISTRY_CORRUPT) << c.what;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_REGISTRY_CORRUPT)
        << c.what;
    EXPECT_EQ(read_file(file), c.bytes) << c.what << ": the file must not be written over";
    const std::string problem = winplat::registry_hive_problem(HKEY_LOCAL_MACHINE);
    EXPECT_NE(problem.find("corrupt"), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find(file), std::string::npos) << c.what << ": " << problem;

    // The user's hive is another file and goes on working.
    HKEY u = create_key(HKEY_CURRENT_USER, u"Software\\Fine");
    RegCloseKey(u);
    // Once the bad file is gone the machine hive starts again empty.
    ASSERT_TRUE(std::remove(file.c_str()) == 0);
    EXPECT_EQ(winplat::registry_hive_problem(HKEY_LOCAL_MACHINE), "");
    EXPECT_EQ(set_dword(HKEY_LOCAL_MACHINE, u"v", 2), ERROR_SUCCESS) << c.what;
  }

  // The undamaged bytes load again.
  FreshRoot root;
  write_file(winplat::registry_hive_file(HKEY_LOCAL_MACHINE), valid);
  DWORD v = 0;
  EXPECT_EQ(get_dword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", u"v", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
}

// Every byte of a hive file changed, with the checksum made to match, so that the reader's own
// checks of sizes, counts and names are what stands between the bytes and the tree.
TEST(RegistrySharing, NoDamagedHiveBringsTheReaderDown) {
  FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UserName", "seed"));
  HKEY k = create_key(HKEY_CURRENT_USER, u"Software\\Good\\Inner");
  ASSERT_EQ(set_dword(k, u"n", 1), ERROR_SUCCESS);
  const std::string text = "some text";
  ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_BINARY, reinterpret_cast<const BYTE*>(text.data()), 9),
            ERROR_SUCCESS);
  RegCloseKey(k);
  const std::string valid = read_file(winplat::registry_hive_file(HKEY_CURRENT_USER));

  int user = 0;
  for (size_t pos = 12; pos < valid.size(); ++pos) {
    const unsigned char replacements[] = {0x00, 0xFF, static_cast<unsigned char>(valid[pos] ^ 0x01)};
    for (unsigned char replacement : replacements) {
      std::string bytes = valid;
      bytes[pos] = static_cast<char>(replacement);
      reseal(bytes);
      // Each damaged file is the hive of a user of its own, so every one is read afresh.
      ASSERT_TRUE(winplat::set_root_setting("UserName", "u" + std::to_string(++user)));
      write_file(winplat::registry_hive_file(HKEY_CURRENT_USER), bytes);
      LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Good\\Inner", 0, KEY_READ, &k);
      EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_REGISTRY_CORRUPT)
          << "byte " << pos << ": " << rc;
      if (rc != ERROR_SUCCESS) continue;
      WCHAR name[300];
      BYTE data[64];
      for (DWORD i = 0;; ++i) {
        DWORD cch = 300, cb = sizeof data;
        if (RegEnumValueW(k, i, name, &cch, nullptr, nullptr, data, &cb) == ERROR_NO_MORE_ITEMS) break;
      }
      RegCloseKey(k);
    }
  }
}
