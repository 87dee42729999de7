// Copying a built file (a stand-in library, a fixture) into a test's machine root.
#pragma once

#include <winplat/testing.h>

#include <filesystem>
#include <string>

// Copies a built file into the machine root (a path relative to drive C:).
inline void InstallFile(const winplat::FreshRoot& root, const char* built, const std::string& onC) {
  namespace fs = std::filesystem;
  const std::string target = root.host(onC);
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(built, target, fs::copy_options::overwrite_existing);
}
