// Test support: a fresh machine root per test, so tests never share files or registry.
#pragma once

#include <windef.h>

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

// File-system fault points. Before every WriteFile and FlushFileBuffers of the process the hook,
// when one is set, is called with the step and, for a write, its bytes; a non-zero result fails
// the call with that error before anything is written. A test may also end the process inside
// the hook (in a forked child) to see what a crash at exactly that point leaves on disk.
enum class FileStep { kWrite, kFlush };
using FileStepHook = DWORD (*)(FileStep step, HANDLE file, const void* data, DWORD length);
void set_file_step_hook(FileStepHook hook);
FileStepHook file_step_hook();

// Folders whose access list denies the user creating files in them, as a folder of another user
// or of the administrators does for a standard user (a read-only folder attribute does not: Windows
// ignores it for folders). Creating a new file directly inside such a folder (by the Windows
// path of the folder, compared without regard to case) fails with ERROR_ACCESS_DENIED; existing
// files stay as they are. deny false lifts it again.
void set_folder_denies_create(const std::u16string& folder, bool deny);
bool folder_denies_create(const std::string& host_folder);

// The staged template root of the build (the WINPLAT_TEMPLATE environment variable overrides).
std::string template_root();

}  // namespace winplat
