// Test support: a fresh machine root per test, so tests never share files or registry.
#pragma once

#include <string>

namespace winplat {

class FreshRoot {
 public:
  // from_template: copy the staged template root (the installed system); otherwise build an
  // empty machine with create_root_skeleton(). The new root becomes this process's root and
  // WINPLAT_ROOT is set to it, so processes the test starts share it.
  explicit FreshRoot(bool from_template = false);
  ~FreshRoot();
  FreshRoot(const FreshRoot&) = delete;
  FreshRoot& operator=(const FreshRoot&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a Windows path on drive C: ("Windows\\Temp" -> <root>/drive_c/Windows/Temp),
  // built literally (no case resolution), for tests that look at files directly.
  std::string host(const std::string& relative_to_c) const;

 private:
  std::string path_;
  std::string previous_;
};

// The staged template root of the build (the WINPLAT_TEMPLATE environment variable overrides).
std::string template_root();

}  // namespace winplat
