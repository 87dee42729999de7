// System information that tests may change.
#pragma once

#include <windef.h>

namespace winplat {

// Number of processors GetSystemInfo reports: the host's (the processors this process may run
// on, at most 64 as in one Windows processor group) unless a test set another; 0 restores it.
DWORD processor_count();
void set_processor_count(DWORD count);

}  // namespace winplat
