// The second program of the machine for the process tests: installed into a fresh root.
#pragma once

#include <windows.h>
#include <winplat/testing.h>

#include <filesystem>
#include <string>

namespace helperprog {

inline constexpr const char16_t* kPath = u"C:\\Program Files\\Test Tools\\helper.exe";

inline void install(const winplat::FreshRoot& root) {
  const std::string to = root.host("Program Files/Test Tools/helper.exe");
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(FIXTURE_XPROCHELPER, to, std::filesystem::copy_options::overwrite_existing);
}

// A started process: ended (if still running) and its handles closed at the end of scope.
struct Child {
  PROCESS_INFORMATION pi{};
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
};

}  // namespace helperprog
