// The registry's files, for hosts and tests.
//
// Each hive is one file in the machine root's registry/ folder: machine.hive for
// HKEY_LOCAL_MACHINE and user-<name>.hive for each user's HKEY_CURRENT_USER (the name folded to
// lower case). A hive is replaced as a whole through a temporary file and a rename, under an
// exclusive lock of the hive's .lock file; readers hold a shared lock and read the file again
// whenever another process has replaced it.
#pragma once

#include <windef.h>

#include <cstddef>
#include <string>

namespace winplat {

// Host path of the hive file behind HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER (the current user of
// the current root); empty for any other key. The file need not exist yet.
std::string registry_hive_file(HKEY predefined);

// Why the hive behind HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER cannot be used (its file is
// malformed, unreadable, ...), or empty when it can. Reads the file when it changed.
std::string registry_hive_problem(HKEY predefined);

// Number of key handles this process holds open (tests look for leaks with it).
size_t registry_open_keys();

}  // namespace winplat
