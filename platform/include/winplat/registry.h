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
#include <vector>

namespace winplat {

// Host path of the hive file behind HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER (the current user of
// the current root); empty for any other key. The file need not exist yet.
std::string registry_hive_file(HKEY predefined);

// Why the hive behind HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER cannot be used (its file is
// malformed, unreadable, ...), or empty when it can. Reads the file when it changed.
std::string registry_hive_problem(HKEY predefined);

// One value of a key: its name as stored, its type and its bytes.
struct RegistryValue {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

// Every value of an open key, in the key's order, read in one call: all of them come from the
// same state of the hive, and a change another process finished before the call is seen, as with
// RegQueryValueExW. Returns what RegQueryValueExW would for a failure of the key (a bad handle,
// a deleted key, a hive that cannot be read); *out is then empty.
LONG registry_values(HKEY key, std::vector<RegistryValue>* out);

// Number of key handles this process holds open (tests look for leaks with it).
size_t registry_open_keys();

}  // namespace winplat
