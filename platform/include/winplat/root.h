// The machine root: one host folder that stands for the Windows machine (drives, registry,
// users, devices). Windows paths are mapped into it here; every file function goes through this.
//
// Layout of a root:
//   drive_c/ ...        drive C: (drive_d/ for D:, and so on; a drive exists when its folder does)
//   registry/           the registry hives (advapi32)
//   machine.cfg         machine settings: computer and user name, disk-space override, ...
//   profile-locks/      lock files that serialise writers of INI files across processes
#pragma once

#include <windef.h>

#include <string>

namespace winplat {

// Name of the environment variable that names the machine root.
inline constexpr const char* kRootEnvVar = "WINPLAT_ROOT";

// Host folder of the machine root. Taken from WINPLAT_ROOT, else the build's default root.
std::string machine_root();
// Switches this process to another root (tests). Resets the current directory to C:\.
void set_machine_root(const std::string& host_dir);

// Creates the standard folders of an empty machine (C:\Windows\System32, C:\Windows\Temp, the
// user profile, ...) under host_dir. Returns false when host_dir cannot be created.
bool create_root_skeleton(const std::string& host_dir);

// Host folder of a drive (letter A-Z, either case); empty when the drive does not exist.
std::string drive_dir(WCHAR letter);

enum MapFlags : unsigned {
  kMapAllowWildcards = 1,  // '*' and '?' allowed in the last component (FindFirstFile)
};

struct MappedPath {
  DWORD error = 0;          // 0, or why the path cannot be mapped (ERROR_INVALID_NAME, ...)
  std::u16string win;       // full Windows path, normalised ("C:\Dir\file.txt")
  std::string host;         // host path; existing components take the name found on disk
  bool exists = false;      // the whole path exists
  bool parent_exists = false;  // every component but the last exists and is a folder
  bool is_dir = false;      // exists and is a folder
};

// Maps a Windows path: drive letters, relative paths (against the current directory), both
// separators, "." and "..", trailing dots and spaces, and "\\?\" prefixes. Every component is
// found without regard to case. UNC paths are refused with ERROR_BAD_NETPATH.
// On error, error is set and host is empty.
MappedPath map_path(const WCHAR* path, unsigned flags = 0);
MappedPath map_path(std::u16string_view path, unsigned flags = 0);

// The error a file function reports for a path that is missing: ERROR_FILE_NOT_FOUND when only
// the last component is missing, ERROR_PATH_NOT_FOUND otherwise.
inline DWORD missing_error(const MappedPath& m) {
  return m.parent_exists ? 2u : 3u;
}

// Full Windows path of a host path inside the root ("C:\..."), or empty when it lies outside.
std::u16string host_to_windows(const std::string& host_path);

// Process-wide current directory (a full Windows path without a trailing separator, except for
// a drive root such as "C:\").
std::u16string current_directory();
void set_current_directory_path(const std::u16string& full_win_path);

// Machine settings kept in machine.cfg (key=value lines, UTF-8), shared by every process of the
// root. Used for values a test sets for the whole machine (user and computer names, ...).
std::string root_setting(const std::string& key, const std::string& fallback = {});
bool set_root_setting(const std::string& key, const std::string& value);

// The machine's user and computer names (machine.cfg keys UserName and ComputerName; defaults
// "User" and "WORKSTATION"). GetUserNameW, GetComputerNameW and the profile folders use these.
std::string user_name();
std::string computer_name();

// Writes data to path through a temporary file in the same folder and a rename, so a failed
// write never destroys the old file. Returns false (errno set) on failure.
bool write_file_atomic(const std::string& host_path, const std::string& data);

}  // namespace winplat
