// The second program of the machine for the process tests: installed into a fresh root.
#pragma once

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

}  // namespace helperprog
